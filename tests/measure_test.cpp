// The measurement chain without a link: raw readings enter through iop_rx as the I/O
// controller sends them, one round is one measure_100ms call, and the published values are
// read back from the value store.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "adc_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "measure_if.h"

namespace {

std::map<T_Hmi_item_id, s16_t> s_params; // overrides of numeric parameters

// Stands in for the parameter store in the conversions: an override in s_params wins, anything
// else comes from the real store, which is indexed by the id less 3000, so 3001 is entry 1.
s16_t read_param(T_Hmi_item_id id) {
    auto it = s_params.find(id);
    if (it != s_params.end()) {
        return it->second;
    }
    s16_t value = 0;
    dataserver_get_num(static_cast<s16_t>(id - 3000), &value);
    return value;
}

// Builds a complete status message and hands it to iop_rx, so a reading passes through the same
// decoding as one from the controller.
void feed(s16_t type, s16_t id, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, e_param_value, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

// A scan that reads as a calm pool: pH 7.00, 700 mV, 1.00 mg/l, 25 degrees, 3.00 V.
struct T_raw {
    // The position in the list is the channel number of E_iop_a_in, so the order must follow that
    // enum. Tests change one entry and leave the other channels calm.
    s16_t a[e_iop_a_in_no_of] = {1624, 2310, 100, 2326, 1624, 1624, 1000, 3000, 0, 0, 0, 7200, 6000};
};

void scan(const T_raw& raw) {
    for (s16_t id = 0; id < e_iop_a_in_no_of; id++) {
        feed(e_type_a_in, id, raw.a[id]);
    }
}

s16_t item(T_Hmi_item_id id) {
    // A start value no test expects, so that a failed read cannot pass for a result.
    s16_t value = -32768;
    EXPECT_EQ(dataserver_get_value(id, &value), e_err_ok);
    return value;
}

class Measure : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
    }
    static void TearDownTestSuite() {
        dataserver_wait_saves();
        delete root_;
    }
    // Every test starts with no overrides, freshly initialised filters and the same sensor
    // settings. The value store itself is shared by the suite.
    void SetUp() override {
        s_params.clear();
        adc_set_param_reader(read_param);
        // With no link attached, outgoing messages are swallowed.
        iop_set_tx_hook([](const u8_t*) {});
        iop_init_master();
        measure_init();
        // Has to follow every measure_init, here and inside the tests. With a callback in place,
        // feeding a scan could run a round of its own and the number of filter samples would no
        // longer be the one the test counts.
        iop_a_in_register_callback(nullptr); // rounds are run by hand
        // With the noise filter off, the published temperature is the steadied one and not the
        // slow average, so a single round is enough to see it.
        for (T_Hmi_item_id id : {e_enum_t1_noise_filter, e_enum_t2_noise_filter, e_enum_t3_noise_filter}) {
            Hmi_Enum_set_value_id(0, id, e_enum_val_no);
        }
        Hmi_Enum_set_value_id(0, e_enum_t1_sensor, e_enum_val_kty83);
    }
    void TearDown() override {
        // The hooks are global and would otherwise stay in place after the test.
        adc_set_param_reader(nullptr);
        iop_set_tx_hook(nullptr);
    }
    // The scan is fed once and then measured n times; each round adds the same reading to the
    // filters again, so n is the number of samples.
    void rounds(const T_raw& raw, int n) {
        scan(raw);
        for (int k = 0; k < n; k++) {
            measure_100ms();
        }
    }
    static T_test_root* root_;
};
T_test_root* Measure::root_ = nullptr;

// ---- Conversion of each channel --------------------------------------------------------

