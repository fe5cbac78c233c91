// Standard menu names with their live suffixes, over the generated menu table, with the values
// the suffixes read given per case.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "modules_if.h"

namespace {

// Enum values that the double of Hmi_Enum_get_value_id serves, by item id. The doubles are plain
// functions, so what a case gives them sits in globals like these. An id missing from the map
// answers e_err_range, which is how a case says that nothing is assigned to the item.
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> g_values;
// Display names of current values, kept apart from g_values and not checked against it. A program
// whose type is e_enum_val_output still prints Switch in its case, because that is the name
// entered here for e_enum_out1_p1_type.
std::map<T_Hmi_item_id, std::string> g_value_names;
std::map<T_Hmi_item_id, b32_t> g_bits;
std::map<T_Hmi_item_id, clock_time_t> g_times;
std::map<T_Hmi_item_id, std::string> g_texts;
std::set<u16_t> g_conditions;
E_Hmi_item_type g_current_type = e_item_type_standard_menu;
// Whether the relay extension module is reported as fitted. It decides how the same relay is
// written: e_enum_val_out15 reads OUT5 with the module and OUT A1 without it.
bool g_rel4 = true;
bool g_bromine = false;
std::string g_label = "Config";

template <typename M, typename V> err_code_t lookup(const M& map, T_Hmi_item_id id, V* p) {
    auto it = map.find(id);
    if (it == map.end())
        return e_err_range;
    *p = it->second;
    return e_err_ok;
}

err_code_t copy_out(const std::map<T_Hmi_item_id, std::string>& map, T_Hmi_item_id id, c8_t* p) {
    auto it = map.find(id);
    if (it == map.end())
        return e_err_range;
    // p is a bare pointer here, so the size has to come from the type string_100_t; sizeof(p)
    // would cut texts to a few characters.
    std::snprintf(p, sizeof(string_100_t), "%s", it->second.c_str());
    return e_err_ok;
}

} // namespace

// ---- Link-time doubles ----------------------------------------------------------------
// The values, texts, conditions, current page and board the suffixes read, given per case.

err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    return lookup(g_values, id, p);
}
// Only the chlorine configuration menu has a bromine twin here, and only while g_bromine is set;
// any other id comes back unchanged with e_err_ok.
err_code_t config_cl_id_to_br_id(T_Hmi_item_id id, T_Hmi_item_id* p) {
    *p = g_bromine && id == e_menu_config_cl ? static_cast<T_Hmi_item_id>(e_menu_config_br) : id;
    return e_err_ok;
}
err_code_t Hmi_Local_get_language(u16_t* p) {
    *p = 0;
    return e_err_ok;
}
boolean_t Config_check_condition(s16_t, u16_t c) {
    return g_conditions.count(c) ? TRUE : FALSE;
}
err_code_t Hmi_Session_get_current_menu(s16_t, T_Hmi_item* p) {
    *p = {e_icon_menu_vr3t, g_current_type, e_param_class_no_parameter, 0};
    return e_err_ok;
}
err_code_t Hmi_Label_get_label(T_Hmi_item_id id, c8_t* p) {
    if (id != e_label_config)
        return e_err_range;
    std::snprintf(p, sizeof(string_100_t), "%s", g_label.c_str());
    return e_err_ok;
}
err_code_t Hmi_Text_get_value(T_Hmi_item_id id, c8_t* p) {
    return copy_out(g_texts, id, p);
}
// The current value's name.
err_code_t Hmi_Enum_get_value_name(T_Hmi_item_id id, b32_t, boolean_t, c8_t* p) {
    // The bitfield and flag arguments are ignored, so the text does not follow g_bits. That is why
    // the day text still reads Mon-Fri in TimersAndPrograms after the bits have been set to 0.
    return copy_out(g_value_names, id, p);
}
err_code_t Hmi_Enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p) {
    return lookup(g_bits, id, p);
}
// Names the two values that the expected texts (Off) and Inactive need. Any other value gives a
// question mark, so an unexpected request shows up as a failed comparison.
err_code_t Hmi_Enum_value_get_name(E_Hmi_Enum_value_id v, c8_t* p) {
    std::snprintf(p, sizeof(string_100_t), "%s",
                  v == e_enum_val_off        ? "Off"
                  : v == e_enum_val_inactive ? "Inactive"
                                             : "?");
    return e_err_ok;
}
err_code_t Hmi_Time_get_value(T_Hmi_item_id id, clock_time_t* p) {
    return lookup(g_times, id, p);
}
boolean_t modules_rel4_present() {
    return g_rel4 ? TRUE : FALSE;
}

