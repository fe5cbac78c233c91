// The serial port's settings on a pseudo-terminal of the test's own, left cooked as a new
// terminal is, so that only the controller's settings can make it raw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "board_root.h"
#include "uart_if.h"

namespace {

struct T_pty {
    int master = -1;
    std::string slave;
    T_pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~T_pty() { close(master); }
};

TEST(Uart, PortIsSetRawAtItsSpeedAndRestoredOnClose) {
    T_test_root root;
    struct {
        u32_t baud;
        speed_t code;
    } const rows[] = {{115200, B115200}, {9600, B9600}, {57600, B57600}, {12345, B115200}};
    for (const auto& row : rows) {
        T_pty pty;
        const std::string link = root.path() + "/dev/ttyAT2";
        unlink(link.c_str());
        ASSERT_EQ(symlink(pty.slave.c_str(), link.c_str()), 0);
        s16_t handle = -1, fd = -1;
        ASSERT_EQ(uart_init(&handle, &fd, "/dev/ttyAT2", row.baud), e_err_ok) << row.baud;
        struct termios tio;
        ASSERT_EQ(tcgetattr(fd, &tio), 0);
        EXPECT_EQ(tio.c_iflag, static_cast<tcflag_t>(IGNPAR)) << row.baud;
        EXPECT_EQ(tio.c_oflag, 0u) << row.baud;
        EXPECT_EQ(tio.c_lflag, 0u) << row.baud;
        EXPECT_EQ(tio.c_cflag & (CSIZE | CSTOPB | PARENB | CREAD | CLOCAL | CRTSCTS),
                  static_cast<tcflag_t>(CS8 | CREAD | CLOCAL))
            << row.baud;
        EXPECT_EQ(tio.c_cc[VMIN], 0) << row.baud;
        EXPECT_EQ(tio.c_cc[VTIME], 0) << row.baud;
        EXPECT_EQ(cfgetispeed(&tio), row.code) << row.baud;
        EXPECT_EQ(cfgetospeed(&tio), row.code) << row.baud;
        EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << row.baud;
        // Closing gives the terminal its cooked settings back.
        uart_close(handle);
        ASSERT_EQ(tcgetattr(fd, &tio), 0);
        EXPECT_NE(tio.c_lflag & ICANON, 0u) << row.baud;
        uart_release(handle);
    }
}

} // namespace
