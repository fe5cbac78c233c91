// The alarm model. The table below is the whole set of alarms; its row is the alarm index.
// A step evaluates every row in order, noting each alarm's active state around its
// evaluator, so starts and ends are recorded exactly once, in the step in which they happen.
//
// Deviation kept on purpose: what holds dosing back (the start delay, flow and circulation,
// the latched dosing-time alarms) survives a restart of the program, which the watchdog does
// by design; otherwise a restart would dose again within seconds on a latched fault.
#include "Hmi_Session_request_if.h"
#include "Hmi_Session_thread_if.h"
#include "alarm_if.h"

#include "email_if.h"
#include "control_if.h"
#include "switchout_if.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "alarm_eval_if.h"
#include "btc_if.h"
#include "dataserver_if.h"
#include "email_if.h"
#include "eventlog_if.h"
#include "iop_if.h"

static void alarm_delayTime();
static void alarm_delay();

namespace {

constexpr boolean_t Y = TRUE;
constexpr boolean_t N = FALSE;

// The position of a row is part of the contract: alarm_getIndex computes it from the id by
// subtraction and never searches. A row inserted, moved or removed without changing those offsets
// makes status, delays and evaluator of one alarm answer for another.
constexpr std::array<T_alarmParameters, ALARM_NO_OF_ALARMS> C_alarmParameters = {{
    {e_num_al_delay_time, alarm_delayTime, 0, 0, Y, Y},
    {e_msg_al_delay, alarm_delay, 0, 0, Y, Y},
    {e_msg_al_flow, alarm_flow, 5, 5, N, N},
    {e_msg_al_circulation, alarm_circulation, 5, 5, N, N},
    {e_msg_al_ph_upper, alarm_phUpper, 10, 5, N, Y},
    {e_msg_al_ph_lower, alarm_phLower, 10, 5, N, Y},
    {e_msg_al_ph_level, alarm_always_invalid<e_msg_al_ph_level>, 5, 5, N, Y},
    {e_msg_al_ph_level_warning, alarm_always_invalid<e_msg_al_ph_level_warning>, 5, 0, N, Y},
    {e_msg_al_ph_dostime, alarm_phDosTime, 5, 5, Y, Y},
    {e_msg_al_cl_upper, alarm_clUpper, 10, 5, N, Y},
    {e_msg_al_cl_lower, alarm_clLower, 10, 5, N, Y},
    {e_msg_al_cl_level, alarm_clLevel, 5, 5, N, Y},
    {e_msg_al_cl_level_warning, alarm_clLevelWarning, 5, 0, N, Y},
    {e_msg_al_cl_dostime, alarm_clDosTime, 5, 5, Y, Y},
    {e_msg_al_br_upper, alarm_always_invalid<e_msg_al_br_upper>, 10, 5, N, Y},
    {e_msg_al_br_lower, alarm_always_invalid<e_msg_al_br_lower>, 10, 5, N, Y},
    {e_msg_al_br_level, alarm_always_invalid<e_msg_al_br_level>, 5, 5, N, Y},
    {e_msg_al_br_dostime, alarm_always_invalid<e_msg_al_br_dostime>, 5, 5, Y, Y},
    {e_msg_al_mv_upper, alarm_mvUpper, 10, 5, N, Y},
    {e_msg_al_mv_lower, alarm_mvLower, 10, 5, N, Y},
    {e_msg_al_mv_level, alarm_mvLevel, 5, 5, N, Y},
    {e_msg_al_mv_level_warning, alarm_mvLevelWarning, 5, 0, N, Y},
    {e_msg_al_mv_dostime, alarm_mvDosTime, 5, 5, Y, Y},
    {e_msg_al_o2_level, alarm_o2Level, 5, 5, N, Y},
    {e_msg_al_o2_level_warning, alarm_o2LevelWarning, 5, 0, N, Y},
    {e_msg_al_t_upper, alarm_always_invalid<e_msg_al_t_upper>, 10, 5, N, Y},
    {e_msg_al_t_lower, alarm_always_invalid<e_msg_al_t_lower>, 10, 5, N, Y},
    {e_msg_al_t1_upper, alarm_t1Upper, 10, 5, N, Y},
    {e_msg_al_t1_lower, alarm_t1Lower, 10, 5, N, Y},
    {e_msg_al_t2_upper, alarm_t2Upper, 10, 5, N, Y},
    {e_msg_al_t2_lower, alarm_t2Lower, 10, 5, N, Y},
    {e_msg_al_t3_upper, alarm_t3Upper, 10, 5, N, Y},
    {e_msg_al_t3_lower, alarm_t3Lower, 10, 5, N, Y},
    {e_msg_al_battery, alarm_battery, 10, 10, N, N},
    {e_msg_al_level_ph_plus, alarm_level_ph_plus, 5, 5, N, N},
    {e_msg_al_level_warning_ph_plus, alarm_level_warning_ph_plus, 5, 5, N, N},
    {e_msg_al_level_ph_minus, alarm_level_ph_minus, 5, 5, N, N},
    {e_msg_al_level_warning_ph_minus, alarm_level_warning_ph_minus, 5, 5, N, N},
    {e_msg_al_level_flock, alarm_level_flock, 5, 5, N, Y},
    {e_msg_al_out1_on_time, alarm_out1_on_time, 0, 0, Y, Y},
    {e_msg_al_out2_on_time, alarm_out2_on_time, 0, 0, Y, Y},
    {e_msg_al_out3_on_time, alarm_out3_on_time, 0, 0, Y, Y},
    {e_msg_al_out4_on_time, alarm_out4_on_time, 0, 0, Y, Y},
    {e_msg_al_out5_on_time, alarm_out5_on_time, 0, 0, Y, Y},
    {e_msg_al_out6_on_time, alarm_out6_on_time, 0, 0, Y, Y},
    {e_msg_al_out7_on_time, alarm_out7_on_time, 0, 0, Y, Y},
    {e_msg_al_out8_on_time, alarm_out8_on_time, 0, 0, Y, Y},
    {e_msg_al_out9_on_time, alarm_out9_on_time, 0, 0, Y, Y},
    {e_msg_al_out10_on_time, alarm_out10_on_time, 0, 0, Y, Y},
    {e_msg_al_btc_refill_time, alarm_btc_refill_time, 0, 0, Y, Y},
    {e_msg_al_in1_on, alarm_in1_on, 0, 0, N, Y},
    {e_msg_al_in1_off, alarm_in1_off, 0, 0, N, Y},
    {e_msg_al_in2_on, alarm_in2_on, 0, 0, N, Y},
    {e_msg_al_in2_off, alarm_in2_off, 0, 0, N, Y},
    {e_msg_al_in3_on, alarm_in3_on, 0, 0, N, Y},
    {e_msg_al_in3_off, alarm_in3_off, 0, 0, N, Y},
    {e_msg_al_in4_on, alarm_in4_on, 0, 0, N, Y},
    {e_msg_al_in4_off, alarm_in4_off, 0, 0, N, Y},
}};

// The table is constant, so the evaluators are copied to an array that can be changed.
// alarm_set_evaluator replaces entries there and takes the original back from the table.
constexpr std::array<T_alarm_evaluator, ALARM_NO_OF_ALARMS> table_evaluators() {
    std::array<T_alarm_evaluator, ALARM_NO_OF_ALARMS> out{};
    for (size_t row = 0; row < out.size(); row++) {
        out[row] = C_alarmParameters[row].function;
    }
    return out;
}

// The model's state: one record, owned here.
struct T_alarm_state {
    std::array<T_alarmStatus, ALARM_NO_OF_ALARMS> status{};
    std::array<T_alarm_evaluator, ALARM_NO_OF_ALARMS> evaluator = table_evaluators();
    std::array<T_alarmList, e_alarm_list_no_of> list{};
    // Set at the start of alarm_thread, before the evaluators run; the delays of
    // alarm_statusUpdate and the start delay both advance by it.
    s16_t timeSinceLastCallInMs = 0;
    // The rest of the start delay in milliseconds; 0 when none runs.
    s32_t delayCounter = 0;
    // Collected while the evaluators run, so it is complete only at the end of a step. Queries get
    // relayActiveLastStep instead, which changes once per step.
    boolean_t relayActive = FALSE;
    boolean_t relayActiveLastStep = FALSE;
    boolean_t requestAlarmPage = FALSE;
    boolean_t flashBacklight = FALSE;
    boolean_t startBuzzer = FALSE;
    // One flag for all readers: alarm_startMonitoring clears it, and so does the step in which the
    // last alarm goes. A reader that must not lose a change to another one compares
    // statusGeneration.
    boolean_t statusChanged = FALSE;
    u32_t statusGeneration = 0; // counts the changes statusChanged marks; never cleared
    s16_t lastNoOfAlarms = 0;
};
T_alarm_state s_alarm;

// An alarm's active or displayed state changed.
void status_changed() {
    s_alarm.statusChanged = TRUE;
    ++s_alarm.statusGeneration;
}

void relay_iop(s16_t output, boolean_t on) {
    if (on) {
        iop_d_out_set_on(output);
    } else {
        iop_d_out_set_off(output);
    }
}
void session_event(s16_t event) {
    Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(event));
}
// Acknowledging a dosing-time alarm restarts its channel's supervision.
void reset_dos_time(T_Hmi_item_id id) {
    switch (id) {
    case e_msg_al_ph_dostime:
        control_phResetDosTime();
        break;
    case e_msg_al_cl_dostime:
        control_clResetDosTime();
        break;
    case e_msg_al_mv_dostime:
        control_mvResetDosTime();
        break;
    default:
        break;
    }
}
void email(T_Hmi_item_id id, boolean_t start) {
    email_send_alarm(id, start, FALSE, nullptr);
}

