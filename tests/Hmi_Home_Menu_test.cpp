// Home screen against the generated home and box tables and the real value store; the pool
// functions and alarms are fakes behind the module's links, the configuration conditions are the
// real rules over settings the test chooses.
#include <gtest/gtest.h>
#include <cstring>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Html_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "analog_scan.h"
#include "dataserver_if.h"
#include "measure_if.h"
#include "timer_if.h"

namespace fs = std::filesystem;

namespace {

// The fakes below are captureless lambdas behind plain function pointers, so what they report has
// to live in globals. A test assigns these before it calls the screen. SetUp() resets them before
// each test, with the exception of g_backwash_label, which its one user clears itself.
std::set<T_Hmi_item_id> g_alarms;
bool g_flow = false, g_heating_on = false, g_solar_on = false, g_whirlpool = false;
std::vector<s32_t> g_events;
// Overrides only: an id without an entry here is answered from the real enum store, see setting().
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> g_settings; // what the conditions read
std::set<E_Config_plugin> g_plugins;
// Handed over as finished HTML, so special characters are already entities in it.
std::string g_output_label; // what the switch-output fake reports
std::string g_backwash_label; // plain text, as the backwash reports it
// SetUp() feeds one scan at tick 5000. Moving this value forward without another scan makes the
// measured values age.
u32_t g_now = 5000;         // the tick; the measured values are current while it stands
s16_t g_output_function = 0;

// The initialisers name the members and must keep the order in which the struct declares them. A
// test that needs one of the null entries has to add a fake for it here first.
const T_Hmi_Home_Menu_links c_fakes = {
    .alarm_isActive = [](T_Hmi_item_id a) { return g_alarms.count(a) ? TRUE : FALSE; },
    .alarm_flowAlarm = [] { return g_flow ? TRUE : FALSE; },
    .alarm_phListMsg = [](s16_t i) -> T_Hmi_item_id {
        // The list has two alarms, then the empty-list marker for any other index. The three lines
        // of the pH alarm box are therefore upper limit, output 1 on time and the empty text.
        return i == 0 ? e_msg_al_ph_upper : i == 1 ? e_msg_al_out1_on_time : e_msg_al_list_empty;
    },
    .alarm_clListMsg = nullptr,
    .alarm_mvListMsg = nullptr,
    .alarm_tListMsg = nullptr,
    .alarm_o2ListMsg = nullptr,
    .control_phGetDosRate = [](s16_t) -> s16_t { return 42; },
    .control_clGetDosRate = nullptr,
    .control_mvGetDosRate = nullptr,
    .heating_on = [] { return g_heating_on ? TRUE : FALSE; },
    .solar_on = [] { return g_solar_on ? TRUE : FALSE; },
    .switchout_whirlpool_heating_active = [] { return g_whirlpool ? TRUE : FALSE; },
    .switchout_get_status =
        [](s16_t, c8_t* text, u16_t* mode, u16_t* off, s16_t* function) {
            // The size comes from the type because the parameter is only a pointer, so sizeof text
            // would give the pointer's size. The fixed mode 1 and off 0 reappear as mode icon 1
            // and status icon 0 in the output box.
            snprintf(text, sizeof(string_100_t), "%s", g_output_label.c_str());
            *mode = 1;
            *off = 0;
            *function = g_output_function;
        },
    .flock_get_status = nullptr,
    .pump_get_status = nullptr,
    .btc_get_status = nullptr,
    .backwash_get_status =
        [](c8_t* text, u16_t* mode, u16_t* status) {
            // Mode and status stay zero so that only the label varies. As with the switch output,
            // the buffer is taken to be a string_100_t.
            snprintf(text, sizeof(string_100_t), "%s", g_backwash_label.c_str());
            *mode = 0;
            *status = 0;
        },
    .session_set_event = [](s32_t e) { g_events.push_back(e); },
    .measure_get_cl_act = []() -> s16_t { return 57; },
};

// Answers the configuration rules from g_settings first and otherwise from the real store. An item
// that all_off() or set_type() has put into the map therefore hides whatever a test writes to the
// store for the same id.
err_code_t setting(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    auto it = g_settings.find(id);
    if (it == g_settings.end())
        return Hmi_Enum_get_value_id(id, p);
    *p = it->second;
    // An override always succeeds; an error can only come from the store's own lookup.
    return e_err_ok;
}

// The rules get just two kinds of answer here: a setting's value, and whether a plug-in is in
// g_plugins.
const T_Config_links c_config = {
    .get_value_id = setting,
    .set_value_id = nullptr,
    .session_type = nullptr,
    .plugin_present = [](E_Config_plugin p) { return g_plugins.count(p) ? TRUE : FALSE; },
    .webportal_can_be_connected = nullptr,
    .menu_timer_active = nullptr,
    .backwash_idle = nullptr,
    .backwash_running = nullptr,
};

// The settings that switch each optional function on (the first entries) or off (all 7006 or
// another value the rule refuses).
const E_Hmi_Enum_value_id c_on = e_enum_val_on;
// The keys are the names that the test tables use with turn_on(). The pump and the flock entry
// need two settings each, so both have to be written to switch the function on.
const std::map<std::string, std::map<T_Hmi_item_id, E_Hmi_Enum_value_id>> c_functions = {
    {"pump", {{5170, e_enum_val_active}, {5176, c_on}}},
    {"btc", {{5823, e_enum_val_active}}},
    {"backwash", {{5688, e_enum_val_active}}},
    {"out1", {{5137, c_on}}},
    {"out2", {{5144, c_on}}},
    {"out3", {{5151, c_on}}},
    {"out4", {{5158, c_on}}},
    {"out5", {{5484, c_on}}},
    {"out10", {{5654, c_on}}},
    {"flock", {{5165, c_on}, {5168, c_on}}},
    {"salt", {{5238, c_on}}},
    {"eco", {{5191, c_on}}},
    {"heating", {{5213, c_on}}},
    {"solar", {{5224, c_on}}},
};

// Clearing the map first also drops the controller type left by set_type(), so the type has to be
// set again after this call. Plug-ins are not touched; a test that changes them between cases
// clears g_plugins itself.
void all_off() {
    g_settings.clear();
    for (T_Hmi_item_id id : {5170, 5823, 5688, 5137, 5144, 5151, 5158, 5484, 5518, 5552, 5586, 5620, 5654,
                             5165, 5238, 5191, 5213, 5224})
        g_settings[id] = e_enum_val_inactive;
    // These ids take a different value from the main switches above. Among them are 5176 and 5168,
    // the second settings of the pump and the flock entry.
    g_settings[5176] = g_settings[5174] = g_settings[5173] = g_settings[5168] =
        static_cast<E_Hmi_Enum_value_id>(7292);
}

// The effective controller type, as a universal board configured to it.
void set_type(E_Hmi_Enum_value_id type) {
    // Both entries go to g_settings and not to the store, so calling this again replaces the type
    // and all_off() removes it.
    g_settings[e_enum_config_module] = e_enum_val_bk_universal;
    g_settings[e_enum_controller_type] = type;
}

// Adds to what is already on, hence the cases call all_off() first. An unknown name makes at()
// throw, so a misspelt table entry fails the test instead of leaving the function off.
void turn_on(const std::string& function) {
    for (auto [id, value] : c_functions.at(function))
        g_settings[id] = value;
    // This function also depends on a plug-in, the same one that ChlorineSmallValues uses as the
    // total chlorine module.
    if (function == "btc")
        g_plugins.insert(e_config_plugin_ma_in2);
}

// Gives each test its own data directory, value stores at their defaults, all optional functions
// off and one fresh scan. Tests then change settings, alarms or the tick and read the boxes
// through the module's public functions.
class HomeMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory. Removing it first clears what an aborted run with the same id may have left.
        root = fs::temp_directory_path() / ("home-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        // Has to be set before the init calls below, which look for their files under this root.
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_Num_init(); // a fresh root has no files yet: the defaults stand
        ASSERT_EQ(Hmi_Enum_init(), 0);
        Hmi_Text_init();
        g_alarms.clear();
        g_events.clear();
        g_plugins.clear();
        g_flow = g_heating_on = g_solar_on = g_whirlpool = false;
        g_output_label = "Out";
        g_output_function = 0;
        all_off();
        Hmi_Home_Menu_set_links(&c_fakes);
        Config_set_links(&c_config);
        // Also forgets the temperature setpoint remembered by an earlier test, so event counts
        // start from a known state.
        Hmi_Home_menu_init();
        g_now = 5000;
        // The tick source comes before the scan, so the scan counts as taken at tick 5000 and the
        // values start out current.
        timer_set_tick_source([] { return g_now; });
        iop_init_master();
        feed_analog_scan();
    }
    void TearDown() override {
        timer_set_tick_source(nullptr);
        Hmi_Home_Menu_set_links(nullptr);
        // Only OutputNamesInTheStatusBoxes sets these links, from a local struct. Clearing them
        // here keeps them out of the tests that follow.
        Hmi_Message_set_links(nullptr);
        Config_set_links(nullptr);
        // Waits before the variable and the directory go, so a save still under way ends inside
        // this test's root.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // A fatal assertion needs a void function and returns only from this helper, so the test
    // itself runs on after a failure. The id in the message tells which item was refused.
    static void set_num(T_Hmi_item_id id, s16_t v) { ASSERT_EQ(dataserver_set_value(id, v), 0) << id; }
    // Writes to the real store, whereas g_settings is seen only by the configuration rules.
    static void set_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, id, v), 0) << id << " " << v;
    }
    fs::path root;
};

