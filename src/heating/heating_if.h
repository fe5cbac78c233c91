// Heating: one or two relays hold the pool temperature at a set point with a hysteresis. It
// follows its mode item (inactive, auto, on, off) and an on/off item the user may switch, and
// is blocked by the flow alarm, a digital input, a running solar heating or frost. Runs once a
// second in the switch-output cycle, after the solar heating, whose state it reads.
// Temperatures are tenths of a degree. Every function is called with the global lock held.
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

typedef struct T_heating_state {
    boolean_t on, blocked, heating_active;
    E_Hmi_Enum_value_id last_mode, current_mode;
} T_heating_state;

// Start state: blocked, off; the on/off item on when the mode is on, else off. Switch-output start.
void heating_init();
// One cycle step (switch-output thread).
void heating_main();
void heating_process();
// The thermostat's demand: below the set point (the whirlpool's while it heats) less half the
// hysteresis while off, plus half while on. No demand without a temperature input or with a
// reading out of the sensor's range.
boolean_t heating_active();
// The frost test: the frost input's temperature below the frost limit (no input: FALSE).
boolean_t heating_antifreeze();
// The heating runs (the home-screen boxes).
boolean_t heating_on();
// The module record, for the tests.
const T_heating_state& heating_get_state();
