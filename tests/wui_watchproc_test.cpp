#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Hmi_Log_if.h"
#include "webgui.h"

namespace {

// Runs samples through one window: each row is (own delta, total delta) per round.
int run_window(T_watchproc_window& w, const std::vector<std::pair<uint64_t, uint64_t>>& deltas, int samples,
               int* p_round = nullptr) {
    uint64_t own = 1000, total = 100000;
    for (size_t i = 0; i < deltas.size(); i++) {
        own += deltas[i].first;
        total += deltas[i].second;
        int r = watchproc_round(&w, TRUE, own, total, 75.0, samples);
        if (r != 0) {
            if (p_round) {
                *p_round = static_cast<int>(i) + 1;
            }
            return r;
        }
    }
    return 0;
}

// The first round only takes readings, so a window holds one more round than samples.
std::vector<std::pair<uint64_t, uint64_t>> window_of(int overloaded, int samples, uint64_t busy = 80) {
    std::vector<std::pair<uint64_t, uint64_t>> d;
    d.push_back({0, 100});
    for (int i = 0; i < samples; i++) {
        d.push_back({i < overloaded ? busy : 10, 100});
    }
    return d;
}

TEST(Watchproc, OverloadNeedsMoreThanThreeQuartersOfTheWindow) {
    struct {
        const char* label;
        int overloaded;
        uint64_t busy;
        bool ends;
    } const rows[] = {
        {"450 of 600 above", 450, 80, false},
        {"451 of 600 above", 451, 80, true},
        {"exactly 75 % is not above", 600, 75, false},
        {"all above", 600, 100, true},
    };
    for (const auto& row : rows) {
        T_watchproc_window w{};
        int round = 0;
        int r = run_window(w, window_of(row.overloaded, 600, row.busy), 600, &round);
        EXPECT_EQ(r != 0, row.ends) << row.label;
        if (row.ends) {
            EXPECT_EQ(r, 600) << row.label;
            EXPECT_EQ(round, 601) << row.label; // the first window takes 601 rounds
        }
    }
}

TEST(Watchproc, LaterWindowsHoldExactlySamplesRounds) {
    T_watchproc_window w{};
    uint64_t own = 0, total = 0;
    auto feed = [&](uint64_t busy) {
        own += busy;
        total += 100;
        return watchproc_round(&w, TRUE, own, total, 75.0, 10);
    };
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(feed(10), 0) << "idle first window, round " << i + 1;
    }
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(feed(90), 0) << "busy second window, round " << i + 1;
    }
    EXPECT_EQ(feed(90), 10); // the tenth round of the second window ends it
}

TEST(Watchproc, UnreadableAndStillCountersEvaluateNothing) {
    T_watchproc_window w{};
    EXPECT_EQ(watchproc_round(&w, TRUE, 100, 1000, 75.0, 600), 0);
    EXPECT_EQ(watchproc_round(&w, FALSE, 0, 0, 75.0, 600), 0);     // unreadable
    EXPECT_EQ(watchproc_round(&w, TRUE, 190, 1000, 75.0, 600), 0); // total did not move
    EXPECT_EQ(w.overload_counter, 0);
    EXPECT_EQ(w.load_sum, 0.0);
    EXPECT_EQ(watchproc_round(&w, TRUE, 190, 1100, 75.0, 600), 0); // 90 % across the gap
    EXPECT_EQ(w.overload_counter, 1);
}

TEST(Watchproc, ReadersParseStatTexts) {
    EXPECT_EQ(get_cpu_load("cpu  10 20 30 40 50 60 70 80 90 100\ncpu0 1 1 1\n"), 450u);
    EXPECT_EQ(get_cpu_load("cpu 1 2 3\n"), 6u); // missing counters count 0
    const char* odd_name = "4242 (a) b (c) 1) S 1 1 1 0 -1 4194560 100 0 0 0 11 22 33 44 20 0 1 0\n";
    EXPECT_EQ(get_pid_load(odd_name), 110u);
    EXPECT_EQ(get_pid_load("garbage"), 0u);
}

