// Manual dosing, canisters and the dosing wizard without a link: the real generated items in
// the value store, the I/O controller's amounts entering through iop_rx, what goes out caught
// at the I/O layer's transmit seam, and the clock stepped by hand; the alarm model and the
// session events are link-time doubles defined below.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Session_request_if.h"
#include "alarm_eval_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "control_if.h"
#include "control_level_if.h"
#include "control_manual_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "timer_if.h"

namespace {

// Each frame handed to the transmit hook, decoded and in sending order. It grows across rounds, so
// a test clears it right before the part whose output it checks.
std::vector<T_iop_msg> s_sent;
// Session events as plain numbers in order of arrival; SetUp empties it for each test.
std::vector<s16_t> s_events;
// The clock in milliseconds that the timer's tick source reads. It stands still unless rounds() or
// SetUp moves it, so the intervals the controller measures are exact.
u32_t s_now = 0;

} // namespace

// ---- Link-time doubles: no alarm, flow present, the stop events recorded ----------------

void alarm_thread(s16_t) {}
// The doubles take the place of the alarm model at link time, so their parameter lists have to
// follow the headers; a changed one would leave the controller's call unresolved. The answer is
// the same for every id.
boolean_t alarm_isActive(T_Hmi_item_id) {
    return FALSE;
}
err_code_t alarm_isDisplayed(T_Hmi_item_id, boolean_t* p_displayed) {
    *p_displayed = FALSE;
    return e_err_ok;
}
boolean_t alarm_get_current_flow() {
    return TRUE;
}
void alarm_quitDelay() {}
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    // Stored as a number so that a test can compare the whole list, which also catches an event
    // raised twice.
    s_events.push_back(static_cast<s16_t>(event));
}

namespace {

// Plays the I/O controller: the message is encoded to its wire form and goes in through iop_rx, so
// the decoding and the storing of the value are exercised too, not just the controller's reading
// of it.
void feed(s16_t type, s16_t id, s16_t param, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, param, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}
// k is the canister's offset from IOP_DATA_AMOUNT_PARAM, the same one amounts_sent() filters by: 0
// is pH minus, 1 pH plus, 3 chlorine and 4 oxygen in the tests below.
void feed_amount(s16_t k, s16_t ml) {
    feed(e_type_data, 0, IOP_DATA_AMOUNT_PARAM + k, ml);
}

// A failed ASSERT leaves only this helper, not the test that called it. The test is marked as
// failed but runs on with the old value, so later mismatches may just be consequences; the message
// names the item.
void set_num(T_Hmi_item_id id, s16_t value) {
    ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id << " := " << value;
}
void set_opt(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id << " := " << value;
}
// The result code is dropped on purpose of brevity: if the read leaves value alone, -1 comes back
// and the comparison in the test fails.
s16_t get(T_Hmi_item_id id) {
    s16_t value = -1;
    dataserver_get_value(id, &value);
    return value;
}

// The amounts written to the I/O controller for canister k, in order.
std::vector<s16_t> amounts_sent(s16_t k) {
    // Repeated values are kept, so a value sent twice shows up just as a skipped one does. Reads
    // and status messages for the same parameter are left out by the check on the operation.
    std::vector<s16_t> out;
    for (const T_iop_msg& m : s_sent) {
        if (m.type == e_type_data && m.op == e_op_write && m.param == IOP_DATA_AMOUNT_PARAM + k) {
            out.push_back(m.value);
        }
    }
    return out;
}

// The clock moves before the round, so each control_main() sees exactly ms as its interval:
// rounds(2, 30000) is one minute of dosing in two steps. With ms = 0 a round runs without any time
// passing.
void rounds(int count, u32_t ms = 100) {
    for (int i = 0; i < count; i++) {
        s_now += ms;
        control_main();
    }
}

// A fresh controller whose first round (which measures no interval) has run.
void restart() {
    // The extra round comes first so that its missing interval does not shorten the time a test
    // counts: after restart(), n rounds of ms milliseconds are n x ms of dosing.
    control_init();
    rounds(1, 0);
}

class ControlManual : public testing::Test {
  protected:
    // The root directory and the value store are set up once and shared by all tests of the suite,
    // which is why root_ is static. The directories come before the two inits, which look for
    // their files there.
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
        // The lambda captures nothing and therefore converts to a plain function pointer; that is
        // why it writes to a namespace variable. It decodes at once, so the payload pointer is not
        // needed after the call.
        iop_set_tx_hook([](const u8_t payload[IOP_MSG_SIZE]) { s_sent.push_back(iop_msg_decode(payload)); });
        timer_set_tick_source([] { return s_now; });
    }
    // The hooks go first, so nothing reaches the test's clock or list any more. The wait must stay
    // ahead of the delete: saves still under way write into the directory tree that the root owns.
    static void TearDownTestSuite() {
        timer_set_tick_source(nullptr);
        iop_set_tx_hook(nullptr);
        dataserver_wait_saves();
        delete root_;
    }
    // Runs before each test because the value store outlives them: the factory reset drops what
    // the last test set, and iop_init_master() drops the amounts it fed. Settings that the reset
    // keeps have to be set explicitly afterwards.
    void SetUp() override {
        Hmi_Num_default_reset();
        Hmi_Enum_default_reset();
        iop_init_master();
        s_events.clear();
        // pH and chlorine, relay pumps at the rates of their settings.
        set_opt(e_enum_config_module, e_enum_val_vr2t);
        for (T_Hmi_item_id id : {e_enum_ph_on_off, e_enum_cl_on_off, e_enum_mv_on_off}) {
            set_opt(id, e_enum_val_on);
        }
        for (T_Hmi_item_id id : {e_enum_ph_pump_type, e_enum_cl_pump_type, e_enum_mv_pump_type}) {
            set_opt(id, e_enum_val_standard); // kept by the factory reset
        }
        for (T_Hmi_item_id id : {e_enum_ph_hose_cfg, e_enum_cl_hose_cfg, e_enum_mv_hose_cfg}) {
            set_opt(id, e_enum_val_manual_rate);
        }
        set_opt(e_enum_cl_dos_config, e_enum_val_dplus);
        set_opt(e_enum_ph_dos_config, e_enum_val_dminus);
        // The measured values lie exactly on their setpoints, so automatic control has no
        // deviation to act on and what the tests count comes from the manual dose.
        set_num(e_num_ph, 720);
        set_num(e_num_ph_setpoint, 720);
        set_num(e_num_cl, 60);
        set_num(e_num_cl_setpoint, 60);
        s_now = 1000;
        restart();
        // The restart may already send something; clearing last lets each test begin with an empty
        // list.
        s_sent.clear();
    }

