// Enumeration names, option names, short texts, option lists and descriptors, against the
// generated tables, with fakes for the modules that plug in later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Enum_tables.h"
#include "Hmi_Enum_texts.h"
#include "Hmi_Local_if.h"
#include "Hmi_Local_tables.h"
#include "Hmi_Num_if.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

// Checks the names, short texts and descriptors that the enumeration code hands to the display. A
// test steers that code in two ways: it stores values through the set_ helpers, or it changes one
// of the g_ variables that the fakes in c_fakes read at call time. Expected strings are built from
// the generated tables or from the fixed strings of the fakes, so a reworded table text does not
// break a test. The fixture starts the stores on an empty temporary root, installs the fakes and
// resets the variables, and takes the fakes out again at the end.
std::map<T_Hmi_item_id, std::string> g_text;
T_Hmi_item_id g_menu = e_no_item;
bool g_rel4, g_rel4_plus_1, g_rel4_plus_2, g_rel4_plus_3;
// e_enum_val_null means that no relay is taken; another id makes the relay fake report exactly
// that one as allocated.
E_Hmi_Enum_value_id g_allocated = e_enum_val_null;

// An id without an entry in g_text yields an empty string, not an error. Tests use this to reach
// the fallback to an option's own name. The text is cut to the size of string_100_t, so the
// caller's buffer must be at least that large.
void put_text(T_Hmi_item_id id, c8_t* out) {
    auto it = g_text.find(id);
    snprintf(out, sizeof(string_100_t), "%s", it == g_text.end() ? "" : it->second.c_str());
}

// Shared body of the mask fakes. Each caller passes a literal that a test looks for again in
// enable_mask, so changing one here means changing the expected value there.
err_code_t mask_of(b32_t value, b32_t* p) {
    *p = value;
    return e_err_ok;
}

// The members are filled by position, so the order of the lambdas must follow the order in
// T_Hmi_Enum_name_links. Several neighbours have the same signature, and swapping two of those
// would still compile and only show up as a wrong mask or number.
const T_Hmi_Enum_name_links c_fakes = {
    [] { return s16_t{30}; },
    [] { return s16_t{12}; },
    [](E_Hmi_Enum_value_id user, c8_t* p) -> err_code_t {
        // The numeric id goes into the text, so an expected string such as "User name 7108" also
        // proves that the right id was passed on.
        snprintf(p, sizeof(string_100_t), "User name %d", user);
        return e_err_ok;
    },
    [](s16_t, b32_t* p, E_Hmi_Enum_value_id*) { return mask_of(0x15, p); },
    [](s16_t, b32_t* p) { return mask_of(0x3, p); },
    [](s16_t, b32_t* p) { return mask_of(0x7, p); },
    [](T_Hmi_item_id id, c8_t* p) -> err_code_t {
        put_text(id, p);
        return e_err_ok;
    },
    [](E_Hmi_Enum_value_id v, c8_t* p, boolean_t medium) {
        // The suffix shows whether the caller asked for the medium to be named; the configuration
        // set rows expect it.
        snprintf(p, sizeof(string_100_t), "Set %d%s", v, medium ? " (SD card)" : "");
    },
    [](b32_t* p) { return mask_of(0x2, p); },
    [](b32_t* p) { return mask_of(0x4, p); },
    [](b32_t* p) { return mask_of(0x6, p); },
    [](s16_t index, c8_t* p) -> err_code_t {
        // The stick holds ten images.
        snprintf(p, sizeof(string_100_t), "%s", index < 10 ? ("image" + std::to_string(index) + ".jpg").c_str() : "");
        return e_err_ok;
    },
    [](E_Hmi_Enum_value_id relay, boolean_t* p) -> err_code_t {
        *p = relay == g_allocated ? TRUE : FALSE;
        return e_err_ok;
    },
    [](b32_t* p) { return mask_of(0x5, p); },
    [](s16_t, T_Hmi_item_id menu, c8_t* p, boolean_t plain) -> err_code_t {
        // The suffix appears only when plain is false, which makes the flag visible in the result.
        // The quick button rows expect the text without it.
        snprintf(p, sizeof(string_100_t), "Menu %d%s", menu, plain ? "" : " with suffix");
        return e_err_ok;
    },
    [](s16_t) { return g_menu; },
    [] { return g_rel4 ? TRUE : FALSE; },
    [] { return g_rel4_plus_1 ? TRUE : FALSE; },
    [] { return g_rel4_plus_2 ? TRUE : FALSE; },
    [] { return g_rel4_plus_3 ? TRUE : FALSE; },
};

