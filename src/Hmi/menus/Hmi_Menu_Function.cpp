// Function buttons: validity and caption from the generated table.
#include "Hmi_Menu_Function_if.h"

#include "Config_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_item_helpers.h"

namespace {

// Both bounds are inclusive, so 15001 and 15092 are themselves valid buttons.
constexpr T_Hmi_item_id c_first = 15001;
constexpr T_Hmi_item_id c_last = 15092;

bool in_range(T_Hmi_item_id id) {
    return id >= c_first && id <= c_last;
}

} // namespace

err_code_t Hmi_Menu_Function_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    *p_is_valid = FALSE;
    // The range test has to come before the table access, because the identifier minus e_f_min is
    // used directly as the row index.
    if (!in_range(item_id))
        return e_err_range;
    return Config_check_condition_set(session_id, &c_Menu_Function[item_id - e_f_min].condition_set,
                                      p_is_valid);
}

err_code_t Hmi_Menu_Function_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Menu_Function_descriptor* p) {
    // rc keeps the verdict while item_id is swapped for e_f_invalid, so 15093 still yields a
    // filled descriptor together with e_err_range.
    const err_code_t rc = in_range(item_id) ? e_err_ok : e_err_range;
    if (rc != e_err_ok)
        item_id = e_f_invalid;
    const u16_t row = static_cast<u16_t>(item_id - e_f_min);
    p->this_ = {item_id, c_Menu_Function[row].item_type, e_param_class_no_parameter, 0};
    u16_t lang = 0;
    // A failed read, or an index beyond the 17 language columns, selects column 0.
    if (Hmi_Local_get_language(&lang) != e_err_ok || lang >= 17)
        lang = 0;
    const c8_t* name = c_Menu_Function_name[row][lang];
    Basetypes_copy_text(p->name, sizeof p->name, name ? name : "");
    return rc;
}

const T_Hmi_kind_ops c_Hmi_Menu_Function_kind_ops = {
    Hmi_Menu_Function_check_validity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
