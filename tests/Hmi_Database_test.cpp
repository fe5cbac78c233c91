// The measurement datalog against real librrd files in a board root, over a stepped clock;
// the rrdtool command is the independent reader of what was written.
#include <gtest/gtest.h>

#include <rrd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Hmi_Database_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "rtc_if.h"

namespace fs = std::filesystem;

namespace {

time_t s_now = 0;
time_t stepped_clock() {
    return s_now;
}

// Midnight UTC, well inside the 64-bit range the controller must handle after 2038 too.
constexpr time_t c_t0 = 1800000000 - 1800000000 % 86400;
constexpr time_t c_after_2038 = 2200000000 - 2200000000 % 86400;
constexpr time_t c_day = 86400;

std::string run(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (f == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    pclose(f);
    return out;
}

struct T_row {
    time_t ts;
    std::vector<double> values;
};

// "rrdtool fetch": the rows as the command prints them.
std::vector<T_row> rrdtool_fetch(const std::string& file, const char* cf, time_t start, time_t end) {
    std::istringstream in(run("rrdtool fetch '" + file + "' " + cf + " -s " + std::to_string(start) + " -e " +
                              std::to_string(end) + " 2>&1"));
    std::vector<T_row> rows;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon) {
            continue;
        }
        T_row r{std::stol(line.substr(0, colon)), {}};
        std::istringstream values(line.substr(colon + 1));
        for (std::string v; values >> v;) {
            r.values.push_back(v.find("nan") != std::string::npos ? NAN : std::stod(v));
        }
        rows.push_back(r);
    }
    return rows;
}

std::map<std::string, std::string> rrdtool_info(const std::string& file) {
    std::istringstream in(run("rrdtool info '" + file + "' 2>/dev/null"));
    std::map<std::string, std::string> info;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) {
            info[line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    return info;
}

time_t rrdtool_last(const std::string& file) {
    const std::string out = run("rrdtool last '" + file + "' 2>/dev/null");
    return out.empty() || !isdigit(static_cast<unsigned char>(out[0])) ? -1 : std::stol(out);
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-6;
}

// The value every sample at t carries: one per minute, never repeating within a week.
double value_at(time_t t) {
    return static_cast<double>((t / 60) % 20000) / 10.0;
}

class HmiDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root.path() + "/media/mmcp3/syscfg");
        rtc_set_time_source(stepped_clock);
        rtc_load_offsets();
        s_now = c_t0;
    }
    void TearDown() override { rtc_set_time_source(nullptr); }

    std::string card(const char* kind, s32_t id = e_num_ph, const char* ext = ".rrd") const {
        return root.path() + "/media/mmcp3/db/db_" + kind + std::to_string(id) + ext;
    }
    std::string ram(const char* kind, s32_t id = e_num_ph) const {
        return root.path() + "/tmp/db/db_" + kind + std::to_string(id) + ".tmp";
    }

    // Samples every 60 s from..to (exclusive) and stores every 15 minutes, as the thread does.
    void fill(time_t from, time_t to, s32_t id = e_num_ph) {
        for (s_now = from; s_now < to; s_now += 60) {
            ASSERT_EQ(hmi_db_update(id, s_now, value_at(s_now), 1.5, 0, 0, 6.8, 7.6, 1), e_err_ok) << s_now;
            if (s_now % 900 == 0) {
                hmi_db_store(id, s_now);
            }
        }
        s_now = to;
    }

    // The card pair written directly with the samples' values, every 60 s from..to: the
    // older part of a week, which the real path would take minutes to write.
    void fill_card(time_t from, time_t to, s32_t id = e_num_ph) {
        for (const char* kind : {"v", "p"}) {
            std::vector<std::string> lines;
            for (time_t t = from; t <= to; t += 60) {
                lines.push_back(std::to_string(t) + ":" + std::to_string(value_at(t)) +
                                (kind[0] == 'v' ? ":1.5:0" : ":6.8:7.6:1"));
            }
            std::vector<const char*> argv;
            for (const std::string& l : lines) {
                argv.push_back(l.c_str());
            }
            ASSERT_EQ(rrd_update_r(card(kind, id).c_str(), nullptr, static_cast<int>(argv.size()), argv.data()), 0)
                << rrd_get_error();
        }
    }

    // Our fetch against rrdtool's rows of the same file: same times, same values.
    void expect_matches_rrdtool(const T_Hmi_DB_data_descriptor& d, const std::string& v, const std::string& p) {
        const std::vector<T_row> rv = rrdtool_fetch(v, "AVERAGE", d.start, d.end);
        const std::vector<T_row> rp = rrdtool_fetch(p, "MAX", d.start, d.end);
        ASSERT_GT(rv.size(), 1u);
        // rrdtool labels a row by the end of its interval, the descriptor by its start.
        const time_t step = rv[1].ts - rv[0].ts;
        std::map<time_t, size_t> at;
        for (size_t k = 0; k < rv.size(); k++) {
            at[rv[k].ts - step] = k;
        }
        for (s32_t i = 0; i < d.ticks; i++) {
            const T_Hmi_DB_point& pt = d.ds[i];
            ASSERT_TRUE(at.count(pt.ts)) << "point " << i << " at " << pt.ts;
            const size_t k = at[pt.ts];
            EXPECT_TRUE(same(pt.value, rv[k].values[0])) << i << ": " << pt.value << " " << rv[k].values[0];
            EXPECT_TRUE(same(pt.dose, rv[k].values[1])) << i;
            EXPECT_TRUE(same(pt.min, rp[k].values[1])) << i;
            EXPECT_TRUE(same(pt.max, rp[k].values[2])) << i;
        }
    }

    T_test_root root;
};

