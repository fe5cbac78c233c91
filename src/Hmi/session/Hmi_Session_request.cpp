// Requests, events and timeouts of the sessions.
//
// A poll answers the first rule that matches, in a fixed order; the event table says which
// sessions an event reaches when it is raised. The timeouts count elapsed time rather than
// calls, so the session thread keeps them running while a test page blocks the control
// thread, and a forgotten test page times out like any other menu and then no longer
// blocks. The alarm flashing and buzzer start when the alarm thread asks, not when the
// panel's browser next polls.
#include <algorithm>
#include <iterator>
#include <string>

#include "Hmi_Graph_Menu_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_slots.h"
#include "Hmi_Text_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "alarm_if.h"
#include "control_manual_if.h"
#include "iop_if.h"
#include "timer_if.h"

using namespace Hmi_Session_state;

namespace {

// The empty item that goes with a do-nothing answer, and the start value of menu reads whose
// result is not checked.
constexpr T_Hmi_item c_no_item = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};

// Process-wide requests; they serve the local panel (session 0) only.
boolean_t request_commissioning_sequence;
// Set when the panel's poll starts the sequence and cleared by Hmi_Session_menu_in_sequence_done.
// While it is set, no menu of any session times out.
boolean_t commissioning_sequence_active;
// The session that may end the sequence; -1 until the first one starts. It keeps its value after
// the end, so it means something only together with commissioning_sequence_active.
s16_t commissioning_session = -1;
boolean_t request_database_popup;
boolean_t request_settings_notice;
boolean_t request_remove_database_popup;
boolean_t request_graph;
boolean_t request_remove_graph;

// The tick up to which time has been counted. It moves on by whole units only, so the rest of a
// unit carries over to the next call.
u32_t timeouts_counted_at;
// The last result of Hmi_Session_control_blocked, kept to recognise the moment when the blocking
// ends.
boolean_t control_was_blocked;

// ---- Links ------------------------------------------------------------------------------

err_code_t no_calibration(s16_t, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    // Success without a pop-up: Hmi_Session_menu_in_sequence_done hands e_no_item on to
    // Hmi_Session_set_popup, which ignores it.
    return e_err_ok;
}

// Fits Hmi_Text_set_value to the link's signature. A pop-up that the setter asks for is dropped
// here; only the error code reaches the caller.
err_code_t set_text_value(s16_t session, T_Hmi_item_id id, const c8_t* text) {
    T_Hmi_item popup{};
    return Hmi_Text_set_value(session, id, text, &popup);
}

// Every entry is filled, so the code calls links without a null check. A new link needs a default
// here for the same reason.
const T_Hmi_Session_request_links c_default_links = {
    .ms_ticks = timer_get_ms_ticks,
    .run_command = system_run_command,
    .outputs_off = iop_d_out_set_all_off,
    .get_enum_value = Hmi_Enum_get_value_id,
    .set_enum_value = Hmi_Enum_set_value_id,
    .set_text = set_text_value,
    .condition = Config_check_condition,
    .alarm_status_generation = alarm_statusGeneration,
    .graph_menu_id = graph_menu_id,
    .graph_rebuild_needed = Hmi_Graph_rebuild_needed,
    .graph_reset_start = [](s16_t session) { Hmi_Graph_reset_start(session); },
    .syscfg_upload_done = [] { return e_err_ok; },
    .default_reset = Hmi_default_reset,
    .control_set_config_ph = control_set_config_ph,
    .control_set_config_mv = control_set_config_mv,
    .control_set_config_br = control_set_config_br,
    .control_set_config_cl = control_set_config_cl,
    .cal_ph_one_point = no_calibration,
    .cal_ph_two_point_1 = no_calibration,
    .cal_ph_two_point_2 = no_calibration,
    .cal_cl_one_point = no_calibration,
    .cal_cl_two_point_1 = no_calibration,
    .cal_cl_two_point_2 = no_calibration,
    .cal_mv_one_point = no_calibration,
    .cal_t1_one_point = no_calibration,
    .cal_t2_one_point = no_calibration,
    .cal_t3_one_point = no_calibration,
    .cal_clt_one_point = no_calibration,
    .cal_btc_one_point = no_calibration,
    .cal_hw_1 = no_calibration,
    .cal_hw_2 = no_calibration,
    .cal_hw_3 = no_calibration,
    .cal_hw_4 = no_calibration,
    .cal_hw_5 = no_calibration,
};
// The links in use, started as a copy of the defaults so that Hmi_Session_set_request_links can
// replace single entries and go back to the full set later.
T_Hmi_Session_request_links s_links = c_default_links;

// ---- Helpers ----------------------------------------------------------------------------

T_Hmi_item item_of(T_Hmi_item_id id) {
    // Cleared first because the result of the lookup is not checked. Only the type is taken from
    // it; the answer carries no parameter and page 0.
    T_Hmi_item item{};
    Hmi_Items_get_item(id, &item);
    return {id, item.type, e_param_class_no_parameter, 0};
}

// For an unknown id the getter supplies the first menu, so the result does not tell whether the
// session exists. Callers check the slot themselves where that matters.
T_Hmi_item current_menu(s16_t id) {
    T_Hmi_item m = c_no_item;
    Hmi_Session_get_current_menu(id, &m);
    return m;
}

T_Hmi_item home_menu(s16_t id) {
    T_Hmi_item m = c_no_item;
    Hmi_get_home_menu(id, &m);
    return m;
}

// A setting that cannot be read matches no value, so every caller takes its "not set" branch.
bool setting_is(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    return s_links.get_enum_value(id, &v) == e_err_ok && v == value;
}

template <size_t N> bool one_of(T_Hmi_item_id id, const T_Hmi_item_id (&ids)[N]) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Writes all three fields, so nothing of an earlier answer survives. With background left out it
// is FALSE.
void answer(T_Hmi_request* p, E_Hmi_request_type type, const T_Hmi_item& menu, boolean_t background = FALSE) {
    *p = {type, menu, background};
}

