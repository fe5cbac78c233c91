// Home screen: the generated home menu and box tables turned into descriptors with live values.
// The tables say which items a box shows; the rules here pick colours, icon states and the
// boxes that stand in for each other by configuration. Everything the pool functions know is
// asked through the links, so a box works before those modules exist.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Config_if.h"
#include "backwash_if.h"
#include "btc_if.h"
#include "flock_if.h"
#include "heating_if.h"
#include "pump_if.h"
#include "solar_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Html_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "alarm_if.h"
#include "control_if.h"
#include "measure_if.h"
#include "switchout_if.h"

namespace {

// ---- Links ------------------------------------------------------------------------------

// The switch output's own box answer: its mode state, its off flag as the status LED (on
// green, off dark) and the function that controls it. An output it does not know keeps the
// states the box preset.
void output_status(s16_t output, c8_t* text, u16_t* p_mode, u16_t* p_status, s16_t* p_function) {
    // These locals take the answer first. When the call fails the function returns before copying
    // them, which is how the mode and status preset by output_box survive.
    s16_t mode = 0;
    boolean_t off = TRUE;
    s16_t function = 0;
    if (switchout_get_status(output, text, &mode, &off, &function) != e_err_ok)
        return;
    *p_mode = static_cast<u16_t>(mode);
    *p_status = off ? e_status_icon_green_off : e_status_icon_green_on;
    *p_function = function;
}

// Most entries are the pool functions themselves. Two adapt the signature: output_status turns the
// off flag into a lamp state, and the session_set_event lambda casts the plain number to the
// session module's enum.
const T_Hmi_Home_Menu_links c_default_links = {
    .alarm_isActive = alarm_isActive,
    .alarm_flowAlarm = alarm_flowAlarm,
    .alarm_phListMsg = alarm_phListMsg,
    .alarm_clListMsg = alarm_clListMsg,
    .alarm_mvListMsg = alarm_mvListMsg,
    .alarm_tListMsg = alarm_tListMsg,
    .alarm_o2ListMsg = alarm_o2ListMsg,
    .control_phGetDosRate = control_phGetDosRate,
    .control_clGetDosRate = control_clGetDosRate,
    .control_mvGetDosRate = control_mvGetDosRate,
    .heating_on = heating_on,
    .solar_on = solar_on,
    .switchout_whirlpool_heating_active = switchout_whirlpool_heating_active,
    .switchout_get_status = output_status,
    .flock_get_status = flock_get_status,
    .pump_get_status = pump_get_status,
    .btc_get_status = btc_get_status,
    .backwash_get_status = backwash_get_status,
    .session_set_event = [](s32_t e) { Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(e)); },
    .measure_get_cl_act = measure_get_cl_act,
};

// The boxes call the pool functions through this changeable copy. It starts out equal to the
// defaults, so the boxes work without any call of Hmi_Home_Menu_set_links.
T_Hmi_Home_Menu_links s_links = c_default_links;

// The temperature setpoint last shown; e_no_item until a temperature box was built.
T_Hmi_item_id s_t_setpoint_id = e_no_item;

// A null src keeps the present entry, so a caller can replace a single link and leave the rest of
// its table empty.
template <typename F> void take(F& dst, F src) {
    if (src != nullptr)
        dst = src;
}

// ---- Small helpers ----------------------------------------------------------------------

constexpr c8_t c_silver[] = "<font color=silver>%s</font>";
constexpr c8_t c_yellow[] = "<font color=yellow>%s</font>";
// Shown when no interface yields a usable hardware address.
constexpr c8_t c_no_mac[] = "BE:EF:BE:EF:BE:EF";

// Formats into dst of size width, cut never inside a UTF-8 character.
template <typename... A> void format(c8_t* dst, size_t width, const c8_t* fmt, A... args) {
    // The text is built completely in this buffer before dst is written, so an argument may point
    // into dst. The result is limited twice: to 2047 bytes by snprintf and then to width by the
    // copy.
    c8_t buffer[2048];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    Basetypes_copy_text(dst, width, buffer);
}

// The label, HTML already (the switch outputs escape their names themselves), wrapped in fmt
// when given; bounded to string_100_t.
void wrap_html_label(c8_t* label, const c8_t* fmt) {
    // fmt has to contain exactly one %s, which receives the label. With nullptr the label stays as
    // it is, which callers use for "no special colour".
    if (fmt) {
        string_100_t html;
        Basetypes_copy_text(html, sizeof html, label);
        format(label, sizeof(string_100_t), fmt, html);
    }
}

// The same for a label of plain text, escaped first.
void wrap_label(c8_t* label, const c8_t* fmt) {
    // Escaping has to come before wrapping. The other way round the font tags themselves would be
    // escaped and appear as text on the page.
    string_100_t safe;
    Hmi_html_escape(safe, sizeof safe, label);
    Basetypes_copy_text(label, sizeof(string_100_t), safe);
    wrap_html_label(label, fmt);
}

// Callers use the result without a check: an id the registry does not know becomes the empty item.
// This is why table rows may hold e_no_item for links, setpoints or alarms they lack.
T_Hmi_item item_of(T_Hmi_item_id id) {
    T_Hmi_item item{};
    if (Hmi_Items_get_item(id, &item) != e_err_ok)
        Hmi_Items_get_item(e_no_item, &item);
    return item;
}

// A failed read counts as 0. The number of decimals is dropped, so callers scale the raw value
// themselves: a temperature of 253 is divided by 10.0 and printed as 25.3.
s16_t num(T_Hmi_item_id id) {
    s16_t v = 0;
    u16_t decimals = 0;
    if (Hmi_Num_get_value(id, &v, &decimals) != e_err_ok)
        v = 0;
    return v;
}

E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    return hmi_item::choice(id, E_Hmi_Enum_value_id{});
}

bool active(T_Hmi_item_id alarm) {
    return s_links.alarm_isActive(alarm) == TRUE;
}

bool any_active(std::initializer_list<T_Hmi_item_id> alarms) {
    for (T_Hmi_item_id a : alarms)
        if (active(a))
            return true;
    return false;
}

bool cond(s16_t session, E_Config_condition c) {
    return Config_check_condition(session, c) == TRUE;
}

// dst has to be a string_50_t, because that size is assumed here. When the lookup fails dst
// becomes the empty string, which fill_measurement_box uses to leave out the brackets.
void unit_name(T_Hmi_item_id unit, c8_t* dst) {
    T_Hmi_Unit_string name = "";
    if (Hmi_Unit_get_name(unit, name) != e_err_ok)
        name[0] = '\0';
    Basetypes_copy_text(dst, sizeof(string_50_t), name);
}

// Row of id in a table of base..base+rows-1, real rows only; -1 otherwise.
s16_t row_of(T_Hmi_item_id id, T_Hmi_item_id base, size_t rows) {
    // The first and last row of a table are not real items, so both ends are excluded. With base
    // 16900 and 5 rows, 16901 to 16903 give rows 1 to 3, while 16900 and 16904 give -1.
    if (id <= base || id >= base + static_cast<s32_t>(rows) - 1)
        return -1;
    return static_cast<s16_t>(id - base);
}

template <size_t N, typename T>
err_code_t index_of(T_Hmi_item_id id, T_Hmi_item_id base, const T (&)[N], s16_t* p) {
    // The array parameter only supplies the row count N; its contents are not read. On e_err_range
    // *p is left as the caller set it.
    s16_t row = row_of(id, base, N);
    if (row < 0)
        return e_err_range;
    *p = row;
    return e_err_ok;
}

