/*
 * Builds the settings of a session from three layers: the defaults of the struct, the salt of the
 * build, then the lines of the file. Each line is trimmed, split at its first "=" and given to
 * apply, which stores the value in the field of its key. A refused line leaves the field as it
 * was, and of several good lines for one key the last one counts.
 */
#include "mqtt_settings_if.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

#ifndef CORVANTA_PORTAL_SALT
#define CORVANTA_PORTAL_SALT ""
#endif

namespace {

constexpr const c8_t* c_settings_file = "/etc/corvanta/portal.conf";

// The carriage return is dropped at the end only, which lets files with Windows line ends work.
// The result points into the caller's text and lives no longer than it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Digits only, so strtoul never sees a sign or a blank. Ten digits may exceed a 32-bit unsigned
// long; strtoul then returns its maximum, which is above the limits used here and is refused.
boolean_t parse_unsigned(std::string_view text, unsigned long max, unsigned long* p_value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return FALSE;
    }
    const unsigned long v = std::strtoul(std::string(text).c_str(), nullptr, 10);
    if (v > max) {
        return FALSE;
    }
    *p_value = v;
    return TRUE;
}

boolean_t apply(T_Mqtt_settings* p, std::string_view key, std::string_view value) {
    struct T_text_key {
        std::string_view key;
        std::string T_Mqtt_settings::*field;
    };
    // Member pointers let one loop fill every text field; a new text setting needs only a line
    // here and its field. The values are stored unchecked, even empty ones.
    static const T_text_key c_text_keys[] = {
        {"broker_host", &T_Mqtt_settings::broker_host},
        {"ca_file", &T_Mqtt_settings::ca_file},
        {"register_url", &T_Mqtt_settings::register_url},
        {"register_ca_file", &T_Mqtt_settings::register_ca_file},
        {"probe_host_1", &T_Mqtt_settings::probe_host_1},
        {"probe_host_2", &T_Mqtt_settings::probe_host_2},
        {"salt", &T_Mqtt_settings::salt},
        {"vpn_url", &T_Mqtt_settings::vpn_url},
    };
    for (const T_text_key& k : c_text_keys) {
        if (k.key == key) {
            p->*k.field = std::string(value);
            return TRUE;
        }
    }
    unsigned long v = 0;
    if (key == "broker_port") {
        // Port 0 is refused, whereas a pause of 0 is accepted below.
        if (!parse_unsigned(value, 65535, &v) || v == 0) {
            return FALSE;
        }
        p->broker_port = static_cast<u16_t>(v);
        return TRUE;
    }
    if (key == "pause_ms") {
        if (!parse_unsigned(value, 60000, &v)) {
            return FALSE;
        }
        p->pause_ms = static_cast<u32_t>(v);
        return TRUE;
    }
    return FALSE;
}

} // namespace

T_Mqtt_settings mqtt_settings_load() {
    T_Mqtt_settings settings;
    settings.salt = CORVANTA_PORTAL_SALT;
    // If the file cannot be opened, the first getline fails and the settings return with their
    // defaults.
    std::ifstream in(board_path(c_settings_file));
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        std::string_view l = trim(line);
        if (l.empty() || l.front() == '#') {
            continue;
        }
        // Only the first "=" separates, so an address with "=" in its query stays whole.
        const size_t eq = l.find('=');
        const std::string_view key = trim(l.substr(0, eq == std::string_view::npos ? l.size() : eq));
        if (eq == std::string_view::npos || !apply(&settings, key, trim(l.substr(eq + 1)))) {
            log_error_("%s line %d: key \"%.*s\" skipped (%s)\n", c_settings_file, n,
                       static_cast<int>(key.size()), key.data(), __func__);
        }
    }
    return settings;
}

std::string mqtt_settings_url_host(const std::string& url) {
    std::string host;
    CURLU* u = curl_url();
    c8_t* h = nullptr;
    // No flags are given, so libcurl guesses no scheme and an address without one yields "".
    if (u != nullptr && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK) {
        host = h;
    }
    // libcurl allocated h, so it is copied above and freed here; both calls accept null after a
    // failure.
    curl_free(h);
    curl_url_cleanup(u);
    return host;
}