// ---- Create, fill, fetch ----------------------------------------------------------------

TEST_F(HmiDatabase, PreparesRamCardAndBackupPairsWithTheirArchives) {
    ASSERT_EQ(hmi_db_init(e_num_ph, c_t0), e_err_ok);
    struct {
        std::string file;
        const char* rows0;
        const char* rows1; // nullptr: no second archive
        time_t last;
    } cases[] = {
        {ram("v"), "1440", nullptr, c_t0 - c_day},
        {ram("p"), "1440", nullptr, c_t0 - c_day},
        {card("v"), "43200", "35040", c_t0 - 365 * c_day},
        {card("p"), "43200", "35040", c_t0 - 365 * c_day},
        {card("v", e_num_ph, ".bak"), "43200", "35040", c_t0 - 365 * c_day},
        {card("p", e_num_ph, ".bak"), "43200", "35040", c_t0 - 365 * c_day},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> info = rrdtool_info(c.file);
        EXPECT_EQ(info["step"], "1") << c.file;
        EXPECT_EQ(info["rra[0].rows"], c.rows0) << c.file;
        EXPECT_EQ(info["rra[0].pdp_per_row"], "60") << c.file;
        EXPECT_EQ(info.count("rra[1].rows") ? info["rra[1].rows"] : "", c.rows1 ? c.rows1 : "") << c.file;
        EXPECT_EQ(rrdtool_last(c.file), c.last) << c.file;
    }
    EXPECT_EQ(rrdtool_info(ram("v"))["ds[value].type"], "\"GAUGE\"");
    EXPECT_EQ(rrdtool_info(ram("p"))["ds[alert].minimal_heartbeat"], "60");
    EXPECT_EQ(rrdtool_info(card("p"))["rra[1].cf"], "\"MAX\"");
    EXPECT_EQ(hmi_db_init(1234, c_t0), e_err_range);
}

// Fetch windows of a week of samples: points, decimation and pair against rrdtool.
TEST_F(HmiDatabase, FetchWindowsMatchRrdtoolWithTheirDecimation) {
    const time_t begin = c_t0 - 7 * c_day - 3600;
    s_now = begin;
    ASSERT_EQ(hmi_db_init(e_num_ph, begin), e_err_ok);
    fill_card(begin, c_t0 - c_day - 3600);
    fill(c_t0 - c_day - 3600 + 60, c_t0 + 60);
    const time_t now = c_t0;
    struct {
        const char* label;
        time_t start, length;
        bool card;
        s32_t points;
        time_t decimation; // in one-minute rows
    } cases[] = {
        {"one hour, RAM", now - 3600, 3600, false, 61, 1},
        {"a day, RAM", now - c_day, c_day, false, 97, 15},
        {"a week, card", now - 7 * c_day, 7 * c_day, true, 100, 101},
        {"an hour two days ago, card", now - 2 * c_day, 3600, true, 61, 1},
        {"just over a day ending now, card", now - c_day - 60, c_day + 60, true, 97, 15},
    };
    for (const auto& c : cases) {
        T_Hmi_DB_data_descriptor d;
        ASSERT_EQ(hmi_db_fetch_at(e_num_ph, c.start, c.length, now, &d), e_err_ok) << c.label;
        EXPECT_EQ(d.db_id, e_num_ph);
        EXPECT_EQ(d.start, c.start);
        EXPECT_EQ(d.end, c.start + c.length);
        EXPECT_EQ(d.ticks, c.points) << c.label;
        ASSERT_GT(d.ticks, 1) << c.label;
        EXPECT_EQ(d.ds[1].ts - d.ds[0].ts, c.decimation * 60) << c.label;
        EXPECT_EQ(d.ds[0].ts, c.start) << c.label;
        // The values are the samples', not only rrdtool's opinion of them: the row from ts
        // holds the sample at its end. The row from now is still empty.
        EXPECT_DOUBLE_EQ(d.ds[0].value, value_at(d.ds[0].ts + 60)) << c.label;
        EXPECT_DOUBLE_EQ(d.ds[d.ticks / 2].max, 7.6) << c.label;
        EXPECT_EQ(std::isnan(d.ds[d.ticks - 1].value), d.ds[d.ticks - 1].ts == now) << c.label;
        EXPECT_EQ(d.ds[0].alert, 1) << c.label;
        if (c.card) {
            expect_matches_rrdtool(d, card("v"), card("p"));
        } else {
            expect_matches_rrdtool(d, ram("v"), ram("p"));
        }
    }
    T_Hmi_DB_data_descriptor d;
    EXPECT_EQ(hmi_db_fetch_at(4002, now - 3600, 3600, now, &d), e_err_failure);
    EXPECT_EQ(d.ticks, 0);
    EXPECT_TRUE(std::isnan(d.ds[0].value));
}

