// Active-oxygen dosing plan: what other modules ask of it.
#pragma once

#include "Basetypes_if.h"

// The active-oxygen value now (raw, with the decimals of e_num_o2_current). Any thread, with
// the global lock held.
s16_t o2_getCurrentValue();
