// Software watchdog: supervised controller threads report themselves alive, and while all
// of them do within their periods a heartbeat file under "/var/run" is rewritten every
// second for the board's outside supervisor. It also keeps the restart markers and the
// restart counter that reboots the board after nine quick restarts in a row.
#pragma once

#include "Basetypes_if.h"

typedef enum E_Hmi_thread_id {
    e_hmi_t_main = 0,
    e_hmi_t_timer = 1,
    e_hmi_t_stp = 2,
    e_hmi_t_iop = 3,
    e_hmi_t_sig = 4,
    e_hmi_t_rtc = 5,
    e_hmi_t_control = 6,
    e_hmi_t_backlight = 7,
    e_hmi_t_switchout = 8,
    e_hmi_t_datalog = 9,
    e_hmi_t_hmi_session = 10,
    e_hmi_t_email = 11,
} E_Hmi_thread_id;

typedef struct T_Hmi_watchdog_thread {
    E_Hmi_thread_id id;
    string_25_t filename;  // the thread's name in messages
    u16_t cycle_in_s;      // supervision period
} T_Hmi_watchdog_thread;

constexpr int HMI_WATCHDOG_NO_OF_THREADS = 12;

// Alive signal of thread id, once per cycle: adds one to its counter (saturating); unknown
// ids are ignored. Any thread, with or without the global lock.
void Hmi_watchdog_trigger(E_Hmi_thread_id id);

// Row of id in the thread table: 0 and the row, or 255 and -1.
err_code_t Hmi_watchdog_get_index(E_Hmi_thread_id id, s16_t* p_index);

// Rewrites the heartbeat "/var/run/hmi.wd" (logged when it fails). Start-up thread between
// its steps, and the watchdog thread with the global lock held.
void Hmi_watchdog_touch_hmi_wd();

// Creates "/var/run/hmi_running" (logged when it fails). First step of Hmi_init.
void Hmi_watchdog_activate();

// The watchdog's start: boot counter reset, restart check, heartbeat, the watchdog thread
// and the timeouts for "/var/run/normal_op" (120 s) and the counter clean-up (30 min).
// The marker has two writers and one remover: Hmi_init removes it before onoff_start, the
// datalog writes it once its databases are ready and this timeout writes it in any case,
// so a start whose datalog fails still reaches it.
// Start-up thread, once, after onoff_start, without the global lock.
void Hmi_watchdog_init();

// The restart check of the start: with "/var/run/RUNNING" present the start is a restart
// and is counted unless "/var/run/wd_repair" is there (which is removed instead); without
// it, it is created. Start-up thread.
void Hmi_watchdog_check_restart();

// Counts one restart: the next counter file "/var/run/1.cnt".."/var/run/9.cnt", or, with
// "/var/run/9.cnt" present, flushes the file systems and reboots through the reboot hook.
void Hmi_watchdog_inc_reset_counter();

// One watchdog second: advances the second counter (1..1200), checks every supervised
// row whose period divides it and whose thread has signalled since the start, and, while
// no thread has failed, touches the heartbeat with the global lock held. Watchdog thread
// (tests call it directly), without the global lock.
void Hmi_watchdog_main();

// The thread body: ten grace seconds that only touch the heartbeat, then
// Hmi_watchdog_main every second, for ever.
void* Hmi_watchdog_thread(void* arg);

// Seams for tests and the board root. The reboot hook replaces the reboot (null restores
// it: under a board root the root's "/bin/reboot" is run instead, the host is never
// rebooted). The second length shortens the watchdog thread's second. reset brings
// counters, second counter, the rows seen and the failed flag back to their start.
typedef void (*T_Hmi_watchdog_reboot)(void);
void Hmi_watchdog_set_reboot_hook(T_Hmi_watchdog_reboot hook);
void Hmi_watchdog_set_second_ms(u32_t ms);
void Hmi_watchdog_reset();