T_alarmStatus* status_of(T_Hmi_item_id id) {
    const s16_t row = alarm_getIndex(id);
    return row < 0 ? nullptr : &s_alarm.status[row];
}

// An alarm that has ended stays displayed until it is acknowledged. One that is active stays
// displayed even when it is acknowledged, and an invalid one is not displayed in either case.
boolean_t displayed(const T_alarmStatus& s) {
    return s.isValid && (s.isActive || !s.isQuit) ? TRUE : FALSE;
}

// The room is tested before adding, because signed overflow is undefined. This needs dt not to be
// negative, which the clamp in alarm_thread ensures. Without the ceiling a condition lasting about
// 25 days would overflow the millisecond counter.
s32_t saturating_add(s32_t counter, s16_t dt) {
    return counter > std::numeric_limits<s32_t>::max() - dt ? std::numeric_limits<s32_t>::max()
                                                            : counter + dt;
}

s32_t setting(T_Hmi_item_id id, s16_t fallback) {
    return hmi_item::number(id, fallback);
}

s32_t set_delay_s(T_Hmi_item_id id, s16_t row) {
    // Flow and circulation share one configurable set delay, with the table's value as the
    // fallback. Their clear delay still comes from the table.
    if (id == e_msg_al_flow || id == e_msg_al_circulation) {
        return setting(e_num_al_cfg_delay_flow, C_alarmParameters[row].delaySet);
    }
    return C_alarmParameters[row].delaySet;
}

