// Backwash state machine. One sub-state step per cycle; the parameters are read at each start,
// the schedule and trigger items every idle cycle.
#include "backwash_if.h"

#include <cstdio>
#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "pump_if.h"
#include "rtc_if.h"
#include "switchout_if.h"

namespace {

constexpr s16_t SESSION_LOCAL = 0;
// home-box icon states
constexpr u16_t MODE_AUTO = 0, MODE_OFF = 2;
constexpr u16_t LED_GREEN_ON = 0, LED_GREEN_OFF = 1, LED_YELLOW = 2;
// Two hours. backwash_get_status counts down from the same limit, written there as 7200 seconds,
// so the two must change together.
constexpr s32_t FILL_TIMEOUT_MS = 7200000;
constexpr s32_t FOLLOW_WARN_MS = 5000, FOLLOW_TIMEOUT_MS = 30000;
// Stands for "no date": date_of falls back to it and the reset functions store it. It is a real
// calendar day, so day_number takes it without a special case; whether the last date means
// anything is told by e_enum_first_backwash_done.
constexpr date_t c_no_date = {1, 1, 2023};

// The settings of one run, copied by read_parameters when backwash_start begins it, so that a
// change of times or pump modes during a run waits for the next one. The relays are the exception:
// backwash_process looks up which ones to drive anew in every cycle.
typedef struct S_backwash_parameters {
    E_Hmi_Enum_value_id backwash_pump_mode, rinse_pump_mode, backwash_output, rinse_output, compressor_output,
        backwash_overflow_mode;
    // Times in 0.1 min become milliseconds by a factor of 6000: 25 means 2.5 min, or 150000 ms.
    // The largest s16_t value gives 196602000 ms, which still fits s32_t.
    s16_t pump_pause_before_switching_in_s, pump_pause_after_switching_in_s, compressor_lead_time_in_0_1_min,
        empty_filter_time_in_0_1_min, backwash_time_in_0_1_min, rinse_time_in_0_1_min, btc_min_level;
    boolean_t fill_before_backwash_used, compressor_used, empty_filter_used, backwash_used, rinse_used;
} S_backwash_parameters;

// What the state machine carries from one cycle to the next. The steps set the output flags and
// requests here; the relays follow at the end of the same backwash_process call.
typedef struct S_backwash_status {
    boolean_t backwash_is_enabled, backwash_is_in_auto_mode, backwash_output_on, rinse_output_on,
        compressor_output_on, request_overflow_mode, request_floor_drain, state_timer_stopped,
        overflow_or_floor_drain_is_correct, pump_speed_is_correct, filling_up_tank;
    E_backwash_state state;
    E_sub_state sub_state;
    // state_action_time is the moment of the switch and state_duration the end of the state, both
    // measured against state_expired_time. The blocked time is counted apart because the state
    // timer stands still while the run waits for something.
    s32_t state_duration_in_ms, state_action_time_in_ms, state_expired_time_in_ms,
        blocked_timeout_expired_time_in_ms;
    E_Hmi_Enum_value_id requested_pump_speed;
    T_Hmi_item_id label_id;
    u16_t mode_icon, status_icon;
    // The first flag is set during a run, the second during the lag after it; dosing is blocked
    // while either is set.
    boolean_t is_blocking_dosing, block_lag_time_running;
    s32_t elapsed_block_lag_time_in_ms;
} S_backwash_status;

// A trigger condition taken only after it has lasted its delay; a rising edge starts a run.
typedef struct T_trigger {
    // known is false until the first sample has been taken. edge_memory holds the state of the
    // last evaluation, but backwash_process forces it to true while a run is on.
    bool known, state, edge_memory;
    u32_t changing_ms;
} T_trigger;

// Indexed by E_backwash_state, so the entries must stay in the order of that enum; a new state
// needs its label at the same position.
constexpr T_Hmi_item_id c_backwash_state_label[e_backwash_state_max] = {
    e_label_backwash_idle,
    e_label_backwash_idle,
    e_label_fill_balance_tank,
    e_label_compressor_lead_time,
    e_label_switch_to_overflow,
    e_label_backwash_switch_to_backwash,
    e_label_backwash_empty_filter,
    e_label_backwash_backwash,
    e_label_backwash_switch_to_rinse,
    e_label_backwash_rinse,
    e_label_backwash_switch_filter,
};

S_backwash_parameters s_par;
S_backwash_status s_bw;
boolean_t s_current_backwash_is_planned = FALSE;
bool s_last_date_written = false; // this run has stored its date
// Keeps switch_to_filter_step from recording an aborted run as a backwash that was done.
bool s_aborted = false;
T_trigger s_input_trigger, s_level_trigger;
// The date of the current cycle, set at the top of backwash_process. The schedule, the done date
// and the failed date all use it, so they agree within one cycle.
date_t s_today = c_no_date;
// Called when a run turns back to filtering, whether it came through the rinse state,
// backwash_stop or backwash_abort. The switch back itself is still to come at that moment.
void (*s_end_listener)() = nullptr;

// ---- Item access ----

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

date_t date_of(T_Hmi_item_id id) {
    date_t d = c_no_date;
    if (dataserver_get_date(id, &d) != e_err_ok) {
        d = c_no_date;
    }
    return d;
}

// The first item is written only when the date differs, because set_next_backwash_date comes here
// in every idle cycle. The copy is set each time.
void store_date(T_Hmi_item_id id, T_Hmi_item_id copy_id, const date_t& d) {
    const date_t old = date_of(id);
    if (old.d != d.d || old.m != d.m || old.y != d.y) {
        dataserver_set_date(id, &d);
    }
    dataserver_set_date_temp(copy_id, &d);
}

// ---- Calendar: dates as day numbers, weekday 0 = Monday ----

s32_t day_number(const date_t& d) {
    // Years are counted from March, so a leap day is the last day of its year and does not shift
    // the months after it. January and February therefore belong to the year before.
    const s32_t m = d.m, y = static_cast<s32_t>(d.y) - (m <= 2 ? 1 : 0);
    const s32_t era = (y >= 0 ? y : y - 399) / 400;
    const s32_t yoe = y - era * 400;
    // Days since 1 March. With March as month 0, (153 * month + 2) / 5 gives the days before a
    // month: 31 for April (155 / 5) and 306 for January (1532 / 5).
    const s32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<s32_t>(d.d) - 1;
    const s32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years of 146097 days; the last constant makes 1 January 1970 day 0. For that
    // date y is 1969, era 4, yoe 369 and doy 306, so doe is 135080, and 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + doe - 719468;
}

// The inverse of day_number, by the same eras and March years. Day 0 gives doe 135080, yoe 369,
// doy 306 and mp 10, hence day 1, month 1 and year 369 + 1600 + 1 = 1970.
date_t date_from(s32_t n) {
    n += 719468;
    const s32_t era = (n >= 0 ? n : n - 146096) / 146097;
    const s32_t doe = n - era * 146097;
    // The leap days are taken out before the division by 365; otherwise the last days of a
    // four-year group could slip into the next year.
    const s32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const s32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const s32_t mp = (5 * doy + 2) / 153;
    const s32_t d = doy - (153 * mp + 2) / 5 + 1;
    const s32_t m = mp + (mp < 10 ? 3 : -9);
    return {static_cast<u16_t>(d), static_cast<u16_t>(m), static_cast<u16_t>(yoe + era * 400 + (m <= 2 ? 1 : 0))};
}

s32_t weekday(s32_t n) {
    // The second modulo keeps days before 1970 within 0 to 6: n = -4 gives -1, then 6, a Sunday.
    return ((n + 3) % 7 + 7) % 7; // 1 January 1970 was a Thursday
}

// The first selected weekday on or after day n.
s32_t first_selected_from(s32_t n, b32_t days) {
    // Seven days in a row cover every weekday, so with at least one of the bits 0 to 6 set the
    // loop finds a day. Day n itself comes back only if it is selected or the mask is empty.
    for (s32_t k = 0; k < 7; k++) {
        if ((days >> weekday(n + k)) & 1U) {
            return n + k;
        }
    }
    return n;
}

// ---- Schedule ----

err_code_t set_next_backwash_date() {
    // Plans anew from the stored last date in every idle cycle, so changed settings or a changed
    // clock take effect at once. First comes the date from weekdays and cycle, then the minimum
    // interval after an unplanned backwash, then the skipping of a failed day. On a failure the
    // stored next date stays as it is, and idle_step ignores it.
    b32_t days = 0;
    Hmi_Enum_get_value_bitfield(e_enum_backwash_day_of_week, &days);
    // Bit 0 is Monday, as in weekday(). With no day selected nothing can be planned, but the
    // triggers can still start a run.
    days &= 0x7F;
    if (days == 0) {
        return e_err_failure;
    }
    const s32_t today = day_number(s_today);
    s32_t next = 0;
    bool after_last = false;
    s32_t last = day_number(date_of(e_date_backwash_last_date));
    if (choice(e_enum_first_backwash_done) == e_enum_val_yes && last > today && last - today <= 7) {
        // The clock went back a little past the last backwash (set by hand): the next one
        // follows that backwash rather than repeating it.
        next = first_selected_from(last + 1, days);
    } else {
        // A last date more than a week ahead is no small clock correction, so it is dropped. The
        // reset sets e_enum_first_backwash_done to no, which is why the next condition reads it
        // again. last keeps its old value but is used from here on only when after_last is set.
        if (choice(e_enum_first_backwash_done) == e_enum_val_yes && last > today) {
            backwash_reset_last_backwash_date();
        }
        if (choice(e_enum_first_backwash_done) != e_enum_val_yes) {
            next = first_selected_from(today, days);
        } else {
            after_last = true;
            const s32_t l = weekday(last);
            s32_t later_day = -1;
            // Looks for a further selected day later in the week of the last backwash; -1 means
            // there is none.
            for (s32_t d = l + 1; d < 7 && later_day < 0; d++) {
                if ((days >> d) & 1U) {
                    later_day = d;
                }
            }
            const bool several = __builtin_popcount(days) >= 2;
            if (several && l < 6 && later_day >= 0) {
                // Further days of the same week do not wait for the cycle. With Monday and
                // Thursday selected, the last backwash on Monday and today a Tuesday, the next is
                // today + (3 - 1), the Thursday.
                next = today + (later_day - weekday(today));
            } else {
                s32_t n = 0;
                switch (choice(e_enum_backwash_cycle, e_enum_val_1_week)) {
                case e_enum_val_1_week:
                    n = 1;
                    break;
                case e_enum_val_2_weeks:
                    n = 2;
                    break;
                case e_enum_val_3_weeks:
                    n = 3;
                    break;
                default:
                    return e_err_failure;
                }
                s32_t d0 = 0;
                // Ends within the seven bits because an empty mask has already returned.
                while (((days >> d0) & 1U) == 0) {
                    d0++;
                }
                // The first selected weekday, n weeks after the week of the last backwash. With
                // Monday and Thursday selected, a cycle of two weeks and the last one on a
                // Thursday, this is last + (0 - 3) + 14, the Monday eleven days later.
                next = last + (d0 - l) + 7 * n;
            }
            // a date that has passed (a missed day) is planned again from today on
            if (next < today) {
                next = first_selected_from(today, days);
            }
        }
    }
    // After an unplanned backwash the planned one keeps a minimum distance and moves to a selected
    // weekday. Unplanned on Tuesday, an interval of 4 days and Monday and Thursday selected:
    // Thursday is too early, the earliest day is Saturday, so it becomes Monday.
    if (after_last && choice(e_enum_last_backwash_was_unplanned) == e_enum_val_yes) {
        const s32_t earliest = last + number(e_num_backwash_min_interval);
        if (earliest > next) {
            next = first_selected_from(earliest, days);
        }
    }
    // a failed day is not tried again
    if (next == day_number(date_of(e_date_backwash_failed_date))) {
        next = first_selected_from(today + 1, days);
    }
    store_date(e_date_backwash_next_date, e_date_backwash_next_date_var, date_from(next));
    return e_err_ok;
}

// Stays true from the set time until midnight, so a plant put into automatic mode later that day
// still starts its run. What ends it is the next date moving on, once the run has stored its date
// as done or failed.
bool is_backwash_due(const date_time_t& now) {
    const date_t next = date_of(e_date_backwash_next_date);
    if (day_number(next) != day_number(now.date)) {
        return false;
    }
    clock_time_t at{};
    dataserver_get_time(e_time_backwash, &at);
    return static_cast<s32_t>(now.time.h) * 3600 + now.time.min * 60 + now.time.s >=
           static_cast<s32_t>(at.h) * 3600 + at.min * 60 + at.s;
}

// ---- Triggers ----

bool rising_edge(T_trigger& t, bool condition, s32_t delay_ms, u32_t dt_ms) {
    // The first sample is taken over without the delay. After that a change in either direction
    // has to last for the delay.
    if (!t.known) {
        t.known = true;
        t.state = condition;
        t.changing_ms = 0;
    } else if (condition != t.state) {
        // The cycle that first sees the change already counts: with a delay of 5 s and cycles of 1
        // s the new state is taken in the fifth cycle.
        t.changing_ms += dt_ms;
        if (t.changing_ms >= static_cast<u32_t>(delay_ms > 0 ? delay_ms : 0)) {
            t.state = condition;
            t.changing_ms = 0;
        }
    } else {
        // A condition that falls back before its time is up starts again from zero, so short
        // pulses do not add up.
        t.changing_ms = 0;
    }
    const bool edge = t.state && !t.edge_memory;
    t.edge_memory = t.state;
    return edge;
}

bool triggered_by_input(u32_t dt_ms) {
    const E_Hmi_Enum_value_id input = choice(e_enum_backwash_trigger_input, e_enum_val_in_none);
    if (input == e_enum_val_in_none) {
        // Forgets the old input, so that an input chosen later starts from its own first sample.
        s_input_trigger = T_trigger{};
        return false;
    }
    const bool on = d_in_read_enum(input) == TRUE;
    const bool condition = choice(e_enum_backwash_trigger_state, e_enum_val_on) == e_enum_val_on ? on : !on;
    return rising_edge(s_input_trigger, condition, number(e_num_backwash_in_trigger_delay, 5) * 1000, dt_ms);
}

bool triggered_by_btc(u32_t dt_ms) {
    // With either setting off the condition counts as false, so the trigger falls back after its
    // delay and can rise again later.
    const bool watched = choice(e_enum_btc_active) == e_enum_val_active &&
                         choice(e_enum_backwash_btc_level_active) == e_enum_val_active;
    const bool condition =
        watched && number(e_num_btc_level) >= number(e_num_backwash_btc_trigger_level, 80);
    return rising_edge(s_level_trigger, condition, number(e_num_backwash_btc_trigger_delay, 5) * 1000, dt_ms);
}

// ---- Steps ----

void read_parameters() {
    S_backwash_parameters& p = s_par;
    p.backwash_pump_mode = choice(e_enum_backwash_pump_mode, e_mode_pump_high);
    p.rinse_pump_mode = choice(e_enum_rinse_pump_mode, e_mode_pump_normal);
    p.backwash_output = choice(e_enum_backwash_output, e_enum_val_out_none);
    p.rinse_output = choice(e_enum_rinse_output, e_enum_val_out_none);
    p.compressor_output = choice(e_enum_compressor_output, e_enum_val_out_none);
    p.backwash_overflow_mode = choice(e_enum_backwash_overflow_mode, e_enum_val_mode_overflow);
    p.pump_pause_before_switching_in_s = number(e_num_pump_pause_before_switching);
    p.pump_pause_after_switching_in_s = number(e_num_pump_pause_after_switching);
    p.compressor_lead_time_in_0_1_min = number(e_num_compressor_lead_time);
    p.empty_filter_time_in_0_1_min = number(e_num_empty_filter_time);
    p.backwash_time_in_0_1_min = number(e_num_backwash_time);
    p.rinse_time_in_0_1_min = number(e_num_rinse_time);
    p.btc_min_level = number(e_num_backwash_btc_min_level);
    // Both values mean that no relay is assigned.
    const auto set = [](E_Hmi_Enum_value_id r) { return r != e_enum_val_out_none && r != e_enum_val_inactive; };
    p.fill_before_backwash_used = (choice(e_enum_btc_active) == e_enum_val_active &&
                                   choice(e_enum_backwash_fill_before_backwash) == e_enum_val_yes)
                                      ? TRUE
                                      : FALSE;
    // A step without a relay or without a time is not used. Its state is still passed through, but
    // goes from entry straight to exit. Emptying the filter needs just a time, as it runs over the
    // backwash output.
    p.compressor_used = set(p.compressor_output) && p.compressor_lead_time_in_0_1_min > 0 ? TRUE : FALSE;
    p.empty_filter_used = p.empty_filter_time_in_0_1_min > 0 ? TRUE : FALSE;
    p.backwash_used = set(p.backwash_output) && p.backwash_time_in_0_1_min > 0 ? TRUE : FALSE;
    p.rinse_used = set(p.rinse_output) && p.rinse_time_in_0_1_min > 0 ? TRUE : FALSE;
}

// The entry step of the new state runs in the next cycle. Outputs, requests and the blocked time
// are left alone: outputs have to last over several states, and a state that waits under a limit
// needs the blocked time cleared beforehand.
void go(E_backwash_state state) {
    s_bw.state = state;
    s_bw.sub_state = e_state_entry;
    s_bw.state_expired_time_in_ms = 0;
    s_bw.state_timer_stopped = FALSE;
}

void sub(E_sub_state next) {
    s_bw.sub_state = next;
}

// Waiting for what the backwash asked (pump speed, output 10, tank): yellow after 5 s,
// abort after 30 s.
void follow_failed(u32_t dt_ms) {
    S_backwash_status& b = s_bw;
    b.blocked_timeout_expired_time_in_ms += static_cast<s32_t>(dt_ms);
    // The time spent waiting must not count as time of the step.
    b.state_timer_stopped = TRUE;
    if (b.blocked_timeout_expired_time_in_ms >= FOLLOW_WARN_MS) {
        b.status_icon = LED_YELLOW;
    }
    if (b.blocked_timeout_expired_time_in_ms >= FOLLOW_TIMEOUT_MS) {
        log_warning_("backwash aborted: %s did not follow (%s)\n",
                     b.pump_speed_is_correct ? "output 10" : "filtration pump", "backwash_process");
        backwash_abort();
    }
}

void pause_pump() {
    // With both pauses at zero the pump is not stopped for the switch and keeps the speed last
    // requested.
    if (s_par.pump_pause_before_switching_in_s > 0 || s_par.pump_pause_after_switching_in_s > 0) {
        s_bw.requested_pump_speed = e_mode_pump_off;
    }
}

// Entry of a switching state: durations of the two pump pauses around the switch.
void switching_entry() {
    S_backwash_status& b = s_bw;
    // One timer runs over both pauses without a reset. With 10 s before and 5 s after, the switch
    // comes at 10000 ms and the state ends at 15000 ms.
    b.state_duration_in_ms =
        (static_cast<s32_t>(s_par.pump_pause_before_switching_in_s) + s_par.pump_pause_after_switching_in_s) * 1000;
    b.state_action_time_in_ms = static_cast<s32_t>(s_par.pump_pause_before_switching_in_s) * 1000;
    b.label_id = c_backwash_state_label[b.state];
    b.mode_icon = MODE_AUTO;
    pause_pump();
    sub(e_state_wait_before_switch);
}

// The timed step with the pump at `mode` (states 7 and 9); TRUE once the run has started.
bool start_pumped_run(E_Hmi_Enum_value_id mode, s16_t time_in_0_1_min, u32_t dt_ms) {
    // Until the pump reports the requested mode the state stays in its entry step, so this is
    // called again each cycle and the wait counts towards the abort. The timer is set to zero once
    // the pump is there, which gives the step its full time.
    S_backwash_status& b = s_bw;
    b.requested_pump_speed = mode;
    if (pump_get_mode() != mode) {
        b.pump_speed_is_correct = FALSE;
        b.label_id = e_label_filterpump_request;
        follow_failed(dt_ms);
        return false;
    }
    b.state_duration_in_ms = static_cast<s32_t>(time_in_0_1_min) * 6000;
    b.label_id = c_backwash_state_label[b.state];
    b.mode_icon = MODE_AUTO;
    b.status_icon = LED_GREEN_ON;
    b.state_timer_stopped = FALSE;
    b.state_expired_time_in_ms = 0;
    b.blocked_timeout_expired_time_in_ms = 0;
    sub(e_state_run);
    return true;
}

void write_backwash_done(const date_t& today) {
    // For a normal backwash this is called when its timed run starts, not when it ends, so a
    // backwash cut short afterwards still counts as done.
    store_date(e_date_backwash_last_date, e_date_backwash_last_date_var, today);
    put(e_enum_first_backwash_done, e_enum_val_yes);
    put(e_enum_last_backwash_was_unplanned, s_current_backwash_is_planned ? e_enum_val_no : e_enum_val_yes);
    s_last_date_written = true;
}

void idle_step(u32_t dt_ms, const date_time_t& now) {
    S_backwash_status& b = s_bw;
    b.label_id = c_backwash_state_label[e_backwash_state_idle];
    b.mode_icon = b.backwash_is_in_auto_mode ? MODE_AUTO : MODE_OFF;
    b.status_icon = LED_GREEN_OFF;
    b.backwash_output_on = b.rinse_output_on = b.compressor_output_on = FALSE;
    b.state_expired_time_in_ms = b.state_duration_in_ms = b.state_action_time_in_ms = 0;
    // Must come before is_backwash_due, which compares the clock with the next date stored here.
    const bool dated = set_next_backwash_date() == e_err_ok;
    // Both triggers are evaluated in every idle cycle and before the mode is checked, since they
    // count their delays here. Calling them inside the condition below would skip the second one
    // whenever the first fires.
    const bool by_input = triggered_by_input(dt_ms);
    const bool by_level = triggered_by_btc(dt_ms);
    // Outside automatic mode a rising edge is used up without effect: an input that is still on
    // when automatic mode returns does not start a run.
    if (!b.backwash_is_in_auto_mode) {
        return;
    }
    // A trigger goes before the schedule, so a run that both ask for is recorded as unplanned.
    if (by_input || by_level) {
        backwash_start(FALSE);
    } else if (dated && is_backwash_due(now)) {
        backwash_start(TRUE);
    }
}

void fill_step(u32_t dt_ms) {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        if (s_par.fill_before_backwash_used) {
            b.status_icon = LED_GREEN_OFF;
            b.blocked_timeout_expired_time_in_ms = 0;
            b.mode_icon = MODE_AUTO;
            sub(e_state_run);
        } else {
            sub(e_state_exit);
        }
        break;
    case e_state_run:
        if (number(e_num_btc_level) >= s_par.btc_min_level) {
            b.status_icon = LED_GREEN_OFF;
            sub(e_state_exit);
        } else {
            // Tells checks() that this wait is intended. Without it checks() would clear the
            // blocked time in each cycle and the two-hour limit would never be reached.
            b.filling_up_tank = TRUE;
            b.label_id = c_backwash_state_label[e_backwash_fill_balance_tank];
            b.status_icon = LED_YELLOW;
            b.blocked_timeout_expired_time_in_ms += static_cast<s32_t>(dt_ms);
            b.state_timer_stopped = TRUE;
            if (b.blocked_timeout_expired_time_in_ms >= FILL_TIMEOUT_MS) {
                log_warning_("backwash aborted: the balance tank did not fill (%s)\n", "backwash_process");
                backwash_abort();
            }
        }
        break;
    default:
        go(e_backwash_state_activate_air_compressor);
        break;
    }
}

