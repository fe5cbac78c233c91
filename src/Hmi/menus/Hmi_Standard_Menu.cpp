// Standard menus: per-menu answers from the generated table, and the page descriptor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "backwash_if.h"
#include "control_if.h"
#include "modules_if.h"
#include "o2_if.h"
#include "switchout_if.h"

namespace {

// The limits guard the index into several tables: properties, names, help texts and program types
// are all addressed by the index that menu_get_index returns.
constexpr T_Hmi_item_id c_first_menu = 1001;
constexpr T_Hmi_item_id c_last_menu = 1628;
constexpr T_Hmi_item c_empty = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};
constexpr const c8_t* c_help_error = "Error (Hmi_Standard_Menu_get_help_page)";

// Manual dosing, pump test and shock chlorination of a channel run as the channel's manual
// dosing; the oxygen pages follow the oxygen plan's manual dosage and pump test.
boolean_t manual_dosing_active(E_Hmi_Standard_Menu_dosing channel) {
    // A channel value without a case falls through to FALSE and so counts as idle.
    switch (channel) {
    case e_standard_menu_dosing_ph:
        return control_manualDosagePhActive();
    case e_standard_menu_dosing_mv:
        return control_manualDosageMvActive();
    case e_standard_menu_dosing_cl:
        return control_manualDosageClActive();
    case e_standard_menu_dosing_o2:
        return o2_manualDosageActive();
    }
    return FALSE;
}
// An alarm whose state cannot be read counts as not displayed, which keeps its row out of the
// descriptor.
boolean_t alarm_displayed(T_Hmi_item_id id) {
    boolean_t displayed = FALSE;
    return alarm_isDisplayed(id, &displayed) == e_err_ok ? displayed : FALSE;
}

err_code_t current_value_name(T_Hmi_item_id id, c8_t* p_name) {
    return Hmi_Enum_get_value_name(id, 0, TRUE, p_name);
}

// The property table in use, read through row_of and replaced by Hmi_Standard_Menu_set_table.
// Names, help texts and program types are not swapped with it and share its index, so a
// replacement has to keep the same row order.
const T_Standard_Menu_properties* s_rows = c_Standard_Menu;

// Null stands for an id outside the menu range; the callers turn it into e_err_range.
const T_Standard_Menu_properties* row_of(T_Hmi_item_id id) {
    s16_t index = 0;
    return menu_get_index(id, &index) == e_err_ok ? &s_rows[index] : nullptr;
}

// The access type's own value serves as the column of user_level and access in the property row,
// and -1 marks a value that must not be used as an index.
s32_t channel(E_Hmi_access_type access) {
    return access >= e_access_local && access <= e_access_web ? access : -1;
}

// An item that cannot be read equals no value. A rule that asks for "active" therefore fails on a
// read error, and a rule that replaces something on "no" leaves it as it is.
boolean_t reads(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return Hmi_Enum_get_value_id(id, &v) == e_err_ok && v == value ? TRUE : FALSE;
}

u16_t language() {
    u16_t index = 0;
    if (Hmi_Local_get_language(&index) != e_err_ok || index >= 17)
        index = 0;
    return index;
}

// The cell of the current language, cut as every text table's copy is.
void copy_text(c8_t* dst, size_t width, const c8_t* const row[17]) {
    const c8_t* text = row[language()];
    // Hmi_Local_copy_text takes a full row of 17 languages. With the same text in all places, the
    // language chosen above applies whichever place is read.
    const c8_t* const same[17] = {text, text, text, text, text, text, text, text, text,
                                  text, text, text, text, text, text, text, text};
    Hmi_Local_copy_text(dst, width, same);
}

// Start pages are valid while their operation is idle, running pages while it runs.
enum E_phase : u8_t { e_start, e_running };
struct T_operation_page {
    T_Hmi_item_id menu;
    E_phase phase;
    s16_t dosing; // E_Hmi_Standard_Menu_dosing, or -1 for the backwash
};
constexpr s16_t c_backwash = -1;
// An operation has two entries, its start page and its running page, and a menu that is absent
// here is not tied to any operation. The search stops at the first match, so a menu may be listed
// just once.
constexpr T_operation_page c_operation_pages[] = {
    {e_menu_manual_dos_ph, e_start, e_standard_menu_dosing_ph},
    {e_menu_pump_test_ph, e_start, e_standard_menu_dosing_ph},
    {e_menu_manual_dos_mv_cl, e_start, e_standard_menu_dosing_mv},
    {e_menu_pump_test_mv_cl, e_start, e_standard_menu_dosing_mv},
    {e_menu_shock_chlorination_mv, e_start, e_standard_menu_dosing_mv},
    {e_menu_manual_dos_mv_br, e_start, e_standard_menu_dosing_mv},
    {e_menu_pump_test_mv_br, e_start, e_standard_menu_dosing_mv},
    {e_menu_manual_dos_cl, e_start, e_standard_menu_dosing_cl},
    {e_menu_pump_test_cl, e_start, e_standard_menu_dosing_cl},
    {e_menu_shock_chlorination_cl, e_start, e_standard_menu_dosing_cl},
    {e_menu_manual_dos_o2, e_start, e_standard_menu_dosing_o2},
    {e_menu_pump_test_o2, e_start, e_standard_menu_dosing_o2},
    {e_menu_backwash, e_start, c_backwash},
    {e_menu_manual_dos_ph_1, e_running, e_standard_menu_dosing_ph},
    {e_menu_pump_test_ph_1, e_running, e_standard_menu_dosing_ph},
    {e_menu_manual_dos_mv_cl_1, e_running, e_standard_menu_dosing_mv},
    {e_menu_pump_test_mv_cl_1, e_running, e_standard_menu_dosing_mv},
    {e_menu_shock_chlorination_mv_1, e_running, e_standard_menu_dosing_mv},
    {e_menu_manual_dos_mv_br_1, e_running, e_standard_menu_dosing_mv},
    {e_menu_pump_test_mv_br_1, e_running, e_standard_menu_dosing_mv},
    {e_menu_manual_dos_cl_1, e_running, e_standard_menu_dosing_cl},
    {e_menu_pump_test_cl_1, e_running, e_standard_menu_dosing_cl},
    {e_menu_shock_chlorination_cl_1, e_running, e_standard_menu_dosing_cl},
    {e_menu_manual_dos_o2_1, e_running, e_standard_menu_dosing_o2},
    {e_menu_pump_test_o2_1, e_running, e_standard_menu_dosing_o2},
    {e_menu_backwash_1, e_running, c_backwash},
};

// Runs after the row's condition set has already held, so it can narrow a menu's validity but not
// widen it.
boolean_t extra_rule_holds(T_Hmi_item_id id) {
    if (id == e_menu_o2_test)
        return reads(e_enum_o2_show_test_menu, e_enum_val_active);
    for (const T_operation_page& p : c_operation_pages) {
        if (p.menu != id)
            continue;
        // The page's third column picks the source of the running state: the backwash has its own,
        // and the other pages ask for the manual dosing of their channel.
        boolean_t active = p.dosing == c_backwash
                               ? backwash_running()
                               : manual_dosing_active(static_cast<E_Hmi_Standard_Menu_dosing>(p.dosing));
        // This start page also needs the setting to read chlorine; an unreadable setting makes the
        // page invalid too.
        if (id == e_menu_shock_chlorination_cl && !reads(e_enum_cl_br, e_enum_val_cl))
            return FALSE;
        // The page is valid when its phase matches the state. While pH dosing runs,
        // e_menu_manual_dos_ph compares false with true and is invalid, and e_menu_manual_dos_ph_1
        // compares true with true and is valid; when dosing stops the two swap.
        return (p.phase == e_running) == (active == TRUE) ? TRUE : FALSE;
    }
    return TRUE;
}

