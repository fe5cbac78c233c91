// All arithmetic is integer with truncating division. Every result is narrowed to 16 bits by
// saturation rather than wrap-around, so a reading outside the converter's range ends at a
// range limit (which the measurement clamps) instead of turning into an unrelated number,
// and a divisor that a setting can make 0 gives the limit on the dividend's side.
#include "adc_if.h"

#include <cstdint>

#include "dataserver_if.h"
#include "iop_if.h"

namespace {

using s64_t = std::int64_t;

// Input values as last copied by adc_readAll. The conversions only read this record, so the range
// switch can still see the true cl10 reading after the cl10 signals have been replaced by cl1.
T_adc_data adc_rawData;
T_adc_data adc_rawSignal;
T_adc_data adc_calibratedSignal;
boolean_t use_cl1 = FALSE;
T_adc_param_reader param_reader = nullptr;

// Subtracted from an item id to get the index dataserver_get_num takes: id 3005 reads number 5.
constexpr s16_t NUM_PARAM_BASE = 3000;

// Pairs a record field with its input, so a further input needs only a table row and a field in
// T_adc_data.
struct T_adc_channel {
    s16_t T_adc_data::*field;
    E_iop_a_in input;
};

const T_adc_channel c_adc_channels[] = {
    {&T_adc_data::ph, e_iop_a_in_ph},
    {&T_adc_data::mv, e_iop_a_in_mv},
    {&T_adc_data::cl1, e_iop_a_in_cl1},
    {&T_adc_data::cl10, e_iop_a_in_cl10},
    {&T_adc_data::clt, e_iop_a_in_clt},
    {&T_adc_data::t1, e_iop_a_in_te1},
    {&T_adc_data::t2, e_iop_a_in_te2},
    {&T_adc_data::t3, e_iop_a_in_te3},
    {&T_adc_data::bat, e_iop_a_in_bat},
    {&T_adc_data::sig_plugin0, e_iop_a_in_plugin0},
    {&T_adc_data::sig_plugin1, e_iop_a_in_plugin1},
    {&T_adc_data::sig_plugin2, e_iop_a_in_plugin2},
    {&T_adc_data::btc_level, e_iop_a_in_btc_level},
};

// Examples: 40000 becomes 32767, -40000 becomes -32768, and 1234 stays 1234.
s16_t sat16(s64_t v) {
    return static_cast<s16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
}

// n / d, with a zero divisor read as an infinitely steep scale.
s64_t div_guarded(s64_t n, s64_t d) {
    // The result takes the sign of n, and 0 / 0 gives 0. With a zero divisor the result already
    // fits 16 bits; an ordinary quotient may not, so callers still pass it through sat16.
    if (d == 0) {
        return n > 0 ? INT16_MAX : (n < 0 ? INT16_MIN : 0);
    }
    return n / d;
}

struct T_chlorine_amp {
    T_Hmi_item_id r_in, r_loop, offset, factor;
};
constexpr T_chlorine_amp c_amp_x1 = {e_num_clx1_r_in, e_num_clx1_r_loop, e_num_hw_cal_offset_cl1,
                                     e_num_hw_cal_factor_cl1};
constexpr T_chlorine_amp c_amp_x10 = {e_num_clx10_r_in, e_num_clx10_r_loop, e_num_hw_cal_offset_cl10,
                                      e_num_hw_cal_factor_cl10};

// Scales a raw reading by the two resistor items, then applies the factory calibration. The
// product is formed in 64 bits before the division by 3300, so nothing is lost there: r = 1000,
// r_in = 10 and r_loop = 500 give 500000 / 500 = 1000. The calibrated value starts from the
// saturated signal, and the factor is in thousandths: factor 1100 and offset 20 turn 1000 into
// 1120.
void convert_chlorine(const T_chlorine_amp& amp, s16_t r, s16_t* p_signal, s16_t* p_calibrated) {
    const s64_t current = static_cast<s64_t>(r) * adc_get_param(amp.r_in) * 165000 / 3300;
    *p_signal = sat16(div_guarded(current, adc_get_param(amp.r_loop)));
    *p_calibrated =
        sat16(adc_get_param(amp.offset) + static_cast<s64_t>(*p_signal) * adc_get_param(amp.factor) / 1000);
}

struct T_temp_channel {
    s16_t T_adc_data::*field;
    s64_t a, b, c; // R = (a + b r) / (c - 6 r)
    T_Hmi_item_id offset, factor;
};
const T_temp_channel c_temp_channels[] = {
    {&T_adc_data::t1, 730889547, 83333, 1012556, e_num_hw_cal_offset_t1, e_num_hw_cal_factor_t1},
    {&T_adc_data::t2, 730889547, 83333, 1012556, e_num_hw_cal_offset_t2, e_num_hw_cal_factor_t2},
    {&T_adc_data::t3, 486343697, 84381, 679325, e_num_hw_cal_offset_t3, e_num_hw_cal_factor_t3},
};

// Works in two steps, reading to resistance and resistance to signal. For t1 with r = 0: 730889547
// / 1012556 = 721, x = 7210, and 7210 * 63400 / 56190 = 8135. The resistance is truncated before
// it is multiplied by 10, so x moves in steps of 10.
void convert_temperature(const T_temp_channel& t) {
    const s64_t r = adc_rawData.*t.field;
    const s64_t resistance = div_guarded(t.a + t.b * r, t.c - 6 * r);
    // Saturating x also bounds the next divisor: x is at most 32767, so 63400 - x never falls
    // below 30633.
    const s64_t x = sat16(resistance * 10);
    const s16_t s = sat16(div_guarded(x * 63400, 63400 - x));
    adc_rawSignal.*t.field = s;
    // 32 bits are enough here, since the product of two 16-bit values is at most 2^30.
    adc_calibratedSignal.*t.field = sat16(static_cast<s32_t>(adc_get_param(t.offset)) +
                                          static_cast<s32_t>(adc_get_param(t.factor)) * s / 1000);
}

} // namespace

