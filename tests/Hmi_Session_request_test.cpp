// Requests, events and timeouts of the sessions over the real item registry: the poll's
// order as a table, the reach of every event, the timeouts at their boundaries and while a
// test page blocks the controller, the sequence steps, uploads and downloads, and the kiosk
// reload against the stand-in panel process of a board root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Config_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_if.h"
#include "Hmi_system_if.h"
#include "iop_if.h"
#include "row_name.h"

namespace {

// ---- What the requests read and do --------------------------------------------------------

std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> settings;
// Texts written through the set_text link, by item id. Tests compare the whole map, so a write to
// a wrong item fails as well as a missing one.
std::map<T_Hmi_item_id, std::string> texts;
// Calls made through the recording links, in order and with duplicates kept. Tests compare the
// whole list, so an extra call or a swapped order fails too.
std::vector<std::string> effects;
std::vector<std::string> commands;
u32_t now_ms = 0;
// A counter, not a flag: a test raises it to say that the alarm list changed. Each session can
// compare it with the value of its own last build, so one session's poll does not use the change
// up for another.
u32_t alarm_generation = 0;
bool graph_past_window = false;
// The single condition number that the condition link answers with TRUE. The sequence rows set it
// to e_c_mv_ctrl or e_c_br, and leave it 0 where neither of the two is to hold.
u16_t true_condition = 0;
err_code_t cal_rc = 0;
T_Hmi_item_id cal_popup = e_no_item;
// Result handed back by the recording run_command link, so a failing command can be played without
// running one.
s16_t command_rc = 0;

// An id that was not set gives e_err_range, but the output is still written, with e_enum_val_min.
// Tests that leave a setting out therefore run the code under test with that value and an error,
// not with a leftover.
err_code_t get_setting(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    auto it = settings.find(id);
    *p = it == settings.end() ? e_enum_val_min : it->second;
    return it == settings.end() ? e_err_range : e_err_ok;
}

// The links are plain function pointers and cannot carry a number of their own, so each value of K
// makes a separate function that records which link was called. Popup and result come from
// cal_popup and cal_rc, set by the test beforehand.
template <int K> err_code_t cal(s16_t, T_Hmi_item_id* p_popup) {
    effects.push_back("cal " + std::to_string(K));
    *p_popup = cal_popup;
    return cal_rc;
}

// The lambdas capture nothing, because only then do they convert to function pointers. That is why
// all they read and record lives in variables at namespace scope, which SetUp has to reset for
// each test.
T_Hmi_Session_request_links recording_links() {
    T_Hmi_Session_request_links l{};
    l.ms_ticks = [] { return now_ms; };
    // The comma operator records the command first and then yields command_rc as the result. The
    // import and factory reset links further down use the same form.
    l.run_command = [](const c8_t* c) { return commands.push_back(c), command_rc; };
    l.outputs_off = [] { effects.push_back("outputs off"); };
    l.get_enum_value = get_setting;
    l.set_enum_value = [](s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
        settings[id] = v;
        return e_err_ok;
    };
    l.set_text = [](s16_t, T_Hmi_item_id id, const c8_t* t) {
        texts[id] = t;
        return e_err_ok;
    };
    // TRUE for one number at a time, so a row cannot make two conditions hold together.
    l.condition = [](s16_t, u16_t c) { return c == true_condition ? TRUE : FALSE; };
    l.alarm_status_generation = [] { return alarm_generation; };
    l.graph_menu_id = [] { return static_cast<T_Hmi_item_id>(e_graph_menu_vr2_combined); };
    l.graph_rebuild_needed = [](s16_t) { return graph_past_window ? TRUE : FALSE; };
    l.graph_reset_start = [](s16_t s) { effects.push_back("graph reset " + std::to_string(s)); };
    l.syscfg_upload_done = [] { return effects.push_back("import"), e_err_ok; };
    l.default_reset = [] { return effects.push_back("factory reset"), e_err_ok; };
    l.control_set_config_ph = [] { effects.push_back("config ph"); };
    l.control_set_config_mv = [] { effects.push_back("config mv"); };
    l.control_set_config_br = [] { effects.push_back("config br"); };
    l.control_set_config_cl = [] { effects.push_back("config cl"); };
    // The numbers follow the order of the links from here to cal_hw_5, and the sequence table
    // names them in its effects. For example, "cal 2" is the second point of the two-point pH
    // calibration and "cal 14" the third factory calibration.
    l.cal_ph_one_point = cal<0>;
    l.cal_ph_two_point_1 = cal<1>;
    l.cal_ph_two_point_2 = cal<2>;
    l.cal_cl_one_point = cal<3>;
    l.cal_cl_two_point_1 = cal<4>;
    l.cal_cl_two_point_2 = cal<5>;
    l.cal_mv_one_point = cal<6>;
    l.cal_t1_one_point = cal<7>;
    l.cal_t2_one_point = cal<8>;
    l.cal_t3_one_point = cal<9>;
    l.cal_clt_one_point = cal<10>;
    l.cal_btc_one_point = cal<11>;
    l.cal_hw_1 = cal<12>;
    l.cal_hw_2 = cal<13>;
    l.cal_hw_3 = cal<14>;
    l.cal_hw_4 = cal<15>;
    l.cal_hw_5 = cal<16>;
    return l;
}

// Builds a menu item the way a request carries it, without a parameter. The type is taken from the
// item registry, so the tables can name a menu by its id alone.
T_Hmi_item M(T_Hmi_item_id id) {
    T_Hmi_item item{};
    Hmi_Items_get_item(id, &item);
    return {id, item.type, e_param_class_no_parameter, 0};
}

T_Hmi_item_id home(s16_t id) {
    T_Hmi_item m{};
    Hmi_get_home_menu(id, &m);
    return m.id;
}

// Puts the menu into the session directly, without asking the gate; go() is the way through the
// gate. The ASSERT leaves only this helper, so after a failure here the calling test still runs
// on.
void show(s16_t id, T_Hmi_item_id menu) {
    const T_Hmi_item m = M(menu);
    ASSERT_EQ(Hmi_Session_set_current_menu(id, &m), e_err_ok);
}

T_Hmi_item_id shown(s16_t id) {
    T_Hmi_item m{};
    Hmi_Session_get_current_menu(id, &m);
    return m.id;
}

// One poll with a fresh request each time, so nothing of an earlier answer can show through. A
// poll takes pending work out of the session, which is why tests call it several times to see what
// is left.
T_Hmi_request poll(s16_t id) {
    T_Hmi_request r{};
    EXPECT_EQ(Hmi_Session_check_for_request(id, &r), e_err_ok);
    return r;
}

// A menu granted by the gate, as the page would request it.
T_Hmi_item_id go(s16_t id, T_Hmi_item_id menu) {
    // The session's real current menu goes in as the origin. The menu returned is the one the gate
    // settled on, which can differ from the one asked for: with a pop-up posted, asking for the
    // alarm list gives the pop-up.
    T_Hmi_item from{};
    Hmi_Session_get_current_menu(id, &from);
    T_Hmi_item dest = M(menu);
    T_Hmi_request r{};
    Hmi_Session_verify_menu_transition(id, &from, &dest, &r);
    return r.menu.id;
}

// Moves the clock in one jump and then checks once. The result is right only if the check works
// from the time passed: advance_units(6000) is a single call that has to count as 6000 units.
void advance_units(int units) {
    now_ms += static_cast<u32_t>(units) * HMI_SESSION_TIMEOUT_UNIT_MS;
    Hmi_Session_check_menu_and_login_timeout();
}

// Common ground of the tests: session 0 is the local panel, sessions 1 and 2 are browsers on the
// LAN, and all three start on their home menus. Clock, settings, commands and outputs are replaced
// by the recorders above, while the item registry and the sessions are the real ones.
class Requests : public ::testing::Test {
  protected:
    void SetUp() override {
        T_Hmi_Session_links gate{};
        gate.controller_type_available = [] { return TRUE; };
        gate.get_enum_value = get_setting;
        gate.set_enum_value = [](s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
            settings[id] = v;
            return e_err_ok;
        };
        gate.d_out_set_all_off = [] { effects.push_back("gate all off"); };
        Hmi_Session_set_links(&gate);
        const T_Hmi_Session_request_links l = recording_links();
        Hmi_Session_set_request_links(&l);
        // An empty hook that takes the transmissions and does nothing with them, so switching
        // outputs in a test needs no device at the other end. TearDown takes it out again.
        iop_set_tx_hook([](const u8_t*) {});
        // The recorders are namespace variables and outlive a test, so they are emptied here,
        // before the sessions start. Otherwise a test would see the effects and settings of the
        // one before it.
        settings.clear();
        texts.clear();
        effects.clear();
        commands.clear();
        now_ms = 1000;
        alarm_generation = 0;
        graph_past_window = false;
        true_condition = 0;
        cal_rc = 0;
        cal_popup = e_no_item;
        command_rc = 0;
        Hmi_Session_init();
        for (s16_t id : {0, 1, 2}) {
            // Session 0 is the one started as local. Several tests rest on this: database pop-up,
            // graph capture, commissioning and kiosk reload are answered on session 0 and not on
            // the browsers.
            ASSERT_EQ(Hmi_Session_start(id, id == 0 ? e_session_local : e_session_lan, "10.0.0.9"), e_err_ok);
            show(id, home(id));
        }
        // Installed last, so the log holds what the test itself causes and not the start of the
        // sessions. The sink keeps a pointer to this fixture and must not outlive it.
        Hmi_log_set_sink([this](int, std::string_view m) { log.emplace_back(m); });
    }
    void TearDown() override {
        // The sink goes first: it points into this fixture, which is destroyed after TearDown, and
        // the calls below may still log.
        Hmi_log_set_sink(nullptr);
        Hmi_Session_set_links(nullptr);
        Hmi_Session_set_request_links(nullptr);
        iop_set_tx_hook(nullptr);
    }
    // Looks for the text inside each message, so prefixes or endings added by the logger do not
    // matter.
    bool logged(const std::string& part) const {
        for (const std::string& l : log) {
            if (l.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> log;
};

// ---- One poll ------------------------------------------------------------------------------

enum E_action {
    // The actions start at 100 to stay clear of the event numbers, because Step::what holds either
    // kind and the switch in the test tells them apart by value. UnknownSession expects 26 to be
    // refused as an event already.
    a_commissioning = 100,
    a_db_popup,
    a_db_remove,
    a_graph,
    a_graph_remove,
    a_popup,
    a_popup_remove,
    a_toggle_background,
    a_alarm_change,
    a_graph_past_window,
    a_first_poll, // a poll that remembers the background
};

// Before the poll under test the session shows a menu and an event or request is raised;
// several steps let one session collect events of different pages.
struct Step {
    T_Hmi_item_id show; // e_no_item: the session's home menu
    int what;           // an event, or an E_action
};

struct PollRow {
    const char* label;
    s16_t id;
    std::vector<Step> steps;
    T_Hmi_item_id shown; // at the poll; e_no_item: home
    E_Hmi_request_type type;
    T_Hmi_item_id menu; // e_no_item: not checked; -1: the session's home menu
    // Whether the answer also asks the page to reload its background image.
    boolean_t refresh = FALSE;
    // Effects of the poll under test alone; the test empties the recorder after the steps have
    // run.
    std::vector<std::string> effects = {};
};
void PrintTo(const PollRow& r, std::ostream* os) {
    *os << row_name(r.label);
}

// HOME and ANY share one value, and the field decides the meaning: in a step or in PollRow::shown
// it is the session's home menu, in PollRow::menu it means that the menu is not checked. HOME in
// the menu column therefore checks nothing; TO_HOME does.
constexpr T_Hmi_item_id HOME = e_no_item;
constexpr T_Hmi_item_id ANY = e_no_item;
// Resolved to the home menu of the polled session when the test runs, since the table is built
// before there are any sessions.
constexpr T_Hmi_item_id TO_HOME = -1;
constexpr E_Hmi_request_type NOTHING = e_request_do_nothing, GO = e_request_menu_transition,
                             REBUILD = e_request_menu_rebuild, UPDATE = e_request_menu_update,
                             REMOVE = e_request_menu_remove;

// Rows with two steps fix the order of the poll. In most of them the one that must win is raised
// last: with the database pop-up requested first and commissioning second, the answer is still
// e_sequence_init. "Database removal elsewhere" shows a removal that finds nothing to remove and
// yet ends the poll.
const PollRow c_poll_rows[] = {
    {"nothing pending", 0, {}, HOME, NOTHING, ANY},
    {"commissioning before the database pop-up",
     0,
     {{HOME, a_db_popup}, {HOME, a_commissioning}},
     HOME,
     GO,
     e_sequence_init},
    {"database pop-up", 0, {{HOME, a_db_popup}}, HOME, GO, e_popup_loading_database},
    {"database pop-up removed while shown", 0, {{HOME, a_db_remove}}, e_popup_loading_database, REMOVE, ANY},
    {"database removal elsewhere skips the pop-up request",
     0,
     {{HOME, a_popup}, {HOME, a_db_remove}},
     HOME,
     NOTHING,
     ANY},
    {"graph page for the capture", 0, {{HOME, a_graph}}, HOME, GO, e_graph_menu_vr2_combined},
    {"graph page left after the capture",
     0,
     {{HOME, a_graph_remove}},
     e_graph_menu_vr2_combined,
     REMOVE,
     ANY},
    {"panel requests are the panel's only", 1, {{HOME, a_graph}, {HOME, a_db_popup}}, HOME, NOTHING, ANY},
    {"pop-up request of a browser", 1, {{HOME, a_popup}}, HOME, GO, e_popup_default_reset_done},
    {"pop-up request before the alarm page",
     1,
     {{HOME, e_hmi_event_alarm_page_request}, {HOME, a_popup}},
     HOME,
     GO,
     e_popup_default_reset_done},
    {"pop-up removal on a pop-up", 1, {{HOME, a_popup_remove}}, e_popup_default_reset_done, REMOVE, ANY},
    {"pop-up removal elsewhere goes on",
     1,
     {{HOME, e_hmi_event_update_home_menu}, {HOME, a_popup_remove}},
     HOME,
     UPDATE,
     ANY},
    {"alarm page from the home menu", 1, {{HOME, e_hmi_event_alarm_page_request}}, HOME, GO, e_menu_alarms},
    {"alarm page from the message list",
     2,
     {{e_menu_messages, e_hmi_event_alarm_page_request}},
     e_menu_messages,
     GO,
     e_menu_alarms},
    {"alarm page held back in a settings menu",
     1,
     {{e_menu_config_ph, e_hmi_event_alarm_page_request}},
     e_menu_config_ph,
     NOTHING,
     ANY},
    {"alarm page before the events",
     1,
     {{e_menu_manual_dos_ph_1, e_hmi_event_stop_man_dos_ph}, {HOME, e_hmi_event_alarm_page_request}},
     HOME,
     GO,
     e_menu_alarms},
    {"no more alarms: home", 1, {{e_menu_alarms, e_hmi_event_no_more_alarms}}, e_menu_alarms, GO, TO_HOME},
    {"stop of a pH dosing: back",
     1,
     {{e_menu_pump_test_ph_1, e_hmi_event_stop_man_dos_ph}},
     e_menu_pump_test_ph_1,
     REMOVE,
     ANY},
    {"stop events before backwash",
     1,
     {{e_menu_backwash_1, e_hmi_event_stop_backwash}, {e_menu_manual_dos_o2_1, e_hmi_event_stop_man_dos_o2}},
     e_menu_manual_dos_o2_1,
     REMOVE,
     ANY},
    {"backwash ended: update",
     1,
     {{e_menu_backwash_1, e_hmi_event_stop_backwash}},
     e_menu_backwash_1,
     UPDATE,
     ANY},
    {"home box changed: update", 2, {{HOME, e_hmi_event_update_home_menu}}, HOME, UPDATE, ANY},
    {"background event in a browser",
     1,
     {{HOME, e_hmi_event_refresh_background}},
     HOME,
     GO,
     e_menu_data_import_image,
     TRUE},
    {"graph download done",
     1,
     {{HOME, e_hmi_event_remove_download}},
     e_menu_download_graphs,
     GO,
     e_menu_graph_export},
    {"configuration download done",
     1,
     {{HOME, e_hmi_event_remove_download}},
     e_menu_download_config,
     GO,
     e_menu_data_import_export_config},
    {"download done elsewhere", 1, {{HOME, e_hmi_event_remove_download}}, e_menu_config_ph, NOTHING, ANY},
    {"background switched off",
     1,
     {{HOME, a_first_poll}, {HOME, a_toggle_background}},
     HOME,
     REBUILD,
     HOME,
     TRUE},
    {"first poll only remembers the background", 1, {{HOME, a_toggle_background}}, HOME, NOTHING, ANY},
    {"alarm list changed", 1, {{HOME, a_alarm_change}}, e_menu_alarms, REBUILD, e_menu_alarms},
    {"graph past its window",
     2,
     {{HOME, a_graph_past_window}},
     e_graph_menu_vr2_combined,
     GO,
     e_graph_menu_vr2_combined,
     FALSE,
     {"graph reset 2"}},
    {"output timer on its timer menu",
     1,
     {{HOME, e_hmi_out3_menu_timer}},
     e_menu_out3_timer,
     REBUILD,
     e_menu_out3_timer},
    {"output timer on its context menu",
     1,
     {{HOME, e_hmi_out10_menu_timer}},
     e_menu_out10_context,
     REBUILD,
     e_menu_out10_context},
    {"output timer of another output", 1, {{HOME, e_hmi_out3_menu_timer}}, e_menu_out4, NOTHING, ANY},
};

class Poll : public Requests, public ::testing::WithParamInterface<PollRow> {};

TEST_P(Poll, Answer) {
    const PollRow& row = GetParam();
    const s16_t id = row.id;
    bool toggled = false;
    // Each step shows its page before raising anything, because some events are stored only in
    // sessions that are on a matching page at that moment. Going through several pages lets one
    // session hold, say, both a backwash stop and an oxygen dosing stop.
    for (const Step& step : row.steps) {
        show(id, step.show == HOME ? home(id) : step.show);
        switch (step.what) {
        case a_commissioning:
            // The setting must be on before the check, which reads it to decide whether to ask for
            // the sequence.
            settings[e_enum_commissioning_mode] = e_enum_val_on;
            Hmi_Session_check_commissioning();
            break;
        case a_db_popup:
            Hmi_Session_request_database_popup();
            break;
        case a_db_remove:
            Hmi_Session_request_remove_database_popup();
            break;
        case a_graph:
            Hmi_Session_request_graph();
            break;
        case a_graph_remove:
            Hmi_Session_request_remove_graph();
            break;
        case a_popup:
            Hmi_Session_request_popup(id, e_popup_default_reset_done);
            break;
        case a_popup_remove:
            Hmi_Session_request_remove_popup(id);
            break;
        case a_toggle_background:
            Hmi_togle_background(id);
            // Follows whether the flag now differs from how it was found, so the end of the test
            // knows whether to switch it back.
            toggled = !toggled;
            break;
        case a_alarm_change:
            alarm_generation++;
            break;
        case a_graph_past_window:
            graph_past_window = true;
            break;
        case a_first_poll:
            // The answer is dropped. This poll is there so that the session knows the background
            // state from before the toggle; without it the next poll has nothing to compare with
            // and answers nothing, as the row "first poll only remembers the background" shows.
            poll(id);
            break;
        default:
            Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(step.what));
        }
    }
    // The page at the poll can differ from the pages the steps used. Events already stored stay
    // with the session, and the poll judges them against this page.
    show(id, row.shown == HOME ? home(id) : row.shown);
    // Drops what the steps caused, so the comparison below sees the effects of this one poll.
    effects.clear();
    const T_Hmi_request r = poll(id);
    EXPECT_EQ(r.type, row.type);
    if (row.menu != ANY) {
        const T_Hmi_item_id want = row.menu == TO_HOME ? home(id) : row.menu;
        EXPECT_EQ(r.menu.id, want);
        EXPECT_EQ(r.menu.type, M(want).type);
    }
    EXPECT_EQ(r.refresh_background, row.refresh);
    EXPECT_EQ(effects, row.effects);
    // A pop-up the poll asks for is granted by the gate when the page requests it.
    if (r.type == GO && M(r.menu.id).type == e_item_type_popup_menu) {
        EXPECT_EQ(go(id, r.menu.id), r.menu.id);
    }
    if (toggled)
        Hmi_togle_background(id); // the display flag is the process's: leave it as found
}

INSTANTIATE_TEST_SUITE_P(Rows, Poll, ::testing::ValuesIn(c_poll_rows),
                         [](const auto& p) { return row_name(p.param.label); });

TEST_F(Requests, PendingWorkComesOnePollAtATime) {
    // Two output timers of the shown output's menus: two polls; the removal of the database
    // pop-up that fell through leaves the pop-up request for the next poll.
    show(1, e_menu_out1);
    // Timer events reach a session on whatever page it is; the poll decides whether they concern
    // the menu shown. Both are therefore stored here, although the page belongs to output 1 alone.
    Hmi_Session_set_event(e_hmi_out1_menu_timer);
    Hmi_Session_set_event(e_hmi_out2_menu_timer);
    show(1, e_menu_out2_timer);
    EXPECT_EQ(poll(1).type, NOTHING); // output 1's event, not this menu's
    EXPECT_EQ(poll(1).type, REBUILD);
    EXPECT_EQ(poll(1).type, NOTHING);

    Hmi_Session_request_popup(0, e_popup_default_reset_done);
    Hmi_Session_request_remove_database_popup();
    // The removal is taken first and finds the panel on its home menu, so this poll ends
    // empty-handed. The pop-up request is untouched and comes with the second poll, and the third
    // shows that nothing is left.
    EXPECT_EQ(poll(0).type, NOTHING);
    EXPECT_EQ(poll(0).menu.id, e_popup_default_reset_done);
    EXPECT_EQ(poll(0).type, NOTHING);
}

// A removal normally answers REMOVE when its page is on display. Here neither page was shown yet,
// so request and removal cancel out.
TEST_F(Requests, RemovalWithdrawsARequestNotYetShown) {
    Hmi_Session_request_database_popup();
    Hmi_Session_request_remove_database_popup();
    Hmi_Session_request_graph();
    Hmi_Session_request_remove_graph();
    // Polled twice because a poll answers one thing at a time; a request left over behind an empty
    // first answer would come out with the second.
    EXPECT_EQ(poll(0).type, NOTHING);
    EXPECT_EQ(poll(0).type, NOTHING);
}

TEST_F(Requests, UnknownSession) {
    // Filled with values that differ from the empty answer, so the checks below prove that the
    // request is reset even when the session id is refused.
    T_Hmi_request r{e_request_menu_rebuild, M(e_menu_alarms), TRUE};
    EXPECT_EQ(Hmi_Session_check_for_request(4, &r), e_err_range);
    EXPECT_EQ(r.type, NOTHING);
    EXPECT_EQ(r.menu.id, e_no_item);
    EXPECT_EQ(Hmi_Session_request_popup(4, e_popup_default_reset_done), e_err_range);
    EXPECT_EQ(Hmi_Session_request_remove_popup(4), e_err_range);
    EXPECT_EQ(Hmi_Session_menu_in_sequence_done(4, 1), e_err_range);
    Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(26)); // ignored
    Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(-1));
}

TEST_F(Requests, AlarmListRebuiltForEverySessionOnIt) {
    // Each session rebuilds its own list once per change, whoever polls first.
    EXPECT_EQ(go(1, e_menu_alarms), e_menu_alarms);
    EXPECT_EQ(go(2, e_menu_alarms), e_menu_alarms);
    // One change for two sessions. Session 1 polls first, and session 2 must still get its own
    // rebuild, so the change may not be marked as handled in one shared place.
    alarm_generation++;
    for (s16_t id : {1, 2}) {
        EXPECT_EQ(poll(id).type, REBUILD) << id;
        EXPECT_EQ(poll(id).type, NOTHING) << id;
    }
    // A list built by the gate after the change is not built again.
    alarm_generation++;
    // The session has to leave the list first, so that the gate call enters it anew and builds it
    // from the current generation. The poll then finds no difference.
    show(1, home(1));
    EXPECT_EQ(go(1, e_menu_alarms), e_menu_alarms);
    EXPECT_EQ(poll(1).type, NOTHING);
}

TEST_F(Requests, KioskReloadFailureIsLogged) {
    // Success, an ordinary failure and the lowest 16-bit value, which shows that a negative result
    // is logged with its sign and not taken for success.
    for (s16_t rc : {s16_t{0}, s16_t{1}, s16_t{-32768}}) {
        command_rc = rc;
        log.clear();
        Hmi_Session_set_event(e_hmi_event_refresh_background);
        // On the panel the background event runs a command and asks the page for nothing. A
        // browser gets a request for e_menu_data_import_image from the same event, as the poll
        // table shows.
        EXPECT_EQ(poll(0).type, NOTHING);
        ASSERT_EQ(commands.size(), 1u);
        // The text searched for starts at the closing quote of the program path, so the check
        // holds wherever the board root lies.
        EXPECT_NE(commands.back().find("killall\' -USR1 ssv-web-panel 1>/dev/null 2>&1"), std::string::npos);
        commands.clear();
        EXPECT_EQ(logged(std::string(HMI_SESSION_KIOSK_RELOAD) + " successful"), rc == 0) << rc;
        // The number follows two spaces, and the text must match exactly. Both messages are tested
        // for each result, so a run that logs success and failure together fails.
        EXPECT_EQ(logged("Something happened during " + std::string(HMI_SESSION_KIOSK_RELOAD) + "  " +
                         std::to_string(rc)),
                  rc != 0)
            << rc;
    }
}

// ---- Event reach ------------------------------------------------------------------------

struct ReachRow {
    const char* label;
    E_Hmi_Session_event event;
    T_Hmi_item_id on;  // a page the event reaches (e_no_item: home)
    T_Hmi_item_id off; // a page it does not reach; e_no_item: every page is reached
    // The flag found in the session afterwards. It can differ from the event raised: an alarm page
    // update is stored as an alarm page request.
    E_Hmi_Session_event flag;
};
void PrintTo(const ReachRow& r, std::ostream* os) {
    *os << row_name(r.label);
}

// The page that is not reached is often a close neighbour, to show how narrow the match is: the
// redox shock page does not take the chlorine stop, and e_menu_backwash does not take the stop
// meant for e_menu_backwash_1.
const ReachRow c_reach_rows[] = {
    {"pH dosing", e_hmi_event_stop_man_dos_ph, e_menu_manual_dos_ph_1, e_menu_manual_dos_cl_1,
     e_hmi_event_stop_man_dos_ph},
    {"pH pump test", e_hmi_event_stop_man_dos_ph, e_menu_pump_test_ph_1, e_menu_config_ph,
     e_hmi_event_stop_man_dos_ph},
    {"redox bromine test", e_hmi_event_stop_man_dos_mv, e_menu_pump_test_mv_br_1, e_menu_manual_dos_ph_1,
     e_hmi_event_stop_man_dos_mv},
    {"redox shock", e_hmi_event_stop_man_dos_mv, e_menu_shock_chlorination_mv_1,
     e_menu_shock_chlorination_cl_1, e_hmi_event_stop_man_dos_mv},
    {"chlorine shock", e_hmi_event_stop_man_dos_cl, e_menu_shock_chlorination_cl_1,
     e_menu_shock_chlorination_mv_1, e_hmi_event_stop_man_dos_cl},
    {"oxygen test", e_hmi_event_stop_man_dos_o2, e_menu_pump_test_o2_1, e_menu_pump_test_ph_1,
     e_hmi_event_stop_man_dos_o2},
    {"backwash", e_hmi_event_stop_backwash, e_menu_backwash_1, e_menu_backwash, e_hmi_event_stop_backwash},
    {"no more alarms", e_hmi_event_no_more_alarms, e_menu_alarms, e_menu_messages,
     e_hmi_event_no_more_alarms},
    {"alarm page request", e_hmi_event_alarm_page_request, e_menu_config_ph, e_no_item,
     e_hmi_event_alarm_page_request},
    {"alarm page update", e_hmi_event_alarm_page_update, e_menu_alarms, e_menu_messages,
     e_hmi_event_alarm_page_request},
    {"output 1 timer", e_hmi_out1_menu_timer, e_menu_config_ph, e_no_item, e_hmi_out1_menu_timer},
    {"output 10 timer", e_hmi_out10_menu_timer, e_menu_messages, e_no_item, e_hmi_out10_menu_timer},
    {"background", e_hmi_event_refresh_background, e_menu_alarms, e_no_item, e_hmi_event_refresh_background},
    {"download", e_hmi_event_remove_download, e_menu_config_ph, e_no_item, e_hmi_event_remove_download},
    {"home box", e_hmi_event_update_home_menu, HOME, e_menu_alarms, e_hmi_event_update_home_menu},
};

class Reach : public Requests, public ::testing::WithParamInterface<ReachRow> {};

TEST_P(Reach, FlagsOfTheSessionsItReaches) {
    const ReachRow& row = GetParam();
    show(1, row.on == HOME ? home(1) : row.on);
    if (row.off != e_no_item)
        show(2, row.off == HOME ? home(2) : row.off);
    else
        show(2, e_menu_graph_export);
    Hmi_Session_terminate(0); // a free slot gets nothing
    Hmi_Session_set_event(row.event);
    // Goes through all flags and not just the expected one, so an event that sets a second flag
    // fails. Session 2 must have the flag exactly when the row names no unreached page.
    for (int e = 0; e < HMI_SESSION_EVENTS; e++) {
        const auto ev = static_cast<E_Hmi_Session_event>(e);
        EXPECT_EQ(Hmi_Session_get_event(1, ev), e == row.flag) << e;
        EXPECT_EQ(Hmi_Session_get_event(2, ev), e == row.flag && row.off == e_no_item) << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Reach, ::testing::ValuesIn(c_reach_rows),
                         [](const auto& p) { return row_name(p.param.label); });

// These events leave no trace for a later poll. The menu timeout is among them: its flag comes
// from the timeout check, so raising the event from outside must not send a session home.
TEST_F(Requests, EventsThatSetNoFlag) {
    for (E_Hmi_Session_event e :
         {e_hmi_event_menu_timeout, e_hmi_event_summer_to_winter_time, e_hmi_event_winter_to_summer_time,
          e_hmi_event_alarm_flash_request, e_hmi_event_alarm_sound_request}) {
        Hmi_Session_set_event(e);
        for (s16_t id : {0, 1, 2})
            for (int f = 0; f < HMI_SESSION_EVENTS; f++)
                EXPECT_FALSE(Hmi_Session_get_event(id, static_cast<E_Hmi_Session_event>(f))) << e << " " << f;
    }
}

TEST_F(Requests, AlarmFlashAndSoundStartWithoutAPoll) {
    // The panel is in a settings menu, where the alarm page is held back.
    show(0, e_menu_config_ph);
    Hmi_Session_set_event(e_hmi_event_alarm_flash_request);
    Hmi_Session_set_event(e_hmi_event_alarm_sound_request);
    // Both requests have to act inside Hmi_Session_set_event. There is no poll in this test, so
    // anything put off until then would show up here as a missing flash or a silent buzzer.
    EXPECT_TRUE(Hmi_Session_get_backlight().flash_active);
    T_iop_d_out buzzer{};
    iop_d_out_get_status(e_iop_d_out_buzzer, &buzzer);
    EXPECT_EQ(buzzer.main_mode, e_val_mode_dos_pulse);
    // One touch ends both the flashing and the buzzer.
    Hmi_Session_touch();
    EXPECT_FALSE(Hmi_Session_get_backlight().flash_active);
    iop_d_out_get_status(e_iop_d_out_buzzer, &buzzer);
    EXPECT_EQ(buzzer.main_mode, e_val_mode_off);
}

// The page request is stored in all three sessions, but only session 1 is on the alarm list when
// the alarms end. The request must vanish everywhere, or the other two would later be sent to an
// empty list, while session 1 is taken home.
TEST_F(Requests, NoMoreAlarmsWithdrawsPendingAlarmPages) {
    Hmi_Session_set_event(e_hmi_event_alarm_page_request);
    show(1, e_menu_alarms);
    Hmi_Session_set_event(e_hmi_event_no_more_alarms);
    for (s16_t id : {0, 1, 2})
        EXPECT_FALSE(Hmi_Session_get_event(id, e_hmi_event_alarm_page_request)) << id;
    EXPECT_EQ(poll(1).menu.id, home(1));
}

// Session 2 serves as the control: starting slot 1 again clears that slot's events and leaves
// those of the others pending.
TEST_F(Requests, NewSessionInASlotInheritsNoEvents) {
    Hmi_Session_set_event(e_hmi_event_alarm_page_request);
    Hmi_Session_terminate(1);
    ASSERT_EQ(Hmi_Session_start(1, e_session_wan, "192.0.2.1"), e_err_ok);
    EXPECT_FALSE(Hmi_Session_get_event(1, e_hmi_event_alarm_page_request));
    EXPECT_TRUE(Hmi_Session_get_event(2, e_hmi_event_alarm_page_request));
}

// ---- Timeouts ---------------------------------------------------------------------------

struct TimeoutRow {
    const char* label;
    T_Hmi_item_id menu; // e_no_item: home
    int units;
    bool times_out;
};
void PrintTo(const TimeoutRow& r, std::ostream* os) {
    *os << row_name(r.label);
}

// A menu may stand for 6000 units and times out with the 6001st. The first two rows fix that
// limit; the exempt pages are tested at 6001, the first value at which an ordinary menu would have
// gone.
const TimeoutRow c_timeout_rows[] = {
    {"settings menu at 6000", e_menu_config_ph, 6000, false},
    {"settings menu at 6001", e_menu_config_ph, 6001, true},
    {"home menu", HOME, 6001, false},
    {"alarm list", e_menu_alarms, 6001, false},
    {"message list", e_menu_messages, 6001, false},
    {"pH calibration step", e_menu_cal_ph_2_lower, 6001, false},
    {"redox calibration step", e_menu_cal_mv_1, 6001, false},
    {"temperature 3 calibration step", e_menu_cal_t3_1, 6001, false},
    {"bromine calibration step", e_menu_cal_br_1, 6001, false},
    {"calibration overview", e_menu_cal_mv, 6001, true},
    {"running pH dosing", e_menu_manual_dos_ph_1, 6001, false},
    {"running oxygen dosing", e_menu_manual_dos_o2_1, 6001, false},
    {"pump test", e_menu_pump_test_ph_1, 6001, true},
    {"first test menu", e_menu_test_main, 6001, false},
    {"last test menu", e_menu_test_config, 6001, false},
    {"dosing test page", e_menu_dos_test_ph, 6001, true},
    {"commissioning menu", e_menu_init_mv, 6001, false},
    {"graph page", e_graph_menu_vr3_combined, 6001, false},
};

class MenuTimeout : public Requests, public ::testing::WithParamInterface<TimeoutRow> {};

TEST_P(MenuTimeout, AtTheBoundary) {
    const TimeoutRow& row = GetParam();
    show(1, row.menu == HOME ? home(1) : row.menu);
    // Stops one unit short first. For a row of 6001 this checks 6000 units without an event, and
    // the last unit then has to bring it, so firing too early fails as well as firing too late.
    advance_units(row.units - 1);
    EXPECT_FALSE(Hmi_Session_get_event(1, e_hmi_event_menu_timeout));
    advance_units(1);
    EXPECT_EQ(Hmi_Session_get_event(1, e_hmi_event_menu_timeout), row.times_out);
    if (row.times_out) {
        // The flag alone is not enough: the poll must also turn it into a way back to the home
        // menu.
        EXPECT_EQ(poll(1).menu.id, home(1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MenuTimeout, ::testing::ValuesIn(c_timeout_rows),
                         [](const auto& p) { return row_name(p.param.label); });

// Two threads run the check, so the count must depend on the clock. If each call counted as a
// unit, two calls per unit would end the menu at unit 3001 instead of 6001.
TEST_F(Requests, TimeoutsCountTimeNotCallers) {
    show(1, e_menu_config_ph);
    for (int unit = 1; unit <= 6001; unit++) {
        now_ms += HMI_SESSION_TIMEOUT_UNIT_MS;
        Hmi_Session_check_menu_and_login_timeout(); // the control thread
        Hmi_Session_check_menu_and_login_timeout(); // the session thread
        // ASSERT rather than EXPECT, so a wrong count stops at the first bad unit and does not
        // report thousands of them.
        ASSERT_EQ(Hmi_Session_get_event(1, e_hmi_event_menu_timeout), unit == 6001) << unit;
    }
}

TEST_F(Requests, GateCallRestartsTheTimeouts) {
    show(1, e_menu_config_ph);
    Hmi_Session_set_current_user_level(1, e_enum_val_user_level_3);
    // 6000 units is the last moment at which the menu still stands, but it is well past the 2666
    // units a login lasts. The gate call starts the menu time again; without it the page would
    // have waited 12000 units by the second check.
    advance_units(6000);
    go(1, e_menu_config_ph);
    advance_units(6000);
    EXPECT_FALSE(Hmi_Session_get_event(1, e_hmi_event_menu_timeout));
    E_Hmi_Enum_value_id level{};
    Hmi_Session_get_current_user_level(1, &level);
    EXPECT_EQ(level, e_enum_val_user_level_0); // 6000 units without a gate call
}

TEST_F(Requests, LoginFallsBackToLevelZero) {
    Hmi_Session_set_current_user_level(1, e_enum_val_user_level_3);
    // A raised level lasts 2666 units and falls with the next one, so the two steps of 2666 and 1
    // sit on either side of the limit.
    advance_units(2666);
    E_Hmi_Enum_value_id level{};
    Hmi_Session_get_current_user_level(1, &level);
    EXPECT_EQ(level, e_enum_val_user_level_3);
    advance_units(1);
    Hmi_Session_get_current_user_level(1, &level);
    EXPECT_EQ(level, e_enum_val_user_level_0);
    EXPECT_EQ(shown(1), home(1)); // the page stays
    // At level 0 the counter stands still: a later unlock gets its full time.
    advance_units(2000);
    // If the 2000 units spent at level 0 had been counted, the total below would be 4666 and the
    // new login would already have ended. Level 2 surviving all 2666 units shows that its time
    // starts with the unlock.
    Hmi_Session_set_current_user_level(1, e_enum_val_user_level_2);
    advance_units(2666);
    Hmi_Session_get_current_user_level(1, &level);
    EXPECT_EQ(level, e_enum_val_user_level_2);
}

TEST_F(Requests, ForgottenTestPageTimesOutAndHandsBackTheOutputs) {
    // A browser session is used on purpose: a test page holds back the controller whichever
    // session shows it, so a page left open in a browser must be able to time out.
    show(2, e_menu_test_overview);
    EXPECT_TRUE(Hmi_Session_control_blocked());
    EXPECT_TRUE(Hmi_Session_test_running());
    advance_units(6000);
    EXPECT_TRUE(Hmi_Session_control_blocked());
    // No output may be touched while the page is still in control; the 6000 units passed so far
    // are the last allowed ones.
    EXPECT_TRUE(effects.empty());
    // The timeouts ran while blocked; the timed-out page blocks no more.
    advance_units(1);
    // The page is still the session's current menu here, as the session has not been polled yet.
    // The block must end with the timeout itself and not wait for the browser to come back and go
    // home.
    EXPECT_FALSE(Hmi_Session_control_blocked());
    EXPECT_FALSE(Hmi_Session_test_running());
    EXPECT_EQ(effects, std::vector<std::string>{"outputs off"});
    EXPECT_FALSE(Hmi_Session_control_blocked());
    EXPECT_EQ(effects.size(), 1u); // once, at the end of the block
    EXPECT_EQ(poll(2).menu.id, home(2));
}

TEST_F(Requests, LeavingATestPageSwitchesItsOutputsOff) {
    struct Row {
        T_Hmi_item_id page;
        // Blocking and testing are separate answers: the dosing test pages hold back the
        // controller without counting as a running test, the test overview does both, and the main
        // test menu does neither.
        bool blocks;
        bool test;
    };
    for (const Row& r : {Row{e_menu_dos_test_ph, true, false}, Row{e_menu_dos_test_cl, true, false},
                         Row{e_menu_test_overview, true, true}, Row{e_menu_test_main, false, false}}) {
        show(1, r.page);
        EXPECT_EQ(Hmi_Session_control_blocked(), r.blocks) << r.page;
        EXPECT_EQ(Hmi_Session_test_running(), r.test) << r.page;
        // Clears what the checks above may have caused, so that the effects compared below belong
        // to leaving the page.
        effects.clear();
        // Set off beforehand, so that finding the LED on afterwards proves that leaving the page
        // restored it. For the page that does not block, the LED must stay off, which shows that
        // ordinary menus leave the outputs alone.
        iop_d_out_set_off(e_iop_d_out_led); // as the relay test may leave it
        go(1, home(1));
        EXPECT_EQ(effects, r.blocks ? std::vector<std::string>{"outputs off"} : std::vector<std::string>{})
            << r.page;
        T_iop_d_out led{};
        iop_d_out_get_status(e_iop_d_out_led, &led);
        EXPECT_EQ(led.main_mode, r.blocks ? e_val_mode_on : e_val_mode_off) << r.page;
        EXPECT_FALSE(Hmi_Session_control_blocked());
    }
}

TEST_F(Requests, HotkeysRefusedDuringTouchCalibration) {
    // The calibration's input page stands in the session as its current menu.
    const T_Hmi_item input = {e_menu_touch_calibration, e_item_type_tscalib_input, e_param_class_no_parameter,
                              0};
    // Allowed before the input page is set, so the refusal below comes from that page and not from
    // the session. The browser session keeps its hotkeys, as the answer depends on the session
    // asked about.
    EXPECT_TRUE(Hmi_Session_allow_hotkey(0));
    ASSERT_EQ(Hmi_Session_set_current_menu(0, &input), e_err_ok);
    EXPECT_FALSE(Hmi_Session_allow_hotkey(0));
    EXPECT_TRUE(Hmi_Session_allow_hotkey(1));
}

// ---- Sequences --------------------------------------------------------------------------

struct SequenceRow {
    const char* label;
    T_Hmi_item_id step;
    s16_t action;
    // Settings in place when the step is left, and the starting point for the ones expected
    // afterwards.
    std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> before = {};
    // Goes into true_condition, the one condition that holds during the row.
    u16_t condition = 0;
    std::vector<std::string> effects = {};
    // Only the settings that change; the test lays them over the ones in before.
    std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> after = {};
    // The pop-up the step must post. With e_no_item the next gate call must not lead to a pop-up.
    T_Hmi_item_id popup = e_no_item;
    // Result expected from leaving the step. The calibration rows expect 3 because the test makes
    // all calibrations return 3, so the code has to be passed on unchanged.
    err_code_t rc = 0;
};
void PrintTo(const SequenceRow& r, std::ostream* os) {
    *os << row_name(r.label);
}

// The three ways to leave a step. StepOutsideASequenceDoesNothing expects the next number, 3, to
// be refused with e_err_range.
constexpr s16_t ABORT = 0, APPLY = 1, NEXT = 2;

// Three rules are easy to miss here. Aborting e_menu_default_set takes the activation back to no,
// while aborting e_menu_default_reset leaves it at yes. The pool step applies its configuration on
// abort, next and apply alike, each shown by one row. An unlisted language gets the European
// default set.
const SequenceRow c_sequence_rows[] = {
    {"pH one point applied", e_menu_cal_ph_1, APPLY, {}, 0, {"cal 0"}, {}, e_popup_ph_cal_error_one_point, 3},
    {"pH one point aborted", e_menu_cal_ph_1, ABORT, {}, 0, {}, {}, e_no_item, 0},
    {"pH lower point next",
     e_menu_cal_ph_2_lower,
     NEXT,
     {},
     0,
     {"cal 2"},
     {},
     e_popup_ph_cal_error_one_point,
     3},
    {"redox step", e_menu_cal_mv_1, APPLY, {}, 0, {"cal 6"}, {}, e_popup_ph_cal_error_one_point, 3},
    {"temperature 2 step", e_menu_cal_t2_1, NEXT, {}, 0, {"cal 8"}, {}, e_popup_ph_cal_error_one_point, 3},
    {"total chlorine step", e_menu_cal_clt, APPLY, {}, 0, {"cal 10"}, {}, e_popup_ph_cal_error_one_point, 3},
    {"balance tank step",
     e_menu_btc_cal_input,
     APPLY,
     {},
     0,
     {"cal 11"},
     {},
     e_popup_ph_cal_error_one_point,
     3},
    {"factory calibration 3",
     static_cast<T_Hmi_item_id>(e_menu_test_hwcal_1 + 2),
     APPLY,
     {},
     0,
     {"cal 14"},
     {},
     e_popup_ph_cal_error_one_point,
     3},
    {"default set left by abort",
     e_menu_default_set,
     ABORT,
     {{e_enum_default_activate, e_enum_val_yes}},
     0,
     {},
     {{e_enum_default_activate, e_enum_val_no}}},
    {"factory reset applied",
     e_menu_default_reset,
     APPLY,
     {{e_enum_default_activate, e_enum_val_yes}},
     0,
     {"factory reset"},
     {{e_enum_default_activate, e_enum_val_no}},
     e_popup_default_reset_done},
    {"factory reset not confirmed",
     e_menu_default_reset,
     APPLY,
     {{e_enum_default_activate, e_enum_val_no}},
     0,
     {},
     {{e_enum_default_activate, e_enum_val_no}}},
    {"factory reset aborted",
     e_menu_default_reset,
     ABORT,
     {{e_enum_default_activate, e_enum_val_yes}},
     0,
     {},
     {{e_enum_default_activate, e_enum_val_yes}}},
    {"French language",
     e_menu_init_language,
     NEXT,
     {{e_enum_language, e_enum_val_francais}},
     0,
     {},
     {{e_enum_default_set, e_enum_val_default_france}}},
    {"Spanish language",
     e_menu_init_language,
     APPLY,
     {{e_enum_language, e_enum_val_espanol}},
     0,
     {},
     {{e_enum_default_set, e_enum_val_default_espana}}},
    {"other language",
     e_menu_init_language,
     NEXT,
     {{e_enum_language, e_enum_val_min}},
     0,
     {},
     {{e_enum_default_set, e_enum_val_default_euro}}},
    {"language aborted", e_menu_init_language, ABORT, {{e_enum_language, e_enum_val_francais}}, 0, {}, {}},
    {"pool with redox control", e_menu_init_pool, ABORT, {}, e_c_mv_ctrl, {"config ph", "config mv"}},
    {"pool with bromine", e_menu_init_pool, NEXT, {}, e_c_br, {"config ph", "config br"}},
    {"pool with chlorine", e_menu_init_pool, APPLY, {}, 0, {"config ph", "config cl"}},
    {"chlorine commissioning",
     e_menu_init_cl,
     NEXT,
     {},
     0,
     {},
     {{e_enum_ph_op_mode, e_enum_val_auto}, {e_enum_cl_op_mode, e_enum_val_auto}}},
    {"oxygen commissioning",
     e_menu_init_o2,
     APPLY,
     {},
     0,
     {},
     {{e_enum_ph_op_mode, e_enum_val_auto}, {e_enum_o2_op_mode, e_enum_val_auto}}},
    {"bromine commissioning aborted", e_menu_init_br, ABORT, {}, 0, {}, {}},
};

class Sequence : public Requests, public ::testing::WithParamInterface<SequenceRow> {};

TEST_P(Sequence, StepLeft) {
    const SequenceRow& row = GetParam();
    settings = row.before;
    true_condition = row.condition;
    // A failing calibration with a pop-up is prepared for each row, even those that calibrate
    // nothing. Those rows must return 0 and show no pop-up, which proves that they did not reach a
    // calibration.
    cal_rc = 3;
    cal_popup = e_popup_ph_cal_error_one_point;
    // A step counts only while the session shows a sequence, so one is put up first. The same
    // sequence serves all rows; the step set below decides what happens.
    show(1, e_sequence_init);
    const T_Hmi_item step = M(row.step);
    Hmi_Session_set_menu_in_sequence(1, &step);
    EXPECT_EQ(Hmi_Session_menu_in_sequence_done(1, row.action), row.rc);
    EXPECT_EQ(effects, row.effects);
    // The complete map is compared, so a step that writes a setting it should leave alone fails
    // too. Leaving e_menu_init_cl, for example, must add exactly the two operating modes.
    std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> want = row.before;
    for (const auto& [id, value] : row.after)
        want[id] = value;
    EXPECT_EQ(settings, want);
    // A posted pop-up is what the next gate call shows.
    const T_Hmi_item_id next = go(1, e_menu_alarms);
    // The alarm list was asked for, so getting the pop-up instead proves that it was posted.
    // Without one, any menu that is not a pop-up will do.
    if (row.popup != e_no_item)
        EXPECT_EQ(next, row.popup);
    else
        EXPECT_NE(M(next).type, e_item_type_popup_menu);
}

INSTANTIATE_TEST_SUITE_P(Rows, Sequence, ::testing::ValuesIn(c_sequence_rows),
                         [](const auto& p) { return row_name(p.param.label); });

TEST_F(Requests, StepOutsideASequenceDoesNothing) {
    show(1, e_menu_config_ph);
    const T_Hmi_item step = M(e_menu_cal_ph_1);
    Hmi_Session_set_menu_in_sequence(1, &step);
    // The step is known to the session, but its page is a settings menu. The call succeeds and the
    // calibration must not run.
    EXPECT_EQ(Hmi_Session_menu_in_sequence_done(1, APPLY), e_err_ok);
    EXPECT_TRUE(effects.empty());
    // The action is checked even outside a sequence, so a bad number is an error here and not a
    // silent success.
    EXPECT_EQ(Hmi_Session_menu_in_sequence_done(1, 3), e_err_range);
}

TEST_F(Requests, CommissioningRunsUntilThePanelEndsIt) {
    settings[e_enum_commissioning_mode] = e_enum_val_on;
    Hmi_Session_check_commissioning();
    // The check only posts the request. The sequence counts as active once the panel's poll has
    // handed it out, two lines further down; a browser's poll in between neither gets it nor uses
    // it up.
    EXPECT_FALSE(Hmi_Session_init_sequence_active());
    EXPECT_EQ(poll(1).type, NOTHING); // the panel's
    EXPECT_EQ(poll(0).menu.id, e_sequence_init);
    EXPECT_TRUE(Hmi_Session_init_sequence_active());
    // No menu times out meanwhile.
    show(1, e_menu_config_ph);
    // This would end a settings menu at any other time, as the limit is 6000 units.
    advance_units(6001);
    EXPECT_FALSE(Hmi_Session_get_event(1, e_hmi_event_menu_timeout));
    // A browser's abort or apply, and the panel's next, leave it running.
    for (s16_t id : {1, 2}) {
        show(id, e_sequence_init);
        Hmi_Session_menu_in_sequence_done(id, ABORT);
        Hmi_Session_menu_in_sequence_done(id, APPLY);
    }
    show(0, e_sequence_init);
    // Next moves on inside the sequence, so neither the active state nor the stored mode may
    // change.
    Hmi_Session_menu_in_sequence_done(0, NEXT);
    EXPECT_TRUE(Hmi_Session_init_sequence_active());
    EXPECT_EQ(settings[e_enum_commissioning_mode], e_enum_val_on);
    // Apply on the panel ends it and stores the mode as off, so a later check does not start
    // commissioning again.
    Hmi_Session_menu_in_sequence_done(0, APPLY);
    EXPECT_FALSE(Hmi_Session_init_sequence_active());
    EXPECT_EQ(settings[e_enum_commissioning_mode], e_enum_val_off);
    EXPECT_EQ(poll(0).type, NOTHING); // requested once
}

TEST_F(Requests, NoCommissioningWhenItsModeIsOff) {
    settings[e_enum_commissioning_mode] = e_enum_val_off;
    Hmi_Session_check_commissioning();
    EXPECT_EQ(poll(0).type, NOTHING);
    EXPECT_FALSE(Hmi_Session_init_sequence_active());
}

// ---- Uploads and downloads ---------------------------------------------------------------

struct ImageRow {
    // The stored choice of the slot to replace. A choice that names neither slot 2 nor slot 3
    // falls to slot 1, which the row with e_enum_val_min shows.
    E_Hmi_Enum_value_id choice;
    // The text item that takes the name of the uploaded file.
    T_Hmi_item_id text;
    // The background setting under which this slot is the picture on display.
    E_Hmi_Enum_value_id background;
};

TEST_F(Requests, UploadedImageNamesItsSlot) {
    for (const ImageRow& r : {ImageRow{e_enum_val_user_image_2, e_text_my_image_2, e_enum_val_bg_8},
                              ImageRow{e_enum_val_user_image_3, e_text_my_image_3, e_enum_val_bg_9},
                              ImageRow{e_enum_val_min, e_text_my_image_1, e_enum_val_bg_7}}) {
        // The name is stored either way, but the sessions are told to refresh only if the replaced
        // picture is the one in use. Session 2 is checked although session 1 uploads, since the
        // event is meant for all.
        for (bool in_use : {false, true}) {
            texts.clear();
            settings[e_enum_user_image_to_be_replaced] = r.choice;
            settings[e_enum_background] = in_use ? r.background : e_enum_val_min;
            Hmi_Session_set_upload_filename(1, "/media/mmcp3/config/webgui/backgrounds/bg.jpg", "jpg", 300,
                                            e_upload_id_bg_image);
            EXPECT_EQ(Hmi_Session_set_src_upload_filename("pool.jpg"), e_err_ok);
            EXPECT_EQ(texts, (std::map<T_Hmi_item_id, std::string>{{r.text, "pool.jpg"}})) << r.text;
            EXPECT_EQ(Hmi_Session_get_event(2, e_hmi_event_refresh_background), in_use) << r.text;
            // A refresh event raised in this round would still be pending in the next and spoil
            // its check, so the sessions are started anew. Session 0 is not needed in this test.
            Hmi_Session_init();
            Hmi_Session_start(1, e_session_lan, "10.0.0.9");
            Hmi_Session_start(2, e_session_lan, "10.0.0.9");
        }
    }
}

TEST_F(Requests, UploadFileNameIsCutAndOnlyForImages) {
    // A configuration upload has no image slot, so its file name must not end up in any text.
    Hmi_Session_set_upload_filename(1, "/media/mmcp3/syscfg_upload/set.bk5", "bk5", 300, e_upload_id_syscfg);
    Hmi_Session_set_src_upload_filename("set.bk5");
    EXPECT_TRUE(texts.empty());
    Hmi_Session_set_upload_filename(1, "/media/mmcp3/config/webgui/backgrounds/bg7.jpg", "jpg", 300,
                                    e_upload_id_bg_image);
    // 98 letters, one character of two bytes and 28 more letters. A cut after 99 bytes would keep
    // the first half of that character, so the name has to end before it, at 98. No slot is
    // chosen, so it goes to image 1.
    const std::string name = std::string(98, 'a') + "\xc3\xa4" + std::string(28, 'b'); // 128 bytes
    Hmi_Session_set_src_upload_filename(name.c_str());
    EXPECT_EQ(texts[e_text_my_image_1], std::string(98, 'a')); // never inside the two-byte character
}

struct UploadRow {
    const char* label;
    E_Hmi_Session_upload_id kind;
    // Result reported for the upload: 0 means success, and 255 stands here for a failed one.
    err_code_t result;
    E_Hmi_request_type type;
    boolean_t refresh;
    // Whether the uploaded configuration is to be read in, seen through the recorded "import".
    bool import;
};

TEST_F(Requests, UploadDone) {
    for (const UploadRow& r :
         {UploadRow{"image", e_upload_id_bg_image, 0, REMOVE, TRUE, false},
          UploadRow{"configuration", e_upload_id_syscfg, 0, REMOVE, TRUE, true},
          UploadRow{"failed configuration", e_upload_id_syscfg, 255, REMOVE, TRUE, false},
          UploadRow{"none pending", e_upload_id_none, 0, NOTHING, FALSE, false}}) {
        effects.clear();
        if (r.kind != e_upload_id_none)
            Hmi_Session_set_upload_filename(1, "/tmp/x", "x", 300, r.kind);
        T_Hmi_request req{};
        // A failed configuration still closes the upload page and refreshes, but must not be
        // imported. With no upload pending the call succeeds and asks for nothing.
        EXPECT_EQ(Hmi_Session_upload_done(1, r.result, &req), e_err_ok);
        EXPECT_EQ(req.type, r.type) << r.label;
        EXPECT_EQ(req.refresh_background, r.refresh) << r.label;
        EXPECT_EQ(effects, r.import ? std::vector<std::string>{"import"} : std::vector<std::string>{})
            << r.label;
        // The upload is over whatever its result, so a second report for it would find nothing to
        // do.
        EXPECT_EQ(Hmi_Session_get_upload_id(1), e_upload_id_none) << r.label;
    }
    // Another session's upload is not ended by this one.
    effects.clear();
    // The upload belongs to session 2 and session 1 reports the end. Nothing may be imported, and
    // the upload must stay pending for its owner.
    Hmi_Session_set_upload_filename(2, "/tmp/x", "x", 300, e_upload_id_syscfg);
    T_Hmi_request req{};
    Hmi_Session_upload_done(1, 0, &req);
    EXPECT_EQ(req.type, NOTHING);
    EXPECT_EQ(Hmi_Session_get_upload_id(2), e_upload_id_syscfg);
    EXPECT_TRUE(effects.empty());
}

TEST_F(Requests, DownloadDoneSendsTheDownloadPagesBack) {
    show(1, e_menu_download_graphs);
    show(2, e_menu_download_config);
    T_Hmi_request req{};
    // The request for the download pages is raised by a browser's report only; the panel's report
    // leaves both browsers where they are.
    EXPECT_EQ(Hmi_Session_download_done(0, 0, &req), e_err_ok); // the panel's own page: nothing
    EXPECT_FALSE(Hmi_Session_get_event(1, e_hmi_event_remove_download));
    // One report sends back both browsers, each to the menu its own download page came from. The
    // caller's answer is empty, as the way back comes with the next poll.
    EXPECT_EQ(Hmi_Session_download_done(1, 0, &req), e_err_ok);
    EXPECT_EQ(req.type, NOTHING);
    EXPECT_EQ(poll(1).menu.id, e_menu_graph_export);
    EXPECT_EQ(poll(2).menu.id, e_menu_data_import_export_config);
}

// ---- The kiosk reload through the board's killall ---------------------------------------

namespace fs = std::filesystem;

// Runs the reload for real: a temporary board root holds the panel script and its log, and the
// command goes through the real command runner. What the panel did is read from its log, what the
// session made of the result from the recorded messages.
class KioskReload : public Requests {
  protected:
    void SetUp() override {
        // A writable array and not a pointer to a literal, because mkdtemp puts the finished name
        // into it.
        char pattern[] = "/tmp/corvanta-kiosk-XXXXXX";
        root = mkdtemp(pattern);
        const std::string cmd = std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root + " >/dev/null";
        // If this fails, the test body is skipped but TearDown still runs; panel is then -1, so
        // nothing is signalled.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Set before the common SetUp starts the sessions, so whatever looks up the board root
        // from then on finds the temporary one.
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Requests::SetUp();
        T_Hmi_Session_request_links real{};
        // Replaces the recording links set a moment ago by the common SetUp. The rest of the
        // structure is left empty, so here the command runs for real and commands stays empty.
        real.run_command = system_run_command;
        Hmi_Session_set_request_links(&real);
    }
    void TearDown() override {
        // The panel goes first, since it works in the directory that is removed below.
        stop_panel();
        Requests::TearDown();
        // The variable belongs to the process, so left in place it would point later tests to a
        // directory that no longer exists.
        unsetenv("CORVANTA_ROOT");
        std::error_code ignored;
        // With an error code the removal does not throw, so leftovers cannot turn a passed test
        // into a failed one.
        fs::remove_all(root, ignored);
    }
    void start_panel() {
        panel = fork();
        if (panel == 0) {
            // The child replaces itself with the shell running the panel script, so the process id
            // kept in panel is that of the panel.
            const std::string exe = root + "/bin/ssv-web-panel";
            execl("/bin/sh", "sh", exe.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit ends the child at once, without the exit handlers
            // and buffered output it shares with the test process.
            _exit(127);
        }
        // The process id file is the sign that the panel is up. A reload sent right after the fork
        // could arrive before the script is there to take it.
        wait_for([&] { return fs::exists(root + "/var/run/ssv-web-panel.pid"); });
    }
    void stop_panel() {
        // The guard matters: kill with -1 would signal all processes the user may reach, and with
        // 0 the test's own group. Resetting to -1 also lets TearDown call this again after the
        // test has stopped the panel itself.
        if (panel > 0) {
            kill(panel, SIGTERM);
            // Waits until the child is really gone, so the next reload cannot still find it.
            waitpid(panel, nullptr, 0);
            panel = -1;
        }
    }
    // Counts the lines that are exactly "reload". A log that does not exist yet reads as empty and
    // gives 0.
    int reloads() const {
        std::ifstream in(root + "/var/log/panel.log");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line == "reload";
        return n;
    }
    template <typename F> static bool wait_for(F ready) {
        // Up to 500 tries with 10 ms between them, so about 5 seconds at most; it returns as soon
        // as the condition holds.
        for (int i = 0; i < 500; i++) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string root;
    // -1 means that no panel is running.
    pid_t panel = -1;
};

TEST_F(KioskReload, PanelReloadsAndAMissingPanelIsLogged) {
    start_panel();
    Hmi_Session_set_event(e_hmi_event_refresh_background);
    EXPECT_EQ(poll(0).type, NOTHING);
    // The signal is handled by another process in its own time, so the log line may come after the
    // poll has returned. The success message needs no waiting, because it reports the command and
    // not the reload.
    EXPECT_TRUE(wait_for([&] { return reloads() == 1; }));
    EXPECT_TRUE(logged(std::string(HMI_SESSION_KIOSK_RELOAD) + " successful"));
    EXPECT_FALSE(logged("Something happened during"));
    // Without the panel the command fails, and that is what the log says.
    stop_panel();
    log.clear();
    Hmi_Session_set_event(e_hmi_event_refresh_background);
    poll(0);
    // The spaces on both sides pin the number to exactly 1, so 127 for a command that was not
    // found would fail here.
    EXPECT_TRUE(logged("Something happened during " + std::string(HMI_SESSION_KIOSK_RELOAD) + "  1  "));
    EXPECT_FALSE(logged("successful"));
    // Still the reload from the first half, so the count shows that no panel took the second
    // signal.
    EXPECT_EQ(reloads(), 1);
}

} // namespace
