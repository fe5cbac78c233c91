#include "Hmi_system_if.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"

extern char** environ;

static std::atomic<T_system_runner> system_runner{nullptr};
static std::atomic<const c8_t*> system_shell{nullptr};

static constexpr const c8_t* c_system_path = "/bin:/sbin:/usr/bin:/usr/sbin:/usr/local/bin:/usr/local/sbin";

// The environment is fixed so that commands behave alike whoever started the program. The
// quotes in two values are the board's own and are kept.
static std::vector<std::string> system_environment() {
    std::vector<std::string> env = {"HOME=/home/root", "LD_LIBRARY_PATH='/usr/local/lib'", "TERM='xterm'",
                                    "LOGNAME=root"};
    const std::string root = board_root();
    if (root.empty()) {
        env.push_back(std::string("PATH=") + c_system_path);
    } else {
        env.push_back("PATH=" + root + "/bin:" + c_system_path);
        env.push_back("CORVANTA_ROOT=" + root);
    }
    return env;
}

static s16_t system_spawn(const c8_t* command) {
    const c8_t* shell = system_shell.load();
    if (shell == nullptr) {
        shell = "/bin/sh";
    }
    std::vector<std::string> env = system_environment();
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char arg0[] = "sh";
    char arg1[] = "-c";
    std::string cmd = command ? command : "";
    char* argv[] = {arg0, arg1, cmd.data(), nullptr};

    // The controller blocks SIGIO and ignores SIGPIPE; a command gets the defaults back, so
    // that a pipeline whose reader ends early ends its writer as it would anywhere else.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, shell, nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        log_error_("ERROR posix_spawn: %s %s\n (%s)\n", strerror(rc), strerror(errno), "system_run_command");
        return e_err_not_run;
    }
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, 0);
        if (got == -1 && errno == EINTR) {
            continue;
        }
        if (got == -1) {
            log_error_("ERROR: waitpid failed and returned -1 (%s)\n", "system_run_command");
            return e_err_not_run;
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
    }
    if (WIFSIGNALED(status)) {
        // Shells report a killed command this way; 0 would read as success. The command line
        // is not logged: callers may pass secrets in it.
        log_error_("ERROR: command ended by signal %d (%s)\n", WTERMSIG(status), "system_run_command");
        return static_cast<s16_t>(128 + WTERMSIG(status));
    }
    return static_cast<s16_t>(WEXITSTATUS(status));
}

s16_t system_run_command(const c8_t* command) {
    T_system_runner runner = system_runner.load();
    return runner ? runner(command) : system_spawn(command);
}

std::string system_quote(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    std::string out = "'";
    for (c8_t c : value) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::string system_quote_path(std::string_view path) {
    return system_quote(board_path(path));
}

void system_set_runner(T_system_runner runner) {
    system_runner.store(runner);
}

void system_set_shell(const c8_t* shell_path) {
    system_shell.store(shell_path);
}