// Starts from white, which no test expects from here, so a call that leaves the output untouched
// fails. The check is non-fatal because a fatal one is not allowed in a function that returns a
// value.
E_Hmi_colour colour(T_Hmi_item_id id) {
    E_Hmi_colour c = e_colour_white;
    EXPECT_EQ(Hmi_Home_Menu_get_measurement_box_text_colour(id, &c), 0);
    return c;
}

// The table fixes which cause wins. A control status of off, delay, no flow or blocked gives
// yellow, and off does so even over an active limit alarm. For pH a level warning beats the limit,
// for chlorine the limit beats the warning. Missing flow turns measured redox and temperature
// yellow even where a limit alarm would make them red.
TEST_F(HomeMenu, ValueColourByStatusAndAlarms) {
    struct Case {
        const char* label;
        T_Hmi_item_id id;
        // An empty initialiser gives zero, which the loop below takes as leaving every group on
        // automatic.
        E_Hmi_Enum_value_id status; // of the group's operating status; 0 leaves it
        std::vector<T_Hmi_item_id> alarms;
        bool flow;
        E_Hmi_colour expected;
    } const cases[] = {
        {"pH quiet", e_num_ph, {}, {}, false, e_colour_green},
        {"pH off", e_box_measure_ph, e_enum_val_off, {}, false, e_colour_yellow},
        {"pH status alarm", 6050, e_enum_val_alarm, {}, false, e_colour_red},
        {"pH delay", e_num_ph, e_enum_val_delay, {}, false, e_colour_yellow},
        {"pH no flow", e_num_ph, e_enum_val_flow, {}, false, e_colour_yellow},
        {"pH blocked", e_num_ph, e_enum_val_blocked, {}, false, e_colour_yellow},
        {"pH off over alarm", e_num_ph, e_enum_val_off, {e_msg_al_ph_upper}, false, e_colour_yellow},
        {"pH limit", e_num_ph, {}, {e_msg_al_ph_lower}, false, e_colour_red},
        {"pH warning over limit",
         e_num_ph,
         {},
         {e_msg_al_ph_upper, e_msg_al_level_warning_ph_minus},
         false,
         e_colour_yellow},
        {"cl limit over warning",
         e_num_cl,
         {},
         {e_msg_al_cl_level_warning, e_msg_al_br_upper},
         false,
         e_colour_red},
        {"cl warning", e_box_measure_cl, {}, {e_msg_al_cl_level_warning}, false, e_colour_yellow},
        {"br status alarm", e_box_measure_br, e_enum_val_alarm, {}, false, e_colour_red},
        {"redox control limit", e_box_measure_mv_control_cl, {}, {e_msg_al_mv_upper}, false, e_colour_red},
        {"redox control warning",
         e_box_measure_mv_control_br,
         {},
         {e_msg_al_mv_level_warning},
         false,
         e_colour_yellow},
        {"redox measured limit", e_box_measure_mv, {}, {e_msg_al_mv_lower}, false, e_colour_red},
        {"redox measured flow over red", e_box_measure_mv, {}, {e_msg_al_mv_lower}, true, e_colour_yellow},
        {"redox value without control", e_num_mv, {}, {e_msg_al_mv_lower}, true, e_colour_yellow},
        {"T limit", e_num_t1, {}, {e_msg_al_t1_upper}, false, e_colour_red},
        {"T flow over red", e_box_measure_t, {}, {e_msg_al_t1_upper}, true, e_colour_yellow},
        {"o2 warning", e_box_measure_o2, {}, {e_msg_al_o2_level_warning}, false, e_colour_yellow},
        {"o2 off", e_num_o2_dosed_amount, e_enum_val_off, {}, false, e_colour_yellow},
        {"other item", e_num_cond, {}, {e_msg_al_ph_upper}, true, e_colour_green},
    };
    const T_Hmi_item_id statuses[] = {e_enum_ph_op_status, e_enum_cl_op_status, e_enum_mv_op_status,
                                      e_enum_o2_op_status};
    for (const Case& c : cases) {
        // Puts all four groups back first, so the status of the previous case cannot colour the
        // next one.
        for (T_Hmi_item_id s : statuses)
            set_enum(s, e_enum_val_auto);
        if (c.status) {
            // The label is more than a message: its first letter picks the group, 'p' for pH, 'o'
            // for oxygen and any other for chlorine. A new redox case with a status would set the
            // chlorine status, so this choice has to be extended first.
            T_Hmi_item_id s = c.label[0] == 'p'   ? e_enum_ph_op_status
                              : c.label[0] == 'o' ? e_enum_o2_op_status
                                                  : e_enum_cl_op_status;
            set_enum(s, c.status);
        }
        // Replaces the whole set, so alarms do not add up from case to case.
        g_alarms = {c.alarms.begin(), c.alarms.end()};
        g_flow = c.flow;
        EXPECT_EQ(colour(c.id), c.expected) << c.label;
    }
}

