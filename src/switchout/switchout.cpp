// Each output is worked on a copy of its state that is written back at the end of its
// cycle, so a logic-link program of a later output sees this cycle's result of an earlier
// one, and "the previous cycle" is always the stored state.
#include "Hmi_Session_request_if.h"
#include "switchout_if.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Config_if.h"
#include "Hmi_Database_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Html_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_watchdog_if.h"
#include "alarm_if.h"
#include "backwash_if.h"
#include "btc_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "flock_if.h"
#include "heating_if.h"
#include "inputs_if.h"
#include "pump_if.h"
#include "rtc_if.h"
#include "solar_if.h"
#include "threading_if.h"
#include "timer_if.h"

// The position in this table is the relay index of output_used and output_allocated; relay_index
// finds it by value. The first four relays are kept or released by configuration in
// switchout_set_all_outputs_unused, the others only by a claim made during the cycle.
const E_Hmi_Enum_value_id c_output_id[SWITCHOUT_NO_OF_RELAYS] = {
    e_enum_val_out_ph_minus, e_enum_val_out_ph_plus, e_enum_val_out_disinfection,
    e_enum_val_out_alarm,    e_enum_val_out1,        e_enum_val_out2,
    e_enum_val_out3,         e_enum_val_out4,        e_enum_val_out15,
    e_enum_val_out16,        e_enum_val_out17,       e_enum_val_out18,
    e_enum_val_out2_1,       e_enum_val_out2_2,      e_enum_val_out2_3,
    e_enum_val_out2_4,       e_enum_val_out3_1,      e_enum_val_out3_2,
    e_enum_val_out3_3,       e_enum_val_out3_4,
};

