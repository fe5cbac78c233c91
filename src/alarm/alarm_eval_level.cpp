// The canister evaluators: the flocculant level, the level alarms and warnings of the
// chlorine, redox and active-oxygen canisters on the disinfection level input, and those of
// the two pH canisters, which may share the pH level input. A shared input speaks for the
// canister of the direction that dosed when the signal came, until the level is OK again.
//
// The remaining-amount bookkeeping belongs to the canister module; the evaluators only put a
// canister at its reserve (warnings) or make its amount unknown (alarms) while the level is
// OK, so that the count-down starts from the reserve when the switch trips.
#include <array>

#include "Config_conditions_if.h"
#include "alarm_eval_common.h"
#include "alarm_eval_if.h"
#include "alarm_if.h"
#include "control_level_if.h"
#include "d_in_if.h"
#include "iop_if.h"

using alarm_eval::enum_value;
using alarm_eval::holds;
using alarm_eval::num;
using alarm_eval::update;
using alarm_eval::valid_by;

namespace {

struct T_canister {
    T_Hmi_item_id level;   // the level alarm, the canister's key
    T_Hmi_item_id warning; // the reserve warning
    T_Hmi_item_id amount_at_empty_signal, amount_level_alarm;
    E_alarm_list list;
    T_Hmi_item_id level_line, warning_line;
};

// The amounts are litres with one decimal, hundreds of millilitres per unit.
constexpr T_canister c_cl = {e_msg_al_cl_level,
                             e_msg_al_cl_level_warning,
                             e_num_cl_amount_at_empty_signal,
                             e_num_cl_amount_level_alarm,
                             e_alarm_list_cl,
                             e_msg_al_list_level,
                             e_msg_al_list_level_warning_cl};
constexpr T_canister c_mv = {e_msg_al_mv_level,
                             e_msg_al_mv_level_warning,
                             e_num_mv_amount_at_empty_signal,
                             e_num_mv_amount_level_alarm,
                             e_alarm_list_mv,
                             e_msg_al_list_level,
                             e_msg_al_list_level_warning_mv};
constexpr T_canister c_o2 = {e_msg_al_o2_level,
                             e_msg_al_o2_level_warning,
                             e_num_o2_amount_at_empty_signal,
                             e_num_o2_amount_level_alarm,
                             e_alarm_list_o2,
                             e_msg_al_list_level,
                             e_msg_al_list_level_warning_o2};
constexpr T_canister c_ph_plus = {e_msg_al_level_ph_plus,
                                  e_msg_al_level_warning_ph_plus,
                                  e_num_ph_plus_amount_at_empty_signal,
                                  e_num_ph_plus_amount_level_alarm,
                                  e_alarm_list_ph,
                                  e_msg_al_list_level_ph_plus,
                                  e_msg_al_list_level_warning_ph_plus};
constexpr T_canister c_ph_minus = {e_msg_al_level_ph_minus,
                                   e_msg_al_level_warning_ph_minus,
                                   e_num_ph_minus_amount_at_empty_signal,
                                   e_num_ph_minus_amount_level_alarm,
                                   e_alarm_list_ph,
                                   e_msg_al_list_level_ph_minus,
                                   e_msg_al_list_level_warning_ph_minus};

// Which pH canister the shared level input speaks for (0 at start: neither).
E_Hmi_Enum_value_id alarm_ph_level_dos_dir = static_cast<E_Hmi_Enum_value_id>(0);
// The remaining amount (hundreds of ml) last shown in a warning, by warning row.
u16_t alarm_cl_last_amount = 0, alarm_mv_last_amount = 0, alarm_o2_last_amount = 0;
u16_t alarm_ph_plus_last_amount = 0, alarm_ph_minus_last_amount = 0;

// A level switch signals an empty canister when it reads 0, or 1 when the switches are
// inverted.
bool signals_empty(boolean_t reading) {
    const bool inverted = enum_value(e_enum_inverse_level_switch) == e_enum_val_yes;
    return (reading == TRUE) == inverted;
}

bool disinfection_empty() {
    return signals_empty(alarm_d_in_read(e_iop_d_in_level_disinf));
}

// The level alarm condition while the switch signals empty: at once when the canister has
// no reserve, else when the remaining amount is known and down to the alarm amount.
bool empty_condition(const T_canister& c) {
    if (num(c.amount_at_empty_signal) == 0) {
        return true;
    }
    s16_t ml = 32767;
    if (control_get_remaining_amount(c.level, &ml) != e_err_ok) {
        return false;
    }
    return static_cast<s32_t>(ml) <= static_cast<s32_t>(num(c.amount_level_alarm)) * 100;
}

void level_update(const T_canister& c, bool condition) {
    if (update(c.level, condition, e_enum_al_cfg_sound_level)) {
        alarm_requestRelay();
        alarm_listAdd(c.list, c.level_line);
    }
}

// The warning's update: it gives way to its level alarm, shows the remaining amount and,
// while it stands, takes the acknowledgement of an ended level alarm with it.
void warning_update(const T_canister& c, bool condition, u16_t& last_amount) {
    if (alarm_isActive(c.level)) {
        alarm_setQuit(c.warning);
        condition = false;
    }
    const bool before = alarm_isActive(c.warning) == TRUE;
    const bool after = update(c.warning, condition, e_enum_al_cfg_sound_level_warning);
    if (!after) {
        return;
    }
    if (!before) {
        last_amount = static_cast<u16_t>(num(c.amount_at_empty_signal));
    } else {
        s16_t ml = 32767;
        control_get_remaining_amount(c.level, &ml);
        if (static_cast<u16_t>(ml / 100) != last_amount) {
            alarm_pageUpdate(); // the message shows the amount
            last_amount = static_cast<u16_t>(ml / 100);
        }
    }
    alarm_requestRelay();
    alarm_listAdd(c.list, c.warning_line);
    if (!alarm_isActive(c.level)) {
        alarm_setQuit(c.level);
    }
}

// ---- Chlorine, redox, active oxygen ----

struct T_disinfection_canister {
    const T_canister& canister;
    u16_t condition;
    T_Hmi_item_id setting, setting_br; // the level alarm setting (bromine device: setting_br)
    u16_t& last_amount;
};

const T_disinfection_canister c_disinfection[] = {
    {c_cl, e_c_cl, e_enum_al_cfg_level_cl, e_no_item, alarm_cl_last_amount},
    {c_mv, e_c_mv_ctrl, e_enum_al_cfg_level_mv_cl, e_enum_al_cfg_level_mv_br, alarm_mv_last_amount},
    {c_o2, e_c_o2, e_enum_al_cfg_level_o2, e_no_item, alarm_o2_last_amount},
};

bool setting_active(const T_disinfection_canister& d) {
    const T_Hmi_item_id setting = d.setting_br != e_no_item && holds(e_c_bk_br) ? d.setting_br : d.setting;
    return enum_value(setting) != e_enum_val_inactive;
}

void disinfection_level(const T_disinfection_canister& d) {
    const T_canister& c = d.canister;
    if (!valid_by(c.level, holds(d.condition) && setting_active(d))) {
        return;
    }
    bool condition = false;
    if (disinfection_empty()) {
        condition = empty_condition(c);
    } else {
        control_init_remaining_amount(c.level);
    }
    level_update(c, condition);
}

void disinfection_warning(const T_disinfection_canister& d) {
    const T_canister& c = d.canister;
    const bool empty = disinfection_empty();
    if (!empty) {
        control_set_remaining_amount(c.level); // full down to the reserve
    }
    if (!valid_by(c.warning, holds(d.condition) && setting_active(d))) {
        return;
    }
    warning_update(c, empty && num(c.amount_at_empty_signal) != 0, d.last_amount);
}

// ---- pH plus and pH minus ----

struct T_ph_canister {
    const T_canister& canister;
    E_Hmi_Enum_value_id dir;   // the direction that empties it
    E_Hmi_Enum_value_id other; // the other canister's
    u16_t& last_amount;
};

const T_ph_canister c_ph_plus_pair = {c_ph_plus, e_enum_val_dplus, e_enum_val_dminus,
                                      alarm_ph_plus_last_amount};
const T_ph_canister c_ph_minus_pair = {c_ph_minus, e_enum_val_dminus, e_enum_val_dplus,
                                       alarm_ph_minus_last_amount};

// Both directions dosed and one level input for both canisters.
bool ph_input_shared() {
    return enum_value(e_enum_ph_dos_config) == e_enum_val_dplusminus && !alarm_plus_level_input_assigned();
}

bool ph_pair_valid(const T_ph_canister& p) {
    if (!alarm_level_ph_valid() || enum_value(e_enum_ph_dos_config) == p.other) {
        return false; // only the other direction is dosed
    }
    return !(ph_input_shared() && alarm_ph_level_dos_dir == p.other);
}

bool ph_level_ok(const T_ph_canister& p) {
    return p.dir == e_enum_val_dplus ? alarm_level_signal_ph_plus() == TRUE
                                     : !signals_empty(alarm_d_in_read(e_iop_d_in_level_ph));
}

// An empty signal on the shared input not yet attributed goes to the direction dosing now.
bool ph_signal_is_ours(const T_ph_canister& p) {
    return !(ph_input_shared() && alarm_ph_level_dos_dir == e_enum_val_inactive &&
             enum_value(e_enum_ph_current_dos_dir) != p.dir);
}

void ph_level(const T_ph_canister& p) {
    const T_canister& c = p.canister;
    if (!valid_by(c.level, ph_pair_valid(p))) {
        return;
    }
    bool condition = false;
    if (ph_level_ok(p)) {
        control_init_remaining_amount(c.level);
        alarm_ph_level_dos_dir = e_enum_val_inactive;
    } else if (ph_signal_is_ours(p)) {
        alarm_ph_level_dos_dir = p.dir;
        condition = empty_condition(c);
    }
    level_update(c, condition);
}

void ph_warning(const T_ph_canister& p) {
    const T_canister& c = p.canister;
    if (!valid_by(c.warning, ph_pair_valid(p))) {
        return;
    }
    bool condition = false;
    if (ph_level_ok(p)) {
        control_set_remaining_amount(c.level);
        alarm_ph_level_dos_dir = e_enum_val_inactive;
    } else if (ph_signal_is_ours(p)) {
        condition = num(c.amount_at_empty_signal) != 0;
        if (condition) {
            alarm_ph_level_dos_dir = p.dir;
        }
    }
    warning_update(c, condition, p.last_amount);
}

} // namespace

