// The active-oxygen dosing plan. Each 100 ms round: re-plan when the week is over, collect what
// blocks the pump, sample the temperature once a minute, start a dosage whose planned time has
// passed, publish the operating status, run the pump and the 6 s short dose.
//
// Deviations kept on purpose, each mending a fault of the plain rules:
// - The dosage state and the temperature averages are written on every change of a dosage and
//   every 30 s of pump run time, and a minute's sample every ten minutes, not only by the reset
//   message: a restart continues a running planned dosage with what is left instead of
//   skipping it for the week, and at most the last 30 s are dosed twice.
// - A re-plan on the dosing weekday after the main dosage ran keeps it in next week, so setting
//   the date or choosing the day again does not dose the week's main amount twice.
// - A dosage whose run time is 0 completes at once instead of staying active for ever.
// - Run times and amounts in 64 bits, clamped; the total time and the dosed amount use one pump
//   rate (the effective rate, as the canister count does).
// - Files are written to a temporary name, synced and renamed into place; the folder is made
//   when it is missing.
#include "o2_if.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Board_path_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Subscribe_if.h"
#include "Hmi_Value_if.h"
#include "Hmi_Message_if.h"
#include "alarm_if.h"
#include "backwash_if.h"
#include "btc_if.h"
#include "control_level_if.h"
#include "control_manual_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "inputs_if.h"
#include "pump_if.h"
#include "rtc_if.h"
#include "switchout_if.h"
#include "timer_if.h"

namespace {

constexpr const c8_t* c_folder = "/media/mmcp3/o2";
constexpr const c8_t* c_temp_file = "/media/mmcp3/o2/o2t.dat";
constexpr const c8_t* c_temp_tmp = "/media/mmcp3/o2/o2t_tmp.dat";
constexpr const c8_t* c_set_file = "/media/mmcp3/o2/o2s.dat";
constexpr const c8_t* c_set_tmp = "/media/mmcp3/o2/o2s_tmp.dat";
constexpr const c8_t* c_plan_file = "/media/mmcp3/o2/o2p.dat";
constexpr const c8_t* c_plan_tmp = "/media/mmcp3/o2/o2p_tmp.dat";

constexpr s16_t c_relay = 0; // the I/O controller's disinfection relay
constexpr s32_t c_ms_per_hour = 3600000;
constexpr u32_t c_short_dose_ms = 6000;
constexpr u32_t c_inactive_delay_ms = 10000;
constexpr s32_t c_save_every_ms = 30000;   // pump run time between two state saves
constexpr s16_t c_sample_save_every = 10;  // samples between two saves of the averages
constexpr s16_t c_delay_alarm_id = 2002;

// Offsets of the blocked, stopped, completed and continued events from the started event.
constexpr s32_t c_ev_blocked = 1, c_ev_stopped = 2, c_ev_completed = 3, c_ev_continued = 4;

// The backup pair holds the state that a pump test interrupts. It means something only while
// o2BackupActive is TRUE.
T_o2_controlSet o2ControlSet, o2ControlSetBackup;
T_o2_controlVar o2ControlVar, o2ControlVarBackup;
T_o2_averageTemperature o2_averageTemperature;
T_o2_plan o2_plan;
u16_t o2_timeSinceLastCallInMs = 0;
// Hour of the day, 0 to 23, in which the next short dose is due; -1 means none is fixed yet, so
// the next check may dose at once.
s16_t o2_next6sDosageHours = -1;
boolean_t o2_6sDosageActive = FALSE, o2_dosActiveTimeout = FALSE, o2BackupActive = FALSE, o2InitDone = FALSE;
s32_t o2_run_since_save = 0;
s16_t o2_samples_since_save = 0;

// ---- Items ----------------------------------------------------------------------------

s16_t num(T_Hmi_item_id id) {
    return hmi_item::number(id);
}
E_Hmi_Enum_value_id option(T_Hmi_item_id id) {
    return hmi_item::choice(id, e_enum_val_min);
}
// Writes on a change only, so a status set again in every 100 ms round does not produce a write
// each time.
void set_option(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    if (option(id) != value) {
        Hmi_Enum_set_value_id(0, id, value);
    }
}
bool displayed(T_Hmi_item_id alarm) {
    boolean_t shown = FALSE;
    alarm_isDisplayed(alarm, &shown);
    return shown == TRUE;
}
// Limits to the 16-bit range instead of wrapping: 40000 becomes 32767, where a plain cast would
// turn it negative.
s16_t clamp16(int64_t value) {
    return static_cast<s16_t>(value > INT16_MAX ? INT16_MAX : (value < INT16_MIN ? INT16_MIN : value));
}
s16_t pump_rate() {
    return control_get_effective_pump_rate(e_num_o2_pump_rate);
}
bool switched_off() {
    return option(e_enum_o2_op_mode) == e_enum_val_off || option(e_enum_o2_on_off) == e_enum_val_off;
}

// The relay command goes out only when it changes, not every round.
void pump(bool on) {
    if ((d_out_read_enum(e_enum_val_out_disinfection) == TRUE) != on) {
        if (on) {
            d_out_set(c_relay);
        } else {
            d_out_clear(c_relay);
        }
    }
    // The shown state is set on each call, also when the relay needed no command, because
    // o2_initData changes the item without touching the relay.
    set_option(e_enum_o2_pump_on, on ? e_enum_val_on : e_enum_val_off);
}
void set_rate(s16_t rate) {
    o2ControlVar.dosRate = rate;
}

void store_event(s32_t event, T_Hmi_item_id item1, s16_t p1, s16_t p2, s16_t p3) {
    eventlog_store_event(0, static_cast<T_Hmi_item_id>(event), TRUE, FALSE, item1, e_no_item, e_no_item, e_no_item,
                         e_no_item, p1, p2, p3, 0, 0, 0, 0, 0, 0, 0, nullptr);
}
// Relies on the event ids of each kind of dosage lying in the same order behind its started id.
// The three values are the dosed amount, the total amount and the operating status, so call it
// before these are reset or replaced.
void store_dosage_event(s32_t offset) {
    store_event(o2ControlSet.eventStarted + offset, e_no_item, o2ControlVar.dosedAmount,
                o2ControlSet.totalAmount, static_cast<s16_t>(option(e_enum_o2_op_status)));
}

// ---- Little-endian records ---------------------------------------------------------------

struct T_writer {
    u8_t* p;
    void u8(u8_t v) { *p++ = v; }
    void s16(s16_t v) {
        // Shifting is done on the unsigned form, so negative values keep their bit pattern: -2 is
        // written as FE FF.
        const u16_t u = static_cast<u16_t>(v);
        u8(static_cast<u8_t>(u));
        u8(static_cast<u8_t>(u >> 8));
    }
    void s32(s32_t v) {
        const u32_t u = static_cast<u32_t>(v);
        for (int k = 0; k < 4; k++) {
            u8(static_cast<u8_t>(u >> (8 * k)));
        }
    }
    void pad(int n) {
        while (n-- > 0) {
            u8(0);
        }
    }
};
// Counterpart of T_writer, with the same need for a buffer that holds the whole record.
struct T_reader {
    const u8_t* p;
    u8_t u8() { return *p++; }
    s16_t s16() {
        // The low byte is read in a statement of its own, because the operands of | have no fixed
        // order and both move the pointer.
        const u16_t lo = u8();
        return static_cast<s16_t>(lo | static_cast<u16_t>(u8() << 8));
    }
    s32_t s32() {
        u32_t u = 0;
        for (int k = 0; k < 4; k++) {
            u |= static_cast<u32_t>(u8()) << (8 * k);
        }
        return static_cast<s32_t>(u);
    }
    // Flags take four bytes in the file; a value other than 0 reads as TRUE.
    boolean_t flag() { return s32() != 0 ? TRUE : FALSE; }
    void skip(int n) { p += n; }
};

// Seven 16-bit fields, 14 bytes. read_date_time lists the fields in the same order, and the two
// must change together.
void write_date_time(T_writer& w, const date_time_t& dt) {
    for (u16_t v : {dt.date.d, dt.date.m, dt.date.y, dt.time.h, dt.time.min, dt.time.s, dt.day_of_week}) {
        w.s16(static_cast<s16_t>(v));
    }
}
date_time_t read_date_time(T_reader& r) {
    date_time_t dt{};
    u16_t* fields[] = {&dt.date.d, &dt.date.m, &dt.date.y, &dt.time.h, &dt.time.min, &dt.time.s, &dt.day_of_week};
    for (u16_t* f : fields) {
        *f = static_cast<u16_t>(r.s16());
    }
    return dt;
}

// ---- Files ---------------------------------------------------------------------------------

bool write_all(int fd, const u8_t* data, size_t size) {
    // write may take just a part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a result of 0 counts as a failure, which keeps the loop from
    // spinning.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// bytes to file through tmp, so the file is the old one or the whole new one, also across a
// power cut. 0 or 255 (logged).
err_code_t write_file(const c8_t* file, const c8_t* tmp, const u8_t* bytes, size_t size) {
    const std::string folder = board_path(c_folder), dest = board_path(file), staging = board_path(tmp);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        log_error_("%s: folder not made: %s (%s)\n", folder.c_str(), strerror(errno), __func__);
        return e_err_failure;
    }
    const int fd = open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The data is synced before the rename. Otherwise a power cut could leave the new name
    // pointing at contents that had not reached the disk.
    bool ok = fd >= 0 && write_all(fd, bytes, size) && fsync(fd) == 0;
    // close can still report a failed write, so its result decides as well whether the staging
    // file may replace the old one.
    if (fd >= 0 && close(fd) != 0) {
        ok = false;
    }
    ok = ok && rename(staging.c_str(), dest.c_str()) == 0;
    if (ok) {
        // The rename is an entry in the folder, so the folder is synced too. If this step fails,
        // 255 is returned although the new file is already in place.
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && fsync(dir) == 0;
        if (dir >= 0) {
            close(dir);
        }
    }
    if (!ok) {
        log_error_("%s not written: %s (%s)\n", dest.c_str(), strerror(errno), __func__);
        return e_err_failure;
    }
    return e_err_ok;
}

// Exactly size bytes of file: 0, or 255 for a missing, short or longer file.
err_code_t read_file(const c8_t* file, u8_t* bytes, size_t size) {
    const std::string path = board_path(file);
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) {
        return e_err_failure;
    }
    const size_t n = fread(bytes, 1, size, f);
    // Trying to read one more byte finds a file that is too long, which a count of size bytes
    // alone would accept.
    const bool longer = fgetc(f) != EOF;
    fclose(f);
    return n == size && !longer ? e_err_ok : e_err_failure;
}