// A failed lookup is reported with the id but does not stop the test; the caller then compares
// with an empty string.
std::string option(T_Hmi_item_id value) {
    string_100_t name = "";
    EXPECT_EQ(Hmi_Enum_value_get_name(static_cast<E_Hmi_Enum_value_id>(value), name), 0) << value;
    return name;
}

// The generated English cell of a table row.
std::string cell(const c8_t* const row[17]) {
    return row[0];
}

// Takes the unit from the numeric module, so the expected texts follow whatever unit that item
// carries.
std::string unit(T_Hmi_item_id num) {
    string_50_t u = "";
    Hmi_Num_get_unit(num, u);
    return u;
}

// Label ids start at 13500, so the distance from there is the row in c_Label.
std::string label(T_Hmi_item_id id) {
    return cell(c_Label[id - 13500]);
}

std::string short_text(T_Hmi_item_id item, b32_t bits) {
    string_100_t name = "";
    EXPECT_EQ(Hmi_Enum_get_value_name(item, bits, FALSE, name), 0) << item;
    return name;
}

std::string item_name(T_Hmi_item_id item) {
    string_100_t name = "";
    EXPECT_EQ(Hmi_Enum_get_name(1, item, name), 0) << item;
    return name;
}

// Two id ranges share one table. Ids below 21998 count from 5000 and the others from 21000, so
// 5997 is row 997 and 21998 is row 998, directly behind it.
std::string table_name(T_Hmi_item_id item) {
    return cell(c_Enum_name[item < 21998 ? item - 5000 : item - 21000]);
}

// Writes the bits straight into the data server slot and so bypasses the selection rules and side
// effects of the regular setter. The assertions leave only this helper when they fail; the calling
// test goes on.
void set_bits(T_Hmi_item_id item, b32_t bits) {
    u16_t slot = 0;
    ASSERT_EQ(enum_get_index(item, &slot), 0) << item;
    ASSERT_EQ(dataserver_set_enum_temp(static_cast<s16_t>(slot), bits), 0);
}

// Turns an option id into its bit within the item's own type, because the store holds bits and the
// same option can sit at different positions in different types.
void set_value(T_Hmi_item_id item, T_Hmi_item_id value) {
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0;
    ASSERT_EQ(enum_get_type(item, &type), 0);
    ASSERT_EQ(enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(value), &bits), 0)
        << value;
    set_bits(item, bits);
}

// Numeric ids count from 3000. The value is the raw stored number without its decimal point, so 25
// stands for 2.5 where the item has one decimal.
void set_num(T_Hmi_item_id id, s16_t v) {
    ASSERT_EQ(dataserver_set_num_temp(static_cast<s16_t>(id - 3000), v), 0);
}

