// Operating-mode and text-line items against the generated rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Message_tables.h"
#include "Hmi_Num_if.h"
#include "Hmi_Opmode_if.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

// What the two links below answer. The lambdas capture nothing and read these globals at each
// call, so a test changes the answer by assigning here, without installing the links again.
T_Hmi_item_id g_menu = e_no_item;
s16_t g_raw = 0;
const T_Hmi_Opmode_links c_fakes = {[](s16_t) { return g_menu; }, [] { return g_raw; }};

// Writes the setting straight into the data server: the value id becomes the bit pattern of the
// item's enumeration type, and the item's index picks the slot. An ASSERT here leaves just this
// helper, so the calling test carries on after a failure.
void set_value(T_Hmi_item_id item, T_Hmi_item_id value) {
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0;
    u16_t slot = 0;
    ASSERT_EQ(enum_get_type(item, &type), 0);
    ASSERT_EQ(enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(value), &bits), 0)
        << value;
    ASSERT_EQ(enum_get_index(item, &slot), 0);
    ASSERT_EQ(dataserver_set_enum_temp(static_cast<s16_t>(slot), bits), 0);
}

class HmiOpmodeTest : public ::testing::Test {
  protected:
    // The directory carries the process id, so test processes running side by side do not share
    // one. It is created and named in the environment before the init calls, which then run with
    // the fresh root in place.
    void SetUp() override {
        root = fs::temp_directory_path() / ("opmode-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        ASSERT_EQ(Hmi_Enum_init(), 0);
        Hmi_Num_init();
        Hmi_Opmode_set_links(&c_fakes);
        g_menu = e_menu_mode_of_operation;
        g_raw = 0;
    }
    void TearDown() override {
        // Pending saves are waited for while the root still exists; deleting the directory or
        // unsetting the variable first could leave a save without its target.
        Hmi_Opmode_set_links(nullptr);
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path root;
};

boolean_t valid(T_Hmi_item_id id) {
    boolean_t v = FALSE;
    EXPECT_EQ(Hmi_Opmode_check_validity(1, id, &v), 0) << id;
    return v;
}

TEST_F(HmiOpmodeTest, ModeMenuSwitchHidesALineExceptHeatingInTheTemperatureContext) {
    // The pump line holds only with the pump configured; take the row's own condition as given.
    boolean_t pump = FALSE, heating = FALSE;
    // Rows are indexed by item id minus 17800. The rows' own conditions depend on the
    // configuration, so their results become the expected values of "pump on" and of heating in
    // the temperature context.
    Config_check_condition_set(1, &c_Opmode[e_opmode_pump - 17800].condition_set, &pump);
    Config_check_condition_set(1, &c_Opmode[e_opmode_heating - 17800].condition_set, &heating);
    struct {
        const char* label;
        T_Hmi_item_id line, flag, flag_value, menu;
        boolean_t want;
    } const rows[] = {
        {"pH shown", e_opmode_ph, e_enum_mode_menu_show_ph_button, e_enum_val_yes, e_menu_mode_of_operation,
         TRUE},
        {"pH switched off", e_opmode_ph, e_enum_mode_menu_show_ph_button, e_enum_val_no,
         e_menu_mode_of_operation, FALSE},
        {"pump switched off", e_opmode_pump, e_enum_pump_mode_menu, e_enum_val_no, e_menu_mode_of_operation,
         FALSE},
        {"pump on", e_opmode_pump, e_enum_pump_mode_menu, e_enum_val_yes, e_menu_mode_of_operation, pump},
        {"heating off in the mode menu", e_opmode_heating, e_enum_heating_mode_menu, e_enum_val_no,
         e_menu_mode_of_operation, FALSE},
        {"heating off but in the temperature context", e_opmode_heating, e_enum_heating_mode_menu,
         e_enum_val_no, e_menu_t_context, heating},
        {"master has no switch", e_opmode_master, e_enum_pump_mode_menu, e_enum_val_no,
         e_menu_mode_of_operation, TRUE},
        {"bromine never", e_opmode_br, e_enum_mode_menu_show_ph_button, e_enum_val_yes,
         e_menu_mode_of_operation, FALSE},
    };
    for (const auto& r : rows) {
        // Settings carry over from row to row, so each row sets the switch it depends on. The
        // master row turns the pump switch off to show that another line's switch leaves it alone.
        set_value(r.flag, r.flag_value);
        g_menu = r.menu;
        EXPECT_EQ(valid(r.line), r.want) << r.label;
    }
    // Starts as TRUE, so the FALSE expected after the refusal proves that the output is written on
    // the error path too.
    boolean_t v = TRUE;
    EXPECT_EQ(Hmi_Opmode_check_validity(1, 17800, &v), 3);
    EXPECT_EQ(v, FALSE);
    EXPECT_EQ(Hmi_Opmode_check_validity(1, 17820, &v), 3);
}

TEST_F(HmiOpmodeTest, DescriptorNamesBothItemsAndTheIcon) {
    T_Hmi_Opmode_descriptor d{};
    ASSERT_EQ(Hmi_Opmode_get_descriptor(e_opmode_out3, &d), 0);
    EXPECT_EQ(d.this_.id, e_opmode_out3);
    EXPECT_EQ(d.this_.type, e_item_type_opmode);
    EXPECT_EQ(d.enum_item.id, e_enum_out3_mode);
    EXPECT_EQ(d.status_button_enum_item.id, 6030);
    EXPECT_STREQ(d.status_button_icon, "opmode_1.png");
    // The descriptor call answers 0 for this id and falls back to the test line, whereas the
    // validity check above refuses the same 17800 with 3.
    ASSERT_EQ(Hmi_Opmode_get_descriptor(17800, &d), 0);
    EXPECT_EQ(d.this_.id, e_opmode_test) << "an unknown line describes the test line";
    EXPECT_EQ(d.enum_item.id, e_enum_o2_op_mode);
    EXPECT_EQ(d.status_button_enum_item.id, e_enum_o2_pump_on);
    ASSERT_EQ(Hmi_Opmode_get_descriptor(e_opmode_template, &d), 0);
    EXPECT_EQ(d.enum_item.id, e_no_item);
}

std::string line(T_Hmi_item_id id) {
    T_Hmi_Textline_descriptor d{};
    EXPECT_EQ(Hmi_Textline_get_descriptor(id, &d), 0);
    return d.text;
}

TEST_F(HmiOpmodeTest, TextLines) {
    // The stored number is in hundredths, so 705 reads 7.05, and the raw value is shown with its
    // sign turned: -12 gives 12 mV and 31 gives -31 mV.
    ASSERT_EQ(dataserver_set_num_var(e_num_ph - 4000, 705), 0);
    g_raw = -12;
    EXPECT_EQ(line(e_textline_ph), "pH 7.05 (12 mV)");
    ASSERT_EQ(dataserver_set_num_var(e_num_ph - 4000, 690), 0);
    g_raw = 31;
    EXPECT_EQ(line(e_textline_ph), "pH 6.90 (-31 mV)");
    EXPECT_EQ(line(e_textline_inputs_2), "");
    // The caption is taken from the generated table, so a reworded text does not break the test;
    // the font tag around it is what is fixed here.
    EXPECT_EQ(line(e_textline_priority), std::string("<font color=silver>") +
                                             c_Textline_name[e_textline_priority - 19000][0] + "</font>");
    EXPECT_EQ(line(e_textline_no_alarms), "No alarms pending");
    T_Hmi_Textline_descriptor d{};
    ASSERT_EQ(Hmi_Textline_get_descriptor(19037, &d), 0);
    EXPECT_EQ(d.this_.id, e_textline_test);
    EXPECT_STREQ(d.text, "This is a Textline item!");

    boolean_t v = TRUE;
    EXPECT_EQ(Hmi_Textline_check_validity(1, 19037, &v), 3);
    ASSERT_EQ(Hmi_Textline_check_validity(1, e_msg_empty_line_not_cl, &v), 0);
    // The line is valid exactly when the condition does not hold. The expectation asks the
    // configuration itself, so it fits either setting.
    EXPECT_EQ(v, Config_check_condition(1, e_c_cl) ? FALSE : TRUE);
    ASSERT_EQ(Hmi_Items_check_validity(1, e_textline_no_alarms, &v), 0);
    EXPECT_EQ(v, TRUE) << "through the registry";
}

} // namespace