void store_alarm_event(T_Hmi_item_id event, T_Hmi_item_id id) {
    eventlog_store_event(0, event, TRUE, FALSE, id, e_no_item, e_no_item, e_no_item, e_no_item, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, nullptr);
}

T_Hmi_item_id list_msg(E_alarm_list list, s16_t i) {
    const T_alarmList& l = s_alarm.list[list];
    // noOfMsg may count past the three slots, see alarm_listAdd, so the index is checked against
    // both.
    return i >= 0 && i < l.noOfMsg && i < 3 ? l.msg[i] : static_cast<T_Hmi_item_id>(e_msg_al_list_empty);
}

struct T_canister {
    T_Hmi_item_id variable;
    std::array<T_Hmi_item_id, 3> empty; // e_no_item pads
    std::array<T_Hmi_item_id, 3> low;
};
constexpr std::array<T_canister, 4> c_canisters = {{
    {e_enum_var_ph_canister_level,
     {e_msg_al_ph_level, e_msg_al_level_ph_minus, e_msg_al_level_ph_plus},
     {e_msg_al_ph_level_warning, e_msg_al_level_warning_ph_minus, e_msg_al_level_warning_ph_plus}},
    {e_enum_var_cl_canister_level,
     {e_msg_al_cl_level, e_no_item, e_no_item},
     {e_msg_al_cl_level_warning, e_no_item, e_no_item}},
    {e_enum_var_mv_canister_level,
     {e_msg_al_mv_level, e_no_item, e_no_item},
     {e_msg_al_mv_level_warning, e_no_item, e_no_item}},
    {e_enum_var_o2_canister_level,
     {e_msg_al_o2_level, e_no_item, e_no_item},
     {e_msg_al_o2_level_warning, e_no_item, e_no_item}},
}};

boolean_t any_active(const std::array<T_Hmi_item_id, 3>& ids) {
    return std::any_of(ids.begin(), ids.end(), [](T_Hmi_item_id id) { return alarm_isActive(id); }) ? TRUE
                                                                                                    : FALSE;
}

void publish_canister_levels() {
    for (const T_canister& c : c_canisters) {
        // Empty wins over low when both are active. Full means that none of the listed alarms is
        // active, which includes alarms that are currently invalid.
        const E_Hmi_Enum_value_id level = any_active(c.empty) ? e_enum_val_level_empty
                                          : any_active(c.low) ? e_enum_val_level_low
                                                              : e_enum_val_level_full;
        Hmi_Enum_set_value_id(0, c.variable, level);
    }
}

void drive_relay() {
    E_Hmi_Enum_value_id use = e_enum_val_no;
    // When the setting is no or can't be read, the output is not written at all, neither on nor
    // off.
    if (Hmi_Enum_get_value_id(e_enum_alarm_use_relay, &use) == e_err_ok && use == e_enum_val_yes) {
        relay_iop(e_iop_d_out_rel_alarm, s_alarm.relayActive);
    }
}

void raise_session_events(s16_t count, bool changed) {
    // True in the one step in which the count falls to 0, because lastNoOfAlarms is updated below.
    // The event is therefore sent once and not in each quiet step that follows.
    if (count == 0 && s_alarm.lastNoOfAlarms != 0 && !alarm_isActive(e_msg_al_delay)) {
        s_alarm.statusChanged = FALSE;
        session_event(ALARM_EVENT_NO_MORE_ALARMS);
        Hmi_Session_stop_sound_alarm();
        Hmi_Session_stop_flash_backlight();
    } else {
        // The count alone is not enough: if one alarm goes in the same step as another starts, it
        // stays at 2, say, while the page has to show a different alarm.
        if (count != s_alarm.lastNoOfAlarms || changed) {
            session_event(ALARM_EVENT_PAGE_UPDATE);
        }
        if (count == 0) {
            Hmi_Session_stop_sound_alarm();
            Hmi_Session_stop_flash_backlight();
        }
    }
    s_alarm.lastNoOfAlarms = count;
    if (s_alarm.requestAlarmPage) {
        session_event(ALARM_EVENT_PAGE_REQUEST);
    }
    if (s_alarm.flashBacklight) {
        session_event(ALARM_EVENT_FLASH_REQUEST);
    }
    if (s_alarm.startBuzzer) {
        session_event(ALARM_EVENT_SOUND_REQUEST);
    }
}

