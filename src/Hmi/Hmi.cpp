#include "Hmi_if.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "debug_if.h"
#include "onoff_if.h"

err_code_t Hmi_touch_replacement(const c8_t* path) {
    const std::string file = board_path(path);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, "ok", 2) == 2;
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        log_error_("something unusual happened during dreating file %s error nr : %d (%s)\n", path, error,
                   "Hmi_touch_replacement");
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t Hmi_init() {
    Hmi_watchdog_activate();
    Hmi_watchdog_touch_hmi_wd();
    debug_init();
    Hmi_watchdog_touch_hmi_wd();
    // Item kinds with their stored values: numbers first, then enumerations.
    Hmi_Enum_init();
    Hmi_watchdog_touch_hmi_wd();
    onoff_start();
    Hmi_watchdog_touch_hmi_wd();
    Hmi_watchdog_init();
    // The marker of normal operation is the watchdog's (after 120 s) and the datalog's to set.
    const std::string remove_normal_op = "rm -f " + system_quote_path("/var/run/normal_op");
    system_run_command(remove_normal_op.c_str());
    return e_err_ok;
}
