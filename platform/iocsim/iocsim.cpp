// Simulated I/O controller. It opens a pseudo-terminal, links it as the board root's
// "/dev/ttyAT2", speaks the frame link and the I/O message set on client 0 as the firmware
// would: it reports the analogue and digital inputs in ascending id order every 100 ms and
// the plug-in slots every second, answers the model, serial-number, canister and plug-in
// requests from its "EEPROM" (the file "<root>/var/lib/iocsim.dat", kept across restarts),
// and obeys and records output, pump, input-mode and current-output commands.
// A test steers it through the Unix socket "<root>/var/run/iocsim.sock", one text command
// per line, each answered by zero or more lines and a last line "ok ..." or "error ...":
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
// With the argument "pool" (or the command "pool on") the pool water model drives the
// analogue inputs; see the pool model section.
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
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pool_model.h"
#include "stp_frame_if.h"

namespace {

volatile sig_atomic_t iocsim_stop = 0;

// Its own copy of the message layout, so that a fault in the controller's is not mirrored.
constexpr int MSG_BYTES = 10;
constexpr int NO_OF_A_IN = 13;
constexpr int NO_OF_D_IN = 9;
constexpr int NO_OF_D_OUT = 28;
constexpr int NO_OF_CURRENT = 8;
constexpr int NO_OF_CANISTERS = 5;
constexpr int NO_OF_SLOTS = 3;
constexpr int SERIAL_CHARS = 15;
constexpr int AMOUNT_PARAM = 512;
constexpr unsigned PLUGIN_PERIOD_MS = 1000;
constexpr size_t RECEIVED_KEPT = 4096;
enum { TYPE_D_IN = 1, TYPE_D_OUT = 2, TYPE_A_IN = 3, TYPE_DATA = 4, TYPE_CURRENT = 5, TYPE_PLUGIN = 6 };
enum { OP_READ = 0, OP_WRITE = 1, OP_STATUS = 2 };
enum { MODE_OFF = 5, MODE_CYCLIC = 3, PARAM_VALUE = 3 };

struct T_msg {
    int16_t type, id, op, param, value;
};

// What survives a restart.
struct T_eeprom {
    int16_t model = 52;
    std::string serial = "CV2026000000001";
    int16_t amounts[NO_OF_CANISTERS] = {-20000, 20000, 20000, 25000, 25000};
    int16_t plugins[NO_OF_SLOTS] = {0, 0, 0};
};

struct T_output {
    int16_t main = MODE_OFF, sub = MODE_OFF, act = 0, rate = 0, cycle = 0, pulse = 0, maxrate = 0;
    unsigned writes = 0;
};

struct T_input_mode {
    int16_t mode = MODE_CYCLIC, cycle = 100;
    unsigned writes = 0;
};

struct T_iocsim {
    int master = -1;
    int slave = -1; // held open so the master never sees a hang-up between openings
    bool silent = false;
    unsigned period_ms = 100;
    unsigned long long next_scan = 0;
    unsigned long long next_plugins = 0;
    T_stp_rx rx{};
    std::vector<std::string> received;
    unsigned rx_frames = 0;
    unsigned rx_dropped = 0;
    unsigned tx_frames = 0;
    std::string eeprom_path;
    T_eeprom eeprom;
    int16_t analog[NO_OF_A_IN] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 3000, 0, 0, 0, 1000, 0};
    int16_t digital[NO_OF_D_IN] = {0, 0, 0, 0, 0, 1, 1, 1, 1};
    T_output outputs[NO_OF_D_OUT];
    int16_t current[NO_OF_CURRENT] = {};
    unsigned current_writes[NO_OF_CURRENT] = {};
    T_input_mode a_modes[NO_OF_A_IN];
    T_input_mode d_modes[NO_OF_D_IN];
    int16_t serial_written[SERIAL_CHARS + 1] = {};
    unsigned loss_percent = 0;
    uint32_t rng = 0x2545F491u;
    unsigned badsum = 0;
    unsigned drop = 0;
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

// ---- EEPROM -----------------------------------------------------------------------------

void load_eeprom(T_iocsim& sim) {
    std::ifstream in(sim.eeprom_path);
    std::string key;
    while (in >> key) {
        long a = 0, b = 0;
        if (key == "model" && in >> a) {
            sim.eeprom.model = static_cast<int16_t>(a);
        } else if (key == "serial") {
            std::string text;
            in >> text;
            sim.eeprom.serial = text == "-" ? "" : text;
        } else if (key == "amount" && in >> a >> b && a >= 0 && a < NO_OF_CANISTERS) {
            sim.eeprom.amounts[a] = static_cast<int16_t>(b);
        } else if (key == "plugin" && in >> a >> b && a >= 1 && a <= NO_OF_SLOTS) {
            sim.eeprom.plugins[a - 1] = static_cast<int16_t>(b);
        }
    }
}

// Written to a staging file and renamed, so a crash never leaves half a file.
void save_eeprom(const T_iocsim& sim) {
    const std::string staging = sim.eeprom_path + ".new";
    {
        std::ofstream out(staging, std::ios::trunc);
        out << "model " << sim.eeprom.model << "\n";
        out << "serial " << (sim.eeprom.serial.empty() ? "-" : sim.eeprom.serial) << "\n";
        for (int k = 0; k < NO_OF_CANISTERS; k++) {
            out << "amount " << k << " " << sim.eeprom.amounts[k] << "\n";
        }
        for (int k = 0; k < NO_OF_SLOTS; k++) {
            out << "plugin " << k + 1 << " " << sim.eeprom.plugins[k] << "\n";
        }
        out.flush();
        if (!out) {
            fprintf(stderr, "iocsim: cannot write %s\n", staging.c_str());
            return;
        }
    }
    if (rename(staging.c_str(), sim.eeprom_path.c_str()) != 0) {
        perror(sim.eeprom_path.c_str());
    }
}

// A reset: commands and input modes are forgotten, the EEPROM is read again.
void restart(T_iocsim& sim) {
    for (T_output& o : sim.outputs) {
        o = T_output{};
    }
    for (int k = 0; k < NO_OF_CURRENT; k++) {
        sim.current[k] = 0;
        sim.current_writes[k] = 0;
    }
    for (T_input_mode& m : sim.a_modes) {
        m = T_input_mode{};
    }
    for (T_input_mode& m : sim.d_modes) {
        m = T_input_mode{};
    }
    for (int16_t& w : sim.serial_written) {
        w = 0;
    }
    sim.eeprom = T_eeprom{};
    load_eeprom(sim);
    sim.next_scan = 0;
    sim.next_plugins = 0;
}

// ---- Message level -----------------------------------------------------------------------

bool lose(T_iocsim& sim) {
    if (sim.loss_percent == 0) {
        return false;
    }
    sim.rng ^= sim.rng << 13; // xorshift32: the same losses in every run
    sim.rng ^= sim.rng >> 17;
    sim.rng ^= sim.rng << 5;
    return sim.rng % 100 < sim.loss_percent;
}

void send_msg(T_iocsim& sim, int16_t type, int16_t id, int16_t param, int16_t value) {
    if (sim.silent || lose(sim)) {
        return;
    }
    const int16_t words[5] = {type, id, OP_STATUS, param, value};
    std::vector<u8_t> payload;
    for (int16_t w : words) {
        const uint16_t u = static_cast<uint16_t>(w);
        payload.push_back(static_cast<u8_t>(u & 0xFF));
        payload.push_back(static_cast<u8_t>(u >> 8));
    }
    send_frame(sim, 0, payload);
}

int16_t serial_char(const std::string& serial, int k) {
    return k < static_cast<int>(serial.size()) ? static_cast<int16_t>(static_cast<unsigned char>(serial[k]))
                                               : 0;
}

int16_t serial_checksum(const int16_t words[SERIAL_CHARS]) {
    uint16_t sum = 0x5A5A;
    for (int k = 0; k < SERIAL_CHARS; k++) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(words[k]));
    }
    return static_cast<int16_t>(sum);
}

