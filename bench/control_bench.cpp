// One dosing-control round on the real item store: pH and chlorine channels dosing in relay
// cycles, messages caught at the I/O layer's transmit seam.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "control_if.h"
#include "dataserver_if.h"
#include "iop_if.h"
#include "timer_if.h"

static u32_t bench_tick = 0;

static void BM_control_round(benchmark::State& state) {
    char pattern[] = "/tmp/corvanta-bench-XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/media/mmcp3/syscfg");
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    Hmi_Num_init();
    Hmi_Enum_init();
    iop_set_tx_hook([](const u8_t*) {});
    timer_set_tick_source([] { return bench_tick; });
    Hmi_Enum_set_value_id(0, e_enum_config_module, e_enum_val_vr2t);
    dataserver_set_value(e_num_ph, 750);
    dataserver_set_value(e_num_cl, 30);
    control_init();
    for (auto _ : state) {
        bench_tick += 100;
        control_main();
    }
    timer_set_tick_source(nullptr);
    iop_set_tx_hook(nullptr);
    dataserver_wait_saves();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_control_round);
