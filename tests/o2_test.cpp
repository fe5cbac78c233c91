// The active-oxygen plan without a link: the items are the real generated ones in the value
// store, the clock and the millisecond tick are stepped by hand, the relay is read from the
// I/O layer's held commands, and the plan files are real files under a temporary board root.
// The alarm model, the event log and the session events are replaced at link time by the
// doubles below, which this executable defines instead of the modules' own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "iop_if.h"
#include "o2_if.h"
#include "pump_if.h"
#include "rtc_if.h"
#include "timer_if.h"

namespace {

struct T_event {
    s32_t id;
    s16_t item, p1, p2;
};
bool operator==(const T_event& a, const T_event& b) {
    return a.id == b.id && a.item == b.item && a.p1 == b.p1 && a.p2 == b.p2;
}
std::ostream& operator<<(std::ostream& out, const T_event& e) {
    return out << "{" << e.id << " item " << e.item << ": " << e.p1 << ", " << e.p2 << "}";
}

struct T_fake {
    std::set<T_Hmi_item_id> active, displayed;
    bool flow_alarm = false, blocker = false;
    std::vector<T_event> events; // the oxygen events only
    std::vector<s16_t> session_events;
};
T_fake s_fake;

int64_t s_wall_ms = 0; // system time (UTC) in ms
u32_t s_tick = 0;

} // namespace

// ---- Link-time doubles ----------------------------------------------------------------

err_code_t eventlog_store_event(s16_t, T_Hmi_item_id event_id, boolean_t, boolean_t, T_Hmi_item_id item_id_1,
                                T_Hmi_item_id, T_Hmi_item_id, T_Hmi_item_id, T_Hmi_item_id, s16_t param_1,
                                s16_t param_2, s16_t, s16_t, s16_t, b32_t, b32_t, b32_t, b32_t, b32_t,
                                const date_time_t*) {
    if (event_id >= e_event_o2_main_dosage_started && event_id <= e_event_o2_t2) {
        s_fake.events.push_back({event_id, item_id_1, param_1, param_2});
    }
    return e_err_ok;
}
boolean_t alarm_isActive(T_Hmi_item_id id) {
    return s_fake.active.count(id) ? TRUE : FALSE;
}
err_code_t alarm_isDisplayed(T_Hmi_item_id id, boolean_t* p_displayed) {
    *p_displayed = s_fake.displayed.count(id) ? TRUE : FALSE;
    return e_err_ok;
}
boolean_t alarm_flowAlarm() {
    return s_fake.flow_alarm ? TRUE : FALSE;
}
void alarm_quitDelay() {}
void Hmi_Session_set_event(E_Hmi_Session_event event) {
    s_fake.session_events.push_back(static_cast<s16_t>(event));
}
boolean_t Hmi_Session_init_sequence_active() {
    return FALSE;
}
boolean_t pump_blocks_dosing() {
    return s_fake.blocker ? TRUE : FALSE;
}

