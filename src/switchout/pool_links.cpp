/*
 * Holds one table of function pointers through which the pool functions call each other, and lets
 * a caller replace single entries. The table starts as a copy of constant defaults, so a call
 * through it works before anything is set.
 */
#include "pool_links_if.h"

#include "backwash_if.h"
#include "pump_if.h"

namespace {

boolean_t no() {
    return FALSE;
}
void nothing() {}
void nothing_dt(u32_t) {}

// The filtration pump and the backwash are built and answer for themselves.
constexpr T_pool_links c_defaults = {
    pump_get_mode, no,          no,        backwash_is_active, backwash_overflow_request_is_active,
    backwash_floor_drain_request_is_active, no,
    nothing,       backwash_init, pump_init, nothing,            nothing, nothing, nothing_dt,
    backwash_main, pump_main,   nothing_dt, nothing,             nothing};
// The initialiser of c_defaults is positional: its order must follow the members of T_pool_links.
T_pool_links links = c_defaults;

// A null source leaves the destination as it was, so several callers can each set their own
// members without undoing the others.
template <typename F> void take(F& dst, F src) {
    if (src != nullptr) {
        dst = src;
    }
}

} // namespace

const T_pool_links& pool_links() {
    return links;
}

void pool_set_links(const T_pool_links* p) {
    if (p == nullptr) {
        links = c_defaults;
        return;
    }
    // A member added to T_pool_links needs its own line here, or a caller's value for it is
    // ignored.
    take(links.pump_get_mode, p->pump_get_mode);
    take(links.btc_overflow_request_is_active, p->btc_overflow_request_is_active);
    take(links.btc_floor_drain_request_is_active, p->btc_floor_drain_request_is_active);
    take(links.backwash_is_active, p->backwash_is_active);
    take(links.backwash_overflow_request_is_active, p->backwash_overflow_request_is_active);
    take(links.backwash_floor_drain_request_is_active, p->backwash_floor_drain_request_is_active);
    take(links.alarm_flowAlarm, p->alarm_flowAlarm);
    take(links.btc_init, p->btc_init);
    take(links.backwash_init, p->backwash_init);
    take(links.pump_init, p->pump_init);
    take(links.solar_init, p->solar_init);
    take(links.heating_init, p->heating_init);
    take(links.flock_init, p->flock_init);
    take(links.btc_main, p->btc_main);
    take(links.backwash_main, p->backwash_main);
    take(links.pump_main, p->pump_main);
    take(links.flock_process, p->flock_process);
    take(links.solar_main, p->solar_main);
    take(links.heating_main, p->heating_main);
}
