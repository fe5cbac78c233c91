// The active-oxygen dosing: its start and its 100 ms step in the control thread.
#pragma once
#include "Basetypes_if.h"

// Start state; control start, global lock held.
void o2_init();
// One step; dt ms since the previous one. Control thread, global lock held.
void o2_100ms(s16_t dt);
