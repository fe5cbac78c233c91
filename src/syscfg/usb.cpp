#include "usb_if.h"

#include <sstream>
#include <string>

#include "Board_path_if.h"
#include "Hmi_system_if.h"

namespace {
// A short program: its table fits, and a hung one is ended.
constexpr size_t c_table_limit = 64 * 1024;
constexpr u32_t c_mount_timeout_ms = 10000;
} // namespace

boolean_t usb_is_mounted() {
    std::string table;
    const std::string command = system_quote_path("/bin/mount");
    if (system_run_command_output(command.c_str(), &table, c_table_limit, c_mount_timeout_ms) != 0)
        return FALSE;
    // "DEVICE on DIR type ...": the mount point compared whole, so "/media/usb2" is no stick.
    const std::string dir = board_path("/media/usb");
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, on, point;
        if (fields >> device >> on >> point && on == "on" && point == dir)
            return TRUE;
    }
    return FALSE;
}

boolean_t usb_mount() {
    if (usb_is_mounted())
        return TRUE;
    const std::string command = system_quote_path("/bin/mount") + " " + system_quote_path("/dev/sda1") + " " +
                                system_quote_path("/media/usb");
    system_run_command(command.c_str());
    return usb_is_mounted();
}