TEST_F(HmiDatabase, TimesAfter2038AreWrittenAndReadBack) {
    rtc_set_time_source(stepped_clock);
    s_now = c_after_2038;
    EXPECT_EQ(rtc_rrd_time(), c_after_2038);
    ASSERT_EQ(hmi_db_init(e_num_ph, s_now), e_err_ok);
    fill(c_after_2038, c_after_2038 + 3600 + 60);
    T_Hmi_DB_data_descriptor d;
    ASSERT_EQ(hmi_db_fetch(e_num_ph, c_after_2038, 3600, &d), e_err_ok);
    EXPECT_EQ(d.ticks, 61);
    EXPECT_EQ(d.ds[1].ts, c_after_2038 + 60);
    EXPECT_DOUBLE_EQ(d.ds[1].value, value_at(c_after_2038 + 120));
    EXPECT_EQ(rrdtool_last(card("v")), c_after_2038 + 3600); // the last store's rows
}

// ---- Restart and restore ----------------------------------------------------------------

// A board restart loses /tmp: the last day comes back from the card.
TEST_F(HmiDatabase, BoardRestartRestoresTheLastDayFromTheCard) {
    s_now = c_t0 - c_day;
    ASSERT_EQ(hmi_db_init(e_num_ph, s_now), e_err_ok);
    fill(c_t0 - c_day, c_t0 + 60);
    fs::remove_all(root.path() + "/tmp/db");
    s_now = c_t0 + 600;
    ASSERT_EQ(hmi_db_init(e_num_ph, s_now), e_err_ok);
    ASSERT_EQ(hmi_db_restore(e_num_ph, s_now), e_err_ok);
    T_Hmi_DB_data_descriptor d;
    ASSERT_EQ(hmi_db_fetch_at(e_num_ph, c_t0 - 3600, 3600, s_now, &d), e_err_ok);
    EXPECT_EQ(d.ticks, 61);
    EXPECT_DOUBLE_EQ(d.ds[10].value, value_at(d.ds[10].ts + 60));
    EXPECT_DOUBLE_EQ(d.ds[10].max, 7.6);
    expect_matches_rrdtool(d, ram("v"), ram("p"));
}

// A program restart keeps /tmp: restored only when the RAM pair is 300 s old or older.
TEST_F(HmiDatabase, RestoreOnlyWhenTheRamPairIsFiveMinutesOld) {
    for (time_t age : {299, 300}) {
        SCOPED_TRACE(age);
        fs::remove_all(root.path() + "/tmp/db");
        fs::remove_all(root.path() + "/media/mmcp3/db");
        s_now = c_t0;
        ASSERT_EQ(hmi_db_init(e_num_ph, c_t0), e_err_ok);
        // The card holds the last day; the RAM pair one sample at L.
        const time_t last = c_t0 - c_day + 60;
        std::vector<std::string> lines;
        for (time_t t = c_t0 - c_day; t <= c_t0; t += 60) {
            lines.push_back(std::to_string(t) + ":" + std::to_string(value_at(t)) + ":0:0");
        }
        std::vector<const char*> argv;
        for (const std::string& l : lines) {
            argv.push_back(l.c_str());
        }
        ASSERT_EQ(rrd_update_r(card("v").c_str(), nullptr, static_cast<int>(argv.size()), argv.data()), 0);
        ASSERT_EQ(hmi_db_update(e_num_ph, last, 1, 0, 0, 0, 0, 0, 0), e_err_ok);
        ASSERT_EQ(hmi_db_restore(e_num_ph, last + age), e_err_ok);
        const std::vector<T_row> rows = rrdtool_fetch(ram("v"), "AVERAGE", last + 60, last + 240);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(std::isnan(rows[0].values[0]), age == 299) << rows[0].ts;
    }
}

