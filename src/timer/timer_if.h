// Millisecond tick and the 100 ms timer thread with 20 one-shot timeouts.
#pragma once

#include "Basetypes_if.h"
#include "threading_table.h"

constexpr int TIMER_NO_OF_TIMEOUTS = 20;
constexpr u32_t TIMER_PERIOD_MS = threading_thread("timer").period_ms;

typedef void (*T_timer_callback)(void);
typedef u32_t (*T_timer_tick_source)(void);

// Sets the tick of the first round to now and starts the timer thread. Returns 0.
err_code_t timer_init();

// Arms the lowest free slot to call callback after ms milliseconds, counted in whole timer
// rounds (it fires up to one round early or late). Returns the slot 0..19, or -1 when all
// are in use (logged). Any thread, also timer callbacks.
s16_t timer_start_timeout(u32_t ms, T_timer_callback callback);

// Monotonic milliseconds modulo 2^32.
u32_t timer_get_ms_ticks();

// Milliseconds from tick old_tick to new_tick, also across the wrap of the tick.
u32_t timer_ms_interval(u32_t old_tick, u32_t new_tick);

// Interval since the previous call (or timer_init); stores now for the next call.
u32_t timer_time_since_last_call_in_ms();

// One timer round: adds the elapsed time to every armed slot in index order and runs the
// callbacks that are due, then frees their slots. Timer thread, global lock held; the
// callbacks run with it held and must not take it.
void timer_main();

// The thread body: lock, timer_main, the watchdog's alive signal, unlock, sleep 100 ms, for ever.
void* timer_thread(void* arg);

// Seam for tests: where the tick comes from (null restores the monotonic clock).
void timer_set_tick_source(T_timer_tick_source source);

// Frees every slot and takes the tick anew; for tests that drive timer_main themselves.
void timer_reset();