// With the I/O controller silent the values stand still: every measured value shows grey,
// over its alarms; the oxygen box shows a dosing plan, not a reading. The next scan ends it.
TEST_F(HomeMenu, ValuesNoLongerRefreshedShowGrey) {
    // One alarm each for pH, redox and temperature makes those values red while current. The later
    // change to grey then shows that staleness wins over an alarm.
    g_alarms = {e_msg_al_ph_upper, e_msg_al_mv_lower, e_msg_al_t1_upper};
    for (T_Hmi_item_id s : {e_enum_ph_op_status, e_enum_cl_op_status, e_enum_mv_op_status})
        set_enum(s, e_enum_val_auto);
    // Off makes the oxygen box yellow, which differs from both grey and the quiet green, so its
    // exemption shows clearly.
    set_enum(e_enum_o2_op_status, e_enum_val_off);
    const struct {
        T_Hmi_item_id id;
        E_Hmi_colour current; // while scans come
    } cases[] = {{e_num_ph, e_colour_red},          {6050, e_colour_red},
                 {e_box_measure_cl, e_colour_green}, {e_box_measure_mv, e_colour_red},
                 {e_num_t1, e_colour_red},           {e_box_measure_salt, e_colour_green},
                 {e_box_measure_o2, e_colour_yellow}};
    // The two middle values sit on the boundary: at exactly MEASURE_STALE_MS a value still counts
    // as current, one millisecond later it is grey.
    for (u32_t silent : {u32_t{0}, MEASURE_STALE_MS, MEASURE_STALE_MS + 1, u32_t{3600000}}) {
        g_now = 5000 + silent;
        for (const auto& c : cases) {
            const bool grey = silent > MEASURE_STALE_MS && c.id != e_box_measure_o2;
            EXPECT_EQ(colour(c.id), grey ? e_colour_grey : c.current) << c.id << " silent " << silent << " ms";
        }
    }
    // The tick stays an hour late and only a new scan arrives. The value is red again at once
    // because its alarm is still set.
    g_now = 5000 + 3600000;
    feed_analog_scan();
    EXPECT_EQ(colour(e_num_ph), e_colour_red);
}

TEST_F(HomeMenu, RedoxValueFollowsTheControllerType) {
    // Only a device that doses by redox judges the redox value by its control status.
    set_enum(e_enum_mv_op_status, e_enum_val_alarm);
    // This type judges the redox value by its control status, so the alarm status alone makes it
    // red.
    set_type(e_enum_val_bk_cl);
    EXPECT_EQ(colour(e_num_mv), e_colour_red);
    // Here the status is ignored and only redox alarms and flow count. Neither is set, so the same
    // stored status gives green.
    set_type(e_enum_val_vr3);
    EXPECT_EQ(colour(e_num_mv), e_colour_green);
}

// Both limits apply to values below them. With limits 35 and 42, a level of 40 is under the
// warning only and yellow, 34 is under the lower limit too and red, and 42 is equal to the warning
// and still green.
TEST_F(HomeMenu, SaltColourAndStatus) {
    struct Case {
        s16_t level, lower, warning;
        E_Hmi_colour colour;
        u16_t status;
    } const cases[] = {
        {40, 35, 42, e_colour_yellow, e_status_icon_yellow},
        {34, 35, 42, e_colour_red, e_status_icon_red},
        {42, 35, 42, e_colour_green, e_status_icon_green_on},
    };
    for (const Case& c : cases) {
        set_num(e_num_salt_level, c.level);
        set_num(e_num_salt_lower_al, c.lower);
        set_num(e_num_salt_warning, c.warning);
        EXPECT_EQ(colour(e_box_measure_salt), c.colour) << c.level;
        // The add-on box must come to the same verdict as the measurement box, as an icon state
        // instead of a colour.
        T_Hmi_Home_Menu_box_addon_switch b{};
        Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_salt_level, &b);
        EXPECT_EQ(b.status_icon_state, c.status) << c.level;
        EXPECT_EQ(b.mode_icon_state, 0);
    }
}

// Values are in hundredths, so 120 reads 1.20. Combined chlorine is total less free: 120 - 100 =
// 20. A free value slightly above the total, 120 over 116 or 125 over 120, is accepted; the total
// shown is raised to the free value and combined is 0. With 130 over 116 the pair is refused: the
// total stays 116, combined is 0 and both texts turn red.
TEST_F(HomeMenu, TotalAndCombinedChlorine) {
    struct Case {
        s16_t free_cl, total;
        s16_t shown_total, combined;
        boolean_t ok;
        const char *total_text, *combined_text;
    } const cases[] = {
        {120, 116, 120, 0, TRUE, "Cl<sub>tot </sub>1.20", "Cl<sub>com </sub>0.00"},
        {125, 120, 125, 0, TRUE, "Cl<sub>tot </sub>1.25", "Cl<sub>com </sub>0.00"},
        {130, 116, 116, 0, FALSE, "<font color=red>Cl<sub>tot </sub>1.16</font>",
         "<font color=red>Cl<sub>com </sub>0.00</font>"},
        {100, 120, 120, 20, TRUE, "Cl<sub>tot </sub>1.20", "Cl<sub>com </sub>0.20"},
        {100, 100, 100, 0, TRUE, "Cl<sub>tot </sub>1.00", "Cl<sub>com </sub>0.00"},
    };
    for (const Case& c : cases) {
        set_num(e_num_cl, c.free_cl);
        set_num(e_num_clt, c.total);
        // No case expects -1, so an output that is never written fails the comparison.
        s16_t total = -1, combined = -1;
        boolean_t ok = FALSE;
        Hmi_Home_Menu_get_clt(&total, &combined, &ok);
        EXPECT_EQ(total, c.shown_total) << c.free_cl << "/" << c.total;
        EXPECT_EQ(combined, c.combined) << c.free_cl << "/" << c.total;
        EXPECT_EQ(ok, c.ok) << c.free_cl << "/" << c.total;
        string_50_t text = "";
        Hmi_Home_Menu_get_clt_string(text);
        EXPECT_STREQ(text, c.total_text);
        Hmi_Home_Menu_get_clc_string(text);
        EXPECT_STREQ(text, c.combined_text);
    }
}

// The box ids of slots 13 to 20 of the descriptor.
std::vector<T_Hmi_item_id> addon_slots(s16_t session = 0) {
    T_Hmi_Home_Menu_descriptor d{};
    EXPECT_EQ(Hmi_Home_Menu_get_descriptor(session, e_home_menu_bk_cl, &d), 0);
    EXPECT_EQ(d.no_of_boxes, 20);
    std::vector<T_Hmi_item_id> ids;
    // Indexes count from zero, so 12 is slot 13. Seven places for optional functions follow each
    // other, and index 19 is the last slot read.
    for (u16_t k = 12; k < 20; ++k)
        ids.push_back(d.box[k].this_.id);
    return ids;
}

