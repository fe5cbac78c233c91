// Stands in for the filtration pump until its module is built: no pump fitted.
#include "pump_if.h"

E_Hmi_Enum_value_id pump_get_mode() {
    return e_enum_val_inactive;
}
boolean_t pump_blocks_dosing() {
    return FALSE;
}
void pump_init() {}
void pump_main(u32_t) {}
