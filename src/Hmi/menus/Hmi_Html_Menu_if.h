// HTML menus 17201-17205: pages whose body is a fixed HTML text with up to five function
// buttons, and link items (kind 61) whose text is the address the web user interface opens.
// Rows of the generated c_Html_Menu (row = id - 17200). No state; any thread.
#pragma once

#include "Hmi_Menu_kind_tables.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Html_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    string_1000_t html;
    u16_t no_of_functions;
    T_Hmi_item function[c_Html_Menu_functions];
} T_Hmi_Html_Menu_descriptor;

// Row of 17201..17205 and 0; otherwise row 1 and 3.
err_code_t html_menu_get_index(T_Hmi_item_id id, s16_t* p_index);
// The row's condition set; 3 with *p_is_valid untouched for an unknown id.
err_code_t Hmi_Html_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_100_t, at most 49 bytes); an unknown id takes the name of 17201. Always 0.
err_code_t Hmi_Html_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// The page (an unknown id is 17201; a link keeps its kind 61): name, body or link target, and
// all five buttons (the no-item handle where none). Always 0.
err_code_t Hmi_Html_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                        T_Hmi_Html_Menu_descriptor* p);
// A button press: e_f_goto_icon_menu goes to the icon menu 17008, every other function does
// nothing (no-item handle). refresh_background FALSE. Always 0.
err_code_t Hmi_Html_Menu_call_function(s16_t session_id, T_Hmi_item_id menu_item_id,
                                       T_Hmi_item_id function_item_id, T_Hmi_request* p_request);

// The operations the item registry dispatches to for HTML menus and links.
extern const T_Hmi_kind_ops c_Hmi_Html_Menu_kind_ops;
