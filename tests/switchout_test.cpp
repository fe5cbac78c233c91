// Switch outputs against the real item tables and the real relay and input layers: relay
// commands are caught at the I/O layer's transmit seam, input scans enter as the I/O
// controller sends them, and the module's ticks and clock are the test's own (the timer's
// tick source and a link-time double of the controller clock).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "backwash_if.h"
#include "board_root.h"
#include "btc_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "rtc_if.h"
#include "switchout_if.h"
#include "timer_if.h"

namespace {
// Answers of the four valve request doubles below. A test sets them before a cycle, and SetUp()
// clears them.
bool s_btc_overflow = false, s_btc_drain = false, s_bw_overflow = false, s_bw_drain = false;
} // namespace

// Link-time doubles of the balance tank's and the backwash's valve requests.
boolean_t btc_overflow_request_is_active() {
    return s_btc_overflow ? TRUE : FALSE;
}
boolean_t btc_floor_drain_request_is_active() {
    return s_btc_drain ? TRUE : FALSE;
}
boolean_t backwash_overflow_request_is_active() {
    return s_bw_overflow ? TRUE : FALSE;
}
boolean_t backwash_floor_drain_request_is_active() {
    return s_bw_drain ? TRUE : FALSE;
}

namespace {

// The millisecond tick that the module sees through the timer's tick source. It moves only when
// cycle() adds to it or a test sets it, so elapsed times are exact to the millisecond.
u32_t s_ticks = 0;
// The wall clock is separate from the tick: cycle() never moves it, so a test can let minutes of
// timer time pass while the day and time stand still.
date_time_t s_now{};
// Session events in the order in which the module raised them, kept as plain numbers so that a
// test can compare whole lists.
std::vector<s16_t> s_events;
// While set, the double below reports control as blocked, and a switch-output cycle changes no
// relay.
bool s_blocked = false;

} // namespace

// Link-time doubles of the controller clock and of the session model's control block and
// events; the ticks come through the timer's tick source.
void rtc_getDateTime(date_time_t* p_date_time) {
    *p_date_time = s_now;
}
// The doubles stand outside the unnamed namespace because the module under test has to link to
// them.
boolean_t Hmi_Session_control_blocked() {
    return s_blocked ? TRUE : FALSE;
}
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    s_events.push_back(static_cast<s16_t>(event));
}

