/*
 * Derives local time and database time by adding stored offsets to the system clock, and shifts
 * local time by an hour when the summer state differs from the stored one. The offsets, the summer
 * flag and a cached date and time are shared under rtc_mutex. Setters work out a new offset, write
 * it to two files under that lock, release it and call rtc_main, which refreshes the cache the
 * date and time getters copy. Functions ending in _locked expect the mutex held; those that take
 * it must be called without it, since it is not recursive. At the start the offsets are loaded
 * before the hardware clock is copied into system time and the thread begins.
 */
#include "rtc_if.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "threading_if.h"

namespace {

// Stands as the first and the last word of the record; read_offsets rejects a file that lacks
// either, so a partly written one is not used.
constexpr u32_t c_magic = 0xA5A55A5A;
constexpr s32_t c_hour = 3600;
// Five 32-bit words: mark, local offset, database offset, summer flag, mark.
constexpr size_t c_file_size = 20;
constexpr const c8_t* c_folder = "/media/mmcp3/rtc";
constexpr const c8_t* c_file = "/media/mmcp3/rtc/rtc.dat";
constexpr const c8_t* c_twin = "/media/mmcp3/rtc/rtc.bak";
constexpr const c8_t* c_staging = "/media/mmcp3/rtc/rtc_tmp.dat";

// The local date and time as the clock thread last refreshed it; wday 0 = Sunday.
struct T_rtc_date_time {
    s16_t d, m, y, h, min, s, wday;
};

std::mutex rtc_mutex; // guards everything below
// Seconds to add to system time to get local time, database time and hardware clock time. The last
// one is nonzero after the hardware clock was set while system time was left as it was.
s32_t rtc_offset_linux_to_bk5 = 0;
s32_t rtc_offset_linux_to_rrd = 0;
s32_t rtc_offset_linux_to_rtc = 0;
boolean_t rtc_time_set_in_summer_period = FALSE;
// Matches time zero: 1 January 1970 was a Thursday, 4 when counting from Sunday.
T_rtc_date_time rtc_dateTime = {1, 1, 1970, 0, 0, 0, 4};

// Atomic because system_time reads it both with and without rtc_mutex held.
std::atomic<T_rtc_time_source> rtc_time_source{nullptr};

time_t system_time() {
    // Loaded once, so the pointer tested is the pointer called even if it is replaced in between.
    T_rtc_time_source source = rtc_time_source.load();
    return source ? source() : time(nullptr);
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12, any day).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // very end of a year that starts on 1 March.
    y -= m <= 2;
    // The calendar repeats every 400 years, or 146097 days. Subtracting 399 first makes the
    // division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year from 1 March = 0. For 1970-01-01 the year is 1969, the month index 10 and
    // doy (1530 + 2) / 5 = 306; with era 4 and yoe 369 that makes day 719468, which the final
    // subtraction turns into 0.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil, with the same years starting in March. Day 306 of such a year gives
// mp 10, so month 1 and day 1, and the year is raised by one because January belongs to the next
// civil year.
void civil_from_days(int64_t z, int64_t* p_y, int* p_m, int* p_d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The added and subtracted terms take the leap days out of doe, so that dividing by 365 cannot
    // run into the next year on the last day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *p_d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *p_m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *p_y = yoe + era * 400 + (*p_m <= 2);
}

// C++ division truncates towards zero; this rounds down instead. Second -1 divided by 86400 gives
// day -1, not day 0, which keeps the remaining seconds of the day from going negative.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Day of the last Sunday of March or October.
int last_sunday(int year, int month) {
    if (year < 2000) {
        year += 2000;
    }
    // Both months have 31 days, so stepping back from the weekday of the 31st finds the Sunday. 31
    // October 2024 is a Thursday (3), giving 31 - 4 = 27; when the 31st is itself a Sunday (6) the
    // step is 0.
    const s16_t weekday_31 = rtc_calc_day_of_week({31, static_cast<u16_t>(month), static_cast<u16_t>(year)});
    return 31 - (weekday_31 + 1) % 7;
}

// Whether a time on the standard-time (winter) base lies in the summer period: from the last
// Sunday of March 02:00 to the last Sunday of October 02:00 standard time, which is 03:00 in
// summer time; both are 01:00 UTC.
bool summer_on_standard_time(time_t standard) {
    struct tm t;
    rtc_timestamp_to_tm(standard, &t);
    const int month = t.tm_mon + 1;
    if (month > 3 && month < 10) {
        return true;
    }
    if (month != 3 && month != 10) {
        return false;
    }
    const int sunday = last_sunday(t.tm_year + 1900, month);
    // On the Sunday itself the hour decides. October uses the negated test, so 27 October 2024
    // 01:59:59 standard time is still summer and 02:00:00 is winter.
    const bool after_change = t.tm_mday > sunday || (t.tm_mday == sunday && t.tm_hour >= 2);
    return month == 3 ? after_change : !after_change;
}

// The summer state of a wall-clock time as a user gives it: the hour that October shows
// twice counts as summer, the hour March skips as winter.
bool summer_on_wall_clock(time_t local) {
    // Reads the given time as summer time and takes its hour off. 27 October 2024 02:30 becomes
    // 01:30 standard, which is summer; 31 March 2024 02:30 becomes 01:30, before the change, which
    // is winter.
    return summer_on_standard_time(local - c_hour);
}

// An item that cannot be read counts as correction off. Callers ask before taking rtc_mutex, so
// that lock is not held across the call into the item code.
bool summer_correction_on() {
    E_Hmi_Enum_value_id value = e_enum_val_min;
    return Hmi_Enum_get_value_id(e_enum_summer_time, &value) == e_err_ok && value == e_enum_val_auto;
}

// rtc_mutex held. correction: whether the summer correction is on (read before locking).
time_t local_time_locked(time_t now, bool correction) {
    const time_t t = now + rtc_offset_linux_to_bk5;
    if (!correction) {
        return t;
    }
    // Undoes the hour contained in the offset, then adds one if now is summer. An offset set in
    // winter (flag FALSE) gains 3600 s in July; one set in July (flag TRUE) comes out unchanged in
    // July and an hour less in December.
    const time_t standard = t - (rtc_time_set_in_summer_period ? c_hour : 0);
    return standard + (summer_on_standard_time(standard) ? c_hour : 0);
}

// Lowest byte first whatever the processor's byte order, so the file layout stays fixed; get32
// must mirror it.
void put32(u8_t* p, u32_t v) {
    for (int i = 0; i < 4; i++) {
        p[i] = static_cast<u8_t>(v >> (8 * i));
    }
}

// Each byte is widened to unsigned before shifting, because a high top byte shifted by 24 as a
// signed int would reach the sign bit.
u32_t get32(const u8_t* p) {
    return static_cast<u32_t>(p[0]) | (static_cast<u32_t>(p[1]) << 8) | (static_cast<u32_t>(p[2]) << 16) |
           (static_cast<u32_t>(p[3]) << 24);
}

// Both destinations go through the same staging path, so two writes must not overlap; the callers
// hold rtc_mutex.
bool write_offsets_file(const c8_t* dest, const u8_t* bytes) {
    return dataserver_write_durable(board_path(c_staging).c_str(), board_path(dest).c_str(), bytes,
                                    c_file_size) == e_err_ok;
}

// rtc_mutex held. Writes the offsets and the summer flag to the file, then its twin (only
// over a file written whole). A fresh card has no folder yet.
err_code_t store_locked() {
    u8_t bytes[c_file_size];
    put32(bytes, c_magic);
    // Stored relative to the hardware clock, because the next start copies that clock into system
    // time. With a skew of -5 s and local time an hour ahead, the offsets are 3595 and -5 and the
    // file gets 3600, which gives the same local time after a restart.
    put32(bytes + 4, static_cast<u32_t>(rtc_offset_linux_to_bk5 - rtc_offset_linux_to_rtc));
    put32(bytes + 8, static_cast<u32_t>(rtc_offset_linux_to_rrd - rtc_offset_linux_to_rtc));
    put32(bytes + 12, rtc_time_set_in_summer_period ? 1 : 0);
    put32(bytes + 16, c_magic);
    // The result is not checked: an existing folder is the normal case, and if the folder is
    // really missing the write below fails.
    mkdir(board_path(c_folder).c_str(), 0755);
    if (!write_offsets_file(c_file, bytes) || !write_offsets_file(c_twin, bytes)) {
        return e_err_failure;
    }
    return e_err_ok;
}

// rtc_mutex held. Makes the clock show local at system time now: the offset holds the
// wall-clock time itself and the flag its summer state, so the correction starts from it.
err_code_t set_local_locked(time_t now, time_t local) {
    rtc_offset_linux_to_bk5 = static_cast<s32_t>(local - now);
    rtc_time_set_in_summer_period = summer_on_wall_clock(local) ? TRUE : FALSE;
    return store_locked();
}

// Keeps a time that is set within the 32-bit range; it also catches the -1 that rtc_mktime returns
// for times before 1970.
bool local_fits(time_t local) {
    return local >= 0 && local <= INT32_MAX;
}

// Replaces the local time now by what change makes of its broken-down form.
template <typename F> err_code_t change_local_time(F change) {
    const bool correction = summer_correction_on();
    err_code_t rc;
    {
        // The read, the change and the store happen under one lock, so no other setter can slip in
        // between. The block ends before rtc_main, which takes the same mutex and would otherwise
        // deadlock.
        std::lock_guard lock(rtc_mutex);
        const time_t now = system_time();
        struct tm t;
        rtc_timestamp_to_tm(local_time_locked(now, correction), &t);
        if (!change(&t)) {
            return e_err_range;
        }
        // Also carries fields that change pushed out of range into the neighbouring ones.
        const time_t local = rtc_mktime(&t);
        if (!local_fits(local)) {
            return e_err_range;
        }
        rc = set_local_locked(now, local);
    }
    // Refreshes the cache at once, so that the getters show the new time without waiting for the
    // thread. It runs even when the files could not be written, as the offsets in memory have
    // changed.
    rtc_main();
    return rc;
}

// The month is tested first, since rtc_getDaysOfMonths answers 31 for an unknown one. Ending at
// 2037 keeps every accepted date below the 32-bit limit in January 2038.
bool date_valid(date_t date) {
    return date.m >= 1 && date.m <= 12 && date.d >= 1 && date.d <= rtc_getDaysOfMonths(date.y, date.m) &&
           date.y >= 1970 && date.y <= 2037;
}

bool time_valid(clock_time_t time) {
    return time.h <= 23 && time.min <= 59 && time.s <= 59;
}

bool read_offsets(const c8_t* path, u8_t* bytes) {
    std::ifstream in(board_path(path), std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes), c_file_size);
    // A missing or short file fails on the byte count, so the marks are compared only once all 20
    // bytes have been filled.
    return in.gcount() == static_cast<std::streamsize>(c_file_size) && get32(bytes) == c_magic &&
           get32(bytes + 16) == c_magic;
}

