// Current outputs against the real item tables: the plug-in modules are reported as the I/O
// controller reports them, and what each channel is sent is caught at the I/O layer's transmit
// seam after the layer has cycled through all eight channels.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "control_if.h"
#include "current_out_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "pump_if.h"

namespace {

// Last value caught for each channel, index 0 being channel 1. refresh() presets -1, which lies
// outside the scaled range of 0 to 1000, so a channel that was not sent cannot pass for one sent
// with 0.
std::array<s16_t, CURRENT_OUT_NO_OF_CHANNELS> g_sent;
std::array<int, CURRENT_OUT_NO_OF_CHANNELS> g_writes;

// Sees the frames the I/O layer transmits. Channel ids start at 1 there, so the range check keeps
// id - 1 inside the arrays, and frames of other types are dropped.
void catch_current(const u8_t* payload) {
    const T_iop_msg m = iop_msg_decode(payload);
    if (m.type == e_type_current_out && m.id >= 1 && m.id <= CURRENT_OUT_NO_OF_CHANNELS) {
        g_sent[m.id - 1] = m.value;
        g_writes[m.id - 1]++;
    }
}

// Numeric items are recognised by their id range and go to the generic store; any other id is
// taken as an enumeration. The ASSERT returns from this helper only, so the test itself goes on
// after a refused value.
void set(T_Hmi_item_id id, s16_t value) {
    const bool number = id >= e_num_min && id <= e_num_var_max;
    ASSERT_EQ(number ? dataserver_set_value(id, value)
                     : Hmi_Enum_set_value_id(0, id, static_cast<E_Hmi_Enum_value_id>(value)),
              e_err_ok)
        << id << " " << value;
}

void plugin(s16_t slot, E_iop_plugin module) {
    iop_plugin_rx({e_type_plugin, slot, e_op_status, e_param_value, static_cast<s16_t>(module)});
}

class CurrentOut : public testing::Test {
  protected:
    static void SetUpTestSuite() { root_ = new T_test_root; }
    static void TearDownTestSuite() {
        dataserver_wait_saves();
        delete root_;
    }
    void SetUp() override {
        // A save still running could write into the folder while it is being emptied, so pending
        // saves finish first. Both inits then meet an empty store, which gives each test the same
        // starting values.
        dataserver_wait_saves();
        const std::string store = root_->path() + "/media/mmcp3/syscfg";
        std::filesystem::remove_all(store);
        std::filesystem::create_directories(store);
        Hmi_Num_init();
        Hmi_Enum_init();
        iop_set_tx_hook(catch_current);
        iop_init_master();
        plugin(1, e_iop_plugin_sa4_v1); // channels 1-4; slot 2 (channels 5-8) stays empty
        current_out_init();
        // The rows write dosRate straight into the control's own set and not through an item, so
        // it is cleared here; otherwise a rate of 50 could carry over into the next row.
        for (E_control_channel c : {e_control_ph, e_control_cl, e_control_mv}) {
            control_get_set(c)->dosRate = 0;
        }
    }
    void TearDown() override { iop_set_tx_hook(nullptr); }

    // A refresh, then enough I/O cycles for every channel to go out once.
    static void refresh() {
        current_out_main();
        // Cleared after current_out_main, so that only what the I/O cycles below send is recorded.
        g_sent.fill(-1);
        g_writes.fill(0);
        // 40 cycles for the 8 channels. The rows expect exactly one write of channel 1 in this
        // span, so the factor and the g_writes check belong together.
        for (int k = 0; k < 5 * CURRENT_OUT_NO_OF_CHANNELS; k++) {
            iop_main();
        }
    }
    static b32_t mask() {
        b32_t m = 0;
        EXPECT_EQ(current_out_get_channel_mask(&m), e_err_ok);
        return m;
    }

