// The size check of the background pictures: it reads only the file's header, bounded by
// the file, since the file comes from a stick anybody may have written. No other module is
// needed, so the fuzz target builds it alone.
#include <cstdio>
#include <cstring>
#include <string>

#include "bg_image_if.h"

namespace {

bool is_sof(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool read_at(FILE* f, long offset, u8_t* buffer, size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buffer, 1, n, f) == n;
}

// The frame size of a JPEG; false when the file is none or ends before its frame header.
bool jpeg_size(FILE* f, unsigned* p_w, unsigned* p_h) {
    u8_t b[9];
    if (!read_at(f, 0, b, 6) || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF ||
        (b[3] != 0xE0 && b[3] != 0xE1))
        return false;
    long at = 4 + ((b[4] << 8) | b[5]); // past the first (APP0 or APP1) segment
    if (((b[4] << 8) | b[5]) < 2)
        return false;
    for (;;) {
        if (!read_at(f, at, b, 4) || b[0] != 0xFF)
            return false;
        const unsigned length = (b[2] << 8) | b[3];
        if (length < 2)
            return false;
        if (is_sof(b[1])) {
            if (length < 7 || !read_at(f, at, b, 9))
                return false;
            *p_h = (b[5] << 8) | b[6];
            *p_w = (b[7] << 8) | b[8];
            return true;
        }
        at += static_cast<long>(length) + 2;
    }
}

} // namespace

int check_image(const c8_t* path, s16_t* p_width, s16_t* p_height) {
    if (path == nullptr || p_width == nullptr || p_height == nullptr)
        return 1;
    const std::string p = path;
    const bool jpg = p.size() > 4 && p.compare(p.size() - 4, 4, ".jpg") == 0;
    const bool png = p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0;
    if (!jpg && !png)
        return 2;
    FILE* f = std::fopen(path, "rbe");
    if (f == nullptr)
        return 3;
    unsigned w = 0, h = 0;
    bool found = false;
    if (jpg) {
        found = jpeg_size(f, &w, &h);
    } else {
        u8_t b[24];
        static constexpr u8_t c_png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        found = read_at(f, 0, b, sizeof b) && std::memcmp(b, c_png, 8) == 0 &&
                std::memcmp(b + 12, "IHDR", 4) == 0 && b[16] == 0 && b[17] == 0 && b[20] == 0 && b[21] == 0;
        if (found) {
            w = (b[18] << 8) | b[19];
            h = (b[22] << 8) | b[23];
        }
    }
    std::fclose(f);
    if (!found || w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF)
        return 4;
    if (static_cast<s16_t>(w) != *p_width || static_cast<s16_t>(h) != *p_height) {
        *p_width = static_cast<s16_t>(w);
        *p_height = static_cast<s16_t>(h);
        return 5;
    }
    return 0;
}
