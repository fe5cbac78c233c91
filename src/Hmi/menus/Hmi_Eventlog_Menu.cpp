// Event-log menu: the stored events as the list shows them, and the event types' names.
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Login_if.h"

#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"
#include "Hmi_menu_helpers.h"
#include "eventlog_if.h"

namespace {

// Row that stands in for an unknown menu id in the name and descriptor calls; the help page call
// refuses such an id instead.
constexpr T_Hmi_item_id c_fallback = e_eventlog_menu_1;
constexpr const c8_t* c_help_error = "Error (Hmi_Eventlog_Menu_get_help_page)";

// What row 2 shows, by event type.
enum E_row2 : u8_t {
    // Chosen for types that row2_kind does not list; row 2 then stays the empty text that
    // Hmi_Eventlog_Menu_get_event put there.
    e_row2_empty,
    e_row2_name,
    e_row2_alarm_start,
    e_row2_alarm_end,
    e_row2_num_changed,
    e_row2_enum_changed,
    e_row2_cal_ph_point,
    e_row2_cal_ph_done,
    e_row2_cal_cl,
    e_row2_cal_cl_done,
    e_row2_cal_clt,
    e_row2_cal_clt_done,
    e_row2_o2_started,
    e_row2_o2_blocked,
    e_row2_o2_amounts,
    e_row2_o2_temperature,
};

// The first event of each oxygen dosage's series: started, blocked, then cancelled,
// completed and continued.
constexpr T_Hmi_item_id c_o2_series[] = {13024, 13029, 13035, 13041, 13046};

// Looks up the single types first, then tries the five-wide oxygen series. The series starting at
// 13029 gives 13029 as started, 13030 as blocked and 13031 to 13033 as amounts; 13034 lies just
// past it and is matched by the switch. A new type must stay clear of these ranges or get its own
// case, because the switch wins.
E_row2 row2_kind(T_Hmi_item_id id) {
    switch (id) {
    case 13001:
    case 13002:
    case 13011:
    case 13016:
    case 13034:
    case 13040:
    case 13079:
        return e_row2_name;
    case e_event_alarm_start:
        return e_row2_alarm_start;
    case e_event_alarm_end:
        return e_row2_alarm_end;
    case e_event_num_modified:
        return e_row2_num_changed;
    case e_event_enum_modified:
        return e_row2_enum_changed;
    case 13008:
    case 13009:
    case 13010:
        return e_row2_cal_ph_point;
    case 13012:
        return e_row2_cal_ph_done;
    case 13013:
        return e_row2_cal_cl;
    case 13017:
        return e_row2_cal_cl_done;
    case 13078:
        return e_row2_cal_clt;
    case 13080:
        return e_row2_cal_clt_done;
    case 13051:
    case 13052:
    case 13053:
        return e_row2_o2_temperature;
    default:
        break;
    }
    for (T_Hmi_item_id first : c_o2_series) {
        if (id == first)
            return e_row2_o2_started;
        if (id == first + 1)
            return e_row2_o2_blocked;
        if (id >= first + 2 && id <= first + 4)
            return e_row2_o2_amounts;
    }
    return e_row2_empty;
}

// Stored tenths and hundredths, divided in single precision as the list always showed them.
double per(s16_t raw, float divisor) {
    return static_cast<double>(static_cast<float>(raw) / divisor);
}

// Stops at 10000, for four decimals; format_row2 caps the printed decimals at the same 4, and the
// two limits must change together. Two decimals give 100.
float power_of_ten(u16_t decimals) {
    float f = 1.0f;
    for (u16_t k = 0; k < decimals && k < 4; ++k)
        f *= 10.0f;
    return f;
}

// Rows of the event name and the first two parameters, each divided by its divisor.
struct T_two_values {
    // Searched by format_row2, which passes the event name and then parameters 0 and 1 as doubles,
    // so a format must take exactly a %s and two floating-point fields in that order.
    E_row2 kind;
    const c8_t* format;
    float divisor_0;
    float divisor_1;
};
// A pH point with parameters 725 and 1200 prints as 7.25pH/120mV, since the divisors are 100 and
// 10.
constexpr T_two_values c_two_values[] = {
    {e_row2_cal_ph_point, "%s (%1.2fpH/%.0fmV)", 100, 10},
    {e_row2_cal_ph_done, "%s (%2.1fmV/pH, Offset %1.2fpH)", 10, 100},
    {e_row2_cal_cl, "%s (%1.2fmg/l/%.2fµA)", 100, 100},
    {e_row2_cal_cl_done, "%s (%2.2fµA/mg/l, Offset %1.2fmg/l)", 100, 100},
    {e_row2_cal_clt, "%s (%1.2fmg/l/%.2fmA)", 100, 100},
    {e_row2_cal_clt_done, "%s (%2.2fmA/mg/l, Offset %1.2fmg/l)", 100, 100},
    {e_row2_o2_amounts, "%s (%.1f l / %.1f l)", 10, 10},
};

// A name that may carry a user's text (output and input names, the users themselves), escaped
// for the page; no generated item, option or message name holds markup. Event type names do
// ("Cl<sub>tot</sub>") and stay as they are.
struct T_html {
    c8_t text[512];
};
// Returns the buffer by value, so several calls inside one print do not overwrite each other. The
// temporary lives until the end of that statement; a pointer to its text must not be kept longer.
T_html html(const c8_t* name) {
    T_html h;
    Hmi_html_escape(h.text, sizeof h.text, name);
    return h;
}

// A null result stands for a change made at the device itself and makes append_user leave out the
// remote user.
const c8_t* origin(s32_t session_type) {
    switch (session_type) {
    case 1:
        return "LAN";
    case 2:
        return "Web";
    case 3:
        return "Portal";
    default:
        return nullptr; // local
    }
}

// Who made the change and from where; the names are user texts and go into a page.
void append_user(c8_t* row, size_t size, const T_eventlog_event& e) {
    // Events under the default user get no suffix, so row 1 ends after the time.
    if (e.user_id == e_enum_val_user_default)
        return;
    string_100_t user = "";
    // A failed lookup gives an empty name, not an error: the origin in brackets is still shown.
    if (Hmi_User_get_name(static_cast<E_Hmi_Enum_value_id>(e.user_id), user) != e_err_ok)
        user[0] = '\0';
    // The suffix is written over the terminator of the text already in the row, so the row must be
    // filled before this call; the space left is what bounds the print.
    size_t used = std::strlen(row);
    const c8_t* from = origin(e.session_type);
    if (!from) {
        Hmi_bounded_printf(row + used, size - used, " - %s (%s)", html(user).text, "local");
        return;
    }
    string_100_t remote = "";
    if (Hmi_Text_get_value(e.remote_user_id, remote) != e_err_ok)
        remote[0] = '\0';
    Hmi_bounded_printf(row + used, size - used, " - %s/%s (%s)", html(remote).text, html(user).text, from);
}

// Fills row 2 according to the stored type id, while n is the name to print, which may be that of
// the bromine twin. Row 2 must be empty on entry, because the empty kind and the failing reads
// return without writing it.
err_code_t format_row2(const T_eventlog_event& e, T_Hmi_item_id id, const c8_t* n,
                       T_Hmi_Eventlog_Menu_event* p) {
    c8_t* row = p->row2;
    const size_t size = sizeof p->row2;
    const s16_t* par = e.parameter;
    string_100_t text = "";
    // Kinds with two scaled parameters are finished here from the table; the switch below handles
    // those that need a lookup or another parameter.
    for (const T_two_values& t : c_two_values) {
        if (t.kind == row2_kind(id)) {
            Hmi_bounded_printf(row, size, t.format, n, per(par[0], t.divisor_0), per(par[1], t.divisor_1));
            return e_err_ok;
        }
    }
    switch (row2_kind(id)) {
    default: // the two-value rows above
    case e_row2_empty:
        return e_err_ok;
    case e_row2_name:
        Hmi_bounded_printf(row, size, "%s", n);
        return e_err_ok;
    case e_row2_alarm_start:
    case e_row2_alarm_end:
        // Item 0 of an alarm event is the message. Its start shows the message name alone, its end
        // adds the event name in brackets.
        Hmi_Message_get_name(e.item_id[0], text);
        if (row2_kind(id) == e_row2_alarm_start)
            Hmi_bounded_printf(row, size, "%s", html(text).text);
        else
            Hmi_bounded_printf(row, size, "%s (%s)", html(text).text, n);
        return e_err_ok;
    case e_row2_num_changed: {
        T_Hmi_Num_descriptor d;
        // On failure the error goes back with row 2 still empty.
        err_code_t rc = Hmi_Num_get_descriptor(e.item_id[0], &d);
        if (rc != e_err_ok)
            return rc;
        // Decimals and divisor come from the item as it is described now, not from the event.
        // Parameter 1 is the old value and 0 the new one: with two decimals, 720 and 740 print as
        // 7.20 and 7.40, old before new.
        int dec = d.decimals > 4 ? 4 : d.decimals;
        float scale = power_of_ten(d.decimals);
        Hmi_bounded_printf(row, size, "%s: %1.*f → %1.*f %s", html(d.name).text, dec, per(par[1], scale), dec,
                           per(par[0], scale), html(d.unit_name).text);
        return e_err_ok;
    }
    case e_row2_enum_changed: {
        T_Hmi_Enum_descriptor d;
        err_code_t rc = Hmi_Enum_get_descriptor(0, e.item_id[0], &d);
        string_100_t old_name = "", new_name = "";
        // The first failing read keeps its error code and skips the rest, so no half-filled row is
        // printed. As with numbers, slot 1 holds the old option and slot 0 the new one.
        if (rc == e_err_ok)
            rc = Hmi_Enum_get_value_name(e.item_id[0], e.bitfield[1], FALSE, old_name);
        if (rc == e_err_ok)
            rc = Hmi_Enum_get_value_name(e.item_id[0], e.bitfield[0], FALSE, new_name);
        if (rc != e_err_ok)
            return rc;
        Hmi_bounded_printf(row, size, "%s: %s → %s", html(d.name).text, html(old_name).text,
                           html(new_name).text);
        return e_err_ok;
    }
    case e_row2_o2_started:
        // The amount is in parameter 1, not 0, in tenths: 125 prints as 12.5 l.
        Hmi_bounded_printf(row, size, "%s (%.1f l)", n, per(par[1], 10));
        return e_err_ok;
    case e_row2_o2_blocked:
        // Parameter 2 is the reason for blocking. If it is the alarm option, the message in item 0
        // tells which alarm; otherwise the option's own name is the reason.
        if (par[2] == e_enum_val_alarm)
            Hmi_Message_get_name(e.item_id[0], text);
        else
            Hmi_Enum_value_get_name(static_cast<E_Hmi_Enum_value_id>(par[2]), text);
        Hmi_bounded_printf(row, size, "%s (%s)", n, html(text).text);
        return e_err_ok;
    case e_row2_o2_temperature:
        Hmi_bounded_printf(row, size, "%s (%.1f °C)", n, per(par[1], 10));
        return e_err_ok;
    }
    return e_err_ok;
}

} // namespace