// Functions that are on fill the slots from the left in the module's own order, without gaps. With
// eco, out3, flock and pump the result is pump, out3, clarivane, eco and three empty boxes. Only
// seven fit: with ten on, out5, out10 and salt are dropped. The sessions box keeps the eighth slot
// in every case.
TEST_F(HomeMenu, AddOnSlotsFollowTheConfiguration) {
    constexpr T_Hmi_item_id E = e_box_empty_addon, S = e_box_addon_sessions;
    struct Case {
        const char* label;
        std::vector<std::string> on;
        std::vector<T_Hmi_item_id> slots;
    } const cases[] = {
        {"nothing optional", {}, {E, E, E, E, E, E, E, S}},
        {"list order, not setting order",
         {"eco", "out3", "flock", "pump"},
         {e_box_addon_filter_pump, e_box_addon_out3, e_box_addon_clarivane, e_box_addon_eco_mode, E, E, E,
          S}},
        {"stops after seven",
         {"pump", "btc", "backwash", "out1", "out2", "out3", "out4", "out5", "out10", "salt"},
         {e_box_addon_filter_pump, e_box_addon_btc, e_box_addon_backwash, e_box_addon_out1, e_box_addon_out2,
          e_box_addon_out3, e_box_addon_out4, S}},
        {"outputs 5 and 10 use their own boxes",
         {"out10", "out5"},
         {e_box_addon_out5, e_box_addon_out10, E, E, E, E, E, S}},
        {"heating and solar have no add-on slot",
         {"heating", "solar", "salt"},
         {e_box_addon_electrolysis, E, E, E, E, E, E, S}},
    };
    for (const Case& c : cases) {
        all_off();
        // Needed beside all_off(), or the plug-in that the btc case adds would stay for the cases
        // after it.
        g_plugins.clear();
        for (const std::string& f : c.on)
            turn_on(f);
        EXPECT_EQ(addon_slots(), c.slots) << c.label;
    }
    // The last case left functions on. With all off again, index 12 must be a complete empty box,
    // with its own type and an invalid class.
    all_off();
    T_Hmi_Home_Menu_descriptor d{};
    Hmi_Home_Menu_get_descriptor(0, e_home_menu_bk_cl, &d);
    EXPECT_EQ(d.box[12].this_.type, e_item_type_empty_box_addon);
    EXPECT_EQ(d.box[12].this_.class_, e_param_class_invalid);
    EXPECT_EQ(d.box[19].this_.type, e_item_type_box_addon_switch);
    // Index 23 lies beyond the 20 boxes that the descriptor counts, yet it is filled with the
    // empty add-on box as well.
    EXPECT_EQ(d.box[23].this_.id, e_box_empty_addon);
}

// A box that does not apply is replaced by an empty one and not removed, so the boxes after it
// keep their positions. The replacement has a size of its own, 2x1 at index 2 and 1x1 at indexes 6
// and 10 of the oxygen model.
TEST_F(HomeMenu, FixedSlotsPerModel) {
    // Temperature shows only with a T1 sensor and function; salt only with conductivity.
    set_enum(e_enum_t1_sensor, e_enum_val_no_sensor);
    T_Hmi_Home_Menu_descriptor d{};
    Hmi_Home_Menu_get_descriptor(0, e_home_menu_bk_o2, &d);
    EXPECT_STREQ(d.name, "NORDAK Corvanta Oxygen (O2)");
    EXPECT_EQ(d.box[1].this_.type, e_item_type_measurement_box_o2);
    EXPECT_EQ(d.box[2].this_.id, e_box_empty_2x1);
    EXPECT_EQ(d.box[2].this_.class_, e_param_class_invalid);
    EXPECT_EQ(d.box[6].this_.id, e_box_empty_1x1);
    EXPECT_EQ(d.box[10].this_.id, e_box_empty_1x1);
    Hmi_Home_Menu_get_descriptor(0, e_home_menu_vr2t, &d);
    EXPECT_EQ(d.box[3].this_.id, e_box_empty_2x1); // no conductivity module
    // The plug-in and the matching controller type are set together before the same slot is read
    // again. Index 3 then changes from an empty box to the salt box, although the model asked for
    // is the same.
    g_plugins.insert(e_config_plugin_cond);
    set_type(e_enum_val_vr2t);
    Hmi_Home_Menu_get_descriptor(0, e_home_menu_vr2t, &d);
    EXPECT_EQ(d.box[3].this_.id, e_box_measure_salt);
    EXPECT_EQ(d.box[3].this_.type, e_item_type_measurement_box);
    // Unknown ids are the first model; the invalid model has no boxes.
    Hmi_Home_Menu_get_descriptor(0, 12345, &d);
    // An id outside the table does not give an error here but the first model, boxes included. The
    // invalid model is a row of its own and comes back with zero boxes.
    EXPECT_EQ(d.this_.id, e_home_menu_bk_cl);
    EXPECT_EQ(d.box[4].this_.id, e_box_dos_ph);
    Hmi_Home_Menu_get_descriptor(0, e_home_menu_invalid, &d);
    EXPECT_EQ(d.no_of_boxes, 0);
    // The model's name without the maker's prefix is the controller-type text.
    set_type(e_enum_val_vr3);
    string_100_t type = "";
    Hmi_Text_get_value(e_text_controller_type, type);
    EXPECT_STREQ(type, "VERIDO 3");
}

// For each controller type the home menu is looked up, its descriptor read and each fixed slot
// opened as its box type demands. This ties four tables together: a type without its menu, a box
// without its value or a value in the wrong place each fail.
TEST_F(HomeMenu, EveryModelShowsItsValuesAndDosing) {
    // The salt level in the expected lists depends on the conductivity plug-in. Models whose list
    // has no salt level must leave it out even though the plug-in is there.
    g_plugins.insert(e_config_plugin_cond);
    struct Case {
        E_Hmi_Enum_value_id type;
        T_Hmi_item_id home;
        std::vector<T_Hmi_item_id> values; // of the measurement boxes, in slot order
    } const cases[] = {
        {e_enum_val_bk_cl, e_home_menu_bk_cl, {e_num_ph, e_num_mv, e_num_t1, e_num_salt_level}},
        {e_enum_val_bk_br, e_home_menu_bk_br, {e_num_ph, e_num_mv, e_num_t1}},
        {e_enum_val_bk_o2, e_home_menu_bk_o2, {e_num_ph, e_num_o2_dosed_amount, e_num_t1}},
        {e_enum_val_vr2, e_home_menu_vr2, {e_num_ph, e_num_cl, e_num_salt_level}},
        {e_enum_val_vr2t, e_home_menu_vr2t, {e_num_ph, e_num_cl, e_num_t1, e_num_salt_level}},
        {e_enum_val_vr3, e_home_menu_vr3, {e_num_ph, e_num_cl, e_num_mv, e_num_salt_level}},
        {e_enum_val_vr3t, e_home_menu_vr3t, {e_num_ph, e_num_cl, e_num_mv, e_num_t1}},
        {e_enum_val_xxl, e_home_menu_xxl, {e_num_ph, e_num_cl, e_num_mv, e_num_t1}},
        {e_enum_val_bk_pro, e_home_menu_bk_pro, {e_num_ph, e_num_cl, e_num_t1, e_num_salt_level}},
        {e_enum_val_bk_pro_klov, e_home_menu_bk_pro_klov, {e_num_ph, e_num_cl, e_num_t1, e_num_salt_level}},
        {e_enum_val_vr3_hotel, e_home_menu_vr3_hotel, {e_num_ph, e_num_cl, e_num_mv, e_num_t1}},
    };
    for (const Case& c : cases) {
        set_type(c.type);
        T_Hmi_item home{};
        Hmi_get_home_menu(0, &home);
        EXPECT_EQ(home.id, c.home) << c.type;
        T_Hmi_Home_Menu_descriptor d{};
        Hmi_Home_Menu_get_descriptor(0, home.id, &d);
        std::vector<T_Hmi_item_id> values;
        int dosing = 0;
        // Stops before the add-on slots, whose content depends on the configuration and not on the
        // model.
        for (u16_t k = 0; k < c_Home_Menu_fixed_slots; ++k) {
            const T_Hmi_item& box = d.box[k].this_;
            // The oxygen box has a type of its own, but the common measurement getter serves it
            // too, so both types are read alike.
            if (box.type == e_item_type_measurement_box || box.type == e_item_type_measurement_box_o2) {
                T_Hmi_Home_Menu_measurement_box m{};
                Hmi_Home_Menu_get_measurement_box(0, box.id, &m);
                EXPECT_EQ(m.value.type, e_item_type_num) << c.type << " slot " << k;
                EXPECT_NE(m.linked_item.id, e_no_item) << c.type << " slot " << k;
                values.push_back(m.value.id);
            } else if (box.type == e_item_type_dos_status_box) {
                T_Hmi_Home_Menu_dos_status_box b{};
                Hmi_Home_Menu_get_dosing_status_box(0, box.id, &b);
                // Adds one per box whose flag is exactly TRUE. A temperature box reports FALSE,
                // see LevelIconOfDosingBoxes, so it does not count towards the two expected.
                dosing += b.dos_flag == TRUE;
            } else {
                // Anything else must be an HTML or an empty box. The check is a range, so it
                // depends on those types standing together in the enum; a new type placed between
                // them would pass unnoticed.
                EXPECT_TRUE(box.type >= e_item_type_html_box_1x1 && box.type <= e_item_type_empty_box_2x2)
                    << c.type << " slot " << k << " type " << box.type;
            }
        }
        EXPECT_EQ(values, c.values) << c.type;
        EXPECT_EQ(dosing, 2) << c.type; // pH and the disinfection
    }
}

