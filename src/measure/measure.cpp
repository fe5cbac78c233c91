// Every value takes the same path: user calibration, clamp, trimmed mean, steadying, items.
// The rounds are tables of item ids per channel; the arithmetic is integer with truncating
// division and 32-bit intermediates. A slope that is 0 (a calibration can write one) is
// read as an infinitely steep scale: the value ends at a range limit and the fault is logged
// once, so the link thread never divides by zero.
#include "measure_if.h"

#include <cstdint>
#include <utility>

#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Log_if.h"
#include "adc_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"

namespace {

using s64_t = std::int64_t;

// Subtracted from an item id to get the index of the numeric variable in the data server; publish
// and measure_get_cl_act must use the same base.
constexpr s16_t NUM_VAR_BASE = 4000;
// Both limits do double duty: the round clamps values to them before filtering, and
// measure_at_range_edge compares published values with them, so a change here moves both.
constexpr s32_t MEASURE_MIN = 0;
constexpr s32_t MEASURE_MAX = 999;
// Lowest temperature a pool sensor reports (the temperature items' lower limit); a shorted
// sensor reads far below it.
constexpr s32_t MEASURE_T_MIN = -500;
constexpr s32_t PLUGIN_MAX = 3300;
// The minimum number of values at or below and at or above a value for it to count: the
// three lowest and the three highest drop out.
constexpr int TRIM_RANK = 4;

// One trimmed-mean ring per steadied value or signal. t_avg has no names: its index is the row of
// c_temps.
struct T_buffers {
    T_filterBuffer ph, mv, cl1, cl10, sig_cl10, clt, sig_clt, btc_level, sig_btc_level, t1, t2, t3, bat;
    T_filterBuffer sig_plugin[IOP_NO_OF_PLUGIN_SLOTS];
    T_t_filter_buffer t_avg[3];
};
T_buffers buffers;
// Each field that filter_and_steady writes is also its memory: the next round steadies against it,
// so writing it elsewhere would change what is published next.
T_measureValues values;
// Bits stay set until measure_init, so a slope that is corrected and becomes 0 again is not logged
// a second time.
unsigned zero_slope_logged = 0; // one bit per slope item index below

void publish(std::initializer_list<T_Hmi_item_id> ids, s16_t value) {
    for (T_Hmi_item_id id : ids) {
        dataserver_set_num_var(static_cast<s16_t>(id - NUM_VAR_BASE), value);
    }
}

s32_t clamp(s32_t v, s32_t lo, s32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// n / slope item; a slope of 0 gives the 16-bit limit on the dividend's side.
s32_t div_slope(s32_t n, T_Hmi_item_id slope_id) {
    // The position in this table is the bit number in zero_slope_logged. A slope item missing here
    // would still get the limit value, but without a log entry.
    static const T_Hmi_item_id c_slopes[] = {e_num_ph_slope, e_num_cl_slope, e_num_clt_slope,
                                             e_num_btc_slope};
    const s32_t slope = adc_get_param(slope_id);
    if (slope != 0) {
        return n / slope;
    }
    for (unsigned k = 0; k < sizeof c_slopes / sizeof c_slopes[0]; k++) {
        if (c_slopes[k] == slope_id && !(zero_slope_logged & (1u << k))) {
            zero_slope_logged |= 1u << k;
            log_error_("slope item %d is 0: value held at its range limit (%s)\n", static_cast<int>(slope_id),
                       "measure_100ms");
        }
    }
    // The callers add their offset and clamp afterwards, so 32767 ends as 999 and -32768 as 0. A
    // dividend of 0 gives 0, which leaves just the offset terms.
    return n > 0 ? INT16_MAX : (n < 0 ? INT16_MIN : 0);
}

// Filter, steady against the last published value, store it there and return it.
s16_t filter_and_steady(T_filterBuffer* p_buffer, s32_t value, s16_t* p_published, s32_t scale = 1) {
    // The value has to enter the ring before the mean is read: the first value after a start fills
    // the whole ring, and reading earlier would average zeros.
    filterBuffer_setValue(p_buffer, value);
    *p_published = measure_steady(*p_published, filterBuffer_getFilteredValue(p_buffer), scale);
    return *p_published;
}

// Limits the value before it enters the filter, so a wild reading weighs no more than a range
// limit and the cast to 16 bits cannot lose anything.
s16_t clamped(s32_t v) {
    return static_cast<s16_t>(clamp(v, MEASURE_MIN, MEASURE_MAX));
}

// Tenths of a degree from a temperature signal on the KTY83 scale.
s16_t kty83_tenths(s32_t signal) {
    // Signal 10000 is 25.0 degrees and each 8 counts are one tenth: 10800 gives 100000 / 1000 +
    // 250 = 350, or 35.0 degrees.
    return static_cast<s16_t>((signal * 125 - 1250000) / 1000 + 250);
}

// Member pointers pick the channel's field in values and its ring in buffers, so one loop serves
// the three temperature channels.
struct T_temp_items {
    s16_t (*calibrated)(s16_t);
    s16_t (*raw)(s16_t);
    s16_t T_measureValues::*field;
    T_filterBuffer T_buffers::*buffer;
    T_Hmi_item_id offset, sensor, noise_filter;
    T_Hmi_item_id value, cal_var, raw0, raw25, raw50;
};
const T_temp_items c_temps[] = {
    {adc_t1Calibrated, measure_t1Raw, &T_measureValues::t1, &T_buffers::t1, e_num_t1_offset, e_enum_t1_sensor,
     e_enum_t1_noise_filter, e_num_t1, e_num_t1_cal_var, e_num_hw_cal_t1_0, e_num_hw_cal_t1_25,
     e_num_hw_cal_t1_50},
    {adc_t2Calibrated, measure_t2Raw, &T_measureValues::t2, &T_buffers::t2, e_num_t2_offset, e_enum_t2_sensor,
     e_enum_t2_noise_filter, e_num_t2, e_num_t2_cal_var, e_num_hw_cal_t2_0, e_num_hw_cal_t2_25,
     e_num_hw_cal_t2_50},
    {adc_t3Calibrated, measure_t3Raw, &T_measureValues::t3, &T_buffers::t3, e_num_t3_offset, e_enum_t3_sensor,
     e_enum_t3_noise_filter, e_num_t3, e_num_t3_cal_var, e_num_hw_cal_t3_0, e_num_hw_cal_t3_25,
     e_num_hw_cal_t3_50},
};

E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    return hmi_item::choice(id, e_enum_val_min);
}

void measure_temperatures() {
    for (int k = 0; k < 3; k++) {
        const T_temp_items& t = c_temps[k];
        const s32_t c = t.calibrated(0);
        // Read once per round, so that the value and the long average below work with the same
        // offset.
        const s16_t offset = adc_get_param(t.offset);
        // The two scales differ in slope and zero point: signal 10000 means 25.0 degrees for the
        // KTY83 and 0.0 for the other. On the second scale 10385 gives 100100 / 1000 = 100, or
        // 10.0 degrees.
        s32_t value = enum_value(t.sensor) == e_enum_val_kty83 ? offset + 250 + (c * 125 - 1250000) / 1000
                                                               : offset + (c * 260 - 2600000) / 1000;
        value = clamp(value, INT16_MIN, MEASURE_MAX); // no lower limit: below 0 degrees is real
        const s16_t steady = filter_and_steady(&(buffers.*t.buffer), value, &(values.*t.field));
        // Fed even while the noise filter is switched off, so that switching it on shows an
        // average already built up. The input is the steadied value, not the signal.
        t_filter_buffer_add_value(&buffers.t_avg[k], steady, offset);
        const s16_t shown = enum_value(t.noise_filter) == e_enum_val_yes
                                ? static_cast<s16_t>(buffers.t_avg[k].filtered_value)
                                : steady;
        publish({t.value, t.cal_var}, shown);
        publish({t.raw0, t.raw25, t.raw50}, t.raw(0));
    }
}

// This table and the two after it run in parallel, indexed by the slot counted from 0; a new slot
// needs an entry in each.
const T_Hmi_item_id c_plugin_items[IOP_NO_OF_PLUGIN_SLOTS] = {e_num_sig_plugin0, e_num_sig_plugin1,
                                                              e_num_sig_plugin2};
s16_t T_measureValues::*const c_plugin_fields[IOP_NO_OF_PLUGIN_SLOTS] = {
    &T_measureValues::sig_plugin0, &T_measureValues::sig_plugin1, &T_measureValues::sig_plugin2};
s16_t (*const c_plugin_signals[IOP_NO_OF_PLUGIN_SLOTS])(s16_t) = {adc_sig_plugin0, adc_sig_plugin1,
                                                                  adc_sig_plugin2};

} // namespace

