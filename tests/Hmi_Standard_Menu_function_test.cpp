// The command layer of the standard menus against the generated menu table: the dispatch as a
// table of (menu, button) to recorded calls and answer, the refusals, the dosing tests, the beep,
// the I/O controller's reset lines, the configuration copy and the detached board commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Config_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_function_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "backwash_if.h"
#include "board_root.h"
#include "cgi_session_if.h"
#include "control_if.h"
#include "dataserver_if.h"
#include "o2_if.h"
#include "pio_if.h"
#include "threading_if.h"

// ---- Link-time doubles ----------------------------------------------------------------
// Every condition holds and every item is valid, so a page shows all its buttons; no manual
// dosing or backwash runs.

err_code_t Config_check_condition_set(s16_t, const T_Config_condition_set*, boolean_t* p_ok) {
    *p_ok = TRUE;
    return e_err_ok;
}
err_code_t Hmi_Items_check_validity(s16_t, T_Hmi_item_id, boolean_t* p_valid) {
    *p_valid = TRUE;
    return e_err_ok;
}
boolean_t control_manualDosagePhActive() {
    return FALSE;
}
boolean_t control_manualDosageMvActive() {
    return FALSE;
}
boolean_t control_manualDosageClActive() {
    return FALSE;
}
boolean_t backwash_running() {
    return FALSE;
}

