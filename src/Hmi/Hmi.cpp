#include "Hmi_if.h"

#include <chrono>
#include <thread>

#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "debug_if.h"
#include "onoff_if.h"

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
    debug_init();
    Hmi_init_numbers();
    onoff_start();
    return e_err_ok;
}
