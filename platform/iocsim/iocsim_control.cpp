// The control side: one text command per line from the control socket, looked up in one
// table; each handler reads its arguments and returns its whole answer, zero or more lines
// and a last line "ok ..." or "error ...". A new command is one handler and one row.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iocsim.h"

namespace {

using T_handler = std::string (*)(T_iocsim& sim, std::istringstream& in);

// Turns hex text into bytes, two digits at a time, so "0aff" gives 0x0A and 0xFF. An odd number of
// digits is refused. Empty text is accepted and gives no bytes. After a failure the output may
// hold the pairs read so far, so callers use it only on true.
bool from_hex(const std::string& text, std::vector<u8_t>* out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        std::string pair = text.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character that is no hex digit, so a pair such as "4g" ends
        // one character early and fails here.
        if (end != pair.c_str() + 2) {
            return false;
        }
        out->push_back(static_cast<u8_t>(v));
    }
    return true;
}

// A count argument 0..limit into *p_out; false when it is missing or out of range.
bool read_count(std::istringstream& in, long limit, unsigned* p_out) {
    long value = 0;
    if (!(in >> value) || value < 0 || value > limit) {
        return false;
    }
    *p_out = static_cast<unsigned>(value);
    return true;
}

std::string cmd_ping(T_iocsim&, std::istringstream&) {
    return "ok\n";
}

// Silence stops the scans, the plug-in reports and the answers to requests. The garbage and send
// commands write to the line without looking at this flag.
std::string cmd_silent(T_iocsim& sim, std::istringstream& in) {
    std::string arg;
    in >> arg;
    if (arg != "on" && arg != "off") {
        return "error silent on|off\n";
    }
    sim.silent = arg == "on";
    // A due time of zero has always passed, so the first tick after the silence ends sends a scan
    // without waiting for the old due time.
    sim.next_scan = 0;
    return "ok\n";
}

std::string cmd_period(T_iocsim& sim, std::istringstream& in) {
    // On a missing or out-of-range number read_count leaves the old period in place. The upper
    // limit is one hour.
    if (!read_count(in, 3600000, &sim.period_ms)) {
        return "error period MS\n";
    }
    sim.next_scan = 0;
    return "ok\n";
}

// The bytes go out as given, without framing or checksum, and do not count in the tx figure.
std::string cmd_garbage(T_iocsim& sim, std::istringstream& in) {
    std::string hex;
    std::vector<u8_t> bytes;
    in >> hex;
    if (!from_hex(hex, &bytes)) {
        return "error garbage HEX\n";
    }
    iocsim_write_all(sim.master, bytes.data(), bytes.size());
    return "ok\n";
}

std::string cmd_send(T_iocsim& sim, std::istringstream& in) {
    long client = -1;
    std::string hex;
    std::vector<u8_t> bytes;
    // The client is read as a long and checked against 0..255 first, because the cast to one byte
    // below would silently turn 256 into 0.
    if (!(in >> client) || client < 0 || client > 255) {
        return "error send CLIENT HEX\n";
    }
    in >> hex;
    if (!from_hex(hex, &bytes) || !iocsim_send_frame(sim, static_cast<u8_t>(client), bytes)) {
        return "error send CLIENT HEX\n";
    }
    return "ok\n";
}

// Hands over the recorded frames, oldest first, and forgets them, so each frame is reported once.
// Frames that simulated loss or the drop count later discarded are included, since recording comes
// first.
std::string cmd_received(T_iocsim& sim, std::istringstream&) {
    std::string out;
    for (const std::string& frame : sim.received) {
        out += frame + "\n";
    }
    sim.received.clear();
    return out + "ok\n";
}

std::string cmd_stats(T_iocsim& sim, std::istringstream&) {
    return "ok rx=" + std::to_string(sim.rx_frames) + " dropped=" + std::to_string(sim.rx_dropped) +
           " tx=" + std::to_string(sim.tx_frames) + "\n";
}

