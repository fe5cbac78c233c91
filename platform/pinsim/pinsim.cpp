/*
 * Decodes packed port requests into a level byte per port and a text log in which equal
 * neighbouring requests are folded into a count. Open and request both hold one mutex, so levels,
 * last line and count change together. Callers reach the two functions through the driver table
 * returned at the end.
 */
#include "pinsim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex pinsim_mutex;
u8_t pinsim_levels[256];
// The last request logged. A plain array: threads of the program may still log while the
// process exits, after the destructors of statics ran.
char pinsim_last[64] = "";
unsigned long pinsim_repeats = 0; // equal requests since, not yet logged

void pinsim_put(int fd, const std::string& line) {
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        perror("pinsim: log");
    }
}

int pinsim_log(int fd, const char* line) {
    // Three equal writes log one line now; the next different request first puts "repeat 2", then
    // its own line.
    if (std::strcmp(pinsim_last, line) == 0) {
        pinsim_repeats++;
        return 0;
    }
    if (pinsim_repeats > 0) {
        pinsim_put(fd, "repeat " + std::to_string(pinsim_repeats) + "\n");
    }
    pinsim_repeats = 0;
    std::snprintf(pinsim_last, sizeof pinsim_last, "%s", line);
    pinsim_put(fd, line);
    return 0;
}

int pinsim_open(const c8_t* path) {
    std::lock_guard lock(pinsim_mutex);
    // An empty last line matches no request, so the first one after an open is logged in full.
    pinsim_last[0] = '\0';
    pinsim_repeats = 0;
    return open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
}

int pinsim_request(int fd, unsigned long request, unsigned long arg) {
    // For example, 0x010001 is port 1, first mask 0x00, second mask 0x01.
    const u8_t port = static_cast<u8_t>(arg & 0xFF);
    const u8_t first = static_cast<u8_t>((arg >> 8) & 0xFF);
    const u8_t second = static_cast<u8_t>((arg >> 16) & 0xFF);
    std::lock_guard lock(pinsim_mutex);
    char line[64];
    switch (request) {
    case PIO_IOCTL_WRITE:
        // A bit in both masks ends up cleared, because the clear is applied last.
        pinsim_levels[port] = static_cast<u8_t>((pinsim_levels[port] | first) & ~second);
        snprintf(line, sizeof line, "write %u set 0x%02x clear 0x%02x\n", port, first, second);
        return pinsim_log(fd, line);
    case PIO_IOCTL_DIRECTION:
        snprintf(line, sizeof line, "direction %u out 0x%02x\n", port, first);
        return pinsim_log(fd, line);
    case PIO_IOCTL_READ:
        return pinsim_levels[port];
    default:
        errno = EINVAL;
        return -1;
    }
}

const T_pio_driver c_pinsim_driver = {pinsim_open, pinsim_request};

} // namespace

const T_pio_driver* pinsim_driver() {
    return &c_pinsim_driver;
}
