/*
 * Turns a rectangle of the screen into a PNG and binds such pictures into a PDF. A capture passes
 * through a chain of buffers: raw framebuffer bytes, 8-bit RGB, the cut-out rectangle and then the
 * PNG file; an empty buffer from one step ends the chain with a failure. The steps share one flag,
 * the pixel layout, which the read may change and the conversion depends on, so the read has to
 * come first. Both writers fill a ".part" file and rename it to the target after success.
 */
#include "pdf_if.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <hpdf.h>
#include <png.h>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

namespace {

// Atomic because captures may run in several threads. It goes from TRUE to FALSE once and is not
// set back.
std::atomic<boolean_t> s_layout_15bit{TRUE};

// libpng reports errors by longjmp: everything this function owns is plain C, so the jump
// skips no destructor. The caller closes the file.
int png_write_plain(FILE* f, const u8_t* image, s16_t w, s16_t h, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Until setjmp has run there is no jump target, so these two failures are handled by their
    // null returns.
    if (png == nullptr)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    // Has to stand before the first call that can fail in libpng: an error in a later call lands
    // here with a nonzero value. png and info are not changed after this point, so their values
    // are still valid after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, f);
    // Level 1 is zlib's fastest compression: a larger file for less processor time.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows point into the caller's image without a copy; the cast is there because libpng
    // takes non-const row pointers. With w = 720 a row has 2160 bytes, so row 2 starts at byte
    // 4320.
    for (s16_t r = 0; r < h; r++)
        rows[r] = const_cast<png_bytep>(image + static_cast<size_t>(r) * 3 * static_cast<size_t>(w));
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// Each build keeps its own error: the handler records it and returns, and every call is
// checked after it ran.
struct T_pdf_error {
    HPDF_STATUS status = HPDF_OK;
    HPDF_STATUS detail = 0;
};
void pdf_on_error(HPDF_STATUS status, HPDF_STATUS detail, void* user) {
    auto* e = static_cast<T_pdf_error*>(user);
    // Keeps the first error: a later one may just follow from it and would hide the cause in the
    // log.
    if (e->status == HPDF_OK) {
        e->status = status;
        e->detail = detail;
    }
}

// "DD.MM.YYYY" from a picture name "YYMMDD_NN.png"; empty for any other name.
std::string date_of_picture(const c8_t* path) {
    const c8_t* slash = std::strrchr(path, '/');
    const std::string name = slash == nullptr ? path : slash + 1;
    // Six characters are needed for the digits tested below, and substr would throw for a start
    // beyond the end of a shorter name.
    if (name.size() < 6)
        return "";
    for (size_t i = 0; i < 6; i++) {
        if (name[i] < '0' || name[i] > '9')
            return "";
    }
    // The century is fixed: "240307_02.png" gives "07.03.2024".
    return name.substr(4, 2) + "." + name.substr(2, 2) + ".20" + name.substr(0, 2);
}

} // namespace

boolean_t pdf_fb_layout_is_15bit() {
    return s_layout_15bit.load();
}

std::vector<u8_t> read_framebuffer(const c8_t* device, s16_t width, s16_t height, s16_t bits) {
    if (width <= 0 || height <= 0 || bits <= 0)
        return {};
    // Bits are rounded up to whole bytes, so 15 and 16 bits both take 2. The full screen of 800 x
    // 480 at 16 bits gives 768000 bytes.
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * ((bits + 7) / 8);
    std::vector<u8_t> image(size, 0);
    const int fd = open(device, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log_error_("cannot open %s errno=%d (%s) (%s)\n", device, errno, std::strerror(errno), __func__);
        return {};
    }
    // A plain file (the stand-in) has no screen information: the layout stays as it is.
    fb_var_screeninfo info{};
    // Green has 6 bits in RGB565 and 5 in the 15-bit layout, so its length tells the two apart.
    if (ioctl(fd, FBIOGET_VSCREENINFO, &info) == 0 && info.green.length == 6)
        s_layout_15bit.store(FALSE);
    const ssize_t n = read(fd, image.data(), size);
    // Closed before the length check, so that the short-read return does not leak the descriptor.
    close(fd);
    if (n != static_cast<ssize_t>(size)) {
        log_error_("short read of %s: %zd of %zu (%s)\n", device, n, size, __func__);
        return {};
    }
    return image;
}

std::vector<u8_t> convert_FB_to_8RGB(const std::vector<u8_t>& image, s16_t width, s16_t height,
                                     boolean_t layout_15bit) {
    if (width <= 0 || height <= 0)
        return {};
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Two bytes are read for each pixel below; this check keeps the loop inside the buffer.
    if (image.size() < 2 * pixels)
        return {};
    std::vector<u8_t> rgb(3 * pixels);
    for (size_t i = 0; i < pixels; i++) {
        // Built from single bytes, so the result does not depend on the byte order of the
        // processor.
        const unsigned p = image[2 * i] | (image[2 * i + 1] << 8);
        u8_t* out = &rgb[3 * i];
        if (layout_15bit) {
            // The 5-bit value moves to the top of the byte: 31 becomes 248, so full white stays
            // slightly below 255.
            out[0] = static_cast<u8_t>((p & 0x1F) << 3);
            out[1] = static_cast<u8_t>(((p >> 5) & 0x1F) << 3);
            out[2] = static_cast<u8_t>(((p >> 10) & 0x1F) << 3);
        } else {
            out[0] = static_cast<u8_t>(((p >> 11) & 0x1F) << 3);
            // Green has one bit more here and is shifted by 2: 63 becomes 252.
            out[1] = static_cast<u8_t>(((p >> 5) & 0x3F) << 2);
            out[2] = static_cast<u8_t>((p & 0x1F) << 3);
        }
    }
    return rgb;
}

std::vector<u8_t> cut_8RGB_image(const std::vector<u8_t>& image, s16_t width, s16_t height, s16_t x, s16_t y,
                                 s16_t w, s16_t h) {
    // The sums are computed as int, so they cannot overflow s16_t. The graph area just fits: 80 +
    // 720 = 800.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height ||
        image.size() < 3 * static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    std::vector<u8_t> cut(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
    for (s16_t r = 0; r < h; r++) {
        // Byte offset of the row's first pixel. For x = 80, y = 0 and a width of 800, row 1 starts
        // at 3 * (800 + 80) = 2640.
        const size_t from =
            3 * (static_cast<size_t>(y + r) * static_cast<size_t>(width) + static_cast<size_t>(x));
        std::memcpy(&cut[3 * static_cast<size_t>(r) * static_cast<size_t>(w)], &image[from],
                    3 * static_cast<size_t>(w));
    }
    return cut;
}

err_code_t write_8RGB_to_png(const u8_t* image, s16_t w, s16_t h, const c8_t* path) {
    // The size of the image cannot be checked here: the caller has to supply 3 * w * h bytes.
    if (image == nullptr || w <= 0 || h <= 0)
        return e_err_failure;
    const std::string part = std::string(path) + ".part";
    FILE* f = std::fopen(part.c_str(), "wbe");
    if (f == nullptr) {
        log_error_("cannot create %s errno=%d (%s) (%s)\n", part.c_str(), errno, std::strerror(errno),
                   __func__);
        return e_err_failure;
    }
    // Held here and not in png_write_plain, where a longjmp would skip the vector's destructor.
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    int rc = png_write_plain(f, image, w, h, rows.data());
    // The data has to reach the disk before the rename; otherwise a power cut could leave the
    // final name on an incomplete file.
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0)
        rc = -1;
    if (std::fclose(f) != 0)
        rc = -1;
    if (rc == 0 && std::rename(part.c_str(), path) != 0)
        rc = e_err_failure;
    if (rc != 0) {
        log_error_("PNG %s not written (%d) (%s)\n", path, rc, __func__);
        std::remove(part.c_str());
    }
    return static_cast<err_code_t>(rc);
}

err_code_t pdf_create_png(const c8_t* path) {
    const std::vector<u8_t> fb =
        read_framebuffer(board_path("/dev/fb0").c_str(), PDF_FB_WIDTH, PDF_FB_HEIGHT, PDF_FB_BITS);
    if (fb.empty())
        return e_err_failure;
    // The layout is queried after the read above, which may just have switched it.
    const std::vector<u8_t> rgb =
        convert_FB_to_8RGB(fb, PDF_FB_WIDTH, PDF_FB_HEIGHT, pdf_fb_layout_is_15bit());
    if (rgb.empty())
        return e_err_failure;
    const std::vector<u8_t> cut = cut_8RGB_image(rgb, PDF_FB_WIDTH, PDF_FB_HEIGHT, PDF_GRAPH_X, PDF_GRAPH_Y,
                                                 PDF_GRAPH_WIDTH, PDF_GRAPH_HEIGHT);
    if (cut.empty())
        return e_err_failure;
    // The writer takes a host path, so the board path is mapped here.
    return write_8RGB_to_png(cut.data(), PDF_GRAPH_WIDTH, PDF_GRAPH_HEIGHT, board_path(path).c_str());
}

err_code_t pdf_create_pdf(const c8_t* pdf_path, const c8_t* const* image_paths, s16_t count) {
    // The document keeps a pointer to this object for its handler, so it has to outlive pdf.
    T_pdf_error error;
    HPDF_Doc pdf = HPDF_New(pdf_on_error, &error);
    if (pdf == nullptr) {
        log_error_("no PDF document (%s)\n", __func__);
        return e_err_failure;
    }
    const std::string target = board_path(pdf_path);
    const std::string part = target + ".part";
    constexpr HPDF_REAL c_width = 840, c_height = 1200;
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", nullptr);
    if (page != nullptr) {
        HPDF_Page_SetWidth(page, c_width);
        HPDF_Page_SetHeight(page, c_height);
    }
    s16_t on_page = 0;
    // Ends at count, at the first null entry or at the first error. A null list or a count of 0
    // leaves one blank page, which is saved.
    for (s16_t i = 0;
         error.status == HPDF_OK && image_paths != nullptr && i < count && image_paths[i] != nullptr; i++) {
        // A new page is added when a third picture needs it, so an even count leaves no blank page
        // at the end.
        if (on_page == 2) {
            page = HPDF_AddPage(pdf);
            if (page == nullptr)
                break;
            HPDF_Page_SetWidth(page, c_width);
            HPDF_Page_SetHeight(page, c_height);
            on_page = 0;
        }
        on_page++;
        HPDF_Image image = HPDF_LoadPngImageFromFile(pdf, board_path(image_paths[i]).c_str());
        if (image == nullptr)
            break;
        // PDF coordinates start at the bottom: the first picture of a page lies at y = 1200 - 540
        // = 660, the second at 120. The date goes 10 units above the picture's top edge.
        const HPDF_REAL y = HPDF_Page_GetHeight(page) - on_page * 540;
        HPDF_Page_DrawImage(page, image, 60, y, 720, 420);
        const std::string date = date_of_picture(image_paths[i]);
        if (!date.empty() && font != nullptr) {
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, 14);
            HPDF_Page_TextOut(page, 60, y + 420 + 10, date.c_str());
            HPDF_Page_EndText(page);
        }
    }
    if (error.status == HPDF_OK)
        HPDF_SaveToFile(pdf, part.c_str());
    // Freed before the error check so that success and failure share it; the error record lives
    // outside the document and can still be read.
    HPDF_Free(pdf);
    if (error.status != HPDF_OK) {
        log_error_("PDF %s not written: error 0x%04X detail %u (%s)\n", pdf_path,
                   static_cast<unsigned>(error.status), static_cast<unsigned>(error.detail), __func__);
        std::remove(part.c_str());
        return e_err_failure;
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        log_error_("PDF %s not renamed errno=%d (%s) (%s)\n", pdf_path, errno, std::strerror(errno),
                   __func__);
        std::remove(part.c_str());
        return e_err_failure;
    }
    return e_err_ok;
}
