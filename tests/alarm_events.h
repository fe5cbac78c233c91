// The alarm start and end events the log holds for one alarm, oldest first: 's' a start,
// 'e' an end. Global lock held by the caller where threads run.
#pragma once

#include <string>

#include "Hmi_Ids_if.h"
#include "eventlog_if.h"

inline std::string alarm_events(T_Hmi_item_id id) {
    std::string out;
    s16_t n = 0;
    eventlog_get_no_of_events(&n);
    for (s16_t k = static_cast<s16_t>(n - 1); k >= 0; k--) {
        const T_eventlog_event* e = nullptr;
        eventlog_get_event(k, &e);
        if (e->item_id[0] == id && (e->event_id == e_event_alarm_start || e->event_id == e_event_alarm_end)) {
            out += e->event_id == e_event_alarm_start ? 's' : 'e';
        }
    }
    return out;
}
