// Stands in for the session model's dosing-restart right until it is built: every remote
// session is refused.
#include "Hmi_Session_dosing_if.h"

boolean_t Hmi_Session_may_restart_dosing(s16_t) {
    return FALSE;
}
