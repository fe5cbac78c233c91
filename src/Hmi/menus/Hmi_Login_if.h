// Users, access codes and login.
//
// Ten local users: five standard users with a fixed level each (the level codes) and five named
// users whose level is a setting. Locally a user is chosen in the session's user item and its
// code typed into the code-entry menu (17501); remotely one of five remote users logs in by name
// and password in the login menu (17401) or in the address of the first request.
//
// No state of its own: levels, chosen user, destination and failures live in the session and in
// the login blacklist, codes, names, passwords and levels in the value store. Every entered code
// and password is counted by the blacklist when wrong, and a blocked client address is refused
// before any comparison. Codes and passwords are compared in constant time and never logged.
//
// Callers: the web request thread under the global lock (the entry points below), the
// enumeration descriptors and the item registry (the same thread). Unless said otherwise a
// function returns 0, or 3 for an unknown session or identifier.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Access_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    T_Hmi_item username; // the session's user enumeration
    T_Hmi_item code;     // the session's code input item
} T_Hmi_Access_Menu_descriptor;

typedef struct T_Hmi_Login_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    string_100_t username_label;
    string_100_t password_label;
} T_Hmi_Login_Menu_descriptor;

// ---- Entry points of the web requests ------------------------------------------------------

// Code entry: checks p_entered_code against the code of the session's chosen user. The answer
// menu is the no-item handle first. 0: the session's level was raised (to at most its maximum
// level) and *p_new_menu is the session's destination. 3 with a pop-up: e_popup_wrong_code
// (wrong or empty code, counted), e_popup_fail_to_ban (the address is blocked; nothing compared),
// e_popup_login_user_invalid (the chosen user may not be chosen now, nothing compared; or the
// right code of a user whose level is below the destination's: the level stays raised).
// 3 without a pop-up: unknown session, or a chosen user that has no code.
err_code_t Hmi_Access_Menu_validate(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_entered_code,
                                    T_Hmi_item* p_new_menu);

// Remote login by name and password (the login menu). The pop-up is the no-item handle first.
// 0: the session's maximum level is the user's level and its remote user the user's name item;
// the address's failures are forgotten. 3 with e_popup_remote_login_failed, or
// e_popup_fail_to_ban once the address is blocked: no such name, wrong password, an empty field,
// a user whose level is inactive (counted, and the failures stay). A blocked address is refused
// before any comparison. 3 without a pop-up for an unknown session.
err_code_t Hmi_Login_Menu_check_input(s16_t session_id, const c8_t* p_username, const c8_t* p_password,
                                      T_Hmi_item* p_error_popup_menu);
// Login by the address of the first request: as Hmi_Login_Menu_check_input, but the password is
// compared with the user's address password, and only when the user's address login is active
// and the session is a LAN session; otherwise it fails like a wrong password.
err_code_t Hmi_Login_Menu_check_url_input(s16_t session_id, const c8_t* p_url_username,
                                          const c8_t* p_url_password, T_Hmi_item* p_error_popup_menu);

// ---- Users -----------------------------------------------------------------------------------

// The level (e_enum_val_user_level_1 .. _5) of a user option (7101-7110): a standard user's fixed
// level, a named user's the current value of its level setting. An unknown user counts as the
// first. 0, or the value store's code.
err_code_t Hmi_User_get_level(E_Hmi_Enum_value_id user_value_id, E_Hmi_Enum_value_id* p_level_value_id);
// The shown name (string_100_t): a standard user's option name, a named user's name text and
// " (Level n)".
err_code_t Hmi_User_get_name(E_Hmi_Enum_value_id user_value_id, c8_t* p_name);
// Which users the session may choose for code entry (bit k: the k-th user, 7101 + k), and the user
// to show: the session's chosen one when it may be chosen, else the first that may
// (e_enum_val_null when none).
err_code_t Hmi_User_get_enable_mask(s16_t session_id, b32_t* p_enable_mask, E_Hmi_Enum_value_id* p_new_user);
// Which levels the session may hand out: bit i (level 1 + i) for each level at or below the
// session's reached one (every level up to its maximum while codes are off); the second form
// for the options inactive, level 0 .. level 5 (bits 0 and 1 always).
err_code_t Hmi_User_get_enable_mask_from_1_up_to_current_level(s16_t session_id, b32_t* p_enable_mask);
err_code_t Hmi_User_get_enable_mask_from_0_up_to_current_level(s16_t session_id, b32_t* p_enable_mask);
// Whether a level code (e_code_level_1 .. _5) is shown to the session: with a standard user
// chosen, at a current level at or above the code's; with a named user, above it. FALSE for any
// other item or an unknown session.
boolean_t Hmi_User_level_code_visible(s16_t session_id, T_Hmi_item_id code_id);
// The level whose secret or standing the item is: a level code that level's, a user's code,
// name, password, address-login setting or level setting the level that user holds now (so
// nobody changes the access of a user above themselves). e_enum_val_null for any other item.
E_Hmi_Enum_value_id Hmi_User_secret_level(T_Hmi_item_id item);
// The level setting of the user the session logged in or entered a code as (remote user or
// named local user); e_no_item when it has none.
T_Hmi_item_id Hmi_User_own_level_item(s16_t session_id);

// ---- The menus as items ------------------------------------------------------------------

// Code-entry menu: 17501 stands in for an identifier outside 17501-17503. Building the
// descriptor also moves the chosen user to one the session may choose.
err_code_t Hmi_Access_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                          T_Hmi_Access_Menu_descriptor* p_menu_descriptor);
// Name (string_100_t) with "#" replaced by the session's required level; "Error
// (Hmi_Access_Menu_get_name)" and 3 outside 17501-17503.
err_code_t Hmi_Access_Menu_get_name(s16_t session_id, T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t), "Error (Hmi_Access_Menu_get_help_page)" first; page not used.
err_code_t Hmi_Access_Menu_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// The row's condition set (FALSE first).
err_code_t Hmi_Access_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);

// Login menu: 17401 stands in for an identifier outside 17401-17403.
err_code_t Hmi_Login_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                         T_Hmi_Login_Menu_descriptor* p_menu_descriptor);
err_code_t Hmi_Login_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name);
err_code_t Hmi_Login_Menu_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
err_code_t Hmi_Login_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);

// The registry's operations of the two menu kinds.
extern const T_Hmi_kind_ops c_Hmi_Access_Menu_kind_ops;
extern const T_Hmi_kind_ops c_Hmi_Login_Menu_kind_ops;

