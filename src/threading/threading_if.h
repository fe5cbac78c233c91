// The one global controller lock. Controller threads hold it for each cycle's work and
// release it before they sleep or wait on anything slow. It is not recursive.
#pragma once

#include <pthread.h>

#include "Basetypes_if.h"

// Nothing left to set up: the lock is statically initialised. Called first by onoff_start.
void threading_init();

// Take and release the global lock (blocking). A thread must never take it twice.
void threading_lock();
void threading_unlock();

// Waits with the global lock released until threading_notify_all or timeout_ms pass; the
// caller holds the lock and holds it again on return. TRUE when notified, FALSE on timeout.
// Callers check their condition again after it (wake-ups may be spurious or for others).
boolean_t threading_wait_ms(u32_t timeout_ms);
// Wakes every thread in threading_wait_ms: some state they may wait for has changed. Any
// thread, with or without the lock.
void threading_notify_all();

// TRUE when the calling thread holds the global lock (taken with threading_lock).
boolean_t threading_held_by_self();

// TRUE when some thread holds the global lock at this moment.
boolean_t threading_locked();

// The same question for another mutex; the mutex is left as it was.
boolean_t threading_is_locked(pthread_mutex_t* mutex);

// Scoped hold of the global lock, so every path out of a block releases it.
class threading_guard {
  public:
    threading_guard() { threading_lock(); }
    ~threading_guard() { threading_unlock(); }
    threading_guard(const threading_guard&) = delete;
    threading_guard& operator=(const threading_guard&) = delete;
};

// Releases the global lock for a block when the calling thread holds it and takes it again at
// the block's end: for a wait on a device or a slow command in code that callers may run
// with or without the lock. State read before the block may have changed after it.
class threading_unguard {
  public:
    threading_unguard() : held_(threading_held_by_self() == TRUE) {
        if (held_)
            threading_unlock();
    }
    ~threading_unguard() {
        if (held_)
            threading_lock();
    }
    threading_unguard(const threading_unguard&) = delete;
    threading_unguard& operator=(const threading_unguard&) = delete;

  private:
    bool held_;
};
