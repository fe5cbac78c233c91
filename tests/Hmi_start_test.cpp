// The library start: the order of Hmi_init, the settings migration over the real number
// store, the factory reset thread, the root menus and the page services.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace {

// ---- Hmi_init's order ---------------------------------------------------------------------

std::vector<std::string> calls;
int num_failures = 0; // how many Hmi_Num_init calls fail before one succeeds

// The name is stored together with the lock state at the moment of the call, so one comparison of
// the list checks both the order and the locking.
void rec(const std::string& name) {
    calls.push_back(threading_locked() ? name + "*" : name); // "*": under the global lock
}

// The lambdas capture nothing and keep what they record in the globals above, so those must be
// reset before each start.
T_Hmi_links recording_links() {
    T_Hmi_links l{};
    l.watchdog_activate = [] { rec("activate"); };
    l.watchdog_touch = [] { rec("touch"); };
    l.run_command = [](const c8_t* c) -> s16_t {
        rec(std::string("run ") + c);
        return 0;
    };
    // The comma operator runs rec first and then yields e_err_ok, so a single return both records
    // the step and answers for it.
    l.debug_init = [] { return rec("debug"), e_err_ok; };
    l.session_init = [] { return rec("session"), e_err_ok; };
    l.num_init = [] {
        rec("num");
        // The count drops on each call, also past zero: set to 2, the calls answer failure,
        // failure, ok, and ok from then on. It is used up by a start and has to be set again
        // before the next one.
        return num_failures-- > 0 ? e_err_failure : e_err_ok;
    };
    l.enum_init = [] { return rec("enum"), e_err_ok; };
    l.code_init = [] { return rec("code"), e_err_ok; };
    l.date_init = [] { return rec("date"), e_err_ok; };
    l.time_init = [] { return rec("time"), e_err_ok; };
    l.phone_no_init = [] { return rec("phone"), e_err_ok; };
    l.text_init = [] { return rec("text"), e_err_ok; };
    l.message_init = [] { return rec("message"), e_err_ok; };
    l.eventlog_init = [] { return rec("eventlog"), e_err_ok; };
    l.home_menu_init = [] { return rec("home"), e_err_ok; };
    l.sleep_ms = [](u32_t ms) { rec("sleep " + std::to_string(ms)); };
    l.check_software_update = [] { return rec("migrate"), e_err_ok; };
    l.request_database_popup = [] { return rec("db popup"), e_err_ok; };
    l.onoff_start = [] { return rec("onoff"), e_err_ok; };
    l.watchdog_init = [] { rec("watchdog"); };
    l.store_power_on_event = [] { return rec("power on"), e_err_ok; };
    l.session_create_thread = [] { return rec("session thread"), e_err_ok; };
    l.check_commissioning = [] { return rec("commissioning"), e_err_ok; };
    return l;
}

std::vector<std::string> expected_start(int failures) {
    // CORVANTA_ROOT must be set when this runs, since a std::string cannot be built from a null
    // pointer. The fixture's root member exists before the test body calls this.
    const std::string root = std::string(getenv("CORVANTA_ROOT"));
    std::vector<std::string> e = {"activate", "touch",   "run '" + root + "/usr/local/sbin/syscfg_update.sh'",
                                  "debug",    "session", "touch"};
    // One call more than there are failures, but at most three quick tries: 0 failures give 1
    // call, 1 gives 2, and 2, 3 or 4 give 3.
    for (int i = 0; i < std::min(failures + 1, 3); i++)
        e.push_back("num");
    e.push_back("touch");
    for (const char* k : {"enum", "code", "date", "time", "phone", "text", "message", "eventlog", "home"}) {
        e.push_back(k);
    }
    e.push_back("touch");
    e.push_back("sleep 1000");
    // All three quick tries failed, so a second sleep of 1000 follows the one above and the store
    // is tried a fourth time.
    if (failures >= 3) {
        e.insert(e.end(), {"sleep 1000", "num", "touch"});
    }
    // With exactly 3 failures the fourth call loads the numbers and the migration may run. With 4
    // nothing was loaded, and migrating would work on numbers that did not come from the files.
    if (failures <= 3) {
        e.insert(e.end(), {"migrate", "touch"});
    }
    // The asterisk marks the steps that must hold the global lock: the pop-up request, the
    // power-on event and the commissioning check. The steps without it must run with the lock
    // free.
    e.insert(e.end(), {"db popup*", "run rm -f '" + root + "/var/run/normal_op'", "onoff", "touch",
                       "watchdog", "power on*", "session thread", "commissioning*", "touch"});
    return e;
}

class HmiInitOrder : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        calls.clear();
        const T_Hmi_links l = recording_links();
        Hmi_set_links(&l);
    }
    void TearDown() override { Hmi_set_links(nullptr); }
    T_test_root root;
};

