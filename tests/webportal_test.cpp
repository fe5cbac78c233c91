// The portal supervision step by step, on a board root with the stand-in VPN script (it records
// its calls and writes the state file) and the real item model. The timer runs on the test's
// clock, so the 30 s and 300 s blocks pass in test time. The MQTT client is the real one; with
// no portal server configured each of its sessions ends at once, so the supervision keeps
// starting new ones, which is what the toggling cases need. Each session pauses 200 ms after its
// failed registration, so a second client or an unjoined one would be seen.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "dataserver_if.h"
#include "mqtt_if.h"
#include "threading_if.h"
#include "timer_if.h"
#include "webportal_if.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string c_serial = "TEST123456";
const std::string c_pin = "abcdef";
const std::string c_vpn_url = "https://localhost/vpn/conf";

std::atomic<u32_t> s_now{1000};
u32_t fake_tick() {
    return s_now;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    s16_t v = 0;
    dataserver_get_value(id, &v);
    return static_cast<E_Hmi_Enum_value_id>(v);
}

// Threads of this process with the given name.
int threads_named(const std::string& name) {
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        n += comm == name ? 1 : 0;
    }
    return n;
}

class Webportal : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Hmi_log_set_sink([](int, std::string_view m) {
            std::fprintf(stderr, "log: %.*s", static_cast<int>(m.size()), m.data());
        });
        char tmpl[] = "/tmp/webportal.XXXXXX";
        root = mkdtemp(tmpl);
        ASSERT_EQ(
            std::system((std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root + " >/dev/null").c_str()),
            0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        fs::create_directories(root + "/etc/corvanta");
        // No portal server: each MQTT session ends at its registration, without waiting.
        std::ofstream(root + "/etc/corvanta/portal.conf")
            << "vpn_url = " << c_vpn_url << "\nprobe_host_1 = 127.0.0.1\npause_ms = 200\n";
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Time_init();
        Hmi_Message_init();
        {
            threading_guard hold;
            alarm_init();
        }
        ASSERT_EQ(dataserver_set_text_var(e_text_serial_no_complete_var - 11000, c_serial.c_str()), e_err_ok);
        timer_set_tick_source(fake_tick);
        timer_reset();
    }
    static void TearDownTestSuite() {
        timer_set_tick_source(nullptr);
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    void SetUp() override {
        set_portal(false);
        step();
        pass(301000); // every block of an earlier case is over
        set_pin(c_pin);
        fs::remove(root + "/var/run/openvpn.state");
        fs::remove(root + "/var/log/calls.log");
    }
    void TearDown() override {
        set_portal(false);
        step();
        EXPECT_FALSE(mqtt_thread_exists());
    }

    // What the web's setter does with the portal switch (bit 0 active, bit 1 inactive).
    static void set_portal(bool on) {
        threading_guard hold;
        T_Hmi_item e{};
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_webportal_active, on ? 1u : 2u, &e), e_err_ok);
    }
    static void set_pin(const std::string& pin) {
        threading_guard hold;
        T_Hmi_item popup{};
        Hmi_Text_set_value(0, e_text_webportal_pin, pin.c_str(), &popup);
    }
    // One supervision step as the thread takes it.
    static void step() {
        threading_guard hold;
        webportal_get_status();
        webportal_main();
    }
    static void pass(u32_t ms) {
        s_now += ms;
        threading_guard hold;
        timer_main();
    }
    static std::string state_file() {
        std::ifstream in(root + "/var/run/openvpn.state");
        std::string code;
        in >> code;
        return code;
    }
    // Whether a command of this process still runs (a backgrounded one is the shell's orphan).
    static bool commands_running() {
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "children");
            std::string pid;
            if (in >> pid) {
                return true;
            }
        }
        return false;
    }
    // The n-th configuration has run to its end: the stand-in has written "config done" and its
    // shell has been waited for, so the next one may start.
    static bool configured(int n) {
        return eventually(
            [n] { return count(conf_call()) == n && state_file() == "15" && !commands_running(); });
    }
    static void write_state(const std::string& code) {
        std::ofstream(root + "/var/run/openvpn.state") << code << "\n";
    }
    // The script's calls so far, each as its arguments joined by spaces.
    static std::vector<std::string> calls() {
        std::ifstream in(root + "/var/log/calls.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("ssv_openvpn\t", 0) == 0) {
                std::string args = line.substr(12);
                for (char& c : args) {
                    c = c == '\t' ? ' ' : c;
                }
                out.push_back(args);
            }
        }
        return out;
    }
    static int count(const std::string& call) {
        int n = 0;
        for (const std::string& c : calls()) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
    static std::string conf_call() { return "conf " + c_vpn_url + " " + c_serial + " " + c_pin; }

    static std::string root;
};
std::string Webportal::root;