void compressor_step() {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        if (s_par.compressor_used) {
            b.label_id = c_backwash_state_label[b.state];
            b.state_duration_in_ms = static_cast<s32_t>(s_par.compressor_lead_time_in_0_1_min) * 6000;
            b.mode_icon = MODE_AUTO;
            b.status_icon = LED_GREEN_OFF;
            sub(e_state_run);
        } else {
            sub(e_state_exit);
        }
        break;
    case e_state_run:
        b.compressor_output_on = TRUE; // stays on until filtering again
        b.state_timer_stopped = FALSE;
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            sub(e_state_exit);
        }
        break;
    default:
        go(e_backwash_state_overflow_or_floor_drain);
        break;
    }
}

void overflow_step(u32_t dt_ms) {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        if (switchout_out10_backwash_program_active()) {
            switching_entry();
            // Replaces the label that switching_entry took from the table, which knows only the
            // overflow text.
            b.label_id =
                switchout_out10_backwash_in_overflow_mode() ? e_label_switch_to_overflow : e_label_switch_to_floor_drain;
        } else {
            sub(e_state_exit);
        }
        break;
    case e_state_wait_before_switch:
        if (b.state_expired_time_in_ms >= b.state_action_time_in_ms) {
            // The 30 s limit for output 10 starts when the switch is requested, not with the pump
            // pause.
            b.blocked_timeout_expired_time_in_ms = 0;
            sub(e_state_do_switch);
        }
        break;
    case e_state_do_switch:
        // One of the two requests is set and stays set until switch_to_filter_step clears both;
        // until then checks() watches that output 10 keeps the position.
        b.request_overflow_mode = s_par.backwash_overflow_mode == e_enum_val_mode_overflow ? TRUE : FALSE;
        b.request_floor_drain = b.request_overflow_mode ? FALSE : TRUE;
        if ((switchout_out10_in_overflow_mode() == TRUE) == (b.request_overflow_mode == TRUE)) {
            b.status_icon = LED_GREEN_OFF;
            // follow_failed may have stopped the timer during the wait; the pause after the switch
            // needs it running.
            b.state_timer_stopped = FALSE;
            b.blocked_timeout_expired_time_in_ms = 0;
            sub(e_state_wait_after_switch);
        } else {
            b.overflow_or_floor_drain_is_correct = FALSE;
            follow_failed(dt_ms);
        }
        break;
    case e_state_wait_after_switch:
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            sub(e_state_exit);
        }
        break;
    default:
        go(e_backwash_state_switch_to_backwash);
        break;
    }
}

