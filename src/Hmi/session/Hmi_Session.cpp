// The session model's slots and the navigation gate.
//
// A session is found by its id among the used slots before anything of it is read or
// written. The gate decides first (substitute pages, channel access, safety pop-ups, user
// level) and acts afterwards: the actions tied to arriving on a menu run only for a menu
// that was granted. Pop-ups and the ways back from help, input and access pages are granted
// without a level check only when this session's own model put them there.
#include "bg_image_if.h"
#include "graph_if.h"
#include "syscfg_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Session_if.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>

#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Session_slots.h"
#include "Hmi_Standard_Menu_tables.h"
#include "Hmi_Standard_Menu_function_if.h"
#include "alarm_if.h"
#include "dataserver_if.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "rtc_if.h"
#include "threading_if.h"

// Per-slot state of the requests, events and timeouts of the sessions.
namespace Hmi_Session_state {
// This array and the ones below it are indexed by slot, not by session id; slot_of turns an id
// into the index. clear_slot resets each of them, so an array added here needs its reset there
// too.
E_Hmi_Enum_value_id Hmi_Session_background[HMI_SESSION_MAX];
boolean_t Hmi_Session_show_background[HMI_SESSION_MAX];
boolean_t Hmi_Session_event_status[HMI_SESSION_MAX][HMI_SESSION_EVENTS];
// Both counters go back to zero on each gate call of a known session, even when the call is for an
// info frame or is refused.
s16_t session_menu_timeout_counter[HMI_SESSION_MAX];
s16_t session_login_timeout_counter[HMI_SESSION_MAX];
// The gate accepts the id stored here as proof that the pop-up was raised, just like the session's
// raised_popup.
T_Hmi_item_id requested_popup[HMI_SESSION_MAX];
boolean_t remove_popup[HMI_SESSION_MAX];
u32_t alarm_list_generation[HMI_SESSION_MAX];
} // namespace Hmi_Session_state
using namespace Hmi_Session_state;

namespace {

// One slot of the session table. The fields count while session_used is set; ending a session
// resets three of them, and the rest stay stale until clear_slot runs at the next start.
typedef struct T_session {
    boolean_t session_used;
    s16_t session_id;
    E_Hmi_Session_type session_type;
    string_50_t ip_address;
    T_Hmi_item current_menu;
    // Where the session wanted to go when the gate answered with a safety pop-up or the access
    // page instead.
    T_Hmi_item destination_menu;
    // Compared with the wanted menu before a safety pop-up is shown: if both are the same menu,
    // the pop-up is skipped.
    T_Hmi_item popped_menu;
    T_Hmi_item current_menu_in_sequence;
    // One-shot: Hmi_Session_set_popup sets it together with popup_id, and the next gate call
    // clears it and answers with that pop-up.
    boolean_t popup_flag;
    T_Hmi_item_id popup_id;
    // Written by the gate when it sends the session to the access page: the level the wanted menu
    // asks for.
    E_Hmi_Enum_value_id required_user_level;
    E_Hmi_Enum_value_id current_user_level;
    // Caps what a session can reach, whatever code is entered and even with codes switched off.
    E_Hmi_Enum_value_id max_user_level;
    T_Hmi_item_id remote_username_id;
    // The menu a help, input or access page stands in front of: its one way back.
    T_Hmi_item return_menu;
    // The pop-up this session's model last raised for it.
    T_Hmi_item_id raised_popup;
    // The user whose code this session entered; the default user while nobody has.
    E_Hmi_Enum_value_id code_user;
} T_session;

typedef struct T_Session_user_data {
    T_Hmi_item_id user;
    T_Hmi_item_id code_input;
} T_Session_user_data;

// One row per slot, found by slot index. The ids are computed by adding to the first, so the user
// items and the code input items must each stay consecutive in the item list. With more slots than
// rows, the extra rows would be zero-filled.
constexpr T_Session_user_data c_Session_user_data[HMI_SESSION_MAX] = {
    {e_enum_user_1, e_code_input_1},
    {static_cast<T_Hmi_item_id>(e_enum_user_1 + 1), static_cast<T_Hmi_item_id>(e_code_input_1 + 1)},
    {static_cast<T_Hmi_item_id>(e_enum_user_1 + 2), static_cast<T_Hmi_item_id>(e_code_input_1 + 2)},
    {static_cast<T_Hmi_item_id>(e_enum_user_1 + 3), static_cast<T_Hmi_item_id>(e_code_input_1 + 3)},
    {static_cast<T_Hmi_item_id>(e_enum_user_1 + 4), static_cast<T_Hmi_item_id>(e_code_input_1 + 4)},
};

constexpr T_Hmi_item c_no_menu = {e_no_item, e_item_type_invalid, e_param_class_no_parameter, 0};
constexpr T_Hmi_item c_start_destination = {e_icon_menu_vr3t, e_item_type_icon_menu,
                                            e_param_class_no_parameter, 0};

// The index in this table is also the index into the per-slot arrays and c_Session_user_data.
T_session Hmi_session[HMI_SESSION_MAX];

c8_t Hmi_Session_download_filename[HMI_SESSION_MAX][HMI_SESSION_DOWNLOAD_CHARS];
// Index into Hmi_Session_event_status of the event that the gate withdraws together with the menu
// timeout counter.
constexpr int c_event_menu_timeout = 10;

// The one pending upload and the session it belongs to.
struct T_upload {
    // There is one record for all sessions, so the owner is checked before its contents are handed
    // out. A new registration replaces the one before.
    s16_t owner; // session id, -1 none
    string_100_t filename;
    string_100_t extensions;
    u32_t max_size_in_kb;
    E_Hmi_Session_upload_id id;
};
T_upload Hmi_Session_upload;

u32_t s_model_wait_ms = HMI_SESSION_MODEL_WAIT_MS;

// ---- Links ------------------------------------------------------------------------------

// The archive of the chosen set is what the session downloads.
err_code_t set_download(s16_t session) {
    // Starts empty, so a lookup that fails without writing a name leaves the session with an empty
    // download name instead of the one from an earlier visit.
    string_100_t name = "";
    const err_code_t rc = syscfg_get_download_filename(name);
    Hmi_Session_set_download_filename(session, name);
    return rc;
}

// The calls into other modules that can be exchanged through Hmi_Session_set_links. Code in this
// file should go through s_links for them, or a replacement would have no effect there.
const T_Hmi_Session_links c_default_links = {
    .controller_type_available = iop_controller_type_available,
    .get_enum_value = Hmi_Enum_get_value_id,
    .set_enum_value = Hmi_Enum_set_value_id,
    .syscfg_set_download_filename = set_download,
    .syscfg_get_upload_dest_filename = syscfg_get_upload_dest_filename,
    .set_export_dates_from_available_files = set_export_dates_from_available_files,
    .bg_image_prepare = bg_image_prepare,
    .d_out_set_all_off = iop_d_out_set_all_off,
    .get_date = rtc_getDate,
    .set_date = dataserver_set_date,
    .alarm_start_monitoring = [] { alarm_startMonitoring(); },
    .graph_reset_start = [](s16_t session) { Hmi_Graph_reset_start(session); },
};
T_Hmi_Session_links s_links = c_default_links;

// Overwrites a link when a replacement is given; a null source keeps the function already
// installed.
template <typename F> void take(F& dst, F src) {
    if (src != nullptr) {
        dst = src;
    }
}

// ---- Slots ------------------------------------------------------------------------------

s16_t session_get_index(s16_t id) {
    // The used flag is tested before the id. Free slots hold id -1, or 0 before the first init, so
    // without the flag a lookup of those ids would hit a free slot.
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        if (Hmi_session[slot].session_used && Hmi_session[slot].session_id == id) {
            return slot;
        }
    }
    return -1;
}

