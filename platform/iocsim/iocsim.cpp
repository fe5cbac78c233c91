// Simulated I/O controller. It opens a pseudo-terminal, links it as the board root's
// "/dev/ttyAT2", speaks the frame link as the firmware would and answers on client 0.
// A test steers it through the Unix socket "<root>/var/run/iocsim.sock", one text command
// per line, each answered by zero or more lines and a last line "ok ..." or "error ...":
//   ping                     -> ok
//   silent on|off            -> ok        (silent: sends nothing at all)
//   period MS                -> ok        (keep-alive frame on client 0 every MS, 0 = none)
//   garbage HEX              -> ok        (raw bytes onto the line)
//   send CLIENT HEX          -> ok        (one frame with that payload)
//   received                 -> "frame CLIENT HEX" per frame since the last ask, ok
//   stats                    -> ok rx=N dropped=N tx=N
// Message level: every frame for client 0 is answered with its payload, and the keep-alive
// frame keeps the controller's receive watchdog quiet. The I/O message set goes into
// iocsim_on_frame and iocsim_tick.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "stp_frame_if.h"

namespace {

volatile sig_atomic_t iocsim_stop = 0;

struct T_iocsim {
    int master = -1;
    int slave = -1; // held open so the master never sees a hang-up between openings
    bool silent = false;
    unsigned period_ms = 1000;
    unsigned long long next_keepalive = 0;
    T_stp_rx rx{};
    std::vector<std::string> received;
    unsigned rx_frames = 0;
    unsigned rx_dropped = 0;
    unsigned tx_frames = 0;
};

unsigned long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned long long>(ts.tv_sec) * 1000u +
           static_cast<unsigned long long>(ts.tv_nsec) / 1000000u;
}

std::string to_hex(const u8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; i++) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool from_hex(const std::string& text, std::vector<u8_t>* out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        std::string pair = text.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) {
            return false;
        }
        out->push_back(static_cast<u8_t>(v));
    }
    return true;
}

void write_all(int fd, const u8_t* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the line is full or gone: the byte is lost, as on a wire
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

bool send_frame(T_iocsim& sim, u8_t client, const std::vector<u8_t>& payload) {
    u8_t stuffed[2 * STP_MAX_UNSTUFFED];
    int length = stp_frame_encode_stuffed(client, payload, stuffed);
    if (length < 0) {
        return false;
    }
    write_all(sim.master, stuffed, static_cast<size_t>(length));
    sim.tx_frames++;
    return true;
}

// The message level: for now an answer with the same payload.
void iocsim_on_frame(T_iocsim& sim, const T_stp_frame& frame) {
    if (frame.client_id == 0 && !sim.silent) {
        send_frame(sim, 0, std::vector<u8_t>(frame.payload, frame.payload + frame.payload_length));
    }
}

void iocsim_tick(T_iocsim& sim, unsigned long long now) {
    if (sim.silent || sim.period_ms == 0 || now < sim.next_keepalive) {
        return;
    }
    sim.next_keepalive = now + sim.period_ms;
    send_frame(sim, 0, std::vector<u8_t>(10, 0));
}

void on_line_bytes(T_iocsim& sim) {
    u8_t buf[1024];
    ssize_t n = read(sim.master, buf, sizeof buf);
    for (ssize_t i = 0; i < n; i++) {
        std::span<u8_t> frame = stp_rx_byte(&sim.rx, buf[i]);
        if (frame.empty()) {
            continue;
        }
        int length = stp_unstuff(frame);
        T_stp_frame decoded;
        if (!stp_frame_check(frame.first(static_cast<size_t>(length)), &decoded)) {
            sim.rx_dropped++;
            continue;
        }
        sim.rx_frames++;
        sim.received.push_back("frame " + std::to_string(decoded.client_id) + " " +
                               to_hex(decoded.payload, static_cast<size_t>(decoded.payload_length)));
        iocsim_on_frame(sim, decoded);
    }
}

std::string run_command(T_iocsim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<u8_t> bytes;
    if (word == "ping") {
        return "ok\n";
    }
    if (word == "silent") {
        std::string arg;
        in >> arg;
        if (arg != "on" && arg != "off") {
            return "error silent on|off\n";
        }
        sim.silent = arg == "on";
        sim.next_keepalive = 0;
        return "ok\n";
    }
    if (word == "period") {
        long ms = -1;
        if (!(in >> ms) || ms < 0 || ms > 3600000) {
            return "error period MS\n";
        }
        sim.period_ms = static_cast<unsigned>(ms);
        sim.next_keepalive = 0;
        return "ok\n";
    }
    if (word == "garbage") {
        std::string hex;
        in >> hex;
        if (!from_hex(hex, &bytes)) {
            return "error garbage HEX\n";
        }
        write_all(sim.master, bytes.data(), bytes.size());
        return "ok\n";
    }
    if (word == "send") {
        long client = -1;
        std::string hex;
        if (!(in >> client) || client < 0 || client > 255) {
            return "error send CLIENT HEX\n";
        }
        in >> hex;
        if (!from_hex(hex, &bytes) || !send_frame(sim, static_cast<u8_t>(client), bytes)) {
            return "error send CLIENT HEX\n";
        }
        return "ok\n";
    }
    if (word == "received") {
        std::string out;
        for (const std::string& frame : sim.received) {
            out += frame + "\n";
        }
        sim.received.clear();
        return out + "ok\n";
    }
    if (word == "stats") {
        return "ok rx=" + std::to_string(sim.rx_frames) + " dropped=" + std::to_string(sim.rx_dropped) +
               " tx=" + std::to_string(sim.tx_frames) + "\n";
    }
    return "error unknown command\n";
}

struct T_conn {
    int fd;
    std::string pending;
};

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

int open_control(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        fprintf(stderr, "iocsim: socket path too long: %s\n", path.c_str());
        return -1;
    }
    std::strcpy(addr.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        perror(path.c_str());
        return -1;
    }
    return fd;
}

