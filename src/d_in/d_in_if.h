// Digital inputs: the I/O controller's inputs as the controller's logical inputs (inputs 1
// to 4 and the two level switches, named by enumeration values). After every digital scan
// their states are published as on/off enumeration variables, and a press of a button on a
// logical input (on, then off) is counted when it is released.
//
// Threads: d_in_callback runs in the link thread with the global lock held; every other
// function is called with the global lock held too.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr int D_IN_NO_OF_BUTTON_COUNTERS = 6;

// Registers d_in_callback as the digital scan callback and clears the press counters.
// Start-up thread with the global lock held, since the link thread delivers scans already.
void d_in_init();

// One digital scan: publishes every logical input and counts the releases.
void d_in_callback();

// The published state of a logical input: e_enum_val_in1..e_enum_val_in4,
// e_enum_val_level_ph or e_enum_val_level_disinfection; FALSE for any other value
// (e_enum_val_in_none included).
boolean_t d_in_read_enum(E_Hmi_Enum_value_id value);

// The raw state of I/O controller input 0..8 (E_iop_d_in): TRUE while active; FALSE for any
// other number.
boolean_t d_in_read(s16_t index);

// Presses counted on a logical input since d_in_init (wrapping at 2^32, so readers compare
// differences): 0 and the count for the six logical inputs, 3 and 0 for any other value.
err_code_t d_in_get_button_event_count(E_Hmi_Enum_value_id value, u32_t* p_count);
