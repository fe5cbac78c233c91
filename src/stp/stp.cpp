#include "stp_if.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "Hmi_Log_if.h"
#include "Hmi_watchdog_if.h"
#include "pio_if.h"
#include "sig_if.h"
#include "threading_if.h"
#include "timer_if.h"
#include "uart_if.h"

constexpr u32_t STP_LOSS_LOG_PERIOD_MS = 10000;

static s16_t stp_uart_handle = -1;
static s16_t stp_uart_fd = -1;

static std::mutex stp_tx_mutex;
static T_stp_ring stp_tx_buf;
static u8_t stp_tx_frame_buf[STP_FRAME_BUF_SIZE];
static T_stp_rx stp_rx_frame_buf;
static E_stp_tx_state stp_tx_state = e_stp_tx_state_idle;

// Clients register from the start-up thread while the link thread already runs, without the
// global lock: the callback is stored before its slot is marked used.
static std::atomic<bool> stp_client_id_used[STP_NO_OF_CLIENTS];
static std::atomic<T_stp_rx_callback> stp_fp_rx_callback_list[STP_NO_OF_CLIENTS];

static std::atomic<bool> stp_active{false};
static std::atomic<bool> stp_thread_started{false};
static u32_t stp_rx_timeout_start_ticks;

static std::atomic<u32_t> stp_lost_tx{0};
static std::atomic<u32_t> stp_lost_tx_logged{0};
static std::atomic<u32_t> stp_loss_log_ticks{0};
static std::atomic<bool> stp_loss_logged_once{false};

// Port operations of the link, bound to its slot.
static void stp_hal_init() {
    if (stp_uart_handle >= 0) {
        uart_release(stp_uart_handle); // a restart must not leak the old descriptor
    }
    uart_init(&stp_uart_handle, &stp_uart_fd, "/dev/ttyAT2", 115200);
}
static void stp_hal_stop() {
    uart_close(stp_uart_handle);
}
static void stp_hal_rx() {
    uart_rx(stp_uart_handle);
}
static boolean_t stp_hal_rx_char_available() {
    return uart_rx_char_available(stp_uart_handle);
}
static err_code_t stp_hal_rx_char(u8_t* p_c) {
    return uart_rx_char(stp_uart_handle, p_c);
}
static boolean_t stp_hal_tx(const u8_t* data, int n) {
    return uart_tx(stp_uart_handle, data, n);
}
static u32_t stp_hal_get_ms_ticks() {
    return timer_get_ms_ticks();
}
static boolean_t stp_hal_ready() {
    return TRUE;
}

// Losses are counted always but logged at most once per period, so a dead port cannot
// flood the log.
static void stp_count_loss(const c8_t* what) {
    const u32_t lost = ++stp_lost_tx;
    const u32_t now = stp_hal_get_ms_ticks();
    if (stp_loss_logged_once.load() &&
        timer_ms_interval(stp_loss_log_ticks.load(), now) < STP_LOSS_LOG_PERIOD_MS) {
        return;
    }
    stp_loss_logged_once.store(true);
    stp_loss_log_ticks.store(now);
    const u32_t since = lost - stp_lost_tx_logged.exchange(lost);
    log_warning_("%s: %u transmit messages lost, %u in all (%s)\n", what, since, lost, "stp_tx");
}

u32_t stp_get_lost_tx_count() {
    return stp_lost_tx.load();
}

err_code_t stp_register_client(s16_t* p_client_id, T_stp_rx_callback callback) {
    static std::mutex register_mutex;
    std::lock_guard lock(register_mutex);
    for (s16_t id = 0; id < STP_NO_OF_CLIENTS; id++) {
        if (!stp_client_id_used[id].load()) {
            stp_fp_rx_callback_list[id].store(callback);
            stp_client_id_used[id].store(true);
            if (p_client_id != nullptr) {
                *p_client_id = id;
            }
            return e_err_ok;
        }
    }
    if (p_client_id != nullptr) {
        *p_client_id = -1;
    }
    return e_err_failure;
}

err_code_t stp_tx(s16_t client_id, s16_t n, const u8_t* payload) {
    if (n < 0 || n > STP_MAX_PAYLOAD || (n > 0 && payload == nullptr) || client_id < 0 ||
        (client_id >= STP_NO_OF_CLIENTS && client_id != STP_CLIENT_INTERNAL)) {
        stp_count_loss("frame refused");
        return e_err_range;
    }
    u8_t stuffed[STP_FRAME_BUF_SIZE];
    int length =
        stp_frame_encode_stuffed(static_cast<u8_t>(client_id), {payload, static_cast<size_t>(n)}, stuffed);
    if (length < 0) {
        stp_count_loss("frame longer than the frame buffer");
        return e_err_range;
    }
    err_code_t rc;
    {
        std::lock_guard lock(stp_tx_mutex);
        rc = stp_ring_put(&stp_tx_buf, {stuffed, static_cast<size_t>(length)});
    }
    if (rc != e_err_ok) {
        stp_count_loss("transmit ring full");
    }
    return rc;
}

