// The session thread, the panel's backlight and buzzer, and the login blacklist.
//
// The touch thread calls in only through Hmi_Session_touch, with the global lock held like
// the session and alarm threads, so a touch during the flashing always ends with the
// flashing stopped and the display at full brightness. The first cycle after a start writes
// full brightness and switches the LED on: by then the I/O controller's tables are set up,
// which they are not yet when the sessions are initialised.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Board_path_if.h"
#include <cstdio>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_slots.h"
#include "Hmi_watchdog_if.h"
#include "backlight_if.h"
#include "iop_if.h"
#include "threading_if.h"

using namespace Hmi_Session_state;

namespace {

// The brightness step written at each fade position (29 first, down to 0).
constexpr s16_t fading_step(int position) {
    return position < 16 ? 1 : 2;
}

T_Hmi_Session_backlight backlight;
s16_t process_blacklist_counter;

// One counted key: a client address, or "user <id>" for the user that was guessed at.
typedef struct T_Session_ip_blacklist {
    string_50_t ip;
    boolean_t listed; // counts failures of ip
    boolean_t active; // ip is blocked
    s16_t failed_login_counter;
    s32_t remaining_time; // ageing passes left
} T_Session_ip_blacklist;

// Grows as keys come: a block is never dropped to make room. Past HMI_SESSION_BLACKLIST_ROWS_MAX
// keys a new one takes the place of a counting row that is no block; with nothing but blocks
// left the newcomer is not listed (the users it guesses at still count every failure).
std::vector<T_Session_ip_blacklist> Hmi_Session_ip_blacklist;

err_code_t get_num(T_Hmi_item_id id, s16_t* p_value) {
    u16_t decimals = 0;
    return Hmi_Num_get_value(id, p_value, &decimals);
}

void led(bool on) {
    if (Hmi_Session_test_running())
        return; // the test switches the LED itself
    if (on)
        iop_d_out_set_on(e_iop_d_out_led);
    else
        iop_d_out_set_off(e_iop_d_out_led);
}

void full_brightness() {
    Hmi_Session_write_backlight_state(0, FALSE);
    led(true);
}

void flash_cycle() {
    T_Hmi_Session_backlight& b = backlight;
    if (b.flash_cycles == 0) {
        if (b.flash_on) {
            full_brightness();
        } else {
            Hmi_Session_write_backlight_state(HMI_SESSION_FLASH_DIM_STEP, FALSE);
            led(false);
        }
    }
    b.flash_cycles++;
    if (b.flash_cycles >= (b.flash_on ? HMI_SESSION_FLASH_ON_CYCLES : HMI_SESSION_FLASH_OFF_CYCLES)) {
        b.flash_on = b.flash_on ? FALSE : TRUE;
        b.flash_cycles = 0;
    }
    b.timeout_counter = 0;
}

void timeout_cycle() {
    T_Hmi_Session_backlight& b = backlight;
    E_Hmi_Enum_value_id powerdown = e_enum_val_off;
    s16_t minutes = 0;
    if (Hmi_Enum_get_value_id(e_enum_powerdown_on_off, &powerdown) != e_err_ok ||
        powerdown != e_enum_val_on) {
        b.timeout_counter = 0;
        b.on = TRUE;
    } else {
        get_num(e_num_powerdown_time, &minutes);
        b.timeout_counter++;
        if (b.timeout_counter > static_cast<s32_t>(minutes) * HMI_SESSION_POWERDOWN_CYCLES_PER_MINUTE) {
            b.timeout_counter = 0;
            b.on = FALSE;
        }
    }
    if (b.on && b.level < HMI_SESSION_BACKLIGHT_FULL) {
        b.level = HMI_SESSION_BACKLIGHT_FULL;
        full_brightness();
    } else if (!b.on && b.level >= 0) {
        Hmi_Session_write_backlight_state(fading_step(b.level), TRUE);
        b.level--;
        led(false);
    }
}

// ---- Blacklist ----------------------------------------------------------------------------

T_Session_ip_blacklist* listed_row(const c8_t* ip) {
    for (T_Session_ip_blacklist& row : Hmi_Session_ip_blacklist) {
        if (row.listed && std::strcmp(row.ip, ip) == 0)
            return &row;
    }
    return nullptr;
}

// A row for a new key: a free one, a new one while the table may grow, else the counting row
// (no block) that failed longest ago; nullptr when every row is a block.
T_Session_ip_blacklist* row_for_new_address() {
    T_Session_ip_blacklist* best = nullptr;
    for (T_Session_ip_blacklist& row : Hmi_Session_ip_blacklist) {
        if (!row.listed && !row.active)
            return &row;
        if (!row.active && (best == nullptr || row.remaining_time < best->remaining_time))
            best = &row;
    }
    if (Hmi_Session_ip_blacklist.size() < HMI_SESSION_BLACKLIST_ROWS_MAX) {
        Hmi_Session_ip_blacklist.emplace_back();
        return &Hmi_Session_ip_blacklist.back();
    }
    return best;
}

void free_row(T_Session_ip_blacklist& row) {
    row = {};
}

bool session_ip(s16_t id, c8_t* ip) {
    return Hmi_Session_get_ip(id, ip) == e_err_ok;
}

} // namespace

