/*
 * Watches how much of the machine's CPU time this process takes and returns when the share stays
 * too high. watchproc reads two running counters from /proc about once a second, one for the whole
 * machine and one for this process, and passes them to watchproc_round. That function turns the
 * differences into a percentage, counts the samples above the limit and answers non-zero when more
 * than three quarters of a window were above it. The threading lock is held while a round reads
 * and evaluates, but not during the sleep. A stop request and a replacement sleep function come in
 * through two atomics.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"
#include "threading_if.h"
#include "webgui.h"

static std::atomic<bool> watchproc_stopped{false};
static std::atomic<void (*)(unsigned)> watchproc_sleep{nullptr};

void watchproc_stop() {
    watchproc_stopped.store(true);
}

void watchproc_set_sleep(void (*sleep_s)(unsigned)) {
    watchproc_sleep.store(sleep_s);
}

int file2str(const c8_t* directory, const c8_t* name, c8_t* buffer, int size) {
    char filename[PATH_MAX];  // 80 on the board; a board root makes paths longer
    int n = snprintf(filename, sizeof filename, "%s/%s", directory, name);
    // snprintf returns the length it needed, so n at or above the array size means the path was
    // cut and must not be opened. A size below 1 would leave no room for the terminator.
    if (n < 0 || n >= static_cast<int>(sizeof filename) || size < 1) {
        return -1;
    }
    int fd = open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // One read with a byte kept back for the terminator: a longer file is cut to its first size -
    // 1 bytes.
    ssize_t got = read(fd, buffer, static_cast<size_t>(size - 1));
    close(fd);
    if (got <= 0) {
        return -1;
    }
    buffer[got] = '\0';
    return static_cast<int>(got);
}

uint64_t get_cpu_load(const c8_t* text) {
    unsigned long v[9] = {};
    // Counters the line doesn't have stay 0: "cpu 10 0 5 85" gives 100.
    sscanf(text, "%*s %lu %lu %lu %lu %lu %lu %lu %lu %lu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
           &v[7], &v[8]);
    uint64_t sum = 0;
    for (unsigned long x : v) {
        sum += x;
    }
    return sum;
}

uint32_t get_pid_load(const c8_t* text) {
    const char* open_paren = strchr(text, '(');
    // The process name may itself hold spaces and ")", so the fields are counted from the last
    // one: "12 (a) b) S 1" resumes at "S".
    const char* close_paren = open_paren ? strrchr(open_paren, ')') : nullptr;
    if (close_paren == nullptr || close_paren[1] == '\0') {
        return 0;
    }
    char state;
    int ppid, pgrp, session, tty, tpgid;
    unsigned long flags, minflt, cminflt, majflt, cmajflt, utime = 0, stime = 0, cutime = 0, cstime = 0;
    int got = sscanf(close_paren + 2, "%c %d %d %d %d %d %lu %lu %lu %lu %lu %lu %lu %lu %lu ", &state, &ppid,
                     &pgrp, &session, &tty, &tpgid, &flags, &minflt, &cminflt, &majflt, &cmajflt, &utime, &stime,
                     &cutime, &cstime);
    if (got < 15) {
        return 0;
    }
    // cutime and cstime add the time of child processes that have ended and been waited for.
    return static_cast<uint32_t>(utime + stime + cutime + cstime);
}

int watchproc_round(T_watchproc_window* w, boolean_t readable, uint64_t own, uint64_t total, double max_load,
                    int samples) {
    // An unreadable file or a counter that did not move gives no load; the round then
    // evaluates nothing and the next one measures across both.
    if (readable) {
        // A total that stood still would make the divisor below zero.
        boolean_t moved = static_cast<boolean_t>(total != w->total);
        if (w->primed && moved && w->count > 0) {
            double load = static_cast<double>(own - w->own) / static_cast<double>(total - w->total) * 100.0;
            w->load_sum += load;
            if (load > max_load) {
                w->overload_counter++;
            }
        }
        if (!w->primed || moved) {
            w->own = own;
            w->total = total;
            w->primed = TRUE;
        }
    }
    int result = 0;
    if (w->count >= samples) {
        // With 60 samples the limit is 45, so 46 overloaded rounds are needed.
        int limit = samples * 75 / 100;
        double average = w->load_sum / w->count;
        w->load_sum = 0.0;
        if (w->overload_counter > limit) {
            log_error_("==> overload_counter     = %d (%s)\n", w->overload_counter, "watchproc");
            log_error_("==> AVERAGE WebGUI load  = %.2lf (%s)\n", average, "watchproc");
            result = w->count;
        }
        w->count = 0;
        w->overload_counter = 0;
        // Leaves count at 0, so the next call sets a new base without taking a load.
        if (result != 0) {
            return result;
        }
    }
    w->count++;
    return 0;
}

// Both readings of one round; FALSE when either file can't be read.
static boolean_t watchproc_read(const char* proc_dir, const char* pid_dir, char* buffer, int size,
                                uint64_t* p_own, uint64_t* p_total) {
    if (file2str(proc_dir, "stat", buffer, size) < 0) {
        return FALSE;
    }
    *p_total = get_cpu_load(buffer);
    if (file2str(pid_dir, "stat", buffer, size) < 0) {
        return FALSE;
    }
    *p_own = get_pid_load(buffer);
    return TRUE;
}

int watchproc(double max_load, int samples) {
    static char buffer[1024];
    static T_watchproc_window window;
    // The board's path "/proc/<pid>" fits 63 characters; a board root may make it longer.
    const std::string proc_dir = board_path("/proc");
    const std::string pid_dir = proc_dir + "/" + std::to_string(getpid());
    struct stat st;
    if (stat(pid_dir.c_str(), &st) != 0) {
        return 1;
    }
    uint64_t own = 0, total = 0;
    // This reading is the base for the first difference; if it fails, the first good round becomes
    // the base.
    boolean_t readable = watchproc_read(proc_dir.c_str(), pid_dir.c_str(), buffer, sizeof buffer, &own, &total);
    window.own = own;
    window.total = total;
    window.primed = readable;
    window.load_sum = 0.0;
    threading_lock();
    for (;;) {
        readable = watchproc_read(proc_dir.c_str(), pid_dir.c_str(), buffer, sizeof buffer, &own, &total);
        int result = watchproc_round(&window, readable, own, total, max_load, samples);
        threading_unlock();
        if (result != 0) {
            return result;
        }
        // Loaded once, so the test and the call use the same pointer even if it is replaced in
        // between.
        void (*sleep_s)(unsigned) = watchproc_sleep.load();
        if (sleep_s) {
            sleep_s(1);
        } else {
            sleep(1);
        }
        // Checked after the sleep with the lock released, so a stop takes effect up to one sleep
        // late and returns without holding the lock.
        if (watchproc_stopped.load()) {
            return 0;
        }
        threading_lock();
    }
}
