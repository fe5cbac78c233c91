// The JSON protocol of the pages' script: values are set and command words sent through "set",
// values polled through "get"; the reply carries the values that changed since the last poll,
// a status code and where the client is to go next.
//
// Nothing a request asks for is trusted because the page offered it: every setter, command
// word and function checks on the server that the session is logged in and has the access and
// the level the item or menu asks for (or that the item is the input page the session is on),
// and a function runs only from the menu that carries it.
#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Opmode_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Standard_Menu_function_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "Hmi_Tscalib_if.h"
#include "dataserver_if.h"
#include "webgui.h"
#include "wui_json_body.h"

namespace {

constexpr const c8_t* c_json_header =
    "Content-type: application/json; charset=UTF-8\r\nExpires: 0\r\nCache-Control: no-store\r\n\r\n";
constexpr size_t c_value_chars = 4096;
constexpr size_t c_text_chars = 99;

// ---- Who may set what -----------------------------------------------------------------------

s16_t slot_of(const cgi_request* req) {
    return static_cast<s16_t>(req->session);
}

bool logged_in(const cgi_request* req) {
    return req->session >= 0 && req->session < CGI_SESSION_MAX && cgi_session[req->session].stat == 1;
}

cgi_item_st current_page(const cgi_request* req) {
    cgi_item_st top{-1, -1, 0};
    cgi_session_history_stack_get(req->session, &top);
    return top;
}

// Whether the session may use the item or menu id of kind tid over its channel at its level
// (and at the level of the menu it is on). level_override: the level to ask for instead of
// the item's own (message functions), e_enum_val_min for none.
bool may_use(const cgi_request* req, int tid, int id, E_Hmi_Enum_value_id level_override = e_enum_val_min) {
    const s16_t slot = slot_of(req);
    const auto iid = static_cast<T_Hmi_item_id>(id);
    T_Hmi_item item{};
    if (id < INT16_MIN || id > INT16_MAX || Hmi_Items_get_item(iid, &item) != e_err_ok || item.type != tid) {
        return false;
    }
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    boolean_t allowed = FALSE;
    if (Hmi_Session_get_type(slot, &type, &access) != e_err_ok ||
        Hmi_Items_check_access(iid, access, &allowed) != e_err_ok || !allowed) {
        return false;
    }
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(slot, &menu);
    const E_Hmi_Enum_value_id own =
        level_override != e_enum_val_min ? level_override : wui_required_level(item, access);
    // Without access codes every level is open, but never above what the session's login reached.
    E_Hmi_Enum_value_id most = e_enum_val_user_level_0;
    Hmi_Session_get_max_user_level(slot, &most);
    const E_Hmi_Enum_value_id level = std::min(wui_session_level(slot), most);
    return level >= std::max(own, wui_required_level(menu, access));
}

// A value setter may change the item only by the session model's one rule for every setter:
// the item's kind as named, and the level and channel of the item and of every menu showing it.
bool may_set(const cgi_request* req, int tid, int iid) {
    T_Hmi_item item{};
    return iid >= INT16_MIN && iid <= INT16_MAX &&
           Hmi_Items_get_item(static_cast<T_Hmi_item_id>(iid), &item) == e_err_ok && item.type == tid &&
           Hmi_Session_may_change(slot_of(req), item.id);
}

// An enumeration's value, besides, must be one its input page offers the session.
bool may_set_enum(const cgi_request* req, int tid, int iid, b32_t value) {
    return may_set(req, tid, iid) &&
           Hmi_Session_may_set_enum(slot_of(req), static_cast<T_Hmi_item_id>(iid), value);
}

int refused(const cgi_request* req, int tid, int iid) {
    log_warning_("WUI:[%d] %d.%d refused: no access (%s)\n", req->session, tid, iid, "wui_set_ajax");
    return e_err_failure;
}

// The client goes to the item that a model named (page 0); a pop-up is marked as raised for
// the session, so that the gate shows it.
void relay_to(cgi_request* req, const T_Hmi_item& item) {
    if (item.type == e_item_type_popup_menu) {
        Hmi_Session_allow_popup(slot_of(req), item.id);
    }
    wui_event_relay(req, item.type, item.id, 0, 1);
}

void after_set(cgi_request* req, err_code_t rc, const T_Hmi_item& error_item) {
    if (rc == e_err_ok) {
        wui_event_back(req);
    } else {
        relay_to(req, error_item);
    }
}

T_Hmi_item popup_item(T_Hmi_item_id id) {
    T_Hmi_item item{};
    Hmi_Items_get_item(id, &item);
    return item;
}

std::string cut(const std::string& s, size_t chars) {
    return s.substr(0, chars);
}

// ---- Value setters --------------------------------------------------------------------------

// Calls set(slot, iid, value text, error item) for every iid with a "value" the session may
// set, then the family rule. Stops at the first refusal.
bool bitfield_allowed(const cgi_request* req, int tid, int iid, const std::string& v);

template <typename F> int set_each_value(cgi_request* req, const T_tid_group& g, F set, bool enumeration = false) {
    if (!logged_in(req)) {
        return 113;
    }
    for (const T_iid_group& i : g.iids) {
        const std::string* v = i.get("value");
        if (v == nullptr) {
            continue;
        }
        if (enumeration ? !bitfield_allowed(req, g.tid, i.iid, *v) : !may_set(req, g.tid, i.iid)) {
            return refused(req, g.tid, i.iid);
        }
        T_Hmi_item error_item{};
        const err_code_t rc = set(slot_of(req), static_cast<T_Hmi_item_id>(i.iid), *v, &error_item);
        after_set(req, rc, error_item);
    }
    return 0;
}

int set_num(cgi_request* req, const T_tid_group& g) {
    return set_each_value(req, g, [](s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
        T_Hmi_Num_descriptor d{};
        const err_code_t rc = Hmi_Num_get_descriptor(iid, &d);
        if (rc != e_err_ok) {
            return rc;
        }
        // Only the item's own format: "7,35" or "7.3abc" is no pH value, and is refused
        // rather than stored as the part that could be read.
        if (!wui_number_text(v, d.decimals)) {
            *e = popup_item(e_popup_invalid_value);
            return e_err_range;
        }
        s32_t value = 0;
        str2int(&value, v.c_str(), d.decimals);
        // Beyond what a number item holds: refused like any value past its limits, never
        // stored as the nearest edge (an item whose limit is that edge would take it).
        if (value > INT16_MAX || value < INT16_MIN) {
            *e = {value > INT16_MAX ? e_popup_value_too_large : e_popup_value_too_small,
                  e_item_type_popup_menu, e_param_class_invalid, 0};
            return e_err_range;
        }
        return Hmi_Num_set_value(slot, iid, static_cast<s16_t>(value), e);
    });
}

b32_t bitfield_of(const std::string& v) {
    return static_cast<b32_t>(std::strtoul(v.c_str(), nullptr, 10));
}

err_code_t set_bitfield(s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
    return Hmi_Enum_set_value_bitfield(slot, iid, bitfield_of(v), e);
}

bool bitfield_allowed(const cgi_request* req, int tid, int iid, const std::string& v) {
    return may_set_enum(req, tid, iid, bitfield_of(v));
}

// A cyclic step button: the one selected option moves on by n; past the last it starts again
// at the first. n comes from the client and is clamped, so no shift is out of range. The new
// value is the caller's to check before it is set.
bool stepped_enum(s16_t slot, T_Hmi_item_id iid, long n, b32_t* p_value) {
    T_Hmi_Enum_descriptor d{};
    T_Hmi_Enum_type_descriptor td{};
    if (Hmi_Enum_get_descriptor(slot, iid, &d) != e_err_ok ||
        Hmi_Enum_get_type_descriptor(iid, d.type, &td) != e_err_ok) {
        return false;
    }
    const long shift = std::clamp(n, 0L, 32L);
    const unsigned long long moved = static_cast<unsigned long long>(d.value) << shift;
    const unsigned long long limit = td.no_of_options >= 32 ? 1ULL << 32 : 1ULL << td.no_of_options;
    *p_value = moved == 0 || moved >= limit ? 1u : static_cast<b32_t>(moved);
    return true;
}

int set_enum_1(cgi_request* req, const T_tid_group& g) {
    if (!logged_in(req)) {
        return 113;
    }
    for (const T_iid_group& i : g.iids) {
        const std::string* step = i.get("0");
        if (step != nullptr) {
            const auto iid = static_cast<T_Hmi_item_id>(i.iid);
            b32_t value = 0;
            if (!may_set(req, g.tid, i.iid) ||
                !stepped_enum(slot_of(req), iid, std::strtol(step->c_str(), nullptr, 10), &value) ||
                !may_set_enum(req, g.tid, i.iid, value)) {
                return refused(req, g.tid, i.iid);
            }
            T_Hmi_item e{};
            Hmi_Enum_set_value_bitfield(slot_of(req), iid, value, &e);
        }
    }
    return set_each_value(req, g, set_bitfield, true);
}

int set_enum_x(cgi_request* req, const T_tid_group& g) {
    return set_each_value(req, g, set_bitfield, true);
}

// Button sets answer no event; a refused value stops at once.
int set_enum_b(cgi_request* req, const T_tid_group& g) {
    if (!logged_in(req)) {
        return 113;
    }
    for (const T_iid_group& i : g.iids) {
        const std::string* v = i.get("value");
        if (v == nullptr) {
            continue;
        }
        if (!bitfield_allowed(req, g.tid, i.iid, *v)) {
            return refused(req, g.tid, i.iid);
        }
        T_Hmi_item e{};
        if (set_bitfield(slot_of(req), static_cast<T_Hmi_item_id>(i.iid), *v, &e) != e_err_ok) {
            return 255;
        }
    }
    return 0;
}

int set_text(cgi_request* req, const T_tid_group& g) {
    return set_each_value(req, g, [](s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
        return Hmi_Text_set_value(slot, iid, cut(v, c_text_chars).c_str(), e);
    });
}

int set_phone(cgi_request* req, const T_tid_group& g) {
    return set_each_value(req, g, [](s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
        return Hmi_Phone_No_set_value(slot, iid, cut(v, c_text_chars).c_str(), e);
    });
}

// Whether text has digits where pattern has '9' and the same character elsewhere.
bool has_shape(const std::string& text, std::string_view pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); i++) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