void* rtc_thread(void*) {
    pthread_setname_np(pthread_self(), "rtc");
    for (;;) {
        {
            // The global lock is released before the sleep, so other threads can take it between
            // passes.
            threading_guard hold;
            rtc_main();
            Hmi_watchdog_trigger(e_hmi_t_rtc);
        }
        usleep(100 * 1000);
    }
    return nullptr;
}

} // namespace

// ---- Seams --------------------------------------------------------------------------------

void rtc_set_time_source(T_rtc_time_source source) {
    rtc_time_source.store(source);
}

void rtc_get_offsets(s32_t* p_bk5, s32_t* p_rrd, s32_t* p_rtc, boolean_t* p_summer_flag) {
    // One lock for all four values, so they belong to the same setting of the clock.
    std::lock_guard lock(rtc_mutex);
    *p_bk5 = rtc_offset_linux_to_bk5;
    *p_rrd = rtc_offset_linux_to_rrd;
    *p_rtc = rtc_offset_linux_to_rtc;
    *p_summer_flag = rtc_time_set_in_summer_period;
}

// ---- Start and thread -----------------------------------------------------------------------

err_code_t rtc_load_offsets() {
    std::lock_guard lock(rtc_mutex);
    // The stored offsets are relative to the hardware clock, which system time is about to be
    // copied from, so this difference starts at zero.
    rtc_offset_linux_to_rtc = 0;
    u8_t bytes[c_file_size];
    bool ok = read_offsets(c_file, bytes);
    if (!ok && read_offsets(c_twin, bytes)) {
        log_warning_("clock offsets taken from %s (%s)\n", c_twin, "rtc_load_offsets");
        // Repairs the main file from the twin. A failure here is ignored: the twin is still good
        // and the offsets are already in hand.
        write_offsets_file(c_file, bytes);
        ok = true;
    }
    if (ok) {
        rtc_offset_linux_to_bk5 = static_cast<s32_t>(get32(bytes + 4));
        rtc_offset_linux_to_rrd = static_cast<s32_t>(get32(bytes + 8));
        rtc_time_set_in_summer_period = static_cast<s32_t>(get32(bytes + 12)) > 0 ? TRUE : FALSE;
        return e_err_ok;
    }
    log_error_("no clock offsets in %s or %s: local time is UTC until set (%s)\n", c_file, c_twin,
               "rtc_load_offsets");
    rtc_offset_linux_to_bk5 = 0;
    rtc_offset_linux_to_rrd = 0;
    // Judged on the time as it will be shown with zero offsets, so that the correction adds
    // nothing until the next summer change.
    rtc_time_set_in_summer_period = summer_on_wall_clock(system_time()) ? TRUE : FALSE;
    store_locked();
    return e_err_failure;
}