// Without a number this only reads. A new code is saved at once, so it outlives a restart, which
// reloads the file.
std::string cmd_model(T_iocsim& sim, std::istringstream& in) {
    long code = 0;
    if (in >> code) {
        if (code < -32768 || code > 32767) {
            return "error model CODE\n";
        }
        sim.eeprom.model = static_cast<int16_t>(code);
        iocsim_save_eeprom(sim);
    }
    return "ok " + std::to_string(sim.eeprom.model) + "\n";
}

std::string cmd_serial(T_iocsim& sim, std::istringstream& in) {
    std::string text;
    if (in >> text) {
        // Fifteen characters is what the serial answer has room for, one message per character.
        // The text is a single word, as the stream extraction stops at white space.
        if (text.size() > SERIAL_CHARS) {
            return "error serial TEXT (up to 15 characters)\n";
        }
        sim.eeprom.serial = text;
        iocsim_save_eeprom(sim);
    }
    return "ok " + sim.eeprom.serial + "\n";
}

// The value tables read or set by index: "NAME INDEX [VALUE]".
struct T_value_table {
    const char* name;
    // Returns the first element of the table inside the given simulator, which lets one constant
    // row serve any T_iocsim.
    int16_t* (*values)(T_iocsim& sim);
    // The lowest index a client may name and the number of entries, so the valid indices run from
    // first to first + count - 1.
    long first, count;
    bool eeprom; // a change is saved
};

// Shared body of amount, plugin, analog and digital. The index is checked before the table is
// touched, then shifted by the table's first index: "plugin 3 7" passes the range 1..3 and stores
// 7 in plugins[2]. The answer carries the value now stored, whether or not one was given.
std::string value_command(const T_value_table& t, T_iocsim& sim, std::istringstream& in) {
    long index = -1;
    long value = 0;
    if (!(in >> index) || index < t.first || index >= t.first + t.count) {
        return std::string("error ") + t.name + " INDEX [VALUE]\n";
    }
    int16_t& slot = t.values(sim)[index - t.first];
    if (in >> value) {
        // The value is held as a long until here, so a number that does not fit 16 bits is refused
        // instead of wrapped, and the old value stays.
        if (value < -32768 || value > 32767) {
            return std::string("error ") + t.name + " INDEX [VALUE]\n";
        }
        slot = static_cast<int16_t>(value);
        if (t.eeprom) {
            iocsim_save_eeprom(sim);
        }
    }
    return "ok " + std::to_string(slot) + "\n";
}

constexpr T_value_table c_amount = {"amount", [](T_iocsim& s) { return s.eeprom.amounts; }, 0,
                                    NO_OF_CANISTERS, true};
constexpr T_value_table c_plugin = {"plugin", [](T_iocsim& s) { return s.eeprom.plugins; }, 1, NO_OF_SLOTS,
                                    true};
constexpr T_value_table c_analog = {"analog", [](T_iocsim& s) { return s.analog; }, 0, NO_OF_A_IN, false};
constexpr T_value_table c_digital = {"digital", [](T_iocsim& s) { return s.digital; }, 0, NO_OF_D_IN, false};

std::string cmd_amount(T_iocsim& sim, std::istringstream& in) {
    return value_command(c_amount, sim, in);
}
std::string cmd_plugin(T_iocsim& sim, std::istringstream& in) {
    return value_command(c_plugin, sim, in);
}
std::string cmd_analog(T_iocsim& sim, std::istringstream& in) {
    return value_command(c_analog, sim, in);
}
std::string cmd_digital(T_iocsim& sim, std::istringstream& in) {
    return value_command(c_digital, sim, in);
}

// Shows what on_frame stored for this output. The writes count rises with each accepted field, so
// setting the main mode and the rate counts as two, and a restart brings it back to zero.
std::string cmd_output(T_iocsim& sim, std::istringstream& in) {
    long index = -1;
    if (!(in >> index) || index < 0 || index >= NO_OF_D_OUT) {
        return "error output ID\n";
    }
    const T_output& o = sim.outputs[index];
    return "ok main=" + std::to_string(o.main) + " sub=" + std::to_string(o.sub) +
           " act=" + std::to_string(o.act) + " rate=" + std::to_string(o.rate) +
           " cycle=" + std::to_string(o.cycle) + " pulse=" + std::to_string(o.pulse) +
           " maxrate=" + std::to_string(o.maxrate) + " writes=" + std::to_string(o.writes) + "\n";
}