u16_t field(const std::string& text, size_t at, size_t chars) {
    return static_cast<u16_t>(std::atoi(text.substr(at, chars).c_str()));
}

// "hh:mm" or "hh:mm:ss"; any other shape is refused with the time pop-up.
int set_time(cgi_request* req, const T_tid_group& g) {
    return set_each_value(req, g, [](s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
        if (!has_shape(v, "99:99") && !has_shape(v, "99:99:99")) {
            *e = popup_item(e_popup_invalid_time);
            return e_err_failure;
        }
        const clock_time_t t = {field(v, 0, 2), field(v, 3, 2), v.size() > 5 ? field(v, 6, 2) : u16_t{0}};
        return Hmi_Time_set_value(slot, iid, &t, e);
    });
}

// "dd.mm.yyyy"; any other shape is refused with the date pop-up.
int set_date(cgi_request* req, const T_tid_group& g) {
    return set_each_value(req, g, [](s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
        if (!has_shape(v, "99.99.9999")) {
            *e = popup_item(e_popup_invalid_date);
            return e_err_failure;
        }
        const date_t d = {field(v, 0, 2), field(v, 3, 2), field(v, 6, 4)};
        return Hmi_Date_set_value(slot, iid, &d, e);
    });
}

int set_code(cgi_request* req, const T_tid_group& g) {
    if (!logged_in(req)) {
        return 113;
    }
    for (const T_iid_group& i : g.iids) {
        const std::string* code = i.get("code");
        if (code == nullptr) {
            continue;
        }
        // The code field belongs to the access menu: only the session on it enters a code.
        if (current_page(req).tid != e_item_type_access_menu) {
            return refused(req, g.tid, i.iid);
        }
        T_Hmi_item show{};
        std::string text = cut(*code, c_text_chars);
        const err_code_t rc =
            Hmi_Access_Menu_validate(slot_of(req), static_cast<T_Hmi_item_id>(i.iid), text.c_str(), &show);
        explicit_bzero(text.data(), text.size());
        if (rc == e_err_ok) {
            cgi_item_st access{};
            cgi_session_history_stack_pop(req->session, &access);
        }
        relay_to(req, show);
    }
    return set_each_value(req, g, [](s16_t slot, T_Hmi_item_id iid, const std::string& v, T_Hmi_item* e) {
        return Hmi_Code_set_value(slot, iid, cut(v, c_text_chars).c_str(), e);
    });
}

