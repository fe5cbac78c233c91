// The session model's slots and the navigation gate.
#include "Hmi_Session_if.h"

err_code_t Hmi_Session_init() {
    return e_err_ok;
}
