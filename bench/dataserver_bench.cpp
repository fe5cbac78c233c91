/*
 * Measures saving and loading of the number, enum and text stores against real files. The five
 * benchmarks pass their timing loop as a plain function to one helper, which makes a scratch
 * directory, points CORVANTA_ROOT at it, runs the loop and deletes the tree, so no benchmark finds
 * files of another.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dataserver_if.h"

// One durable save (both files) and one load of each kind on the local disk.
static void with_root(benchmark::State& state, void (*body)(benchmark::State&)) {
    // The process id keeps two runs at the same time out of each other's directory.
    auto root = std::filesystem::temp_directory_path() / ("dsb-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "media/mmcp3/syscfg");
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    body(state);
    std::filesystem::remove_all(root);
}

static void BM_save_num(benchmark::State& state) {
    with_root(state, [](benchmark::State& s) {
        for (auto _ : s) {
            dataserver_default_reset_save_num();
        }
    });
}
BENCHMARK(BM_save_num);

static void BM_save_enum(benchmark::State& state) {
    with_root(state, [](benchmark::State& s) {
        for (auto _ : s) {
            dataserver_default_reset_save_enum();
        }
    });
}
BENCHMARK(BM_save_enum);

static void BM_save_text(benchmark::State& state) {
    with_root(state, [](benchmark::State& s) {
        for (auto _ : s) {
            dataserver_default_reset_save_text();
        }
    });
}
BENCHMARK(BM_save_text);

static void BM_load_num(benchmark::State& state) {
    with_root(state, [](benchmark::State& s) {
        // Saved once before timing starts, since the scratch root is new and the load would
        // otherwise find no stored file.
        dataserver_default_reset_save_num();
        for (auto _ : s) {
            benchmark::DoNotOptimize(dataserver_load_num(FALSE));
        }
    });
}
BENCHMARK(BM_load_num);

static void BM_load_enum(benchmark::State& state) {
    with_root(state, [](benchmark::State& s) {
        dataserver_default_reset_save_enum();
        for (auto _ : s) {
            benchmark::DoNotOptimize(dataserver_load_enum(FALSE));
        }
    });
}
BENCHMARK(BM_load_enum);
