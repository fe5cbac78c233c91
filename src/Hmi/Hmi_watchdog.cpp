// The alive counters are written by every supervised thread and read by the watchdog
// thread, so they are atomics; a lost increment could only delay a check by one period.
// The heartbeat is touched under the global lock on purpose: a thread that keeps the lock
// for ever stops the heartbeat as surely as one that stops signalling.
#include "Hmi_watchdog_if.h"

#include <pthread.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_if.h"
#include "Hmi_system_if.h"
#include "threading_if.h"
#include "threading_table.h"
#include "timer_if.h"

static constexpr T_Hmi_watchdog_thread c_watchdog_thread[HMI_WATCHDOG_NO_OF_THREADS] = {
    {e_hmi_t_main, "t_main.wd", threading_watchdog_s(e_hmi_t_main)},
    {e_hmi_t_timer, "t_timer.wd", threading_watchdog_s(e_hmi_t_timer)},
    {e_hmi_t_stp, "t_stp.wd", threading_watchdog_s(e_hmi_t_stp)},
    {e_hmi_t_iop, "t_iop.wd", threading_watchdog_s(e_hmi_t_iop)},
    {e_hmi_t_sig, "t_sig.wd", threading_watchdog_s(e_hmi_t_sig)},
    {e_hmi_t_rtc, "t_rtc.wd", threading_watchdog_s(e_hmi_t_rtc)},
    {e_hmi_t_control, "t_control.wd", threading_watchdog_s(e_hmi_t_control)},
    {e_hmi_t_backlight, "t_backlight.wd", threading_watchdog_s(e_hmi_t_backlight)},
    {e_hmi_t_switchout, "t_switchout.wd", threading_watchdog_s(e_hmi_t_switchout)},
    {e_hmi_t_datalog, "t_datalog.wd", threading_watchdog_s(e_hmi_t_datalog)},
    {e_hmi_t_hmi_session, "t_hmi_session.wd", threading_watchdog_s(e_hmi_t_hmi_session)},
    {e_hmi_t_email, "t_email.wd", threading_watchdog_s(e_hmi_t_email)},
};

// A row without its thread in the table would have no period to check by.
static_assert(std::all_of(std::begin(c_watchdog_thread), std::end(c_watchdog_thread),
                          [](const T_Hmi_watchdog_thread& row) { return row.cycle_in_s > 0; }));

// The request path signals id 0 and the signal thread id 4 only once; nothing signals id 7.
static constexpr bool hmi_watchdog_supervised(E_Hmi_thread_id id) {
    return id != e_hmi_t_main && id != e_hmi_t_sig && id != e_hmi_t_backlight;
}

// 1200 s is a common multiple of every period, so the schedule repeats every 20 minutes.
static constexpr u16_t c_watchdog_seconds = 1200;

static constexpr const c8_t* c_heartbeat = "/var/run/hmi.wd";
static constexpr const c8_t* c_running = "/var/run/RUNNING";
static constexpr const c8_t* c_repair = "/var/run/wd_repair";

static std::atomic<u32_t> alive_counter[HMI_WATCHDOG_NO_OF_THREADS];
// A row is checked from its thread's first alive signal on: a build without that thread
// (or a thread that could not be created, which its creator logs) must not end the
// heartbeat of the threads that do run.
static std::atomic<bool> alive_seen[HMI_WATCHDOG_NO_OF_THREADS];
static u16_t hmi_watchdog_second;
static std::atomic<boolean_t> thread_failed{FALSE};
static std::atomic<T_Hmi_watchdog_reboot> hmi_watchdog_reboot_hook{nullptr};
static std::atomic<u32_t> hmi_watchdog_second_ms{1000};

err_code_t Hmi_watchdog_get_index(E_Hmi_thread_id id, s16_t* p_index) {
    for (s16_t i = 0; i < HMI_WATCHDOG_NO_OF_THREADS; i++) {
        if (c_watchdog_thread[i].id == id) {
            *p_index = i;
            return e_err_ok;
        }
    }
    *p_index = -1;
    return e_err_failure;
}

void Hmi_watchdog_trigger(E_Hmi_thread_id id) {
    s16_t index = -1;
    if (Hmi_watchdog_get_index(id, &index) != e_err_ok) {
        return;
    }
    alive_seen[index].store(true, std::memory_order_relaxed);
    std::atomic<u32_t>& counter = alive_counter[index];
    u32_t seen = counter.load(std::memory_order_relaxed);
    while (seen != std::numeric_limits<u32_t>::max() &&
           !counter.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
    }
}

void Hmi_watchdog_touch_hmi_wd() {
    err_code_t rc = Hmi_touch_replacement(c_heartbeat);
    if (rc != e_err_ok) {
        log_error_("ERROR: Hmi_touch_replacement(\"/var/run/hmi.wd\" ) returned %d (%s)\n", rc,
                   "Hmi_watchdog_touch_hmi_wd");
    }
}

void Hmi_watchdog_activate() {
    err_code_t rc = Hmi_touch_replacement("/var/run/hmi_running");
    if (rc != e_err_ok) {
        log_error_("Something happened during touch hmi_running %d  (%s)\n", rc, "Hmi_watchdog_activate");
    }
}

static bool hmi_watchdog_exists(const c8_t* path) {
    struct stat st;
    return stat(board_path(path).c_str(), &st) == 0;
}

static std::string hmi_watchdog_counter_file(int k) {
    return "/var/run/" + std::to_string(k) + ".cnt";
}

