// The session thread's backlight against the brightness FIFO of a board root (timeout, fade
// steps, touch during the fade, flashing), the LED and buzzer in the I/O controller's
// tables, and the login blacklist as a table of failure sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "backlight_if.h"
#include "board_root.h"
#include "iop_if.h"
#include "row_name.h"
#include "threading_if.h"

namespace {

// The backlight reads the real power-down settings.
void set_powerdown(E_Hmi_Enum_value_id on_off, s16_t minutes) {
    // The ASSERT macros return from this helper alone, so after a failed setting the calling test
    // is marked as failed but goes on running.
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Num_set_value(0, e_num_powerdown_time, minutes, &popup), e_err_ok);
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_powerdown_on_off, on_off), e_err_ok);
}

// Backlight commands are seen through a real FIFO at the device path, LED and buzzer through the
// I/O controller's tables. Cycles are called directly, so no real time passes: a power-down time
// of one minute is 2000 calls.
class Backlight : public ::testing::Test {
  protected:
    void SetUp() override {
        fifo = root.path() + "/dev/brightness";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reader is opened before anything writes: a write-only open of a FIFO without a
        // reader blocks or fails. O_NONBLOCK lets this open return at once without a writer, and
        // lets written() find the FIFO empty without waiting.
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        T_Hmi_Session_links gate{};
        gate.controller_type_available = [] { return TRUE; };
        // This stub accepts a session's enum write without storing it. set_powerdown() calls the
        // enum model directly, so its settings do reach the real values.
        gate.set_enum_value = [](s16_t, T_Hmi_item_id, E_Hmi_Enum_value_id) { return e_err_ok; };
        Hmi_Session_set_links(&gate);
        Hmi_Num_init(); // a fresh root: the defaults, then the case's power-down settings
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        // The models must be initialised before this. Power-down starts switched off, so a case
        // that wants the timeout turns it on itself.
        set_powerdown(e_enum_val_off, 1);
        iop_set_tx_hook([](const u8_t*) {});
        iop_init_master();
        Hmi_Session_init();
        // The sink comes last, so log holds nothing from the set-up. It captures the fixture,
        // which is why TearDown takes it out again before the fixture is destroyed.
        Hmi_log_set_sink([this](int, std::string_view m) { log.emplace_back(m); });
    }
    void TearDown() override {
        Hmi_log_set_sink(nullptr);
        Hmi_Session_set_links(nullptr);
        iop_set_tx_hook(nullptr);
        close(reader);
    }

  public:
    // The commands written since the last call, each as its text.
    std::vector<std::string> written() {
        std::vector<std::string> out;
        char record[4];
        // A command is a record of four bytes filled up with zeros, so "#50" just fits with its
        // terminator and "#0" leaves two zeros. The loop ends when read gives 0 (no writer) or -1
        // (nothing waiting). Reading empties the FIFO, so tests also call this to discard earlier
        // commands.
        while (read(reader, record, sizeof(record)) == sizeof(record)) {
            EXPECT_EQ(record[3], '\0');
            out.emplace_back(record, strnlen(record, sizeof(record)));
        }
        return out;
    }
    void cycles(int n) {
        for (int i = 0; i < n; i++)
            Hmi_Session_check_backlight_timeout();
    }
    static s16_t mode(E_iop_d_out out) {
        T_iop_d_out record{};
        iop_d_out_get_status(out, &record);
        return record.main_mode;
    }

  protected:
    static std::vector<std::string> repeat(const char* text, int n) {
        return std::vector<std::string>(n, text);
    }
    T_test_root root;
    std::string fifo;
    int reader = -1;
    std::vector<std::string> log;
};

TEST_F(Backlight, FirstCycleLightsTheDisplay) {
    // Initialising alone writes nothing; the display is lit by the first cycle, and the 100 cycles
    // after it must not repeat the command.
    EXPECT_EQ(written(), std::vector<std::string>{});
    cycles(1);
    EXPECT_EQ(written(), std::vector<std::string>{"#0"});
    EXPECT_EQ(mode(e_iop_d_out_led), e_val_mode_on);
    cycles(100);
    EXPECT_TRUE(written().empty());
}

