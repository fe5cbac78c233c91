// A press is waited for without the global lock and with a bound, so the controller doses on
// while the panel is untouched and a walk-away never blocks the request thread for good. The
// device may be missing or already released: every touch checks for it first.
#include "Hmi_Tscalib_if.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Board_path_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "threading_if.h"

namespace {

// Runs the touch calibration as a small state machine over one shared step, one set of collected
// points and one open device. Hmi_Tscalib_init opens the device and rewinds to step 0; each
// Hmi_Tscalib_set_value then reads one press and either stores it as a corner or compares it with
// a stored one. After the last step the points are fitted, written to the calibration file and the
// display programs restarted. The state belongs to the global lock, which is released while a
// press is awaited and while the result is stored; s_busy guards the device during the first of
// these.
constexpr const c8_t* c_name = "Touch Calibration";
constexpr const c8_t* c_quiet = " >/dev/null 2>/dev/null </dev/null";

struct T_target {
    s16_t x;
    s16_t y;
};
// Four corners, then the first and the third again as checks.
constexpr T_target c_targets[HMI_TSCALIB_STEPS] = {{50, 50}, {750, 50}, {750, 430}, {50, 430}, {50, 50}, {750, 430}};
// The corner whose first touch a check touch is compared with.
constexpr int c_checked[HMI_TSCALIB_STEPS] = {-1, -1, -1, -1, 0, 2};

T_Hmi_tscalib_descriptor MYtscalib = {
    {e_tscalib_val, e_item_type_tscalib, e_param_class_variable, 0}, "Touch Calibration", {0, 50, 50}};
T_Hmi_tscalib_points tscal{};
std::unique_ptr<T_backlight_ts_source> s_device;
// A press is being read, with the lock released: nothing else may touch the device.
bool s_busy = false;

void go_to_step(s16_t step) {
    MYtscalib.value = {step, c_targets[step].x, c_targets[step].y};
}

// Sorts the caller's array in place and needs n of at least 1. For 10, 12, 14, 90 it gives (12 +
// 14) / 2 = 13, so a single stray sample hardly moves the result.
int median(int* v, int n) {
    std::sort(v, v + n);
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void fit_axis(const float inv[6], float t, float tx, float ty, int* out) {
    // inv: a, b, c, e, f, i of the inverted normal matrix
    out[0] = static_cast<int>((inv[0] * t + inv[1] * tx + inv[2] * ty) * 65536);
    out[1] = static_cast<int>((inv[1] * t + inv[3] * tx + inv[4] * ty) * 65536);
    out[2] = static_cast<int>((inv[2] * t + inv[4] * tx + inv[5] * ty) * 65536);
}

// Written beside the file and renamed over it, so a failure never leaves half a calibration.
bool write_file(const std::string& path, const T_Hmi_tscalib_points& p) {
    c8_t text[100];
    // The fit keeps each axis as constant, x factor, y factor, while the file wants the constant
    // last, hence the order 1, 2, 0 and 4, 5, 3.
    const int n = snprintf(text, sizeof text, "%d %d %d %d %d %d %d", p.a[1], p.a[2], p.a[0], p.a[4], p.a[5], p.a[3],
                           p.a[6]);
    const std::string tmp = path + ".new";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The touch library's format ends with one zero byte.
    const bool ok = write(fd, text, static_cast<size_t>(n) + 1) == n + 1 && fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; the rename is reached only when the data was written and synced.
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// name: the command as the log names it; command: the line to run (board paths mapped).
void run_logged(const c8_t* name, const std::string& command, bool with_errno) {
    const std::string line = command + c_quiet;
    errno = 0;
    const s16_t rc = system_run_command(line.c_str());
    // Taken before logging can change it; the reset above keeps an older error out of the message.
    const int e = errno;
    if (rc == 0) {
        return;
    }
    if (with_errno) {
        log_error_("Something happened during %s %s  %d errno=%d (%s) (%s)\n", name, c_quiet, rc, e, strerror(e),
                   "Hmi_Tscalib_set_value");
    } else {
        log_error_("Something happened during %s %s  %d  (%s)\n", name, c_quiet, rc, "Hmi_Tscalib_set_value");
    }
}

// The new calibration takes effect once the display server and the kiosk browser restart.
bool store_calibration(const T_Hmi_tscalib_points& p) {
    // Gives up the global lock until the function returns, by either path, so slow commands don't
    // hold up the controller.
    threading_unguard unlocked;
    run_logged("remount rw", "remount rw", false);
    const std::string path = Hmi_Tscalib_file();
    if (!write_file(path, p)) {
        // Saved at once, because the log call and the remount may overwrite errno.
        const int e = errno;
        log_error_("can't write %s: %s (%s)\n", path.c_str(), strerror(e), "Hmi_Tscalib_set_value");
        run_logged("remount ro", "remount ro", true);
        return false;
    }
    // A failed restart is only logged: the file is already in place, so the result stays true.
    run_logged("/etc/init.d/x-server.sh restart", system_quote_path("/etc/init.d/x-server.sh") + " restart", true);
    run_logged("/etc/init.d/web-browser.sh restart", system_quote_path("/etc/init.d/web-browser.sh") + " restart",
               true);
    run_logged("remount ro", "remount ro", true);
    return true;
}

err_code_t failed(T_Hmi_item* p_popup) {
    *p_popup = {e_popup_touch_calibration_error, e_item_type_popup_menu, e_param_class_invalid, 0};
    return e_err_failure;
}

} // namespace

std::string Hmi_Tscalib_file() {
    const c8_t* file = getenv("TSLIB_CALIBFILE");
    return board_path(file != nullptr && *file != '\0' ? file : HMI_TSCALIB_DEFAULT_FILE);
}

boolean_t getxy(T_backlight_ts_source& source, u32_t timeout_ms, int* p_x, int* p_y) {
    using clock = std::chrono::steady_clock;
    // One deadline covers the whole press, so a finger that keeps sending samples can't extend the
    // wait.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    int xs[HMI_TSCALIB_MAX_SAMPLES];
    int ys[HMI_TSCALIB_MAX_SAMPLES];
    int n = 0;
    bool pressed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0 || source.wait(static_cast<u32_t>(left)) <= 0) {
            return FALSE;
        }
        T_backlight_ts_sample s{};
        if (source.read(&s) != 1) {
            return FALSE;
        }
        // Releases before the first pressure are skipped, so the loop ends with at least one
        // sample for median.
        if (s.pressure == 0) {
            if (pressed) {
                break;
            }
            continue;
        }
        pressed = true;
        // Once the buffer is full, the index stays at 127 and newer samples overwrite that slot,
        // while the loop still waits for the release.
        const int at = n < HMI_TSCALIB_MAX_SAMPLES ? n++ : HMI_TSCALIB_MAX_SAMPLES - 1;
        xs[at] = s.x;
        ys[at] = s.y;
    }
    *p_x = median(xs, n);
    *p_y = median(ys, n);
    return TRUE;
}

