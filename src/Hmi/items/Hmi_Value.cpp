// Links and shared operations of the code, time, date, phone-number and text items.
#include <cstring>

#include "syscfg_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Value_kind.h"
#include "dataserver_if.h"
#include "rtc_if.h"
#include "webportal_if.h"

namespace {

// Shared base of the value items: a table of function pointers, g_value_links, leads to other
// modules, and generic functions resolve an identifier against a kind's two tables to copy its
// name or help or to test its condition. The small functions at the top adapt other modules'
// signatures to the table's pointer types. Language, default set and bromine twin are asked for at
// each use, so a changed setting shows in the next call.
u16_t default_language() {
    u16_t index = 0;
    Hmi_Local_get_language(&index);
    return index;
}
u16_t default_default_set() {
    u16_t index = 0;
    Hmi_Local_get_default_set(&index);
    return index;
}
// ok starts FALSE, so a check that writes no answer counts as not fulfilled. The cast requires the
// u16_t data of a row to have the layout of T_Config_condition_set.
boolean_t default_check_condition_set(s16_t session, const u16_t* set) {
    boolean_t ok = FALSE;
    Config_check_condition_set(session, reinterpret_cast<const T_Config_condition_set*>(set), &ok);
    return ok;
}
// out starts as id, so an identifier for which no twin is written comes back unchanged.
T_Hmi_item_id default_cl_id_to_br_id(T_Hmi_item_id id) {
    T_Hmi_item_id out = id;
    config_cl_id_to_br_id(id, &out);
    return out;
}
void default_set_time(const clock_time_t* p) {
    rtc_setTime(*p);
}
void default_set_date(const date_t* p) {
    rtc_setDate(*p);
}
void default_go_to_date(s16_t session, time_t t_local) {
    Hmi_Graph_Menu_go_to_date(session, t_local);
}
void default_get_source_name(c8_t* p_name) {
    syscfg_get_current_source_name(p_name);
}
void default_set_source_name(const c8_t* p_name) {
    syscfg_set_current_source_name(p_name);
}
// The result of the menu lookup is not examined; home is zeroed so that the name call gets a
// defined id even then, and its code is the one returned.
err_code_t default_home_menu_name(c8_t* p_name) {
    T_Hmi_item home{};
    Hmi_get_home_menu(0, &home);
    return Hmi_Home_Menu_get_name(home.id, p_name);
}
constexpr T_Hmi_Value_links c_default_links = {
    default_language,
    default_default_set,
    default_check_condition_set,
    default_cl_id_to_br_id,
    Hmi_Enum_set_value_id,
    rtc_getTime,
    rtc_getDate,
    default_set_time,
    default_set_date,
    rtc_mktime,
    default_go_to_date,
    default_get_source_name,
    default_set_source_name,
    default_home_menu_name,
    webportal_check_pin_format,
    Hmi_User_level_code_visible,
};

} // namespace

T_Hmi_Value_links g_value_links = c_default_links;

// A null entry keeps the link now in force, not the default: passing only rtc_getTime changes that
// one and leaves earlier replacements standing. Callers must therefore zero the struct first, as a
// stray non-null pointer would be taken over.
void Hmi_Value_set_links(const T_Hmi_Value_links* p) {
    if (p == nullptr) {
        g_value_links = c_default_links;
        return;
    }
    // Generic because the entries have different function-pointer types.
    auto take = [](auto& dst, auto src) {
        if (src)
            dst = src;
    };
    take(g_value_links.get_language, p->get_language);
    take(g_value_links.get_default_set, p->get_default_set);
    take(g_value_links.check_condition_set, p->check_condition_set);
    take(g_value_links.cl_id_to_br_id, p->cl_id_to_br_id);
    take(g_value_links.set_enum_value, p->set_enum_value);
    take(g_value_links.rtc_getTime, p->rtc_getTime);
    take(g_value_links.rtc_getDate, p->rtc_getDate);
    take(g_value_links.rtc_setTime, p->rtc_setTime);
    take(g_value_links.rtc_setDate, p->rtc_setDate);
    take(g_value_links.rtc_mktime, p->rtc_mktime);
    take(g_value_links.graph_go_to_date, p->graph_go_to_date);
    take(g_value_links.syscfg_get_current_source_name, p->syscfg_get_current_source_name);
    take(g_value_links.syscfg_set_current_source_name, p->syscfg_set_current_source_name);
    take(g_value_links.get_home_menu_name, p->get_home_menu_name);
    take(g_value_links.webportal_check_pin_format, p->webportal_check_pin_format);
    take(g_value_links.level_code_visible, p->level_code_visible);
}