namespace {

// Puts the globals the doubles read back to their defaults before each test, since they outlive
// the fixture object. The defaults describe a chlorine device with the extension module fitted, a
// standard menu as current page and no value readable.
class MenuName : public ::testing::Test {
  protected:
    void SetUp() override {
        g_values.clear();
        g_value_names.clear();
        g_bits.clear();
        g_times.clear();
        g_texts.clear();
        g_conditions.clear();
        g_current_type = e_item_type_standard_menu;
        g_rel4 = true;
        g_bromine = false;
        g_label = "Config";
    }

    // Takes the name in the larger T_Hmi_Standard_Menu_name buffer, because a live name can be far
    // longer than a string_100_t. With plain TRUE the expected result is the table name, without
    // label, user text or suffix.
    static std::string name(T_Hmi_item_id id, boolean_t plain = FALSE) {
        T_Hmi_Standard_Menu_name buffer;
        EXPECT_EQ(Hmi_Standard_Menu_get_name(1, id, buffer, plain), e_err_ok);
        return buffer;
    }
    static std::string table(T_Hmi_item_id id) {
        string_100_t buffer;
        Hmi_Standard_Menu_get_original_name(id, buffer);
        return buffer;
    }
};

// One name to check, together with what the doubles answer for it. The last three members have
// defaults, so a row may end after want; because rows are positional, a row that sets rel4 must
// also write conditions and current.
struct Case {
    const char* label;
    T_Hmi_item_id menu;
    std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> values;
    std::string want; // "%" stands for the menu's table name
    std::set<u16_t> conditions = {};
    E_Hmi_item_type current = e_item_type_standard_menu;
    bool rel4 = true;
};

// Loads each case into the globals and compares the resulting name. Texts, value names, bits and
// times are not touched, so a test sets them once for all its cases. The two functions are passed
// in because the fixture's helpers are protected and out of reach of a free function.
void run(const std::vector<Case>& cases, const std::function<std::string(T_Hmi_item_id)>& table,
         const std::function<std::string(T_Hmi_item_id)>& name) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Assigning the whole map drops what the previous case had set, so no value carries over
        // from row to row.
        g_values = c.values;
        g_conditions = c.conditions;
        g_current_type = c.current;
        g_rel4 = c.rel4;
        std::string want = c.want;
        // Only the first percent sign is replaced, by the table name. A want without the sign, as
        // for an output with a user name, is compared as it stands.
        const size_t mark = want.find('%');
        if (mark != std::string::npos)
            want.replace(mark, 1, table(c.menu));
        EXPECT_EQ(name(c.menu), want);
    }
}

