// Graph menu: the per-session window over the measurement datalog (start, period, selected
// curves), its scrolling and go-to-date, and the axis arithmetic of the picture (tick steps,
// nice numbers and limits, the first tick of the time axis).
//
// Times are seconds in the database time base (rtc_rrd_time) unless named local. Every
// operation runs under the global lock. Sessions are 0..4; others give 3.
#pragma once

#include <ctime>

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr s16_t HMI_GRAPH_NO_OF_SESSIONS = 5;

typedef enum E_Hmi_Graph_Menu_scroll_type {
    e_scroll_left = 0,
    e_scroll_fast_left = 1,
    e_scroll_right = 2,
    e_scroll_fast_right = 3,
} E_Hmi_Graph_Menu_scroll_type;

typedef struct T_graph_state {
    u16_t button_state; // bit i: curve button i selected
    boolean_t save_start; // the start stays at the next menu descriptor
    boolean_t now_is_in_graph;
    boolean_t now_is_after_graph;
    boolean_t is_scrolled_back;
    time_t start_time_t; // 0: no window yet
    time_t period_time_t;
    s16_t time_till_update; // picture requests left before the next computation
} T_graph_state;

// Start-up: every session with buttons 1 and 2 and no window. 0.
err_code_t Hmi_Graph_init();
// The session's state (a copy), for the picture and tests. 0 or 3.
err_code_t Hmi_Graph_get_state(s16_t session, T_graph_state* p_state);
// Stores the button bits; the next picture request computes. 0 or 3.
err_code_t Hmi_Graph_Menu_set_graph_button_state(s16_t session, u16_t state);
// Places the window for a period as a new menu descriptor does: the start the user chose
// stays while now is not inside the window; else the window is centred on now. 0 or 3.
err_code_t Hmi_Graph_Menu_place_window(s16_t session, time_t period, time_t now);
// Half or a whole period back or on; refused outside [now - 365 days, now - 300 s]. 0 or 3.
err_code_t Hmi_Graph_Menu_scroll(s16_t session, E_Hmi_Graph_Menu_scroll_type type);
err_code_t Hmi_Graph_Menu_scroll_at(s16_t session, E_Hmi_Graph_Menu_scroll_type type, time_t now);
// The window from a local time: centred on now from now - 300 s on, at most 365 days back.
err_code_t Hmi_Graph_Menu_go_to_date(s16_t session, time_t t_local);
err_code_t Hmi_Graph_Menu_go_to_date_at(s16_t session, time_t t_local, time_t now);
// The next menu descriptor centres the window again. 0 or 3.
err_code_t Hmi_Graph_reset_start(s16_t session);
// TRUE when now has passed the window's end and the user has not scrolled back.
boolean_t Hmi_Graph_rebuild_needed(s16_t session);
// The whole state of a session to its backup and back (the restore makes the next picture
// request compute). 0 or 3.
err_code_t Hmi_Graph_store_backup(s16_t session);
err_code_t Hmi_Graph_restore_from_backup(s16_t session);

// ---- Axis arithmetic ----

// The time axis' tick step for a period: the smallest of 1 min .. 360 days not below
// period / 7, the largest when none is.
time_t graph_tick_step(time_t period);
// The first tick of a window from start: in local time the next 5-, 10-, 15-, 20- or
// 30-minute mark, full hour, midnight, Monday or first of the month by the tick step.
time_t graph_nice_timestamp(time_t start, time_t period);
// 1, 2, 5 or 10 times a power of ten near x (rounded) or not below x (not rounded).
double graph_nice_number(double x, boolean_t rounded);
// Axis limits around lo..hi with at most max_ticks ticks of a nice step.
void graph_nice_limits(double lo, double hi, s16_t max_ticks, double* p_lower, double* p_upper, double* p_step,
                       s16_t* p_ticks);

// ---- The picture ----

constexpr s16_t HMI_GRAPH_NO_OF_X_TICKS = 10;
constexpr s16_t HMI_GRAPH_NO_OF_Y_TICKS = 10;
constexpr s16_t HMI_GRAPH_NO_OF_BANDS = 4;
constexpr s16_t HMI_GRAPH_NO_OF_POINTS = 100;

