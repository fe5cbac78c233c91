/*
 * Turns short texts into numbers and keeps texts within a byte or character limit. Date and time
 * texts share one splitter built on digit(), which checks no ranges, while the IPv4 parser is
 * strict and writes its result only on success. The plain-text check decodes UTF-8 and refuses
 * malformed sequences; the cutting functions look at byte classes alone, so they also give an
 * answer for broken text.
 */
#include "Basetypes_if.h"

#include <cstring>

s16_t digit(c8_t c) {
    return (c >= '0' && c <= '9') ? static_cast<s16_t>(c - '0') : -1;
}

s16_t Basetypes_ten_exp(s16_t n) {
    u16_t result = 1;
    for (s16_t i = 0; i < n; i++) {
        // The unsigned factor keeps the product in unsigned arithmetic, and the cast takes it
        // modulo 65536: 10^5 = 100000 leaves 34464, which reads as -31072 on return.
        result = static_cast<u16_t>(result * 10u);
    }
    return static_cast<s16_t>(result);
}

// Three 16-bit fields filled as the text goes; shared by the date and time parsers.
static void split_three_fields(const c8_t* text, u16_t fields[3]) {
    fields[0] = fields[1] = fields[2] = 0;
    unsigned field = 0;
    for (const c8_t* p = text; *p != '\0'; p++) {
        s16_t d = digit(*p);
        if (d >= 0) {
            // For "12.05.2023" this gives 12, 5 and 2023; separators in the last field are
            // skipped, so "1.2.20 23" also ends in 2023.
            fields[field] = static_cast<u16_t>(fields[field] * 10u + static_cast<u16_t>(d));
        } else if (field < 2) {
            field++;
        }
    }
}

void Basetypes_string_to_date(const c8_t* text, date_t* p_date) {
    u16_t f[3];
    split_three_fields(text, f);
    p_date->d = f[0];
    p_date->m = f[1];
    p_date->y = f[2];
}

void Basetypes_string_to_time(const c8_t* text, clock_time_t* p_time) {
    u16_t f[3];
    split_three_fields(text, f);
    p_time->h = f[0];
    p_time->min = f[1];
    p_time->s = f[2];
}

// The code point of the UTF-8 sequence at p (n bytes left), its length in *p_len; -1 when
// the sequence is malformed, overlong, a surrogate or past U+10FFFF.
static long utf8_code_point(const u8_t* p, size_t n, size_t* p_len) {
    const u8_t b = p[0];
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > n) {
        return -1;
    }
    // The lead byte keeps its low bits: 0x7F >> 3 is 0x0F, so E2 82 AC starts as 2 and grows to
    // 0x20AC.
    long cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr long c_least[] = {0, 0, 0x80, 0x800, 0x10000};
    // c_least is the smallest value that needs len bytes; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (cp < c_least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    *p_len = len;
    return cp;
}

static bool hidden_mark(long cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

boolean_t Basetypes_plain_text(const c8_t* text, size_t max_chars, size_t max_bytes) {
    if (text == nullptr) {
        return FALSE;
    }
    // Looking one byte past the limit tells a text that just fits from one that is too long,
    // without reading further.
    const size_t n = strnlen(text, max_bytes + 1);
    if (n > max_bytes) {
        return FALSE;
    }
    const auto* p = reinterpret_cast<const u8_t*>(text);
    size_t chars = 0;
    for (size_t at = 0; at < n; chars++) {
        size_t len = 0;
        const long cp = utf8_code_point(p + at, n - at, &len);
        if (cp < 0 || hidden_mark(cp) || chars + 1 > max_chars) {
            return FALSE;
        }
        at += len;
    }
    return TRUE;
}

boolean_t Basetypes_parse_ipv4(const c8_t* text, u32_t* p_address) {
    if (text == nullptr) {
        return FALSE;
    }
    u32_t address = 0;
    for (int part = 0; part < 4; part++) {
        int digits = 0;
        u32_t value = 0;
        for (; *text >= '0' && *text <= '9'; text++) {
            if (++digits > 3) {
                return FALSE;
            }
            value = value * 10 + static_cast<u32_t>(*text - '0');
        }
        if (digits == 0 || value > 255 || (part < 3 && *text++ != '.')) {
            return FALSE;
        }
        address = address << 8 | value;
    }
    if (*text != '\0') {
        return FALSE;
    }
    *p_address = address;
    return TRUE;
}

static bool utf8_continuation(c8_t c) {
    return (static_cast<u8_t>(c) & 0xC0) == 0x80;
}

// The length a lead byte announces; 1 for a byte that cannot start a character.
static size_t utf8_announced(c8_t c) {
    const u8_t b = static_cast<u8_t>(c);
    return b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
}

size_t Basetypes_utf8_cut(const c8_t* text, size_t length, size_t max_bytes) {
    if (length <= max_bytes) {
        return length;
    }
    // A character has at most three continuation bytes: more before the cut are strays.
    size_t start = max_bytes;
    for (int back = 0; start > 0 && back < 3 && utf8_continuation(text[start]); back++) {
        start--;
    }
    if (utf8_continuation(text[start])) {
        return max_bytes;
    }
    // With 61 E2 82 AC and max_bytes 3, start goes back to 1; 1 + 3 passes 3, so only the "a"
    // stays.
    return start + utf8_announced(text[start]) > max_bytes ? start : max_bytes;
}

size_t Basetypes_utf8_prefix(const c8_t* text, size_t length, size_t max_chars) {
    size_t i = 0;
    for (size_t chars = 0; i < length && chars < max_chars; chars++) {
        i++;
        while (i < length && utf8_continuation(text[i])) {
            i++;
        }
    }
    return i;
}

void Basetypes_copy_text(c8_t* dst, size_t size, const c8_t* src) {
    if (size == 0) {
        return;
    }
    if (src == nullptr) {
        src = "";
    }
    // A length of size means src does not fit; the scan stops there, so a long src is not read to
    // its end.
    const size_t n = Basetypes_utf8_cut(src, strnlen(src, size), size - 1);
    std::memmove(dst, src, n);
    dst[n] = '\0';
}
