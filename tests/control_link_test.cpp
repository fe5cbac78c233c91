// The dosing controller in a closed loop with the simulated I/O controller and its pool water
// model over a pseudo-terminal: the control thread doses, the model's water reacts, the
// measurement brings it back. Every wait is bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "control_if.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_if.h"
#include "measure_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

class ControlLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        // pH and amperometric chlorine; a quick pool so the test ends within a minute.
        for (const char* line : {"model 50", "pool ph 7.80", "pool cl 0.30", "pool ph_gain 0.1",
                                 "pool cl_gain 0.1", "pool mixing 2", "pool on"}) {
            ASSERT_EQ(sim_->command(line).back().rfind("ok", 0), 0u) << line;
        }
        debug_init();
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        // The shortest cycle, so the relay pumps react within seconds.
        for (T_Hmi_item_id id : {e_num_ph_cycle_time, e_num_cl_cycle_time}) {
            ASSERT_EQ(dataserver_set_value(id, 10), e_err_ok);
        }
        ASSERT_EQ(dataserver_set_value(e_num_ph_p_range_new, 100), e_err_ok);
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
        // A restart (no start delay to wait out), with the alarm model live: the flow alarm
        // and the start delay act on the dosing as in the program.
        std::ofstream(root_->path() + "/var/run/RUNNING").flush();
        {
            threading_guard hold; // the link thread runs already
            measure_init();
            ASSERT_EQ(alarm_init(), e_err_ok);
            control_init();
        }
        ASSERT_EQ(control_create_thread(), e_err_ok);
    }
    static void TearDownTestSuite() {
        delete sim_;
        dataserver_wait_saves();
        delete root_;
    }
    static s16_t item(T_Hmi_item_id id) {
        threading_guard hold;
        s16_t value = -32768;
        dataserver_get_value(id, &value);
        return value;
    }
    static bool sim_output_on(int id) { return sim_->output_on(id); }
    static double model(const std::string& name) {
        const std::string answer = sim_->command("pool " + name).back();
        return answer.rfind("ok ", 0) == 0 ? std::stod(answer.substr(3)) : -1;
    }
    static bool settled(s16_t ph_tolerance, s16_t cl_tolerance) {
        return std::abs(item(e_num_ph) - 720) <= ph_tolerance &&
               std::abs(item(e_num_cl) - 60) <= cl_tolerance;
    }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
};
T_test_root* ControlLink::root_;
T_iocsim_peer* ControlLink::sim_;

TEST_F(ControlLink, PoolIsBroughtToItsSetpointsAndHeld) {
    // The acid pump runs after the start delay while the water is at 7.80.
    EXPECT_TRUE(wait_for([] { return sim_output_on(e_iop_d_out_rel_ph_minus); }, 9000));
    // Within the dead zones (0.05 each) plus a step of the measurement's last digit.
    ASSERT_TRUE(wait_for([] { return settled(6, 6); }, 60000))
        << "pH " << item(e_num_ph) << ", chlorine " << item(e_num_cl);
    for (int i = 0; i < 30; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(settled(7, 7)) << "pH " << item(e_num_ph) << ", chlorine " << item(e_num_cl);
    }
    EXPECT_NEAR(model("ph"), 7.20, 0.07);
    EXPECT_NEAR(model("cl"), 0.60, 0.07);
}

TEST_F(ControlLink, FlowLossStopsEveryDosingOutputAndFlowReturnResumesIt) {
    ASSERT_EQ(sim_->command("pool ph 7.80").back().rfind("ok", 0), 0u);
    ASSERT_TRUE(wait_for([] { return sim_output_on(e_iop_d_out_rel_ph_minus); }, 15000));
    ASSERT_EQ(sim_->command("digital 0 1").back(), "ok 1"); // the flow sensor opens
    EXPECT_TRUE(wait_for(
        [] {
            return !sim_output_on(e_iop_d_out_rel_disinf) && !sim_output_on(e_iop_d_out_rel_ph_minus) &&
                   !sim_output_on(e_iop_d_out_rel_ph_plus);
        },
        1000));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(sim_output_on(e_iop_d_out_rel_ph_minus)) << "stays off without flow";
    EXPECT_EQ(item(e_enum_ph_op_status), e_enum_val_flow);
    ASSERT_EQ(sim_->command("digital 0 0").back(), "ok 0");
    EXPECT_TRUE(wait_for([] { return sim_output_on(e_iop_d_out_rel_ph_minus); }, 3000));
}

} // namespace
