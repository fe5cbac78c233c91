// Clock-time items: parameters 8501-8657 and live variables 9001-9006, each a clock_time_t kept
// by the value store. e_time_current 8501 stands for the controller clock: reading it reads the
// clock, setting it sets the clock.
//
// Results: 0 success, 3 an identifier outside the accepted ranges or a refused value. Callers:
// the web request thread under the global lock, the portal workers, the start and reset threads.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Time_descriptor {
    T_Hmi_item this_; // {id, row type, row class}
    string_100_t name;
    clock_time_t value;
    boolean_t use_seconds;    // the row's input width shows seconds
    u32_t update_cycle_in_ms; // 0 for parameters; 1000 for variables and the clock
} T_Hmi_Time_descriptor;

// Start: defaults of the current default set, then the stored values (the ".bak" twin when the
// file fails), then a save; variables get their defaults. Always 0.
err_code_t Hmi_Time_init();
// Factory reset: every parameter back to its default, both files written at once. Always 0.
err_code_t Hmi_Time_default_reset();

// 0 <= h <= 23, 0 <= min <= 59, 0 <= s <= 59.
boolean_t Hmi_Time_check_clock_time(const clock_time_t* p_time);
// The clock item is checked (refused: pop-up 12511 and 3) and set on the clock; every other
// item is stored unchecked. The pop-up handle is {e_no_item, pop-up, invalid} first.
err_code_t Hmi_Time_set_value(s16_t session_id, T_Hmi_item_id item_id, const clock_time_t* p_new_time,
                              T_Hmi_item* p_error_popup_menu);
// {0, 0, 0} first.
err_code_t Hmi_Time_get_value(T_Hmi_item_id item_id, clock_time_t* p_time);
err_code_t Hmi_Time_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_100_t), "Error (Hmi_Time_get_name)" first.
err_code_t Hmi_Time_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t) of the bromine twin in a bromine configuration; page not used.
err_code_t Hmi_Time_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
err_code_t Hmi_Time_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Time_descriptor* p_time_descriptor);

// The registry's operations of the time kind.
extern const T_Hmi_kind_ops c_Hmi_Time_kind_ops;
