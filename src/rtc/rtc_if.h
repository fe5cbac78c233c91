// The controller clock: local time and the database time base as offsets over the board's
// system clock (UTC, never changed after the start), the offsets file with its twin, the
// automatic summer-time correction, the time-server adjustment, the clock thread and the
// calendar helpers of the planning modules.
//
// Local time is system time + the local offset. The stored summer flag says whether the
// offset was set in the summer period; the correction adds or removes the hour while the
// summer state of now differs from it. The summer rule is judged on standard time (the
// stored local time less the flag's hour), so both yearly changes fall at 01:00 UTC.
//
// Every function may be called from any thread; the clock state has a lock of its own.
// Weekdays are 0 = Monday .. 6 = Sunday unless said otherwise.
#pragma once

#include <ctime>

#include "Basetypes_if.h"

// Loads the offsets (twin when the file fails, zero offsets and both files written when
// both fail), sets the system clock from the hardware clock ("/usr/sbin/clock -u -s"),
// refreshes the current date and time and starts the clock thread (100 ms, watchdog id
// e_hmi_t_rtc). It also makes the I/O controller's test-model call ask the time server.
// Start thread, once, without the global lock. Returns 0, or 255 when the thread could not
// be started (logged).
err_code_t rtc_init();

// One pass of the clock thread: refreshes the current date and time from rtc_bk5_time and
// the weekday item e_enum_day_of_week. The thread calls it with the global lock held.
void rtc_main();

// Local time in seconds (UTC fields carry the local wall-clock time), with the summer
// correction when e_enum_summer_time is e_enum_val_auto. The time bases and their converters
// are 64-bit so that they run on past January 2038; the offsets stay 32-bit as stored.
time_t rtc_bk5_time();
// Database time: system time + the database offset.
time_t rtc_rrd_time();
// t + rtc_rrd_time() - rtc_bk5_time(), and the reverse.
time_t rtc_bk5_timestamp_to_rrd_timestamp(time_t t);
time_t rtc_rrd_timestamp_to_bk5_timestamp(time_t t);

// Copies of the current local date and time as the clock thread last refreshed it.
void rtc_getDate(date_t* p_date);
void rtc_getTime(clock_time_t* p_time);
void rtc_getDateTime(date_time_t* p_date_time);
void rtc_getDayOfWeek(s16_t* p_day);

// Setting local time: the date or the time of day of the local time now is replaced and the
// local offset moved so that the clock shows what was given, with or without the summer
// correction; then both offsets files are written. 0; 3 for a date or time outside the
// calendar (nothing changed); 255 when a file could not be written (the clock is set).
err_code_t rtc_setDate(date_t date);
err_code_t rtc_setTime(clock_time_t time);
// The local time one hour back or on; results as rtc_setDate.
err_code_t rtc_minusOneHour();
err_code_t rtc_plusOneHour();
// Local time to 45 s past the minute before dt (test functions of the plans): 1 January
// 2025 00:00 gives 31 December 2024 23:59:45. Results as rtc_setDate.
err_code_t rtc_setTimeBefore(date_time_t dt);
// The database is ahead of the clock (datalog): hardware clock to t + 3600 (UTC), all three
// offsets to t + 3600 - system time, both files written. 0 or 255.
err_code_t rtc_adjust_rrd_time(time_t t);

// Asks the time server through "ntpclient -h <server> -c 1" (waits at most
// RTC_NTP_TIMEOUT_MS) and, on an answer of five numbers whose fifth is the skew in
// microseconds, sets the hardware clock and the offsets to Central European time with summer
// time, then writes both files. 0; 255 when the client failed, gave no such answer or the
// files could not be written (only then something has changed). It blocks while the server
// answers: callers holding the global lock run it in a thread of its own.
err_code_t rtc_set_ntp_time();
constexpr u32_t RTC_NTP_TIMEOUT_MS = 15000;
// The time server; a constant, so no outside text reaches the command line.
constexpr const c8_t* RTC_NTP_SERVER = "pool.ntp.org";

// Sets the hardware clock to the broken-down UTC time (tm_mon 0..11, tm_year since 1900)
// through "/usr/sbin/clock -tMMDDhhmmYYYY.ss". 0, or the command's status.
s16_t rtc_set_rtc_date_time(const struct tm* p_tm);

// ---- Calendar helpers (no clock state but the current date and time) ----

// hours * 10000 + minutes * 100 + seconds of the current local time, or of time.
s32_t rtc_getCurrentTimeValue();
s32_t rtc_getTimeValue(clock_time_t time);
// Today is day and the current time value is >= (not passed: <=) that of dt's time.
boolean_t rtc_timeOfDayPassed(s16_t day, date_time_t dt);
boolean_t rtc_timeOfDayNotPassed(s16_t day, date_time_t dt);
// The current local date and time has reached dt: year, month, day and hour compared in
// turn, then the minutes >=; seconds are ignored.
boolean_t rtc_dateTimePassed(date_time_t dt);
// Strictly later, field by field from the year (or the hour) down; equal.
boolean_t rtc_date1_after_date2(date_t date1, date_t date2);
boolean_t rtc_dt1_after_dt2(date_time_t dt1, date_time_t dt2);
boolean_t rtc_t1_after_t2(clock_time_t t1, clock_time_t t2);
boolean_t rtc_date1_equal_date2(date_t date1, date_t date2);
boolean_t rtc_t1_equal_t2(clock_time_t t1, clock_time_t t2);
// Days of month 1..12 of year: 30 for April, June, September, November, 31 for the others
// and for any number above 11; February 29 when year is divisible by 4, except the years
// 100 and 2100 (28).
u16_t rtc_getDaysOfMonths(u16_t year, u16_t month);
// dt's date plus n days, carried into the next month (and year) at most once, into
// p_out's date; p_out's time and weekday are left alone. n up to 28 stays a valid date.
void rtc_addDays(date_time_t dt, s16_t n, date_time_t* p_out);
// date minus n days, borrowed from the previous month at most once.
void rtc_date_subtract_days(date_t date, s16_t n, date_t* p_out);
// dt0 - dt1 in minutes (negative when dt1 is later), limited to +-32767. The months between
// are stepped back from the later date's month to the earlier one's; the years only choose
// the month lengths, and different years in the same month give the limit.
void rtc_calcDeltaTInMinutes(date_time_t dt0, date_time_t dt1, s16_t* p_minutes);
// Weekday of a Gregorian date, 0 = Monday.
s16_t rtc_calc_day_of_week(date_t date);
// Seconds since 1970 broken down as UTC, as gmtime does (tm_wday 0 = Sunday).
void rtc_timestamp_to_tm(time_t seconds, struct tm* p_tm);
// The inverse in UTC; out-of-range fields are normalised into *p_tm as mktime does. -1
// (and *p_tm unchanged) before 1970; 64-bit beyond January 2038.
time_t rtc_mktime(struct tm* p_tm);

// ---- Seams for tests ----

// Where system time comes from (nullptr: time()).
typedef time_t (*T_rtc_time_source)(void);
void rtc_set_time_source(T_rtc_time_source source);
// Reads the offsets files as at the start (rtc_init's first step). 0 when the file or
// its twin held good offsets, 255 when both failed and zero offsets were written.
err_code_t rtc_load_offsets();
// The offsets now: local, database, hardware clock; and the stored summer flag.
void rtc_get_offsets(s32_t* p_bk5, s32_t* p_rrd, s32_t* p_rtc, boolean_t* p_summer_flag);