// The order matters: offsets first, then system time from the hardware clock, then one refresh, so
// that the cache is filled before the thread runs. The result of loading is not passed on, because
// the clock also runs on zero offsets.
err_code_t rtc_init() {
    rtc_load_offsets();
    const std::string clock = system_quote_path("/usr/sbin/clock") + " -u -s";
    system_run_command(clock.c_str());
    rtc_main();
    iop_data_set_time_hook([] { rtc_set_ntp_time(); });
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, rtc_thread, nullptr);
    if (rc != 0) {
        log_error_("can't start the clock thread (%d) (%s)\n", rc, "rtc_init");
        return e_err_failure;
    }
    // The thread loops forever and is not joined.
    pthread_detach(thread);
    return e_err_ok;
}

void rtc_main() {
    const bool correction = summer_correction_on();
    struct tm t;
    {
        std::lock_guard lock(rtc_mutex);
        rtc_timestamp_to_tm(local_time_locked(system_time(), correction), &t);
        rtc_dateTime = {static_cast<s16_t>(t.tm_mday),        static_cast<s16_t>(t.tm_mon + 1),
                        static_cast<s16_t>(t.tm_year + 1900), static_cast<s16_t>(t.tm_hour),
                        static_cast<s16_t>(t.tm_min),         static_cast<s16_t>(t.tm_sec),
                        static_cast<s16_t>(t.tm_wday)};
    }
    // The broken-down time has Sunday as 0, ahead of Monday, so Sunday is picked separately;
    // Monday (1) gives e_enum_val_monday itself and the later days follow it. It uses the local
    // copy t, so the item is set after rtc_mutex is released.
    const s16_t value = static_cast<s16_t>(t.tm_wday == 0 ? static_cast<int>(e_enum_val_sunday)
                                                          : e_enum_val_monday - 1 + t.tm_wday);
    Hmi_Enum_set_value_id(0, e_enum_day_of_week, static_cast<E_Hmi_Enum_value_id>(value));
}