std::string cmd_current(T_iocsim& sim, std::istringstream& in) {
    long index = -1;
    // Channels count from 1 and the arrays from 0, so channel 8 is read from element 7.
    if (!(in >> index) || index < 1 || index > NO_OF_CURRENT) {
        return "error current CH\n";
    }
    return "ok value=" + std::to_string(sim.current[index - 1]) +
           " writes=" + std::to_string(sim.current_writes[index - 1]) + "\n";
}

std::string cmd_input(T_iocsim& sim, std::istringstream& in) {
    std::string kind;
    long index = -1;
    in >> kind;
    const bool analog = kind == "a";
    const long count = analog ? NO_OF_A_IN : NO_OF_D_IN;
    // The kind is tested before the index is read. An unknown kind has picked the digital count
    // above, but is refused here before that count matters.
    if ((kind != "a" && kind != "d") || !(in >> index) || index < 0 || index >= count) {
        return "error input a|d ID\n";
    }
    const T_input_mode& m = analog ? sim.a_modes[index] : sim.d_modes[index];
    return "ok mode=" + std::to_string(m.mode) + " cycle=" + std::to_string(m.cycle) +
           " writes=" + std::to_string(m.writes) + "\n";
}

// With 100 every message is lost, with 0 none. Both directions draw from the same random sequence.
std::string cmd_loss(T_iocsim& sim, std::istringstream& in) {
    return read_count(in, 100, &sim.loss_percent) ? "ok\n" : "error loss PERCENT\n";
}

// Sets the countdown that on_frame works off. A new count replaces what was left of the last one
// rather than adding to it.
std::string cmd_drop(T_iocsim& sim, std::istringstream& in) {
    return read_count(in, 1000000, &sim.drop) ? "ok\n" : "error drop N\n";
}

// Each serial answer uses up one of these, and model, canister and plug-in answers do not touch
// the count.
std::string cmd_badsum(T_iocsim& sim, std::istringstream& in) {
    return read_count(in, 1000000, &sim.badsum) ? "ok\n" : "error badsum N\n";
}

// Only firmware state is reset. The input values, scan period, silence, loss, drop and badsum
// settings, counters and recorded frames stay as the test set them.
std::string cmd_restart(T_iocsim& sim, std::istringstream&) {
    iocsim_restart(sim);
    return "ok\n";
}

struct T_command {
    const char* name;
    T_handler run;
};

// Searched from the top for an exact name, so names must be unique: a second row with the same
// name would never run.
constexpr T_command c_commands[] = {
    {"ping", cmd_ping},       {"silent", cmd_silent},   {"period", cmd_period},
    {"garbage", cmd_garbage}, {"send", cmd_send},       {"received", cmd_received},
    {"stats", cmd_stats},     {"model", cmd_model},     {"serial", cmd_serial},
    {"amount", cmd_amount},   {"plugin", cmd_plugin},   {"analog", cmd_analog},
    {"digital", cmd_digital}, {"output", cmd_output},   {"current", cmd_current},
    {"input", cmd_input},     {"loss", cmd_loss},       {"drop", cmd_drop},
    {"badsum", cmd_badsum},   {"restart", cmd_restart}, {"pool", iocsim_pool_command},
};

} // namespace

// The first word picks the handler, which gets the stream just behind that word and reads its own
// arguments. Every path returns at least one line, so a client always has an answer to wait for,
// and an empty line is answered as an unknown command.
std::string iocsim_run_command(T_iocsim& sim, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    for (const T_command& command : c_commands) {
        if (word == command.name) {
            return command.run(sim, in);
        }
    }
    return "error unknown command\n";
}