err_code_t store_plan() {
    u8_t bytes[O2_PLAN_FILE_SIZE];
    o2_encode_plan(&o2_plan, bytes);
    return write_file(c_plan_file, c_plan_tmp, bytes, sizeof bytes);
}

// The state as it must come back after a restart: during a pump test, the state it interrupted.
err_code_t store_state() {
    // Reset before the write, so a failed save is tried again after another 30 s of pump run time
    // and not in the next round.
    o2_run_since_save = 0;
    T_o2_controlSet set = o2BackupActive ? o2ControlSetBackup : o2ControlSet;
    // The marker goes into the copy, so the file is accepted at the next start even if the live
    // state does not carry it.
    set.validMarker = O2_VALID_MARKER;
    u8_t bytes[O2_SET_FILE_SIZE];
    o2_encode_set(&set, bytes);
    return write_file(c_set_file, c_set_tmp, bytes, sizeof bytes);
}

err_code_t store_temperature() {
    // As with the state, a failed write waits for the next save and is not repeated at once.
    o2_samples_since_save = 0;
    o2_averageTemperature.validMarker = O2_VALID_MARKER;
    u8_t bytes[O2_TEMP_FILE_SIZE];
    o2_encode_temperature(&o2_averageTemperature, bytes);
    return write_file(c_temp_file, c_temp_tmp, bytes, sizeof bytes);
}

// ---- Plan ------------------------------------------------------------------------------------

date_time_t at(date_t day, s16_t add_days, u16_t hour) {
    date_time_t base{day, {0, 0, 0}, 0};
    date_time_t out = base;
    rtc_addDays(base, add_days, &out);
    out.time = {hour, 0, 0};
    out.day_of_week = static_cast<u16_t>(rtc_calc_day_of_week(out.date));
    return out;
}
// Compares date and time but not day_of_week, which follows from the date.
bool same(const date_time_t& a, const date_time_t& b) {
    return a.date.d == b.date.d && a.date.m == b.date.m && a.date.y == b.date.y && a.time.h == b.time.h &&
           a.time.min == b.time.min && a.time.s == b.time.s;
}

// Monday is 0 and Sunday 6, the same count that rtc_calc_day_of_week is used with. A choice
// outside the seven days falls back to 4, Friday.
s16_t dos_day() {
    const s32_t d = option(e_enum_o2_dos_day) - e_enum_val_monday;
    return static_cast<s16_t>(d >= 0 && d <= 6 ? d : 4);
}
date_t today() {
    date_t d{};
    rtc_getDate(&d);
    return d;
}
// Days from today to the dosing weekday, 0..6.
s16_t days_to_dos_day() {
    // With Friday (4) as the dosing day and today a Sunday (6), the difference is -2 and becomes 5
    // days.
    s16_t d = static_cast<s16_t>(dos_day() - rtc_calc_day_of_week(today()));
    return d < 0 ? static_cast<s16_t>(d + 7) : d;
}

