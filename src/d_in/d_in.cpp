/*
 * Turns each digital scan into published variables and release counts, driven by one table. The
 * published variable doubles as the memory of the previous scan, so a release is found by
 * comparing it with the new state. d_in_read_enum answers from these variables, while d_in_read
 * asks the I/O controller interface directly.
 */
#include "d_in_if.h"

#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "iop_if.h"

namespace {

constexpr s16_t NO_COUNTER = -1;

// Logical input -> I/O controller input, the variables that publish it and its press
// counter. Input 1 shares the flow sensor's input; the flow sensor of the other kind is
// published but is no logical input.
struct T_d_in_row {
    E_Hmi_Enum_value_id value;
    s16_t input;
    T_Hmi_item_id variable;
    T_Hmi_item_id second_variable;
    s16_t counter;
};

constexpr T_d_in_row c_d_in[] = {
    {e_enum_val_in1, e_iop_d_in_flow_bnc, e_enum_in0, e_enum_flow_bnc, 0},
    {e_enum_val_in2, e_iop_d_in_1, e_enum_in1, e_no_item, 1},
    {e_enum_val_in3, e_iop_d_in_2, e_enum_in2, e_no_item, 2},
    {e_enum_val_in4, e_iop_d_in_3, e_enum_in3, e_no_item, 3},
    {e_enum_val_level_ph, e_iop_d_in_level_ph, e_enum_level_ph, e_no_item, 4},
    {e_enum_val_level_disinfection, e_iop_d_in_level_disinf, e_enum_level_disinf, e_no_item, 5},
    {e_enum_val_null, e_iop_d_in_flow_omron, e_enum_flow_omron, e_no_item, NO_COUNTER},
};

u32_t button_event_cnt[D_IN_NO_OF_BUTTON_COUNTERS];

// Skipping rows without a counter keeps e_enum_val_null from finding the second flow sensor. It
// also means that the counter of a returned row can index button_event_cnt unchecked.
const T_d_in_row* find_row(E_Hmi_Enum_value_id value) {
    for (const T_d_in_row& row : c_d_in) {
        if (row.counter != NO_COUNTER && row.value == value) {
            return &row;
        }
    }
    return nullptr;
}

bool variable_on(T_Hmi_item_id id) {
    return hmi_item::choice(id) == e_enum_val_on;
}

void publish(T_Hmi_item_id id, bool on) {
    if (id != e_no_item) {
        Hmi_Enum_set_value_id(0, id, on ? e_enum_val_on : e_enum_val_off);
    }
}

} // namespace

void d_in_init() {
    for (u32_t& count : button_event_cnt) {
        count = 0;
    }
    iop_d_in_register_callback(d_in_callback);
}

void d_in_callback() {
    for (const T_d_in_row& row : c_d_in) {
        // Must be read before publish overwrites it, or no release would ever be seen. The scans
        // off, on, on, off count one press, at the last.
        const bool was_on = variable_on(row.variable);
        const bool on = iop_d_in_get_value(row.input) == TRUE;
        publish(row.variable, on);
        publish(row.second_variable, on);
        if (row.counter != NO_COUNTER && was_on && !on) {
            button_event_cnt[row.counter]++;
        }
    }
}

// An unknown value finds no row, and the null test comes first, so the row is not touched then.
boolean_t d_in_read_enum(E_Hmi_Enum_value_id value) {
    const T_d_in_row* row = find_row(value);
    return row != nullptr && variable_on(row->variable) ? TRUE : FALSE;
}

boolean_t d_in_read(s16_t index) {
    return iop_d_in_get_value(index);
}

err_code_t d_in_get_button_event_count(E_Hmi_Enum_value_id value, u32_t* p_count) {
    *p_count = 0;
    const T_d_in_row* row = find_row(value);
    if (row == nullptr) {
        return e_err_range;
    }
    *p_count = button_event_cnt[row->counter];
    return e_err_ok;
}
