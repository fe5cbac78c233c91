// The session model: the user-interface state of up to five concurrent sessions (slot 0 the
// local panel, 1-4 browsers on the network or through the portal) and the navigation gate
// that decides which menu a session really gets.
//
// The web user interface addresses a session by its slot number (the id). Every function
// runs under the global controller lock (the request thread for a whole request, the
// control, switch-output and session threads for their cycles); the model keeps no lock of
// its own. Unless said otherwise a function returns 0, or 3 when no used slot has the id
// (getters then fill the default named with them).
#pragma once

#include "Hmi_if.h"

constexpr int HMI_SESSION_MAX = 5;
constexpr int HMI_SESSION_EVENTS = 26;
constexpr int HMI_SESSION_IP_CHARS = 50;        // string_50_t, 49 characters
constexpr int HMI_SESSION_DOWNLOAD_CHARS = 100; // 99 characters
// The tag of a session for log lines: "[%d (%d,portal) level=%d (max=%d)]" at its longest.
constexpr int HMI_SESSION_TAG_CHARS = 64;
// How long a session start waits for the I/O controller to report the device model.
constexpr u32_t HMI_SESSION_MODEL_WAIT_MS = 10000;

enum E_Hmi_Session_type : s32_t {
    e_session_local = 0,
    e_session_lan = 1,
    e_session_wan = 2,
    e_session_portal = 3,
    e_session_invalid = 4, // free slot
};

enum E_Hmi_Session_upload_id : s32_t {
    e_upload_id_none = 0,
    e_upload_id_bg_image = 1,
    e_upload_id_syscfg = 2,
};


// Every slot free, no menus, no pending work. Start thread (Hmi_init), once.
err_code_t Hmi_Session_init();

// Opens session id (the web user interface's slot number, 0-4) of the given type for the client address ip
// (cut to 49 characters). Waits, with the global lock released, until the I/O controller has reported the
// device model, at most HMI_SESSION_MODEL_WAIT_MS (then logged and the session opens anyway). A reused slot
// starts clean: level 0, max level 5, no current, destination or popped menu. 3 with a warning when the id is
// in use or all five slots are taken, or for a negative id or the type e_session_invalid.
err_code_t Hmi_Session_start(s16_t id, E_Hmi_Session_type session_type, const c8_t* ip);
// Frees the slot (and the pending upload it prepared).
err_code_t Hmi_Session_terminate(s16_t id);

// Type and access type; defaults e_session_invalid and e_access_web.
err_code_t Hmi_Session_get_type(s16_t id, E_Hmi_Session_type* p_session_type,
                                E_Hmi_access_type* p_access_type);
// Default e_session_invalid; always 0.
err_code_t Hmi_Session_get_session_type(s16_t id, E_Hmi_Session_type* p_session_type);
// Used slots of the LAN, WAN and portal types; always 0.
err_code_t Hmi_Session_get_no_of_sessions(s16_t* p_lan, s16_t* p_wan, s16_t* p_portal);
// The client address given at the start (string_50_t; empty by default).
err_code_t Hmi_Session_get_ip(s16_t id, c8_t* ip);
// The tag of the session for log lines (HMI_SESSION_TAG_CHARS); "[id ######]" for an unknown id.
void Hmi_Session_get_tag(s16_t id, c8_t* tag);

// Menus. Getters default to the first menu (Hmi_get_first_menu). Only the gate sets the
// current menu; the web user interface reports popped menus.
err_code_t Hmi_Session_get_current_menu(s16_t id, T_Hmi_item* p_menu);
err_code_t Hmi_Session_get_destination_menu(s16_t id, T_Hmi_item* p_menu);
err_code_t Hmi_Session_get_popped_menu(s16_t id, T_Hmi_item* p_menu);
err_code_t Hmi_Session_set_current_menu(s16_t id, const T_Hmi_item* p_menu);
err_code_t Hmi_Session_set_destination_menu(s16_t id, const T_Hmi_item* p_menu);
err_code_t Hmi_Session_set_popped_menu(s16_t id, const T_Hmi_item* p_menu);
err_code_t Hmi_Session_get_menu_in_sequence(s16_t id, T_Hmi_item* p_menu);
err_code_t Hmi_Session_set_menu_in_sequence(s16_t id, const T_Hmi_item* p_menu);
// A pop-up the session model itself raises for the session's next menu change; e_no_item is
// ignored (0).
err_code_t Hmi_Session_set_popup(s16_t id, T_Hmi_item_id popup_id);

