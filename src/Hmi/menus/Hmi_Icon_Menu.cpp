// Icon menus: the grids from the generated table, blanked where a place is not valid.
#include "Hmi_Icon_Menu_if.h"

#include <cstring>

#include "Hmi_Local_if.h"
#include "Hmi_item_helpers.h"
#include "Hmi_menu_helpers.h"

namespace {

// Builds the grid of icons a session may see, from generated rows. Each place of a row links an
// item; the item's validity for the session decides whether icon file, name and handle are filled
// in or the place is left blank. Blanked places stay where they are, so the others do not move up.
// Name and grid fall back to this id's row for an unknown id, whereas help page and validity check
// return an error.
constexpr T_Hmi_item_id c_fallback = e_icon_menu_vr3t;
constexpr const c8_t* c_help_error = "Error (Hmi_Icon_Menu_get_help_page)";

// The backwash icon always shows, also where its menu is not valid: the add-on grid keeps its
// place for the function on every device.
bool place_shown(s16_t session, T_Hmi_item_id link) {
    if (link == e_menu_backwash || link == e_no_item)
        return true;
    boolean_t valid = FALSE;
    // A check that fails counts as not valid, so the place is blanked instead of failing the whole
    // grid.
    return Hmi_Items_check_validity(session, link, &valid) == e_err_ok && valid == TRUE;
}

void blank(T_Hmi_Icon_Menu_icon& icon) {
    Hmi_Items_get_item(e_no_item, &icon.item);
    icon.file[0] = '\0';
    icon.text[0] = '\0';
}

void copy(c8_t* dst, size_t size, const c8_t* src) {
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

} // namespace

err_code_t icon_menu_get_index(T_Hmi_item_id id, s16_t* p_index) {
    return Hmi_row_in(id, e_icon_menu_bk_cl, e_icon_menu_invalid, e_icon_menu_min, p_index);
}

err_code_t Hmi_Icon_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return Hmi_row_validity(icon_menu_get_index, c_Icon_Menu, Config_check_condition_set, session_id, item_id,
                            p_is_valid);
}

err_code_t Hmi_Icon_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    Hmi_Local_copy_text(p_name, sizeof(string_100_t),
                        c_Icon_Menu_name[Hmi_row_or_fallback(icon_menu_get_index, &item_id, c_fallback)]);
    return e_err_ok;
}

err_code_t Hmi_Icon_Menu_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    // Written before the lookup, so an unknown id leaves the error text in the buffer.
    std::strcpy(p_html, c_help_error);
    s16_t index = 0;
    if (icon_menu_get_index(item_id, &index) != e_err_ok)
        return e_err_range;
    Hmi_Local_copy_text(p_html, sizeof(string_1000_t), c_Icon_Menu_help[index]);
    return e_err_ok;
}

err_code_t Hmi_Icon_Menu_get_code(T_Hmi_item_id, T_Hmi_item* p_code_item) {
    Hmi_Items_get_item(e_no_item, p_code_item);
    return e_err_ok;
}

err_code_t Hmi_Icon_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                        T_Hmi_Icon_Menu_descriptor* p) {
    const T_Icon_Menu_properties& row =
        c_Icon_Menu[Hmi_row_or_fallback(icon_menu_get_index, &item_id, c_fallback)];
    Hmi_Items_get_item(item_id, &p->this_);
    Hmi_Icon_Menu_get_name(item_id, p->name);
    // The row's own count, not the number of places shown: with 12 places of which 3 are blanked
    // it stays 12.
    p->no_of_icons = static_cast<u16_t>(row.no_of_icons);
    for (u16_t i = 0; i < c_Icon_Menu_places; ++i) {
        T_Hmi_Icon_Menu_icon& icon = p->icon[i];
        T_Hmi_item_id link = row.link_item_id[i];
        // Blanked before the tests, so that every skipped place, including those beyond the row's
        // count, is left in a defined state.
        blank(icon);
        if (i >= row.no_of_icons || !place_shown(session_id, link))
            continue;
        Hmi_Items_get_item(link, &icon.item);
        copy(icon.file, sizeof icon.file, row.icon_file[i]);
        // A place without an item still gets its icon file but keeps the empty text. If a name
        // cannot be read, the text is emptied again and the icon stays usable.
        if (link != e_no_item && Hmi_Items_get_name(session_id, link, icon.text) != e_err_ok)
            icon.text[0] = '\0';
    }
    return e_err_ok;
}

const T_Hmi_kind_ops c_Hmi_Icon_Menu_kind_ops =
    Hmi_menu_kind_ops<Hmi_Icon_Menu_check_validity, Hmi_Icon_Menu_get_name>();
