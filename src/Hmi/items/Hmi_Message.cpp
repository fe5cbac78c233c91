// Message items: rows, names with their live additions, descriptors and button presses.
//
// The button of an alarm message follows the alarm's acknowledgement state; the button of any
// other message stays pressed (inactive) until message 2107 or the next start.
#include "Hmi_Message_if.h"

#include "email_if.h"
#include "pdf_if.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "Config_if.h"
#include "Hmi_Database_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_tables.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"
#include "alarm_if.h"
#include "control_level_if.h"
#include "eventlog_if.h"
#include "rtc_if.h"
#include "switchout_if.h"

namespace {

constexpr s16_t c_rows = 233;
// Every button starts active, as after Hmi_Message_init.
constexpr std::array<boolean_t, c_rows> all_active() {
    std::array<boolean_t, c_rows> a{};
    for (boolean_t& x : a)
        x = TRUE;
    return a;
}
// One flag per message row, TRUE while the button can be pressed. The initial value is a constant
// expression, so the flags are set before any code runs, even without a call to Hmi_Message_init.
// Descriptors of alarm messages ask the alarm module instead of reading this.
std::array<boolean_t, c_rows> s_function_active = all_active();

// ---- Neighbours ---------------------------------------------------------------------------
// The modules that are built answer for themselves; active oxygen, e-mail, PDF and the
// database are not built yet: their buttons do nothing.
void nothing() {}
// Fits email_send_alarm to the link's signature: the link carries start as a number, and any value
// but 0 becomes TRUE.
err_code_t queue_email(T_Hmi_item_id alarm, s16_t start, boolean_t send_now, T_Hmi_item* p_popup) {
    return email_send_alarm(alarm, start != 0 ? TRUE : FALSE, send_now, p_popup);
}
// The press answers at once: the time server may take RTC_NTP_TIMEOUT_MS, and the press holds
// the global lock. Presses while the server is being asked add no second question.
std::atomic<bool> s_ntp_running{false};
void ntp_in_background() {
    // exchange sets the flag and returns its old value in one atomic step, so two presses at the
    // same moment cannot both start a thread.
    if (s_ntp_running.exchange(true))
        return;
    try {
        // Detached, since nobody waits for the answer. The lambda captures nothing and touches
        // just the static flag, so it does not depend on the caller's stack, which is gone by the
        // time the server replies.
        std::thread([] {
            pthread_setname_np(pthread_self(), "ntp");
            rtc_set_ntp_time();
            s_ntp_running = false;
        }).detach();
    } catch (const std::system_error& e) {
        // The thread that would have cleared the flag never ran. Left set, it would make every
        // later press return at once until the next start.
        s_ntp_running = false;
        log_error_("time server call not started: %s (%s)\n", e.what(), "Hmi_Message_call_function");
    }
}
T_Hmi_item_id session_menu(s16_t session) {
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(session, &menu);
    return menu.id;
}
// Filled by position, so the entries must keep the field order of T_Hmi_Message_links. The five
// nothing entries are the o2 links; a button behind them is accepted and has no effect.
constexpr T_Hmi_Message_links c_default_links = {
    alarm_isQuit,
    alarm_isActive,
    alarm_setQuit,
    control_get_remaining_amount,
    [] { rtc_plusOneHour(); },
    [] { rtc_minusOneHour(); },
    ntp_in_background,
    nothing,
    nothing,
    nothing,
    nothing,
    nothing,
    queue_email,
    pdf_create_pdf,
    pdf_create_png,
    [](s16_t output) { switchout_menu_timer_start(output); },
    [](s16_t output) { switchout_menu_timer_stop(output); },
    Hmi_Database_clear,
    [] {
        eventlog_reset();
        return e_err_ok;
    },
    session_menu,
    Hmi_Text_get_value};
// The links in use. Code below calls its neighbours through this copy and not directly, so that
// Hmi_Message_set_links can exchange them.
T_Hmi_Message_links s_links = c_default_links;

// ---- Tables ---------------------------------------------------------------------------------
struct T_range {
    T_Hmi_item_id first, last;
};
// Both ends belong to the range: 2014 is an alarm, 2015 to 2018 are not. An id added here changes
// its button from a flag in s_function_active to the acknowledgement state of the alarm module,
// and its press to alarm_setQuit.
constexpr T_range c_alarm_ranges[] = {{2002, 2014}, {2019, 2050}, {2177, 2184}};

// Level messages and the level alarm whose canister they report.
constexpr T_Hmi_item_id c_level_amount[][2] = {
    {e_msg_al_ph_level_warning, e_msg_al_level_ph_minus},
    {e_msg_al_level_warning_ph_minus, e_msg_al_level_ph_minus},
    {e_msg_al_list_level_warning_ph, e_msg_al_level_ph_minus},
    {e_msg_al_list_level_warning_ph_minus, e_msg_al_level_ph_minus},
    {e_msg_al_cl_level_warning, e_msg_al_cl_level},
    {e_msg_al_list_level_warning_cl, e_msg_al_cl_level},
    {e_msg_al_mv_level_warning, e_msg_al_mv_level},
    {e_msg_al_list_level_warning_mv, e_msg_al_mv_level},
    {e_msg_al_o2_level_warning, e_msg_al_o2_level},
    {e_msg_al_list_level_warning_o2, e_msg_al_o2_level},
    {e_msg_al_level_warning_ph_plus, e_msg_al_level_ph_plus},
    {e_msg_al_list_level_warning_ph_plus, e_msg_al_level_ph_plus},
};

// Indexed by input number from 0; Hmi_Message_get_name derives the index from the message id.
constexpr T_Hmi_item_id c_input_value[4] = {e_enum_val_in1, e_enum_val_in2, e_enum_val_in3, e_enum_val_in4};

// What a press does. action_of chooses the value and the switch in Hmi_Message_call_function
// carries it out, so a new action needs a case there and normally a row in c_actions.
enum E_action : u8_t {
    e_act_acknowledge, // alarm messages
    e_act_quit,        // any other quit button
    e_act_plus_hour,
    e_act_minus_hour,
    e_act_reactivate,
    e_act_o2_main,
    e_act_o2_dos1,
    e_act_o2_dos2,
    e_act_o2_reset,
    e_act_test_email,
    e_act_test_pdf,
    e_act_test_png,
    e_act_timer_start, // arg: output 0-9
    e_act_timer_stop,
    e_act_ntp,
    e_act_clear_database,
    e_act_clear_eventlog,
    e_act_none,
};

// One row per message whose button does something. level: what the caller must check before
// the press reaches here; clearing records and moving the clock are service work.
struct T_action {
    T_Hmi_item_id id;
    E_action action;
    s16_t arg;
    T_Hmi_item_id level;
};
constexpr T_Hmi_item_id c_l0 = e_enum_val_user_level_0, c_l1 = e_enum_val_user_level_1,
                        c_l2 = e_enum_val_user_level_2, c_l3 = e_enum_val_user_level_3;
// Searched from the top by action_of, first match wins. The timer rows count outputs from 0: out1
// passes 0 and out10 passes 9. An id inside c_alarm_ranges has no effect here, because alarms are
// recognised before this table is read.
constexpr T_action c_actions[] = {
    {e_msg_plus_one_hour, e_act_plus_hour, 0, c_l2},
    {e_msg_minus_one_hour, e_act_minus_hour, 0, c_l2},
    {e_msg_default_reset, e_act_reactivate, 0, c_l0},
    {e_msg_o2_go_to_main_dos, e_act_o2_main, 0, c_l1},
    {e_msg_o2_go_to_dos1, e_act_o2_dos1, 0, c_l1},
    {e_msg_o2_go_to_dos2, e_act_o2_dos2, 0, c_l1},
    {e_msg_o2_reset, e_act_o2_reset, 0, c_l2},
    {e_msg_test_send_pdf_mail, e_act_test_email, 0, c_l2},
    {e_msg_test_create_pdf, e_act_test_pdf, 0, c_l2},
    {e_msg_test_create_png, e_act_test_png, 0, c_l2},
    {e_msg_out1_timer_start, e_act_timer_start, 0, c_l1},
    {e_msg_out2_timer_start, e_act_timer_start, 1, c_l1},
    {e_msg_out3_timer_start, e_act_timer_start, 2, c_l1},
    {e_msg_out4_timer_start, e_act_timer_start, 3, c_l1},
    {e_msg_out5_timer_start, e_act_timer_start, 4, c_l1},
    {e_msg_out6_timer_start, e_act_timer_start, 5, c_l1},
    {e_msg_out7_timer_start, e_act_timer_start, 6, c_l1},
    {e_msg_out8_timer_start, e_act_timer_start, 7, c_l1},
    {e_msg_out9_timer_start, e_act_timer_start, 8, c_l1},
    {e_msg_out10_timer_start, e_act_timer_start, 9, c_l1},
    {e_msg_out1_timer_stop, e_act_timer_stop, 0, c_l1},
    {e_msg_out2_timer_stop, e_act_timer_stop, 1, c_l1},
    {e_msg_out3_timer_stop, e_act_timer_stop, 2, c_l1},
    {e_msg_out4_timer_stop, e_act_timer_stop, 3, c_l1},
    {e_msg_out5_timer_stop, e_act_timer_stop, 4, c_l1},
    {e_msg_out6_timer_stop, e_act_timer_stop, 5, c_l1},
    {e_msg_out7_timer_stop, e_act_timer_stop, 6, c_l1},
    {e_msg_out8_timer_stop, e_act_timer_stop, 7, c_l1},
    {e_msg_out9_timer_stop, e_act_timer_stop, 8, c_l1},
    {e_msg_out10_timer_stop, e_act_timer_stop, 9, c_l1},
    {e_msg_set_ntp_time, e_act_ntp, 0, c_l2},
    {e_msg_clear_database, e_act_clear_database, 0, c_l3},
    {e_msg_clear_eventlog, e_act_clear_eventlog, 0, c_l3},
};

// The PDF test passes this array with a count of 3, so the two must change together. The path is
// also the one the PNG test hands to pdf_create_png.
const c8_t* const c_pdf_images[3] = {"/tmp/bk5_graph_1.png", "/tmp/bk5_graph_1.png", "/tmp/bk5_graph_1.png"};

// The order of the tests decides: alarm ranges first, then c_actions, then the function column of
// the message row. Id 2005 lies in 2002 to 2014 and gives acknowledge at level 0 without a look at
// the tables. An id that is no message ends as e_act_none.
T_action action_of(T_Hmi_item_id id) {
    if (Hmi_Message_is_alarm(id))
        return {id, e_act_acknowledge, 0, c_l0};
    for (const T_action& a : c_actions) {
        if (a.id == id)
            return a;
    }
    s16_t row = 0;
    if (message_get_index(id, &row) == e_err_ok && c_Message[row].function == e_f_msg_quit)
        return {id, e_act_quit, 0, c_l0};
    return {id, e_act_none, 0, c_l0};
}

// name must be a NUL-terminated string_100_t: the room left is worked out from that type, as the
// pointer carries no size. Text that does not fit is cut, and the NUL is kept.
void append(c8_t* name, const c8_t* text) {
    size_t n = strlen(name);
    snprintf(name + n, sizeof(string_100_t) - n, "%s", text);
}

// dst must be a string_100_t and must not overlap src, since snprintf may not read from the buffer
// it writes.
void copy(c8_t* dst, const c8_t* src) {
    snprintf(dst, sizeof(string_100_t), "%s", src);
}

// Texts follow the bromine twin in a bromine configuration.
err_code_t mapped_row(T_Hmi_item_id id, T_Hmi_item_id* p_mapped, s16_t* p_row) {
    // The caller gets the mapped id as well as its row, because Hmi_Message_get_name also chooses
    // its live additions by the mapped id.
    config_cl_id_to_br_id(id, p_mapped);
    return message_get_index(*p_mapped, p_row);
}

// e_no_item tells the caller that the message reports no canister level and needs no amount.
T_Hmi_item_id level_alarm_of(T_Hmi_item_id id) {
    for (const auto& p : c_level_amount) {
        if (p[0] == id)
            return p[1];
    }
    return e_no_item;
}

} // namespace

