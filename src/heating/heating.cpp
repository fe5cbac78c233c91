// Heating. Every setting is an item read each cycle; the record is RAM only, so after a restart
// the last mode starts as off and a mode of auto or on switches the on/off item on again.
#include "heating_if.h"

#include "Config_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_item_access_if.h"
#include "alarm_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "measure_if.h"
#include "switchout_if.h"
#include "thermostat_mode_if.h"

namespace {

constexpr s16_t SESSION_LOCAL = 0;

// Ids of the items the module reads and writes. The table below has to stay constexpr because
// follow_mode builds its own constexpr item set from it.
typedef struct T_heating {
    T_Hmi_item_id setpoint_id, hysteresis_id, antifreeze_id, mode_id, on_off_id, output_on_id, output_on_2_id,
        t_input_id, t_antifreeze_input_id, blocking_input_id, blocking_input_state_id, blocked_by_solar_id,
        op_status_id, dos_status_id, on_id, blocked_by_flow_id;
} T_heating;

constexpr T_heating c_heating = {
    e_num_heating_setpoint,
    e_num_heating_hysteresis,
    e_num_heating_antifreeze,
    e_enum_heating_mode,
    e_enum_heating_on_off,
    e_enum_heating_on_output,
    e_enum_heating_on_output_2,
    e_enum_heating_t_input,
    e_enum_heating_t_antifreeze_input,
    e_enum_heating_blocking_input,
    e_enum_heating_blocking_input_state,
    e_enum_heating_blocked_by_solar,
    e_enum_t_op_status,
    e_enum_t_dos_status,
    e_enum_t_on,
    e_enum_heating_flow_blocking,
};

// The field heating_active carries the last demand from cycle to cycle. The thermostat picks its
// threshold by it, so clearing it in between would lose the hysteresis.
T_heating_state heating_state;

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

E_Hmi_Enum_value_id on_off(bool on) {
    return on ? e_enum_val_on : e_enum_val_off;
}

// The chosen digital input in its blocking state (an input not chosen never blocks).
bool input_blocks() {
    const E_Hmi_Enum_value_id input = choice(c_heating.blocking_input_id, e_enum_val_in_none);
    if (input == e_enum_val_in_none) {
        return false;
    }
    const bool active = d_in_read_enum(input) == TRUE;
    // With the state set to "input off" the test is inverted and an inactive level blocks; with
    // another setting the active level blocks.
    return choice(c_heating.blocking_input_state_id, e_enum_val_input_on) == e_enum_val_input_off ? !active
                                                                                                  : active;
}

// One cause is enough, and the tests stop at the first that holds. The flow alarm counts only when
// its item says yes, whereas a running solar heating counts unless its item says no.
bool blocked() {
    if (choice(c_heating.blocked_by_flow_id) == e_enum_val_yes && alarm_flowAlarm()) {
        return true;
    }
    if (input_blocks()) {
        return true;
    }
    if (choice(c_heating.blocked_by_solar_id, e_enum_val_yes) != e_enum_val_no &&
        choice(e_enum_solar_on) == e_enum_val_on) {
        return true;
    }
    return heating_antifreeze() == TRUE;
}

// The output is reported as used before it is switched, and in the off case too, so a chosen relay
// at rest is reported as well.
void relay(E_Hmi_Enum_value_id r, bool on) {
    switchout_set_output_used(r);
    if (on) {
        d_out_set_enum_on(r);
    } else {
        d_out_set_enum_off(r);
    }
}

void publish_available() {
    put(e_enum_var_heating_available,
        Config_check_condition(SESSION_LOCAL, e_c_heating_active) ? e_enum_val_yes : e_enum_val_no);
    put(e_enum_var_t3_available,
        Config_check_condition(SESSION_LOCAL, e_c_t3) ? e_enum_val_yes : e_enum_val_no);
}

// Every path of heating_process ends here, so the relays, the published on item, the record and
// the availability items are brought into step each cycle. The first relay is driven even when its
// choice is none, the second only when one is chosen.
void drive(bool on) {
    relay(choice(c_heating.output_on_id, e_enum_val_out_none), on);
    const E_Hmi_Enum_value_id second = choice(c_heating.output_on_2_id, e_enum_val_out_none);
    if (second != e_enum_val_out_none) {
        relay(second, on);
    }
    put(c_heating.on_id, on_off(on));
    heating_state.on = on ? TRUE : FALSE;
    publish_available();
}

// The mode step: FALSE when the cycle ends on the off path.
bool follow_mode() {
    // The mode step calls heating_active in auto only, and stores the result after the function
    // has read the old flag for its hysteresis.
    constexpr T_thermostat_mode_items c_mode = {c_heating.mode_id, c_heating.on_off_id, c_heating.op_status_id,
                                               e_enum_val_heating_auto, e_enum_val_heating_on, e_enum_val_heating_off};
    return thermostat_follow_mode(c_mode, heating_state, &T_heating_state::heating_active, heating_active);
}

} // namespace

