// The supervision keeps its decisions in a few flags that the step, the configuration thread,
// the menu functions and the timer callbacks share: atomics, so no lock order is needed between
// them. webportal_mqtt_lock is only ever taken after the global lock or without it.
#include "webportal_if.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_system_if.h"
#include "alarm_if.h"
#include "dataserver_if.h"
#include "mqtt_if.h"
#include "mqtt_settings_if.h"
#include "threading_if.h"
#include "threading_table.h"
#include "timer_if.h"

namespace {

// The script and the state file are the two ends of the VPN link: commands go out through the
// script, and its progress comes back as a number in the file. No call here waits for a started
// VPN; the result is seen when a later step reads the file.
constexpr const c8_t* c_script = "/usr/local/sbin/ssv_openvpn";
constexpr const c8_t* c_state_file = "/var/run/openvpn.state";
constexpr const c8_t* c_openvpn_dir = "/media/mmcp3/config/openvpn/";
// Doubles as the stored value that webportal_delete writes and the marker that
// webportal_check_pin_format recognises, so both must keep using this constant.
constexpr const c8_t* c_pin_unset = "******";
constexpr u32_t c_step_ms = threading_thread("webportal").period_ms;
constexpr u32_t c_vpn_start_block_ms = 300000;
constexpr u32_t c_vpn_conf_block_ms = 30000;
constexpr s16_t c_not_run = -32768; // system_run_command: the shell did not run

struct T_state_code {
    int code;
    E_Hmi_Enum_value_id state;
};
// Searched for an exact match by read_state_file. A code without a row reads as status unknown,
// and webportal_main answers that by starting the VPN, so a new script code needs its row here.
constexpr T_state_code c_state_codes[] = {
    {10, e_enum_val_wp_not_connected},
    {11, e_enum_val_wp_connection_started},
    {12, e_enum_val_wp_not_verified},
    {13, e_enum_val_wp_connected},
    {14, e_enum_val_wp_config_started},
    {15, e_enum_val_wp_config_done},
    {20, e_enum_val_wp_wrong_pin},
    {21, e_enum_val_wp_serial_number_exists},
    {22, e_enum_val_wp_serial_number_unknown},
    {23, e_enum_val_wp_cant_connect_server},
    {24, e_enum_val_wp_server_error},
    {25, e_enum_val_wp_no_internet},
    {26, e_enum_val_wp_invalid_config},
    {27, e_enum_val_wp_no_config},
};

// Each light, and the status variable that mirrors it (none for the temperature).
struct T_light {
    T_Hmi_item_id light;
    T_Hmi_item_id status;
};
constexpr T_light c_lights[] = {
    {e_enum_webportal_status_ph, e_enum_var_ph_status},
    {e_enum_webportal_status_cl, e_enum_var_cl_status},
    {e_enum_webportal_status_br, e_enum_var_br_status},
    {e_enum_webportal_status_mv, e_enum_var_mv_status},
    {e_enum_webportal_status_t1, e_no_item},
    {e_enum_webportal_status_o2, e_enum_var_o2_status},
};
// Output on-time alarms and the refill alarm: any of them makes the global light red.
constexpr T_Hmi_item_id c_global_alarm_first = e_msg_al_out1_on_time;
constexpr T_Hmi_item_id c_global_alarm_last = e_msg_al_btc_refill_time;

// TRUE once the configuration for the current switch-on has been requested. While it is false and
// the portal is on, webportal_main takes the portal as just switched on.
std::atomic<bool> s_webportal_active_in_menu{false};
// Set when a configuration is requested and cleared when the state file reports it done or the
// serial number as existing. In between it keeps the "not connected" and "unknown" states from
// starting the VPN.
std::atomic<bool> s_webportal_registration_in_progress{false};
std::atomic<bool> s_webportal_vpn_start_blocked{false};
std::atomic<bool> s_webportal_vpn_conf_blocked{false};
// The VPN as the state file last said, also while the portal is off (then the item shows
// inactive), so that switching off still stops a running VPN.
std::atomic<E_Hmi_Enum_value_id> s_vpn_state{e_enum_val_wp_status_unknown};
// Makes the test for a running client and its start one step, which cannot overlap with the
// client's removal in stop_client.
std::mutex webportal_mqtt_lock;
std::mutex webportal_config_lock;
bool webportal_configure = false; // webportal_config_lock

E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    return hmi_item::choice(id, E_Hmi_Enum_value_id{});
}
// The supervision computes the same values at every step; comparing first keeps an unchanged one
// from being written to the dataserver again.
void set_if_changed(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    if (enum_value(id) != value) {
        dataserver_set_value(id, static_cast<s16_t>(value));
    }
}
bool portal_on() {
    return enum_value(e_enum_webportal_active) == e_enum_val_active;
}

