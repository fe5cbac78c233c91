// What the alarm model asks of the session model before a remote acknowledgement restarts
// the dosing.
#pragma once
#include "Basetypes_if.h"

// TRUE when session (1-4, a remote one) may acknowledge an alarm that restarts the dosing.
// Global lock held.
boolean_t Hmi_Session_may_restart_dosing(s16_t session);