// Gives a pointer into the static table, or null for an unknown id. It stays a valid address after
// the session ends, but the slot may then belong to another session, so don't keep it across
// calls.
T_session* session_of(s16_t id) {
    const s16_t slot = session_get_index(id);
    return slot < 0 ? nullptr : &Hmi_session[slot];
}

// Brings a slot and its per-slot arrays to the state of a session that has done nothing yet. The
// slot is zeroed first, then the fields whose empty value has a name of its own are set, so a new
// field starts at zero unless it is added here.
void clear_slot(s16_t slot) {
    T_session& s = Hmi_session[slot];
    s = {};
    s.session_used = FALSE;
    s.session_id = -1;
    s.session_type = e_session_invalid;
    s.current_menu = c_no_menu;
    s.popped_menu = c_no_menu;
    // A new session has no current menu but already has a destination, the start icon menu.
    s.destination_menu = c_start_destination;
    s.current_menu_in_sequence = c_no_menu;
    s.popup_id = e_no_item;
    s.required_user_level = e_enum_val_user_level_0;
    s.current_user_level = e_enum_val_user_level_0;
    // The highest level, so there is no cap until Hmi_Session_set_max_user_level lowers it. The
    // current level starts at 0.
    s.max_user_level = e_enum_val_user_level_5;
    s.remote_username_id = e_text_invalid;
    s.return_menu = c_no_menu;
    s.raised_popup = e_no_item;
    s.code_user = e_enum_val_user_default;
    Hmi_Session_background[slot] = static_cast<E_Hmi_Enum_value_id>(-1);
    Hmi_Session_show_background[slot] = TRUE;
    Hmi_Session_download_filename[slot][0] = '\0';
    std::fill(std::begin(Hmi_Session_event_status[slot]), std::end(Hmi_Session_event_status[slot]), FALSE);
    session_menu_timeout_counter[slot] = 0;
    session_login_timeout_counter[slot] = 0;
    requested_popup[slot] = e_no_item;
    remove_popup[slot] = FALSE;
    alarm_list_generation[slot] = 0;
}

// Levels share their type with the values of all other enum items, so a value has to be tested
// before it is used as a level. The test needs the enumerators of level 0 to 5 to be consecutive
// and ascending.
boolean_t is_level(E_Hmi_Enum_value_id level) {
    return level >= e_enum_val_user_level_0 && level <= e_enum_val_user_level_5 ? TRUE : FALSE;
}

// Distance from level 0, for the log tag: level 3 gives 3.
int level_number(E_Hmi_Enum_value_id level) {
    return static_cast<int>(level) - static_cast<int>(e_enum_val_user_level_0);
}

// WAN and portal sessions share the web channel, and so does an invalid type.
E_Hmi_access_type access_of(E_Hmi_Session_type type) {
    switch (type) {
    case e_session_local:
        return e_access_local;
    case e_session_lan:
        return e_access_lan;
    default:
        return e_access_web;
    }
}


// Starts from c_no_menu, so the result is defined even if the lookup writes nothing.
T_Hmi_item first_menu(s16_t id) {
    T_Hmi_item m = c_no_menu;
    Hmi_get_first_menu(id, &m);
    return m;
}

// Getter pattern: the session's field, or the default when the id is unknown.
template <typename T, typename D> err_code_t get_field(s16_t id, T* p_out, T T_session::*field, D fallback) {
    // The output is written in both cases, so a caller that ignores the error code still gets the
    // fallback and not an uninitialised value.
    const T_session* s = session_of(id);
    *p_out = s != nullptr ? s->*field : static_cast<T>(fallback);
    return s != nullptr ? e_err_ok : e_err_range;
}

// Stores without checking the value; a field with a limited range needs a check in front, as
// set_level does. An unknown id changes nothing.
template <typename T> err_code_t set_field(s16_t id, const T& value, T T_session::*field) {
    T_session* s = session_of(id);
    if (s == nullptr) {
        return e_err_range;
    }
    s->*field = value;
    return e_err_ok;
}

// Unlike get_field, the fallback is looked up: an unknown id gets the first menu, so the caller
// has a page to show along with the error.
err_code_t get_menu(s16_t id, T_Hmi_item* p_menu, T_Hmi_item T_session::*field) {
    const T_session* s = session_of(id);
    *p_menu = s != nullptr ? s->*field : first_menu(id);
    return s != nullptr ? e_err_ok : e_err_range;
}

// The range check keeps the stored levels within 0 to 5. The gate compares levels with < and
// std::min, which would give nonsense for an enumerator from another group.
err_code_t set_level(s16_t id, E_Hmi_Enum_value_id level, E_Hmi_Enum_value_id T_session::*field) {
    if (!is_level(level)) {
        return e_err_range;
    }
    return set_field(id, level, field);
}

// The device model decides every menu and condition: a start waits for it, with the global
// lock released so that the threads that learn it can run.
void wait_for_model() {
    // The steady clock does not jump when the date or time of the system is set, so the limit
    // holds while the device adjusts its clock.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(s_model_wait_ms);
    // The test comes before the first wait, so a start with a known model is not delayed.
    while (!s_links.controller_type_available()) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= limit) {
            log_warning_("device model not reported after %u ms, session opened anyway (%s)\n",
                         s_model_wait_ms, "Hmi_Session_start");
            return;
        }
        // Waits in steps of at most 100 ms and shortens the last one to the time left. With a
        // limit of 250 ms the steps are about 100, 100 and 50 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - waited).count();
        threading_wait_ms(static_cast<u32_t>(std::min<long long>(left, 100)));
    }
}

} // namespace

void Hmi_Session_state::copy_utf8(c8_t* dst, size_t size, const c8_t* src) {
    Basetypes_copy_text(dst, size, src);
}

s16_t Hmi_Session_state::slot_of(s16_t id) {
    return session_get_index(id);
}

// The reverse of slot_of, for code that walks the slots. A slot out of range or free gives -1,
// which no started session can have as its id.
s16_t Hmi_Session_state::id_of_slot(s16_t slot) {
    if (slot < 0 || slot >= HMI_SESSION_MAX || !Hmi_session[slot].session_used) {
        return -1;
    }
    return Hmi_session[slot].session_id;
}

// ---- Interface ------------------------------------------------------------------------------

void Hmi_Session_set_links(const T_Hmi_Session_links* p) {
    // Null brings back the whole default table. Otherwise the given functions are laid over the
    // links in force, not over the defaults, so several calls add up.
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    take(s_links.controller_type_available, p->controller_type_available);
    take(s_links.get_enum_value, p->get_enum_value);
    take(s_links.set_enum_value, p->set_enum_value);
    take(s_links.syscfg_set_download_filename, p->syscfg_set_download_filename);
    take(s_links.syscfg_get_upload_dest_filename, p->syscfg_get_upload_dest_filename);
    take(s_links.set_export_dates_from_available_files, p->set_export_dates_from_available_files);
    take(s_links.bg_image_prepare, p->bg_image_prepare);
    take(s_links.d_out_set_all_off, p->d_out_set_all_off);
    take(s_links.get_date, p->get_date);
    take(s_links.set_date, p->set_date);
    take(s_links.alarm_start_monitoring, p->alarm_start_monitoring);
    // A link added to the table needs a line in this list as well, or its replacement would be
    // ignored.
    take(s_links.graph_reset_start, p->graph_reset_start);
}

