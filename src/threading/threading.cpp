/*
 * Provides one process-wide mutex and one condition variable for all callers. A thread takes the
 * mutex, works, and may sleep on the condition with the mutex released; a broadcast wakes every
 * sleeper, which regains the mutex before it returns. A thread-local flag beside the mutex lets a
 * thread ask whether it is the holder.
 */
#include "threading_if.h"

#include <time.h>

static pthread_mutex_t threading_mutex = PTHREAD_MUTEX_INITIALIZER;

// Monotonic, so a clock step cannot stretch or cut a wait.
static pthread_cond_t threading_changed = [] {
    pthread_cond_t cond;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
    return cond;
}();

void threading_init() {}

// Whether this thread holds the lock, so a wait deep in a call can let it go.
static thread_local bool threading_held = false;

void threading_lock() {
    pthread_mutex_lock(&threading_mutex);
    threading_held = true;
}

void threading_unlock() {
    threading_held = false;
    pthread_mutex_unlock(&threading_mutex);
}

boolean_t threading_held_by_self() {
    return threading_held ? TRUE : FALSE;
}

boolean_t threading_wait_ms(u32_t timeout_ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    // Both parts are below one second, so one carry is enough: 0.9 s plus 250 ms gives 1150000000
    // ns, stored as one second more and 150000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(&threading_changed, &threading_mutex, &deadline) == 0 ? TRUE : FALSE;
}

void threading_notify_all() {
    pthread_cond_broadcast(&threading_changed);
}

boolean_t threading_is_locked(pthread_mutex_t* mutex) {
    if (pthread_mutex_trylock(mutex) == 0) {
        pthread_mutex_unlock(mutex);
        return FALSE;
    }
    return TRUE;
}

boolean_t threading_locked() {
    return threading_is_locked(&threading_mutex);
}