void publish_plan() {
    // The items and the slots below are matched by index, so both lists must keep the same order.
    const std::pair<T_Hmi_item_id, T_Hmi_item_id> items[] = {
        {e_date_o2_main_date, e_time_o2_main_time},
        {e_date_o2_dos1_date, e_time_o2_dos1_time},
        {e_date_o2_dos2_date, e_time_o2_dos2_time},
        {e_date_o2_next_planning_date, e_time_o2_next_planning_time}};
    const date_time_t* slots[] = {&o2_plan.main, &o2_plan.dos1, &o2_plan.dos2, &o2_plan.next_planning};
    for (int k = 0; k < 4; k++) {
        dataserver_set_date(items[k].first, &slots[k]->date);
        dataserver_set_time(items[k].second, &slots[k]->time);
    }
}
err_code_t plan_changed() {
    publish_plan();
    return store_plan();
}

void move_main() {
    const s16_t d = days_to_dos_day();
    o2_plan.main = at(today(), static_cast<s16_t>(d == 0 ? 7 : d), 0); // today counts as passed
    plan_changed();
}
// Two days after the dosing day at 8:00. With dosing on Friday and today Sunday, when this dosage
// falls due, 5 + 2 gives the Sunday a week ahead.
void move_dos1() {
    o2_plan.dos1 = at(today(), static_cast<s16_t>(days_to_dos_day() + 2), 8);
    plan_changed();
}
// Four days after the dosing day at 16:00. With dosing on Friday and today Tuesday, 3 + 4 again
// gives a full week.
void move_dos2() {
    o2_plan.dos2 = at(today(), static_cast<s16_t>(days_to_dos_day() + 4), 16);
    plan_changed();
}

// ---- Temperatures ----------------------------------------------------------------------------

void clear_average(int k) {
    o2_averageTemperature.t[k] = 0;
    o2_averageTemperature.tCount[k] = 0;
}
void clear_averages() {
    for (int k = 0; k < 4; k++) {
        clear_average(k);
    }
}
// Rounds by adding half the count: a sum of 755 over 3 samples gives 756 / 3 = 252. Without
// samples the result is 0, which the factor rules treat as cool water: the plain main amount and
// no refresh.
s16_t average(int k) {
    const s32_t count = o2_averageTemperature.tCount[k];
    return count == 0 ? 0 : clamp16((o2_averageTemperature.t[k] + count / 2) / count);
}
void add_sample(int k, s16_t t) {
    // The average freezes when the counter is full instead of wrapping. At one sample a minute
    // that takes more than 22 days, while the week is cleared at each main dosage.
    if (o2_averageTemperature.tCount[k] < INT16_MAX) {
        o2_averageTemperature.t[k] += t;
        o2_averageTemperature.tCount[k]++;
    }
}
// One sample into the week and the current third, unless the flow is missing.
void take_sample() {
    if (alarm_flowAlarm()) {
        return;
    }
    const s16_t t = num(e_num_t1);
    add_sample(0, t);
    const s16_t third = o2ControlSet.thirdOfWeek;
    if (third > 0 && third <= 3) {
        add_sample(third, t);
    }
}

void o2_processTemperature() {
    clock_time_t now{};
    rtc_getTime(&now);
    if (static_cast<s16_t>(now.min) == o2_averageTemperature.lastTempReadTime) {
        return;
    }
    // Noted before sampling, so a minute without flow is given up and not tried again in the next
    // round.
    o2_averageTemperature.lastTempReadTime = static_cast<s16_t>(now.min);
    take_sample();
    // Counts minutes, also those in which the missing flow suppressed the sample;
    // store_temperature sets it back to 0.
    if (++o2_samples_since_save >= c_sample_save_every) {
        store_temperature();
    }
}

// ---- Dosages ---------------------------------------------------------------------------------

void o2_initDosage(s16_t amount, s32_t started_event, T_Hmi_item_id temp_event) {
    const s32_t run = o2_run_time_ms(amount, pump_rate());
    T_o2_controlSet& s = o2ControlSet;
    T_o2_controlVar& v = o2ControlVar;
    s.totalAmount = amount;
    v.restAmount = amount;
    v.dosedAmount = 0;
    s.remainingTime = run;
    v.totalTime = run;
    v.lastOpStatus = e_enum_val_auto;
    v.dosageContinued = FALSE;
    s.dosageActive = TRUE;
    s.dosageStoredToEventLog = TRUE;
    s.eventStarted = started_event;
    if (temp_event != e_no_item) {
        store_event(temp_event, e_no_item, s.temp, 0, 0);
    }
    store_event(started_event, e_no_item, 0, s.totalAmount, 0);
    store_state();
}

// A planned or add-on dosage; false when the pump rate is 0 (logged, nothing started).
bool start_planned(s16_t amount, s32_t started_event, T_Hmi_item_id temp_event) {
    if (pump_rate() <= 0) {
        log_error_("no active-oxygen dosage: pump rate 0 (%s)\n", __func__);
        return false;
    }
    o2ControlSet.manual = FALSE;
    set_option(e_enum_o2_current_dos_dir, e_enum_val_do2);
    o2_initDosage(amount, started_event, temp_event);
    return true;
}

// Timer callback some seconds after a completed dosage. The test of the remaining time leaves
// alone a dosage that was started in the meantime.
void o2_setDosageInactive() {
    if (o2ControlSet.remainingTime <= 0) {
        o2ControlSet.dosageActive = FALSE;
    }
}

// Common end of planned, manual and test dosages. Without a backup the dosage is cleared; after a
// pump test the interrupted state comes back whole, so a planned dosage that was active goes on
// with what was left.
void o2_finishDosage() {
    clock_time_t now{};
    rtc_getTime(&now);
    // Moves the short dose twelve hours on, since the pump has just run: an end at 15:20 gives (15
    // + 12) % 24 = 3.
    o2_next6sDosageHours = static_cast<s16_t>((now.h + 12) % 24);
    pump(false);
    if (!o2BackupActive) {
        o2ControlSet.manual = FALSE;
        o2ControlSet.dosageActive = FALSE;
        o2ControlSet.remainingTime = 0;
        set_rate(0);
    } else {
        o2ControlSet = o2ControlSetBackup;
        o2ControlVar = o2ControlVarBackup;
        o2BackupActive = FALSE;
        set_rate(0);
    }
    set_option(e_enum_o2_current_dos_dir, e_enum_val_do2);
    // Saved after the backup is back and its flag cleared, so the file gets the state that now
    // applies.
    store_state();
}

void o2_finishManualDosage() {
    o2_finishDosage();
    Hmi_Session_set_event(e_hmi_event_stop_man_dos_o2);
}

// A planned or add-on dosage that runs: the stopped event, then finished.
void o2_stopDosage() {
    if (o2ControlSet.dosageActive && !o2ControlSet.manual) {
        store_dosage_event(c_ev_stopped);
        o2_finishDosage();
    }
}

