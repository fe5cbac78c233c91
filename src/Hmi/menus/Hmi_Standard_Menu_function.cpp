// The command layer of the standard menus: two tables, a short dispatch, and the checks first.
//
// A press arrives from the network with any menu and function id the client likes, and some
// functions delete files, reboot the board or switch relays. So nothing runs before the press is
// proven to be a button the session really sees on its current page at its level; bound menus
// then act only for their own button (Cancel on a wizard must not apply it).
#include "syscfg_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Standard_Menu_function_if.h"
#include "backwash_if.h"

#include "bg_image_if.h"
#include "email_if.h"
#include "graph_if.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Network_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Opmode_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_item_helpers.h"
#include "Hmi_system_if.h"
#include "cgi_session_if.h"
#include "control_if.h"
#include "control_manual_if.h"
#include "dataserver_if.h"
#include "o2_if.h"
#include "pio_if.h"
#include "rtc_if.h"
#include "stp_if.h"
#include "webportal_if.h"

namespace {

// Start value for items that a getter fills. Its type is invalid, so a getter that fails without
// writing leaves something that compares unequal to a standard page and to a pop-up.
constexpr T_Hmi_item c_no_item = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};

// ---- Defaults of the links ----------------------------------------------------------------

// The dosing controller's wizards and starters answer nothing (they log what they refuse):
// the press is answered once they ran.
template <void (*F)()> err_code_t dosing_controller() {
    F();
    return e_err_ok;
}

// The test mail goes out at once; its outcome is the pop-up to show.
err_code_t send_test_mail(s16_t, T_Hmi_item_id subject, T_Hmi_item* p_menu) {
    *p_menu = c_no_item;
    // The session goes unused. The item is cleared beforehand, so if the mail code writes nothing
    // the caller finds an invalid type and grants no pop-up.
    return email_send_alarm(subject, TRUE, TRUE, p_menu);
}

