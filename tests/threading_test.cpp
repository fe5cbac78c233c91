/*
 * Checks the lock queries, the signal setup, the order of the start steps, the end of a crashing
 * process and the log's filtering. There is no fixture: signal mask, log mask and sink belong to
 * the running thread or process, so a test that changes them affects those after it unless it puts
 * them back. The crash runs in a forked child for the same reason.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "Hmi_Log_if.h"
#include "onoff_if.h"
#include "sig_if.h"
#include "threading_if.h"

TEST(Threading, LockedIsSeenFromAnotherThread) {
    EXPECT_FALSE(threading_locked());
    {
        threading_guard hold;
        boolean_t seen = FALSE;
        // The query must not wait for the lock: this thread holds it while joining, so a blocking
        // query would hang here. The join also makes seen safe to read.
        std::thread([&] { seen = threading_locked(); }).join();
        EXPECT_TRUE(seen);
    }
    EXPECT_FALSE(threading_locked());
}

TEST(Threading, IsLockedLeavesTheMutexAsItWas) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    EXPECT_FALSE(threading_is_locked(&m));
    EXPECT_EQ(pthread_mutex_trylock(&m), 0);  // still free after the question
    // The trylock above took the mutex, so the answer changes, even for the thread that holds it.
    EXPECT_TRUE(threading_is_locked(&m));
    pthread_mutex_unlock(&m);
}

TEST(Onoff, SignalsBlockSigioAndIgnoreSigpipe) {
    onoff_init_signals();
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    EXPECT_TRUE(sigismember(&current, SIGIO));
    struct sigaction action;
    sigaction(SIGPIPE, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    // Unblocks everything again, so that later tests in this thread do not inherit the blocked
    // SIGIO.
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

TEST(Onoff, StartTableOrder) {
    std::vector<std::string> names;
    for (const T_onoff_step& step : onoff_start_steps()) {
        names.push_back(step.name);
    }
    // The whole list is compared, so adding, removing or moving a step fails here. The longest
    // stretch without a watchdog touch is nine steps, measure_init to current_out_init.
    const std::vector<std::string> expected = {
        "threading_init",  "Hmi_set_ip_config", "onoff_init_signals",        "pio_init", "timer_init", "Hmi_watchdog_touch_hmi_wd",
        "stp_reset_slave", "stp_init",                  "Hmi_watchdog_touch_hmi_wd", "iop_init", "sig_init",
        "Hmi_watchdog_touch_hmi_wd", "measure_init", "d_in_init", "rtc_init", "alarm_init", "control_init",
        "backlight_init", "Hmi_Graph_init", "switchout_init", "current_out_init", "Hmi_watchdog_touch_hmi_wd",
        "email_init", "mbserver_init", "usb_mount", "graph_init", "bg_image_init", "hmi_datalog_start",
        "Hmi_watchdog_touch_hmi_wd", "webportal_init",
        "Hmi_watchdog_touch_hmi_wd"};
    EXPECT_EQ(names, expected);
}

TEST(Sig, SegmentationFaultEndsWithStatus255) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sig_init();
        raise(SIGSEGV);
        // Reached only if raise returns; the status would then be 0 and not 255.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST(Log, SinkSeesMaskedMessagesAndOpenKeepsTheFirstMask) {
    std::vector<std::pair<int, std::string>> seen;
    Hmi_log_set_sink([&](int priority, std::string_view text) { seen.emplace_back(priority, std::string(text)); });
    Hmi_log_open("webgui-test", 9, 24, 0x0f);  // priorities 0..3 only
    Hmi_log_open("other", 9, 24, 0xff);
    EXPECT_EQ(Hmi_log_get_mask(), 0x0f);
    log_error_("disk %d (%s)\n", 3, "fn");
    log_info_("not shown (%s)\n", "fn");
    Hmi_log_close();
    log_error_("after close (%s)\n", "fn");  // must not crash: threads may still log
    Hmi_log_set_sink(nullptr);
    // The two are the disk error and the one after the close: closing does not detach the sink,
    // which holds a reference to seen until it is reset.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(3, std::string("disk 3 (fn)\n")));
}

TEST(Log, MaskFromEnvironmentText) {
    struct {
        const char* text;
        int mask;
    } const rows[] = {{"0x0f", 15}, {"7", 7}, {"010", 8}, {nullptr, 255}};
    // The prefix picks the base, so "010" is octal 8, and no text at all gives 255, the low eight
    // bits set.
    for (const auto& row : rows) {
        EXPECT_EQ(Hmi_log_parse_mask(row.text), row.mask) << (row.text ? row.text : "(unset)");
    }
}
