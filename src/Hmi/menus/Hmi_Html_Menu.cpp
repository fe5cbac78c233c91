// HTML menus and links from the generated table.
#include "Hmi_Html_Menu_if.h"

#include <cstring>

#include "Hmi_Local_if.h"
#include "Hmi_item_helpers.h"
#include "Hmi_menu_helpers.h"

namespace {

// Turns an item id into a row of generated tables and copies that row's name, text and buttons
// into the caller's buffers; a button press becomes a request for the user interface. Name and
// page lookups share the fallback to this id's row, so they have something to show for an unknown
// id, while the validity check reports such an id as an error. Nothing is kept between calls.
constexpr T_Hmi_item_id c_fallback = e_html_menu_test;

// Takes the id by pointer because the fallback replaces an unknown id there, which keeps the
// caller's id and the returned row together.
s16_t row_or_fallback(T_Hmi_item_id* p_id) {
    return Hmi_row_or_fallback(html_menu_get_index, p_id, c_fallback);
}

} // namespace

err_code_t html_menu_get_index(T_Hmi_item_id id, s16_t* p_index) {
    return Hmi_row_in(id, e_html_menu_test, e_html_menu_invalid, e_html_menu_min, p_index);
}

err_code_t Hmi_Html_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return Hmi_row_validity(html_menu_get_index, c_Html_Menu, Config_check_condition_set, session_id, item_id,
                            p_is_valid);
}

err_code_t Hmi_Html_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    Hmi_Local_copy_text(p_name, sizeof(string_50_t), c_Html_Menu_name[row_or_fallback(&item_id)]);
    return e_err_ok;
}

err_code_t Hmi_Html_Menu_get_descriptor(s16_t, T_Hmi_item_id item_id, T_Hmi_Html_Menu_descriptor* p) {
    // Must come first: the lookup may change item_id, and the handle and name below are taken from
    // the changed id.
    const T_Html_Menu_properties& row = c_Html_Menu[row_or_fallback(&item_id)];
    Hmi_Items_get_item(item_id, &p->this_);
    Hmi_Html_Menu_get_name(item_id, p->name);
    std::strncpy(p->html, row.html, sizeof p->html - 1);
    // strncpy writes no terminator when the text fills the space it is given.
    p->html[sizeof p->html - 1] = '\0';
    p->no_of_functions = row.no_of_functions;
    // Runs over the whole array, past no_of_functions too, so that no slot keeps what the caller's
    // buffer held before.
    for (u16_t k = 0; k < c_Html_Menu_functions; ++k)
        Hmi_Items_get_item(row.function[k], &p->function[k]);
    return e_err_ok;
}

err_code_t Hmi_Html_Menu_call_function(s16_t, T_Hmi_item_id, T_Hmi_item_id function_item_id,
                                       T_Hmi_request* p_request) {
    p_request->refresh_background = FALSE;
    if (function_item_id == e_f_goto_icon_menu) {
        p_request->type = e_request_menu_transition;
        Hmi_Items_get_item(e_icon_menu_vr3t, &p_request->menu);
    } else {
        p_request->type = e_request_do_nothing;
        // Both branches set the menu handle, so the request carries no leftover target.
        Hmi_Items_get_item(e_no_item, &p_request->menu);
    }
    return e_err_ok;
}

const T_Hmi_kind_ops c_Hmi_Html_Menu_kind_ops =
    Hmi_menu_kind_ops<Hmi_Html_Menu_check_validity, Hmi_Html_Menu_get_name>();