// Starts at most one dosage a round, tried in the order main, first refresh, second refresh,
// add-on. A slot that falls due while a dosage is active stays passed and is taken up once that
// one has ended.
void o2_checkDosage() {
    if (o2ControlSet.dosageActive) {
        return;
    }
    const E_Hmi_Enum_value_id comp = option(e_enum_o2_t_comp);
    const s16_t amount = num(e_num_o2_amount);
    if (rtc_dateTimePassed(o2_plan.main)) {
        // The slot moves before the start, so it is not due again in the next round. This also
        // holds when the start is refused because of a pump rate of 0.
        move_main();
        // The week's average has to be read here, before it is cleared below; o2_initDosage writes
        // it to the event log.
        o2ControlSet.temp = average(0);
        const s16_t a = o2_scaled_amount(amount, o2_main_factor(o2ControlSet.temp, comp));
        start_planned(a, e_event_o2_main_dosage_started, e_event_o2_t_week);
        // Set before take_sample, which uses it to choose the third. The sample gives the freshly
        // cleared averages a first value at once.
        o2ControlSet.thirdOfWeek = 1;
        clear_average(0);
        clear_average(1);
        take_sample();
        store_temperature();
        store_state();
        return;
    }
    struct T_refresh {
        date_time_t* slot;
        void (*move)();
        int third; // the third whose average the refresh uses
        T_Hmi_item_id temp_event, omitted_event, started_event;
    };
    const T_refresh refreshes[] = {
        {&o2_plan.dos1, move_dos1, 1, e_event_o2_t1, e_event_o2_dosage_1_omitted, e_event_o2_dosage_1_started},
        {&o2_plan.dos2, move_dos2, 2, e_event_o2_t2, e_event_o2_dosage_2_omitted, e_event_o2_dosage_2_started}};
    for (const T_refresh& r : refreshes) {
        if (!rtc_dateTimePassed(*r.slot)) {
            continue;
        }
        // Moved also when compensation is off, so the slot does not stay passed and fire in every
        // round.
        r.move();
        // With compensation off there is no refresh and no event, yet the third below still
        // advances.
        if (comp != e_enum_val_off) {
            const s16_t t = average(r.third);
            const s16_t a = o2_scaled_amount(amount, o2_refresh_factor(t, comp));
            // An amount of 0, as after a cool third, is logged as omitted together with the
            // temperature that led to it.
            if (a == 0) {
                store_event(r.temp_event, e_no_item, t, 0, 0);
                store_event(r.omitted_event, e_no_item, 0, 0, 0);
            } else {
                o2ControlSet.temp = t;
                start_planned(a, r.started_event, r.temp_event);
            }
        }
        // The first refresh opens third 2 and the second opens third 3; the new third starts with
        // an empty average.
        o2ControlSet.thirdOfWeek = static_cast<s16_t>(r.third + 1);
        clear_average(r.third + 1);
        take_sample();
        store_temperature();
        store_state();
        return;
    }
    const s16_t weekday = rtc_calc_day_of_week(today());
    // One bit for each weekday, Monday being bit 0, so Wednesday gives 4. On another day the mark
    // no longer matches and is cleared, which frees the same weekday for next week.
    const u8_t bit = static_cast<u8_t>(1u << weekday);
    if (o2ControlSet.dayOfLastAddonDosage != bit) {
        o2ControlSet.dayOfLastAddonDosage = 0;
    }
    boolean_t addon_day = FALSE;
    Hmi_Enum_check_value_id(e_enum_o2_addon_days, static_cast<E_Hmi_Enum_value_id>(e_enum_val_monday + weekday),
                            &addon_day);
    clock_time_t addon_time{};
    dataserver_get_time(e_time_o2_addon_time, &addon_time);
    if (addon_day && o2ControlSet.dayOfLastAddonDosage != bit &&
        rtc_getCurrentTimeValue() >= rtc_getTimeValue(addon_time)) {
        // Marked before the start, so the state saved by o2_initDosage already carries it and a
        // restart does not dose the day twice. A refused start saves nothing itself, hence the
        // save below; it is not tried again that day.
        o2ControlSet.dayOfLastAddonDosage = bit;
        if (!start_planned(num(e_num_o2_addon_amount), e_event_o2_addon_dosage_started, e_no_item)) {
            store_state();
        }
    }
}

// ---- Blocks and status -------------------------------------------------------------------------

void o2_checkAlarms() {
    T_o2_controlVar& v = o2ControlVar;
    v.blocked = FALSE;
    v.blockingAlarms = FALSE;
    v.pump_blocks_dosing = FALSE;
    if (pump_blocks_dosing() || btc_blocks_dosing() || switchout_whirlpool_blocks_dosing() ||
        backwash_is_blocking_dosing() || switchout_is_blocking_dosing() || inputs_is_blocking_dosing()) {
        v.blocked = TRUE;
        v.pump_blocks_dosing = TRUE;
    }
    v.alarmId = 0;
    // A pump test runs in spite of the alarms; the checks below are skipped for it.
    if (o2ControlSet.manual && o2ControlSet.manualDosMode == 1) {
        return;
    }
    if (displayed(e_msg_al_delay)) {
        v.blocked = TRUE;
        v.alarmId = c_delay_alarm_id;
    }
    if (displayed(e_msg_al_flow) || displayed(e_msg_al_circulation)) {
        v.alarmId = e_msg_al_flow_short;
        v.blocked = TRUE;
        const T_Hmi_item_id ack =
            Config_check_condition(0, e_c_bk) == TRUE ? e_enum_al_cfg_quitt_flow_bk : e_enum_al_cfg_quitt_flow_verido;
        // A flow alarm that has to be acknowledged by hand counts as a blocking alarm and shows as
        // alarm; otherwise the status is flow.
        if (option(ack) == e_enum_val_manual) {
            v.blockingAlarms = TRUE;
        }
    }
    if (alarm_isActive(e_msg_al_o2_level) && option(e_enum_al_cfg_dos_at_level_alarm) == e_enum_val_no) {
        // A flow alarm that already blocks keeps its id; the level alarm then adds nothing but the
        // flags.
        if (!v.blockingAlarms) {
            v.alarmId = e_msg_al_level_short;
        }
        v.blocked = TRUE;
        v.blockingAlarms = TRUE;
    }
    // Being switched off holds back planned and add-on dosages, but not a manual one.
    if (switched_off() && !o2ControlSet.manual) {
        v.blocked = TRUE;
    }
}