namespace {

// Encodes a value as a status message and puts it in at the receive side, so the real decoding
// runs and no input state is written directly.
void feed(s16_t type, s16_t id, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, e_param_value, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

// One digital scan with input 1 (I/O controller input 0) active or not.
void input1(bool on) {
    // The inputs are active low: an active input 1 sends 0 for id 0, and the other ids send 1.
    for (s16_t id = 0; id < e_iop_d_in_no_of; id++) {
        feed(e_type_d_in, id, (on && id == 0) ? 0 : 1);
    }
    // Runs once the values of the whole scan are in. One call of input1() is therefore one
    // complete scan, and input1(true) followed by input1(false) is a press of a button.
    d_in_callback();
}

// Number ids go through the data server and other ids are set as enumeration values; times, texts
// and day bits have setters of their own. A failed assertion in here ends only this helper: the
// test is marked as failed but runs on.
void set(T_Hmi_item_id id, s16_t value) {
    const bool number = id >= e_num_min && id <= e_num_var_max;
    ASSERT_EQ(number ? dataserver_set_value(id, value)
                     : Hmi_Enum_set_value_id(0, id, static_cast<E_Hmi_Enum_value_id>(value)),
              e_err_ok)
        << id << " " << value;
}

// Should the read leave v alone, the null value comes back and does not match a real expected
// setting.
E_Hmi_Enum_value_id value_of(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id v = e_enum_val_null;
    Hmi_Enum_get_value_id(id, &v);
    return v;
}

void set_time(T_Hmi_item_id id, u16_t h, u16_t m) {
    const clock_time_t t{h, m, 0};
    ASSERT_EQ(dataserver_set_time(id, &t), e_err_ok);
}

// Days count from 0 for Monday, so day 2 is Wednesday and belongs to bit 1 << 2 of a timer's day
// selection. The date fields stay zero.
date_time_t at(u16_t day, u16_t h, u16_t m, u16_t s = 0) {
    date_time_t dt{};
    dt.day_of_week = day;
    dt.time = {h, m, s};
    return dt;
}

// One switch-output cycle after ms have passed.
void cycle(u32_t ms = 1000) {
    // The tick moves before the module runs, so this cycle already sees the ms as elapsed:
    // cycle(299999) and then cycle(1) end exactly 300000 ms after the cycle before them. No
    // switch-output thread runs here; the tests call the module directly.
    s_ticks += ms;
    switchout_cycle();
}

// Reads the state that the output layer holds for the relay. The commands to the I/O controller
// end in the empty transmit hook.
bool relay1() {
    return d_out_read_enum(e_enum_val_out1) == TRUE;
}

// Takes an index from 0, so output 1 is 0 and output 10 is 9. The result says why the output is on
// or off, which tells apart cases that leave the relay in the same state.
s16_t function_of(s16_t i) {
    c8_t text[100];
    s16_t status = 0, function = 0;
    boolean_t off = FALSE;
    switchout_get_status(i, text, &status, &off, &function);
    return function;
}

// Runs the real stores, input layer and output layer on one board root for the whole suite.
// SetUp() brings settings, ticks, clock and module back to the same start before each test, so the
// tests do not depend on their order.
class Switchout : public testing::Test {
  protected:
    static void SetUpTestSuite() { root_ = new T_test_root; }
    static void TearDownTestSuite() {
        // Saves are written in the background; one that is still under way would write into a
        // directory that is being removed.
        dataserver_wait_saves();
        delete root_;
    }
    void SetUp() override {
        // Every test starts from the factory settings: the files an earlier test's saves
        // wrote (in the background, so they may land late) go before the stores start.
        dataserver_wait_saves();
        // Only the stored settings are removed, as the rest of the board root serves the whole
        // suite. The empty directory is made again so that later saves have a place to go.
        const std::string store = root_->path() + "/media/mmcp3/syscfg";
        std::filesystem::remove_all(store);
        std::filesystem::create_directories(store);
        Hmi_Num_init();
        Hmi_Enum_init();
        Hmi_Time_init();
        Hmi_Text_init();
        // In place before the I/O master starts, so whatever is sent from then on already goes to
        // the test's hook.
        iop_set_tx_hook([](const u8_t*) {});
        iop_init_master();
        d_in_init();
        iop_d_in_register_callback(nullptr);
        // Gives each input a known inactive value before the module starts, so that a later
        // input1(true) is a real change.
        input1(false);
        // The same starting tick for each test, set before the module is initialised, so no
        // elapsed time is left over from an earlier test.
        s_ticks = 0x1000;
        s_now = at(0, 12, 0);
        s_events.clear();
        s_blocked = false;
        timer_set_tick_source([] { return s_ticks; });
        s_btc_overflow = s_btc_drain = s_bw_overflow = s_bw_drain = false;
        switchout_init(); // a fresh start: the claims of an earlier test's cycles are gone
        // Outputs 2 to 10 start inactive and without a relay, whatever their factory
        // settings, so only output 1 drives a relay unless a test gives them one.
        for (s16_t i = 1; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
            set(c_switchout_ids[i].active_id, e_enum_val_inactive);
            set(c_switchout_ids[i].output_id, e_enum_val_out_none);
        }
        // output 1 drives relay out1, by programs and timers
        set(e_enum_out1_active, e_enum_val_active);
        set(e_enum_out1_output, e_enum_val_out1);
        set(e_enum_out1_buttons, e_enum_button_auto);
        // The second start lets the module begin with the settings just made instead of the
        // factory ones.
        switchout_init();
        // The first cycle handles the fresh settings, so a test begins with a module that has
        // already run once and that sees further settings as changes.
        cycle();
    }
    void TearDown() override {
        // The hook and the tick source belong to the test and are taken out again so that they do
        // not outlast it.
        iop_set_tx_hook(nullptr);
        timer_set_tick_source(nullptr);
    }
    static T_test_root* root_;
};
T_test_root* Switchout::root_;

// ---- Relay claims ----------------------------------------------------------------------

struct T_claim_case {
    const char* label;
    // Decides which of the two pH relays counts as claimed: pH minus for minus dosing, pH plus for
    // plus dosing.
    E_Hmi_Enum_value_id ph_config;
    E_Hmi_Enum_value_id alarm_relay;
    // The test switches this relay on itself, past the module, before each cycle.
    E_Hmi_Enum_value_id relay;
    // Expected for both the claim and the relay state, since the module switches off a relay that
    // nothing claims.
    bool kept;
};

// The rows come in pairs that differ in one setting, so a wrong claim points to its condition. The
// alarm relay, for one, is kept with its use set to yes and goes off with it set to no.
const T_claim_case c_claim_cases[] = {
    {"unclaimed extension relay", e_enum_val_dminus, e_enum_val_no, e_enum_val_out2_3, false},
    {"unclaimed output 3", e_enum_val_dminus, e_enum_val_no, e_enum_val_out3, false},
    {"pH minus with minus dosing", e_enum_val_dminus, e_enum_val_no, e_enum_val_out_ph_minus, true},
    {"pH plus with minus dosing", e_enum_val_dminus, e_enum_val_no, e_enum_val_out_ph_plus, false},
    {"pH plus with plus dosing", e_enum_val_dplus, e_enum_val_no, e_enum_val_out_ph_plus, true},
    {"pH minus with plus dosing", e_enum_val_dplus, e_enum_val_no, e_enum_val_out_ph_minus, false},
    {"both with plus-minus dosing", e_enum_val_dplusminus, e_enum_val_no, e_enum_val_out_ph_plus, true},
    {"disinfection always", e_enum_val_dminus, e_enum_val_no, e_enum_val_out_disinfection, true},
    {"alarm relay in use", e_enum_val_dminus, e_enum_val_yes, e_enum_val_out_alarm, true},
    {"alarm relay not in use", e_enum_val_dminus, e_enum_val_no, e_enum_val_out_alarm, false},
};

TEST_F(Switchout, UnclaimedRelaysGoOffEveryCycleAndDosingRelaysAreKept) {
    for (const T_claim_case& c : c_claim_cases) {
        set(e_enum_ph_dos_config, c.ph_config);
        set(e_enum_alarm_use_relay, c.alarm_relay);
        for (int k = 0; k < 2; k++) { // the second cycle shows it holds every cycle
            // Switched on again in each round: after the first cycle an unclaimed relay is off,
            // and a second cycle that did nothing would otherwise pass unnoticed.
            d_out_set_enum_on(c.relay);
            cycle();
            boolean_t allocated = FALSE;
            EXPECT_EQ(switchout_output_allocated(c.relay, &allocated), e_err_ok) << c.label;
            // The claim is asked for separately from the relay, because a relay could also be off
            // for another reason while it is claimed.
            EXPECT_EQ(allocated == TRUE, c.kept) << c.label;
            EXPECT_EQ(d_out_read_enum(c.relay) == TRUE, c.kept) << c.label;
        }
    }
}

TEST_F(Switchout, ClaimedRelayStaysAndIsReleasedWhenNoLongerClaimed) {
    set(e_enum_out1_buttons, e_enum_button_on);
    // Output 1 is on by hand, so its relay is both claimed and closed before the move.
    cycle();
    boolean_t allocated = FALSE;
    switchout_output_allocated(e_enum_val_out1, &allocated);
    EXPECT_TRUE(allocated);
    EXPECT_TRUE(relay1());
    set(e_enum_out1_output, e_enum_val_out2);   // output 1 moves to another relay
    set(e_enum_out1_buttons, e_enum_button_on); // (a new relay choice resets the button)
    // One cycle has to do both: claim the new relay and drop the old one. A claim that outlived
    // its cycle would leave the old relay on with no output in charge of it.
    cycle();
    EXPECT_EQ(value_of(e_enum_out1_output), e_enum_val_out2);
    switchout_output_allocated(e_enum_val_out1, &allocated);
    EXPECT_FALSE(allocated);
    EXPECT_FALSE(relay1());
    EXPECT_TRUE(d_out_read_enum(e_enum_val_out2));
}

TEST_F(Switchout, ClaimIgnoresValuesThatNameNoRelay) {
    for (E_Hmi_Enum_value_id v : {e_enum_val_out_none, e_enum_val_inactive, e_enum_val_in1}) {
        // Claiming such a value is accepted without effect, so outputs without a relay need no
        // special treatment by the caller.
        EXPECT_EQ(switchout_set_output_used(v), e_err_ok);
        // Starts as TRUE to show that the failing query clears it and does not merely leave it
        // alone.
        boolean_t allocated = TRUE;
        EXPECT_EQ(switchout_output_allocated(v, &allocated), e_err_failure);
        EXPECT_FALSE(allocated);
    }
}

TEST_F(Switchout, BlockedControlSwitchesNothing) {
    // No output claims this relay, so a normal cycle would switch it off. That it stays on shows
    // that the blocked cycle does not even release relays.
    d_out_set_enum_on(e_enum_val_out3);
    s_blocked = true;
    cycle();
    EXPECT_TRUE(d_out_read_enum(e_enum_val_out3));
    s_blocked = false;
    // Nothing but the block has changed, and the very next cycle releases the relay.
    cycle();
    EXPECT_FALSE(d_out_read_enum(e_enum_val_out3));
}

// ---- Cycle time ------------------------------------------------------------------------

TEST_F(Switchout, CycleTimeIsUnsignedAcrossTheWrap) {
    // The second row is the reason for unsigned arithmetic: 0x100 - 0xFFFFFF00 gives 0x200 modulo
    // 2^32, which is 512 ms, where a signed or widened difference would be negative.
    struct {
        const char* label;
        u32_t from, to, dt;
    } cases[] = {
        {"plain", 1000, 2000, 1000},
        {"across the wrap", 0xFFFFFF00u, 0x100u, 0x200u},
        {"to the last tick", 0xFFFFFFFEu, 0xFFFFFFFFu, 1},
    };
    for (const auto& c : cases) {
        s_ticks = c.from;
        // This call only sets the starting tick. Its result depends on the row before and is left
        // unused.
        switchout_time_since_last_call_in_ms();
        s_ticks = c.to;
        EXPECT_EQ(switchout_time_since_last_call_in_ms(), c.dt) << c.label;
    }
}

// ---- Programs --------------------------------------------------------------------------

// Program 1 switches on input 1 (off: no result), program 2 by free chlorine.
TEST_F(Switchout, LowerProgramWinsAndLaterProgramsDecideWhenItGivesNoResult) {
    set(e_enum_out1_p1_type, e_enum_val_switch);
    set(e_enum_out1_p1_input, e_enum_val_in1);
    set(e_enum_out1_p1_action_if_cond_true, e_enum_val_switch_on);
    set(e_enum_out1_p1_action_if_cond_false, e_enum_val_switch_auto);
    set(e_num_out1_p1_switch_delay, 0);
    set(e_enum_out1_p2_type, e_enum_val_prog_cl_free);
    set(e_num_out1_p2_cl_free_on_level, 50);
    set(e_num_out1_p2_cl_free_off_level, 80);
    // The rows build on each other because the chlorine program holds its state between its two
    // levels. It switches on at 50, still holds at 79 and goes off at 80, so in another order the
    // row with 79 could expect a different result.
    struct {
        const char* label;
        bool input;
        s16_t cl;
        bool on;
        // Names the kind of decision. Programs 1 and 2 give the same value here, so it is the mix
        // of input and chlorine that shows which of them decided.
        s16_t function;
    } cases[] = {
        {"input on, chlorine high: program 1 on", true, 200, true, e_switchout_program_switches_on},
        {"input off, chlorine high: program 2 off", false, 200, false, e_switchout_program_switches_off},
        {"input off, chlorine at the on level: program 2 on", false, 50, true,
         e_switchout_program_switches_on},
        {"on: stays on below the off level", false, 79, true, e_switchout_program_switches_on},
        {"on: off at the off level", false, 80, false, e_switchout_program_switches_off},
        {"input on wins over chlorine", true, 200, true, e_switchout_program_switches_on},
    };
    for (const auto& c : cases) {
        input1(c.input);
        set(e_num_cl, c.cl);
        // The switch delay is 0, so a single cycle is enough for a change of the input to reach
        // the relay.
        cycle();
        EXPECT_EQ(relay1(), c.on) << c.label;
        EXPECT_EQ(function_of(0), c.function) << c.label;
        // The published on/off item has to agree with the relay, since other parts read the item
        // and not the relay.
        EXPECT_EQ(value_of(e_enum_out1_on_off), c.on ? e_enum_val_on : e_enum_val_off) << c.label;
    }
}

TEST_F(Switchout, SwitchProgramWaitsForItsDelay) {
    set(e_enum_out1_p1_type, e_enum_val_switch);
    set(e_enum_out1_p1_input, e_enum_val_in1);
    set(e_enum_out1_p1_action_if_cond_true, e_enum_val_switch_on);
    set(e_enum_out1_p1_action_if_cond_false, e_enum_val_switch_off);
    set(e_num_out1_p1_switch_delay, 3);
    // Lets the program see the inactive input once, so the scan that follows is a change and
    // starts the delay.
    cycle();
    input1(true);
    cycle(); // the change is seen: the delay starts
    cycle(1000);
    // The delay is set in seconds and runs in milliseconds: 1000 + 1999 = 2999 ms is still one
    // short of 3000, and the next cycle adds the missing one.
    cycle(1999);
    EXPECT_FALSE(relay1());
    cycle(1);
    EXPECT_TRUE(relay1());
}

TEST_F(Switchout, TemperatureProgramHoldsOnUntilLimitPlusATenth) {
    set(e_enum_out1_p1_type, e_enum_val_prog_t);
    set(e_enum_out1_p1_t_input, e_enum_val_t1_input);
    set(e_enum_out1_p1_t_limit_type, e_enum_val_t_fixed_limit);
    set(e_num_out1_p1_t_limit, 280);
    set(e_enum_out1_p1_t_below_limit, e_enum_val_switch_on);
    set(e_enum_out1_p1_t_above_limit, e_enum_val_switch_off);
    set(e_num_out1_p1_switch_delay, 0);
    // Temperatures are in tenths of a degree, so 280 is 28.0. The value 280 itself keeps the state
    // it finds: off in the first row, on after 279, and off again after 281. This hold keeps the
    // relay from chattering at the limit, and it makes the order of the rows matter.
    struct {
        const char* label;
        s16_t t;
        bool on;
    } cases[] = {
        {"at the limit, from off", 280, false}, {"below", 279, true},
        {"at the limit, from on", 280, true},   {"limit + 0.1", 281, false},
        {"back at the limit", 280, false},
    };
    for (const auto& c : cases) {
        set(e_num_t1, c.t);
        cycle();
        EXPECT_EQ(relay1(), c.on) << c.label;
    }
    c8_t text[100];
    s16_t status = 0, function = 0;
    boolean_t off = FALSE;
    set(e_num_t1, 200);
    // 20.0 degrees is well below the limit, so the program has the output on, and the status has
    // to name the temperature program as the reason.
    cycle();
    switchout_get_status(0, text, &status, &off, &function);
    EXPECT_EQ(status, e_switchout_status_prog_t);
    EXPECT_FALSE(off);
}

TEST_F(Switchout, OutputProgramWithoutAnotherOutputGivesNoResult) {
    set(e_enum_out1_p1_type, e_enum_val_output);
    set(e_enum_out1_p1_output, e_enum_val_out_none);
    set(e_enum_out1_p1_action_if_cond_true, e_enum_val_switch_on);
    set(e_enum_out1_p1_action_if_cond_false, e_enum_val_switch_on);
    // Both actions say on, so a result of either kind would close the relay. Only a program
    // without any result leaves the output at its default off.
    cycle();
    EXPECT_EQ(function_of(0), e_switchout_function_default_off);
    EXPECT_FALSE(relay1());
}

// ---- Clock timers ----------------------------------------------------------------------

TEST(SwitchoutInterval, WeeklyWindow) {
    // Bit 0 is Monday, and a bit stands for the day on which the window begins. In a window from
    // 22:00 to 06:00 the early hours belong to the day before: Tuesday 05:59 is covered by
    // Monday's bit, while Monday 03:00 needs Sunday's bit, 1 << 6. The off time is included to the
    // second, so 06:00:00 is in and 06:00:01 is out.
    const b32_t monday = 1;
    struct {
        const char* label;
        b32_t days;
        date_time_t now;
        clock_time_t on, off;
        bool in;
    } cases[] = {
        {"Mon 21:59 before", monday, at(0, 21, 59, 59), {22, 0, 0}, {6, 0, 0}, false},
        {"Mon 22:00 on", monday, at(0, 22, 0), {22, 0, 0}, {6, 0, 0}, true},
        {"Mon 23:59", monday, at(0, 23, 59, 59), {22, 0, 0}, {6, 0, 0}, true},
        {"Tue 05:59 carried over", monday, at(1, 5, 59), {22, 0, 0}, {6, 0, 0}, true},
        {"Tue 06:00 off time included", monday, at(1, 6, 0), {22, 0, 0}, {6, 0, 0}, true},
        {"Tue 06:00:01 after", monday, at(1, 6, 0, 1), {22, 0, 0}, {6, 0, 0}, false},
        {"Tue 22:00 not selected", monday, at(1, 22, 0), {22, 0, 0}, {6, 0, 0}, false},
        {"Mon 03:00 (Sunday not selected)", monday, at(0, 3, 0), {22, 0, 0}, {6, 0, 0}, false},
        {"Sunday night into Monday", 1u << 6, at(0, 3, 0), {22, 0, 0}, {6, 0, 0}, true},
        {"day window inside", monday, at(0, 9, 0), {8, 0, 0}, {10, 0, 0}, true},
        {"day window wrong day", monday, at(2, 9, 0), {8, 0, 0}, {10, 0, 0}, false},
        {"on equals off: never", 0x7F, at(0, 8, 0), {8, 0, 0}, {8, 0, 0}, false},
    };
    // The function gets days, time and limits as arguments, so this test needs neither the fixture
    // nor a cycle.
    for (const auto& c : cases) {
        EXPECT_EQ(switchout_check_interval(c.days, c.now, c.on, c.off) == TRUE, c.in) << c.label;
    }
}

// With 10 minutes on and 20 off, a period is 30 minutes, counted from the on time of 08:00. 08:10
// is minute 10 and off, and 08:30 is minute 0 of the next period. 07:50 lies before the on time
// and counts as 1430 minutes after it; 1430 modulo 30 is 20, which falls in the off phase.
TEST(SwitchoutInterval, OnOffInterval) {
    struct {
        const char* label;
        E_Hmi_Enum_value_id mode;
        date_time_t now;
        bool on;
    } cases[] = {
        {"mode inactive: on", e_enum_val_inactive, at(0, 8, 15), true},
        {"start of the on phase", e_enum_val_active, at(0, 8, 0), true},
        {"last on minute", e_enum_val_active, at(0, 8, 9, 59), true},
        {"off phase", e_enum_val_active, at(0, 8, 10), false},
        {"last off minute", e_enum_val_active, at(0, 8, 29), false},
        {"next period", e_enum_val_active, at(0, 8, 30), true},
        {"before the on time wraps the day", e_enum_val_active, at(0, 7, 50), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(switchout_check_on_off_interval(c.mode, c.now, {8, 0, 0}, 10, 20) == TRUE, c.on) << c.label;
    }
}

TEST_F(Switchout, ClockTimerAcrossMidnightSwitchesTheRelay) {
    set(e_enum_out1_t1_active, e_enum_val_active);
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_out1_day_of_week_1, 1, &popup), e_err_ok); // Monday
    set_time(e_time_out1_on_time_1, 22, 0);
    set_time(e_time_out1_off_time_1, 6, 0);
    // Tuesday is tested at 06:01 because 06:00 itself still belongs to the window. Tuesday 22:00
    // stays off because only Monday's bit is set, although the same timer carried Monday's night
    // into Tuesday morning.
    struct {
        const char* label;
        date_time_t now;
        bool on;
    } cases[] = {
        {"Mon 21:59", at(0, 21, 59), false}, {"Mon 22:00", at(0, 22, 0), true},
        {"Tue 05:59", at(1, 5, 59), true},   {"Tue 06:01", at(1, 6, 1), false},
        {"Tue 22:00", at(1, 22, 0), false},
    };
    for (const auto& c : cases) {
        // Only the wall clock jumps; the tick goes on by one ordinary cycle. The clock timer has
        // to decide by the time of day alone.
        s_now = c.now;
        cycle();
        EXPECT_EQ(relay1(), c.on) << c.label;
        // When the window is over no function is left that wants the output on, so the default
        // applies.
        EXPECT_EQ(function_of(0), c.on ? e_switchout_function_clock_timer : e_switchout_function_default_off)
            << c.label;
    }
}

// ---- Timers ----------------------------------------------------------------------------

TEST_F(Switchout, MenuTimerOfFiveMinutesLasts300000Ms) {
    set(e_num_out1_timer, 50);
    // The setting is in tenths of a minute: 50 is 5.0 minutes, or 300000 ms. The time runs from
    // this call, with no cycle in between.
    ASSERT_EQ(switchout_menu_timer_start(0), e_err_ok);
    EXPECT_EQ(s_events, std::vector<s16_t>{13});
    EXPECT_TRUE(switchout_menu_timer_active(0));
    // One millisecond short of the end, so a timer that rounds to seconds or minutes would show
    // here or in the next cycle.
    cycle(299999);
    EXPECT_TRUE(relay1());
    EXPECT_EQ(function_of(0), e_switchout_function_menu_timer);
    cycle(1);
    EXPECT_FALSE(relay1());
    EXPECT_FALSE(switchout_menu_timer_active(0));
    // The end of the timer raises the same event as its start, so the list now holds two.
    EXPECT_EQ(s_events, (std::vector<s16_t>{13, 13}));
    // There are ten outputs with indexes 0 to 9, so 10 is the first index out of range.
    EXPECT_EQ(switchout_menu_timer_start(10), e_err_range);
}

// Program 1 is a timer button on input 1: a press starts the external timer, the next stops it.
TEST_F(Switchout, ExternalTimerByButtonAndMenuTimerRefusedMeanwhile) {
    set(e_enum_out1_p1_type, e_enum_val_button);
    set(e_enum_out1_p1_input, e_enum_val_in1);
    set(e_enum_out1_p1_button, e_enum_val_button_timer);
    set(e_num_out1_p1_ext_timer, 2);
    cycle(); // the program is seen as a button program once before presses count
    // The two scans come without a cycle in between, so the press has to be remembered by the
    // input layer until the module next runs.
    input1(true);
    input1(false); // one press
    cycle();
    EXPECT_TRUE(relay1());
    EXPECT_EQ(function_of(0), e_switchout_function_ext_timer);
    set(e_num_out1_timer, 50);
    switchout_menu_timer_start(0);
    // The external timer keeps the output. The refusal is read from the timer's state, as the
    // start call's own result is not looked at.
    EXPECT_FALSE(switchout_menu_timer_active(0));
    // The external timer is set in whole minutes, so 2 means 120000 ms: 119000 leaves it running
    // and the next 1000 end it.
    cycle(119000);
    EXPECT_TRUE(relay1());
    cycle(1000);
    EXPECT_FALSE(relay1());
    // a second press while it runs stops it
    input1(true);
    input1(false);
    // The timer had run out, so this press starts it afresh. The next one finds it running and
    // stops it, long before its two minutes are over.
    cycle();
    EXPECT_TRUE(relay1());
    input1(true);
    input1(false);
    cycle();
    EXPECT_FALSE(relay1());
}

// ---- Pulse contact, on-time alarm, dosing block ----------------------------------------

TEST_F(Switchout, PulseContactIsOnForOneCycleThenTheButtonGoesBack) {
    set(e_enum_out1_contact_type, e_enum_val_contact_pulse);
    // Runs once with the new contact type while the button is still at auto, so the press that
    // follows is seen as a change.
    cycle();
    set(e_enum_out1_buttons, e_enum_button_on);
    cycle();
    EXPECT_TRUE(relay1());
    // The second cycle ends the pulse and also writes the button back. If it stayed at on, the
    // menu would show an output that is switched on while its relay is off.
    cycle();
    EXPECT_FALSE(relay1());
    // The button returns to what it was before the pulse, here auto; with off before the pulse it
    // returns to off.
    EXPECT_EQ(value_of(e_enum_out1_buttons), e_enum_button_auto);
    // A third cycle shows that writing the button back does not set off another pulse.
    cycle();
    EXPECT_FALSE(relay1());
}

TEST_F(Switchout, PermanentContactStaysOn) {
    set(e_enum_out1_contact_type, e_enum_val_contact_permanent);
    set(e_enum_out1_buttons, e_enum_button_on);
    // The same steps as for a pulse contact, but the relay and the button have to hold over
    // several cycles.
    for (int k = 0; k < 3; k++) {
        cycle();
        EXPECT_TRUE(relay1()) << k;
    }
    EXPECT_EQ(value_of(e_enum_out1_buttons), e_enum_button_on);
}

TEST_F(Switchout, OnTimeAlarmLatchesUntilQuitted) {
    set(e_enum_out1_p1_type, e_enum_val_switch);
    set(e_enum_out1_p1_input, e_enum_val_in1);
    set(e_enum_out1_p1_action_if_cond_true, e_enum_val_switch_on);
    set(e_enum_out1_p1_action_if_cond_false, e_enum_val_switch_off);
    set(e_num_out1_p1_switch_delay, 0);
    set(e_num_out1_max_on_time, 1);
    input1(true);
    cycle(); // the cycle that switches on counts too
    EXPECT_TRUE(relay1());
    // The limit is 1 minute, and the 1000 ms of the cycle that switched on count as well: 1000 +
    // 58999 = 59999 is still allowed, and one more millisecond reaches 60000.
    cycle(58999);
    EXPECT_TRUE(relay1());
    cycle(1);
    EXPECT_FALSE(relay1());
    EXPECT_EQ(function_of(0), e_switchout_function_blocked_on_time);
    boolean_t alarm = FALSE;
    EXPECT_EQ(switchout_get_on_period_alarm(0, &alarm), e_err_ok);
    EXPECT_TRUE(alarm);
    // The input is still active, so the program goes on asking for on, and a full minute of off
    // time must not clear the alarm by itself.
    cycle(60000);
    EXPECT_FALSE(relay1()); // still latched
    EXPECT_EQ(switchout_quit_on_period_alarm(0), e_err_ok);
    // With the alarm quitted the program decides again. The input never changed, so the relay
    // closes without a new press.
    cycle();
    EXPECT_TRUE(relay1());
    // Both alarm functions refuse index 10, the first one past the last output.
    EXPECT_EQ(switchout_get_on_period_alarm(10, &alarm), e_err_range);
    EXPECT_EQ(switchout_quit_on_period_alarm(10), e_err_range);
}

TEST_F(Switchout, ManualOnIsNotTimeLimited) {
    set(e_num_out1_max_on_time, 1);
    set(e_enum_out1_buttons, e_enum_button_on);
    cycle();
    // Two minutes on top of the first cycle, well beyond the limit of one minute. The limit
    // applies to programs, not to a user who switched on by hand.
    cycle(120000);
    EXPECT_TRUE(relay1());
}

TEST_F(Switchout, DosingBlockWhileOnThenLag) {
    set(e_enum_out1_block_dosing, e_enum_val_yes);
    set(e_enum_out1_block_dosing_state, e_enum_val_output_on);
    set(e_num_out1_block_lag_time, 2);
    cycle();
    // The block is set up but asks for the output to be on, and the output is off.
    EXPECT_FALSE(switchout_is_blocking_dosing());
    set(e_enum_out1_buttons, e_enum_button_on);
    cycle();
    EXPECT_TRUE(switchout_is_blocking_dosing());
    set(e_enum_out1_buttons, e_enum_button_off);
    cycle();
    EXPECT_TRUE(switchout_is_blocking_dosing()); // the lag starts
    // The lag of 2 minutes is counted from the cycle that saw the output go off: that cycle's own
    // second does not count, and 119000 + 1000 = 120000 ms end it.
    cycle(119000);
    EXPECT_TRUE(switchout_is_blocking_dosing());
    cycle(1000);
    EXPECT_FALSE(switchout_is_blocking_dosing());
    // a new block cancels a running lag, and blocking while off works the other way round
    set(e_enum_out1_block_dosing_state, e_enum_val_output_off);
    cycle();
    // The output is still off by its button, so the changed condition is met at once and needs no
    // further switching.
    EXPECT_TRUE(switchout_is_blocking_dosing());
}

// ---- Home box and safety reset ---------------------------------------------------------

TEST_F(Switchout, HomeBoxEscapesTheNameAndNamesTheBlock) {
    T_Hmi_item popup{};
    // The home box shows its text as markup, so angle brackets, ampersands and quotes in a name
    // have to arrive as entities or they would change the box.
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_out1_name, "<b>Pump & \"jet\"", &popup), e_err_ok);
    set(e_enum_out1_buttons, e_enum_button_on);
    cycle();
    c8_t text[100];
    s16_t status = 0, function = 0;
    // Starts as TRUE so that the FALSE expected below must have been written by the call.
    boolean_t off = TRUE;
    ASSERT_EQ(switchout_get_status(0, text, &status, &off, &function), e_err_ok);
    EXPECT_STREQ(text, "&lt;b&gt;Pump &amp; &quot;jet&quot;");
    EXPECT_EQ(status, e_switchout_status_on);
    EXPECT_FALSE(off);
    EXPECT_EQ(function, e_switchout_function_menu_mode);
    set(e_enum_out1_active, e_enum_val_inactive);
    // Making the output inactive while its button is on has to end the manual mode too. Otherwise
    // it would switch on by itself when it is made active again.
    cycle();
    switchout_get_status(0, text, &status, &off, &function);
    EXPECT_EQ(function, e_switchout_function_inactive);
    EXPECT_EQ(status, e_switchout_status_other);
    EXPECT_TRUE(off);
    EXPECT_EQ(value_of(e_enum_out1_buttons), e_enum_button_off); // an inactive output's button goes off
    EXPECT_EQ(switchout_get_status(10, text, &status, &off, &function), e_err_range);
}

