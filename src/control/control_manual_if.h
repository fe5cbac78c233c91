// Manual dosing, pump tests and shock chlorination of the pH, chlorine and redox channels (the
// menus start them; the control rounds run them at 100 %), and the set-up wizard that derives
// a channel's minimum dose and proportional range from pool volume, pump rate and correction.
//
// Threads: menus, value store and control thread, global lock held.
#pragma once

#include "Basetypes_if.h"
#include "control_if.h"

// The channel's pump rate in 0.1 l/h, the one source for the shock time, the dosed amount and
// the canister count: the magnet pump rate when the channel runs a magnet pump, else the
// effective rate of its pump (the hose's rate, or the rate setting for a manual rate).
s16_t control_get_pump_rate(E_control_channel channel);
// The effective rate (0.1 l/h) of a pump-rate item: its hose's rate, else the item's value.
s16_t control_get_effective_pump_rate(T_Hmi_item_id pump_rate_id);

// Menu starters: manual dosing and pump test with the channel's set time in minutes (redox:
// the bromine times in a bromine configuration).
void control_manualDosagePh();
void control_pumpTestPh();
void control_manualDosageCl();
void control_pumpTestCl();
void control_manualDosageMv();
void control_pumpTestMv();
// Shock chlorination: the shock amount at the channel's pump rate, at most 32767 minutes.
// Nothing starts (logged) while the pump rate is 0.
void control_shockChlorinationCl();
void control_shockChlorinationMv();
// Minutes for amount (0.1 l) at rate (0.1 l/h), at most 32767; -1 for a rate of 0 or less.
s32_t control_shock_minutes(s16_t amount, s16_t rate);

// For the value store (dummy unused): minutes left of the running manual dosing
// (remaining / 60000 + 1), and the amount dosed so far in 0.1 l (0..32767).
s16_t control_getRemainingTimePh(s16_t dummy);
s16_t control_getRemainingTimeCl(s16_t dummy);
s16_t control_getRemainingTimeMv(s16_t dummy);
s16_t control_getDosedAmountPh(s16_t dummy);
s16_t control_getDosedAmountCl(s16_t dummy);
s16_t control_getDosedAmountMv(s16_t dummy);

// What the wizard computes from: the two items' defaults and limits, pool volume (m³), pump
// rate R (0.1 l/h), factor f, correction (percent) and the domestic pH product rule.
typedef struct T_control_wizard_inputs {
    s16_t min_dos_default, min_dos_min, min_dos_max;
    s16_t p_range_default, p_range_min, p_range_max;
    s16_t pool_volume, pump_rate, factor, correction;
    boolean_t domestic;
} T_control_wizard_inputs;
// Minimum dose and P range, each limited to its item's range: 0, or 255 (outputs untouched)
// when pool volume, pump rate, factor or correction + 100 is 0 or less.
err_code_t control_wizard_compute(const T_control_wizard_inputs* p_in, s16_t* p_min_dos, s16_t* p_p_range);

// Wizard row k (0 pH, 1 redox chlorine, 2 redox bromine, 3 chlorine, 4 bromine): sets the
// minimum dose and the proportional range from the defaults of the two items, the pool volume,
// the correction and, with_pump_rate, the pump rate (else 1.0 l/h), each limited to its item's
// range. 0, 3 for a row outside 0..4, 255 when pool volume or pump rate is 0 (nothing set).
err_code_t control_set_config(s16_t k, boolean_t with_pump_rate);
void control_set_config_ph();
void control_set_config_cl();
void control_set_config_br();
void control_set_config_mv();