// User levels (e_enum_val_user_level_0 .. _5). Required: what the code entry must unlock
// (default level 0); current: unlocked now; max: the most this session may reach.
// Setters refuse a value outside the levels with 3.
err_code_t Hmi_Session_set_required_user_level(s16_t id, E_Hmi_Enum_value_id level);
err_code_t Hmi_Session_get_required_user_level(s16_t id, E_Hmi_Enum_value_id* p_level);
err_code_t Hmi_Session_set_current_user_level(s16_t id, E_Hmi_Enum_value_id level);
err_code_t Hmi_Session_get_current_user_level(s16_t id, E_Hmi_Enum_value_id* p_level);
err_code_t Hmi_Session_set_max_user_level(s16_t id, E_Hmi_Enum_value_id level);
err_code_t Hmi_Session_get_max_user_level(s16_t id, E_Hmi_Enum_value_id* p_level);

// Remote user: the text item of the name that logged in (default e_text_invalid); both always 0.
err_code_t Hmi_Session_set_remote_username_id(s16_t id, T_Hmi_item_id item);
err_code_t Hmi_Session_get_remote_username_id(s16_t id, T_Hmi_item_id* p_item);
// The value of the session's user item (default e_enum_val_user_default); always 0.
err_code_t Hmi_Session_get_user(s16_t id, E_Hmi_Enum_value_id* p_value);
// The code entry's chosen user becomes the session's logged-in user (a right code was entered).
void Hmi_Session_confirm_user(s16_t id);
// Who the session's changes are credited to: for a remote session its user item's value; for a
// local one the user whose code was entered, while that login lasts, else e_enum_val_user_default.
// Always 0.
err_code_t Hmi_Session_get_logged_in_user(s16_t id, E_Hmi_Enum_value_id* p_value);
// The session's user enumeration item and code input item (e_enum_user_1 + slot,
// e_code_input_1 + slot; slot 0's for an unknown id).
err_code_t Hmi_Session_get_user_item(s16_t id, T_Hmi_item* p_item);
err_code_t Hmi_Session_get_code_item(s16_t id, T_Hmi_item* p_item);

// The file prepared for download (up to 99 characters, longer names are cut; buffer of
// HMI_SESSION_DOWNLOAD_CHARS; empty by default).
err_code_t Hmi_Session_set_download_filename(s16_t id, const c8_t* name);
err_code_t Hmi_Session_get_download_filename(s16_t id, c8_t* buffer);
// The one pending upload, owned by the session that prepared it: destination path and
// accepted extension (string_100_t each) and the largest size in kB. set replaces it for
// session id; get answers only the owner (another session gets empty texts, 0 kB and 3).
err_code_t Hmi_Session_set_upload_filename(s16_t id, const c8_t* path, const c8_t* extension, u32_t max_kb,
                                           E_Hmi_Session_upload_id upload_id);
err_code_t Hmi_Session_get_upload_filename(s16_t id, c8_t* path, c8_t* extension, u32_t* p_max_kb);
// The pending upload's kind, for its owner only (e_upload_id_none otherwise).
E_Hmi_Session_upload_id Hmi_Session_get_upload_id(s16_t id);
// Clears the pending upload when id owns it.
void Hmi_Session_clear_upload(s16_t id);

