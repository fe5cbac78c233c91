// Touch calibration: the fit of four points, the reading of one press, and whole calibrations
// through the touch device's stand-in (a FIFO of text samples in a fresh board root) with the
// board's remount and init-script stand-ins, down to the bytes of the calibration file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Tscalib_if.h"
#include "threading_if.h"

namespace fs = std::filesystem;

namespace {

// ---- The fit ------------------------------------------------------------------------------

struct T_raw {
    int x, y;
};
// Corner j here belongs to raw[j] in the tables below, so the raw points must be listed in this
// same order round the screen.
constexpr int c_screen[4][2] = {{50, 50}, {750, 50}, {750, 430}, {50, 430}};
// The targets of the six steps: the corners, then the first and the third as checks.
constexpr int c_steps[6][2] = {{50, 50}, {750, 50}, {750, 430}, {50, 430}, {50, 50}, {750, 430}};

// Pairs each raw point with its screen corner; the coefficients in a start at zero and are left
// for perform_calibration to fill.
T_Hmi_tscalib_points points(const T_raw (&raw)[4]) {
    T_Hmi_tscalib_points p{};
    for (int j = 0; j < 4; j++) {
        p.x[j] = raw[j].x;
        p.y[j] = raw[j].y;
        p.xfb[j] = c_screen[j][0];
        p.yfb[j] = c_screen[j][1];
    }
    return p;
}

// Where the touch library puts a raw point with coefficients a.
void map(const int* a, int x, int y, double* sx, double* sy) {
    *sx = (a[0] + static_cast<double>(a[1]) * x + static_cast<double>(a[2]) * y) / a[6];
    *sy = (a[3] + static_cast<double>(a[4]) * x + static_cast<double>(a[5]) * y) / a[6];
}

// Checks the fit by mapping the raw corners back through its coefficients. In the scaled row, x
// runs 300 to 3100 over 700 pixels, 4 raw units per pixel, and y runs 500 to 2780 over 380 pixels,
// 6 per pixel. That makes a[1] about 65536 / 4 = 16384.
TEST(TscalibFit, MapsEveryRawCornerOntoItsTarget) {
    const struct {
        const char* label;
        T_raw raw[4];
    } rows[] = {
        {"raw is the screen", {{50, 50}, {750, 50}, {750, 430}, {50, 430}}},
        {"scaled and shifted", {{300, 500}, {3100, 500}, {3100, 2780}, {300, 2780}}},
        {"axes mirrored", {{3900, 3800}, {200, 3800}, {200, 250}, {3900, 250}}},
        {"axes swapped", {{500, 300}, {500, 3100}, {2780, 3100}, {2780, 300}}},
        {"a little skewed", {{310, 480}, {3090, 530}, {3120, 2800}, {290, 2760}}},
    };
    for (const auto& r : rows) {
        T_Hmi_tscalib_points p = points(r.raw);
        ASSERT_TRUE(perform_calibration(&p)) << r.label;
        EXPECT_EQ(p.a[6], 65536) << r.label;
        // Four points, three unknowns per axis: a skewed set is fitted, not hit exactly.
        const double tolerance = std::string(r.label) == "a little skewed" ? 15.0 : 1.0;
        for (int j = 0; j < 4; j++) {
            double sx = 0, sy = 0;
            map(p.a, r.raw[j].x, r.raw[j].y, &sx, &sy);
            EXPECT_NEAR(sx, c_screen[j][0], tolerance) << r.label << " corner " << j;
            EXPECT_NEAR(sy, c_screen[j][1], tolerance) << r.label << " corner " << j;
        }
    }
    // With raw equal to screen, each axis depends on its own coordinate with factor 1, which is
    // 65536 after scaling, and the cross terms vanish. A slack of 2 moves a point at x = 750 by
    // about 0.02 pixels.
    T_Hmi_tscalib_points same = points({{50, 50}, {750, 50}, {750, 430}, {50, 430}});
    perform_calibration(&same);
    EXPECT_NEAR(same.a[1], 65536, 2);
    EXPECT_NEAR(same.a[5], 65536, 2);
    EXPECT_NEAR(same.a[2], 0, 2);
    EXPECT_NEAR(same.a[4], 0, 2);
}

// Points that coincide or lie on one line do not fix the three unknowns per axis, so the fit must
// refuse them.
TEST(TscalibFit, DegeneratePointsGiveNoCalibration) {
    const struct {
        const char* label;
        T_raw raw[4];
    } rows[] = {
        {"all the same point", {{400, 400}, {400, 400}, {400, 400}, {400, 400}}},
        {"on one line", {{100, 100}, {200, 200}, {300, 300}, {400, 400}}},
        {"two points twice", {{100, 100}, {900, 900}, {100, 100}, {900, 900}}},
    };
    for (const auto& r : rows) {
        T_Hmi_tscalib_points p = points(r.raw);
        // A marker value: if the fit wrote a coefficient to a[0] before noticing the bad points,
        // 77 would be gone.
        p.a[0] = 77;
        EXPECT_FALSE(perform_calibration(&p)) << r.label;
        EXPECT_EQ(p.a[0], 77) << r.label << ": unchanged";
    }
}

// ---- One press ----------------------------------------------------------------------------

// Answers its samples in turn; a negative pressure is a read error, past the end it times out.
class T_script_source : public T_backlight_ts_source {
  public:
    explicit T_script_source(std::vector<std::vector<int>> samples) : samples_(std::move(samples)) {}
    // Ignores the timeout and answers at once, so the rows that run out of samples need no real
    // waiting.
    int wait(u32_t) override { return next_ < samples_.size() ? 1 : 0; }
    int read(T_backlight_ts_sample* p) override {
        // The index moves on before the error check, so a failing read counts in read_count too.
        // Reading past the end without a successful wait makes at() throw.
        const std::vector<int>& s = samples_.at(next_++);
        // Tested while still an int, because a negative pressure converted to u32_t would turn
        // into a large positive one.
        if (s[2] < 0) {
            return -5;
        }
        *p = {s[0], s[1], static_cast<u32_t>(s[2])};
        return 1;
    }
    size_t read_count() const { return next_; }