// Gives each test its own start of both stores and a fresh set of texts, so that a value stored by
// one test is not expected in the next.
class HmiEnumNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directories.
        root = fs::temp_directory_path() / ("enum-names-" + std::to_string(getpid()));
        // A run that was aborted may have left a directory under the same process id, and its
        // files would be found at the start.
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        // The root has to be set before the stores are started below, so that they start on the
        // empty tree.
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        ASSERT_EQ(Hmi_Enum_init(), 0);
        // The result is not asserted, because the numeric store reports a first start without
        // files by a nonzero code and still holds its defaults.
        Hmi_Num_init();
        Hmi_Enum_set_name_links(&c_fakes);
        g_text = {{e_text_out1_name, "Pool light"},
                  {e_text_out3_name, "Garden lamp"},
                  {e_text_out4_name, "Jets"},
                  {10570, "Sauna"},
                  {e_text_my_image_2, "Terrace"},
                  {e_text_email_address_2, "b@pool.example"},
                  {e_text_email_address_1, "a@pool.example"},
                  {e_text_in2_name, "Cover closed"}};
        g_menu = e_no_item;
        g_rel4 = g_rel4_plus_1 = g_rel4_plus_2 = g_rel4_plus_3 = false;
        g_allocated = e_enum_val_null;
    }
    // The links are removed first, then pending saves are awaited. Deleting the directory before
    // they finish would let a save run into a missing or half-removed tree.
    void TearDown() override {
        Hmi_Enum_set_name_links(nullptr);
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path root;
};

// Covers how a set of bits is shortened to one line: a single run becomes "first - last", two
// separate options are listed, and anything more scattered keeps only its first and last option.
TEST_F(HmiEnumNamesTest, ShortTextOfABitSet) {
    const std::string mon = option(e_enum_val_monday), tue = option(e_enum_val_tuesday),
                      thu = option(e_enum_val_thursday), sat = option(e_enum_val_saturday);
    // Bit 0 is Monday. 0b1110 is one run from Tuesday to Thursday, while 0b101010 is Tuesday,
    // Thursday and Saturday, of which the middle one gives way to dots. 0b1011 has a run and a
    // single day and is treated like the scattered case, not as a run plus an extra.
    struct {
        const char* label;
        T_Hmi_item_id item;
        b32_t bits;
        std::string want;
    } const rows[] = {
        {"nothing selected", 5044, 0, option(e_enum_val_off)},
        {"one option", 5044, 0b1, mon},
        {"one run of three", 5044, 0b1110, tue + " - " + thu},
        {"two adjacent", 5044, 0b11, mon + " - " + option(e_enum_val_tuesday)},
        {"two apart", 5044, 0b1010, tue + ", " + thu},
        {"three apart", 5044, 0b101010, tue + ", ..., " + sat},
        {"a run and one more", 5044, 0b1011, mon + ", ..., " + thu},
        {"e-mail recipients", e_enum_graph_email_recipients, 0b110, "b@pool.example..."},
        {"program condition reads as its output", e_enum_out1_p1_action_if_cond_true, 0b1,
         "Pool light " + label(e_label_on)},
        {"program condition, auto", e_enum_out1_p1_t_below_limit, 0b100, "Pool light " + label(e_label_auto)},
    };
    for (const auto& r : rows)
        EXPECT_EQ(short_text(r.item, r.bits), r.want) << r.label;

    string_100_t name = "";
    // The buffer is empty before the call, so the "-" must have been written by the function
    // although it reports an error.
    EXPECT_EQ(Hmi_Enum_get_value_name(4999, 1, FALSE, name), 3);
    EXPECT_STREQ(name, "-") << "unknown item keeps the preset";
    set_bits(5044, 0b101);
    // With TRUE the passed bits are ignored and the stored ones count: 0 is passed, yet the text
    // names Monday and Wednesday from 0b101.
    Hmi_Enum_get_value_name(5044, 0, TRUE, name);
    EXPECT_EQ(name, mon + ", " + option(e_enum_val_wednesday)) << "current value";
}

