// The evaluators the alarm table calls, one per row, each without arguments; they read the
// configuration and the inputs and feed the alarm model's primitives. Control thread, global
// lock held.
//
// An alarm whose configuration condition fails is made invalid, whatever its family: an alarm
// of a channel that was configured away must not stay active for ever.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"
#include "alarm_if.h"

// Rows with no evaluator: the alarm keeps its state.
void alarm_not_evaluated();
// Rows that do not exist on this controller.
template <T_Hmi_item_id id> void alarm_always_invalid() {
    alarm_setInvalid(id);
}
// Flow and circulation: condition "input reads 0", acknowledgement mode, end events, the
// start delay again after the flow returns, the flow line on every home list.
void alarm_flow();
void alarm_circulation();

// Limits of the measured values, frozen while there is no flow.
void alarm_phUpper();
void alarm_phLower();
void alarm_clUpper();
void alarm_clLower();
void alarm_mvUpper();
void alarm_mvLower();
void alarm_t1Upper();
void alarm_t1Lower();
void alarm_t2Upper();
void alarm_t2Lower();
void alarm_t3Upper();
void alarm_t3Lower();
// Dosing time (latching until acknowledged).
void alarm_phDosTime();
void alarm_clDosTime();
void alarm_mvDosTime();
// On-time of the universal outputs and the balance-tank refill (latching).
void alarm_out1_on_time();
void alarm_out2_on_time();
void alarm_out3_on_time();
void alarm_out4_on_time();
void alarm_out5_on_time();
void alarm_out6_on_time();
void alarm_out7_on_time();
void alarm_out8_on_time();
void alarm_out9_on_time();
void alarm_out10_on_time();
void alarm_out1_2_3_4_on_time(T_Hmi_item_id id); // 2040..2049
void alarm_btc_refill_time();
// Programmable inputs 1..4, message when on / when off.
void alarm_in1_on();
void alarm_in1_off();
void alarm_in2_on();
void alarm_in2_off();
void alarm_in3_on();
void alarm_in3_off();
void alarm_in4_on();
void alarm_in4_off();
void alarm_in(s16_t row); // 0..7, rows of c_alarm_in_properties
void alarm_battery();
void alarm_level_flock();
// Canisters: chlorine, redox and active oxygen on the disinfection level input, pH plus and
// pH minus on the pH level input (or pH plus on an input of its own).
void alarm_clLevel();
void alarm_clLevelWarning();
void alarm_mvLevel();
void alarm_mvLevelWarning();
void alarm_o2Level();
void alarm_o2LevelWarning();
void alarm_level_ph_plus();
void alarm_level_warning_ph_plus();
void alarm_level_ph_minus();
void alarm_level_warning_ph_minus();

// ---- Helpers ----
// Raw state of I/O controller input 0..8 (iop_d_in_get_value).
boolean_t alarm_d_in_read(s16_t index);
// The input that carries flow: 0 when the flow sensor setting is input 1, else 1. Returns 1.
s16_t alarm_get_flow_input(s16_t* p_index);
// With flow on both inputs writes 0 (the circulation input) and returns 1; else 0.
s16_t alarm_get_circulation_input(s16_t* p_index);
// Flow now: the flow input, and the circulation input where there is one, read non-zero.
boolean_t alarm_get_current_flow();
// A pH-plus level input is chosen.
boolean_t alarm_plus_level_input_assigned();
// The pH channel exists and its level alarm setting is not inactive.
boolean_t alarm_level_ph_valid();
// Level OK of the pH-plus canister (its own input, or the pH level input).
boolean_t alarm_level_signal_ph_plus();

