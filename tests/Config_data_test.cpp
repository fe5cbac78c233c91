// Configuration conditions against the real generated item data: the enumeration store with
// its factory defaults answers every read, so a condition holds only when the data lets it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Config_if.h"
#include "Config_tables.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

using Settings = std::vector<std::pair<T_Hmi_item_id, int>>;

// Settings are applied in list order, so the reported model is in place before the items that
// refine it. A plain model such as 7125 is its own type. A base model such as 7368 is not: with
// e_enum_type_current at 7131 its type becomes 7131.
struct Model {
    const char* name;
    Settings settings; // the reported model first, then what the device is configured as
    // What Hmi_get_controller_type must hand back in its second argument once the settings are in
    // the store.
    int type;          // the effective controller type
};

const Model c_no_chip{"no ident chip", {{e_enum_config_module, 7123}}, 7123};
const Model c_vr2t{"vr2t", {{e_enum_config_module, 7125}}, 7125};
const Model c_vr3t{"vr3t", {{e_enum_config_module, 7127}}, 7127};
const Model c_hotel{"vr3 hotel", {{e_enum_config_module, 7371}}, 7371};
const Model c_pro{"bk pro", {{e_enum_config_module, 7370}}, 7370};
const Model c_klov{"bk pro klov", {{e_enum_config_module, 7472}}, 7472};
const Model c_bk_cl{"bk chlorine", {{e_enum_config_module, 7368}, {e_enum_type_current, 7131}}, 7131};
const Model c_bk_br{"bk_as bromine", {{e_enum_config_module, 7369}, {e_enum_type_current, 7132}}, 7132};
const Model c_bk_o2{"bk oxygen", {{e_enum_config_module, 7368}, {e_enum_type_current, 7130}}, 7130};
// A universal device takes its type from e_enum_controller_type. The 7127 found there is a
// complete type, so no variant has to be looked up.
const Model c_univ_vr3t{
    "universal as vr3t", {{e_enum_config_module, 7372}, {e_enum_controller_type, 7127}}, 7127};
// Two steps lead to this type: 7373 defers to the configured type 7368, and 7368 is itself a base
// model that takes its variant, 7132, from e_enum_type_current.
const Model c_test_br{
    "test model as bk bromine",
    {{e_enum_config_module, 7373}, {e_enum_controller_type, 7368}, {e_enum_type_current, 7132}},
    7132};

// Gives a test the real enumeration store in a private directory. The store is initialized anew
// per test, but within one test nothing is rolled back: values applied for one row are still there
// for the next.
class ConfigDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of one another's files.
        root = fs::temp_directory_path() / ("cfgdata-" + std::to_string(getpid()));
        // Process ids are reused, so a directory left by a run that died could carry old stored
        // values into this one.
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        // The root has to be in the environment before Hmi_Enum_init, so that the store works
        // below the test directory from the start.
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_Enum_set_hooks(nullptr);
        Config_set_links(nullptr);
        // A fatal failure here makes the test framework skip the test body, while TearDown still
        // runs.
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Enum_do_not_store_dataserver_enum_file();
    }
    void TearDown() override {
        // This switch outlives the fixture, so it is turned back for the tests that follow.
        Hmi_Enum_do_store_dataserver_enum_file();
        // Pending saves must finish before the variable and the directory go, or a late one would
        // work on a path that no longer exists.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // A fatal assertion returns from this function alone: the loop stops at the first refused
    // value, the later settings stay unapplied and the caller carries on.
    static void apply(const Settings& settings) {
        for (auto [id, value] : settings) {
            ASSERT_EQ(Hmi_Enum_set_value_id(0, id, static_cast<E_Hmi_Enum_value_id>(value)), e_err_ok)
                << value << " on " << id;
        }
    }
    // Asks as session 0. A condition whose data cannot be read also comes out false here, so a
    // false answer does not by itself prove that the data was readable.
    static bool holds(u16_t condition) { return Config_check_condition(0, condition) == TRUE; }
    fs::path root;
};

