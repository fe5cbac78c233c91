#include <pthread.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "Hmi_Log_if.h"
#include "Hmi_if.h"
#include "dataserver_if.h"
#include "webgui.h"

static std::atomic<bool> g_stop{false};

int main() {
    int mask = Hmi_log_parse_mask(std::getenv("WEBGUI_LOGMASK"));
    Hmi_log_open("webgui", LOG_PID | LOG_NDELAY, LOG_DAEMON, mask);
    log_info_("WebGUI FCGI Started (%s)\n", "main");

    for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
        cgi_session_remove(slot);
    }

    log_info_(">>> Hmi_init START\n (%s)\n", "main");
    Hmi_init();
    log_info_(">>> Hmi_init DONE\n (%s)\n", "main");

    FCGX_Init();
    // The library catches SIGTERM only to end its accept loop; the web server stops its
    // programs with SIGTERM, and a controller left running would fight its successor for
    // the I/O controller, so SIGTERM and SIGINT end the process, once the settings that are
    // still being saved are on the card. The handler only raises the flag the main loop reads.
    struct sigaction stop = {};
    stop.sa_handler = [](int) {
        g_stop.store(true);
        watchproc_stop();
    };
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, cgi_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create request thread: %d (%s)\n", rc, "main");
        Hmi_log_close();
        return 1;
    }
    pthread_detach(thread);
    for (int tenth = 0; tenth < 100 && !g_stop.load(); tenth++) {
        usleep(100000);
    }

    if (watchproc(75.0, 600) != 0) {
        log_error_("Restart WebGUI: load to high (%s)\n", "main");
    }
    dataserver_drain(10000);
    log_info_("WebGUI FCGI stopped (%s)\n", "main");
    Hmi_log_close();
    return 0;
}
