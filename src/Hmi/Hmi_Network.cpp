// The settings reach the board only through the network script. Each value is checked as a
// whole before the command line is built and is quoted besides, so no setting can change
// what the shell runs; an unusable network is refused before it makes the controller
// unreachable. The script may probe the network for seconds, so it runs without the global
// lock.
#include "Hmi_Network_if.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_system_if.h"
#include "threading_if.h"

namespace {

constexpr size_t c_word_max = sizeof(string_100_t) - 1;
constexpr size_t c_getip_max_output = 4096;
constexpr T_Hmi_item_id c_setting_ids[4] = {e_text_ip_address, e_text_ip_netmask, e_text_ip_gateway,
                                            e_text_ip_dns_server};

void copy_word(c8_t* p_out, const std::string& word) {
    const size_t n = word.size() < c_word_max ? word.size() : c_word_max;
    memcpy(p_out, word.data(), n);
    p_out[n] = '\0';
}

// 0.x, 127.x, multicast and the reserved block above it name no device on the network.
bool usable_unicast(u32_t address) {
    const u32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

// The number of leading ones of a netmask, or -1 when its ones are not one run from the top.
int prefix_length(u32_t mask) {
    const u32_t hosts = ~mask;
    if ((hosts & (hosts + 1)) != 0)
        return -1;
    int n = 0;
    for (u32_t m = mask; m & 0x80000000u; m <<= 1)
        n++;
    return n;
}

// A host of the network of base under mask: neither its network nor its broadcast address.
bool host_of(u32_t address, u32_t base, u32_t mask) {
    return (address & mask) == (base & mask) && (address & ~mask) != 0 && (address & ~mask) != ~mask;
}

struct T_quad {
    int n[4];
};

T_quad read_quad(const c8_t* address) {
    T_quad q = {{1, 1, 1, 1}};
    // The width bounds every number, so no text can overflow one.
    sscanf(address, "%6d.%6d.%6d.%6d", &q.n[0], &q.n[1], &q.n[2], &q.n[3]);
    return q;
}

void write_quad(c8_t* address, const T_quad& q) {
    snprintf(address, sizeof(string_100_t), "%d.%d.%d.%d", q.n[0], q.n[1], q.n[2], q.n[3]);
}

template <typename F> void step_last(c8_t* address, F step) {
    T_quad q = read_quad(address);
    q.n[3] = step(q.n[3]);
    write_quad(address, q);
}

// Whether the wizard may propose candidate in the network of current under mask.
bool proposable(const c8_t* candidate, const c8_t* current, const c8_t* netmask) {
    u32_t c = 0, base = 0, mask = 0;
    return Basetypes_parse_ipv4(candidate, &c) && Basetypes_parse_ipv4(current, &base) &&
           Basetypes_parse_ipv4(netmask, &mask) && prefix_length(mask) >= 1 && c != base && host_of(c, base, mask);
}

bool candidate_free(const c8_t* candidate, const c8_t* current, const c8_t* netmask) {
    if (!proposable(candidate, current, netmask)) {
        log_info_("ip %s not in the network of %s/%s (%s)\n", candidate, current, netmask, "network_get_auto_ip_config");
        return false;
    }
    return network_ip_is_free(candidate) == TRUE;
}

} // namespace

err_code_t network_check_ip_config(const c8_t* address, const c8_t* netmask, const c8_t* gateway,
                                   const c8_t* dns, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    u32_t a = 0, m = 0, g = 0, d = 0;
    if (!Basetypes_parse_ipv4(address, &a) || !Basetypes_parse_ipv4(netmask, &m) || !Basetypes_parse_ipv4(gateway, &g) ||
        !Basetypes_parse_ipv4(dns, &d)) {
        *p_popup = e_popup_invalid_value;
    } else if (const int prefix = prefix_length(m); prefix < 1 || prefix > 30) {
        *p_popup = e_popup_ip_netmask;
    } else if (!usable_unicast(a) || !usable_unicast(g) || !host_of(a, a, m) || !host_of(g, a, m) || g == a) {
        *p_popup = e_popup_ip_net_id;
    } else if (!usable_unicast(d) || d == 0xFFFFFFFFu) {
        *p_popup = e_popup_invalid_value;
    }
    return *p_popup == e_no_item ? e_err_ok : e_err_range;
}

err_code_t network_set_ip_config(T_Hmi_item_id* p_popup) {
    *p_popup = e_popup_ip_set_fake;
    const std::string nfs = "grep -q ' / nfs ' " + system_quote_path("/proc/mounts");
    bool over_nfs = false;
    {
        threading_unguard unlocked;
        over_nfs = system_run_command(nfs.c_str()) == 0;
    }
    if (over_nfs) {
        log_warning_("root file system over NFS: IP not set (%s)\n", __func__);
        return e_err_failure;
    }
    string_100_t values[4] = {};
    for (int i = 0; i < 4; i++) {
        Hmi_Text_get_value(c_setting_ids[i], values[i]);
    }
    T_Hmi_item_id refused = e_no_item;
    if (network_check_ip_config(values[0], values[1], values[2], values[3], &refused) != e_err_ok) {
        log_error_("ERROR! IP not set (%s)\n", __func__);
        *p_popup = refused;
        return e_err_range;
    }
    std::string line = system_quote_path(NETWORK_SCRIPT) + " conf";
    for (const string_100_t& v : values) {
        line += " " + system_quote(v);
    }
    s16_t rc = 0;
    {
        threading_unguard unlocked;
        rc = system_run_command(line.c_str());
    }
    if (rc != 0) {
        log_error_("ERROR! IP not set: %s conf ended with %d (%s)\n", NETWORK_SCRIPT, rc, __func__);
        return e_err_failure;
    }
    *p_popup = e_popup_ip_set;
    return e_err_ok;
}

err_code_t Hmi_set_ip_config() {
    T_Hmi_item_id popup = e_no_item;
    return network_set_ip_config(&popup);
}

err_code_t network_get_ip_config_dhcp(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns) {
    c8_t* const results[4] = {address, netmask, gateway, dns};
    for (c8_t* r : results) {
        copy_word(r, NETWORK_UNKNOWN);
    }
    const std::string line = system_quote_path(NETWORK_SCRIPT) + " getip";
    std::string output;
    s16_t rc = 0;
    {
        threading_unguard unlocked;
        rc = system_run_command_output(line.c_str(), &output, c_getip_max_output, NETWORK_SCRIPT_TIMEOUT_MS);
    }
    if (rc != 0) {
        log_error_("%s getip ended with %d (%s)\n", NETWORK_SCRIPT, rc, __func__);
        return e_err_failure;
    }
    static constexpr const c8_t* c_keys[4] = {"address", "netmask", "gateway", "dns-srv"};
    bool seen[4] = {false, false, false, false};
    std::istringstream in(output);
    std::string key, value;
    // Four pairs, as the board's script gives them; words may stand on any line.
    for (int pair = 0; pair < 4 && in >> key >> value; pair++) {
        for (int k = 0; k < 4; k++) {
            if (key == c_keys[k]) {
                copy_word(results[k], value);
                seen[k] = true;
            }
        }
    }
    for (bool s : seen) {
        if (!s) {
            log_error_("%s getip did not name every setting (%s)\n", NETWORK_SCRIPT, __func__);
            return e_err_failure;
        }
    }
    return e_err_ok;
}

boolean_t network_ip_is_free(const c8_t* address) {
    u32_t parsed = 0;
    if (!Basetypes_parse_ipv4(address, &parsed)) {
        return FALSE;
    }
    const std::string line = system_quote_path(NETWORK_SCRIPT) + " check " + system_quote(address);
    s16_t rc = 0;
    int e = 0;
    {
        threading_unguard unlocked;
        errno = 0;
        rc = system_run_command(line.c_str());
        e = errno;
    }
    if (rc == e_err_not_run) {
        log_error_("ip %s is free: %d  %d errno=%d (%s) (%s)\n", address, FALSE, rc, e, strerror(e), __func__);
        return FALSE;
    }
    return rc == 0 ? TRUE : FALSE;
}

err_code_t network_get_auto_ip_config(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns) {
    // A failed getip leaves the stored settings alone: storing its unknowns would make the
    // next start refuse them.
    if (network_get_ip_config_dhcp(address, netmask, gateway, dns) != e_err_ok) {
        return e_err_failure;
    }
    string_100_t current;
    copy_word(current, address);
    string_100_t candidate;
    copy_word(candidate, current);
    network_ip_plus_minus_50(candidate);
    bool found = candidate_free(candidate, current, netmask);
    const bool downwards = get_last_octet(candidate) > 126;
    for (int step = 1; !found && step <= 9; step++) {
        string_100_t before;
        copy_word(before, candidate);
        downwards ? network_ip_minus_10(candidate) : network_ip_plus_10(candidate);
        if (strcmp(before, candidate) == 0)
            break; // at the end of the range: the same address again
        found = candidate_free(candidate, current, netmask);
    }
    if (!found) {
        log_warning_("no free address near %s (%s)\n", current, __func__);
        return e_err_failure;
    }
    // All four or none: a setting refused half-way would leave a mixed network behind.
    T_Hmi_item_id refused = e_no_item;
    if (network_check_ip_config(candidate, netmask, gateway, dns, &refused) != e_err_ok) {
        log_warning_("the board's network %s %s %s does not check: nothing stored (%s)\n", netmask, gateway, dns,
                     __func__);
        return e_err_failure;
    }
    copy_word(address, candidate);
    const c8_t* values[4] = {address, netmask, gateway, dns};
    for (int i = 0; i < 4; i++) {
        T_Hmi_item popup{};
        if (Hmi_Text_set_value(0, c_setting_ids[i], values[i], &popup) != e_err_ok) {
            log_error_("setting %d refused %s (%s)\n", c_setting_ids[i], values[i], __func__);
            return e_err_failure;
        }
    }
    return e_err_ok;
}

void network_ip_plus_minus_50(c8_t* address) {
    step_last(address, [](int n) { return n < 128 ? n + 50 : n - 50; });
}

void network_ip_minus_10(c8_t* address) {
    step_last(address, [](int n) { return n > 20 ? n - 10 : n; });
}

void network_ip_plus_10(c8_t* address) {
    step_last(address, [](int n) { return n < 245 ? n + 10 : n; });
}

s32_t get_last_octet(const c8_t* address) {
    return read_quad(address).n[3];
}
