// The alarm model: one fixed table of 58 alarms and their run-time state, debounced every
// 100 ms by alarm_thread (a step, not a thread), which also records starts and ends in the
// event log, rebuilds the five home-screen alarm lists, drives the collective alarm relay,
// publishes the canister levels and tells the sessions to show the alarm page.
//
// The row index is part of the model: other tables are indexed by the same rows. Every id
// from outside is range-checked; an id that is no alarm reads as invalid, acknowledged and
// inactive and changes nothing.
//
// Threads: every function runs with the global controller lock held.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr int ALARM_NO_OF_ALARMS = 58;
constexpr s16_t ALARM_STEP_MS = 100;
// A longer gap between two steps (a held control round) counts as this much, so that the
// 16-bit step time can neither wrap nor jump every delay at once.
constexpr s16_t ALARM_MAX_STEP_MS = 1000;

// Where the alarms that hold dosing back are kept across a restart of the program: the board's
// volatile run folder, cleared at boot, so a power-on starts clean. Rewritten (staged, synced,
// renamed) at the end of every step in which one of them changed.
constexpr const c8_t* ALARM_KEPT_FILE = "/var/run/hmi_alarms";

typedef void (*T_alarm_evaluator)();

typedef struct T_alarmParameters {
    T_Hmi_item_id alarmId;
    T_alarm_evaluator function; // called once per step
    s16_t delaySet;             // s the condition must hold before the alarm becomes active
    s16_t delayClear;           // s the condition must be absent before it becomes inactive
    boolean_t quitRequired;     // exported to the portal; the step does not consult it
    boolean_t setAlarmRelay;    // documentation only; the evaluators decide
} T_alarmParameters;

typedef struct T_alarmStatus {
    boolean_t alarmCondition; // raw condition of the last evaluation
    boolean_t isValid;        // exists in the current configuration
    boolean_t isActive;       // debounced state
    boolean_t isQuit;         // acknowledged
    s32_t delaySetCounter;    // ms the condition has held (saturates)
    s32_t delayClearCounter;  // ms the condition has been absent (saturates)
} T_alarmStatus;

// One home-screen list: msg[0] the header, msg[1..2] the first two lines; noOfMsg counts the
// header and every line added, also those beyond the third slot.
typedef struct T_alarmList {
    u8_t noOfMsg;
    s16_t msg[3];
} T_alarmList;

typedef enum E_alarm_list {
    e_alarm_list_ph = 0,
    e_alarm_list_cl,
    e_alarm_list_mv,
    e_alarm_list_o2,
    e_alarm_list_t,
    e_alarm_list_no_of
} E_alarm_list;

// ---- Index mapping ----
// Row of an alarm id (4039 row 0, 2002..2050 rows 1..49, 2177..2184 rows 50..57), or -1 for
// any other id.
s16_t alarm_getIndex(T_Hmi_item_id id);
// Item id of a row 0..57, or e_no_item.
T_Hmi_item_id alarm_getItemId(s16_t index);
// The table row of an alarm id, or nullptr.
const T_alarmParameters* alarm_getParameters(T_Hmi_item_id id);

// ---- Queries (no state changes) ----
boolean_t alarm_isValid(T_Hmi_item_id id);
// Valid and active.
boolean_t alarm_isActive(T_Hmi_item_id id);
// Acknowledged; an invalid or unknown alarm reports TRUE.
boolean_t alarm_isQuit(T_Hmi_item_id id);
// *p_displayed = valid and (active or not acknowledged). Returns 0, or 3 for an unknown id
// (*p_displayed FALSE).
err_code_t alarm_isDisplayed(T_Hmi_item_id id, boolean_t* p_displayed);
// TRUE while the flow alarm, the start delay or the circulation alarm is valid and active:
// every flow-dependent function treats it as no flow.
boolean_t alarm_flowAlarm();
// The collective relay request of the last completed step.
boolean_t alarm_collective_alarm();
// Remaining start delay in whole minutes plus one.
s16_t alarm_getDelayTime();
// Entry i of a home list when i < noOfMsg and i < 3, else e_msg_al_list_empty.
T_Hmi_item_id alarm_phListMsg(s16_t i);
T_Hmi_item_id alarm_clListMsg(s16_t i);
T_Hmi_item_id alarm_mvListMsg(s16_t i);
T_Hmi_item_id alarm_o2ListMsg(s16_t i);
T_Hmi_item_id alarm_tListMsg(s16_t i);
// For the message alarms (2002..2050, 2177..2184) copies the state and the table row, 0;
// any other id (4039 included) logs it and returns 255, outputs untouched.
err_code_t alarm_get_alarm_stat_and_param(T_Hmi_item_id id, T_alarmStatus* p_status,
                                          T_alarmParameters* p_param);

