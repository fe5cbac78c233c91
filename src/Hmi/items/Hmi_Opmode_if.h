// Operating-mode items 17800-17820 (one line of the mode menu: a function's mode enumeration,
// the enumeration that shows it on or off, and its status button's icon) and text-line items
// 19000-19037 (fixed lines of text; 19003 is the live pH line). Called under the global lock by
// the web request thread and the e-mail module.
#pragma once

#include "Hmi_if.h"

typedef struct T_Opmode_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    u16_t condition_set[5];
    T_Hmi_item_id enum_item_id;
    T_Hmi_item_id status_button_enum_item_id;
    const c8_t* status_button_icon_filename;
    // The enumeration that hides the line from the mode menu when it reads "No"; e_no_item when none.
    T_Hmi_item_id mode_menu_switch;
} T_Opmode_properties;

typedef struct T_Hmi_Opmode_descriptor {
    T_Hmi_item this_;
    T_Hmi_item enum_item;
    T_Hmi_item status_button_enum_item;
    string_50_t status_button_icon;
} T_Hmi_Opmode_descriptor;

typedef struct T_Textline_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    u16_t condition_set[5];
    const c8_t* text;
} T_Textline_properties;

typedef struct T_Hmi_Textline_descriptor {
    T_Hmi_item this_;
    string_100_t text;
} T_Hmi_Textline_descriptor;

// 17801-17819: row id - 17800 and 0; otherwise 3 and row 1.
err_code_t opmode_get_index(T_Hmi_item_id id, u16_t* p_row);
// Condition set, then the mode-menu switch (FALSE first); 3 outside 17801-17819.
err_code_t Hmi_Opmode_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
// An unknown id describes 17801. Always 0.
err_code_t Hmi_Opmode_get_descriptor(T_Hmi_item_id id, T_Hmi_Opmode_descriptor* d);
// 19001-19036: row id - 19000 and 0; otherwise 3 and row 1.
err_code_t textline_get_index(T_Hmi_item_id id, s16_t* p_row);
// The row's condition set (FALSE first); 3 outside 19001-19036.
err_code_t Hmi_Textline_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
// An unknown id describes 19001. Always 0.
err_code_t Hmi_Textline_get_descriptor(T_Hmi_item_id id, T_Hmi_Textline_descriptor* d);

extern const T_Hmi_kind_ops c_Hmi_Opmode_kind_ops;
extern const T_Hmi_kind_ops c_Hmi_Textline_kind_ops;

// Neighbours: the session's current menu (default: the session model's) and the raw pH
// electrode signal (default: adc_phSignalRaw). nullptr entries are kept; nullptr restores the defaults.
typedef struct T_Hmi_Opmode_links {
    T_Hmi_item_id (*current_menu)(s16_t session);
    s16_t (*ph_signal_raw)();
} T_Hmi_Opmode_links;
void Hmi_Opmode_set_links(const T_Hmi_Opmode_links* p_links);
