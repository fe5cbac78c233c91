// The simulator's shared state and the seams between its parts: the EEPROM file
// (iocsim_eeprom.cpp), the I/O message side on the serial line (iocsim_io.cpp), the pool
// water model's link to the inputs (iocsim_pool.cpp) and the control socket with its
// command table (iocsim_control.cpp). main() in iocsim.cpp owns the pseudo-terminal and
// the poll loop. Everything runs in the one thread of that loop.
#pragma once

#include <poll.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "stp_frame_if.h"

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
    // The reset line as the pin driver's stand-in logs it (see iocsim_pins.cpp).
    std::string pin_path;
    long long pin_offset = -1; // read up to here; -1: not yet opened
    std::string pin_pending;   // the start of a line not yet complete
    bool in_reset = false;     // reset line held low: the firmware neither sends nor listens
};

unsigned long long iocsim_now_ms();

// EEPROM file: read (missing or unknown lines keep the factory values) and written whole
// through a staging file.
void iocsim_load_eeprom(T_iocsim& sim);
void iocsim_save_eeprom(const T_iocsim& sim);

// I/O message side.
void iocsim_write_all(int fd, const uint8_t* data, size_t length);
bool iocsim_send_frame(T_iocsim& sim, uint8_t client, const std::vector<uint8_t>& payload);
void iocsim_restart(T_iocsim& sim); // as after a reset: commands forgotten, EEPROM read again
void iocsim_on_line_bytes(T_iocsim& sim);
void iocsim_tick(T_iocsim& sim, unsigned long long now);

// The next due time of a periodic send: one period after the last due time, so a late
// pass does not shift the later ones; from now when a whole period was missed.
unsigned long long iocsim_next_due(unsigned long long due, unsigned period, unsigned long long now);

// Reads what the pin driver's stand-in logged since the last call and follows the reset
// line: low holds the firmware in reset, the rising edge restarts it.
void iocsim_watch_pins(T_iocsim& sim);

// Pool water model: on/off at start, one step per input scan, and its control command.
void iocsim_pool_enable(bool on);
void iocsim_pool_tick(T_iocsim& sim, unsigned long long now);
std::string iocsim_pool_command(T_iocsim& sim, std::istringstream& in);

// One control line in, its whole answer out (lines ending in "ok ..." or "error ...").
std::string iocsim_run_command(T_iocsim& sim, const std::string& line);

// The control socket and its clients.
struct T_control_conn {
    int fd;
    std::string pending;  // received, not yet a whole line
    std::string outgoing; // answers the client has not taken yet
};
// A client that leaves this much of its answers unread is dropped, so that it can never
// hold up the simulator and the serial line with it.
constexpr size_t CONTROL_OUTGOING_MAX = 256 * 1024;
struct T_control {
    int listen_fd = -1;
    std::vector<T_control_conn> conns;
};
bool iocsim_control_open(T_control* control, const std::string& path);
void iocsim_control_close(T_control* control);
// Appends the descriptors to poll; serve takes the same entries back, from first on.
void iocsim_control_poll_fds(const T_control& control, std::vector<struct pollfd>* fds);
void iocsim_control_serve(T_control* control, T_iocsim& sim, const struct pollfd* first);