// Messages are the ids 2001 to 2231. The row indexes c_Message, the text tables and
// s_function_active, so callers use it only after e_err_ok.
err_code_t message_get_index(T_Hmi_item_id id, s16_t* p_row) {
    return Hmi_row_in(id, 2001, 2231, 2000, p_row);
}

// Function ids have their own number block: id 15500 + k gives row k of c_Message_function_name.
// Outside e_f_msg_ok to e_f_msg_date *p_row is not written.
err_code_t message_get_function_index(T_Hmi_item_id id, s16_t* p_row) {
    if (id < e_f_msg_ok || id > e_f_msg_date)
        return e_err_range;
    *p_row = static_cast<s16_t>(id - 15500);
    return e_err_ok;
}

boolean_t Hmi_Message_is_alarm(T_Hmi_item_id id) {
    for (const T_range& r : c_alarm_ranges) {
        if (id >= r.first && id <= r.last)
            return TRUE;
    }
    return FALSE;
}

// Also run by the e_act_reactivate button, so it must stay harmless in the middle of operation. It
// does not touch the acknowledgement of alarms, which the alarm module keeps.
err_code_t Hmi_Message_init() {
    for (boolean_t& a : s_function_active)
        a = TRUE;
    return e_err_ok;
}

err_code_t Hmi_Message_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    s16_t row = 0;
    if (message_get_index(id, &row) != e_err_ok)
        return e_err_range;
    boolean_t ok = FALSE;
    // The condition set of the row decides for this session. A message that is not valid now still
    // returns e_err_ok; the error code is for ids outside the message range.
    Config_check_condition_set(session, &c_Message[row].condition_set, &ok);
    *p_valid = ok;
    return e_err_ok;
}