// Ends an alarm that only acknowledgement releases (a latch), with its event and e-mail.
void end_latched(T_alarmStatus& s, T_Hmi_item_id id) {
    // Cleared directly and not by alarm_setInactive, so the change is signalled by the comparison
    // at the end of alarm_setQuit. As the row is already inactive at the next step, alarm_thread
    // sees no transition and does not record a second end.
    s.isActive = FALSE;
    alarm_recordEnd(id);
}

// ---- Kept across a restart ----

constexpr const c8_t* c_kept_staging = "/var/run/hmi_alarms.new";
// This order is also the order of the lines in the file. kept_parse expects the same ids in the
// same places, so changing the list makes a file written before unreadable, and the whole start
// delay runs.
constexpr std::array<T_Hmi_item_id, 5> c_kept_rows = {e_msg_al_flow, e_msg_al_circulation, e_msg_al_ph_dostime,
                                                      e_msg_al_cl_dostime, e_msg_al_mv_dostime};
constexpr s32_t c_kept_delay_max_s = 300 * 60; // the longest start delay the setting allows
// Ample for the format: "delay 18000" and five lines such as "2003 1 0" take 57 bytes with their
// line ends.
constexpr size_t c_kept_max_bytes = 256;

struct T_kept {
    s32_t delay_s = 0; // the rest of the start delay, whole seconds rounded up
    std::array<bool, c_kept_rows.size()> active{}, quit{};
    // Compares the delay and both flag arrays, which is how keep decides whether a write is
    // needed.
    bool operator==(const T_kept&) const = default;
};
T_kept s_kept_last;
bool s_kept_written = false;

T_kept kept_now() {
    T_kept k;
    // Rounding up keeps a delay that still runs from being stored as none: 1 ms left gives 1,
    // 59999 ms gives 60.
    k.delay_s = s_alarm.delayCounter > 0 ? (s_alarm.delayCounter + 999) / 1000 : 0;
    for (size_t i = 0; i < c_kept_rows.size(); i++) {
        const T_alarmStatus& st = s_alarm.status[alarm_getIndex(c_kept_rows[i])];
        k.active[i] = st.isActive == TRUE;
        k.quit[i] = st.isQuit == TRUE;
    }
    return k;
}

// "delay S", then "ID ACTIVE QUIT" per kept row, in the table's order.
std::string kept_text(const T_kept& k) {
    std::string text = "delay " + std::to_string(k.delay_s) + "\n";
    for (size_t i = 0; i < c_kept_rows.size(); i++) {
        text += std::to_string(c_kept_rows[i]) + " " + (k.active[i] ? "1" : "0") + " " + (k.quit[i] ? "1" : "0") +
                "\n";
    }
    return text;
}

// The whole file or nothing: a short, long or foreign file is no state to resume.
bool kept_parse(const std::string& text, T_kept* p_kept) {
    std::istringstream in(text);
    std::string word;
    T_kept k;
    // The upper bound also protects restore, which multiplies by 1000: 18000 s become 18000000 ms,
    // well inside 32 bits. A number too large for the type fails the extraction and is refused as
    // well.
    if (!(in >> word >> k.delay_s) || word != "delay" || k.delay_s < 0 || k.delay_s > c_kept_delay_max_s) {
        return false;
    }
    for (size_t i = 0; i < c_kept_rows.size(); i++) {
        long id = 0, active = 0, quit = 0;
        if (!(in >> id >> active >> quit) || id != c_kept_rows[i] || (active != 0 && active != 1) ||
            (quit != 0 && quit != 1)) {
            return false;
        }
        k.active[i] = active == 1;
        k.quit[i] = quit == 1;
    }
    // Anything but white space after the last row refuses the file. The caller's record is written
    // only after this test, so a refused file never leaves it half filled.
    if (in >> word) {
        return false;
    }
    *p_kept = k;
    return true;
}

// Writes the kept state when it differs from what was written last (a failed write is logged
// by the writer and tried again at the next change).
void keep() {
    const T_kept k = kept_now();
    // Called at the end of each step, so this test is what keeps the file from being written every
    // time. While the start delay runs, the whole seconds change and the file is written about
    // once a second.
    if (s_kept_written && k == s_kept_last) {
        return;
    }
    s_kept_last = k;
    s_kept_written = true;
    const std::string text = kept_text(k);
    dataserver_write_durable(board_path(c_kept_staging).c_str(), board_path(ALARM_KEPT_FILE).c_str(),
                             reinterpret_cast<const u8_t*>(text.data()), text.size());
}

