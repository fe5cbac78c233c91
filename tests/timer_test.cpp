#include <gtest/gtest.h>

#include <vector>

#include "timer_if.h"

namespace {

u32_t tick = 0;
int round_no = 0;
std::vector<std::pair<char, int>> fired;  // which callback, in which round

u32_t fake_tick() { return tick; }
void cb_a() { fired.push_back({'a', round_no}); }
void cb_b() { fired.push_back({'b', round_no}); }
void cb_repeat() {
    fired.push_back({'r', round_no});
    timer_start_timeout(5000, cb_repeat);
}

// Drives timer_main with a hand-stepped tick: one call is one 100 ms round.
class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tick = 0xfffff000u;  // close to the wrap, so every test crosses it
        round_no = 0;
        fired.clear();
        timer_set_tick_source(fake_tick);
        timer_reset();
    }
    void TearDown() override {
        timer_reset();
        timer_set_tick_source(nullptr);
    }
    static void rounds(int n) {
        for (int i = 0; i < n; i++) {
            tick += TIMER_PERIOD_MS;
            round_no++;
            timer_main();
        }
    }
};

TEST_F(TimerTest, TwentySlotsThenRefusedUntilOneFires) {
    for (int i = 0; i < TIMER_NO_OF_TIMEOUTS; i++) {
        EXPECT_EQ(timer_start_timeout(i == 7 ? 0 : 100000, cb_a), i);
    }
    EXPECT_EQ(timer_start_timeout(0, cb_b), -1);
    rounds(1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(timer_start_timeout(0, cb_b), 7);  // the freed slot is taken again
}

TEST_F(TimerTest, TimeoutsFireInTheirRound) {
    timer_start_timeout(0, cb_a);
    timer_start_timeout(250, cb_b);
    rounds(5);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair('a', 1));  // 0 ms: the next round
    EXPECT_EQ(fired[1], std::make_pair('b', 3));  // 250 ms: the third round at the latest
}

TEST_F(TimerTest, TimeArmedBeforeTheFirstRoundCounts) {
    // The tick is taken at reset (timer_init), so an uptime before it is not counted.
    tick += 3600000;
    timer_reset();
    timer_start_timeout(1000, cb_a);
    rounds(9);
    EXPECT_TRUE(fired.empty());
    rounds(1);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(TimerTest, SelfRearmingTimeoutAlternatesSlotsEveryFiveSeconds) {
    EXPECT_EQ(timer_start_timeout(5000, cb_repeat), 0);
    rounds(50 * 4);
    ASSERT_EQ(fired.size(), 4u);
    for (size_t i = 1; i < fired.size(); i++) {
        int period = fired[i].second - fired[i - 1].second;
        EXPECT_GE(period, 49);  // whole rounds: a round early or late at most
        EXPECT_LE(period, 51);
    }
    // The repeater now sits in one of the first two slots; the next free one is 0 or 1.
    s16_t next = timer_start_timeout(100000, cb_a);
    EXPECT_TRUE(next == 0 || next == 1);
}

TEST(TimerInterval, WrapsModulo2To32) {
    struct {
        u32_t old_tick, new_tick, expected;
    } const rows[] = {
        {0xfffffff0u, 16, 32},
        {5, 5, 0},
        {0, 0xffffffffu, 0xffffffffu},
        {100, 250, 150},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(timer_ms_interval(row.old_tick, row.new_tick), row.expected) << row.old_tick << "->" << row.new_tick;
    }
}

}  // namespace
