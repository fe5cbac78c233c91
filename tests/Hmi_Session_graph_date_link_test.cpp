// The gate against the controller clock and the date store: arriving on a graph page puts the
// graph's go-to date on today's date by the controller clock. No link is replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "rtc_if.h"
#include "threading_if.h"

namespace {

time_t s_now = 1766145600; // 19.12.2025 12:00 UTC, a date no store holds by default
time_t fake_now() {
    return s_now;
}

TEST(HmiSessionGraphDateLink, GraphPageGoesToTodayByTheControllerClock) {
    T_test_root root;
    std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
    std::filesystem::create_directories(root.path() + "/media/mmcp3/rtc");
    Hmi_Session_set_links(nullptr);
    threading_guard hold; // as the web request thread holds it
    Hmi_Num_init();
    ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    Hmi_Date_init();
    rtc_set_time_source(fake_now);
    rtc_load_offsets();
    rtc_main();
    date_t today{};
    rtc_getDate(&today);
    ASSERT_EQ(today.y, 2025);

    Hmi_Session_init();
    Hmi_Session_set_model_wait_ms(1);
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.7"), e_err_ok);
    T_Hmi_item from{};
    Hmi_Session_get_current_menu(1, &from);
    T_Hmi_item dest{};
    Hmi_Items_get_item(e_graph_menu_bk_cl_combined, &dest);
    T_Hmi_request r{};
    Hmi_Session_verify_menu_transition(1, &from, &dest, &r);
    ASSERT_EQ(r.menu.id, e_graph_menu_bk_cl_combined);

    date_t go_to{};
    ASSERT_EQ(dataserver_get_date(e_date_graph_go_to_date, &go_to), e_err_ok);
    EXPECT_EQ(go_to.d, today.d);
    EXPECT_EQ(go_to.m, today.m);
    EXPECT_EQ(go_to.y, today.y);

    Hmi_Session_terminate(1);
    Hmi_Session_set_model_wait_ms(0);
    rtc_set_time_source(nullptr);
    dataserver_wait_saves();
}

} // namespace