void filterBuffer_init(T_filterBuffer* p_buffer) {
    *p_buffer = T_filterBuffer{};
}

void filterBuffer_setValue(T_filterBuffer* p_buffer, s32_t value) {
    // Filling the whole ring with the first value makes the mean right from the first round,
    // instead of climbing from 0 over 20 rounds.
    if (!p_buffer->filled) {
        for (s32_t& v : p_buffer->value) {
            v = value;
        }
        p_buffer->filled = TRUE;
        p_buffer->firstValue = 0;
        p_buffer->lastValue = MEASURE_FILTER_SIZE - 1;
        return;
    }
    p_buffer->lastValue = p_buffer->firstValue;
    p_buffer->value[p_buffer->lastValue] = value;
    // firstValue now points at the oldest entry, the one the next call overwrites; lastValue stays
    // on the newest.
    p_buffer->firstValue = static_cast<u8_t>((p_buffer->firstValue + 1) % MEASURE_FILTER_SIZE);
}

// Ranks each value by counting instead of sorting, so the ring keeps its order in time. With the
// values 1 to 20, 4 to 17 count: sum 147, n 14, result (147 + 7) / 14 = 11. Equal values share
// their rank and can all count, as in a ring of 20 equal ones. The 4th to 17th in order qualify
// whatever the input, so n is at least 14 and the division is defined; this needs a ring of at
// least 7 entries for the present TRIM_RANK.
s32_t filterBuffer_getFilteredValue(const T_filterBuffer* p_buffer) {
    // Twenty 32-bit values can exceed 32 bits in sum.
    s64_t sum = 0;
    s32_t n = 0;
    for (s32_t v : p_buffer->value) {
        int at_or_below = 0;
        int at_or_above = 0;
        for (s32_t w : p_buffer->value) {
            at_or_below += w <= v;
            at_or_above += w >= v;
        }
        if (at_or_below >= TRIM_RANK && at_or_above >= TRIM_RANK) {
            sum += v;
            n++;
        }
    }
    // Rounded half away from zero, so that a constant negative input is its own mean.
    return static_cast<s32_t>((sum < 0 ? sum - n / 2 : sum + n / 2) / n);
}