// The set is made as session 0, whichever session pressed the button; the link's signature has no
// session to pass on.
err_code_t set_enum_session_0(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    return Hmi_Enum_set_value_id(0, id, value);
}
// The number of decimals is read and dropped, so dos_test() hands the plain stored number to the
// output record, unscaled.
err_code_t get_num_value(T_Hmi_item_id id, s16_t* p_value) {
    u16_t decimals = 0;
    return Hmi_Num_get_value(id, p_value, &decimals);
}
// Blocks the calling thread for the whole time, so the press is not answered before the hold is
// over.
void hold(u32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
// Takes no argument, so that the same pointer serves as the timer's callback and as the direct
// call when no timer is free.
void buzzer_off() {
    iop_d_out_set_off(e_iop_d_out_buzzer);
}

// The thread owns its copies; system_run_command takes no lock, so the controller's threads go
// on while the tool runs.
err_code_t detached(const c8_t* command, const c8_t* what) {
    // Returns as soon as the thread exists. The result tells only whether it could be started; how
    // the command ended shows up in the log alone. The strings are copied into the lambda because
    // the callers pass c_str() of a local string that is gone once their handler returns.
    try {
        std::thread([line = std::string(command), name = std::string(what)] {
            pthread_setname_np(pthread_self(), "menu_command");
            // Only -32768 is reported here. Any other result, a tool's own non-zero exit status
            // included, passes without a log line, unlike in run_logged().
            if (system_run_command(line.c_str()) == -32768) {
                // errno is saved before anything else, since the calls that build the log line may
                // change it.
                const int e = errno;
                log_error_("Something happened during %s %d errno=%d (%s) (%s)\n", name.c_str(), -32768, e,
                           std::strerror(e), "run_detached");
            }
        }).detach();
    } catch (const std::system_error& e) {
        // The std::thread constructor throws when the system gives no further thread. Uncaught,
        // the exception would leave the press handler; here it becomes an error code.
        log_error_("%s: no thread (%s) (%s)\n", what, e.what(), __func__);
        return e_err_failure;
    }
    return e_err_ok;
}

// The initialisers are matched to the struct's fields by position alone. Many neighbours have the
// same type, so two swapped entries would still compile and a button would start the wrong pump.
// Keep this order equal to the declaration.
constexpr T_Hmi_Standard_Menu_function_links c_default_links = {
    Hmi_Session_get_current_menu,
    Hmi_Standard_Menu_get_descriptor,
    Hmi_Session_has_level_of,
    Hmi_get_root_menu,
    Hmi_Session_allow_popup,
    dosing_controller<control_set_config_ph>,
    dosing_controller<control_set_config_mv>,
    dosing_controller<control_set_config_cl>,
    dosing_controller<control_set_config_br>,
    dosing_controller<control_manualDosagePh>,
    dosing_controller<control_pumpTestPh>,
    dosing_controller<control_manualDosageMv>,
    dosing_controller<control_pumpTestMv>,
    dosing_controller<control_shockChlorinationMv>,
    dosing_controller<control_manualDosageCl>,
    dosing_controller<control_pumpTestCl>,
    dosing_controller<control_shockChlorinationCl>,
    control_stopManualDosagePh,
    control_stopManualDosageMv,
    control_stopManualDosageCl,
    o2_manualDosage,
    o2_pumpTest,
    o2_stopManualDosage,
    o2_planDosage,
    graph_create_pdf_and_copy_to_usb,
    graph_create_pdf,
    Hmi_Graph_Menu_go_to_date,
    syscfg_dest_is_current,
    syscfg_copy,
    bg_image_copy_selected_file,
    network_set_ip_config,
    send_test_mail,
    webportal_vpn_enable_conf,
    backwash_start,
    backwash_stop,
    backwash_reset_last_backwash_date,
    backwash_reset_last_failed_backwash_date,
    backwash_date_one_week_later,
    backwash_set_date_time_before_planned_backwash,
    Hmi_Enum_get_value_id,
    set_enum_session_0,
    get_num_value,
    dataserver_get_date,
    rtc_mktime,
    iop_d_out_set_on,
    iop_d_out_set_off,
    iop_d_out_toggle,
    iop_d_out_set_dos_cycle,
    iop_d_out_set_dos_pulse,
    pio_set_0,
    pio_set_1,
    hold,
    stp_stop,
    stp_init,
    timer_start_timeout,
    buzzer_off,
    system_run_command,
    detached,
};
// The handlers reach the outside through this copy and look the entry up at the moment of the
// press, so an exchanged link counts from the next press on. It is read without a lock.
T_Hmi_Standard_Menu_function_links s_links = c_default_links;

// The session's history in the web session table, which the pages' requests step too.
int web_history_push(s16_t session, s16_t type, s16_t id, s16_t page) {
    return cgi_session_history_stack_push(session, type, id, page);
}
// The popped entry is thrown away; the handlers pop only to take the top off the history, not to
// learn where it led.
int web_history_pop(s16_t session) {
    cgi_item_st top{};
    return cgi_session_history_stack_pop(session, &top);
}
constexpr T_Hmi_Standard_Menu_history c_web_history = {web_history_push, web_history_pop};
T_Hmi_Standard_Menu_history s_history = c_web_history;

// ---- Answers ----------------------------------------------------------------------------------

T_Hmi_item standard_menu(T_Hmi_item_id id) {
    // The type field is what marks the id as a page; refusal() compares the same field for the
    // session's current item.
    return {id, e_item_type_standard_menu, e_param_class_no_parameter, 0};
}
T_Hmi_item popup(T_Hmi_item_id id) {
    return {id, e_item_type_popup_menu, e_param_class_no_parameter, 0};
}

// Lives on the stack for one press. menu is the page the button was pressed on, while p->menu is
// the answer and starts out as the session's root menu, so a handler that means its own page must
// use menu.
struct T_call {
    s16_t session;
    T_Hmi_item_id menu;
    T_Hmi_request* p;
};

// Writes only type and menu. refresh_background keeps its value, which lets the image handler set
// it before it chooses its answer.
void answer(const T_call& c, E_Hmi_request_type type, const T_Hmi_item& menu) {
    c.p->type = type;
    c.p->menu = menu;
}
void go_to(const T_call& c, T_Hmi_item_id menu) {
    answer(c, e_request_menu_transition, standard_menu(menu));
}
// A pop-up answered by a function is raised by this session's model: it may pass the gate.
void go_to_popup(const T_call& c, T_Hmi_item_id id) {
    answer(c, e_request_menu_transition, popup(id));
    s_links.allow_popup(c.session, id);
}
// Answers with the page the session is on now, not with the root menu that the request was filled
// with. If the lookup fails without writing, the answer carries the empty item.
void stay(const T_call& c, E_Hmi_request_type type) {
    T_Hmi_item current = c_no_item;
    s_links.current_menu(c.session, &current);
    answer(c, type, current);
}

// ---- Dosing tests -------------------------------------------------------------------------

struct T_dos_test_channel {
    // One row ties a test page to its output and to the items that describe its dosing. dos_test()
    // reads the settings; Hmi_Standard_Menu_dos_test_left() needs only menu and output.
    T_Hmi_item_id menu;
    s16_t output;
    T_Hmi_item_id mode, cycle, pulses, activation;
    T_Hmi_item_id cycle_time, dos_rate, pulse_length, pulse_rate;
};
// The handlers pick a row by index, 0 for e_f_ph_dos_test and 1 for e_f_cl_dos_test, so the order
// of the rows must stay and a further channel belongs at the end.
constexpr T_dos_test_channel c_dos_test[] = {
    {e_menu_dos_test_ph, e_iop_d_out_rel_ph_minus, e_enum_dos_mode_ph, e_enum_dos_mode_ph_cycle,
     e_enum_dos_mode_ph_pulses, e_enum_dos_mode_ph_activation, e_num_ph_cycle_time, e_num_ph_dos_rate_test,
     e_num_ph_pulse_length, e_num_ph_magnet_pump_rate_test},
    {e_menu_dos_test_cl, e_iop_d_out_rel_disinf, e_enum_dos_mode_cl, e_enum_dos_mode_cl_cycle,
     e_enum_dos_mode_cl_pulses, e_enum_dos_mode_cl_activation, e_num_cl_cycle_time, e_num_cl_dos_rate_test,
     e_num_cl_pulse_length, e_num_cl_magnet_pump_rate_test},
};

E_Hmi_Enum_value_id enum_of(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id v = e_enum_val_invalid;
    // The value is set back after a failed read because the getter may have written something. The
    // invalid value matches no mode, so in dos_test() an unreadable mode or sub-mode switches the
    // output off.
    if (s_links.get_enum(id, &v) != e_err_ok)
        v = e_enum_val_invalid;
    return v;
}
// A failed read gives 0, which the caller cannot tell from a stored 0.
s16_t num_of(T_Hmi_item_id id) {
    s16_t v = 0;
    return s_links.get_num(id, &v) == e_err_ok ? v : 0;
}

// The output as the channel's dosing mode would drive it, at the test's rate.
void dos_test(const T_dos_test_channel& ch) {
    // Zeroed first, because each path fills only its own fields: a cycle leaves the pulse fields
    // at 0, and a pulse leaves cycle_time at 0.
    T_iop_d_out rec{};
    rec.id = ch.output;
    // The default for every path; only a single cycle with e_enum_val_after_cycle changes it
    // further down.
    rec.activation = e_val_activate_now;
    rec.dos_rate = num_of(ch.dos_rate);
    const E_Hmi_Enum_value_id mode = enum_of(ch.mode);
    // Plain on needs no record, so the values gathered so far are dropped and the output is
    // switched directly.
    if (mode == e_enum_val_mode_on) {
        s_links.d_out_set_on(ch.output);
        return;
    }
    const bool cycle = mode == e_enum_val_mode_cycle;
    // Anything but on, cycle or pulses ends with the output off, so a press also stops an output
    // that an earlier press had started.
    if (!cycle && mode != e_enum_val_mode_pulses) {
        s_links.d_out_set_off(ch.output);
        return;
    }
    // The main mode decides which item holds the sub-mode. With cycle and continuous, for example,
    // the record gets e_val_mode_dos_cycle, e_val_mode_continuous and immediate activation, and
    // then only cycle_time is added before d_out_set_dos_cycle().
    const E_Hmi_Enum_value_id sub = enum_of(cycle ? ch.cycle : ch.pulses);
    if (sub == e_enum_val_mode_on) {
        s_links.d_out_set_on(ch.output);
        return;
    }
    rec.main_mode = cycle ? e_val_mode_dos_cycle : e_val_mode_dos_pulse;
    if (sub == e_enum_val_mode_continuous) {
        rec.sub_mode = e_val_mode_continuous;
    } else if (cycle && sub == e_enum_val_mode_single) {
        // Single exists here for cycles only. The condition above also asks for cycle, so pulses
        // with single fall through to the last branch and switch the output off.
        rec.sub_mode = e_val_mode_single;
        if (enum_of(ch.activation) == e_enum_val_after_cycle)
            rec.activation = e_val_activate_after_cycle;
    } else {
        // main_mode is already set at this point, but the record is never handed over, so nothing
        // of it takes effect.
        s_links.d_out_set_off(ch.output);
        return;
    }
    if (cycle) {
        rec.cycle_time = num_of(ch.cycle_time);
        s_links.d_out_set_dos_cycle(&rec);
    } else {
        rec.pulse_length = num_of(ch.pulse_length);
        rec.max_pulse_rate = num_of(ch.pulse_rate);
        s_links.d_out_set_dos_pulse(&rec);
    }
}

// ---- Board actions --------------------------------------------------------------------------

void relays_and_beep() {
    // These outputs are toggled, so a second press brings them back if nothing else has switched
    // them meanwhile. The buzzer is not among them: it gets a timed pulse instead of a lasting
    // state.
    static constexpr s16_t c_relays[] = {e_iop_d_out_rel_alarm, e_iop_d_out_rel_heating, e_iop_d_out_1,
                                         e_iop_d_out_2,         e_iop_d_out_3,           e_iop_d_out_led};
    for (s16_t id : c_relays)
        s_links.d_out_toggle(id);
    T_iop_d_out beep{};
    beep.id = e_iop_d_out_buzzer;
    beep.activation = e_val_activate_now;
    beep.main_mode = e_val_mode_dos_pulse;
    // A single pulse, which dos_test() never asks for.
    beep.sub_mode = e_val_mode_single;
    beep.pulse_length = 120;
    beep.max_pulse_rate = 30;
    beep.dos_rate = 1000;
    s_links.d_out_set_dos_pulse(&beep);
    // Without a free timer nothing would end the beep: end it at once.
    if (s_links.timer_start_timeout(c_Standard_Menu_beep_ms, s_links.stop_test_sound) < 0)
        s_links.stop_test_sound();
}

// The reset line low for the writes and at least the minimum time, then high.
void reset_pulse() {
    for (int i = 0; i < c_Standard_Menu_reset_writes; ++i)
        s_links.pio_set_0(e_pio_out_ss_reset);
    s_links.hold_ms(c_Standard_Menu_reset_min_ms);
    s_links.pio_set_1(e_pio_out_ss_reset);
}
// stp_stop() comes before the lines are touched, and stp_init() is not called on this path: the
// way back is restart_io_controller(). The boot lines get their levels before the reset pulse, so
// they already stand when the reset line goes high again.
void start_bootloader() {
    s_links.stp_stop();
    s_links.pio_set_1(e_pio_out_ss_boot_0);
    s_links.pio_set_0(e_pio_out_ss_boot_1);
    reset_pulse();
}
// Reached through e_f_reboot. Both boot lines are low here, where start_bootloader() sets the
// first one high; that difference selects what runs after the reset. stp_init() has to wait until
// reset_pulse() has raised the line again.
void restart_io_controller() {
    s_links.pio_set_0(e_pio_out_ss_boot_0);
    s_links.pio_set_0(e_pio_out_ss_boot_1);
    reset_pulse();
    s_links.stp_init();
}

// Waits for the command to end, so it suits short file commands; longer tools go through
// run_detached. A non-zero result is logged and the press still counts as done. The line is run as
// given, so callers quote their paths first.
void run_logged(const std::string& command) {
    const s16_t rc = s_links.run_command(command.c_str());
    if (rc != 0)
        log_error_("Something happened during %s %d  (%s)\n", command.c_str(), rc, __func__);
}

// ---- Values ---------------------------------------------------------------------------------

void set_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    // A refused value is logged and not passed up, so in the loops below one bad item does not
    // keep the others from being set.
    const err_code_t rc = s_links.set_enum(id, value);
    if (rc != e_err_ok)
        log_error_("item %d := %d answered %d (%s)\n", id, value, rc, __func__);
}

