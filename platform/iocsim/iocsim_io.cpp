// The I/O message side: frames in and out on the serial line, the message set on client 0
// as the firmware speaks it, the input scans and the plug-in reports.
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "iocsim.h"

// Plays the firmware's end of the serial line, driven by the poll loop through two entries.
// iocsim_tick sends the input scans and plug-in reports when they are due, and
// iocsim_on_line_bytes collects bytes into frames, checks and records them and passes them on by
// message type. Commands change the shared T_iocsim, where the control socket reads them back,
// while requests are answered from its EEPROM copy. Messages go out through send_msg, which
// applies silence and loss before framing. Due times are in milliseconds of the monotonic clock,
// so setting the system time does not disturb them.
unsigned long long iocsim_now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned long long>(ts.tv_sec) * 1000u +
           static_cast<unsigned long long>(ts.tv_nsec) / 1000000u;
}

static std::string to_hex(const u8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; i++) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Repeats after a partial write until all bytes are out. The pseudo-terminal master is
// non-blocking, so a full line ends the call instead of stalling the loop.
void iocsim_write_all(int fd, const u8_t* data, size_t length) {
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

// False means the codec refused the payload, and nothing was sent or counted. The tx count covers
// frames handed to the line, even if a full line cut them short.
bool iocsim_send_frame(T_iocsim& sim, u8_t client, const std::vector<u8_t>& payload) {
    u8_t stuffed[2 * STP_MAX_UNSTUFFED];
    int length = stp_frame_encode_stuffed(client, payload, stuffed);
    if (length < 0) {
        return false;
    }
    iocsim_write_all(sim.master, stuffed, static_cast<size_t>(length));
    sim.tx_frames++;
    return true;
}

void iocsim_restart(T_iocsim& sim) {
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
    // Factory values go in first because loading only overwrites the keys it finds in the file.
    sim.eeprom = T_eeprom{};
    iocsim_load_eeprom(sim);
    // Zero makes both reports due on the next tick.
    sim.next_scan = 0;
    sim.next_plugins = 0;
}

static bool lose(T_iocsim& sim) {
    // Without loss the generator does not advance, so traffic before loss is switched on does not
    // alter the sequence.
    if (sim.loss_percent == 0) {
        return false;
    }
    sim.rng ^= sim.rng << 13; // xorshift32: the same losses in every run
    sim.rng ^= sim.rng >> 17;
    sim.rng ^= sim.rng << 5;
    // With a loss of 25 the remainders 0 to 24 lose the message. The state must never be zero,
    // since the shifts would then keep it there.
    return sim.rng % 100 < sim.loss_percent;
}

static void send_msg(T_iocsim& sim, int16_t type, int16_t id, int16_t param, int16_t value) {
    if (sim.silent || lose(sim)) {
        return;
    }
    const int16_t words[5] = {type, id, OP_STATUS, param, value};
    std::vector<u8_t> payload;
    for (int16_t w : words) {
        // Unsigned first, then low byte before high byte: -20000 is 0xB1E0 and goes out as E0 B1.
        const uint16_t u = static_cast<uint16_t>(w);
        payload.push_back(static_cast<u8_t>(u & 0xFF));
        payload.push_back(static_cast<u8_t>(u >> 8));
    }
    iocsim_send_frame(sim, 0, payload);
}

// Positions past the end give 0, which fills a short number up to 15 words. The cast through
// unsigned char keeps characters above 127 from turning negative.
static int16_t serial_char(const std::string& serial, int k) {
    return k < static_cast<int>(serial.size()) ? static_cast<int16_t>(static_cast<unsigned char>(serial[k]))
                                               : 0;
}

// Adds the words to the start value modulo 65536. The single character "A" with fourteen zeros
// gives 0x5A5A + 0x41 = 0x5A9B. The same sum serves numbers sent and numbers received.
static int16_t serial_checksum(const int16_t words[SERIAL_CHARS]) {
    uint16_t sum = 0x5A5A;
    for (int k = 0; k < SERIAL_CHARS; k++) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(words[k]));
    }
    return static_cast<int16_t>(sum);
}

