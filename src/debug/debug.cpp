#include "debug_if.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

static int debug_fd = -1;

err_code_t debug_init() {
    if (debug_fd >= 0) {
        return e_err_ok;
    }
    std::string path = board_path("/dev/ttyAT1");
    debug_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (debug_fd < 0) {
        log_warning_("can't open debug port %s (%s)\n", path.c_str(), "debug_init");
        return e_err_ok;
    }
    struct termios tio;
    if (tcgetattr(debug_fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(debug_fd, TCSANOW, &tio);
    }
    return e_err_ok;
}