// Each row picks an option whose displayed name depends on a fake, a stored value or a user text.
// The rows without such a text expect the plain table name, so an empty result must not replace
// it.
TEST_F(HmiEnumNamesTest, OptionNamesTakeTheirLiveSubstitution) {
    // 25 is 2.5 with one decimal, and twice that gives the "5.0" expected for the doubled amount.
    set_num(e_num_o2_amount, 25);
    // The T2 input option is named after the current choice of this item, so it has to be stored
    // before the rows are read.
    set_value(e_enum_t2_function, e_enum_val_active);
    struct {
        const char* label;
        bool rel4;
        T_Hmi_item_id value;
        std::string want;
    } const rows[] = {
        {"alarm delay", false, e_enum_val_delay, "30 " + unit(e_num_al_delay_time)},
        {"oxygen dosing time", false, e_enum_val_manual_dosing, "12 " + unit(e_num_o2_remaining_time)},
        {"user", false, e_enum_val_user_3, "User name 7108"},
        {"twice the oxygen amount", false, e_enum_val_x2,
         cell(c_Enum_value_name[e_enum_val_x2 - 7000]) + " (5.0 " + unit(e_num_o2_manual_dos_amount) + ")"},
        {"own background", false, e_enum_val_bg_8, "Terrace"},
        {"own image", false, e_enum_val_user_image_2, "Terrace"},
        {"e-mail address", false, e_enum_val_email_2, "b@pool.example"},
        {"input", false, e_enum_val_in2, "IN 2: Cover closed"},
        {"temperature input", false, e_enum_val_t2_input,
         "T2: " + cell(c_Enum_value_name[e_enum_val_active - 7000])},
        {"configuration set", false, e_enum_val_sys_config_2, "Set 7325 (SD card)"},
        {"USB configuration set", false, e_enum_val_sys_config_usb_1, "Set 7412 (SD card)"},
        {"relay without extension", false, e_enum_val_out15,
         cell(c_Enum_value_name[e_enum_val_out15 - 7000])},
        {"relay on the extension", true, e_enum_val_out18, "OUT8 [REL4]"},
        {"USB image", false, e_enum_val_usb_image_3, "image2.jpg"},
        // A live text that is not set leaves the option its own name.
        {"USB image past the stick's list", false, e_enum_val_usb_image_12,
         cell(c_Enum_value_name[e_enum_val_usb_image_12 - 7000])},
        {"e-mail address not entered", false, e_enum_val_email_3,
         cell(c_Enum_value_name[e_enum_val_email_3 - 7000])},
        {"own background without a name", false, e_enum_val_bg_7,
         cell(c_Enum_value_name[e_enum_val_bg_7 - 7000])},
        {"universal output", false, e_enum_val_universal_3, "3: Garden lamp"},
        {"plain option", false, e_enum_val_on, cell(c_Enum_value_name[1])},
    };
    // The module flag is set anew for each row, so the relay row that needs the extension does not
    // affect the ones after it.
    for (const auto& r : rows) {
        g_rel4 = r.rel4;
        EXPECT_EQ(option(r.value), r.want) << r.label;
    }
    string_100_t name = "untouched";
    // 7000 and 7547 lie just outside the option ids. Both are refused with 3 and the caller's
    // buffer is left alone, unlike the item functions, which write a replacement text.
    EXPECT_EQ(Hmi_Enum_value_get_name(static_cast<E_Hmi_Enum_value_id>(7000), name), 3);
    EXPECT_EQ(Hmi_Enum_value_get_name(static_cast<E_Hmi_Enum_value_id>(7547), name), 3);
    EXPECT_STREQ(name, "untouched");
}

