// Info frames 17701-17703: the small live panel with the device name and up to four measured
// values in their colours, refreshed by the web user interface at the row's period. Rows of the
// generated c_Info_Frame (row = id - 17700). No state; any thread that may read the values.
#pragma once

#include "Hmi_Menu_kind_tables.h"
#include "Hmi_Num_if.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Info_Frame_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    c8_t row[4][500];
    u32_t update_cycle_in_ms;
} T_Hmi_Info_Frame_descriptor;

// Value colours as the home screen numbers them.
constexpr s32_t c_Info_Frame_colour_yellow = 6;
constexpr s32_t c_Info_Frame_colour_red = 7;
constexpr s32_t c_Info_Frame_colour_grey = 3; // not current

// Row of 17701..17703 and 0; otherwise row 1 and 3.
err_code_t info_frame_get_index(T_Hmi_item_id id, s16_t* p_index);
// The row's condition set; 3 with *p_is_valid untouched for an unknown id.
err_code_t Hmi_Info_Frame_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_100_t, at most 49 bytes); an unknown id takes the name of 17701. Always 0.
err_code_t Hmi_Info_Frame_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// The frame (an unknown id is 17701): row 0 the device name, HTML-escaped; rows 1 and 2 two
// measured values each (name, value with its sign and decimals, colour), chosen by the
// controller type (the chlorine model's when it cannot be read); row 3 empty. Always 0.
err_code_t Hmi_Info_Frame_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                         T_Hmi_Info_Frame_descriptor* p);

// The operations the item registry dispatches to for info frames.
extern const T_Hmi_kind_ops c_Hmi_Info_Frame_kind_ops;

// One place as read from the controller: the value's descriptor (this_.id e_no_item: an empty
// place) and its home-screen colour (5 green, 6 yellow, 7 red).
typedef struct T_Hmi_Info_Frame_reading {
    T_Hmi_Num_descriptor value;
    s32_t colour;
} T_Hmi_Info_Frame_reading;
// The four values the frame shows for a controller type (e_no_item: an empty place); a type of
// no row gets the full set.
const T_Hmi_item_id* Hmi_Info_Frame_places(E_Hmi_Enum_value_id type);
// The home-screen measurement box whose colour a value takes (redox: the controlled box when
// redox control is configured).
T_Hmi_item_id Hmi_Info_Frame_colour_box(T_Hmi_item_id value, boolean_t mv_control);
// Rows 0-3 of p from the device name and the four places' readings, as the descriptor has them.
void Hmi_Info_Frame_format(const c8_t* device, const T_Hmi_Info_Frame_reading reading[4],
                           T_Hmi_Info_Frame_descriptor* p);
