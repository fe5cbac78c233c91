// The graph window over a stepped clock and the axis arithmetic, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Hmi_Database_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Ids_if.h"
#include "board_root.h"
#include "rtc_if.h"

namespace {

// The time the clock module sees. It moves only when a test sets it, so expected starts can be
// written as exact offsets from it.
time_t s_now = 0;
time_t stepped_clock() {
    return s_now;
}

// 15 January 2027 00:00 UTC (winter: local time is the database time), and one after 2038.
constexpr time_t c_day0 = 1800000000 - 1800000000 % 86400;
// Midnight at 2199916800, above 2147483647, the largest signed 32-bit value, so arithmetic in 32
// bits would fail on it.
constexpr time_t c_day_2039 = 2200000000 - 2200000000 % 86400;

// Puts the clock module on s_now and starts each case at 10:00 on c_day0 with freshly initialised
// graph states. The stepped clock is taken away again in TearDown, so other suites do not run on a
// frozen time.
class HmiGraph : public ::testing::Test {
  protected:
    void SetUp() override {
        rtc_set_time_source(stepped_clock);
        rtc_load_offsets();
        s_now = c_day0 + 10 * 3600;
        Hmi_Graph_init();
    }
    void TearDown() override { rtc_set_time_source(nullptr); }
    // Returns a copy of one session's state, so it must be called again after each step; a copy
    // kept from before does not follow the window.
    T_graph_state state(s16_t session = 0) {
        T_graph_state s;
        EXPECT_EQ(Hmi_Graph_get_state(session, &s), e_err_ok);
        return s;
    }
    T_test_root root;
};

// The common periods get between four and seven steps, for example 14400 / 3600 = 4 and 604800 /
// 86400 = 7. A period beyond the table falls to the widest step, 31104000 seconds or 360 days.
TEST_F(HmiGraph, TickStepPerPeriod) {
    const std::pair<time_t, time_t> cases[] = {{3600, 600},    {14400, 3600},  {43200, 7200},
                                               {86400, 14400}, {604800, 86400}, {999999999, 31104000}};
    for (auto [period, step] : cases) {
        EXPECT_EQ(graph_tick_step(period), step) << period;
    }
}

// For periods up to a week the result lies strictly after the start: from 10:05, itself a 5-minute
// mark, the first tick is 10:10. With 10-day steps it can lie before the start: Friday the 15th
// goes back four days to Monday the 11th. With 60-day steps, 17 days on from the 15th is 1
// February.
TEST_F(HmiGraph, NiceTimestampIsTheFirstTickOfTheWindow) {
    const time_t ten = c_day0 + 10 * 3600;
    struct {
        const char* label;
        time_t start, period, first;
    } cases[] = {
        {"1 h: the next 5-minute mark", ten + 7 * 60 + 30, 3600, ten + 10 * 60},
        {"1 h: strictly after a mark", ten + 5 * 60, 3600, ten + 10 * 60},
        {"4 h: the next half hour", ten + 7 * 60, 14400, ten + 30 * 60},
        {"12 h: the next full hour", ten + 7 * 60, 43200, ten + 3600},
        {"1 week: the next full hour", ten + 59 * 60 + 59, 604800, ten + 3600},
        {"10-day steps: Monday of the week", ten, 7 * 864000, c_day0 - 4 * 86400}, // 15.1.2027 is a Friday
        {"60-day steps: first of next month", ten, 7 * 5184000, c_day0 + 17 * 86400},
        {"after 2038", c_day_2039 + 37 * 60, 3600, c_day_2039 + 40 * 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graph_nice_timestamp(c.start, c.period), c.first) << c.label;
    }
}

TEST_F(HmiGraph, NiceNumbersAndLimits) {
    // Results are 1, 2, 5 or 10 times a power of ten. TRUE rounds to a near one, so 2.9 gives 2
    // and 0.034 gives 0.05; FALSE never goes below the input, so 1.01 gives 2 and 5.1 gives 10.
    // Zero has no power of ten and gives 1.
    const std::tuple<double, boolean_t, double> numbers[] = {
        {1.2, TRUE, 1},    {2.9, TRUE, 2},   {7.4, TRUE, 5},  {7.6, TRUE, 10}, {0.034, TRUE, 0.05},
        {1.0, FALSE, 1},   {1.01, FALSE, 2}, {5, FALSE, 5},   {5.1, FALSE, 10}, {0, TRUE, 1},
    };
    for (auto [x, rounded, nice] : numbers) {
        EXPECT_DOUBLE_EQ(graph_nice_number(x, rounded), nice) << x;
    }
    // The ticks count the intervals, not the marks: 600 to 850 in steps of 50 is 5. Both ends lie
    // at least one step outside the data, so a curve does not touch the edge of the chart.
    struct {
        const char* label;
        double lo, hi, lower, upper, step;
        s16_t ticks;
    } limits[] = {
        {"flat pH widened to 7.2 .. 7.4", 7.2, 7.4, 6.9, 7.7, 0.1, 8},
        {"flat temperature centred to -2 .. 0", -2, 0, -2.5, 0.5, 0.5, 6},
        {"redox", 650, 780, 600, 850, 50, 5},
    };
    for (const auto& c : limits) {
        double lower, upper, step;
        s16_t n;
        graph_nice_limits(c.lo, c.hi, 7, &lower, &upper, &step, &n);
        // Compared with a tolerance because multiples of 0.1 are not exact in doubles.
        EXPECT_NEAR(lower, c.lower, 1e-9) << c.label;
        EXPECT_NEAR(upper, c.upper, 1e-9) << c.label;
        EXPECT_NEAR(step, c.step, 1e-9) << c.label;
        EXPECT_EQ(n, c.ticks) << c.label;
    }
}

// A new window is centred on now, so one hour starts 1800 seconds back. A plain scroll moves by
// half a window and a fast one by a whole window.
TEST_F(HmiGraph, ScrollWithinAYearAndNotIntoTheLastFiveMinutes) {
    ASSERT_EQ(Hmi_Graph_Menu_place_window(0, 3600, s_now), e_err_ok);
    EXPECT_EQ(state().start_time_t, s_now - 1800);
    EXPECT_EQ(state().is_scrolled_back, FALSE);
    // The steps build on one another and must stay in this order: from -1800, left gives -3600,
    // fast left -7200, right -5400 and fast right -1800 again. The last step would start the
    // window at now; it is refused by leaving the start alone, and the call still returns
    // e_err_ok.
    struct {
        const char* label;
        E_Hmi_Graph_Menu_scroll_type type;
        time_t start;
        boolean_t scrolled_back;
    } steps[] = {
        {"left", e_scroll_left, s_now - 3600, TRUE},
        {"fast left", e_scroll_fast_left, s_now - 7200, TRUE},
        {"right", e_scroll_right, s_now - 5400, TRUE},
        {"fast right: back to the window holding now, which follows now", e_scroll_fast_right, s_now - 1800,
         FALSE},
        {"right into the last 5 minutes: refused", e_scroll_right, s_now - 1800, FALSE},
    };
    for (const auto& s : steps) {
        ASSERT_EQ(Hmi_Graph_Menu_scroll_at(0, s.type, s_now), e_err_ok);
        EXPECT_EQ(state().start_time_t, s.start) << s.label;
        EXPECT_EQ(state().is_scrolled_back, s.scrolled_back) << s.label;
        EXPECT_EQ(state().time_till_update, 0) << s.label;
    }
    // A year back is the end.
    ASSERT_EQ(Hmi_Graph_Menu_place_window(1, 604800, s_now), e_err_ok);
    // Sixty weeks are more than a year, so the loop is sure to reach the end. A step that would
    // pass the limit is refused rather than shortened: the last start is 302400 + 51 * 604800 =
    // 31147200 seconds back, less than a week short of the year.
    for (int k = 0; k < 60; k++) {
        Hmi_Graph_Menu_scroll_at(1, e_scroll_fast_left, s_now);
    }
    EXPECT_GT(state(1).start_time_t, s_now - 31536000);
    EXPECT_LE(state(1).start_time_t, s_now - 31536000 + 604800);
    // A session number outside the table is reported as a range error.
    EXPECT_EQ(Hmi_Graph_Menu_scroll_at(5, e_scroll_left, s_now), e_err_range);
}

// The chosen time becomes the start of the window, with two exceptions: in the last 300 seconds
// before now the window is centred instead, and anything older than 365 days is moved up to 365
// days back.
TEST_F(HmiGraph, GoToDateClampsAndKeepsTheChosenStart) {
    ASSERT_EQ(Hmi_Graph_Menu_place_window(0, 86400, s_now), e_err_ok);
    struct {
        const char* label;
        time_t t_local, start;
    } cases[] = {
        {"today (midnight less a minute): the day from its start", c_day0 - 60, c_day0 - 60},
        {"a week back", c_day0 - 7 * 86400 - 60, c_day0 - 7 * 86400 - 60},
        {"within the last 5 minutes: centred on now", s_now - 200, s_now - 43200},
        {"400 days back: a year back", s_now - 400 * 86400, s_now - 31536000},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Hmi_Graph_Menu_go_to_date_at(0, c.t_local, s_now), e_err_ok);
        EXPECT_EQ(state().start_time_t, c.start) << c.label;
        // The window counts as scrolled back once its end lies before now. Today's window ends at
        // 23:59, after 10:00, so it still follows now although its start was chosen.
        EXPECT_EQ(state().is_scrolled_back, s_now > c.start + 86400 ? TRUE : FALSE) << c.label;
        // The chosen start stays at the next menu descriptor.
        ASSERT_EQ(Hmi_Graph_Menu_place_window(0, 86400, s_now), e_err_ok);
        EXPECT_EQ(state().start_time_t, c.start) << c.label;
    }
    // Dropping the chosen start makes the next placement centre the window again, half a day
    // before now.
    ASSERT_EQ(Hmi_Graph_reset_start(0), e_err_ok);
    ASSERT_EQ(Hmi_Graph_Menu_place_window(0, 86400, s_now), e_err_ok);
    EXPECT_EQ(state().start_time_t, s_now - 43200);
}