namespace {

// The one call recorder that the fakes share. Tests compare its joined text, so both the set of
// calls and their order are checked. Code that presses more than once in a test has to clear it in
// between, or the earlier calls would show up in the next comparison.
std::vector<std::string> g_calls;
// The page the faked session is on. press() overwrites it with the menu being pressed, so a test
// that needs the page and the pressed menu to differ has to set it itself and call the menu
// function directly.
T_Hmi_item g_current{};
bool g_level = true;
bool g_dest_is_current = false;
// Enum settings the fake getter answers from. An id that is absent reads as e_enum_val_invalid, so
// a case can leave a setting out to say that it is not set.
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> g_enums;
// Numeric settings for the fake getter; an absent id reads as 0.
std::map<T_Hmi_item_id, s16_t> g_nums;
// Caught by the timer fake and not run by it. A test calls it by hand to play the timer's expiry
// without waiting.
T_timer_callback g_timer_callback = nullptr;
// What the timer fake returns as its slot. The default 0 stands for a timer that was obtained; -1
// plays the case where none is free.
s16_t g_timer_slot = 0;

// Returns e_err_ok so that a fake can record its call and report success in one expression. Fakes
// whose link has another return type call it as a plain statement or return their own value after
// it.
err_code_t rec(const std::string& what) {
    g_calls.push_back(what);
    return e_err_ok;
}
// Joins a call name and its id or pin with one space, so toggling output 3 is recorded as "toggle
// 3".
std::string out(const c8_t* what, s16_t id) {
    return std::string(what) + " " + std::to_string(id);
}
// Flattens an output record into one line, so that one string comparison covers each of these
// fields, including those a mode leaves at zero. A cycle record for output 1 reads "cycle 1 main 8
// sub 10 cycle 30 pulse 0 rate 0 dos 50 act 13": the first word is the link that was called, the
// second "cycle" is the cycle time.
std::string record_text(const c8_t* what, const T_iop_d_out* r) {
    return std::string(what) + " " + std::to_string(r->id) + " main " + std::to_string(r->main_mode) +
           " sub " + std::to_string(r->sub_mode) + " cycle " + std::to_string(r->cycle_time) + " pulse " +
           std::to_string(r->pulse_length) + " rate " + std::to_string(r->max_pulse_rate) + " dos " +
           std::to_string(r->dos_rate) + " act " + std::to_string(r->activation);
}

// Every action records its name; the checks answer from the fixture; the descriptor is the real one.
const T_Hmi_Standard_Menu_function_links c_fakes = {
    [](s16_t, T_Hmi_item* p) {
        *p = g_current;
        return e_err_ok;
    },
    nullptr,
    [](s16_t, T_Hmi_item_id) { return g_level ? TRUE : FALSE; },
    [](s16_t, T_Hmi_item* p) {
        *p = {e_icon_menu_bk_br, e_item_type_icon_menu, e_param_class_no_parameter, 0};
        // The item answered here has the same id as c_root, which is how the tests recognise an
        // answer that falls back to the root menu.
        return e_err_ok;
    },
    [](s16_t, T_Hmi_item_id id) { return rec(out("allow", id)); },
    [] { return rec("config ph"); },
    [] { return rec("config mv"); },
    [] { return rec("config cl"); },
    [] { return rec("config br"); },
    [] { return rec("manual ph"); },
    [] { return rec("pump test ph"); },
    [] { return rec("manual mv"); },
    [] { return rec("pump test mv"); },
    [] { return rec("shock mv"); },
    [] { return rec("manual cl"); },
    [] { return rec("pump test cl"); },
    [] { return rec("shock cl"); },
    [] { rec("stop ph"); },
    [] { rec("stop mv"); },
    [] { rec("stop cl"); },
    [] { return rec("o2 manual"); },
    [] { return rec("o2 pump test"); },
    [] { return rec("o2 stop"); },
    [](boolean_t) { return rec("o2 plan"); },
    [](s16_t) { return rec("pdf to usb"); },
    [](s16_t) { return rec("pdf"); },
    [](s16_t, time_t t) { return rec("go to " + std::to_string(t)); },
    [] {
        // The question is recorded as well as answered, so the tests can see that it comes before
        // the copy: "dest is current, copy" for a free destination, and no copy after it when the
        // destination is in use.
        rec("dest is current");
        return g_dest_is_current ? TRUE : FALSE;
    },
    [](boolean_t) { return rec("copy"); },
    [](boolean_t* p) {
        *p = TRUE;
        // DispatchTable expects refresh_background to be TRUE for the image button and FALSE for
        // the other buttons, which matches the flag raised here.
        return rec("image");
    },
    [](T_Hmi_item_id* p) { // the network module names the pop-up of its outcome
        *p = e_popup_ip_set;
        // The pop-up named here has to come back twice in the "ip config" case: as the id that is
        // allowed (12578) and as the menu of the answer.
        return rec("ip config");
    },
    [](s16_t, T_Hmi_item_id subject, T_Hmi_item* p) {
        *p = {e_popup_test_email_sent, e_item_type_popup_menu, e_param_class_no_parameter, 0};
        // The subject is recorded to show which item the mail is about (12584 in the "test mail"
        // case), while the pop-up allowed afterwards is the one filled in above (12580).
        return rec(out("mail", subject));
    },
    [] { return rec("vpn conf"); },
    [](s16_t) { return rec("backwash start"); },
    [] { return rec("backwash stop"); },
    [] { return rec("backwash reset last"); },
    [] { return rec("backwash reset failed"); },
    [] { return rec("backwash later"); },
    [] { return rec("backwash set clock"); },
    [](T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
        // Looked up with find because indexing the map would insert a zero for a missing id, and
        // the getter would then return that zero in place of e_enum_val_invalid.
        auto it = g_enums.find(id);
        *p = it == g_enums.end() ? e_enum_val_invalid : it->second;
        return e_err_ok;
    },
    [](T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
        // Recorded as id=value, for example "set 5032=7151". The value is not stored in g_enums,
        // so a set made by a button does not change what the getter above answers later.
        return rec("set " + std::to_string(id) + "=" + std::to_string(v));
    },
    [](T_Hmi_item_id id, s16_t* p) {
        *p = g_nums.count(id) ? g_nums[id] : 0;
        return e_err_ok;
    },
    [](T_Hmi_item_id, date_t* p) {
        *p = {2, 3, 2026};
        // A fixed date makes the "show date" case repeatable. The conversion fake that follows
        // computes a plain number from day, month and the daylight-saving field, so the expected
        // text does not depend on the time zone of the machine running the test.
        return e_err_ok;
    },
    [](struct tm* t) { return static_cast<time_t>(t->tm_mday * 1000 + t->tm_mon * 100 + t->tm_isdst); },
    [](s16_t id) { return rec(out("on", id)); },
    [](s16_t id) { return rec(out("off", id)); },
    [](s16_t id) { return rec(out("toggle", id)); },
    [](const T_iop_d_out* r) { return rec(record_text("cycle", r)); },
    [](const T_iop_d_out* r) { return rec(record_text("pulse", r)); },
    [](s16_t pin) { return rec(out("low", pin)); },
    [](s16_t pin) { return rec(out("high", pin)); },
    [](u32_t ms) { rec("hold " + std::to_string(ms)); },
    [] { rec("stp stop"); },
    [] { return rec("stp init"); },
    [](u32_t ms, T_timer_callback cb) {
        // Keeps the callback for the test to call later. Nothing runs it here, so "buzzer off" in
        // the record comes from the test's own call or from the menu function itself.
        g_timer_callback = cb;
        rec("timer " + std::to_string(ms));
        return g_timer_slot;
    },
    [] { rec("buzzer off"); },
    [](const c8_t* command) {
        // The shell command is recorded and not executed, so the file tests can name real paths
        // without touching them. The 0 returned below reports success.
        rec(std::string("run ") + command);
        return static_cast<s16_t>(0);
    },
    [](const c8_t*, const c8_t* what) { return rec(std::string("detached ") + what); },
};

// Fixture that puts recording fakes behind the menu functions. A test sets the fake state, presses
// a button with press() and compares calls() and the filled request. Tests that need real
// functions install their own link table on top; TearDown takes links and history away again, so
// such changes do not reach the next test.
class MenuFunction : public ::testing::Test {
  protected:
    // Resets each of the shared globals the fakes read except g_current, which press() or the test
    // sets before a call. The globals outlive the fixture object, so without this a level or timer
    // slot changed by one test would leak into the next.
    void SetUp() override {
        g_calls.clear();
        g_level = true;
        g_dest_is_current = false;
        g_enums.clear();
        g_nums.clear();
        g_timer_callback = nullptr;
        g_timer_slot = 0;
        Hmi_Standard_Menu_function_set_links(&c_fakes);
        // The history fakes record each step as text: a push appears as type/id/page, for example
        // "push 1/1168/0" in the "prepare graphs" case, and a pop as "pop". Their return values
        // are fixed, as no stack stands behind them.
        T_Hmi_Standard_Menu_history history = {[](s16_t, s16_t type, s16_t id, s16_t page) {
                                                   rec("push " + std::to_string(type) + "/" +
                                                       std::to_string(id) + "/" + std::to_string(page));
                                                   return 1;
                                               },
                                               [](s16_t) {
                                                   rec("pop");
                                                   return 0;
                                               }};
        Hmi_Standard_Menu_register_history(&history);
    }
    void TearDown() override {
        Hmi_Standard_Menu_function_set_links(nullptr);
        Hmi_Standard_Menu_register_history(nullptr);
    }
    // Presses the button on the page the session is on.
    static err_code_t press(T_Hmi_item_id menu, T_Hmi_item_id function, T_Hmi_request* p) {
        // Puts the faked session on the very page whose button is pressed. Otherwise the press
        // would be refused with e_err_range, as the "not the current page" case shows.
        g_current = {menu, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        return Hmi_Standard_Menu_call_function(1, menu, function, p);
    }
    // Joins the record with ", " into the form the expected texts use. An empty record gives an
    // empty string, which is how the tests state that nothing ran.
    static std::string calls() {
        std::string s;
        for (const std::string& c : g_calls)
            s += (s.empty() ? "" : ", ") + c;
        return s;
    }
};

constexpr T_Hmi_item_id c_root = e_icon_menu_bk_br;

// One row of the dispatch table: the press, the calls it must cause and the answer it must give.
// Rows are filled by position, so the order of the fields here must match the rows.
struct T_case {
    const char* label;
    T_Hmi_item_id menu, function;
    // Compared as a prefix of the recorded calls, so a row may name just the beginning of a long
    // sequence. An empty text is stricter: it demands that nothing was called.
    const char* calls;
    E_Hmi_request_type type;
    T_Hmi_item_id answer; // menu id of the answer
};

// Every bound menu with its own button, every function id on a menu that carries it.
const T_case c_cases[] = {
    {"ph wizard", e_menu_ph_wizard, e_f_ok, "config ph", e_request_menu_remove, e_menu_ph_wizard},
    {"ph wizard cancel", e_menu_ph_wizard, e_f_cancel, "", e_request_menu_remove, c_root},
    {"mv wizard", e_menu_mv_wizard, e_f_ok, "config mv", e_request_menu_transition, e_menu_config_mv_control},
    {"cl wizard", e_menu_cl_wizard, e_f_ok, "config cl", e_request_menu_transition, e_menu_config_cl},
    {"br wizard", e_menu_br_wizard, e_f_ok, "config br", e_request_menu_transition, e_menu_config_br},
    {"manual ph", 1049, e_f_start_man_dos, "manual ph", e_request_menu_transition, 1050},
    {"pump test ph", 1051, e_f_start_pump_test, "pump test ph", e_request_menu_transition, 1052},
    {"stop manual ph", 1050, e_f_stop_man_dos, "stop ph", e_request_do_nothing, c_root},
    {"stop pump test ph", 1052, e_f_stop_pump_test, "stop ph", e_request_do_nothing, c_root},
    {"manual mv cl", 1054, e_f_start_man_dos, "manual mv", e_request_menu_transition, 1055},
    {"manual mv br", 1061, e_f_start_man_dos, "manual mv", e_request_menu_transition, 1062},
    {"pump test mv cl", 1056, e_f_start_pump_test, "pump test mv", e_request_menu_transition, 1057},
    {"pump test mv br", 1063, e_f_start_pump_test, "pump test mv", e_request_menu_transition, 1064},
    {"shock mv", 1058, e_f_start_shock, "shock mv", e_request_menu_transition, 1059},
    {"stop mv 1055", 1055, e_f_stop_man_dos, "stop mv", e_request_do_nothing, c_root},
    {"stop mv 1057", 1057, e_f_stop_pump_test, "stop mv", e_request_do_nothing, c_root},
    {"stop mv 1059", 1059, e_f_stop_shock, "stop mv", e_request_do_nothing, c_root},
    {"stop mv 1062", 1062, e_f_stop_man_dos, "stop mv", e_request_do_nothing, c_root},
    {"stop mv 1064", 1064, e_f_stop_pump_test, "stop mv", e_request_do_nothing, c_root},
    {"manual cl", 1066, e_f_start_man_dos, "manual cl", e_request_menu_transition, 1067},
    {"pump test cl", 1068, e_f_start_pump_test, "pump test cl", e_request_menu_transition, 1069},
    {"shock cl", 1070, e_f_start_shock, "shock cl", e_request_menu_transition, 1071},
    {"stop cl 1067", 1067, e_f_stop_man_dos, "stop cl", e_request_do_nothing, c_root},
    {"stop cl 1069", 1069, e_f_stop_pump_test, "stop cl", e_request_do_nothing, c_root},
    {"stop cl 1071", 1071, e_f_stop_shock, "stop cl", e_request_do_nothing, c_root},
    {"bromine manual dosing has no action", 1073, e_f_start_man_dos, "", e_request_do_nothing, c_root},
    {"o2 manual", 1078, e_f_start_man_dos, "o2 manual", e_request_menu_transition, 1079},
    {"o2 pump test", 1080, e_f_start_pump_test, "o2 pump test", e_request_menu_transition, 1081},
    {"o2 stop 1079", 1079, e_f_stop_man_dos, "o2 stop", e_request_do_nothing, c_root},
    {"o2 stop 1081", 1081, e_f_stop_pump_test, "o2 stop", e_request_do_nothing, c_root},
    {"graphs to usb", e_menu_store_graphs_to_usb, e_f_store_graphs_to_usb, "pdf to usb",
     e_request_menu_remove, e_menu_store_graphs_to_usb},
    {"config delete", e_menu_sys_config_delete, e_f_sys_config_delete, "pop, allow 12610",
     e_request_menu_transition, e_popup_sys_config_delete},
    {"config copy", e_menu_sys_config_copy, e_f_sys_config_copy, "dest is current, copy",
     e_request_menu_remove, e_menu_sys_config_copy},
    {"prepare graphs", e_menu_prepare_download_graphs, e_f_prepare_download_graphs,
     "pop, push 1/1168/0, pdf, allow 12619", e_request_menu_transition, e_popup_prepare_graph},
    {"backwash stop", e_menu_backwash_1, e_f_stop_manual_backwash, "backwash stop", e_request_do_nothing,
     c_root},
    {"show date", e_menu_graph_go_to, e_f_show_selected_date, "go to 2141", e_request_menu_remove,
     e_menu_graph_go_to},
    {"reset dosages", e_menu_o2_dosages, e_f_reset_dosages, "o2 plan", e_request_menu_transition,
     e_menu_o2_dosages},
    {"icon menu", e_menu_test_advices, e_f_goto_icon_menu, "", e_request_menu_transition, c_root},
    {"ip config", e_menu_ip_config, e_f_set_ip_config, "ip config, allow 12578", e_request_menu_transition,
     e_popup_ip_set},
    {"ip config fake", e_menu_ip_config_fake, e_f_set_ip_config_fake, "allow 12579",
     e_request_menu_transition, e_popup_ip_set_fake},
    {"ip test", e_menu_ip_config, e_f_test_ip_config, "", e_request_do_nothing, e_menu_communication},
    {"touch calibration", e_menu_touch_calibration, e_f_start_touch_calibration, "detached ssv_tscalib",
     e_request_menu_remove, e_menu_service_menu},
    {"disinfection relay", e_menu_test_overview, e_f_disinf_on_off, "toggle 0", e_request_do_nothing, c_root},
    {"ph minus relay", e_menu_test_overview, e_f_ph_minus_on_off, "toggle 1", e_request_do_nothing, c_root},
    {"ph plus relay", e_menu_test_overview, e_f_ph_plus_on_off, "toggle 2", e_request_do_nothing, c_root},
    {"firmware update", e_menu_firmware_update, e_f_firmware_update, "detached update-fw.sh reboot",
     e_request_do_nothing, c_root},
    {"image from usb", e_menu_load_image_from_usb, e_f_load_image_from_usb, "image", e_request_menu_remove,
     e_menu_load_image_from_usb},
    {"test mail", e_menu_email_recipients, e_f_send_test_mail, "mail 12584, allow 12580",
     e_request_menu_transition, e_popup_test_email_sent},
    {"pump safety", e_menu_pump_safety, e_f_reset_pump_safety, "allow 12626", e_request_menu_transition,
     e_popup_reset_pump_safety},
    {"out1 safety", e_menu_out1_safety, e_f_reset_out1_safety, "allow 12627", e_request_menu_transition,
     12627},
    {"out2 safety", e_menu_out2_safety, e_f_reset_out2_safety, "allow 12628", e_request_menu_transition,
     12628},
    {"out3 safety", e_menu_out3_safety, e_f_reset_out3_safety, "allow 12629", e_request_menu_transition,
     12629},
    {"out4 safety", e_menu_out4_safety, e_f_reset_out4_safety, "allow 12630", e_request_menu_transition,
     12630},
    {"out5 safety", e_menu_out5_safety, e_f_reset_out5_safety, "allow 12643", e_request_menu_transition,
     12643},
    {"out6 safety", e_menu_out6_safety, e_f_reset_out6_safety, "allow 12644", e_request_menu_transition,
     12644},
    {"out7 safety", e_menu_out7_safety, e_f_reset_out7_safety, "allow 12645", e_request_menu_transition,
     12645},
    {"out8 safety", e_menu_out8_safety, e_f_reset_out8_safety, "allow 12646", e_request_menu_transition,
     12646},
    {"out9 safety", e_menu_out9_safety, e_f_reset_out9_safety, "allow 12647", e_request_menu_transition,
     12647},
    {"out10 safety", e_menu_out10_safety, e_f_reset_out10_safety, "allow 12648", e_request_menu_transition,
     12648},
    {"portal config", e_menu_webportal, e_f_webportal_config, "vpn conf", e_request_do_nothing, e_no_item},
    {"portal config test", e_menu_webportal_test, e_f_webportal_config_test, "vpn conf", e_request_do_nothing,
     e_no_item},
    {"portal connect", e_menu_webportal, e_f_webportal_connect, "set 5478=7005", e_request_do_nothing,
     e_no_item},
    {"portal disconnect", e_menu_webportal, e_f_webportal_disconnect, "set 5478=7006", e_request_do_nothing,
     e_no_item},
    {"portal delete", e_menu_webportal, e_f_webportal_delete, "allow 12642", e_request_menu_transition,
     12642},
    {"backwash earlier", e_menu_backwash_time, e_f_backwash_earlier,
     "backwash reset last, backwash reset failed", e_request_menu_update, c_root},
    {"backwash later", e_menu_backwash_time, e_f_backwash_later, "backwash later", e_request_menu_update,
     c_root},
    {"backwash clock", e_menu_backwash_time_test, e_f_backwash_test_set_clock, "backwash set clock",
     e_request_menu_update, c_root},
    {"hoses 1.5 l", e_menu_config_pumps, e_f_pumps_1_5, "set 5032=7151, set 5033=7151, set 5035=7151",
     e_request_menu_update, c_root},
    {"hoses 3 l", e_menu_config_pumps, e_f_pumps_3, "set 5032=7152, set 5033=7152, set 5035=7152",
     e_request_menu_update, c_root},
    {"file test", e_menu_test_files, e_f_test_1, "run rm -f ", e_request_do_nothing, c_root},
    {"bootloader", e_menu_test_io_update, e_f_start_bootloader, "stp stop, high 1, low 2, low 0",
     e_request_do_nothing, c_root},
    {"restart io controller", e_menu_test_io_update, e_f_reboot, "low 1, low 2, low 0", e_request_do_nothing,
     c_root},
    {"button without an entry", e_menu_graph_config, e_f_graph_reset, "", e_request_do_nothing, c_root},
};

// Presses each row's button on its own page and checks calls, request type, answer menu and
// background flag. The label is traced because the rows share the same check lines, and a failure
// would otherwise not say which row it belongs to.
TEST_F(MenuFunction, DispatchTable) {
    for (const T_case& c : c_cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        T_Hmi_request r;
        ASSERT_EQ(press(c.menu, c.function, &r), e_err_ok);
        // Long sequences (the reset pulse, the file path) are checked by their start here.
        EXPECT_EQ(calls().substr(0, std::string(c.calls).size()), c.calls);
        // An empty expected text has length 0, and the first 0 characters of any record equal it,
        // so the prefix comparison above would pass whatever had been called. This second check
        // makes the empty rows mean "no calls".
        if (std::string(c.calls).empty()) {
            EXPECT_EQ(calls(), "");
        }
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.menu.id, c.answer);
        // The loop covers the flag in both directions: it must be raised for the image button and
        // must stay FALSE for the others, where a stray TRUE would fail too.
        EXPECT_EQ(r.refresh_background, c.function == e_f_load_image_from_usb ? TRUE : FALSE);
    }
}

// A press runs nothing unless it is a button of the session's current page at its level.
TEST_F(MenuFunction, Refusals) {
    // Here page is where the session stands and menu is what the request names. They differ in the
    // "not the current page" row; the other rows keep them equal so that the refusal has to come
    // from the button, the level or the kind of menu.
    struct T_refusal {
        const char* label;
        T_Hmi_item_id page, menu, function;
        bool level;
    } const cases[] = {
        {"not a button of the page", e_menu_mode_of_operation, e_menu_mode_of_operation, e_f_test_1, true},
        {"firmware update from another page", e_menu_o2_dosages, e_menu_o2_dosages, e_f_firmware_update,
         true},
        {"bound menu with a foreign id", 1049, 1049, e_f_stop_man_dos, true},
        {"bound menu with an id of no page", 1005, 1005, e_f_start_bootloader, true},
        {"not the current page", e_menu_o2_dosages, e_menu_test_files, e_f_test_1, true},
        {"level too low", e_menu_test_files, e_menu_test_files, e_f_test_1, false},
        {"unknown id", e_menu_test_files, e_menu_test_files, 15500, true},
        {"not a standard menu", 12501, 12501, e_f_ok, true},
    };
    for (const T_refusal& c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        g_level = c.level;
        // Set directly instead of through press(), which would make the current page equal to the
        // pressed menu and so hide the case where they differ.
        g_current = {c.page, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        T_Hmi_request r;
        // A refusal is more than an error code: the request is still filled in, with nothing to do
        // and the root menu as its answer, and no link that records a call has been used.
        EXPECT_EQ(Hmi_Standard_Menu_call_function(1, c.menu, c.function, &r), e_err_range);
        EXPECT_EQ(calls(), "");
        EXPECT_EQ(r.type, e_request_do_nothing);
        EXPECT_EQ(r.menu.id, c_root);
    }
}

// Every bound menu answers a press of a button it does not carry with nothing.
TEST_F(MenuFunction, EveryBoundMenuRefusesForeignIds) {
    // Walks the menus of the dispatch table and presses ids 15001 to 15092 on each, 92 in number.
    // Menus that occur in several rows are walked once per row, which repeats work but does not
    // change the result.
    for (const T_case& c : c_cases) {
        for (T_Hmi_item_id f = 15001; f <= 15092; ++f) {
            T_Hmi_Standard_Menu_descriptor d;
            // Asks for the page through the same descriptor call the application offers, with the
            // doubles at the top of the file making items and conditions valid. The list of
            // buttons is therefore not shortened by a hidden item.
            ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(1, c.menu, &d), e_err_ok);
            bool carried = false;
            for (u16_t i = 0; i < d.no_of_functions; ++i)
                carried = carried || d.function[i].id == f;
            // A button the page does carry is a legitimate press that may run its action, so it is
            // left out here; DispatchTable deals with such presses.
            if (carried)
                continue;
            g_calls.clear();
            T_Hmi_request r;
            EXPECT_EQ(press(c.menu, f, &r), e_err_range) << c.label << " " << f;
            EXPECT_EQ(calls(), "") << c.label << " " << f;
        }
    }
}

// The counterpart of the "config copy" row. With the destination in use the function steps the
// history back, allows the overwrite pop-up (12609) and answers with it. The whole record is
// compared, so a "copy" anywhere in it would fail the test.
TEST_F(MenuFunction, ConfigCopyOntoTheSetInUseAsksAndCopiesNothing) {
    g_dest_is_current = true;
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_sys_config_copy, e_f_sys_config_copy, &r), e_err_ok);
    EXPECT_EQ(calls(), "dest is current, pop, allow 12609");
    EXPECT_EQ(r.type, e_request_menu_transition);
    EXPECT_EQ(r.menu.id, e_popup_sys_config_overwrite);
    EXPECT_EQ(r.menu.type, e_item_type_popup_menu);
}