namespace {

constexpr s16_t ANY = -32767; // a parameter the row does not fix
constexpr int64_t STEP_MS = 5000;
constexpr int64_t MIN_MS = 60000, HOUR_MS = 60 * MIN_MS;

int64_t wall_of(const char* when) {
    struct tm t = {};
    sscanf(when, "%d-%d-%d %d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

void set_clock(const char* when) {
    s_wall_ms = wall_of(when);
    rtc_main();
}

bool relay_on() {
    T_iop_d_out record{};
    iop_d_out_get_status(e_iop_d_out_rel_disinf, &record);
    return record.main_mode == e_val_mode_on;
}

// The control rounds of step ms each until the clock reaches until (or for ms); the time the
// relay was on in between.
int64_t run_for(int64_t ms, int64_t step = STEP_MS) {
    int64_t on = 0;
    for (int64_t done = 0; done < ms; done += step) {
        if (relay_on()) {
            on += step;
        }
        s_wall_ms += step;
        s_tick += static_cast<u32_t>(step);
        rtc_main();
        timer_main();
        o2_100ms(static_cast<s16_t>(step));
    }
    return on;
}
int64_t run_until(const char* when, int64_t step = STEP_MS) {
    return run_for(wall_of(when) - s_wall_ms, step);
}

void set_num(T_Hmi_item_id id, s16_t value) {
    ASSERT_EQ(dataserver_set_value(id, value), e_err_ok) << id << " := " << value;
}
void set_opt(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id << " := " << value;
}
E_Hmi_Enum_value_id opt(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id value = e_enum_val_min;
    Hmi_Enum_get_value_id(id, &value);
    return value;
}
void set_addon_days(std::initializer_list<E_Hmi_Enum_value_id> days) {
    E_Hmi_Enum_type_id type{};
    ASSERT_EQ(enum_get_type(e_enum_o2_addon_days, &type), e_err_ok);
    b32_t bits = 0;
    for (E_Hmi_Enum_value_id day : days) {
        b32_t bit = 0;
        ASSERT_EQ(enum_type_value_id_to_bitmask(type, day, &bit), e_err_ok);
        bits |= bit;
    }
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_o2_addon_days, bits, &popup), e_err_ok);
}

int count(s32_t id) {
    int n = 0;
    for (const T_event& e : s_fake.events) {
        n += e.id == id;
    }
    return n;
}

std::string o2_file(const char* name) {
    return std::string(getenv("CORVANTA_ROOT")) + "/media/mmcp3/o2/" + name;
}

class O2 : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
        rtc_set_time_source([] { return static_cast<time_t>(s_wall_ms / 1000); });
        timer_set_tick_source([] { return s_tick; });
    }
    static void TearDownTestSuite() {
        timer_set_tick_source(nullptr);
        rtc_set_time_source(nullptr);
        dataserver_wait_saves();
        delete root_;
    }
    // A controller set up for active oxygen from Thursday 7 January 2027, 00:00, with no plan
    // files: dosing day Friday, 2.0 l at 3.0 l/h, compensation normal, no short dose.
    void SetUp() override {
        std::filesystem::remove_all(root_->path() + "/media/mmcp3/o2");
        s_fake = T_fake{};
        set_opt(e_enum_o2_op_mode, e_enum_val_auto);
        set_opt(e_enum_o2_on_off, e_enum_val_on);
        set_opt(e_enum_o2_pump_type, e_enum_val_standard);
        set_opt(e_enum_o2_hose_cfg, e_enum_val_manual_rate);
        set_num(e_num_o2_pump_rate, 30);
        set_num(e_num_o2_amount, 20);
        set_num(e_num_o2_start_time, 0);
        set_num(e_num_o2_end_time, 24);
        set_opt(e_enum_o2_t_comp, e_enum_val_normal);
        set_opt(e_enum_o2_6s_dos, e_enum_val_inactive);
        set_opt(e_enum_o2_dos_day, e_enum_val_friday);
        set_addon_days({});
        set_num(e_num_o2_is_planned, 0);
        set_num(e_num_t1, 250);
        d_out_clear(e_iop_d_out_rel_disinf);
        set_clock("2027-01-07 00:00");
        timer_reset();
        o2_init();
    }
    // The controller starts again: the I/O controller has switched its outputs off, and the
    // module's memory is gone but for its files and the stored settings.
    static void restart() {
        timer_reset();
        d_out_clear(e_iop_d_out_rel_disinf);
        o2_init();
    }
    static T_test_root* root_;
};
T_test_root* O2::root_ = nullptr;

// ---- The rules ------------------------------------------------------------------------

TEST(O2Rules, TemperatureFactorsAtTheEdgesOfTheirRanges) {
    struct Row {
        s16_t t;
        s16_t main_normal, refresh_normal, refresh_high;
    };
    // Worked by hand from the factor tables (integer division towards zero).
    const Row rows[] = {
        {-50, 100, 0, 0},   {239, 100, 0, 0},   {240, 100, 10, 20}, {241, 101, 10, 20}, {250, 106, 10, 20},
        {251, 106, 10, 20}, {259, 110, 10, 20}, {260, 110, 20, 40}, {279, 119, 20, 40}, {280, 120, 30, 60},
        {281, 121, 30, 60}, {290, 128, 30, 60}, {291, 129, 30, 60}, {299, 139, 30, 60}, {300, 140, 40, 80},
        {301, 142, 40, 80}, {310, 157, 40, 80}, {311, 159, 40, 80}, {320, 177, 40, 80}, {321, 200, 40, 80},
        {400, 200, 40, 80},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(o2_main_factor(r.t, e_enum_val_normal), r.main_normal) << r.t;
        EXPECT_EQ(o2_main_factor(r.t, e_enum_val_high), r.main_normal) << r.t;
        EXPECT_EQ(o2_main_factor(r.t, e_enum_val_off), 100) << r.t;
        EXPECT_EQ(o2_refresh_factor(r.t, e_enum_val_normal), r.refresh_normal) << r.t;
        EXPECT_EQ(o2_refresh_factor(r.t, e_enum_val_high), r.refresh_high) << r.t;
        EXPECT_EQ(o2_refresh_factor(r.t, e_enum_val_off), 0) << r.t;
    }
}