// A name ending in a multi-byte character shows whole; one cut short by the box loses the
// character it would split, never a byte of it.
TEST_F(Switchout, HomeBoxNameEndsOnACharacter) {
    // 18 characters, 100 bytes escaped: the box's 99 end inside the last one.
    std::string quotes, escaped;
    // Sixteen quotes take 16 * 6 = 96 bytes once escaped. The first two-byte character brings that
    // to 98 and fits; the second would end at byte 100, past the 99 that the box holds beside the
    // terminator, so it has to go as a whole.
    for (int k = 0; k < 16; k++) {
        quotes += '"';
        escaped += "&quot;";
    }
    const struct {
        std::string name, shown;
    } rows[] = {
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"Pump \xE2\x82\xAC", "Pump \xE2\x82\xAC"},
        {quotes + "\xC3\xA9\xC3\xA9", escaped + "\xC3\xA9"},
    };
    set(e_enum_out1_buttons, e_enum_button_on);
    for (const auto& row : rows) {
        T_Hmi_item popup{};
        if (Hmi_Text_set_value(0, e_text_out1_name, row.name.c_str(), &popup) != e_err_ok) {
            // A refused name is reported and skipped, so the other rows still run.
            ADD_FAILURE() << "name not taken: " << row.name.size() << " bytes";
            continue;
        }
        cycle();
        c8_t text[100];
        s16_t status = 0, function = 0;
        boolean_t off = TRUE;
        ASSERT_EQ(switchout_get_status(0, text, &status, &off, &function), e_err_ok);
        EXPECT_EQ(std::string(text), row.shown);
    }
}