    static T_test_root* root_;
};
T_test_root* CurrentOut::root_;

TEST_F(CurrentOut, ChannelsCarryTheirFunctionsScaledBetweenTheirLimits) {
    const auto minus = [] { set(e_enum_ph_current_dos_dir, e_enum_val_dminus); };
    const auto plus = [] { set(e_enum_ph_current_dos_dir, e_enum_val_dplus); };
    // sent counts thousandths of the 4 to 20 mA span. pH 725 between limits 0 and 1000 gives 725,
    // and T1 at 200 of 500 gives 200 * 1000 / 500 = 400.
    const struct {
        const char* label;
        T_Hmi_item_id function;
        std::function<void()> setup;
        s16_t sent;
    } cases[] = {
        {"pH 7.25 between 0.00 and 10.00", e_enum_current_out_ph, [] { set(e_num_ph, 725); }, 725},
        {"pH at its lower limit", e_enum_current_out_ph,
         [] {
             set(e_num_current_min_ph, 600);
             set(e_num_ph, 600);
         },
         0},
        {"pH above its upper limit", e_enum_current_out_ph, [] { set(e_num_ph, 1200); }, 1000},
        {"limits equal: no division", e_enum_current_out_ph,
         [] {
             set(e_num_current_min_ph, 700);
             set(e_num_current_max_ph, 700);
             set(e_num_ph, 720);
         },
         1000},
        {"T1 20.0 between 0.0 and 50.0", e_enum_current_out_t1, [] { set(e_num_t1, 200); }, 400},
        {"pH-minus dosing at 50 % with 4-20 mA", e_enum_current_out_dos_ph,
         [&] {
             minus();
             control_get_set(e_control_ph)->dosRate = 50;
         },
         500},
        {"the pH-minus output while the dosing runs plus", e_enum_current_out_dos_ph,
         [&] {
             // Both pH outputs see the same dosing rate and the direction decides which one
             // carries it. With plus selected the minus output stays at 0 although the rate is 50.
             plus();
             control_get_set(e_control_ph)->dosRate = 50;
         },
         0},
        {"pH-plus dosing at 50 %", e_enum_current_out_dos_ph_plus,
         [&] {
             plus();
             control_get_set(e_control_ph)->dosRate = 50;
         },
         500},
        {"chlorine dosing at 100 % with 8-16 mA", e_enum_current_out_dos_cl,
         [] {
             set(e_num_current_min_dos_cl, 80);
             set(e_num_current_max_dos_cl, 160);
             // A full rate stands for the upper current, here 16.0 mA: (160 * 1000 - 40000) / 160
             // = 750.
             control_get_set(e_control_cl)->dosRate = 100;
         },
         (160 * 1000 - 40000) / 160},
        {"the salt function leaves its channel unused", e_enum_salt_current_out, [] {}, 0},
        {"the pump stands: its off current", e_enum_pump_current_out, [] { set(e_num_pump_current_off, 60); },
         (60 * 1000 - 40000) / 160},
        {"the pump in eco at 12.0 mA", e_enum_pump_current_out,
         [] {
             set(e_enum_pump_active, e_enum_val_active);
             set(e_enum_pump_eco_normal_high, e_enum_button_pump_eco);
             set(e_num_pump_current_eco, 120);
             // Both pump calls come after the items are set. The mode is asserted so that a pump
             // not in eco fails here and not as a wrong current; 12.0 mA is then (120000 - 40000)
             // / 160 = 500.
             pump_init();
             pump_process(1000, date_time_t{});
             ASSERT_EQ(pump_get_mode(), e_mode_pump_eco);
         },
         500},
    };
    for (const auto& c : cases) {
        // The fixture's setup runs again for each row, because settings of one row, such as the pH
        // minimum of 600, would shift the results of the next.
        SetUp();
        set(c.function, e_enum_val_current_out_1);
        c.setup();
        refresh();
        EXPECT_EQ(g_sent[0], c.sent) << c.label;
        EXPECT_EQ(g_writes[0], 1) << c.label;
    }
}

TEST_F(CurrentOut, TheEarlierFunctionDrivesASharedChannelAndFreeChannelsAreOffered) {
    set(e_num_ph, 500);
    set(e_num_mv, 250);
    set(e_enum_current_out_mv, e_enum_val_current_out_2);
    set(e_enum_current_out_ph, e_enum_val_current_out_2);
    set(e_enum_salt_current_out, e_enum_val_current_out_3);
    set(e_num_t1, 200);
    set(e_enum_current_out_t1, e_enum_val_current_out_5);
    refresh();
    EXPECT_EQ(g_sent[1], 500) << "pH comes before redox";
    EXPECT_EQ(g_sent[2], 0) << "salt";
    EXPECT_EQ(g_sent[0], 0) << "no function";
    EXPECT_EQ(g_sent[4], 0) << "a channel without its module is not written";
    // bit 0 "none", bit c + 1 channel c: channels 1, 3 and 4 are free, 5-8 have no module
    EXPECT_EQ(mask(), 0x1Bu);

    set(e_enum_current_out_ph, e_enum_val_current_out_none);
    refresh();
    EXPECT_EQ(g_sent[1], 250) << "redox takes the channel over";
    // The first mask, 0x1B, has bits 0, 1, 3 and 4: channel 2 is taken, while channel 3 stays on
    // offer although salt names it. This module adds bits 6, 7 and 8 for 0x1DB; bit 5 stays clear
    // because T1 holds channel 5.
    plugin(2, e_iop_plugin_sa4_v2);
    refresh();
    EXPECT_EQ(g_sent[4], 400) << "T1 20.0 once the module is there";
    EXPECT_EQ(mask(), 0x1DBu) << "the second module's free channels are offered";
}

TEST_F(CurrentOut, ACurrentOutsideFourToTwentyMilliampsIsLimited) {
    // By the formula (tenths * 1000 - 40000) / 160, -1.0 mA comes to -312 and is raised to 0, and
    // 26.0 mA comes to 1375 and is cut to 1000.
    const struct {
        s32_t tenths_of_ma;
        s16_t sent;
    } cases[] = {{-10, 0}, {20, 0}, {40, 0}, {120, 500}, {200, 1000}, {260, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(current_out_scale_current(c.tenths_of_ma), c.sent) << c.tenths_of_ma;
    }
}

} // namespace