int set_message(cgi_request* req, const T_tid_group& g) {
    if (!logged_in(req)) {
        return 113;
    }
    int rc = 0;
    for (const T_iid_group& i : g.iids) {
        if (i.get("0") == nullptr) {
            continue;
        }
        const auto iid = static_cast<T_Hmi_item_id>(i.iid);
        E_Hmi_Enum_value_id level = e_enum_val_user_level_5;
        if (Hmi_Message_get_function_level(iid, &level) != e_err_ok || !may_use(req, g.tid, i.iid, level)) {
            return refused(req, g.tid, i.iid);
        }
        T_Hmi_request request{};
        rc = Hmi_Message_call_function(slot_of(req), iid, &request);
        if (rc == e_err_ok) {
            wui_event_transition(req, &request);
        }
    }
    return rc;
}

int set_login(cgi_request* req, const T_tid_group& g) {
    std::string user, pass;
    for (const T_iid_group& i : g.iids) {
        if (const std::string* u = i.get("user")) {
            user = cut(*u, c_text_chars);
        }
        if (const std::string* p = i.get("pass")) {
            pass = cut(*p, c_text_chars);
        }
    }
    T_Hmi_item popup{};
    const err_code_t rc = Hmi_Login_Menu_check_input(slot_of(req), user.c_str(), pass.c_str(), &popup);
    explicit_bzero(pass.data(), pass.size());
    if (rc != e_err_ok) {
        relay_to(req, popup);
        return rc;
    }
    // A new id for the logged-in session: an id handed to someone before the login (a fixed
    // one) is worth nothing after it. The window loads anew with it at the first menu.
    if (cgi_session_renew_id(req->session) != 0) {
        return 255;
    }
    cgi_session[req->session].stat = 1;
    req->renewed = 1;
    T_Hmi_item first{};
    const err_code_t first_rc = Hmi_get_first_menu(slot_of(req), &first);
    cgi_session_history_stack_push(req->session, first.type, first.id, 0);
    T_Hmi_item window{};
    Hmi_get_hotkey_window(slot_of(req), &window);
    wui_event_relay(req, window.type, window.id, 0, 1);
    return first_rc;
}

// ---- Command words --------------------------------------------------------------------------

// A function button of the page the session is on; a standard or HTML menu's only when the
// menu carries it and the session has the menu's access and level.
// Whether a menu's descriptor carries the function button: a press counts only for a button
// of the page it came from.
template <typename D> bool carries(const D& d, T_Hmi_item_id fid) {
    const size_t n = std::min<size_t>(d.no_of_functions, std::size(d.function));
    return std::any_of(d.function, d.function + n, [&](const T_Hmi_item& f) { return f.id == fid; });
}

int call_function(cgi_request* req, const cgi_item_st& page, int function) {
    const s16_t slot = slot_of(req);
    const auto menu = static_cast<T_Hmi_item_id>(page.iid);
    const auto fid = static_cast<T_Hmi_item_id>(function);
    T_Hmi_request request{};
    err_code_t rc = e_err_range;
    switch (page.tid) {
    case e_item_type_standard_menu: {
        T_Hmi_Standard_Menu_descriptor d{};
        const bool carried = Hmi_Standard_Menu_get_descriptor(slot, menu, &d) == e_err_ok && carries(d, fid);
        if (!carried || !may_use(req, page.tid, page.iid)) {
            return refused(req, e_item_type_menu_function, function);
        }
        rc = Hmi_Standard_Menu_call_function(slot, menu, fid, &request);
        break;
    }
    case e_item_type_html_menu:
    case e_item_type_url: {
        T_Hmi_Html_Menu_descriptor d{};
        const bool carried = Hmi_Html_Menu_get_descriptor(slot, menu, &d) == e_err_ok && carries(d, fid);
        if (!carried || !may_use(req, page.tid, page.iid)) {
            return refused(req, e_item_type_menu_function, function);
        }
        rc = Hmi_Html_Menu_call_function(slot, menu, fid, &request);
        break;
    }
    case e_item_type_popup_menu:
        // The pop-up module runs a button only on the pop-up the session is shown, one of its
        // own buttons, at the level of the menu that raised it.
        rc = Hmi_Popup_Menu_call_function(slot, menu, fid, &request);
        if (rc == e_err_ok && request.type == e_request_menu_transition) {
            cgi_item_st popup{};
            cgi_session_history_stack_pop(req->session, &popup);
        }
        break;
    default:
        return 0;
    }
    if (rc == e_err_ok) {
        wui_event_transition(req, &request);
    }
    return 0;
}

// The first menu reported as popped and pushed, so that the page shown next can go back to it.
void push_first_menu(cgi_request* req) {
    T_Hmi_item first{};
    Hmi_get_first_menu(slot_of(req), &first);
    Hmi_Session_set_popped_menu(slot_of(req), &first);
    cgi_session_history_stack_push(req->session, first.type, first.id, 0);
}

int go_to_menu(cgi_request* req, err_code_t (*get)(s16_t, T_Hmi_item*)) {
    T_Hmi_item menu{};
    if (get(slot_of(req), &menu) != e_err_ok) {
        return 255;
    }
    push_first_menu(req);
    wui_event_relay(req, menu.type, menu.id, 0, 1);
    return 0;
}

