// Programmable inputs: inputs 1 to 4 with a switch delay that steadies their state and an
// optional block of the dosing while the input is in a chosen state, held for a lag time
// after the block ends.
//
// Threads: inputs_main runs once a second in the switch-output thread with the global lock
// held; the readers (dosing, alarms) hold it too.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr int INPUTS_NO_OF = 4;

// The items of one programmable input.
typedef struct S_inputs_ids {
    E_Hmi_Enum_value_id input_enum_value_id; // e_enum_val_in1..e_enum_val_in4
    T_Hmi_item_id switch_delay_id;           // s
    T_Hmi_item_id block_dosing_id;           // yes/no
    T_Hmi_item_id block_dosing_state_id;     // input on/off
    T_Hmi_item_id block_lag_time_id;         // min
} S_inputs_ids;

typedef struct S_inputs_status {
    boolean_t is_first_processing_cycle;
    boolean_t is_blocking_dosing;
    boolean_t input_is_on; // the delayed state
    boolean_t block_lag_time_running;
    s32_t elapsed_delay_in_ms;
    s32_t elapsed_block_lag_time_in_ms;
} S_inputs_status;

// Every input in its first cycle, not blocking, delay and lag cleared.
void inputs_init();

// One pass over the four inputs; dt_ms is the time since the last pass.
void inputs_main(s32_t dt_ms);

// One pass of input 0..3 (others are ignored).
void inputs_process(s16_t i, s32_t dt_ms);

// TRUE while any input blocks the dosing or runs its lag time.
boolean_t inputs_is_blocking_dosing();

// The delayed state of input 0..3; FALSE for any other number.
boolean_t inputs_state_is_on(s16_t i);