// The row of id, or of first when id is not one of the table's.
template <size_t N, typename T>
s16_t row_or(T_Hmi_item_id id, T_Hmi_item_id base, const T (&)[N], T_Hmi_item_id first) {
    // The box functions use this so that an unknown id still yields a complete box. first has to
    // be a real row of the same table, because its row number is not checked.
    s16_t row = row_of(id, base, N);
    return row < 0 ? static_cast<s16_t>(first - base) : row;
}

// The handle of a box: id with its row's type and class.
template <typename T> T_Hmi_item box_item(T_Hmi_item_id id, const T& row) {
    return {id, row.item_type, row.param_class, 0};
}

// An id minus its base is the row in the property table and also in the name table beside it:
// 16601 is row 1 of c_Box_dos. Both tables therefore have to keep the same order as the ids.
constexpr T_Hmi_item_id c_home_base = 16900, c_measure_base = 16500, c_dos_base = 16600, c_html_base = 16700,
                        c_switch_base = 17100, c_value_base = 17150;

// Temperature as the home screen sees it: the T1 input that its box shows has a sensor and a
// function. (The device may measure T2/T3 as well; those show as small values.)
bool temperature_active() {
    return enum_value(e_enum_t1_sensor) != e_enum_val_no_sensor &&
           enum_value(e_enum_t1_function) != e_enum_val_inactive;
}

void no_small_values(T_Hmi_Home_Menu_small_values* s) {
    // Every field of every slot is written, so this has to run before a box fills in its own small
    // texts, as it would wipe them afterwards.
    for (u16_t k = 0; k < HMI_HOME_SMALL_VALUES; ++k) {
        s->small_value[k] = item_of(e_no_item);
        s->small_value_text[k][0] = '\0';
        s->small_value_text_colour[k] = e_colour_white;
        s->small_value_icon[k][0] = '\0';
        s->small_value_icon_no_of_states[k] = 0;
        s->small_value_icon_state[k] = 0;
    }
}

// ---- Value colour -----------------------------------------------------------------------

enum E_group {
    // A group collects the ids that show the same quantity, such as the number, its portal status
    // and its box, so that they get the same colour everywhere.
    e_group_none,
    e_group_ph,
    e_group_cl,
    e_group_mv_ctrl,
    e_group_mv,
    e_group_t,
    e_group_o2,
    e_group_salt
};

// The portal's status items of temperature and oxygen, asked by number: the item data has no
// rows for them yet.
constexpr T_Hmi_item_id c_portal_status_t = 6054, c_portal_status_o2 = 6055;

struct T_colour_group {
    T_Hmi_item_id id;
    E_group group;
};

// Chlorine and bromine share one group. The ids e_num_mv and e_enum_webportal_status_mv have no
// row because their group depends on the configuration;
// Hmi_Home_Menu_get_measurement_box_text_colour turns them into a box id first. An id that is not
// listed ends up green.
constexpr T_colour_group c_groups[] = {
    {e_num_ph, e_group_ph},
    {e_enum_webportal_status_ph, e_group_ph},
    {e_box_measure_ph, e_group_ph},
    {e_num_cl, e_group_cl},
    {e_num_br, e_group_cl},
    {e_enum_webportal_status_cl, e_group_cl},
    {e_enum_webportal_status_br, e_group_cl},
    {e_box_measure_cl, e_group_cl},
    {e_box_measure_br, e_group_cl},
    {e_box_measure_mv_control_cl, e_group_mv_ctrl},
    {e_box_measure_mv_control_br, e_group_mv_ctrl},
    {e_box_measure_mv, e_group_mv},
    {e_num_t1, e_group_t},
    {c_portal_status_t, e_group_t},
    {e_box_measure_t, e_group_t},
    {e_num_o2_dosed_amount, e_group_o2},
    {c_portal_status_o2, e_group_o2},
    {e_box_measure_o2, e_group_o2},
    {e_box_measure_salt, e_group_salt},
};

E_group group_of(T_Hmi_item_id id) {
    for (const T_colour_group& g : c_groups)
        if (g.id == id)
            return g.group;
    return e_group_none;
}

// The operating status decides first: off, delayed, no flow or blocked is yellow, an alarm red.
// *p_decided FALSE when the status leaves the decision to the group's alarm rules.
E_Hmi_colour status_colour(T_Hmi_item_id op_status, bool* p_decided) {
    *p_decided = true;
    // In the default branch the returned green has no meaning: callers look at *p_decided first
    // and go on to their alarm rules when it is false.
    switch (enum_value(op_status)) {
    case e_enum_val_off:
    case e_enum_val_delay:
    case e_enum_val_flow:
    case e_enum_val_blocked:
        return e_colour_yellow;
    case e_enum_val_alarm:
        return e_colour_red;
    default:
        *p_decided = false;
        return e_colour_green;
    }
}

// Oxygen is left out, so its colour does not turn grey when the measurements are out of date but
// keeps following its operating status.
bool measured(E_group group) {
    return group != e_group_none && group != e_group_o2;
}

// The tests run from strongest to weakest: outdated measurement (grey), then the operating status,
// then the alarms. The first one that decides returns, so the order of the tests is the priority
// of the colours.
E_Hmi_colour group_colour(E_group group) {
    bool decided = false;
    E_Hmi_colour c = e_colour_green;
    // A value the I/O controller no longer refreshes says nothing about the water now.
    if (measured(group) && measure_values_current() == FALSE)
        return e_colour_grey;
    switch (group) {
    case e_group_ph:
        c = status_colour(e_enum_ph_op_status, &decided);
        if (decided)
            return c;
        // For pH the canister warnings are tested before the limits: a level warning together with
        // e_msg_al_ph_upper gives yellow. The chlorine and e_group_mv_ctrl cases test the limits
        // first and give red in the same situation.
        if (any_active(
                {e_msg_al_ph_level_warning, e_msg_al_level_warning_ph_minus, e_msg_al_level_warning_ph_plus}))
            return e_colour_yellow;
        return any_active({e_msg_al_ph_upper, e_msg_al_ph_lower}) ? e_colour_red : e_colour_green;
    case e_group_cl:
        c = status_colour(e_enum_cl_op_status, &decided);
        if (decided)
            return c;
        // The chlorine and bromine limits are both tested because one group serves both.
        if (any_active({e_msg_al_cl_upper, e_msg_al_cl_lower, e_msg_al_br_upper, e_msg_al_br_lower}))
            return e_colour_red;
        return active(e_msg_al_cl_level_warning) ? e_colour_yellow : e_colour_green;
    case e_group_mv_ctrl:
        c = status_colour(e_enum_mv_op_status, &decided);
        if (decided)
            return c;
        if (any_active({e_msg_al_mv_upper, e_msg_al_mv_lower}))
            return e_colour_red;
        return active(e_msg_al_mv_level_warning) ? e_colour_yellow : e_colour_green;
    case e_group_mv:
    case e_group_t: {
        bool red = group == e_group_mv ? any_active({e_msg_al_mv_lower, e_msg_al_mv_upper})
                                       : any_active({e_msg_al_t1_lower, e_msg_al_t1_upper});
        // Without flow the value is stale, which matters more than its limits.
        if (s_links.alarm_flowAlarm() == TRUE)
            return e_colour_yellow;
        return red ? e_colour_red : e_colour_green;
    }
    case e_group_o2:
        c = status_colour(e_enum_o2_op_status, &decided);
        if (decided)
            return c;
        return active(e_msg_al_o2_level_warning) ? e_colour_yellow : e_colour_green;
    case e_group_salt: {
        // Both comparisons are strict, so a level equal to a limit has not yet crossed it. With a
        // lower alarm of 30 and a warning of 35, a level of 29 is red, 30 is yellow and 35 is
        // green.
        s16_t level = num(e_num_salt_level);
        if (num(e_num_salt_lower_al) > level)
            return e_colour_red;
        return num(e_num_salt_warning) > level ? e_colour_yellow : e_colour_green;
    }
    case e_group_none:
        break;
    }
    return e_colour_green;
}