// Reduces switches, time window and alarms to one status, the first match winning. The result goes
// into the status item, which o2_processDosage reads back to decide whether the pump may run.
void o2_checkOpStatus() {
    const T_o2_controlSet& s = o2ControlSet;
    const T_o2_controlVar& v = o2ControlVar;
    E_Hmi_Enum_value_id status = e_enum_val_auto;
    if (switched_off()) {
        status = e_enum_val_off;
        if (!s.manual) {
            set_option(e_enum_o2_op_status, status);
            return;
        }
    } else {
        status = s.dosageActive ? e_enum_val_dosing : e_enum_val_auto;
    }
    clock_time_t now{};
    rtc_getTime(&now);
    // The window is in full hours with the end excluded: 8 to 20 allows 8:00 to 19:59. It is
    // tested before the alarms, so outside the window the status is the delay whatever else is
    // pending. Manual dosages ignore it.
    if (s.dosageActive && !s.manual &&
        !(num(e_num_o2_start_time) <= static_cast<s16_t>(now.h) && static_cast<s16_t>(now.h) < num(e_num_o2_end_time))) {
        set_option(e_enum_o2_op_status, e_enum_val_o2_delay);
        return;
    }
    if (v.blockingAlarms) {
        status = e_enum_val_alarm;
    } else if (displayed(e_msg_al_flow) || displayed(e_msg_al_circulation)) {
        status = e_enum_val_flow;
    } else if (displayed(e_msg_al_delay)) {
        status = e_enum_val_delay;
    } else if (v.pump_blocks_dosing) {
        status = e_enum_val_blocked;
    } else if (s.manual) {
        status = e_enum_val_manual_dosing;
    }
    set_option(e_enum_o2_op_status, status);
}

// The statuses under which a dosage runs; any other one pauses it.
bool allowed(E_Hmi_Enum_value_id op) {
    return op == e_enum_val_auto || op == e_enum_val_manual || op == e_enum_val_dosing ||
           op == e_enum_val_manual_dosing;
}

void update_amounts() {
    T_o2_controlVar& v = o2ControlVar;
    const T_o2_controlSet& s = o2ControlSet;
    // At the end the exact total is reported, since the calculation below rounds down and could
    // fall short by one.
    if (s.remainingTime < 1) {
        v.dosedAmount = s.totalAmount;
    } else {
        // For a total of 500 at a rate of 1000 an hour the run time is 1800000 ms. With 900000 ms
        // left, 900000 * 1000 / 3600000 gives 250 dosed and 250 left. The product needs 64 bits.
        const int64_t ran = static_cast<int64_t>(v.totalTime) - s.remainingTime;
        v.dosedAmount = clamp16(ran * pump_rate() / c_ms_per_hour);
    }
    v.restAmount = clamp16(static_cast<s32_t>(s.totalAmount) - v.dosedAmount);
}

// Advances the active dosage by one round: paused under a status that is not allowed, otherwise
// pumping and counting down, and finished when the time is used up. The remaining time shrinks
// only in rounds in which the pump is on, so a pause does not cost amount.
void o2_processDosage() {
    T_o2_controlSet& s = o2ControlSet;
    T_o2_controlVar& v = o2ControlVar;
    if (!s.dosageActive) {
        // A short dose also runs the pump without an active dosage, so the pump is switched off
        // here only when none is under way.
        if (!o2_6sDosageActive) {
            pump(false);
            set_rate(0);
        }
        return;
    }
    if (s.remainingTime >= 1) {
        const E_Hmi_Enum_value_id op = option(e_enum_o2_op_status);
        const bool pump_test = s.manual && s.manualDosMode == 1;
        if (!pump_test && !allowed(op)) {
            pump(false);
            set_rate(0);
            // The delay that follows a flow loss belongs to the same interruption, so it gets no
            // blocked event of its own.
            const bool delay_after_flow =
                (op == e_enum_val_delay || op == e_enum_val_start_delay) && v.lastOpStatus == e_enum_val_flow;
            // One event for a change of status, not one a round. It also sets dosageContinued, so
            // that the matching continued event follows when the pump runs again.
            if (op != v.lastOpStatus && !delay_after_flow) {
                store_event(s.eventStarted + c_ev_blocked, v.alarmId, v.dosedAmount, s.totalAmount,
                            static_cast<s16_t>(op));
                v.dosageContinued = TRUE;
                s.dosageStoredToEventLog = FALSE;
                store_state();
            }
            v.lastOpStatus = static_cast<s16_t>(op);
            return;
        }
        pump(true);
        set_rate(100);
        s.remainingTime -= o2_timeSinceLastCallInMs;
        if (s.remainingTime < 0) {
            s.remainingTime = 0;
        }
        update_amounts();
        if (v.dosageContinued) {
            v.dosageContinued = FALSE;
            s.dosageStoredToEventLog = TRUE;
            store_event(s.eventStarted + c_ev_continued, e_no_item, v.dosedAmount, s.totalAmount,
                        static_cast<s16_t>(op));
        }
        v.lastOpStatus = static_cast<s16_t>(op);
        o2_run_since_save += o2_timeSinceLastCallInMs;
        // Not saved here at the end of the run time, because finishing the dosage saves the state
        // anyway.
        if (s.remainingTime >= 1 && o2_run_since_save >= c_save_every_ms) {
            store_state();
        }
        // With no time left the code falls through to the completion below in the same round.
        if (s.remainingTime >= 1) {
            return;
        }
    }
    // Run time used up (also a dosage of no run time at all).
    update_amounts();
    // Logged before finishing, which clears the dosage or puts back the one a pump test
    // interrupted.
    store_dosage_event(c_ev_completed);
    if (s.manual) {
        o2_finishManualDosage();
    } else {
        o2_finishDosage();
    }
    timer_start_timeout(c_inactive_delay_ms, o2_setDosageInactive);
}

void o2_6sTimeout() {
    // If a regular dosage began during the short dose, the pump now belongs to it and stays on.
    if (!o2ControlSet.dosageActive) {
        pump(false);
    }
    o2_6sDosageActive = FALSE;
}

// Doses once in the due hour, then fixes the hour twelve later. While the delay alarm, the
// inactive setting or the start sequence holds, it returns without moving that hour.
void o2_check6sDosage() {
    if (alarm_isActive(e_msg_al_delay) || option(e_enum_o2_6s_dos) == e_enum_val_inactive ||
        Hmi_Session_init_sequence_active()) {
        return;
    }
    clock_time_t now{};
    rtc_getTime(&now);
    if (static_cast<s16_t>(now.h) != o2_next6sDosageHours && o2_next6sDosageHours != -1) {
        return;
    }
    // Moved before the pump is looked at, so the rest of this hour does not dose again. A dosage
    // already running takes the place of the short one, which is then skipped.
    o2_next6sDosageHours = static_cast<s16_t>((now.h + 12) % 24);
    if (!o2ControlSet.dosageActive && !o2_6sDosageActive) {
        pump(true);
        // The timer is what ends the short dose. Without it the pump would have no end, so it is
        // switched off again at once.
        if (timer_start_timeout(c_short_dose_ms, o2_6sTimeout) < 0) {
            pump(false);
            return;
        }
        o2_6sDosageActive = TRUE;
    }
}

