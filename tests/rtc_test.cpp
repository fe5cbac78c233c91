// The controller clock against the tz database, its offsets file, the time-server stand-in
// and the calendar helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_system_if.h"
#include "rtc_if.h"

namespace fs = std::filesystem;

namespace {

std::atomic<time_t> s_now{0}; // the clock thread reads it too
// Time stands still between tests' own assignments to s_now, so an expected text can be exact to
// the second however slowly the machine runs.
time_t fake_now() {
    return s_now.load();
}

// The fields are taken as UTC whatever TZ says, which matters because one test switches TZ to
// Europe/Berlin. tm_year counts from 1900 and tm_mon from 0, so 15 January 2025 goes in as 125, 0,
// 15.
time_t utc(int y, int mo, int d, int h, int mi, int s = 0) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

// Lowest byte first: 7200 (0x1C20) becomes 20 1C 00 00. Five words make the 20 bytes of an offsets
// file.
std::vector<u8_t> words(std::initializer_list<u32_t> ws) {
    std::vector<u8_t> out;
    for (u32_t w : ws) {
        for (int i = 0; i < 4; i++) {
            out.push_back(static_cast<u8_t>(w >> (8 * i)));
        }
    }
    return out;
}

// Stands at both ends of the offsets file. A file with either one wrong is passed over for its
// twin.
constexpr u32_t M = 0xA5A55A5A;

// A board root laid out by the project's script, so the clock and time-server stand-ins are
// the real ones; system time comes from s_now.
class RtcTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, while TearDown still runs and removes
    // the folder.
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/rtctest.XXXXXX";
        root = mkdtemp(tmpl);
        const std::string cmd =
            std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        s_now = utc(2025, 1, 15, 12, 0);
        rtc_set_time_source(fake_now);
        // The summer-time item lives outside the fixture and keeps its value from test to test.
        // One test leaves it on manual, so it is put back here each time.
        set_summer_auto(true);
    }
    void TearDown() override {
        rtc_set_time_source(nullptr);
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // ASSERT returns from this helper only: a refused value marks the test as failed, but the
    // caller goes on.
    void set_summer_auto(bool on) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_summer_time, on ? e_enum_val_auto : e_enum_val_manual), 0);
    }
    fs::path card(const char* name) const { return root / "media/mmcp3/rtc" / name; }
    void write(const fs::path& p, const std::vector<u8_t>& bytes) const {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a following rtc_load_offsets reads it. An existing file is replaced, not appended
        // to.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A missing file reads as an empty vector, so a comparison with expected bytes fails normally
    // instead of throwing.
    std::vector<u8_t> read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string text(const fs::path& p) const {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Offsets as stored in winter (local = UTC + 1 h) or in summer (UTC + 2 h).
    void store_offsets(bool summer) const {
        // The words are magic, local offset in seconds, database offset in seconds, summer flag,
        // magic. Only rtc.dat is written; the load that follows makes the clock code drop the
        // offsets it held from an earlier test or row.
        write(card("rtc.dat"), words({M, summer ? 7200u : 3600u, 0, summer ? 1u : 0u, M}));
        ASSERT_EQ(rtc_load_offsets(), 0);
    }
    std::string shown() {
        // The clock has to run once after s_now or an offset has changed; the date and time read
        // below are those of this pass.
        rtc_main();
        date_time_t dt;
        rtc_getDateTime(&dt);
        char buf[40];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.date.y, dt.date.m, dt.date.d, dt.time.h,
                 dt.time.min, dt.time.s);
        return buf;
    }
    fs::path root;
};

// ---- Summer time against the tz database ----

// How the offsets came about: stored in winter or in summer, or taken from the time server
// (no skew) some minutes before or after the change.
enum E_setup { e_stored_in_winter, e_stored_in_summer, e_time_server };