TEST_F(Backlight, PowerDownOffNeverFades) {
    // A time of 0 minutes is the sharpest case: if the off setting were ignored, the very first
    // count would already be above the limit.
    set_powerdown(e_enum_val_off, 0);
    cycles(1);
    written();
    cycles(10000);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(Hmi_Session_get_backlight().timeout_counter, 0);
}

TEST_F(Backlight, TimeoutThenFadeOfThirtySteps) {
    set_powerdown(e_enum_val_on, 2);
    cycles(1);
    written();
    // The lighting cycle counts too: 1 + 3999 cycles bring the counter to 4000, which is still
    // within two minutes. The limit has to be exceeded, not just reached.
    cycles(2 * 2000 - 1); // the counter reaches 4000, not above it
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(mode(e_iop_d_out_led), e_val_mode_on);
    cycles(1); // above it: off, and the fade's first step in the same cycle
    EXPECT_EQ(written(), std::vector<std::string>{"+2"});
    cycles(40);
    // With the "+2" already read, the fade is 14 steps of 2 and 16 steps of 1, thirty in all. The
    // remaining 29 need 29 of the 40 cycles; the other 11 show that nothing is written once the
    // level is -1.
    std::vector<std::string> fade = repeat("+2", 13);
    for (const std::string& step : repeat("+1", 16))
        fade.push_back(step);
    EXPECT_EQ(written(), fade);
    EXPECT_EQ(Hmi_Session_get_backlight().level, -1);
    EXPECT_EQ(mode(e_iop_d_out_led), e_val_mode_off);
}

TEST_F(Backlight, TouchDuringTheFade) {
    set_powerdown(e_enum_val_on, 1);
    // Cycle 1 writes "#0", cycle 2001 is the first above the limit, and cycles 2001 to 2010 each
    // write one fade step, which gives the eleven commands.
    cycles(2000 + 10); // "#0", then ten steps of the fade
    EXPECT_EQ(written().size(), 1u + 10u);
    Hmi_Session_touch();
    // A fade that went on would add further "+" commands in these five cycles, so the single "#0"
    // shows both that it stopped and that the display is back at full.
    cycles(5);
    EXPECT_EQ(written(), std::vector<std::string>{"#0"});
    EXPECT_EQ(Hmi_Session_get_backlight().level, HMI_SESSION_BACKLIGHT_FULL);
    EXPECT_EQ(mode(e_iop_d_out_led), e_val_mode_on);
}

TEST_F(Backlight, FlashingPattern) {
    set_powerdown(e_enum_val_on, 1);
    cycles(1);
    written();
    Hmi_Session_start_flash_backlight();
    std::vector<std::string> got;
    std::vector<s16_t> led;
    // Reading after each cycle ties a command to its cycle number. The 80 cycles cover two periods
    // of 40: 25 cycles bright, then 15 dim at "#50", with the LED on in the bright part and off in
    // the dim one.
    for (int c = 0; c < 80; c++) {
        cycles(1);
        for (const std::string& w : written())
            got.push_back(std::to_string(c) + " " + w);
        led.push_back(mode(e_iop_d_out_led));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"0 #0", "25 #50", "40 #0", "65 #50"}));
    EXPECT_EQ(led[24], e_val_mode_on);
    EXPECT_EQ(led[25], e_val_mode_off);
    EXPECT_EQ(led[40], e_val_mode_on);
    // Flashing holds the timeout: 3000 cycles of it do not switch the display off.
    cycles(3000);
    // The limit here is 2000 cycles, so a counter that ran on during the flashing would have
    // passed it.
    EXPECT_EQ(Hmi_Session_get_backlight().timeout_counter, 0);
    // A touch in the dim phase: flashing stops at full brightness and stays there.
    while (Hmi_Session_get_backlight().flash_on)
        cycles(1);
    // The FIFO still holds the commands of the 3000 flashing cycles; they are dropped so that the
    // next check sees just what follows the touch.
    written();
    Hmi_Session_touch();
    // Fifty cycles are longer than one flashing period, so a pattern that was still running would
    // show another command.
    cycles(50);
    EXPECT_EQ(written(), std::vector<std::string>{"#0"});
    EXPECT_FALSE(Hmi_Session_get_backlight().flash_active);
    EXPECT_EQ(mode(e_iop_d_out_led), e_val_mode_on);
    Hmi_Session_stop_flash_backlight(); // not flashing: nothing written
    EXPECT_TRUE(written().empty());
}