// ---- Session monitoring ----
// Clears the changed flag; 0.
err_code_t alarm_startMonitoring();
// Some alarm changed its active or displayed state since the last alarm_startMonitoring.
boolean_t alarm_isStatusChanged();
// Counts every such change (it wraps, and no session's monitoring resets it): a session that
// notes it when it builds the alarm list knows the list is stale when it differs.
u32_t alarm_statusGeneration();

// ---- Changes ----
// Every alarm valid, inactive, acknowledged; the start delay runs unless the marker
// "/var/run/RUNNING" says the process was restarted since power-on. After such a restart what
// holds dosing back comes back from ALARM_KEPT_FILE (the rest of the start delay, the flow and
// circulation alarms, the latched dosing-time alarms); a file that cannot be read runs the whole
// start delay instead. 0. Start-up thread.
err_code_t alarm_init();
// One evaluation step; dt_ms since the previous step, clamped to 0..ALARM_MAX_STEP_MS.
// Control thread.
void alarm_thread(s16_t dt_ms);
// Acknowledge, with the side effects of the id (ends the start delay, resets a dosing-time
// supervision, releases a latched output alarm). Local panel and the evaluators.
void alarm_setQuit(T_Hmi_item_id id);
// The entry for callers outside the panel (web, portal): an acknowledgement that restarts
// dosing (start delay, dosing-time alarms) from a session other than 0 (the local panel)
// needs may_restart_dosing, which the calling session layer answers from the session's
// user level. 0 done (or nothing to do), 3 unknown id, 1 refused.
err_code_t alarm_setQuit_checked(T_Hmi_item_id id, s16_t session, boolean_t may_restart_dosing);
// Withdraw an acknowledgement (portal).
void alarm_setNotQuit(T_Hmi_item_id id);
// End / start the power-on start delay.
void alarm_quitDelay();
void alarm_startDelay();

// ---- For the evaluators ----
void alarm_setValid(T_Hmi_item_id id);
void alarm_setInvalid(T_Hmi_item_id id);
void alarm_setActive(T_Hmi_item_id id);
void alarm_setInactive(T_Hmi_item_id id);
// Debounce of the raw condition with the row's delays (flow and circulation: item 3116).
void alarm_statusUpdate(T_Hmi_item_id id, boolean_t condition);
// Step time of the current step (ms, clamped).
s16_t alarm_stepMs();
// What the current step asks of the relay and the sessions; cleared at each step's start.
void alarm_requestRelay();
void alarm_requestAlarmPage();
void alarm_requestFlashBacklight();
void alarm_requestBuzzer();
// Tells the sessions at once that the alarm page changed (a shown amount changed).
void alarm_pageUpdate();
// Adds line msg to a home list (kept when a slot is free; always counted).
void alarm_listAdd(E_alarm_list list, T_Hmi_item_id msg);
// Every list shows msg alone (the flow override).
void alarm_listOverride(T_Hmi_item_id msg);
// Stores the end event of id and sends the end e-mail (evaluators of flow and circulation).
void alarm_recordEnd(T_Hmi_item_id id);


// Session events the step raises.
constexpr s16_t ALARM_EVENT_NO_MORE_ALARMS = 5;
constexpr s16_t ALARM_EVENT_PAGE_REQUEST = 6;
constexpr s16_t ALARM_EVENT_PAGE_UPDATE = 7;
constexpr s16_t ALARM_EVENT_FLASH_REQUEST = 8;
constexpr s16_t ALARM_EVENT_SOUND_REQUEST = 9;

// Replaces the evaluator of one row (evaluators still to come, tests); nullptr restores the
// table's. 0, or 3 for an unknown id. Before the control thread runs.
err_code_t alarm_set_evaluator(T_Hmi_item_id id, T_alarm_evaluator evaluator);