// The clock is behind the RAM pair: the database time base is moved on first.
TEST_F(HmiDatabase, ClockBehindTheRamPairMovesTheTimeBaseOn) {
    ASSERT_EQ(hmi_db_init(e_num_ph, c_t0), e_err_ok);
    ASSERT_EQ(hmi_db_update(e_num_ph, c_t0 + 7200, 1, 0, 0, 0, 0, 0, 0), e_err_ok);
    EXPECT_EQ(hmi_db_restore(e_num_ph, c_t0), e_err_ok);
    EXPECT_GE(rtc_rrd_time(), c_t0 + 7200);
    rtc_load_offsets();
}

// ---- Repair -----------------------------------------------------------------------------

// Each way a card file can be broken, at the start and at a store: set aside when damaged,
// rebuilt from its twin, and the data goes on.
TEST_F(HmiDatabase, DamagedOrMissingCardFilesAreRebuiltFromTheirTwin) {
    enum E_when { e_start, e_store };
    struct {
        const char* label;
        const char* kind;
        const char* ext;
        const char* twin;
        void (*damage)(const std::string& path);
        bool set_aside;
    } cases[] = {
        {"card value file removed", "v", ".rrd", ".bak", [](const std::string& f) { fs::remove(f); }, false},
        {"backup limits file removed", "p", ".bak", ".rrd", [](const std::string& f) { fs::remove(f); }, false},
        {"card limits file cut short", "p", ".rrd", ".bak", [](const std::string& f) { fs::resize_file(f, 4000); },
         true},
        {"backup value file empty", "v", ".bak", ".rrd", [](const std::string& f) { fs::resize_file(f, 0); }, true},
        {"card value file foreign", "v", ".rrd", ".bak",
         [](const std::string& f) { std::ofstream(f, std::ios::trunc) << "<html>not a database</html>\n"; }, true},
        {"card value file of another layout", "v", ".rrd", ".bak",
         [](const std::string& f) {
             run("rrdtool create '" + f + "' -s 300 DS:x:GAUGE:600:U:U RRA:AVERAGE:0.5:1:10");
         },
         true},
    };
    for (E_when when : {e_start, e_store}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (when == e_start ? " at the start" : " at a store"));
            fs::remove_all(root.path() + "/tmp/db");
            fs::remove_all(root.path() + "/media/mmcp3/db");
            s_now = c_t0;
            ASSERT_EQ(hmi_db_init(e_num_ph, s_now), e_err_ok);
            fill(c_t0, c_t0 + 1800 + 60);
            const std::string broken = card(c.kind, e_num_ph, c.ext);
            const std::string twin = card(c.kind, e_num_ph, c.twin);
            const time_t before = rrdtool_last(twin);
            c.damage(broken);
            if (when == e_start) {
                EXPECT_EQ(hmi_db_init(e_num_ph, s_now), e_err_ok);
                EXPECT_EQ(rrdtool_last(broken), before);
            } else {
                fill(s_now, c_t0 + 2700 + 60); // the next store repairs and fills it
                EXPECT_EQ(rrdtool_last(broken), c_t0 + 2700);
            }
            EXPECT_EQ(rrdtool_info(broken)["rra[1].rows"], "35040");
            EXPECT_EQ(fs::exists(broken + ".bad"), c.set_aside);
            EXPECT_FALSE(fs::exists(root.path() + "/media/mmcp3/db/db_vX.tmp"));
        }
    }
}

// After clearing, the first store makes new files and fills the backup, the next one the card.
TEST_F(HmiDatabase, ClearedCardIsRebuiltByTheStores) {
    ASSERT_EQ(hmi_db_init(e_num_ph, c_t0), e_err_ok);
    fill(c_t0, c_t0 + 60);
    ASSERT_EQ(Hmi_Database_clear(), e_err_ok);
    EXPECT_FALSE(fs::exists(card("v")));
    EXPECT_TRUE(fs::exists(ram("v")));
    fill(c_t0 + 60, c_t0 + 1800 + 60);
    EXPECT_EQ(rrdtool_last(card("v")), c_t0 + 1800);
    EXPECT_EQ(rrdtool_last(card("p", e_num_ph, ".bak")), c_t0 + 1800);
}