TEST_F(Webportal, StateFileIsMirroredWhileThePortalIsOn) {
    const struct {
        const char* file; // nullptr: no file
        bool on;
        E_Hmi_Enum_value_id state;
    } cases[] = {
        {"13", true, e_enum_val_wp_connected},     {"10", true, e_enum_val_wp_not_connected},
        {"27", true, e_enum_val_wp_no_config},     {"99", true, e_enum_val_wp_status_unknown},
        {"x", true, e_enum_val_wp_status_unknown}, {nullptr, true, e_enum_val_wp_status_unknown},
        {"13", false, e_enum_val_wp_inactive},
    };
    for (const auto& c : cases) {
        fs::remove(root + "/var/run/openvpn.state");
        if (c.file != nullptr) {
            write_state(c.file);
        }
        set_portal(c.on);
        {
            threading_guard hold;
            webportal_get_status();
        }
        EXPECT_EQ(enum_value(e_enum_webportal_connection_status), c.state) << (c.file ? c.file : "no file");
    }
}

TEST_F(Webportal, SwitchingOnConfiguresOnceThenStartsTheVpn) {
    set_portal(true);
    step();
    EXPECT_EQ(enum_value(e_enum_webportal_connection_status), e_enum_val_wp_config_started);
    ASSERT_TRUE(configured(1)) << "the script was not asked to configure";
    // The script reports "config done"; the next step starts the VPN, which connects.
    step();
    ASSERT_TRUE(eventually([] { return count("start") == 1; }));
    ASSERT_TRUE(eventually([] {
        step();
        return enum_value(e_enum_webportal_connection_status) == e_enum_val_wp_connected;
    }));
    // Off and on again within 30 s: no second configuration.
    set_portal(false);
    step();
    set_portal(true);
    step();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(conf_call()), 1);
    // Once the block has passed, switching on configures again.
    pass(30100);
    set_portal(false);
    step();
    set_portal(true);
    step();
    EXPECT_TRUE(configured(2));
}

TEST_F(Webportal, TheVpnStartsAtMostEveryFiveMinutes) {
    write_state("10");
    set_portal(true);
    step(); // just switched on: configuration
    ASSERT_TRUE(configured(1));
    step(); // the stand-in answered "config done": start
    ASSERT_TRUE(eventually([] { return count("start") == 1; }));
    const struct {
        u32_t after_ms;
        int starts;
    } steps[] = {{1000, 1}, {298000, 1}, {2000, 2}, {1000, 2}};
    for (const auto& s : steps) {
        // The VPN stays down whatever the script said.
        ASSERT_TRUE(eventually([] { return count("start") >= 1; }));
        std::this_thread::sleep_for(100ms); // the backgrounded start has written its state
        write_state("10");
        pass(s.after_ms);
        step();
        EXPECT_TRUE(eventually([&] { return count("start") == s.starts; }))
            << "after " << s.after_ms << " ms";
    }
}

TEST_F(Webportal, StatesThatNeedANewConfigurationConfigureAfterTheBlock) {
    set_portal(true);
    step();
    ASSERT_TRUE(configured(1));
    const struct {
        const char* code;
        int confs;
    } cases[] = {{"20", 2}, {"25", 3}, {"23", 4}};
    for (const auto& c : cases) {
        write_state(c.code);
        step(); // within the block: nothing
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(count(conf_call()), c.confs - 1) << c.code;
        pass(30100);
        write_state(c.code);
        step();
        EXPECT_TRUE(configured(c.confs)) << c.code;
    }
}

TEST_F(Webportal, SwitchingOffStopsTheVpnAndTheClient) {
    set_portal(true);
    step();
    ASSERT_TRUE(configured(1));
    write_state("13");
    set_portal(false);
    step();
    EXPECT_TRUE(eventually([] { return count("stop") == 1; }));
    EXPECT_EQ(enum_value(e_enum_mqtt_connection_status), e_enum_val_mqtt_inactive);
    EXPECT_EQ(enum_value(e_enum_webportal_connection_status), e_enum_val_wp_inactive);
    EXPECT_FALSE(mqtt_thread_exists());
    EXPECT_EQ(threads_named("mqtt"), 0);
}

// The client's sessions end by themselves here, so every step on may start one: at no moment
// are there two, and switching off leaves none behind.
TEST_F(Webportal, RepeatedTogglingNeverRunsTwoClientsNorLeavesOne) {
    for (int i = 0; i < 30; i++) {
        set_portal(true);
        for (int j = 0; j < 3; j++) {
            step();
            EXPECT_LE(threads_named("mqtt"), 1);
        }
        set_portal(false);
        step();
        EXPECT_FALSE(mqtt_thread_exists());
        EXPECT_EQ(threads_named("mqtt"), 0) << "round " << i;
    }
    EXPECT_EQ(count(conf_call()), 1) << "one configuration for all the switching within 30 s";
    // Repeated starts and stops of the client alone.
    for (int i = 0; i < 30; i++) {
        mqtt_init();
        mqtt_init();
        std::this_thread::sleep_for(20ms);
        EXPECT_LE(threads_named("mqtt"), 1);
        mqtt_deinit();
        EXPECT_EQ(threads_named("mqtt"), 0);
    }
}