// The number store failing 0 to 4 times: up to three quick tries, one more after two
// seconds, and the migration only when a load succeeded. The database pop-up is requested
// and the marker removed before onoff_start starts the threads that undo both.
TEST_P(HmiInitOrder, StepsInOrder) {
    num_failures = GetParam();
    EXPECT_EQ(Hmi_init(), e_err_ok);
    EXPECT_EQ(calls, expected_start(GetParam()));
}
// 0 to 2 failures are absorbed by the quick tries, 3 is rescued by the late one and 4 exhausts
// them all, so both limits are tested from either side.
INSTANTIATE_TEST_SUITE_P(NumberStoreFailures, HmiInitOrder, ::testing::Values(0, 1, 2, 3, 4));

// The message step is the message module's own: a reminder acknowledged before is active again
// after the start.
TEST_F(HmiInitOrder, MessageButtonsActiveAgainAfterTheStart) {
    T_Hmi_links l = recording_links();
    l.message_init = nullptr; // the default
    Hmi_set_links(nullptr);
    Hmi_set_links(&l);
    // This test runs without a parameter, so GetParam may not be called here and the failure count
    // is set by hand.
    num_failures = 0;
    T_Hmi_request request{};
    ASSERT_EQ(Hmi_Message_call_function(0, e_msg_service_ph_cal, &request), e_err_ok);
    T_Hmi_Message_descriptor d{};
    ASSERT_EQ(Hmi_Message_get_descriptor(e_msg_service_ph_cal, &d), e_err_ok);
    // The reminder has to be inactive at this point, otherwise the last check would pass without
    // the start having done anything.
    ASSERT_FALSE(d.function_active);
    EXPECT_EQ(Hmi_init(), e_err_ok);
    ASSERT_EQ(Hmi_Message_get_descriptor(e_msg_service_ph_cal, &d), e_err_ok);
    EXPECT_TRUE(d.function_active);
}

// ---- Settings migration ----------------------------------------------------------------

// The enumeration values the migration reads and writes, as the card holds them: writes
// reach it only through the synchronous save, as in the real store.
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> enum_ram;
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> enum_card;
// Ids written since the last restart(). It shows that a step ran even when the value it wrote
// equals the one that was already there.
std::set<T_Hmi_item_id> enum_written;
std::string smtp_server;
bool power_cut_at_enum_save = false;

// An id that was never set reads as e_enum_val_min. The lookup uses find, because operator[] would
// insert an entry and a mere read would then change what a save copies to the card.
E_Hmi_Enum_value_id enum_of(T_Hmi_item_id id) {
    auto it = enum_ram.find(id);
    return it == enum_ram.end() ? e_enum_val_min : it->second;
}

// Enumerations and the one server text come from the globals above, while numbers still go through
// the real data server and its files. The two stores can therefore get out of step, which is what
// the power cut test needs.
T_Hmi_links migration_links() {
    T_Hmi_links l{};
    l.get_enum_value = [](T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
        *p = enum_of(id);
        return e_err_ok;
    };
    l.set_enum_value = [](s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
        // A write stays in RAM. It survives restart() only if save_enum_files has copied the map
        // to enum_card in between.
        enum_ram[id] = v;
        enum_written.insert(id);
        return e_err_ok;
    };
    l.get_text = [](T_Hmi_item_id id, c8_t* p) {
        // Any item other than the server name reads as an empty text. strcpy checks no length, so
        // the caller's buffer must hold the text and its terminator.
        std::strcpy(p, id == e_text_email_smtp_server ? smtp_server.c_str() : "");
        return e_err_ok;
    };
    l.save_enum_files = [] {
        // _exit ends the process on the spot, without exit handlers and before enum_card is
        // assigned, as a power cut would. Its status 0 tells the parent that the save was reached.
        if (power_cut_at_enum_save)
            _exit(0);
        enum_card = enum_ram;
        return e_err_ok;
    };
    return l;
}

s16_t num(T_Hmi_item_id id) {
    s16_t v = 0;
    // dataserver_get_num counts from the first number item, so e_num_min is subtracted: the id
    // e_num_min itself becomes index 0.
    dataserver_get_num(static_cast<s16_t>(id - e_num_min), &v);
    return v;
}

// ASSERT_EQ needs a function returning void, which this is. A failure leaves only this helper; the
// calling test is marked as failed but goes on.
void set_num(T_Hmi_item_id id, s16_t v) {
    ASSERT_EQ(dataserver_set_num(static_cast<s16_t>(id - e_num_min), v), e_err_ok);
}

// A start of the program: the enumerations as the card holds them, the numbers loaded from
// their files.
void restart() {
    // What was written but not saved is lost here, as it would be when the program restarts.
    enum_ram = enum_card;
    enum_written.clear();
    // Saves still under way have to reach the files first, or the load below could read older
    // numbers than the test has set.
    dataserver_wait_saves();
    ASSERT_EQ(Hmi_Num_init(), e_err_ok);
    // The load can start saves of its own, as it does on an empty card, so these are waited for as
    // well before the test goes on.
    dataserver_wait_saves();
}