void switch_to_backwash_step() {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        // Emptying the filter alone also needs this switch, because it drains with the backwash
        // output on.
        if (s_par.empty_filter_used || s_par.backwash_used) {
            switching_entry();
            b.status_icon = LED_GREEN_OFF;
        } else {
            sub(e_state_exit);
        }
        break;
    case e_state_wait_before_switch:
        if (b.state_expired_time_in_ms >= b.state_action_time_in_ms) {
            sub(e_state_do_switch);
        }
        break;
    case e_state_do_switch:
        b.backwash_output_on = TRUE;
        b.rinse_output_on = FALSE;
        b.status_icon = LED_GREEN_ON;
        sub(e_state_wait_after_switch);
        break;
    case e_state_wait_after_switch:
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            sub(e_state_exit);
        }
        break;
    default:
        go(e_backwash_state_empty_filter);
        break;
    }
}

void empty_filter_step() {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        if (s_par.empty_filter_used) {
            b.state_duration_in_ms = static_cast<s32_t>(s_par.empty_filter_time_in_0_1_min) * 6000;
            b.label_id = c_backwash_state_label[b.state];
            b.requested_pump_speed = e_mode_pump_off;
            b.status_icon = LED_GREEN_ON;
            b.mode_icon = MODE_AUTO;
            sub(e_state_run);
        } else {
            sub(e_state_exit);
        }
        break;
    case e_state_run:
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            sub(e_state_exit);
        }
        break;
    default:
        // Cleared here and not in the entry step of the backwash, because that step is repeated
        // while the pump is awaited and would restart the 30 s limit each time.
        b.blocked_timeout_expired_time_in_ms = 0;
        go(e_backwash_state_backwash);
        break;
    }
}

