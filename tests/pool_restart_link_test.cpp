// A restart of the program, as the watchdog does it: a first run of the controller's own start
// sequence, in a child process on a board root with the simulated I/O controller, comes to a
// latched dosing-time alarm, a flow alarm nobody acknowledged and the start delay running after
// it, and is killed; started again on the same root and simulator, the program holds the dosing
// back as the first run did. Every wait is bounded.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "alarm_if.h"
#include "control_if.h"
#include "controller_start.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

bool displayed(T_Hmi_item_id id) {
    boolean_t shown = FALSE;
    alarm_isDisplayed(id, &shown);
    return shown == TRUE;
}

bool locked(bool (*pred)()) {
    threading_guard hold;
    return pred();
}

// The first run, in the child: the program's start, the settings, then the faults one after the
// other. Writes a byte to fd once the last of them is kept, then waits to be killed.
[[noreturn]] void first_run(int fd, T_iocsim_peer& sim) {
    if (Hmi_init() != e_err_ok) {
        _exit(2);
    }
    {
        threading_guard hold;
        Hmi_Enum_set_value_id(0, e_enum_ph_dos_config, e_enum_val_dplusminus);
        for (T_Hmi_item_id id : {e_enum_al_cfg_quitt_flow_verido, e_enum_al_cfg_quitt_flow_bk}) {
            Hmi_Enum_set_value_id(0, id, e_enum_val_manual); // a flow alarm waits for a user
        }
        dataserver_set_value(e_num_ph_cycle_time, 10);
        // This power-on's start delay is ended, so the supervision runs; it trips as it would
        // after its time limit on a stuck probe.
        alarm_quitDelay();
        control_get_set(e_control_ph)->dostime_alarm_active = TRUE;
    }
    // The control thread runs the alarm step from 5 s after the start.
    if (!wait_for([] { return locked([] { return alarm_isActive(e_msg_al_ph_dostime) == TRUE; }); }, 20000)) {
        _exit(3);
    }
    // The flow is lost long enough for the alarm, then comes back: nobody acknowledges the
    // alarm, and the start delay runs again.
    sim.command("digital 0 1");
    if (!wait_for([] { return locked([] { return alarm_isActive(e_msg_al_flow) == TRUE; }); }, 15000)) {
        _exit(4);
    }
    sim.command("digital 0 0");
    if (!wait_for(
            [] {
                return locked([] {
                    return displayed(e_msg_al_flow) && !alarm_isActive(e_msg_al_flow) &&
                           alarm_isActive(e_msg_al_delay);
                });
            },
            15000)) {
        _exit(5);
    }
    usleep(500000); // a few alarm steps, each keeping what changed
    const char kept = 'k';
    if (write(fd, &kept, 1) != 1) {
        _exit(6);
    }
    for (;;) {
        pause();
    }
}

TEST(PoolRestart, AKilledProgramComesBackWithWhatHeldItsDosingBack) {
    auto root = std::make_unique<T_test_root>();
    std::filesystem::create_directories(root->path() + "/media/mmcp3/syscfg");
    auto sim = std::make_unique<T_iocsim_peer>(root->path());
    ASSERT_TRUE(sim->ready());
    // pH and chlorine, the water well above the pH setpoint: the acid pump would dose at once.
    for (const char* line : {"model 50", "pool ph 7.80", "pool on"}) {
        ASSERT_EQ(sim->command(line).back().rfind("ok", 0), 0u) << line;
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork(); // before this process starts any thread
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        first_run(fds[1], *sim);
    }
    close(fds[1]);
    pollfd ready = {fds[0], POLLIN, 0};
    char byte = 0;
    const bool faulted = poll(&ready, 1, 60000) == 1 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(faulted) << "the first run did not come to its faults (exit " << WEXITSTATUS(status) << ")";

    T_controller restarted(std::move(root), std::move(sim));
    ASSERT_TRUE(restarted.started());
    {
        threading_guard hold;
        EXPECT_TRUE(alarm_isActive(e_msg_al_ph_dostime)) << "the latched dosing-time alarm";
        EXPECT_FALSE(alarm_isQuit(e_msg_al_ph_dostime));
        EXPECT_TRUE(displayed(e_msg_al_flow)) << "the unacknowledged flow alarm";
        EXPECT_TRUE(alarm_isActive(e_msg_al_delay)) << "the running start delay";
        EXPECT_TRUE(alarm_flowAlarm());
    }
    auto acid = [&] { return restarted.sim().output_on(e_iop_d_out_rel_ph_minus); };
    EXPECT_FALSE(wait_for(acid, 10000)) << "doses again after the restart";
    // Once a user has acknowledged all three, the channel doses again.
    {
        threading_guard hold;
        for (T_Hmi_item_id id : {e_msg_al_flow, e_msg_al_ph_dostime, e_msg_al_delay}) {
            alarm_setQuit(id);
        }
    }
    EXPECT_TRUE(wait_for(acid, 30000));
}

} // namespace
