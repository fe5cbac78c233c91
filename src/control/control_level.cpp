// Canister bookkeeping. The amounts are held in 32 bits: a reserve of the item's range in
// millilitres, negated for pH minus, stays clear of the 16-bit edge; only the message to the I/O
// controller is 16 bits. An amount the I/O controller answers after the start is taken by the
// canister's next round, so an empty canister that signals before the answer is still counted.
#include "control_level_if.h"

#include <cstdint>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "control_if.h"
#include "control_manual_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"

namespace {

T_controlSet o2_control_set_help;

// The oxygen canister empties through the active-oxygen dosing, which is no control channel.
constexpr int OXYGEN = -1;

struct T_level_parameters {
    T_Hmi_item_id alarm_msg_id;
    E_Hmi_Enum_value_id dos_dir; // the dosing direction that empties the canister
    int channel;                 // E_control_channel, or OXYGEN
    T_Hmi_item_id pump_rate_id, amount_at_empty_signal_id, amount_level_alarm_id;
};

// clang-format off
constexpr T_level_parameters level_param[CONTROL_NO_OF_CANISTERS] = {
    {e_msg_al_level_ph_minus, e_enum_val_dminus, e_control_ph, e_num_ph_pump_rate,
     e_num_ph_minus_amount_at_empty_signal, e_num_ph_minus_amount_level_alarm},
    {e_msg_al_level_ph_plus, e_enum_val_dplus, e_control_ph, e_num_ph_pump_rate,
     e_num_ph_plus_amount_at_empty_signal, e_num_ph_plus_amount_level_alarm},
    {e_msg_al_mv_level, e_enum_val_dplus, e_control_mv, e_num_mv_pump_rate,
     e_num_mv_amount_at_empty_signal, e_num_mv_amount_level_alarm},
    {e_msg_al_cl_level, e_enum_val_dplus, e_control_cl, e_num_cl_pump_rate,
     e_num_cl_amount_at_empty_signal, e_num_cl_amount_level_alarm},
    {e_msg_al_o2_level, e_enum_val_dplus, OXYGEN, e_num_o2_pump_rate,
     e_num_o2_amount_at_empty_signal, e_num_o2_amount_level_alarm},
};
// clang-format on

struct T_level_data {
    float dosed_ml; // since initial_ml was set
    s32_t initial_ml, remaining_ml, last_remaining_ml;
    bool awaiting_answer; // the I/O controller has not answered yet
};
// Unknown until the canister start has asked the I/O controller.
constexpr T_level_data c_unknown = {0, CONTROL_AMOUNT_UNKNOWN, CONTROL_AMOUNT_UNKNOWN, CONTROL_AMOUNT_UNKNOWN,
                                    false};
T_level_data level_data[CONTROL_NO_OF_CANISTERS] = {c_unknown, c_unknown, c_unknown, c_unknown, c_unknown};

int canister_of(T_Hmi_item_id alarm_msg_id) {
    for (int k = 0; k < CONTROL_NO_OF_CANISTERS; k++) {
        if (level_param[k].alarm_msg_id == alarm_msg_id) {
            return k;
        }
    }
    return 0;
}

s32_t reserve_ml(int k) {
    s16_t value = 0;
    dataserver_get_value(level_param[k].amount_at_empty_signal_id, &value);
    return s32_t{value} * 100;
}

// The pump rate that empties canister k: its channel's, or the oxygen pump's.
s16_t pump_rate(int k) {
    const int channel = level_param[k].channel;
    return channel == OXYGEN ? control_get_effective_pump_rate(level_param[k].pump_rate_id)
                             : control_get_pump_rate(static_cast<E_control_channel>(channel));
}

// The channel record whose dosing empties canister k.
const T_controlSet* channel_set(int k) {
    const int channel = level_param[k].channel;
    return channel == OXYGEN ? &o2_control_set_help
                             : control_get_set(static_cast<E_control_channel>(channel));
}

// Takes canister k's amount from the I/O controller when it has answered.
void take_answer(int k) {
    T_level_data& d = level_data[k];
    s16_t answer = 0;
    if (iop_data_get_level_amount(static_cast<s16_t>(k), &answer) != e_err_ok) {
        d.awaiting_answer = true;
        return;
    }
    d.awaiting_answer = false;
    s32_t a = answer;
    if (a < 0 && a != CONTROL_AMOUNT_UNKNOWN) {
        a = -a; // the pH-minus amount is kept negated
    }
    const s32_t reserve = reserve_ml(k);
    if (a > reserve) {
        a = reserve;
    }
    d.dosed_ml = 0;
    d.initial_ml = a;
    d.remaining_ml = a;
}

s16_t clamp16(s32_t value) {
    return static_cast<s16_t>(value > INT16_MAX ? INT16_MAX : (value < INT16_MIN ? INT16_MIN : value));
}

} // namespace