// Reading the temperature box has a side effect: the module remembers the setpoint it gave and
// raises an event when the next one differs. The whirlpool setpoint goes before heating. With
// heating and solar both present, solar is used unless heating runs and solar does not.
TEST_F(HomeMenu, TemperatureSetpointAndItsEvent) {
    struct Step {
        const char* label;
        std::vector<std::string> on;
        bool heating_on, solar_on, whirlpool;
        T_Hmi_item_id setpoint; // e_no_item: the row's (none, not used)
        // A running total over the steps: the first setpoint adds nothing, each change adds one,
        // and the last step keeps the solar setpoint and stays at 4.
        size_t events;          // raised so far
    } const steps[] = {
        {"neither", {}, false, false, false, e_no_item, 0},
        {"first setpoint is only remembered", {"heating"}, true, false, false, e_num_heating_setpoint, 0},
        {"same again", {"heating"}, true, false, false, e_num_heating_setpoint, 0},
        {"whirlpool takes over", {"heating"}, true, false, true, e_num_whirlpool_setpoint, 1},
        {"solar while heating is off", {"heating", "solar"}, false, false, false, e_num_solar_setpoint, 2},
        {"heating on, solar off", {"heating", "solar"}, true, false, false, e_num_heating_setpoint, 3},
        {"solar on", {"heating", "solar"}, true, true, false, e_num_solar_setpoint, 4},
        {"solar only", {"solar"}, false, false, false, e_num_solar_setpoint, 4},
    };
    // Each step builds on the setpoint left by the one before, so the steps cannot be reordered or
    // dropped without new event counts.
    for (const Step& s : steps) {
        all_off();
        for (const std::string& f : s.on)
            turn_on(f);
        g_heating_on = s.heating_on;
        g_solar_on = s.solar_on;
        g_whirlpool = s.whirlpool;
        T_Hmi_Home_Menu_measurement_box b{};
        Hmi_Home_Menu_get_measurement_box(0, e_box_measure_t, &b);
        EXPECT_EQ(b.setpoint.id, s.setpoint) << s.label;
        EXPECT_EQ(b.setpoint_used, s.setpoint == e_no_item ? FALSE : TRUE) << s.label;
        EXPECT_EQ(g_events.size(), s.events) << s.label;
    }
    for (s32_t e : g_events)
        EXPECT_EQ(e, HMI_HOME_EVENT_UPDATE_HOME_MENU);
    // A restart forgets the setpoint: its first box raises nothing.
    Hmi_Home_menu_init();
    g_events.clear();
    T_Hmi_Home_Menu_measurement_box b{};
    Hmi_Home_Menu_get_measurement_box(0, e_box_measure_t, &b);
    EXPECT_TRUE(g_events.empty());
}

// Checks the box fields against the tables, including the replies to ids that do not fit.
TEST_F(HomeMenu, MeasurementBoxes) {
    T_Hmi_Home_Menu_measurement_box b{};
    Hmi_Home_Menu_get_measurement_box(0, e_box_measure_cl, &b);
    EXPECT_STREQ(b.name, "Cl");
    EXPECT_EQ(b.value.id, e_num_cl);
    EXPECT_EQ(b.setpoint.id, e_num_cl_setpoint);
    EXPECT_EQ(b.linked_item.id, e_menu_cl_context);
    EXPECT_EQ(b.update_cycle_in_ms, 1000u);
    string_50_t unit = "";
    Hmi_Unit_get_name(e_unit_cl, unit);
    // The box adds the brackets itself; the unit table holds the bare name. For pH the whole text
    // stays empty, with no pair of empty brackets.
    EXPECT_EQ(std::string(b.unit), "[" + std::string(unit) + "]");
    // On a bromine device the chlorine box carries the bromine name over the chlorine values.
    set_enum(e_enum_cl_br, e_enum_val_br);
    // Reads into the same struct again, so the call has to overwrite the earlier name. Only the
    // name changes; the value still comes from e_num_cl.
    Hmi_Home_Menu_get_measurement_box(0, e_box_measure_cl, &b);
    EXPECT_STREQ(b.name, "Br");
    EXPECT_EQ(b.value.id, e_num_cl);
    // pH has no unit; an unknown id is the pH box.
    Hmi_Home_Menu_get_measurement_box(0, 999, &b);
    EXPECT_EQ(b.this_.id, e_box_measure_ph);
    EXPECT_STREQ(b.unit, "");
    EXPECT_EQ(b.small.small_value_text_colour[1], e_colour_white);
    T_Hmi_Home_Menu_measurement_box_o2 o{};
    Hmi_Home_Menu_get_measurement_box_o2(0, 16400, &o);
    EXPECT_EQ(o.this_.id, e_box_measure_o2);
    EXPECT_EQ(o.this_.type, e_item_type_measurement_box_o2);
    EXPECT_EQ(o.value_graph.id, e_num_o2_dosed_amount_scale);
    // The oxygen graph has no item for its lower end, just one for the upper end, the current
    // dosing total.
    EXPECT_EQ(o.min.id, e_no_item);
    EXPECT_EQ(o.max.id, e_num_o2_current_dos_total);
    EXPECT_EQ(o.bar_colour, e_colour_green);
}

