// Manual dosing and the canister amounts against the simulated I/O controller over a
// pseudo-terminal. Each controller life is a child process of its own (its threads cannot be
// stopped), so a second child is a restart of the controller while the simulator keeps its
// EEPROM. A child reports what went wrong on stderr and by its exit code. Every wait is bounded.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Standard_Menu_function_if.h"
#include "board_root.h"
#include "control_if.h"
#include "control_level_if.h"
#include "control_manual_if.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "measure_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

T_iocsim_peer* s_sim = nullptr;

int sim_value(const std::string& command) {
    const std::string answer = s_sim->command(command).back();
    return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : -99999;
}

s16_t remaining(T_Hmi_item_id canister) {
    threading_guard hold;
    s16_t ml = 0;
    return control_get_remaining_amount(canister, &ml) == e_err_ok ? ml : -1;
}

// A child's failed check: what failed, on stderr; the child's exit code.
int fail(const char* what) {
    std::fprintf(stderr, "controller life: %s\n", what);
    return 1;
}

// One controller life: the link, the measurement and the control thread, with the canister
// start behind it; then body; then the value store's saves.
int controller_life(const std::function<int()>& body) {
    debug_init();
    Hmi_Num_init(); // 255 on a first start without files: the defaults hold
    if (!(Hmi_Enum_init() == e_err_ok)) {
        return fail("Hmi_Enum_init() == e_err_ok");
    }
    if (!(pio_init() == e_err_ok)) {
        return fail("pio_init() == e_err_ok");
    }
    stp_reset_slave();
    if (!(stp_init() == e_err_ok)) {
        return fail("stp_init() == e_err_ok");
    }
    if (!(iop_init() == e_err_ok)) {
        return fail("iop_init() == e_err_ok");
    }
    {
        threading_guard hold; // the link thread runs already
        measure_init();
        control_init();
    }
    if (!(control_create_thread() == e_err_ok)) {
        return fail("control_create_thread() == e_err_ok");
    }
    if (!(wait_for([] { return remaining(e_msg_al_cl_level) >= 0; }, 12000))) {
        return fail("wait_for([] { return remaining(e_msg_al_cl_level) >= 0; }, 12000)");
    }
    const int rc = body();
    dataserver_wait_saves();
    return rc;
}

int run_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(controller_life(body));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void set(T_Hmi_item_id id, s16_t value) {
    threading_guard hold;
    if (dataserver_set_value(id, value) != e_err_ok) {
        std::fprintf(stderr, "%d := %d refused\n", id, value);
    }
}

class ControlManualLink : public testing::Test {
  protected:
    void SetUp() override {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        s_sim = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(s_sim->ready());
        // pH and chlorine; both canisters signal their reserve, so their counts run on the
        // stored amounts (a level that is OK would put them at their reserves).
        for (const char* line :
             {"model 50", "digital 2 1", "digital 3 1", "amount 0 -450", "amount 3 1500"}) {
            ASSERT_EQ(s_sim->command(line).back().rfind("ok", 0), 0u) << line;
        }
        // The first life sets the items it needs; both lives then keep them from the store.
        ASSERT_EQ(run_child([] {
                      set(e_enum_ph_op_mode, e_enum_val_off); // nothing doses on its own
                      set(e_enum_cl_op_mode, e_enum_val_off);
                      set(e_enum_cl_pump_type, e_enum_val_standard);
                      set(e_enum_cl_hose_cfg, e_enum_val_manual_rate);
                      set(e_num_cl_pump_rate, 180); // 18.0 l/h: 5 ml a second
                      set(e_num_cl_manual_dostime, 1);
                      set(e_num_cl_amount_at_empty_signal, 50);
                      set(e_num_cl_amount_level_alarm, 0);
                      set(e_num_ph_minus_amount_at_empty_signal, 50);
                      return 0;
                  }),
                  0);
    }
    void TearDown() override {
        delete s_sim;
        delete root_;
    }
    T_test_root* root_ = nullptr;
};

TEST_F(ControlManualLink, ManualDoseSwitchesThePumpForItsTimeAndCountsTheCanisterDown) {
    EXPECT_EQ(run_child([] {
                  const auto start = std::chrono::steady_clock::now();
                  {
                      threading_guard hold;
                      control_manualDosageCl();
                  }
                  if (!wait_for([] { return s_sim->output_on(e_iop_d_out_rel_disinf); }, 1000)) {
                      return fail("the pump did not start");
                  }
                  if (!wait_for([] { return !s_sim->output_on(e_iop_d_out_rel_disinf); }, 65000)) {
                      return fail("the pump did not stop");
                  }
                  const double seconds =
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                  if (seconds < 59.5 || seconds > 62.0) {
                      return fail("the pump did not run for its minute");
                  }
                  {
                      threading_guard hold;
                      if (control_manualDosageClActive()) {
                          return fail("the dosing still runs");
                      }
                  }
                  // 60 s at 5 ml a second from 1500 ml, on both sides of the link.
                  const s16_t left = remaining(e_msg_al_cl_level);
                  if (left < 1195 || left > 1205) {
                      return fail("the canister did not count 300 ml down");
                  }
                  if (!wait_for([&] { return sim_value("amount 3") == left; }, 1000)) {
                      return fail("the simulator does not hold the remaining amount");
                  }
                  return 0;
              }),
              0);
}

