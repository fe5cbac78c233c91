// The dosing controller without a link: the items are the real generated ones in the value
// store, the flow input enters through iop_rx as the I/O controller sends it, output commands
// are caught at the I/O layer's transmit seam, and the clock is stepped by hand. The alarm
// model, the session events and the filtration pump's block are replaced at link time by the
// doubles below, which this executable defines instead of the modules' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "alarm_if.h"
#include "analog_scan.h"
#include "board_root.h"
#include "control_if.h"
#include "dataserver_if.h"
#include "iop_if.h"
#include "measure_if.h"
#include "pump_if.h"
#include "timer_if.h"

namespace {

// Filled by the transmit hook set in SetUpTestSuite and emptied at the end of SetUp, so a test
// sees the commands of its own rounds and not those of the initialisation. Messages pile up until
// someone clears them; pulse_rounds does so before each round to tell which round sent what.
std::vector<T_iop_msg> s_sent;
// The tick source hands out this value, so time stands still unless a test moves it. It is
// unsigned 32 bit and wraps to 0 after 0xFFFFFFFF, which
// RoundIntervalIsMeasuredAcrossTheTickWrapAndClamped sets up on purpose.
u32_t s_now = 0;

// What the doubles answer; each test sets what it needs.
struct T_fake {
    // Two separate answers: alarm_isActive looks in active, alarm_isDisplayed in displayed. An id
    // put into one set does not show up in the other, so a test has to pick the set that the
    // controller asks for the alarm in question.
    std::set<T_Hmi_item_id> active, displayed;
    bool blocker = false;
    bool control_blocked = false;
    // Counts the calls of alarm_thread; an unchanged count shows that a round was dropped before
    // it reached the alarm step.
    int alarm_steps = 0;
    // The session events in the order they were raised, stored as plain numbers so that a whole
    // vector can be compared at once.
    std::vector<s16_t> events;
};
// SetUp assigns a fresh T_fake, which empties both sets and clears the flags; nothing a test puts
// in here reaches the next one.
T_fake s_fake;

} // namespace

// ---- Link-time doubles ----------------------------------------------------------------

void alarm_thread(s16_t) {
    s_fake.alarm_steps++;
}
boolean_t alarm_isActive(T_Hmi_item_id id) {
    // An id that was not inserted counts as inactive, so a fresh T_fake means no alarm at all.
    return s_fake.active.count(id) ? TRUE : FALSE;
}
err_code_t alarm_isDisplayed(T_Hmi_item_id id, boolean_t* p_displayed) {
    *p_displayed = s_fake.displayed.count(id) ? TRUE : FALSE;
    return e_err_ok;
}
boolean_t Hmi_Session_control_blocked() {
    return s_fake.control_blocked ? TRUE : FALSE;
}
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    s_fake.events.push_back(static_cast<s16_t>(event));
}
boolean_t pump_blocks_dosing() {
    return s_fake.blocker ? TRUE : FALSE;
}

