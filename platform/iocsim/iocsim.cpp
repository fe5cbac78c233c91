// Simulated I/O controller. It opens a pseudo-terminal, links it as the board root's
// "/dev/ttyAT2", speaks the frame link and the I/O message set on client 0 as the firmware
// would: it reports the analogue and digital inputs in ascending id order every 100 ms and
// the plug-in slots every second, answers the model, serial-number, canister and plug-in
// requests from its "EEPROM" (the file "<root>/var/lib/iocsim.dat", kept across restarts),
// and obeys and records output, pump, input-mode and current-output commands.
// It follows the reset line through the pin driver's stand-in (iocsim_pins.cpp).
// It shares one piece of code with the controller: the frame codec (stp_frame_if.h: CRC,
// stuffing, the receive state machine), taken from the core library. The message set, the
// EEPROM and the pool model are its own, so that a fault in the controller's message code
// is not mirrored here.
// A test steers it through the Unix socket "<root>/var/run/iocsim.sock", one text command
// per line, each answered by zero or more lines and a last line "ok ..." or "error ..."
// (the handlers are in iocsim_control.cpp):
//   ping                     -> ok
//   silent on|off            -> ok        (silent: sends nothing at all)
//   period MS                -> ok        (input scan every MS, 0 = none)
//   garbage HEX              -> ok        (raw bytes onto the line)
//   send CLIENT HEX          -> ok        (one frame with that payload)
//   received                 -> "frame CLIENT HEX" per frame since the last ask, ok
//   stats                    -> ok rx=N dropped=N tx=N
//   model [CODE]             -> ok CODE   (EEPROM: the model code, read or set)
//   serial [TEXT]            -> ok TEXT   (EEPROM: up to 15 characters)
//   amount K [ML]            -> ok ML     (EEPROM: canister 0..4)
//   plugin SLOT [CODE]       -> ok CODE   (EEPROM: module in slot 1..3)
//   analog ID [RAW]          -> ok RAW    (input 0..12)
//   digital ID [RAW]         -> ok RAW    (input 0..8, 0 = active)
//   output ID                -> ok main=M sub=S act=A rate=R cycle=C pulse=P maxrate=X writes=N
//   current CH               -> ok value=V writes=N     (channel 1..8)
//   input a|d ID             -> ok mode=M cycle=C writes=N
//   loss PERCENT             -> ok        (drops that share of messages both ways)
//   drop N                   -> ok        (drops the next N messages from the controller)
//   badsum N                 -> ok        (the next N serial answers carry a wrong checksum)
//   restart                  -> ok        (as after a reset: commands forgotten, EEPROM kept)
//   pool ...                 -> see iocsim_pool.cpp
// With the argument "pool" (or the command "pool on") the pool water model drives the
// analogue inputs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "iocsim.h"

namespace {

volatile sig_atomic_t iocsim_stop = 0;

bool open_pty(T_iocsim& sim, const std::string& link) {
    sim.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sim.master < 0 || grantpt(sim.master) != 0 || unlockpt(sim.master) != 0) {
        perror("iocsim: posix_openpt");
        return false;
    }
    const char* name = ptsname(sim.master);
    if (name == nullptr) {
        perror("iocsim: ptsname");
        return false;
    }
    sim.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sim.slave < 0) {
        perror(name);
        return false;
    }
    // Raw at once, so that nothing the simulator sends is echoed back before the
    // controller opens the line and sets it raw itself.
    struct termios tio;
    tcgetattr(sim.slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(sim.slave, TCSANOW, &tio);
    fcntl(sim.master, F_SETFL, fcntl(sim.master, F_GETFL) | O_NONBLOCK);
    unlink(link.c_str());
    if (symlink(name, link.c_str()) != 0) {
        perror(link.c_str());
        return false;
    }
    return true;
}

void on_signal(int) {
    iocsim_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* env_root = std::getenv("CORVANTA_ROOT");
    std::string root = argc > 1 ? argv[1] : (env_root ? env_root : "");
    if (root.empty()) {
        fprintf(stderr, "usage: iocsim ROOT [pool] (or CORVANTA_ROOT)\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    T_iocsim sim;
    iocsim_pool_enable(argc > 2 && std::string(argv[2]) == "pool");
    stp_rx_reset(&sim.rx);
    const std::string link = root + "/dev/ttyAT2";
    const std::string control_path = root + "/var/run/iocsim.sock";
    std::error_code ignored;
    std::filesystem::create_directories(root + "/var/lib", ignored);
    sim.eeprom_path = root + "/var/lib/iocsim.dat";
    sim.pin_path = root + "/dev/ssvpio";
    iocsim_watch_pins(sim);
    iocsim_restart(sim);
    if (access(sim.eeprom_path.c_str(), F_OK) != 0) {
        iocsim_save_eeprom(sim); // a new controller starts with its factory data on file
    }
    T_control control;
    if (!iocsim_control_open(&control, control_path) || !open_pty(sim, link)) {
        return 1;
    }
    while (!iocsim_stop) {
        iocsim_watch_pins(sim);
        iocsim_tick(sim, iocsim_now_ms());
        std::vector<pollfd> fds = {{sim.master, POLLIN, 0}};
        iocsim_control_poll_fds(control, &fds);
        if (poll(fds.data(), fds.size(), 20) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            iocsim_on_line_bytes(sim);
        }
        iocsim_control_serve(&control, sim, &fds[1]);
    }
    iocsim_control_close(&control);
    unlink(link.c_str());
    unlink(control_path.c_str());
    return 0;
}