// ---- Time bases ------------------------------------------------------------------------------

time_t rtc_bk5_time() {
    const bool correction = summer_correction_on();
    std::lock_guard lock(rtc_mutex);
    return local_time_locked(system_time(), correction);
}

time_t rtc_rrd_time() {
    std::lock_guard lock(rtc_mutex);
    return system_time() + rtc_offset_linux_to_rrd;
}

time_t rtc_bk5_timestamp_to_rrd_timestamp(time_t t) {
    // Both calls lock for themselves, so rtc_mutex must not be held here. With local time 7200 s
    // ahead of the database, 10000 becomes 2800.
    return t + rtc_rrd_time() - rtc_bk5_time();
}

time_t rtc_rrd_timestamp_to_bk5_timestamp(time_t t) {
    return t + rtc_bk5_time() - rtc_rrd_time();
}

void rtc_getDate(date_t* p_date) {
    std::lock_guard lock(rtc_mutex);
    *p_date = {static_cast<u16_t>(rtc_dateTime.d), static_cast<u16_t>(rtc_dateTime.m),
               static_cast<u16_t>(rtc_dateTime.y)};
}

void rtc_getTime(clock_time_t* p_time) {
    std::lock_guard lock(rtc_mutex);
    *p_time = {static_cast<u16_t>(rtc_dateTime.h), static_cast<u16_t>(rtc_dateTime.min),
               static_cast<u16_t>(rtc_dateTime.s)};
}