void restore(const T_kept& k) {
    if (k.delay_s > 0) {
        // The counter is set before the two rows are activated, as in alarm_startDelay, so the
        // rows never show a delay with no time left.
        s_alarm.delayCounter = k.delay_s * 1000;
        alarm_setActive(e_msg_al_delay);
        alarm_setActive(e_num_al_delay_time);
    }
    for (size_t i = 0; i < c_kept_rows.size(); i++) {
        T_alarmStatus& st = s_alarm.status[alarm_getIndex(c_kept_rows[i])];
        // Both flags are written directly, because alarm_setActive would clear isQuit and ask for
        // an acknowledgement already given: a kept "2003 1 1" comes back active and acknowledged.
        st.isActive = k.active[i] ? TRUE : FALSE;
        st.isQuit = k.quit[i] ? TRUE : FALSE;
        st.alarmCondition = st.isActive; // its condition held when the program ended
    }
}

// After a restart: the kept state, or the whole start delay when the file cannot be read.
// No file: nothing was kept (the program before ran without it), the start is clean.
void resume_kept() {
    std::ifstream in(board_path(ALARM_KEPT_FILE));
    if (!in) {
        return;
    }
    // One byte more than allowed is requested, so a file that is too long betrays itself by its
    // length: 257 characters read fail the test below, while a file of exactly 256 passes it.
    std::string text(c_kept_max_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    T_kept k;
    if (text.size() <= c_kept_max_bytes && kept_parse(text, &k)) {
        restore(k);
        return;
    }
    log_error_("%s unreadable: the start delay runs (%s)\n", ALARM_KEPT_FILE, "alarm_init");
    alarm_startDelay();
}

// The alarms whose acknowledgement lets dosing go on at once. Flow and circulation are not among
// them, because alarm_setQuit leaves their active state alone and they go on holding dosing back.
bool restarts_dosing(T_Hmi_item_id id) {
    return id == e_msg_al_delay || id == e_msg_al_ph_dostime || id == e_msg_al_cl_dostime ||
           id == e_msg_al_mv_dostime;
}

} // namespace

// ---- Index mapping ----

s16_t alarm_getIndex(T_Hmi_item_id id) {
    // The remaining-time item has an id far from the others, so its row is fixed by hand.
    if (id == e_num_al_delay_time) {
        return 0;
    }
    if (id >= e_msg_al_delay && id <= e_msg_al_btc_refill_time) {
        // The ids of this block follow one another in the table's order: 2002 gives row 1, 2003
        // gives row 2.
        return static_cast<s16_t>(id - 2001);
    }
    if (id >= e_msg_al_in1_on && id <= e_msg_al_in4_off) {
        // The digital inputs are a second block of ids placed right behind the first one in the
        // table: 2177 gives row 50.
        return static_cast<s16_t>(id - 2127);
    }
    // Callers must test for a negative row before they index the table or the status array with
    // it.
    return -1;
}

T_Hmi_item_id alarm_getItemId(s16_t index) {
    return index >= 0 && index < ALARM_NO_OF_ALARMS ? C_alarmParameters[index].alarmId
                                                    : static_cast<T_Hmi_item_id>(e_no_item);
}

const T_alarmParameters* alarm_getParameters(T_Hmi_item_id id) {
    const s16_t row = alarm_getIndex(id);
    return row < 0 ? nullptr : &C_alarmParameters[row];
}

// ---- Queries ----

boolean_t alarm_isValid(T_Hmi_item_id id) {
    const T_alarmStatus* s = status_of(id);
    return s != nullptr && s->isValid ? TRUE : FALSE;
}

boolean_t alarm_isActive(T_Hmi_item_id id) {
    const T_alarmStatus* s = status_of(id);
    return s != nullptr && s->isValid && s->isActive ? TRUE : FALSE;
}

boolean_t alarm_isQuit(T_Hmi_item_id id) {
    const T_alarmStatus* s = status_of(id);
    // An unknown or invalid alarm counts as acknowledged, since there is nothing to confirm.
    return s == nullptr || !s->isValid || s->isQuit ? TRUE : FALSE;
}

err_code_t alarm_isDisplayed(T_Hmi_item_id id, boolean_t* p_displayed) {
    const T_alarmStatus* s = status_of(id);
    *p_displayed = s != nullptr ? displayed(*s) : FALSE;
    return s != nullptr ? e_err_ok : e_err_range;
}

// The start delay counts as a flow alarm here, so a caller that waits for flow also waits for the
// delay to run out.
boolean_t alarm_flowAlarm() {
    return alarm_isActive(e_msg_al_flow) || alarm_isActive(e_msg_al_delay) ||
                   alarm_isActive(e_msg_al_circulation)
               ? TRUE
               : FALSE;
}

boolean_t alarm_collective_alarm() {
    return s_alarm.relayActiveLastStep;
}

s16_t alarm_getDelayTime() {
    // Minutes begun, not minutes completed: 299999 ms give 5, 59999 ms give 1. The result is 1
    // even with no delay running, so it can't be used to tell whether one is.
    return static_cast<s16_t>(s_alarm.delayCounter / 60000 + 1);
}

