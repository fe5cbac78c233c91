// Bounded text building shared by the menu kinds.
#include "Hmi_Menu_text_if.h"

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
