// Message items 2000-2232: alarms, service reminders, hints and one-button commands of the
// menus, each a text line that may carry one button. Called under the global lock (web
// requests; e-mail, home screen and portal for names and descriptors). Results: 0, or 3 for an
// identifier outside 2001-2231.
#pragma once

#include "Hmi_if.h"

// The controller module a message belongs to; the portal groups alarms by it.
enum E_Hmi_module_id : s32_t {
    e_module_min = 0,
    e_module_invalid = 1,
    e_module_other = 2,
    e_module_ph = 3,
    e_module_cl = 4,
    e_module_mv = 5,
    e_module_o2 = 6,
    e_module_alarm = 7,
    e_module_flock = 8,
    e_module_out1 = 9,
    e_module_out10 = 18,
    e_module_btc = 19,
    e_module_srv_msg = 20,
    e_module_man_dos = 21,
    e_module_cal = 22,
    e_module_time = 23,
    e_module_quorvex = 24,
    e_module_service = 25,
    e_module_factory = 26,
    e_module_br = 27,
    e_module_t1 = 28,
    e_module_t2 = 29,
    e_module_t3 = 30,
    e_module_all = 31,
    e_module_max = 32,
};

typedef struct T_Message_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    u16_t condition_set[5];
    T_Hmi_item_id function; // the button's message function, e_no_item for none
    E_Hmi_module_id module_id;
} T_Message_properties;

typedef struct T_Hmi_Message_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    boolean_t function_available;
    boolean_t function_active;
    string_100_t function_name;
    // What an alarm's button reads once it no longer acts ("Acknowledged"); empty for others.
    string_100_t done_name;
} T_Hmi_Message_descriptor;


// Row of 2001-2231 (id - 2000) and 0; otherwise 3 and row 1.
err_code_t message_get_index(T_Hmi_item_id id, s16_t* p_row);
// Row of the captions for 15501-15506 (id - 15500); otherwise 3.
err_code_t message_get_function_index(T_Hmi_item_id id, s16_t* p_row);
// Every non-alarm button active again. Returns 0.
err_code_t Hmi_Message_init();
// The row's condition set for the session (FALSE first).
err_code_t Hmi_Message_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
// Name (string_100_t) with its live additions; the buffer is untouched for an unknown id.
err_code_t Hmi_Message_get_name(T_Hmi_item_id id, c8_t* name);
// Help page (string_1000_t), "Error (Hmi_Message_get_help_page)" first; page is not used.
err_code_t Hmi_Message_get_help_page(s16_t session, T_Hmi_item_id id, s16_t page, c8_t* text);
// Descriptor; alarm rows show their acknowledgement state. 3 with nothing written for an
// unknown id, 3 with name and flags filled for a row whose function has no caption.
err_code_t Hmi_Message_get_descriptor(T_Hmi_item_id id, T_Hmi_Message_descriptor* d);
err_code_t Hmi_Message_get_message_properties(T_Hmi_item_id id, T_Message_properties* p);
// The button press. The request is preset to "do nothing" on the session's current menu.
// The caller must have checked that the session sees the message and holds the level of
// Hmi_Message_get_function_level: several actions clear data or change the clock.
err_code_t Hmi_Message_call_function(s16_t session, T_Hmi_item_id id, T_Hmi_request* request);
// The user level a button press needs (e_enum_val_user_level_0 .. _5); 3 for an unknown id.
err_code_t Hmi_Message_get_function_level(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_level);
// Whether id is an alarm message (its button acknowledges the alarm).
boolean_t Hmi_Message_is_alarm(T_Hmi_item_id id);

// The registry's operations of the message kind.
extern const T_Hmi_kind_ops c_Hmi_Message_kind_ops;

// The modules a message calls: the alarm model, the canisters, the clock (the time server asked
// in a thread of its own, so the press does not wait for it), the switch outputs, the event
// log, the session model, the text items and the graph pictures' PNG and PDF writers. The
// oxygen plan sets its entries at its start; e-mail and the database are not built: their
// entries do nothing. Tests set fakes. Set before the threads start.
typedef struct T_Hmi_Message_links {
    boolean_t (*alarm_isQuit)(T_Hmi_item_id alarm);
    boolean_t (*alarm_isActive)(T_Hmi_item_id alarm);
    void (*alarm_setQuit)(T_Hmi_item_id alarm);
    // Remaining canister content (ml) behind a level alarm: 0, or 255 and 32767 when unknown.
    err_code_t (*control_get_remaining_amount)(T_Hmi_item_id level_alarm, s16_t* p_ml);
    void (*rtc_plusOneHour)();
    void (*rtc_minusOneHour)();
    void (*rtc_set_ntp_time)();
    void (*o2_goToMainDos)();
    void (*o2_goToDos1)();
    void (*o2_goToDos2)();
    void (*o2_initData)();
    void (*o2_storeData)();
    err_code_t (*email_send_alarm)(T_Hmi_item_id alarm, s16_t alarm_start, boolean_t send_now,
                                   T_Hmi_item* p_popup);
    err_code_t (*pdf_create_pdf)(const c8_t* pdf_path, const c8_t* const* image_paths, s16_t count);
    err_code_t (*pdf_create_png)(const c8_t* png_path);
    void (*switchout_menu_timer_start)(s16_t output);
    void (*switchout_menu_timer_stop)(s16_t output);
    err_code_t (*Hmi_Database_clear)();
    err_code_t (*eventlog_reset)();
    T_Hmi_item_id (*current_menu)(s16_t session);
    // Value (string_100_t) of a text item such as an output's name.
    err_code_t (*get_text)(T_Hmi_item_id text_id, c8_t* value);
} T_Hmi_Message_links;
// Replaces the non-null entries; nullptr restores every default.
void Hmi_Message_set_links(const T_Hmi_Message_links* p_links);
