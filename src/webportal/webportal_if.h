// The portal link's supervision: the VPN (the board's script "ssv_openvpn", which reports its
// progress in "/var/run/openvpn.state") and the MQTT client are started, stopped and configured
// by the portal-active setting and their states, one step every 500 ms; each step also computes
// the portal's traffic lights of the measured values. The VPN may start at most every 300 s and
// be configured at most every 30 s; both blocks are cleared by one-shot timeouts.
//
// The step runs under the global lock, except while it waits for the MQTT client to end. The
// VPN configuration runs in its own thread without the global lock.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_if.h"

// Results of the PIN and connection checks.
constexpr s16_t WEBPORTAL_INACTIVE = 1000;
constexpr s16_t WEBPORTAL_PIN_NOT_SET = 1001;
constexpr s16_t WEBPORTAL_PIN_WRONG_LENGTH = 1002;
constexpr s16_t WEBPORTAL_PIN_INVALID_CHAR = 1003;

// Connection status unknown, the portal state as the setting has it, no registration in
// progress, and the supervision thread started. Start sequence, last; without the global lock.
void webportal_init();

// The VPN state item from the state file while the portal is on (inactive while it is off),
// written only when it differs. Supervision step, global lock held.
void webportal_get_status();

// The client as the step sees it: 3 no client thread; 0 also when the client is not connected
// (status "not connected") or lost its connection (status "connection failed"); 0, 1, 2, 3 and 14
// as the client reports them; 255 otherwise. Global lock held.
s16_t webportal_get_mqtt_status();

// One supervision step. Called with the global lock held (it is released while the step waits
// for the MQTT client to end, so the client's own item reads can finish) or without it.
void webportal_main();

// Starts the VPN in the background unless a start happened in the last 300 s. 0, or 255 when
// the command failed. Global lock held.
err_code_t webportal_vpn_start();
// Stops the VPN in the background. 0, or 255 when the command did not run. Global lock held.
err_code_t webportal_vpn_stop();
// Starts the VPN configuration thread unless a configuration started in the last 30 s or one
// still runs. Always 0. Global lock held (supervision and the menu function).
err_code_t webportal_vpn_enable_conf();
// The configuration itself: reachability probes, then the script's "conf" with the configured
// address, the serial number and the PIN. 0, or 255 when the portal is unreachable, a value
// cannot be passed safely or the script failed. Without the global lock (it takes it for its
// item reads and writes).
err_code_t webportal_vpn_conf();
// Removes the portal link: the VPN is stopped and its configuration deleted, the portal switched
// off, the PIN unset and the VPN folder on the memory card removed. 0, or 255 when the script's
// deletion failed. Global lock held (the pop-up's button); released while the script deletes.
err_code_t webportal_delete();

// Whether host answers one ping within 2 s (the command runner's exit status 0). A host that
// could end its quoting on the command line is refused. Any thread; no global lock needed.
boolean_t webportal_ping_server(const c8_t* host);

// 0 when pin is six characters of the PIN alphabet (a-z without l and o, A-Z without I and O,
// 2-9); WEBPORTAL_PIN_NOT_SET for "******" and "xxxxxx", WEBPORTAL_PIN_WRONG_LENGTH,
// WEBPORTAL_PIN_INVALID_CHAR. Any thread.
s16_t webportal_check_pin_format(const c8_t* pin);
// WEBPORTAL_INACTIVE while the portal is off, else the form check of the stored PIN. Global
// lock held.
s16_t webportal_can_be_connected();

// The traffic light and status value of a value colour: yellow warning, red alarm, else ok.
void webportal_colour_to_status(E_Hmi_colour colour, E_Hmi_Enum_value_id* p_light,
                                E_Hmi_Enum_value_id* p_status);