T_Hmi_item_id alarm_phListMsg(s16_t i) {
    return list_msg(e_alarm_list_ph, i);
}
T_Hmi_item_id alarm_clListMsg(s16_t i) {
    return list_msg(e_alarm_list_cl, i);
}
T_Hmi_item_id alarm_mvListMsg(s16_t i) {
    return list_msg(e_alarm_list_mv, i);
}
T_Hmi_item_id alarm_o2ListMsg(s16_t i) {
    return list_msg(e_alarm_list_o2, i);
}
T_Hmi_item_id alarm_tListMsg(s16_t i) {
    return list_msg(e_alarm_list_t, i);
}

err_code_t alarm_get_alarm_stat_and_param(T_Hmi_item_id id, T_alarmStatus* p_status,
                                          T_alarmParameters* p_param) {
    // The remaining-time item is refused although it has a row. On refusal neither record is
    // written; on success only the three status flags, the id and quitRequired are filled, and the
    // other fields keep what the caller had in them.
    const s16_t row = id == e_num_al_delay_time ? -1 : alarm_getIndex(id);
    if (row < 0) {
        log_info_("Trapped into id : %i", id);
        return e_err_failure;
    }
    const T_alarmStatus& s = s_alarm.status[row];
    p_status->isValid = s.isValid;
    p_status->isActive = s.isActive;
    p_status->isQuit = s.isQuit;
    p_param->alarmId = C_alarmParameters[row].alarmId;
    p_param->quitRequired = C_alarmParameters[row].quitRequired;
    return e_err_ok;
}

err_code_t alarm_startMonitoring() {
    s_alarm.statusChanged = FALSE;
    return e_err_ok;
}

boolean_t alarm_isStatusChanged() {
    return s_alarm.statusChanged;
}

u32_t alarm_statusGeneration() {
    return s_alarm.statusGeneration;
}

// ---- State primitives ----

void alarm_setActive(T_Hmi_item_id id) {
    T_alarmStatus* s = status_of(id);
    // Nothing happens while the alarm is already active. Evaluators call this in each step in
    // which the condition holds, and without the test every one of those calls would undo the
    // acknowledgement.
    if (s != nullptr && !s->isActive) {
        s->isQuit = FALSE; // every activation needs a new acknowledgement
        s->isActive = TRUE;
        status_changed();
    }
}

void alarm_setInactive(T_Hmi_item_id id) {
    T_alarmStatus* s = status_of(id);
    // isQuit is left as it is, so an alarm that ends before anyone has acknowledged it goes on
    // being displayed.
    if (s != nullptr && s->isActive) {
        s->isActive = FALSE;
        status_changed();
    }
}

static void set_validity(T_Hmi_item_id id, boolean_t valid) {
    T_alarmStatus* s = status_of(id);
    if (s == nullptr || s->isValid == valid) {
        return;
    }
    const boolean_t before = displayed(*s);
    // Both directions drop the active state, so an alarm that becomes valid again starts inactive
    // and has to be raised anew. isQuit is kept: one that was still unacknowledged is displayed
    // again as soon as it is valid.
    s->isActive = FALSE;
    s->isValid = valid;
    if (displayed(*s) != before) {
        status_changed();
    }
}

void alarm_setValid(T_Hmi_item_id id) {
    set_validity(id, TRUE);
}

void alarm_setInvalid(T_Hmi_item_id id) {
    set_validity(id, FALSE);
}

// Turns a raw condition into a state that changes only after the condition has held for its delay.
// With a set delay of 5 s and steps of 100 ms, the step that brings the condition just clears the
// counters, and the 50th step after it reaches 5000 and activates the alarm. If the condition
// flips before that, counting starts again from 0.
void alarm_statusUpdate(T_Hmi_item_id id, boolean_t condition) {
    const s16_t row = alarm_getIndex(id);
    if (row < 0) {
        return;
    }
    T_alarmStatus& s = s_alarm.status[row];
    if (condition != s.alarmCondition) {
        // the state never changes in the step in which the condition changes
        s.alarmCondition = condition;
        s.delaySetCounter = 0;
        s.delayClearCounter = 0;
        return;
    }
    if (condition) {
        s.delaySetCounter = saturating_add(s.delaySetCounter, s_alarm.timeSinceLastCallInMs);
        // A delay of 0 is met as soon as the condition is seen unchanged, that is in the second
        // step.
        if (s.delaySetCounter >= set_delay_s(id, row) * 1000) {
            alarm_setActive(id);
        }
    } else {
        s.delayClearCounter = saturating_add(s.delayClearCounter, s_alarm.timeSinceLastCallInMs);
        if (s.delayClearCounter >= C_alarmParameters[row].delayClear * 1000) {
            alarm_setInactive(id);
        }
    }
}

// ---- Start delay ----

void alarm_startDelay() {
    // One millisecond less than whole minutes, because alarm_getDelayTime adds one to the minutes
    // completed: a setting of 5 gives 299999 ms, which shows as 5 and not as 6.
    s_alarm.delayCounter = 60000 * setting(e_num_al_cfg_power_on_delay, 5) - 1;
    alarm_setActive(e_msg_al_delay);
    alarm_setActive(e_num_al_delay_time);
}