void answer_serial(T_iocsim& sim) {
    int16_t words[SERIAL_CHARS];
    for (int k = 0; k < SERIAL_CHARS; k++) {
        words[k] = serial_char(sim.eeprom.serial, k);
        send_msg(sim, TYPE_DATA, 0, static_cast<int16_t>(k), words[k]);
    }
    int16_t checksum = serial_checksum(words);
    if (sim.badsum > 0) {
        sim.badsum--;
        checksum = static_cast<int16_t>(checksum + 1);
    }
    send_msg(sim, TYPE_DATA, 0, SERIAL_CHARS, checksum);
}

void send_plugins(T_iocsim& sim) {
    for (int slot = 1; slot <= NO_OF_SLOTS; slot++) {
        send_msg(sim, TYPE_PLUGIN, static_cast<int16_t>(slot), PARAM_VALUE, sim.eeprom.plugins[slot - 1]);
    }
}

void on_data(T_iocsim& sim, const T_msg& m) {
    if (m.op == OP_READ) {
        if (m.id == 1 && m.param == 0) {
            send_msg(sim, TYPE_DATA, 1, 0, sim.eeprom.model);
        } else if (m.id == 0 && m.param == 0) {
            answer_serial(sim);
        } else if (m.id == 0 && m.param == AMOUNT_PARAM) {
            for (int k = 0; k < NO_OF_CANISTERS; k++) {
                send_msg(sim, TYPE_DATA, 0, static_cast<int16_t>(AMOUNT_PARAM + k), sim.eeprom.amounts[k]);
            }
        }
        return;
    }
    if (m.op != OP_WRITE || m.id != 0) {
        return;
    }
    if (m.param >= 0 && m.param < SERIAL_CHARS) {
        sim.serial_written[m.param] = m.value;
    } else if (m.param == SERIAL_CHARS) {
        // A new number is taken whole, and only when its checksum holds.
        if (m.value != serial_checksum(sim.serial_written)) {
            return;
        }
        std::string text;
        for (int k = 0; k < SERIAL_CHARS && sim.serial_written[k] != 0; k++) {
            text += static_cast<char>(sim.serial_written[k]);
        }
        sim.eeprom.serial = text;
        save_eeprom(sim);
    } else if (m.param >= AMOUNT_PARAM && m.param < AMOUNT_PARAM + NO_OF_CANISTERS) {
        sim.eeprom.amounts[m.param - AMOUNT_PARAM] = m.value;
        save_eeprom(sim);
    }
}

