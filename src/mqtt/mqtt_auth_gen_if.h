// The device's portal credentials and its registration at the portal's web server.
//
// The portal fixes the derivation (so it cannot be strengthened here): with the salt S of the
// settings, user = serial + the first 16 - len(serial) hex digits of MD5(serial S), password =
// PIN + the first 16 - len(PIN) hex digits of MD5(PIN S), token = MD5(S serial PIN) in 32 hex
// digits, the joined inputs of the last two cut to 56 characters. None of them is ever logged.
#pragma once

#include "Basetypes_if.h"
#include "mqtt_settings_if.h"

// Reads the device name, software version, serial number and PIN (under the global lock), derives
// the credentials and registers the device. The outputs are buffers of 50 bytes (token: 33),
// cleared first: base_path "d02/<serial>", lwt_topic "d02/<serial>/v/1". 0 when registered and
// every output is filled, else 255 with the reason in the connection status. MQTT client thread;
// the caller must not hold the global lock (the registration waits on the network).
err_code_t mqtt_auth_gen_init_auth_credentials(const T_Mqtt_settings& settings, c8_t* serial, c8_t* base_path,
                                               c8_t* user, c8_t* password, c8_t* device_type_name,
                                               c8_t* token, c8_t* software_version, c8_t* pin,
                                               c8_t* lwt_topic);

// The reachability probes, then one HTTPS GET of "<register_url>?t=<token>&s=<serial>" with the
// server's certificate verified; the answer's status code sets the connection status. 0 on 200,
// else 255. Any thread without the global lock; it waits up to about 12 s plus the pause.
err_code_t mqtt_auth_gen_register_device_at_webportal(const T_Mqtt_settings& settings, const c8_t* token,
                                                      const c8_t* serial);

// The derivations. user and password hold 17 bytes, token 33, lwt_topic 50, text 2 * n + 1. A
// serial or PIN of 16 characters or more is taken as it is, cut to 16.
void mqtt_auth_gen_generate_webportal_username(const c8_t* serial, const c8_t* salt, c8_t* user);
void mqtt_auth_gen_generate_webportal_password(const c8_t* pin, const c8_t* salt, c8_t* password);
void mqtt_auth_gen_generate_mqtt_token(const c8_t* salt, const c8_t* serial, const c8_t* pin, c8_t* token);
void mqtt_auth_gen_generate_last_will(const c8_t* serial, c8_t* lwt_topic);
void mqtt_auth_gen_hex_2_ascii(const u8_t* digest, size_t n, c8_t* text);
