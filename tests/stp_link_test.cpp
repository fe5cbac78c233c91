// The frame link against the simulated I/O controller over a pseudo-terminal.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "Hmi_Log_if.h"
#include "board_root.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"
#include "timer_if.h"

using Bytes = std::vector<u8_t>;

static std::mutex seen_mutex;
static std::vector<Bytes> seen; // payloads given to the test's client

static void on_frame(s16_t length, const u8_t* payload) {
    EXPECT_TRUE(threading_locked());
    std::lock_guard lock(seen_mutex);
    seen.emplace_back(payload, payload + length);
}

static bool seen_payload(const Bytes& payload) {
    std::lock_guard lock(seen_mutex);
    return std::find(seen.begin(), seen.end(), payload) != seen.end();
}

static std::string hex(const Bytes& bytes) {
    std::string out;
    char two[3];
    for (u8_t b : bytes) {
        snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Threads of this process named name, and descriptors open on a pseudo-terminal.
static int count_threads(const std::string& name) {
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            n++;
        }
    }
    closedir(dir);
    return n;
}

static int count_pty_fds() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        char target[256] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("/dev/pts/", 0) == 0) {
            n++;
        }
    }
    closedir(dir);
    return n;
}

// One board root, simulator and link per test program, started as the controller does.
class StpLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        debug_init();
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_register_client(&client_, on_frame), e_err_ok);
        ASSERT_EQ(stp_init(), e_err_ok);
    }
    static void TearDownTestSuite() {
        delete sim_;
        delete root_;
    }
    void SetUp() override {
        ASSERT_TRUE(sim_->ready());
        sim_->command("silent off");
        sim_->command("received"); // forget what earlier tests sent
    }
    static std::vector<std::string> received() { return sim_->command("received"); }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
    static s16_t client_;
};
T_test_root* StpLink::root_;
T_iocsim_peer* StpLink::sim_;
s16_t StpLink::client_ = -1;

// A model request answered with a model code made of frame marks: stuffing both ways.
static const Bytes c_model_request = {0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
static const Bytes c_model_answer = {0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x3C, 0x3E};

static void forget_seen() {
    std::lock_guard lock(seen_mutex);
    seen.clear();
}

TEST_F(StpLink, RoundTripThroughTheSimulator) {
    EXPECT_EQ(client_, 0);
    ASSERT_EQ(sim_->command("model 15932").back(), "ok 15932"); // 0x3E3C
    const Bytes payload = {0x02, 0x00, 0x3C, 0x3B, 0x3E, 0x3D, 0x00, 0x00, 0x06, 0x00};
    ASSERT_EQ(stp_tx(client_, static_cast<s16_t>(payload.size()), payload.data()), e_err_ok);
    ASSERT_EQ(stp_tx(client_, static_cast<s16_t>(c_model_request.size()), c_model_request.data()), e_err_ok);
    EXPECT_TRUE(wait_for([&] { return seen_payload(c_model_answer); }));
    EXPECT_EQ(received(),
              (std::vector<std::string>{"frame 0 " + hex(payload), "frame 0 " + hex(c_model_request), "ok"}));
}

TEST_F(StpLink, FramesQueuedTogetherLeaveInOrder) {
    std::vector<std::string> expected;
    {
        threading_guard hold; // no round runs while they are queued
        for (u8_t i = 0; i < 10; i++) {
            const Bytes payload = {i, 0, 0, 0, 0, 0, 0, 0, 0, i};
            ASSERT_EQ(stp_tx(client_, 10, payload.data()), e_err_ok);
            expected.push_back("frame 0 " + hex(payload));
        }
    }
    std::vector<std::string> got;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string& line : received()) {
            if (line != "ok") {
                got.push_back(line);
            }
        }
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
}

TEST_F(StpLink, OnlyGoodFramesForRegisteredClientsReachThem) {
    const Bytes marker = {0x55, 0x66};
    const Bytes split = {0x77, 0x88, 0x99, 0xAA};
    u8_t wire[64];
    const int length = stp_frame_encode_stuffed(0, split, wire);
    const std::string whole = hex(Bytes(wire, wire + length));
    // The simulator's own messages would cut the split frame: only the test's bytes go out.
    ASSERT_EQ(sim_->command("silent on").back(), "ok");
    const std::string rows[] = {
        "send 1 1234",                    // client 1 is not registered
        "send 7 1234",                    // no such client
        "garbage 3c0010000400000012",     // a frame cut short, restarted by the next '<'
        "garbage " + whole.substr(0, 14), // the first part of a frame ...
    };
    for (const std::string& row : rows) {
        EXPECT_EQ(sim_->command(row).back(), "ok") << row;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120)); // a link round or two between the parts
    EXPECT_EQ(sim_->command("garbage " + whole.substr(14)).back(), "ok");
    EXPECT_EQ(sim_->command("send 0 " + hex(marker)).back(), "ok");
    ASSERT_TRUE(wait_for([&] { return seen_payload(marker); }));
    std::lock_guard lock(seen_mutex);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), split) != seen.end());
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), Bytes{0x12, 0x34}) == seen.end());
}