TEST_F(Webportal, PinFormat) {
    const struct {
        const char* pin;
        s16_t result;
    } cases[] = {
        {"abcdef", 0},    {"Zz2389", 0},    {"abcde", 1002},  {"abcdefg", 1002}, {"", 1002},
        {"abcde0", 1003}, {"abcdeO", 1003}, {"abcdel", 1003}, {"abcdeI", 1003},  {"abcde1", 1003},
        {"abc'ef", 1003}, {"******", 1001}, {"xxxxxx", 1001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webportal_check_pin_format(c.pin), c.result) << c.pin;
    }
    // The stored PIN and the switch decide whether the portal can be connected.
    threading_guard hold;
    T_Hmi_item e{};
    Hmi_Enum_set_value_bitfield(0, e_enum_webportal_active, 2u, &e);
    EXPECT_EQ(webportal_can_be_connected(), 1000);
    Hmi_Enum_set_value_bitfield(0, e_enum_webportal_active, 1u, &e);
    EXPECT_EQ(webportal_can_be_connected(), 0);
    T_Hmi_item popup{};
    Hmi_Text_set_value(0, e_text_webportal_pin, "******", &popup);
    EXPECT_EQ(webportal_can_be_connected(), 1001);
}

// Each light shows the home screen's colour of its value; the global one the worst of them, or
// red while an output on-time or the refill alarm is active.
TEST_F(Webportal, LightsFollowTheHomeScreenAndTheGlobalOneTheWorst) {
    step();
    E_Hmi_Enum_value_id worst = e_enum_val_wp_ok;
    for (T_Hmi_item_id light = e_enum_webportal_status_ph; light <= e_enum_webportal_status_o2; light++) {
        E_Hmi_colour colour = e_colour_white;
        {
            threading_guard hold;
            Hmi_Home_Menu_get_measurement_box_text_colour(light, &colour);
        }
        const E_Hmi_Enum_value_id expected = colour == e_colour_red      ? e_enum_val_wp_alarm
                                             : colour == e_colour_yellow ? e_enum_val_wp_warning
                                                                         : e_enum_val_wp_ok;
        EXPECT_EQ(enum_value(light), expected) << light;
        if (expected == e_enum_val_wp_alarm ||
            (expected == e_enum_val_wp_warning && worst == e_enum_val_wp_ok)) {
            worst = expected;
        }
    }
    EXPECT_EQ(enum_value(e_enum_var_ph_status),
              enum_value(e_enum_webportal_status_ph) == e_enum_val_wp_ok        ? e_enum_val_status_ok
              : enum_value(e_enum_webportal_status_ph) == e_enum_val_wp_warning ? e_enum_val_status_warning
                                                                                : e_enum_val_status_alarm);
    ASSERT_NE(worst, e_enum_val_wp_alarm) << "the alarm case below shows nothing";
    EXPECT_EQ(enum_value(e_enum_webportal_status_global), worst);
    for (T_Hmi_item_id alarm : {e_msg_al_out1_on_time, e_msg_al_btc_refill_time}) {
        {
            threading_guard hold;
            alarm_setActive(alarm);
        }
        step();
        EXPECT_EQ(enum_value(e_enum_webportal_status_global), e_enum_val_wp_alarm) << alarm;
        {
            threading_guard hold;
            alarm_setInactive(alarm);
        }
        step();
        EXPECT_EQ(enum_value(e_enum_webportal_status_global), worst) << alarm;
    }
}

TEST_F(Webportal, DeleteRemovesTheLinkAndUnsetsThePin) {
    fs::create_directories(root + "/media/mmcp3/config/openvpn/keys");
    std::ofstream(root + "/media/mmcp3/config/openvpn/keys/device.key") << "secret";
    set_portal(true);
    threading_guard hold;
    EXPECT_EQ(webportal_delete(), e_err_ok);
    EXPECT_TRUE(
        eventually([] { return count("delete " + c_serial + " " + c_pin) == 1 && count("stop") == 1; }));
    EXPECT_FALSE(fs::exists(root + "/media/mmcp3/config/openvpn"));
    EXPECT_EQ(enum_value(e_enum_webportal_active), e_enum_val_inactive);
    string_100_t pin = "";
    Hmi_Text_get_value(e_text_webportal_pin, pin);
    EXPECT_STREQ(pin, "******");
}

// Values that could end their quoting never reach the script's command line.
TEST_F(Webportal, AValueThatCouldBreakTheCommandLineIsNotPassed) {
    ASSERT_EQ(dataserver_set_text_var(e_text_serial_no_complete_var - 11000, "TEST'; touch x; '"), e_err_ok);
    EXPECT_EQ(webportal_vpn_conf(), e_err_failure);
    {
        threading_guard hold;
        EXPECT_EQ(webportal_delete(), e_err_failure);
    }
    EXPECT_TRUE(eventually([] { return count("stop") == 1; }));
    for (const std::string& c : calls()) {
        EXPECT_EQ(c.rfind("conf", 0), std::string::npos) << c;
        EXPECT_EQ(c.rfind("delete", 0), std::string::npos) << c;
    }
    EXPECT_FALSE(fs::exists(root + "/x"));
    ASSERT_EQ(dataserver_set_text_var(e_text_serial_no_complete_var - 11000, c_serial.c_str()), e_err_ok);
}

} // namespace
