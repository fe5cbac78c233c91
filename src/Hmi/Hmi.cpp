#include "Hmi_if.h"

#include "Hmi_Enum_if.h"
#include "debug_if.h"
#include "onoff_if.h"

err_code_t Hmi_init() {
    debug_init();
    // Item kinds with their stored values: numbers first, then enumerations.
    Hmi_Enum_init();
    onoff_start();
    return e_err_ok;
}
