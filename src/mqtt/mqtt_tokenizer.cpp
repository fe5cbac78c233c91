#include "mqtt_tokenizer_if.h"

#include <cjson/cJSON.h>
#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "mqtt_if.h"
#include "threading_if.h"

namespace {

struct T_id_range {
    T_Hmi_item_id first;
    T_Hmi_item_id last;
};

template <size_t N> constexpr size_t count_ids(const T_id_range (&ranges)[N]) {
    size_t n = 0;
    for (const T_id_range& r : ranges) {
        n += static_cast<size_t>(r.last - r.first + 1);
    }
    return n;
}

template <size_t Count, size_t N>
constexpr std::array<T_Hmi_item_id, Count> expand(const T_id_range (&ranges)[N]) {
    std::array<T_Hmi_item_id, Count> ids{};
    size_t i = 0;
    for (const T_id_range& r : ranges) {
        for (s32_t id = r.first; id <= r.last; id++) {
            ids[i++] = static_cast<T_Hmi_item_id>(id);
        }
    }
    return ids;
}

constexpr T_id_range c_num_ranges[] = {
    {3001, 3003}, {3017, 3019}, {3033, 3035}, {3049, 3054}, {3069, 3070}, {3074, 3075},
    {3079, 3080}, {3118, 3118}, {3120, 3120}, {3233, 3234}, {3376, 3376}, {3507, 3509},
    {4001, 4001}, {4008, 4008}, {4015, 4015}, {4022, 4022}, {4024, 4024}, {4033, 4033},
    {4047, 4047}, {4069, 4069}, {4071, 4071}, {4075, 4075}, {4106, 4106}, {4108, 4109},
    {4124, 4124}, {4129, 4129}, {4027, 4027}, {3084, 3084}, {4132, 4133},
};
constexpr T_id_range c_enum_ranges[] = {
    {5046, 5051}, {5118, 5123}, {5184, 5189}, {5203, 5208}, {5213, 5213},   {5215, 5215}, {5224, 5224},
    {5294, 5296}, {5319, 5321}, {5332, 5334}, {5345, 5347}, {5358, 5360},   {5427, 5427}, {5433, 5436},
    {5464, 5464}, {5485, 5485}, {5501, 5506}, {5519, 5519}, {5535, 5540},   {5553, 5553}, {5569, 5574},
    {5587, 5587}, {5603, 5608}, {5621, 5621}, {5637, 5642}, {5655, 5655},   {5671, 5676}, {6028, 6031},
    {6039, 6040}, {6058, 6072}, {6083, 6086}, {6088, 6117}, {22260, 22325}, {5017, 5017}, {6012, 6012},
    {5018, 5018}, {6013, 6013}, {5019, 5019}, {6014, 6014}, {5020, 5020},   {6015, 6015}, {5021, 5021},
    {5041, 5041}, {6016, 6016},
};
constexpr T_id_range c_time_ranges[] = {{8502, 8513}, {8515, 8526}, {8533, 8544}, {8551, 8574}, {8581, 8652}};
constexpr T_id_range c_text_ranges[] = {{10534, 10535}, {10558, 10559}, {10567, 10572}, {10584, 10587}};
constexpr T_id_range c_alarm_ranges[] = {{2002, 2050}, {2177, 2184}};

constexpr auto c_num = expand<count_ids(c_num_ranges)>(c_num_ranges);
constexpr auto c_enum = expand<count_ids(c_enum_ranges)>(c_enum_ranges);
constexpr auto c_time = expand<count_ids(c_time_ranges)>(c_time_ranges);
constexpr auto c_text = expand<count_ids(c_text_ranges)>(c_text_ranges);
constexpr auto c_alarm = expand<count_ids(c_alarm_ranges)>(c_alarm_ranges);
static_assert(c_num.size() == 48 && c_enum.size() == 222 && c_time.size() == 132 && c_text.size() == 14 &&
              c_alarm.size() == 57);

// The device status the portal reads from the status topic; the will carries 0.
constexpr int c_mqtt_device_status = 3;

// Setpoints are offered strictly between their alarm limits.
struct T_setpoint_limits {
    T_Hmi_item_id setpoint;
    T_Hmi_item_id lower;
    T_Hmi_item_id upper;
};
constexpr T_setpoint_limits c_setpoint_limits[] = {
    {e_num_ph_setpoint, e_num_ph_lower_al, e_num_ph_upper_al},
    {e_num_cl_setpoint, e_num_cl_lower_al, e_num_cl_upper_al},
    {e_num_br_setpoint, e_num_br_lower_al, e_num_br_upper_al},
    {e_num_mv_setpoint_cl, e_num_mv_lower_al_cl, e_num_mv_upper_al_cl},
    {e_num_mv_setpoint_br, e_num_mv_lower_al_br, e_num_mv_upper_al_br},
};

// The module topic of an alarm's "module".
constexpr int c_mqtt_module_topic = 30;
// The controller type id of the device information.
constexpr int c_mqtt_type_id = 10;

std::span<const T_Hmi_item_id> list_of(T_Mqtt_Topic topic) {
    switch (topic) {
    case e_topic_num:
        return c_num;
    case e_topic_enum:
        return c_enum;
    case e_topic_time:
        return c_time;
    case e_topic_string:
        return c_text;
    case e_topic_alarm:
        return c_alarm;
    default:
        return {};
    }
}

std::string item_tag(T_Mqtt_Topic topic, T_Hmi_item_id id) {
    return std::to_string(static_cast<int>(topic)) + "." + std::to_string(static_cast<int>(id));
}

// An item the configuration check answers with an error is not published.
bool checked(T_Hmi_item_id id) {
    boolean_t valid = FALSE;
    return Hmi_Items_check_validity(0, id, &valid) == e_err_ok;
}

bool editable(const T_Hmi_item& item) {
    return item.class_ == e_param_class_parameter;
}

// The option value id of one bit of the item's type (0 when the bit is no option).
s32_t option_of_bit(E_Hmi_Enum_type_id type, u16_t bit) {
    E_Hmi_Enum_value_id v = e_enum_val_null;
    return enum_type_index_to_value_id(type, bit, &v) == e_err_ok ? static_cast<s32_t>(v) : 0;
}
s32_t option_of_lowest_bit(E_Hmi_Enum_type_id type, b32_t bits) {
    for (u16_t bit = 0; bit < 31; bit++) {
        if (bits & (1u << bit)) {
            return option_of_bit(type, bit);
        }
    }
    return 0;
}
cJSON* options_of_bits(E_Hmi_Enum_type_id type, b32_t bits) {
    cJSON* a = cJSON_CreateArray();
    for (u16_t bit = 0; bit < 31; bit++) {
        if (bits & (1u << bit)) {
            cJSON_AddItemToArray(a, cJSON_CreateNumber(option_of_bit(type, bit)));
        }
    }
    return a;
}

// Each builder reads the item with the global lock held and answers nullptr when the item
// gives no object.
cJSON* build_num(T_Hmi_item_id id) {
    T_Hmi_Num_descriptor d{};
    T_Hmi_item_id unit = e_no_item;
    if (Hmi_Num_get_descriptor(id, &d) != e_err_ok) {
        return nullptr;
    }
    Hmi_Num_get_unit_id(id, &unit);
    s16_t min = d.min, max = d.max;
    for (const T_setpoint_limits& s : c_setpoint_limits) {
        s16_t lower = 0, upper = 0;
        u16_t decimals = 0;
        if (s.setpoint == id && Hmi_Num_get_value(s.lower, &lower, &decimals) == e_err_ok &&
            Hmi_Num_get_value(s.upper, &upper, &decimals) == e_err_ok) {
            min = static_cast<s16_t>(lower + 1);
            max = static_cast<s16_t>(upper - 1);
        }
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "t", item_tag(e_topic_num, id).c_str());
    cJSON_AddNumberToObject(o, "v", d.value);
    cJSON_AddNumberToObject(o, "default_value", d.default_value);
    cJSON_AddNumberToObject(o, "min", min);
    cJSON_AddNumberToObject(o, "max", max);
    cJSON_AddNumberToObject(o, "step", d.step);
    cJSON_AddBoolToObject(o, "valid", 1);
    cJSON_AddNumberToObject(o, "unit", unit);
    cJSON_AddNumberToObject(o, "decimals", d.decimals);
    cJSON_AddBoolToObject(o, "editable", editable(d.this_));
    return o;
}

cJSON* build_enum(T_Hmi_item_id id) {
    T_Hmi_Enum_descriptor d{};
    if (Hmi_Enum_get_descriptor(0, id, &d) != e_err_ok) {
        return nullptr;
    }
    cJSON* v = nullptr;
    cJSON* def = nullptr;
    if (d.min_selections == 0 && d.max_selections == 1) {
        v = cJSON_CreateNumber(option_of_lowest_bit(d.type, d.value));
        def = cJSON_CreateNumber(option_of_lowest_bit(d.type, d.default_value));
    } else if (d.min_selections == 1 && d.max_selections == 1) {
        E_Hmi_Enum_value_id current = e_enum_val_null;
        Hmi_Enum_get_value_id(id, &current);
        v = cJSON_CreateNumber(static_cast<s32_t>(current));
        def = cJSON_CreateNumber(option_of_lowest_bit(d.type, d.default_value));
    } else if (d.max_selections >= 2) {
        v = options_of_bits(d.type, d.value);
        def = options_of_bits(d.type, d.default_value);
    } else {
        return nullptr;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "t", item_tag(e_topic_enum, id).c_str());
    cJSON_AddItemToObject(o, "v", v);
    cJSON_AddItemToObject(o, "default_value", def);
    cJSON_AddNumberToObject(o, "min_selection", d.min_selections);
    cJSON_AddNumberToObject(o, "max_selection", d.max_selections);
    cJSON_AddBoolToObject(o, "valid", 1);
    cJSON_AddBoolToObject(o, "editable", editable(d.this_));
    return o;
}

cJSON* build_text(T_Hmi_item_id id) {
    T_Hmi_Text_descriptor d{};
    if (Hmi_Text_get_descriptor(id, &d) != e_err_ok) {
        return nullptr;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "t", item_tag(e_topic_string, id).c_str());
    cJSON_AddStringToObject(o, "v", d.value);
    cJSON_AddStringToObject(o, "name", d.name);
    cJSON_AddNumberToObject(o, "max_chars", d.max_chars);
    cJSON_AddBoolToObject(o, "hide_value", d.hide_value);
    cJSON_AddBoolToObject(o, "valid", 1);
    cJSON_AddBoolToObject(o, "editable", editable(d.this_));
    return o;
}

cJSON* build_time(T_Hmi_item_id id) {
    T_Hmi_Time_descriptor d{};
    if (Hmi_Time_get_descriptor(id, &d) != e_err_ok) {
        return nullptr;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "t", item_tag(e_topic_time, id).c_str());
    cJSON_AddNumberToObject(o, "h", d.value.h);
    cJSON_AddNumberToObject(o, "min", d.value.min);
    cJSON_AddNumberToObject(o, "s", d.use_seconds ? d.value.s : 0);
    cJSON_AddBoolToObject(o, "use_seconds", d.use_seconds);
    cJSON_AddBoolToObject(o, "valid", 1);
    cJSON_AddBoolToObject(o, "editable", editable(d.this_));
    return o;
}

bool test_mode() {
    s16_t v = 0;
    u16_t decimals = 0;
    return Hmi_Num_get_value(e_num_mqtt_test_messages, &v, &decimals) == e_err_ok && v == 1;
}

// The state the portal sees of an alarm: acknowledged and active, test mode applied.
struct T_alarm_view {
    boolean_t quit_required;
    boolean_t is_quit;
    boolean_t active;
    boolean_t displayed;
    E_Hmi_module_id module_id;
};
bool read_alarm(T_Hmi_item_id id, T_alarm_view* p) {
    T_alarmStatus st{};
    T_alarmParameters par{};
    T_Message_properties props{};
    if (alarm_get_alarm_stat_and_param(id, &st, &par) != e_err_ok ||
        Hmi_Message_get_message_properties(id, &props) != e_err_ok) {
        return false;
    }
    p->quit_required = par.quitRequired;
    p->active = alarm_isActive(id);
    p->is_quit = par.quitRequired ? alarm_isQuit(id) : TRUE;
    if (test_mode()) {
        p->active = TRUE;
        p->is_quit = par.quitRequired ? FALSE : TRUE;
    }
    p->displayed = FALSE;
    alarm_isDisplayed(id, &p->displayed);
    p->module_id = props.module_id;
    return true;
}

cJSON* build_alarm(T_Hmi_item_id id) {
    T_alarm_view a{};
    if (!read_alarm(id, &a)) {
        return nullptr;
    }
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "t", item_tag(e_topic_alarm, id).c_str());
    const std::string module =
        std::to_string(c_mqtt_module_topic) + "." + std::to_string(static_cast<int>(a.module_id));
    cJSON_AddStringToObject(o, "module", module.c_str());
    cJSON_AddBoolToObject(o, "quit_required", a.quit_required);
    cJSON_AddBoolToObject(o, "is_quit", a.is_quit);
    cJSON_AddBoolToObject(o, "active", a.active);
    return o;
}

