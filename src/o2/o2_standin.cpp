// Stands in for the active oxygen dosing until that module is built.
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "o2_if.h"

namespace {
// The press is answered, nothing doses, the log says why.
err_code_t not_available(const c8_t* what) {
    log_warning_("%s: not available (stand-in)\n", what);
    return e_err_failure;
}
} // namespace

// Without a dosing plan the current value is the item's own.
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
