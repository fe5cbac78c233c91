// Canister bookkeeping: how much product is left in the five canisters (pH minus, pH plus,
// redox, chlorine, active oxygen). The I/O controller keeps the amounts across restarts; the
// control rounds count them down in RAM while their channel doses the canister's product and
// send every change of the whole millilitres back. A canister is named by its level alarm
// message item; any other item names the pH-minus canister.
//
// Threads: the control thread and the alarm evaluators (inside its round), global lock held.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr int CONTROL_NO_OF_CANISTERS = 5;
// The remaining amount is not known (no answer from the I/O controller, or reset by the
// level alarm while the canister's empty input is not signalling).
constexpr s32_t CONTROL_AMOUNT_UNKNOWN = -32768;

// Once, 5 s after start: each canister's amount from the I/O controller, made positive and
// limited to its reserve; unknown until the I/O controller has answered (a later answer is
// taken by the canister's next round).
void control_init_level_monitoring();
// One control round of the canister (dt in ms): counts down while its channel doses in its
// direction and sends a changed amount (pH minus negated). Nothing is sent while unknown.
void control_level_monitoring(T_Hmi_item_id alarm_msg_id, s16_t dt);

// The canister holds its reserve: the amount at empty signal, counting starts again from it.
void control_set_remaining_amount(T_Hmi_item_id alarm_msg_id);
// The remaining amount becomes unknown.
void control_init_remaining_amount(T_Hmi_item_id alarm_msg_id);
// Remaining millilitres: 0 and the amount, or 255 and 32767 when unknown.
err_code_t control_get_remaining_amount(T_Hmi_item_id alarm_msg_id, s16_t* p_ml);
// The canister's amount at empty signal (reserve) and level-alarm amount, item values in
// 0.1 l: 0, or 3 when the item cannot be read.
err_code_t control_get_amount_at_empty_signal(T_Hmi_item_id alarm_msg_id, s16_t* p_value);
err_code_t control_get_amount_level_alarm(T_Hmi_item_id alarm_msg_id, s16_t* p_value);

// The active-oxygen dosing's rate (percent) for the oxygen canister's count; every round.
void control_set_o2_control_set(s16_t rate);
