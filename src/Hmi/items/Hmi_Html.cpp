/*
 * Turns plain text into HTML entities, returned as a string or written into a fixed NUL-terminated
 * buffer; the buffer functions escape the whole source first and then cut the result to the room
 * left.
 */
#include "Hmi_Html_if.h"

#include <cstring>

std::string Hmi_html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const c8_t c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

boolean_t Hmi_html_append_escaped(c8_t* dst, size_t size, const c8_t* src) {
    const size_t used = strnlen(dst, size);
    // No NUL within size bytes, or size 0: dst stays as it is.
    if (used >= size) {
        return FALSE;
    }
    const std::string escaped = Hmi_html_escaped(src != nullptr ? src : "");
    size_t n = Basetypes_utf8_cut(escaped.data(), escaped.size(), size - 1 - used);
    // Every '&' in the escaped text starts an entity: one without its ';' was cut.
    const size_t amp = escaped.rfind('&', n == 0 ? 0 : n - 1);
    // "a&lt;" with room for 3 bytes: amp is 1, the ';' is at 4, so n drops from 3 to 1 and just
    // "a" is added.
    if (amp != std::string::npos && amp < n && escaped.find(';', amp) >= n) {
        n = amp;
    }
    std::memcpy(dst + used, escaped.data(), n);
    dst[used + n] = '\0';
    return n == escaped.size() ? TRUE : FALSE;
}

c8_t* Hmi_html_escape(c8_t* dst, size_t size, const c8_t* src) {
    if (size > 0) {
        dst[0] = '\0';
        Hmi_html_append_escaped(dst, size, src);
    }
    return dst;
}