// ---- Measurement boxes ------------------------------------------------------------------

// The setpoint the temperature box shows, by which heater runs the pool now.
T_Hmi_item_id temperature_setpoint(bool* p_used) {
    // *p_used becomes false only when neither solar nor heating is configured; the box then keeps
    // the setpoint from its table row. In the other cases whirlpool heating takes precedence over
    // both heaters.
    bool whirlpool = s_links.switchout_whirlpool_heating_active() == TRUE;
    *p_used = true;
    if (cond(0, e_c_solar_active)) {
        if (whirlpool)
            return e_num_whirlpool_setpoint;
        // The heating setpoint is shown only while heating runs and solar does not. With both off,
        // or both on, the solar setpoint is shown.
        if (s_links.heating_on() == FALSE || s_links.solar_on() == TRUE)
            return e_num_solar_setpoint;
        return e_num_heating_setpoint;
    }
    if (cond(0, e_c_heating_active))
        return whirlpool ? e_num_whirlpool_setpoint : e_num_heating_setpoint;
    *p_used = false;
    return e_no_item;
}

// A change of the shown setpoint changes the box's layout: the sessions rebuild the home page.
void remember_setpoint(T_Hmi_item_id setpoint) {
    // The box is polled, so an unchanged setpoint has to return here, or every poll would raise
    // the event. A change from heating to solar raises it once, and the next poll finds the ids
    // equal.
    if (setpoint == s_t_setpoint_id)
        return;
    // The first setpoint after start is only stored: no earlier layout exists that would have to
    // be rebuilt.
    if (s_t_setpoint_id != e_no_item)
        s_links.session_set_event(HMI_HOME_EVENT_UPDATE_HOME_MENU);
    s_t_setpoint_id = setpoint;
}

void chlorine_small_values(s16_t session, T_Hmi_Home_Menu_small_values* s) {
    // A failed check counts as not selected.
    auto selected = [](E_Hmi_Enum_value_id v) {
        boolean_t on = FALSE;
        return Hmi_Enum_check_value_id(e_enum_cl_display, v, &on) == e_err_ok && on == TRUE;
    };
    // next closes the gap in the slots: the total goes to slot 1 behind the active chlorine, or to
    // slot 0 when the active chlorine is not selected.
    u16_t next = 0;
    if (selected(e_enum_val_cl_disp_act))
        Hmi_Home_Menu_get_active_cl_string(s->small_value_text[next++]);
    // Total and combined chlorine both depend on the e_c_clt condition; without it only the active
    // chlorine can appear.
    if (!cond(session, e_c_clt))
        return;
    if (selected(e_enum_val_cl_disp_tot))
        Hmi_Home_Menu_get_clt_string(s->small_value_text[next]);
    if (selected(e_enum_val_cl_disp_comb))
        Hmi_Home_Menu_get_clc_string(s->small_value_text[1]);
}

void fill_measurement_box(s16_t session, T_Hmi_item_id id, T_Hmi_Home_Menu_measurement_box* b) {
    // An unknown id becomes the pH box. The id is then rebuilt from the row, so that the tests
    // further down, and the id returned to the page, refer to the box that is really filled.
    s16_t row = row_or(id, c_measure_base, c_Box_measure, e_box_measure_ph);
    id = static_cast<T_Hmi_item_id>(c_measure_base + row);
    const T_Box_measure_properties& r = c_Box_measure[row];
    *b = {};
    b->this_ = box_item(id, r);
    b->linked_item = item_of(r.link_item_id);
    // Only the name may come from another row, the one config_cl_id_to_br_id gives. Value,
    // setpoint and alarms stay with row r. If the mapping fails or leads outside the table, the
    // box keeps its own name.
    T_Hmi_item_id named = id;
    if (config_cl_id_to_br_id(id, &named) != e_err_ok ||
        row_of(named, c_measure_base, std::size(c_Box_measure)) < 0)
        named = id;
    Hmi_Local_copy_text(b->name, sizeof b->name, c_Box_measure_name[named - c_measure_base]);
    b->value = item_of(r.value_id);
    b->setpoint = item_of(r.setpoint_id);
    b->lower_alarm = item_of(r.lower_alarm_id);
    b->upper_alarm = item_of(r.upper_alarm_id);
    // Without a unit name b->unit stays empty from the clearing above, so the page does not show a
    // bare "[]".
    string_50_t unit = "";
    unit_name(r.unit_id, unit);
    if (unit[0])
        format(b->unit, sizeof b->unit, "[%s]", unit);
    b->setpoint_used = r.setpoint_used;
    b->update_cycle_in_ms = r.update_cycle_in_ms;
    // The temperature box replaces the setpoint of its row by that of the heater in charge.
    // Polling this box is also what notices a change of heater, as remember_setpoint is called
    // nowhere else.
    if (id == e_box_measure_t) {
        bool used = false;
        T_Hmi_item_id setpoint = temperature_setpoint(&used);
        if (used) {
            b->setpoint_used = TRUE;
            b->setpoint = item_of(setpoint);
            remember_setpoint(setpoint);
        }
    }
    Hmi_Home_Menu_get_measurement_box_text_colour(id, &b->text_colour);
    // This has to stay ahead of the branches below, which only write the texts they need.
    no_small_values(&b->small);
    T_Hmi_Home_Menu_small_values* s = &b->small;
    if (id == e_box_measure_cl) {
        chlorine_small_values(session, s);
    } else if (id == e_box_measure_t) {
        // Each sensor has its fixed slot, so T3 alone leaves slot 0 empty. Values are in tenths:
        // 253 shows as "T2 25.3" with the degree sign. The literal is split before the C because C
        // is a hex digit and would otherwise be read as part of the escape \xB0.
        if (cond(session, e_c_t2))
            format(s->small_value_text[0], sizeof(string_50_t),
                   "T2 %2.1f\xC2\xB0"
                   "C",
                   num(e_num_t2) / 10.0);
        if (cond(session, e_c_t3))
            format(s->small_value_text[1], sizeof(string_50_t),
                   "T3 %2.1f\xC2\xB0"
                   "C",
                   num(e_num_t3) / 10.0);
    } else if (id == e_box_measure_salt) {
        // The conductivity is stored in tenths as well, so 45 is printed as 4.5 followed directly
        // by the unit.
        string_50_t cond_unit = "";
        unit_name(e_unit_cond, cond_unit);
        format(s->small_value_text[0], sizeof(string_50_t), "%.1f%s", num(e_num_cond) / 10.0, cond_unit);
    }
}

// ---- Dosing status boxes ----------------------------------------------------------------

// The temperature box that fits the configuration: heating or solar, whichever runs the pool.
T_Hmi_item_id temperature_dos_box(T_Hmi_item_id id) {
    // Ids of other boxes pass through untouched, so fill_dosing_box can call this for any id.
    if (id != e_box_dos_t && id != e_box_dos_t_heating && id != e_box_dos_t_solar)
        return id;
    bool solar = cond(0, e_c_solar_active), heating = cond(0, e_c_heating_active);
    // With both heaters configured the heating box appears only while heating runs and solar does
    // not. This is the rule of temperature_setpoint without its whirlpool case, so the two should
    // be changed together.
    if (solar && heating)
        return s_links.heating_on() == TRUE && s_links.solar_on() == FALSE ? e_box_dos_t_heating
                                                                           : e_box_dos_t_solar;
    if (solar)
        return e_box_dos_t_solar;
    if (heating)
        return e_box_dos_t_heating;
    // Neither heater is configured: the box that was asked for is kept.
    return id;
}

