// What the sessions are asked to do next. Controller modules never touch a page: they raise UI
// events or post requests here, and each session's next poll turns the pending work into at
// most one T_Hmi_request in a fixed order. Also the menu and login timeouts, the blocking of
// the controller by the test pages, the completion of menu sequences and the bookkeeping of
// uploads and downloads.
//
// Threads: everything runs under the global lock (the request thread for polls, uploads and
// sequences; the control, switch-output, clock, alarm and datalog threads for events; the
// session thread and the control thread for the timeouts). session: the session id (0-4);
// session 0 is the local panel. Unless said otherwise: 0, or 3 for a session that is not in use.
#pragma once

#include "Hmi_Session_if.h"

// The UI events (Hmi_Session_set_event).
enum E_Hmi_Session_event : s32_t {
    e_hmi_event_stop_man_dos_ph = 0,
    e_hmi_event_stop_man_dos_mv = 1,
    e_hmi_event_stop_man_dos_cl = 2,
    e_hmi_event_stop_man_dos_o2 = 3,
    e_hmi_event_stop_backwash = 4,
    e_hmi_event_no_more_alarms = 5,
    e_hmi_event_alarm_page_request = 6,
    e_hmi_event_alarm_page_update = 7,
    e_hmi_event_alarm_flash_request = 8,
    e_hmi_event_alarm_sound_request = 9,
    e_hmi_event_menu_timeout = 10,
    e_hmi_event_summer_to_winter_time = 11,
    e_hmi_event_winter_to_summer_time = 12,
    e_hmi_out1_menu_timer = 13,
    e_hmi_out2_menu_timer = 14,
    e_hmi_out3_menu_timer = 15,
    e_hmi_out4_menu_timer = 16,
    e_hmi_out5_menu_timer = 17,
    e_hmi_out6_menu_timer = 18,
    e_hmi_out7_menu_timer = 19,
    e_hmi_out8_menu_timer = 20,
    e_hmi_out9_menu_timer = 21,
    e_hmi_out10_menu_timer = 22,
    e_hmi_event_refresh_background = 23,
    e_hmi_event_remove_download = 24,
    e_hmi_event_update_home_menu = 25,
    e_hmi_event_max = 26,
};
static_assert(e_hmi_event_max == HMI_SESSION_EVENTS);

// Timeouts in 100 ms units (control cycles).
constexpr s16_t HMI_SESSION_MENU_TIMEOUT = 6000;  // 10 minutes
constexpr s16_t HMI_SESSION_LOGIN_TIMEOUT = 2667; // about 4.5 minutes
constexpr u32_t HMI_SESSION_TIMEOUT_UNIT_MS = 100;

// Raises an event for the sessions it reaches (values outside 0..25 are ignored): the pages
// of a manual dosing or backwash that ended, the alarm list, every session, or the home
// pages. The alarm flash and sound requests (8, 9) start the panel's flashing and buzzer at
// once, whatever page the panel shows; e_hmi_event_menu_timeout comes only from the timeouts.
void Hmi_Session_set_event(E_Hmi_Session_event event);
// Whether event is pending for session (tests and diagnostics); FALSE for an unknown one.
boolean_t Hmi_Session_get_event(s16_t session, E_Hmi_Session_event event);

// One poll of a session: what its page must do next, *p_request do-nothing first. The
// requests of the local panel (commissioning, database pop-up, graph page) come first, then
// the session's pop-up request, the alarm page, the events, a changed background, a changed
// alarm list, a graph past its window and the output menu timers.
err_code_t Hmi_Session_check_for_request(s16_t session, T_Hmi_request* p_request);

// A module asks one session to show a pop-up (shown and granted by its next poll) or to
// close the pop-up it shows.
err_code_t Hmi_Session_request_popup(s16_t session, T_Hmi_item_id popup);
err_code_t Hmi_Session_request_remove_popup(s16_t session);
// The local panel's loading pop-up and graph page; a removal also withdraws a request not
// yet shown.
void Hmi_Session_request_database_popup();
// The panel's notice that settings were lost or not saved (the panel's session may start
// later than the notice is raised). Global lock held.
void Hmi_Session_request_settings_notice();
void Hmi_Session_request_remove_database_popup();
void Hmi_Session_request_graph();
void Hmi_Session_request_remove_graph();

// At start: the commissioning sequence is requested for the panel when the commissioning
// mode is on. Always 0.
err_code_t Hmi_Session_check_commissioning();
// The commissioning sequence runs (from the panel's first poll to its abort or apply).
boolean_t Hmi_Session_init_sequence_active();