void stp_reset_slave() {
    pio_set_0(e_pio_out_ss_boot_0);
    pio_set_0(e_pio_out_ss_boot_1);
    // The pulse is timed by the writes alone.
    for (int i = 0; i < STP_RESET_PULSE_WRITES; i++) {
        pio_set_0(e_pio_out_ss_reset);
    }
    pio_set_1(e_pio_out_ss_reset);
}

// The callback of a registered client 0..4. The internal client 255 carries only
// acknowledgements, which nothing here waits for: its frames end here, as do those of a
// free id.
static T_stp_rx_callback stp_client_callback(u8_t client_id) {
    if (client_id >= STP_NO_OF_CLIENTS || !stp_client_id_used[client_id].load()) {
        return nullptr;
    }
    return stp_fp_rx_callback_list[client_id].load();
}

static void stp_rx_process_frame(std::span<u8_t> frame) {
    const int length = stp_unstuff(frame);
    T_stp_frame decoded;
    if (!stp_frame_check(frame.first(static_cast<size_t>(length)), &decoded)) {
        return;
    }
    // Only a frame that passes its checksum proves the I/O controller alive: noise on the
    // line must not hold its reset back.
    stp_rx_timeout_start_ticks = stp_hal_get_ms_ticks();
    T_stp_rx_callback callback = stp_client_callback(decoded.client_id);
    if (callback != nullptr) {
        callback(decoded.payload_length_even, decoded.payload);
    }
}

static void stp_rx() {
    stp_hal_rx();
    while (stp_hal_rx_char_available()) {
        u8_t c = 0;
        if (stp_hal_rx_char(&c) != e_err_ok) {
            break;
        }
        std::span<u8_t> frame = stp_rx_byte(&stp_rx_frame_buf, c);
        if (!frame.empty()) {
            stp_rx_process_frame(frame);
        }
    }
}

static int stp_take_record() {
    std::lock_guard lock(stp_tx_mutex);
    if (stp_ring_empty(&stp_tx_buf)) {
        return 0;
    }
    return stp_ring_take(&stp_tx_buf, stp_tx_frame_buf);
}

void stp_main() {
    if (!stp_active.load()) {
        return;
    }
    const u32_t now = stp_hal_get_ms_ticks();
    if (timer_ms_interval(stp_rx_timeout_start_ticks, now) > STP_RX_TIMEOUT_MS) {
        stp_rx_timeout_start_ticks = now;
        stp_reset_slave();
        // The I/O controller may come back on a new port (its device node made anew): the
        // old descriptor would never hear it again.
        stp_hal_init();
        stp_rx_reset(&stp_rx_frame_buf);
    }
    stp_rx();
    if (stp_tx_state != e_stp_tx_state_idle || !stp_hal_ready()) {
        return;
    }
    // Everything queued goes out in one write and the answers are read at the next round:
    // the same bytes on the line as frame by frame, at a fraction of the system calls.
    static u8_t batch[STP_TX_RING_SIZE];
    int used = 0;
    int frames = 0;
    while (used + STP_FRAME_BUF_SIZE <= static_cast<int>(sizeof batch)) {
        const int length = stp_take_record();
        if (length <= 0) {
            break;
        }
        std::memcpy(batch + used, stp_tx_frame_buf, static_cast<size_t>(length));
        used += length;
        frames++;
    }
    if (frames == 0) {
        return;
    }
    stp_tx_state = e_stp_tx_state_transmission;
    const boolean_t all = stp_hal_tx(batch, used);
    stp_tx_state = e_stp_tx_state_idle;
    if (!all) {
        for (int i = 0; i < frames; i++) {
            stp_count_loss("port write failed");
        }
    }
}

void* stp_thread(void*) {
    pthread_setname_np(pthread_self(), "stp");
    sig_set_wake_thread(pthread_self());
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    const struct timespec round = {0, static_cast<long>(STP_ROUND_MS) * 1000000L};
    for (;;) {
        {
            threading_guard hold;
            stp_main();
            Hmi_watchdog_trigger(e_hmi_t_stp);
        }
        sigtimedwait(&wake, nullptr, &round);
    }
    return nullptr;
}

err_code_t stp_init() {
    stp_tx_state = e_stp_tx_state_idle;
    {
        std::lock_guard lock(stp_tx_mutex);
        stp_ring_reset(&stp_tx_buf);
    }
    stp_rx_reset(&stp_rx_frame_buf);
    stp_hal_init();
    stp_rx_timeout_start_ticks = stp_hal_get_ms_ticks();
    stp_active.store(true);
    if (stp_thread_started.exchange(true)) {
        return e_err_ok;
    }
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, stp_thread, nullptr);
    if (rc != 0) {
        stp_thread_started.store(false);
        log_error_("can't create link thread: %d (%s)\n", rc, "stp_init");
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}

void stp_stop() {
    stp_active.store(false);
    stp_hal_stop();
}