// An installed reader takes the full item id; the store is asked with the reduced index. value
// starts at 0, so a read that leaves it untouched yields 0, which is one way a divisor such as
// r_loop can be 0.
s16_t adc_get_param(T_Hmi_item_id id) {
    if (param_reader != nullptr) {
        return param_reader(id);
    }
    s16_t value = 0;
    dataserver_get_num(static_cast<s16_t>(id - NUM_PARAM_BASE), &value);
    return value;
}

void adc_set_param_reader(T_adc_param_reader reader) {
    param_reader = reader;
}

// Resets only the range choice; the three records keep their contents until the next adc_100ms.
void adc_init() {
    use_cl1 = FALSE;
}

void adc_readAll() {
    for (const T_adc_channel& c : c_adc_channels) {
        adc_rawData.*c.field = iop_a_in_get_value(c.input);
    }
}

// Order matters: the inputs are copied first, and both chlorine channels are converted before the
// range switch may overwrite the cl10 results. The records are updated field by field, so a reader
// without the lock could see a mix of two scans.
void adc_100ms() {
    adc_readAll();
    const T_adc_data& r = adc_rawData;
    T_adc_data& s = adc_rawSignal;
    T_adc_data& c = adc_calibratedSignal;

    // pH: the factory offset is added before the factor.
    const s64_t q = static_cast<s64_t>(r.ph) * -7095 / 3300;
    // A rising reading lowers the signal: raw 1000 gives q = -2150 and a signal of 2850. With
    // offset 50 and factor 1100 the calibrated value is 2900 * 1100 / 1000 = 3190.
    s.ph = sat16(q + 5000);
    c.ph = sat16((5000 + adc_get_param(e_num_hw_cal_offset_ph) + q) * adc_get_param(e_num_hw_cal_factor_ph) /
                 1000);

    // Redox: the factory offset is added after the factor.
    s.mv = sat16(static_cast<s64_t>(r.mv) * 10000 / 3300);
    // Example: signal 10000, factor 900 and offset 50 give 9050.
    c.mv = sat16(adc_get_param(e_num_hw_cal_offset_mv) +
                 static_cast<s64_t>(s.mv) * adc_get_param(e_num_hw_cal_factor_mv) / 1000);

    convert_chlorine(c_amp_x1, r.cl1, &s.cl1, &c.cl1);
    // Signal and calibrated value are tested separately, because a negative offset can push only
    // the calibrated one below 0: signal 10 with offset -20 and factor 1000 gives -10, stored as
    // 32767. This comes before the copy into cl10 below, which therefore carries the marker too.
    if (s.cl1 < 0) {
        s.cl1 = ADC_CL_BAD_READING;
    }
    if (c.cl1 < 0) {
        c.cl1 = ADC_CL_BAD_READING;
    }
    convert_chlorine(c_amp_x10, r.cl10, &s.cl10, &c.cl10);
    // Hysteresis on the raw reading: 3281 selects cl1, readings from 3080 to 3280 keep the present
    // choice, and 3079 returns to cl10. A single threshold would make the channel flip on noise.
    if (!use_cl1 && r.cl10 > ADC_CL10_SWITCH) {
        use_cl1 = TRUE;
    } else if (use_cl1 && r.cl10 <= ADC_CL10_BACK) {
        use_cl1 = FALSE;
    }
    // Downstream chlorine is read from the cl10 fields only.
    if (use_cl1) {
        s.cl10 = s.cl1;
        c.cl10 = c.cl1;
    }

    // There is no factory calibration for these two, so both records get the same value. Dividing
    // by 10 only shrinks the number, so no saturation is needed.
    s.clt = c.clt = static_cast<s16_t>(r.clt / 10);
    s.btc_level = c.btc_level = static_cast<s16_t>(r.btc_level / 10);

    for (const T_temp_channel& t : c_temp_channels) {
        convert_temperature(t);
    }

    s.bat = c.bat = r.bat;
    s.sig_plugin0 = c.sig_plugin0 = r.sig_plugin0;
    s.sig_plugin1 = c.sig_plugin1 = r.sig_plugin1;
    s.sig_plugin2 = c.sig_plugin2 = r.sig_plugin2;
}

