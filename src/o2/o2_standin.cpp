// Stands in for the active-oxygen dosing until its module is built: it does nothing.
#include "o2_if.h"

void o2_init() {}
void o2_100ms(s16_t) {}
