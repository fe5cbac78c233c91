// The web user interface program: one FastCGI request thread that serves every request
// under the global lock, and the load watchdog that ends the process when its processor
// share stays too high.
#pragma once

#include <fcgiapp.h>

#include <cstdint>

#include "Basetypes_if.h"
#include "Hmi_Session_if.h"
#include "cgi_session_if.h"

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