// Turns the Sunday-based weekday into the Monday-based one: Sunday 0 becomes 6, Monday 1 becomes
// 0.
void rtc_getDayOfWeek(s16_t* p_day) {
    std::lock_guard lock(rtc_mutex);
    *p_day = static_cast<s16_t>((rtc_dateTime.wday + 6) % 7);
}

void rtc_getDateTime(date_time_t* p_date_time) {
    rtc_getDate(&p_date_time->date);
    rtc_getTime(&p_date_time->time);
    s16_t day = 0;
    rtc_getDayOfWeek(&day);
    p_date_time->day_of_week = static_cast<u16_t>(day);
}

// ---- Setting the clock ------------------------------------------------------------------------

err_code_t rtc_setDate(date_t date) {
    if (!date_valid(date)) {
        return e_err_range;
    }
    // Day, month and year are replaced together, so the old day of month cannot spill over in a
    // shorter new month; the time of day is kept.
    return change_local_time([date](struct tm* t) {
        t->tm_mday = date.d;
        t->tm_mon = date.m - 1;
        t->tm_year = date.y - 1900;
        return true;
    });
}

err_code_t rtc_setTime(clock_time_t time) {
    if (!time_valid(time)) {
        return e_err_range;
    }
    return change_local_time([time](struct tm* t) {
        t->tm_hour = time.h;
        t->tm_min = time.min;
        t->tm_sec = time.s;
        return true;
    });
}

err_code_t rtc_minusOneHour() {
    return change_local_time([](struct tm* t) {
        // May become -1, which rtc_mktime carries back: 00:30 turns into 23:30 of the previous
        // day. The step forward works the same way with hour 24.
        t->tm_hour -= 1;
        return true;
    });
}

err_code_t rtc_plusOneHour() {
    return change_local_time([](struct tm* t) {
        t->tm_hour += 1;
        return true;
    });
}

err_code_t rtc_setTimeBefore(date_time_t dt) {
    // Signed copies, so that a borrow shows as a value below zero. For 1 March 2024 00:00 the
    // minute becomes 59, the hour 23, the day 0, and then 29 February.
    s32_t d = dt.date.d, m = dt.date.m, y = dt.date.y, h = dt.time.h, min = dt.time.min - 1;
    if (min < 0) {
        min = 59;
        h -= 1;
    }
    if (h < 0) {
        h = 23;
        d -= 1;
    }
    if (d < 1) {
        m -= 1;
        if (m < 1) {
            m = 12;
            y -= 1;
        }
        d = rtc_getDaysOfMonths(static_cast<u16_t>(y), static_cast<u16_t>(m));
    }
    const date_t date = {static_cast<u16_t>(d), static_cast<u16_t>(m), static_cast<u16_t>(y)};
    // Leaves 15 seconds until dt is reached.
    const clock_time_t time = {static_cast<u16_t>(h), static_cast<u16_t>(min), 45};
    // Checked after borrowing, so 1 January 1970 00:00, which steps back into 1969, is refused.
    if (!date_valid(date) || !time_valid(time)) {
        return e_err_range;
    }
    // Time and date in one step, so that a midnight between the two cannot move the day.
    return change_local_time([date, time](struct tm* t) {
        *t = {};
        t->tm_mday = date.d;
        t->tm_mon = date.m - 1;
        t->tm_year = date.y - 1900;
        t->tm_hour = time.h;
        t->tm_min = time.min;
        t->tm_sec = time.s;
        return true;
    });
}

s16_t rtc_set_rtc_date_time(const struct tm* p_tm) {
    c8_t when[64];
    // 31 March 2024 01:00:05 gives -t033101002024.05; the fixed widths are what separate the
    // fields.
    snprintf(when, sizeof when, " -t%02d%02d%02d%02d%04d.%02d", p_tm->tm_mon + 1, p_tm->tm_mday,
             p_tm->tm_hour, p_tm->tm_min, p_tm->tm_year + 1900, p_tm->tm_sec);
    const std::string command = system_quote_path("/usr/sbin/clock") + when;
    return system_run_command(command.c_str());
}

