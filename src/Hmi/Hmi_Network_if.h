// The controller's IPv4 settings (the text items address, netmask, gateway and DNS server)
// applied to the board through its network script, and the wizard that proposes a free
// address in the current network.
//
// The script does the work: "conf ADDRESS NETMASK GATEWAY DNS" applies, "getip" prints what
// the board uses (lines "KEY VALUE", keys "address", "netmask", "gateway", "dns-srv"),
// "check ADDRESS" answers 0 when no device uses the address. Every value is checked and
// quoted before it reaches the command line.
//
// Web request thread (and the start sequence) with the global lock held; the script runs
// with the lock released, so the controller's threads go on while it probes the network.
#pragma once

#include "Hmi_if.h"

constexpr const c8_t* NETWORK_SCRIPT = "/usr/local/sbin/ssv_network";
// A setting that getip did not answer.
constexpr const c8_t* NETWORK_UNKNOWN = "?.?.?.?";
// How long one call of the script may take before it is killed.
constexpr u32_t NETWORK_SCRIPT_TIMEOUT_MS = 20000;

// Whether four settings make a network the board can use: each an address as
// Basetypes_parse_ipv4 takes it; the netmask one run of ones from the top, with 1 to 30 of
// them; address and gateway hosts of the address's network (neither its network nor its
// broadcast address) and different; address, gateway and DNS server none of 0.x, 127.x,
// multicast or reserved (224 and above). 0 and *p_popup e_no_item; 3 and the pop-up that
// says why: e_popup_invalid_value (not an address, or the DNS server unusable),
// e_popup_ip_netmask, e_popup_ip_net_id (address or gateway not a host of the network).
err_code_t network_check_ip_config(const c8_t* address, const c8_t* netmask, const c8_t* gateway,
                                   const c8_t* dns, T_Hmi_item_id* p_popup);

// Applies the stored settings: nothing on a root file system mounted over NFS; otherwise the
// settings are checked (network_check_ip_config; a refusal is logged "ERROR! IP not set") and
// the script's "conf" runs. 0 applied; 3 refused; 255 NFS root or the script failed (logged).
err_code_t Hmi_set_ip_config();
// The same, and the pop-up to show after it: e_popup_ip_set when applied, the check's pop-up
// when refused, e_popup_ip_set_fake when nothing could be applied.
err_code_t network_set_ip_config(T_Hmi_item_id* p_popup);

// What the board uses now, each a string_100_t, preset to NETWORK_UNKNOWN. 0 when getip named
// all four; 255 when it did not run or left one out (what it named is kept). A word longer than
// 99 characters is cut there.
err_code_t network_get_ip_config_dhcp(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns);

// The wizard: from the current address, the last number moved by 50 (up below 128, else
// down), then by 10 per step towards the middle for up to nine steps; the first candidate
// that is a host of the current network and free is stored with the current netmask, gateway
// and DNS server into the four text items (not applied). The four results, string_100_t, are
// what getip answered with the candidate as address. 0 when one was stored; 255 when getip
// failed or no candidate was free, and then the stored settings stay as they were.
err_code_t network_get_auto_ip_config(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns);

// Whether no device answers at address: the script's "check" ended with status 0. FALSE for
// any other status, a text that is no address, or when the script did not run (logged).
boolean_t network_ip_is_free(const c8_t* address);

// Steps of the last number of a dotted quad (a string_100_t, changed in place). The four
// numbers are read as "%d.%d.%d.%d", a number that does not read counting as 1, and written
// back as "%d.%d.%d.%d". Plus/minus 50 adds 50 below 128, else subtracts 50; minus 10
// subtracts 10 above 20; plus 10 adds 10 below 245; otherwise the number stays.
void network_ip_plus_minus_50(c8_t* address);
void network_ip_minus_10(c8_t* address);
void network_ip_plus_10(c8_t* address);
// The last of the four numbers as they are read above.
s32_t get_last_octet(const c8_t* address);
