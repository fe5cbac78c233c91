// The web user interface program: one FastCGI request thread that serves every request
// under the global lock, and the load watchdog that ends the process when its processor
// share stays too high.
#pragma once

#include <fcgiapp.h>

#include <cstdint>

#include "Basetypes_if.h"

// The process's one request; every handler writes its reply to its output stream.
extern FCGX_Request cgx_request;

// Request thread: accepts one request at a time and answers it. Returns when an accept
// fails; it then stops the load watchdog, so that the process ends and the web server
// starts it again.
void* cgi_thread(void* arg);

// Answers the request in cgx_request. Request thread, global lock held.
void wui_handle_request();

// Load watchdog. Samples the process's share of the processor once a second; returns the
// window's sample count when more than samples * 75 / 100 of a window's samples were
// above max_load percent, 1 at once when the process folder under "/proc" is missing,
// and 0 when watchproc_stop was called. Main thread; takes the global lock per sample.
int watchproc(double max_load, int samples);

// Makes watchproc return 0 after its current round. Any thread.
void watchproc_stop();

// Seam for tests: how watchproc waits between samples (null restores sleep(3)).
void watchproc_set_sleep(void (*sleep_s)(unsigned seconds));

// One window of the watchdog; watchproc keeps one in static storage.
typedef struct T_watchproc_window {
    int count;
    int overload_counter;
    double load_sum;
    uint64_t own;
    uint64_t total;
    boolean_t primed;  // own and total hold a reading
} T_watchproc_window;

// One round of the window with fresh readings (readable FALSE when a statistics file could
// not be read or parsed: the round then evaluates no sample). Returns the window's count
// when the window ended overloaded, else 0.
int watchproc_round(T_watchproc_window* w, boolean_t readable, uint64_t own, uint64_t total,
                    double max_load, int samples);

// Sum of the nine counters of the first line of a /proc/stat text (missing ones count 0).
uint64_t get_cpu_load(const c8_t* text);

// utime + stime + cutime + cstime of a /proc/<pid>/stat line, the fields taken after the
// last ")" so a command name with blanks or parentheses does not shift them. 0 when the
// text has no such fields.
uint32_t get_pid_load(const c8_t* text);

// Reads directory/name into buffer, at most size - 1 bytes,
// NUL-terminated. Returns the byte count, or -1 when the file can't be opened or is empty.
int file2str(const c8_t* directory, const c8_t* name, c8_t* buffer, int size);
