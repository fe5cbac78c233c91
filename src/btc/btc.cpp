// Balance tank. Every setting is an item read each cycle; the state below is RAM only.
#include "btc_if.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_item_access_if.h"
#include "backwash_if.h"
#include "d_out_if.h"
#include "switchout_if.h"

namespace {

constexpr s16_t SESSION_LOCAL = 0;
constexpr s32_t MS_PER_MIN = 60000;
// Largest s32_t value, about 24.8 days in milliseconds; the refill on-time stops there instead of
// wrapping negative.
constexpr s32_t ON_TIME_MAX_MS = 0x7FFFFFFF;

// Kept from cycle to cycle because the active flags are also the previous state that the
// hysteresis needs. refill_active is the demand for water, while refill_output_on_new is what the
// relay gets; the two differ while the time alarm stands.
typedef struct T_btc_state {
    boolean_t btc_active, overflow_protection_active, dry_run_protection_active, refill_active,
        refill_time_alarm;
    s32_t refill_on_time_in_ms, refill_lag_time_in_ms;
    boolean_t refill_lag_time_running, refill_output_on_old, refill_output_on_new;
} T_btc_state;

T_btc_state btc_state;

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

bool item_active(T_Hmi_item_id id) {
    return choice(id, e_enum_val_inactive) == e_enum_val_active;
}

// Below on_level it sets; once set, it holds until the level reaches on_level + delta.
bool below_with_hysteresis(bool was_set, s16_t level, T_Hmi_item_id on_id, T_Hmi_item_id delta_id) {
    // With an on level of 20 and a delta of 5 it sets at 19, holds up to 24 and clears at 25.
    const s32_t on = number(on_id);
    return level < (was_set ? on + number(delta_id) : on);
}

// Above on_level it sets; once set, it holds until the level falls to on_level - delta.
bool above_with_hysteresis(bool was_set, s16_t level, T_Hmi_item_id on_id, T_Hmi_item_id delta_id) {
    // With an on level of 80 and a delta of 5 it sets at 81, holds down to 76 and clears at 75.
    const s32_t on = number(on_id);
    return level > (was_set ? on - number(delta_id) : on);
}

// Decides the three flags in order of precedence: dry run rules out overflow, and overflow rules
// out refill. Dry run does not stop a refill, since a tank that low needs the water. Each flag is
// read as its old value before it is overwritten.
void protections() {
    T_btc_state& s = btc_state;
    const s16_t level = number(e_num_btc_level);
    s.dry_run_protection_active =
        item_active(e_enum_btc_dry_run_active) &&
                below_with_hysteresis(s.dry_run_protection_active, level, e_num_btc_dry_run_on_level,
                                      e_num_btc_dry_run_delta)
            ? TRUE
            : FALSE;
    s.overflow_protection_active =
        !s.dry_run_protection_active && item_active(e_enum_btc_overflow_active) &&
                above_with_hysteresis(s.overflow_protection_active, level, e_num_btc_overflow_on_level,
                                      e_num_btc_overflow_delta)
            ? TRUE
            : FALSE;
    bool refill = false;
    if (!s.overflow_protection_active && item_active(e_enum_btc_refill_active)) {
        refill =
            below_with_hysteresis(s.refill_active, level, e_num_btc_refill_on_level, e_num_btc_refill_delta);
        // The backwash's fill level applies after the hysteresis, whatever the previous state:
        // otherwise a level between the refill's off level and the fill level would switch the
        // refill on and off every cycle.
        s16_t min_level = 0;
        // Example: refill on level 20, delta 5, backwash level 40, tank at 30. The hysteresis says
        // no in each cycle, and this test turns it into a steady yes until the tank reaches 40.
        // min_level counts only when the call returns TRUE.
        if (!refill && backwash_requests_refill(&min_level) && level < min_level) {
            refill = true;
        }
    }
    s.refill_active = refill ? TRUE : FALSE;
}

// Turns the demand into the relay state, limits how long one refill may run and times the lag
// after it. It has to run after protections, whose refill_active it may withdraw.
void refill_relay(u32_t dt_ms) {
    T_btc_state& s = btc_state;
    const E_Hmi_Enum_value_id relay = choice(e_enum_btc_refill_output, e_enum_val_out_none);
    switchout_set_output_used(relay);
    if (s.refill_active && !s.refill_time_alarm) {
        // Added in 64 bits because the sum could pass the s32_t range before it is capped; without
        // a maximum on-time the counter may run for days.
        const int64_t grown = static_cast<int64_t>(s.refill_on_time_in_ms) + dt_ms;
        s.refill_on_time_in_ms = grown > ON_TIME_MAX_MS ? ON_TIME_MAX_MS : static_cast<s32_t>(grown);
        const s32_t max_min = number(e_num_btc_refill_max_on_time);
        // A maximum of 0 means no limit. With 60 minutes the limit is 3,600,000 ms, reached in the
        // 3600th cycle of 1000 ms; the relay goes off in that same cycle because its state is
        // worked out afterwards.
        if (max_min > 0 && s.refill_on_time_in_ms >= max_min * MS_PER_MIN) {
            s.refill_active = FALSE;
            s.refill_time_alarm = TRUE;
        }
    }
    // The alarm is tested again because protections can raise refill_active anew in the next cycle
    // while the alarm is still latched; the relay must stay off then.
    s.refill_output_on_new = s.refill_active && !s.refill_time_alarm ? TRUE : FALSE;
    const s32_t lag_min = number(e_num_btc_refill_block_lag_time);
    // Advanced before a new lag can start below, so a lag begun in this cycle stays at 0 and first
    // counts in the next one. A lag of 5 minutes ends at 300,000 ms.
    if (s.refill_lag_time_running) {
        s.refill_lag_time_in_ms += static_cast<s32_t>(dt_ms);
        if (s.refill_lag_time_in_ms >= lag_min * MS_PER_MIN) {
            s.refill_lag_time_running = FALSE;
        }
    }
    if (!s.refill_output_on_new) {
        // Cleared whenever the output is off, so the maximum applies to one uninterrupted refill
        // and not to the sum of several.
        s.refill_on_time_in_ms = 0;
        // Only the change from on to off starts the lag; testing the off state alone would restart
        // it every cycle.
        if (s.refill_output_on_old && lag_min > 0) {
            s.refill_lag_time_running = TRUE;
            s.refill_lag_time_in_ms = 0;
        }
        d_out_set_enum_off(relay);
    } else {
        d_out_set_enum_on(relay);
    }
    // Has to come last: the test for switching off above needs the value of the previous cycle.
    s.refill_output_on_old = s.refill_output_on_new;
}

void publish() {
    const T_btc_state& s = btc_state;
    put(e_enum_var_btc_available,
        Config_check_condition(SESSION_LOCAL, e_c_btc_active) ? e_enum_val_yes : e_enum_val_no);
    // Later assignments win: dry run replaces the refill or stopped mode but keeps a variant for
    // the alarm, and overflow replaces them all. The status below is derived from the final mode
    // alone.
    E_Hmi_Enum_value_id mode = s.refill_time_alarm ? e_enum_val_btc_stopped
                               : s.refill_active   ? e_enum_val_btc_refill
                                                   : e_enum_val_btc_ok;
    if (s.dry_run_protection_active) {
        mode = s.refill_time_alarm ? e_enum_val_btc_dry_run_stopped : e_enum_val_btc_dry_run;
    }
    if (s.overflow_protection_active) {
        mode = e_enum_val_btc_overflow;
    }
    put(e_enum_var_btc_current_mode, mode);
    put(e_enum_var_btc_status, mode == e_enum_val_btc_ok ? e_enum_val_status_ok
                               : mode == e_enum_val_btc_stopped || mode == e_enum_val_btc_dry_run_stopped
                                   ? e_enum_val_status_alarm
                                   : e_enum_val_status_warning);
}

} // namespace