void Hmi_Session_set_model_wait_ms(u32_t ms) {
    // Zero selects the default limit and does not switch the wait off; the shortest wait that can
    // be set is 1 ms.
    s_model_wait_ms = ms == 0 ? HMI_SESSION_MODEL_WAIT_MS : ms;
}

// Frees all slots and drops the pending upload before the request and thread state are set up. Any
// session still open is lost without passing through Hmi_Session_terminate.
err_code_t Hmi_Session_init() {
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        clear_slot(slot);
    }
    Hmi_Session_upload = {-1, "", "", 0, e_upload_id_none};
    requests_init();
    thread_state_init();
    return e_err_ok;
}

// The buffer must hold HMI_SESSION_TAG_CHARS; longer text is cut by snprintf. An unknown id gets a
// tag too, so refused calls can be logged the same way.
void Hmi_Session_get_tag(s16_t id, c8_t* tag) {
    const s16_t slot = session_get_index(id);
    if (slot < 0) {
        std::snprintf(tag, HMI_SESSION_TAG_CHARS, "[%d ######]", id);
        return;
    }
    // Indexed directly by the session type, so the order must follow the enumerators from local to
    // portal, and a new type needs its entry. Session 7 as a LAN client in slot 1, at level 0 with
    // no cap, reads "[7 (1,lan) level=0 (max=5)]".
    static const c8_t* const c_type_tags[] = {"loc", "lan", "web", "portal"};
    const T_session& s = Hmi_session[slot];
    const c8_t* type = s.session_type >= e_session_local && s.session_type <= e_session_portal
                           ? c_type_tags[s.session_type]
                           : "   ";
    std::snprintf(tag, HMI_SESSION_TAG_CHARS, "[%d (%d,%s) level=%d (max=%d)]", id, slot, type,
                  level_number(s.current_user_level), level_number(s.max_user_level));
}

err_code_t Hmi_Session_start(s16_t id, E_Hmi_Session_type session_type, const c8_t* ip) {
    c8_t tag[HMI_SESSION_TAG_CHARS];
    // Negative ids are refused because -1 marks a free slot and an upload without an owner.
    if (id < 0 || session_type < e_session_local || session_type >= e_session_invalid) {
        log_warning_("[%d ######] %s: not a session (type %d) (%s)\n", id, "Hmi_Session_start", session_type,
                     "Hmi_Session_start");
        return e_err_range;
    }
    // Comes before the slot table is read. The global lock is released while waiting, so other
    // threads may start or end sessions meanwhile, and a slot found earlier might no longer be
    // free.
    wait_for_model();
    // An id that is already open is refused and the running session keeps its state; it has to be
    // terminated before the id can start again.
    const s16_t used = session_get_index(id);
    if (used >= 0) {
        Hmi_Session_get_tag(id, tag);
        log_warning_("%s %s: Already in use (index = %d)! (%s)\n", tag, "Hmi_Session_start", used,
                     "Hmi_Session_start");
        return e_err_range;
    }
    s16_t slot = 0;
    // Takes the lowest free slot. The slot also decides which user and code input items the
    // session gets.
    while (slot < HMI_SESSION_MAX && Hmi_session[slot].session_used) {
        slot++;
    }
    if (slot == HMI_SESSION_MAX) {
        Hmi_Session_get_tag(id, tag);
        log_warning_("%s %s: No more sessions available!) (%s)\n", tag, "Hmi_Session_start",
                     "Hmi_Session_start");
        return e_err_range;
    }
    // A reused slot keeps nothing of its previous user.
    clear_slot(slot);
    // An upload still registered under this id must not pass to the new session.
    if (Hmi_Session_upload.owner == id) {
        Hmi_Session_upload = {-1, "", "", 0, e_upload_id_none};
    }
    T_session& s = Hmi_session[slot];
    s.session_used = TRUE;
    s.session_type = session_type;
    s.session_id = id;
    Basetypes_copy_text(s.ip_address, sizeof(s.ip_address), ip);
    // Remote sessions start with the level 1 user selected; the local panel keeps the selection it
    // has. The slot is already marked as used here, so the id can be resolved during the call. A
    // failure is logged but does not stop the start.
    if (session_type != e_session_local &&
        s_links.set_enum_value(id, c_Session_user_data[slot].user, e_enum_val_level_1_user) != e_err_ok) {
        log_warning_("user of session %d not preselected (%s)\n", id, "Hmi_Session_start");
    }
    return e_err_ok;
}

err_code_t Hmi_Session_terminate(s16_t id) {
    const s16_t slot = session_get_index(id);
    if (slot < 0) {
        return e_err_range;
    }
    // Done while the session still exists, so that its upload registration does not outlive it.
    Hmi_Session_clear_upload(id);
    // Once this flag is off, lookups by id no longer find the slot. The remaining fields are left
    // as they are, because the next start clears them.
    Hmi_session[slot].session_used = FALSE;
    Hmi_session[slot].session_type = e_session_invalid;
    Hmi_session[slot].session_id = -1;
    return e_err_ok;
}

// An unknown id yields an invalid type with web access, together with the range error.
err_code_t Hmi_Session_get_type(s16_t id, E_Hmi_Session_type* p_session_type,
                                E_Hmi_access_type* p_access_type) {
    const T_session* s = session_of(id);
    *p_session_type = s != nullptr ? s->session_type : e_session_invalid;
    *p_access_type = s != nullptr ? access_of(s->session_type) : e_access_web;
    return s != nullptr ? e_err_ok : e_err_range;
}

// Reports success even for an unknown id; the caller recognises that case by e_session_invalid in
// the output.
err_code_t Hmi_Session_get_session_type(s16_t id, E_Hmi_Session_type* p_session_type) {
    get_field(id, p_session_type, &T_session::session_type, e_session_invalid);
    return e_err_ok;
}

// Local sessions appear in none of the three counts.
err_code_t Hmi_Session_get_no_of_sessions(s16_t* p_lan, s16_t* p_wan, s16_t* p_portal) {
    *p_lan = *p_wan = *p_portal = 0;
    for (const T_session& s : Hmi_session) {
        if (!s.session_used)
            continue;
        if (s.session_type == e_session_lan)
            (*p_lan)++;
        if (s.session_type == e_session_wan)
            (*p_wan)++;
        if (s.session_type == e_session_portal)
            (*p_portal)++;
    }
    return e_err_ok;
}

// The buffer must have the size of a string_50_t. An unknown id gets an empty text and the range
// error.
err_code_t Hmi_Session_get_ip(s16_t id, c8_t* ip) {
    const T_session* s = session_of(id);
    Basetypes_copy_text(ip, sizeof(string_50_t), s != nullptr ? s->ip_address : "");
    return s != nullptr ? e_err_ok : e_err_range;
}