// A full card: the copy fails, no cut file takes the twin's place, the RAM pair goes on.
TEST_F(HmiDatabase, FullCardIsReportedAndRamLoggingGoesOn) {
    ASSERT_EQ(hmi_db_init(e_num_ph, c_t0), e_err_ok);
    fs::remove(card("v", e_num_ph, ".bak"));
    fs::create_symlink("/dev/full", root.path() + "/media/mmcp3/db/db_vX.tmp");
    EXPECT_EQ(hmi_db_init(e_num_ph, c_t0), e_err_failure);
    EXPECT_FALSE(fs::exists(card("v", e_num_ph, ".bak")));
    fill(c_t0, c_t0 + 3600 + 60);
    T_Hmi_DB_data_descriptor d;
    ASSERT_EQ(hmi_db_fetch_at(e_num_ph, c_t0, 3600, s_now, &d), e_err_ok);
    EXPECT_DOUBLE_EQ(d.ds[30].value, value_at(d.ds[30].ts + 60));
}

// ---- The thread's steps -----------------------------------------------------------------

class HmiDatalogThread : public HmiDatabase {
  protected:
    void SetUp() override {
        HmiDatabase::SetUp();
        debug_init();
        Hmi_Num_init(); // a new card: the defaults
    }
};

// Preparation ends with the ready flag and the marker; every cycle samples all five
// channels; the stores come one channel every 12 cycles.
TEST_F(HmiDatalogThread, PrepareThenSampleEveryChannelAndStoreStaggered) {
    const std::string marker = root.path() + "/var/run/normal_op";
    EXPECT_FALSE(Hmi_Database_init_done());
    hmi_datalog_prepare(s_now);
    EXPECT_TRUE(Hmi_Database_init_done());
    EXPECT_TRUE(fs::exists(marker));
    ASSERT_EQ(dataserver_set_value(e_num_ph, 712), e_err_ok);
    u16_t decimals = 0;
    s16_t raw = 0;
    ASSERT_EQ(Hmi_Num_get_value(e_num_ph, &raw, &decimals), e_err_ok);
    std::map<s16_t, s32_t> stored; // cycle -> channel whose card pair moved on
    s16_t cycle = 0;
    for (s16_t k = 1; k <= 61; k++) {
        std::map<s32_t, time_t> before;
        for (s16_t i = 0; i < HMI_DB_NO_OF_CHANNELS; i++) {
            before[hmi_db_channel_id(i)] = rrd_last_r(card("v", hmi_db_channel_id(i)).c_str());
        }
        s_now += 15;
        hmi_datalog_cycle(s_now, &cycle);
        for (auto [id, last] : before) {
            EXPECT_EQ(rrd_last_r(ram("v", id).c_str()), s_now) << id;
            if (rrd_last_r(card("v", id).c_str()) != last) {
                stored[k] = id;
            }
        }
    }
    EXPECT_EQ(stored, (std::map<s16_t, s32_t>{{12, e_num_ph}, {24, e_num_cl}, {36, e_num_mv}, {48, e_num_t1},
                                              {60, e_num_o2_current}}));
    EXPECT_EQ(cycle, 1);
    // The last sample as rrdtool reads it: pH scaled by its decimals, temperature without a
    // dose, oxygen without a lower limit.
    const std::string ph = run("rrdtool lastupdate '" + ram("v", e_num_ph) + "'");
    EXPECT_NE(ph.find(std::to_string(s_now) + ": " + std::to_string(712.0 / decimals_factor(decimals)).substr(0, 4)),
              std::string::npos)
        << ph;
    const std::string t1 = run("rrdtool lastupdate '" + ram("v", e_num_t1) + "'");
    EXPECT_NE(t1.find(" 0.000000 0.000000"), std::string::npos) << t1;
    const std::string o2 = run("rrdtool lastupdate '" + ram("p", e_num_o2_current) + "'");
    EXPECT_NE(o2.find(": 0.000000 nan") != std::string::npos ? 0 : o2.find(": 0.000000 -nan"), std::string::npos)
        << o2;
}

TEST(HmiDatabaseFactor, DecimalsFactor) {
    const std::pair<u16_t, s16_t> cases[] = {{0, 1}, {1, 10}, {2, 100}, {3, 1000}, {4, 1}};
    for (auto [decimals, factor] : cases) {
        EXPECT_EQ(decimals_factor(decimals), factor) << decimals;
    }
}

} // namespace
