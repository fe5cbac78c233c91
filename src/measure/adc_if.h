// Analogue acquisition: once per complete scan of the 13 analogue inputs the raw readings are
// copied into measurement order, converted into signals with fixed formulas, corrected with
// the factory calibration (offset and factor items) and the chlorine amplifier range is
// chosen. Three records of 13 values are kept: raw readings, uncalibrated and calibrated
// signals.
//
// Threads: the link thread's scan callback (global lock held); readers hold the lock too.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

typedef struct T_adc_data {
    s16_t ph;
    s16_t mv;
    s16_t cl1;
    s16_t cl10;
    s16_t clt;
    s16_t t1;
    s16_t t2;
    s16_t t3;
    s16_t bat;
    s16_t sig_plugin0;
    s16_t sig_plugin1;
    s16_t sig_plugin2;
    s16_t btc_level;
} T_adc_data;

// The high-gain chlorine channel nears its 3300 full scale above this raw reading; the
// low-gain channel is used until the reading falls to ADC_CL10_BACK or below.
constexpr s16_t ADC_CL10_SWITCH = 3280;
constexpr s16_t ADC_CL10_BACK = 3079;
// What a chlorine signal that left the 16-bit range reads.
constexpr s16_t ADC_CL_BAD_READING = 32767;

// use_cl1 FALSE (the high-gain channel). Start-up, from measure_init.
void adc_init();
// Copies the 13 raw analogue values of the I/O message layer into measurement order.
void adc_readAll();
// adc_readAll, then the conversions, the factory calibration and the range switch.
void adc_100ms();

// Calibrated signals (dummy unused).
s16_t adc_phCalibrated(s16_t dummy);
s16_t adc_mvCalibrated(s16_t dummy);
s16_t adc_cl1Calibrated(s16_t dummy);
s16_t adc_cl10Calibrated(s16_t dummy); // follows the range switch
s16_t adc_cltCalibrated(s16_t dummy);
s16_t adc_t1Calibrated(s16_t dummy);
s16_t adc_t2Calibrated(s16_t dummy);
s16_t adc_t3Calibrated(s16_t dummy);
s16_t adc_batCalibrated(s16_t dummy);
s16_t adc_btc_level_calibrated(s16_t dummy);
s16_t adc_cl1SignalCalibrated(s16_t dummy);
s16_t adc_phSignalCalibrated(s16_t dummy); // calibrated pH signal / 10
// Uncalibrated signals (dummy unused).
s16_t adc_phRaw(s16_t dummy);
s16_t adc_mvRaw(s16_t dummy);
s16_t adc_cl1Raw(s16_t dummy);
s16_t adc_cl10Raw(s16_t dummy); // follows the range switch
s16_t adc_t1Raw(s16_t dummy);
s16_t adc_t2Raw(s16_t dummy);
s16_t adc_t3Raw(s16_t dummy);
s16_t adc_phSignalRaw(s16_t dummy); // uncalibrated pH signal / 10
s16_t adc_sig_plugin0(s16_t dummy);
s16_t adc_sig_plugin1(s16_t dummy);
s16_t adc_sig_plugin2(s16_t dummy);
// TRUE while chlorine comes from the low-gain channel.
boolean_t adc_use_cl1();

// Numeric parameter reads of the measurement chain (calibration, amplifier, slopes). The
// reader seam lets tests give values the store's limits refuse; nullptr: the value store.
typedef s16_t (*T_adc_param_reader)(T_Hmi_item_id id);
void adc_set_param_reader(T_adc_param_reader reader);
s16_t adc_get_param(T_Hmi_item_id id);
