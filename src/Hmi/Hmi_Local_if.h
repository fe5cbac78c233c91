// Languages and default sets (options of two enumeration parameters, read afresh on every
// lookup), labels and units. Readers only: any thread.
#pragma once

#include <cstddef>

#include "Hmi_if.h"

typedef c8_t T_Hmi_Unit_string[50];

enum E_Hmi_Label_type : s32_t {
    e_hmi_label_type_text_label = 0,
    e_hmi_label_type_text_button = 1,
    e_hmi_label_type_icon_button = 2,
    e_hmi_label_type_text_icon_button = 3,
};

typedef struct T_Hmi_Label_descriptor {
    T_Hmi_item this_;
    E_Hmi_Label_type type;
    string_100_t text;
    string_50_t icon_file;
} T_Hmi_Label_descriptor;

// The current language index 0-16 (0 English) and its value identifier; English when the
// language item cannot be read. The index is English too for a stored language that is not
// offered (its texts are incomplete); the identifier stays, so the keyboard keeps its alphabet.
// Return 0.
err_code_t Hmi_Local_get_language(u16_t* p_index);
err_code_t Hmi_Local_get_language_id(E_Hmi_Enum_value_id* p_value);
// The languages a user may choose (bit i: option i of the language item): those whose every
// shown text has its own. Any thread.
b32_t Hmi_Local_offered_languages();
// The current default set 0-5; 0 (Europe) when it cannot be read. Returns 0.
err_code_t Hmi_Local_get_default_set(u16_t* p_index);
// Copies one cell of a generated text table for the current language into dst of size
// width, cut at width - 1 bytes, never inside a UTF-8 character.
void Hmi_Local_copy_text(c8_t* dst, size_t width, const c8_t* const row[17]);

// Labels 13501-13648: row id - 13500; 3 for any other identifier (outputs untouched).
err_code_t label_get_index(T_Hmi_item_id id, u16_t* p_row);
// text: string_100_t.
err_code_t Hmi_Label_get_label(T_Hmi_item_id id, c8_t* text);
// Fills text, this_ {id, label, class 0; page kept}, type text label, empty icon file.
err_code_t Hmi_Label_get_descriptor(T_Hmi_item_id id, T_Hmi_Label_descriptor* d);
// Units 14000-14039: name in the current language and 0; otherwise "" and 3.
err_code_t Hmi_Unit_get_name(T_Hmi_item_id unit_id, c8_t* name);
