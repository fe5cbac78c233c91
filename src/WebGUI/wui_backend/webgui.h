// The web user interface program: one FastCGI request thread that serves every request
// under the global lock, and the load watchdog that ends the process when its processor
// share stays too high.
#pragma once

#include <fcgiapp.h>

#include <cstdint>

#include "Basetypes_if.h"
#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Opmode_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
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

// The body of a JSON post, read into memory by the request thread without the global lock
// before the request is decoded, so a slow peer holds only the request thread. The JSON
// handler takes it; one it did not take is forgotten at the request's end. A handler
// called without a prefetch reads the body itself.
void wui_json_prefetch_body();
void wui_json_forget_body();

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
    u8_t refusal;    // e_cgi_refused_*: why the request gets no session
    u8_t renewed;    // 1: the session got a new id (login); the reply hands it out
} cgi_request;

// The head of every page: its address holds the session id, so it is neither kept by a cache,
// nor framed by another site's page, nor named to the sites its links lead to.
constexpr const c8_t* c_page_header = "Content-type: text/html; charset=UTF-8\r\n"
                                      "Cache-Control: no-store\r\n"
                                      "X-Frame-Options: SAMEORIGIN\r\n"
                                      "Content-Security-Policy: frame-ancestors 'self'\r\n"
                                      "Referrer-Policy: no-referrer\r\n\r\n";

// Why a request is answered without a session.
enum E_cgi_refusal : u8_t {
    e_cgi_refused_none = 0,
    e_cgi_refused_full = 1,      // every remote slot is in use
    e_cgi_refused_origin = 2,    // a browser sent it from another site's page
    e_cgi_refused_no_session = 3 // a request that changes state named no session of this client
};

// Gives the session a new random id (the old one no longer matches); 0, or 255 when no random
// id could be drawn (the slot is then removed).
int cgi_session_renew_id(int slot);
// The JSON answer to a request that names no session of the client: not logged in (113), and
// the client is to load the hotkey window anew, which opens a session.
void wui_refuse_json(cgi_request* req);

// Decodes the request of cgx_request into req: kind, client kind (from the socket addresses
// REMOTE_ADDR and SERVER_ADDR only), session (matched by its id, else created) and target.
// Sweeps out sessions idle for more than CGI_SESSION_TIMEOUT_S first when the client is not
// the local panel. session stays -1 when every remote slot is logged in (the request is
// refused) and for an XML request of a remote client (which never gets a session).
void cgi_request_read(cgi_request* req);
// The kind the request's method and content type make it (html, json or upload); reads
// only the request's parameters, so it needs no lock.
u8_t cgi_request_kind();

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

// The board edge the decoding reads: the clock since boot and the network interfaces' own
// addresses. The host's by default; a test sets its own once before requests run (nullptr
// restores the host's).
typedef struct T_wui_request_board {
    long (*uptime_s)(); // seconds since boot
    // First IPv4 address of the interface as dotted text (size >= 16); FALSE when none.
    boolean_t (*interface_ipv4)(const c8_t* interface, c8_t* buffer, u32_t size);
} T_wui_request_board;

void wui_request_set_board(const T_wui_request_board* p_board);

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
    // When set, written in place of name as it is: a name that is already an HTML fragment (a
    // standard menu's live name, with the user's texts escaped), valid while the page renders.
    const c8_t* markup;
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

// ---- Style classes ---------------------------------------------------------------------------

// Class names in static buffers, valid until the same function is called again.
// The icon file (at most 31 characters), "pixel.png" when name is null or empty.
const c8_t* wui_css_png(const c8_t* name);
const c8_t* wui_css_border();
// "eW%03d eH%03d": width 1..800 (else 800) and rows 1..8 x 60 (else 60).
const c8_t* wui_css_size800x8(int width, int rows);
// "eW%03d eH%03d": columns 1..4 x 200 (else 1) and rows 1..12 x 40 (else 1).
const c8_t* wui_css_size4x12(int columns, int rows);
// The class of an E_Hmi_colour: 2..13 their colours, anything else "eCwhite".
const c8_t* wui_css_color(int colour);