TEST_F(Measure, ChannelConversionTable) {
    struct Row {
        const char* label;
        E_iop_a_in input;
        s16_t raw;
        std::map<T_Hmi_item_id, s16_t> params;
        // The reading before and after the factory calibration. A channel with a single reading
        // function lists it in both places.
        s16_t (*signal)(s16_t);
        s16_t (*calibrated)(s16_t);
        s16_t want_signal, want_calibrated;
    };
    // Factors are in thousandths. The pH row fixes the order of its two steps: (5000 + 100) x
    // 1.010 = 5151, whereas the factor first would give 5150. The x1 chlorine input multiplies by
    // 50, so raw 100 gives 5000, while raw 3000 would give 150000 and becomes 32767, the mark of a
    // bad reading that calibration leaves alone.
    const Row rows[] = {
        {"pH 0 reads 5000", e_iop_a_in_ph, 0, {}, adc_phRaw, adc_phCalibrated, 5000, 5000},
        {"pH offset before factor",
         e_iop_a_in_ph,
         0,
         {{e_num_hw_cal_offset_ph, 100}, {e_num_hw_cal_factor_ph, 1010}},
         adc_phRaw,
         adc_phCalibrated,
         5000,
         5151},
        {"pH 7.00 point", e_iop_a_in_ph, 2326, {}, adc_phRaw, adc_phCalibrated, 0, 0},
        {"pH far below the converter", e_iop_a_in_ph, -32768, {}, adc_phRaw, adc_phCalibrated, 32767, 32767},
        {"mV 330 reads 1000, offset after factor",
         e_iop_a_in_mv,
         330,
         {{e_num_hw_cal_offset_mv, 5}},
         adc_mvRaw,
         adc_mvCalibrated,
         1000,
         1005},
        {"cl x1 equal resistances", e_iop_a_in_cl1, 100, {}, adc_cl1Raw, adc_cl1Calibrated, 5000, 5000},
        {"cl x1 factor",
         e_iop_a_in_cl1,
         100,
         {{e_num_hw_cal_factor_cl1, 1050}},
         adc_cl1Raw,
         adc_cl1Calibrated,
         5000,
         5250},
        {"cl x1 past 16 bits is a bad reading",
         e_iop_a_in_cl1,
         3000,
         {},
         adc_cl1Raw,
         adc_cl1Calibrated,
         32767,
         32767},
        {"cl x1 negative is a bad reading",
         e_iop_a_in_cl1,
         -10,
         {},
         adc_cl1Raw,
         adc_cl1Calibrated,
         32767,
         32767},
        {"cl x1 loop resistance 0 is a bad reading",
         e_iop_a_in_cl1,
         100,
         {{e_num_clx1_r_loop, 0}},
         adc_cl1Raw,
         adc_cl1Calibrated,
         32767,
         32767},
        {"cl x10 tenth of the input resistance",
         e_iop_a_in_cl10,
         1000,
         {},
         adc_cl10Raw,
         adc_cl10Calibrated,
         5000,
         5000},
        {"cl x10 offset",
         e_iop_a_in_cl10,
         1000,
         {{e_num_hw_cal_offset_cl10, -20}},
         adc_cl10Raw,
         adc_cl10Calibrated,
         5000,
         4980},
        {"T1 KTY83 at 25 degrees", e_iop_a_in_te1, 1624, {}, adc_t1Raw, adc_t1Calibrated, 9989, 9989},
        {"T1 factory offset and factor",
         e_iop_a_in_te1,
         1624,
         {{e_num_hw_cal_offset_t1, 11}, {e_num_hw_cal_factor_t1, 990}},
         adc_t1Raw,
         adc_t1Calibrated,
         9989,
         9900},
        {"T1 above the converter saturates",
         e_iop_a_in_te1,
         32767,
         {},
         adc_t1Raw,
         adc_t1Calibrated,
         32767,
         32767},
        {"T2 same constants", e_iop_a_in_te2, 1624, {}, adc_t2Raw, adc_t2Calibrated, 9989, 9989},
        {"T3 own constants", e_iop_a_in_te3, 1000, {}, adc_t3Raw, adc_t3Calibrated, 9776, 9776},
        {"battery unchanged", e_iop_a_in_bat, 3000, {}, adc_batCalibrated, adc_batCalibrated, 3000, 3000},
        {"plug-in unchanged", e_iop_a_in_plugin1, 1234, {}, adc_sig_plugin1, adc_sig_plugin1, 1234, 1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Replaces the whole map, so the previous row's overrides are gone.
        s_params = row.params;
        T_raw raw;
        raw.a[row.input] = row.raw;
        scan(raw);
        // Only the conversion runs here; filters and published items play no part, so rows do not
        // influence each other through old samples.
        adc_100ms();
        EXPECT_EQ(row.signal(0), row.want_signal);
        EXPECT_EQ(row.calibrated(0), row.want_calibrated);
    }
}

TEST_F(Measure, TotalChlorineAndLevelAreTenthsWithoutCalibration) {
    T_raw raw;
    raw.a[e_iop_a_in_clt] = 1239;
    raw.a[e_iop_a_in_btc_level] = 1239;
    scan(raw);
    adc_100ms();
    // 1239 / 10 is 123.9; the tenth is cut off, not rounded.
    EXPECT_EQ(adc_cltCalibrated(0), 123);
    EXPECT_EQ(adc_btc_level_calibrated(0), 123);
}

TEST_F(Measure, ChlorineRangeSwitchHasHysteresis) {
    struct Step {
        s16_t cl10_raw;
        bool use_cl1;
    };
    // The order matters, as each step starts from the range the one before left. Above 3280 the x1
    // input takes over and stays down to 3080; only 3079 switches back. Hence 3080 gives true on
    // the way down and false afterwards.
    const Step steps[] = {{3280, false}, {3281, true},  {3080, true},
                          {3280, true},  {3079, false}, {3080, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.cl10_raw);
        T_raw raw;
        raw.a[e_iop_a_in_cl10] = step.cl10_raw;
        // 400 x 50 = 20000, a value the x10 input cannot produce in these steps (3281 x 5 =
        // 16405), so the checks show which input was used. While x1 is in use, the x10 functions
        // return its reading.
        raw.a[e_iop_a_in_cl1] = 400;
        scan(raw);
        adc_100ms();
        EXPECT_EQ(adc_use_cl1() == TRUE, step.use_cl1);
        if (step.use_cl1) {
            EXPECT_EQ(adc_cl10Calibrated(0), adc_cl1Calibrated(0));
            EXPECT_EQ(adc_cl10Raw(0), adc_cl1Raw(0));
            EXPECT_EQ(adc_cl10Raw(0), 20000);
        } else {
            EXPECT_EQ(adc_cl10Raw(0), step.cl10_raw * 5);
        }
    }
}

// ---- Filter, steadying and the temperature average -----------------------------------

TEST(MeasureFilter, TrimmedMeanTable) {
    struct Row {
        const char* label;
        std::vector<s32_t> inputs;
        s32_t want;
    };
    std::vector<s32_t> ramp, negative_ramp, spike(19, 700), ties(20, 5);
    for (int k = 1; k <= 20; k++) {
        ramp.push_back(k);
        negative_ramp.push_back(-k);
    }
    spike.push_back(999);
    ties[0] = ties[1] = 0;
    // The ring holds 20 values; the three lowest and three highest are dropped and the other 14
    // averaged. For the ramp, 4 to 17 add up to 147, and 147 / 14 = 10.5 rounds away from zero to
    // 11, or to -11 for the negative one. The single 999 and the two zeros fall among the dropped
    // values.
    const Row rows[] = {
        {"one value fills the ring", {640}, 640},
        {"ramp: mean of 4..17", ramp, 11},
        {"negative ramp mirrors the positive one", negative_ramp, -11},
        {"constant negative value", std::vector<s32_t>(20, -10), -10},
        {"one spike among nineteen", spike, 700},
        {"two low values among ties", ties, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        T_filterBuffer b;
        filterBuffer_init(&b);
        for (s32_t v : row.inputs) {
            filterBuffer_setValue(&b, v);
        }
        EXPECT_EQ(filterBuffer_getFilteredValue(&b), row.want);
    }
}

TEST(MeasureFilter, StepPassesOnlyOnceItHoldsTheMiddle) {
    T_filterBuffer b;
    filterBuffer_init(&b);
    // The first value fills all 20 places, so the step starts from a full ring of 700.
    filterBuffer_setValue(&b, 700);
    std::vector<s32_t> seen;
    for (int k = 0; k < 20; k++) {
        filterBuffer_setValue(&b, 800);
        // seen[k] is the result after k + 1 new values. With four of them one 800 is averaged, (13
        // x 700 + 800) / 14 = 707; with sixteen, one 700 is still left, which gives 793.
        seen.push_back(filterBuffer_getFilteredValue(&b));
    }
    EXPECT_EQ(seen[2], 700); // three new values are trimmed away
    EXPECT_GT(seen[3], 700); // the fourth takes part
    EXPECT_LT(seen[15], 800);
    EXPECT_EQ(seen[16], 800); // seventeen: the old ones are all trimmed
    for (size_t k = 1; k < seen.size(); k++) {
        EXPECT_GE(seen[k], seen[k - 1]);
    }
}

TEST(MeasureFilter, SteadyingTable) {
    struct Row {
        s16_t previous;
        s32_t filtered, scale;
        s16_t want;
    };
    // At scale 1 a difference of one is held back (700 to 701 stays 700), except in the two rows
    // where the new value is a multiple of ten, 710 and 700. A difference of two moves by one, and
    // four or more is taken at once. At scale 10 a difference of one passes.
    const Row rows[] = {
        {700, 700, 1, 700}, {700, 701, 1, 700}, {709, 710, 1, 710}, {700, 702, 1, 701},
        {700, 698, 1, 699}, {700, 704, 1, 704}, {700, 699, 1, 700}, {701, 700, 1, 700},
        {700, 690, 1, 690}, {50, 51, 10, 51},   {50, 49, 10, 49},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.previous) + " -> " + std::to_string(row.filtered));
        EXPECT_EQ(measure_steady(row.previous, row.filtered, row.scale), row.want);
    }
}