// The navigation gate. from: the current menu as the web user interface read it before the
// request; dest (in and out): the requested item {id, type, page}, on return the menu
// granted; request: the answer. Arrival actions run only for a granted menu. Help, input and
// access pages lead without a level check only back to the menu they stand in front of, and
// a pop-up is granted only when this session's model raised it. 0, or 3 for an unknown
// session (the answer is then the plain transition to dest, nothing else changes).
err_code_t Hmi_Session_verify_menu_transition(s16_t id, const T_Hmi_item* from, T_Hmi_item* dest,
                                              T_Hmi_request* request);

// Raised-by-the-model pop-ups other than the gate's own (pop-up requests of other modules,
// function results): marks popup_id as shown to session id, so its next gate call may grant
// it. Modules that show a pop-up through a request call this. 0, or 3.
err_code_t Hmi_Session_allow_popup(s16_t id, T_Hmi_item_id popup_id);

// Whether session id has the level menu asks for its access type: the gate's rule (codes
// switched off count as level 5, a session never passes its maximum). FALSE for an unknown
// session or menu. For the functions that act on a page (menu and pop-up buttons).
boolean_t Hmi_Session_has_level_of(s16_t id, T_Hmi_item_id menu);

// The level the session may act at now: its current level, or every level while access codes
// are switched off, never above its maximum. Level 0 for an unknown session.
E_Hmi_Enum_value_id Hmi_Session_get_reached_user_level(s16_t id);

// The one rule for every way a session changes a value (web sets, input pages, menu and
// pop-up functions): the item's channel access, and at least the highest of the levels that
// the item and every menu showing it ask over the channel; for a code, password or user
// setting also the level of the user it belongs to. FALSE for an unknown session or item.
boolean_t Hmi_Session_may_change(s16_t id, T_Hmi_item_id item);
// The same for a new value of an enumeration, which must also be one the session is offered
// (the enable mask its input page shows; a relay offered but for another function's claim is
// left to the setter, which refuses it with its pop-up) and must not raise the session's own
// user above the session's maximum level.
boolean_t Hmi_Session_may_set_enum(s16_t id, T_Hmi_item_id item, b32_t value);
// The level needed to change item over access: the highest of the item's and of every menu
// that shows it (a level that cannot be read asks for level 5).
E_Hmi_Enum_value_id Hmi_Session_level_to_change(T_Hmi_item_id item, E_Hmi_access_type access);

// What the gate asks of other modules. Entries start with the real function where its
// module is built and with a provisional answer where it is not (noted). Tests replace them.
// Set before the request thread runs; nullptr restores every default.
typedef struct T_Hmi_Session_links {
    boolean_t (*controller_type_available)();
    // Current value of a single-choice enumeration (the settings the gate reads).
    err_code_t (*get_enum_value)(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
    err_code_t (*set_enum_value)(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    // Arrival actions: the modules' own functions (configuration sets, export dates from the
    // graph pictures, the USB image listing, alarm_startMonitoring, the graph's restart).
    err_code_t (*syscfg_set_download_filename)(s16_t session);
    err_code_t (*syscfg_get_upload_dest_filename)(c8_t* path); // string_100_t
    err_code_t (*set_export_dates_from_available_files)();
    err_code_t (*bg_image_prepare)(); // 150 no USB stick, 151 image error
    void (*d_out_set_all_off)();
    // Today by the controller clock (rtc_getDate), for the graph's go-to date.
    void (*get_date)(date_t* p_date);
    err_code_t (*set_date)(T_Hmi_item_id id, const date_t* p_date);
    void (*alarm_start_monitoring)();
    void (*graph_reset_start)(s16_t session);
} T_Hmi_Session_links;

void Hmi_Session_set_links(const T_Hmi_Session_links* p_links);
// Shortens the wait for the device model (tests); 0 restores HMI_SESSION_MODEL_WAIT_MS.
void Hmi_Session_set_model_wait_ms(u32_t ms);

// Requests, events and timeouts; the session thread, backlight, buzzer and login blacklist.
#include "Hmi_Session_request_if.h"
#include "Hmi_Session_thread_if.h"
