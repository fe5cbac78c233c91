// Phone-number items 11501-11504: texts kept by the value store ("phone.dat" keeps 11501 and
// 11502).
//
// Results: 0 success, 3 an identifier outside 11501-11504. Callers: the web request thread under
// the global lock, the portal workers, the start and reset threads.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Phone_No_descriptor {
    T_Hmi_item this_; // {id, row type, row class}
    string_100_t name;
    string_50_t value;
    u16_t no_of_digits; // the row's input width
} T_Hmi_Phone_No_descriptor;

// Start and factory reset as the code items (always 0).
err_code_t Hmi_Phone_No_init();
err_code_t Hmi_Phone_No_default_reset();

// Stores the text unchecked (cut at 49 bytes). The pop-up handle is {e_no_item, pop-up,
// invalid} first.
err_code_t Hmi_Phone_No_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_value,
                                  T_Hmi_item* p_error_popup_menu);
err_code_t Hmi_Phone_No_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_50_t fits), "Error (Hmi_Phone_No_get_name)" first; help page (string_1000_t).
err_code_t Hmi_Phone_No_get_name(T_Hmi_item_id item_id, c8_t* p_name);
err_code_t Hmi_Phone_No_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
err_code_t Hmi_Phone_No_get_descriptor(T_Hmi_item_id item_id,
                                       T_Hmi_Phone_No_descriptor* p_phone_no_descriptor);

// The registry's operations of the phone-number kind.
extern const T_Hmi_kind_ops c_Hmi_Phone_No_kind_ops;