// Builds the name in a string_100_t: the table text of the mapped id first, then at most one live
// addition, for a canister level, an output or an input. When the id has no row, name is left
// unwritten.
err_code_t Hmi_Message_get_name(T_Hmi_item_id id, c8_t* name) {
    T_Hmi_item_id m = id;
    s16_t row = 0;
    err_code_t rc = mapped_row(id, &m, &row);
    if (rc != e_err_ok)
        return rc;
    Hmi_Local_copy_text(name, sizeof(string_100_t), c_Message_name[row]);
    c8_t extra[sizeof(string_100_t)] = "";
    if (T_Hmi_item_id alarm = level_alarm_of(m); alarm != e_no_item) {
        // Preset in case the link writes nothing; the name would then show 32.8 l.
        s16_t amount = 32767;
        s_links.control_get_remaining_amount(alarm, &amount);
        // The amount is in thousandths of a litre. Adding 49 before %.1f rounds nearly every
        // started tenth up: 1200 gives 1.249 and shows 1.2, 1210 gives 1.259 and shows 1.3, and 0
        // still shows 0.0. The sum is an int, so 32767 does not overflow.
        snprintf(extra, sizeof extra, " (%.1f l)", (amount + 49) / 1000.0);
        append(name, extra);
    } else if (m >= e_msg_al_out1_on_time && m <= e_msg_al_out10_on_time) {
        // Output names are found by distance from the out1 message, so the ten ids must stay
        // consecutive and in the order of c_Hmi_output_name_text. If the text cannot be read,
        // extra is emptied and the name ends after the space.
        if (s_links.get_text(c_Hmi_output_name_text[m - e_msg_al_out1_on_time], extra) != e_err_ok)
            extra[0] = '\0';
        append(name, " ");
        append(name, extra);
    } else if (m >= e_msg_al_in1_on && m <= e_msg_al_in4_off) {
        // The input's own name goes in front here, so the table text is moved aside before name is
        // rewritten.
        string_100_t text;
        copy(text, name);
        // On and off messages alternate, two per input: distances 0 and 1 give index 0, distances
        // 6 and 7 give index 3.
        Hmi_Enum_value_get_name(static_cast<E_Hmi_Enum_value_id>(c_input_value[(m - e_msg_al_in1_on) / 2]),
                                extra);
        // 80 bytes, a space, 18 bytes and the NUL make exactly 100, so a long input name cannot
        // push out the message text.
        snprintf(name, sizeof(string_100_t), "%.80s %.18s", extra, text);
    }
    return e_err_ok;
}