namespace {

constexpr u32_t MS_PER_S = 1000;
constexpr u32_t MS_PER_MIN = 60000;
constexpr s16_t WHIRLPOOL_OUTPUT = 3; // output 4
constexpr s16_t OVERFLOW_OUTPUT = 9;  // output 10
// Event number of the menu timer of output index 0. The output index is added and the sum cast to
// E_Hmi_Session_event, so the events of the outputs must be consecutive: index 3 gives 16.
constexpr s16_t EVENT_OUTPUT_TIMER = 13;
constexpr s16_t SESSION_LOCAL = 0;

// One program slot's memory. The delay filter, the temperature hysteresis and the button detection
// all compare with what the previous cycle left here.
typedef struct T_program_state {
    E_Hmi_Enum_value_id program_type, input_enum_val, last_input_enum_val, last_input_type_enum_val;
    u32_t button_event_count;
    s16_t t_current_value, t_limit_value;
    // condition_state is the raw condition of the latest evaluation, last_condition_state the raw
    // one that the delay filter compares with, and condition_state_with_delay the filtered one on
    // which the programs act.
    boolean_t delay_active, condition_state, last_condition_state, last_condition_state_unknown,
        condition_state_with_delay;
    s16_t delay_time_in_s;
    u32_t last_condition_change_ms_ticks;
} T_program_state;

// The timer stores the time left and the tick of the last count, not an end tick.
// active_last_cycle is written at the end of switchout_process, so that drive_relay can recognise
// a timer that was started since.
typedef struct T_timer {
    boolean_t active, active_last_cycle;
    u32_t remaining_time_ms, last_ms_ticks;
} T_timer;

// What one output keeps between cycles. switchout_process clears the decision and whirlpool flags
// at the start of a pass, while timers, program states, toggle latches, on time and lag time carry
// over.
typedef struct T_switchout_state {
    boolean_t switchout_initialized, switchout_inactive, switchout_is_on, switchout_blocked, time_limited_on;
    E_Hmi_Enum_value_id switchout_mode;
    E_switchout_controlling_function controlling_function;
    boolean_t active_program_found;
    // Slot of the deciding program or of a button program that has a timer or latch set; 0 when
    // there is neither, so decide must still check the type of the slot.
    s16_t active_program_index;
    E_Hmi_Enum_value_id mode_set_by_active_program_enum_val;
    T_program_state program_state[SWITCHOUT_NO_OF_PROGRAMS];
    s16_t cl_combined_current_value, cl_free_current_value;
    boolean_t whirlpool_active, whirlpool_on, heat_whirlpool, switch_heat_whirlpool,
        menu_timer_heat_whirlpool, button_heat_whirlpool, timer_heat_whirlpool, ext_timer_heat_whirlpool;
    boolean_t blocked_by_flow, blocked_by_input, blocked_by_output, blocked_by_filterpump,
        blocked_by_on_time_alarm;
    boolean_t is_blocking_dosing, block_lag_time_running;
    u32_t elapsed_block_lag_time_in_ms;
    E_Hmi_Enum_value_id button_state_enum_val;
    boolean_t time_interval_active;
    T_timer menu_timer, ext_timer;
    boolean_t ext_button_switches_on, ext_button_switches_off;
    // On time collected under a switch program's decision. Off cycles leave both this sum and
    // on_period_alarm as they are; they are cleared when the output is on for another reason or by
    // switchout_quit_on_period_alarm.
    u32_t on_period_in_ms;
    boolean_t on_period_alarm;
    // Last button state that was auto or off. A pulse contact puts the button back to it after its
    // pulse.
    E_Hmi_Enum_value_id go_back_to_button_state_enum_val;
    u32_t no_of_on_cycles;
    boolean_t pulse_done;
} T_switchout_state;

// switchout_cycle works on this table with its threading_guard held. The timer and query functions
// further down take no lock of their own.
T_switchout_state switchout_state[SWITCHOUT_NO_OF_OUTPUTS];
boolean_t output_used[SWITCHOUT_NO_OF_RELAYS];
// output_used is rebuilt in each unblocked cycle, whereas output_allocated falls only at the
// cycle's end when nobody claimed the relay. A question asked in mid cycle therefore does not see
// a claimed relay as free.
boolean_t output_allocated[SWITCHOUT_NO_OF_RELAYS];
u32_t switchout_last_ms_ticks = 0;
boolean_t switchout_first_run = TRUE;


// ---- Item access: e_no_item reads as the fallback and is never written ----

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

bool yes(T_Hmi_item_id id) {
    return choice(id) == e_enum_val_yes;
}

void put_on_off(T_Hmi_item_id id, bool on) {
    put(id, on ? e_enum_val_on : e_enum_val_off);
}

bool in_range(s16_t i) {
    return i >= 0 && i < SWITCHOUT_NO_OF_OUTPUTS;
}

// Output 10 evaluates all its program slots, the others only the first three, although ids and
// states have the full number of slots for each output.
s16_t programs_of(s16_t i) {
    return i == OVERFLOW_OUTPUT ? SWITCHOUT_NO_OF_PROGRAMS : 3;
}

// Asked anew in each cycle, so a changed configuration takes effect without a restart.
bool is_whirlpool(s16_t i) {
    return i == WHIRLPOOL_OUTPUT && Config_check_condition(SESSION_LOCAL, e_c_out4_whirlpool);
}

// With the whirlpool configured, output 4 is operated through another button item. Reading the
// button and putting it back after a pulse must both go through here, or they would act on
// different items.
T_Hmi_item_id button_item(s16_t i, bool whirlpool) {
    return whirlpool ? static_cast<T_Hmi_item_id>(e_enum_out4_whirlpool_buttons)
                     : c_switchout_ids[i].button_set_id;
}

// The result -1 also serves as the test for "no relay": callers use it to tell a real output from
// none or an unknown value.
s16_t relay_index(E_Hmi_Enum_value_id value) {
    for (s16_t k = 0; k < SWITCHOUT_NO_OF_RELAYS; k++) {
        if (c_output_id[k] == value) {
            return k;
        }
    }
    return -1;
}

// A block or program input must name one of the logical inputs; anything else (none, or
// a value the item's type does not offer) never blocks.
bool is_logical_input(E_Hmi_Enum_value_id value) {
    // The count itself is not used; only the return code tells whether the value names a logical
    // input.
    u32_t count = 0;
    return d_in_get_button_event_count(value, &count) == e_err_ok;
}

// ---- Programs ----

enum class T_result { none, on, off };

// An action other than on or off yields none, which leaves the decision to the next program slot.
T_result action(E_Hmi_Enum_value_id value) {
    if (value == e_enum_val_switch_on) {
        return T_result::on;
    }
    return value == e_enum_val_switch_off ? T_result::off : T_result::none;
}

// Both sides of the condition have their own action. With "on" for true and no action for false,
// the program switches on while the condition holds and otherwise lets later programs decide.
T_result by_actions(const T_switchout_program_ids& ids, boolean_t condition) {
    return action(choice(condition ? ids.condition_true_action_id : ids.condition_false_action_id));
}

// The condition is taken at once the first time; afterwards a change must last the delay.
void condition_with_delay(T_program_state& p, u32_t now) {
    if (p.last_condition_state_unknown) {
        p.condition_state_with_delay = p.last_condition_state = p.condition_state;
        p.delay_active = FALSE;
        p.last_condition_state_unknown = FALSE;
        p.last_condition_change_ms_ticks = now;
    } else if (p.delay_time_in_s <= 0) {
        p.condition_state_with_delay = p.last_condition_state = p.condition_state;
        p.delay_active = FALSE;
    } else if (p.condition_state != p.last_condition_state) {
        // The delay restarts at each change of the raw condition. With a delay of 5 s a change
        // seen at tick 1000 is taken over in the first cycle from tick 6000 on, provided it still
        // lasts; a flip back before that restarts the wait and the filtered state ends up
        // unchanged.
        p.delay_active = TRUE;
        p.last_condition_state = p.condition_state;
        p.last_condition_change_ms_ticks = now;
    } else if (p.delay_active &&
               now - p.last_condition_change_ms_ticks >= static_cast<u32_t>(p.delay_time_in_s) * MS_PER_S) {
        p.delay_active = FALSE;
        p.condition_state_with_delay = p.condition_state;
    }
}

// What the steps of one output's cycle share. prev is the stored state of the previous cycle and
// is only read, s is the working copy that takes the results. An edge is found by comparing the
// two; now is read once, so delays and timers of one pass count from the same tick.
struct T_context {
    s16_t i;
    const T_switchout_ids& ids;
    const T_switchout_state& prev;
    T_switchout_state& s;
    u32_t now;
};

// The delay setting is read on each call, so a change applies to a wait already running. The
// filter advances only when this is called, which is why the programs call it in each cycle,
// whether or not they decide.
boolean_t delayed(T_context& c, T_program_state& p, const T_switchout_program_ids& ids, bool condition) {
    p.delay_time_in_s = number(ids.delay_time_in_s_id);
    p.condition_state = condition ? TRUE : FALSE;
    condition_with_delay(p, c.now);
    return p.condition_state_with_delay;
}

// Outputs other than 10 are universal here whatever the setting says, so the valve branches of
// run_program are reached for output 10 alone.
E_Hmi_Enum_value_id out10_function(const T_context& c) {
    return c.i == OVERFLOW_OUTPUT ? choice(e_enum_out10_function, e_enum_val_out_function_universal)
                                  : e_enum_val_out_function_universal;
}

// Overflow and dry-run programs on output 10 in valve function: the request switches the
// valve to its side when the balance tank allows it.
T_result valve(E_Hmi_Enum_value_id function, boolean_t condition, T_Hmi_item_id allowed,
               E_Hmi_Enum_value_id on_side) {
    if (!condition || !yes(allowed)) {
        return T_result::none;
    }
    // With the overflow function on output 10, an active overflow request gives on and an active
    // dry-run request gives off; with the floor drain function it is the reverse.
    return function == on_side ? T_result::on : T_result::off;
}

T_result backwash_valve(E_Hmi_Enum_value_id function) {
    const bool to_overflow = backwash_overflow_request_is_active();
    // The overflow request wins when both are active.
    const bool to_drain = !to_overflow && backwash_floor_drain_request_is_active();
    if (!to_overflow && !to_drain) {
        return T_result::none;
    }
    const bool overflow_side = function == e_enum_val_out_function_overflow;
    // True when request and function name the same side, including the case where both mean the
    // floor drain: a drain request gives on in the floor drain function and off in the overflow
    // function.
    return to_overflow == overflow_side ? T_result::on : T_result::off;
}

s16_t temperature(E_Hmi_Enum_value_id input) {
    s16_t t = 0;
    Hmi_Num_read_temperature(input, &t);
    return t;
}

T_result program_t(T_context& c, T_program_state& p, const T_switchout_program_ids& ids) {
    const E_Hmi_Enum_value_id input = choice(ids.t_input_id, e_enum_val_inactive);
    if (input == e_enum_val_inactive) {
        return T_result::none;
    }
    p.t_current_value = temperature(input);
    if (choice(ids.t_limit_type_id) == e_enum_val_t_fixed_limit) {
        p.t_limit_value = number(ids.t_limit_id);
    } else {
        const E_Hmi_Enum_value_id limit_input = choice(ids.t_limit_input_id, e_enum_val_inactive);
        if (limit_input == e_enum_val_inactive) {
            return T_result::none;
        }
        p.t_limit_value = temperature(limit_input);
    }
    // 0.1 degree of hysteresis once the condition held.
    const s16_t limit = p.t_limit_value + ((c.prev.switchout_initialized && p.condition_state) ? 1 : 0);
    // Traced with a limit of 250: at 249 the condition becomes true and the next cycle compares
    // with 251, so 250 still counts as below and 251 ends it; to return, the value must fall to
    // 249. The hysteresis follows the raw condition of the previous cycle, not the delayed one.
    const boolean_t below = delayed(c, p, ids, p.t_current_value < limit);
    return action(choice(below ? ids.t_below_limit_id : ids.t_above_limit_id));
}

// Combined chlorine switches on when the value is high, free chlorine when it is low. The result
// is on or off and not none, so such a program ends the search for a deciding slot.
T_result program_chlorine(T_context& c, T_program_state& p, const T_switchout_program_ids& ids,
                          bool combined) {
    bool condition = false;
    if (combined) {
        const s16_t value = number(e_num_clc);
        c.s.cl_combined_current_value = value;
        // The level depends on whether the output was on in the previous cycle. With an on level
        // of 40 and an off level of 20 the condition starts at 40, still holds at 21 and ends at
        // 20.
        condition = c.prev.switchout_is_on ? value > number(ids.cl_combined_off_level_id)
                                           : value >= number(ids.cl_combined_on_level_id);
    } else {
        const s16_t value = number(e_num_cl);
        c.s.cl_free_current_value = value;
        // The mirror image for free chlorine: with an on level of 30 and an off level of 60 the
        // condition starts at 30, still holds at 59 and ends at 60.
        condition = c.prev.switchout_is_on ? value < number(ids.cl_free_off_level_id)
                                           : value <= number(ids.cl_free_on_level_id);
    }
    return delayed(c, p, ids, condition) ? T_result::on : T_result::off;
}

// A press is an odd difference of the release counter; the counter is trusted only once the
// program has been a button program on the same input for a cycle.
T_result program_button(T_context& c, T_program_state& p, const T_switchout_program_ids& ids, s16_t k) {
    const E_Hmi_Enum_value_id input = choice(ids.input_id, e_enum_val_in_none);
    p.input_enum_val = input;
    if (input == e_enum_val_in_none) {
        return T_result::none;
    }
    u32_t count = 0;
    d_in_get_button_event_count(input, &count);
    const E_Hmi_Enum_value_id function = choice(ids.button_function_id);
    if (function != e_enum_val_button_toggle) {
        // The latches belong to the toggle function; one left over from before the setting was
        // changed would otherwise go on switching the output.
        c.s.ext_button_switches_on = c.s.ext_button_switches_off = FALSE;
    }
    // From 6 to 7 is a press, from 6 to 8 is none: two presses within one cycle cancel out, as two
    // toggles would. In the first cycle on a new input the counter is only recorded, so old
    // presses do not switch anything.
    if (input == p.last_input_enum_val && p.last_input_type_enum_val == e_enum_val_button &&
        ((count - p.button_event_count) & 1U) != 0) {
        if (function == e_enum_val_button_timer) {
            // A second press ends the running timer before its time.
            if (c.s.ext_timer.active) {
                c.s.ext_timer.active = FALSE;
                put_on_off(c.ids.on_off_id, false);
            } else {
                c.s.ext_timer.active = TRUE;
                // This setting is in whole minutes: 30 gives 1800000 ms. The menu timer's setting
                // is scaled differently.
                c.s.ext_timer.remaining_time_ms = static_cast<u32_t>(number(ids.ext_timer_id)) * MS_PER_MIN;
                c.s.ext_timer.last_ms_ticks = c.now;
                put_on_off(c.ids.on_off_id, true);
            }
        } else if (function == e_enum_val_button_toggle) {
            // The toggle turns round the state of the previous cycle, because switchout_is_on in
            // the working copy has been cleared and is not decided yet.
            c.s.ext_button_switches_on = c.prev.switchout_is_on ? FALSE : TRUE;
            c.s.ext_button_switches_off = c.prev.switchout_is_on ? TRUE : FALSE;
            // A running menu timer ranks above the latches in decide and would hide the press, so
            // it is ended here.
            if (c.s.menu_timer.active) {
                c.s.menu_timer.active = FALSE;
                Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(EVENT_OUTPUT_TIMER + c.i));
            }
        }
    }
    p.button_event_count = count;
    if (c.s.ext_button_switches_on || c.s.ext_button_switches_off || c.s.ext_timer.active) {
        // A button program returns none and takes part through this index instead: decide lets its
        // timer and latches outrank a manual on when the slot at the index is a button program. A
        // later slot that is the first to decide overwrites the index.
        c.s.active_program_index = k;
    }
    return T_result::none;
}

