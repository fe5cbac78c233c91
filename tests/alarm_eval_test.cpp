// The alarm evaluators of the table, run by the real alarm step against the real item store,
// configuration conditions and digital input variables. The I/O controller's raw inputs, the
// latches of modules still to come and the canister amounts are the test's; time is stepped
// by hand in 100 ms steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Session_thread_if.h"
#include "alarm_eval_if.h"
#include "alarm_events.h"
#include "alarm_if.h"
#include "board_root.h"
#include "btc_if.h"
#include "control_if.h"
#include "control_level_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "inputs_if.h"
#include "iop_if.h"
#include "switchout_if.h"

namespace {

// All that the doubles below return or record. SetUp assigns a fresh one, so no latch, amount or
// recorded call passes from one test to the next. With every input TRUE there is flow, and the
// level switches read OK in their normal polarity.
struct T_world {
    std::array<boolean_t, 9> inputs{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
    std::vector<s16_t> events;
    std::array<boolean_t, 10> output_latch{};
    boolean_t refill_latch = FALSE;
    // Keyed by the id of the canister's level alarm, in ml.
    std::map<T_Hmi_item_id, s16_t> remaining; // absent: unknown
    std::vector<T_Hmi_item_id> set_reserve, set_unknown;
};
T_world s_world;

} // namespace

// ---- Link-time doubles: the raw inputs, the session events, the output and refill latches
// and the canister count-down --------------------------------------------------------------

boolean_t iop_d_in_get_value(s16_t index) {
    // at() throws on an index outside the nine inputs, so a wrong index shows up as a test
    // failure.
    return s_world.inputs.at(index);
}
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    // Recorded in order, so that a test can tell whether a step asked for a page update.
    s_world.events.push_back(static_cast<s16_t>(event));
}
void Hmi_Session_stop_sound_alarm() {}
void Hmi_Session_stop_flash_backlight() {}

err_code_t switchout_get_on_period_alarm(s16_t output, boolean_t* p_alarm) {
    *p_alarm = s_world.output_latch.at(output);
    return e_err_ok;
}
boolean_t btc_refill_on_time_alarm_active() {
    return s_world.refill_latch;
}
void control_set_remaining_amount(T_Hmi_item_id id) {
    // Only the call is noted. The amount in remaining does not change, so a test's own figure
    // holds until the test alters it.
    s_world.set_reserve.push_back(id);
}
void control_init_remaining_amount(T_Hmi_item_id id) {
    s_world.set_unknown.push_back(id);
}
// For an unknown amount the out value is 32767 and the result is a failure. A caller that ignored
// the result would take the canister for a nearly full one.
err_code_t control_get_remaining_amount(T_Hmi_item_id id, s16_t* p_ml) {
    const auto it = s_world.remaining.find(id);
    *p_ml = it == s_world.remaining.end() ? 32767 : it->second;
    return it == s_world.remaining.end() ? e_err_failure : e_err_ok;
}

namespace {



// Ten steps make one second. The delays below are tested on both sides: after step(100) a 10 s
// alarm must still be off, and one step more must raise it.
void step(int n = 1) {
    for (int k = 0; k < n; k++) {
        alarm_thread(ALARM_STEP_MS);
    }
}

// A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on, and
// the streamed id and value tell which setting was refused.
void set_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id << " " << value;
}
void set_num(T_Hmi_item_id id, s16_t value) {
    ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id << " " << value;
}

// The level switches' polarity, with every level input reading "OK" in it.
void set_polarity(E_Hmi_Enum_value_id inverted) {
    set_enum(e_enum_inverse_level_switch, inverted);
    const boolean_t ok = inverted == e_enum_val_yes ? FALSE : TRUE;
    s_world.inputs[e_iop_d_in_level_ph] = ok;
    s_world.inputs[e_iop_d_in_level_disinf] = ok;
}

bool active(T_Hmi_item_id id) {
    return alarm_isActive(id) == TRUE;
}
bool valid(T_Hmi_item_id id) {
    return alarm_isValid(id) == TRUE;
}

