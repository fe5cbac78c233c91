#include "Hmi_Enum_if.h"

// Selections are checked against each item's type once the enumeration data exists; until
// then any bit set of an enumeration identifier is accepted.
err_code_t Hmi_Enum_check_bitfield_value(T_Hmi_item_id id, b32_t) {
    bool enumeration = (id >= e_enum_min_1 && id <= e_enum_max_1) || (id >= e_enum_min_2 && id <= e_enum_max_2);
    return enumeration ? e_err_ok : e_err_range;
}

err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id, E_Hmi_Enum_value_id* p_value) {
    *p_value = e_enum_val_min;
    return e_err_range;
}

err_code_t Hmi_Enum_set_value_id(s16_t, T_Hmi_item_id, E_Hmi_Enum_value_id) {
    return e_err_range;
}
