// Limit and canister alarms against the simulated I/O controller: the pH the simulator's pool
// reports reaches the limit alarm through the measurement, and its level switches and stored
// canister amounts (through the canister start) reach the canister alarms. The step is run by
// the test in 100 ms steps; only the reports cross the pseudo-terminal (bounded waits).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "alarm_events.h"
#include "alarm_if.h"
#include "board_root.h"
#include "control_level_if.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "eventlog_if.h"
#include "iocsim_peer.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "measure_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

class AlarmEvalLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        std::ofstream(root_->path() + "/var/run/RUNNING").flush(); // a restart: no start delay
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        ASSERT_EQ(sim_->command("pool ph 7.20").back().rfind("ok", 0), 0u);
        ASSERT_EQ(sim_->command("pool on").back(), "ok");
        ASSERT_EQ(sim_->command("amount 0 -150").back(), "ok -150"); // pH minus, kept negated
        debug_init();
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        eventlog_set_save_pause_ms(0);
        eventlog_load();
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
        threading_guard hold;
        measure_init();
        alarm_init();
    }
    static void TearDownTestSuite() {
        delete sim_;
        eventlog_wait_saves();
        dataserver_wait_saves();
        delete root_;
    }

    static s16_t item(T_Hmi_item_id id) {
        threading_guard hold;
        s16_t value = -32768;
        dataserver_get_value(id, &value);
        return value;
    }
    static void set(T_Hmi_item_id id, s16_t value) {
        threading_guard hold;
        ASSERT_EQ(dataserver_set_value(id, value), e_err_ok);
    }
    static void steps(int n) {
        threading_guard hold;
        for (int k = 0; k < n; k++) {
            alarm_thread(ALARM_STEP_MS);
        }
    }
    static s16_t remaining(T_Hmi_item_id canister) {
        threading_guard hold;
        s16_t ml = 0;
        return control_get_remaining_amount(canister, &ml) == e_err_ok ? ml : -1;
    }
    static bool active(T_Hmi_item_id id) {
        threading_guard hold;
        return alarm_isActive(id) == TRUE;
    }
    static bool input_seen(s16_t input, bool on) {
        return wait_for([&] {
            threading_guard hold;
            return iop_d_in_get_value(input) == (on ? TRUE : FALSE);
        });
    }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
};
T_test_root* AlarmEvalLink::root_ = nullptr;
T_iocsim_peer* AlarmEvalLink::sim_ = nullptr;

TEST_F(AlarmEvalLink, PhAboveItsUpperLimitRaisesTheLimitAlarmAfterItsDelay) {
    ASSERT_TRUE(input_seen(e_iop_d_in_flow_bnc, true));
    ASSERT_TRUE(wait_for([] { return std::abs(item(e_num_ph) - 720) <= 2; })) << item(e_num_ph);
    steps(120);
    EXPECT_FALSE(active(e_msg_al_ph_upper));

    ASSERT_EQ(sim_->command("pool ph 8.20").back().rfind("ok", 0), 0u);
    ASSERT_TRUE(wait_for([] { return item(e_num_ph) > item(e_num_ph_upper_al); })) << item(e_num_ph);
    steps(100);
    EXPECT_FALSE(active(e_msg_al_ph_upper)) << "not before 10 s";
    steps(1);
    EXPECT_TRUE(active(e_msg_al_ph_upper));
    {
        threading_guard hold;
        EXPECT_EQ(alarm_phListMsg(1), e_msg_al_list_upper);
        EXPECT_TRUE(alarm_collective_alarm());
        EXPECT_EQ(alarm_events(e_msg_al_ph_upper), "s");
    }

    ASSERT_EQ(sim_->command("pool ph 7.20").back().rfind("ok", 0), 0u);
    ASSERT_TRUE(wait_for([] { return item(e_num_ph) < item(e_num_ph_upper_al); })) << item(e_num_ph);
    steps(51);
    EXPECT_FALSE(active(e_msg_al_ph_upper));
}

TEST_F(AlarmEvalLink, EmptyCanisterSwitchRaisesItsLevelAlarm) {
    set(e_num_ph_minus_amount_at_empty_signal, 0); // no reserve: the alarm comes with the switch
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, true));
    steps(60);
    ASSERT_FALSE(active(e_msg_al_level_ph_minus));

    ASSERT_EQ(sim_->command("digital 2 1").back(), "ok 1"); // the pH level switch opens
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, false));
    steps(50);
    EXPECT_FALSE(active(e_msg_al_level_ph_minus)) << "not before 5 s";
    steps(1);
    EXPECT_TRUE(active(e_msg_al_level_ph_minus));
    steps(1); // the canister level is published after the evaluators
    {
        threading_guard hold;
        EXPECT_EQ(alarm_phListMsg(1), e_msg_al_list_level_ph_minus);
        E_Hmi_Enum_value_id level{};
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_var_ph_canister_level, &level), e_err_ok);
        EXPECT_EQ(level, e_enum_val_level_empty);
    }

    ASSERT_EQ(sim_->command("digital 2 0").back(), "ok 0"); // refilled
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, true));
    steps(52);
    EXPECT_FALSE(active(e_msg_al_level_ph_minus));
}

// The canister alarms read the controller's own count: the canister start takes the amount
// the I/O controller stores once, and a level that is OK puts the canister at its reserve.
TEST_F(AlarmEvalLink, CanisterCountStartsFromTheStoredAmountOrFromTheReserve) {
    set(e_num_ph_minus_amount_at_empty_signal, 10); // 1.0 l reserve
    set(e_num_ph_minus_amount_level_alarm, 2);      // alarm at 0.2 l
    ASSERT_TRUE(wait_for([] {
        threading_guard hold;
        s16_t ml = 0;
        return iop_data_get_level_amount(0, &ml) == e_err_ok && ml == -150;
    }));
    // The controller starts while the switch signals the reserve: the 150 ml stored count.
    ASSERT_EQ(sim_->command("digital 2 1").back(), "ok 1");
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, false));
    {
        threading_guard hold;
        control_init_level_monitoring(); // what the control thread does 5 s after its start
    }
    EXPECT_EQ(remaining(e_msg_al_level_ph_minus), 150);
    steps(51);
    EXPECT_TRUE(active(e_msg_al_level_ph_minus)) << "150 ml left, at or below the alarm amount";
    steps(2);
    EXPECT_FALSE(active(e_msg_al_level_warning_ph_minus)) << "the warning gives way";

    ASSERT_EQ(sim_->command("digital 2 0").back(), "ok 0"); // refilled
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, true));
    steps(52);
    ASSERT_FALSE(active(e_msg_al_level_ph_minus));
    EXPECT_EQ(remaining(e_msg_al_level_ph_minus), 1000) << "full down to its reserve";

    // The switch trips again: the count starts from the reserve, not from the stored amount.
    ASSERT_EQ(sim_->command("digital 2 1").back(), "ok 1");
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, false));
    steps(51);
    EXPECT_TRUE(active(e_msg_al_level_warning_ph_minus));
    EXPECT_FALSE(active(e_msg_al_level_ph_minus)) << "1000 ml left, above the alarm amount";
    EXPECT_EQ(remaining(e_msg_al_level_ph_minus), 1000);

    ASSERT_EQ(sim_->command("digital 2 0").back(), "ok 0");
    ASSERT_TRUE(input_seen(e_iop_d_in_level_ph, true));
    steps(52);
    EXPECT_FALSE(active(e_msg_al_level_warning_ph_minus));
}

} // namespace