// Keeps the last digit from flickering. With scale 1 and 700 published, a mean of 701 changes
// nothing, 702 publishes 701, and 703 is taken over at once. With scale 10 a difference of 1
// already counts as 10, so neither damping case applies.
s16_t measure_steady(s16_t previous, s32_t filtered, s32_t scale) {
    const s32_t d = (filtered - previous) * scale;
    if (d == 2 || d == -2) {
        return static_cast<s16_t>(previous + d / 2);
    }
    if (d == 1 || d == -1) {
        // A step of 1 is taken only onto a multiple of ten: 709 goes to 710, while 710 does not go
        // to 711.
        return filtered % 10 == 0 ? static_cast<s16_t>(filtered) : previous;
    }
    return static_cast<s16_t>(clamp(filtered, INT16_MIN, INT16_MAX));
}

void t_filter_buffer_init(T_t_filter_buffer* p_buffer) {
    *p_buffer = T_t_filter_buffer{};
    // No ordinary offset equals this start value, so the first samples go through the same
    // settling as after an offset change.
    p_buffer->last_cal_offset = INT16_MIN;
}

void t_filter_buffer_add_value(T_t_filter_buffer* b, s32_t value, s16_t offset) {
    // While the offset differs from the accepted one, each round empties the average, so
    // filtered_value is just the current sample. Round 101 accepts the offset and its sample
    // becomes the first of the new average. By then the 20-sample ring holds no values made with
    // the old offset, which would otherwise stay in the average for 600 rounds.
    if (offset != b->last_cal_offset) {
        b->no_of_values = 0;
        b->sum = 0;
        b->oldest_value_index = 0;
        b->newest_value_index = 0;
        if (++b->cycles_since_offset_change > MEASURE_T_OFFSET_SETTLE) {
            b->last_cal_offset = offset;
            b->cycles_since_offset_change = 0;
        }
    }
    if (b->no_of_values < MEASURE_T_FILTER_SIZE) {
        b->sum += value;
        b->no_of_values++;
    } else {
        // In a full ring newest_value_index, the next place to write, holds the oldest sample. It
        // must leave the sum before the line below overwrites it.
        b->sum += value - b->value[b->newest_value_index];
    }
    b->value[b->newest_value_index] = value;
    // The count was raised above if it was 0, so this never divides by zero.
    b->filtered_value = b->sum / b->no_of_values;
    b->newest_value_index = static_cast<s16_t>((b->newest_value_index + 1) % MEASURE_T_FILTER_SIZE);
    if (b->newest_value_index == b->oldest_value_index) {
        b->oldest_value_index = static_cast<s16_t>((b->oldest_value_index + 1) % MEASURE_T_FILTER_SIZE);
    }
}

