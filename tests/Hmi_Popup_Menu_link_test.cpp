// Pop-up actions against the modules that are built: the output safety reset reaches the
// switch outputs' settings, and only for the session the gate showed the pop-up to. Nothing is
// replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "Hmi_Session_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

E_Hmi_Enum_value_id value(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id v = e_enum_val_null;
    EXPECT_EQ(Hmi_Enum_get_value_id(id, &v), e_err_ok) << id;
    return v;
}

class HmiPopupMenuLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Session_init();
        Hmi_Session_set_model_wait_ms(1);
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.7"), e_err_ok);
        ASSERT_EQ(Hmi_Session_start(2, e_session_lan, "192.0.2.8"), e_err_ok);
        for (s16_t s : {1, 2})
            Hmi_Session_set_current_user_level(s, e_enum_val_user_level_5);
    }
    void TearDown() override {
        Hmi_Session_terminate(1);
        Hmi_Session_terminate(2);
        Hmi_Session_set_model_wait_ms(0);
        dataserver_wait_saves();
    }
    // The gate shows the pop-up to the session, as when its menu raises it.
    static void show(s16_t session, T_Hmi_item_id popup, T_Hmi_item_id raised_by) {
        Hmi_Session_allow_popup(session, popup);
        T_Hmi_item from = {raised_by, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        T_Hmi_item dest = {popup, e_item_type_popup_menu, e_param_class_no_parameter, 0};
        T_Hmi_request r;
        Hmi_Session_verify_menu_transition(session, &from, &dest, &r);
        ASSERT_EQ(dest.id, popup);
    }
    T_test_root root;
    threading_guard hold; // as the web request thread holds it
};

TEST_F(HmiPopupMenuLink, OutputSafetyResetClearsTheOutputsSafetySettings) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_show_popups, e_enum_val_yes), e_err_ok);
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_buttons_in_context_menu, e_enum_val_no), e_err_ok);
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out1_mode_menu, e_enum_val_no), e_err_ok);
    T_Hmi_request r{};
    // Not shown to session 1: nothing is reset.
    show(2, e_popup_reset_out1_safety, e_menu_out1_safety);
    EXPECT_EQ(Hmi_Popup_Menu_call_function(1, e_popup_reset_out1_safety, e_f_ok, &r), e_err_range);
    EXPECT_EQ(value(e_enum_out1_show_popups), e_enum_val_yes);

    EXPECT_EQ(Hmi_Popup_Menu_call_function(2, e_popup_reset_out1_safety, e_f_ok, &r), e_err_ok);
    EXPECT_EQ(r.type, e_request_menu_remove);
    EXPECT_EQ(value(e_enum_out1_show_popups), e_enum_val_no);
    EXPECT_EQ(value(e_enum_out1_buttons_in_context_menu), e_enum_val_yes);
    EXPECT_EQ(value(e_enum_out1_mode_menu), e_enum_val_yes);
    EXPECT_EQ(value(e_enum_menu_out1_code), e_enum_val_user_level_0);
}

} // namespace
