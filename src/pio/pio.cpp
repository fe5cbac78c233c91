#include "pio_if.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

static const T_pio_pin c_pio[e_pio_max] = {
    {1, 0, 0, 1}, // e_pio_out_ss_reset
    {1, 1, 0, 0}, // e_pio_out_ss_boot_0
    {1, 2, 0, 0}, // e_pio_out_ss_boot_1
    {1, 7, 0, 0}, // e_pio_out_beep
    {1, 6, 0, 0}, // e_pio_out_ss_io
};

static const c8_t* const c_pio_device = "/dev/ssvpio";

// The requests cannot act on a plain file, so under a board root they go to a stand-in
// that logs them; on the board they are the driver's ioctls.
typedef int (*T_pio_request)(int fd, unsigned long request, u32_t arg);

static std::mutex pio_standin_mutex;
static u8_t pio_standin_levels[256];

static int pio_request_ioctl(int fd, unsigned long request, u32_t arg) {
    return ioctl(fd, request, static_cast<unsigned long>(arg));
}

static int pio_request_standin(int fd, unsigned long request, u32_t arg) {
    const u8_t port = static_cast<u8_t>(arg & 0xFF);
    const u8_t first = static_cast<u8_t>((arg >> 8) & 0xFF);
    const u8_t second = static_cast<u8_t>((arg >> 16) & 0xFF);
    std::lock_guard lock(pio_standin_mutex);
    char line[64];
    int length = 0;
    switch (request) {
    case PIO_IOCTL_WRITE:
        pio_standin_levels[port] = static_cast<u8_t>((pio_standin_levels[port] | first) & ~second);
        length = snprintf(line, sizeof line, "write %u set 0x%02x clear 0x%02x\n", port, first, second);
        break;
    case PIO_IOCTL_DIRECTION:
        length = snprintf(line, sizeof line, "direction %u out 0x%02x\n", port, first);
        break;
    case PIO_IOCTL_READ:
        return pio_standin_levels[port];
    default:
        errno = EINVAL;
        return -1;
    }
    return write(fd, line, static_cast<size_t>(length)) == length ? 0 : -1;
}

static int pio_fd = -1;
static T_pio_request pio_request = pio_request_ioctl;

static u32_t pio_arg(u8_t port, u8_t first, u8_t second) {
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
    const boolean_t standin = board_root().empty() ? FALSE : TRUE;
    if (!standin && mknod(path.c_str(), S_IFCHR | 0666, makedev(65, 0)) != 0 && errno != EEXIST) {
        int err = errno;
        log_error_("can't create device node %s (%s)\n", c_pio_device, "pio_init");
        exit(err);
    }
    // The stand-in appends its log to the device file; the driver is opened read-only.
    int fd = open(path.c_str(), standin ? (O_WRONLY | O_APPEND | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC));
    if (fd < 0) {
        log_error_("can't open ssvpio device (%s)\n", "pio_init");
        exit(1);
    }
    if (pio_fd >= 0) {
        close(pio_fd);
    }
    pio_fd = fd;
    pio_request = standin ? pio_request_standin : pio_request_ioctl;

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
    ssvpio_write_data(pio_fd, static_cast<u8_t>(row.port), high ? bit : 0, high ? 0 : bit);
    return e_err_ok;
}

err_code_t pio_set_1(s16_t index) {
    return pio_set(index, TRUE);
}

err_code_t pio_set_0(s16_t index) {
    return pio_set(index, FALSE);
}