boolean_t perform_calibration(T_Hmi_tscalib_points* p) {
    const float n = 4;
    float sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int j = 0; j < 4; j++) {
        const float x = static_cast<float>(p->x[j]);
        const float y = static_cast<float>(p->y[j]);
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    // Determinant of the normal matrix {n, sx, sy; sx, sxx, sxy; sy, sxy, syy}. Raw corners (0,0),
    // (1,0), (1,1), (0,1) give 12 - 4 - 4 = 4; points on one line give 0 and can't be fitted.
    const float d = n * (sxx * syy - sxy * sxy) + sx * (sxy * sy - sx * syy) + sy * (sx * sxy - sy * sxx);
    if (std::fabs(d) < 0.1f) {
        return FALSE;
    }
    const float inv[6] = {(sxx * syy - sxy * sxy) / d, (sxy * sy - sx * syy) / d, (sx * sxy - sy * sxx) / d,
                          (n * syy - sy * sy) / d,     (sx * sy - n * sxy) / d,   (n * sxx - sx * sx) / d};
    for (int axis = 0; axis < 2; axis++) {
        // The same inverse serves both axes: screen x fills a[0] to a[2], screen y a[3] to a[5].
        const int* fb = axis == 0 ? p->xfb : p->yfb;
        float t = 0, tx = 0, ty = 0;
        for (int j = 0; j < 4; j++) {
            t += static_cast<float>(fb[j]);
            tx += static_cast<float>(fb[j]) * static_cast<float>(p->x[j]);
            ty += static_cast<float>(fb[j]) * static_cast<float>(p->y[j]);
        }
        fit_axis(inv, t, tx, ty, p->a + 3 * axis);
    }
    p->a[6] = 65536;
    return TRUE;
}