void o2_checkPlanningUpdate() {
    // Plans when there is no plan yet or the week of the current one is over.
    if (num(e_num_o2_is_planned) != O2_PLANNED || rtc_dateTimePassed(o2_plan.next_planning)) {
        o2_planDosage(FALSE);
    }
}

// ---- Start -------------------------------------------------------------------------------------

// 0, 3 for remaining time without an active dosage, 255 for a missing or short file.
err_code_t o2_restore_status() {
    u8_t bytes[O2_SET_FILE_SIZE];
    if (read_file(c_set_file, bytes, sizeof bytes) != e_err_ok) {
        return e_err_failure;
    }
    // Decoded into a local first, so a rejected file leaves the live state as it was.
    T_o2_controlSet set{};
    o2_decode_set(bytes, &set);
    if (set.remainingTime > 0 && !set.dosageActive) {
        return e_err_range;
    }
    o2ControlSet = set;
    if (set.dosageActive) {
        // The total time is not in the file and is worked out again from the amount and the
        // present pump rate. For 500 at 1000 an hour that is 1800000 ms; with 600000 ms left, 333
        // count as dosed.
        o2ControlVar.totalTime = o2_run_time_ms(set.totalAmount, pump_rate());
        if (o2ControlVar.totalTime < set.remainingTime) {
            o2ControlVar.totalTime = set.remainingTime; // the rate changed since: nothing counts as dosed
        }
        update_amounts();
    }
    u8_t t[O2_TEMP_FILE_SIZE];
    if (read_file(c_temp_file, t, sizeof t) == e_err_ok) {
        o2_decode_temperature(t, &o2_averageTemperature);
    } else {
        // A missing temperature file does not fail the restore; the cleared marker makes o2_init
        // empty the averages.
        o2_averageTemperature.validMarker = 0;
    }
    return e_err_ok;
}

err_code_t load_plan() {
    u8_t bytes[O2_PLAN_FILE_SIZE];
    if (read_file(c_plan_file, bytes, sizeof bytes) != e_err_ok) {
        return e_err_failure;
    }
    o2_decode_plan(bytes, &o2_plan);
    // Shows the loaded dates without saving them, as they have just come from the file.
    publish_plan();
    return e_err_ok;
}

// A new dosing day or a new controller date moves the plan.
void replan(const T_Hmi_change&) {
    o2_planDosage(FALSE);
}
s16_t remaining_minutes() {
    return o2_getRemainingTime(0);
}

// The item model calls up through these at a press or a change; set once at start.
void register_links() {
    T_Hmi_Message_links message{};
    message.o2_goToMainDos = o2_goToMainDos;
    message.o2_goToDos1 = o2_goToDos1;
    message.o2_goToDos2 = o2_goToDos2;
    message.o2_initData = o2_initData;
    // The lambda drops the error code, so the function fits a link without a result.
    message.o2_storeData = [] { o2_storeData(); };
    Hmi_Message_set_links(&message);
    Hmi_subscribe(e_enum_o2_dos_day, e_enum_o2_dos_day, replan);
    Hmi_subscribe(e_date_current, e_date_current, replan);
    T_Hmi_Enum_name_links names{};
    names.o2_getRemainingTime = remaining_minutes;
    Hmi_Enum_set_name_links(&names);
    T_Hmi_Num_links numbers{};
    numbers.o2_get_manual_dos_amount = o2_get_manual_dos_amount;
    Hmi_Num_set_links(&numbers);
}

void go_to(const date_time_t& slot) {
    rtc_setTimeBefore(slot);
}

} // namespace

// ---- Rules -----------------------------------------------------------------------------------

s16_t o2_main_factor(s16_t t, E_Hmi_Enum_value_id compensation) {
    if (compensation == e_enum_val_off || t <= 240) {
        return 100;
    }
    const s32_t x = t;
    if (x <= 250) return static_cast<s16_t>((6 * x - 1435) / 10 + 100);
    if (x <= 280) return static_cast<s16_t>((14 * x - 3495) / 30 + 106);
    if (x <= 290) return static_cast<s16_t>((8 * x - 2235) / 10 + 120);
    if (x <= 300) return static_cast<s16_t>((12 * x - 3475) / 10 + 128);
    if (x <= 310) return static_cast<s16_t>((17 * x - 5095) / 10 + 140);
    if (x <= 320) return static_cast<s16_t>((20 * x - 6195) / 10 + 157);
    return 200;
}

// Percentage of the set amount for a refresh, in steps: a third averaging 270 gives 20, or 40 with
// high compensation. The result 0 makes the caller log the refresh as omitted.
s16_t o2_refresh_factor(s16_t t, E_Hmi_Enum_value_id compensation) {
    if (compensation == e_enum_val_off || t < 240) {
        return 0;
    }
    const s16_t f = t < 260 ? 10 : t < 280 ? 20 : t < 300 ? 30 : 40;
    return compensation == e_enum_val_high ? static_cast<s16_t>(2 * f) : f;
}

s16_t o2_scaled_amount(s16_t amount, s16_t factor) {
    // Adding 50 rounds to the nearest whole: 255 at 10 percent is (2550 + 50) / 100 = 26.
    return clamp16((static_cast<int64_t>(amount) * factor + 50) / 100);
}

// -1 stands for no usable rate, so callers check the rate first. An amount of 500 at 1000 an hour
// gives 1800000 ms; a negative amount counts as 0, and a time beyond 32 bits is cut to the largest
// value.
s32_t o2_run_time_ms(s16_t amount, s16_t rate) {
    if (rate <= 0) {
        return -1;
    }
    const int64_t ms = static_cast<int64_t>(amount < 0 ? 0 : amount) * c_ms_per_hour / rate;
    return ms > INT32_MAX ? INT32_MAX : static_cast<s32_t>(ms);
}

// For a Wednesday with dosing on Friday, d is 2: main on Friday at 0:00, the refreshes on Sunday
// at 8:00 and Tuesday at 16:00, and the next planning on the Friday after at 0:00.
void o2_make_plan(date_t day, s16_t dos_weekday, T_o2_plan* p) {
    s16_t d = static_cast<s16_t>(dos_weekday - rtc_calc_day_of_week(day));
    if (d < 0) {
        d = static_cast<s16_t>(d + 7);
    }
    p->main = at(day, d, 0);
    p->dos1 = at(day, static_cast<s16_t>(d + 2), 8);
    p->dos2 = at(day, static_cast<s16_t>(d + 4), 16);
    p->next_planning = at(day, static_cast<s16_t>(d + 7), 0);
}

// Field order and widths are the file format, 36 bytes in all. Changing them makes saved states
// unreadable unless o2_decode_set changes alike.
void o2_encode_set(const T_o2_controlSet* s, u8_t out[O2_SET_FILE_SIZE]) {
    T_writer w{out};
    w.s32(s->remainingTime);
    w.s16(s->validMarker);
    w.s16(s->totalAmount);
    w.s16(s->manualDosMode);
    // Puts eventStarted at offset 12; the decoder skips the same two bytes.
    w.pad(2);
    w.s32(s->eventStarted);
    w.s16(s->thirdOfWeek);
    w.s16(s->temp);
    w.s32(s->dosageActive);
    w.s32(s->manual);
    w.s32(s->dosageStoredToEventLog);
    w.u8(s->dayOfLastAddonDosage);
    w.pad(3);
}