TEST_F(MenuName, OutputsInputsAndCurrentOutputs) {
    g_texts[e_text_out1_name] = "Pool light";
    // Relays come first, then inputs, then current outputs, and numbered relays share one prefix:
    // outputs 1, 2 and 4 read OUT1/2/4. Current outputs count four to a module, so number 4 is 1.4
    // and number 6 is 2.2. The pump rows also depend on e_c_pump_relay_control: without it the
    // relay of the normal speed is left out and the current output mA1.2 stands at the end.
    std::vector<Case> cases = {
        {"output by the user's name, with its relay",
         e_menu_out1,
         {{e_enum_out1_output, e_enum_val_out1}},
         "Config Pool light (OUT1)"},
        {"and the input of its first program when it uses one",
         e_menu_out1,
         {{e_enum_out1_output, e_enum_val_out1}, {e_enum_out1_p1_input, e_enum_val_in2}},
         "Config Pool light (OUT1, IN2)",
         {e_c_out1_p1_input_used}},
        {"the input left out when the program uses none",
         e_menu_out1,
         {{e_enum_out1_output, e_enum_val_out1}, {e_enum_out1_p1_input, e_enum_val_in2}},
         "Config Pool light (OUT1)"},
        {"inside an icon menu: no label, a line break",
         e_menu_out1,
         {{e_enum_out1_output, e_enum_val_out3}},
         "Pool light<br>(OUT3)",
         {},
         e_item_type_icon_menu},
        {"a quick menu: no label",
         e_menu_out1_context,
         {{e_enum_out1_output, e_enum_val_out1}},
         "Pool light (OUT1)"},
        {"an output not named by the user keeps the table name", e_menu_out2, {}, "Config %"},
        {"outputs 1, 2 and 4",
         e_menu_filter_pump,
         {{e_enum_pump_output_on, e_enum_val_out1},
          {e_enum_pump_output_normal, e_enum_val_out2},
          {e_enum_pump_output_eco, e_enum_val_out4}},
         "Config % (OUT1/2/4)",
         {e_c_pump_relay_control}},
        {"output 2 alone",
         e_menu_filter_pump,
         {{e_enum_pump_output_on, e_enum_val_out2}},
         "Config % (OUT2)",
         {e_c_pump_relay_control}},
        {"speeds by current output, switch inputs",
         e_menu_filter_pump,
         {{e_enum_pump_output_on, e_enum_val_out1},
          {e_enum_pump_output_normal, e_enum_val_out2},
          {e_enum_pump_current_out, e_enum_val_current_out_2},
          {e_enum_pump_switch1_input, e_enum_val_in1},
          {e_enum_pump_switch3_input, e_enum_val_level_ph}},
         "Config % (OUT1, IN1/IN-pH, mA1.2)"},
        {"extension relays with the module",
         e_menu_heating,
         {{e_enum_heating_on_output, e_enum_val_out15}, {e_enum_heating_on_output_2, e_enum_val_out2_3}},
         "% (OUT5/B3)"},
        {"extension relays without the module",
         e_menu_heating,
         {{e_enum_heating_on_output, e_enum_val_out15}, {e_enum_heating_on_output_2, e_enum_val_out16}},
         "% (OUT A1/A2)",
         {},
         e_item_type_standard_menu,
         false},
        {"a later bit first is written in full",
         e_menu_heating,
         {{e_enum_heating_on_output, e_enum_val_out3_4}},
         "% (OUT C4)"},
        {"inputs only", e_menu_solar_heating, {{e_enum_solar_switch_input, e_enum_val_in3}}, "% (IN3)"},
        {"current output only",
         e_menu_salt_electrolysis,
         {{e_enum_salt_current_out, e_enum_val_current_out_1}},
         "% (mA1.1)"},
        {"dosing relays and the alarm relay",
         e_menu_backwash_1,
         {{e_enum_compressor_output, e_enum_val_out1},
          {e_enum_backwash_output, e_enum_val_out_ph_minus},
          {e_enum_rinse_output, e_enum_val_out_alarm},
          {e_enum_backwash_trigger_input, e_enum_val_level_disinfection}},
         "% (OUT1, pH-, Al., IN-Cl)"},
        {"pH+ alone", e_menu_btc, {{e_enum_btc_refill_output, e_enum_val_out_ph_plus}}, "% (pH+)"},
        {"nothing assigned", e_menu_btc, {{e_enum_btc_refill_output, e_enum_val_out_none}}, "%"},
        {"flocculant, with its label",
         e_menu_clarivane,
         {{e_enum_flock_output, e_enum_val_out4}, {e_enum_level_clarivane, e_enum_val_in4}},
         "Config % (OUT4, IN4)"},
        {"eco: the input only with the normal output",
         e_menu_eco_mode,
         {{e_enum_eco_switch_input, e_enum_val_in4}, {e_enum_eco_output_eco, e_enum_val_out3}},
         "% (OUT3)"},
        {"eco: normal output, input and eco output",
         e_menu_eco_mode,
         {{e_enum_eco_output_normal, e_enum_val_out1},
          {e_enum_eco_switch_input, e_enum_val_in4},
          {e_enum_eco_output_eco, e_enum_val_out2}},
         "% (OUT1/2, IN4)"},
        {"current-output channel of module 1",
         e_menu_current_out_ph,
         {{e_enum_current_out_ph, e_enum_val_current_out_4}},
         "% (1.4)"},
        {"of module 2",
         e_menu_pump_current_output_2,
         {{e_enum_pump_current_out, e_enum_val_current_out_6}},
         "% (2.2)"},
        {"of module 3",
         e_menu_current_out_cl_ua,
         {{e_enum_current_out_cl_ua, static_cast<E_Hmi_Enum_value_id>(e_enum_val_current_out_3_1 + 3)}},
         "% (3.4)"},
        {"no channel", e_menu_current_out_ph, {{e_enum_current_out_ph, e_enum_val_off}}, "%"},
        {"a menu without suffix", e_menu_config_ph, {}, "%"},
    };
    // The lambda is needed because name has a second, defaulted parameter, and a default argument
    // is lost when a function is turned into a std::function.
    run(cases, table, [](T_Hmi_item_id id) { return name(id); });
}