// Each setup fixes the offsets once per change, then the clock is stepped through 52 hours around
// it without setting it again. The one stored state therefore has to give the right local time on
// both sides of the change.
TEST_F(RtcTest, LocalTimeFollowsEuropeBerlinAroundBothChanges) {
    const char* old_tz = getenv("TZ");
    // Copied because the text getenv points to may be gone after setenv. Later old_tz only tells
    // whether TZ was set at all.
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "Europe/Berlin", 1);
    // localtime_r is not bound to look at TZ again by itself, so the new zone is loaded
    // explicitly.
    tzset();
    ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin")) << "tzdata is needed for this test";
    const struct {
        const char* label;
        E_setup setup;
        // Read for e_time_server only; the stored setups leave it at 0.
        int minutes_from_change;
    } setups[] = {
        {"stored in winter", e_stored_in_winter, 0},       {"stored in summer", e_stored_in_summer, 0},
        {"time server 90 min before", e_time_server, -90}, {"time server 30 min before", e_time_server, -30},
        {"time server 30 min after", e_time_server, 30},   {"time server 90 min after", e_time_server, 90},
    };
    for (const auto& setup : setups) {
        for (int year = 2024; year <= 2030; year++) {
            for (int month : {3, 10}) {
                // The change happens at 01:00 UTC on the last Sunday of the month.
                int sunday = 31;
                // Weekdays count from Monday = 0, so Sunday is 6. March and October both have 31
                // days, so walking back from 31 meets the last Sunday first: 31 March 2025 is a
                // Monday, one step gives the 30th.
                while (rtc_calc_day_of_week({static_cast<u16_t>(sunday), static_cast<u16_t>(month),
                                             static_cast<u16_t>(year)}) != 6) {
                    sunday--;
                }
                const time_t change = utc(year, month, sunday, 1, 0);
                if (setup.setup == e_time_server) {
                    // The server is asked at this moment, so the summer flag is decided before or
                    // after the change. At -90 in March 2025 that is 23:30 UTC on the 29th, still
                    // winter, yet the times after the change must come out right too.
                    s_now = change + setup.minutes_from_change * 60;
                    ASSERT_EQ(rtc_set_ntp_time(), 0) << setup.label;
                } else {
                    store_offsets(setup.setup == e_stored_in_summer);
                }
                // 26 hours are 104 steps of 15 minutes, so one step falls exactly on the change
                // and the one before it 15 minutes earlier.
                for (time_t t = change - 26 * 3600; t <= change + 26 * 3600; t += 15 * 60) {
                    s_now = t;
                    struct tm berlin;
                    localtime_r(&t, &berlin);
                    // Both sides are UTC seconds plus the local offset, 3600 in winter and 7200 in
                    // summer. Comparing these and not the wall-clock text also tells the two
                    // passes through the repeated October hour apart.
                    ASSERT_EQ(rtc_bk5_time(), t + berlin.tm_gmtoff)
                        << setup.label << ", at UTC " << t << " (" << year << "-" << month << ")";
                }
            }
        }
    }
    if (old_tz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// Between the checks around each change only s_now moves, by one second. In March 00:59:59 UTC + 1
// h is followed by 01:00:00 UTC + 2 h, in October the 2 h fall back to 1 h.
TEST_F(RtcTest, SpringForwardSkipsTheHourAndWithoutAutoNothingMoves) {
    store_offsets(false);
    s_now = utc(2025, 3, 30, 0, 59, 59); // 01:59:59 local
    EXPECT_EQ(shown(), "2025-03-30 01:59:59");
    s_now += 1;
    EXPECT_EQ(shown(), "2025-03-30 03:00:00");
    s_now = utc(2025, 10, 26, 0, 59, 59); // 02:59:59 summer time
    EXPECT_EQ(shown(), "2025-10-26 02:59:59");
    s_now += 1;
    EXPECT_EQ(shown(), "2025-10-26 02:00:00");
    set_summer_auto(false);
    // 10:00 UTC + 3600 s gives 11:00; with the automatic change it would be 12:00.
    s_now = utc(2025, 7, 1, 10, 0);
    EXPECT_EQ(shown(), "2025-07-01 11:00:00"); // the stored winter offset only
}

// The number from rtc_getDayOfWeek and the menu item must both follow the local date, not the UTC
// one. In the last row 23:30 UTC on the day of the spring change is 01:30 on Monday.
TEST_F(RtcTest, DayOfWeekItemFollowsTheClock) {
    store_offsets(false);
    const struct {
        time_t now;
        s16_t day;
        E_Hmi_Enum_value_id item;
    } rows[] = {
        {utc(2024, 3, 31, 12, 0), 6, e_enum_val_sunday},
        {utc(2024, 4, 1, 12, 0), 0, e_enum_val_monday},
        {utc(2024, 4, 6, 12, 0), 5, static_cast<E_Hmi_Enum_value_id>(e_enum_val_sunday - 1)},
        {utc(2024, 3, 31, 23, 30), 0, e_enum_val_monday}, // already Monday locally
    };
    for (const auto& row : rows) {
        s_now = row.now;
        rtc_main();
        // No weekday has this value, so a getter that writes nothing is noticed.
        s16_t day = -1;
        rtc_getDayOfWeek(&day);
        EXPECT_EQ(day, row.day) << row.now;
        E_Hmi_Enum_value_id item = e_enum_val_min;
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_day_of_week, &item), 0);
        EXPECT_EQ(item, row.item) << row.now;
    }
}

