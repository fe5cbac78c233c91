// The portal and VPN supervision.
#pragma once

#include "Basetypes_if.h"

// Whether host answers one ping within 2 s (the command runner's exit status 0). A host that
// could end its quoting on the command line is refused. Any thread; no global lock needed.
boolean_t webportal_ping_server(const c8_t* host);
// Deletes the portal registration; 0, or 255 when it could not be deleted.
err_code_t webportal_delete();
