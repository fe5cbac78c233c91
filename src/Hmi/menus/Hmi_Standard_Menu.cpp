// Standard menus: per-menu answers from the generated table, and the page descriptor.
#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Standard_Menu_if.h"

namespace {

constexpr T_Hmi_item_id c_first_menu = 1001;
constexpr T_Hmi_item_id c_last_menu = 1628;
constexpr T_Hmi_item c_empty = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};
constexpr const c8_t* c_help_error = "Error (Hmi_Standard_Menu_get_help_page)";

// Until the dosing, backwash and alarm modules answer: nothing runs, no alarm is displayed.
boolean_t provisional_manual_dosing_active(E_Hmi_Standard_Menu_dosing) {
    return FALSE;
}
boolean_t provisional_backwash_running() {
    return FALSE;
}
boolean_t provisional_alarm_is_displayed(T_Hmi_item_id) {
    return FALSE;
}

constexpr T_Hmi_Standard_Menu_links c_default_links = {
    Config_check_condition_set,   Hmi_Enum_get_value_id,          provisional_manual_dosing_active,
    provisional_backwash_running, provisional_alarm_is_displayed, Hmi_Items_check_validity,
    Hmi_Local_get_language,       config_cl_id_to_br_id,
};
T_Hmi_Standard_Menu_links s_links = c_default_links;
const T_Standard_Menu_properties* s_rows = c_Standard_Menu;

template <typename T> void take(T& dst, T src, T fallback) {
    dst = src != nullptr ? src : fallback;
}

const T_Standard_Menu_properties* row_of(T_Hmi_item_id id) {
    s16_t index = 0;
    return menu_get_index(id, &index) == e_err_ok ? &s_rows[index] : nullptr;
}

s32_t channel(E_Hmi_access_type access) {
    return access >= e_access_local && access <= e_access_web ? access : -1;
}

boolean_t reads(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return s_links.get_value_id(id, &v) == e_err_ok && v == value ? TRUE : FALSE;
}

u16_t language() {
    u16_t index = 0;
    if (s_links.language(&index) != e_err_ok || index >= 17)
        index = 0;
    return index;
}

