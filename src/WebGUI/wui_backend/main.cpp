#include <pthread.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>

#include "Hmi_Log_if.h"
#include "Hmi_if.h"
#include "webgui.h"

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
    // the I/O controller, so SIGTERM ends the process.
    signal(SIGTERM, SIG_DFL);
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, cgi_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create request thread: %d (%s)\n", rc, "main");
        Hmi_log_close();
        return 1;
    }
    pthread_detach(thread);
    sleep(10);

    if (watchproc(75.0, 600) != 0) {
        log_error_("Restart WebGUI: load to high (%s)\n", "main");
    }
    Hmi_log_close();
    return 0;
}
