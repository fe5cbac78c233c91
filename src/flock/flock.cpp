// Flocculant dosing. Every setting is an item read each cycle; the state below is RAM only.
#include "flock_if.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_item_access_if.h"
#include "alarm_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "rtc_if.h"
#include "switchout_if.h"

namespace {

constexpr s16_t SESSION_LOCAL = 0;
constexpr s32_t CYCLE_MS = 60000;
constexpr int FLOCK_NO_OF_TIMERS = 3;

typedef struct T_flock_timer {
    T_Hmi_item_id days_of_week_id, on_time_id, off_time_id;
} T_flock_timer;

typedef struct T_flock {
    T_Hmi_item_id active_id, buttons_id, on_off_id, output_id, blocked_by_flow_id, level_input_id,
        pump_rate_id, desired_rate_id, min_on_time_id;
    T_flock_timer timer[FLOCK_NO_OF_TIMERS];
} T_flock;

// The fields are filled by position and the ids share one type, so a swapped pair would still
// compile; keep the order of T_flock.
constexpr T_flock c_flock = {
    e_enum_flock_active,
    e_enum_flock_buttons,
    e_enum_flock_on_off,
    e_enum_flock_output,
    e_enum_flock_flow_blocking,
    e_enum_level_clarivane, // the canister's empty input; the alarms watch it
    e_num_flock_pump_rate,
    e_num_flock_desired_rate,
    e_num_flock_min_on_time,
    {{e_enum_flock_day_of_week_1, e_time_flock_on_time_1, e_time_flock_off_time_1},
     {e_enum_flock_day_of_week_2, e_time_flock_on_time_2, e_time_flock_off_time_2},
     {e_enum_flock_day_of_week_3, e_time_flock_on_time_3, e_time_flock_off_time_3}},
};

// What one pass hands to the next. The cycle times are computed at the start of a cycle only,
// while the rates are read again in each pass that runs the dosing.
typedef struct T_flock_state {
    boolean_t cycle_running, on, blocked, timer_active;
    E_Hmi_Enum_value_id mode, main_mode, last_main_mode, current_mode;
    s32_t cycle_time_in_ms, end_on_time_in_ms, time_in_cycle_in_ms;
    s16_t pump_rate_in_ml_per_h, desired_rate_in_ml_per_h, min_on_time_in_s;
} T_flock_state;

T_flock_state flock_state;

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

// Turns the button's setting into a mode; a setting that is neither on nor auto counts as off, so
// an unexpected value stops the pump.
E_Hmi_Enum_value_id button_mode() {
    switch (choice(c_flock.buttons_id, e_enum_button_off)) {
    case e_enum_button_on:
        return e_enum_val_on;
    case e_enum_button_auto:
        return e_enum_val_auto;
    default:
        return e_enum_val_off;
    }
}

// True as soon as one of the windows holds now, so overlapping windows act as one. The days and
// times start from zero for each window, so nothing is carried over from the one before.
bool in_a_window(const date_time_t& now) {
    for (const T_flock_timer& t : c_flock.timer) {
        b32_t days = 0;
        Hmi_Enum_get_value_bitfield(t.days_of_week_id, &days);
        clock_time_t on{}, off{};
        dataserver_get_time(t.on_time_id, &on);
        dataserver_get_time(t.off_time_id, &off);
        if (switchout_check_interval(days, now, on, off)) {
            return true;
        }
    }
    return false;
}

// The on time is the desired share of a minute; an on time below the minimum is raised to it
// and the cycle stretched so the share stays the same.
void flock_set_times() {
    T_flock_state& s = flock_state;
    const int64_t pump = s.pump_rate_in_ml_per_h, desired = s.desired_rate_in_ml_per_h;
    int64_t cycle = CYCLE_MS;
    // Example: a pump rate of 20 and a desired rate of 5 give 5 * 60000 / 20 = 15000 ms on in
    // 60000 ms. Both rates must be at least 1, which run_path sees to.
    int64_t on = desired * CYCLE_MS / pump;
    const int64_t min_on = static_cast<int64_t>(s.min_on_time_in_s) * 1000;
    // Example: rates 20 and 2 give 6000 ms; with a minimum of 10 s the on time becomes 10000 ms
    // and the cycle 20 * 10000 / 2 = 100000 ms, still a tenth.
    if (on < min_on) {
        on = min_on;
        cycle = pump * on / desired;
    }
    s.cycle_time_in_ms = static_cast<s32_t>(cycle);
    s.end_on_time_in_ms = static_cast<s32_t>(on);
    s.time_in_cycle_in_ms = 0;
}

void pump(E_Hmi_Enum_value_id relay, bool on) {
    flock_state.on = on ? TRUE : FALSE;
    put(c_flock.on_off_id, on ? e_enum_val_on : e_enum_val_off);
    if (on) {
        d_out_set_enum_on(relay);
    } else {
        d_out_set_enum_off(relay);
    }
}

void off_path() {
    const E_Hmi_Enum_value_id relay = choice(c_flock.output_id, e_enum_val_out_none);
    switchout_set_output_used(relay);
    pump(relay, false);
    // The next run_path then starts a new cycle with its full on time instead of resuming the old
    // one.
    flock_state.cycle_running = FALSE;
}

void run_path(u32_t dt_ms) {
    T_flock_state& s = flock_state;
    const E_Hmi_Enum_value_id relay = choice(c_flock.output_id, e_enum_val_out_none);
    switchout_set_output_used(relay);
    // rates of 0 cannot come from the menus (1..1500); read as 1 they never divide by zero
    s.pump_rate_in_ml_per_h = std::max<s16_t>(1, number(c_flock.pump_rate_id, 20));
    s.desired_rate_in_ml_per_h = std::max<s16_t>(1, number(c_flock.desired_rate_id, 20));
    s.min_on_time_in_s = number(c_flock.min_on_time_id, 10);
    // The pump cannot give more than its own rate, so an equal or higher demand means no pause.
    // Clearing cycle_running makes a later, lower rate begin with a fresh cycle.
    if (s.desired_rate_in_ml_per_h >= s.pump_rate_in_ml_per_h) {
        s.cycle_running = FALSE; // no cycle: the pump runs all the time
        pump(relay, true);
        return;
    }
    // dt_ms is not added in the first pass, as that time passed before the pump was switched on.
    if (!s.cycle_running) {
        flock_set_times();
        s.cycle_running = TRUE;
        pump(relay, true);
        return;
    }
    s.time_in_cycle_in_ms += static_cast<s32_t>(dt_ms);
    // The next cycle starts at 0 with times from the rates just read, so a changed rate below the
    // pump's takes effect here and not in the middle of a cycle.
    if (s.time_in_cycle_in_ms >= s.cycle_time_in_ms) {
        flock_set_times();
    }
    pump(relay, s.time_in_cycle_in_ms < s.end_on_time_in_ms);
}

} // namespace

