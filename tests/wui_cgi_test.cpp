// The request thread against a FastCGI client of the test's own, on the listening socket
// the web server would hand the program as its descriptor 0.
#include <gtest/gtest.h>

#include <fastcgi.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "Hmi_Session_if.h"
#include "iocsim_peer.h"
#include "threading_if.h"
#include "webgui.h"

namespace {

std::string socket_path() {
    return "/tmp/corvanta-cgi-" + std::to_string(getpid()) + ".sock";
}

int connect_client() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path().c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void put_record(std::string* out, unsigned char type, const std::string& content) {
    const unsigned char header[FCGI_HEADER_LEN] = {FCGI_VERSION_1,
                                                   type,
                                                   0,
                                                   1, // request id 1
                                                   static_cast<unsigned char>(content.size() >> 8),
                                                   static_cast<unsigned char>(content.size() & 0xFF),
                                                   0,
                                                   0};
    out->append(reinterpret_cast<const char*>(header), sizeof header);
    *out += content;
}

// Sends one GET with no parameters; the connection then carries the answer.
int send_request() {
    int fd = connect_client();
    if (fd < 0) {
        return -1;
    }
    std::string request;
    put_record(&request, FCGI_BEGIN_REQUEST, std::string("\0\1\0\0\0\0\0\0", 8)); // responder
    put_record(&request, FCGI_PARAMS, "");
    put_record(&request, FCGI_STDIN, "");
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

void put_param(std::string* out, const std::string& name, const std::string& value) {
    *out += static_cast<char>(name.size());
    *out += static_cast<char>(value.size());
    *out += name + value;
}

bool send_all(int fd, const std::string& bytes) {
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The standard output a FastCGI answer carries, without the record framing.
std::string stdout_of(const std::string& answer) {
    std::string out;
    size_t at = 0;
    while (at + FCGI_HEADER_LEN <= answer.size()) {
        const auto* h = reinterpret_cast<const unsigned char*>(answer.data() + at);
        const size_t length = (size_t{h[4]} << 8) | h[5];
        const size_t padding = h[6];
        if (h[1] == FCGI_STDOUT) {
            out += answer.substr(at + FCGI_HEADER_LEN, length);
        }
        at += FCGI_HEADER_LEN + length + padding;
    }
    return out;
}

// Bytes of the answer that arrive within limit_ms.
std::string answer(int fd, int limit_ms) {
    struct timeval limit = {limit_ms / 1000, (limit_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::atomic<int> watch_rounds{0};

TEST(WuiCgi, RequestsAreServedUnderTheLockNotAcrossTheNetworkAndTheThreadsEndEndsTheProgram) {
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path().c_str(), sizeof addr.sun_path - 1);
    unlink(addr.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(dup2(listener, 0), 0);
    close(listener);
    ASSERT_EQ(FCGX_Init(), 0);
    Hmi_Session_set_model_wait_ms(1); // no I/O controller here: a session starts at once
    std::thread(cgi_thread, nullptr).detach();

    // While another thread holds the global lock, a request waits; then it is answered.
    int fd = -1;
    {
        threading_guard hold;
        fd = send_request();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(answer(fd, 300), "");
    }
    const std::string got = answer(fd, 5000);
    EXPECT_NE(got.find("Content-type: text/html"), std::string::npos) << got;
    close(fd);

    // A JSON post of that session whose body stalls halfway holds only the request thread:
    // the controller threads get the global lock while it waits for the rest.
    {
        const std::string page = stdout_of(got);
        const size_t at = page.find("data-sid=\"");
        ASSERT_NE(at, std::string::npos) << page;
        const std::string sid = page.substr(at + 10, 32);
        const std::string body = R"({"get":[]})";
        std::string params;
        put_param(&params, "REQUEST_METHOD", "POST");
        put_param(&params, "CONTENT_TYPE", "application/json");
        put_param(&params, "CONTENT_LENGTH", std::to_string(body.size()));
        put_param(&params, "QUERY_STRING", "sid=" + sid);
        std::string head;
        put_record(&head, FCGI_BEGIN_REQUEST, std::string("\0\1\0\0\0\0\0\0", 8));
        put_record(&head, FCGI_PARAMS, params);
        put_record(&head, FCGI_PARAMS, "");
        put_record(&head, FCGI_STDIN, body.substr(0, 4));
        const int post = connect_client();
        ASSERT_GE(post, 0);
        ASSERT_TRUE(send_all(post, head));
        usleep(300000); // the request thread is in the body's read by now
        std::atomic<bool> locked{false};
        std::thread control([&] {
            threading_guard hold;
            locked = true;
        });
        for (int tenth = 0; tenth < 30 && !locked; tenth++) {
            usleep(100000);
        }
        EXPECT_TRUE(locked.load()) << "a stalled request body holds the global lock";
        std::string rest;
        put_record(&rest, FCGI_STDIN, body.substr(4));
        put_record(&rest, FCGI_STDIN, "");
        ASSERT_TRUE(send_all(post, rest));
        control.join();
        const std::string reply = stdout_of(answer(post, 5000));
        EXPECT_NE(reply.find("\"status\""), std::string::npos) << reply;
        EXPECT_EQ(reply.find("113"), std::string::npos) << "the post was not the session's: " << reply;
        close(post);
    }

    // The listening socket goes away: the accept after the next request fails, the thread
    // ends, and with it the load watchdog's loop, which is the end of main.
    int null = open("/dev/null", O_RDONLY);
    ASSERT_EQ(dup2(null, 0), 0);
    close(null);
    // An accept already waiting on the old socket is released by one more request.
    int last = send_request();
    unlink(socket_path().c_str());
    char root[] = "/tmp/corvanta-cgi-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    ASSERT_EQ(symlink("/proc", (std::string(root) + "/proc").c_str()), 0);
    setenv("CORVANTA_ROOT", root, 1);
    watchproc_set_sleep([](unsigned) {
        if (++watch_rounds > 100) {
            watchproc_stop(); // bounded: the request thread never stopped it
        }
        usleep(10000);
    });
    EXPECT_EQ(watchproc(75.0, 600), 0);
    EXPECT_LE(watch_rounds.load(), 100) << "the request thread's end did not end the watchdog";
    if (last >= 0) {
        close(last);
    }
    unlink((std::string(root) + "/proc").c_str());
    rmdir(root);
    unsetenv("CORVANTA_ROOT");
}

} // namespace