// ---- Setting the clock ----

TEST_F(RtcTest, SettingTheClockShowsWhatWasEnteredWhateverTheStoredFlag) {
    // now is UTC, set is local time. s_now stays put, so setting the clock can act through the
    // offsets alone: 09:15 at 10:00 UTC means local time 45 minutes behind UTC. The summer hour
    // must count once, whether the flag stored before matches the season or not.
    const struct {
        const char* label;
        bool stored_in_summer;
        time_t now;
        clock_time_t set;
        const char* expected;
    } rows[] = {
        {"winter offset, set in summer", false, utc(2025, 7, 1, 10, 0), {9, 15, 0}, "2025-07-01 09:15:00"},
        {"summer offset, set in winter", true, utc(2025, 12, 1, 10, 0), {9, 15, 0}, "2025-12-01 09:15:00"},
        {"summer offset, set in summer", true, utc(2025, 7, 1, 10, 0), {23, 59, 59}, "2025-07-01 23:59:59"},
        {"winter offset, set in winter", false, utc(2025, 12, 1, 10, 0), {0, 0, 0}, "2025-12-01 00:00:00"},
    };
    for (const auto& row : rows) {
        store_offsets(row.stored_in_summer);
        s_now = row.now;
        ASSERT_EQ(rtc_setTime(row.set), 0) << row.label;
        EXPECT_EQ(shown(), row.expected) << row.label;
        // Reloading replaces the offsets in memory with those rtc_setTime wrote. If offset and
        // summer flag were saved out of step, the time would jump by an hour here.
        ASSERT_EQ(rtc_load_offsets(), 0) << row.label; // the file says the same
        EXPECT_EQ(shown(), row.expected) << row.label << " after reloading";
    }
}

// The steps build on one another: each starts from the time the previous one left, while s_now
// stays at 10:00 UTC on 1 July.
TEST_F(RtcTest, DateHourStepsAndMinuteBefore) {
    store_offsets(true);
    s_now = utc(2025, 7, 1, 10, 0); // 12:00 local
    ASSERT_EQ(rtc_plusOneHour(), 0);
    EXPECT_EQ(shown(), "2025-07-01 13:00:00");
    ASSERT_EQ(rtc_minusOneHour(), 0);
    ASSERT_EQ(rtc_minusOneHour(), 0);
    EXPECT_EQ(shown(), "2025-07-01 11:00:00");
    // Only the date changes. 11:00 stays 11:00 although the new date lies in winter.
    ASSERT_EQ(rtc_setDate({24, 12, 2025}), 0);
    EXPECT_EQ(shown(), "2025-12-24 11:00:00");
    // The clock is put 15 seconds before the given moment, so midnight on 1 January lands on
    // 23:59:45 of the previous day and year.
    ASSERT_EQ(rtc_setTimeBefore({{1, 1, 2025}, {0, 0, 0}, 0}), 0);
    EXPECT_EQ(shown(), "2024-12-31 23:59:45");
    ASSERT_EQ(rtc_setTimeBefore({{1, 3, 2024}, {10, 30, 0}, 0}), 0);
    EXPECT_EQ(shown(), "2024-03-01 10:29:45");
    ASSERT_EQ(rtc_setTimeBefore({{1, 3, 2024}, {0, 0, 0}, 0}), 0);
    EXPECT_EQ(shown(), "2024-02-29 23:59:45");
    // Refused: nothing moves.
    for (date_t bad : {date_t{31, 4, 2025}, date_t{29, 2, 2025}, date_t{1, 13, 2025}, date_t{1, 1, 2100}}) {
        // 3 is the answer to a refused value. 2025 is no leap year, so it has no 29 February; 1
        // January 2100 exists in the calendar but is refused for its year.
        EXPECT_EQ(rtc_setDate(bad), 3) << bad.d << "." << bad.m << "." << bad.y;
    }
    EXPECT_EQ(rtc_setTime({24, 0, 0}), 3);
    EXPECT_EQ(shown(), "2024-02-29 23:59:45");
}