void control_init_level_monitoring() {
    for (int k = 0; k < CONTROL_NO_OF_CANISTERS; k++) {
        level_data[k] =
            T_level_data{0, CONTROL_AMOUNT_UNKNOWN, CONTROL_AMOUNT_UNKNOWN, CONTROL_AMOUNT_UNKNOWN, false};
        take_answer(k);
    }
}

void control_level_monitoring(T_Hmi_item_id alarm_msg_id, s16_t dt) {
    const int k = canister_of(alarm_msg_id);
    const T_level_parameters& p = level_param[k];
    T_level_data& d = level_data[k];
    if (d.awaiting_answer && d.remaining_ml == CONTROL_AMOUNT_UNKNOWN) {
        take_answer(k);
    }
    const T_controlSet* set = channel_set(k);
    if (set->dosDir != p.dos_dir) {
        return;
    }
    d.dosed_ml += static_cast<float>(pump_rate(k)) * static_cast<float>(dt) *
                  static_cast<float>(set->dosRate) / 3600000.0f;
    if (d.remaining_ml == CONTROL_AMOUNT_UNKNOWN) {
        return;
    }
    d.remaining_ml = d.dosed_ml > static_cast<float>(d.initial_ml)
                         ? 0
                         : static_cast<s32_t>(static_cast<float>(d.initial_ml) - d.dosed_ml);
    if (d.remaining_ml != d.last_remaining_ml) {
        const s32_t sent = p.dos_dir == e_enum_val_dminus ? -d.remaining_ml : d.remaining_ml;
        iop_data_tx_level_amount(static_cast<s16_t>(k), clamp16(sent));
        d.last_remaining_ml = d.remaining_ml;
    }
}

void control_set_remaining_amount(T_Hmi_item_id alarm_msg_id) {
    const int k = canister_of(alarm_msg_id);
    T_level_data& d = level_data[k];
    d.initial_ml = reserve_ml(k);
    d.remaining_ml = d.initial_ml;
    d.dosed_ml = 0;
    d.awaiting_answer = false; // a known state now; a later answer would be older
}

void control_init_remaining_amount(T_Hmi_item_id alarm_msg_id) {
    level_data[canister_of(alarm_msg_id)].remaining_ml = CONTROL_AMOUNT_UNKNOWN;
}

err_code_t control_get_remaining_amount(T_Hmi_item_id alarm_msg_id, s16_t* p_ml) {
    const T_level_data& d = level_data[canister_of(alarm_msg_id)];
    if (d.remaining_ml == CONTROL_AMOUNT_UNKNOWN) {
        *p_ml = INT16_MAX;
        return e_err_failure;
    }
    *p_ml = clamp16(d.remaining_ml);
    return e_err_ok;
}

err_code_t control_get_amount_at_empty_signal(T_Hmi_item_id alarm_msg_id, s16_t* p_value) {
    return dataserver_get_value(level_param[canister_of(alarm_msg_id)].amount_at_empty_signal_id, p_value);
}

err_code_t control_get_amount_level_alarm(T_Hmi_item_id alarm_msg_id, s16_t* p_value) {
    return dataserver_get_value(level_param[canister_of(alarm_msg_id)].amount_level_alarm_id, p_value);
}

void control_set_o2_control_set(s16_t rate) {
    o2_control_set_help.dosRate = rate;
    o2_control_set_help.dosDir = e_enum_val_dplus;
}