// A transition to a pop-up the model raised: the gate grants it when the page asks for it.
void answer_popup(s16_t id, T_Hmi_request* p, T_Hmi_item_id popup) {
    // The permission has to be there before the page asks the gate for the pop-up; without it the
    // gate would not grant the transition just answered.
    Hmi_Session_allow_popup(id, popup);
    answer(p, e_request_menu_transition, item_of(popup));
}

// ---- Event reach ------------------------------------------------------------------------

// The pages a stop event reaches, per event 0..4.
constexpr T_Hmi_item_id c_stop_ph_pages[] = {e_menu_manual_dos_ph_1, e_menu_pump_test_ph_1};
// One event covers both the chlorine and the bromine pages that dose by mV, as well as the mV
// shock chlorination.
constexpr T_Hmi_item_id c_stop_mv_pages[] = {e_menu_manual_dos_mv_cl_1, e_menu_pump_test_mv_cl_1,
                                             e_menu_shock_chlorination_mv_1, e_menu_manual_dos_mv_br_1,
                                             e_menu_pump_test_mv_br_1};
constexpr T_Hmi_item_id c_stop_cl_pages[] = {e_menu_manual_dos_cl_1, e_menu_pump_test_cl_1,
                                             e_menu_shock_chlorination_cl_1};
constexpr T_Hmi_item_id c_stop_o2_pages[] = {e_menu_manual_dos_o2_1, e_menu_pump_test_o2_1};
constexpr T_Hmi_item_id c_backwash_pages[] = {e_menu_backwash_1};
constexpr T_Hmi_item_id c_alarm_pages[] = {e_menu_alarms};

// The three menus of each universal output, for its menu timer event.
constexpr T_Hmi_item_id c_output_menus[10][3] = {
    {e_menu_out1, e_menu_out1_timer, e_menu_out1_context},
    {e_menu_out2, e_menu_out2_timer, e_menu_out2_context},
    {e_menu_out3, e_menu_out3_timer, e_menu_out3_context},
    {e_menu_out4, e_menu_out4_timer, e_menu_out4_context},
    {e_menu_out5, e_menu_out5_timer, e_menu_out5_context},
    {e_menu_out6, e_menu_out6_timer, e_menu_out6_context},
    {e_menu_out7, e_menu_out7_timer, e_menu_out7_context},
    {e_menu_out8, e_menu_out8_timer, e_menu_out8_context},
    {e_menu_out9, e_menu_out9_timer, e_menu_out9_context},
    {e_menu_out10, e_menu_out10_timer, e_menu_out10_context},
};

// How the receivers of an event are chosen: by no rule, every used slot, the sessions on one of
// the listed pages, or those on their own home menu.
enum E_reach { e_reach_nobody, e_reach_all, e_reach_pages, e_reach_home };

// One row of the reach table. pages and no_of_pages count only for e_reach_pages; the other kinds
// leave them null and 0.
struct T_event_reach {
    E_reach reach;
    const T_Hmi_item_id* pages;
    size_t no_of_pages;
    E_Hmi_Session_event flag; // the flag it sets (event 7 sets 6)
};

// Takes the array by reference so that its length comes from the type and cannot drift from the
// list.
template <size_t N> constexpr T_event_reach pages(const T_Hmi_item_id (&ids)[N], E_Hmi_Session_event flag) {
    return {e_reach_pages, ids, N, flag};
}
constexpr T_event_reach everyone(E_Hmi_Session_event flag) {
    return {e_reach_all, nullptr, 0, flag};
}
// Its flag lies one past the last event and must not be used as an index. That holds because
// reaches() returns false for this row before Hmi_Session_set_event touches the flag.
constexpr T_event_reach c_nobody = {e_reach_nobody, nullptr, 0, e_hmi_event_max};

// Indexed by the event number, so the rows must stand in the order of the enumeration. The row
// after the alarm page request sets that same flag, but only for sessions already on the alarm
// list, while the row before it reaches everyone.
const T_event_reach c_event_reach[e_hmi_event_max] = {
    pages(c_stop_ph_pages, e_hmi_event_stop_man_dos_ph),
    pages(c_stop_mv_pages, e_hmi_event_stop_man_dos_mv),
    pages(c_stop_cl_pages, e_hmi_event_stop_man_dos_cl),
    pages(c_stop_o2_pages, e_hmi_event_stop_man_dos_o2),
    pages(c_backwash_pages, e_hmi_event_stop_backwash),
    pages(c_alarm_pages, e_hmi_event_no_more_alarms),
    everyone(e_hmi_event_alarm_page_request),
    pages(c_alarm_pages, e_hmi_event_alarm_page_request),
    c_nobody, // flashing: started at once
    c_nobody, // sound: started at once
    c_nobody, // menu timeout: the timeouts' own
    c_nobody,
    c_nobody,
    everyone(e_hmi_out1_menu_timer),
    everyone(e_hmi_out2_menu_timer),
    everyone(e_hmi_out3_menu_timer),
    everyone(e_hmi_out4_menu_timer),
    everyone(e_hmi_out5_menu_timer),
    everyone(e_hmi_out6_menu_timer),
    everyone(e_hmi_out7_menu_timer),
    everyone(e_hmi_out8_menu_timer),
    everyone(e_hmi_out9_menu_timer),
    everyone(e_hmi_out10_menu_timer),
    everyone(e_hmi_event_refresh_background),
    everyone(e_hmi_event_remove_download),
    {e_reach_home, nullptr, 0, e_hmi_event_update_home_menu},
};

// Judged by the menu shown when the event is raised. A session that opens one of the pages
// afterwards does not get the flag from that event.
bool reaches(const T_event_reach& r, s16_t id) {
    const T_Hmi_item_id shown = current_menu(id).id;
    switch (r.reach) {
    case e_reach_all:
        return true;
    case e_reach_pages:
        return std::find(r.pages, r.pages + r.no_of_pages, shown) != r.pages + r.no_of_pages;
    case e_reach_home:
        return shown == home_menu(id).id;
    default:
        return false;
    }
}