class Migration : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() + "/media/mmcp3/syscfg");
        enum_ram.clear();
        enum_card.clear();
        smtp_server = "smtp.example.net";
        power_cut_at_enum_save = false;
        const T_Hmi_links l = migration_links();
        Hmi_set_links(&l);
        // The result is not checked, since a first start without files reports an error although
        // its defaults hold. restart() then loads the files just written and insists on e_err_ok.
        Hmi_Num_init(); // an empty card: defaults, then both files written
        restart();
    }
    void TearDown() override {
        // The root member is destroyed after TearDown, so no save may still be running when this
        // returns.
        dataserver_wait_saves();
        Hmi_set_links(nullptr);
    }
    T_test_root root;
};

// One version change and the marks it should leave. A step runs when the previous version lies
// below its threshold and the running one reaches it. The rows place the thresholds at 500 (pump),
// 744 (switchout), 782 (email and slope) and 785 (programs).
struct MigrationRow {
    const char* label;
    s16_t previous;
    s16_t running;
    bool pump, switchout, email, programs, slope;
};

// Each step leaves its own mark: the pump buttons, output 1's program type (its input is
// used), the account type, output 1's action on a true condition (its type is "output").
const MigrationRow c_migration_rows[] = {
    {"same version", 790, 790, false, false, false, false, false},
    {"700 to 790", 700, 790, false, true, true, true, true},
    {"499 to 500", 499, 500, true, false, false, false, false},
    {"500 to 743: threshold not crossed", 500, 743, false, false, false, false, false},
    {"743 to 744", 743, 744, false, true, false, false, false},
    {"781 to 782", 781, 782, false, false, true, false, true},
    {"784 to 785", 784, 785, false, false, false, true, false},
    {"0 to 785: every step", 0, 785, true, true, true, true, true},
    {"downgrade 790 to 700", 790, 700, false, false, false, false, false},
};

class MigrationTable : public Migration, public ::testing::WithParamInterface<MigrationRow> {};

TEST_P(MigrationTable, StepsAndValues) {
    const MigrationRow& r = GetParam();
    set_num(e_num_previous_software_version, r.previous);
    // 500 is a slope in the old format. The step multiplies it by ten, so 5000 shows that it ran
    // once and 500 that it did not run.
    set_num(e_num_btc_slope, 500);
    enum_ram[5139] = e_enum_val_in1;    // output 1's first program has an input
    enum_ram[5140] = e_enum_val_output; // ... and this switch type, which the program type takes
    // The type in 5759 is set as well, because 784 to 785 runs the program step without the switch
    // type step and still needs to find "output" there. Where both run, the copy from 5140 brings
    // the same value.
    enum_ram[5759] = e_enum_val_output;
    enum_ram[5765] = e_enum_val_yes;
    EXPECT_EQ(Hmi_migrate_settings(r.running), e_err_ok);
    EXPECT_EQ(enum_written.count(e_enum_pump_eco_normal_high) == 1, r.pump);
    // The write log is asked here, not the value: 5759 already holds what the step copies into it,
    // so comparing values could not tell whether it ran.
    EXPECT_EQ(enum_written.count(5759) == 1, r.switchout);
    EXPECT_EQ(enum_written.count(e_enum_email_account_type) == 1, r.email);
    EXPECT_EQ(enum_written.count(5141) == 1, r.programs);
    EXPECT_EQ(num(e_num_btc_slope), r.slope ? 5000 : 500);
    // The running version is recorded in every row, also when no step applied and after a
    // downgrade. From 790 back to 700 the stored version becomes 700, so a later update to 790
    // would run the steps above 700 again.
    EXPECT_EQ(num(e_num_previous_software_version), r.running);
    EXPECT_EQ(num(e_num_current_software_version), r.running);
    // What was migrated is on the card, with the version, for the next start.
    restart();
    EXPECT_EQ(num(e_num_btc_slope), r.slope ? 5000 : 500);
    EXPECT_EQ(num(e_num_previous_software_version), r.running);
    EXPECT_TRUE(enum_written.empty());
}
INSTANTIATE_TEST_SUITE_P(Versions, MigrationTable, ::testing::ValuesIn(c_migration_rows),
                         [](const auto& row) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite. "700 to 790" becomes 700_to_790, so labels
                             // must not differ in punctuation alone.
                             std::string s;
                             for (const char* c = row.param.label; *c; c++)
                                 s += isalnum(*c) ? *c : '_';
                             return s;
                         });

TEST_F(Migration, RunningVersionIsTheItemsDefault) {
    set_num(e_num_previous_software_version, 0);
    set_num(e_num_btc_slope, 500);
    // No version is passed in: the running one comes from the item table and is 785. Starting from
    // 0 that crosses all thresholds, hence the slope of 5000.
    EXPECT_EQ(Hmi_check_software_update(), e_err_ok);
    EXPECT_EQ(num(e_num_previous_software_version), 785);
    EXPECT_EQ(num(e_num_btc_slope), 5000);
    // The device pages, the mails and the portal read the version as this text.
    string_100_t version = "";
    EXPECT_EQ(Hmi_Text_get_value(e_text_bk4_update_current_version, version), e_err_ok);
    EXPECT_STREQ(version, "785");
}

// An old mode and the pair that replaces it: the button that is chosen and the flag that says
// whether the function is in use.
struct ModeRow {
    E_Hmi_Enum_value_id mode;
    E_Hmi_Enum_value_id button;
    E_Hmi_Enum_value_id active;
};