// Canister level by the rate item: 2 when a canister is empty, 1 on a low-level warning.
struct T_level_rule {
    T_Hmi_item_id rate_id;
    // A pointer to a member of the links table and not to a function, so the call goes through
    // s_links at that moment and follows a later Hmi_Home_Menu_set_links.
    s16_t (*T_Hmi_Home_Menu_links::*rate)(s16_t); // nullptr: the item's own value
    std::initializer_list<T_Hmi_item_id> empty, warning;
};

// The rules are found by the dosing rate item of the box's row. A box whose rate item is not
// listed gets no level icon.
const T_level_rule c_level_rules[] = {
    {e_num_o2_current_dos_total, nullptr, {e_msg_al_o2_level}, {e_msg_al_o2_level_warning}},
    {e_num_ph_dos_rate,
     &T_Hmi_Home_Menu_links::control_phGetDosRate,
     {e_msg_al_ph_level, e_msg_al_level_ph_minus, e_msg_al_level_ph_plus},
     {e_msg_al_ph_level_warning, e_msg_al_level_warning_ph_minus, e_msg_al_level_warning_ph_plus}},
    {e_num_cl_dos_rate,
     &T_Hmi_Home_Menu_links::control_clGetDosRate,
     {e_msg_al_cl_level},
     {e_msg_al_cl_level_warning}},
    {e_num_mv_dos_rate,
     &T_Hmi_Home_Menu_links::control_mvGetDosRate,
     {e_msg_al_mv_level},
     {e_msg_al_mv_level_warning}},
};

void fill_dosing_box(T_Hmi_item_id id, T_Hmi_Home_Menu_dos_status_box* b) {
    // The temperature choice comes first and the table check second, so an id outside the table
    // falls back to the pH box. As in the measurement box, id then names the box really shown.
    s16_t row = row_or(temperature_dos_box(id), c_dos_base, c_Box_dos, e_box_dos_ph);
    id = static_cast<T_Hmi_item_id>(c_dos_base + row);
    const T_Box_dos_properties& r = c_Box_dos[row];
    *b = {};
    b->this_ = {id, e_item_type_dos_status_box, r.param_class, 0};
    b->dos_flag = r.dos_flag;
    b->linked_item = item_of(r.link_item_id);
    string_100_t text = "";
    // The text is copied only on success; otherwise mode stays empty from the clearing above. The
    // dosing type below works the same way.
    if (r.mode_id != e_no_item && Hmi_Enum_get_value_name(r.mode_id, 0, TRUE, text) == e_err_ok)
        Basetypes_copy_text(b->mode, sizeof b->mode, text);
    text[0] = '\0';
    if (r.dos_type_id != e_no_item && Hmi_Enum_get_value_name(r.dos_type_id, 0, TRUE, text) == e_err_ok)
        Basetypes_copy_text(b->dos_type, sizeof b->dos_type, text);
    // This is the value of the rate item, or 0 without one. A matching level rule that has a link
    // replaces it below; the oxygen rule has none and keeps this value.
    b->dos_rate = r.dos_rate_id == e_no_item ? 0 : num(r.dos_rate_id);
    for (const T_level_rule& l : c_level_rules) {
        if (l.rate_id != r.dos_rate_id)
            continue;
        if (l.rate)
            b->dos_rate = (s_links.*l.rate)(0);
        Basetypes_copy_text(b->level_icon, sizeof b->level_icon, "level_icon.gif");
        b->level_icon_no_of_states = 3;
        // An empty canister outranks a warning: with both alarms active the state is 2. The three
        // results 0, 1 and 2 match the three icon states set above.
        b->level_icon_state = any_active(l.empty) ? 2 : any_active(l.warning) ? 1 : 0;
    }
    unit_name(r.unit_id, b->unit);
    Basetypes_copy_text(b->dos_icon, sizeof b->dos_icon, r.dos_icon);
    // The heater boxes have no dosing rate and get -1 instead. Their type text is the name of the
    // item itself, replacing the name of its current value copied further up.
    if (id == e_box_dos_t_heating || id == e_box_dos_t_solar) {
        b->dos_rate = -1;
        text[0] = '\0';
        if (Hmi_Enum_get_name(0, r.dos_type_id, text) == e_err_ok)
            Basetypes_copy_text(b->dos_type, sizeof b->dos_type, text);
    }
    b->dos_icon_no_of_states = r.dos_icon_no_of_states;
    // The icon state is unsigned, so a negative index is raised to 0 before the cast; -1 would
    // otherwise become 65535.
    s16_t state = 0;
    if (r.dos_icon_state_id != e_no_item && Hmi_Enum_get_value_index(r.dos_icon_state_id, &state) != e_err_ok)
        state = 0;
    b->dos_icon_state = static_cast<u16_t>(state < 0 ? 0 : state);
    b->update_cycle_in_ms = r.update_cycle_in_ms;
}

// ---- HTML boxes -------------------------------------------------------------------------

struct T_alarm_box {
    T_Hmi_item_id box;
    T_Hmi_item_id (*T_Hmi_Home_Menu_links::*list)(s16_t);
};

// The chlorine and bromine boxes share one alarm list. Boxes without a row here keep the HTML of
// their table row, except the two system status boxes.
constexpr T_alarm_box c_alarm_boxes[] = {
    {e_box_html_al_ph, &T_Hmi_Home_Menu_links::alarm_phListMsg},
    {e_box_html_al_cl, &T_Hmi_Home_Menu_links::alarm_clListMsg},
    {e_box_html_al_br, &T_Hmi_Home_Menu_links::alarm_clListMsg},
    {e_box_html_al_mv, &T_Hmi_Home_Menu_links::alarm_mvListMsg},
    {e_box_html_al_t, &T_Hmi_Home_Menu_links::alarm_tListMsg},
    {e_box_html_al_o2, &T_Hmi_Home_Menu_links::alarm_o2ListMsg},
};
constexpr s16_t c_alarm_lines = 3;

// One output's line in the system status boxes: a spacer, the status lamp and the name.
void append_out_fragment(c8_t* html, size_t width, const c8_t* name) {
    // width is the size of the whole buffer and html has to be terminated already, as the fragment
    // goes behind the present text. With 200 bytes used of 1000, 800 remain for the fragment and
    // its terminator.
    string_100_t safe;
    Hmi_html_escape(safe, sizeof safe, name);
    size_t used = std::strlen(html);
    format(html + used, width - used,
           "<div style=\"width:70px\"></div><div class=\"dos_status\"></div><div "
           "style=\"height:30px;width:250px;margin:5px 0px 0px 15px;color:white;\" align=\"left\">%s</div>",
           safe);
}

