// Standard menus against the dosing controller and the alarm model: the start and running
// pages of the chlorine manual dosing, pump test and shock chlorination follow the dosing that
// runs, and the alarm page lists an alarm while the alarm model displays it. Nothing is
// replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "control_if.h"
#include "dataserver_if.h"
#include "iop_if.h"
#include "threading_if.h"

namespace {

class HmiStandardMenuLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
        std::ofstream(root.path() + "/var/run/RUNNING").flush(); // a restart: no start delay
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_config_module, e_enum_val_vr2t), e_err_ok);
        iop_set_tx_hook([](const u8_t*) {}); // the pumps' switching goes nowhere
        iop_init_master();
        control_init();
        alarm_init();
    }
    void TearDown() override {
        control_stopManualDosageCl();
        iop_set_tx_hook(nullptr);
        dataserver_wait_saves();
    }
    static boolean_t valid(T_Hmi_item_id menu) {
        boolean_t v = FALSE;
        EXPECT_EQ(Hmi_Standard_Menu_check_validity(1, menu, &v), e_err_ok) << menu;
        return v;
    }
    static bool lists(T_Hmi_item_id menu, T_Hmi_item_id item) {
        static T_Hmi_Standard_Menu_descriptor d;
        EXPECT_EQ(Hmi_Standard_Menu_get_descriptor(1, menu, &d), e_err_ok) << menu;
        return std::any_of(d.item, d.item + d.no_of_items, [item](const T_Hmi_item& i) { return i.id == item; });
    }
    T_test_root root;
    threading_guard hold; // as the web request thread holds it
};

TEST_F(HmiStandardMenuLink, DosingPagesFollowTheRunningManualDosing) {
    const struct {
        T_Hmi_item_id start, running;
    } pages[] = {{e_menu_manual_dos_cl, e_menu_manual_dos_cl_1},
                 {e_menu_pump_test_cl, e_menu_pump_test_cl_1},
                 {e_menu_shock_chlorination_cl, e_menu_shock_chlorination_cl_1}};
    for (const auto& p : pages) {
        EXPECT_TRUE(valid(p.start)) << p.start << " idle";
        EXPECT_FALSE(valid(p.running)) << p.running << " idle";
    }
    control_startManualDosageCl(10);
    for (const auto& p : pages) {
        EXPECT_FALSE(valid(p.start)) << p.start << " dosing";
        EXPECT_TRUE(valid(p.running)) << p.running << " dosing";
    }
    // Another channel's dosing leaves the chlorine pages alone.
    control_stopManualDosageCl();
    control_startManualDosagePh(10);
    EXPECT_TRUE(valid(e_menu_manual_dos_cl));
    EXPECT_FALSE(valid(e_menu_manual_dos_ph));
    EXPECT_TRUE(valid(e_menu_manual_dos_ph_1));
    control_stopManualDosagePh();
}

TEST_F(HmiStandardMenuLink, AlarmPageListsTheAlarmsTheModelDisplays) {
    const T_Hmi_item_id alarm = e_msg_al_cl_upper;
    // "No alarms pending" stands on the page exactly while it lists no alarm.
    EXPECT_FALSE(lists(e_menu_alarms, alarm)) << "inactive and acknowledged";
    EXPECT_TRUE(lists(e_menu_alarms, e_textline_no_alarms)) << "inactive and acknowledged";
    alarm_setActive(alarm);
    EXPECT_TRUE(lists(e_menu_alarms, alarm)) << "active";
    EXPECT_FALSE(lists(e_menu_alarms, e_textline_no_alarms)) << "active";
    alarm_setQuit(alarm);
    EXPECT_TRUE(lists(e_menu_alarms, alarm)) << "acknowledged, still active";
    EXPECT_FALSE(lists(e_menu_alarms, e_textline_no_alarms)) << "acknowledged, still active";
    alarm_setInactive(alarm);
    EXPECT_FALSE(lists(e_menu_alarms, alarm)) << "ended and acknowledged";
    EXPECT_TRUE(lists(e_menu_alarms, e_textline_no_alarms)) << "ended and acknowledged";
}

// A program page shows the settings its program type uses: a switch program its input, a
// temperature program its temperature input, a free-chlorine program its levels.
TEST_F(HmiStandardMenuLink, ProgramPageShowsTheSettingsOfItsType) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_active, e_enum_val_active), e_err_ok);
    const T_Hmi_item_id input = e_enum_out1_p1_input, t_input = e_enum_out1_p1_t_input,
                        cl_free = e_num_out1_p1_cl_free_on_level, delay = e_num_out1_p1_switch_delay;
    const struct {
        E_Hmi_Enum_value_id type;
        std::vector<T_Hmi_item_id> shown, hidden;
    } rows[] = {
        {e_enum_val_inactive, {e_enum_out1_p1_type}, {input, t_input, cl_free, delay}},
        {e_enum_val_switch, {e_enum_out1_p1_type, input, delay}, {t_input, cl_free}},
        {e_enum_val_prog_t, {e_enum_out1_p1_type, t_input, delay}, {input, cl_free}},
        {e_enum_val_prog_cl_free, {e_enum_out1_p1_type, cl_free, delay}, {input, t_input}},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_p1_type, r.type), e_err_ok) << r.type;
        for (T_Hmi_item_id item : r.shown)
            EXPECT_TRUE(lists(e_menu_out1_p1, item)) << "type " << r.type << " hides " << item;
        for (T_Hmi_item_id item : r.hidden)
            EXPECT_FALSE(lists(e_menu_out1_p1, item)) << "type " << r.type << " shows " << item;
    }
}

// The filter pump's quick menu offers the one button set of the speeds that have a relay.
TEST_F(HmiStandardMenuLink, PumpQuickMenuShowsTheButtonSetOfItsSpeeds) {
    constexpr E_Hmi_Enum_value_id none = e_enum_val_out_none;
    const struct {
        E_Hmi_Enum_value_id eco, normal, high;
        T_Hmi_item_id buttons; // e_no_item: none of the six
    } rows[] = {
        {e_enum_val_out1, e_enum_val_out2, e_enum_val_out3, e_enum_pump_eco_normal_high},
        {e_enum_val_out1, e_enum_val_out2, none, e_enum_pump_eco_normal},
        {e_enum_val_out1, none, e_enum_val_out3, e_enum_pump_eco_high},
        {none, e_enum_val_out2, e_enum_val_out3, e_enum_pump_normal_high},
        {e_enum_val_out1, none, none, e_enum_pump_eco},
        {none, e_enum_val_out2, none, e_enum_pump_normal},
        {none, none, none, e_no_item},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_pump_output_eco, r.eco), e_err_ok);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_pump_output_normal, r.normal), e_err_ok);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_pump_output_high, r.high), e_err_ok);
        for (T_Hmi_item_id set = e_enum_pump_eco_normal_high; set <= e_enum_pump_normal; set++)
            EXPECT_EQ(lists(e_menu_filter_pump_context, set), set == r.buttons)
                << "eco " << r.eco << " normal " << r.normal << " high " << r.high << ": button set " << set;
    }
}

} // namespace