// An item name can be the table text plus an output's name, the name of an output or menu alone,
// or the table text of another item. Which one applies depends on the item, the open menu and a
// stored choice.
TEST_F(HmiEnumNamesTest, ItemNamesTakeOutputsMenusAndTwins) {
    EXPECT_EQ(item_name(e_enum_out3_mode), table_name(e_enum_out3_mode) + " Garden lamp");
    EXPECT_EQ(item_name(e_enum_out8_buttons), table_name(e_enum_out8_buttons) + " Sauna");
    // The same flag is named differently by menu: inside the matching quick button menu it reads
    // as the output or menu it stands for, elsewhere it keeps its own table name. The output rows
    // expect the bare user name without the table text in front.
    struct {
        const char* label;
        T_Hmi_item_id menu, item;
        std::string want;
    } const quick[] = {
        {"output mode menu flag in the quick buttons", e_menu_mode_quick_buttons, e_enum_out1_mode_menu,
         "Pool light"},
        {"context flag in the context quick buttons", e_menu_context_quick_buttons,
         e_enum_out4_buttons_in_context_menu, "Jets"},
        {"pump flag", e_menu_mode_quick_buttons, e_enum_pump_mode_menu, "Menu 1246"},
        {"solar context flag", e_menu_context_quick_buttons, e_enum_solar_buttons_in_context_menu,
         "Menu 1274"},
        {"elsewhere: its own name", e_menu_mode_of_operation, e_enum_pump_mode_menu,
         table_name(e_enum_pump_mode_menu)},
        {"elsewhere: output flag", e_no_item, e_enum_out1_mode_menu, table_name(e_enum_out1_mode_menu)},
    };
    for (const auto& q : quick) {
        g_menu = q.menu;
        EXPECT_EQ(item_name(q.item), q.want) << q.label;
    }
    EXPECT_EQ(item_name(e_enum_var_pump_available_speeds),
              cell(c_Enum_var_name[e_enum_var_pump_available_speeds - 6000]));
    // With bromine stored, the chlorine operating mode borrows the table text of its bromine
    // counterpart, while the item asked for stays the same.
    set_value(e_enum_cl_br, e_enum_val_br);
    EXPECT_EQ(item_name(e_enum_cl_op_mode), table_name(e_enum_br_op_mode)) << "bromine twin";

    string_100_t name = "";
    // The general item lookup must reach the same decorated name as the direct call, so the
    // output's name is not lost on that path.
    ASSERT_EQ(Hmi_Items_get_name(1, e_enum_out3_mode, name), 0);
    EXPECT_EQ(std::string(name), table_name(e_enum_out3_mode) + " Garden lamp") << "through the registry";
    // A program whose type names no source keeps its action's table name.
    EXPECT_EQ(item_name(e_enum_out1_p1_action_if_cond_true), table_name(e_enum_out1_p1_action_if_cond_true));
    // An unknown item gives 3 and also an error text in the buffer, so a caller that ignores the
    // code displays that text.
    EXPECT_EQ(Hmi_Enum_get_name(1, 4999, name), 3);
    EXPECT_STREQ(name, "Error (Hmi_Enum_get_name)");
}

// The name of a temperature condition is put together from the input, the comparison and the
// limit, which is either a number or the name of another input.
TEST_F(HmiEnumNamesTest, TemperatureConditionNamesCarryTheirLimitWithItsSign) {
    const std::string t1 = option(e_enum_val_t1_input);
    struct {
        const char* label;
        T_Hmi_item_id limit_type;
        // Stored in tenths of a degree. -5 must read "-0.5": its whole part is 0 and carries no
        // sign, so a plain division by ten would show "0.5". -15 covers the case where the whole
        // part does carry it.
        s16_t limit;
        // The literals are split after the degree sign because a hexadecimal escape takes in every
        // hex digit that follows, and the C would be read as part of it.
        std::string want;
    } const rows[] = {
        {"fixed limit", e_enum_val_t_fixed_limit, 255,
         t1 + " < 25.5 \xC2\xB0"
              "C :"},
        {"zero", e_enum_val_t_fixed_limit, 0,
         t1 + " < 0.0 \xC2\xB0"
              "C :"},
        {"below zero, under one degree", e_enum_val_t_fixed_limit, -5,
         t1 + " < -0.5 \xC2\xB0"
              "C :"},
        {"below zero", e_enum_val_t_fixed_limit, -15,
         t1 + " < -1.5 \xC2\xB0"
              "C :"},
        {"other input", e_enum_val_t_other_input, 255, t1 + " < " + option(e_enum_val_t3_input) + " :"},
    };
    set_value(e_enum_out1_p1_t_input, e_enum_val_t1_input);
    // Used only by the row that compares with another input; the fixed limit rows must not show
    // it.
    set_value(e_enum_out1_p1_t_limit_input, e_enum_val_t3_input);
    for (const auto& r : rows) {
        // Decides between the number and the other input, so it is stored before the name is read.
        set_value(e_enum_out1_p1_t_limit_type, r.limit_type);
        set_num(e_num_out1_p1_t_limit, r.limit);
        EXPECT_EQ(item_name(e_enum_out1_p1_t_below_limit), r.want) << r.label;
    }
}

