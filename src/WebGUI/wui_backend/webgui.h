// The web user interface program: one FastCGI request thread that serves every request
// under the global lock, and the load watchdog that ends the process when its processor
// share stays too high.
#pragma once

#include <fcgiapp.h>

#include <cstdint>

#include "Basetypes_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Session_if.h"
#include "cgi_session_if.h"
#include "wui_json_body.h"

// The process's one request; every handler writes its reply to its output stream.
extern FCGX_Request cgx_request;

// Request thread: accepts one request at a time and answers it. Returns when an accept
// fails; it then stops the load watchdog, so that the process ends and the web server
// starts it again.
void* cgi_thread(void* arg);

// Answers the request in cgx_request: decodes it and hands it to the handler of its kind.
// Request thread, global lock held.
void wui_handle_request();

// ---- Requests and web sessions ------------------------------------------------------------

// Request kinds.
constexpr u8_t e_cgi_type_html = 1;
constexpr u8_t e_cgi_type_json = 2;
constexpr u8_t e_cgi_type_upload = 3;
constexpr u8_t e_cgi_type_xml = 4;

// One decoded request. session, tid, iid and pid stand in this order, as in an item record.
typedef struct cgi_request {
    u8_t type;       // e_cgi_type_*
    u8_t remote;     // client kind, an E_Hmi_Session_type
    u8_t agent;      // 0 not stated, 1 PC, 2 mobile
    s32_t session;   // web session slot 0-4, -1 none
    s32_t tid;       // target page: item type
    s32_t iid;       //   item id
    s32_t pid;       //   page
    s32_t event;     // 1: the client is to go to tid.iid.pid
    s32_t url_login; // 1: the query carried a user name and a password
} cgi_request;

// Decodes the request of cgx_request into req: kind, client kind (from the socket addresses
// REMOTE_ADDR and SERVER_ADDR only), session (matched by its id, else created) and target.
// Sweeps out sessions idle for more than CGI_SESSION_TIMEOUT_S first when the client is not
// the local panel. session stays -1 when every remote slot is logged in (the request is
// refused) and for an XML request of a remote client (which never gets a session).
void cgi_request_read(cgi_request* req);

// Picks a slot for req's client and fills it: slot 0 for the local panel (kept as it is while
// logged in); otherwise among 1-4 the first free slot, else the anonymous one idle longest.
// Logged-in remote sessions are never taken over: 3 and session -1 when all four are.
// Else 0 with req->session set.
int cgi_session_create(cgi_request* req);

// Client kind from the client and server socket addresses and the netmask text (defaults
// 255.255.0.0). Loopback ("127.0.0.1", "::1", "::ffff:127.0.0.1") is local, "9.0.0.x" the
// portal, the server's network under the netmask LAN, everything else WAN. A server address
// that is not IPv4 is replaced by the first IPv4 address of eth0, and WAN without one.
E_Hmi_Session_type cgi_client_kind(const c8_t* remote_addr, const c8_t* server_addr, const c8_t* netmask);

// Navigation events: what the client is to show next.
void wui_event_relay(cgi_request* req, s32_t tid, s32_t iid, s32_t pid, s32_t event);
// Back through the history to the last page that may be returned to from the current one;
// the first menu when there is none.
void wui_event_esc(cgi_request* req);
void wui_event_back(cgi_request* req);
// Applies the session model's answer: go to its menu, show the current page again, or esc.
void wui_event_transition(cgi_request* req, const T_Hmi_request* request);

// What the decoding asks of other modules. Tests replace them; set while no request runs;
// null entries keep theirs, nullptr restores every default.
typedef struct T_wui_request_links {
    long (*uptime_s)();                                     // seconds since boot
    err_code_t (*get_text)(T_Hmi_item_id id, c8_t* p_text); // string_100_t
    // First IPv4 address of the interface as dotted text (size >= 16); FALSE when none.
    boolean_t (*interface_ipv4)(const c8_t* interface, c8_t* buffer, u32_t size);
    // The login by address; 0 accepted. Provisional until the login menu is built: refused.
    err_code_t (*check_url_login)(s16_t slot, const c8_t* name, const c8_t* password);
} T_wui_request_links;