// The item store and the board root are set up once for the whole suite, so item values outlive a
// test. SetUp therefore writes its baseline explicitly, and an item it does not write keeps what
// an earlier test or table row gave it.
class AlarmEval : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        std::ofstream(root_->path() + "/var/run/RUNNING").flush(); // a restart: no start delay
        Hmi_Num_init();
        Hmi_Enum_init();
        eventlog_set_save_pause_ms(0);
        eventlog_load();
    }
    static void TearDownTestSuite() {
        // The saves have to be finished before the root they write into is removed.
        eventlog_wait_saves();
        dataserver_wait_saves();
        delete root_;
    }
    // Also called by the tests between their table rows, so it has to restore the baseline from
    // whatever state a row left, including alarms still raised and channels configured away.
    void SetUp() override {
        // Comes first, because the initialisation and the steps further down already read the
        // inputs through the doubles.
        s_world = T_world{};
        control_init();
        inputs_init();
        // A three-channel controller with chlorine and redox measurement, flow on input 1.
        set_enum(e_enum_config_module, e_enum_val_vr3t);
        set_enum(e_enum_flow_input, e_enum_val_flow_in1);
        set_enum(e_enum_inverse_level_switch, e_enum_val_no);
        for (T_Hmi_item_id id :
             {e_enum_al_cfg_sound_others, e_enum_al_cfg_sound_level, e_enum_al_cfg_sound_level_warning,
              e_enum_al_cfg_level_ph_bk, e_enum_al_cfg_level_ph_verido, e_enum_al_cfg_level_cl}) {
            set_enum(id, e_enum_val_active);
        }
        set_enum(e_enum_ph_dos_config, e_enum_val_dminus);
        set_enum(e_enum_ph_plus_level_input, e_enum_val_in_none);
        set_enum(e_enum_level_clarivane, e_enum_val_in_none);
        // Values carry their decimals as an integer: 720 is pH 7.20 and 300 is 3.00 V. They are
        // chosen to lie inside the limits, so that no alarm is pending at the start.
        set_num(e_num_ph, 720);
        set_num(e_num_cl, 60);
        set_num(e_num_bat, 300);
        set_num(e_num_t1, 250);
        set_num(e_num_mv, 700);
        set_enum(e_enum_t1_function, e_enum_val_active);
        for (T_Hmi_item_id id : {e_enum_in1_msg, e_enum_in2_msg, e_enum_in3_msg, e_enum_in4_msg}) {
            set_enum(id, e_enum_val_no);
        }
        std::filesystem::remove(root_->path() + ALARM_KEPT_FILE); // nothing kept by a run before
        alarm_init();
        step();   // the configuration's validity
        // Six seconds, longer than the 5 s delay of the level alarms.
        step(60); // levels OK, attributions cleared
        // Events caused by the setup itself must not count in a test that looks for a page update.
        s_world.events.clear();
    }
    static T_test_root* root_;
};
T_test_root* AlarmEval::root_ = nullptr;

// ---- Flow helpers ----

