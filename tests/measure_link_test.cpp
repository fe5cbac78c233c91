// The measurement chain against the simulated I/O controller over a pseudo-terminal: fixed
// raw readings and the pool water model reach the live items through the link thread's scan
// callback. Every wait is bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_if.h"
#include "measure_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

// A calm pool as raw readings: pH 7.00, 700 mV, 1.00 mg/l, 24.9 degrees, 3.00 V.
const std::vector<std::pair<int, int>> c_fixed_raw = {{3, 2326}, {1, 2310}, {6, 1000},  {2, 100},
                                                      {0, 1624}, {7, 3000}, {11, 7200}, {12, 6000}};

class MeasureLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        // The readings stand before the controller starts, so the first scan fills the filters.
        for (const auto& [id, raw] : c_fixed_raw) {
            const std::string value = std::to_string(raw);
            ASSERT_EQ(sim_->command("analog " + std::to_string(id) + " " + value).back(), "ok " + value);
        }
        debug_init();
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
        threading_guard hold; // the link thread runs already
        measure_init();
    }
    static void TearDownTestSuite() {
        delete sim_;
        dataserver_wait_saves();
        delete root_;
    }
    static s16_t item(T_Hmi_item_id id) {
        threading_guard hold;
        s16_t value = -32768;
        dataserver_get_value(id, &value);
        return value;
    }
    static bool near(T_Hmi_item_id id, int want, int tolerance) {
        return std::abs(item(id) - want) <= tolerance;
    }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
};
T_test_root* MeasureLink::root_;
T_iocsim_peer* MeasureLink::sim_;

TEST_F(MeasureLink, FixedReadingsArePublishedExactly) {
    const std::vector<std::pair<T_Hmi_item_id, s16_t>> want = {
        {e_num_ph, 700},        {e_num_mv, 700}, {e_num_cl, 100},  {e_num_cl1, 100},   {e_num_clt, 100},
        {e_num_btc_level, 200}, {e_num_t1, 249}, {e_num_bat, 300}, {e_num_cl_act, 75},
    };
    for (const auto& [id, value] : want) {
        EXPECT_TRUE(wait_for([&] { return item(id) == value; }, 9000)) << id << " reads " << item(id);
    }
}

TEST_F(MeasureLink, LiveItemsFollowThePoolModelAndItsDosing) {
    ASSERT_EQ(sim_->command("pool ph 7.50").back().rfind("ok", 0), 0u);
    ASSERT_EQ(sim_->command("pool cl 0.80").back().rfind("ok", 0), 0u);
    ASSERT_EQ(sim_->command("pool t1 28.0").back().rfind("ok", 0), 0u);
    ASSERT_EQ(sim_->command("pool on").back(), "ok");
    // The trimmed mean lets a step through after 17 scans.
    EXPECT_TRUE(wait_for([&] { return near(e_num_ph, 750, 2); }, 15000)) << item(e_num_ph);
    EXPECT_TRUE(wait_for([&] { return near(e_num_cl, 80, 2); }, 15000)) << item(e_num_cl);
    EXPECT_TRUE(wait_for([&] { return near(e_num_t1, 280, 2); }, 15000)) << item(e_num_t1);

    // The controller doses chlorine: the model's chlorine rises and the item follows.
    ASSERT_EQ(sim_->command("pool cl_gain 1").back().rfind("ok", 0), 0u);
    ASSERT_EQ(sim_->command("pool mixing 5").back().rfind("ok", 0), 0u);
    {
        threading_guard hold;
        ASSERT_EQ(iop_d_out_set_on(e_iop_d_out_rel_disinf), e_err_ok);
    }
    EXPECT_TRUE(wait_for([&] { return item(e_num_cl) > 200; }, 20000)) << item(e_num_cl);
    {
        threading_guard hold;
        iop_d_out_set_off(e_iop_d_out_rel_disinf);
    }
}

} // namespace