// Two small lines stand under the chlorine value. Active chlorine goes on the first line. Total
// takes the first line if it is free and otherwise the second. Combined always goes on the second,
// even when the first stays empty. Total is left out when the plug-in for it is absent.
TEST_F(HomeMenu, ChlorineSmallValues) {
    set_num(e_num_cl, 100);
    set_num(e_num_clt, 120);
    // The expected texts follow from the numbers: 57 from the active chlorine fake reads 0.57, the
    // stored total of 120 reads 1.20 and 120 - 100 gives 0.20.
    const std::string act = "Cl<sub>act </sub>0.57", tot = "Cl<sub>tot </sub>1.20",
                      com = "Cl<sub>com </sub>0.20";
    struct Case {
        std::vector<E_Hmi_Enum_value_id> shown;
        bool total_module;
        std::string first, second;
    } const cases[] = {
        {{e_enum_val_cl_disp_act}, false, act, ""},
        {{e_enum_val_cl_disp_act, e_enum_val_cl_disp_tot}, false, act, ""},
        {{e_enum_val_cl_disp_act, e_enum_val_cl_disp_tot}, true, act, tot},
        {{e_enum_val_cl_disp_tot}, true, tot, ""},
        {{e_enum_val_cl_disp_comb}, true, "", com},
        {{e_enum_val_cl_disp_tot, e_enum_val_cl_disp_comb}, true, tot, com},
    };
    for (const Case& c : cases) {
        // The display setting is a bit field in which several values can be chosen at once. Each
        // enum value is turned into its bit and the bits are joined before the one write.
        b32_t bits = 0;
        for (E_Hmi_Enum_value_id v : c.shown) {
            b32_t bit = 0;
            ASSERT_EQ(enum_type_value_id_to_bitmask(e_enum_type_cl_display, v, &bit), 0);
            bits |= bit;
        }
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_cl_display, bits, &popup), 0);
        g_plugins.clear();
        if (c.total_module)
            g_plugins.insert(e_config_plugin_ma_in2);
        T_Hmi_Home_Menu_measurement_box b{};
        Hmi_Home_Menu_get_measurement_box(0, e_box_measure_cl, &b);
        EXPECT_EQ(b.small.small_value_text[0], c.first) << bits << c.total_module;
        EXPECT_EQ(b.small.small_value_text[1], c.second) << bits << c.total_module;
    }
}

// State 0 is a quiet level, 1 a level warning and 2 a level alarm. When both are active the alarm
// wins, as the second case shows. Each box looks at the alarms of its own group.
TEST_F(HomeMenu, LevelIconOfDosingBoxes) {
    struct Case {
        T_Hmi_item_id box;
        std::vector<T_Hmi_item_id> alarms;
        u16_t state;
    } const cases[] = {
        {e_box_dos_ph, {}, 0},
        {e_box_dos_ph, {e_msg_al_level_ph_minus, e_msg_al_level_warning_ph_minus}, 2},
        {e_box_dos_ph, {e_msg_al_level_warning_ph_plus}, 1},
        {e_box_dos_cl, {e_msg_al_cl_level}, 2},
        {e_box_dos_mv_control_cl, {e_msg_al_mv_level_warning}, 1},
        {e_box_dos_o2, {e_msg_al_o2_level}, 2},
        {e_box_dos_o2, {e_msg_al_o2_level_warning}, 1},
    };
    for (const Case& c : cases) {
        g_alarms = {c.alarms.begin(), c.alarms.end()};
        T_Hmi_Home_Menu_dos_status_box b{};
        Hmi_Home_Menu_get_dosing_status_box(0, c.box, &b);
        EXPECT_EQ(b.level_icon_state, c.state) << c.box;
        EXPECT_EQ(b.level_icon_no_of_states, 3) << c.box;
        EXPECT_STREQ(b.level_icon, "level_icon.gif");
    }
    T_Hmi_Home_Menu_dos_status_box b{};
    Hmi_Home_Menu_get_dosing_status_box(0, e_box_dos_ph, &b);
    EXPECT_EQ(b.dos_rate, 42); // the controller's rate, not the item's
    // The mode text must be the name of the status value in the current language tables, so the
    // expected text is fetched from there and not written out.
    set_enum(e_enum_ph_op_status, e_enum_val_delay);
    Hmi_Home_Menu_get_dosing_status_box(0, e_box_dos_ph, &b);
    string_100_t delay = "";
    Hmi_Enum_value_get_name(e_enum_val_delay, delay);
    EXPECT_STREQ(b.mode, delay);
    EXPECT_STREQ(b.dos_icon, "dos_status.gif");
    EXPECT_EQ(b.dos_flag, TRUE);
    // The temperature box has no level icon, which shows as zero icon states, and it does not
    // count as a dosing box.
    Hmi_Home_Menu_get_dosing_status_box(0, e_box_dos_t, &b);
    EXPECT_EQ(b.level_icon_no_of_states, 0);
    EXPECT_EQ(b.dos_flag, FALSE);
}

// The same id is requested each time and the module answers with the box that fits. As with the
// setpoint, solar is chosen when both are present unless heating runs alone. In the solar-only
// case the heating fake reports on, but heating is not configured, so its state does not matter.
TEST_F(HomeMenu, TemperatureDosingBoxFitsTheHeaters) {
    struct Case {
        std::vector<std::string> on;
        bool heating_on, solar_on;
        T_Hmi_item_id box;
    } const cases[] = {
        {{}, false, false, e_box_dos_t},
        {{"heating"}, false, false, e_box_dos_t_heating},
        {{"solar"}, true, false, e_box_dos_t_solar},
        {{"heating", "solar"}, true, false, e_box_dos_t_heating},
        {{"heating", "solar"}, true, true, e_box_dos_t_solar},
        {{"heating", "solar"}, false, false, e_box_dos_t_solar},
    };
    for (const Case& c : cases) {
        all_off();
        for (const std::string& f : c.on)
            turn_on(f);
        g_heating_on = c.heating_on;
        g_solar_on = c.solar_on;
        T_Hmi_Home_Menu_dos_status_box b{};
        Hmi_Home_Menu_get_dosing_status_box(0, e_box_dos_t, &b);
        EXPECT_EQ(b.this_.id, c.box) << c.on.size() << c.heating_on << c.solar_on;
        // The plain box has a rate of 0; once heating or solar is present the rate is -1.
        EXPECT_EQ(b.dos_rate, c.box == e_box_dos_t ? 0 : -1);
    }
}

TEST_F(HomeMenu, SessionsLabel) {
    Hmi_Session_init();
    // SetUp() and TearDown() do not touch this wait, so the test sets it back to 0 at its end.
    Hmi_Session_set_model_wait_ms(1);
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.1"), 0);
    ASSERT_EQ(Hmi_Session_start(2, e_session_lan, "192.0.2.2"), 0);
    string_100_t inactive = "", ok = "", error = "";
    Hmi_Label_get_label(e_label_webportal_inactive, inactive);
    Hmi_Label_get_label(e_label_webportal_ok, ok);
    Hmi_Label_get_label(e_label_webportal_error, error);
    struct Case {
        E_Hmi_Enum_value_id portal, connection;
        std::string label;
    } const cases[] = {
        {e_enum_val_inactive, e_enum_val_wp_connected, "2 LAN / 0 Web /  " + std::string(inactive)},
        {e_enum_val_active, e_enum_val_wp_connected, "2 LAN / 0 Web / 0 " + std::string(ok)},
        {e_enum_val_active, e_enum_val_wp_not_connected, "2 LAN / 0 Web / 0 " + std::string(error)},
        {e_enum_val_active, e_enum_val_wp_inactive, "2 LAN / 0 Web / 0 " + std::string(error)},
    };
    for (const Case& c : cases) {
        set_enum(e_enum_webportal_active, c.portal);
        ASSERT_EQ(dataserver_set_value(e_enum_webportal_connection_status, c.connection), 0);
        T_Hmi_Home_Menu_box_addon_switch b{};
        Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_sessions, &b);
        EXPECT_EQ(b.label, c.label);
        EXPECT_EQ(b.status_icon_state, 0);
        EXPECT_EQ(b.mode_icon_state, 0);
        EXPECT_STREQ(b.mode_icon, "mode_sessions.png");
        EXPECT_EQ(b.linked_item.id, e_menu_webportal);
    }
    Hmi_Session_terminate(1);
    Hmi_Session_terminate(2);
    T_Hmi_Home_Menu_box_addon_switch b{};
    Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_sessions, &b);
    // The status icon goes from 0 to 1 once the last session has ended.
    EXPECT_EQ(b.status_icon_state, 1);
    Hmi_Session_set_model_wait_ms(0);
}

