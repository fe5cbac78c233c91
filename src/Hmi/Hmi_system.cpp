#include "Hmi_system_if.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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

// Starts command with "/bin/sh -c"; with out_fd >= 0 its standard output goes there and it
// runs in a process group of its own, so that a time limit can end it with its children.
// 0 and the process id, or -32768 (logged).
static s16_t system_start(const c8_t* command, int out_fd, pid_t* p_pid) {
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
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    }
    posix_spawnattr_setflags(&attr, flags);
    int rc = posix_spawn(p_pid, shell, &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        log_error_("ERROR posix_spawn: %s %s\n (%s)\n", strerror(rc), strerror(errno), "system_run_command");
        return e_err_not_run;
    }
    return e_err_ok;
}

// Waits for the shell and turns its end into the runner's result.
static s16_t system_wait(pid_t pid) {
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

static s16_t system_spawn(const c8_t* command) {
    pid_t pid = 0;
    s16_t rc = system_start(command, -1, &pid);
    return rc != e_err_ok ? rc : system_wait(pid);
}

s16_t system_run_command_output(const c8_t* command, std::string* p_output, size_t limit, u32_t timeout_ms) {
    p_output->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        log_error_("ERROR: no pipe: %s (%s)\n", strerror(errno), "system_run_command_output");
        return e_err_not_run;
    }
    pid_t pid = 0;
    s16_t rc = system_start(command, fds[1], &pid);
    close(fds[1]);
    if (rc != e_err_ok) {
        close(fds[0]);
        return rc;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool killed = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Its children may hold the pipe open: the whole group goes.
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        struct pollfd pfd = {fds[0], POLLIN, 0};
        int n = poll(&pfd, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            continue; // the deadline is checked above
        }
        char buf[512];
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // every writer has closed
        }
        p_output->append(buf, std::min(static_cast<size_t>(got), limit - std::min(limit, p_output->size())));
    }
    close(fds[0]);
    // A command that closed its output may still run: the deadline holds for its end too.
    auto running = [pid] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    };
    while (!killed && running() && std::chrono::steady_clock::now() < deadline) {
        usleep(5000);
    }
    if (!killed && running()) {
        kill(-pid, SIGKILL);
        killed = true;
    }
    const s16_t status = system_wait(pid);
    if (killed) {
        // The shell may have ended on its own while what it started held on.
        log_error_("ERROR: command still running after %u ms (%s)\n", timeout_ms,
                   "system_run_command_output");
        return static_cast<s16_t>(128 + SIGKILL);
    }
    return status;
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
