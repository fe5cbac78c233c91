#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "alarm_if.h"

// One alarm step over the whole table, the collective relay going to the I/O layer with no
// link started (it runs under the global lock every 100 ms, so it has to stay far below a
// millisecond).
static void BM_alarm_step(benchmark::State& state) {
    auto root = std::filesystem::temp_directory_path() / ("alb-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "media/mmcp3/syscfg");
    std::filesystem::create_directories(root / "var/run");
    std::ofstream(root / "var/run/RUNNING").flush();
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    Hmi_Num_init();
    Hmi_Enum_init();
    alarm_init();
    for (auto _ : state) {
        alarm_thread(ALARM_STEP_MS);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_alarm_step);
