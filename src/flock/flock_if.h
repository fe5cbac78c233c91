// The flocculant dosing: its start and its cycle step after the switch outputs.
#pragma once
#include "Basetypes_if.h"

// Start state; switch-output start, global lock held.
void flock_init();
// One cycle step; dt_ms since the previous one. Switch-output thread, global lock held.
void flock_process(u32_t dt_ms);
