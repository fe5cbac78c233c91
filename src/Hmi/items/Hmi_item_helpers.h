// Small helpers shared by the item kinds' modules.
#pragma once

#include "Hmi_if.h"

// Row of an identifier in a kind's table whose rows start at a fixed base: first..last give row id - base and
// 0; any other id gives row 1 and 3.
template <typename T>
err_code_t Hmi_row_in(T_Hmi_item_id id, T_Hmi_item_id first, T_Hmi_item_id last, T_Hmi_item_id base,
                      T* p_row) {
    if (id < first || id > last) {
        *p_row = 1;
        return e_err_range;
    }
    *p_row = static_cast<T>(id - base);
    return e_err_ok;
}

// A link table's entry taken over unless the caller left it null.
template <typename F> void Hmi_take_link(F& dst, F src) {
    if (src)
        dst = src;
}
