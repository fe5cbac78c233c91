// Stands in for the active oxygen dosing until that module is built.
#include "Hmi_Num_if.h"
#include "o2_if.h"

// Without a dosing plan the current value is the item's own.
s16_t o2_getCurrentValue() {
    s16_t value = 0;
    u16_t decimals = 0;
    Hmi_Num_get_value(e_num_o2_current, &value, &decimals);
    return value;
}