// ---- The offsets file ----

TEST_F(RtcTest, OffsetsFileAndItsTwin) {
    // The two records differ in every value, so the offsets read back tell which file was used.
    const std::vector<u8_t> good = words({M, 7200, 120, 1, M});
    const std::vector<u8_t> other = words({M, 3600, 60, 0, M});
    const struct {
        const char* label;
        std::vector<u8_t> dat; // empty: missing
        std::vector<u8_t> bak;
        err_code_t rc;
        s32_t bk5, rrd;
        bool flag;
    } rows[] = {
        {"good file", good, other, 0, 7200, 120, true},
        {"bad first magic", words({0xA5A55A5B, 7200, 120, 1, M}), other, 0, 3600, 60, false},
        {"bad last magic", words({M, 7200, 120, 1, 0}), other, 0, 3600, 60, false},
        {"short file", std::vector<u8_t>(good.begin(), good.begin() + 19), other, 0, 3600, 60, false},
        {"only the twin", {}, other, 0, 3600, 60, false},
        {"both bad", words({M, 1, 2, 1, 7}), std::vector<u8_t>(good.begin(), good.begin() + 8), 255, 0, 0,
         false},
    };
    for (const auto& row : rows) {
        // A load rewrites rtc.dat, so the previous row would leave a good file behind and "only
        // the twin" would not test a missing one.
        fs::remove(card("rtc.dat"));
        fs::remove(card("rtc.bak"));
        if (!row.dat.empty())
            write(card("rtc.dat"), row.dat);
        write(card("rtc.bak"), row.bak);
        EXPECT_EQ(rtc_load_offsets(), row.rc) << row.label;
        // Start values that no row expects for the offsets, so an output left unwritten fails.
        s32_t bk5 = -1, rrd = -1, hw = -1;
        boolean_t flag = TRUE;
        rtc_get_offsets(&bk5, &rrd, &hw, &flag);
        EXPECT_EQ(bk5, row.bk5) << row.label;
        EXPECT_EQ(rrd, row.rrd) << row.label;
        // The file has no word for this offset; it is zero after any of these loads.
        EXPECT_EQ(hw, 0) << row.label;
        EXPECT_EQ(flag, row.flag ? TRUE : FALSE) << row.label;
        // The good copy (or the zero offsets) is what both files hold now.
        const std::vector<u8_t> expect =
            row.rc == 0 ? (row.bk5 == 7200 ? good : other) : words({M, 0, 0, 0, M});
        // A bad rtc.dat is repaired by the load: after "short file" it holds the 20 bytes of the
        // twin.
        EXPECT_EQ(read(card("rtc.dat")), expect) << row.label;
        // The twin is compared in the failing row, where it began as 8 bytes and must end as a
        // full record of zero offsets.
        if (row.rc != 0) {
            EXPECT_EQ(read(card("rtc.bak")), expect) << row.label;
        }
    }
}

// A missing folder is reported as 255 like two bad files, but the load still creates it with both
// files, so a later rtc_setTime can store its offsets.
TEST_F(RtcTest, FreshCardGetsTheFolder) {
    fs::remove_all(root / "media/mmcp3/rtc");
    EXPECT_EQ(rtc_load_offsets(), 255);
    EXPECT_EQ(read(card("rtc.dat")).size(), 20u);
    EXPECT_EQ(read(card("rtc.bak")).size(), 20u);
    s_now = utc(2025, 1, 15, 12, 0);
    ASSERT_EQ(rtc_setTime({8, 0, 0}), 0);
    // 08:00 set at 12:00 UTC is -14400 s, stored in two's complement as 0xFFFFC7C0. In January the
    // summer flag stays 0.
    EXPECT_EQ(read(card("rtc.dat")), words({M, static_cast<u32_t>(-4 * 3600), 0, 0, M}));
}

// ---- The time server ----