// Also reads the PIN, so the local buffer is wiped before returning. The returned string is a
// further copy, which the caller wipes when it holds a PIN.
std::string read_text(T_Hmi_item_id id) {
    string_100_t value = "";
    Hmi_Text_get_value(id, value);
    std::string out = value;
    explicit_bzero(value, sizeof value);
    return out;
}

// Only the first number in the file counts: "13" gives connected, "99" gives unknown. A file that
// is missing, empty or does not start with a number also ends as unknown.
E_Hmi_Enum_value_id read_state_file() {
    std::ifstream in(board_path(c_state_file));
    int code = 0;
    if (in >> code) {
        for (const T_state_code& c : c_state_codes) {
            if (c.code == code) {
                return c.state;
            }
        }
    }
    return e_enum_val_wp_status_unknown;
}

// A value goes onto the script's command line as one quoted word, and only when nothing in it
// could end the quoting or the line.
bool passable(const std::string& value) {
    // An empty value is refused too, so an unset address or serial number stops the command
    // instead of reaching the script as an empty argument.
    return !value.empty() && value.find_first_of("'\n\r") == std::string::npos;
}

// The script's result; a shell that did not run is logged with what.
s16_t run_script(const std::string& command, const c8_t* what, const c8_t* caller) {
    const s16_t status = system_run_command(command.c_str());
    if (status == c_not_run) {
        // Copied at once, because the calls that build the log line may change errno. The log
        // names the action and not the command, which can contain the PIN. Other non-zero results
        // are returned without a log entry.
        const int e = errno;
        log_error_("Something happened during %s status=%d errno=%d (%s)\n (%s)\n", what, status, e,
                   std::strerror(e), caller);
    }
    return status;
}

// Runs as a timer callback. It only stores to an atomic, so it needs no lock and cannot hold up
// the timer.
void webportal_vpn_start_unblock() {
    s_webportal_vpn_start_blocked = false;
}
void webportal_vpn_conf_unblock() {
    s_webportal_vpn_conf_blocked = false;
}

// Runs work with the global lock released when the caller holds it, and takes it back after.
template <typename F> auto without_global_lock(F work) {
    // The destructor takes the lock back on a normal return and when work throws. held is set
    // before the constructor body runs and is remembered, so a caller that came without the lock
    // also leaves without it. Item values read before the call may have changed after it.
    struct T_release {
        bool held = threading_held_by_self() == TRUE;
        T_release() {
            if (held) {
                threading_unlock();
            }
        }
        ~T_release() {
            if (held) {
                threading_lock();
            }
        }
    } release;
    return work();
}

// The client thread takes the global lock for its item reads while it ends.
void stop_client() {
    // Waiting for the client with the global lock held would deadlock if the client needs that
    // lock to finish. The inner lock ends with the lambda, before the global lock is taken back,
    // which keeps the lock order.
    without_global_lock([] {
        std::scoped_lock hold(webportal_mqtt_lock);
        mqtt_deinit(); // also reaps a client thread that has just ended by itself
    });
}

