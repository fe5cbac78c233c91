/*
 * Keeps one mutex-guarded list of id ranges with callbacks; a notification scans it and runs the
 * matches in the notifying thread.
 */
#include "Hmi_Subscribe_if.h"

#include <mutex>
#include <vector>

namespace {

struct T_subscription {
    T_Hmi_item_id first;
    T_Hmi_item_id last;
    T_Hmi_change_callback callback;
};

std::mutex s_mutex;
std::vector<T_subscription> s_subscriptions;

} // namespace

void Hmi_subscribe(T_Hmi_item_id first, T_Hmi_item_id last, T_Hmi_change_callback callback) {
    // Refused silently; first == last is valid and covers a single item.
    if (callback == nullptr || last < first) return;
    std::lock_guard lock(s_mutex);
    for (const T_subscription& s : s_subscriptions) {
        if (s.first == first && s.last == last && s.callback == callback) return;
    }
    s_subscriptions.push_back({first, last, callback});
}

void Hmi_notify_change(const T_Hmi_change& change) {
    // Copied out so a callback can set items (and so notify) or subscribe without deadlock.
    std::vector<T_Hmi_change_callback> callbacks;
    {
        std::lock_guard lock(s_mutex);
        for (const T_subscription& s : s_subscriptions) {
            // Overlapping ranges are not merged: a callback registered for 3000-3100 and 3050-3060
            // runs twice for 3055.
            if (change.id >= s.first && change.id <= s.last) callbacks.push_back(s.callback);
        }
    }
    // A subscription made by a callback here misses the change being delivered.
    for (T_Hmi_change_callback callback : callbacks) callback(change);
}
