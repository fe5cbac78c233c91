// One monitor job per list on the session's pool. A monitor reads each item under the global
// lock, one item at a time, and compares outside it; number, enumeration, time and text
// publications are queued as jobs for the other workers, alarms are published by their monitor.
// A queue that is full leaves the item due, so it goes out on the next pass.
#include "mqtt_monitors_if.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Hmi_Log_if.h"
#include "dataserver_if.h"
#include "mqtt_if.h"
#include "mqtt_tokenizer_if.h"
#include "thpool_if.h"
#include "threading_if.h"

namespace {

constexpr T_Mqtt_Topic c_kinds[] = {e_topic_num, e_topic_enum, e_topic_time, e_topic_string, e_topic_alarm};
constexpr s16_t c_num_var_active_alarms = 132; // e_num_no_of_active_alarms

struct T_list_records {
    T_Mqtt_Topic kind;
    std::unique_ptr<T_Mqtt_monitored_id[]> records;
    size_t size = 0;
};

std::array<T_list_records, 5> make_lists() {
    std::array<T_list_records, 5> lists;
    for (size_t k = 0; k < 5; k++) {
        const auto ids = mqtt_tokenizer_list(c_kinds[k]);
        lists[k].kind = c_kinds[k];
        lists[k].size = ids.size();
        lists[k].records = std::make_unique<T_Mqtt_monitored_id[]>(ids.size());
        for (size_t i = 0; i < ids.size(); i++) {
            lists[k].records[i].item_id = ids[i];
        }
    }
    return lists;
}
std::array<T_list_records, 5> s_lists = make_lists();

thpool_* s_pool = nullptr;
std::mutex s_pool_lock;

uint64_t now_s() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

T_Mqtt_monitored_id* find(T_Mqtt_Topic kind, T_Hmi_item_id id) {
    for (T_list_records& l : s_lists) {
        if (l.kind == kind) {
            for (size_t i = 0; i < l.size; i++) {
                if (l.records[i].item_id == id) {
                    return &l.records[i];
                }
            }
        }
    }
    return nullptr;
}

void mark(T_Mqtt_Topic kind, T_Hmi_item_id id) {
    T_Mqtt_monitored_id* r = find(kind, id);
    if (r != nullptr) {
        std::scoped_lock hold(r->lock);
        r->resend = TRUE;
    }
}

// A publish job's argument carries the class and the item id.
void* job_arg(T_Mqtt_Topic kind, T_Hmi_item_id id) {
    return reinterpret_cast<void*>((static_cast<uintptr_t>(kind) << 16) | static_cast<u16_t>(id));
}
void publish_single(void* arg) {
    if (!mqtt_session_should_run()) {
        return;
    }
    const auto v = reinterpret_cast<uintptr_t>(arg);
    mqtt_tokenizer_publish_single(static_cast<T_Mqtt_Topic>(v >> 16), static_cast<T_Hmi_item_id>(v & 0xffff));
}

// Sleeps about a second, waking early when the session ends.
void pause_a_second() {
    for (int i = 0; i < 10 && mqtt_session_should_run(); i++) {
        usleep(100 * 1000);
    }
}

void monitor(void* arg) {
    T_list_records& list = *static_cast<T_list_records*>(arg);
    std::vector<bool> reported(list.size, false); // an unreadable item is logged once
    while (mqtt_session_should_run()) {
        pause_a_second();
        size_t active = 0;
        for (size_t i = 0; i < list.size && mqtt_session_should_run(); i++) {
            T_Mqtt_monitored_id& r = list.records[i];
            std::string current;
            if (mqtt_tokenizer_read_key(list.kind, r.item_id, &current) != e_err_ok) {
                if (!reported[i]) {
                    reported[i] = true;
                    log_error_("item %d cannot be read, not watched (%s)\n", r.item_id, __func__);
                }
                continue;
            }
            if (list.kind == e_topic_alarm && current.back() == 'a') {
                active++;
            }
            const uint64_t now = now_s();
            if (!mqtt_monitor_is_due(&r, current, now)) {
                continue;
            }
            bool sent = false;
            if (list.kind == e_topic_alarm) {
                sent = mqtt_tokenizer_publish_single(list.kind, r.item_id) == e_err_ok;
            } else {
                std::scoped_lock hold(s_pool_lock);
                sent = s_pool != nullptr && thpool_add_work(s_pool, publish_single, job_arg(list.kind, r.item_id)) == 0;
            }
            if (sent) {
                mqtt_monitor_sent(&r, current, now);
            }
        }
        if (list.kind == e_topic_alarm && mqtt_session_should_run()) {
            threading_guard hold;
            dataserver_set_num_var(c_num_var_active_alarms, static_cast<s16_t>(active));
        }
    }
}

// Notes every item's value before the full send reads it, so that a change in between is
// published by the monitor.
void prime() {
    const uint64_t now = now_s();
    for (T_list_records& l : s_lists) {
        for (size_t i = 0; i < l.size; i++) {
            T_Mqtt_monitored_id& r = l.records[i];
            std::string current;
            const bool read = mqtt_tokenizer_read_key(l.kind, r.item_id, &current) == e_err_ok;
            std::scoped_lock hold(r.lock);
            r.last = current;
            r.validity = read ? TRUE : FALSE;
            r.resend = FALSE;
            r.sent_at_s = now;
        }
    }
}

void full_send(void*) {
    mqtt_tokenizer_publish_device_info();
    mqtt_tokenizer_send_on_connect_all_vars();
}

} // namespace

boolean_t mqtt_monitor_is_due(T_Mqtt_monitored_id* p, const std::string& current, uint64_t now) {
    std::scoped_lock hold(p->lock);
    return !p->validity || p->resend || current != p->last || now - p->sent_at_s > c_mqtt_daily_refresh_s
               ? TRUE
               : FALSE;
}

void mqtt_monitor_sent(T_Mqtt_monitored_id* p, const std::string& current, uint64_t now) {
    std::scoped_lock hold(p->lock);
    p->last = current;
    p->validity = TRUE;
    p->resend = FALSE;
    p->sent_at_s = now;
}

void mqtt_monitors_session_start() {
    std::scoped_lock hold(s_pool_lock);
    if (s_pool != nullptr) {
        return; // this session's monitors run already
    }
    prime();
    s_pool = thpool_init(c_mqtt_pool_workers);
    if (s_pool == nullptr) {
        log_error_("no workers for the portal session (%s)\n", __func__);
        return;
    }
    thpool_add_work(s_pool, full_send, nullptr);
    for (T_list_records& l : s_lists) {
        thpool_add_work(s_pool, monitor, &l);
    }
}

void mqtt_monitors_session_end() {
    thpool_* pool = nullptr;
    {
        std::scoped_lock hold(s_pool_lock);
        pool = s_pool;
    }
    // The monitors' loops see the cleared flag within a second; then the pool can go.
    if (pool != nullptr) {
        thpool_wait(pool);
        thpool_destroy(pool);
        std::scoped_lock hold(s_pool_lock);
        s_pool = nullptr;
    }
}

void mqtt_set_resend_flag_num(T_Hmi_item_id id) {
    mark(e_topic_num, id);
}
void mqtt_set_resend_flag_enum(T_Hmi_item_id id) {
    mark(e_topic_enum, id);
}
void mqtt_set_resend_flag_text(T_Hmi_item_id id) {
    mark(e_topic_string, id);
}
void mqtt_set_resend_flag_time(T_Hmi_item_id id) {
    mark(e_topic_time, id);
}
