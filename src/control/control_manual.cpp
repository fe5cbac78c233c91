// Manual dosing starters, their live values and the set-up wizard. The shock time, the dosed
// amount and the canister count all take the pump rate from control_get_pump_rate, so the three
// agree on what the pump delivers. Rates and volumes of 0 are refused before any division.
#include "control_manual_if.h"

#include <cstdint>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "dataserver_if.h"

namespace {

// Pairs the configuration condition that marks a channel's pump as a magnet pump with the two
// items that can hold its rate; control_get_pump_rate tests the condition and reads one of them.
struct T_pump {
    E_Config_condition magnet;
    T_Hmi_item_id pump_rate_id, magnet_pump_rate_id;
};
// Indexed directly by E_control_channel, so the rows must stay in the order pH, chlorine, redox.
// Chlorine and redox test the same magnet condition.
constexpr T_pump c_pumps[CONTROL_NO_OF_CHANNELS] = {
    {e_c_ph_magnet, e_num_ph_pump_rate, e_num_ph_magnet_pump_rate},
    {e_c_disinf_magnet, e_num_cl_pump_rate, e_num_cl_magnet_pump_rate},
    {e_c_disinf_magnet, e_num_mv_pump_rate, e_num_mv_magnet_pump_rate},
};

// The items behind one wizard row. control_set_config takes the row number as a plain index and
// gives row 0 the domestic pH rule, so reordering the table means changing that test and the
// control_set_config_ callers too.
struct T_wizard_parameters {
    T_Hmi_item_id pump_type_id, hose_cfg_id, pump_rate_id, pump_strokes_per_min_id, magnet_pump_rate_id,
        dos_correction_id, p_range_id, min_dos_id;
};
// clang-format off
constexpr T_wizard_parameters wizard_parameters[] = {
    {e_enum_ph_pump_type, e_enum_ph_hose_cfg, e_num_ph_pump_rate, e_num_ph_pump_strokes_per_min,
     e_num_ph_magnet_pump_rate, e_num_ph_dos_correction, e_num_ph_p_range_new, e_num_ph_min_dos},
    {e_enum_mv_pump_type, e_enum_mv_hose_cfg, e_num_mv_pump_rate, e_num_mv_pump_strokes_per_min,
     e_num_mv_magnet_pump_rate, e_num_mv_dos_correction, e_num_mv_p_range_cl_new, e_num_mv_min_dos_cl},
    {e_enum_mv_pump_type, e_enum_mv_hose_cfg, e_num_mv_pump_rate, e_num_mv_pump_strokes_per_min,
     e_num_mv_magnet_pump_rate, e_num_mv_dos_correction, e_num_mv_p_range_br_new, e_num_mv_min_dos_br},
    {e_enum_cl_pump_type, e_enum_cl_hose_cfg, e_num_cl_pump_rate, e_num_cl_pump_strokes_per_min,
     e_num_cl_magnet_pump_rate, e_num_cl_dos_correction, e_num_cl_p_range_new, e_num_cl_min_dos},
    {e_enum_br_pump_type, e_enum_br_hose_cfg, e_num_cl_pump_rate, e_num_cl_pump_strokes_per_min,
     e_num_cl_magnet_pump_rate, e_num_br_dos_correction, e_num_br_p_range_new, e_num_br_min_dos},
};
// clang-format on
constexpr s16_t WIZARD_ROWS = sizeof wizard_parameters / sizeof wizard_parameters[0];

s16_t num(T_Hmi_item_id id) {
    return hmi_item::number(id);
}
E_Hmi_Enum_value_id option(T_Hmi_item_id id) {
    return hmi_item::choice(id, e_enum_val_min);
}
bool holds(E_Config_condition condition) {
    return Config_check_condition(0, condition) == TRUE;
}
// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would turn it negative.
s16_t clamp16(s32_t value) {
    return static_cast<s16_t>(value > INT16_MAX ? INT16_MAX : (value < INT16_MIN ? INT16_MIN : value));
}

// Common path of all the starters. The function table is indexed by channel and must keep the
// enumeration's order.
void start(E_control_channel ch, E_manualDosMode mode, s32_t minutes) {
    static void (*const c_start[CONTROL_NO_OF_CHANNELS])(s16_t) = {
        control_startManualDosagePh, control_startManualDosageCl, control_startManualDosageMv};
    // The mode has to be in the record before the starter runs, because the starter takes only the
    // minutes and finds the mode there.
    control_get_set(ch)->manualDosMode = mode;
    c_start[ch](clamp16(minutes));
}

void shock(E_control_channel ch) {
    // The amount and the rate are both in tenths (0.1 l and 0.1 l/h), so their quotient needs no
    // scaling.
    const s32_t minutes =
        control_shock_minutes(num(e_num_shock_chlorination_amount), control_get_pump_rate(ch));
    if (minutes < 0) {
        log_error_("no shock chlorination on channel %d: pump rate 0 (%s)\n", ch, __func__);
        return;
    }
    start(ch, e_shockChlorination, minutes);
}

// Picks between two items for the redox channel, which keeps separate times for bromine and
// chlorine.
T_Hmi_item_id mv_time(T_Hmi_item_id bromine, T_Hmi_item_id chlorine) {
    return holds(e_c_bk_br) ? bromine : chlorine;
}

// Counts a started minute as a whole one: 90000 ms gives 2 and 59999 ms gives 1. A record with no
// time left still gives 1.
s16_t minutes_left(E_control_channel ch) {
    return clamp16(control_get_set(ch)->remainingTime / 60000 + 1);
}

// Works from elapsed whole minutes: a total of 30 with 10 left at rate 15 (1.5 l/h) gives 20 * 15
// / 60 = 5, that is 0.5 l.
s16_t dosed_amount(E_control_channel ch) {
    const s32_t minutes = control_get_set(ch)->totalTime - minutes_left(ch);
    const s32_t amount = minutes * control_get_pump_rate(ch) / 60;
    // Right after a 10-minute start minutes_left gives 11, so the elapsed time is -1; the lower
    // limit keeps a negative amount off the display.
    return clamp16(amount < 0 ? 0 : amount);
}

// The float result limited to the item's range before it becomes an integer, so no value out
// of the 16 bits is converted (the limits are whole numbers, so this equals truncating first).
s16_t limited(float value, s16_t low, s16_t high) {
    if (value < low) {
        return low;
    }
    if (value > high) {
        return high;
    }
    return static_cast<s16_t>(value);
}

} // namespace