// Gauge of a measurement box: the alarm band lower..upper fills 72 % of the scale with 14 %
// free on each side. Position of value in percent (it may pass 100 slightly); 50, the middle,
// when the band is empty.
double wui_gauge_pointer(s32_t lower, s32_t upper, s32_t value);
// The setpoint marker on the same scale: 14 + 72 x (min(setpoint, upper) - lower) / band,
// 14 below lower; 50 when the band is empty.
double wui_gauge_marker(s32_t lower, s32_t upper, s32_t setpoint);

// ---- Item rows, input pages and elements -------------------------------------------------

// Rows of the item kinds (record: T_wui_item_record). A descriptor that cannot be read draws
// an error row. Texts a user or a peer can set are written escaped; hidden values as masks.
int draw_item_num(const c8_t* key, void* record);
int draw_item_enum(const c8_t* key, void* record); // for the session wui_draw_item_enum_sid
int draw_item_text(const c8_t* key, void* record);
int draw_item_ip(const c8_t* key, void* record);
int draw_item_time(const c8_t* key, void* record);
int draw_item_date(const c8_t* key, void* record);
int draw_item_code(const c8_t* key, void* record);
int draw_item_phone(const c8_t* key, void* record);
int draw_item_message(const c8_t* key, void* record);
int draw_item_opmode(const c8_t* key, void* record);
int draw_item_textline(const c8_t* key, void* record);
int draw_item_upload(const c8_t* key, void* record);
int draw_item_download(const c8_t* key, void* record);
int draw_item_eventlog(const c8_t* key, void* record); // iid: the event's index

// Input pages (record: cgi_request; its iid names the item). Hidden texts and codes start
// empty. 1 when the item's descriptor cannot be read or its template is missing.
int draw_input_num(const c8_t* key, void* record);
int draw_input_enum(const c8_t* key, void* record);
int draw_input_time(const c8_t* key, void* record);
int draw_input_date(const c8_t* key, void* record);
int draw_input_phone(const c8_t* key, void* record);
int draw_input_code(const c8_t* key, void* record);
int draw_input_text(const c8_t* key, void* record);
int draw_input_ipv4(const c8_t* key, void* record);
// The touch calibration's page: only for the panel's own session (1, not drawn, for others).
int draw_input_tscalib(const c8_t* key, void* record);
// Whether the session is the local panel's.
boolean_t wui_on_panel(s32_t session);

// One option of an enumeration input or a button list.
typedef struct T_wui_option {
    string_100_t name;
    string_50_t icon;
    int size_code; // 2, 4, 5 or 10 options' widths; another code keeps the last width
    int index;
} T_wui_option;
int draw_element_option(const c8_t* key, void* record); // T_wui_option
int draw_element_icon(const c8_t* key, void* record);   // T_wui_icon
// The option size code by the number of options: up to 12 -> 2, 13..20 -> 4, 21..25 -> 5, more -> 10.
int wui_option_size_code(int options);

