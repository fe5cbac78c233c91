/*
 * Turns a query string into a T_cgi_query without allocating memory. cgi_query_parse clears the
 * result, lets the first token choose the form, and hands numbers to parse_target or parse_part
 * and text to copy_cut. Malformed numbers are not reported: their fields stay 0. The sid is stored
 * unchecked as a view, so the query text has to outlive the result and cgi_sid_valid has to be
 * asked separately.
 */
#include "wui_query.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::string_view c_sid_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t c_cmd_chars = 32;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// One decimal part of "t.i.p": an optional minus and digits that fit 32 bits.
bool parse_part(std::string_view s, s32_t* p_value) {
    // The longest 32-bit value, -2147483648, has 11 characters. strtoll would accept leading
    // blanks or '+', so the first character is checked here.
    if (s.empty() || s.size() > 11 || !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) {
        return false;
    }
    char text[12];
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = '\0';
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *p_value = static_cast<s32_t>(v);
    return true;
}

// The first part that is not well formed ends the reading.
void parse_target(std::string_view value, T_cgi_query* q) {
    s32_t* const parts[] = {&q->tid, &q->iid, &q->pid};
    for (s32_t* part : parts) {
        const size_t dot = value.find('.');
        // The part is stored before the missing dot ends the loop: "5.12" gives tid 5 and iid 12
        // and leaves pid 0.
        if (!parse_part(value.substr(0, dot), part) || dot == std::string_view::npos) {
            return;
        }
        value.remove_prefix(dot + 1);
    }
}

// dst needs room for chars + 1 bytes, as the terminator is written after the cut text.
void copy_cut(std::string_view s, c8_t* dst, size_t chars) {
    const size_t n = s.size() < chars ? s.size() : chars;
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

std::string_view next_token(std::string_view& rest) {
    const size_t amp = rest.find('&');
    const std::string_view token = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    return token;
}

} // namespace

bool cgi_sid_valid(std::string_view id) {
    return id.size() == static_cast<size_t>(32) &&
           id.find_first_not_of(c_sid_alphabet) == std::string_view::npos;
}

void cgi_query_clear(T_cgi_query* q) {
    // A plain memset could be optimised away when the buffer is not read again.
    explicit_bzero(q->password, sizeof q->password);
}

void cgi_query_parse(std::string_view query, T_cgi_query* q) {
    *q = {};
    std::string_view rest = query;
    const std::string_view first = next_token(rest);
    if (starts_with(first, "sid=")) {
        q->first = e_query_sid;
        q->sid = first.substr(4);
        while (!rest.empty()) {
            const std::string_view token = next_token(rest);
            if (starts_with(token, "cmd=")) {
                parse_target(token.substr(4, c_cmd_chars), q);
                break;
            }
        }
    } else if (starts_with(first, "xmlitem=")) {
        q->first = e_query_xmlitem;
        parse_target(first.substr(8), q);
    } else if (starts_with(first, "infoframe=")) {
        q->first = e_query_infoframe;
        parse_part(first.substr(10), &q->info_page);
    } else if (starts_with(first, "agent=pc") || starts_with(first, "agent=mobile")) {
        q->first = e_query_agent;
        q->agent = starts_with(first, "agent=pc") ? 1 : 2;
    } else if (starts_with(first, "user=")) {
        q->first = e_query_user;
        copy_cut(first.substr(5), q->user, CGI_QUERY_NAME_CHARS);
        if (first.size() < query.size()) { // a second token exists, even an empty one
            const std::string_view token = next_token(rest);
            // The first five characters are dropped whatever they are; a token of five or fewer
            // gives an empty password, with has_password still set.
            copy_cut(token.size() > 5 ? token.substr(5) : std::string_view(), q->password,
                     CGI_QUERY_NAME_CHARS);
            q->has_password = TRUE;
        }
    }
}