void all_outputs_off() {
    static constexpr T_Hmi_item_id c_button_sets[] = {
        e_enum_out1_buttons,           e_enum_out2_buttons, e_enum_out3_buttons,  e_enum_out4_buttons,
        e_enum_out4_whirlpool_buttons, e_enum_out5_buttons, e_enum_out6_buttons,  e_enum_out7_buttons,
        e_enum_out8_buttons,           e_enum_out9_buttons, e_enum_out10_buttons, e_enum_flock_buttons};
    // Declared before the first set and destroyed on return, so every set_enum() of this function
    // falls within its lifetime. Moving it into a loop would give each item a bracket of its own.
    T_Hmi_Enum_save_bracket once;
    // Walks the ids from the first to the last mode, both included, and so relies on their being
    // consecutive. A new mode is reached only if its id lies in this range.
    for (T_Hmi_item_id id = e_opmode_test; id <= e_opmode_salt; ++id) {
        // A fresh descriptor in each round, so that a failed lookup cannot leave the previous
        // mode's button behind.
        T_Hmi_Opmode_descriptor d{};
        Hmi_Opmode_get_descriptor(id, &d);
        // Modes without a status button have nothing to switch here.
        if (d.status_button_enum_item.id != e_no_item)
            set_enum(d.status_button_enum_item.id, e_enum_val_off);
    }
    // The pump stands apart from the loop below because its off value is a different one from that
    // of the other buttons.
    set_enum(e_enum_pump_eco_normal_high, e_enum_button_pump_off);
    for (T_Hmi_item_id id : c_button_sets)
        set_enum(id, e_enum_button_off);
}