// Button state and window start are both changed after the backup, so the restore has to bring
// back both.
TEST_F(HmiGraph, BackupAndRestoreTheWholeState) {
    ASSERT_EQ(Hmi_Graph_Menu_place_window(2, 3600, s_now), e_err_ok);
    ASSERT_EQ(Hmi_Graph_Menu_set_graph_button_state(2, 5), e_err_ok);
    ASSERT_EQ(Hmi_Graph_store_backup(2), e_err_ok);
    Hmi_Graph_Menu_set_graph_button_state(2, 1);
    Hmi_Graph_Menu_go_to_date_at(2, c_day0 - 3 * 86400, s_now);
    ASSERT_EQ(Hmi_Graph_restore_from_backup(2), e_err_ok);
    EXPECT_EQ(state(2).button_state, 5);
    EXPECT_EQ(state(2).start_time_t, s_now - 1800);
    EXPECT_EQ(Hmi_Graph_rebuild_needed(2), FALSE);
    // Session 3 was never touched: it shows the initial values and that the work on session 2 did
    // not spill over.
    EXPECT_EQ(state(3).button_state, 3);
    EXPECT_EQ(state(3).start_time_t, 0);
}

// ---- The picture, from a real datalog ----

class HmiGraphPicture : public HmiGraph {
  protected:
    // The base SetUp comes first, because the databases are started and filled from s_now, which
    // it sets.
    void SetUp() override {
        HmiGraph::SetUp();
        std::filesystem::create_directories(root.path() + "/media/mmcp3");
        // pH flat at 7.2 with limits 6.8 .. 7.6, temperature flat at -1.0, over two hours.
        const time_t from = c_day0 + 8 * 3600;
        ASSERT_EQ(hmi_db_init(e_num_ph, from), e_err_ok);
        ASSERT_EQ(hmi_db_init(e_num_t1, from), e_err_ok);
        // One sample a minute, both ends included. Midnight is a multiple of 600, so the samples
        // with level 3 fall on the full ten minutes; the others have level 1.
        for (time_t t = from; t <= s_now; t += 60) {
            ASSERT_EQ(hmi_db_update(e_num_ph, t, 7.2, 10, 0, 0, 6.8, 7.6, t % 600 == 0 ? 3 : 1), e_err_ok);
            ASSERT_EQ(hmi_db_update(e_num_t1, t, -1.0, 0, 0, 0, 0, 40, 1), e_err_ok);
        }
        // Placed as if now were 09:30, so the centred one-hour window starts at 09:00, the same as
        // start.
        ASSERT_EQ(Hmi_Graph_Menu_place_window(0, 3600, s_now - 1800), e_err_ok);
    }
    T_Hmi_Graph_Menu_picture p;
    const time_t start = c_day0 + 9 * 3600; // a 5-minute mark already
};

