#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Hmi_Log_if.h"
#include "threading_if.h"
#include "webgui.h"

FCGX_Request cgx_request;

static std::mutex accept_mutex;

// Kinds whose handler is not built yet answer that they are not available.
static int wui_not_available(cgi_request*) {
    FCGX_PutS("Status: 501 Not Implemented\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nnot available\n",
              cgx_request.out);
    return 0;
}

typedef int (*T_wui_handler)(cgi_request* req);

// Handler by request kind (index: e_cgi_type_*).
static const T_wui_handler c_wui_handlers[] = {
    nullptr,
    wui_handle_html,   // e_cgi_type_html
    wui_handle_json,   // e_cgi_type_json
    wui_not_available, // e_cgi_type_upload
    wui_not_available, // e_cgi_type_xml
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

// One request thread serves everyone, so no peer may hold it: a connection must deliver its
// request within c_request_read_s and have its answer written within c_request_serve_s (an
// upload takes longer than a page). The guard thread interrupts a blocking read or write of
// the request thread when its deadline passes; libfcgi then drops that connection and
// accepts the next. Waiting for a connection has no deadline.
namespace {

using T_clock = std::chrono::steady_clock;
constexpr auto c_request_read_s = std::chrono::seconds(10);
constexpr auto c_request_serve_s = std::chrono::seconds(120);

std::mutex s_guard_mutex;
std::condition_variable s_guard_cv;
T_clock::time_point s_deadline{}; // zero: no deadline
pthread_t s_cgi_thread{};

void guard_set(T_clock::duration limit) {
    std::lock_guard lock(s_guard_mutex);
    s_deadline = limit == T_clock::duration::zero() ? T_clock::time_point{} : T_clock::now() + limit;
    s_guard_cv.notify_one();
}

void on_guard_signal(int) {}

void* guard_thread(void*) {
    pthread_setname_np(pthread_self(), "cgi_guard");
    std::unique_lock lock(s_guard_mutex);
    for (;;) {
        if (s_deadline == T_clock::time_point{}) {
            s_guard_cv.wait(lock);
            continue;
        }
        if (s_guard_cv.wait_until(lock, s_deadline) == std::cv_status::timeout && s_deadline != T_clock::time_point{} &&
            T_clock::now() >= s_deadline) {
            log_warning_("A FastCGI peer is too slow: its connection is dropped (%s)\n", "guard_thread");
            pthread_kill(s_cgi_thread, SIGUSR2);
            // Once more a second later, should the signal have come between two system calls.
            s_deadline = T_clock::now() + std::chrono::seconds(1);
        }
    }
    return nullptr;
}

// Whether the listening socket has a connection waiting (or an error to report).
void wait_for_connection(int listen_fd) {
    pollfd p{listen_fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

void* cgi_thread(void*) {
    pthread_setname_np(pthread_self(), "cgi");
    s_cgi_thread = pthread_self();
    // The guard's signal must interrupt a blocking read or write, not restart it.
    struct sigaction action {};
    action.sa_handler = on_guard_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR2, &action, nullptr);
    pthread_t guard{};
    if (pthread_create(&guard, nullptr, guard_thread, nullptr) == 0) {
        pthread_detach(guard);
    } else {
        log_error_("No guard thread: a silent peer can stall the requests (%s)\n", "cgi_thread");
    }
    FCGX_InitRequest(&cgx_request, 0, 0);
    for (;;) {
        int rc;
        {
            std::lock_guard lock(accept_mutex);
            guard_set(T_clock::duration::zero());
            wait_for_connection(0);
            guard_set(c_request_read_s);
            rc = FCGX_Accept_r(&cgx_request);
        }
        if (rc < 0) {
            break;
        }
        guard_set(c_request_serve_s);
        threading_lock();
        wui_handle_request();
        FCGX_Finish_r(&cgx_request);
        threading_unlock();
    }
    guard_set(T_clock::duration::zero());
    // A program that no longer serves is no use: end it so the web server starts it again.
    log_error_("FastCGI accept failed, ending the program (%s)\n", "cgi_thread");
    watchproc_stop();
    return nullptr;
}