TEST_F(Switchout, SafetyResetKeepsRemoteAccess) {
    set(e_enum_out1_remote,
        e_enum_val_lan_web == value_of(e_enum_out1_remote) ? e_enum_val_lan : e_enum_val_lan_web);
    // Read after the change above, so the comparison is with a value that the test has just moved
    // and not with whatever was set before.
    const E_Hmi_Enum_value_id remote = value_of(e_enum_out1_remote);
    set(e_enum_out1_buttons_in_context_menu, e_enum_val_no);
    set(e_enum_out1_show_popups, e_enum_val_yes);
    // The popup id chooses the output whose access settings are reset. The two settings above were
    // moved away from the values expected below, so the reset has to write them.
    ASSERT_EQ(switchout_reset_safety(e_popup_reset_out1_safety), e_err_ok);
    EXPECT_EQ(value_of(e_enum_out1_buttons_in_context_menu), e_enum_val_yes);
    EXPECT_EQ(value_of(e_enum_out1_show_popups), e_enum_val_no);
    EXPECT_EQ(value_of(e_enum_menu_out1_code), e_enum_val_user_level_0);
    EXPECT_EQ(value_of(e_enum_out1_remote), remote);
    // The popup id of another module's safety reset belongs to no output and is refused.
    EXPECT_EQ(switchout_reset_safety(e_popup_reset_pump_safety), e_err_range);
}

} // namespace