TEST_F(ConfigDataTest, EachModelGetsItsControllerConditions) {
    struct Row {
        const Model* model;
        // The fail list matters as much as the hold list, because close models differ by what they
        // must not match: the chlorine base device holds e_c_bk_cl but must fail e_c_cl.
        std::vector<u16_t> hold, fail;
    } rows[] = {
        {&c_no_chip, {e_c_ph}, {e_c_bk, e_c_cl, e_c_verido, e_c_mv, e_c_bk_cl}},
        {&c_vr2t, {e_c_verido, e_c_vr2t, e_c_cl}, {e_c_bk, e_c_mv, e_c_vr2, e_c_vr3t}},
        {&c_vr3t,
         {e_c_verido, e_c_vr3t, e_c_mv, e_c_mv_meas, e_c_mv_cl, e_c_cl},
         {e_c_mv_ctrl, e_c_bk, e_c_vr3}},
        {&c_hotel, {e_c_verido, e_c_vr3t, e_c_mv_meas, e_c_cl}, {e_c_bk_cl, e_c_mv_ctrl}},
        {&c_pro, {e_c_bk, e_c_vr2t, e_c_cl}, {e_c_mv, e_c_verido, e_c_bk_pro_klov, e_c_config_universal}},
        {&c_klov, {e_c_bk, e_c_vr2t, e_c_bk_pro_klov, e_c_cl}, {e_c_mv}},
        {&c_bk_cl,
         {e_c_bk, e_c_bk_cl, e_c_mv, e_c_mv_ctrl, e_c_mv_cl},
         {e_c_cl, e_c_bk_br, e_c_o2, e_c_mv_meas}},
        {&c_bk_br, {e_c_bk, e_c_bk_br, e_c_mv_br, e_c_mv_ctrl}, {e_c_cl, e_c_mv_cl, e_c_bk_cl}},
        {&c_bk_o2, {e_c_bk, e_c_bk_o2, e_c_o2}, {e_c_mv, e_c_cl, e_c_bk_cl}},
        {&c_univ_vr3t, {e_c_config_universal, e_c_vr3t, e_c_verido}, {e_c_config_test, e_c_bk}},
        {&c_test_br, {e_c_config_universal, e_c_config_test, e_c_bk_br, e_c_mv_br}, {e_c_cl, e_c_vr2t}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model->name);
        // Nothing from earlier rows is undone. The universal row comes after the oxygen row has
        // set e_enum_type_current to 7130, and its type must still be 7127.
        apply(r.model->settings);
        E_Hmi_Enum_value_id module{}, type{};
        // Checking the type first separates a wrongly resolved controller from a wrong condition
        // rule.
        ASSERT_EQ(Hmi_get_controller_type(&module, &type), e_err_ok);
        EXPECT_EQ(type, r.model->type);
        for (u16_t c : r.hold)
            EXPECT_TRUE(holds(c)) << "condition " << c;
        for (u16_t c : r.fail)
            EXPECT_FALSE(holds(c)) << "condition " << c;
    }
    // A base model keeps its variant in 6002.
    apply(c_bk_br.settings);
    // Evaluating a type condition resolves the controller type, and that step writes the variant.
    // The condition is therefore asked before 6002 is read.
    EXPECT_TRUE(holds(e_c_bk_br));
    E_Hmi_Enum_value_id kept{};
    ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_type_current_var, &kept), e_err_ok);
    EXPECT_EQ(kept, 7132);
}

// A fresh device: no optional function is switched on, the defaults are the plain ones.
TEST_F(ConfigDataTest, FactoryDefaultsSwitchNoFunctionOn) {
    for (const Model* m : {&c_pro, &c_vr3t, &c_bk_cl}) {
        SCOPED_TRACE(m->name);
        // The models are the sole settings made in this test, so the answers below come from the
        // factory values of all other items.
        apply(m->settings);
        // These hold on an untouched device because they name the default side of a choice, such
        // as a fixed temperature limit or a switch as the pump input type.
        for (u16_t c : {e_c_t1, e_c_cl_plus, e_c_mv_plus, e_c_pump_input1_switch, e_c_pump_input1_input,
                        e_c_eco_input_switch, e_c_backwash_floor_drain, e_c_out1_p1_t_limit_fixed,
                        e_c_out10_p6_t_limit_fixed, e_c_my_email}) {
            EXPECT_TRUE(holds(c)) << "condition " << c;
        }
        // Choosing a kind is not the same as using it: pump input 1 is a switch by default, yet
        // e_c_pump_input1_used must fail as long as no input is assigned to it.
        for (u16_t c : {e_c_eco_active,
                        e_c_eco_timer,
                        e_c_heating_active,
                        e_c_solar_active,
                        e_c_salt_active,
                        e_c_t2,
                        e_c_t3,
                        e_c_out1_active,
                        e_c_out6_active,
                        e_c_out10_active,
                        e_c_out1_input_used,
                        e_c_out10_input_used,
                        e_c_out1_p1_input_used,
                        e_c_out1_p1_delay,
                        e_c_out1_p1_action_if_cond_true,
                        e_c_out9_p3_delay,
                        e_c_out10_p6_delay,
                        e_c_out10_p1_action_if_cond_false,
                        e_c_out1_p1_button_timer,
                        e_c_graph_ph_man,
                        e_c_graph_o2_man,
                        e_c_o2_manual_amount,
                        e_c_o2_light,
                        e_c_url_login_active_1,
                        e_c_url_login_active_5,
                        e_c_pool_overflow,
                        e_c_pump_input1_used,
                        e_c_pump_input6_used,
                        e_c_pump_input1_button,
                        e_c_intelligent_dostime_cl,
                        e_c_display_br,
                        e_c_rinse_active,
                        e_c_compressor}) {
            EXPECT_FALSE(holds(c)) << "condition " << c;
        }
    }
}