    static T_test_root* root_;
};
T_test_root* ControlManual::root_ = nullptr;

// ---- Manual dosing ------------------------------------------------------------------------

TEST_F(ControlManual, ChlorineDoseCountsItsMinutesDosedAmountAndStops) {
    set_num(e_num_cl_manual_dostime, 40);
    set_num(e_num_cl_pump_rate, 30); // 3.0 l/h: 0.05 l a minute
    control_manualDosageCl();
    ASSERT_TRUE(control_manualDosageClActive());
    EXPECT_EQ(control_get_set(e_control_cl)->manualDosMode, e_manualDos);
    struct Row {
        int ms;            // dosed so far (30 s rounds)
        s16_t left, dosed; // minutes, 0.1 l
    };
    // At 0.05 l a minute, 2 minutes give 0.1 l (1), 20 minutes 1.0 l (10) and 39 minutes 1.95 l,
    // which is cut to 19. The minutes left are rounded up instead: after 30 s, 39.5 minutes still
    // read 40, and the last half minute reads 1.
    const Row table[] = {{0, 40, 0},
                         {30000, 40, 0},
                         {60000, 39, 0},
                         {120000, 38, 1},
                         {20 * 60000, 20, 10},
                         {39 * 60000, 1, 19},
                         {39 * 60000 + 30000, 1, 19}};
    int done = 0;
    for (const Row& row : table) {
        // The times in the table are cumulative, so only the difference is run; rows must ascend
        // in steps of 30 s. The first row runs no round at all and checks what the start itself
        // leaves in the items.
        rounds((row.ms - done) / 30000, 30000);
        done = row.ms;
        EXPECT_EQ(get(e_num_cl_manual_dos_remaining_time), row.left) << row.ms << " ms";
        EXPECT_EQ(get(e_num_cl_manual_dosed_amount), row.dosed) << row.ms << " ms";
    }
    EXPECT_TRUE(control_manualDosageClActive());
    EXPECT_TRUE(s_events.empty());
    // A dose of n minutes starts with n x 60000 - 1 ms, so 29999 ms are left here. The first round
    // uses them up and the second finds the time gone, ends the dose and raises the event.
    rounds(2, 30000); // the last half minute runs out, the next round stops it
    EXPECT_FALSE(control_manualDosageClActive());
    EXPECT_EQ(s_events, (std::vector<s16_t>{2}));
}

