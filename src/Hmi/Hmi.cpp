#include "Hmi_if.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "Board_path_if.h"
#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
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

// The numbers come first: later kinds and the start steps read them. A card that is slow
// after power-on gets three quick tries and one more after a pause.
static err_code_t Hmi_init_numbers() {
    err_code_t rc = e_err_failure;
    for (int attempt = 0; attempt < 3 && rc != e_err_ok; attempt++) {
        rc = Hmi_Num_init();
    }
    if (rc != e_err_ok) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        rc = Hmi_Num_init();
    }
    if (rc != e_err_ok) {
        log_error_("numeric settings not loaded, running on defaults (%s)\n", __func__);
    }
    return rc;
}

err_code_t Hmi_init() {
    Hmi_watchdog_activate();
    Hmi_watchdog_touch_hmi_wd();
    debug_init();
    Hmi_watchdog_touch_hmi_wd();
    // Item kinds with their stored values: numbers first, then enumerations and the rest.
    Hmi_init_numbers();
    Hmi_Enum_init();
    Hmi_Code_init();
    Hmi_Date_init();
    Hmi_Time_init();
    Hmi_Phone_No_init();
    Hmi_Text_init();
    Hmi_watchdog_touch_hmi_wd();
    onoff_start();
    Hmi_watchdog_touch_hmi_wd();
    Hmi_watchdog_init();
    // The marker of normal operation is the watchdog's (after 120 s) and the datalog's to set.
    const std::string remove_normal_op = "rm -f " + system_quote_path("/var/run/normal_op");
    system_run_command(remove_normal_op.c_str());
    return e_err_ok;
}
