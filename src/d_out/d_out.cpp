/*
 * Maps relay values to output numbers and switches or reads the outputs through the I/O controller
 * interface. Switching by relay value goes through switch_relay, which looks up the number and
 * passes it to d_out_set or d_out_clear; d_out_read_enum uses the same lookup, so both agree on
 * the output.
 */
#include "d_out_if.h"

#include "iop_if.h"
#include "modules_if.h"

namespace {

// A run of consecutive relay values on consecutive outputs. Relays 15 to 18 move to the
// first extension module when no four-relay module is fitted.
struct T_relay_row {
    // The lookup adds the same offset to the value and to the output, so both must be numbered
    // without gaps over count entries.
    E_Hmi_Enum_value_id first;
    s16_t count;
    s16_t output;
    s16_t output_without_rel4;
};

constexpr T_relay_row c_relays[] = {
    {e_enum_val_out_disinfection, 1, e_iop_d_out_rel_disinf, e_iop_d_out_rel_disinf},
    {e_enum_val_out_ph_minus, 1, e_iop_d_out_rel_ph_minus, e_iop_d_out_rel_ph_minus},
    {e_enum_val_out_ph_plus, 1, e_iop_d_out_rel_ph_plus, e_iop_d_out_rel_ph_plus},
    {e_enum_val_out_alarm, 1, e_iop_d_out_rel_alarm, e_iop_d_out_rel_alarm},
    {e_enum_val_out1, 4, e_iop_d_out_1, e_iop_d_out_1},
    {e_enum_val_out15, 4, e_iop_d_out_rel4_5, e_iop_d_out_rel4_plus_1_1},
    {e_enum_val_out2_1, 4, e_iop_d_out_rel4_plus_2_1, e_iop_d_out_rel4_plus_2_1},
    {e_enum_val_out3_1, 4, e_iop_d_out_rel4_plus_3_1, e_iop_d_out_rel4_plus_3_1},
};

bool no_relay(E_Hmi_Enum_value_id value) {
    return value == e_enum_val_out_none || value == e_enum_val_inactive;
}

// The command is a parameter so that on and off share the same handling of values without a relay.
err_code_t switch_relay(E_Hmi_Enum_value_id value, err_code_t (*command)(s16_t)) {
    if (no_relay(value)) {
        return e_err_ok;
    }
    s16_t output = -1;
    const err_code_t rc = d_out_get_iop_output_id(value, &output);
    return rc == e_err_ok ? command(output) : rc;
}

} // namespace

err_code_t d_out_get_iop_output_id(E_Hmi_Enum_value_id value, s16_t* p_output) {
    *p_output = -1;
    for (const T_relay_row& row : c_relays) {
        // Negative for values before the run. The third value of the e_enum_val_out15 run gives k
        // = 2, hence e_iop_d_out_rel4_5 + 2 with the four-relay module fitted and
        // e_iop_d_out_rel4_plus_1_1 + 2 without it.
        const int k = value - row.first;
        if (k >= 0 && k < row.count) {
            const s16_t base = modules_rel4_present() ? row.output : row.output_without_rel4;
            *p_output = static_cast<s16_t>(base + k);
            return e_err_ok;
        }
    }
    return e_err_range;
}

err_code_t d_out_set(s16_t output) {
    return iop_d_out_set_on(output);
}

err_code_t d_out_clear(s16_t output) {
    return iop_d_out_set_off(output);
}

err_code_t d_out_set_enum_on(E_Hmi_Enum_value_id value) {
    return switch_relay(value, d_out_set);
}

err_code_t d_out_set_enum_off(E_Hmi_Enum_value_id value) {
    return switch_relay(value, d_out_clear);
}

boolean_t d_out_read_enum(E_Hmi_Enum_value_id value) {
    s16_t output = -1;
    T_iop_d_out record{};
    // The order matters: the lookup fills output before the status call uses it, and a failure of
    // either reads as off.
    if (no_relay(value) || d_out_get_iop_output_id(value, &output) != e_err_ok ||
        iop_d_out_get_status(output, &record) != e_err_ok) {
        return FALSE;
    }
    switch (record.main_mode) {
    case e_val_mode_off:
        return FALSE;
    case e_val_mode_on:
        return TRUE;
    default:
        return record.dos_rate != 0 ? TRUE : FALSE;
    }
}