namespace {

// Output 1 is switched on by hand in both rows and only the other relay differs, so the second row
// shows that a block is stronger than the button.
TEST_F(Switchout, OutputBlockHoldsTheOutputOff) {
    set(e_enum_out1_buttons, e_enum_button_on);
    set(e_enum_out1_blocking_output, e_enum_val_out3);
    set(e_enum_out1_blocking_output_state, e_enum_val_output_on);
    struct {
        const char* label;
        bool out3;
        bool on;
        s16_t function;
    } cases[] = {
        {"other relay off", false, true, e_switchout_function_menu_mode},
        {"other relay on: blocked", true, false, e_switchout_function_blocked_output},
    };
    for (const auto& c : cases) {
        set(e_enum_out2_active, e_enum_val_active); // output 2 keeps out3 claimed as the test sets it
        set(e_enum_out2_output, e_enum_val_out3);
        set(e_enum_out2_buttons, c.out3 ? e_enum_button_on : e_enum_button_off);
        cycle(); // output 2 runs after output 1: its relay is seen one cycle later
        cycle();
        EXPECT_EQ(relay1(), c.on) << c.label;
        EXPECT_EQ(function_of(0), c.function) << c.label;
    }
    c8_t text[100];
    s16_t status = 0, function = 0;
    boolean_t off = FALSE;
    // The last row left the block in force, and that is the state read here.
    switchout_get_status(0, text, &status, &off, &function);
    EXPECT_NE(strstr(text, " ("), nullptr) << text; // the blocked label follows the name
}

} // namespace

namespace {

// Output 10 as the overflow / floor-drain valve: which request switches it to which side.
TEST_F(Switchout, Output10ValveFollowsTheRequestsByItsFunction) {
    set(e_enum_out10_active, e_enum_val_active);
    set(e_enum_out10_output, e_enum_val_out4);
    set(e_enum_out10_buttons, e_enum_button_auto);
    set(e_enum_btc_switch_to_overflow, e_enum_val_yes);
    // With no request for the valve the program gives no result, and the output falls back to its
    // default off.
    constexpr s16_t none = e_switchout_function_default_off, on = e_switchout_program_switches_on,
                    off = e_switchout_program_switches_off;
    // A request to the valve's own side switches it on and a request to the other side switches it
    // off. The type decides whose requests count: the overflow type follows the balance tank, the
    // backwash type follows the backwash.
    struct {
        const char* label;
        E_Hmi_Enum_value_id function, type;
        bool btc_overflow, bw_overflow, bw_drain;
        s16_t decided;
    } cases[] = {
        {"overflow valve, overflow request", e_enum_val_out_function_overflow, e_enum_val_overflow, true,
         false, false, on},
        {"overflow valve, no request", e_enum_val_out_function_overflow, e_enum_val_overflow, false, false,
         false, none},
        {"drain valve, overflow request", e_enum_val_out_function_floor_drain, e_enum_val_overflow, true,
         false, false, off},
        {"overflow valve, backwash to overflow", e_enum_val_out_function_overflow, e_enum_val_backwash, false,
         true, false, on},
        {"overflow valve, backwash to drain", e_enum_val_out_function_overflow, e_enum_val_backwash, false,
         false, true, off},
        {"drain valve, backwash to overflow", e_enum_val_out_function_floor_drain, e_enum_val_backwash, false,
         true, false, off},
        {"drain valve, backwash to drain", e_enum_val_out_function_floor_drain, e_enum_val_backwash, false,
         false, true, on},
        {"drain valve, no backwash request", e_enum_val_out_function_floor_drain, e_enum_val_backwash, false,
         false, false, none},
    };
    for (const auto& c : cases) {
        set(e_enum_out10_function, c.function);
        set(e_enum_out10_p1_type, c.type);
        s_btc_overflow = c.btc_overflow;
        s_bw_overflow = c.bw_overflow;
        s_bw_drain = c.bw_drain;
        cycle();
        // Index 9 is output 10. The function separates a decided off from the default off, which
        // the relay alone cannot show.
        EXPECT_EQ(function_of(9), c.decided) << c.label;
        EXPECT_EQ(d_out_read_enum(e_enum_val_out4) == TRUE, c.decided == on) << c.label;
        // In overflow mode an overflow valve is on or a drain valve is not on. A drain valve
        // without a request is such a case: both comparisons are false, so they are equal and the
        // answer is TRUE. An overflow valve at rest gives true against false, hence FALSE.
        EXPECT_EQ(switchout_out10_in_overflow_mode() == TRUE,
                  (c.function == e_enum_val_out_function_overflow) == (c.decided == on))
            << c.label;
    }
    set(e_enum_btc_switch_to_overflow, e_enum_val_no); // the balance tank does not allow the overflow
    set(e_enum_out10_function, e_enum_val_out_function_overflow);
    set(e_enum_out10_p1_type, e_enum_val_overflow);
    // The same request and valve as in the first row. Only the balance tank's permission has gone,
    // so the program may no longer give a result.
    s_btc_overflow = true;
    cycle();
    EXPECT_EQ(function_of(9), none);
}

} // namespace