namespace {

// The contact is inverted: 0 on the input means flow and 1 means no flow. The message is encoded
// and passed through iop_rx, so the decoding on the receive path is exercised as well. The new
// state takes effect in the controller with the next round.
void feed_flow(bool flow) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode(
        {e_type_d_in, e_iop_d_in_flow_bnc, e_op_status, e_param_value, static_cast<s16_t>(flow ? 0 : 1)},
        payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

// ASSERT_EQ returns from this helper and not from the test that called it: a refused value marks
// the test as failed, but its remaining lines still run. Errors that follow such a message may
// just be its consequence.
void set_num(T_Hmi_item_id id, s16_t value) {
    ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id << " := " << value;
}
void set_opt(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id << " := " << value;
}
s16_t get(T_Hmi_item_id id) {
    // The return code of the read is not looked at; the -1 is there so that a read that leaves the
    // variable untouched gives a value the expectations here do not contain.
    s16_t value = -1;
    dataserver_get_value(id, &value);
    return value;
}

// Answers whether the pump would dose, from the record the I/O layer holds for the output. A relay
// channel counts as on by its mode alone; in the pulse and cycle modes the rate must be above 0
// too, since a pump left in pulse mode at rate 0 doses nothing.
bool output_on(s16_t id) {
    T_iop_d_out record{};
    iop_d_out_get_status(id, &record);
    if (record.main_mode == e_val_mode_on) {
        return true;
    }
    return (record.main_mode == e_val_mode_dos_pulse || record.main_mode == e_val_mode_dos_cycle) &&
           record.dos_rate > 0;
}

// Rounds of ms each (the clock moves before each round), each with a fresh analogue scan as
// the I/O controller sends one every 100 ms: the measured items the test sets count as current.
void rounds(int count, u32_t ms = 100) {
    for (int i = 0; i < count; i++) {
        // The clock moves first, so the scan and the controller both see the new time. After
        // control_init the first round measures an interval of 0, whatever ms is; timing tests
        // therefore run one round before they count seconds.
        s_now += ms;
        feed_analog_scan();
        control_main();
    }
}

// Points into the controller's own state and not to a copy: tests read internal fields through it
// and also set manualDosMode with it.
T_controlSet* ph() {
    return control_get_set(e_control_ph);
}

// The value store, the I/O layer and the controller are global to the process, so the tests share
// them. The suite functions start and end them once; SetUp brings them back to one known state
// before each test, which lets the tests run in any order.
class Control : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Made before the items are initialised, because the directory for their files has to
        // exist by then. The pointer is owned by the suite and freed in TearDownTestSuite.
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
        iop_set_tx_hook([](const u8_t payload[IOP_MSG_SIZE]) { s_sent.push_back(iop_msg_decode(payload)); });
        timer_set_tick_source([] { return s_now; });
    }
    static void TearDownTestSuite() {
        timer_set_tick_source(nullptr);
        iop_set_tx_hook(nullptr);
        // Has to come before the root is deleted, so that saves still under way find their
        // directory.
        dataserver_wait_saves();
        delete root_;
    }
    // The order matters: the items and the flow are set first, then the clock, and control_init
    // comes last so that the controller starts from them. A test that changes settings the
    // controller takes up at its start calls control_init again itself. BlockingMatrix also calls
    // this function directly, once for each row.
    void SetUp() override {
        Hmi_Num_default_reset();
        Hmi_Enum_default_reset();
        iop_init_master();
        s_fake = T_fake{};
        feed_flow(true);
        // pH only, lowering, a plain proportional band: 30 hundredths above 7.20 is 20 %.
        set_opt(e_enum_config_module, e_enum_val_no_ident_chip);
        for (T_Hmi_item_id id : {e_enum_ph_on_off, e_enum_cl_on_off, e_enum_mv_on_off}) {
            set_opt(id, e_enum_val_on);
        }
        for (T_Hmi_item_id id : {e_enum_ph_pump_type, e_enum_cl_pump_type, e_enum_mv_pump_type}) {
            set_opt(id, e_enum_val_standard); // kept by the factory reset
        }
        set_opt(e_enum_ph_dos_config, e_enum_val_dminus);
        set_num(e_num_ph_setpoint, 720);
        set_num(e_num_ph_p_range_new, 150);
        set_num(e_num_ph_deadzone, 0);
        set_num(e_num_ph_min_dos, 0);
        set_num(e_num_ph_cycle_time, 60);
        set_num(e_num_ph, 750);
        s_now = 1000;
        control_init();
        // Drops what the preparation above sent, so that the list starts empty for the test.
        s_sent.clear();
    }

    static T_test_root* root_;
};
T_test_root* Control::root_ = nullptr;

// ---- Proportional rate --------------------------------------------------------------------

TEST_F(Control, RateTable) {
    // One call of the rate calculation: w goes into the setpoint, x into the measured value and p
    // into the band, all in hundredths of pH. The rate is the distance times 100 divided by the
    // band, rounded: 720 to 719 in a band of 150 is 0.67, so 1. For the domestic product upwards a
    // third is taken and the fraction dropped: 20 gives 6. A min_dos of 50 sets a floor of 5 %,
    // and of 999 leaves no room for an off time, which gives 100.
    struct Row {
        const char* label;
        s16_t w, x, p;
        E_Hmi_Enum_value_id config, product;
        s16_t min_dos, cycle;
        s16_t rate;
        E_Hmi_Enum_value_id dir;
        E_iop_d_out relay;
    };
    constexpr auto minus = e_enum_val_dminus, plus = e_enum_val_dplus, both = e_enum_val_dplusminus;
    constexpr auto pro = e_enum_val_ph_professional, domestic = e_enum_val_ph_domestic;
    constexpr auto r_minus = e_iop_d_out_rel_ph_minus, r_plus = e_iop_d_out_rel_ph_plus;
    const Row rows[] = {
        {"7.50 over 7.20 in a band of 1.50: 20 % minus", 720, 750, 150, minus, pro, 0, 60, 20, minus,
         r_minus},
        {"the same with both ways", 720, 750, 150, both, pro, 0, 60, 20, minus, r_minus},
        {"the same with plus only: nothing", 720, 750, 150, plus, pro, 0, 60, 0, plus, r_plus},
        {"below the setpoint, plus", 720, 690, 150, both, pro, 0, 60, 20, plus, r_plus},
        {"below the setpoint with minus only: nothing", 720, 690, 150, minus, pro, 0, 60, 0, minus, r_minus},
        {"domestic product raises by a third", 720, 690, 150, both, domestic, 0, 60, 6, plus, r_plus},
        {"domestic product only upwards", 720, 750, 150, both, domestic, 0, 60, 20, minus, r_minus},
        {"one step up rounds half away from zero", 720, 719, 150, both, pro, 0, 60, 1, plus, r_plus},
        {"one step down rounds half away from zero", 720, 721, 150, both, pro, 0, 60, 1, minus, r_minus},
        {"far off: limited to 100", 720, 500, 10, both, pro, 0, 60, 100, plus, r_plus},
        {"at the setpoint", 720, 720, 150, both, pro, 0, 60, 0, minus, r_minus},
        {"minimum dose 5 % of 60 s leaves 20 % alone", 720, 750, 150, minus, pro, 50, 60, 20, minus, r_minus},
        {"minimum dose lifts 3 % to 5 %", 720, 750, 1000, minus, pro, 50, 60, 5, minus, r_minus},
        {"minimum dose longer than the off time: 100", 720, 750, 150, minus, pro, 999, 60, 100, minus,
         r_minus},
        {"domestic minimum dose is a third", 720, 719, 150, both, domestic, 150, 60, 5, plus, r_plus},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row starts from a fresh controller, so the direction or a dead-zone hold left by
        // the row before cannot change its result.
        control_init();
        set_num(e_num_ph_setpoint, r.w);
        set_num(e_num_ph, r.x);
        set_num(e_num_ph_p_range_new, r.p);
        set_opt(e_enum_ph_dos_config, r.config);
        set_opt(e_enum_ph_product, r.product);
        set_num(e_num_ph_min_dos, r.min_dos);
        set_num(e_num_ph_cycle_time, r.cycle);
        // Called directly, without a round: the rate, the direction and the relay checked below
        // come from this calculation alone. Where the configuration forbids the needed direction
        // the rate is 0, but a direction and its relay are still set.
        EXPECT_EQ(control_calcDosRate(ph(), &C_phControlParameters), r.rate);
        EXPECT_EQ(ph()->dosRate, r.rate);
        EXPECT_EQ(ph()->dosDir, r.dir);
        EXPECT_EQ(ph()->relayId, r.relay);
        EXPECT_EQ(get(e_enum_ph_current_dos_dir), r.dir);
    }
}