err_code_t Hmi_Session_get_current_menu(s16_t id, T_Hmi_item* p_menu) {
    return get_menu(id, p_menu, &T_session::current_menu);
}
err_code_t Hmi_Session_get_destination_menu(s16_t id, T_Hmi_item* p_menu) {
    return get_menu(id, p_menu, &T_session::destination_menu);
}
err_code_t Hmi_Session_get_popped_menu(s16_t id, T_Hmi_item* p_menu) {
    return get_menu(id, p_menu, &T_session::popped_menu);
}
err_code_t Hmi_Session_get_menu_in_sequence(s16_t id, T_Hmi_item* p_menu) {
    return get_menu(id, p_menu, &T_session::current_menu_in_sequence);
}

// Besides storing the menu, arriving at the root or home menu of this session resets its graph
// start. Pop-ups and the access page are written straight into the field by the gate and do not
// trigger this.
err_code_t Hmi_Session_set_current_menu(s16_t id, const T_Hmi_item* p_menu) {
    if (set_field(id, *p_menu, &T_session::current_menu) != e_err_ok) {
        return e_err_range;
    }
    T_Hmi_item root{}, home{};
    Hmi_get_root_menu(id, &root);
    Hmi_get_home_menu(id, &home);
    if (p_menu->id == root.id || p_menu->id == home.id) {
        s_links.graph_reset_start(id);
    }
    return e_err_ok;
}
err_code_t Hmi_Session_set_destination_menu(s16_t id, const T_Hmi_item* p_menu) {
    return set_field(id, *p_menu, &T_session::destination_menu);
}
err_code_t Hmi_Session_set_popped_menu(s16_t id, const T_Hmi_item* p_menu) {
    return set_field(id, *p_menu, &T_session::popped_menu);
}
err_code_t Hmi_Session_set_menu_in_sequence(s16_t id, const T_Hmi_item* p_menu) {
    return set_field(id, *p_menu, &T_session::current_menu_in_sequence);
}

// Leaves the pop-up for the next gate call, which answers with it whatever menu is asked for. A
// second call before that replaces the first pop-up. e_no_item is accepted as nothing to do, even
// for an unknown id.
err_code_t Hmi_Session_set_popup(s16_t id, T_Hmi_item_id popup_id) {
    if (popup_id == e_no_item) {
        return e_err_ok;
    }
    T_session* s = session_of(id);
    if (s == nullptr) {
        return e_err_range;
    }
    s->popup_flag = TRUE;
    s->popup_id = popup_id;
    return e_err_ok;
}

// Permits a pop-up without forcing it: the gate will grant this id when the session asks for it.
// Passing e_no_item withdraws the permission, and so does the next grant of an ordinary menu.
err_code_t Hmi_Session_allow_popup(s16_t id, T_Hmi_item_id popup_id) {
    return set_field(id, popup_id, &T_session::raised_popup);
}

err_code_t Hmi_Session_set_required_user_level(s16_t id, E_Hmi_Enum_value_id level) {
    return set_level(id, level, &T_session::required_user_level);
}
err_code_t Hmi_Session_get_required_user_level(s16_t id, E_Hmi_Enum_value_id* p_level) {
    return get_field(id, p_level, &T_session::required_user_level, e_enum_val_user_level_0);
}
err_code_t Hmi_Session_set_current_user_level(s16_t id, E_Hmi_Enum_value_id level) {
    return set_level(id, level, &T_session::current_user_level);
}
err_code_t Hmi_Session_get_current_user_level(s16_t id, E_Hmi_Enum_value_id* p_level) {
    return get_field(id, p_level, &T_session::current_user_level, e_enum_val_user_level_0);
}
// Leaves the current level untouched; the cap is applied when the two are compared, so raising it
// again brings the old level back into effect.
err_code_t Hmi_Session_set_max_user_level(s16_t id, E_Hmi_Enum_value_id level) {
    return set_level(id, level, &T_session::max_user_level);
}
// The fallback is level 0 although a new slot starts at level 5, so an unknown session is reported
// as being allowed nothing.
err_code_t Hmi_Session_get_max_user_level(s16_t id, E_Hmi_Enum_value_id* p_level) {
    return get_field(id, p_level, &T_session::max_user_level, e_enum_val_user_level_0);
}

// An unknown id is ignored and still reported as success.
err_code_t Hmi_Session_set_remote_username_id(s16_t id, T_Hmi_item_id item) {
    set_field(id, item, &T_session::remote_username_id);
    return e_err_ok;
}
err_code_t Hmi_Session_get_remote_username_id(s16_t id, T_Hmi_item_id* p_item) {
    get_field(id, p_item, &T_session::remote_username_id, e_text_invalid);
    return e_err_ok;
}

// Reads the user selected in this slot's user item, which says nothing about a code having been
// entered. The default is set again after a failed read, because the failing call may have written
// to the output.
err_code_t Hmi_Session_get_user(s16_t id, E_Hmi_Enum_value_id* p_value) {
    const s16_t slot = session_get_index(id);
    *p_value = e_enum_val_user_default;
    if (slot >= 0 && s_links.get_enum_value(c_Session_user_data[slot].user, p_value) != e_err_ok) {
        *p_value = e_enum_val_user_default;
    }
    return e_err_ok;
}

// Records the user selected at this moment as the one whose code was entered. It has to run before
// the selection changes, since Hmi_Session_get_logged_in_user compares the two later.
void Hmi_Session_confirm_user(s16_t id) {
    const s16_t slot = session_get_index(id);
    if (slot < 0)
        return;
    Hmi_Session_get_user(id, &Hmi_session[slot].code_user);
}

// Returns the default user unless the session counts as logged in. If the panel entered the code
// of one user and another is then selected, chosen and code_user differ and the default is
// returned. The same happens once the current level falls back to 0.
err_code_t Hmi_Session_get_logged_in_user(s16_t id, E_Hmi_Enum_value_id* p_value) {
    *p_value = e_enum_val_user_default;
    const s16_t slot = session_get_index(id);
    if (slot < 0)
        return e_err_ok;
    E_Hmi_Enum_value_id chosen = e_enum_val_user_default;
    Hmi_Session_get_user(id, &chosen);
    const T_session& s = Hmi_session[slot];
    // A remote session is named by its remote login; the panel only by a code entered, and
    // only while that login lasts and the same user stays chosen.
    if (s.session_type != e_session_local ||
        (s.code_user == chosen && s.current_user_level != e_enum_val_user_level_0))
        *p_value = chosen;
    return e_err_ok;
}

// An unknown id gets the item of slot 0 along with the range error, so check the code before using
// the item.
err_code_t Hmi_Session_get_user_item(s16_t id, T_Hmi_item* p_item) {
    const s16_t slot = session_get_index(id);
    Hmi_Items_get_item(c_Session_user_data[slot < 0 ? 0 : slot].user, p_item);
    return slot < 0 ? e_err_range : e_err_ok;
}

// Same fallback as for the user item: slot 0 plus the range error when the id is unknown.
err_code_t Hmi_Session_get_code_item(s16_t id, T_Hmi_item* p_item) {
    const s16_t slot = session_get_index(id);
    Hmi_Items_get_item(c_Session_user_data[slot < 0 ? 0 : slot].code_input, p_item);
    return slot < 0 ? e_err_range : e_err_ok;
}

err_code_t Hmi_Session_set_download_filename(s16_t id, const c8_t* name) {
    const s16_t slot = session_get_index(id);
    if (slot < 0) {
        return e_err_range;
    }
    Basetypes_copy_text(Hmi_Session_download_filename[slot], HMI_SESSION_DOWNLOAD_CHARS, name);
    return e_err_ok;
}

