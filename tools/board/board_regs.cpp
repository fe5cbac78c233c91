/*
 * Maps physical registers into the process and accesses them as 32-bit words. A successful
 * pMapmemory has to come first: its pointer goes into the read and write functions, while s_phys
 * carries the matching address to the write log.
 */
#include "board_regs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "Board_path_if.h"

namespace {

off_t s_phys = 0; // physical address of the page mapped last, for the write log

// The memory device: the board's, or the board root's stand-in file.
std::string board_mem_device() {
    if (!board_root().empty()) {
        return board_path("/dev/mem");
    }
#if defined(__arm__) || defined(__aarch64__)
    return "/dev/mem";
#else
    return ""; // not the board's processor: its physical registers are not these
#endif
}

} // namespace

volatile u32_t* pMapmemory(off_t phys, size_t length) {
    if (phys % static_cast<off_t>(c_board_page_size) != 0) {
        fprintf(stderr, "physical address not aligned on PAGESIZE boundary!\n");
        return nullptr;
    }
    if (length % c_board_page_size != 0) {
        fprintf(stderr, "physical lenght not aligned on PAGESIZE boundary!\n");
        return nullptr;
    }
    const std::string device = board_mem_device();
    // An empty device name becomes -1 and so takes the same error path as a failed open.
    const int fd = device.empty() ? -1 : open(device.c_str(), O_RDWR | O_SYNC);
    if (fd < 0) {
        fprintf(stderr, "open of /dev/mem fail !\n");
        return nullptr;
    }
    void* page = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, phys);
    if (page == MAP_FAILED) {
        fprintf(stderr, "mmap of /dev/mem fail !\n");
        close(fd);
        return nullptr;
    }
    // The mapping outlives the descriptor, so a failed close is only reported and the page is
    // still returned.
    if (close(fd) != 0) {
        fprintf(stderr, "close of /dev/mem fail !\n");
    }
    s_phys = phys;
    return static_cast<volatile u32_t*>(page);
}

u32_t board_reg_read(volatile u32_t* page, u32_t offset) {
    // The offset counts bytes but the index counts words: 0xD64 reads element 0x359.
    return page[offset / 4];
}

void board_reg_write(volatile u32_t* page, u32_t offset, u32_t value) {
    page[offset / 4] = value;
    if (board_root().empty()) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE* log = fopen(board_path("/var/log/regs.log").c_str(), "a");
    if (log != nullptr) {
        // Page 0xFFFFF000 with offset 0xD00 is logged as 0xFFFFFD00; 12 s and 345678901 ns become
        // 12345.
        fprintf(log, "0x%08llX 0x%08X %lld\n", static_cast<unsigned long long>(s_phys) + offset, value,
                static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        fclose(log);
    }
}
