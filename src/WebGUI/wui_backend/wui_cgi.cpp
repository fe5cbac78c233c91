#include <pthread.h>

#include <mutex>

#include "Hmi_Log_if.h"
#include "threading_if.h"
#include "webgui.h"

FCGX_Request cgx_request;

static std::mutex accept_mutex;

void wui_handle_request() {
    FCGX_PutS("Content-Type: text/html; charset=utf-8\r\n\r\n", cgx_request.out);
    FCGX_PutS("<!DOCTYPE html>\n<html><head><title>Corvanta</title></head>"
              "<body><p>The Corvanta controller is running.</p></body></html>\n",
              cgx_request.out);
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