void alarm_quitDelay() {
    s_alarm.delayCounter = 0;
    // Rows 0 and 1 are the two faces of the start delay and must end together. When the countdown
    // gets here from row 0's evaluator, row 1 is inactive before alarm_thread comes to it, so the
    // end is noted once and not twice.
    for (s16_t row : {0, 1}) {
        s_alarm.status[row].isActive = FALSE;
        s_alarm.status[row].isQuit = TRUE;
    }
    status_changed();
}

static void alarm_delayTime() {
    if (s_alarm.delayCounter > 0) {
        s_alarm.delayCounter -= s_alarm.timeSinceLastCallInMs;
        // The last step is usually longer than what is left and takes the counter below zero. The
        // value is published once more after the end, and is then 1.
        if (s_alarm.delayCounter < 1) {
            s_alarm.delayCounter = 0;
            alarm_quitDelay();
        }
        dataserver_set_value(e_num_al_delay_time, alarm_getDelayTime());
    }
}

// Row 1 needs no evaluator of its own: alarm_startDelay raises it and alarm_quitDelay, called by
// row 0's countdown or an acknowledgement, ends it.
static void alarm_delay() {}

// ---- Acknowledgement ----

void alarm_setQuit(T_Hmi_item_id id) {
    T_alarmStatus* s = status_of(id);
    // An alarm already acknowledged is left alone, so a repeated request does not restart the
    // dosing supervision or record another end.
    if (s == nullptr || s->isQuit) {
        return;
    }
    // Taken before isQuit changes, to be compared with the state after all the branches below.
    const boolean_t before = displayed(*s);
    s->isQuit = TRUE;
    switch (id) {
    case e_msg_al_delay:
        alarm_quitDelay();
        break;
    case e_msg_al_flow:
    case e_msg_al_circulation:
        if (!s->isActive) {
            alarm_recordEnd(id); // it ended unacknowledged: the end counts from now
        }
        break;
    case e_msg_al_ph_dostime:
    case e_msg_al_cl_dostime:
    case e_msg_al_mv_dostime:
        reset_dos_time(id);
        end_latched(*s, id);
        break;
    case e_msg_al_btc_refill_time:
        btc_quit_refill_time_alarm();
        end_latched(*s, id);
        break;
    default:
        if (id >= e_msg_al_out1_on_time && id <= e_msg_al_out10_on_time) {
            // Outputs are numbered from 0 here: out1 gives 0 and out10 gives 9. This relies on the
            // ten ids following one another.
            switchout_quit_on_period_alarm(static_cast<s16_t>(id - e_msg_al_out1_on_time));
            end_latched(*s, id);
        }
        break;
    }
    // Acknowledging an ordinary alarm that is still active changes nothing in what is displayed,
    // so no change is signalled for it.
    if (displayed(*s) != before) {
        status_changed();
    }
}

err_code_t alarm_setQuit_checked(T_Hmi_item_id id, s16_t session, boolean_t may_restart_dosing) {
    if (alarm_getIndex(id) < 0) {
        return e_err_range;
    }
    // Session 0 is the local panel, given only to the loopback client.
    if (session != 0 && restarts_dosing(id) && !alarm_isQuit(id) && !may_restart_dosing) {
        // An alarm that is already acknowledged never gets here, because acknowledging it again
        // has no effect and needs no permission. The refusal differs from the range error above,
        // so a caller can tell the two apart.
        log_warning_("alarm_setQuit_checked: session %d may not acknowledge %d", session, id);
        return 1;
    }
    alarm_setQuit(id);
    return e_err_ok;
}

void alarm_setNotQuit(T_Hmi_item_id id) {
    T_alarmStatus* s = status_of(id);
    if (s == nullptr || !s->isQuit) {
        return;
    }
    const boolean_t before = displayed(*s);
    // An alarm that has ended is displayed again by this, while for an active one the display
    // stays the same.
    s->isQuit = FALSE;
    if (displayed(*s) != before) {
        status_changed();
    }
}

// Stores the event and sends the e-mail without checking the alarm's state, so each caller has to
// make sure that it reports an end once.
void alarm_recordEnd(T_Hmi_item_id id) {
    store_alarm_event(e_event_alarm_end, id);
    email(id, FALSE);
}

// ---- For the evaluators ----

s16_t alarm_stepMs() {
    return s_alarm.timeSinceLastCallInMs;
}
// This request and the three below can only be raised during a step, not withdrawn. alarm_thread
// clears all four before the first evaluator runs, so an evaluator has to ask again in each step
// in which it wants the effect.
void alarm_requestRelay() {
    s_alarm.relayActive = TRUE;
}
void alarm_requestAlarmPage() {
    s_alarm.requestAlarmPage = TRUE;
}
void alarm_requestFlashBacklight() {
    s_alarm.flashBacklight = TRUE;
}
void alarm_requestBuzzer() {
    s_alarm.startBuzzer = TRUE;
}
void alarm_pageUpdate() {
    session_event(ALARM_EVENT_PAGE_UPDATE);
}