void traffic_lights() {
    E_Hmi_Enum_value_id worst = e_enum_val_wp_ok;
    for (const T_light& l : c_lights) {
        // A measurement whose validity check fails, or that is not valid, keeps these defaults:
        // its light shows ok and it cannot worsen the global light.
        E_Hmi_Enum_value_id light = e_enum_val_wp_ok;
        E_Hmi_Enum_value_id status = e_enum_val_status_ok;
        boolean_t valid = FALSE;
        if (Hmi_Enum_check_validity(0, l.light, &valid) == e_err_ok && valid) {
            E_Hmi_colour colour = e_colour_green;
            Hmi_Home_Menu_get_measurement_box_text_colour(l.light, &colour);
            webportal_colour_to_status(colour, &light, &status);
        }
        set_if_changed(l.light, light);
        if (l.status != e_no_item) {
            set_if_changed(l.status, status);
        }
        // Alarm wins over warning, and warning only replaces ok. With the lights warning, alarm,
        // warning the result goes to warning, then alarm, and stays there.
        if (light == e_enum_val_wp_alarm || (light == e_enum_val_wp_warning && worst == e_enum_val_wp_ok)) {
            worst = light;
        }
    }
    // Both ends are included, and the loop relies on the alarm ids being consecutive: an item
    // inserted between them in the enumeration also turns the global light red.
    for (T_Hmi_item_id id = c_global_alarm_first; id <= c_global_alarm_last; id++) {
        if (alarm_isActive(id)) {
            worst = e_enum_val_wp_alarm;
        }
    }
    // Written once after both loops, so that readers of the item never see an intermediate result.
    set_if_changed(e_enum_webportal_status_global, worst);
}

void webportal_thread() {
    pthread_setname_np(pthread_self(), "webportal");
    for (;;) {
        {
            threading_guard hold;
            // Must come before webportal_main, which decides from the connection item and the VPN
            // state refreshed here.
            webportal_get_status();
            webportal_main();
        }
        // The pause lies outside the guard, so other threads get the global lock between steps. It
        // is added to the duration of the step, so the real period is somewhat longer than
        // c_step_ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(c_step_ms));
    }
}

} // namespace

void webportal_init() {
    mqtt_set_connection_status(e_enum_val_mqtt_status_unknown);
    {
        threading_guard hold;
        // A portal already on at start counts as configured: the first step then follows the state
        // file instead of running a new configuration. This must be set before the thread starts,
        // as its first step reads it.
        s_webportal_active_in_menu = portal_on();
    }
    s_webportal_registration_in_progress = false;
    try {
        std::thread(webportal_thread).detach();
    } catch (const std::system_error& e) {
        log_error_("no supervision thread: %s (%s)\n", e.what(), __func__);
    }
}

void webportal_get_status() {
    // Stored whatever the portal setting is, while the item below is masked with inactive when the
    // portal is off.
    s_vpn_state = read_state_file();
    set_if_changed(e_enum_webportal_connection_status,
                   portal_on() ? s_vpn_state.load() : e_enum_val_wp_inactive);
}

s16_t webportal_get_mqtt_status() {
    if (!mqtt_thread_exists()) {
        // The client can also report 3 itself, so a caller that needs to know whether a thread
        // exists has to ask mqtt_thread_exists as well.
        return 3;
    }
    const s16_t state = mqtt_get_client_state();
    switch (state) {
    case 4: // no connection (yet)
        mqtt_set_connection_status(e_enum_val_mqtt_not_connected);
        return 0;
    case 7: // the connection was lost
        mqtt_set_connection_status(e_enum_val_mqtt_connection_failed);
        return 0;
    case 0:
    case 1:
    case 2:
    case 3:
    case 14:
        return state;
    default:
        return 255;
    }
}

