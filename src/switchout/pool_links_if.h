// What the pool functions read from each other inside one switch-output cycle (pump, balance
// tank, backwash, alarms). Each module that answers one of these registers its function
// with pool_set_links when it is built; until then the defaults answer as if the function
// were not fitted: pump inactive, no request, no backwash, flow present, and the module's
// cycle steps do nothing.
//
// Threads: the links are set at start (or by tests) before the switch-output thread runs;
// the getters are called with the global lock held.
#pragma once
#include "Basetypes_if.h"
#include "Hmi_if.h"

typedef struct T_pool_links {
    // Filtration pump mode (e_enum_val_pump_off/normal/eco/high, e_enum_val_inactive).
    E_Hmi_Enum_value_id (*pump_get_mode)();
    // Balance tank requests.
    boolean_t (*btc_overflow_request_is_active)();
    boolean_t (*btc_floor_drain_request_is_active)();
    // Backwash running and its requests to output 10.
    boolean_t (*backwash_is_active)();
    boolean_t (*backwash_overflow_request_is_active)();
    boolean_t (*backwash_floor_drain_request_is_active)();
    // TRUE while there is no flow or circulation, or the start delay runs.
    boolean_t (*alarm_flowAlarm)();
    // The other pool functions' start and cycle steps, run in the switch-output thread in
    // this order: btc, backwash, pump (before the outputs), flocculant (after them), solar,
    // heating; dt in ms.
    void (*btc_init)();
    void (*backwash_init)();
    void (*pump_init)();
    void (*solar_init)();
    void (*heating_init)();
    void (*flock_init)();
    void (*btc_main)(u32_t dt_ms);
    void (*backwash_main)(u32_t dt_ms);
    void (*pump_main)(u32_t dt_ms);
    void (*flock_process)(u32_t dt_ms);
    void (*solar_main)();
    void (*heating_main)();
} T_pool_links;

// The current links (never null); every member is set.
const T_pool_links& pool_links();
// Replaces the members that p_links sets (non-null); nullptr restores every default.
void pool_set_links(const T_pool_links* p_links);