// ---- Poll rules -------------------------------------------------------------------------

// The alarm list comes only to a session on a page where it interrupts no work.
bool alarm_page_granted(s16_t slot, const T_Hmi_item& shown) {
    // The request stays pending while the session is on a working page and is granted at the first
    // poll on an idle one. It is dropped earlier when Hmi_Session_set_event reports that there are
    // no more alarms.
    if (!Hmi_Session_event_status[slot][e_hmi_event_alarm_page_request])
        return false;
    // Graph, home, alarm list and message pages hold no input that a change of page could lose.
    const bool idle_page = shown.type == e_item_type_graph_menu || shown.type == e_item_type_home_menu ||
                           shown.id == e_menu_alarms || shown.id == e_menu_messages;
    if (!idle_page)
        return false;
    // Cleared only on the granting path; clearing it before the page check would lose the request
    // for a session that is busy.
    Hmi_Session_event_status[slot][e_hmi_event_alarm_page_request] = FALSE;
    return true;
}

// Reads and clears in one step, so each raised flag is used once. Callers stop at the first hit,
// which leaves the other flags for later polls.
bool take_event(s16_t slot, E_Hmi_Session_event event) {
    if (!Hmi_Session_event_status[slot][event])
        return false;
    Hmi_Session_event_status[slot][event] = FALSE;
    return true;
}

// Sends the signal USR1 by process name instead of answering the request, since the local panel is
// reached by a command. The output is discarded and only the return code is logged; killall
// returns nonzero when no process matched.
void reload_kiosk() {
    const std::string command =
        system_quote_path("/usr/bin/killall") + " -USR1 ssv-web-panel 1>/dev/null 2>&1";
    const s16_t rc = s_links.run_command(command.c_str());
    if (rc == 0) {
        log_error_("%s successful  (%s)\n", HMI_SESSION_KIOSK_RELOAD, "Hmi_Session_check_for_request");
    } else {
        log_error_("Something happened during %s  %d  (%s)\n", HMI_SESSION_KIOSK_RELOAD, rc,
                   "Hmi_Session_check_for_request");
    }
}

// Rule i: the session's events in their order; TRUE when one answered.
bool event_answer(s16_t id, s16_t slot, const T_Hmi_item& shown, T_Hmi_request* p) {
    // Both events lead home. If both are pending, the first is taken now and the second at a later
    // poll, because the function returns at the first hit.
    for (E_Hmi_Session_event e : {e_hmi_event_no_more_alarms, e_hmi_event_menu_timeout}) {
        if (take_event(slot, e)) {
            answer(p, e_request_menu_transition, home_menu(id));
            return true;
        }
    }
    // The order here, not the event number, decides which stop is answered first: pH, chlorine,
    // mV, oxygen. Each one closes the page that the session shows at this poll.
    for (E_Hmi_Session_event e : {e_hmi_event_stop_man_dos_ph, e_hmi_event_stop_man_dos_cl,
                                  e_hmi_event_stop_man_dos_mv, e_hmi_event_stop_man_dos_o2}) {
        if (take_event(slot, e)) {
            answer(p, e_request_menu_remove, shown);
            return true;
        }
    }
    // The page stays open and only its contents are refreshed, unlike the dosing stops above,
    // which remove it.
    for (E_Hmi_Session_event e : {e_hmi_event_stop_backwash, e_hmi_event_update_home_menu}) {
        if (take_event(slot, e)) {
            answer(p, e_request_menu_update, shown);
            return true;
        }
    }
    // The local panel is reloaded by signal and its answer stays do-nothing. A remote session is
    // sent to the image import page with the background mark set. Both count as answered, so no
    // later rule runs in this poll.
    if (take_event(slot, e_hmi_event_refresh_background)) {
        if (id == 0) {
            reload_kiosk();
        } else {
            answer(p, e_request_menu_transition, item_of(e_menu_data_import_image), TRUE);
        }
        return true;
    }
    // The flag reaches every session, but only one on a download page is led back to the page it
    // belongs to. For the others it is used up with a do-nothing answer, which still ends this
    // poll's rules.
    if (take_event(slot, e_hmi_event_remove_download)) {
        if (shown.id == e_menu_download_graphs) {
            answer(p, e_request_menu_transition, item_of(e_menu_graph_export));
        } else if (shown.id == e_menu_download_config) {
            answer(p, e_request_menu_transition, item_of(e_menu_data_import_export_config));
        }
        return true;
    }
    return false;
}

// Rule m: the first pending output timer event; rebuild when the page is that output's.
bool output_timer_answer(s16_t slot, const T_Hmi_item& shown, T_Hmi_request* p) {
    // One pending output is taken per poll, the lowest first, even if its page is not shown.
    // Example: outputs 3 and 7 are pending and the page is e_menu_out7. The first poll takes 3 and
    // answers nothing; the next takes 7 and rebuilds the page.
    for (int out = 0; out < 10; out++) {
        // Relies on the ten timer events being consecutive and in the same order as the rows of
        // c_output_menus.
        if (take_event(slot, static_cast<E_Hmi_Session_event>(e_hmi_out1_menu_timer + out))) {
            if (one_of(shown.id, c_output_menus[out])) {
                answer(p, e_request_menu_rebuild, shown);
                return true;
            }
            return false;
        }
    }
    return false;
}

// A panel request to leave a page: answered when the panel shows it; otherwise the poll goes
// on with its page rules, past the pop-up requests.
bool removal(boolean_t& requested, T_Hmi_item_id page, const T_Hmi_item& shown, T_Hmi_request* p,
             bool* p_skip_popups) {
    // Nothing pending: *p_skip_popups stays as it is, so the pop-up rules still run.
    if (!requested)
        return false;
    // Used up whether or not the page is shown. A removal for a page the panel has already left
    // must not close that page when it is opened again later.
    requested = FALSE;
    if (shown.id == page) {
        answer(p, e_request_menu_remove, shown);
        return true;
    }
    *p_skip_popups = true;
    // False although a request was consumed: the poll continues with page_rules, and a pending
    // pop-up waits for the next poll.
    return false;
}

