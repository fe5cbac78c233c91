/*
 * Starts the controller's user interface, brings stored settings up to the running version, resets
 * them to factory values and answers which menu, background or style a page gets. Many calls to
 * other modules go through s_links, a table of functions filled with defaults that Hmi_set_links
 * can replace. Hmi_init loads the stores, migrates them before the controller threads start, and
 * takes the global lock for shared data once they run. The page services match the controller type
 * or a setting against small tables, with a fallback for values that are not listed.
 */
#include "Hmi_if.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <system_error>
#include <thread>

#include "Board_path_if.h"
#include "Config_if.h"
#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "Hmi_Session_request_if.h"
#include "backwash_if.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "eventlog_if.h"
#include "onoff_if.h"
#include "threading_if.h"

// Creates the file or empties it and writes "ok" into it. The path is placed under the board root
// first, while the log shows it as the caller gave it.
err_code_t Hmi_touch_replacement(const c8_t* path) {
    const std::string file = board_path(path);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, "ok", 2) == 2;
    // Saved before close, which may set errno itself.
    int error = errno;
    // An error can surface only at close, so it turns a good write into a failure; after a failed
    // write the first error is kept.
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        log_error_("something unusual happened during dreating file %s error nr : %d (%s)\n", path, error,
                   "Hmi_touch_replacement");
        return e_err_failure;
    }
    return e_err_ok;
}

// ---- Links ----------------------------------------------------------------------------

