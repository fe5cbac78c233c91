// Languages, default sets, labels and units.
#include "Hmi_Local_if.h"

#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_Local_tables.h"

namespace {
constexpr T_Hmi_item_id c_enum_language = 5078;
constexpr T_Hmi_item_id c_enum_default_set = 5079;
// Exclusive upper bound for the default set: indexes 0 to 5 pass.
constexpr u16_t c_default_sets = 6;
constexpr T_Hmi_item_id c_val_english = 7033;
}  // namespace

namespace {
// The stored option index when that language is offered, else -1: a setting left from a
// language no longer offered (or written over the bus) shows English, not a mixed page.
s16_t offered_index() {
    s16_t index = 0;
    // The order of these tests matters: the option must be read and lie in range before it becomes
    // a shift count, because shifting by a negative amount is undefined. With an offered mask of
    // binary 101, index 2 passes, while index 1 gives (5 >> 1) & 1 = 0 and so -1.
    if (Hmi_Enum_get_value_index(c_enum_language, &index) != e_err_ok || index < 0 || index >= c_Hmi_languages ||
        ((c_Hmi_languages_offered >> index) & 1u) == 0)
        return -1;
    return index;
}
}  // namespace

b32_t Hmi_Local_offered_languages() { return c_Hmi_languages_offered; }

err_code_t Hmi_Local_get_language(u16_t* p_index) {
    const s16_t index = offered_index();
    *p_index = index < 0 ? 0 : static_cast<u16_t>(index);
    return e_err_ok;
}

// Reads the stored identifier directly, not through offered_index, so it can name another language
// than Hmi_Local_get_language reports.
err_code_t Hmi_Local_get_language_id(E_Hmi_Enum_value_id* p_value) {
    if (Hmi_Enum_get_value_id(c_enum_language, p_value) != e_err_ok) {
        *p_value = static_cast<E_Hmi_Enum_value_id>(c_val_english);
    }
    return e_err_ok;
}

err_code_t Hmi_Local_get_default_set(u16_t* p_index) {
    // A stored index outside the range, such as 6 or -1, falls back to 0 just as a failed read
    // does.
    s16_t index = 0;
    *p_index = (Hmi_Enum_get_value_index(c_enum_default_set, &index) == e_err_ok && index >= 0 && index < c_default_sets)
                   ? static_cast<u16_t>(index)
                   : 0;
    return e_err_ok;
}

void Hmi_Local_copy_text(c8_t* dst, size_t width, const c8_t* const row[17]) {
    u16_t lang = 0;
    // The result needs no check: lang is set on every path, to 0 or to an offered index.
    Hmi_Local_get_language(&lang);
    Basetypes_copy_text(dst, width, row[lang]);
}

err_code_t label_get_index(T_Hmi_item_id id, u16_t* p_row) {
    // Label rows count from 1: 13501 gives row 1 and 13648 gives row 148.
    if (id < 13501 || id > 13648) return e_err_range;
    *p_row = static_cast<u16_t>(id - 13500);
    return e_err_ok;
}

err_code_t Hmi_Label_get_label(T_Hmi_item_id id, c8_t* text) {
    u16_t row = 0;
    if (label_get_index(id, &row) != e_err_ok) return e_err_range;
    // text is a bare pointer, so the size comes from the type; the caller must supply a whole
    // string_100_t.
    Hmi_Local_copy_text(text, sizeof(string_100_t), c_Label[row]);
    return e_err_ok;
}

err_code_t Hmi_Label_get_descriptor(T_Hmi_item_id id, T_Hmi_Label_descriptor* d) {
    u16_t row = 0;
    if (label_get_index(id, &row) != e_err_ok) return e_err_range;
    Hmi_Local_copy_text(d->text, sizeof d->text, c_Label[row]);
    d->this_.id = id;
    d->this_.type = e_item_type_label;
    d->this_.class_ = e_param_class_no_parameter;
    d->type = e_hmi_label_type_text_label;
    d->icon_file[0] = '\0';
    return e_err_ok;
}

err_code_t Hmi_Unit_get_name(T_Hmi_item_id unit_id, c8_t* name) {
    if (unit_id < 14000 || unit_id > 14039) {
        // Unlike the label readers, this clears the output before failing, so a caller may show
        // name without checking the result.
        name[0] = '\0';
        return e_err_range;
    }
    // Unit rows count from 0, so 14039 gives row 39.
    Hmi_Local_copy_text(name, sizeof(T_Hmi_Unit_string), c_Unit_name[unit_id - 14000]);
    return e_err_ok;
}
