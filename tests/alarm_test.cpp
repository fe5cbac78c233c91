// The alarm model: index range, debounce, start delay, acknowledgement, events, lists, the
// collective relay and the session events, against the real item store and event log.
// Conditions come from test evaluators put in place of the table's, so every step runs the
// real model; its neighbours are link-time doubles that record the calls; time is stepped by
// hand.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Session_thread_if.h"
#include "alarm_events.h"
#include "alarm_if.h"
#include "board_root.h"
#include "btc_if.h"
#include "control_if.h"
#include "dataserver_if.h"
#include "email_if.h"
#include "eventlog_if.h"
#include "iop_if.h"
#include "switchout_if.h"

namespace {

// Raw conditions fed by the test evaluators, by row.
std::array<boolean_t, ALARM_NO_OF_ALARMS> s_condition{};

// An evaluator takes no arguments, so the alarm id has to be a template argument: each
// instantiation is a function of its own that feeds one row.
template <T_Hmi_item_id id> void follow_condition() {
    // The raw condition goes in undebounced and the model applies the set and clear delays. The id
    // must belong to an alarm row, because alarm_getIndex answers -1 for others and that would
    // index outside the array.
    alarm_statusUpdate(id, s_condition[alarm_getIndex(id)]);
}

// What the model asked of its links.
struct T_calls {
    // Output number and commanded state in call order. Repeated commands are kept as separate
    // entries, so a test can tell one command per step from several.
    std::vector<std::pair<s16_t, bool>> relay;
    std::vector<s16_t> events;
    int stop_sound = 0;
    int stop_flash = 0;
    // The alarm id and whether the mail reports a start (true) or an end (false).
    std::vector<std::pair<T_Hmi_item_id, bool>> emails;
    // The reset functions take no argument, so their doubles store the id of the alarm they belong
    // to; a case can then compare this list directly with the alarm it acknowledged.
    std::vector<T_Hmi_item_id> dos_resets;
    // Zero-based output numbers: acknowledging the on-time alarm of output 1 gives 0, that of
    // output 10 gives 9.
    std::vector<s16_t> output_quits;
    int btc_quits = 0;
    // Values the model reads back, unlike the other members, which are recorded. TRUE at index 0
    // means flow is present, so a fresh T_calls stands for a plant with flow.
    std::array<boolean_t, 9> inputs{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
};
// Global because the doubles are free functions with no fixture to reach. Assigning T_calls{}
// clears the records and also puts the inputs back to TRUE, so a test must do that before it
// changes an input, not after.
T_calls s_calls;

} // namespace

// ---- Link-time doubles: what the model asks of its neighbours is recorded -----------------

err_code_t iop_d_out_set_on(s16_t output) {
    s_calls.relay.emplace_back(output, true);
    return e_err_ok;
}
err_code_t iop_d_out_set_off(s16_t output) {
    s_calls.relay.emplace_back(output, false);
    return e_err_ok;
}
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    s_calls.events.push_back(static_cast<s16_t>(event));
}
void Hmi_Session_stop_sound_alarm() {
    s_calls.stop_sound++;
}
void Hmi_Session_stop_flash_backlight() {
    s_calls.stop_flash++;
}
// Just the id and the start flag are recorded; the other two arguments are left unnamed because no
// case checks them.
err_code_t email_send_alarm(T_Hmi_item_id id, boolean_t start, boolean_t, T_Hmi_item*) {
    s_calls.emails.emplace_back(id, start);
    return e_err_ok;
}
void control_phResetDosTime() {
    s_calls.dos_resets.push_back(e_msg_al_ph_dostime);
}
void control_clResetDosTime() {
    s_calls.dos_resets.push_back(e_msg_al_cl_dostime);
}
void control_mvResetDosTime() {
    s_calls.dos_resets.push_back(e_msg_al_mv_dostime);
}
err_code_t switchout_quit_on_period_alarm(s16_t output) {
    s_calls.output_quits.push_back(output);
    return e_err_ok;
}
void btc_quit_refill_time_alarm() {
    s_calls.btc_quits++;
}
boolean_t iop_d_in_get_value(s16_t index) {
    // at() throws for an index outside 0 to 8, so a read of an input the array does not hold fails
    // the test instead of returning stray memory.
    return s_calls.inputs.at(index);
}