TEST_F(ControlManual, StartersTakeTheirModeAndTime) {
    struct Row {
        const char* label;
        s16_t config; // e_enum_config_module
        // Only the redox rows set this: the same two starters take the mv_cl minutes with 7131 and
        // the mv_br minutes with 7132.
        s16_t type;   // e_enum_type_current (0: leave)
        std::function<void()> start;
        E_control_channel channel;
        E_manualDosMode mode;
        s16_t minutes;
    };
    constexpr s16_t bk = 7368;
    const Row table[] = {
        {"pH dose", e_enum_val_vr2t, 0, control_manualDosagePh, e_control_ph, e_manualDos, 11},
        {"pH pump test", e_enum_val_vr2t, 0, control_pumpTestPh, e_control_ph, e_pumpTest, 2},
        {"chlorine dose", e_enum_val_vr2t, 0, control_manualDosageCl, e_control_cl, e_manualDos, 12},
        {"chlorine pump test", e_enum_val_vr2t, 0, control_pumpTestCl, e_control_cl, e_pumpTest, 3},
        {"redox chlorine dose", bk, 7131, control_manualDosageMv, e_control_mv, e_manualDos, 13},
        {"redox chlorine test", bk, 7131, control_pumpTestMv, e_control_mv, e_pumpTest, 4},
        {"redox bromine dose", 7369, 7132, control_manualDosageMv, e_control_mv, e_manualDos, 14},
        {"redox bromine test", 7369, 7132, control_pumpTestMv, e_control_mv, e_pumpTest, 5},
    };
    // Eight different values, one for each item, so a starter that reads a neighbour's time cannot
    // pass by chance.
    set_num(e_num_ph_manual_dostime, 11);
    set_num(e_num_ph_pump_test_time, 2);
    set_num(e_num_cl_manual_dostime, 12);
    set_num(e_num_cl_pump_test_time, 3);
    set_num(e_num_mv_cl_manual_dostime, 13);
    set_num(e_num_mv_cl_pump_test_time, 4);
    set_num(e_num_mv_br_manual_dostime, 14);
    set_num(e_num_mv_br_pump_test_time, 5);
    for (const Row& row : table) {
        set_opt(e_enum_config_module, static_cast<E_Hmi_Enum_value_id>(row.config));
        if (row.type != 0) {
            set_opt(e_enum_type_current, static_cast<E_Hmi_Enum_value_id>(row.type));
        }
        // Initialised again for each row, after the configuration is set, because rows share
        // channels: the pump test on a channel must not meet the dose that the row before it
        // started.
        control_init();
        row.start();
        const T_controlSet* set = control_get_set(row.channel);
        EXPECT_TRUE(set->manual) << row.label;
        EXPECT_EQ(set->manualDosMode, row.mode) << row.label;
        EXPECT_EQ(set->totalTime, row.minutes) << row.label;
        // No round runs between start and check, so this is the untouched start value in
        // milliseconds: 11 minutes give 659999.
        EXPECT_EQ(set->remainingTime, row.minutes * 60000 - 1) << row.label;
    }
}

TEST_F(ControlManual, ShockMinutesTable) {
    struct Row {
        s16_t amount, rate;
        s32_t minutes;
    };
    // Amount in 0.1 l times 60 over the rate in 0.1 l/h: 8 x 60 / 30 = 16 minutes. 2000 x 60 / 1 =
    // 120000 is limited to 32767, the largest s16_t. A rate of zero or below gives -1, which stays
    // distinct from the 0 minutes of a zero amount.
    const Row table[] = {{8, 30, 16},      {50, 15, 200}, {0, 30, 0}, {7, 30, 14},
                         {2000, 1, 32767}, {8, 0, -1},    {8, -5, -1}};
    for (const Row& row : table) {
        EXPECT_EQ(control_shock_minutes(row.amount, row.rate), row.minutes)
            << row.amount << " at " << row.rate;
    }
}

