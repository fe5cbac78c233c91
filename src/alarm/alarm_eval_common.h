// What the evaluator families share: setting reads and the activation rule.
#pragma once

#include "Basetypes_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "alarm_eval_if.h"
#include "dataserver_if.h"

namespace alarm_eval {

inline E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id value = static_cast<E_Hmi_Enum_value_id>(0);
    return Hmi_Enum_get_value_id(id, &value) == e_err_ok ? value : static_cast<E_Hmi_Enum_value_id>(0);
}

inline s16_t num(T_Hmi_item_id id) {
    s16_t value = 0;
    dataserver_get_value(id, &value);
    return value;
}

inline bool holds(u16_t condition) {
    return Config_check_condition(0, condition) == TRUE;
}

// The debounce, and on activation the alarm page, the backlight and, with the family's sound
// setting active, the buzzer. TRUE while the alarm is active after the update.
inline bool update(T_Hmi_item_id id, bool condition, T_Hmi_item_id sound) {
    const bool before = alarm_isActive(id) == TRUE;
    alarm_statusUpdate(id, condition ? TRUE : FALSE);
    const bool after = alarm_isActive(id) == TRUE;
    if (!before && after) {
        alarm_requestAlarmPage();
        alarm_requestFlashBacklight();
        if (enum_value(sound) == e_enum_val_active) {
            alarm_requestBuzzer();
        }
    }
    return after;
}

// Validity that follows a configuration condition; FALSE when the alarm is made invalid.
inline bool valid_by(T_Hmi_item_id id, bool exists) {
    if (!exists) {
        alarm_setInvalid(id);
        return false;
    }
    alarm_setValid(id);
    return true;
}

} // namespace alarm_eval