err_code_t Hmi_Message_get_help_page(s16_t, T_Hmi_item_id id, s16_t, c8_t* text) {
    // Written before the lookup, so a caller that ignores the return code still has a terminated
    // text to show.
    snprintf(text, sizeof(string_1000_t), "%s", "Error (Hmi_Message_get_help_page)");
    T_Hmi_item_id m = id;
    s16_t row = 0;
    err_code_t rc = mapped_row(id, &m, &row);
    if (rc != e_err_ok)
        return rc;
    Hmi_Local_copy_text(text, sizeof(string_1000_t), c_Message_help[row]);
    return e_err_ok;
}

// Collects what a page needs to draw the message and its button. The id stays the one asked for,
// while the name may come from the bromine twin.
err_code_t Hmi_Message_get_descriptor(T_Hmi_item_id id, T_Hmi_Message_descriptor* d) {
    s16_t row = 0;
    if (message_get_index(id, &row) != e_err_ok)
        return e_err_range;
    d->this_ = {id, e_item_type_message, e_param_class_no_parameter, 0};
    Hmi_Message_get_name(id, d->name);
    // Emptied first, because the return for a message without a function leaves both untouched.
    d->function_name[0] = '\0';
    d->done_name[0] = '\0';
    T_Hmi_item_id function = c_Message[row].function;
    if (function == e_no_item) {
        d->function_available = FALSE;
        d->function_active = FALSE;
        return e_err_ok;
    }
    d->function_available = TRUE;
    if (Hmi_Message_is_alarm(id)) {
        // Read from the alarm module at each call, so an acknowledgement made elsewhere shows up
        // here too.
        d->function_active = s_links.alarm_isQuit(id) ? FALSE : TRUE;
        Hmi_Label_get_label(e_label_acknowledged, d->done_name);
        // The name of an alarm that is no longer active is put in brackets. It needs the copy
        // because source and target would otherwise be the same buffer.
        if (!s_links.alarm_isActive(id)) {
            string_100_t name;
            copy(name, d->name);
            snprintf(d->name, sizeof d->name, "(%.97s)", name); // a name of 98 bytes and more loses its end
        }
    } else {
        d->function_active = s_function_active[row];
    }
    s16_t f = 0;
    // By now the name and the button state are filled in; on this error just function_name stays
    // empty.
    if (message_get_function_index(function, &f) != e_err_ok)
        return e_err_range;
    Hmi_Local_copy_text(d->function_name, sizeof d->function_name, c_Message_function_name[f]);
    return e_err_ok;
}

