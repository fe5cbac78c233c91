// The portal's item encoders, the packing of the full send, the monitors' decision and the
// session's worker pool, against the real item model on a temporary board root.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "mqtt_monitors_if.h"
#include "mqtt_tokenizer_if.h"
#include "thpool_if.h"
#include "threading_if.h"

namespace {

// The suite shares one board root and one item store, so a value set in one test is still there in
// the next. Tests that need particular values set them first, and the others read the current ones
// and derive what they expect.
class MqttTokenizer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The board root comes before the init calls, so that the item modules start under it.
        root = new T_test_root;
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Time_init();
        Hmi_Message_init();
        // Held from here to the end of the function, so alarm_init runs under the guard.
        threading_guard hold;
        alarm_init();
    }
    static void TearDownTestSuite() {
        // The root goes last, so that a save still in progress does not find its directory
        // removed.
        dataserver_wait_saves();
        delete root;
    }
    static void set_num(T_Hmi_item_id id, s16_t v) {
        threading_guard hold;
        T_Hmi_item popup{};
        // ASSERT leaves only this helper. After a refused value the calling test carries on, with
        // the failure and the item id recorded.
        ASSERT_EQ(Hmi_Num_set_value(0, id, v, &popup), e_err_ok) << id;
    }
    // The item's object, parsed; nullptr when it gives none.
    static cJSON* object(T_Mqtt_Topic kind, T_Hmi_item_id id, bool formatted = false) {
        // The caller owns the returned tree and must release it with cJSON_Delete. The tests close
        // their threading_guard blocks before they call this. A text that cJSON cannot parse also
        // ends as nullptr, just like a refused item.
        std::string json;
        if (mqtt_tokenizer_encode(kind, id, formatted ? TRUE : FALSE, &json) != e_err_ok) {
            return nullptr;
        }
        return cJSON_Parse(json.c_str());
    }
    // The key must exist, because cJSON_GetObjectItem gives nullptr for a missing one and the
    // result is dereferenced here. flag() has no such condition: cJSON_IsTrue gives false for
    // nullptr.
    static double number(cJSON* o, const char* key) { return cJSON_GetObjectItem(o, key)->valuedouble; }
    static bool flag(cJSON* o, const char* key) { return cJSON_IsTrue(cJSON_GetObjectItem(o, key)); }
    // Walks the members in the order they stand in the text, so comparing the result checks names,
    // order and completeness at once. cJSON_GetObjectItem ignores case, which leaves the exact
    // spelling of the keys to this check.
    static std::vector<std::string> keys(cJSON* o) {
        std::vector<std::string> k;
        for (cJSON* c = o->child; c != nullptr; c = c->next) {
            k.push_back(c->string);
        }
        return k;
    }
    static inline T_test_root* root = nullptr;
};