namespace {

// Time moves only through these calls: dt is what the model is told has passed, whatever the real
// time. With the default step of 100 ms, step(50) stands for 5 s.
void step(int n = 1, s16_t dt = ALARM_STEP_MS) {
    for (int k = 0; k < n; k++) {
        alarm_thread(dt);
    }
}

boolean_t displayed(T_Hmi_item_id id) {
    // Starts as FALSE and the return code is dropped, so an id the model refuses reads as not
    // displayed.
    boolean_t d = FALSE;
    alarm_isDisplayed(id, &d);
    return d;
}

// The root directory, item store and event log live for the whole suite, while the model is
// started afresh for each case. A setting changed by one case is therefore still there in the next
// unless SetUp or the case itself puts it back.
class AlarmTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init();
        Hmi_Enum_init();
        eventlog_set_save_pause_ms(0);
        eventlog_load();
    }
    static void TearDownTestSuite() {
        // Both waits come before the root is deleted, so that pending saves have finished while
        // their directory still exists.
        eventlog_wait_saves();
        dataserver_wait_saves();
        delete root_;
    }
    // The order matters: records and conditions are cleared before the model starts, and the event
    // log is emptied last so that nothing logged during the preparation counts in the case. The
    // evaluators set here stay in place over later restart calls, which is why cases can restart
    // the model and go on feeding conditions.
    void SetUp() override {
        s_calls = T_calls{};
        s_condition.fill(FALSE);
        restart(true);
        // These nine rows are driven by s_condition; the other rows keep the table's own
        // evaluators. An id added here also needs its own case in evaluator_of.
        for (T_Hmi_item_id id : {e_msg_al_flow, e_msg_al_circulation, e_msg_al_ph_upper,
                                 e_msg_al_cl_level_warning, e_msg_al_ph_dostime, e_msg_al_level_ph_minus,
                                 e_msg_al_level_warning_ph_plus, e_msg_al_cl_level, e_msg_al_in1_on}) {
            ASSERT_EQ(alarm_set_evaluator(id, evaluator_of(id)), e_err_ok);
        }
        ASSERT_EQ(dataserver_set_value(e_num_al_cfg_delay_flow, 5), e_err_ok);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_alarm_use_relay, e_enum_val_yes), e_err_ok);
        eventlog_reset();
    }
    void TearDown() override {
        // A null evaluator gives the row back to the table's own one. The loop covers the whole
        // table because some cases also replace evaluators of rows that SetUp leaves alone.
        for (s16_t row = 0; row < ALARM_NO_OF_ALARMS; row++) {
            alarm_set_evaluator(alarm_getItemId(row), nullptr);
        }
    }
    // A start after power-on (no marker) or after a restart of the process (marker present);
    // each case starts with nothing kept by a program before it, unless it says so.
    static void restart(bool marker, bool resume_kept = false) {
        // The marker and the kept file must be in their final state before alarm_init runs, since
        // that is when the model decides between power-on and restart and takes over what was
        // kept.
        const std::string path = root_->path() + "/var/run/RUNNING";
        if (marker) {
            std::ofstream(path).flush();
        } else {
            std::filesystem::remove(path);
        }
        if (!resume_kept) {
            std::filesystem::remove(root_->path() + ALARM_KEPT_FILE);
        }
        alarm_init();
    }
    // A template argument must be a constant, so this switch maps a run-time id to its
    // instantiation. Ids without a case fall to the default, which feeds the row of
    // e_msg_al_in1_on and not their own.
    static T_alarm_evaluator evaluator_of(T_Hmi_item_id id) {
        switch (id) {
        case e_msg_al_flow:
            return follow_condition<e_msg_al_flow>;
        case e_msg_al_circulation:
            return follow_condition<e_msg_al_circulation>;
        case e_msg_al_ph_upper:
            return follow_condition<e_msg_al_ph_upper>;
        case e_msg_al_cl_level_warning:
            return follow_condition<e_msg_al_cl_level_warning>;
        case e_msg_al_ph_dostime:
            return follow_condition<e_msg_al_ph_dostime>;
        case e_msg_al_level_ph_minus:
            return follow_condition<e_msg_al_level_ph_minus>;
        case e_msg_al_level_warning_ph_plus:
            return follow_condition<e_msg_al_level_warning_ph_plus>;
        case e_msg_al_cl_level:
            return follow_condition<e_msg_al_cl_level>;
        default:
            return follow_condition<e_msg_al_in1_on>;
        }
    }
    // Changes nothing in the model by itself: the evaluator picks the value up in the next step,
    // and the delays count from there.
    static void set(T_Hmi_item_id id, bool on) { s_condition[alarm_getIndex(id)] = on ? TRUE : FALSE; }

    static T_test_root* root_;
};
T_test_root* AlarmTest::root_ = nullptr;

// ---- Index range ----

TEST_F(AlarmTest, IndexMapsAlarmIdsAndRejectsEverythingElse) {
    // The symbolic ids are the ends of the accepted ranges and the plain numbers lie outside them.
    // Rows 49 and 50 are neighbours although their ids are not: 2051 and 2176 lie between them and
    // must give -1.
    struct {
        T_Hmi_item_id id;
        s16_t row;
    } const cases[] = {
        {e_num_al_delay_time, 0},
        {e_msg_al_delay, 1},
        {e_msg_al_btc_refill_time, 49},
        {e_msg_al_in1_on, 50},
        {e_msg_al_in4_off, 57},
        {2001, -1},
        {2051, -1},
        {2052, -1},
        {2126, -1},
        {2128, -1},
        {2176, -1},
        {2185, -1},
        {4038, -1},
        {4040, -1},
        {e_no_item, -1},
        {0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alarm_getIndex(c.id), c.row) << c.id;
    }
    // The round trip covers the rows the table above leaves out. It also shows that no two rows
    // share an id, because alarm_getIndex could return just one of them and the check would fail
    // for the other.
    for (s16_t row = 0; row < ALARM_NO_OF_ALARMS; row++) {
        EXPECT_EQ(alarm_getIndex(alarm_getItemId(row)), row);
    }
    // One below and one above the valid rows. The answer, e_no_item, has no row itself, so a bad
    // row cannot be turned into a valid alarm by mapping it back.
    EXPECT_EQ(alarm_getItemId(-1), e_no_item);
    EXPECT_EQ(alarm_getItemId(ALARM_NO_OF_ALARMS), e_no_item);
}

TEST_F(AlarmTest, UnknownIdsAnswerInvalidAndChangeNothing) {
    // alarm_isStatusChanged reports changes since this call, so it has to come before the loop for
    // the check at the end to cover the setters inside it.
    alarm_startMonitoring();
    for (T_Hmi_item_id id : {2001, 2051, 2100, 2128, 2176, 2185, -5}) {
        alarm_setActive(id);
        alarm_setNotQuit(id);
        alarm_setValid(id);
        alarm_statusUpdate(id, TRUE);
        EXPECT_FALSE(alarm_isValid(id)) << id;
        EXPECT_FALSE(alarm_isActive(id)) << id;
        // An unknown id reads as acknowledged, so a caller that looks for open alarms does not
        // find one here.
        EXPECT_TRUE(alarm_isQuit(id)) << id;
        // Preset to TRUE to prove that the call writes FALSE even when it returns e_err_range.
        boolean_t d = TRUE;
        EXPECT_EQ(alarm_isDisplayed(id, &d), e_err_range) << id;
        EXPECT_FALSE(d) << id;
        EXPECT_EQ(alarm_setQuit_checked(id, 0, FALSE), e_err_range) << id;
        EXPECT_EQ(alarm_set_evaluator(id, nullptr), e_err_range) << id;
    }
    EXPECT_FALSE(alarm_isStatusChanged());
    // 2128 would alias row 1 (the start delay) without the check
    EXPECT_FALSE(alarm_isActive(e_msg_al_delay));
}