// Switches no relay; that waits for the first heating_process. For auto the on/off item starts off
// here and is set by the first mode step, which finds the mode different from last_mode.
void heating_init() {
    heating_state = T_heating_state{};
    heating_state.blocked = TRUE;
    heating_state.last_mode = heating_state.current_mode = e_enum_val_off;
    put(c_heating.on_off_id, on_off(choice(c_heating.mode_id) == e_enum_val_heating_on));
}

void heating_main() {
    heating_process();
}

// The mode step, the on/off item and the block decide in this order. Auto without demand ends at
// the mode step and keeps the status auto. In the modes on and off the temperature is not
// consulted: the on/off item and the block decide alone.
void heating_process() {
    T_heating_state& h = heating_state;
    h.blocked = blocked() ? TRUE : FALSE;
    if (!follow_mode()) {
        drive(false);
        return;
    }
    if (choice(c_heating.on_off_id) != e_enum_val_on) {
        // The item is off although the mode asks for heat, as after a switch by hand. The next
        // mode step writes the mode back into current_mode but leaves the item alone, since the
        // mode is not newly chosen, so this correction repeats every cycle.
        if (h.current_mode == e_enum_val_heating_auto || h.current_mode == e_enum_val_heating_on) {
            h.current_mode = e_enum_val_heating_off;
        }
        put(c_heating.op_status_id, e_enum_val_off);
        drive(false);
        return;
    }
    // Mode off with the item switched on by hand runs as on.
    if (h.current_mode == e_enum_val_heating_off) {
        h.current_mode = e_enum_val_heating_on;
    }
    // Replaces the status from the mode step, so auto with demand shows as on or blocked.
    put(c_heating.op_status_id, h.blocked ? e_enum_val_blocked : e_enum_val_on);
    drive(!h.blocked);
}

boolean_t heating_active() {
    const s32_t set = number(switchout_whirlpool_heating_active() ? T_Hmi_item_id{e_num_whirlpool_setpoint}
                                                                  : c_heating.setpoint_id,
                             250);
    const s32_t h = number(c_heating.hysteresis_id, 10);
    s16_t t = 0;
    // Without a reading the demand flag falls in auto, so heating resumes only below the lower
    // threshold.
    if (!measure_read_temperature(choice(c_heating.t_input_id, e_enum_val_inactive), &t)) {
        return FALSE;
    }
    // Doubling the set point before halving keeps the full width for an odd hysteresis: 250 and 5
    // give 247 and 252. With 250 and 10, heating starts below 245 and goes on until 255 is
    // reached.
    const s32_t threshold = heating_state.heating_active ? (2 * set + h) / 2 : (2 * set - h) / 2;
    return t < threshold ? TRUE : FALSE;
}

// The reading as it stands: a shorted frost sensor reads cold and blocks the heating.
boolean_t heating_antifreeze() {
    const E_Hmi_Enum_value_id input = choice(c_heating.t_antifreeze_input_id, e_enum_val_inactive);
    if (input != e_enum_val_t1_input && input != e_enum_val_t2_input && input != e_enum_val_t3_input) {
        return FALSE;
    }
    // Starting from 0 makes a call that leaves t untouched count as 0.0 degrees. The comparison is
    // strict: with a limit of 50, a reading of 49 blocks and 50 does not.
    s16_t t = 0;
    Hmi_Num_read_temperature(input, &t);
    return t < number(c_heating.antifreeze_id, 50) ? TRUE : FALSE;
}

boolean_t heating_on() {
    return heating_state.on;
}

const T_heating_state& heating_get_state() {
    return heating_state;
}
