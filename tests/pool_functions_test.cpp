// Balance tank, filtration pump, backwash and flocculant dosing against the real item tables
// and the real relay layer: relay commands are caught at the I/O layer's transmit seam, and the
// test steps the clock (dt and the local date and time) by hand. Each cycle runs the modules in
// the switch-output thread's order (tank, backwash, pump, flocculant), so the backwash sees the
// pump's mode of the previous cycle. The flow alarm is the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "backwash_if.h"
#include "board_root.h"
#include "btc_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "flock_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "pump_if.h"
#include "switchout_if.h"

// Checks the pool modules by writing settings into the item tables, sending input levels as
// encoded I/O messages, running cycles by hand and reading back relays, modes, dates and status
// texts. A test normally changes items or now_, calls cycle() or run_until(), and then compares.
// SetUp() must come first: it empties the stored settings, loads the tables, brings the relays to
// off and starts the modules on a known configuration. Module state and settings last from one
// cycle to the next, so tables of steps depend on their order, while tables of independent cases
// call SetUp() again for a fresh start.
bool s_flow_alarm = false;
// Stands outside the anonymous namespace, so it has external linkage and the modules under test
// link against it. A test raises the alarm by setting s_flow_alarm, and SetUp() clears it again.
boolean_t alarm_flowAlarm() {
    return s_flow_alarm ? TRUE : FALSE;
}

namespace {

// Plug-in code of the mA-input module, which brings the balance tank's level input.
constexpr s16_t c_plugin_ma_in2 = 4;

// Takes the same way in as a real message: the value is encoded into a payload of IOP_MSG_SIZE
// bytes and handed to iop_rx(). The operation and the parameter are fixed, so it can only report a
// value, for one channel of one type.
void feed(s16_t type, s16_t id, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, e_param_value, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

// One digital scan with input 1 (I/O controller input 0) active or not.
void input1(bool on) {
    // The raw level is inverted: 0 means active and 1 means inactive. input1(true) therefore sends
    // 0 for id 0 and 1 for the rest, and input1(false) sends 1 for all of them.
    for (s16_t id = 0; id < e_iop_d_in_no_of; id++) {
        feed(e_type_d_in, id, (on && id == 0) ? 0 : 1);
    }
    // Comes after the loop, so the callback finds the levels of the whole scan and not a mixture
    // of old and new ones.
    d_in_callback();
}

// The id alone picks the way in: ids from e_num_min to e_num_var_max are written as numbers, any
// other id as an enum value. A failed assertion here leaves only this helper; the calling test
// records the failure and goes on.
void set(T_Hmi_item_id id, s16_t value) {
    const bool number = id >= e_num_min && id <= e_num_var_max;
    ASSERT_EQ(number ? dataserver_set_value(id, value)
                     : Hmi_Enum_set_value_id(0, id, static_cast<E_Hmi_Enum_value_id>(value)),
              e_err_ok)
        << id << " " << value;
}

// Day selections are bit fields, so they go in through their own call and not through set(). Bit 0
// is Monday and bit 6 is Sunday; several days are combined with a bitwise or.
void set_days(T_Hmi_item_id id, b32_t days) {
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, id, days, &popup), e_err_ok) << id;
}

// Times are set to the full minute, as the seconds are fixed at 0. The frost interval uses the
// same items for durations: 0, 2 there means two minutes.
void set_time(T_Hmi_item_id id, u16_t h, u16_t m) {
    const clock_time_t t{h, m, 0};
    ASSERT_EQ(dataserver_set_time(id, &t), e_err_ok);
}

void set_date(T_Hmi_item_id id, u16_t d, u16_t m, u16_t y) {
    const date_t v{d, m, y};
    ASSERT_EQ(dataserver_set_date(id, &v), e_err_ok);
}

// The result of the read is not checked. The date starts zeroed, so a read that left it untouched
// would give day 0, which no expectation here matches.
date_t date_of(T_Hmi_item_id id) {
    date_t d{};
    dataserver_get_date(id, &d);
    return d;
}

// Starts from e_enum_val_null, so a read that wrote nothing would not pass for one of the values
// expected here.
E_Hmi_Enum_value_id value_of(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id v = e_enum_val_null;
    Hmi_Enum_get_value_id(id, &v);
    return v;
}

// Reads the state the relay layer holds, not the transmitted messages, which the hook set in
// SetUp() discards. It is meaningful after a cycle, when the relays without a claim have been
// switched off.
bool relay(E_Hmi_Enum_value_id r) {
    return d_out_read_enum(r) == TRUE;
}

// Bits 0 to 6, one for each day of the week.
constexpr b32_t c_all_days = 0x7F;
// The bit number is the weekday as at() counts it, with Monday as 0 and so Thursday as 3.
constexpr b32_t c_monday = 1U << 0, c_thursday = 1U << 3;

// A local date and time in 2026 (14 December is a Monday), weekday 0 = Monday.
date_time_t at(u16_t d, u16_t h, u16_t m, u16_t s = 0, u16_t month = 12) {
    // One offset per month for the weekday sum below. For 14 December the sum is 2026 + 506 - 20 +
    // 5 + 4 + 14 = 2535, and 2535 % 7 = 1, which is Monday when Sunday counts as 0.
    static constexpr int c_offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, so that a leap day, at the end of
    // February, only affects the months after it.
    const int y = month < 3 ? 2025 : 2026;
    const int sunday_first = (y + y / 4 - y / 100 + y / 400 + c_offset[month - 1] + d) % 7;
    date_time_t dt{};
    dt.date = {d, month, 2026};
    // Turns the week from Sunday = 0 to Monday = 0: Monday goes from 1 to (1 + 6) % 7 = 0 and
    // Sunday from 0 to 6.
    dt.day_of_week = static_cast<u16_t>((sunday_first + 6) % 7);
    dt.time = {h, m, s};
    return dt;
}

// The fixture owns the clock and the cycle. The test root is shared by the whole suite, while now_
// and passed_ belong to one test, because the framework builds a new fixture object for each.
class PoolFunctions : public testing::Test {
  protected:
    static void SetUpTestSuite() { root_ = new T_test_root; }
    static void TearDownTestSuite() {
        // Saves still under way are waited for before the root they write into is deleted.
        dataserver_wait_saves();
        delete root_;
    }
    // Some tests call this again for each row of their table, so it has to work on modules that
    // are already running as well as at the first start. It does not clear passed_.
    void SetUp() override {
        // Has to come before the store is removed, or a late save of the previous run could put
        // old settings back into the emptied directory.
        dataserver_wait_saves();
        const std::string store = root_->path() + "/media/mmcp3/syscfg";
        std::filesystem::remove_all(store);
        // The store is created again empty before the tables are initialised, so values left by an
        // earlier test are not loaded.
        std::filesystem::create_directories(store);
        Hmi_Num_init();
        Hmi_Enum_init();
        Hmi_Time_init();
        Hmi_Text_init();
        // Swallows what the relay layer sends. The tests read the relays through relay() instead.
        iop_set_tx_hook([](const u8_t*) {});
        iop_init_master();
        d_in_init();
        iop_d_in_register_callback(nullptr);
        input1(false);
        // A fresh start: the claims of an earlier test's cycles are gone.
        switchout_set_all_outputs_unused();
        // With all claims dropped just before, this switches every relay off, so that a test does
        // not start with a relay left on by the one before.
        switchout_set_unused_outputs_off();
        // Plugs in the level input before the modules run. Without it the balance tank switches
        // itself off, as the tank tests show.
        feed(e_type_plugin, 1, c_plugin_ma_in2);
        s_flow_alarm = false;
        // the pump: run relay out1, eco out2, normal out3, high out4, auto, no timers
        set(e_enum_pump_active, e_enum_val_active);
        set(e_enum_pump_output_on, e_enum_val_out1);
        set(e_enum_pump_output_eco, e_enum_val_out2);
        set(e_enum_pump_output_normal, e_enum_val_out3);
        set(e_enum_pump_output_high, e_enum_val_out4);
        set(e_enum_pump_eco_normal_high, e_enum_button_pump_auto);
        // the backwash: valves on out15 (backwash) and out16 (rinse), short steps
        set(e_enum_backwash_active, e_enum_val_active);
        set(e_enum_backwash_buttons_2, e_enum_button_auto);
        set(e_enum_backwash_output, e_enum_val_out15);
        set(e_enum_rinse_output, e_enum_val_out16);
        set(e_num_pump_pause_before_switching, 2);
        set(e_num_pump_pause_after_switching, 3);
        set(e_num_backwash_time, 10); // 1.0 min
        set(e_num_rinse_time, 5);     // 0.5 min
        set(e_num_empty_filter_time, 0);
        set(e_num_backwash_block_lag_time, 1);
        // The planned backwash is Thursday at 03:00 and the clock starts on Monday at 12:00, so a
        // test that leaves the clock alone gets a backwash only when it asks for one.
        set_time(e_time_backwash, 3, 0);
        set_days(e_enum_backwash_day_of_week, c_thursday);
        now_ = at(14, 12, 0);
        // The modules start after the settings and the clock are in place, so whatever they read
        // at their start belongs to this configuration.
        btc_init();
        pump_init();
        backwash_init();
        flock_init();
    }
    void TearDown() override { iop_set_tx_hook(nullptr); }

