// Backwash: cleans the pool filter by a fixed sequence of eleven states (each with up to seven
// sub-states) that switches the backwash and rinse valves, an optional air compressor, the
// filtration pump's speed and output 10's overflow or floor drain. A backwash starts on its
// weekly schedule, on a digital input, on the balance-tank level or from a menu; it blocks
// dosing while it runs and for a lag time after, aborts when the pump or output 10 does not
// follow within 30 s or the tank does not fill within 2 h, and every end passes through the
// switch back to filtering, so the valves never stay half-way.
//
// Runs once a second in the switch-output cycle (after the balance tank, before the pump).
// Its state is RAM only (idle after a start); the dates and two flags are items.
// Threads: every function is called with the global lock held (switch-output thread, menus,
// home screen, control thread), except backwash_init (start thread).
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

typedef enum E_backwash_state {
    e_backwash_state_inactive = 0,
    e_backwash_state_idle = 1,
    e_backwash_fill_balance_tank = 2,
    e_backwash_state_activate_air_compressor = 3,
    e_backwash_state_overflow_or_floor_drain = 4,
    e_backwash_state_switch_to_backwash = 5,
    e_backwash_state_empty_filter = 6,
    e_backwash_state_backwash = 7,
    e_backwash_state_switch_to_rinse = 8,
    e_backwash_state_rinse = 9,
    e_backwash_state_switch_to_filter = 10,
    e_backwash_state_max = 11,
} E_backwash_state;

typedef enum E_sub_state {
    e_state_entry = 0,
    e_state_blocked = 1,
    e_state_run = 2,
    e_state_do_switch = 3,
    e_state_wait_before_switch = 4,
    e_state_wait_after_switch = 5,
    e_state_exit = 6,
    e_state_max = 7,
} E_sub_state;

// Idle, pump request auto, relays and dosing block off; publishes the three stored dates.
void backwash_init();
// One switch-output cycle, dt in ms; reads the controller clock.
void backwash_main(u32_t dt_ms);
// The same with the local date and time given (tests step it).
void backwash_process(u32_t dt_ms, const date_time_t& now);

// Starts a backwash (planned: from the schedule) unless one runs. 0.
err_code_t backwash_start(s16_t planned);
// Ends a running backwash through the switch back to filtering (nothing while none runs). 0.
err_code_t backwash_stop();
// The same, and today becomes the failed date.
err_code_t backwash_abort();

// The speed the backwash asks of the pump: e_mode_pump_off/normal/eco/high, or e_enum_val_auto.
E_Hmi_Enum_value_id backwash_get_pump_mode();
E_backwash_state backwash_get_state();
E_sub_state backwash_get_sub_state();
boolean_t backwash_idle();    // state 1
boolean_t backwash_running(); // states 2..10
boolean_t backwash_is_active();
// TRUE while a backwash runs and for its lag time after.
boolean_t backwash_is_blocking_dosing();
boolean_t backwash_overflow_request_is_active();
boolean_t backwash_floor_drain_request_is_active();
// TRUE with the level (cm) the tank must reach while the backwash waits for it to fill.
boolean_t backwash_requests_refill(s16_t* p_level);
// Home box: the state's label (string_100_t) with " (N min)" left where a time runs, and
// the icon states (E_mode_icon, E_status_icon).
void backwash_get_status(c8_t* text, u16_t* p_mode_icon, u16_t* p_status_icon);

// Menu functions (0): the last backwash and the failed backwash forgotten (1.1.2023); the
// controller clock set to just before the next planned backwash; a week later has no effect.
err_code_t backwash_reset_last_backwash_date();
err_code_t backwash_reset_last_failed_backwash_date();
err_code_t backwash_set_date_time_before_planned_backwash();
err_code_t backwash_date_one_week_later();

// Who hears that a backwash ended (the sessions close its page); registered at start.
void backwash_set_end_listener(void (*listener)());
