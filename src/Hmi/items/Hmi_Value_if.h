// What the code, time, date, phone-number and text items ask of other modules: the clock, the
// active-oxygen plan, the graph window, the configuration sets, the home menu, the portal PIN
// check, the I/O controller's serial number and the level-code rule. Each entry starts with a
// default (noted per entry; "provisional" where the module that answers is not built yet); a
// module sets its entry with Hmi_Value_set_links, tests set fakes.
#pragma once

#include <ctime>

#include "Hmi_if.h"

typedef struct T_Hmi_Value_links {
    u16_t (*get_language)();    // 0..16; default: the language item
    u16_t (*get_default_set)(); // 0..9; default: the default-set item
    // Whether a row's condition set holds; default: Config_check_condition_set.
    boolean_t (*check_condition_set)(s16_t session, const u16_t* condition_set);
    // Bromine twin of a chlorine item in a bromine configuration; default: config_cl_id_to_br_id.
    T_Hmi_item_id (*cl_id_to_br_id)(T_Hmi_item_id id);
    // Sets a single-choice enumeration; default: Hmi_Enum_set_value_id.
    err_code_t (*set_enum_value)(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    // The controller clock's local time and date; default: the clock module (setting moves
    // its offsets, never the system clock).
    void (*rtc_getTime)(clock_time_t* p_time);
    void (*rtc_getDate)(date_t* p_date);
    void (*rtc_setTime)(const clock_time_t* p_time);
    void (*rtc_setDate)(const date_t* p_date);
    // Seconds of a broken-down local time in the controller's time base; default: rtc_mktime.
    time_t (*rtc_mktime)(struct tm* p_tm);
    // Replans the active-oxygen dosing; nothing until the plan sets it at its start.
    void (*o2_planDosage)(boolean_t unused);
    // Moves a session's graph window to a local time; provisional: nothing.
    void (*graph_go_to_date)(s16_t session, time_t t_local);
    // Name of the current configuration set (string_100_t) and renaming it; provisional: the
    // stored text, and nothing.
    void (*syscfg_get_current_source_name)(c8_t* p_name);
    void (*syscfg_set_current_source_name)(const c8_t* p_name);
    // Name (string_100_t) of session 0's home menu; default: Hmi_Home_Menu_get_name of it.
    err_code_t (*get_home_menu_name)(c8_t* p_name);
    // Form of a portal PIN: 0 valid, 1001 not set, 1002 wrong length, 1003 a character outside
    // the PIN alphabet; default: webportal_check_pin_format.
    s16_t (*webportal_check_pin_format)(const c8_t* p_pin);
    // Hands the stored serial-number text to the I/O controller; default: iop_data_set_serial_no.
    void (*iop_data_set_serial_no)(s16_t number);
    // Whether a level code (8033-8037) is shown to the session; default: the users' rule.
    boolean_t (*level_code_visible)(s16_t session, T_Hmi_item_id id);
} T_Hmi_Value_links;

// Replaces the non-null entries of p_links; nullptr puts every entry back to its default. Set
// before the threads start or while none uses these items.
void Hmi_Value_set_links(const T_Hmi_Value_links* p_links);