// Evaluates one slot. A result of none means that the slot is inactive, incomplete or has no
// opinion, and that the following slots may decide.
T_result run_program(T_context& c, s16_t k) {
    const T_switchout_program_ids& ids = c.ids.program[k];
    T_program_state& p = c.s.program_state[k];
    p.program_type = choice(ids.type_id, e_enum_val_inactive);
    const E_Hmi_Enum_value_id function = out10_function(c);
    const bool universal = function == e_enum_val_out_function_universal;
    // Cleared first, so that a program type without an input leaves none behind for the next
    // cycle's comparison in program_button.
    p.input_enum_val = e_enum_val_in_none;
    switch (p.program_type) {
    case e_enum_val_switch: {
        p.input_enum_val = choice(ids.input_id, e_enum_val_in_none);
        if (p.input_enum_val == e_enum_val_in_none) {
            return T_result::none;
        }
        const T_result r = by_actions(ids, delayed(c, p, ids, d_in_read_enum(p.input_enum_val)));
        // Heating is requested only while the switch program wants the output on; decide uses the
        // flag if a program's decision is what controls the output.
        if (r == T_result::on && c.s.whirlpool_active && yes(e_enum_out4_heating_switch)) {
            c.s.switch_heat_whirlpool = TRUE;
        }
        return r;
    }
    case e_enum_val_output: {
        const E_Hmi_Enum_value_id other = choice(ids.other_output_id, e_enum_val_out_none);
        if (other == e_enum_val_out_none) {
            return T_result::none;
        }
        return by_actions(ids, delayed(c, p, ids, d_out_read_enum(other)));
    }
    case e_enum_val_prog_logic_link: {
        // The index is the distance from e_enum_val_universal_1, so the enum values of the
        // universal functions must be consecutive and in the order of the outputs. Any other value
        // lands outside the range and the slot stays neutral.
        const s16_t other = choice(ids.other_function_id, e_enum_val_inactive) - e_enum_val_universal_1;
        if (!in_range(other)) {
            return T_result::none;
        }
        // An output linked to itself sees its own previous result. Of the others, those with a
        // lower index already show this cycle's result, those with a higher index still the
        // previous one.
        const boolean_t on = other == c.i ? c.prev.switchout_is_on : switchout_state[other].switchout_is_on;
        return by_actions(ids, delayed(c, p, ids, on));
    }
    case e_enum_val_prog_t:
        return program_t(c, p, ids);
    case e_enum_val_prog_cl_combined:
        return program_chlorine(c, p, ids, true);
    case e_enum_val_prog_cl_free:
        return program_chlorine(c, p, ids, false);
    case e_enum_val_overflow: {
        const boolean_t cond = delayed(c, p, ids, btc_overflow_request_is_active());
        return universal
                   ? by_actions(ids, cond)
                   : valve(function, cond, e_enum_btc_switch_to_overflow, e_enum_val_out_function_overflow);
    }
    case e_enum_val_dry_run: {
        const boolean_t cond = delayed(c, p, ids, btc_floor_drain_request_is_active());
        return universal ? by_actions(ids, cond)
                         : valve(function, cond, e_enum_btc_switch_to_floor_drain,
                                 e_enum_val_out_function_floor_drain);
    }
    case e_enum_val_backwash: {
        const boolean_t cond = delayed(c, p, ids, backwash_is_active());
        // In the valve functions the two backwash requests decide directly; the delayed condition
        // counts only in the universal function.
        return universal ? by_actions(ids, cond) : backwash_valve(function);
    }
    case e_enum_val_button:
        return program_button(c, p, ids, k);
    default:
        return T_result::none;
    }
}

// The first slot that decides wins, but the loop goes on through the rest: their delays, button
// counters and whirlpool flags must be kept up to date even when they have no say.
void run_programs(T_context& c, T_result& decided) {
    decided = T_result::none;
    c.s.active_program_found = FALSE;
    c.s.active_program_index = 0;
    for (s16_t k = 0; k < programs_of(c.i); k++) {
        const T_result r = run_program(c, k);
        T_program_state& p = c.s.program_state[k];
        if (r != T_result::none && decided == T_result::none) {
            decided = r;
            c.s.active_program_found = TRUE;
            c.s.active_program_index = k;
            c.s.mode_set_by_active_program_enum_val = p.program_type;
        }
        // Must follow run_program, which compares the current input and type with those of the
        // previous cycle.
        p.last_input_enum_val = p.input_enum_val;
        p.last_input_type_enum_val = p.program_type;
    }
}

// ---- Timers and buttons ----

