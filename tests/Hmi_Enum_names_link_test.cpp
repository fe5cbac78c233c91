// Enumeration names against the modules they read at start: the text items, the alarm model's
// start delay, the switch outputs' relay claims, the session model's current menu and the
// standard menus' names. No link is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Enum_texts.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "switchout_if.h"
#include "threading_if.h"

namespace {

std::string option(E_Hmi_Enum_value_id value) {
    string_100_t name = "";
    EXPECT_EQ(Hmi_Enum_value_get_name(value, name), e_err_ok) << value;
    return name;
}

std::string item_name(s16_t session, T_Hmi_item_id item) {
    string_100_t name = "";
    EXPECT_EQ(Hmi_Enum_get_name(session, item, name), e_err_ok) << item;
    return name;
}

void set_text(T_Hmi_item_id id, const char* text) {
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, id, text, &popup), e_err_ok) << id;
}

class HmiEnumNamesLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
        Hmi_Enum_set_name_links(nullptr);
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Session_init();
        Hmi_Session_set_model_wait_ms(1);
    }
    void TearDown() override {
        Hmi_Session_set_model_wait_ms(0);
        dataserver_wait_saves();
    }
    T_test_root root;
    threading_guard hold; // as the web request thread holds it
};

TEST_F(HmiEnumNamesLink, OptionsReadTheUsersTexts) {
    set_text(e_text_out3_name, "Garden lamp");
    set_text(e_text_in1_name, "Cover closed");
    set_text(e_text_email_address_2, "b@pool.example");
    set_text(e_text_my_image_1, "Terrace");
    EXPECT_EQ(option(e_enum_val_universal_3), "3: Garden lamp");
    EXPECT_EQ(option(e_enum_val_in1), "IN 1: Cover closed");
    EXPECT_EQ(option(e_enum_val_email_2), "b@pool.example");
    EXPECT_EQ(option(e_enum_val_bg_7), "Terrace");
    EXPECT_EQ(option(e_enum_val_user_image_1), "Terrace");
}

// Every programmable input has a name text of its own, in input order: a real setting with its
// factory name, the first row of its input's page, and its option and its page read it.
TEST_F(HmiEnumNamesLink, EveryInputReadsItsOwnName) {
    const char* const names[] = {"Cover closed", "Door open", "Rain", "Tank full"};
    for (int k = 0; k < 4; ++k) {
        const auto text = static_cast<T_Hmi_item_id>(e_text_in1_name + k);
        string_100_t value = "";
        ASSERT_EQ(Hmi_Text_get_value(text, value), e_err_ok) << text;
        EXPECT_EQ(std::string(value), "Input " + std::to_string(k + 1)) << text;
        boolean_t valid = FALSE;
        ASSERT_EQ(Hmi_Text_check_validity(1, text, &valid), e_err_ok) << text;
        EXPECT_TRUE(valid) << text;
        T_Hmi_Standard_Menu_descriptor page{};
        ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(1, static_cast<T_Hmi_item_id>(e_menu_in1 + k), &page), e_err_ok);
        ASSERT_GT(page.no_of_items, 0);
        EXPECT_EQ(page.item[0].id, text) << "first row of input " << k + 1 << "'s page";
        set_text(text, names[k]);
    }
    for (int k = 0; k < 4; ++k) {
        const auto in = static_cast<E_Hmi_Enum_value_id>(e_enum_val_in1 + k);
        EXPECT_EQ(option(in), "IN " + std::to_string(k + 1) + ": " + names[k]);
        string_100_t page = "";
        ASSERT_EQ(Hmi_Standard_Menu_get_name(1, static_cast<T_Hmi_item_id>(e_menu_in1 + k), page, FALSE), e_err_ok);
        const std::string shown = page;
        EXPECT_EQ(shown.substr(shown.rfind(" (")), std::string(" (") + names[k] + ")") << shown;
    }
}

TEST_F(HmiEnumNamesLink, DelayOptionCountsTheAlarmModelsStartDelay) {
    alarm_startDelay();
    const s16_t minutes = alarm_getDelayTime();
    ASSERT_GT(minutes, 0);
    EXPECT_EQ(option(e_enum_val_delay).rfind(std::to_string(minutes) + " ", 0), 0u) << option(e_enum_val_delay);
    alarm_quitDelay();
}

// A relay the switch outputs have claimed for another function cannot be chosen, unless it is
// this item's own choice.
TEST_F(HmiEnumNamesLink, RelaysTakenByTheSwitchOutputsAreNotOffered) {
    constexpr b32_t relay3 = b32_t{1} << 3;
    switchout_set_all_outputs_unused();
    T_Hmi_Enum_descriptor d{};
    ASSERT_EQ(Hmi_Enum_get_descriptor(1, e_enum_out1_output, &d), e_err_ok);
    ASSERT_TRUE(d.enable_mask & relay3) << "free";
    ASSERT_EQ(switchout_set_output_used(e_enum_val_out3), e_err_ok);
    ASSERT_EQ(Hmi_Enum_get_descriptor(1, e_enum_out1_output, &d), e_err_ok);
    EXPECT_FALSE(d.enable_mask & relay3) << "taken";
    switchout_set_all_outputs_unused();
}