void hoses(E_Hmi_Enum_value_id size) {
    // As in all_outputs_off(), one bracket spans the three sets. Each item is set on its own, so a
    // refusal of one leaves the other two changed.
    T_Hmi_Enum_save_bracket once;
    for (T_Hmi_item_id id : {e_enum_ph_hose_cfg, e_enum_cl_hose_cfg, e_enum_mv_hose_cfg})
        set_enum(id, size);
}

// The graph window starts a minute before midnight of the chosen day, local time.
void show_selected_date(s16_t session) {
    date_t d{};
    // Without a readable date the graph stays where it is; the handler still removes the page.
    if (s_links.get_date(e_date_graph_go_to_date, &d) != e_err_ok)
        return;
    // struct tm counts months from 0 and years from 1900, and the hour, minute and second stay 0.
    // 15 July 2024 becomes tm_mday 15, tm_mon 6 and tm_year 124, which is 00:00 of that day; less
    // 60 seconds, the window starts at 23:59 on 14 July.
    struct tm t = {};
    t.tm_mday = d.d;
    t.tm_mon = d.m - 1;
    t.tm_year = d.y - 1900;
    t.tm_isdst = 1;
    s_links.graph_go_to_date(session, s_links.rtc_mktime(&t) - 60);
}

// ---- The two tables -----------------------------------------------------------------------------

typedef void (*T_handler)(const T_call& c);

// A row runs only if both the page and the button match. Another button of the same page, such as
// Cancel, finds no row here and goes on to the general table.
struct T_bound {
    T_Hmi_item_id menu;
    T_Hmi_item_id button; // the menu's own button
    T_handler act;
};

// The link is named by a member pointer and looked up in s_links at the press. Were the function
// itself the template argument, exchanging the links would have no effect on the table.
template <err_code_t (*T_Hmi_Standard_Menu_function_links::*F)(), T_Hmi_item_id Next>
void start_then(const T_call& c) {
    (s_links.*F)();
    // The move to the next page follows whatever the starter returned.
    go_to(c, Next);
}
// Leaves the request as the dispatcher filled it: do nothing, with the root menu.
template <void (*T_Hmi_Standard_Menu_function_links::*F)()> void stop_void(const T_call&) {
    (s_links.*F)();
}
// The same as stop_void for links that return an error code; a template argument's pointer type
// must match exactly, so one template cannot take both. The code is dropped.
template <err_code_t (*T_Hmi_Standard_Menu_function_links::*F)()> void stop_err(const T_call&) {
    (s_links.*F)();
}
template <err_code_t (*T_Hmi_Standard_Menu_function_links::*F)()> void wizard_remove(const T_call& c) {
    (s_links.*F)();
    // Names the wizard's own page as the one to remove. p->menu could not be reused, since it
    // still holds the root menu.
    answer(c, e_request_menu_remove, standard_menu(c.menu));
}

void sys_config_copy(const T_call& c) {
    // If the destination is already current nothing is copied here: the user is asked by a pop-up
    // first. The page is popped from the history before that, and the early return keeps
    // syscfg_copy() from running.
    if (s_links.syscfg_dest_is_current()) {
        s_history.pop(c.session);
        go_to_popup(c, e_popup_sys_config_overwrite);
        return;
    }
    s_links.syscfg_copy(FALSE);
    answer(c, e_request_menu_remove, standard_menu(c.menu));
}

