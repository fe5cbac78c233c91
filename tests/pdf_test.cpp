// The capture of the graph area into a PNG and the PNGs bound into a PDF, read back with
// libpng and with poppler's tools as a user's viewer would read them.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_root.h"
#include "pdf_if.h"

namespace fs = std::filesystem;

namespace {

struct T_picture {
    int width = 0, height = 0;
    std::vector<u8_t> rgb;
    const u8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

T_picture decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    T_picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr))
        return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

// A binary PPM as pdftoppm writes it.
T_picture read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    T_picture p;
    in >> magic >> p.width >> p.height >> max;
    in.get();
    if (magic != "P6" || max != 255)
        return {};
    p.rgb.resize(3 * static_cast<size_t>(p.width) * p.height);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    return p;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        pclose(f);
    }
    return out;
}

// The curve of a picture: row of column x, so the rendered page can be checked against it.
int curve_row(int x, int phase) {
    return 210 + static_cast<int>(150 * std::sin((x + phase) / 60.0));
}

// A white 720 x 420 picture with a red curve three pixels thick.
void write_curve_png(const std::string& path, int phase) {
    std::vector<u8_t> rgb(3 * 720 * 420, 255);
    for (int x = 0; x < 720; x++) {
        for (int dy = -1; dy <= 1; dy++) {
            u8_t* p = &rgb[3 * (static_cast<size_t>(curve_row(x, phase) + dy) * 720 + x)];
            p[0] = 255, p[1] = 0, p[2] = 0;
        }
    }
    ASSERT_EQ(write_8RGB_to_png(rgb.data(), 720, 420, path.c_str()), e_err_ok);
}

// The renderer may blend a column of the picture with its white neighbour.
bool reddish(const u8_t* p) {
    return p[0] > 200 && p[1] < 150 && p[2] < 150;
}
bool white(const u8_t* p) {
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

TEST(PdfPixels, BothLayoutsGiveTheirEightBitValues) {
    struct Case {
        unsigned pixel;
        boolean_t layout_15bit;
        u8_t r, g, b;
    };
    const Case cases[] = {
        {0x001F, TRUE, 248, 0, 0},      {0x03E0, TRUE, 0, 248, 0},  {0x7C00, TRUE, 0, 0, 248},
        {0xF800, FALSE, 248, 0, 0},     {0x07E0, FALSE, 0, 252, 0}, {0x001F, FALSE, 0, 0, 248},
        {0xFFFF, FALSE, 248, 252, 248}, {0x8421, TRUE, 8, 8, 8},    {0x0841, FALSE, 8, 8, 8},
    };
    for (const Case& c : cases) {
        const std::vector<u8_t> fb = {static_cast<u8_t>(c.pixel & 0xFF), static_cast<u8_t>(c.pixel >> 8)};
        const std::vector<u8_t> rgb = convert_FB_to_8RGB(fb, 1, 1, c.layout_15bit);
        ASSERT_EQ(rgb.size(), 3u);
        EXPECT_EQ(rgb[0], c.r) << std::hex << c.pixel;
        EXPECT_EQ(rgb[1], c.g) << std::hex << c.pixel;
        EXPECT_EQ(rgb[2], c.b) << std::hex << c.pixel;
    }
    EXPECT_TRUE(convert_FB_to_8RGB({0, 0, 0}, 2, 1, TRUE).empty());
}

TEST(PdfCapture, GraphAreaOfTheFramebufferBecomesA720x420Png) {
    T_test_root root;
    // Each pixel carries its column in red and its row in blue (15-bit layout, a plain file has
    // no screen information to change it), so the cut's place can be read back.
    std::vector<u8_t> fb(800 * 480 * 2);
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 800; x++) {
            const unsigned p = (x % 32) | ((y % 32) << 10);
            fb[2 * (y * 800 + x)] = static_cast<u8_t>(p & 0xFF);
            fb[2 * (y * 800 + x) + 1] = static_cast<u8_t>(p >> 8);
        }
    }
    std::ofstream(root.path() + "/dev/fb0", std::ios::binary)
        .write(reinterpret_cast<const char*>(fb.data()), static_cast<std::streamsize>(fb.size()));
    fs::create_directories(root.path() + "/media/mmcp3/graph");

    ASSERT_EQ(pdf_create_png("/media/mmcp3/graph/261218_00.png"), e_err_ok);
    ASSERT_TRUE(pdf_fb_layout_is_15bit());
    const T_picture png = decode_png(root.path() + "/media/mmcp3/graph/261218_00.png");
    ASSERT_EQ(png.width, 720);
    ASSERT_EQ(png.height, 420);
    for (const auto& [x, y] : {std::pair{0, 0}, {719, 0}, {0, 419}, {719, 419}, {333, 222}}) {
        EXPECT_EQ(png.at(x, y)[0], ((x + 80) % 32) << 3) << x << "," << y;
        EXPECT_EQ(png.at(x, y)[1], 0) << x << "," << y;
        EXPECT_EQ(png.at(x, y)[2], (y % 32) << 3) << x << "," << y;
    }
}

