// Calibration steps. All arithmetic is integer in 32 or 64 bits and truncates toward zero;
// results are checked against the items' limits while still wide, then narrowed, so a value
// that would wrap in 16 bits is refused rather than stored wrapped. No step divides by a
// difference or a setting without a guard.
#include "cal_if.h"

#include <cstdint>
#include <cstdlib>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "adc_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "measure_if.h"

namespace {

constexpr err_code_t c_refused = e_err_range; // 3

// Working points of the user calibrations: point 0 = first or only reference, 1 = second.
s16_t cal_value[2];
s16_t cal_signal[2];
// The raw readings of the three factory steps.
s16_t cal_ph[3], cal_mv[3], cal_cl1[3], cal_cl10[3], cal_t[3];

// Who took the first point of a two-point calibration; -1: none pending.
s16_t ph_first_point_session = -1;
s16_t cl_first_point_session = -1;
// Factory steps taken so far (0, 1 or 2), so step 3 never computes from stale readings.
int hw_points_taken = 0;

// A failed read counts as not simulating, so the steps then use measured values.
bool simulating() {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return Hmi_Enum_get_value_id(e_enum_simulate_values, &v) == e_err_ok && v == e_enum_val_active;
}

// A failed read is logged but not reported to the caller: v starts at 0 and the calculation goes
// on with it. What stops an unsuitable result is the limit check before each write.
s32_t param(T_Hmi_item_id id) {
    s16_t v = 0;
    if (dataserver_get_value(id, &v) != e_err_ok)
        log_error_("cal: item %d unreadable\n", static_cast<int>(id));
    return v;
}

struct T_limits {
    s32_t min;
    s32_t max;
};
T_limits limits(T_Hmi_item_id id) {
    T_Hmi_Num_descriptor d{};
    if (Hmi_Num_get_descriptor(id, &d) != e_err_ok)
        return {1, 0}; // nothing fits
    return {d.min, d.max};
}

// The two values are narrowed to 16 bits here, so a computed result must pass its limit check
// before it is logged. The success events keep to this by coming after write_all.
void store_event(s16_t session, T_Hmi_item_id event, s32_t p1 = 0, s32_t p2 = 0) {
    eventlog_store_event(session, event, TRUE, TRUE, e_no_item, e_no_item, e_no_item, e_no_item, e_no_item,
                         static_cast<s16_t>(p1), static_cast<s16_t>(p2), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

// Writes checked values; should the store still refuse one, the ones written before are put
// back, so a channel never keeps half a calibration.
struct T_write {
    T_Hmi_item_id id;
    s32_t value;
};
// Works in two passes. The first checks every value at full width and writes nothing, so an
// out-of-range value anywhere in the list leaves the store untouched. The second writes in list
// order and remembers each old value. The list may hold at most four entries, the size of old.
err_code_t write_all(std::initializer_list<T_write> writes) {
    s16_t old[4] = {};
    size_t n = 0;
    for (const T_write& w : writes) {
        if (cal_checkRange(w.value, w.id) != e_err_ok)
            return c_refused;
    }
    for (const T_write& w : writes) {
        // The old value must be read before the write replaces it. n counts completed writes only:
        // if the second of two items is refused, n is 1 and just the first is put back.
        old[n] = static_cast<s16_t>(param(w.id));
        if (dataserver_set_value(w.id, static_cast<s16_t>(w.value)) != e_err_ok) {
            log_error_("cal: item %d refused %d\n", static_cast<int>(w.id), static_cast<int>(w.value));
            auto it = writes.begin();
            for (size_t k = 0; k < n; k++, ++it)
                dataserver_set_value(it->id, old[k]);
            return c_refused;
        }
        n++;
    }
    return e_err_ok;
}

// Sets the popup and returns the refusal code together, so that a step can leave with a single
// return.
err_code_t fail(T_Hmi_item_id* p_popup, T_Hmi_item_id popup) {
    *p_popup = popup;
    return c_refused;
}

// Offset calibrations: new offset = reference + current offset - measured value.
err_code_t offset_step(T_Hmi_item_id* p_popup, T_Hmi_item_id reference, T_Hmi_item_id offset, s32_t measured,
                       T_Hmi_item_id popup) {
    *p_popup = e_no_item;
    // The remaining error is added to the offset in force: reference 250, offset 5 and measured
    // 247 give 8. When the measured value already equals the reference, the offset stays as it is.
    const s32_t new_offset = param(reference) + param(offset) - measured;
    if (write_all({{offset, new_offset}}) != e_err_ok)
        return fail(p_popup, popup);
    return e_err_ok;
}

s32_t ph_signal() {
    return adc_phCalibrated(0);
}

// The pH value a signal gives at a slope and offset (pH = 7.00 + offset - signal x 100 / slope).
bool ph_point_possible(s32_t value, s32_t signal) {
    // Works in hundredths of pH and combines the extreme slopes and offsets the items allow. With
    // slope limits 500 to 600, offset limits -50 to 50 and a signal of -1200, low is 700 - 50 +
    // 200 = 850 and high is 700 + 50 + 240 = 990, so a buffer of 920 is accepted.
    const T_limits slope = limits(e_num_ph_slope), offset = limits(e_num_ph_offset);
    if (slope.min <= 0)
        return false;
    const s32_t low = 700 + offset.min - signal * 100 / slope.max;
    const s32_t high = 700 + offset.max - signal * 100 / slope.min;
    return low <= value && value <= high;
}

// The chlorine value a signal gives (value = signal x 100 / slope + offset).
bool cl_point_possible(s32_t value, s32_t signal) {
    // The steepest slope gives the lowest value for a positive signal. With slope limits 50 to
    // 200, offset limits -10 to 10 and a signal of 1000, the accepted values run from 490 to 2010.
    const T_limits slope = limits(e_num_cl_slope), offset = limits(e_num_cl_offset);
    if (slope.min <= 0)
        return false;
    const s32_t low = signal * 100 / slope.max + offset.min;
    const s32_t high = signal * 100 / slope.min + offset.max;
    return low <= value && value <= high;
}

s32_t cl_signal() {
    return simulating() ? 1000 : measure_sig_cl10(0);
}

} // namespace

// Both limits are inclusive. Taking the value as 32 bits is essential: narrowed first, 65546 would
// arrive as 10 and could pass. A descriptor that carries another item's id is refused as well.
err_code_t cal_checkRange(s32_t value, T_Hmi_item_id item) {
    T_Hmi_Num_descriptor d{};
    if (Hmi_Num_get_descriptor(item, &d) != e_err_ok || d.this_.id != item)
        return c_refused;
    return value < d.min || value > d.max ? c_refused : e_err_ok;
}

// Drops any half-finished sequence, so a second or third step must be preceded by its first step
// again.
void cal_init() {
    ph_first_point_session = -1;
    cl_first_point_session = -1;
    hw_points_taken = 0;
}

// ---- pH -----------------------------------------------------------------------------------

err_code_t cal_phOnePoint(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // Read once for both values, so that a simulated measurement is never combined with a real
    // signal. The signal goes only into the event; the new offset depends on the measured pH.
    const bool sim = simulating();
    const s32_t measured = sim ? 720 : measure_ph(0);
    const s32_t signal = sim ? 0 : ph_signal();
    const s32_t reference = param(e_num_ph_cal_value);
    // Logged before the outcome is known, so a refused attempt also leaves its reference and
    // signal in the event log.
    store_event(session_id, e_event_cal_ph_1, reference, signal);
    // Example: reference 700, current offset 0 and a measured 720 give an offset of -20. The slope
    // is left alone; the success event reports the stored one.
    const s32_t offset = reference + param(e_num_ph_offset) - measured;
    if (write_all({{e_num_ph_offset, offset}}) != e_err_ok) {
        store_event(session_id, e_event_cal_ph_error);
        return fail(p_popup, e_popup_ph_cal_error_one_point);
    }
    store_event(session_id, e_event_cal_ph_success, param(e_num_ph_slope), offset);
    return e_err_ok;
}

err_code_t cal_phTwoPoint1(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // Cleared before anything is checked, so a refused repeat of this step cannot leave an earlier
    // first point usable for step two.
    ph_first_point_session = -1;
    cal_signal[0] = static_cast<s16_t>(simulating() ? -1200 : ph_signal());
    cal_value[0] = static_cast<s16_t>(param(e_num_ph_upper_cal_value));
    store_event(session_id, e_event_cal_ph2_1, cal_value[0], cal_signal[0]);
    if (!ph_point_possible(cal_value[0], cal_signal[0])) {
        store_event(session_id, e_event_cal_ph_error);
        return fail(p_popup, e_popup_ph_cal_error_two_point_1);
    }
    // Set only once the point has passed, which makes the session id the mark that cal_value[0]
    // and cal_signal[0] may be used.
    ph_first_point_session = session_id;
    return e_err_ok;
}

err_code_t cal_phTwoPoint2(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // The test for a non-negative id is needed because -1 stands for "none pending": a caller with
    // session -1 would otherwise match an empty mark.
    const bool have_first = ph_first_point_session == session_id && session_id >= 0;
    // The first point is used up whatever the outcome, so after a refusal here the sequence starts
    // again with step one.
    ph_first_point_session = -1;
    cal_signal[1] = static_cast<s16_t>(simulating() ? 0 : ph_signal());
    cal_value[1] = static_cast<s16_t>(param(e_num_ph_lower_cal_value));
    store_event(session_id, e_event_cal_ph2_2, cal_value[1], cal_signal[1]);
    T_Hmi_item_id popup = e_no_item;
    s32_t slope = 0, offset = 0;
    // The difference is taken without sign, so the two buffers may be entered in either order. It
    // must be at least 50, half a pH unit, which also rules out a zero divisor.
    const s32_t dv = std::abs(static_cast<s32_t>(cal_value[0]) - cal_value[1]);
    if (!have_first) {
        // The first point was not taken in this sequence (restart, another session).
        popup = e_popup_ph_cal_error_two_point_1;
    } else if (dv <= 49) {
        popup = e_popup_ph_cal_error_two_point_slope; // buffers too close: no slope
    } else {
        // Signal change per pH unit: signals -1200 and 0 at buffers 900 and 700 give 1200 * 100 /
        // 200 = 600. The product stays within 32 bits, as two 16-bit signals differ by at most
        // 65535.
        slope = std::abs(static_cast<s32_t>(cal_signal[0]) - cal_signal[1]) * 100 / dv;
        // Must come before the division by slope below. Equal signals give a slope of 0, and this
        // refuses it: step one accepts a point only when the lower slope limit is above 0.
        // Checking here, ahead of write_all, also lets the popup name the slope as the cause.
        if (cal_checkRange(slope, e_num_ph_slope) != e_err_ok) {
            popup = e_popup_ph_cal_error_two_point_slope;
        } else {
            // Solves the pH formula for the offset at the second point: buffer 705, signal -30 and
            // slope 600 give 5 + (-3000 / 600) = 0.
            offset = cal_value[1] - 700 + static_cast<s32_t>(cal_signal[1]) * 100 / slope;
            if (write_all({{e_num_ph_slope, slope}, {e_num_ph_offset, offset}}) != e_err_ok)
                popup = e_popup_ph_cal_error_two_point_2;
        }
    }
    // All refusals of this step meet here, so each one leaves an error event and a popup.
    if (popup != e_no_item) {
        store_event(session_id, e_event_cal_ph_error);
        return fail(p_popup, popup);
    }
    store_event(session_id, e_event_cal_ph_success, slope, offset);
    return e_err_ok;
}

// ---- Free chlorine ------------------------------------------------------------------------

err_code_t cal_clOnePoint(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    const s32_t signal = cl_signal();
    const s32_t reference = param(e_num_cl_cal_value);
    store_event(session_id, e_event_cal_cl_1, reference, signal);
    // The second point is the zero point: no chlorine, no signal.
    T_Hmi_item_id popup = e_no_item;
    s32_t slope = 0;
    // The plausibility test comes first, so a signal that cannot belong to the reference is
    // reported as such rather than as a slope error.
    if (!cl_point_possible(reference, signal)) {
        popup = e_popup_cl_cal_error_two_point_1;
    } else if (std::abs(reference) <= 19) {
        popup = e_popup_cl_cal_error_two_point_2;
    } else {
        // Example: signal 1000 at reference 500 gives slope 200. The branch above has refused
        // references from -19 to 19, so the divisor is at least 20. With the zero point as second
        // point the offset is written as 0, replacing one left by a two-point calibration.
        slope = std::abs(signal) * 100 / std::abs(reference);
        if (cal_checkRange(slope, e_num_cl_slope) != e_err_ok)
            popup = e_popup_cl_cal_error_two_point_slope;
        else if (write_all({{e_num_cl_slope, slope}, {e_num_cl_offset, 0}}) != e_err_ok)
            popup = e_popup_cl_cal_error_two_point_2;
    }
    if (popup != e_no_item) {
        store_event(session_id, e_event_cal_cl_error);
        return fail(p_popup, popup);
    }
    store_event(session_id, e_event_cal_cl_success, slope, 0);
    return e_err_ok;
}

err_code_t cal_clTwoPoint1(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // As with pH, an older first point is dropped before the new one is judged, and the mark is
    // set only when the new one passes.
    cl_first_point_session = -1;
    cal_signal[0] = static_cast<s16_t>(cl_signal());
    cal_value[0] = static_cast<s16_t>(param(e_num_cl_upper_cal_value));
    if (!cl_point_possible(cal_value[0], cal_signal[0]))
        return fail(p_popup, e_popup_cl_cal_error_two_point_1);
    cl_first_point_session = session_id;
    return e_err_ok;
}

err_code_t cal_clTwoPoint2(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    const bool have_first = cl_first_point_session == session_id && session_id >= 0;
    cl_first_point_session = -1;
    // No signal is measured in this step; only the lower reference value is read.
    cal_signal[1] = 0; // the lower point is taken as the zero signal
    cal_value[1] = static_cast<s16_t>(param(e_num_cl_lower_cal_value));
    if (!have_first)
        return fail(p_popup, e_popup_cl_cal_error_two_point_1);
    // The references must differ by at least 30, which keeps the divisor away from 0 and the slope
    // from resting on a tiny difference.
    const s32_t dv = std::abs(static_cast<s32_t>(cal_value[0]) - cal_value[1]);
    if (dv <= 29)
        return fail(p_popup, e_popup_cl_cal_error_two_point_2);
    // The second signal is 0, so the first signal is the whole difference: 1000 at references 530
    // and 30 gives 1000 * 100 / 500 = 200.
    const s32_t slope = std::abs(static_cast<s32_t>(cal_signal[0])) * 100 / dv;
    if (cal_checkRange(slope, e_num_cl_slope) != e_err_ok)
        return fail(p_popup, e_popup_cl_cal_error_two_point_slope);
    // At zero signal the value equals the offset, so the lower reference is the offset. In the
    // example slope 200 and offset 30 give back 1000 * 100 / 200 + 30 = 530.
    if (write_all({{e_num_cl_slope, slope}, {e_num_cl_offset, cal_value[1]}}) != e_err_ok)
        return fail(p_popup, e_popup_cl_cal_error_two_point_2);
    return e_err_ok;
}

// ---- Total chlorine (4-20 mA, hundredths of mA, 400 = 4 mA = zero) -------------------------

err_code_t cal_clt_one_point(s16_t session_id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    const s32_t signal = simulating() ? 750 : measure_sig_clt(0);
    const s32_t reference = param(e_num_clt_cal_value);
    store_event(session_id, e_event_cal_clt_1, reference, signal);
    const T_limits range = limits(e_num_clt_slope);
    T_Hmi_item_id popup = e_no_item;
    s32_t slope = 0;
    // signal * 100 - 40000 is the signal above 4 mA times 100. At 750 that is 35000, so slope
    // limits 50 to 200 accept references from 175 to 700. The test of range.min stands first
    // because it is a divisor further on. A signal of exactly 400 leaves only reference 0, which
    // the next branch refuses.
    if (range.min <= 0 || reference < (signal * 100 - 40000) / range.max ||
        reference > (signal * 100 - 40000) / range.min) {
        popup = e_popup_clt_cal_error_two_point_1;
    } else if (std::abs(reference) <= 19) {
        popup = e_popup_clt_cal_error_two_point_2;
    } else {
        // Example: signal 750 at reference 500 gives 350 * 100 / 500 = 70. Only the slope is
        // written, as the zero is fixed at 400. A slope outside its limits is found by write_all
        // and shown as a slope error.
        slope = std::abs(signal - 400) * 100 / std::abs(reference);
        if (write_all({{e_num_clt_slope, slope}}) != e_err_ok)
            popup = e_popup_clt_cal_error_two_point_slope;
    }
    if (popup != e_no_item) {
        store_event(session_id, e_event_cal_clt_error);
        return fail(p_popup, popup);
    }
    store_event(session_id, e_event_cal_clt_success, slope, 0);
    return e_err_ok;
}

// ---- Redox and temperatures ---------------------------------------------------------------

err_code_t cal_mvOnePoint(s16_t, T_Hmi_item_id* p_popup) {
    // Only the redox step replaces its measured value with a fixed one in simulation; the
    // temperature steps below take what the measurement returns in either mode.
    return offset_step(p_popup, e_num_mv_cal_value, e_num_mv_offset, simulating() ? 650 : measure_mv(0),
                       e_popup_mv_cal_error);
}

err_code_t cal_tOnePoint(s16_t, T_Hmi_item_id* p_popup) {
    // The three temperature steps differ only in their items and measured value and share one
    // popup.
    return offset_step(p_popup, e_num_t1_cal_value, e_num_t1_offset, measure_t1(0), e_popup_t_cal_error);
}

err_code_t cal_t2_one_point(s16_t, T_Hmi_item_id* p_popup) {
    return offset_step(p_popup, e_num_t2_cal_value, e_num_t2_offset, measure_t2(0), e_popup_t_cal_error);
}

err_code_t cal_t3_one_point(s16_t, T_Hmi_item_id* p_popup) {
    return offset_step(p_popup, e_num_t3_cal_value, e_num_t3_offset, measure_t3(0), e_popup_t_cal_error);
}

// ---- Balance-tank level ------------------------------------------------------------------

err_code_t cal_btc_one_point(s16_t, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // The refusals of this step set no popup: the caller gets the error code, and the reason goes
    // to the log.
    const s32_t signal = simulating() ? 450 : measure_sig_btc_level(0);
    const s32_t span = param(e_num_btc_cal_value) - param(e_num_btc_offset);
    // The measurement divides by this slope every round: a reference at the offset (no span)
    // or a slope outside its limits (0 at 4 mA, negative below the offset) is refused.
    if (span == 0) {
        log_warning_("cal: balance tank reference equals its offset\n");
        return c_refused;
    }
    // The quotient is formed with one extra digit and then rounded: signal 450 and span 300 give
    // 500000 / 300 = 1666, plus 5 is 1671, and / 10 gives 167, where plain truncation would give
    // 166. The largest 16-bit signal times 10000 still fits 32 bits.
    const s32_t slope = ((signal * 10000 - 4000000) / span + 5) / 10;
    if (write_all({{e_num_btc_slope, slope}}) != e_err_ok) {
        log_warning_("cal: balance tank slope %d outside its limits\n", static_cast<int>(slope));
        return c_refused;
    }
    return e_err_ok;
}

// ---- Factory calibration ------------------------------------------------------------------

namespace {

// Takes uncalibrated signals, so the new offsets and factors do not depend on those now stored. Of
// the temperatures only t1 is recorded, so the items of t2 and t3 stay as they are.
void take_hw_point(int k) {
    cal_ph[k] = adc_phRaw(0);
    cal_mv[k] = adc_mvRaw(0);
    cal_cl1[k] = adc_cl1Raw(0);
    cal_cl10[k] = adc_cl10Raw(0);
    cal_t[k] = adc_t1Raw(0);
}

// readings points at one of the three-element arrays that take_hw_point fills, indexed by step.
// Factors are in thousandths, as adc_100ms applies them.
struct T_hw_channel {
    const s16_t* readings;
    T_Hmi_item_id offset_item;
    T_Hmi_item_id factor_item;
    int64_t span;        // factor = span / (R2 - R0)
    int64_t offset_base; // offset = base - R1 x factor / 1000
    bool offset_negated; // pH: offset = -(R1 x factor) / 1000
};

const T_hw_channel c_hw_channels[] = {
    {cal_ph, e_num_hw_cal_offset_ph, e_num_hw_cal_factor_ph, 1200000, 0, true},
    {cal_mv, e_num_hw_cal_offset_mv, e_num_hw_cal_factor_mv, 2000000, 7000, false},
    {cal_cl1, e_num_hw_cal_offset_cl1, e_num_hw_cal_factor_cl1, 1000000, 500, false},
    {cal_cl10, e_num_hw_cal_offset_cl10, e_num_hw_cal_factor_cl10, 1000000, 500, false},
    {cal_t, e_num_hw_cal_offset_t1, e_num_hw_cal_factor_t1, 2000000, 10000, false},
};

} // namespace

// May be called at any time and starts the sequence over; points from an earlier run no longer
// count.
err_code_t cal_hwCal1(T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    take_hw_point(0);
    hw_points_taken = 1;
    return e_err_ok;
}

err_code_t cal_hwCal2(T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // Passes with one or two points taken, so step two can be repeated and then replaces its own
    // reading.
    if (hw_points_taken < 1) {
        hw_points_taken = 0;
        return fail(p_popup, e_popup_hwcal_error);
    }
    take_hw_point(1);
    hw_points_taken = 2;
    return e_err_ok;
}

err_code_t cal_hwCal3(T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // The count is cleared before the calculation, so step three works once per sequence: after a
    // success or a refusal the next run starts with step one.
    const bool complete = hw_points_taken == 2;
    hw_points_taken = 0;
    if (!complete)
        return fail(p_popup, e_popup_hwcal_error);
    take_hw_point(2);
    // Channels are computed and written one at a time in table order. The first refusal ends the
    // step, with the channels before it already stored.
    for (const T_hw_channel& c : c_hw_channels) {
        const int64_t r0 = c.readings[0], r1 = c.readings[1], r2 = c.readings[2];
        // Equal outer readings would make the divisor below 0.
        if (r2 == r0) {
            log_warning_("cal: factory readings of item %d do not differ\n", static_cast<int>(c.factor_item));
            return fail(p_popup, e_popup_hwcal_error);
        }
        // For mv, readings 5900, 6950 and 7900 give 2000000 / 2000 = 1000. Falling readings give a
        // negative factor, which the item limits then judge.
        const int64_t factor = c.span / (r2 - r0);
        // Continuing the mv example, 7000 - 6950 * 1000 / 1000 = 50, so the middle reading is
        // calibrated to 6950 + 50 = 7000, the base. The products are formed in 64 bits because a
        // factor can still be far outside 16 bits here: a difference of 1 gives 2000000.
        const int64_t offset = c.offset_negated ? -(r1 * factor) / 1000 : c.offset_base - r1 * factor / 1000;
        // Limits are 16-bit; a wider result is outside them before it is narrowed.
        if (factor < INT16_MIN || factor > INT16_MAX || offset < INT16_MIN || offset > INT16_MAX ||
            write_all({{c.offset_item, static_cast<s32_t>(offset)},
                       {c.factor_item, static_cast<s32_t>(factor)}}) != e_err_ok)
            return fail(p_popup, e_popup_hwcal_error);
    }
    return e_err_ok;
}

err_code_t cal_hwCal4(T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    return e_err_ok;
}

err_code_t cal_hwCal5(T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    return e_err_ok;
}
