// The session-type conditions against the session model: remote is every session but the
// local panel's, web the WAN and portal sessions; a session the model does not know counts as
// remote. No link is replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

TEST(ConfigLink, SessionConditionsFollowTheSessionModel) {
    T_test_root root;
    std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
    Config_set_links(nullptr);
    threading_guard hold; // a session start waits for the device model with it released
    Hmi_Num_init();
    ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    Hmi_Session_init();
    Hmi_Session_set_model_wait_ms(1);
    const struct {
        s16_t id;
        E_Hmi_Session_type type;
        bool remote, web;
    } rows[] = {{0, e_session_local, false, false},
                {1, e_session_lan, true, false},
                {2, e_session_wan, true, true},
                {3, e_session_portal, true, true}};
    for (const auto& r : rows)
        ASSERT_EQ(Hmi_Session_start(r.id, r.type, "192.0.2.7"), e_err_ok) << r.id;
    for (const auto& r : rows) {
        EXPECT_EQ(Config_check_condition(r.id, e_c_remote) == TRUE, r.remote) << r.id;
        EXPECT_EQ(Config_check_condition(r.id, e_c_web) == TRUE, r.web) << r.id;
    }
    EXPECT_TRUE(Config_check_condition(4, e_c_remote)) << "no session in slot 4";
    for (const auto& r : rows)
        Hmi_Session_terminate(r.id);
    Hmi_Session_set_model_wait_ms(0);
    dataserver_wait_saves();
}

} // namespace