// The shock time, the dosed amount and the canister count take the same rate.
TEST_F(ControlManual, OnePumpRateSourceForShockDosedAmountAndCanister) {
    struct Row {
        const char* label;
        E_Hmi_Enum_value_id pump_type, hose;
        s16_t rate; // 0.1 l/h the channel runs at
    };
    const Row table[] = {
        {"rate setting", e_enum_val_standard, e_enum_val_manual_rate, 30},
        {"magnet pump", e_enum_val_magnet, e_enum_val_manual_rate, 24},
        {"hose", e_enum_val_standard, e_enum_val_min, 0}, // filled from the hose table below
    };
    set_num(e_num_shock_chlorination_amount, 12); // 1.2 l
    set_num(e_num_cl_pump_rate, 30);
    set_num(e_num_cl_magnet_pump_rate, 24);
    set_num(e_num_cl_amount_at_empty_signal, 50); // 5.0 l reserve
    // Taken by copy because the hose row gets its rate filled in during the loop; rate 0 marks the
    // row that needs this.
    for (Row row : table) {
        set_opt(e_enum_cl_pump_type, row.pump_type);
        if (row.rate == 0) {
            // Any hose of the table other than the manual rate.
            E_Hmi_Enum_value_id hose = e_enum_val_min;
            // Looks for the first hose with a table rate that the item accepts. A rate of 30 is
            // passed over because it equals the rate setting and would hide a controller reading
            // the wrong source. The set call has to stay last in the condition: it changes the
            // item, so it may only run for a candidate that passed the other checks.
            for (int v = e_enum_val_min; v < e_enum_val_max; v++) {
                s16_t r = 0;
                if (v != e_enum_val_manual_rate &&
                    Hmi_Num_hose_config_to_pump_rate(static_cast<E_Hmi_Enum_value_id>(v), &r) == e_err_ok &&
                    r != 30 &&
                    Hmi_Enum_set_value_id(0, e_enum_cl_hose_cfg, static_cast<E_Hmi_Enum_value_id>(v)) ==
                        e_err_ok) {
                    hose = static_cast<E_Hmi_Enum_value_id>(v);
                    row.rate = r;
                    break;
                }
            }
            ASSERT_NE(hose, e_enum_val_min) << "a hose with a table rate";
        } else {
            set_opt(e_enum_cl_hose_cfg, row.hose);
        }
        restart();
        EXPECT_EQ(control_get_pump_rate(e_control_cl), row.rate) << row.label;
        control_shockChlorinationCl();
        const T_controlSet* set = control_get_set(e_control_cl);
        ASSERT_TRUE(set->manual) << row.label;
        EXPECT_EQ(set->manualDosMode, e_shockChlorination) << row.label;
        // 1.2 l take 12 x 60 / 30 = 24 minutes at the rate setting and 12 x 60 / 24 = 30 minutes
        // with the magnet pump, so the 10 minutes run below end within the shock dose.
        EXPECT_EQ(set->totalTime, 12 * 60 / row.rate) << row.label;
        // Puts the canister at its reserve of 5000 ml; without a known amount nothing would be
        // counted down.
        control_set_remaining_amount(e_msg_al_cl_level);
        s_sent.clear();
        // 1200 rounds of half a second. At 3.0 l/h they dose 0.5 l, so the item reads 5 and the
        // canister 4500 ml; at 2.4 l/h it is 4 and 4600 ml. The tolerance of 1 ml allows for
        // fractions of a millilitre in the count.
        rounds(10 * 60 * 2, 500); // 10 minutes
        EXPECT_EQ(get(e_num_cl_manual_dosed_amount), 10 * row.rate / 60) << row.label;
        s16_t ml = 0;
        ASSERT_EQ(control_get_remaining_amount(e_msg_al_cl_level, &ml), e_err_ok);
        EXPECT_NEAR(ml, 5000 - 10 * row.rate * 100 / 60, 1) << row.label;
        control_stopManualDosageCl();
    }
}