s16_t control_get_effective_pump_rate(T_Hmi_item_id pump_rate_id) {
    // Preset with the setting: the effective rate leaves it alone for an unknown pump type.
    s16_t rate = num(pump_rate_id);
    Hmi_Num_get_pump_rate(pump_rate_id, &rate);
    return rate;
}

s16_t control_get_pump_rate(E_control_channel channel) {
    const T_pump& p = c_pumps[channel];
    // The magnet rate is read as set, while the other pump's rate goes through the hose lookup.
    // Either can be 0, so a caller that divides by it must check first.
    return holds(p.magnet) ? num(p.magnet_pump_rate_id) : control_get_effective_pump_rate(p.pump_rate_id);
}

s32_t control_shock_minutes(s16_t amount, s16_t rate) {
    // Guards the division below; -1 lets the caller tell a refusal from a time of 0 minutes.
    if (rate <= 0) {
        return -1;
    }
    // Widened before multiplying, since amounts above 546 times 60 exceed 16 bits. 20 (2.0 l) at
    // 15 (1.5 l/h) gives 1200 / 15 = 80 minutes; fractions are dropped.
    const s32_t minutes = s32_t{amount} * 60 / rate;
    return minutes > INT16_MAX ? INT16_MAX : minutes;
}

void control_manualDosagePh() {
    start(e_control_ph, e_manualDos, num(e_num_ph_manual_dostime));
}
void control_pumpTestPh() {
    start(e_control_ph, e_pumpTest, num(e_num_ph_pump_test_time));
}
void control_manualDosageCl() {
    start(e_control_cl, e_manualDos, num(e_num_cl_manual_dostime));
}
void control_pumpTestCl() {
    start(e_control_cl, e_pumpTest, num(e_num_cl_pump_test_time));
}
void control_shockChlorinationCl() {
    shock(e_control_cl);
}
void control_manualDosageMv() {
    start(e_control_mv, e_manualDos, num(mv_time(e_num_mv_br_manual_dostime, e_num_mv_cl_manual_dostime)));
}
void control_pumpTestMv() {
    start(e_control_mv, e_pumpTest, num(mv_time(e_num_mv_br_pump_test_time, e_num_mv_cl_pump_test_time)));
}
void control_shockChlorinationMv() {
    shock(e_control_mv);
}

s16_t control_getRemainingTimePh(s16_t) {
    return minutes_left(e_control_ph);
}
s16_t control_getRemainingTimeCl(s16_t) {
    return minutes_left(e_control_cl);
}
s16_t control_getRemainingTimeMv(s16_t) {
    return minutes_left(e_control_mv);
}
s16_t control_getDosedAmountPh(s16_t) {
    return dosed_amount(e_control_ph);
}
s16_t control_getDosedAmountCl(s16_t) {
    return dosed_amount(e_control_cl);
}
s16_t control_getDosedAmountMv(s16_t) {
    return dosed_amount(e_control_mv);
}