void count_down(T_timer& t, u32_t now, bool& ended) {
    // ended is true just in the call in which the time runs out, so the caller signals the event
    // once.
    ended = false;
    if (!t.active) {
        return;
    }
    // The unsigned difference stays right when the tick counter wraps between two cycles.
    const u32_t elapsed = now - t.last_ms_ticks;
    t.last_ms_ticks = now;
    // Compared before subtracting, because the unsigned remainder would otherwise wrap to a huge
    // time. A timer started with 0 ends at its first count.
    if (elapsed >= t.remaining_time_ms) {
        t.remaining_time_ms = 0;
        t.active = FALSE;
        ended = true;
    } else {
        t.remaining_time_ms -= elapsed;
    }
}

void run_timers(T_context& c) {
    bool ended = false;
    count_down(c.s.menu_timer, c.now, ended);
    if (ended) {
        Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(EVENT_OUTPUT_TIMER + c.i));
    }
    if (c.s.menu_timer.active && c.s.whirlpool_active) {
        c.s.menu_timer_heat_whirlpool = yes(e_enum_out4_heating_timer) ? TRUE : FALSE;
    }
    // Runs after the programs, so a timer started by a button press in this same cycle has its
    // tick equal to now and loses no time yet.
    count_down(c.s.ext_timer, c.now, ended);
    if (c.s.ext_timer.active && c.s.whirlpool_active) {
        c.s.ext_timer_heat_whirlpool = yes(e_enum_out4_heating_timer) ? TRUE : FALSE;
    }
}

bool is_manual_on(E_Hmi_Enum_value_id b) {
    return b == e_enum_button_on || b == e_enum_button_on_blue || b == e_enum_button_on_heating;
}

void read_button(T_context& c) {
    // The stored state is normalised: auto and off become e_enum_val_auto and e_enum_val_off,
    // while the manual states keep their button value for is_manual_on.
    const E_Hmi_Enum_value_id b = choice(button_item(c.i, c.s.whirlpool_active), e_enum_button_off);
    // Only the whirlpool's buttons offer on blue and on heating; heating follows the button.
    if (is_manual_on(b)) {
        c.s.button_state_enum_val = b;
        // A manual on or off takes back an earlier toggle of the external button; auto leaves the
        // toggle in force.
        c.s.ext_button_switches_on = c.s.ext_button_switches_off = FALSE;
        c.s.button_heat_whirlpool = b == e_enum_button_on_heating ? TRUE : FALSE;
        if (b != c.prev.button_state_enum_val) {
            // A newly chosen manual state gives a pulse contact a new pulse. While the button
            // stays the same, the finished pulse is not repeated.
            c.s.pulse_done = FALSE;
        }
    } else if (b == e_enum_button_auto) {
        c.s.button_state_enum_val = e_enum_val_auto;
        c.s.go_back_to_button_state_enum_val = e_enum_button_auto;
    } else {
        c.s.button_state_enum_val = e_enum_val_off;
        c.s.ext_button_switches_on = c.s.ext_button_switches_off = FALSE;
        c.s.go_back_to_button_state_enum_val = e_enum_button_off;
    }
}

void run_clock_timers(T_context& c) {
    static constexpr T_Hmi_item_id c_heating[SWITCHOUT_NO_OF_TIMERS] = {
        e_enum_out4_heating_1, e_enum_out4_heating_2, e_enum_out4_heating_3,
        e_enum_out4_heating_4, e_enum_out4_heating_5, e_enum_out4_heating_6};
    date_time_t now{};
    rtc_getDateTime(&now);
    c.s.time_interval_active = FALSE;
    for (s16_t k = 0; k < SWITCHOUT_NO_OF_TIMERS; k++) {
        const T_switchout_interval& t = c.ids.timer[k];
        // A timer that is not fitted or not active is passed over before its times are read.
        if (t.interval_active == e_no_item || choice(t.interval_active) != e_enum_val_active) {
            continue;
        }
        b32_t days = 0;
        Hmi_Enum_get_value_bitfield(t.days_of_week_id, &days);
        clock_time_t on{}, off{};
        dataserver_get_time(t.on_time_id, &on);
        dataserver_get_time(t.off_time_id, &off);
        // Two filters must both pass: the daily window on the chosen weekdays and, inside it, the
        // repeated on and off phases if the interval mode is active.
        if (!switchout_check_interval(days, now, on, off) ||
            !switchout_check_on_off_interval(choice(t.interval_mode_id, e_enum_val_inactive), now, on,
                                             number(t.interval_on_time_id, 10),
                                             number(t.interval_off_time_id, 20))) {
            continue;
        }
        // The loop does not stop at the first match, since a later overlapping timer may be the
        // one that asks for heating.
        c.s.time_interval_active = TRUE;
        if (c.s.whirlpool_active && yes(c_heating[k])) {
            c.s.timer_heat_whirlpool = TRUE;
        }
    }
    if (c.s.time_interval_active != c.prev.time_interval_active) {
        // The start or end of a clock interval takes back a toggle made by the external button, so
        // that the clock gets control again at its next change.
        c.s.ext_button_switches_on = c.s.ext_button_switches_off = FALSE;
    }
}

// ---- Blocks and decision ----

void read_blocks(T_context& c) {
    const T_switchout_ids& ids = c.ids;
    // The four blocks are found independently of each other; when several hold, decide reports the
    // first in its own order.
    c.s.blocked_by_flow = (yes(ids.blocked_by_flow_id) && alarm_flowAlarm()) ? TRUE : FALSE;
    const E_Hmi_Enum_value_id input = choice(ids.blocking_input_id, e_enum_val_in_none);
    // The setting chooses which input level blocks. The check for a real input comes first,
    // because for an unset input the comparison alone could still match the chosen level. The
    // blocking output below is handled the same way.
    c.s.blocked_by_input =
        (is_logical_input(input) &&
         d_in_read_enum(input) == (choice(ids.blocking_input_state_id) == e_enum_val_input_on ? TRUE : FALSE))
            ? TRUE
            : FALSE;
    const E_Hmi_Enum_value_id output = choice(ids.blocking_output_id, e_enum_val_out_none);
    c.s.blocked_by_output =
        (relay_index(output) >= 0 &&
         d_out_read_enum(output) ==
             (choice(ids.blocking_output_state_id) == e_enum_val_output_on ? TRUE : FALSE))
            ? TRUE
            : FALSE;
    // Stays e_no_item for a pump mode not listed below.
    T_Hmi_item_id pump_item = e_no_item;
    switch (pump_get_mode()) {
    // A pump that is not active counts as switched off for this block.
    case e_enum_val_inactive:
    case e_enum_val_pump_off:
        pump_item = ids.blocked_in_off_mode_id;
        break;
    case e_enum_val_pump_normal:
        pump_item = ids.blocked_in_normal_mode_id;
        break;
    case e_enum_val_pump_eco:
        pump_item = ids.blocked_in_reduced_mode_id;
        break;
    case e_enum_val_pump_high:
        pump_item = ids.blocked_in_increased_mode_id;
        break;
    default:
        break;
    }
    c.s.blocked_by_filterpump = yes(pump_item) ? TRUE : FALSE;
}

// The mode is what switchout_get_status derives its status from, the controlling function is
// handed out there as it is, so the two must be set together.
void set_decision(T_switchout_state& s, E_switchout_controlling_function f, bool on,
                  E_Hmi_Enum_value_id mode) {
    s.controlling_function = f;
    s.switchout_is_on = on ? TRUE : FALSE;
    s.switchout_mode = mode;
}