// Output fields by param (main mode, sub mode, cycle time, rate, pulse length, max pulse rate,
// activation).
struct T_output_field {
    int16_t param;
    int16_t T_output::*field;
};
constexpr T_output_field c_output_fields[] = {
    {0, &T_output::main},  {1, &T_output::sub},     {4, &T_output::cycle}, {5, &T_output::rate},
    {6, &T_output::pulse}, {7, &T_output::maxrate}, {8, &T_output::act},
};

int16_t* output_field(T_output& o, int16_t param) {
    for (const T_output_field& f : c_output_fields) {
        if (f.param == param) {
            return &(o.*f.field);
        }
    }
    return nullptr;
}

void on_input_mode(T_input_mode* modes, int count, const T_msg& m) {
    if (m.op != OP_WRITE || m.id < 0 || m.id >= count || (m.param != 0 && m.param != 2)) {
        return;
    }
    (m.param == 0 ? modes[m.id].mode : modes[m.id].cycle) = m.value;
    modes[m.id].writes++;
}

void iocsim_on_frame(T_iocsim& sim, const T_stp_frame& frame) {
    if (frame.client_id != 0 || frame.payload_length < MSG_BYTES || lose(sim)) {
        return;
    }
    if (sim.drop > 0) {
        sim.drop--;
        return;
    }
    int16_t w[5];
    for (int i = 0; i < 5; i++) {
        w[i] = static_cast<int16_t>(
            static_cast<uint16_t>(frame.payload[2 * i] | (frame.payload[2 * i + 1] << 8)));
    }
    const T_msg m = {w[0], w[1], w[2], w[3], w[4]};
    switch (m.type) {
    case TYPE_D_OUT:
        if (m.op == OP_WRITE && m.id >= 0 && m.id < NO_OF_D_OUT) {
            if (int16_t* field = output_field(sim.outputs[m.id], m.param)) {
                *field = m.value;
                sim.outputs[m.id].writes++;
            }
        }
        break;
    case TYPE_CURRENT:
        if (m.op == OP_WRITE && m.param == PARAM_VALUE && m.id >= 1 && m.id <= NO_OF_CURRENT) {
            sim.current[m.id - 1] = m.value;
            sim.current_writes[m.id - 1]++;
        }
        break;
    case TYPE_A_IN:
        on_input_mode(sim.a_modes, NO_OF_A_IN, m);
        break;
    case TYPE_D_IN:
        on_input_mode(sim.d_modes, NO_OF_D_IN, m);
        break;
    case TYPE_DATA:
        on_data(sim, m);
        break;
    case TYPE_PLUGIN:
        if (m.op == OP_READ) {
            send_plugins(sim);
        }
        break;
    default:
        break;
    }
}