void on_signal(int) {
    iocsim_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* env_root = std::getenv("CORVANTA_ROOT");
    std::string root = argc > 1 ? argv[1] : (env_root ? env_root : "");
    if (root.empty()) {
        fprintf(stderr, "usage: iocsim ROOT (or CORVANTA_ROOT)\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    T_iocsim sim;
    stp_rx_reset(&sim.rx);
    const std::string link = root + "/dev/ttyAT2";
    const std::string control_path = root + "/var/run/iocsim.sock";
    int control = open_control(control_path);
    if (control < 0 || !open_pty(sim, link)) {
        return 1;
    }
    std::vector<T_conn> conns;
    while (!iocsim_stop) {
        iocsim_tick(sim, now_ms());
        std::vector<pollfd> fds = {{sim.master, POLLIN, 0}, {control, POLLIN, 0}};
        for (const T_conn& c : conns) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 20) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            on_line_bytes(sim);
        }
        if (fds[1].revents & POLLIN) {
            int fd = accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                conns.push_back({fd, {}});
            }
        }
        for (size_t i = 2; i < fds.size(); i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            T_conn& c = conns[i - 2];
            char buf[512];
            ssize_t n = read(c.fd, buf, sizeof buf);
            if (n <= 0 || c.pending.size() > 64 * 1024) {
                close(c.fd);
                c.fd = -1;
                continue;
            }
            c.pending.append(buf, static_cast<size_t>(n));
            size_t end;
            while ((end = c.pending.find('\n')) != std::string::npos) {
                std::string reply = run_command(sim, c.pending.substr(0, end));
                c.pending.erase(0, end + 1);
                write_all(c.fd, reinterpret_cast<const u8_t*>(reply.data()), reply.size());
            }
        }
        std::erase_if(conns, [](const T_conn& c) { return c.fd < 0; });
    }
    for (const T_conn& c : conns) {
        close(c.fd);
    }
    unlink(link.c_str());
    unlink(control_path.c_str());
    return 0;
}