// The oxygen buttons reach the oxygen plan itself: start runs its manual dosage, stop ends it.
TEST_F(MenuFunction, OxygenButtonsReachThePlan) {
    // Starts with null entries and takes over just the checks, so that the session state still
    // comes from the fixture while the oxygen actions are left to the real functions.
    T_Hmi_Standard_Menu_function_links checks{};
    checks.current_menu = c_fakes.current_menu;
    checks.level_met = c_fakes.level_met;
    checks.root_menu = c_fakes.root_menu;
    checks.allow_popup = c_fakes.allow_popup;
    // Clearing first matters. A null entry in a new table leaves the link as it was, which
    // MoveTestsNameSourceAndDestination relies on, so without this call the fake oxygen actions
    // from SetUp would stay in place and the real plan would never be started.
    Hmi_Standard_Menu_function_set_links(nullptr);
    Hmi_Standard_Menu_function_set_links(&checks);
    // The pump rate is stored before the start, because this time the real plan handles the press
    // and works with stored values instead of a fake's fixed answer.
    ASSERT_EQ(dataserver_set_value(e_num_o2_pump_rate, 30), e_err_ok);
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_manual_dos_o2, e_f_start_man_dos, &r), e_err_ok);
    EXPECT_EQ(r.menu.id, e_menu_manual_dos_o2_1);
    EXPECT_TRUE(o2_manualDosageActive());
    // The stop button sits on the page the start led to, so press() moves the session there first.
    // Stopping also leaves no dosage running for the tests that follow in this process.
    ASSERT_EQ(press(e_menu_manual_dos_o2_1, e_f_stop_man_dos, &r), e_err_ok);
    EXPECT_FALSE(o2_manualDosageActive());
}

