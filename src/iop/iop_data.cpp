/*
 * Mirrors what the I/O controller reports about itself and turns it into items the rest of the
 * program can read. iop_data_init_master clears the mirror and asks for everything;
 * iop_data_main_master then repeats whichever request is still unanswered. Answers come back
 * through iop_data_rx, which sorts them by id and param into the model, the serial number or the
 * canister amounts. Setters work the other way: they change the mirror first and then send it. The
 * plug-in slots are filled by iop_plugin_rx alone and have no request here.
 */
#include "iop_data_if.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "dataserver_if.h"
#include "threading_if.h"

static T_iop_data_serial_no iop_data_serial_no;
static T_level_amounts level_amounts;
static boolean_t iop_controller_type_valid = FALSE;
static s16_t iop_controller_type_code = 0;
static boolean_t iop_controller_type_seen = FALSE;
static s16_t iop_controller_type_wait_cycles = 0;
static s16_t iop_serial_no_wait_cycles = 0;
static s16_t iop_level_amounts_wait_cycles = 0;
static E_iop_plugin iop_plugin_list[IOP_NO_OF_PLUGIN_SLOTS];
// Survives iop_data_init_master, so it may be set before or after a restart of the data exchange.
static T_iop_time_hook iop_time_hook = nullptr;

// Item ids of the data.
constexpr s16_t c_serial_no_id = 0;
constexpr s16_t c_model_id = 1;
// Index of the word after the last character: params 0 to 14 carry characters, 15 the checksum.
constexpr s16_t c_checksum_param = IOP_SERIAL_NO_CHARS;
constexpr s16_t c_serial_no_digits_end = 8; // last digit of a number set into the serial number

struct T_iop_model {
    s16_t code;
    E_Hmi_Enum_value_id value;
};
// Code 56 has no entry and therefore counts as unknown, like any other code not listed.
constexpr T_iop_model c_iop_models[] = {
    {49, e_enum_val_bk},          {50, e_enum_val_vr2t},         {51, e_enum_val_vr3t},
    {52, e_enum_val_bk_as},       {53, e_enum_val_bk_pro},       {54, e_enum_val_vr3_hotel},
    {55, e_enum_val_bk_pro_klov}, {57, e_enum_val_bk_universal}, {IOP_MODEL_TEST, e_enum_val_bk_test},
};

constexpr E_iop_plugin c_iop_plugins_known[] = {e_iop_plugin_rel4,      e_iop_plugin_sa4_v1,
                                                e_iop_plugin_sa4_v2,    e_iop_plugin_ma_in2,
                                                e_iop_plugin_rel4_plus, e_iop_plugin_cond};

// The sum is unsigned, so it wraps at 65536. Example: fifteen '0' characters (48 each) add 720 to
// 23130 and give 23850. The checksum word itself is not read, so the whole 16-word array may be
// passed.
s16_t iop_data_serial_checksum(const s16_t words[IOP_SERIAL_NO_CHARS]) {
    u16_t sum = 0x5A5A;
    for (int k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
        sum = static_cast<u16_t>(sum + static_cast<u16_t>(words[k]));
    }
    return static_cast<s16_t>(sum);
}

static void iop_data_request_model() {
    iop_tx(e_type_data, c_model_id, e_op_read, 0, 0);
}
static void iop_data_request_serial_no() {
    iop_tx(e_type_data, c_serial_no_id, e_op_read, 0, 0);
}
// Amounts share the serial number's id; params from 512 upwards tell them apart.
static void iop_data_request_amounts() {
    iop_tx(e_type_data, c_serial_no_id, e_op_read, IOP_DATA_AMOUNT_PARAM, 0);
}

void iop_data_init_master() {
    std::memset(&iop_data_serial_no, 0, sizeof iop_data_serial_no);
    std::memset(&level_amounts, 0, sizeof level_amounts);
    iop_controller_type_valid = FALSE;
    // The old model code may stay in place: with this flag cleared, the next code is treated as
    // new whatever it is.
    iop_controller_type_seen = FALSE;
    iop_controller_type_wait_cycles = 0;
    iop_serial_no_wait_cycles = 0;
    iop_level_amounts_wait_cycles = 0;
    iop_data_request_model();
    iop_data_request_serial_no();
    iop_data_request_amounts();
}

// One step of a request's wait: a request when it has run out.
static void iop_data_retry(boolean_t pending, s16_t* p_wait, s16_t wait, void (*request)()) {
    // Zeroing the wait means that data which becomes invalid again is requested on the very next
    // cycle.
    if (!pending) {
        *p_wait = 0;
        return;
    }
    // With a wait of 5, call 1 sends, calls 2 to 6 count down to 0 and call 7 sends again.
    if (*p_wait > 0) {
        (*p_wait)--;
        return;
    }
    request();
    *p_wait = wait;
}