void pumped_step(bool backwash, u32_t dt_ms) {
    S_backwash_status& b = s_bw;
    const bool used = backwash ? s_par.backwash_used : s_par.rinse_used;
    switch (b.sub_state) {
    case e_state_entry:
        if (!used) {
            // The date is written in the one cycle in which the pumped run starts. A run aborted
            // because the pump did not follow before that does not count as a backwash.
            sub(e_state_exit);
        } else if (start_pumped_run(backwash ? s_par.backwash_pump_mode : s_par.rinse_pump_mode,
                                    backwash ? s_par.backwash_time_in_0_1_min : s_par.rinse_time_in_0_1_min, dt_ms) &&
                   backwash) {
            write_backwash_done(s_today);
        }
        break;
    case e_state_run:
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            sub(e_state_exit);
        }
        break;
    default:
        if (backwash) {
            go(e_backwash_state_switch_to_rinse);
        } else {
            // This is also reached when no rinse is used, so the listener hears of such runs too.
            // The state changes first, so the listener already finds the run in its switch back to
            // filtering.
            go(e_backwash_state_switch_to_filter);
            if (s_end_listener != nullptr) {
                s_end_listener();
            }
        }
        break;
    }
}

void switch_to_rinse_step() {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        if (s_par.rinse_used) {
            switching_entry();
            b.status_icon = LED_GREEN_ON;
        } else {
            // Without a rinse the backwash output stays on until switch_to_filter_step turns it
            // off.
            sub(e_state_exit);
        }
        break;
    case e_state_wait_before_switch:
        // The status light goes off one second before the switch and comes back one second after
        // it: with pauses of 10 s and 5 s it is off from 9 s to 11 s.
        if (b.state_expired_time_in_ms >= b.state_action_time_in_ms - 1000) {
            b.status_icon = LED_GREEN_OFF;
        }
        if (b.state_expired_time_in_ms >= b.state_action_time_in_ms) {
            sub(e_state_do_switch);
        }
        break;
    case e_state_do_switch:
        b.backwash_output_on = FALSE;
        b.rinse_output_on = TRUE;
        sub(e_state_wait_after_switch);
        break;
    case e_state_wait_after_switch:
        if (b.state_expired_time_in_ms >= b.state_action_time_in_ms + 1000) {
            b.status_icon = LED_GREEN_ON;
        }
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            sub(e_state_exit);
        }
        break;
    default:
        b.blocked_timeout_expired_time_in_ms = 0;
        go(e_backwash_state_rinse);
        break;
    }
}