// Checks the order as well as the calls: the outputs are toggled first, then the beep is started
// as a pulse record on output 8, and last the timer of 1500 ms that is to end it.
TEST_F(MenuFunction, RelayTestBeepsOnceAndTheTimerEndsIt) {
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_test_overview, e_f_relay_4_to_8_on_off, &r), e_err_ok);
    EXPECT_EQ(calls(), "toggle 3, toggle 7, toggle 4, toggle 5, toggle 6, toggle 10, "
                       "pulse 8 main 9 sub 11 cycle 0 pulse 120 rate 30 dos 1000 act 13, timer 1500");
    // Asserted and not just expected, because the next step calls through this pointer.
    ASSERT_NE(g_timer_callback, nullptr);
    // Empties the record so that the comparison below sees what the callback did and nothing from
    // the press.
    g_calls.clear();
    g_timer_callback();
    EXPECT_EQ(calls(), "buzzer off");
}

TEST_F(MenuFunction, RelayTestWithoutAFreeTimerEndsTheBeepAtOnce) {
    // A negative slot tells the caller that no timer was obtained, so no callback will come to
    // silence the buzzer. The function then has to switch it off itself before it returns.
    g_timer_slot = -1;
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_test_overview, e_f_relay_4_to_8_on_off, &r), e_err_ok);
    // The index below is the unsigned size minus 2, which would wrap to a huge number for a
    // shorter record; the assertion stops the test before that.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[g_calls.size() - 2], "timer 1500");
    EXPECT_EQ(g_calls.back(), "buzzer off");
}

