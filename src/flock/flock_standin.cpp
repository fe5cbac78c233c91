// Stands in for the flocculant dosing until its module is built: it does nothing.
#include "flock_if.h"

void flock_init() {}
void flock_process(u32_t) {}
