// Menu sequences 12001-12024: wizards that lead through an ordered list of menus (commissioning,
// calibrations, the production test, user set-up), with their own levels and remote-access rules.
// Each is a row of the generated table c_Sequence (row = id - 12000).
//
// Reads of constant tables and current values: any thread that may read items (the value store
// locks each read); the descriptor runs on the web request thread under the global lock.
#pragma once

#include "Hmi_Popup_Menu_tables.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Menu_Sequence_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    u16_t no_of_menus;
    T_Hmi_item menu[c_Sequence_menus];
} T_Hmi_Menu_Sequence_descriptor;

// The menus of the sequence that are valid for the session, in order, without gaps; the places
// after them are {e_no_item, invalid, e_param_class_invalid}. 3 outside 12001..12024.
err_code_t Hmi_Menu_Sequence_get_descriptor(s16_t session_id, T_Hmi_item_id sequence_id,
                                            T_Hmi_Menu_Sequence_descriptor* p_menu_descriptor);
// The name (string_100_t), of the bromine twin on a bromine device; the user sequences add the
// remote user's name in parentheses (cut to the buffer). "Error (Hmi_Menu_Sequence_get_name)"
// and 3 outside 12001..12024.
err_code_t Hmi_Menu_Sequence_get_name(T_Hmi_item_id sequence_id, c8_t* p_name);
// The help text (string_1000_t) of the bromine twin on a bromine device; page is not used.
// "Error (Hmi_Menu_Sequence_get_help_page)" and 3 outside 12001..12024.
err_code_t Hmi_Menu_Sequence_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// The row's condition set for the session; *p_valid FALSE first, 3 outside 12001..12024.
err_code_t Hmi_Menu_Sequence_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_valid);

// The row's level for the access type; a level outside 0..5 reads as level 3; level 5 and 3 for
// an unknown sequence or access type.
err_code_t Hmi_Menu_Sequence_get_user_level(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                            E_Hmi_Enum_value_id* p_user_level);
// The row's fixed access flag (FALSE and 3 for an unknown sequence or access type).
err_code_t Hmi_Menu_Sequence_check_access(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                          boolean_t* p_access);
// With a level enumeration: TRUE and its current value (or its read error); without: FALSE and
// level 0; unknown sequence: FALSE, level 3 and 3.
err_code_t Hmi_Menu_Sequence_get_user_level_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                                 boolean_t* p_enum_assigned,
                                                 E_Hmi_Enum_value_id* p_user_level);
// The access-enumeration rule: local always allowed (no enumeration applies); otherwise without
// an enumeration allowed, with one LAN for "LAN", LAN and web for "LAN and web", else neither.
// Unknown sequence over the network: not allowed, 3.
err_code_t Hmi_Menu_Sequence_check_access_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                               boolean_t* p_enum_assigned, boolean_t* p_access);

// The operations the item registry dispatches to for sequences.
extern const T_Hmi_kind_ops c_Hmi_Menu_Sequence_kind_ops;

