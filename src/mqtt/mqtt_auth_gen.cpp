/*
 * Prepares what an MQTT session needs: it reads the device's serial number, PIN and names, derives
 * user, password and token from them with MD5 and the configured salt, and registers the device
 * with the portal over HTTPS. mqtt_auth_gen_init_auth_credentials runs these steps in order and
 * stops at the first failure; only after a successful registration does it fill in the base path
 * and last-will topic. Failures from the salt check onwards set a connection status and pause,
 * which blocks the calling thread and spaces out repeated attempts.
 */
#include "mqtt_auth_gen_if.h"

#include <curl/curl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Text_if.h"
#include "dataserver_if.h"
#include "md5_if.h"
#include "mqtt_if.h"
#include "threading_if.h"
#include "webportal_if.h"

namespace {

// Size the output texts must have, except the token (33 bytes). A user name or password fills at
// most 17 of them.
constexpr size_t c_buffer = 50;
constexpr size_t c_credential_chars = 16;
constexpr size_t c_digest_input_chars = 56;

// What the registration server's answer means.
struct T_register_answer {
    long http_status;
    E_Hmi_Enum_value_id status;
    err_code_t result;
};
// Status and result are separate columns because they need not agree: 403 sets the same status as
// 200 but still fails, so no session follows.
constexpr T_register_answer c_register_answers[] = {
    {200, e_enum_val_mqtt_reg_done, e_err_ok},
    {400, e_enum_val_mqtt_reg_error, e_err_failure},
    {401, e_enum_val_mqtt_wrong_pin, e_err_failure},
    {403, e_enum_val_mqtt_reg_done, e_err_failure},
    {404, e_enum_val_mqtt_reg_device_not_found, e_err_failure},
    {500, e_enum_val_mqtt_reg_error, e_err_failure},
};

// hex needs 33 bytes: two digits for each of the 16 digest bytes and the NUL.
void digest_hex(const std::string& input, c8_t* hex) {
    u8_t digest[16];
    md5String(input.c_str(), digest);
    mqtt_auth_gen_hex_2_ascii(digest, sizeof digest, hex);
}

// prefix followed by the first 16 - len(prefix) digits of MD5(prefix salt), cut to 56.
void credential(const c8_t* prefix, const c8_t* salt, boolean_t cut, c8_t* out) {
    std::string input = std::string(prefix) + salt;
    // With a 32-character salt the cut takes effect only for a prefix of more than 24 characters.
    if (cut && input.size() > c_digest_input_chars) {
        input.resize(c_digest_input_chars);
    }
    c8_t hex[33];
    digest_hex(input, hex);
    // Capped at 16 so that the count of hex digits below cannot go negative. An 8-character prefix
    // is followed by 8 digits; one of 16 or more is cut to 16 and gets none.
    const size_t len = strnlen(prefix, c_credential_chars);
    std::snprintf(out, c_credential_chars + 1, "%.*s%.*s", static_cast<int>(len), prefix,
                  static_cast<int>(c_credential_chars - len), hex);
    explicit_bzero(input.data(), input.size());
}

void set_both_statuses(E_Hmi_Enum_value_id status) {
    mqtt_set_connection_status(status);
    threading_guard hold;
    dataserver_set_value(e_enum_webportal_connection_status, static_cast<s16_t>(status));
}

void pause(const T_Mqtt_settings& settings) {
    // usleep takes microseconds: a pause_ms of 1500 becomes 1500000.
    usleep(settings.pause_ms * 1000);
}

// Claims the whole body as consumed, since only the status code matters. A smaller return value
// would make curl abort the transfer, and without a callback it would write the body to standard
// output.
size_t discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

// The status code of the GET, 0 when there was no answer.
long http_get_status(const T_Mqtt_settings& settings, const c8_t* token, const c8_t* serial) {
    static std::once_flag s_curl_global;
    std::call_once(s_curl_global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return 0;
    }
    c8_t* escaped = curl_easy_escape(curl, serial, 0);
    // The serial number is escaped because it is free text; the token consists of hex digits and
    // needs no escaping.
    std::string url = settings.register_url + "?t=" + token + "&s=" + (escaped != nullptr ? escaped : "");
    curl_free(escaped);
    const std::string ca = settings.register_ca_file.empty() ? "" : board_path(settings.register_ca_file);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Any other scheme in the configured URL makes the request fail, so the token is not sent
    // unencrypted.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a configured CA file curl uses its default certificate store.
    if (!ca.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    }
    // At most 2 s to connect and 10 s in all, which bounds how long a stop may have to wait for
    // this request. CURLOPT_NOSIGNAL keeps curl from using signals for its timeouts, which a
    // program with several threads needs.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    long status = 0;
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    } else {
        // curl's text names the failure (TLS, DNS, timeout) but not the URL, which holds the token.
        log_error_("registration request failed: %s (%s)\n", curl_easy_strerror(rc), __func__);
    }
    curl_easy_cleanup(curl);
    // The URL contains the token, so its memory is cleared before the string releases it.
    explicit_bzero(url.data(), url.size());
    return status;
}

// Copies at most 49 characters and always terminates out, even when the read fails. The local copy
// is wiped because it may hold the PIN.
err_code_t read_text(T_Hmi_item_id id, c8_t* out) {
    string_100_t value = "";
    const err_code_t rc = Hmi_Text_get_value(id, value);
    const size_t n = strnlen(value, c_buffer - 1);
    std::memcpy(out, value, n);
    out[n] = '\0';
    explicit_bzero(value, sizeof value);
    return rc;
}

} // namespace