cJSON* build(T_Mqtt_Topic topic, T_Hmi_item_id id) {
    threading_guard hold;
    if (!checked(id)) {
        return nullptr;
    }
    switch (topic) {
    case e_topic_num:
        return build_num(id);
    case e_topic_enum:
        return build_enum(id);
    case e_topic_string:
        return build_text(id);
    case e_topic_time:
        return build_time(id);
    case e_topic_alarm:
        return build_alarm(id);
    default:
        return nullptr;
    }
}

std::string print(cJSON* o, bool formatted) {
    c8_t* text = formatted ? cJSON_Print(o) : cJSON_PrintUnformatted(o);
    std::string out = text != nullptr ? text : "";
    cJSON_free(text);
    return out;
}

std::string topic_of(const std::string& rest) {
    string_50_t base = "";
    mqtt_get_base_path(base);
    return std::string(base) + "/v/" + rest;
}

} // namespace

const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Num{c_num};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Enum{c_enum};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Time{c_time};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Text{c_text};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Alarms{c_alarm};

boolean_t mqtt_tokenizer_is_published(T_Mqtt_Topic topic, T_Hmi_item_id id) {
    const std::span<const T_Hmi_item_id> list = list_of(topic);
    return std::find(list.begin(), list.end(), id) != list.end() ? TRUE : FALSE;
}