err_code_t rtc_adjust_rrd_time(time_t t) {
    const time_t hardware = t + c_hour;
    struct tm utc;
    rtc_timestamp_to_tm(hardware, &utc);
    rtc_set_rtc_date_time(&utc);
    err_code_t rc;
    {
        std::lock_guard lock(rtc_mutex);
        const time_t now = system_time();
        // System time itself stays as it is, so the new hardware time is reached through the
        // offset. As all three offsets are equal, the file receives zeros for local and database
        // time, which is right once the next start has copied the hardware clock.
        const s32_t offset = static_cast<s32_t>(hardware - now);
        rtc_offset_linux_to_rtc = offset;
        rtc_offset_linux_to_rrd = offset;
        rtc_offset_linux_to_bk5 = offset;
        rtc_time_set_in_summer_period = summer_on_wall_clock(now + offset) ? TRUE : FALSE;
        rc = store_locked();
    }
    rtc_main();
    return rc;
}

err_code_t rtc_set_ntp_time() {
    const std::string command = std::string("ntpclient -h ") + system_quote(RTC_NTP_SERVER) + " -c 1";
    std::string output;
    // Runs without rtc_mutex, so the clock can still be read while the server is awaited.
    const s16_t status = system_run_command_output(command.c_str(), &output, 4096, RTC_NTP_TIMEOUT_MS);
    double fields[5] = {};
    const int got = sscanf(output.c_str(), "%lf %lf %lf %lf %lf", &fields[0], &fields[1], &fields[2],
                           &fields[3], &fields[4]);
    // An answer that cannot be read would set the clock to garbage: nothing changes then.
    const double skew_s = fields[4] / 1000000.0;
    // The conversion also accepts texts such as nan and inf, hence the finite test. The size limit
    // keeps the cast to 32 bits below defined.
    if (status != 0 || got != 5 || !std::isfinite(skew_s) || std::fabs(skew_s) > INT32_MAX / 2) {
        log_error_("no time from the time server (status %d, %d numbers) (%s)\n", status, got,
                   "rtc_set_ntp_time");
        return e_err_failure;
    }
    // Drops the fraction: 1500000 microseconds become 1 s.
    const s32_t skew = static_cast<s32_t>(skew_s);
    const time_t utc = system_time() + skew;
    // Tested with two hours added, the largest local offset used below, so that local summer time
    // fits as well.
    if (!local_fits(utc + 2 * c_hour) || utc < 0) {
        log_error_("time server skew %d s out of range (%s)\n", skew, "rtc_set_ntp_time");
        return e_err_failure;
    }
    struct tm broken;
    rtc_timestamp_to_tm(utc, &broken);
    rtc_set_rtc_date_time(&broken);
    // Central European standard time is UTC plus one hour, the base the summer rule expects.
    const bool summer = summer_on_standard_time(utc + c_hour);
    err_code_t rc;
    {
        std::lock_guard lock(rtc_mutex);
        rtc_offset_linux_to_rtc = skew;
        rtc_offset_linux_to_rrd = skew;
        // A skew of 5 s gives 7205 in summer and 3605 in winter. The flag below must agree with
        // the hour included here, or local_time_locked would be an hour off.
        rtc_offset_linux_to_bk5 = skew + (summer ? 2 * c_hour : c_hour);
        rtc_time_set_in_summer_period = summer ? TRUE : FALSE;
        rc = store_locked();
    }
    rtc_main();
    return rc;
}

// ---- Calendar ----------------------------------------------------------------------------------

s32_t rtc_getTimeValue(clock_time_t time) {
    // Keeps the order of times in one number: 14:05:09 becomes 140509. Differences between two
    // such values are not seconds.
    return time.h * 10000 + time.min * 100 + time.s;
}

s32_t rtc_getCurrentTimeValue() {
    clock_time_t now;
    rtc_getTime(&now);
    return rtc_getTimeValue(now);
}

