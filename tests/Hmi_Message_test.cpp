// Message items against the generated rows, with recording fakes for the modules a button calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Message_tables.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

// Drives message names, descriptors and button presses with the module's outgoing links swapped
// for fakes. State passes through these globals: a test sets the alarm sets, the amount or the
// menu, the fakes answer from them, and calls with an effect are appended to g_calls for
// comparison as one string. The fixture puts the fakes in before Hmi_Message_init and takes them
// out with a null pointer afterwards. The globals outlive a test, so SetUp has to reset them.
std::string g_calls;
std::set<T_Hmi_item_id> g_active, g_quit;
s16_t g_amount = 0;
T_Hmi_item_id g_menu = e_no_item;

// Joins calls with one space and no leading one, so a comparison checks order and number as well
// as names: a reset button must leave exactly "o2_initData o2_storeData".
void call(const std::string& what) {
    g_calls += (g_calls.empty() ? "" : " ") + what;
}

// The entries are matched to the link members by position alone. Several share one signature, such
// as the two hour steps, so swapping them still compiles and shows only as a wrong name in
// g_calls. The lambdas capture nothing, which is why their state is global.
const T_Hmi_Message_links c_fakes = {
    [](T_Hmi_item_id a) -> boolean_t { return g_quit.count(a) ? TRUE : FALSE; },
    [](T_Hmi_item_id a) -> boolean_t { return g_active.count(a) ? TRUE : FALSE; },
    [](T_Hmi_item_id a) { call("alarm_setQuit(" + std::to_string(a) + ")"); },
    [](T_Hmi_item_id, s16_t* ml) -> err_code_t {
        *ml = g_amount;
        // Succeeds for whichever canister is asked and ignores the id, so a test of amounts checks
        // the formatting and not which canister was chosen.
        return e_err_ok;
    },
    [] { call("rtc_plusOneHour"); },
    [] { call("rtc_minusOneHour"); },
    [] { call("rtc_set_ntp_time"); },
    [] { call("o2_goToMainDos"); },
    [] { call("o2_goToDos1"); },
    [] { call("o2_goToDos2"); },
    [] { call("o2_initData"); },
    [] { call("o2_storeData"); },
    [](T_Hmi_item_id a, s16_t start, boolean_t now, T_Hmi_item*) -> err_code_t {
        // The boolean goes through to_string and is recorded as 0 or 1; the item pointer is
        // neither read nor recorded.
        call("email_send_alarm(" + std::to_string(a) + "," + std::to_string(start) + "," +
             std::to_string(now) + ")");
        return e_err_ok;
    },
    [](const c8_t* pdf, const c8_t* const* images, s16_t n) -> err_code_t {
        // Reads images[0] and images[2], so the caller must pass at least three image paths. The
        // middle one is not recorded.
        call(std::string("pdf_create_pdf(") + pdf + "," + images[0] + "," + images[2] + "," +
             std::to_string(n) + ")");
        return e_err_ok;
    },
    [](const c8_t* png) -> err_code_t {
        call(std::string("pdf_create_png(") + png + ")");
        return e_err_ok;
    },
    [](s16_t k) { call("switchout_menu_timer_start(" + std::to_string(k) + ")"); },
    [](s16_t k) { call("switchout_menu_timer_stop(" + std::to_string(k) + ")"); },
    []() -> err_code_t {
        call("Hmi_Database_clear");
        return e_err_ok;
    },
    []() -> err_code_t {
        call("eventlog_reset");
        return e_err_ok;
    },
    [](s16_t) { return g_menu; },
    [](T_Hmi_item_id id, c8_t* p) -> err_code_t {
        // The size is that of the array type, because p is only a pointer here and sizeof p would
        // cut the name short. Just one id has a name, so "Fountain" appears only if the message
        // asked for exactly that text item.
        snprintf(p, sizeof(string_100_t), "%s", id == 10570 ? "Fountain" : "");
        return e_err_ok;
    },
};

// The bare row text, without amount, output name or parentheses. Rows count from id 2000 and the
// index is not checked, so pass only ids inside the table.
std::string text(T_Hmi_item_id id) {
    return c_Message_name[id - 2000][0];
}

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. If the
// call fails without writing, the result is an empty string.
std::string name_of(T_Hmi_item_id id) {
    string_100_t name = "";
    EXPECT_EQ(Hmi_Message_get_name(id, name), 0) << id;
    return name;
}

class HmiMessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory;
        // the removal that follows clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("message-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        ASSERT_EQ(Hmi_Enum_init(), 0);
        Hmi_Message_set_links(&c_fakes);
        Hmi_Message_init();
        // Cleared after the init calls, so anything they might have recorded does not count
        // towards a test's expected calls.
        g_calls.clear();
        g_active.clear();
        g_quit.clear();
        g_amount = 0;
        g_menu = e_menu_mode_of_operation;
    }
    void TearDown() override {
        Hmi_Message_set_links(nullptr);
        // Must come before the variable is unset and the directory removed, so that no save is
        // still under way when its root disappears.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path root;
};

// Needs no fixture, as it only looks up rows and properties.
TEST(HmiMessageRows, RangesAndButtons) {
    s16_t row = 0;
    // The refused id 2000 still writes the row: it goes in as 0 and comes back as 1. The highest
    // row is 231, since 2231 - 2000 = 231, and 2232 is the first id past the end.
    EXPECT_EQ(message_get_index(2000, &row), 3);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(message_get_index(2232, &row), 3);
    EXPECT_EQ(message_get_index(2231, &row), 0);
    EXPECT_EQ(row, 231);
    EXPECT_EQ(message_get_function_index(15500, &row), 3);
    EXPECT_EQ(message_get_function_index(15507, &row), 3);
    T_Message_properties p{};
    ASSERT_EQ(Hmi_Message_get_message_properties(e_msg_out1_timer_start, &p), 0);
    EXPECT_EQ(p.function, e_f_msg_start);
    // The negate bit shares one word with the condition id, so this reads as "timer 1 is not
    // active".
    EXPECT_EQ(p.condition_set[0], c_Config_negate | e_c_out1_timer_active);
    EXPECT_EQ(p.module_id, e_module_other);
    ASSERT_EQ(Hmi_Message_get_message_properties(e_msg_al_br_upper, &p), 0);
    EXPECT_EQ(p.module_id, e_module_br);
    // The row belongs to the bromine module, yet its first condition is the chlorine one.
    EXPECT_EQ(p.condition_set[0], e_c_cl);
    EXPECT_EQ(Hmi_Message_get_message_properties(2000, &p), 3);
}

TEST_F(HmiMessageTest, NamesCarryAmountsOutputsAndInputs) {
    // The amount is shown in litres with 49 ml added before rounding to one decimal: 1951 + 49 =
    // 2000 gives 2.0. The next value shows why this matters: 1001 + 49 = 1050 gives 1.1, where
    // plain rounding would give 1.0. A started tenth thus counts as a whole one.
    g_amount = 1951;
    EXPECT_EQ(name_of(e_msg_al_ph_level_warning), text(e_msg_al_ph_level_warning) + " (2.0 l)");
    g_amount = 1001;
    EXPECT_EQ(name_of(e_msg_al_list_level_warning_o2), text(e_msg_al_list_level_warning_o2) + " (1.1 l)");
    EXPECT_EQ(name_of(e_msg_al_out8_on_time), "ON time Fountain");
    string_100_t input = "";
    // The expected input name is fetched from the enum module, so the check holds whatever that
    // value is called.
    Hmi_Enum_value_get_name(e_enum_val_in3, input);
    EXPECT_EQ(name_of(e_msg_al_in3_off), std::string(input) + " is OFF");
    EXPECT_EQ(name_of(e_msg_al_collective), "Collective Alarm");
    string_100_t name = "untouched";
    // Error 3 must leave the caller's buffer alone, both below the first message and past the last
    // row.
    EXPECT_EQ(Hmi_Message_get_name(2000, name), 3);
    EXPECT_EQ(Hmi_Message_get_name(2232, name), 3);
    EXPECT_STREQ(name, "untouched");
}

TEST_F(HmiMessageTest, BromineShowsTheTwinButAcknowledgesTheChlorineAlarm) {
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0;
    ASSERT_EQ(enum_get_type(e_enum_cl_br, &type), 0);
    // The data server takes an enum setting as a bitmask, so the value id is converted first, and
    // the setting is addressed by its slot index and not by its item id.
    ASSERT_EQ(enum_type_value_id_to_bitmask(type, e_enum_val_br, &bits), 0);
    u16_t slot = 0;
    enum_get_index(e_enum_cl_br, &slot);
    ASSERT_EQ(dataserver_set_enum_temp(static_cast<s16_t>(slot), bits), 0);
    // Only the text comes from the twin row. The item keeps its own id, and the press below
    // therefore passes 2010 on to the alarm module.
    EXPECT_EQ(name_of(e_msg_al_cl_upper), text(e_msg_al_br_upper));
    T_Hmi_request r{};
    ASSERT_EQ(Hmi_Message_call_function(1, e_msg_al_cl_upper, &r), 0);
    EXPECT_EQ(g_calls, "alarm_setQuit(2010)");
}