TEST(MeasureFilter, TemperatureAverageRestartsAfterAnOffsetChange) {
    T_t_filter_buffer b;
    t_filter_buffer_init(&b);
    // Start counts as a change: 101 rounds of single samples.
    for (int k = 1; k <= 101; k++) {
        t_filter_buffer_add_value(&b, k, 0);
        ASSERT_EQ(b.filtered_value, k) << k;
    }
    // The last single sample opens the average: (101 + 0) / 2 = 50.5, cut to 50.
    t_filter_buffer_add_value(&b, 0, 0);
    EXPECT_EQ(b.filtered_value, 50);
    // A full window of 600 samples, then half of it replaced.
    for (int k = 0; k < 600; k++) {
        t_filter_buffer_add_value(&b, 100, 0);
    }
    EXPECT_EQ(b.filtered_value, 100);
    // Half of the 600 places now hold 200 and half 100, hence 150.
    for (int k = 0; k < 300; k++) {
        t_filter_buffer_add_value(&b, 200, 0);
    }
    EXPECT_EQ(b.filtered_value, 150);
    for (int k = 0; k < 101; k++) {
        // The third argument is the offset. Its change from 0 to 5 discards the window, and 101
        // samples pass unaveraged again, although the old window was full.
        t_filter_buffer_add_value(&b, 300 + k, 5);
        ASSERT_EQ(b.filtered_value, 300 + k) << k;
    }
    t_filter_buffer_add_value(&b, 0, 5);
    // The last of them, 400, opens the new average: (400 + 0) / 2.
    EXPECT_EQ(b.filtered_value, 200);
}

