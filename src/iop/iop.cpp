/*
 * Mirrors the inputs and outputs of the I/O controller in master tables and exchanges them as
 * messages of five 16-bit words. Setting an output or an input mode stores the value and sends it
 * at once, and a cyclic thread resends the tables entry by entry, so a lost message is made good
 * later. Current outputs are only stored by their setter and go out with that refresh. Received
 * frames arrive in iop_rx, which files input values and passes data and plug-in messages on. The
 * thread and the receive path share the tables under the global lock, and iop_init must fill them
 * before the thread starts.
 */
#include "iop_if.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Hmi_Log_if.h"
#include "Hmi_watchdog_if.h"
#include "iop_data_if.h"
#include "stp_if.h"
#include "threading_if.h"
#include "timer_if.h"

// Start modes of the inputs: cyclic reports every 100 ms.
struct T_iop_in_mode {
    s16_t main_mode;
    s16_t update_cycle;
};
constexpr T_iop_in_mode c_in_start_mode = {e_val_mode_cyclic, 100};

// Filled in by the link at registration; iop_tx sends under this id.
static s16_t iop_client_id = 0;
static s16_t iop_cycle_count = 0;
// Next entry to resend for each kind. Each index moves on by one per refresh and wraps at the end
// of its table.
static s16_t iop_d_out_current_id = 0;
static s16_t iop_a_in_current_id = 0;
static s16_t iop_d_in_current_id = 0;
static s16_t iop_current_out_current_id = 0;
// Id of the previous value message of each kind; below every id at start, so the first
// complete scan is announced when the next one begins.
static s16_t iop_a_in_last_instance = -1;
static s16_t iop_d_in_last_instance = -1;
static T_iop_scan_callback iop_a_in_callback = nullptr;
static T_iop_scan_callback iop_d_in_callback = nullptr;
// Tick of the last complete analogue scan; none until one has come.
static bool iop_a_in_scanned = false;
static u32_t iop_a_in_scan_tick = 0;
// While set, it receives the encoded messages in place of the link.
static T_iop_tx_hook iop_tx_hook = nullptr;

// Input and output tables are indexed by id; current_out_master is indexed by channel - 1.
static T_iop_a_in a_in_master[e_iop_a_in_no_of];
static T_iop_d_in d_in_master[e_iop_d_in_no_of];
static T_iop_d_out d_out_master[e_iop_d_out_no_of];
static T_iop_current_out current_out_master[IOP_CURRENT_OUT_NO_OF];

static bool iop_in_range(s16_t id, int count) {
    return id >= 0 && id < count;
}

// Each word goes out low byte first, so 300 (0x012C) becomes 2C 01. The cast to unsigned keeps the
// bit pattern of negative values: -2 becomes FE FF.
void iop_msg_encode(const T_iop_msg& msg, u8_t out[IOP_MSG_SIZE]) {
    const s16_t words[IOP_MSG_WORDS] = {msg.type, msg.id, msg.op, msg.param, msg.value};
    for (int i = 0; i < IOP_MSG_WORDS; i++) {
        const u16_t w = static_cast<u16_t>(words[i]);
        out[2 * i] = static_cast<u8_t>(w & 0xFF);
        out[2 * i + 1] = static_cast<u8_t>(w >> 8);
    }
}

T_iop_msg iop_msg_decode(const u8_t in[IOP_MSG_SIZE]) {
    s16_t words[IOP_MSG_WORDS];
    for (int i = 0; i < IOP_MSG_WORDS; i++) {
        // The bytes are joined as an unsigned word first and then read as signed, so FE FF gives
        // 65534 and from that -2 again.
        words[i] = static_cast<s16_t>(static_cast<u16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
    }
    return {words[0], words[1], words[2], words[3], words[4]};
}

void iop_set_tx_hook(T_iop_tx_hook hook) {
    iop_tx_hook = hook;
}

// The result is e_err_ok whatever the link does with the message, so callers cannot tell from it
// that the message went out.
err_code_t iop_tx(s16_t type, s16_t id, s16_t op, s16_t param, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, op, param, value}, payload);
    if (iop_tx_hook != nullptr) {
        iop_tx_hook(payload);
    } else {
        stp_tx(iop_client_id, IOP_MSG_SIZE, payload); // a full ring is repaired by the refresh
    }
    return e_err_ok;
}