using L = T_Hmi_Standard_Menu_function_links;
// Start buttons share their ids between pages: e_f_start_man_dos means pH, Cl, Mv or O2 depending
// on the page, so only the pair of page and button is unique. The two Mv variants run the same
// starter but lead to different pages. Manual dosage, pump test and shock chlorination of a
// channel end through the same stop link.
constexpr T_bound c_bound[] = {
    {e_menu_ph_wizard, e_f_ok, wizard_remove<&L::control_set_config_ph>},
    {e_menu_mv_wizard, e_f_ok, start_then<&L::control_set_config_mv, e_menu_config_mv_control>},
    {e_menu_cl_wizard, e_f_ok, start_then<&L::control_set_config_cl, e_menu_config_cl>},
    {e_menu_br_wizard, e_f_ok, start_then<&L::control_set_config_br, e_menu_config_br>},
    {e_menu_manual_dos_ph, e_f_start_man_dos, start_then<&L::control_manualDosagePh, e_menu_manual_dos_ph_1>},
    {e_menu_pump_test_ph, e_f_start_pump_test, start_then<&L::control_pumpTestPh, e_menu_pump_test_ph_1>},
    {e_menu_manual_dos_ph_1, e_f_stop_man_dos, stop_void<&L::control_stopManualDosagePh>},
    {e_menu_pump_test_ph_1, e_f_stop_pump_test, stop_void<&L::control_stopManualDosagePh>},
    {e_menu_manual_dos_mv_cl, e_f_start_man_dos,
     start_then<&L::control_manualDosageMv, e_menu_manual_dos_mv_cl_1>},
    {e_menu_manual_dos_mv_br, e_f_start_man_dos,
     start_then<&L::control_manualDosageMv, e_menu_manual_dos_mv_br_1>},
    {e_menu_pump_test_mv_cl, e_f_start_pump_test,
     start_then<&L::control_pumpTestMv, e_menu_pump_test_mv_cl_1>},
    {e_menu_pump_test_mv_br, e_f_start_pump_test,
     start_then<&L::control_pumpTestMv, e_menu_pump_test_mv_br_1>},
    {e_menu_shock_chlorination_mv, e_f_start_shock,
     start_then<&L::control_shockChlorinationMv, e_menu_shock_chlorination_mv_1>},
    {e_menu_manual_dos_mv_cl_1, e_f_stop_man_dos, stop_void<&L::control_stopManualDosageMv>},
    {e_menu_pump_test_mv_cl_1, e_f_stop_pump_test, stop_void<&L::control_stopManualDosageMv>},
    {e_menu_shock_chlorination_mv_1, e_f_stop_shock, stop_void<&L::control_stopManualDosageMv>},
    {e_menu_manual_dos_mv_br_1, e_f_stop_man_dos, stop_void<&L::control_stopManualDosageMv>},
    {e_menu_pump_test_mv_br_1, e_f_stop_pump_test, stop_void<&L::control_stopManualDosageMv>},
    {e_menu_manual_dos_cl, e_f_start_man_dos, start_then<&L::control_manualDosageCl, e_menu_manual_dos_cl_1>},
    {e_menu_pump_test_cl, e_f_start_pump_test, start_then<&L::control_pumpTestCl, e_menu_pump_test_cl_1>},
    {e_menu_shock_chlorination_cl, e_f_start_shock,
     start_then<&L::control_shockChlorinationCl, e_menu_shock_chlorination_cl_1>},
    {e_menu_manual_dos_cl_1, e_f_stop_man_dos, stop_void<&L::control_stopManualDosageCl>},
    {e_menu_pump_test_cl_1, e_f_stop_pump_test, stop_void<&L::control_stopManualDosageCl>},
    {e_menu_shock_chlorination_cl_1, e_f_stop_shock, stop_void<&L::control_stopManualDosageCl>},
    {e_menu_manual_dos_o2, e_f_start_man_dos, start_then<&L::o2_manualDosage, e_menu_manual_dos_o2_1>},
    {e_menu_pump_test_o2, e_f_start_pump_test, start_then<&L::o2_pumpTest, e_menu_pump_test_o2_1>},
    {e_menu_manual_dos_o2_1, e_f_stop_man_dos, stop_err<&L::o2_stopManualDosage>},
    {e_menu_pump_test_o2_1, e_f_stop_pump_test, stop_err<&L::o2_stopManualDosage>},
    {e_menu_store_graphs_to_usb, e_f_store_graphs_to_usb,
     [](const T_call& c) {
         // The page is removed after the call whether or not the export worked; its result is not
         // looked at.
         s_links.graph_create_pdf_and_copy_to_usb(c.session);
         answer(c, e_request_menu_remove, standard_menu(c.menu));
     }},
    {e_menu_sys_config_delete, e_f_sys_config_delete,
     [](const T_call& c) {
         // Only asks: the history entry is taken off and the pop-up shown, while nothing is
         // deleted in this handler.
         s_history.pop(c.session);
         go_to_popup(c, e_popup_sys_config_delete);
     }},
    {e_menu_sys_config_copy, e_f_sys_config_copy, sys_config_copy},
    {e_menu_prepare_download_graphs, e_f_prepare_download_graphs,
     [](const T_call& c) {
         // Pop and push together replace the top of the history, so the download page stands where
         // the preparing page was. The order matters: pushed first, the download page would be the
         // entry that the pop removes.
         s_history.pop(c.session);
         s_history.push(c.session, e_item_type_standard_menu, e_menu_download_graphs, 0);
         s_links.graph_create_pdf(c.session);
         go_to_popup(c, e_popup_prepare_graph);
     }},
    {e_menu_backwash, e_f_start_manual_backwash,
     [](const T_call& c) {
         s_links.backwash_start(0);
         go_to(c, e_menu_backwash_1);
     }},
    {e_menu_backwash_1, e_f_stop_manual_backwash, [](const T_call&) { s_links.backwash_stop(); }},
};

// Found by the button alone. That is enough because refusal() has already proven that the current
// page carries this button.
struct T_function {
    T_Hmi_item_id id;
    T_handler act;
};

// Shows the pop-up and does nothing else; the reset or deletion its id speaks of is not carried
// out here.
template <T_Hmi_item_id Popup> void popup_only(const T_call& c) {
    go_to_popup(c, Popup);
}
template <E_Hmi_Enum_value_id Size> void hose_setting(const T_call& c) {
    hoses(Size);
    // p->menu is still the root menu that the dispatcher put in, so the update is answered with
    // that one and not with the page pressed.
    answer(c, e_request_menu_update, c.p->menu);
}
// The request type stays at do nothing; only the root menu is taken out of the answer.
void portal_config(const T_call& c) {
    s_links.webportal_vpn_enable_conf();
    c.p->menu = c_no_item;
}
template <E_Hmi_Enum_value_id State> void portal_state(const T_call& c) {
    // The state is stored through set_enum(), so a refusal appears in the log and the answer is
    // the same either way.
    set_enum(e_enum_webportal_active, State);
    answer(c, e_request_do_nothing, c_no_item);
}
template <s16_t Output> void toggle(const T_call&) {
    s_links.d_out_toggle(Output);
}
// The link runs before the update is answered, so whatever is drawn afterwards can show the new
// date.
template <err_code_t (*T_Hmi_Standard_Menu_function_links::*F)()> void update_after(const T_call& c) {
    (s_links.*F)();
    answer(c, e_request_menu_update, c.p->menu);
}

