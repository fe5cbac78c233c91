// The class names the style sheet knows: icon files, sizes, colours and the border, and the
// gauge scale of the measurement boxes.
#include <cstdio>
#include <cstdlib>

#include "webgui.h"

// Turns plain numbers and names into class texts for the style sheet and into percentages for a
// gauge. Input out of range falls back to a default rather than failing. The texts built at run
// time stand in a static buffer of their function, so the next call of the same function
// overwrites them.
const c8_t* wui_css_png(const c8_t* name) {
    static c8_t buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", name != nullptr && name[0] != '\0' ? name : "pixel.png");
    return buffer;
}

const c8_t* wui_css_border() {
    return "border";
}

// The width passes through and each row counts 60: width 400 with 3 rows gives "eW400 eH180".
const c8_t* wui_css_size800x8(int width, int rows) {
    static c8_t buffer[16];
    const int w = width >= 1 && width <= 800 ? width : 800;
    const int h = rows >= 1 && rows <= 8 ? rows * 60 : 60;
    std::snprintf(buffer, sizeof buffer, "eW%03d eH%03d", w, h);
    return buffer;
}

const c8_t* wui_css_size4x12(int columns, int rows) {
    static c8_t buffer[16];
    const int w = (columns >= 1 && columns <= 4 ? columns : 1) * 200;
    const int h = (rows >= 1 && rows <= 12 ? rows : 1) * 40;
    std::snprintf(buffer, sizeof buffer, "eW%03d eH%03d", w, h);
    return buffer;
}

const c8_t* wui_css_color(int colour) {
    static constexpr const c8_t* c_colours[] = {
        "eCblack", "eClightgray", "eCdarkgray",  "eCgreen",      "eCyellow", "eCred",
        "eCblue",  "eCpink",      "eCdarkgreen", "eCdarkyellow", "eCcyan",   "eCorange",
    };
    // Numbering starts at 2, so 2 gives eCblack and 13 gives eCorange.
    constexpr int first = 2;
    constexpr int count = static_cast<int>(sizeof c_colours / sizeof c_colours[0]);
    return colour >= first && colour < first + count ? c_colours[colour - first] : "eCwhite";
}

// An empty alarm band has no scale: both marks stand in the middle.
constexpr double c_gauge_middle = 50.0;

double wui_gauge_pointer(s32_t lower, s32_t upper, s32_t value) {
    const long long band = std::llabs(static_cast<long long>(upper) - lower);
    // The band fills 72 percent of the scale, with 14 percent left on either side: limits 0 and 72
    // give a span of 100 from -14 to 86, and value 36 stands at 50.
    const long long span = band * 100 / 72;
    if (span == 0) {
        return c_gauge_middle;
    }
    const auto top = static_cast<long long>(upper + 0.14 * static_cast<double>(span));
    const auto bottom = static_cast<long long>(lower - 0.14 * static_cast<double>(span));
    const long long v = value < top ? value : top;
    return v < bottom ? 0.0 : static_cast<double>(v - bottom) * 100.0 / static_cast<double>(span);
}

double wui_gauge_marker(s32_t lower, s32_t upper, s32_t setpoint) {
    const long long band = std::llabs(static_cast<long long>(upper) - lower);
    if (band == 0) {
        return c_gauge_middle;
    }
    // A setpoint outside the limits is held at the band's edge, 14 or 86.
    long long offset = static_cast<long long>(setpoint < upper ? setpoint : upper) - lower;
    if (offset < 0) {
        offset = 0;
    }
    return 14.0 + 72.0 * static_cast<double>(offset) / static_cast<double>(band);
}
