// The flocculant dosing: a relay pump run in cycles of 60 s whose on time follows the ratio of
// the desired rate to the pump's rate (never shorter than a minimum on time: the cycle grows
// instead), by hand or within three weekly time windows, stopped by a flow alarm when so set.
// Runs in the switch-output cycle after the universal outputs. RAM state only: the cycle
// starts again whenever the dosing was off for a cycle.
// Threads: every function is called with the global lock held (switch-output thread, home
// screen), except flock_init (start thread).
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

// Start state: blocked, off; the on/off item on only when active with the button on.
void flock_init();
// One cycle step; dt_ms since the previous one; reads the controller clock.
void flock_process(u32_t dt_ms);
// The same with the local date and time given (tests step it).
void flock_process(u32_t dt_ms, const date_time_t& now);

// The current mode: e_enum_val_on, e_enum_val_auto, e_enum_val_off or e_enum_val_inactive.
E_Hmi_Enum_value_id flock_get_mode();
// Whether the pump relay runs now.
boolean_t flock_is_on();
// Home box: text (string_100_t) gets " (blocked)" while a flow alarm stops the dosing; mode
// icon state (1 on, 0 auto, 2 otherwise), off flag (1 while the pump stands), blocked flag.
void flock_get_status(c8_t* text, u16_t* p_mode, u16_t* p_off, boolean_t* p_blocked);
