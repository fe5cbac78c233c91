// Flushes the file systems and resets the board through the processor's reset controller.
// The second board's build (CORVANTA_BOARD_B2) differs in the register and its command.
#include <unistd.h>

#include <cstdio>

#include "board_regs.h"

namespace {

#ifdef CORVANTA_BOARD_B2
constexpr off_t c_page = 0xF8048000;
constexpr u32_t c_rstc_cr = 0x000;
constexpr u32_t c_reset = 0xA5000001; // key, processor reset
#else
constexpr off_t c_page = 0xFFFFF000;
constexpr u32_t c_rstc_cr = 0xD00;
constexpr u32_t c_reset = 0xA500000D; // key, processor, peripheral and external reset
#endif

} // namespace

int main() {
    if (geteuid() != 0) {
        puts("No root access rights !");
        return 1;
    }
    volatile u32_t* page = pMapmemory(c_page, c_board_page_size);
    if (page == nullptr) {
        puts("Can't map memory !");
        return 1;
    }
    puts("Flush file system buffers (sync).");
    fflush(stdout);
    sync();
    sleep(1);
    sync();
    sleep(1);
    puts("System reset...");
    fflush(stdout);
    sleep(1);
    board_reg_write(page, c_rstc_cr, c_reset);
    sleep(1);
    return 0;
}