// The buffer must hold HMI_SESSION_DOWNLOAD_CHARS. An unknown id gets an empty name.
err_code_t Hmi_Session_get_download_filename(s16_t id, c8_t* buffer) {
    const s16_t slot = session_get_index(id);
    Basetypes_copy_text(buffer, HMI_SESSION_DOWNLOAD_CHARS, slot < 0 ? "" : Hmi_Session_download_filename[slot]);
    return slot < 0 ? e_err_range : e_err_ok;
}

// Registers the target, the permitted extensions and the size limit of the next upload. It needs
// an open session, so the record cannot be set up for an id that nobody uses.
err_code_t Hmi_Session_set_upload_filename(s16_t id, const c8_t* path, const c8_t* extension, u32_t max_kb,
                                           E_Hmi_Session_upload_id upload_id) {
    if (session_of(id) == nullptr) {
        return e_err_range;
    }
    T_upload& u = Hmi_Session_upload;
    u.owner = id;
    Basetypes_copy_text(u.filename, sizeof(u.filename), path);
    Basetypes_copy_text(u.extensions, sizeof(u.extensions), extension);
    u.max_size_in_kb = max_kb;
    u.id = upload_id;
    return e_err_ok;
}

// Both text buffers must have the size of a string_100_t. Anyone but the owner gets empty texts, a
// limit of 0 and the range error.
err_code_t Hmi_Session_get_upload_filename(s16_t id, c8_t* path, c8_t* extension, u32_t* p_max_kb) {
    const T_upload& u = Hmi_Session_upload;
    // The test for a negative owner keeps a call with id -1 from matching the idle record.
    const bool owner = u.owner >= 0 && u.owner == id && session_of(id) != nullptr;
    Basetypes_copy_text(path, sizeof(string_100_t), owner ? u.filename : "");
    Basetypes_copy_text(extension, sizeof(string_100_t), owner ? u.extensions : "");
    *p_max_kb = owner ? u.max_size_in_kb : 0;
    return owner ? e_err_ok : e_err_range;
}

E_Hmi_Session_upload_id Hmi_Session_get_upload_id(s16_t id) {
    const T_upload& u = Hmi_Session_upload;
    return u.owner >= 0 && u.owner == id && session_of(id) != nullptr ? u.id : e_upload_id_none;
}

// Does nothing when another session owns the upload, so one session cannot cancel the upload of
// another.
void Hmi_Session_clear_upload(s16_t id) {
    if (Hmi_Session_upload.owner == id) {
        Hmi_Session_upload = {-1, "", "", 0, e_upload_id_none};
    }
}

// ---- The navigation gate ---------------------------------------------------------------