TEST_F(MqttTokenizer, SetpointsAreOfferedStrictlyBetweenTheirAlarmLimits) {
    // The limits themselves are excluded, one step on either side: 670 and 760 must give a min of
    // 671 and a max of 759.
    set_num(e_num_ph_lower_al, 670);
    set_num(e_num_ph_upper_al, 760);
    cJSON* o = object(e_topic_num, e_num_ph_setpoint);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(keys(o), (std::vector<std::string>{"t", "v", "default_value", "min", "max", "step", "valid", "unit",
                                                  "decimals", "editable"}));
    // The part behind the dot is the item id, which the packing test reads back out of this
    // string.
    EXPECT_STREQ(cJSON_GetObjectItem(o, "t")->valuestring, "4.3001");
    EXPECT_EQ(number(o, "min"), 671);
    EXPECT_EQ(number(o, "max"), 759);
    EXPECT_TRUE(flag(o, "valid"));
    EXPECT_TRUE(flag(o, "editable"));
    cJSON_Delete(o);

    // The bromine setpoint follows the bromine limits, not the pH ones.
    s16_t lower = 0, upper = 0;
    u16_t d = 0;
    {
        // These limits are read and not set, so the expectation holds for whatever the store
        // contains. The block ends the guard before the encoder is called.
        threading_guard hold;
        Hmi_Num_get_value(e_num_br_lower_al, &lower, &d);
        Hmi_Num_get_value(e_num_br_upper_al, &upper, &d);
    }
    o = object(e_topic_num, e_num_br_setpoint);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(number(o, "min"), lower + 1);
    EXPECT_EQ(number(o, "max"), upper - 1);
    cJSON_Delete(o);

    // A measured value keeps its own range and cannot be edited.
    T_Hmi_Num_descriptor ph{};
    {
        threading_guard hold;
        ASSERT_EQ(Hmi_Num_get_descriptor(e_num_ph, &ph), e_err_ok);
    }
    o = object(e_topic_num, e_num_ph);
    ASSERT_NE(o, nullptr);
    // No step is taken off here, unlike at the setpoints: both ends of the descriptor's range are
    // offered as they are.
    EXPECT_EQ(number(o, "min"), ph.min);
    EXPECT_EQ(number(o, "max"), ph.max);
    EXPECT_FALSE(flag(o, "editable"));
    cJSON_Delete(o);

    // Formatted output is recognised by its layout: cJSON's formatted print puts each member on a
    // line of its own behind a tab.
    std::string formatted;
    ASSERT_EQ(mqtt_tokenizer_encode(e_topic_num, e_num_ph, TRUE, &formatted), e_err_ok);
    EXPECT_NE(formatted.find("\n\t\"t\""), std::string::npos) << formatted;
}

// Every enumeration of the list by its number of selections: one value id, or an array.
TEST_F(MqttTokenizer, EnumerationsByTheirSelections) {
    // Records which kinds of enumeration the loop met, so that the test cannot pass on a list
    // without any multiple-choice or exactly-one item.
    std::set<std::string> seen;
    for (const T_Hmi_item_id id : c_Mqtt_Tokenizer_List_Enum) {
        T_Hmi_Enum_descriptor d{};
        {
            threading_guard hold;
            ASSERT_EQ(Hmi_Enum_get_descriptor(0, id, &d), e_err_ok) << id;
        }
        cJSON* o = object(e_topic_enum, id);
        // Neither form fits these items, so the encoder must refuse them: a maximum of 0, or a
        // maximum of 1 with a minimum above 1. A maximum of 1 with a minimum of 0 or 1 gives a
        // single number, and 2 or more gives an array.
        if (d.max_selections < 2 && !(d.max_selections == 1 && d.min_selections <= 1)) {
            EXPECT_EQ(o, nullptr) << id;
            continue;
        }
        ASSERT_NE(o, nullptr) << id;
        EXPECT_EQ(keys(o), (std::vector<std::string>{"t", "v", "default_value", "min_selection", "max_selection",
                                                      "valid", "editable"}))
            << id;
        cJSON* v = cJSON_GetObjectItem(o, "v");
        if (d.max_selections >= 2) {
            seen.insert("many");
            ASSERT_TRUE(cJSON_IsArray(v)) << id;
            // One array element for each selected bit, with the top bit left out of the count. A
            // value of 0b101 gives two elements and a value of 0 an empty array.
            EXPECT_EQ(cJSON_GetArraySize(v), __builtin_popcount(d.value & 0x7fffffffu)) << id;
        } else {
            seen.insert(d.min_selections == 0 ? "zero or one" : "exactly one");
            ASSERT_TRUE(cJSON_IsNumber(v)) << id;
            E_Hmi_Enum_value_id expected = e_enum_val_null;
            // With nothing selected the null id is expected. Otherwise value & (~value + 1) keeps
            // just the lowest set bit, for example 0b1100 becomes 0b0100, and that bit is turned
            // into its value id.
            if (d.value != 0) {
                threading_guard hold;
                enum_type_bitmask_to_value_id(d.type, d.value & (~d.value + 1), &expected);
            }
            EXPECT_EQ(v->valueint, static_cast<int>(expected)) << id;
        }
        cJSON_Delete(o);
    }
    EXPECT_TRUE(seen.count("many")) << "no multiple-choice item in the list";
    EXPECT_TRUE(seen.count("exactly one"));
}

