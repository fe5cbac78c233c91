// What the device publishes to the portal: the five item lists, the status and the item objects.
// The lists also bound what the portal may set: a set request is taken only for an item that is
// published here.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "Basetypes_if.h"
#include "Hmi_if.h"

// Item classes on the wire ("t" is "<class>.<id>").
enum T_Mqtt_Topic : s32_t {
    e_topic_device_status = 1,
    e_topic_device_info = 2,
    e_topic_modules_info = 3,
    e_topic_num = 4,
    e_topic_enum = 5,
    e_topic_string = 6,
    e_topic_alarm = 8,
    e_topic_array_of_topics = 22,
    e_topic_time = 25,
};

// The published items of each class, in list order.
extern const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Num;
extern const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Enum;
extern const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Time;
extern const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Text;
extern const std::span<const T_Hmi_item_id> c_Mqtt_Tokenizer_List_Alarms;

// TRUE when id is in the list of the class (FALSE for any other class). Any thread.
boolean_t mqtt_tokenizer_is_published(T_Mqtt_Topic topic, T_Hmi_item_id id);

// The device status, retained on "<base>/v/1": 0 sent, 255 on any failure ("no connection"
// included). Any thread without the global lock.
err_code_t mqtt_tokenizer_update_status();
// The longest packed array of the full send, in characters.
constexpr size_t c_mqtt_message_limit = 799;

// The list of a class (empty for a class without one).
std::span<const T_Hmi_item_id> mqtt_tokenizer_list(T_Mqtt_Topic topic);

// The encoders take the global lock for the item; the caller must not hold it. Any thread.

// The item's JSON object, formatted or on one line: 0, or 255 when the item cannot be read, its
// configuration check fails with an error, or its kind gives no object for it.
err_code_t mqtt_tokenizer_encode(T_Mqtt_Topic topic, T_Hmi_item_id id, boolean_t formatted, std::string* p_json);
// What a change is judged by: the value (an alarm: displayed, acknowledged and active). 0 or 255.
err_code_t mqtt_tokenizer_read_key(T_Mqtt_Topic topic, T_Hmi_item_id id, std::string* p_key);
// The list's objects in list order, packed into arrays of at most c_mqtt_message_limit
// characters; an item that cannot be encoded is logged and left out, the others go on.
std::vector<std::string> mqtt_tokenizer_pack(T_Mqtt_Topic topic);
// The device information object: 255 when the serial or the version cannot be read.
err_code_t mqtt_tokenizer_device_info(std::string* p_json);

// Publications on the session (mqtt_send_message's results; 255 when the item cannot be encoded).
// Number and alarm objects go out formatted, the others on one line.
err_code_t mqtt_tokenizer_publish_single(T_Mqtt_Topic topic, T_Hmi_item_id id);
err_code_t mqtt_tokenizer_publish_single_num(T_Hmi_item_id id);
err_code_t mqtt_tokenizer_publish_single_enum(T_Hmi_item_id id);
err_code_t mqtt_tokenizer_publish_single_text(T_Hmi_item_id id);
err_code_t mqtt_tokenizer_publish_single_time(T_Hmi_item_id id);
err_code_t mqtt_tokenizer_publish_single_alarm(T_Hmi_item_id id);
// "<base>/v/2".
err_code_t mqtt_tokenizer_publish_device_info();
// Every item of the five lists once, packed, on "<base>/v/22": numbers, enumerations, times,
// texts, alarms. 0, or 255 when a publication failed or the session ended.
err_code_t mqtt_tokenizer_send_on_connect_all_vars();