    // One switch-output cycle of ms (the clock moves on as much).
    void cycle(u32_t ms = 1000) {
        // The clock moves before the modules run, so they see the time after the step: now_ at
        // 01:59:59 is processed as 02:00:00. Parts of a second are dropped, and cycle(0) runs the
        // modules without moving the clock.
        s32_t s = now_.time.s + static_cast<s32_t>(ms / 1000);
        // Carries whole minutes one by one, so 100000 ms adds 1 min 40 s. After 23:59 the hour
        // returns to 0 while the date and the weekday stay; a test that needs another day sets
        // now_ itself.
        while (s >= 60) {
            s -= 60;
            if (++now_.time.min == 60) {
                now_.time.min = 0;
                now_.time.h = static_cast<u16_t>((now_.time.h + 1) % 24);
            }
        }
        now_.time.s = static_cast<u16_t>(s);
        // Claims last for one cycle. They are dropped here, the modules claim their relays again
        // while they run, and the last call of the cycle switches off whatever nobody claimed. A
        // module that stops claiming thereby releases its relay.
        switchout_set_all_outputs_unused();
        btc_process(ms);
        backwash_process(ms, now_);
        pump_process(ms, now_);
        flock_process(ms, now_);
        switchout_set_unused_outputs_off();
    }
    // Cycles of a second until the state is reached (at most limit), the states passed noted.
    bool run_until(E_backwash_state state, int limit = 600) {
        // The state is looked at before each cycle, so a state already reached returns at once
        // without moving the clock. The default limit of 600 cycles is ten minutes of the modules'
        // time.
        for (int k = 0; k < limit; k++) {
            // A state is noted only when it differs from the last one noted, so a long step
            // appears once. States passed during direct calls of cycle() are missed unless they
            // still hold at the next call.
            if (passed_.empty() || passed_.back() != backwash_get_state()) {
                passed_.push_back(backwash_get_state());
            }
            if (backwash_get_state() == state) {
                return true;
            }
            cycle();
        }
        return false;
    }

    static T_test_root* root_;
    date_time_t now_{};
    // Keeps growing over several calls of run_until() in one test. A test that restarts the
    // modules clears it by hand.
    std::vector<E_backwash_state> passed_;
};
T_test_root* PoolFunctions::root_;

// ---- Pump speed by priority --------------------------------------------------------------

struct T_priority_case {
    // One row: setup changes the settings on top of a fresh SetUp(), and function and mode are
    // what the pump must report afterwards.
    const char* label;
    std::function<void()> setup;
    E_pump_controlling_function function;
    E_Hmi_Enum_value_id mode;
};

// The rows pair neighbouring ranks: a stopping switch beats the buttons, manual off beats frost,
// frost beats the eco button and the timer, and a manual speed beats the timer. Each row needs
// both rivals active, or it would prove nothing about their order.
TEST_F(PoolFunctions, PumpSpeedFollowsItsPriorities) {
    const auto timer_eco = [] {
        set(e_enum_pump_t1_active, e_enum_val_active);
        set_days(e_enum_pump_day_of_week_1, c_all_days);
        // 08:00 to 20:00 contains the 12:00 that SetUp() sets, so the timer is running in the rows
        // that use it.
        set_time(e_time_pump_on_time_1, 8, 0);
        set_time(e_time_pump_off_time_1, 20, 0);
        set(e_enum_pump_mode_1, e_mode_pump_eco);
    };
    const auto frost = [] {
        set(e_enum_pump_t_antifreeze_input, e_enum_val_t1_input);
        set(e_num_pump_t_antifreeze_on, 0);
        set(e_enum_pump_antifreeze_speed, e_mode_pump_high);
        set(e_num_t1, -20);
    };
    // SetUp() leaves input 1 inactive, so the speed for the switch's off state is the one that
    // applies and the switch stops the pump.
    const auto switch1_stops = [] {
        set(e_enum_pump_switch1_input, e_enum_val_in1);
        set(e_enum_pump_switch1_off, e_mode_pump_off);
    };
    const T_priority_case cases[] = {
        {"auto without anything: the timer function stands", [] {}, e_pump_function_timer, e_mode_pump_off},
        {"timer window with eco", timer_eco, e_pump_function_timer, e_mode_pump_eco},
        {"later timer overrides an earlier one",
         [&] {
             timer_eco();
             set(e_enum_pump_t6_active, e_enum_val_active);
             set_days(e_enum_pump_day_of_week_6, c_all_days);
             // 11:00 to 13:00 lies inside the window of timer 1. At 12:00 both timers are on, and
             // the high speed shows that the later number wins.
             set_time(e_time_pump_on_time_6, 11, 0);
             set_time(e_time_pump_off_time_6, 13, 0);
             set(e_enum_pump_mode_6, e_mode_pump_high);
         },
         e_pump_function_timer, e_mode_pump_high},
        {"manual eco", [] { set(e_enum_pump_eco_normal_high, e_enum_button_pump_eco); }, e_pump_function_menu,
         e_mode_pump_eco},
        {"manual high beats the timer",
         [&] {
             timer_eco();
             set(e_enum_pump_eco_normal_high, e_enum_button_pump_high);
         },
         e_pump_function_menu, e_mode_pump_high},
        {"manual off", [] { set(e_enum_pump_eco_normal_high, e_enum_button_pump_off); }, e_pump_function_menu,
         e_mode_pump_off},
        {"frost beats the timer and the eco button",
         [&] {
             timer_eco();
             frost();
             set(e_enum_pump_eco_normal_high, e_enum_button_pump_eco);
         },
         e_pump_function_frost_on, e_mode_pump_high},
        {"manual off beats frost",
         [&] {
             frost();
             set(e_enum_pump_eco_normal_high, e_enum_button_pump_off);
         },
         e_pump_function_menu, e_mode_pump_off},
        {"a switch that stops the pump beats the buttons",
         [&] {
             switch1_stops();
             set(e_enum_pump_eco_normal_high, e_enum_button_pump_high);
         },
         e_pump_function_switch_1, e_mode_pump_off},
        {"a switch with auto lets the next one decide",
         [&] {
             set(e_enum_pump_switch1_input, e_enum_val_in1); // both speeds auto
             set(e_enum_pump_switch2_input, e_enum_val_in1);
             set(e_enum_pump_switch2_off, e_mode_pump_normal);
         },
         static_cast<E_pump_controlling_function>(e_pump_function_switch_1 + 1), e_mode_pump_normal},
        {"a running switch without start-if-off waits for the timer",
         [&] {
             set(e_enum_pump_switch1_input, e_enum_val_in1);
             set(e_enum_pump_switch1_off, e_mode_pump_normal);
             set(e_enum_pump_switch_on_if_off_1, e_enum_val_no);
         },
         e_pump_function_timer, e_mode_pump_off},
        {"inactive", [] { set(e_enum_pump_active, e_enum_val_inactive); }, e_pump_function_inactive,
         e_enum_val_inactive},
    };
    for (const T_priority_case& c : cases) {
        // Settings and module state would otherwise carry over, and a row would be decided by the
        // inputs and buttons of the rows before it.
        SetUp();
        c.setup();
        cycle();
        // The backwash runs ahead of the pump within a cycle, so the second cycle is the first in
        // which it has seen the mode that this row leads to.
        cycle();
        EXPECT_EQ(pump_get_controlling_function(), c.function) << c.label;
        EXPECT_EQ(pump_get_mode(), c.mode) << c.label;
        // With the dosing permissions left as SetUp() gives them, only a standing pump holds up
        // the dosing. An inactive pump function reports its own mode, not off, and so does not
        // block.
        EXPECT_EQ(pump_blocks_dosing(), c.mode == e_mode_pump_off ? TRUE : FALSE) << c.label;
    }
}