TEST(O2Rules, AmountsAndRunTimesStayInRange) {
    EXPECT_EQ(o2_scaled_amount(20, 140), 28);
    EXPECT_EQ(o2_scaled_amount(25, 10), 3); // rounded: 2.5 -> 3
    EXPECT_EQ(o2_scaled_amount(999, 200), 1998);
    EXPECT_EQ(o2_scaled_amount(32767, 200), 32767);
    EXPECT_EQ(o2_run_time_ms(20, 30), 2400000);
    // 199.8 l at 0.1 l/h: 7192.8 days, more than 32 bits of ms hold.
    EXPECT_EQ(o2_run_time_ms(1998, 1), INT32_MAX);
    EXPECT_EQ(o2_run_time_ms(1998, 200), 35964000);
    EXPECT_EQ(o2_run_time_ms(20, 0), -1);
    EXPECT_EQ(o2_run_time_ms(0, 30), 0);
}

TEST(O2Rules, PlanDatesFromTheDayAndTheDosingWeekday) {
    struct Row {
        const char* label;
        date_t today;
        s16_t dos_day; // 0 = Monday
        date_t main, dos1, dos2, next;
    };
    const Row rows[] = {
        {"Friday on a Friday: today", {1, 1, 2027}, 4, {1, 1, 2027}, {3, 1, 2027}, {5, 1, 2027}, {8, 1, 2027}},
        {"Friday on a Thursday", {7, 1, 2027}, 4, {8, 1, 2027}, {10, 1, 2027}, {12, 1, 2027}, {15, 1, 2027}},
        {"Friday on a Saturday: next week", {2, 1, 2027}, 4, {8, 1, 2027}, {10, 1, 2027}, {12, 1, 2027},
         {15, 1, 2027}},
        {"across the year's end", {30, 12, 2026}, 4, {1, 1, 2027}, {3, 1, 2027}, {5, 1, 2027}, {8, 1, 2027}},
        {"across a leap February", {27, 2, 2028}, 0, {28, 2, 2028}, {1, 3, 2028}, {3, 3, 2028}, {6, 3, 2028}},
        {"Sunday on a Sunday", {27, 12, 2026}, 6, {27, 12, 2026}, {29, 12, 2026}, {31, 12, 2026}, {3, 1, 2027}},
    };
    auto same = [](const date_time_t& dt, date_t d, u16_t h) {
        return dt.date.d == d.d && dt.date.m == d.m && dt.date.y == d.y && dt.time.h == h && dt.time.min == 0 &&
               dt.time.s == 0;
    };
    for (const Row& r : rows) {
        T_o2_plan p{};
        o2_make_plan(r.today, r.dos_day, &p);
        EXPECT_TRUE(same(p.main, r.main, 0)) << r.label;
        EXPECT_TRUE(same(p.dos1, r.dos1, 8)) << r.label;
        EXPECT_TRUE(same(p.dos2, r.dos2, 16)) << r.label;
        EXPECT_TRUE(same(p.next_planning, r.next, 0)) << r.label;
    }
}