namespace {

// The bounds only preselect ids for the search in c_dosing_pairs. Ids between them without a pair,
// such as 1053 or 1060, are not substituted. A pair outside the bounds would not be found until
// they are widened.
constexpr T_Hmi_item_id c_manual_dosing_first = 1049;
constexpr T_Hmi_item_id c_manual_dosing_last = 1081;

// Start page, running page of each manual operation: the start page is valid only while the
// operation is idle.
constexpr T_Hmi_item_id c_dosing_pairs[][2] = {
    {1049, 1050}, {1051, 1052}, {1054, 1055}, {1056, 1057}, {1058, 1059}, {1061, 1062}, {1063, 1064},
    {1066, 1067}, {1068, 1069}, {1070, 1071}, {1073, 1074}, {1075, 1076}, {1078, 1079}, {1080, 1081},
};

typedef struct T_popup_setting {
    T_Hmi_item_id menu;
    T_Hmi_item_id setting;
} T_popup_setting;

// Links each output menu to the setting that switches its pop-ups. For a menu without a row, the
// pop-up for an active safety output is not shown at all.
constexpr T_popup_setting c_out_popup_settings[] = {
    {e_menu_out1, e_enum_out1_show_popups}, {e_menu_out2, e_enum_out2_show_popups},
    {e_menu_out3, e_enum_out3_show_popups}, {e_menu_out4, e_enum_out4_show_popups},
    {e_menu_out5, e_enum_out5_show_popups}, {e_menu_out6, e_enum_out6_show_popups},
    {e_menu_out7, e_enum_out7_show_popups}, {e_menu_out8, e_enum_out8_show_popups},
    {e_menu_out9, e_enum_out9_show_popups}, {e_menu_out10, e_enum_out10_show_popups},
};

// Builds a request item whose type comes from the item table, so the type always fits the id. The
// parameter class is cleared; the page is the caller's.
T_Hmi_item item_of(T_Hmi_item_id id, s16_t page) {
    T_Hmi_item item{};
    Hmi_Items_get_item(id, &item);
    return {id, item.type, e_param_class_no_parameter, page};
}

// Ignores page and parameter, so turning pages within a menu counts as staying on it. The type
// matters because a help or input page can carry the same id as the item it belongs to.
bool same(const T_Hmi_item& a, const T_Hmi_item& b) {
    return a.id == b.id && a.type == b.type;
}

// Needs the input page types to be consecutive; a new one must be placed between these two.
bool is_input_page(E_Hmi_item_type t) {
    return t >= e_item_type_num_input && t <= e_item_type_ipv4_input;
}

// Pages that stand in front of another menu.
bool is_front_page(E_Hmi_item_type t) {
    // Pop-ups are left out on purpose of the rule: showing one neither stores nor clears the way
    // back.
    return t == e_item_type_help_menu || t == e_item_type_access_menu || is_input_page(t);
}

// A check that fails without writing a result counts as not valid.
boolean_t menu_is_valid(s16_t id, T_Hmi_item_id menu) {
    boolean_t valid = FALSE;
    Hmi_Items_check_validity(id, menu, &valid);
    return valid;
}

// A setting that cannot be read equals nothing. So unreadable code settings count as codes in
// force, and an unreadable pop-up setting leaves the pop-up switched on.
bool setting_is(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return s_links.get_enum_value(id, &v) == e_err_ok && v == value;
}

// The setting that enables pop-up popup for dest: e_no_item when it has none, and FALSE in
// *p_shown_at_all when the pop-up is never shown for dest.
T_Hmi_item_id popup_setting(T_Hmi_item_id dest, T_Hmi_item_id popup, bool* p_shown_at_all) {
    *p_shown_at_all = true;
    // The order decides: the output pop-up depends on the menu's row, then the filter pump has one
    // setting for whatever other pop-up it carries, and the mode pop-ups come last.
    if (popup == e_popup_safety_out_active) {
        for (const T_popup_setting& row : c_out_popup_settings) {
            if (row.menu == dest)
                return row.setting;
        }
        *p_shown_at_all = false;
        return e_no_item;
    }
    if (dest == e_menu_filter_pump)
        return e_enum_pump_show_popups;
    if (popup == e_popup_safety_mode_menu || popup == e_popup_safety_mode_menu_remote) {
        return e_enum_mode_menu_show_popup;
    }
    // No setting means the pop-up cannot be switched off.
    return e_no_item;
}

// Tells whether a safety pop-up may interrupt a move from this page. Coming from the pop-up itself
// it is not raised again, or answering it would lead back to it. Help, input and access pages
// don't lead to one either.
bool from_allows_popup(const T_Hmi_item& from, T_Hmi_item_id popup) {
    switch (from.type) {
    case e_item_type_standard_menu:
    case e_item_type_icon_menu:
    case e_item_type_home_menu:
    case e_item_type_menu_sequence:
        return true;
    case e_item_type_popup_menu:
        return from.id != popup;
    default:
        return false;
    }
}

// What one gate call decides, and what it still has to do.
struct T_gate {
    // The members are mostly references, so changes to s and request reach the session and the
    // caller directly. dest refers to the gate's own copy of the menu asked for and keeps that
    // value while request.menu changes.
    s16_t id;
    T_session& s;
    const T_Hmi_item& from;
    const T_Hmi_item& dest;
    T_Hmi_request& request;
};

// The answer becomes a pop-up the model raised for this session, shown as its current menu.
void show_popup(T_gate& g, T_Hmi_item_id popup) {
    // Goes around grant, so the way back is kept and no arrival action runs. Storing the pop-up as
    // raised lets the client's following request for it pass popup_raised.
    g.request.menu = item_of(popup, 0);
    g.s.raised_popup = popup;
    g.s.current_menu = g.request.menu;
}

// The page that a start/running pair or the backwash pair gives for dest.
void substitute_page(T_gate& g) {
    // Changes the answer and not g.dest: the checks and arrival actions that follow still work
    // with the page asked for.
    const T_Hmi_item& d = g.dest;
    // A help request can carry the id of the menu it explains, and swapping that would turn the
    // answer into the menu itself.
    if (d.type == e_item_type_help_menu)
        return;
    if (d.id >= c_manual_dosing_first && d.id <= c_manual_dosing_last) {
        for (const auto& pair : c_dosing_pairs) {
            // Either page of a pair leads to the one that fits now. Asking for 1049 while its
            // start page is not valid gives 1050, and asking for 1050 when 1049 is valid gives
            // 1049.
            if (d.id == pair[0] || d.id == pair[1]) {
                g.request.menu = item_of(menu_is_valid(g.id, pair[0]) ? pair[0] : pair[1], d.page);
            }
        }
    }
    if (d.id == e_menu_backwash || d.id == e_menu_backwash_1) {
        g.request.menu =
            item_of(menu_is_valid(g.id, e_menu_backwash) ? e_menu_backwash : e_menu_backwash_1, d.page);
    }
}

// The menus that show item, from the generated table.
std::span<const T_Standard_Menu_carrier> carriers_of(T_Hmi_item_id item) {
    // The binary search compares items only, so the table must be sorted by item; the 0 in the
    // search key is not looked at. An item that no menu shows gives an empty range.
    const std::span<const T_Standard_Menu_carrier> all(c_Standard_Menu_carriers, c_Standard_Menu_carrier_count);
    const auto [first, last] = std::equal_range(
        all.begin(), all.end(), T_Standard_Menu_carrier{item, 0},
        [](const T_Standard_Menu_carrier& a, const T_Standard_Menu_carrier& b) { return a.item < b.item; });
    return {first, last};
}

// Both an error and a refusal give false, so an item whose access cannot be read is treated as not
// allowed.
bool allowed_over(T_Hmi_item_id item, E_Hmi_access_type access) {
    boolean_t allowed = FALSE;
    return Hmi_Items_check_access(item, access, &allowed) == e_err_ok && allowed;
}

// The level a session reaches now: codes switched off open every level, never above the maximum.
E_Hmi_Enum_value_id reached_level(const T_session& s) {
    // With codes switched off and a maximum of level 3, current becomes 5 and the result is 3.
    E_Hmi_Enum_value_id current = s.current_user_level;
    if (setting_is(e_enum_code_active, e_enum_val_inactive))
        current = e_enum_val_user_level_5;
    return std::min(current, s.max_user_level);
}

bool channel_refused(T_gate& g, E_Hmi_access_type access) {
    boolean_t allowed = FALSE;
    // An invalid session type skips the lookup, and a failed lookup leaves allowed at FALSE, so
    // both end in a refusal.
    if (g.s.session_type != e_session_invalid) {
        Hmi_Items_check_access(g.dest.id, access, &allowed);
    }
    if (allowed)
        return false;
    // The pop-up names the channel that was refused. Since show_popup makes it the current menu,
    // the caller must not go on to the level check.
    switch (g.s.session_type) {
    case e_session_lan:
        show_popup(g, e_popup_no_lan_access);
        break;
    case e_session_wan:
    case e_session_portal:
        show_popup(g, e_popup_no_web_access);
        break;
    default:
        show_popup(g, e_popup_no_local_access);
        break;
    }
    return true;
}

// Decides whether the menu's own warning comes first. A menu without a pop-up, a warning switched
// off by its setting, and each of the exceptions below let the transition go on to the level
// check.
bool safety_popup_shown(T_gate& g) {
    T_Hmi_item_id popup = e_no_item;
    if (Hmi_Items_get_popup_id(g.dest.id, &popup) != e_err_ok || popup == e_no_item)
        return false;
    bool shown_at_all = true;
    const T_Hmi_item_id setting = popup_setting(g.dest.id, popup, &shown_at_all);
    if (!shown_at_all || (setting != e_no_item && setting_is(setting, e_enum_val_no)))
        return false;
    if (same(g.s.popped_menu, g.dest))
        return false; // just answered, back through the history
    if (!from_allows_popup(g.from, popup))
        return false;
    // Reloading the menu or turning its pages does not ask again, and reading help does not enter
    // the menu.
    if (same(g.from, g.dest) || g.dest.type == e_item_type_help_menu)
        return false;
    // Keeps the wanted menu while the pop-up stands in its place; otherwise the session would have
    // lost track of where it was going.
    g.s.destination_menu = g.dest;
    show_popup(g, popup);
    return true;
}

// The result is a level from 0 to 5 in each branch, as the comparisons in level_step require. An
// input page takes its level from the item being changed, since opening it is the first step of a
// change.
E_Hmi_Enum_value_id level_needed(const T_Hmi_item& dest, E_Hmi_access_type access) {
    if (is_input_page(dest.type))
        return Hmi_Session_level_to_change(dest.id, access);
    // These two menus take their level from a setting instead of the item table. A value that is
    // not a level asks for level 5.
    if (dest.id == e_menu_mode_of_operation || dest.id == e_menu_mode_of_operation_o2) {
        E_Hmi_Enum_value_id v = e_enum_val_user_level_5;
        s_links.get_enum_value(e_enum_mode_menu_user_level, &v);
        return is_level(v) ? v : e_enum_val_user_level_5;
    }
    E_Hmi_Enum_value_id level = e_enum_val_user_level_5;
    // A level that cannot be read asks for the most.
    if (Hmi_Items_get_user_level(&dest, access, &level) != e_err_ok || !is_level(level)) {
        level = e_enum_val_user_level_5;
    }
    return level;
}

// A pop-up is granted only when this session's model raised it (or the session shows it).
bool popup_raised(const T_gate& g, s16_t slot) {
    // Three grounds are accepted: raised by the gate or through Hmi_Session_allow_popup, requested
    // for this slot, or already on display, which covers a reload.
    return g.dest.id == g.s.raised_popup || g.dest.id == requested_popup[slot] ||
           (g.s.current_menu.type == e_item_type_popup_menu && g.s.current_menu.id == g.dest.id);
}

// Both kinds of upload share the limit of 300, passed on as the maximum in kilobytes.
void prepare_upload(T_gate& g, const c8_t* path, const c8_t* extension, E_Hmi_Session_upload_id kind) {
    Hmi_Session_set_upload_filename(g.id, path, extension, 300, kind);
}

// Actions tied to arriving on dest, for a granted dest only. TRUE when the answer is final.
bool arrival_actions(T_gate& g) {
    const T_Hmi_item_id d = g.dest.id;
    // Staying on the same menu, for instance on a reload or a page turn, must not repeat actions
    // such as switching outputs off or resetting dates.
    if (d == g.from.id || g.dest.type == e_item_type_help_menu)
        return false;
    if (d == e_menu_download_config) {
        s_links.syscfg_set_download_filename(g.id);
    } else if (d == e_menu_download_eventlog) {
        // The event log's own file: the record layout of eventlog_if.h.
        Hmi_Session_set_download_filename(g.id, "/media/mmcp3/eventlog/eventlog.dat");
    } else if (d == e_menu_upload_config) {
        string_100_t path = "";
        // Without a target name no upload is registered here.
        if (s_links.syscfg_get_upload_dest_filename(path) == e_err_ok) {
            prepare_upload(g, path, "bk5", e_upload_id_syscfg);
        }
    } else if (d == e_menu_graph_export) {
        s_links.set_export_dates_from_available_files();
    } else if (d == e_menu_upload_image) {
        // The default file is used for the first image and also when the setting cannot be read;
        // images 2 and 3 replace the name.
        const c8_t* file = "bg7.jpg";
        if (setting_is(e_enum_user_image_to_be_replaced, e_enum_val_user_image_2))
            file = "bg8.jpg";
        if (setting_is(e_enum_user_image_to_be_replaced, e_enum_val_user_image_3))
            file = "bg9.jpg";
        string_100_t path;
        std::snprintf(path, sizeof(path), "%s/%s", "/media/mmcp3/config/webgui/backgrounds", file);
        prepare_upload(g, path, "jpg", e_upload_id_bg_image);
    } else if (d == e_menu_load_image_from_usb && g.from.id == e_menu_data_import_image) {
        const err_code_t rc = s_links.bg_image_prepare();
        // These two results replace the menu by a pop-up. grant has already made the menu current
        // by now, so show_popup has to overwrite it. Any other result lets the menu open.
        if (rc == 150 || rc == 151) {
            show_popup(g, rc == 150 ? e_popup_no_usb_stick : e_popup_background_image_error);
            return true;
        }
    } else if (d == e_menu_gui_test_menu_transition) {
        // Answers with a different menu from the one asked for. Destination and current menu are
        // set as well, so that the session state agrees with the answer.
        g.request.menu = item_of(e_menu_gui_test_new_destination, 0);
        g.s.destination_menu = g.request.menu;
        g.s.current_menu = g.request.menu;
        return true;
    } else if (d == e_menu_test_overview) {
        // The test page starts with all digital outputs off, whatever was on before.
        s_links.d_out_set_all_off();
    } else if (d >= e_graph_menu_bk_cl_combined && d <= e_graph_menu_vr3t_combined &&
               g.from.id != e_date_graph_go_to_date && g.from.id != e_enum_graph_scale) {
        // Entering a graph sets its date back to today. Coming from the date or scale input is
        // excepted above, since the date just chosen would otherwise be lost.
        date_t today{};
        s_links.get_date(&today);
        s_links.set_date(e_date_graph_go_to_date, &today);
    }
    return false;
}

// Grants the answer: it becomes the current menu, and a front page remembers its way back.
void grant(T_gate& g) {
    // Moving from one front page to another keeps the first return menu. From menu M to help and
    // on to an access page, the way back is still M.
    if (is_front_page(g.request.menu.type)) {
        if (!is_front_page(g.s.current_menu.type))
            g.s.return_menu = g.s.current_menu;
    } else if (g.request.menu.type != e_item_type_popup_menu) {
        // Reaching an ordinary menu ends both permissions: the way back is used up, and an earlier
        // pop-up can no longer be called up by its id.
        g.s.return_menu = c_no_menu;
        g.s.raised_popup = e_no_item;
    }
    // Must come before arrival_actions, which may put a pop-up or another menu in its place.
    Hmi_Session_set_current_menu(g.id, &g.request.menu);
    if (arrival_actions(g))
        return;
    if (g.dest.id == e_menu_alarms) {
        s_links.alarm_start_monitoring();
        alarm_list_shown(g.id);
    }
}

void level_step(T_gate& g, s16_t slot, E_Hmi_access_type access) {
    // Checks in a fixed order: the session's maximum, then pop-ups, then the level itself. The
    // maximum therefore also applies to pop-ups and to the way back.
    const E_Hmi_Enum_value_id required = level_needed(g.dest, access);
    E_Hmi_Enum_value_id current = g.s.current_user_level;
    if (setting_is(e_enum_code_active, e_enum_val_inactive))
        current = e_enum_val_user_level_5;
    // Comes before the access page because no code could help: with a maximum of 3 and a required
    // level of 4, the session would enter a code and still be refused.
    if (required > g.s.max_user_level) {
        show_popup(g, e_popup_remote_user_level_too_low);
        return;
    }
    if (g.dest.type == e_item_type_popup_menu) {
        // Never because a client names it: its question stands before something else.
        if (popup_raised(g, slot)) {
            grant(g);
        } else {
            // A pop-up nobody raised is answered with the menu already on show, or the first menu
            // when the session has none yet, so nothing changes for the session.
            g.request.menu = g.s.current_menu.id == e_no_item ? first_menu(g.id) : g.s.current_menu;
        }
        return;
    }
    // All conditions are needed: the client comes from a front page, a way back is stored, and the
    // request names that very menu and not another front page. This lets a session return to a
    // menu whose level it no longer reaches, but to no other.
    const bool way_back = is_front_page(g.from.type) && g.s.return_menu.id != e_no_item &&
                          g.dest.id == g.s.return_menu.id && !is_front_page(g.dest.type);
    // The access page itself needs no level, or a session at level 0 could not get to the place
    // where codes are entered.
    if (current >= required || g.dest.type == e_item_type_access_menu || way_back) {
        grant(g);
        return;
    }
    // Remembers the goal and the level it needs, then answers with the access page. The way back
    // follows the same rule as in grant, so repeated detours do not overwrite it.
    g.s.destination_menu = g.dest;
    g.s.required_user_level = required;
    g.request.menu = item_of(e_access_menu_1, 0);
    if (!is_front_page(g.s.current_menu.type))
        g.s.return_menu = g.s.current_menu;
    g.s.current_menu = g.request.menu;
}

// Help asked for on a menu sequence is answered with the help of the step the sequence is at. It
// runs after level_step because it relies on the current menu that was just set: if the help page
// was not granted, the type differs and nothing is changed.
void sequence_help(T_gate& g) {
    if (g.dest.type != e_item_type_help_menu || g.s.current_menu.type != e_item_type_help_menu)
        return;
    T_Hmi_item named{};
    if (Hmi_Items_get_item(g.dest.id, &named) != e_err_ok || named.type != e_item_type_menu_sequence)
        return;
    g.request.menu.id = g.s.current_menu_in_sequence.id;
    g.s.current_menu = g.request.menu;
}

} // namespace