// Checks both requests a backwash makes to the pump: to stand while the filter empties and to run
// during the backwash step. The first is tested against a manual speed, the second on auto.
TEST_F(PoolFunctions, BackwashRequestsTakeTheirPlaceAmongThePumpsPriorities) {
    set(e_num_empty_filter_time, 5); // 0.5 min with the pump stopped
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_normal);
    backwash_start(FALSE);
    ASSERT_TRUE(run_until(e_backwash_state_empty_filter));
    cycle();
    EXPECT_EQ(pump_get_controlling_function(), e_pump_function_backwash_off) << "stops even the manual speed";
    EXPECT_EQ(pump_get_mode(), e_mode_pump_off);
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_auto);
    // The button is back on auto by now, so the request to run is checked without a manual speed
    // competing with it.
    ASSERT_TRUE(run_until(e_backwash_state_backwash));
    cycle();
    cycle();
    EXPECT_EQ(pump_get_controlling_function(), e_pump_function_backwash_on);
    EXPECT_EQ(pump_get_mode(), e_mode_pump_high); // the backwash speed's factory setting
}

// A standing pump always blocks and the normal speed never does, even with both permissions off.
// In the eco and high rows the two permissions are set opposite to each other, so mixing them up
// would turn the result round.
TEST_F(PoolFunctions, DosingIsBlockedByTheSpeedsItIsNotAllowedIn) {
    const struct {
        E_Hmi_Enum_value_id button, dosing_eco, dosing_high;
        boolean_t blocks;
    } cases[] = {
        {e_enum_button_pump_off, e_enum_val_on, e_enum_val_on, TRUE},
        {e_enum_button_pump_normal, e_enum_val_off, e_enum_val_off, FALSE},
        {e_enum_button_pump_eco, e_enum_val_on, e_enum_val_off, FALSE},
        {e_enum_button_pump_eco, e_enum_val_off, e_enum_val_on, TRUE},
        {e_enum_button_pump_high, e_enum_val_off, e_enum_val_on, FALSE},
        {e_enum_button_pump_high, e_enum_val_on, e_enum_val_off, TRUE},
    };
    for (const auto& c : cases) {
        set(e_enum_pump_eco_normal_high, c.button);
        set(e_enum_pump_dosing_eco, c.dosing_eco);
        set(e_enum_pump_dosing_high, c.dosing_high);
        cycle();
        EXPECT_EQ(pump_blocks_dosing(), c.blocks) << c.button << " " << c.dosing_eco << " " << c.dosing_high;
    }
}

// With permanent contacts the run relay stays closed as long as the pump runs, next to the relay
// of the current speed. Off opens all four, which the loop further down checks.
TEST_F(PoolFunctions, PermanentContactsRunTheRunRelayAndExactlyOneSpeedRelay) {
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_eco);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out1));
    EXPECT_TRUE(relay(e_enum_val_out2));
    EXPECT_FALSE(relay(e_enum_val_out3));
    EXPECT_FALSE(relay(e_enum_val_out4));
    EXPECT_EQ(value_of(e_enum_var_pump_current_speed), e_mode_pump_eco);
    EXPECT_EQ(value_of(e_enum_pump_on_off), e_enum_val_on);
    c8_t text[100] = "Pump";
    // Starting at 9, which is not an expected value, shows that both outputs are really written.
    u16_t status = 9, state = 9;
    pump_get_status(text, &status, &state);
    EXPECT_EQ(status, 1) << "running by hand";
    EXPECT_EQ(state, 0);
    // The running status is appended to the text in brackets, so the result must be longer than
    // the name and the opening bracket. The wording itself is not fixed here.
    EXPECT_GT(std::strlen(text), std::strlen("Pump (")) << text;
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_off);
    cycle();
    for (E_Hmi_Enum_value_id r : {e_enum_val_out1, e_enum_val_out2, e_enum_val_out3, e_enum_val_out4}) {
        EXPECT_FALSE(relay(r)) << r;
    }
    EXPECT_EQ(value_of(e_enum_var_pump_current_speed), e_mode_pump_off);
    EXPECT_EQ(value_of(e_enum_pump_on_off), e_enum_val_off);
    // The status call extends the text it is given, so the name is written afresh; a standing pump
    // must leave it unchanged.
    std::strcpy(text, "Pump");
    pump_get_status(text, &status, &state);
    EXPECT_EQ(status, 2) << "standing";
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(text, "Pump");
}

// A pulse lasts one cycle. Starting and changing speed pulse the relay of the new speed, stopping
// pulses the run relay, and as long as nothing changes the relays stay open.
TEST_F(PoolFunctions, PulseContactsGiveOnePulsePerChange) {
    set(e_enum_pump_contact_type, e_enum_val_contact_pulse);
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_normal);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out3)) << "start pulse on normal";
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out3)) << "for one cycle";
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_eco);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out2));
    EXPECT_FALSE(relay(e_enum_val_out1)) << "no pulse on the run relay while running";
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out2));
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_off);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out1)) << "stop pulse";
    EXPECT_FALSE(relay(e_enum_val_out2));
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out1));
}

// ---- Frost protection --------------------------------------------------------------------

TEST_F(PoolFunctions, FrostProtectionFollowsTheOutsideTemperatureWithItsHysteresis) {
    set(e_enum_pump_t_antifreeze_input, e_enum_val_t1_input);
    set(e_num_pump_t_antifreeze_on, 0);
    set(e_num_pump_t_antifreeze_interval, -50); // the interval stays out of the way
    // The order of the rows matters, since 0 gives off on the way down and on after -1. Protection
    // starts below the limit of 0, holds at 4 and ends at 5, so the hysteresis is 5 steps of the
    // item.
    const struct {
        s16_t t;
        bool on;
    } steps[] = {{10, false}, {0, false}, {-1, true}, {4, true}, {5, false}, {-1, true}, {0, true}, {6, false}};
    for (const auto& s : steps) {
        set(e_num_t1, s.t);
        cycle();
        EXPECT_EQ(pump_get_controlling_function() == e_pump_function_frost_on, s.on) << s.t;
        EXPECT_EQ(pump_get_mode(), s.on ? e_mode_pump_normal : e_mode_pump_off) << s.t;
    }
}