TEST(O2Rules, RecordBytesAreLittleEndianInTheirFileLayout) {
    T_o2_controlSet s{};
    s.remainingTime = 0x01020304;
    s.validMarker = O2_VALID_MARKER;
    s.totalAmount = 28;
    s.manualDosMode = 1;
    s.eventStarted = e_event_o2_main_dosage_started;
    s.thirdOfWeek = 2;
    s.temp = -5;
    s.dosageActive = TRUE;
    s.manual = FALSE;
    s.dosageStoredToEventLog = TRUE;
    s.dayOfLastAddonDosage = 0x20;
    const u8_t want[O2_SET_FILE_SIZE] = {4,  3, 2, 1, 0x34, 0x12, 28, 0, 1, 0, 0, 0, 0xe0, 0x32, 0, 0, 2, 0,
                                         0xfb, 0xff, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x20, 0, 0, 0};
    u8_t bytes[O2_SET_FILE_SIZE];
    o2_encode_set(&s, bytes);
    EXPECT_EQ(std::vector<u8_t>(bytes, bytes + sizeof bytes), std::vector<u8_t>(want, want + sizeof want));
    T_o2_controlSet back{};
    o2_decode_set(bytes, &back);
    EXPECT_EQ(back.remainingTime, s.remainingTime);
    EXPECT_EQ(back.temp, -5);
    EXPECT_EQ(back.eventStarted, s.eventStarted);
    EXPECT_EQ(back.dayOfLastAddonDosage, 0x20);

    T_o2_averageTemperature t{{1000, -1, 0, 70000}, {4, 1, 0, 280}, O2_VALID_MARKER, 59};
    u8_t tb[O2_TEMP_FILE_SIZE];
    o2_encode_temperature(&t, tb);
    EXPECT_EQ(tb[0], 0xe8);
    EXPECT_EQ(tb[4], 0xff);
    EXPECT_EQ(tb[14], 0x01); // 70000 = 0x11170
    EXPECT_EQ(tb[16], 4);
    EXPECT_EQ(tb[22], 0x18); // 280
    EXPECT_EQ(tb[24], 0x34);
    EXPECT_EQ(tb[26], 59);
    T_o2_averageTemperature tback{};
    o2_decode_temperature(tb, &tback);
    EXPECT_EQ(tback.t[3], 70000);
    EXPECT_EQ(tback.tCount[3], 280);

    T_o2_plan p{};
    o2_make_plan({1, 1, 2027}, 4, &p);
    u8_t pb[O2_PLAN_FILE_SIZE];
    o2_encode_plan(&p, pb);
    EXPECT_EQ(std::vector<u8_t>(pb + 14, pb + 28),
              (std::vector<u8_t>{3, 0, 1, 0, 0xeb, 0x07, 8, 0, 0, 0, 0, 0, 6, 0})); // Sunday 3.1.2027 08:00
}

// ---- A week of dosing ---------------------------------------------------------------------

// The plan over a week and the first day of the next, each row a stretch of time at one pool
// temperature: what the event log gets and how long the pump runs in it. Made on a Thursday
// with Friday the dosing day; an add-on dosage of 0.2 l on Saturdays at 10:00.
TEST_F(O2, AWeekOfDosingFollowsThePoolTemperature) {
    set_addon_days({e_enum_val_saturday});
    set_num(e_num_o2_addon_amount, 2);
    struct Row {
        const char* label;
        s16_t t1;
        const char* until;
        std::vector<T_event> events;
        int64_t pump_ms;
    };
    const s16_t none = e_no_item;
    const Row rows[] = {
        {"Thursday at 30.0 °C: nothing planned before Friday", 300, "2027-01-07 23:59", {}, 0},
        {"main dosage at a week average of 30.0 °C (140 %), the add-on on Saturday, refresh 1 at a "
         "third average of 25.0 °C (10 %)",
         250,
         "2027-01-10 10:00",
         {{e_event_o2_t_week, none, 300, 0},
          {e_event_o2_main_dosage_started, none, 0, 28},
          {e_event_o2_main_dosage_started + 3, none, 28, 28},
          {e_event_o2_addon_dosage_started, none, 0, 2},
          {e_event_o2_addon_dosage_started + 3, none, 2, 2},
          {e_event_o2_t1, none, 250, 0},
          {e_event_o2_dosage_1_started, none, 0, 2},
          {e_event_o2_dosage_1_started + 3, none, 2, 2}},
         56 * MIN_MS + 4 * MIN_MS + 4 * MIN_MS},
        {"refresh 2 at a third average of 23.9 °C: omitted", 239, "2027-01-12 18:00",
         {{e_event_o2_t2, none, 239, 0}, {e_event_o2_dosage_2_omitted, none, 0, 0}}, 0},
        {"the new week, the main dosage at a week average below 24.0 °C (100 %)", 210, "2027-01-15 12:00",
         {{e_event_o2_t_week, none, ANY, 0},
          {e_event_o2_main_dosage_started, none, 0, 20},
          {e_event_o2_main_dosage_started + 3, none, 20, 20}},
         40 * MIN_MS},
    };
    for (const Row& r : rows) {
        s_fake.events.clear();
        set_num(e_num_t1, r.t1);
        const int64_t on = run_until(r.until);
        EXPECT_NEAR(on, r.pump_ms, 3 * STEP_MS * static_cast<int64_t>(r.events.size() / 2 + 1)) << r.label;
        ASSERT_EQ(s_fake.events.size(), r.events.size()) << r.label;
        for (size_t k = 0; k < r.events.size(); k++) {
            T_event want = r.events[k];
            if (want.p1 == ANY) {
                want.p1 = s_fake.events[k].p1;
            }
            EXPECT_EQ(s_fake.events[k], want) << r.label << ", event " << k;
        }
    }
    // Re-planned at the start of the week: the next main dosage is a week on.
    T_o2_plan p{};
    o2_get_plan(&p);
    EXPECT_EQ(p.main.date.d, 22);
    EXPECT_EQ(p.next_planning.date.d, 22);
    EXPECT_FALSE(relay_on());
}