TEST_F(MenuName, TimersAndPrograms) {
    g_value_names = {{e_enum_out1_day_of_week_1, "Mon-Fri"}, {e_enum_flock_day_of_week_1, "Sat, Sun"},
                     {e_enum_pump_day_of_week_1, "Mon-Sun"}, {e_enum_pump_mode_1, "Eco"},
                     {e_enum_out1_p1_type, "Switch"},        {e_enum_out1_p1_input, "IN 2"},
                     {e_enum_out1_p1_output, "OUT 3"},       {e_enum_out2_p1_type, "Clock timer"},
                     {e_enum_pump_switch1_type, "Button"},   {e_enum_pump_switch1_input, "IN 1"},
                     {e_enum_out2_p2_type, "Switch"},        {e_enum_out2_p2_input, "IN 3"},
                     {e_enum_out3_day_of_week_2, "Sat"},     {e_enum_flock_day_of_week_3, "Wed"}};
    // Day bits that go with the day texts above, lowest bit Monday: 0x1f is Mon-Fri, 0x20 Sat,
    // 0x60 Sat and Sun, 0x7f the whole week. Nothing ties the two maps together, so change them as
    // a pair.
    g_bits = {{e_enum_out1_day_of_week_1, 0x1f},
              {e_enum_out3_day_of_week_2, 0x20},
              {e_enum_flock_day_of_week_1, 0x60},
              {e_enum_flock_day_of_week_3, 0x04},
              {e_enum_pump_day_of_week_1, 0x7f}};
    // Hours, minutes and seconds. The flocculant's 23:00:30 has seconds, so its on time is
    // expected long as well, as 22:05:00. The pump's 06:00:15 has them too but is expected as
    // 06:00, because its name carries the mode.
    g_times = {{e_time_out1_on_time_1, {8, 0, 0}},   {e_time_out1_off_time_1, {9, 30, 0}},
               {e_time_flock_on_time_1, {22, 5, 0}}, {e_time_flock_off_time_1, {23, 0, 30}},
               {e_time_pump_on_time_1, {6, 0, 15}},  {e_time_pump_off_time_1, {7, 45, 0}},
               {e_time_out3_on_time_2, {10, 0, 0}},  {e_time_out3_off_time_2, {11, 0, 0}},
               {e_time_flock_on_time_3, {12, 0, 0}}, {e_time_flock_off_time_3, {13, 15, 0}}};
    // The value in g_values picks the form of the suffix, and g_value_names supplies the words. A
    // switch program with e_enum_val_in_none is expected as Inactive although its type name is
    // Switch; with e_enum_val_in2 it shows Switch and IN 2.
    std::vector<Case> cases = {
        {"timer on",
         e_menu_out1_clock_timer_1,
         {{e_enum_out1_t1_active, e_enum_val_active}},
         "% (Mon-Fri, 08:00-09:30)"},
        {"timer off: only the word",
         e_menu_out1_clock_timer_1,
         {{e_enum_out1_t1_active, e_enum_val_inactive}},
         "% (Off)"},
        {"seconds make both times long", e_menu_flock_timer_1, {}, "% (Sat, Sun, 22:05:00-23:00:30)"},
        {"the flocculant's last timer", e_menu_flock_timer_3, {}, "% (Wed, 12:00-13:15)"},
        {"with the pump mode, never seconds",
         e_menu_pump_timer_1,
         {{e_enum_pump_t1_active, e_enum_val_active}},
         "% (Mon-Sun, 06:00-07:45, Eco)"},
        {"switch program with its input",
         e_menu_out1_p1,
         {{e_enum_out1_p1_type, e_enum_val_switch}, {e_enum_out1_p1_input, e_enum_val_in2}},
         "%: Switch | IN 2"},
        {"switch program without input",
         e_menu_out1_p1,
         {{e_enum_out1_p1_type, e_enum_val_switch}, {e_enum_out1_p1_input, e_enum_val_in_none}},
         "%: Inactive"},
        {"output program",
         e_menu_out1_p1,
         {{e_enum_out1_p1_type, e_enum_val_output}, {e_enum_out1_p1_output, e_enum_val_out3}},
         "%: Switch | OUT 3"},
        {"output program without output",
         e_menu_out1_p1,
         {{e_enum_out1_p1_type, e_enum_val_output}, {e_enum_out1_p1_output, e_enum_val_out_none}},
         "%: Inactive"},
        {"another type: the type alone",
         e_menu_out2_p1,
         {{e_enum_out2_p1_type, e_enum_val_off}},
         "%: Clock timer"},
        // Every output's pages name their settings, as the switch outputs' id table has them.
        {"further program of another output",
         e_menu_out2_p2,
         {{e_enum_out2_p2_type, e_enum_val_switch}, {e_enum_out2_p2_input, e_enum_val_in3}},
         "%: Switch | IN 3"},
        {"another output's timer",
         e_menu_out3_clock_timer_2,
         {{e_enum_out3_t2_active, e_enum_val_active}},
         "% (Sat, 10:00-11:00)"},
        {"pump switch page",
         e_menu_pump_switch1,
         {{e_enum_pump_switch1_type, e_enum_val_button}, {e_enum_pump_switch1_input, e_enum_val_in1}},
         "%: Button | IN 1"},
    };
    run(cases, table, [](T_Hmi_item_id id) { return name(id); });
    // No day selected: the day text alone.
    g_bits[e_enum_out1_day_of_week_1] = 0;
    // run left the values of its last case, the pump switch page, in place, so the timer has to be
    // switched on again. Its times are still in g_times; their absence from the expected name
    // comes from the empty day bits alone.
    g_values = {{e_enum_out1_t1_active, e_enum_val_active}};
    EXPECT_EQ(name(e_menu_out1_clock_timer_1), table(e_menu_out1_clock_timer_1) + " (Mon-Fri)");
}