TEST_F(HmiGraphPicture, OneCurveWithItsLimitsAndAlarmBands) {
    const T_Hmi_item_id curves[] = {e_num_ph};
    ASSERT_EQ(Hmi_Graph_Menu_fill_picture(0, curves, 1, start, 3600, "[1h]", s_now, &p), e_err_ok);
    EXPECT_EQ(p.type, 1);
    // One point a minute over an hour, both ends included, gives 61. They lie 10 units apart on a
    // width of 600, and an x of -1 marks the end of the list.
    EXPECT_EQ(p.datapoints, 61);
    EXPECT_EQ(p.data[0].x, 0);
    EXPECT_EQ(p.data[60].x, 600);
    EXPECT_EQ(p.data[61].x, -1);
    // 6.8 .. 7.6 gives the axis 6.4 .. 8.0 in 0.2 steps, named at the top.
    EXPECT_STREQ(p.grid.y[0].label[0], "6.4");
    EXPECT_STREQ(p.grid.y[1].label[0], "6.6");
    // The axis is 300 high. From 6.4 to 8.0 there are 8 steps, so mark 8 is the top one, where the
    // unit's name replaces the number 8.0.
    EXPECT_EQ(p.grid.y[8].pos, 300);
    EXPECT_STREQ(p.grid.y[8].label[0], "pH");
    EXPECT_EQ(p.grid.y[9].pos, -1);
    // The value and its two limits on that axis: (7.2 - 6.4) / 1.6 * 300 = 150, in the same way 75
    // for 6.8 and 225 for 7.6.
    EXPECT_EQ(p.data[10].y[0], 150);
    EXPECT_EQ(p.data[10].y[1], 75);
    EXPECT_EQ(p.data[10].y[2], 225);
    // Ticks every 10 minutes from the window's start.
    EXPECT_STREQ(p.grid.x[0].label, "09:00");
    // Ten of sixty minutes on a width of 600 is 100. Seven labels, 09:00 to 10:00, are followed by
    // the end mark -1.
    EXPECT_EQ(p.grid.x[1].pos, 100);
    EXPECT_STREQ(p.grid.x[6].label, "10:00");
    EXPECT_EQ(p.grid.x[7].pos, -1);
    EXPECT_STREQ(p.comment.left, "15.01.2027 - 09:00");
    EXPECT_STREQ(p.comment.right, "15.01.2027 - 10:00");
    EXPECT_STREQ(p.comment.midle, "[1h]");
    // Each band tests one bit of a point's z: band 0 has mask 1, band 3 has mask 8.
    EXPECT_EQ(p.grid.z[0].mask, 1);
    EXPECT_EQ(p.grid.z[3].mask, 8);
    EXPECT_STREQ(p.grid.z[2].label[1], "dos.t.");
    // The point from 09:09 holds the sample of 09:10, the one with the level bit.
    EXPECT_EQ(p.data[0].z, 1);
    // By the same shift the first point shows level 1, although the sample stored at 09:00 itself
    // has level 3.
    EXPECT_EQ(p.data[9].z, 3);
}

