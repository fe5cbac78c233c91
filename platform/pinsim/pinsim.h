// Stand-in for the port I/O driver: the same three requests as the board's driver, acting on
// levels it keeps per port, and a log in the file the controller opens as the device (the
// board root's "/dev/ssvpio"), one line per request, one single write each so that a reader
// (tests, the I/O controller simulator watching its reset line) never sees half a line:
//   "write <port> set 0x<mask> clear 0x<mask>"   "direction <port> out 0x<mask>"
//   "repeat <n>"   the request before it came n more times in a row (a reset pulse is
//                  thousands of equal writes; this keeps each pulse to two lines)
// Reads are answered from the levels written. The count of a run is written when a
// different request follows.
#pragma once

#include "pio_if.h"

const T_pio_driver* pinsim_driver();