// The reset line stays low for the writes and the minimum time before it goes high.
TEST_F(MenuFunction, ResetPulseOfBootLoaderAndRestart) {
    for (T_Hmi_item_id f : {e_f_start_bootloader, e_f_reboot}) {
        g_calls.clear();
        T_Hmi_request r;
        ASSERT_EQ(press(e_menu_test_io_update, f, &r), e_err_ok);
        // The low line is written 10000 times, too long a record to compare as text. Folding turns
        // three calls "low 2, low 0, low 0" into "low 2 x1, low 0 x2", which keeps the order and
        // still checks the exact count.
        std::vector<std::string> runs; // consecutive equal calls folded into "call xN"
        for (const std::string& c : g_calls) {
            // Tests whether the last run begins with this call followed by " x". The separator is
            // part of the test so that "low 1" is not taken for the beginning of "low 10 x1".
            if (!runs.empty() && runs.back().rfind(c + " x", 0) == 0) {
                // Searches from the end because the call text may itself contain an x; the last
                // one is the one in front of the count. For "low 0 x41" the digits after it give
                // 41, and the run becomes "low 0 x42".
                const size_t at = runs.back().rfind('x');
                runs.back() = c + " x" + std::to_string(std::stoi(runs.back().substr(at + 1)) + 1);
            } else {
                runs.push_back(c + " x1");
            }
        }
        std::string folded;
        for (const std::string& s : runs)
            folded += (folded.empty() ? "" : ", ") + s;
        if (f == e_f_start_bootloader)
            EXPECT_EQ(folded, "stp stop x1, high 1 x1, low 2 x1, low 0 x10000, hold 10 x1, high 0 x1");
        else
            EXPECT_EQ(folded, "low 1 x1, low 2 x1, low 0 x10000, hold 10 x1, high 0 x1, stp init x1");
    }
}

// The same lines against the pin driver's stand-in: what the board's port really sees.
TEST_F(MenuFunction, BootLoaderLinesOnThePinStandIn) {
    T_test_root root;
    ASSERT_EQ(pio_init(), e_err_ok);
    // A copy of the fakes in which the two pin functions are set to null, so that after the
    // clearing call below the real ones are used. The rest stays faked, which keeps the 10 ms hold
    // a mere entry in the record.
    T_Hmi_Standard_Menu_function_links links = c_fakes;
    links.pio_set_0 = nullptr;
    links.pio_set_1 = nullptr;
    Hmi_Standard_Menu_function_set_links(nullptr);
    Hmi_Standard_Menu_function_set_links(&links);
    // The pin log may already hold writes from pio_init. Its length is remembered so that the
    // comparison starts at the first write of the press.
    const size_t before = root.pin_log().size();
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_test_io_update, e_f_start_bootloader, &r), e_err_ok);
    const std::vector<std::string> log = root.pin_log();
    const std::vector<std::string> lines(log.begin() + static_cast<long>(before), log.end());
    // A pin becomes the bit at its own position: pin 1 is 0x02, pin 2 is 0x04 and pin 0 is 0x01.
    // The log folds equal writes, so the first low write has its own line and the rest are the
    // repeats: with the 10000 writes seen in the folded test above, that is 9999.
    const std::vector<std::string> expected = {
        "write 1 set 0x02 clear 0x00", "write 1 set 0x00 clear 0x04", "write 1 set 0x00 clear 0x01",
        "repeat " + std::to_string(c_Standard_Menu_reset_writes - 1), "write 1 set 0x01 clear 0x00"};
    EXPECT_EQ(lines, expected);
    // The pin writes no longer appear here since they went to the real functions; what is left
    // shows that the stop and the hold were still made.
    EXPECT_EQ(calls(), "stp stop, hold 10");
}

TEST_F(MenuFunction, FileTestCommandsAreMappedAndMoveTakesBothOperands) {
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_test_files, e_f_test_1, &r), e_err_ok);
    // Only the directory is quoted in the expected command. The pattern stands outside the quotes,
    // since a shell does not expand a wildcard inside them and would look for a file with that
    // literal name.
    EXPECT_EQ(calls(), "run rm -f " + system_quote_path("/media/mmcp3/syscfg") + "/*.dat");
}

