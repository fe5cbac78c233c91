// Stand-in for the item monitors and their worker pool, which are not built yet: one thread
// watches the listed numbers once a second and republishes a number when it changed or was
// marked; the other classes are only marked.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Hmi_Num_if.h"
#include "mqtt_if.h"
#include "mqtt_monitors_if.h"
#include "mqtt_tokenizer_if.h"
#include "threading_if.h"

namespace {

std::mutex s_marks_lock;
std::set<T_Hmi_item_id> s_num_marks;
std::thread s_monitor;

void number_monitor() {
    pthread_setname_np(pthread_self(), "mqtt-mon");
    std::vector<s16_t> last(c_Mqtt_Tokenizer_List_Num.size());
    for (size_t i = 0; i < last.size(); i++) {
        u16_t decimals = 0;
        threading_guard hold;
        Hmi_Num_get_value(c_Mqtt_Tokenizer_List_Num[i], &last[i], &decimals);
    }
    while (mqtt_session_should_run()) {
        for (int tick = 0; tick < 10 && mqtt_session_should_run(); tick++) {
            usleep(100 * 1000);
        }
        for (size_t i = 0; i < last.size() && mqtt_session_should_run(); i++) {
            const T_Hmi_item_id id = c_Mqtt_Tokenizer_List_Num[i];
            s16_t value = 0;
            u16_t decimals = 0;
            {
                threading_guard hold;
                Hmi_Num_get_value(id, &value, &decimals);
            }
            boolean_t marked = FALSE;
            {
                std::scoped_lock hold(s_marks_lock);
                marked = s_num_marks.erase(id) > 0 ? TRUE : FALSE;
            }
            if (value != last[i] || marked) {
                last[i] = value;
                mqtt_tokenizer_publish_single_num(id);
            }
        }
    }
}

} // namespace

void mqtt_monitors_session_start() {
    if (s_monitor.joinable()) {
        return; // already watching this session
    }
    {
        std::scoped_lock hold(s_marks_lock);
        s_num_marks.clear();
    }
    s_monitor = std::thread(number_monitor);
}

void mqtt_monitors_session_end() {
    if (s_monitor.joinable()) {
        s_monitor.join();
    }
}

void mqtt_set_resend_flag_num(T_Hmi_item_id id) {
    if (mqtt_tokenizer_is_published(e_topic_num, id)) {
        std::scoped_lock hold(s_marks_lock);
        s_num_marks.insert(id);
    }
}
void mqtt_set_resend_flag_enum(T_Hmi_item_id) {}
void mqtt_set_resend_flag_text(T_Hmi_item_id) {}
void mqtt_set_resend_flag_time(T_Hmi_item_id) {}
