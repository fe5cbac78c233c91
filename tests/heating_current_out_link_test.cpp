// The heating and a current output against the simulated I/O controller over a
// pseudo-terminal, the controller started by its own start sequence: the heating relay
// follows the simulated pool temperature and the home screen's temperature box says so; a
// current-output module in slot 1 carries the pH. Every wait is bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Ids_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

// I/O controller output of relay out1
constexpr int HEATER = 4;

void choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
}

// The value the simulator last received for current-output channel ch (1..8), -1 if none.
int current(T_iocsim_peer& sim, int ch) {
    std::istringstream in(sim.command("current " + std::to_string(ch)).back());
    std::string word;
    int value = -1, writes = 0;
    while (in >> word) {
        if (word.rfind("value=", 0) == 0) {
            value = std::stoi(word.substr(6));
        } else if (word.rfind("writes=", 0) == 0) {
            writes = std::stoi(word.substr(7));
        }
    }
    return writes > 0 ? value : -1;
}

std::string heating_box_mode() {
    threading_guard hold;
    T_Hmi_Home_Menu_dos_status_box box{};
    EXPECT_EQ(Hmi_Home_Menu_get_dosing_status_box(0, e_box_dos_t, &box), e_err_ok);
    EXPECT_EQ(box.this_.id, e_box_dos_t_heating) << "the heating's box stands in for the temperature box";
    return box.mode;
}

TEST(HeatingCurrentOutLink, HeatingFollowsThePoolTemperatureAndACurrentOutputThePh) {
    // a current-output module in slot 1 (channels 1-4)
    T_controller controller(T_controller::restart_marker, {"plugin 1 2"});
    ASSERT_TRUE(controller.started());
    T_iocsim_peer& sim = controller.sim();
    for (const char* line : {"pool ph 7.20", "pool t1 20.0", "pool on"}) {
        ASSERT_EQ(sim.command(line).back().rfind("ok", 0), 0u) << line;
    }
    {
        threading_guard hold;
        choose(e_enum_heating_mode, e_enum_val_heating_auto);
        choose(e_enum_heating_t_input, e_enum_val_t1_input);
        choose(e_enum_heating_on_output, e_enum_val_out1);
        ASSERT_EQ(dataserver_set_value(e_num_heating_setpoint, 250), e_err_ok);
        choose(e_enum_current_out_ph, e_enum_val_current_out_1);
    }
    EXPECT_TRUE(wait_for([&] { return std::abs(current(sim, 1) - 720) <= 10; }, 15000))
        << "pH 7.20 on 0.00-10.00: " << current(sim, 1);
    // The first cycle of the switch-output thread comes about 10 s after the start.
    EXPECT_TRUE(wait_for([&] { return sim.output_on(HEATER); }, 30000)) << "20.0 °C heats";
    EXPECT_EQ(heating_box_mode(), "On");

    ASSERT_EQ(sim.command("pool t1 30.0").back().rfind("ok", 0), 0u);
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(HEATER); }, 15000)) << "30.0 °C does not";
    EXPECT_EQ(heating_box_mode(), "Auto");

    ASSERT_EQ(sim.command("pool ph 6.60").back().rfind("ok", 0), 0u);
    EXPECT_TRUE(wait_for([&] { return std::abs(current(sim, 1) - 660) <= 10; }, 15000))
        << "the current follows the pH: " << current(sim, 1);
    {
        threading_guard hold;
        choose(e_enum_current_out_ph, e_enum_val_current_out_none);
    }
    EXPECT_TRUE(wait_for([&] { return current(sim, 1) == 0; }, 5000))
        << "a channel without a function sends 0";
}

} // namespace