// The dead zone acts as a hysteresis: dosing runs right up to the setpoint, and once it has
// stopped there it stays off until the value is a full dead zone away. With 10 and a band of 150,
// 711 is 9 below 720 and gives 0, 710 is 10 below and gives 10 x 100 / 150 = 7. After that 715
// doses again with 3, although the same value gave 0 during the hold.
TEST_F(Control, DeadZoneSequences) {
    struct Step {
        s16_t x, rate;
    };
    struct Row {
        const char* label;
        s16_t deadzone;
        // The steps of a row depend on each other: the same value can give two different rates,
        // according to whether the hold is on. Their order must not be changed.
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"raising stops at the setpoint and resumes a dead zone below it",
         10,
         {{700, 13}, {715, 3}, {720, 0}, {715, 0}, {711, 0}, {710, 7}, {715, 3}, {720, 0}}},
        {"lowering stops at the setpoint and resumes a dead zone above it",
         10,
         {{740, 13}, {730, 7}, {720, 0}, {725, 0}, {729, 0}, {730, 7}, {725, 3}}},
        {"crossing the setpoint holds both ways", 10, {{740, 13}, {715, 0}, {725, 0}, {730, 7}}},
        {"without a dead zone dosing resumes at once", 0, {{700, 13}, {720, 0}, {719, 1}, {721, 1}}},
    };
    set_opt(e_enum_ph_dos_config, e_enum_val_dplusminus);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Called before the steps and not between them, since the state carried from one step to
        // the next is what is being tested.
        control_init();
        set_num(e_num_ph_deadzone, r.deadzone);
        for (const Step& s : r.steps) {
            set_num(e_num_ph, s.x);
            EXPECT_EQ(control_calcDosRate(ph(), &C_phControlParameters), s.rate) << "at " << s.x;
        }
    }
}

// ---- Dosing-time supervision ----------------------------------------------------------

