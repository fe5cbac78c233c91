// Starts the I/O controller's microcontroller in its serial boot loader: PE9 high, PE10 low.
#include "ioc_restart.h"

int main() {
    return ioc::restart(0x300, 0x400);
}