// The option list belongs to a type, but the option names are decorated for the item that asks,
// here with the name of output 1.
TEST_F(HmiEnumNamesTest, OptionListAppliesTheItemsDecorations) {
    T_Hmi_Enum_type_descriptor d{};
    ASSERT_EQ(
        Hmi_Enum_get_type_descriptor(e_enum_out1_p1_other_output_on, e_enum_type_switch_on_off_auto, &d), 0);
    ASSERT_EQ(d.no_of_options, 3);
    EXPECT_EQ(d.this_, e_enum_type_switch_on_off_auto);
    // Option 1 is "off" and gets the output's name in front, as in the short text of a program
    // condition.
    EXPECT_EQ(std::string(d.option[1].name), "Pool light " + label(e_label_off));
    EXPECT_EQ(d.option[2].index, 2);
    EXPECT_STREQ(d.option[0].icon, "on.png");

    ASSERT_EQ(Hmi_Enum_get_type_descriptor(e_enum_language, e_enum_type_language, &d), 0);
    EXPECT_EQ(d.no_of_options, 17);
    EXPECT_STREQ(d.option[0].icon, "flag_eng.png");
    // 7499 lies below the first type id, and the call refuses it with 3 although the item itself
    // is valid.
    EXPECT_EQ(Hmi_Enum_get_type_descriptor(e_enum_language, static_cast<E_Hmi_Enum_type_id>(7499), &d), 3);
}