void wui_request_set_links(const T_wui_request_links* p_links);

// Load watchdog. Samples the process's share of the processor once a second; returns the
// window's sample count when more than samples * 75 / 100 of a window's samples were
// above max_load percent, 1 at once when the process folder under "/proc" is missing,
// and 0 when watchproc_stop was called. Main thread; takes the global lock per sample.
int watchproc(double max_load, int samples);

// Makes watchproc return 0 after its current round. Any thread.
void watchproc_stop();

// Seam for tests: how watchproc waits between samples (null restores sleep(3)).
void watchproc_set_sleep(void (*sleep_s)(unsigned seconds));

// One window of the watchdog; watchproc keeps one in static storage.
typedef struct T_watchproc_window {
    int count;
    int overload_counter;
    double load_sum;
    uint64_t own;
    uint64_t total;
    boolean_t primed; // own and total hold a reading
} T_watchproc_window;

// One round of the window with fresh readings (readable FALSE when a statistics file could
// not be read or parsed: the round then evaluates no sample). Returns the window's count
// when the window ended overloaded, else 0.
int watchproc_round(T_watchproc_window* w, boolean_t readable, uint64_t own, uint64_t total, double max_load,
                    int samples);

// Sum of the nine counters of the first line of a /proc/stat text (missing ones count 0).
uint64_t get_cpu_load(const c8_t* text);

// utime + stime + cutime + cstime of a /proc/<pid>/stat line, the fields taken after the
// last ")" so a command name with blanks or parentheses does not shift them. 0 when the
// text has no such fields.
uint32_t get_pid_load(const c8_t* text);

// Reads directory/name into buffer, at most size - 1 bytes,
// NUL-terminated. Returns the byte count, or -1 when the file can't be opened or is empty.
int file2str(const c8_t* directory, const c8_t* name, c8_t* buffer, int size);

// ---- Templates ------------------------------------------------------------------------------

// A renderer: called without a key (nullptr) it draws its whole template for the record;
// called with a key it writes what that placeholder stands for, and nothing for a key it
// does not know. Returns 0, or non-zero when the page could not be drawn.
typedef int (*T_wui_renderer)(const c8_t* key, void* record);

// Copies the template <dir>/<name>.htm to the reply, each {#key#} replaced: "page.style" by
// the style name, any other key (cut to 63 characters) by what callback writes for it. A
// placeholder is recognised within one line, wherever the file's reads split it; an unmatched
// "{#" is copied as it stands. 0, or 1 when the file cannot be opened (nothing written).
int parse_template(const c8_t* name, T_wui_renderer callback, void* record);
// Where templates are read from; nullptr restores "../html" (relative to the working folder).
void wui_set_template_dir(const c8_t* dir);
// The current style name ("0", "1", "2"; at most 15 characters).
const c8_t* get_page_style();

// Client actions: kinds 0, 3, 4, 5 "k,'t.i.p'"; kinds 1 and 2 "k,'t.i.0','word'"; others nothing.
void printf_wuiwrite(int kind, int tid, int iid, int pid, const c8_t* word);
// A label: its icon file for an icon button, else its text.
void printf_label(T_Hmi_item_id id);
// A fixed-point number: decimals 0 as an integer, 1-3 as value / 10^decimals with exactly
// that many decimals; any other count writes nothing.
void printf_num(s32_t value, int decimals);
// Characters before the decimal point of the larger of |a| and |b| written as by printf_num.
int get_integral_digits(s32_t a, s32_t b, int decimals);
// Text with the characters that mean something in HTML written as entities.
void wui_put_html(const c8_t* text);

// ---- Page furniture -------------------------------------------------------------------------

constexpr int WUI_NAVIGATION_MAX = 4;
constexpr int WUI_FUNCTIONS_MAX = 5;

// Item record of item renderers and menu buttons; boxes carry their border flag as pid.
typedef struct T_wui_item_record {
    s32_t session;
    s32_t tid;
    s32_t iid;
    s32_t pid;
} T_wui_item_record;

