// The receive watchdog against noise: the simulated I/O controller on its pseudo-terminal
// falls silent and only a stray frame-end byte comes now and then. The tick is in the test's
// hand; the rounds run in the link thread and in the test, under the global lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "board_root.h"
#include "iocsim_peer.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"
#include "timer_if.h"

static std::atomic<u32_t> fake_ms{1000};
static u32_t fake_tick() {
    return fake_ms.load();
}

static long pulses(const T_test_root& root) {
    const std::vector<std::string> log = root.pin_log();
    return std::count(log.begin(), log.end(), "write 1 set 0x01 clear 0x00");
}

TEST(StpNoise, AFrameEndWithoutAValidFrameDoesNotHoldTheResetBack) {
    T_test_root root;
    T_iocsim_peer sim(root.path());
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(sim.command("silent on").back(), "ok");
    timer_set_tick_source(fake_tick);
    ASSERT_EQ(pio_init(), e_err_ok);
    ASSERT_EQ(stp_init(), e_err_ok);
    const long before = pulses(root);
    // A '>' every third of the timeout, for more than the timeout.
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(sim.command("garbage 3e").back(), "ok");
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the byte reaches the port
        {
            threading_guard hold;
            stp_main();
        }
        fake_ms += STP_RX_TIMEOUT_MS / 3 + 1;
        {
            threading_guard hold;
            stp_main();
        }
    }
    EXPECT_GT(pulses(root), before) << "the I/O controller is reset although only noise came";
    threading_lock(); // the link thread stays off the port while the simulator goes
    timer_set_tick_source(nullptr);
}
