/*
 * Formats printf-style messages and passes them to syslog or, when one is set, to a sink. The four
 * log functions differ only in priority and meet in log_send, which picks the destination. One
 * mutex guards the open state, mask, identity and sink, so a message never meets a half-made
 * change. Logging does not require a prior open.
 */
#include "Hmi_Log_if.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

// Never destroyed: threads are not joined, and a log call during exit must find it alive.
static std::mutex log_mutex;
static boolean_t log_status = FALSE;
static int log_mask = 0xff;
static std::string& log_ident = *new std::string;
static T_log_sink& log_sink = *new T_log_sink;

void Hmi_log_open(const c8_t* ident, int option, int facility, int mask) {
    std::lock_guard lock(log_mutex);
    if (log_status) {
        return;
    }
    log_ident = ident ? ident : "";  // openlog keeps the pointer, so keep the text
    openlog(log_ident.c_str(), option, facility);
    setlogmask(mask);
    log_mask = mask;
    log_status = TRUE;
}

void Hmi_log_close() {
    std::lock_guard lock(log_mutex);
    // Mask and identity text stay as they were; only the open flag is reset, which lets a later
    // open take new values.
    if (log_status) {
        closelog();
        log_status = FALSE;
    }
}

void Hmi_log_set_sink(T_log_sink sink) {
    std::lock_guard lock(log_mutex);
    // An empty function sends messages back to syslog.
    log_sink = std::move(sink);
}

int Hmi_log_get_mask() {
    std::lock_guard lock(log_mutex);
    return log_mask;
}

int Hmi_log_parse_mask(const c8_t* text) {
    if (text == nullptr) {
        return 0xff;
    }
    // Text without a leading number gives 0, and anything after the number is ignored.
    return static_cast<int>(std::strtol(text, nullptr, 0));
}

static void log_send(int priority, const c8_t* format, va_list args) {
    std::lock_guard lock(log_mutex);
    if (log_sink) {
        // syslog applies its own mask, so only the sink path tests here. With mask 0x3f, a warning
        // (bit 16) passes and an info message (bit 64) is dropped.
        if ((LOG_MASK(priority) & log_mask) == 0) {
            return;
        }
        char text[1024];
        vsnprintf(text, sizeof text, format, args);
        // The mutex is not recursive: a sink that logs or changes the sink would deadlock. Its
        // text is cut at 1023 bytes and lives only during the call.
        log_sink(priority, text);
        return;
    }
    vsyslog(priority, format, args);
}

void log_debug_(const c8_t* format, ...) {
    va_list args;
    va_start(args, format);
    log_send(LOG_DEBUG, format, args);
    va_end(args);
}

void log_info_(const c8_t* format, ...) {
    va_list args;
    va_start(args, format);
    log_send(LOG_INFO, format, args);
    va_end(args);
}

void log_warning_(const c8_t* format, ...) {
    va_list args;
    va_start(args, format);
    log_send(LOG_WARNING, format, args);
    va_end(args);
}

void log_error_(const c8_t* format, ...) {
    va_list args;
    va_start(args, format);
    log_send(LOG_ERR, format, args);
    va_end(args);
}