int command(cgi_request* req, int iid, const std::string& word) {
    const s16_t slot = slot_of(req);
    const cgi_item_st page = current_page(req);
    const bool sequence = page.tid == e_item_type_menu_sequence;
    const bool hotkeys = Hmi_Session_allow_hotkey(slot) == TRUE;
    if (word == "abort" || word == "ok") {
        if (word == "abort" && sequence) {
            Hmi_Session_menu_in_sequence_done(slot, 0);
        }
        wui_event_back(req);
        return 0;
    }
    if (word == "help") {
        if (!hotkeys) {
            return 34;
        }
        if (page.tid != e_item_type_help_menu && page.tid != e_item_type_popup_menu) {
            wui_event_relay(req, e_item_type_help_menu, page.iid, 0, 1);
        }
        return 0;
    }
    // Everything else changes state or leaves the pages open to anyone.
    if (!logged_in(req)) {
        return 113;
    }
    if (word == "logout") {
        // The session ends here, its slot free for the next client; the panel stays logged in.
        if (req->session == 0) {
            return 0;
        }
        log_info_("WUI:[%d] logout (%s)\n", req->session, "wui_set_ajax");
        cgi_session_remove(req->session);
        T_Hmi_item window{};
        Hmi_get_hotkey_window(0, &window);
        wui_event_relay(req, window.type, window.id, 0, 1);
        return 113;
    }
    if (word == "apply") {
        if (sequence) {
            Hmi_Session_menu_in_sequence_done(slot, 1);
        }
        wui_event_back(req);
    } else if (word == "function") {
        return call_function(req, page, iid);
    } else if (word == "menu" || word == "home" || word == "mode") {
        if (!hotkeys) {
            return 34;
        }
        if (word == "home") {
            return go_to_menu(req, Hmi_get_home_menu);
        }
        if (word == "mode") {
            return go_to_menu(req, Hmi_get_mode_menu);
        }
        T_Hmi_item root{};
        if (Hmi_get_root_menu(slot, &root) != e_err_ok) {
            return 255;
        }
        push_first_menu(req);
        if (req->tid == root.type && req->iid == root.id) {
            cgi_session_history_stack_push(req->session, root.type, root.id, 0);
            Hmi_togle_background(slot);
        }
        wui_event_relay(req, root.type, root.id, 0, 1);
    } else if (word == "esc") {
        wui_event_esc(req);
    } else if (word == "prev") {
        cgi_item_st e{};
        cgi_session_history_stack_pop(req->session, &e);
        cgi_session_history_stack_pop(req->session, &e);
        wui_event_relay(req, e.tid, e.iid, e.pid, 1);
    } else if (word == "next") {
        if (sequence) {
            Hmi_Session_menu_in_sequence_done(slot, 2);
        }
        wui_event_relay(req, page.tid, page.iid, page.pid + 1, 1);
    }
    return 0;
}