  private:
    std::vector<std::vector<int>> samples_;
    size_t next_ = 0;
};

TEST(TscalibPress, TheMedianOfThePressedSamples) {
    // 100 samples at x = 10 and 30 at x = 1000: the median is 10, whereas a mean would give about
    // 238. With the release this makes 131 samples, and all of them must be read although there
    // are more than 128.
    std::vector<std::vector<int>> long_press;
    for (int i = 0; i < 130; i++) {
        long_press.push_back({i < 100 ? 10 : 1000, 20, 50}); // the last 30 share one place
    }
    long_press.push_back({0, 0, 0});
    // In the even row the sorted x values are 10, 20, 31, 40, so the middle two give (20 + 31) / 2
    // = 25 in whole numbers; y gives (71 + 80) / 2 = 75.
    const struct {
        const char* label;
        std::vector<std::vector<int>> samples;
        bool ok;
        int x, y;
    } rows[] = {
        {"odd count", {{10, 90, 5}, {30, 70, 5}, {20, 80, 5}, {999, 999, 0}}, true, 20, 80},
        {"even count: mean of the middle two", {{10, 90, 5}, {40, 60, 5}, {20, 80, 5}, {31, 71, 5}, {0, 0, 0}}, true,
         25, 75},
        {"lifted samples before the press", {{1, 1, 0}, {2, 2, 0}, {100, 200, 9}, {0, 0, 0}}, true, 100, 200},
        {"release sample not counted", {{100, 200, 9}, {102, 202, 9}, {4000, 4000, 0}}, true, 101, 201},
        {"more than 128 samples", long_press, true, 10, 20},
        {"read error before the press", {{100, 200, -1}}, false, 0, 0},
        {"read error in the press", {{100, 200, 9}, {100, 200, -1}}, false, 0, 0},
        {"no touch in time", {{1, 1, 0}}, false, 0, 0},
        {"no release in time", {{100, 200, 9}}, false, 0, 0},
    };
    for (const auto& r : rows) {
        T_script_source source(r.samples);
        int x = -1, y = -1;
        EXPECT_EQ(getxy(source, 1000, &x, &y) == TRUE, r.ok) << r.label;
        if (r.ok) {
            EXPECT_EQ(x, r.x) << r.label;
            EXPECT_EQ(y, r.y) << r.label;
            // A sample left unread would be taken as part of the next press, so the release itself
            // must have been consumed.
            EXPECT_EQ(source.read_count(), r.samples.size()) << r.label << ": read up to the release";
        }
    }
}

// ---- Whole calibrations in a board root ---------------------------------------------------

// Raw panel coordinates of a screen point: the panel's own scale and offset.
T_raw raw_of(int sx, int sy) {
    // Four raw units per pixel in x and six in y: screen (750, 430) becomes 300 + 4 * 700 = 3100
    // and 500 + 6 * 380 = 2780.
    return {300 + 4 * (sx - 50), 500 + 6 * (sy - 50)};
}

// Gives each test a new board root and closes the calibration afterwards, so neither files nor an
// open device reach the next test. A test calls open_page first, then touch once per step; touch
// queues the samples before the call that reads them.
class Tscalib : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the Xs in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/tscalibtest.XXXXXX";
        root = mkdtemp(tmpl);
        const std::string cmd = std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        // Values inherited from the caller's environment could point the calibration at another
        // file or device than those in this root.
        unsetenv("TSLIB_CALIBFILE");
        unsetenv("TSLIB_TSDEVICE");
    }
    void TearDown() override {
        Hmi_Tscalib_close();
        if (panel >= 0)
            close(panel);
        unsetenv("CORVANTA_ROOT");
        unsetenv("TSLIB_CALIBFILE");
        fs::remove_all(root);
    }
    // Opens the calibration page: the device is opened and step 0 shown.
    T_Hmi_tscalib_descriptor open_page() {
        T_Hmi_tscalib_descriptor d{};
        // This call must come before the open below: a FIFO opened write-only with O_NONBLOCK
        // fails while nobody has it open for reading.
        EXPECT_EQ(Hmi_Tscalib_get_descriptor(e_tscalib_val, &d), e_err_ok);
        // The descriptor is kept when a test opens the page again, as the loop over check touches
        // does.
        if (panel < 0)
            panel = open((root / "dev/input/event0.raw").c_str(), O_WRONLY | O_NONBLOCK);
        return d;
    }
    // A finger on the panel at raw (x, y), held for three samples, then lifted.
    void press(T_raw r) {
        std::ostringstream s;
        // The x values are r.x - 1, r.x and r.x + 1, so the median is exactly r.x: for 300 the
        // samples are 299, 300 and 301.
        for (int i = 0; i < 3; i++)
            s << r.x + i - 1 << " " << r.y << " 120\n";
        s << r.x << " " << r.y << " 0\n";
        const std::string text = s.str();
        // The whole press goes out in one write, release included, so a reader that starts later
        // finds it complete in the FIFO.
        ASSERT_EQ(write(panel, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    err_code_t touch(T_raw r, T_Hmi_item* p_popup) {
        press(r);
        return Hmi_Tscalib_set_value(e_tscalib_val, 0, 0, p_popup);
    }
    s16_t step() {
        T_Hmi_tscalib_sample s{};
        Hmi_Tscalib_get_value(e_tscalib_val, &s);
        return s.index;
    }
    // One entry per logged call, name and argument parted by a tab. A log that does not exist
    // gives an empty list, which stands for no calls.
    std::vector<std::string> calls() {
        std::ifstream in(root / "var/log/calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // A missing file reads as an empty string. Binary mode and the stream copy keep the zero byte
    // at the end, which the size check relies on.
    std::string file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The four corners, each answered 13.
    void four_corners() {
        // 13 is the answer while further steps remain; the sixth touch gives 0 when the
        // calibration succeeds.
        for (int j = 0; j < 4; j++) {
            T_Hmi_item popup{};
            ASSERT_EQ(touch(raw_of(c_screen[j][0], c_screen[j][1]), &popup), 13) << "corner " << j;
            EXPECT_EQ(popup.id, e_no_item);
        }
    }
    fs::path root;
    int panel = -1;
    // Constructed before SetUp runs and destroyed after TearDown, so the test thread holds the
    // global lock throughout; the last test depends on this.
    threading_guard hold;
};

TEST_F(Tscalib, SixTouchesWriteTheFileAndRestartTheDisplay) {
    const T_Hmi_tscalib_descriptor d = open_page();
    EXPECT_STREQ(d.name, "Touch Calibration");
    EXPECT_EQ(d.this_.id, e_tscalib_val);
    EXPECT_EQ(d.this_.type, e_item_type_tscalib);
    EXPECT_EQ(d.value.index, 0);
    EXPECT_EQ(d.value.x, 50);
    EXPECT_EQ(d.value.y, 50);
    // An old, longer file is replaced whole.
    std::ofstream(root / "etc/pointercal") << std::string(200, '9');

    for (int j = 0; j < 6; j++) {
        T_Hmi_tscalib_sample s{};
        // Read before the touch, because an accepted touch moves on to the next step.
        Hmi_Tscalib_get_value(e_tscalib_val, &s);
        EXPECT_EQ(s.index, j);
        EXPECT_EQ(s.x, c_steps[j][0]);
        EXPECT_EQ(s.y, c_steps[j][1]);
        T_Hmi_item popup{};
        const T_raw r = raw_of(c_steps[j][0], c_steps[j][1]);
        // The two check touches land 60 and 100 raw units off, still within the limit. If they
        // took the place of corners in the fit, the mapping below would miss its tolerance of one
        // pixel, since 60 raw units in x are 15 pixels.
        EXPECT_EQ(touch({r.x + (j >= 4 ? 60 : 0), r.y - (j >= 4 ? 100 : 0)}, &popup), j < 5 ? 13 : 0) << "step " << j;
    }
    EXPECT_EQ(step(), 0);

    const std::string text = file(root / "etc/pointercal");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0') << "one zero byte ends the file";
    int c[7] = {};
    char rest = 0;
    // The extra %c catches anything after the seventh number: a result of 8 would mean a trailing
    // character such as a newline before the zero byte.
    ASSERT_EQ(sscanf(text.c_str(), "%d %d %d %d %d %d %d%c", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &rest), 7)
        << text;
    // Seven numbers, six single separators and the zero byte, so each number counts its digits
    // plus one. Remains of the old 200 bytes would make the file longer.
    EXPECT_EQ(text.size(), std::to_string(c[0]).size() + 1 + std::to_string(c[1]).size() + 1 +
                               std::to_string(c[2]).size() + 1 + std::to_string(c[3]).size() + 1 +
                               std::to_string(c[4]).size() + 1 + std::to_string(c[5]).size() + 1 +
                               std::to_string(c[6]).size() + 1);
    EXPECT_EQ(c[6], 65536);
    // The file's order a1 a2 a0 a4 a5 a3 a6, as the touch library reads it.
    const int a[7] = {c[2], c[0], c[1], c[5], c[3], c[4], c[6]};
    for (int j = 0; j < 4; j++) {
        const T_raw r = raw_of(c_screen[j][0], c_screen[j][1]);
        double sx = 0, sy = 0;
        map(a, r.x, r.y, &sx, &sy);
        EXPECT_NEAR(sx, c_screen[j][0], 1.0);
        EXPECT_NEAR(sy, c_screen[j][1], 1.0);
    }
    // The order is part of the check: writable first, then both restarts, and read-only again at
    // the very end.
    EXPECT_EQ(calls(), (std::vector<std::string>{"remount\trw", "x-server.sh\trestart", "web-browser.sh\trestart",
                                                 "remount\tro"}));
    EXPECT_EQ(file(root / "var/run/remount.state"), "ro\n");
    EXPECT_EQ((fs::status(root / "etc/pointercal").permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    T_Hmi_item popup{};
    // No press is queued here, so the call has to fail at once on the closed device instead of
    // waiting for a touch.
    EXPECT_EQ(Hmi_Tscalib_set_value(e_tscalib_val, 0, 0, &popup), e_err_failure) << "the device was released";
    EXPECT_EQ(popup.id, e_popup_touch_calibration_error);
}

// The limit applies in raw units and to each axis by itself: (-100, 100) passes although the point
// is about 141 units away, while 101 on one axis fails.
TEST_F(Tscalib, ACheckTouchMayMissBy100AndNoMore) {
    const struct {
        const char* label;
        int step;
        int dx, dy;
        err_code_t rc;
    } rows[] = {
        {"first check 101 off in x", 4, 101, 0, e_err_failure},
        {"first check 101 off in y", 4, 0, -101, e_err_failure},
        {"first check 100 off in both", 4, -100, 100, 13},
        {"second check 101 off in x", 5, -101, 0, e_err_failure},
        {"second check 101 off in y", 5, 0, 101, e_err_failure},
    };
    for (const auto& r : rows) {
        // The step 4 rows leave the calibration waiting for its second check, so opening the page
        // has to start again at step 0. Otherwise the next row's first corner would be judged
        // against the wrong target.
        open_page();
        four_corners();
        if (r.step == 5) {
            T_Hmi_item popup{};
            ASSERT_EQ(touch(raw_of(50, 50), &popup), 13);
        }
        const T_raw target = raw_of(c_steps[r.step][0], c_steps[r.step][1]);
        T_Hmi_item popup{};
        EXPECT_EQ(touch({target.x + r.dx, target.y + r.dy}, &popup), r.rc) << r.label;
        if (r.rc == e_err_failure) {
            EXPECT_EQ(popup.id, e_popup_touch_calibration_error) << r.label;
            EXPECT_EQ(popup.type, e_item_type_popup_menu) << r.label;
            EXPECT_EQ(step(), r.step) << r.label << ": the step stays";
            // The device stays open: the same check touched well passes.
            EXPECT_EQ(touch(target, &popup), r.step == 4 ? 13 : 0) << r.label;
        }
    }
    EXPECT_FALSE(fs::exists(root / "etc/pointercal.new"));
}

TEST_F(Tscalib, CornersOnOneLineWriteNothing) {
    open_page();
    T_Hmi_item popup{};
    // Both checks pass because each touch equals the corner it is compared with. The fault shows
    // when the fit runs after the sixth touch, so five touches still answer 13.
    for (int j = 0; j < 6; j++) {
        ASSERT_EQ(touch({400, 400}, &popup), j < 5 ? 13 : e_err_failure) << "step " << j;
    }
    EXPECT_EQ(popup.id, e_popup_touch_calibration_error);
    EXPECT_FALSE(fs::exists(root / "etc/pointercal"));
    EXPECT_TRUE(calls().empty()) << "no remount, no restart";
    // Unlike a missed check, which can be repeated, a failed fit ends the calibration, and a
    // further touch fails without a press.
    EXPECT_EQ(Hmi_Tscalib_set_value(e_tscalib_val, 0, 0, &popup), e_err_failure) << "calibration over";
}

TEST_F(Tscalib, AFileThatCannotBeWrittenIsAFailure) {
    // The path is taken below the board root, where the directory does not exist, so creating the
    // file fails after the remount to writable.
    setenv("TSLIB_CALIBFILE", "/etc/missing/pointercal", 1);
    EXPECT_EQ(Hmi_Tscalib_file(), root.string() + "/etc/missing/pointercal");
    open_page();
    four_corners();
    T_Hmi_item popup{};
    ASSERT_EQ(touch(raw_of(50, 50), &popup), 13);
    EXPECT_EQ(touch(raw_of(750, 430), &popup), e_err_failure);
    EXPECT_EQ(popup.id, e_popup_touch_calibration_error);
    // The root goes back to read-only even though the write failed.
    EXPECT_EQ(calls(), (std::vector<std::string>{"remount\trw", "remount\tro"})) << "no restart without a file";
}

TEST_F(Tscalib, WithoutADeviceEveryTouchFailsSafely) {
    T_Hmi_item popup{};
    // Makes sure no device is open, so the first call shows what a touch does before the page has
    // been opened.
    Hmi_Tscalib_close();
    EXPECT_EQ(Hmi_Tscalib_set_value(e_tscalib_val, 0, 0, &popup), e_err_failure) << "before the page";
    EXPECT_EQ(popup.id, e_popup_touch_calibration_error);
    // With the device node gone the open itself fails, and the touch after the page must again
    // give the error popup instead of waiting.
    fs::remove(root / "dev/input/event0.raw");
    EXPECT_EQ(Hmi_Tscalib_init(), e_err_failure);
    T_Hmi_tscalib_descriptor d{};
    EXPECT_EQ(Hmi_Tscalib_get_descriptor(e_tscalib_val, &d), e_err_ok) << "the page shows the first target anyway";
    EXPECT_EQ(d.value.index, 0);
    EXPECT_EQ(Hmi_Tscalib_set_value(e_tscalib_val, 0, 0, &popup), e_err_failure);
    EXPECT_EQ(popup.id, e_popup_touch_calibration_error);
}

TEST_F(Tscalib, ThePanelIsAwaitedWithoutTheGlobalLock) {
    open_page();
    std::atomic<bool> free_while_waiting{false};
    // The finger waits 100 ms so that the main thread is already inside the set call, then notes
    // whether the lock is free before it presses. The page is opened beforehand because press
    // needs the panel descriptor.
    std::thread finger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        free_while_waiting = threading_locked() == FALSE;
        press(raw_of(50, 50));
    });
    T_Hmi_item popup{};
    // EXPECT and not ASSERT: returning early here would destroy a thread that has not been joined,
    // which ends the program.
    EXPECT_EQ(Hmi_Tscalib_set_value(e_tscalib_val, 0, 0, &popup), 13);
    // Joined before the flag is checked, so the finger's note has surely been written.
    finger.join();
    EXPECT_TRUE(free_while_waiting);
    EXPECT_TRUE(threading_held_by_self()) << "held again on return";
}

} // namespace