TEST_F(PoolFunctions, FrostIntervalAlternatesItsPhasesAndAPhaseOfZeroNeverFlips) {
    set(e_enum_pump_t_antifreeze_input, e_enum_val_t2_input);
    set(e_num_pump_t_antifreeze_on, -100);
    set(e_num_pump_t_antifreeze_interval, 40);
    set(e_num_t2, 20);
    // The two times are durations here: 2 minutes on and 3 minutes off. At 20 the temperature is
    // below the interval limit of 40 but far above the frost limit of -100, so the interval
    // function decides.
    set_time(e_time_pump_on_time, 0, 2);
    set_time(e_time_pump_off_time, 0, 3);
    std::string phases;
    for (int k = 0; k < 6 * 60; k++) {
        cycle();
        ASSERT_EQ(pump_get_controlling_function(), e_pump_function_frost_interval);
        // One sample a minute, at seconds 1, 61, 121 and so on. Two minutes on and three off give
        // NN---, and the sixth sample falls into the next on phase.
        if (k % 60 == 0) {
            phases += pump_get_mode() == e_mode_pump_off ? '-' : 'N';
        }
    }
    EXPECT_EQ(phases, "NN---N");
    set_time(e_time_pump_off_time, 0, 0); // no off phase: on for good
    // 300 cycles are longer than the on phase of 120 s, so a flip at its end would show.
    for (int k = 0; k < 300; k++) {
        cycle();
        ASSERT_EQ(pump_get_mode(), e_mode_pump_normal) << k;
    }
    set_time(e_time_pump_off_time, 0, 3);
    set_time(e_time_pump_on_time, 0, 0); // no on phase: off for good
    // Again longer than the set phase, here 180 s off, so a phase of zero length that was entered
    // even for one cycle would fail.
    for (int k = 0; k < 300; k++) {
        cycle();
        ASSERT_EQ(pump_get_mode(), e_mode_pump_off) << k;
    }
}

// ---- Timers ------------------------------------------------------------------------------

TEST_F(PoolFunctions, TimersRunAcrossMidnightAndFollowAStepOfTheClock) {
    set(e_enum_pump_t1_active, e_enum_val_active);
    // The selected day is the one on which the window opens. Monday 22:00 to 06:00 therefore still
    // runs on Tuesday at 03:00, although Tuesday is not selected, and does not open again on
    // Tuesday evening.
    set_days(e_enum_pump_day_of_week_1, c_monday);
    set_time(e_time_pump_on_time_1, 22, 0);
    set_time(e_time_pump_off_time_1, 6, 0);
    set(e_enum_pump_mode_1, e_mode_pump_normal);
    const struct {
        const char* label;
        date_time_t now;
        bool on;
    } steps[] = {
        {"Monday before", at(14, 21, 59), false},
        {"Monday from 22:00", at(14, 22, 0), true},
        {"Tuesday night", at(15, 3, 0), true},
        {"Tuesday after 06:00", at(15, 6, 1), false},
        {"Tuesday 22:00 is not selected", at(15, 22, 30), false},
    };
    for (const auto& s : steps) {
        // Places the clock directly, and cycle() adds its second first, so 22:00 is judged at
        // 22:00:01.
        now_ = s.now;
        cycle();
        EXPECT_EQ(pump_get_mode(), s.on ? e_mode_pump_normal : e_mode_pump_off) << s.label;
    }
    set_time(e_time_pump_on_time_1, 2, 30);
    set_time(e_time_pump_off_time_1, 2, 45);
    set_days(e_enum_pump_day_of_week_1, c_all_days);
    // One second before the spring change: the cycle sees 02:00:00, still ahead of the window. The
    // next step goes straight to 03:00, past the window's end, and the pump must not start late.
    now_ = at(29, 1, 59, 59, 3);
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_off);
    now_ = at(29, 3, 0, 0, 3); // the window 02:30-02:45 does not exist that night
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_off);
    now_ = at(25, 2, 59, 0, 10); // summer time ends: 02:59 summer time, then 02:00 again
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_off);
    // The timer follows the local time alone and keeps no memory of having run, so a clock set
    // back into the window switches the pump on again.
    now_ = at(25, 2, 30, 0, 10);
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_normal) << "the repeated hour runs the window again";
}

// ---- Backwash ----------------------------------------------------------------------------

TEST_F(PoolFunctions, BackwashRunsItsStepsAndReturnsToFiltering) {
    // A backwash started by this call counts as unplanned, which the check of
    // e_enum_last_backwash_was_unplanned confirms at the end.
    backwash_start(FALSE);
    cycle();
    EXPECT_TRUE(backwash_is_blocking_dosing());
    ASSERT_TRUE(run_until(e_backwash_state_switch_to_backwash));
    // the pump pauses before the valve moves, the valve moves, the pump waits after
    cycle();
    // The pause before switching is 2 s. Within it the pump already stands while the valve relay
    // is still open, so the valve never moves against a running pump.
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_off);
    EXPECT_FALSE(relay(e_enum_val_out15));
    ASSERT_TRUE(run_until(e_backwash_state_backwash));
    EXPECT_TRUE(relay(e_enum_val_out15));
    EXPECT_FALSE(relay(e_enum_val_out16));
    cycle();
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_high);
    EXPECT_TRUE(relay(e_enum_val_out4)) << "high-speed relay";
    c8_t text[100] = "";
    u16_t mode = 9, status = 9;
    backwash_get_status(text, &mode, &status);
    // Two seconds into the step of 1.0 min the text still shows a full minute.
    EXPECT_NE(std::strstr(text, "(1 min)"), nullptr) << text;
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(run_until(e_backwash_state_rinse));
    EXPECT_FALSE(relay(e_enum_val_out15));
    EXPECT_TRUE(relay(e_enum_val_out16));
    cycle();
    cycle();
    EXPECT_EQ(pump_get_mode(), e_mode_pump_normal);
    ASSERT_TRUE(run_until(e_backwash_state_idle));
    EXPECT_FALSE(relay(e_enum_val_out15));
    EXPECT_FALSE(relay(e_enum_val_out16));
    // The pump mode returns to auto, so after the backwash the pump is under its own functions
    // again.
    EXPECT_EQ(backwash_get_pump_mode(), e_enum_val_auto);
    // Steps with nothing to do, such as filling the tank or emptying the filter with a time of 0,
    // are still passed in order, each for at least one cycle. Idle is missing at the front because
    // one cycle had run before the first look at the state.
    const std::vector<E_backwash_state> expected = {
        e_backwash_fill_balance_tank,     e_backwash_state_activate_air_compressor,
        e_backwash_state_overflow_or_floor_drain, e_backwash_state_switch_to_backwash,
        e_backwash_state_empty_filter,    e_backwash_state_backwash,
        e_backwash_state_switch_to_rinse, e_backwash_state_rinse,
        e_backwash_state_switch_to_filter, e_backwash_state_idle};
    EXPECT_EQ(passed_, expected);
    EXPECT_EQ(date_of(e_date_backwash_last_date).d, 14);
    EXPECT_EQ(value_of(e_enum_last_backwash_was_unplanned), e_enum_val_yes);
    // dosing stays blocked for the lag time (1 min) after the end
    EXPECT_TRUE(backwash_is_blocking_dosing());
    // The lag time is 60 s. After 58 cycles the block must still hold and after 60 it must be
    // gone; the cycle between is left open, so the test does not depend on which cycle the count
    // starts in.
    for (int k = 0; k < 58; k++) {
        cycle();
    }
    EXPECT_TRUE(backwash_is_blocking_dosing());
    cycle();
    cycle();
    EXPECT_FALSE(backwash_is_blocking_dosing());
}