void measure_init() {
    buffers = T_buffers{};
    // Needed after the plain reset: with last_cal_offset left at 0, a channel whose offset is 0
    // would skip the settling.
    for (T_t_filter_buffer& t : buffers.t_avg) {
        t_filter_buffer_init(&t);
    }
    values = T_measureValues{};
    zero_slope_logged = 0;
    adc_init();
    // Registered last, so that the first round finds empty filters and an initialised ADC layer.
    iop_a_in_register_callback(measure_100ms);
}

// The ADC step runs first because the rest of the round reads its signals. Calibrated values are
// filtered, while the raw values for the factory calibration are published as they come.
void measure_100ms() {
    adc_100ms();
    T_buffers& b = buffers;
    T_measureValues& v = values;

    // Hundredths of pH around 7.00, falling as the signal rises: with offset 0 and slope 580, a
    // signal of 580 gives 700 - 58000 / 580 = 600, or pH 6.00.
    const s32_t ph =
        adc_get_param(e_num_ph_offset) + 700 + div_slope(-100 * adc_phCalibrated(0), e_num_ph_slope);
    publish({e_num_ph, e_num_ph_cal_var, e_num_ph_upper_cal_var, e_num_ph_lower_cal_var},
            filter_and_steady(&b.ph, clamped(ph), &v.ph));
    publish({e_num_ph_cal_signal, e_num_ph_upper_cal_signal, e_num_ph_lower_cal_signal},
            adc_phSignalCalibrated(0));
    publish({e_num_hw_cal_ph_6, e_num_hw_cal_ph_7, e_num_hw_cal_ph_8}, measure_phRaw(0));

    const s32_t mv = adc_get_param(e_num_mv_offset) + adc_mvCalibrated(0) / 10;
    publish({e_num_mv, e_num_mv_cal_var}, filter_and_steady(&b.mv, clamped(mv), &v.mv));
    publish({e_num_hw_cal_mv_600, e_num_hw_cal_mv_700, e_num_hw_cal_mv_800}, measure_mvRaw(0));

    // Both chlorine ranges share this offset and slope, so calibrating the item pair moves cl1 and
    // cl10 together.
    const s32_t cl_offset = adc_get_param(e_num_cl_offset);
    const s32_t cl1 = cl_offset + div_slope(adc_cl1Calibrated(0) * 100, e_num_cl_slope);
    publish({e_num_cl1}, filter_and_steady(&b.cl1, clamped(cl1), &v.cl1));
    publish({e_num_cl1_cal_signal}, adc_cl1SignalCalibrated(0));
    publish({e_num_hw_cal_cl1_0, e_num_hw_cal_cl1_1, e_num_hw_cal_cl1_2}, measure_cl1Raw(0));

    const s32_t cl = cl_offset + div_slope(adc_cl10Calibrated(0) * 100, e_num_cl_slope);
    publish({e_num_cl, e_num_cl_cal_var, e_num_cl_upper_cal_var},
            filter_and_steady(&b.cl10, clamped(cl), &v.cl10));
    publish({e_num_cl_lower_cal_var, e_num_cl_lower_cal_signal}, 0);
    publish({e_num_hw_cal_cl10_0, e_num_hw_cal_cl10_1, e_num_hw_cal_cl10_2}, measure_cl10Raw(0));
    // Not clamped to 0..999 like the value: this is a signal, limited only to 16 bits by the
    // steadying.
    publish({e_num_cl_cal_signal, e_num_cl_upper_cal_signal},
            filter_and_steady(&b.sig_cl10, adc_cl10Calibrated(0), &v.sig_cl10));

    // A signal of 400 is the zero point, where only the offset remains. Signal 900 with slope 250
    // and offset 0 gives (90000 - 40000) / 250 = 200.
    const s32_t clt =
        adc_get_param(e_num_clt_offset) + div_slope(100 * adc_cltCalibrated(0) - 40000, e_num_clt_slope);
    publish({e_num_clt, e_num_clt_cal_var}, filter_and_steady(&b.clt, clamped(clt), &v.clt));
    // Must follow both chlorine rounds, as it takes the values just published, so the three shown
    // figures agree: 150 and 120 give 30. It stays at 0 when cl10 is the larger.
    publish({e_num_clc}, static_cast<s16_t>(v.cl10 > v.clt ? 0 : v.clt - v.cl10));
    publish({e_num_clt_cal_signal}, filter_and_steady(&b.sig_clt, adc_cltCalibrated(0), &v.sig_clt));

    // Same zero point of 400, but a factor of 1000: signal 1200 with slope 1600 and offset 0 gives
    // 800000 / 1600 = 500.
    const s32_t btc = adc_get_param(e_num_btc_offset) +
                      div_slope(1000 * adc_btc_level_calibrated(0) - 400000, e_num_btc_slope);
    publish({e_num_btc_level, e_num_btc_cal_var},
            filter_and_steady(&b.btc_level, clamped(btc), &v.btc_level, 10));
    publish({e_num_btc_cal_signal},
            filter_and_steady(&b.sig_btc_level, adc_btc_level_calibrated(0), &v.sig_btc_level));

    measure_temperatures();

    publish({e_num_bat}, filter_and_steady(&b.bat, clamped(adc_batCalibrated(0) / 10), &v.bat));

    for (int k = 0; k < IOP_NO_OF_PLUGIN_SLOTS; k++) {
        const s32_t signal = clamp(c_plugin_signals[k](0), 0, PLUGIN_MAX);
        const s16_t shown = filter_and_steady(&b.sig_plugin[k], signal, &(v.*c_plugin_fields[k]));
        publish({c_plugin_items[k]}, shown);
        // Slots count from 1 there and from 0 here. Passing the steadied signal keeps the values
        // derived from it steady too.
        measure_set_plugin_var(static_cast<s16_t>(k + 1), shown);
    }
}