void fill_html_box(T_Hmi_item_id id, T_Hmi_Home_Menu_html_box* b) {
    s16_t row = row_or(id, c_html_base, c_Box_html, e_box_html_al_ph);
    id = static_cast<T_Hmi_item_id>(c_html_base + row);
    const T_Box_html_properties& r = c_Box_html[row];
    *b = {};
    b->this_ = box_item(id, r);
    b->linked_item = item_of(r.link_item_id);
    // The fixed HTML of the row is the default. The alarm and system status boxes empty it below
    // and build their own text.
    Basetypes_copy_text(b->html, sizeof b->html, r.html);
    for (const T_alarm_box& a : c_alarm_boxes) {
        if (a.box != id)
            continue;
        b->html[0] = '\0';
        // The list functions are asked for positions 0 to 2. Each pass adds a line break even when
        // the name is empty, so the box keeps its height in lines with fewer alarms.
        for (s16_t i = 0; i < c_alarm_lines; ++i) {
            // Alarm names carry output names, which the user sets.
            string_100_t name = "", safe = "";
            Hmi_Message_get_name((s_links.*a.list)(i), name);
            Hmi_html_escape(safe, sizeof safe, name);
            // The length is taken again on each pass because the previous one has grown the text.
            size_t used = std::strlen(b->html);
            format(b->html + used, sizeof b->html - used, "%s<br>", safe);
        }
    }
    if (id == e_box_html_sys_status_1 || id == e_box_html_sys_status_2) {
        // The first box shows names 1 and 2, the second 3 and 4, in the numbering of get_out_name.
        // That numbering has no gaps, so the second name of a pair is only asked for when the
        // first exists.
        s16_t first = id == e_box_html_sys_status_1 ? 1 : 3;
        string_100_t name = "";
        b->html[0] = '\0';
        if (get_out_name(first, name)) {
            append_out_fragment(b->html, sizeof b->html, name);
            if (get_out_name(static_cast<s16_t>(first + 1), name)) {
                Basetypes_copy_text(b->html + std::strlen(b->html), sizeof b->html - std::strlen(b->html), "\n");
                append_out_fragment(b->html, sizeof b->html, name);
            }
        }
    }
}

// ---- Add-on switch boxes ----------------------------------------------------------------

bool blocked_function(s16_t f) {
    // f is the function code that switchout_get_status reports for the output. Codes 2 and 8 to 12
    // count as blocked; 7 and 13, for example, do not.
    return f == 2 || (f >= 8 && f <= 12);
}

void output_box(s16_t output, T_Hmi_Home_Menu_box_addon_switch* b) {
    // The presets go in as starting values, because the link leaves them alone for an output it
    // does not know. Writing them back then changes nothing.
    u16_t mode = b->mode_icon_state, status = b->status_icon_state;
    s16_t function = 0;
    s_links.switchout_get_status(output, b->label, &mode, &status, &function);
    b->mode_icon_state = mode;
    b->status_icon_state = status;
    // An output may have a second set of buttons for whirlpool use. It applies only when the row
    // names one and the e_c_out4_whirlpool condition holds.
    const T_Home_output& o = c_Home_outputs[output];
    T_Hmi_item_id buttons = o.whirlpool_buttons_id != e_no_item && cond(0, e_c_out4_whirlpool)
                                ? o.whirlpool_buttons_id
                                : o.buttons_id;
    const c8_t* fmt = nullptr;
    // The button decides the label colour and the function code corrects it. In auto, function 0
    // or 9 gives silver and 5 stays plain; switched on by hand, 5 gives yellow and 9 silver; off
    // is silver whatever the function is.
    switch (enum_value(buttons)) {
    case e_enum_button_off:
        fmt = c_silver;
        break;
    case e_enum_button_auto:
        fmt = function == 0 || blocked_function(function) ? c_silver : nullptr;
        break;
    default:
        fmt = blocked_function(function) ? c_silver : c_yellow;
        break;
    }
    wrap_html_label(b->label, fmt);
}

void sessions_box(T_Hmi_Home_Menu_box_addon_switch* b) {
    s16_t lan = 0, web = 0, portal = 0;
    Hmi_Session_get_no_of_sessions(&lan, &web, &portal);
    b->mode_icon_state = 0;
    // State 0 stands for at least one session of any sort, 1 for none.
    b->status_icon_state = lan + web + portal > 0 ? 0 : 1;
    // Eight bytes hold any s16_t: the longest, -32768, takes six characters and the terminator.
    c8_t count[8];
    std::snprintf(count, sizeof count, "%d", lan);
    // The calls pass no variable name, so their order is what assigns the values: LAN count, web
    // count, portal count, portal state text. The label text has to hold its variables in this
    // order in every language.
    Hmi_replace_string_variable(b->label, sizeof b->label, count);
    std::snprintf(count, sizeof count, "%d", web);
    Hmi_replace_string_variable(b->label, sizeof b->label, count);
    T_Hmi_item_id state = e_label_webportal_inactive;
    // An inactive portal still has its variable replaced, by an empty text. Skipping the call
    // would put the state label into the place of the count.
    if (enum_value(e_enum_webportal_active) == e_enum_val_inactive) {
        count[0] = '\0';
    } else {
        std::snprintf(count, sizeof count, "%d", portal);
        state = enum_value(e_enum_webportal_connection_status) == e_enum_val_wp_connected
                    ? e_label_webportal_ok
                    : e_label_webportal_error;
    }
    Hmi_replace_string_variable(b->label, sizeof b->label, count);
    string_100_t label = "";
    Hmi_Label_get_label(state, label);
    Hmi_replace_string_variable(b->label, sizeof b->label, label);
}

void salt_level_box(T_Hmi_Home_Menu_box_addon_switch* b) {
    string_50_t level_unit = "", cond_unit = "";
    unit_name(e_unit_salt_level, level_unit);
    unit_name(e_unit_cond, cond_unit);
    s16_t level = num(e_num_salt_level);
    string_100_t label;
    Basetypes_copy_text(label, sizeof label, b->label);
    // Level and conductivity are both in tenths: 32 and 45 come out as 3.2 and 4.5, each followed
    // directly by its unit.
    format(b->label, sizeof b->label, "%s %.1f%s (%.1f%s)", label, level / 10.0, level_unit,
           num(e_num_cond) / 10.0, cond_unit);
    b->mode_icon_state = 0;
    // The thresholds are compared exactly as for e_group_salt in group_colour, the lower alarm
    // first, so the lamp agrees with the text colour as long as the measurements are current.
    b->status_icon_state = num(e_num_salt_lower_al) > level  ? e_status_icon_red
                           : num(e_num_salt_warning) > level ? e_status_icon_yellow
                                                             : e_status_icon_green_on;
}

// Icon states of a function switched by its mode setting and its on/off variable.
struct T_mode_state {
    // One row for each mode that lights the icons. Modes without a row stay off.
    E_Hmi_Enum_value_id mode;
    u16_t mode_icon, status_icon;
};

void state_by_mode(T_Hmi_item_id mode_item, std::initializer_list<T_mode_state> states, T_Hmi_item_id on_off,
                   T_Hmi_Home_Menu_box_addon_switch* b) {
    E_Hmi_Enum_value_id mode = enum_value(mode_item);
    b->mode_icon_state = e_mode_icon_off;
    b->status_icon_state = e_status_icon_green_off;
    for (const T_mode_state& s : states) {
        if (s.mode == mode) {
            b->mode_icon_state = s.mode_icon;
            b->status_icon_state = s.status_icon;
        }
    }
    // This comes last because the on/off variable outranks the mode: eco mode on timer would light
    // the lamp, but with e_enum_eco_on_off at off both icons end up off.
    if (enum_value(on_off) == e_enum_val_off) {
        b->mode_icon_state = e_mode_icon_off;
        b->status_icon_state = e_status_icon_green_off;
    }
}

