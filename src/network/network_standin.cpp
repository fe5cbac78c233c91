// Stand-in for the network settings, which are not built yet: the wizard's automatic
// configuration is not known (its caller logs the answer).
#include "network_if.h"

err_code_t network_get_auto_ip_config(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns) {
    address[0] = netmask[0] = gateway[0] = dns[0] = '\0';
    return e_err_failure;
}