TEST(PdfCapture, MissingOrShortFramebufferWritesNoFile) {
    T_test_root root;
    fs::create_directories(root.path() + "/media/mmcp3/graph");
    const std::string png = root.path() + "/media/mmcp3/graph/261218_00.png";
    EXPECT_EQ(pdf_create_png("/media/mmcp3/graph/261218_00.png"), e_err_failure);
    std::ofstream(root.path() + "/dev/fb0", std::ios::binary) << std::string(800 * 480, 'x'); // half a screen
    EXPECT_EQ(pdf_create_png("/media/mmcp3/graph/261218_00.png"), e_err_failure);
    EXPECT_FALSE(fs::exists(png));
    // A folder that cannot take the file: the writer fails and leaves nothing beside it.
    std::ofstream(root.path() + "/dev/fb0", std::ios::binary) << std::string(800 * 480 * 2, '\0');
    EXPECT_EQ(pdf_create_png("/media/mmcp3/nofolder/261218_00.png"), e_err_failure);
    EXPECT_FALSE(fs::exists(root.path() + "/media/mmcp3/nofolder"));
}

TEST(PdfDocument, ThreePicturesGiveTwoPagesWithTheirDatesAndCurves) {
    T_test_root root;
    const std::string dir = root.path() + "/media/mmcp3/graph";
    fs::create_directories(dir);
    write_curve_png(dir + "/261215_00.png", 0);
    write_curve_png(dir + "/261215_01.png", 100);
    write_curve_png(dir + "/261216_00.png", 200);
    const c8_t* list[] = {"/media/mmcp3/graph/261215_00.png", "/media/mmcp3/graph/261215_01.png",
                          "/media/mmcp3/graph/261216_00.png"};
    ASSERT_EQ(pdf_create_pdf("/media/mmcp3/graph/export.pdf", list, 3), e_err_ok);
    const std::string pdf = dir + "/export.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(pdf + ".part"));

    const std::string info = run("pdfinfo '" + pdf + "' 2>&1");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       840 x 1200 pts"), std::string::npos) << info;
    const std::string text = run("pdftotext -layout '" + pdf + "' - 2>&1");
    EXPECT_NE(text.find("15.12.2026"), std::string::npos) << text;
    EXPECT_NE(text.find("16.12.2026"), std::string::npos) << text;

    // At 72 dpi a point is a pixel: page 1 holds pictures 0 and 1 at rows 120 and 660 from the
    // top, page 2 picture 2 in the upper place and nothing below.
    ASSERT_EQ(run("pdftoppm -r 72 '" + pdf + "' '" + dir + "/page' 2>&1"), "");
    const T_picture p1 = read_ppm(dir + "/page-1.ppm"), p2 = read_ppm(dir + "/page-2.ppm");
    ASSERT_EQ(p1.width, 840);
    ASSERT_EQ(p1.height, 1200);
    ASSERT_EQ(p2.width, 840);
    struct Place {
        const T_picture* page;
        int top, phase;
    };
    for (const Place& place : {Place{&p1, 120, 0}, Place{&p1, 660, 100}, Place{&p2, 120, 200}}) {
        for (int x = 10; x < 710; x += 50) {
            const int row = place.top + curve_row(x, place.phase);
            bool red = false;
            for (int dy = -3; dy <= 3; dy++)
                red = red || reddish(place.page->at(60 + x, row + dy));
            EXPECT_TRUE(red) << "curve at x " << x << " top " << place.top;
            EXPECT_TRUE(
                white(place.page->at(60 + x, place.top + (curve_row(x, place.phase) > 210 ? 20 : 400))));
        }
    }
    for (int x = 60; x < 780; x += 40)
        EXPECT_TRUE(white(p2.at(x, 870))) << x;
}

TEST(PdfDocument, AMissingOrBrokenPictureSavesNoDocument) {
    T_test_root root;
    const std::string dir = root.path() + "/media/mmcp3/graph";
    fs::create_directories(dir);
    write_curve_png(dir + "/261215_00.png", 0);
    std::ofstream(dir + "/261215_01.png") << "not a picture";
    for (const c8_t* second : {"/media/mmcp3/graph/261215_01.png", "/media/mmcp3/graph/missing.png"}) {
        const c8_t* list[] = {"/media/mmcp3/graph/261215_00.png", second};
        EXPECT_EQ(pdf_create_pdf("/media/mmcp3/graph/export.pdf", list, 2), e_err_failure) << second;
        EXPECT_FALSE(fs::exists(dir + "/export.pdf")) << second;
        EXPECT_FALSE(fs::exists(dir + "/export.pdf.part")) << second;
    }
    // An empty list is a document of one blank page.
    ASSERT_EQ(pdf_create_pdf("/media/mmcp3/graph/empty.pdf", nullptr, 0), e_err_ok);
    EXPECT_NE(run("pdfinfo '" + dir + "/empty.pdf' 2>&1").find("Pages:           1"), std::string::npos);
}

} // namespace
