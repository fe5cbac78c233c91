// Heating and solar heating against the real item tables and the real relay layer, the
// temperatures stepped by hand through the measured-value items. Each cycle runs the solar
// heating before the heating, as the switch-output thread does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "heating_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "solar_if.h"
#include "switchout_if.h"

namespace {

// Writes one item by the path its id calls for: ids from e_num_min to e_num_var_max go to the
// dataserver as numbers, the rest are cast and set as enum values. That lets one s16_t column in a
// table carry both kinds. A failed ASSERT leaves only this helper; the calling test goes on,
// already marked as failed.
void set(T_Hmi_item_id id, s16_t value) {
    const bool number = id >= e_num_min && id <= e_num_var_max;
    ASSERT_EQ(number ? dataserver_set_value(id, value)
                     : Hmi_Enum_set_value_id(0, id, static_cast<E_Hmi_Enum_value_id>(value)),
              e_err_ok)
        << id << " " << value;
}

E_Hmi_Enum_value_id value_of(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id v = e_enum_val_null;
    Hmi_Enum_get_value_id(id, &v);
    return v;
}

bool relay(E_Hmi_Enum_value_id r) {
    return d_out_read_enum(r) == TRUE;
}

// One digital scan with input 1 (I/O controller input 0) active or not.
void input1(bool on) {
    // All inputs are sent, so the scan leaves none at a level from an earlier test. The level is
    // inverted: an active input 1 goes out as 0, inactive ones as 1.
    for (s16_t id = 0; id < e_iop_d_in_no_of; id++) {
        u8_t payload[IOP_MSG_SIZE];
        iop_msg_encode(
            {e_type_d_in, id, e_op_status, e_param_value, static_cast<s16_t>((on && id == 0) ? 0 : 1)},
            payload);
        iop_rx(IOP_MSG_SIZE, payload);
    }
    // SetUp registers no scan callback, so the evaluation is run here by hand, once, after the
    // last input has its new level.
    d_in_callback();
}

class Thermostats : public testing::Test {
  protected:
    static void SetUpTestSuite() { root_ = new T_test_root; }
    static void TearDownTestSuite() {
        dataserver_wait_saves();
        delete root_;
    }
    void SetUp() override {
        // A save left over from the previous test could otherwise write into the store while it is
        // being emptied, or after.
        dataserver_wait_saves();
        const std::string store = root_->path() + "/media/mmcp3/syscfg";
        std::filesystem::remove_all(store);
        std::filesystem::create_directories(store);
        Hmi_Num_init();
        Hmi_Enum_init();
        // The empty hook swallows what the I/O layer sends. It is in place before iop_init_master
        // and is taken out in TearDown.
        iop_set_tx_hook([](const u8_t*) {});
        iop_init_master();
        d_in_init();
        iop_d_in_register_callback(nullptr);
        input1(false);
        // heating on out1 (and out2 as its second relay), pool on T1; solar on out3, its
        // collector on T2; T3 stays the frost input's
        set(e_enum_heating_on_output, e_enum_val_out1);
        set(e_enum_heating_t_input, e_enum_val_t1_input);
        set(e_enum_solar_on_output, e_enum_val_out3);
        set(e_enum_solar_t_input, e_enum_val_t1_input);
        set(e_enum_solar_t_solar_input, e_enum_val_t2_input);
        set(e_num_t1, 200);
        set(e_num_t2, 200);
        set(e_num_t3, 100);
    }
    void TearDown() override { iop_set_tx_hook(nullptr); }

    // The modes must be set before the two init calls, because heating_init sets the on/off item
    // from the mode it finds.
    void start(E_Hmi_Enum_value_id heating_mode, E_Hmi_Enum_value_id solar_mode) {
        set(e_enum_heating_mode, heating_mode);
        set(e_enum_solar_mode, solar_mode);
        solar_init();
        heating_init();
    }
    // Outputs are first marked unused, the two controls then claim the relays they need, and what
    // is left unclaimed is switched off at the end. Solar goes first because it can block the
    // heating: in this order a solar start blocks the heating in the same cycle, not one later.
    static void cycle() {
        switchout_set_all_outputs_unused();
        solar_process();
        heating_process();
        switchout_set_unused_outputs_off();
    }

