// Stands in for the active-oxygen plan until its module is built: no dosing step, presses are
// answered with a failure that the log explains, and the current value is whatever the item
// e_num_o2_current holds. Deleted when the module lands.
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "o2_if.h"

namespace {
err_code_t not_available(const c8_t* what) {
    log_warning_("%s: not available (stand-in) (%s)\n", what, what);
    return e_err_failure;
}
} // namespace

void o2_init() {}
void o2_100ms(s16_t) {}

s16_t o2_getCurrentValue() {
    s16_t value = 0;
    u16_t decimals = 0;
    Hmi_Num_get_value(e_num_o2_current, &value, &decimals);
    return value;
}

err_code_t o2_manualDosage() {
    return not_available(__func__);
}
err_code_t o2_pumpTest() {
    return not_available(__func__);
}
err_code_t o2_stopManualDosage() {
    return not_available(__func__);
}
err_code_t o2_planDosage(boolean_t) {
    return not_available(__func__);
}
