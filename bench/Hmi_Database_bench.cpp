#include <benchmark/benchmark.h>

#include <rrd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Database_if.h"
#include "Hmi_Ids_if.h"

namespace {

constexpr time_t c_now = 1800000000 - 1800000000 % 86400;

std::filesystem::path make_root(const char* name) {
    auto root = std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
    std::filesystem::create_directories(root / "media/mmcp3");
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    return root;
}

} // namespace

// One 15-s sample of one channel into its RAM pair (five per cycle, under the global lock).
static void BM_db_sample(benchmark::State& state) {
    const auto root = make_root("dbs-");
    hmi_db_init(e_num_ph, c_now);
    time_t t = c_now;
    for (auto _ : state) {
        t += 15;
        benchmark::DoNotOptimize(hmi_db_update(e_num_ph, t, 7.2, 10, 0, 0, 6.8, 7.6, 0));
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_db_sample);

// A one-week window from the card pair (10080 one-minute rows decimated to 100 points), as
// the graph menu asks it while the web request holds the global lock.
static void BM_db_fetch_week(benchmark::State& state) {
    const auto root = make_root("dbf-");
    hmi_db_init(e_num_ph, c_now - 8 * 86400);
    for (const char* kind : {"v", "p"}) {
        std::vector<std::string> lines;
        for (time_t t = c_now - 7 * 86400; t <= c_now; t += 60) {
            lines.push_back(std::to_string(t) + (kind[0] == 'v' ? ":7.2:10:0" : ":0:6.8:7.6:1"));
        }
        std::vector<const char*> argv;
        for (const std::string& l : lines) {
            argv.push_back(l.c_str());
        }
        const std::string file = (root / "media/mmcp3/db").string() + "/db_" + kind + "4001.rrd";
        rrd_update_r(file.c_str(), nullptr, static_cast<int>(argv.size()), argv.data());
    }
    T_Hmi_DB_data_descriptor d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmi_db_fetch_at(e_num_ph, c_now - 7 * 86400, 7 * 86400, c_now, &d));
    }
    state.counters["points"] = d.ticks;
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_db_fetch_week);