// User texts never bring markup into a page; the longest label, user text and suffix still fit
// whole, and multi-byte text stays whole.
TEST_F(MenuName, UserTextsEscapedAndLongestFits) {
    g_texts[e_text_out1_name] = "<img src=x onerror=alert(1)>";
    g_values = {{e_enum_out1_output, e_enum_val_out1}};
    EXPECT_EQ(name(e_menu_out1), "Config &lt;img src=x onerror=alert(1)&gt; (OUT1)");
    // The text of an input ends up inside the suffix, so that path has to escape as well. Each
    // character is escaped once: the ampersand becomes one entity, and the entities made for the
    // quotes are not escaped again.
    g_texts[e_text_in1_name] = "Gate \"A\" & 'B'";
    EXPECT_EQ(name(e_menu_in1), table(e_menu_in1) + " (Gate &quot;A&quot; &amp; &#39;B&#39;)");

    g_label.assign(99, 'L');
    // Of the escaped characters the double quote grows the most, from one character to six, so 99
    // of them take 594. With the label, a space and the 14 characters of the suffix the name comes
    // to 99 + 1 + 594 + 14 = 708.
    g_texts[e_text_out1_name].assign(99, '"');
    g_values = {{e_enum_out1_output, e_enum_val_out4}, {e_enum_out1_p1_input, e_enum_val_level_disinfection}};
    g_conditions = {e_c_out1_p1_input_used};
    const std::string longest = name(e_menu_out1);
    std::string quotes;
    for (int i = 0; i < 99; ++i)
        quotes += "&quot;";
    EXPECT_EQ(longest, std::string(99, 'L') + " " + quotes + " (OUT4, IN-Cl)");
    EXPECT_LT(longest.size(), c_Standard_Menu_name_chars);

    // The euro sign takes three bytes in UTF-8, so 33 of them fill the 99 bytes exactly. A cut
    // inside a character, or an escape that altered its bytes, would show here.
    std::string euro;
    for (int i = 0; i < 33; ++i)
        euro += "\xE2\x82\xAC";
    g_texts[e_text_out1_name] = euro; // 99 bytes
    EXPECT_EQ(name(e_menu_out1), std::string(99, 'L') + " " + euro + " (OUT4, IN-Cl)");
}

