// Digital inputs and relay outputs against the simulated I/O controller over a
// pseudo-terminal: inputs set on its control socket reach the published items through the
// link thread's digital scans, and relays switched by value arrive as that output's commands.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "d_in_cases.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_if.h"
#include "modules_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

class DigitalIoLink : public testing::Test {
  protected:
    // The simulator must be ready before the link's inits run against it, and the items are loaded
    // before that, so that the digital scans have variables to publish to.
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        debug_init();
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
        threading_guard hold; // the link thread runs already
        d_in_init();
    }
    static void TearDownTestSuite() {
        // The simulator goes first because it was started on the root's path; pending saves are
        // then finished before the root is given up.
        delete sim_;
        dataserver_wait_saves();
        delete root_;
    }
    static bool item_on(T_Hmi_item_id id) {
        // Holds the lock for one read only. wait_for polls this function, and between two polls
        // the link thread gets its turn to publish.
        threading_guard hold;
        E_Hmi_Enum_value_id value = e_enum_val_null;
        return Hmi_Enum_get_value_id(id, &value) == e_err_ok && value == e_enum_val_on;
    }
    static std::string main_mode(s16_t output) {
        const std::string answer = sim_->command("output " + std::to_string(output)).back();
        // The value runs from behind the 5 characters of "main=" to the next space. If no space
        // follows, find gives npos and substr takes the rest; without "main=" the whole answer is
        // returned, so that it shows in the failure text.
        const size_t from = answer.find("main=");
        return from == std::string::npos ? answer
                                         : answer.substr(from + 5, answer.find(' ', from) - from - 5);
    }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
};
T_test_root* DigitalIoLink::root_;
T_iocsim_peer* DigitalIoLink::sim_;

TEST_F(DigitalIoLink, InputSetOnTheSimulatorIsPublished) {
    for (const T_d_in_case& c : d_in_cases()) {
        const std::string id = std::to_string(c.input);
        ASSERT_EQ(sim_->command("digital " + id + " 0").back(), "ok 0"); // 0 is active
        for (T_Hmi_item_id item : c.items) {
            EXPECT_TRUE(wait_for([&] { return item_on(item); }, 5000)) << "input " << id << " item " << item;
        }
        ASSERT_EQ(sim_->command("digital " + id + " 1").back(), "ok 1");
        for (T_Hmi_item_id item : c.items) {
            EXPECT_TRUE(wait_for([&] { return !item_on(item); }, 5000)) << "input " << id << " item " << item;
        }
    }
}

TEST_F(DigitalIoLink, PressOnTheSimulatorIsCounted) {
    u32_t before = 0;
    {
        // The inner block ends the lock before the press is made. Held longer, it would keep the
        // link thread from handling the scans the test waits for.
        threading_guard hold;
        d_in_get_button_event_count(e_enum_val_in4, &before);
    }
    ASSERT_EQ(sim_->command("digital 8 0").back(), "ok 0");
    // The press must be published before it is released, or both changes could fall between two
    // scans and count nothing. Input 8 is the logical input in4, but its published item is
    // e_enum_in3.
    ASSERT_TRUE(wait_for([&] { return item_on(e_enum_in3); }, 5000));
    ASSERT_EQ(sim_->command("digital 8 1").back(), "ok 1");
    EXPECT_TRUE(wait_for(
        [&] {
            threading_guard hold;
            u32_t count = 0;
            d_in_get_button_event_count(e_enum_val_in4, &count);
            return count == before + 1;
        },
        5000));
}

TEST_F(DigitalIoLink, RelaySetByValueReachesItsOutput) {
    struct T_case {
        E_Hmi_Enum_value_id value;
        s16_t output;
    };
    // No module in the slots: relays 15 to 18 sit on the first extension module's outputs.
    const T_case cases[] = {
        {e_enum_val_out_ph_minus, 1}, {e_enum_val_out_alarm, 3}, {e_enum_val_out4, 7},
        {e_enum_val_out15, 16},       {e_enum_val_out3_4, 27},
    };
    for (const T_case& c : cases) {
        {
            // Each relay is switched under the lock and awaited without it. The simulator answers
            // with the mode as decimal text, hence the comparison with to_string.
            threading_guard hold;
            ASSERT_EQ(d_out_set_enum_on(c.value), e_err_ok);
        }
        EXPECT_TRUE(wait_for([&] { return main_mode(c.output) == std::to_string(e_val_mode_on); }, 5000))
            << c.value << ": " << main_mode(c.output);
        {
            threading_guard hold;
            ASSERT_EQ(d_out_set_enum_off(c.value), e_err_ok);
        }
        EXPECT_TRUE(wait_for([&] { return main_mode(c.output) == std::to_string(e_val_mode_off); }, 5000))
            << c.value << ": " << main_mode(c.output);
    }
}

TEST_F(DigitalIoLink, FourRelayModuleTakesRelays15To18) {
    ASSERT_EQ(sim_->command("plugin 1 1").back(), "ok 1");
    // Relays 15 to 18 have different outputs with and without the module, so the board must know
    // of it before the relay is switched. Too early, out18 would go to output 19 and not to 15.
    ASSERT_TRUE(wait_for([] {
        threading_guard hold;
        return modules_rel4_present() == TRUE;
    }));
    {
        threading_guard hold;
        ASSERT_EQ(d_out_set_enum_on(e_enum_val_out18), e_err_ok);
    }
    EXPECT_TRUE(wait_for([&] { return main_mode(15) == std::to_string(e_val_mode_on); }, 5000))
        << main_mode(15);
    EXPECT_NE(main_mode(19), std::to_string(e_val_mode_on));
    // Empties the slot again: the suite shares one simulator, and RelaySetByValueReachesItsOutput
    // counts on finding no module.
    ASSERT_EQ(sim_->command("plugin 1 0").back(), "ok 0");
}

} // namespace
