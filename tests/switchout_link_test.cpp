// A universal output against the simulated I/O controller over a pseudo-terminal: the
// controller started by its own start sequence, whose switch-output thread, fed by the link
// thread's scans, switches the relay of output 1 by a switch program on input 1. Every wait
// is bounded.
#include <gtest/gtest.h>

#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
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
    T_controller controller;
    ASSERT_TRUE(controller.started());
    T_iocsim_peer& sim = controller.sim();
    {
        threading_guard hold;
        choose(e_enum_out1_active, e_enum_val_active);
        choose(e_enum_out1_output, e_enum_val_out2); // relay 2: I/O controller output 5
        choose(e_enum_out1_buttons, e_enum_button_auto);
        choose(e_enum_out1_p1_type, e_enum_val_switch);
        choose(e_enum_out1_p1_input, e_enum_val_in1);
        choose(e_enum_out1_p1_action_if_cond_true, e_enum_val_switch_on);
        choose(e_enum_out1_p1_action_if_cond_false, e_enum_val_switch_off);
        ASSERT_EQ(dataserver_set_value(e_num_out1_p1_switch_delay, 0), e_err_ok);
    }
    const std::string on = std::to_string(e_val_mode_on), off = std::to_string(e_val_mode_off);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(sim.command("digital 0 0").back(), "ok 0"); // input 1 active
        // The first cycle of the switch-output thread comes about 10 s after the start.
        EXPECT_TRUE(wait_for([&] { return main_mode(sim, 5) == on; }, round == 0 ? 30000 : 5000))
            << round << ": " << main_mode(sim, 5);
        ASSERT_EQ(sim.command("digital 0 1").back(), "ok 1");
        EXPECT_TRUE(wait_for([&] { return main_mode(sim, 5) == off; }, 5000))
            << round << ": " << main_mode(sim, 5);
    }
}

} // namespace
