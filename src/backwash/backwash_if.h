// The backwash: whether it runs, its valve requests to output 10 and its cycle step.
#pragma once
#include "Basetypes_if.h"

// Queries: switch-output or control thread, or any thread with the global lock held.
boolean_t backwash_is_active();
boolean_t backwash_overflow_request_is_active();
boolean_t backwash_floor_drain_request_is_active();
// TRUE while a running backwash forbids dosing.
boolean_t backwash_is_blocking_dosing();
// Start state; switch-output start, global lock held.
void backwash_init();
// One cycle step; dt_ms since the previous one. Switch-output thread, global lock held.
void backwash_main(u32_t dt_ms);
