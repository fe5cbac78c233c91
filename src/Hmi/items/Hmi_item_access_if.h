// Reading and writing settings where a missing or unreadable item means "use the default":
// the pool functions' way of reading their settings each cycle. e_no_item reads as the fallback
// and is never written. Caller holds the global lock.
#pragma once

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "dataserver_if.h"

namespace hmi_item {

// The chosen option, or fallback.
inline E_Hmi_Enum_value_id choice(T_Hmi_item_id id, E_Hmi_Enum_value_id fallback = e_enum_val_null) {
    E_Hmi_Enum_value_id value = fallback;
    if (id != e_no_item && Hmi_Enum_get_value_id(id, &value) != e_err_ok) {
        value = fallback;
    }
    return value;
}

// The raw number, or fallback.
inline s16_t number(T_Hmi_item_id id, s16_t fallback = 0) {
    s16_t value = fallback;
    if (id != e_no_item && dataserver_get_value(id, &value) != e_err_ok) {
        value = fallback;
    }
    return value;
}

// Sets the option as the local panel would, only when it changes (no save for an equal value).
inline void put(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    if (id != e_no_item && choice(id) != value) {
        Hmi_Enum_set_value_id(0, id, value);
    }
}

} // namespace hmi_item