// Rules a to f. TRUE when they answered; *p_skip_popups when a removal fell through to g.
bool panel_requests(s16_t id, const T_Hmi_item& shown, T_Hmi_request* p, bool* p_skip_popups) {
    *p_skip_popups = false;
    // The requests below are process-wide flags. A remote session's poll must leave them
    // untouched, or it would take what is meant for the panel.
    if (id != 0)
        return false;
    // The request becomes the running sequence only here, when the panel polls, so timeouts and
    // other sessions are not affected before the panel is really sent to the first step.
    if (request_commissioning_sequence) {
        request_commissioning_sequence = FALSE;
        commissioning_sequence_active = TRUE;
        commissioning_session = id;
        answer(p, e_request_menu_transition, item_of(e_sequence_init));
        return true;
    }
    if (request_database_popup) {
        request_database_popup = FALSE;
        answer_popup(id, p, e_popup_loading_database);
        return true;
    }
    if (request_settings_notice) {
        request_settings_notice = FALSE;
        answer_popup(id, p, e_popup_settings_memory_error);
        return true;
    }
    // A pending removal decides this poll's panel rules alone: a graph request standing at the
    // same time is kept until the next poll.
    if (request_remove_database_popup)
        return removal(request_remove_database_popup, e_popup_loading_database, shown, p, p_skip_popups);
    // Read once so that showing and removing in this poll mean the same graph menu.
    const T_Hmi_item_id graph = s_links.graph_menu_id();
    if (request_graph) {
        request_graph = FALSE;
        answer(p, e_request_menu_transition, item_of(graph));
        return true;
    }
    return removal(request_remove_graph, graph, shown, p, p_skip_popups);
}

// Showing comes before removing. With both pending, the pop-up is answered now and the removal
// stays for a later poll.
bool popup_requests(s16_t id, s16_t slot, const T_Hmi_item& shown, T_Hmi_request* p) {
    if (requested_popup[slot] != e_no_item) {
        const T_Hmi_item_id popup = requested_popup[slot];
        requested_popup[slot] = e_no_item;
        answer_popup(id, p, popup);
        return true;
    }
    // Cleared even when no pop-up is open, so that an outdated removal cannot close a pop-up shown
    // later. In that case the page rules still get their turn.
    if (remove_popup[slot]) {
        remove_popup[slot] = FALSE;
        if (shown.type == e_item_type_popup_menu) {
            answer(p, e_request_menu_remove, shown);
            return true;
        }
    }
    return false;
}

// Rules g to m; the background is remembered after them (rule n).
void page_rules(s16_t id, s16_t slot, const T_Hmi_item& shown, T_Hmi_request* p) {
    // -1 stands for "no background known". A slot that remembers -1 has nothing to compare with,
    // so its first poll stores the values without asking for a rebuild.
    E_Hmi_Enum_value_id background = static_cast<E_Hmi_Enum_value_id>(-1);
    s_links.get_enum_value(e_enum_background, &background);
    boolean_t show = TRUE;
    c8_t file[sizeof(string_50_t)] = "";
    Hmi_get_background(id, &show, file);
    // Read once, so the value compared is also the value stored. A change that comes in later
    // differs from it and is seen at the next poll.
    const u32_t generation = s_links.alarm_status_generation();

    // The branches are tried in order and the first that applies ends the chain. event_answer does
    // its work inside the condition, which is why its branch is empty.
    if (alarm_page_granted(slot, shown)) {
        answer(p, e_request_menu_transition, item_of(e_menu_alarms));
    } else if (event_answer(id, slot, shown, p)) {
    } else if (Hmi_Session_background[slot] != static_cast<E_Hmi_Enum_value_id>(-1) &&
               (Hmi_Session_background[slot] != background || Hmi_Session_show_background[slot] != show)) {
        // A different image or a changed show switch is enough. The background mark is set here,
        // while the rebuilds for the alarm list and the output timers leave it FALSE.
        answer(p, e_request_menu_rebuild, shown, TRUE);
    } else if (shown.id == e_menu_alarms && alarm_list_generation[slot] != generation) {
        // Stored together with the answer so that one change gives one rebuild. Example: the slot
        // remembers 4 and the model reports 5; this poll rebuilds and stores 5, and the next finds
        // 5 equal to 5.
        alarm_list_generation[slot] = generation;
        answer(p, e_request_menu_rebuild, item_of(e_menu_alarms));
    } else if (shown.type == e_item_type_graph_menu && s_links.graph_rebuild_needed(id)) {
        // The graph's start is reset before the page is sent to itself again, so that the new
        // request builds on the reset state.
        s_links.graph_reset_start(id);
        answer(p, e_request_menu_transition, shown);
    } else {
        // The result is not needed: either the answer is already written, or the do-nothing set at
        // the start of the poll stands.
        output_timer_answer(slot, shown, p);
    }
    // Updated whichever rule above answered. Polls that end with a panel or pop-up request do not
    // get here, so a background change seen during them is still found by the next one.
    Hmi_Session_background[slot] = background;
    Hmi_Session_show_background[slot] = show;
}

// ---- Timeouts ---------------------------------------------------------------------------

constexpr T_Hmi_item_id c_timeout_free_pages[] = {
    e_menu_alarms, e_menu_messages,
    // calibration steps
    e_menu_cal_ph_1, e_menu_cal_ph_2_upper, e_menu_cal_ph_2_lower, e_menu_cal_cl_1, e_menu_cal_cl_2_upper,
    e_menu_cal_cl_2_lower, e_menu_cal_mv_1, e_menu_cal_t1_1, e_menu_cal_t2_1, e_menu_cal_t3_1, e_menu_cal_clt,
    e_menu_btc_cal_input, e_menu_cal_br_1, e_menu_cal_br_2_upper, e_menu_cal_br_2_lower, e_menu_cal_cond,
    // running manual dosings
    e_menu_manual_dos_ph_1, e_menu_manual_dos_mv_cl_1, e_menu_shock_chlorination_mv_1,
    e_menu_manual_dos_mv_br_1, e_menu_manual_dos_cl_1, e_menu_shock_chlorination_cl_1,
    e_menu_manual_dos_o2_1};

