// The balance tank: its valve requests to output 10, its protections of the filtration pump,
// its dosing block and its cycle step.
#pragma once
#include "Basetypes_if.h"

// Queries: switch-output or control thread, or any thread with the global lock held.
boolean_t btc_overflow_request_is_active();
boolean_t btc_floor_drain_request_is_active();
// TRUE while the tank level is so low that the filtration pump must stand.
boolean_t btc_dry_run_protection_is_blocking_pump();
// TRUE while the overflow protection asks the pump to run at its overflow speed.
boolean_t btc_overflow_protection_active();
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