TEST_F(RtcTest, TimeServerAnswers) {
    // Besides the unusable replies, the last row pairs a usable reply with status 1: the status
    // alone must be enough to reject the answer.
    const struct {
        const char* label;
        const char* reply; // null: the stand-in's own line from the skew file
        const char* status;
        err_code_t rc;
    } rows[] = {
        {"five numbers", nullptr, "0", 0},
        {"four numbers", "41000 36000.000 1000.0 20.0\n", "0", 255},
        {"nothing", "", "0", 255},
        {"not numbers", "41000 36000.000 1000.0 20.0 skew 0.0 0\n", "0", 255},
        {"infinite skew", "41000 36000.000 1000.0 20.0 inf 0.0 0\n", "0", 255},
        {"failed client", nullptr, "1", 255},
    };
    for (const auto& row : rows) {
        store_offsets(false);
        // Both files may be left from the previous row. An old hwclock would hide that a failed
        // row set nothing, and an old reply would be used in place of the line made from the skew
        // file.
        fs::remove(root / "var/run/hwclock");
        fs::remove(root / "var/run/ntpclient.reply");
        // The skew is in microseconds, so this is -2.5 s.
        std::ofstream(root / "var/run/ntpclient.skew") << "-2500000.0\n";
        std::ofstream(root / "var/run/ntpclient.status") << row.status << "\n";
        if (row.reply)
            std::ofstream(root / "var/run/ntpclient.reply") << row.reply;
        const std::vector<u8_t> before = read(card("rtc.dat"));
        s_now = utc(2025, 7, 1, 10, 0, 30);
        EXPECT_EQ(rtc_set_ntp_time(), row.rc) << row.label;
        s32_t bk5 = 0, rrd = 0, hw = 0;
        boolean_t flag = FALSE;
        rtc_get_offsets(&bk5, &rrd, &hw, &flag);
        if (row.rc == 0) {
            // Skew -2.5 s truncates to -2; July is summer: CEST.
            EXPECT_EQ(hw, -2) << row.label;
            EXPECT_EQ(rrd, -2) << row.label;
            // 7200 s of summer time less the 2 s of skew.
            EXPECT_EQ(bk5, 7198) << row.label;
            EXPECT_EQ(flag, TRUE) << row.label;
            // Month, day, hour, minute, year and seconds, in UTC: 10:00:30 less 2 s is 10:00:28.
            EXPECT_EQ(text(root / "var/run/hwclock"), "070110002025.28\n") << row.label;
            // The stored offsets are 7200 and 0, without the -2 that the running ones carry,
            // because the hardware clock has been set with the skew already in it.
            EXPECT_EQ(read(card("rtc.dat")), words({M, 7200, 0, 1, M})) << row.label;
        } else {
            // A failed query leaves the winter offset from store_offsets in force, even though the
            // date is in July.
            EXPECT_EQ(bk5, 3600) << row.label;
            EXPECT_EQ(hw, 0) << row.label;
            EXPECT_FALSE(fs::exists(root / "var/run/hwclock")) << row.label;
            EXPECT_EQ(read(card("rtc.dat")), before) << row.label;
        }
    }
    // The log separates arguments by tabs. Searching for the line allows other calls to stand
    // around it.
    EXPECT_NE(text(root / "var/log/calls.log").find("ntpclient\t-h\tpool.ntp.org\t-c\t1\n"),
              std::string::npos);
}

// A skew of 3 s is added to local and database time alike: 10:00:00 UTC + 1 h + 3 s shows as
// 11:00:03.
TEST_F(RtcTest, WinterAnswerAndDatabaseAdjustment) {
    store_offsets(false);
    s_now = utc(2025, 12, 1, 10, 0);
    std::ofstream(root / "var/run/ntpclient.skew") << "3000000\n";
    ASSERT_EQ(rtc_set_ntp_time(), 0);
    EXPECT_EQ(shown(), "2025-12-01 11:00:03");
    // The database time base runs on UTC with the same skew.
    EXPECT_EQ(rtc_rrd_time(), s_now + 3);
    // Converting between the two time bases uses the difference of their offsets, 3603 - 3 = 3600,
    // so the skew cancels out.
    EXPECT_EQ(rtc_bk5_timestamp_to_rrd_timestamp(1000000), 1000000 - 3600);
    EXPECT_EQ(rtc_rrd_timestamp_to_bk5_timestamp(1000000), 1000000 + 3600);

    const s32_t t = static_cast<s32_t>(utc(2025, 12, 1, 11, 0));
    ASSERT_EQ(rtc_adjust_rrd_time(t), 0);
    s32_t bk5 = 0, rrd = 0, hw = 0;
    boolean_t flag = TRUE;
    rtc_get_offsets(&bk5, &rrd, &hw, &flag);
    // Local, database and hardware offsets all end two hours ahead of s_now, and the earlier 3 s
    // of skew are gone.
    EXPECT_EQ(bk5, 7200);
    EXPECT_EQ(rrd, 7200);
    EXPECT_EQ(hw, 7200);
    // 10:00 UTC of s_now plus the 7200 s is 12:00:00 on 1 December.
    EXPECT_EQ(text(root / "var/run/hwclock"), "120112002025.00\n");
    // As after a time-server answer, what went into the hardware clock is not stored again, which
    // leaves zeros here.
    EXPECT_EQ(read(card("rtc.dat")), words({M, 0, 0, 0, M}));
}