// Error lines of the log go to *errors until the sink is reset.
void capture_errors(std::vector<std::string>* errors) {
    Hmi_log_set_sink([errors](int priority, std::string_view text) {
        if (priority == 3) {
            errors->emplace_back(text);
        }
    });
}

// Feeds the real watchproc stat files under a board root, one pair per round.
namespace fed {
std::filesystem::path root;
int rounds = 0;
void write_round() {
    rounds++;
    std::ofstream(root / "proc/stat") << "cpu " << rounds * 100 << " 0 0 0 0 0 0 0 0\n";
    std::ofstream(root / ("proc/" + std::to_string(getpid())) / "stat")
        << getpid() << " (wui fcgi) S 1 1 1 0 -1 0 0 0 0 0 " << rounds * 90 << " 0 0 0\n";
}
void sleep_hook(unsigned) {
    write_round();
}
} // namespace fed

TEST(Watchproc, EndsOnSyntheticOverloadAndWithoutProcessFolder) {
    fed::root = std::filesystem::temp_directory_path() / ("wp-" + std::to_string(getpid()));
    std::filesystem::create_directories(fed::root / ("proc/" + std::to_string(getpid())));
    setenv("CORVANTA_ROOT", fed::root.c_str(), 1);
    std::vector<std::string> errors;
    capture_errors(&errors);
    fed::write_round();
    watchproc_set_sleep(fed::sleep_hook);
    EXPECT_EQ(watchproc(75.0, 20), 20);
    EXPECT_EQ(fed::rounds, 21);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "==> overload_counter     = 20 (watchproc)\n");
    EXPECT_EQ(errors[1], "==> AVERAGE WebGUI load  = 90.00 (watchproc)\n");

    std::filesystem::remove_all(fed::root / "proc");
    EXPECT_EQ(watchproc(75.0, 20), 1);

    watchproc_set_sleep(nullptr);
    Hmi_log_set_sink(nullptr);
    unsetenv("CORVANTA_ROOT");
    std::filesystem::remove_all(fed::root);
}

// Feeds 10 % load, but every second reading of the process is cut short; stops after 70 rounds.
namespace cut {
std::filesystem::path stat_path;
int rounds = 0;
void write_round() {
    rounds++;
    std::ofstream(fed::root / "proc/stat") << "cpu " << rounds * 100 << " 0 0 0 0 0 0 0 0\n";
    std::ofstream out(stat_path);
    out << getpid() << " (wui fcgi) S 1 1";
    if (rounds % 2 != 0) {
        out << " 1 0 -1 0 0 0 0 0 " << rounds * 10 << " 0 0 0";
    }
    out << "\n";
}
void sleep_hook(unsigned) {
    if (rounds == 70) {
        watchproc_stop();
    }
    write_round();
}
} // namespace cut

// Runs last: the stop it ends with is for good.
TEST(Watchproc, ProcessStatisticsThatDoNotParseAreSkipped) {
    fed::root = std::filesystem::temp_directory_path() / ("wp-cut-" + std::to_string(getpid()));
    cut::stat_path = fed::root / ("proc/" + std::to_string(getpid())) / "stat";
    std::filesystem::create_directories(cut::stat_path.parent_path());
    setenv("CORVANTA_ROOT", fed::root.c_str(), 1);
    std::vector<std::string> errors;
    capture_errors(&errors);
    cut::write_round();
    watchproc_set_sleep(cut::sleep_hook);
    EXPECT_EQ(watchproc(75.0, 20), 0); // three windows and more, none overloaded
    EXPECT_TRUE(errors.empty()) << errors.front();
    watchproc_set_sleep(nullptr);
    Hmi_log_set_sink(nullptr);
    unsetenv("CORVANTA_ROOT");
    std::filesystem::remove_all(fed::root);
}

} // namespace
