// The signal thread: it alone waits for SIGIO and passes it on to the serial-link thread
// as SIGUSR2, which wakes that thread from its timed wait at once.
#pragma once

#include <pthread.h>
#include <signal.h>

#include "Basetypes_if.h"

// Starts the signal thread and installs sig_handle for SIGSEGV (a failure to install is
// printed with the prefix "sigaction" and start-up goes on). Start-up thread.
void sig_init();

// The thread to wake with SIGUSR2 when SIGIO arrives; set by the serial link when its
// thread starts. Until then SIGIO is passed to nobody.
void sig_set_wake_thread(pthread_t thread);

// SIGSEGV: the process ends at once with status 255, without clean-up.
void sig_handle(int signo, siginfo_t* info, void* context);

void* sig_thread(void* arg);
