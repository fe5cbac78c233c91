// The alarm page against the alarm model: every session showing it is told to rebuild it once
// per change of an alarm, whoever polls first. Session model, request rules and alarm model are
// the real ones; no link is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Session_request_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "iop_if.h"
#include "threading_if.h"

namespace {

T_Hmi_item menu_item(T_Hmi_item_id id) {
    T_Hmi_item item{};
    Hmi_Items_get_item(id, &item);
    return {id, item.type, e_param_class_no_parameter, 0};
}

class HmiSessionAlarmLink : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
        std::ofstream(root.path() + "/var/run/RUNNING").flush(); // a restart: no start delay
        Hmi_Session_set_links(nullptr);
        Hmi_Session_set_request_links(nullptr);
        iop_set_tx_hook([](const u8_t*) {});
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        alarm_init();
        Hmi_Session_init();
        Hmi_Session_set_model_wait_ms(1);
        for (s16_t id : {1, 2}) {
            ASSERT_EQ(Hmi_Session_start(id, e_session_lan, "192.0.2.7"), e_err_ok);
            T_Hmi_item home{};
            Hmi_get_home_menu(id, &home);
            ASSERT_EQ(Hmi_Session_set_current_menu(id, &home), e_err_ok);
        }
    }
    void TearDown() override {
        Hmi_Session_terminate(1);
        Hmi_Session_terminate(2);
        Hmi_Session_set_model_wait_ms(0);
        iop_set_tx_hook(nullptr);
        dataserver_wait_saves();
    }
    static T_Hmi_item_id go(s16_t id, T_Hmi_item_id menu) {
        T_Hmi_item from{};
        Hmi_Session_get_current_menu(id, &from);
        T_Hmi_item dest = menu_item(menu);
        T_Hmi_request r{};
        Hmi_Session_verify_menu_transition(id, &from, &dest, &r);
        return r.menu.id;
    }
    static E_Hmi_request_type poll(s16_t id) {
        T_Hmi_request r{};
        EXPECT_EQ(Hmi_Session_check_for_request(id, &r), e_err_ok);
        return r.type;
    }
    T_test_root root;
    threading_guard hold; // as the web request thread holds it
};

TEST_F(HmiSessionAlarmLink, EverySessionOnTheAlarmPageRebuildsItOncePerChange) {
    for (s16_t id : {1, 2}) {
        ASSERT_EQ(go(id, e_menu_alarms), e_menu_alarms);
        EXPECT_EQ(poll(id), e_request_do_nothing) << id;
    }
    const struct {
        const char* label;
        void (*change)();
    } changes[] = {
        {"an alarm comes", [] { alarm_setActive(e_msg_al_cl_upper); }},
        {"it ends unacknowledged", [] { alarm_setInactive(e_msg_al_cl_upper); }},
        {"it is acknowledged and leaves the page", [] { alarm_setQuit(e_msg_al_cl_upper); }},
    };
    for (const auto& c : changes) {
        c.change();
        for (s16_t id : {2, 1}) {
            EXPECT_EQ(poll(id), e_request_menu_rebuild) << c.label << ", session " << id;
            EXPECT_EQ(poll(id), e_request_do_nothing) << c.label << ", session " << id;
        }
    }
    // An acknowledgement that changes nothing asks for nothing.
    alarm_setQuit(e_msg_al_cl_upper);
    EXPECT_EQ(poll(1), e_request_do_nothing);
}

} // namespace
