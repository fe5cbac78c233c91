// Active-oxygen dosing plan: pools treated with active oxygen are dosed by a weekly plan
// instead of a measured value. A main dosage on the chosen weekday at 00:00, a first refresh
// two days later at 08:00 and a second refresh two days after that at 16:00, their amounts
// following the pool temperature; an add-on dosage on chosen weekdays; a 6 s short dose every
// 12 hours that keeps the line primed; manual dosages and a pump test. The pump is the I/O
// controller's disinfection relay, its run time amount / pump rate.
//
// Threads: o2_init from control_init (start-up thread); o2_100ms in the control thread; the
// menu, message and item functions from session threads; the two one-shot timers in the timer
// thread. All of them with the global lock held, except o2_init.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr s16_t O2_VALID_MARKER = 4660; // a stored record
constexpr s16_t O2_PLANNED = 170;       // e_num_o2_is_planned: a plan exists

// The dosage record of this module (o2s.dat), apart from the dosing controller's channel record.
typedef struct T_o2_controlSet {
    s32_t remainingTime; // ms of pump run time left
    s16_t validMarker;
    s16_t totalAmount; // 0.1 l
    s16_t manualDosMode; // 1 during a pump test
    s32_t eventStarted;  // the started event of the running dosage
    s16_t thirdOfWeek;   // 0 none, 1 after the main dosage, 2 after refresh 1, 3 after refresh 2
    s16_t temp;          // 0.1 °C, the average the dosage was computed from
    boolean_t dosageActive, manual, dosageStoredToEventLog;
    u8_t dayOfLastAddonDosage; // bit of the weekday (0 = Monday) of the last add-on dosage
} T_o2_controlSet;

typedef struct T_o2_controlVar {
    s32_t totalTime; // ms
    s16_t restAmount, dosedAmount; // 0.1 l
    s16_t dosRate;                 // 0 or 100 %
    s16_t lastOpStatus;            // E_Hmi_Enum_value_id
    s16_t alarmId;
    boolean_t blocked, blockingAlarms, pump_blocks_dosing, dosageContinued;
} T_o2_controlVar;

// Index 0 the week, 1..3 the thirds of the week.
typedef struct T_o2_averageTemperature {
    s32_t t[4];
    s16_t tCount[4];
    s16_t validMarker;
    s16_t lastTempReadTime; // minute of the last sample
} T_o2_averageTemperature;

typedef struct T_o2_plan {
    date_time_t main, dos1, dos2, next_planning;
} T_o2_plan;

// Sizes of the three files.
constexpr int O2_SET_FILE_SIZE = 36;
constexpr int O2_TEMP_FILE_SIZE = 28;
constexpr int O2_PLAN_FILE_SIZE = 56;

// ---- Start, step, menu and message functions ----

// Start state from the plan files (a plan is made when there is none). Start-up thread.
void o2_init();
// One step; dt ms since the previous one. Control thread.
void o2_100ms(s16_t dt);
// Starts a manual dosage of the configured amount (a running planned dosage is stopped): 0, or
// 255 when the pump rate is 0 (logged, nothing started).
err_code_t o2_manualDosage();
// Starts a pump test of e_num_o2_pump_test_time minutes, the interrupted state kept until it
// ends: 0, or 255 while the pump runs or the pump rate is 0 (logged, nothing started).
err_code_t o2_pumpTest();
// Stops a manual dosage or pump test (a pump test restores the interrupted state). 0.
err_code_t o2_stopManualDosage();
// Makes a new plan from today and the dosing weekday (a running planned dosage is stopped). A
// main dosage that already ran today is not planned again for today. 0, or 255 when the plan
// file could not be written (the plan in RAM is the new one).
err_code_t o2_planDosage(boolean_t unused);
// Sets the controller clock to just before the planned main, first or second dosage.
void o2_goToMainDos();
void o2_goToDos1();
void o2_goToDos2();
// Back to no dosage and no averages, and both state files written (the reset message).
void o2_initData();
err_code_t o2_storeData();

// ---- Values for the item model ----

// The amount of the running dosage in 0.1 l (else e_num_o2_amount), its rest and dosed part.
s16_t o2_getCurrentDosTotal(s16_t dummy);
s16_t o2_getCurrentDosRest(s16_t dummy);
s16_t o2_getDosedAmount(s16_t dummy);
// Minutes of pump run time left, rounded up.
s16_t o2_getRemainingTime(s16_t dummy);
// Average temperatures (0.1 °C) of the thirds 1..3 and of the week.
s16_t o2_getT1(s16_t dummy);
s16_t o2_getT2(s16_t dummy);
s16_t o2_getT3(s16_t dummy);
s16_t o2_getTWeek(s16_t dummy);
s16_t o2_getDosRate(s16_t dummy);
// The active-oxygen value now: the dosed amount while a dosage runs, else 0 (0.1 l).
s16_t o2_getCurrentValue();
boolean_t o2_manualDosageActive();
// The manual amount (0.1 l): e_num_o2_amount times 1, 2 or 3 by e_enum_o2_manual_dos_config, or
// e_num_o2_manual_dos_amount.
s16_t o2_get_manual_dos_amount();

// ---- The rules, for tests ----

// Percent of the main amount from the week average t (0.1 °C), compensation off/normal/high.
s16_t o2_main_factor(s16_t t, E_Hmi_Enum_value_id compensation);
// Percent of the main amount for a refresh dosage from a third's average t.
s16_t o2_refresh_factor(s16_t t, E_Hmi_Enum_value_id compensation);
// (amount x factor + 50) / 100 without overflow, at most 32767.
s16_t o2_scaled_amount(s16_t amount, s16_t factor);
// Pump run time in ms for amount (0.1 l) at rate (0.1 l/h), at most 2^31 - 1; -1 for rate <= 0.
s32_t o2_run_time_ms(s16_t amount, s16_t rate);
// The plan made on date today (weekday 0 = Monday) for dosing weekday dos_day (0 = Monday).
void o2_make_plan(date_t today, s16_t dos_day, T_o2_plan* p_plan);
// The three records and the plan as they are now.
const T_o2_controlSet* o2_get_control_set();
const T_o2_controlVar* o2_get_control_var();
const T_o2_averageTemperature* o2_get_average_temperature();
void o2_get_plan(T_o2_plan* p_plan);
// The files' bytes (little-endian) of a record, and back.
void o2_encode_set(const T_o2_controlSet* p_set, u8_t out[O2_SET_FILE_SIZE]);
void o2_decode_set(const u8_t in[O2_SET_FILE_SIZE], T_o2_controlSet* p_set);
void o2_encode_temperature(const T_o2_averageTemperature* p_t, u8_t out[O2_TEMP_FILE_SIZE]);
void o2_decode_temperature(const u8_t in[O2_TEMP_FILE_SIZE], T_o2_averageTemperature* p_t);
void o2_encode_plan(const T_o2_plan* p_plan, u8_t out[O2_PLAN_FILE_SIZE]);
void o2_decode_plan(const u8_t in[O2_PLAN_FILE_SIZE], T_o2_plan* p_plan);
