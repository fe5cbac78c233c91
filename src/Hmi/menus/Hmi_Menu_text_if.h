// Bounded text building for menu names and pop-up texts: every write stays inside the caller's
// buffer and never ends inside a UTF-8 character, so a long user text is cut, never overflows.
// Pure functions: any thread.
#pragma once

#include <cstddef>

#include "Basetypes_if.h"

// Copies src into dst of size bytes (size > 0), cut at size - 1 bytes on a character boundary.
void Hmi_Menu_text_copy(c8_t* dst, size_t size, const c8_t* src);
// Appends src to the NUL-terminated dst of size bytes, cut the same way. TRUE when all of it fit.
boolean_t Hmi_Menu_text_append(c8_t* dst, size_t size, const c8_t* src);
// Appends src with the HTML specials & < > " ' written as entities, so that a text a user or a
// peer set cannot bring markup into a page; cut before the first character or entity that does
// not fit. TRUE when all of it fit.
boolean_t Hmi_Menu_text_append_escaped(c8_t* dst, size_t size, const c8_t* src);

// Copies src into dst (size bytes, NUL included) with &, <, >, " and ' written as entities, so
// a text a user or a peer set shows as text in a page. An entity or UTF-8 character that does
// not fit whole is left out with the rest. Returns dst.
c8_t* Hmi_html_escape(c8_t* dst, size_t size, const c8_t* src);

// Writes a fixed-point value (raw / 10^decimals) with its sign and exactly its decimals into
// dst ("-0.5" for -5 with one decimal, "7.20" for 720 with two); decimals above 4 count as 4.
void Hmi_format_fixed(c8_t* dst, size_t size, s32_t raw, u16_t decimals);

// The number of bytes of the first max_chars UTF-8 characters of text.
size_t Hmi_utf8_prefix(const c8_t* text, size_t max_chars);
// The number of bytes of the longest start of text that has at most max_bytes bytes and ends
// on a character boundary.
int Hmi_utf8_fit(const c8_t* text, size_t max_bytes);

// snprintf into dst (size bytes) that cuts a result too long at a character boundary.
void Hmi_bounded_printf(c8_t* dst, size_t size, const c8_t* format, ...)
    __attribute__((format(printf, 3, 4)));
