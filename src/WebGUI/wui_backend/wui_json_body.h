// The grammar of a JSON request's body, apart from what the requests do with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Basetypes_if.h"

struct cJSON;

// A key "tid.iid.name": each number read from up to 7 characters, the name up to 31
// characters and to the next "." (the rest is ignored).
struct T_key {
    int tid;
    int iid;
    std::string name;
};

// FALSE when the text has fewer than three parts.
bool wui_parse_key(std::string_view s, T_key* k);

struct T_member {
    std::string name;
    std::string value;
};

struct T_iid_group {
    int iid;
    std::vector<T_member> members;
    // The value of the last member of that name; nullptr when there is none.
    const std::string* get(std::string_view name) const;
};

struct T_tid_group {
    int tid;
    std::vector<T_iid_group> iids;
};

// The members of "set" with a valid key as tid -> iid -> {name: value}, in the order in which
// tids, iids and names first appear. A number counts as its decimal text. A member with a
// valid key whose value is neither a string nor a finite number makes the whole set unusable:
// *p_unusable (when given) becomes true and the tree is empty.
std::vector<T_tid_group> wui_regroup(const cJSON* set, bool* p_unusable = nullptr);

// CRC-32 (reflected polynomial 0xEDB88320) of length bytes, continuing from crc (start with 0).
u32_t crc32(u32_t crc, const void* bytes, size_t length);
// Whether text is a number in an item's format: an optional sign, digits, and with decimals
// above 0 optionally "." and at least one digit; nothing before or after it.
bool wui_number_text(std::string_view text, int decimals);
// text as a number with decimals 0-3 (times 10^decimals, halves rounded away from zero),
// read exactly and clamped to the 32-bit range; other decimals leave *result unchanged.
void str2int(s32_t* result, const c8_t* text, int decimals);