int set_function(cgi_request* req, const T_tid_group& g) {
    for (const T_iid_group& i : g.iids) {
        const std::string* word = i.get("0");
        if (word == nullptr) {
            continue;
        }
        const int rc = command(req, i.iid, *word);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

int set_graph(cgi_request* req, const T_tid_group& g) {
    if (!logged_in(req)) {
        return 113;
    }
    for (const T_iid_group& i : g.iids) {
        if (const std::string* v = i.get("state"); v != nullptr) {
            Hmi_Graph_Menu_set_graph_button_state(slot_of(req), static_cast<u16_t>(std::strtoul(v->c_str(), nullptr, 10)));
        } else if (const std::string* s = i.get("scroll"); s != nullptr) {
            Hmi_Graph_Menu_scroll(slot_of(req),
                                  static_cast<E_Hmi_Graph_Menu_scroll_type>(std::strtol(s->c_str(), nullptr, 10)));
        }
    }
    return 0;
}

// A touch of the calibration's current target, from the panel's session on the calibration
// page only: it reads the panel and ends by restarting the panel's display.
int set_tscalib(cgi_request* req, const T_tid_group& g) {
    if (!logged_in(req)) {
        return 113;
    }
    for (const T_iid_group& i : g.iids) {
        const std::string* v = i.get("value");
        if (v == nullptr) {
            continue;
        }
        T_Hmi_item page{};
        T_Hmi_item item{};
        if (!wui_on_panel(req->session) || Hmi_Session_get_current_menu(slot_of(req), &page) != e_err_ok ||
            page.type != e_item_type_tscalib_input || i.iid != e_tscalib_val ||
            Hmi_Items_get_item(e_tscalib_val, &item) != e_err_ok || item.type != g.tid) {
            return refused(req, g.tid, i.iid);
        }
        T_Hmi_item popup{};
        const auto a = static_cast<s16_t>(std::clamp(std::strtol(v->c_str(), nullptr, 10), -32768L, 32767L));
        const err_code_t rc = Hmi_Tscalib_set_value(e_tscalib_val, a, 0, &popup);
        if (rc == e_err_ok) {
            wui_event_back(req);
        } else if (rc == e_err_failure) {
            relay_to(req, popup);
        }
    }
    return 0;
}

typedef int (*T_setter)(cgi_request* req, const T_tid_group& g);

T_setter setter_of(int tid) {
    switch (tid) {
    case e_item_type_login_menu:
        return set_login;
    case e_item_type_graph_menu:
        return set_graph;
    case e_item_type_menu_function:
    case e_item_type_hotkey_window:
        return set_function;
    case e_item_type_num:
        return set_num;
    case e_item_type_enum_1:
        return set_enum_1;
    case e_item_type_enum_x:
        return set_enum_x;
    case e_item_type_text:
    case e_item_type_ip:
        return set_text;
    case e_item_type_time:
        return set_time;
    case e_item_type_date:
        return set_date;
    case e_item_type_code:
        return set_code;
    case e_item_type_phone_no:
        return set_phone;
    case e_item_type_message:
        return set_message;
    case e_item_type_enum_button_set:
        return set_enum_b;
    case e_item_type_tscalib:
        return set_tscalib;
    default:
        return nullptr;
    }
}

// ---- Getters --------------------------------------------------------------------------------

typedef int (*T_getter)(int slot, int iid, c8_t* buf);

bool is(const c8_t* buf, const c8_t* name) {
    return std::strcmp(buf, name) == 0;
}

void put(c8_t* buf, std::string_view text) {
    const size_t n = std::min(text.size(), c_value_chars - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

T_Hmi_item_id id_of(int iid) {
    return static_cast<T_Hmi_item_id>(std::clamp(iid, INT16_MIN, INT16_MAX));
}

int get_button(int slot, int iid, c8_t* buf) {
    T_Hmi_Standard_Menu_name name = ""; // the live name: escaped user text and suffix
    const err_code_t rc = Hmi_Standard_Menu_get_name(static_cast<s16_t>(slot), id_of(iid), name, FALSE);
    put(buf, name);
    return rc;
}

int get_status_dos(int slot, int iid, c8_t* buf) {
    T_Hmi_Home_Menu_dos_status_box b{};
    const err_code_t rc = Hmi_Home_Menu_get_dosing_status_box(static_cast<s16_t>(slot), id_of(iid), &b);
    if (rc != e_err_ok) {
        return rc;
    }
    if (is(buf, "state")) {
        std::snprintf(buf, c_value_chars, "%d", b.dos_icon_state);
    } else if (is(buf, "level")) {
        std::snprintf(buf, c_value_chars, "%d", b.level_icon_state);
    } else if (is(buf, "mode")) {
        put(buf, b.mode);
    } else if (is(buf, "value")) {
        if (!b.dos_flag) {
            return 255;
        }
        if (iid == e_box_dos_o2) {
            std::snprintf(buf, c_value_chars, "%s %d.%d %s", b.dos_type, b.dos_rate / 10, b.dos_rate % 10,
                          b.unit);
        } else if (b.dos_rate < 0) {
            std::snprintf(buf, c_value_chars, "%s", b.dos_type);
        } else {
            std::snprintf(buf, c_value_chars, "%s %d%s", b.dos_type, b.dos_rate, b.unit);
        }
    }
    return 0;
}

int get_box_html(int slot, int iid, c8_t* buf) {
    T_Hmi_Home_Menu_html_box b{};
    const err_code_t rc = Hmi_Home_Menu_get_html_box(static_cast<s16_t>(slot), id_of(iid), &b);
    if (rc == e_err_ok) {
        put(buf, b.html);
    }
    return rc;
}

int get_addon_switch(int slot, int iid, c8_t* buf) {
    T_Hmi_Home_Menu_box_addon_switch b{};
    const err_code_t rc = Hmi_Home_Menu_get_box_addon_switch(static_cast<s16_t>(slot), id_of(iid), &b);
    if (rc != e_err_ok) {
        return rc;
    }
    if (is(buf, "opmode")) {
        std::snprintf(buf, c_value_chars, "%d", b.mode_icon_state);
    } else if (is(buf, "status")) {
        std::snprintf(buf, c_value_chars, "%d", b.status_icon_state);
    } else if (is(buf, "value")) {
        put(buf, b.label);
    } else {
        buf[0] = '\0';
    }
    return 0;
}

// A colour's style class; 255 while no class table is linked.
int put_color(c8_t* buf, E_Hmi_colour colour) {
    const c8_t* name = wui_css_color(colour);
    if (name == nullptr) {
        return 255;
    }
    put(buf, name);
    return 0;
}

s32_t num_value(const T_Hmi_item& item, u16_t* p_decimals = nullptr) {
    s16_t v = 0;
    u16_t d = 0;
    Hmi_Num_get_value(item.id, &v, &d);
    if (p_decimals != nullptr) {
        *p_decimals = d;
    }
    return v;
}

// The keys both measurement boxes share: colours, small values and their icon states.
int get_box_common(c8_t* buf, E_Hmi_colour text_colour, const T_Hmi_Home_Menu_small_values& sv) {
    if (is(buf, "color")) {
        return put_color(buf, text_colour);
    }
    for (int k = 0; k < HMI_HOME_SMALL_VALUES && k < 2; k++) {
        const std::string n = std::to_string(k + 1);
        if (buf == "text" + n) {
            std::string text = sv.small_value_icon[k][0] != '\0' ? "&nbsp;&nbsp;&nbsp;" : "";
            if (sv.small_value[k].id != e_no_item) {
                u16_t decimals = 0;
                const s32_t v = num_value(sv.small_value[k], &decimals);
                c8_t number[48];
                num2str(number, sizeof number, v, decimals);
                text += number;
            }
            put(buf, text + sv.small_value_text[k]);
            return 0;
        }
        if (buf == "color" + n) {
            return put_color(buf, sv.small_value_text_colour[k]);
        }
        if (buf == "state" + n) {
            std::snprintf(buf, c_value_chars, "%d", sv.small_value_icon_state[k]);
            return 0;
        }
    }
    return 0; // any other name is sent as it stands
}

// The box descriptor a poll fetched last, per box kind: a following key of the same poll for
// the same box uses it again.
template <typename B> struct T_kept_box {
    B box{};
    int iid = 0;
};
T_kept_box<T_Hmi_Home_Menu_measurement_box> s_measure;
T_kept_box<T_Hmi_Home_Menu_measurement_box_o2> s_o2;

template <typename B, typename F> err_code_t fetch_box(int slot, int iid, T_kept_box<B>& kept, F fetch) {
    auto& r = cgi_session[slot].recycler;
    if (r.reuse == 1 && r.iid == iid && kept.iid == iid) {
        return e_err_ok;
    }
    const err_code_t rc = fetch(static_cast<s16_t>(slot), id_of(iid), &kept.box);
    kept.iid = rc == e_err_ok ? iid : 0;
    r.iid = iid;
    r.reuse = rc == e_err_ok ? 1 : 0;
    return rc;
}

int get_measure(int slot, int iid, c8_t* buf) {
    const err_code_t rc = fetch_box(slot, iid, s_measure, Hmi_Home_Menu_get_measurement_box);
    if (rc != e_err_ok) {
        return rc;
    }
    const T_Hmi_Home_Menu_measurement_box& b = s_measure.box;
    if (is(buf, "pointer")) {
        const double position =
            wui_gauge_pointer(num_value(b.lower_alarm), num_value(b.upper_alarm), num_value(b.value));
        std::snprintf(buf, c_value_chars, "%.0f", position);
        return 0;
    }
    if (is(buf, "color")) {
        E_Hmi_colour colour = e_colour_white;
        Hmi_Home_Menu_get_measurement_box_text_colour(b.this_.id, &colour);
        return put_color(buf, colour);
    }
    return get_box_common(buf, b.text_colour, b.small);
}

int get_o2(int slot, int iid, c8_t* buf) {
    const err_code_t rc = fetch_box(slot, iid, s_o2, Hmi_Home_Menu_get_measurement_box_o2);
    if (rc != e_err_ok) {
        return rc;
    }
    const T_Hmi_Home_Menu_measurement_box_o2& b = s_o2.box;
    if (is(buf, "pointer")) {
        const double lo = num_value(b.min), hi = num_value(b.max), v = num_value(b.value_graph);
        // Equal limits leave no scale: the pointer rests at 0.
        const double span = hi > lo ? hi - lo : lo - hi;
        const double share = v < lo ? 0 : std::min(v, hi) - lo;
        std::snprintf(buf, c_value_chars, "%.0f", span > 0 ? share * 100 / span : 0.0);
        return 0;
    }
    return get_box_common(buf, b.text_colour, b.small);
}

int get_addon_value(int slot, int iid, c8_t* buf) {
    T_Hmi_Home_Menu_box_addon_value b{};
    const err_code_t rc = Hmi_Home_Menu_get_box_addon_value(static_cast<s16_t>(slot), id_of(iid), &b);
    if (rc != e_err_ok) {
        return rc;
    }
    if (is(buf, "color")) {
        return put_color(buf, b.text_colour);
    }
    buf[0] = '\0';
    return 0;
}

int get_num(int, int iid, c8_t* buf) {
    T_Hmi_Num_descriptor d{};
    const err_code_t rc = Hmi_Num_get_descriptor(id_of(iid), &d);
    if (rc != e_err_ok) {
        return rc;
    }
    if (!is(buf, "value")) {
        return 255;
    }
    num2str(buf, c_value_chars, d.value, d.decimals);
    return 0;
}

int get_enum(int slot, int iid, c8_t* buf) {
    T_Hmi_Enum_descriptor d{};
    const err_code_t rc = Hmi_Enum_get_descriptor(static_cast<s16_t>(slot), id_of(iid), &d);
    if (rc != e_err_ok) {
        return rc;
    }
    if (is(buf, "opmode")) {
        const int lowest = d.value == 0 ? 25 : std::min(__builtin_ctz(d.value), 24);
        std::snprintf(buf, c_value_chars, "-%u", 60u * static_cast<unsigned>(lowest));
    } else if (is(buf, "icon")) {
        const c8_t* icon = "pixel.png";
        T_Hmi_Enum_type_descriptor td{};
        if (d.value != 0) {
            const int lowest = __builtin_ctz(d.value);
            if (Hmi_Enum_get_type_descriptor(id_of(iid), d.type, &td) != e_err_ok ||
                lowest >= td.no_of_options) {
                return 255;
            }
            icon = wui_css_png(td.option[lowest].icon);
        } else {
            icon = wui_css_png(icon);
        }
        if (icon == nullptr) {
            return 255;
        }
        put(buf, icon);
    } else if (is(buf, "value")) {
        std::snprintf(buf, c_value_chars, "%lu", static_cast<unsigned long>(d.value));
    } else {
        string_100_t name = "";
        const err_code_t name_rc = Hmi_Enum_get_value_name(id_of(iid), 0, TRUE, name);
        put(buf, name);
        return name_rc;
    }
    return 0;
}

int get_text(int, int iid, c8_t* buf) {
    T_Hmi_Text_descriptor d{};
    const err_code_t rc = Hmi_Text_get_descriptor(id_of(iid), &d);
    if (rc == e_err_ok) {
        put(buf, d.hide_value ? "********" : d.value);
    }
    return rc;
}

int get_tscalib(int, int iid, c8_t* buf) {
    T_Hmi_tscalib_sample v{};
    const err_code_t rc = Hmi_Tscalib_get_value(id_of(iid), &v);
    std::snprintf(buf, c_value_chars, "%d:%d:%d", v.index, v.x, v.y);
    return rc;
}

int get_time(int, int iid, c8_t* buf) {
    if (is(buf, "now")) {
        clock_time_t t{};
        wui_controller_time(&t);
        std::snprintf(buf, c_value_chars, "%02d:%02d", t.h, t.min);
        return 0;
    }
    T_Hmi_Time_descriptor d{};
    const err_code_t rc = Hmi_Time_get_descriptor(id_of(iid), &d);
    if (rc != e_err_ok) {
        return rc;
    }
    if (!is(buf, "value")) {
        return 255;
    }
    if (d.use_seconds) {
        std::snprintf(buf, c_value_chars, "%02d:%02d:%02d", d.value.h, d.value.min, d.value.s);
    } else {
        std::snprintf(buf, c_value_chars, "%02d:%02d", d.value.h, d.value.min);
    }
    return 0;
}

int get_date(int, int iid, c8_t* buf) {
    date_t v{};
    if (is(buf, "now")) {
        wui_controller_date(&v);
    } else {
        T_Hmi_Date_descriptor d{};
        const err_code_t rc = Hmi_Date_get_descriptor(id_of(iid), &d);
        if (rc != e_err_ok) {
            return rc;
        }
        if (!is(buf, "value")) {
            return 255;
        }
        v = d.value;
    }
    std::snprintf(buf, c_value_chars, "%02d.%02d.%04d", v.d, v.m, v.y);
    return 0;
}

int get_message(int, int iid, c8_t* buf) {
    T_Hmi_Message_descriptor d{};
    const err_code_t rc = Hmi_Message_get_descriptor(id_of(iid), &d);
    if (rc == e_err_ok) {
        put(buf, d.function_active ? "1" : "0");
    }
    return rc;
}

int get_textline(int, int iid, c8_t* buf) {
    T_Hmi_Textline_descriptor d{};
    const err_code_t rc = Hmi_Textline_get_descriptor(id_of(iid), &d);
    if (rc == e_err_ok) {
        put(buf, d.text);
    }
    return rc;
}

// A label inside a quoted string of the graph literal.
void append_quoted(std::string* out, const c8_t* text) {
    out->push_back('"');
    for (const c8_t* c = text; *c != '\0'; c++) {
        if (*c == '"' || *c == '\\') {
            out->push_back('\\');
        }
        if (static_cast<unsigned char>(*c) >= 0x20) {
            out->push_back(*c);
        }
    }
    out->push_back('"');
}

// The chart as the graph page reads it: an object literal in parentheses.
int get_graph(int slot, int iid, c8_t* buf) {
    static T_Hmi_Graph_Menu_graph_descriptor d;
    if (buf != nullptr && std::strcmp(buf, "graph") != 0) {
        return 7;
    }
    d = {};
    if (Hmi_Graph_Menu_get_graph_descriptor(static_cast<s16_t>(slot), id_of(iid), &d) != e_err_ok) {
        return 7;
    }
    const T_Hmi_Graph_Menu_picture& p = d.picture;
    std::string o = "({type:" + std::to_string(p.type) + ",comment:[";
    append_quoted(&o, p.comment.left);
    o += ",";
    append_quoted(&o, p.comment.midle);
    o += ",";
    append_quoted(&o, p.comment.right);
    o += "],color:[";
    for (s32_t c : {d.graph1_colour, d.graph2_colour, d.alarm_limit_colour, d.on_off_colour}) {
        o += std::string("\"") + wui_css_color(c) + (c == d.on_off_colour ? "\"]," : "\",");
    }
    o += "grid:{x:[";
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_X_TICKS && p.grid.x[i].pos >= 0; i++) {
        o += (i > 0 ? ",[" : "[") + std::to_string(p.grid.x[i].pos) + ",";
        append_quoted(&o, p.grid.x[i].label);
        o += "]";
    }
    o += "],y:[";
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_Y_TICKS && p.grid.y[i].pos >= 0; i++) {
        o += (i > 0 ? ",[" : "[") + std::to_string(p.grid.y[i].pos) + ",";
        append_quoted(&o, p.grid.y[i].label[0]);
        o += ",";
        append_quoted(&o, p.grid.y[i].label[1]);
        o += "]";
    }
    o += "],z:[";
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_BANDS && p.grid.z[i].mask >= 0; i++) {
        o += (i > 0 ? ",[" : "[") + std::to_string(p.grid.z[i].mask) + ",";
        append_quoted(&o, p.grid.z[i].label[0]);
        o += ",";
        append_quoted(&o, p.grid.z[i].label[1]);
        o += "]";
    }
    const s32_t n = std::clamp<s32_t>(p.datapoints, 0, HMI_GRAPH_NO_OF_POINTS);
    o += "]},data:{x:[";
    for (s32_t k = 0; k < n; k++) {
        o += (k > 0 ? "," : "") + std::to_string(p.data[k].x);
    }
    o += "],y:[";
    for (s16_t series = 0; series < 3; series++) {
        o += series > 0 ? ",[" : "[";
        for (s32_t k = 0; k < n; k++) {
            if (k > 0) {
                o += ",";
            }
            if (p.data[k].y[series] >= 0) {
                o += std::to_string(p.data[k].y[series]);
            }
        }
        o += "]";
    }
    o += "],z:[";
    for (s32_t k = 0; k < n; k++) {
        o += (k > 0 ? "," : "") + std::to_string(p.data[k].z);
    }
    o += "]}})";
    put(buf, o);
    return 0;
}

T_getter getter_of(int tid) {
    switch (tid) {
    case e_item_type_standard_menu:
        return get_button;
    case e_item_type_graph_menu:
        return get_graph;
    case e_item_type_measurement_box:
        return get_measure;
    case e_item_type_measurement_box_o2:
        return get_o2;
    case e_item_type_box_addon_value:
        return get_addon_value;
    case e_item_type_dos_status_box:
        return get_status_dos;
    case e_item_type_html_box_1x1:
    case e_item_type_html_box_1x2:
    case e_item_type_html_box_2x1:
    case e_item_type_html_box_2x2:
        return get_box_html;
    case e_item_type_num:
        return get_num;
    case e_item_type_enum_1:
    case e_item_type_enum_x:
    case e_item_type_enum_button_set:
        return get_enum;
    case e_item_type_text:
    case e_item_type_ip:
        return get_text;
    case e_item_type_time:
        return get_time;
    case e_item_type_date:
        return get_date;
    case e_item_type_message:
        return get_message;
    case e_item_type_textline:
        return get_textline;
    case e_item_type_box_addon_switch:
        return get_addon_switch;
    case e_item_type_tscalib:
        return get_tscalib;
    default:
        return nullptr;
    }
}

// Whether the value of key is to be sent: new keys and changed values are, each noted in the
// session's change cache.
bool changed(cgi_session_st& s, const c8_t* key, u32_t crc) {
    for (int n = 0; n < CGI_CACHE_MAX && s.cache.data[n].name[0] != '\0'; n++) {
        cgi_cache_entry_st& e = s.cache.data[n];
        if (std::strcmp(e.name, key) == 0) {
            const bool differs = e.crc != crc;
            e.crc = crc;
            return differs;
        }
    }
    const int at = s.cache.ptr >= 0 && s.cache.ptr < CGI_CACHE_MAX ? s.cache.ptr : 0;
    std::snprintf(s.cache.data[at].name, sizeof s.cache.data[at].name, "%s", key);
    s.cache.data[at].crc = crc;
    s.cache.ptr = (at + 1) % CGI_CACHE_MAX;
    return true;
}

void poll(cgi_request* req, const cJSON* get, cJSON* data) {
    cgi_session_st& s = cgi_session[req->session];
    std::array<c8_t, c_value_chars> buf{};
    for (const cJSON* e = get->child; e != nullptr; e = e->next) {
        T_key k;
        if (!cJSON_IsString(e) || !wui_parse_key(e->valuestring, &k)) {
            continue;
        }
        const bool clock = (k.tid == e_item_type_time || k.tid == e_item_type_date) && k.name == "now";
        if (s.stat != 1 && !clock && k.tid != e_item_type_hotkey_window) {
            continue;
        }
        put(buf.data(), k.name);
        int code = 0;
        if (k.tid != e_item_type_hotkey_window) {
            const T_getter getter = getter_of(k.tid);
            code = getter != nullptr ? getter(req->session, k.iid, buf.data()) : 255;
        }
        if (code != 0) {
            continue;
        }
        c8_t key[32];
        std::snprintf(key, sizeof key, "%d.%d.%s", k.tid, k.iid, k.name.c_str());
        const size_t length = std::strlen(buf.data());
        if (changed(s, key, crc32(0, buf.data(), length))) {
            cJSON_AddStringToObject(data, key, buf.data());
        }
    }
}

// The request's body as it came; false when it is missing, too large or short.
bool fetch_body(std::string* body) {
    const c8_t* text = FCGX_GetParam("CONTENT_LENGTH", cgx_request.envp);
    if (text == nullptr) {
        return false;
    }
    c8_t* end = nullptr;
    const long long length = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || length <= 0) {
        return false;
    }
    if (length > WUI_JSON_BODY_MAX) {
        log_warning_("WUI:body of %lld bytes refused (%s)\n", length, "wui_handle_json");
        return false;
    }
    body->assign(static_cast<size_t>(length), '\0');
    const int got = FCGX_GetStr(body->data(), static_cast<int>(length), cgx_request.in);
    return got == length;
}

