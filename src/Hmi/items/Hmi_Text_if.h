// Text items: parameters 10501-10589 (names of users, outputs and inputs, remote passwords,
// network addresses, e-mail settings, device and configuration names, the portal PIN and
// address) and live texts 11001-11014, each at most 99 bytes of UTF-8 in the value store
// ("text.dat"). Defaults follow the language of the moment they are placed.
//
// Results: 0 success, 3 an identifier outside the accepted ranges or a refused text, 255 stored
// with a warning pop-up. Callers: the web request thread under the global lock, the portal
// workers and the mail thread (reads), the start and reset threads. Passwords and the PIN are
// secrets: never logged, and their descriptors ask renderers to hide them.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Text_descriptor {
    T_Hmi_item this_; // {id, row type, row class}
    string_100_t name;
    string_100_t value;
    u16_t max_chars; // the row's input width
    boolean_t hide_value;
    u32_t update_cycle_in_ms; // 0 for parameters, 1000 for variables
} T_Hmi_Text_descriptor;

// Start: every parameter gets its default in the current language, then the stored values (the
// ".bak" twin when the file fails), then a save; variables get their defaults. Always 0.
err_code_t Hmi_Text_init();
// Factory reset: the defaults again, except the device name and the four address settings,
// which keep their values; both files written at once. Always 0.
err_code_t Hmi_Text_default_reset();

// The text (string_100_t), "Error (Hmi_Text_get_value)" first. The configuration name is the
// current configuration set's; the controller type is the home menu's name.
err_code_t Hmi_Text_get_value(T_Hmi_item_id item_id, c8_t* p_value);
// Checks and stores a text, then keeps the texts that follow it in step (local user names, the
// SMTP user and security, the I/O controller's serial number). Refused (nothing stored, 3):
// a remote password that breaks the password rule (pop-up 12557); an empty or blank text where
// a text is needed (12561); an address that is no dotted IPv4 address or a serial number that
// is not 1-15 printable characters (e_popup_invalid_value). A portal PIN of the wrong form is
// stored and answered with 255 and its pop-up. The pop-up handle is {e_no_item, pop-up,
// invalid} first.
err_code_t Hmi_Text_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_text,
                              T_Hmi_item* p_error_popup_menu);
// The system's look at a parameter before it is stored: only the portal PIN is examined. The
// handle is {e_no_item, 0} and the value ok unless a pop-up is named; the value stays ok.
err_code_t Hmi_Text_sys_if_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_text,
                                     T_Hmi_item* p_error_popup_menu, boolean_t* p_value_ok);
// A remote password is valid with at least 8 characters, a digit and a character that is no
// digit, and when it differs from the name of the user it belongs to. *p_is_valid FALSE first;
// 0, or 3 for a null password.
err_code_t Hmi_Text_check_password(T_Hmi_item_id item_id, const c8_t* p_password, boolean_t* p_is_valid);
// Whether the password differs from its paired user's name (a password without a pair always
// does).
err_code_t password_unequal_username(T_Hmi_item_id password_id, const c8_t* p_new_password,
                                     boolean_t* p_is_unequal);
// The row's default (string_100_t) in language column default_set_index (0-16); "" and 3 for
// an unknown identifier or column.
err_code_t Hmi_Text_get_default(T_Hmi_item_id item_id, s16_t default_set_index, c8_t* p_value);

err_code_t Hmi_Text_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Text_descriptor* p_text_descriptor);
// Name (string_100_t), "Error (Hmi_Text_get_name)" first; help page (string_1000_t), page not used.
err_code_t Hmi_Text_get_name(T_Hmi_item_id item_id, c8_t* p_name);
err_code_t Hmi_Text_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
err_code_t Hmi_Text_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// The row's pop-up (e_no_item when none); e_no_item and 3 for an unknown identifier.
err_code_t Hmi_Text_get_popup_id(T_Hmi_item_id item_id, T_Hmi_item_id* p_popup_id);
// Remote access by the row's access enumeration; local access is always allowed.
err_code_t Hmi_Text_check_access_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                      boolean_t* p_enum_assigned, boolean_t* p_access);

// The registry's operations of the text kinds.
extern const T_Hmi_kind_ops c_Hmi_Text_kind_ops;