TEST_F(AlarmTest, StatAndParamOnlyForMessageAlarms) {
    // e_num_al_delay_time is refused although it has a row (0): it is a number item, and this call
    // serves the message alarms alone.
    struct {
        T_Hmi_item_id id;
        err_code_t result;
    } const cases[] = {{e_num_al_delay_time, 255},    {2001, 255}, {e_msg_al_delay, 0},
                       {e_msg_al_btc_refill_time, 0}, {2051, 255}, {e_msg_al_in1_on, 0},
                       {e_msg_al_in4_off, 0},         {2185, 255}};
    for (const auto& c : cases) {
        // The presets differ from what a successful call writes. The TRUE is isActive, which must
        // turn FALSE on success and stay TRUE on a refusal; likewise e_no_item must be replaced by
        // the id or left as it is.
        T_alarmStatus status{FALSE, FALSE, TRUE, FALSE, 7, 7};
        T_alarmParameters param{e_no_item, nullptr, 9, 9, FALSE, FALSE};
        EXPECT_EQ(alarm_get_alarm_stat_and_param(c.id, &status, &param), c.result) << c.id;
        if (c.result == 0) {
            EXPECT_EQ(param.alarmId, c.id);
            EXPECT_EQ(param.quitRequired, alarm_getParameters(c.id)->quitRequired);
            EXPECT_TRUE(status.isValid);
            EXPECT_FALSE(status.isActive);
            EXPECT_TRUE(status.isQuit);
        } else {
            EXPECT_EQ(param.alarmId, e_no_item) << "outputs untouched";
            EXPECT_TRUE(status.isActive) << "outputs untouched";
        }
    }
}

// ---- Debounce ----

struct T_phase {
    // The raw condition held for the whole phase, which runs the given number of steps of dt
    // milliseconds each. Phases follow one another without a restart, so a running delay carries
    // over.
    bool condition;
    int steps;
    s16_t dt;
    // Checked once, after the last step of the phase. To pin down the exact step of a change, a
    // case splits it into two phases, such as 100 steps and then 1.
    bool active_after;
};
struct T_debounce_case {
    const char* label;
    T_Hmi_item_id id;
    std::vector<T_phase> phases;
    s16_t flow_delay_s = -1; // the flow delay item for the case (-1: as it stands)
};

TEST_F(AlarmTest, DebounceFollowsSetAndClearDelays) {
    // The step that first sees a change starts the delay and counts no time. A 10 s delay is thus
    // reached on step 101 (1 + 100 x 100 ms) and a 5 s delay on step 51. In the restart case, 40
    // steps off count 3.9 s and the later 50 count 4.9 s: the alarm stays active because the two
    // are not added. For held rounds, 9 x 1 s is short of 10 s and the tenth reaches it.
    const T_debounce_case cases[] = {
        {"set delay 10 s: not one step early",
         e_msg_al_ph_upper,
         {{true, 100, 100, false}, {true, 1, 100, true}}},
        {"clear delay 5 s",
         e_msg_al_ph_upper,
         {{true, 101, 100, true}, {false, 50, 100, true}, {false, 1, 100, false}}},
        {"flicker shorter than the set delay never activates",
         e_msg_al_ph_upper,
         {{true, 99, 100, false},
          {false, 1, 100, false},
          {true, 99, 100, false},
          {false, 1, 100, false},
          {true, 99, 100, false}}},
        {"a short absence restarts the clear delay",
         e_msg_al_ph_upper,
         {{true, 101, 100, true}, {false, 40, 100, true}, {true, 1, 100, true}, {false, 50, 100, true}}},
        {"0 s delays: active and inactive one step after the change",
         e_msg_al_in1_on,
         {{true, 1, 100, false}, {true, 1, 100, true}, {false, 1, 100, true}, {false, 1, 100, false}}},
        {"0 s clear delay of a warning",
         e_msg_al_cl_level_warning,
         {{true, 51, 100, true}, {false, 2, 100, false}}},
        {"flow takes its set delay from the flow delay item (12 s, not the table's 5 s)",
         e_msg_al_flow,
         {{true, 120, 100, false}, {true, 1, 100, true}, {false, 50, 100, true}, {false, 1, 100, false}},
         12},
        {"a held round counts at most 1 s",
         e_msg_al_ph_upper,
         {{true, 1, 100, false}, {true, 9, 30000, false}, {true, 1, 30000, true}}},
        {"a negative step time counts nothing",
         e_msg_al_ph_upper,
         {{true, 1, 100, false}, {true, 50, -100, false}, {true, 100, 100, true}}},
    };
    for (const T_debounce_case& c : cases) {
        SCOPED_TRACE(c.label);
        // The item store outlives the restart below, so the value is read here and written back
        // after the case; otherwise the 12 s of the flow case would stay in force for later ones.
        s16_t flow_delay = 0;
        ASSERT_EQ(dataserver_get_value(e_num_al_cfg_delay_flow, &flow_delay), e_err_ok);
        if (c.flow_delay_s >= 0) {
            ASSERT_EQ(dataserver_set_value(e_num_al_cfg_delay_flow, c.flow_delay_s), e_err_ok);
        }
        restart(true);
        // One step with the condition still off, so the first phase begins with a real change from
        // absent to present.
        step();
        int n = 0;
        for (const T_phase& p : c.phases) {
            set(c.id, p.condition);
            step(p.steps, p.dt);
            EXPECT_EQ(alarm_isActive(c.id), p.active_after) << "after phase " << n;
            n++;
        }
        set(c.id, false);
        dataserver_set_value(e_num_al_cfg_delay_flow, flow_delay);
    }
}

TEST_F(AlarmTest, FlowDelayItemChangesTheFlowSetDelayOnly) {
    ASSERT_EQ(dataserver_set_value(e_num_al_cfg_delay_flow, 0), e_err_ok);
    set(e_msg_al_flow, true);
    set(e_msg_al_ph_upper, true);
    // With a delay of 0 s, the first step sees the flow condition and the second activates the
    // alarm. The pH alarm got the same two steps but still needs its own 10 s.
    step(2);
    EXPECT_TRUE(alarm_isActive(e_msg_al_flow));
    EXPECT_FALSE(alarm_isActive(e_msg_al_ph_upper));
}