TEST_F(Backlight, TestOverviewOwnsLedAndBuzzer) {
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "10.0.0.2"), e_err_ok);
    const T_Hmi_item overview = {e_menu_test_overview, e_item_type_standard_menu, e_param_class_no_parameter,
                                 0};
    // Making the test overview the current menu is what turns Hmi_Session_test_running() on. From
    // then on the LED is left alone by the flashing, while the display itself still flashes.
    Hmi_Session_set_current_menu(1, &overview);
    ASSERT_TRUE(Hmi_Session_test_running());
    iop_d_out_set_on(e_iop_d_out_led);
    Hmi_Session_start_flash_backlight();
    // The dim phase begins at cycle index 25, where the flashing would otherwise switch the LED
    // off.
    cycles(30); // into the dim phase
    EXPECT_EQ(written(), (std::vector<std::string>{"#0", "#50"}));
    EXPECT_EQ(mode(e_iop_d_out_led), e_val_mode_on); // left to the test
    Hmi_Session_start_sound_alarm();
    Hmi_Session_stop_sound_alarm();
    // The buzzer still pulses after the ordinary stop, because that stop does not touch it while
    // the test overview is shown. The test's own stop function silences it.
    EXPECT_EQ(mode(e_iop_d_out_buzzer), e_val_mode_dos_pulse);
    Hmi_Session_stop_test_sound_alarm();
    EXPECT_EQ(mode(e_iop_d_out_buzzer), e_val_mode_off);
}

TEST_F(Backlight, BuzzerPulses) {
    Hmi_Session_start_sound_alarm();
    T_iop_d_out b{};
    iop_d_out_get_status(e_iop_d_out_buzzer, &b);
    EXPECT_EQ(b.main_mode, e_val_mode_dos_pulse);
    EXPECT_EQ(b.sub_mode, e_val_mode_continuous);
    EXPECT_EQ(b.pulse_length, 150);
    EXPECT_EQ(b.max_pulse_rate, 30);
    EXPECT_EQ(b.dos_rate, 1000);
    EXPECT_EQ(b.activation, e_val_activate_now);
    Hmi_Session_stop_sound_alarm();
    EXPECT_EQ(mode(e_iop_d_out_buzzer), e_val_mode_off);
    // The alarm thread stops the sound every round without alarms: no message each time.
    static int messages;
    // The hook's lambda captures nothing, so its counter is static. A static keeps its value when
    // the test is repeated in one process, hence the explicit zero.
    messages = 0;
    // The counting hook is installed after the stop that really changed the buzzer, so a message
    // for that change is not counted.
    iop_set_tx_hook([](const u8_t*) { messages++; });
    for (int round = 0; round < 10; round++)
        Hmi_Session_stop_sound_alarm();
    EXPECT_EQ(messages, 0);
}

TEST_F(Backlight, DeviceMissingIsLoggedAndTheNextCommandTriesAgain) {
    close(reader);
    std::filesystem::remove(fifo);
    EXPECT_EQ(Hmi_Session_write_backlight_state(0, FALSE), e_err_failure);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Something happened during opening file  >" + fifo + "<."), std::string::npos);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The new descriptor goes into the member, so written() reads the new FIFO and TearDown closes
    // the right one. It is opened before the next command, which needs a reader on the other end.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(Hmi_Session_write_backlight_state(2, TRUE), e_err_ok);
    EXPECT_EQ(written(), std::vector<std::string>{"+2"});
}

// ---- Login blacklist ---------------------------------------------------------------------

enum E_op { fail, succeed, age, check };

// One step of a sequence: the operation is done times times for the session, then the address's
// state is compared. The defaults describe an address with nothing counted: not blocked, five
// attempts left.
struct Op {
    E_op op;
    s16_t session;
    int times = 1;
    // Expected after it (check: only these).
    bool blocked = false;
    s16_t attempts = 5;
};