// The cell of the current language, cut as every text table's copy is.
void copy_text(c8_t* dst, size_t width, const c8_t* const row[17]) {
    const c8_t* text = row[language()];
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

boolean_t extra_rule_holds(T_Hmi_item_id id) {
    if (id == e_menu_o2_test)
        return reads(e_enum_o2_show_test_menu, e_enum_val_active);
    for (const T_operation_page& p : c_operation_pages) {
        if (p.menu != id)
            continue;
        boolean_t active =
            p.dosing == c_backwash
                ? s_links.backwash_running()
                : s_links.manual_dosing_active(static_cast<E_Hmi_Standard_Menu_dosing>(p.dosing));
        if (id == e_menu_shock_chlorination_cl && !reads(e_enum_cl_br, e_enum_val_cl))
            return FALSE;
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
constexpr T_Hmi_item_id c_cl_context_show_button = 5454;
constexpr T_Hmi_item_id c_mv_context_show_button = 5455;
constexpr T_Hmi_item_id c_o2_context_show_button = 5456;
constexpr T_context_substitution c_context_substitutions[] = {
    {e_menu_ph_context, e_opmode_ph, e_enum_ph_op_mode, e_enum_ph_context_show_button},
    {e_menu_cl_context, e_opmode_cl, e_enum_cl_op_mode, c_cl_context_show_button},
    {e_menu_mv_context, e_opmode_mv, e_enum_mv_op_mode, c_mv_context_show_button},
    {e_menu_t_context, e_opmode_heating, e_enum_heating_mode, e_enum_heating_buttons_in_context_menu},
    {e_menu_t_context, e_opmode_solar, e_enum_solar_mode, e_enum_solar_buttons_in_context_menu},
    {e_menu_o2_context, e_opmode_o2, e_enum_o2_op_mode, c_o2_context_show_button},
};

T_Hmi_item_id substitute(T_Hmi_item_id menu, T_Hmi_item_id row) {
    if (row == e_menu_ip_config && reads(e_enum_allow_ip_config, e_enum_val_no))
        return e_menu_ip_config_fake;
    for (const T_context_substitution& s : c_context_substitutions) {
        if (s.menu == menu && s.button == row && reads(s.show_button, e_enum_val_no))
            return s.setting;
    }
    return row;
}

bool shows_every_item(T_Hmi_item_id menu) {
    return (menu >= e_menu_gui_test && menu <= e_menu_gui_test_new_destination) ||
           menu == e_menu_test_overview;
}

bool is_alarm_row(T_Hmi_item_id id) {
    return (id >= e_msg_al_delay && id <= e_msg_al_btc_refill_time) ||
           (id >= e_msg_al_in1_on && id <= e_msg_al_in4_off) || id == e_num_al_delay_time;
}

// The program page's type as read from its program-type item; has FALSE on other pages.
struct T_program {
    bool page = false;
    bool type_known = false;
    E_Hmi_Enum_value_id type = e_enum_val_min;
    bool universal = false; // output 10 runs as a universal output
};

T_program program_of(T_Hmi_item_id menu) {
    T_program p;
    s16_t index = 0;
    if (menu_get_index(menu, &index) != e_err_ok || c_Standard_Menu_program_type[index] == e_no_item)
        return p;
    p.page = true;
    p.type_known = s_links.get_value_id(c_Standard_Menu_program_type[index], &p.type) == e_err_ok;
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

bool is_out10_program_page(T_Hmi_item_id menu) {
    return menu == e_menu_out10_p1 || (menu >= e_menu_out10_p2 && menu <= e_menu_out10_p6);
}

// The text line that says where output 10 sends the water, or e_no_item.
T_Hmi_item_id out10_text_line(const T_program& p) {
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

bool valid_for(s16_t session, T_Hmi_item_id id) {
    boolean_t valid = FALSE;
    return s_links.item_validity(session, id, &valid) == e_err_ok && valid == TRUE;
}

} // namespace

err_code_t menu_get_index(T_Hmi_item_id id, s16_t* p_index) {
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
    E_Hmi_Enum_value_id level = row->user_level[ch];
    *p_level = level >= e_enum_val_user_level_0 && level <= e_enum_val_user_level_5 ? level
                                                                                    : e_enum_val_user_level_3;
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_get_user_level_enum(T_Hmi_item_id id, E_Hmi_access_type, boolean_t* p_has,
                                                 E_Hmi_Enum_value_id* p_level) {
    const T_Standard_Menu_properties* row = row_of(id);
    *p_has = FALSE;
    *p_level = c_Standard_Menu_invalid_level;
    if (!row)
        return e_err_range;
    *p_level = e_enum_val_user_level_0;
    if (row->user_level_enum_item == e_no_item)
        return e_err_ok;
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    err_code_t rc = s_links.get_value_id(row->user_level_enum_item, &level);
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
    if (!row || ch < 0)
        return e_err_range;
    *p_allowed = row->access[ch];
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_check_access_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_has,
                                               boolean_t* p_allowed) {
    *p_has = FALSE;
    *p_allowed = TRUE;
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
    E_Hmi_Enum_value_id value = e_enum_val_min;
    err_code_t rc = s_links.get_value_id(row->access_enum_item, &value);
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
    err_code_t rc = s_links.check_condition_set(session, &row->condition_set, &ok);
    if (rc != e_err_ok)
        return rc;
    *p_valid = ok && extra_rule_holds(id) ? TRUE : FALSE;
    return e_err_ok;
}

boolean_t Hmi_Standard_Menu_is_valid(s16_t session, T_Hmi_item_id id) {
    boolean_t valid = FALSE;
    Hmi_Standard_Menu_check_validity(session, id, &valid);
    return valid;
}

err_code_t Hmi_Standard_Menu_get_help_page(s16_t, T_Hmi_item_id id, s16_t, c8_t* buffer) {
    std::strcpy(buffer, c_help_error);
    s16_t index = 0;
    if (menu_get_index(id, &index) != e_err_ok)
        return e_err_range;
    T_Hmi_item_id twin = id;
    if (s_links.cl_to_br(id, &twin) != e_err_ok || menu_get_index(twin, &index) != e_err_ok)
        twin = id;
    menu_get_index(twin, &index);
    copy_text(buffer, sizeof(string_1000_t), c_Standard_Menu_help[index]);
    return e_err_ok;
}

err_code_t Hmi_Standard_Menu_get_original_name(T_Hmi_item_id id, c8_t* buffer) {
    s16_t index = 0;
    err_code_t rc = menu_get_index(id, &index);
    if (rc != e_err_ok)
        menu_get_index(e_menu_invalid, &index);
    copy_text(buffer, sizeof(string_100_t), c_Standard_Menu_name[index]);
    return rc;
}

err_code_t Hmi_Standard_Menu_get_name(s16_t, T_Hmi_item_id id, c8_t* buffer, boolean_t) {
    T_Hmi_item_id twin = id;
    s16_t index = 0;
    if (menu_get_index(id, &index) == e_err_ok && s_links.cl_to_br(id, &twin) == e_err_ok &&
        menu_get_index(twin, &index) == e_err_ok)
        id = twin;
    return Hmi_Standard_Menu_get_original_name(id, buffer);
}

err_code_t Hmi_Standard_Menu_get_descriptor(s16_t session, T_Hmi_item_id id,
                                            T_Hmi_Standard_Menu_descriptor* p) {
    p->this_ = {e_menu_invalid, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    p->no_of_items = 0;
    p->no_of_functions = 0;
    for (T_Hmi_item& item : p->item)
        item = c_empty;
    for (T_Hmi_item& f : p->function)
        f = c_empty;
    if (id == e_menu_backwash && s_links.backwash_running())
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

    const T_program program = program_of(id);
    auto append = [p](T_Hmi_item_id item_id) {
        T_Hmi_item item;
        if (p->no_of_items < c_Standard_Menu_items && Hmi_Items_get_item(item_id, &item) == e_err_ok)
            p->item[p->no_of_items++] = item;
    };
    for (T_Hmi_item_id slot : row->item_id) {
        if (slot == e_no_item)
            continue;
        T_Hmi_item_id item_id = substitute(id, slot);
        if (!shows_every_item(id) && !valid_for(session, item_id))
            continue;
        if (is_alarm_row(item_id) && !s_links.alarm_is_displayed(item_id))
            continue;
        if (!program_row_shown(program, item_id))
            continue;
        append(item_id);
    }
    if (is_out10_program_page(id)) {
        T_Hmi_item_id line = out10_text_line(program);
        if (line != e_no_item)
            append(line);
    }
    for (T_Hmi_item_id f : row->function_id) {
        T_Hmi_item item;
        if (f == e_no_item || !valid_for(session, f) || Hmi_Items_get_item(f, &item) != e_err_ok)
            continue;
        p->function[p->no_of_functions++] = item;
    }
    return e_err_ok;
}

namespace {

err_code_t ops_name(s16_t session, T_Hmi_item_id id, c8_t* name) {
    return Hmi_Standard_Menu_get_name(session, id, name, FALSE);
}

err_code_t ops_level_enum(T_Hmi_item_id id, boolean_t* p_has, E_Hmi_Enum_value_id* p_value) {
    return Hmi_Standard_Menu_get_user_level_enum(id, e_access_local, p_has, p_value);
}

} // namespace

const T_Hmi_kind_ops c_Hmi_Standard_Menu_kind_ops = {
    Hmi_Standard_Menu_check_validity,    ops_name,
    Hmi_Standard_Menu_check_access_enum, Hmi_Standard_Menu_check_access,
    Hmi_Standard_Menu_get_user_level,    ops_level_enum,
    Hmi_Standard_Menu_get_popup_id,
};

void Hmi_Standard_Menu_set_links(const T_Hmi_Standard_Menu_links* p) {
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    take(s_links.check_condition_set, p->check_condition_set, c_default_links.check_condition_set);
    take(s_links.get_value_id, p->get_value_id, c_default_links.get_value_id);
    take(s_links.manual_dosing_active, p->manual_dosing_active, c_default_links.manual_dosing_active);
    take(s_links.backwash_running, p->backwash_running, c_default_links.backwash_running);
    take(s_links.alarm_is_displayed, p->alarm_is_displayed, c_default_links.alarm_is_displayed);
    take(s_links.item_validity, p->item_validity, c_default_links.item_validity);
    take(s_links.language, p->language, c_default_links.language);
    take(s_links.cl_to_br, p->cl_to_br, c_default_links.cl_to_br);
}

void Hmi_Standard_Menu_set_table(const T_Standard_Menu_properties* p_rows) {
    s_rows = p_rows ? p_rows : c_Standard_Menu;
}