void measure_set_plugin_var(s16_t slot, s16_t signal) {
    // With another module in the slot both items keep what they held before.
    if (iop_plugin_get_module_type(slot) != e_iop_plugin_cond) {
        return;
    }
    // Multiplying first keeps the precision: 1000 gives 10000 / 3 = 3333, then / 50 = 66. The full
    // signal of 3300 gives 220.
    const s32_t conductivity = static_cast<s32_t>(signal) * 10 / 3 / 50;
    // The product comes before the division, since a factor below 1667 would otherwise truncate to
    // 0. Conductivity 220 with factor 500 gives 330000 / 5000 = 66.
    const s32_t salt = conductivity * (adc_get_param(e_num_salt_display_factor) * 3) / 5000;
    publish({e_num_cond}, static_cast<s16_t>(conductivity));
    publish({e_num_salt_level}, static_cast<s16_t>(clamp(salt, INT16_MIN, INT16_MAX)));
}

s16_t measure_get_cl_act() {
    s16_t c = 0;
    s16_t p = 0;
    dataserver_get_num_var(static_cast<s16_t>(e_num_cl - NUM_VAR_BASE), &c);
    dataserver_get_num_var(static_cast<s16_t>(e_num_ph - NUM_VAR_BASE), &p);
    // Share of active chlorine in percent by pH, falling with the pH in straight pieces.
    struct T_row {
        s32_t below, top, mul, div, add;
    };
    // Rows must ascend, because the first one whose limit lies above the pH is used. pH 7.20 takes
    // the row below 751: (750 - 720) * 1 / 2 + 50 = 65 percent, so 60 of chlorine gives 39. From
    // 951 on no row matches and the share stays 0.
    static const T_row c_rows[] = {
        {601, 600, 1, 10, 95}, {651, 650, 1, 10, 90},  {701, 700, 15, 50, 75}, {751, 750, 1, 2, 50},
        {801, 800, 1, 2, 25},  {851, 850, 15, 50, 10}, {901, 900, 1, 10, 5},   {951, 950, 1, 10, 0},
    };
    s32_t share = 0;
    if (p < 551) {
        share = 100;
    } else {
        for (const T_row& r : c_rows) {
            if (p < r.below) {
                share = (r.top - p) * r.mul / r.div + r.add;
                break;
            }
        }
    }
    return static_cast<s16_t>(static_cast<s32_t>(c) * share / 100);
}