// Both curves share the grid lines, so their axes need the same number of steps. The temperature
// axis has 6 steps of 0.5 against 8 for pH and is stretched until the counts agree.
TEST_F(HmiGraphPicture, TwoCurvesOnTheirOwnScalesWithEqualTickCounts) {
    const T_Hmi_item_id curves[] = {e_num_ph, e_num_t1};
    ASSERT_EQ(Hmi_Graph_Menu_fill_picture(0, curves, 2, start, 3600, "[1h]", s_now, &p), e_err_ok);
    // pH 7.2 widened to 7.2 .. 7.4: 6.9 .. 7.7; temperature -1 centred to -2 .. 0: -2.5 .. 0.5,
    // widened by two ticks to -3 .. 1.
    EXPECT_STREQ(p.grid.y[0].label[0], "6.9");
    EXPECT_STREQ(p.grid.y[0].label[1], "-3");
    EXPECT_STREQ(p.grid.y[7].label[1], "0.5");
    EXPECT_STREQ(p.grid.y[8].label[0], "pH");
    // The top mark carries the curve's name or unit on both scales, so the 1 that ends the
    // temperature axis is not printed.
    EXPECT_NE(std::string(p.grid.y[8].label[1]), "1");
    // 7.2 on 6.9 .. 7.7 is 112.99.. in doubles, truncated; the first point one lower.
    EXPECT_EQ(p.data[0].y[0], 111);
    EXPECT_EQ(p.data[1].y[0], 112);
    // (-1 + 3) / 4 * 300 = 150. The second column now holds the second curve, and the third is -1
    // because the limits are drawn for a single curve only.
    EXPECT_EQ(p.data[1].y[1], 150);
    EXPECT_EQ(p.data[1].y[2], -1);
    EXPECT_EQ(p.grid.z[0].mask, 1);
    // With two curves the list of bands ends after the first one.
    EXPECT_EQ(p.grid.z[1].mask, -1);
}

