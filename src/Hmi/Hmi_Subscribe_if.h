// Change subscriptions of the value store: a module above the item model registers, at its
// start, a callback for an item id or an id range; a setter calls the subscribers once the new
// value is stored. An item nobody subscribed to simply has no listener.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_change {
    s16_t session;
    T_Hmi_item_id id;
    // Enumeration bit sets and numbers' values, before and after; 0 for the other kinds.
    b32_t old_value;
    b32_t new_value;
} T_Hmi_change;

typedef void (*T_Hmi_change_callback)(const T_Hmi_change& change);

// Calls callback for every stored change of an item in first..last (inclusive). The same
// callback registered again for the same range is kept once, so a module started twice is
// told once. Any thread; a callback may set further items.
void Hmi_subscribe(T_Hmi_item_id first, T_Hmi_item_id last, T_Hmi_change_callback callback);

// The setters' side: calls every subscriber whose range holds change.id, in the order they
// registered, outside the subscription lock.
void Hmi_notify_change(const T_Hmi_change& change);
