// Numeric items: signed 16-bit fixed-point values with limits per item.
#pragma once

#include "Hmi_if.h"

// Whether value is allowed for the numeric item id. 0 when it is; 3 for an identifier
// outside the numeric blocks or a value outside the item's limits. Any thread.
err_code_t Hmi_Num_check_min_max(T_Hmi_item_id id, s16_t value);
