// Operating-mode lines against the session model's current menu: the heating line
// stays in the temperature context menu of the very session that shows it, whatever its
// mode-menu switch says. No link is replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Opmode_if.h"
#include "Hmi_Session_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

class HmiOpmodeLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
        Hmi_Opmode_set_links(nullptr);
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Session_init();
        Hmi_Session_set_model_wait_ms(1);
    }
    void TearDown() override {
        Hmi_Session_set_model_wait_ms(0);
        dataserver_wait_saves();
    }
    static void show(s16_t session, T_Hmi_item_id menu) {
        const T_Hmi_item item = {menu, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        ASSERT_EQ(Hmi_Session_set_current_menu(session, &item), e_err_ok);
    }
    static boolean_t valid(s16_t session, T_Hmi_item_id id) {
        boolean_t v = FALSE;
        EXPECT_EQ(Hmi_Opmode_check_validity(session, id, &v), e_err_ok) << id;
        return v;
    }
    T_test_root root;
    threading_guard hold; // as the web request thread holds it
};

TEST_F(HmiOpmodeLink, HeatingStaysInTheTemperatureContextOfTheSessionShowingIt) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_heating_mode, e_enum_val_heating_auto), e_err_ok);
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_heating_mode_menu, e_enum_val_no), e_err_ok);
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.7"), e_err_ok);
    ASSERT_EQ(Hmi_Session_start(2, e_session_lan, "192.0.2.8"), e_err_ok);
    show(1, e_menu_t_context);
    show(2, e_menu_mode_of_operation);
    EXPECT_TRUE(valid(1, e_opmode_heating));
    EXPECT_FALSE(valid(2, e_opmode_heating));
    show(1, e_menu_mode_of_operation);
    EXPECT_FALSE(valid(1, e_opmode_heating));
    Hmi_Session_terminate(1);
    Hmi_Session_terminate(2);
}

} // namespace
