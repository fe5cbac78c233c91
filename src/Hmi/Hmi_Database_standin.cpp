// Stands in for the measurement database until its module is built: always ready.
#include "Hmi_Database_if.h"

boolean_t Hmi_Database_init_done() {
    return TRUE;
}