TEST_F(RtcTest, StartSetsTheSystemClockAndRunsTheThread) {
    store_offsets(false);
    s_now = utc(2024, 3, 31, 12, 0); // a Sunday
    // Monday is neither the Sunday of the start nor the Tuesday awaited below, so the final value
    // has to come from the running clock.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_day_of_week, e_enum_val_monday), 0);
    ASSERT_EQ(rtc_init(), 0);
    // The system clock is set from the hardware clock, which is read as UTC.
    EXPECT_NE(text(root / "var/log/calls.log").find("clock\t-u\t-s\n"), std::string::npos);
    s_now = utc(2024, 4, 2, 12, 0); // the thread sees Tuesday within its 100 ms period
    E_Hmi_Enum_value_id item = e_enum_val_min;
    // Up to 200 waits of 10 ms, 2 s in all or some 20 periods of the thread. rtc_main is not
    // called here, so only the thread can move the item.
    for (int i = 0; i < 200 && item != e_enum_val_monday + 1; i++) {
        usleep(10 * 1000);
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_day_of_week, &item), 0);
    }
    EXPECT_EQ(item, e_enum_val_monday + 1);
}

// ---- Calendar ----

TEST(RtcCalendar, DaysOfMonthsAndWeekdays) {
    // 2100 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one.
    // Month 13 is not refused but answered with 31.
    const struct {
        u16_t y, m, days;
    } months[] = {{2024, 2, 29}, {2023, 2, 28}, {2100, 2, 28},  {2000, 2, 29}, {2024, 12, 31}, {2024, 4, 30},
                  {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30}, {2024, 1, 31}, {2024, 13, 31}};
    for (const auto& r : months) {
        EXPECT_EQ(rtc_getDaysOfMonths(r.y, r.m), r.days) << r.m << "/" << r.y;
    }
    // Monday is 0: 1 January 1970, a Thursday, gives 3.
    const struct {
        date_t date;
        s16_t day;
    } days[] = {
        {{31, 3, 2024}, 6}, {{1, 1, 1970}, 3}, {{29, 2, 2000}, 1}, {{1, 1, 2025}, 2}, {{25, 10, 2026}, 6}};
    for (const auto& r : days) {
        EXPECT_EQ(rtc_calc_day_of_week(r.date), r.day) << r.date.d << "." << r.date.m << "." << r.date.y;
    }
}

// Each row uses the same n in both directions. 25 December + 10 takes 6 days to the 31st and 4
// into January; 1 March 2024 - 7 gives 23 February because of the leap day.
TEST(RtcCalendar, AddAndSubtractDaysAcrossMonthAndYearEnds) {
    const struct {
        date_t from;
        s16_t n;
        date_t plus, minus;
    } rows[] = {
        {{28, 2, 2024}, 1, {29, 2, 2024}, {27, 2, 2024}},  {{28, 2, 2023}, 1, {1, 3, 2023}, {27, 2, 2023}},
        {{31, 12, 2024}, 1, {1, 1, 2025}, {30, 12, 2024}}, {{1, 1, 2025}, 1, {2, 1, 2025}, {31, 12, 2024}},
        {{1, 3, 2024}, 7, {8, 3, 2024}, {23, 2, 2024}},    {{25, 12, 2024}, 10, {4, 1, 2025}, {15, 12, 2024}},
    };
    for (const auto& r : rows) {
        // The target's time differs from the 1:02:03 of the source, so copying the whole source
        // would show up as well as clearing the time.
        date_time_t out = {{0, 0, 0}, {7, 8, 9}, 5};
        rtc_addDays({r.from, {1, 2, 3}, 0}, r.n, &out);
        EXPECT_TRUE(rtc_date1_equal_date2(out.date, r.plus)) << r.from.d << "." << r.from.m << " + " << r.n;
        EXPECT_TRUE(rtc_t1_equal_t2(out.time, {7, 8, 9})); // time untouched
        date_t back{};
        rtc_date_subtract_days(r.from, r.n, &back);
        EXPECT_TRUE(rtc_date1_equal_date2(back, r.minus)) << r.from.d << "." << r.from.m << " - " << r.n;
    }
}

