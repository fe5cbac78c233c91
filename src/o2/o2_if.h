// Active oxygen dosing: the dosing plan's current value and the manual dosing, pump test and plan
// of the oxygen channel. Called under the global lock by the menus and the info frame.
#pragma once

#include "Basetypes_if.h"

// The current oxygen value of the dosing plan (raw, the item's decimals).
s16_t o2_getCurrentValue();
