// Phone-number items. The rows and texts are generated from data/phone.csv.
#include "Hmi_Phone_No_if.h"

#include <cstring>

#include "Hmi_Value_kind.h"
#include "dataserver_if.h"
#include "Hmi_Subscribe_if.h"

namespace {

// The shared value code knows no row type, so the lambda hands it the condition set of a row. The
// second range stays empty because phone numbers have no live values, unlike the text items.
const T_value_kind c_phone_kind = {
    {{c_Phone_No_first, c_Phone_No_first + c_Phone_No_rows - 1, c_Phone_No_name, c_Phone_No_help,
      [](u16_t row) { return c_Phone_No[row].condition_set; }, FALSE},
     {}},
    sizeof(string_50_t),
    FALSE,
    FALSE,
    "Error (Hmi_Phone_No_get_name)",
    "Error (Hmi_Phone_No_get_help_page)"};

// A null result is how the setter and the descriptor recognise an unknown identifier. The pointer
// leads into the constant generated table.
const T_Phone_No_properties* row_of(T_Hmi_item_id id) {
    u16_t row = 0;
    return value_find(c_phone_kind, id, &row) ? &c_Phone_No[row] : nullptr;
}

// Used both as the callback of the store's start and directly by the factory reset, so the two
// place the same defaults.
void place_defaults() {
    value_place_text_defaults(c_Phone_No, c_Phone_No_rows, dataserver_set_phone_no_temp);
}

} // namespace

err_code_t Hmi_Phone_No_init() {
    dataserver_start_kind(e_dataserver_phone_no, place_defaults);
    return e_err_ok;
}

err_code_t Hmi_Phone_No_default_reset() {
    place_defaults();
    // The save is called after the defaults are placed; keep that order, or the reset would save
    // before the new values are there.
    dataserver_default_reset_save_phone_no();
    return e_err_ok;
}

err_code_t Hmi_Phone_No_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_value,
                                  T_Hmi_item* p_popup) {
    *p_popup = c_value_no_popup;
    // An unknown identifier or a null text is refused without a pop-up; only a text that fails the
    // check below names one.
    if (row_of(item_id) == nullptr || p_new_value == nullptr)
        return e_err_range;
    constexpr size_t c_max_bytes = sizeof(string_50_t) - 1;
    // The same limit of 49 serves for characters and for bytes, so 49 plain digits pass, while
    // text with multi-byte characters reaches the byte limit earlier.
    if (!Basetypes_plain_text(p_new_value, c_max_bytes, c_max_bytes)) {
        value_name_popup(p_popup, e_popup_invalid_value);
        return e_err_range;
    }
    // The store counts from c_Phone_No_first, and Hmi_Phone_No_get_descriptor subtracts the same
    // base; change both together. Subscribers are told only after the store has accepted the
    // number.
    err_code_t rc = dataserver_set_phone_no(static_cast<s16_t>(item_id - c_Phone_No_first), p_new_value);
    if (rc == e_err_ok)
        Hmi_notify_change({session_id, item_id, 0, 0});
    return rc;
}

err_code_t Hmi_Phone_No_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return value_check_validity(c_phone_kind, session_id, item_id, p_is_valid);
}

err_code_t Hmi_Phone_No_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    return value_get_name(c_phone_kind, item_id, p_name);
}

err_code_t Hmi_Phone_No_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return value_get_help_page(c_phone_kind, item_id, p_html);
}

err_code_t Hmi_Phone_No_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Phone_No_descriptor* p) {
    const T_Phone_No_properties* row = row_of(item_id);
    if (row == nullptr)
        return e_err_range;
    p->this_ = {item_id, row->item_type, row->param_class, 0};
    Hmi_Phone_No_get_name(item_id, p->name);
    // Cleared first, so the value is an empty text if the store writes nothing.
    std::memset(p->value, 0, sizeof p->value);
    dataserver_get_phone_no(static_cast<s16_t>(item_id - c_Phone_No_first), p->value);
    p->no_of_digits = row->no_of_chars;
    return e_err_ok;
}

// The lambda only drops the session argument, since the name does not depend on it.
const T_Hmi_kind_ops c_Hmi_Phone_No_kind_ops = {
    Hmi_Phone_No_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Phone_No_get_name(id, name); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
