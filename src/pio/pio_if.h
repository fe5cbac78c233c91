// The board's own digital lines (reset and boot lines of the I/O controller, beeper) through
// the port I/O driver "/dev/ssvpio" and its three ioctl requests. The driver is reached
// through a seam, so that a machine without it (tests, the host build) puts a stand-in
// driver with the same requests in its place.
#pragma once

#include "Basetypes_if.h"

typedef enum E_pio_pin {
    e_pio_out_ss_reset = 0, // I/O controller reset, active low
    e_pio_out_ss_boot_0 = 1,
    e_pio_out_ss_boot_1 = 2,
    e_pio_out_beep = 3,
    e_pio_out_ss_io = 4,
    e_pio_max = 5,
    e_pio_in_ss_io = 6, // an input the table does not hold
} E_pio_pin;

typedef struct T_pio_pin {
    c8_t port;
    u8_t pin;        // bit 0..7 in the port
    s16_t dir;       // 0 = output
    u8_t init_value; // 1 = high after start
} T_pio_pin;

constexpr unsigned long PIO_IOCTL_WRITE = 0x40047064;
constexpr unsigned long PIO_IOCTL_READ = 0x80047064;
constexpr unsigned long PIO_IOCTL_DIRECTION = 0x40047063;

// The driver: open gives a descriptor for the device path (mapped through the board root),
// or -1 with errno when it cannot be opened, or -2 with errno when its node cannot be
// created; request is ioctl(2) on that descriptor.
typedef struct T_pio_driver {
    int (*open)(const c8_t* path);
    int (*request)(int fd, unsigned long request, unsigned long arg);
} T_pio_driver;

// Replaces the driver (null restores the board's: the node is made if missing, then ioctl).
// Before pio_init.
void pio_set_driver(const T_pio_driver* driver);

// Creates the device node unless it exists, opens it and sets port 1:
// initial levels, directions, initial levels again. Returns 0; the process ends when the
// node cannot be created (status errno) or the device cannot be opened (status 1), as the
// controller cannot reset the I/O controller without it. Start-up thread.
err_code_t pio_init();

// Drive one line high / low with one write request. 0, or 3 for an index above 4.
// Any thread (the link and menu functions with the global lock, the touch thread without).
err_code_t pio_set_1(s16_t index);
err_code_t pio_set_0(s16_t index);

// The write request: byte 0 port, byte 1 bits to set high, byte 2 bits to set low.
void ssvpio_write_data(int fd, u8_t port, u8_t set_mask, u8_t clear_mask);

// Levels of a port (the read request), or -1 when the request fails.
int ssvpio_read_data(int fd, u8_t port);