// The result is dt0 minus dt1. From 23:00 on 28 February to 10:00 on 1 March is 11 h or 660
// minutes, in a leap year 35 h or 2100. Seconds are dropped, not rounded: 08:30:59 counts as 30
// past 8. Results too large for 16 bits stop at 32767 or -32767: 1 January to 1 March 2025 would
// be 84960.
TEST(RtcCalendar, MinuteDeltas) {
    const struct {
        const char* label;
        date_time_t dt0, dt1;
        s16_t minutes;
    } rows[] = {
        {"across February", {{1, 3, 2023}, {10, 0, 0}, 0}, {{28, 2, 2023}, {23, 0, 0}, 0}, 660},
        {"reverse", {{28, 2, 2023}, {23, 0, 0}, 0}, {{1, 3, 2023}, {10, 0, 0}, 0}, -660},
        {"leap February", {{1, 3, 2024}, {10, 0, 0}, 0}, {{28, 2, 2024}, {23, 0, 0}, 0}, 2100},
        {"year boundary", {{1, 1, 2025}, {1, 0, 0}, 0}, {{31, 12, 2024}, {23, 0, 0}, 0}, 120},
        {"same day", {{5, 5, 2025}, {8, 30, 59}, 0}, {{5, 5, 2025}, {8, 0, 0}, 0}, 30},
        {"same month other year", {{5, 5, 2025}, {8, 0, 0}, 0}, {{5, 5, 2024}, {8, 0, 0}, 0}, 32767},
        {"limit", {{1, 3, 2025}, {0, 0, 0}, 0}, {{1, 1, 2025}, {0, 0, 0}, 0}, 32767},
        {"negative limit", {{1, 1, 2025}, {0, 0, 0}, 0}, {{1, 3, 2025}, {0, 0, 0}, 0}, -32767},
    };
    for (const auto& r : rows) {
        s16_t minutes = 0;
        rtc_calcDeltaTInMinutes(r.dt0, r.dt1, &minutes);
        EXPECT_EQ(minutes, r.minutes) << r.label;
    }
}

TEST(RtcCalendar, Comparisons) {
    const date_time_t a = {{5, 5, 2025}, {8, 30, 10}, 0};
    const date_time_t later_s = {{5, 5, 2025}, {8, 30, 11}, 0};
    // Every field but the year is larger than in a, so a comparison that does not put the year
    // first gives the wrong answer.
    const date_time_t earlier_y = {{31, 12, 2024}, {23, 59, 59}, 0};
    EXPECT_TRUE(rtc_dt1_after_dt2(later_s, a));
    EXPECT_FALSE(rtc_dt1_after_dt2(a, later_s));
    // "After" is strict: equal times do not count.
    EXPECT_FALSE(rtc_dt1_after_dt2(a, a));
    EXPECT_TRUE(rtc_dt1_after_dt2(a, earlier_y));
    EXPECT_TRUE(rtc_date1_after_date2({1, 1, 2025}, {31, 12, 2024}));
    EXPECT_FALSE(rtc_date1_after_date2({31, 12, 2024}, {1, 1, 2025}));
    EXPECT_TRUE(rtc_t1_after_t2({8, 0, 1}, {8, 0, 0}));
    EXPECT_FALSE(rtc_t1_after_t2({7, 59, 59}, {8, 0, 0}));
    EXPECT_FALSE(rtc_date1_equal_date2({1, 1, 2025}, {1, 1, 2024}));
    // Decimal digits side by side, hour * 10000 + minute * 100 + second. Such values can be
    // compared but not subtracted to get a duration.
    EXPECT_EQ(rtc_getTimeValue({23, 59, 58}), 235958);
}

