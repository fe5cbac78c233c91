/*
 * Turns flat lists of item ids and single item values into what goes out over MQTT. The id ranges
 * are unrolled at compile time into arrays; the exported spans view those arrays and the
 * membership test searches them. Publishing a number runs in two stages: the item and its limits
 * are copied into locals under the global guard, then the JSON is built and sent once the guard is
 * released, so slow network work does not hold up the lock. Status publishing reads no item and
 * needs no guard.
 */
#include "mqtt_tokenizer_if.h"

#include <cjson/cJSON.h>
#include <mosquitto.h>

#include <algorithm>
#include <cstdio>

#include "Hmi_Num_if.h"
#include "mqtt_if.h"
#include "threading_if.h"

namespace {

// Both ends belong to the range, and first must not be above last: {3001, 3003} stands for three
// ids, {3118, 3118} for one.
struct T_id_range {
    T_Hmi_item_id first;
    T_Hmi_item_id last;
};

// Evaluated at compile time, because the sum becomes the array size that expand needs as a
// template argument.
template <size_t N> constexpr size_t count_ids(const T_id_range (&ranges)[N]) {
    size_t n = 0;
    for (const T_id_range& r : ranges) {
        n += static_cast<size_t>(r.last - r.first + 1);
    }
    return n;
}

// Count must come from count_ids on the same ranges. A smaller value would index past the array,
// which stops the build; a larger one would leave zeros at the end that then pass as published
// ids.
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

// The order here becomes the list order and is not ascending (4027 and 3084 follow 4129), so a
// search must not rely on sorted ids.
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
// Pins the list lengths, so a mistyped range end fails the build; a deliberate change must adapt
// the number too. For the alarms, 2002 to 2050 gives 49 and 2177 to 2184 gives 8, together 57. A
// repeated id is not noticed.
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
// A number that is not a setpoint in this table keeps the min and max of its own descriptor.
constexpr T_setpoint_limits c_setpoint_limits[] = {
    {e_num_ph_setpoint, e_num_ph_lower_al, e_num_ph_upper_al},
    {e_num_cl_setpoint, e_num_cl_lower_al, e_num_cl_upper_al},
    {e_num_br_setpoint, e_num_br_lower_al, e_num_br_upper_al},
    {e_num_mv_setpoint_cl, e_num_mv_lower_al_cl, e_num_mv_upper_al_cl},
    {e_num_mv_setpoint_br, e_num_mv_lower_al_br, e_num_mv_upper_al_br},
};

} // namespace

// The spans own nothing; they point into the constant arrays above, which live as long as the
// program.
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Num{c_num};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Enum{c_enum};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Time{c_time};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Text{c_text};
const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Alarms{c_alarm};

// Picks the list by class and searches it from the front. Classes without a list, such as the
// device status, end in the default branch.
boolean_t mqtt_tokenizer_is_published(T_Mqtt_Topic topic, T_Hmi_item_id id) {
    std::span<const T_Hmi_item_id> list;
    switch (topic) {
    case e_topic_num:
        list = c_num;
        break;
    case e_topic_enum:
        list = c_enum;
        break;
    case e_topic_time:
        list = c_time;
        break;
    case e_topic_string:
        list = c_text;
        break;
    case e_topic_alarm:
        list = c_alarm;
        break;
    default:
        return FALSE;
    }
    return std::find(list.begin(), list.end(), id) != list.end() ? TRUE : FALSE;
}

err_code_t mqtt_tokenizer_update_status() {
    string_50_t base = "";
    mqtt_get_base_path(base);
    c8_t topic[64];
    c8_t payload[32];
    std::snprintf(topic, sizeof topic, "%s/v/%i", base, static_cast<int>(e_topic_device_status));
    // The value goes out as a JSON string, here {"v":"17.3"}, not as a number.
    std::snprintf(payload, sizeof payload, "{\"v\":\"17.%i\"}", c_mqtt_device_status);
    return mqtt_publish(topic, payload, TRUE) == MOSQ_ERR_SUCCESS ? e_err_ok : e_err_failure;
}

err_code_t mqtt_tokenizer_publish_single_num(T_Hmi_item_id id) {
    T_Hmi_Num_descriptor d{};
    T_Hmi_item_id unit = e_no_item;
    s16_t min = 0, max = 0;
    {
        // The inner block ends the guard before the JSON work. Whatever is needed later must be
        // copied to a local in here.
        threading_guard hold;
        if (Hmi_Num_get_descriptor(id, &d) != e_err_ok) {
            return e_err_failure;
        }
        Hmi_Num_get_unit_id(id, &unit);
        min = d.min;
        max = d.max;
        for (const T_setpoint_limits& s : c_setpoint_limits) {
            u16_t decimals = 0;
            if (s.setpoint == id && Hmi_Num_get_value(s.lower, &min, &decimals) == e_err_ok &&
                Hmi_Num_get_value(s.upper, &max, &decimals) == e_err_ok) {
                // The limits themselves are excluded by one raw unit on either side: alarm limits
                // of 650 and 850 offer 651 to 849.
                min = static_cast<s16_t>(min + 1);
                max = static_cast<s16_t>(max - 1);
            }
        }
    }
    cJSON* o = cJSON_CreateObject();
    c8_t t[24];
    // The same text, for example "4.3001", serves as the "t" field and as the tail of the topic,
    // so the two agree.
    std::snprintf(t, sizeof t, "%i.%i", static_cast<int>(e_topic_num), static_cast<int>(id));
    cJSON_AddStringToObject(o, "t", t);
    cJSON_AddNumberToObject(o, "v", d.value);
    cJSON_AddNumberToObject(o, "default_value", d.default_value);
    cJSON_AddNumberToObject(o, "min", min);
    cJSON_AddNumberToObject(o, "max", max);
    cJSON_AddNumberToObject(o, "step", d.step);
    cJSON_AddBoolToObject(o, "valid", 1);
    cJSON_AddNumberToObject(o, "unit", unit);
    cJSON_AddNumberToObject(o, "decimals", d.decimals);
    cJSON_AddBoolToObject(o, "editable", d.this_.class_ == e_param_class_parameter);
    c8_t* text = cJSON_Print(o);
    cJSON_Delete(o);
    // Printing allocates its own buffer and gives null when that fails; the object is already
    // deleted by then, so returning here leaks nothing.
    if (text == nullptr) {
        return e_err_failure;
    }
    string_50_t base = "";
    mqtt_get_base_path(base);
    c8_t topic[80];
    std::snprintf(topic, sizeof topic, "%s/v/%s", base, t);
    const err_code_t rc = mqtt_send_message(topic, text);
    // The text came from cJSON's allocator and goes back to it, whether or not the send succeeded.
    cJSON_free(text);
    return rc;
}