err_code_t Hmi_Message_get_message_properties(T_Hmi_item_id id, T_Message_properties* p) {
    s16_t row = 0;
    if (message_get_index(id, &row) != e_err_ok) {
        log_info_("failed getting message index (%s)\n", __func__);
        return e_err_range;
    }
    *p = c_Message[row];
    return e_err_ok;
}

// The level a user needs for the button, taken from the same action_of as the press, so both agree
// on what the button does. Clearing the event log gives level 3; a message without a row in
// c_actions gives level 0, which is also the preset for an unknown id.
err_code_t Hmi_Message_get_function_level(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_level) {
    *p_level = e_enum_val_user_level_0;
    s16_t row = 0;
    if (message_get_index(id, &row) != e_err_ok)
        return e_err_range;
    *p_level = static_cast<E_Hmi_Enum_value_id>(action_of(id).level);
    return e_err_ok;
}

// Carries out a press and tells the caller through request what the page should do next. It does
// not check the user level: Hmi_Message_get_function_level has to be asked before. e_err_ok means
// that the id is a message, not that the action behind it succeeded.
err_code_t Hmi_Message_call_function(s16_t session, T_Hmi_item_id id, T_Hmi_request* request) {
    T_Hmi_item menu{};
    // request is complete before the id is checked, so after e_err_range it still holds the
    // session's current menu and asks for nothing.
    Hmi_Items_get_item(s_links.current_menu(session), &menu);
    *request = {e_request_do_nothing, menu, FALSE};
    s16_t row = 0;
    if (message_get_index(id, &row) != e_err_ok)
        return e_err_range;
    T_action a = action_of(id);
    switch (a.action) {
    case e_act_acknowledge:
        s_links.alarm_setQuit(id);
        s_function_active[row] = FALSE;
        request->type = e_request_menu_transition;
        break;
    case e_act_quit:
        // Acts on the row and not on the session, so the button goes inactive for all sessions.
        s_function_active[row] = FALSE;
        request->type = e_request_menu_transition;
        break;
    case e_act_plus_hour:
        s_links.rtc_plusOneHour();
        break;
    case e_act_minus_hour:
        s_links.rtc_minusOneHour();
        break;
    case e_act_reactivate:
        Hmi_Message_init();
        // An update and not a transition: the current menu stays, and its buttons have changed
        // state.
        request->type = e_request_menu_update;
        break;
    case e_act_o2_main:
        s_links.o2_goToMainDos();
        break;
    case e_act_o2_dos1:
        s_links.o2_goToDos1();
        break;
    case e_act_o2_dos2:
        s_links.o2_goToDos2();
        break;
    case e_act_o2_reset:
        s_links.o2_initData();
        s_links.o2_storeData();
        break;
    case e_act_test_email: {
        T_Hmi_item popup{};
        // The test uses the alarm mail path with a popup text id in place of an alarm. The popup
        // is a local that satisfies the call and is dropped afterwards.
        s_links.email_send_alarm(e_popup_test_email_subject, 1, FALSE, &popup);
        break;
    }
    case e_act_test_pdf:
        s_links.pdf_create_pdf("/tmp/bk5_graph_ph_cl_120422.pdf", c_pdf_images, 3);
        break;
    case e_act_test_png:
        s_links.pdf_create_png("/tmp/bk5_graph_1.png");
        break;
    case e_act_timer_start:
        s_links.switchout_menu_timer_start(a.arg);
        break;
    case e_act_timer_stop:
        s_links.switchout_menu_timer_stop(a.arg);
        break;
    case e_act_ntp:
        // With the default link this returns before the time server has answered, so request
        // cannot report the result.
        s_links.rtc_set_ntp_time();
        break;
    case e_act_clear_database:
        s_links.Hmi_Database_clear();
        break;
    case e_act_clear_eventlog:
        s_links.eventlog_reset();
        break;
    case e_act_none:
        break;
    }
    return e_err_ok;
}

