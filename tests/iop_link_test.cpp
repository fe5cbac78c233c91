// The I/O message set against the simulated I/O controller over a pseudo-terminal: the link
// and I/O threads run as in the controller, the simulator loses messages and restarts on
// request. Every wait is bounded; the longest is the slowest refresh (28 outputs x 250 ms).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_watchdog_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "modules_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

constexpr int c_refresh_bound_ms = 7000 + 3000; // one round of all outputs and some slack
const std::string c_serial = "TST-2026-000042";
// The canisters have different values, so mixed-up canisters would show, and one is negative so
// that the sign has to survive the link.
const s16_t c_amounts[IOP_NO_OF_CANISTERS] = {-1500, 2500, 3500, 4500, 5500};

// Counted in the scan callback on another thread and read by the test without the lock, hence
// atomic.
std::atomic<int> s_scans{0};

// Simulator and link are started once and shared by the tests, so what one test leaves in the
// simulator the next one finds. The losses set at the start last only for the first test, since
// TearDown sets them to 0.
class IopLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        // The controller starts while the line loses every third message.
        ASSERT_EQ(sim_->command("serial " + c_serial).back(), "ok " + c_serial);
        for (int k = 0; k < IOP_NO_OF_CANISTERS; k++) {
            ASSERT_EQ(
                sim_->command("amount " + std::to_string(k) + " " + std::to_string(c_amounts[k])).back(),
                "ok " + std::to_string(c_amounts[k]));
        }
        ASSERT_EQ(sim_->command("model 51").back(), "ok 51");
        ASSERT_EQ(sim_->command("loss 33").back(), "ok");
        // The simulator already has its serial number, amounts and model by now, and the item
        // tables are set up before the link and I/O layers that bring in data for them.
        debug_init();
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
        // The I/O layer is already running, so the callback is registered under the lock.
        threading_guard hold;
        iop_a_in_register_callback([] { s_scans++; });
    }
    static void TearDownTestSuite() {
        // The simulator goes first, since its line and socket lie in the root; the root goes last,
        // after the saves that write there.
        delete sim_;
        dataserver_wait_saves();
        delete root_;
    }
    void TearDown() override { sim_->command("loss 0"); }

    // A field of the simulator's answer "ok a=1 b=2 ...".
    static long field(const std::string& command, const std::string& name) {
        std::istringstream in(sim_->command(command).back());
        std::string word;
        while (in >> word) {
            // The match is anchored at the start of the word, so asking for "rate" does not pick
            // up "maxrate=120".
            if (word.rfind(name + "=", 0) == 0) {
                return std::stol(word.substr(name.size() + 1));
            }
        }
        // A missing field gives a number that no check here expects, so a wait simply polls again.
        return -99999;
    }
    static std::string answer(const std::string& command) { return sim_->command(command).back(); }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
};
T_test_root* IopLink::root_;
T_iocsim_peer* IopLink::sim_;

std::string published_serial_no() {
    string_100_t text = {};
    dataserver_get_text_var(e_text_serial_no_complete_var - e_text_var_min, text);
    return text;
}

TEST_F(IopLink, StartUpLearnsModelSerialNumberAndAmountsDespiteLosses) {
    const bool complete = wait_for(
        [] {
            threading_guard hold;
            T_iop_data_serial_no serial{};
            iop_data_get_serial_no(&serial);
            s16_t ml = 0;
            bool amounts = true;
            for (s16_t k = 0; k < IOP_NO_OF_CANISTERS; k++) {
                // One missing amount makes the whole poll fail, so the wait succeeds only when
                // controller type, serial number and all amounts are there in the same poll.
                amounts = amounts && iop_data_get_level_amount(k, &ml) == e_err_ok;
            }
            return iop_controller_type_available() && serial.valid && amounts;
        },
        15000);
    ASSERT_TRUE(complete);
    threading_guard hold;
    EXPECT_EQ(published_serial_no(), c_serial);
    for (s16_t k = 0; k < IOP_NO_OF_CANISTERS; k++) {
        s16_t ml = 0;
        EXPECT_EQ(iop_data_get_level_amount(k, &ml), e_err_ok);
        EXPECT_EQ(ml, c_amounts[k]) << k;
    }
}