TEST_F(AlarmEval, FlowHelpersAgreeOnTheFlowInput) {
    struct {
        E_Hmi_Enum_value_id setting;
        s16_t flow_input;
        bool circulation;
        std::array<boolean_t, 2> inputs;
        bool flow;
    } const cases[] = {
        {e_enum_val_flow_in1, 0, false, {TRUE, FALSE}, true},
        {e_enum_val_flow_in1, 0, false, {FALSE, TRUE}, false},
        {e_enum_val_flow_2, 1, false, {FALSE, TRUE}, true},
        {e_enum_val_flow_2, 1, false, {TRUE, FALSE}, false},
        {e_enum_val_flow_both, 1, true, {TRUE, TRUE}, true},
        {e_enum_val_flow_both, 1, true, {TRUE, FALSE}, false},
        {e_enum_val_flow_both, 1, true, {FALSE, TRUE}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        set_enum(e_enum_flow_input, c.setting);
        s_world.inputs[0] = c.inputs[0];
        s_world.inputs[1] = c.inputs[1];
        // Neither helper can report -1 as a valid input, so a value that was not written would be
        // noticed.
        s16_t flow = -1, circulation = -1;
        EXPECT_EQ(alarm_get_flow_input(&flow), 1);
        EXPECT_EQ(flow, c.flow_input);
        EXPECT_EQ(alarm_get_circulation_input(&circulation), c.circulation ? 1 : 0);
        // The circulation index is looked at only when the helper returned 1; without such an
        // input its content has no meaning here.
        if (c.circulation) {
            EXPECT_EQ(circulation, 0);
        }
        EXPECT_EQ(alarm_get_current_flow(), c.flow);
    }
}

// ---- Limits ----

TEST_F(AlarmEval, LimitAlarmsAfterTheirDelayWithTheirListLine) {
    struct {
        const char* label;
        T_Hmi_item_id alarm, value_item, limit_item;
        s16_t value, limit;
        bool raised;
        T_Hmi_item_id (*list)(s16_t);
        T_Hmi_item_id line;
    } const cases[] = {
        {"pH above", e_msg_al_ph_upper, e_num_ph, e_num_ph_upper_al, 781, 780, true, alarm_phListMsg,
         e_msg_al_list_upper},
        {"pH at upper", e_msg_al_ph_upper, e_num_ph, e_num_ph_upper_al, 780, 780, false, alarm_phListMsg,
         e_msg_al_list_upper},
        {"pH below", e_msg_al_ph_lower, e_num_ph, e_num_ph_lower_al, 679, 680, true, alarm_phListMsg,
         e_msg_al_list_lower},
        {"pH at lower", e_msg_al_ph_lower, e_num_ph, e_num_ph_lower_al, 680, 680, false, alarm_phListMsg,
         e_msg_al_list_lower},
        {"chlorine above", e_msg_al_cl_upper, e_num_cl, e_num_cl_upper_al, 151, 150, true, alarm_clListMsg,
         e_msg_al_list_upper},
        {"chlorine below", e_msg_al_cl_lower, e_num_cl, e_num_cl_lower_al, 29, 30, true, alarm_clListMsg,
         e_msg_al_list_lower},
        {"redox above", e_msg_al_mv_upper, e_num_mv, e_num_mv_upper_al_cl, 851, 850, true, alarm_mvListMsg,
         e_msg_al_list_upper},
        {"redox below", e_msg_al_mv_lower, e_num_mv, e_num_mv_lower_al_cl, 599, 600, true, alarm_mvListMsg,
         e_msg_al_list_lower},
        {"T1 above", e_msg_al_t1_upper, e_num_t1, e_num_t1_upper_al, 351, 350, true, alarm_tListMsg,
         e_msg_al_list_upper_t1},
        {"T1 below", e_msg_al_t1_lower, e_num_t1, e_num_t1_lower_al, 99, 100, true, alarm_tListMsg,
         e_msg_al_list_lower_t1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Lowers the alarm of the row before and returns its value to normal; otherwise the
        // collective alarm of this row could come from there.
        SetUp();
        set_num(c.limit_item, c.limit);
        set_num(c.value_item, c.value);
        step(100);
        EXPECT_FALSE(active(c.alarm)) << "not before the set delay (10 s)";
        step();
        EXPECT_EQ(active(c.alarm), c.raised);
        EXPECT_EQ(alarm_collective_alarm(), c.raised);
        // The cast gives both branches the type that the list functions return.
        EXPECT_EQ(c.list(1), c.raised ? c.line : static_cast<T_Hmi_item_id>(e_msg_al_list_empty));
        // An alarm that was not raised has nothing to acknowledge and therefore reads as
        // acknowledged.
        EXPECT_EQ(alarm_isQuit(c.alarm), !c.raised) << "a raised alarm waits for acknowledgement";
    }
}

TEST_F(AlarmEval, LimitAlarmsFreezeWhileThereIsNoFlow) {
    // Without flow a pH above the limit never raises the alarm.
    s_world.inputs[0] = FALSE;
    set_num(e_num_ph, 900);
    // Twenty seconds, twice the delay after which this pH would raise its alarm if there were
    // flow.
    step(200);
    ASSERT_TRUE(alarm_flowAlarm());
    EXPECT_FALSE(active(e_msg_al_ph_upper));

    // An alarm raised before the flow stops stays raised while the flow alarm lasts.
    s_world.inputs[0] = TRUE;
    step(60);
    set_enum(e_enum_al_cfg_quitt_flow_verido, e_enum_val_manual);
    alarm_quitDelay();
    step(101);
    ASSERT_TRUE(active(e_msg_al_ph_upper));
    s_world.inputs[0] = FALSE;
    // The pH is back to normal, which would end the alarm if it were still evaluated. Over the 20
    // s that follow, only the missing flow holds it up.
    set_num(e_num_ph, 720);
    step(200);
    ASSERT_TRUE(active(e_msg_al_flow));
    EXPECT_TRUE(active(e_msg_al_ph_upper));
    EXPECT_EQ(alarm_phListMsg(1), e_msg_al_list_flow) << "the flow line replaces the others";
}

// Taking a channel out of the configuration has to withdraw its alarm at once. A raised alarm
// would otherwise keep the collective alarm on for a measurement that no longer exists, with no
// value left that could end it.
TEST_F(AlarmEval, AlarmsOfAChannelConfiguredAwayBecomeInvalid) {
    struct {
        const char* label;
        T_Hmi_item_id alarm;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own actions.
        void (*raise)();
        void (*configure_away)();
    } const cases[] = {
        {"T1 upper, T1 off", e_msg_al_t1_upper, [] { set_num(e_num_t1, 500); },
         [] { set_enum(e_enum_t1_function, e_enum_val_inactive); }},
        {"chlorine upper, no chlorine cell", e_msg_al_cl_upper, [] { set_num(e_num_cl, 500); },
         [] { set_enum(e_enum_config_module, e_enum_val_no_ident_chip); }},
        {"chlorine dosing time, no chlorine channel", e_msg_al_cl_dostime,
         [] {
             set_enum(e_enum_cl_intelligent_dostime, e_enum_val_no);
             set_num(e_num_cl_max_dostime, 60);
             // The flag is set directly, as the control itself does not run in this test.
             control_get_set(e_control_cl)->dostime_alarm_active = TRUE;
         },
         [] { set_enum(e_enum_config_module, e_enum_val_no_ident_chip); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        c.raise();
        // Long enough for the 10 s of the limit alarms and for the shorter delay of the dosing
        // time alarm.
        step(101);
        ASSERT_TRUE(active(c.alarm));
        c.configure_away();
        // A single step is enough: validity follows the configuration without any delay.
        step();
        EXPECT_FALSE(valid(c.alarm));
        EXPECT_FALSE(active(c.alarm));
        EXPECT_FALSE(alarm_collective_alarm());
    }
}

// ---- Dosing time ----

TEST_F(AlarmEval, DosingTimeAlarmLatchesUntilAcknowledged) {
    // A maximum of 0 would make the alarm invalid, and the flag could then not raise it.
    set_num(e_num_ph_max_dostime, 60);
    set_enum(e_enum_ph_intelligent_dostime, e_enum_val_no);
    T_controlSet* ph = control_get_set(e_control_ph);
    ph->dostime_alarm_active = TRUE;
    step(50);
    EXPECT_FALSE(active(e_msg_al_ph_dostime));
    step();
    ASSERT_TRUE(active(e_msg_al_ph_dostime));
    EXPECT_EQ(alarm_phListMsg(1), e_msg_al_list_dostime);
    ph->dostime_alarm_active = FALSE; // the supervision clears
    step(100);
    EXPECT_TRUE(active(e_msg_al_ph_dostime)) << "only acknowledgement ends it";
    alarm_setQuit(e_msg_al_ph_dostime);
    step(100);
    EXPECT_FALSE(active(e_msg_al_ph_dostime));
    // The event string of the alarm closes with 'e' once it has ended.
    EXPECT_EQ(alarm_events(e_msg_al_ph_dostime).back(), 'e');
}

// The setting selects which of the two maxima counts, and the other one is ignored. With the
// intelligent time off, 0 and 30 give an invalid alarm although the intelligent maximum is set;
// with it on, the same pair is valid.
TEST_F(AlarmEval, DosingTimeWithoutAMaximumIsInvalid) {
    struct {
        E_Hmi_Enum_value_id intelligent;
        s16_t normal, intelligent_max;
        bool valid;
    } const cases[] = {
        {e_enum_val_no, 0, 30, false},
        {e_enum_val_no, 60, 0, true},
        {e_enum_val_yes, 60, 0, false},
        {e_enum_val_yes, 0, 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intelligent << " " << c.normal << " " << c.intelligent_max);
        // Every row writes all three items, so the rows need no SetUp between them.
        set_enum(e_enum_ph_intelligent_dostime, c.intelligent);
        set_num(e_num_ph_max_dostime, c.normal);
        set_num(e_num_ph_max_intelligent_dostime, c.intelligent_max);
        step();
        EXPECT_EQ(valid(e_msg_al_ph_dostime), c.valid);
    }
}

// ---- Output and refill latches ----

TEST_F(AlarmEval, OutputAndRefillAlarmsNeedTheirFunctionConfigured) {
    // Neither universal output 1 nor the refill is set up on this controller: the latches
    // cannot raise an alarm.
    s_world.output_latch[0] = TRUE;
    s_world.refill_latch = TRUE;
    step(5);
    // Half a second alone would not show much about an alarm with a delay. Being invalid does,
    // because an invalid alarm stays off however long its latch is set.
    EXPECT_FALSE(valid(e_msg_al_out1_on_time));
    EXPECT_FALSE(valid(e_msg_al_btc_refill_time));
    EXPECT_FALSE(active(e_msg_al_out1_on_time));
}

// ---- Programmable inputs ----

TEST_F(AlarmEval, InputAlarmsFollowTheMessageSettingAndTheSteadyInputState) {
    struct {
        E_Hmi_Enum_value_id setting;
        E_Hmi_Enum_value_id input;
        bool on_valid, off_valid, on_active, off_active;
    } const cases[] = {
        {e_enum_val_no, e_enum_val_on, false, false, false, false},
        {e_enum_val_msg_if_on, e_enum_val_on, true, false, true, false},
        {e_enum_val_msg_if_on, e_enum_val_off, true, false, false, false},
        {e_enum_val_msg_if_off, e_enum_val_off, false, true, false, true},
        {e_enum_val_msg_if_off, e_enum_val_on, false, true, false, false},
    };
    // Without a switch delay, one call of inputs_main is enough for the state to count as steady.
    set_num(e_num_in2_switch_delay, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.input);
        set_enum(e_enum_in2_msg, c.setting);
        // The state items are numbered one lower than the message settings, so e_enum_in1 belongs
        // to e_enum_in2_msg.
        set_enum(e_enum_in1, c.input); // logical input 2
        inputs_init();
        // Has to run before the alarm step, which works with the steady state that the inputs
        // module derives and not with the setting just written.
        inputs_main(1000);
        step(2);
        EXPECT_EQ(valid(e_msg_al_in2_on), c.on_valid);
        EXPECT_EQ(valid(e_msg_al_in2_off), c.off_valid);
        EXPECT_EQ(active(e_msg_al_in2_on), c.on_active);
        EXPECT_EQ(active(e_msg_al_in2_off), c.off_active);
        EXPECT_EQ(alarm_collective_alarm(), c.on_active || c.off_active);
        EXPECT_FALSE(valid(e_msg_al_in1_on)) << "input 1 keeps its own setting";
    }
}

// ---- Battery ----

TEST_F(AlarmEval, BatteryBelowTwoPointSevenOneVolts) {
    struct {
        s16_t volts;
        bool raised;
    } const cases[] = {{271, false}, {270, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volts);
        SetUp();
        set_num(e_num_bat, c.volts);
        step(100);
        EXPECT_FALSE(active(e_msg_al_battery)) << "not before 10 s";
        step();
        EXPECT_EQ(active(e_msg_al_battery), c.raised);
        EXPECT_EQ(alarm_phListMsg(1), c.raised ? e_msg_al_list_battery : e_msg_al_list_empty);
        EXPECT_FALSE(alarm_collective_alarm()) << "the battery never drives the relay";
    }
}

// ---- Flocculant level ----

TEST_F(AlarmEval, FlocculantLevelOnItsInputWithEitherPolarity) {
    struct {
        E_Hmi_Enum_value_id input;
        E_Hmi_Enum_value_id inverted;
        E_Hmi_Enum_value_id reading;
        bool valid, raised;
    } const cases[] = {
        {e_enum_val_in_none, e_enum_val_no, e_enum_val_off, false, false},
        {e_enum_val_in3, e_enum_val_no, e_enum_val_off, true, true},
        {e_enum_val_in3, e_enum_val_no, e_enum_val_on, true, false},
        {e_enum_val_in3, e_enum_val_yes, e_enum_val_on, true, true},
        {e_enum_val_in3, e_enum_val_yes, e_enum_val_off, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " " << c.inverted << " " << c.reading);
        SetUp();
        set_enum(e_enum_level_clarivane, c.input);
        // Keeps both canister inputs at OK under the new polarity, so the collective alarm checked
        // below can come only from the flocculant.
        set_polarity(c.inverted);
        set_enum(e_enum_in2, c.reading); // logical input 3
        // The first step after the 5 s delay.
        step(51);
        EXPECT_EQ(valid(e_msg_al_level_flock), c.valid);
        EXPECT_EQ(active(e_msg_al_level_flock), c.raised);
        EXPECT_EQ(alarm_collective_alarm(), c.raised);
    }
}

// ---- Chlorine canister ----

struct T_canister_case {
    const char* label;
    bool empty;
    s16_t at_empty, at_alarm; // litres, one decimal
    s16_t remaining;          // ml, -1 unknown
    bool level, warning;
    T_Hmi_item_id line;
};

// An empty signal raises the level alarm directly when no reserve is configured. With a reserve it
// first gives the warning, and the level alarm takes over once the remaining amount is down to the
// alarm amount. An unknown amount stays a warning, since nothing shows that the reserve is used
// up.
TEST_F(AlarmEval, ChlorineCanisterLevelAndWarningWithEitherPolarity) {
    const T_canister_case cases[] = {
        {"level OK", false, 10, 2, 800, false, false, e_msg_al_list_empty},
        {"no reserve: alarm at the switch", true, 0, 2, 800, true, false, e_msg_al_list_level},
        {"reserve, amount unknown", true, 10, 2, -1, false, true, e_msg_al_list_level_warning_cl},
        {"reserve above the alarm amount", true, 10, 2, 201, false, true, e_msg_al_list_level_warning_cl},
        {"reserve down to the alarm amount", true, 10, 2, 200, true, false, e_msg_al_list_level},
    };
    for (E_Hmi_Enum_value_id inverted : {e_enum_val_no, e_enum_val_yes}) {
        for (const T_canister_case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.label << (inverted == e_enum_val_yes ? ", inverted" : ""));
            SetUp();
            set_polarity(inverted);
            set_num(e_num_cl_amount_at_empty_signal, c.at_empty);
            set_num(e_num_cl_amount_level_alarm, c.at_alarm);
            // Leaving the entry out makes the double report a failure, which is the unknown
            // amount.
            if (c.remaining >= 0) {
                s_world.remaining[e_msg_al_cl_level] = c.remaining;
            }
            // An empty canister reads 0 in normal polarity and 1 in inverted polarity; a filled
            // one reads the opposite. For empty with no inversion this is true == false, so the
            // input becomes FALSE.
            const bool reads_one = c.empty == (inverted == e_enum_val_yes);
            s_world.inputs[e_iop_d_in_level_disinf] = reads_one ? TRUE : FALSE;
            // The steps in SetUp ran with the level OK and have already recorded calls.
            s_world.set_reserve.clear();
            s_world.set_unknown.clear();
            step(60);
            EXPECT_EQ(active(e_msg_al_cl_level), c.level);
            EXPECT_EQ(active(e_msg_al_cl_level_warning), c.warning);
            EXPECT_EQ(alarm_clListMsg(1), c.line);
            EXPECT_EQ(alarm_collective_alarm(), c.level || c.warning);
            // While the level is OK the canister is held at its reserve.
            const auto calls = [](const std::vector<T_Hmi_item_id>& v) {
                return std::count(v.begin(), v.end(), e_msg_al_cl_level);
            };
            // Both checks work in two directions: with the level OK each function must have been
            // called at least once, and on an empty signal neither may be, or the running count
            // would be overwritten.
            EXPECT_EQ(calls(s_world.set_reserve) == 0, c.empty);
            EXPECT_EQ(calls(s_world.set_unknown) == 0, c.empty);
        }
    }
}

// The switch signals empty from start to end; only the remaining amount decides between warning
// and level alarm. With the alarm amount at 200 ml, 1000, 950 and 900 ml belong to the warning and
// 150 ml to the level alarm.
TEST_F(AlarmEval, WarningGivesWayToTheLevelAlarmAndShowsTheAmount) {
    set_num(e_num_cl_amount_at_empty_signal, 10);
    set_num(e_num_cl_amount_level_alarm, 2);
    s_world.remaining[e_msg_al_cl_level] = 1000;
    s_world.inputs[e_iop_d_in_level_disinf] = FALSE;
    step(51);
    ASSERT_TRUE(active(e_msg_al_cl_level_warning));
    s_world.events.clear();
    // Still a warning, but the displayed figure is different, so the page has to be drawn again.
    // The step after it changes nothing and must not send any event, or the display would be
    // redrawn ten times a second.
    s_world.remaining[e_msg_al_cl_level] = 950;
    step();
    EXPECT_NE(std::find(s_world.events.begin(), s_world.events.end(), ALARM_EVENT_PAGE_UPDATE),
              s_world.events.end())
        << "the shown amount changed";
    s_world.events.clear();
    step();
    EXPECT_TRUE(s_world.events.empty());

    s_world.remaining[e_msg_al_cl_level] = 150;
    step(51);
    ASSERT_TRUE(active(e_msg_al_cl_level));
    // The warning sees the level alarm one step later, so for that moment both may be active.
    step();
    EXPECT_FALSE(active(e_msg_al_cl_level_warning));
    EXPECT_TRUE(alarm_isQuit(e_msg_al_cl_level_warning));
    EXPECT_FALSE(alarm_isQuit(e_msg_al_cl_level)) << "the level alarm is left to the user";

    // Refilled down to the reserve again: the warning takes the ended level alarm's
    // acknowledgement with it.
    s_world.remaining[e_msg_al_cl_level] = 900;
    // The level alarm also needs 5 s to end, and ending does not acknowledge it.
    step(51);
    ASSERT_FALSE(active(e_msg_al_cl_level));
    EXPECT_FALSE(alarm_isQuit(e_msg_al_cl_level));
    // Gives the warning its own 5 s. Once it is up, it acknowledges the level alarm that it
    // replaces, so the user is left with one message for the canister.
    step(51);
    EXPECT_TRUE(active(e_msg_al_cl_level_warning));
    EXPECT_TRUE(alarm_isQuit(e_msg_al_cl_level));
}

// With no reserve and the switch at empty, the level alarm would be raised after 5 s. The one
// setting has to suppress the warning as well as the level alarm.
TEST_F(AlarmEval, LevelAlarmSettingInactiveMakesBothInvalid) {
    set_enum(e_enum_al_cfg_level_cl, e_enum_val_inactive);
    set_num(e_num_cl_amount_at_empty_signal, 0);
    s_world.inputs[e_iop_d_in_level_disinf] = FALSE;
    step(60);
    EXPECT_FALSE(valid(e_msg_al_cl_level));
    EXPECT_FALSE(valid(e_msg_al_cl_level_warning));
    EXPECT_FALSE(alarm_collective_alarm());
}

// ---- pH canisters ----

TEST_F(AlarmEval, PhCanistersByDosingConfigurationAndPolarity) {
    struct {
        const char* label;
        E_Hmi_Enum_value_id config, plus_input, dosing;
        bool ph_input_empty, plus_input_empty;
        bool plus_valid, minus_valid, plus_level, minus_level;
    } const cases[] = {
        {"minus only", e_enum_val_dminus, e_enum_val_in_none, e_enum_val_dminus, true, false, false, true,
         false, true},
        {"plus only: its canister on the pH input", e_enum_val_dplus, e_enum_val_in4, e_enum_val_dplus, true,
         false, true, false, true, false},
        {"both, own plus input empty", e_enum_val_dplusminus, e_enum_val_in4, e_enum_val_dminus, false, true,
         true, true, true, false},
        {"both, own plus input, pH input empty", e_enum_val_dplusminus, e_enum_val_in4, e_enum_val_dplus,
         true, false, true, true, false, true},
        {"shared, minus dosing at the signal", e_enum_val_dplusminus, e_enum_val_in_none, e_enum_val_dminus,
         true, false, false, true, false, true},
        {"shared, plus dosing at the signal", e_enum_val_dplusminus, e_enum_val_in_none, e_enum_val_dplus,
         true, false, true, false, true, false},
        {"shared, level OK", e_enum_val_dplusminus, e_enum_val_in_none, e_enum_val_dplus, false, false, true,
         true, false, false},
    };
    // SetUp does not write these two items, so setting them once holds for all rows. With no
    // reserve the level alarm comes directly from the switch.
    set_num(e_num_ph_plus_amount_at_empty_signal, 0);
    set_num(e_num_ph_minus_amount_at_empty_signal, 0);
    for (E_Hmi_Enum_value_id inverted : {e_enum_val_no, e_enum_val_yes}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.label << (inverted == e_enum_val_yes ? ", inverted" : ""));
            SetUp();
            set_polarity(inverted);
            set_enum(e_enum_ph_dos_config, c.config);
            set_enum(e_enum_ph_plus_level_input, c.plus_input);
            // Must be in place before the pH input changes, because a shared signal is attributed
            // by the direction found at that moment.
            set_enum(e_enum_ph_current_dos_dir, c.dosing);
            const bool yes = inverted == e_enum_val_yes;
            // Same rule as for the raw inputs, on an item: empty is "off" in normal polarity and
            // "on" in inverted polarity.
            set_enum(e_enum_in3,
                     c.plus_input_empty == yes ? e_enum_val_on : e_enum_val_off); // logical input 4
            // Lets the new configuration take effect while the pH input still reads OK, so the
            // signal that follows meets a shared input without an attribution.
            step(5);
            s_world.inputs[e_iop_d_in_level_ph] = c.ph_input_empty == yes ? TRUE : FALSE;
            step(60);
            EXPECT_EQ(valid(e_msg_al_level_ph_plus), c.plus_valid);
            EXPECT_EQ(valid(e_msg_al_level_warning_ph_plus), c.plus_valid);
            EXPECT_EQ(valid(e_msg_al_level_ph_minus), c.minus_valid);
            EXPECT_EQ(valid(e_msg_al_level_warning_ph_minus), c.minus_valid);
            EXPECT_EQ(active(e_msg_al_level_ph_plus), c.plus_level);
            EXPECT_EQ(active(e_msg_al_level_ph_minus), c.minus_level);
            EXPECT_FALSE(active(e_msg_al_level_warning_ph_plus)) << "no reserve, no warning";
            // No row expects both canisters empty, so the order of this choice does not hide a
            // second line.
            EXPECT_EQ(alarm_phListMsg(1), c.plus_level    ? e_msg_al_list_level_ph_plus
                                          : c.minus_level ? e_msg_al_list_level_ph_minus
                                                          : e_msg_al_list_empty);
        }
    }
}