err_code_t Hmi_Session_verify_menu_transition(s16_t id, const T_Hmi_item* from, T_Hmi_item* dest,
                                              T_Hmi_request* request) {
    const s16_t slot = session_get_index(id);
    // Any request counts as activity, so the timeouts restart before it is decided whether the
    // request is granted.
    if (slot >= 0) {
        session_menu_timeout_counter[slot] = 0;
        Hmi_Session_event_status[slot][c_event_menu_timeout] = FALSE;
        session_login_timeout_counter[slot] = 0;
    }
    *request = {
        e_request_menu_transition, {dest->id, dest->type, e_param_class_no_parameter, dest->page}, FALSE};
    // The info frame and the hotkey window hold pages but are none: loading them (a reload of
    // the window) must not replace the menu or pop-up that the session shows.
    if (dest->type == e_item_type_info_frame || dest->type == e_item_type_hotkey_window)
        return e_err_ok;
    // By now the answer already echoes the requested menu, so a caller must look at the error code
    // before using it.
    if (slot < 0)
        return e_err_range;
    T_session& s = Hmi_session[slot];
    // A dosing-test output must not stay on once its page is left, whatever the session goes to.
    struct T_leave_check {
        // The destructor runs on each return from here on and compares the menu shown then with
        // the one at the start. A pop-up or access page that takes the place of the test page
        // counts as leaving it.
        s16_t id;
        const T_session& s;
        T_Hmi_item_id before;
        ~T_leave_check() {
            if (s.current_menu.id != before)
                Hmi_Standard_Menu_dos_test_left(id, before);
        }
    } leave{id, s, s.current_menu.id};
    // A waiting pop-up goes ahead of all checks, and clearing the flag makes it appear once. The
    // current menu and *dest are not touched; noting it as raised lets the client's next request
    // for it be granted.
    if (s.popup_flag) {
        s.popup_flag = FALSE;
        request->menu = item_of(s.popup_id, 0);
        s.raised_popup = s.popup_id;
        return e_err_ok;
    }
    // A copy, because *dest is overwritten with the answer at the end while g.dest must keep the
    // menu that was asked for.
    const T_Hmi_item wanted = *dest;
    T_gate g{id, s, *from, wanted, *request};
    const E_Hmi_access_type access = access_of(s.session_type);
    substitute_page(g);
    // The order matters: a page closed to this channel raises no safety question, and the level is
    // not looked at while a pop-up is the answer.
    if (!channel_refused(g, access) && !safety_popup_shown(g)) {
        level_step(g, slot, access);
        sequence_help(g);
    }
    *dest = request->menu;
    // Leaving a test page hands the outputs back at once (what the test switched on goes off).
    Hmi_Session_control_blocked();
    return e_err_ok;
}

