// Boot counter in a register that survives a reset and that the boot loader reads too.
// Without an argument it prints the counter; with one it sets it first. The second board
// (built with CORVANTA_BOARD_B2) keeps it as two BCD digits 0..59 under a marker.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board_regs.h"

namespace {

#ifdef CORVANTA_BOARD_B2
constexpr off_t c_page = 0xF8048000;
constexpr u32_t c_counter = 0xC0;
constexpr u32_t c_marker = 0x115500;
constexpr int c_max = 59;
#else
constexpr off_t c_page = 0xFFFFF000;
constexpr u32_t c_counter = 0xD64; // GPBR1
#endif

[[noreturn]] void usage(const char* program) {
    fprintf(stderr, "usage: %s <vaule>\n", program);
    exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        usage(argv[0]);
    }
    if (geteuid() != 0) {
        puts("No root access rights !");
        return 1;
    }
#ifndef CORVANTA_BOARD_B2
    // A text that is no whole number would silently reset the counter to 0.
    unsigned long value = 0;
    if (argc == 2) {
        char* end = nullptr;
        errno = 0;
        value = strtoul(argv[1], &end, 0);
        if (argv[1][0] == '\0' || argv[1][0] == '-' || *end != '\0' || errno != 0 || value > 0xFFFFFFFFul) {
            usage(argv[0]);
        }
    }
#endif
    volatile u32_t* page = pMapmemory(c_page, c_board_page_size);
    if (page == nullptr) {
        puts("Can't map memory !");
        return 1;
    }
#ifdef CORVANTA_BOARD_B2
    const u32_t reg = board_reg_read(page, c_counter);
    int counter = (reg & c_marker) == c_marker ? static_cast<int>((reg & 0xF) + 10 * ((reg >> 4) & 0x7)) : 0;
    if (argc == 2) {
        unsigned n = static_cast<unsigned>(atoi(argv[1]));
        if (n > static_cast<unsigned>(c_max)) {
            n = c_max;
        }
        board_reg_write(page, c_counter, c_marker | (n / 10) << 4 | (n % 10));
        counter = static_cast<int>(n);
    }
    printf("%d\n", counter);
#else
    if (argc == 2) {
        board_reg_write(page, c_counter, static_cast<u32_t>(value));
    }
    printf("%u\n", board_reg_read(page, c_counter));
#endif
    return 0;
}
