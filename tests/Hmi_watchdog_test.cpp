/*
 * Drives the watchdog without its thread: each call of Hmi_watchdog_main counts as one second, and
 * the files it leaves under a temporary board root show what it decided. The fixture points
 * CORVANTA_ROOT at that root, collects the log messages and swaps the reboot for a counter, then
 * undoes this after the test. Because the heartbeat file is removed before a call, finding it
 * afterwards proves that this very second wrote it. Table rows share one test, so each row first
 * clears what the row before left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Hmi_Log_if.h"
#include "Hmi_watchdog_if.h"

namespace fs = std::filesystem;

namespace {

// Kept at namespace scope because the hook is a plain function, which cannot reach the fixture's
// members.
int reboots = 0;
void count_reboot() {
    reboots++;
}

// A temporary board root with the run and log folders; the watchdog starts afresh.
class WatchdogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/wdtest.XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "var/run");
        fs::create_directories(root / "var/log");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_watchdog_reset();
        reboots = 0;
        Hmi_watchdog_set_reboot_hook(count_reboot);
        // The sink captures this, so TearDown has to take it out before the fixture object is
        // gone.
        Hmi_log_set_sink([this](int, std::string_view m) { log.emplace_back(m); });
    }
    void TearDown() override {
        Hmi_log_set_sink(nullptr);
        Hmi_watchdog_set_reboot_hook(nullptr);
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // A set makes the comparison independent of the order in which the directory is read.
    std::set<std::string> run_files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "var/run")) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    fs::path heartbeat() const { return root / "var/run/hmi.wd"; }
    fs::path root;
    std::vector<std::string> log;
};

constexpr E_Hmi_thread_id c_all_ids[] = {e_hmi_t_main,    e_hmi_t_timer,       e_hmi_t_stp,
                                         e_hmi_t_iop,     e_hmi_t_sig,         e_hmi_t_rtc,
                                         e_hmi_t_control, e_hmi_t_backlight,   e_hmi_t_switchout,
                                         e_hmi_t_datalog, e_hmi_t_hmi_session, e_hmi_t_email};

// One silence scenario. With last_signal 0 the silent threads do not signal before a failure,
// since seconds count from 1.
struct MainRow {
    const char* label;
    std::vector<E_Hmi_thread_id> silent; // ids that stop signalling
    int last_signal;                     // last second in which they still signal
    int stops_at;                        // second whose heartbeat is missing first; 0 never
    const char* reported;                // filename in the message
};

// A check fails when a thread that has signalled before stays silent for the whole period up to
// it. The timer's period is 30 s: after a last signal in second 30, seconds 31 to 60 are silent
// and the check at 60 fails. A last signal in second 31 still satisfies the check at 60, so 90
// fails. E-mail, with 150 s, passes at 150 thanks to second 2 and fails at 300.
TEST_F(WatchdogTest, HeartbeatStopsAtTheCheckAfterAWholeSilentPeriod) {
    const MainRow rows[] = {
        {"timer signals once", {e_hmi_t_timer}, 1, 60, "t_timer.wd"},
        {"a thread that never ran is not checked", {e_hmi_t_timer, e_hmi_t_stp}, 0, 0, nullptr},
        {"timer stops right after a check", {e_hmi_t_timer}, 30, 60, "t_timer.wd"},
        {"timer's last signal opens a window", {e_hmi_t_timer}, 31, 90, "t_timer.wd"},
        {"session thread", {e_hmi_t_hmi_session}, 45, 90, "t_hmi_session.wd"},
        {"e-mail misses its 150 s", {e_hmi_t_email}, 2, 300, "t_email.wd"},
        {"datalog misses its 300 s", {e_hmi_t_datalog}, 299, 600, "t_datalog.wd"},
        {"unsupervised ids fall silent", {e_hmi_t_main, e_hmi_t_sig, e_hmi_t_backlight}, 5, 0, nullptr},
        {"everyone alive across the 1200 s wrap", {}, 0, 0, nullptr},
    };
    for (const MainRow& row : rows) {
        SCOPED_TRACE(row.label);
        Hmi_watchdog_reset();
        log.clear();
        int stopped = 0;
        // Runs 60 s past the 1200 s wrap, so two more 30 s checks follow it.
        for (int second = 1; second <= 1260; second++) {
            for (E_Hmi_thread_id id : c_all_ids) {
                bool silent = std::find(row.silent.begin(), row.silent.end(), id) != row.silent.end();
                // After the failure every thread signals again: the heartbeat must stay off.
                if (!silent || second <= row.last_signal || (stopped && second > stopped)) {
                    // Signals go in before the main call of the same second, so one given in
                    // second 30 still counts for the check at 30.
                    Hmi_watchdog_trigger(id);
                }
            }
            fs::remove(heartbeat());
            Hmi_watchdog_main();
            bool touched = fs::exists(heartbeat());
            if (stopped) {
                ASSERT_FALSE(touched) << "heartbeat came back at second " << second;
            } else if (!touched) {
                // Holds the first second without a heartbeat; 0 means that none has been missed
                // yet.
                stopped = second;
            }
        }
        EXPECT_EQ(stopped, row.stops_at);
        if (row.reported) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front(), std::string("Thread ") + row.reported +
                                       " not running => RESTART (Hmi_watchdog_main)\n");
        } else {
            // gtest evaluates the streamed part only on failure, when the log has an entry, so
            // front() is not called on an empty vector.
            EXPECT_TRUE(log.empty()) << log.front();
        }
    }
}

// The e-mail id is the last valid one, index 11. An id past it returns 255 and sets the index to
// -1, so a caller cannot go on with an old value.
TEST_F(WatchdogTest, UnknownIdsAndIndexes) {
    s16_t index = 7;
    EXPECT_EQ(Hmi_watchdog_get_index(e_hmi_t_email, &index), 0);
    EXPECT_EQ(index, 11);
    EXPECT_EQ(Hmi_watchdog_get_index(static_cast<E_Hmi_thread_id>(12), &index), 255);
    EXPECT_EQ(index, -1);
    // Ignored: a signal counted for some row would make that row supervised, and the
    // silence after it would stop the heartbeat.
    for (int id : {-1, 12, 99, 0x7FFF}) {
        Hmi_watchdog_trigger(static_cast<E_Hmi_thread_id>(id));
    }
    // Nobody signals here, so no thread is supervised and the heartbeat must be written in every
    // second, through the longest periods and the wrap.
    for (int second = 1; second <= 1260; second++) {
        fs::remove(heartbeat());
        Hmi_watchdog_main();
        ASSERT_TRUE(fs::exists(heartbeat())) << "second " << second;
    }
    EXPECT_TRUE(log.empty());
}

struct RestartRow {
    const char* label;
    std::set<std::string> before;
    std::set<std::string> after;
    int reboots;
};

// Without RUNNING the start counts as the first one and only creates that marker. With it, the
// highest N.cnt leads to a new file N+1, so 1 and 3 give 4. At 9 the reboot is asked for and no
// 10.cnt appears. A wd_repair marker is used up in place of one count, but only on a restart.
TEST_F(WatchdogTest, RestartCheckOverTheMarkersPresent) {
    const RestartRow rows[] = {
        {"first start after boot", {}, {"RUNNING"}, 0},
        {"first restart", {"RUNNING"}, {"RUNNING", "1.cnt"}, 0},
        {"highest counter counts", {"RUNNING", "1.cnt", "3.cnt"}, {"RUNNING", "1.cnt", "3.cnt", "4.cnt"}, 0},
        {"ninth restart", {"RUNNING", "8.cnt"}, {"RUNNING", "8.cnt", "9.cnt"}, 0},
        {"tenth restart reboots", {"RUNNING", "9.cnt"}, {"RUNNING", "9.cnt"}, 1},
        {"repair marker is taken instead", {"RUNNING", "3.cnt", "wd_repair"}, {"RUNNING", "3.cnt"}, 0},
        {"repair marker without restart stays", {"wd_repair"}, {"RUNNING", "wd_repair"}, 0},
    };
    for (const RestartRow& row : rows) {
        SCOPED_TRACE(row.label);
        for (const auto& e : fs::directory_iterator(root / "var/run")) {
            fs::remove(e.path());
        }
        for (const std::string& name : row.before) {
            // The temporary stream closes at the end of the statement, so the marker is complete
            // on disk before the check looks for it.
            std::ofstream(root / "var/run" / name) << "ok";
        }
        reboots = 0;
        Hmi_watchdog_check_restart();
        EXPECT_EQ(run_files(), row.after);
        EXPECT_EQ(reboots, row.reboots);
    }
}

TEST_F(WatchdogTest, RebootUnderABoardRootGoesToTheRootsStandIn) {
    const std::string mkroot =
        std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
    ASSERT_EQ(std::system(mkroot.c_str()), 0);
    // With the hook gone, the reboot runs as a command of the prepared root, which notes its name
    // in calls.log.
    Hmi_watchdog_set_reboot_hook(nullptr);
    std::ofstream(root / "var/run/RUNNING") << "ok";
    std::ofstream(root / "var/run/9.cnt") << "ok";
    Hmi_watchdog_check_restart();
    std::ifstream calls(root / "var/log/calls.log");
    std::string line;
    ASSERT_TRUE(std::getline(calls, line));
    EXPECT_EQ(line, "reboot");
}

TEST_F(WatchdogTest, TouchesWriteOkAndFailuresAreLogged) {
    Hmi_watchdog_touch_hmi_wd();
    Hmi_watchdog_activate();
    std::string text;
    std::ifstream(heartbeat()) >> text;
    EXPECT_EQ(text, "ok");
    EXPECT_TRUE(fs::exists(root / "var/run/hmi_running"));
    EXPECT_TRUE(log.empty());

    // Without the folder the file cannot be created, which gives error 2 (ENOENT). The messages
    // name the board path, without the temporary root in front.
    fs::remove_all(root / "var/run");
    Hmi_watchdog_touch_hmi_wd();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("dreating file /var/run/hmi.wd error nr : 2 (Hmi_touch_replacement)"),
              std::string::npos);
    EXPECT_EQ(
        log[1],
        "ERROR: Hmi_touch_replacement(\"/var/run/hmi.wd\" ) returned 255 (Hmi_watchdog_touch_hmi_wd)\n");
}

} // namespace