void btc_init() {
    btc_state = T_btc_state{};
}

void btc_main(u32_t dt_ms) {
    btc_process(dt_ms);
}

void btc_process(u32_t dt_ms) {
    T_btc_state& s = btc_state;
    if (Config_check_condition(SESSION_LOCAL, e_c_no_ma_in)) {
        put(e_enum_btc_active, e_enum_val_inactive); // no analogue level input to watch
    }
    if (!item_active(e_enum_btc_active)) {
        // The time alarm is left out here, so switching the balance tank off and on does not
        // acknowledge it. refill_output_on_old also stays, because refill_relay sets it itself.
        s.btc_active = s.overflow_protection_active = s.dry_run_protection_active = s.refill_active = FALSE;
        s.refill_on_time_in_ms = s.refill_lag_time_in_ms = 0;
        s.refill_lag_time_running = FALSE;
    } else {
        s.btc_active = TRUE;
        protections();
    }
    // Runs in the inactive case too; with refill_active cleared this is what switches the relay
    // off.
    refill_relay(dt_ms);
    publish();
}

boolean_t btc_overflow_protection_active() {
    return btc_state.overflow_protection_active;
}

boolean_t btc_overflow_request_is_active() {
    return btc_state.overflow_protection_active;
}

boolean_t btc_floor_drain_request_is_active() {
    return btc_state.dry_run_protection_active;
}