void webportal_main() {
    // Taken once, so the decisions below use the state from the start of the step and not the
    // values that this step writes to the item itself.
    const E_Hmi_Enum_value_id v = enum_value(e_enum_webportal_connection_status);
    const s16_t m = webportal_get_mqtt_status();
    if (portal_on()) {
        {
            std::scoped_lock hold(webportal_mqtt_lock);
            // The thread is tested again under the lock, since 3 is ambiguous and the client may
            // have ended after its state was read. A lost connection gives 0 while the thread
            // still runs, and then no second client is started.
            if ((m == 0 || m == 3) && !mqtt_thread_exists()) {
                mqtt_set_connection_status(e_enum_val_mqtt_connection_started);
                mqtt_init();
            }
        }
        bool configure = !s_webportal_active_in_menu;
        if (!configure) {
            switch (v) {
            // These states ask for a new configuration at every step for as long as they last. The
            // block in webportal_vpn_enable_conf thins that out: at 500 ms a step, about one
            // request in 60 goes through.
            case e_enum_val_wp_wrong_pin:
            case e_enum_val_wp_no_internet:
            case e_enum_val_wp_cant_connect_server:
                configure = true;
                break;
            case e_enum_val_wp_config_done:
            case e_enum_val_wp_serial_number_exists:
                // The registration is over, so from here on "not connected" may start the VPN
                // again.
                s_webportal_registration_in_progress = false;
                webportal_vpn_start();
                break;
            case e_enum_val_wp_not_connected:
            case e_enum_val_wp_status_unknown:
                // During a registration the state file may still hold its old state or none;
                // starting the VPN now would run the script alongside its own configuration.
                if (!s_webportal_registration_in_progress) {
                    webportal_vpn_start();
                }
                break;
            default:
                break;
            }
        }
        if (configure) {
            s_webportal_active_in_menu = true;
            webportal_vpn_enable_conf();
        }
    } else {
        // Forgetting the switch-on makes the next one run the configuration again.
        s_webportal_active_in_menu = false;
        // Whatever the client answers, a portal switched off keeps no client running.
        stop_client();
        // Comes after the client has ended and replaces the "not connected" or "connection failed"
        // that webportal_get_mqtt_status may have set earlier in this step.
        mqtt_set_connection_status(e_enum_val_mqtt_inactive);
        // The item cannot be used here, as it shows inactive while the portal is off. The stop is
        // repeated at every step until the state file leaves these three states.
        const E_Hmi_Enum_value_id vpn = s_vpn_state;
        if (vpn == e_enum_val_wp_connected || vpn == e_enum_val_wp_connection_started ||
            vpn == e_enum_val_wp_not_verified) {
            webportal_vpn_stop();
        }
    }
    traffic_lights();
}

err_code_t webportal_vpn_start() {
    if (s_webportal_vpn_start_blocked) {
        return e_err_ok;
    }
    // Shows the start at once; the next webportal_get_status replaces it with what the state file
    // says.
    dataserver_set_value(e_enum_webportal_connection_status,
                         static_cast<s16_t>(e_enum_val_wp_connection_started));
    // With the trailing "&" the shell returns without waiting, so status tells whether the command
    // could be launched and not whether the VPN came up.
    const s16_t status =
        run_script(system_quote_path(c_script) + " start &", "executing starting vpn", __func__);
    // Without a timer slot the block could never be lifted: then the next step tries again.
    if (timer_start_timeout(c_vpn_start_block_ms, webportal_vpn_start_unblock) >= 0) {
        s_webportal_vpn_start_blocked = true;
    }
    return status != 0 ? e_err_failure : e_err_ok;
}

err_code_t webportal_vpn_stop() {
    const s16_t status = run_script(system_quote_path(c_script) + " stop &", "stopping openvpn", __func__);
    return status == c_not_run ? e_err_failure : e_err_ok;
}

