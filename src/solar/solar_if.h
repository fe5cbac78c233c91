// Solar heating: a circulation relay runs while the collector is warmer than the pool by a
// minimum difference and the pool is below its set point; with cooling active also while the
// collector is colder than the pool by that difference and the pool is above the set point.
// It follows its mode item (inactive, auto, on, off) and an on/off item the user may switch,
// and is blocked by the flow alarm, a digital input or frost. Runs once a second in the
// switch-output cycle, before the heating. Temperatures are tenths of a degree. Every function
// is called with the global lock held.
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

typedef struct T_solar_state {
    boolean_t on, blocked, solar_active;
    E_Hmi_Enum_value_id last_mode, current_mode;
} T_solar_state;

// Start state: blocked, off; the on/off item on when the mode is on, else off; the solar-on
// item off. Switch-output start.
void solar_init();
// One cycle step (switch-output thread).
void solar_main();
void solar_process();
// The demand for heating or cooling (the set point is the whirlpool's while it heats). No
// demand without both temperature inputs or with a reading out of the sensor's range.
boolean_t solar_active();
// The frost test: the frost input's temperature below the frost limit (no input: FALSE).
boolean_t solar_antifreeze();
// The circulation runs (the home-screen boxes).
boolean_t solar_on();
// The module record, for the tests.
const T_solar_state& solar_get_state();
