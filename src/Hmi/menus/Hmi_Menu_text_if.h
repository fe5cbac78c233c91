// Bounded text building for menu names and pop-up texts: every write stays inside the caller's
// buffer and never ends inside a UTF-8 character, so a long user text is cut, never overflows.
// Pure functions: any thread.
#pragma once

#include <cstddef>

#include "Basetypes_if.h"
#include "Hmi_Html_if.h"

// Appends src to the NUL-terminated dst of size bytes, cut never inside a UTF-8 character. TRUE when all of it fit.
boolean_t Hmi_Menu_text_append(c8_t* dst, size_t size, const c8_t* src);
// Writes a fixed-point value (raw / 10^decimals) with its sign and exactly its decimals into
// dst ("-0.5" for -5 with one decimal, "7.20" for 720 with two); decimals above 4 count as 4.
void Hmi_format_fixed(c8_t* dst, size_t size, s32_t raw, u16_t decimals);

// snprintf into dst (size bytes) that cuts a result too long at a character boundary.
void Hmi_bounded_printf(c8_t* dst, size_t size, const c8_t* format, ...)
    __attribute__((format(printf, 3, 4)));
