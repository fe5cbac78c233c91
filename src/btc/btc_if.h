// The balance tank: from its analogue level (cm) it derives three protections with
// hysteresis: dry run (the filtration pump stands, output 10 may open the floor drain),
// overflow (the pump runs at its overflow speed, output 10 opens the overflow) and refill (a
// fresh-water relay). A refill that runs longer than its limit stops and latches an alarm
// until it is acknowledged; while the refill runs, and for a lag time after, it may block the
// dosing. Runs first in each switch-output cycle. RAM state only: a latched alarm is lost on
// a restart.
// Threads: every function is called with the global lock held (switch-output thread, control
// thread, alarms, home screen), except btc_init (start thread).
#pragma once
#include "Basetypes_if.h"

// Start state: every flag, time and the alarm cleared.
void btc_init();
// One cycle step; dt_ms since the previous one (btc_main is the switch-output thread's name).
void btc_main(u32_t dt_ms);
void btc_process(u32_t dt_ms);

// The overflow protection's flag, as the pump and output 10 ask for it.
boolean_t btc_overflow_protection_active();
boolean_t btc_overflow_request_is_active();
// The dry-run protection's flag, as output 10's floor drain asks for it.
boolean_t btc_floor_drain_request_is_active();
// TRUE while the tank level is so low that the filtration pump must stand. With output 10 as
// the overflow or floor-drain valve, only while that valve is in its overflow position.
boolean_t btc_dry_run_protection_is_blocking_pump();
// TRUE while the refill (or its lag) runs and is set to block the dosing, unless the refill
// stopped on its time limit.
boolean_t btc_blocks_dosing();
// TRUE while the refill has run longer than its limit (latched until acknowledged).
boolean_t btc_refill_on_time_alarm_active();
// Acknowledges the refill time alarm: the latch, the on time and the lag are cleared, so the
// refill may start again at once.
void btc_quit_refill_time_alarm();
// Home box: appends " (state)" to text (string_100_t) where a protection, the refill, its lag
// or the safety stop acts; mode icon state (1 active, 2 inactive or stopped) and status icon
// state (0 ok, 1 idle, 2 yellow, 3 red).
void btc_get_status(c8_t* text, u16_t* p_mode_icon, u16_t* p_status_icon);