void switch_to_filter_step() {
    S_backwash_status& b = s_bw;
    switch (b.sub_state) {
    case e_state_entry:
        // Runs end through this state, also after a stop or an abort, so the pump pauses are kept
        // when switching back.
        switching_entry();
        break;
    case e_state_wait_before_switch:
        if (b.state_expired_time_in_ms >= b.state_action_time_in_ms) {
            sub(e_state_do_switch);
        }
        break;
    case e_state_do_switch:
        b.status_icon = LED_GREEN_OFF;
        b.request_overflow_mode = b.request_floor_drain = FALSE;
        b.backwash_output_on = b.rinse_output_on = FALSE;
        sub(e_state_wait_after_switch);
        break;
    case e_state_wait_after_switch:
        if (b.state_expired_time_in_ms >= b.state_duration_in_ms) {
            // The pump is released only after the second pause, when the outputs have already
            // switched.
            b.requested_pump_speed = e_enum_val_auto;
            sub(e_state_exit);
        }
        break;
    default:
        // A run that ended without its backwash step still counts for the schedule, or it
        // would start again at once for the rest of the day.
        if (!s_last_date_written && !s_aborted) {
            write_backwash_done(s_today);
        }
        b.compressor_output_on = FALSE;
        go(e_backwash_state_idle);
        break;
    }
}