// An alarm is displayed while it is active or unacknowledged. The case walks through the
// combinations: active and acknowledged, ended and acknowledged, then ended and unacknowledged,
// which must stay on display until somebody acknowledges it.
TEST_F(AlarmTest, ActivationNeedsANewAcknowledgementAndAnEndedAlarmStaysDisplayed) {
    set(e_msg_al_ph_upper, true);
    step(101);
    ASSERT_TRUE(alarm_isActive(e_msg_al_ph_upper));
    EXPECT_FALSE(alarm_isQuit(e_msg_al_ph_upper));
    alarm_setQuit(e_msg_al_ph_upper);
    EXPECT_TRUE(displayed(e_msg_al_ph_upper)) << "acknowledged but still active";
    set(e_msg_al_ph_upper, false);
    step(51);
    EXPECT_FALSE(displayed(e_msg_al_ph_upper));
    set(e_msg_al_ph_upper, true);
    step(101);
    EXPECT_FALSE(alarm_isQuit(e_msg_al_ph_upper)) << "re-activation clears the acknowledgement";
    set(e_msg_al_ph_upper, false);
    step(51);
    EXPECT_FALSE(alarm_isActive(e_msg_al_ph_upper));
    EXPECT_TRUE(displayed(e_msg_al_ph_upper)) << "ended unacknowledged";
    // Drops the events of the activation and the end, so that the check below sees just what the
    // next step sends.
    s_calls.events.clear();
    step();
    EXPECT_TRUE(s_calls.events.empty()) << "the displayed alarm keeps the count: no 'no more alarms'";
    alarm_setNotQuit(e_msg_al_ph_upper);
    alarm_setQuit(e_msg_al_ph_upper);
    EXPECT_FALSE(displayed(e_msg_al_ph_upper));
    // The acknowledgement alone sends no session event. The step compares the displayed count with
    // the one before, finds that it fell from 1 to 0, and reports it once.
    step();
    EXPECT_EQ(s_calls.events, std::vector<s16_t>{ALARM_EVENT_NO_MORE_ALARMS});
}

// Works without a step, since these calls act on the row directly. Invalidation clears the active
// state but keeps the stored acknowledgement, and alarm_isQuit answers TRUE merely because the row
// is invalid. Once valid again, the alarm is back on display through its missing acknowledgement,
// although it is no longer active.
TEST_F(AlarmTest, InvalidationHidesAnAlarmAndKeepsItsAcknowledgement) {
    alarm_setActive(e_msg_al_cl_level);
    alarm_startMonitoring();
    alarm_setInvalid(e_msg_al_cl_level);
    EXPECT_TRUE(alarm_isStatusChanged());
    EXPECT_FALSE(alarm_isActive(e_msg_al_cl_level));
    EXPECT_FALSE(displayed(e_msg_al_cl_level));
    EXPECT_TRUE(alarm_isQuit(e_msg_al_cl_level)) << "invalid reads acknowledged";
    alarm_setValid(e_msg_al_cl_level);
    EXPECT_TRUE(displayed(e_msg_al_cl_level)) << "valid again, still unacknowledged";
    EXPECT_FALSE(alarm_isActive(e_msg_al_cl_level));
}

// ---- Events ----

