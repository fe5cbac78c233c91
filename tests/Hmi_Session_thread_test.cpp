// A session start waits for the device model with the global lock released: the I/O thread,
// which needs the lock to take the model from the simulated I/O controller, runs meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "iocsim_peer.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

namespace {

using Clock = std::chrono::steady_clock;

class SessionModelWait : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        ASSERT_EQ(sim_->command("model 0").back(), "ok 0"); // no model known yet
        debug_init();
        Hmi_Num_init();
        Hmi_Enum_init();
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
    }
    static void TearDownTestSuite() {
        delete sim_;
        dataserver_wait_saves();
        delete root_;
    }
    void SetUp() override {
        Hmi_Session_init();
        Hmi_log_set_sink([this](int, std::string_view m) {
            std::lock_guard lock(log_mutex);
            log.emplace_back(m);
        });
    }
    void TearDown() override {
        Hmi_log_set_sink(nullptr);
        Hmi_Session_set_model_wait_ms(0);
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(log_mutex);
        for (const std::string& line : log) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    static T_test_root* root_;
    static T_iocsim_peer* sim_;
    std::mutex log_mutex;
    std::vector<std::string> log;
};
T_test_root* SessionModelWait::root_ = nullptr;
T_iocsim_peer* SessionModelWait::sim_ = nullptr;

// Runs first: the simulator reports no model, so the wait ends at its limit, logged.
TEST_F(SessionModelWait, A_TimesOutWithoutAModel) {
    Hmi_Session_set_model_wait_ms(400);
    const auto start = Clock::now();
    err_code_t rc;
    {
        threading_guard hold;
        rc = Hmi_Session_start(1, e_session_lan, "192.0.2.1");
    }
    EXPECT_EQ(rc, e_err_ok);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_TRUE(logged("device model not reported after 400 ms"));
    threading_guard hold;
    EXPECT_FALSE(iop_controller_type_available());
}

// The model arrives while the start waits under the lock: the I/O thread still got the lock
// and the start continues once the model is known, well before its limit.
TEST_F(SessionModelWait, B_ContinuesWhenTheModelArrives) {
    Hmi_Session_set_model_wait_ms(20000);
    std::thread report([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sim_->command("model 51");
    });
    const auto start = Clock::now();
    err_code_t rc;
    boolean_t known;
    {
        threading_guard hold;
        rc = Hmi_Session_start(2, e_session_local, "127.0.0.1");
        known = iop_controller_type_available();
    }
    const auto waited = Clock::now() - start;
    report.join();
    EXPECT_EQ(rc, e_err_ok);
    EXPECT_TRUE(known);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(15000));
    EXPECT_FALSE(logged("device model not reported"));
}

} // namespace
