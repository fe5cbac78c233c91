// The controller's start sequence: every module and thread in one fixed order.
#pragma once

#include <span>

#include "Basetypes_if.h"

typedef struct T_onoff_step {
    const c8_t* name;
    void (*run)(void);
} T_onoff_step;

// Runs the start table in order in the caller's thread, without the global lock, while
// the threads already started run. Returns 0; each module reports its own failures.
err_code_t onoff_start();

// Blocks SIGIO for the calling thread (and so for every thread created after it) and
// ignores SIGPIPE, so that a write to a closed socket returns EPIPE instead of ending
// the process. Start-up thread, before any controller thread exists.
void onoff_init_signals();

// The start table, for tests that check the order.
std::span<const T_onoff_step> onoff_start_steps();
