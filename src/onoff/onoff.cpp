#include "onoff_if.h"

#include <signal.h>

#include "Hmi_Database_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Network_if.h"
#include "Hmi_watchdog_if.h"
#include "alarm_if.h"
#include "backlight_if.h"
#include "bg_image_if.h"
#include "control_if.h"
#include "current_out_if.h"
#include "d_in_if.h"
#include "email_if.h"
#include "graph_if.h"
#include "iop_if.h"
#include "mbserver_if.h"
#include "measure_if.h"
#include "pio_if.h"
#include "rtc_if.h"
#include "sig_if.h"
#include "stp_if.h"
#include "switchout_if.h"
#include "threading_if.h"
#include "timer_if.h"
#include "usb_if.h"
#include "webportal_if.h"

void onoff_init_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGIO);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// The outputs' state is set up before their thread starts.
static void onoff_switchout_init() {
    {
        threading_guard hold;
        switchout_init();
    }
    switchout_create_thread();
}

// Without its context the server is left out; the controller runs on without Modbus.
static void onoff_mbserver_init() {
    if (mbserver_init() == e_err_ok) {
        mbserver_create_thread();
    }
}

// The scan callback is registered while the link thread already delivers scans.
static void onoff_d_in_init() {
    threading_guard hold;
    d_in_init();
}

// The order is the contract: every init sets up its module before starting its thread,
// and later steps may rely on the threads of earlier ones.
// The watchdog's heartbeat is touched between the groups, so the outside supervisor sees
// the process alive during the long start.
static const T_onoff_step c_onoff_start[] = {
    {"threading_init", threading_init},
    {"Hmi_set_ip_config", [] { threading_guard hold; Hmi_set_ip_config(); }},
    {"onoff_init_signals", onoff_init_signals},
    {"pio_init", [] { pio_init(); }},
    {"timer_init", [] { timer_init(); }},
    {"Hmi_watchdog_touch_hmi_wd", Hmi_watchdog_touch_hmi_wd},
    {"stp_reset_slave", stp_reset_slave},
    {"stp_init", [] { stp_init(); }},
    {"Hmi_watchdog_touch_hmi_wd", Hmi_watchdog_touch_hmi_wd},
    {"iop_init", [] { iop_init(); }},
    {"sig_init", sig_init},
    {"Hmi_watchdog_touch_hmi_wd", Hmi_watchdog_touch_hmi_wd},
    // measurement and control
    {"measure_init", [] { threading_guard hold; measure_init(); }}, // the link thread delivers scans already
    {"d_in_init", onoff_d_in_init},
    {"rtc_init", [] { rtc_init(); }},
    {"alarm_init", [] { threading_guard hold; alarm_init(); }},
    {"control_init", [] { { threading_guard hold; control_init(); } control_create_thread(); }},
    {"backlight_init", [] { backlight_init(); }},
    {"Hmi_Graph_init", [] { threading_guard hold; Hmi_Graph_init(); }},
    {"switchout_init", onoff_switchout_init},
    {"current_out_init", [] { { threading_guard hold; current_out_init(); } current_out_create_thread(); }},
    {"Hmi_watchdog_touch_hmi_wd", Hmi_watchdog_touch_hmi_wd},
    // records and connectivity
    {"email_init", [] { { threading_guard hold; email_init(); } email_create_thread(); }},
    {"mbserver_init", onoff_mbserver_init},
    {"usb_mount", [] { usb_mount(); }},
    {"graph_init", [] { graph_init(); }},
    {"bg_image_init", [] { bg_image_init(); }},
    {"hmi_datalog_start", [] { hmi_datalog_start(); }}, // the switch outputs wait for it
    {"Hmi_watchdog_touch_hmi_wd", Hmi_watchdog_touch_hmi_wd},
    // portal supervision
    {"webportal_init", webportal_init},
    {"Hmi_watchdog_touch_hmi_wd", Hmi_watchdog_touch_hmi_wd},
};

std::span<const T_onoff_step> onoff_start_steps() {
    return c_onoff_start;
}

err_code_t onoff_start() {
    for (const T_onoff_step& step : c_onoff_start) {
        step.run();
    }
    return e_err_ok;
}