void o2_decode_set(const u8_t in[O2_SET_FILE_SIZE], T_o2_controlSet* s) {
    T_reader r{in};
    s->remainingTime = r.s32();
    s->validMarker = r.s16();
    s->totalAmount = r.s16();
    s->manualDosMode = r.s16();
    r.skip(2);
    s->eventStarted = r.s32();
    s->thirdOfWeek = r.s16();
    s->temp = r.s16();
    s->dosageActive = r.flag();
    s->manual = r.flag();
    s->dosageStoredToEventLog = r.flag();
    s->dayOfLastAddonDosage = r.u8();
}

// Sums first, then counts, then the marker and the last minute; o2_decode_temperature reads in the
// same order.
void o2_encode_temperature(const T_o2_averageTemperature* t, u8_t out[O2_TEMP_FILE_SIZE]) {
    T_writer w{out};
    for (s32_t sum : t->t) {
        w.s32(sum);
    }
    for (s16_t count : t->tCount) {
        w.s16(count);
    }
    w.s16(t->validMarker);
    w.s16(t->lastTempReadTime);
}

void o2_decode_temperature(const u8_t in[O2_TEMP_FILE_SIZE], T_o2_averageTemperature* t) {
    T_reader r{in};
    for (s32_t& sum : t->t) {
        sum = r.s32();
    }
    for (s16_t& count : t->tCount) {
        count = r.s16();
    }
    t->validMarker = r.s16();
    t->lastTempReadTime = r.s16();
}

// Four times 14 bytes, 56 in all, in the slot order that o2_decode_plan uses.
void o2_encode_plan(const T_o2_plan* p, u8_t out[O2_PLAN_FILE_SIZE]) {
    T_writer w{out};
    for (const date_time_t* dt : {&p->main, &p->dos1, &p->dos2, &p->next_planning}) {
        write_date_time(w, *dt);
    }
}

void o2_decode_plan(const u8_t in[O2_PLAN_FILE_SIZE], T_o2_plan* p) {
    T_reader r{in};
    for (date_time_t* dt : {&p->main, &p->dos1, &p->dos2, &p->next_planning}) {
        *dt = read_date_time(r);
    }
}

// ---- Module ----------------------------------------------------------------------------------

void o2_initData() {
    set_option(e_enum_o2_pump_on, e_enum_val_off);
    set_option(e_enum_o2_current_dos_dir, e_enum_val_do2);
    set_rate(0);
    o2ControlSet.dosageActive = FALSE;
    o2ControlSet.manual = FALSE;
    o2ControlSet.remainingTime = 0;
    o2ControlSet.thirdOfWeek = 0;
    o2ControlSet.dayOfLastAddonDosage = 0;
    o2ControlSet.totalAmount = num(e_num_o2_amount);
    clear_averages();
    o2ControlVar.lastOpStatus = e_enum_val_auto;
    o2ControlVar.dosageContinued = FALSE;
}

err_code_t o2_storeData() {
    o2ControlSet.validMarker = O2_VALID_MARKER;
    // Both files are written before the results are compared, so a failure of the first does not
    // keep the second from being saved.
    const err_code_t a = store_state();
    const err_code_t b = store_temperature();
    return a == e_err_ok && b == e_err_ok ? e_err_ok : e_err_failure;
}

// Must run before the first o2_100ms call. It clears the state, then restores the saved one if a
// plan is on record, and falls back to defaults when the file is missing, contradictory or without
// a valid marker. The plan comes last, since making a new one stops a planned dosage that was just
// restored.
void o2_init() {
    register_links();
    o2ControlSet = T_o2_controlSet{};
    o2ControlVar = T_o2_controlVar{};
    o2_averageTemperature = T_o2_averageTemperature{};
    // No minute matches -1, so the first round takes a sample.
    o2_averageTemperature.lastTempReadTime = -1;
    o2_plan = T_o2_plan{};
    o2BackupActive = FALSE;
    o2_6sDosageActive = FALSE;
    o2_dosActiveTimeout = FALSE;
    o2_next6sDosageHours = -1;
    o2_run_since_save = 0;
    o2_samples_since_save = 0;
    o2ControlVar.lastOpStatus = e_enum_val_auto;
    if (num(e_num_o2_is_planned) == O2_PLANNED) {
        if (o2_restore_status() == e_err_ok && o2ControlSet.validMarker == O2_VALID_MARKER) {
            // A manual dosage is not resumed after a restart; it gets its stopped event and is
            // closed.
            if (o2ControlSet.dosageActive && o2ControlSet.manual) {
                store_dosage_event(c_ev_stopped);
                o2_finishManualDosage();
            } else if (o2ControlSet.dosageActive) {
                o2ControlVar.dosageContinued = TRUE; // its continued event follows when the pump runs
            }
            set_option(e_enum_o2_current_dos_dir, e_enum_val_do2);
            set_option(e_enum_o2_pump_on, e_enum_val_off);
            set_rate(0);
            if (o2_averageTemperature.validMarker != O2_VALID_MARKER) {
                clear_averages();
            }
        } else {
            o2ControlSet = T_o2_controlSet{};
            o2_initData();
        }
        if (load_plan() != e_err_ok) {
            o2_planDosage(FALSE);
        }
    } else {
        o2_initData();
        o2_planDosage(FALSE);
    }
    o2InitDone = TRUE;
}

// The order matters. Planning comes first so that the slots are current, the alarms come before
// the status that is derived from them, and the status before the dosage that obeys it. A dosage
// started in this round therefore gets its status before the pump is switched.
void o2_100ms(s16_t dt) {
    // A negative step counts as 0; cast to unsigned it would take a large piece off the remaining
    // time.
    o2_timeSinceLastCallInMs = static_cast<u16_t>(dt < 0 ? 0 : dt);
    o2_checkPlanningUpdate();
    o2_checkAlarms();
    o2_processTemperature();
    o2_checkDosage();
    o2_checkOpStatus();
    o2_processDosage();
    o2_check6sDosage();
    control_set_o2_control_set(o2ControlVar.dosRate);
}