// The branches are a ranking, and the first that applies controls the output: inactive, blocks,
// menu timer, button off, external button, manual on, first deciding program, clock timer,
// external timer, default off. So a running menu timer keeps the output on even with the button at
// off, and off silences everything ranked below it. Moving a branch changes what the user can
// override.
void decide(T_context& c, T_result decided) {
    T_switchout_state& s = c.s;
    const bool button_program = s.program_state[s.active_program_index].program_type == e_enum_val_button;
    const bool manual_on = is_manual_on(s.button_state_enum_val);
    if (s.switchout_inactive) {
        set_decision(s, e_switchout_function_inactive, false, e_enum_val_inactive);
    } else if (s.blocked_by_flow || s.blocked_by_input || s.blocked_by_output || s.blocked_by_filterpump) {
        const E_switchout_controlling_function f = s.blocked_by_flow    ? e_switchout_function_blocked_flow
                                                   : s.blocked_by_input ? e_switchout_function_blocked_input
                                                   : s.blocked_by_output
                                                       ? e_switchout_function_blocked_output
                                                       : e_switchout_function_blocked_filterpump;
        set_decision(s, f, false, e_enum_val_blocked);
        s.switchout_blocked = TRUE;
    } else if (s.menu_timer.active) {
        set_decision(s, e_switchout_function_menu_timer, true, e_enum_val_timer);
        // Each source brings its own heating flag, so heating follows the source that really
        // controls the output and not another one that is active as well.
        s.heat_whirlpool = s.menu_timer_heat_whirlpool;
    } else if (s.button_state_enum_val == e_enum_val_off) {
        set_decision(s, e_switchout_function_menu_mode, false, e_enum_val_off);
    } else if (button_program && s.ext_timer.active) {
        set_decision(s, e_switchout_function_ext_timer, true, e_enum_val_timer);
        s.heat_whirlpool = s.ext_timer_heat_whirlpool;
    } else if (button_program && s.ext_button_switches_on) {
        set_decision(s, e_switchout_program_switches_on, true, e_enum_val_on);
    } else if (button_program && s.ext_button_switches_off) {
        set_decision(s, e_switchout_program_switches_off, false, e_enum_val_off);
    } else if (manual_on) {
        set_decision(s, e_switchout_function_menu_mode, true, e_enum_val_on);
        s.heat_whirlpool = s.button_heat_whirlpool;
    } else if (decided != T_result::none) {
        const bool on = decided == T_result::on;
        set_decision(s, on ? e_switchout_program_switches_on : e_switchout_program_switches_off, on,
                     on ? e_enum_val_on : e_enum_val_off);
        const E_Hmi_Enum_value_id type = s.mode_set_by_active_program_enum_val;
        // Adjusts the reported mode only; the on or off decision stands. Chlorine programs are
        // shown as a timer, temperature programs as their own kind.
        if (type == e_enum_val_prog_cl_combined || type == e_enum_val_prog_cl_free) {
            s.switchout_mode = e_enum_val_timer;
        } else if (type == e_enum_val_prog_t) {
            s.switchout_mode = e_enum_val_prog_t;
        }
        // Only a switch program's decision is subject to the maximum on period that drive_relay
        // watches.
        s.time_limited_on = type == e_enum_val_switch ? TRUE : FALSE;
        s.heat_whirlpool = s.switch_heat_whirlpool;
    } else if (s.time_interval_active) {
        set_decision(s, e_switchout_function_clock_timer, true, e_enum_val_timer);
        s.heat_whirlpool = s.timer_heat_whirlpool;
    } else if (s.ext_timer.active) {
        // Reached when the timer runs but the active slot is no button program, for instance after
        // switchout_ext_timer_start on a slot of another type. It ranks below programs and clock
        // timers then.
        set_decision(s, e_switchout_function_ext_timer, true, e_enum_val_timer);
        s.heat_whirlpool = s.ext_timer_heat_whirlpool;
    } else {
        set_decision(s, e_switchout_function_default_off, false, e_enum_val_timer);
    }
}

// ---- Relay, on time, dosing block ----

void switch_off(T_context& c, E_Hmi_Enum_value_id relay) {
    put_on_off(c.ids.on_off_id, false);
    d_out_set_enum_off(relay);
    // An output switched off during its pulse starts the next one afresh.
    c.s.no_of_on_cycles = 0;
    c.s.whirlpool_on = c.s.heat_whirlpool = FALSE;
}

void drive_relay(T_context& c, u32_t dt_ms) {
    T_switchout_state& s = c.s;
    const E_Hmi_Enum_value_id relay = choice(c.ids.output_id, e_enum_val_out_none);
    // The claim is made even while the output is off; otherwise the relay would be released at the
    // end of the cycle and reported as not allocated.
    switchout_set_output_used(relay);
    const bool pulse = choice(c.ids.contact_type_id) == e_enum_val_contact_pulse;
    if (pulse) {
        // A pulse closes the contact for one cycle. The first cycle closes it and sets the count
        // to 1; the next sees that count, puts the button back to auto or off and marks the pulse
        // as done, which opens the contact even if the output is still on.
        if (c.prev.no_of_on_cycles > 0) {
            put(button_item(c.i, s.whirlpool_active), s.go_back_to_button_state_enum_val);
            s.no_of_on_cycles = 0;
            s.pulse_done = TRUE;
        } else if ((s.switchout_is_on && !c.prev.switchout_is_on) ||
                   (s.ext_timer.active && !s.ext_timer.active_last_cycle) ||
                   (s.menu_timer.active && !s.menu_timer.active_last_cycle)) {
            // Only a start arms a new pulse: the output coming on, or a timer that was not running
            // at the end of the previous cycle.
            s.pulse_done = FALSE;
        }
    }
    if (!s.switchout_is_on) {
        switch_off(c, relay);
        return;
    }
    const s16_t limit_min = number(c.ids.max_on_period_id);
    if (!s.on_period_alarm && limit_min > 0 && s.time_limited_on) {
        // The sum stops growing at the maximum, so a long on period cannot wrap it back below the
        // limit.
        if (s.on_period_in_ms <= SWITCHOUT_ON_PERIOD_MAX_MS) {
            s.on_period_in_ms += dt_ms;
        }
        // A limit of 10 minutes raises the alarm once 600000 ms are collected. A limit of 0 or
        // less switches the supervision off.
        if (s.on_period_in_ms >= static_cast<u32_t>(limit_min) * MS_PER_MIN) {
            s.on_period_alarm = TRUE;
        }
    } else if (!s.time_limited_on) {
        s.on_period_alarm = FALSE;
        s.on_period_in_ms = 0;
    }
    if (s.on_period_alarm) {
        // Overrules what decide has set: the output counts as blocked and off from here on, and
        // the dosing block that follows sees it as off. The alarm is latched, so the next cycles
        // end here too while the switch program goes on asking for on.
        s.blocked_by_on_time_alarm = TRUE;
        s.controlling_function = e_switchout_function_blocked_on_time;
        s.switchout_blocked = TRUE;
        s.switchout_is_on = FALSE;
        switch_off(c, relay);
        return;
    }
    s.blocked_by_on_time_alarm = FALSE;
    // After the pulse the relay is open while the output still counts as on, for its on/off item
    // as well as for logic links.
    if (pulse && s.pulse_done) {
        d_out_set_enum_off(relay);
    } else {
        d_out_set_enum_on(relay);
        if (pulse) {
            s.no_of_on_cycles++;
        }
    }
    put_on_off(c.ids.on_off_id, true);
    s.whirlpool_on = TRUE;
}

