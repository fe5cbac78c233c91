// Stands in for the solar heating until its module is built: it does nothing.
#include "solar_if.h"

void solar_init() {}
void solar_main() {}
