// The controller as the program starts it, for link tests: a temporary board root, the
// simulated I/O controller on its pseudo-terminal, and Hmi_init, the program's own start
// sequence, with no seam replaced. Once per test program: the threads it starts run until
// the process ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "Hmi_if.h"
#include "board_root.h"
#include "iocsim_peer.h"
#include "threading_if.h"

class T_controller {
  public:
    // prepare puts files into the root before the start (the root's path is its argument).
    explicit T_controller(const std::function<void(const std::string&)>& prepare = {}) {
        std::filesystem::create_directories(root_.path() + "/media/mmcp3/syscfg");
        if (prepare) {
            prepare(root_.path());
        }
        sim_ = std::make_unique<T_iocsim_peer>(root_.path());
        started_ = sim_->ready() && Hmi_init() == e_err_ok;
    }
    // The threads keep running: holding the global lock to the end keeps them from working
    // while the simulator and the root go away.
    ~T_controller() { threading_lock(); }

    bool started() const { return started_; }
    T_iocsim_peer& sim() { return *sim_; }
    const std::string& root() const { return root_.path(); }

    // A start after a restart: no start delay holds the flow-dependent functions back.
    static void restart_marker(const std::string& root) { std::ofstream(root + "/var/run/RUNNING").flush(); }

  private:
    T_test_root root_;
    std::unique_ptr<T_iocsim_peer> sim_;
    bool started_ = false;
};
