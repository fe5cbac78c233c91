#include <pthread.h>

#include <mutex>

#include "Hmi_Log_if.h"
#include "threading_if.h"
#include "webgui.h"

FCGX_Request cgx_request;

static std::mutex accept_mutex;

typedef int (*T_wui_handler)(cgi_request* req);

// Handler by request kind (index: e_cgi_type_*).
static const T_wui_handler c_wui_handlers[] = {
    nullptr,
    wui_handle_html,   // e_cgi_type_html
    wui_handle_json,   // e_cgi_type_json
    wui_handle_file,   // e_cgi_type_upload
    wui_handle_xml,    // e_cgi_type_xml
};

void wui_handle_request() {
    cgi_request req;
    cgi_request_read(&req);
    if (req.refusal == e_cgi_refused_origin) {
        FCGX_PutS("Status: 403 Forbidden\r\nContent-type: text/plain; charset=UTF-8\r\n\r\n"
                  "Not from a page of this device.\n",
                  cgx_request.out);
        return;
    }
    if (req.refusal == e_cgi_refused_no_session && req.type == e_cgi_type_json) {
        wui_refuse_json(&req);
        return;
    }
    if (req.refusal == e_cgi_refused_no_session) {
        FCGX_PutS("Status: 403 Forbidden\r\nContent-type: text/plain; charset=UTF-8\r\n\r\n"
                  "No session.\n",
                  cgx_request.out);
        return;
    }
    if (req.session < 0 && req.type != e_cgi_type_xml) {
        // Every remote slot holds a user whose page still polls; none of them is dropped.
        FCGX_PutS("Status: 503 Service Unavailable\r\nContent-type: text/plain; charset=UTF-8\r\n\r\n"
                  "All sessions are in use.\n",
                  cgx_request.out);
        return;
    }
    if (req.type < std::size(c_wui_handlers) && c_wui_handlers[req.type] != nullptr) {
        c_wui_handlers[req.type](&req);
    }
}

void* cgi_thread(void*) {
    pthread_setname_np(pthread_self(), "cgi");
    FCGX_InitRequest(&cgx_request, 0, 0);
    for (;;) {
        int rc;
        {
            std::lock_guard lock(accept_mutex);
            rc = FCGX_Accept_r(&cgx_request);
        }
        if (rc < 0) {
            break;
        }
        threading_lock();
        wui_handle_request();
        FCGX_Finish_r(&cgx_request);
        threading_unlock();
    }
    // A program that no longer serves is no use: end it so the web server starts it again.
    log_error_("FastCGI accept failed, ending the program (%s)\n", "cgi_thread");
    watchproc_stop();
    return nullptr;
}
