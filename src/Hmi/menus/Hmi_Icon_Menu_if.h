// Icon menus 17001-17014: the grids of up to 20 icons that are the root menu of every device
// model, and the add-on and test grids. Each grid is a row of the generated c_Icon_Menu
// (row = id - 17000). No state; any thread (the value store locks its own reads).
#pragma once

#include "Hmi_Menu_kind_tables.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Icon_Menu_icon {
    string_50_t file;
    string_100_t text;
    T_Hmi_item item;
} T_Hmi_Icon_Menu_icon;

typedef struct T_Hmi_Icon_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    u16_t no_of_icons;
    T_Hmi_Icon_Menu_icon icon[c_Icon_Menu_places];
} T_Hmi_Icon_Menu_descriptor;

// Row of 17001..17014 and 0; otherwise row 1 and 3.
err_code_t icon_menu_get_index(T_Hmi_item_id id, s16_t* p_index);
// The row's condition set for the session; 3 with *p_is_valid untouched for an unknown id.
err_code_t Hmi_Icon_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_100_t) in the current language; an unknown id takes the name of 17008. Always 0.
err_code_t Hmi_Icon_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t); "Error (Hmi_Icon_Menu_get_help_page)" and 3 for an unknown id.
// page is not used.
err_code_t Hmi_Icon_Menu_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// Icon menus are never guarded by a code: the no-item handle and 0.
err_code_t Hmi_Icon_Menu_get_code(T_Hmi_item_id item_id, T_Hmi_item* p_code_item);
// The grid for the session (an unknown id is 17008): a place shows when it links the backwash
// menu or nothing, or when its item is valid for the session; a place that does not show is
// the no-item handle with empty file and text. Always 0.
err_code_t Hmi_Icon_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                        T_Hmi_Icon_Menu_descriptor* p);

// The operations the item registry dispatches to for icon menus.
extern const T_Hmi_kind_ops c_Hmi_Icon_Menu_kind_ops;