// If the attribution followed the dosing direction, a change of direction would move the warning
// to the other canister and the user would refill the wrong one. The plus input is unassigned in
// SetUp, so both directions share the pH input here.
TEST_F(AlarmEval, SharedPhInputKeepsItsAttributionUntilTheLevelIsOk) {
    set_enum(e_enum_ph_dos_config, e_enum_val_dplusminus);
    // A reserve with an unknown remaining amount leads to the warning and not to the level alarm.
    set_num(e_num_ph_minus_amount_at_empty_signal, 10);
    set_num(e_num_ph_plus_amount_at_empty_signal, 10);
    set_enum(e_enum_ph_current_dos_dir, e_enum_val_dminus);
    s_world.inputs[e_iop_d_in_level_ph] = FALSE;
    step(60);
    ASSERT_TRUE(active(e_msg_al_level_warning_ph_minus));
    set_enum(e_enum_ph_current_dos_dir, e_enum_val_dplus); // the dosing turns round
    // Longer than the 5 s delay, so a warning for pH plus would have had time to appear.
    step(60);
    EXPECT_TRUE(active(e_msg_al_level_warning_ph_minus));
    EXPECT_FALSE(valid(e_msg_al_level_warning_ph_plus));
    EXPECT_EQ(alarm_phListMsg(1), e_msg_al_list_level_warning_ph_minus);

    s_world.inputs[e_iop_d_in_level_ph] = TRUE; // refilled
    // The attribution goes without waiting for the warning's own delay: after two steps both
    // canisters are candidates for the next signal again.
    step(2);
    EXPECT_TRUE(valid(e_msg_al_level_warning_ph_plus));
    EXPECT_TRUE(valid(e_msg_al_level_warning_ph_minus));
}

} // namespace