void flock_init() {
    T_flock_state& s = flock_state;
    s = T_flock_state{};
    s.blocked = TRUE;
    s.main_mode = s.last_main_mode = s.mode = button_mode();
    s.current_mode = e_enum_val_off;
    // Only the item is preset; the relay and the on flag follow with the first flock_process.
    const bool active = choice(c_flock.active_id, e_enum_val_inactive) == e_enum_val_active;
    put(c_flock.on_off_id, active && s.main_mode == e_enum_val_on ? e_enum_val_on : e_enum_val_off);
}

void flock_process(u32_t dt_ms) {
    date_time_t now{};
    rtc_getDateTime(&now);
    flock_process(dt_ms, now);
}

void flock_process(u32_t dt_ms, const date_time_t& now) {
    T_flock_state& s = flock_state;
    s.blocked = FALSE;
    s.timer_active = FALSE;
    if (choice(c_flock.active_id, e_enum_val_inactive) != e_enum_val_active) {
        s.current_mode = s.main_mode = e_enum_val_inactive;
        off_path();
    } else if (choice(c_flock.blocked_by_flow_id, e_enum_val_yes) == e_enum_val_yes && alarm_flowAlarm()) {
        // The modes are left alone here, so flock_get_mode still gives the mode from before the
        // alarm.
        s.blocked = TRUE;
        off_path();
    } else {
        s.last_main_mode = s.main_mode;
        s.mode = button_mode();
        s.current_mode = s.main_mode = s.mode;
        if (s.mode == e_enum_val_on) {
            run_path(dt_ms);
        } else if (s.mode == e_enum_val_auto && in_a_window(now)) {
            s.timer_active = TRUE;
            run_path(dt_ms);
        } else {
            off_path();
        }
    }
    put(e_enum_var_flock_available,
        Config_check_condition(SESSION_LOCAL, e_c_flock_active) ? e_enum_val_yes : e_enum_val_no);
}

E_Hmi_Enum_value_id flock_get_mode() {
    return flock_state.current_mode;
}

boolean_t flock_is_on() {
    return flock_state.on;
}

void flock_get_status(c8_t* text, u16_t* p_mode, u16_t* p_off, boolean_t* p_blocked) {
    const T_flock_state& s = flock_state;
    *p_mode = s.current_mode == e_enum_val_on ? 1 : s.current_mode == e_enum_val_auto ? 0 : 2;
    *p_off = s.on ? 0 : 1;
    *p_blocked = s.blocked;
    if (s.blocked) {
        string_100_t name = "";
        Hmi_Label_get_label(e_label_blocked, name);
        // The text must hold a terminated string on entry. What is already there is kept and the
        // addition is cut to the space left in a string_100_t.
        const size_t len = strnlen(text, sizeof(string_100_t) - 1);
        snprintf(text + len, sizeof(string_100_t) - len, " (%s)", name);
    }
}