static void iop_d_out_write(s16_t id, s16_t param, s16_t value) {
    iop_tx(e_type_d_out, id, e_op_write, param, value);
}

static err_code_t iop_d_out_set_main_mode(s16_t id, s16_t mode) {
    if (!iop_in_range(id, e_iop_d_out_no_of)) {
        return e_err_range;
    }
    // Stored before sending, so that the refresh repeats the new mode even when this message is
    // lost.
    d_out_master[id].main_mode = mode;
    iop_d_out_write(id, e_param_main_mode, mode);
    return e_err_ok;
}

err_code_t iop_d_out_set_on(s16_t id) {
    return iop_d_out_set_main_mode(id, e_val_mode_on);
}

err_code_t iop_d_out_set_off(s16_t id) {
    return iop_d_out_set_main_mode(id, e_val_mode_off);
}

// Any mode other than off counts as running, so toggling a dosing output switches it off and does
// not bring the dosing back on the next toggle.
err_code_t iop_d_out_toggle(s16_t id) {
    if (!iop_in_range(id, e_iop_d_out_no_of)) {
        return e_err_range;
    }
    return d_out_master[id].main_mode != e_val_mode_off ? iop_d_out_set_off(id) : iop_d_out_set_on(id);
}

// Relies on the enum numbering the outputs between these two bounds without gaps; an id outside
// them keeps its mode.
void iop_d_out_set_all_off() {
    for (s16_t id = e_iop_d_out_rel_disinf; id <= e_iop_d_out_key_beep; id++) {
        iop_d_out_set_off(id);
    }
}

// The fields of a dosing mode, in the order they go out after the main mode.
struct T_iop_dos_field {
    // Pairs the parameter of the message with the member that holds its value, so one loop can
    // both store and send it.
    E_iop_param param;
    s16_t T_iop_d_out::*field;
};
constexpr T_iop_dos_field c_dos_cycle_fields[] = {
    {e_param_sub_mode, &T_iop_d_out::sub_mode},
    {e_param_cycle_time, &T_iop_d_out::cycle_time},
    {e_param_dos_rate, &T_iop_d_out::dos_rate},
    {e_param_activation, &T_iop_d_out::activation},
};
constexpr T_iop_dos_field c_dos_pulse_fields[] = {
    {e_param_sub_mode, &T_iop_d_out::sub_mode},
    {e_param_pulse_length, &T_iop_d_out::pulse_length},
    {e_param_max_pulse_rate, &T_iop_d_out::max_pulse_rate},
    {e_param_dos_rate, &T_iop_d_out::dos_rate},
    {e_param_activation, &T_iop_d_out::activation},
};

// N is deduced from the field table, so both dosing modes share this code. The cycle mode sends
// five messages and the pulse mode six, the main mode included.
template <size_t N>
static err_code_t iop_d_out_set_dos(const T_iop_d_out* p_record, s16_t mode,
                                    const T_iop_dos_field (&fields)[N]) {
    if (p_record == nullptr || !iop_in_range(p_record->id, e_iop_d_out_no_of)) {
        return e_err_range;
    }
    const T_iop_d_out record = *p_record; // the refresh passes the master record itself
    T_iop_d_out& master = d_out_master[record.id];
    // The mode comes from the argument; main_mode in the caller's record is ignored. Members
    // outside the field table keep their old master value, such as pulse_length in cycle mode.
    master.main_mode = mode;
    iop_d_out_write(record.id, e_param_main_mode, mode);
    for (const T_iop_dos_field& f : fields) {
        master.*f.field = record.*f.field;
        iop_d_out_write(record.id, f.param, record.*f.field);
    }
    return e_err_ok;
}

