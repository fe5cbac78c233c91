// The I/O message set: master tables of every input and output of the I/O controller, kept
// in step with it over client 0 of the frame link. Setters store a command and send it at
// once; a round-robin refresh in the 50 ms I/O cycle re-sends every entry, so the I/O
// controller converges after lost messages or its own restart without acknowledgements.
// Input values it reports are stored, and a scan callback runs once per complete scan.
//
// Threads: every function here is called with the global lock held (the I/O thread, the
// link thread through iop_rx, and the controller threads that command outputs).
#pragma once

#include "Basetypes_if.h"
#include "threading_table.h"

// One message: five signed 16-bit words, little-endian, in this order.
constexpr int IOP_MSG_WORDS = 5;
constexpr int IOP_MSG_SIZE = 2 * IOP_MSG_WORDS;

typedef enum E_iop_type {
    e_type_invalid = 0,
    e_type_d_in = 1,
    e_type_d_out = 2,
    e_type_a_in = 3,
    e_type_data = 4,
    e_type_current_out = 5,
    e_type_plugin = 6,
} E_iop_type;

// The core sends read and write and accepts status only.
typedef enum E_iop_op {
    e_op_read = 0,
    e_op_write = 1,
    e_op_status = 2,
    e_op_change = 3,
    e_op_cyclic = 4,
    e_op_ack = 5,
} E_iop_op;

typedef enum E_iop_param {
    e_param_main_mode = 0,
    e_param_sub_mode = 1,
    e_param_update_cycle = 2,
    e_param_value = 3,
    e_param_cycle_time = 4,
    e_param_dos_rate = 5,
    e_param_pulse_length = 6,
    e_param_max_pulse_rate = 7,
    e_param_activation = 8,
} E_iop_param;

typedef enum E_iop_val {
    e_val_off = 0,
    e_val_on = 1,
    e_val_mode_polling = 2,
    e_val_mode_cyclic = 3,
    e_val_mode_on_change = 4,
    e_val_mode_off = 5,
    e_val_mode_on = 6,
    e_val_mode_on_off = 7,
    e_val_mode_dos_cycle = 8,
    e_val_mode_dos_pulse = 9,
    e_val_mode_continuous = 10,
    e_val_mode_single = 11,
    e_val_wait = 12,
    e_val_activate_now = 13,
    e_val_activate_after_cycle = 14,
} E_iop_val;

typedef struct T_iop_msg {
    s16_t type;  // E_iop_type
    s16_t id;    // instance of the type
    s16_t op;    // E_iop_op
    s16_t param; // E_iop_param or a data number
    s16_t value; // E_iop_val or a number
} T_iop_msg;

typedef enum E_iop_a_in {
    e_iop_a_in_te1 = 0,
    e_iop_a_in_mv = 1,
    e_iop_a_in_cl1 = 2,
    e_iop_a_in_ph = 3,
    e_iop_a_in_te2 = 4,
    e_iop_a_in_te3 = 5,
    e_iop_a_in_cl10 = 6,
    e_iop_a_in_bat = 7,
    e_iop_a_in_plugin0 = 8,
    e_iop_a_in_plugin1 = 9,
    e_iop_a_in_plugin2 = 10,
    e_iop_a_in_clt = 11,
    e_iop_a_in_btc_level = 12,
    e_iop_a_in_no_of = 13,
} E_iop_a_in;

typedef enum E_iop_d_in {
    e_iop_d_in_flow_bnc = 0,
    e_iop_d_in_flow_omron = 1,
    e_iop_d_in_level_ph = 2,
    e_iop_d_in_level_disinf = 3,
    e_iop_d_in_circulation = 4,
    e_iop_d_in_0 = 5,
    e_iop_d_in_1 = 6,
    e_iop_d_in_2 = 7,
    e_iop_d_in_3 = 8,
    e_iop_d_in_no_of = 9,
} E_iop_d_in;

typedef enum E_iop_d_out {
    e_iop_d_out_rel_disinf = 0,
    e_iop_d_out_rel_ph_minus = 1,
    e_iop_d_out_rel_ph_plus = 2,
    e_iop_d_out_rel_alarm = 3,
    e_iop_d_out_1 = 4,
    e_iop_d_out_2 = 5,
    e_iop_d_out_3 = 6,
    e_iop_d_out_rel_heating = 7,
    e_iop_d_out_buzzer = 8,
    e_iop_d_out_key_beep = 9,
    e_iop_d_out_led = 10,
    e_iop_d_out_backlight = 11,
    e_iop_d_out_rel4_5 = 12,
    e_iop_d_out_rel4_6 = 13,
    e_iop_d_out_rel4_7 = 14,
    e_iop_d_out_rel4_8 = 15,
    e_iop_d_out_rel4_plus_1_1 = 16,
    e_iop_d_out_rel4_plus_1_2 = 17,
    e_iop_d_out_rel4_plus_1_3 = 18,
    e_iop_d_out_rel4_plus_1_4 = 19,
    e_iop_d_out_rel4_plus_2_1 = 20,
    e_iop_d_out_rel4_plus_2_2 = 21,
    e_iop_d_out_rel4_plus_2_3 = 22,
    e_iop_d_out_rel4_plus_2_4 = 23,
    e_iop_d_out_rel4_plus_3_1 = 24,
    e_iop_d_out_rel4_plus_3_2 = 25,
    e_iop_d_out_rel4_plus_3_3 = 26,
    e_iop_d_out_rel4_plus_3_4 = 27,
    e_iop_d_out_no_of = 28,
} E_iop_d_out;

