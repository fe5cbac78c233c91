// The session thread and what belongs to the device's own panel: the backlight timeout and
// fade, the alarm flashing, the alarm buzzer, and the login blacklist that blocks a client
// address after repeated failed logins.
//
// Threads: the session thread, the request thread (login handling), the alarm thread and the
// touch thread (its release hook) call these with the global lock held. session: the
// session id; an unknown one answers 3.
#pragma once

#include "Hmi_Session_if.h"
#include "threading_table.h"

constexpr u32_t HMI_SESSION_THREAD_MS = threading_thread("hmi_session").period_ms;
constexpr const c8_t* HMI_SESSION_BRIGHTNESS_DEVICE = "/dev/brightness";
constexpr s16_t HMI_SESSION_BACKLIGHT_FULL = 29; // fade position: fully on
constexpr s16_t HMI_SESSION_FLASH_ON_CYCLES = 25;
constexpr s16_t HMI_SESSION_FLASH_OFF_CYCLES = 15;
constexpr s16_t HMI_SESSION_FLASH_DIM_STEP = 50;
constexpr s32_t HMI_SESSION_POWERDOWN_CYCLES_PER_MINUTE = 2000;
constexpr int HMI_SESSION_BLACKLIST_ROWS = 10;      // rows kept ready
constexpr u32_t HMI_SESSION_BLACKLIST_ROWS_MAX = 4096; // keys counted at most
constexpr s16_t HMI_SESSION_LOGIN_ATTEMPTS = 5;     // failures that block an address
constexpr s32_t HMI_SESSION_BLACKLIST_PASSES = 100; // ageing passes a row lives
constexpr s16_t HMI_SESSION_AGEING_CYCLES = 100;    // session cycles between ageing passes - 1

// Starts the session thread and gives the panel's touches to the sessions (the touch
// thread's release hook). Start thread, once, after onoff_start. 0, or 255 (logged).
err_code_t Hmi_Session_create_thread();
// For ever: lock, Hmi_Session_main, watchdog alive signal, unlock, sleep 30 ms.
void* Hmi_Session_thread(void* arg);
// One cycle: the backlight, the menu and login timeouts, the end of a test block, and every
// 101st cycle the blacklist ageing.
void Hmi_Session_main();

// The backlight, once per cycle: flashing (25 cycles full, 15 dimmed), else the timeout of
// the power-down setting and the fade out over 30 cycles; the LED follows unless a test runs.
void Hmi_Session_check_backlight_timeout();
// A touch: backlight on, timeout restarted.
void Hmi_Session_reset_backlight_timeout();
// What a touch of the panel tells the sessions: the three calls below in this order.
void Hmi_Session_touch();
void Hmi_Session_start_flash_backlight();
// Stops a running flashing: full brightness, LED on unless a test runs.
void Hmi_Session_stop_flash_backlight();
// Writes "+value" (relative: steps darker) or "#value" (absolute step) to the brightness
// device in one write of 4 bytes, NUL-padded; the device is opened per command. A failure
// is logged and the command lost. 0 or 255.
err_code_t Hmi_Session_write_backlight_state(s16_t value, boolean_t relative);
// The buzzer: pulsed alarm sound; off unless a test runs; off unconditionally (the relay
// test's beep timeout).
void Hmi_Session_start_sound_alarm();
void Hmi_Session_stop_sound_alarm();
void Hmi_Session_stop_test_sound_alarm();

// Backlight state (tests and diagnostics).
typedef struct T_Hmi_Session_backlight {
    s32_t timeout_counter;
    s16_t level; // HMI_SESSION_BACKLIGHT_FULL .. -1 (faded out)
    boolean_t on;
    boolean_t flash_active;
    boolean_t flash_on;
    s16_t flash_cycles;
} T_Hmi_Session_backlight;
T_Hmi_Session_backlight Hmi_Session_get_backlight();

// The login blacklist, by the session's client address and by the user guessed at. A failure
// counts against the address (and the user when one was named); the fifth in a row blocks it
// for HMI_SESSION_BLACKLIST_PASSES ageing passes (about 5 minutes), and every failure while
// blocked starts the block again. A key that fails less often is forgotten the same time after
// its last failure. The table grows; a block is never forgotten to make room, so neither many
// addresses nor a right password in between stop the counting. *p_blocked: blocked now.
err_code_t Hmi_Session_login_failed(s16_t session, boolean_t* p_blocked);
// A failure counted for user (the item naming the remote user or the code user guessed at,
// whatever the address); TRUE when the user is blocked now (FALSE for e_no_item).
boolean_t Hmi_Session_user_login_failed(T_Hmi_item_id user);
// Whether user is blocked (FALSE for e_no_item): even its right password is refused then.
boolean_t Hmi_Session_user_blocked(T_Hmi_item_id user);
// A successful login forgets nothing (the counts run out by ageing); 3 for an unknown session.
err_code_t Hmi_Session_blacklist_successful_login(s16_t session);
// Attempts left before the block: 5 minus the failures, never below 0; 0 and 3 for an
// unknown session.
err_code_t Hmi_Session_get_remaining_login_attempts(s16_t session, s16_t* p_attempts);
// Whether the address is blocked; an unknown session counts as blocked (TRUE and 3). Login
// and code checks ask this before they compare anything.
err_code_t Hmi_Session_blacklist_ip_active(s16_t session, boolean_t* p_blocked);
// The same as a plain answer (an unknown session is blocked).
boolean_t Hmi_Session_ip_blocked(s16_t session);
// Every row free.
void Hmi_Session_clear_blacklist();
// One ageing pass (every 101 session cycles).
void Hmi_Session_process_blacklist();

