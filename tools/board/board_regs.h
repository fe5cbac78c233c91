// Register access of the board tools: one page of the processor's physical registers,
// mapped from the memory device. On the board that is "/dev/mem". Under a board root
// (CORVANTA_ROOT) it is the root's file "dev/mem", a sparse file as large as the 32-bit
// physical address space, and every register write is also noted in the root's
// "var/log/regs.log" (address, value, monotonic milliseconds), so that tests can follow
// the order and timing of the writes. Off the board's processor, without a root, nothing
// is mapped: this is never the host's /dev/mem.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "Basetypes_if.h"

constexpr size_t c_board_page_size = 4096;

// The page at phys (length bytes, both multiples of 4096), or nullptr after a message on
// standard error.
volatile u32_t* pMapmemory(off_t phys, size_t length);

// 32-bit accesses at a byte offset into the page that pMapmemory returned last.
u32_t board_reg_read(volatile u32_t* page, u32_t offset);
void board_reg_write(volatile u32_t* page, u32_t offset, u32_t value);