// The move tests are offered by no page; a page that carried them moves the file with both
// operands. The descriptor is replaced only here, as no generated page has these buttons.
TEST_F(MenuFunction, MoveTestsNameSourceAndDestination) {
    T_Hmi_Standard_Menu_function_links links{};
    // Builds a page that reports the requested menu as its own and carries the two move buttons.
    // The count set below must match the entries filled in, as it tells readers how far the list
    // goes.
    links.descriptor = [](s16_t, T_Hmi_item_id menu, T_Hmi_Standard_Menu_descriptor* d) {
        *d = {};
        d->this_ = {menu, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        d->no_of_functions = 2;
        d->function[0] = {e_f_test_3, e_item_type_menu_function, e_param_class_no_parameter, 0};
        d->function[1] = {e_f_test_4, e_item_type_menu_function, e_param_class_no_parameter, 0};
        return e_err_ok;
    };
    // Installed without clearing first, unlike the tables in the tests that want real functions.
    // The null entries keep the fakes from SetUp, so the move command is recorded and not run.
    Hmi_Standard_Menu_function_set_links(&links);
    for (T_Hmi_item_id f : {e_f_test_3, e_f_test_4}) {
        g_calls.clear();
        T_Hmi_request r;
        ASSERT_EQ(press(e_menu_test_files, f, &r), e_err_ok);
        // Both buttons must give the same command, with the source first and the destination
        // second. Each path is quoted by itself, so the two stay separate arguments.
        EXPECT_EQ(calls(), "run mv -f " + system_quote_path("/media/mmcp3/test_tmp.txt") + " " +
                               system_quote_path("/media/mmcp3/test.txt"))
            << f;
    }
}

// One dosing-test situation. The flag chooses the channel under test, and sub is stored for both
// the cycle and the pulse setting of that channel, so which of the two counts depends on mode. The
// text is the one call expected.
struct T_dos_case {
    const char* label;
    bool ph;
    E_Hmi_Enum_value_id mode, sub, activation;
    const char* call;
};

// By dosing mode and setting; the other channel's settings are set to something else, so a test
// that read them would fail.
TEST_F(MenuFunction, DosingTestByModeAndSetting) {
    // Output 1 belongs to the ph rows and output 0 to the cl rows. Cycle records carry main 8 and
    // pulse records main 9; sub is 10 for continuous and 11 for single. The activation is 14 just
    // for a single cycle that starts after the current one: a continuous cycle given the same
    // setting still gets 13. Combinations without a record end in "off".
    const T_dos_case cases[] = {
        {"ph on", true, e_enum_val_mode_on, e_enum_val_invalid, e_enum_val_invalid, "on 1"},
        {"ph cycle on", true, e_enum_val_mode_cycle, e_enum_val_mode_on, e_enum_val_invalid, "on 1"},
        {"ph cycle continuous", true, e_enum_val_mode_cycle, e_enum_val_mode_continuous,
         e_enum_val_after_cycle, "cycle 1 main 8 sub 10 cycle 30 pulse 0 rate 0 dos 50 act 13"},
        {"ph cycle single now", true, e_enum_val_mode_cycle, e_enum_val_mode_single, e_enum_val_invalid,
         "cycle 1 main 8 sub 11 cycle 30 pulse 0 rate 0 dos 50 act 13"},
        {"ph cycle single after", true, e_enum_val_mode_cycle, e_enum_val_mode_single, e_enum_val_after_cycle,
         "cycle 1 main 8 sub 11 cycle 30 pulse 0 rate 0 dos 50 act 14"},
        {"ph cycle other", true, e_enum_val_mode_cycle, e_enum_val_off, e_enum_val_invalid, "off 1"},
        {"ph pulses on", true, e_enum_val_mode_pulses, e_enum_val_mode_on, e_enum_val_invalid, "on 1"},
        {"ph pulses continuous", true, e_enum_val_mode_pulses, e_enum_val_mode_continuous,
         e_enum_val_after_cycle, "pulse 1 main 9 sub 10 cycle 0 pulse 200 rate 120 dos 50 act 13"},
        {"ph pulses single", true, e_enum_val_mode_pulses, e_enum_val_mode_single, e_enum_val_invalid,
         "off 1"},
        {"ph other mode", true, e_enum_val_off, e_enum_val_mode_on, e_enum_val_invalid, "off 1"},
        {"cl on", false, e_enum_val_mode_on, e_enum_val_invalid, e_enum_val_invalid, "on 0"},
        {"cl cycle single after", false, e_enum_val_mode_cycle, e_enum_val_mode_single,
         e_enum_val_after_cycle, "cycle 0 main 8 sub 11 cycle 40 pulse 0 rate 0 dos 60 act 14"},
        {"cl pulses continuous", false, e_enum_val_mode_pulses, e_enum_val_mode_continuous,
         e_enum_val_invalid, "pulse 0 main 9 sub 10 cycle 0 pulse 210 rate 130 dos 60 act 13"},
        {"cl other mode", false, e_enum_val_invalid, e_enum_val_invalid, e_enum_val_invalid, "off 0"},
    };
    // The two channels have different numbers for each setting, so a value read from the wrong
    // channel shows in the text. For "ph cycle continuous" the record must hold cycle 30 and dos
    // 50; 40 or 60 would be the other channel's. The fields that mode does not use must be 0.
    g_nums = {{e_num_ph_cycle_time, 30},
              {e_num_cl_cycle_time, 40},
              {e_num_ph_dos_rate_test, 50},
              {e_num_cl_dos_rate_test, 60},
              {e_num_ph_pulse_length, 200},
              {e_num_cl_pulse_length, 210},
              {e_num_ph_magnet_pump_rate_test, 120},
              {e_num_cl_magnet_pump_rate_test, 130}};
    for (const T_dos_case& c : cases) {
        SCOPED_TRACE(c.label);
        // The channel under test gets the case; the other one a mode that would switch on.
        const T_Hmi_item_id own[4] = {c.ph ? e_enum_dos_mode_ph : e_enum_dos_mode_cl,
                                      c.ph ? e_enum_dos_mode_ph_cycle : e_enum_dos_mode_cl_cycle,
                                      c.ph ? e_enum_dos_mode_ph_pulses : e_enum_dos_mode_cl_pulses,
                                      c.ph ? e_enum_dos_mode_ph_activation : e_enum_dos_mode_cl_activation};
        const T_Hmi_item_id other = c.ph ? e_enum_dos_mode_cl : e_enum_dos_mode_ph;
        // Replaces the whole map, so nothing from the previous row survives. A function that read
        // the other channel's mode would find "on" and record "on" where most rows expect a cycle,
        // a pulse or "off".
        g_enums = {{own[0], c.mode},
                   {own[1], c.sub},
                   {own[2], c.sub},
                   {own[3], c.activation},
                   {other, e_enum_val_mode_on}};
        g_calls.clear();
        T_Hmi_request r;
        ASSERT_EQ(press(c.ph ? e_menu_dos_test_ph : e_menu_dos_test_cl,
                        c.ph ? e_f_ph_dos_test : e_f_cl_dos_test, &r),
                  e_err_ok);
        EXPECT_EQ(calls(), c.call);
        EXPECT_EQ(r.type, e_request_do_nothing);
    }
}

// Calls the leave function directly, without a press. Leaving a dosing-test page switches off the
// output of that page's own channel, and leaving another page must not touch an output.
TEST_F(MenuFunction, DosingTestOutputOffWhenItsPageIsLeft) {
    const struct {
        T_Hmi_item_id left;
        const char* calls;
    } cases[] = {{e_menu_dos_test_ph, "off 1"}, {e_menu_dos_test_cl, "off 0"}, {e_menu_test_overview, ""}};
    for (const auto& c : cases) {
        g_calls.clear();
        Hmi_Standard_Menu_dos_test_left(1, c.left);
        EXPECT_EQ(calls(), c.calls) << c.left;
    }
}

// The record is compared whole, so the order counts too, and it is not sorted by id: 6038 comes
// before 6037. There are 17 status buttons set to 7002, then 5427 set to 7393, then 12 button sets
// at 7407, and at the end the pop-up is allowed. An output added to the function has to be added
// here at its place.
TEST_F(MenuFunction, AllOutputsOffSetsEveryStatusButtonAndButtonSet) {
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_mode_of_operation, e_f_all_outputs_off, &r), e_err_ok);
    EXPECT_EQ(r.menu.id, e_popup_all_outputs_off);
    // The status button of every operating-mode line off, then the pump and every button set.
    EXPECT_EQ(calls(), "set 6016=7002, set 6028=7002, set 6029=7002, set 6030=7002, set 6031=7002, "
                       "set 6032=7002, set 6033=7002, set 6034=7002, set 6035=7002, set 6036=7002, "
                       "set 6038=7002, set 6037=7002, set 6042=7002, set 6043=7002, set 6027=7002, "
                       "set 6047=7002, set 6041=7002, "
                       "set 5427=7393, set 5433=7407, set 5434=7407, set 5435=7407, set 5436=7407, "
                       "set 5464=7407, set 5485=7407, set 5519=7407, set 5553=7407, set 5587=7407, "
                       "set 5621=7407, set 5655=7407, set 5437=7407, allow 12539");
}

