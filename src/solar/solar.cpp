// Solar heating. Every setting is an item read each cycle; the record is RAM only, so after a
// restart the last mode starts as off and a mode of auto or on switches the on/off item on again.
#include "solar_if.h"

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

// The ids are filled in by position in c_solar, so a new member must go in at the same place in
// both lists.
typedef struct T_solar {
    T_Hmi_item_id setpoint_id, hysteresis_id, delta_min_id, delta_min_off_id, antifreeze_id, mode_id,
        on_off_id, output_on_id, t_input_id, t_solar_input_id, t_antifreeze_input_id, blocking_input_id,
        blocking_input_state_id, cooling_active_id, op_status_id, dos_status_id, on_id, blocked_by_flow_id;
} T_solar;

constexpr T_solar c_solar = {
    e_num_solar_setpoint,
    e_num_solar_hysteresis,
    e_num_solar_delta_min,
    e_num_solar_delta_min_off,
    e_num_solar_antifreeze,
    e_enum_solar_mode,
    e_enum_solar_on_off,
    e_enum_solar_on_output,
    e_enum_solar_t_input,
    e_enum_solar_t_solar_input,
    e_enum_solar_t_antifreeze_input,
    e_enum_solar_blocking_input,
    e_enum_solar_blocking_input_state,
    e_enum_solar_cooling_active,
    e_enum_solar_op_status,
    e_enum_solar_dos_status,
    e_enum_solar_on,
    e_enum_solar_flow_blocking,
};

T_solar_state solar_state;

using hmi_item::choice;
using hmi_item::number;
using hmi_item::put;

E_Hmi_Enum_value_id on_off(bool on) {
    return on ? e_enum_val_on : e_enum_val_off;
}

// No chosen input means no block. Otherwise the state item says which level blocks: with "off"
// chosen, an inactive input gives !false and blocks; any other choice makes the active level
// block.
bool input_blocks() {
    const E_Hmi_Enum_value_id input = choice(c_solar.blocking_input_id, e_enum_val_in_none);
    if (input == e_enum_val_in_none) {
        return false;
    }
    const bool active = d_in_read_enum(input) == TRUE;
    return choice(c_solar.blocking_input_state_id, e_enum_val_input_on) == e_enum_val_input_off ? !active
                                                                                                : active;
}

// The flow alarm counts only when its item says yes; the digital input and frost are tested
// regardless of that item.
bool blocked() {
    if (choice(c_solar.blocked_by_flow_id) == e_enum_val_yes && alarm_flowAlarm()) {
        return true;
    }
    return input_blocks() || solar_antifreeze() == TRUE;
}

// Every path of solar_process ends here once, so the relay, the on item, the record and the
// availability item are brought up to date together in each cycle.
void drive(bool on) {
    const E_Hmi_Enum_value_id r = choice(c_solar.output_on_id, e_enum_val_out_none);
    switchout_set_output_used(r);
    if (on) {
        d_out_set_enum_on(r);
    } else {
        d_out_set_enum_off(r);
    }
    put(c_solar.on_id, on_off(on));
    solar_state.on = on ? TRUE : FALSE;
    put(e_enum_var_solar_available,
        Config_check_condition(SESSION_LOCAL, e_c_solar_active) ? e_enum_val_yes : e_enum_val_no);
}

// The mode step: FALSE when the cycle ends on the off path.
bool follow_mode() {
    // Two things share one name in the call below: &T_solar_state::solar_active is the field of
    // the record, the last argument is the demand function.
    constexpr T_thermostat_mode_items c_mode = {c_solar.mode_id, c_solar.on_off_id, c_solar.op_status_id,
                                               e_enum_val_solar_auto, e_enum_val_solar_on, e_enum_val_solar_off};
    return thermostat_follow_mode(c_mode, solar_state, &T_solar_state::solar_active, solar_active);
}

} // namespace

void solar_init() {
    solar_state = T_solar_state{};
    // Holds only until the first solar_process works the block out from the inputs.
    solar_state.blocked = TRUE;
    solar_state.last_mode = solar_state.current_mode = e_enum_val_off;
    put(c_solar.on_off_id, on_off(choice(c_solar.mode_id) == e_enum_val_solar_on));
    put(c_solar.on_id, e_enum_val_off);
}