TEST_F(Migration, PumpModeBecomesButtonAndFlag) {
    // The off button occurs with both flags. A pump set to off stays active with that button,
    // while an inactive pump or an unexpected mode gets the same button with the flag inactive, so
    // the button alone does not carry the old mode.
    const ModeRow rows[] = {
        {e_enum_val_inactive, e_enum_button_pump_off, e_enum_val_inactive},
        {e_enum_val_timer, e_enum_button_pump_auto, e_enum_val_active},
        {e_enum_val_pump_off, e_enum_button_pump_off, e_enum_val_active},
        {e_enum_val_pump_normal, e_enum_button_pump_normal, e_enum_val_active},
        {e_enum_val_pump_eco, e_enum_button_pump_eco, e_enum_val_active},
        {e_enum_val_pump_high, e_enum_button_pump_high, e_enum_val_active},
        {e_enum_val_on, e_enum_button_pump_off, e_enum_val_inactive}, // any other
    };
    for (const ModeRow& r : rows) {
        // The migration of the previous round has moved the stored version to 500. Without going
        // back to 400 the next round would not cross the threshold, and its row would be compared
        // with old values.
        set_num(e_num_previous_software_version, 400);
        enum_ram[e_enum_pump_mode] = r.mode;
        Hmi_migrate_settings(500);
        EXPECT_EQ(enum_of(e_enum_pump_eco_normal_high), r.button) << r.mode;
        EXPECT_EQ(enum_of(e_enum_pump_active), r.active) << r.mode;
    }
}

TEST_F(Migration, OutputModesBecomeButtonsAndFlags) {
    const ModeRow rows[] = {
        {e_enum_val_on, e_enum_button_on, e_enum_val_active},
        {e_enum_val_off, e_enum_button_off, e_enum_val_active},
        {e_enum_val_timer, e_enum_button_auto, e_enum_val_active},
        {e_enum_val_pump_eco, e_enum_button_off, e_enum_val_inactive}, // any other
    };
    // Each row lists the old mode, the new buttons and the new active flag of one output. The
    // loops below rely on this order through the indexes 0, 1 and 2.
    const T_Hmi_item_id outputs[][3] = {{e_enum_out1_mode, e_enum_out1_buttons, e_enum_out1_active},
                                        {e_enum_out2_mode, e_enum_out2_buttons, e_enum_out2_active},
                                        {e_enum_out3_mode, e_enum_out3_buttons, e_enum_out3_active},
                                        {e_enum_out4_mode, e_enum_out4_buttons, e_enum_out4_active},
                                        {e_enum_flock_mode, e_enum_flock_buttons, e_enum_flock_active}};
    for (const ModeRow& r : rows) {
        set_num(e_num_previous_software_version, 400);
        // All outputs get the mode before the single migration call, so one call has to convert
        // the five of them.
        for (const auto& o : outputs)
            enum_ram[o[0]] = r.mode;
        Hmi_migrate_settings(500);
        for (const auto& o : outputs) {
            // The output's mode id and the mode are printed, since a failure in these nested loops
            // could not be located otherwise.
            EXPECT_EQ(enum_of(o[1]), r.button) << o[0] << " mode " << r.mode;
            EXPECT_EQ(enum_of(o[2]), r.active) << o[0] << " mode " << r.mode;
        }
    }
}

TEST_F(Migration, SwitchTypeCopiedOnlyForUsedInputs) {
    set_num(e_num_previous_software_version, 700);
    enum_ram[5139] = e_enum_val_in2; // output 1 used
    enum_ram[5140] = e_enum_val_on;
    enum_ram[5657] = e_enum_val_in_none; // output 10 unused
    enum_ram[5658] = e_enum_val_on;
    // Output 10 starts with a type that differs from the switch type in 5658, so an unwanted copy
    // would turn off into on and be noticed.
    enum_ram[5815] = e_enum_val_off;
    // The target 744 stops short of the later thresholds, so what the checks see comes from the
    // switch type step alone.
    Hmi_migrate_settings(744);
    EXPECT_EQ(enum_of(5759), e_enum_val_on);
    EXPECT_EQ(enum_of(5815), e_enum_val_off);
}

TEST_F(Migration, AccountTypeFollowsTheServerText) {
    // Only the portal text selects e_enum_val_email_via_wp. An empty server name counts as an own
    // account, just like a real host name.
    for (const auto& [server, type] :
         {std::pair<const char*, E_Hmi_Enum_value_id>{"smtp.example.net", e_enum_val_email_my_account},
          {"via portal", e_enum_val_email_via_wp},
          {"", e_enum_val_email_my_account}}) {
        // Back below the threshold of 782 for each server, because the round before has stored 782
        // as the previous version.
        set_num(e_num_previous_software_version, 781);
        smtp_server = server;
        Hmi_migrate_settings(782);
        EXPECT_EQ(enum_of(e_enum_email_account_type), type) << server;
    }
}