struct BlacklistRow {
    const char* label;
    std::vector<Op> ops;
};
// GoogleTest finds this function through the parameter's namespace and uses it to print a row;
// without it the row would appear as raw bytes.
void PrintTo(const BlacklistRow& r, std::ostream* os) {
    *os << row_name(r.label);
}

// Steps read as operation, session, repetitions, expected block, expected attempts, and state
// carries over from step to step within a row. In "a block lasts 100 passes", five failures take
// the attempts from 5 to 0, 99 passes leave the block standing, the hundredth restores 5, and one
// more failure leaves 4.
const BlacklistRow c_blacklist_rows[] = {
    {"four failures leave one attempt", {{fail, 1, 4, false, 1}}},
    {"the fifth blocks", {{fail, 1, 5, true, 0}}},
    {"attempts never below zero", {{fail, 1, 9, true, 0}}},
    {"a block lasts 100 passes",
     {{fail, 1, 5, true, 0}, {age, 1, 99, true, 0}, {age, 1, 1, false, 5}, {fail, 1, 1, false, 4}}},
    {"a failure while blocked starts the block again",
     {{fail, 1, 5, true, 0},
      {age, 1, 60, true, 0},
      {fail, 1, 1, true, 0},
      {age, 1, 99, true, 0},
      {age, 1, 1, false, 5}}},
    // A right password in between forgets nothing: one known account must not reset the count.
    {"success after three failures",
     {{fail, 1, 3, false, 2}, {succeed, 1, 1, false, 2}, {fail, 1, 2, true, 0}}},
    {"success does not end a block",
     {{fail, 1, 5, true, 0}, {succeed, 1, 1, true, 0}, {age, 1, 100, false, 5}}},
    {"a failed address is forgotten some time after its last failure",
     {{fail, 1, 2, false, 3}, {age, 1, 99, false, 3}, {age, 1, 1, false, 5}}},
    {"same address, one row", {{fail, 1, 3, false, 2}, {fail, 2, 2, true, 0}, {check, 1, 1, true, 0}}},
    {"other addresses are not counted", {{fail, 1, 5, true, 0}, {check, 3, 1, false, 5}}},
};

// The fixture serves the table-driven TEST_P and the plain TEST_F cases alike. GetParam() may be
// called in the TEST_P case only; a TEST_F has no parameter and would abort.
class Blacklist : public ::testing::Test, public ::testing::WithParamInterface<BlacklistRow> {
  protected:
    void SetUp() override {
        T_Hmi_Session_links gate{};
        gate.controller_type_available = [] { return TRUE; };
        gate.set_enum_value = [](s16_t, T_Hmi_item_id, E_Hmi_Enum_value_id) { return e_err_ok; };
        Hmi_Session_set_links(&gate);
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        set_powerdown(e_enum_val_off, 1);
        iop_set_tx_hook([](const u8_t*) {});
        Hmi_Session_init();
        // Sessions 1 and 2 share an address (one client behind one gateway).
        ASSERT_EQ(Hmi_Session_start(1, e_session_wan, "192.0.2.7"), e_err_ok);
        ASSERT_EQ(Hmi_Session_start(2, e_session_wan, "192.0.2.7"), e_err_ok);
        ASSERT_EQ(Hmi_Session_start(3, e_session_lan, "10.0.0.3"), e_err_ok);
    }
    // Session 3 starts again for the client address ip and fails times.
    static boolean_t fail_from(const std::string& ip, int times) {
        // The address belongs to a running session, so session 3 has to end before it can come
        // from another one. With times 0 this just moves the session to the address, counts
        // nothing and returns FALSE.
        Hmi_Session_terminate(3);
        EXPECT_EQ(Hmi_Session_start(3, e_session_lan, ip.c_str()), e_err_ok);
        boolean_t blocked = FALSE;
        for (int i = 0; i < times; i++)
            Hmi_Session_login_failed(3, &blocked);
        return blocked;
    }
    void TearDown() override {
        Hmi_Session_set_links(nullptr);
        iop_set_tx_hook(nullptr);
    }
    T_test_root root; // the session thread's cycles write the brightness device
    static void expect(s16_t session, bool blocked, s16_t attempts, const std::string& where) {
        boolean_t b = FALSE;
        // No valid count is -1, so a call that reported success without filling in the attempts
        // would be noticed.
        s16_t a = -1;
        EXPECT_EQ(Hmi_Session_blacklist_ip_active(session, &b), e_err_ok) << where;
        EXPECT_EQ(Hmi_Session_get_remaining_login_attempts(session, &a), e_err_ok) << where;
        EXPECT_EQ(b, blocked) << where;
        EXPECT_EQ(a, attempts) << where;
    }
};