void state_step(u32_t dt_ms, const date_time_t& now) {
    // One step of one state runs per cycle. An unused state therefore takes two cycles, one for
    // its entry and one for its exit.
    S_backwash_status& b = s_bw;
    switch (b.state) {
    case e_backwash_state_inactive:
        if (!b.backwash_is_enabled) {
            b.state_timer_stopped = FALSE;
            b.state_expired_time_in_ms = b.state_duration_in_ms = b.blocked_timeout_expired_time_in_ms = 0;
            b.label_id = c_backwash_state_label[e_backwash_state_inactive];
            b.status_icon = LED_GREEN_OFF;
            b.mode_icon = MODE_OFF;
            b.backwash_output_on = b.rinse_output_on = b.compressor_output_on = FALSE;
        } else {
            go(e_backwash_state_idle);
        }
        break;
    case e_backwash_state_idle:
        idle_step(dt_ms, now);
        break;
    case e_backwash_fill_balance_tank:
        fill_step(dt_ms);
        break;
    case e_backwash_state_activate_air_compressor:
        compressor_step();
        break;
    case e_backwash_state_overflow_or_floor_drain:
        overflow_step(dt_ms);
        break;
    case e_backwash_state_switch_to_backwash:
        switch_to_backwash_step();
        break;
    case e_backwash_state_empty_filter:
        empty_filter_step();
        break;
    case e_backwash_state_backwash:
        pumped_step(true, dt_ms);
        break;
    case e_backwash_state_switch_to_rinse:
        switch_to_rinse_step();
        break;
    case e_backwash_state_rinse:
        pumped_step(false, dt_ms);
        break;
    // Takes the switch back to filtering and any unexpected value, so that the machine finds its
    // way back to idle.
    default:
        switch_to_filter_step();
        break;
    }
}

// What the backwash asked of the pump and of output 10 still holds.
bool pump_follows() {
    // Only the speeds for backwash and rinse are checked. Other requests, such as pump off during
    // a pause, pass without a look at the pump.
    const E_Hmi_Enum_value_id r = s_bw.requested_pump_speed;
    return !((r == s_par.backwash_pump_mode || r == s_par.rinse_pump_mode) && pump_get_mode() != r);
}

bool out10_follows() {
    S_backwash_status& b = s_bw;
    const bool overflow = switchout_out10_in_overflow_mode() == TRUE;
    if (b.request_floor_drain && overflow) {
        b.label_id = e_label_switch_to_floor_drain;
        return false;
    }
    if (b.request_overflow_mode && !overflow) {
        b.label_id = e_label_switch_to_overflow;
        return false;
    }
    return true;
}

void checks(u32_t dt_ms) {
    S_backwash_status& b = s_bw;
    // A step that already reported a failure in this cycle has cleared one of the two flags and
    // counted dt_ms; going on would count it twice. During the switch back to filtering nothing is
    // checked, as the requests are being given up there.
    if (!backwash_running() || b.state == e_backwash_state_switch_to_filter || !b.overflow_or_floor_drain_is_correct ||
        !b.pump_speed_is_correct) {
        return;
    }
    b.overflow_or_floor_drain_is_correct = out10_follows() ? TRUE : FALSE;
    if (b.overflow_or_floor_drain_is_correct) {
        b.pump_speed_is_correct = pump_follows() ? TRUE : FALSE;
    }
    if (!b.overflow_or_floor_drain_is_correct || !b.pump_speed_is_correct) {
        follow_failed(dt_ms);
    } else if (!b.filling_up_tank) {
        // As soon as pump and output 10 follow again, the step goes on from where its timer
        // stopped and the next failure gets its full 30 s.
        b.state_timer_stopped = FALSE;
        b.blocked_timeout_expired_time_in_ms = 0;
    }
}

