// Stands in for the balance tank until its module is built: no tank, no requests, no
// protection acting on the pump.
#include "btc_if.h"

boolean_t btc_overflow_request_is_active() {
    return FALSE;
}
boolean_t btc_floor_drain_request_is_active() {
    return FALSE;
}
boolean_t btc_dry_run_protection_is_blocking_pump() {
    return FALSE;
}
boolean_t btc_overflow_protection_active() {
    return FALSE;
}
boolean_t btc_refill_on_time_alarm_active() {
    return FALSE;
}
boolean_t btc_blocks_dosing() {
    return FALSE;
}
void btc_quit_refill_time_alarm() {}
void btc_init() {}
void btc_main(u32_t) {}