struct T_prefetched {
    bool fetched = false;
    bool ok = false;
    std::string text;
};
T_prefetched s_prefetched; // request thread only

// The whole body as JSON; nullptr when it is missing, too large, short or not JSON.
cJSON* read_body() {
    T_prefetched body;
    std::swap(body, s_prefetched);
    if (!body.fetched) {
        body.ok = fetch_body(&body.text);
    }
    return body.ok ? cJSON_ParseWithLength(body.text.data(), body.text.size()) : nullptr;
}

} // namespace

void wui_json_prefetch_body() {
    s_prefetched = {};
    if (cgi_request_kind() == e_cgi_type_json) {
        s_prefetched.fetched = true;
        s_prefetched.ok = fetch_body(&s_prefetched.text);
    }
}

void wui_json_forget_body() {
    s_prefetched = {};
}

int wui_set_ajax(cgi_request* req, const cJSON* body) {
    if (body == nullptr) {
        log_info_("wui_write: no valid data received (%s)\n", "wui_set_ajax");
        return 12;
    }
    const cJSON* set = cJSON_GetObjectItemCaseSensitive(body, "set");
    if (set == nullptr || !cJSON_IsObject(set)) {
        return 0;
    }
    bool unusable = false;
    const std::vector<T_tid_group> tree = wui_regroup(set, &unusable);
    if (unusable) {
        // A value that is no text and no number: nothing of the set is done.
        log_info_("wui_write: no valid data received (%s)\n", "wui_set_ajax");
        return 12;
    }
    int rc = 0;
    for (const T_tid_group& g : tree) {
        const T_setter setter = setter_of(g.tid);
        rc = setter != nullptr ? setter(req, g) : 0;
        if (rc != 0) {
            break;
        }
    }
    // A change is acknowledged only once it is on the card; one that did not get there was
    // taken back, and the user is told so.
    if (dataserver_commit() != e_err_ok) {
        relay_to(req, popup_item(e_popup_settings_memory_error));
    }
    return rc;
}