err_code_t Hmi_Tscalib_init() {
    // getxy is using the device through a reference with the lock released, so replacing it now
    // would destroy it under the reader.
    if (s_busy) {
        return e_err_failure;
    }
    s_device.reset();
    go_to_step(0);
    snprintf(MYtscalib.name, sizeof MYtscalib.name, "%s", c_name);
    s_device = backlight_ts_open_raw();
    return s_device != nullptr ? e_err_ok : e_err_failure;
}

err_code_t Hmi_Tscalib_get_descriptor(T_Hmi_item_id id, T_Hmi_tscalib_descriptor* p_descriptor) {
    // The result is ignored so that the page gets its target even without a device. Asking for the
    // descriptor therefore restarts a calibration in progress, unless a touch is awaited.
    Hmi_Tscalib_init();
    *p_descriptor = MYtscalib;
    p_descriptor->this_.id = id;
    return e_err_ok;
}

err_code_t Hmi_Tscalib_get_name(T_Hmi_item_id, c8_t* p_name) {
    snprintf(p_name, sizeof(string_100_t), "%s", c_name);
    return e_err_ok;
}

err_code_t Hmi_Tscalib_get_value(T_Hmi_item_id, T_Hmi_tscalib_sample* p_sample) {
    *p_sample = MYtscalib.value;
    return e_err_ok;
}

err_code_t Hmi_Tscalib_set_value(T_Hmi_item_id, s16_t, s16_t, T_Hmi_item* p_popup) {
    *p_popup = {e_no_item, e_item_type_popup_menu, e_param_class_invalid, 0};
    if (s_device == nullptr || s_busy) {
        return failed(p_popup);
    }
    int x = 0, y = 0;
    boolean_t read = FALSE;
    {
        // Set before the lock is released; the lock is taken again at the end of the block, so
        // s_busy is also cleared under it.
        s_busy = true;
        threading_unguard unlocked;
        read = getxy(*s_device, HMI_TSCALIB_PRESS_TIMEOUT_MS, &x, &y);
    }
    s_busy = false;
    if (!read) {
        log_warning_("no touch read at step %d (%s)\n", MYtscalib.value.index, __func__);
        return failed(p_popup);
    }
    const s16_t step = MYtscalib.value.index;
    // Steps 4 and 5 are compared with corners 0 and 2 and aren't stored. A difference of 100 on an
    // axis passes, 101 fails and leaves the step as it is.
    if (const int corner = c_checked[step]; corner >= 0) {
        if (std::abs(x - tscal.x[corner]) > HMI_TSCALIB_CHECK_TOLERANCE ||
            std::abs(y - tscal.y[corner]) > HMI_TSCALIB_CHECK_TOLERANCE) {
            log_warning_("check %d missed: %d %d against %d %d (%s)\n", step, x, y, tscal.x[corner], tscal.y[corner],
                         __func__);
            return failed(p_popup);
        }
    } else {
        tscal.x[step] = x;
        tscal.y[step] = y;
        tscal.xfb[step] = c_targets[step].x;
        tscal.yfb[step] = c_targets[step].y;
    }
    if (step < HMI_TSCALIB_STEPS - 1) {
        go_to_step(static_cast<s16_t>(step + 1));
        return 13;
    }
    // From here the run is over whatever the outcome: without a device, further touches are
    // refused until Hmi_Tscalib_init opens it again.
    s_device.reset();
    go_to_step(0);
    if (!perform_calibration(&tscal)) {
        log_warning_("the touches give no calibration (%s)\n", __func__);
        return failed(p_popup);
    }
    if (!store_calibration(tscal)) {
        return failed(p_popup);
    }
    return e_err_ok;
}

void Hmi_Tscalib_close() {
    if (!s_busy) {
        s_device.reset();
    }
}
