// Standard menus: the pages of a headline, up to 60 rows and up to four function buttons. Each
// menu is a row of the generated table c_Standard_Menu (row = id - 1000); this module answers the
// registry's per-menu questions (level, access, pop-up, validity, help) and fills the descriptor
// the web user interface renders.
//
// Reads of constant tables and of the current values; the value store locks each read. The
// validity of the manual-dosing pages and the alarm rows read the dosing and alarm state,
// which belong to the global lock (the web request thread holds it). Valid menu ids are
// 1001..1628; any other id gives 3 with the defaults named.
#pragma once

#include "Config_if.h"
#include "Hmi_Standard_Menu_tables.h"
#include "Hmi_if.h"

// Room for a menu name with its live suffix: the configuration label and a space, a user's output
// name escaped for the page (up to six bytes for each of its 99), and the longest suffix; a
// longer name is cut on a character boundary.
constexpr size_t c_Standard_Menu_name_chars = 1024;
typedef c8_t T_Hmi_Standard_Menu_name[c_Standard_Menu_name_chars];

typedef struct T_Hmi_Standard_Menu_descriptor {
    T_Hmi_item this_;
    T_Hmi_Standard_Menu_name name;
    u16_t no_of_items;
    T_Hmi_item item[c_Standard_Menu_items];
    u16_t no_of_functions;
    T_Hmi_item function[c_Standard_Menu_functions];
} T_Hmi_Standard_Menu_descriptor;

// Level of an unknown menu, from every level query: the highest, so that an unknown id never
// opens at a lower level than a real menu.
constexpr E_Hmi_Enum_value_id c_Standard_Menu_invalid_level = e_enum_val_user_level_5;

// *p_index = id - 1000. 3 (index 0) outside 1001..1628.
err_code_t menu_get_index(T_Hmi_item_id id, s16_t* p_index);

// The safety pop-up shown before the menu, e_no_item when none (also for an unknown id).
err_code_t Hmi_Standard_Menu_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup);
// The row's minimum user level for the access type; a value outside level 0..5 counts as level 3.
err_code_t Hmi_Standard_Menu_get_user_level(T_Hmi_item_id id, E_Hmi_access_type access,
                                            E_Hmi_Enum_value_id* p_level);
// The level read from the row's user-level enumeration (*p_has TRUE), or *p_has FALSE and level 0.
err_code_t Hmi_Standard_Menu_get_user_level_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_has,
                                                 E_Hmi_Enum_value_id* p_level);
// The row's fixed access flag for the access type (FALSE for an unknown id).
err_code_t Hmi_Standard_Menu_check_access(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_allowed);
// The row's access enumeration: LAN and web for "LAN and web", LAN only for "LAN", neither for any
// other value. Local access: no item applies (*p_has FALSE, allowed, 0, whatever the id).
err_code_t Hmi_Standard_Menu_check_access_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_has,
                                               boolean_t* p_allowed);
// Whether the menu exists for the session: its condition set and, for the o2 test page and the
// start and running pages of manual dosing, pump tests, shock chlorination and backwash, whether
// the operation is idle (start pages) or running (running pages). *p_valid FALSE first.
err_code_t Hmi_Standard_Menu_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
boolean_t Hmi_Standard_Menu_is_valid(s16_t session, T_Hmi_item_id id);
// The help text (string_1000_t) in the current language, of the bromine twin on a bromine
// device; "Error (Hmi_Standard_Menu_get_help_page)" stays for an unknown id. page is not used.
err_code_t Hmi_Standard_Menu_get_help_page(s16_t session, T_Hmi_item_id id, s16_t page, c8_t* buffer);
// The table name (string_100_t) in the current language, without live suffixes; the name of
// e_menu_invalid for an unknown id.
err_code_t Hmi_Standard_Menu_get_original_name(T_Hmi_item_id id, c8_t* buffer);
// The menu's name for the session in the current language: the table name of the bromine twin
// on a bromine device; with plain FALSE also its live form: output, input and program menus
// name their settings after it (relays and inputs, timer days and times, program type and
// trigger, current-output channel), output menus are named by the user's output name, and some
// carry the configuration label in front (not inside an icon menu, not for context menus). User
// texts are HTML-escaped (the name is an HTML fragment: "<br>" breaks the suffix inside icon
// menus). buffer: c_Standard_Menu_name_chars (plain: string_100_t suffices). 3 for an id outside
// 1001..1628, with the name of e_menu_invalid.
err_code_t Hmi_Standard_Menu_get_name(s16_t session, T_Hmi_item_id id, c8_t* buffer, boolean_t plain);
// The page as the web user interface shows it: the rows valid for the session in table order
// (with the substitutions, the alarm rows only while their alarm is displayed, the program rows
// by the page's program type and the output-10 text line), then the valid function buttons
// without gaps. Empty places are {e_no_item, invalid, e_param_class_invalid}. 3 for an unknown
// id, or the error of resolving it.
err_code_t Hmi_Standard_Menu_get_descriptor(s16_t session, T_Hmi_item_id id,
                                            T_Hmi_Standard_Menu_descriptor* p);

// The operations the item registry dispatches to for standard menus.
extern const T_Hmi_kind_ops c_Hmi_Standard_Menu_kind_ops;

// The dosing channel whose manual dosing, pump test or shock chlorination a menu row follows.
enum E_Hmi_Standard_Menu_dosing : u8_t {
    e_standard_menu_dosing_ph = 0,
    e_standard_menu_dosing_mv = 1,
    e_standard_menu_dosing_cl = 2,
    e_standard_menu_dosing_o2 = 3,
};

// Test seam: the table in place of the generated one (nullptr: the generated one; otherwise
// c_Standard_Menu_rows rows). Only while no other thread reads menus.
void Hmi_Standard_Menu_set_table(const T_Standard_Menu_properties* p_rows);
