// Background pictures from the USB stick: the usable JPEG files of "/media/usb/bk5_image"
// are listed as the options of the image choice, and the chosen one is copied over one of the
// three user backgrounds bg7..bg9 of the web interface. Global lock held, except check_image.
#pragma once

#include "Basetypes_if.h"

constexpr s16_t BG_IMAGE_MAX = 12;
constexpr const c8_t* BG_IMAGE_USB_DIR = "/media/usb/bk5_image";
constexpr const c8_t* BG_IMAGE_DIR = "/media/mmcp3/config/webgui/backgrounds";

// The largest picture taken, as for a background uploaded from a browser: the panel's browser
// decodes it, and it is copied while the controller waits.
constexpr long BG_IMAGE_MAX_BYTES = 300 * 1024;

// Results of the listing and the installing besides 0.
constexpr err_code_t BG_IMAGE_NO_STICK = 150;
constexpr err_code_t BG_IMAGE_ERROR = 151;

typedef struct T_bg_image_list {
    c8_t filename[BG_IMAGE_MAX][100];
    s16_t no_of_images;
} T_bg_image_list;

// Lists the usable images (at most 12 of the first 13 names): JPEG files of at most 1600 x 1200
// pixels and BG_IMAGE_MAX_BYTES. 0; 150 without a stick; 151 when none is usable or the folder
// cannot be read.
err_code_t bg_image_prepare();
// The number of listed images. 0.
err_code_t bg_image_get_no_of_files(s16_t* p_no);
// The name (string_100_t) of list entry index, empty beyond the list. 0; 3 outside 0..11.
err_code_t bg_image_get_filename(s16_t index, c8_t* p_name);
// Installs the chosen image into the slot chosen for replacement, beside and renamed into
// place, and names the slot after it; *p_refresh_background is TRUE when that slot is the
// background shown (the pages are asked to reload it). 0; 150 without a stick; 151 when the
// choice lies beyond the list, the file is no usable image any more or the copy fails, the
// old background and its name staying.
err_code_t bg_image_copy_selected_file(boolean_t* p_refresh_background);
// Start-up: nothing to do. 0.
err_code_t bg_image_init();

// The size of a JPEG file (path a host path) against the expected one: 0 equal; 1 missing
// argument; 2 no ".jpg" or ".png" ending; 3 not readable; 4 no size found; 5 another size
// (written back). Every read is bounded by the file. Any thread.
int check_image(const c8_t* path, s16_t* p_width, s16_t* p_height);
