// Restarts the I/O controller's microcontroller in the mode that its boot-mode lines PE9 and
// PE10 select, by a half-second low pulse on its reset line PE8 (port E of the processor).
// The boot-mode lines keep their levels after the tool ends.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "board_regs.h"

namespace ioc {

constexpr off_t c_page = 0xFFFFF000;
constexpr u32_t c_pio_per = 0xA00;
constexpr u32_t c_pio_oer = 0xA10;
constexpr u32_t c_pio_sodr = 0xA30;
constexpr u32_t c_pio_codr = 0xA34;
constexpr u32_t c_reset_line = 0x100; // PE8, active low
constexpr u32_t c_lines = 0x700;      // PE8, PE9, PE10

volatile u32_t* pPIO_BASE = nullptr;

// high and low: the lines set and cleared with the reset line high, before the pulse.
inline int restart(u32_t high, u32_t low) {
    if (geteuid() != 0) {
        fprintf(stderr, "No root access rights !\n");
        return 1;
    }
    pPIO_BASE = pMapmemory(c_page, c_board_page_size);
    if (pPIO_BASE == nullptr) {
        puts("Can't map memory !");
        return 1;
    }
    board_reg_write(pPIO_BASE, c_pio_per, c_lines);
    board_reg_write(pPIO_BASE, c_pio_oer, c_lines);
    board_reg_write(pPIO_BASE, c_pio_sodr, high);
    board_reg_write(pPIO_BASE, c_pio_codr, low);
    board_reg_write(pPIO_BASE, c_pio_codr, c_reset_line);
    usleep(500000);
    board_reg_write(pPIO_BASE, c_pio_sodr, c_reset_line);
    return 0;
}

} // namespace ioc