namespace {

// Output 4 named as a whirlpool runs by the whirlpool's buttons and publishes its state.
TEST_F(Switchout, Output4AsWhirlpool) {
    T_Hmi_item popup{};
    set(e_enum_out4_active, e_enum_val_active);
    set(e_enum_out4_output, e_enum_val_out4);
    set(e_enum_out4_buttons, e_enum_button_off);
    // The name of output 4 decides whether it is the whirlpool. Its own button stays at off
    // throughout, so it can only come on through the whirlpool's buttons, and the row with the
    // plain name shows that these then have no effect.
    struct {
        const char* label;
        const char* name;
        E_Hmi_Enum_value_id whirlpool_buttons;
        bool on;
        bool whirlpool;
        // Only the heating button asks for heat here; plain on and on blue run the whirlpool
        // without it.
        bool heating;
    } cases[] = {
        {"whirlpool on", "Whirlpool", e_enum_button_on, true, true, false},
        {"whirlpool on blue", "Whirlpool", static_cast<E_Hmi_Enum_value_id>(e_enum_button_on_blue), true, true,
         false},
        {"whirlpool on heating", "Whirlpool", static_cast<E_Hmi_Enum_value_id>(e_enum_button_on_heating), true,
         true, true},
        {"whirlpool off", "Whirlpool", e_enum_button_off, false, true, false},
        {"plain output ignores the whirlpool buttons", "Fountain", e_enum_button_on, false, false, false},
    };
    for (const auto& c : cases) {
        // The name is set again in each row, and the cycle after it has to notice the change
        // without a new start of the module.
        ASSERT_EQ(Hmi_Text_set_value(0, e_text_out4_name, c.name, &popup), e_err_ok);
        set(e_enum_out4_whirlpool_buttons, c.whirlpool_buttons);
        cycle();
        EXPECT_EQ(d_out_read_enum(e_enum_val_out4) == TRUE, c.on) << c.label;
        EXPECT_EQ(switchout_whirlpool_active() == TRUE, c.on && c.whirlpool) << c.label;
        // The published state must go off for a plain output as well, or a display would go on
        // showing a whirlpool that no longer exists.
        EXPECT_EQ(value_of(e_enum_var_whirlpool_on_off),
                  (c.on && c.whirlpool) ? e_enum_val_on : e_enum_val_off)
            << c.label;
        EXPECT_EQ(switchout_whirlpool_heating_active() == TRUE, c.heating) << c.label;
        EXPECT_EQ(value_of(e_enum_var_whirlpool_heating_on_off), c.heating ? e_enum_val_on : e_enum_val_off)
            << c.label;
        EXPECT_EQ(value_of(e_enum_var_whirlpool_available), c.whirlpool ? e_enum_val_yes : e_enum_val_no)
            << c.label;
        // Output 4 is offered either as the whirlpool or as a plain output, never as both, so the
        // two availability items are opposites.
        EXPECT_EQ(value_of(e_enum_var_out4_available), c.whirlpool ? e_enum_val_no : e_enum_val_yes)
            << c.label;
    }
}


// ---- Outputs 2 to 10 through the generated id table ------------------------------------

// Each output on a relay of its own, set up through its ids in the generated table: an id that
// the item data lacks reads as no item and the setting cannot drive the output.
const E_Hmi_Enum_value_id c_relay_of[SWITCHOUT_NO_OF_OUTPUTS] = {
    e_enum_val_out1,  e_enum_val_out2,  e_enum_val_out3,   e_enum_val_out4,   e_enum_val_out15,
    e_enum_val_out16, e_enum_val_out17, e_enum_val_out18, e_enum_val_out2_1, e_enum_val_out2_2};

// An output on its relay with plain settings, whatever the factory gives it: no program with
// an input, no clock timer, no block, a permanent contact.
void use_output(s16_t i) {
    // The index counts from 0, so use_output(3) sets up output 4.
    const T_switchout_ids& ids = c_switchout_ids[i];
    set(ids.active_id, e_enum_val_active);
    set(ids.output_id, c_relay_of[i]);
    set(ids.button_set_id, e_enum_button_auto);
    for (const T_switchout_program_ids& p : ids.program) {
        // Not each output has the full number of programs in the table. The slots it lacks carry
        // no item, and setting them would fail.
        if (p.type_id == e_no_item) {
            continue;
        }
        set(p.type_id, e_enum_val_switch);
        set(p.input_id, e_enum_val_in_none);
        set(p.delay_time_in_s_id, 0);
    }
    // A factory timer left active could switch the output on at the time that a test sets on the
    // clock.
    for (const T_switchout_interval& t : ids.timer) {
        set(t.interval_active, e_enum_val_inactive);
    }
    // These conditions are plain yes/no items and can share a loop. The blocking input and output
    // are switched off by choosing none.
    for (T_Hmi_item_id id : {ids.blocked_in_off_mode_id, ids.blocked_in_normal_mode_id, ids.blocked_in_reduced_mode_id,
                             ids.blocked_in_increased_mode_id, ids.blocked_by_flow_id, ids.block_dosing_id}) {
        set(id, e_enum_val_no);
    }
    set(ids.blocking_input_id, e_enum_val_in_none);
    set(ids.blocking_output_id, e_enum_val_out_none);
    set(ids.contact_type_id, e_enum_val_contact_permanent);
}

// Asks for the relay that use_output() gave to this output, so it has a meaning only after that
// call.
bool relay_of(s16_t i) {
    return d_out_read_enum(c_relay_of[i]) == TRUE;
}

TEST_F(Switchout, MenuTimerOfEveryOutputRunsForItsSetTime) {
    // Starts at index 1, because output 1 has tests of its own above. Outputs set up in earlier
    // rounds stay active but have nothing left that switches them on.
    for (s16_t i = 1; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        SCOPED_TRACE("output " + std::to_string(i + 1));
        const T_switchout_ids& ids = c_switchout_ids[i];
        use_output(i);
        // A missing id ends the test here with the output named, and not later as a relay that
        // does not move.
        ASSERT_NE(ids.menu_timer_id, e_no_item);
        set(ids.menu_timer_id, 15); // 1.5 min
        cycle();
        ASSERT_FALSE(relay_of(i));
        ASSERT_EQ(switchout_menu_timer_start(i), e_err_ok);
        // 15 tenths of a minute are 90000 ms. The relay has to hold at 89999 and open with the
        // last millisecond.
        cycle(89999);
        EXPECT_TRUE(relay_of(i));
        EXPECT_EQ(function_of(i), e_switchout_function_menu_timer);
        cycle(1);
        EXPECT_FALSE(relay_of(i));
        EXPECT_FALSE(switchout_menu_timer_active(i));
    }
}

// Every clock timer of outputs 2 to 10 with its own days and times, Wednesday 08:00 to 09:30,
// then with its on/off interval.
TEST_F(Switchout, ClockTimersOfEveryOutputFollowTheirDaysAndTimes) {
    T_Hmi_item popup{};
    // Thursday 08:30 lies inside the hours but on a day that is not selected, so it shows a day
    // bit that is ignored or shifted by one.
    const struct {
        const char* label;
        date_time_t now;
        bool on;
    } cases[] = {
        {"Wed 07:59", at(2, 7, 59), false}, {"Wed 08:00", at(2, 8, 0), true},
        {"Wed 09:30", at(2, 9, 30), true},  {"Wed 09:31", at(2, 9, 31), false},
        {"Thu 08:30", at(3, 8, 30), false},
    };
    // Counted from 08:00 in periods of 10 + 20 = 30 minutes: minute 9 is on, minute 10 is off, and
    // minute 31 is minute 1 of the second period and on again.
    const struct {
        const char* label;
        date_time_t now;
        bool on;
    } interval_cases[] = {
        {"interval 08:09", at(2, 8, 9), true},
        {"interval 08:10", at(2, 8, 10), false},
        {"interval 08:31", at(2, 8, 31), true},
    };
    for (s16_t i = 1; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        use_output(i);
        for (s16_t k = 0; k < SWITCHOUT_NO_OF_TIMERS; k++) {
            SCOPED_TRACE("output " + std::to_string(i + 1) + " timer " + std::to_string(k + 1));
            const T_switchout_interval& t = c_switchout_ids[i].timer[k];
            ASSERT_NE(t.days_of_week_id, e_no_item);
            ASSERT_NE(t.on_time_id, e_no_item);
            ASSERT_NE(t.off_time_id, e_no_item);
            set(t.interval_active, e_enum_val_active);
            // Bit 2 is Wednesday, matching day 2 in the times of the tables.
            ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, t.days_of_week_id, 1u << 2, &popup), e_err_ok);
            set_time(t.on_time_id, 8, 0);
            set_time(t.off_time_id, 9, 30);
            for (const auto& c : cases) {
                s_now = c.now;
                cycle();
                EXPECT_EQ(relay_of(i), c.on) << c.label;
            }
            // on for 10 min, off for 20 min from the on time
            ASSERT_NE(t.interval_mode_id, e_no_item);
            // The interval ids are checked before use like the others, because these rows would
            // fail without saying which id was missing.
            ASSERT_NE(t.interval_on_time_id, e_no_item);
            ASSERT_NE(t.interval_off_time_id, e_no_item);
            set(t.interval_mode_id, e_enum_val_active);
            set(t.interval_on_time_id, 10);
            set(t.interval_off_time_id, 20);
            // The window from 08:00 to 09:30 stays in force, so an off in these rows can only come
            // from the interval.
            for (const auto& c : interval_cases) {
                s_now = c.now;
                cycle();
                EXPECT_EQ(relay_of(i), c.on) << c.label;
            }
            set(t.interval_mode_id, e_enum_val_inactive);
            set(t.interval_active, e_enum_val_inactive);
        }
    }
}

