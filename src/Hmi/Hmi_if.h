// The controller library's entry point, and the item handles by which menus, requests and the
// web user interface name every item.
#pragma once

#include "Basetypes_if.h"

// Starts the controller: the watchdog's markers, debugging, every module and thread through
// onoff_start, then the software watchdog. Main thread, once, without the global lock.
// Returns 0.
err_code_t Hmi_init();

// Creates or truncates the board file path (an absolute board path, mapped through the
// board root) and writes "ok" into it. Returns 0, or 255 (logged with errno). Any thread.
err_code_t Hmi_touch_replacement(const c8_t* path);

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

// What the session model asks the web user interface to show next.
enum E_Hmi_request_type : s32_t {
    e_request_do_nothing = 0,
    e_request_menu_transition = 1, // go to menu
    e_request_menu_rebuild = 2,    // render the page again
    e_request_menu_update = 3,     // refresh the page's values
    e_request_menu_remove = 4,     // back through the history
};

typedef struct T_Hmi_request {
    E_Hmi_request_type type;
    T_Hmi_item menu; // id e_no_item when none
    boolean_t refresh_background;
} T_Hmi_request;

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

// ---- Start-up services of the library ------------------------------------------------------

// The menus a session starts from, by the effective controller type (the session plays no
// part; a failed type read counts as the chlorine base type). Always 0.
err_code_t Hmi_get_home_menu(s16_t id, T_Hmi_item* p_menu);
err_code_t Hmi_get_first_menu(s16_t id, T_Hmi_item* p_menu); // the home menu
err_code_t Hmi_get_root_menu(s16_t id, T_Hmi_item* p_menu);  // the icon menu of the hotkey
// The login page, or the ban pop-up while the session's client address is blocked. Always 0.
err_code_t Hmi_get_login_menu(s16_t id, T_Hmi_item* p_menu);
// The oxygen mode menu when it is valid for the session, else the plain one. Always 0.
err_code_t Hmi_get_mode_menu(s16_t id, T_Hmi_item* p_menu);
err_code_t Hmi_get_info_frame(s16_t id, T_Hmi_item* p_menu);
// Fills id, type and class of the hotkey window; the page stays as the caller set it.
err_code_t Hmi_get_hotkey_window(s16_t id, T_Hmi_item* p_item);
// The device name (string_100_t). 0, or the value store's code.
err_code_t Hmi_get_page_title(c8_t* buffer);
// Whether pages show the background image and its file name (string_50_t; empty when not
// shown or no file belongs to the option). Always 0.
err_code_t Hmi_get_background(s16_t id, boolean_t* p_show, c8_t* name);
// Inverts the background display for every session. Always 0.
err_code_t Hmi_togle_background(s16_t id);
// Style sheet and icon set names ("0", "1", "2"; buffer of at least 2 bytes). Always 0.
err_code_t Hmi_get_style(c8_t* buffer);
err_code_t Hmi_get_icon_style(c8_t* buffer);
// Replaces the first "#" of text (capacity bytes, NUL included) by value in place; a result
// that does not fit is cut at capacity - 1 bytes, never inside a UTF-8 character.
// 0; 255 (text unchanged) when text has no "#"; 3 for a null argument or capacity 0.
err_code_t Hmi_replace_string_variable(c8_t* text, u32_t capacity, const c8_t* value);

// Settings migration after a software update: runs the steps whose version thresholds lie
// between the stored previous version and the running one (the default of the current
// version item), then stores the running version. Start thread, before the controller
// threads. 0; 255 when a migrated store could not be written (the version stays old, so
// the next start migrates again).
err_code_t Hmi_check_software_update();
// The same with the running version given (tests).
err_code_t Hmi_migrate_settings(s16_t running_version);

// Starts the detached factory reset: every stored kind back to the defaults of the current
// default set, one kind at a time under the global lock. 0, or 255 when the thread could
// not be started (logged). Caller must not hold the global lock for long: the thread waits for it.
err_code_t Hmi_default_reset();

// What the start-up and the page services call. Every entry starts with the real function;
// tests replace them. Set before Hmi_init or while no other thread uses them; nullptr puts
// every entry back to its default.
typedef struct T_Hmi_links {
    // Start steps, in the order Hmi_init calls them.
    void (*watchdog_activate)();
    void (*watchdog_touch)();
    s16_t (*run_command)(const c8_t* command);
    err_code_t (*debug_init)();
    err_code_t (*session_init)();
    err_code_t (*num_init)();
    err_code_t (*enum_init)();
    err_code_t (*code_init)();
    err_code_t (*date_init)();
    err_code_t (*time_init)();
    err_code_t (*phone_no_init)();
    err_code_t (*text_init)();
    err_code_t (*message_init)();
    err_code_t (*eventlog_init)();
    err_code_t (*home_menu_init)();
    void (*sleep_ms)(u32_t ms);
    err_code_t (*check_software_update)();
    err_code_t (*request_database_popup)();
    err_code_t (*onoff_start)();
    void (*watchdog_init)();
    // The power-on event for session 0 with no items.
    err_code_t (*store_power_on_event)();
    err_code_t (*session_create_thread)();
    err_code_t (*check_commissioning)();
    // Factory reset of each kind, in the reset thread's order.
    err_code_t (*num_default_reset)();
    err_code_t (*enum_default_reset)();
    err_code_t (*code_default_reset)();
    err_code_t (*date_default_reset)();
    err_code_t (*time_default_reset)();
    err_code_t (*phone_no_default_reset)();
    err_code_t (*text_default_reset)();
    // Values the migration and the page services read and write.
    err_code_t (*get_enum_value)(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
    err_code_t (*set_enum_value)(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    err_code_t (*get_enum_index)(T_Hmi_item_id id, s16_t* p_index);
    err_code_t (*get_text)(T_Hmi_item_id id, c8_t* p_text); // string_100_t
    // Synchronous write of the enumeration files (the migration's values are on the card
    // before its version is stored).
    err_code_t (*save_enum_files)();
    err_code_t (*get_controller_type)(E_Hmi_Enum_value_id* p_module, E_Hmi_Enum_value_id* p_type);
    // Whether the session's client address is locked out.
    boolean_t (*blacklist_ip_active)(s16_t session);
} T_Hmi_links;

// Replaces the non-null entries of p_links; nullptr restores every default.
void Hmi_set_links(const T_Hmi_links* p_links);