// The factory move test, with both operands.
void move_test_file(const T_call&) {
    // mv takes the source first, so test_tmp.txt becomes test.txt, and -f replaces an existing
    // target without asking. The paths are quoted one by one; the blank between them must stay
    // outside the quotes to separate two operands.
    run_logged("mv -f " + system_quote_path("/media/mmcp3/test_tmp.txt") + " " +
               system_quote_path("/media/mmcp3/test.txt"));
}

// Searched only after c_bound, and the first match wins. The lambdas capture nothing, which is
// what lets them convert to plain function pointers. Handlers that set only the type, such as the
// one for e_f_cancel, answer with the root menu already in the request.
constexpr T_function c_functions[] = {
    {e_f_cancel, [](const T_call& c) { c.p->type = e_request_menu_remove; }},
    {e_f_show_selected_date,
     [](const T_call& c) {
         show_selected_date(c.session);
         stay(c, e_request_menu_remove);
     }},
    {e_f_reset_dosages,
     [](const T_call& c) {
         // The plan is renewed first; the transition then leads to the page the session is already
         // on.
         s_links.o2_planDosage(TRUE);
         stay(c, e_request_menu_transition);
     }},
    {e_f_goto_icon_menu, [](const T_call& c) { c.p->type = e_request_menu_transition; }},
    {e_f_set_ip_config,
     [](const T_call& c) {
         // The pop-up shown if the network code leaves the id alone; otherwise its own choice is
         // shown.
         T_Hmi_item_id shown = e_popup_ip_set_fake;
         s_links.network_set_ip_config(&shown);
         go_to_popup(c, shown);
     }},
    {e_f_set_ip_config_fake, popup_only<e_popup_ip_set_fake>},
    {e_f_test_ip_config, [](const T_call& c) { c.p->menu = standard_menu(e_menu_communication); }},
    {e_f_start_touch_calibration,
     [](const T_call& c) {
         const std::string line = system_quote_path("/usr/local/sbin/ssv_tscalib");
         // The press is answered while the tool is still running, and the answer leads to the
         // service menu whether or not the thread could be started.
         s_links.run_detached(line.c_str(), "ssv_tscalib");
         answer(c, e_request_menu_remove, standard_menu(e_menu_service_menu));
     }},
    {e_f_ph_dos_test, [](const T_call&) { dos_test(c_dos_test[0]); }},
    {e_f_cl_dos_test, [](const T_call&) { dos_test(c_dos_test[1]); }},
    {e_f_disinf_on_off, toggle<e_iop_d_out_rel_disinf>},
    {e_f_ph_minus_on_off, toggle<e_iop_d_out_rel_ph_minus>},
    {e_f_ph_plus_on_off, toggle<e_iop_d_out_rel_ph_plus>},
    {e_f_relay_4_to_8_on_off, [](const T_call&) { relays_and_beep(); }},
    {e_f_firmware_update,
     [](const T_call&) {
         // Only the path is quoted. Inside the quotes, reboot would become part of the file name
         // instead of the script's argument.
         const std::string line = system_quote_path("/usr/local/sbin/update-fw.sh") + " reboot";
         s_links.run_detached(line.c_str(), "update-fw.sh reboot");
     }},
    {e_f_test_1,
     [](const T_call&) { run_logged("rm -f " + system_quote_path("/media/mmcp3/syscfg") + "/*.dat"); }},
    // Offered by no menu; kept so that a menu may carry them. The move takes both operands.
    {e_f_test_2,
     [](const T_call&) {
         const std::string path = board_path("/media/mmcp3/test_tmp.txt");
         if (FILE* f = std::fopen(path.c_str(), "r"))
             std::fclose(f);
     }},
    {e_f_test_3, move_test_file},
    {e_f_test_4, move_test_file},
    {e_f_start_bootloader, [](const T_call&) { start_bootloader(); }},
    {e_f_reboot, [](const T_call&) { restart_io_controller(); }},
    {e_f_load_image_from_usb,
     [](const T_call& c) {
         boolean_t refresh = FALSE;
         const err_code_t rc = s_links.bg_image_copy_selected_file(&refresh);
         // Set before the answer is chosen, so the flag reaches the caller on the failing branches
         // too, with whatever value the copy gave it.
         c.p->refresh_background = refresh;
         // A copy that did not happen is said; the old background stays.
         if (rc == BG_IMAGE_NO_STICK)
             go_to_popup(c, e_popup_no_usb_stick);
         else if (rc != e_err_ok)
             go_to_popup(c, e_popup_background_image_error);
         else
             stay(c, e_request_menu_remove);
     }},
    {e_f_all_outputs_off,
     [](const T_call& c) {
         all_outputs_off();
         go_to_popup(c, e_popup_all_outputs_off);
     }},
    {e_f_send_test_mail,
     [](const T_call& c) {
         T_Hmi_item menu = c_no_item;
         s_links.email_send_test(c.session, e_popup_test_email_subject, &menu);
         // go_to_popup() is not used because the mail code picks the item and it need not be a
         // pop-up. The gate is opened only when it is one, and only for that id.
         answer(c, e_request_menu_transition, menu);
         if (menu.type == e_item_type_popup_menu)
             s_links.allow_popup(c.session, menu.id);
     }},
    {e_f_reset_pump_safety, popup_only<e_popup_reset_pump_safety>},
    {e_f_reset_out1_safety, popup_only<e_popup_reset_out1_safety>},
    {e_f_reset_out2_safety, popup_only<e_popup_reset_out2_safety>},
    {e_f_reset_out3_safety, popup_only<e_popup_reset_out3_safety>},
    {e_f_reset_out4_safety, popup_only<e_popup_reset_out4_safety>},
    {e_f_reset_out5_safety, popup_only<e_popup_reset_out5_safety>},
    {e_f_reset_out6_safety, popup_only<e_popup_reset_out6_safety>},
    {e_f_reset_out7_safety, popup_only<e_popup_reset_out7_safety>},
    {e_f_reset_out8_safety, popup_only<e_popup_reset_out8_safety>},
    {e_f_reset_out9_safety, popup_only<e_popup_reset_out9_safety>},
    {e_f_reset_out10_safety, popup_only<e_popup_reset_out10_safety>},
    {e_f_webportal_config, portal_config},
    {e_f_webportal_config_test, portal_config},
    {e_f_webportal_connect, portal_state<e_enum_val_active>},
    {e_f_webportal_disconnect, portal_state<e_enum_val_inactive>},
    {e_f_webportal_delete, popup_only<e_popup_webportal_delete>},
    {e_f_backwash_earlier,
     [](const T_call& c) {
         // Both dates are reset, the last backwash and the last failed one, before the page is
         // asked to update.
         s_links.backwash_reset_last_backwash_date();
         s_links.backwash_reset_last_failed_backwash_date();
         answer(c, e_request_menu_update, c.p->menu);
     }},
    {e_f_backwash_later, update_after<&L::backwash_date_one_week_later>},
    {e_f_backwash_test_set_clock, update_after<&L::backwash_set_date_time_before_planned_backwash>},
    {e_f_pumps_1_5, hose_setting<e_enum_val_1_5l>},
    {e_f_pumps_3, hose_setting<e_enum_val_3l>},
};

