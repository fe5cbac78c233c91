// Access-code items 8001-8040: texts of digits kept by the value store ("code.dat"). How codes
// decide access is the users' module; this one keeps them.
//
// Results: 0 success, 3 an identifier outside 8001-8040 or a refused code. Callers: the web
// request thread under the global lock, the portal workers, the start and reset threads. A code
// is a secret: it is never logged, and every descriptor asks renderers to hide it.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Code_descriptor {
    T_Hmi_item this_; // {id, row type, row class}
    string_100_t name;
    string_100_t value;
    u16_t no_of_digits; // the row's input width
    boolean_t hide;     // always TRUE
} T_Hmi_Code_descriptor;

// Start and factory reset: defaults of the current default set as texts, as the time items
// (always 0).
err_code_t Hmi_Code_init();
err_code_t Hmi_Code_default_reset();

// Stores a code made of exactly the row's number of digits; any other text is refused with the
// pop-up e_popup_invalid_value and 3, nothing stored. The pop-up handle is {e_no_item, pop-up,
// invalid} first.
err_code_t Hmi_Code_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_value,
                              T_Hmi_item* p_error_popup_menu);
// The stored code (string_50_t); "" first.
err_code_t Hmi_Code_get_value(T_Hmi_item_id item_id, c8_t* p_value);
// The row's condition set; the level codes 8033-8037 follow the users' rule.
err_code_t Hmi_Code_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_50_t fits), "Error (Hmi_Code_get_name)" first; help page (string_1000_t).
err_code_t Hmi_Code_get_name(T_Hmi_item_id item_id, c8_t* p_name);
err_code_t Hmi_Code_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
err_code_t Hmi_Code_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Code_descriptor* p_code_descriptor);

// The registry's operations of the code kind.
extern const T_Hmi_kind_ops c_Hmi_Code_kind_ops;
