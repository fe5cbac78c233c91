/*
 * Drives serial ports through non-blocking file descriptors, with one table slot per port
 * addressed by a handle. Opening a port saves its terminal settings and switches it to raw 8-bit
 * mode. Receiving has two steps: uart_rx fetches a block into the slot's buffer, then uart_rx_char
 * hands it out byte by byte. Sending writes straight to the descriptor. Nothing here locks the
 * slots.
 */
#include "uart_if.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

static T_uart uart[UART_NO_OF_PORTS] = {{-1, {}, 0, 0, {}, FALSE}, {-1, {}, 0, 0, {}, FALSE}};
// Slot for the next uart_init: the first call takes 0 and every later one takes 1, releasing
// whatever that slot still had open.
static s16_t uart_handle = 0;

static T_uart* uart_slot(s16_t handle) {
    return (handle >= 0 && handle < UART_NO_OF_PORTS) ? &uart[handle] : nullptr;
}

static speed_t uart_speed(u32_t speed) {
    struct {
        u32_t baud;
        speed_t code;
    } static const c_speeds[] = {
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& row : c_speeds) {
        if (row.baud == speed) {
            return row.code;
        }
    }
    // A rate that is not in the table falls back to 115200 without an error.
    return B115200;
}

err_code_t uart_init(s16_t* p_handle, s16_t* p_fd, const c8_t* device, u32_t speed) {
    const s16_t handle = uart_handle;
    uart_handle = 1;
    T_uart& port = uart[handle];
    if (port.fd >= 0) {
        uart_release(handle);
    }
    port.no_of_rx_chars = 0;
    port.rx_buf_index = 0;
    const std::string path = board_path(device);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    port.fd = static_cast<s16_t>(fd);
    if (p_handle != nullptr) {
        *p_handle = handle;
    }
    if (p_fd != nullptr) {
        *p_fd = port.fd;
    }
    if (fd < 0) {
        // Saved at once, since perror may change errno before the log line is built.
        int err = errno;
        perror(path.c_str());
        log_error_("%s: %s (%s)\n", path.c_str(), strerror(err), "uart_init");
        return e_err_failure;
    }
    fcntl(fd, F_SETOWN, getpid());
    // When the settings can't be read, as with a plain file, the flag stays FALSE and uart_close
    // has nothing to put back.
    port.oldtio_valid = tcgetattr(fd, &port.oldtio) == 0 ? TRUE : FALSE;
    tcflush(fd, TCIFLUSH);
    struct termios tio;
    std::memset(&tio, 0, sizeof tio);
    tio.c_iflag = IGNPAR;
    tio.c_oflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    tio.c_lflag = 0;
    // With both VMIN and VTIME at 0 a read returns at once with what has arrived, possibly
    // nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, uart_speed(speed));
    cfsetospeed(&tio, uart_speed(speed));
    tcsetattr(fd, TCSANOW, &tio); // a plain file stands in for a port without a terminal
    return e_err_ok;
}

void uart_rx(s16_t handle) {
    T_uart* port = uart_slot(handle);
    if (port == nullptr || port->fd < 0) {
        return;
    }
    ssize_t got = read(port->fd, port->buf, sizeof port->buf);
    // A new block replaces the old one, so bytes not yet taken by uart_rx_char are lost; drain the
    // buffer before the next uart_rx. An empty or failed read leaves buffer and index as they
    // were.
    if (got > 0) {
        port->no_of_rx_chars = static_cast<s16_t>(got);
        port->rx_buf_index = 0;
    }
}

boolean_t uart_rx_char_available(s16_t handle) {
    T_uart* port = uart_slot(handle);
    return (port != nullptr && port->rx_buf_index < port->no_of_rx_chars) ? TRUE : FALSE;
}

err_code_t uart_rx_char(s16_t handle, u8_t* p_c) {
    T_uart* port = uart_slot(handle);
    if (port == nullptr || p_c == nullptr || port->rx_buf_index >= port->no_of_rx_chars) {
        return e_err_failure;
    }
    *p_c = port->buf[port->rx_buf_index++];
    return e_err_ok;
}

boolean_t uart_tx_char(s16_t handle, u8_t c) {
    T_uart* port = uart_slot(handle);
    if (port == nullptr || port->fd < 0) {
        return FALSE;
    }
    return write(port->fd, &c, 1) == 1 ? TRUE : FALSE;
}

// Returns TRUE only when all n bytes were accepted by the driver, which may still be sending them;
// n of 0 succeeds without a write. After FALSE the first part of the frame may already be out, so
// a repeat can send those bytes twice.
boolean_t uart_tx(s16_t handle, const u8_t* data, int n) {
    T_uart* port = uart_slot(handle);
    if (port == nullptr || port->fd < 0 || n < 0 || (n > 0 && data == nullptr)) {
        return FALSE;
    }
    // One call per frame instead of one per byte: on a small core each system call costs more
    // than the byte it carries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    int done = 0;
    while (done < n) {
        const ssize_t put = write(port->fd, data + done, static_cast<size_t>(n - done));
        if (put > 0) {
            done += static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // The 20 ms cover the waits of the whole frame, not each one: if the first wait took 15
        // ms, the next gets at most 5. The cast drops fractions, so less than 1 ms left counts as
        // expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left.count() > 0) {
            struct pollfd out = {port->fd, POLLOUT, 0};
            poll(&out, 1, static_cast<int>(left.count()));
            continue;
        }
        return FALSE;
    }
    return TRUE;
}

// Only restores the saved terminal settings; the descriptor stays open and the slot in use until
// uart_release.
void uart_close(s16_t handle) {
    T_uart* port = uart_slot(handle);
    if (port != nullptr && port->fd >= 0 && port->oldtio_valid) {
        tcsetattr(port->fd, TCSANOW, &port->oldtio);
    }
}

void uart_release(s16_t handle) {
    T_uart* port = uart_slot(handle);
    if (port == nullptr || port->fd < 0) {
        return;
    }
    // Must come before close, because restoring the settings needs the open descriptor. The fd of
    // -1 set afterwards makes a second release do nothing.
    uart_close(handle);
    close(port->fd);
    port->fd = -1;
    port->oldtio_valid = FALSE;
    port->no_of_rx_chars = 0;
    port->rx_buf_index = 0;
}
