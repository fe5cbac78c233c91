// Active-oxygen dosing plan: its start and 100 ms step in the control thread, the plan's
// current value, and the manual dosing, pump test and plan of the oxygen channel. Callers hold
// the global lock.
#pragma once

#include "Basetypes_if.h"

// Start state; control start.
void o2_init();
// One step; dt ms since the previous one. Control thread.
void o2_100ms(s16_t dt);
// The active-oxygen value now (raw, with the decimals of e_num_o2_current).
s16_t o2_getCurrentValue();
// The manual dose, the pump test and their stop, and a new dosing plan: 0, or 255 when the
// oxygen channel cannot dose now (logged).
err_code_t o2_manualDosage();
err_code_t o2_pumpTest();
err_code_t o2_stopManualDosage();
err_code_t o2_planDosage(boolean_t unused);
