// Every thread of the program in one place: the name it gives itself (what the system's
// thread list shows), its body, its period, the lock its work takes and its watchdog row.
// It describes the start, it does not drive it: the start sequence keeps its order, and
// the watchdog periods and the loop periods that have a named constant are taken from here,
// so the table and the code cannot drift apart. A test compares it with the threads that
// run once the program has started.
#pragma once

#include <span>
#include <string_view>

#include "Basetypes_if.h"

// When a thread runs: from the start on for ever, or only for a piece of work (a save, a
// sending, a command) or a feature that is switched on (the portal link).
enum class E_threading_start { at_start, on_demand };

struct T_threading_thread {
    const c8_t* name;         // at most 15 characters, as the system keeps them
    const c8_t* body;         // the body function
    u32_t period_ms;          // 0: it waits for work, a request or a signal
    const c8_t* lock;         // what its work holds
    s16_t watchdog_id;        // its row in the software watchdog; -1: not supervised
    u16_t watchdog_s;         // the watchdog's check period for that row
    E_threading_start start;
    bool numbered;            // a pool: name followed by the worker's number
};

inline constexpr T_threading_thread c_threading_threads[] = {
    // started by the start sequence, in its order
    {"timer", "timer_thread", 100, "global", 1, 30, E_threading_start::at_start, false},
    {"stp", "stp_thread", 50, "global", 2, 30, E_threading_start::at_start, false},
    {"iop", "iop_thread", 50, "global", 3, 30, E_threading_start::at_start, false},
    {"sig", "sig_thread", 0, "none", 4, 120, E_threading_start::at_start, false},
    {"rtc", "rtc_thread", 100, "global", 5, 30, E_threading_start::at_start, false},
    {"control", "control_thread", 100, "global", 6, 30, E_threading_start::at_start, false},
    // only with a touch panel
    {"touch", "backlight_thread", 0, "global", 7, 30, E_threading_start::on_demand, false},
    {"switchout", "switchout_thread", 1000, "global", 8, 30, E_threading_start::at_start, false},
    {"current_out", "current_out_thread", 250, "global", -1, 0, E_threading_start::at_start, false},
    {"email", "email_thread", 1000, "global", 11, 150, E_threading_start::at_start, false},
    {"mbserver", "mbserver_thread", 0, "global", -1, 0, E_threading_start::at_start, false},
    {"graph", "graph_thread", 15000, "global", -1, 0, E_threading_start::at_start, false},
    {"datalog", "hmi_datalog_thread", 15000, "global", 9, 300, E_threading_start::at_start, false},
    {"webportal", "webportal_thread", 500, "global", -1, 0, E_threading_start::at_start, false},
    {"watchdog", "Hmi_watchdog_thread", 1000, "global", -1, 0, E_threading_start::at_start, false},
    {"hmi_session", "Hmi_Session_thread", 30, "global", 10, 30, E_threading_start::at_start, false},
    // started by the program's main after the start sequence
    {"cgi", "cgi_thread", 0, "global, around the controller calls only", 0, 120, E_threading_start::at_start,
     false},
    {"cgi_guard", "guard_thread", 0, "its own mutex", -1, 0, E_threading_start::at_start, false},
    // for a piece of work
    {"eventlog-save", "save_thread", 0, "the event log's save mutex", -1, 0, E_threading_start::on_demand, false},
    {"ds-save", "saver_thread", 0, "the value store's save mutex", -1, 0, E_threading_start::on_demand,
     false},
    {"email_send", "send_thread", 0, "global, not while sending", -1, 0, E_threading_start::on_demand, false},
    {"default_reset", "default_reset_thread", 0, "global, one kind at a time", -1, 0,
     E_threading_start::on_demand, false},
    {"graph_work", "graph start_worker", 0, "global, not while rendering", -1, 0, E_threading_start::on_demand,
     false},
    {"ntp", "ntp_in_background", 0, "none", -1, 0, E_threading_start::on_demand, false},
    {"iop_time", "iop_time_hook", 0, "none", -1, 0, E_threading_start::on_demand, false},
    {"menu_command", "run_detached", 0, "none", -1, 0, E_threading_start::on_demand, false},
    {"webportal_vpn", "webportal_vpn_conf", 0, "global, then the configuration mutex", -1, 0,
     E_threading_start::on_demand, false},
    // the portal link, while the portal is switched on
    {"mqtt", "mqtt_thread", 0, "the link's own mutexes", -1, 0, E_threading_start::on_demand, false},
    {"thpool-", "thpool worker", 0, "the pool's mutex", -1, 0, E_threading_start::on_demand, true},
};

constexpr std::span<const T_threading_thread> threading_threads() {
    return c_threading_threads;
}

// The row named name; a name that is not in the table does not compile where it is asked
// for at compile time.
constexpr const T_threading_thread& threading_thread(std::string_view name) {
    for (const T_threading_thread& row : c_threading_threads) {
        if (name == row.name) {
            return row;
        }
    }
    throw "no such thread";
}

// The watchdog's check period for its row id; 0 when no thread has that row.
constexpr u16_t threading_watchdog_s(s16_t id) {
    for (const T_threading_thread& row : c_threading_threads) {
        if (row.watchdog_id == id) {
            return row.watchdog_s;
        }
    }
    return 0;
}

// Names are how the rows are found: each one once, and short enough to be kept whole.
constexpr bool threading_names_sound() {
    for (size_t i = 0; i < std::size(c_threading_threads); i++) {
        if (std::string_view(c_threading_threads[i].name).size() > 15) {
            return false;
        }
        for (size_t j = 0; j < i; j++) {
            if (std::string_view(c_threading_threads[i].name) == c_threading_threads[j].name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(threading_names_sound());
