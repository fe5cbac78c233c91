// The portal's MQTT session over TLS: one client thread per session, started and stopped by the
// portal supervision. The thread registers the device, connects to the broker of the settings with
// the broker's certificate verified against the configured CA, subscribes to its set requests and
// hands them to the parser; the will "17.0" on the status topic tells the portal the device went
// away. There is no reconnect inside a session: after a disconnect the thread ends and the
// supervision starts a new one.
//
// Locks: `mqtt_lock` is held by the client thread for its whole life; one handle lock guards the
// libmosquitto client against the thread's creating and destroying it. None of these functions
// takes or needs the global controller lock. mqtt_deinit waits for the client thread, which takes
// the global lock for its item reads and may be waiting on the network: never call it with the
// global lock held.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

// Starts the client thread unless one runs or is starting (then nothing happens, so there is
// never a second client); a thread whose session has ended is joined first. Supervision thread.
void mqtt_init();
// Ends the session: clears the run flag, disconnects the client when there is one and waits
// until the client thread has ended (bounded by the registration's waits, about 20 s). Without
// the global lock; any thread but the client thread.
void mqtt_deinit();
// TRUE from mqtt_init until the client thread has ended.
boolean_t mqtt_thread_exists();
// What the supervision's probe of the client answers: 3 no client, 4 (no connection) while the
// session is not (yet) connected, 7 (connection lost) after the broker went away, 0 connected.
s16_t mqtt_get_client_state();

// Sets the connection status `e_enum_mqtt_connection_status` by priority: the values of a session
// climb (unknown, inactive, no internet, connected, not connected, waiting, started, failed,
// registration error, wrong PIN, device not found, portal unreachable, registration done); no
// internet, unknown, connected and inactive are always taken, and so is anything after
// "registration done", which a later failure must replace. Always 0. Any thread.
err_code_t mqtt_set_connection_status(E_Hmi_Enum_value_id new_status_value_id);

// Whether the session runs (publishers and monitors stop when it is cleared). Any thread.
boolean_t mqtt_session_should_run();
// The topic base "d02/<serial>" of the session (string_50_t). Any thread.
void mqtt_get_base_path(c8_t* p_base_path);
// Publishes with QoS 0 while the session runs (else 0): 0 sent; "no connection" ends the session
// and gives 0; NOMEM, PROTOCOL, INVAL, PAYLOAD_SIZE, 18, 24, 25 give 255; other codes as they are.
// Any thread.
err_code_t mqtt_send_message(const c8_t* p_topic, const c8_t* p_message);
// libmosquitto's result of one publication (retained or not), MOSQ_ERR_NO_CONN without a client.
int mqtt_publish(const c8_t* p_topic, const c8_t* p_message, boolean_t retain);