// Counts the menu and login timeouts of every used session by the time passed since the
// last count, in whole 100 ms units, so callers at any rate (the session thread every cycle,
// the control thread every round) count each unit once. A session's menu times out after
// HMI_SESSION_MENU_TIMEOUT units without a gate call (its next poll goes home) except on
// its home menu, the alarm and message lists, calibration steps, running manual dosings,
// the test and commissioning menus and graph pages; its level falls back to level 0 after
// HMI_SESSION_LOGIN_TIMEOUT units above level 0. Runs while the controller is blocked.
void Hmi_Session_check_menu_and_login_timeout();

// TRUE while a used session shows a dosing or relay test page (1307, 1308, 1309) and has
// not timed out there: dosing and switch outputs pause meanwhile. The first call that finds
// the block ended switches off what the test switched on (outputs 0..9, and the LED follows
// the backlight again) before it answers FALSE, so the controller takes over from defined
// outputs.
boolean_t Hmi_Session_control_blocked();
// TRUE while a used session shows the test overview (1309) and has not timed out there: the
// LED and buzzer are the test's.
boolean_t Hmi_Session_test_running();
// FALSE while the session shows the touch calibration (hotkeys are refused then).
boolean_t Hmi_Session_allow_hotkey(s16_t session);

// A page of a menu sequence was left by abort (0), apply (1) or next (2): runs the step's
// action (calibration, default set, factory reset, commissioning steps). Abort or apply by
// the panel ends a running commissioning. The result of a calibration step, else 0; 3 for
// an unknown session or action.
err_code_t Hmi_Session_menu_in_sequence_done(s16_t session, s16_t action);

// Uploads and downloads. The client's file name of a background-image upload becomes the
// name of the image slot being replaced (cut to 99 characters); when that image is the
// background in use the pages reload it. Always 0.
err_code_t Hmi_Session_set_src_upload_filename(const c8_t* name);
// The session's upload ended with result (0 success): the page goes back, refreshing the
// background, after an image or configuration upload; a successful configuration upload is
// imported. The pending upload is cleared.
err_code_t Hmi_Session_upload_done(s16_t session, err_code_t result, T_Hmi_request* p_request);
// A download ended: the download pages of every session go back to their menus.
err_code_t Hmi_Session_download_done(s16_t session, err_code_t result, T_Hmi_request* p_request);

// The kiosk browser's reload command line (run for the panel by the background event).
constexpr const c8_t* HMI_SESSION_KIOSK_RELOAD = "/usr/bin/killall -USR1 ssv-web-panel 1>/dev/null 2>&1";

// Calibration steps of the sequences: the step's pop-up into *p_popup (e_no_item none), 0 or 3.
typedef err_code_t (*T_Hmi_Session_cal_step)(s16_t session, T_Hmi_item_id* p_popup);

// What the requests ask of other modules. Entries start with the real function where its
// module is built and with a provisional answer where it is not (noted). Tests replace them.
// Set before the threads run; nullptr restores every default.
typedef struct T_Hmi_Session_request_links {
    u32_t (*ms_ticks)();                       // monotonic milliseconds
    s16_t (*run_command)(const c8_t* command); // the kiosk reload
    void (*outputs_off)();                     // outputs 0..9 off after a test
    err_code_t (*get_enum_value)(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
    err_code_t (*set_enum_value)(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    err_code_t (*set_text)(s16_t session, T_Hmi_item_id id, const c8_t* text);
    boolean_t (*condition)(s16_t session, u16_t condition);
    // Alarm state generation, counted up by every change of the alarm list: alarm_statusGeneration.
    u32_t (*alarm_status_generation)();
    // Graph page of the device (provisional: e_graph_menu_bk_cl_combined), its window past
    // now (provisional: FALSE) and its restart (provisional: nothing).
    T_Hmi_item_id (*graph_menu_id)();
    boolean_t (*graph_rebuild_needed)(s16_t session);
    void (*graph_reset_start)(s16_t session);
    // Import of an uploaded configuration set; provisional: 0.
    err_code_t (*syscfg_upload_done)();
    err_code_t (*default_reset)();
    // Controller configuration of the commissioning: the dosing controller's wizards.
    void (*control_set_config_ph)();
    void (*control_set_config_mv)();
    void (*control_set_config_br)();
    void (*control_set_config_cl)();
    // Calibration steps; provisional: 0 and no pop-up.
    T_Hmi_Session_cal_step cal_ph_one_point, cal_ph_two_point_1, cal_ph_two_point_2, cal_cl_one_point,
        cal_cl_two_point_1, cal_cl_two_point_2, cal_mv_one_point, cal_t1_one_point, cal_t2_one_point,
        cal_t3_one_point, cal_clt_one_point, cal_btc_one_point, cal_hw_1, cal_hw_2, cal_hw_3, cal_hw_4,
        cal_hw_5;
} T_Hmi_Session_request_links;

void Hmi_Session_set_request_links(const T_Hmi_Session_request_links* p_links);
