// Stand-in for the portal supervision, which is not built yet: only the reachability probe that
// the registration uses; deleting the registration answers 255 (its caller logs it).
#include <cerrno>
#include <cstring>
#include <string>

#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "webportal_if.h"

boolean_t webportal_ping_server(const c8_t* host) {
    if (host == nullptr || host[0] == '\0' || std::strpbrk(host, "'\n") != nullptr) {
        return FALSE;
    }
    const std::string command = "ping -c1 -w1 -W2 " + system_quote(host) + " > /dev/null 2>&1";
    const s16_t status = system_run_command(command.c_str());
    if (status == e_err_not_run) {
        log_error_("Something happened during executing ping status=%d errno=%d (%s)\n (%s)\n", status, errno,
                   std::strerror(errno), __func__);
        return FALSE;
    }
    return status == 0 ? TRUE : FALSE;
}

err_code_t webportal_delete() {
    return e_err_failure;
}