err_code_t iop_d_out_set_dos_cycle(const T_iop_d_out* p_record) {
    return iop_d_out_set_dos(p_record, e_val_mode_dos_cycle, c_dos_cycle_fields);
}

err_code_t iop_d_out_set_dos_pulse(const T_iop_d_out* p_record) {
    return iop_d_out_set_dos(p_record, e_val_mode_dos_pulse, c_dos_pulse_fields);
}

// Gives a copy of what was last commanded. Nothing received is written into this table, so it does
// not confirm the real state of the output.
err_code_t iop_d_out_get_status(s16_t id, T_iop_d_out* p_record) {
    if (!iop_in_range(id, e_iop_d_out_no_of) || p_record == nullptr) {
        return e_err_range;
    }
    *p_record = d_out_master[id];
    return e_err_ok;
}

// An id out of range gives 0, which a caller cannot tell from a measured 0.
s16_t iop_a_in_get_value(s16_t id) {
    return iop_in_range(id, e_iop_a_in_no_of) ? a_in_master[id].value : 0;
}

// The inputs are active low: a stored 0 reads as TRUE. An id out of range reads as FALSE.
boolean_t iop_d_in_get_value(s16_t id) {
    return iop_in_range(id, e_iop_d_in_no_of) && d_in_master[id].value == 0 ? TRUE : FALSE;
}

// There is one slot, so a later registration replaces the earlier one and nullptr ends the
// notices. The callback runs inside iop_rx and holds up the receive path while it works.
void iop_a_in_register_callback(T_iop_scan_callback callback) {
    iop_a_in_callback = callback;
}

void iop_d_in_register_callback(T_iop_scan_callback callback) {
    iop_d_in_callback = callback;
}

// Channels count from 1. Nothing is sent here; the value waits until the refresh in iop_main
// reaches its channel.
err_code_t iop_current_out_set(s16_t channel, s16_t value) {
    if (channel < 1 || channel > IOP_CURRENT_OUT_NO_OF) {
        return e_err_failure;
    }
    current_out_master[channel - 1].value = value;
    return e_err_ok;
}

// The refresh calls this too, with the stored mode, so storing it again changes nothing and the
// call serves as a plain resend.
err_code_t iop_a_in_set_main_mode(s16_t id, s16_t mode) {
    if (!iop_in_range(id, e_iop_a_in_no_of)) {
        return e_err_range;
    }
    a_in_master[id].main_mode = mode;
    return iop_tx(e_type_a_in, id, e_op_write, e_param_main_mode, mode);
}

err_code_t iop_a_in_set_update_cycle(s16_t id, s16_t cycle) {
    if (!iop_in_range(id, e_iop_a_in_no_of)) {
        return e_err_range;
    }
    a_in_master[id].update_cycle = cycle;
    return iop_tx(e_type_a_in, id, e_op_write, e_param_update_cycle, cycle);
}

err_code_t iop_d_in_set_main_mode(s16_t id, s16_t mode) {
    if (!iop_in_range(id, e_iop_d_in_no_of)) {
        return e_err_range;
    }
    d_in_master[id].main_mode = mode;
    return iop_tx(e_type_d_in, id, e_op_write, e_param_main_mode, mode);
}

err_code_t iop_d_in_set_update_cycle(s16_t id, s16_t cycle) {
    if (!iop_in_range(id, e_iop_d_in_no_of)) {
        return e_err_range;
    }
    d_in_master[id].update_cycle = cycle;
    return iop_tx(e_type_d_in, id, e_op_write, e_param_update_cycle, cycle);
}

