// The receive watchdog on a line that never answers (no device at all), with the tick in
// the test's hand: rounds are run by the test itself under the global lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "board_root.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"
#include "timer_if.h"

static std::atomic<u32_t> fake_ms{0xFFFFF000u}; // wraps during the test
static u32_t fake_tick() {
    return fake_ms.load();
}

static long pulses(const T_test_root& root) {
    const std::vector<std::string> log = root.pin_log();
    return std::count(log.begin(), log.end(), "write 1 set 0x01 clear 0x00");
}

TEST(StpWatchdog, SilenceResetsAfterMoreThanTenSecondsAndAgain) {
    T_test_root root;
    timer_set_tick_source(fake_tick);
    ASSERT_EQ(pio_init(), e_err_ok);
    ASSERT_EQ(stp_init(), e_err_ok); // "/dev/ttyAT2" is missing: nothing is ever received
    struct {
        u32_t advance_ms;
        long pulses;
    } const steps[] = {
        {STP_RX_TIMEOUT_MS, 0}, {1, 1}, {STP_RX_TIMEOUT_MS, 1}, {1, 2}, {3 * STP_RX_TIMEOUT_MS, 3}};
    for (const auto& step : steps) {
        fake_ms += step.advance_ms;
        {
            threading_guard hold; // the link thread runs its rounds too: same tick, same decision
            stp_main();
        }
        EXPECT_EQ(pulses(root), step.pulses) << "after +" << step.advance_ms;
    }
    timer_set_tick_source(nullptr);
}
