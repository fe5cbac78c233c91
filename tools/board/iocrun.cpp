// Starts the I/O controller's microcontroller from its flash: PE9 and PE10 low.
#include "ioc_restart.h"

int main() {
    return ioc::restart(0x100, 0x600);
}