TEST_F(MqttTokenizer, SeveralSelectedOptionsGiveAnArrayOfOptionIds) {
    for (const T_Hmi_item_id id : c_Mqtt_Tokenizer_List_Enum) {
        T_Hmi_Enum_descriptor d{};
        {
            threading_guard hold;
            Hmi_Enum_get_descriptor(0, id, &d);
        }
        // Only an item of the parameter class is taken, because the test has to write the
        // selection itself.
        if (d.max_selections < 2 || d.this_.class_ != e_param_class_parameter) {
            continue;
        }
        {
            threading_guard hold;
            T_Hmi_item popup{};
            // Bits 0 and 2 are set and bit 1 is left out, so the array must hold the ids of the
            // first and third options in that order, not of two neighbours. The item's type
            // therefore needs at least three options.
            ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, id, 0b101, &popup), e_err_ok) << id;
        }
        cJSON* o = object(e_topic_enum, id);
        ASSERT_NE(o, nullptr);
        cJSON* v = cJSON_GetObjectItem(o, "v");
        ASSERT_EQ(cJSON_GetArraySize(v), 2);
        E_Hmi_Enum_value_id first = e_enum_val_null, third = e_enum_val_null;
        enum_type_index_to_value_id(d.type, 0, &first);
        enum_type_index_to_value_id(d.type, 2, &third);
        EXPECT_EQ(cJSON_GetArrayItem(v, 0)->valueint, static_cast<int>(first));
        EXPECT_EQ(cJSON_GetArrayItem(v, 1)->valueint, static_cast<int>(third));
        cJSON_Delete(o);
        // One suitable item is enough. The FAIL below is reached only when the whole list has
        // none.
        return;
    }
    FAIL() << "no editable multiple-choice enumeration in the list";
}

TEST_F(MqttTokenizer, TimesTextsAndAlarms) {
    cJSON* o = object(e_topic_time, 8502);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(keys(o), (std::vector<std::string>{"t", "h", "min", "s", "use_seconds", "valid", "editable"}));
    // An item without seconds still carries the key, with 0 as its value.
    if (!flag(o, "use_seconds")) {
        EXPECT_EQ(number(o, "s"), 0);
    }
    cJSON_Delete(o);

    o = object(e_topic_string, e_text_out1_name);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(keys(o),
              (std::vector<std::string>{"t", "v", "name", "max_chars", "hide_value", "valid", "editable"}));
    EXPECT_STREQ(cJSON_GetObjectItem(o, "t")->valuestring, "6.10534");
    cJSON_Delete(o);

    // Normal mode: the alarm's own state. Test mode: every alarm active, unacknowledged where
    // acknowledgement is required.
    for (const s16_t mode : {0, 1}) {
        {
            threading_guard hold;
            // This setter is given the id less 4000, not the id itself. The reset at the end of
            // the test needs the same offset.
            ASSERT_EQ(dataserver_set_num_var(e_num_mqtt_test_messages - 4000, mode), e_err_ok);
        }
        for (const T_Hmi_item_id id : c_Mqtt_Tokenizer_List_Alarms) {
            T_alarmStatus st{};
            T_alarmParameters par{};
            T_Message_properties props{};
            {
                threading_guard hold;
                // Status, parameters and module are read under one guard, which is released before
                // the encoder runs.
                ASSERT_EQ(alarm_get_alarm_stat_and_param(id, &st, &par), e_err_ok);
                Hmi_Message_get_message_properties(id, &props);
            }
            o = object(e_topic_alarm, id);
            ASSERT_NE(o, nullptr) << id;
            EXPECT_EQ(keys(o), (std::vector<std::string>{"t", "module", "quit_required", "is_quit", "active"}));
            EXPECT_EQ(std::string(cJSON_GetObjectItem(o, "module")->valuestring),
                      "30." + std::to_string(static_cast<int>(props.module_id)));
            // An active state counts only while the status is valid.
            const bool active = st.isValid && st.isActive;
            EXPECT_EQ(flag(o, "active"), mode == 1 || active) << id;
            // An alarm that needs no acknowledgement reports is_quit as true in both modes. One
            // that needs it follows its own state in mode 0 and reports false in mode 1.
            EXPECT_EQ(flag(o, "is_quit"), !par.quitRequired || (mode == 0 && st.isQuit)) << id;
            cJSON_Delete(o);
        }
    }
    threading_guard hold;
    // Back to normal mode, because the later tests encode alarms from the same store.
    dataserver_set_num_var(e_num_mqtt_test_messages - 4000, 0);
}