// Decides only whether an expired count has an effect; the counter itself runs on every page.
// Home, graph, alarm, message, calibration and running dosing pages are exempt, as is everything
// during commissioning.
bool menu_times_out(s16_t id, const T_Hmi_item& shown) {
    if (commissioning_sequence_active)
        return false;
    if (shown.id == home_menu(id).id || shown.type == e_item_type_graph_menu ||
        one_of(shown.id, c_timeout_free_pages))
        return false;
    // A range over the enumeration, like the one for the initial steps below. A menu inserted
    // between the two ends becomes exempt without any change here.
    if (shown.id >= e_menu_test_main && shown.id <= e_menu_test_config)
        return false;
    return !(shown.id >= e_menu_init_language && shown.id <= e_menu_init_o2);
}

// Adds the elapsed units to both counters of one used slot. The menu timeout only raises an event,
// which the session's next poll turns into the way home; the login timeout takes effect at once.
void count_timeouts(s16_t slot, s32_t units) {
    const s16_t id = id_of_slot(slot);
    s16_t& menu = session_menu_timeout_counter[slot];
    // The sum is formed in 32 bits and capped before it is narrowed, so a long gap between calls
    // cannot overflow the 16-bit counter. The cap lies one above the limit so that the comparison
    // below can still be true.
    menu = static_cast<s16_t>(std::min<s32_t>(menu + units, HMI_SESSION_MENU_TIMEOUT + 1));
    if (menu > HMI_SESSION_MENU_TIMEOUT) {
        // Restarted on exempt pages too. A session that stays on one gets a full new period each
        // time instead of expiring the moment it moves to another page.
        menu = 0;
        if (menu_times_out(id, current_menu(id))) {
            Hmi_Session_event_status[slot][e_hmi_event_menu_timeout] = TRUE;
        }
    }
    // The login expires on reaching its limit, while the menu has to exceed its own.
    s16_t& login = session_login_timeout_counter[slot];
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    Hmi_Session_get_current_user_level(id, &level);
    if (level == e_enum_val_user_level_0) {
        // Without a login nothing runs down, so a later login starts with the full time.
        login = 0;
        return;
    }
    login = static_cast<s16_t>(std::min<s32_t>(login + units, HMI_SESSION_LOGIN_TIMEOUT));
    if (login >= HMI_SESSION_LOGIN_TIMEOUT) {
        Hmi_Session_set_current_user_level(id, e_enum_val_user_level_0);
        login = 0;
    }
}

// A session on a page counts as there until its menu timed out.
bool shows_any(s16_t slot, std::initializer_list<T_Hmi_item_id> menus) {
    // A free slot shows nothing. A session whose timeout event is still waiting counts as gone, so
    // a browser that has stopped polling cannot keep a test page in force although its current
    // menu is unchanged.
    const s16_t id = id_of_slot(slot);
    if (id < 0 || Hmi_Session_event_status[slot][e_hmi_event_menu_timeout])
        return false;
    const T_Hmi_item_id shown = current_menu(id).id;
    return std::find(menus.begin(), menus.end(), shown) != menus.end();
}

// ---- Sequences --------------------------------------------------------------------------

enum E_on { e_on_apply_or_next, e_on_every_action };

// Ties a calibration menu to its link through a member pointer. It is resolved against s_links at
// the call, so a link replaced later is used without changing the table.
struct T_cal_step {
    T_Hmi_item_id menu;
    T_Hmi_Session_cal_step T_Hmi_Session_request_links::*step;
};

// Serves two purposes: Hmi_Session_menu_in_sequence_done finds the step's function here, and
// Hmi_Session_set_request_links copies the calibration links by these rows. A calibration link
// without a row could be neither called nor replaced. The hardware steps 2 to 4 are derived by
// adding 1 to 3 and need consecutive menu ids.
constexpr T_cal_step c_cal_steps[] = {
    {e_menu_cal_ph_1, &T_Hmi_Session_request_links::cal_ph_one_point},
    {e_menu_cal_ph_2_upper, &T_Hmi_Session_request_links::cal_ph_two_point_1},
    {e_menu_cal_ph_2_lower, &T_Hmi_Session_request_links::cal_ph_two_point_2},
    {e_menu_cal_cl_1, &T_Hmi_Session_request_links::cal_cl_one_point},
    {e_menu_cal_cl_2_upper, &T_Hmi_Session_request_links::cal_cl_two_point_1},
    {e_menu_cal_cl_2_lower, &T_Hmi_Session_request_links::cal_cl_two_point_2},
    {e_menu_cal_mv_1, &T_Hmi_Session_request_links::cal_mv_one_point},
    {e_menu_cal_t1_1, &T_Hmi_Session_request_links::cal_t1_one_point},
    {e_menu_cal_t2_1, &T_Hmi_Session_request_links::cal_t2_one_point},
    {e_menu_cal_t3_1, &T_Hmi_Session_request_links::cal_t3_one_point},
    {e_menu_cal_clt, &T_Hmi_Session_request_links::cal_clt_one_point},
    {e_menu_btc_cal_input, &T_Hmi_Session_request_links::cal_btc_one_point},
    {e_menu_test_hwcal_1, &T_Hmi_Session_request_links::cal_hw_1},
    {static_cast<T_Hmi_item_id>(e_menu_test_hwcal_1 + 1), &T_Hmi_Session_request_links::cal_hw_2},
    {static_cast<T_Hmi_item_id>(e_menu_test_hwcal_1 + 2), &T_Hmi_Session_request_links::cal_hw_3},
    {static_cast<T_Hmi_item_id>(e_menu_test_hwcal_1 + 3), &T_Hmi_Session_request_links::cal_hw_4},
    {e_menu_test_hwcal_5, &T_Hmi_Session_request_links::cal_hw_5},
};

