#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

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

// One request thread serves everyone, so no peer may hold it: a connection must deliver its
// request within c_request_read_s and have its answer written within c_request_serve_s (an
// upload takes longer than a page). The guard thread interrupts a blocking read or write of
// the request thread when its deadline passes; libfcgi then drops that connection and
// accepts the next. Waiting for a connection has no deadline.
namespace {

using T_clock = std::chrono::steady_clock;
constexpr auto c_request_read_s = std::chrono::seconds(10);
constexpr auto c_request_serve_s = std::chrono::seconds(120);

// Never destroyed: the guard thread waits on them until the process ends, and destroying a
// condition variable that a thread waits on blocks the exit.
struct T_guard {
    std::mutex mutex;
    std::condition_variable cv;
    T_clock::time_point deadline{};                           // zero: no deadline
    T_clock::time_point sleeping_until{T_clock::time_point::max()}; // when the guard looks again
};
T_guard& s_guard = *new T_guard;
pthread_t s_cgi_thread{};

// Every request moves the deadline three times; the guard is woken only when the new one
// comes before the time it sleeps until, else it finds the later one when it wakes. So it
// wakes about once per read limit under load, not three times per request.
void guard_set(T_clock::duration limit) {
    std::lock_guard lock(s_guard.mutex);
    s_guard.deadline = limit == T_clock::duration::zero() ? T_clock::time_point{} : T_clock::now() + limit;
    if (s_guard.deadline != T_clock::time_point{} && s_guard.deadline < s_guard.sleeping_until) {
        s_guard.cv.notify_one();
    }
}

void on_guard_signal(int) {}

void* guard_thread(void*) {
    pthread_setname_np(pthread_self(), "cgi_guard");
    std::unique_lock lock(s_guard.mutex);
    for (;;) {
        if (s_guard.deadline == T_clock::time_point{}) {
            s_guard.sleeping_until = T_clock::time_point::max();
            s_guard.cv.wait(lock);
            continue;
        }
        const T_clock::time_point now = T_clock::now();
        if (now >= s_guard.deadline) {
            log_warning_("A FastCGI peer is too slow: its connection is dropped (%s)\n", "guard_thread");
            pthread_kill(s_cgi_thread, SIGUSR2);
            // Once more a second later, should the signal have come between two system calls.
            s_guard.deadline = now + std::chrono::seconds(1);
            continue;
        }
        s_guard.sleeping_until = s_guard.deadline;
        s_guard.cv.wait_until(lock, s_guard.deadline);
    }
    return nullptr;
}

// The reply is rendered into memory under the global lock and written to the peer after
// it, so a peer that reads its answer slowly holds only the request thread.
class T_reply {
  public:
    T_reply() {
        stream_.isReader = 0;
        stream_.emptyBuffProc = empty;
        stream_.data = this;
        reset();
    }
    T_reply(const T_reply&) = delete;
    T_reply& operator=(const T_reply&) = delete;
    FCGX_Stream* stream() { return &stream_; }
    // Everything rendered, to the peer's stream.
    void send(FCGX_Stream* out) {
        keep();
        FCGX_PutStr(text_.data(), static_cast<int>(text_.size()), out);
        text_.clear();
        if (text_.capacity() > c_kept_bytes) {
            text_.shrink_to_fit(); // a download's size is not kept for every later page
        }
    }

  private:
    static void empty(FCGX_Stream* stream, int) { static_cast<T_reply*>(stream->data)->keep(); }
    void keep() {
        text_.append(reinterpret_cast<char*>(buffer_), static_cast<size_t>(stream_.wrNext - buffer_));
        reset();
    }
    void reset() {
        stream_.wrNext = buffer_;
        stream_.stop = buffer_ + sizeof buffer_;
        stream_.rdNext = stream_.stop;
    }
    static constexpr size_t c_kept_bytes = 256 * 1024;
    FCGX_Stream stream_{};
    unsigned char buffer_[8192];
    std::string text_;
};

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
    T_reply reply;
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
        wui_json_prefetch_body();
        FCGX_Stream* const peer = cgx_request.out;
        cgx_request.out = reply.stream();
        {
            threading_guard hold;
            wui_handle_request();
        }
        cgx_request.out = peer;
        wui_json_forget_body();
        reply.send(peer);
        FCGX_Finish_r(&cgx_request);
    }
    guard_set(T_clock::duration::zero());
    // A program that no longer serves is no use: end it so the web server starts it again.
    log_error_("FastCGI accept failed, ending the program (%s)\n", "cgi_thread");
    watchproc_stop();
    return nullptr;
}