// Positions and values of -1 mean none: a tick list ends at its first negative position.
typedef struct T_Hmi_Graph_Menu_picture {
    s32_t type; // curves, 0..2
    s16_t width, height;
    struct {
        string_25_t left, midle, right;
    } comment;
    struct {
        struct {
            s16_t pos;
            string_25_t label;
        } x[HMI_GRAPH_NO_OF_X_TICKS];
        struct {
            s16_t pos;
            c8_t label[2][25];
        } y[HMI_GRAPH_NO_OF_Y_TICKS];
        struct {
            s16_t mask;
            c8_t label[2][25];
        } z[HMI_GRAPH_NO_OF_BANDS];
    } grid;
    struct {
        s16_t x;
        s16_t y[3];
        s16_t z;
    } data[HMI_GRAPH_NO_OF_POINTS];
    s32_t datapoints;
} T_Hmi_Graph_Menu_picture;

// The picture of one or two curves (numeric item ids of datalog channels) over the shown
// window from start for period, read from the datalog, in a 600 x 300 area; label is the
// period's text. The time axis is the window's even when a read fails (then no points).
// Sets the session's now-in / now-after flags from now. 0; 3 for a bad session or count.
err_code_t Hmi_Graph_Menu_fill_picture(s16_t session, const T_Hmi_item_id* p_curves, s16_t no_of_curves,
                                       time_t start, time_t period, const c8_t* label, time_t now,
                                       T_Hmi_Graph_Menu_picture* p_picture);

// ---- The menus ----

constexpr s16_t HMI_GRAPH_NO_OF_BUTTONS = 6;

// What the graph page shows around the chart: the curve buttons and the three menus.
typedef struct T_Hmi_Graph_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    u16_t no_of_graph_buttons;
    c8_t graph_button_label[HMI_GRAPH_NO_OF_BUTTONS][50];
    u16_t graph_button_state;
    T_Hmi_item context_menu, zoom_menu, date_menu;
} T_Hmi_Graph_Menu_descriptor;

// The chart the page polls: the picture with its file, refresh and colours (E_Hmi_colour).
typedef struct T_Hmi_Graph_Menu_graph_descriptor {
    T_Hmi_item this_;
    string_50_t file;
    u32_t update_cycle_in_ms;
    s32_t graph1_colour, graph2_colour, alarm_limit_colour, on_off_colour;
    T_Hmi_Graph_Menu_picture picture;
} T_Hmi_Graph_Menu_graph_descriptor;

// The curves a button state shows: the first two set bits among the buttons; none gives 3.
u16_t Hmi_Graph_normalise_buttons(u16_t state, u16_t no_of_buttons);
// Rows 18001..18014: the index and 0; else index 1 and 3.
err_code_t graph_menu_get_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t Hmi_Graph_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// The row's name in the current language; an unknown id gives the first graph's name. 0.
err_code_t Hmi_Graph_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t) of a graph menu; page is not used. 3 for an unknown id.
err_code_t Hmi_Graph_Menu_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// Graph menus need no access code: the empty item. 0.
err_code_t Hmi_Graph_Menu_get_code(T_Hmi_item_id item_id, T_Hmi_item* p_item);
// The page around the chart. A single-curve menu opens the device's combined graph with its
// curve preselected; places the session's window for the chosen period. 0.
err_code_t Hmi_Graph_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id, T_Hmi_Graph_Menu_descriptor* p);
err_code_t Hmi_Graph_Menu_get_descriptor_at(s16_t session_id, T_Hmi_item_id item_id, time_t now,
                                            T_Hmi_Graph_Menu_descriptor* p);
// The chart of the session's window: 0; 7 while not due (every 30th request computes, the
// first after a change at once); 255 without a window or with no or more than two curves.
err_code_t Hmi_Graph_Menu_get_graph_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                               T_Hmi_Graph_Menu_graph_descriptor* p);
err_code_t Hmi_Graph_Menu_get_graph_descriptor_at(s16_t session_id, T_Hmi_item_id item_id, time_t now,
                                                  T_Hmi_Graph_Menu_graph_descriptor* p);
// The combined graph of the device: the first of 18001..18007 whose condition holds, 18001
// when none does.
T_Hmi_item_id graph_menu_id();
// The label of the period the last descriptor chose ("[1h]" .. "[1 week]").
const c8_t* Hmi_Graph_Menu_period_label();

extern const T_Hmi_kind_ops c_Hmi_Graph_Menu_kind_ops;
