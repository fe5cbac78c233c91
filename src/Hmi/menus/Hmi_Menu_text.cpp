// Bounded text building shared by the menu kinds.
#include "Hmi_Menu_text_if.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool is_continuation(c8_t c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the character that starts at src (1 for a stray continuation byte).
size_t char_length(const c8_t* src) {
    size_t n = 1;
    while (src[n] != '\0' && is_continuation(src[n]))
        ++n;
    return n;
}

const c8_t* entity(c8_t c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

} // namespace

void Hmi_Menu_text_copy(c8_t* dst, size_t size, const c8_t* src) {
    if (size == 0)
        return;
    dst[0] = '\0';
    Hmi_Menu_text_append(dst, size, src);
}

boolean_t Hmi_Menu_text_append(c8_t* dst, size_t size, const c8_t* src) {
    size_t used = strnlen(dst, size);
    if (used >= size)
        return FALSE;
    while (*src != '\0') {
        const size_t n = char_length(src);
        if (used + n >= size) {
            dst[used] = '\0';
            return FALSE;
        }
        std::memcpy(dst + used, src, n);
        used += n;
        src += n;
    }
    dst[used] = '\0';
    return TRUE;
}

boolean_t Hmi_Menu_text_append_escaped(c8_t* dst, size_t size, const c8_t* src) {
    size_t used = strnlen(dst, size);
    if (used >= size)
        return FALSE;
    while (*src != '\0') {
        const c8_t* e = entity(*src);
        const size_t n = e ? std::strlen(e) : char_length(src);
        if (used + n >= size) {
            dst[used] = '\0';
            return FALSE;
        }
        std::memcpy(dst + used, e ? e : src, n);
        used += n;
        src += e ? 1 : n;
    }
    dst[used] = '\0';
    return TRUE;
}

c8_t* Hmi_html_escape(c8_t* dst, size_t size, const c8_t* src) {
    if (size == 0)
        return dst;
    size_t out = 0;
    for (size_t i = 0; src[i] != '\0';) {
        const c8_t* e = entity(src[i]);
        size_t n = 1;
        if (!e)
            while (is_continuation(src[i + n]))
                ++n;
        size_t len = e ? std::strlen(e) : n;
        if (out + len >= size)
            break;
        std::memcpy(dst + out, e ? e : src + i, len);
        out += len;
        i += n;
    }
    dst[out] = '\0';
    return dst;
}

void Hmi_format_fixed(c8_t* dst, size_t size, s32_t raw, u16_t decimals) {
    if (decimals > 4)
        decimals = 4;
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

size_t Hmi_utf8_prefix(const c8_t* text, size_t max_chars) {
    size_t i = 0;
    for (size_t chars = 0; text[i] != '\0' && chars < max_chars; ++chars) {
        ++i;
        while (is_continuation(text[i]))
            ++i;
    }
    return i;
}

int Hmi_utf8_fit(const c8_t* text, size_t max_bytes) {
    size_t n = std::strlen(text);
    if (n <= max_bytes)
        return static_cast<int>(n);
    n = max_bytes;
    while (n > 0 && is_continuation(text[n]))
        --n;
    return static_cast<int>(n);
}

void Hmi_bounded_printf(c8_t* dst, size_t size, const c8_t* format, ...) {
    if (size == 0)
        return;
    c8_t whole[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(whole, sizeof whole, format, args);
    va_end(args);
    if (n < 0)
        whole[0] = '\0';
    int keep = Hmi_utf8_fit(whole, size - 1);
    std::memcpy(dst, whole, static_cast<size_t>(keep));
    dst[keep] = '\0';
}