void dosing_block(T_context& c, u32_t dt_ms) {
    T_switchout_state& s = c.s;
    const bool blocking_state_on = choice(c.ids.block_dosing_state_id) == e_enum_val_output_on;
    // The output blocks dosing while its state equals the configured one, so an output can also
    // block by being off. This needs the final state and therefore runs after drive_relay.
    s.is_blocking_dosing =
        (yes(c.ids.block_dosing_id) && (s.switchout_is_on ? blocking_state_on : !blocking_state_on)) ? TRUE
                                                                                                     : FALSE;
    const u32_t lag_ms = static_cast<u32_t>(number(c.ids.block_lag_time_id)) * MS_PER_MIN;
    if (s.is_blocking_dosing) {
        s.block_lag_time_running = FALSE;
        s.elapsed_block_lag_time_in_ms = 0;
    } else if (c.prev.is_blocking_dosing && lag_ms > 0) {
        // The lag starts in the cycle in which the block ends and is counted from the next one.
        // With 5 minutes, dosing stays blocked until another 300000 ms are collected, because
        // switchout_is_blocking_dosing treats the lag like a block.
        s.block_lag_time_running = TRUE;
        s.elapsed_block_lag_time_in_ms = 0;
    } else if (s.block_lag_time_running) {
        s.elapsed_block_lag_time_in_ms += dt_ms;
        if (s.elapsed_block_lag_time_in_ms >= lag_ms) {
            s.block_lag_time_running = FALSE;
        }
    }
}

void availability(T_context& c) {
    const bool available = Config_check_condition(SESSION_LOCAL, c.ids.available_condition);
    if (c.i != WHIRLPOOL_OUTPUT) {
        put(c.ids.available_id, available ? e_enum_val_yes : e_enum_val_no);
        return;
    }
    const bool whirlpool = Config_check_condition(SESSION_LOCAL, e_c_out4_whirlpool);
    put(e_enum_var_whirlpool_available, whirlpool ? e_enum_val_yes : e_enum_val_no);
    // Output 4 appears either as whirlpool or as ordinary output, not as both.
    put(c.ids.available_id, (available && !whirlpool) ? e_enum_val_yes : e_enum_val_no);
}

} // namespace

// ---- Lifecycle ----

void switchout_init_module(s16_t i) {
    if (!in_range(i)) {
        return;
    }
    T_switchout_state& s = switchout_state[i];
    s = T_switchout_state{};
    // Until its first cycle the output counts as blocked and off.
    s.switchout_blocked = TRUE;
    s.controlling_function = e_switchout_function_none;
    s.switchout_mode = e_enum_val_timer;
    s.button_state_enum_val = e_enum_val_off;
    s.mode_set_by_active_program_enum_val = e_enum_val_inactive;
    for (T_program_state& p : s.program_state) {
        p.last_condition_state_unknown = TRUE;
        p.last_input_enum_val = e_enum_val_in_none;
        p.input_enum_val = e_enum_val_in_none;
        // No program matches this type, so the first cycle of a button program merely records the
        // counter and does not take its start value for a press.
        p.last_input_type_enum_val = e_enum_val_invalid;
        p.program_type = e_enum_val_inactive;
    }
    const T_switchout_ids& ids = c_switchout_ids[i];
    const E_Hmi_Enum_value_id b = choice(button_item(i, is_whirlpool(i)), e_enum_button_off);
    const bool active = choice(ids.active_id) == e_enum_val_active;
    // Gives the on/off item a value that fits the button before the first cycle works out the real
    // state.
    put_on_off(ids.on_off_id, active && b != e_enum_button_auto && b != e_enum_button_off);
    s.go_back_to_button_state_enum_val =
        (active && b == e_enum_button_auto) ? e_enum_button_auto : e_enum_button_off;
}

void switchout_init() {
    for (s16_t i = 0; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        switchout_init_module(i);
    }
    for (s16_t k = 0; k < SWITCHOUT_NO_OF_RELAYS; k++) {
        output_used[k] = output_allocated[k] = FALSE;
    }
    // Makes the first cycle report an elapsed time of 0 instead of the time since the tick counter
    // started.
    switchout_first_run = TRUE;
    switchout_last_ms_ticks = 0;
    btc_init();
    backwash_init();
    pump_init();
    solar_init();
    heating_init();
    inputs_init();
    flock_init();
}

// Each call moves the reference tick, so it must be called once per cycle; a second call would
// take time away from the first one's successor.
u32_t switchout_time_since_last_call_in_ms() {
    const u32_t now = timer_get_ms_ticks();
    const u32_t dt =
        switchout_first_run ? 0 : now - switchout_last_ms_ticks; // unsigned: right across the wrap
    switchout_first_run = FALSE;
    switchout_last_ms_ticks = now;
    return dt;
}

void switchout_cycle() {
    threading_guard hold;
    // Read even when control is blocked, so that the blocked time is not added to on times and lag
    // times in one step afterwards. The countdown timers use their own ticks and do run on
    // meanwhile.
    const u32_t dt = switchout_time_since_last_call_in_ms();
    if (!Hmi_Session_control_blocked()) {
        // The claims are cleared first, renewed by the modules as they run, and whatever is left
        // unclaimed is switched off at the end. A module that drives a relay without claiming it
        // loses it in the last step.
        switchout_set_all_outputs_unused();
        // Balance tank, backwash and pump come before the outputs because the programs and blocks
        // of the outputs ask for their requests and modes.
        btc_main(dt);
        backwash_main(dt);
        pump_main(dt);
        switchout_main(dt);
        solar_main();
        heating_main();
        inputs_main(static_cast<s32_t>(dt));
        switchout_set_unused_outputs_off();
    }
    // Triggered in blocked cycles as well, since the thread is alive then.
    Hmi_watchdog_trigger(e_hmi_t_switchout);
}

void* switchout_thread(void*) {
    pthread_setname_np(pthread_self(), "switchout");
    // The outputs depend on settings from the database, so nothing is switched before it is ready.
    // The watchdog is served while waiting.
    while (!Hmi_Database_init_done()) {
        usleep(1000000);
        Hmi_watchdog_trigger(e_hmi_t_switchout);
    }
    usleep(5000000);
    // The settling time of 10 s is split in two so that the watchdog is triggered in between.
    Hmi_watchdog_trigger(e_hmi_t_switchout);
    usleep(5000000);
    for (;;) {
        // A cycle takes this second plus its own work, which is why the elapsed time is measured
        // and not assumed.
        usleep(1000000);
        switchout_cycle();
    }
    return nullptr;
}

err_code_t switchout_create_thread() {
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, switchout_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create switch-output thread: %d (%s)\n", rc, "switchout_create_thread");
        return e_err_failure;
    }
    // No handle is kept and nobody joins the thread, which runs in an endless loop.
    pthread_detach(thread);
    return e_err_ok;
}

void switchout_main(u32_t dt_ms) {
    // The ascending order is part of the behaviour: a logic link to a lower output reacts in the
    // same cycle, one to a higher output a cycle later.
    for (s16_t i = 0; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        switchout_process(i, dt_ms);
    }
    flock_process(dt_ms);
}

