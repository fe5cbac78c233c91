// The mode step that heating and solar heating share: inactive, auto, on and off, with the on/off
// item set once when a mode is chosen and the operating status every cycle.
#pragma once

#include "Hmi_item_access_if.h"

struct T_thermostat_mode_items {
    T_Hmi_item_id mode_id, on_off_id, op_status_id;
    E_Hmi_Enum_value_id auto_value, on_value, off_value;
};

// FALSE when the cycle ends on the off path. State has last_mode and current_mode; *active is
// its demand flag, refreshed from demand() in auto.
template <typename State>
bool thermostat_follow_mode(const T_thermostat_mode_items& m, State& s, boolean_t State::*active,
                            boolean_t (*demand)()) {
    using hmi_item::put;
    const auto on_off = [](bool on) { return on ? e_enum_val_on : e_enum_val_off; };
    const E_Hmi_Enum_value_id mode = hmi_item::choice(m.mode_id, e_enum_val_inactive);
    const bool chosen = mode != s.last_mode;
    if (mode == e_enum_val_inactive) {
        put(m.on_off_id, e_enum_val_off);
        put(m.op_status_id, e_enum_val_off);
        s.current_mode = e_enum_val_off;
        s.last_mode = e_enum_val_inactive;
        s.*active = FALSE;
        return false;
    }
    if (mode == m.auto_value) {
        if (chosen) {
            put(m.on_off_id, e_enum_val_on);
        }
        put(m.op_status_id, e_enum_val_auto);
        s.last_mode = s.current_mode = mode;
        s.*active = demand();
        return s.*active == TRUE;
    }
    if (mode == m.on_value || mode == m.off_value) {
        if (chosen) {
            put(m.on_off_id, on_off(mode == m.on_value));
        }
        put(m.op_status_id, on_off(mode == m.on_value));
        s.last_mode = s.current_mode = mode;
        return true;
    }
    s.current_mode = m.off_value;
    return false;
}
