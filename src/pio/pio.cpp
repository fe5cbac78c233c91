/*
 * Drives output lines of one port through an ioctl driver that can be exchanged. A request packs
 * the port and two bit masks into one integer and goes through the current driver to the
 * descriptor that pio_init opened. The driver therefore has to be set before pio_init, and
 * pio_init has to run before a line is switched.
 */
#include "pio_if.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

// Indexed by E_pio_pin, so the rows have to keep the enum's order. pio_init takes the port from
// row 0 for the whole table, so the rows have to share one port.
static const T_pio_pin c_pio[e_pio_max] = {
    {1, 0, 0, 1}, // e_pio_out_ss_reset
    {1, 1, 0, 0}, // e_pio_out_ss_boot_0
    {1, 2, 0, 0}, // e_pio_out_ss_boot_1
    {1, 7, 0, 0}, // e_pio_out_beep
    {1, 6, 0, 0}, // e_pio_out_ss_io
};

static const c8_t* const c_pio_device = "/dev/ssvpio";

static int pio_board_open(const c8_t* path) {
    // A node that already exists is the normal case after the first start and counts as success.
    if (mknod(path, S_IFCHR | 0666, makedev(65, 0)) != 0 && errno != EEXIST) {
        return -2;
    }
    return open(path, O_RDONLY | O_CLOEXEC);
}

static int pio_board_request(int fd, unsigned long request, unsigned long arg) {
    return ioctl(fd, request, arg);
}

static const T_pio_driver c_pio_board_driver = {pio_board_open, pio_board_request};
static std::atomic<const T_pio_driver*> pio_driver{&c_pio_board_driver};
static int pio_fd = -1;

void pio_set_driver(const T_pio_driver* driver) {
    pio_driver.store(driver != nullptr ? driver : &c_pio_board_driver);
}

static int pio_request(int fd, unsigned long request, u32_t arg) {
    return pio_driver.load()->request(fd, request, static_cast<unsigned long>(arg));
}

static u32_t pio_arg(u8_t port, u8_t first, u8_t second) {
    // Port 1 with set mask 0x80 and clear mask 0 gives 0x8001.
    return static_cast<u32_t>(port) | (static_cast<u32_t>(first) << 8) | (static_cast<u32_t>(second) << 16);
}

void ssvpio_write_data(int fd, u8_t port, u8_t set_mask, u8_t clear_mask) {
    pio_request(fd, PIO_IOCTL_WRITE, pio_arg(port, set_mask, clear_mask));
}

int ssvpio_read_data(int fd, u8_t port) {
    return pio_request(fd, PIO_IOCTL_READ, pio_arg(port, 0, 0));
}

static void ssvpio_set_direction(int fd, u8_t port, u8_t out_mask) {
    pio_request(fd, PIO_IOCTL_DIRECTION, pio_arg(port, out_mask, static_cast<u8_t>(~out_mask)));
}

err_code_t pio_init() {
    const std::string path = board_path(c_pio_device);
    int fd = pio_driver.load()->open(path.c_str());
    if (fd == -2) {
        // Saved at once, because logging may change errno before exit uses it.
        int err = errno;
        log_error_("can't create device node %s (%s)\n", c_pio_device, "pio_init");
        exit(err);
    }
    if (fd < 0) {
        log_error_("can't open ssvpio device (%s)\n", "pio_init");
        exit(1);
    }
    // A repeated init replaces the descriptor, and the old one would leak without this.
    if (pio_fd >= 0) {
        close(pio_fd);
    }
    pio_fd = fd;

    // From the table, high becomes 0x01 and out 0xC7 (bits 0, 1, 2, 6 and 7).
    u8_t high = 0;
    u8_t out = 0;
    for (const T_pio_pin& row : c_pio) {
        if (row.init_value) {
            high = static_cast<u8_t>(high | (1u << row.pin));
        }
        if (row.dir == 0) {
            out = static_cast<u8_t>(out | (1u << row.pin));
        }
    }
    const u8_t port = static_cast<u8_t>(c_pio[0].port);
    // Levels are written before the pins become outputs, so that they do not start with a wrong
    // level, and once more afterwards, when the directions are set.
    ssvpio_write_data(pio_fd, port, high, static_cast<u8_t>(~high));
    ssvpio_set_direction(pio_fd, port, out);
    ssvpio_write_data(pio_fd, port, high, static_cast<u8_t>(~high));
    return e_err_ok;
}

static err_code_t pio_set(s16_t index, boolean_t high) {
    if (index < 0 || index >= e_pio_max) {
        return e_err_range;
    }
    const T_pio_pin& row = c_pio[index];
    const u8_t bit = static_cast<u8_t>(1u << row.pin);
    // One mask holds the bit and the other is 0, so the request names no other line and no read of
    // the port is needed first. Pin 7 high gives the masks 0x80 and 0.
    ssvpio_write_data(pio_fd, static_cast<u8_t>(row.port), high ? bit : 0, high ? 0 : bit);
    return e_err_ok;
}

err_code_t pio_set_1(s16_t index) {
    return pio_set(index, TRUE);
}

err_code_t pio_set_0(s16_t index) {
    return pio_set(index, FALSE);
}