TEST_F(Migration, ProgramActionsTakeTheOtherOutputsOnlyForOutputPrograms) {
    set_num(e_num_previous_software_version, 784);
    // Type "output" lets the step copy the actions: yes from 5765 arrives in 5141 and no from 5766
    // in 5142. Two different values show that the pair is not swapped.
    enum_ram[5759] = e_enum_val_output; // output 1
    enum_ram[5765] = e_enum_val_yes;
    enum_ram[5766] = e_enum_val_no;
    enum_ram[5783] = e_enum_val_on; // output 2: another type
    enum_ram[5785] = e_enum_val_yes;
    Hmi_migrate_settings(785);
    EXPECT_EQ(enum_of(5141), e_enum_val_yes);
    EXPECT_EQ(enum_of(5142), e_enum_val_no);
    // Output 2 has another type, so its action must not be written at all. The log is checked
    // because enum_of would return e_enum_val_min for a missing entry without telling why.
    EXPECT_EQ(enum_written.count(5148), 0u);
}

// A product outside the slope's range cannot be an old-format value: it stays.
TEST_F(Migration, SlopeOutOfRangeIsKept) {
    // 501 would become 5010 and is refused, while 500 passes as 5000 in the other tests, so this
    // is the first value beyond the limit. 5000 would become 50000, which does not even fit into
    // s16_t.
    for (s16_t slope : {s16_t{501}, s16_t{5000}}) {
        set_num(e_num_previous_software_version, 781);
        set_num(e_num_btc_slope, slope);
        Hmi_migrate_settings(782);
        EXPECT_EQ(num(e_num_btc_slope), slope);
        // The version moves on although the slope was left alone, so the kept value is not tried
        // again at the next start.
        EXPECT_EQ(num(e_num_previous_software_version), 782);
    }
}

// The power fails while the migrated enumerations are being saved: the next start finds the
// old version and migrates again, and the slope is multiplied exactly once.
TEST_F(Migration, PowerCutDuringTheMigrationAppliesItOnce) {
    set_num(e_num_previous_software_version, 700);
    set_num(e_num_btc_slope, 500);
    // With the input unused the switch type step leaves 5759 alone, and the program step still
    // finds "output" there.
    enum_ram[5139] = e_enum_val_in_none;
    enum_ram[5759] = e_enum_val_output;
    enum_ram[5765] = e_enum_val_yes;
    // The prepared values count as saved. Without this copy the restart() after the power cut
    // would bring back an empty set of enumerations.
    enum_card = enum_ram;
    // fork carries only the calling thread into the child, so a save in progress on another thread
    // would not be continued there. The files have to be complete before the process is split.
    dataserver_wait_saves();
    // The child works on its own copy of memory but on the same files. Its changes to enum_ram
    // never reach the parent, so what the parent finds after restart() is what had got to the disk
    // before the cut.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        power_cut_at_enum_save = true;
        Hmi_migrate_settings(790);
        _exit(1); // not reached: the power went at the save
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Status 0 comes from the save link alone. A 1 would mean that the migration returned without
    // reaching the save, and the rest of the test would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    restart();
    // Version and slope are both still old, so the numbers were not stored ahead of the
    // enumerations. If the new slope were on disk beside the old version, the next start would
    // take it for an old-format value.
    EXPECT_EQ(num(e_num_previous_software_version), 700);
    EXPECT_EQ(num(e_num_btc_slope), 500);
    EXPECT_EQ(Hmi_migrate_settings(790), e_err_ok);
    restart();
    // The stored version is now 790, so this second call crosses no threshold and must leave the
    // slope at 5000.
    EXPECT_EQ(Hmi_migrate_settings(790), e_err_ok);
    restart();
    EXPECT_EQ(num(e_num_btc_slope), 5000);
    EXPECT_EQ(num(e_num_previous_software_version), 790);
    // The card copy is read, not enum_ram, to show that the action was really saved by the
    // repeated migration.
    EXPECT_EQ(enum_card[5141], e_enum_val_yes);
}

TEST_F(Migration, FailedSaveKeepsTheOldVersion) {
    T_Hmi_links l{};
    l.save_enum_files = [] { return e_err_failure; };
    Hmi_set_links(&l);
    set_num(e_num_previous_software_version, 700);
    set_num(e_num_btc_slope, 500);
    EXPECT_EQ(Hmi_migrate_settings(790), e_err_failure);
    // restart() waits for pending saves before it loads, so a new version or slope that the failed
    // migration had still queued would show up in the two checks below.
    restart();
    EXPECT_EQ(num(e_num_previous_software_version), 700);
    EXPECT_EQ(num(e_num_btc_slope), 500);
}

// ---- Factory reset -------------------------------------------------------------------

std::mutex reset_mutex;
std::condition_variable reset_done;
std::vector<std::string> resets;

// Called on the reset thread while the test waits, hence the mutex around the list. Each step
// notifies, and the waiting side decides by the count whether it was the last one.
void reset_rec(const char* name) {
    std::lock_guard lock(reset_mutex);
    resets.push_back(threading_locked() ? std::string(name) + "*" : name);
    reset_done.notify_all();
}

