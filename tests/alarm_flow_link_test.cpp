// The flow alarm against the simulated I/O controller: a flow loss on its input raises the
// alarm after its delay, records its start and switches the collective alarm relay; flow back
// clears it after its delay. The step is run by the test with 100 ms steps; only the input
// report and the relay command cross the pseudo-terminal (bounded waits).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "alarm_events.h"
#include "alarm_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "eventlog_if.h"
#include "iocsim_peer.h"
#include "iop_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

class AlarmFlowLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        std::ofstream(root_->path() + "/var/run/RUNNING").flush(); // a restart: no start delay
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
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
        alarm_init();
    }
    static void TearDownTestSuite() {
        delete sim_;
        eventlog_wait_saves();
        dataserver_wait_saves();
        delete root_;
    }

    static long relay_mode() {
        std::istringstream in(sim_->command("output " + std::to_string(e_iop_d_out_rel_alarm)).back());
        for (std::string word; in >> word;) {
            if (word.rfind("main=", 0) == 0) {
                return std::stol(word.substr(5));
            }
        }
        return -1;
    }
    // The flow sensor (input 1, the first digital input, by default) as the controller last saw it.
    static bool flow_seen(bool flow) {
        return wait_for([&] {
            threading_guard hold;
            return iop_d_in_get_value(0) == (flow ? TRUE : FALSE);
        });
    }
    static void steps(int n) {
        threading_guard hold;
        for (int k = 0; k < n; k++) {
            alarm_thread(ALARM_STEP_MS);
        }
    }
    static bool active() {
        threading_guard hold;
        return alarm_isActive(e_msg_al_flow);
    }
    static std::string flow_events() {
        threading_guard hold;
        return alarm_events(e_msg_al_flow);
    }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
};
T_test_root* AlarmFlowLink::root_ = nullptr;
T_iocsim_peer* AlarmFlowLink::sim_ = nullptr;

TEST_F(AlarmFlowLink, FlowLossRaisesTheAlarmAndTheRelayAndFlowBackClearsThem) {
    ASSERT_TRUE(flow_seen(true));
    steps(60);
    ASSERT_FALSE(active());

    ASSERT_EQ(sim_->command("digital 0 1").back(), "ok 1"); // the flow switch opens
    ASSERT_TRUE(flow_seen(false));
    steps(50);
    EXPECT_FALSE(active()) << "not before the flow delay (5 s)";
    steps(1);
    EXPECT_TRUE(active());
    {
        threading_guard hold;
        EXPECT_TRUE(alarm_flowAlarm());
        EXPECT_TRUE(alarm_collective_alarm());
        EXPECT_EQ(alarm_phListMsg(1), e_msg_al_list_flow);
    }
    EXPECT_EQ(flow_events(), "s");
    EXPECT_TRUE(wait_for([] { return relay_mode() == e_val_mode_on; }, 5000)) << relay_mode();

    ASSERT_EQ(sim_->command("digital 0 0").back(), "ok 0"); // flow back
    ASSERT_TRUE(flow_seen(true));
    steps(50);
    EXPECT_TRUE(active()) << "not before the clear delay (5 s)";
    steps(1);
    EXPECT_FALSE(active());
    {
        threading_guard hold;
        EXPECT_TRUE(alarm_flowAlarm()) << "the start delay runs again after the flow returns";
        EXPECT_TRUE(alarm_collective_alarm()) << "still displayed until acknowledged";
        alarm_setQuit(e_msg_al_flow);
    }
    EXPECT_EQ(flow_events(), "se");
    steps(1);
    {
        threading_guard hold;
        EXPECT_FALSE(alarm_collective_alarm());
    }
    EXPECT_TRUE(wait_for([] { return relay_mode() == e_val_mode_off; }, 5000)) << relay_mode();
}

} // namespace