constexpr int IOP_CURRENT_OUT_NO_OF = 8;
constexpr s16_t IOP_CYCLE_COUNT_WRAP = 10000;
constexpr u32_t IOP_CYCLE_MS = threading_thread("iop").period_ms;

typedef struct T_iop_a_in {
    s16_t id; // E_iop_a_in
    boolean_t changed;
    s16_t main_mode; // E_iop_val
    s16_t update_cycle;
    s16_t value; // raw reading
    s16_t cycles_till_update;
    s16_t remaining_cycles_till_update;
} T_iop_a_in;

typedef struct T_iop_d_in {
    s16_t id; // E_iop_d_in
    boolean_t changed;
    s16_t main_mode;
    s16_t inverted;
    s16_t update_cycle;
    s16_t value; // raw: 0 = active
    s16_t cycles_till_update;
    s16_t remaining_cycles_till_update;
} T_iop_d_in;

typedef struct T_iop_d_out {
    s16_t id; // E_iop_d_out
    boolean_t changed;
    s16_t activation; // E_iop_val
    s16_t main_mode;  // E_iop_val
    s16_t sub_mode;   // E_iop_val
    s16_t dos_rate;
    s16_t cycle_time;
    s16_t pulse_length;
    s16_t max_pulse_rate;
} T_iop_d_out;

typedef struct T_iop_current_out {
    s16_t channel; // 1..8
    s16_t value;
} T_iop_current_out;

typedef void (*T_iop_scan_callback)(void);

// Registers client 0 with the link (iop_rx), resets every table (iop_init_master, which
// sends the first data requests) and starts the I/O thread. Start-up thread, once. 0, or
// 255 when the client or the thread could not be had (logged).
err_code_t iop_init();

// Resets the cycle count, the refresh positions, the scan markers and every master table,
// and sends the data requests. iop_init runs it once; tests call it to start afresh.
void iop_init_master();

// One 50 ms I/O cycle: count, the refresh phases, the data requests.
void iop_main();

// The I/O thread: lock, iop_main, watchdog alive signal, unlock, sleep 50 ms; for ever.
void* iop_thread(void* arg);

// Sends one message on the layer's client. Always 0: a lost message is the refresh's to repair.
err_code_t iop_tx(s16_t type, s16_t id, s16_t op, s16_t param, s16_t value);
// The ten bytes of a message, little-endian words.
void iop_msg_encode(const T_iop_msg& msg, u8_t out[IOP_MSG_SIZE]);
T_iop_msg iop_msg_decode(const u8_t in[IOP_MSG_SIZE]);

// The link's receive callback: a payload shorter than one message is dropped; otherwise its
// first message goes to the handler of its type (digital and analogue inputs, data,
// plug-ins); other types are ignored.
void iop_rx(s16_t length, const u8_t* payload);

// Output commands. Each answers 0, or 3 for an id outside 0..27 (nothing stored or sent).
err_code_t iop_d_out_set_on(s16_t id);
err_code_t iop_d_out_set_off(s16_t id);
// Off when the main mode is anything but off, else on.
err_code_t iop_d_out_toggle(s16_t id);
// Outputs 0..9 only, one message each.
void iop_d_out_set_all_off();
// The record's id names the output; it takes the dosing mode, and sub mode, cycle time,
// dosing rate and activation from the record (5 messages: main_mode, sub_mode, cycle_time,
// dos_rate, activation).
err_code_t iop_d_out_set_dos_cycle(const T_iop_d_out* p_record);
// As above for pulse dosing: sub mode, pulse length, maximum pulse rate, dosing rate and
// activation (6 messages: main_mode, sub_mode, pulse_length, max_pulse_rate, dos_rate, activation).
err_code_t iop_d_out_set_dos_pulse(const T_iop_d_out* p_record);
// A copy of the output's master record: 0, or 3 for an id outside 0..27 (record untouched).
err_code_t iop_d_out_get_status(s16_t id, T_iop_d_out* p_record);

// Raw analogue value; 0 for an id outside 0..12.
s16_t iop_a_in_get_value(s16_t id);
// TRUE when the raw digital value is 0 (active); FALSE otherwise and for an id outside 0..8.
boolean_t iop_d_in_get_value(s16_t id);

// The one callback per kind that runs once per complete input scan, in the link thread with
// the global lock held; nullptr removes it.
void iop_a_in_register_callback(T_iop_scan_callback callback);
void iop_d_in_register_callback(T_iop_scan_callback callback);
// Milliseconds (timer ticks) since the last complete analogue scan arrived, whether or not a
// callback takes it; UINT32_MAX while none has come since iop_init_master.
u32_t iop_a_in_scan_age_ms();

// Stores the value of current output channel 1..8 (sent by the refresh only): 0, or 255
// for any other channel.
err_code_t iop_current_out_set(s16_t channel, s16_t value);

// Input modes: store the field and send (type, id, write, param, value). 0, or 3 for an id
// outside the table.
err_code_t iop_a_in_set_main_mode(s16_t id, s16_t mode);
err_code_t iop_a_in_set_update_cycle(s16_t id, s16_t cycle);
err_code_t iop_d_in_set_main_mode(s16_t id, s16_t mode);
err_code_t iop_d_in_set_update_cycle(s16_t id, s16_t cycle);

// Test seam: where messages go instead of the link (nullptr: the link).
typedef void (*T_iop_tx_hook)(const u8_t payload[IOP_MSG_SIZE]);
void iop_set_tx_hook(T_iop_tx_hook hook);
