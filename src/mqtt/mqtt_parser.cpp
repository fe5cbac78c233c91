/*
 * Turns one MQTT message into at most one change of a controller item. mqtt_parser_parse checks
 * the size, the JSON, the "t" field, the topic and the published list in that order, then passes
 * the JSON object to the handler of the class. The number, enumeration, text and time handlers
 * read the item's descriptor and either mark an equal value for confirmation or call the item's
 * setter. They hold the global lock from the read to the write, so that the comparison still holds
 * when the value is set. The alarm handler has no value to compare and calls the alarm functions
 * directly.
 */
#include "mqtt_parser_if.h"

#include <cjson/cJSON.h>
#include <regex.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>
#include <string_view>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "dataserver_if.h"
#include "mqtt_if.h"
#include "mqtt_monitors_if.h"
#include "mqtt_tokenizer_if.h"
#include "threading_if.h"

namespace {

constexpr s16_t c_session = 0;
// Characters of a text the portal may set.
constexpr size_t c_text_chars = 25;

// Deletes the whole tree, so the item pointers that the handlers take from the root are valid only
// while the root lives.
struct T_json_deleter {
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using T_json = std::unique_ptr<cJSON, T_json_deleter>;

// "t" is "<class>.<id>", both plain decimal numbers of at most 5 digits.
boolean_t parse_t(const c8_t* t, s32_t* p_class, s32_t* p_id) {
    // The pattern is compiled once, on the first call, and kept for the life of the program.
    static regex_t s_pattern;
    static const int s_compiled = regcomp(&s_pattern, "^[0-9]{1,5}\\.[0-9]{1,5}$", REG_EXTENDED | REG_NOSUB);
    if (s_compiled != 0 || regexec(&s_pattern, t, 0, nullptr, 0) != 0) {
        return FALSE;
    }
    // The first strtol stops at the dot, so the id starts one character later: "4.3001" gives
    // class 4 and id 3001. Five digits cannot overflow the conversion.
    c8_t* end = nullptr;
    *p_class = static_cast<s32_t>(std::strtol(t, &end, 10));
    *p_id = static_cast<s32_t>(std::strtol(end + 1, nullptr, 10));
    // The pattern lets ids up to 99999 through; the limit keeps the handlers' later narrowing to
    // an item id from turning a large number into another item.
    return *p_id <= 32767 ? TRUE : FALSE;
}

// The topic's levels: "d02", the own serial, then "s" (1) or "v" (0); anything else -1.
int topic_kind(std::string_view topic) {
    string_50_t base = "";
    mqtt_get_base_path(base);
    const std::string_view b(base);
    // The slash must follow the base directly, otherwise the serial 123 would also accept topics
    // of the serial 1234. An empty base matches nothing.
    if (b.empty() || topic.size() < b.size() + 2 || topic.substr(0, b.size()) != b ||
        topic[b.size()] != '/') {
        return -1;
    }
    const std::string_view rest = topic.substr(b.size() + 1);
    const std::string_view level = rest.substr(0, rest.find('/'));
    if (level == "s") {
        return 1;
    }
    return level == "v" ? 0 : -1;
}

// A JSON number that is a whole number within lo..hi, checked before it is narrowed.
boolean_t whole_number(const cJSON* item, double lo, double hi, s32_t* p_value) {
    if (!cJSON_IsNumber(item)) {
        return FALSE;
    }
    // The range is tested on the double because converting one that does not fit an integer is
    // undefined. 21.0 passes, 21.5 and infinity do not, and *p_value is left alone on a refusal.
    const double v = item->valuedouble;
    if (!std::isfinite(v) || v != std::floor(v) || v < lo || v > hi) {
        return FALSE;
    }
    *p_value = static_cast<s32_t>(v);
    return TRUE;
}

// The first n characters of a UTF-8 text.
std::string first_chars(std::string_view text, size_t n) {
    return std::string(text.substr(0, Basetypes_utf8_prefix(text.data(), text.size(), n)));
}

// Only an explicit false in "valid" skips the request; without that field the value is applied.
err_code_t parse_num(s32_t id, const cJSON* root) {
    const cJSON* valid = cJSON_GetObjectItemCaseSensitive(root, "valid");
    if (cJSON_IsFalse(valid)) {
        return e_err_ok;
    }
    s32_t v = 0;
    if (!whole_number(cJSON_GetObjectItemCaseSensitive(root, "v"), -32768, 32767, &v)) {
        return e_err_failure;
    }
    threading_guard hold;
    T_Hmi_Num_descriptor d{};
    if (Hmi_Num_get_descriptor(static_cast<T_Hmi_item_id>(id), &d) != e_err_ok) {
        return e_err_failure;
    }
    // This comes before the class check, so an item that cannot be edited is still confirmed when
    // the portal sends its present value.
    if (d.value == v) {
        mqtt_set_resend_flag_num(static_cast<T_Hmi_item_id>(id));
        return e_err_ok;
    }
    if (id == e_num_mqtt_test_messages) {
        // The portal's switch for test alarms is a variable of its own, written directly.
        if (v < d.min || v > d.max) {
            return e_err_range;
        }
        return dataserver_set_num_var(static_cast<s16_t>(id - 4000), static_cast<s16_t>(v));
    }
    if (d.this_.class_ != e_param_class_parameter) {
        return e_err_failure;
    }
    T_Hmi_item popup{};
    return Hmi_Num_set_value(c_session, static_cast<T_Hmi_item_id>(id), static_cast<s16_t>(v), &popup);
}

// Adds the option's bit to *p_bits and leaves the bits already there, so that parse_enum can
// collect an array. A value without a bit in the item's type is a failure, and a repeated value
// changes nothing.
err_code_t option_bit(const T_Hmi_Enum_descriptor& d, const cJSON* item, b32_t* p_bits) {
    s32_t v = 0;
    b32_t bit = 0;
    if (!whole_number(item, 0, 32767, &v) ||
        enum_type_value_id_to_bitmask(d.type, static_cast<E_Hmi_Enum_value_id>(v), &bit) != e_err_ok ||
        bit == 0) {
        return e_err_failure;
    }
    *p_bits |= bit;
    return e_err_ok;
}

// Works on bit masks throughout: one number for an item with at most one selection, an array for
// the others. The mask is compared with the current one before the offered options are checked, so
// a current choice is confirmed even if it is not offered now.
err_code_t parse_enum(s32_t id, const cJSON* root) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, "v");
    threading_guard hold;
    T_Hmi_Enum_descriptor d{};
    if (Hmi_Enum_get_descriptor(c_session, static_cast<T_Hmi_item_id>(id), &d) != e_err_ok ||
        d.this_.class_ != e_param_class_parameter) {
        return e_err_failure;
    }
    b32_t bits = 0;
    if (d.max_selections <= 1) {
        if (option_bit(d, v, &bits) != e_err_ok) {
            return e_err_failure;
        }
        if (bits == d.value) {
            mqtt_set_resend_flag_enum(static_cast<T_Hmi_item_id>(id));
            return e_err_ok;
        }
        if (d.min_selections == 0) {
            return e_err_ok; // an optional single choice is published, not set
        }
    } else {
        if (!cJSON_IsArray(v)) {
            return e_err_failure;
        }
        const cJSON* element = nullptr;
        cJSON_ArrayForEach(element, v) {
            // Elements that are not numbers are passed over, while a number that is no option of
            // the item refuses the whole request. An empty array leaves the mask 0.
            if (cJSON_IsNumber(element) && option_bit(d, element, &bits) != e_err_ok) {
                return e_err_failure;
            }
        }
        if (bits == d.value) {
            mqtt_set_resend_flag_enum(static_cast<T_Hmi_item_id>(id));
            return e_err_ok;
        }
    }
    // With bits 0101 and an enable mask of 0001, 0100 remains and the request is refused as a
    // whole.
    if ((bits & ~d.enable_mask) != 0) {
        return e_err_range; // an option the item does not offer now
    }
    T_Hmi_item popup{};
    return Hmi_Enum_set_value_bitfield(c_session, static_cast<T_Hmi_item_id>(id), bits, &popup);
}

