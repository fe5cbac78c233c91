// Balance tank: what the filtration pump and the backwash read of it.
// Threads: called with the global lock held (switch-output thread).
#pragma once
#include "Basetypes_if.h"

// TRUE while the tank level is so low that the filtration pump must stand.
boolean_t btc_dry_run_protection_is_blocking_pump();
// TRUE while the overflow protection asks the pump to run at its overflow speed.
boolean_t btc_overflow_protection_active();
