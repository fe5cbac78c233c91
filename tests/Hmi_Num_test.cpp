/*
 * Exercises the number items against the data server's store, with the neighbouring modules
 * replaced by the fakes in c_fakes. A test prepares a state with put(), which goes straight to the
 * store, and sets the g_ variables the fakes answer from; it then calls the function under test
 * and reads the result back with num(). Changes announced to subscribers end up in g_events and
 * g_serial_no. SetUp has to create the root and plug in the fakes before it initialises the
 * numbers, and pending saves are waited for before the root is removed. The store counts from
 * zero, so parameters are reached by id minus 3000 and variables by id minus 4000.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "dataserver_if.h"
#include "Hmi_Subscribe_if.h"

namespace fs = std::filesystem;

namespace {

struct T_event {
    T_Hmi_item_id event, item;
    s16_t new_value, old_value;
};

// What the fakes of the other modules answer and record.
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> g_enum;
// In order of arrival. Tests that prepare values through the module clear it before the call they
// want to count.
std::vector<T_event> g_events;
// The answer to condition 14 alone; the fake lets other condition numbers hold regardless.
bool g_mv_ctrl = true;
// The answer for whole sets of conditions, which the validity check asks for.
bool g_conditions_hold = true;
// While true, the fake maps the chlorine proportional range to its bromine twin and leaves other
// ids as they are.
bool g_bromine = false;
T_Hmi_item_id g_menu = e_no_item;
// The fixed number handed out as the random one, so that the simulated values can be predicted.
int g_random = 0;
s16_t g_serial_no = 0;

// Stands for the I/O controller data's subscription: the serial number announced is recorded.
void record_serial_no(const T_Hmi_change& change) {
    // The value is fetched from the module and not taken from the announcement, so the recorded
    // number also shows that the new value can already be read when subscribers are told.
    u16_t decimals = 0;
    Hmi_Num_get_value(change.id, &g_serial_no, &decimals);
}


// An option missing from g_enum returns 3 and leaves the output alone. Tests use an empty map to
// play a pump whose type is not known.
err_code_t fake_get_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    auto it = g_enum.find(id);
    if (it == g_enum.end()) return 3;
    *p = it->second;
    return 0;
}
// Writes into the map that fake_get_enum reads, so a test can see an option the module has
// changed.
err_code_t fake_set_enum(s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
    g_enum[id] = v;
    return 0;
}
err_code_t fake_value_name(E_Hmi_Enum_value_id v, c8_t* name) {
    // The parameter is only a pointer here, so the room has to be taken from the array type;
    // sizeof name would give the size of a pointer.
    std::snprintf(name, sizeof(string_100_t), "option %d", v);
    return 0;
}
// Stands for the event log's subscription to every number.
void record_change(const T_Hmi_change& c) {
    // The event id is filled in here and is not part of the announcement. The values are narrowed
    // to the 16 bits the numbers are stored in.
    g_events.push_back({e_event_num_modified, c.id, static_cast<s16_t>(c.new_value), static_cast<s16_t>(c.old_value)});
}

// The entries are matched by position, so they must stay in the order of T_Hmi_Num_links. The
// lambdas capture nothing because they have to convert to plain function pointers, which is why
// the fakes keep their state in globals. A condition set that starts with 0x8000 does not hold,
// whatever g_conditions_hold says.
const T_Hmi_Num_links c_fakes = {
    nullptr,
    nullptr,
    [](s16_t, u16_t condition) { return condition == 14 && !g_mv_ctrl ? FALSE : TRUE; },
    [](s16_t, const u16_t* set) { return g_conditions_hold && set[0] != 0x8000 ? TRUE : FALSE; },
    [](T_Hmi_item_id id) -> T_Hmi_item_id { return g_bromine && id == e_num_cl_p_range ? static_cast<T_Hmi_item_id>(e_num_br_p_range) : id; },
    fake_get_enum,
    fake_set_enum,
    fake_value_name,
    nullptr,
    [](s16_t) { return g_menu; },
    nullptr,
    [] { return g_random; },
};

// Reads the stored number itself, past rules such as the one by which the hose decides the pump
// rate in Hmi_Num_get_value.
s16_t num(T_Hmi_item_id id) {
    s16_t v = 0;
    dataserver_get_num(static_cast<s16_t>(id - 3000), &v);
    return v;
}
// Skips relations, derived values and events, so a test can set up states the module would refuse.
// The limits of the number still apply. The value stays in RAM and does not reach the card by
// itself.
void put(T_Hmi_item_id id, s16_t v) { ASSERT_EQ(dataserver_set_num_temp(static_cast<s16_t>(id - 3000), v), 0) << id; }

struct T_pair {
    T_Hmi_item_id id;
    s16_t value;
};

// Each test starts from the defaults in a board root of its own, with fakes for the modules
// that plug in later.
class HmiNumTest : public ::testing::Test {
  protected:
    // Brings fakes, recorded events and numbers to a known start for each test.
    void SetUp() override {
        // The process id keeps programs running at the same time apart, and the counter does so
        // for the tests within one program.
        root = fs::temp_directory_path() / ("num-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        // The folder of num.dat and num.bak has to exist before the first save.
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        g_enum.clear();
        g_events.clear();
        g_mv_ctrl = g_conditions_hold = true;
        g_bromine = false;
        g_menu = e_no_item;
        g_serial_no = 0;
        Hmi_subscribe(e_num_serial_no, e_num_serial_no, record_serial_no);
        Hmi_subscribe(e_num_min, e_num_max, record_change);
        Hmi_Num_set_links(nullptr);
        Hmi_Num_set_links(&c_fakes);
        // The result is not checked: a fresh root has neither num.dat nor num.bak, so the defaults
        // stay and the call reports 255.
        Hmi_Num_init();
        dataserver_wait_saves();
    }
    // Waits first, so that no save is still writing into the directory while it is being removed.
    void TearDown() override {
        dataserver_wait_saves();
        Hmi_Num_set_links(nullptr);
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path root;
    static inline int counter = 0;
};

// Each row stores the partner values and then asks about one candidate without storing it.
TEST_F(HmiNumTest, CheckValueRefusesOutOfLimitsAndBrokenRelations) {
    // Relations are strict, so an equal value is refused from either side. The combined and free
    // chlorine switch points run in opposite directions: combined needs on above off, free needs
    // on below off. Without redox control the redox alarm levels are free, but the redox setpoint
    // is still compared with its alarm.
    struct {
        const char* label;
        // Only the partners the relation looks at; the other numbers keep their defaults.
        std::vector<T_pair> stored;
        bool mv_ctrl;
        T_Hmi_item_id id;
        s16_t value;
        T_Hmi_item_id popup;  // e_no_item: accepted
    } const rows[] = {
        {"above max", {}, true, e_num_ph_setpoint, 851, e_popup_value_too_large},
        {"below min", {}, true, e_num_ph_setpoint, 649, e_popup_value_too_small},
        {"setpoint between the alarms", {{3002, 680}, {3003, 780}}, true, e_num_ph_setpoint, 779, e_no_item},
        {"setpoint equal to upper alarm", {{3002, 680}, {3003, 780}}, true, e_num_ph_setpoint, 780, e_popup_setpoint_above_upper_alarm},
        {"setpoint equal to lower alarm", {{3002, 680}, {3003, 780}}, true, e_num_ph_setpoint, 680, e_popup_setpoint_below_lower_alarm},
        {"lower alarm equal to setpoint", {{3001, 720}}, true, e_num_ph_lower_al, 720, e_popup_lower_alarm_above_setpoint},
        {"upper alarm equal to setpoint", {{3001, 720}}, true, e_num_ph_upper_al, 720, e_popup_upper_alarm_below_setpoint},
        {"chlorine setpoint above upper alarm", {{3019, 150}}, true, e_num_cl_setpoint, 200, e_popup_setpoint_above_upper_alarm},
        {"bromine has no relation", {{3035, 400}}, true, e_num_br_setpoint, 400, e_no_item},
        {"redox lower above setpoint", {{3049, 750}, {3053, 850}}, true, e_num_mv_lower_al_cl, 760, e_popup_lower_alarm_above_setpoint},
        {"redox lower above upper", {{3049, 900}, {3053, 800}}, true, e_num_mv_lower_al_cl, 850, e_popup_lower_alarm_above_upper_alarm},
        {"redox upper below lower", {{3050, 600}, {3052, 700}}, true, e_num_mv_upper_al_br, 650, e_popup_upper_alarm_below_lower_alarm},
        {"redox levels free without redox control", {{3049, 750}}, false, e_num_mv_lower_al_cl, 990, e_no_item},
        {"redox setpoint checked without redox control", {{3053, 850}}, false, e_num_mv_setpoint_cl, 900, e_popup_setpoint_above_upper_alarm},
        {"T1 lower not below upper", {{3070, 300}}, true, e_num_t1_lower_al, 300, e_popup_lower_alarm_above_upper_alarm},
        {"T1 upper not above lower", {{3069, 100}}, true, e_num_t1_upper_al, 100, e_popup_upper_alarm_below_lower_alarm},
        {"oxygen start not before end", {{3088, 10}}, true, e_num_o2_start_time, 10, e_popup_value_too_large},
        {"oxygen end not after start", {{3087, 10}}, true, e_num_o2_end_time, 10, e_popup_value_too_small},
        {"second window end after start", {{3127, 5}}, true, e_num_quorvex_end_time, 6, e_no_item},
        {"combined on not above off", {{3524, 20}}, true, 3523, 20, e_popup_switchout_combined_cl},
        {"combined off not below on", {{3523, 30}}, true, 3524, 30, e_popup_switchout_combined_cl},
        {"free on not below off", {{3526, 100}}, true, 3525, 100, e_popup_switchout_free_cl},
        {"free off not above on", {{3525, 50}}, true, 3526, 50, e_popup_switchout_free_cl},
        {"last program: free off above on", {{3780, 50}}, true, 3781, 51, e_no_item},
        {"last program: combined on not above off", {{3779, 40}}, true, 3778, 39, e_popup_switchout_combined_cl},
    };
    for (const auto& row : rows) {
        for (const T_pair& p : row.stored) put(p.id, p.value);
        g_mv_ctrl = row.mv_ctrl;
        T_Hmi_item popup{};
        err_code_t rc = Hmi_Num_check_value(1, row.id, row.value, &popup);
        EXPECT_EQ(rc, row.popup == e_no_item ? 0 : 3) << row.label;
        EXPECT_EQ(popup.id, row.popup) << row.label;
        // On acceptance the pop-up keeps the empty type it was created with, so a caller can tell
        // by the type whether there is something to show.
        EXPECT_EQ(popup.type, row.popup == e_no_item ? e_item_type_invalid : e_item_type_popup_menu) << row.label;
        // Takes back what the row stored, so that it cannot trip a relation in a later row.
        Hmi_Num_default_reset();
    }
}

// Both limits are part of the range: 650 and 850 pass, 649 and 851 give 255. An id that is no
// parameter gives 3, which includes the markers at both ends and the measured value e_num_ph,
// while e_num_invalid passes.
TEST_F(HmiNumTest, MinMaxCheckOfTheValueStore) {
    struct {
        T_Hmi_item_id id;
        s16_t value;
        err_code_t rc;
    } const rows[] = {
        {e_num_ph_setpoint, 650, 0}, {e_num_ph_setpoint, 850, 0}, {e_num_ph_setpoint, 851, 255},
        {e_num_ph_setpoint, 649, 255}, {e_num_min, 0, 3},       {e_num_max, 0, 3},
        {e_num_invalid, 0, 0},       {e_num_ph, 700, 3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Hmi_Num_check_min_max(row.id, row.value), row.rc) << row.id << " " << row.value;
    }
    // A refused value reaches neither RAM nor the file.
    EXPECT_EQ(dataserver_set_value(e_num_ph_setpoint, 900), 255);
    // The default 720 is still there, so the store asks for the limits before it writes.
    EXPECT_EQ(num(e_num_ph_setpoint), 720);
}

TEST_F(HmiNumTest, SetValueStoresOneEventAndNothingForAnUnchangedValue) {
    put(e_num_ph_min_on_time, 99);  // inconsistent on purpose: only a change may correct it
    T_Hmi_item popup{};
    // Setting the value that is already stored succeeds but has no effect: no event, and no
    // recalculation of the on-time that was put out of step above.
    EXPECT_EQ(Hmi_Num_set_value(1, e_num_ph_cycle_time, num(e_num_ph_cycle_time), &popup), 0);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(num(e_num_ph_min_on_time), 99);

    // A real change from 720 to 730 is announced once, with both values.
    EXPECT_EQ(Hmi_Num_set_value(1, e_num_ph_setpoint, 730, &popup), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].event, e_event_num_modified);
    EXPECT_EQ(g_events[0].item, e_num_ph_setpoint);
    EXPECT_EQ(g_events[0].new_value, 730);
    EXPECT_EQ(g_events[0].old_value, 720);
    EXPECT_EQ(num(e_num_ph_setpoint), 730);

    // Refused: no store, no event, the pop-up named.
    EXPECT_EQ(Hmi_Num_set_value(1, e_num_ph_setpoint, 900, &popup), 3);
    EXPECT_EQ(popup.id, e_popup_value_too_large);
    EXPECT_EQ(g_events.size(), 1u);
    EXPECT_EQ(num(e_num_ph_setpoint), 730);
}

// Each row changes one number and looks at those that follow from it. A share of 80 % of a cycle
// of 60 gives an on-time of 48; an on-time of 33 in a cycle of 70 gives 47.14, kept as 47. A pool
// volume of 101 gives 51 normally and 152 for the light model, which are 50.5 and 151.5 rounded
// up. A volume of 1000 would give 1500 for the light model, beyond the limits, so the old 20
// stays.
TEST_F(HmiNumTest, DependentParametersFollow) {
    struct {
        const char* label;
        std::vector<T_pair> stored;
        // Options the fakes answer with; they choose between the pool volume formulas.
        std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> enums;
        T_Hmi_item_id id;
        s16_t value;
        std::vector<T_pair> expected;
    } const rows[] = {
        {"cycle time gives on-time", {{3010, 30}, {3241, 100}}, {}, e_num_ph_cycle_time, 60, {{3011, 60}}},
        {"share gives on-time", {{3026, 60}, {3242, 10}}, {}, e_num_cl_min_dos, 80, {{3027, 48}}},
        {"on-time gives share", {{3063, 60}, {3244, 10}, {3065, 10}}, {}, e_num_mv_min_on_time_cl, 30, {{3244, 50}}},
        {"on-time truncates toward zero", {{3042, 70}}, {}, e_num_br_min_on_time, 33, {{3243, 47}}},
        {"proportional range copied", {}, {}, e_num_ph_p_range, 200, {{3248, 200}}},
        {"new proportional range copied back", {}, {}, e_num_cl_p_range_new, 250, {{3022, 250}}},
        {"pool volume", {}, {}, e_num_pool_volume, 101, {{3097, 101}, {3084, 51}}},
        {"pool volume, light model", {}, {{e_enum_oxiverde_version, e_enum_val_oxiverde_light}}, e_num_pool_volume,
         101, {{3097, 101}, {3084, 152}}},
        {"derived value beyond its limits is skipped", {{3084, 20}}, {{e_enum_oxiverde_version, e_enum_val_oxiverde_light}},
         e_num_pool_volume, 1000, {{3097, 1000}, {3084, 20}}},
    };
    for (const auto& row : rows) {
        Hmi_Num_default_reset();
        for (const T_pair& p : row.stored) put(p.id, p.value);
        g_enum = row.enums;
        // Cleared after the preparation, so that the count below covers only the one call.
        g_events.clear();
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Num_set_value(1, row.id, row.value, &popup), 0) << row.label;
        for (const T_pair& p : row.expected) EXPECT_EQ(num(p.id), p.value) << row.label << ": " << p.id;
        EXPECT_EQ(g_events.size(), 1u) << row.label << ": derived values store no event";
    }
    T_Hmi_item popup{};
    // The subscriber has to have been called by the time the set call returns, as nothing waits in
    // between.
    ASSERT_EQ(Hmi_Num_set_value(1, e_num_serial_no, 4711, &popup), 0);
    EXPECT_EQ(g_serial_no, 4711);
}

// Amount and time are tied by time = amount * 60 / rate, and changing one recalculates the other.
TEST_F(HmiNumTest, PumpConfigurationKeepsAmountTimeAndRateTogether) {
    // Standard pump with a manually entered rate: the stored rate counts.
    g_enum = {{e_enum_ph_pump_type, e_enum_val_standard}, {e_enum_ph_hose_cfg, e_enum_val_manual_rate}};
    // Amount 20 at rate 15 gives 80 minutes. Amount 1 at rate 200 would give 0 and is raised to 1.
    // Amount 100 at rate 5 would take 1200 minutes; the time stops at 999 and the amount is worked
    // back to 999 * 5 / 60 = 83. A time of 999 at rate 15 would need 249; the amount stops at 100
    // and the time becomes 400.
    struct {
        const char* label;
        s16_t rate;
        T_Hmi_item_id id;  // amount or time set
        s16_t value;
        s16_t amount, time;  // afterwards
    } const rows[] = {
        {"amount gives time", 15, e_num_ph_manual_dos_amount, 20, 20, 80},
        {"time gives amount", 15, e_num_ph_manual_dostime, 60, 15, 60},
        {"time at least one minute", 200, e_num_ph_manual_dos_amount, 1, 1, 1},
        {"time beyond its maximum clamps, amount follows", 5, e_num_ph_manual_dos_amount, 100, 83, 999},
        {"amount beyond its maximum clamps, time follows", 15, e_num_ph_manual_dostime, 999, 100, 400},
    };
    for (const auto& row : rows) {
        Hmi_Num_default_reset();
        // Pump rates survive the reset, so each row has to put its own.
        put(e_num_ph_pump_rate, row.rate);
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Num_set_value(1, row.id, row.value, &popup), 0) << row.label;
        EXPECT_EQ(num(e_num_ph_manual_dos_amount), row.amount) << row.label;
        EXPECT_EQ(num(e_num_ph_manual_dostime), row.time) << row.label;
    }
    // A pump type nobody knows gives no rate: nothing is derived (and nothing divides by it).
    Hmi_Num_default_reset();
    g_enum.clear();
    // Remembered before the call, because the expected result is that the time does not move.
    s16_t time = num(e_num_ph_manual_dostime);
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Num_set_value(1, e_num_ph_manual_dos_amount, 50, &popup), 0);
    EXPECT_EQ(num(e_num_ph_manual_dostime), time);
}

// The module has to tell its own write of the dose time from one made by a caller. Only the latter
// turns the selected option into a free amount.
TEST_F(HmiNumTest, OxygenDoseTimeFromOutsideMakesTheDoseAFreeAmount) {
    g_enum = {{e_enum_o2_pump_type, e_enum_val_magnet}, {e_enum_o2_manual_dos_config, e_enum_val_x1}};
    T_Hmi_item popup{};
    // From the amount: the pump configuration writes the time itself, the option stays.
    ASSERT_EQ(Hmi_Num_set_value(1, e_num_o2_manual_dos_amount, 30, &popup), 0);
    // At a rate of 30, an amount of 30 takes 60 minutes. This write comes from within and must not
    // trigger the reaction to a changed time.
    EXPECT_EQ(num(e_num_o2_manual_dostime), 30 * 60 / 30);
    EXPECT_EQ(g_enum[e_enum_o2_manual_dos_config], e_enum_val_x1);
    // From outside: the amount follows and the option becomes the free amount.
    ASSERT_EQ(Hmi_Num_set_value(1, e_num_o2_manual_dostime, 20, &popup), 0);
    // Twenty minutes at a rate of 30 give an amount of 10.
    EXPECT_EQ(num(e_num_o2_manual_dos_amount), 20 * 30 / 60);
    EXPECT_EQ(g_enum[e_enum_o2_manual_dos_config], e_enum_val_manual_amount);
}

TEST_F(HmiNumTest, PumpRateByPumpTypeAndHose) {
    // Differs from the hose rates 9 and 44, so it shows whether the hose or the stored value was
    // used.
    put(e_num_ph_pump_rate, 42);
    // A standard pump takes its rate from the hose unless the hose option asks for the manual
    // rate; a magnet pump uses the stored rate without a hose option being set.
    struct {
        const char* label;
        std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> enums;
        s16_t rate;
        err_code_t rc;
    } const rows[] = {
        {"standard, 1 l hose", {{e_enum_ph_pump_type, e_enum_val_standard}, {e_enum_ph_hose_cfg, e_enum_val_1l}}, 9, 0},
        {"standard, 4.4 l hose", {{e_enum_ph_pump_type, e_enum_val_standard}, {e_enum_ph_hose_cfg, e_enum_val_4_4l}}, 44, 0},
        {"standard, manual rate", {{e_enum_ph_pump_type, e_enum_val_standard}, {e_enum_ph_hose_cfg, e_enum_val_manual_rate}}, 42, 0},
        {"magnet pump", {{e_enum_ph_pump_type, e_enum_val_magnet}}, 42, 0},
        {"unknown type leaves the output", {}, -1, 0},
    };
    for (const auto& row : rows) {
        g_enum = row.enums;
        // No row can yield -1 as a rate. For the unknown type it must survive, because the call
        // returns 0 even then and only the untouched output tells the caller that there is no
        // rate.
        s16_t rate = -1;
        EXPECT_EQ(Hmi_Num_get_pump_rate(e_num_ph_pump_rate, &rate), row.rc) << row.label;
        EXPECT_EQ(rate, row.rate) << row.label;
    }
    s16_t rate = 0;
    // A manual rate cannot be derived from the hose: the conversion reports 3, yet it still fills
    // the output with 15.
    EXPECT_EQ(Hmi_Num_hose_config_to_pump_rate(e_enum_val_manual_rate, &rate), 3);
    EXPECT_EQ(rate, 15);
    // The value itself follows the hose whenever the hose gives a rate.
    g_enum = {{e_enum_ph_hose_cfg, e_enum_val_1l}};
    // Only the hose is known here and the store still holds 42. The reported 9 has one decimal, so
    // it reads 0.9.
    u16_t decimals = 0;
    s16_t v = 0;
    EXPECT_EQ(Hmi_Num_get_value(e_num_ph_pump_rate, &v, &decimals), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(decimals, 1);
}

// The reported upper alarm depends on setpoint, lower alarm and current level. Levels 45 and 50
// give 50, which equals the setpoint 40 plus its distance of 10 from the lower alarm. Level 60
// gives 70, which lies 10 above the level.
TEST_F(HmiNumTest, SaltUpperAlarmIsDerived) {
    put(e_num_salt_setpoint, 40);
    put(e_num_salt_lower_al, 30);
    // A value that none of the rows expects, so a result read from the store would be noticed.
    put(e_num_salt_upper_al, 5);
    struct {
        s16_t level, expected;
    } const rows[] = {{45, 50}, {50, 50}, {60, 70}};
    for (const auto& row : rows) {
        // The level is a measured variable, not a parameter, and goes in through the variables'
        // own index.
        dataserver_set_num_var(e_num_salt_level - 4000, row.level);
        s16_t v = 0;
        u16_t decimals = 0;
        EXPECT_EQ(Hmi_Num_get_value(e_num_salt_upper_al, &v, &decimals), 0);
        EXPECT_EQ(v, row.expected) << "level " << row.level;
    }
}

TEST_F(HmiNumTest, NamesCarryTheirLiveText) {
    // Fetches a name and also checks the return code, so the lines below can look at the text
    // alone.
    auto name_of = [](T_Hmi_item_id id) {
        string_100_t name;
        EXPECT_EQ(Hmi_Num_get_name(id, name), 0);
        return std::string(name);
    };
    put(e_num_ph_p_range, 150);
    put(e_num_cl_p_range, 75);
    put(e_num_mv_p_range_cl, 100);
    // Both figures come from the same stored 150: one decimal gives 15.0 % and two decimals give
    // 1.50 pH.
    EXPECT_NE(name_of(e_num_ph_p_range).find("15.0% = 1.50pH"), std::string::npos) << name_of(e_num_ph_p_range);
    EXPECT_NE(name_of(e_num_mv_p_range_cl).find("10.0% = 100mV"), std::string::npos);
    EXPECT_EQ(name_of(e_num_ph_p_range).find('#'), std::string::npos);
    // The bromine twin shows the chlorine item's value.
    g_bromine = true;
    // The name is the bromine one, but the figure must come from the 75 stored under the chlorine
    // item.
    std::string bromine = name_of(e_num_cl_p_range);
    EXPECT_NE(bromine.find("Bromine"), std::string::npos) << bromine;
    EXPECT_NE(bromine.find("7.5% = 0.75mg/l"), std::string::npos) << bromine;
    // Temperatures end with the function of their input.
    g_enum = {{e_enum_t1_function, static_cast<E_Hmi_Enum_value_id>(7300)}};
    std::string t1 = name_of(e_num_t1);
    // The expected ending is 14 characters long. The length is tested first because substr would
    // throw on a start position beyond the end.
    EXPECT_TRUE(t1.size() > 14 && t1.substr(t1.size() - 14) == " (option 7300)") << t1;
    // A negative value keeps its sign in front of the whole number.
    Hmi_Num_set_check_min_max_override([](T_Hmi_item_id, s16_t) -> err_code_t { return 0; });
    // -5 lies outside the limits, so put() works only while the override accepts everything, and
    // the override is taken back at once. In -0.5 the whole part is 0, which has no sign of its
    // own, so the minus has to be written separately.
    put(e_num_ph_p_range, -5);
    Hmi_Num_set_check_min_max_override(nullptr);
    EXPECT_NE(name_of(e_num_ph_p_range).find("-0.5% = -0.05pH"), std::string::npos) << name_of(e_num_ph_p_range);

    string_100_t name;
    // On an id that is no item the functions return 3 and still leave a readable text with their
    // own name in the buffer, so a display has something to show.
    EXPECT_EQ(Hmi_Num_get_name(e_num_max, name), 3);
    EXPECT_STREQ(name, "Error (Hmi_Num_get_name)");
    string_1000_t help;
    EXPECT_EQ(Hmi_Num_get_help_page(0, e_num_var_max, 0, help), 3);
    EXPECT_STREQ(help, "Error (Hmi_Num_get_help_page)");
    // The help text carries live figures: the setpoint of 720 appears as 7.20.
    EXPECT_EQ(Hmi_Num_get_help_page(0, e_num_ph_setpoint, 0, help), 0);
    EXPECT_NE(std::string(help).find("7.20"), std::string::npos) << help;
}

// Both kinds fill the same descriptor. A parameter has an update cycle of 0 and a variable one of
// 1000 ms, and the end marker of the variables is refused.
TEST_F(HmiNumTest, DescriptorsOfParametersAndVariables) {
    T_Hmi_Num_descriptor d{};
    ASSERT_EQ(Hmi_Num_get_descriptor(e_num_ph_setpoint, &d), 0);
    EXPECT_EQ(d.this_.id, e_num_ph_setpoint);
    EXPECT_EQ(d.this_.class_, e_param_class_parameter);
    EXPECT_EQ(d.value, 720);
    EXPECT_EQ(d.min, 650);
    EXPECT_EQ(d.max, 850);
    EXPECT_EQ(d.decimals, 2);
    EXPECT_STREQ(d.unit_name, "pH");
    EXPECT_EQ(d.update_cycle_in_ms, 0u);
    ASSERT_EQ(Hmi_Num_get_descriptor(e_num_t1, &d), 0);
    EXPECT_EQ(d.this_.class_, e_param_class_variable);
    EXPECT_EQ(d.update_cycle_in_ms, 1000u);
    EXPECT_STREQ(d.unit_name, "°C");
    EXPECT_EQ(Hmi_Num_get_descriptor(e_num_var_max, &d), 3);
}

// The output of each query starts at, or still holds, something other than the expected answer in
// the cases that matter, so a function that forgets to write it is caught.
TEST_F(HmiNumTest, ValidityLevelsAndPopups) {
    boolean_t valid = TRUE;
    EXPECT_EQ(Hmi_Num_check_validity(0, e_num_ph_setpoint, &valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(Hmi_Num_check_validity(0, 3300, &valid), 0);
    EXPECT_FALSE(valid) << "placeholder rows are never valid";
    // With the conditions failing, the open menu decides: in the heating menu the heating setpoint
    // stays valid, while the solar setpoint does not.
    g_conditions_hold = false;
    g_menu = e_menu_heating;
    EXPECT_EQ(Hmi_Num_check_validity(0, e_num_heating_setpoint, &valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(Hmi_Num_check_validity(0, e_num_solar_setpoint, &valid), 0);
    EXPECT_FALSE(valid);

    // Through the registry's dispatch by kind.
    T_Hmi_item item{e_num_serial_no, e_item_type_num, e_param_class_parameter, 0};
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    EXPECT_EQ(Hmi_Items_get_user_level(&item, e_access_web, &level), 0);
    EXPECT_EQ(level, static_cast<E_Hmi_Enum_value_id>(7209));  // level 4
    T_Hmi_item_id popup = 0;
    EXPECT_EQ(Hmi_Items_get_popup_id(e_num_ph_basic_dos, &popup), 0);
    EXPECT_EQ(popup, e_popup_safety_basic_dos);
    // Variables have no pop-up. The output still holds the pop-up from the call before, so
    // e_no_item has to be written on the error path.
    EXPECT_EQ(Hmi_Num_get_popup_id(e_num_t1, &popup), 3);
    EXPECT_EQ(popup, e_no_item);
    boolean_t allowed = FALSE;
    EXPECT_EQ(Hmi_Items_check_access(e_num_ph_setpoint, e_access_web, &allowed), 0);
    EXPECT_TRUE(allowed);
    // Variables have no user level either; the level found above must be put back to level 0.
    EXPECT_EQ(Hmi_Num_get_user_level(e_num_t1, e_access_local, &level), 3);
    EXPECT_EQ(level, e_enum_val_user_level_0);
}

// The random number picks the offset from the default: for e_num_ph 0 gives -1, 30000 gives 0 and
// 60000 gives +1. The other rows show that the offset depends on the item.
TEST_F(HmiNumTest, SimulatedValuesJitterAroundTheDefault) {
    struct {
        T_Hmi_item_id id;
        int random;
        s16_t offset;  // from the row's first default
    } const rows[] = {
        {e_num_ph, 0, -1},       {e_num_ph, 30000, 0}, {e_num_ph, 60000, 1},
        {e_num_o2_dos_rate, 0, 0}, {e_num_t3, 30000, 50},
    };
    for (const auto& row : rows) {
        T_Hmi_Num_descriptor d{};
        ASSERT_EQ(Hmi_Num_get_descriptor(row.id, &d), 0);
        g_random = row.random;
        s16_t v = Hmi_Num_get_random_value(static_cast<u16_t>(row.id));
        EXPECT_EQ(v, d.default_value + row.offset) << row.id << " " << row.random;
        // The simulated value is not only returned but also written to the store, where it is read
        // like a measured one.
        s16_t stored = 0;
        dataserver_get_num_var(static_cast<s16_t>(row.id - 4000), &stored);
        EXPECT_EQ(stored, v);
    }
    // Parameters are not simulated; the call returns 0 for them.
    EXPECT_EQ(Hmi_Num_get_random_value(e_num_ph_setpoint), 0);
}

TEST_F(HmiNumTest, ResetKeepsPumpsAndVersionAndInitLoadsTheCard) {
    struct {
        T_Hmi_item_id id;
        s16_t value;
        // Whether the value must survive the reset or fall back to its default.
        bool kept;
    } const rows[] = {
        {e_num_ph_pump_rate, 44, true},         {e_num_o2_magnet_pump_rate, 77, true},
        {e_num_mv_pump_strokes_per_min, 100, true}, {e_num_previous_software_version, 123, true},
        {e_num_ph_setpoint, 700, false},        {e_num_al_cfg_power_on_delay, 9, false},
    };
    // All values are put before the single reset, so one call has to separate the kept ones from
    // the others.
    for (const auto& row : rows) put(row.id, row.value);
    EXPECT_EQ(Hmi_Num_default_reset(), 0);
    for (const auto& row : rows) {
        T_Hmi_Num_descriptor d{};
        Hmi_Num_get_descriptor(row.id, &d);
        EXPECT_EQ(num(row.id), row.kept ? row.value : d.default_value) << row.id;
    }
    // The reset wrote the card: a start reads its values back over the defaults.
    put(e_num_ph_setpoint, 710);
    // Writes 710 to the card. The 730 put next exists only in RAM, so reading 710 after the start
    // proves that it came from the file.
    ASSERT_EQ(dataserver_default_reset_save_num(), 0);
    put(e_num_ph_setpoint, 730);
    EXPECT_EQ(Hmi_Num_init(), 0);
    EXPECT_EQ(num(e_num_ph_setpoint), 710);
    EXPECT_EQ(num(e_num_ph_pump_rate), 44);
    // Neither file loads: the defaults stay and the start reports it.
    dataserver_wait_saves();
    // Both files have to go, since the backup could otherwise be loaded in place of the first. The
    // wait before this keeps a late save from bringing them back.
    fs::remove(root / "media/mmcp3/syscfg/num.dat");
    fs::remove(root / "media/mmcp3/syscfg/num.bak");
    EXPECT_EQ(Hmi_Num_init(), 255);
    EXPECT_EQ(num(e_num_ph_setpoint), 720);
}

}  // namespace