TEST_F(MqttTokenizer, DeviceInformationIsJsonWhateverTheTexts) {
    std::string info;
    ASSERT_EQ(mqtt_tokenizer_device_info(&info), e_err_ok);
    cJSON* o = cJSON_Parse(info.c_str());
    ASSERT_NE(o, nullptr) << info;
    EXPECT_STREQ(cJSON_GetObjectItem(o, "type_id")->valuestring, "18.10");
    EXPECT_EQ(keys(o), (std::vector<std::string>{"type_id", "type_name", "serial_no", "sw_version"}));
    cJSON_Delete(o);
}

// Each array within the limit, full (the next object would not have fitted), every item once.
TEST_F(MqttTokenizer, PackingFillsMessagesUpToTheLimit) {
    for (const T_Mqtt_Topic kind : {e_topic_num, e_topic_enum, e_topic_time, e_topic_string, e_topic_alarm}) {
        const std::vector<std::string> arrays = mqtt_tokenizer_pack(kind);
        // Collects the ids across all arrays of a topic in sending order. The comparison with the
        // list at the end then catches a missing, repeated or reordered item.
        std::vector<T_Hmi_item_id> ids;
        for (size_t a = 0; a < arrays.size(); a++) {
            EXPECT_LE(arrays[a].size(), c_mqtt_message_limit) << kind;
            cJSON* array = cJSON_Parse(arrays[a].c_str());
            ASSERT_TRUE(cJSON_IsArray(array)) << arrays[a];
            ASSERT_GT(cJSON_GetArraySize(array), 0);
            for (cJSON* o = array->child; o != nullptr; o = o->next) {
                const std::string t = cJSON_GetObjectItem(o, "t")->valuestring;
                // Takes the digits behind the dot: "4.3001" gives 3001.
                ids.push_back(static_cast<T_Hmi_item_id>(std::stoi(t.substr(t.find('.') + 1))));
            }
            // The last array has no successor and may be as short as it likes.
            if (a + 1 < arrays.size()) {
                cJSON* next = cJSON_Parse(arrays[a + 1].c_str());
                c8_t* first = cJSON_PrintUnformatted(next->child);
                // Appending an object costs its own length plus one comma. An array of 100
                // characters and a next object of 50 would make 151, and that sum must exceed the
                // limit or the array was closed too early.
                EXPECT_GT(arrays[a].size() + 1 + std::strlen(first), c_mqtt_message_limit) << kind << " array " << a;
                // The printed text is released with cJSON_free, the parsed trees with
                // cJSON_Delete.
                cJSON_free(first);
                cJSON_Delete(next);
            }
            cJSON_Delete(array);
        }
        const auto list = mqtt_tokenizer_list(kind);
        EXPECT_EQ(ids, std::vector<T_Hmi_item_id>(list.begin(), list.end())) << kind;
    }
}

