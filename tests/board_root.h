// A temporary board root for one test program: the folders and device stand-ins the
// controller opens, removed again at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class T_test_root {
  public:
    T_test_root() {
        char pattern[] = "/tmp/corvanta-root-XXXXXX";
        path_ = mkdtemp(pattern);
        // The memory card's settings folder too: a set whose save fails is taken back.
        for (const char* d : {"/dev", "/var/run", "/media/mmcp3/syscfg"}) {
            std::filesystem::create_directories(path_ + d);
        }
        for (const char* f : {"/dev/ttyAT1", "/dev/ssvpio"}) {
            std::ofstream(path_ + f).flush();
        }
        setenv("CORVANTA_ROOT", path_.c_str(), 1);
    }
    ~T_test_root() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

    // The lines the pin driver's stand-in (platform/pinsim) has logged so far.
    std::vector<std::string> pin_log() const {
        std::ifstream in(path_ + "/dev/ssvpio");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    std::string path_;
};