namespace {
// The kind table expects a session argument; message names do not depend on it, so it is dropped
// here.
err_code_t ops_name(s16_t, T_Hmi_item_id id, c8_t* name) {
    return Hmi_Message_get_name(id, name);
}
} // namespace

// Filled by position: validity check and name are the two operations messages offer through this
// table, the other slots stay null.
const T_Hmi_kind_ops c_Hmi_Message_kind_ops = {
    Hmi_Message_check_validity, ops_name, nullptr, nullptr, nullptr, nullptr, nullptr};

// A null pointer restores all defaults. Otherwise the links go one by one onto those in use, not
// onto the defaults, so changes from earlier calls can remain. A new field in T_Hmi_Message_links
// needs a line here and an entry in c_default_links.
void Hmi_Message_set_links(const T_Hmi_Message_links* p) {
    if (!p) {
        s_links = c_default_links;
        return;
    }
    Hmi_take_link(s_links.alarm_isQuit, p->alarm_isQuit);
    Hmi_take_link(s_links.alarm_isActive, p->alarm_isActive);
    Hmi_take_link(s_links.alarm_setQuit, p->alarm_setQuit);
    Hmi_take_link(s_links.control_get_remaining_amount, p->control_get_remaining_amount);
    Hmi_take_link(s_links.rtc_plusOneHour, p->rtc_plusOneHour);
    Hmi_take_link(s_links.rtc_minusOneHour, p->rtc_minusOneHour);
    Hmi_take_link(s_links.rtc_set_ntp_time, p->rtc_set_ntp_time);
    Hmi_take_link(s_links.o2_goToMainDos, p->o2_goToMainDos);
    Hmi_take_link(s_links.o2_goToDos1, p->o2_goToDos1);
    Hmi_take_link(s_links.o2_goToDos2, p->o2_goToDos2);
    Hmi_take_link(s_links.o2_initData, p->o2_initData);
    Hmi_take_link(s_links.o2_storeData, p->o2_storeData);
    Hmi_take_link(s_links.email_send_alarm, p->email_send_alarm);
    Hmi_take_link(s_links.pdf_create_pdf, p->pdf_create_pdf);
    Hmi_take_link(s_links.pdf_create_png, p->pdf_create_png);
    Hmi_take_link(s_links.switchout_menu_timer_start, p->switchout_menu_timer_start);
    Hmi_take_link(s_links.switchout_menu_timer_stop, p->switchout_menu_timer_stop);
    Hmi_take_link(s_links.Hmi_Database_clear, p->Hmi_Database_clear);
    Hmi_take_link(s_links.eventlog_reset, p->eventlog_reset);
    Hmi_take_link(s_links.current_menu, p->current_menu);
    Hmi_take_link(s_links.get_text, p->get_text);
}