TEST_P(Blacklist, Sequence) {
    int step = 0;
    for (const Op& op : GetParam().ops) {
        for (int i = 0; i < op.times; i++) {
            boolean_t blocked = FALSE;
            switch (op.op) {
            case fail:
                EXPECT_EQ(Hmi_Session_login_failed(op.session, &blocked), e_err_ok);
                break;
            case succeed:
                EXPECT_EQ(Hmi_Session_blacklist_successful_login(op.session), e_err_ok);
                break;
            case age:
                Hmi_Session_process_blacklist();
                break;
            case check:
                break;
            }
            // The block reported by the call itself is compared after the last repetition only: in
            // a step of five failures the first four still report no block.
            if (op.op == fail && i == op.times - 1) {
                EXPECT_EQ(blocked, op.blocked) << "step " << step;
            }
        }
        expect(op.session, op.blocked, op.attempts, "step " + std::to_string(step));
        step++;
    }
}

// Labels contain spaces, which GoogleTest does not accept in test names, so they go through
// row_name(). The resulting names must also differ from each other.
INSTANTIATE_TEST_SUITE_P(Rows, Blacklist, ::testing::ValuesIn(c_blacklist_rows),
                         [](const auto& p) { return row_name(p.param.label); });

TEST_F(Blacklist, FullTableStillCountsANewAddress) {
    // Ten addresses fail once each; an eleventh is still counted up to its block.
    for (int n = 0; n < HMI_SESSION_BLACKLIST_ROWS; n++)
        EXPECT_FALSE(fail_from("10.0.1." + std::to_string(n), 1));
    // The table is full when session 1 fails for the first time. Its count must survive from one
    // failure to the next, or the fifth would not be the one that blocks.
    for (int n = 1; n <= 5; n++) {
        boolean_t blocked = FALSE;
        Hmi_Session_login_failed(1, &blocked);
        EXPECT_EQ(blocked, n == 5) << n;
    }
    expect(1, true, 0, "eleventh address");
}

TEST_F(Blacklist, NoBlockIsForgottenToMakeRoom) {
    // Fifty addresses blocked: each block holds, and a new address is still counted.
    for (int n = 0; n < 50; n++)
        EXPECT_TRUE(fail_from("10.0.2." + std::to_string(n), 5));
    for (int n = 0; n < 50; n++) {
        // Session 3 returns to each blocked address without a new failure, since a failure would
        // start the block again and hide one that had been lost.
        fail_from("10.0.2." + std::to_string(n), 0);
        expect(3, true, 0, "block " + std::to_string(n));
    }
    boolean_t blocked = TRUE;
    Hmi_Session_login_failed(1, &blocked);
    expect(1, false, 4, "new address");
}

TEST_F(Blacklist, GuessesAtOneUserFromManyAddressesBlockTheUser) {
    const T_Hmi_item_id user = e_text_remote_user_2;
    int blocked_after = 0;
    // The first five guesses come from five different addresses, one failure each, so no address
    // is near its own limit and the block can come from the user's count alone. The bound of 1000
    // ends the loop if the user is never blocked, leaving blocked_after at 0.
    for (int n = 0; n < 1000 && blocked_after == 0; n++) {
        fail_from("10.0.3." + std::to_string(n % 50), 0);
        boolean_t by_address = FALSE;
        Hmi_Session_login_failed(3, &by_address);
        if (Hmi_Session_user_login_failed(user))
            blocked_after = n + 1;
    }
    EXPECT_EQ(blocked_after, 5);
    EXPECT_TRUE(Hmi_Session_user_blocked(user));
    EXPECT_FALSE(Hmi_Session_user_blocked(e_text_remote_user_3)) << "other users are not blocked";
    // The same passes that age the addresses also age the user's block.
    for (int pass = 0; pass < HMI_SESSION_BLACKLIST_PASSES; pass++)
        Hmi_Session_process_blacklist();
    EXPECT_FALSE(Hmi_Session_user_blocked(user)) << "the block runs out";
}

