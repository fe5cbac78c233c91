#include <benchmark/benchmark.h>

#include "timer_if.h"

static u32_t bench_tick = 0;
static u32_t bench_tick_source() { return bench_tick; }
static void bench_callback() {}

// A full timer round with every slot armed and none due: the timer thread's steady cost.
static void BM_timer_round_full(benchmark::State& state) {
    timer_set_tick_source(bench_tick_source);
    timer_reset();
    for (int i = 0; i < TIMER_NO_OF_TIMEOUTS; i++) {
        timer_start_timeout(UINT32_MAX, bench_callback);
    }
    for (auto _ : state) {
        bench_tick += 100;
        timer_main();
    }
    timer_reset();
}
BENCHMARK(BM_timer_round_full);