void alarm_listAdd(E_alarm_list list, T_Hmi_item_id msg) {
    if (list < 0 || list >= e_alarm_list_no_of) {
        return;
    }
    T_alarmList& l = s_alarm.list[list];
    // Slot 0 is the heading, and a step starts with noOfMsg at 1. Messages A and B go to slots 1
    // and 2; a third is not stored but takes the count to 4, from which alarm_thread knows to
    // replace B by the "more" entry.
    if (l.noOfMsg < 3) {
        l.msg[l.noOfMsg] = msg;
    }
    // The count stops at the type's maximum; wrapping to 0 would make a crowded list look empty
    // and let the next message overwrite the heading.
    if (l.noOfMsg < std::numeric_limits<u8_t>::max()) {
        l.noOfMsg++;
    }
}

void alarm_listOverride(T_Hmi_item_id msg) {
    for (T_alarmList& l : s_alarm.list) {
        // Discards what earlier rows have added, so each list shows the heading and this message.
        // Messages added by later rows still follow in slot 2, which makes the order of the table
        // matter.
        l.noOfMsg = 2;
        l.msg[1] = msg;
    }
}

// ---- Life cycle and step ----

err_code_t alarm_init() {
    // Status, counters and relay flags start afresh, and this has to come before resume_kept puts
    // the kept rows back. Replaced evaluators and statusGeneration are not touched, so they
    // outlast a second call.
    for (T_alarmStatus& s : s_alarm.status) {
        s = T_alarmStatus{FALSE, TRUE, FALSE, TRUE, 0, 0};
    }
    s_alarm.delayCounter = 0;
    s_alarm.relayActive = s_alarm.relayActiveLastStep = FALSE;
    s_alarm.lastNoOfAlarms = 0;
    s_alarm.statusChanged = FALSE;
    // The marker exists when the process was restarted since the board booted.
    if (access(board_path("/var/run/RUNNING").c_str(), F_OK) != 0) {
        alarm_startDelay();
    } else {
        resume_kept();
    }
    s_kept_written = false; // this start's state replaces what an earlier one left
    keep();
    return e_err_ok;
}

err_code_t alarm_set_evaluator(T_Hmi_item_id id, T_alarm_evaluator evaluator) {
    const s16_t row = alarm_getIndex(id);
    if (row < 0) {
        return e_err_range;
    }
    // nullptr puts the table's own evaluator back.
    s_alarm.evaluator[row] = evaluator != nullptr ? evaluator : C_alarmParameters[row].function;
    return e_err_ok;
}

void alarm_thread(s16_t dt_ms) {
    // A negative time counts as 0 and a long stall as ALARM_MAX_STEP_MS at most, so a late call
    // can't use up a whole delay in one step.
    s_alarm.timeSinceLastCallInMs = std::clamp<s16_t>(dt_ms, 0, ALARM_MAX_STEP_MS);
    s_alarm.relayActive = s_alarm.requestAlarmPage = s_alarm.flashBacklight = s_alarm.startBuzzer = FALSE;
    for (T_alarmList& l : s_alarm.list) {
        l = T_alarmList{1, {e_msg_al_list_ok, 0, 0}};
    }
    s16_t count = 0;
    bool changed = false;
    for (s16_t row = 0; row < ALARM_NO_OF_ALARMS; row++) {
        const T_Hmi_item_id id = C_alarmParameters[row].alarmId;
        // alarm_isActive also looks at validity, so an alarm that its evaluator makes invalid
        // while it is active counts as ended and gets its end recorded.
        const boolean_t before = alarm_isActive(id);
        if (s_alarm.evaluator[row] != nullptr) {
            s_alarm.evaluator[row]();
        }
        const boolean_t after = alarm_isActive(id);
        // The start delay records no start; flow and circulation record their own ends.
        // Row 0 (4039) running out is the start delay's end, logged under 2002.
        if (!before && after) {
            changed = true;
            if (id > e_msg_al_delay) {
                store_alarm_event(e_event_alarm_start, id);
                email(id, TRUE);
            }
        } else if (before && !after) {
            changed = true;
            if (id > e_msg_al_circulation) {
                alarm_recordEnd(id);
            }
        }
        // Counts what is displayed, not what is active: an alarm that has ended but is not
        // acknowledged still keeps the count above 0.
        if (displayed(s_alarm.status[row])) {
            count++;
        }
    }
    // Headings are settled only after all rows have run, because any evaluator may still add to a
    // list or override it.
    for (T_alarmList& l : s_alarm.list) {
        if (l.noOfMsg > 1) {
            l.msg[0] = e_msg_al_list_alarms;
        }
        if (l.noOfMsg > 3) {
            l.msg[2] = e_msg_al_list_more;
        }
    }
    raise_session_events(count, changed);
    drive_relay();
    // Published after the last evaluator, so alarm_collective_alarm never sees a half-collected
    // request, even when an evaluator asks during the step.
    s_alarm.relayActiveLastStep = s_alarm.relayActive;
    publish_canister_levels();
    // Last in the step, so that the file holds the states this step has ended with.
    keep();
}

boolean_t alarm_d_in_read(s16_t index) {
    return iop_d_in_get_value(index);
}
