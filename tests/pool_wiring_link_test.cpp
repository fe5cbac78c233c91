// The pool functions as the shipped library wires them: the controller started by its own
// start sequence under a board root, against the simulated I/O controller. A hose change
// moves the manual-dose time through the numeric store, and a switch output blocked by flow
// goes off when the flow sensor loses flow. Every wait is bounded.
#include <gtest/gtest.h>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "alarm_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
#include "switchout_if.h"
#include "threading_if.h"

namespace {

class PoolWiring : public testing::Test {
  protected:
    static void SetUpTestSuite() { controller_ = new T_controller(T_controller::restart_marker); }
    static void TearDownTestSuite() {
        delete controller_;
        controller_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(controller_->started()); }

    static void choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
        threading_guard hold;
        ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
    }
    static s16_t num(T_Hmi_item_id id) {
        threading_guard hold;
        s16_t value = -1;
        u16_t decimals = 0;
        Hmi_Num_get_value(id, &value, &decimals);
        return value;
    }
    static std::string main_mode(s16_t output) {
        const std::string answer = controller_->sim().command("output " + std::to_string(output)).back();
        const size_t from = answer.find("main=");
        return from == std::string::npos ? answer
                                         : answer.substr(from + 5, answer.find(' ', from) - from - 5);
    }

    static T_controller* controller_;
};
T_controller* PoolWiring::controller_ = nullptr;

TEST_F(PoolWiring, HoseChangeMovesTheManualDoseTime) {
    choose(e_enum_ph_pump_type, e_enum_val_standard);
    choose(e_enum_ph_hose_cfg, e_enum_val_3l);
    {
        threading_guard hold;
        T_Hmi_item popup{};
        Hmi_Num_set_value(0, e_num_ph_manual_dos_amount, 10, &popup); // 1.0 l (may be the value already)
    }
    choose(e_enum_ph_hose_cfg, e_enum_val_1l);
    EXPECT_EQ(num(e_num_ph_manual_dostime), 66);
    choose(e_enum_ph_hose_cfg, e_enum_val_6l);
    EXPECT_EQ(num(e_num_ph_manual_dostime), 10);
    EXPECT_EQ(num(e_num_ph_manual_dos_amount), 10);
}

// Output 1 on by its button on relay 2 (I/O controller output 5), blocked by flow: the flow
// sensor (input 1) opening raises the flow alarm after its delay, and the output goes off.
TEST_F(PoolWiring, OutputBlockedByFlowGoesOffWhenTheFlowIsLost) {
    const T_switchout_ids& ids = c_switchout_ids[0];
    const std::string on = std::to_string(e_val_mode_on), off = std::to_string(e_val_mode_off);
    ASSERT_EQ(controller_->sim().command("digital 0 0").back(), "ok 0"); // flow present
    choose(ids.blocked_by_flow_id, e_enum_val_yes);
    choose(e_enum_out1_active, e_enum_val_active);
    choose(e_enum_out1_output, e_enum_val_out2);
    choose(e_enum_out1_buttons, e_enum_button_on);
    // The switch-output thread's first cycle comes about 10 s after the start.
    EXPECT_TRUE(wait_for([&] { return main_mode(5) == on; }, 30000)) << main_mode(5);
    ASSERT_EQ(controller_->sim().command("digital 0 1").back(), "ok 1"); // the flow switch opens
    EXPECT_TRUE(wait_for([&] { return main_mode(5) == off; }, 20000)) << main_mode(5);
    {
        threading_guard hold;
        EXPECT_TRUE(alarm_flowAlarm());
    }
}

// Output 1 drives relay out3 (I/O controller output 6). Once the switch outputs claim it,
// output 2 cannot take it: its page does not offer it and a set is refused with the pop-up, so
// the relay keeps following output 1 alone. Released by output 1, it is free for output 2.
TEST_F(PoolWiring, ARelayInUseCannotBeChosenForAnotherFunction) {
    const std::string on = std::to_string(e_val_mode_on);
    ASSERT_EQ(controller_->sim().command("digital 0 0").back(), "ok 0"); // flow present
    choose(c_switchout_ids[0].blocked_by_flow_id, e_enum_val_no);
    choose(e_enum_out2_output, e_enum_val_out_none);
    choose(e_enum_out1_active, e_enum_val_active);
    choose(e_enum_out1_output, e_enum_val_out3);
    choose(e_enum_out1_buttons, e_enum_button_on);
    EXPECT_TRUE(wait_for([&] { return main_mode(6) == on; }, 30000)) << main_mode(6);
    b32_t out3 = 0;
    {
        threading_guard hold;
        E_Hmi_Enum_type_id type{};
        ASSERT_EQ(enum_get_type(e_enum_out2_output, &type), e_err_ok);
        ASSERT_EQ(enum_type_value_id_to_bitmask(type, e_enum_val_out3, &out3), e_err_ok);
    }
    auto taken = [&] {
        threading_guard hold;
        return (Hmi_Enum_get_taken_relays(e_enum_out2_output) & out3) != 0;
    };
    ASSERT_TRUE(wait_for(taken, 5000)) << "claimed by output 1";
    {
        threading_guard hold;
        T_Hmi_Enum_descriptor d{};
        ASSERT_EQ(Hmi_Enum_get_descriptor(0, e_enum_out2_output, &d), e_err_ok);
        EXPECT_EQ(d.enable_mask & out3, 0u) << "offered to output 2";
        T_Hmi_item popup{};
        EXPECT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_out2_output, out3, &popup), e_err_range);
        EXPECT_EQ(popup.id, e_popup_invalid_value);
        E_Hmi_Enum_value_id relay = e_enum_val_null;
        Hmi_Enum_get_value_id(e_enum_out2_output, &relay);
        EXPECT_EQ(relay, e_enum_val_out_none);
    }
    choose(e_enum_out2_active, e_enum_val_active);
    EXPECT_FALSE(wait_for([&] { return main_mode(6) != on; }, 3000)) << "the relay follows output 1 alone";
    choose(e_enum_out1_output, e_enum_val_out_none);
    EXPECT_TRUE(wait_for([&] { return !taken(); }, 5000)) << "released";
    choose(e_enum_out2_output, e_enum_val_out3);
    choose(e_enum_out2_active, e_enum_val_inactive);
    choose(e_enum_out2_output, e_enum_val_out_none);
}

} // namespace