err_code_t webportal_vpn_enable_conf() {
    if (s_webportal_vpn_conf_blocked) {
        return e_err_ok;
    }
    // The block limits how often a configuration starts, while webportal_configure below prevents
    // two at once: one that runs longer than 30 s outlives its block.
    if (timer_start_timeout(c_vpn_conf_block_ms, webportal_vpn_conf_unblock) >= 0) {
        s_webportal_vpn_conf_blocked = true;
    }
    s_webportal_registration_in_progress = true;
    dataserver_set_value(e_enum_webportal_connection_status,
                         static_cast<s16_t>(e_enum_val_wp_config_started));
    // Held until the flag is set. A thread that finished very quickly would otherwise clear the
    // flag before it is set here, and no configuration could start again.
    std::scoped_lock hold(webportal_config_lock);
    if (!webportal_configure) {
        try {
            std::thread([] {
                // Linux limits a thread name to 15 characters plus the terminator; this one has
                // 13.
                pthread_setname_np(pthread_self(), "webportal_vpn");
                webportal_vpn_conf();
            }).detach();
            webportal_configure = true;
        } catch (const std::system_error& e) {
            log_error_("no configuration thread: %s (%s)\n", e.what(), __func__);
        }
    }
    return e_err_ok;
}

err_code_t webportal_vpn_conf() {
    const T_Mqtt_settings settings = mqtt_settings_load();
    // Takes the global lock itself, for the item write only, so that the pings and the script
    // never run with it held.
    auto both_statuses = [](E_Hmi_Enum_value_id status) {
        mqtt_set_connection_status(status);
        threading_guard hold;
        dataserver_set_value(e_enum_webportal_connection_status, static_cast<s16_t>(status));
    };
    // Every return below goes through this or calls it first. A return without it would leave the
    // flag set and block all later configurations.
    auto done = [](err_code_t rc) {
        std::scoped_lock hold(webportal_config_lock);
        webportal_configure = false;
        return rc;
    };
    const std::string portal_host = mqtt_settings_url_host(settings.vpn_url);
    // Without public probe hosts the internet counts as reachable.
    const bool probes = !settings.probe_host_1.empty() || !settings.probe_host_2.empty();
    // An empty host fails its ping without a command being run, so with one host configured that
    // one decides alone. The second is pinged only when the first does not answer.
    if (probes && !webportal_ping_server(settings.probe_host_1.c_str()) &&
        !webportal_ping_server(settings.probe_host_2.c_str())) {
        both_statuses(e_enum_val_wp_no_internet); // the script may still get through
    } else if (portal_host.empty() || !webportal_ping_server(portal_host.c_str())) {
        both_statuses(e_enum_val_wp_cant_connect_server);
        return done(e_err_failure);
    }
    std::string serial, pin;
    {
        // Serial number and PIN are read under one lock, so they belong together; the lock is
        // released before the script runs.
        threading_guard hold;
        serial = read_text(e_text_serial_no_complete_var);
        pin = read_text(e_text_webportal_pin);
    }
    if (!passable(settings.vpn_url) || !passable(serial) || webportal_check_pin_format(pin.c_str()) != 0) {
        log_error_("the VPN configuration needs an address, a serial number and a valid PIN (%s)\n",
                   __func__);
        explicit_bzero(pin.data(), pin.size());
        return done(e_err_failure);
    }
    std::string command = system_quote_path(c_script) + " conf " + system_quote(settings.vpn_url) + " " +
                          system_quote(serial) + " " + system_quote(pin);
    explicit_bzero(pin.data(), pin.size());
    // Called directly and not through run_script, because here every non-zero status is logged.
    const s16_t status = system_run_command(command.c_str());
    explicit_bzero(command.data(), command.size());
    // Saved before done and the logging, whose calls may change errno.
    const int e = errno;
    done(e_err_ok);
    if (status != 0) {
        log_error_("Something happened during executing configure vpn status=%d errno=%d (%s)\n (%s)\n",
                   status, e, std::strerror(e), __func__);
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t webportal_delete() {
    std::string serial = read_text(e_text_serial_no_complete_var);
    std::string pin = read_text(e_text_webportal_pin);
    webportal_vpn_stop();
    // Stands when the script is not called, so a serial number or PIN that cannot be passed is
    // returned as a failure. The local clean-up below runs in either case.
    s16_t status = 255;
    if (passable(serial) && passable(pin)) {
        std::string command =
            system_quote_path(c_script) + " delete " + system_quote(serial) + " " + system_quote(pin);
        // The script may talk to the portal: the controller goes on meanwhile.
        status = without_global_lock([&] { return run_script(command, "deleting openvpn conf", __func__); });
        explicit_bzero(command.data(), command.size());
    } else {
        log_error_("the serial number or PIN cannot be passed to the script (%s)\n", __func__);
    }
    explicit_bzero(pin.data(), pin.size());
    // With the setting off, the following supervision steps end the MQTT client and keep the VPN
    // stopped.
    Hmi_Enum_set_value_id(0, e_enum_webportal_active, e_enum_val_inactive);
    T_Hmi_item popup{};
    Hmi_Text_set_value(0, e_text_webportal_pin, c_pin_unset,
                       &popup); // stored; its pop-up only says "not set"
    std::error_code ec;
    // The error_code form reports a failure in ec instead of throwing. A folder that does not
    // exist is not an error.
    std::filesystem::remove_all(board_path(c_openvpn_dir), ec);
    if (ec) {
        log_error_("Something happened during rm -rf /media/mmcp3/config/openvpn/ %d  (%s)\n", ec.value(),
                   __func__);
    } else {
        log_error_("deleted files in /media/mmcp3/config/openvpn/ (%s)\n", __func__);
    }
    return status != 0 ? e_err_failure : e_err_ok;
}

boolean_t webportal_ping_server(const c8_t* host) {
    // The null test must come first, since passable builds a std::string from the pointer.
    if (host == nullptr || !passable(host)) {
        return FALSE;
    }
    const std::string command = "ping -c1 -w1 -W2 " + system_quote(host) + " > /dev/null 2>&1";
    return run_script(command, "executing ping", __func__) == 0 ? TRUE : FALSE;
}

s16_t webportal_check_pin_format(const c8_t* pin) {
    // Tested before the form: "xxxxxx" would pass as a valid PIN, and "******" would be reported
    // as an invalid character.
    if (pin == nullptr || std::strcmp(pin, c_pin_unset) == 0 || std::strcmp(pin, "xxxxxx") == 0) {
        log_info_("VPN: wp_err_pin_not_set\n");
        return WEBPORTAL_PIN_NOT_SET;
    }
    if (std::strlen(pin) != 6) {
        log_info_("VPN: wp_err_pin_wrong_len\n");
        return WEBPORTAL_PIN_WRONG_LENGTH;
    }
    for (const c8_t* p = pin; *p != '\0'; p++) {
        const c8_t c = *p;
        const bool ok = (c >= 'a' && c <= 'z' && c != 'l' && c != 'o') ||
                        (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O') || (c >= '2' && c <= '9');
        if (!ok) {
            log_info_("VPN: wp_err_pin_invalid_char\n");
            return WEBPORTAL_PIN_INVALID_CHAR;
        }
    }
    return 0;
}

s16_t webportal_can_be_connected() {
    s16_t result = WEBPORTAL_INACTIVE;
    if (!portal_on()) {
        log_info_("VPN: wp_err_inactive\n");
    } else {
        std::string pin = read_text(e_text_webportal_pin);
        // The result is 0 for a well-formed PIN. Only the form is checked; neither the network nor
        // the portal is asked.
        result = webportal_check_pin_format(pin.c_str());
        explicit_bzero(pin.data(), pin.size());
    }
    log_info_("VPN: %d\n", result);
    return result;
}

void webportal_colour_to_status(E_Hmi_colour colour, E_Hmi_Enum_value_id* p_light,
                                E_Hmi_Enum_value_id* p_status) {
    switch (colour) {
    case e_colour_yellow:
        *p_light = e_enum_val_wp_warning;
        *p_status = e_enum_val_status_warning;
        break;
    case e_colour_red:
        *p_light = e_enum_val_wp_alarm;
        *p_status = e_enum_val_status_alarm;
        break;
    // Green and every other colour end here, so a colour added later shows as ok until it gets its
    // own case.
    default:
        *p_light = e_enum_val_wp_ok;
        *p_status = e_enum_val_status_ok;
        break;
    }
}
