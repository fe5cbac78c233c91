#include "Hmi_Num_if.h"

// The items' own limits join with the numeric item data; until then every 16-bit value of
// a numeric identifier is accepted.
err_code_t Hmi_Num_check_min_max(T_Hmi_item_id id, s16_t) {
    bool numeric = (id >= e_num_min && id <= e_num_max) || (id >= e_num_var_min && id <= e_num_var_max);
    return numeric ? e_err_ok : e_err_range;
}