typedef struct T_wui_headline {
    string_100_t name;
    string_100_t icon; // file name; empty: none
    int page;          // 1-based
    int pages;
    boolean_t clock; // the controller time and date are shown and polled
} T_wui_headline;

// Navigation button kinds.
enum E_wui_navigation : int {
    e_wui_nav_previous = 0,
    e_wui_nav_next = 1,
    e_wui_nav_abort = 2,
    e_wui_nav_ok = 3,
    e_wui_nav_apply = 4,
    e_wui_nav_link = 5, // to the menu tid.iid
};

typedef struct T_wui_nav_button {
    int kind;
    s32_t session;
    s32_t tid;
    s32_t iid;
    s32_t page;
    c8_t text[100];
    c8_t icon[100];
} T_wui_nav_button;

// count may exceed WUI_NAVIGATION_MAX (only so many are kept); such a bar draws nothing.
typedef struct T_wui_navigation {
    int count;
    T_wui_nav_button button[WUI_NAVIGATION_MAX];
} T_wui_navigation;

// The menu functions of a page, in the order of the menu's descriptor.
typedef struct T_wui_functions {
    s32_t session;
    int count;
    T_Hmi_item_id id[WUI_FUNCTIONS_MAX];
} T_wui_functions;

typedef struct T_wui_icon {
    string_100_t text;
    string_100_t file;
    s32_t type;
    s32_t id;
} T_wui_icon;

void create_item_headline(T_wui_headline* record, const c8_t* name, const c8_t* icon, int page, int pages,
                          boolean_t clock);
void create_item_function(T_wui_functions* list, T_Hmi_item_id id);
void create_item_icon(T_wui_icon* record, const c8_t* text, const c8_t* file, s32_t type, s32_t id);
// Appends a button: kinds 0-4 lead to the hotkey window with their label's text or icon,
// kind 5 to the menu tid.iid with its name.
void create_item_navigation(T_wui_navigation* bar, int kind, s32_t session, s32_t tid, s32_t iid, s32_t page);

int draw_item_headline(const c8_t* key, void* record);   // T_wui_headline
int draw_item_navigation(const c8_t* key, void* record); // T_wui_navigation
int draw_item_function(const c8_t* key, void* record);   // T_wui_functions
int draw_item_button(const c8_t* key, void* record);     // T_wui_item_record
int draw_item_space(const c8_t* key, void* record);

// The session slot the enumeration item renderer draws for; page renderers set it first.
extern int wui_draw_item_enum_sid;

// ---- Page request ---------------------------------------------------------------------------

// Answers a page request: a download or a redirect for a logged-in session with the item's
// level; otherwise the page that the session may see (the hotkey window before login),
// granted by the session model, drawn by the renderer of its kind and pushed onto the
// history (not the hotkey window or the info frame). A refusal or a failed render shows the
// pop-up instead and leaves the history alone. Returns the gate's or renderer's result.
int wui_handle_html(cgi_request* req);
// Redirect to the address of a URL item: 302 with Location. The address lookup's result.
err_code_t page_relay(int unused, cgi_request* req);

// The renderer of a page kind; nullptr restores the built-in one. Returns the previous one.
// Kinds whose renderer is not built draw wui_draw_not_available. Set while no request runs.
T_wui_renderer wui_set_page_renderer(E_Hmi_item_type tid, T_wui_renderer renderer);
// A plain fragment saying the page (a cgi_request) is not available; always 0.
int wui_draw_not_available(const c8_t* key, void* record);