// ---- State shared with the session model ------------------------------------------------

void Hmi_Session_state::thread_state_init() {
    // Level below full: the first cycle writes full brightness and switches the LED on.
    backlight = {0, HMI_SESSION_BACKLIGHT_FULL - 1, TRUE, FALSE, TRUE, 0};
    process_blacklist_counter = 0;
    Hmi_Session_clear_blacklist();
}

void Hmi_Session_state::test_ended() {
    led(backlight.on);
}

// ---- Thread -------------------------------------------------------------------------------

err_code_t Hmi_Session_create_thread() {
    backlight_set_release_hook(Hmi_Session_touch);
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, Hmi_Session_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create the session thread: %d (%s)\n", rc, "Hmi_Session_create_thread");
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}

void* Hmi_Session_thread(void*) {
    pthread_setname_np(pthread_self(), "hmi_session");
    for (;;) {
        {
            threading_guard hold;
            Hmi_Session_main();
            Hmi_watchdog_trigger(e_hmi_t_hmi_session);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(HMI_SESSION_THREAD_MS));
    }
    return nullptr;
}

void Hmi_Session_main() {
    Hmi_Session_check_backlight_timeout();
    // Here too, so that a test page left open cannot stop them with the control thread.
    Hmi_Session_check_menu_and_login_timeout();
    Hmi_Session_control_blocked();
    if (process_blacklist_counter >= HMI_SESSION_AGEING_CYCLES) {
        process_blacklist_counter = 0;
        Hmi_Session_process_blacklist();
    } else {
        process_blacklist_counter++;
    }
}

// ---- Backlight and buzzer -----------------------------------------------------------------

void Hmi_Session_check_backlight_timeout() {
    if (backlight.flash_active)
        flash_cycle();
    else
        timeout_cycle();
}

void Hmi_Session_reset_backlight_timeout() {
    backlight.on = TRUE;
    backlight.timeout_counter = 0;
}

void Hmi_Session_touch() {
    Hmi_Session_reset_backlight_timeout();
    Hmi_Session_stop_sound_alarm();
    Hmi_Session_stop_flash_backlight();
}

void Hmi_Session_start_flash_backlight() {
    backlight.flash_active = TRUE;
    backlight.flash_on = TRUE;
    backlight.flash_cycles = 0;
}

void Hmi_Session_stop_flash_backlight() {
    if (!backlight.flash_active)
        return;
    backlight.flash_active = FALSE;
    backlight.flash_on = TRUE;
    backlight.flash_cycles = 0;
    full_brightness();
}

T_Hmi_Session_backlight Hmi_Session_get_backlight() {
    return backlight;
}

err_code_t Hmi_Session_write_backlight_state(s16_t value, boolean_t relative) {
    c8_t command[4] = {};
    std::snprintf(command, sizeof(command), relative ? "+%d" : "#%d", value);
    const std::string path = board_path(HMI_SESSION_BRIGHTNESS_DEVICE);
    const int fd = open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) {
        log_error_("Something happened during opening file  >%s<.\n%s\n (%s)\n", path.c_str(),
                   strerror(errno), "Hmi_Session_write_backlight_state");
        return e_err_failure;
    }
    err_code_t rc = e_err_ok;
    if (write(fd, command, sizeof(command)) != static_cast<ssize_t>(sizeof(command))) {
        log_error_("Something happened during writing into %s  %d  (%s)\n", path.c_str(), errno,
                   "Hmi_Session_write_backlight_state");
        rc = e_err_failure;
    }
    close(fd);
    return rc;
}

void Hmi_Session_start_sound_alarm() {
    T_iop_d_out pulse{};
    pulse.id = e_iop_d_out_buzzer;
    pulse.sub_mode = e_val_mode_continuous;
    pulse.pulse_length = 150;
    pulse.max_pulse_rate = 30;
    pulse.dos_rate = 1000;
    pulse.activation = e_val_activate_now;
    iop_d_out_set_dos_pulse(&pulse);
}