// Scales the two defaults in opposite directions: a larger pool or correction raises the minimum
// dose and narrows the P range, a stronger pump does the reverse.
err_code_t control_wizard_compute(const T_control_wizard_inputs* p_in, s16_t* p_min_dos, s16_t* p_p_range) {
    const float V = p_in->pool_volume;
    const float R = p_in->pump_rate;
    const float f = p_in->factor;
    const float C = p_in->correction;
    // Each of these ends up as a divisor in one of the two formulas, so a correction of -100
    // percent is refused as well. Returning here leaves both outputs as they were.
    if (V <= 0 || R <= 0 || f <= 0 || C + 100 <= 0) {
        return e_err_failure;
    }
    // The defaults come out unchanged when f * V equals R * 40 and the correction is 0. With f =
    // 10, R = 10 and V = 80, a default dose of 5 becomes 10 and a default range of 100 becomes 50.
    float m = p_in->min_dos_default * f * V * (C + 100) / 100 / R / 40;
    float p = p_in->p_range_default * R * 40 * 100 / (C + 100) / f / V;
    if (p_in->domestic) {
        // The factor 2.83 is applied before limiting, so a dose of 10 becomes 28.3 and is stored
        // as 28 if the item's range allows it.
        m = m * 283 / 100;
        p = p * 100 / 283;
    }
    *p_min_dos = limited(m, p_in->min_dos_min, p_in->min_dos_max);
    *p_p_range = limited(p, p_in->p_range_min, p_in->p_range_max);
    return e_err_ok;
}

err_code_t control_set_config(s16_t k, boolean_t with_pump_rate) {
    if (k < 0 || k >= WIZARD_ROWS) {
        return e_err_range;
    }
    const T_wizard_parameters& w = wizard_parameters[k];
    T_Hmi_Num_descriptor M{}, P{};
    // Defaults and limits both come from the descriptors, so without either one nothing is
    // computed or set.
    if (Hmi_Num_get_descriptor(w.min_dos_id, &M) != e_err_ok ||
        Hmi_Num_get_descriptor(w.p_range_id, &P) != e_err_ok) {
        return e_err_failure;
    }
    // Filled by position, so the order must follow T_control_wizard_inputs. The presets of 10 for
    // pump rate and factor cancel each other, leaving pool volume and correction to decide the
    // result.
    T_control_wizard_inputs in{M.default_value,        M.min, M.max, P.default_value,          P.min, P.max,
                               num(e_num_pool_volume), 10,    10,    num(w.dos_correction_id), FALSE};
    if (with_pump_rate) {
        in.pump_rate =
            num(option(w.pump_type_id) == e_enum_val_magnet ? w.magnet_pump_rate_id : w.pump_rate_id);
        // With this factor the defaults hold at, for example, 40 m³ and a rate of 15 (1.5 l/h).
        in.factor = 15;
    }
    // Applies to the pH row alone, and not when the dosing configuration is set to plus.
    in.domestic = k == 0 && option(e_enum_ph_product) == e_enum_val_ph_domestic &&
                          option(e_enum_ph_dos_config) != e_enum_val_dplus
                      ? TRUE
                      : FALSE;
    s16_t m = 0, p = 0;
    if (control_wizard_compute(&in, &m, &p) != e_err_ok) {
        log_error_("wizard %d: pump rate %d, pool volume %d, correction %d (%s)\n", k, in.pump_rate,
                   in.pool_volume, in.correction, __func__);
        return e_err_failure;
    }
    T_Hmi_item popup{};
    // Both items are written only after the computation has succeeded, so a refused input cannot
    // leave a new minimum dose beside an old range.
    Hmi_Num_set_value(0, w.min_dos_id, m, &popup);
    Hmi_Num_set_value(0, w.p_range_id, p, &popup);
    return e_err_ok;
}

void control_set_config_ph() {
    control_set_config(0, TRUE);
}
void control_set_config_cl() {
    control_set_config(3, TRUE);
}
// Runs without the pump rate, so the rate items named in row 4 are not read.
void control_set_config_br() {
    control_set_config(4, FALSE);
}
// The bromine case uses its own row and ignores the pump rate, as control_set_config_br does; the
// chlorine case takes the rate into account.
void control_set_config_mv() {
    if (holds(e_c_bk_br)) {
        control_set_config(2, FALSE);
    } else {
        control_set_config(1, TRUE);
    }
}