err_code_t eventlog_menu_get_index(T_Hmi_item_id id, s16_t* p_index) {
    return Hmi_row_in(id, e_eventlog_menu_1, e_eventlog_menu_invalid, e_eventlog_menu_min, p_index);
}

err_code_t event_get_index(T_Hmi_item_id event_id, s16_t* p_index) {
    if (event_id < e_event_power_on || event_id > e_event_invalid)
        return e_err_range;
    *p_index = static_cast<s16_t>(event_id - e_event_min);
    return e_err_ok;
}

err_code_t Hmi_Eventlog_init() {
    eventlog_init();
    return e_err_ok;
}

err_code_t Hmi_Eventlog_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    *p_is_valid = FALSE;
    return Hmi_row_validity(eventlog_menu_get_index, c_Eventlog_Menu, Config_check_condition_set, session_id,
                            item_id, p_is_valid);
}

err_code_t Hmi_Eventlog_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    s16_t index = Hmi_row_or_fallback(eventlog_menu_get_index, &item_id, c_fallback);
    Hmi_Local_copy_text(p_name, sizeof(string_100_t), c_Eventlog_Menu_name[index]);
    return e_err_ok;
}

err_code_t Hmi_Eventlog_Menu_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_text) {
    // Written first, so that the early return for an unknown id leaves this text in place; a known
    // id overwrites it.
    std::strcpy(p_text, c_help_error);
    T_Hmi_item_id twin = item_id;
    config_cl_id_to_br_id(item_id, &twin);
    s16_t index = 0;
    if (eventlog_menu_get_index(twin, &index) != e_err_ok)
        return e_err_range;
    Hmi_Local_copy_text(p_text, sizeof(string_1000_t), c_Eventlog_Menu_help[index]);
    return e_err_ok;
}

