// Calendar-date items: parameters 9501-9523 and live variables 10001-10009, each a date_t kept by
// the value store. e_date_current 9501 stands for the controller clock's date.
//
// Results: 0 success, 3 an identifier outside the accepted ranges or a refused date. Callers:
// the web request thread under the global lock, the portal workers, the start and reset threads.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Date_descriptor {
    T_Hmi_item this_; // {id, row type, row class}
    string_100_t name;
    date_t value;
    u32_t update_cycle_in_ms; // 0 for parameters; 1000 for variables and the clock
} T_Hmi_Date_descriptor;

// Start and factory reset as the time items (always 0).
err_code_t Hmi_Date_init();
err_code_t Hmi_Date_default_reset();

// Day 1-31, month 1-12, year 2006-2106; April, June, September and November have 30 days,
// February 29 in years divisible by 4 except 2100, else 28.
boolean_t Hmi_Date_check_date(const date_t* p_date);
// The clock item is checked (refused: pop-up 12512 and 3) and, when it differs from the clock's
// date, set on the clock and the active-oxygen plan is made again. The last-backwash date first
// marks the first backwash as done; the graph's go-to date moves the session's graph window to
// that day. The pop-up handle is {e_no_item, pop-up, invalid} first.
err_code_t Hmi_Date_set_value(s16_t session_id, T_Hmi_item_id item_id, const date_t* p_new_date,
                              T_Hmi_item* p_error_popup_menu);
err_code_t Hmi_Date_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_100_t) and help page (string_1000_t), both of the bromine twin in a bromine
// configuration; "Error (Hmi_Date_get_name)" / "Error (Hmi_Date_get_help_page)" first.
err_code_t Hmi_Date_get_name(T_Hmi_item_id item_id, c8_t* p_name);
err_code_t Hmi_Date_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
err_code_t Hmi_Date_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Date_descriptor* p_date_descriptor);

// The registry's operations of the date kind.
extern const T_Hmi_kind_ops c_Hmi_Date_kind_ops;
