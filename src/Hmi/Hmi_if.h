// The controller library's entry point, and the item handles by which menus, requests and the
// web user interface name every item.
#pragma once

#include "Basetypes_if.h"

// Starts the controller: debugging, then every module and thread through onoff_start.
// Main thread, once, without the global lock. Returns 0.
err_code_t Hmi_init();

// Item identifiers: signed 16 bits; the generated header names every identifier of every block.
typedef s16_t T_Hmi_item_id;
#include "Hmi_Ids_if.h"

// What an item is; the value is what the tables and the dispatch use.
enum E_Hmi_item_type : s32_t {
    e_item_type_invalid = 0,
    e_item_type_standard_menu = 1,
    e_item_type_icon_menu = 2,
    e_item_type_home_menu = 3,
    e_item_type_eventlog_menu = 4,
    e_item_type_help_menu = 5,
    e_item_type_html_menu = 6,
    e_item_type_popup_menu = 7,
    e_item_type_access_menu = 8,
    e_item_type_login_menu = 9,
    e_item_type_graph_menu = 10,
    e_item_type_graph = 11,
    e_item_type_info_frame = 12,
    e_item_type_measurement_box = 13,
    e_item_type_dos_status_box = 14,
    e_item_type_html_box_1x1 = 15,
    e_item_type_html_box_1x2 = 16,
    e_item_type_html_box_2x1 = 17,
    e_item_type_html_box_2x2 = 18,
    e_item_type_empty_box_1x1 = 19,
    e_item_type_empty_box_1x2 = 20,
    e_item_type_empty_box_2x1 = 21,
    e_item_type_empty_box_2x2 = 22,
    e_item_type_menu_function = 23,
    e_item_type_menu_sequence = 24,
    e_item_type_num_input = 25,
    e_item_type_enum_input = 26,
    e_item_type_time_input = 27,
    e_item_type_date_input = 28,
    e_item_type_phone_no_input = 29,
    e_item_type_code_input = 30,
    e_item_type_text_input = 31,
    e_item_type_ipv4_input = 32,
    e_item_type_tscalib_input = 33,
    e_item_type_num = 34,
    e_item_type_enum_1 = 35,
    e_item_type_enum_x = 36,
    e_item_type_text = 37,
    e_item_type_ip = 38,
    e_item_type_tscalib = 39,
    e_item_type_time = 40,
    e_item_type_date = 41,
    e_item_type_code = 42,
    e_item_type_phone_no = 43,
    e_item_type_message = 44,
    e_item_type_opmode = 45,
    e_item_type_textline = 46,
    e_item_type_empty_line = 47,
    e_item_type_hotkey_window = 48,
    e_item_type_enum_type = 49,
    e_item_type_enum_val = 50,
    e_item_type_msg_function = 51,
    e_item_type_label = 52,
    e_item_type_touch_calibration = 53,
    e_item_type_download = 54,
    e_item_type_box_addon_switch = 55,
    e_item_type_box_addon_value = 56,
    e_item_type_empty_box_addon = 57,
    e_item_type_upload = 58,
    e_item_type_measurement_box_o2 = 59,
    e_item_type_enum_button_set = 60,
    e_item_type_url = 61,
};
constexpr s32_t e_item_type_count = 62;

// What is stored for an item.
enum E_Hmi_param_class : s32_t {
    e_param_class_no_parameter = 0,   // menus, pop-ups, boxes, labels, events, units, messages
    e_param_class_parameter = 1,      // a setting, kept in the value store and its files
    e_param_class_param_read_only = 2,
    e_param_class_variable = 3,       // a live value, RAM only
    e_param_class_invalid = 4,        // enumeration values and types, functions, the invalid item
};

// The handle of an item. page: the page of a multi-page view; the registry always answers 0.
typedef struct T_Hmi_item {
    T_Hmi_item_id id;
    E_Hmi_item_type type;
    E_Hmi_param_class class_;
    s16_t page;
} T_Hmi_item;

// One block of identifiers: min..max, whose first row in the item table is min_index.
typedef struct T_Item_block {
    T_Hmi_item_id min;
    T_Hmi_item_id max;
    u16_t min_index;
} T_Item_block;

// How a session reaches the device.
enum E_Hmi_access_type : s32_t {
    e_access_local = 0,
    e_access_lan = 1,
    e_access_web = 2,
};

// Registry. Pure reads of constant tables: any thread, no lock needed. session is 0-4.
// Results: 0 success, 3 unknown identifier or a kind whose module is not there, otherwise the
// code of the kind's module.

// Resolves id to its handle. Unknown: 3 with {e_msg_invalid_item, message, invalid, 0}.
// e_no_item gives {e_no_item, invalid, invalid} and e_hotkey_window the hot-key window, both 0.
err_code_t Hmi_Items_get_item(T_Hmi_item_id id, T_Hmi_item* p_item);
// Whether the item exists in the current configuration for the session (FALSE first).
err_code_t Hmi_Items_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
// The item's name in the current language into name (string_100_t); e_no_item gives "".
err_code_t Hmi_Items_get_name(s16_t session, T_Hmi_item_id id, c8_t* name);
// Whether the item may be used over the access type (FALSE first).
err_code_t Hmi_Items_check_access(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_allowed);
// The minimum user level (e_enum_val_user_level_0 .. _5) the item needs over the access type.
err_code_t Hmi_Items_get_user_level(const T_Hmi_item* item, E_Hmi_access_type access,
                                    E_Hmi_Enum_value_id* p_level);
// The pop-up to show before the item is edited, or e_no_item; 255 for kinds without one.
err_code_t Hmi_Items_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup);
// The code item that guards a menu: always the no-item, once id resolves.
err_code_t Hmi_Items_get_code(T_Hmi_item_id id, T_Hmi_item* p_code);
// Copies the symbolic name of id (string_50_t); unknown: 3 and name untouched.
err_code_t Hmi_Debug_get_item_id_string(T_Hmi_item_id id, c8_t* name);

// The operations a kind's module offers the registry. A kind's module is wired in by filling its
// row of the kind table in Hmi_Items.cpp; an operation the kind needs but whose module is not
// there answers 3, as for an unknown identifier.
typedef struct T_Hmi_kind_ops {
    err_code_t (*check_validity)(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
    err_code_t (*get_name)(s16_t session, T_Hmi_item_id id, c8_t* name);
    // Access enumeration of the row: *p_has FALSE when the row names none.
    err_code_t (*check_access_enum)(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_has,
                                    boolean_t* p_allowed);
    // Menus: the fixed per-access-type rule.
    err_code_t (*check_access)(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_allowed);
    // Menus: the fixed level; items: the row's level for the access type.
    err_code_t (*get_user_level)(T_Hmi_item_id id, E_Hmi_access_type access, E_Hmi_Enum_value_id* p_level);
    // Menus: the current value of the row's user-level enumeration; *p_has FALSE when none.
    err_code_t (*get_user_level_enum)(T_Hmi_item_id id, boolean_t* p_has, E_Hmi_Enum_value_id* p_value);
    err_code_t (*get_popup_id)(T_Hmi_item_id id, T_Hmi_item_id* p_popup);
} T_Hmi_kind_ops;

// Test seam: replaces the operations of one kind (nullptr: back to the table's). 3 for a kind
// outside 0-61. Only while no other thread uses the registry.
err_code_t Hmi_Items_set_kind_ops(E_Hmi_item_type type, const T_Hmi_kind_ops* p_ops);
