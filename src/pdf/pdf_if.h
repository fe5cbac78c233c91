// Screen capture of the graph area to PNG (libpng) and PNG pictures bound into a PDF (libharu).
// Any thread; nothing here takes the global lock. Files are written beside their target and
// renamed into place, so a failed write never leaves a half-written file under the name.
#pragma once

#include <vector>

#include "Basetypes_if.h"

// The panel's screen and the part of it the graph page draws the chart into.
constexpr s16_t PDF_FB_WIDTH = 800;
constexpr s16_t PDF_FB_HEIGHT = 480;
constexpr s16_t PDF_FB_BITS = 16;
constexpr s16_t PDF_GRAPH_X = 80;
constexpr s16_t PDF_GRAPH_Y = 0;
constexpr s16_t PDF_GRAPH_WIDTH = 720;
constexpr s16_t PDF_GRAPH_HEIGHT = 420;

// Captures the graph area of "/dev/fb0" into the PNG file path (a board path). 0; 255 when
// the screen cannot be read or cut, -1 or 255 from the PNG writer.
err_code_t pdf_create_png(const c8_t* path);
// A PDF at pdf_path (a board path) of the PNG files of the list, two 720 x 420 pictures on each
// 840 x 1200 page, each with its date above it when its name carries one ("YYMMDD_NN.png").
// 0; 255 on any library error (a missing or unreadable PNG, a failed save), nothing saved then.
err_code_t pdf_create_pdf(const c8_t* pdf_path, const c8_t* const* image_paths, s16_t count);

// ---- The steps of a capture ----

// The whole framebuffer device (width x height x bytes per pixel) in one read; empty when it
// cannot be opened or reads short. A screen that reports a 6-bit green field switches the
// pixel layout to RGB565 for good.
std::vector<u8_t> read_framebuffer(const c8_t* device, s16_t width, s16_t height, s16_t bits);
// TRUE while pixels are read as the 15-bit layout (red in the low bits), FALSE once RGB565.
boolean_t pdf_fb_layout_is_15bit();
// 16-bit pixels (low byte first) to 8-bit R, G, B; empty when the image is too small.
std::vector<u8_t> convert_FB_to_8RGB(const std::vector<u8_t>& image, s16_t width, s16_t height,
                                     boolean_t layout_15bit);
// The w x h rectangle at (x, y) of an RGB image; empty when it does not lie inside.
std::vector<u8_t> cut_8RGB_image(const std::vector<u8_t>& image, s16_t width, s16_t height, s16_t x, s16_t y,
                                 s16_t w, s16_t h);
// An RGB image as an 8-bit PNG at path (a host path). 0; 255 when the file cannot be
// created or renamed, -1 when libpng fails.
err_code_t write_8RGB_to_png(const u8_t* image, s16_t w, s16_t h, const c8_t* path);