// In a context menu the controller's operating-mode button gives way to its plain setting when
// the menu's button setting reads no. The button settings of chlorine, redox and oxygen have no
// names in the item data yet.
struct T_context_substitution {
    T_Hmi_item_id menu;
    T_Hmi_item_id button;
    T_Hmi_item_id setting;
    T_Hmi_item_id show_button;
};
// The temperature menu has two entries, one for heating and one for solar, so a row is found by
// menu and button together and not by the menu alone.
constexpr T_context_substitution c_context_substitutions[] = {
    {e_menu_ph_context, e_opmode_ph, e_enum_ph_op_mode, e_enum_ph_context_show_button},
    {e_menu_cl_context, e_opmode_cl, e_enum_cl_op_mode, e_enum_cl_context_show_button},
    {e_menu_mv_context, e_opmode_mv, e_enum_mv_op_mode, e_enum_mv_context_show_button},
    {e_menu_t_context, e_opmode_heating, e_enum_heating_mode, e_enum_heating_buttons_in_context_menu},
    {e_menu_t_context, e_opmode_solar, e_enum_solar_mode, e_enum_solar_buttons_in_context_menu},
    {e_menu_o2_context, e_opmode_o2, e_enum_o2_op_mode, e_enum_o2_context_show_button},
};

// The descriptor calls this before it tests validity, so the item that will really be shown is the
// one that has to be valid.
T_Hmi_item_id substitute(T_Hmi_item_id menu, T_Hmi_item_id row) {
    // This replacement applies in whatever menu lists the entry, unlike the table below, which is
    // tied to certain menus.
    if (row == e_menu_ip_config && reads(e_enum_allow_ip_config, e_enum_val_no))
        return e_menu_ip_config_fake;
    for (const T_context_substitution& s : c_context_substitutions) {
        if (s.menu == menu && s.button == row && reads(s.show_button, e_enum_val_no))
            return s.setting;
    }
    return row;
}

// On these pages the descriptor skips the validity test of the rows. The alarm and program filters
// still apply to them. The first test relies on the ids between its two ends belonging to the same
// group.
bool shows_every_item(T_Hmi_item_id menu) {
    return (menu >= e_menu_gui_test && menu <= e_menu_gui_test_new_destination) ||
           menu == e_menu_test_overview;
}

// The two ranges take in whatever id lies between their ends, so an item numbered into one of them
// is treated as an alarm: it is hidden until displayed, and on the alarm page it removes the "no
// alarms" line.
bool is_alarm_row(T_Hmi_item_id id) {
    return (id >= e_msg_al_delay && id <= e_msg_al_btc_refill_time) ||
           (id >= e_msg_al_in1_on && id <= e_msg_al_in4_off) || id == e_num_al_delay_time;
}

// The program page's type as read from its program-type item; has FALSE on other pages.
struct T_program {
    bool page = false;
    // Kept apart from the type because a failed read must not match a real type; while this is
    // false, type_is answers false for all types.
    bool type_known = false;
    E_Hmi_Enum_value_id type = e_enum_val_min;
    bool universal = false; // output 10 runs as a universal output
};

T_program program_of(T_Hmi_item_id menu) {
    T_program p;
    // A page is a program page when the table names a program-type item for it. For other pages
    // the default values are returned and no item is read.
    s16_t index = 0;
    if (menu_get_index(menu, &index) != e_err_ok || c_Standard_Menu_program_type[index] == e_no_item)
        return p;
    p.page = true;
    p.type_known = Hmi_Enum_get_value_id(c_Standard_Menu_program_type[index], &p.type) == e_err_ok;
    // Read for the program pages of all outputs, although just the rows and the text line for
    // output 10 depend on it.
    p.universal = reads(e_enum_out10_function, e_enum_val_out_function_universal) == TRUE;
    return p;
}

bool type_is(const T_program& p, E_Hmi_Enum_value_id type) {
    return p.type_known && p.type == type;
}

// Rows shown only for some program types; on other pages they always show.
bool program_row_shown(const T_program& p, T_Hmi_item_id id) {
    if (!p.page)
        return true;
    // For a dry-run program with output 10 not universal, the function row and the floor-drain row
    // are shown, while the maximum on-times, the overflow row and the backwash mode are hidden. If
    // output 10 is universal, the floor-drain row goes as well. With an unreadable type, all rows
    // listed here are hidden.
    switch (id) {
    case e_num_out1_max_on_time:
    case e_num_out2_max_on_time:
    case e_num_out10_max_on_time:
        return type_is(p, e_enum_val_switch);
    case e_enum_out10_function:
        return type_is(p, e_enum_val_dry_run) || type_is(p, e_enum_val_overflow) ||
               type_is(p, e_enum_val_backwash);
    case e_enum_btc_switch_to_floor_drain:
        return type_is(p, e_enum_val_dry_run) && !p.universal;
    case e_enum_btc_switch_to_overflow:
        return type_is(p, e_enum_val_overflow) && !p.universal;
    case e_enum_backwash_overflow_mode:
        return type_is(p, e_enum_val_backwash) && !p.universal;
    default:
        return true;
    }
}

// The first program page is tested by itself; pages 2 to 6 are taken as a run of consecutive ids.
bool is_out10_program_page(T_Hmi_item_id menu) {
    return menu == e_menu_out10_p1 || (menu >= e_menu_out10_p2 && menu <= e_menu_out10_p6);
}

// The text line that says where output 10 sends the water, or e_no_item.
T_Hmi_item_id out10_text_line(const T_program& p) {
    // The line describes the output's use by the pool functions, so a universal output 10 has
    // none. Otherwise the program type must match and its setting must confirm the target; a
    // dry-run program whose floor-drain switch does not read yes ends with no line.
    if (p.universal)
        return e_no_item;
    if (type_is(p, e_enum_val_dry_run) && reads(e_enum_btc_switch_to_floor_drain, e_enum_val_yes))
        return e_textline_dry_run_floor_drain;
    if (type_is(p, e_enum_val_overflow) && reads(e_enum_btc_switch_to_overflow, e_enum_val_yes))
        return e_textline_overflow_tank;
    if (type_is(p, e_enum_val_backwash)) {
        if (reads(e_enum_backwash_overflow_mode, e_enum_val_mode_overflow))
            return e_textline_backwash_tank;
        if (reads(e_enum_backwash_overflow_mode, e_enum_val_mode_floor_drain))
            return e_textline_backwash_floor_drain;
    }
    return e_no_item;
}

// Needs a successful check as well as a TRUE answer, so an item whose validity cannot be
// determined is left out.
bool valid_for(s16_t session, T_Hmi_item_id id) {
    boolean_t valid = FALSE;
    return Hmi_Items_check_validity(session, id, &valid) == e_err_ok && valid == TRUE;
}

} // namespace