err_code_t Hmi_Eventlog_Menu_get_descriptor(s16_t, T_Hmi_item_id item_id, T_Hmi_Eventlog_Menu_descriptor* p) {
    // Must come first: an unknown item_id is replaced by the fallback here, and the item and name
    // below are read with the replaced id.
    s16_t index = Hmi_row_or_fallback(eventlog_menu_get_index, &item_id, c_fallback);
    Hmi_Items_get_item(item_id, &p->this_);
    Hmi_Eventlog_Menu_get_name(item_id, p->name);
    Hmi_Items_get_item(c_Eventlog_Menu[index].menu_id, &p->menu);
    p->no_of_events = 0;
    eventlog_get_no_of_events(&p->no_of_events);
    return e_err_ok;
}

err_code_t Hmi_Eventlog_Menu_get_event_name(T_Hmi_item_id event_id, c8_t* p_name) {
    s16_t index = 0;
    // The event's own id is checked before its twin, so a type outside the range is refused
    // whatever the twin lookup gives.
    if (event_get_index(event_id, &index) != e_err_ok)
        return e_err_range;
    T_Hmi_item_id twin = event_id;
    // The twin is a preference here: if it cannot be found or has no row, the event keeps its own
    // name. Hmi_Eventlog_Menu_get_event returns the error in that case.
    if (config_cl_id_to_br_id(event_id, &twin) != e_err_ok || event_get_index(twin, &index) != e_err_ok)
        event_get_index(event_id, &index);
    Hmi_Local_copy_text(p_name, sizeof(string_100_t), c_Eventlog_Event_name[index]);
    return e_err_ok;
}

