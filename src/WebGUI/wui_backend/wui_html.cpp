// The page request.
//
// Nothing is done for a page before the session may see it: a session that is not logged in
// is sent to the hotkey window before the session model is asked (so no menu's arrival
// actions run for it), downloads and redirects need a logged-in session with the item's
// level, and what the session model grants is the only page drawn.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_Html_Menu_if.h"
#include "rtc_if.h"
#include "webgui.h"

namespace {

// A link item's address is its row's text in the HTML menus' table; an id that is no link
// item has none (the descriptor would serve another row in its place).
err_code_t link_address(T_Hmi_item_id id, c8_t* address) {
    address[0] = '\0';
    s16_t row = 0;
    T_Hmi_item item{};
    if (html_menu_get_index(id, &row) != e_err_ok || Hmi_Items_get_item(id, &item) != e_err_ok ||
        item.type != e_item_type_url) {
        return e_err_range;
    }
    T_Hmi_Html_Menu_descriptor d{};
    const err_code_t rc = Hmi_Html_Menu_get_descriptor(0, id, &d);
    if (rc == e_err_ok) {
        std::snprintf(address, sizeof(string_1000_t), "%s", d.html);
    }
    return rc;
}

typedef struct T_page_renderer {
    E_Hmi_item_type tid;
    T_wui_renderer draw;
} T_page_renderer;

// The renderer of every page kind; the menu, window and info-frame pages and the input
// pages take their rows here as they are built.
constexpr T_page_renderer c_page_renderers[] = {
    {e_item_type_standard_menu, draw_menu_standard},
    {e_item_type_icon_menu, draw_menu_icon},
    {e_item_type_home_menu, draw_menu_home},
    {e_item_type_eventlog_menu, draw_menu_eventlog},
    {e_item_type_help_menu, draw_menu_help},
    {e_item_type_html_menu, draw_menu_html},
    {e_item_type_url, draw_menu_html},
    {e_item_type_popup_menu, draw_menu_popup},
    {e_item_type_access_menu, draw_menu_access},
    {e_item_type_login_menu, draw_menu_login},
    {e_item_type_graph_menu, draw_menu_graph},
    {e_item_type_info_frame, draw_info_frame},
    {e_item_type_menu_sequence, draw_menu_sequence},
    {e_item_type_num_input, draw_input_num},
    {e_item_type_enum_input, draw_input_enum},
    {e_item_type_time_input, draw_input_time},
    {e_item_type_date_input, draw_input_date},
    {e_item_type_phone_no_input, draw_input_phone},
    {e_item_type_code_input, draw_input_code},
    {e_item_type_text_input, draw_input_text},
    {e_item_type_ipv4_input, draw_input_ipv4},
    {e_item_type_tscalib_input, draw_input_tscalib},
    {e_item_type_hotkey_window, draw_menu_window},
};

T_wui_renderer built_in(s32_t tid) {
    for (const T_page_renderer& r : c_page_renderers) {
        if (r.tid == tid) {
            return r.draw;
        }
    }
    return nullptr;
}

T_wui_renderer s_overrides[e_item_type_count] = {};

T_wui_renderer renderer_of(s32_t tid) {
    if (tid < 0 || tid >= e_item_type_count) {
        return nullptr;
    }
    return s_overrides[tid] != nullptr ? s_overrides[tid] : built_in(tid);
}

// Pages a session that is not logged in may see.
bool open_to_anyone(s32_t tid) {
    return tid == e_item_type_login_menu || tid == e_item_type_popup_menu ||
           tid == e_item_type_hotkey_window || tid == e_item_type_help_menu;
}

bool logged_in(const cgi_request* req) {
    return req->session >= 0 && req->session < CGI_SESSION_MAX && cgi_session[req->session].stat == 1;
}

E_Hmi_Enum_value_id current_level(s16_t slot) {
    E_Hmi_Enum_value_id code_active = e_enum_val_min;
    if (Hmi_Enum_get_value_id(e_enum_code_active, &code_active) == e_err_ok &&
        code_active == e_enum_val_inactive) {
        return e_enum_val_user_level_5; // no access codes in use: every level is open
    }
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    Hmi_Session_get_current_user_level(slot, &level);
    return level;
}

// The level an item or menu asks for over the access type; one that cannot be read asks for
// the most.
E_Hmi_Enum_value_id level_of(const T_Hmi_item& item, E_Hmi_access_type access) {
    E_Hmi_Enum_value_id level = e_enum_val_user_level_5;
    if (Hmi_Items_get_user_level(&item, access, &level) != e_err_ok || level < e_enum_val_user_level_0 ||
        level > e_enum_val_user_level_5) {
        level = e_enum_val_user_level_5;
    }
    return level;
}

// Downloads and redirects hand something out at once: logged in, over a channel the item
// allows, at the level of the item and of the menu the session is on (which prepared it).
bool may_fetch(const cgi_request* req) {
    if (!logged_in(req)) {
        return false;
    }
    const auto slot = static_cast<s16_t>(req->session);
    const auto iid = static_cast<T_Hmi_item_id>(req->iid);
    T_Hmi_item item{};
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    boolean_t allowed = FALSE;
    if (Hmi_Items_get_item(iid, &item) != e_err_ok || item.type != req->tid ||
        Hmi_Session_get_type(slot, &type, &access) != e_err_ok ||
        Hmi_Items_check_access(iid, access, &allowed) != e_err_ok || !allowed) {
        return false;
    }
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(slot, &menu);
    // The session model's setter rule (the item's and its menus' levels, never above the
    // session's maximum), and the level of the menu that prepared it.
    return Hmi_Session_may_change(slot, iid) == TRUE && Hmi_Session_has_level_of(slot, menu.id) == TRUE;
}

// After a refusal or a failed render: the pop-up when the request names one, drawn from its
// own descriptor; for any other id a plain fragment, never what a renderer last held.
void show_popup(cgi_request* req) {
    T_Hmi_item item{};
    T_wui_renderer popup = renderer_of(e_item_type_popup_menu);
    if (Hmi_Items_get_item(static_cast<T_Hmi_item_id>(req->iid), &item) == e_err_ok &&
        item.type == e_item_type_popup_menu && popup != nullptr) {
        cgi_request p = *req;
        p.tid = e_item_type_popup_menu;
        popup(nullptr, &p);
        return;
    }
    wui_draw_not_available(nullptr, req);
}

void clear_cache(int slot) {
    auto& cache = cgi_session[slot].cache;
    std::memset(cache.data, 0, sizeof cache.data);
    cache.ptr = 0;
}

bool has_control_character(const c8_t* text) {
    for (const c8_t* p = text; *p != '\0'; p++) {
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace

err_code_t wui_item_name(s16_t session, T_Hmi_item_id id, c8_t* name) {
    return Hmi_Items_get_name(session, id, name);
}

void wui_controller_time(clock_time_t* p_time) {
    rtc_getTime(p_time);
}

void wui_controller_date(date_t* p_date) {
    rtc_getDate(p_date);
}

T_wui_renderer wui_set_page_renderer(E_Hmi_item_type tid, T_wui_renderer renderer) {
    if (tid < 0 || tid >= e_item_type_count) {
        return nullptr;
    }
    const T_wui_renderer previous = renderer_of(tid);
    s_overrides[tid] = renderer;
    return previous;
}

int wui_draw_not_available(const c8_t* key, void* record) {
    if (key != nullptr) {
        return 0;
    }
    const auto* req = static_cast<const cgi_request*>(record);
    // The id goes back to the client that holds it, so the page it asks for next finds its session.
    const c8_t* sid =
        req->session >= 0 && req->session < CGI_SESSION_MAX ? cgi_session[req->session].sid : "";
    FCGX_FPrintF(cgx_request.out,
                 "<div class=\"not-available\" data-sid=\"%s\" data-page=\"%d.%d.%d\">"
                 "not available</div>\n",
                 sid, req->tid, req->iid, req->pid);
    return 0;
}

err_code_t page_relay(int, cgi_request* req) {
    string_1000_t address = "";
    err_code_t rc = link_address(static_cast<T_Hmi_item_id>(req->iid), address);
    if (rc == e_err_ok && (address[0] == '\0' || has_control_character(address))) {
        rc = e_err_range; // a line break would end the header and start another
    }
    if (rc != e_err_ok) {
        FCGX_PutS("Status: 404 Not Found\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nno address\n",
                  cgx_request.out);
        return rc;
    }
    FCGX_FPrintF(cgx_request.out, "Status: 302 Found\r\nLocation: %s\r\nURI: %s\r\n\r\n", address, address);
    return rc;
}

int wui_handle_html(cgi_request* req) {
    if (req->tid == e_item_type_download || req->tid == e_item_type_url) {
        if (!may_fetch(req)) {
            FCGX_PutS("Status: 403 Forbidden\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nnot allowed\n",
                      cgx_request.out);
            return e_err_range;
        }
        return req->tid == e_item_type_download ? wui_file_download(req) : page_relay(0, req);
    }
    FCGX_PutS(c_page_header, cgx_request.out);
    if (req->session < 0 || req->session >= CGI_SESSION_MAX) {
        wui_draw_not_available(nullptr, req);
        return e_err_range;
    }
    const auto slot = static_cast<s16_t>(req->session);
    if (!logged_in(req) && !open_to_anyone(req->tid)) {
        T_Hmi_item window{};
        Hmi_get_hotkey_window(slot, &window);
        wui_event_relay(req, window.type, window.id, 0, 1);
    } else {
        T_Hmi_item current{};
        Hmi_Session_get_current_menu(slot, &current);
        T_Hmi_item target = {static_cast<T_Hmi_item_id>(req->iid), static_cast<E_Hmi_item_type>(req->tid),
                             e_param_class_no_parameter, static_cast<s16_t>(req->pid)};
        T_Hmi_request answer{};
        const err_code_t rc = Hmi_Session_verify_menu_transition(slot, &current, &target, &answer);
        if (rc != e_err_ok) {
            show_popup(req);
            return rc;
        }
        wui_event_transition(req, &answer);
    }
    clear_cache(slot);
    const T_wui_renderer draw = renderer_of(req->tid);
    const int rc = draw != nullptr ? draw(nullptr, req) : 0;
    if (rc != 0) {
        show_popup(req);
        return rc;
    }
    if (req->tid != e_item_type_hotkey_window && req->tid != e_item_type_info_frame) {
        cgi_session_history_stack_push(slot, req->tid, req->iid, req->pid);
    }
    return 0;
}

E_Hmi_Enum_value_id wui_session_level(s16_t slot) {
    return current_level(slot);
}

E_Hmi_Enum_value_id wui_required_level(const T_Hmi_item& item, E_Hmi_access_type access) {
    return level_of(item, access);
}
