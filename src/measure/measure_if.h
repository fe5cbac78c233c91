// Measurement: once per analogue scan the calibrated signals are turned into the measured
// values the system shows, logs and controls with. Each value gets the user calibration
// (slope and offset items), is clamped, filtered with a 20-sample trimmed mean, steadied in
// its last digit and published as numeric variable items; temperatures can also be averaged
// over the last 600 samples.
//
// Threads: measure_100ms runs in the link thread with the global lock held; readers of the
// values and items hold the lock too.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr int MEASURE_FILTER_SIZE = 20;
constexpr int MEASURE_T_FILTER_SIZE = 600;
// Rounds the temperature average restarts at the current sample after an offset change.
constexpr s16_t MEASURE_T_OFFSET_SETTLE = 100;

typedef struct T_filterBuffer {
    s32_t value[MEASURE_FILTER_SIZE]; // ring of the last inputs
    s32_t filteredValue;              // not used
    u8_t firstValue;
    u8_t lastValue;
    boolean_t filled; // the first value has filled the ring
} T_filterBuffer;

typedef struct T_t_filter_buffer {
    s32_t value[MEASURE_T_FILTER_SIZE];
    s32_t sum;
    s32_t filtered_value;
    s16_t oldest_value_index;
    s16_t newest_value_index;
    s16_t no_of_values;
    s16_t last_cal_offset;
    s16_t cycles_since_offset_change;
} T_t_filter_buffer;

typedef struct T_measureValues {
    s16_t ph, mv, cl1, cl10, clt, btc_level, t1, t2, t3, bat;
    s16_t sig_ph, sig_mv, sig_cl1, sig_cl10, sig_t1, sig_t2, sig_t3, sig_bat, sig_clt;
    s16_t sig_plugin0, sig_plugin1, sig_plugin2, sig_btc_level;
} T_measureValues;

// Empty filters and averages, adc_init, and measure_100ms as the analogue scan callback.
// Start-up thread with the global lock held, since the link thread already delivers scans;
// once (tests call it to start afresh).
void measure_init();
// One measurement round (link thread, global lock held).
void measure_100ms();

// The published values (dummy unused).
s16_t measure_ph(s16_t dummy);
s16_t measure_mv(s16_t dummy);
s16_t measure_cl1(s16_t dummy);
s16_t measure_sig_cl10(s16_t dummy);
s16_t measure_sig_clt(s16_t dummy);
s16_t measure_sig_btc_level(s16_t dummy);
s16_t measure_t1(s16_t dummy);
s16_t measure_t2(s16_t dummy);
s16_t measure_t3(s16_t dummy);
// The whole record of published values.
const T_measureValues& measure_values();

// Uncalibrated signals for the factory calibration.
s16_t measure_phRaw(s16_t dummy);   // adc_phRaw / 6 + 700
s16_t measure_mvRaw(s16_t dummy);   // adc_mvRaw / 10
s16_t measure_cl1Raw(s16_t dummy);  // adc_cl1Raw / 5
s16_t measure_cl10Raw(s16_t dummy); // adc_cl10Raw / 5
s16_t measure_t1Raw(s16_t dummy);   // tenths of a degree on the KTY83 scale
s16_t measure_t2Raw(s16_t dummy);
s16_t measure_t3Raw(s16_t dummy);

// Whether a published value of the pH, redox or chlorine item sits at its measurement's range
// edge, where an unplugged or broken probe pins it (redox at 0 mV, pH at 0.00 or 9.99; chlorine
// only at its top, as no chlorine is a real reading; a temperature at the top or at -50.0 °C
// and below, where a shorted sensor reads). Other items: FALSE.
boolean_t measure_at_range_edge(s16_t item_id, s16_t value);
// The temperature (tenths of a degree) of the input e_enum_val_t1_input .. t3_input: TRUE, or
// FALSE (p_temperature untouched) for any other input or a reading at its range edge.
boolean_t measure_read_temperature(E_Hmi_Enum_value_id input, s16_t* p_temperature);

// Longest silence of the I/O controller's analogue scans (ten nominal scans) after which the
// published values no longer count as current.
constexpr u32_t MEASURE_STALE_MS = 1000;
// Whether the published values are current: a complete analogue scan came within
// MEASURE_STALE_MS. A silent I/O controller leaves them frozen at their last values, which
// nothing may dose on or show as the water's state. Global lock held.
boolean_t measure_values_current();

// Active free chlorine in hundredths of mg/l: the free chlorine item times the share of
// active chlorine at the pH item's value. Any thread holding the global lock.
s16_t measure_get_cl_act();

// Conductivity and salt from the plug-in module in slot 1..3 when it is the conductivity
// module; otherwise nothing is set.
void measure_set_plugin_var(s16_t slot, s16_t signal);

// The filter and the steadying, for the measurement rounds and their tests.
void filterBuffer_init(T_filterBuffer* p_buffer);
void filterBuffer_setValue(T_filterBuffer* p_buffer, s32_t value);
s32_t filterBuffer_getFilteredValue(const T_filterBuffer* p_buffer);
// The value to publish after `previous` when the filter gives `filtered`; scale 10 makes the
// value follow every change at once (balance-tank level).
s16_t measure_steady(s16_t previous, s32_t filtered, s32_t scale);
void t_filter_buffer_init(T_t_filter_buffer* p_buffer);
// Adds a sample; `offset` is the channel's temperature offset item value this round.
void t_filter_buffer_add_value(T_t_filter_buffer* p_buffer, s32_t value, s16_t offset);