void iop_data_main_master() {
    // An unknown model code leaves the model invalid, so the question goes on being asked after
    // such an answer.
    iop_data_retry(iop_controller_type_valid ? FALSE : TRUE, &iop_controller_type_wait_cycles, IOP_WAIT_MODEL,
                   iop_data_request_model);
    iop_data_retry(iop_data_serial_no.valid ? FALSE : TRUE, &iop_serial_no_wait_cycles, IOP_WAIT_SERIAL_NO,
                   iop_data_request_serial_no);
    boolean_t amounts_pending = FALSE;
    // One missing canister is enough to keep the request going.
    for (boolean_t valid : level_amounts.valid) {
        amounts_pending = valid ? amounts_pending : TRUE;
    }
    iop_data_retry(amounts_pending, &iop_level_amounts_wait_cycles, IOP_WAIT_AMOUNTS,
                   iop_data_request_amounts);
}

static void iop_data_publish_serial_no() {
    if (dataserver_set_text_var(e_text_serial_no_complete_var - e_text_var_min, iop_data_serial_no.string) !=
        e_err_ok) {
        log_error_("serial number not published (%s)\n", "iop_data_publish_serial_no");
    }
}

// k must be 0 to 15; the callers ensure it. The checksum word goes into the array but not into the
// text.
static void iop_data_set_serial_char(int k, s16_t value) {
    iop_data_serial_no.array[k] = value;
    if (k < IOP_SERIAL_NO_CHARS) {
        iop_data_serial_no.string[k] = static_cast<c8_t>(value);
        iop_data_serial_no.string[IOP_SERIAL_NO_CHARS] = '\0';
    }
}

// With lost messages a number can become whole on a character after its checksum came;
// the requests stop then, so it is published on that word too, not only on the checksum.
static void iop_data_serial_no_rx(s16_t k, s16_t value) {
    // Must be read before the flag is recalculated below, or the change to valid could not be
    // seen.
    const boolean_t was_valid = iop_data_serial_no.valid;
    iop_data_set_serial_char(k, value);
    // Recalculated on every word: a changed character makes a valid number invalid until the sum
    // matches again, and meanwhile the cyclic request resumes.
    iop_data_serial_no.valid =
        iop_data_serial_no.array[c_checksum_param] == iop_data_serial_checksum(iop_data_serial_no.array)
            ? TRUE
            : FALSE;
    if (iop_data_serial_no.valid && (k == c_checksum_param || !was_valid)) {
        iop_data_publish_serial_no();
    }
}

void iop_data_set_time_hook(T_iop_time_hook hook) {
    iop_time_hook = hook;
}

// The "no ident chip" value doubles as the mark for unknown, so no table entry may use it.
E_Hmi_Enum_value_id iop_data_model_value(s16_t code) {
    for (const T_iop_model& m : c_iop_models) {
        if (m.code == code) {
            return m.value;
        }
    }
    return e_enum_val_no_ident_chip;
}

void iop_data_set_controller_type(s16_t code) {
    const E_Hmi_Enum_value_id value = iop_data_model_value(code);
    const boolean_t was_valid = iop_controller_type_valid;
    iop_controller_type_valid = value != e_enum_val_no_ident_chip ? TRUE : FALSE;
    // Answers repeat while the model is unknown: the item and the log see changes only.
    if (!iop_controller_type_seen || code != iop_controller_type_code) {
        log_info_("I/O controller model %d (%s)\n", code, "iop_data_set_controller_type");
        if (Hmi_Enum_set_value_id(0, e_enum_config_module, value) != e_err_ok) {
            log_error_("model %d not stored in its item (%s)\n", code, "iop_data_set_controller_type");
        }
    }
    iop_controller_type_code = code;
    // Without this flag a first code of 0 would equal the initial stored code and reach neither
    // the item nor the log.
    iop_controller_type_seen = TRUE;
    if (iop_controller_type_valid && !was_valid) {
        threading_notify_all();  // session starts wait for the model
    }
    // Codes 254, 254 start one call; 254, 7, 254 start two, because the unknown 7 makes the model
    // invalid in between.
    if (code == IOP_MODEL_TEST && !was_valid && iop_time_hook != nullptr) {
        // The time server may be slow or away: never wait for it here, in the link thread
        // under the global lock.
        try {
            // The hook is captured by value, so a later iop_data_set_time_hook does not affect a
            // thread already started.
            std::thread([hook = iop_time_hook] {
                pthread_setname_np(pthread_self(), "iop_time");
                hook();
            }).detach();
        } catch (const std::system_error& e) {
            log_error_("time call not started: %s (%s)\n", e.what(), "iop_data_set_controller_type");
        }
    }
}

boolean_t iop_controller_type_available() {
    return iop_controller_type_valid;
}