    static T_test_root* root_;
};
T_test_root* Thermostats::root_;

struct T_step {
    s16_t t; // pool (T1), tenths of a degree
    bool on; // heating relay afterwards
};

// Rows run in order on one thermostat, so each row sees the state the previous one left.
void run_heating(const char* label, s16_t setpoint, s16_t hysteresis, std::initializer_list<T_step> steps) {
    set(e_num_heating_setpoint, setpoint);
    set(e_num_heating_hysteresis, hysteresis);
    for (const T_step& s : steps) {
        set(e_num_t1, s.t);
        // The same four calls as cycle(), written out because that is a protected member of the
        // fixture and this is a free function.
        switchout_set_all_outputs_unused();
        solar_process();
        heating_process();
        switchout_set_unused_outputs_off();
        EXPECT_EQ(relay(e_enum_val_out1), s.on) << label << " at " << s.t;
        EXPECT_EQ(heating_on(), s.on ? TRUE : FALSE) << label << " at " << s.t;
        EXPECT_EQ(value_of(e_enum_t_on), s.on ? e_enum_val_on : e_enum_val_off) << label << " at " << s.t;
    }
}

// The relay goes on below (2 * 250 - 10) / 2 = 245 and off from (500 + 10) / 2 = 255, and in
// between it keeps its state. So 245 stays off, 244 heats, 254 still heats and 255 stops; 250
// appears with both results, depending on the row before. In the sensor table both edges, -500 and
// 999, count as failed, and -499 heats again.
TEST_F(Thermostats, HeatingSwitchesAtTheEdgesOfItsHysteresis) {
    start(e_enum_val_heating_auto, e_enum_val_inactive);
    run_heating("25.0 / 1.0", 250, 10,
                {{250, false},
                 {245, false},
                 {244, true},
                 {250, true},
                 {254, true},
                 {255, false},
                 {246, false},
                 {245, false},
                 {200, true}});
    // Half steps are cut off by the integer division: 247.5 becomes 247 and 252.5 becomes 252. The
    // first row, 260, switches off the relay that the table before left on.
    run_heating("25.0 / 0.5: (500 - 5) / 2 = 247", 250, 5,
                {{260, false}, {247, false}, {246, true}, {251, true}, {252, false}});
    // a sensor pinned at its range edge (unplugged at 99.9, shorted far below -50.0) never heats
    run_heating("failed sensor", 250, 10,
                {{200, true}, {-1000, false}, {-500, false}, {999, false}, {-499, true}});
}

// At 20.0 against a set point of 28.0 the heating wants to run throughout, so a relay that is off
// here means a block.
TEST_F(Thermostats, HeatingBlocksAndTheSecondRelay) {
    start(e_enum_val_heating_auto, e_enum_val_inactive);
    set(e_enum_heating_on_output_2, e_enum_val_out2);
    set(e_num_heating_setpoint, 280);
    set(e_num_t1, 200);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out1));
    EXPECT_TRUE(relay(e_enum_val_out2)) << "the second relay runs with the first";
    EXPECT_EQ(value_of(e_enum_t_op_status), e_enum_val_on);

    // value is what the row tries, back is what it leaves for the rows after it. With T3 at 100, a
    // frost limit of 150 blocks and 50 does not. The second row has the same entry twice, so the
    // frost input stays inactive from then on.
    const struct {
        const char* label;
        T_Hmi_item_id item;
        s16_t value, back;
    } blocks[] = {
        {"frost at the frost input", e_num_heating_antifreeze, 150, 50},
        {"no frost without a frost input", e_enum_heating_t_antifreeze_input, e_enum_val_inactive,
         e_enum_val_inactive},
        {"a blocking input that is not chosen", e_enum_heating_blocking_input, e_enum_val_in_none,
         e_enum_val_in1},
        {"the blocking input off while it reads off", e_enum_heating_blocking_input_state,
         e_enum_val_input_off, e_enum_val_input_on},
    };
    set(e_enum_heating_t_antifreeze_input, e_enum_val_t3_input);
    set(e_enum_heating_blocking_input, e_enum_val_in1);
    for (const auto& b : blocks) {
        set(b.item, b.value);
        cycle();
        // Two rows block: the frost limit above T3, and the setting that makes an input reading
        // off count as blocking. The other two take a source of blocking away.
        const bool expect_block =
            b.item == e_num_heating_antifreeze || b.item == e_enum_heating_blocking_input_state;
        EXPECT_EQ(relay(e_enum_val_out1), !expect_block) << b.label;
        EXPECT_EQ(relay(e_enum_val_out2), !expect_block) << b.label;
        EXPECT_EQ(heating_get_state().blocked, expect_block ? TRUE : FALSE) << b.label;
        EXPECT_EQ(value_of(e_enum_t_op_status), expect_block ? e_enum_val_blocked : e_enum_val_on) << b.label;
        set(b.item, b.back);
        cycle();
        EXPECT_TRUE(relay(e_enum_val_out1)) << b.label << ", cleared";
    }
    input1(true);
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out1)) << "the blocking input active";
    input1(false);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out1));
}