// What the page request asks of other modules. Tests replace them; null entries keep theirs,
// nullptr restores every default. Set while no request runs.
typedef struct T_wui_page_links {
    err_code_t (*verify_menu_transition)(s16_t id, const T_Hmi_item* from, T_Hmi_item* dest,
                                         T_Hmi_request* request);
    err_code_t (*get_current_menu)(s16_t id, T_Hmi_item* p_menu);
    // Provisional until downloads are built: answers "not available".
    int (*file_download)(cgi_request* req);
    // The address of a URL item (string_1000_t). Provisional until the HTML menus are built: 3.
    err_code_t (*get_url)(T_Hmi_item_id id, c8_t* address);
    err_code_t (*get_name)(s16_t session, T_Hmi_item_id id, c8_t* name); // string_100_t
    void (*get_time)(clock_time_t* p_time);                              // provisional: the host's local time
    void (*get_date)(date_t* p_date);
} T_wui_page_links;

void wui_page_set_links(const T_wui_page_links* p_links);
// Through those links: an item's name (string_100_t) and the controller's time and date.
err_code_t wui_item_name(s16_t session, T_Hmi_item_id id, c8_t* name);
void wui_controller_time(clock_time_t* p_time);
void wui_controller_date(date_t* p_date);

// Levels for the server-side checks: what the session has unlocked (every level while no
// access codes are in use) and what an item or menu asks for over the access type (the most
// when it cannot be read).
E_Hmi_Enum_value_id wui_session_level(s16_t slot);
E_Hmi_Enum_value_id wui_required_level(const T_Hmi_item& item, E_Hmi_access_type access);

// ---- JSON protocol --------------------------------------------------------------------------

struct cJSON;

// A larger body is refused before it is read.
constexpr long WUI_JSON_BODY_MAX = 64 * 1024;

// Answers a JSON request: sets, then (when the set succeeded) polls, and replies with the
// changed values, the status code and the event. Writes the header and returns 10 at once for
// a request of another kind; otherwise 0.
int wui_handle_json(cgi_request* req);
// The "set" part: status code (0 also without "set"; 12 without a body). Every setter and
// command word checks the session's login, access and level on the server.
int wui_set_ajax(cgi_request* req, const cJSON* body);
// The "get" part into data (key -> value of the keys whose value changed since the session's
// last poll or page render), then the session model's pending work. Status code.
int wui_get_ajax(cgi_request* req, const cJSON* body, cJSON* data);

// A fixed-point number as printf_num writes it, into buffer (size bytes); the text's length,
// 0 and an empty text for decimals outside 0-3.
int num2str(c8_t* buffer, size_t size, s32_t value, int decimals);

// What the JSON protocol asks of other modules. Tests replace them; null entries keep theirs,
// nullptr restores every default. Set while no request runs.
typedef struct T_wui_json_links {
    // Pending work of the session model for the session; provisional: nothing to do (0).
    err_code_t (*check_for_request)(s16_t slot, T_Hmi_request* request);
    // Whether the hotkeys may be used now; provisional: TRUE.
    boolean_t (*allow_hotkey)(s16_t slot);
    // The end of a menu sequence step: 0 abort, 1 apply, 2 next; provisional: nothing (0).
    err_code_t (*menu_in_sequence_done)(s16_t slot, int how);
    // A function button of a standard menu and of an HTML menu or URL item; provisional:
    // nothing runs, 3.
    err_code_t (*standard_menu_call_function)(s16_t slot, T_Hmi_item_id menu, T_Hmi_item_id function,
                                              T_Hmi_request* request);
    err_code_t (*html_menu_call_function)(s16_t slot, T_Hmi_item_id menu, T_Hmi_item_id function,
                                          T_Hmi_request* request);
    // The style class of a colour (the item renderers' table); provisional: none (nullptr),
    // so colour keys are not sent.
    const c8_t* (*css_color)(E_Hmi_colour colour);
    // The measurement gauge's pointer position (0..about 100) for the alarm limits and value,
    // as the renderers' gauge rule gives it; provisional: none (FALSE), so it is not sent.
    boolean_t (*gauge_position)(s32_t lower, s32_t upper, s32_t value, double* p_position);
    // An icon file as the pages name it (the item renderers' wui_css_png); provisional: none
    // (nullptr), so icon keys are not sent.
    const c8_t* (*css_png)(const c8_t* file);
} T_wui_json_links;

void wui_json_set_links(const T_wui_json_links* p_links);