// Without a rinse valve the rinse state is entered and left again, with no pump request or relay
// expected from it. The list of passed states shows it once.
TEST_F(PoolFunctions, BackwashWithoutRinseGoesStraightBackToFiltering) {
    set(e_enum_rinse_output, e_enum_val_out_none);
    backwash_start(FALSE);
    ASSERT_TRUE(run_until(e_backwash_state_idle));
    EXPECT_EQ(std::count(passed_.begin(), passed_.end(), e_backwash_state_rinse), 1) << "passed at entry";
    EXPECT_FALSE(relay(e_enum_val_out16));
}

TEST_F(PoolFunctions, AnInputTriggerHeldOnStartsOneBackwash) {
    set(e_enum_backwash_trigger_input, e_enum_val_in1);
    set(e_enum_backwash_trigger_state, e_enum_val_on);
    set(e_num_backwash_in_trigger_delay, 5);
    // One cycle with the input off first, so that switching it on afterwards is a change the
    // module can see.
    cycle();
    input1(true);
    // The delay is 5 s: after 4 cycles the backwash must still wait, and two more are enough to
    // start it.
    for (int k = 0; k < 4; k++) {
        cycle();
    }
    EXPECT_TRUE(backwash_idle()) << "within the delay";
    cycle();
    cycle();
    EXPECT_TRUE(backwash_running());
    ASSERT_TRUE(run_until(e_backwash_state_idle));
    // The input has stayed on far longer than the delay, so a trigger on the level instead of the
    // edge would start a second backwash here.
    for (int k = 0; k < 30; k++) {
        cycle();
        ASSERT_TRUE(backwash_idle()) << "the input is still on";
    }
    // Ten cycles off and ten on are both longer than the 5 s delay, so the release is recognised
    // as well as the new edge.
    input1(false);
    for (int k = 0; k < 10; k++) {
        cycle();
    }
    input1(true);
    for (int k = 0; k < 10; k++) {
        cycle();
    }
    EXPECT_TRUE(backwash_running()) << "a new edge";
}

// A pump that stands in the backwash step is tolerated for a while and then ends the backwash. The
// end goes through the switch to filtering, not straight to idle, because the valve has to be
// moved back first.
TEST_F(PoolFunctions, APumpThatStopsAbortsTheBackwashThroughTheSwitchToFiltering) {
    backwash_start(FALSE);
    ASSERT_TRUE(run_until(e_backwash_state_backwash));
    cycle();
    cycle();
    ASSERT_EQ(pump_get_mode(), e_mode_pump_high);
    set(e_enum_pump_eco_normal_high, e_enum_button_pump_off); // the pump stands: no flow
    u16_t mode = 0, status = 0;
    c8_t text[100] = "";
    // Six seconds without flow are still within the waiting time: the status changes to 2 but the
    // step goes on. The abort must then come within the next 40 cycles.
    for (int k = 0; k < 6; k++) {
        cycle();
    }
    backwash_get_status(text, &mode, &status);
    EXPECT_EQ(status, 2) << "yellow while waiting";
    EXPECT_EQ(backwash_get_state(), e_backwash_state_backwash);
    ASSERT_TRUE(run_until(e_backwash_state_switch_to_filter, 40));
    // The abort is recorded under the failed date, which the planning of the next backwash takes
    // into account.
    EXPECT_EQ(date_of(e_date_backwash_failed_date).d, 14);
    ASSERT_TRUE(run_until(e_backwash_state_idle, 20));
    EXPECT_FALSE(relay(e_enum_val_out15)) << "the valve is back at filtering";
    EXPECT_EQ(backwash_get_pump_mode(), e_enum_val_auto);
}

// Calling the init functions again plays the restart: module state is lost while the item tables
// keep their dates. Whether the planned backwash is repeated depends on whether its backwash step
// had been done.
TEST_F(PoolFunctions, ARestartDuringABackwashLeavesTheValvesAtFilteringAndPlansAgain) {
    set(e_enum_first_backwash_done, e_enum_val_no);
    now_ = at(17, 2, 59, 50); // Thursday before the planned time
    cycle();
    EXPECT_EQ(date_of(e_date_backwash_next_date).d, 17);
    // The cycle before moved the clock to 02:59:51, so the planned time of 03:00 is nine cycles
    // away and the limit of 30 leaves room for the first steps.
    ASSERT_TRUE(run_until(e_backwash_state_switch_to_backwash, 30));
    ASSERT_TRUE(run_until(e_backwash_state_empty_filter));
    EXPECT_TRUE(relay(e_enum_val_out15));
    // restart: the modules start idle; the first cycle claims the valve relays off
    backwash_init();
    pump_init();
    // The list belongs to the run before the restart. Without clearing it the states of both runs
    // would be mixed.
    passed_.clear();
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out15));
    EXPECT_NE(backwash_get_pump_mode(), e_mode_pump_off);
    // the planned backwash never reached its backwash step: it starts again from the beginning
    cycle();
    EXPECT_TRUE(backwash_running());
    // Reaching the rinse means the backwash step is complete. From here a restart must not repeat
    // the run, and the next date moves on a week, from the 17th to the 24th.
    ASSERT_TRUE(run_until(e_backwash_state_rinse));
    backwash_init();
    pump_init();
    for (int k = 0; k < 10; k++) {
        cycle();
        ASSERT_FALSE(backwash_running()) << "the backwash step was done today";
    }
    EXPECT_FALSE(relay(e_enum_val_out16));
    EXPECT_EQ(date_of(e_date_backwash_next_date).d, 24);
}

// With no backwash valve the run passes through without a real backwash step. It still has to
// count as done for the day, or the planned time, already past, would start it again at once.
TEST_F(PoolFunctions, APlannedRunWithoutBackwashStepIsNotRepeatedAllDay) {
    set(e_enum_backwash_output, e_enum_val_out_none);
    now_ = at(17, 3, 0);
    cycle();
    ASSERT_TRUE(backwash_running());
    ASSERT_TRUE(run_until(e_backwash_state_idle));
    // Two minutes of cycles after the planned time, in which a run that was not recorded would
    // start again.
    for (int k = 0; k < 120; k++) {
        cycle();
        ASSERT_FALSE(backwash_running()) << k;
    }
    EXPECT_EQ(date_of(e_date_backwash_next_date).d, 24);
}

TEST_F(PoolFunctions, ClockStepsNeitherRepeatNorSkipAPlannedBackwash) {
    // summer time ends in the night of the backwash: 03:00 comes twice
    set_time(e_time_backwash, 2, 30);
    set_days(e_enum_backwash_day_of_week, 1U << 6); // Sunday
    // Five seconds before the planned 02:30 on Sunday, 25 October, the night in which the clock is
    // set back.
    now_ = at(25, 2, 29, 55, 10);
    cycle();
    ASSERT_EQ(date_of(e_date_backwash_next_date).d, 25);
    ASSERT_TRUE(run_until(e_backwash_state_switch_to_backwash, 30));
    ASSERT_TRUE(run_until(e_backwash_state_idle));
    // The clock goes back to 02:00 after the run is over, and 45 minutes of cycles carry it past
    // 02:30 a second time. The date of the last backwash must prevent another start.
    now_ = at(25, 2, 0, 0, 10);
    for (int k = 0; k < 45 * 60; k++) {
        cycle();
        ASSERT_FALSE(backwash_running()) << "a second run at " << now_.time.h << ":" << now_.time.min;
    }
    // the clock is set back by a day after the backwash: it is not repeated
    now_ = at(24, 12, 0, 0, 10);
    cycle();
    // On the 24th the Sunday ahead is the 25th, but that day's backwash is already recorded, so
    // the plan goes to the Sunday after it.
    EXPECT_EQ(date_of(e_date_backwash_next_date).d, 1) << "next Sunday, 1 November";
    // the clock jumps over the planned time: the backwash still runs
    now_ = at(1, 2, 0, 0, 11);
    cycle();
    EXPECT_FALSE(backwash_running());
    // From 02:00 to 04:00 in one step, so no cycle sees 02:30. The start therefore has to follow
    // from the planned time being past, not from the clock matching it.
    now_ = at(1, 4, 0, 0, 11);
    cycle();
    cycle();
    EXPECT_TRUE(backwash_running());
}