// pH regulation goes to automatic together with the given disinfection, so each initial step
// passes only the mode item of its own method.
void set_auto_modes(s16_t id, T_Hmi_item_id disinfection_mode) {
    s_links.set_enum_value(id, e_enum_ph_op_mode, e_enum_val_auto);
    s_links.set_enum_value(id, disinfection_mode, e_enum_val_auto);
}

// The actions of the other steps; result 0.
void step_action(s16_t id, T_Hmi_item_id step, bool go_on) {
    // go_on is false for action 0. The default set and pool steps act regardless of it; the others
    // act only when the user goes on.
    switch (step) {
    // Puts the activation back to no, so the reset step that checks it needs a fresh yes.
    case e_menu_default_set:
        s_links.set_enum_value(id, e_enum_default_activate, e_enum_val_no);
        break;
    case e_menu_default_reset:
        // Needs both going on and an explicit yes. The pop-up is left for the session's next menu
        // change, and the activation returns to no so that the same yes cannot trigger a second
        // reset.
        if (go_on && setting_is(e_enum_default_activate, e_enum_val_yes)) {
            s_links.default_reset();
            Hmi_Session_set_popup(id, e_popup_default_reset_done);
            s_links.set_enum_value(id, e_enum_default_activate, e_enum_val_no);
        }
        break;
    case e_menu_init_language:
        if (go_on) {
            // French and Spanish select their own default set; every other language, and one that
            // cannot be read, keeps the European set.
            E_Hmi_Enum_value_id set = e_enum_val_default_euro;
            if (setting_is(e_enum_language, e_enum_val_francais))
                set = e_enum_val_default_france;
            else if (setting_is(e_enum_language, e_enum_val_espanol))
                set = e_enum_val_default_espana;
            s_links.set_enum_value(id, e_enum_default_set, set);
        }
        break;
    case e_menu_init_pool:
        // pH is configured in every case, then exactly one disinfection method: mV control is
        // asked first, then bromine, and chlorine is what remains. If both conditions hold, mV
        // control wins.
        s_links.control_set_config_ph();
        if (s_links.condition(id, e_c_mv_ctrl))
            s_links.control_set_config_mv();
        else if (s_links.condition(id, e_c_br))
            s_links.control_set_config_br();
        else
            s_links.control_set_config_cl();
        break;
    case e_menu_init_mv:
        if (go_on)
            set_auto_modes(id, e_enum_mv_op_mode);
        break;
    case e_menu_init_cl:
        if (go_on)
            set_auto_modes(id, e_enum_cl_op_mode);
        break;
    case e_menu_init_br:
        if (go_on)
            set_auto_modes(id, e_enum_br_op_mode);
        break;
    case e_menu_init_o2:
        if (go_on)
            set_auto_modes(id, e_enum_o2_op_mode);
        break;
    default:
        break;
    }
}

// ---- Uploads ----------------------------------------------------------------------------

struct T_image_slot {
    // What belongs to one replaceable user image: the choice on the import page, the text item
    // that keeps its file name, and the background value that displays it.
    E_Hmi_Enum_value_id choice;
    T_Hmi_item_id name;
    E_Hmi_Enum_value_id background;
};
constexpr T_image_slot c_image_slots[] = {
    {e_enum_val_user_image_2, e_text_my_image_2, e_enum_val_bg_8},
    {e_enum_val_user_image_3, e_text_my_image_3, e_enum_val_bg_9},
};
// Kept out of the table because it is the fallback for every choice not listed there. Its own
// choice value is not compared with anything.
constexpr T_image_slot c_first_image_slot = {e_enum_val_min, e_text_my_image_1, e_enum_val_bg_7};

// Which session's upload is pending: only its owner sees it.
s16_t upload_owner() {
    // Only one upload can be pending in the model, so the first session that gets a kind other
    // than none is the owner. Free slots are skipped; -1 means that nothing is pending.
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        const s16_t id = id_of_slot(slot);
        if (id >= 0 && Hmi_Session_get_upload_id(id) != e_upload_id_none)
            return id;
    }
    return -1;
}

} // namespace

// ---- State shared with the session model ------------------------------------------------

void Hmi_Session_state::requests_init() {
    // Drops all process-wide requests and any running commissioning. Counting starts from the
    // present tick, so the time before this call is not charged to a session.
    request_commissioning_sequence = FALSE;
    commissioning_sequence_active = FALSE;
    commissioning_session = -1;
    request_database_popup = FALSE;
    request_settings_notice = FALSE;
    request_remove_database_popup = FALSE;
    request_graph = FALSE;
    request_remove_graph = FALSE;
    timeouts_counted_at = s_links.ms_ticks();
    control_was_blocked = FALSE;
}

// Notes the alarm state the session has just been shown. Without it the next poll could find an
// older generation and rebuild a list that is already up to date.
void Hmi_Session_state::alarm_list_shown(s16_t id) {
    const s16_t slot = slot_of(id);
    if (slot >= 0)
        alarm_list_generation[slot] = s_links.alarm_status_generation();
}

// ---- Interface --------------------------------------------------------------------------

void Hmi_Session_set_request_links(const T_Hmi_Session_request_links* p) {
    // nullptr restores the whole default set. Otherwise only the non-null entries replace what is
    // in use now, not the defaults: one call that sets ms_ticks and a second that sets set_text
    // leave both replaced.
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    // Every entry is a pointer of one of a few types; copy the non-null ones.
    auto take = [](auto& dst, auto src) {
        if (src != nullptr)
            dst = src;
    };
    take(s_links.ms_ticks, p->ms_ticks);
    take(s_links.run_command, p->run_command);
    take(s_links.outputs_off, p->outputs_off);
    take(s_links.get_enum_value, p->get_enum_value);
    take(s_links.set_enum_value, p->set_enum_value);
    take(s_links.set_text, p->set_text);
    take(s_links.condition, p->condition);
    take(s_links.alarm_status_generation, p->alarm_status_generation);
    take(s_links.graph_menu_id, p->graph_menu_id);
    take(s_links.graph_rebuild_needed, p->graph_rebuild_needed);
    take(s_links.graph_reset_start, p->graph_reset_start);
    take(s_links.syscfg_upload_done, p->syscfg_upload_done);
    take(s_links.default_reset, p->default_reset);
    take(s_links.control_set_config_ph, p->control_set_config_ph);
    take(s_links.control_set_config_mv, p->control_set_config_mv);
    take(s_links.control_set_config_br, p->control_set_config_br);
    take(s_links.control_set_config_cl, p->control_set_config_cl);
    for (const T_cal_step& row : c_cal_steps) {
        take(s_links.*row.step, p->*row.step);
    }
}

