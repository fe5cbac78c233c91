// The frame link to the I/O controller over "/dev/ttyAT2": up to five clients exchange
// payloads in CRC-protected, byte-stuffed frames (codec in stp_frame_if.h). The link thread
// sends what the transmit ring holds and hands received frames to the clients' callbacks
// every 50 ms round, and resets the I/O controller when it stays silent for 10 s, opening
// the port afresh with the reset.
#pragma once

#include <pthread.h>

#include "Basetypes_if.h"
#include "stp_frame_if.h"
#include "threading_table.h"

typedef enum E_stp_tx_state {
    e_stp_tx_state_idle = 0,
    e_stp_tx_state_transmission = 1,
    e_stp_tx_state_transmission_internal = 2,
    e_stp_tx_state_waiting_for_ack = 3,
    e_stp_tx_state_retry = 4,
    e_stp_tx_state_error = 5,
} E_stp_tx_state;

constexpr u32_t STP_RX_TIMEOUT_MS = 10000;
constexpr u32_t STP_ROUND_MS = threading_thread("stp").period_ms;
constexpr int STP_RESET_PULSE_WRITES = 10000;

// A receive callback: payload length n rounded up to even, and the payload. It runs in the
// link thread with the global lock held and must not take it.
typedef void (*T_stp_rx_callback)(s16_t length, const u8_t* payload);

// Start: empties every buffer, opens the port in the link's slot, starts the receive
// watchdog and the link thread. Restart (after stp_stop, global lock held): re-opens the
// port (closing the old descriptor), empties the buffers and restarts the watchdog; the
// clients stay registered and no second thread is created. Returns 0 (an unopened port is
// printed and the link runs on without it), 255 when the thread cannot be created.
err_code_t stp_init();

// Gives the lowest free client id 0..4 and stores the callback: 0, or 255 with id -1
// when all are used. Start-up thread.
err_code_t stp_register_client(s16_t* p_client_id, T_stp_rx_callback callback);

// Queues one frame of n payload bytes for client_id; it leaves in the link thread's next
// round. 0, or 3 when the frame would exceed the frame buffer or the ring's free space
// (nothing is queued; the loss is counted and logged at most every 10 s). Any thread.
err_code_t stp_tx(s16_t client_id, s16_t n, const u8_t* payload);

// Restarts the I/O controller from its flash: both boot lines low, the reset line written
// low 10000 times, then high. Start-up thread or link thread.
void stp_reset_slave();

// The link rests: frames wait in the ring, the port's settings are restored. Global lock held.
void stp_stop();

// One link round: receive watchdog (after 10 s without a frame: reset pulse, port opened
// again, receive state emptied), receive, send everything queued. Link thread with the
// global lock held (tests may call it the same way).
void stp_main();

// The link thread: lock, stp_main, unlock, wait up to 50 ms for SIGUSR2; for ever.
void* stp_thread(void* arg);

// Messages lost since start: refused by a full ring, or bytes the port did not take.
u32_t stp_get_lost_tx_count();
