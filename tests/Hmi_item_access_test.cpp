// Settings read with a fallback, against the generated item tables.
#include <gtest/gtest.h>

#include "Hmi_Num_if.h"
#include "Hmi_item_access_if.h"
#include "board_root.h"

namespace {

// The tests here only read settings, so one board root and one load of the tables serve the whole
// suite.
class ItemAccess : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        Hmi_Num_init();  // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
    }
    static void TearDownTestSuite() {
        // Pending saves must be finished before the root goes, or they would write into a folder
        // that is being deleted.
        dataserver_wait_saves();
        delete root_;
    }
    static T_test_root* root_;
};
T_test_root* ItemAccess::root_ = nullptr;

constexpr T_Hmi_item_id c_unknown = 29999;

TEST_F(ItemAccess, NumberFallsBackForAMissingItemOrAnotherKind) {
    s16_t stored = -7;
    ASSERT_EQ(dataserver_get_value(e_num_ph_setpoint, &stored), e_err_ok);
    // The stored number has to differ from the fallback -7, otherwise the first row would pass
    // even if number() never looked at the store.
    ASSERT_NE(stored, -7);
    const struct {
        const char* label;
        T_Hmi_item_id id;
        s16_t want;
    } cases[] = {
        {"a number item", e_num_ph_setpoint, stored},
        {"no item", e_no_item, -7},
        {"an unknown id", c_unknown, -7},
        {"a text item", e_text_remote_username_input, -7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hmi_item::number(c.id, -7), c.want) << c.label;
    }
    EXPECT_EQ(hmi_item::number(c_unknown), 0) << "the default fallback";
}

TEST_F(ItemAccess, ChoiceFallsBackForAMissingItemOrAnotherKind) {
    E_Hmi_Enum_value_id stored = e_enum_val_null;
    ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_email_address_1_active, &stored), e_err_ok);
    // The same guard for options: a stored e_enum_val_min could not be told from the fallback
    // handed to choice().
    ASSERT_NE(stored, e_enum_val_min);
    const struct {
        const char* label;
        T_Hmi_item_id id;
        E_Hmi_Enum_value_id want;
    } cases[] = {
        {"an option item", e_enum_email_address_1_active, stored},
        {"no item", e_no_item, e_enum_val_min},
        {"an unknown id", c_unknown, e_enum_val_min},
        {"a number item", e_num_ph_setpoint, e_enum_val_min},
        {"a text item", e_text_remote_username_input, e_enum_val_min},
    };
    // The two wrong-kind rows name items that do exist, so finding an id is not enough: its kind
    // has to match too.
    for (const auto& c : cases) {
        EXPECT_EQ(hmi_item::choice(c.id, e_enum_val_min), c.want) << c.label;
    }
    EXPECT_EQ(hmi_item::choice(c_unknown), e_enum_val_null) << "the default fallback";
}

} // namespace
