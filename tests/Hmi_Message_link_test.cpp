// Message buttons and names against the modules they reach at start: the alarm model, the
// canisters, the clock with its time-server stand-in, the switch outputs, the event log and
// the text items. No link is replaced; presses are made under the global lock as the web
// request thread makes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Hmi_Enum_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Message_tables.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "alarm_if.h"
#include "control_level_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "rtc_if.h"
#include "switchout_if.h"
#include "threading_if.h"

namespace fs = std::filesystem;

namespace {

time_t s_now = 1736942400; // 15.1.2025 12:00 UTC
time_t fake_now() {
    return s_now;
}

class HmiMessageLink : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/message-link.XXXXXX";
        root = mkdtemp(tmpl);
        const std::string cmd = std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        std::ofstream(root / "var/run/RUNNING").flush(); // a restart: no start delay
        Hmi_Message_set_links(nullptr);
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Message_init();
        rtc_set_time_source(fake_now);
        rtc_load_offsets();
        eventlog_set_save_pause_ms(0);
        eventlog_load();
        threading_guard hold;
        alarm_init();
        switchout_init();
    }
    void TearDown() override {
        rtc_set_time_source(nullptr);
        eventlog_wait_saves();
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    static T_Hmi_request press(T_Hmi_item_id id) {
        T_Hmi_request request{};
        threading_guard hold;
        EXPECT_EQ(Hmi_Message_call_function(0, id, &request), e_err_ok) << id;
        return request;
    }
    static T_Hmi_Message_descriptor descriptor(T_Hmi_item_id id) {
        T_Hmi_Message_descriptor d{};
        threading_guard hold;
        EXPECT_EQ(Hmi_Message_get_descriptor(id, &d), e_err_ok) << id;
        return d;
    }
    static std::string name_of(T_Hmi_item_id id) {
        string_100_t name = "";
        threading_guard hold;
        EXPECT_EQ(Hmi_Message_get_name(id, name), e_err_ok) << id;
        return name;
    }
    fs::path root;
};

// The alarm button follows the alarm model: it waits while the alarm is unacknowledged, its
// press acknowledges the alarm there, and an alarm that has ended shows in parentheses.
TEST_F(HmiMessageLink, AlarmButtonAcknowledgesTheAlarmModel) {
    const T_Hmi_item_id alarm = e_msg_al_cl_upper;
    const std::string plain = name_of(alarm);
    {
        threading_guard hold;
        alarm_setActive(alarm);
    }
    T_Hmi_Message_descriptor d = descriptor(alarm);
    EXPECT_TRUE(d.function_available);
    EXPECT_TRUE(d.function_active);
    EXPECT_EQ(std::string(d.name), plain);

    EXPECT_EQ(press(alarm).type, e_request_menu_transition);
    {
        threading_guard hold;
        EXPECT_TRUE(alarm_isQuit(alarm));
        EXPECT_TRUE(alarm_isActive(alarm)); // acknowledged, still there
    }
    d = descriptor(alarm);
    EXPECT_FALSE(d.function_active);
    EXPECT_EQ(std::string(d.name), plain);

    {
        threading_guard hold;
        alarm_setInactive(alarm);
    }
    EXPECT_EQ(std::string(descriptor(alarm).name), "(" + plain + ")");
    // A new activation needs a new acknowledgement: the button waits again.
    {
        threading_guard hold;
        alarm_setActive(alarm);
    }
    EXPECT_TRUE(descriptor(alarm).function_active);
}

TEST_F(HmiMessageLink, HourButtonsMoveTheControllerClock) {
    const s32_t before = rtc_bk5_time();
    press(e_msg_plus_one_hour);
    EXPECT_EQ(rtc_bk5_time(), before + 3600);
    press(e_msg_minus_one_hour);
    press(e_msg_minus_one_hour);
    EXPECT_EQ(rtc_bk5_time(), before - 3600);
}

// The press answers at once; the time server's answer sets the clock in the background. The
// stand-in waits for its answer until the test gives it (a FIFO), so a second press comes while
// the server is still being asked: it asks no second time.
TEST_F(HmiMessageLink, TimeServerButtonSetsTheClockFromTheServerOnceAtATime) {
    const fs::path skew = root / "var/run/ntpclient.skew";
    ASSERT_EQ(mkfifo(skew.c_str(), 0600), 0);
    press(e_msg_set_ntp_time);
    press(e_msg_set_ntp_time);
    std::ofstream(skew) << "3000000\n"; // opens once the stand-in reads
    s32_t bk5 = 0, rrd = 0, rtc = 0;
    boolean_t summer = FALSE;
    for (int i = 0; i < 500 && rtc != 3; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rtc_get_offsets(&bk5, &rrd, &rtc, &summer);
    }
    EXPECT_EQ(rtc, 3);
    EXPECT_EQ(rrd, 3);
    std::ifstream log(root / "var/log/calls.log");
    int asked = 0;
    for (std::string line; std::getline(log, line);)
        asked += line.rfind("ntpclient\t", 0) == 0 ? 1 : 0;
    EXPECT_EQ(asked, 1);
}