// Under a board root the host is never rebooted: the root's own reboot program, a stand-in,
// gets the request instead (and records it where the stand-ins record their calls).
static void hmi_watchdog_default_reboot() {
    if (board_root().empty()) {
        sync();
        reboot(RB_AUTOBOOT);
        return;
    }
    const std::string command = system_quote_path("/bin/reboot");
    if (system_run_command(command.c_str()) != 0) {
        log_error_("board root: the reboot stand-in failed (%s)\n", "Hmi_watchdog_inc_reset_counter");
    }
}

void Hmi_watchdog_inc_reset_counter() {
    if (hmi_watchdog_exists("/var/run/9.cnt")) {
        sync();
        T_Hmi_watchdog_reboot hook = hmi_watchdog_reboot_hook.load();
        (hook ? hook : hmi_watchdog_default_reboot)();
        return;
    }
    int next = 1;
    for (int k = 8; k >= 1; k--) {
        if (hmi_watchdog_exists(hmi_watchdog_counter_file(k).c_str())) {
            next = k + 1;
            break;
        }
    }
    const std::string file = hmi_watchdog_counter_file(next);
    err_code_t rc = Hmi_touch_replacement(file.c_str());
    if (rc != e_err_ok) {
        log_error_("Something happened during touch %s %d  (%s)\n", file.c_str(), rc,
                   "Hmi_watchdog_inc_reset_counter");
    }
}

void Hmi_watchdog_check_restart() {
    if (!hmi_watchdog_exists(c_running)) {
        err_code_t rc = Hmi_touch_replacement(c_running);
        if (rc != e_err_ok) {
            log_error_("Something happened during touch %s %d  (%s)\n", c_running, rc, "Hmi_watchdog_init");
        }
        return;
    }
    if (!hmi_watchdog_exists(c_repair)) {
        Hmi_watchdog_inc_reset_counter();
        return;
    }
    if (unlink(board_path(c_repair).c_str()) != 0) {
        log_error_("Something happened during touch %s %d  (%s)\n", c_repair, e_err_failure,
                   "Hmi_watchdog_init");
    }
}

void Hmi_watchdog_main() {
    hmi_watchdog_second++;
    if (hmi_watchdog_second > c_watchdog_seconds) {
        hmi_watchdog_second = 1;
    }
    for (int i = 0; i < HMI_WATCHDOG_NO_OF_THREADS; i++) {
        const T_Hmi_watchdog_thread& row = c_watchdog_thread[i];
        if (!hmi_watchdog_supervised(row.id) || !alive_seen[i].load(std::memory_order_relaxed) ||
            hmi_watchdog_second % row.cycle_in_s != 0) {
            continue;
        }
        if (alive_counter[i].exchange(0, std::memory_order_relaxed) == 0) {
            log_error_("Thread %s not running => RESTART (%s)\n", row.filename, "Hmi_watchdog_main");
            thread_failed.store(TRUE);
        }
    }
    if (!thread_failed.load()) {
        threading_guard lock;
        Hmi_watchdog_touch_hmi_wd();
    }
}

static void hmi_watchdog_sleep_second() {
    usleep(hmi_watchdog_second_ms.load() * 1000);
}

void* Hmi_watchdog_thread(void*) {
    pthread_setname_np(pthread_self(), "watchdog");
    for (int i = 0; i < 10; i++) {
        hmi_watchdog_sleep_second();
        threading_guard lock;
        Hmi_watchdog_touch_hmi_wd();
    }
    for (;;) {
        Hmi_watchdog_main();
        hmi_watchdog_sleep_second();
    }
    return nullptr;
}

// Timer callbacks: they run in the timer thread with the global lock held.
static void hmi_watchdog_normal_op() {
    err_code_t rc = Hmi_touch_replacement("/var/run/normal_op");
    if (rc != e_err_ok) {
        log_error_("Something happened during  touch /var/run/normal_op %d  (%s)\n", rc, "Hmi_watchdog_init");
    }
}

static void hmi_watchdog_clear_counters() {
    // The glob stays outside the quotes so that the shell expands it; -f because no counter
    // file (a clean start) is the normal case, not an error to print.
    const std::string command = "rm -f " + system_quote_path("/var/run") + "/*.cnt";
    s16_t status = system_run_command(command.c_str());
    if (status == e_err_not_run) {
        log_error_("Something happened during rm /var/run/*.cnt status=%d errno=%d (%s)\n (%s)\n", status,
                   errno, strerror(errno), "Hmi_watchdog_init");
    }
}

void Hmi_watchdog_reset() {
    for (int i = 0; i < HMI_WATCHDOG_NO_OF_THREADS; i++) {
        alive_counter[i].store(0);
        alive_seen[i].store(false);
    }
    hmi_watchdog_second = 0;
    thread_failed.store(FALSE);
}

void Hmi_watchdog_init() {
    const std::string startcount = system_quote_path("/usr/local/sbin/startcount") + " 0";
    s16_t status = system_run_command(startcount.c_str());
    if (status == e_err_not_run) {
        log_error_("Something happened during /usr/local/sbin/startcount status=%d errno=%d (%s)\n (%s)\n",
                   status, errno, strerror(errno), "Hmi_watchdog_init");
    }
    Hmi_watchdog_check_restart();
    Hmi_watchdog_touch_hmi_wd();
    Hmi_watchdog_reset();

    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, Hmi_watchdog_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create watchdog thread: %d (%s)\n", rc, "Hmi_watchdog_init");
    } else {
        pthread_detach(thread);
    }
    timer_start_timeout(120000, hmi_watchdog_normal_op);
    timer_start_timeout(1800000, hmi_watchdog_clear_counters);
}

void Hmi_watchdog_set_reboot_hook(T_Hmi_watchdog_reboot hook) {
    hmi_watchdog_reboot_hook.store(hook);
}

void Hmi_watchdog_set_second_ms(u32_t ms) {
    hmi_watchdog_second_ms.store(ms);
}
