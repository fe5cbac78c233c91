// Relay outputs: the I/O controller's outputs switched by their number, or by the relay value
// (an enumeration value such as e_enum_val_out_ph_minus) with which the settings name a relay.
// Relays 15 to 18 are the outputs of the four-relay module when one is fitted, else the first
// outputs of the first extension module.
//
// Threads: every function is called with the global lock held (the dosing, switch-output,
// alarm and session threads); the switching calls queue I/O messages at once.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

// The I/O controller output (E_iop_d_out) of a relay value: 0 and the output, or 3 and -1
// for e_enum_val_out_none, e_enum_val_inactive and any value that names no relay.
err_code_t d_out_get_iop_output_id(E_Hmi_Enum_value_id value, s16_t* p_output);

// Output 0..27 on / off (iop_d_out_set_on / iop_d_out_set_off): 0, or 3 for any other
// number (nothing sent).
err_code_t d_out_set(s16_t output);
err_code_t d_out_clear(s16_t output);

// The relay of a relay value on / off: 0 when sent; 0 and nothing sent for
// e_enum_val_out_none and e_enum_val_inactive (a function without a relay); 3 and nothing
// sent for a value that names no relay.
err_code_t d_out_set_enum_on(E_Hmi_Enum_value_id value);
err_code_t d_out_set_enum_off(E_Hmi_Enum_value_id value);

// Whether the relay of a relay value is on, from the commands held for its output: main
// mode off is off, on is on, and a dosing mode (cycle or pulse) is on while its dosing rate
// is not 0. FALSE for none, inactive and values that name no relay.
boolean_t d_out_read_enum(E_Hmi_Enum_value_id value);