void drive(E_Hmi_Enum_value_id relay, boolean_t on) {
    switchout_set_output_used(relay);
    if (on) {
        d_out_set_enum_on(relay);
    } else {
        d_out_set_enum_off(relay);
    }
}

void dosing_block(u32_t dt_ms) {
    S_backwash_status& b = s_bw;
    // Minutes to milliseconds: 5 gives 300000. The largest s16_t value gives 1966020000, still
    // within s32_t.
    const s32_t lag_ms = static_cast<s32_t>(number(e_num_backwash_block_lag_time, 5)) * 60000;
    if (backwash_running()) {
        b.is_blocking_dosing = TRUE;
        b.block_lag_time_running = FALSE;
        b.elapsed_block_lag_time_in_ms = 0;
        return;
    }
    // is_blocking_dosing is still set from the last cycle of the run, so this holds just once, in
    // the first cycle after it, and starts the lag. With a lag of zero dosing is free at once.
    if (b.is_blocking_dosing && lag_ms > 0) {
        b.block_lag_time_running = TRUE;
        b.elapsed_block_lag_time_in_ms = 0;
    }
    b.is_blocking_dosing = FALSE;
    if (b.block_lag_time_running) {
        b.elapsed_block_lag_time_in_ms += static_cast<s32_t>(dt_ms);
        if (b.elapsed_block_lag_time_in_ms >= lag_ms) {
            b.block_lag_time_running = FALSE;
        }
    }
}

} // namespace

void backwash_init() {
    s_bw = S_backwash_status{};
    s_bw.state = e_backwash_state_idle;
    s_bw.sub_state = e_state_entry;
    // Leaves the pump to its own control; the zeroed structure would not say so.
    s_bw.requested_pump_speed = e_enum_val_auto;
    s_bw.label_id = e_label_backwash_idle;
    s_bw.mode_icon = MODE_OFF;
    s_bw.status_icon = LED_GREEN_OFF;
    s_bw.overflow_or_floor_drain_is_correct = s_bw.pump_speed_is_correct = TRUE;
    s_par = S_backwash_parameters{};
    s_current_backwash_is_planned = FALSE;
    s_last_date_written = s_aborted = false;
    s_input_trigger = s_level_trigger = T_trigger{};
    // Fills the copies from the stored dates. The ones for the last and the failed date are
    // otherwise set only when those dates are stored again.
    const date_t next = date_of(e_date_backwash_next_date);
    dataserver_set_date_temp(e_date_backwash_next_date_var, &next);
    const date_t failed = date_of(e_date_backwash_failed_date), last = date_of(e_date_backwash_last_date);
    dataserver_set_date_temp(e_date_backwash_failed_date_var, &failed);
    dataserver_set_date_temp(e_date_backwash_last_date_var, &last);
}

void backwash_main(u32_t dt_ms) {
    date_time_t now{};
    rtc_getDateTime(&now);
    backwash_process(dt_ms, now);
}

// The order matters: the timer advances first, the settings are read, the state takes its step,
// checks() tests whether pump and output 10 follow, and the relays are driven last, so that they
// show what this cycle decided, an abort included.
void backwash_process(u32_t dt_ms, const date_time_t& now) {
    S_backwash_status& b = s_bw;
    s_today = now.date;
    if (!b.state_timer_stopped) {
        b.state_expired_time_in_ms += static_cast<s32_t>(dt_ms);
    }
    // Assumed true anew in each cycle; the state's step or checks() clears them when something
    // does not follow.
    b.overflow_or_floor_drain_is_correct = b.pump_speed_is_correct = TRUE;
    b.filling_up_tank = FALSE;
    const boolean_t enabled = choice(e_enum_backwash_active) == e_enum_val_active ? TRUE : FALSE;
    const boolean_t in_auto = choice(e_enum_backwash_buttons_2) == e_enum_button_auto ? TRUE : FALSE;
    // Compares the new settings with those of the last cycle, so the stop comes once, when
    // automatic mode or the function is switched off. A run started by hand outside automatic mode
    // is not stopped by this.
    if ((!in_auto || !enabled) && b.backwash_is_enabled && b.backwash_is_in_auto_mode && backwash_running()) {
        backwash_stop();
    }
    b.backwash_is_enabled = enabled;
    b.backwash_is_in_auto_mode = in_auto;
    // A run still on its way back to filtering may finish before the state becomes inactive.
    if (!backwash_running() && !enabled) {
        b.state = e_backwash_state_inactive;
    }
    state_step(dt_ms, now);
    if (backwash_running()) {
        // a trigger still on when the run ends does not start another
        s_input_trigger.edge_memory = s_level_trigger.edge_memory = true;
    }
    checks(dt_ms);
    drive(choice(e_enum_backwash_output, e_enum_val_out_none), b.backwash_output_on);
    drive(choice(e_enum_rinse_output, e_enum_val_out_none), b.rinse_output_on);
    drive(choice(e_enum_compressor_output, e_enum_val_out_none), b.compressor_output_on);
    dosing_block(dt_ms);
}

err_code_t backwash_start(s16_t planned) {
    // A second start during a run changes nothing, so neither the timers nor the planned mark are
    // disturbed. Automatic mode is not checked here; idle_step does that before it calls.
    if (backwash_running()) {
        return e_err_ok;
    }
    S_backwash_status& b = s_bw;
    s_current_backwash_is_planned = planned ? TRUE : FALSE;
    s_last_date_written = s_aborted = false;
    b.label_id = e_label_backwash_idle;
    b.status_icon = LED_GREEN_OFF;
    b.mode_icon = MODE_OFF;
    b.backwash_output_on = b.rinse_output_on = b.compressor_output_on = FALSE;
    b.request_overflow_mode = b.request_floor_drain = FALSE;
    b.blocked_timeout_expired_time_in_ms = 0;
    go(e_backwash_fill_balance_tank);
    read_parameters();
    log_info_("backwash started (%s) (%s)\n", planned ? "planned" : "unplanned", "backwash_start");
    return e_err_ok;
}