// One row of planning history. today is a day in December 2026, last and failed are the stored
// dates, and next_day with next_month is the date the module must plan.
struct T_date_case {
    const char* label;
    b32_t days;
    E_Hmi_Enum_value_id cycle_weeks;
    bool done;
    date_t last, failed;
    bool unplanned;
    s16_t min_interval;
    u16_t today;
    u16_t next_day;
    u16_t next_month;
};

TEST_F(PoolFunctions, TheNextBackwashDateFollowsDaysCycleAndHistory) {
    // A date far in the past stands for a backwash that never took place or never failed.
    const date_t none{1, 1, 2023};
    // Thursdays are the 3rd, 17th and 24th, Mondays the 14th and 21st. Two weeks from the 3rd give
    // the 17th and three weeks the 24th. With a minimum interval of 6 days an unplanned backwash
    // on the 14th rules out Thursday the 17th, as 14 + 6 = 20, and leads to Monday the 21st. A
    // cycle due on 26 November was missed, so the next Thursday from today counts.
    const T_date_case cases[] = {
        {"no backwash yet: today counts", c_thursday, e_enum_val_1_week, false, none, none, false, 0, 17, 17, 12},
        {"no backwash yet: next Thursday", c_thursday, e_enum_val_1_week, false, none, none, false, 0, 18, 24, 12},
        {"two-week cycle from Thursday 3rd", c_thursday, e_enum_val_2_weeks, true, {3, 12, 2026}, none, false, 0, 14,
         17, 12},
        {"three-week cycle", c_thursday, e_enum_val_3_weeks, true, {3, 12, 2026}, none, false, 0, 14, 24, 12},
        {"the planned day failed today: the next one after", c_thursday, e_enum_val_2_weeks, true, {3, 12, 2026},
         {17, 12, 2026}, false, 0, 17, 24, 12},
        {"Monday and Thursday after Monday", c_monday | c_thursday, e_enum_val_1_week, true, {14, 12, 2026}, none,
         false, 0, 15, 17, 12},
        {"a missed Thursday is not planned in the past", c_monday | c_thursday, e_enum_val_1_week, true,
         {14, 12, 2026}, none, false, 0, 19, 21, 12},
        {"a missed cycle starts from today", c_thursday, e_enum_val_1_week, true, {19, 11, 2026}, none, false, 0, 14,
         17, 12},
        {"an unplanned one keeps its minimum interval", c_monday | c_thursday, e_enum_val_1_week, true,
         {14, 12, 2026}, none, true, 6, 15, 21, 12},
        {"a last date far ahead is forgotten", c_thursday, e_enum_val_1_week, true, {1, 6, 2027}, none, false, 0, 14,
         17, 12},
    };
    for (const T_date_case& c : cases) {
        SetUp();
        set_days(e_enum_backwash_day_of_week, c.days);
        set(e_enum_backwash_cycle, c.cycle_weeks);
        set(e_enum_first_backwash_done, c.done ? e_enum_val_yes : e_enum_val_no);
        set_date(e_date_backwash_last_date, c.last.d, c.last.m, c.last.y);
        set_date(e_date_backwash_failed_date, c.failed.d, c.failed.m, c.failed.y);
        set(e_enum_last_backwash_was_unplanned, c.unplanned ? e_enum_val_yes : e_enum_val_no);
        set(e_num_backwash_min_interval, c.min_interval);
        // 01:00 is before the backwash time of 03:00, so a backwash due today is still ahead and
        // today may be the answer.
        now_ = at(c.today, 1, 0);
        cycle();
        const date_t next = date_of(e_date_backwash_next_date);
        EXPECT_EQ(next.d, c.next_day) << c.label;
        EXPECT_EQ(next.m, c.next_month) << c.label;
    }
}

// ---- Balance tank ------------------------------------------------------------------------

// The tank on its factory levels (dry run 10, refill 40, overflow 80 cm, hysteresis 10 cm
// each), its refill valve on out17.
void tank() {
    set(e_enum_btc_active, e_enum_val_active);
    set(e_enum_btc_refill_output, e_enum_val_out17);
}

// Takes the status function as a pointer and returns the name with whatever the module appended to
// it. mode and status are passed straight through to the caller.
std::string box(void (*get)(c8_t*, u16_t*, u16_t*), u16_t* mode, u16_t* status) {
    c8_t text[100] = "Tank";
    get(text, mode, status);
    return text;
}

TEST_F(PoolFunctions, TankProtectionsAndRefillFollowTheLevelWithTheirHysteresis) {
    tank();
    // The rows follow one another without a reset, so the same level can give different results.
    // Refill starts at 39 and ends at 50, dry run starts at 9 and ends at 20, and overflow starts
    // at 81 and ends at 70. At 20 the dry run is over while the refill still runs on towards 50.
    const struct {
        s16_t level;
        bool dry_run, refill, overflow;
        E_Hmi_Enum_value_id mode, status;
    } steps[] = {
        {60, false, false, false, e_enum_val_btc_ok, e_enum_val_status_ok},
        {40, false, false, false, e_enum_val_btc_ok, e_enum_val_status_ok},
        {39, false, true, false, e_enum_val_btc_refill, e_enum_val_status_warning},
        {49, false, true, false, e_enum_val_btc_refill, e_enum_val_status_warning},
        {50, false, false, false, e_enum_val_btc_ok, e_enum_val_status_ok},
        {10, false, true, false, e_enum_val_btc_refill, e_enum_val_status_warning},
        // a tank about to run dry keeps refilling while the pump stands
        {9, true, true, false, e_enum_val_btc_dry_run, e_enum_val_status_warning},
        {19, true, true, false, e_enum_val_btc_dry_run, e_enum_val_status_warning},
        {20, false, true, false, e_enum_val_btc_refill, e_enum_val_status_warning},
        {81, false, false, true, e_enum_val_btc_overflow, e_enum_val_status_warning},
        {71, false, false, true, e_enum_val_btc_overflow, e_enum_val_status_warning},
        {70, false, false, false, e_enum_val_btc_ok, e_enum_val_status_ok},
    };
    for (const auto& s : steps) {
        set(e_num_btc_level, s.level);
        cycle();
        cycle(); // the pump sees the tank of the cycle before
        EXPECT_EQ(btc_floor_drain_request_is_active(), s.dry_run ? TRUE : FALSE) << s.level;
        EXPECT_EQ(btc_dry_run_protection_is_blocking_pump(), s.dry_run ? TRUE : FALSE) << s.level;
        EXPECT_EQ(btc_overflow_request_is_active(), s.overflow ? TRUE : FALSE) << s.level;
        EXPECT_EQ(relay(e_enum_val_out17), s.refill) << s.level;
        EXPECT_EQ(value_of(e_enum_var_btc_current_mode), s.mode) << s.level;
        EXPECT_EQ(value_of(e_enum_var_btc_status), s.status) << s.level;
        EXPECT_EQ(pump_get_controlling_function() == e_pump_function_dry_run, s.dry_run) << s.level;
        EXPECT_EQ(pump_get_controlling_function() == e_pump_function_overflow, s.overflow) << s.level;
    }
    EXPECT_EQ(value_of(e_enum_var_btc_available), e_enum_val_yes);

    // overlapping levels: the dry run wins over the overflow
    set(e_num_btc_overflow_on_level, 0);
    set(e_num_btc_level, 5);
    // A level of 5 is above the overflow limit of 0 and below the dry run limit of 10, so both
    // conditions hold at once.
    cycle();
    EXPECT_TRUE(btc_floor_drain_request_is_active());
    EXPECT_FALSE(btc_overflow_protection_active());
    // a protection switched off never acts
    set(e_enum_btc_dry_run_active, e_enum_val_inactive);
    set(e_enum_btc_refill_active, e_enum_val_inactive);
    // With the dry run switched off the overflow may act on the same level. The refill is off too,
    // so its valve stays closed although 5 is far below 40.
    cycle();
    EXPECT_FALSE(btc_floor_drain_request_is_active());
    EXPECT_TRUE(btc_overflow_protection_active());
    EXPECT_FALSE(relay(e_enum_val_out17));
}

