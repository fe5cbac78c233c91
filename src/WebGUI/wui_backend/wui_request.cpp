// Request decoding and web sessions.
//
// There are no cookies: the session id travels in every query string. What a client may do
// follows from its kind, and its kind follows from the socket addresses alone (the Host
// header is the client's to choose). The panel's slot 0 is always logged in, so only a
// loopback client ever reaches it, and a session id is recognised only in its exact form.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Hmi_Log_if.h"
#include "Hmi_Login_if.h"
#include "dataserver_if.h"
#include "webgui.h"
#include "wui_query.h"

namespace {

constexpr std::string_view c_sid_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

long uptime_default() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<long>(ts.tv_sec);
}

boolean_t interface_ipv4_default(const c8_t* interface, c8_t* buffer, u32_t size) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return FALSE;
    }
    boolean_t found = FALSE;
    for (ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
            std::strcmp(a->ifa_name, interface) == 0) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            found = inet_ntop(AF_INET, &in->sin_addr, buffer, size) != nullptr ? TRUE : FALSE;
        }
    }
    freeifaddrs(list);
    return found;
}

err_code_t url_login(s16_t session, const c8_t* user, const c8_t* password) {
    T_Hmi_item popup{};
    return Hmi_Login_Menu_check_url_input(session, user, password, &popup);
}

constexpr T_wui_request_board c_host_board = {uptime_default, interface_ipv4_default};
T_wui_request_board s_board = c_host_board;

bool parse_ipv4(const c8_t* text, u32_t* p_addr) {
    in_addr a{};
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) {
        return false;
    }
    *p_addr = ntohl(a.s_addr);
    return true;
}

// The client's address as IPv4 text where it is one: the IPv6 loopback and IPv4-mapped
// forms name the same clients as their IPv4 text.
void normalise_address(const c8_t* addr, c8_t* out, size_t size) {
    std::string_view a = addr == nullptr ? "" : addr;
    constexpr std::string_view mapped = "::ffff:";
    if (a == "::1") {
        a = "127.0.0.1";
    } else if (a.size() > mapped.size() && a.substr(0, mapped.size()) == mapped &&
               a.find('.') != std::string_view::npos) {
        a.remove_prefix(mapped.size());
    }
    const size_t n = a.size() < size - 1 ? a.size() : size - 1;
    std::memcpy(out, a.data(), n);
    out[n] = '\0';
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Whether the Content-Type's media type (before any parameter) is exactly media: a text that
// merely contains it ("text/plain;application/json", which a page of any site may send
// without asking) is another type.
bool media_type_is(const c8_t* content_type, std::string_view media) {
    if (content_type == nullptr) {
        return false;
    }
    std::string_view t = content_type;
    return same_text_ignoring_case(trimmed(t.substr(0, t.find(';'))), media);
}

// A browser names the page that made a request in Origin: it must be a page of this device
// (the host the browser addressed), or the request came from a foreign page. "null" (a file
// or a sandboxed page) is foreign. No Origin: no browser asked across sites.
bool origin_is_own(const c8_t* origin, const c8_t* host) {
    if (origin == nullptr) {
        return true;
    }
    std::string_view o = trimmed(origin);
    const size_t scheme = o.find("://");
    if (host == nullptr || scheme == std::string_view::npos) {
        return false;
    }
    o.remove_prefix(scheme + 3);
    return !o.empty() && same_text_ignoring_case(o, trimmed(host));
}

void copy_cut(std::string_view s, c8_t* dst, size_t chars) {
    const size_t n = s.size() < chars ? s.size() : chars;
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

// The password leaves memory with the request, whichever way the decoding ends.
struct T_query_wipe {
    T_cgi_query* q;
    ~T_query_wipe() { cgi_query_clear(q); }
};

// What the query names, applied to the request: the target, and slot 0 for the panel's own
// "xmlitem=" and "infoframe=" requests, which only a GET may make.
void apply_query(const T_cgi_query& q, bool get, cgi_request* req) {
    const bool local = req->remote == e_session_local;
    switch (q.first) {
    case e_query_sid:
        wui_event_relay(req, q.tid, q.iid, q.pid, 0);
        break;
    case e_query_xmlitem:
        if (get) {
            wui_event_relay(req, q.tid, q.iid, q.pid, 0);
            req->type = e_cgi_type_xml;
            if (local) {
                req->session = 0;
            }
        }
        break;
    case e_query_infoframe:
        if (get && local) {
            T_Hmi_item frame{};
            Hmi_get_info_frame(0, &frame);
            req->session = 0;
            wui_event_relay(req, e_item_type_info_frame, frame.id, q.info_page, 1);
        }
        break;
    case e_query_agent:
        req->agent = q.agent;
        break;
    case e_query_user:
        req->url_login = q.has_password ? 1 : 0;
        break;
    default:
        break;
    }
}

void sweep_expired(long now) {
    for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
        const long idle = now - cgi_session[slot].timeout;
        if (cgi_session[slot].sid[0] != '\0' && idle > CGI_SESSION_TIMEOUT_S) {
            log_info_("[%d] session timeout (%ld > %ld) (%s)\n", slot, idle, CGI_SESSION_TIMEOUT_S,
                      "cgi_request_read");
            cgi_session_remove(slot);
        }
    }
}

// An id counts only from the client address it was given to, so an id that leaked (a fixed
// or a copied one) is no use elsewhere.
int find_session(std::string_view sid, bool local, const c8_t* ip) {
    if (!cgi_sid_valid(sid)) {
        return -1;
    }
    // The panel's slot is always logged in: its id is honoured from the panel only.
    for (int slot = local ? 0 : 1; slot < CGI_SESSION_MAX; slot++) {
        string_50_t bound = "";
        if (sid == cgi_session[slot].sid && Hmi_Session_get_ip(static_cast<s16_t>(slot), bound) == e_err_ok &&
            std::strcmp(bound, ip) == 0) {
            return slot;
        }
    }
    return -1;
}

// The client address as the session table keeps it.
void client_ip(c8_t* ip, size_t size) {
    const c8_t* addr = FCGX_GetParam("REMOTE_ADDR", cgx_request.envp);
    c8_t full[INET6_ADDRSTRLEN];
    normalise_address(addr != nullptr ? addr : "unknown", full, sizeof full);
    copy_cut(full, ip, size - 1);
}

constexpr size_t c_client_ip_chars = HMI_SESSION_IP_CHARS;

// 32 characters drawn evenly from the alphabet: bytes of 248 and above would favour the
// first characters and are drawn again.
bool generate_sid(c8_t* sid) {
    size_t n = 0;
    while (n < CGI_SID_CHARS) {
        u8_t bytes[64];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            return false;
        }
        for (u8_t b : bytes) {
            if (b < 248 && n < CGI_SID_CHARS) {
                sid[n++] = c_sid_alphabet[b % c_sid_alphabet.size()];
            }
        }
    }
    sid[CGI_SID_CHARS] = '\0';
    return true;
}