// When output 10 serves as overflow or floor drain, dry run blocks the pump only while that output
// is in overflow mode. With any other function the dry-run flag alone decides.
boolean_t btc_dry_run_protection_is_blocking_pump() {
    const E_Hmi_Enum_value_id f = choice(e_enum_out10_function, e_enum_val_out_function_universal);
    if (f == e_enum_val_out_function_overflow || f == e_enum_val_out_function_floor_drain) {
        return btc_state.dry_run_protection_active && switchout_out10_in_overflow_mode() ? TRUE : FALSE;
    }
    return btc_state.dry_run_protection_active;
}

boolean_t btc_blocks_dosing() {
    const T_btc_state& s = btc_state;
    if (choice(e_enum_btc_refill_block_dosing, e_enum_val_no) != e_enum_val_yes ||
        !(s.refill_active || s.refill_lag_time_running)) {
        return FALSE;
    }
    // A latched alarm keeps the relay off although refill_active may be set, so dosing is not held
    // back by a refill that is not running.
    return s.refill_time_alarm ? FALSE : TRUE;
}

boolean_t btc_refill_on_time_alarm_active() {
    return btc_state.refill_time_alarm;
}

// Clears the latch and both timers. If the level still asks for water, the next cycle starts a
// refill with the full on-time available.
void btc_quit_refill_time_alarm() {
    T_btc_state& s = btc_state;
    s.refill_time_alarm = FALSE;
    s.refill_on_time_in_ms = s.refill_lag_time_in_ms = 0;
    s.refill_lag_time_running = FALSE;
}

// Appends to the caller's text, which must already be a terminated string in a string_100_t
// buffer; when inactive the text stays as it is. The conditions run from weak to strong, and a
// later match overwrites the label and icons. Unlike the published mode, a refill during dry run
// is shown as refill.
void btc_get_status(c8_t* text, u16_t* p_mode_icon, u16_t* p_status_icon) {
    const T_btc_state& s = btc_state;
    if (!s.btc_active) {
        *p_mode_icon = 2;
        *p_status_icon = 1;
        return;
    }
    *p_mode_icon = 1;
    *p_status_icon = 0;
    T_Hmi_item_id label = e_no_item;
    if (s.overflow_protection_active) {
        *p_status_icon = 2;
        label = e_label_overflow_protection;
    }
    if (s.refill_active) {
        *p_status_icon = btc_blocks_dosing() ? 2 : 0;
        label = e_label_refill;
    }
    if (s.dry_run_protection_active && !s.refill_active) {
        *p_status_icon = 3;
        label = e_label_dry_run_protection;
    }
    if (!s.overflow_protection_active && !s.dry_run_protection_active && s.refill_lag_time_running) {
        *p_mode_icon = 1;
        *p_status_icon = 1;
        label = e_label_refill_lag_time;
    }
    if (s.refill_time_alarm) {
        *p_mode_icon = 2;
        *p_status_icon = 3;
        label = e_label_refill_safety_stop;
    }
    if (label != e_no_item) {
        string_100_t name = "";
        Hmi_Label_get_label(label, name);
        // The bound leaves at least one byte for the terminator, so a nearly full text gets a
        // shortened label and never an overrun.
        const size_t len = strnlen(text, sizeof(string_100_t) - 1);
        snprintf(text + len, sizeof(string_100_t) - len, " (%s)", name);
    }
}
