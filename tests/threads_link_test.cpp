// The thread table against the threads that really run: the controller started by its own
// start sequence under a board root, and the request thread started as the program's main
// starts it, on a listening socket as descriptor 0. Every running thread must have its row,
// and every row of a thread that runs from the start on must be running.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "controller_start.h"
#include "threading_table.h"
#include "webgui.h"

namespace {

struct T_running {
    std::string name;
    pid_t tid;
};

std::vector<T_running> running_threads() {
    std::vector<T_running> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out.push_back({name, static_cast<pid_t>(std::stol(entry.path().filename().string()))});
    }
    return out;
}

const T_threading_thread* row_of(const std::string& name) {
    for (const T_threading_thread& row : threading_threads()) {
        const std::string_view listed = row.name;
        if (name == listed) {
            return &row;
        }
        if (row.numbered && name.size() > listed.size() && name.compare(0, listed.size(), listed) == 0 &&
            std::all_of(name.begin() + static_cast<long>(listed.size()), name.end(), ::isdigit)) {
            return &row;
        }
    }
    return nullptr;
}

void start_request_thread(const std::string& socket_path) {
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    unlink(addr.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(dup2(listener, 0), 0);
    close(listener);
    ASSERT_EQ(FCGX_Init(), 0);
    pthread_t thread{};
    ASSERT_EQ(pthread_create(&thread, nullptr, cgi_thread, nullptr), 0);
    pthread_detach(thread);
}

TEST(ThreadTable, MatchesTheThreadsOfTheStartedProgram) {
    T_controller controller(T_controller::restart_marker);
    ASSERT_TRUE(controller.started());
    const std::string socket_path = "/tmp/corvanta-threads-" + std::to_string(getpid()) + ".sock";
    start_request_thread(socket_path);

    // Threads name themselves once they run: wait, bounded, until every start thread did.
    std::set<std::string> missing;
    std::vector<T_running> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = running_threads();
        missing.clear();
        for (const T_threading_thread& row : threading_threads()) {
            if (row.start == E_threading_start::at_start &&
                std::none_of(seen.begin(), seen.end(), [&](const T_running& t) { return t.name == row.name; })) {
                missing.insert(row.name);
            }
        }
    } while (!missing.empty() && std::chrono::steady_clock::now() < deadline);
    for (const std::string& name : missing) {
        ADD_FAILURE() << "listed as running from the start, but not running: " << name;
    }
    for (const T_running& t : seen) {
        if (t.tid != getpid()) { // the test's own main thread
            EXPECT_NE(row_of(t.name), nullptr) << "a running thread the table does not list: " << t.name;
        }
    }
    unlink(socket_path.c_str());
}

} // namespace
