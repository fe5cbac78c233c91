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
#include <vector>

#include "Hmi_if.h"
#include "board_root.h"
#include "iocsim_peer.h"
#include "threading_if.h"

class T_controller {
  public:
    // prepare puts files into the root before the start (the root's path is its argument);
    // sim_lines steer the simulator before the controller starts (each must answer "ok").
    explicit T_controller(const std::function<void(const std::string&)>& prepare = {},
                          const std::vector<std::string>& sim_lines = {})
        : root_(std::make_unique<T_test_root>()) {
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        if (prepare) {
            prepare(root_->path());
        }
        sim_ = std::make_unique<T_iocsim_peer>(root_->path());
        bool steered = sim_->ready();
        for (const std::string& line : sim_lines) {
            steered = steered && sim_->command(line).back().rfind("ok", 0) == 0;
        }
        started_ = steered && Hmi_init() == e_err_ok;
    }
    // The program started again on the root and simulator an earlier run of it left (a
    // restart after that run was killed): the root's files and the simulator stay as they are.
    T_controller(std::unique_ptr<T_test_root> root, std::unique_ptr<T_iocsim_peer> sim)
        : root_(std::move(root)), sim_(std::move(sim)) {
        started_ = sim_->ready() && Hmi_init() == e_err_ok;
    }
    // The threads keep running: holding the global lock to the end keeps them from working
    // while the simulator and the root go away.
    ~T_controller() { threading_lock(); }

    bool started() const { return started_; }
    T_iocsim_peer& sim() { return *sim_; }
    const std::string& root() const { return root_->path(); }

    // A start after a restart: no start delay holds the flow-dependent functions back.
    static void restart_marker(const std::string& root) { std::ofstream(root + "/var/run/RUNNING").flush(); }

  private:
    std::unique_ptr<T_test_root> root_;
    std::unique_ptr<T_iocsim_peer> sim_;
    bool started_ = false;
};
