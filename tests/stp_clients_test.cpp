// Which client a received frame reaches, through the real link and the simulator: only a
// registered one, never for the internal client or a free id. Its own program, so that the
// client ids are all free at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "board_root.h"
#include "iocsim_peer.h"
#include "pio_if.h"
#include "stp_if.h"

namespace {

using Bytes = std::vector<u8_t>;

std::mutex seen_mutex;
std::vector<std::pair<int, Bytes>> seen; // (client, payload) as the callbacks were given them

template <int id> void on_frame(s16_t length, const u8_t* payload) {
    std::lock_guard lock(seen_mutex);
    seen.emplace_back(id, Bytes(payload, payload + length));
}

std::vector<std::pair<int, Bytes>> seen_now() {
    std::lock_guard lock(seen_mutex);
    return seen;
}

TEST(StpClients, FramesReachRegisteredClientsOnly) {
    T_test_root root;
    T_iocsim_peer sim(root.path());
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(sim.command("silent on").back(), "ok"); // only the test's frames on the line
    ASSERT_EQ(pio_init(), e_err_ok);
    s16_t id = -1;
    ASSERT_EQ(stp_register_client(&id, on_frame<0>), e_err_ok);
    ASSERT_EQ(id, 0);
    ASSERT_EQ(stp_init(), e_err_ok);

    // Sent before client 1 exists, and to the internal client: nobody gets them. The
    // marker to client 0 comes after them on the line.
    for (const char* row : {"send 1 1111", "send 255 aa00", "send 0 0001"}) {
        ASSERT_EQ(sim.command(row).back(), "ok") << row;
    }
    ASSERT_TRUE(wait_for([] { return seen_now().size() >= 1; }));
    ASSERT_EQ(stp_register_client(&id, on_frame<1>), e_err_ok);
    ASSERT_EQ(id, 1);
    for (const char* row : {"send 1 2222", "send 255 aa00", "send 0 0002"}) {
        ASSERT_EQ(sim.command(row).back(), "ok") << row;
    }
    ASSERT_TRUE(wait_for([] { return seen_now().size() >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a round or two for strays
    const std::vector<std::pair<int, Bytes>> expected = {
        {0, {0x00, 0x01}}, {1, {0x22, 0x22}}, {0, {0x00, 0x02}}};
    EXPECT_EQ(seen_now(), expected);
}

} // namespace