err_code_t Hmi_Eventlog_Menu_get_event(s16_t event_no, T_Hmi_Eventlog_Menu_event* p) {
    // The outputs get their error form first, so the early returns below leave a readable row 1
    // and empty texts.
    p->index = 0;
    Hmi_bounded_printf(p->row1, sizeof p->row1, "Invalid event (%d)", event_no);
    p->row2[0] = '\0';
    p->icon_file[0] = '\0';
    const T_eventlog_event* e = nullptr;
    err_code_t rc = eventlog_get_event(event_no, &e);
    s16_t index = 0;
    // The event pointer is read only after a successful fetch; every later step is likewise
    // skipped once rc holds an error.
    if (rc == e_err_ok)
        rc = event_get_index(static_cast<T_Hmi_item_id>(e->event_id), &index);
    T_Hmi_item_id id =
        rc == e_err_ok ? static_cast<T_Hmi_item_id>(e->event_id) : static_cast<T_Hmi_item_id>(e_no_item);
    T_Hmi_item_id twin = id;
    if (rc == e_err_ok)
        rc = config_cl_id_to_br_id(id, &twin);
    if (rc == e_err_ok)
        rc = event_get_index(twin, &index);
    if (rc != e_err_ok)
        return rc;
    string_100_t name;
    Hmi_Local_copy_text(name, sizeof name, c_Eventlog_Event_name[index]);

    const date_time_t& at = e->date_time;
    Hmi_bounded_printf(p->row1, sizeof p->row1, "%d: %02d.%02d.%04d, %02d:%02d:%02d", event_no + 1, at.date.d,
                       at.date.m, at.date.y, at.time.h, at.time.min, at.time.s);
    // Needs the finished row 1, as it appends at the end of the text.
    append_user(p->row1, sizeof p->row1, *e);
    // The row's format and icon follow the stored type; only the name is the bromine one.
    std::strncpy(p->icon_file, c_Eventlog_Event_icon[id - e_event_min], sizeof p->icon_file - 1);
    // strncpy writes no terminator when the name fills the space it was given.
    p->icon_file[sizeof p->icon_file - 1] = '\0';
    return format_row2(*e, id, name, p);
}

const T_Hmi_kind_ops c_Hmi_Eventlog_Menu_kind_ops =
    Hmi_menu_kind_ops<Hmi_Eventlog_Menu_check_validity, Hmi_Eventlog_Menu_get_name>();