// ---- Canisters ----------------------------------------------------------------------------

TEST_F(ControlManual, CanisterStartTable) {
    struct Row {
        const char* label;
        bool answered;
        s16_t answer;  // ml from the I/O controller
        s16_t reserve; // 0.1 l
        err_code_t rc;
        s16_t ml;
    };
    // The sign of the answer is dropped and the amount limited to the reserve, 50 x 100 = 5000 ml.
    // -32768 counts as no answer; it has no positive counterpart in an s16_t. When the amount is
    // unknown the call fails but still writes 32767, while 0 is a valid amount: an empty canister.
    const Row table[] = {
        {"no answer", false, 0, 50, e_err_failure, 32767},
        {"answered unknown", true, -32768, 50, e_err_failure, 32767},
        {"kept negated", true, -450, 50, e_err_ok, 450},
        {"positive", true, 450, 50, e_err_ok, 450},
        {"above the reserve", true, 5001, 50, e_err_ok, 5000},
        {"negated above the reserve", true, -5001, 50, e_err_ok, 5000},
        {"largest reserve", true, -30000, 300, e_err_ok, 30000},
        {"empty", true, 0, 50, e_err_ok, 0},
    };
    for (const Row& row : table) {
        // Forgets the answer of the row before, so that each row starts from an unknown amount.
        iop_init_master();
        set_num(e_num_ph_minus_amount_at_empty_signal, row.reserve);
        if (row.answered) {
            feed_amount(0, row.answer);
        }
        // Takes the amount over from the I/O data, so the answer has to be fed and the reserve set
        // before it.
        control_init_level_monitoring();
        s16_t ml = 0;
        EXPECT_EQ(control_get_remaining_amount(e_msg_al_level_ph_minus, &ml), row.rc) << row.label;
        EXPECT_EQ(ml, row.ml) << row.label;
    }
}

TEST_F(ControlManual, CanisterCountsDownAndSendsWholeMillilitres) {
    struct Row {
        const char* label;
        T_Hmi_item_id canister;
        s16_t k;
        s16_t answer, reserve;
        E_Hmi_Enum_value_id dir;
        std::vector<s16_t> sent; // in 315 rounds of 100 ms at 2.4 l/h and 50 %: 10.5 ml
    };
    // 2.4 l/h at 50 % is a third of a millilitre a second, so 31.5 s use 10.5 ml. What goes out is
    // the amount rounded down, sent when it changes: 449 as soon as a fraction is gone, 439 at
    // 439.5 ml, eleven values in all. pH minus is written negated. A canister counts only while
    // its own direction is dosed, and an empty one stays at 0 without sending again.
    const Row table[] = {
        {"pH minus, negated",
         e_msg_al_level_ph_minus,
         0,
         -450,
         50,
         e_enum_val_dminus,
         {-449, -448, -447, -446, -445, -444, -443, -442, -441, -440, -439}},
        {"pH plus",
         e_msg_al_level_ph_plus,
         1,
         450,
         50,
         e_enum_val_dplus,
         {449, 448, 447, 446, 445, 444, 443, 442, 441, 440, 439}},
        {"pH minus while dosing plus", e_msg_al_level_ph_minus, 0, -450, 50, e_enum_val_dplus, {}},
        {"empties to 0", e_msg_al_level_ph_plus, 1, 5, 50, e_enum_val_dplus, {4, 3, 2, 1, 0}},
        {"largest reserve",
         e_msg_al_level_ph_minus,
         0,
         -30000,
         300,
         e_enum_val_dminus,
         {-29999, -29998, -29997, -29996, -29995, -29994, -29993, -29992, -29991, -29990, -29989}},
    };
    set_num(e_num_ph_pump_rate, 24);
    for (const Row& row : table) {
        iop_init_master();
        set_num(e_num_ph_minus_amount_at_empty_signal, row.reserve);
        set_num(e_num_ph_plus_amount_at_empty_signal, row.reserve);
        feed_amount(row.k, row.answer);
        control_init_level_monitoring();
        // This is the controller's live set, not a copy. Direction and rate can be written
        // directly because no control round runs in this test that could change them.
        T_controlSet* set = control_get_set(e_control_ph);
        set->dosDir = row.dir;
        set->dosRate = 50;
        s_sent.clear();
        for (int i = 0; i < 315; i++) {
            // Called directly with its interval, so s_now plays no part. Each call uses only a
            // thirtieth of a millilitre; the fractions must add up even at 30000 ml.
            control_level_monitoring(row.canister, 100);
        }
        EXPECT_EQ(amounts_sent(row.k), row.sent) << row.label;
    }
}