// Home-screen boxes (record: T_wui_item_record with the box's border-line flag as pid). Each
// box reads a view of its box through wui_box_set_link (by default wui_home_box_view); a
// view that cannot be read draws an error row.
typedef struct T_wui_small_value {
    boolean_t has_icon;
    T_Hmi_item_id id; // e_no_item: no value, only the text
    s32_t value;
    u16_t decimals;
    string_50_t text; // markup the controller generates (user texts in it escaped)
    int text_colour;  // E_Hmi_colour
    string_50_t icon;
    int icon_state;
} T_wui_small_value;
typedef struct T_wui_box {
    T_Hmi_item linked; // e_no_item: the box opens nothing
    u32_t update_cycle_in_ms;
    string_100_t name; // measurement: name; add-on value: name; add-on switch: label (markup)
    string_50_t unit;
    // Measurement boxes: the value, its alarm limits or min/max and setpoint (same decimals);
    // the active-oxygen box's pointer follows graph_value.
    T_Hmi_item value_item, min_item, max_item;
    s32_t value, lower, upper, setpoint, graph_value;
    u16_t decimals;
    boolean_t setpoint_used;
    int text_colour;
    T_wui_small_value small[2];
    // Dosing status.
    boolean_t dos_flag;
    string_50_t mode, dos_type, dos_icon, level_icon;
    s16_t dos_rate;
    int dos_icon_state, level_icon_state;
    // HTML box: markup the controller generates (user texts in it escaped by its builder).
    string_1000_t html;
    // Add-on switch.
    string_50_t mode_icon, status_icon;
    int mode_icon_state, status_icon_state;
} T_wui_box;
int draw_item_box_measure(const c8_t* key, void* record);
int draw_item_box_o2(const c8_t* key, void* record);
int draw_item_box_status_dos(const c8_t* key, void* record);
int draw_item_box_html(const c8_t* key, void* record);
int draw_item_box_empty(const c8_t* key, void* record);
int draw_item_box_addon_switch(const c8_t* key, void* record);
int draw_item_box_addon_value(const c8_t* key, void* record);
// nullptr restores wui_home_box_view. Set while no request runs.
void wui_box_set_link(err_code_t (*box)(s16_t session, const T_Hmi_item* box, T_wui_box* v));

// The text input's keyboard layouts and an event's rows as the renderers draw them.
typedef struct T_wui_text_layouts {
    string_200_t layout1, layout1_shift, layout2, layout2_shift, alt;
} T_wui_text_layouts;
typedef struct T_wui_event_rows {
    string_200_t row1, row2; // markup the controller generates
    string_50_t icon;
} T_wui_event_rows;

// ---- Menu pages -----------------------------------------------------------------------------

// Paging of a standard menu: rows per page (7, 6 with function buttons, one less when the
// menu needs a navigation bar) and the index of its last page.
void wui_standard_menu_paging(int items, boolean_t functions, int* p_rows, int* p_last_page);
// Event-log pages of 6 events: the index of the last page (0 without events).
int wui_eventlog_last_page(int events);
// The page a renderer shows for a requested one: the nearest of 0..last_page.
int wui_clamp_page(s32_t requested, int last_page);
// The paging buttons of a paged menu (nothing when last_page is 0): next on the first page,
// previous and next on a middle one, previous on the last.
void wui_paging_navigation(T_wui_navigation* bar, s32_t session, s32_t tid, s32_t iid, int page,
                           int last_page);
// A sequence's buttons for a step: abort unless on the last step, the paging buttons, and on
// the last step abort and apply.
void wui_sequence_navigation(T_wui_navigation* bar, s32_t session, s32_t tid, s32_t iid, int step,
                             int last_step);

// Page renderers (record: cgi_request). A page whose descriptor cannot be read is not drawn
// (1), and the page request shows its replacement. A page number outside the menu's pages is
// replaced by the nearest real one, in the record too, so the history holds the page shown.
int draw_menu_standard(const c8_t* key, void* record);
int draw_menu_access(const c8_t* key, void* record);
int draw_menu_login(const c8_t* key, void* record);
int draw_menu_window(const c8_t* key, void* record);

