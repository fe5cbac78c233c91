/*
 * Checks the basic text, number and date helpers and the mapping of board paths, mostly with
 * tables of inputs and expected results. Each loop uses EXPECT, so a failing row is reported with
 * its input and the remaining rows still run. Many rows pin down lenient behaviour, such as
 * wrapping numbers, missing fields and malformed UTF-8, which callers may depend on. The path test
 * changes an environment variable of the whole process and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Basetypes_if.h"
#include "Board_path_if.h"

// '/' and ':' are the ASCII neighbours of '0' and '9', so they catch a range that is off by one at
// either end.
TEST(Basetypes, digit) {
    EXPECT_EQ(digit('0'), 0);
    EXPECT_EQ(digit('7'), 7);
    EXPECT_EQ(digit('9'), 9);
    EXPECT_EQ(digit('a'), -1);
    EXPECT_EQ(digit('/'), -1);
    EXPECT_EQ(digit(':'), -1);
}

// A negative exponent gives 1, like 0. For 5 the result wraps to 16 bits: 100000 - 65536 = 34464,
// which reads as -31072 in an s16_t.
TEST(Basetypes, ten_exp) {
    struct {
        s16_t n;
        s16_t expected;
    } const rows[] = {
        {-2, 1}, {0, 1}, {1, 10}, {3, 1000}, {4, 10000}, {5, static_cast<s16_t>(100000 & 0xffff)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Basetypes_ten_exp(row.n), row.expected) << "n = " << row.n;
    }
}

// In "2023-01-05 extra 7" the third field skips the letters and spaces but goes on collecting
// digits: 05 and then 7 give 57.
TEST(Basetypes, string_to_date) {
    struct {
        const char* text;
        u16_t d, m, y;
    } const rows[] = {
        {"24.12.2023", 24, 12, 2023},
        {"1.2", 1, 2, 0},
        {"12/31/99", 12, 31, 99},  // no validation
        {"2023-01-05 extra 7", 2023, 1, 57},
        {"", 0, 0, 0},
        {"..", 0, 0, 0},
    };
    for (const auto& row : rows) {
        // Starts from 9 so that a field the parser leaves untouched is noticed: "1.2" must set the
        // year to 0.
        date_t date{9, 9, 9};
        Basetypes_string_to_date(row.text, &date);
        EXPECT_EQ(date.d, row.d) << row.text;
        EXPECT_EQ(date.m, row.m) << row.text;
        EXPECT_EQ(date.y, row.y) << row.text;
    }
}

// Missing parts become 0. The hour 99999 is not limited to 23 but wraps: 99999 - 65536 = 34463.
TEST(Basetypes, string_to_time) {
    struct {
        const char* text;
        u16_t h, min, s;
    } const rows[] = {
        {"08:30", 8, 30, 0},
        {"23:59:59", 23, 59, 59},
        {"7", 7, 0, 0},
        {"99999:1", static_cast<u16_t>(99999 & 0xffff), 1, 0},  // 16-bit field wraps
    };
    for (const auto& row : rows) {
        clock_time_t t{9, 9, 9};
        Basetypes_string_to_time(row.text, &t);
        EXPECT_EQ(t.h, row.h) << row.text;
        EXPECT_EQ(t.min, row.min) << row.text;
        EXPECT_EQ(t.s, row.s) << row.text;
    }
}

// An unset and an empty root both leave the path alone, a trailing slash on the root is not
// doubled, and a relative path is never moved under the root.
TEST(BoardPath, MapsAbsolutePathsUnderTheRoot) {
    struct {
        const char* root;  // null: unset
        const char* path;
        const char* expected;
    } const rows[] = {
        {nullptr, "/var/run/RUNNING", "/var/run/RUNNING"},
        {"", "/var/run/RUNNING", "/var/run/RUNNING"},
        {"/tmp/r", "/var/run/RUNNING", "/tmp/r/var/run/RUNNING"},
        {"/tmp/r/", "/dev/ttyAT2", "/tmp/r/dev/ttyAT2"},
        {"/tmp/r", "../html/main.htm", "../html/main.htm"},
    };
    for (const auto& row : rows) {
        if (row.root) {
            setenv("CORVANTA_ROOT", row.root, 1);
        } else {
            unsetenv("CORVANTA_ROOT");
        }
        EXPECT_EQ(board_path(row.path), row.expected) << (row.root ? row.root : "(unset)") << " " << row.path;
    }
    // The variable would otherwise stay set for tests that run later in the same process.
    unsetenv("CORVANTA_ROOT");
}

// "é" is C3 A9, "€" E2 82 AC, "😀" F0 9F 98 80.
TEST(Basetypes, Utf8CutNeverSplitsACharacter) {
    struct Case {
        const char* text;
        size_t max_bytes;
        size_t kept;
    };
    // Some literals are split before "b" because a hex escape takes in every hex digit that
    // follows, and b is one. In the rows with two three-byte characters, limits of 4 and 5 both
    // fall inside the second, so 3 bytes are kept.
    const Case cases[] = {
        {"abc", 5, 3},                    // fits whole
        {"abc", 3, 3},                    // exactly fits
        {"abc", 0, 0},                    // width 0
        {"abc", 1, 1},                    // width 1, one byte character
        {"\xC3\xA9", 1, 0},               // width 1, two byte character
        {"a\xC3\xA9", 2, 1},              // two byte character at the cut
        {"a\xC3\xA9" "b", 3, 3},          // cut right after it
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, 3},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, 3},
        {"\xF0\x9F\x98\x80" "b", 1, 0},   // four byte character, every cut inside it
        {"\xF0\x9F\x98\x80" "b", 2, 0},
        {"\xF0\x9F\x98\x80" "b", 3, 0},
        {"\xF0\x9F\x98\x80" "b", 4, 4},
        {"a\x80\x80\x80\x80\x80", 4, 4},  // stray continuation bytes: cut where asked
        {"\x80\x80\x80", 1, 1},
        {"a\xC3\xA9\x80" "b", 3, 3},      // an extra continuation byte after a whole character
        {"ab\xFF\xFE", 3, 3},             // bytes that start no character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Basetypes_utf8_cut(c.text, std::strlen(c.text), c.max_bytes), c.kept)
            << c.text << " at " << c.max_bytes;
    }
}

TEST(Basetypes, Utf8PrefixCountsCharacters) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const size_t length = std::strlen(text);
    // The characters take 1, 2, 3, 4 and 1 bytes, which add up to 1, 3, 6, 10 and 11. Asking for a
    // sixth character stays at the full length of 11.
    const size_t bytes_after[] = {0, 1, 3, 6, 10, 11, 11};
    for (size_t chars = 0; chars < std::size(bytes_after); chars++) {
        EXPECT_EQ(Basetypes_utf8_prefix(text, length, chars), bytes_after[chars]) << chars;
    }
    EXPECT_EQ(Basetypes_utf8_prefix("\x80\x80" "a", 3, 1), 2u);  // strays join the character before
}

TEST(Basetypes, CopyTextCutsIntoTheBuffer) {
    char buffer[8];
    // The fill makes any write visible, which the size 0 case needs.
    std::memset(buffer, 'x', sizeof buffer);
    Basetypes_copy_text(buffer, 0, "abc");
    EXPECT_EQ(buffer[0], 'x');  // size 0 writes nothing
    Basetypes_copy_text(buffer, 1, "abc");
    EXPECT_STREQ(buffer, "");
    Basetypes_copy_text(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "");
    // Only 7 bytes fit beside the terminator. Cutting at 7 would split the four-byte character, so
    // it is dropped whole; after "abc" it ends exactly at 7 and stays.
    Basetypes_copy_text(buffer, sizeof buffer, "abcd\xF0\x9F\x98\x80");  // 8 bytes: one too many
    EXPECT_STREQ(buffer, "abcd");
    Basetypes_copy_text(buffer, sizeof buffer, "abc\xF0\x9F\x98\x80");
    EXPECT_STREQ(buffer, "abc\xF0\x9F\x98\x80");
    // The source is "bc" and the four-byte character, with room for 3 bytes. The third would be a
    // fragment of that character, so "bc" remains.
    Basetypes_copy_text(buffer, 4, buffer + 1);  // overlapping
    EXPECT_STREQ(buffer, "bc");
}
