// The controller's network settings.
#pragma once

#include "Basetypes_if.h"

// The address, netmask, gateway and name server (string_100_t each) that the automatic
// configuration offers the network wizard; 0, or 255 when none is known.
err_code_t network_get_auto_ip_config(c8_t* address, c8_t* netmask, c8_t* gateway, c8_t* dns);
