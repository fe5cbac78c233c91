// Numeric items: signed 16-bit fixed-point values (raw / 10^decimals) with limits, a step and
// ten defaults per item, parameters 3000-3789 and live variables 4000-4136.
//
// Every operation returns 0 on success and 3 for an identifier outside the operation's range or
// a refused value, unless said otherwise; outputs get their preset first. Callers: the web
// request, control and switch-output threads under the global lock, the portal workers and the
// start and reset threads. RAM values are not locked here (the value store locks its own).
#pragma once

#include "Hmi_if.h"

// A live value's descriptor refreshes this often in a renderer; parameters do not refresh.
constexpr u32_t HMI_NUM_VAR_UPDATE_CYCLE_MS = 1000;

typedef struct T_Hmi_Num_descriptor {
    T_Hmi_item this_;  // {id, e_item_type_num, class of the row}
    string_100_t name;
    string_50_t unit_name;
    u16_t decimals;
    s16_t value;
    s16_t min;
    s16_t max;
    s16_t default_value;  // of the current default set
    s16_t step;
    u32_t update_cycle_in_ms;  // 0 for parameters
} T_Hmi_Num_descriptor;

// Start-up: defaults of the current default set, then the stored values (".bak" twin when the
// file fails), then a save; variables get their defaults. 255 when both loads failed, else 0.
// Start thread, before the threads that read numbers run.
err_code_t Hmi_Num_init();
// Factory reset: every parameter but the pump rates, magnet pump rates, pump strokes
// (3103-3114) and the previous software version back to its default, both files written
// synchronously. 0, or 255 when the files could not be written. Reset thread.
err_code_t Hmi_Num_default_reset();

// Raw value and decimals of a parameter (3001-3788) or variable (4001-4135); both 0 first.
err_code_t Hmi_Num_get_value(T_Hmi_item_id num_id, s16_t* p_value, u16_t* p_decimals);
// Limits and relational rules of a new parameter value, nothing stored. Refused: 3 and the
// pop-up to show in *p_error_popup_menu; accepted: 0 and {e_no_item, 0}.
err_code_t Hmi_Num_check_value(s16_t session_id, T_Hmi_item_id num_id, s16_t new_value,
                               T_Hmi_item* p_error_popup_menu);
// Checks, stores, records the change as an event and updates dependent parameters. An
// unchanged value returns 0 and does nothing else.
err_code_t Hmi_Num_set_value(s16_t session_id, T_Hmi_item_id num_id, s16_t new_value,
                             T_Hmi_item* p_error_popup_menu);
// The value store's check: 0 within the row's min..max, 255 outside, 3 for an identifier
// outside 3001-3788. Any thread.
err_code_t Hmi_Num_check_min_max(T_Hmi_item_id item_id, s16_t new_value);

// Descriptor of a parameter or variable in the current language and default set.
err_code_t Hmi_Num_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Num_descriptor* p_num_descriptor);
// Name (string_100_t) with its live text; "Error (Hmi_Num_get_name)" first.
err_code_t Hmi_Num_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t); page is not used. "Error (Hmi_Num_get_help_page)" first.
err_code_t Hmi_Num_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// The unit's name (string_50_t, empty first) and identifier (e_no_item first).
err_code_t Hmi_Num_get_unit(T_Hmi_item_id item_id, c8_t* p_unit_name);
err_code_t Hmi_Num_get_unit_id(T_Hmi_item_id item_id, T_Hmi_item_id* p_unit_id);
// Whether the item exists in the current configuration for the session (FALSE first).
err_code_t Hmi_Num_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Minimum user level of a parameter for the access type; 7205 and 3 outside 3001-3788.
err_code_t Hmi_Num_get_user_level(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                  E_Hmi_Enum_value_id* p_user_level);
// Pop-up shown before a parameter is edited, e_no_item when none; e_no_item and 3 outside 3001-3788.
err_code_t Hmi_Num_get_popup_id(T_Hmi_item_id item_id, T_Hmi_item_id* p_popup_id);
// Remote access by the row's access enumeration; both outputs FALSE first; local access is
// always allowed; variables answer 3.
err_code_t Hmi_Num_check_access_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                     boolean_t* p_enum_assigned, boolean_t* p_access);
// Whether simulation mode replaces the item's value (FALSE first).
err_code_t Hmi_Num_get_simulate(T_Hmi_item_id item_id, boolean_t* p_simulate);
// Next simulated value of a variable, stored as its RAM value; 0 for other identifiers.
s16_t Hmi_Num_get_random_value(u16_t num_id);

