// Data the I/O controller keeps for the device: the hardware model code, the serial number
// with its checksum, the amounts left in the five product canisters, and the modules in its
// three extension slots. Requests are repeated in the I/O cycle until the answers are
// complete; the model and the serial number are published as items.
//
// Threads: global lock held (the I/O thread, the link thread through iop_rx, setters).
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"
#include "iop_if.h"

constexpr int IOP_SERIAL_NO_CHARS = 15;
constexpr int IOP_SERIAL_NO_WORDS = 16; // the characters and the checksum
constexpr s16_t IOP_DATA_AMOUNT_PARAM = 512;
constexpr int IOP_NO_OF_CANISTERS = 5;
constexpr int IOP_NO_OF_PLUGIN_SLOTS = 3;
constexpr s16_t IOP_MODEL_TEST = 254;
// Cycles between two unanswered requests (repeats every 6, 16 and 11 cycles).
constexpr s16_t IOP_WAIT_MODEL = 5;
constexpr s16_t IOP_WAIT_SERIAL_NO = 15;
constexpr s16_t IOP_WAIT_AMOUNTS = 10;

typedef struct T_iop_data_serial_no {
    s16_t array[IOP_SERIAL_NO_WORDS];
    string_50_t string;
    boolean_t valid;
} T_iop_data_serial_no;

// Canister order: pH minus, pH plus, redox, chlorine, active oxygen; millilitres.
typedef struct T_level_amounts {
    s16_t array[IOP_NO_OF_CANISTERS];
    boolean_t valid[IOP_NO_OF_CANISTERS];
} T_level_amounts;

typedef enum E_iop_plugin {
    e_iop_plugin_none = 0,
    e_iop_plugin_rel4 = 1,
    e_iop_plugin_sa4_v1 = 2,
    e_iop_plugin_sa4_v2 = 3,
    e_iop_plugin_ma_in2 = 4,
    e_iop_plugin_rel4_plus = 5,
    e_iop_plugin_cond = 9,
} E_iop_plugin;

// 0x5A5A plus the 15 character words, in 16 bits.
s16_t iop_data_serial_checksum(const s16_t words[IOP_SERIAL_NO_CHARS]);

// Everything invalid, waits 0, then the three requests at once (from iop_init_master).
void iop_data_init_master();
// The request schedule; every I/O cycle.
void iop_data_main_master();
// Status messages of the data type (others ignored).
void iop_data_rx(const T_iop_msg& msg);

// Takes a model code: a known one marks the model valid and sets the model item; the test
// model, arriving while the model was not valid, also starts the time call (detached). An
// unknown code marks the model not valid and sets the item to "no ident chip".
void iop_data_set_controller_type(s16_t code);
// The model item's value for a model code ("no ident chip" for an unknown one).
E_Hmi_Enum_value_id iop_data_model_value(s16_t code);
// A known model code has been received.
boolean_t iop_controller_type_available();

// A copy of the serial number as received or set.
void iop_data_get_serial_no(T_iop_data_serial_no* p_serial_no);
// New serial number from the template text item, with number's digits (number > 0) ending
// at position 8; publishes it and sends the 15 characters and the checksum.
void iop_data_set_serial_no(s16_t number);
// Sends the serial number again whenever its number or its template text is set (at start).
void iop_data_subscribe();

// Canister k (0..4): 0 and ml when valid; 255 and -32768 when not yet known; 3 and -32768
// for k outside 0..4.
err_code_t iop_data_get_level_amount(s16_t k, s16_t* p_ml);
// Stores canister k's amount (its validity unchanged) and sends it: 0, or 3 for k outside 0..4.
err_code_t iop_data_tx_level_amount(s16_t k, s16_t ml);

// Plug-in slots: status messages with param value set a slot's module (unknown codes: none).
void iop_plugin_init_master();
void iop_plugin_rx(const T_iop_msg& msg);
// Module in slot 1..3; none for any other slot.
E_iop_plugin iop_plugin_get_module_type(s16_t slot);

// The time call made once the test model arrives. It runs in a detached thread without the
// global lock and must take the lock itself around its item calls. nullptr: nothing (no
// clock module yet).
typedef void (*T_iop_time_hook)(void);
void iop_data_set_time_hook(T_iop_time_hook hook);
