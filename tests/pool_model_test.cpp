// The simulator's pool water model: its reaction to dosing and filtration, and its raw
// readings read back through the controller's own measurement chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "measure_if.h"
#include "pool_model.h"

namespace {

// Works on its own copy of the state, so the caller's start value stays usable for comparison. The
// time is summed in steps of 0.1, which binary floating point can't hold exactly, so the loop may
// take one step more than seconds / 0.1; compare results by sign or margin, not by exact value.
T_pool_state run(T_pool_state s, const T_pool_outputs& out, double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
        pool_step(&s, 0.1, out);
    }
    return s;
}

TEST(PoolModel, ReactsToDosingAndFiltration) {
    struct Row {
        const char* label;
        T_pool_outputs out;
        double dph_sign, dcl_sign; // expected sign of the change over 60 s
    };
    // As the labels show, the braces hold chlorine, acid and base dosing, then filtration.
    const Row rows[] = {
        {"nothing dosed: pH drifts up, chlorine decays", {0, 0, 0, true}, +1, -1},
        {"chlorine dosed", {1, 0, 0, true}, +1, +1},
        {"acid dosed", {0, 1, 0, true}, -1, -1},
        {"base dosed", {0, 0, 1, true}, +1, -1},
        {"chlorine dosed without filtration does not reach the water", {1, 0, 0, false}, +1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Default values start each row afresh, so no row depends on the order of the table.
        const T_pool_state before;
        const T_pool_state after = run(before, row.out, 60);
        // An unchanged value gives a difference of +0.0, which copysign counts as +1; only the -1
        // rows demand a real change.
        EXPECT_EQ(std::copysign(1.0, after.ph - before.ph), row.dph_sign);
        EXPECT_EQ(std::copysign(1.0, after.cl_free - before.cl_free), row.dcl_sign);
    }
}

TEST(PoolModel, ProductDosedWithoutFiltrationMixesInWhenItRuns) {
    T_pool_state s = run(T_pool_state{}, {1, 0, 0, false}, 30);
    const double held = s.cl_free;
    // Nothing is dosed in this second run, so a rise can come only from product that the state
    // carried over from the first.
    s = run(s, {0, 0, 0, true}, 30);
    EXPECT_GT(s.cl_free, held + 0.3);
}

TEST(PoolModel, RedoxRisesWithChlorineAndFallsWithPh) {
    // a keeps the defaults as the reference, while b and c each change one quantity; the
    // comparisons need defaults below 2.0 and pH 7.8.
    T_pool_state a, b, c;
    b.cl_free = 2.0;
    c.ph = 7.8;
    EXPECT_GT(pool_redox(b), pool_redox(a));
    EXPECT_LT(pool_redox(c), pool_redox(a));
}

TEST(PoolModel, RedoxOfUsualPoolWaterMatchesItsSetpoint) {
    struct Row {
        const char* label;
        double ph, cl, mv;
    };
    const Row rows[] = {
        {"0.6 mg/l at pH 7.2", 7.2, 0.6, 750},
        {"no chlorine", 7.2, 0.0, 450},
        {"0.6 mg/l at pH 7.8: less of it acts", 7.8, 0.6, 690},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        T_pool_state s;
        s.ph = r.ph;
        s.cl_free = r.cl;
        // The tolerance of 10 stays well below the 60 mV between the rows at pH 7.2 and 7.8, so
        // one result can't satisfy both.
        EXPECT_NEAR(pool_redox(s), r.mv, 10);
    }
}

TEST(PoolModel, NamedQuantitiesAreChecked) {
    T_pool_state s;
    double v = 0;
    EXPECT_TRUE(pool_set(&s, "t2", 31.5));
    EXPECT_TRUE(pool_get(s, "t2", &v));
    // Exact equality is fine here because 31.5 has an exact binary form.
    EXPECT_EQ(v, 31.5);
    EXPECT_FALSE(pool_set(&s, "ph", 15));
    // NAN compares false with every bound, so a range check has to be written to refuse it.
    EXPECT_FALSE(pool_set(&s, "ph", NAN));
    EXPECT_FALSE(pool_set(&s, "nitrate", 1));
    EXPECT_FALSE(pool_get(s, "nitrate", &v));
}

// ---- Raw readings through the controller's chain --------------------------------------

class PoolChain : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
        iop_set_tx_hook([](const u8_t*) {});
    }
    static void TearDownTestSuite() {
        iop_set_tx_hook(nullptr);
        // Pending saves must finish before the root they may write to is deleted.
        dataserver_wait_saves();
        delete root_;
    }
    static T_test_root* root_;
};
T_test_root* PoolChain::root_ = nullptr;

// Encodes the value as a complete message and passes it to the receive function, so the test
// covers the decoding as well.
void feed(s16_t type, s16_t id, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, e_param_value, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

s16_t item(T_Hmi_item_id id) {
    // If the getter leaves the value untouched, -32768 lies far outside every tolerance used below
    // and the check fails.
    s16_t value = -32768;
    dataserver_get_value(id, &value);
    return value;
}

TEST_F(PoolChain, PublishedValuesMatchTheModel) {
    struct Row {
        const char* label;
        double ph, cl, t1, cond;
    };
    const Row rows[] = {
        {"calm pool", 7.20, 0.60, 26.0, 10.0},
        {"acid, cold", 6.80, 0.30, 5.0, 5.0},
        {"high chlorine on the x1 channel", 7.80, 4.50, 30.0, 20.0},
        {"below freezing", 7.00, 1.00, -1.5, 10.0},
    };
    feed(e_type_plugin, 1, e_iop_plugin_cond);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        T_pool_state s;
        s.ph = row.ph;
        s.cl_free = row.cl;
        s.temp[0] = row.t1;
        s.cond = row.cond;
        int16_t raw[POOL_NO_OF_RAW];
        pool_raw(s, raw);
        // Starting the measurement anew for each row, before its readings are fed, keeps the
        // previous row out of the filter.
        measure_init();
        iop_a_in_register_callback(nullptr);
        for (s16_t id = 0; id < POOL_NO_OF_RAW; id++) {
            feed(e_type_a_in, id, raw[id]);
        }
        measure_100ms(); // a fresh filter gives the scan's value at once
        // Published values are scaled integers: pH 7.20 is expected as 720, and the tolerance of 2
        // means 0.02 pH. Temperatures carry one decimal, so -1.5 becomes -15.
        EXPECT_NEAR(item(e_num_ph), row.ph * 100, 2);
        EXPECT_NEAR(item(e_num_cl), row.cl * 100, 2);
        EXPECT_NEAR(item(e_num_mv), pool_redox(s), 2);
        EXPECT_NEAR(item(e_num_clt), (row.cl + s.cl_combined) * 100, 2);
        EXPECT_NEAR(item(e_num_t1), row.t1 * 10, 2);
        // The row doesn't set this or the other quantities read from s, so their expected values
        // follow the model's defaults.
        EXPECT_NEAR(item(e_num_t2), s.temp[1] * 10, 2);
        EXPECT_NEAR(item(e_num_t3), s.temp[2] * 10, 2);
        EXPECT_NEAR(item(e_num_btc_level), s.btc_level, 1);
        EXPECT_NEAR(item(e_num_bat), s.bat * 100, 1);
        EXPECT_NEAR(item(e_num_cond), row.cond * 10, 2);
    }
}

} // namespace
