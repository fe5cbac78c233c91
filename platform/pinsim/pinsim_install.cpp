// Linked into the programs of a build for a machine without the board's port I/O driver:
// the stand-in takes the driver's place before main runs.
#include "pinsim.h"

namespace {
[[maybe_unused]] const bool pinsim_installed = (pio_set_driver(pinsim_driver()), true);
} // namespace
