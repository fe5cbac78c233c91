#include "Basetypes_if.h"

s16_t digit(c8_t c) {
    return (c >= '0' && c <= '9') ? static_cast<s16_t>(c - '0') : -1;
}

s16_t Basetypes_ten_exp(s16_t n) {
    u16_t result = 1;
    for (s16_t i = 0; i < n; i++) {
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