// Button and output function decide the colour together. Off is silver for function 5 too. On
// automatic, function 5 leaves the name plain while 0 and 9 make it silver. Switched on, function
// 5 gives yellow while 2 gives silver.
TEST_F(HomeMenu, OutputBoxesColourTheName) {
    struct Case {
        E_Hmi_Enum_value_id buttons;
        s16_t function;
        std::string label;
    } const cases[] = {
        {e_enum_button_off, 5, "<font color=silver>Jets &lt;b&gt; &amp; co</font>"},
        {e_enum_button_auto, 0, "<font color=silver>Jets &lt;b&gt; &amp; co</font>"},
        {e_enum_button_auto, 5, "Jets &lt;b&gt; &amp; co"},
        {e_enum_button_auto, 9, "<font color=silver>Jets &lt;b&gt; &amp; co</font>"},
        {e_enum_button_on, 5, "<font color=yellow>Jets &lt;b&gt; &amp; co</font>"},
        {e_enum_button_on, 2, "<font color=silver>Jets &lt;b&gt; &amp; co</font>"},
    };
    // The entities must come out unchanged. Escaping them once more would turn &lt; into &amp;lt;
    // and show the code on the screen.
    g_output_label = "Jets &lt;b&gt; &amp; co"; // as the switch outputs give it: HTML
    for (const Case& c : cases) {
        set_enum(e_enum_out1_buttons, c.buttons);
        g_output_function = c.function;
        T_Hmi_Home_Menu_box_addon_switch b{};
        Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_out1, &b);
        EXPECT_EQ(b.label, c.label) << c.buttons << "/" << c.function;
        // Both icon states come from what the status fake returns, mode 1 and off 0, whatever the
        // button is set to.
        EXPECT_EQ(b.mode_icon_state, 1);
        EXPECT_EQ(b.status_icon_state, 0);
        EXPECT_EQ(b.linked_item.id, e_menu_out1_context);
    }
    // A long name is cut to the label's width, never past it.
    g_output_label.clear();
    // Adds five characters at a time only while the result still fits a string_100_t with its end
    // mark, so the fake passes the name on uncut. The font markup then adds another 26 characters,
    // which forces the box to cut.
    while (g_output_label.size() + 5 < sizeof(string_100_t))
        g_output_label += "&amp;";
    set_enum(e_enum_out1_buttons, e_enum_button_off);
    T_Hmi_Home_Menu_box_addon_switch b{};
    Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_out1, &b);
    EXPECT_LT(strlen(b.label), sizeof b.label);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // label begins with the tag and a whole entity.
    EXPECT_EQ(std::string(b.label).rfind("<font color=silver>&amp;", 0), 0u);
}

// A plain label escaped longer than the box is cut before an entity, never inside one.
TEST_F(HomeMenu, EscapedLabelEndsOnAWholeEntity) {
    turn_on("backwash");
    // Each unit grows when escaped, "&" from 1 to 5 characters and "<x>" from 3 to 9. The third
    // puts a two-byte UTF-8 character in front of the entity, which shifts the place where the cut
    // falls.
    for (const char* unit : {"&", "<x>", "\xC3\xA9&"}) {
        g_backwash_label.clear();
        // Fills the label with whole units up to just under the buffer size, so the fake itself
        // never cuts one in half.
        while (g_backwash_label.size() + std::strlen(unit) < sizeof(string_100_t))
            g_backwash_label += unit;
        T_Hmi_Home_Menu_box_addon_switch b{};
        Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_backwash, &b);
        const std::string label = b.label;
        ASSERT_FALSE(label.empty()) << unit;
        EXPECT_EQ(label.back(), ';') << unit << ": " << label;
        // The label must be a true beginning of the full escaped text, which rules out anything
        // changed or added at the cut.
        EXPECT_EQ(Hmi_html_escaped(g_backwash_label).rfind(label, 0), 0u) << unit << ": " << label;
    }
    // SetUp() does not reset this label, so the long text would otherwise stay for later tests.
    g_backwash_label.clear();
}

// Either condition alone switches the box off. An inactive eco mode with the switch on and an eco
// mode with the switch off both give mode 2 and status 1. Electrolysis counts as on only in
// automatic with the switch on; the pulse mode gives the off states although the switch is on.
TEST_F(HomeMenu, EcoModeAndElectrolysisStates) {
    struct Case {
        T_Hmi_item_id box, mode_item, on_off;
        E_Hmi_Enum_value_id mode, switched;
        u16_t mode_state, status_state;
    } const cases[] = {
        {e_box_addon_eco_mode, e_enum_eco_mode, e_enum_eco_on_off, e_enum_val_timer, e_enum_val_on, 0, 0},
        {e_box_addon_eco_mode, e_enum_eco_mode, e_enum_eco_on_off, e_enum_val_eco_mode_eco, e_enum_val_on, 1,
         0},
        {e_box_addon_eco_mode, e_enum_eco_mode, e_enum_eco_on_off, e_enum_val_eco_mode_eco, e_enum_val_off, 2,
         1},
        {e_box_addon_eco_mode, e_enum_eco_mode, e_enum_eco_on_off, e_enum_val_inactive, e_enum_val_on, 2, 1},
        {e_box_addon_electrolysis, e_enum_salt_mode, e_enum_salt_on_off, e_enum_val_auto, e_enum_val_on, 0,
         0},
        {e_box_addon_electrolysis, e_enum_salt_mode, e_enum_salt_on_off, e_enum_val_auto, e_enum_val_off, 2,
         1},
        {e_box_addon_electrolysis, e_enum_salt_mode, e_enum_salt_on_off, e_enum_val_pulse, e_enum_val_on, 2,
         1},
    };
    for (const Case& c : cases) {
        set_enum(c.mode_item, c.mode);
        ASSERT_EQ(dataserver_set_value(c.on_off, c.switched), 0);
        T_Hmi_Home_Menu_box_addon_switch b{};
        Hmi_Home_Menu_get_box_addon_switch(0, c.box, &b);
        EXPECT_EQ(b.mode_icon_state, c.mode_state) << c.box << " " << c.mode << " " << c.switched;
        EXPECT_EQ(b.status_icon_state, c.status_state) << c.box << " " << c.mode << " " << c.switched;
        EXPECT_STREQ(b.mode_icon, "mode_out.png");
        EXPECT_EQ(b.status_icon_no_of_states, 4);
    }
}