err_code_t mqtt_tokenizer_update_status() {
    string_50_t base = "";
    mqtt_get_base_path(base);
    c8_t topic[64];
    c8_t payload[32];
    std::snprintf(topic, sizeof topic, "%s/v/%i", base, static_cast<int>(e_topic_device_status));
    std::snprintf(payload, sizeof payload, "{\"v\":\"17.%i\"}", c_mqtt_device_status);
    return mqtt_publish(topic, payload, TRUE) == MOSQ_ERR_SUCCESS ? e_err_ok : e_err_failure;
}

std::span<const T_Hmi_item_id> mqtt_tokenizer_list(T_Mqtt_Topic topic) {
    return list_of(topic);
}

err_code_t mqtt_tokenizer_encode(T_Mqtt_Topic topic, T_Hmi_item_id id, boolean_t formatted, std::string* p_json) {
    cJSON* o = build(topic, id);
    if (o == nullptr) {
        return e_err_failure;
    }
    *p_json = print(o, formatted != FALSE);
    cJSON_Delete(o);
    return p_json->empty() ? e_err_failure : e_err_ok;
}

err_code_t mqtt_tokenizer_read_key(T_Mqtt_Topic topic, T_Hmi_item_id id, std::string* p_key) {
    threading_guard hold;
    switch (topic) {
    case e_topic_num: {
        s16_t v = 0;
        u16_t decimals = 0;
        if (Hmi_Num_get_value(id, &v, &decimals) != e_err_ok) {
            return e_err_failure;
        }
        *p_key = std::to_string(v);
        return e_err_ok;
    }
    case e_topic_enum: {
        T_Hmi_Enum_descriptor d{};
        if (Hmi_Enum_get_descriptor(0, id, &d) != e_err_ok) {
            return e_err_failure;
        }
        *p_key = std::to_string(d.value);
        return e_err_ok;
    }
    case e_topic_time: {
        clock_time_t t{};
        if (Hmi_Time_get_value(id, &t) != e_err_ok) {
            return e_err_failure;
        }
        *p_key = std::to_string(t.h) + ":" + std::to_string(t.min) + ":" + std::to_string(t.s);
        return e_err_ok;
    }
    case e_topic_string: {
        string_100_t v = "";
        if (Hmi_Text_get_value(id, v) != e_err_ok) {
            return e_err_failure;
        }
        *p_key = v;
        return e_err_ok;
    }
    case e_topic_alarm: {
        T_alarm_view a{};
        if (!read_alarm(id, &a)) {
            return e_err_failure;
        }
        *p_key = std::string(a.displayed ? "d" : "-") + (a.is_quit ? "q" : "-") + (a.active ? "a" : "-");
        return e_err_ok;
    }
    default:
        return e_err_failure;
    }
}

