// The debug serial port. Nothing is written to it; it is held open so that the link to
// the I/O controller takes the second port slot, as on the board.
#pragma once

#include "Basetypes_if.h"

// Opens "/dev/ttyAT1" raw at 115200 baud 8N1 in port slot 0 (once). Returns 0; a port that
// cannot be opened is printed and left closed. Start-up thread.
err_code_t debug_init();