// The monitors' decision on a stepped clock.
TEST(MqttMonitor, ChangeMarkAndDailyRefresh) {
    T_Mqtt_monitored_id r;
    mqtt_monitor_sent(&r, "700", 1000);
    struct Row {
        const char* label;
        std::string value;
        uint64_t now;
        bool mark;
        bool due;
    };
    const Row rows[] = {
        {"no change", "700", 1001, false, false},
        {"no change for a day", "700", 1000 + c_mqtt_daily_refresh_s, false, false},
        {"a day and a second", "700", 1001 + c_mqtt_daily_refresh_s, false, true},
        {"changed", "701", 1001, false, true},
        {"marked", "700", 1001, true, true},
    };
    for (const Row& row : rows) {
        // Puts the record back to "700" sent at 1000 with no mark, so no row depends on the one
        // before it.
        mqtt_monitor_sent(&r, "700", 1000);
        if (row.mark) {
            mqtt_set_resend_flag_num(e_num_ph_setpoint); // another record: must not touch this one
            // The mark is set under the record's own lock, which is released at the end of this
            // block, before the decision is asked for.
            std::scoped_lock hold(r.lock);
            r.resend = TRUE;
        }
        EXPECT_EQ(mqtt_monitor_is_due(&r, row.value, row.now) != FALSE, row.due) << row.label;
    }
    // Published: the mark is gone and the clock starts again.
    mqtt_monitor_sent(&r, "701", 2000);
    // The refresh limit is exclusive and counts from the latest sending: exactly
    // c_mqtt_daily_refresh_s after 2000 is not yet due, one second more is.
    EXPECT_FALSE(mqtt_monitor_is_due(&r, "701", 2000 + c_mqtt_daily_refresh_s));
    EXPECT_TRUE(mqtt_monitor_is_due(&r, "701", 2001 + c_mqtt_daily_refresh_s));
    // A record never read is due at once.
    T_Mqtt_monitored_id fresh;
    EXPECT_TRUE(mqtt_monitor_is_due(&fresh, "", 0));
}

TEST(Thpool, FifoBoundedAndJoinedOnDestroy) {
    // A single worker makes the order of execution observable and lets the jobs append to the
    // vector without a lock.
    thpool_* pool = thpool_init(1);
    ASSERT_NE(pool, nullptr);
    // Static, because the jobs are lambdas without captures, passed as plain function pointers,
    // and can reach no local variables.
    static std::vector<int> order;
    static std::atomic<bool> release{false};
    static std::atomic<int> ran{0};
    order.clear();
    // The one worker is held, so the queue fills.
    ASSERT_EQ(thpool_add_work(pool, [](void*) { while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, nullptr), 0);
    // Waits until the worker has taken the holding job out of the queue. While it still sat there
    // it would use up a place, and the last of the jobs below could be refused.
    while (thpool_queue_length(pool) != 0) {
        std::this_thread::yield();
    }
    for (size_t i = 0; i < c_thpool_queue_limit; i++) {
        // The job's number travels in the pointer argument itself, so nothing has to be allocated
        // or kept alive for it.
        ASSERT_EQ(thpool_add_work(pool, [](void* a) { order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(a))); ran++; },
                                  reinterpret_cast<void*>(static_cast<intptr_t>(i))),
                  0);
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(thpool_add_work(pool, [](void*) {}, nullptr), -1) << "a full queue refuses";
    // The worker is held until release is set further down, so an add that waited for a free place
    // would not return at all.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "without waiting";
    release = true;
    // The release has to come first, since the wait cannot end while the holding job is still
    // looping.
    thpool_wait(pool);
    ASSERT_EQ(ran.load(), static_cast<int>(c_thpool_queue_limit));
    for (size_t i = 0; i < order.size(); i++) {
        ASSERT_EQ(order[i], static_cast<int>(i));
    }
    // Destroy with jobs still queued behind a running one: they are dropped, the worker joined.
    release = false;
    ran = 0;
    thpool_add_work(pool, [](void*) { while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, nullptr);
    for (int i = 0; i < 5; i++) {
        thpool_add_work(pool, [](void*) { ran++; }, nullptr);
    }
    // thpool_destroy joins the worker, which is stuck in the holding job, so another thread must
    // release it while this one is blocked in the destroy call.
    std::thread releaser([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); release = true; });
    thpool_destroy(pool);
    // A std::thread that is still joinable when it is destroyed terminates the program.
    releaser.join();
    EXPECT_LE(ran.load(), 5);
}

} // namespace