// An amount the I/O controller answers late is taken; nothing is sent while it is unknown.
TEST_F(ControlManual, CanisterTakesALateAnswerAndSendsNothingWhileUnknown) {
    set_num(e_num_cl_pump_rate, 36); // 1 ml a second at 100 %
    set_num(e_num_cl_amount_at_empty_signal, 50);
    control_init_level_monitoring();
    T_controlSet* set = control_get_set(e_control_cl);
    set->dosDir = e_enum_val_dplus;
    set->dosRate = 100;
    // 5 ml are dosed while the amount is unknown. They are not made up for later: the first value
    // after the answer of 1200 is 1199, not 1194.
    for (int i = 0; i < 50; i++) {
        control_level_monitoring(e_msg_al_cl_level, 100);
    }
    EXPECT_TRUE(amounts_sent(3).empty());
    feed_amount(3, 1200);
    // 2.5 s at 1 ml a second leave 1197.5 ml, hence three values down to 1197.
    for (int i = 0; i < 25; i++) {
        control_level_monitoring(e_msg_al_cl_level, 100);
    }
    EXPECT_EQ(amounts_sent(3), (std::vector<s16_t>{1199, 1198, 1197})) << "counted from the answer";
    // Unknown again (the level alarm's reset): nothing more goes out, and an old answer stays out.
    control_init_remaining_amount(e_msg_al_cl_level);
    // Drops the three values already checked, so that the empty list below speaks for the 3 s
    // after the reset alone.
    s_sent.clear();
    for (int i = 0; i < 30; i++) {
        control_level_monitoring(e_msg_al_cl_level, 100);
    }
    EXPECT_TRUE(amounts_sent(3).empty());
    s16_t ml = 0;
    EXPECT_EQ(control_get_remaining_amount(e_msg_al_cl_level, &ml), e_err_failure);
}

TEST_F(ControlManual, CanisterHelpersAndTheOxygenRate) {
    set_num(e_num_o2_amount_at_empty_signal, 42);
    set_num(e_num_o2_amount_level_alarm, 17);
    set_num(e_num_o2_pump_rate, 36);
    set_opt(e_enum_o2_pump_type, e_enum_val_standard);
    set_opt(e_enum_o2_hose_cfg, e_enum_val_manual_rate);
    control_init_level_monitoring();
    s16_t value = 0;
    EXPECT_EQ(control_get_amount_at_empty_signal(e_msg_al_o2_level, &value), e_err_ok);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(control_get_amount_level_alarm(e_msg_al_o2_level, &value), e_err_ok);
    EXPECT_EQ(value, 17);
    // Sets the count to the reserve without an answer from the I/O controller: 42 x 0.1 l is 4200
    // ml.
    control_set_remaining_amount(e_msg_al_o2_level);
    EXPECT_EQ(control_get_remaining_amount(e_msg_al_o2_level, &value), e_err_ok);
    EXPECT_EQ(value, 4200);
    control_set_o2_control_set(50); // 0.5 ml a second
    // 4.5 s use 2.25 ml, which leaves 4197.75 ml and sends three values.
    for (int i = 0; i < 45; i++) {
        control_level_monitoring(e_msg_al_o2_level, 100);
    }
    EXPECT_EQ(amounts_sent(4), (std::vector<s16_t>{4199, 4198, 4197}));
    // Any other key is the pH-minus canister.
    set_num(e_num_ph_minus_amount_at_empty_signal, 7);
    EXPECT_EQ(control_get_amount_at_empty_signal(e_msg_al_flow, &value), e_err_ok);
    EXPECT_EQ(value, 7);
}

// ---- Wizard -------------------------------------------------------------------------------