// Answers for the level alone, without the channel or pop-ups, and changes nothing in the session.
// An unknown session or menu gives FALSE.
boolean_t Hmi_Session_has_level_of(s16_t id, T_Hmi_item_id menu) {
    const s16_t slot = session_get_index(id);
    T_Hmi_item item{};
    if (slot < 0 || Hmi_Items_get_item(menu, &item) != e_err_ok)
        return FALSE;
    const T_session& s = Hmi_session[slot];
    const E_Hmi_Enum_value_id required = level_needed(item, access_of(s.session_type));
    E_Hmi_Enum_value_id current = s.current_user_level;
    if (setting_is(e_enum_code_active, e_enum_val_inactive))
        current = e_enum_val_user_level_5;
    // Testing against both the maximum and the current level gives the same as comparing with the
    // smaller of the two. With codes off and a maximum of 3, a menu of level 4 is still out of
    // reach.
    return required <= s.max_user_level && required <= current ? TRUE : FALSE;
}

// An item is as protected as the strictest menu that shows it. With a level of 1 of its own and
// menus of level 2 and 4 around it, changing it takes level 4. Anything that cannot be read raises
// the answer to level 5.
E_Hmi_Enum_value_id Hmi_Session_level_to_change(T_Hmi_item_id item, E_Hmi_access_type access) {
    // The item is read again by its id, so level_needed sees the type from the item table and not
    // the input page type of the request that led here.
    T_Hmi_item own{};
    if (Hmi_Items_get_item(item, &own) != e_err_ok)
        return e_enum_val_user_level_5;
    E_Hmi_Enum_value_id level = level_needed(own, access);
    for (const T_Standard_Menu_carrier& c : carriers_of(item)) {
        T_Hmi_item menu{};
        if (Hmi_Items_get_item(c.menu, &menu) != e_err_ok)
            return e_enum_val_user_level_5;
        level = std::max(level, level_needed(menu, access));
    }
    return level;
}

// Decides whether a value may be written, independently of which menu the session shows. The item
// must exist, be open to the channel, and be within the reached level both for its menus and for
// its secret level, if it has one.
boolean_t Hmi_Session_may_change(s16_t id, T_Hmi_item_id item) {
    const s16_t slot = session_get_index(id);
    T_Hmi_item own{};
    if (slot < 0 || Hmi_Items_get_item(item, &own) != e_err_ok)
        return FALSE;
    const T_session& s = Hmi_session[slot];
    const E_Hmi_access_type access = access_of(s.session_type);
    if (!allowed_over(item, access))
        return FALSE;
    const E_Hmi_Enum_value_id reached = reached_level(s);
    if (reached < Hmi_Session_level_to_change(item, access))
        return FALSE;
    // e_enum_val_null means the item has no secret level, and the level check above is then
    // enough.
    const E_Hmi_Enum_value_id secret = Hmi_User_secret_level(item);
    return secret == e_enum_val_null || reached >= secret ? TRUE : FALSE;
}

// Adds checks of the value to those of Hmi_Session_may_change. The value is a bit mask: with 0110
// enabled and 1000 taken, 1000 and 0010 pass, while 0001 is refused.
boolean_t Hmi_Session_may_set_enum(s16_t id, T_Hmi_item_id item, b32_t value) {
    if (!Hmi_Session_may_change(id, item))
        return FALSE;
    T_Hmi_Enum_descriptor d{};
    // A relay another function claims is not offered, but its setter refuses it with the pop-up
    // that tells why.
    if (Hmi_Enum_get_descriptor(id, item, &d) != e_err_ok ||
        (value & ~(d.enable_mask | Hmi_Enum_get_taken_relays(item))) != 0)
        return FALSE;
    // A session must not give its own user a level above its maximum: with a maximum of 3, the
    // value for level 4 is refused. Values that are not levels are not limited here.
    if (item == Hmi_User_own_level_item(id)) {
        E_Hmi_Enum_value_id level = e_enum_val_null;
        if (enum_type_bitmask_to_value_id(d.type, value, &level) != e_err_ok)
            return FALSE;
        // The index cannot be -1 at this point, because Hmi_Session_may_change has already refused
        // unknown sessions.
        const T_session& s = Hmi_session[session_get_index(id)];
        if (level >= e_enum_val_user_level_0 && level <= e_enum_val_user_level_5 && level > s.max_user_level)
            return FALSE;
    }
    return TRUE;
}

// The level after codes switched off and the maximum are taken into account, which can differ from
// the stored current level. An unknown session gets level 0.
E_Hmi_Enum_value_id Hmi_Session_get_reached_user_level(s16_t id) {
    const s16_t slot = session_get_index(id);
    return slot < 0 ? e_enum_val_user_level_0 : reached_level(Hmi_session[slot]);
}
