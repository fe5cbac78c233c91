// The home screen: the home menu of each device model (a grid of 12 fixed boxes, up to 7
// add-on boxes chosen by the configuration, and the sessions box) and the descriptor of every
// box kind with its live values, texts, icon states and colours. Also the colour of a measured
// value, which the portal link and the info frame use too.
//
// Every function runs under the global controller lock (web requests; the portal supervision
// for the value colour). No box function fails: out-of-range ids are served as the kind's first
// box, failed item reads leave zeros. Box labels and HTML are finished HTML: user texts in them
// are escaped.
#pragma once

#include "Hmi_Home_Menu_tables.h"
#include "Hmi_if.h"

enum E_Hmi_colour : s32_t {
    e_colour_white = 1,
    e_colour_grey = 3, // a measured value that is not current
    e_colour_green = 5,
    e_colour_yellow = 6,
    e_colour_red = 7,
};

// What the pool functions' status getters give the add-on boxes.
enum E_mode_icon : s32_t { e_mode_icon_auto = 0, e_mode_icon_on = 1, e_mode_icon_off = 2 };
enum E_status_icon : s32_t {
    e_status_icon_green_on = 0,
    e_status_icon_green_off = 1,
    e_status_icon_yellow = 2,
    e_status_icon_red = 3,
};

// The UI event that makes the sessions rebuild the home page.
constexpr s32_t HMI_HOME_EVENT_UPDATE_HOME_MENU = 25;
constexpr u16_t HMI_HOME_SMALL_VALUES = 2;

typedef struct T_Hmi_Home_Menu_box {
    T_Hmi_item this_;
    boolean_t border_line;
} T_Hmi_Home_Menu_box;

typedef struct T_Hmi_Home_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    u16_t no_of_boxes;
    T_Hmi_Home_Menu_box box[24];
} T_Hmi_Home_Menu_descriptor;

// The two small lines under a measured value (active, total or combined chlorine, T2, T3,
// conductivity); their texts are finished HTML.
typedef struct T_Hmi_Home_Menu_small_values {
    T_Hmi_item small_value[HMI_HOME_SMALL_VALUES];
    string_50_t small_value_text[HMI_HOME_SMALL_VALUES];
    E_Hmi_colour small_value_text_colour[HMI_HOME_SMALL_VALUES];
    string_50_t small_value_icon[HMI_HOME_SMALL_VALUES];
    u16_t small_value_icon_no_of_states[HMI_HOME_SMALL_VALUES];
    u16_t small_value_icon_state[HMI_HOME_SMALL_VALUES];
} T_Hmi_Home_Menu_small_values;

typedef struct T_Hmi_Home_Menu_measurement_box {
    T_Hmi_item this_;
    string_50_t name;
    string_50_t unit; // "[unit]", empty for a value without unit
    T_Hmi_item value;
    string_50_t text;
    T_Hmi_item setpoint, lower_alarm, upper_alarm;
    boolean_t setpoint_used;
    u32_t update_cycle_in_ms;
    E_Hmi_colour text_colour;
    T_Hmi_item linked_item;
    T_Hmi_Home_Menu_small_values small;
} T_Hmi_Home_Menu_measurement_box;

typedef struct T_Hmi_Home_Menu_measurement_box_o2 {
    T_Hmi_item this_;
    string_50_t name;
    string_50_t unit;
    T_Hmi_item value;
    T_Hmi_item value_graph; // the dosed share for the bar
    E_Hmi_colour bar_colour;
    string_50_t text;
    T_Hmi_item min, max;
    u32_t update_cycle_in_ms;
    E_Hmi_colour text_colour;
    T_Hmi_item linked_item;
    T_Hmi_Home_Menu_small_values small;
} T_Hmi_Home_Menu_measurement_box_o2;