// The alarm thread calls this every round without alarms: a buzzer already off is not
// commanded again (the I/O layer's refresh keeps it off), so the link carries no message per
// round for it.
void Hmi_Session_stop_sound_alarm() {
    T_iop_d_out buzzer{};
    iop_d_out_get_status(e_iop_d_out_buzzer, &buzzer);
    if (!Hmi_Session_test_running() && buzzer.main_mode != e_val_mode_off)
        iop_d_out_set_off(e_iop_d_out_buzzer);
}

void Hmi_Session_stop_test_sound_alarm() {
    iop_d_out_set_off(e_iop_d_out_buzzer);
}

// ---- Blacklist ----------------------------------------------------------------------------

namespace {

// One more failure of key; TRUE when key is blocked now.
bool count_failure(const c8_t* key) {
    T_Session_ip_blacklist* row = listed_row(key);
    if (row == nullptr) {
        row = row_for_new_address();
        if (row == nullptr)
            return false;
        free_row(*row);
        std::snprintf(row->ip, sizeof row->ip, "%s", key);
        row->listed = TRUE;
    }
    if (row->failed_login_counter < INT16_MAX)
        row->failed_login_counter++;
    // Forgotten only some time after the last failure; blocked from the fifth on.
    row->remaining_time = HMI_SESSION_BLACKLIST_PASSES;
    if (row->failed_login_counter >= HMI_SESSION_LOGIN_ATTEMPTS)
        row->active = TRUE;
    return row->active == TRUE;
}

bool key_blocked(const c8_t* key) {
    for (const T_Session_ip_blacklist& row : Hmi_Session_ip_blacklist) {
        if (row.active && std::strcmp(row.ip, key) == 0)
            return true;
    }
    return false;
}

void user_key(T_Hmi_item_id user, c8_t* key, size_t size) {
    std::snprintf(key, size, "user %d", static_cast<int>(user));
}

} // namespace

err_code_t Hmi_Session_login_failed(s16_t id, boolean_t* p_blocked) {
    string_50_t ip = "";
    if (!session_ip(id, ip)) {
        *p_blocked = TRUE;
        return e_err_range;
    }
    count_failure(ip);
    return Hmi_Session_blacklist_ip_active(id, p_blocked);
}

boolean_t Hmi_Session_user_login_failed(T_Hmi_item_id user) {
    if (user == e_no_item)
        return FALSE;
    string_50_t key = "";
    user_key(user, key, sizeof key);
    return count_failure(key) ? TRUE : FALSE;
}

boolean_t Hmi_Session_user_blocked(T_Hmi_item_id user) {
    if (user == e_no_item)
        return FALSE;
    string_50_t key = "";
    user_key(user, key, sizeof key);
    return key_blocked(key) ? TRUE : FALSE;
}

err_code_t Hmi_Session_blacklist_successful_login(s16_t id) {
    // A right password forgets nothing: one known account would otherwise let the others be
    // guessed without end. Counts run out by ageing.
    string_50_t ip = "";
    return session_ip(id, ip) ? e_err_ok : e_err_range;
}

err_code_t Hmi_Session_get_remaining_login_attempts(s16_t id, s16_t* p_attempts) {
    string_50_t ip = "";
    *p_attempts = 0;
    if (!session_ip(id, ip))
        return e_err_range;
    const T_Session_ip_blacklist* row = listed_row(ip);
    const s16_t failures = row == nullptr ? 0 : row->failed_login_counter;
    *p_attempts = failures >= HMI_SESSION_LOGIN_ATTEMPTS
                      ? 0
                      : static_cast<s16_t>(HMI_SESSION_LOGIN_ATTEMPTS - failures);
    return e_err_ok;
}

err_code_t Hmi_Session_blacklist_ip_active(s16_t id, boolean_t* p_blocked) {
    string_50_t ip = "";
    *p_blocked = TRUE;
    if (!session_ip(id, ip))
        return e_err_range;
    *p_blocked = key_blocked(ip) ? TRUE : FALSE;
    return e_err_ok;
}

boolean_t Hmi_Session_ip_blocked(s16_t id) {
    boolean_t blocked = TRUE;
    Hmi_Session_blacklist_ip_active(id, &blocked);
    return blocked;
}

void Hmi_Session_clear_blacklist() {
    Hmi_Session_ip_blacklist.clear();
    Hmi_Session_ip_blacklist.reserve(HMI_SESSION_BLACKLIST_ROWS);
}

void Hmi_Session_process_blacklist() {
    for (T_Session_ip_blacklist& row : Hmi_Session_ip_blacklist) {
        if (!row.active && !row.listed)
            continue;
        row.remaining_time--;
        if (row.remaining_time <= 0)
            free_row(row);
    }
}
