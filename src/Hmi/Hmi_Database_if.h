// The measurement database (datalog): what the controller threads ask of it.
#pragma once
#include "Basetypes_if.h"

// TRUE once the datalog thread has prepared every channel. Any thread.
boolean_t Hmi_Database_init_done();
