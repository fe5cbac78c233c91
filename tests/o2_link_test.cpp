// Active oxygen as the program wires it: the controller started by its own start sequence
// under a board root, against the simulated I/O controller as an oxygen device. Choosing
// today as the dosing day makes the week's main dosage due at once; the disinfection relay
// then runs for amount / pump rate, and the canister counts the amount down on both sides of
// the link. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "control_level_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
#include "o2_if.h"
#include "rtc_if.h"
#include "threading_if.h"

namespace {

class O2Link : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The oxygen device's base model; its canister signals its reserve, so the count runs
        // on the amount the I/O controller holds.
        controller_ = new T_controller(T_controller::restart_marker, {"model 49", "digital 3 1", "amount 4 1500"});
    }
    static void TearDownTestSuite() {
        delete controller_;
        controller_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(controller_->started()); }

    static T_iocsim_peer& sim() { return controller_->sim(); }
    static void choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
        threading_guard hold;
        ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
    }
    static void set(T_Hmi_item_id id, s16_t value) {
        threading_guard hold;
        ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id;
    }
    static s16_t remaining_ml() {
        threading_guard hold;
        s16_t ml = 0;
        return control_get_remaining_amount(e_msg_al_o2_level, &ml) == e_err_ok ? ml : -1;
    }
    static int sim_amount() {
        const std::string answer = sim().command("amount 4").back();
        return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    }

    static T_controller* controller_;
};
T_controller* O2Link::controller_ = nullptr;

TEST_F(O2Link, TheMainDosageRunsTheRelayForItsPlannedTime) {
    // Set up before the device becomes an oxygen one, so nothing doses on other settings.
    choose(e_enum_o2_6s_dos, e_enum_val_inactive);
    choose(e_enum_al_cfg_dos_at_level_alarm, e_enum_val_yes); // the canister is in its reserve
    choose(e_enum_o2_t_comp, e_enum_val_off);
    choose(e_enum_o2_pump_type, e_enum_val_standard);
    choose(e_enum_o2_hose_cfg, e_enum_val_manual_rate);
    set(e_num_o2_pump_rate, 200); // 20.0 l/h
    set(e_num_o2_amount, 1);      // 0.1 l: 18 s
    s16_t today = 0;
    rtc_getDayOfWeek(&today);
    choose(e_enum_o2_dos_day, static_cast<E_Hmi_Enum_value_id>(e_enum_val_monday + today));
    // The canister start 5 s after the start has taken the I/O controller's amount.
    ASSERT_TRUE(wait_for([] { return remaining_ml() == 1500; }, 15000)) << remaining_ml();
    ASSERT_FALSE(sim().output_on(e_iop_d_out_rel_disinf));

    choose(e_enum_type_current, e_enum_val_bk_o2);
    {
        threading_guard hold;
        ASSERT_EQ(Config_check_condition(0, e_c_o2), TRUE);
    }
    ASSERT_TRUE(wait_for([] { return sim().output_on(e_iop_d_out_rel_disinf); }, 5000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([] { return !sim().output_on(e_iop_d_out_rel_disinf); }, 30000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 18 s planned; the relay's state reaches the simulator in the I/O cycles, which a loaded
    // machine stretches, so the upper bound leaves room (a doubled dose would be 36 s).
    EXPECT_GT(seconds, 17.0);
    EXPECT_LT(seconds, 22.0);
    {
        threading_guard hold;
        EXPECT_FALSE(o2_get_control_set()->dosageActive);
        E_Hmi_Enum_value_id pump_on = e_enum_val_min;
        Hmi_Enum_get_value_id(e_enum_o2_pump_on, &pump_on);
        EXPECT_EQ(pump_on, e_enum_val_off);
    }
    // 100 ml out of the canister, on both sides of the link.
    const s16_t left = remaining_ml();
    EXPECT_NEAR(left, 1400, 5);
    EXPECT_TRUE(wait_for([&] { return sim_amount() == left; }, 2000)) << sim_amount();
    // The week's main dosage is done: it does not start again.
    EXPECT_FALSE(wait_for([] { return sim().output_on(e_iop_d_out_rel_disinf); }, 3000));
}

} // namespace