TEST_F(Control, NormalSupervisionRaisesAfterTheMaximumTime) {
    struct Row {
        const char* label;
        E_Hmi_Enum_value_id config;
        s16_t x, limit;
        // Seconds counted after the first round. The limits lie one second on either side of the
        // maximum time, 59 and 61 for 1 min, so the exact round of the alarm is left open. With a
        // limit of 0 both points must be free of the alarm, even after 20 minutes.
        int seconds_without, seconds_with; // no alarm after the first, alarm after the second
    };
    const Row rows[] = {
        {"lowering, 1 min", e_enum_val_dminus, 750, 1, 59, 61},
        {"raising, 2 min", e_enum_val_dplus, 690, 2, 119, 121},
        {"lowering, 0 switches it off", e_enum_val_dminus, 750, 0, 600, 1200},
        {"raising, 0 switches it off", e_enum_val_dplus, 690, 0, 600, 1200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        set_opt(e_enum_ph_dos_config, r.config);
        set_num(e_num_ph, r.x);
        set_num(e_num_ph_max_dostime, r.limit);
        control_init();
        // This round brings no elapsed time; without it the seconds below would be one too many.
        rounds(1);
        rounds(r.seconds_without, 1000);
        EXPECT_FALSE(control_ph_dostime_alarm_active());
        rounds(r.seconds_with - r.seconds_without, 1000);
        EXPECT_EQ(control_ph_dostime_alarm_active(), r.limit > 0 ? TRUE : FALSE);
    }
}

TEST_F(Control, TrippedSupervisionStopsTheDosingUntilItIsReset) {
    set_num(e_num_ph_max_dostime, 1);
    s_fake = T_fake{}; // no alarm of the model: only the supervision's own flag can block
    // 61 rounds count 60 s, as the first one after control_init has an interval of 0. That is just
    // enough for the maximum of 1 min.
    rounds(61, 1000);
    ASSERT_TRUE(control_ph_dostime_alarm_active());
    // The flag was raised during the last round; one more is run for the blocking to take it into
    // account.
    rounds(1);
    EXPECT_TRUE(ph()->blockingAlarms);
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
    EXPECT_EQ(get(e_enum_ph_op_status), e_enum_val_alarm);
    // The supervision's flag does not go away by itself here: the pump comes on again after this
    // call, within two rounds.
    control_phResetDosTime();
    rounds(2);
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
}

// The allowed time is the maximum of 2 min times a factor that falls as the rate rises. With a
// band of 150, 735 is 15 over, rate 10, factor 4, so 8 min; 750 gives rate 20 and factor 3; 780
// gives rate 40 and factor 2; 800 gives rate 53 and factor 1. At 724 the rate is 3, and there the
// short distance to the setpoint gives the factor 5.
TEST_F(Control, IntelligentSupervisionLimitFollowsRateAndDistance) {
    struct Row {
        const char* label;
        s16_t x, limit; // minutes, with a maximum of 2 min
    };
    const Row rows[] = {
        {"close to the setpoint: 5 times", 724, 10},
        {"rate up to 10: 4 times", 735, 8},
        {"rate up to 25: 3 times", 750, 6},
        {"rate up to 50: twice", 780, 4},
        {"larger rate: once", 800, 2},
    };
    set_opt(e_enum_ph_intelligent_dostime, e_enum_val_yes);
    set_num(e_num_ph_max_intelligent_dostime, 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        set_num(e_num_ph, r.x);
        control_init();
        rounds(1);
        EXPECT_EQ(ph()->last_monitoring_cycle, r.limit);
        // For a limit of 10 min this is 598 s without an alarm; the 3 s after it reach 601 s, past
        // the limit.
        rounds(r.limit * 60 - 2, 1000);
        EXPECT_FALSE(control_ph_dostime_alarm_active());
        rounds(3, 1000);
        EXPECT_TRUE(control_ph_dostime_alarm_active());
    }
}

TEST_F(Control, IntelligentSupervisionRestartsOnAWrongMoveAndEndsOnSuccess) {
    set_opt(e_enum_ph_intelligent_dostime, e_enum_val_yes);
    set_num(e_num_ph_max_intelligent_dostime, 2);
    set_num(e_num_ph_dostime_delta, 5);
    rounds(1);
    // 50 s stay short of the first check at 60 s, so the reading changes while the period is still
    // running.
    rounds(50, 1000);
    set_num(e_num_ph, 752); // moved up while lowering
    rounds(11, 1000);       // past 30 x 2 s
    EXPECT_TRUE(ph()->extended_monitoring_cycle);
    // 61 s have been counted in all, so the restart at about 60 s leaves no more than 2 s on the
    // new period.
    EXPECT_LE(ph()->current_dostime_minus, 2000u) << "the period starts again";
    EXPECT_EQ(ph()->value_at_start_of_cycle, 752);
    rounds(10, 1000);
    // The delta of 5 is measured from 752, where the period started again, and not from the first
    // reading: 752 - 747 is 5, while 750 - 747 would be 3 and not enough.
    set_num(e_num_ph, 747); // down by the delta: the dosing works
    rounds(1);
    EXPECT_EQ(ph()->current_dostime_minus, 0u);
    EXPECT_EQ(ph()->last_monitoring_cycle, 0);
    EXPECT_FALSE(ph()->extended_monitoring_cycle);
}

// ---- Relay cycle ----------------------------------------------------------------------

// Runs 100 ms rounds up to each mark (seconds after the first round) and checks the pump.
struct T_mark {
    double at;
    bool on;
};
// The marks must be in rising order, as the number of rounds is the distance from the mark before.
// A mark at 0 adds no round and checks the state right after the first one.
void follow(E_iop_d_out pump, const std::vector<T_mark>& marks) {
    rounds(1);
    int done = 0;
    for (const T_mark& m : marks) {
        // A tenth of a second is one round. The 0.5 rounds to the nearest round, because a product
        // such as 14.9 x 10 may come out just below 149 and would be cut to 148.
        const int target = static_cast<int>(m.at * 10 + 0.5);
        rounds(target - done);
        done = target;
        EXPECT_EQ(output_on(pump), m.on) << "at " << m.at << " s";
    }
}

TEST_F(Control, RelayCycleTimeline) {
    // 25 % of the 60 s cycle is 15 s on. The round at 15.0 s already switches off, and the next
    // cycle begins with the round at 60.1 s, so its own 15 s end at 75.1 s.
    set_num(e_num_ph_p_range_new, 120); // 30 over: 25 %
    follow(
        e_iop_d_out_rel_ph_minus,
        {{0, true}, {14.9, true}, {15.0, false}, {60.0, false}, {60.1, true}, {75.0, true}, {75.1, false}});
}

TEST_F(Control, ChlorineCycleTakesTheDosingFactorFromTheSecondRound) {
    set_opt(e_enum_config_module, e_enum_val_vr2t);
    set_opt(e_enum_ph_op_mode, e_enum_val_off);
    set_opt(e_enum_cl_dos_config, e_enum_val_dplus);
    set_num(e_num_cl_setpoint, 60);
    set_num(e_num_cl, 30);
    set_num(e_num_cl_p_range_new, 120);
    set_num(e_num_cl_deadzone, 0);
    set_num(e_num_cl_min_dos, 0);
    set_num(e_num_cl_cycle_time, 60);
    // The factor halves the on time and not the reported rate: 30 below the setpoint in a band of
    // 120 is 25 %, or 15 s of 60 s, and a factor of 50 makes 7.5 s of it. control_clGetDosRate
    // still gives 25 at the end.
    set_num(e_num_cl_dos_factor, 50);
    control_init();
    follow(e_iop_d_out_rel_disinf, {{0, true}, {7.4, true}, {7.5, false}, {60.0, false}, {60.1, true}});
    EXPECT_EQ(control_clGetDosRate(0), 25);
}

// A rate that falls lets the running cycle go on, but one that rises again ends it without waiting
// for the rest of the 60 s. Ending the old cycle takes one round and the next one starts the new
// cycle, hence the two separate rounds at the end.
TEST_F(Control, RisingRateEndsTheCycleAtOnce) {
    set_num(e_num_ph_p_range_new, 120);
    // At 16 s the on time of 15 s is over, so the pump is in its pause when the value changes.
    follow(e_iop_d_out_rel_ph_minus, {{0, true}, {16.0, false}});
    set_num(e_num_ph, 720);
    rounds(10);
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
    EXPECT_TRUE(ph()->active) << "the cycle runs on at rate 0";
    set_num(e_num_ph, 768); // 40 %
    rounds(1);
    EXPECT_FALSE(ph()->active);
    rounds(1);
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
    EXPECT_EQ(ph()->currentTime, 0u);
}

// ---- Magnet pumps ---------------------------------------------------------------------

// The rounds (1-based) in which a pulse command went to each output.
std::vector<std::vector<int>> pulse_rounds(int count, const std::vector<s16_t>& outputs) {
    std::vector<std::vector<int>> seen(outputs.size());
    for (int r = 1; r <= count; r++) {
        s_sent.clear();
        rounds(1);
        for (const T_iop_msg& m : s_sent) {
            for (size_t k = 0; k < outputs.size(); k++) {
                // Only the message that sets the main mode is counted, so other parameters sent
                // for the same output do not add entries.
                if (m.type == e_type_d_out && m.id == outputs[k] && m.param == e_param_main_mode &&
                    m.value == e_val_mode_dos_pulse) {
                    seen[k].push_back(r);
                }
            }
        }
    }
    return seen;
}

TEST_F(Control, StrokeScheduleForOnePumpChannel) {
    set_opt(e_enum_ph_pump_type, e_enum_val_magnet);
    set_num(e_num_ph_pump_strokes_per_min, 120);
    const auto seen = pulse_rounds(42, {e_iop_d_out_rel_ph_minus});
    // With one channel the commands come in pairs of neighbouring rounds, 21 rounds apart. The
    // numbers are exact, so a change to the schedule or to the length of a round shifts them.
    EXPECT_EQ(seen[0], (std::vector<int>{19, 20, 40, 41}));
    T_iop_d_out record{};
    iop_d_out_get_status(e_iop_d_out_rel_ph_minus, &record);
    EXPECT_EQ(record.main_mode, e_val_mode_dos_pulse);
    EXPECT_EQ(record.sub_mode, e_val_mode_continuous);
    EXPECT_EQ(record.activation, e_val_activate_after_cycle);
    EXPECT_EQ(record.dos_rate, 200);
    EXPECT_EQ(record.pulse_length, 200);
    EXPECT_EQ(record.max_pulse_rate, 120);
    // Worked from left to right in integers: 1200000 / 20 / 120 = 500, with the rate of 20 % and
    // the 120 strokes per minute set above.
    EXPECT_EQ(control_get_pulse_set(e_control_ph)->cycleTime, 1200000 / 20 / 120);
    EXPECT_EQ(get(e_enum_ph_pump_on), e_enum_val_on);
}

TEST_F(Control, StrokeScheduleForTwoPumpChannels) {
    set_opt(e_enum_config_module, e_enum_val_vr2t);
    set_opt(e_enum_ph_pump_type, e_enum_val_magnet);
    set_opt(e_enum_cl_pump_type, e_enum_val_magnet);
    set_opt(e_enum_cl_dos_config, e_enum_val_dplus);
    set_num(e_num_cl_setpoint, 60);
    set_num(e_num_cl, 30);
    const auto seen = pulse_rounds(42, {e_iop_d_out_rel_ph_minus, e_iop_d_out_rel_disinf});
    // With a second channel active the commands are spread differently: each output gets a single
    // one every 10 or 11 rounds instead of a pair every 21, and both may be served in the same
    // round, as in 10 and 31.
    EXPECT_EQ(seen[0], (std::vector<int>{10, 21, 31, 42})) << "pH";
    EXPECT_EQ(seen[1], (std::vector<int>{10, 20, 31, 41})) << "chlorine";
}

TEST_F(Control, BlockedMagnetPumpStopsInTheSameRound) {
    set_opt(e_enum_ph_pump_type, e_enum_val_magnet);
    // A lone magnet pump gets its first command in round 19, as the schedule test shows, so after
    // 20 rounds it is dosing.
    rounds(20);
    ASSERT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
    feed_flow(false);
    // One round has to be enough: the stop must not wait for the next turn of the stroke schedule,
    // which may be about 20 rounds away.
    rounds(1);
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
    EXPECT_EQ(control_phGetDosRate(0), 0);
    EXPECT_FALSE(control_get_pulse_set(e_control_ph)->dosing);
}

// ---- Blocking and operating status ------------------------------------------------------

TEST_F(Control, BlockingMatrix) {
    struct Row {
        const char* label;
        // A plain function pointer, so the lambdas cannot capture anything; they work through
        // s_fake and the item store.
        void (*setup)();
        // blocked means that the channel does not dose for whatever reason; hard means that an
        // alarm is the cause, which the controller keeps in blockingAlarms. In the table each hard
        // row is also blocked and shows the alarm status.
        bool blocked, hard;
        E_Hmi_Enum_value_id status;
    };
    const Row rows[] = {
        {"nothing", [] {}, false, false, e_enum_val_auto},
        {"another module blocks", [] { s_fake.blocker = true; }, true, false, e_enum_val_blocked},
        {"start delay", [] { s_fake.displayed.insert(e_msg_al_delay); }, true, false, e_enum_val_delay},
        {"flow alarm acknowledged by itself",
         [] {
             s_fake.displayed.insert(e_msg_al_flow);
             // The way of acknowledging decides how the same flow alarm counts: with auto it is a
             // pause with the status flow, with manual a blocking alarm.
             set_opt(e_enum_al_cfg_quitt_flow_verido, e_enum_val_auto);
         },
         true, false, e_enum_val_flow},
        {"flow alarm acknowledged by hand",
         [] {
             s_fake.displayed.insert(e_msg_al_flow);
             set_opt(e_enum_al_cfg_quitt_flow_verido, e_enum_val_manual);
         },
         true, true, e_enum_val_alarm},
        {"circulation alarm",
         [] {
             s_fake.displayed.insert(e_msg_al_circulation);
             set_opt(e_enum_al_cfg_quitt_flow_verido, e_enum_val_auto);
         },
         true, false, e_enum_val_flow},
        {"no flow at the sensor", [] { feed_flow(false); }, true, false, e_enum_val_flow},
        {"dosing-time alarm", [] { s_fake.active.insert(e_msg_al_ph_dostime); }, true, true,
         e_enum_val_alarm},
        {"pH-minus canister empty while lowering", [] { s_fake.active.insert(e_msg_al_level_ph_minus); },
         true, true, e_enum_val_alarm},
        {"pH-minus canister empty, dosing allowed on level alarm",
         [] {
             s_fake.active.insert(e_msg_al_level_ph_minus);
             // Lifts the block of the empty canister completely: the channel goes on dosing and
             // its status stays at auto.
             set_opt(e_enum_al_cfg_dos_at_level_alarm, e_enum_val_yes);
         },
         false, false, e_enum_val_auto},
        {"pH-plus canister empty while lowering", [] { s_fake.active.insert(e_msg_al_level_ph_plus); }, false,
         false, e_enum_val_auto},
        {"operating mode off", [] { set_opt(e_enum_ph_op_mode, e_enum_val_off); }, true, false,
         e_enum_val_off},
        {"switched off", [] { set_opt(e_enum_ph_on_off, e_enum_val_off); }, true, false, e_enum_val_off},
        {"lower alarm while lowering", [] { s_fake.active.insert(e_msg_al_ph_lower); }, true, true,
         e_enum_val_alarm},
        {"upper alarm while lowering", [] { s_fake.active.insert(e_msg_al_ph_upper); }, false, false,
         e_enum_val_auto},
        {"a blocking alarm shows even when switched off",
         [] {
             // Two reasons at once test their rank: the alarm wins over the status off.
             s_fake.active.insert(e_msg_al_ph_lower);
             set_opt(e_enum_ph_op_mode, e_enum_val_off);
         },
         true, true, e_enum_val_alarm},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        SetUp();
        // The direction must be settled before the setup runs, because the level and limit alarms
        // block according to it: an empty pH-minus canister matters while lowering, an empty
        // pH-plus canister does not.
        rounds(1); // lowering from here on
        r.setup();
        rounds(1);
        EXPECT_EQ(ph()->blocked, r.blocked ? TRUE : FALSE);
        EXPECT_EQ(ph()->blockingAlarms, r.hard ? TRUE : FALSE);
        EXPECT_EQ(get(e_enum_ph_op_status), r.status);
        // Works as a check for the unblocked rows because 20 % of 60 s is 12 s on, and just two
        // rounds have passed.
        EXPECT_EQ(output_on(e_iop_d_out_rel_ph_minus), !r.blocked);
    }
}

TEST_F(Control, HighRedoxBlocksChlorineOnlyWhenSetSo) {
    set_opt(e_enum_config_module, e_enum_val_vr2t);
    set_opt(e_enum_cl_dos_config, e_enum_val_dplus);
    set_num(e_num_cl_setpoint, 60);
    set_num(e_num_cl, 30);
    s_fake.active.insert(e_msg_al_mv_upper);
    rounds(1);
    // The alarm is already active here; by itself it does not block chlorine until the option
    // below is set.
    EXPECT_FALSE(control_get_set(e_control_cl)->blocked);
    set_opt(e_enum_mv_upper_al_blocks_cl_dosing, e_enum_val_yes);
    rounds(1);
    EXPECT_TRUE(control_get_set(e_control_cl)->blockingAlarms);
    EXPECT_FALSE(output_on(e_iop_d_out_rel_disinf));
}

TEST_F(Control, PumpTestRunsThroughAlarmsButNotThroughOtherModules) {
    // The mode is set before the start call, here as in the other manual tests; it is what tells a
    // pump test from a normal manual dose.
    ph()->manualDosMode = e_pumpTest;
    control_startManualDosagePh(1);
    s_fake.displayed.insert(e_msg_al_flow);
    s_fake.active.insert(e_msg_al_ph_dostime);
    rounds(1);
    EXPECT_FALSE(ph()->blocked);
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
    s_fake.blocker = true;
    rounds(1);
    EXPECT_TRUE(ph()->blocked);
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
}

// ---- Mended behaviour -----------------------------------------------------------------

TEST_F(Control, BlockedRelayChannelShowsRateZero) {
    rounds(1);
    ASSERT_EQ(get(e_num_ph_dos_rate), 20);
    s_fake.blocker = true;
    rounds(1);
    // The item must drop in the round of the block itself, although the relay cycle that began
    // with 20 % is not over yet.
    EXPECT_EQ(get(e_num_ph_dos_rate), 0) << "in the cycle";
    rounds(1);
    EXPECT_EQ(get(e_num_ph_dos_rate), 0) << "at a new cycle";
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
}

// The I/O controller falls silent: its last values stay in the items, but once no scan has come
// for MEASURE_STALE_MS the channel doses nothing on them and shows an alarm; a manual dose does
// not follow the reading; the next scan doses again.
TEST_F(Control, ValuesNoLongerRefreshedBlockAutomaticDosing) {
    // The rows stand on both sides of the limit: a reading exactly as old as MEASURE_STALE_MS is
    // still used, one round more is too old. The second row also needs the limit to stay below 12
    // s, the on time at 20 % of 60 s, as the relay would otherwise be off for its normal pause.
    const struct {
        const char* label;
        int silent_rounds; // of 100 ms, after the last scan
        bool doses;
    } rows[] = {
        {"a scan this round", 0, true},
        {"silent for the whole limit", MEASURE_STALE_MS / 100, true},
        {"silent past the limit", MEASURE_STALE_MS / 100 + 1, false},
        {"silent for a minute", 600, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        control_init();
        rounds(1);
        ASSERT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
        // Written out instead of calling rounds, which would send a scan each time and keep the
        // reading current.
        for (int i = 0; i < r.silent_rounds; i++) {
            s_now += 100;
            control_main();
        }
        EXPECT_EQ(output_on(e_iop_d_out_rel_ph_minus), r.doses);
        EXPECT_EQ(get(e_enum_ph_op_status) == e_enum_val_alarm, !r.doses);
        rounds(1);
        EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus)) << "a scan again";
    }
    set_num(e_num_ph, 720); // nothing to dose automatically: what runs is the manual dose
    ph()->manualDosMode = e_manualDos;
    control_startManualDosagePh(1);
    for (int i = 0; i < 20; i++) {
        s_now += 100;
        control_main();
    }
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus)) << "a manual dose on a silent line";
    control_stopManualDosagePh();
}

