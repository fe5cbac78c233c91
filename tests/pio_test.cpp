/*
 * Checks the output pin driver and the slave reset pulse through the text log that a test root
 * keeps of pin writes. A test builds its own root first, since the driver calls act on the device
 * inside it, then calls pio_init and compares log lines in order. The last test removes the device
 * to see how start-up fails.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "board_root.h"
#include "pio_if.h"
#include "stp_if.h"

TEST(Pio, InitSetsLevelsDirectionAndLevelsAgain) {
    T_test_root root;
    ASSERT_EQ(pio_init(), e_err_ok);
    // 0x01 and 0xfe together cover all eight lines, so no level is left undefined before the
    // direction is set; 0xc7 makes bits 0, 1, 2, 6 and 7 outputs.
    const std::vector<std::string> expected = {"write 1 set 0x01 clear 0xfe", "direction 1 out 0xc7",
                                               "write 1 set 0x01 clear 0xfe"};
    EXPECT_EQ(root.pin_log(), expected);
}

TEST(Pio, SetTouchesOneLineAndRefusesUnknownIndexes) {
    T_test_root root;
    ASSERT_EQ(pio_init(), e_err_ok);
    struct {
        s16_t index;
        bool high;
        err_code_t rc;
        const char* line; // nullptr: nothing written
    } const rows[] = {
        {e_pio_out_beep, true, e_err_ok, "write 1 set 0x80 clear 0x00"},
        {e_pio_out_beep, false, e_err_ok, "write 1 set 0x00 clear 0x80"},
        {e_pio_out_ss_io, true, e_err_ok, "write 1 set 0x40 clear 0x00"},
        {e_pio_out_ss_boot_1, true, e_err_ok, "write 1 set 0x04 clear 0x00"},
        {5, true, e_err_range, nullptr},
        {-1, false, e_err_range, nullptr},
    };
    for (const auto& row : rows) {
        // The log keeps growing, init lines included, so each row is judged by what it adds: one
        // line, or none for a refused index.
        const size_t before = root.pin_log().size();
        EXPECT_EQ(row.high ? pio_set_1(row.index) : pio_set_0(row.index), row.rc) << row.index;
        const std::vector<std::string> log = root.pin_log();
        if (row.line == nullptr) {
            EXPECT_EQ(log.size(), before) << row.index;
        } else {
            ASSERT_EQ(log.size(), before + 1) << row.index;
            EXPECT_EQ(log.back(), row.line);
        }
    }
    // The stand-in answers reads with the levels written: reset high, beep low, io and boot 1 high.
    EXPECT_EQ(ssvpio_read_data(-1, 1), 0x01 | 0x40 | 0x04);
}

TEST(Pio, ResetPulseIsTenThousandLowWritesThenHighLoggedInTwoLines) {
    T_test_root root;
    ASSERT_EQ(pio_init(), e_err_ok);
    stp_reset_slave();
    stp_reset_slave();
    // The first low write of 0x01 is logged in full and the identical ones after it as one count,
    // hence the minus one.
    const std::vector<std::string> pulse = {"write 1 set 0x00 clear 0x02", "write 1 set 0x00 clear 0x04",
                                            "write 1 set 0x00 clear 0x01",
                                            "repeat " + std::to_string(STP_RESET_PULSE_WRITES - 1),
                                            "write 1 set 0x01 clear 0x00"};
    const std::vector<std::string> init = {"write 1 set 0x01 clear 0xfe", "direction 1 out 0xc7",
                                           "write 1 set 0x01 clear 0xfe"};
    std::vector<std::string> expected = init;
    for (int i = 0; i < 2; i++) {
        expected.insert(expected.end(), pulse.begin(), pulse.end());
    }
    EXPECT_EQ(root.pin_log(), expected);
}

TEST(PioDeathTest, MissingDeviceEndsTheProcess) {
    T_test_root root;
    unlink((root.path() + "/dev/ssvpio").c_str());
    // The call runs in a child process, so its exit doesn't end the test run; the empty pattern
    // accepts any error output.
    EXPECT_EXIT(pio_init(), testing::ExitedWithCode(1), "");
}
