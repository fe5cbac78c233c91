// On-screen keyboard layouts by language.
#include "Hmi_Text_Input_if.h"

#include <cstring>

#include "Hmi_Local_if.h"

namespace {

// Answers the keyboard page from a constant table: the current language picks one row by a linear
// search, and that row's four strings are copied into the caller's fixed buffers. The row marked
// e_enum_val_min has to stay last, because it both ends the search and serves each language
// without a row of its own.
struct T_layouts {
    E_Hmi_Enum_value_id language; // e_enum_val_min: every other language
    const c8_t* standard;
    const c8_t* shift;
    const c8_t* alt;
    const c8_t* alt_shift;
};

constexpr const c8_t* c_accents = "1234567890äæãàáâåçèéêëìíîïñòóôõöøùúûü ";
constexpr const c8_t* c_accents_shift = "1234567890ÄÆÃÀÁÂÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜ ";

constexpr T_layouts c_layouts[] = {
    {e_enum_val_russian, "ёйцукенгшщзхъфывапролджэячсмитьбю.@-. ",
     "ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ.@_: ", c_accents, c_accents_shift},
    {e_enum_val_greek, "1234567890ςερτυθιοπ.ασδφγηξκλζχψωβνμ. ", "1234567890ςΕΡΤΥΘΙΟΠ.ΑΣΔΦΓΗΞΚΛΖΧΨΩΒΝΜ- ",
     ":@_!%/()=?äæãàáâåçèéêëìíîïñòóôõöøùúûü ", ":@_!%/()=?ÄÆÃÀÁÂÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜ "},
    {e_enum_val_min, "1234567890qwertzuiopasdfghjklyxcvbnm. ",
     "@-_!%/()=?QWERTZUIOPASDFGHJKLYXCVBNM: ", c_accents, c_accents_shift},
};

void copy(string_200_t& dst, const c8_t* src) {
    // strncpy adds no terminator when the source fills the count, so the last byte is set by hand.
    std::strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
}

} // namespace

err_code_t Hmi_Text_Input_get_descriptor(s16_t, T_Hmi_Text_Input_descriptor* p) {
    // If the query leaves this unwritten, the search runs on to the Latin row.
    E_Hmi_Enum_value_id language = e_enum_val_min;
    Hmi_Local_get_language_id(&language);
    const T_layouts* l = &c_layouts[0];
    while (l->language != e_enum_val_min && l->language != language)
        ++l;
    copy(p->standard_layout, l->standard);
    copy(p->shift_layout, l->shift);
    copy(p->alt_layout, l->alt);
    copy(p->alt_shift_layout, l->alt_shift);
    std::strcpy(p->alt_key_text, "Alt");
    return e_err_ok;
}