// Turns an event into flags for the sessions it concerns at this moment; each session picks its
// flag up at its own poll. Numbers outside the table are dropped, and flashing and sound bypass
// the flags altogether.
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    if (event < 0 || event >= e_hmi_event_max)
        return;
    if (event == e_hmi_event_alarm_flash_request) {
        Hmi_Session_start_flash_backlight();
        return;
    }
    if (event == e_hmi_event_alarm_sound_request) {
        Hmi_Session_start_sound_alarm();
        return;
    }
    // Withdraws alarm page requests that no session has taken yet, in every slot, so nobody is led
    // to a list that has become empty. The table then sends the sessions already on the list home.
    if (event == e_hmi_event_no_more_alarms) {
        for (auto& flags : Hmi_Session_event_status)
            flags[e_hmi_event_alarm_page_request] = FALSE;
    }
    // The flag comes from the row, not from the event number, since two events share the alarm
    // page flag.
    const T_event_reach& r = c_event_reach[event];
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        const s16_t id = id_of_slot(slot);
        if (id >= 0 && reaches(r, id))
            Hmi_Session_event_status[slot][r.flag] = TRUE;
    }
}

// Only looks: the flag stays set for the poll, unlike with take_event. An unknown session or event
// number reads as FALSE.
boolean_t Hmi_Session_get_event(s16_t session, E_Hmi_Session_event event) {
    const s16_t slot = slot_of(session);
    if (slot < 0 || event < 0 || event >= e_hmi_event_max)
        return FALSE;
    return Hmi_Session_event_status[slot][event];
}

// Answers one poll with at most one request: panel requests first, then pop-ups, then the page
// rules. What is not reached stays pending.
err_code_t Hmi_Session_check_for_request(s16_t id, T_Hmi_request* p_request) {
    // Triggered before the session is looked up, so a poll with an unknown id also shows that
    // requests are being served.
    Hmi_watchdog_trigger(e_hmi_t_main);
    // Every path that finds nothing to do relies on this default, including those that use up an
    // event without an answer.
    answer(p_request, e_request_do_nothing, c_no_item);
    const s16_t slot = slot_of(id);
    if (slot < 0)
        return e_err_range;
    // Taken once, so all the rules of this poll judge the same page.
    const T_Hmi_item shown = current_menu(id);
    bool skip_popups = false;
    if (panel_requests(id, shown, p_request, &skip_popups))
        return e_err_ok;
    if (!skip_popups && popup_requests(id, slot, shown, p_request))
        return e_err_ok;
    page_rules(id, slot, shown, p_request);
    return e_err_ok;
}

err_code_t Hmi_Session_request_popup(s16_t id, T_Hmi_item_id popup) {
    const s16_t slot = slot_of(id);
    if (slot < 0)
        return e_err_range;
    // There is one place per session: a second request before the next poll replaces the first,
    // and e_no_item withdraws it.
    requested_popup[slot] = popup;
    return e_err_ok;
}

err_code_t Hmi_Session_request_remove_popup(s16_t id) {
    const s16_t slot = slot_of(id);
    if (slot < 0)
        return e_err_range;
    // Kept until a poll reaches the pop-up rules, which decide by the page shown then whether
    // there is anything to close.
    remove_popup[slot] = TRUE;
    return e_err_ok;
}

void Hmi_Session_request_settings_notice() {
    request_settings_notice = TRUE;
}

void Hmi_Session_request_database_popup() {
    request_database_popup = TRUE;
}

void Hmi_Session_request_remove_database_popup() {
    // If the pop-up has not been shown yet, it is cancelled rather than shown and removed at once.
    // The removal is still set for the case that it is already open.
    request_database_popup = FALSE;
    request_remove_database_popup = TRUE;
}

void Hmi_Session_request_graph() {
    request_graph = TRUE;
}

void Hmi_Session_request_remove_graph() {
    // As with the database pop-up, a graph the panel has not been sent to yet is cancelled, and
    // the removal covers the one it already shows.
    request_graph = FALSE;
    request_remove_graph = TRUE;
}

// Only places the request; the panel's next poll starts the sequence. A mode that is off or
// unreadable changes nothing, and the result is 0 either way.
err_code_t Hmi_Session_check_commissioning() {
    if (setting_is(e_enum_commissioning_mode, e_enum_val_on))
        request_commissioning_sequence = TRUE;
    return e_err_ok;
}

// TRUE from the poll that sends the panel to the first step, not from the request before it.
boolean_t Hmi_Session_init_sequence_active() {
    return commissioning_sequence_active;
}

// Works on elapsed time, so it may be called at irregular intervals. Only whole units count: after
// 2.5 units it charges 2 to every used slot and leaves the half for the next call.
void Hmi_Session_check_menu_and_login_timeout() {
    const u32_t now = s_links.ms_ticks();
    const u32_t units = timer_ms_interval(timeouts_counted_at, now) / HMI_SESSION_TIMEOUT_UNIT_MS;
    if (units == 0)
        return;
    // Advanced by the counted units instead of being set to now, which would lose the started unit
    // at every call and let the timeouts run late.
    timeouts_counted_at += units * HMI_SESSION_TIMEOUT_UNIT_MS;
    // Limited while still unsigned, so the conversion to a signed value cannot turn negative. One
    // more than the menu limit is already enough to expire any menu count.
    const s32_t counted = static_cast<s32_t>(std::min<u32_t>(units, HMI_SESSION_MENU_TIMEOUT + 1));
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        if (id_of_slot(slot) >= 0)
            count_timeouts(slot, counted);
    }
}

