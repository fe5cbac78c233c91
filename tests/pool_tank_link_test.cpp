// The balance tank and the flocculant pump against the simulated I/O controller over a
// pseudo-terminal, the controller started by its own start sequence with an mA-input module
// in slot 1: the refill valve follows the tank level the simulator reports, the home box says
// so, and the flocculant pump runs by its button. Every wait is bounded.
#include <gtest/gtest.h>

#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Ids_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

// I/O controller outputs of the relays out1 and out2
constexpr int REFILL = 4, FLOCCULANT = 5;

void choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
}

std::string tank_box(u16_t* p_status) {
    threading_guard hold;
    T_Hmi_Home_Menu_box_addon_switch b{};
    if (Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_btc, &b) != e_err_ok) {
        return "no box";
    }
    *p_status = b.status_icon_state;
    return b.label;
}

bool level_reads(s16_t cm) {
    threading_guard hold;
    s16_t v = -1;
    dataserver_get_value(e_num_btc_level, &v);
    return v == cm;
}

TEST(PoolTankLink, TheRefillValveFollowsTheTankLevelAndTheFlocculantPumpItsButton) {
    T_controller controller(T_controller::restart_marker, {"plugin 1 4"});
    ASSERT_TRUE(controller.started());
    T_iocsim_peer& sim = controller.sim();
    for (const char* line : {"pool level 60", "pool on"}) {
        ASSERT_EQ(sim.command(line).back().rfind("ok", 0), 0u) << line;
    }
    {
        threading_guard hold;
        choose(e_enum_btc_active, e_enum_val_active);
        choose(e_enum_btc_refill_output, e_enum_val_out1);
        choose(e_enum_flock_active, e_enum_val_active);
        choose(e_enum_flock_output, e_enum_val_out2);
        choose(e_enum_flock_buttons, e_enum_button_on);
        ASSERT_EQ(dataserver_set_value(e_num_flock_desired_rate, 20), e_err_ok);
        ASSERT_EQ(dataserver_set_value(e_num_flock_pump_rate, 20), e_err_ok); // no cycle: always on
    }
    ASSERT_TRUE(wait_for([] { return level_reads(60); }, 30000));
    // The first cycle of the switch-output thread comes about 10 s after the start.
    EXPECT_TRUE(wait_for([&] { return sim.output_on(FLOCCULANT); }, 30000)) << "the flocculant pump runs";
    EXPECT_FALSE(sim.output_on(REFILL)) << "the tank is full enough";

    ASSERT_EQ(sim.command("pool level 30").back().rfind("ok", 0), 0u);
    EXPECT_TRUE(wait_for([&] { return sim.output_on(REFILL); }, 30000)) << "refills below 40 cm";
    u16_t status = 9;
    EXPECT_TRUE(wait_for([&] { return tank_box(&status).find("30 cm (Refill)") != std::string::npos; }, 3000))
        << tank_box(&status);

    ASSERT_EQ(sim.command("pool level 45").back().rfind("ok", 0), 0u);
    ASSERT_TRUE(wait_for([] { return level_reads(45); }, 30000));
    EXPECT_TRUE(wait_for([&] { return sim.output_on(REFILL); }, 3000)) << "within the hysteresis it goes on";
    ASSERT_EQ(sim.command("pool level 55").back().rfind("ok", 0), 0u);
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(REFILL); }, 30000)) << "closes from 50 cm";
    EXPECT_TRUE(wait_for([&] { return tank_box(&status).find("(Refill)") == std::string::npos; }, 3000))
        << tank_box(&status);

    {
        threading_guard hold;
        choose(e_enum_flock_buttons, e_enum_button_off);
    }
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(FLOCCULANT); }, 3000)) << "the flocculant pump stops";
}

} // namespace
