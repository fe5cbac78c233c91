// Raw serial ports: two slots, each with its receive buffer. The debug port opens first and
// takes slot 0; the link to the I/O controller takes slot 1. Each slot is used by one thread.
#pragma once

#include <termios.h>

#include "Basetypes_if.h"

constexpr int UART_NO_OF_PORTS = 2;
constexpr int UART_RX_BUF_SIZE = 1024;

typedef struct T_uart {
    s16_t fd;
    u8_t buf[UART_RX_BUF_SIZE];
    s16_t no_of_rx_chars;
    s16_t rx_buf_index;
    struct termios oldtio;
    boolean_t oldtio_valid;
} T_uart;

// Opens the board device (a board path such as "/dev/ttyAT2", placed under the board root)
// read-write, non-blocking and without becoming its controlling terminal, into the slot the
// next opening takes (0 first, 1 for every later opening); a descriptor still open in that
// slot is closed first. Sets raw 8N1 at speed (baud) with reads that return at once.
// Returns 0 with the slot and descriptor through p_handle and p_fd, or 255 when the device
// cannot be opened (printed with the device name; the slot keeps the invalid descriptor).
err_code_t uart_init(s16_t* p_handle, s16_t* p_fd, const c8_t* device, u32_t speed);

// One non-blocking read of up to 1024 bytes into the slot's buffer; the caller takes every
// byte before it reads again.
void uart_rx(s16_t handle);

boolean_t uart_rx_char_available(s16_t handle);

// The next received byte into *p_c: 0, or 255 when none is left (or the slot is invalid).
err_code_t uart_rx_char(s16_t handle, u8_t* p_c);

// Writes one byte with its own write call. TRUE when the byte was written.
boolean_t uart_tx_char(s16_t handle, u8_t c);

// Writes n bytes with as few write calls as the port takes, waiting up to 20 ms in all for a
// full output queue to drain. TRUE when every byte was written.
boolean_t uart_tx(s16_t handle, const u8_t* data, int n);

// Restores the settings found when the port was opened; the descriptor stays open.
void uart_close(s16_t handle);

// Restores the settings and closes the descriptor, so that the slot can be opened again
// without leaking it.
void uart_release(s16_t handle);