void fill_addon_switch(T_Hmi_item_id id, T_Hmi_Home_Menu_box_addon_switch* b) {
    // An unknown id falls back to the box of the first output.
    s16_t row = row_or(id, c_switch_base, c_Box_addon_switch, e_box_addon_out1);
    id = static_cast<T_Hmi_item_id>(c_switch_base + row);
    const T_Box_addon_switch_properties& r = c_Box_addon_switch[row];
    *b = {};
    b->this_ = box_item(id, r);
    b->linked_item = item_of(r.link_item_id);
    Hmi_Local_copy_text(b->label, sizeof b->label, c_Box_addon_switch_name[row]);
    Basetypes_copy_text(b->mode_icon, sizeof b->mode_icon, r.mode_icon);
    Basetypes_copy_text(b->status_icon, sizeof b->status_icon, r.status_icon);
    b->mode_icon_no_of_states = r.mode_icon_no_of_states;
    b->status_icon_no_of_states = r.status_icon_no_of_states;
    // The off states have to be set before the branches below: output_box reads them from b as its
    // presets, and boxes without a branch of their own keep them.
    b->mode_icon_state = e_mode_icon_off;
    b->status_icon_state = e_status_icon_green_off;
    b->update_cycle_in_ms = r.update_cycle_in_ms;
    // Output boxes are recognised by the outputs table and not by the switch below. The position k
    // is also the output number passed to the link, so the order of c_Home_outputs matters.
    for (s16_t k = 0; k < 10; ++k) {
        if (c_Home_outputs[k].box_id == id) {
            output_box(k, b);
            return;
        }
    }
    // The status links receive these copies holding the off states, so a link that writes nothing
    // leaves both icons off.
    u16_t mode = b->mode_icon_state, status = b->status_icon_state;
    switch (id) {
    case e_box_addon_clarivane: {
        boolean_t blocked = FALSE;
        s_links.flock_get_status(b->label, &mode, &status, &blocked);
        b->mode_icon_state = mode;
        b->status_icon_state = status;
        // Silver covers two cases: the function is blocked, or its mode icon is off. Otherwise the
        // label is only escaped.
        wrap_label(b->label, blocked == TRUE || mode == e_mode_icon_off ? c_silver : nullptr);
        break;
    }
    case e_box_addon_filter_pump: {
        s_links.pump_get_status(b->label, &mode, &status);
        b->mode_icon_state = mode;
        b->status_icon_state = status;
        // The label colour follows the chosen button and not the pump's reported state: auto is
        // plain, off is silver, and any other button, a choice made by hand, is yellow.
        E_Hmi_Enum_value_id button = enum_value(e_enum_pump_eco_normal_high);
        wrap_label(b->label, button == e_enum_button_pump_auto  ? nullptr
                             : button == e_enum_button_pump_off ? c_silver
                                                                : c_yellow);
        break;
    }
    case e_box_addon_eco_mode:
        state_by_mode(e_enum_eco_mode,
                      {{e_enum_val_timer, e_mode_icon_auto, e_status_icon_green_on},
                       {e_enum_val_eco_mode_eco, e_mode_icon_on, e_status_icon_green_on}},
                      e_enum_eco_on_off, b);
        break;
    case e_box_addon_electrolysis:
        // Auto is the only mode listed, so every other salt mode shows both icons off.
        state_by_mode(e_enum_salt_mode, {{e_enum_val_auto, e_mode_icon_auto, e_status_icon_green_on}},
                      e_enum_salt_on_off, b);
        break;
    case e_box_addon_sessions:
        sessions_box(b);
        break;
    case e_box_addon_salt_level:
        salt_level_box(b);
        break;
    case e_box_addon_btc: {
        string_50_t unit = "";
        Hmi_Num_get_unit(e_num_btc_level, unit);
        string_100_t label;
        Basetypes_copy_text(label, sizeof label, b->label);
        // The level is added to the label before the link receives it, so btc_get_status sees the
        // complete text and anything it writes there comes afterwards.
        format(b->label, sizeof b->label, "%s %d %s", label, num(e_num_btc_level), unit);
        s_links.btc_get_status(b->label, &mode, &status);
        b->mode_icon_state = mode;
        b->status_icon_state = status;
        // Passing nullptr leaves out the colour only; the label is still escaped, which plain text
        // needs before it goes into the page.
        wrap_label(b->label, nullptr);
        break;
    }
    case e_box_addon_backwash:
        s_links.backwash_get_status(b->label, &mode, &status);
        b->mode_icon_state = mode;
        b->status_icon_state = status;
        wrap_label(b->label, nullptr);
        break;
    default:
        break;
    }
}

// ---- Help page --------------------------------------------------------------------------

err_code_t help_page(T_Hmi_item_id id, c8_t* text) {
    // For an id that is no home menu this text stays in the buffer and the error code is returned
    // with it. Otherwise the help text replaces it.
    Basetypes_copy_text(text, sizeof(string_1000_t), "Error (Hmi_Home_Menu_get_help_page)");
    s16_t row = 0;
    err_code_t rc = home_menu_get_index(id, &row);
    if (rc != e_err_ok)
        return rc;
    Hmi_Local_copy_text(text, sizeof(string_1000_t), c_Home_Menu_help[row]);
    string_100_t serial = "", ip = "";
    Hmi_Text_get_value(e_text_serial_no_complete_var, serial);
    Hmi_Text_get_value(e_text_ip_address, ip);
    string_50_t mac = "";
    hmi_hmoe_menu_get_macaddress(mac);
    // Each pass fills one variable of the help text, so the list has to follow the order of the
    // variables there. The IP address is listed twice because it serves two of them. Each value is
    // escaped, as the page is HTML.
    for (const c8_t* value : {serial, ip, ip, mac}) {
        string_100_t safe;
        Hmi_html_escape(safe, sizeof safe, value);
        Hmi_replace_string_variable(text, sizeof(string_1000_t), safe);
    }
    return rc;
}

} // namespace

// ---- Interface --------------------------------------------------------------------------

void Hmi_Home_Menu_set_links(const T_Hmi_Home_Menu_links* p) {
    // nullptr restores all defaults. Any other table is merged into the links now in force, so
    // replacements from several calls add up until a call with nullptr.
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    T_Hmi_Home_Menu_links& l = s_links;
    // Each link has to be listed here by hand. A link added to the struct but not here would keep
    // its default whatever the caller passes.
    take(l.alarm_isActive, p->alarm_isActive);
    take(l.alarm_flowAlarm, p->alarm_flowAlarm);
    take(l.alarm_phListMsg, p->alarm_phListMsg);
    take(l.alarm_clListMsg, p->alarm_clListMsg);
    take(l.alarm_mvListMsg, p->alarm_mvListMsg);
    take(l.alarm_tListMsg, p->alarm_tListMsg);
    take(l.alarm_o2ListMsg, p->alarm_o2ListMsg);
    take(l.control_phGetDosRate, p->control_phGetDosRate);
    take(l.control_clGetDosRate, p->control_clGetDosRate);
    take(l.control_mvGetDosRate, p->control_mvGetDosRate);
    take(l.heating_on, p->heating_on);
    take(l.solar_on, p->solar_on);
    take(l.switchout_whirlpool_heating_active, p->switchout_whirlpool_heating_active);
    take(l.switchout_get_status, p->switchout_get_status);
    take(l.flock_get_status, p->flock_get_status);
    take(l.pump_get_status, p->pump_get_status);
    take(l.btc_get_status, p->btc_get_status);
    take(l.backwash_get_status, p->backwash_get_status);
    take(l.session_set_event, p->session_set_event);
    take(l.measure_get_cl_act, p->measure_get_cl_act);
}