// Settings a user makes turn the conditions that test them on and off.
TEST_F(ConfigDataTest, SettingsDecideTheirConditions) {
    // Rows build on one another, since apply resets nothing. A new row has to set the items its
    // condition depends on if an earlier one changed them: backwash on output 1 replaces the 7481
    // that the first rows put in 5759 with 7519.
    struct Row {
        const char* what;
        Settings settings;
        // Output 10 has an extra dependency: its backwash program 7519 has a delay with function
        // 7494 in 22031, but none with 7049. On output 1 the same program type is enough.
        u16_t condition;
        // Some settings appear twice with different conditions, to show that one choice excludes
        // its neighbour: with 5178 at 7471, pump input 1 counts as used but not as an input.
        bool holds;
    } rows[] = {
        {"temperature program", {{5759, 7481}}, e_c_out1_p1_t, true},
        {"temperature program waits", {{5759, 7481}}, e_c_out1_p1_delay, true},
        {"temperature program ignores the actions", {{5759, 7481}}, e_c_out1_p1_action_if_cond_true, false},
        {"backwash on output 1", {{5759, 7519}}, e_c_out1_p1_delay, true},
        {"backwash on output 10 as overflow", {{5815, 7519}, {22031, 7049}}, e_c_out10_p1_delay, false},
        {"backwash on output 10 as universal", {{5815, 7519}, {22031, 7494}}, e_c_out10_p1_delay, true},
        {"dry run on output 10 as floor drain",
         {{22015, 7482}, {22031, 7050}},
         e_c_out10_p6_action_if_cond_true,
         false},
        {"logic link", {{22248, 7513}}, e_c_out9_p3_logic_link, true},
        {"button with timer", {{5759, 7218}, {5143, 7235}}, e_c_out1_p1_button_timer, true},
        {"limit from another input", {{5862, 7500}}, e_c_out1_p1_t_limit_fixed, false},
        {"output 6 switched on", {{5518, 7005}}, e_c_out6_active, true},
        {"output 6 input", {{5521, 7228}}, e_c_out6_input_used, true},
        {"pump switch from another output", {{5178, 7471}, {5717, 7219}}, e_c_pump_input1_used, true},
        {"pump switch from another output", {{5178, 7471}, {5717, 7219}}, e_c_pump_input1_input, false},
        {"pump switch without its output", {{5734, 7471}, {5736, 7292}}, e_c_pump_input6_used, false},
        {"eco by timer", {{5191, 7009}}, e_c_eco_timer, true},
        {"eco by timer is active", {{5191, 7009}}, e_c_eco_active, true},
        {"heating on auto", {{5213, 7061}}, e_c_heating_active, true},
        {"solar off", {{5224, 7072}}, e_c_solar_active, true},
        {"electrolysis by current", {{5239, 7267}}, e_c_salt_current, true},
        {"electrolysis by current", {{5239, 7267}}, e_c_salt_pulse, false},
        {"second sensor function", {{5295, 7005}}, e_c_t2, true},
        {"chlorine dosed down", {{5023, 7119}}, e_c_cl_plus, false},
        {"manual chlorine scale", {{5057, 7008}}, e_c_graph_cl_man, true},
        {"free oxygen amount", {{5045, 7163}}, e_c_o2_manual_amount, true},
        {"light oxygen dosing", {{5741, 7476}}, e_c_o2_light, true},
        {"mail through the portal", {{5827, 7485}}, e_c_my_email, false},
        {"address login", {{5711, 7005}}, e_c_url_login_active_3, true},
        {"intelligent dosing time", {{5476, 7003}}, e_c_intelligent_dostime_cl, true},
        {"overflow pool", {{5831, 7490}, {5834, 7492}}, e_c_backwash_overflow, true},
        {"overflow pool to the tank", {{5831, 7490}, {5834, 7492}}, e_c_backwash_floor_drain, false},
        {"overflow pool to the drain", {{5831, 7490}, {5834, 7493}}, e_c_backwash_floor_drain, true},
        {"rinse valve", {{5691, 7222}}, e_c_rinse_active, true},
        {"bromine display on a pro", {{e_enum_config_module, 7370}, {5040, 7142}}, e_c_display_br, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        apply(r.settings);
        EXPECT_EQ(holds(r.condition), r.holds) << "condition " << r.condition;
    }
}

// Every value a rule compares an enumeration with can be chosen on that item; the stated
// non-options (a pump switch is never a button) are refused.
TEST_F(ConfigDataTest, EveryTestedValueCanBeChosen) {
    // For these six the loop below turns its expectation round: the store must refuse the value
    // the rule compares with.
    const std::vector<u16_t> stated_never = {e_c_pump_input1_button, e_c_pump_input2_button,
                                             e_c_pump_input3_button, e_c_pump_input4_button,
                                             e_c_pump_input5_button, e_c_pump_input6_button};
    // Counts accepted values, so that the test cannot pass with empty tables or with loops that
    // skip everything.
    int tried = 0;
    for (u16_t c = 0; c < e_c_max; ++c) {
        bool never = std::find(stated_never.begin(), stated_never.end(), c) != stated_never.end();
        // The terms of condition c are the half-open range from its own entry to the next one, so
        // the index table needs one entry beyond the last condition. With entries 10 and 13, terms
        // 10, 11 and 12 belong to c; equal entries mean no terms.
        for (u16_t t = c_Config_first_term[c]; t < c_Config_first_term[c + 1]; ++t) {
            const T_Config_term& term = c_Config_terms[t];
            // Other kinds of term do not compare an item with enumeration values, so there is
            // nothing to choose.
            if (term.op != e_term_enum)
                continue;
            for (int k = 0; k < term.n_values; ++k) {
                auto v = static_cast<E_Hmi_Enum_value_id>(term.values[k]);
                err_code_t rc = Hmi_Enum_set_value_id(0, term.item, v);
                if (never) {
                    EXPECT_NE(rc, e_err_ok) << "condition " << c << ": " << v << " on " << term.item;
                    // A refused value is neither read back nor counted.
                    continue;
                }
                EXPECT_EQ(rc, e_err_ok) << "condition " << c << ": " << v << " on " << term.item;
                E_Hmi_Enum_value_id now{};
                // The return code alone would not show that the value was stored. Reading back at
                // once also keeps later writes to the same item from mattering.
                ASSERT_EQ(Hmi_Enum_get_value_id(term.item, &now), e_err_ok);
                EXPECT_EQ(now, v) << "condition " << c << " on " << term.item;
                ++tried;
            }
        }
    }
    // The program-type items take every type the delay and action-if tables test.
    for (u16_t i = 0; i < c_delay_rows; ++i) {
        // This proves that the store accepts the type, not that the delay condition then holds;
        // output 10 also looks at its function for some types.
        for (s16_t v : {7217, 7471, 7479, 7480, 7481, 7482, 7483, 7513, 7519}) {
            EXPECT_EQ(Hmi_Enum_set_value_id(0, c_delay_properties[i].program_type_enum_id,
                                            static_cast<E_Hmi_Enum_value_id>(v)),
                      e_err_ok)
                << c_delay_properties[i].program_type_enum_id << " " << v;
        }
    }
    EXPECT_GT(tried, 0);
}

// The pH product reset follows the effective controller type: a base model configured as a
// chlorine or bromine device gets the domestic product in most regions.
TEST_F(ConfigDataTest, PhProductResetFollowsTheEffectiveType) {
    struct Row {
        // The same region gives different products by type: set 7068 yields 7487 for the oxygen
        // device but 7488 for the pro. The test model reports 7373, and its 7487 for set 7066
        // comes from the type it resolves to, 7132.
        const Model* model;
        int default_set;
        int product;
    } rows[] = {
        {&c_bk_cl, 7066, 7487}, {&c_bk_cl, 7067, 7488}, {&c_bk_o2, 7068, 7487}, {&c_test_br, 7066, 7487},
        {&c_pro, 7066, 7487},   {&c_pro, 7068, 7488},   {&c_vr3t, 7066, 7488},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.model->name) + " set " + std::to_string(r.default_set));
        apply(r.model->settings);
        // The reset works from both the type and the region, so both must be stored before it
        // runs.
        apply({{e_enum_default_set, r.default_set}});
        ASSERT_EQ(Hmi_Enum_default_reset(), e_err_ok);
        E_Hmi_Enum_value_id product{};
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_ph_product, &product), e_err_ok);
        EXPECT_EQ(product, r.product);
    }
}

} // namespace