TEST_F(RtcTest, PassedQueriesReadTheCurrentTime) {
    store_offsets(false);
    s_now = utc(2025, 3, 4, 7, 30, 20); // Tuesday 08:30:20 local
    rtc_main();
    EXPECT_EQ(rtc_getCurrentTimeValue(), 83020);
    const date_time_t at_0830 = {{4, 3, 2025}, {8, 30, 50}, 0};
    EXPECT_TRUE(rtc_dateTimePassed(at_0830)); // seconds ignored
    EXPECT_FALSE(rtc_dateTimePassed({{4, 3, 2025}, {8, 31, 0}, 0}));
    EXPECT_FALSE(rtc_dateTimePassed({{1, 1, 2026}, {0, 0, 0}, 0}));
    EXPECT_TRUE(rtc_dateTimePassed({{31, 12, 2024}, {23, 59, 0}, 0}));
    // The first argument is the weekday, 1 for Tuesday, and the date part is not used. Unlike
    // rtc_dateTimePassed, seconds count here: 20 has passed, 21 has not.
    EXPECT_TRUE(rtc_timeOfDayPassed(1, {{0, 0, 0}, {8, 30, 20}, 0}));
    EXPECT_FALSE(rtc_timeOfDayPassed(1, {{0, 0, 0}, {8, 30, 21}, 0}));
    // On another weekday the answer is no, even for midnight.
    EXPECT_FALSE(rtc_timeOfDayPassed(2, {{0, 0, 0}, {0, 0, 0}, 0}));
    // At exactly the given second both queries say yes, so one is not the negation of the other.
    EXPECT_TRUE(rtc_timeOfDayNotPassed(1, {{0, 0, 0}, {8, 30, 20}, 0}));
    EXPECT_FALSE(rtc_timeOfDayNotPassed(1, {{0, 0, 0}, {8, 30, 19}, 0}));
}

TEST(RtcCalendar, BreakDownAndBackAgreeWithTheSystemLibrary) {
    // The fixed seed gives the same 2000 times in every run, so a failure can be repeated. The
    // range runs from 1970 to January 2038.
    std::mt19937 random(42);
    std::uniform_int_distribution<s32_t> seconds(0, INT32_MAX);
    for (int i = 0; i < 2000; i++) {
        const time_t t = seconds(random);
        struct tm ours, theirs;
        rtc_timestamp_to_tm(t, &ours);
        gmtime_r(&t, &theirs);
        ASSERT_EQ(std::make_tuple(ours.tm_year, ours.tm_mon, ours.tm_mday, ours.tm_hour, ours.tm_min,
                                  ours.tm_sec, ours.tm_wday, ours.tm_yday),
                  std::make_tuple(theirs.tm_year, theirs.tm_mon, theirs.tm_mday, theirs.tm_hour,
                                  theirs.tm_min, theirs.tm_sec, theirs.tm_wday, theirs.tm_yday))
            << t;
        ASSERT_EQ(rtc_mktime(&ours), t);
    }
    // Out-of-range fields are normalised as mktime does.
    struct tm t = {};
    t.tm_year = 124;
    t.tm_mon = 13;  // February of the next year,
    t.tm_mday = 30; // its 30th is 2 March 2025,
    t.tm_hour = -1; // and an hour before that day
    EXPECT_EQ(rtc_mktime(&t), utc(2025, 3, 1, 23, 0));
    // tm_wday counts from Sunday = 0, so this 6 is a Saturday, unlike the Monday-based numbers of
    // rtc_calc_day_of_week.
    EXPECT_EQ(std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_wday),
              std::make_tuple(125, 2, 1, 23, 6));
    struct tm before = {};
    before.tm_year = 69;
    before.tm_mday = 31;
    before.tm_mon = 11;
    // 31 December 1969 would be -86400. Times before 1970 give -1 instead, and the day of the
    // month is left as it was.
    EXPECT_EQ(rtc_mktime(&before), -1);
    EXPECT_EQ(before.tm_mday, 31);
    // Past January 2038 the seconds run on in 64 bits.
    struct tm beyond = {};
    // 20 January 2038, 74753 s beyond the largest signed 32-bit value.
    beyond.tm_year = 138;
    beyond.tm_mday = 20;
    EXPECT_EQ(rtc_mktime(&beyond), static_cast<time_t>(2147558400));
}

} // namespace
