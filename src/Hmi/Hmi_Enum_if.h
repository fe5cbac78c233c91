// Enumeration items: a 32-bit set of option bits over the options of the item's type.
#pragma once

#include "Hmi_if.h"

// Whether the bit set is a valid selection for the enumeration item id: 0, or 3 for an
// identifier outside the enumeration blocks. Any thread.
err_code_t Hmi_Enum_check_bitfield_value(T_Hmi_item_id id, b32_t value);

// The value identifier of a single-choice item's current option, and setting it for a
// session. 3 until the option lists of the enumeration types are known.
err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
err_code_t Hmi_Enum_set_value_id(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
