// The reset line. The controller drives it through the pin driver, whose stand-in logs each
// request as a line in the board root's "/dev/ssvpio" (platform/pinsim); the simulator reads
// that log as the firmware would see the wire: reset (port 1, bit 0) low holds it, and the
// rising edge starts it again as after power-up, with its EEPROM kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "iocsim.h"

constexpr unsigned RESET_PORT = 1;
constexpr unsigned RESET_BIT = 0x01;

static void on_pin_line(T_iocsim& sim, const std::string& line) {
    unsigned port = 0, set = 0, clear = 0;
    if (sscanf(line.c_str(), "write %u set 0x%x clear 0x%x", &port, &set, &clear) != 3 ||
        port != RESET_PORT) {
        return;
    }
    if (clear & RESET_BIT) {
        sim.in_reset = true;
    } else if ((set & RESET_BIT) && sim.in_reset) {
        sim.in_reset = false;
        iocsim_restart(sim);
        stp_rx_reset(&sim.rx);
    }
}

void iocsim_watch_pins(T_iocsim& sim) {
    struct stat st;
    if (sim.pin_path.empty() || stat(sim.pin_path.c_str(), &st) != 0) {
        return;
    }
    if (sim.pin_offset < 0 || st.st_size < sim.pin_offset) {
        // What was logged before the simulator started (or before the file was started
        // afresh) is history, not a pulse.
        sim.pin_offset = st.st_size;
        sim.pin_pending.clear();
        return;
    }
    if (st.st_size == sim.pin_offset) {
        return;
    }
    int fd = open(sim.pin_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char buf[4096];
    ssize_t n;
    while ((n = pread(fd, buf, sizeof buf, sim.pin_offset)) > 0) {
        sim.pin_offset += n;
        sim.pin_pending.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    size_t end;
    while ((end = sim.pin_pending.find('\n')) != std::string::npos) {
        on_pin_line(sim, sim.pin_pending.substr(0, end));
        sim.pin_pending.erase(0, end + 1);
    }
}