namespace {

// Runs every whole line received; false when the client has gone or floods.
bool read_commands(T_control_conn& c, T_iocsim& sim) {
    // One read per pass is enough: poll reports the socket again while bytes remain, and the
    // serial line gets its turn in between.
    char buf[512];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
    }
    // A read of zero means the client has closed. The pending text holds no newline between calls,
    // so the size test measures one unfinished line.
    if (n <= 0 || c.pending.size() > 64 * 1024) {
        return false;
    }
    c.pending.append(buf, static_cast<size_t>(n));
    size_t end;
    // One read may bring several commands or part of one. From "ping\nsta" the ping runs and "sta"
    // waits for the rest. Answers are appended in command order.
    while ((end = c.pending.find('\n')) != std::string::npos) {
        c.outgoing += iocsim_run_command(sim, c.pending.substr(0, end));
        c.pending.erase(0, end + 1);
    }
    return true;
}

// Writes what the socket takes now; false when the client has gone or left too much unread.
bool flush(T_control_conn& c) {
    while (!c.outgoing.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE.
        ssize_t n = send(c.fd, c.outgoing.data(), c.outgoing.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The socket buffer is full. The rest stays queued, and iocsim_control_poll_fds then asks
        // for POLLOUT.
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        if (n <= 0) {
            return false;
        }
        c.outgoing.erase(0, static_cast<size_t>(n));
    }
    // Tested after sending, so a long answer that the socket takes straight away does not count
    // against the client.
    if (c.outgoing.size() > CONTROL_OUTGOING_MAX) {
        fprintf(stderr, "iocsim: control client dropped, %zu bytes of answers unread\n", c.outgoing.size());
        return false;
    }
    return true;
}

} // namespace

bool iocsim_control_open(T_control* control, const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs one byte more for its terminating zero, hence >= and not >. The strcpy below
    // relies on this check.
    if (path.size() >= sizeof addr.sun_path) {
        fprintf(stderr, "iocsim: socket path too long: %s\n", path.c_str());
        return false;
    }
    std::strcpy(addr.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left by an earlier run would make bind fail with "address in use".
    unlink(path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        perror(path.c_str());
        return false;
    }
    control->listen_fd = fd;
    return true;
}

void iocsim_control_close(T_control* control) {
    for (const T_control_conn& c : control->conns) {
        close(c.fd);
    }
    control->conns.clear();
    if (control->listen_fd >= 0) {
        close(control->listen_fd);
        control->listen_fd = -1;
    }
}

// The order is a contract with iocsim_control_serve: the listening socket first, then the
// connections in list order. The list must not change between the two calls.
void iocsim_control_poll_fds(const T_control& control, std::vector<pollfd>* fds) {
    fds->push_back({control.listen_fd, POLLIN, 0});
    for (const T_control_conn& c : control.conns) {
        // POLLOUT is asked for only while answers wait. An idle socket is nearly always writable,
        // so asking always would make poll return at once and spin the loop.
        fds->push_back({c.fd, static_cast<short>(c.outgoing.empty() ? POLLIN : POLLIN | POLLOUT), 0});
    }
}

void iocsim_control_serve(T_control* control, T_iocsim& sim, const pollfd* first) {
    const size_t polled = control->conns.size(); // a connection accepted now was not polled
    if (first[0].revents & POLLIN) {
        // The connection must be non-blocking, or a client that does not read its answers would
        // stall the whole loop in send.
        int fd = accept4(control->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            control->conns.push_back({fd, {}, {}});
        }
    }
    for (size_t i = 0; i < polled; i++) {
        T_control_conn& c = control->conns[i];
        const short events = first[i + 1].revents;
        bool open = true;
        // POLLHUP and POLLERR are reported even when not asked for. Reading then returns the end
        // or the error, which closes the connection.
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            open = read_commands(c, sim);
        }
        // Fresh answers are tried at once, without waiting for a POLLOUT in the next pass.
        if (open && !c.outgoing.empty()) {
            open = flush(c);
        }
        if (!open) {
            close(c.fd);
            // Only marked here and erased after the loop, because removing an entry now would
            // shift the later ones away from their poll results.
            c.fd = -1;
        }
    }
    std::erase_if(control->conns, [](const T_control_conn& c) { return c.fd < 0; });
}
