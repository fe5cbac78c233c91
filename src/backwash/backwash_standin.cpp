// Stands in for the backwash until its module is built: never runs, never requests.
#include "backwash_if.h"

boolean_t backwash_is_active() {
    return FALSE;
}
boolean_t backwash_overflow_request_is_active() {
    return FALSE;
}
boolean_t backwash_floor_drain_request_is_active() {
    return FALSE;
}
boolean_t backwash_is_blocking_dosing() {
    return FALSE;
}
void backwash_init() {}
void backwash_main(u32_t) {}