TEST_F(ControlManual, WizardSetsMinimumDoseAndRangeFromTheItems) {
    struct Row {
        const char* label;
        std::function<void()> run;
        s16_t volume, correction;
        E_Hmi_Enum_value_id pump_type, product;
        T_Hmi_item_id min_dos, p_range;
        s16_t m, p;
    };
    const E_Hmi_Enum_value_id standard = e_enum_val_standard, magnet = e_enum_val_magnet;
    // e_enum_val_min is no product here but the mark for a row that keeps the factory product.
    const E_Hmi_Enum_value_id domestic = e_enum_val_ph_domestic, other = e_enum_val_min;
    // The minimum dose rises with pool volume and correction and falls with the pump rate; the
    // range does the opposite. Results are cut, not rounded: at 6.0 l/h the minimum dose is 12.5
    // and reads 12. The large pool gives 1250 and 6, which the limits turn into 1000 and 10.
    const Row table[] = {
        // 50 x 15 x 40 x 100 / 100 / 30 / 40 and 150 x 30 x 40 x 100 / 100 / 15 / 40
        {"pH example", control_set_config_ph, 40, 0, standard, other, e_num_ph_min_dos, e_num_ph_p_range_new,
         25, 300},
        {"magnet rate 6.0 l/h", control_set_config_ph, 40, 0, magnet, other, e_num_ph_min_dos,
         e_num_ph_p_range_new, 12, 600},
        {"correction +100", control_set_config_ph, 40, 100, standard, other, e_num_ph_min_dos,
         e_num_ph_p_range_new, 50, 150},
        {"domestic product", control_set_config_ph, 40, 0, standard, domestic, e_num_ph_min_dos,
         e_num_ph_p_range_new, 70, 106},
        {"large pool: limits", control_set_config_ph, 2000, 0, standard, other, e_num_ph_min_dos,
         e_num_ph_p_range_new, 1000, 10},
        {"bromine without rate", control_set_config_br, 40, 0, standard, other, e_num_br_min_dos,
         e_num_br_p_range_new, 50, 150},
        {"chlorine", control_set_config_cl, 40, -50, standard, other, e_num_cl_min_dos, e_num_cl_p_range_new,
         12, 600},
    };
    // Read before the first row changes the item. Were it the domestic product already, the other
    // pH rows would run under the domestic rule and expect the wrong numbers, hence the assertion.
    const auto factory_product = static_cast<E_Hmi_Enum_value_id>(get(e_enum_ph_product));
    ASSERT_NE(factory_product, domestic);
    set_num(e_num_ph_pump_rate, 30);
    set_num(e_num_ph_magnet_pump_rate, 60);
    set_num(e_num_cl_pump_rate, 30);
    for (const Row& row : table) {
        SCOPED_TRACE(row.label);
        set_num(e_num_pool_volume, row.volume);
        for (T_Hmi_item_id id : {e_num_ph_dos_correction, e_num_cl_dos_correction, e_num_br_dos_correction}) {
            set_num(id, row.correction);
        }
        set_opt(e_enum_ph_pump_type, row.pump_type);
        set_opt(e_enum_ph_dos_config, e_enum_val_dminus);
        set_opt(e_enum_ph_product, row.product == other ? factory_product : row.product);
        // Start values that no row expects, so a wizard that writes nothing or writes the wrong
        // channel's items fails.
        set_num(row.min_dos, 1);
        set_num(row.p_range, 11);
        row.run();
        EXPECT_EQ(get(row.min_dos), row.m);
        EXPECT_EQ(get(row.p_range), row.p);
    }
}

TEST_F(ControlManual, WizardDomesticRuleNeedsADoseDownwards) {
    set_num(e_num_pool_volume, 40);
    set_num(e_num_ph_pump_rate, 30);
    set_opt(e_enum_ph_product, e_enum_val_ph_domestic);
    set_opt(e_enum_ph_dos_config, e_enum_val_dplus);
    // Same pool and pump as the plain pH example, and the same 25 and 300: with the direction on
    // plus, the domestic product changes nothing. With minus it would be 70 and 106.
    control_set_config_ph();
    EXPECT_EQ(get(e_num_ph_min_dos), 25);
    EXPECT_EQ(get(e_num_ph_p_range_new), 300);
}