void switchout_process(s16_t i, u32_t dt_ms) {
    if (!in_range(i)) {
        return;
    }
    const T_switchout_state& prev = switchout_state[i];
    // The copy carries over what must last; the assignments below clear only what each cycle
    // decides anew.
    T_switchout_state s = prev;
    T_context c{i, c_switchout_ids[i], prev, s, timer_get_ms_ticks()};
    s.controlling_function = e_switchout_function_default_off;
    s.switchout_mode = e_enum_val_timer;
    s.switchout_is_on = s.switchout_blocked = s.time_limited_on = FALSE;
    s.whirlpool_on = s.heat_whirlpool = s.switch_heat_whirlpool = s.menu_timer_heat_whirlpool = FALSE;
    s.button_heat_whirlpool = s.timer_heat_whirlpool = s.ext_timer_heat_whirlpool = FALSE;
    s.whirlpool_active = is_whirlpool(i) ? TRUE : FALSE;

    s.switchout_inactive = choice(c.ids.active_id) != e_enum_val_active ? TRUE : FALSE;
    if (s.switchout_inactive) {
        // The button of an inactive output is held at off, so the output does not come on by
        // itself when it is activated again.
        put(c.ids.button_set_id, e_enum_button_off);
    }
    read_blocks(c);
    T_result decided = T_result::none;
    // The order of these steps matters. Programs may start a timer or set a latch, the button and
    // clock steps may take the latch back, and decide needs the outcome of them all. The blocks
    // only have to be read before decide.
    run_programs(c, decided);
    run_timers(c);
    read_button(c);
    run_clock_timers(c);
    decide(c, decided);
    drive_relay(c, dt_ms);
    if (i == WHIRLPOOL_OUTPUT) {
        put_on_off(e_enum_var_whirlpool_on_off, s.whirlpool_on && s.whirlpool_active);
        put_on_off(e_enum_var_whirlpool_heating_on_off, s.heat_whirlpool && s.whirlpool_active);
    }
    dosing_block(c, dt_ms);
    availability(c);
    // Written after drive_relay, which needs the old values to recognise a timer start.
    s.menu_timer.active_last_cycle = s.menu_timer.active;
    s.ext_timer.active_last_cycle = s.ext_timer.active;
    s.switchout_initialized = TRUE;
    switchout_state[i] = s;
}

// ---- Relay claims ----

err_code_t switchout_set_output_used(E_Hmi_Enum_value_id output) {
    const s16_t k = relay_index(output);
    if (k >= 0) {
        output_used[k] = output_allocated[k] = TRUE;
    }
    // A value that names no relay, such as none, is a normal setting and not an error here.
    return e_err_ok;
}

err_code_t switchout_output_allocated(E_Hmi_Enum_value_id output, boolean_t* p_allocated) {
    // For an unknown relay the answer is FALSE together with e_err_failure, so the caller can tell
    // it from a free one.
    const s16_t k = relay_index(output);
    *p_allocated = k >= 0 ? output_allocated[k] : FALSE;
    return k >= 0 ? e_err_ok : e_err_failure;
}

void switchout_set_all_outputs_unused() {
    const E_Hmi_Enum_value_id ph = choice(e_enum_ph_dos_config);
    for (s16_t k = 0; k < SWITCHOUT_NO_OF_RELAYS; k++) {
        // Relays with a fixed purpose are claimed here according to the configuration. Without
        // that, switchout_set_unused_outputs_off would open them at the end of the cycle unless
        // another step had claimed them.
        bool keep = false;
        switch (c_output_id[k]) {
        case e_enum_val_out_ph_plus:
            // The combined plus/minus configuration keeps both pH relays, a single one only its
            // own.
            keep = ph == e_enum_val_dplusminus || ph == e_enum_val_dplus;
            break;
        case e_enum_val_out_ph_minus:
            keep = ph == e_enum_val_dminus || ph == e_enum_val_dplusminus;
            break;
        case e_enum_val_out_disinfection:
            keep = true;
            break;
        case e_enum_val_out_alarm:
            keep = yes(e_enum_alarm_use_relay);
            break;
        default:
            break;
        }
        output_used[k] = keep ? TRUE : FALSE;
        // Without keep, the allocation is left standing until the end of the cycle shows whether
        // someone claimed the relay.
        if (keep) {
            output_allocated[k] = TRUE;
        }
    }
}

void switchout_set_unused_outputs_off() {
    for (s16_t k = 0; k < SWITCHOUT_NO_OF_RELAYS; k++) {
        // A relay that an output gave up through a changed setting goes off here in its first
        // cycle without a claim.
        if (!output_used[k]) {
            output_allocated[k] = FALSE;
            d_out_set_enum_off(c_output_id[k]);
        }
    }
}

// ---- Timers ----

err_code_t switchout_menu_timer_start(s16_t i) {
    if (!in_range(i)) {
        return e_err_range;
    }
    T_switchout_state& s = switchout_state[i];
    // A running external timer has precedence; the call then changes nothing and still reports
    // success.
    if (s.ext_timer.active) {
        return e_err_ok;
    }
    s.ext_button_switches_on = s.ext_button_switches_off = FALSE;
    // the setting has one decimal
    s.menu_timer.remaining_time_ms =
        static_cast<u32_t>(number(c_switchout_ids[i].menu_timer_id)) * MS_PER_MIN / 10;
    // A setting of 15, meaning 1.5 minutes, has given 90000 ms. The tick must be set along with
    // it, or the first count would subtract the time since the timer last ran.
    s.menu_timer.last_ms_ticks = timer_get_ms_ticks();
    s.menu_timer.active = TRUE;
    Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(EVENT_OUTPUT_TIMER + i));
    // Shows the new state at once; the relay itself follows in the next cycle, which also corrects
    // the item if a block prevents switching on.
    put_on_off(c_switchout_ids[i].on_off_id, true);
    return e_err_ok;
}

err_code_t switchout_menu_timer_stop(s16_t i) {
    if (!in_range(i)) {
        return e_err_range;
    }
    switchout_state[i].menu_timer.active = FALSE;
    switchout_state[i].menu_timer.remaining_time_ms = 0;
    Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(EVENT_OUTPUT_TIMER + i));
    // Only a preliminary display: the next cycle sets it on again if another source keeps the
    // output on.
    put_on_off(c_switchout_ids[i].on_off_id, false);
    return e_err_ok;
}

boolean_t switchout_menu_timer_active(s16_t i) {
    return in_range(i) ? switchout_state[i].menu_timer.active : FALSE;
}

err_code_t switchout_ext_timer_start(s16_t program, s16_t i) {
    if (!in_range(i) || program < 0 || program >= SWITCHOUT_NO_OF_PROGRAMS) {
        return e_err_range;
    }
    T_switchout_state& s = switchout_state[i];
    // A timer already running is neither restarted nor extended.
    if (!s.ext_timer.active) {
        s.ext_timer.remaining_time_ms =
            static_cast<u32_t>(number(c_switchout_ids[i].program[program].ext_timer_id)) * MS_PER_MIN;
        s.ext_timer.last_ms_ticks = timer_get_ms_ticks();
        s.ext_timer.active = TRUE;
        put_on_off(c_switchout_ids[i].on_off_id, true);
    }
    return e_err_ok;
}

err_code_t switchout_ext_timer_stop(s16_t i) {
    if (!in_range(i)) {
        return e_err_range;
    }
    switchout_state[i].ext_timer.active = FALSE;
    switchout_state[i].ext_timer.remaining_time_ms = 0;
    put_on_off(c_switchout_ids[i].on_off_id, false);
    return e_err_ok;
}

static s32_t seconds_of(clock_time_t t) {
    return t.h * 3600 + t.min * 60 + t.s;
}