// ---- Measurement rounds --------------------------------------------------------------

TEST_F(Measure, CalmPoolIsPublishedFromTheFirstRound) {
    // One round is enough because the first sample fills the filters. For T1 the signal 9989 gives
    // 250 + (9989 x 125 - 1250000) / 1000, where the fraction -1.375 is cut to -1, hence 249.
    rounds(T_raw{}, 1);
    const std::vector<std::pair<T_Hmi_item_id, s16_t>> want = {
        {e_num_ph, 700},
        {e_num_ph_lower_cal_var, 700},
        {e_num_mv, 700},
        {e_num_cl, 100},
        {e_num_cl1, 100},
        {e_num_clt, 100},
        {e_num_clc, 0},
        {e_num_btc_level, 200},
        {e_num_t1, 249},
        {e_num_t2, 249},
        {e_num_bat, 300},
        {e_num_cl_cal_signal, 5000},
        {e_num_hw_cal_ph_7, 700},
        {e_num_hw_cal_mv_600, 700},
        {e_num_hw_cal_cl10_1, 1000},
        {e_num_hw_cal_t1_25, 249},
        {e_num_cl_act, 75},
    };
    for (const auto& [id, value] : want) {
        EXPECT_EQ(item(id), value) << id;
    }
    EXPECT_EQ(measure_ph(0), 700);
    EXPECT_EQ(measure_t1(0), 249);
}

