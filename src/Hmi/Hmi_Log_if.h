// Syslog front end. Callers end every format with " (%s)\n" and pass their function's name
// last, so each message names where it came from.
#pragma once

#include <functional>
#include <string_view>

#include "Basetypes_if.h"

// Opens syslog once with identity, option, facility and priority mask; later calls keep
// the first identity and mask. Any thread.
void Hmi_log_open(const c8_t* ident, int option, int facility, int mask);

// Closes syslog when open. The log stays usable afterwards (messages then go to syslog's
// default identity), because controller threads may still log while the process ends.
void Hmi_log_close();

// printf-style messages at priority 7, 6, 4 and 3. Any thread, with or without the global lock.
void log_debug_(const c8_t* format, ...) __attribute__((format(printf, 1, 2)));
void log_info_(const c8_t* format, ...) __attribute__((format(printf, 1, 2)));
void log_warning_(const c8_t* format, ...) __attribute__((format(printf, 1, 2)));
void log_error_(const c8_t* format, ...) __attribute__((format(printf, 1, 2)));

// Where messages go: syslog unless a sink is set (tests capture messages this way). The
// sink sees only priorities the mask lets through, and is called under the log mutex.
typedef std::function<void(int priority, std::string_view message)> T_log_sink;
void Hmi_log_set_sink(T_log_sink sink);

// The priority mask in force (255 before the log is opened).
int Hmi_log_get_mask();

// Value of "WEBGUI_LOGMASK" as the program reads it: base 0 (decimal, 0x hex, 0 octal),
// 255 when the text is null.
int Hmi_log_parse_mask(const c8_t* text);