TEST_F(Thermostats, ARunningSolarHeatingBlocksTheHeatingUnlessTheHeatingIsToldOtherwise) {
    start(e_enum_val_heating_auto, e_enum_val_solar_on);
    set(e_num_heating_setpoint, 280);
    set(e_num_t1, 200);
    set(e_enum_heating_blocked_by_solar, e_enum_val_yes);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out3)) << "solar runs";
    EXPECT_FALSE(relay(e_enum_val_out1)) << "and blocks the heating";
    EXPECT_EQ(value_of(e_enum_t_op_status), e_enum_val_blocked);
    EXPECT_EQ(solar_on(), TRUE);
    EXPECT_EQ(heating_on(), FALSE);
    set(e_enum_heating_blocked_by_solar, e_enum_val_no);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out1)) << "not blocked by solar";
    EXPECT_TRUE(relay(e_enum_val_out3));
}

TEST_F(Thermostats, ModesAndTheOnOffItem) {
    start(e_enum_val_heating_auto, e_enum_val_inactive);
    set(e_num_heating_setpoint, 280);
    set(e_num_t1, 200);
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_off) << "after a start in auto";
    cycle();
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_on) << "the first cycle switches it on";
    EXPECT_TRUE(relay(e_enum_val_out1));
    set(e_enum_heating_on_off, e_enum_val_off);
    // Two cycles, because the first could still act on the change itself; the second shows that
    // auto does not switch it on again.
    cycle();
    cycle();
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_off) << "switched off by the user, it stays off";
    EXPECT_FALSE(relay(e_enum_val_out1));
    EXPECT_EQ(value_of(e_enum_t_op_status), e_enum_val_off);

    set(e_enum_heating_mode, e_enum_val_heating_on);
    set(e_num_t1, 300);
    cycle();
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_on) << "choosing on switches it on";
    EXPECT_TRUE(relay(e_enum_val_out1)) << "on heats whatever the temperature";

    set(e_enum_heating_mode, e_enum_val_heating_off);
    cycle();
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_off);
    EXPECT_FALSE(relay(e_enum_val_out1));

    set(e_enum_heating_mode, e_enum_val_inactive);
    set(e_enum_heating_on_off, e_enum_val_on);
    cycle();
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_off) << "inactive keeps it off";
    EXPECT_FALSE(relay(e_enum_val_out1));
    EXPECT_EQ(value_of(e_enum_var_heating_available), e_enum_val_no);

    set(e_enum_heating_mode, e_enum_val_heating_on);
    heating_init(); // a restart
    // No cycle has run since heating_init, so the value comes from the start alone. In auto the
    // same start leaves the item off until the first cycle.
    EXPECT_EQ(value_of(e_enum_heating_on_off), e_enum_val_on) << "the start sets it by the mode";
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out1));
    EXPECT_EQ(value_of(e_enum_var_heating_available), e_enum_val_yes);
}

struct T_solar_step {
    s16_t pool, collector;
    bool on;
};

