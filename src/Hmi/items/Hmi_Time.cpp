// Clock-time items. The rows and texts are generated from data/time.csv.
#include "Hmi_Time_if.h"

#include "Basetypes_if.h"
#include "Hmi_Value_kind.h"
#include "dataserver_if.h"
#include "Hmi_Subscribe_if.h"

namespace {

// Serves clock-time items: generated rows supply the name, help, condition and default, while
// values sit in the value store, except for the controller clock, which is read and set through
// g_value_links. Each request first resolves its identifier to a row, and an unknown one ends
// there with a range error. At start the parameters are placed and loaded before the variables get
// their defaults, and a successful set notifies subscribers.
constexpr u32_t c_live_cycle_ms = 1000;

// The FALSE and TRUE after the name size make names come from the item's own row and help from its
// bromine twin. value_find excludes both bounds, so row 0 and the last row of either table are
// never items.
const T_value_kind c_time_kind = {
    {{c_Time_first, c_Time_first + c_Time_rows - 1, c_Time_name, c_Time_help,
      [](u16_t row) { return c_Time[row].condition_set; }, FALSE},
     {c_Time_var_first, c_Time_var_first + c_Time_var_rows - 1, c_Time_var_name, c_Time_var_help,
      [](u16_t row) { return c_Time_var[row].condition_set; }, TRUE}},
    sizeof(string_100_t),
    FALSE,
    TRUE,
    "Error (Hmi_Time_get_name)",
    "Error (Hmi_Time_get_help_page)"};

const T_Time_properties* row_of(T_Hmi_item_id id, boolean_t* p_variable) {
    return value_row(c_time_kind, c_Time, c_Time_var, id, p_variable);
}

// t is zeroed first, so the result is 00:00:00 if the conversion writes nothing.
clock_time_t default_of(const T_Time_properties& row) {
    clock_time_t t = {};
    Basetypes_string_to_time(row.default_value[value_default_set()], &t);
    return t;
}

void place_defaults() {
    for (T_Hmi_item_id id = c_Time_first + 1; id < c_Time_first + c_Time_rows - 1; id++) {
        clock_time_t t = default_of(c_Time[id - c_Time_first]);
        dataserver_set_time_temp(id, &t);
    }
}

} // namespace

err_code_t Hmi_Time_init() {
    dataserver_start_kind(e_dataserver_time, place_defaults);
    // Variables are written after the stored parameters are in, and take their defaults anew at
    // every start.
    for (T_Hmi_item_id id = c_Time_var_first + 1; id < c_Time_var_first + c_Time_var_rows - 1; id++) {
        clock_time_t t = default_of(c_Time_var[id - c_Time_var_first]);
        dataserver_set_time(id, &t);
    }
    return e_err_ok;
}

err_code_t Hmi_Time_default_reset() {
    // The defaults must be in place before the save writes them out. Variables and the controller
    // clock are not touched.
    place_defaults();
    dataserver_default_reset_save_time();
    return e_err_ok;
}

// 23:59:59 passes and 24:00:00 fails, so midnight has to be given as 00:00:00.
boolean_t Hmi_Time_check_clock_time(const clock_time_t* p) {
    return p->h <= 23 && p->min <= 59 && p->s <= 59 ? TRUE : FALSE;
}

err_code_t Hmi_Time_set_value(s16_t session_id, T_Hmi_item_id item_id, const clock_time_t* p_new_time,
                              T_Hmi_item* p_popup) {
    *p_popup = c_value_no_popup;
    boolean_t variable = FALSE;
    if (row_of(item_id, &variable) == nullptr)
        return e_err_range;
    // Every time is a time of day: a timer at 99:99 would never switch.
    if (!Hmi_Time_check_clock_time(p_new_time)) {
        value_name_popup(p_popup, e_popup_invalid_time);
        return e_err_range;
    }
    // The clock item bypasses the store, and its link returns nothing, so this path reports no
    // failure.
    if (item_id == e_time_current) {
        g_value_links.rtc_setTime(p_new_time);
    } else {
        err_code_t rc = dataserver_set_time(item_id, p_new_time);
        if (rc != e_err_ok)
            return rc;
    }
    // Reached only after the value was set. The old value is not compared, so setting the same
    // time again also notifies.
    Hmi_notify_change({session_id, item_id, 0, 0});
    return e_err_ok;
}

err_code_t Hmi_Time_get_value(T_Hmi_item_id item_id, clock_time_t* p_time) {
    *p_time = {0, 0, 0};
    boolean_t variable = FALSE;
    if (row_of(item_id, &variable) == nullptr)
        return e_err_range;
    if (item_id == e_time_current) {
        g_value_links.rtc_getTime(p_time);
        return e_err_ok;
    }
    return dataserver_get_time(item_id, p_time);
}

err_code_t Hmi_Time_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return value_check_validity(c_time_kind, session_id, item_id, p_is_valid);
}

err_code_t Hmi_Time_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    return value_get_name(c_time_kind, item_id, p_name);
}

err_code_t Hmi_Time_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return value_get_help_page(c_time_kind, item_id, p_html);
}

err_code_t Hmi_Time_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Time_descriptor* p) {
    boolean_t variable = FALSE;
    const T_Time_properties* row = row_of(item_id, &variable);
    // An unknown identifier leaves *p untouched.
    if (row == nullptr)
        return e_err_range;
    p->this_ = {item_id, row->item_type, row->param_class, 0};
    Hmi_Time_get_name(item_id, p->name);
    Hmi_Time_get_value(item_id, &p->value);
    p->use_seconds = row->no_of_chars >= 5 ? TRUE : FALSE;
    // The clock runs by itself, so it is refreshed like a variable although it is a parameter.
    p->update_cycle_in_ms = variable || item_id == e_time_current ? c_live_cycle_ms : 0;
    return e_err_ok;
}

const T_Hmi_kind_ops c_Hmi_Time_kind_ops = {
    Hmi_Time_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Time_get_name(id, name); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