// ---- Pool model ----------------------------------------------------------------------
// While on, the pool water model drives the analogue inputs: each scan steps it by the time
// since the last one with what the controller commands on the disinfection, pH-minus and
// pH-plus outputs (0, 1, 2), and with filtration while the flow input (0) is active.
//   pool                     -> ok on|off ph=.. cl=.. ... (the model's state)
//   pool on|off              -> ok
//   pool NAME [VALUE]        -> ok VALUE  (read or set one quantity of the model)

struct T_pool_link {
    bool on = false;
    T_pool_state state;
    unsigned long long last_ms = 0;
};
T_pool_link pool;

// Share of full rate an output doses: on, or the rate (tenths of a percent) of a dosing mode.
double pool_duty(const T_output& o) {
    if (o.main == 6) {
        return 1.0;
    }
    if (o.main == 8 || o.main == 9) {
        return o.rate <= 0 ? 0.0 : (o.rate >= 1000 ? 1.0 : o.rate / 1000.0);
    }
    return 0.0;
}

void pool_tick(T_iocsim& sim, unsigned long long now) {
    if (!pool.on) {
        return;
    }
    const double dt = pool.last_ms == 0 ? 0.0 : static_cast<double>(now - pool.last_ms) / 1000.0;
    pool.last_ms = now;
    T_pool_outputs outputs;
    outputs.disinfection = pool_duty(sim.outputs[0]);
    outputs.ph_minus = pool_duty(sim.outputs[1]);
    outputs.ph_plus = pool_duty(sim.outputs[2]);
    outputs.filtration = sim.digital[0] == 0;
    pool_step(&pool.state, dt, outputs);
    pool_raw(pool.state, sim.analog);
}

std::string pool_command(std::istringstream& in) {
    static const char* const c_shown[] = {"ph", "cl", "clc", "t1", "t2", "t3", "cond", "level", "bat"};
    std::string name;
    if (!(in >> name)) {
        std::string out = pool.on ? "ok on" : "ok off";
        for (const char* n : c_shown) {
            double v = 0;
            pool_get(pool.state, n, &v);
            out += std::string(" ") + n + "=" + std::to_string(v);
        }
        return out + " mv=" + std::to_string(pool_redox(pool.state)) + "\n";
    }
    if (name == "on" || name == "off") {
        pool.on = name == "on";
        pool.last_ms = 0;
        return "ok\n";
    }
    double value = 0;
    if (in >> value && !pool_set(&pool.state, name, value)) {
        return "error pool NAME [VALUE]\n";
    }
    if (!pool_get(pool.state, name, &value)) {
        return "error pool NAME [VALUE]\n";
    }
    return "ok " + std::to_string(value) + "\n";
}