// While a dosage runs, its values are published; after it, the amount of the setting again.
TEST_F(O2, LiveValuesOfARunningDosage) {
    set_opt(e_enum_o2_t_comp, e_enum_val_off);
    run_until("2027-01-07 23:59");
    run_until("2027-01-08 00:20", 1000); // 20 of 40 minutes
    s16_t total = 0, rest = 0, dosed = 0, minutes = 0, rate = 0;
    dataserver_get_value(e_num_o2_current_dos_total, &total);
    dataserver_get_value(e_num_o2_current_dos_rest, &rest);
    dataserver_get_value(e_num_o2_dosed_amount, &dosed);
    dataserver_get_value(e_num_o2_remaining_time, &minutes);
    dataserver_get_value(e_num_o2_dos_rate, &rate);
    EXPECT_EQ(total, 20);
    EXPECT_EQ(dosed, 10); // 1.0 l after 1,200,000 ms at 3.0 l/h
    EXPECT_EQ(rest, 10);
    EXPECT_EQ(minutes, 20); // 1,199,000 ms, rounded up
    EXPECT_EQ(rate, 100);
    EXPECT_EQ(o2_getCurrentValue(), 10);
    EXPECT_EQ(opt(e_enum_o2_pump_on), e_enum_val_on);
    EXPECT_EQ(opt(e_enum_o2_op_status), e_enum_val_dosing);
    run_until("2027-01-08 01:00", 1000);
    dataserver_get_value(e_num_o2_dosed_amount, &dosed);
    EXPECT_EQ(dosed, 20); // the setting again
    EXPECT_EQ(o2_getCurrentValue(), 0);
    EXPECT_EQ(opt(e_enum_o2_pump_on), e_enum_val_off);
}

// ---- Restarts -------------------------------------------------------------------------------

// A restart at any moment of a running main dosage neither skips what is left nor doses it
// again: the pump runs for the planned time in all, give or take the 30 s between two saves,
// and the week's main dosage starts once.
TEST_F(O2, ARestartMidDoseDosesWhatIsLeftOnce) {
    struct Row {
        const char* label;
        int64_t restart_after_ms;
        int continued;
    };
    const Row rows[] = {
        {"10 s into the dosage", 10000, 1},
        {"half way", 20 * MIN_MS + 15000, 1},
        {"10 s before its end", 40 * MIN_MS - 10000, 1},
        {"after it completed", 50 * MIN_MS, 0},
    };
    constexpr int64_t planned = 40 * MIN_MS, step = 1000;
    for (const Row& r : rows) {
        SetUp();
        set_opt(e_enum_o2_t_comp, e_enum_val_off);
        int64_t on = run_until("2027-01-08 00:00", step);
        on += run_for(r.restart_after_ms, step);
        restart();
        on += run_until("2027-01-08 03:00", step);
        EXPECT_GE(on, planned - 2 * step) << r.label; // nothing lost
        EXPECT_LE(on, planned + 30000 + 2 * step) << r.label; // at most the unsaved 30 s again
        EXPECT_EQ(count(e_event_o2_main_dosage_started), 1) << r.label;
        EXPECT_EQ(count(e_event_o2_main_dosage_started + 3), 1) << r.label;
        EXPECT_EQ(count(e_event_o2_main_dosage_started + 4), r.continued) << r.label;
        EXPECT_FALSE(o2_get_control_set()->dosageActive) << r.label;
    }
}