// The result indexes default_value[], so a set outside 0..9 falls back to column 0; 12 gives 0.
u16_t value_default_set() {
    u16_t set = g_value_links.get_default_set();
    return set < 10 ? set : 0;
}

u16_t value_language() {
    u16_t language = g_value_links.get_language();
    return language < c_Value_languages ? language : 0;
}

void value_name_popup(T_Hmi_item* p_popup, T_Hmi_item_id popup) {
    // A failed lookup puts the preset back, whatever it left in the handle.
    if (Hmi_Items_get_item(popup, p_popup) != e_err_ok)
        *p_popup = c_value_no_popup;
}

const T_value_table* value_find(const T_value_kind& kind, T_Hmi_item_id id, u16_t* p_row) {
    for (const T_value_table& t : kind.table) {
        // Both bounds are excluded: with first 100 and last 104, only 101 to 103 match, as rows 1
        // to 3. A first of 0 marks an absent table.
        if (t.first != 0 && id > t.first && id < t.last) {
            *p_row = static_cast<u16_t>(id - t.first);
            return &t;
        }
    }
    return nullptr;
}

static err_code_t copy_cell(const T_value_kind& kind, T_Hmi_item_id id, boolean_t help, c8_t* dst,
                            size_t size) {
    // The error text goes in first, so the caller has something to show when the lookup below
    // fails.
    Basetypes_copy_text(dst, size, help ? kind.help_error : kind.name_error);
    // The twin replaces id before the lookup, so both table and row are the twin's.
    if ((help ? kind.br_help : kind.br_name) == TRUE)
        id = g_value_links.cl_id_to_br_id(id);
    u16_t row = 0;
    const T_value_table* t = value_find(kind, id, &row);
    if (t == nullptr)
        return e_err_range;
    Basetypes_copy_text(dst, size, (help ? t->help : t->name)[row][value_language()]);
    return e_err_ok;
}

// p_name must hold kind.name_width bytes, which differs between kinds.
err_code_t value_get_name(const T_value_kind& kind, T_Hmi_item_id id, c8_t* p_name) {
    return copy_cell(kind, id, FALSE, p_name, kind.name_width);
}

err_code_t value_get_help_page(const T_value_kind& kind, T_Hmi_item_id id, c8_t* p_html) {
    return copy_cell(kind, id, TRUE, p_html, sizeof(string_1000_t));
}

// Tests the condition of the item's own row; the bromine twin plays no part here.
err_code_t value_check_validity(const T_value_kind& kind, s16_t session, T_Hmi_item_id id,
                                boolean_t* p_valid) {
    *p_valid = FALSE;
    u16_t row = 0;
    const T_value_table* t = value_find(kind, id, &row);
    if (t == nullptr)
        return e_err_range;
    *p_valid = g_value_links.check_condition_set(session, t->condition_set(row));
    return e_err_ok;
}

void value_place_text_defaults(const T_Value_properties* rows, u16_t n,
                               err_code_t (*set_temp)(s16_t slot, const c8_t* text)) {
    const u16_t set = value_default_set();
    // The first and last rows are bounds, not items: n = 5 places rows 1, 2 and 3, and n below 3
    // places none. The result of set_temp is ignored, so one refused text does not stop the rest.
    for (u16_t row = 1; row + 1 < n; row++) {
        set_temp(static_cast<s16_t>(row), rows[row].default_value[set]);
    }
}
