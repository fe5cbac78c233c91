// Small helpers shared by the table-driven menu kinds (icon, HTML, info frame, event log).
#pragma once

#include "Config_if.h"
#include "Hmi_if.h"

typedef err_code_t (*T_Hmi_row_index_fn)(T_Hmi_item_id id, s16_t* p_index);
typedef err_code_t (*T_Hmi_condition_set_fn)(s16_t session, const T_Config_condition_set* set,
                                             boolean_t* p_ok);

// The row of *p_id; an unknown id is replaced by fallback and its row given.
inline s16_t Hmi_row_or_fallback(T_Hmi_row_index_fn index_of, T_Hmi_item_id* p_id, T_Hmi_item_id fallback) {
    s16_t index = 0;
    if (index_of(*p_id, &index) != e_err_ok) {
        *p_id = fallback;
        index_of(*p_id, &index);
    }
    return index;
}

// A row's validity by its condition set: 3 with *p_valid untouched for an unknown id, else the
// check's result and answer.
template <typename Row>
err_code_t Hmi_row_validity(T_Hmi_row_index_fn index_of, const Row* rows, T_Hmi_condition_set_fn check,
                            s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    s16_t index = 0;
    if (index_of(id, &index) != e_err_ok)
        return e_err_range;
    boolean_t ok = FALSE;
    err_code_t rc = check(session, &rows[index].condition_set, &ok);
    *p_valid = ok;
    return rc;
}

// The registry's operations of a menu kind that answers validity and a name without session.
template <err_code_t (*Validity)(s16_t, T_Hmi_item_id, boolean_t*), err_code_t (*Name)(T_Hmi_item_id, c8_t*)>
constexpr T_Hmi_kind_ops Hmi_menu_kind_ops() {
    return {Validity, [](s16_t, T_Hmi_item_id id, c8_t* name) { return Name(id, name); },
            nullptr,  nullptr,
            nullptr,  nullptr,
            nullptr};
}