// ---- The checks -------------------------------------------------------------------------------

// Why the press may not run, or nullptr.
const c8_t* refusal(s16_t session, T_Hmi_item_id menu, T_Hmi_item_id function) {
    T_Hmi_item current = c_no_item;
    // The type must be a standard menu as well as the id match, so while a pop-up is the session's
    // current item the buttons of the page are refused. A press from a page the session has since
    // left fails here too.
    if (s_links.current_menu(session, &current) != e_err_ok || current.type != e_item_type_standard_menu ||
        current.id != menu)
        return "not the session's current page";
    // Left uninitialised on purpose of speed or not, it is read only after the lookup has answered
    // e_err_ok; keep that order.
    T_Hmi_Standard_Menu_descriptor d;
    if (s_links.descriptor(session, menu, &d) != e_err_ok)
        return "no descriptor";
    bool found = false;
    // Bounded by the descriptor's count and by the size of the array, so a count larger than the
    // array cannot lead the loop past its end.
    for (u16_t i = 0; i < d.no_of_functions && i < c_Standard_Menu_functions; ++i)
        found = found || d.function[i].id == function;
    if (!found)
        return "not a button of the page";
    // The level is asked for the page, not for the single button: all functions a page carries
    // need the same level.
    if (!s_links.level_met(session, menu))
        return "user level too low";
    return nullptr;
}

} // namespace

// A press on Cancel in the pH wizard shows the path: the page and the button pass refusal(), the
// wizard's row in c_bound names e_f_ok and does not match, and the general row for e_f_cancel
// turns the request into a removal. No control function has run.
err_code_t Hmi_Standard_Menu_call_function(s16_t session, T_Hmi_item_id menu_id, T_Hmi_item_id function_id,
                                           T_Hmi_request* p_request) {
    *p_request = {e_request_do_nothing, c_no_item, FALSE};
    // The default answer, do nothing with the root menu, stands before any check, so the caller
    // gets a filled request also when the press is refused or a handler sets nothing.
    s_links.root_menu(session, &p_request->menu);
    s16_t index = 0;
    // The index itself is not needed; the lookup only proves that the id is a standard menu.
    // refusal() is called only after that has succeeded.
    const c8_t* why = menu_get_index(menu_id, &index) != e_err_ok ? "no standard menu"
                                                                  : refusal(session, menu_id, function_id);
    if (why != nullptr) {
        c8_t tag[HMI_SESSION_TAG_CHARS];
        Hmi_Session_get_tag(session, tag);
        log_warning_("%s menu %d, function %d refused: %s (%s)\n", tag, menu_id, function_id, why, __func__);
        return e_err_range;
    }
    const T_call call = {session, menu_id, p_request};
    // The bound rows come first and return at once, so a press handled here never runs a general
    // function as well.
    for (const T_bound& b : c_bound) {
        if (b.menu == menu_id && b.button == function_id) {
            b.act(call);
            return e_err_ok;
        }
    }
    for (const T_function& f : c_functions) {
        if (f.id == function_id) {
            f.act(call);
            return e_err_ok;
        }
    }
    // A button the page carries but neither table knows is no error: the default answer goes back
    // with e_err_ok.
    return e_err_ok;
}

// The struct is copied, so the caller need not keep it. It is taken as a whole, so both functions
// must be given; nullptr brings back the web session table.
void Hmi_Standard_Menu_register_history(const T_Hmi_Standard_Menu_history* p) {
    s_history = p != nullptr ? *p : c_web_history;
}

// A dosing test keeps driving its output until something stops it, so leaving the page switches
// that output off. Menus without a row in c_dos_test change nothing.
void Hmi_Standard_Menu_dos_test_left(s16_t, T_Hmi_item_id left_menu) {
    for (const T_dos_test_channel& ch : c_dos_test) {
        if (ch.menu == left_menu)
            s_links.d_out_set_off(ch.output);
    }
}

