// The grammar of a JSON request's body: keys, the regrouped "set" part, numbers and the CRC
// of the change cache. Pure functions on their input, so the fuzz target builds them alone.
#include "wui_json_body.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

const std::string* T_iid_group::get(std::string_view name) const {
    const std::string* found = nullptr;
    for (const T_member& m : members) {
        if (m.name == name) {
            found = &m.value;
        }
    }
    return found;
}

// "tid.iid.name": each number taken up to 7 characters, the name up to 31 and to the next ".".
bool wui_parse_key(std::string_view s, T_key* k) {
    const size_t d1 = s.find('.');
    const size_t d2 = d1 == std::string_view::npos ? d1 : s.find('.', d1 + 1);
    if (d2 == std::string_view::npos) {
        return false;
    }
    auto number = [](std::string_view part) {
        const std::string t(part.substr(0, 7));
        return std::atoi(t.c_str());
    };
    k->tid = number(s.substr(0, d1));
    k->iid = number(s.substr(d1 + 1, d2 - d1 - 1));
    std::string_view name = s.substr(d2 + 1);
    name = name.substr(0, std::min(name.find('.'), size_t{31}));
    k->name.assign(name);
    return true;
}

namespace {

template <typename T> T& group_of(std::vector<T>& groups, int id, int T::*field) {
    for (T& g : groups) {
        if (g.*field == id) {
            return g;
        }
    }
    groups.push_back({});
    groups.back().*field = id;
    return groups.back();
}

// A member's value as the setters read it: a string as it stands, a finite number as its
// shortest exact decimal text ("7.35", "1"); false for any other kind of value.
bool value_text(const cJSON* m, std::string* p_text) {
    if (cJSON_IsString(m) && m->valuestring != nullptr) {
        *p_text = m->valuestring;
        return true;
    }
    if (!cJSON_IsNumber(m) || !std::isfinite(m->valuedouble)) {
        return false;
    }
    // Fixed notation, so that no exponent is read as the end of the number; the longest text
    // (the smallest subnormal) takes 326 characters.
    std::array<char, 400> text{};
    const auto r =
        std::to_chars(text.data(), text.data() + text.size(), m->valuedouble, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        return false;
    }
    p_text->assign(text.data(), r.ptr);
    return true;
}

} // namespace

// The members of "set" as tid -> iid -> {name: value}, in the order they first appear.
std::vector<T_tid_group> wui_regroup(const cJSON* set, bool* p_unusable) {
    std::vector<T_tid_group> tree;
    if (p_unusable != nullptr) {
        *p_unusable = false;
    }
    for (const cJSON* m = set->child; m != nullptr; m = m->next) {
        T_key k;
        if (m->string == nullptr || !wui_parse_key(m->string, &k)) {
            continue;
        }
        std::string value;
        if (!value_text(m, &value)) {
            if (p_unusable != nullptr) {
                *p_unusable = true;
            }
            return {};
        }
        T_tid_group& t = group_of(tree, k.tid, &T_tid_group::tid);
        T_iid_group& i = group_of(t.iids, k.iid, &T_iid_group::iid);
        i.members.push_back({k.name, std::move(value)});
    }
    return tree;
}

u32_t crc32(u32_t crc, const void* bytes, size_t length) {
    static constexpr auto c_table = [] {
        std::array<u32_t, 256> t{};
        for (u32_t n = 0; n < 256; n++) {
            u32_t c = n;
            for (int k = 0; k < 8; k++) {
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(bytes);
    crc = ~crc;
    for (size_t n = 0; n < length; n++) {
        crc = c_table[(crc ^ p[n]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

bool wui_number_text(std::string_view text, int decimals) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        at++;
    }
    auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            at++;
        }
        return at - from;
    };
    if (digits() == 0) {
        return false;
    }
    // Digits past the item's decimals are rounded, as the conversion does.
    if (at < text.size() && text[at] == '.' && decimals > 0) {
        at++;
        if (digits() == 0) {
            return false;
        }
    }
    return at == text.size();
}

void str2int(s32_t* result, const c8_t* text, int decimals) {
    if (decimals < 0 || decimals > 3 || result == nullptr || text == nullptr) {
        return;
    }
    const c8_t* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        p++;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        p++;
    }
    // Exact decimal digits into a wide magnitude that stops growing once past the range.
    constexpr long long c_limit = 1LL << 40;
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        magnitude = std::min(magnitude * 10 + (*p - '0'), c_limit);
    }
    if (decimals > 0) {
        int taken = 0;
        if (*p == '.') {
            p++;
            for (; taken < decimals && *p >= '0' && *p <= '9'; taken++, p++) {
                magnitude = std::min(magnitude * 10 + (*p - '0'), c_limit);
            }
        }
        for (; taken < decimals; taken++) {
            magnitude = std::min(magnitude * 10, c_limit);
        }
        // Halves away from zero: the next digit decides.
        if (*p >= '5' && *p <= '9') {
            magnitude = std::min(magnitude + 1, c_limit);
        }
    }
    const long long value = negative ? -magnitude : magnitude;
    *result = static_cast<s32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
