// The calibration steps over the real item tables and the real measurement chain: raw readings
// enter as the I/O controller sends them, rounds of the measurement settle the filters, a step
// runs as the sequence completion calls it, and the items, the pop-up and the event log rows
// are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "adc_if.h"
#include "board_root.h"
#include "cal_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "measure_if.h"

namespace {

// Raw pH readings and the calibrated pH signal (tenths of a mV) they give with the factory
// calibration at its defaults (offset 0, factor 100.0 %).
constexpr s16_t c_ph_raw_0 = 2326;     // 0
constexpr s16_t c_ph_raw_m1192 = 2880; // -1192
constexpr s16_t c_ph_raw_m149 = 2395;  // -149
constexpr s16_t c_ph_raw_m101 = 2373;  // -101
constexpr s16_t c_ph_raw_1300 = 1721;  // +1300

s16_t raw[e_iop_a_in_no_of] = {1624, 2310, 100, c_ph_raw_0, 1624, 1624, 1000, 3000, 0, 0, 0, 7200, 6000};

void feed(s16_t type, s16_t id, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, e_param_value, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

// Enough rounds for the trimmed mean and the steadying to follow a new reading.
void settle() {
    for (int k = 0; k < 2 * MEASURE_FILTER_SIZE; k++) {
        for (s16_t id = 0; id < e_iop_a_in_no_of; id++)
            feed(e_type_a_in, id, raw[id]);
        measure_100ms();
    }
}

void set_ph_raw(s16_t r) {
    raw[e_iop_a_in_ph] = r;
    settle();
}

s16_t item(T_Hmi_item_id id) {
    s16_t value = -32768;
    EXPECT_EQ(dataserver_get_value(id, &value), e_err_ok);
    return value;
}

void set(T_Hmi_item_id id, s16_t value) {
    ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id;
}

struct T_row {
    T_Hmi_item_id event;
    s16_t p1, p2;
    bool operator==(const T_row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const T_row& r) {
    return o << "{" << r.event << ", " << r.p1 << ", " << r.p2 << "}";
}

// The event rows stored since the log was emptied, oldest first.
std::vector<T_row> events() {
    std::vector<T_row> out;
    s16_t n = 0;
    eventlog_get_no_of_events(&n);
    for (s16_t k = n - 1; k >= 0; k--) {
        const T_eventlog_event* e = nullptr;
        eventlog_get_event(k, &e);
        out.push_back({static_cast<T_Hmi_item_id>(e->event_id), e->parameter[0], e->parameter[1]});
    }
    return out;
}

class Cal : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
        eventlog_set_save_pause_ms(0);
        eventlog_load();
    }
    static void TearDownTestSuite() {
        eventlog_wait_saves();
        dataserver_wait_saves();
        delete root_;
    }
    void SetUp() override {
        Hmi_Num_default_reset();
        Hmi_Enum_set_value_id(0, e_enum_simulate_values, e_enum_val_inactive);
        adc_set_param_reader(nullptr);
        iop_set_tx_hook([](const u8_t*) {});
        iop_init_master();
        measure_init();
        iop_a_in_register_callback(nullptr); // rounds are run by hand
        cal_init();
        raw[e_iop_a_in_ph] = c_ph_raw_0;
        settle();
        eventlog_reset();
    }
    static T_test_root* root_;
};
T_test_root* Cal::root_ = nullptr;

TEST_F(Cal, PhOnePointMovesTheOffsetByTheDifference) {
    set(e_num_ph_offset, 5);
    set_ph_raw(c_ph_raw_m149); // 7.00 + 0.05 + 14.9 mV / 59.6 mV = 7.30
    ASSERT_EQ(item(e_num_ph), 730);
    set(e_num_ph_cal_value, 700);
    T_Hmi_item_id popup = e_popup_hwcal_error;
    EXPECT_EQ(cal_phOnePoint(0, &popup), e_err_ok);
    EXPECT_EQ(popup, e_no_item);
    EXPECT_EQ(item(e_num_ph_offset), -25);
    EXPECT_EQ(events(),
              (std::vector<T_row>{{e_event_cal_ph_1, 700, -149}, {e_event_cal_ph_success, 596, -25}}));
    settle();
    EXPECT_EQ(item(e_num_ph), 700);
}

TEST_F(Cal, PhOnePointBeyondTheOffsetLimitKeepsTheOffset) {
    set(e_num_ph_offset, 90);
    set_ph_raw(c_ph_raw_0);       // 7.90
    set(e_num_ph_cal_value, 590); // would need -1.10
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(cal_phOnePoint(0, &popup), e_err_range);
    EXPECT_EQ(popup, e_popup_ph_cal_error_one_point);
    EXPECT_EQ(item(e_num_ph_offset), 90);
    EXPECT_EQ(events(), (std::vector<T_row>{{e_event_cal_ph_1, 590, 0}, {e_event_cal_ph_error, 0, 0}}));
}

// Two-point pH calibrations: the electrode's signal in each buffer, the buffers entered, what
// the step at the second point answers and what slope and offset hold afterwards.
struct T_two_point {
    const char* label;
    s16_t raw_upper, upper;
    s16_t raw_lower, lower;
    T_Hmi_item_id popup_1, popup_2;
    s16_t slope, offset; // afterwards (the old 55.0 and 0.10 when refused)
};
const T_two_point c_two_points[] = {
    {"good buffers 9 and 7", c_ph_raw_m1192, 900, c_ph_raw_0, 700, e_no_item, e_no_item, 596, 0},
    {"equal buffers", c_ph_raw_m1192, 900, c_ph_raw_0, 900, e_no_item, e_popup_ph_cal_error_two_point_slope,
     550, 10},
    {"buffers 0.49 apart", c_ph_raw_m1192, 900, c_ph_raw_0, 851, e_no_item,
     e_popup_ph_cal_error_two_point_slope, 550, 10},
    {"slope above 70.0", c_ph_raw_m1192, 900, c_ph_raw_0, 800, e_no_item,
     e_popup_ph_cal_error_two_point_slope, 550, 10},
    {"slope below 45.0", c_ph_raw_m149, 750, c_ph_raw_0, 700, e_no_item, e_popup_ph_cal_error_two_point_slope,
     550, 10},
    {"offset at its upper limit", c_ph_raw_0, 800, c_ph_raw_1300, 600, e_no_item, e_no_item, 650, 100},
    {"offset beyond its limit", c_ph_raw_m101, 822, c_ph_raw_1300, 622, e_no_item,
     e_popup_ph_cal_error_two_point_2, 550, 10},
    {"upper buffer out of the sensor's reach", c_ph_raw_0, 805, c_ph_raw_0, 700,
     e_popup_ph_cal_error_two_point_1, e_popup_ph_cal_error_two_point_1, 550, 10},
};

TEST_F(Cal, PhTwoPointTable) {
    for (const T_two_point& c : c_two_points) {
        SCOPED_TRACE(c.label);
        SetUp();
        set(e_num_ph_slope, 550);
        set(e_num_ph_offset, 10);
        set(e_num_ph_upper_cal_value, c.upper);
        set(e_num_ph_lower_cal_value, c.lower);
        T_Hmi_item_id popup = e_no_item;
        set_ph_raw(c.raw_upper);
        EXPECT_EQ(cal_phTwoPoint1(1, &popup), c.popup_1 == e_no_item ? e_err_ok : e_err_range);
        EXPECT_EQ(popup, c.popup_1);
        set_ph_raw(c.raw_lower);
        EXPECT_EQ(cal_phTwoPoint2(1, &popup), c.popup_2 == e_no_item ? e_err_ok : e_err_range);
        EXPECT_EQ(popup, c.popup_2);
        EXPECT_EQ(item(e_num_ph_slope), c.slope);
        EXPECT_EQ(item(e_num_ph_offset), c.offset);
    }
}

TEST_F(Cal, PhTwoPointEventRowsAndTheValueFollowingTheNewSlope) {
    set(e_num_ph_slope, 550);
    T_Hmi_item_id popup = e_no_item;
    set_ph_raw(c_ph_raw_m1192);
    ASSERT_EQ(cal_phTwoPoint1(0, &popup), e_err_ok);
    set_ph_raw(c_ph_raw_0);
    ASSERT_EQ(cal_phTwoPoint2(0, &popup), e_err_ok);
    EXPECT_EQ(events(), (std::vector<T_row>{{e_event_cal_ph2_1, 900, -1192},
                                            {e_event_cal_ph2_2, 700, 0},
                                            {e_event_cal_ph_success, 596, 0}}));
    set_ph_raw(c_ph_raw_m1192);
    EXPECT_EQ(item(e_num_ph), 900);

    eventlog_reset();
    set(e_num_ph_lower_cal_value, 900);
    set_ph_raw(c_ph_raw_m1192);
    ASSERT_EQ(cal_phTwoPoint1(0, &popup), e_err_ok);
    EXPECT_EQ(cal_phTwoPoint2(0, &popup), e_err_range);
    EXPECT_EQ(events(), (std::vector<T_row>{{e_event_cal_ph2_1, 900, -1192},
                                            {e_event_cal_ph2_2, 900, -1192},
                                            {e_event_cal_ph_error, 0, 0}}));
}

// The second point counts only after a first point of the same session since the start: a
// sequence left half-way (a timeout, a restart, another session) writes nothing.
TEST_F(Cal, PhSecondPointWithoutItsFirstWritesNothing) {
    set(e_num_ph_slope, 550);
    set(e_num_ph_offset, 10);
    T_Hmi_item_id popup = e_no_item;
    set_ph_raw(c_ph_raw_m1192);
    ASSERT_EQ(cal_phTwoPoint1(1, &popup), e_err_ok);
    set_ph_raw(c_ph_raw_0);
    EXPECT_EQ(cal_phTwoPoint2(2, &popup), e_err_range); // another session
    EXPECT_EQ(popup, e_popup_ph_cal_error_two_point_1);
    set_ph_raw(c_ph_raw_m1192);
    ASSERT_EQ(cal_phTwoPoint1(1, &popup), e_err_ok);
    cal_init(); // a restart
    set_ph_raw(c_ph_raw_0);
    EXPECT_EQ(cal_phTwoPoint2(1, &popup), e_err_range);
    EXPECT_EQ(cal_phTwoPoint2(1, &popup), e_err_range); // and a repeat of the step
    EXPECT_EQ(item(e_num_ph_slope), 550);
    EXPECT_EQ(item(e_num_ph_offset), 10);
}

TEST_F(Cal, SimulatedSignals) {
    Hmi_Enum_set_value_id(0, e_enum_simulate_values, e_enum_val_active);
    T_Hmi_item_id popup = e_no_item;
    set(e_num_ph_cal_value, 700); // simulated pH 7.20
    EXPECT_EQ(cal_phOnePoint(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_ph_offset), -20);
    ASSERT_EQ(cal_phTwoPoint1(0, &popup), e_err_ok); // -1200 at 9.00
    ASSERT_EQ(cal_phTwoPoint2(0, &popup), e_err_ok); // 0 at 7.00
    EXPECT_EQ(item(e_num_ph_slope), 600);
    EXPECT_EQ(item(e_num_ph_offset), 0);
    set(e_num_cl_cal_value, 200); // signal 10.00 at 2.00 mg/l
    EXPECT_EQ(cal_clOnePoint(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_cl_slope), 500);
    EXPECT_EQ(item(e_num_cl_offset), 0);
    set(e_num_mv_cal_value, 640); // simulated 650 mV
    EXPECT_EQ(cal_mvOnePoint(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_mv_offset), -10);
    set(e_num_clt_cal_value, 100); // 7.50 mA at 1.00 mg/l
    EXPECT_EQ(cal_clt_one_point(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_clt_slope), 350);
}

TEST_F(Cal, ChlorineTwoPointsAndTheirLimits) {
    Hmi_Enum_set_value_id(0, e_enum_simulate_values, e_enum_val_active); // signal 1000
    eventlog_reset();
    T_Hmi_item_id popup = e_no_item;
    set(e_num_cl_upper_cal_value, 200);
    set(e_num_cl_lower_cal_value, 20);
    ASSERT_EQ(cal_clTwoPoint1(0, &popup), e_err_ok);
    ASSERT_EQ(cal_clTwoPoint2(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_cl_slope), 555); // 1000 x 100 / 1.80
    EXPECT_EQ(item(e_num_cl_offset), 20);

    set(e_num_cl_lower_cal_value, 180); // 0.20 apart: no slope
    ASSERT_EQ(cal_clTwoPoint1(0, &popup), e_err_ok);
    EXPECT_EQ(cal_clTwoPoint2(0, &popup), e_err_range);
    EXPECT_EQ(popup, e_popup_cl_cal_error_two_point_2);
    set(e_num_cl_lower_cal_value, 150); // offset 1.50 beyond its limit
    ASSERT_EQ(cal_clTwoPoint1(0, &popup), e_err_ok);
    EXPECT_EQ(cal_clTwoPoint2(0, &popup), e_err_range);
    EXPECT_EQ(popup, e_popup_cl_cal_error_two_point_2);
    EXPECT_EQ(item(e_num_cl_slope), 555);
    EXPECT_EQ(item(e_num_cl_offset), 20);
    EXPECT_EQ(events(), std::vector<T_row>{}); // the two-point chlorine steps log nothing
}

TEST_F(Cal, TotalChlorineSlopeFromTwelveMilliamps) {
    set(e_num_clt_slope, 500);
    raw[e_iop_a_in_clt] = 12000; // 12.00 mA
    settle();
    set(e_num_clt_cal_value, 250);
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(cal_clt_one_point(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_clt_slope), 320);
    EXPECT_EQ(events(),
              (std::vector<T_row>{{e_event_cal_clt_1, 250, 1200}, {e_event_cal_clt_success, 320, 0}}));

    raw[e_iop_a_in_clt] = 4000; // 4 mA: no chlorine to calibrate with
    settle();
    eventlog_reset();
    EXPECT_EQ(cal_clt_one_point(0, &popup), e_err_range);
    EXPECT_EQ(popup, e_popup_clt_cal_error_two_point_1);
    EXPECT_EQ(item(e_num_clt_slope), 320);
    EXPECT_EQ(events(), (std::vector<T_row>{{e_event_cal_clt_1, 250, 400}, {e_event_cal_clt_error, 0, 0}}));
}

// The measurement divides by the level slope every round: no step may write 0 or less.
TEST_F(Cal, LevelSlopeNeverZeroOrNegative) {
    T_Hmi_item_id popup = e_no_item;
    raw[e_iop_a_in_btc_level] = 4000; // 4 mA
    settle();
    set(e_num_btc_cal_value, 100);
    EXPECT_EQ(cal_btc_one_point(0, &popup), e_err_range); // slope 0
    set(e_num_btc_cal_value, 0);
    EXPECT_EQ(cal_btc_one_point(0, &popup), e_err_range); // reference at the offset
    raw[e_iop_a_in_btc_level] = 12000;                    // 12 mA at 200 cm: 40.00 uA per cm
    settle();
    set(e_num_btc_cal_value, 200);
    EXPECT_EQ(cal_btc_one_point(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_btc_slope), 4000);
    EXPECT_EQ(popup, e_no_item);
}

TEST_F(Cal, TemperatureOffsetWithinFifteenDegrees) {
    const s16_t measured = measure_t1(0);
    T_Hmi_item_id popup = e_no_item;
    set(e_num_t1_cal_value, static_cast<s16_t>(measured + 150));
    EXPECT_EQ(cal_tOnePoint(0, &popup), e_err_ok);
    EXPECT_EQ(item(e_num_t1_offset), 150);
    set(e_num_t1_offset, 0);
    set(e_num_t1_cal_value, static_cast<s16_t>(measured + 151));
    EXPECT_EQ(cal_tOnePoint(0, &popup), e_err_range);
    EXPECT_EQ(popup, e_popup_t_cal_error);
    EXPECT_EQ(item(e_num_t1_offset), 0);
}

// Factory calibration: readings that do not differ (or steps taken out of order) leave every
// factor and offset as it was instead of dividing by zero.
TEST_F(Cal, FactoryCalibrationRefusesFlatOrMissingReadings) {
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(cal_hwCal3(&popup), e_err_range);
    EXPECT_EQ(popup, e_popup_hwcal_error);
    ASSERT_EQ(cal_hwCal1(&popup), e_err_ok);
    ASSERT_EQ(cal_hwCal2(&popup), e_err_ok);
    EXPECT_EQ(cal_hwCal3(&popup), e_err_range); // the same signals three times
    EXPECT_EQ(popup, e_popup_hwcal_error);
    EXPECT_EQ(item(e_num_hw_cal_factor_ph), 1000);
    EXPECT_EQ(item(e_num_hw_cal_offset_ph), 0);
    EXPECT_EQ(cal_hwCal4(&popup), e_err_ok);
    EXPECT_EQ(popup, e_no_item);
}

// The test adapter's three reference levels as raw readings of T1, redox, chlorine 0-2, pH and
// chlorine 0-10 (inputs 0, 1, 2, 3 and 6); the other inputs keep theirs.
void jig(s16_t t1, s16_t mv, s16_t cl1, s16_t ph, s16_t cl10) {
    raw[e_iop_a_in_te1] = t1;
    raw[e_iop_a_in_mv] = mv;
    raw[e_iop_a_in_cl1] = cl1;
    raw[e_iop_a_in_ph] = ph;
    raw[e_iop_a_in_cl10] = cl10;
    settle();
}

struct T_hw_result {
    T_Hmi_item_id offset_item, factor_item;
    s16_t offset, factor;
};

TEST_F(Cal, FactoryCalibrationWritesEachChannelUntilTheFirstOutsideItsLimits) {
    T_Hmi_item_id popup = e_no_item;
    // Signals: T1 8998/10003/10994 (tenths of an ohm), redox 6000/7009/8000, chlorine 0-2
    // 0/550/1000, pH -600/12/599, chlorine 0-10 0/510/1000.
    jig(766, 1980, 0, 2605, 0);
    ASSERT_EQ(cal_hwCal1(&popup), e_err_ok);
    jig(1630, 2313, 11, 2320, 102);
    ASSERT_EQ(cal_hwCal2(&popup), e_err_ok);
    jig(2455, 2640, 20, 2047, 200);
    EXPECT_EQ(cal_hwCal3(&popup), e_err_ok);
    EXPECT_EQ(popup, e_no_item);
    const T_hw_result all[] = {
        {e_num_hw_cal_offset_ph, e_num_hw_cal_factor_ph, -12, 1000},
        {e_num_hw_cal_offset_mv, e_num_hw_cal_factor_mv, -9, 1000},
        {e_num_hw_cal_offset_cl1, e_num_hw_cal_factor_cl1, -50, 1000},
        {e_num_hw_cal_offset_cl10, e_num_hw_cal_factor_cl10, -10, 1000},
        {e_num_hw_cal_offset_t1, e_num_hw_cal_factor_t1, -23, 1002},
    };
    for (const T_hw_result& r : all) {
        EXPECT_EQ(item(r.offset_item), r.offset) << r.offset_item;
        EXPECT_EQ(item(r.factor_item), r.factor) << r.factor_item;
    }

    // T1's readings 9260 and 11050 apart give a factor of 111.7 %: the channels before it are
    // written, T1 keeps its calibration.
    Hmi_Num_default_reset();
    jig(1000, 1980, 0, 2605, 0);
    ASSERT_EQ(cal_hwCal1(&popup), e_err_ok);
    jig(1624, 2313, 11, 2320, 102);
    ASSERT_EQ(cal_hwCal2(&popup), e_err_ok);
    jig(2500, 2640, 20, 2047, 200);
    EXPECT_EQ(cal_hwCal3(&popup), e_err_range);
    EXPECT_EQ(popup, e_popup_hwcal_error);
    for (const T_hw_result& r : all) {
        const bool t1 = r.offset_item == e_num_hw_cal_offset_t1;
        EXPECT_EQ(item(r.offset_item), t1 ? 0 : r.offset) << r.offset_item;
        EXPECT_EQ(item(r.factor_item), t1 ? 1000 : r.factor) << r.factor_item;
    }
}

TEST(CalRange, ItemLimits) {
    EXPECT_EQ(cal_checkRange(450, e_num_ph_slope), e_err_ok);
    EXPECT_EQ(cal_checkRange(700, e_num_ph_slope), e_err_ok);
    EXPECT_EQ(cal_checkRange(449, e_num_ph_slope), e_err_range);
    EXPECT_EQ(cal_checkRange(701, e_num_ph_slope), e_err_range);
    EXPECT_EQ(cal_checkRange(70000, e_num_hw_cal_factor_ph), e_err_range); // would wrap in 16 bits
}

} // namespace
