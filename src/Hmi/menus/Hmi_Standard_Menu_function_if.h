// The command layer of the standard menus: what a function button of a standard menu page does.
//
// A press runs only when the menu is the session's current page, the button is one of that
// page's buttons in the session's descriptor and the session has the menu's level for its
// access type. Some menus bind their action to their own button (wizards, manual dosing, pump
// tests, shock chlorination, configuration sets, graph export, backwash); every other press is
// looked up by its function id. Slow or interactive board commands run detached, never under
// the global lock.
//
// Web request thread, global lock held.
#pragma once

#include <cstddef>
#include <ctime>

#include "Hmi_Standard_Menu_if.h"
#include "iop_if.h"
#include "timer_if.h"

// How long the relay test's beep lasts, and the buzzer's single pulse.
constexpr u32_t c_Standard_Menu_beep_ms = 1500;
// Writes of the low level that make up the I/O controller's reset pulse, and the least time
// the line stays low whatever the writes cost.
constexpr int c_Standard_Menu_reset_writes = 10000;
constexpr u32_t c_Standard_Menu_reset_min_ms = 10;

// A function button of menu_id was pressed in session; *p_request (first: do-nothing with the
// session's root menu, no background refresh) says what to show next. 0; 3 when the press is
// refused (menu not the session's current page, function not one of its buttons, level too
// low, or an id outside the standard menus): nothing runs, the answer stays do-nothing (logged).
err_code_t Hmi_Standard_Menu_call_function(s16_t session, T_Hmi_item_id menu_id, T_Hmi_item_id function_id,
                                           T_Hmi_request* p_request);

// The web history of a session that the functions step: the web session table's own
// (cgi_session_history_stack_push and _pop). Tests register a recorder; nullptr restores the
// table's.
typedef struct T_Hmi_Standard_Menu_history {
    int (*push)(s16_t session, s16_t type, s16_t id, s16_t page);
    int (*pop)(s16_t session);
} T_Hmi_Standard_Menu_history;
void Hmi_Standard_Menu_register_history(const T_Hmi_Standard_Menu_history* p_history);

// The dosing-test outputs go off when the session leaves the dosing-test page (the gate calls
// this when the current page changes): the output the test drove is switched off.
void Hmi_Standard_Menu_dos_test_left(s16_t session, T_Hmi_item_id left_menu);

// What the functions call in other modules. Each entry starts with the real function where its
// module is built, and otherwise with a stand-in that logs "not available" and answers 255
// (noted); the module's owner points the entry at the real function. nullptr entries keep the
// current one; nullptr restores every default. Only while no request runs.
typedef struct T_Hmi_Standard_Menu_function_links {
    // The checks: the session's current page, the page's descriptor, the level rule.
    err_code_t (*current_menu)(s16_t session, T_Hmi_item* p_menu);
    err_code_t (*descriptor)(s16_t session, T_Hmi_item_id menu, T_Hmi_Standard_Menu_descriptor* p);
    boolean_t (*level_met)(s16_t session, T_Hmi_item_id menu);
    err_code_t (*root_menu)(s16_t session, T_Hmi_item* p_menu);
    err_code_t (*allow_popup)(s16_t session, T_Hmi_item_id popup);
    // Dosing control: the wizards, the starts (they read their times) and the stops.
    err_code_t (*control_set_config_ph)();
    err_code_t (*control_set_config_mv)();
    err_code_t (*control_set_config_cl)();
    err_code_t (*control_set_config_br)();
    err_code_t (*control_manualDosagePh)();
    err_code_t (*control_pumpTestPh)();
    err_code_t (*control_manualDosageMv)();
    err_code_t (*control_pumpTestMv)();
    err_code_t (*control_shockChlorinationMv)();
    err_code_t (*control_manualDosageCl)();
    err_code_t (*control_pumpTestCl)();
    err_code_t (*control_shockChlorinationCl)();
    void (*control_stopManualDosagePh)();
    void (*control_stopManualDosageMv)();
    void (*control_stopManualDosageCl)();
    // Active oxygen; not available.
    err_code_t (*o2_manualDosage)();
    err_code_t (*o2_pumpTest)();
    err_code_t (*o2_stopManualDosage)();
    err_code_t (*o2_planDosage)(boolean_t unused);
    // Graphs, configuration sets, background image, network, mail, portal; the network
    // configuration and the portal's VPN are not available yet. The backwash answers its own.
    err_code_t (*graph_create_pdf_and_copy_to_usb)(s16_t session);
    err_code_t (*graph_create_pdf)(s16_t session);
    err_code_t (*graph_go_to_date)(s16_t session, time_t t_local);
    boolean_t (*syscfg_dest_is_current)(); // not available: TRUE, so nothing is overwritten
    err_code_t (*syscfg_copy)(boolean_t after_upload);
    err_code_t (*bg_image_copy_selected_file)(boolean_t* p_refresh_background);
    // Applies the network settings and names the pop-up that tells the outcome.
    err_code_t (*network_set_ip_config)(T_Hmi_item_id* p_popup);
    // Sends the test mail and names the page of the answer in *p_menu.
    err_code_t (*email_send_test)(s16_t session, T_Hmi_item_id subject, T_Hmi_item* p_menu);
    err_code_t (*webportal_vpn_enable_conf)();
    err_code_t (*backwash_start)(s16_t cause);
    err_code_t (*backwash_stop)();
    err_code_t (*backwash_reset_last_backwash_date)();
    err_code_t (*backwash_reset_last_failed_backwash_date)();
    err_code_t (*backwash_date_one_week_later)();
    err_code_t (*backwash_set_date_time_before_planned_backwash)();
    // Values: enumerations by value (Hmi_Enum_set_value_id, session 0), numbers, dates, clock.
    err_code_t (*get_enum)(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
    err_code_t (*set_enum)(T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    err_code_t (*get_num)(T_Hmi_item_id id, s16_t* p_value);
    err_code_t (*get_date)(T_Hmi_item_id id, date_t* p_date);
    time_t (*rtc_mktime)(struct tm* p_tm);
    // The board: outputs, port lines, serial link, timer, shell.
    err_code_t (*d_out_set_on)(s16_t id);
    err_code_t (*d_out_set_off)(s16_t id);
    err_code_t (*d_out_toggle)(s16_t id);
    err_code_t (*d_out_set_dos_cycle)(const T_iop_d_out* p_record);
    err_code_t (*d_out_set_dos_pulse)(const T_iop_d_out* p_record);
    err_code_t (*pio_set_0)(s16_t index);
    err_code_t (*pio_set_1)(s16_t index);
    void (*hold_ms)(u32_t ms); // the reset pulse's minimum width
    void (*stp_stop)();
    err_code_t (*stp_init)();
    s16_t (*timer_start_timeout)(u32_t ms, T_timer_callback callback);
    // The beep's end (Hmi_Session_stop_test_sound_alarm): the buzzer off.
    T_timer_callback stop_test_sound;
    // Runs a short board command and waits (system_run_command).
    s16_t (*run_command)(const c8_t* command);
    // Starts a slow or interactive board command in its own thread and returns at once; the
    // thread logs "Something happened during ..." with what when the command did not run.
    // 0, or 255 when no thread could be started (logged).
    err_code_t (*run_detached)(const c8_t* command, const c8_t* what);
} T_Hmi_Standard_Menu_function_links;

void Hmi_Standard_Menu_function_set_links(const T_Hmi_Standard_Menu_function_links* p_links);
