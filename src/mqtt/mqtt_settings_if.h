// The portal link's deployment settings: which broker and portal server this device talks to and
// how it proves it is genuine. They are read from "/etc/corvanta/portal.conf" (under the board
// root), one "key = value" a line, '#' starting a comment; a key that is missing keeps its
// default. The file holds the salt: keep it readable by the controller only (mode 0600).
//
// Keys and defaults:
//   broker_host       the MQTT broker's host name (no default: without it no session starts)
//   broker_port       8883
//   ca_file           "/etc/ssl/certs/qrv-mqtt-ca.crt": the CA the broker's certificate must chain to
//   register_url      the portal's registration address, "https://HOST/control/mqtt-client-config.php"
//                     (no default)
//   register_ca_file  CA file for the registration server; empty: the system's trust store
//   probe_host_1, probe_host_2  public hosts whose answer to a ping shows the internet is reachable
//                     (no default: without them the probe is skipped)
//   salt              32 lowercase hexadecimal digits mixed into the credentials; its default is the
//                     value supplied to the build (CORVANTA_PORTAL_SALT), never logged
//   vpn_url           the address from which the VPN script fetches the device's VPN configuration
//                     (no default: without it the VPN is not configured)
//   pause_ms          5000: the pause after each registration answer, so that a failing device
//                     does not ask faster than every few seconds
#pragma once

#include <string>

#include "Basetypes_if.h"

typedef struct T_Mqtt_settings {
    std::string broker_host;
    u16_t broker_port = 8883;
    std::string ca_file = "/etc/ssl/certs/qrv-mqtt-ca.crt";
    std::string register_url;
    std::string register_ca_file;
    std::string probe_host_1;
    std::string probe_host_2;
    std::string salt;
    std::string vpn_url;
    u32_t pause_ms = 5000;
} T_Mqtt_settings;

// The file's settings over the defaults. A line that does not parse, an unknown key or a value
// out of range is logged (the key only) and skipped. Any thread; read afresh for every session.
T_Mqtt_settings mqtt_settings_load();

// The host part of an address such as register_url or vpn_url, "" when it has none. Any thread.
std::string mqtt_settings_url_host(const std::string& url);