// Pages of the other menu kinds. Each reads a view of its menu, filled from the menu model's
// descriptor; a descriptor that cannot be read draws nothing (1).
constexpr int WUI_SEQUENCE_STEPS_MAX = 16;
typedef struct T_wui_help_view {
    string_100_t headline;
    int pages;
} T_wui_help_view;
typedef struct T_wui_popup_view {
    string_100_t headline;
    string_50_t icon;
    string_1000_t html; // markup the controller generates
    boolean_t removable;
    int no_of_functions;
    T_Hmi_item_id function[WUI_FUNCTIONS_MAX];
} T_wui_popup_view;
typedef struct T_wui_eventlog_view {
    string_100_t name;
    int events;
    T_Hmi_item link; // the menu the log's link button opens
} T_wui_eventlog_view;
typedef struct T_wui_sequence_view {
    string_100_t name;
    int steps;
    T_Hmi_item_id menu[WUI_SEQUENCE_STEPS_MAX]; // a standard menu per step
} T_wui_sequence_view;
constexpr int WUI_ICONS_MAX = 24;
typedef struct T_wui_icon_view {
    int count;
    T_wui_icon icon[WUI_ICONS_MAX];
} T_wui_icon_view;
typedef struct T_wui_html_view {
    string_1000_t html; // markup the controller generates
    int no_of_functions;
    T_Hmi_item_id function[WUI_FUNCTIONS_MAX];
} T_wui_html_view;
typedef struct T_wui_info_view {
    c8_t row[4][500]; // markup the controller generates (user texts in it escaped by its builder)
    u32_t update_cycle_in_ms;
} T_wui_info_view;
constexpr int WUI_HOME_BOXES_MAX = 24;
typedef struct T_wui_home_view {
    int no_of_boxes;
    struct {
        T_Hmi_item box;
        boolean_t border_line;
    } box[WUI_HOME_BOXES_MAX];
} T_wui_home_view;
int draw_menu_home(const c8_t* key, void* record);
int draw_menu_icon(const c8_t* key, void* record);
int draw_menu_html(const c8_t* key, void* record); // HTML menus and URL items
int draw_info_frame(const c8_t* key, void* record);
int draw_menu_help(const c8_t* key, void* record);
int draw_menu_popup(const c8_t* key, void* record);
int draw_menu_eventlog(const c8_t* key, void* record);
int draw_menu_graph(const c8_t* key, void* record);
int draw_menu_sequence(const c8_t* key, void* record);

// The views of the home screen and the icon grids, filled from the home and icon menu models
// (descriptor, boxes with their live values). A box of a kind without a view (the empty
// boxes) answers 3.
err_code_t wui_home_view(s16_t session, T_Hmi_item_id id, T_wui_home_view* v);
err_code_t wui_home_box_view(s16_t session, const T_Hmi_item* box, T_wui_box* v);
err_code_t wui_icon_view(s16_t session, T_Hmi_item_id id, T_wui_icon_view* v);

// ---- Uploads, downloads and the XML export ---------------------------------------------

// The upload (request kind 3): the body into the session's pending upload, then the session
// model's answer and the JSON envelope with the code: 0, 113 (not logged in, not the session
// that prepared it, or without the menu's level; nothing is read), 140 (no or too long a
// length, no boundary, a truncated or malformed body, a file name with a path or of another
// kind, an archive with links, devices or names outside its folder), 142 (the file could not
// be written). Only a complete, valid file reaches its destination. Request thread, lock held.
int wui_handle_file(cgi_request* req);
// Reads the multipart body of the request into the session's pending upload; the code above.
int read_file(cgi_request* req);
// Sends the session's download file as an attachment (the page request checked login, access
// and level); 0, or 142 when there is none or it cannot be opened (404). Then the session
// model's answer.
int file_download(int unused, cgi_request* req);
int wui_file_download(cgi_request* req);
// The XML export ("xmlitem="): for the local panel only (others 403); the item's or menu's
// element inside <bk5>. Attribute values are escaped. 0, 1 (a kind or id without an element),
// 3 or 255 (unknown).
int wui_handle_xml(cgi_request* req);
int xml_item_menu(int slot, int tid, int iid);
int xml_item_num(int tid, int iid);
int xml_item_enum(int slot, int tid, int iid);
int xml_item_text(int tid, int iid);
int xml_item_message(int tid, int iid);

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

// An item's name (string_100_t) and the controller's time and date (its clock, not the host's).
err_code_t wui_item_name(s16_t session, T_Hmi_item_id id, c8_t* name);
// The caption of a function button, upload or download (string_100_t) in the current language.
err_code_t wui_function_name(T_Hmi_item_id id, c8_t* name);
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