boolean_t rtc_timeOfDayPassed(s16_t day, date_time_t dt) {
    s16_t today = 0;
    rtc_getDayOfWeek(&today);
    // The conditional applies to the whole condition, as && binds tighter. In the very second of
    // dt's time this function and rtc_timeOfDayNotPassed are both TRUE.
    return today == day && rtc_getCurrentTimeValue() >= rtc_getTimeValue(dt.time) ? TRUE : FALSE;
}

boolean_t rtc_timeOfDayNotPassed(s16_t day, date_time_t dt) {
    s16_t today = 0;
    rtc_getDayOfWeek(&today);
    return today == day && rtc_getCurrentTimeValue() <= rtc_getTimeValue(dt.time) ? TRUE : FALSE;
}

boolean_t rtc_dateTimePassed(date_time_t dt) {
    date_time_t now;
    rtc_getDateTime(&now);
    const int a[] = {now.date.y, now.date.m, now.date.d, now.time.h};
    const int b[] = {dt.date.y, dt.date.m, dt.date.d, dt.time.h};
    // The first field that differs decides, so a later year wins whatever the month; the minutes
    // count only when all four are equal.
    for (int i = 0; i < 4; i++) {
        if (a[i] != b[i]) {
            return a[i] > b[i] ? TRUE : FALSE;
        }
    }
    return now.time.min >= dt.time.min ? TRUE : FALSE;
}

// Compares field lists from the most significant: >0 when a is later.
static int compare_fields(std::initializer_list<int> a, std::initializer_list<int> b) {
    // Only the end of the first list is tested, so both lists must have the same length.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (*i != *j) {
            return *i > *j ? 1 : -1;
        }
    }
    return 0;
}

boolean_t rtc_date1_after_date2(date_t a, date_t b) {
    return compare_fields({a.y, a.m, a.d}, {b.y, b.m, b.d}) > 0 ? TRUE : FALSE;
}

boolean_t rtc_t1_after_t2(clock_time_t a, clock_time_t b) {
    return compare_fields({a.h, a.min, a.s}, {b.h, b.min, b.s}) > 0 ? TRUE : FALSE;
}

boolean_t rtc_dt1_after_dt2(date_time_t a, date_time_t b) {
    return compare_fields({a.date.y, a.date.m, a.date.d, a.time.h, a.time.min, a.time.s},
                          {b.date.y, b.date.m, b.date.d, b.time.h, b.time.min, b.time.s}) > 0
               ? TRUE
               : FALSE;
}

boolean_t rtc_date1_equal_date2(date_t a, date_t b) {
    return compare_fields({a.y, a.m, a.d}, {b.y, b.m, b.d}) == 0 ? TRUE : FALSE;
}

boolean_t rtc_t1_equal_t2(clock_time_t a, clock_time_t b) {
    return compare_fields({a.h, a.min, a.s}, {b.h, b.min, b.s}) == 0 ? TRUE : FALSE;
}

u16_t rtc_getDaysOfMonths(u16_t year, u16_t month) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // Dividing by four alone is right for 1901 to 2099, as 2000 was a leap year too.
        return year % 4 == 0 && year != 100 && year != 2100 ? 29 : 28;
    default:
        return 31;
    }
}

void rtc_addDays(date_time_t dt, s16_t n, date_time_t* p_out) {
    s32_t d = dt.date.d + n, m = dt.date.m, y = dt.date.y;
    // The length of the starting month is taken before the month moves on: 30 January 2024 plus 5
    // is 35, less 31 gives 4 February.
    const s32_t days = rtc_getDaysOfMonths(static_cast<u16_t>(y), static_cast<u16_t>(m));
    if (d > days) {
        d -= days;
        if (++m > 12) {
            m = 1;
            y++;
        }
    }
    p_out->date = {static_cast<u16_t>(d), static_cast<u16_t>(m), static_cast<u16_t>(y)};
}

void rtc_date_subtract_days(date_t date, s16_t n, date_t* p_out) {
    s32_t d = date.d - n, m = date.m, y = date.y;
    if (d < 1) {
        if (--m < 1) {
            m = 12;
            y--;
        }
        // Here the month has already moved back, because the borrowed days are those of the
        // previous month: 3 March 2024 less 5 is -2, plus 29 gives 27 February.
        d += rtc_getDaysOfMonths(static_cast<u16_t>(y), static_cast<u16_t>(m));
    }
    *p_out = {static_cast<u16_t>(d), static_cast<u16_t>(m), static_cast<u16_t>(y)};
}