// What a restart finds in the state file decides whether a dosage continues.
TEST_F(O2, ARestartTakesOnlyAWholeValidStateFile) {
    struct Row {
        const char* label;
        void (*spoil)(const std::string& path);
        bool continues;
    };
    const Row rows[] = {
        {"the file as written", [](const std::string&) {}, true},
        {"no file", [](const std::string& p) { std::filesystem::remove(p); }, false},
        {"a byte short", [](const std::string& p) { std::filesystem::resize_file(p, O2_SET_FILE_SIZE - 1); }, false},
        {"a byte more", [](const std::string& p) { std::ofstream(p, std::ios::app) << 'x'; }, false},
        {"no valid marker",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4);
             f.put(0);
         },
         false},
        {"time left but no dosage active",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(20);
             f.put(0);
         },
         false},
    };
    for (const Row& r : rows) {
        SetUp();
        run_until("2027-01-07 23:59");
        run_until("2027-01-08 00:10", 1000);
        ASSERT_TRUE(o2_get_control_set()->dosageActive) << r.label;
        r.spoil(o2_file("o2s.dat"));
        restart();
        EXPECT_EQ(o2_get_control_set()->dosageActive == TRUE, r.continues) << r.label;
        run_until("2027-01-08 00:11", 1000);
        EXPECT_EQ(relay_on(), r.continues) << r.label;
        // The plan file is kept either way: the week's main dosage does not start again.
        EXPECT_EQ(count(e_event_o2_main_dosage_started), 1) << r.label;
    }
}

// ---- Re-planning --------------------------------------------------------------------------

TEST_F(O2, ReplanningOnTheDosingDayDosesTheMainAmountOnce) {
    set_clock("2027-01-08 06:00"); // Friday
    set_num(e_num_o2_is_planned, 0);
    o2_init(); // a first plan on the dosing day: today's main dosage is due
    run_for(HOUR_MS);
    EXPECT_EQ(count(e_event_o2_main_dosage_started), 1);
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 3), 1);
    // Setting the date or choosing the day again re-plans.
    ASSERT_EQ(o2_planDosage(FALSE), e_err_ok);
    set_opt(e_enum_o2_dos_day, e_enum_val_friday);
    run_for(HOUR_MS);
    EXPECT_EQ(count(e_event_o2_main_dosage_started), 1);
    T_o2_plan p{};
    o2_get_plan(&p);
    EXPECT_EQ(p.main.date.d, 15);
    EXPECT_EQ(p.dos1.date.d, 10);
    // The plan is shown through its items and marked as made.
    date_t shown{};
    clock_time_t at{};
    ASSERT_EQ(dataserver_get_date(e_date_o2_main_date, &shown), e_err_ok);
    ASSERT_EQ(dataserver_get_time(e_time_o2_dos2_time, &at), e_err_ok);
    EXPECT_EQ(shown.d, 15);
    EXPECT_EQ(at.h, 16);
    s16_t planned = 0;
    dataserver_get_value(e_num_o2_is_planned, &planned);
    EXPECT_EQ(planned, O2_PLANNED);
    EXPECT_TRUE(std::filesystem::exists(o2_file("o2p.dat")));
    EXPECT_FALSE(std::filesystem::exists(o2_file("o2p_tmp.dat")));
}

// ---- Blocks, manual dosing and the pump test ----------------------------------------------------

TEST_F(O2, AFlowAlarmBlocksTheDosageOnceAndItContinuesAfter) {
    set_opt(e_enum_o2_t_comp, e_enum_val_off);
    set_opt(e_enum_al_cfg_quitt_flow_bk, e_enum_val_auto); // no hard block
    set_opt(e_enum_al_cfg_quitt_flow_verido, e_enum_val_auto);
    int64_t on = run_until("2027-01-07 23:59");
    on += run_until("2027-01-08 00:10", 1000);
    s_fake.displayed = {e_msg_al_flow};
    on += run_for(5 * MIN_MS, 1000);
    EXPECT_FALSE(relay_on());
    EXPECT_EQ(opt(e_enum_o2_op_status), e_enum_val_flow);
    // The flow is back and the start delay runs: no second blocked event.
    s_fake.displayed = {e_msg_al_delay};
    on += run_for(5 * MIN_MS, 1000);
    EXPECT_FALSE(relay_on());
    s_fake.displayed = {};
    on += run_until("2027-01-08 02:00", 1000);
    EXPECT_NEAR(on, 40 * MIN_MS, 3000);
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 1), 1);
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 4), 1);
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 3), 1);
    ASSERT_GE(s_fake.events.size(), 3u); // the temperature, the start, the block
    EXPECT_EQ(s_fake.events[2], (T_event{e_event_o2_main_dosage_started + 1, e_msg_al_flow_short, 5, 20}));
}