TEST_F(Blacklist, UnknownSessionCountsAsBlocked) {
    // Session 4 is never started. The start values are the opposite of what is expected, so the
    // checks prove that the outputs are written even though the call returns e_err_range: blocked,
    // with no attempts left.
    boolean_t blocked = FALSE;
    s16_t attempts = 7;
    EXPECT_EQ(Hmi_Session_blacklist_ip_active(4, &blocked), e_err_range);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(Hmi_Session_ip_blocked(4));
    EXPECT_EQ(Hmi_Session_get_remaining_login_attempts(4, &attempts), e_err_range);
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(Hmi_Session_login_failed(4, &blocked), e_err_range);
    EXPECT_EQ(Hmi_Session_blacklist_successful_login(4), e_err_range);
}

TEST_F(Blacklist, SessionThreadAgesEvery101Cycles) {
    for (int i = 0; i < 5; i++) {
        boolean_t blocked = FALSE;
        Hmi_Session_login_failed(1, &blocked);
    }
    // 100 ageing passes of 101 cycles each; the first pass comes with the 101st cycle.
    int cycle = 0;
    // Ageing is driven through the session's main cycle here, not by calling the pass directly.
    // The bound of 20000 keeps a block that never ends from hanging the test.
    while (Hmi_Session_ip_blocked(1) && cycle < 20000) {
        Hmi_Session_main();
        cycle++;
    }
    EXPECT_EQ(cycle, 101 * 100);
}

TEST_F(Blacklist, InitClearsTheTable) {
    boolean_t blocked = FALSE;
    for (int i = 0; i < 5; i++)
        Hmi_Session_login_failed(1, &blocked);
    Hmi_Session_init();
    // The session starts again from the address that was blocked, so the five attempts read
    // afterwards belong to that address and not to a new one.
    ASSERT_EQ(Hmi_Session_start(1, e_session_wan, "192.0.2.7"), e_err_ok);
    expect(1, false, 5, "after init");
}

// ---- The thread -----------------------------------------------------------------------------

// The thread runs for ever: it runs in a child process, which reports by its exit code.
int touch_during_flashing(Backlight& t) {
    // The setting is made before the thread exists, so no guard is needed yet. Exit codes: 1 no
    // thread, 2 wrong first command, 3 release not recognised, 4 still flashing or timeout counter
    // not zero, 0 success.
    set_powerdown(e_enum_val_on, 1);
    if (Hmi_Session_create_thread() != e_err_ok)
        return 1;
    std::vector<std::string> got;
    // The thread runs in real time, so the first command is polled for, up to 300 times 10 ms, or
    // about three seconds.
    for (int i = 0; i < 300 && got.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = t.written();
    }
    if (got != std::vector<std::string>{"#0"})
        return 2; // the first cycle lights the display
    {
        // The session thread is running by now, so shared session state is changed under the
        // guard. The inner block releases it before the touch samples are handled.
        threading_guard hold;
        Hmi_Session_start_flash_backlight();
    }
    backlight_reset();
    backlight_handle_sample({400, 240, 200});
    // A sample ending in 200 followed by one ending in 0 at the same point makes a touch that is
    // let go; the second call reports the release by returning true.
    if (!backlight_handle_sample({400, 240, 0}))
        return 3;
    threading_guard hold;
    return Hmi_Session_get_backlight().flash_active || Hmi_Session_get_backlight().timeout_counter != 0 ? 4
                                                                                                        : 0;
}

TEST_F(Backlight, ThreadAnswersTouches) {
    // The real thread and the touch thread's release hook: a touch while flashing ends the
    // flashing at full brightness.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child starts the test program anew and runs this test from its
    // set-up, so it has its own fixture and FIFO. _Exit ends the child without running destructors
    // or exit handlers while the endless thread is still active.
    EXPECT_EXIT(std::_Exit(touch_during_flashing(*this)), ::testing::ExitedWithCode(0), "");
}

} // namespace