void solar_main() {
    solar_process();
}

void solar_process() {
    T_solar_state& s = solar_state;
    // Worked out before the mode step, which is handed this record, and used again below for the
    // status and the relay.
    s.blocked = blocked() ? TRUE : FALSE;
    if (!follow_mode()) {
        drive(false);
        return;
    }
    // The on/off item wins over the mode: switched off, it turns a recorded auto or on into off.
    // Only the record changes here, not the mode item.
    if (choice(c_solar.on_off_id) != e_enum_val_on) {
        if (s.current_mode == e_enum_val_solar_auto || s.current_mode == e_enum_val_solar_on) {
            s.current_mode = e_enum_val_solar_off;
        }
        put(c_solar.op_status_id, e_enum_val_off);
        drive(false);
        return;
    }
    // The opposite case: the item was switched on while the recorded mode was off, so the record
    // follows it to on.
    if (s.current_mode == e_enum_val_solar_off) {
        s.current_mode = e_enum_val_solar_on;
    }
    // A block changes the status and the relay but leaves the on/off item alone, so the
    // circulation returns in the first unblocked cycle that still finds the item on.
    put(c_solar.op_status_id, s.blocked ? e_enum_val_blocked : e_enum_val_on);
    drive(!s.blocked);
}

// While running, the thresholds move by half the hysteresis away from the set point and the
// difference shrinks to its switch-off value, so the pump does not chatter at either edge.
boolean_t solar_active() {
    const s32_t set = number(switchout_whirlpool_heating_active() ? T_Hmi_item_id{e_num_whirlpool_setpoint}
                                                                  : c_solar.setpoint_id,
                             250);
    const s32_t h = number(c_solar.hysteresis_id, 10);
    s16_t t = 0, collector = 0;
    if (!measure_read_temperature(choice(c_solar.t_input_id, e_enum_val_inactive), &t) ||
        !measure_read_temperature(choice(c_solar.t_solar_input_id, e_enum_val_inactive), &collector)) {
        return FALSE;
    }
    // The recorded demand picks the thresholds, not the relay state, which a block can hold off
    // while the demand stands.
    const bool running = solar_state.solar_active == TRUE;
    const s32_t difference =
        number(running ? c_solar.delta_min_off_id : c_solar.delta_min_id, running ? 10 : 50);
    // With a set point of 250 and a hysteresis of 10, heating starts below 490 / 2 = 245 and, once
    // running, goes on below 510 / 2 = 255. With differences of 50 and 10, a pool at 240 needs a
    // collector of at least 290 to start but only 250 to continue.
    const s32_t heat_below = running ? (2 * set + h) / 2 : (2 * set - h) / 2;
    if (t < heat_below && collector >= t + difference) {
        return TRUE;
    }
    // Reached only when there is no demand for heat, so heating goes first.
    if (choice(c_solar.cooling_active_id, e_enum_val_inactive) != e_enum_val_active) {
        return FALSE;
    }
    // The mirror image of heating: with the same numbers cooling starts above 255 and goes on
    // above 245, with the collector colder by the difference.
    const s32_t cool_above = running ? (2 * set - h) / 2 : (2 * set + h) / 2;
    return t > cool_above && collector <= t - difference ? TRUE : FALSE;
}

// The reading as it stands: a shorted frost sensor reads cold and blocks the circulation.
boolean_t solar_antifreeze() {
    const E_Hmi_Enum_value_id input = choice(c_solar.t_antifreeze_input_id, e_enum_val_inactive);
    if (input != e_enum_val_t1_input && input != e_enum_val_t2_input && input != e_enum_val_t3_input) {
        return FALSE;
    }
    s16_t t = 0;
    Hmi_Num_read_temperature(input, &t);
    // The limit itself does not block: with a limit of 50, a reading of 49 blocks and 50 does not.
    return t < number(c_solar.antifreeze_id, 50) ? TRUE : FALSE;
}

// Answers from the record, so it shows what the last drive call set; a block makes it FALSE even
// while the on/off item is on.
boolean_t solar_on() {
    return solar_state.on;
}

// A reference to the live record, not a copy: the next cycle changes what the caller sees through
// it.
const T_solar_state& solar_get_state() {
    return solar_state;
}
