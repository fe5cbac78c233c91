/*
 * Turns SIGIO into a wake-up aimed at one thread. A detached thread collects the signal with
 * sigwait and, once a target has been registered, sends it SIGUSR2. The target may register before
 * or after start-up, because an atomic flag tells the loop whether the thread id is there yet.
 */
#include "sig_if.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "Hmi_Log_if.h"
#include "Hmi_watchdog_if.h"

static std::atomic<bool> sig_wake_set{false};
static pthread_t sig_wake_thread;

void sig_set_wake_thread(pthread_t thread) {
    sig_wake_thread = thread;
    // Stored after the id, so a loop that reads true also sees the id.
    sig_wake_set.store(true);
}

void sig_handle(int, siginfo_t*, void*) {
    _exit(-1);
}

void* sig_thread(void*) {
    pthread_setname_np(pthread_self(), "sig");
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGIO);
    // sigwait needs the signal blocked in the calling thread.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (;;) {
        Hmi_watchdog_trigger(e_hmi_t_sig);
        int signo = 0;
        int rc = sigwait(&set, &signo);
        if (rc != 0) {
            // sigwait returns its error instead of setting errno, which perror reads.
            errno = rc;
            perror("sigwait failed\n");
            continue;
        }
        if (signo == SIGIO && sig_wake_set.load()) {
            pthread_kill(sig_wake_thread, SIGUSR2);
        }
    }
    return nullptr;
}

void sig_init() {
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, sig_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create signal thread: %d (%s)\n", rc, "sig_init");
    } else {
        pthread_detach(thread);
    }
    struct sigaction action = {};
    action.sa_sigaction = sig_handle;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, nullptr) != 0) {
        perror("sigaction");
    }
}