// These range checks protect the array indexes used further down. Params between 15 and 512, or
// above 516, are dropped.
void iop_data_rx(const T_iop_msg& msg) {
    if (msg.type != e_type_data || msg.op != e_op_status) {
        return;
    }
    if (msg.id == c_model_id && msg.param == 0) {
        iop_data_set_controller_type(msg.value);
    } else if (msg.id == c_serial_no_id && msg.param >= 0 && msg.param <= c_checksum_param) {
        iop_data_serial_no_rx(msg.param, msg.value);
    } else if (msg.id == c_serial_no_id && msg.param >= IOP_DATA_AMOUNT_PARAM &&
               msg.param < IOP_DATA_AMOUNT_PARAM + IOP_NO_OF_CANISTERS) {
        // Param 513 gives canister 1.
        const int k = msg.param - IOP_DATA_AMOUNT_PARAM;
        level_amounts.array[k] = msg.value;
        level_amounts.valid[k] = TRUE;
    }
}

// Copies an incomplete number too; the caller has to look at its valid flag.
void iop_data_get_serial_no(T_iop_data_serial_no* p_serial_no) {
    if (p_serial_no != nullptr) {
        *p_serial_no = iop_data_serial_no;
    }
}

void iop_data_set_serial_no(s16_t number) {
    string_100_t text = {};
    dataserver_get_text(e_text_serial_no_complete - e_text_min, text);
    // Only 15 characters reach the I/O controller: the published number is cut to match.
    const size_t length = strnlen(text, IOP_SERIAL_NO_CHARS);
    std::memset(iop_data_serial_no.string, 0, sizeof iop_data_serial_no.string);
    for (int k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
        // Positions past the template's end become 0, which removes the previous number's
        // characters. The unsigned cast keeps bytes above 127 positive in the 16-bit words.
        iop_data_set_serial_char(k, static_cast<size_t>(k) < length ? static_cast<u8_t>(text[k]) : 0);
    }
    if (number > 0) {
        char digits[8];
        const int n = std::snprintf(digits, sizeof digits, "%d", number);
        for (int i = 0; i < n; i++) {
            // Number 42 has n = 2 and lands on positions 7 and 8, turning "ABCDEFGHI" into
            // "ABCDEFG42". The largest s16_t has five digits and starts at position 4.
            iop_data_set_serial_char(c_serial_no_digits_end + 1 - n + i, digits[i]);
        }
    }
    // Has to follow the digits, since they are part of the sum.
    iop_data_serial_no.array[c_checksum_param] = iop_data_serial_checksum(iop_data_serial_no.array);
    // Stops the cyclic read requests for the serial number.
    iop_data_serial_no.valid = TRUE;
    iop_data_publish_serial_no();
    for (s16_t k = 0; k < IOP_SERIAL_NO_WORDS; k++) {
        iop_tx(e_type_data, c_serial_no_id, e_op_write, k, iop_data_serial_no.array[k]);
    }
}

err_code_t iop_data_get_level_amount(s16_t k, s16_t* p_ml) {
    const bool known = k >= 0 && k < IOP_NO_OF_CANISTERS;
    // The range test comes first, so the array is not read with a bad index.
    const bool valid = known && level_amounts.valid[k];
    if (p_ml != nullptr) {
        *p_ml = valid ? level_amounts.array[k] : -32768;
    }
    return valid ? e_err_ok : (known ? e_err_failure : e_err_range);
}

err_code_t iop_data_tx_level_amount(s16_t k, s16_t ml) {
    if (k < 0 || k >= IOP_NO_OF_CANISTERS) {
        return e_err_range;
    }
    // Until a status message for this canister has arrived, iop_data_get_level_amount still
    // reports the amount as not known.
    level_amounts.array[k] = ml;
    return iop_tx(e_type_data, c_serial_no_id, e_op_write, static_cast<s16_t>(IOP_DATA_AMOUNT_PARAM + k), ml);
}

void iop_plugin_init_master() {
    for (E_iop_plugin& slot : iop_plugin_list) {
        slot = e_iop_plugin_none;
    }
}

void iop_plugin_rx(const T_iop_msg& msg) {
    // Slots are numbered from 1 in messages and from 0 in the list.
    if (msg.type != e_type_plugin || msg.op != e_op_status || msg.param != e_param_value || msg.id < 1 ||
        msg.id > IOP_NO_OF_PLUGIN_SLOTS) {
        return;
    }
    E_iop_plugin module = e_iop_plugin_none;
    // The value is compared with the known codes rather than cast, so a code such as 7 becomes
    // none and also replaces the module stored before.
    for (E_iop_plugin known : c_iop_plugins_known) {
        if (msg.value == known) {
            module = known;
        }
    }
    iop_plugin_list[msg.id - 1] = module;
}

E_iop_plugin iop_plugin_get_module_type(s16_t slot) {
    return slot >= 1 && slot <= IOP_NO_OF_PLUGIN_SLOTS ? iop_plugin_list[slot - 1] : e_iop_plugin_none;
}