TEST(DefaultReset, EveryKindInOrderUnderTheLock) {
    resets.clear();
    T_Hmi_links l{};
    l.num_default_reset = [] { return reset_rec("num"), e_err_ok; };
    l.enum_default_reset = [] { return reset_rec("enum"), e_err_failure; }; // the rest still run
    l.code_default_reset = [] { return reset_rec("code"), e_err_ok; };
    l.date_default_reset = [] { return reset_rec("date"), e_err_ok; };
    l.time_default_reset = [] { return reset_rec("time"), e_err_ok; };
    l.phone_no_default_reset = [] { return reset_rec("phone"), e_err_ok; };
    l.text_default_reset = [] { return reset_rec("text"), e_err_ok; };
    Hmi_set_links(&l);
    // The enum step's failure does not reach the caller: the result is e_err_ok although that step
    // reports an error.
    ASSERT_EQ(Hmi_default_reset(), e_err_ok);
    std::unique_lock lock(reset_mutex);
    // The count is tested before sleeping too, so steps that finished before this line are not
    // missed. The ten seconds are only an upper limit that turns a missing step into a failure and
    // not a hang.
    ASSERT_TRUE(reset_done.wait_for(lock, std::chrono::seconds(10), [] { return resets.size() == 7; }));
    EXPECT_EQ(resets,
              (std::vector<std::string>{"num*", "enum*", "code*", "date*", "time*", "phone*", "text*"}));
    // The list's mutex is given back before the global lock is requested, so this thread never
    // waits for one while holding the other.
    lock.unlock();
    std::this_thread::yield();
    // The last step is recorded while the reset thread still holds the global lock. Taking that
    // lock here waits until the thread has let go of it, and only then are the links withdrawn.
    threading_guard wait_for_last_unlock;
    Hmi_set_links(nullptr);
}

// ---- Root menus and page services ---------------------------------------------------------

E_Hmi_Enum_value_id model_module, model_type;
bool model_read_fails = false;

class RootMenus : public ::testing::Test {
  protected:
    void SetUp() override {
        T_Hmi_links l{};
        l.get_controller_type = [](E_Hmi_Enum_value_id* m, E_Hmi_Enum_value_id* t) {
            *m = model_module;
            *t = model_read_fails ? e_enum_val_vr2 : model_type;
            // On failure the type has still been filled in, with e_enum_val_vr2. A caller that
            // ignored the result code would show the vr2 menus, which the test for the failing
            // read would catch.
            return model_read_fails ? e_err_failure : e_err_ok;
        };
        Hmi_set_links(&l);
        model_read_fails = false;
    }
    void TearDown() override { Hmi_set_links(nullptr); }
};

struct MenuRow {
    E_Hmi_Enum_value_id type;
    E_Hmi_Enum_value_id module;
    T_Hmi_item_id home;
    T_Hmi_item_id root;
};

TEST_F(RootMenus, HomeAndRootByControllerType) {
    const E_Hmi_Enum_value_id other = e_enum_val_bk_cl; // a module other than AS
    // The AS module changes the home menu of bk_o2, bk_cl and bk_br, but none of the root menus.
    // Several types borrow a root menu: xxl, vr3_hotel and bk_test use the one of vr3t, and bk_pro
    // that of vr2t.
    const MenuRow rows[] = {
        {e_enum_val_vr2, other, e_home_menu_vr2, e_icon_menu_vr2},
        {e_enum_val_vr2t, other, e_home_menu_vr2t, e_icon_menu_vr2t},
        {e_enum_val_vr3, other, e_home_menu_vr3, e_icon_menu_vr3},
        {e_enum_val_vr3t, other, e_home_menu_vr3t, e_icon_menu_vr3t},
        {e_enum_val_xxl, other, e_home_menu_xxl, e_icon_menu_vr3t},
        {e_enum_val_bk_o2, other, e_home_menu_bk_o2, e_icon_menu_bk_o2},
        {e_enum_val_bk_o2, e_enum_val_bk_as, e_home_menu_bk_o2_as, e_icon_menu_bk_o2},
        {e_enum_val_bk_cl, other, e_home_menu_bk_cl, e_icon_menu_bk_cl},
        {e_enum_val_bk_cl, e_enum_val_bk_as, e_home_menu_bk_cl_as, e_icon_menu_bk_cl},
        {e_enum_val_bk_br, other, e_home_menu_bk_br, e_icon_menu_bk_br},
        {e_enum_val_bk_br, e_enum_val_bk_as, e_home_menu_bk_br_as, e_icon_menu_bk_br},
        {e_enum_val_bk_pro, other, e_home_menu_bk_pro, e_icon_menu_vr2t},
        {e_enum_val_vr3_hotel, other, e_home_menu_vr3_hotel, e_icon_menu_vr3t},
        {e_enum_val_bk_pro_klov, other, e_home_menu_bk_pro_klov, e_icon_menu_vr2t_klov},
        {e_enum_val_bk_test, other, e_home_menu_bk_cl, e_icon_menu_vr3t},
        {e_enum_val_vr2, e_enum_val_bk_as, e_home_menu_vr2, e_icon_menu_vr2}, // AS counts for BK only
        {e_enum_val_no, other, e_home_menu_bk_cl, e_icon_menu_bk_cl},         // unknown type
    };
    for (const MenuRow& r : rows) {
        model_type = r.type;
        model_module = r.module;
        // Fresh, zeroed items for each row, so an id left from the row before cannot satisfy a
        // check.
        T_Hmi_item home{}, first{}, root{};
        EXPECT_EQ(Hmi_get_home_menu(1, &home), e_err_ok);
        EXPECT_EQ(Hmi_get_first_menu(1, &first), e_err_ok);
        EXPECT_EQ(Hmi_get_root_menu(1, &root), e_err_ok);
        EXPECT_EQ(home.id, r.home) << r.type << "/" << r.module;
        EXPECT_EQ(home.type, e_item_type_home_menu) << r.type;
        // The first menu follows the home menu for all these types, AS variants included.
        EXPECT_EQ(first.id, r.home) << r.type;
        EXPECT_EQ(root.id, r.root) << r.type << "/" << r.module;
        EXPECT_EQ(root.type, e_item_type_icon_menu) << r.type;
    }
}

