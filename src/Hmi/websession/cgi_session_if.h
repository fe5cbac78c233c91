// The web session table: five slots with the same numbers as the UI sessions (slot 0 the
// local panel), each with its session id, login state, client, navigation history and the
// JSON change cache. It lives in the core library because the menu functions push and pop
// the history too; the web program decodes requests into it.
//
// Everything here runs under the global lock (the request thread for a whole request); the
// table has no lock of its own. A slot outside 0-4 is refused and changes nothing.
#pragma once

#include "Hmi_if.h"

constexpr int CGI_SESSION_MAX = 5;
constexpr int CGI_HISTORY_MAX = 10;
constexpr int CGI_CACHE_MAX = 50;
constexpr int CGI_SID_CHARS = 32;
constexpr int CGI_IP_CHARS = 15;
// A session not seen for longer than this is removed by the next remote request's sweep.
constexpr long CGI_SESSION_TIMEOUT_S = 300;
// A logged-in session whose page has not polled for longer than this (a closed tab) gives up
// its slot to a new client when every slot is taken.
constexpr long CGI_SESSION_IDLE_S = 60;

// One history entry; a free one is (-1, -1, 0).
typedef struct cgi_item_st {
    int tid;
    int iid;
    int pid;
} cgi_item_st;

typedef struct cgi_cache_entry_st {
    char name[32];
    u32_t crc;
} cgi_cache_entry_st;

typedef struct cgi_session_st {
    int id;                      // never set: 0
    char sid[CGI_SID_CHARS + 1]; // empty: a free slot
    char stat;                   // 1 logged in
    long timeout;                // uptime in seconds at the last matched request
    struct {
        int remote; // E_Hmi_Session_type of the creating request, -1 in a cleared slot
        char agent; // 0 not stated, 1 PC, 2 mobile
        char ip[CGI_IP_CHARS + 1];
    } info;
    struct {
        int index; // the top entry
        cgi_item_st stack[CGI_HISTORY_MAX];
    } history;
    struct {
        int iid;
        char reuse;
    } recycler;
    struct {
        int ptr; // next entry to overwrite
        cgi_cache_entry_st data[CGI_CACHE_MAX];
    } cache;
} cgi_session_st;

extern cgi_session_st cgi_session[CGI_SESSION_MAX];

// Clears the slot (free, not logged in, empty history) and ends the UI session of the same
// number. Returns Hmi_Session_terminate's result (3 also for a slot outside 0-4).
err_code_t cgi_session_remove(int slot);

// History ring of ten entries. init: every entry free, index 0.
void cgi_session_history_stack_init(int slot);
// Copies the top entry ((-1, -1, 0) for a slot outside 0-4).
void cgi_session_history_stack_get(int slot, cgi_item_st* p_item);
// Pushes (tid, iid, pid) and returns the new index. Going from the running page of a manual
// dosing or pump test back to its start page (iid 1049-1080 with iid + 1 on top) only steps
// the index back. -1 for a slot outside 0-4.
int cgi_session_history_stack_push(int slot, int tid, int iid, int pid);
// Copies the top entry out and removes it, telling the UI session the popped menu; the
// session's first menu is never removed. Returns the new index (-1 for a bad slot).
int cgi_session_history_stack_pop(int slot, cgi_item_st* p_item);