boolean_t alarm_plus_level_input_assigned() {
    return enum_value(e_enum_ph_plus_level_input) != e_enum_val_in_none ? TRUE : FALSE;
}

boolean_t alarm_level_ph_valid() {
    const T_Hmi_item_id setting = holds(e_c_bk) ? e_enum_al_cfg_level_ph_bk : e_enum_al_cfg_level_ph_verido;
    return holds(e_c_ph) && enum_value(setting) != e_enum_val_inactive ? TRUE : FALSE;
}

boolean_t alarm_level_signal_ph_plus() {
    boolean_t reading = FALSE;
    if (enum_value(e_enum_ph_dos_config) != e_enum_val_dplus && alarm_plus_level_input_assigned()) {
        reading = d_in_read_enum(enum_value(e_enum_ph_plus_level_input));
    } else {
        reading = alarm_d_in_read(e_iop_d_in_level_ph);
    }
    return signals_empty(reading) ? FALSE : TRUE;
}

void alarm_level_flock() {
    const E_Hmi_Enum_value_id input = enum_value(e_enum_level_clarivane);
    if (!valid_by(e_msg_al_level_flock, input != e_enum_val_in_none && input != 0)) {
        return;
    }
    if (update(e_msg_al_level_flock, signals_empty(d_in_read_enum(input)),
               e_enum_al_cfg_sound_level_warning)) {
        alarm_requestRelay();
    }
}

void alarm_clLevel() {
    disinfection_level(c_disinfection[0]);
}
void alarm_clLevelWarning() {
    disinfection_warning(c_disinfection[0]);
}
void alarm_mvLevel() {
    disinfection_level(c_disinfection[1]);
}
void alarm_mvLevelWarning() {
    disinfection_warning(c_disinfection[1]);
}
void alarm_o2Level() {
    disinfection_level(c_disinfection[2]);
}
void alarm_o2LevelWarning() {
    disinfection_warning(c_disinfection[2]);
}
void alarm_level_ph_plus() {
    ph_level(c_ph_plus_pair);
}
void alarm_level_warning_ph_plus() {
    ph_warning(c_ph_plus_pair);
}
void alarm_level_ph_minus() {
    ph_level(c_ph_minus_pair);
}
void alarm_level_warning_ph_minus() {
    ph_warning(c_ph_minus_pair);
}
