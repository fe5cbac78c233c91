// Current outputs: up to eight 4-20 mA channels on plug-in modules of the I/O controller carry
// a measured value, a dosing rate or the filtration pump's speed. A thread of its own refreshes
// every channel four times a second: the first function item (in a fixed order) whose value is
// the channel decides what it carries; a channel without one is set to 0. The I/O controller
// numbers the channels 1..8 and takes 0..1000 for 4..20 mA. No watchdog watches the thread: a
// stuck refresh leaves the outputs at their last values.
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr s16_t CURRENT_OUT_NO_OF_CHANNELS = 8;
constexpr s16_t CURRENT_OUT_MAX = 1000; // 20 mA

// Clears the used flags; starts nothing. Start thread, global lock held.
void current_out_init();
// Starts the refresh thread: 0, or 255 when it cannot be started (logged).
err_code_t current_out_create_thread();
// One refresh of all channels. Global lock held.
void current_out_main();
// 0 and a mask with bit 0 always set and bit c+1 set for every channel c not in use, for the
// channel choices. Global lock held (session threads).
err_code_t current_out_get_channel_mask(b32_t* p_mask);

// The scalings, 0..1000: a measured value between its limits (at or below lo 0, at or above
// hi 1000), and a current in tenths of mA (limited to 4.0..20.0 mA).
s16_t current_out_scale_value(s16_t value, s16_t lo, s16_t hi);
s16_t current_out_scale_current(s32_t tenths_of_ma);