// An output can be chosen when its module is present and it is not taken elsewhere. The current
// choice stays selectable even when taken, since otherwise the stored value would be missing from
// its own list.
TEST_F(HmiEnumNamesTest, EnableMaskFollowsModulesAllocationAndCurrentValue) {
    // The base unit covers bits 0 to 8, and each extension slot adds four bits above: 9 to 12, 13
    // to 16 and 17 to 20. Two kinds of module can fill the first slot and lead to the same bits.
    constexpr b32_t base = 0x1FF, ext1 = 0xF << 9, ext2 = 0xF << 13, ext3 = 0xF << 17;
    struct {
        const char* label;
        bool rel4, plus1, plus2, plus3;
        T_Hmi_item_id allocated;
        T_Hmi_item_id current;
        b32_t want;
    } const rows[] = {
        {"no extension", false, false, false, false, e_enum_val_null, e_enum_val_out_none, base},
        {"relay module", true, false, false, false, e_enum_val_null, e_enum_val_out_none, base | ext1},
        {"second kind in slot 1", false, true, false, false, e_enum_val_null, e_enum_val_out_none,
         base | ext1},
        {"slot 2", false, false, true, false, e_enum_val_null, e_enum_val_out_none, base | ext2},
        {"slot 3", false, false, false, true, e_enum_val_null, e_enum_val_out_none, base | ext3},
        {"all", true, false, true, true, e_enum_val_null, e_enum_val_out_none, base | ext1 | ext2 | ext3},
        {"a relay taken elsewhere", false, false, false, false, e_enum_val_out_alarm, e_enum_val_out_none,
         base & ~(b32_t{1} << 8)},
        {"taken but chosen here stays", false, false, false, false, e_enum_val_out_alarm,
         e_enum_val_out_alarm, base},
    };
    // All four module flags and the allocation are written in each pass, so no row inherits the
    // hardware of the one before.
    for (const auto& r : rows) {
        g_rel4 = r.rel4, g_rel4_plus_1 = r.plus1, g_rel4_plus_2 = r.plus2, g_rel4_plus_3 = r.plus3;
        g_allocated = static_cast<E_Hmi_Enum_value_id>(r.allocated);
        // Stored before the descriptor is read, because the mask depends on the current choice as
        // well as on the allocation.
        set_value(e_enum_out1_output, r.current);
        T_Hmi_Enum_descriptor d{};
        ASSERT_EQ(Hmi_Enum_get_descriptor(1, e_enum_out1_output, &d), 0);
        EXPECT_EQ(d.enable_mask, r.want) << r.label;
    }
    // An output-choice item lists the present relays whether taken or not.
    g_allocated = e_enum_val_out_alarm;
    g_rel4_plus_2 = true;
    T_Hmi_Enum_descriptor d{};
    ASSERT_EQ(Hmi_Enum_get_descriptor(1, e_enum_out1_blocking_output, &d), 0);
    // Bit 8 is still set although the alarm relay is reported as taken, and only the bits of slot
    // 2 are added.
    EXPECT_EQ(d.enable_mask, base | ext2);

    // All eleven program types are expected at first. Bits 4 and 5 are then dropped when the
    // configuration lacks their condition, so the expectation follows the build's configuration
    // and not a fixed number.
    b32_t program = 0x7FF;
    if (!Config_check_condition(0, e_c_clt))
        program &= ~b32_t{1 << 4};
    if (!Config_check_condition(0, e_c_cl))
        program &= ~b32_t{1 << 5};
    // 0x15, 0x3, 0x7, 0x4 and 0x6 are the values the fakes return and must come through unchanged.
    // The other masks are worked out by the enumeration code itself.
    struct {
        T_Hmi_item_id item;
        b32_t want;
    } const fixed[] = {{e_enum_t2_sensor, 11},         {e_enum_eco_mode, 1},
                       {e_enum_salt_mode, 3},          {e_enum_user_2, 0x15},
                       {e_enum_user_level_5, 0x3},     {5249, 0x7},
                       {e_enum_sys_config_src, 0x4},   {e_enum_sys_config_delete, 0x6},
                       {e_enum_out1_p1_type, program}, {e_enum_language, 0x1u}};  // only English has every text
    for (const auto& f : fixed) {
        ASSERT_EQ(Hmi_Enum_get_descriptor(1, f.item, &d), 0);
        EXPECT_EQ(d.enable_mask, f.want) << f.item;
    }
    // The fake reports channels 0x5. The stored choice is bit 3, which is not among them, and is
    // added to give 0xD.
    set_value(5183, e_enum_val_current_out_3);
    ASSERT_EQ(Hmi_Enum_get_descriptor(1, 5183, &d), 0);
    EXPECT_EQ(d.enable_mask, 0x5u | 0x8u) << "channels of the modules and the current choice";
}

// Compares the descriptor with the separate functions for the short text and the name, so that
// both paths stay in step. A parameter has an update cycle of 0, a variable one of 1000 ms.
TEST_F(HmiEnumNamesTest, DescriptorOfParameterAndVariable) {
    set_bits(5044, 0b101);
    T_Hmi_Enum_descriptor d{};
    ASSERT_EQ(Hmi_Enum_get_descriptor(1, 5044, &d), 0);
    EXPECT_EQ(d.this_.id, 5044);
    EXPECT_EQ(d.this_.type, e_item_type_enum_x);
    EXPECT_EQ(d.value, 0b101u);
    EXPECT_EQ(std::string(d.value_name), short_text(5044, 0b101));
    EXPECT_EQ(std::string(d.name), item_name(5044));
    EXPECT_EQ(d.default_value, 0u) << "default: nothing";
    // Seven days can be chosen together, so this type allows as many selections as it has options.
    EXPECT_EQ(d.max_selections, 7);
    EXPECT_EQ(d.update_cycle_in_ms, 0u);

    ASSERT_EQ(Hmi_Enum_get_descriptor(1, e_enum_var_pump_available_speeds, &d), 0);
    EXPECT_EQ(d.update_cycle_in_ms, 1000u);
    EXPECT_EQ(d.this_.class_, e_param_class_variable);
    EXPECT_EQ(Hmi_Enum_get_descriptor(1, 4999, &d), 3);
}