// Pump rate of a channel (3103-3106) by its pump type and hose; output untouched and 0 when
// the channel or its pump type is unknown; 3 with 15 when the hose has no rate.
err_code_t Hmi_Num_get_pump_rate(T_Hmi_item_id pump_rate_id, s16_t* p_pump_rate);
// Rate (0.1 l/h) of a hose configuration value; 15 and 3 for any other value.
err_code_t Hmi_Num_hose_config_to_pump_rate(E_Hmi_Enum_value_id hose_config, s16_t* p_value);
// Keeps manual dose amount, time and pump rate of one channel consistent, the amount or the
// time taking priority. Returns 0; nested calls from its own writes return at once.
err_code_t Hmi_Num_set_pump_config(s16_t session_id, T_Hmi_item_id pump_rate_id, boolean_t amount_has_priority);
// Value of the temperature input named by e_enum_val_t1_input..t3_input, else 0.
void Hmi_Num_read_temperature(T_Hmi_item_id temp_input_value_id, s16_t* p_temperature);

// What the numeric items ask of other modules. Each entry starts with its default (noted per
// entry; "provisional" where the module that answers is not built yet); tests set fakes with
// Hmi_Num_set_links. Set before the threads start or while none uses the numbers.
typedef struct T_Hmi_Num_links {
    u16_t (*get_language)();     // 0..16; default: the language item
    u16_t (*get_default_set)();  // 0..5 (0..9 accepted); default: the default-set item
    // One configuration condition for a session; default: Config_check_condition.
    boolean_t (*check_condition)(s16_t session, u16_t condition);
    // Whether a row's condition set holds; default: Config_check_condition_set.
    boolean_t (*check_condition_set)(s16_t session, const u16_t* condition_set);
    // Bromine twin of a chlorine item in a bromine configuration; default: config_cl_id_to_br_id.
    T_Hmi_item_id (*cl_id_to_br_id)(T_Hmi_item_id id);
    // Current option of a single-choice enumeration and setting it; default: the
    // enumeration module's answers.
    err_code_t (*get_enum_value)(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
    err_code_t (*set_enum_value)(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    // Name (string_100_t) of an enumeration option; default: Hmi_Enum_value_get_name.
    err_code_t (*get_enum_value_name)(E_Hmi_Enum_value_id value, c8_t* p_name);
    // Unit name (string_50_t) in the current language; default: Hmi_Unit_get_name.
    err_code_t (*get_unit_name)(T_Hmi_item_id unit_id, c8_t* p_name);
    // Menu a session is on; default: the session model's current menu.
    T_Hmi_item_id (*get_current_menu)(s16_t session);
    // The active-oxygen module's manual dose amount (0.1 l); item 3096's value until the plan
    // sets it at its start.
    s16_t (*o2_get_manual_dos_amount)();
    // The event log's entry point; default: eventlog_store_event.
    err_code_t (*eventlog_store_event)(s16_t session_id, T_Hmi_item_id event_id, boolean_t use_current_time,
                                       boolean_t set_session_data, T_Hmi_item_id item_id_1,
                                       T_Hmi_item_id item_id_2, T_Hmi_item_id item_id_3,
                                       T_Hmi_item_id item_id_4, T_Hmi_item_id item_id_5, s16_t param_1,
                                       s16_t param_2, s16_t param_3, s16_t param_4, s16_t param_5,
                                       b32_t bitfield_1, b32_t bitfield_2, b32_t bitfield_3, b32_t bitfield_4,
                                       b32_t bitfield_5, const date_time_t* p_date_time);
    // 0..RAND_MAX; provisional: rand().
    int (*random)();
} T_Hmi_Num_links;

// Replaces the non-null entries of p_links; nullptr puts every entry back to its default.
void Hmi_Num_set_links(const T_Hmi_Num_links* p_links);

// Test seam for the value store's own tests: replaces the limit check (nullptr: the rows').
void Hmi_Num_set_check_min_max_override(err_code_t (*check)(T_Hmi_item_id item_id, s16_t new_value));
