// Filtration pump: up to three speeds (eco, normal, high) over a run relay and one relay per
// speed. Once a second, inside the switch-output cycle (after the backwash, before the
// universal outputs), the pump decides its speed from a fixed order of controlling functions:
// inactive, dry-run protection, backwash, external switches, menu buttons, frost protection,
// overflow protection, whirlpool and six weekly clock timers. It tells the dosing whether the
// speed allows dosing.
//
// Modes are values of the enumeration value space: e_mode_pump_auto, e_mode_pump_off,
// e_mode_pump_normal, e_mode_pump_eco, e_mode_pump_high (7295, 7239-7242); 7240..7242 run.
// Threads: every function is called with the global lock held (switch-output thread, menus,
// home screen, control thread), except pump_init (start thread).
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

typedef enum E_pump_controlling_function {
    e_pump_function_none = 0,
    e_pump_function_inactive = 1,
    e_pump_function_menu = 2,
    e_pump_function_timer = 3,
    e_pump_function_switch_1 = 4, // .. e_pump_function_switch_6 = 9
    e_pump_function_switch_6 = 9,
    e_pump_function_button = 10,
    e_pump_function_whirlpool = 11,
    e_pump_function_dry_run = 12,
    e_pump_function_overflow = 13,
    e_pump_function_backwash_off = 14,
    e_pump_function_backwash_on = 15,
    e_pump_function_frost_interval = 16,
    e_pump_function_frost_on = 17,
} E_pump_controlling_function;

constexpr int PUMP_NO_OF_SWITCHES = 6;
constexpr int PUMP_NO_OF_TIMERS = 6;

// Start state: blocked, off, switch delays unknown; the on/off item from the button.
void pump_init();
// One switch-output cycle, dt in ms; reads the controller clock.
void pump_main(u32_t dt_ms);
// The same with the local date and time given (tests step it).
void pump_process(u32_t dt_ms, const date_time_t& now);

// The current mode: e_mode_pump_off/normal/eco/high, or e_enum_val_inactive.
E_Hmi_Enum_value_id pump_get_mode();
// The function that decided the last cycle.
E_pump_controlling_function pump_get_controlling_function();
// TRUE when the pump stands, or runs eco / high with dosing not allowed in that speed.
boolean_t pump_blocks_dosing();
// Home box: text (string_100_t, gets " (speed)" while running), mode state p_status (0 timer,
// 1 running, 2 standing, 3 frost interval, 4 frost on) and status state p_state (0 on,
// 1 off, 2 overflow protection, 3 dry-run protection, which the text names too).
void pump_get_status(c8_t* text, u16_t* p_status, u16_t* p_state);
// Safety reset of the pump's menus: code off, buttons in context and mode menu, no pop-ups.
// Remote access is left as the user set it. 0.
err_code_t pump_reset_safety();

// The remaining seconds of the frost-protection interval phase (0 when none runs).
s32_t pump_frost_interval_remaining_s();
