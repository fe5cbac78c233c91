// The simulated I/O controller itself: its parts driven with the test's own clock and files,
// and the program as a peer on its control socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "board_root.h"
#include "iocsim.h"
#include "iocsim_peer.h"

namespace {

// A simulator whose serial line is one end of a socket pair; the test reads the other.
class SimParts : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, line_), 0);
        sim_.master = line_[0];
        sim_.eeprom_path = root_.path() + "/iocsim.dat";
        sim_.pin_path = root_.path() + "/dev/ssvpio";
        stp_rx_reset(&sim_.rx);
        stp_rx_reset(&wire_);
        iocsim_restart(sim_);
    }
    void TearDown() override {
        close(line_[0]);
        close(line_[1]);
    }
    // Input-scan messages of analogue input 0 on the line since the last call.
    int scans() {
        int n = 0;
        u8_t buf[4096];
        ssize_t got;
        while ((got = read(line_[1], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < got; i++) {
                std::span<u8_t> frame = stp_rx_byte(&wire_, buf[i]);
                if (frame.empty()) {
                    continue;
                }
                T_stp_frame f;
                if (stp_frame_check(frame.first(static_cast<size_t>(stp_unstuff(frame))), &f) &&
                    f.payload[0] == TYPE_A_IN && f.payload[2] == 0 && f.payload[3] == 0) {
                    n++;
                }
            }
        }
        return n;
    }
    void log_pins(const std::string& lines) { std::ofstream(sim_.pin_path, std::ios::app) << lines; }

    T_test_root root_;
    int line_[2] = {-1, -1};
    T_iocsim sim_;
    T_stp_rx wire_{};
};

TEST_F(SimParts, ScansKeepTheirRateWhenPassesComeLate) {
    // The poll loop comes round every 20 ms or so, never exactly on a due time.
    int n = 0;
    for (unsigned long long now = 1000; now < 11000; now += 21) {
        iocsim_tick(sim_, now);
        n += scans();
    }
    EXPECT_NEAR(n, 100, 1); // ten a second; scheduling from each late pass gives 95
}

TEST_F(SimParts, NextDueTime) {
    struct {
        unsigned long long due, now, next;
    } const rows[] = {
        {1000, 1000, 1100},                     // on time
        {1000, 1040, 1100},                     // late: the next stays on the grid
        {1000, 1099, 1100}, {1000, 1100, 1200}, // a whole period missed: from now
        {0, 5000, 5100},                        // first scan, or after a new period
    };
    for (const auto& row : rows) {
        EXPECT_EQ(iocsim_next_due(row.due, 100, row.now), row.next) << row.due << " " << row.now;
    }
}

TEST_F(SimParts, ResetLineHoldsTheFirmwareAndItsRisingEdgeRestartsIt) {
    const std::string low = "write 1 set 0x00 clear 0x01\n", high = "write 1 set 0x01 clear 0x00\n";
    log_pins(low + high); // before the simulator looked: history, no pulse
    iocsim_watch_pins(sim_);
    sim_.outputs[3].main = 6;
    sim_.outputs[3].writes = 1;
    struct {
        const char* label;
        std::string lines;
        bool in_reset;
        int16_t main; // output 3's mode afterwards
    } const rows[] = {
        {"other pins", "write 1 set 0x80 clear 0x00\nwrite 1 set 0x00 clear 0x06\ndirection 1 out 0xc7\n",
         false, 6},
        {"other port", "write 2 set 0x00 clear 0x01\nwrite 2 set 0x01 clear 0x00\n", false, 6},
        {"reset low", low + "repeat 9999\n", true, 6},
        {"half a line", "write 1 set 0x01", true, 6},
        {"rest of the line: high", " clear 0x00\n", false, MODE_OFF},
        {"high again is no pulse", high, false, 6},
    };
    for (const auto& row : rows) {
        if (row.main == 6) {
            sim_.outputs[3].main = 6;
        }
        log_pins(row.lines);
        iocsim_watch_pins(sim_);
        EXPECT_EQ(sim_.in_reset, row.in_reset) << row.label;
        EXPECT_EQ(sim_.outputs[3].main, row.main) << row.label;
    }
    // Held in reset it sends nothing.
    log_pins(low);
    iocsim_watch_pins(sim_);
    scans();
    iocsim_tick(sim_, 50000);
    EXPECT_EQ(scans(), 0);
    log_pins(high);
    iocsim_watch_pins(sim_);
    iocsim_tick(sim_, 50100);
    EXPECT_EQ(scans(), 1);
}

// A control client that sends commands and never reads their answers.
int flooding_client(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    std::string text;
    while (text.size() < 600 * 1024) {
        text += "stats\n";
    }
    size_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (sent < text.size() && std::chrono::steady_clock::now() < end) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN) {
            break; // dropped by the simulator
        } else {
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
    return fd;
}

TEST(SimProgram, ControlClientThatStopsReadingIsDroppedAndTheRestGoesOn) {
    T_test_root root;
    T_iocsim_peer sim(root.path());
    ASSERT_TRUE(sim.ready());
    const std::string before = sim.command("stats").back();
    int flood = flooding_client(root.path() + "/var/run/iocsim.sock");
    ASSERT_GE(flood, 0);
    EXPECT_EQ(sim.command("ping").back(), "ok"); // answered within the peer's 5 s
    // The serial side went on sending its scans.
    EXPECT_TRUE(wait_for([&] { return sim.command("stats").back() != before; }, 2000));
    // The flooding client's connection was closed by the simulator.
    char c;
    ssize_t n;
    const bool closed = wait_for(
        [&] {
            while ((n = recv(flood, &c, 1, MSG_DONTWAIT)) > 0) {
            }
            return n == 0 || (n < 0 && errno != EAGAIN);
        },
        5000);
    EXPECT_TRUE(closed);
    close(flood);
}

} // namespace