// A free slot, else the one not logged in that was seen longest ago, else a logged-in one
// whose page has not polled for CGI_SESSION_IDLE_S (a closed tab), the longest idle first.
int choose_remote_slot(long now) {
    int oldest = -1, idle = -1;
    for (int slot = 1; slot < CGI_SESSION_MAX; slot++) {
        const cgi_session_st& s = cgi_session[slot];
        if (s.sid[0] == '\0') {
            return slot;
        }
        int& best = s.stat != 0 ? idle : oldest;
        if (s.stat != 0 && now - s.timeout <= CGI_SESSION_IDLE_S) {
            continue;
        }
        if (best < 0 || s.timeout < cgi_session[best].timeout) {
            best = slot;
        }
    }
    return oldest >= 0 ? oldest : idle;
}

} // namespace

void wui_request_set_board(const T_wui_request_board* p_board) {
    s_board = p_board == nullptr ? c_host_board : *p_board;
}

E_Hmi_Session_type cgi_client_kind(const c8_t* remote_addr, const c8_t* server_addr, const c8_t* netmask) {
    if (remote_addr == nullptr || server_addr == nullptr) {
        return e_session_wan;
    }
    c8_t remote[INET6_ADDRSTRLEN], server[INET6_ADDRSTRLEN];
    normalise_address(remote_addr, remote, sizeof remote);
    normalise_address(server_addr, server, sizeof server);
    if (std::strcmp(remote, "127.0.0.1") == 0) {
        return e_session_local;
    }
    if (starts_with(remote, "9.0.0.")) {
        return e_session_portal;
    }
    u32_t server_ip = 0, client_ip = 0, mask = 0;
    if (!parse_ipv4(server, &server_ip)) {
        c8_t own[INET_ADDRSTRLEN] = "";
        if (!s_board.interface_ipv4("eth0", own, sizeof own) || !parse_ipv4(own, &server_ip)) {
            return e_session_wan;
        }
    }
    if (!parse_ipv4(remote, &client_ip)) {
        return e_session_wan;
    }
    if (!parse_ipv4(netmask, &mask)) {
        mask = 0xFFFF0000u;
    }
    return (client_ip & mask) == (server_ip & mask) ? e_session_lan : e_session_wan;
}