TEST_F(IopLink, InputsAndPluginsArriveWithEveryScan) {
    ASSERT_EQ(answer("analog 3 2326"), "ok 2326");
    ASSERT_EQ(answer("digital 4 1"), "ok 1");
    ASSERT_EQ(answer("plugin 2 9"), "ok 9");
    const int scans_before = s_scans.load();
    EXPECT_TRUE(wait_for([] {
        threading_guard hold;
        T_Hmi_item_id item = 0;
        // Digital levels are inverted: input 4 set to 1 reads as false, while input 0, left alone,
        // reads as true.
        return iop_a_in_get_value(3) == 2326 && !iop_d_in_get_value(4) && iop_d_in_get_value(0) &&
               modules_cond_present(&item) && item == e_num_sig_plugin1;
    }));
    EXPECT_TRUE(wait_for([&] { return s_scans.load() >= scans_before + 3; }));
    // The simulator is shared, so the inputs are put back for the tests that follow.
    ASSERT_EQ(answer("digital 4 0"), "ok 0");
    ASSERT_EQ(answer("plugin 2 0"), "ok 0");
}

TEST_F(IopLink, CommandsConvergeAfterTheirMessagesAreLost) {
    ASSERT_EQ(answer("loss 0"), "ok");
    // Every message is dropped while the commands go out: only the refresh can bring them.
    ASSERT_EQ(answer("drop 1000000"), "ok");
    // The numbers all differ, so two swapped fields would be noticed.
    T_iop_d_out pulse{};
    pulse.id = e_iop_d_out_rel_ph_minus;
    pulse.sub_mode = e_val_mode_continuous;
    pulse.pulse_length = 200;
    pulse.max_pulse_rate = 120;
    pulse.dos_rate = 450;
    pulse.activation = e_val_activate_after_cycle;
    {
        threading_guard hold;
        iop_d_out_set_on(e_iop_d_out_rel4_plus_3_4);
        iop_d_out_set_dos_pulse(&pulse);
        iop_current_out_set(6, 321);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a few link rounds
    ASSERT_EQ(answer("drop 0"), "ok");
    // Both outputs still off shows that the commands were lost; without this check the wait below
    // could pass on a direct arrival.
    ASSERT_EQ(field("output 27", "main"), e_val_mode_off);
    ASSERT_EQ(field("output 1", "main"), e_val_mode_off);
    EXPECT_TRUE(wait_for(
        [&] {
            return field("output 27", "main") == e_val_mode_on &&
                   field("output 1", "main") == e_val_mode_dos_pulse && field("output 1", "pulse") == 200 &&
                   field("output 1", "maxrate") == 120 && field("output 1", "rate") == 450 &&
                   field("output 1", "act") == e_val_activate_after_cycle &&
                   field("output 1", "sub") == e_val_mode_continuous && field("current 6", "value") == 321;
        },
        c_refresh_bound_ms))
        << answer("output 27") << " / " << answer("output 1") << " / " << answer("current 6");
    // Without losses a command arrives at once, long before its refresh.
    {
        threading_guard hold;
        iop_d_out_set_off(e_iop_d_out_rel4_plus_3_4);
    }
    // The bound of 6000 ms is shorter than a full refresh round of 28 * 250 = 7000 ms.
    EXPECT_TRUE(wait_for([&] { return field("output 27", "main") == e_val_mode_off; }, 6000));
}

TEST_F(IopLink, SimulatorRestartIsBroughtBackIntoStep) {
    ASSERT_EQ(answer("loss 0"), "ok");
    {
        threading_guard hold;
        iop_d_out_set_on(e_iop_d_out_2);
        iop_current_out_set(1, 555);
    }
    // The state has to be reached before the restart, or the checks after it would prove nothing
    // about the recovery.
    ASSERT_TRUE(wait_for([&] { return field("output 5", "main") == e_val_mode_on; }));
    ASSERT_TRUE(wait_for([&] { return field("current 1", "value") == 555; }));
    ASSERT_EQ(answer("restart"), "ok");
    EXPECT_EQ(field("output 5", "main"), e_val_mode_off);
    // The restart has switched the output off and the test gives no command again, so the refresh
    // has to restore both values.
    EXPECT_TRUE(wait_for(
        [&] { return field("output 5", "main") == e_val_mode_on && field("current 1", "value") == 555; },
        c_refresh_bound_ms));
    EXPECT_TRUE(
        wait_for([&] { return field("input a 12", "writes") > 0 && field("input d 8", "writes") > 0; },
                 c_refresh_bound_ms));
    {
        threading_guard hold;
        iop_d_out_set_off(e_iop_d_out_2);
    }
}

TEST_F(IopLink, SerialNumberAndAmountsWrittenStayInTheSimulatorAcrossRestarts) {
    ASSERT_EQ(answer("loss 0"), "ok");
    {
        threading_guard hold;
        // The text has to be set first, because the number replaces four of its characters from
        // the sixth on: ABCDEFGHIJKLMNO with 4711 becomes ABCDE4711JKLMNO.
        ASSERT_EQ(dataserver_set_text_temp(e_text_serial_no_complete - e_text_min, "ABCDEFGHIJKLMNO"),
                  e_err_ok);
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Num_set_value(0, e_num_serial_no, 4711, &popup), e_err_ok); // reaches the I/O data
        iop_data_tx_level_amount(2, 12345);
    }
    EXPECT_TRUE(wait_for([&] { return answer("serial") == "ok ABCDE4711JKLMNO"; }));
    EXPECT_TRUE(wait_for([&] { return answer("amount 2") == "ok 12345"; }));
    ASSERT_EQ(answer("restart"), "ok");
    // Asked at once, without a wait: the simulator must have kept the values itself rather than
    // get them sent again.
    EXPECT_EQ(answer("serial"), "ok ABCDE4711JKLMNO");
    EXPECT_EQ(answer("amount 2"), "ok 12345");
}

