// The wiring of the digital inputs as the tests expect it: each I/O controller input and the
// variables that publish it.
#pragma once

#include <vector>

#include "Hmi_if.h"

struct T_d_in_case {
    s16_t input;
    std::vector<T_Hmi_item_id> items;
};

inline const std::vector<T_d_in_case>& d_in_cases() {
    static const std::vector<T_d_in_case> cases = {
        {0, {e_enum_in0, e_enum_flow_bnc}},
        {1, {e_enum_flow_omron}},
        {2, {e_enum_level_ph}},
        {3, {e_enum_level_disinf}},
        {6, {e_enum_in1}},
        {7, {e_enum_in2}},
        {8, {e_enum_in3}},
    };
    return cases;
}