TEST_F(Measure, ClampsAndLimits) {
    struct Row {
        const char* label;
        E_iop_a_in input;
        s16_t raw;
        T_Hmi_item_id id;
        s16_t want;
    };
    // Chlorine is not held at 999 here: a signal of 5000 reads 100 in the calm pool, so the slope
    // is 5000 and 32767 x 100 / 5000 gives 655. Temperatures keep their sign, while the other
    // quantities with a lower limit stop at 0.
    const Row rows[] = {
        {"pH below 0", e_iop_a_in_ph, 0, e_num_ph, 0},
        {"pH above 9.99", e_iop_a_in_ph, 3300, e_num_ph, 999},
        {"pH raw out of range", e_iop_a_in_ph, -32768, e_num_ph, 0},
        {"chlorine bad reading: 32767 x 100 / slope", e_iop_a_in_cl1, 32767, e_num_cl1, 655},
        {"temperature out of range", e_iop_a_in_te1, 32767, e_num_t1, 999},
        {"temperature below 0 kept", e_iop_a_in_te1, -200, e_num_t1, -10},
        {"total chlorine below 0", e_iop_a_in_clt, 0, e_num_clt, 0},
        {"level below 0", e_iop_a_in_btc_level, 0, e_num_btc_level, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Empties the filters, so that the row's single round fills them with its extreme value.
        // After the previous row's samples, one new value would be trimmed away as a spike.
        measure_init();
        iop_a_in_register_callback(nullptr);
        T_raw raw;
        raw.a[row.input] = row.raw;
        rounds(raw, 1);
        EXPECT_EQ(item(row.id), row.want);
    }
}

TEST_F(Measure, ZeroSlopeHoldsTheRangeLimitInsteadOfDividing) {
    // All four slopes are divisors. With 0 the result goes to the end of the range the signal
    // points to: pH falls to 0, the others rise to 999.
    for (T_Hmi_item_id slope : {e_num_ph_slope, e_num_cl_slope, e_num_clt_slope, e_num_btc_slope}) {
        s_params[slope] = 0;
    }
    T_raw raw;
    raw.a[e_iop_a_in_ph] = 0; // a positive signal: pH would fall steeply
    rounds(raw, 1);
    EXPECT_EQ(item(e_num_ph), 0);
    EXPECT_EQ(item(e_num_cl), 999);
    EXPECT_EQ(item(e_num_clt), 999);
    EXPECT_EQ(item(e_num_btc_level), 999);
}

TEST_F(Measure, SpikeIsRejectedAndStepIsFollowed) {
    rounds(T_raw{}, 5);
    T_raw spike;
    spike.a[e_iop_a_in_ph] = 0;
    // One sample of 0 among nineteen calm ones is dropped by the trimmed mean.
    rounds(spike, 1);
    EXPECT_EQ(item(e_num_ph), 700);
    T_raw step;
    step.a[e_iop_a_in_ph] = 2000; // pH 5.83
    // Twenty rounds replace the whole ring, the spike included; seventeen would already outvote
    // the old values.
    rounds(step, 20);
    EXPECT_EQ(item(e_num_ph), 583);
}

TEST_F(Measure, TemperatureSensorTypeAndNoiseFilter) {
    Hmi_Enum_set_value_id(0, e_enum_t1_sensor, e_enum_val_no_sensor);
    T_raw raw;
    raw.a[e_iop_a_in_te1] = 2500;
    rounds(raw, 1);
    const s32_t c = adc_t1Calibrated(0);
    // Without a sensor type the line runs through 0 at a signal of 10000, with 26.0 degrees per
    // 1000; the KTY83 line gives 25.0 degrees there. The second check makes sure the two differ
    // for this reading, so the first one means something.
    EXPECT_EQ(item(e_num_t1), (c * 260 - 2600000) / 1000);
    EXPECT_NE(item(e_num_t1), 250 + (c * 125 - 1250000) / 1000);
    Hmi_Enum_set_value_id(0, e_enum_t1_sensor, e_enum_val_kty83);
    Hmi_Enum_set_value_id(0, e_enum_t2_noise_filter, e_enum_val_yes);
    measure_init();
    iop_a_in_register_callback(nullptr);
    // 101 samples pass singly and the last of them opens the window, so after 700 rounds it holds
    // exactly 600 samples.
    rounds(raw, 700); // past the restart after start, the window full
    raw.a[e_iop_a_in_te2] = 1700;
    // Thirty rounds carry the trimmed mean fully to the new reading, but they are only 30 of the
    // 600 samples in the average, a twentieth of the change.
    rounds(raw, 30); // the steadied value moves, the one-minute average barely
    EXPECT_GE(measure_t2(0), 258);
    EXPECT_LE(item(e_num_t2), 251);
    EXPECT_GE(item(e_num_t2), 249);
    // T1 has its noise filter off, so the published and the steadied value agree.
    EXPECT_EQ(item(e_num_t1), measure_t1(0));
}

TEST_F(Measure, ActiveChlorineShareTable) {
    struct Row {
        s16_t ph, want;
    };
    // The share is interpolated between points half a pH unit apart and cut to a whole number. At
    // 7.20 it is 75 - 25 x 20 / 50 = 65; at 7.01 it is 74.5, hence 74. From 9.50 on it stays 0.
    const Row rows[] = {{550, 100}, {551, 99}, {600, 95}, {601, 94}, {650, 90}, {700, 75}, {701, 74},
                        {720, 65},  {750, 50}, {800, 25}, {850, 10}, {900, 5},  {950, 0},  {960, 0}};
    // With chlorine at 1.00 mg/l the result equals the percentage. Variables are indexed by the id
    // less 4000.
    dataserver_set_num_var(e_num_cl - 4000, 100);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ph);
        dataserver_set_num_var(e_num_ph - 4000, row.ph);
        // Works on the stored pH and chlorine without a measurement round, and both returns the
        // result and publishes it.
        EXPECT_EQ(measure_get_cl_act(), row.want);
        EXPECT_EQ(item(e_num_cl_act), row.want);
    }
}