int cgi_session_create(cgi_request* req) {
    const long now = s_board.uptime_s();
    const bool local = req->remote == e_session_local;
    int slot = 0;
    if (local) {
        if (cgi_session[0].stat == 1) {
            req->session = 0;
            return 0;
        }
    } else {
        slot = choose_remote_slot(now);
        if (slot < 0) {
            log_warning_("every remote session is logged in, request refused (%s)\n", "cgi_session_create");
            req->session = -1;
            req->refusal = e_cgi_refused_full;
            return e_err_range;
        }
    }
    cgi_session_remove(slot);
    cgi_session_st& s = cgi_session[slot];
    if (!generate_sid(s.sid)) {
        // An id that could be guessed is worse than none: the slot stays free.
        log_error_("no random session id (%s)\n", "cgi_session_create");
        s.sid[0] = '\0';
        req->session = -1;
        return e_err_failure;
    }
    c8_t ip[c_client_ip_chars];
    client_ip(ip, sizeof ip);
    copy_cut(ip, s.info.ip, CGI_IP_CHARS);
    s.info.remote = req->remote;
    s.info.agent = static_cast<char>(req->agent);
    s.timeout = now;
    s.stat = local ? 1 : 0;
    Hmi_Session_start(static_cast<s16_t>(slot), static_cast<E_Hmi_Session_type>(req->remote), ip);
    T_Hmi_item first{};
    Hmi_get_first_menu(static_cast<s16_t>(slot), &first);
    cgi_session_history_stack_push(slot, first.type, first.id, 0);
    req->session = slot;
    return 0;
}

int cgi_session_renew_id(int slot) {
    if (slot < 0 || slot >= CGI_SESSION_MAX || cgi_session[slot].sid[0] == '\0') {
        return e_err_range;
    }
    if (!generate_sid(cgi_session[slot].sid)) {
        log_error_("no random session id (%s)\n", "cgi_session_renew_id");
        cgi_session_remove(slot);
        return e_err_failure;
    }
    return 0;
}

u8_t cgi_request_kind() {
    char** env = cgx_request.envp;
    const c8_t* method = FCGX_GetParam("REQUEST_METHOD", env);
    const c8_t* content_type = FCGX_GetParam("CONTENT_TYPE", env);
    const bool post = method != nullptr && std::strcmp(method, "POST") == 0;
    if (post && media_type_is(content_type, "application/json")) {
        return e_cgi_type_json;
    }
    if (post && media_type_is(content_type, "multipart/form-data")) {
        return e_cgi_type_upload;
    }
    return e_cgi_type_html;
}

void cgi_request_read(cgi_request* req) {
    char** env = cgx_request.envp;
    const c8_t* query = FCGX_GetParam("QUERY_STRING", env);
    const c8_t* remote_addr = FCGX_GetParam("REMOTE_ADDR", env);
    const c8_t* server_addr = FCGX_GetParam("SERVER_ADDR", env);
    const c8_t* method = FCGX_GetParam("REQUEST_METHOD", env);

    *req = {e_cgi_type_html, e_session_wan, 0, -1, 0, 0, 0, 0, 0, e_cgi_refused_none, 0};
    string_100_t netmask = "";
    if (dataserver_get_text(static_cast<s16_t>(e_text_ip_netmask - e_text_min), netmask) != e_err_ok) {
        netmask[0] = '\0';
    }
    req->remote = static_cast<u8_t>(cgi_client_kind(remote_addr, server_addr, netmask));
    const bool post = method != nullptr && std::strcmp(method, "POST") == 0;
    req->type = cgi_request_kind();
    const bool local = req->remote == e_session_local;
    // A request that changes state comes from this device's own pages, the panel's too.
    if (post && !origin_is_own(FCGX_GetParam("HTTP_ORIGIN", env), FCGX_GetParam("HTTP_HOST", env))) {
        log_warning_("request from a foreign page refused (%s)\n", "cgi_request_read");
        req->refusal = e_cgi_refused_origin;
        return;
    }
    c8_t ip[c_client_ip_chars];
    client_ip(ip, sizeof ip);

    T_cgi_query q{};
    const T_query_wipe wipe{&q};
    if (query != nullptr) {
        const long now = s_board.uptime_s();
        if (!local) {
            sweep_expired(now);
        }
        cgi_query_parse(query, &q);
        apply_query(q, !post, req);
        if (q.first == e_query_sid) {
            const int slot = find_session(q.sid, local, ip);
            if (slot >= 0) {
                req->session = slot;
                cgi_session[slot].timeout = now;
            }
        }
    }
    if (req->session < 0) {
        if (req->type == e_cgi_type_xml) {
            return; // a remote XML request is answered without a session
        }
        if (post) {
            // Sets, logins and uploads only on a session the client holds: an unknown id never
            // gets one (the panel's neither), so no page can act on a session it cannot name.
            req->refusal = e_cgi_refused_no_session;
            return;
        }
        if (cgi_session_create(req) == 0 && req->remote == e_session_lan && req->url_login == 1 &&
            url_login(static_cast<s16_t>(req->session), q.user, q.password) == e_err_ok) {
            cgi_session[req->session].stat = 1;
        }
        T_Hmi_item window{};
        Hmi_get_hotkey_window(static_cast<s16_t>(req->session), &window);
        wui_event_relay(req, window.type, window.id, 0, 1);
        return;
    }
    if (req->type == e_cgi_type_json) {
        cgi_item_st top{};
        cgi_session_history_stack_get(req->session, &top);
        req->tid = top.tid;
        req->iid = top.iid;
        req->pid = top.pid;
    }
}

