// Access-code items. The rows and texts are generated from data/code.csv.
#include "Hmi_Code_if.h"

#include <cstring>

#include "Hmi_Value_kind.h"
#include "dataserver_if.h"
#include "Hmi_Subscribe_if.h"

namespace {

const T_value_kind c_code_kind = {{{c_Code_first, c_Code_first + c_Code_rows - 1, c_Code_name, c_Code_help,
                                    [](u16_t row) { return c_Code[row].condition_set; }, FALSE},
                                   {}},
                                  sizeof(string_50_t),
                                  FALSE,
                                  FALSE,
                                  "Error (Hmi_Code_get_name)",
                                  "Error (Hmi_Code_get_help_page)"};

// Gives null for an identifier that value_find does not place in the code range, so callers test
// the result before they read a row.
const T_Code_properties* row_of(T_Hmi_item_id id) {
    u16_t row = 0;
    return value_find(c_code_kind, id, &row) ? &c_Code[row] : nullptr;
}

// A code of fewer or more digits than its row asks for could never be typed in again, and an
// empty one would let any entry of nothing through.
boolean_t well_formed(const T_Code_properties& row, const c8_t* text) {
    // The scan stops at the size of string_50_t, so a text with no terminator in that space is
    // read no further. A row of 4 digits refuses "123" because n is 3, and "12a4" at i = 2.
    size_t n = strnlen(text, sizeof(string_50_t));
    if (n != row.no_of_chars)
        return FALSE;
    for (size_t i = 0; i < n; i++) {
        if (text[i] < '0' || text[i] > '9')
            return FALSE;
    }
    return TRUE;
}

void place_defaults() {
    value_place_text_defaults(c_Code, c_Code_rows, dataserver_set_code_temp);
}

} // namespace

err_code_t Hmi_Code_init() {
    dataserver_start_kind(e_dataserver_code, place_defaults);
    return e_err_ok;
}

err_code_t Hmi_Code_default_reset() {
    // The defaults have to be placed before the save, which would otherwise find the codes from
    // before the reset.
    place_defaults();
    dataserver_default_reset_save_code();
    return e_err_ok;
}

err_code_t Hmi_Code_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_value, T_Hmi_item* p_popup) {
    *p_popup = c_value_no_popup;
    const T_Code_properties* row = row_of(item_id);
    if (row == nullptr || p_new_value == nullptr)
        return e_err_range;
    if (!well_formed(*row, p_new_value)) {
        value_name_popup(p_popup, e_popup_invalid_value);
        return e_err_range;
    }
    // The store counts codes from c_Code_first, so it gets the offset and not the identifier.
    // Subscribers are told only once the store has accepted the code.
    err_code_t rc = dataserver_set_code(static_cast<s16_t>(item_id - c_Code_first), p_new_value);
    if (rc == e_err_ok)
        Hmi_notify_change({session_id, item_id, 0, 0});
    return rc;
}

err_code_t Hmi_Code_get_value(T_Hmi_item_id item_id, c8_t* p_value) {
    p_value[0] = '\0';
    if (row_of(item_id) == nullptr)
        return e_err_range;
    return dataserver_get_code(static_cast<s16_t>(item_id - c_Code_first), p_value);
}

err_code_t Hmi_Code_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    // The level codes have to be caught before the general check, which would answer from the
    // row's condition set and ignore who is logged in to session_id.
    if (item_id >= e_code_level_1 && item_id <= e_code_level_5) {
        *p_is_valid = g_value_links.level_code_visible(session_id, item_id);
        return e_err_ok;
    }
    return value_check_validity(c_code_kind, session_id, item_id, p_is_valid);
}

err_code_t Hmi_Code_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    return value_get_name(c_code_kind, item_id, p_name);
}

err_code_t Hmi_Code_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return value_get_help_page(c_code_kind, item_id, p_html);
}

err_code_t Hmi_Code_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Code_descriptor* p) {
    const T_Code_properties* row = row_of(item_id);
    // Set before the lookup, so a renderer is told to hide the value even when the identifier is
    // refused. The other fields are left as they were in that case.
    p->hide = TRUE;
    if (row == nullptr)
        return e_err_range;
    p->this_ = {item_id, row->item_type, row->param_class, 0};
    Hmi_Code_get_name(item_id, p->name);
    // The whole buffer is cleared because the result of the read below is dropped: a failed read
    // must leave an empty text, not remains of an earlier code.
    std::memset(p->value, 0, sizeof p->value);
    Hmi_Code_get_value(item_id, p->value);
    p->no_of_digits = row->no_of_chars;
    return e_err_ok;
}

const T_Hmi_kind_ops c_Hmi_Code_kind_ops = {
    Hmi_Code_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Code_get_name(id, name); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
