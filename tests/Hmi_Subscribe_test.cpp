// Change subscriptions through the real setters and the generated item tables: who is told,
// in which order, and that a refused or unchanged set tells nobody.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Subscribe_if.h"
#include "board_root.h"
#include "dataserver_if.h"

namespace {

// The callbacks below all append here through record. The store and its subscriptions live for the
// whole suite, so SetUp empties this list before each test, and tests clear it again after a
// preparing set that itself notifies.
std::vector<std::string> g_heard;

// Writes "who:session:id", the same text that told builds for the expected lists; change both
// together or the comparisons fail.
void record(const char* who, const T_Hmi_change& c) {
    g_heard.push_back(std::string(who) + ":" + std::to_string(c.session) + ":" + std::to_string(c.id));
}
void amount_only(const T_Hmi_change& c) { record("amount", c); }
void o2_numbers(const T_Hmi_change& c) { record("o2", c); }
void second(const T_Hmi_change& c) { record("second", c); }
void dos_day(const T_Hmi_change& c) { record("day", c); }
// Sets a further item from inside a notification: the store must not lock up.
void chain(const T_Hmi_change& c) {
    record("chain", c);
    T_Hmi_item popup{};
    // Passes on the session of the change it was told about, so the nested notifications carry the
    // same session number as the outer one.
    Hmi_Num_set_value(c.session, e_num_o2_amount, 7, &popup);
}

std::string told(s16_t session, T_Hmi_item_id id, const char* who) {
    return std::string(who) + ":" + std::to_string(session) + ":" + std::to_string(id);
}

class HmiSubscribe : public ::testing::Test {
  protected:
    // Runs once for the suite, so subscriptions and stored values carry over from one test to the
    // next. The order of the subscribe calls matters: the tests expect amount before o2, and o2
    // before second.
    static void SetUpTestSuite() {
        root_ = new T_test_root();
        Hmi_Num_init(); // a first start: no file yet, the defaults in use
        Hmi_Enum_init();
        Hmi_subscribe(e_num_o2_amount, e_num_o2_amount, amount_only);
        Hmi_subscribe(e_num_o2_amount, e_num_o2_end_time, o2_numbers);
        Hmi_subscribe(e_num_o2_amount, e_num_o2_end_time, o2_numbers); // kept once
        Hmi_subscribe(e_num_o2_end_time, e_num_o2_end_time, second);
        Hmi_subscribe(e_enum_o2_dos_day, e_enum_o2_dos_day, dos_day);
        Hmi_subscribe(e_enum_al_cfg_dos_at_level_alarm, e_enum_al_cfg_dos_at_level_alarm, chain);
    }
    static void TearDownTestSuite() {
        dataserver_wait_saves();
        delete root_;
    }
    void SetUp() override { g_heard.clear(); }
    static T_test_root* root_;
};
T_test_root* HmiSubscribe::root_ = nullptr;

// Takes the limits from the item's own descriptor, so the cases follow the generated table when a
// range changes. EXPECT is used because ASSERT cannot stand in a function that returns a value.
s16_t range_end(T_Hmi_item_id id, bool max) {
    T_Hmi_Num_descriptor d{};
    EXPECT_EQ(Hmi_Num_get_descriptor(id, &d), e_err_ok);
    return max ? d.max : d.min;
}

TEST_F(HmiSubscribe, StoredNumbersReachTheSubscribersOfTheirIdOrRange) {
    const s16_t amount_max = range_end(e_num_o2_amount, true);
    const s16_t rate_min = range_end(e_num_o2_end_time, false);
    // The rows build on each other: the second is an unchanged set because the first has just
    // stored amount_max, so they cannot be reordered freely.
    const struct {
        const char* what;
        T_Hmi_item_id id;
        s16_t value;
        bool stored;
        std::vector<std::string> heard;
    } cases[] = {
        {"single id and range, in registration order",
         e_num_o2_amount,
         amount_max,
         true,
         {told(2, e_num_o2_amount, "amount"), told(2, e_num_o2_amount, "o2")}},
        {"the same value again changes nothing", e_num_o2_amount, amount_max, true, {}},
        {"outside the row's range: refused", e_num_o2_amount, static_cast<s16_t>(amount_max + 1), false, {}},
        {"range end and its own subscriber",
         e_num_o2_end_time,
         static_cast<s16_t>(rate_min + 1),
         true,
         {told(2, e_num_o2_end_time, "o2"), told(2, e_num_o2_end_time, "second")}},
        {"an item nobody listens to", e_num_pool_volume, range_end(e_num_pool_volume, true), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        T_Hmi_item popup{};
        EXPECT_EQ(Hmi_Num_set_value(2, c.id, c.value, &popup) == e_err_ok, c.stored);
        EXPECT_EQ(g_heard, c.heard);
    }
}

TEST_F(HmiSubscribe, EnumerationsNotifyOnceStoredAndNotWhenRefused) {
    E_Hmi_Enum_value_id before{};
    ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_o2_dos_day, &before), e_err_ok);
    // Setting the stored day again would tell nobody, so a different one is picked: a stored
    // Friday gives Sunday, anything else gives Friday.
    const E_Hmi_Enum_value_id other = before == e_enum_val_friday ? e_enum_val_sunday : e_enum_val_friday;
    EXPECT_NE(Hmi_Enum_set_value_id(1, e_enum_o2_dos_day, e_enum_val_yes), e_err_ok) << "no weekday";
    EXPECT_TRUE(g_heard.empty());
    ASSERT_EQ(Hmi_Enum_set_value_id(1, e_enum_o2_dos_day, other), e_err_ok);
    EXPECT_EQ(g_heard, std::vector<std::string>{told(1, e_enum_o2_dos_day, "day")});
}

TEST_F(HmiSubscribe, ASubscriberMaySetItemsItself) {
    T_Hmi_item popup{};
    // Stores 1 first so that the 7 set by chain is a real change whatever the earlier tests left
    // behind. This set notifies amount and o2 too, hence the clear that follows.
    ASSERT_EQ(Hmi_Num_set_value(3, e_num_o2_amount, 1, &popup), e_err_ok);
    g_heard.clear();
    E_Hmi_Enum_value_id before{};
    ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_al_cfg_dos_at_level_alarm, &before), e_err_ok);
    ASSERT_EQ(Hmi_Enum_set_value_id(3, e_enum_al_cfg_dos_at_level_alarm, before == e_enum_val_yes ? e_enum_val_no : e_enum_val_yes),
              e_err_ok);
    // chain records itself before it sets the amount, so its entry comes first and the two amount
    // subscribers follow from the nested set.
    const std::vector<std::string> expected = {told(3, e_enum_al_cfg_dos_at_level_alarm, "chain"), told(3, e_num_o2_amount, "amount"),
                                               told(3, e_num_o2_amount, "o2")};
    EXPECT_EQ(g_heard, expected);
}

} // namespace