TEST_F(MenuName, PlainBromineAndUnknown) {
    g_texts[e_text_out1_name] = "Pool light";
    EXPECT_EQ(name(e_menu_out1, TRUE), table(e_menu_out1));
    g_bromine = true;
    EXPECT_EQ(name(e_menu_config_cl), table(e_menu_config_br));
    EXPECT_EQ(name(e_menu_config_cl, TRUE), table(e_menu_config_br));
    T_Hmi_Standard_Menu_name buffer;
    // 1629 lies just past the last menu id. The call fails, yet the buffer is filled with the name
    // of e_menu_invalid, so a caller that ignores the code still has a text to show.
    EXPECT_EQ(Hmi_Standard_Menu_get_name(1, 1629, buffer, FALSE), e_err_range);
    EXPECT_EQ(std::string(buffer), table(e_menu_invalid));
    // The registry's name has no live suffix and fits its string_100_t.
    g_label.assign(99, 'L');
    string_100_t registry;
    // The label is 99 characters long again, so a live name would need 99 + 1 + 10 = 110 and could
    // not fit this buffer; the registry has to answer with the plain table name.
    EXPECT_EQ(Hmi_Items_get_name(1, e_menu_out1, registry), e_err_ok);
    EXPECT_EQ(std::string(registry), table(e_menu_out1));
    // The page's descriptor carries the live name.
    T_Hmi_Standard_Menu_descriptor d;
    ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(1, e_menu_out1, &d), e_err_ok);
    // No relay is given in g_values, so no bracket follows the user's text.
    EXPECT_EQ(std::string(d.name), std::string(99, 'L') + " Pool light");
}

} // namespace