typedef struct T_Hmi_Home_Menu_dos_status_box {
    T_Hmi_item this_;
    boolean_t dos_flag;
    string_50_t mode;
    string_50_t dos_type;
    s16_t dos_rate; // -1: no rate (heating, solar)
    string_50_t unit;
    string_50_t dos_icon;
    u16_t dos_icon_no_of_states;
    u16_t dos_icon_state;
    u16_t level_icon_no_of_states;
    u16_t level_icon_state; // 0 full, 1 warning, 2 empty
    string_50_t level_icon;
    u32_t update_cycle_in_ms;
    T_Hmi_item linked_item;
} T_Hmi_Home_Menu_dos_status_box;

typedef struct T_Hmi_Home_Menu_html_box {
    T_Hmi_item this_;
    string_1000_t html;
    T_Hmi_item linked_item;
} T_Hmi_Home_Menu_html_box;

typedef struct T_Hmi_Home_Menu_box_addon_switch {
    T_Hmi_item this_;
    string_100_t label;
    string_50_t mode_icon;
    u16_t mode_icon_no_of_states;
    u16_t mode_icon_state;
    string_50_t status_icon;
    u16_t status_icon_no_of_states;
    u16_t status_icon_state;
    u32_t update_cycle_in_ms;
    T_Hmi_item linked_item;
} T_Hmi_Home_Menu_box_addon_switch;

typedef struct T_Hmi_Home_Menu_box_addon_value {
    T_Hmi_item this_;
    string_100_t name;
    T_Hmi_item value_item;
    E_Hmi_colour text_colour;
    u32_t update_cycle_in_ms;
    T_Hmi_item linked_item;
} T_Hmi_Home_Menu_box_addon_value;

// Row of an id of the kind (id - base) and 0; 3 with the index unchanged otherwise.
err_code_t home_menu_get_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t box_measure_get_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t box_dos_get_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t box_html_get_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t box_addon_switch_get_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t box_addon_value_get_index(T_Hmi_item_id id, s16_t* p_index);

// Forgets the temperature setpoint last shown. Start thread (Hmi_init). Returns 0.
err_code_t Hmi_Home_menu_init();

// Every home menu is valid; 3 (with FALSE) for an id outside the home menus.
err_code_t Hmi_Home_Menu_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
// Name (string_100_t) in the current language; an unknown id gives the first home menu's name,
// which is also the device model's name. Returns 0.
err_code_t Hmi_Home_Menu_get_name(T_Hmi_item_id id, c8_t* p_name);
// The empty item; 0.
err_code_t Hmi_Home_Menu_get_code(T_Hmi_item_id id, T_Hmi_item* p_item);
// Help page (string_1000_t) with the serial number, the IP address twice and the MAC address
// in its first four "#"; "Error (Hmi_Home_Menu_get_help_page)" and 3 for an unknown id.
err_code_t Hmi_Home_Menu_get_help_page(s16_t session, T_Hmi_item_id id, s16_t page, c8_t* p_text);

// The boxes of a home menu: 12 fixed slots, add-ons in 13-19, the sessions box in 20. 0.
err_code_t Hmi_Home_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Home_Menu_descriptor* p_d);
// Box descriptors; each returns 0.
err_code_t Hmi_Home_Menu_get_measurement_box(s16_t session, T_Hmi_item_id id,
                                             T_Hmi_Home_Menu_measurement_box* p_b);
err_code_t Hmi_Home_Menu_get_measurement_box_o2(s16_t session, T_Hmi_item_id id,
                                                T_Hmi_Home_Menu_measurement_box_o2* p_b);
err_code_t Hmi_Home_Menu_get_dosing_status_box(s16_t session, T_Hmi_item_id id,
                                               T_Hmi_Home_Menu_dos_status_box* p_b);
err_code_t Hmi_Home_Menu_get_html_box(s16_t session, T_Hmi_item_id id, T_Hmi_Home_Menu_html_box* p_b);
err_code_t Hmi_Home_Menu_get_box_addon_switch(s16_t session, T_Hmi_item_id id,
                                              T_Hmi_Home_Menu_box_addon_switch* p_b);
err_code_t Hmi_Home_Menu_get_box_addon_value(s16_t session, T_Hmi_item_id id,
                                             T_Hmi_Home_Menu_box_addon_value* p_b);

