// Active oxygen dosing: the dosing plan's current value and the manual dosing, pump test and plan
// of the oxygen channel. Called under the global lock by the menus and the info frame.
#pragma once

#include "Basetypes_if.h"

// The current oxygen value of the dosing plan (raw, the item's decimals).
s16_t o2_getCurrentValue();
// The manual dose, the pump test and their stop, and a new dosing plan: 0, or 255 when the
// oxygen channel cannot dose now (logged).
err_code_t o2_manualDosage();
err_code_t o2_pumpTest();
err_code_t o2_stopManualDosage();
err_code_t o2_planDosage(boolean_t unused);