err_code_t parse_text(s32_t id, const cJSON* root) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, "v");
    if (!cJSON_IsString(v)) {
        return e_err_failure;
    }
    threading_guard hold;
    boolean_t valid = FALSE;
    T_Hmi_Text_descriptor d{};
    if (Hmi_Text_check_validity(c_session, static_cast<T_Hmi_item_id>(id), &valid) != e_err_ok || !valid ||
        Hmi_Text_get_descriptor(static_cast<T_Hmi_item_id>(id), &d) != e_err_ok ||
        d.this_.class_ != e_param_class_parameter || d.hide_value) {
        return e_err_failure;
    }
    // Cut to what the portal may set and what the item holds, on a character.
    const std::string text = first_chars(v->valuestring, std::min<size_t>(c_text_chars, d.max_chars));
    // The cut text is compared, so a longer request that agrees with the item up to the cut counts
    // as equal and is only confirmed.
    if (text == d.value) {
        mqtt_set_resend_flag_text(static_cast<T_Hmi_item_id>(id));
        return e_err_ok;
    }
    T_Hmi_item popup{};
    return Hmi_Text_set_value(c_session, static_cast<T_Hmi_item_id>(id), text.c_str(), &popup);
}

// The alarm is looked up first, so an unknown id fails even when "is_quit" is absent or not a
// boolean; for a known alarm such a request changes nothing.
err_code_t parse_alarm(s32_t id, const cJSON* root) {
    const cJSON* is_quit = cJSON_GetObjectItemCaseSensitive(root, "is_quit");
    threading_guard hold;
    T_alarmStatus status{};
    T_alarmParameters param{};
    if (alarm_get_alarm_stat_and_param(static_cast<T_Hmi_item_id>(id), &status, &param) != e_err_ok) {
        return e_err_failure;
    }
    if (!cJSON_IsBool(is_quit)) {
        return e_err_ok;
    }
    if (cJSON_IsTrue(is_quit)) {
        alarm_setQuit(static_cast<T_Hmi_item_id>(id));
    } else {
        alarm_setNotQuit(static_cast<T_Hmi_item_id>(id));
    }
    return e_err_ok;
}

