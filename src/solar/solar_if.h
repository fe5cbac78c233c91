// The solar heating: its start and its cycle step in the switch-output thread.
#pragma once
#include "Basetypes_if.h"

// Start state; switch-output start, global lock held.
void solar_init();
// One cycle step. Switch-output thread, global lock held.
void solar_main();