std::vector<std::string> mqtt_tokenizer_pack(T_Mqtt_Topic topic) {
    std::vector<std::string> arrays;
    std::string array;
    for (const T_Hmi_item_id id : list_of(topic)) {
        std::string object;
        if (mqtt_tokenizer_encode(topic, id, FALSE, &object) != e_err_ok) {
            log_error_("item %s skipped: it cannot be read (%s)\n", item_tag(topic, id).c_str(), __func__);
            continue;
        }
        if (object.size() + 2 > c_mqtt_message_limit) {
            log_error_("item %s skipped: longer than a message (%s)\n", item_tag(topic, id).c_str(), __func__);
            continue;
        }
        // "[" + objects joined by "," + "]"
        const size_t with = (array.empty() ? 1 : array.size() + 1) + object.size() + 1;
        if (with > c_mqtt_message_limit) {
            arrays.push_back(array + "]");
            array.clear();
        }
        array += array.empty() ? "[" : ",";
        array += object;
    }
    if (!array.empty()) {
        arrays.push_back(array + "]");
    }
    return arrays;
}

err_code_t mqtt_tokenizer_publish_single(T_Mqtt_Topic topic, T_Hmi_item_id id) {
    std::string object;
    const bool formatted = topic == e_topic_num || topic == e_topic_alarm;
    if (mqtt_tokenizer_encode(topic, id, formatted ? TRUE : FALSE, &object) != e_err_ok) {
        return e_err_failure;
    }
    return mqtt_send_message(topic_of(item_tag(topic, id)).c_str(), object.c_str());
}

