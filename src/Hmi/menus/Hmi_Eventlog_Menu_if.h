// The event-log menu 17601: the stored events newest first, each an icon and two text rows, and
// the names of the event types 13001-13082 (also used by the alarm e-mail). Rows of the
// generated c_Eventlog_Menu (row = id - 17600) and c_Eventlog_Event_name (row = id - 13000).
// Readers of the event log: call under the global lock (web request thread, e-mail).
#pragma once

#include "Hmi_Menu_kind_tables.h"
#include "Hmi_if.h"

typedef struct T_Hmi_Eventlog_Menu_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    s16_t no_of_events;
    T_Hmi_item menu; // the event log's settings menu
} T_Hmi_Eventlog_Menu_descriptor;

// One displayed event: the icon file ("" for none) and its two rows, bounded to their buffers.
typedef struct T_Hmi_Eventlog_Menu_event {
    u16_t index; // always 0
    string_50_t icon_file;
    string_200_t row1;
    string_200_t row2;
} T_Hmi_Eventlog_Menu_event;

// Row of 17601..17603 and 0; otherwise row 1 and 3.
err_code_t eventlog_menu_get_index(T_Hmi_item_id id, s16_t* p_index);
// Row of the event types 13001..13082 and 0; otherwise 3 (index untouched).
err_code_t event_get_index(T_Hmi_item_id event_id, s16_t* p_index);
// Loads the event log (library start). Returns 0.
err_code_t Hmi_Eventlog_init();
// The row's condition set; 3 (FALSE) for an unknown id.
err_code_t Hmi_Eventlog_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid);
// Name (string_100_t) in the current language; an unknown id takes the name of 17601. Always 0.
err_code_t Hmi_Eventlog_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t) of the menu's bromine twin on a bromine device;
// "Error (Hmi_Eventlog_Menu_get_help_page)" and 3 for an unknown id. page is not used.
err_code_t Hmi_Eventlog_Menu_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_text);
// this_ (17601 for an unknown id), name, settings menu and the number of stored events. Always 0.
err_code_t Hmi_Eventlog_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                            T_Hmi_Eventlog_Menu_descriptor* p);
// Name (string_100_t) of an event type, of its bromine twin on a bromine device; 3 and nothing
// copied outside 13001..13082.
err_code_t Hmi_Eventlog_Menu_get_event_name(T_Hmi_item_id event_id, c8_t* p_name);
// Event k (0 the newest) as the list shows it: row 1 its number (k + 1), date, time and who
// made it from where (user names escaped for the page), row 2 what happened, and its icon. An
// event number beyond the stored ones or an unknown event type gives that error and row 1
// "Invalid event (k)"; a failed read of the changed item gives its error with row 1 filled.
err_code_t Hmi_Eventlog_Menu_get_event(s16_t event_no, T_Hmi_Eventlog_Menu_event* p_event);

// The operations the item registry dispatches to for event-log menus.
extern const T_Hmi_kind_ops c_Hmi_Eventlog_Menu_kind_ops;

