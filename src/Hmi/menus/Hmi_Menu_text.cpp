// Bounded text building shared by the menu kinds.
#include "Hmi_Menu_text_if.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// A dst with no terminator within size bytes, or a size of 0, is refused before size - 1 - used
// could wrap. On a cut, the part that fits is still written and terminated.
boolean_t Hmi_Menu_text_append(c8_t* dst, size_t size, const c8_t* src) {
    const size_t used = strnlen(dst, size);
    if (used >= size)
        return FALSE;
    const size_t length = std::strlen(src);
    const size_t n = Basetypes_utf8_cut(src, length, size - 1 - used);
    std::memmove(dst + used, src, n);
    dst[used + n] = '\0';
    return n == length ? TRUE : FALSE;
}

void Hmi_format_fixed(c8_t* dst, size_t size, s32_t raw, u16_t decimals) {
    if (decimals > 4)
        decimals = 4;
    // For 705 with two decimals scale is 100, giving 7 and remainder 5; the zero padding makes
    // that "7.05" and not "7.5".
    s32_t scale = 1;
    for (u16_t k = 0; k < decimals; ++k)
        scale *= 10;
    // The sign is written apart, so -5 with one decimal reads -0.5 and not 0.-5.
    const c8_t* sign = raw < 0 ? "-" : "";
    s32_t magnitude = raw < 0 ? -raw : raw;
    if (decimals == 0)
        std::snprintf(dst, size, "%s%d", sign, magnitude);
    else
        std::snprintf(dst, size, "%s%d.%0*d", sign, magnitude / scale, static_cast<int>(decimals),
                      magnitude % scale);
}

void Hmi_bounded_printf(c8_t* dst, size_t size, const c8_t* format, ...) {
    if (size == 0)
        return;
    // Formatting goes to a larger buffer first, because vsnprintf straight into dst could stop
    // inside a multi-byte character.
    c8_t whole[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(whole, sizeof whole, format, args);
    va_end(args);
    if (n < 0)
        whole[0] = '\0';
    Basetypes_copy_text(dst, size, whole);
}