TEST_F(AlarmTest, StartAndEndEventsOncePerStartAndEnd) {
    // Flow and circulation log no end and send no end mail here, because their end is recorded
    // when it is acknowledged, and nobody acknowledges it in this test.
    struct {
        T_Hmi_item_id id;
        int steps_on;
        int steps_off;
        const char* events;
        std::vector<std::pair<T_Hmi_item_id, bool>> emails;
    } const cases[] = {
        {e_msg_al_ph_upper, 101, 51, "se", {{e_msg_al_ph_upper, true}, {e_msg_al_ph_upper, false}}},
        {e_msg_al_in1_on, 2, 2, "se", {{e_msg_al_in1_on, true}, {e_msg_al_in1_on, false}}},
        {e_msg_al_flow, 51, 51, "s", {{e_msg_al_flow, true}}},
        {e_msg_al_circulation, 51, 51, "s", {{e_msg_al_circulation, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        restart(true);
        eventlog_reset();
        s_calls.emails.clear();
        set(c.id, true);
        // Twenty steps more than needed, with the condition held, to show that an alarm that stays
        // active does not log or mail its start again. The same margin follows for the end.
        step(c.steps_on + 20);
        ASSERT_TRUE(alarm_isActive(c.id));
        set(c.id, false);
        step(c.steps_off + 20);
        ASSERT_FALSE(alarm_isActive(c.id));
        EXPECT_EQ(alarm_events(c.id), c.events);
        EXPECT_EQ(s_calls.emails, c.emails);
    }
}

TEST_F(AlarmTest, FlowEndIsRecordedWhenAcknowledgedAfterItEnded) {
    set(e_msg_al_flow, true);
    // The alarm becomes active on step 51 (5 s delay), so it is active when it is acknowledged
    // below.
    step(52);
    alarm_setQuit(e_msg_al_flow);
    EXPECT_EQ(alarm_events(e_msg_al_flow), "s") << "acknowledged while active: no end yet";
    // A restart without the kept file drops the first alarm, so the second half starts clean and
    // ends the alarm before the acknowledgement instead of after it.
    restart(true);
    set(e_msg_al_flow, true);
    eventlog_reset();
    step(53);
    set(e_msg_al_flow, false);
    step(60);
    EXPECT_EQ(alarm_events(e_msg_al_flow), "s");
    alarm_setQuit(e_msg_al_flow);
    alarm_setQuit(e_msg_al_flow); // once only
    EXPECT_EQ(alarm_events(e_msg_al_flow), "se");
}

// ---- Start delay ----

TEST_F(AlarmTest, StartDelayRunsOnlyAfterPowerOn) {
    // One minute is 600 steps of 100 ms, short enough to run to its end step by step.
    ASSERT_EQ(dataserver_set_value(e_num_al_cfg_power_on_delay, 1), e_err_ok);
    restart(true);
    EXPECT_FALSE(alarm_flowAlarm());
    EXPECT_FALSE(alarm_isActive(e_msg_al_delay));

    restart(false);
    EXPECT_TRUE(alarm_flowAlarm());
    EXPECT_TRUE(alarm_isActive(e_msg_al_delay));
    EXPECT_TRUE(alarm_isActive(e_num_al_delay_time));
    EXPECT_EQ(alarm_getDelayTime(), 1); // 59999 ms: 0 whole minutes plus one
    // 599 x 100 ms takes 59900 ms off the 59999 ms, which leaves 99 ms; the next step uses them up
    // and ends the delay.
    step(599);
    EXPECT_TRUE(alarm_flowAlarm()) << "99 ms left";
    s16_t shown = 0;
    // The model also writes the remaining minutes to the number item, rounded up in the same way
    // as alarm_getDelayTime, so the last minute shows 1 and not 0.
    ASSERT_EQ(dataserver_get_value(e_num_al_delay_time, &shown), 0);
    EXPECT_EQ(shown, 1);
    step();
    EXPECT_FALSE(alarm_flowAlarm());
    EXPECT_TRUE(alarm_isQuit(e_msg_al_delay));
    EXPECT_EQ(alarm_events(e_msg_al_delay), "e") << "one end, logged as the start-delay message";
    EXPECT_EQ(alarm_events(e_num_al_delay_time), "");
    step(10);
    EXPECT_EQ(alarm_events(e_msg_al_delay), "e");
    // The setting is kept in the item store, so it is put back for the cases that follow.
    ASSERT_EQ(dataserver_set_value(e_num_al_cfg_power_on_delay, 5), e_err_ok);
}

// ---- Kept across a restart ----

// A restart of the program brings back what holds dosing back: the rest of the start delay, a
// flow alarm nobody acknowledged, a latched dosing-time alarm (without a second start event); a
// power-on starts clean, and a kept file that cannot be read costs the whole start delay.
TEST_F(AlarmTest, RestartResumesWhatHoldsDosingBack) {
    ASSERT_EQ(dataserver_set_value(e_num_al_cfg_power_on_delay, 2), e_err_ok);
    using T_run = void (*)();
    // The runs are lambdas without captures, so they convert to the plain function pointer in the
    // table. They can still call set and restart because those are static.
    const T_run quiet = [] {};
    const T_run delay_partly_run = [] {
        // Starts the 120 s delay as after a power-on. The 90 s run below leave 30 s, which the
        // resumed model shows as 1 minute.
        restart(false);
        step(900); // 90 s of 120
    };
    const T_run flow_ended_unacknowledged = [] {
        set(e_msg_al_flow, true);
        // The alarm is active by step 51 and the 60 steps without the condition pass its 5 s clear
        // delay. It ends with no acknowledgement, the state that has to survive the restart.
        step(53);
        set(e_msg_al_flow, false);
        step(60);
    };
    const T_run dostime_latched = [] {
        set(e_msg_al_ph_dostime, true);
        step(60);
    };
    const T_run dostime_acknowledged = [] {
        set(e_msg_al_ph_dostime, true);
        step(60);
        // Acknowledged first, then the condition is removed before the next step, so that the
        // alarm has no reason to start again.
        alarm_setQuit(e_msg_al_ph_dostime);
        set(e_msg_al_ph_dostime, false);
        step();
    };
    const struct {
        const char* label;
        T_run before; // the run that ended; what it kept is in the file
        bool marker;  // a restart, else a power-on
        const char* file; // nullptr: the file as that run left it
        // The minutes shown after one step. The value 2 stands for the whole configured delay: 120
        // s less one step is 1 whole minute plus one.
        s16_t delay_minutes; // 0: no start delay
        bool flow_displayed, dostime_active;
    } cases[] = {
        {"restart, nothing held", quiet, true, nullptr, 0, false, false},
        {"restart, the start delay's last 30 s", delay_partly_run, true, nullptr, 1, false, false},
        {"restart, a flow alarm ended unacknowledged", flow_ended_unacknowledged, true, nullptr, 0, true, false},
        {"restart, a latched dosing-time alarm", dostime_latched, true, nullptr, 0, false, true},
        {"restart after its acknowledgement", dostime_acknowledged, true, nullptr, 0, false, false},
        {"power-on with a file left", dostime_latched, false, nullptr, 2, false, false},
        {"restart, a foreign file", dostime_latched, true, "garbage\n", 2, false, false},
        {"restart, a cut file", dostime_latched, true, "delay 0\n2003 0 1\n2004 0 1\n2009 1 0\n", 2, false, false},
        {"restart, an empty file", dostime_latched, true, "", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Called by hand to give each row a fresh fixture, with the kept file removed and the
        // evaluators in place, as if it were a test of its own.
        SetUp();
        c.before();
        // Replaces the file after the earlier run has written it and before the restart below
        // reads it.
        if (c.file != nullptr) {
            std::ofstream(root_->path() + ALARM_KEPT_FILE) << c.file;
        }
        // Emptied between the two runs, so a start event found later can only come from the new
        // one.
        eventlog_reset();
        // The second argument keeps the file, which a plain restart would delete.
        restart(c.marker, true);
        // Just one step: the dosing-time condition may still be set from the run before, but a
        // first step can only start its set delay. An alarm that is active now was brought back
        // and not raised anew.
        step();
        EXPECT_EQ(alarm_isActive(e_msg_al_delay) == TRUE, c.delay_minutes > 0);
        if (c.delay_minutes > 0) {
            EXPECT_EQ(alarm_getDelayTime(), c.delay_minutes);
        }
        EXPECT_EQ(displayed(e_msg_al_flow) == TRUE, c.flow_displayed);
        EXPECT_FALSE(alarm_isActive(e_msg_al_flow));
        EXPECT_EQ(alarm_isActive(e_msg_al_ph_dostime) == TRUE, c.dostime_active);
        EXPECT_EQ(alarm_isQuit(e_msg_al_ph_dostime) == TRUE, !c.dostime_active);
        EXPECT_EQ(alarm_events(e_msg_al_ph_dostime), "") << "no second start";
        TearDown();
    }
    // The last row ended with TearDown and the framework calls it once more after the body, so the
    // fixture is set up again to keep the calls in pairs.
    SetUp();
    ASSERT_EQ(dataserver_set_value(e_num_al_cfg_power_on_delay, 5), e_err_ok);
}

TEST_F(AlarmTest, StartDelayEndedFromOutsideRecordsNothing) {
    // Three ways to end the delay before its time. Unlike a delay that runs out by itself, none of
    // them logs an end event.
    const struct {
        const char* label;
        void (*end)();
    } cases[] = {
        {"acknowledged", [] { alarm_setQuit(e_msg_al_delay); }},
        {"manual dosage", [] { alarm_quitDelay(); }},
        {"panel through the checked entry",
         [] { ASSERT_EQ(alarm_setQuit_checked(e_msg_al_delay, 0, FALSE), e_err_ok); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restart(false);
        eventlog_reset();
        step(3);
        c.end();
        step(3);
        EXPECT_FALSE(alarm_flowAlarm());
        // With nothing left, the formula still gives 0 whole minutes plus one, so 1 does not mean
        // that a delay is running; alarm_flowAlarm tells that.
        EXPECT_EQ(alarm_getDelayTime(), 1);
        EXPECT_EQ(alarm_events(e_msg_al_delay), "");
    }
}

TEST_F(AlarmTest, FlowAlarmCountsAsNoFlow) {
    set(e_msg_al_circulation, true);
    step(52);
    EXPECT_TRUE(alarm_flowAlarm());
    // The active circulation alarm was the one reason for reporting no flow: the restart in SetUp
    // ran no start delay.
    alarm_setInvalid(e_msg_al_circulation);
    EXPECT_FALSE(alarm_flowAlarm()) << "only valid alarms count";
}

// ---- Acknowledgement ----

TEST_F(AlarmTest, AcknowledgementSideEffectsPerId) {
    struct {
        T_Hmi_item_id id;
        std::vector<T_Hmi_item_id> dos_resets;
        std::vector<s16_t> output_quits;
        int btc_quits;
        bool active_after;
        const char* events;
    } const cases[] = {
        {e_msg_al_ph_dostime, {e_msg_al_ph_dostime}, {}, 0, false, "e"},
        {e_msg_al_cl_dostime, {e_msg_al_cl_dostime}, {}, 0, false, "e"},
        {e_msg_al_mv_dostime, {e_msg_al_mv_dostime}, {}, 0, false, "e"},
        {e_msg_al_out1_on_time, {}, {0}, 0, false, "e"},
        {e_msg_al_out10_on_time, {}, {9}, 0, false, "e"},
        {e_msg_al_btc_refill_time, {}, {}, 1, false, "e"},
        {e_msg_al_ph_upper, {}, {}, 0, true, ""},
        {e_msg_al_in4_off, {}, {}, 0, true, ""},
        {e_msg_al_flow, {}, {}, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        restart(true);
        eventlog_reset();
        // Cleared after the restart, so the records below come from the activation and the
        // acknowledgement alone.
        s_calls = T_calls{};
        alarm_setActive(c.id);
        // Comes after alarm_setActive, so the activation itself does not count as a change.
        alarm_startMonitoring();
        // The effects below happen inside this call, with no step in between. Dosing-time, output
        // on-time and refill alarms are ended by their acknowledgement and log it at once. The
        // others stay active until their condition goes, so they stay on display and no change is
        // reported.
        alarm_setQuit(c.id);
        EXPECT_TRUE(alarm_isQuit(c.id));
        EXPECT_EQ(alarm_isActive(c.id), c.active_after);
        EXPECT_EQ(alarm_isStatusChanged(), !c.active_after) << "changed only when it left the display";
        EXPECT_EQ(s_calls.dos_resets, c.dos_resets);
        EXPECT_EQ(s_calls.output_quits, c.output_quits);
        EXPECT_EQ(s_calls.btc_quits, c.btc_quits);
        EXPECT_EQ(alarm_events(c.id), c.events);
        alarm_setQuit(c.id);
        EXPECT_EQ(alarm_events(c.id), c.events) << "a second acknowledgement does nothing";
        EXPECT_EQ(s_calls.dos_resets.size(), c.dos_resets.size());
    }
}

TEST_F(AlarmTest, RemoteAcknowledgementThatRestartsDosingNeedsTheLevel) {
    // Session 0 is the panel and may acknowledge without the permission; other sessions need it
    // for the dosing-time alarms and the start delay. Result 1 is a refusal that leaves the alarm
    // unacknowledged, and 0 means it was done.
    struct {
        T_Hmi_item_id id;
        s16_t session;
        bool allowed;
        err_code_t result;
        bool quit_after;
    } const cases[] = {
        {e_msg_al_ph_dostime, 2, false, 1, false}, {e_msg_al_cl_dostime, 4, false, 1, false},
        {e_msg_al_mv_dostime, 1, false, 1, false}, {e_msg_al_delay, 3, false, 1, false},
        {e_msg_al_ph_dostime, 2, true, 0, true},   {e_msg_al_ph_dostime, 0, false, 0, true},
        {e_msg_al_ph_upper, 2, false, 0, true},    {e_msg_al_out1_on_time, 2, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " session " + std::to_string(c.session));
        restart(true);
        alarm_setActive(c.id);
        s_calls = T_calls{};
        EXPECT_EQ(alarm_setQuit_checked(c.id, c.session, c.allowed ? TRUE : FALSE), c.result);
        EXPECT_EQ(alarm_isQuit(c.id), c.quit_after);
        // A reset is expected in just the two rows where the pH dosing-time alarm is accepted. For
        // a refused row the first half of the condition is true, for the pH limit alarm the
        // second, and the list must then be empty.
        EXPECT_EQ(s_calls.dos_resets.empty(), c.result != 0 || c.id != e_msg_al_ph_dostime);
    }
}

TEST_F(AlarmTest, RemoteSessionsAreRefusedWithoutTheRight) {
    alarm_setActive(e_msg_al_cl_dostime);
    EXPECT_EQ(alarm_setQuit_checked(e_msg_al_cl_dostime, 1, FALSE), 1);
    // The refusal left the alarm open, so the panel can still acknowledge it.
    EXPECT_EQ(alarm_setQuit_checked(e_msg_al_cl_dostime, 0, FALSE), 0);
}

// ---- Lists ----

template <int lines> void add_ph_lines() {
    for (int k = 0; k < lines; k++) {
        // Uses the list messages that follow e_msg_al_list_upper by number, so the second line is
        // e_msg_al_list_lower, as the two-line case below expects.
        alarm_listAdd(e_alarm_list_ph, static_cast<T_Hmi_item_id>(e_msg_al_list_upper + k));
    }
}

TEST_F(AlarmTest, HomeListsShowHeaderFirstLinesAndMore) {
    // Entry 0 is the header and two entries are left for lines. One or two lines are shown as they
    // are; from three on, the second gives way to the "more" entry, so 3 and 9 lines look the
    // same.
    struct {
        T_alarm_evaluator add;
        std::array<T_Hmi_item_id, 4> ph;
    } const cases[] = {
        {add_ph_lines<0>, {e_msg_al_list_ok, e_msg_al_list_empty, e_msg_al_list_empty, e_msg_al_list_empty}},
        {add_ph_lines<1>,
         {e_msg_al_list_alarms, e_msg_al_list_upper, e_msg_al_list_empty, e_msg_al_list_empty}},
        {add_ph_lines<2>,
         {e_msg_al_list_alarms, e_msg_al_list_upper, e_msg_al_list_lower, e_msg_al_list_empty}},
        {add_ph_lines<3>,
         {e_msg_al_list_alarms, e_msg_al_list_upper, e_msg_al_list_more, e_msg_al_list_empty}},
        {add_ph_lines<9>,
         {e_msg_al_list_alarms, e_msg_al_list_upper, e_msg_al_list_more, e_msg_al_list_empty}},
    };
    for (const auto& c : cases) {
        // The row serves just as a place to run the additions inside a step. Lists are rebuilt in
        // each step: if the one line of the second case were kept, the two of the third would make
        // three and show "more".
        alarm_set_evaluator(e_msg_al_in2_on, c.add);
        step();
        for (s16_t i = 0; i < 4; i++) {
            EXPECT_EQ(alarm_phListMsg(i), c.ph[i]) << "entry " << i;
        }
        EXPECT_EQ(alarm_phListMsg(-1), e_msg_al_list_empty);
        // The additions name the pH list, so the other four must stay at their OK header.
        for (auto list : {alarm_clListMsg, alarm_mvListMsg, alarm_o2ListMsg, alarm_tListMsg}) {
            EXPECT_EQ(list(0), e_msg_al_list_ok);
            EXPECT_EQ(list(1), e_msg_al_list_empty);
        }
    }
    // An override puts its message in all five lists at once, without a separate alarm_listAdd for
    // each.
    alarm_set_evaluator(e_msg_al_in2_on, [] { alarm_listOverride(e_msg_al_list_flow); });
    step();
    for (auto list : {alarm_phListMsg, alarm_clListMsg, alarm_mvListMsg, alarm_o2ListMsg, alarm_tListMsg}) {
        EXPECT_EQ(list(0), e_msg_al_list_alarms);
        EXPECT_EQ(list(1), e_msg_al_list_flow);
        EXPECT_EQ(list(2), e_msg_al_list_empty);
    }
}

// ---- Relay, sessions, canisters ----

TEST_F(AlarmTest, CollectiveRelayFollowsTheRequestsOfEachStep) {
    // Static so that the lambda below can use it without a capture.
    static bool request = false;
    alarm_set_evaluator(e_msg_al_in3_on, [] {
        if (request) {
            alarm_requestRelay();
        }
    });
    // The repeated true shows that the relay is commanded in each step and not just on a change.
    // The final false shows that a request holds for one step and must be made again to keep the
    // relay on.
    const bool sequence[] = {false, true, true, false};
    for (bool r : sequence) {
        request = r;
        s_calls.relay.clear();
        step();
        EXPECT_EQ(s_calls.relay,
                  (std::vector<std::pair<s16_t, bool>>{{static_cast<s16_t>(e_iop_d_out_rel_alarm), r}}));
        EXPECT_EQ(alarm_collective_alarm(), r);
    }
    // With the setting off, the model sends no relay command but still works out the collective
    // alarm. SetUp turns the setting on again for the next test.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_alarm_use_relay, e_enum_val_no), e_err_ok);
    for (bool r : sequence) {
        request = r;
        s_calls.relay.clear();
        step();
        EXPECT_TRUE(s_calls.relay.empty()) << "the relay is an ordinary output then";
        EXPECT_EQ(alarm_collective_alarm(), r);
    }
}

TEST_F(AlarmTest, SessionEventsFollowTheDisplayedCount) {
    alarm_set_evaluator(e_msg_al_in1_on, [] { // asks for the page on activation, as the evaluators do
        // Read before the condition is fed in, so the requests are made only in the step where the
        // alarm turns from inactive to active.
        const boolean_t before = alarm_isActive(e_msg_al_in1_on);
        follow_condition<e_msg_al_in1_on>();
        if (!before && alarm_isActive(e_msg_al_in1_on)) {
            alarm_requestAlarmPage();
            alarm_requestFlashBacklight();
            alarm_requestBuzzer();
        }
    });
    step();
    EXPECT_TRUE(s_calls.events.empty());
    set(e_msg_al_in1_on, true);
    // The first step sees the condition and the second activates the alarm, as its delay is 0 s.
    // The page update comes first because the displayed count changed; the three requests follow
    // in the model's order.
    step(2);
    EXPECT_EQ(s_calls.events, (std::vector<s16_t>{ALARM_EVENT_PAGE_UPDATE, ALARM_EVENT_PAGE_REQUEST,
                                                  ALARM_EVENT_FLASH_REQUEST, ALARM_EVENT_SOUND_REQUEST}));
    s_calls = T_calls{};
    step();
    EXPECT_TRUE(s_calls.events.empty()) << "no update while the count stays";
    alarm_setQuit(e_msg_al_in1_on);
    set(e_msg_al_in1_on, false);
    s_calls = T_calls{};
    // The first step sees the condition go, the second ends the alarm and finds none displayed,
    // and the third finds the same. That gives one event for the change but two calls each to stop
    // sound and flashing.
    step(3);
    EXPECT_EQ(s_calls.events, std::vector<s16_t>{ALARM_EVENT_NO_MORE_ALARMS});
    EXPECT_EQ(s_calls.stop_sound, 2) << "and each step with none displayed";
    EXPECT_EQ(s_calls.stop_flash, 2);
    EXPECT_FALSE(alarm_isStatusChanged());
}

TEST_F(AlarmTest, CanisterLevelsFollowTheirAlarms) {
    // An empty canister takes precedence over a low one when both alarms are active, and the pH
    // canister is judged by the pH minus and pH plus alarms together.
    struct {
        std::vector<T_Hmi_item_id> active;
        E_Hmi_Enum_value_id ph, cl;
    } const cases[] = {
        {{}, e_enum_val_level_full, e_enum_val_level_full},
        {{e_msg_al_level_warning_ph_plus}, e_enum_val_level_low, e_enum_val_level_full},
        {{e_msg_al_level_warning_ph_plus, e_msg_al_level_ph_minus},
         e_enum_val_level_empty,
         e_enum_val_level_full},
        {{e_msg_al_cl_level_warning}, e_enum_val_level_full, e_enum_val_level_low},
        {{e_msg_al_cl_level, e_msg_al_cl_level_warning}, e_enum_val_level_full, e_enum_val_level_empty},
    };
    for (T_Hmi_item_id id : {e_msg_al_cl_level_warning, e_msg_al_cl_level, e_msg_al_level_ph_minus,
                             e_msg_al_level_warning_ph_plus}) {
        alarm_set_evaluator(id, [] {}); // held as set here
    }
    for (const auto& c : cases) {
        restart(true);
        for (T_Hmi_item_id id : c.active) {
            alarm_setActive(id);
        }
        // The levels are worked out in the step from the active alarms, so they are read after it.
        step();
        E_Hmi_Enum_value_id ph{}, cl{}, mv{};
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_var_ph_canister_level, &ph), 0);
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_var_cl_canister_level, &cl), 0);
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_var_mv_canister_level, &mv), 0);
        EXPECT_EQ(ph, c.ph);
        EXPECT_EQ(cl, c.cl);
        EXPECT_EQ(mv, e_enum_val_level_full);
    }
}

// ---- Flow evaluator (the real one, on the flow sensor's input) ----

TEST_F(AlarmTest, FlowEvaluatorByAcknowledgementModeAndSound) {
    struct {
        const char* label;
        E_Hmi_Enum_value_id mode, sound, default_set;
        std::vector<s16_t> events; // of the activation step
        bool quit, relay;
    } const cases[] = {
        {"manual",
         e_enum_val_manual,
         e_enum_val_active,
         e_enum_val_default_euro,
         {ALARM_EVENT_PAGE_UPDATE, ALARM_EVENT_PAGE_REQUEST, ALARM_EVENT_FLASH_REQUEST,
          ALARM_EVENT_SOUND_REQUEST},
         false,
         true},
        {"manual, silent",
         e_enum_val_manual,
         e_enum_val_inactive,
         e_enum_val_default_euro,
         {ALARM_EVENT_PAGE_UPDATE, ALARM_EVENT_PAGE_REQUEST, ALARM_EVENT_FLASH_REQUEST},
         false,
         true},
        {"automatic",
         e_enum_val_auto,
         e_enum_val_active,
         e_enum_val_default_euro,
         {ALARM_EVENT_PAGE_UPDATE},
         true,
         false},
        {"automatic, UK sounds",
         e_enum_val_auto,
         e_enum_val_active,
         e_enum_val_default_uk,
         {ALARM_EVENT_PAGE_UPDATE, ALARM_EVENT_SOUND_REQUEST},
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both variants of the acknowledgement setting get the same value, and both sound settings
        // below as well, so the case holds whichever one the evaluator reads.
        for (T_Hmi_item_id id : {e_enum_al_cfg_quitt_flow_verido, e_enum_al_cfg_quitt_flow_bk}) {
            ASSERT_EQ(Hmi_Enum_set_value_id(0, id, c.mode), e_err_ok);
        }
        for (T_Hmi_item_id id : {e_enum_al_cfg_sound_flow_verido, e_enum_al_cfg_sound_flow_bk}) {
            ASSERT_EQ(Hmi_Enum_set_value_id(0, id, c.sound), e_err_ok);
        }
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_default_set, c.default_set), e_err_ok);
        // Hands the row back to the table's evaluator, which reads the flow input through the
        // double; the conditions set by the other tests play no part here.
        alarm_set_evaluator(e_msg_al_flow, nullptr);
        restart(false); // a running start delay ends with the flow alarm
        eventlog_reset();
        // Also sets the inputs back to TRUE, so the two steps below run with flow.
        s_calls = T_calls{};
        step(2);
        s_calls.inputs[0] = FALSE; // no flow
        // The first step sees the loss and the other 49 count 4.9 s, so the alarm is due in the
        // very next step. The events are cleared in between to catch that step alone.
        step(50);
        ASSERT_FALSE(alarm_isActive(e_msg_al_flow));
        s_calls.events.clear();
        step();
        ASSERT_TRUE(alarm_isActive(e_msg_al_flow));
        EXPECT_FALSE(alarm_isActive(e_msg_al_delay));
        EXPECT_EQ(s_calls.events, c.events);
        EXPECT_EQ(alarm_isQuit(e_msg_al_flow), c.quit);
        // An alarm that acknowledges itself neither switches the collective relay nor appears in
        // the lists; it is just raised and logged.
        EXPECT_EQ(alarm_collective_alarm(), c.relay);
        EXPECT_EQ(alarm_clListMsg(1), c.relay ? e_msg_al_list_flow : e_msg_al_list_empty);

        s_calls.inputs[0] = TRUE; // flow back: ends after 5 s, the start delay runs again
        step(52);
        EXPECT_FALSE(alarm_isActive(e_msg_al_flow));
        EXPECT_TRUE(alarm_isActive(e_msg_al_delay));
        EXPECT_EQ(alarm_events(e_msg_al_flow), c.quit ? "se" : "s")
            << "an acknowledged end is recorded at once";
        // In the manual cases this records the outstanding end. In the automatic ones the alarm is
        // acknowledged already, so the log must stay as it was.
        alarm_setQuit(e_msg_al_flow);
        step(3);
        EXPECT_EQ(alarm_events(e_msg_al_flow), "se");
        EXPECT_EQ(alarm_events(e_msg_al_delay), "");
        EXPECT_EQ(alarm_events(e_num_al_delay_time), "");
    }
}

TEST_F(AlarmTest, CirculationExistsOnlyWithFlowOnBothInputs) {
    alarm_set_evaluator(e_msg_al_circulation, nullptr);
    // One step is enough, because validity is decided by the row's own evaluator and has no delay.
    step();
    EXPECT_FALSE(alarm_isValid(e_msg_al_circulation)) << "the flow input is not set to both inputs";
    EXPECT_TRUE(alarm_isValid(e_msg_al_flow));
}

} // namespace
