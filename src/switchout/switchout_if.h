// Switch outputs: the second controller thread and the ten universal outputs.
//
// Once a second, under the global lock, the thread runs every pool function that switches
// relays over one shared claim table of the 20 relays: each function claims the relays it
// drives (whether on or off), and every relay nobody claimed is switched off at the end of
// the cycle. The universal outputs 1 to 10 each drive one assigned relay by manual buttons,
// menu and external timers, six weekly clock timers, up to three programs (output 10: six)
// and blocks; output 4 may run a whirlpool, output 10 the overflow / floor-drain valve.
//
// Output indexes are 0-based (output 1 is index 0). The state lives in RAM only.
// Threads: every function is called with the global lock held (switch-output thread, menus,
// pop-ups, alarms), except switchout_init and switchout_create_thread (start thread).
#pragma once
#include "Basetypes_if.h"
#include "Config_conditions_if.h"
#include "Hmi_if.h"

constexpr int SWITCHOUT_NO_OF_OUTPUTS = 10;
constexpr int SWITCHOUT_NO_OF_RELAYS = 20;
constexpr int SWITCHOUT_NO_OF_PROGRAMS = 6; // outputs 1-9 use the first three
constexpr int SWITCHOUT_NO_OF_TIMERS = 6;
constexpr u32_t SWITCHOUT_ON_PERIOD_MAX_MS = 999999999;

typedef enum E_switchout_controlling_function {
    e_switchout_function_none = 0,
    e_switchout_function_default_off = 1,
    e_switchout_function_inactive = 2,
    e_switchout_function_menu_mode = 3,
    e_switchout_function_menu_timer = 4,
    e_switchout_function_ext_timer = 5,
    e_switchout_function_clock_timer = 6,
    e_switchout_function_switch = 7,
    e_switchout_function_blocked_flow = 8,
    e_switchout_function_blocked_input = 9,
    e_switchout_function_blocked_output = 10,
    e_switchout_function_blocked_filterpump = 11,
    e_switchout_function_blocked_on_time = 12,
    e_switchout_program_switches_on = 13,
    e_switchout_program_switches_off = 14,
} E_switchout_controlling_function;

// Home-box mode states: the three of the mode icon plus timer (0) and temperature program (5).
typedef enum E_switchout_status {
    e_switchout_status_timer = 0,
    e_switchout_status_on = 1,
    e_switchout_status_other = 2,
    e_switchout_status_prog_t = 5,
} E_switchout_status;

typedef struct T_switchout_program_ids {
    T_Hmi_item_id type_id, input_id, condition_true_action_id, condition_false_action_id, button_function_id,
        other_output_id, ext_timer_id, delay_time_in_s_id, cl_combined_on_level_id, cl_combined_off_level_id,
        cl_free_on_level_id, cl_free_off_level_id, t_input_id, t_limit_type_id, t_limit_input_id,
        t_below_limit_id, t_above_limit_id, t_limit_id, other_function_id;
} T_switchout_program_ids;

typedef struct T_switchout_interval {
    T_Hmi_item_id interval_active, days_of_week_id, on_time_id, off_time_id, interval_mode_id,
        interval_on_time_id, interval_off_time_id;
} T_switchout_interval;

// One output's items; e_no_item where the item data has no such item yet.
typedef struct T_switchout_ids {
    T_Hmi_item_id active_id, button_set_id, on_off_id, output_id, blocked_in_off_mode_id,
        blocked_in_normal_mode_id, blocked_in_reduced_mode_id, blocked_in_increased_mode_id,
        blocked_by_flow_id, blocking_input_id, blocking_input_state_id, blocking_output_id,
        blocking_output_state_id, menu_timer_id, name_id, max_on_period_id, contact_type_id, block_dosing_id,
        block_dosing_state_id, block_lag_time_id, available_id;
    E_Config_condition available_condition;
    T_switchout_program_ids program[SWITCHOUT_NO_OF_PROGRAMS];
    T_switchout_interval timer[SWITCHOUT_NO_OF_TIMERS];
} T_switchout_ids;

typedef struct T_switchout_safety_item_ids {
    T_Hmi_item_id safety_popup_item_id, menu_code_active_item_id, buttons_in_context_menu_item_id,
        buttons_in_mode_menu_item_id, show_popups_item_id, remote_access_item_id;
} T_switchout_safety_item_ids;