// A value of a scanned kind: stored, and the callback announces the scan that ended when
// an id not above the previous one arrives (the I/O controller sends ids ascending). True
// when a scan ended.
template <typename T>
static bool iop_in_value_rx(const T_iop_msg& msg, T* table, int count, s16_t* p_last,
                            T_iop_scan_callback callback) {
    // Other messages, and ids outside the table, leave both the values and the scan tracking
    // untouched.
    if (msg.op != e_op_status || msg.param != e_param_value || !iop_in_range(msg.id, count)) {
        return false;
    }
    table[msg.id].value = msg.value;
    // With ids 0, 1, 2, 0 the second 0 ends the scan. A repeated id ends it as well. The new value
    // is already stored by then, so the callback sees the finished scan with this one entry from
    // the next.
    const bool ended = msg.id <= *p_last;
    if (ended && callback != nullptr) {
        callback();
    }
    *p_last = msg.id;
    return ended;
}

// Before the first complete scan the age is the largest possible value, so a test for "older than
// the limit" treats missing data as too old.
u32_t iop_a_in_scan_age_ms() {
    return iop_a_in_scanned ? timer_ms_interval(iop_a_in_scan_tick, timer_get_ms_ticks()) : UINT32_MAX;
}

void iop_rx(s16_t length, const u8_t* payload) {
    // Longer frames are accepted and the bytes behind the message are ignored.
    if (payload == nullptr || length < IOP_MSG_SIZE) {
        return; // a short frame would be read with stale bytes
    }
    const T_iop_msg msg = iop_msg_decode(payload);
    switch (msg.type) {
    case e_type_d_in:
        iop_in_value_rx(msg, d_in_master, e_iop_d_in_no_of, &iop_d_in_last_instance, iop_d_in_callback);
        break;
    case e_type_a_in:
        // The tick is taken when the following scan begins, since that is when the end of a scan
        // is noticed; single values do not renew it.
        if (iop_in_value_rx(msg, a_in_master, e_iop_a_in_no_of, &iop_a_in_last_instance, iop_a_in_callback)) {
            iop_a_in_scanned = true;
            iop_a_in_scan_tick = timer_get_ms_ticks();
        }
        break;
    case e_type_data:
        iop_data_rx(msg);
        break;
    case e_type_plugin:
        iop_plugin_rx(msg);
        break;
    default:
        break;
    }
}

// Resends one output per call, with the fields its mode needs. A mode without a case is not
// resent, but the index still moves on, so it does not hold up the other outputs.
static void iop_refresh_d_out() {
    const s16_t id = iop_d_out_current_id;
    const T_iop_d_out& record = d_out_master[id];
    switch (record.main_mode) {
    case e_val_mode_on:
        iop_d_out_set_on(id);
        break;
    case e_val_mode_off:
        iop_d_out_set_off(id);
        break;
    case e_val_mode_dos_cycle:
        iop_d_out_set_dos_cycle(&record);
        break;
    case e_val_mode_dos_pulse:
        iop_d_out_set_dos_pulse(&record);
        break;
    default:
        break;
    }
    iop_d_out_current_id = static_cast<s16_t>((id + 1) % e_iop_d_out_no_of);
}

// The refreshes are spread over five cycles so that their messages do not fall together: current
// outputs at counts 2, 7 and so on, digital outputs at 3, 8, inputs at 0, 5. The spacing stays
// even across the wrap only if IOP_CYCLE_COUNT_WRAP is a multiple of 5.
void iop_main() {
    iop_cycle_count = static_cast<s16_t>((iop_cycle_count + 1) % IOP_CYCLE_COUNT_WRAP);
    const int count = iop_cycle_count;
    if ((count + 2) % 5 == 0) {
        iop_refresh_d_out();
    }
    if (count % 5 == 0) {
        const s16_t a = iop_a_in_current_id;
        iop_a_in_set_main_mode(a, a_in_master[a].main_mode);
        iop_a_in_set_update_cycle(a, a_in_master[a].update_cycle);
        iop_a_in_current_id = static_cast<s16_t>((a + 1) % e_iop_a_in_no_of);

        const s16_t d = iop_d_in_current_id;
        iop_d_in_set_main_mode(d, d_in_master[d].main_mode);
        iop_d_in_set_update_cycle(d, d_in_master[d].update_cycle);
        iop_d_in_current_id = static_cast<s16_t>((d + 1) % e_iop_d_in_no_of);
        iop_d_in_last_instance = 0;
    }
    iop_data_main_master();
    if ((count + 3) % 5 == 0) {
        const T_iop_current_out& c = current_out_master[iop_current_out_current_id];
        iop_tx(e_type_current_out, c.channel, e_op_write, e_param_value, c.value);
        iop_current_out_current_id =
            static_cast<s16_t>((iop_current_out_current_id + 1) % IOP_CURRENT_OUT_NO_OF);
    }
}

