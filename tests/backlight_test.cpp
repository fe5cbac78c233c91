// The touch thread: samples from a scripted source and from the board root's FIFO stand-in;
// the beeper's clicks are read from the pin driver stand-in's log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backlight_if.h"
#include "board_root.h"
#include "iocsim_peer.h"
#include "pio_if.h"
#include "threading_if.h"

namespace {

const std::string c_beep_high = "write 1 set 0x80 clear 0x00";
const std::string c_beep_low = "write 1 set 0x00 clear 0x80";

std::atomic<int> s_releases{0};
std::atomic<int> s_unlocked_releases{0};

void count_release() {
    s_releases++;
    if (!threading_locked()) {
        s_unlocked_releases++;
    }
}

// Answers the scripted results in turn: a pressure, or a read error for a negative entry.
class T_script_source : public T_backlight_ts_source {
  public:
    explicit T_script_source(std::vector<int> script) : script_(std::move(script)) {}
    int read(T_backlight_ts_sample* p_sample) override {
        const int entry = script_.at(next_++);
        if (entry < 0) {
            return entry;
        }
        *p_sample = {400, 240, static_cast<u32_t>(entry)};
        return 1;
    }

  private:
    std::vector<int> script_;
    size_t next_ = 0;
};

class Touch : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/dev/input");
        ASSERT_EQ(pio_init(), e_err_ok);
    }
    static void TearDownTestSuite() { delete root_; }
    void SetUp() override {
        backlight_reset();
        backlight_set_release_hook(count_release);
        s_releases = 0;
        s_unlocked_releases = 0;
        unsetenv("TSLIB_TSDEVICE");
    }
    void TearDown() override { backlight_set_release_hook(nullptr); }

    // Clicks logged since the mark: a high write followed by a low write of the beeper.
    static int clicks_since(size_t mark) {
        const std::vector<std::string> log = root_->pin_log();
        int clicks = 0;
        for (size_t k = mark; k + 1 < log.size(); k++) {
            clicks += log[k] == c_beep_high && log[k + 1] == c_beep_low;
        }
        return clicks;
    }

    static T_test_root* root_;
};
T_test_root* Touch::root_;

TEST_F(Touch, OneClickAndOneSessionCallPerTouch) {
    struct T_case {
        const char* label;
        std::vector<int> pressures;
        int clicks;
    };
    const T_case cases[] = {
        {"press, hold, release, release", {200, 180, 190, 0, 0}, 1},
        {"a tap", {200, 0}, 1},
        {"two touches", {200, 0, 0, 150, 0}, 2},
        {"held without release", {200, 200, 200}, 0},
        {"a release without a press seen", {0, 0}, 0},
    };
    for (const T_case& c : cases) {
        backlight_reset();
        s_releases = 0;
        const size_t mark = root_->pin_log().size();
        T_script_source source(c.pressures);
        for (size_t k = 0; k < c.pressures.size(); k++) {
            EXPECT_EQ(backlight_ts_step(source), 0u) << c.label;
        }
        EXPECT_EQ(clicks_since(mark), c.clicks) << c.label;
        EXPECT_EQ(s_releases.load(), c.clicks) << c.label;
    }
    EXPECT_EQ(s_unlocked_releases.load(), 0) << "the sessions are told under the global lock";
}

TEST_F(Touch, ReadErrorsAreBackedOff) {
    // Errors in a row pause longer and longer up to the bound; a good read ends the row.
    T_script_source source({-5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, 200, -5, 0});
    std::vector<u32_t> pauses;
    for (int k = 0; k < 14; k++) {
        pauses.push_back(backlight_ts_step(source));
    }
    const std::vector<u32_t> want = {10, 20, 40, 80, 160, 320, 640, 1280, 2000, 2000, 2000, 0, 10, 0};
    EXPECT_EQ(pauses, want);
    EXPECT_EQ(s_releases.load(), 1) << "a touch between errors still counts";
}

TEST_F(Touch, NoDeviceNoThread) {
    const size_t mark = root_->pin_log().size();
    setenv("TSLIB_TSDEVICE", "/dev/input/event9", 1);
    EXPECT_EQ(backlight_init(), e_err_failure);
    EXPECT_EQ(clicks_since(mark), 0);
}

TEST_F(Touch, DeviceNameFromTheEnvironment) {
    EXPECT_STREQ(backlight_ts_device(), "/dev/input/event0");
    const std::string other = root_->path() + "/dev/input/touch";
    ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
    setenv("TSLIB_TSDEVICE", "/dev/input/touch", 1);
    EXPECT_STREQ(backlight_ts_device(), "/dev/input/touch");
    EXPECT_EQ(backlight_ts_init(), e_err_ok);
    unsetenv("TSLIB_TSDEVICE");
    EXPECT_EQ(backlight_ts_init(), e_err_failure) << "no default device in the root yet";
}

// Last: the thread it starts reads the FIFO until the program ends.
TEST_F(Touch, ReleaseThroughTheStandInReachesTheBeeper) {
    const std::string fifo = root_->path() + "/dev/input/event0";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const size_t mark = root_->pin_log().size();
    ASSERT_EQ(backlight_init(), e_err_ok);
    {
        // A writer as a panel driver would be: samples of one touch, and a broken line.
        FILE* panel = fopen(fifo.c_str(), "w");
        ASSERT_NE(panel, nullptr);
        fputs("400 240 200\nnot a sample\n401 241 180\n401 241 0\n401 241 0\n", panel);
        fclose(panel);
    }
    EXPECT_TRUE(wait_for([&] { return s_releases.load() == 1; }, 5000));
    EXPECT_EQ(clicks_since(mark), 1);
    {
        FILE* panel = fopen(fifo.c_str(), "w"); // a second writer: the stream goes on
        ASSERT_NE(panel, nullptr);
        fputs("10 10 90\n10 10 0\n", panel);
        fclose(panel);
    }
    EXPECT_TRUE(wait_for([&] { return s_releases.load() == 2; }, 5000));
    EXPECT_EQ(clicks_since(mark), 2);
}

} // namespace