// A channel without a database: the time axis stands, nothing divides by zero, no 1970.
TEST_F(HmiGraphPicture, FailedReadGivesAnEmptyChartOverTheWindow) {
    // SetUp starts databases for pH and temperature but none for this item, so the read fails. The
    // call still succeeds, with lists that end at their first entry.
    const T_Hmi_item_id curves[] = {e_num_cl};
    ASSERT_EQ(Hmi_Graph_Menu_fill_picture(0, curves, 1, start, 3600, "[1h]", s_now, &p), e_err_ok);
    EXPECT_EQ(p.datapoints, 0);
    EXPECT_EQ(p.data[0].x, -1);
    EXPECT_EQ(p.grid.y[0].pos, -1);
    // Labels and comment come from the requested window, not from the data, so they are there
    // without a single point.
    EXPECT_STREQ(p.grid.x[0].label, "09:00");
    EXPECT_STREQ(p.comment.left, "15.01.2027 - 09:00");
}

TEST_F(HmiGraphPicture, NowInsideOrAfterTheWindow) {
    const T_Hmi_item_id curves[] = {e_num_ph};
    // The window runs from 09:30 to 10:30 and holds now, 10:00, so the picture just made needs no
    // rebuild.
    ASSERT_EQ(Hmi_Graph_Menu_fill_picture(0, curves, 1, s_now - 1800, 3600, "", s_now, &p), e_err_ok);
    EXPECT_EQ(state().now_is_in_graph, TRUE);
    EXPECT_EQ(Hmi_Graph_rebuild_needed(0), FALSE);
    // Now is passed in as 11:00, past the window's end at 10:30, so the same picture is out of
    // date and has to be rebuilt.
    ASSERT_EQ(Hmi_Graph_Menu_fill_picture(0, curves, 1, s_now - 1800, 3600, "", s_now + 3600, &p), e_err_ok);
    EXPECT_EQ(state().now_is_after_graph, TRUE);
    EXPECT_EQ(Hmi_Graph_rebuild_needed(0), TRUE);
    // Two curves are the most a picture takes; a third is refused with a range error.
    const T_Hmi_item_id three[] = {e_num_ph, e_num_cl, e_num_t1};
    EXPECT_EQ(Hmi_Graph_Menu_fill_picture(0, three, 3, start, 3600, "", s_now, &p), e_err_range);
}

} // namespace
