// Stands in for the heating until its module is built: it does nothing.
#include "heating_if.h"

void heating_init() {}
void heating_main() {}