err_code_t backwash_stop() {
    // While the switch back is under way a second stop would restart its pauses and call the
    // listener again.
    if (!backwash_running() || s_bw.state == e_backwash_state_switch_to_filter) {
        return e_err_ok;
    }
    // A stopped run counts for the schedule: if its backwash had not begun, switch_to_filter_step
    // still writes the date.
    go(e_backwash_state_switch_to_filter);
    if (s_end_listener != nullptr) {
        s_end_listener();
    }
    return e_err_ok;
}

err_code_t backwash_abort() {
    if (!backwash_running()) {
        return e_err_ok;
    }
    // Unlike a stop, an abort marks the day as failed, so the schedule moves on to a later day.
    s_aborted = true;
    store_date(e_date_backwash_failed_date, e_date_backwash_failed_date_var, s_today);
    go(e_backwash_state_switch_to_filter);
    if (s_end_listener != nullptr) {
        s_end_listener();
    }
    return e_err_ok;
}

E_Hmi_Enum_value_id backwash_get_pump_mode() {
    return s_bw.requested_pump_speed;
}

E_backwash_state backwash_get_state() {
    return s_bw.state;
}

E_sub_state backwash_get_sub_state() {
    return s_bw.sub_state;
}

boolean_t backwash_idle() {
    return s_bw.state == e_backwash_state_idle ? TRUE : FALSE;
}

boolean_t backwash_running() {
    // Relies on the order of the enum: inactive and idle come first, and states added for a run
    // must stand after them.
    return s_bw.state > e_backwash_state_idle ? TRUE : FALSE;
}

boolean_t backwash_is_active() {
    return backwash_running();
}

boolean_t backwash_is_blocking_dosing() {
    return s_bw.is_blocking_dosing || s_bw.block_lag_time_running ? TRUE : FALSE;
}

boolean_t backwash_overflow_request_is_active() {
    return s_bw.request_overflow_mode;
}

boolean_t backwash_floor_drain_request_is_active() {
    return s_bw.request_floor_drain;
}

boolean_t backwash_requests_refill(s16_t* p_level) {
    // The refill is requested only while the fill step really waits; the entry step has yet to
    // decide whether filling is used. Otherwise the level handed out is 0.
    if (s_bw.state == e_backwash_fill_balance_tank && s_bw.sub_state == e_state_run) {
        *p_level = s_par.btc_min_level;
        return TRUE;
    }
    *p_level = 0;
    return FALSE;
}

void backwash_get_status(c8_t* text, u16_t* p_mode_icon, u16_t* p_status_icon) {
    const S_backwash_status& b = s_bw;
    string_100_t label = "";
    Hmi_Label_get_label(b.label_id, label);
    s32_t minutes = 0;
    if (b.sub_state == e_state_run) {
        switch (b.state) {
        case e_backwash_state_activate_air_compressor:
        case e_backwash_state_empty_filter:
        case e_backwash_state_backwash:
        case e_backwash_state_rinse:
            // Rounded up to whole minutes: 61 s left shows 2, 60 s shows 1, and 0 leaves the
            // suffix out.
            minutes = ((b.state_duration_in_ms - b.state_expired_time_in_ms) / 1000 + 59) / 60;
            break;
        case e_backwash_fill_balance_tank:
            // The fill step has no timer of its own, so this shows the minutes left until its
            // abort, beginning at 120.
            minutes = (7200 - b.blocked_timeout_expired_time_in_ms / 1000 + 59) / 60;
            break;
        default:
            break;
        }
    }
    c8_t line[sizeof(string_100_t) + 24] = ""; // room for the suffix after a full label
    if (minutes >= 1) {
        snprintf(line, sizeof line, "%s (%ld min)", label, static_cast<long>(minutes));
    } else {
        snprintf(line, sizeof line, "%s", label);
    }
    // The caller's buffer must hold a full string_100_t. A long label with its suffix is cut to
    // fit.
    snprintf(text, sizeof(string_100_t), "%.*s", static_cast<int>(sizeof(string_100_t) - 1), line);
    *p_mode_icon = b.mode_icon;
    *p_status_icon = b.status_icon;
}

err_code_t backwash_reset_last_backwash_date() {
    store_date(e_date_backwash_last_date, e_date_backwash_last_date_var, c_no_date);
    // With this at no, the schedule ignores the last date and plans the first selected weekday
    // from today.
    put(e_enum_first_backwash_done, e_enum_val_no);
    return e_err_ok;
}

err_code_t backwash_reset_last_failed_backwash_date() {
    store_date(e_date_backwash_failed_date, e_date_backwash_failed_date_var, c_no_date);
    // This also lifts the minimum interval that the schedule keeps after an unplanned backwash.
    put(e_enum_last_backwash_was_unplanned, e_enum_val_no);
    return e_err_ok;
}

err_code_t backwash_set_date_time_before_planned_backwash() {
    date_time_t at{};
    at.date = date_of(e_date_backwash_next_date);
    dataserver_get_time(e_time_backwash, &at.time);
    // Follows the numbering of weekday(), with Monday as 0.
    at.day_of_week = static_cast<u16_t>(weekday(day_number(at.date)));
    log_info_("clock set to before the planned backwash of %02u.%02u.%04u %02u:%02u (%s)\n", at.date.d, at.date.m,
              at.date.y, at.time.h, at.time.min, "backwash_set_date_time_before_planned_backwash");
    return rtc_setTimeBefore(at);
}

err_code_t backwash_date_one_week_later() {
    return e_err_ok;
}

void backwash_set_end_listener(void (*listener)()) {
    // There is one listener: a new one replaces the old, and nullptr turns the call off.
    // backwash_init leaves it in place.
    s_end_listener = listener;
}
