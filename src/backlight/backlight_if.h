// The touch thread: reads the touch panel and, when a touch ends, gives a short click on the
// beeper and tells the sessions that someone is at the panel (the display stays lit, the
// alarm sound and the alarm flashing stop).
//
// The panel is a touch source: tslib on the board. Under a board root it is a stand-in that
// reads text samples "X Y PRESSURE", one per line, from the device path mapped into the root
// (a FIFO that scripts/mkroot lays out at "/dev/input/event0"); pressure 0 is a lifted finger.
//
// Threads: backlight_init runs in the start-up thread. The touch thread blocks in its reads
// without the global lock and takes the lock only around the release hook.
#pragma once

#include <memory>

#include "Basetypes_if.h"

constexpr const c8_t* BACKLIGHT_TS_DEFAULT_DEVICE = "/dev/input/event0";
// Pauses after read errors in a row: the first, doubled per error up to the last.
constexpr u32_t BACKLIGHT_TS_FIRST_PAUSE_MS = 10;
constexpr u32_t BACKLIGHT_TS_MAX_PAUSE_MS = 2000;

typedef struct T_backlight_ts_sample {
    s32_t x;
    s32_t y;
    u32_t pressure; // 0: no finger on the panel
} T_backlight_ts_sample;

class T_backlight_ts_source {
  public:
    virtual ~T_backlight_ts_source() = default;
    // Blocks for one sample: 1 and *p_sample, anything else is a read error.
    virtual int read(T_backlight_ts_sample* p_sample) = 0;
    // Waits up to timeout_ms for the device to have something to read: 1 when it has, 0 after
    // the time, negative on an error. A source without a descriptor to wait on answers 1.
    virtual int wait(u32_t timeout_ms) {
        (void)timeout_ms;
        return 1;
    }
};

// A second reader of the touch device for the calibration: the device as backlight_ts_init
// names it, opened in blocking mode and configured, giving raw samples (before any
// calibration) on the board, and under a board root the text samples of the device's path
// with ".raw" added (the touch thread keeps the device's own FIFO). nullptr when it
// cannot be opened or configured (logged "ts_open!" or "ts_config!"). Any thread.
std::unique_ptr<T_backlight_ts_source> backlight_ts_open_raw();

// backlight_ts_init, then the touch thread when a touch device is open. 0; 255 when there is
// no touch device (then no thread runs) or the thread could not be had (logged). Once: the
// thread reads the device it opened for the life of the process.
err_code_t backlight_init();

// Opens the touch device named by "TSLIB_TSDEVICE", or BACKLIGHT_TS_DEFAULT_DEVICE when it
// is unset, in blocking mode and configures it. 0, or 255 when it cannot be opened
// ("ts_open!") or configured ("ts_config!"); a device that fails its configuration is closed,
// since it cannot be read.
err_code_t backlight_ts_init();

// The device name backlight_ts_init opens, from the environment.
const c8_t* backlight_ts_device();

// The touch thread: backlight_ts_step and its pause, for ever.
void* backlight_thread(void* arg);

// One pass of the touch thread: reads one sample from the source and handles it. Returns 0
// after a sample, or after a read error (logged at the first of a row) the pause in ms
// before the next read, growing while the errors go on.
u32_t backlight_ts_step(T_backlight_ts_source& source);

// Handles one sample: a press arms the click; the first release after it clicks the beeper
// (high, 1 ms, low) and runs the release hook under the global lock. TRUE when it clicked.
boolean_t backlight_handle_sample(const T_backlight_ts_sample& sample);

// What a release tells the sessions (resetting the backlight timeout, stopping the alarm
// sound and flashing); nullptr: nothing. Called with the global lock held.
void backlight_set_release_hook(void (*hook)(void));

// Starts afresh: no touch seen, no read errors (tests).
void backlight_reset();
