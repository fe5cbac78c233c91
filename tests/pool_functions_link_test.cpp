// The filtration pump and the backwash against the simulated I/O controller over a
// pseudo-terminal, the controller started by its own start sequence: the pump runs on its
// timer, the dosing stops while it stands, and a backwash moves its valves through its steps.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "backwash_if.h"
#include "controller_start.h"
#include "iop_if.h"
#include "dataserver_if.h"
#include "pump_if.h"
#include "rtc_if.h"
#include "threading_if.h"

namespace {

// I/O controller outputs of the relays out1 .. out4
constexpr int RUN = 4, NORMAL = 5, VALVE = 6, RINSE = 7;

void choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
}

void number(T_Hmi_item_id id, s16_t value) {
    ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id;
}

TEST(PoolFunctionsLink, PumpRunsOnItsTimerDosingPausesWhileItStandsAndABackwashRunsItsSteps) {
    T_controller controller(T_controller::restart_marker);
    ASSERT_TRUE(controller.started());
    T_iocsim_peer& sim = controller.sim();
    for (const char* line : {"pool ph 7.90", "pool on"}) {
        ASSERT_EQ(sim.command(line).back().rfind("ok", 0), 0u) << line;
    }
    {
        threading_guard hold;
        ASSERT_EQ(dataserver_set_value(e_num_ph_cycle_time, 10), e_err_ok);
        // the pump on relays out1 (run) and out2 (normal), on a timer from an hour ago to an
        // hour from now, every day
        date_time_t now{};
        rtc_getDateTime(&now);
        choose(e_enum_pump_active, e_enum_val_active);
        choose(e_enum_pump_output_on, e_enum_val_out1);
        choose(e_enum_pump_output_normal, e_enum_val_out2);
        choose(e_enum_pump_eco_normal_high, e_enum_button_pump_auto);
        choose(e_enum_pump_t1_active, e_enum_val_active);
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_pump_day_of_week_1, 0x7F, &popup), e_err_ok);
        const clock_time_t on{static_cast<u16_t>((now.time.h + 23) % 24), now.time.min, 0};
        const clock_time_t off{static_cast<u16_t>((now.time.h + 1) % 24), now.time.min, 0};
        ASSERT_EQ(dataserver_set_time(e_time_pump_on_time_1, &on), e_err_ok);
        ASSERT_EQ(dataserver_set_time(e_time_pump_off_time_1, &off), e_err_ok);
        choose(e_enum_pump_mode_1, e_mode_pump_normal);
        // the backwash valves on out3 and out4, steps of 6 s, pauses of 1 s
        choose(e_enum_backwash_active, e_enum_val_active);
        choose(e_enum_backwash_buttons_2, e_enum_button_auto);
        choose(e_enum_backwash_output, e_enum_val_out3);
        choose(e_enum_rinse_output, e_enum_val_out4);
        number(e_num_backwash_time, 1);
        number(e_num_rinse_time, 1);
        number(e_num_empty_filter_time, 0);
        number(e_num_pump_pause_before_switching, 1);
        number(e_num_pump_pause_after_switching, 1);
        choose(e_enum_backwash_pump_mode, e_mode_pump_normal);
        choose(e_enum_rinse_pump_mode, e_mode_pump_normal);
    }
    // The first cycle of the switch-output thread comes about 10 s after the start.
    EXPECT_TRUE(wait_for([&] { return sim.output_on(RUN) && sim.output_on(NORMAL); }, 30000)) << "on its timer";
    EXPECT_TRUE(wait_for([&] { return sim.output_on(e_iop_d_out_rel_ph_minus); }, 15000)) << "doses";

    {
        threading_guard hold;
        choose(e_enum_pump_eco_normal_high, e_enum_button_pump_off);
    }
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(RUN) && !sim.output_on(NORMAL); }, 3000)) << "stands";
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(e_iop_d_out_rel_ph_minus); }, 3000)) << "dosing stops";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(sim.output_on(e_iop_d_out_rel_ph_minus)) << "and stays off while the pump stands";
    {
        threading_guard hold;
        choose(e_enum_pump_eco_normal_high, e_enum_button_pump_auto);
    }
    EXPECT_TRUE(wait_for([&] { return sim.output_on(RUN); }, 3000));
    EXPECT_TRUE(wait_for([&] { return sim.output_on(e_iop_d_out_rel_ph_minus); }, 15000)) << "doses again";

    {
        threading_guard hold;
        backwash_start(FALSE);
    }
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(RUN); }, 15000)) << "the pump pauses before the valve moves";
    EXPECT_TRUE(wait_for([&] { return sim.output_on(VALVE) && !sim.output_on(RINSE); }, 15000)) << "backwash";
    EXPECT_FALSE(sim.output_on(e_iop_d_out_rel_ph_minus)) << "no dosing during a backwash";
    EXPECT_TRUE(wait_for([&] { return sim.output_on(VALVE) && sim.output_on(RUN); }, 15000)) << "pumps backwards";
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(VALVE) && sim.output_on(RINSE); }, 30000)) << "rinse";
    EXPECT_TRUE(wait_for([&] { return !sim.output_on(VALVE) && !sim.output_on(RINSE); }, 30000)) << "filtering";
    EXPECT_TRUE(wait_for(
        [&] {
            threading_guard hold;
            return backwash_idle() == TRUE;
        },
        5000));
    EXPECT_TRUE(wait_for([&] { return sim.output_on(RUN) && sim.output_on(NORMAL); }, 5000)) << "back on its timer";
    {
        threading_guard hold;
        EXPECT_TRUE(backwash_is_blocking_dosing()) << "for the lag time";
    }
}

} // namespace
