// Touch-screen calibration of the local panel: the calibration item e_tscalib_val shows four
// targets and two check points in turn; each touch of the current target is read raw from the
// touch device, and after the last check the linear fit of the four points is written to the
// touch library's calibration file and the display programs are restarted to load it.
//
// Web request thread with the global lock held (the calibration page's set requests). A touch
// is waited for with the lock released and for at most HMI_TSCALIB_PRESS_TIMEOUT_MS; while one
// is awaited, every other call answers at once (255 or the state as it is).
#pragma once

#include <string>

#include "Hmi_if.h"
#include "backlight_if.h"

constexpr const c8_t* HMI_TSCALIB_DEFAULT_FILE = "/etc/pointercal";
constexpr u32_t HMI_TSCALIB_PRESS_TIMEOUT_MS = 60000;
constexpr int HMI_TSCALIB_MAX_SAMPLES = 128; // of one press; later ones replace the last
constexpr int HMI_TSCALIB_CHECK_TOLERANCE = 100; // raw units a check touch may miss by
constexpr int HMI_TSCALIB_STEPS = 6;

typedef struct T_Hmi_tscalib_sample {
    s16_t index; // the step, 0-5
    s16_t x;     // the target on the 800 x 480 screen
    s16_t y;
} T_Hmi_tscalib_sample;

typedef struct T_Hmi_tscalib_descriptor {
    T_Hmi_item this_; // {e_tscalib_val, e_item_type_tscalib, e_param_class_variable}
    string_100_t name;
    T_Hmi_tscalib_sample value;
} T_Hmi_tscalib_descriptor;

// The four calibration points (raw x, y and screen xfb, yfb; index 4 unused) and the seven
// coefficients of the touch library's linear map.
typedef struct T_Hmi_tscalib_points {
    int x[5];
    int y[5];
    int xfb[5];
    int yfb[5];
    int a[7];
} T_Hmi_tscalib_points;

// Closes a device left open and opens the touch device (backlight_ts_open_raw); the
// calibration starts at step 0. 0; 255 when the device cannot be had (the page shows the
// first target anyway, and touches answer 255). 255 without a change while a touch is awaited.
err_code_t Hmi_Tscalib_init();
// Starts over (Hmi_Tscalib_init) and copies the module's descriptor with id as this_.id. 0.
err_code_t Hmi_Tscalib_get_descriptor(T_Hmi_item_id id, T_Hmi_tscalib_descriptor* p_descriptor);
// "Touch Calibration" (string_100_t). 0.
err_code_t Hmi_Tscalib_get_name(T_Hmi_item_id id, c8_t* p_name);
// The current step and its target. 0.
err_code_t Hmi_Tscalib_get_value(T_Hmi_item_id id, T_Hmi_tscalib_sample* p_sample);
// The user touched the current target: one press is read from the device (a and b, the
// page's values, play no part). 13: the next target is to be shown; 0: calibrated, the file
// written and the display programs restarted; 255 with *p_popup e_popup_touch_calibration_error
// when the press could not be read (no device, read error, no touch within the time), a check
// touch missed the first touch of its corner by more than HMI_TSCALIB_CHECK_TOLERANCE, the
// fit failed or the file could not be written. A failed touch leaves the step; a failure after
// the last check ends the calibration (the device is released). *p_popup is {e_no_item,
// pop-up, invalid} first.
err_code_t Hmi_Tscalib_set_value(T_Hmi_item_id id, s16_t a, s16_t b, T_Hmi_item* p_popup);
// Releases the device Hmi_Tscalib_init opened, if any (not while a touch is awaited).
void Hmi_Tscalib_close();

// One press from source: samples until one with pressure, then until the release (pressure 0),
// at most HMI_TSCALIB_MAX_SAMPLES kept; *p_x and *p_y the medians of the pressed samples (the
// mean of the two middle ones for an even count). FALSE on a read error or when the press has
// not ended within timeout_ms. Any thread; blocks.
boolean_t getxy(T_backlight_ts_source& source, u32_t timeout_ms, int* p_x, int* p_y);
// The least-squares linear fit of the four points into p->a (a[6] = 65536). FALSE when the raw
// points are degenerate (|determinant| below 0.1); a is then unchanged.
boolean_t perform_calibration(T_Hmi_tscalib_points* p);
// The calibration file's name: "TSLIB_CALIBFILE", else HMI_TSCALIB_DEFAULT_FILE, mapped
// into the board root.
std::string Hmi_Tscalib_file();
