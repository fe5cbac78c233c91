// Stand-in until the active-oxygen plan is built: the current value is whatever the item
// e_num_o2_current holds (nothing sets it yet, so 0). Deleted when the module lands.
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "o2_if.h"

s16_t o2_getCurrentValue() {
    s16_t value = 0;
    u16_t decimals = 0;
    Hmi_Num_get_value(e_num_o2_current, &value, &decimals);
    return value;
}