// The slow board commands against the board's stand-ins: the press returns while the firmware
// installer still runs, the heartbeat is written meanwhile, and the installer is asked to reboot.
TEST_F(MenuFunction, FirmwareUpdateStandInRunsDetachedWhileTheHeartbeatGoesOn) {
    namespace fs = std::filesystem;
    // A writable array and not a string literal, because mkdtemp replaces the six X characters in
    // place with the unique part of the directory name.
    char pattern[] = "/tmp/menufn.XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const std::string mkroot =
        std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
    ASSERT_EQ(std::system(mkroot.c_str()), 0);
    // Set before the press so that the installer, as a child process, inherits it; the script
    // written below finds its marker files through this variable.
    setenv("CORVANTA_ROOT", root.c_str(), 1);
    // The installer is held until the test lets it go, then the real stand-in runs.
    const fs::path tool = root / "usr/local/sbin/update-fw.sh";
    fs::rename(tool, root / "usr/local/sbin/update-fw.real");
    {
        // The stream lives in its own block so that it is closed, and the script complete on disk,
        // before anything tries to run it. Linux also refuses to execute a file that is still open
        // for writing.
        std::ofstream w(tool);
        w << "#!/bin/sh\n: > \"$CORVANTA_ROOT/tmp/started\"\n"
             "n=0; while [ ! -e \"$CORVANTA_ROOT/tmp/go\" ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); "
             "done\n"
             "exec \"$CORVANTA_ROOT/usr/local/sbin/update-fw.real\" \"$@\"\n";
    }
    // A file created through a stream has no execute permission, so the owner gets it here.
    fs::permissions(tool, fs::perms::owner_all);
    T_Hmi_Standard_Menu_function_links links = c_fakes;
    // With this entry null and the links cleared below, the real detached start is used. The other
    // entries stay fakes.
    links.run_detached = nullptr;
    Hmi_Standard_Menu_function_set_links(nullptr);
    Hmi_Standard_Menu_function_set_links(&links);
    // Polls for up to 1000 rounds of 10 ms, about 10 seconds, because the other process gives no
    // signal. The final check after the loop gives the result, so a file that appears during the
    // last sleep still counts.
    const auto wait_for = [](const fs::path& p) {
        for (int i = 0; i < 1000 && !fs::exists(p); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(p);
    };
    // A file that cannot be opened yields an empty string, so the log can be searched before it
    // exists: the search then simply finds nothing.
    const auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    threading_lock(); // as the request thread holds it
    T_Hmi_request r;
    ASSERT_EQ(press(e_menu_firmware_update, e_f_firmware_update, &r), e_err_ok);
    threading_unlock();
    // The marker shows that the installer is really running before the heartbeat is tried; without
    // it the rest could pass with no installer in progress.
    ASSERT_TRUE(wait_for(root / "tmp/started"));
    // Removes any heartbeat file already present, so that the one found below must have been
    // written by the touch that follows. That touch takes the global lock, which the press must
    // not have left held.
    fs::remove(root / "var/run/hmi.wd");
    threading_lock(); // the watchdog's round while the installer runs
    Hmi_watchdog_touch_hmi_wd();
    threading_unlock();
    EXPECT_TRUE(fs::exists(root / "var/run/hmi.wd"));
    EXPECT_EQ(read(root / "var/log/calls.log").find("update-fw.sh"), std::string::npos);
    // Creating the file is the signal; its content does not matter. The temporary stream closes at
    // the end of the statement.
    std::ofstream(root / "tmp/go").flush();
    // The installer runs on its own and nobody here waits for its exit, so the log is polled for
    // about 10 seconds at most. The check below then looks for the name and its argument,
    // separated by a tab.
    for (int i = 0; i < 1000 && read(root / "var/log/calls.log").find("update-fw.sh") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(read(root / "var/log/calls.log").find("update-fw.sh\treboot"), std::string::npos);
    // The variable is removed before the directory is deleted, so that later tests in this process
    // do not look for files under a root that is gone.
    unsetenv("CORVANTA_ROOT");
    fs::remove_all(root);
}

} // namespace

namespace {

// With the real session model: the level rule, and the dosing-test output off when the gate
// takes the session away from the test page.
class MenuFunctionSession : public MenuFunction {
  protected:
    // The order matters: the base class installs the recorder and fakes, the session gets its own
    // links before it is initialised and started, and the menu links are replaced last. Session 1
    // is running when a test begins.
    void SetUp() override {
        MenuFunction::SetUp();
        T_Hmi_Session_links l{};
        // Reports the controller type as known at once, so that starting the session does not have
        // to wait for a device model.
        l.controller_type_available = [] { return TRUE; };
        l.d_out_set_all_off = [] { rec("all off"); };
        Hmi_Session_set_links(&l);
        Hmi_Session_init();
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.1"), e_err_ok);
        T_Hmi_Standard_Menu_function_links links = c_fakes;
        // From here on the page comes from the session itself, so g_current no longer decides
        // anything and the tests choose the page with open().
        links.current_menu = Hmi_Session_get_current_menu;
        links.level_met = nullptr;
        // Needed for the real level check: without clearing, the null entry would leave the fake
        // from the base class in place and g_level would still decide.
        Hmi_Standard_Menu_function_set_links(nullptr);
        // Every fake but the two checks, which now are the real ones.
        Hmi_Standard_Menu_function_set_links(&links);
    }
    // Takes things down in the reverse order of SetUp. The session ends while its links are still
    // the test's own, so outputs switched off at that point go to the recorder.
    void TearDown() override {
        Hmi_Session_terminate(1);
        Hmi_Session_set_links(nullptr);
        MenuFunction::TearDown();
    }
    // Places session 1 on a standard menu directly, without passing through the transition gate,
    // so a test can start on a page without first leaving another one.
    static void open(T_Hmi_item_id menu) {
        const T_Hmi_item m = {menu, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        Hmi_Session_set_current_menu(1, &m);
    }
};

TEST_F(MenuFunctionSession, LevelOfTheMenuIsNeeded) {
    // The same button on the same page one level apart: level 2 is refused with e_err_range and no
    // call, level 3 runs the command. The pair pins down the limit from both sides.
    const struct {
        E_Hmi_Enum_value_id level;
        err_code_t rc;
        const char* calls;
    } cases[] = {{e_enum_val_user_level_2, e_err_range, ""},
                 {e_enum_val_user_level_3, e_err_ok, "run rm -f "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        g_calls.clear();
        ASSERT_EQ(Hmi_Session_set_current_user_level(1, c.level), e_err_ok);
        open(e_menu_test_files);
        T_Hmi_request r;
        EXPECT_EQ(Hmi_Standard_Menu_call_function(1, e_menu_test_files, e_f_test_1, &r), c.rc);
        EXPECT_EQ(calls().substr(0, std::string(c.calls).size()), c.calls);
        // As in DispatchTable, an empty prefix would match any record, so the refused row needs
        // this exact check.
        if (std::string(c.calls).empty()) {
            EXPECT_EQ(calls(), "");
        }
    }
}

// Unlike the direct call tested earlier, the leave function is reached here through the session's
// transition gate. Staying on the dosing-test page and entering one must leave the outputs alone;
// just moving away switches the page's own output off.
TEST_F(MenuFunctionSession, GateSwitchesTheDosingTestOutputOffWhenThePageIsLeft) {
    ASSERT_EQ(Hmi_Session_set_current_user_level(1, e_enum_val_user_level_5), e_err_ok);
    const struct {
        T_Hmi_item_id page, dest;
        const char* calls;
    } cases[] = {
        {e_menu_dos_test_ph, e_menu_test_main, "off 1"},
        {e_menu_dos_test_cl, e_menu_test_main, "off 0"},
        {e_menu_dos_test_cl, e_menu_dos_test_cl, ""},
        {e_menu_test_main, e_menu_dos_test_ph, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        open(c.page);
        // Cleared after the page has been opened, so the record holds what the transition did and
        // nothing from the preparation.
        g_calls.clear();
        T_Hmi_item from = {c.page, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        T_Hmi_item dest = {c.dest, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        T_Hmi_request r;
        ASSERT_EQ(Hmi_Session_verify_menu_transition(1, &from, &dest, &r), e_err_ok);
        // The gate receives the destination by pointer and could send the session elsewhere. An
        // unchanged id shows that the move was granted, so the calls checked next belong to a real
        // change of page.
        EXPECT_EQ(dest.id, c.dest);
        EXPECT_EQ(calls(), c.calls);
    }
}

// The functions that step the history step the session's own in the web session table: the
// page the client goes back to after the pop-up is the one the function left there.
TEST_F(MenuFunctionSession, HistoryStepsAreTheWebSessionsOwn) {
    // Takes away the recording history from the base class. Steps made by the menu functions then
    // reach the web session table, which this test reads back.
    Hmi_Standard_Menu_register_history(nullptr);
    ASSERT_EQ(Hmi_Session_set_current_user_level(1, e_enum_val_user_level_5), e_err_ok);
    T_Hmi_item first{};
    Hmi_get_first_menu(1, &first);
    const struct {
        T_Hmi_item_id menu, function, popup;
        // The entry expected on top of the history, as item type, item id and page. It is the page
        // the client returns to when the pop-up is closed.
        cgi_item_st top; // after the press
    } cases[] = {
        {e_menu_sys_config_delete,
         e_f_sys_config_delete,
         e_popup_sys_config_delete,
         {e_item_type_standard_menu, e_menu_graph_export, 0}},
        {e_menu_prepare_download_graphs,
         e_f_prepare_download_graphs,
         e_popup_prepare_graph,
         {e_item_type_standard_menu, e_menu_download_graphs, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        // Each row starts from a fresh history and builds three entries: the first menu, the graph
        // export page and the page under test. What the previous row left behind cannot shift the
        // index.
        cgi_session_history_stack_init(1);
        cgi_session_history_stack_push(1, first.type, first.id, 0);
        cgi_session_history_stack_push(1, e_item_type_standard_menu, e_menu_graph_export, 0);
        // The push returns the index of the new entry, so one less is the entry below it. With the
        // page under test at index 3, below is 2: the delete function pops and ends at 2, while
        // the graph function pops and pushes the download page and ends at 3 again.
        const int below = cgi_session_history_stack_push(1, e_item_type_standard_menu, c.menu, 0) - 1;
        open(c.menu);
        T_Hmi_request r;
        ASSERT_EQ(Hmi_Standard_Menu_call_function(1, c.menu, c.function, &r), e_err_ok);
        EXPECT_EQ(r.menu.id, c.popup);
        cgi_item_st top{};
        cgi_session_history_stack_get(1, &top);
        EXPECT_EQ(top.tid, c.top.tid);
        EXPECT_EQ(top.iid, c.top.iid);
        EXPECT_EQ(top.pid, c.top.pid);
        // Comparing the index as well as the top entry tells a replaced page from one that was
        // merely added: a push without the pop would show the right page on top but sit one place
        // too high.
        EXPECT_EQ(cgi_session[1].history.index, c.function == e_f_sys_config_delete ? below : below + 1);
    }
    // Leaves session 1 with a fresh history, since the table is global and outlives this test.
    cgi_session_history_stack_init(1);
}

} // namespace
