// Stand-in until the balance tank is built: no tank protection ever asks anything of the pump.
#include "btc_if.h"

boolean_t btc_dry_run_protection_is_blocking_pump() {
    return FALSE;
}

boolean_t btc_overflow_protection_active() {
    return FALSE;
}