// Not a mere query: the call that first finds the test pages left switches the outputs off and
// ends the test. A page counts as left when it is changed, its session closes or its menu timeout
// is pending.
boolean_t Hmi_Session_control_blocked() {
    bool blocked = false;
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        blocked = blocked || shows_any(slot, {e_menu_dos_test_ph, e_menu_dos_test_cl, e_menu_test_overview});
    }
    // Only on the change from blocked to free. Doing this on every free cycle would switch off
    // outputs that the regular control has set.
    if (control_was_blocked && !blocked) {
        s_links.outputs_off();
        test_ended();
    }
    control_was_blocked = blocked ? TRUE : FALSE;
    return control_was_blocked;
}

// Looks at the test overview alone, not at the dosing tests that also block the control, and has
// no side effects.
boolean_t Hmi_Session_test_running() {
    for (s16_t slot = 0; slot < HMI_SESSION_MAX; slot++) {
        if (shows_any(slot, {e_menu_test_overview}))
            return TRUE;
    }
    return FALSE;
}

boolean_t Hmi_Session_allow_hotkey(s16_t id) {
    return current_menu(id).type == e_item_type_tscalib_input ? FALSE : TRUE;
}

// Ends one step of a menu sequence. Action 0 leaves without carrying on, 1 carries on and ends a
// running commissioning, 2 carries on and keeps the commissioning running for its next step.
err_code_t Hmi_Session_menu_in_sequence_done(s16_t id, s16_t action) {
    if (slot_of(id) < 0 || action < 0 || action > 2)
        return e_err_range;
    const bool go_on = action != 0;
    // Only the panel that runs the commissioning ends it, and next does not.
    if (commissioning_sequence_active && commissioning_session == id && action != 2) {
        // Done before the check for a sequence page, so the commissioning also ends when the
        // session shows some other menu by now.
        commissioning_sequence_active = FALSE;
        s_links.set_enum_value(id, e_enum_commissioning_mode, e_enum_val_off);
    }
    if (current_menu(id).type != e_item_type_menu_sequence)
        return e_err_ok;
    T_Hmi_item step = c_no_item;
    Hmi_Session_get_menu_in_sequence(id, &step);
    for (const T_cal_step& row : c_cal_steps) {
        if (row.menu != step.id)
            continue;
        // Leaving a calibration step stores nothing and must not fall through to step_action.
        if (!go_on)
            return e_err_ok;
        T_Hmi_item_id popup = e_no_item;
        const err_code_t rc = (s_links.*row.step)(id, &popup);
        // Passed on even when the calibration failed, since the pop-up may be what explains the
        // failure; the error code goes back to the caller separately.
        Hmi_Session_set_popup(id, popup);
        return rc;
    }
    step_action(id, step.id, go_on);
    return e_err_ok;
}

// Takes the session from the pending upload because the caller passes only the name. It has to run
// before Hmi_Session_upload_done, which clears that upload; without a pending background image it
// does nothing and returns 0.
err_code_t Hmi_Session_set_src_upload_filename(const c8_t* name) {
    const s16_t owner = upload_owner();
    if (owner < 0 || Hmi_Session_get_upload_id(owner) != e_upload_id_bg_image)
        return e_err_ok;
    E_Hmi_Enum_value_id choice = e_enum_val_min;
    s_links.get_enum_value(e_enum_user_image_to_be_replaced, &choice);
    // Stays in place unless a row matches. Example: the choice e_enum_val_user_image_2 stores the
    // name in e_text_my_image_2 and belongs to the background e_enum_val_bg_8.
    T_image_slot image = c_first_image_slot;
    for (const T_image_slot& row : c_image_slots) {
        if (row.choice == choice)
            image = row;
    }
    // The client names the file: at most a text item's 99 characters, never cut inside a
    // character; pages escape it when they show it.
    string_100_t text = "";
    copy_utf8(text, sizeof(text), name);
    s_links.set_text(owner, image.name, text);
    // A refresh is needed only when the replaced image is the one on display. The event then
    // reaches every session, not just the one that uploaded.
    if (setting_is(e_enum_background, image.background))
        Hmi_Session_set_event(e_hmi_event_refresh_background);
    return e_err_ok;
}

err_code_t Hmi_Session_upload_done(s16_t id, err_code_t result, T_Hmi_request* p_request) {
    answer(p_request, e_request_do_nothing, c_no_item);
    if (slot_of(id) < 0)
        return e_err_range;
    // Read before the upload is cleared at the end, because the kind decides both the answer and
    // whether the configuration is taken over.
    const E_Hmi_Session_upload_id upload = Hmi_Session_get_upload_id(id);
    if (upload == e_upload_id_bg_image || upload == e_upload_id_syscfg) {
        // The upload page is closed whether or not the transfer succeeded; the result matters only
        // for the step below.
        answer(p_request, e_request_menu_remove, current_menu(id), TRUE);
    }
    if (upload == e_upload_id_syscfg && result == e_err_ok) {
        s_links.syscfg_upload_done();
    }
    // Also after a failure, so the destination does not stay open for another file and a new
    // upload has to be prepared first.
    Hmi_Session_clear_upload(id);
    return e_err_ok;
}

// The result of the transfer is not used. The answer is always do-nothing; the way back from the
// download page comes from the event at the next poll.
err_code_t Hmi_Session_download_done(s16_t id, err_code_t, T_Hmi_request* p_request) {
    answer(p_request, e_request_do_nothing, c_no_item);
    if (slot_of(id) < 0)
        return e_err_range;
    const T_Hmi_item_id shown = current_menu(id).id;
    // Checked first so that a download finished after the user has moved on raises no event.
    if (shown == e_menu_download_graphs || shown == e_menu_download_config)
        Hmi_Session_set_event(e_hmi_event_remove_download);
    return e_err_ok;
}