void rtc_calcDeltaTInMinutes(date_time_t dt0, date_time_t dt1, s16_t* p_minutes) {
    const bool dt0_later = rtc_dt1_after_dt2(dt0, dt1);
    const date_time_t& later = dt0_later ? dt0 : dt1;
    const date_time_t& earlier = dt0_later ? dt1 : dt0;
    const int sign = dt0_later ? 1 : -1;
    // With equal months the loop below would take no step and miss the whole year between, so the
    // limit is returned directly.
    if (later.date.y != earlier.date.y && later.date.m == earlier.date.m) {
        *p_minutes = static_cast<s16_t>(sign * 32767);
        return;
    }
    // Days from the earlier date to the later one: the later day of month plus the lengths
    // of the months stepped back to the earlier month, less the earlier day of month.
    s32_t days = later.date.d - earlier.date.d;
    s32_t m = later.date.m, y = later.date.y;
    // From 30 January to 2 March 2024 the start value is 2 - 30 = -28; adding 29 for February and
    // 31 for January gives 32 days. The bound of 12 steps ends the loop if the earlier month is
    // not a real one.
    for (int steps = 0; m != earlier.date.m && steps < 12; steps++) {
        if (--m < 1) {
            m = 12;
            y--;
        }
        days += rtc_getDaysOfMonths(static_cast<u16_t>(y), static_cast<u16_t>(m));
    }
    const s32_t minutes =
        days * 1440 + (later.time.h - earlier.time.h) * 60 + (later.time.min - earlier.time.min);
    *p_minutes = static_cast<s16_t>(sign * (minutes > 32767 ? 32767 : minutes));
}

s16_t rtc_calc_day_of_week(date_t date) {
    // 1970-01-01 was a Thursday (3 counting from Monday).
    const int64_t days = days_from_civil(date.y, date.m, date.d);
    // The second modulo brings negative remainders into 0..6: day -4, 28 December 1969, gives -1
    // and then 6, a Sunday.
    return static_cast<s16_t>(((days + 3) % 7 + 7) % 7);
}

void rtc_timestamp_to_tm(time_t seconds, struct tm* p_tm) {
    // Rounding down keeps rest within 0..86399 for times before 1970 too.
    const int64_t days = floor_div(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    int64_t y = 0;
    int m = 0, d = 0;
    civil_from_days(days, &y, &m, &d);
    *p_tm = {};
    p_tm->tm_sec = static_cast<int>(rest % 60);
    p_tm->tm_min = static_cast<int>(rest / 60 % 60);
    p_tm->tm_hour = static_cast<int>(rest / 3600);
    p_tm->tm_mday = d;
    p_tm->tm_mon = m - 1;
    p_tm->tm_year = static_cast<int>(y - 1900);
    // Counted from Sunday here, so the Thursday of day 0 needs 4, unlike the 3 in
    // rtc_calc_day_of_week.
    p_tm->tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);
    p_tm->tm_yday = static_cast<int>(days - days_from_civil(y, 1, 1));
}

time_t rtc_mktime(struct tm* p_tm) {
    // Year and month are joined into one count, so a month outside 0..11 carries into the year:
    // tm_mon 12 of 2024 becomes January 2025. The day is added as a distance from the first of the
    // month, so day 0 is the last day of the month before.
    const int64_t months = static_cast<int64_t>(p_tm->tm_year) * 12 + p_tm->tm_mon;
    const int64_t year = floor_div(months, 12) + 1900;
    const int64_t month = months - floor_div(months, 12) * 12 + 1;
    const int64_t seconds =
        days_from_civil(year, month, 1) * 86400 + (static_cast<int64_t>(p_tm->tm_mday) - 1) * 86400 +
        static_cast<int64_t>(p_tm->tm_hour) * 3600 + static_cast<int64_t>(p_tm->tm_min) * 60 + p_tm->tm_sec;
    if (seconds < 0) {
        return -1;
    }
    // Writes the normalised fields back, including the weekday and the day of the year, which are
    // not read as input.
    rtc_timestamp_to_tm(static_cast<time_t>(seconds), p_tm);
    return static_cast<time_t>(seconds);
}