// Every program of outputs 2 to 10 as a switch program on input 1, and program 1 with its
// switch delay: each drives its output through the ids of the generated table.
TEST_F(Switchout, SwitchProgramsOfEveryOutputDriveIt) {
    for (s16_t i = 1; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        use_output(i);
        // The last output has six programs in the table and the others have three.
        const s16_t programs = i == SWITCHOUT_NO_OF_OUTPUTS - 1 ? 6 : 3;
        for (s16_t k = 0; k < programs; k++) {
            SCOPED_TRACE("output " + std::to_string(i + 1) + " program " + std::to_string(k + 1));
            const T_switchout_program_ids& p = c_switchout_ids[i].program[k];
            ASSERT_NE(p.input_id, e_no_item);
            ASSERT_NE(p.condition_true_action_id, e_no_item);
            ASSERT_NE(p.condition_false_action_id, e_no_item);
            set(p.type_id, e_enum_val_switch);
            set(p.input_id, e_enum_val_in1);
            set(p.condition_true_action_id, e_enum_val_switch_on);
            set(p.condition_false_action_id, e_enum_val_switch_off);
            // Only the first program is given a delay. The others keep the 0 that use_output()
            // set, so for them one cycle is enough.
            const bool delayed = k == 0;
            if (delayed) {
                ASSERT_NE(p.delay_time_in_s_id, e_no_item);
                set(p.delay_time_in_s_id, 2);
            }
            // Each program starts from an inactive input and one cycle, so the switch-on below is
            // a change that it has seen for itself.
            input1(false);
            cycle();
            EXPECT_FALSE(relay_of(i));
            input1(true);
            cycle();
            if (delayed) {
                EXPECT_FALSE(relay_of(i)) << "before its delay";
                // The cycle before this one saw the change and started the delay, so exactly 2000
                // ms are left.
                cycle(2000);
            }
            EXPECT_TRUE(relay_of(i));
            EXPECT_EQ(function_of(i), e_switchout_program_switches_on);
            input1(false);
            cycle();
            if (delayed) {
                // The delay applies to switching off as well, so the first cycle with the inactive
                // input leaves the relay closed.
                cycle(2000);
            }
            EXPECT_FALSE(relay_of(i));
            set(p.input_id, e_enum_val_in_none); // the next program decides alone
        }
    }
}

// The other program kinds on every program of outputs 2 to 10, each through the generated
// ids: following output 1's relay, linked to output 1, and a temperature below a fixed limit.
TEST_F(Switchout, OutputLinkAndTemperatureProgramsOfEveryOutputDriveIt) {
    // The three program kinds share the checks below and differ only in which ids are set and in
    // what drives them.
    enum class T_kind { output, link, temperature };
    for (s16_t i = 1; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        use_output(i);
        const s16_t programs = i == SWITCHOUT_NO_OF_OUTPUTS - 1 ? 6 : 3;
        for (s16_t k = 0; k < programs; k++) {
            for (T_kind kind : {T_kind::output, T_kind::link, T_kind::temperature}) {
                SCOPED_TRACE("output " + std::to_string(i + 1) + " program " + std::to_string(k + 1) + " kind " +
                             std::to_string(static_cast<int>(kind)));
                // Each id is checked before it is used, so a gap in the table stops at the id
                // concerned for this output and program.
                const T_switchout_program_ids& p = c_switchout_ids[i].program[k];
                ASSERT_NE(p.other_output_id, e_no_item);
                ASSERT_NE(p.other_function_id, e_no_item);
                ASSERT_NE(p.t_input_id, e_no_item);
                ASSERT_NE(p.t_below_limit_id, e_no_item);
                ASSERT_NE(p.t_above_limit_id, e_no_item);
                ASSERT_NE(p.t_limit_id, e_no_item);
                set(p.condition_true_action_id, e_enum_val_switch_on);
                set(p.condition_false_action_id, e_enum_val_switch_off);
                switch (kind) {
                case T_kind::output:
                    set(p.type_id, e_enum_val_output);
                    set(p.other_output_id, e_enum_val_out1);
                    break;
                case T_kind::link:
                    set(p.type_id, e_enum_val_prog_logic_link);
                    set(p.other_function_id, e_enum_val_universal_1);
                    break;
                case T_kind::temperature:
                    set(p.type_id, e_enum_val_prog_t);
                    set(p.t_input_id, e_enum_val_t2_input);
                    set(p.t_limit_type_id, e_enum_val_t_fixed_limit);
                    set(p.t_limit_id, 280);
                    set(p.t_below_limit_id, e_enum_val_switch_on);
                    set(p.t_above_limit_id, e_enum_val_switch_off);
                    break;
                }
                // On, off and on again: the last step shows that the program also comes back from
                // off and does not keep its first decision.
                for (bool on : {true, false, true}) {
                    // output 1 on by hand drives the first two kinds; 27.0 / 29.0 degrees the third
                    set(e_enum_out1_buttons, on ? e_enum_button_on : e_enum_button_off);
                    set(e_num_t2, on ? 270 : 290);
                    cycle();
                    // A second cycle lets the state of output 1 settle before the result is read,
                    // whatever cycle the other output first sees it in.
                    cycle();
                    EXPECT_EQ(relay_of(i), on) << function_of(i);
                }
                set(p.type_id, e_enum_val_switch); // no input: gives no result
            }
        }
    }
}