// Covers the four combinations of the two alarm flags. They act independently: parentheses depend
// only on the alarm being gone, and the button waits only while the alarm is not acknowledged, so
// an ended alarm can still wait for its press.
TEST_F(HmiMessageTest, AlarmDescriptorShowsActivityAndAcknowledgement) {
    const std::string name = text(e_msg_al_cl_upper);
    struct {
        const char* label;
        bool active, quit;
        std::string want_name;
        boolean_t want_active;
    } const rows[] = {
        {"active, waiting", true, false, name, TRUE},
        {"active, acknowledged", true, true, name, FALSE},
        {"gone, waiting", false, false, "(" + name + ")", TRUE},
        {"gone, acknowledged", false, true, "(" + name + ")", FALSE},
    };
    for (const auto& r : rows) {
        // Both sets are replaced in each round, so no flag carries over from the row before.
        g_active = r.active ? std::set<T_Hmi_item_id>{e_msg_al_cl_upper} : std::set<T_Hmi_item_id>{};
        g_quit = r.quit ? std::set<T_Hmi_item_id>{e_msg_al_cl_upper} : std::set<T_Hmi_item_id>{};
        T_Hmi_Message_descriptor d{};
        ASSERT_EQ(Hmi_Message_get_descriptor(e_msg_al_cl_upper, &d), 0);
        EXPECT_EQ(d.name, r.want_name) << r.label;
        EXPECT_EQ(d.function_available, TRUE) << r.label;
        EXPECT_EQ(d.function_active, r.want_active) << r.label;
        EXPECT_STREQ(d.function_name, c_Message_function_name[e_f_msg_quit - 15500][0]) << r.label;
        EXPECT_STREQ(d.function_name, "Acknowledge") << r.label;
        EXPECT_STREQ(d.done_name, "Acknowledged") << r.label << ": what the row says once acknowledged";
        EXPECT_EQ(d.this_.type, e_item_type_message);
    }
    T_Hmi_Message_descriptor d{};
    // A message without a button still gives a descriptor and success; the button is marked
    // unavailable and its name is empty.
    ASSERT_EQ(Hmi_Message_get_descriptor(e_msg_al_collective, &d), 0);
    EXPECT_EQ(d.function_available, FALSE);
    EXPECT_STREQ(d.function_name, "");
    EXPECT_EQ(Hmi_Message_get_descriptor(2232, &d), 3);
}

TEST_F(HmiMessageTest, QuitButtonOfAReminderStaysPressedUntilReactivated) {
    T_Hmi_Message_descriptor d{};
    T_Hmi_request r{};
    // Pressed twice so that a button that merely toggled would be caught: the second press must
    // leave it inactive too.
    for (int press = 0; press < 2; ++press) {
        ASSERT_EQ(Hmi_Message_call_function(1, e_msg_service_ph_cal, &r), 0);
        EXPECT_EQ(r.type, e_request_menu_transition) << press;
        // The menu in the request matches what the menu fake returns, which SetUp sets.
        EXPECT_EQ(r.menu.id, e_menu_mode_of_operation);
        Hmi_Message_get_descriptor(e_msg_service_ph_cal, &d);
        EXPECT_EQ(d.function_active, FALSE) << press;
        EXPECT_STREQ(d.done_name, "") << "a reminder is no acknowledged alarm";
    }
    EXPECT_EQ(g_calls, "") << "a reminder acknowledges no alarm";
    // Pressing the default reset makes the reminder's button active again, and it asks for a menu
    // update where the reminder asked for a transition.
    ASSERT_EQ(Hmi_Message_call_function(1, e_msg_default_reset, &r), 0);
    EXPECT_EQ(r.type, e_request_menu_update);
    Hmi_Message_get_descriptor(e_msg_service_ph_cal, &d);
    EXPECT_EQ(d.function_active, TRUE);
}