// Two ways to stop the tank: by its setting, and by the level input going away. In both the valve
// must close in the next cycle, since the module no longer claims it.
TEST_F(PoolFunctions, ATankWithoutItsLevelInputOrSwitchedOffDoesNothing) {
    tank();
    set(e_num_btc_level, 5);
    cycle();
    ASSERT_TRUE(relay(e_enum_val_out17));
    u16_t mode = 9, status = 9;
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank (Refill)");
    EXPECT_EQ(mode, 1);
    set(e_enum_btc_active, e_enum_val_inactive);
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out17));
    EXPECT_FALSE(btc_dry_run_protection_is_blocking_pump());
    EXPECT_EQ(value_of(e_enum_var_btc_available), e_enum_val_no);
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank");
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(status, 1);
    // the mA-input module taken out: the tank is switched off for good
    tank();
    // The tank was made active again just before, so the inactive value read back was written by
    // the module itself and not left over from the previous part.
    feed(e_type_plugin, 1, 0);
    cycle();
    EXPECT_EQ(value_of(e_enum_btc_active), e_enum_val_inactive);
    EXPECT_FALSE(relay(e_enum_val_out17));
}

// The level stays at 5, so the request for the dry run holds in every row. Only the effect on the
// pump changes with the function of output 10.
TEST_F(PoolFunctions, OutputTenAsTheValveDecidesWhetherTheDryRunStopsThePump) {
    tank();
    set(e_num_btc_level, 5);
    const struct {
        E_Hmi_Enum_value_id function;
        boolean_t blocks;
    } cases[] = {
        {e_enum_val_out_function_universal, TRUE},
        // output 10 stands (its valve is not switched by a program here): an overflow valve
        // that is closed lets the water reach the pump, an open floor drain does not
        {e_enum_val_out_function_overflow, FALSE},
        {e_enum_val_out_function_floor_drain, TRUE},
    };
    for (const auto& c : cases) {
        set(e_enum_out10_function, c.function);
        cycle();
        EXPECT_TRUE(btc_floor_drain_request_is_active()) << c.function;
        EXPECT_EQ(btc_dry_run_protection_is_blocking_pump(), c.blocks) << c.function;
    }
}

// The level never rises, because only the test sets it, so the refill demand stays and the time
// limit has to end it. The alarm then keeps the valve closed until it is acknowledged.
TEST_F(PoolFunctions, ARefillOverItsTimeLimitStopsUntilTheAlarmIsAcknowledged) {
    tank();
    set(e_num_btc_refill_max_on_time, 30);
    set(e_enum_btc_refill_block_dosing, e_enum_val_yes);
    set(e_num_btc_level, 30);
    // 29 cycles of a minute, then 59 s, then 1 s add up to exactly 30 min. The alarm has to come
    // with the last second, so the time of the cycle that opens the valve counts too.
    for (int min = 0; min < 29; min++) {
        cycle(60000);
        ASSERT_TRUE(relay(e_enum_val_out17)) << min;
        ASSERT_TRUE(btc_blocks_dosing()) << min;
    }
    cycle(59000);
    EXPECT_TRUE(relay(e_enum_val_out17)) << "29 min 59 s";
    EXPECT_FALSE(btc_refill_on_time_alarm_active());
    cycle(1000);
    EXPECT_TRUE(btc_refill_on_time_alarm_active());
    // Five more minutes with the level still below the refill limit: the demand alone must not
    // open the valve again.
    for (int k = 0; k < 5; k++) {
        EXPECT_FALSE(relay(e_enum_val_out17)) << k;
        cycle(60000);
    }
    EXPECT_TRUE(btc_refill_on_time_alarm_active()) << "latched";
    EXPECT_FALSE(btc_blocks_dosing()) << "a stopped refill holds up no dosing";
    EXPECT_EQ(value_of(e_enum_var_btc_current_mode), e_enum_val_btc_stopped);
    EXPECT_EQ(value_of(e_enum_var_btc_status), e_enum_val_status_alarm);
    u16_t mode = 9, status = 9;
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank (Refill safety stop)");
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(status, 3);
    set(e_num_btc_level, 5);
    cycle();
    EXPECT_EQ(value_of(e_enum_var_btc_current_mode), e_enum_val_btc_dry_run_stopped);

    btc_quit_refill_time_alarm();
    cycle();
    EXPECT_FALSE(btc_refill_on_time_alarm_active());
    EXPECT_TRUE(relay(e_enum_val_out17)) << "refills again at once";
    // a fresh limit: the on time started again with the acknowledgement
    for (int min = 0; min < 29; min++) {
        cycle(60000);
        ASSERT_TRUE(relay(e_enum_val_out17)) << min;
    }
}

// The block outlasts the valve by the lag time, so the status has three stages: refill, lag time
// and neither. With the blocking setting off the refill still runs but leaves the status at 0.
TEST_F(PoolFunctions, TheRefillBlocksDosingForItsLagTimeAfterTheValveCloses) {
    tank();
    set(e_enum_btc_refill_block_dosing, e_enum_val_yes);
    set(e_num_btc_refill_block_lag_time, 2);
    set(e_num_btc_level, 30);
    cycle();
    u16_t mode = 9, status = 9;
    EXPECT_TRUE(btc_blocks_dosing());
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank (Refill)");
    EXPECT_EQ(status, 2) << "yellow while it blocks the dosing";
    set(e_num_btc_level, 60);
    cycle();
    ASSERT_FALSE(relay(e_enum_val_out17));
    // The lag is 2 min, or 120 s after the cycle that closed the valve. After 119 cycles the block
    // still holds, and the next one ends it.
    for (int s = 0; s < 119; s++) {
        ASSERT_TRUE(btc_blocks_dosing()) << s;
        cycle();
    }
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank (Refill lag time)");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(status, 1);
    cycle();
    EXPECT_FALSE(btc_blocks_dosing());
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank");
    EXPECT_EQ(status, 0);
    set(e_enum_btc_refill_block_dosing, e_enum_val_no);
    set(e_num_btc_level, 30);
    cycle();
    EXPECT_FALSE(btc_blocks_dosing());
    EXPECT_EQ(box(btc_get_status, &mode, &status), "Tank (Refill)");
    EXPECT_EQ(status, 0);
}