// Fills the tables of this module without sending them; the refresh carries them out. The first
// iop_main runs with count 1, so the first current output follows in cycle 2, output 0 in cycle 3
// and the first inputs in cycle 5.
void iop_init_master() {
    iop_cycle_count = 0;
    iop_d_out_current_id = 0;
    iop_a_in_current_id = 0;
    iop_d_in_current_id = 0;
    // The first current output refreshed after start is channel 2.
    iop_current_out_current_id = 1;
    iop_a_in_last_instance = -1;
    iop_d_in_last_instance = -1;
    iop_a_in_scanned = false;
    for (s16_t id = 0; id < e_iop_d_out_no_of; id++) {
        // Outputs start as off, so the first round of the refresh commands each of them off until
        // something else has been set.
        d_out_master[id] = {id, FALSE, e_val_off, e_val_mode_off, e_val_mode_off, 0, 0, 0, 0};
    }
    for (s16_t id = 0; id < e_iop_a_in_no_of; id++) {
        a_in_master[id] = {id, FALSE, c_in_start_mode.main_mode, c_in_start_mode.update_cycle, 0, 0, 0};
    }
    for (s16_t id = 0; id < e_iop_d_in_no_of; id++) {
        d_in_master[id] = {id, FALSE, c_in_start_mode.main_mode, 0, c_in_start_mode.update_cycle, 1, 0, 0};
    }
    iop_data_init_master();
    for (s16_t k = 0; k < IOP_CURRENT_OUT_NO_OF; k++) {
        current_out_master[k] = {static_cast<s16_t>(k + 1), 0};
    }
    iop_plugin_init_master();
}

void* iop_thread(void*) {
    pthread_setname_np(pthread_self(), "iop");
    for (;;) {
        {
            // The lock covers the work and is released before the sleep, so the other threads get
            // their turn. The watchdog is triggered after the work, so a thread stuck waiting for
            // the lock or in iop_main stops triggering it.
            threading_guard hold;
            iop_main();
            Hmi_watchdog_trigger(e_hmi_t_iop);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(IOP_CYCLE_MS));
    }
    return nullptr;
}

err_code_t iop_init() {
    static std::atomic<bool> started{false};
    // Exchange tests and sets the flag in one step, so two callers at once cannot both start a
    // thread.
    if (started.exchange(true)) {
        return e_err_ok;
    }
    {
        // The link thread runs already and delivers under the lock: register and set up together.
        threading_guard hold;
        if (stp_register_client(&iop_client_id, iop_rx) != e_err_ok) {
            log_error_("no link client left for the I/O messages (%s)\n", "iop_init");
            return e_err_failure;
        }
        // Another id is logged but does not stop the start.
        if (iop_client_id != 0) {
            log_error_("I/O messages on link client %d, the I/O controller answers on 0 only (%s)\n",
                       iop_client_id, "iop_init");
        }
        iop_init_master();
    }
    // Created after the tables are filled, so its first cycle finds valid entries. It is detached
    // because its loop does not end and nobody joins it.
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, iop_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create I/O thread: %d (%s)\n", rc, "iop_init");
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}
