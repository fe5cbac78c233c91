// One switch-output cycle: it holds the global lock while it reads every output's settings,
// so its cost is what the other threads may wait. Relay commands go nowhere.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "iop_if.h"
#include "switchout_if.h"

static void BM_switchout_cycle(benchmark::State& state) {
    auto root = std::filesystem::temp_directory_path() / ("swb-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "media/mmcp3/syscfg");
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    Hmi_Num_init();
    Hmi_Enum_init();
    iop_set_tx_hook([](const u8_t*) {});
    iop_init_master();
    for (T_Hmi_item_id id : {e_enum_out1_active, e_enum_out2_active, e_enum_out3_active, e_enum_out4_active,
                             e_enum_out5_active, e_enum_out6_active, e_enum_out7_active, e_enum_out8_active,
                             e_enum_out9_active, e_enum_out10_active}) {
        Hmi_Enum_set_value_id(0, id, e_enum_val_active);
    }
    switchout_init();
    for (auto _ : state) {
        switchout_cycle();
    }
    iop_set_tx_hook(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_switchout_cycle);