TEST_F(StpLink, SilentSimulatorBringsAResetPulse) {
    auto pulses = [] {
        const std::vector<std::string> log = root_->pin_log();
        return std::count(log.begin(), log.end(), "write 1 set 0x01 clear 0x00");
    };
    const long before = pulses();
    ASSERT_EQ(sim_->command("silent on").back(), "ok");
    static std::atomic<u32_t> fake{0};
    {
        // Between two rounds: a frame still on the line in the middle of a round would
        // restart the watchdog at the fake time.
        threading_guard hold;
        fake = timer_get_ms_ticks() + STP_RX_TIMEOUT_MS * 2; // beyond any frame end seen so far
        timer_set_tick_source([] { return fake.load(); });
    }
    EXPECT_TRUE(wait_for([&] { return pulses() == before + 1; }));
    timer_set_tick_source(nullptr);
}

TEST_F(StpLink, StopAndRestartKeepClientsAndThread) {
    std::vector<std::string> logged;
    Hmi_log_set_sink([&](int, std::string_view text) { logged.emplace_back(text); });
    const int fds_before = count_pty_fds();
    for (int cycle = 0; cycle < 3; cycle++) {
        {
            threading_guard hold;
            stp_stop();
        }
        // Stopped: frames wait, and a full ring refuses, counted but logged once per period.
        const u32_t lost_before = stp_get_lost_tx_count();
        const Bytes payload(10, 0x21);
        int refused = 0;
        for (int i = 0; i < 100; i++) {
            refused += stp_tx(client_, 10, payload.data()) == e_err_range ? 1 : 0;
        }
        EXPECT_EQ(refused, 100 - (STP_TX_RING_SIZE - 1) / 24);
        EXPECT_EQ(stp_get_lost_tx_count(), lost_before + static_cast<u32_t>(refused));
        {
            threading_guard hold; // the menu functions restart the link with the lock held
            ASSERT_EQ(stp_init(), e_err_ok);
        }
    }
    Hmi_log_set_sink(nullptr);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) {
                                return line.find("transmit ring full") != std::string::npos;
                            }),
              1);
    wait_for([] { return count_threads("stp") > 0; }, 2000); // it names itself once it runs
    EXPECT_EQ(count_threads("stp"), 1);
    EXPECT_EQ(count_pty_fds(), fds_before);
    forget_seen();
    ASSERT_EQ(sim_->command("model 15932").back(), "ok 15932");
    ASSERT_EQ(stp_tx(client_, 10, c_model_request.data()), e_err_ok);
    EXPECT_TRUE(wait_for([&] { return seen_payload(c_model_answer); }));
    s16_t id = -1;
    for (int i = 1; i < STP_NO_OF_CLIENTS; i++) {
        EXPECT_EQ(stp_register_client(&id, nullptr), e_err_ok);
        EXPECT_EQ(id, i); // client 0 is still taken
    }
    EXPECT_EQ(stp_register_client(&id, nullptr), e_err_failure);
    EXPECT_EQ(id, -1);
}

static bool seen_input_scan() {
    std::lock_guard lock(seen_mutex);
    return std::any_of(seen.begin(), seen.end(), [](const Bytes& p) { return p.size() >= 10 && p[0] == 3; });
}

TEST_F(StpLink, ResetPulseRestartsTheSimulatorsProtocol) {
    const Bytes on = {0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00}; // output 3 on
    ASSERT_EQ(stp_tx(client_, 10, on.data()), e_err_ok);
    ASSERT_TRUE(wait_for([&] { return sim_->command("output 3").back().rfind("ok main=6 ", 0) == 0; }));
    stp_reset_slave();
    EXPECT_TRUE(wait_for([&] { return sim_->command("output 3").back().rfind("ok main=5 ", 0) == 0; }));
}

TEST_F(StpLink, LinkComesBackAfterTheSimulatorRestarts) {
    delete sim_;
    forget_seen();
    sim_ = new T_iocsim_peer(root_->path()); // a new pseudo-terminal behind "/dev/ttyAT2"
    ASSERT_TRUE(sim_->ready());
    // Silence for longer than the receive watchdog's limit, without waiting for it.
    static std::atomic<u32_t> fake{0};
    {
        threading_guard hold;
        fake = timer_get_ms_ticks() + STP_RX_TIMEOUT_MS * 2;
        timer_set_tick_source([] { return fake.load(); });
    }
    EXPECT_TRUE(wait_for(seen_input_scan, 20000));
    timer_set_tick_source(nullptr);
}