err_code_t mqtt_tokenizer_publish_single_num(T_Hmi_item_id id) {
    return mqtt_tokenizer_publish_single(e_topic_num, id);
}
err_code_t mqtt_tokenizer_publish_single_enum(T_Hmi_item_id id) {
    return mqtt_tokenizer_publish_single(e_topic_enum, id);
}
err_code_t mqtt_tokenizer_publish_single_text(T_Hmi_item_id id) {
    return mqtt_tokenizer_publish_single(e_topic_string, id);
}
err_code_t mqtt_tokenizer_publish_single_time(T_Hmi_item_id id) {
    return mqtt_tokenizer_publish_single(e_topic_time, id);
}
err_code_t mqtt_tokenizer_publish_single_alarm(T_Hmi_item_id id) {
    return mqtt_tokenizer_publish_single(e_topic_alarm, id);
}

err_code_t mqtt_tokenizer_device_info(std::string* p_json) {
    string_100_t type_name = "", serial = "", version = "";
    {
        threading_guard hold;
        if (Hmi_Text_get_value(e_text_serial_no_complete_var, serial) != e_err_ok ||
            Hmi_Text_get_value(e_text_bk4_update_current_version, version) != e_err_ok) {
            return e_err_failure;
        }
        if (Hmi_Text_get_value(e_text_controller_type, type_name) != e_err_ok) {
            std::snprintf(type_name, sizeof type_name, "%s", "Fake Halvion");
        }
    }
    // Built as JSON, not by printf, so that a quote in a text cannot break the object.
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "type_id", ("18." + std::to_string(c_mqtt_type_id)).c_str());
    cJSON_AddStringToObject(o, "type_name", type_name);
    cJSON_AddStringToObject(o, "serial_no", serial);
    cJSON_AddStringToObject(o, "sw_version", version);
    *p_json = print(o, false);
    cJSON_Delete(o);
    return e_err_ok;
}

err_code_t mqtt_tokenizer_publish_device_info() {
    std::string info;
    if (mqtt_tokenizer_device_info(&info) != e_err_ok) {
        return e_err_failure;
    }
    return mqtt_send_message(topic_of(std::to_string(static_cast<int>(e_topic_device_info))).c_str(), info.c_str());
}

err_code_t mqtt_tokenizer_send_on_connect_all_vars() {
    err_code_t rc = e_err_ok;
    const std::string topic = topic_of(std::to_string(static_cast<int>(e_topic_array_of_topics)));
    for (const T_Mqtt_Topic kind : {e_topic_num, e_topic_enum, e_topic_time, e_topic_string, e_topic_alarm}) {
        for (const std::string& array : mqtt_tokenizer_pack(kind)) {
            if (!mqtt_session_should_run()) {
                return e_err_failure;
            }
            if (mqtt_send_message(topic.c_str(), array.c_str()) != e_err_ok) {
                rc = e_err_failure;
            }
        }
    }
    return rc;
}