err_code_t home_menu_get_index(T_Hmi_item_id id, s16_t* p) {
    return index_of(id, c_home_base, c_Home_Menu, p);
}
err_code_t box_measure_get_index(T_Hmi_item_id id, s16_t* p) {
    return index_of(id, c_measure_base, c_Box_measure, p);
}
err_code_t box_dos_get_index(T_Hmi_item_id id, s16_t* p) {
    return index_of(id, c_dos_base, c_Box_dos, p);
}
err_code_t box_html_get_index(T_Hmi_item_id id, s16_t* p) {
    return index_of(id, c_html_base, c_Box_html, p);
}
err_code_t box_addon_switch_get_index(T_Hmi_item_id id, s16_t* p) {
    return index_of(id, c_switch_base, c_Box_addon_switch, p);
}
err_code_t box_addon_value_get_index(T_Hmi_item_id id, s16_t* p) {
    return index_of(id, c_value_base, c_Box_addon_value, p);
}

err_code_t Hmi_Home_menu_init() {
    // Forgetting the setpoint makes the next temperature box count as the first one, which raises
    // no update event.
    s_t_setpoint_id = e_no_item;
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_check_validity(s16_t, T_Hmi_item_id id, boolean_t* p_valid) {
    s16_t row = 0;
    // An invalid id is reported twice, by FALSE in *p_valid and by the range error as return code.
    err_code_t rc = home_menu_get_index(id, &row);
    *p_valid = rc == e_err_ok ? TRUE : FALSE;
    return rc;
}

err_code_t Hmi_Home_Menu_get_name(T_Hmi_item_id id, c8_t* p_name) {
    // An unknown id gets the name of the first choice, e_home_menu_bk_cl, so the caller has a name
    // in every case and the result is 0.
    s16_t row = row_or(id, c_home_base, c_Home_Menu, e_home_menu_bk_cl);
    Hmi_Local_copy_text(p_name, sizeof(string_100_t), c_Home_Menu_name[row]);
    return e_err_ok;
}

// The lambda drops the session argument, which the name does not depend on.
const T_Hmi_kind_ops c_Hmi_Home_Menu_kind_ops = {
    Hmi_Home_Menu_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Home_Menu_get_name(id, name); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

err_code_t Hmi_Home_Menu_get_code(T_Hmi_item_id, T_Hmi_item* p_item) {
    *p_item = item_of(e_no_item);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_help_page(s16_t, T_Hmi_item_id id, s16_t, c8_t* p_text) {
    return help_page(id, p_text);
}

err_code_t Hmi_Home_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Home_Menu_descriptor* d) {
    s16_t row = row_or(id, c_home_base, c_Home_Menu, e_home_menu_bk_cl);
    id = static_cast<T_Hmi_item_id>(c_home_base + row);
    const T_Home_Menu_properties& r = c_Home_Menu[row];
    *d = {};
    d->this_ = {id, e_item_type_home_menu, e_param_class_no_parameter, 0};
    Hmi_Home_Menu_get_name(id, d->name);
    // A menu without boxes ends here with its handle and name; the cleared descriptor then says
    // zero boxes.
    if (r.no_of_boxes == 0)
        return e_err_ok;
    // Read once for the whole page, so that all temperature boxes are kept or emptied together
    // even if the setting changes meanwhile.
    bool t_active = temperature_active();
    // A box that does not apply is replaced by an empty one and not skipped, so the boxes behind
    // it keep their slots. Measurement boxes get the 2x1 filler, alarm and dosing boxes the 1x1
    // filler.
    for (u16_t k = 0; k < c_Home_Menu_fixed_slots; ++k) {
        T_Hmi_item_id box = r.box_id[k];
        if ((box == e_box_measure_t && !t_active) || (box == e_box_measure_salt && !cond(0, e_c_cond)))
            box = e_box_empty_2x1;
        if ((box == e_box_html_al_t || box == e_box_dos_t) && !t_active)
            box = e_box_empty_1x1;
        d->box[k].this_ = item_of(box);
        if (box == e_box_empty_2x1 || box == e_box_empty_1x1)
            d->box[k].this_.class_ = e_param_class_invalid;
        // The type is set to the one that Hmi_Home_Menu_get_measurement_box_o2 returns for this
        // box, so the page and the box descriptor agree.
        if (box == e_box_measure_o2)
            d->box[k].this_.type = e_item_type_measurement_box_o2;
        d->box[k].border_line = r.border_line;
    }
    // All slots behind the fixed ones start as empty add-ons. The loop below overwrites them from
    // the front, and those it does not reach remain as fillers.
    for (u16_t k = c_Home_Menu_fixed_slots; k < c_Home_Menu_slots; ++k)
        d->box[k].this_ = {e_box_empty_addon, e_item_type_empty_box_addon, e_param_class_invalid, 0};
    u16_t slot = c_Home_Menu_fixed_slots;
    for (const T_box_addon_item& a : c_Box_addon_list) {
        // The order of c_Box_addon_list is the priority: matching boxes close up from the first
        // add-on slot, and once c_Home_Menu_max_addons are placed the remaining ones are dropped.
        if (slot >= c_Home_Menu_fixed_slots + c_Home_Menu_max_addons)
            break;
        if (cond(session, a.display_condition))
            d->box[slot++].this_ = item_of(a.item_id);
    }
    // The sessions box has its own slot behind the last add-on slot, even when some of those are
    // empty. The count below therefore does not depend on how many add-ons matched.
    d->box[c_Home_Menu_fixed_slots + c_Home_Menu_max_addons].this_ = item_of(e_box_addon_sessions);
    d->no_of_boxes = c_Home_Menu_fixed_slots + c_Home_Menu_max_addons + 1;
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_measurement_box(s16_t session, T_Hmi_item_id id,
                                             T_Hmi_Home_Menu_measurement_box* b) {
    fill_measurement_box(session, id, b);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_measurement_box_o2(s16_t session, T_Hmi_item_id id,
                                                T_Hmi_Home_Menu_measurement_box_o2* b) {
    T_Hmi_Home_Menu_measurement_box m;
    // fill_measurement_box would turn an unknown id into the pH box, so the fallback to the oxygen
    // box is made before the call.
    fill_measurement_box(session,
                         row_of(id, c_measure_base, std::size(c_Box_measure)) < 0
                             ? static_cast<T_Hmi_item_id>(e_box_measure_o2)
                             : id,
                         &m);
    // m.this_.id was already brought into the table's range by the call above, so it can serve as
    // an index without another check.
    const T_Box_measure_properties& r = c_Box_measure[m.this_.id - c_measure_base];
    *b = {};
    b->this_ = {m.this_.id, e_item_type_measurement_box_o2, m.this_.class_, 0};
    b->linked_item = m.linked_item;
    Basetypes_copy_text(b->name, sizeof b->name, m.name);
    Basetypes_copy_text(b->unit, sizeof b->unit, m.unit);
    b->value = m.value;
    b->value_graph = item_of(e_num_o2_dosed_amount_scale);
    // The alarm items of the row serve as the two ends of the bar.
    b->min = item_of(r.lower_alarm_id);
    b->max = item_of(r.upper_alarm_id);
    b->update_cycle_in_ms = r.update_cycle_in_ms;
    // The bar stays green; only the text colour follows the operating status and the alarms.
    b->bar_colour = e_colour_green;
    b->text_colour = m.text_colour;
    no_small_values(&b->small);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_dosing_status_box(s16_t, T_Hmi_item_id id, T_Hmi_Home_Menu_dos_status_box* b) {
    fill_dosing_box(id, b);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_html_box(s16_t, T_Hmi_item_id id, T_Hmi_Home_Menu_html_box* b) {
    fill_html_box(id, b);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_box_addon_switch(s16_t, T_Hmi_item_id id, T_Hmi_Home_Menu_box_addon_switch* b) {
    fill_addon_switch(id, b);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_box_addon_value(s16_t, T_Hmi_item_id id, T_Hmi_Home_Menu_box_addon_value* b) {
    // Value boxes have a table of their own; an unknown id shows the total chlorine.
    s16_t row = row_or(id, c_value_base, c_Box_addon_value, e_box_addon_value_cl_total);
    const T_Box_addon_value_properties& r = c_Box_addon_value[row];
    *b = {};
    b->this_ = box_item(static_cast<T_Hmi_item_id>(c_value_base + row), r);
    b->linked_item = item_of(r.link_item_id);
    string_100_t name = "";
    string_50_t unit = "";
    Hmi_Local_copy_text(name, sizeof name, c_Box_addon_value_name[row]);
    unit_name(r.unit_id, unit);
    format(b->name, sizeof b->name, "%s [%s]", name, unit);
    b->value_item = item_of(r.value_id);
    b->text_colour = e_colour_green;
    b->update_cycle_in_ms = r.update_cycle_in_ms;
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_measurement_box_text_colour(T_Hmi_item_id id, E_Hmi_colour* p_colour) {
    // The two items without a row in c_groups are mapped to a box here. With e_c_mv_ctrl their
    // colour follows the operating status and the level warning; without it only flow and limits
    // count. The chlorine variant stands for both, as its bromine twin is in the same group.
    if (id == e_num_mv || id == e_enum_webportal_status_mv)
        id = cond(0, e_c_mv_ctrl) ? e_box_measure_mv_control_cl : e_box_measure_mv;
    *p_colour = group_colour(group_of(id));
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_clt(s16_t* p_total, s16_t* p_combined, boolean_t* p_ok) {
    // Values are in hundredths. Free 80 and total 102 give combined 22. Free 105 and total 102
    // differ by 3, within the tolerance of 5, so the total is raised to 105 and combined is 0.
    // Free 110 and total 102 differ by 8: *p_ok becomes FALSE, the total stays 102 and combined is
    // 0.
    s16_t free_cl = num(e_num_cl), total = num(e_num_clt);
    *p_ok = TRUE;
    *p_combined = 0;
    *p_total = total;
    if (free_cl > total) {
        // Within the measuring tolerance the total cannot be below the free chlorine.
        if (free_cl - total <= 5)
            *p_total = free_cl;
        else
            *p_ok = FALSE;
    } else {
        *p_combined = static_cast<s16_t>(total - free_cl);
    }
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_active_cl_string(c8_t* p_text) {
    // The value is in hundredths, so 35 is shown as 0.35. p_text has to be a string_50_t, here and
    // in the two functions for total and combined chlorine.
    format(p_text, sizeof(string_50_t), "Cl<sub>act </sub>%1.2f", s_links.measure_get_cl_act() / 100.0);
    return e_err_ok;
}

static err_code_t clt_text(c8_t* p_text, bool total) {
    s16_t t = 0, c = 0;
    boolean_t ok = TRUE;
    Hmi_Home_Menu_get_clt(&t, &c, &ok);
    // An implausible pair of readings turns the text red for total and combined alike. The red
    // form with a value such as 1.02 already takes 44 characters, so more markup may no longer fit
    // into string_50_t.
    const c8_t* fmt = total
                          ? (ok ? "Cl<sub>tot </sub>%1.2f" : "<font color=red>Cl<sub>tot </sub>%1.2f</font>")
                          : (ok ? "Cl<sub>com </sub>%1.2f" : "<font color=red>Cl<sub>com </sub>%1.2f</font>");
    format(p_text, sizeof(string_50_t), fmt, (total ? t : c) / 100.0);
    return e_err_ok;
}

err_code_t Hmi_Home_Menu_get_clt_string(c8_t* p_text) {
    return clt_text(p_text, true);
}
err_code_t Hmi_Home_Menu_get_clc_string(c8_t* p_text) {
    return clt_text(p_text, false);
}

// Numbers the active functions and outputs without gaps, functions first. With pump, eco mode and
// outputs 2 and 5 active, 1 is the pump, 2 eco mode, 3 output 2, 4 output 5, and 5 gives FALSE
// with an empty name. Numbers below 1 match nothing.
boolean_t get_out_name(s16_t n, c8_t* p_name) {
    p_name[0] = '\0';
    struct T_named {
        E_Config_condition condition;
        T_Hmi_item_id menu;
    };
    constexpr T_named c_functions[] = {
        {e_c_pump_active, e_menu_filter_pump},
        {e_c_flock_active, e_menu_clarivane},
        {e_c_eco_active, e_menu_eco_mode},
    };
    // The position in this list is also the index into c_Home_outputs, so both have to stay in the
    // same order.
    constexpr E_Config_condition c_outputs[] = {
        e_c_out1_active, e_c_out2_active, e_c_out3_active, e_c_out4_active, e_c_out5_active,
        e_c_out6_active, e_c_out7_active, e_c_out8_active, e_c_out9_active, e_c_out10_active};
    s16_t count = 0;
    for (const T_named& f : c_functions) {
        // The count rises only when the condition holds, because && stops before it otherwise. The
        // loop over the outputs does the same with || and carries on with the same count.
        if (cond(0, f.condition) && ++count == n) {
            Hmi_Standard_Menu_get_name(0, f.menu, p_name, TRUE);
            return TRUE;
        }
    }
    for (s16_t k = 0; k < 10; ++k) {
        if (!cond(0, c_outputs[k]) || ++count != n)
            continue;
        const T_Home_output& o = c_Home_outputs[k];
        // An output whose name text the item data lacks shows its box's name.
        if (o.name_id == e_no_item || Hmi_Text_get_value(o.name_id, p_name) != e_err_ok)
            Hmi_Local_copy_text(p_name, sizeof(string_100_t),
                                c_Box_addon_switch_name[o.box_id - c_switch_base]);
        // TRUE is returned even if the name had to come from the box table; FALSE only means that
        // fewer than n entries are active.
        return TRUE;
    }
    return FALSE;
}

// Walks every interface by index, not only those with an IPv4 address, so a port that has no
// address yet still gives the device's MAC.
err_code_t hmi_hmoe_menu_get_macaddress(c8_t* p_text) {
    // Set first because each failure below still returns 0: the caller finds either a real address
    // or this placeholder.
    Basetypes_copy_text(p_text, sizeof(string_50_t), c_no_mac);
    // The socket only serves as a handle for the ioctl calls; nothing is sent or received through
    // it.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log_warning_("socket: %s (%s)\n", std::strerror(errno), "hmi_hmoe_menu_get_macaddress");
        return e_err_ok;
    }
    // The list is nullptr on failure, which the loop and the release below both check. Its end is
    // marked by an entry with index 0.
    struct if_nameindex* list = if_nameindex();
    for (struct if_nameindex* i = list; i && i->if_index != 0; ++i) {
        struct ifreq req {};
        Basetypes_copy_text(req.ifr_name, sizeof req.ifr_name, i->if_name);
        // The flags have to be tested before the next ioctl, because its answer overwrites them:
        // both share one union in ifreq. The name lies outside that union, so req can be used
        // again for the second call.
        if (ioctl(fd, SIOCGIFFLAGS, &req) != 0 || (req.ifr_flags & IFF_LOOPBACK))
            continue;
        if (ioctl(fd, SIOCGIFHWADDR, &req) != 0)
            continue;
        const unsigned char* a = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
        // Interfaces without a hardware address can report all zeros and are passed over.
        if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0)
            continue;
        std::snprintf(p_text, sizeof(string_50_t), "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3],
                      a[4], a[5]);
        // The first interface that qualifies wins, in the order the system lists them.
        break;
    }
    if (list)
        if_freenameindex(list);
    // Every path that opened the socket comes through here, as the loop leaves only by break or at
    // its end.
    close(fd);
    return e_err_ok;
}