// Writes 2n + 1 characters, high half of each byte first: 0x3f becomes 3f.
void mqtt_auth_gen_hex_2_ascii(const u8_t* digest, size_t n, c8_t* text) {
    static const c8_t c_hex[] = "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        text[2 * i] = c_hex[digest[i] >> 4];
        text[2 * i + 1] = c_hex[digest[i] & 0x0f];
    }
    text[2 * n] = '\0';
}

void mqtt_auth_gen_generate_webportal_username(const c8_t* serial, const c8_t* salt, c8_t* user) {
    credential(serial, salt, FALSE, user);
}

void mqtt_auth_gen_generate_webportal_password(const c8_t* pin, const c8_t* salt, c8_t* password) {
    credential(pin, salt, TRUE, password);
}

// The order salt, serial, PIN is part of the result. With a 32-character salt the cut leaves 24
// characters for serial and PIN together; what goes beyond has no influence on the token.
void mqtt_auth_gen_generate_mqtt_token(const c8_t* salt, const c8_t* serial, const c8_t* pin, c8_t* token) {
    std::string input = std::string(salt) + serial + pin;
    if (input.size() > c_digest_input_chars) {
        input.resize(c_digest_input_chars);
    }
    digest_hex(input, token);
    explicit_bzero(input.data(), input.size());
}

void mqtt_auth_gen_generate_last_will(const c8_t* serial, c8_t* lwt_topic) {
    std::snprintf(lwt_topic, c_buffer, "d02/%s/v/1", serial);
}

// Goes from the general to the particular, so the status names the nearest cause: no internet,
// portal not reachable, then the portal's own answer.
err_code_t mqtt_auth_gen_register_device_at_webportal(const T_Mqtt_settings& settings, const c8_t* token,
                                                      const c8_t* serial) {
    const boolean_t probes_set =
        !settings.probe_host_1.empty() || !settings.probe_host_2.empty() ? TRUE : FALSE;
    // One answering probe host is enough; with none configured the internet check is skipped.
    if (probes_set && !webportal_ping_server(settings.probe_host_1.c_str()) &&
        !webportal_ping_server(settings.probe_host_2.c_str())) {
        set_both_statuses(e_enum_val_wp_no_internet);
        pause(settings);
        return e_err_failure;
    }
    const std::string portal_host = mqtt_settings_url_host(settings.register_url);
    if (portal_host.empty() || !webportal_ping_server(portal_host.c_str())) {
        set_both_statuses(e_enum_val_wp_cant_connect_server);
        pause(settings);
        return e_err_failure;
    }
    const long http_status = http_get_status(settings, token, serial);
    // These defaults stay for a code that is not in the table, including the 0 of a request
    // without an answer.
    E_Hmi_Enum_value_id status = e_enum_val_mqtt_connection_failed;
    err_code_t result = e_err_failure;
    for (const T_register_answer& a : c_register_answers) {
        if (a.http_status == http_status) {
            status = a.status;
            result = a.result;
        }
    }
    if (result != e_err_ok) {
        log_error_("registration answered %ld (%s)\n", http_status, __func__);
    }
    mqtt_set_connection_status(status);
    pause(settings);
    return result;
}

// On failure the outputs filled so far stay as they are, so the caller must go by the return code
// and wipe the secrets itself.
err_code_t mqtt_auth_gen_init_auth_credentials(const T_Mqtt_settings& settings, c8_t* serial, c8_t* base_path,
                                               c8_t* user, c8_t* password, c8_t* device_type_name,
                                               c8_t* token, c8_t* software_version, c8_t* pin,
                                               c8_t* lwt_topic) {
    for (c8_t* p : {serial, base_path, user, password, device_type_name, software_version, pin, lwt_topic}) {
        explicit_bzero(p, c_buffer);
    }
    explicit_bzero(token, 33);
    {
        // The guard covers only the reading of the texts; it is released before the pings, the
        // request and the pauses, which can take seconds.
        threading_guard hold;
        if (read_text(e_text_pc_name, device_type_name) != e_err_ok ||
            read_text(e_text_bk4_update_current_version, software_version) != e_err_ok ||
            read_text(e_text_serial_no_complete_var, serial) != e_err_ok ||
            read_text(e_text_webportal_pin, pin) != e_err_ok) {
            log_error_("the device's texts could not be read (%s)\n", __func__);
            return e_err_failure;
        }
    }
    // Exactly 32 lower-case hex digits. Upper case is rejected: the salt is hashed as text, so
    // another spelling would give other credentials.
    if (settings.salt.size() != 32 ||
        settings.salt.find_first_not_of("0123456789abcdef") != std::string::npos) {
        log_error_("no valid portal salt is configured (%s)\n", __func__);
        mqtt_set_connection_status(e_enum_val_mqtt_connection_failed);
        pause(settings);
        return e_err_failure;
    }
    mqtt_auth_gen_generate_webportal_username(serial, settings.salt.c_str(), user);
    if (std::string_view(pin) == "******") {
        // Without a PIN nothing can change until one is entered: do not ask again at once.
        mqtt_set_connection_status(e_enum_val_mqtt_wrong_pin);
        pause(settings);
        return e_err_failure;
    }
    mqtt_auth_gen_generate_webportal_password(pin, settings.salt.c_str(), password);
    mqtt_auth_gen_generate_mqtt_token(settings.salt.c_str(), serial, pin, token);
    if (mqtt_auth_gen_register_device_at_webportal(settings, token, serial) != e_err_ok) {
        return e_err_failure;
    }
    // For serial 1234 the base path is d02/1234 and the last-will topic d02/1234/v/1.
    std::snprintf(base_path, c_buffer, "d02/%s", serial);
    mqtt_auth_gen_generate_last_will(serial, lwt_topic);
    return e_err_ok;
}
