// The per-slot state that the session model shares with its requests, timeouts and session
// thread (Hmi_Session_request.cpp, Hmi_Session_thread.cpp). Private to this folder: other
// modules go through the _if.h headers. Everything here is read and written under the
// global lock.
#pragma once

#include <cstddef>

#include "Hmi_Session_if.h"

namespace Hmi_Session_state {

extern E_Hmi_Enum_value_id Hmi_Session_background[HMI_SESSION_MAX];
extern boolean_t Hmi_Session_show_background[HMI_SESSION_MAX];
extern boolean_t Hmi_Session_event_status[HMI_SESSION_MAX][HMI_SESSION_EVENTS];
extern s16_t session_menu_timeout_counter[HMI_SESSION_MAX];
extern s16_t session_login_timeout_counter[HMI_SESSION_MAX];
extern T_Hmi_item_id requested_popup[HMI_SESSION_MAX];
extern boolean_t remove_popup[HMI_SESSION_MAX];
// The alarm state generation at which the slot's alarm list was last built.
extern u32_t alarm_list_generation[HMI_SESSION_MAX];

// The slot of a used session, or -1.
s16_t slot_of(s16_t id);
// The id of the session in slot, or -1 when the slot is free.
s16_t id_of_slot(s16_t slot);

// Copies src (nullptr: empty) into dst of size bytes, cut before a UTF-8 character that
// does not fit.
void copy_utf8(c8_t* dst, size_t size, const c8_t* src);

// Resets of the requests and of the session thread's state, run by Hmi_Session_init.
void requests_init();
void thread_state_init();
// A test page no longer holds the outputs: the LED follows the backlight again.
void test_ended();
// The gate granted the alarm list to session id: its list is as new as the alarm state.
void alarm_list_shown(s16_t id);

} // namespace Hmi_Session_state