err_code_t menu_get_index(T_Hmi_item_id id, s16_t* p_index) {
    // The index is written in both cases, 0 on an error, so that it holds a defined value even
    // where a caller goes on after a failure. The result, not the index, tells whether the id was
    // a menu.
    if (id < c_first_menu || id > c_last_menu) {
        *p_index = 0;
        return e_err_range;
    }
    *p_index = static_cast<s16_t>(id - e_menu_min);
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup) {
    const T_Standard_Menu_properties* row = row_of(id);
    *p_popup = row ? row->popup : static_cast<T_Hmi_item_id>(e_no_item);
    return row ? e_err_ok : e_err_range;
}

err_code_t Hmi_Standard_Menu_get_user_level(T_Hmi_item_id id, E_Hmi_access_type access,
                                            E_Hmi_Enum_value_id* p_level) {
    const T_Standard_Menu_properties* row = row_of(id);
    s32_t ch = channel(access);
    *p_level = c_Standard_Menu_invalid_level;
    if (!row || ch < 0)
        return e_err_range;
    // A table cell that is not one of the levels 0 to 5 is answered as level 3 with e_err_ok. An
    // unknown menu or access type instead gets the invalid level together with an error.
    E_Hmi_Enum_value_id level = row->user_level[ch];
    *p_level = level >= e_enum_val_user_level_0 && level <= e_enum_val_user_level_5 ? level
                                                                                    : e_enum_val_user_level_3;
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_get_user_level_enum(T_Hmi_item_id id, E_Hmi_access_type, boolean_t* p_has,
                                                 E_Hmi_Enum_value_id* p_level) {
    // The access type is not used: the same enumeration holds for local, LAN and web. A menu
    // without an enumeration answers FALSE and level 0 with e_err_ok, which a caller must not take
    // as the menu's level.
    const T_Standard_Menu_properties* row = row_of(id);
    *p_has = FALSE;
    *p_level = c_Standard_Menu_invalid_level;
    if (!row)
        return e_err_range;
    *p_level = e_enum_val_user_level_0;
    if (row->user_level_enum_item == e_no_item)
        return e_err_ok;
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    // Read into a local variable first, so a failed read returns its error while the caller's
    // values stay at FALSE and level 0.
    err_code_t rc = Hmi_Enum_get_value_id(row->user_level_enum_item, &level);
    if (rc != e_err_ok)
        return rc;
    *p_has = TRUE;
    *p_level = level;
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_check_access(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_allowed) {
    const T_Standard_Menu_properties* row = row_of(id);
    s32_t ch = channel(access);
    *p_allowed = FALSE;
    // The flag is FALSE by this point, so an unknown menu or access type is refused even if the
    // caller ignores the error.
    if (!row || ch < 0)
        return e_err_range;
    *p_allowed = row->access[ch];
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_check_access_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_has,
                                               boolean_t* p_allowed) {
    *p_has = FALSE;
    *p_allowed = TRUE;
    // Local access is answered before the row is looked up, so it is allowed with e_err_ok even
    // for an id outside the menu range.
    if (access == e_access_local)
        return e_err_ok;
    const T_Standard_Menu_properties* row = row_of(id);
    if (!row || channel(access) < 0) {
        *p_allowed = FALSE;
        return e_err_range;
    }
    if (row->access_enum_item == e_no_item)
        return e_err_ok;
    *p_has = TRUE;
    // With an enumeration, "LAN and web" admits both network types and "LAN" admits LAN but
    // refuses web. Other values refuse both. A failed read refuses too, and its error is returned
    // while the flag still says that an enumeration applies.
    E_Hmi_Enum_value_id value = e_enum_val_min;
    err_code_t rc = Hmi_Enum_get_value_id(row->access_enum_item, &value);
    *p_allowed =
        rc == e_err_ok && (value == e_enum_val_lan_web || (value == e_enum_val_lan && access == e_access_lan))
            ? TRUE
            : FALSE;
    return rc;
}

err_code_t Hmi_Standard_Menu_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    const T_Standard_Menu_properties* row = row_of(id);
    if (!row)
        return e_err_range;
    boolean_t ok = FALSE;
    // An error of the condition check is passed on with the validity left at FALSE, and the extra
    // rule is not consulted.
    err_code_t rc = Config_check_condition_set(session, &row->condition_set, &ok);
    if (rc != e_err_ok)
        return rc;
    *p_valid = ok && extra_rule_holds(id) ? TRUE : FALSE;
    return e_err_ok;
}

boolean_t Hmi_Standard_Menu_is_valid(s16_t session, T_Hmi_item_id id) {
    boolean_t valid = FALSE;
    // The result can be ignored because the check writes FALSE before anything can fail, so an
    // unknown menu reads as not valid.
    Hmi_Standard_Menu_check_validity(session, id, &valid);
    return valid;
}

err_code_t Hmi_Standard_Menu_get_help_page(s16_t, T_Hmi_item_id id, s16_t, c8_t* buffer) {
    // The error text is put in first and remains when the id is out of range; for a known menu it
    // is overwritten below.
    std::strcpy(buffer, c_help_error);
    s16_t index = 0;
    if (menu_get_index(id, &index) != e_err_ok)
        return e_err_range;
    T_Hmi_item_id twin = id;
    if (config_cl_id_to_br_id(id, &twin) != e_err_ok || menu_get_index(twin, &index) != e_err_ok)
        twin = id;
    // Looked up again because a failed lookup of the twin has set index to 0, which would
    // otherwise select the wrong help text.
    menu_get_index(twin, &index);
    copy_text(buffer, sizeof(string_1000_t), c_Standard_Menu_help[index]);
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_get_original_name(T_Hmi_item_id id, c8_t* buffer) {
    s16_t index = 0;
    err_code_t rc = menu_get_index(id, &index);
    // An unknown menu gets the name of the invalid menu, and the original error is still returned,
    // so the caller has a text to show in both cases.
    if (rc != e_err_ok)
        menu_get_index(e_menu_invalid, &index);
    copy_text(buffer, sizeof(string_100_t), c_Standard_Menu_name[index]);
    return rc;
}

err_code_t Hmi_Standard_Menu_get_descriptor(s16_t session, T_Hmi_item_id id,
                                            T_Hmi_Standard_Menu_descriptor* p) {
    // All places are cleared before the first return, so after an error the descriptor is an
    // invalid, empty menu, and after success the unused places behind the counts hold c_empty.
    p->this_ = {e_menu_invalid, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    p->no_of_items = 0;
    p->no_of_functions = 0;
    for (T_Hmi_item& item : p->item)
        item = c_empty;
    for (T_Hmi_item& f : p->function)
        f = c_empty;
    // A request for the backwash start page during a backwash is answered with the running page.
    // The swap comes before the row lookup, so rows, name and identity below all belong to the
    // running page, and the caller sees the new id in this_.
    if (id == e_menu_backwash && backwash_running())
        id = e_menu_backwash_1;
    const T_Standard_Menu_properties* row = row_of(id);
    if (!row)
        return e_err_range;
    T_Hmi_item self;
    err_code_t rc = Hmi_Items_get_item(id, &self);
    if (rc != e_err_ok)
        return rc;
    p->this_ = self;
    Hmi_Standard_Menu_get_name(session, id, p->name, FALSE);

    // Read once for the whole page, so that all rows and the closing text line are judged by the
    // same program type even if the setting changes meanwhile.
    const T_program program = program_of(id);
    // The single way into the item list: it keeps the count within the array and leaves no gap for
    // an item that cannot be resolved. A row beyond the last place is dropped without an error.
    auto append = [p](T_Hmi_item_id item_id) {
        T_Hmi_item item;
        if (p->no_of_items < c_Standard_Menu_items && Hmi_Items_get_item(item_id, &item) == e_err_ok)
            p->item[p->no_of_items++] = item;
    };
    for (T_Hmi_item_id slot : row->item_id) {
        if (slot == e_no_item)
            continue;
        // From here on the tests look at the replacement and not at the table's entry: validity
        // first, then the displayed state for alarms, then the program type.
        T_Hmi_item_id item_id = substitute(id, slot);
        if (!shows_every_item(id) && !valid_for(session, item_id))
            continue;
        if (is_alarm_row(item_id) && !alarm_displayed(item_id))
            continue;
        if (!program_row_shown(program, item_id))
            continue;
        append(item_id);
    }
    // "No alarms pending" heads the alarm list only while the list holds no alarm.
    if (id == e_menu_alarms && std::any_of(p->item, p->item + p->no_of_items,
                                           [](const T_Hmi_item& i) { return is_alarm_row(i.id); })) {
        // remove_if moves the kept items forward and leaves old entries at the end, so those are
        // cleared before the count shrinks. With the text line and two alarms, the alarms move to
        // places 0 and 1, place 2 is emptied and the count falls from 3 to 2.
        T_Hmi_item* end = std::remove_if(p->item, p->item + p->no_of_items,
                                         [](const T_Hmi_item& i) { return i.id == e_textline_no_alarms; });
        for (T_Hmi_item* i = end; i < p->item + p->no_of_items; i++)
            *i = c_empty;
        p->no_of_items = static_cast<decltype(p->no_of_items)>(end - p->item);
    }
    // Added after the table's rows, so the line stands at the end of the page.
    if (is_out10_program_page(id)) {
        T_Hmi_item_id line = out10_text_line(program);
        if (line != e_no_item)
            append(line);
    }
    // Buttons pass the same validity test as rows but get no substitution, and the exemption of
    // the test pages does not apply to them. Skipped entries leave no gap.
    for (T_Hmi_item_id f : row->function_id) {
        T_Hmi_item item;
        if (f == e_no_item || !valid_for(session, f) || Hmi_Items_get_item(f, &item) != e_err_ok)
            continue;
        p->function[p->no_of_functions++] = item;
    }
    return e_err_ok;
}

// ---- Names with live suffixes -----------------------------------------------------------------

namespace {

// One bit of an output, input or current-output set: the option, its full form and the short
// form used after the first member; bits 4-7 read as the extension's letters without it.
struct T_bit {
    E_Hmi_Enum_value_id value;
    const c8_t* full;
    const c8_t* shorter;
    const c8_t* full_without_rel4;
    const c8_t* short_without_rel4;
};
// A row's position is its bit number in the set: OUT1 is bit 0, OUT5 or A1 is bit 4 and the alarm
// is bit 18. The order here is also the order in the name. With 19 rows the set needs 32 bits,
// while the inputs and current outputs fit into 16.
constexpr T_bit c_output_bits[] = {
    {e_enum_val_out1, "OUT1", "/1", nullptr, nullptr},
    {e_enum_val_out2, "OUT2", "/2", nullptr, nullptr},
    {e_enum_val_out3, "OUT3", "/3", nullptr, nullptr},
    {e_enum_val_out4, "OUT4", "/4", nullptr, nullptr},
    {e_enum_val_out15, "OUT5", "/5", "OUT A1", "/A1"},
    {e_enum_val_out16, "OUT6", "/6", "OUT A2", "/A2"},
    {e_enum_val_out17, "OUT7", "/7", "OUT A3", "/A3"},
    {e_enum_val_out18, "OUT8", "/8", "OUT A4", "/A4"},
    {e_enum_val_out2_1, "OUT B1", "/B1", nullptr, nullptr},
    {e_enum_val_out2_2, "OUT B2", "/B2", nullptr, nullptr},
    {e_enum_val_out2_3, "OUT B3", "/B3", nullptr, nullptr},
    {e_enum_val_out2_4, "OUT B4", "/B4", nullptr, nullptr},
    {e_enum_val_out3_1, "OUT C1", "/C1", nullptr, nullptr},
    {e_enum_val_out3_2, "OUT C2", "/C2", nullptr, nullptr},
    {e_enum_val_out3_3, "OUT C3", "/C3", nullptr, nullptr},
    {e_enum_val_out3_4, "OUT C4", "/C4", nullptr, nullptr},
    {e_enum_val_out_ph_plus, "pH+", ", pH+", nullptr, nullptr},
    {e_enum_val_out_ph_minus, "pH-", ", pH-", nullptr, nullptr},
    {e_enum_val_out_alarm, "Al.", ", Al.", nullptr, nullptr},
};
constexpr T_bit c_input_bits[] = {
    {e_enum_val_in1, "IN1", "/1", nullptr, nullptr},
    {e_enum_val_in2, "IN2", "/2", nullptr, nullptr},
    {e_enum_val_in3, "IN3", "/3", nullptr, nullptr},
    {e_enum_val_in4, "IN4", "/4", nullptr, nullptr},
    {e_enum_val_level_ph, "IN-pH", "/IN-pH", nullptr, nullptr},
    {e_enum_val_level_disinfection, "IN-Cl", "/IN-Cl", nullptr, nullptr},
};
constexpr T_bit c_current_bits[] = {
    {e_enum_val_current_out_1, "mA1.1", "/1.1", nullptr, nullptr},
    {e_enum_val_current_out_2, "mA1.2", "/1.2", nullptr, nullptr},
    {e_enum_val_current_out_3, "mA1.3", "/1.3", nullptr, nullptr},
    {e_enum_val_current_out_4, "mA1.4", "/1.4", nullptr, nullptr},
};

// A bounded name under construction: once a piece does not fit, nothing more is added.
struct T_text {
    // The buffer must hold a terminated string before the first add, since pieces are appended to
    // what is there; Hmi_Standard_Menu_get_name empties it for that.
    c8_t* buf;
    size_t size;
    // Stays false after the first cut. Without it a later, shorter piece could still fit and would
    // follow a truncated one.
    bool fits = true;
    void add(const c8_t* s) { fits = fits && Hmi_Menu_text_append(buf, size, s); }
    // A text a user or a peer set: never markup in the page.
    void add_user(const c8_t* s) { fits = fits && Hmi_html_append_escaped(buf, size, s); }
};

// Sets the bit of the assignment item's current value; values outside the table add nothing.
template <size_t N, typename T> void set_bit_of(const T_bit (&bits)[N], T_Hmi_item_id item, T* p_set) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    if (item == e_no_item || Hmi_Enum_get_value_id(item, &v) != e_err_ok)
        return;
    // Two items assigned to the same terminal set the same bit, so the terminal appears once in
    // the name however many functions use it.
    for (size_t i = 0; i < N; ++i) {
        if (bits[i].value == v)
            *p_set = static_cast<T>(*p_set | (T{1} << i));
    }
}

void check_output(T_Hmi_item_id item, u32_t* p_outputs) {
    set_bit_of(c_output_bits, item, p_outputs);
}
void check_input(T_Hmi_item_id item, u16_t* p_inputs) {
    set_bit_of(c_input_bits, item, p_inputs);
}
void check_current_output(T_Hmi_item_id item, u16_t* p_currents) {
    set_bit_of(c_current_bits, item, p_currents);
}

// If the session's current menu cannot be read, the name is built as for an ordinary page: with
// the label in front and without the line break.
bool in_icon_menu(s16_t session) {
    T_Hmi_item current{};
    return Hmi_Session_get_current_menu(session, &current) == e_err_ok &&
           current.type == e_item_type_icon_menu;
}

// The members of a set, the first in full and the rest short; TRUE when any was written.
template <size_t N> bool add_members(T_text& t, const T_bit (&bits)[N], u32_t set, bool rel4) {
    // Bits 0 and 4 give "OUT1/5" with the extension present and "OUT1/A1" without it. The first
    // member written takes the full form even if it is not the first row of the table.
    bool first = true;
    for (size_t i = 0; i < N; ++i) {
        if (!((set >> i) & 1u))
            continue;
        // The letter forms are used just where the table has them, so the rel4 argument makes no
        // difference for the input and current sets.
        const bool letters = !rel4 && bits[i].full_without_rel4 != nullptr;
        t.add(first ? (letters ? bits[i].full_without_rel4 : bits[i].full)
                    : (letters ? bits[i].short_without_rel4 : bits[i].shorter));
        first = false;
    }
    return !first;
}

void create_out_in_string(s16_t session, u32_t outputs, u16_t inputs, u16_t currents, T_text& t) {
    // Without any assignment nothing is added, so the name does not end in empty brackets.
    if (outputs == 0 && inputs == 0 && currents == 0)
        return;
    t.add(in_icon_menu(session) ? "<br>(" : " (");
    // The three groups share one pair of brackets, and written records whether anything stands
    // before the next group, so a comma comes between groups but not directly after the bracket.
    // OUT1 with IN2 gives " (OUT1, IN2)"; IN2 alone gives " (IN2)".
    bool written = add_members(t, c_output_bits, outputs, modules_rel4_present() == TRUE);
    if (inputs != 0 && written)
        t.add(", ");
    written = add_members(t, c_input_bits, inputs, true) || written;
    if (currents != 0 && written)
        t.add(", ");
    add_members(t, c_current_bits, currents, true);
    t.add(")");
}

// Outputs, inputs and current outputs that a menu names after itself.
struct T_out_in_menu {
    T_Hmi_item_id menu;
    bool prefixed; // the configuration label goes in front of the name
    T_Hmi_item_id outputs[4];
    T_Hmi_item_id inputs[6];
    T_Hmi_item_id current;
};
// Fills the unused places in the rows below; set_bit_of skips it, so the loops over the fixed
// arrays need no count.
constexpr T_Hmi_item_id N = e_no_item;
constexpr T_out_in_menu c_out_in_menus[] = {
    {e_menu_clarivane, true, {e_enum_flock_output, N, N, N}, {e_enum_level_clarivane, N, N, N, N, N}, N},
    {e_menu_flock_context, true, {e_enum_flock_output, N, N, N}, {e_enum_level_clarivane, N, N, N, N, N}, N},
    {e_menu_heating,
     false,
     {e_enum_heating_on_output, e_enum_heating_on_output_2, N, N},
     {e_enum_heating_switch_input, N, N, N, N, N},
     N},
    {e_menu_solar_heating,
     false,
     {e_enum_solar_on_output, N, N, N},
     {e_enum_solar_switch_input, N, N, N, N, N},
     N},
    {e_menu_salt_electrolysis, false, {N, N, N, N}, {N, N, N, N, N, N}, e_enum_salt_current_out},
    {e_menu_btc, false, {e_enum_btc_refill_output, N, N, N}, {N, N, N, N, N, N}, N},
    {e_menu_backwash_1,
     false,
     {e_enum_compressor_output, e_enum_backwash_output, e_enum_rinse_output, N},
     {e_enum_backwash_trigger_input, N, N, N, N, N},
     N},
};
// All six inputs are offered to the name of the filter pump; those without an assignment from the
// input table add nothing.
constexpr T_Hmi_item_id c_pump_switch_inputs[] = {
    e_enum_pump_switch1_input, e_enum_pump_switch2_input, e_enum_pump_switch3_input,
    e_enum_pump_switch4_input, e_enum_pump_switch5_input, e_enum_pump_switch6_input,
};

// The universal outputs: menu, quick menu, the user's name for the output, its relay, the
// input of its first program and the condition that this program uses an input.
struct T_universal_output {
    T_Hmi_item_id menu;
    T_Hmi_item_id context;
    T_Hmi_item_id name;
    T_Hmi_item_id relay;
    T_Hmi_item_id p1_input;
    u16_t p1_input_used;
};
constexpr T_universal_output c_universal_outputs[] = {
    {e_menu_out1, e_menu_out1_context, e_text_out1_name, e_enum_out1_output, e_enum_out1_p1_input,
     e_c_out1_p1_input_used},
    {e_menu_out2, e_menu_out2_context, e_text_out2_name, e_enum_out2_output, e_enum_out2_p1_input,
     e_c_out2_p1_input_used},
    {e_menu_out3, e_menu_out3_context, e_text_out3_name, e_enum_out3_output, e_enum_out3_p1_input,
     e_c_out3_p1_input_used},
    {e_menu_out4, e_menu_out4_context, e_text_out4_name, e_enum_out4_output, e_enum_out4_p1_input,
     e_c_out4_p1_input_used},
    {e_menu_out5, e_menu_out5_context, e_text_out5_name, e_enum_out5_output, e_enum_out5_p1_input,
     e_c_out5_p1_input_used},
    {e_menu_out6, e_menu_out6_context, e_text_out6_name, e_enum_out6_output, e_enum_out6_p1_input,
     e_c_out6_p1_input_used},
    {e_menu_out7, e_menu_out7_context, e_text_out7_name, e_enum_out7_output, e_enum_out7_p1_input,
     e_c_out7_p1_input_used},
    {e_menu_out8, e_menu_out8_context, e_text_out8_name, e_enum_out8_output, e_enum_out8_p1_input,
     e_c_out8_p1_input_used},
    {e_menu_out9, e_menu_out9_context, e_text_out9_name, e_enum_out9_output, e_enum_out9_p1_input,
     e_c_out9_p1_input_used},
    {e_menu_out10, e_menu_out10_context, e_text_out10_name, e_enum_out10_output, e_enum_out10_p1_input,
     e_c_out10_p1_input_used},
};

// Timers of the pool functions: active flag (e_enum_invalid: none), weekday set, on and off
// time, and the pump's mode item (e_no_item: no mode). The outputs' timers: output_timer.
struct T_timer_menu {
    T_Hmi_item_id menu;
    T_Hmi_item_id active;
    T_Hmi_item_id days;
    T_Hmi_item_id on;
    T_Hmi_item_id off;
    T_Hmi_item_id mode;
};
// Of these timers just the pump's has an active flag and a mode. The others count as active and
// show their times without a mode.
constexpr T_timer_menu c_timer_menus[] = {
    {e_menu_flock_timer_1, e_enum_invalid, e_enum_flock_day_of_week_1, e_time_flock_on_time_1,
     e_time_flock_off_time_1, e_no_item},
    {e_menu_flock_timer_2, e_enum_invalid, e_enum_flock_day_of_week_2, e_time_flock_on_time_2,
     e_time_flock_off_time_2, e_no_item},
    {e_menu_flock_timer_3, e_enum_invalid, e_enum_flock_day_of_week_3, e_time_flock_on_time_3,
     e_time_flock_off_time_3, e_no_item},
    {e_menu_eco_timer_1, e_enum_invalid, e_enum_eco_day_of_week_1, e_time_eco_on_time_1,
     e_time_eco_off_time_1, e_no_item},
    {e_menu_pump_timer_1, e_enum_pump_t1_active, e_enum_pump_day_of_week_1, e_time_pump_on_time_1,
     e_time_pump_off_time_1, e_enum_pump_mode_1},
};

// The items of a program page: type, output, input, other universal output and temperature
// input.
struct T_program_item_ids {
    T_Hmi_item_id type_id;
    T_Hmi_item_id output_id;
    T_Hmi_item_id input_id;
    T_Hmi_item_id function_id;
    T_Hmi_item_id t_input_id;
};

// The program pages of the outputs; their items come from the switch outputs' id table, which
// the item data fills by the outputs' naming pattern.
struct T_program_menu {
    T_Hmi_item_id menu;
    s16_t output;
    s16_t program;
};
// Output and program count from 0 and index c_switchout_ids directly: e_menu_out3_p2 is output 2,
// program 1. Outputs 1 to 9 have three program pages and output 10 has six.
constexpr T_program_menu c_program_menus[] = {
    {e_menu_out1_p1, 0, 0},  {e_menu_out1_p2, 0, 1},  {e_menu_out1_p3, 0, 2},  {e_menu_out2_p1, 1, 0},
    {e_menu_out2_p2, 1, 1},  {e_menu_out2_p3, 1, 2},  {e_menu_out3_p1, 2, 0},  {e_menu_out3_p2, 2, 1},
    {e_menu_out3_p3, 2, 2},  {e_menu_out4_p1, 3, 0},  {e_menu_out4_p2, 3, 1},  {e_menu_out4_p3, 3, 2},
    {e_menu_out5_p1, 4, 0},  {e_menu_out5_p2, 4, 1},  {e_menu_out5_p3, 4, 2},  {e_menu_out6_p1, 5, 0},
    {e_menu_out6_p2, 5, 1},  {e_menu_out6_p3, 5, 2},  {e_menu_out7_p1, 6, 0},  {e_menu_out7_p2, 6, 1},
    {e_menu_out7_p3, 6, 2},  {e_menu_out8_p1, 7, 0},  {e_menu_out8_p2, 7, 1},  {e_menu_out8_p3, 7, 2},
    {e_menu_out9_p1, 8, 0},  {e_menu_out9_p2, 8, 1},  {e_menu_out9_p3, 8, 2},  {e_menu_out10_p1, 9, 0},
    {e_menu_out10_p2, 9, 1}, {e_menu_out10_p3, 9, 2}, {e_menu_out10_p4, 9, 3}, {e_menu_out10_p5, 9, 4},
    {e_menu_out10_p6, 9, 5},
};

// The filter pump's switch pages, with their items.
struct T_pump_program_menu {
    T_Hmi_item_id menu;
    T_program_item_ids items;
};
// e_enum_invalid stands for an item the pump switches lack. add_switching_program_string
// recognises it and then shows the program type without a trigger.
constexpr T_pump_program_menu c_pump_program_menus[] = {
    {e_menu_pump_switch1,
     {e_enum_pump_switch1_type, e_enum_pump_switch1_output, e_enum_pump_switch1_input, e_enum_invalid,
      e_enum_invalid}},
    {e_menu_pump_switch2,
     {e_enum_pump_switch2_type, e_enum_pump_switch2_output, e_enum_pump_switch2_input, e_enum_invalid,
      e_enum_invalid}},
    {e_menu_pump_switch3,
     {e_enum_pump_switch3_type, e_enum_pump_switch3_output, e_enum_pump_switch3_input, e_enum_invalid,
      e_enum_invalid}},
    {e_menu_pump_switch4,
     {e_enum_pump_switch4_type, e_enum_pump_switch4_output, e_enum_pump_switch4_input, e_enum_invalid,
      e_enum_invalid}},
    {e_menu_pump_switch5,
     {e_enum_pump_switch5_type, e_enum_pump_switch5_output, e_enum_pump_switch5_input, e_enum_invalid,
      e_enum_invalid}},
    {e_menu_pump_switch6,
     {e_enum_pump_switch6_type, e_enum_pump_switch6_output, e_enum_pump_switch6_input, e_enum_invalid,
      e_enum_invalid}},
};

T_program_item_ids program_items(const T_program_menu& m) {
    // The values are assigned by position, so their order has to follow the members of
    // T_program_item_ids: type, output, input, function, temperature input.
    const T_switchout_program_ids& p = c_switchout_ids[m.output].program[m.program];
    return {p.type_id, p.other_output_id, p.input_id, p.other_function_id, p.t_input_id};
}

// The first of each output's six clock-timer pages; the other five follow it.
constexpr T_Hmi_item_id c_output_timer_menus[SWITCHOUT_NO_OF_OUTPUTS] = {
    e_menu_out1_clock_timer_1,  e_menu_out2_clock_timer_1, e_menu_out3_clock_timer_1,
    e_menu_out4_clock_timer_1,  e_menu_out5_clock_timer_1, e_menu_out6_clock_timer_1,
    e_menu_out7_clock_timer_1,  e_menu_out8_clock_timer_1, e_menu_out9_clock_timer_1,
    e_menu_out10_clock_timer_1,
};
// output_timer computes a page from its distance to the output's first page, so the six pages must
// be numbered in a row; this is checked for the first and the last output.
static_assert(e_menu_out1_clock_timer_6 == e_menu_out1_clock_timer_1 + 5 &&
              e_menu_out10_clock_timer_6 == e_menu_out10_clock_timer_1 + 5);
static_assert(SWITCHOUT_NO_OF_TIMERS == 6);

// An output's clock-timer page as a timer row of the switch outputs' id table.
bool output_timer(T_Hmi_item_id menu, T_timer_menu* m) {
    for (int o = 0; o < SWITCHOUT_NO_OF_OUTPUTS; o++) {
        // The distance from the output's first page is the timer number: e_menu_out2_clock_timer_3
        // gives 2 at output index 1. A negative distance or one of 6 and more means the page
        // belongs to another output or is no timer page.
        const int k = menu - c_output_timer_menus[o];
        if (k >= 0 && k < SWITCHOUT_NO_OF_TIMERS) {
            // m is written just when a page was found. The mode is set to e_no_item, which also
            // lets add_times show seconds for these timers.
            const T_switchout_interval& i = c_switchout_ids[o].timer[k];
            *m = {menu, i.interval_active, i.days_of_week_id, i.on_time_id, i.off_time_id, e_no_item};
            return true;
        }
    }
    return false;
}

struct T_current_menu {
    T_Hmi_item_id menu;
    T_Hmi_item_id item;
};
// Both current-output pages of the pump name the same assignment, so they carry the same suffix.
constexpr T_current_menu c_current_menus[] = {
    {e_menu_current_out_ph, e_enum_current_out_ph},
    {e_menu_current_out_mv, e_enum_current_out_mv},
    {e_menu_current_out_cl, e_enum_current_out_cl},
    {e_menu_current_out_br, e_enum_current_out_br},
    {e_menu_current_out_t1, e_enum_current_out_t1},
    {e_menu_current_out_t2, e_enum_current_out_t2},
    {e_menu_current_out_t3, e_enum_current_out_t3},
    {e_menu_current_out_o2, e_enum_current_out_o2},
    {e_menu_pump_current_output, e_enum_pump_current_out},
    {e_menu_pump_current_output_2, e_enum_pump_current_out},
    {e_menu_current_out_dos_ph, e_enum_current_out_dos_ph},
    {e_menu_current_out_dos_cl, e_enum_current_out_dos_cl},
    {e_menu_current_out_dos_mv, e_enum_current_out_dos_mv},
    {e_menu_current_out_dos_ph_plus, e_enum_current_out_dos_ph_plus},
    {e_menu_current_out_clt, e_enum_current_out_clt},
    {e_menu_current_out_clc, e_enum_current_out_clc},
    {e_menu_current_out_cl_ua, e_enum_current_out_cl_ua},
};

// Works for any of the tables here whose rows have a member called menu. The first match wins, and
// null means the menu is not in the table.
template <typename T, size_t K> const T* find_menu(const T (&rows)[K], T_Hmi_item_id menu) {
    for (const T& r : rows) {
        if (r.menu == menu)
            return &r;
    }
    return nullptr;
}

// Lists the quick menus that take a live name; add_prefix leaves the configuration label away for
// them.
bool is_context_menu(T_Hmi_item_id menu) {
    if (menu == e_menu_flock_context || menu == e_menu_filter_pump_context)
        return true;
    for (const T_universal_output& u : c_universal_outputs) {
        if (u.context == menu)
            return true;
    }
    return false;
}

// The name of the item's current value (string_100_t); FALSE when it cannot be read.
bool value_name(T_Hmi_item_id item, c8_t* name) {
    return item != e_no_item && current_value_name(item, name) == e_err_ok;
}

void add_times(T_text& t, const clock_time_t& on, const clock_time_t& off, bool seconds_allowed) {
    c8_t times[40];
    // Seconds appear when either time has some: 08:00:00 to 12:30:15 gives ", 08:00:00-12:30:15",
    // while two times on the full minute give ", 08:00-12:30".
    if (seconds_allowed && (on.s != 0 || off.s != 0))
        std::snprintf(times, sizeof times, ", %02d:%02d:%02d-%02d:%02d:%02d", on.h, on.min, on.s, off.h,
                      off.min, off.s);
    else
        std::snprintf(times, sizeof times, ", %02d:%02d-%02d:%02d", on.h, on.min, off.h, off.min);
    t.add(times);
}

// get_timer_string and get_timer_string_with_opmode.
void add_timer_string(const T_timer_menu& m, T_text& t) {
    string_100_t days = "", word = "";
    // Unreadable weekdays end the function before the opening bracket is written, so the name then
    // has no timer suffix.
    if (!value_name(m.days, days))
        return;
    // Preset to active so that a timer without a flag passes the test below. With a flag, a failed
    // read or a value other than active shows the word for "off" in place of days and times.
    E_Hmi_Enum_value_id active = e_enum_val_active;
    if (m.active != e_enum_invalid && m.active != e_no_item &&
        (Hmi_Enum_get_value_id(m.active, &active) != e_err_ok || active != e_enum_val_active)) {
        Hmi_Enum_value_get_name(e_enum_val_off, word);
        t.add(" (");
        t.add(word);
        t.add(")");
        return;
    }
    t.add(" (");
    t.add(days);
    b32_t selected = 0;
    clock_time_t on{}, off{};
    // Without a selected weekday the times are left out and the brackets hold just the days text.
    // The same happens if either time cannot be read.
    if (Hmi_Enum_get_value_bitfield(m.days, &selected) == e_err_ok && selected != 0 &&
        Hmi_Time_get_value(m.on, &on) == e_err_ok && Hmi_Time_get_value(m.off, &off) == e_err_ok) {
        // A timer with a mode shows hours and minutes, then the mode: " (days, 08:00-12:30,
        // mode)". Seconds are allowed just for timers without one.
        add_times(t, on, off, m.mode == e_no_item);
        if (m.mode != e_no_item && value_name(m.mode, word)) {
            t.add(", ");
            t.add(word);
        }
    }
    t.add(")");
}

bool reads_inactive(E_Hmi_Enum_value_id v) {
    return v == e_enum_val_in_none || v == e_enum_val_out_none || v == e_enum_val_inactive;
}

// get_switching_program_string: ": " + the program type, then what triggers it.
void add_switching_program_string(const T_program_item_ids& p, T_text& t) {
    string_100_t type_name = "", detail = "";
    E_Hmi_Enum_value_id type = e_enum_val_min;
    // Name and value of the type are both needed, so if either read fails the menu keeps its plain
    // name without a colon.
    if (!value_name(p.type_id, type_name) || Hmi_Enum_get_value_id(p.type_id, &type) != e_err_ok)
        return;
    // The type decides which item is the trigger. A type not listed here has none and is shown by
    // its name alone.
    T_Hmi_item_id trigger = e_no_item;
    if (type == e_enum_val_switch || type == e_enum_val_button)
        trigger = p.input_id;
    else if (type == e_enum_val_output)
        trigger = p.output_id;
    else if (type == e_enum_val_prog_t)
        trigger = p.t_input_id;
    else if (type == e_enum_val_prog_logic_link)
        trigger = p.function_id;
    E_Hmi_Enum_value_id value = e_enum_val_min;
    const bool known = trigger != e_no_item && trigger != e_enum_invalid &&
                       Hmi_Enum_get_value_id(trigger, &value) == e_err_ok && value_name(trigger, detail);
    t.add(": ");
    // A trigger that is not assigned outweighs the type: the suffix is then just ": " and the word
    // for inactive. With an assigned trigger it is the type name, " | " and the trigger's name;
    // with an unreadable one the type name stands alone.
    if (known && reads_inactive(value)) {
        Hmi_Enum_value_get_name(e_enum_val_inactive, detail);
        t.add(detail);
        return;
    }
    t.add(type_name);
    if (known) {
        t.add(" | ");
        t.add(detail);
    }
}

// get_current_out_string: the channel of the assignment as " (module.channel)".
void add_current_out_string(T_Hmi_item_id item, T_text& t) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    if (Hmi_Enum_get_value_id(item, &v) != e_err_ok)
        return;
    // The channel is the distance from the first value of a block of four: two above
    // e_enum_val_current_out_5 gives module 2, channel 3, written " (2.3)". The four values of a
    // block must therefore be consecutive. A value in none of the blocks adds nothing.
    struct Range {
        E_Hmi_Enum_value_id first;
        int module;
    } ranges[] = {
        {e_enum_val_current_out_1, 1}, {e_enum_val_current_out_5, 2}, {e_enum_val_current_out_3_1, 3}};
    for (const Range& r : ranges) {
        if (v >= r.first && v < r.first + 4) {
            c8_t text[16];
            std::snprintf(text, sizeof text, " (%d.%d)", r.module, v - r.first + 1);
            t.add(text);
        }
    }
}

// The configuration label and a space, or nothing inside an icon menu and for quick menus.
void add_prefix(s16_t session, T_Hmi_item_id menu, T_text& t) {
    // The current page decides here and not the menu being named: seen from an icon menu, a menu
    // goes without its label.
    if (in_icon_menu(session) || is_context_menu(menu))
        return;
    string_100_t label = "";
    if (Hmi_Label_get_label(e_label_config, label) != e_err_ok)
        return;
    t.add(label);
    t.add(" ");
}

void add_table_name(T_Hmi_item_id id, T_text& t) {
    string_100_t name;
    Hmi_Standard_Menu_get_original_name(id, name);
    t.add(name);
}

// The live form of the name of menu id (whose table row is shown_id, the bromine twin).
void live_name(s16_t session, T_Hmi_item_id id, T_Hmi_item_id shown_id, T_text& t) {
    // The rules below are tried in order and the first that matches completes the name. They are
    // matched against id, while shown_id is used just to fetch the table's text, so a bromine
    // device shows the twin's name with the suffix of the requested menu.
    u32_t outputs = 0;
    u16_t inputs = 0, currents = 0;
    for (const T_universal_output& u : c_universal_outputs) {
        if (u.menu != id && u.context != id)
            continue;
        string_100_t user = "";
        if (Hmi_Text_get_value(u.name, user) != e_err_ok)
            user[0] = '\0';
        // The name is built from left to right: label, name, assignments. As the text is cut at
        // the end, a long user name costs the suffix and not the label.
        add_prefix(session, id, t);
        // An output the user has not named keeps the table's name.
        if (user[0] != '\0')
            t.add_user(user);
        else
            add_table_name(shown_id, t);
        check_output(u.relay, &outputs);
        // Program 1 may hold an input that its present type does not use; the condition keeps such
        // an input out of the name.
        if (Config_check_condition(session, u.p1_input_used))
            check_input(u.p1_input, &inputs);
        create_out_in_string(session, outputs, inputs, 0, t);
        return;
    }
    if (id == e_menu_filter_pump || id == e_menu_filter_pump_context) {
        add_prefix(session, id, t);
        add_table_name(shown_id, t);
        check_output(e_enum_pump_output_on, &outputs);
        // The pump is driven either by relays for its speeds or by a current output, and the name
        // lists just the assignments of the kind in use. The relay of e_enum_pump_output_on is
        // listed in both cases.
        if (Config_check_condition(session, e_c_pump_relay_control)) {
            check_output(e_enum_pump_output_normal, &outputs);
            check_output(e_enum_pump_output_eco, &outputs);
            check_output(e_enum_pump_output_high, &outputs);
        } else {
            check_current_output(e_enum_pump_current_out, &currents);
        }
        for (T_Hmi_item_id input : c_pump_switch_inputs)
            check_input(input, &inputs);
        create_out_in_string(session, outputs, inputs, currents, t);
        return;
    }
    // The table rows carry fixed arrays of outputs and inputs, collected into sets first; the
    // order in the name thus follows the bit tables and not the order in the row.
    if (const T_out_in_menu* m = find_menu(c_out_in_menus, id)) {
        if (m->prefixed)
            add_prefix(session, id, t);
        add_table_name(shown_id, t);
        for (T_Hmi_item_id o : m->outputs)
            check_output(o, &outputs);
        for (T_Hmi_item_id i : m->inputs)
            check_input(i, &inputs);
        check_current_output(m->current, &currents);
        create_out_in_string(session, outputs, inputs, currents, t);
        return;
    }
    // The remaining menus start with the table's name and no label. At most one kind of suffix
    // follows, and a menu that matches nothing below keeps the plain name.
    add_table_name(shown_id, t);
    if (id == e_menu_eco_mode) {
        // The switch input is looked at just when the normal output has an assignment, which is
        // why the eco output is collected after that test and not before.
        check_output(e_enum_eco_output_normal, &outputs);
        if (outputs != 0)
            check_input(e_enum_eco_switch_input, &inputs);
        check_output(e_enum_eco_output_eco, &outputs);
        create_out_in_string(session, outputs, inputs, 0, t);
    } else if (id >= e_menu_in1 && id <= e_menu_in4) {
        // The text item is found by the same distance as the menu: e_menu_in3 is 2 above
        // e_menu_in1 and so reads e_text_in1_name + 2. Both groups must stay numbered in the same
        // order. An unreadable name leaves empty brackets.
        string_100_t user = "";
        if (Hmi_Text_get_value(static_cast<T_Hmi_item_id>(e_text_in1_name + id - e_menu_in1), user) !=
            e_err_ok)
            user[0] = '\0';
        t.add(" (");
        t.add_user(user);
        t.add(")");
    } else if (T_timer_menu timer{}; output_timer(id, &timer)) {
        add_timer_string(timer, t);
    } else if (const T_timer_menu* pool_timer = find_menu(c_timer_menus, id)) {
        add_timer_string(*pool_timer, t);
    } else if (const T_current_menu* c = find_menu(c_current_menus, id)) {
        add_current_out_string(c->item, t);
    } else {
        // The outputs' programs take their items from the switch-output table and the pump's
        // switches from their own rows; both then share the same text builder.
        if (const T_program_menu* p = find_menu(c_program_menus, id))
            add_switching_program_string(program_items(*p), t);
        else if (const T_pump_program_menu* pump = find_menu(c_pump_program_menus, id))
            add_switching_program_string(pump->items, t);
    }
}

} // namespace

// The buffer needs c_Standard_Menu_name_chars bytes for the live form; the plain form writes no
// more than a string_100_t. An unknown id gets the invalid menu's name and an error. A live name
// that had to be cut still returns e_err_ok.
err_code_t Hmi_Standard_Menu_get_name(s16_t session, T_Hmi_item_id id, c8_t* buffer, boolean_t plain) {
    T_Hmi_item_id twin = id;
    s16_t index = 0;
    if (menu_get_index(id, &index) != e_err_ok)
        return Hmi_Standard_Menu_get_original_name(id, buffer);
    // The twin is used just if it is a menu with a table row of its own; otherwise the requested
    // menu's own name is shown.
    if (config_cl_id_to_br_id(id, &twin) != e_err_ok || menu_get_index(twin, &index) != e_err_ok)
        twin = id;
    if (plain)
        return Hmi_Standard_Menu_get_original_name(twin, buffer);
    buffer[0] = '\0';
    T_text t{buffer, c_Standard_Menu_name_chars};
    live_name(session, id, twin, t);
    return e_err_ok;
}

namespace {

// The registry names a menu without its live suffix, into its string_100_t.
err_code_t ops_name(s16_t session, T_Hmi_item_id id, c8_t* name) {
    return Hmi_Standard_Menu_get_name(session, id, name, TRUE);
}

// The registry's signature has no access type. Passing local makes no difference, because the
// called function ignores that argument.
err_code_t ops_level_enum(T_Hmi_item_id id, boolean_t* p_has, E_Hmi_Enum_value_id* p_value) {
    return Hmi_Standard_Menu_get_user_level_enum(id, e_access_local, p_has, p_value);
}

} // namespace

// The entries are matched by position with the members of T_Hmi_kind_ops, so a change of order
// there has to be repeated here.
const T_Hmi_kind_ops c_Hmi_Standard_Menu_kind_ops = {
    Hmi_Standard_Menu_check_validity,    ops_name,
    Hmi_Standard_Menu_check_access_enum, Hmi_Standard_Menu_check_access,
    Hmi_Standard_Menu_get_user_level,    ops_level_enum,
    Hmi_Standard_Menu_get_popup_id,
};

// Null restores the generated table. The pointer is kept and not copied, so the rows must stay
// alive while they are set, and they must cover the whole menu range, because row_of checks the id
// and not the table's length.
void Hmi_Standard_Menu_set_table(const T_Standard_Menu_properties* p_rows) {
    s_rows = p_rows ? p_rows : c_Standard_Menu;
}
