// The event log: the last 500 events of the controller in a ring in RAM, mirrored whole to
// "/media/mmcp3/eventlog/eventlog.dat" after every stored event. The file is the ring's
// byte image (little-endian, 38004 bytes), so the record layout below is a file format.
//
// Stores and readers run under the global controller lock. Saves run in a background thread
// from a copy of the ring taken when the event was stored, through a staging file that is
// synced and renamed into place, so the file is always one whole ring; a burst of stores
// costs a few saves, and a store never waits for the card.
#pragma once

#include <cstddef>

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr int EVENTLOG_NO_OF_EVENTS = 500;
constexpr u16_t EVENTLOG_VALID_MARKER = 0xAA55;
constexpr s32_t EVENTLOG_SESSION_INVALID = 4;

// One event; its layout is the file's (offsets in the comments).
typedef struct T_eventlog_event {
    u16_t index;                  // 0: not maintained (0 in a log this system created)
    u16_t valid_marker;           // 2: EVENTLOG_VALID_MARKER
    s32_t event_id;               // 4: E_Hmi_Eventlog_event_id, 13001..13082
    date_time_t date_time;        // 8: local controller time
    T_Hmi_item_id item_id[5];     // 22: items the event speaks of; e_no_item = none
    s16_t parameter[5];           // 32: values belonging to the items (new, old ...)
    b32_t bitfield[5];            // 44: option sets belonging to the items (after 2 padding bytes)
    s32_t user_id;                // 64: E_Hmi_Enum_value_id, the session's user level option
    T_Hmi_item_id remote_user_id; // 68: text item of the remote user name
    s32_t session_type;           // 72: local, LAN, web, portal or EVENTLOG_SESSION_INVALID
} T_eventlog_event;

typedef struct T_eventlog {
    s16_t first_event; // ring index of the oldest event, -1 when empty
    s16_t next_event;  // ring index the next event takes
    T_eventlog_event event[EVENTLOG_NO_OF_EVENTS];
} T_eventlog;

static_assert(sizeof(T_eventlog_event) == 76 && offsetof(T_eventlog_event, date_time) == 8 &&
              offsetof(T_eventlog_event, item_id) == 22 && offsetof(T_eventlog_event, parameter) == 32 &&
              offsetof(T_eventlog_event, bitfield) == 44 && offsetof(T_eventlog_event, user_id) == 64 &&
              offsetof(T_eventlog_event, remote_user_id) == 68 &&
              offsetof(T_eventlog_event, session_type) == 72);
static_assert(sizeof(T_eventlog) == 38004 && offsetof(T_eventlog, event) == 4);

// Library start, before the controller threads run: eventlog_load.
void eventlog_init();
// Reads the file into the ring; a missing or short file, or one whose indices are outside
// the ring, gives an empty log that is saved at once. Only the first 38004 bytes of a
// longer file count. Creates the log's folder when it is missing. Returns 0.
err_code_t eventlog_load();

// Appends one event and saves the ring. The date and time are the current local time when
// use_current_time, else *p_date_time. With set_session_data the session type, user and
// remote user come from session session_id, else they are invalid, e_enum_val_user_default
// and e_text_invalid. Item 1 e_num_al_delay_time is logged as the start-delay message.
// 0, or 3 (nothing stored) when no time was given. Global lock held.
err_code_t eventlog_store_event(s16_t session_id, T_Hmi_item_id event_id, boolean_t use_current_time,
                                boolean_t set_session_data, T_Hmi_item_id item_id_1, T_Hmi_item_id item_id_2,
                                T_Hmi_item_id item_id_3, T_Hmi_item_id item_id_4, T_Hmi_item_id item_id_5,
                                s16_t param_1, s16_t param_2, s16_t param_3, s16_t param_4, s16_t param_5,
                                b32_t bitfield_1, b32_t bitfield_2, b32_t bitfield_3, b32_t bitfield_4,
                                b32_t bitfield_5, const date_time_t* p_date_time);

// Empties the ring and saves it. Global lock held.
void eventlog_reset();
// Starts a background save of the ring as it is now; nothing is written before the log was
// loaded (a save then would replace the stored log). Returns 0. Global lock held.
err_code_t eventlog_save();

// Readers, global lock held. Number of stored events, 0..500.
err_code_t eventlog_get_no_of_events(s16_t* p_no_of_events);
// Ring index of event k (0 = newest); 3 for k outside 0..count-1.
err_code_t eventlog_get_index(s16_t event_no, s16_t* p_index);
// The stored record of event k (0 = newest), owned by the ring: read it under the global
// lock and copy what you keep. 3 (pointer unchanged) for k outside 0..count-1.
err_code_t eventlog_get_event(s16_t event_no, const T_eventlog_event** p_event);

// What the log asks of the session model: Hmi_Session_get_session_type, Hmi_Session_get_user
// and Hmi_Session_get_remote_username_id by default. Entries left null keep their answer;
// nullptr restores all. Before the threads start.
typedef struct T_eventlog_links {
    s32_t (*session_type)(s16_t session_id);
    s32_t (*user)(s16_t session_id);
    T_Hmi_item_id (*remote_username_id)(s16_t session_id);
} T_eventlog_links;
void eventlog_set_links(const T_eventlog_links* p_links);

// Waits until no save is pending or running (process end, tests).
void eventlog_wait_saves();
// Sets the pause after each save (ms; 100 unless changed), for tests.
void eventlog_set_save_pause_ms(u32_t ms);
