// Calendar-date items. The rows and texts are generated from data/date.csv.
#include "Hmi_Date_if.h"

#include <ctime>

#include "Basetypes_if.h"
#include "Hmi_Value_kind.h"
#include "dataserver_if.h"
#include "Hmi_Subscribe_if.h"

namespace {

constexpr u32_t c_live_cycle_ms = 1000;
constexpr s32_t c_graph_lead_s = 60; // the graph window opens a minute before the day

const T_value_kind c_date_kind = {
    {{c_Date_first, c_Date_first + c_Date_rows - 1, c_Date_name, c_Date_help,
      [](u16_t row) { return c_Date[row].condition_set; }, FALSE},
     {c_Date_var_first, c_Date_var_first + c_Date_var_rows - 1, c_Date_var_name, c_Date_var_help,
      [](u16_t row) { return c_Date_var[row].condition_set; }, TRUE}},
    sizeof(string_100_t),
    TRUE,
    TRUE,
    "Error (Hmi_Date_get_name)",
    "Error (Hmi_Date_get_help_page)"};

// Besides the row it reports through p_variable which of the two tables the row came from; the
// descriptor derives the refresh cycle from that.
const T_Date_properties* row_of(T_Hmi_item_id id, boolean_t* p_variable) {
    return value_row(c_date_kind, c_Date, c_Date_var, id, p_variable);
}

// Picks the text of the current default set and parses it. The date starts zeroed, so nothing
// undefined is passed on if the parser leaves it alone.
date_t default_of(const T_Date_properties& row) {
    date_t d = {};
    Basetypes_string_to_date(row.default_value[value_default_set()], &d);
    return d;
}

void place_defaults() {
    // The first and the last row only bound the range and get no default: with n rows the loop
    // runs from c_Date_first + 1 to c_Date_first + n - 2.
    for (T_Hmi_item_id id = c_Date_first + 1; id < c_Date_first + c_Date_rows - 1; id++) {
        date_t d = default_of(c_Date[id - c_Date_first]);
        // The date calls of the store take the item identifier itself, unlike the code calls,
        // which take an offset into the table.
        dataserver_set_date_temp(id, &d);
    }
}

boolean_t same_date(const date_t& a, const date_t& b) {
    return a.d == b.d && a.m == b.m && a.y == b.y ? TRUE : FALSE;
}

err_code_t set_clock_date(const date_t* p_new_date, T_Hmi_item* p_popup) {
    if (!Hmi_Date_check_date(p_new_date)) {
        value_name_popup(p_popup, e_popup_invalid_date);
        return e_err_range;
    }
    date_t today = {};
    g_value_links.rtc_getDate(&today);
    // Entering the date the clock already shows succeeds without setting the clock or notifying
    // anyone.
    if (!same_date(today, *p_new_date)) {
        g_value_links.rtc_setDate(p_new_date);
        Hmi_notify_change({0, e_date_current, 0, 0});
    }
    return e_err_ok;
}

// The graph window starts at the chosen day's midnight, local time, less a minute.
void go_to_date(s16_t session, const date_t& d) {
    struct tm t = {};
    // struct tm counts months from 0 and years from 1900, so 5 March 2024 becomes tm_mday 5,
    // tm_mon 2, tm_year 124. The hour, minute and second stay 0 from the initialisation.
    t.tm_mday = d.d;
    t.tm_mon = d.m - 1;
    t.tm_year = d.y - 1900;
    t.tm_isdst = 1;
    g_value_links.graph_go_to_date(session, g_value_links.rtc_mktime(&t) - c_graph_lead_s);
}

} // namespace

err_code_t Hmi_Date_init() {
    dataserver_start_kind(e_dataserver_date, place_defaults);
    // Live variables do not go through place_defaults: each start sets them to their defaults
    // directly, and the factory reset does not touch them.
    for (T_Hmi_item_id id = c_Date_var_first + 1; id < c_Date_var_first + c_Date_var_rows - 1; id++) {
        date_t d = default_of(c_Date_var[id - c_Date_var_first]);
        dataserver_set_date(id, &d);
    }
    return e_err_ok;
}

err_code_t Hmi_Date_default_reset() {
    place_defaults();
    dataserver_default_reset_save_date();
    return e_err_ok;
}

boolean_t Hmi_Date_check_date(const date_t* p) {
    if (p->y < 2006 || p->y > 2106 || p->m < 1 || p->m > 12 || p->d < 1)
        return FALSE;
    u16_t days = 31;
    if (p->m == 4 || p->m == 6 || p->m == 9 || p->m == 11) {
        days = 30;
    } else if (p->m == 2) {
        // 2100 is the only century year between 2006 and 2106, so the full leap-year rule is not
        // needed. 29 February passes in 2024 and is refused in 2023, where days is 28.
        days = p->y % 4 == 0 && p->y != 2100 ? 29 : 28;
    }
    return p->d <= days ? TRUE : FALSE;
}

err_code_t Hmi_Date_set_value(s16_t session_id, T_Hmi_item_id item_id, const date_t* p_new_date,
                              T_Hmi_item* p_popup) {
    *p_popup = c_value_no_popup;
    boolean_t variable = FALSE;
    if (row_of(item_id, &variable) == nullptr)
        return e_err_range;
    // The clock's date is handled apart and returns here, so it is not written to the value store.
    // Its notification carries session 0 instead of the caller's session.
    if (item_id == e_date_current)
        return set_clock_date(p_new_date, p_popup);
    // Every date is a calendar date in the controller's range, as the clock's own.
    if (!Hmi_Date_check_date(p_new_date)) {
        value_name_popup(p_popup, e_popup_invalid_date);
        return e_err_range;
    }
    if (item_id == e_date_backwash_last_date) {
        g_value_links.set_enum_value(0, e_enum_first_backwash_done, e_enum_val_yes);
    }
    err_code_t rc = dataserver_set_date(item_id, p_new_date);
    if (rc != e_err_ok)
        return rc;
    // The graph moves only after the store has accepted the date, and only in the session that
    // entered it.
    if (item_id == e_date_graph_go_to_date)
        go_to_date(session_id, *p_new_date);
    Hmi_notify_change({session_id, item_id, 0, 0});
    return e_err_ok;
}

err_code_t Hmi_Date_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return value_check_validity(c_date_kind, session_id, item_id, p_is_valid);
}

err_code_t Hmi_Date_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    return value_get_name(c_date_kind, item_id, p_name);
}

err_code_t Hmi_Date_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return value_get_help_page(c_date_kind, item_id, p_html);
}

err_code_t Hmi_Date_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Date_descriptor* p) {
    boolean_t variable = FALSE;
    const T_Date_properties* row = row_of(item_id, &variable);
    if (row == nullptr)
        return e_err_range;
    p->this_ = {item_id, row->item_type, row->param_class, 0};
    Hmi_Date_get_name(item_id, p->name);
    // Preset because the results of both reads below are dropped; a failed read then shows as
    // 0.0.0.
    p->value = {0, 0, 0};
    if (item_id == e_date_current) {
        g_value_links.rtc_getDate(&p->value);
    } else {
        dataserver_get_date(item_id, &p->value);
    }
    // The clock item sits in the parameter table but changes by itself, so it is refreshed like a
    // variable.
    p->update_cycle_in_ms = variable || item_id == e_date_current ? c_live_cycle_ms : 0;
    return e_err_ok;
}

const T_Hmi_kind_ops c_Hmi_Date_kind_ops = {
    Hmi_Date_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Date_get_name(id, name); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
