// Fuzz target for the size check of background pictures from a USB stick: any file must be
// read within its bounds and give one of the check's results, with a size only when found.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bg_image_if.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "bg_image_check_fuzz." + std::to_string(getpid()) + ".jpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr);
    require(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    s16_t w = 800, h = 480;
    const int rc = check_image(path.c_str(), &w, &h);
    require(rc == 0 || rc == 4 || rc == 5);
    require(rc != 5 || (w > 0 && h > 0 && (w != 800 || h != 480)));
    require(rc == 5 || (w == 800 && h == 480));
    return 0;
}