// The blocks, the contact type and the dosing block of outputs 2 to 10 through the generated
// ids, each output switched on by hand. The filter pump is not fitted, so it counts as off.
TEST_F(Switchout, BlocksContactAndDosingBlockOfEveryOutput) {
    // The checks run one after another on the same output, and each condition is taken back before
    // the next is set, so each block is judged by itself.
    for (s16_t i = 1; i < SWITCHOUT_NO_OF_OUTPUTS; i++) {
        SCOPED_TRACE("output " + std::to_string(i + 1));
        const T_switchout_ids& ids = c_switchout_ids[i];
        for (T_Hmi_item_id id : {ids.blocked_in_off_mode_id, ids.blocked_in_normal_mode_id,
                                 ids.blocked_in_reduced_mode_id, ids.blocked_in_increased_mode_id,
                                 ids.blocked_by_flow_id, ids.blocking_input_id, ids.blocking_input_state_id,
                                 ids.blocking_output_id, ids.blocking_output_state_id, ids.contact_type_id,
                                 ids.block_dosing_id, ids.block_dosing_state_id, ids.block_lag_time_id}) {
            // The list covers the ids used below and a few that this test only checks for
            // presence, such as the other pump modes and the lag time.
            ASSERT_NE(id, e_no_item);
        }
        use_output(i);
        set(ids.button_set_id, e_enum_button_on);
        cycle();
        EXPECT_TRUE(relay_of(i));
        set(ids.blocked_in_normal_mode_id, e_enum_val_yes); // another pump mode: no block
        // The pump counts as off, so a block for the normal mode does not apply and the output
        // stays on.
        cycle();
        EXPECT_TRUE(relay_of(i));
        set(ids.blocked_in_off_mode_id, e_enum_val_yes);
        cycle();
        EXPECT_FALSE(relay_of(i));
        // The reason is checked with the relay, so that a block by another condition would not
        // pass for the pump's.
        EXPECT_EQ(function_of(i), e_switchout_function_blocked_filterpump);
        set(ids.blocked_in_off_mode_id, e_enum_val_no);
        set(ids.blocking_input_id, e_enum_val_in1);
        set(ids.blocking_input_state_id, e_enum_val_input_on);
        input1(true);
        cycle();
        EXPECT_FALSE(relay_of(i));
        EXPECT_EQ(function_of(i), e_switchout_function_blocked_input);
        // The block follows the input directly: once it is inactive the output comes back by its
        // button, with nothing to quit.
        input1(false);
        cycle();
        EXPECT_TRUE(relay_of(i));
        set(ids.blocking_input_id, e_enum_val_in_none);
        set(ids.block_dosing_id, e_enum_val_yes);
        set(ids.block_dosing_state_id, e_enum_val_output_on);
        // The output is on by hand, which is the state that the dosing block was set to wait for.
        cycle();
        EXPECT_TRUE(switchout_is_blocking_dosing());
        set(ids.block_dosing_id, e_enum_val_no);
        set(ids.button_set_id, e_enum_button_off);
        set(ids.contact_type_id, e_enum_val_contact_pulse);
        // With the dosing block set to no, one cycle ends it. The button goes off in the same
        // cycle, which gives the pulse below a defined start.
        cycle();
        EXPECT_FALSE(switchout_is_blocking_dosing());
        set(ids.button_set_id, e_enum_button_on);
        cycle();
        EXPECT_TRUE(relay_of(i)) << "the pulse";
        cycle();
        EXPECT_FALSE(relay_of(i)) << "after the pulse";
        // The button was off before this pulse, so it returns to off; with auto before the pulse
        // it returns to auto.
        EXPECT_EQ(value_of(ids.button_set_id), e_enum_button_off);
    }
}

// The whirlpool heats when a switch program turns it on and the switch's heating flag says
// yes, and while a clock timer whose heating flag says yes runs it.
TEST_F(Switchout, WhirlpoolHeatsBySwitchAndByClockTimer) {
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_out4_name, "Whirlpool", &popup), e_err_ok);
    // Index 3 is output 4, the one whose name makes it the whirlpool.
    use_output(3);
    set(e_enum_out4_whirlpool_buttons, e_enum_button_auto);
    set(e_enum_out4_p1_type, e_enum_val_switch);
    set(e_enum_out4_p1_input, e_enum_val_in1);
    set(e_enum_out4_p1_action_if_cond_true, e_enum_val_switch_on);
    set(e_enum_out4_p1_action_if_cond_false, e_enum_val_switch_auto);
    // Heating needs both the running switch program and its flag. In the last row the flag says
    // yes but the program gives no result, so neither the whirlpool nor the heating runs.
    struct {
        const char* label;
        E_Hmi_Enum_value_id heat_by_switch;
        bool input;
        bool on;
        bool heats;
    } switch_cases[] = {
        {"switch on, heating yes", e_enum_val_yes, true, true, true},
        {"switch on, heating no", e_enum_val_no, true, true, false},
        {"switch off", e_enum_val_yes, false, false, false},
    };
    for (const auto& c : switch_cases) {
        set(e_enum_out4_heating_switch, c.heat_by_switch);
        input1(c.input);
        cycle();
        EXPECT_EQ(switchout_whirlpool_active() == TRUE, c.on) << c.label;
        EXPECT_EQ(switchout_whirlpool_heating_active() == TRUE, c.heats) << c.label;
        EXPECT_EQ(value_of(e_enum_var_whirlpool_heating_on_off), c.heats ? e_enum_val_on : e_enum_val_off)
            << c.label;
    }
    // clock timer 3 runs the whirlpool on Monday 10:00 to 11:00
    const T_switchout_interval& t = c_switchout_ids[3].timer[2];
    set(t.interval_active, e_enum_val_active);
    // Bit 0 is Monday, the day that the clock is set to below.
    ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, t.days_of_week_id, 1, &popup), e_err_ok);
    set_time(t.on_time_id, 10, 0);
    set_time(t.off_time_id, 11, 0);
    // The last switch row left input 1 inactive, and its action for that case is auto, so the
    // program gives no result and the clock timer can decide.
    s_now = at(0, 10, 30);
    const T_Hmi_item_id heating_of_timer[SWITCHOUT_NO_OF_TIMERS] = {
        e_enum_out4_heating_1, e_enum_out4_heating_2, e_enum_out4_heating_3,
        e_enum_out4_heating_4, e_enum_out4_heating_5, e_enum_out4_heating_6};
    // Only the flag of the timer that runs is yes. Index 2 is timer 3, the one switched on above.
    for (s16_t k = 0; k < SWITCHOUT_NO_OF_TIMERS; k++) {
        set(heating_of_timer[k], k == 2 ? e_enum_val_yes : e_enum_val_no);
    }
    cycle();
    EXPECT_TRUE(switchout_whirlpool_active());
    EXPECT_TRUE(switchout_whirlpool_heating_active());
    set(e_enum_out4_heating_3, e_enum_val_no);
    set(e_enum_out4_heating_4, e_enum_val_yes); // another timer's flag does not count
    // Still inside the window: the whirlpool keeps running and only its heating changes, so the
    // flag has to be read again in each cycle.
    cycle();
    EXPECT_TRUE(switchout_whirlpool_active());
    EXPECT_FALSE(switchout_whirlpool_heating_active());
}

} // namespace

namespace {

// The home screen asks the switch outputs themselves: an output's add-on box follows what
// the output does, its name as the output gives it (escaped once).
TEST_F(Switchout, HomeScreenShowsTheOutputsAsTheyRun) {
    // The test puts in no links of its own, so the label and the states below come from the
    // running outputs.
    Hmi_Home_Menu_set_links(nullptr);
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_out1_name, "Garden & path", &popup), e_err_ok);
    // The colour and the mode icon show the button and the status icon shows the relay. Auto has
    // no colour and mode 0, on is yellow with mode 1, off is silver with mode 2. Off and auto both
    // have status 1 because the relay is open in both.
    const struct {
        const char* label;
        E_Hmi_Enum_value_id button;
        const char* text;
        u16_t mode, status;
    } cases[] = {
        {"switched on by hand", e_enum_button_on, "<font color=yellow>Garden &amp; path</font>", 1, 0},
        {"switched off", e_enum_button_off, "<font color=silver>Garden &amp; path</font>", 2, 1},
        {"auto without a program", e_enum_button_auto, "Garden &amp; path", 0, 1},
    };
    for (const auto& c : cases) {
        set(e_enum_out1_buttons, c.button);
        cycle();
        // A fresh, zeroed box for each row, so a field left unwritten cannot pass with the value
        // of the row before.
        T_Hmi_Home_Menu_box_addon_switch b{};
        ASSERT_EQ(Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_out1, &b), e_err_ok);
        // A name escaped twice would show as an ampersand followed by amp;amp; and fail here.
        EXPECT_STREQ(b.label, c.text) << c.label;
        EXPECT_EQ(b.mode_icon_state, c.mode) << c.label;
        EXPECT_EQ(b.status_icon_state, c.status) << c.label;
        // Status 0 stands for a closed relay, so the icon is checked against the relay itself and
        // not just against the table.
        EXPECT_EQ(relay1(), c.status == 0) << c.label;
    }
}

} // namespace