int wui_get_ajax(cgi_request* req, const cJSON* body, cJSON* data) {
    if (body == nullptr) {
        log_warning_("WUI:no valid data received (%s)\n", "wui_get_ajax");
        return 12;
    }
    const cJSON* get = cJSON_GetObjectItemCaseSensitive(body, "get");
    if (get != nullptr && !cJSON_IsArray(get)) {
        return 12;
    }
    if (get != nullptr) {
        cgi_session[req->session].recycler.reuse = 0;
        poll(req, get, data);
    }
    T_Hmi_request request{};
    const err_code_t rc = Hmi_Session_check_for_request(slot_of(req), &request);
    if (rc != e_err_ok) {
        return rc;
    }
    wui_event_transition(req, &request);
    if (request.refresh_background) {
        cgi_session_history_stack_push(req->session, req->tid, req->iid, req->pid);
        T_Hmi_item window{};
        Hmi_get_hotkey_window(slot_of(req), &window);
        wui_event_relay(req, window.type, window.id, 0, 1);
    }
    return 0;
}

namespace {

void write_reply(cJSON* reply) {
    c8_t* text = cJSON_Print(reply);
    if (text != nullptr) {
        FCGX_PutS(text, cgx_request.out);
        cJSON_free(text);
    }
    FCGX_PutS("\n", cgx_request.out);
}

} // namespace

