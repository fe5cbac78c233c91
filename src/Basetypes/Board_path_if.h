// Every absolute board path goes through board_path(). Under the environment variable
// CORVANTA_ROOT the board's file system is a folder of the host (tests, the run script);
// unset, paths are the board's own.
#pragma once

#include <string>
#include <string_view>

// The root folder without a trailing slash; empty when CORVANTA_ROOT is unset or empty.
std::string board_root();

// path (absolute, "/var/run/RUNNING") placed under the board root. A relative path is
// returned unchanged: it names something of the program's working folder.
std::string board_path(std::string_view path);
