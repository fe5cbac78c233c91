// What the device publishes to the portal: the five item lists, the status and the item objects.
// The lists also bound what the portal may set: a set request is taken only for an item that is
// published here.
#pragma once

#include <array>
#include <span>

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
// One number object on "<base>/v/4.<id>"; reads the item under the global lock, which the caller
// must not hold. 0 sent, 255 when the item cannot be read, else mqtt_send_message's result.
err_code_t mqtt_tokenizer_publish_single_num(T_Hmi_item_id id);