// Generated from the item data by the outputs' naming pattern.
extern const T_switchout_ids c_switchout_ids[SWITCHOUT_NO_OF_OUTPUTS];
extern const T_switchout_safety_item_ids c_switchout_safety_item_ids[SWITCHOUT_NO_OF_OUTPUTS];
// The 20 relays in claim-table order.
extern const E_Hmi_Enum_value_id c_output_id[SWITCHOUT_NO_OF_RELAYS];

// ---- Lifecycle ----------------------------------------------------------------------------

// Every output's start state, the cycle clock, then the other pool functions' inits (btc,
// backwash, pump, solar, heating, programmable inputs, flocculant). Starts nothing.
void switchout_init();
// Starts the switch-output thread. 0, or 255 when it could not be created (logged).
err_code_t switchout_create_thread();
// The thread: waits for the datalog, then 10 s, then one cycle a second (never returns).
void* switchout_thread(void* arg);
// One cycle under the global lock, as the thread runs it (tests call it directly).
void switchout_cycle();
// ms since the previous call (0 on the first), modulo 2^32.
u32_t switchout_time_since_last_call_in_ms();
// The ten outputs, then the flocculant.
void switchout_main(u32_t dt_ms);
// One output 0..9 (others ignored); dt in ms.
void switchout_process(s16_t i, u32_t dt_ms);
// Start state of output 0..9 (others ignored).
void switchout_init_module(s16_t i);

// ---- Relay claims -------------------------------------------------------------------------

// Claims a relay for this cycle. 0; none, inactive and values outside the table are ignored.
err_code_t switchout_set_output_used(E_Hmi_Enum_value_id output);
// 0 and whether the relay was claimed; 255 and FALSE for a value outside the table.
err_code_t switchout_output_allocated(E_Hmi_Enum_value_id output, boolean_t* p_allocated);
// Start of a cycle: every relay unclaimed except the dosing and alarm relays their settings keep.
void switchout_set_all_outputs_unused();
// End of a cycle: every unclaimed relay off and not allocated.
void switchout_set_unused_outputs_off();

// ---- Timers -------------------------------------------------------------------------------

// Menu timer of output i: refused while its external timer runs; 0, 3 for i outside 0..9.
err_code_t switchout_menu_timer_start(s16_t i);
err_code_t switchout_menu_timer_stop(s16_t i);
boolean_t switchout_menu_timer_active(s16_t i);
// External timer started by button program `program` of output i.
err_code_t switchout_ext_timer_start(s16_t program, s16_t i);
err_code_t switchout_ext_timer_stop(s16_t i);

// Weekly window: day bit 0 is Monday; across midnight when off < on; on == off never.
boolean_t switchout_check_interval(b32_t days, const date_time_t& now, clock_time_t on, clock_time_t off);
// On/off interval from today's on time: always on when mode is not e_enum_val_active.
boolean_t switchout_check_on_off_interval(E_Hmi_Enum_value_id mode, const date_time_t& now,
                                          clock_time_t on_time, s16_t on_min, s16_t off_min);

// ---- Queries ------------------------------------------------------------------------------

// Home box of output i: text (string_100_t, name HTML-escaped), mode state
// (E_switchout_status), off flag, controlling function. 0, 3 for i outside 0..9.
err_code_t switchout_get_status(s16_t i, c8_t* text, s16_t* p_status, boolean_t* p_off, s16_t* p_function);
// On-time alarm of output i; 3 for i outside 0..9.
err_code_t switchout_get_on_period_alarm(s16_t i, boolean_t* p_alarm);
err_code_t switchout_quit_on_period_alarm(s16_t i);
boolean_t switchout_is_on(s16_t i);
boolean_t switchout_is_blocking_dosing();
boolean_t switchout_whirlpool_blocks_dosing();
boolean_t switchout_whirlpool_active();
boolean_t switchout_whirlpool_heating_active();
boolean_t switchout_out10_in_overflow_mode();
boolean_t switchout_out10_backwash_in_overflow_mode();
boolean_t switchout_out10_backwash_program_active();
// Safety reset of the output whose reset pop-up is popup_id (others: nothing). 0, or 3.
err_code_t switchout_reset_safety(T_Hmi_item_id popup_id);

