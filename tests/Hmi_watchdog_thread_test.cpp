// The watchdog's start and thread with real threads, on a shortened watchdog second: the
// heartbeat is rewritten while every supervised thread signals, and stops for good when
// one of them stalls. Its own program, because the watchdog thread never ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "threading_if.h"
#include "timer_if.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::mutex seen_mutex;
std::vector<std::string> commands;
std::vector<std::string> messages;

s16_t record_command(const c8_t* command) {
    std::lock_guard lock(seen_mutex);
    commands.emplace_back(command);
    return 0;
}

u32_t tick = 0;
u32_t fake_tick() {
    return tick;
}

// Waits (bounded) until done() holds.
template <typename F> bool eventually(F done, std::chrono::milliseconds bound) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

TEST(WatchdogThread, HeartbeatWhileAliveStopsWhenAThreadStalls) {
    char tmpl[] = "/tmp/wdthread.XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "var/run");
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    system_set_runner(record_command);
    Hmi_log_set_sink([](int, std::string_view m) {
        std::lock_guard lock(seen_mutex);
        messages.emplace_back(m);
    });
    timer_set_tick_source(fake_tick);
    timer_reset();
    Hmi_watchdog_set_second_ms(20);

    // Stand-ins for the supervised threads, signalling far more often than their periods.
    std::atomic<bool> stp_stalled{false}, stop{false};
    std::thread feeder([&] {
        while (!stop) {
            for (int id = 0; id < HMI_WATCHDOG_NO_OF_THREADS; id++) {
                if (!(id == e_hmi_t_stp && stp_stalled)) {
                    Hmi_watchdog_trigger(static_cast<E_Hmi_thread_id>(id));
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    });

    Hmi_watchdog_init();
    {
        std::lock_guard lock(seen_mutex);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], "'" + root.string() + "/usr/local/sbin/startcount' 0");
    }
    EXPECT_TRUE(fs::exists(root / "var/run/RUNNING"));

    // Through the grace seconds and well past the first 30 s checks the heartbeat comes back
    // every time it is taken away.
    const fs::path heartbeat = root / "var/run/hmi.wd";
    for (int i = 0; i < 40; i++) {
        fs::remove(heartbeat);
        ASSERT_TRUE(eventually([&] { return fs::exists(heartbeat); }, 2000ms)) << "round " << i;
        std::this_thread::sleep_for(20ms);
    }

    stp_stalled = true;
    const std::string reported = "Thread t_stp.wd not running => RESTART (Hmi_watchdog_main)\n";
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(seen_mutex);
            return std::find(messages.begin(), messages.end(), reported) != messages.end();
        },
        10000ms));
    stp_stalled = false; // failed stays failed
    fs::remove(heartbeat);
    std::this_thread::sleep_for(200ms); // ten watchdog seconds
    EXPECT_FALSE(fs::exists(heartbeat));

    // The timeouts of the start: the normal-operation marker after 120 s, the counter
    // clean-up after 30 minutes.
    fs::remove(root / "var/run/normal_op");
    tick += 120000;
    {
        threading_guard lock;
        timer_main();
    }
    EXPECT_TRUE(fs::exists(root / "var/run/normal_op"));
    tick += 1800000 - 120000;
    {
        threading_guard lock;
        timer_main();
    }
    {
        std::lock_guard lock(seen_mutex);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[1], "rm -f '" + root.string() + "/var/run'/*.cnt");
    }

    // The watchdog thread never ends: let it sleep through the end of the program.
    Hmi_watchdog_set_second_ms(3600000);
    std::this_thread::sleep_for(60ms);
    stop = true;
    feeder.join();
    Hmi_log_set_sink(nullptr);
    system_set_runner(nullptr);
    timer_set_tick_source(nullptr);
    unsetenv("CORVANTA_ROOT");
    fs::remove_all(root);
}

} // namespace
