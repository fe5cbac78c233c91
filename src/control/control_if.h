// Dosing control: every 100 ms the control thread doses the pool water on up to three
// channels (pH, free chlorine, redox). Each channel collects what blocks it, publishes an
// operating status, computes a proportional rate with a dead zone and a minimum dose, watches
// the dosing time, and drives either a relay pump in a time-proportioned cycle or a magnet pump
// by stroke-rate commands. Manual dosing runs through the same channel records.
//
// Threads: control_main runs in the control thread with the global lock held; every other
// function is called with the global lock held too (menus, value store, alarm evaluators),
// except control_init and control_create_thread (start-up thread).
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"
#include "alarm_if.h"
#include "iop_if.h"
#include "threading_table.h"

// The items of one channel's controller.
typedef struct T_controlParameters {
    T_Hmi_item_id value, setpoint, pRange, range, cycleTime, min_dos, basicDos, deadzone, dosRate, dosDir,
        dosConfig;
    E_iop_d_out relayIdPlus, relayIdMinus;
    T_Hmi_item_id pumpOn, enum_intelligent_dostime_id, num_max_dostime_id, num_max_intelligent_dostime_id,
        num_dostime_delta_id;
} T_controlParameters;

extern const T_controlParameters C_phControlParameters;
extern const T_controlParameters C_clControlParameters;
extern const T_controlParameters C_mvClControlParameters;
extern const T_controlParameters C_mvBrControlParameters;

typedef enum E_manualDosMode { e_manualDos = 0, e_pumpTest = 1, e_shockChlorination = 2 } E_manualDosMode;
typedef enum E_dostime_mode {
    e_dostime_unknown = 0,
    e_dostime_intelligent = 1,
    e_dostime_normal = 2
} E_dostime_mode;

// One channel's state.
typedef struct T_controlSet {
    boolean_t manual;                      // manual dosing, pump test or shock running
    s32_t remainingTime;                   // ms of manual dosing left
    s16_t totalTime;                       // minutes of the manual dosing
    boolean_t active;                      // a relay dosing cycle runs
    s16_t dosRate;                         // percent
    s16_t dosDir;                          // e_enum_val_dplus / e_enum_val_dminus
    u32_t cycleTime, currentTime, offTime; // ms
    E_iop_d_out relayId;
    boolean_t blocked, blockingAlarms, pump_blocks_dosing, deadzonePlus, deadzoneMinus;
    E_manualDosMode manualDosMode;
    u32_t current_dostime_plus, current_dostime_minus; // ms of continuous dosing per direction
    s16_t value_at_start_of_cycle;
    boolean_t dostime_alarm_active;
    s16_t last_monitoring_cycle; // minutes
    s16_t last_max_dostime;      // minutes
    boolean_t extended_monitoring_cycle;
    E_dostime_mode last_dostime_mode;
} T_controlSet;

// One channel's magnet-pump state.
typedef struct T_controlPulseSet {
    boolean_t dosing, pumpLogoOn;
    s32_t currentTime, cycleTime, offTime;
    T_Hmi_item_id idPumpStrokesPerMin;
    E_iop_d_out relayId;
} T_controlPulseSet;

typedef enum E_control_channel { e_control_ph = 0, e_control_cl = 1, e_control_mv = 2 } E_control_channel;
constexpr int CONTROL_NO_OF_CHANNELS = 3;

// The thread's start delay and period, and the longest interval one round accounts for (a
// round held up longer, by a long lock or a test page, counts as this long): the alarm step's
// bound, so dosing times, canister counts and alarm delays agree on a held round.
constexpr u32_t CONTROL_START_DELAY_MS = 5000;
constexpr u32_t CONTROL_PERIOD_MS = threading_thread("control").period_ms;
constexpr u16_t CONTROL_MAX_INTERVAL_MS = ALARM_MAX_STEP_MS;

// Clears the channel records and their dosing-time alarms, sets up the pulse records and arms
// the interval measurement (the first round's interval is 0). Start-up thread.
void control_init();
// Starts the control thread: 5 s delay, the canister start, then rounds every 100 ms. 0, or
// 255 when the thread could not be started (logged).
err_code_t control_create_thread();
// One control round (control thread, global lock held).
void control_main();

// The channel's record and pulse record (never null for a channel of the enumeration).
T_controlSet* control_get_set(E_control_channel channel);
T_controlPulseSet* control_get_pulse_set(E_control_channel channel);
// Back to idle: no manual dosing or cycle, dead zones and dosing-time supervision cleared.
void control_initSet(T_controlSet* set);

// The proportional rate of a channel in percent (0..100) with dead zone, minimum dose and
// dosing-time supervision; stores direction, pump and rate in the record and switches the
// other direction's pump off. Uses the interval of the current round.
s16_t control_calcDosRate(T_controlSet* set, const T_controlParameters* parameters);
// The parameter bundle the channel uses now (redox: bromine or chlorine by configuration).
const T_controlParameters* control_get_parameters(E_control_channel channel);
// The interval of the current round in ms.
u16_t control_get_interval();

// Dosing rates (percent) for the value store and the home screen (dummy unused).
s16_t control_phGetDosRate(s16_t dummy);
s16_t control_clGetDosRate(s16_t dummy);
s16_t control_mvGetDosRate(s16_t dummy);

// Dosing-time supervision: whether it has tripped, and its reset on acknowledgement.
boolean_t control_ph_dostime_alarm_active();
boolean_t control_cl_dostime_alarm_active();
boolean_t control_mv_dostime_alarm_active();
void control_phResetDosTime();
void control_clResetDosTime();
void control_mvResetDosTime();

boolean_t control_manualDosagePhActive();
boolean_t control_manualDosageClActive();
boolean_t control_manualDosageMvActive();

// Manual dosing of minutes (mode from the record's manualDosMode): ends the start delay, then
// the channel doses at 100 % while not blocked until the time has run out.
void control_startManualDosagePh(s16_t minutes);
void control_startManualDosageCl(s16_t minutes);
void control_startManualDosageMv(s16_t minutes);
// Ends it: idle, pumps off, the session event of the channel.
void control_stopManualDosagePh();
void control_stopManualDosageCl();
void control_stopManualDosageMv();

// The availability items for the app, from the configuration.
void control_set_items_for_app();
