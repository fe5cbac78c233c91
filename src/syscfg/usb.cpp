#include "usb_if.h"

#include <fstream>
#include <sstream>
#include <string>

#include "Board_path_if.h"

boolean_t usb_is_mounted() {
    std::ifstream mounts(board_path("/proc/mounts"));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, dir;
        if (fields >> device >> dir && dir == "/media/usb") {
            return TRUE;
        }
    }
    return FALSE;
}
