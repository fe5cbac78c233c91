// The on-screen keyboard of the text input page: four layouts of 38 keys (UTF-8, one
// character per key: ten keys in the top row, ten, nine, seven, and two last keys of which the
// last is the space bar), chosen by the current language. No state; any thread.
#pragma once

#include "Hmi_if.h"

constexpr u16_t c_Text_Input_keys = 38;

typedef struct T_Hmi_Text_Input_descriptor {
    u16_t no_of_keys; // not written
    string_200_t standard_layout;
    string_200_t shift_layout;
    string_200_t alt_layout;
    string_200_t alt_shift_layout;
    string_50_t alt_key_text;
} T_Hmi_Text_Input_descriptor;

// Russian and Greek users get their alphabets, every other language the Latin layouts;
// session_id is not used. Always 0.
err_code_t Hmi_Text_Input_get_descriptor(s16_t session_id, T_Hmi_Text_Input_descriptor* p);
