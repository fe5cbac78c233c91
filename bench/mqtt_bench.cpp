#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "mqtt_tokenizer_if.h"
#include "threading_if.h"

// The encoding and packing of one full send of the five portal lists (what a new session
// publishes first), each item read under the global lock on its own.
static void BM_mqtt_full_send_encoding(benchmark::State& state) {
    auto root = std::filesystem::temp_directory_path() / ("mqb-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "media/mmcp3/syscfg");
    std::filesystem::create_directories(root / "var/run");
    std::ofstream(root / "var/run/RUNNING").flush();
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    Hmi_Num_init();
    Hmi_Enum_init();
    Hmi_Text_init();
    Hmi_Time_init();
    Hmi_Message_init();
    {
        threading_guard hold;
        alarm_init();
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (const T_Mqtt_Topic kind : {e_topic_num, e_topic_enum, e_topic_time, e_topic_string, e_topic_alarm}) {
            for (const std::string& array : mqtt_tokenizer_pack(kind)) {
                bytes += array.size();
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_mqtt_full_send_encoding);
