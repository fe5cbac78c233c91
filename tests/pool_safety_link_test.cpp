// Dosing safety as the program wires it: the controller started by its own start sequence
// under a board root, against the simulated I/O controller and its pool water model. Every
// wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "control_if.h"
#include "control_manual_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

class PoolSafety : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // pH and amperometric chlorine, the water above the pH setpoint.
        controller_ = new T_controller(T_controller::restart_marker,
                                       {"model 50", "pool ph 7.80", "pool cl 0.30", "pool on"});
        if (controller_->started()) {
            threading_guard hold;
            for (T_Hmi_item_id id : {e_num_ph_cycle_time, e_num_cl_cycle_time}) {
                dataserver_set_value(id, 10);
            }
            dataserver_set_value(e_num_ph_p_range_new, 100);
        }
        // Each case may run in a process of its own: the control thread doses once it runs.
        if (controller_->started()) {
            wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 30000);
        }
    }
    static void TearDownTestSuite() {
        delete controller_;
        controller_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(controller_->started()); }

    static T_iocsim_peer& sim() { return controller_->sim(); }
    static bool on(int output) { return sim().output_on(output); }
    static err_code_t choose(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
        threading_guard hold;
        return Hmi_Enum_set_value_id(0, id, value);
    }
    static E_Hmi_Enum_value_id option(T_Hmi_item_id id) {
        threading_guard hold;
        E_Hmi_Enum_value_id value = e_enum_val_min;
        Hmi_Enum_get_value_id(id, &value);
        return value;
    }
    static s16_t num(T_Hmi_item_id id) {
        threading_guard hold;
        s16_t value = -1;
        dataserver_get_value(id, &value);
        return value;
    }
    // Whether both pH pumps are ever on together within ms.
    static bool both_ph_pumps_on_within(int ms) {
        return wait_for([] { return on(e_iop_d_out_rel_ph_plus) && on(e_iop_d_out_rel_ph_minus); }, ms);
    }

    static T_controller* controller_;
};
T_controller* PoolSafety::controller_ = nullptr;

// The automatic cycle doses acid; a manual dose, a pump test or a shock towards plus takes
// the base pump and the acid pump goes off first.
TEST_F(PoolSafety, ManualPhDoseOnAPlusMinusDeviceNeverRunsBothPumps) {
    ASSERT_EQ(choose(e_enum_ph_dos_config, e_enum_val_dplusminus), e_err_ok);
    ASSERT_EQ(choose(e_enum_ph_manual_dos_dir, e_enum_val_dplus), e_err_ok);
    for (void (*start)() : {control_manualDosagePh, control_pumpTestPh}) {
        ASSERT_TRUE(wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 20000)) << "automatic acid";
        {
            threading_guard hold;
            start();
        }
        EXPECT_TRUE(wait_for([] { return on(e_iop_d_out_rel_ph_plus); }, 3000));
        EXPECT_FALSE(both_ph_pumps_on_within(3000));
        threading_guard hold;
        control_stopManualDosagePh();
    }
}

// The manual direction offers minus: the acid pump doses by hand, the base pump stays off.
TEST_F(PoolSafety, ManualPhDirectionMinusDosesWithTheAcidPump) {
    ASSERT_EQ(choose(e_enum_ph_dos_config, e_enum_val_dplusminus), e_err_ok);
    ASSERT_EQ(choose(e_enum_ph_manual_dos_dir, e_enum_val_dminus), e_err_ok);
    EXPECT_EQ(option(e_enum_ph_manual_dos_dir), e_enum_val_dminus);
    {
        threading_guard hold;
        control_manualDosagePh();
    }
    EXPECT_TRUE(wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 3000));
    EXPECT_FALSE(wait_for([] { return on(e_iop_d_out_rel_ph_plus); }, 2000));
    threading_guard hold;
    control_stopManualDosagePh();
}

// pH pinned at 9.99 (a broken probe): no automatic dosing, the channel shows an alarm; a real
// reading again doses again.
TEST_F(PoolSafety, PhPinnedAtItsRangeEdgeBlocksDosingAsAFailedSensor) {
    ASSERT_EQ(choose(e_enum_ph_dos_config, e_enum_val_dplusminus), e_err_ok);
    ASSERT_EQ(sim().command("pool ph 13").back().rfind("ok", 0), 0u);
    ASSERT_TRUE(wait_for([] { return num(e_num_ph) == 999; }, 10000)) << num(e_num_ph);
    EXPECT_TRUE(wait_for([] { return option(e_enum_ph_op_status) == e_enum_val_alarm; }, 3000));
    EXPECT_TRUE(wait_for([] { return !on(e_iop_d_out_rel_ph_minus) && !on(e_iop_d_out_rel_ph_plus); }, 3000));
    EXPECT_FALSE(wait_for([] { return on(e_iop_d_out_rel_ph_minus) || on(e_iop_d_out_rel_ph_plus); }, 3000))
        << "doses on a pinned reading";
    ASSERT_EQ(sim().command("pool ph 7.80").back().rfind("ok", 0), 0u);
    EXPECT_TRUE(wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 20000)) << num(e_num_ph);
    EXPECT_NE(option(e_enum_ph_op_status), e_enum_val_alarm);
}

// The I/O controller falls silent (it still hears its commands): the values freeze, but within
// a few scans the acid pump stops, the channel shows an alarm and the home screen greys the
// value, long before the link's reset; once it reports again, dosing resumes.
TEST_F(PoolSafety, SilentIoControllerStopsTheDosing) {
    ASSERT_EQ(choose(e_enum_ph_dos_config, e_enum_val_dplusminus), e_err_ok);
    ASSERT_TRUE(wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 20000)) << "automatic acid";
    ASSERT_EQ(sim().command("silent on").back(), "ok");
    EXPECT_TRUE(wait_for([] { return !on(e_iop_d_out_rel_ph_minus); }, 3000)) << "doses on frozen values";
    EXPECT_EQ(option(e_enum_ph_op_status), e_enum_val_alarm);
    {
        threading_guard hold;
        E_Hmi_colour colour = e_colour_white;
        Hmi_Home_Menu_get_measurement_box_text_colour(e_num_ph, &colour);
        EXPECT_EQ(colour, e_colour_grey);
    }
    EXPECT_FALSE(wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 3000)) << "doses again while silent";
    ASSERT_EQ(sim().command("silent off").back(), "ok");
    EXPECT_TRUE(wait_for([] { return on(e_iop_d_out_rel_ph_minus); }, 20000));
    EXPECT_NE(option(e_enum_ph_op_status), e_enum_val_alarm);
}

} // namespace
