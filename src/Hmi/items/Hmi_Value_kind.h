// Shared machinery of the code, time, date, phone-number and text modules (internal to them):
// the links in force, and the row lookup, name, help and validity that every kind of the family
// does the same way.
#pragma once

#include <cstddef>

#include "Hmi_Value_if.h"
#include "Hmi_Value_tables.h"

extern T_Hmi_Value_links g_value_links;

// One table of a kind: rows from first, identifiers first+1 .. last accepted.
struct T_value_table {
    T_Hmi_item_id first;
    T_Hmi_item_id last;
    const c8_t* const (*name)[c_Value_languages];
    const c8_t* const (*help)[c_Value_languages];
    const u16_t* (*condition_set)(u16_t row);
    boolean_t is_variable;
};

struct T_value_kind {
    T_value_table table[2]; // parameters, variables (first == 0: none)
    size_t name_width;      // 100, or 50 for codes and phone numbers
    boolean_t br_name;      // names follow the bromine twin
    boolean_t br_help;      // help pages follow the bromine twin
    const c8_t* name_error;
    const c8_t* help_error;
};

// The table and row of id, or nullptr.
const T_value_table* value_find(const T_value_kind& kind, T_Hmi_item_id id, u16_t* p_row);
// The row of id in the kind's parameter or variable rows, or nullptr; *p_variable says which.
template <typename R>
const R* value_row(const T_value_kind& kind, const R* params, const R* vars, T_Hmi_item_id id,
                   boolean_t* p_variable) {
    u16_t row = 0;
    const T_value_table* t = value_find(kind, id, &row);
    if (t == nullptr)
        return nullptr;
    *p_variable = t->is_variable;
    return t->is_variable ? &vars[row] : &params[row];
}
err_code_t value_get_name(const T_value_kind& kind, T_Hmi_item_id id, c8_t* p_name);
err_code_t value_get_help_page(const T_value_kind& kind, T_Hmi_item_id id, c8_t* p_html);
err_code_t value_check_validity(const T_value_kind& kind, s16_t session, T_Hmi_item_id id,
                                boolean_t* p_valid);

// The default set (0..9) and language (0..16) in force.
u16_t value_default_set();
u16_t value_language();

// The preset of every setter's pop-up handle.
constexpr T_Hmi_item c_value_no_popup = {e_no_item, e_item_type_popup_menu, e_param_class_invalid, 0};
void value_name_popup(T_Hmi_item* p_popup, T_Hmi_item_id popup);


// Gives every accepted parameter of a string kind (n rows) its default text of
// the current default set through set_temp (by slot = row).
void value_place_text_defaults(const T_Value_properties* rows, u16_t n,
                               err_code_t (*set_temp)(s16_t slot, const c8_t* text));