void wui_refuse_json(cgi_request* req) {
    FCGX_PutS(c_json_header, cgx_request.out);
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddObjectToObject(reply, "data");
    cJSON_AddNumberToObject(cJSON_AddObjectToObject(reply, "status"), "code", 113);
    T_Hmi_item window{};
    Hmi_get_hotkey_window(0, &window);
    wui_event_relay(req, window.type, window.id, 0, 1);
    cJSON* event = cJSON_AddObjectToObject(reply, "event");
    cJSON_AddNumberToObject(event, "type", req->event);
    c8_t where[32];
    std::snprintf(where, sizeof where, "%d.%d.%d", req->tid, req->iid, req->pid);
    cJSON_AddStringToObject(event, "data", where);
    write_reply(reply);
    cJSON_Delete(reply);
}

int wui_handle_json(cgi_request* req) {
    FCGX_PutS(c_json_header, cgx_request.out);
    if (req->type != e_cgi_type_json || req->session < 0 || req->session >= CGI_SESSION_MAX) {
        return 10;
    }
    cJSON* body = read_body();
    cJSON* reply = cJSON_CreateObject();
    cJSON* data = cJSON_AddObjectToObject(reply, "data");
    int code = 0;
    if (body == nullptr) {
        log_warning_("WUI:no valid data received (%s)\n", "wui_handle_json");
        code = 101;
    } else {
        code = wui_set_ajax(req, body);
        if (code == 0) {
            code = wui_get_ajax(req, body, data);
        }
    }
    cJSON* status = cJSON_AddObjectToObject(reply, "status");
    cJSON_AddNumberToObject(status, "code", code);
    cJSON* event = cJSON_AddObjectToObject(reply, "event");
    cJSON_AddNumberToObject(event, "type", req->event);
    c8_t where[32];
    std::snprintf(where, sizeof where, "%d.%d.%d", req->tid, req->iid, req->pid);
    cJSON_AddStringToObject(event, "data", where);
    if (req->renewed == 1 && req->session >= 0) {
        // The login's new id: the old one, which others may have seen, is dead.
        cJSON_AddStringToObject(reply, "sid", cgi_session[req->session].sid);
    }
    write_reply(reply);
    cJSON_Delete(reply);
    cJSON_Delete(body);
    return 0;
}