TEST_F(O2, APumpTestDuringABlockedDosageLeavesItToContinue) {
    set_opt(e_enum_o2_t_comp, e_enum_val_off);
    set_num(e_num_o2_pump_test_time, 2);
    run_until("2027-01-07 23:59");
    run_until("2027-01-08 00:10", 1000);
    set_opt(e_enum_o2_op_mode, e_enum_val_off); // the planned dosage waits
    run_for(MIN_MS, 1000);
    const s32_t left = o2_get_control_set()->remainingTime;
    ASSERT_FALSE(relay_on());
    ASSERT_EQ(o2_pumpTest(), e_err_ok);
    EXPECT_NEAR(run_for(3 * MIN_MS, 1000), 2 * MIN_MS, 2000);
    EXPECT_EQ(o2_get_control_set()->remainingTime, left);
    EXPECT_TRUE(o2_get_control_set()->dosageActive);
    EXPECT_FALSE(o2_get_control_set()->manual);
    set_opt(e_enum_o2_op_mode, e_enum_val_auto);
    EXPECT_NEAR(run_until("2027-01-08 02:00", 1000), left, 2000);
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 3), 1);
}

TEST_F(O2, AManualDosageTakesOverAPlannedOne) {
    set_opt(e_enum_o2_t_comp, e_enum_val_off);
    set_opt(e_enum_o2_manual_dos_config, e_enum_val_x2);
    run_until("2027-01-07 23:59");
    run_until("2027-01-08 00:10", 1000);
    ASSERT_EQ(o2_manualDosage(), e_err_ok);
    EXPECT_EQ(opt(e_enum_o2_current_dos_dir), e_enum_val_dman);
    // 4.0 l at 3.0 l/h
    EXPECT_NEAR(run_until("2027-01-08 03:00", 1000), 80 * MIN_MS, 2000);
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 2), 1); // the planned one stopped
    EXPECT_EQ(count(e_event_o2_manual_dosage_started), 1);
    EXPECT_EQ(count(e_event_o2_manual_dosage_started + 3), 1);
    EXPECT_EQ(s_fake.session_events, std::vector<s16_t>{e_hmi_event_stop_man_dos_o2});
    EXPECT_EQ(opt(e_enum_o2_current_dos_dir), e_enum_val_do2);
}

// A main amount of 0.0 l completes at once and leaves the way free for the next dosage.
TEST_F(O2, ADosageOfNothingCompletes) {
    set_num(e_num_o2_amount, 0);
    set_addon_days({e_enum_val_friday});
    run_until("2027-01-08 12:00");
    EXPECT_EQ(count(e_event_o2_main_dosage_started + 3), 1);
    EXPECT_EQ(count(e_event_o2_addon_dosage_started), 1);
    EXPECT_EQ(count(e_event_o2_addon_dosage_started + 3), 1);
    EXPECT_FALSE(o2_get_control_set()->dosageActive);
}

// The short dose: 6 s every 12 hours, none on top of a running dosage.
TEST_F(O2, TheShortDoseRunsSixSecondsEveryTwelveHours) {
    set_opt(e_enum_o2_6s_dos, e_enum_val_active);
    set_opt(e_enum_o2_manual_dos_config, e_enum_val_x1);
    set_opt(e_enum_o2_dos_day, e_enum_val_sunday); // no planned dosage in the way
    set_clock("2027-01-07 05:00");
    restart();
    EXPECT_NEAR(run_for(HOUR_MS, 1000), 6000, 1000); // at once, then 12 h later
    EXPECT_EQ(run_until("2027-01-07 16:59"), 0);
    EXPECT_NEAR(run_until("2027-01-07 17:30", 1000), 6000, 1000);
    EXPECT_EQ(run_until("2027-01-08 04:59"), 0);
    // A manual dosage from 04:59 to 05:39 covers the short dose of 05:00.
    ASSERT_EQ(o2_manualDosage(), e_err_ok);
    EXPECT_NEAR(run_until("2027-01-08 06:00", 1000), 40 * MIN_MS, 2000);
}

} // namespace
