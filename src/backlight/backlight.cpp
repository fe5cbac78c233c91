// The touch thread never holds the global lock while it waits for the panel; the click and
// the session calls of one release happen once per touch, however many lifted samples the
// driver repeats. A device that keeps failing is read again after a pause that doubles up
// to a bound, so a lost panel neither floods the log nor spins a core.
#include "backlight_if.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#ifdef CORVANTA_HAVE_TSLIB
#include <tslib.h>
#endif

#include "Board_path_if.h"
#include "Hmi_Log_if.h"
#include "pio_if.h"
#include "threading_if.h"

namespace {

int wait_readable(int fd, u32_t timeout_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    const int rc = poll(&p, 1, static_cast<int>(timeout_ms));
    return rc < 0 ? -errno : rc;
}

// Text samples from a FIFO under the board root. Opened for reading and writing, so that a
// writer closing its end does not end the stream: reads block until the next sample.
class T_standin_source : public T_backlight_ts_source {
  public:
    explicit T_standin_source(int fd) : fd_(fd) {}
    ~T_standin_source() override { close(fd_); }
    int wait(u32_t timeout_ms) override { return wait_readable(fd_, timeout_ms); }
    int read(T_backlight_ts_sample* p_sample) override {
        std::string line;
        for (;;) {
            char c;
            const ssize_t n = ::read(fd_, &c, 1);
            if (n <= 0) {
                return n == 0 ? 0 : -errno;
            }
            if (c == '\n') {
                break;
            }
            if (line.size() >= MAX_LINE) {
                return -EMSGSIZE; // the rest of the line is read as the next sample and fails too
            }
            line += c;
        }
        int x = 0, y = 0;
        unsigned pressure = 0;
        char extra = 0;
        if (sscanf(line.c_str(), "%d %d %u %c", &x, &y, &pressure, &extra) != 3) {
            return -EINVAL;
        }
        *p_sample = {x, y, pressure};
        return 1;
    }

  private:
    static constexpr size_t MAX_LINE = 64;
    int fd_;
};

#ifdef CORVANTA_HAVE_TSLIB
// raw: samples as the panel gives them, for the calibration that maps them.
class T_tslib_source : public T_backlight_ts_source {
  public:
    T_tslib_source(struct tsdev* ts, bool raw) : ts_(ts), raw_(raw) {}
    ~T_tslib_source() override { ts_close(ts_); }
    int wait(u32_t timeout_ms) override { return wait_readable(ts_fd(ts_), timeout_ms); }
    int read(T_backlight_ts_sample* p_sample) override {
        struct ts_sample sample {};
        const int n = raw_ ? ts_read_raw(ts_, &sample, 1) : ts_read(ts_, &sample, 1);
        if (n == 1) {
            *p_sample = {sample.x, sample.y, sample.pressure};
        }
        return n;
    }

  private:
    struct tsdev* ts_;
    bool raw_;
};
#endif

std::unique_ptr<T_backlight_ts_source> ts;
// The click for the current touch has been given; set at the start, so that a release
// whose press the thread never saw does not click.
boolean_t backlight_beep = TRUE;
u32_t error_pause_ms = 0;
std::atomic<void (*)(void)> release_hook{nullptr};

void sleep_ms(u32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<T_backlight_ts_source> open_standin(const std::string& path, const c8_t* caller) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        log_error_("ts_open! (%s)\n", caller);
        return nullptr;
    }
    return std::make_unique<T_standin_source>(fd);
}

std::unique_ptr<T_backlight_ts_source> open_board(const c8_t* device, bool raw, const c8_t* caller) {
#ifdef CORVANTA_HAVE_TSLIB
    struct tsdev* dev = ts_open(device, 0);
    if (dev == nullptr) {
        log_error_("ts_open! (%s)\n", caller);
        return nullptr;
    }
    if (ts_config(dev) != 0) {
        log_error_("ts_config! (%s)\n", caller);
        ts_close(dev);
        return nullptr;
    }
    return std::make_unique<T_tslib_source>(dev, raw);
#else
    (void)device; // a build without the touch library has no panel
    (void)raw;
    log_error_("ts_open! (%s)\n", caller);
    return nullptr;
#endif
}

std::unique_ptr<T_backlight_ts_source> open_device(bool raw, const c8_t* caller) {
    const c8_t* device = backlight_ts_device();
    // A FIFO hands each line to one reader, so the raw samples have a stand-in of their own.
    return board_root().empty() ? open_board(device, raw, caller)
                                : open_standin(board_path(device) + (raw ? ".raw" : ""), caller);
}

} // namespace

const c8_t* backlight_ts_device() {
    const c8_t* device = getenv("TSLIB_TSDEVICE");
    return device != nullptr ? device : BACKLIGHT_TS_DEFAULT_DEVICE;
}

err_code_t backlight_ts_init() {
    ts.reset();
    ts = open_device(false, "backlight_ts_init");
    return ts != nullptr ? e_err_ok : e_err_failure;
}

std::unique_ptr<T_backlight_ts_source> backlight_ts_open_raw() {
    return open_device(true, "Hmi_Tscalib_init");
}

err_code_t backlight_init() {
    if (backlight_ts_init() != e_err_ok) {
        return e_err_failure; // without a panel there is nothing to read
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, backlight_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create touch thread: %d (%s)\n", rc, "backlight_init");
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}

void* backlight_thread(void*) {
    pthread_setname_np(pthread_self(), "touch");
    for (;;) {
        const u32_t pause = backlight_ts_step(*ts);
        if (pause > 0) {
            sleep_ms(pause);
        }
    }
    return nullptr;
}

u32_t backlight_ts_step(T_backlight_ts_source& source) {
    T_backlight_ts_sample sample{};
    const int rc = source.read(&sample);
    if (rc == 1) {
        error_pause_ms = 0;
        backlight_handle_sample(sample);
        return 0;
    }
    if (error_pause_ms == 0) {
        log_error_("ts_read %d! (%s)\n", rc, "backlight_thread");
        error_pause_ms = BACKLIGHT_TS_FIRST_PAUSE_MS;
    } else if (error_pause_ms < BACKLIGHT_TS_MAX_PAUSE_MS) {
        error_pause_ms = std::min(2 * error_pause_ms, BACKLIGHT_TS_MAX_PAUSE_MS);
    }
    return error_pause_ms;
}

boolean_t backlight_handle_sample(const T_backlight_ts_sample& sample) {
    if (sample.pressure > 0) {
        backlight_beep = FALSE;
        return FALSE;
    }
    if (backlight_beep) {
        return FALSE;
    }
    pio_set_1(e_pio_out_beep);
    sleep_ms(1);
    pio_set_0(e_pio_out_beep);
    backlight_beep = TRUE;
    if (void (*hook)(void) = release_hook.load()) {
        threading_guard hold;
        hook();
    }
    return TRUE;
}

void backlight_set_release_hook(void (*hook)(void)) {
    release_hook.store(hook);
}

void backlight_reset() {
    backlight_beep = TRUE;
    error_pause_ms = 0;
}