TEST_F(ControlManualLink, CanisterAmountsWrittenToTheControllerComeBackAfterARestart) {
    EXPECT_EQ(run_child([] {
                  if (remaining(e_msg_al_level_ph_minus) != 450) {
                      return fail("the negated pH-minus amount was not taken");
                  }
                  {
                      threading_guard hold;
                      control_manualDosageCl();
                  }
                  if (!wait_for([] { return sim_value("amount 3") < 1480; }, 8000)) {
                      return fail("no amount was written");
                  }
                  {
                      threading_guard hold;
                      control_stopManualDosageCl();
                  }
                  if (!wait_for([] { return sim_value("amount 3") == remaining(e_msg_al_cl_level); }, 1000)) {
                      return fail("the simulator does not hold the remaining amount");
                  }
                  return 0;
              }),
              0);
    const int stored = sim_value("amount 3");
    EXPECT_LT(stored, 1480);
    EXPECT_EQ(run_child([stored] {
                  if (remaining(e_msg_al_cl_level) != stored) {
                      return fail("the restarted controller lost the chlorine amount");
                  }
                  if (remaining(e_msg_al_level_ph_minus) != 450) {
                      return fail("the restarted controller lost the pH-minus amount");
                  }
                  // Refilled: the alarm step of the control round puts the canister at its
                  // 5.0 l reserve.
                  if (sim_value("digital 2 0") != 0) {
                      return fail("the pH level switch did not close");
                  }
                  if (!wait_for([] { return remaining(e_msg_al_level_ph_minus) == 5000; }, 2000)) {
                      return fail("the refilled pH-minus canister is not at its reserve");
                  }
                  return 0;
              }),
              0);
}

// The menus' buttons run the dosing controller itself: the pH wizard's OK sets the minimum
// dose and the range, the manual dosing's start switches the pump on at the I/O controller
// and its stop switches it off. The session's page and level are the only stand-ins.
T_Hmi_item_id s_page = e_no_item;

int press(T_Hmi_item_id menu, T_Hmi_item_id function, T_Hmi_request* p_request) {
    threading_guard hold;
    s_page = menu;
    return Hmi_Standard_Menu_call_function(1, menu, function, p_request);
}

TEST_F(ControlManualLink, MenuButtonsApplyTheWizardAndStartAndStopTheManualDose) {
    EXPECT_EQ(run_child([] {
                  T_Hmi_Standard_Menu_function_links session{};
                  session.current_menu = [](s16_t, T_Hmi_item* p) {
                      *p = {s_page, e_item_type_standard_menu, e_param_class_no_parameter, 0};
                      return e_err_ok;
                  };
                  session.level_met = [](s16_t, T_Hmi_item_id) { return TRUE; };
                  Hmi_Standard_Menu_function_set_links(&session);
                  // 50 x 15 x 40 x 100 / 100 / 30 / 40 and 150 x 30 x 40 x 100 / 100 / 15 / 40
                  set(e_num_pool_volume, 40);
                  set(e_num_ph_pump_rate, 30);
                  set(e_num_ph_dos_correction, 0);
                  set(e_enum_ph_pump_type, e_enum_val_standard);
                  set(e_enum_ph_dos_config, e_enum_val_dminus);
                  set(e_num_ph_min_dos, 1);
                  set(e_num_ph_p_range_new, 11);
                  T_Hmi_request r{};
                  if (press(e_menu_ph_wizard, e_f_ok, &r) != e_err_ok || r.type != e_request_menu_remove) {
                      return fail("the wizard's OK was refused");
                  }
                  {
                      threading_guard hold;
                      u16_t decimals = 0;
                      s16_t min_dos = 0, p_range = 0;
                      Hmi_Num_get_value(e_num_ph_min_dos, &min_dos, &decimals);
                      Hmi_Num_get_value(e_num_ph_p_range_new, &p_range, &decimals);
                      if (min_dos != 25 || p_range != 300) {
                          return fail("the wizard did not set the minimum dose and the range");
                      }
                  }
                  set(e_num_ph_manual_dostime, 1);
                  if (press(e_menu_manual_dos_ph, e_f_start_man_dos, &r) != e_err_ok ||
                      r.type != e_request_menu_transition || r.menu.id != e_menu_manual_dos_ph_1) {
                      return fail("the start was refused");
                  }
                  if (!wait_for([] { return s_sim->output_on(e_iop_d_out_rel_ph_minus); }, 2000)) {
                      return fail("the pH pump did not start");
                  }
                  if (press(e_menu_manual_dos_ph_1, e_f_stop_man_dos, &r) != e_err_ok) {
                      return fail("the stop was refused");
                  }
                  if (!wait_for([] { return !s_sim->output_on(e_iop_d_out_rel_ph_minus); }, 2000)) {
                      return fail("the pH pump did not stop");
                  }
                  Hmi_Standard_Menu_function_set_links(nullptr);
                  return 0;
              }),
              0);
}

} // namespace
