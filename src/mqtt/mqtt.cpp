// The client thread owns the libmosquitto handle from creation to destruction; other threads
// reach it only under s_handle_lock, which guards the pointer and nothing slow (a publication
// only queues the packet). Callbacks run in the client thread inside mosquitto_loop_forever and
// use the handle they are given.
#include "mqtt_if.h"

#include <mosquitto.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "dataserver_if.h"
#include "mqtt_auth_gen_if.h"
#include "mqtt_monitors_if.h"
#include "mqtt_parser_if.h"
#include "mqtt_settings_if.h"
#include "mqtt_tokenizer_if.h"
#include "threading_if.h"

namespace {

constexpr int mqtt_keepalive = 60;
constexpr const c8_t* c_will_payload = "{\"v\":\"17.0\"}";
constexpr int c_ssl_verify_peer = 1; // OpenSSL's SSL_VERIFY_PEER
constexpr unsigned c_refused_pause_s = 3;

// Lowest priority first.
constexpr E_Hmi_Enum_value_id mqtt_state_array[13] = {
    e_enum_val_mqtt_status_unknown,
    e_enum_val_mqtt_inactive,
    e_enum_val_wp_no_internet,
    e_enum_val_mqtt_connected,
    e_enum_val_mqtt_not_connected,
    e_enum_val_mqtt_waiting,
    e_enum_val_mqtt_connection_started,
    e_enum_val_mqtt_connection_failed,
    e_enum_val_mqtt_reg_error,
    e_enum_val_mqtt_wrong_pin,
    e_enum_val_mqtt_reg_device_not_found,
    e_enum_val_wp_cant_connect_server,
    e_enum_val_mqtt_reg_done,
};

// Null outside a session; mqtt_publish then answers MOSQ_ERR_NO_CONN.
struct mosquitto* mosq = nullptr;
std::mutex s_handle_lock;
// Set by mqtt_init and cleared by whatever ends the session: a stop, a disconnect, a failed setup
// or a publication without connection. Once it is false, mqtt_send_message drops its messages.
std::atomic<bool> mqtt_thread_should_run_flag{false};
// True from mqtt_init until the thread's last steps. A thread that ended by itself clears this but
// leaves s_thread_joinable set, so it still has to be joined.
std::atomic<bool> s_thread_exists{false};
// The client thread, joined by the next start or by a stop, so an ended session leaves no
// thread behind. Guarded by mqtt_lock2, which serialises starts and stops.
pthread_t s_thread;
bool s_thread_joinable = false;
// 3: no session; 4: connected to the broker, outcome still open; 0: subscribed and working; 7:
// refused or lost. run_session relies on 4 to recognise a session that ended before a callback
// settled it.
std::atomic<s16_t> s_client_state{3};
// Held by the client thread for its whole run, so two of them can never use the credential buffers
// below at the same time.
pthread_mutex_t mqtt_lock = PTHREAD_MUTEX_INITIALIZER;
std::mutex mqtt_lock2;
// Makes the read, compare and write in mqtt_set_connection_status one step, as the client thread
// and other callers may set the status.
std::mutex s_status_lock;

std::mutex s_base_lock;
string_50_t mqtt_base_path = "";

// Filled by mqtt_auth_gen_init_auth_credentials at the start of the client thread and used to set
// up its session.
string_50_t mqtt_serial_number, mqtt_user, mqtt_password, mqtt_device_type_name, mqtt_software_version,
    mqtt_webportal_pin, mqtt_lwt_topic;
c8_t mqtt_token[33];

int position(E_Hmi_Enum_value_id status) {
    for (int i = 0; i < 13; i++) {
        if (mqtt_state_array[i] == status) {
            return i;
        }
    }
    // A status missing from the table ranks lowest, so by rank alone it never replaces another.
    return 0;
}

// Runs after the handle is destroyed, when the password is no longer needed. The loop sees plain
// pointers, hence the size of the type and not of p; explicit_bzero is used because a compiler may
// drop a memset of data that is not read again.
void forget_secrets() {
    for (c8_t* p : {mqtt_password, mqtt_webportal_pin}) {
        explicit_bzero(p, sizeof(string_50_t));
    }
    explicit_bzero(mqtt_token, sizeof mqtt_token);
}

// The broker's answer to the login. Acceptance only leads to the subscription; the session counts
// as connected once mqtt_on_subscribe sees it granted.
void mqtt_on_connect(struct mosquitto* m, void*, int rc) {
    if (rc != 0) {
        log_error_("the broker refused the session: %s (%s)\n", mosquitto_connack_string(rc), __func__);
        mqtt_set_connection_status(e_enum_val_mqtt_wrong_pin);
        s_client_state = 7; // said why already
        mosquitto_disconnect(m);
        // Holds up the client thread, and with it the end of the session, so that a refused login
        // is not repeated at once.
        sleep(c_refused_pause_s);
    } else {
        string_50_t base = "";
        mqtt_get_base_path(base);
        c8_t topic[64];
        // The plus sign matches exactly one topic level: with base d02/1234 the subscription is
        // d02/1234/s/+.
        std::snprintf(topic, sizeof topic, "%s/s/+", base);
        mosquitto_subscribe(m, nullptr, topic, 0);
    }
}

void mqtt_on_subscribe(struct mosquitto* m, void*, int, int qos_count, const int* granted_qos) {
    boolean_t granted = FALSE;
    for (int i = 0; i < qos_count; i++) {
        // Granted levels are 0 to 2; MQTT reports a refused subscription as 128.
        if (granted_qos[i] < 3) {
            granted = TRUE;
        }
    }
    if (!granted) {
        log_error_("the broker refused the subscription (%s)\n", __func__);
        mqtt_set_connection_status(e_enum_val_mqtt_connection_failed);
        mosquitto_disconnect(m);
    } else {
        // Leaving state 4 tells run_session that the session did come about. The monitors start
        // only here, after the broker has granted the subscription.
        s_client_state = 0;
        mqtt_set_connection_status(e_enum_val_mqtt_connected);
        mqtt_tokenizer_update_status();
        mqtt_monitors_session_start();
    }
}

void mqtt_on_message(struct mosquitto*, void*, const struct mosquitto_message* message) {
    // libmosquitto frees the message when the callback returns, so the topic and payload pointers
    // are valid only during this call.
    mqtt_parser_parse(message->topic, message->qos, message->payload,
                      static_cast<size_t>(message->payloadlen));
}

void mqtt_on_disconnect(struct mosquitto* m, void*, int rc) {
    mqtt_thread_should_run_flag = false;
    if (rc != 0) {
        s_client_state = 7;
    }
    // mosquitto_loop_forever reconnects by itself after a lost connection; asking for a disconnect
    // in the callback makes it return instead, so the thread can clean up and a new session starts
    // through mqtt_init.
    mosquitto_disconnect(m);
    mqtt_set_connection_status(e_enum_val_mqtt_not_connected);
}

// Steps 4 and 5 of a session on a created client; returns when the session is over.
void run_session(struct mosquitto* m, const T_Mqtt_settings& settings) {
    // Needed because mqtt_publish and mqtt_deinit use the handle from other threads while the loop
    // runs in this one.
    mosquitto_threaded_set(m, true);
    mosquitto_connect_callback_set(m, mqtt_on_connect);
    mosquitto_subscribe_callback_set(m, mqtt_on_subscribe);
    mosquitto_message_callback_set(m, mqtt_on_message);
    mosquitto_disconnect_callback_set(m, mqtt_on_disconnect);
    mosquitto_reconnect_delay_set(m, 0, 0, false);
    const std::string ca = board_path(settings.ca_file);
    // The will is part of the connect packet, so it must be set before mosquitto_connect. It is
    // retained: a later subscriber also learns that the device went away.
    int rc = mosquitto_will_set(m, mqtt_lwt_topic, static_cast<int>(strlen(c_will_payload)), c_will_payload,
                                0, true);
    // From here each step runs only if the one before succeeded, and the first error is reported
    // once, below.
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_tls_set(m, ca.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_tls_opts_set(m, c_ssl_verify_peer, nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_username_pw_set(m, mqtt_user, mqtt_password);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = settings.broker_host.empty()
                 ? MOSQ_ERR_INVAL
                 : mosquitto_connect(m, settings.broker_host.c_str(), settings.broker_port, mqtt_keepalive);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        log_error_("no session with the broker: %s (%s)\n", mosquitto_strerror(rc), __func__);
        mqtt_set_connection_status(rc == MOSQ_ERR_CONN_REFUSED ? e_enum_val_mqtt_wrong_pin
                                                               : e_enum_val_mqtt_connection_failed);
        mqtt_thread_should_run_flag = false;
        return;
    }
    s_client_state = 4;
    // A stop that came during registration or connecting may have found no connection to close, so
    // the flag is checked again before the loop. A stop after this check disconnects the handle
    // itself.
    if (!mqtt_thread_should_run_flag) {
        mosquitto_disconnect(m); // stopped while it connected
    }
    rc = mosquitto_loop_forever(m, -1, 1);
    if (s_client_state == 4) {
        // The TLS handshake runs in the loop: a broker whose certificate fails the check ends the
        // session before any callback could say so.
        log_error_("no session with the broker: %s (%s)\n", mosquitto_strerror(rc), __func__);
        mqtt_set_connection_status(e_enum_val_mqtt_connection_failed);
    }
}

// One whole session: load settings, derive credentials and register, create the client, run it,
// then clean up. Failures take the same way out, so the cleanup below runs in each case.
void* mqtt_thread(void*) {
    pthread_mutex_lock(&mqtt_lock);
    pthread_setname_np(pthread_self(), "mqtt");
    const T_Mqtt_settings settings = mqtt_settings_load();
    string_50_t base = "";
    const err_code_t rc = mqtt_auth_gen_init_auth_credentials(
        settings, mqtt_serial_number, base, mqtt_user, mqtt_password, mqtt_device_type_name, mqtt_token,
        mqtt_software_version, mqtt_webportal_pin, mqtt_lwt_topic);
    // Registration can take seconds; a stop in the meantime skips the connection.
    if (rc == e_err_ok && mqtt_thread_should_run_flag) {
        {
            std::scoped_lock hold(s_base_lock);
            std::memcpy(mqtt_base_path, base, sizeof base);
        }
        static std::once_flag s_lib;
        std::call_once(s_lib, [] { mosquitto_lib_init(); });
        struct mosquitto* m = nullptr;
        {
            std::scoped_lock hold(s_handle_lock);
            if (mosq == nullptr) {
                mosq = mosquitto_new(mqtt_serial_number, true, nullptr);
            }
            // The lock is released before run_session, which blocks for the whole session; the
            // copy stays valid because only this thread destroys the handle.
            m = mosq;
        }
        if (m == nullptr) {
            log_error_("the client could not be created (%s)\n", __func__);
        } else {
            run_session(m, settings);
        }
    }
    // The order matters: first no more messages are accepted and the monitors end, then the handle
    // goes. s_thread_exists falls last, so mqtt_init cannot start a new session while this one is
    // still being taken down.
    mqtt_thread_should_run_flag = false;
    mqtt_monitors_session_end();
    {
        // Under the lock a publication either finishes before the handle is destroyed or finds a
        // null pointer.
        std::scoped_lock hold(s_handle_lock);
        if (mosq != nullptr) {
            mosquitto_destroy(mosq);
            mosq = nullptr;
        }
    }
    forget_secrets();
    s_client_state = 3;
    s_thread_exists = false;
    pthread_mutex_unlock(&mqtt_lock);
    return nullptr;
}

// mqtt_lock2 held. The client thread itself never joins itself.
void join_client_thread() {
    if (s_thread_joinable && !pthread_equal(s_thread, pthread_self())) {
        pthread_join(s_thread, nullptr);
        s_thread_joinable = false;
    }
}

} // namespace

// Starts a session and returns without waiting for it; its progress shows in the connection status
// and the client state. A call while a client thread exists does nothing.
void mqtt_init() {
    std::scoped_lock serialise(mqtt_lock2);
    if (s_thread_exists) {
        return;
    }
    join_client_thread(); // the last session's thread has ended: this only reaps it
    // Both flags are set before the thread is created. Set afterwards, they could overwrite the
    // false values of a thread that has already ended.
    s_thread_exists = true;
    mqtt_thread_should_run_flag = true;
    const int rc = pthread_create(&s_thread, nullptr, mqtt_thread, nullptr);
    if (rc != 0) {
        log_error_("no client thread: %s (%s)\n", std::strerror(rc), __func__);
        mqtt_thread_should_run_flag = false;
        s_thread_exists = false;
        return;
    }
    s_thread_joinable = true;
}

// Ends the session and waits for the thread, which can take as long as a registration or
// connection attempt in progress. Called from the client thread itself, it only requests the end.
void mqtt_deinit() {
    std::scoped_lock serialise(mqtt_lock2);
    mqtt_thread_should_run_flag = false;
    {
        std::scoped_lock hold(s_handle_lock);
        if (mosq != nullptr) {
            mosquitto_disconnect(mosq);
        }
    }
    // Outside s_handle_lock: the ending thread needs that lock to destroy the handle, and waiting
    // while holding it would deadlock.
    join_client_thread();
}

boolean_t mqtt_thread_exists() {
    return s_thread_exists ? TRUE : FALSE;
}

s16_t mqtt_get_client_state() {
    return s_client_state;
}

// Keeps the more telling status: after wrong_pin (rank 9) the not_connected (rank 4) of the
// following disconnect is ignored, so the user still sees the cause. A few statuses are written
// regardless of rank, and reg_done, though ranked highest, gives way to any other.
err_code_t mqtt_set_connection_status(E_Hmi_Enum_value_id new_status_value_id) {
    std::scoped_lock hold(s_status_lock);
    s16_t current = 0;
    dataserver_get_value(e_enum_mqtt_connection_status, &current);
    const auto cur = static_cast<E_Hmi_Enum_value_id>(current);
    if (cur == new_status_value_id) {
        return e_err_ok;
    }
    const boolean_t always = new_status_value_id == e_enum_val_wp_no_internet ||
                                     new_status_value_id == e_enum_val_mqtt_status_unknown ||
                                     new_status_value_id == e_enum_val_mqtt_connected ||
                                     new_status_value_id == e_enum_val_mqtt_inactive ||
                                     cur == e_enum_val_mqtt_reg_done
                                 ? TRUE
                                 : FALSE;
    if (always || position(new_status_value_id) > position(cur)) {
        dataserver_set_value(e_enum_mqtt_connection_status, static_cast<s16_t>(new_status_value_id));
    }
    return e_err_ok;
}

boolean_t mqtt_session_should_run() {
    return mqtt_thread_should_run_flag ? TRUE : FALSE;
}

// Copies the whole array, so the caller's buffer must be a full string_50_t. The path is empty
// before the first successful registration and stays set after a session ends.
void mqtt_get_base_path(c8_t* p_base_path) {
    std::scoped_lock hold(s_base_lock);
    std::memcpy(p_base_path, mqtt_base_path, sizeof(string_50_t));
}

// Returns libmosquitto's own code. Success means the packet was accepted for sending at QoS 0, not
// that it arrived.
int mqtt_publish(const c8_t* p_topic, const c8_t* p_message, boolean_t retain) {
    std::scoped_lock hold(s_handle_lock);
    if (mosq == nullptr) {
        return MOSQ_ERR_NO_CONN;
    }
    return mosquitto_publish(mosq, nullptr, p_topic, static_cast<int>(strlen(p_message)), p_message, 0,
                             retain);
}

// Without a running session the message is dropped and e_err_ok returned, so callers need not
// check the connection first.
err_code_t mqtt_send_message(const c8_t* p_topic, const c8_t* p_message) {
    if (!mqtt_thread_should_run_flag) {
        return e_err_ok;
    }
    const int rc = mqtt_publish(p_topic, p_message, FALSE);
    switch (rc) {
    case MOSQ_ERR_SUCCESS:
        return e_err_ok;
    case MOSQ_ERR_NO_CONN:
        // Later messages are then dropped at the test above without trying the handle.
        mqtt_thread_should_run_flag = false;
        return e_err_ok;
    case MOSQ_ERR_NOMEM:
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case 18:
    case 24:
    case 25:
        return e_err_failure;
    default:
        return static_cast<err_code_t>(rc);
    }
}