// Sends the characters as params 0 to 14 and the checksum as param 15. Each is a message of its
// own, so simulated loss can take out a single one.
static void answer_serial(T_iocsim& sim) {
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

static void send_plugins(T_iocsim& sim) {
    for (int slot = 1; slot <= NO_OF_SLOTS; slot++) {
        send_msg(sim, TYPE_PLUGIN, static_cast<int16_t>(slot), PARAM_VALUE, sim.eeprom.plugins[slot - 1]);
    }
}

// Reads are answered from the EEPROM copy: id 1 gives the model, id 0 the serial number or, from
// param 512 on, the canister amounts. Writes are taken for id 0 only, so the model cannot be
// changed over the line.
static void on_data(T_iocsim& sim, const T_msg& m) {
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
        // Characters gather here over several messages and touch the EEPROM only once the checksum
        // message arrives.
        sim.serial_written[m.param] = m.value;
    } else if (m.param == SERIAL_CHARS) {
        // A new number is taken whole, and only when its checksum holds.
        if (m.value != serial_checksum(sim.serial_written)) {
            return;
        }
        std::string text;
        // The first zero word ends the text, so a number may be shorter than 15 characters.
        for (int k = 0; k < SERIAL_CHARS && sim.serial_written[k] != 0; k++) {
            text += static_cast<char>(sim.serial_written[k]);
        }
        sim.eeprom.serial = text;
        iocsim_save_eeprom(sim);
    } else if (m.param >= AMOUNT_PARAM && m.param < AMOUNT_PARAM + NO_OF_CANISTERS) {
        // Param 514 sets canister 2. Each accepted amount is saved at once.
        sim.eeprom.amounts[m.param - AMOUNT_PARAM] = m.value;
        iocsim_save_eeprom(sim);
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

// Null for a param outside the table, such as 2 or 3. The caller then neither stores the value nor
// counts a write.
static int16_t* output_field(T_output& o, int16_t param) {
    for (const T_output_field& f : c_output_fields) {
        if (f.param == param) {
            return &(o.*f.field);
        }
    }
    return nullptr;
}

// Param 0 sets the mode and param 2 the cycle time. Anything else, a read included, is ignored
// without counting. The caller passes the array with its own length, which bounds the id.
static void on_input_mode(T_input_mode* modes, int count, const T_msg& m) {
    if (m.op != OP_WRITE || m.id < 0 || m.id >= count || (m.param != 0 && m.param != 2)) {
        return;
    }
    (m.param == 0 ? modes[m.id].mode : modes[m.id].cycle) = m.value;
    modes[m.id].writes++;
}

static void on_frame(T_iocsim& sim, const T_stp_frame& frame) {
    // A longer payload is accepted and its first ten bytes are used. lose() stands last so that
    // frames for other clients do not advance the random sequence.
    if (frame.client_id != 0 || frame.payload_length < MSG_BYTES || lose(sim)) {
        return;
    }
    if (sim.drop > 0) {
        sim.drop--;
        return;
    }
    int16_t w[5];
    for (int i = 0; i < 5; i++) {
        // Low byte first, as in send_msg: the bytes E8 03 give 1000.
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

// With due 1000 and period 100, a pass at 1030 gives 1100 and keeps the rhythm. A pass at 1250 has
// missed 1100, so it gives 1350 instead of a burst of late sends.
unsigned long long iocsim_next_due(unsigned long long due, unsigned period, unsigned long long now) {
    due += period;
    return due > now ? due : now + period;
}

void iocsim_tick(T_iocsim& sim, unsigned long long now) {
    if (sim.silent || sim.in_reset) {
        return;
    }
    // A period of 0 switches off only the scans, and the plug-in reports below go on.
    if (sim.period_ms != 0 && now >= sim.next_scan) {
        sim.next_scan = iocsim_next_due(sim.next_scan, sim.period_ms, now);
        // The model steps before the inputs are sent, so this scan already carries its new values.
        iocsim_pool_tick(sim, now);
        for (int id = 0; id < NO_OF_A_IN; id++) {
            send_msg(sim, TYPE_A_IN, static_cast<int16_t>(id), PARAM_VALUE, sim.analog[id]);
        }
        for (int id = 0; id < NO_OF_D_IN; id++) {
            send_msg(sim, TYPE_D_IN, static_cast<int16_t>(id), PARAM_VALUE, sim.digital[id]);
        }
    }
    if (now >= sim.next_plugins) {
        sim.next_plugins = iocsim_next_due(sim.next_plugins, PLUGIN_PERIOD_MS, now);
        send_plugins(sim);
    }
}

void iocsim_on_line_bytes(T_iocsim& sim) {
    u8_t buf[1024];
    // Read even while in reset, so that bytes sent in that time are discarded and not heard after
    // the restart.
    ssize_t n = read(sim.master, buf, sizeof buf);
    if (sim.in_reset) {
        return; // a firmware held in reset hears nothing
    }
    for (ssize_t i = 0; i < n; i++) {
        // The receiver keeps its state in sim.rx between calls, so a frame may be spread over
        // several reads. The result stays empty until a frame is complete.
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
        // Counted and recorded before on_frame applies loss and the drop count, so a test can
        // still see a message that the simulated firmware ignored.
        sim.rx_frames++;
        if (sim.received.size() >= RECEIVED_KEPT) {
            sim.received.erase(sim.received.begin()); // nobody asks: keep the latest only
        }
        sim.received.push_back("frame " + std::to_string(decoded.client_id) + " " +
                               to_hex(decoded.payload, static_cast<size_t>(decoded.payload_length)));
        on_frame(sim, decoded);
    }
}
