// A universal output against the simulated I/O controller over a pseudo-terminal: the real
// switch-output thread, fed by the link thread's scans, switches the relay of output 1 by a
// switch program on input 1. The thread's sleeps are shortened; every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Hmi_Database_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "d_in_if.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_if.h"
#include "pio_if.h"
#include "rtc_if.h"
#include "stp_if.h"
#include "switchout_if.h"
#include "threading_if.h"

namespace {

std::string main_mode(T_iocsim_peer& sim, s16_t output) {
    const std::string answer = sim.command("output " + std::to_string(output)).back();
    const size_t from = answer.find("main=");
    return from == std::string::npos ? answer : answer.substr(from + 5, answer.find(' ', from) - from - 5);
}

void choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
}

TEST(SwitchoutLink, SwitchProgramOnInput1DrivesTheRelayOfOutput1) {
    T_test_root root;
    std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
    T_iocsim_peer sim(root.path());
    ASSERT_TRUE(sim.ready());
    debug_init();
    Hmi_Num_init();
    ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    ASSERT_EQ(pio_init(), e_err_ok);
    stp_reset_slave();
    ASSERT_EQ(stp_init(), e_err_ok);
    ASSERT_EQ(iop_init(), e_err_ok);
    T_switchout_links links{};
    links.sleep_us = [](u32_t us) { usleep(us / 20); }; // a cycle every 50 ms, the start wait 0.5 s
    switchout_set_links(&links);
    {
        threading_guard hold;
        d_in_init();
        choose(e_enum_out1_active, e_enum_val_active);
        choose(e_enum_out1_output, e_enum_val_out2); // relay 2: I/O controller output 5
        choose(e_enum_out1_buttons, e_enum_button_auto);
        choose(e_enum_out1_p1_type, e_enum_val_switch);
        choose(e_enum_out1_p1_input, e_enum_val_in1);
        choose(e_enum_out1_p1_action_if_cond_true, e_enum_val_switch_on);
        choose(e_enum_out1_p1_action_if_cond_false, e_enum_val_switch_off);
        ASSERT_EQ(dataserver_set_value(e_num_out1_p1_switch_delay, 0), e_err_ok);
        switchout_init();
    }
    ASSERT_EQ(switchout_create_thread(), e_err_ok);
    const std::string on = std::to_string(e_val_mode_on), off = std::to_string(e_val_mode_off);
    // The outputs wait until the datalog has prepared its databases.
    ASSERT_EQ(sim.command("digital 0 0").back(), "ok 0");
    EXPECT_FALSE(wait_for([&] { return main_mode(sim, 5) == on; }, 1500));
    hmi_datalog_prepare(rtc_rrd_time());
    ASSERT_TRUE(Hmi_Database_init_done());
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(sim.command("digital 0 0").back(), "ok 0"); // input 1 active
        EXPECT_TRUE(wait_for([&] { return main_mode(sim, 5) == on; }, 5000))
            << round << ": " << main_mode(sim, 5);
        ASSERT_EQ(sim.command("digital 0 1").back(), "ok 1");
        EXPECT_TRUE(wait_for([&] { return main_mode(sim, 5) == off; }, 5000))
            << round << ": " << main_mode(sim, 5);
    }
    // The thread runs for the life of the process: holding the lock to the end keeps it from
    // another cycle while the simulator and the root go away.
    threading_lock();
}

} // namespace