TEST_F(Control, FlowLossStopsTheDosingInTheRoundThatSeesItAndItResumes) {
    rounds(1);
    ASSERT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
    feed_flow(false);
    rounds(1);
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
    feed_flow(true);
    // The stop must come within one round, the return is given two.
    rounds(2);
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
}

TEST_F(Control, RoundIntervalIsMeasuredAcrossTheTickWrapAndClamped) {
    struct Row {
        const char* label;
        // from is the clock before control_init; the first round adds 100 to it and step is the
        // length of the second round, the one whose interval is checked.
        u32_t from, step;
        u16_t interval;
    };
    const Row rows[] = {
        {"a normal round", 1000, 100, 100},
        {"across the wrap of the tick", 0xFFFFFFC0u, 100, 100},
        {"held up for 5 s: the alarm step's bound", 1000, 5000, ALARM_MAX_STEP_MS},
        {"held up for 40 s", 1000, 40000, ALARM_MAX_STEP_MS},
        {"held up for a day", 1000, 86400000, ALARM_MAX_STEP_MS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        s_now = r.from;
        control_init();
        rounds(1);
        // There is no earlier round to measure from after control_init, so the interval is 0 and
        // the dosing times do not jump.
        EXPECT_EQ(control_get_interval(), 0) << "the first round";
        rounds(1, r.step);
        EXPECT_EQ(control_get_interval(), r.interval);
    }
}

TEST_F(Control, BlockedSessionsStopTheWholeRound) {
    rounds(1);
    s_fake.control_blocked = true;
    s_sent.clear();
    const int steps = s_fake.alarm_steps;
    // A value at the setpoint would take the rate to 0 if the controller still worked; it makes
    // sure that there is something to miss.
    set_num(e_num_ph, 720);
    rounds(5);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(s_fake.alarm_steps, steps);
    // The output keeps its last command: a blocked session freezes the controller and does not
    // switch the pump off.
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
}

// ---- Manual dosing --------------------------------------------------------------------

TEST_F(Control, ManualDosingRunsItsTimeAndPausesWhileBlocked) {
    set_num(e_num_ph, 720); // nothing to do automatically
    ph()->manualDosMode = e_manualDos;
    // The argument is in minutes: the dose below ends after about 60 s of running.
    control_startManualDosagePh(1);
    EXPECT_TRUE(control_manualDosagePhActive());
    rounds(300); // 30 s
    EXPECT_TRUE(output_on(e_iop_d_out_rel_ph_minus));
    EXPECT_EQ(control_phGetDosRate(0), 100);
    feed_flow(false);
    // The pause must not use up the dose: had these 10 s been counted, it would end well before
    // the check after the flow returns.
    rounds(100); // 10 s without flow: paused
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
    EXPECT_EQ(control_phGetDosRate(0), 0);
    feed_flow(true);
    // 300 rounds before the pause and 301 after it are 601, and the very first one counts no time,
    // which makes 60.0 s at most. The dose is still active at that point and ends with the next
    // round.
    rounds(301);
    EXPECT_TRUE(control_manualDosagePhActive()) << "10 s were paused";
    EXPECT_TRUE(s_fake.events.empty());
    rounds(1);
    EXPECT_FALSE(control_manualDosagePhActive());
    EXPECT_FALSE(output_on(e_iop_d_out_rel_ph_minus));
    // The end of the dose raises one event, and neither the start nor the pause adds another.
    EXPECT_EQ(s_fake.events, (std::vector<s16_t>{0}));
}

// ---- App availability -------------------------------------------------------------------

TEST_F(Control, AppAvailabilityFollowsTheConfiguration) {
    struct Row {
        const char* label;
        E_Hmi_Enum_value_id model, variant;
        // The last two tell which product the redox channel doses; mv_measure stands for redox
        // that is measured without dosing.
        bool cl, mv_measure, mv_cl, mv_br;
    };
    const Row rows[] = {
        {"pH and chlorine", e_enum_val_vr2t, e_enum_val_bk_cl, true, false, false, false},
        {"with redox measurement", e_enum_val_vr3t, e_enum_val_bk_cl, true, true, false, false},
        {"redox dosing chlorine", e_enum_val_bk, e_enum_val_bk_cl, false, false, true, false},
        {"redox dosing bromine", e_enum_val_bk, e_enum_val_bk_br, false, false, false, true},
    };
    auto yes = [](T_Hmi_item_id id) { return get(id) == e_enum_val_yes; };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        set_opt(e_enum_config_module, r.model);
        set_opt(e_enum_type_current, r.variant);
        // The availability items are brought up to date by the controller's round, not by setting
        // the configuration.
        rounds(1);
        EXPECT_TRUE(yes(e_enum_var_ph_available));
        EXPECT_EQ(yes(e_enum_var_cl_available), r.cl);
        // Stays off in all four rows: with the bromine variant it is the redox dosing item that
        // reports bromine.
        EXPECT_FALSE(yes(e_enum_var_br_available));
        EXPECT_EQ(yes(e_enum_var_mv_measure_available), r.mv_measure);
        EXPECT_EQ(yes(e_enum_var_mv_dosing_cl_available), r.mv_cl);
        EXPECT_EQ(yes(e_enum_var_mv_dosing_br_available), r.mv_br);
    }
}

} // namespace