// Stops a running planned dosage, makes the plan from today's date and then saves and publishes
// it. The planned mark is set even if the file could not be written, so planning is not repeated
// in every round.
err_code_t o2_planDosage(boolean_t) {
    o2_stopDosage();
    const T_o2_plan old = o2_plan;
    const bool had_plan = num(e_num_o2_is_planned) == O2_PLANNED;
    o2_make_plan(today(), dos_day(), &o2_plan);
    // Today's main dosage has run when the old plan moved it to a week from the new one.
    date_time_t week_later{};
    // Dosing day Friday, re-planned on that Friday after the main dosage: the old slot is already
    // next Friday at 0:00, the new one today at 0:00. Seven days added to the new one match the
    // old, so the old one stays.
    rtc_addDays(o2_plan.main, 7, &week_later);
    week_later.time = o2_plan.main.time;
    if (had_plan && same(old.main, week_later)) {
        o2_plan.main = old.main;
    }
    const err_code_t rc = plan_changed();
    dataserver_set_value(e_num_o2_is_planned, O2_PLANNED);
    return rc;
}

err_code_t o2_manualDosage() {
    if (pump_rate() <= 0) {
        log_error_("no active-oxygen manual dosage: pump rate 0 (%s)\n", __func__);
        return e_err_failure;
    }
    // A planned or add-on dosage that is running is given up for the manual one, not resumed
    // later.
    if (o2ControlSet.dosageActive && !o2ControlSet.manual) {
        // The third tells which planned dosage came last: up to 1 the main one, 2 the first
        // refresh, 3 the second. Its slot is set to its next date.
        const s16_t third = o2ControlSet.thirdOfWeek;
        o2_stopDosage();
        (third <= 1 ? move_main : third == 2 ? move_dos1 : move_dos2)();
    }
    // Mode 0 obeys the alarms; mode 1 marks a pump test.
    o2ControlSet.manualDosMode = 0;
    alarm_quitDelay();
    o2ControlSet.manual = TRUE;
    set_option(e_enum_o2_current_dos_dir, e_enum_val_dman);
    o2_initDosage(o2_get_manual_dos_amount(), e_event_o2_manual_dosage_started, e_no_item);
    return e_err_ok;
}

err_code_t o2_pumpTest() {
    const s16_t rate = pump_rate();
    if (option(e_enum_o2_pump_on) == e_enum_val_on || rate <= 0) {
        log_warning_("active-oxygen pump test refused: pump running or rate 0 (%s)\n", __func__);
        return e_err_failure;
    }
    // A second test started while the first is still pending must not replace the backup, or the
    // interrupted dosage would be overwritten by the test's own state.
    if (!o2BackupActive) {
        o2ControlSetBackup = o2ControlSet;
        o2ControlVarBackup = o2ControlVar;
        o2BackupActive = TRUE;
    }
    const s16_t minutes = num(e_num_o2_pump_test_time);
    T_o2_controlSet& s = o2ControlSet;
    T_o2_controlVar& v = o2ControlVar;
    s.manualDosMode = 1;
    s.manual = TRUE;
    s.dosageActive = TRUE;
    s.remainingTime = static_cast<s32_t>(minutes) * 60000;
    v.totalTime = s.remainingTime;
    // Amount expected from the test, rounded: a rate of 1000 for 5 minutes gives (5000 + 30) / 60
    // = 83.
    s.totalAmount = clamp16((static_cast<s32_t>(rate) * minutes + 30) / 60);
    v.restAmount = s.totalAmount;
    v.dosedAmount = 0;
    v.dosageContinued = FALSE;
    s.eventStarted = e_event_o2_manual_dosage_started;
    set_option(e_enum_o2_current_dos_dir, e_enum_val_dman);
    store_event(s.eventStarted, e_no_item, 0, s.totalAmount, 0);
    // With the backup active this saves the interrupted state and not the test, so a restart does
    // not bring the test back.
    store_state();
    return e_err_ok;
}

// Ends a pump test as well, since that is also marked manual. With nothing to stop it still
// answers 0.
err_code_t o2_stopManualDosage() {
    if (o2ControlSet.dosageActive && o2ControlSet.manual) {
        store_dosage_event(c_ev_stopped);
        o2_finishManualDosage();
    }
    return e_err_ok;
}

void o2_goToMainDos() {
    go_to(o2_plan.main);
}
void o2_goToDos1() {
    go_to(o2_plan.dos1);
}
void o2_goToDos2() {
    go_to(o2_plan.dos2);
}

// Without an active dosage the configured amount is given instead; the two functions below do the
// same.
s16_t o2_getCurrentDosTotal(s16_t) {
    return o2ControlSet.dosageActive ? o2ControlSet.totalAmount : num(e_num_o2_amount);
}
s16_t o2_getCurrentDosRest(s16_t) {
    return o2ControlSet.dosageActive ? o2ControlVar.restAmount : num(e_num_o2_amount);
}
s16_t o2_getDosedAmount(s16_t) {
    return o2ControlSet.dosageActive ? o2ControlVar.dosedAmount : num(e_num_o2_amount);
}
s16_t o2_getRemainingTime(s16_t) {
    // Rounded up to whole minutes: 61000 ms give 2, and a last millisecond still shows 1, so 0
    // means that nothing is left.
    const int64_t ms = o2ControlSet.remainingTime < 0 ? 0 : o2ControlSet.remainingTime;
    return clamp16((ms + 59999) / 60000);
}
s16_t o2_getT1(s16_t) {
    return average(1);
}
s16_t o2_getT2(s16_t) {
    return average(2);
}
s16_t o2_getT3(s16_t) {
    return average(3);
}
s16_t o2_getTWeek(s16_t) {
    return average(0);
}
s16_t o2_getDosRate(s16_t) {
    return o2ControlVar.dosRate;
}
// Unlike o2_getDosedAmount, this gives 0 when no dosage is active.
s16_t o2_getCurrentValue() {
    return o2ControlSet.dosageActive ? o2ControlVar.dosedAmount : 0;
}
// TRUE during a pump test too, as it sets the same two flags.
boolean_t o2_manualDosageActive() {
    return o2ControlSet.dosageActive && o2ControlSet.manual ? TRUE : FALSE;
}

s16_t o2_get_manual_dos_amount() {
    const s16_t amount = num(e_num_o2_amount);
    // The multiples are computed in 32 bits and clamped, so three times 20000 gives 32767. Any
    // other choice uses the separately set manual amount.
    switch (option(e_enum_o2_manual_dos_config)) {
    case e_enum_val_x1:
        return amount;
    case e_enum_val_x2:
        return clamp16(2 * static_cast<s32_t>(amount));
    case e_enum_val_x3:
        return clamp16(3 * static_cast<s32_t>(amount));
    default:
        return num(e_num_o2_manual_dos_amount);
    }
}

// Points at the live state, which later rounds change and which describes the test while a pump
// test runs. o2_get_plan hands out a copy instead.
const T_o2_controlSet* o2_get_control_set() {
    return &o2ControlSet;
}
const T_o2_controlVar* o2_get_control_var() {
    return &o2ControlVar;
}
const T_o2_averageTemperature* o2_get_average_temperature() {
    return &o2_averageTemperature;
}
void o2_get_plan(T_o2_plan* p_plan) {
    *p_plan = o2_plan;
}
