// The monitors of a portal session: once the session is subscribed they publish the device
// information and every listed item, then watch the five lists once a second and republish an
// item when it changed, when the portal asked for a confirmation (a resend mark), and at least
// once a day. They run on the session's worker pool and stop by themselves once the session flag
// is cleared.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "Basetypes_if.h"
#include "Hmi_if.h"

// Seconds after which an unchanged item is published again.
constexpr uint64_t c_mqtt_daily_refresh_s = 86400;
// Workers of a session's pool: five monitors and five publishers.
constexpr int c_mqtt_pool_workers = 10;

// What a monitor remembers of one item.
struct T_Mqtt_monitored_id {
    T_Hmi_item_id item_id = e_no_item;
    std::string last;         // the value last published
    boolean_t validity = FALSE; // it has been read since the session started
    boolean_t resend = FALSE;   // the portal asked for a confirmation
    uint64_t sent_at_s = 0;     // when it was last published (monitor clock)
    std::mutex lock;            // over resend, last and sent_at_s
};

// Whether the item is due at now_s with the value current: it changed, it is marked, or it was
// last published more than a day ago.
boolean_t mqtt_monitor_is_due(T_Mqtt_monitored_id* p_record, const std::string& current, uint64_t now_s);
// Records a publication of current at now_s and clears the mark.
void mqtt_monitor_sent(T_Mqtt_monitored_id* p_record, const std::string& current, uint64_t now_s);

// Starts the session's pool, the full send and the monitors. Client thread.
void mqtt_monitors_session_start();
// Waits until the monitors and their publications of the session have ended and the pool is
// gone. Client thread, after the session flag was cleared.
void mqtt_monitors_session_end();

// Marks a listed item for republication (the portal asked to set the value it already has); an
// id not in the list is ignored. Any thread, with or without the global lock.
void mqtt_set_resend_flag_num(T_Hmi_item_id id);
void mqtt_set_resend_flag_enum(T_Hmi_item_id id);
void mqtt_set_resend_flag_text(T_Hmi_item_id id);
void mqtt_set_resend_flag_time(T_Hmi_item_id id);
