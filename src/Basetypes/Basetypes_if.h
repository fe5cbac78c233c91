// Basic types shared by every module of the controller, and small parsing helpers.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8_t;
typedef int16_t s16_t;
typedef uint16_t u16_t;
typedef int32_t s32_t;
typedef uint32_t u32_t;
typedef uint32_t b32_t;  // a 32-bit set of option bits
typedef char c8_t;

typedef enum E_boolean { FALSE = 0, TRUE = 1 } boolean_t;

// Result of almost every function: 0 success, 3 invalid item or out of range,
// 255 general failure, -32768 a command did not run.
typedef s16_t err_code_t;
constexpr err_code_t e_err_ok = 0;
constexpr err_code_t e_err_range = 3;
constexpr err_code_t e_err_failure = 255;
constexpr err_code_t e_err_not_run = -32768;

// Fixed character arrays; string_1000_t holds help pages of 1500 characters.
typedef c8_t string_25_t[25];
typedef c8_t string_50_t[50];
typedef c8_t string_100_t[100];
typedef c8_t string_200_t[200];
typedef c8_t string_500_t[500];
typedef c8_t string_1000_t[1500];

typedef struct T_date {
    u16_t d;
    u16_t m;
    u16_t y;
} date_t;

typedef struct T_clock_time {
    u16_t h;
    u16_t min;
    u16_t s;
} clock_time_t;

// day_of_week 0 is Monday.
typedef struct T_date_time {
    date_t date;
    clock_time_t time;
    u16_t day_of_week;
} date_time_t;

// Value 0..9 of a decimal digit character, else -1.
s16_t digit(c8_t c);

// 10 to the power n in 16 bits: 1 for n <= 0; from n = 5 on the result wraps.
s16_t Basetypes_ten_exp(s16_t n);

// Split text into day, month, year (or hours, minutes, seconds). A digit appends to the
// current field; a non-digit moves on to the next field after the first and second only.
// Fields the text does not reach stay 0; there is no range check. text may not be null.
void Basetypes_string_to_date(const c8_t* text, date_t* p_date);
void Basetypes_string_to_time(const c8_t* text, clock_time_t* p_time);

// Whether text is one a user may store: valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF), without control characters (C0, DEL, C1) or the invisible marks
// that turn the direction of text round (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069), and at most max_chars characters in at most max_bytes bytes. A name
// shown on every page must not be able to hide or reorder what stands beside it.
boolean_t Basetypes_plain_text(const c8_t* text, size_t max_chars, size_t max_bytes);

// An IPv4 address as the board's network script takes it: exactly four decimal numbers of one
// to three digits, each 0-255, separated by single dots, with nothing before or after (no
// blank, sign or second dot). TRUE and *p_address, the first number in the top byte; FALSE
// with *p_address untouched. text may be null (FALSE).
boolean_t Basetypes_parse_ipv4(const c8_t* text, u32_t* p_address);

// Where to cut text (length bytes) so that at most max_bytes stay and no UTF-8 character is
// split: a cut inside a character moves back to the byte that starts it. Bytes that belong to
// no character (a stray continuation byte, an invalid lead byte) count as one each, so a
// broken text is cut at max_bytes rather than emptied.
size_t Basetypes_utf8_cut(const c8_t* text, size_t length, size_t max_bytes);

// The bytes of the first max_chars characters of text (length bytes); a stray continuation
// byte counts as part of the character before it.
size_t Basetypes_utf8_prefix(const c8_t* text, size_t length, size_t max_chars);

// Copies src (null reads as "") into dst of size bytes with its NUL, cut as
// Basetypes_utf8_cut does at size - 1. size 0 writes nothing. dst and src may overlap.
void Basetypes_copy_text(c8_t* dst, size_t size, const c8_t* src);