TEST_F(HmiMessageLink, TimerButtonsStartAndStopTheOutputsMenuTimers) {
    const struct {
        T_Hmi_item_id start, stop;
        s16_t output;
    } rows[] = {{e_msg_out1_timer_start, e_msg_out1_timer_stop, 0},
                {e_msg_out4_timer_start, e_msg_out4_timer_stop, 3},
                {e_msg_out5_timer_start, e_msg_out5_timer_stop, 4},
                {e_msg_out9_timer_start, e_msg_out9_timer_stop, 8}};
    for (const auto& r : rows) {
        press(r.start);
        threading_guard hold;
        EXPECT_TRUE(switchout_menu_timer_active(r.output)) << r.start;
        EXPECT_FALSE(switchout_menu_timer_active(r.output + 1)) << r.start; // the next one is not started
    }
    for (const auto& r : rows) {
        press(r.stop);
        threading_guard hold;
        EXPECT_FALSE(switchout_menu_timer_active(r.output)) << r.stop;
    }
}

// Of each output's pair of timer buttons the start button shows while its menu timer is idle
// and the stop button while it runs, as the switch outputs report it.
TEST_F(HmiMessageLink, TimerButtonsSwapWhileTheTimerRuns) {
    auto valid = [](T_Hmi_item_id id) {
        boolean_t v = FALSE;
        threading_guard hold;
        EXPECT_EQ(Hmi_Message_check_validity(1, id, &v), e_err_ok) << id;
        return v;
    };
    EXPECT_TRUE(valid(e_msg_out3_timer_start));
    EXPECT_FALSE(valid(e_msg_out3_timer_stop));
    press(e_msg_out3_timer_start);
    EXPECT_FALSE(valid(e_msg_out3_timer_start));
    EXPECT_TRUE(valid(e_msg_out3_timer_stop));
    EXPECT_TRUE(valid(e_msg_out4_timer_start)) << "another output's timer";
    press(e_msg_out3_timer_stop);
    EXPECT_TRUE(valid(e_msg_out3_timer_start));
    EXPECT_FALSE(valid(e_msg_out3_timer_stop));
}

TEST_F(HmiMessageLink, EventLogButtonEmptiesTheLog) {
    s16_t count = -1;
    {
        threading_guard hold;
        ASSERT_EQ(eventlog_store_event(0, e_event_power_on, TRUE, FALSE, e_no_item, e_no_item, e_no_item, e_no_item,
                                       e_no_item, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr),
                  e_err_ok);
        eventlog_get_no_of_events(&count);
    }
    ASSERT_GT(count, 0);
    press(e_msg_clear_eventlog);
    threading_guard hold;
    eventlog_get_no_of_events(&count);
    EXPECT_EQ(count, 0);
}

// Names: an output's on-time alarm carries the user's output name, a level warning the
// canister's remaining amount (32767 ml while it is unknown).
TEST_F(HmiMessageLink, NamesCarryTheOutputNameAndTheCanisterAmount) {
    T_Hmi_item popup{};
    {
        threading_guard hold;
        ASSERT_EQ(Hmi_Text_set_value(0, e_text_out5_name, "Fountain", &popup), e_err_ok);
    }
    EXPECT_EQ(name_of(e_msg_al_out5_on_time), std::string(c_Message_name[e_msg_al_out5_on_time - 2000][0]) + " Fountain");

    auto ends_with = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    {
        threading_guard hold;
        control_init_remaining_amount(e_msg_al_cl_level);
    }
    EXPECT_TRUE(ends_with(name_of(e_msg_al_cl_level_warning), " (32.8 l)")) << name_of(e_msg_al_cl_level_warning);
    s16_t ml = 0;
    {
        threading_guard hold;
        control_set_remaining_amount(e_msg_al_cl_level);
        ASSERT_EQ(control_get_remaining_amount(e_msg_al_cl_level, &ml), e_err_ok);
    }
    ASSERT_NE(ml, 32767);
    c8_t amount[32];
    snprintf(amount, sizeof amount, " (%.1f l)", (ml + 49) / 1000.0);
    EXPECT_TRUE(ends_with(name_of(e_msg_al_cl_level_warning), amount)) << name_of(e_msg_al_cl_level_warning);
}

} // namespace
