// The evaluators the alarm table calls, one per row, each without arguments; they read the
// configuration and the inputs and feed the alarm model's primitives. Control thread, global
// lock held.
#pragma once

#include "Basetypes_if.h"
#include "alarm_if.h"

// Rows with no evaluator yet: the alarm keeps its state (valid, inactive, acknowledged
// after start-up) until its family is built.
void alarm_not_evaluated();
// Rows that do not exist on this controller.
template <T_Hmi_item_id id> void alarm_always_invalid() {
    alarm_setInvalid(id);
}
// Flow and circulation: condition "input reads 0", acknowledgement mode, end events, the
// start delay again after the flow returns, the flow line on every home list.
void alarm_flow();
void alarm_circulation();

// Raw state of I/O controller input 0..8 through the model's link (d_in_read).
boolean_t alarm_d_in_read(s16_t index);