// At a level of 60 the tank alone would close the valve, since its refill ends at 50. The request
// of the waiting backwash has to hold it open without a break until its own level of 80 is
// reached.
TEST_F(PoolFunctions, ABackwashWaitingForTheTankKeepsTheRefillOpenWithoutChattering) {
    tank();
    set(e_enum_backwash_fill_before_backwash, e_enum_val_yes);
    set(e_num_backwash_btc_min_level, 80);
    set(e_num_btc_level, 60); // above the refill's off level, below the backwash's fill level
    cycle();
    ASSERT_FALSE(relay(e_enum_val_out17));
    backwash_start(FALSE);
    ASSERT_TRUE(run_until(e_backwash_fill_balance_tank));
    cycle(); // the tank hears the request a cycle later
    for (int k = 0; k < 30; k++) {
        cycle();
        ASSERT_TRUE(relay(e_enum_val_out17)) << k;
        ASSERT_EQ(backwash_get_state(), e_backwash_fill_balance_tank) << k;
    }
    set(e_num_btc_level, 80);
    // Two cycles are needed because the tank runs before the backwash: the backwash leaves the
    // fill state in the first, and the tank can see that in the second.
    cycle();
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out17));
    EXPECT_NE(backwash_get_state(), e_backwash_fill_balance_tank);
}

// ---- Flocculant --------------------------------------------------------------------------

// The flocculant pump on out18 with the given rates.
void flocculant(E_Hmi_Enum_value_id button, s16_t pump_rate, s16_t desired_rate, s16_t min_on_s = 10) {
    set(e_enum_flock_active, e_enum_val_active);
    set(e_enum_flock_output, e_enum_val_out18);
    set(e_enum_flock_buttons, button);
    set(e_num_flock_pump_rate, pump_rate);
    set(e_num_flock_desired_rate, desired_rate);
    set(e_num_flock_min_on_time, min_on_s);
}

TEST_F(PoolFunctions, TheFlocculantPumpRunsItsShareOfEachCycle) {
    // The on time is desired / pump of 60 s. For 20 of 1000 that is 1.2 s; raised to the minimum
    // of 10 s, the cycle grows to 10 * 1000 / 20 = 500 s, so the share stays the same. For 1 of
    // 1500 with 600 s it is 600 * 1500 = 900,000 s, run in 9000 steps of 100 s.
    const struct {
        const char* label;
        s16_t pump, desired, min_on;
        u32_t step_ms;
        int on_steps, cycle_steps; // cycle_steps 0: no cycle, always on
    } cases[] = {
        {"half the rate: 30 s of each minute", 100, 50, 10, 1000, 30, 60},
        {"1.2 s raised to the minimum of 10 s, the cycle stretched to 500 s", 1000, 20, 10, 1000, 10, 500},
        {"600 s of a cycle of 900,000 s", 1500, 1, 600, 100000, 6, 9000},
        {"desired equal to the pump's rate", 20, 20, 10, 1000, 0, 0},
        {"desired above the pump's rate", 20, 30, 10, 1000, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        flocculant(e_enum_button_on, c.pump, c.desired, c.min_on);
        // Rows without a cycle are watched for 120 steps, twice the basic minute, so a pause in
        // either minute would be found.
        const int span = c.cycle_steps == 0 ? 120 : c.cycle_steps;
        int on = 0;
        for (int k = 0; k < span; k++) {
            cycle(c.step_ms);
            on += relay(e_enum_val_out18) ? 1 : 0;
            ASSERT_EQ(value_of(e_enum_flock_on_off) == e_enum_val_on, relay(e_enum_val_out18)) << c.label << k;
        }
        // The count covers one full cycle. The extra step after it must be on again, which fixes
        // the length of the cycle as well as its share.
        EXPECT_EQ(on, c.cycle_steps == 0 ? span : c.on_steps) << c.label;
        cycle(c.step_ms);
        EXPECT_TRUE(relay(e_enum_val_out18)) << c.label << ": the next cycle starts on";
    }
}

TEST_F(PoolFunctions, TheFlocculantDosesInItsWeeklyWindowsAcrossMidnight) {
    // Desired and pump rate are equal, so the pump would run without pauses and the relay shows
    // the window alone.
    flocculant(e_enum_button_auto, 20, 20);
    set_days(e_enum_flock_day_of_week_1, c_monday);
    set_time(e_time_flock_on_time_1, 22, 0);
    set_time(e_time_flock_off_time_1, 2, 0);
    set_days(e_enum_flock_day_of_week_3, c_thursday);
    set_time(e_time_flock_on_time_3, 12, 0);
    set_time(e_time_flock_off_time_3, 13, 0);
    const struct {
        const char* label;
        date_time_t now;
        bool on;
    } steps[] = {
        {"Monday before", at(14, 21, 59), false},
        {"Monday from 22:00", at(14, 22, 0), true},
        {"Tuesday night", at(15, 1, 59), true},
        {"Tuesday at 02:00 the off minute still runs", at(15, 2, 0), true},
        {"Tuesday after 02:00", at(15, 2, 0, 1), false},
        {"Tuesday 22:00 is not selected", at(15, 22, 30), false},
        {"Thursday in the third window", at(17, 12, 30), true},
        {"Thursday after it", at(17, 13, 0, 1), false},
    };
    for (const auto& s : steps) {
        now_ = s.now;
        // A cycle of 0 ms judges exactly the time in the table. That is what separates 02:00:00,
        // still on, from 02:00:01, already off.
        cycle(0);
        EXPECT_EQ(relay(e_enum_val_out18), s.on) << s.label;
        EXPECT_EQ(flock_get_mode(), e_enum_val_auto) << s.label;
        c8_t text[100] = "Flock";
        u16_t mode = 9, off = 9;
        boolean_t blocked = TRUE;
        // mode is 0 on auto, and off tells whether the pump is pausing. Outside its window it
        // pauses without being blocked, so blocked must come back FALSE although it starts as
        // TRUE.
        flock_get_status(text, &mode, &off, &blocked);
        EXPECT_EQ(mode, 0) << s.label;
        EXPECT_EQ(off, s.on ? 0 : 1) << s.label;
        EXPECT_FALSE(blocked) << s.label;
    }
}

TEST_F(PoolFunctions, TheFlocculantButtonsTheFlowAlarmAndSwitchingItOff) {
    flocculant(e_enum_button_on, 100, 50);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out18));
    c8_t text[100] = "Flock";
    u16_t mode = 9, off = 9;
    boolean_t blocked = FALSE;
    flock_get_status(text, &mode, &off, &blocked);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(value_of(e_enum_var_flock_available), e_enum_val_yes);

    // The alarm stops the pump although the button is on. The text buffer is used again unchanged,
    // so the exact comparison also shows that the first call appended nothing.
    s_flow_alarm = true;
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out18));
    flock_get_status(text, &mode, &off, &blocked);
    EXPECT_STREQ(text, "Flock (Blocked)");
    EXPECT_TRUE(blocked);
    EXPECT_EQ(off, 1);
    set(e_enum_flock_flow_blocking, e_enum_val_no);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out18)) << "not held up by the flow";
    // One cycle has already run since the block ended, so these 29 complete the 30 s that 50 of
    // 100 gives. The cycle after them must be off.
    for (int s = 0; s < 29; s++) {
        cycle();
    }
    EXPECT_TRUE(relay(e_enum_val_out18)) << "the cycle started again after the block: 30 s on";
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out18));
    // The alarm is cleared before the buttons are tested, so that the pump stands because of the
    // button or the setting and not because of the flow.
    s_flow_alarm = false;

    set(e_enum_flock_buttons, e_enum_button_off);
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out18));
    EXPECT_EQ(flock_get_mode(), e_enum_val_off);
    set(e_enum_flock_buttons, e_enum_button_on);
    set(e_enum_flock_active, e_enum_val_inactive);
    // The button is on again here, so the standing relay shows that the inactive setting outranks
    // it.
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out18));
    EXPECT_EQ(flock_get_mode(), e_enum_val_inactive);
    EXPECT_EQ(value_of(e_enum_var_flock_available), e_enum_val_no);
    EXPECT_EQ(value_of(e_enum_flock_on_off), e_enum_val_off);
}

} // namespace