// Timer buttons pass a zero-based output, so out1 gives 0 and out10 gives 9. The bromine level row
// asks for a menu transition like the other alarms but calls no acknowledgement.
TEST_F(HmiMessageTest, EachButtonMakesItsCallAtItsLevel) {
    struct {
        T_Hmi_item_id id;
        const char* calls;
        E_Hmi_request_type request;
        T_Hmi_item_id level;
    } const rows[] = {
        {e_msg_al_flow, "alarm_setQuit(2003)", e_request_menu_transition, e_enum_val_user_level_0},
        {e_msg_al_in4_on, "alarm_setQuit(2183)", e_request_menu_transition, e_enum_val_user_level_0},
        {e_msg_al_br_level, "", e_request_menu_transition, e_enum_val_user_level_0},
        {e_msg_plus_one_hour, "rtc_plusOneHour", e_request_do_nothing, e_enum_val_user_level_2},
        {e_msg_minus_one_hour, "rtc_minusOneHour", e_request_do_nothing, e_enum_val_user_level_2},
        {e_msg_o2_go_to_main_dos, "o2_goToMainDos", e_request_do_nothing, e_enum_val_user_level_1},
        {e_msg_o2_go_to_dos1, "o2_goToDos1", e_request_do_nothing, e_enum_val_user_level_1},
        {e_msg_o2_go_to_dos2, "o2_goToDos2", e_request_do_nothing, e_enum_val_user_level_1},
        {e_msg_o2_reset, "o2_initData o2_storeData", e_request_do_nothing, e_enum_val_user_level_2},
        {e_msg_test_send_pdf_mail, "email_send_alarm(12584,1,0)", e_request_do_nothing,
         e_enum_val_user_level_2},
        {e_msg_test_create_pdf,
         "pdf_create_pdf(/tmp/bk5_graph_ph_cl_120422.pdf,/tmp/bk5_graph_1.png,/tmp/bk5_graph_1.png,3)",
         e_request_do_nothing, e_enum_val_user_level_2},
        {e_msg_test_create_png, "pdf_create_png(/tmp/bk5_graph_1.png)", e_request_do_nothing,
         e_enum_val_user_level_2},
        {e_msg_out1_timer_start, "switchout_menu_timer_start(0)", e_request_do_nothing,
         e_enum_val_user_level_1},
        {e_msg_out5_timer_start, "switchout_menu_timer_start(4)", e_request_do_nothing,
         e_enum_val_user_level_1},
        {e_msg_out4_timer_stop, "switchout_menu_timer_stop(3)", e_request_do_nothing,
         e_enum_val_user_level_1},
        {e_msg_out10_timer_stop, "switchout_menu_timer_stop(9)", e_request_do_nothing,
         e_enum_val_user_level_1},
        {e_msg_set_ntp_time, "rtc_set_ntp_time", e_request_do_nothing, e_enum_val_user_level_2},
        {e_msg_clear_database, "Hmi_Database_clear", e_request_do_nothing, e_enum_val_user_level_3},
        {e_msg_clear_eventlog, "eventlog_reset", e_request_do_nothing, e_enum_val_user_level_3},
        {e_msg_al_list_ok, "", e_request_do_nothing, e_enum_val_user_level_0},
    };
    for (const auto& r : rows) {
        // The fakes append, so without this each row would also see the calls of the rows before
        // it.
        g_calls.clear();
        T_Hmi_request req{};
        ASSERT_EQ(Hmi_Message_call_function(1, r.id, &req), 0) << r.id;
        EXPECT_EQ(g_calls, r.calls) << r.id;
        EXPECT_EQ(req.type, r.request) << r.id;
        E_Hmi_Enum_value_id level{};
        ASSERT_EQ(Hmi_Message_get_function_level(r.id, &level), 0);
        EXPECT_EQ(level, r.level) << r.id;
    }
    T_Hmi_request req{};
    // A refused id still fills in the request, with nothing to do and the current menu.
    EXPECT_EQ(Hmi_Message_call_function(1, 2232, &req), 3);
    EXPECT_EQ(req.type, e_request_do_nothing);
    EXPECT_EQ(req.menu.id, e_menu_mode_of_operation);
}

TEST_F(HmiMessageTest, RegistryAnswersNamesAndValidity) {
    string_100_t name = "";
    ASSERT_EQ(Hmi_Items_get_name(1, e_msg_al_delay, name), 0);
    EXPECT_EQ(std::string(name), text(e_msg_al_delay));
    // Unlike the message module's own name call, the registry overwrites the buffer on error 3,
    // with a fixed text.
    EXPECT_EQ(Hmi_Items_get_name(1, 31000, name), 3);
    EXPECT_STREQ(name, "Invalid item");
    // Starts as TRUE so that the FALSE below must have been written by the call. An item that is
    // not valid is an answer and not an error, hence the return value 0.
    boolean_t valid = TRUE;
    ASSERT_EQ(Hmi_Items_check_validity(1, 2053, &valid), 0);
    EXPECT_EQ(valid, FALSE) << "a row nothing describes is never shown";
    ASSERT_EQ(Hmi_Items_check_validity(1, e_msg_al_flow, &valid), 0);
    EXPECT_EQ(valid, TRUE);
}

} // namespace