// Colour of a measured value by the item or box that shows it (green, yellow, red). 0.
err_code_t Hmi_Home_Menu_get_measurement_box_text_colour(T_Hmi_item_id id, E_Hmi_colour* p_colour);

// Total and combined chlorine (hundredths) from free and total chlorine; *p_ok FALSE when free
// chlorine is more than 0.05 above the total. 0.
err_code_t Hmi_Home_Menu_get_clt(s16_t* p_total, s16_t* p_combined, boolean_t* p_ok);
// The small texts (string_50_t, HTML); red when the total is not trustworthy. 0.
err_code_t Hmi_Home_Menu_get_active_cl_string(c8_t* p_text);
err_code_t Hmi_Home_Menu_get_clt_string(c8_t* p_text);
err_code_t Hmi_Home_Menu_get_clc_string(c8_t* p_text);
// Name (string_100_t, plain text) of the n-th (1-based) active output among the filter pump,
// the flocculant pump, the eco mode and outputs 1-10; FALSE (name empty) when there is none.
boolean_t get_out_name(s16_t n, c8_t* p_name);
// The hardware address (string_50_t) of the first network interface that is not loopback and
// has one, as "xx:xx:xx:xx:xx:xx"; "BE:EF:BE:EF:BE:EF" without such an interface. 0.
err_code_t hmi_hmoe_menu_get_macaddress(c8_t* p_text);

// The registry's operations of the home menu kind (validity and name).
extern const T_Hmi_kind_ops c_Hmi_Home_Menu_kind_ops;

// What the boxes ask of the modules that run the pool. Until a module lands its entry answers
// provisionally (noted): no alarm, no dosing, every function off. The module points its entry
// at itself, tests set fakes. nullptr entries are kept; nullptr restores all. Set before the
// threads start.
typedef struct T_Hmi_Home_Menu_links {
    boolean_t (*alarm_isActive)(T_Hmi_item_id alarm); // FALSE
    boolean_t (*alarm_flowAlarm)();                   // FALSE
    // Entry i of the home alarm lists; e_msg_al_list_empty.
    T_Hmi_item_id (*alarm_phListMsg)(s16_t i);
    T_Hmi_item_id (*alarm_clListMsg)(s16_t i);
    T_Hmi_item_id (*alarm_mvListMsg)(s16_t i);
    T_Hmi_item_id (*alarm_tListMsg)(s16_t i);
    T_Hmi_item_id (*alarm_o2ListMsg)(s16_t i);
    // Dosing rate (%) of channel 0; 0.
    s16_t (*control_phGetDosRate)(s16_t channel);
    s16_t (*control_clGetDosRate)(s16_t channel);
    s16_t (*control_mvGetDosRate)(s16_t channel);
    boolean_t (*heating_on)();                         // the heating's own
    boolean_t (*solar_on)();                           // the solar heating's own
    boolean_t (*switchout_whirlpool_heating_active)(); // the switch outputs' own
    // The status getters fill the label (string_100_t, plain text; the switch outputs' as
    // HTML, their names escaped) and the icon states; the provisional ones leave the label and
    // answer mode off (2), status off (1). Outputs 0-9: the switch outputs' own box answer
    // (mode state, status LED off while the output is off, the controlling function).
    void (*switchout_get_status)(s16_t output, c8_t* text, u16_t* p_status, u16_t* p_off, s16_t* p_function);
    void (*flock_get_status)(c8_t* text, u16_t* p_mode, u16_t* p_off, boolean_t* p_blocked);
    void (*pump_get_status)(c8_t* text, u16_t* p_status, u16_t* p_state);
    void (*btc_get_status)(c8_t* text, u16_t* p_mode_icon, u16_t* p_status_icon);
    void (*backwash_get_status)(c8_t* text, u16_t* p_mode_icon, u16_t* p_status_icon);
    // Raises a UI event for the sessions (Hmi_Session_set_event); nothing.
    void (*session_set_event)(s32_t event);
    // Active chlorine (hundredths): measure_get_cl_act.
    s16_t (*measure_get_cl_act)();
} T_Hmi_Home_Menu_links;
void Hmi_Home_Menu_set_links(const T_Hmi_Home_Menu_links* p_links);