static err_code_t store_power_on_event() {
    return eventlog_store_event(0, e_event_power_on, TRUE, FALSE, e_no_item, e_no_item, e_no_item, e_no_item,
                                e_no_item, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

// Settings that the card lost and that now hold factory values: an event, and a notice on
// the panel, so a technician knows to check them. Global lock held.
static void report_lost_settings() {
    const u32_t lost = dataserver_take_lost_kinds();
    if (lost == 0) {
        return;
    }
    eventlog_store_event(0, e_event_default_reset_auto, TRUE, FALSE, e_no_item, e_no_item, e_no_item, e_no_item,
                         e_no_item, static_cast<s16_t>(lost), 0, 0, 0, 0, lost, 0, 0, 0, 0, nullptr);
    Hmi_Session_request_settings_notice();
}

// Named initializers have to stand in the order of the members of T_Hmi_links. Lambdas without
// captures convert to the plain function pointers the table holds. Direct calls further down, such
// as those to the data server during migration, do not go through it.
static const T_Hmi_links c_default_links = {
    .watchdog_activate = Hmi_watchdog_activate,
    .watchdog_touch = Hmi_watchdog_touch_hmi_wd,
    .run_command = system_run_command,
    .debug_init = debug_init,
    .session_init = Hmi_Session_init,
    .num_init = Hmi_Num_init,
    .enum_init = Hmi_Enum_init,
    .code_init = Hmi_Code_init,
    .date_init = Hmi_Date_init,
    .time_init = Hmi_Time_init,
    .phone_no_init = Hmi_Phone_No_init,
    .text_init = Hmi_Text_init,
    .message_init = Hmi_Message_init,
    .eventlog_init = Hmi_Eventlog_init,
    .home_menu_init = Hmi_Home_menu_init,
    .sleep_ms = [](u32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
    .check_software_update = Hmi_check_software_update,
    .request_database_popup =
        [] {
            Hmi_Session_request_database_popup();
            return e_err_ok;
        },
    .onoff_start = onoff_start,
    .watchdog_init = Hmi_watchdog_init,
    .store_power_on_event = store_power_on_event,
    .session_create_thread = Hmi_Session_create_thread,
    .check_commissioning = Hmi_Session_check_commissioning,
    .num_default_reset = Hmi_Num_default_reset,
    .enum_default_reset = Hmi_Enum_default_reset,
    .code_default_reset = Hmi_Code_default_reset,
    .date_default_reset = Hmi_Date_default_reset,
    .time_default_reset = Hmi_Time_default_reset,
    .phone_no_default_reset = Hmi_Phone_No_default_reset,
    .text_default_reset = Hmi_Text_default_reset,
    .get_enum_value = Hmi_Enum_get_value_id,
    .set_enum_value = Hmi_Enum_set_value_id,
    .get_enum_index = Hmi_Enum_get_value_index,
    .get_text = Hmi_Text_get_value,
    .save_enum_files = dataserver_default_reset_save_enum,
    .get_controller_type = Hmi_get_controller_type,
    .blacklist_ip_active = Hmi_Session_ip_blocked,
};

static T_Hmi_links s_links = c_default_links;

// A null entry keeps the function already in place, so several calls of Hmi_set_links add up; only
// a null table brings back the defaults.
template <typename F> static void take_link(F& dst, F src) {
    if (src != nullptr) {
        dst = src;
    }
}

void Hmi_set_links(const T_Hmi_links* p) {
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    T_Hmi_links& l = s_links;
    take_link(l.watchdog_activate, p->watchdog_activate);
    take_link(l.watchdog_touch, p->watchdog_touch);
    take_link(l.run_command, p->run_command);
    take_link(l.debug_init, p->debug_init);
    take_link(l.session_init, p->session_init);
    take_link(l.num_init, p->num_init);
    take_link(l.enum_init, p->enum_init);
    take_link(l.code_init, p->code_init);
    take_link(l.date_init, p->date_init);
    take_link(l.time_init, p->time_init);
    take_link(l.phone_no_init, p->phone_no_init);
    take_link(l.text_init, p->text_init);
    take_link(l.message_init, p->message_init);
    take_link(l.eventlog_init, p->eventlog_init);
    take_link(l.home_menu_init, p->home_menu_init);
    take_link(l.sleep_ms, p->sleep_ms);
    take_link(l.check_software_update, p->check_software_update);
    take_link(l.request_database_popup, p->request_database_popup);
    take_link(l.onoff_start, p->onoff_start);
    take_link(l.watchdog_init, p->watchdog_init);
    take_link(l.store_power_on_event, p->store_power_on_event);
    take_link(l.session_create_thread, p->session_create_thread);
    take_link(l.check_commissioning, p->check_commissioning);
    take_link(l.num_default_reset, p->num_default_reset);
    take_link(l.enum_default_reset, p->enum_default_reset);
    take_link(l.code_default_reset, p->code_default_reset);
    take_link(l.date_default_reset, p->date_default_reset);
    take_link(l.time_default_reset, p->time_default_reset);
    take_link(l.phone_no_default_reset, p->phone_no_default_reset);
    take_link(l.text_default_reset, p->text_default_reset);
    take_link(l.get_enum_value, p->get_enum_value);
    take_link(l.get_enum_index, p->get_enum_index);
    take_link(l.set_enum_value, p->set_enum_value);
    take_link(l.get_text, p->get_text);
    take_link(l.save_enum_files, p->save_enum_files);
    take_link(l.get_controller_type, p->get_controller_type);
    take_link(l.blacklist_ip_active, p->blacklist_ip_active);
}

// ---- Start ----------------------------------------------------------------------------

#ifndef CORVANTA_COMMIT
#define CORVANTA_COMMIT "unknown"
#endif

// Three quick tries: a card that is slow after power-on often answers the second.
static err_code_t init_numbers() {
    err_code_t rc = e_err_failure;
    for (int attempt = 0; attempt < 3 && rc != e_err_ok; attempt++) {
        rc = s_links.num_init();
    }
    return rc;
}

err_code_t Hmi_init() {
    const T_Hmi_links& l = s_links;
    // Once active the watchdog has to be touched in time, hence the touches after the slow steps
    // down to the end of the start.
    l.watchdog_activate();
    l.watchdog_touch();
    log_info_("Commit      : %s\n (%s)\n", CORVANTA_COMMIT, "Hmi_init");
    // A configuration set chosen before the restart is put in place before the stores load.
    l.run_command(system_quote_path("/usr/local/sbin/syscfg_update.sh").c_str());
    l.debug_init();
    l.session_init();
    l.watchdog_touch();
    // The result is only kept here: the other stores load regardless, and a failure gets a fourth
    // try at least two seconds later.
    err_code_t numbers = init_numbers();
    l.watchdog_touch();
    // The results of these calls are not looked at, so one store that fails to load does not stop
    // the others.
    for (err_code_t (*init)() : {l.enum_init, l.code_init, l.date_init, l.time_init, l.phone_no_init,
                                 l.text_init, l.message_init, l.eventlog_init, l.home_menu_init}) {
        init();
    }
    l.watchdog_touch();
    l.sleep_ms(1000);
    if (numbers != e_err_ok) {
        l.sleep_ms(1000);
        numbers = l.num_init();
        l.watchdog_touch();
    }
    // Migration depends on the previous version kept among the numbers. If they did not load, that
    // version could not be relied on, and steps could run on settings they do not fit.
    if (numbers == e_err_ok) {
        l.check_software_update();
        l.watchdog_touch();
    } else {
        log_error_("numeric settings not loaded, running on defaults (%s)\n", "Hmi_init");
    }
    // Both before any controller thread runs: the datalog thread removes the database
    // pop-up and writes the normal-operation marker when it is ready, and neither may be
    // undone by a request or a removal that comes after it.
    {
        // The inner block gives the lock back before onoff_start, so the controller threads
        // started there do not meet a lock held by the start.
        threading_guard hold;
        l.request_database_popup();
    }
    l.run_command(("rm -f " + system_quote_path("/var/run/normal_op")).c_str());
    // the sessions close the backwash page when a backwash ends
    backwash_set_end_listener([] { Hmi_Session_set_event(e_hmi_event_stop_backwash); });
    l.onoff_start();
    l.watchdog_touch();
    l.watchdog_init();
    // The controller threads run from here on; what the session model and the event log
    // keep is theirs under the global lock.
    {
        threading_guard hold;
        l.store_power_on_event();
        report_lost_settings();
    }
    l.session_create_thread();
    {
        // Taken again because the session thread and the controller threads are running by now.
        threading_guard hold;
        l.check_commissioning();
    }
    l.watchdog_touch();
    // The start does not report failures to the caller: numbers that did not load leave it running
    // on defaults.
    return e_err_ok;
}

// ---- Factory reset --------------------------------------------------------------------

// One kind at a time under the global lock, so the controller threads never read a kind
// half reset, and they run between the kinds.
static void default_reset_thread() {
    // Linux takes names of up to 15 characters plus NUL; this one has 13.
    pthread_setname_np(pthread_self(), "default_reset");
    const T_Hmi_links& l = s_links;
    for (err_code_t (*reset)() :
         {l.num_default_reset, l.enum_default_reset, l.code_default_reset, l.date_default_reset,
          l.time_default_reset, l.phone_no_default_reset, l.text_default_reset}) {
        // Declared inside the loop body, it is released after each kind; above the loop it would
        // shut the controller threads out for all seven.
        threading_guard hold;
        if (reset() != e_err_ok) {
            log_error_("a stored kind was not reset (%s)\n", "Hmi_default_reset");
        }
    }
}

// Returns as soon as the thread is started, so success says nothing about the reset itself; a kind
// that fails shows only in the log.
err_code_t Hmi_default_reset() {
    try {
        std::thread(default_reset_thread).detach();
    } catch (const std::system_error& e) {
        log_error_("reset thread not started: %s (%s)\n", e.what(), "Hmi_default_reset");
        return e_err_failure;
    }
    return e_err_ok;
}

// ---- Settings migration ---------------------------------------------------------------

typedef struct T_out_mode_item_ids {
    // Here active stands before the button, while map_mode takes the button first; the call in
    // hmi_update_mode_to_button_state swaps them.
    T_Hmi_item_id out_mode_item_id;
    T_Hmi_item_id out_active_item_id;
    T_Hmi_item_id out_button_set_item_id;
} T_out_mode_item_ids;

static const T_out_mode_item_ids c_out_mode_item_ids[5] = {
    {e_enum_out1_mode, e_enum_out1_active, e_enum_out1_buttons},
    {e_enum_out2_mode, e_enum_out2_active, e_enum_out2_buttons},
    {e_enum_out3_mode, e_enum_out3_active, e_enum_out3_buttons},
    {e_enum_out4_mode, e_enum_out4_active, e_enum_out4_buttons},
    {e_enum_flock_mode, e_enum_flock_active, e_enum_flock_buttons},
};

// Old setting value -> new button and active flag.
typedef struct T_mode_to_button {
    E_Hmi_Enum_value_id mode;
    E_Hmi_Enum_value_id button;
    E_Hmi_Enum_value_id active;
} T_mode_to_button;

// The old mode splits in two: pump_off keeps the pump active with the off button, while inactive
// gives the same button with the inactive flag.
static const T_mode_to_button c_pump_mode_to_button[] = {
    {e_enum_val_inactive, e_enum_button_pump_off, e_enum_val_inactive},
    {e_enum_val_timer, e_enum_button_pump_auto, e_enum_val_active},
    {e_enum_val_pump_off, e_enum_button_pump_off, e_enum_val_active},
    {e_enum_val_pump_normal, e_enum_button_pump_normal, e_enum_val_active},
    {e_enum_val_pump_eco, e_enum_button_pump_eco, e_enum_val_active},
    {e_enum_val_pump_high, e_enum_button_pump_high, e_enum_val_active},
};
// Used for a mode that cannot be read or is not listed. Its own mode field is never compared.
static const T_mode_to_button c_pump_mode_other = {e_enum_val_min, e_enum_button_pump_off,
                                                   e_enum_val_inactive};

static const T_mode_to_button c_out_mode_to_button[] = {
    {e_enum_val_on, e_enum_button_on, e_enum_val_active},
    {e_enum_val_off, e_enum_button_off, e_enum_val_active},
    {e_enum_val_timer, e_enum_button_auto, e_enum_val_active},
};
// The table above has no row for inactive, so an output with that mode gets the off button and the
// inactive flag from here.
static const T_mode_to_button c_out_mode_other = {e_enum_val_min, e_enum_button_off, e_enum_val_inactive};

// First program of each universal output: input, switch type, program type. The switch
// types by number: the item data does not name them at these numbers yet.
typedef struct T_switchout_p1_ids {
    T_Hmi_item_id input;
    T_Hmi_item_id switch_type;
    T_Hmi_item_id program_type;
} T_switchout_p1_ids;

static const T_switchout_p1_ids c_switchout_p1_ids[10] = {
    {e_enum_out1_p1_input, 5140, e_enum_out1_p1_type}, {e_enum_out2_p1_input, 5147, e_enum_out2_p1_type},
    {e_enum_out3_p1_input, 5154, e_enum_out3_p1_type}, {e_enum_out4_p1_input, 5161, e_enum_out4_p1_type},
    {e_enum_out5_p1_input, 5488, e_enum_out5_p1_type}, {e_enum_out6_p1_input, 5522, e_enum_out6_p1_type},
    {e_enum_out7_p1_input, 5556, e_enum_out7_p1_type}, {e_enum_out8_p1_input, 5590, e_enum_out8_p1_type},
    {e_enum_out9_p1_input, 5624, e_enum_out9_p1_type}, {e_enum_out10_p1_input, 5658, e_enum_out10_p1_type},
};

typedef struct S_program_update_785_properties {
    T_Hmi_item_id program_type_enum_id;
    T_Hmi_item_id other_output_on_enum_id;
    T_Hmi_item_id other_output_off_enum_id;
    T_Hmi_item_id cond_true_enum_id;
    T_Hmi_item_id cond_false_enum_id;
} S_program_update_785_properties;

// Output 2's other items by number (the item data does not name them yet); outputs 3 to 10
// have their program type only, and a row without the others is skipped.
static const S_program_update_785_properties c_program_update_785_properties[10] = {
    {e_enum_out1_p1_type, e_enum_out1_p1_other_output_on, e_enum_out1_p1_other_output_off,
     e_enum_out1_p1_action_if_cond_true, e_enum_out1_p1_action_if_cond_false},
    {e_enum_out2_p1_type, 5785, 5786, 5148, 5149},
    {e_enum_out3_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out4_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out5_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out6_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out7_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out8_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out9_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
    {e_enum_out10_p1_type, e_no_item, e_no_item, e_no_item, e_no_item},
};

// A setting that cannot be written is logged and the step goes on with the next one.
static void set_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    if (s_links.set_enum_value(0, id, value) != e_err_ok) {
        log_warning_("item %d not migrated to %d (%s)\n", id, value, "Hmi_check_software_update");
    }
}

static void copy_enum(T_Hmi_item_id from, T_Hmi_item_id to) {
    E_Hmi_Enum_value_id value = e_enum_val_min;
    if (s_links.get_enum_value(from, &value) == e_err_ok) {
        set_enum(to, value);
    }
}

static void map_mode(T_Hmi_item_id mode_id, T_Hmi_item_id button_id, T_Hmi_item_id active_id,
                     std::span<const T_mode_to_button> table, const T_mode_to_button& other) {
    E_Hmi_Enum_value_id mode = e_enum_val_min;
    // other stands until a row matches. The loop does not stop at a match, so with two rows for
    // one mode the last would win; the tables list each mode once.
    const T_mode_to_button* row = &other;
    if (s_links.get_enum_value(mode_id, &mode) == e_err_ok) {
        for (const T_mode_to_button& r : table) {
            if (r.mode == mode) {
                row = &r;
            }
        }
    }
    set_enum(button_id, row->button);
    set_enum(active_id, row->active);
}

static void hmi_update_mode_to_button_state() {
    // Lives to the end of the function and so spans all twelve writes: two for the pump and two
    // for each of the five outputs.
    T_Hmi_Enum_save_bracket one_save;
    map_mode(e_enum_pump_mode, e_enum_pump_eco_normal_high, e_enum_pump_active, c_pump_mode_to_button,
             c_pump_mode_other);
    for (const T_out_mode_item_ids& o : c_out_mode_item_ids) {
        map_mode(o.out_mode_item_id, o.out_button_set_item_id, o.out_active_item_id, c_out_mode_to_button,
                 c_out_mode_other);
    }
}

static void hmi_update_switchout_p1() {
    for (const T_switchout_p1_ids& o : c_switchout_p1_ids) {
        E_Hmi_Enum_value_id input = e_enum_val_in_none;
        // An output without an input, or with one that cannot be read, keeps its program type;
        // otherwise it takes the value of the switch type.
        if (s_links.get_enum_value(o.input, &input) == e_err_ok && input != e_enum_val_in_none) {
            copy_enum(o.switch_type, o.program_type);
        }
    }
}

static void hmi_update_email() {
    // Starts empty, and the result of the read is not checked: without a text the choice falls on
    // e_enum_val_email_my_account. A server text with a blank in it selects
    // e_enum_val_email_via_wp.
    string_100_t server = "";
    s_links.get_text(e_text_email_smtp_server, server);
    set_enum(e_enum_email_account_type,
             std::strchr(server, ' ') != nullptr ? e_enum_val_email_via_wp : e_enum_val_email_my_account);
}

static void hmi_update_switching_programs_785() {
    for (const S_program_update_785_properties& p : c_program_update_785_properties) {
        E_Hmi_Enum_value_id type = e_enum_val_min;
        // The test for missing items comes first, so those rows cost no read. Only a program of
        // type e_enum_val_output is converted; its two other-output items become the actions for a
        // true and a false condition.
        if (p.other_output_on_enum_id == e_no_item ||
            s_links.get_enum_value(p.program_type_enum_id, &type) != e_err_ok || type != e_enum_val_output) {
            continue;
        }
        copy_enum(p.other_output_on_enum_id, p.cond_true_enum_id);
        copy_enum(p.other_output_off_enum_id, p.cond_false_enum_id);
    }
}

typedef struct T_update_step {
    // The highest version whose settings still need the step: it runs when the previous version is
    // at or below it and the running one above.
    s16_t threshold;
    void (*run)();
} T_update_step;

// The order matters: hmi_update_switchout_p1 writes the program types that
// hmi_update_switching_programs_785 reads, so for settings coming from 743 or below the type has
// to be in place before the last step looks at it.
static const T_update_step c_update_steps[] = {
    {499, hmi_update_mode_to_button_state},
    {743, hmi_update_switchout_p1},
    {781, hmi_update_email},
    {784, hmi_update_switching_programs_785},
};
// Kept out of c_update_steps because the slope is a number: the table's steps end in an
// enumeration save, the slope in the save of the numbers.
constexpr s16_t c_slope_threshold = 781;

static s16_t num_slot(T_Hmi_item_id id) {
    return static_cast<s16_t>(id - e_num_min);
}

// The slope gains a decimal. A product outside the item's range cannot come from a value of
// the old format (it was loaded as the new format or is the default), so it is left alone.
static void add_slope_decimal() {
    s16_t slope = 0;
    dataserver_get_num(num_slot(e_num_btc_slope), &slope);
    // Multiplied in 32 bits because 16 would not hold it: 4000 becomes 40000, above 32767.
    const s32_t scaled = static_cast<s32_t>(slope) * 10;
    // The 16-bit range is tested before the cast, so that Hmi_Num_check_min_max never sees a
    // wrapped value that happens to lie in range.
    if (scaled < INT16_MIN || scaled > INT16_MAX ||
        Hmi_Num_check_min_max(e_num_btc_slope, static_cast<s16_t>(scaled)) != e_err_ok) {
        log_warning_("slope %d kept: %d is out of range (%s)\n", slope, scaled, "Hmi_check_software_update");
        return;
    }
    // Changed without a save of its own; dataserver_default_reset_save_num in Hmi_migrate_settings
    // writes it together with the version.
    dataserver_set_num_temp(num_slot(e_num_btc_slope), static_cast<s16_t>(scaled));
}

// The enumeration steps are repeatable (each derives its values from settings it does not
// change); the slope's multiplication is not, so it reaches the card in the same file write
// as the new version: a power cut leaves either both or neither.
err_code_t Hmi_migrate_settings(s16_t running) {
    // Done on each start, before the versions are compared, so the number and the text follow the
    // program even when nothing is to migrate.
    dataserver_set_num(num_slot(e_num_current_software_version), running);
    // The device pages, the mails and the portal show the running version as this text.
    const std::string version = std::to_string(running);
    T_Hmi_item popup{};
    if (Hmi_Text_set_value(0, e_text_bk4_update_current_version, version.c_str(), &popup) != e_err_ok) {
        log_warning_("software version text not set (%s)\n", "Hmi_check_software_update");
    }
    s16_t previous = 0;
    dataserver_get_num(num_slot(e_num_previous_software_version), &previous);
    // The usual start ends here. With a lower running version no step matches below either, and
    // only the new version is recorded.
    if (previous == running) {
        return e_err_ok;
    }
    log_info_("settings of version %d migrated to %d (%s)\n", previous, running, "Hmi_check_software_update");
    boolean_t enum_changed = FALSE;
    for (const T_update_step& step : c_update_steps) {
        // From 700 to 785 the steps at 743, 781 and 784 run and the one at 499 does not, since 700
        // is already above it.
        if (running > step.threshold && previous <= step.threshold) {
            step.run();
            enum_changed = TRUE;
        }
    }
    // The enumerations have to be saved before the version is. Returning here leaves the previous
    // version in place, so the next start repeats the steps.
    if (enum_changed && s_links.save_enum_files() != e_err_ok) {
        log_error_("migrated settings not saved, version %d kept (%s)\n", previous,
                   "Hmi_check_software_update");
        return e_err_failure;
    }
    // No background save may write the numbers between the two changes below.
    dataserver_wait_saves();
    if (running > c_slope_threshold && previous <= c_slope_threshold) {
        add_slope_decimal();
    }
    dataserver_set_num_temp(num_slot(e_num_previous_software_version), running);
    if (dataserver_default_reset_save_num() != e_err_ok) {
        log_error_("new version not saved (%s)\n", "Hmi_check_software_update");
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t Hmi_check_software_update() {
    T_Hmi_Num_descriptor d{};
    Hmi_Num_get_descriptor(e_num_current_software_version, &d);
    // The running version is the default value in the item's descriptor, so it comes from the
    // program's item data and not from what the card holds.
    return Hmi_migrate_settings(d.default_value);
}

// ---- Root menus and page services ------------------------------------------------------

typedef struct T_type_menu {
    E_Hmi_Enum_value_id type;
    T_Hmi_item_id menu;
    T_Hmi_item_id menu_with_as; // with the AS module; e_no_item: the same menu
} T_type_menu;

// Three types have a second menu for the AS module. A type without a row, such as
// e_enum_val_bk_test, gets e_home_menu_bk_cl from the caller's fallback.
static const T_type_menu c_home_menus[] = {
    {e_enum_val_vr2, e_home_menu_vr2, e_no_item},
    {e_enum_val_vr2t, e_home_menu_vr2t, e_no_item},
    {e_enum_val_vr3, e_home_menu_vr3, e_no_item},
    {e_enum_val_vr3t, e_home_menu_vr3t, e_no_item},
    {e_enum_val_xxl, e_home_menu_xxl, e_no_item},
    {e_enum_val_bk_o2, e_home_menu_bk_o2, e_home_menu_bk_o2_as},
    {e_enum_val_bk_cl, e_home_menu_bk_cl, e_home_menu_bk_cl_as},
    {e_enum_val_bk_br, e_home_menu_bk_br, e_home_menu_bk_br_as},
    {e_enum_val_bk_pro, e_home_menu_bk_pro, e_no_item},
    {e_enum_val_vr3_hotel, e_home_menu_vr3_hotel, e_no_item},
    {e_enum_val_bk_pro_klov, e_home_menu_bk_pro_klov, e_no_item},
};

// Several types share a menu: e_enum_val_bk_pro uses that of vr2t, and xxl, hotel and test use
// that of vr3t. e_enum_val_bk_cl has no row because the fallback is already its menu.
static const T_type_menu c_root_menus[] = {
    {e_enum_val_vr2, e_icon_menu_vr2, e_no_item},
    {e_enum_val_vr2t, e_icon_menu_vr2t, e_no_item},
    {e_enum_val_bk_pro, e_icon_menu_vr2t, e_no_item},
    {e_enum_val_vr3, e_icon_menu_vr3, e_no_item},
    {e_enum_val_vr3t, e_icon_menu_vr3t, e_no_item},
    {e_enum_val_xxl, e_icon_menu_vr3t, e_no_item},
    {e_enum_val_vr3_hotel, e_icon_menu_vr3t, e_no_item},
    {e_enum_val_bk_test, e_icon_menu_vr3t, e_no_item},
    {e_enum_val_bk_o2, e_icon_menu_bk_o2, e_no_item},
    {e_enum_val_bk_br, e_icon_menu_bk_br, e_no_item},
    {e_enum_val_bk_pro_klov, e_icon_menu_vr2t_klov, e_no_item},
};

static void item_of(T_Hmi_item_id id, T_Hmi_item* p_item) {
    Hmi_Items_get_item(id, p_item);
}

// Returns the menu for the effective controller type, or other when no row fits. module and type
// differ for the AS module: the type becomes the configured variant while module stays
// e_enum_val_bk_as, so a bk_o2 variant on it opens e_home_menu_bk_o2_as.
static T_Hmi_item_id menu_by_type(std::span<const T_type_menu> table, T_Hmi_item_id other) {
    E_Hmi_Enum_value_id module = e_enum_val_min;
    E_Hmi_Enum_value_id type = e_enum_val_bk_cl;
    if (s_links.get_controller_type(&module, &type) != e_err_ok) {
        type = e_enum_val_bk_cl;
    }
    for (const T_type_menu& row : table) {
        if (row.type == type) {
            return row.menu_with_as != e_no_item && module == e_enum_val_bk_as ? row.menu_with_as : row.menu;
        }
    }
    return other;
}

err_code_t Hmi_get_home_menu(s16_t, T_Hmi_item* p_menu) {
    item_of(menu_by_type(c_home_menus, e_home_menu_bk_cl), p_menu);
    return e_err_ok;
}

err_code_t Hmi_get_first_menu(s16_t id, T_Hmi_item* p_menu) {
    return Hmi_get_home_menu(id, p_menu);
}

err_code_t Hmi_get_root_menu(s16_t, T_Hmi_item* p_menu) {
    item_of(menu_by_type(c_root_menus, e_icon_menu_bk_cl), p_menu);
    return e_err_ok;
}

err_code_t Hmi_get_login_menu(s16_t id, T_Hmi_item* p_menu) {
    // A blocked session gets the popup in place of the login page, and the call still counts as
    // successful.
    if (s_links.blacklist_ip_active(id)) {
        *p_menu = {e_popup_fail_to_ban, e_item_type_popup_menu, e_param_class_no_parameter, 0};
    } else {
        *p_menu = {e_login_menu_1, e_item_type_login_menu, e_param_class_no_parameter, 0};
    }
    return e_err_ok;
}

err_code_t Hmi_get_mode_menu(s16_t id, T_Hmi_item* p_menu) {
    // Stays FALSE if the check writes nothing, so the general menu is the fallback. The O2 menu is
    // taken whenever it is valid for this session.
    boolean_t valid = FALSE;
    Hmi_Items_check_validity(id, e_menu_mode_of_operation_o2, &valid);
    item_of(valid ? e_menu_mode_of_operation_o2 : e_menu_mode_of_operation, p_menu);
    return e_err_ok;
}

err_code_t Hmi_get_info_frame(s16_t, T_Hmi_item* p_menu) {
    item_of(e_info_frame_test, p_menu);
    return e_err_ok;
}

err_code_t Hmi_get_hotkey_window(s16_t, T_Hmi_item* p_item) {
    p_item->id = e_hotkey_window;
    p_item->type = e_item_type_hotkey_window;
    p_item->class_ = e_param_class_no_parameter;
    return e_err_ok;
}

err_code_t Hmi_get_page_title(c8_t* buffer) {
    buffer[0] = '\0';
    return s_links.get_text(e_text_pc_name, buffer);
}

// Process-wide: the hotkey on the root menu switches it for every session.
static std::atomic<boolean_t> Hmi_show_background{TRUE};

// The background choice names its image by value: the factory image and the three user images.
struct T_Hmi_background_file {
    E_Hmi_Enum_value_id value;
    const c8_t* file;
};
static constexpr T_Hmi_background_file c_Hmi_background[] = {
    {e_enum_val_bg_1, "bg1.jpg"}, {e_enum_val_bg_7, "bg7.jpg"}, {e_enum_val_bg_8, "bg8.jpg"}, {e_enum_val_bg_9, "bg9.jpg"}};

err_code_t Hmi_get_background(s16_t, boolean_t* p_show, c8_t* name) {
    *p_show = Hmi_show_background.load();
    // An empty name is the answer when the background is hidden, the setting cannot be read or the
    // value is not listed. Otherwise name needs room for 8 bytes, the length of "bg1.jpg" with its
    // NUL.
    name[0] = '\0';
    E_Hmi_Enum_value_id value = e_enum_val_null;
    if (*p_show && s_links.get_enum_value(e_enum_background, &value) == e_err_ok) {
        for (const T_Hmi_background_file& b : c_Hmi_background) {
            if (b.value == value)
                std::strcpy(name, b.file);
        }
    }
    return e_err_ok;
}

err_code_t Hmi_togle_background(s16_t) {
    Hmi_show_background.store(Hmi_show_background.load() ? FALSE : TRUE);
    return e_err_ok;
}

typedef struct T_value_name {
    E_Hmi_Enum_value_id value;
    const c8_t* name;
} T_value_name;

static void name_of_setting(T_Hmi_item_id id, std::span<const T_value_name> table, c8_t* buffer) {
    E_Hmi_Enum_value_id value = e_enum_val_min;
    // Preset for a failed read and for values not in the table. buffer needs two bytes, as the
    // names in both tables are one character long.
    std::strcpy(buffer, "0");
    if (s_links.get_enum_value(id, &value) != e_err_ok) {
        return;
    }
    for (const T_value_name& row : table) {
        if (row.value == value) {
            std::strcpy(buffer, row.name);
        }
    }
}

err_code_t Hmi_get_style(c8_t* buffer) {
    static const T_value_name c_styles[] = {
        {e_enum_val_style_1, "0"}, {e_enum_val_style_2, "1"}, {e_enum_val_style_3, "2"}};
    name_of_setting(e_enum_style, c_styles, buffer);
    return e_err_ok;
}

err_code_t Hmi_get_icon_style(c8_t* buffer) {
    static const T_value_name c_icon_sets[] = {{e_enum_val_icon_set_2, "1"}, {e_enum_val_icon_set_3, "2"}};
    name_of_setting(e_enum_icon_set, c_icon_sets, buffer);
    return e_err_ok;
}

err_code_t Hmi_replace_string_variable(c8_t* text, u32_t capacity, const c8_t* value) {
    if (text == nullptr || value == nullptr || capacity == 0) {
        return e_err_range;
    }
    // Only the first mark is replaced in a call. Without one the text stays as it is and the call
    // fails, so repeated calls fill several marks in turn, provided the inserted values contain no
    // mark themselves.
    c8_t* mark = std::strchr(text, '#');
    if (mark == nullptr) {
        return e_err_failure;
    }
    // The result is built apart from text, so value may point into text and may be longer than the
    // mark it replaces.
    const std::string tail(mark + 1);
    std::string result(text, static_cast<size_t>(mark - text));
    result += value;
    result += tail;
    // One byte is left for the NUL. "Hello # bar" with "World" and a capacity of 8 becomes "Hello
    // W"; a character that would be split is dropped whole.
    const size_t n = Basetypes_utf8_cut(result.c_str(), result.size(), capacity - 1);
    std::memcpy(text, result.data(), n);
    text[n] = '\0';
    return e_err_ok;
}