void run_solar(const char* label, std::initializer_list<T_solar_step> steps) {
    for (const T_solar_step& s : steps) {
        set(e_num_t1, s.pool);
        set(e_num_t2, s.collector);
        switchout_set_all_outputs_unused();
        solar_process();
        heating_process();
        switchout_set_unused_outputs_off();
        EXPECT_EQ(relay(e_enum_val_out3), s.on) << label << " at " << s.pool << "/" << s.collector;
        EXPECT_EQ(value_of(e_enum_solar_on), s.on ? e_enum_val_on : e_enum_val_off)
            << label << " at " << s.pool << "/" << s.collector;
    }
}

TEST_F(Thermostats, SolarRunsOnTheCollectorsDifferenceAndStopsAtTheSetpoint) {
    start(e_enum_val_inactive, e_enum_val_solar_auto);
    set(e_num_solar_setpoint, 250);
    set(e_num_solar_hysteresis, 10);
    set(e_num_solar_delta_min, 50);
    set(e_num_solar_delta_min_off, 10);
    // Starting takes a difference of 50: 289 - 240 = 49 is too little, 290 gives 50. Once running
    // it holds down to a difference of 10, so 250 still runs and 249 stops. The last row, with 40,
    // stays off because the higher limit applies again.
    run_solar("differences", {{240, 280, false},
                              {240, 289, false},
                              {240, 290, true},
                              {240, 260, true},
                              {240, 251, true},
                              {240, 250, true},
                              {240, 249, false},
                              {240, 280, false}});
    // The collector is warm enough in all five rows, so the pool alone decides: off at 255, and on
    // again only below 245.
    run_solar("pool at the set point",
              {{240, 300, true}, {254, 300, true}, {255, 300, false}, {245, 300, false}, {244, 300, true}});
    // Taken as real temperatures, 999 and -1000 would give differences of 759 and 1300 and keep it
    // running, so the stop comes from the sensor check.
    run_solar("a failed sensor stops it", {{240, 300, true}, {240, 999, false}, {-1000, 300, false}});
    set(e_enum_solar_t_solar_input, e_enum_val_inactive);
    run_solar("no collector input", {{240, 300, false}});
}

TEST_F(Thermostats, SolarCoolsOnlyWithCoolingActive) {
    start(e_enum_val_inactive, e_enum_val_solar_auto);
    set(e_num_solar_setpoint, 250);
    set(e_num_solar_hysteresis, 10);
    set(e_num_solar_delta_min, 50);
    set(e_num_solar_delta_min_off, 10);
    run_solar("cooling inactive", {{270, 200, false}});
    set(e_enum_solar_cooling_active, e_enum_val_active);
    // The solar heating mirrored: the pool has to be the warmer side. It runs down to 246 and
    // stops at 245. Then 255 does not start it again, although the difference is 55, but 256 does
    // with exactly 50. It holds at a collector of 246, a difference of 10, and stops at 247 with
    // 9.
    run_solar("cooling", {{270, 200, true},
                          {250, 200, true},
                          {246, 200, true},
                          {245, 200, false},
                          {255, 200, false},
                          {256, 206, true},
                          {256, 246, true},
                          {256, 247, false}});
}

TEST_F(Thermostats, SolarFrostAndInputBlocks) {
    start(e_enum_val_inactive, e_enum_val_solar_on);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out3));
    EXPECT_EQ(value_of(e_enum_solar_op_status), e_enum_val_on);
    set(e_enum_solar_t_antifreeze_input, e_enum_val_t3_input);
    set(e_num_solar_antifreeze, 150);
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out3)) << "frost";
    EXPECT_EQ(value_of(e_enum_solar_op_status), e_enum_val_blocked);
    set(e_num_solar_antifreeze, 50);
    set(e_enum_solar_blocking_input, e_enum_val_in1);
    // The frost limit is back at 50, below T3, so only the input can block now.
    input1(true);
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out3)) << "input";
    input1(false);
    cycle();
    EXPECT_TRUE(relay(e_enum_val_out3));
    set(e_enum_solar_mode, e_enum_val_solar_off);
    cycle();
    EXPECT_FALSE(relay(e_enum_val_out3));
    EXPECT_EQ(value_of(e_enum_solar_on_off), e_enum_val_off);
    EXPECT_EQ(value_of(e_enum_solar_op_status), e_enum_val_off);
}

} // namespace
