// The USB stick of the board.
#pragma once

#include "Basetypes_if.h"

// TRUE while a file system is mounted at "/media/usb" (as the board's mount table lists it).
// Any thread.
boolean_t usb_is_mounted();