boolean_t switchout_check_interval(b32_t days, const date_time_t& now, clock_time_t on, clock_time_t off) {
    const s32_t t = seconds_of(now.time), t_on = seconds_of(on), t_off = seconds_of(off);
    // Equal times mean an empty interval, not a whole day.
    if (t_on == t_off) {
        return FALSE;
    }
    // The modulo maps a day number 7 to 0, so bit 0 of days stands for both. Adding 6 steps back
    // one day without going negative: day 0 gives 6.
    const u16_t today = now.day_of_week % 7;
    const u16_t yesterday = (today + 6) % 7;
    const bool today_set = ((days >> today) & 1U) != 0;
    const bool yesterday_set = ((days >> yesterday) & 1U) != 0;
    if (t_off > t_on) {
        // Both ends belong to the interval, to the second.
        return (today_set && t >= t_on && t <= t_off) ? TRUE : FALSE;
    }
    // The interval runs over midnight and belongs to the day on which it starts. With 22:00 to
    // 06:00 and only bit 1 set, it is on from 22:00 of day 1 until 06:00 of day 2, but not in the
    // early hours of day 1.
    return ((today_set && t >= t_on) || (yesterday_set && t <= t_off)) ? TRUE : FALSE;
}

boolean_t switchout_check_on_off_interval(E_Hmi_Enum_value_id mode, const date_time_t& now,
                                          clock_time_t on_time, s16_t on_min, s16_t off_min) {
    if (mode != e_enum_val_active) {
        // Without interval mode there are no phases, and the daily window alone counts.
        return TRUE;
    }
    const s32_t period = on_min + off_min;
    if (period <= 0) {
        return TRUE; // limits keep both at least 1; a broken value never divides by zero
    }
    // Counts in whole minutes from the start of the window, so the first on phase begins with it.
    // A start at 22:00 seen at 00:30 gives 30 - 1320 = -1290, corrected to 150; with 10 minutes on
    // and 20 off, 150 % 30 = 0 lies in the on phase.
    s32_t m = (now.time.h * 60 + now.time.min) - (on_time.h * 60 + on_time.min);
    if (m < 0) {
        m += 1440;
    }
    return (m % period) < on_min ? TRUE : FALSE;
}

// ---- Queries ----

err_code_t switchout_get_status(s16_t i, c8_t* text, s16_t* p_status, boolean_t* p_off, s16_t* p_function) {
    if (!in_range(i)) {
        return e_err_range;
    }
    // Reads the stored result of the last finished cycle. text must have room for a string_100_t,
    // since the lengths below are computed from that size.
    const T_switchout_state& s = switchout_state[i];
    *p_status = s.switchout_mode == e_enum_val_on       ? e_switchout_status_on
                : s.switchout_mode == e_enum_val_timer  ? e_switchout_status_timer
                : s.switchout_mode == e_enum_val_prog_t ? e_switchout_status_prog_t
                                                        : e_switchout_status_other;
    *p_off = s.switchout_is_on ? FALSE : TRUE;
    *p_function = s.controlling_function;
    string_100_t name = "";
    Hmi_Text_get_value(c_switchout_ids[i].name_id, name);
    // The helper appends, so the buffer must hold an empty string first.
    text[0] = '\0';
    Hmi_html_append_escaped(text, sizeof(string_100_t), name);
    c8_t suffix[sizeof(string_100_t) + 8] = ""; // room for " (" and ")" around a full label
    if (s.switchout_blocked) {
        string_100_t label = "";
        Hmi_Label_get_label(e_label_blocked, label);
        snprintf(suffix, sizeof suffix, " (%s)", label);
    } else if (i == WHIRLPOOL_OUTPUT && s.whirlpool_active && s.whirlpool_on) {
        if (s.heat_whirlpool) {
            // The setpoint is in tenths: 365 is shown as 36.5.
            snprintf(suffix, sizeof suffix, " (%2.1f\u00b0C)", number(e_num_whirlpool_setpoint) / 10.0);
        } else {
            snprintf(suffix, sizeof suffix, " ");
        }
    }
    const size_t len = strlen(text);
    // The suffix gets only the room the escaped name has left and is cut off if it is longer.
    snprintf(text + len, sizeof(string_100_t) - len, "%s", suffix);
    return e_err_ok;
}

err_code_t switchout_get_on_period_alarm(s16_t i, boolean_t* p_alarm) {
    if (!in_range(i)) {
        return e_err_range;
    }
    *p_alarm = switchout_state[i].on_period_alarm;
    return e_err_ok;
}

err_code_t switchout_quit_on_period_alarm(s16_t i) {
    if (!in_range(i)) {
        return e_err_range;
    }
    T_switchout_state& s = switchout_state[i];
    s.on_period_alarm = s.blocked_by_on_time_alarm = FALSE;
    // The sum is cleared with the alarm; otherwise the next cycle would raise it again at once. If
    // the switch program still asks for on, a full new on period begins.
    s.on_period_in_ms = 0;
    return e_err_ok;
}

boolean_t switchout_is_on(s16_t i) {
    return in_range(i) ? switchout_state[i].switchout_is_on : FALSE;
}

boolean_t switchout_is_blocking_dosing() {
    for (const T_switchout_state& s : switchout_state) {
        // One output is enough, and its lag time counts like the block itself.
        if (s.is_blocking_dosing || s.block_lag_time_running) {
            return TRUE;
        }
    }
    return FALSE;
}

boolean_t switchout_whirlpool_blocks_dosing() {
    return (yes(e_enum_whirlpool_blocks_dosing) && switchout_whirlpool_active()) ? TRUE : FALSE;
}

boolean_t switchout_whirlpool_active() {
    return switchout_state[WHIRLPOOL_OUTPUT].whirlpool_on;
}

boolean_t switchout_whirlpool_heating_active() {
    return switchout_state[WHIRLPOOL_OUTPUT].heat_whirlpool;
}

boolean_t switchout_out10_in_overflow_mode() {
    const E_Hmi_Enum_value_id f = choice(e_enum_out10_function);
    const bool on = switchout_state[OVERFLOW_OUTPUT].switchout_is_on;
    // The same mapping as in valve: on means overflow in the overflow function, off means overflow
    // in the floor drain function. In the universal function the answer is FALSE.
    return ((f == e_enum_val_out_function_overflow && on) ||
            (f == e_enum_val_out_function_floor_drain && !on))
               ? TRUE
               : FALSE;
}

boolean_t switchout_out10_backwash_in_overflow_mode() {
    return choice(e_enum_backwash_overflow_mode) == e_enum_val_mode_overflow ? TRUE : FALSE;
}

boolean_t switchout_out10_backwash_program_active() {
    const T_switchout_ids& ids = c_switchout_ids[OVERFLOW_OUTPUT];
    // Answers from the settings alone: a backwash program is configured and output 10 works as a
    // valve. Whether a backwash is running does not matter.
    if (choice(ids.active_id) != e_enum_val_active ||
        choice(e_enum_out10_function, e_enum_val_out_function_universal) ==
            e_enum_val_out_function_universal) {
        return FALSE;
    }
    for (const T_switchout_program_ids& p : ids.program) {
        if (choice(p.type_id) == e_enum_val_backwash) {
            return TRUE;
        }
    }
    return FALSE;
}

// The output's remote access is left as it was: resetting the safety settings must not
// open remote switching of the relay.
err_code_t switchout_reset_safety(T_Hmi_item_id popup_id) {
    for (const T_switchout_safety_item_ids& row : c_switchout_safety_item_ids) {
        // The second test keeps e_no_item from matching a row that has no popup item of its own.
        if (row.safety_popup_item_id != popup_id || popup_id == e_no_item) {
            continue;
        }
        T_Hmi_Enum_save_bracket once;
        // The output's menu asks for no code again (its level item back to level 0).
        put(row.menu_code_active_item_id, e_enum_val_user_level_0);
        put(row.buttons_in_context_menu_item_id, e_enum_val_yes);
        put(row.buttons_in_mode_menu_item_id, e_enum_val_yes);
        put(row.show_popups_item_id, e_enum_val_no);
        return e_err_ok;
    }
    return e_err_range;
}