// The default of an item can depend on the default set and on the effective controller type. Rows
// run in one test without a restart, so values stored by a row remain until a later row overwrites
// them.
TEST_F(HmiEnumNamesTest, DefaultsFollowDefaultSetAndControllerType) {
    // Indexed by the set number of a row, so set 3 stores option 7069.
    const std::vector<T_Hmi_item_id> sets = {7066, 7067, 7068, 7069, 7070, 7071};
    struct {
        const char* label;
        T_Hmi_item_id module, type;
        int set;
        T_Hmi_item_id item, want;
    } const rows[] = {
        {"3 l hose for a pro in set 3", e_enum_val_bk_pro, e_enum_val_bk_pro, 3, e_enum_ph_hose_cfg,
         e_enum_val_3l},
        {"chlorine hose too", e_enum_val_bk_pro, e_enum_val_bk_pro, 3, e_enum_cl_hose_cfg, e_enum_val_3l},
        {"other sets keep the row", e_enum_val_bk_pro, e_enum_val_bk_pro, 2, e_enum_ph_hose_cfg, 7150},
        {"base type, set 0", e_enum_val_bk_universal, e_enum_val_bk_cl, 0, e_enum_ph_product,
         e_enum_val_ph_domestic},
        {"base type, set 1", e_enum_val_bk_universal, e_enum_val_bk_cl, 1, e_enum_ph_product,
         e_enum_val_ph_professional},
        {"pro, set 5", e_enum_val_bk_pro, e_enum_val_bk_pro, 5, e_enum_ph_product, e_enum_val_ph_domestic},
        {"pro, set 2", e_enum_val_bk_pro, e_enum_val_bk_pro, 2, e_enum_ph_product,
         e_enum_val_ph_professional},
        {"pro with the KLOV option, set 0", e_enum_val_bk_pro_klov, e_enum_val_bk_pro_klov, 0,
         e_enum_ph_product, e_enum_val_ph_domestic},
        {"universal configured as VR3 hotel", e_enum_val_bk_universal, e_enum_val_vr3_hotel, 0,
         e_enum_ph_product, e_enum_val_ph_professional},
    };
    for (const auto& r : rows) {
        E_Hmi_Enum_type_id type{};
        b32_t bits = 0;
        ASSERT_EQ(enum_get_type(e_enum_config_module, &type), 0);
        ASSERT_EQ(enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(r.module), &bits), 0);
        // The module is a variable, with ids counted from 6000 and a store call of its own, so
        // set_value, which writes parameters, is not used for it.
        ASSERT_EQ(dataserver_set_enum_var(e_enum_config_module - 6000, bits), 0);
        // The effective type: a universal module takes the configured type, a base type
        // the configured disinfection.
        const bool disinfection =
            r.type == e_enum_val_bk_cl || r.type == e_enum_val_bk_br || r.type == e_enum_val_bk_o2;
        if (disinfection) {
            // The disinfection is looked at only while the controller type is the base one, so
            // both have to be stored.
            set_value(e_enum_controller_type, e_enum_val_bk);
            set_value(e_enum_type_current, r.type);
        } else if (r.module == e_enum_val_bk_universal) {
            // A universal module takes over the configured type. For the other modules nothing is
            // stored, since the module itself already settles the type.
            set_value(e_enum_controller_type, r.type);
        }
        set_value(e_enum_default_set, sets[r.set]);
        T_Hmi_Enum_descriptor d{};
        ASSERT_EQ(Hmi_Enum_get_descriptor(1, r.item, &d), 0);
        ASSERT_EQ(enum_get_type(r.item, &type), 0);
        // The descriptor gives its default as a bit, so the expected option is converted through
        // the type of the item under test, not that of the module used above.
        ASSERT_EQ(enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(r.want), &bits), 0);
        EXPECT_EQ(d.default_value, bits) << r.label;
    }
}

} // namespace
