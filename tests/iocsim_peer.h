// The simulated I/O controller as a real peer: started in a board root, steered through its
// control socket, ended with the test.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "iop_if.h"

extern char** environ;

// Polls pred every 10 ms until it holds or limit_ms pass.
inline bool wait_for(const std::function<bool()>& pred, int limit_ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class T_iocsim_peer {
  public:
    explicit T_iocsim_peer(const std::string& root) : root_(root) {
        const std::string program = std::string(CORVANTA_BINARY_DIR) + "/platform/iocsim/iocsim";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(root.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return;
        }
        ready_ =
            wait_for([&] { return access((root + "/dev/ttyAT2").c_str(), F_OK) == 0 && connect_socket(); });
    }
    ~T_iocsim_peer() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // A simulator that hangs is killed, so that the test fails instead of hanging.
            if (!wait_for([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3000)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
    }
    bool ready() const { return ready_; }

    // One command; the answer's lines, the last one "ok ..." or "error ...".
    std::vector<std::string> command(const std::string& line) {
        std::string out = line + "\n";
        if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
            return {"error write"};
        }
        std::vector<std::string> lines;
        std::string current;
        char c;
        while (read(fd_, &c, 1) == 1) {
            if (c != '\n') {
                current += c;
                continue;
            }
            lines.push_back(current);
            if (current.rfind("ok", 0) == 0 || current.rfind("error", 0) == 0) {
                return lines;
            }
            current.clear();
        }
        lines.push_back("error closed");
        return lines;
    }

    // Whether output id doses: on, or a dosing mode with a rate.
    bool output_on(int id) {
        std::istringstream in(command("output " + std::to_string(id)).back());
        std::string word;
        int main = 0, rate = 0;
        while (in >> word) {
            if (word.rfind("main=", 0) == 0) {
                main = std::stoi(word.substr(5));
            } else if (word.rfind("rate=", 0) == 0) {
                rate = std::stoi(word.substr(5));
            }
        }
        return main == e_val_mode_on ||
               ((main == e_val_mode_dos_cycle || main == e_val_mode_dos_pulse) && rate > 0);
    }

  private:
    bool connect_socket() {
        const std::string path = root_ + "/var/run/iocsim.sock";
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return false;
        }
        struct timeval limit = {5, 0}; // a hung simulator fails the test instead of hanging it
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        fd_ = fd;
        return true;
    }

    std::string root_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool ready_ = false;
};