// Names typed by the user pass through three places here: the output name as stored, the system
// status box and the alarm box. The first returns them raw, the two boxes must escape them.
TEST_F(HomeMenu, OutputNamesInTheStatusBoxes) {
    turn_on("pump");
    turn_on("out2");
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_out2_name, "<Slide>", &popup), 0);
    string_100_t name = "";
    EXPECT_EQ(get_out_name(2, name), TRUE);
    EXPECT_STREQ(name, "<Slide>");
    // Output 3 is not switched on, so it has no name to give.
    EXPECT_EQ(get_out_name(3, name), FALSE);
    T_Hmi_Home_Menu_html_box b{};
    Hmi_Home_Menu_get_html_box(0, e_box_html_sys_status_1, &b);
    // Copied because the next call reuses the same box struct.
    std::string html = b.html;
    EXPECT_NE(html.find("&lt;Slide&gt;</div>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<Slide>"), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 1);
    Hmi_Home_Menu_get_html_box(0, e_box_html_sys_status_2, &b);
    EXPECT_STREQ(b.html, "");
    // The alarm boxes list three lines of their alarm list, user texts escaped.
    string_100_t upper = "", empty = "";
    Hmi_Message_get_name(e_msg_al_ph_upper, upper);
    Hmi_Message_get_name(e_msg_al_list_empty, empty);
    // The messages read the output's name from the text items.
    T_Hmi_Message_links texts{};
    // Without this link the on-time message could not fetch the name of output 1 that is set just
    // below.
    texts.get_text = Hmi_Text_get_value;
    Hmi_Message_set_links(&texts);
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_out1_name, "<i>Jets", &popup), 0);
    string_100_t on_time = "";
    Hmi_Message_get_name(e_msg_al_out1_on_time, on_time);
    std::string escaped = on_time;
    // The message holds the raw name, so the expected line is made by escaping the tag by hand. If
    // the name were missing, replace() would throw on the failed search and the test would fail
    // here.
    escaped.replace(escaped.find("<i>"), 3, "&lt;i&gt;");
    Hmi_Home_Menu_get_html_box(0, e_box_html_al_ph, &b);
    // The three lines match indexes 0, 1 and 2 of the pH list fake; the empty-list text is a line
    // like the others.
    EXPECT_EQ(std::string(b.html), std::string(upper) + "<br>" + escaped + "<br>" + empty + "<br>");
    EXPECT_EQ(b.linked_item.id, e_menu_alarms);
}

// Rows count from 1 up: 16901 is row 1 and 16916 row 16 of the home menus, while the ids just
// outside on either side return 3. The add-on switch and value boxes have separate ranges, so
// 17151 is row 1 of the values and 17100 is refused there.
TEST_F(HomeMenu, IndexFunctions) {
    struct Case {
        err_code_t (*index)(T_Hmi_item_id, s16_t*);
        T_Hmi_item_id id;
        err_code_t rc;
        s16_t row;
    } const cases[] = {
        {home_menu_get_index, 16901, 0, 1},       {home_menu_get_index, 16916, 0, 16},
        {home_menu_get_index, 16900, 3, -1},      {home_menu_get_index, 16917, 3, -1},
        {box_measure_get_index, 16511, 0, 11},    {box_dos_get_index, 16613, 3, -1},
        {box_html_get_index, 16712, 0, 12},       {box_addon_switch_get_index, 17122, 0, 22},
        {box_addon_value_get_index, 17151, 0, 1}, {box_addon_value_get_index, 17100, 3, -1},
    };
    for (const Case& c : cases) {
        // Set afresh for every case, so a row found earlier cannot pass for the result of a
        // refused id.
        s16_t row = -1;
        EXPECT_EQ(c.index(c.id, &row), c.rc) << c.id;
        EXPECT_EQ(row, c.row) << c.id;
    }
}

TEST_F(HomeMenu, HelpPageCarriesTheDeviceAddresses) {
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_ip_address, "192.0.2.44", &popup), 0);
    string_1000_t text = "";
    EXPECT_EQ(Hmi_Home_Menu_get_help_page(0, e_home_menu_vr3, 0, text), 0);
    string_100_t serial = "";
    Hmi_Text_get_value(e_text_serial_no_complete_var, serial);
    string_50_t mac = "";
    hmi_hmoe_menu_get_macaddress(mac);
    std::string t = text;
    // The closing "<" is part of the search, so the serial number must end there and not merely
    // begin correctly.
    EXPECT_NE(t.find(std::string("Serial number: ") + serial + "<"), std::string::npos) << t;
    EXPECT_NE(t.find("IP address: 192.0.2.44"), std::string::npos) << t;
    EXPECT_NE(t.find("http://192.0.2.44/"), std::string::npos) << t;
    EXPECT_NE(t.find(std::string("MAC address: ") + mac), std::string::npos) << t;
    EXPECT_EQ(t.find('#'), std::string::npos);
    // Unlike the descriptor, the help page does not fall back to the first model. An unknown id
    // returns 3 and the error text replaces the page in the same buffer.
    EXPECT_EQ(Hmi_Home_Menu_get_help_page(0, 17001, 0, text), 3);
    EXPECT_STREQ(text, "Error (Hmi_Home_Menu_get_help_page)");
}

// The MAC as read in a fresh network namespace after the shell commands ran there.
std::string mac_in_namespace(const char* setup) {
    // A pipe brings the text back from the child process, and the child's exit code tells which
    // step failed: 2 for the namespace, 3 for the setup commands, 4 for an empty or unwritten
    // address.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe";
    // The work runs in a child because a process stays in the namespace it enters; the test
    // program itself must keep its normal network.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (unshare(CLONE_NEWNET) != 0)
            _exit(2);
        // The shell inherits the new namespace, so the interfaces it creates exist only there. A
        // null setup leaves the namespace with nothing but its loopback interface.
        if (setup && std::system(setup) != 0)
            _exit(3);
        string_50_t mac = "";
        hmi_hmoe_menu_get_macaddress(mac);
        ssize_t n = write(fds[1], mac, strlen(mac));
        // Leaves without the normal exit handling, so the child does not flush output buffers or
        // run handlers copied from the test program.
        _exit(n > 0 ? 0 : 4);
    }
    // The parent has to drop its own write end. Otherwise the read below would wait forever if the
    // child ended without writing, since a pipe reports its end only when all writers are closed.
    close(fds[1]);
    char buffer[64] = "";
    // One read is enough because the child sends the short address in a single write.
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The returned text can never equal an address, so the caller's comparison fails and shows the
    // exit code in its message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child " + std::to_string(WEXITSTATUS(status));
    return std::string(buffer, n > 0 ? n : 0);
}

// Needs neither the data directory nor the links, so it stands outside the fixture.
TEST(HomeMenuMac, FromTheFirstInterfaceThatHasOne) {
    if (geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    // With only loopback there is no usable hardware address, whether the interface is up or down,
    // and a fixed replacement is expected. In the pairs both ends get the same address, so the
    // result does not depend on which end is found first.
    struct Case {
        const char* label;
        const char* setup;
        const char* mac;
    } const cases[] = {
        {"loopback only", nullptr, "BE:EF:BE:EF:BE:EF"},
        {"loopback up", "ip link set lo up", "BE:EF:BE:EF:BE:EF"},
        // No IPv4 address on the pair: the address is still the device's.
        {"veth without an address",
         "ip link add hm0 address 02:00:5e:10:00:01 type veth peer name hm1 address 02:00:5e:10:00:01",
         "02:00:5e:10:00:01"},
        {"veth with an address",
         "ip link add hm0 address 02:00:5e:10:00:0a type veth peer name hm1 address 02:00:5e:10:00:0a && ip "
         "addr add "
         "192.0.2.10/24 dev hm0 && ip link set hm0 up",
         "02:00:5e:10:00:0a"},
    };
    // The setup commands need the ip tool; if it is absent, the pair cases fail with exit code 3
    // and not with a wrong address.
    for (const Case& c : cases)
        EXPECT_EQ(mac_in_namespace(c.setup), c.mac) << c.label;
}

} // namespace
