// Pop-up menus 12501-12652: the error, safety and confirmation windows that setters, the session
// gate and menu functions name by identifier. Each is a row of the generated table c_Popup_Menu
// (row = id - 12500): a type, up to five buttons, an icon, a headline and an HTML text.
//
// Runs on the web request thread under the global lock (the descriptor and the button
// presses); the name and type are pure reads of constant tables and the current language.
#pragma once

#include "Hmi_Popup_Menu_tables.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Popup_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t headline;
    string_1000_t html;
    string_50_t icon;
    u16_t no_of_functions;
    T_Hmi_item function[c_Popup_Menu_functions];
    boolean_t removable;
} T_Hmi_Popup_Menu_descriptor;

// The row's type; e_popup_type_standard and 3 outside 12501..12652.
err_code_t Hmi_Popup_Menu_get_type(T_Hmi_item_id item_id, E_Popup_type* p_type);
// The headline (string_100_t) in the current language, of the bromine twin on a bromine device;
// outside 12501..12652 the headline of 12501. Always 0.
err_code_t Hmi_Popup_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// Headline, HTML text and icon (of the bromine twin on a bromine device), the row's own buttons,
// removable TRUE, and the live additions: the remaining login attempts on 12558, the controller's
// address on 12578, the mail server's error text (as plain text, escaped) on 12581. Every
// addition is cut to the field, never overflows it. 3 outside 12501..12652 (descriptor emptied).
err_code_t Hmi_Popup_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                         T_Hmi_Popup_Menu_descriptor* p_menu_descriptor);
// A button of pop-up menu_item_id was pressed in session session_id; *p_request says what to show
// next. A button that acts (a confirmation, the network wizard) acts only when the session's current
// page is this pop-up, the button is one of its buttons and the session has the level of the menu
// that raises the pop-up; otherwise nothing runs, the answer is do-nothing and the result 3 (logged).
// 3 for an identifier outside 12501..12652; else 0.
err_code_t Hmi_Popup_Menu_call_function(s16_t session_id, T_Hmi_item_id menu_item_id,
                                        T_Hmi_item_id function_item_id, T_Hmi_request* p_request);

// The operations the item registry dispatches to for pop-ups.
extern const T_Hmi_kind_ops c_Hmi_Popup_Menu_kind_ops;
