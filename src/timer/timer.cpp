/*
 * Runs one-shot timeouts from a fixed table of slots. Arming fills a free slot under the slot
 * mutex; the timer thread wakes periodically, takes the global lock, adds the measured time since
 * its last round to each armed slot and calls those that are due. The tick comes from the
 * monotonic clock unless another source is set. The table must be reset before the thread starts,
 * as timer_init does.
 */
#include "timer_if.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Hmi_Log_if.h"
#include "Hmi_watchdog_if.h"
#include "threading_if.h"

typedef struct T_timer_timeout {
    boolean_t in_use;
    u32_t timeout_time;
    u32_t current_time;
    T_timer_callback callback;
} T_timer_timeout;

// Guards the slots against arming from other threads; a round releases it around each
// callback so that the callback can arm again.
static std::mutex timer_slot_mutex;
static T_timer_timeout timer_timeout_list[TIMER_NO_OF_TIMEOUTS];
static u32_t timer_last_ms_ticks;
static std::atomic<T_timer_tick_source> timer_tick_source{nullptr};

static u32_t timer_monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

u32_t timer_get_ms_ticks() {
    T_timer_tick_source source = timer_tick_source.load();
    return source ? source() : timer_monotonic_ms();
}

void timer_set_tick_source(T_timer_tick_source source) {
    timer_tick_source.store(source);
}

// Unsigned subtraction stays right across one wrap of the tick: from 4294967290 to 10 gives 16.
u32_t timer_ms_interval(u32_t old_tick, u32_t new_tick) {
    return new_tick - old_tick;
}

u32_t timer_time_since_last_call_in_ms() {
    u32_t now = timer_get_ms_ticks();
    u32_t dt = timer_ms_interval(timer_last_ms_ticks, now);
    timer_last_ms_ticks = now;
    return dt;
}

s16_t timer_start_timeout(u32_t ms, T_timer_callback callback) {
    {
        std::lock_guard lock(timer_slot_mutex);
        for (s16_t i = 0; i < TIMER_NO_OF_TIMEOUTS; i++) {
            T_timer_timeout& slot = timer_timeout_list[i];
            if (!slot.in_use) {
                slot.timeout_time = ms;
                slot.current_time = 0;
                slot.callback = callback;
                slot.in_use = TRUE;
                return i;
            }
        }
    }
    // stdout is lost under a web server, so the log hears of it too.
    printf("ERROR: Too many timeouts!\n");
    log_error_("ERROR: Too many timeouts! (%s)\n", "timer_start_timeout");
    return -1;
}

void timer_main() {
    u32_t dt = timer_time_since_last_call_in_ms();
    for (int i = 0; i < TIMER_NO_OF_TIMEOUTS; i++) {
        T_timer_callback due = nullptr;
        {
            std::lock_guard lock(timer_slot_mutex);
            T_timer_timeout& slot = timer_timeout_list[i];
            if (!slot.in_use) {
                continue;
            }
            // A slot armed since the last round gets the whole dt, even the part before it was
            // armed. With dt at 100 each round, a timeout of 250 counts 100, 200, 300 and fires in
            // the third round.
            slot.current_time += dt;
            if (slot.current_time >= slot.timeout_time) {
                due = slot.callback;
            }
        }
        if (due == nullptr) {
            continue;
        }
        // Called without timer_slot_mutex, because a callback that arms a timeout locks it and
        // std::mutex is not recursive. The slot is still in use here, so the new timeout lands in
        // another slot and is not wiped by the release below.
        due();
        std::lock_guard lock(timer_slot_mutex);
        timer_timeout_list[i].in_use = FALSE;
    }
}

void* timer_thread(void*) {
    pthread_setname_np(pthread_self(), "timer");
    for (;;) {
        threading_lock();
        timer_main();
        Hmi_watchdog_trigger(e_hmi_t_timer);
        threading_unlock();
        // The sleep follows the unlock so other threads can work meanwhile. A round lasts the
        // sleep plus the work, but the counts don't drift, since timer_main adds measured time and
        // not the nominal period.
        usleep(TIMER_PERIOD_MS * 1000);
    }
    return nullptr;
}

void timer_reset() {
    std::lock_guard lock(timer_slot_mutex);
    for (T_timer_timeout& slot : timer_timeout_list) {
        slot = T_timer_timeout{};
    }
    // Without this the first round would add all the time since the previous tick to timeouts
    // armed just now.
    timer_last_ms_ticks = timer_get_ms_ticks();
}

err_code_t timer_init() {
    timer_reset();
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, timer_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create timer thread: %d (%s)\n", rc, "timer_init");
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}
