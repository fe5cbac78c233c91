// The USB stick of the board: partition "/dev/sda1" mounted at "/media/usb". Both ask the
// board's mount program (under a board root its stand-in, which keeps the root's own table).
#pragma once

#include "Basetypes_if.h"

// TRUE while the mount table lists a file system at exactly "/media/usb"; a mount program
// that cannot run counts as no stick. Any thread.
boolean_t usb_is_mounted();
// Mounts the stick unless one is mounted; TRUE when one is mounted afterwards. Start-up.
boolean_t usb_mount();