boolean_t adc_use_cl1() {
    return use_cl1;
}

s16_t adc_phCalibrated(s16_t) {
    return adc_calibratedSignal.ph;
}
s16_t adc_mvCalibrated(s16_t) {
    return adc_calibratedSignal.mv;
}
s16_t adc_cl1Calibrated(s16_t) {
    return adc_calibratedSignal.cl1;
}
s16_t adc_cl10Calibrated(s16_t) {
    return adc_calibratedSignal.cl10;
}
s16_t adc_cltCalibrated(s16_t) {
    return adc_calibratedSignal.clt;
}
s16_t adc_t1Calibrated(s16_t) {
    return adc_calibratedSignal.t1;
}
s16_t adc_t2Calibrated(s16_t) {
    return adc_calibratedSignal.t2;
}
s16_t adc_t3Calibrated(s16_t) {
    return adc_calibratedSignal.t3;
}
s16_t adc_batCalibrated(s16_t) {
    return adc_calibratedSignal.bat;
}
s16_t adc_btc_level_calibrated(s16_t) {
    return adc_calibratedSignal.btc_level;
}
s16_t adc_cl1SignalCalibrated(s16_t) {
    return adc_calibratedSignal.cl1;
}
s16_t adc_phSignalCalibrated(s16_t) {
    return static_cast<s16_t>(adc_calibratedSignal.ph / 10);
}
// "Raw" in these getters means uncalibrated: they return the converted signal in adc_rawSignal,
// not the input reading in adc_rawData. The factory calibration in cal.cpp is computed from them.
s16_t adc_phRaw(s16_t) {
    return adc_rawSignal.ph;
}
s16_t adc_mvRaw(s16_t) {
    return adc_rawSignal.mv;
}
s16_t adc_cl1Raw(s16_t) {
    return adc_rawSignal.cl1;
}
s16_t adc_cl10Raw(s16_t) {
    return adc_rawSignal.cl10;
}
s16_t adc_t1Raw(s16_t) {
    return adc_rawSignal.t1;
}
s16_t adc_t2Raw(s16_t) {
    return adc_rawSignal.t2;
}
s16_t adc_t3Raw(s16_t) {
    return adc_rawSignal.t3;
}
s16_t adc_phSignalRaw(s16_t) {
    return static_cast<s16_t>(adc_rawSignal.ph / 10);
}
s16_t adc_sig_plugin0(s16_t) {
    return adc_calibratedSignal.sig_plugin0;
}
s16_t adc_sig_plugin1(s16_t) {
    return adc_calibratedSignal.sig_plugin1;
}
s16_t adc_sig_plugin2(s16_t) {
    return adc_calibratedSignal.sig_plugin2;
}
