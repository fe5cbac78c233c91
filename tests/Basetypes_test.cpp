#include <gtest/gtest.h>

#include <cstdlib>

#include "Basetypes_if.h"
#include "Board_path_if.h"

TEST(Basetypes, digit) {
    EXPECT_EQ(digit('0'), 0);
    EXPECT_EQ(digit('7'), 7);
    EXPECT_EQ(digit('9'), 9);
    EXPECT_EQ(digit('a'), -1);
    EXPECT_EQ(digit('/'), -1);
    EXPECT_EQ(digit(':'), -1);
}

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
        date_t date{9, 9, 9};
        Basetypes_string_to_date(row.text, &date);
        EXPECT_EQ(date.d, row.d) << row.text;
        EXPECT_EQ(date.m, row.m) << row.text;
        EXPECT_EQ(date.y, row.y) << row.text;
    }
}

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
    unsetenv("CORVANTA_ROOT");
}