TEST_F(RootMenus, FailingModelReadCountsAsChlorineBase) {
    model_read_fails = true;
    T_Hmi_item home{}, root{};
    Hmi_get_home_menu(0, &home);
    Hmi_get_root_menu(0, &root);
    // The result codes are not looked at: a failed read still has to lead to a usable menu, here
    // the same pair that an unknown type gets.
    EXPECT_EQ(home.id, e_home_menu_bk_cl);
    EXPECT_EQ(root.id, e_icon_menu_bk_cl);
}

bool banned = false;

TEST(PageServices, LoginMenuOrBanPopup) {
    T_Hmi_links l{};
    l.blacklist_ip_active = [](s16_t) { return banned ? TRUE : FALSE; };
    Hmi_set_links(&l);
    T_Hmi_item m{};
    banned = false;
    Hmi_get_login_menu(2, &m);
    EXPECT_EQ(m.id, e_login_menu_1);
    EXPECT_EQ(m.type, e_item_type_login_menu);
    // The ban is looked up on each call, so the same session gets the pop-up as soon as the flag
    // turns.
    banned = true;
    Hmi_get_login_menu(2, &m);
    EXPECT_EQ(m.id, e_popup_fail_to_ban);
    EXPECT_EQ(m.type, e_item_type_popup_menu);
    Hmi_set_links(nullptr);
}

TEST(PageServices, FixedItems) {
    T_Hmi_item m{};
    Hmi_get_info_frame(0, &m);
    EXPECT_EQ(m.id, e_info_frame_test);
    EXPECT_EQ(m.type, e_item_type_info_frame);
    // The page is preset to 7 because the hotkey window must fill in id and type but leave the
    // page as the caller had it.
    m.page = 7;
    Hmi_get_hotkey_window(0, &m);
    EXPECT_EQ(m.id, e_hotkey_window);
    EXPECT_EQ(m.type, e_item_type_hotkey_window);
    EXPECT_EQ(m.page, 7);
}

E_Hmi_Enum_value_id style_value;
s16_t background_index;

TEST(PageServices, StyleNames) {
    T_Hmi_links l{};
    // The item id is ignored, so the style and the icon style both read style_value and one link
    // serves both loops.
    l.get_enum_value = [](T_Hmi_item_id, E_Hmi_Enum_value_id* p) {
        *p = style_value;
        return e_err_ok;
    };
    Hmi_set_links(&l);
    const std::pair<E_Hmi_Enum_value_id, const char*> styles[] = {{e_enum_val_style_1, "0"},
                                                                  {e_enum_val_style_2, "1"},
                                                                  {e_enum_val_style_3, "2"},
                                                                  {e_enum_val_yes, "0"}};
    // The last row hands a page style to the icon function. An option from the wrong group falls
    // back to "0", as e_enum_val_yes does for the styles.
    const std::pair<E_Hmi_Enum_value_id, const char*> icons[] = {
        {e_enum_val_icon_set_2, "1"}, {e_enum_val_icon_set_3, "2"}, {e_enum_val_style_2, "0"}};
    c8_t buffer[8];
    for (const auto& [value, name] : styles) {
        style_value = value;
        Hmi_get_style(buffer);
        EXPECT_STREQ(buffer, name) << value;
    }
    for (const auto& [value, name] : icons) {
        style_value = value;
        Hmi_get_icon_style(buffer);
        EXPECT_STREQ(buffer, name) << value;
    }
    Hmi_set_links(nullptr);
}