b32_t bit_of(T_Hmi_item_id item, E_Hmi_Enum_value_id relay) {
    E_Hmi_Enum_type_id type{};
    b32_t bit = 0;
    EXPECT_EQ(enum_get_type(item, &type), e_err_ok) << item;
    EXPECT_EQ(enum_type_value_id_to_bitmask(type, relay, &bit), e_err_ok) << item << " " << relay;
    return bit;
}

// With relay 3 claimed for another function, an item that would drive a relay is refused it
// with the invalid-value pop-up, and its page does not offer it; its own relay, a free relay
// and "none" it takes; an item that only reads a relay's state may name any.
TEST_F(HmiEnumNamesLink, ARelayClaimedForAnotherFunctionIsRefusedWithAPopup) {
    const struct {
        const char* label;
        T_Hmi_item_id item;
        E_Hmi_Enum_value_id value;
        bool taken;
    } cases[] = {
        {"output 2 onto the claimed relay", e_enum_out2_output, e_enum_val_out3, true},
        {"the pump's run relay onto it", e_enum_pump_output_on, e_enum_val_out3, true},
        {"the backwash valve onto it", e_enum_backwash_output, e_enum_val_out3, true},
        {"output 2 onto a free relay", e_enum_out2_output, e_enum_val_out4, false},
        {"output 2 onto no relay", e_enum_out2_output, e_enum_val_out_none, false},
        {"output 1 keeping its own claimed relay", e_enum_out1_output, e_enum_val_out3, false},
        {"output 1 blocked by the relay's state", e_enum_out1_blocking_output, e_enum_val_out3, false},
    };
    // A cycle in which no function claims a relay releases them all.
    auto release_all = [] {
        switchout_set_all_outputs_unused();
        switchout_set_unused_outputs_off();
    };
    T_Hmi_item popup{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        release_all();
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_output, e_enum_val_out3), e_err_ok);
        for (T_Hmi_item_id id : {e_enum_out2_output, e_enum_pump_output_on, e_enum_backwash_output,
                                 e_enum_out1_blocking_output}) {
            ASSERT_EQ(Hmi_Enum_set_value_id(0, id, e_enum_val_out_none), e_err_ok);
        }
        switchout_set_all_outputs_unused();
        ASSERT_EQ(switchout_set_output_used(e_enum_val_out3), e_err_ok); // output 1's cycle
        b32_t before = 0;
        ASSERT_EQ(Hmi_Enum_get_value_bitfield(c.item, &before), e_err_ok);
        const b32_t bit = bit_of(c.item, c.value);
        EXPECT_EQ((Hmi_Enum_get_taken_relays(c.item) & bit) != 0, c.taken);
        T_Hmi_Enum_descriptor d{};
        ASSERT_EQ(Hmi_Enum_get_descriptor(1, c.item, &d), e_err_ok);
        EXPECT_EQ((d.enable_mask & bit) != 0, !c.taken) << "offered";
        popup = {};
        const err_code_t rc = Hmi_Enum_set_value_bitfield(1, c.item, bit, &popup);
        b32_t after = 0;
        Hmi_Enum_get_value_bitfield(c.item, &after);
        if (c.taken) {
            EXPECT_EQ(rc, e_err_range);
            EXPECT_EQ(popup.id, e_popup_invalid_value);
            EXPECT_EQ(after, before) << "unchanged";
        } else {
            EXPECT_EQ(rc, e_err_ok);
            EXPECT_EQ(after, bit);
        }
    }
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_output, e_enum_val_out_none), e_err_ok);
    release_all();
}

// In the quick-button menus the mode-menu flags read as their output's name or as the menu
// they stand for; elsewhere they keep their own names.
TEST_F(HmiEnumNamesLink, QuickButtonNamesFollowTheSessionsMenu) {
    set_text(e_text_out1_name, "Pool light");
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.7"), e_err_ok);
    const std::string own_pump = item_name(1, e_enum_pump_mode_menu);
    const std::string own_out1 = item_name(1, e_enum_out1_mode_menu);
    string_100_t pump_menu = "";
    ASSERT_EQ(Hmi_Standard_Menu_get_name(1, e_menu_filter_pump, pump_menu, TRUE), e_err_ok);

    const T_Hmi_item quick = {e_menu_mode_quick_buttons, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    ASSERT_EQ(Hmi_Session_set_current_menu(1, &quick), e_err_ok);
    EXPECT_EQ(item_name(1, e_enum_pump_mode_menu), pump_menu);
    EXPECT_EQ(item_name(1, e_enum_out1_mode_menu), "Pool light");
    EXPECT_NE(std::string(pump_menu), own_pump);

    const T_Hmi_item other = {e_menu_mode_of_operation, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    ASSERT_EQ(Hmi_Session_set_current_menu(1, &other), e_err_ok);
    EXPECT_EQ(item_name(1, e_enum_pump_mode_menu), own_pump);
    EXPECT_EQ(item_name(1, e_enum_out1_mode_menu), own_out1);
    Hmi_Session_terminate(1);
}

} // namespace
