// Current outputs. The function table is searched in its order, so when two functions name one
// channel the earlier one drives it.
#include "current_out_if.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_item_access_if.h"
#include "iop_if.h"
#include "modules_if.h"
#include "o2_if.h"
#include "pump_if.h"
#include "threading_if.h"
#include "threading_table.h"

namespace {

constexpr s16_t SESSION_LOCAL = 0;
// The thread table gives milliseconds and usleep takes microseconds: 250 ms becomes 250000.
constexpr useconds_t PERIOD_US = threading_thread("current_out").period_ms * 1000;

// Index c is the channel counted from 0, so the order here must follow the channel numbers:
// function_of compares a setting with entry c.
constexpr std::array<E_Hmi_Enum_value_id, CURRENT_OUT_NO_OF_CHANNELS> c_channel_id_enum = {
    e_enum_val_current_out_1, e_enum_val_current_out_2, e_enum_val_current_out_3, e_enum_val_current_out_4,
    e_enum_val_current_out_5, e_enum_val_current_out_6, e_enum_val_current_out_7, e_enum_val_current_out_8,
};

// e_enum_pump_current_out and e_enum_salt_current_out have no row in c_var_items. Each other entry
// needs one there, or output_of reports its channel as unused.
constexpr T_Hmi_item_id c_current_out_functions[] = {
    e_enum_current_out_ph,     e_enum_current_out_mv,          e_enum_current_out_cl,
    e_enum_current_out_br,     e_enum_current_out_t1,          e_enum_current_out_t2,
    e_enum_current_out_t3,     e_enum_current_out_o2,          e_enum_pump_current_out,
    e_enum_salt_current_out,   e_enum_current_out_dos_ph,      e_enum_current_out_dos_mv,
    e_enum_current_out_dos_cl, e_enum_current_out_dos_ph_plus, e_enum_current_out_clt,
    e_enum_current_out_clc,    e_enum_current_out_cl_ua,
};

// How a row's value becomes a current.
enum E_source { e_measured, e_o2, e_rate, e_rate_ph_minus, e_rate_ph_plus };

// The source also fixes the unit of the two limits: for e_measured and e_o2 it is the unit of the
// value, for the rates they are currents in tenths of mA.
typedef struct T_current_out_var_items {
    T_Hmi_item_id current_out_enum_id, value_num_id, value_min_num_id, value_max_num_id;
    E_source source;
} T_current_out_var_items;

constexpr T_current_out_var_items c_var_items[] = {
    {e_enum_current_out_ph, e_num_ph, e_num_current_min_ph, e_num_current_max_ph, e_measured},
    {e_enum_current_out_mv, e_num_mv, e_num_current_min_mv, e_num_current_max_mv, e_measured},
    {e_enum_current_out_cl, e_num_cl, e_num_current_min_cl, e_num_current_max_cl, e_measured},
    {e_enum_current_out_br, e_num_br, e_num_current_min_br, e_num_current_max_br, e_measured},
    {e_enum_current_out_t1, e_num_t1, e_num_current_min_t1, e_num_current_max_t1, e_measured},
    {e_enum_current_out_t2, e_num_t2, e_num_current_min_t2, e_num_current_max_t2, e_measured},
    {e_enum_current_out_t3, e_num_t3, e_num_current_min_t3, e_num_current_max_t3, e_measured},
    {e_enum_current_out_o2, e_num_o2_current, e_num_current_min_o2, e_num_current_max_o2, e_o2},
    {e_enum_current_out_dos_ph, e_num_ph_dos_rate, e_num_current_min_dos_ph, e_num_current_max_dos_ph,
     e_rate_ph_minus},
    {e_enum_current_out_dos_mv, e_num_mv_dos_rate, e_num_current_min_dos_mv, e_num_current_max_dos_mv,
     e_rate},
    {e_enum_current_out_dos_cl, e_num_cl_dos_rate, e_num_current_min_dos_cl, e_num_current_max_dos_cl,
     e_rate},
    {e_enum_current_out_dos_ph_plus, e_num_ph_dos_rate, e_num_current_min_dos_ph_plus,
     e_num_current_max_dos_ph_plus, e_rate_ph_plus},
    {e_enum_current_out_clt, e_num_clt, e_num_current_min_clt, e_num_current_max_clt, e_measured},
    {e_enum_current_out_clc, e_num_clc, e_num_current_min_clc, e_num_current_max_clc, e_measured},
    {e_enum_current_out_cl_ua, e_num_cl_cal_signal, e_num_current_min_cl_ua, e_num_current_max_cl_ua,
     e_measured},
};

// What the last finished refresh found, kept for current_out_get_channel_mask. TRUE also covers a
// channel whose module is absent.
std::array<boolean_t, CURRENT_OUT_NO_OF_CHANNELS> current_out_channel_used{};

using hmi_item::choice;
using hmi_item::number;

// The first function valid here whose value is the channel; e_no_item when none is.
T_Hmi_item_id function_of(s16_t c) {
    for (T_Hmi_item_id f : c_current_out_functions) {
        boolean_t valid = FALSE;
        // A function that is not valid is passed over even if its setting still names the channel,
        // so a later one can take it.
        if (Hmi_Enum_check_validity(SESSION_LOCAL, f, &valid) == e_err_ok && valid &&
            choice(f, e_enum_val_current_out_none) == c_channel_id_enum[c]) {
            return f;
        }
    }
    return e_no_item;
}

// Dosing rates are whole percent.
s16_t rate_output(const T_current_out_var_items& r) {
    s32_t rate = number(r.value_num_id);
    const E_Hmi_Enum_value_id dir = choice(e_enum_ph_current_dos_dir);
    // One rate serves both pH directions. The row whose direction is not the chosen one counts as
    // 0 percent and so sends its lower limit; its channel stays in use.
    if ((r.source == e_rate_ph_minus && dir != e_enum_val_dminus) ||
        (r.source == e_rate_ph_plus && dir != e_enum_val_dplus)) {
        rate = 0;
    }
    const s32_t lo = number(r.value_min_num_id, 40), hi = number(r.value_max_num_id, 200);
    // Multiplying before dividing keeps the single percents: 50 percent between 40 and 200 is 50 *
    // 160 / 100 + 40 = 120, or 12.0 mA, which scales to 500.
    return current_out_scale_current(rate * (hi - lo) / 100 + lo);
}

s16_t value_output(const T_current_out_var_items& r) {
    if (r.source != e_measured && r.source != e_o2) {
        return rate_output(r);
    }
    // For e_o2 the value comes straight from o2_getCurrentValue; the row's value_num_id is not
    // read.
    const s16_t value = r.source == e_o2 ? o2_getCurrentValue() : number(r.value_num_id);
    return current_out_scale_value(value, number(r.value_min_num_id), number(r.value_max_num_id));
}

s16_t pump_output() {
    T_Hmi_item_id id = e_num_pump_current_off;
    switch (pump_get_mode()) {
    case e_mode_pump_normal:
        id = e_num_pump_current_normal;
        break;
    case e_mode_pump_eco:
        id = e_num_pump_current_eco;
        break;
    case e_mode_pump_high:
        id = e_num_pump_current_high;
        break;
    default:
        break;
    }
    return current_out_scale_current(number(id, 40));
}

// The value the function sends; FALSE when it leaves the channel unused.
bool output_of(T_Hmi_item_id function, s16_t* p_value) {
    if (function == e_enum_pump_current_out) {
        *p_value = pump_output();
        return true;
    }
    for (const T_current_out_var_items& r : c_var_items) {
        if (r.current_out_enum_id == function) {
            *p_value = value_output(r);
            return true;
        }
    }
    return false;
}

void* current_out_thread(void*) {
    pthread_setname_np(pthread_self(), "current_out");
    for (;;) {
        {
            // The guard lives in the inner block so that the global lock is released before the
            // sleep. Held across it, the lock would keep other threads out for the whole period.
            threading_guard hold;
            current_out_main();
        }
        usleep(PERIOD_US);
    }
    return nullptr;
}

} // namespace