err_code_t parse_time(s32_t id, const cJSON* root) {
    s32_t h = 0, min = 0, s = 0;
    // The portal always sends both hours and minutes; a request without them sets nothing.
    if (!whole_number(cJSON_GetObjectItemCaseSensitive(root, "h"), 0, 23, &h) ||
        !whole_number(cJSON_GetObjectItemCaseSensitive(root, "min"), 0, 59, &min)) {
        return e_err_failure;
    }
    threading_guard hold;
    boolean_t valid = FALSE;
    T_Hmi_Time_descriptor d{};
    if (Hmi_Time_check_validity(c_session, static_cast<T_Hmi_item_id>(id), &valid) != e_err_ok || !valid ||
        Hmi_Time_get_descriptor(static_cast<T_Hmi_item_id>(id), &d) != e_err_ok ||
        d.this_.class_ != e_param_class_parameter) {
        return e_err_failure;
    }
    // Seconds are read only when both the request and the item use them, and must then be present.
    // Otherwise s stays 0: a request for 12:30 to an item at 12:30:15 is not equal and sets
    // 12:30:00.
    if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root, "use_seconds")) && d.use_seconds &&
        !whole_number(cJSON_GetObjectItemCaseSensitive(root, "s"), 0, 59, &s)) {
        return e_err_failure;
    }
    const clock_time_t t{static_cast<u16_t>(h), static_cast<u16_t>(min), static_cast<u16_t>(s)};
    if (t.h == d.value.h && t.min == d.value.min && t.s == d.value.s) {
        mqtt_set_resend_flag_time(static_cast<T_Hmi_item_id>(id));
        return e_err_ok;
    }
    T_Hmi_item popup{};
    return Hmi_Time_set_value(c_session, static_cast<T_Hmi_item_id>(id), &t, &popup);
}

} // namespace

// The handlers take the global lock themselves, so none is held here on the way to them.
err_code_t mqtt_parser_parse(const c8_t* p_c_topic, int /*qos*/, const void* p_payload, size_t payload_len) {
    if (p_c_topic == nullptr || p_payload == nullptr || payload_len > MQTT_PARSER_MAX_PAYLOAD) {
        return e_err_failure;
    }
    // The length is passed on because an MQTT payload need not end with a zero byte. The smart
    // pointer frees the tree on every return below.
    const T_json root(cJSON_ParseWithLength(static_cast<const c8_t*>(p_payload), payload_len));
    if (!root || !cJSON_IsObject(root.get())) {
        return e_err_failure;
    }
    const cJSON* t = cJSON_GetObjectItemCaseSensitive(root.get(), "t");
    s32_t topic_class = 0, id = 0;
    if (!cJSON_IsString(t) || !parse_t(t->valuestring, &topic_class, &id)) {
        return e_err_failure;
    }
    const int kind = topic_kind(p_c_topic);
    if (kind != 1) {
        return kind == 0 ? e_err_ok : e_err_failure;
    }
    struct T_handler {
        T_Mqtt_Topic topic;
        err_code_t (*parse)(s32_t id, const cJSON* root);
    };
    static const T_handler c_handlers[] = {
        {e_topic_num, parse_num},     {e_topic_enum, parse_enum}, {e_topic_string, parse_text},
        {e_topic_alarm, parse_alarm}, {e_topic_time, parse_time},
    };
    for (const T_handler& h : c_handlers) {
        if (h.topic == topic_class) {
            // Checked before any handler runs, so an item outside the published list can be
            // neither changed nor marked.
            if (!mqtt_tokenizer_is_published(h.topic, static_cast<T_Hmi_item_id>(id))) {
                return e_err_failure;
            }
            return h.parse(id, root.get());
        }
    }
    return e_err_ok; // a class the device does not take
}
