// The controller library's entry point.
#pragma once

#include "Basetypes_if.h"

// Starts the controller: the watchdog's markers, debugging, every module and thread through
// onoff_start, then the software watchdog. Main thread, once, without the global lock.
// Returns 0.
err_code_t Hmi_init();

// Creates or truncates the board file path (an absolute board path, mapped through the
// board root) and writes "ok" into it. Returns 0, or 255 (logged with errno). Any thread.
err_code_t Hmi_touch_replacement(const c8_t* path);
