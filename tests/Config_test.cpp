/*
 * Checks condition evaluation, controller type resolution and the chlorine-to-bromine map against
 * item values written by hand. The fixture installs fake links, so reads, writes, session types,
 * modules and timers come from the globals below instead of the real stores; texts and dates still
 * go through the data server. A test loads a device and its settings with use(), asks a condition
 * and compares the answer. The fakes also log reads, writes and timer queries, which lets tests
 * check side effects and early stops. Because the globals outlive a test, SetUp clears them and
 * TearDown removes the links.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Config_if.h"
#include "Config_tables.h"
#include "Hmi_Item_tables.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

// The enumeration values the conditions see: item id -> current value id. An item that is
// not set fails its read with 3, as an unreadable item would.
std::map<int, int> g_values;
// Counts read attempts per item, failed ones included.
std::map<int, int> g_reads;
// Item and value of each write, in call order.
std::vector<std::pair<int, int>> g_writes;
// Indexed by E_Config_plugin, so it must grow with that enumeration.
bool g_plugin[3];
// Indexed directly by session number without a check: sessions 0 to 4 are valid.
s16_t g_session_type[5];
std::vector<int> g_timer_queries;

err_code_t fake_get(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    // Counted before the lookup, so that an attempt to read an unset item leaves a trace too.
    ++g_reads[id];
    auto it = g_values.find(id);
    // Using find() matters: operator[] would create the item with value 0 and turn the intended
    // read error into a success. The output is left untouched on this path.
    if (it == g_values.end()) return e_err_range;
    *p = static_cast<E_Hmi_Enum_value_id>(it->second);
    return e_err_ok;
}
// Accepts any value for any item, with no check of the allowed options.
err_code_t fake_set(s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
    g_writes.emplace_back(id, v);
    // Makes the write visible to later reads, which is how a second type evaluation finds 6002
    // already in place.
    g_values[id] = v;
    return e_err_ok;
}
s16_t fake_session_type(s16_t session) { return g_session_type[session]; }
boolean_t fake_plugin(E_Config_plugin p) { return g_plugin[p] ? TRUE : FALSE; }
boolean_t fake_timer(s16_t output) {
    g_timer_queries.push_back(output);
    // One fixed running timer is enough to tell outputs apart. The number is zero-based, so 6
    // answers for output 7.
    return output == 6 ? TRUE : FALSE;
}

// Device models: the hardware model and what a universal device is configured as.
struct Device {
    const char* name;
    std::map<int, int> values;
};
const Device c_no_chip{"no chip", {{6044, 7123}}};
const Device c_vr2t{"vr2t", {{6044, 7125}}};
const Device c_vr3t{"vr3t", {{6044, 7127}}};
const Device c_hotel{"vr3 hotel", {{6044, 7371}}};
const Device c_pro{"bk pro", {{6044, 7370}}};
const Device c_klov{"bk pro klov", {{6044, 7472}}};
// 7368 is a base model: the effective type comes from 5419, here 7131.
const Device c_bk_cl{"bk cl", {{6044, 7368}, {5419, 7131}}};
const Device c_bk_br{"bk_as br", {{6044, 7369}, {5419, 7132}}};
const Device c_bk_o2{"bk o2", {{6044, 7368}, {5419, 7130}}};
// The longest chain: 6044 says 7373, so 5070 is consulted; it says 7368, a base model, so 5419
// gives the final 7132.
const Device c_test_br{"test as bk br", {{6044, 7373}, {5070, 7368}, {5419, 7132}}};
const Device c_univ_vr3t{"universal as vr3t", {{6044, 7372}, {5070, 7127}}};

class ConfigTest : public ::testing::Test {
  protected:
    // Every test starts with no item values, no modules and all sessions at type 0, which the
    // conditions treat as local.
    void SetUp() override {
        root = fs::temp_directory_path() / ("cfg-" + std::to_string(getpid()));
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        g_values.clear();
        g_reads.clear();
        g_writes.clear();
        g_timer_queries.clear();
        for (bool& p : g_plugin) p = false;
        for (s16_t& t : g_session_type) t = 0;
        // Zeroing first leaves any link not assigned below as null instead of an undefined
        // pointer.
        T_Config_links links = {};
        links.get_value_id = fake_get;
        links.set_value_id = fake_set;
        links.session_type = fake_session_type;
        links.plugin_present = fake_plugin;
        links.menu_timer_active = fake_timer;
        Config_set_links(&links);
    }
    void TearDown() override {
        // The fakes must not stay installed for other suites in the same process.
        Config_set_links(nullptr);
        // Saves still under way need the directory, so they are waited for before it is deleted.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // Replaces the whole value map, so nothing from an earlier row survives, not even a variant
    // written to 6002. A setting wins over a device value for the same item. The logs, module
    // flags and session types are kept.
    static void use(const Device& d, const std::map<int, int>& settings = {}) {
        g_values = d.values;
        for (auto [id, v] : settings) g_values[id] = v;
    }
    fs::path root;
};

TEST_F(ConfigTest, ControllerTypeFromModelConfiguredTypeAndVariant) {
    struct Row {
        const Device* device;
        int module, type;
        // True for types that come from 5419. A type taken straight from 6044 or 5070 must cause
        // no write.
        bool writes_variant;
    } rows[] = {
        {&c_no_chip, 7123, 7123, false}, {&c_vr2t, 7125, 7125, false},   {&c_pro, 7370, 7370, false},
        {&c_bk_cl, 7368, 7131, true},    {&c_bk_br, 7369, 7132, true},   {&c_test_br, 7373, 7132, true},
        {&c_univ_vr3t, 7372, 7127, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.device->name);
        use(*r.device);
        // use() does not clear the log, and the size check below counts from zero for this device.
        g_writes.clear();
        E_Hmi_Enum_value_id m, t;
        ASSERT_EQ(Hmi_get_controller_type(&m, &t), e_err_ok);
        EXPECT_EQ(m, r.module);
        EXPECT_EQ(t, r.type);
        if (r.writes_variant) {
            // Fatal, because the next line indexes the log and would read past its end if nothing
            // had been written.
            ASSERT_EQ(g_writes.size(), 1u);
            EXPECT_EQ(g_writes[0], std::make_pair(6002, r.type));
            // Already in place: further evaluations leave 6002 alone.
            ASSERT_EQ(Hmi_get_controller_type(&m, &t), e_err_ok);
            EXPECT_EQ(g_writes.size(), 1u);
        } else {
            EXPECT_TRUE(g_writes.empty());
        }
    }
    // The model cannot be read: its error, whatever the condition.
    g_values.clear();
    E_Hmi_Enum_value_id m, t;
    // The fake's own error code has to come through unchanged.
    EXPECT_EQ(Hmi_get_controller_type(&m, &t), e_err_range);
}

// The type conditions over every device model: which models each one holds for.
TEST_F(ConfigTest, TypeConditionsAcrossDeviceModels) {
    // The order is fixed by the strings below: character i of a row belongs to devices[i]. A new
    // device needs a new character in every row.
    const Device* devices[] = {&c_no_chip, &c_vr2t, &c_vr3t, &c_hotel, &c_pro, &c_klov, &c_bk_cl, &c_bk_br, &c_bk_o2};
    //                       no   vr2t vr3t hot  pro  klov cl   br   o2
    struct Row {
        u16_t c;
        // One character per device, x where the condition holds. For e_c_cl, \".xxxxx...\" means
        // vr2t to klov hold, while no chip and the three bk variants do not. The e_c_mv row is the
        // union of the e_c_mv_ctrl and e_c_mv_meas rows.
        const char* holds;
    } rows[] = {
        {e_c_bk, "....xxxxx"},       {e_c_bk_cl, "......x.."},   {e_c_bk_br, ".......x."},
        {e_c_bk_o2, "........x"},    {e_c_o2, "........x"},      {e_c_verido, ".xxx....."},
        {e_c_vr2, "........."},      {e_c_vr3, "........."},     {e_c_vr2t, ".x..xx..."},
        {e_c_vr3t, "..xx....."},     {e_c_cl, ".xxxxx..."},      {e_c_br, "........."},
        {e_c_mv, "..xx..xx."},       {e_c_mv_ctrl, "......xx."}, {e_c_mv_meas, "..xx....."},
        {e_c_mv_cl, "..xx..x.."},    {e_c_mv_br, ".......x."},   {e_c_bk_pro_klov, ".....x..."},
        {e_c_ph, "xxxxxxxxx"},       {e_c_none, "xxxxxxxxx"},    {e_c_config_universal, "........."},
        {e_c_vr2 | c_Config_negate, "xxxxxxxxx"},
    };
    for (const Row& r : rows) {
        for (size_t i = 0; i < std::size(devices); ++i) {
            // Reloaded for every check, because evaluating a condition may write 6002 and the next
            // check should not start from that.
            use(*devices[i]);
            SCOPED_TRACE(std::string(devices[i]->name) + " condition " + std::to_string(r.c));
            EXPECT_EQ(Config_check_condition(0, r.c), r.holds[i] == 'x' ? TRUE : FALSE);
        }
    }
}

TEST_F(ConfigTest, TestModelConfiguredAsBromine) {
    use(c_test_br);
    for (u16_t c : {e_c_bk_br, e_c_mv_br, e_c_config_test, e_c_config_universal}) {
        EXPECT_TRUE(Config_check_condition(0, c)) << c;
    }
    EXPECT_FALSE(Config_check_condition(0, e_c_bk_cl));
    // The conditions above wrote this as a side effect; use() did not set it. Without the write,
    // operator[] would yield 0 and the comparison would fail.
    EXPECT_EQ(g_values[6002], 7132);
}

// Conditions on settings, each row a device, its settings and the expected answer.
TEST_F(ConfigTest, SettingConditions) {
    struct Row {
        const char* label;
        // The disinfection magnet rows show why the device matters: the pump item is 5028 with no
        // chip, 5031 for oxygen and 5030 for bk bromine. On a pro, 5040 decides: 7141 leads to
        // 5028 and 7142 to 5029.
        const Device* device;
        // Items that must be ignored get the opposite value, so reading the wrong one flips the
        // answer. With 5178 at 7217 the input in 5177 counts and 7231 there means none; with 7471
        // the output in 5717 counts and 7292 means none.
        std::map<int, int> settings;
        u16_t c;
        // A pump is active when 5170 is 7005 and an output is assigned: 5174 at 7300 is enough
        // while 5176 and 5173 stay at 7292. With 5170 at 7006 an assigned output does not help.
        bool holds;
    } rows[] = {
        {"t1 sensor and function", &c_pro, {{5037, 7160}, {5294, 7005}}, e_c_t1, true},
        {"t1 without sensor", &c_pro, {{5037, 7159}, {5294, 7005}}, e_c_t1, false},
        {"t1 inactive", &c_pro, {{5037, 7160}, {5294, 7006}}, e_c_t, false},
        {"magnet: no chip reads cl pump", &c_no_chip, {{5028, 7148}}, e_c_disinf_magnet, true},
        {"magnet: o2 reads o2 pump", &c_bk_o2, {{5031, 7148}, {5028, 7148}}, e_c_disinf_magnet, true},
        {"magnet: o2 ignores cl pump", &c_bk_o2, {{5031, 7147}, {5028, 7148}}, e_c_disinf_magnet, false},
        {"magnet: bk br reads mv pump", &c_bk_br, {{5030, 7148}}, e_c_disinf_magnet, true},
        {"magnet: pro with cl", &c_pro, {{5040, 7141}, {5028, 7148}, {5029, 7147}}, e_c_disinf_magnet, true},
        {"magnet: pro with br", &c_pro, {{5040, 7142}, {5028, 7148}, {5029, 7147}}, e_c_disinf_magnet, false},
        {"input1 switch with input", &c_pro, {{5178, 7217}, {5177, 7232}, {5717, 7292}}, e_c_pump_input1_used, true},
        {"input1 switch without input", &c_pro, {{5178, 7217}, {5177, 7231}, {5717, 7300}}, e_c_pump_input1_used, false},
        {"input1 output with output", &c_pro, {{5178, 7471}, {5177, 7231}, {5717, 7300}}, e_c_pump_input1_used, true},
        {"input1 output without output", &c_pro, {{5178, 7471}, {5177, 7232}, {5717, 7292}}, e_c_pump_input1_used, false},
        {"input6 output with output", &c_pro, {{5734, 7471}, {5735, 7231}, {5736, 7300}}, e_c_pump_input6_used, true},
        {"pump active with eco output", &c_pro, {{5170, 7005}, {5176, 7292}, {5174, 7300}, {5173, 7292}}, e_c_pump_active, true},
        {"pump active without outputs", &c_pro, {{5170, 7005}, {5176, 7292}, {5174, 7292}, {5173, 7292}}, e_c_pump_active, false},
        {"pump inactive", &c_pro, {{5170, 7006}, {5176, 7300}}, e_c_pump_active, false},
        {"display br on pro", &c_pro, {{5040, 7142}}, e_c_display_br, true},
        {"display br not on bk br", &c_bk_br, {{5040, 7142}}, e_c_display_br, false},
        {"ph plus of plus-minus", &c_pro, {{5022, 7120}}, e_c_ph_plus, true},
        {"ph minus of plus", &c_pro, {{5022, 7118}}, e_c_ph_minus, false},
        {"floor drain without overflow pool", &c_pro, {{5831, 7491}}, e_c_backwash_floor_drain, true},
        {"floor drain of overflow pool", &c_pro, {{5831, 7490}, {5834, 7493}}, e_c_backwash_floor_drain, true},
        {"overflow pool in overflow mode", &c_pro, {{5831, 7490}, {5834, 7492}}, e_c_backwash_floor_drain, false},
        {"flock overflow without mA module", &c_pro, {{5165, 7005}, {5168, 7300}}, e_c_btc_overflow_active, true},
        {"flock without output", &c_pro, {{5165, 7005}, {5168, 7292}}, e_c_btc_overflow_active, false},
        {"always true backwash link", &c_no_chip, {}, e_c_backwash_btc_link, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        use(*r.device, r.settings);
        EXPECT_EQ(Config_check_condition(0, r.c), r.holds ? TRUE : FALSE);
    }
}

TEST_F(ConfigTest, PumpSpeedFlags) {
    // At most one of these may hold at a time, so each row checks all six. The order is what the
    // holding index refers to.
    const u16_t speeds[] = {e_c_pump_1_2_3, e_c_pump_1_2, e_c_pump_1_3, e_c_pump_2_3, e_c_pump_1, e_c_pump_2};
    struct Row {
        const char* label;
        // With 5182 at 7244 all three speeds are there without any relay. With 7243 the relays
        // decide: 5174 gives the first speed, 5173 or 5176 the second and 5175 the third; 7292
        // means no relay.
        std::map<int, int> settings;
        // For relays 5176 and 5175 the second and third speeds exist, so index 3, e_c_pump_2_3,
        // holds alone. The third speed by itself has no condition, hence -1.
        int holding;  // index into speeds, -1 none
    } rows[] = {
        {"current output", {{5182, 7244}}, 0},
        {"all three relays", {{5182, 7243}, {5174, 7300}, {5176, 7301}, {5173, 7292}, {5175, 7302}}, 0},
        {"eco and normal", {{5182, 7243}, {5174, 7300}, {5176, 7292}, {5173, 7301}, {5175, 7292}}, 1},
        {"eco and high", {{5182, 7243}, {5174, 7300}, {5176, 7292}, {5173, 7292}, {5175, 7302}}, 2},
        {"on and high", {{5182, 7243}, {5174, 7292}, {5176, 7301}, {5173, 7292}, {5175, 7302}}, 3},
        {"eco only", {{5182, 7243}, {5174, 7300}, {5176, 7292}, {5173, 7292}, {5175, 7292}}, 4},
        {"normal only", {{5182, 7243}, {5174, 7292}, {5176, 7292}, {5173, 7301}, {5175, 7292}}, 5},
        {"high only", {{5182, 7243}, {5174, 7292}, {5176, 7292}, {5173, 7292}, {5175, 7302}}, -1},
    };
    for (const Row& r : rows) {
        use(c_pro, r.settings);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(r.label) + " speed condition " + std::to_string(speeds[i]));
            EXPECT_EQ(Config_check_condition(0, speeds[i]), i == r.holding ? TRUE : FALSE);
        }
    }
}

TEST_F(ConfigTest, LiveStatesSessionsAndModules) {
    // The settings for the module conditions are already on here, so the false answers in the
    // table come from the missing modules.
    use(c_pro, {{5823, 7005}, {5824, 7005}, {5820, 7300}});
    // Types 1 to 3 are all remote, but web starts at 2: session 1 is remote without being web, and
    // session 0 keeps type 0 and is neither.
    g_session_type[1] = 1;
    g_session_type[2] = 2;
    g_session_type[3] = 3;
    struct Row {
        s16_t session;
        u16_t c;
        bool holds;
    } rows[] = {
        {0, e_c_remote, false}, {1, e_c_remote, true}, {1, e_c_web, false}, {2, e_c_web, true}, {3, e_c_web, true},
        {0, e_c_clt, false},    {0, e_c_no_ma_in, true}, {0, e_c_btc_refill_active, false}, {0, e_c_no_sa4, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Config_check_condition(r.session, r.c), r.holds ? TRUE : FALSE) << r.c << " session " << r.session;
    }
    // Only the module flags change from here; the settings stay as they were, and the same
    // conditions must now answer the other way.
    g_plugin[e_config_plugin_ma_in2] = true;
    g_plugin[e_config_plugin_sa4] = true;
    g_plugin[e_config_plugin_cond] = true;
    EXPECT_TRUE(Config_check_condition(0, e_c_clt));
    EXPECT_TRUE(Config_check_condition(0, e_c_btc_refill_active));
    EXPECT_FALSE(Config_check_condition(0, e_c_no_sa4));
    EXPECT_TRUE(Config_check_condition(0, e_c_cond));
    EXPECT_FALSE(Config_check_condition(0, e_c_cond_vr3t));
    // use() leaves the module flags alone, so the conductivity results below change with the
    // device and nothing else.
    use(c_bk_o2);
    EXPECT_FALSE(Config_check_condition(0, e_c_cond));
    use(c_hotel);
    EXPECT_TRUE(Config_check_condition(0, e_c_cond_vr3t));
}

TEST_F(ConfigTest, TextAndDateConditions) {
    use(c_pro);
    struct TextRow {
        // The umlauts are given as UTF-8 bytes. The literals are split after them because b and e
        // are hex digits and would otherwise be taken into the escape.
        const char* name;
        bool whirlpool, overheating;
    } texts[] = {
        {"Whirlpool", true, false}, {"WHIRLPOOL", true, false}, {"PV-\xc3\x9c" "berschuss", false, true},
        {"\xc3\xbc" "berhitzung", false, true}, {"Pool light", false, false}, {"", false, false},
    };
    for (const TextRow& r : texts) {
        // The text call takes an offset from e_text_min, whereas the date calls further down take
        // the item id itself. Both conditions are driven by the name of output 4.
        ASSERT_EQ(dataserver_set_text_temp(e_text_out4_name - e_text_min, r.name), e_err_ok);
        EXPECT_EQ(Config_check_condition(0, e_c_out4_whirlpool), r.whirlpool ? TRUE : FALSE) << r.name;
        EXPECT_EQ(Config_check_condition(0, e_c_overheating), r.overheating ? TRUE : FALSE) << r.name;
    }
    struct DateRow {
        // The date 1, 1 with year 2023 or 23 stands for not set. Changing one member is enough to
        // count as set, as with 2, 1, 2023 or 1, 1, 2024.
        date_t date;
        bool set;
    } dates[] = {{{1, 1, 2023}, false}, {{1, 1, 23}, false}, {{2, 1, 2023}, true}, {{1, 2, 23}, true}, {{1, 1, 2024}, true}};
    for (const DateRow& r : dates) {
        ASSERT_EQ(dataserver_set_date_temp(e_date_backwash_last_date_var, &r.date), e_err_ok);
        ASSERT_EQ(dataserver_set_date_temp(e_date_backwash_failed_date_var, &r.date), e_err_ok);
        EXPECT_EQ(Config_check_condition(0, e_c_backwash_last_date_set), r.set ? TRUE : FALSE) << r.date.y;
        EXPECT_EQ(Config_check_condition(0, e_c_backwash_failed_date_set), r.set ? TRUE : FALSE) << r.date.y;
    }
}

TEST_F(ConfigTest, NegationOutOfRangeAndReadErrors) {
    use(c_pro);
    EXPECT_TRUE(Config_check_condition(0, e_c_none));
    // The flag without a condition number negates e_c_none, which always holds.
    EXPECT_FALSE(Config_check_condition(0, c_Config_negate));
    // The first number past the end does not hold. Unlike a failed read, this plain false can be
    // negated, so the flag with 600 gives TRUE below.
    EXPECT_FALSE(Config_check_condition(0, e_c_max));
    EXPECT_FALSE(Config_check_condition(0, 600));
    EXPECT_TRUE(Config_check_condition(0, c_Config_negate | 600));
    EXPECT_TRUE(Config_check_condition(0, c_Config_negate | e_c_bk_cl));
    // 5037 is not set: the read fails, and negation does not turn the failure into TRUE.
    EXPECT_FALSE(Config_check_condition(0, e_c_t1));
    EXPECT_FALSE(Config_check_condition(0, c_Config_negate | e_c_t1));
}

TEST_F(ConfigTest, ConditionSets) {
    use(c_bk_br, {{5037, 7160}, {5294, 7005}});
    struct Row {
        const char* label;
        // A slot with 0 is e_c_none and holds, so unused slots do not affect the result. Nor does
        // 0 end the set: in the row where the last entry fails, the fifth slot is still evaluated
        // after three zeros.
        std::array<u16_t, 5> set;
        err_code_t rc;
        // A read error is reported through the return code and also makes the answer FALSE, so a
        // caller that looks at the answer alone does not take it for a match.
        boolean_t ok;
    } rows[] = {
        {"empty set", {0, 0, 0, 0, 0}, e_err_ok, TRUE},
        {"all hold", {e_c_bk, e_c_mv_br, e_c_t1, c_Config_negate | e_c_vr3, 0}, e_err_ok, TRUE},
        {"last fails", {e_c_bk, 0, 0, 0, e_c_bk_cl}, e_err_ok, FALSE},
        {"negated none", {c_Config_negate, 0, 0, 0, 0}, e_err_ok, FALSE},
        {"read error", {e_c_bk, e_c_ph_magnet, 0, 0, 0}, e_err_range, FALSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        T_Config_condition_set set;
        // The set is a plain array type and cannot be assigned, so the entries are copied one by
        // one.
        std::copy(r.set.begin(), r.set.end(), set);
        boolean_t ok = TRUE;
        EXPECT_EQ(Config_check_condition_set(0, &set, &ok), r.rc);
        EXPECT_EQ(ok, r.ok);
    }
    // Stops at the first failing entry: the later t1 entry reads nothing.
    T_Config_condition_set set = {e_c_bk_cl, e_c_t1, 0, 0, 0};
    // The rows above have read 5037 for e_c_t1, so the count has to start again for the check
    // below.
    g_reads.clear();
    boolean_t ok = TRUE;
    EXPECT_EQ(Config_check_condition_set(0, &set, &ok), e_err_ok);
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(g_reads[5037], 0);
}

// The universal outputs at their first, a middle and their last members.
TEST_F(ConfigTest, UniversalOutputFamily) {
    // Item ids do not follow a regular step between outputs and programs: program 1 of output 1 is
    // 5759, of output 10 it is 5815, and program 6 of output 10 is 22015. Testing members across
    // the family catches a wrong table entry.
    struct Row {
        const char* label;
        // On output 10, types 7519 and 7483 also depend on the function in 22031: 7494 lets the
        // condition hold and 7495 does not. A switch, 7217, has its delay with either, and output
        // 9 has no such rule.
        std::map<int, int> settings;
        u16_t c;
        bool holds;
    } rows[] = {
        {"out1 active", {{5137, 7005}}, e_c_out1_active, true},
        {"out1 inactive", {{5137, 7006}}, e_c_out1_active, false},
        {"out1 input used", {{5139, 7232}}, e_c_out1_input_used, true},
        {"out1 timer", {{5433, 7427}}, e_c_out1_timer, true},
        {"out1 max on time", {}, e_c_out1_max_on_time, true},
        {"out1 p1 switch", {{5759, 7217}}, e_c_out1_p1_input_used, true},
        {"out1 p1 button", {{5759, 7218}}, e_c_out1_p1_input_used, true},
        {"out1 p1 temperature", {{5759, 7481}}, e_c_out1_p1_input_used, false},
        {"out1 p1 delay on switch", {{5759, 7217}}, e_c_out1_p1_delay, true},
        {"out1 p1 no delay on button", {{5759, 7218}}, e_c_out1_p1_delay, false},
        {"out1 p1 fixed t limit", {{5862, 7499}}, e_c_out1_p1_t_limit_fixed, true},
        {"out2 p3 logic link", {{5917, 7513}}, e_c_out2_p3_logic_link, true},
        {"out5 p1 free chlorine", {{5795, 7480}}, e_c_out5_p1_cl_free, true},
        {"out5 p1 combined is not free", {{5795, 7479}}, e_c_out5_p1_cl_free, false},
        {"out6 p1 other output", {{5799, 7471}}, e_c_out6_p1_other_output, true},
        {"out7 p2 t", {{22176, 7481}}, e_c_out7_p2_t, true},
        {"out9 p3 button timer", {{22254, 7235}}, e_c_out9_p3_button_timer, true},
        {"out9 p3 button timer off", {{22254, 7234}}, e_c_out9_p3_button_timer, false},
        {"out10 p6 delay on dry run", {{22015, 7482}}, e_c_out10_p6_delay, true},
        {"out10 p6 combined chlorine", {{22015, 7479}}, e_c_out10_p6_cl_combined, true},
        {"out10 p6 delay on button", {{22015, 7218}}, e_c_out10_p6_delay, false},
        {"out1 p2 delay on backwash", {{5767, 7519}}, e_c_out1_p2_delay, true},
        {"out10 p2 delay on backwash, universal", {{5949, 7519}, {22031, 7494}}, e_c_out10_p2_delay, true},
        {"out10 p2 delay on backwash, other function", {{5949, 7519}, {22031, 7495}}, e_c_out10_p2_delay, false},
        {"out10 p2 delay on switch, other function", {{5949, 7217}, {22031, 7495}}, e_c_out10_p2_delay, true},
        {"out10 p1 action on overflow, other function", {{5815, 7483}, {22031, 7495}},
         e_c_out10_p1_action_if_cond_true, false},
        {"out10 p1 action on overflow, universal", {{5815, 7483}, {22031, 7494}}, e_c_out10_p1_action_if_cond_true,
         true},
        {"out9 p3 action on overflow", {{22248, 7483}}, e_c_out9_p3_action_if_cond_true, true},
        {"out3 p1 action on temperature", {{5787, 7481}}, e_c_out3_p1_action_if_cond_true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        use(c_pro, r.settings);
        EXPECT_EQ(Config_check_condition(0, r.c), r.holds ? TRUE : FALSE);
    }
    // The menu timer of output N is asked as output N - 1.
    use(c_pro);
    // The fake reports just number 6 as running, so output 7 holds and output 1, asked as 0, does
    // not.
    EXPECT_TRUE(Config_check_condition(0, e_c_out7_timer_active));
    EXPECT_FALSE(Config_check_condition(0, e_c_out1_timer_active));
    // Comparing the whole list also shows that each condition asks once and asks about no other
    // output.
    EXPECT_EQ(g_timer_queries, (std::vector<int>{6, 0}));
}

// Both action-if conditions of every program answer alike, for every program type.
TEST_F(ConfigTest, ActionIfTrueAndFalseAgree) {
    // Rows come in pairs, the true condition at i and the false one at i + 1 for the same program,
    // so the table must keep this order and an even length.
    for (u16_t i = 0; i < c_action_if_cond_rows; i += 2) {
        const auto& t = c_action_if_cond_properties[i];
        const auto& f = c_action_if_cond_properties[i + 1];
        // Guards the pairing: comparing conditions of different programs would prove nothing.
        ASSERT_EQ(t.program_type_enum_id, f.program_type_enum_id);
        for (int type : {7217, 7218, 7471, 7479, 7481, 7482, 7483, 7513, 7519}) {
            // Function 7494 lets the output 10 programs react to types 7483 and 7519 as well; for
            // other outputs the extra item has no effect.
            use(c_pro, {{t.program_type_enum_id, type}, {22031, 7494}});
            EXPECT_EQ(Config_check_condition(0, t.action_if_cond_condition),
                      Config_check_condition(0, f.action_if_cond_condition))
                << t.action_if_cond_condition << " type " << type;
        }
    }
}

TEST_F(ConfigTest, ChlorineToBromineMap) {
    struct Row {
        // With 7142, 3017 becomes 3033; with 7141 it stays 3017. An id that is already a bromine
        // one, 3033, and one without a twin, 3016, come back unchanged. The last row shows that
        // mapping does not require exactly 7142: 7000 maps too.
        int cl_br, id, out;
    } rows[] = {{7142, 3017, 3033}, {7141, 3017, 3017}, {7142, 3033, 3033}, {7141, 3033, 3033},
                {7142, 1010, 1013}, {7142, 16502, 16503}, {7142, 3016, 3016}, {7000, 13017, 13077}};
    for (const Row& r : rows) {
        // No device is loaded, so the map has to work from 5040 without knowing the controller
        // type.
        g_values = {{5040, r.cl_br}};
        T_Hmi_item_id out = 0;
        EXPECT_EQ(config_cl_id_to_br_id(r.id, &out), e_err_ok);
        EXPECT_EQ(out, r.out) << r.id << " with " << r.cl_br;
    }
    g_values.clear();
    T_Hmi_item_id out = 0;
    EXPECT_EQ(config_cl_id_to_br_id(3017, &out), e_err_range);
    // On a failed read the output still receives the id that was passed in, so it is usable even
    // if the error is ignored.
    EXPECT_EQ(out, 3017);
}

// Every bromine twin is an item of the same kind and class as its chlorine item, and maps to itself.
TEST_F(ConfigTest, EveryBromineTwinExists) {
    g_values = {{5040, 7142}};
    // Pins the size of the map, so adding or removing a pair means changing this number as well.
    ASSERT_EQ(c_Config_clbr_rows, 90);
    for (const T_Config_clbr_pair& p : c_Config_clbr_map) {
        T_Hmi_item cl, br;
        ASSERT_EQ(Hmi_Items_get_item(p.chlorine, &cl), e_err_ok) << p.chlorine;
        ASSERT_EQ(Hmi_Items_get_item(p.bromine, &br), e_err_ok) << p.bromine;
        EXPECT_EQ(br.id, p.bromine);
        // A caller swaps one id for the other and goes on as before, which works only if both
        // items have the same type and class.
        EXPECT_EQ(cl.type, br.type) << p.chlorine << " -> " << p.bromine;
        EXPECT_EQ(cl.class_, br.class_) << p.chlorine << " -> " << p.bromine;
        T_Hmi_item_id out = 0;
        ASSERT_EQ(config_cl_id_to_br_id(p.chlorine, &out), e_err_ok);
        EXPECT_EQ(out, p.bromine);
        // Mapping an id twice must give the same result as mapping it once.
        ASSERT_EQ(config_cl_id_to_br_id(p.bromine, &out), e_err_ok);
        EXPECT_EQ(out, p.bromine);
    }
}

}  // namespace
