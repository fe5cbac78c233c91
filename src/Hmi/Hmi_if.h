// The controller library's entry point.
#pragma once

#include "Basetypes_if.h"

// Starts the controller: debugging, then every module and thread through onoff_start.
// Main thread, once, without the global lock. Returns 0.
err_code_t Hmi_init();
