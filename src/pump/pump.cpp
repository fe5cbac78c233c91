// Filtration pump. Every setting is an item read each cycle; the state below is RAM only, so
// switch delays and the frost interval start again after a restart.
#include "pump_if.h"

#include <cstdio>
#include <cstring>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Num_if.h"
#include "backwash_if.h"
#include "btc_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "rtc_if.h"
#include "switchout_if.h"

namespace {

constexpr s16_t SESSION_LOCAL = 0;
// Added to a frost threshold while its flag is set, so that a temperature hovering at the limit
// does not switch the pump back and forth.
constexpr s16_t FROST_HYSTERESIS = 5; // tenths of a degree

// Item ids, not values: the settings are looked up through them in each cycle. The type item
// selects whether the input or the output id is used.
typedef struct T_pump_switch {
    T_Hmi_item_id switch_type_id, switch_input_id, switch_output_id, switch_on_id, switch_off_id,
        switch_pump_on_if_off_id, switch_delay;
} T_pump_switch;

typedef struct T_pump_timer {
    T_Hmi_item_id interval_active, days_of_week_id, on_time_id, off_time_id, mode_id;
} T_pump_timer;

typedef struct T_pump {
    T_Hmi_item_id active_id, button_set_id, on_off_id, control_id, output_on_id, output_normal_id, output_eco_id,
        output_high_id, contact_type_id;
    T_pump_switch switches[PUMP_NO_OF_SWITCHES];
    T_pump_timer timer[PUMP_NO_OF_TIMERS];
} T_pump;

// The initialisers are positional and the ids share one type, so swapping two of them would
// compile without an error. Keep the order of the struct members when either changes.
#define PUMP_SWITCH(K)                                                                                         \
    {e_enum_pump_switch##K##_type,   e_enum_pump_switch##K##_input,  e_enum_pump_switch##K##_output,            \
     e_enum_pump_switch##K##_on,     e_enum_pump_switch##K##_off,    e_enum_pump_switch_on_if_off_##K,          \
     e_num_pump_switch##K##_delay}
#define PUMP_TIMER(K)                                                                                          \
    {e_enum_pump_t##K##_active, e_enum_pump_day_of_week_##K, e_time_pump_on_time_##K, e_time_pump_off_time_##K, \
     e_enum_pump_mode_##K}

constexpr T_pump c_pump = {
    e_enum_pump_active,
    e_enum_pump_eco_normal_high,
    e_enum_pump_on_off,
    e_enum_pump_control,
    e_enum_pump_output_on,
    e_enum_pump_output_normal,
    e_enum_pump_output_eco,
    e_enum_pump_output_high,
    e_enum_pump_contact_type,
    {PUMP_SWITCH(1), PUMP_SWITCH(2), PUMP_SWITCH(3), PUMP_SWITCH(4), PUMP_SWITCH(5), PUMP_SWITCH(6)},
    {PUMP_TIMER(1), PUMP_TIMER(2), PUMP_TIMER(3), PUMP_TIMER(4), PUMP_TIMER(5), PUMP_TIMER(6)},
};
#undef PUMP_SWITCH
#undef PUMP_TIMER

// Debouncing state of one switch input: the last raw level, the level accepted after the delay,
// and the time of the last raw change. Switches that follow an output do not use it.
typedef struct T_pump_switch_state {
    boolean_t external_switch_last_input_state_unknown, external_switch_last_input_state,
        external_switch_current_state, external_switch_delay_active;
    u32_t external_switch_last_change_ms_ticks;
} T_pump_switch_state;

// The pump_mode_set_by_... fields hold what each source asks for; decide() weighs them and leaves
// the result in current_mode, controlling_function and on. The last_... fields hold the previous
// cycle for the pulse contacts.
typedef struct T_pump_state {
    E_Hmi_Enum_value_id pump_mode_set_by_external_switches, pump_mode_set_by_overflow_protection,
        pump_mode_set_by_menu_buttons, pump_mode_set_by_clock_timer, pump_mode_set_by_whirlpool_function,
        pump_mode_set_by_backwash, pump_mode_set_by_frost_protection;
    boolean_t pump_inactive, on, blocked;
    E_Hmi_Enum_value_id current_mode;
    E_pump_controlling_function controlling_function, controlling_switch;
    boolean_t external_switch_switches_on_if_off, dry_run_protection, overflow_protection;
    E_Hmi_Enum_value_id button_status;
    boolean_t button_priority;
    boolean_t frost_protection_on_in_interval_mode, frost_protection_on_in_continuous_mode,
        frost_protection_interval_was_active, frost_protection_interval_is_in_on_period;
    s32_t frost_protection_interval_expired_time_in_ms, frost_protection_interval_remaining_time_in_s;
    T_pump_switch_state switch_state[PUMP_NO_OF_SWITCHES];
    // what the relays showed last cycle, for pulse contacts
    boolean_t last_running;
    E_Hmi_Enum_value_id last_mode, last_button_mode;
    // the switch delays' clock: the cycles' dt summed, so a stepped clock holds in tests too
    u32_t switch_ms;
} T_pump_state;

// Written by pump_init and the cycle without a lock in this code; the getters return what the last
// cycle left here.
T_pump_state pump_state;

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

bool running(E_Hmi_Enum_value_id mode) {
    // Off, auto and inactive count as not running, so a source with one of these values does not
    // start the pump.
    return mode == e_mode_pump_normal || mode == e_mode_pump_eco || mode == e_mode_pump_high;
}

// The digital input of switch k after its delay.
bool external_switch_on(s16_t k, E_Hmi_Enum_value_id input, s16_t delay_s) {
    T_pump_switch_state& s = pump_state.switch_state[k];
    const boolean_t in = d_in_read_enum(input) ? TRUE : FALSE;
    const u32_t now = pump_state.switch_ms;
    // The first reading is taken over without a delay, so a switch already closed at start-up acts
    // at once.
    if (s.external_switch_last_input_state_unknown) {
        s.external_switch_last_input_state_unknown = FALSE;
        s.external_switch_current_state = s.external_switch_last_input_state = in;
        s.external_switch_last_change_ms_ticks = now;
        s.external_switch_delay_active = FALSE;
    } else if (delay_s <= 0) {
        // Without a delay the input passes straight through, and a wait still in progress from an
        // earlier setting is dropped.
        s.external_switch_current_state = s.external_switch_last_input_state = in;
        s.external_switch_delay_active = FALSE;
    } else {
        // Each change of the raw level restarts the wait. With a delay of 10 s, an input that
        // changes at 5 s and returns at 8 s leaves the accepted level as it was.
        if (in != s.external_switch_last_input_state) {
            s.external_switch_last_input_state = in;
            s.external_switch_last_change_ms_ticks = now;
            s.external_switch_delay_active = TRUE;
        }
        // The unsigned difference stays right when the millisecond counter wraps. A change at 5000
        // ms with a delay of 10 s is accepted once the counter reaches 15000.
        if (s.external_switch_delay_active &&
            now - s.external_switch_last_change_ms_ticks >= static_cast<u32_t>(delay_s) * 1000U) {
            s.external_switch_current_state = in;
            s.external_switch_delay_active = FALSE;
        }
    }
    return s.external_switch_current_state == TRUE;
}

void frost_flags() {
    T_pump_state& p = pump_state;
    const E_Hmi_Enum_value_id input = choice(e_enum_pump_t_antifreeze_input, e_enum_val_inactive);
    // Without one of the three temperature inputs there is no frost protection. The flags are
    // cleared so that the hysteresis and the interval start afresh when an input is chosen again.
    if (input != e_enum_val_t1_input && input != e_enum_val_t2_input && input != e_enum_val_t3_input) {
        p.frost_protection_on_in_continuous_mode = p.frost_protection_on_in_interval_mode = FALSE;
        p.frost_protection_interval_was_active = FALSE;
        return;
    }
    s16_t t = 0;
    Hmi_Num_read_temperature(input, &t);
    // Both thresholds use the flags of the previous cycle, so they have to be computed before the
    // flags are set below. With an interval limit of 40 the flag sets at 39, stays set at 44 and
    // clears at 45.
    const s16_t on = static_cast<s16_t>(number(e_num_pump_t_antifreeze_on) +
                                        (p.frost_protection_on_in_continuous_mode ? FROST_HYSTERESIS : 0));
    const s16_t interval = static_cast<s16_t>(number(e_num_pump_t_antifreeze_interval, 40) +
                                              (p.frost_protection_on_in_interval_mode ? FROST_HYSTERESIS : 0));
    p.frost_protection_on_in_continuous_mode = t < on ? TRUE : FALSE;
    p.frost_protection_on_in_interval_mode = t < interval ? TRUE : FALSE;
    // The next frost period then begins with a full on phase.
    if (!p.frost_protection_on_in_interval_mode) {
        p.frost_protection_interval_was_active = FALSE;
    }
    p.pump_mode_set_by_frost_protection = choice(e_enum_pump_antifreeze_speed, e_mode_pump_normal);
}

// The first switch whose mode for its condition is not auto decides; auto when none does.
void external_switches() {
    T_pump_state& p = pump_state;
    // Reset in each cycle, so a switch that no longer decides leaves no request behind.
    p.pump_mode_set_by_external_switches = e_mode_pump_auto;
    p.external_switch_switches_on_if_off = FALSE;
    for (s16_t k = 0; k < PUMP_NO_OF_SWITCHES; k++) {
        const T_pump_switch& sw = c_pump.switches[k];
        bool condition = false;
        // A switch can follow one of the controller's outputs instead of an input; the delay is
        // then not applied.
        if (choice(sw.switch_type_id, e_enum_val_switch) == e_enum_val_output) {
            const E_Hmi_Enum_value_id out = choice(sw.switch_output_id, e_enum_val_out_none);
            // A switch without an assigned output is skipped before its off mode can count, so an
            // unused entry cannot stop the pump.
            if (out == e_enum_val_out_none) {
                continue;
            }
            condition = d_out_read_enum(out) == TRUE;
        } else {
            const E_Hmi_Enum_value_id in = choice(sw.switch_input_id, e_enum_val_in_none);
            if (in == e_enum_val_in_none) {
                continue;
            }
            condition = external_switch_on(k, in, number(sw.switch_delay));
        }
        const E_Hmi_Enum_value_id mode = choice(condition ? sw.switch_on_id : sw.switch_off_id, e_mode_pump_auto);
        // Off is a decision too and ends the search, so a low-numbered switch set to off wins over
        // a later one that asks for a speed.
        if (mode != e_mode_pump_off && !running(mode)) {
            continue; // auto: the next switch decides
        }
        p.pump_mode_set_by_external_switches = mode;
        // Relies on the switch functions having consecutive enum values: k = 2 gives the value two
        // above e_pump_function_switch_1.
        p.controlling_switch = static_cast<E_pump_controlling_function>(e_pump_function_switch_1 + k);
        // The option matters for a speed request alone; an off request takes effect in decide()
        // without it.
        if (mode != e_mode_pump_off) {
            p.external_switch_switches_on_if_off =
                choice(sw.switch_pump_on_if_off_id) == e_enum_val_yes ? TRUE : FALSE;
        }
        return;
    }
}

E_Hmi_Enum_value_id button_mode() {
    switch (choice(c_pump.button_set_id, e_enum_button_pump_off)) {
    case e_enum_button_pump_eco:
        return e_mode_pump_eco;
    case e_enum_button_pump_normal:
        return e_mode_pump_normal;
    case e_enum_button_pump_high:
        return e_mode_pump_high;
    case e_enum_button_pump_off:
        return e_mode_pump_off;
    default:
        // Other button values leave the decision to the remaining sources.
        return e_mode_pump_auto;
    }
}

E_Hmi_Enum_value_id clock_mode(const date_time_t& now) {
    // Off and not auto: when no timer applies, the pump stands still unless another source asks
    // for it.
    E_Hmi_Enum_value_id mode = e_mode_pump_off;
    for (const T_pump_timer& t : c_pump.timer) {
        if (choice(t.interval_active) != e_enum_val_active) {
            continue;
        }
        b32_t days = 0;
        Hmi_Enum_get_value_bitfield(t.days_of_week_id, &days);
        clock_time_t on{}, off{};
        dataserver_get_time(t.on_time_id, &on);
        dataserver_get_time(t.off_time_id, &off);
        // The weekdays and both times have to match; otherwise the timer leaves the result of the
        // earlier ones as it is.
        if (!switchout_check_interval(days, now, on, off)) {
            continue;
        }
        const E_Hmi_Enum_value_id m = choice(t.mode_id, e_mode_pump_normal);
        if (running(m)) {
            mode = m; // a later timer overrides an earlier one
        }
    }
    return mode;
}

s32_t phase_ms(T_Hmi_item_id id) {
    clock_time_t t{};
    dataserver_get_time(id, &t);
    // A stored time of 1:30 is read as a duration: 90 minutes, or 5400000 ms.
    return (static_cast<s32_t>(t.h) * 60 + t.min) * 60000;
}

// On and off phases by the two durations. A phase of length 0 never runs: an off time of 0
// keeps the pump on, an on time of 0 keeps it off, instead of flipping every cycle.
E_Hmi_Enum_value_id frost_interval(u32_t dt_ms) {
    T_pump_state& p = pump_state;
    // Read again in each cycle, so a changed duration also applies to the phase in progress.
    const s32_t on_ms = phase_ms(e_time_pump_on_time), off_ms = phase_ms(e_time_pump_off_time);
    // Entering the interval starts the on phase at time 0; dt_ms is counted from the second cycle
    // on.
    if (!p.frost_protection_interval_was_active) {
        p.frost_protection_interval_is_in_on_period = TRUE;
        p.frost_protection_interval_expired_time_in_ms = 0;
    } else {
        p.frost_protection_interval_expired_time_in_ms += static_cast<s32_t>(dt_ms);
    }
    // Off time is tested first, so with both durations at 0 the pump stays on. The elapsed time is
    // held at 0, ready for a full phase once both durations are set.
    if (off_ms == 0 || on_ms == 0) {
        p.frost_protection_interval_is_in_on_period = off_ms == 0 ? TRUE : FALSE;
        p.frost_protection_interval_expired_time_in_ms = 0;
    } else {
        // The length belongs to the phase that is running now, so it has to be read before the
        // flip.
        const s32_t length = p.frost_protection_interval_is_in_on_period ? on_ms : off_ms;
        if (p.frost_protection_interval_expired_time_in_ms >= length) {
            // Time beyond the end of the phase is dropped, not carried over. With cycles of 700 ms
            // a phase of 60000 ms ends at 60200 ms.
            p.frost_protection_interval_expired_time_in_ms = 0;
            p.frost_protection_interval_is_in_on_period = p.frost_protection_interval_is_in_on_period ? FALSE : TRUE;
        }
    }
    // Computed after a possible flip, so it describes the phase that applies from this cycle on.
    const s32_t left = (p.frost_protection_interval_is_in_on_period ? on_ms : off_ms) -
                       p.frost_protection_interval_expired_time_in_ms;
    // Rounded to the nearest second: 599400 ms gives 599 and 599500 ms gives 600.
    p.frost_protection_interval_remaining_time_in_s = left > 0 ? (left + 500) / 1000 : 0;
    return p.frost_protection_interval_is_in_on_period ? p.pump_mode_set_by_frost_protection : e_mode_pump_off;
}

void decide(u32_t dt_ms, const date_time_t& now) {
    T_pump_state& p = pump_state;
    const E_Hmi_Enum_value_id bw = p.pump_mode_set_by_backwash;
    const E_Hmi_Enum_value_id sw = p.pump_mode_set_by_external_switches;
    const E_Hmi_Enum_value_id button = p.pump_mode_set_by_menu_buttons;
    // Computed even when another source wins, because the switch branch below needs to know
    // whether a timer is running.
    p.pump_mode_set_by_clock_timer = clock_mode(now);
    // The timer is the fallback. The first true branch below wins, so the order of the branches is
    // the order of priority: moving one changes which source can overrule which. Requests to stop
    // from dry run, backwash, a switch and the button come before the requests to run.
    E_pump_controlling_function f = e_pump_function_timer;
    E_Hmi_Enum_value_id mode = p.pump_mode_set_by_clock_timer;
    if (p.pump_inactive) {
        f = e_pump_function_inactive, mode = e_enum_val_inactive;
    } else if (p.dry_run_protection) {
        f = e_pump_function_dry_run, mode = e_mode_pump_off;
    } else if (bw == e_mode_pump_off) {
        f = e_pump_function_backwash_off, mode = e_mode_pump_off;
    } else if (sw == e_mode_pump_off) {
        f = p.controlling_switch, mode = e_mode_pump_off;
    } else if (button == e_mode_pump_off) {
        f = e_pump_function_menu, mode = e_mode_pump_off;
    } else if (p.frost_protection_on_in_continuous_mode) {
        // Stands above the button's speeds, so in hard frost the frost speed replaces a speed
        // chosen by hand. An off from one of the branches above still holds.
        f = e_pump_function_frost_on, mode = p.pump_mode_set_by_frost_protection;
    } else if (running(button)) {
        f = e_pump_function_menu, mode = button;
    } else if (running(bw)) {
        f = e_pump_function_backwash_on, mode = bw;
    } else if (p.overflow_protection) {
        f = e_pump_function_overflow, mode = p.pump_mode_set_by_overflow_protection;
    } else if (p.frost_protection_on_in_interval_mode) {
        // The interval's time advances in this call, so it stands still while a higher branch
        // decides. In its off phase the result is off, even when a timer or a switch would run the
        // pump.
        f = e_pump_function_frost_interval, mode = frost_interval(dt_ms);
    } else if (sw != e_mode_pump_auto &&
               (p.external_switch_switches_on_if_off || p.pump_mode_set_by_clock_timer != e_mode_pump_off)) {
        // Off was handled above, so sw is a speed here. It replaces the timer's speed while a
        // timer runs the pump; with the pump otherwise off it counts when the switch has the
        // option to start it.
        f = p.controlling_switch, mode = sw;
    } else if (p.pump_mode_set_by_whirlpool_function != e_mode_pump_auto) {
        f = e_pump_function_whirlpool, mode = p.pump_mode_set_by_whirlpool_function;
    }
    // Keeps a stale countdown from being shown while another function is in control.
    if (f != e_pump_function_frost_interval) {
        p.frost_protection_interval_remaining_time_in_s = 0;
    }
    // another function taking over for a cycle restarts the interval in its on phase
    p.frost_protection_interval_was_active = f == e_pump_function_frost_interval ? TRUE : FALSE;
    p.controlling_function = f;
    p.current_mode = mode;
    p.on = running(mode) ? TRUE : FALSE;
}

void publish() {
    const T_pump_state& p = pump_state;
    // An inactive pump is reported as off here, while current_mode keeps the value inactive.
    put(e_enum_var_pump_current_speed, p.on ? p.current_mode : e_mode_pump_off);
    put(c_pump.on_off_id, p.on ? e_enum_val_on : e_enum_val_off);
    put(e_enum_var_pump_available,
        Config_check_condition(SESSION_LOCAL, e_c_pump_active) ? e_enum_val_yes : e_enum_val_no);
}

void relay(E_Hmi_Enum_value_id r, bool on) {
    if (on) {
        d_out_set_enum_on(r);
    } else {
        d_out_set_enum_off(r);
    }
}

void drive_relays() {
    T_pump_state& p = pump_state;
    const E_Hmi_Enum_value_id run = choice(c_pump.output_on_id, e_enum_val_out_none);
    const E_Hmi_Enum_value_id speed[3] = {choice(c_pump.output_eco_id, e_enum_val_out_none),
                                          choice(c_pump.output_normal_id, e_enum_val_out_none),
                                          choice(c_pump.output_high_id, e_enum_val_out_none)};
    // The outputs are marked as used in each cycle, whether or not the pump runs.
    switchout_set_output_used(run);
    for (E_Hmi_Enum_value_id r : speed) {
        switchout_set_output_used(r);
    }
    // Index into speed[], whose order is eco, normal, high. Modes other than eco and high select
    // normal, which has no effect while the pump is off.
    const s16_t chosen = p.current_mode == e_mode_pump_eco ? 0 : p.current_mode == e_mode_pump_high ? 2 : 1;
    const bool is_running = p.on == TRUE;
    if (choice(c_pump.contact_type_id, e_enum_val_contact_permanent) != e_enum_val_contact_pulse) {
        // Permanent contacts: the run relay and one speed relay stay on while the pump runs, and
        // the other speed relays are switched off.
        relay(run, is_running);
        for (s16_t k = 0; k < 3; k++) {
            relay(speed[k], is_running && k == chosen);
        }
    } else {
        // TRUE in the cycle in which the running state, the mode or the button changes. A new
        // button value sends a pulse even when the resulting speed is the same.
        const bool pulse = is_running != (p.last_running == TRUE) || p.current_mode != p.last_mode ||
                           p.pump_mode_set_by_menu_buttons != p.last_button_mode;
        if (is_running) {
            for (s16_t k = 0; k < 3; k++) {
                // The chosen relay is on for the cycle of the change; the next cycle without a
                // change switches it off again, which ends the pulse.
                relay(speed[k], k == chosen && pulse);
            }
        } else {
            // The speed relays are released before the stop pulse, so a start pulse from the cycle
            // before does not overlap it for long.
            for (E_Hmi_Enum_value_id r : speed) {
                relay(r, false);
            }
            relay(run, pulse); // a one-cycle stop pulse
        }
    }
    // Saved after the comparison above, and with permanent contacts too, so that a switch to pulse
    // contacts compares with the real previous cycle.
    p.last_running = p.on;
    p.last_mode = p.current_mode;
    p.last_button_mode = p.pump_mode_set_by_menu_buttons;
}

} // namespace

void pump_init() {
    T_pump_state& p = pump_state;
    p = T_pump_state{};
    p.blocked = TRUE;
    // Until the first cycle the mode is off, so pump_blocks_dosing() returns TRUE for an active
    // pump.
    p.current_mode = p.last_mode = e_mode_pump_off;
    p.controlling_function = p.controlling_switch = e_pump_function_none;
    p.button_status = e_enum_val_off;
    p.last_button_mode = e_mode_pump_off;
    p.pump_mode_set_by_backwash = e_enum_val_auto;
    for (T_pump_switch_state& s : p.switch_state) {
        // Makes the first cycle take over the input level at once; it also overwrites the tick
        // value set here.
        s.external_switch_last_input_state_unknown = TRUE;
        s.external_switch_last_change_ms_ticks = 0xFFFFFFFF;
    }
    const bool active = choice(c_pump.active_id) == e_enum_val_active;
    if (!active) {
        p.current_mode = e_enum_val_inactive; // a pump not fitted never holds up the dosing
    }
    // A first value from the button alone, so that the display has a state before the first cycle
    // has weighed the other sources.
    put(c_pump.on_off_id, active && running(button_mode()) ? e_enum_val_on : e_enum_val_off);
}

// Adds the clock to the cycle; pump_process takes the time as an argument and can be run with a
// chosen date and time.
void pump_main(u32_t dt_ms) {
    date_time_t now{};
    rtc_getDateTime(&now);
    pump_process(dt_ms, now);
}

void pump_process(u32_t dt_ms, const date_time_t& now) {
    T_pump_state& p = pump_state;
    // Advanced before the switches are read, so their delays include this cycle's time.
    p.switch_ms += dt_ms;
    p.blocked = FALSE;
    p.pump_inactive = choice(c_pump.active_id) != e_enum_val_active ? TRUE : FALSE;
    p.dry_run_protection = btc_dry_run_protection_is_blocking_pump();
    // The order matters from here on: the sources are collected first, decide() weighs them, and
    // the item values and relays follow from its result. A source read after decide() would act
    // one cycle late.
    frost_flags();
    p.overflow_protection = btc_overflow_protection_active();
    p.pump_mode_set_by_overflow_protection = choice(e_enum_btc_overflow_pump_mode, e_mode_pump_normal);
    p.pump_mode_set_by_backwash = backwash_get_pump_mode();
    external_switches();
    // Auto stands for no request. An active whirlpool whose configured mode is not a speed leaves
    // it at auto, and decide() then passes on to the timer.
    p.pump_mode_set_by_whirlpool_function = e_mode_pump_auto;
    if (switchout_whirlpool_active()) {
        const E_Hmi_Enum_value_id m = choice(e_enum_out4_pump_mode, e_mode_pump_auto);
        if (running(m)) {
            p.pump_mode_set_by_whirlpool_function = m;
        }
    }
    p.pump_mode_set_by_menu_buttons = button_mode();
    decide(dt_ms, now);
    publish();
    drive_relays();
}

E_Hmi_Enum_value_id pump_get_mode() {
    return pump_state.current_mode;
}

E_pump_controlling_function pump_get_controlling_function() {
    return pump_state.controlling_function;
}

// Off blocks, eco and high block unless their item is on, and normal does not block. An inactive
// pump takes the default branch and does not block either.
boolean_t pump_blocks_dosing() {
    switch (pump_state.current_mode) {
    case e_mode_pump_off:
        return TRUE;
    case e_mode_pump_eco:
        return choice(e_enum_pump_dosing_eco) != e_enum_val_on ? TRUE : FALSE;
    case e_mode_pump_high:
        return choice(e_enum_pump_dosing_high) != e_enum_val_on ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

// Appends the label to the text already in the buffer, which has to be terminated and as large as
// a string_100_t. The status code names the source and the state code the condition: a timer in
// its off time gives status 0 and state 1.
void pump_get_status(c8_t* text, u16_t* p_status, u16_t* p_state) {
    const T_pump_state& p = pump_state;
    // The three functions with their own code are tested before p.on, so the frost interval
    // reports 3 in its off phase as well.
    const E_pump_controlling_function f = p.controlling_function;
    *p_status = f == e_pump_function_frost_on         ? 4
                : f == e_pump_function_frost_interval ? 3
                : f == e_pump_function_timer          ? 0
                : p.on                                ? 1
                                                      : 2;
    // Stays unset for a pump that is off for a reason other than dry run; the text is then left
    // unchanged.
    T_Hmi_item_id label = e_no_item;
    if (!p.on) {
        *p_state = f == e_pump_function_dry_run ? 3 : 1;
        if (f == e_pump_function_dry_run) {
            label = e_label_dry_run_protection;
        }
    } else {
        *p_state = f == e_pump_function_overflow ? 2 : 0;
        label = p.current_mode == e_mode_pump_eco    ? e_label_eco_mode
                : p.current_mode == e_mode_pump_high ? e_label_increased
                                                     : e_label_normal_mode;
    }
    if (label != e_no_item) {
        string_100_t name = "";
        Hmi_Label_get_label(label, name);
        // Limited to one below the buffer size, so at least one byte remains for the terminator. A
        // label that does not fit is cut off by snprintf.
        const size_t len = strnlen(text, sizeof(string_100_t) - 1);
        snprintf(text + len, sizeof(string_100_t) - len, " (%s)", name);
    }
}

err_code_t pump_reset_safety() {
    // Lives until the return, so the four writes below fall within its lifetime. The relays and
    // the state of the cycle are not touched here.
    T_Hmi_Enum_save_bracket once;
    put(e_enum_menu_filter_pump_code, e_enum_val_no);
    put(e_enum_pump_buttons_in_context_menu, e_enum_val_yes);
    put(e_enum_pump_mode_menu, e_enum_val_yes);
    put(e_enum_pump_show_popups, e_enum_val_no);
    return e_err_ok;
}

// 0 whenever the frost interval is not the controlling function, as decide() clears the value
// then.
s32_t pump_frost_interval_remaining_s() {
    return pump_state.frost_protection_interval_remaining_time_in_s;
}
