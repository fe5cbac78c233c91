// Function buttons 15001-15092: the buttons that standard menus and pop-ups show. This module
// gives their validity and caption; what a button does belongs to the menu that shows it.
// Pure reads of constant tables and current values: any thread.
#pragma once

#include "Hmi_Popup_Menu_tables.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Menu_Function_descriptor {
    T_Hmi_item this_;
    string_100_t name;
} T_Hmi_Menu_Function_descriptor;

// The row's condition set for the session; *p_is_valid FALSE first, 3 outside 15001..15092.
err_code_t Hmi_Menu_Function_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// The caption in the current language and this = {id, the row's kind, class 0}; outside
// 15001..15092 the descriptor of e_f_invalid and 3.
err_code_t Hmi_Menu_Function_get_descriptor(T_Hmi_item_id item_id,
                                            T_Hmi_Menu_Function_descriptor* p_descriptor);

// The operations the item registry dispatches to for function buttons, downloads and uploads.
extern const T_Hmi_kind_ops c_Hmi_Menu_Function_kind_ops;