TEST(PageServices, BackgroundByOptionAndToggle) {
    // The choice's options name the images: the factory one and the three user images.
    T_Hmi_links l{};
    l.get_enum_value = [](T_Hmi_item_id, E_Hmi_Enum_value_id* p) {
        *p = static_cast<E_Hmi_Enum_value_id>(background_index);
        return e_err_ok;
    };
    Hmi_set_links(&l);
    // The last two values are no background options. They give an empty name while show stays
    // true, so an empty name alone does not mean that the background is switched off.
    const std::pair<s16_t, const char*> rows[] = {{e_enum_val_bg_1, "bg1.jpg"}, {e_enum_val_bg_7, "bg7.jpg"},
                                                  {e_enum_val_bg_9, "bg9.jpg"}, {e_enum_val_yes, ""},
                                                  {e_enum_val_null, ""}};
    string_50_t name;
    // FALSE at the start, so that the TRUE expected in the first round must have been written by
    // the call.
    boolean_t show = FALSE;
    for (const auto& [value, file] : rows) {
        background_index = value;
        Hmi_get_background(3, &show, name);
        EXPECT_TRUE(show);
        EXPECT_STREQ(name, file) << value;
    }
    background_index = e_enum_val_bg_8;
    // Toggled by session 1 and read by session 4: the switch is shared, and while it is off the
    // name is empty although an image is chosen.
    Hmi_togle_background(1);
    Hmi_get_background(4, &show, name); // for every session
    EXPECT_FALSE(show);
    EXPECT_STREQ(name, "");
    // The second toggle also puts the shared switch back, so a test that runs later in this
    // process starts with the background shown.
    Hmi_togle_background(1);
    Hmi_get_background(4, &show, name);
    EXPECT_TRUE(show);
    EXPECT_STREQ(name, "bg8.jpg");
    Hmi_set_links(nullptr);
}

// The capacity counts the bytes of the buffer with the terminator, so a capacity of 6 leaves room
// for 5 bytes of text.
struct ReplaceRow {
    const char* text;
    u32_t capacity;
    const char* value;
    err_code_t rc;
    const char* result;
};

TEST(PageServices, ReplaceStringVariable) {
    // Only the first mark is replaced: "a#b#c" becomes "avb#c". With capacity 6, "ab#cd" keeps ab
    // and XYZ and loses the tail. With capacity 5 there is room for 4 bytes, which are ab and the
    // first two-byte character. Capacity 0 is a range error and leaves the text untouched.
    const ReplaceRow rows[] = {
        {"no mark", 100, "x", e_err_failure, "no mark"},
        {"#tail", 100, "v", e_err_ok, "vtail"},
        {"head#", 100, "v", e_err_ok, "headv"},
        {"a#b#c", 100, "v", e_err_ok, "avb#c"},
        {"ab#cd", 6, "XYZ", e_err_ok, "abXYZ"},                 // cut at capacity - 1
        {"ab#", 5, "\xc3\xa4\xc3\xb6", e_err_ok, "ab\xc3\xa4"}, // never inside a character
        {"ab#", 0, "x", e_err_range, "ab#"},
    };
    for (const ReplaceRow& r : rows) {
        c8_t buffer[100];
        std::strcpy(buffer, r.text);
        EXPECT_EQ(Hmi_replace_string_variable(buffer, r.capacity, r.value), r.rc) << r.text;
        EXPECT_STREQ(buffer, r.result) << r.text;
    }
    // A help page's tail of 1499 characters behind the mark, in a help page buffer.
    std::string text = "#" + std::string(1499, 't');
    // 1 mark, 1499 characters and the terminator make 1501 bytes. Replacing the mark with five
    // letters would need 1504 characters, more than the capacity passed below, so the tail has to
    // be cut while it is moved.
    std::vector<c8_t> buffer(text.size() + 1);
    std::strcpy(buffer.data(), text.c_str());
    EXPECT_EQ(Hmi_replace_string_variable(buffer.data(), sizeof(string_1000_t), "value"), e_err_ok);
    EXPECT_EQ(std::strlen(buffer.data()), sizeof(string_1000_t) - 1);
    // The value and the first character of the tail stand next to each other, so the tail was
    // moved to the right place before it was cut.
    EXPECT_EQ(std::string(buffer.data(), 6), "valuet");
}

} // namespace

namespace {

bool o2_mode_menu_valid = false;

// The oxygen mode menu when the menu module finds it valid for the session, else the plain one.
TEST(PageServices, ModeMenuByValidity) {
    // The table is static so that the pointer handed over stays valid for as long as it is
    // installed. Its first entry reports valid for the oxygen menu alone, and then only while the
    // flag is set.
    static const T_Hmi_kind_ops ops = {
        [](s16_t, T_Hmi_item_id id, boolean_t* p) {
            *p = id == e_menu_mode_of_operation_o2 && o2_mode_menu_valid ? TRUE : FALSE;
            return e_err_ok;
        },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    Hmi_Items_set_kind_ops(e_item_type_standard_menu, &ops);
    T_Hmi_item m{};
    for (bool valid : {false, true}) {
        o2_mode_menu_valid = valid;
        EXPECT_EQ(Hmi_get_mode_menu(1, &m), e_err_ok);
        EXPECT_EQ(m.id, valid ? e_menu_mode_of_operation_o2 : e_menu_mode_of_operation);
        EXPECT_EQ(m.type, e_item_type_standard_menu);
    }
    Hmi_Items_set_kind_ops(e_item_type_standard_menu, nullptr);
}

} // namespace