// Until the first refresh the cleared flags make the mask offer all eight channels: 511.
void current_out_init() {
    current_out_channel_used.fill(FALSE);
}

err_code_t current_out_create_thread() {
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, current_out_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create current-output thread: %d (%s)\n", rc, "current_out_create_thread");
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}

void current_out_main() {
    std::array<boolean_t, CURRENT_OUT_NO_OF_CHANNELS> used{};
    for (s16_t c = 0; c < CURRENT_OUT_NO_OF_CHANNELS; c++) {
        // Set before the module check: a channel without a module keeps TRUE, which hides it from
        // the mask and stops the second loop from writing it.
        used[c] = TRUE;
        boolean_t available = FALSE;
        modules_current_out_channel_available(c, &available);
        if (!available) {
            continue; // no module: neither offered nor written
        }
        s16_t value = 0;
        if (output_of(function_of(c), &value)) {
            iop_current_out_set(static_cast<s16_t>(c + 1), value);
        } else {
            used[c] = FALSE;
        }
    }
    current_out_channel_used = used;
    for (s16_t c = 0; c < CURRENT_OUT_NO_OF_CHANNELS; c++) {
        if (!used[c]) {
            iop_current_out_set(static_cast<s16_t>(c + 1), 0);
        }
    }
}

// With only channels 1 and 3 in use, bits 1 and 3 stay clear and the mask is 511 - 2 - 8 = 501.
err_code_t current_out_get_channel_mask(b32_t* p_mask) {
    b32_t mask = 1;
    for (s16_t c = 0; c < CURRENT_OUT_NO_OF_CHANNELS; c++) {
        if (!current_out_channel_used[c]) {
            mask |= 1U << (c + 1);
        }
    }
    *p_mask = mask;
    return e_err_ok;
}

// The order of the tests also settles equal or reversed limits: the division is reached only with
// lo < value < hi, so its divisor is at least 2. For example, 700 between 600 and 800 gives 100 *
// 1000 / 200 = 500.
s16_t current_out_scale_value(s16_t value, s16_t lo, s16_t hi) {
    if (value <= lo) {
        return 0;
    }
    if (value < hi) {
        // The product needs 32 bits: it leaves the s16_t range once the value is 33 above lo.
        return static_cast<s16_t>((static_cast<s32_t>(value) - lo) * CURRENT_OUT_MAX /
                                  (static_cast<s32_t>(hi) - lo));
    }
    return CURRENT_OUT_MAX;
}

// A pump current set below 4 mA would send a negative value; the channel takes 0..1000 only.
s16_t current_out_scale_current(s32_t tenths_of_ma) {
    const s32_t current = std::clamp<s32_t>(tenths_of_ma, 40, 200);
    // 40 gives 0 and 200 gives 1000. A tenth of a mA is 6.25 steps, cut to whole ones: 41 gives 6.
    return static_cast<s16_t>((current * 1000 - 40000) / 160);
}