// ---- Navigation events ----------------------------------------------------------------------

namespace {

// Start pages of the manual operations: left behind when going back from a standard menu.
constexpr int c_start_menus[] = {1049, 1051, 1054, 1056, 1058, 1061, 1063,
                                 1066, 1068, 1070, 1073, 1075, 1078, 1080};

bool is_start_menu(int iid) {
    for (int m : c_start_menus) {
        if (m == iid) {
            return true;
        }
    }
    return false;
}

// Whether going back from a page of kind cur may land on a history entry of kind tid.
bool back_accepts(int tid, int cur) {
    switch (tid) {
    case e_item_type_standard_menu:
    case e_item_type_icon_menu:
    case e_item_type_home_menu:
    case e_item_type_eventlog_menu:
    case e_item_type_html_menu:
    case e_item_type_login_menu:
    case e_item_type_graph_menu:
    case e_item_type_menu_sequence:
    case e_item_type_url:
        return true;
    case e_item_type_access_menu:
        return cur == e_item_type_enum_input || cur == e_item_type_help_menu;
    default:
        return tid >= e_item_type_num_input && tid <= e_item_type_tscalib_input &&
               cur == e_item_type_help_menu;
    }
}

} // namespace

void wui_event_relay(cgi_request* req, s32_t tid, s32_t iid, s32_t pid, s32_t event) {
    req->tid = tid;
    req->iid = iid;
    req->pid = pid;
    req->event = event;
}

void wui_event_esc(cgi_request* req) {
    const int slot = req->session;
    cgi_item_st cur{}, e{};
    cgi_session_history_stack_pop(slot, &cur);
    bool found = false;
    for (int round = 0; round < CGI_HISTORY_MAX && !found; round++) {
        cgi_session_history_stack_pop(slot, &e);
        if (is_start_menu(e.iid) && cur.tid == e_item_type_standard_menu) {
            cgi_session_history_stack_pop(slot, &e);
        }
        if (e.iid == -1 || e.tid == -1) {
            break;
        }
        if (e.tid == cur.tid && e.iid == cur.iid) {
            continue;
        }
        found = back_accepts(e.tid, cur.tid);
    }
    if (!found) {
        log_warning_("WUI:[%d] invalid instance on stack, fallback to first menu (%s)\n", slot,
                     "wui_event_esc");
        T_Hmi_item first{};
        Hmi_get_first_menu(static_cast<s16_t>(slot), &first);
        wui_event_relay(req, first.type, first.id, 0, 1);
        return;
    }
    wui_event_relay(req, e.tid, e.iid, e.pid, 1);
}

void wui_event_back(cgi_request* req) {
    wui_event_esc(req);
}

void wui_event_transition(cgi_request* req, const T_Hmi_request* request) {
    switch (request->type) {
    case e_request_menu_transition:
        wui_event_relay(req, request->menu.type, request->menu.id, request->menu.page, 1);
        break;
    case e_request_menu_rebuild:
    case e_request_menu_update: {
        cgi_item_st top{};
        cgi_session_history_stack_pop(req->session, &top);
        wui_event_relay(req, top.tid, top.iid, top.pid, 1);
        break;
    }
    case e_request_menu_remove:
        wui_event_esc(req);
        break;
    default:
        break;
    }
}