boolean_t measure_at_range_edge(s16_t item_id, s16_t value) {
    switch (item_id) {
    case e_num_ph:
    case e_num_mv:
        return value <= MEASURE_MIN || value >= MEASURE_MAX ? TRUE : FALSE;
    case e_num_cl:
        return value >= MEASURE_MAX ? TRUE : FALSE;
    case e_num_t1:
    case e_num_t2:
    case e_num_t3:
        return value <= MEASURE_T_MIN || value >= MEASURE_MAX ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
// Reads the published item, so with the noise filter on the caller gets the long average, not the
// steadied value.
boolean_t measure_read_temperature(E_Hmi_Enum_value_id input, s16_t* p_temperature) {
    static constexpr std::pair<E_Hmi_Enum_value_id, T_Hmi_item_id> c_inputs[] = {
        {e_enum_val_t1_input, e_num_t1}, {e_enum_val_t2_input, e_num_t2}, {e_enum_val_t3_input, e_num_t3}};
    for (const auto& [value, item] : c_inputs) {
        if (value != input) {
            continue;
        }
        s16_t t = 0;
        // The edge test runs only after a successful read, so it never judges the initial 0.
        if (dataserver_get_value(item, &t) != e_err_ok || measure_at_range_edge(item, t)) {
            return FALSE;
        }
        *p_temperature = t;
        return TRUE;
    }
    return FALSE;
}

boolean_t measure_values_current() {
    // An age of exactly MEASURE_STALE_MS still counts as current.
    return iop_a_in_scan_age_ms() <= MEASURE_STALE_MS ? TRUE : FALSE;
}

// A reference to the live record, which the next round changes: copy what must outlast the lock.
const T_measureValues& measure_values() {
    return values;
}
s16_t measure_ph(s16_t) {
    return values.ph;
}
s16_t measure_mv(s16_t) {
    return values.mv;
}
s16_t measure_cl1(s16_t) {
    return values.cl1;
}
s16_t measure_sig_cl10(s16_t) {
    return values.sig_cl10;
}
s16_t measure_sig_clt(s16_t) {
    return values.sig_clt;
}
s16_t measure_sig_btc_level(s16_t) {
    return values.sig_btc_level;
}
// The temperature getters return the steadied value even when the noise filter makes the item show
// the average, so the two can differ.
s16_t measure_t1(s16_t) {
    return values.t1;
}
s16_t measure_t2(s16_t) {
    return values.t2;
}
s16_t measure_t3(s16_t) {
    return values.t3;
}

// The raw functions compute from the ADC layer at each call, without the filter or the user's
// offset and slope. A raw signal of 600 gives 800 here.
s16_t measure_phRaw(s16_t) {
    return static_cast<s16_t>(adc_phRaw(0) / 6 + 700);
}
s16_t measure_mvRaw(s16_t) {
    return static_cast<s16_t>(adc_mvRaw(0) / 10);
}
s16_t measure_cl1Raw(s16_t) {
    return static_cast<s16_t>(adc_cl1Raw(0) / 5);
}
s16_t measure_cl10Raw(s16_t) {
    return static_cast<s16_t>(adc_cl10Raw(0) / 5);
}
// Uses the KTY83 scale whichever sensor type is selected for the channel.
s16_t measure_t1Raw(s16_t) {
    return kty83_tenths(adc_t1Raw(0));
}
s16_t measure_t2Raw(s16_t) {
    return kty83_tenths(adc_t2Raw(0));
}
s16_t measure_t3Raw(s16_t) {
    return kty83_tenths(adc_t3Raw(0));
}