TEST_F(Measure, ConductivityOnlyFromTheConductivityModule) {
    // Marker values: they must survive a round as long as no conductivity module has been
    // reported, while the plug-in signal itself is published all the same.
    dataserver_set_num_var(e_num_cond - 4000, 77);
    dataserver_set_num_var(e_num_salt_level - 4000, 33);
    T_raw raw;
    raw.a[e_iop_a_in_plugin1] = 1500;
    rounds(raw, 1);
    EXPECT_EQ(item(e_num_cond), 77);
    EXPECT_EQ(item(e_num_salt_level), 33);
    EXPECT_EQ(item(e_num_sig_plugin1), 1500);
    feed(e_type_plugin, 2, e_iop_plugin_cond);
    rounds(raw, 1);
    EXPECT_EQ(item(e_num_cond), 100);      // 1500 x 10 / 3 / 50
    EXPECT_EQ(item(e_num_salt_level), 60); // 100 x 3000 / 5000
    raw.a[e_iop_a_in_plugin1] = 9000;      // beyond the module's range
    // The filter still holds samples of 1500, among which a single 9000 would be trimmed away; a
    // fresh start lets it through to the limit of 3300.
    measure_init();
    iop_a_in_register_callback(nullptr);
    rounds(raw, 1);
    EXPECT_EQ(item(e_num_sig_plugin1), 3300);
}

} // namespace