TEST_F(IopLink, LinkAndIoThreadsSignalTheWatchdog) {
    std::vector<std::string> logged;
    Hmi_log_set_sink([&](int, std::string_view text) { logged.emplace_back(text); });
    // The timer row signals once and then falls silent: its failure at second 60 stops the
    // heartbeat, so the rounds after it no longer take the global lock.
    Hmi_watchdog_reset();
    Hmi_watchdog_trigger(e_hmi_t_timer);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // rounds of both threads
    // One call stands for one second, so 59 of them pass at once and stop just short of second 60,
    // while the link and I/O threads run in real time.
    for (int second = 1; second < 60; second++) {
        Hmi_watchdog_main();
    }
    std::atomic<bool> release{false};
    // The wait is bounded, so the lock is let go after 10 s even if release never comes.
    std::thread stall([&] {
        threading_guard hold; // both threads signal with the lock held: they stop here
        wait_for([&] { return release.load(); }, 10000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int second = 60; second <= 90; second++) {
        Hmi_watchdog_main();
    }
    release = true;
    stall.join();
    // The sink refers to the local vector, so it is taken out before the test returns and the
    // vector goes.
    Hmi_log_set_sink(nullptr);
    Hmi_watchdog_reset();
    auto reported = [&](const char* name) {
        const std::string line =
            std::string("Thread ") + name + " not running => RESTART (Hmi_watchdog_main)\n";
        return std::count(logged.begin(), logged.end(), line);
    };
    EXPECT_GE(reported("t_timer.wd"), 1);
    // Seen alive before the stall, silent through a whole period in it.
    EXPECT_GE(reported("t_stp.wd"), 1);
    EXPECT_GE(reported("t_iop.wd"), 1);
}

} // namespace
