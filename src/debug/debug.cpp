#include "debug_if.h"

#include "uart_if.h"

static boolean_t debug_opened = FALSE;

err_code_t debug_init() {
    if (debug_opened) {
        return e_err_ok;
    }
    debug_opened = TRUE;
    s16_t handle = -1;
    s16_t fd = -1;
    uart_init(&handle, &fd, "/dev/ttyAT1", 115200);  // a failure is printed by the port layer
    return e_err_ok;
}