void iocsim_tick(T_iocsim& sim, unsigned long long now) {
    if (sim.silent) {
        return;
    }
    if (sim.period_ms != 0 && now >= sim.next_scan) {
        sim.next_scan = now + sim.period_ms;
        pool_tick(sim, now);
        for (int id = 0; id < NO_OF_A_IN; id++) {
            send_msg(sim, TYPE_A_IN, static_cast<int16_t>(id), PARAM_VALUE, sim.analog[id]);
        }
        for (int id = 0; id < NO_OF_D_IN; id++) {
            send_msg(sim, TYPE_D_IN, static_cast<int16_t>(id), PARAM_VALUE, sim.digital[id]);
        }
    }
    if (now >= sim.next_plugins) {
        sim.next_plugins = now + PLUGIN_PERIOD_MS;
        send_plugins(sim);
    }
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
        if (sim.received.size() >= RECEIVED_KEPT) {
            sim.received.erase(sim.received.begin()); // nobody asks: keep the latest only
        }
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
    if (word == "pool") {
        return pool_command(in);
    }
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
        sim.next_scan = 0;
        return "ok\n";
    }
    if (word == "period") {
        long ms = -1;
        if (!(in >> ms) || ms < 0 || ms > 3600000) {
            return "error period MS\n";
        }
        sim.period_ms = static_cast<unsigned>(ms);
        sim.next_scan = 0;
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
    if (word == "model") {
        long code = 0;
        if (in >> code) {
            if (code < -32768 || code > 32767) {
                return "error model CODE\n";
            }
            sim.eeprom.model = static_cast<int16_t>(code);
            save_eeprom(sim);
        }
        return "ok " + std::to_string(sim.eeprom.model) + "\n";
    }
    if (word == "serial") {
        std::string text;
        if (in >> text) {
            if (text.size() > SERIAL_CHARS) {
                return "error serial TEXT (up to 15 characters)\n";
            }
            sim.eeprom.serial = text;
            save_eeprom(sim);
        }
        return "ok " + sim.eeprom.serial + "\n";
    }
    long index = -1;
    long value = 0;
    struct T_table {
        const char* name;
        int16_t* values;
        long first, count;
        bool eeprom;
    };
    const T_table tables[] = {
        {"amount", sim.eeprom.amounts, 0, NO_OF_CANISTERS, true},
        {"plugin", sim.eeprom.plugins, 1, NO_OF_SLOTS, true},
        {"analog", sim.analog, 0, NO_OF_A_IN, false},
        {"digital", sim.digital, 0, NO_OF_D_IN, false},
    };
    for (const T_table& t : tables) {
        if (word != t.name) {
            continue;
        }
        if (!(in >> index) || index < t.first || index >= t.first + t.count) {
            return std::string("error ") + t.name + " INDEX [VALUE]\n";
        }
        int16_t& slot = t.values[index - t.first];
        if (in >> value) {
            if (value < -32768 || value > 32767) {
                return std::string("error ") + t.name + " INDEX [VALUE]\n";
            }
            slot = static_cast<int16_t>(value);
            if (t.eeprom) {
                save_eeprom(sim);
            }
        }
        return "ok " + std::to_string(slot) + "\n";
    }
    if (word == "output") {
        if (!(in >> index) || index < 0 || index >= NO_OF_D_OUT) {
            return "error output ID\n";
        }
        const T_output& o = sim.outputs[index];
        return "ok main=" + std::to_string(o.main) + " sub=" + std::to_string(o.sub) +
               " act=" + std::to_string(o.act) + " rate=" + std::to_string(o.rate) +
               " cycle=" + std::to_string(o.cycle) + " pulse=" + std::to_string(o.pulse) +
               " maxrate=" + std::to_string(o.maxrate) + " writes=" + std::to_string(o.writes) + "\n";
    }
    if (word == "current") {
        if (!(in >> index) || index < 1 || index > NO_OF_CURRENT) {
            return "error current CH\n";
        }
        return "ok value=" + std::to_string(sim.current[index - 1]) +
               " writes=" + std::to_string(sim.current_writes[index - 1]) + "\n";
    }
    if (word == "input") {
        std::string kind;
        in >> kind;
        const bool analog = kind == "a";
        const long count = analog ? NO_OF_A_IN : NO_OF_D_IN;
        if ((kind != "a" && kind != "d") || !(in >> index) || index < 0 || index >= count) {
            return "error input a|d ID\n";
        }
        const T_input_mode& m = analog ? sim.a_modes[index] : sim.d_modes[index];
        return "ok mode=" + std::to_string(m.mode) + " cycle=" + std::to_string(m.cycle) +
               " writes=" + std::to_string(m.writes) + "\n";
    }
    if (word == "loss") {
        if (!(in >> value) || value < 0 || value > 100) {
            return "error loss PERCENT\n";
        }
        sim.loss_percent = static_cast<unsigned>(value);
        return "ok\n";
    }
    if (word == "drop") {
        if (!(in >> value) || value < 0 || value > 1000000) {
            return "error drop N\n";
        }
        sim.drop = static_cast<unsigned>(value);
        return "ok\n";
    }
    if (word == "badsum") {
        if (!(in >> value) || value < 0 || value > 1000000) {
            return "error badsum N\n";
        }
        sim.badsum = static_cast<unsigned>(value);
        return "ok\n";
    }
    if (word == "restart") {
        restart(sim);
        return "ok\n";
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
        fprintf(stderr, "usage: iocsim ROOT [pool] (or CORVANTA_ROOT)\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    T_iocsim sim;
    pool.on = argc > 2 && std::string(argv[2]) == "pool";
    stp_rx_reset(&sim.rx);
    const std::string link = root + "/dev/ttyAT2";
    const std::string control_path = root + "/var/run/iocsim.sock";
    std::error_code ignored;
    std::filesystem::create_directories(root + "/var/lib", ignored);
    sim.eeprom_path = root + "/var/lib/iocsim.dat";
    restart(sim);
    if (access(sim.eeprom_path.c_str(), F_OK) != 0) {
        save_eeprom(sim); // a new controller starts with its factory data on file
    }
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