TEST_F(ControlManual, WizardComputationGuardsAndLimits) {
    struct Row {
        const char* label;
        s16_t volume, rate, factor, correction;
        boolean_t domestic;
        err_code_t rc;
        s16_t m, p;
    };
    // Volume and factor divide in the range, the pump rate divides in the minimum dose, and 100
    // plus the correction is zero at -100, so these are refused before any division. "Above the
    // maximum" reaches 75000 and "below the minimum" a range of 1200000: both exceed an s16_t, so
    // the limits must be applied before the result is narrowed.
    const Row table[] = {
        {"example", 40, 30, 15, 0, FALSE, e_err_ok, 25, 300},
        {"pool volume 0", 0, 30, 15, 0, FALSE, e_err_failure, -7, -7},
        {"pump rate 0", 40, 0, 15, 0, FALSE, e_err_failure, -7, -7},
        {"factor 0", 40, 30, 0, 0, FALSE, e_err_failure, -7, -7},
        {"correction -100", 40, 30, 15, -100, FALSE, e_err_failure, -7, -7},
        {"negative volume", -40, 30, 15, 0, FALSE, e_err_failure, -7, -7},
        {"above the maximum", 2000, 1, 15, 100, FALSE, e_err_ok, 1000, 10},
        {"below the minimum", 1, 200, 10, -90, FALSE, e_err_ok, 5, 1000},
        {"domestic", 40, 30, 15, 0, TRUE, e_err_ok, 70, 106},
    };
    for (const Row& row : table) {
        // The first six numbers are the two base values with their limits: 50 within 5 to 1000 for
        // the minimum dose, 150 within 10 to 1000 for the range.
        const T_control_wizard_inputs in{
            50, 5, 1000, 150, 10, 1000, row.volume, row.rate, row.factor, row.correction, row.domestic};
        // -7 lies outside both limits, so finding it again proves that a refused computation
        // leaves the outputs untouched.
        s16_t m = -7, p = -7;
        EXPECT_EQ(control_wizard_compute(&in, &m, &p), row.rc) << row.label;
        EXPECT_EQ(m, row.m) << row.label;
        EXPECT_EQ(p, row.p) << row.label;
    }
    // The selector is checked at both ends, and a wrong one is reported as a range error, distinct
    // from the failure for unusable inputs.
    EXPECT_EQ(control_set_config(5, TRUE), e_err_range);
    EXPECT_EQ(control_set_config(-1, TRUE), e_err_range);
}

// The commissioning's pool step applies the pH wizard of the dosing controller itself.
TEST_F(ControlManual, CommissioningPoolStepAppliesTheWizard) {
    T_Hmi_Session_links gate{};
    gate.controller_type_available = [] { return TRUE; };
    // The session layer is given a local object, so the links are taken away again at the end of
    // the test.
    Hmi_Session_set_links(&gate);
    Hmi_Session_init();
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "10.0.0.9"), e_err_ok);
    const T_Hmi_item sequence = {e_sequence_init, e_item_type_menu_sequence, e_param_class_no_parameter, 0};
    const T_Hmi_item step = {e_menu_init_pool, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    // The sequence has to be the session's current menu before a step can be set in it; completing
    // the step then finds out from both what to apply.
    ASSERT_EQ(Hmi_Session_set_current_menu(1, &sequence), e_err_ok);
    Hmi_Session_set_menu_in_sequence(1, &step);
    set_num(e_num_pool_volume, 40); // the pH example of the wizard above
    set_num(e_num_ph_pump_rate, 30);
    set_num(e_num_ph_dos_correction, 0);
    set_opt(e_enum_ph_pump_type, e_enum_val_standard);
    set_num(e_num_ph_min_dos, 1);
    set_num(e_num_ph_p_range_new, 11);
    // The only trigger: no wizard function is called here, so the 1 and 11 set above can turn into
    // 25 and 300 only through the completed pool step.
    EXPECT_EQ(Hmi_Session_menu_in_sequence_done(1, 1), e_err_ok);
    EXPECT_EQ(get(e_num_ph_min_dos), 25);
    EXPECT_EQ(get(e_num_ph_p_range_new), 300);
    Hmi_Session_terminate(1);
    Hmi_Session_set_links(nullptr);
}

} // namespace
