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

// What the pop-ups read and run in other modules. Entries start with the real function where its
// module is built and with a provisional answer where it is not (noted); the module's owner points
// the entry at the real function. nullptr entries keep the current one.
typedef struct T_Hmi_Popup_Menu_links {
    err_code_t (*language)(u16_t* p_index);
    err_code_t (*cl_to_br)(T_Hmi_item_id id, T_Hmi_item_id* p_out);
    // Hmi_Session_get_remaining_login_attempts; provisional: 5 attempts (no failure counted).
    err_code_t (*remaining_login_attempts)(s16_t session, s16_t* p_attempts);
    // Hmi_Text_get_value (the controller's address, string_100_t).
    err_code_t (*get_text)(T_Hmi_item_id id, c8_t* p_text);
    // email_get_error (string_500_t); provisional: no error text.
    err_code_t (*email_get_error)(c8_t* p_text);
    err_code_t (*login_menu)(s16_t session, T_Hmi_item* p_menu);
    err_code_t (*root_menu)(s16_t session, T_Hmi_item* p_menu);
    err_code_t (*destination_menu)(s16_t session, T_Hmi_item* p_menu);
    // Whether the session model shows the pop-up to the session as its current page.
    boolean_t (*popup_shown)(s16_t session, T_Hmi_item_id popup);
    // Whether the session has the level the menu needs over its access type.
    boolean_t (*level_met)(s16_t session, T_Hmi_item_id menu);
    // Hmi_Session_allow_popup: a pop-up this module answers with may pass the gate.
    err_code_t (*allow_popup)(s16_t session, T_Hmi_item_id popup);
    // The actions of the confirming buttons. The output safety reset is switchout_reset_safety;
    // the filtration pump answers its own; the network wizard is network_get_auto_ip_config.
    err_code_t (*network_get_auto_ip_config)(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns);
    err_code_t (*syscfg_copy)(boolean_t after_upload);
    err_code_t (*syscfg_delete)();
    err_code_t (*pump_reset_safety)();
    err_code_t (*switchout_reset_safety)(T_Hmi_item_id popup);
    err_code_t (*webportal_delete)();
} T_Hmi_Popup_Menu_links;

// Replaces the non-null entries; nullptr restores every default. Only while no request runs.
void Hmi_Popup_Menu_set_links(const T_Hmi_Popup_Menu_links* p_links);
