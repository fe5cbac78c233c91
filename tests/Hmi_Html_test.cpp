#include <gtest/gtest.h>

#include <cstring>

#include "Hmi_Html_if.h"

TEST(HmiHtml, EscapesEverySpecialCharacter) {
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", "&gt;"},
        {"\"", "&quot;"},
        {"'", "&#39;"},
        {"<img src=x onerror='a()'>", "&lt;img src=x onerror=&#39;a()&#39;&gt;"},
        {"&amp; &lt;", "&amp;amp; &amp;lt;"},  // already escaped: shown as typed
        {"Pool \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "Pool \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hmi_html_escaped(c.text), c.out) << c.text;
        char buffer[64];
        EXPECT_STREQ(Hmi_html_escape(buffer, sizeof buffer, c.text), c.out) << c.text;
    }
}

// Whatever the room, the result is a start of the whole escaped text that ends neither inside an
// entity nor inside a UTF-8 character.
TEST(HmiHtml, AppendCutsBeforeWhatDoesNotFitWhole) {
    const struct {
        const char* before;
        const char* add;
        size_t size;
        const char* want;
        boolean_t fits;
    } cases[] = {
        {"", "a&b", 3, "a", FALSE},           // "&amp;" cut after "&a"
        {"", "a&b", 6, "a", FALSE},           // one byte short of the entity and its NUL
        {"", "a&b", 7, "a&amp;", FALSE},
        {"", "a&b", 8, "a&amp;b", TRUE},
        {"x", "'", 6, "x", FALSE},            // "&#39;" needs 5 after the x
        {"x", "'", 7, "x&#39;", TRUE},
        {"", "&amp;", 9, "&amp;amp", FALSE},  // escaped again: its "amp;" is plain text, cut anywhere
        {"a", "\xC3\xA9", 3, "a", FALSE},     // two-byte character at the cut
        {"", "\xF0\x9F\x98\x80", 4, "", FALSE},
        {"", "\xF0\x9F\x98\x80", 5, "\xF0\x9F\x98\x80", TRUE},
        {"ab", "c", 3, "ab", FALSE},          // full buffer
        {"", "a", 1, "", FALSE},
        {"ab", nullptr, 8, "ab", TRUE},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::memset(buffer, 0x5A, sizeof buffer);
        std::strcpy(buffer, c.before);
        EXPECT_EQ(Hmi_html_append_escaped(buffer, c.size, c.add), c.fits) << c.add << " in " << c.size;
        EXPECT_STREQ(buffer, c.want) << (c.add ? c.add : "null") << " in " << c.size;
        EXPECT_EQ(buffer[c.size], 0x5A) << "nothing written past the buffer";
    }
}