// Calls add up: a set with only pio_set_0 followed by one with only hold_ms leaves both exchanged.
// Only nullptr brings back the defaults, and then all of them at once.
void Hmi_Standard_Menu_function_set_links(const T_Hmi_Standard_Menu_function_links* p) {
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    // Every entry is a pointer of its own type; copy the non-null ones one by one.
    Hmi_take_link(s_links.current_menu, p->current_menu);
    // A new link needs its line here as well as its place in c_default_links; without it, a
    // replacement would be ignored silently.
    Hmi_take_link(s_links.descriptor, p->descriptor);
    Hmi_take_link(s_links.level_met, p->level_met);
    Hmi_take_link(s_links.root_menu, p->root_menu);
    Hmi_take_link(s_links.allow_popup, p->allow_popup);
    Hmi_take_link(s_links.control_set_config_ph, p->control_set_config_ph);
    Hmi_take_link(s_links.control_set_config_mv, p->control_set_config_mv);
    Hmi_take_link(s_links.control_set_config_cl, p->control_set_config_cl);
    Hmi_take_link(s_links.control_set_config_br, p->control_set_config_br);
    Hmi_take_link(s_links.control_manualDosagePh, p->control_manualDosagePh);
    Hmi_take_link(s_links.control_pumpTestPh, p->control_pumpTestPh);
    Hmi_take_link(s_links.control_manualDosageMv, p->control_manualDosageMv);
    Hmi_take_link(s_links.control_pumpTestMv, p->control_pumpTestMv);
    Hmi_take_link(s_links.control_shockChlorinationMv, p->control_shockChlorinationMv);
    Hmi_take_link(s_links.control_manualDosageCl, p->control_manualDosageCl);
    Hmi_take_link(s_links.control_pumpTestCl, p->control_pumpTestCl);
    Hmi_take_link(s_links.control_shockChlorinationCl, p->control_shockChlorinationCl);
    Hmi_take_link(s_links.control_stopManualDosagePh, p->control_stopManualDosagePh);
    Hmi_take_link(s_links.control_stopManualDosageMv, p->control_stopManualDosageMv);
    Hmi_take_link(s_links.control_stopManualDosageCl, p->control_stopManualDosageCl);
    Hmi_take_link(s_links.o2_manualDosage, p->o2_manualDosage);
    Hmi_take_link(s_links.o2_pumpTest, p->o2_pumpTest);
    Hmi_take_link(s_links.o2_stopManualDosage, p->o2_stopManualDosage);
    Hmi_take_link(s_links.o2_planDosage, p->o2_planDosage);
    Hmi_take_link(s_links.graph_create_pdf_and_copy_to_usb, p->graph_create_pdf_and_copy_to_usb);
    Hmi_take_link(s_links.graph_create_pdf, p->graph_create_pdf);
    Hmi_take_link(s_links.graph_go_to_date, p->graph_go_to_date);
    Hmi_take_link(s_links.syscfg_dest_is_current, p->syscfg_dest_is_current);
    Hmi_take_link(s_links.syscfg_copy, p->syscfg_copy);
    Hmi_take_link(s_links.bg_image_copy_selected_file, p->bg_image_copy_selected_file);
    Hmi_take_link(s_links.network_set_ip_config, p->network_set_ip_config);
    Hmi_take_link(s_links.email_send_test, p->email_send_test);
    Hmi_take_link(s_links.webportal_vpn_enable_conf, p->webportal_vpn_enable_conf);
    Hmi_take_link(s_links.backwash_start, p->backwash_start);
    Hmi_take_link(s_links.backwash_stop, p->backwash_stop);
    Hmi_take_link(s_links.backwash_reset_last_backwash_date, p->backwash_reset_last_backwash_date);
    Hmi_take_link(s_links.backwash_reset_last_failed_backwash_date,
                  p->backwash_reset_last_failed_backwash_date);
    Hmi_take_link(s_links.backwash_date_one_week_later, p->backwash_date_one_week_later);
    Hmi_take_link(s_links.backwash_set_date_time_before_planned_backwash,
                  p->backwash_set_date_time_before_planned_backwash);
    Hmi_take_link(s_links.get_enum, p->get_enum);
    Hmi_take_link(s_links.set_enum, p->set_enum);
    Hmi_take_link(s_links.get_num, p->get_num);
    Hmi_take_link(s_links.get_date, p->get_date);
    Hmi_take_link(s_links.rtc_mktime, p->rtc_mktime);
    Hmi_take_link(s_links.d_out_set_on, p->d_out_set_on);
    Hmi_take_link(s_links.d_out_set_off, p->d_out_set_off);
    Hmi_take_link(s_links.d_out_toggle, p->d_out_toggle);
    Hmi_take_link(s_links.d_out_set_dos_cycle, p->d_out_set_dos_cycle);
    Hmi_take_link(s_links.d_out_set_dos_pulse, p->d_out_set_dos_pulse);
    Hmi_take_link(s_links.pio_set_0, p->pio_set_0);
    Hmi_take_link(s_links.pio_set_1, p->pio_set_1);
    Hmi_take_link(s_links.hold_ms, p->hold_ms);
    Hmi_take_link(s_links.stp_stop, p->stp_stop);
    Hmi_take_link(s_links.stp_init, p->stp_init);
    Hmi_take_link(s_links.timer_start_timeout, p->timer_start_timeout);
    // relays_and_beep() gives this pointer to the timer when the beep starts, so exchanging it
    // later does not alter the callback already handed over.
    Hmi_take_link(s_links.stop_test_sound, p->stop_test_sound);
    Hmi_take_link(s_links.run_command, p->run_command);
    Hmi_take_link(s_links.run_detached, p->run_detached);
}
