// A complete analogue scan as the I/O controller sends it (ids ascending, the next scan's first
// id ends it), with the raw values unchanged: for tests that set the measured items themselves
// and need them to count as current, as they would while the I/O controller reports.
#pragma once

#include "iop_if.h"

inline void feed_analog_scan() {
    u8_t payload[IOP_MSG_SIZE];
    for (s16_t id = 0; id <= e_iop_a_in_no_of; id++) {
        const s16_t channel = id % e_iop_a_in_no_of;
        iop_msg_encode({e_type_a_in, channel, e_op_status, e_param_value, iop_a_in_get_value(channel)}, payload);
        iop_rx(IOP_MSG_SIZE, payload);
    }
}
