// The balance tank: its valve requests to output 10, its dosing block and its cycle step.
#pragma once
#include "Basetypes_if.h"

// Queries: switch-output or control thread, or any thread with the global lock held.
boolean_t btc_overflow_request_is_active();
boolean_t btc_floor_drain_request_is_active();
// TRUE while the refill has run longer than its limit (latched until acknowledged).
boolean_t btc_refill_on_time_alarm_active();
// Acknowledges the refill on-time alarm (the latch is released).
void btc_quit_refill_time_alarm();
// TRUE while the tank's state forbids dosing.
boolean_t btc_blocks_dosing();
// Start state; switch-output start, global lock held.
void btc_init();
// One cycle step; dt_ms since the previous one. Switch-output thread, global lock held.
void btc_main(u32_t dt_ms);
