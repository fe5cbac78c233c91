// Standard menus against the generated menu table; the descriptor on copies of it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Config_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "alarm_if.h"
#include "backwash_if.h"
#include "control_if.h"
#include "library_copy.h"
#include "o2_if.h"

namespace {

// The current values the menus read, by item; an item not listed cannot be read.
std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> g_values;
std::set<T_Hmi_item_id> g_invalid_items;
std::set<T_Hmi_item_id> g_displayed_alarms;
int g_active_dosing = -1; // E_Hmi_Standard_Menu_dosing that runs, -1 none
bool g_backwash = false;
bool g_conditions_hold = true;

// Reads g_values for two callers: the double of Hmi_Enum_get_value_id and, through use_config, the
// real configuration module. Both therefore see the same device settings. On an unlisted id *p is
// left alone.
err_code_t fake_value(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    auto it = g_values.find(id);
    if (it == g_values.end())
        return e_err_range;
    *p = it->second;
    return e_err_ok;
}

// Which collaborators the library's real modules answer for in a case.
bool g_scripted = false;        // while a StandardMenu case runs
bool g_real_conditions = false; // the configuration's condition sets

} // namespace

// ---- Link-time doubles ----------------------------------------------------------------
// While scripted: the values from g_values, conditions that hold as g_conditions_hold says,
// the dosing, backwash, alarms and item validity above; otherwise the library's real ones.

err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
    // Defining the function here takes the place of the library's, and library_copy gives the way
    // back to the real one. The static keeps that pointer, so it is looked up on the first call
    // only.
    static auto* real = library_copy(&Hmi_Enum_get_value_id);
    return g_scripted ? fake_value(id, p) : real(id, p);
}
err_code_t Config_check_condition_set(s16_t session, const T_Config_condition_set* set, boolean_t* ok) {
    static auto* real = library_copy(&Config_check_condition_set);
    if (!g_scripted || g_real_conditions)
        return real(session, set, ok);
    *ok = g_conditions_hold ? TRUE : FALSE;
    return e_err_ok;
}
// The four dosing doubles compare the one variable g_active_dosing, so at most one channel can be
// running at a time and -1 leaves them all idle. They answer from it whether or not g_scripted is
// set.
boolean_t control_manualDosagePhActive() {
    return g_active_dosing == e_standard_menu_dosing_ph ? TRUE : FALSE;
}
boolean_t control_manualDosageMvActive() {
    return g_active_dosing == e_standard_menu_dosing_mv ? TRUE : FALSE;
}
boolean_t control_manualDosageClActive() {
    return g_active_dosing == e_standard_menu_dosing_cl ? TRUE : FALSE;
}
boolean_t o2_manualDosageActive() {
    return g_active_dosing == e_standard_menu_dosing_o2 ? TRUE : FALSE;
}
boolean_t backwash_running() {
    return g_backwash ? TRUE : FALSE;
}
err_code_t alarm_isDisplayed(T_Hmi_item_id id, boolean_t* p_displayed) {
    *p_displayed = g_displayed_alarms.count(id) ? TRUE : FALSE;
    return e_err_ok;
}
// In a scripted case the validity of an item depends on g_invalid_items alone. A row that
// disappears from a menu was thus named by the case or dropped by a rule of the menu module
// itself.
err_code_t Hmi_Items_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* v) {
    static auto* real = library_copy(&Hmi_Items_check_validity);
    if (!g_scripted)
        return real(session, id, v);
    *v = g_invalid_items.count(id) ? FALSE : TRUE;
    return e_err_ok;
}

namespace {

// Runs the menu module on scripted settings and lets a case edit a private copy of the menu table.
// SetUp clears the script before it raises g_scripted; TearDown lowers the flag and takes the
// copied table and the configuration links away again.
class StandardMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        g_values.clear();
        g_invalid_items.clear();
        g_displayed_alarms.clear();
        g_active_dosing = -1;
        g_backwash = false;
        g_conditions_hold = true;
        g_scripted = true;
        g_real_conditions = false;
        // Copies the generated table whole, so that set_rows and direct edits of rows_ leave
        // c_Standard_Menu untouched. The module does not use the copy until
        // Hmi_Standard_Menu_set_table is called.
        rows_.assign(c_Standard_Menu, c_Standard_Menu + c_Standard_Menu_rows);
    }
    void TearDown() override {
        g_scripted = false;
        // rows_ dies with the fixture object after this, so the module must not keep pointing into
        // it.
        Hmi_Standard_Menu_set_table(nullptr);
        Config_set_links(nullptr);
    }
    // Gives the menu of the copied table these rows and buttons and puts the copy in place.
    void set_rows(T_Hmi_item_id menu, std::vector<T_Hmi_item_id> items,
                  std::vector<T_Hmi_item_id> functions = {}) {
        // The table starts with the row of id 1000, so a menu's row is its id minus 1000; menu
        // 1049 sits in row 49.
        T_Standard_Menu_properties& r = rows_[menu - 1000];
        // All slots are emptied first; otherwise the generated items beyond the new list would
        // still be in the row.
        for (T_Hmi_item_id& i : r.item_id)
            i = e_no_item;
        for (T_Hmi_item_id& f : r.function_id)
            f = e_no_item;
        for (size_t k = 0; k < items.size(); ++k)
            r.item_id[k] = items[k];
        for (size_t k = 0; k < functions.size(); ++k)
            r.function_id[k] = functions[k];
        // rows_ keeps its size after SetUp, so the pointer stays good over repeated calls. Rows
        // given to another menu earlier in the test remain in effect.
        Hmi_Standard_Menu_set_table(rows_.data());
    }
    // The real configuration module, which reads the values of g_values.
    static void use_config() {
        T_Config_links config = {};
        config.get_value_id = fake_value;
        Config_set_links(&config);
    }
    // Returns the ids a menu shows, in order, and also checks the unused tail of the descriptor. d
    // starts uninitialised, so the module itself has to write each slot past no_of_items as
    // e_no_item with the invalid class. Tests that call this helper get that check along with
    // their own.
    static std::vector<T_Hmi_item_id> shown(T_Hmi_item_id menu) {
        T_Hmi_Standard_Menu_descriptor d;
        EXPECT_EQ(Hmi_Standard_Menu_get_descriptor(0, menu, &d), e_err_ok) << menu;
        std::vector<T_Hmi_item_id> out;
        for (u16_t k = 0; k < d.no_of_items; ++k)
            out.push_back(d.item[k].id);
        for (u16_t k = d.no_of_items; k < c_Standard_Menu_items; ++k) {
            EXPECT_EQ(d.item[k].id, e_no_item);
            EXPECT_EQ(d.item[k].class_, e_param_class_invalid);
        }
        return out;
    }
    std::vector<T_Standard_Menu_properties> rows_;
};

// Ids 1001 to 1628 give index 1 to 628, the id minus 1000. Id 1000 is refused although the table
// has a row for it. -32768 is an edge case because subtracting 1000 in 16 bits would wrap round to
// 31768. On a refusal the index is set to 0, which the seed of -1 makes visible.
TEST_F(StandardMenu, IndexBounds) {
    struct Case {
        T_Hmi_item_id id;
        err_code_t rc;
        s16_t index;
    } const cases[] = {{999, e_err_range, 0}, {1000, e_err_range, 0}, {1001, e_err_ok, 1},
                       {1628, e_err_ok, 628}, {1629, e_err_range, 0}, {-32768, e_err_range, 0}};
    for (const Case& c : cases) {
        s16_t index = -1;
        EXPECT_EQ(menu_get_index(c.id, &index), c.rc) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
}

// Each call gets an id just below or just above the valid range and an output preset to something
// else, so the test proves that the output is written even though the call fails. Access comes
// back FALSE, so a caller that ignores the code does not open the menu.
TEST_F(StandardMenu, InvalidIdGivesOneDefaultLevel) {
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    EXPECT_EQ(Hmi_Standard_Menu_get_user_level(1629, e_access_local, &level), e_err_range);
    EXPECT_EQ(level, c_Standard_Menu_invalid_level);
    boolean_t has = TRUE;
    level = e_enum_val_user_level_0;
    EXPECT_EQ(Hmi_Standard_Menu_get_user_level_enum(1000, e_access_web, &has, &level), e_err_range);
    EXPECT_EQ(has, FALSE);
    EXPECT_EQ(level, c_Standard_Menu_invalid_level);
    T_Hmi_item_id popup = 1;
    EXPECT_EQ(Hmi_Standard_Menu_get_popup_id(1000, &popup), e_err_range);
    EXPECT_EQ(popup, e_no_item);
    boolean_t allowed = TRUE;
    EXPECT_EQ(Hmi_Standard_Menu_check_access(1629, e_access_lan, &allowed), e_err_range);
    EXPECT_EQ(allowed, FALSE);
}

// Levels, access and pop-ups of the generated table as the product states them.
TEST_F(StandardMenu, TableLevelsAccessAndPopups) {
    struct Case {
        T_Hmi_item_id id;
        E_Hmi_Enum_value_id local, lan, web;
        boolean_t a_local, a_lan, a_web;
        T_Hmi_item_id popup;
    } const cases[] = {
        {e_menu_master, e_enum_val_user_level_4, e_enum_val_user_level_4, e_enum_val_user_level_4, TRUE, TRUE,
         TRUE, e_no_item},
        {e_menu_set_ntp_time, e_enum_val_user_level_5, e_enum_val_user_level_5, e_enum_val_user_level_5, TRUE,
         TRUE, TRUE, e_no_item},
        {e_menu_config_ph, e_enum_val_user_level_2, e_enum_val_user_level_2, e_enum_val_user_level_3, TRUE,
         TRUE, TRUE, e_no_item},
        // The configuration set carries every code and password: level 5 only.
        {e_menu_download_config, e_enum_val_user_level_5, e_enum_val_user_level_5, e_enum_val_user_level_5,
         FALSE, TRUE, TRUE, e_no_item},
        {e_menu_touch_calibration, e_enum_val_user_level_3, e_enum_val_user_level_3, e_enum_val_user_level_3,
         TRUE, FALSE, FALSE, e_no_item},
        {e_menu_webportal_advanced, e_enum_val_user_level_3, e_enum_val_user_level_3, e_enum_val_user_level_3,
         TRUE, TRUE, FALSE, e_no_item},
        {e_menu_mode_of_operation, e_enum_val_user_level_0, e_enum_val_user_level_0, e_enum_val_user_level_0,
         TRUE, TRUE, TRUE, e_popup_safety_mode_menu},
        {e_menu_ip_config_fake, e_enum_val_user_level_3, e_enum_val_user_level_3, e_enum_val_user_level_3,
         TRUE, TRUE, TRUE, e_popup_it_expert},
    };
    for (const Case& c : cases) {
        // Both arrays are indexed by the access type itself, which needs local, LAN and web to be
        // 0, 1 and 2 in that order.
        E_Hmi_Enum_value_id want[] = {c.local, c.lan, c.web};
        boolean_t open[] = {c.a_local, c.a_lan, c.a_web};
        for (E_Hmi_access_type a : {e_access_local, e_access_lan, e_access_web}) {
            E_Hmi_Enum_value_id level = e_enum_val_min;
            EXPECT_EQ(Hmi_Standard_Menu_get_user_level(c.id, a, &level), e_err_ok);
            EXPECT_EQ(level, want[a]) << c.id << " channel " << a;
            boolean_t allowed = FALSE;
            EXPECT_EQ(Hmi_Standard_Menu_check_access(c.id, a, &allowed), e_err_ok);
            EXPECT_EQ(allowed, open[a]) << c.id << " channel " << a;
        }
        T_Hmi_item_id popup = 0;
        EXPECT_EQ(Hmi_Standard_Menu_get_popup_id(c.id, &popup), e_err_ok);
        EXPECT_EQ(popup, c.popup) << c.id;
    }
}

// Two channels get ids that are no user level and are expected as level 3; the web channel keeps a
// real level 1 to show that each channel is judged by itself.
TEST_F(StandardMenu, LevelOutsideTheLevelsCountsAsLevel3) {
    rows_[e_menu_config_ph - 1000].user_level[0] = static_cast<E_Hmi_Enum_value_id>(7204);
    rows_[e_menu_config_ph - 1000].user_level[1] = static_cast<E_Hmi_Enum_value_id>(7211);
    rows_[e_menu_config_ph - 1000].user_level[2] = e_enum_val_user_level_1;
    Hmi_Standard_Menu_set_table(rows_.data());
    E_Hmi_Enum_value_id want[] = {e_enum_val_user_level_3, e_enum_val_user_level_3, e_enum_val_user_level_1};
    for (E_Hmi_access_type a : {e_access_local, e_access_lan, e_access_web}) {
        E_Hmi_Enum_value_id level = e_enum_val_min;
        EXPECT_EQ(Hmi_Standard_Menu_get_user_level(e_menu_config_ph, a, &level), e_err_ok);
        EXPECT_EQ(level, want[a]) << a;
    }
}

// The manual dosing menu takes a level from the item e_enum_man_dos_user_level, so the answer
// follows g_values. A menu without such an item answers has FALSE with e_err_ok and reports level
// 0, so has must be read before the level. An item that exists but cannot be read is an error, and
// has is FALSE again.
TEST_F(StandardMenu, LevelItem) {
    g_values[e_enum_man_dos_user_level] = e_enum_val_user_level_2;
    boolean_t has = FALSE;
    E_Hmi_Enum_value_id level = e_enum_val_min;
    EXPECT_EQ(Hmi_Standard_Menu_get_user_level_enum(e_menu_manual_dos_ph, e_access_web, &has, &level),
              e_err_ok);
    EXPECT_EQ(has, TRUE);
    EXPECT_EQ(level, e_enum_val_user_level_2);
    EXPECT_EQ(Hmi_Standard_Menu_get_user_level_enum(e_menu_config_ph, e_access_web, &has, &level), e_err_ok);
    EXPECT_EQ(has, FALSE);
    EXPECT_EQ(level, e_enum_val_user_level_0);
    g_values.clear(); // the item cannot be read
    EXPECT_NE(Hmi_Standard_Menu_get_user_level_enum(e_menu_manual_dos_ph, e_access_web, &has, &level),
              e_err_ok);
    EXPECT_EQ(has, FALSE);
}

// The remote setting opens a menu for LAN and web, for LAN only, or for neither. Local access is
// granted whatever the id, which is why 999 gives e_err_ok there while 1629 over the web gives
// e_err_range. A menu without an access item is open, with has FALSE.
TEST_F(StandardMenu, AccessItemRule) {
    constexpr auto other = static_cast<E_Hmi_Enum_value_id>(7270);
    struct Case {
        const char* what;
        T_Hmi_item_id menu;
        E_Hmi_access_type access;
        E_Hmi_Enum_value_id value;
        err_code_t rc;
        boolean_t has, allowed;
    } const cases[] = {
        {"local needs no item", e_menu_manual_dos_ph, e_access_local, other, e_err_ok, FALSE, TRUE},
        {"local, even for an unknown id", 999, e_access_local, other, e_err_ok, FALSE, TRUE},
        {"LAN and web: LAN", e_menu_manual_dos_ph, e_access_lan, e_enum_val_lan_web, e_err_ok, TRUE, TRUE},
        {"LAN and web: web", e_menu_cal_ph_1, e_access_web, e_enum_val_lan_web, e_err_ok, TRUE, TRUE},
        {"LAN only: LAN", e_menu_manual_dos_ph, e_access_lan, e_enum_val_lan, e_err_ok, TRUE, TRUE},
        {"LAN only: web", e_menu_manual_dos_ph, e_access_web, e_enum_val_lan, e_err_ok, TRUE, FALSE},
        {"inactive: LAN", e_menu_cal_ph_1, e_access_lan, other, e_err_ok, TRUE, FALSE},
        {"no item", e_menu_config_ph, e_access_web, other, e_err_ok, FALSE, TRUE},
        {"unknown id", 1629, e_access_web, other, e_err_range, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        g_values[e_enum_man_dos_remote] = c.value;
        g_values[e_enum_cal_remote] = c.value;
        // Preset to the opposite of what is expected, so an output that is not written fails the
        // case.
        boolean_t has = c.has ? FALSE : TRUE, allowed = c.allowed ? FALSE : TRUE;
        EXPECT_EQ(Hmi_Standard_Menu_check_access_enum(c.menu, c.access, &has, &allowed), c.rc) << c.what;
        EXPECT_EQ(has, c.has) << c.what;
        EXPECT_EQ(allowed, c.allowed) << c.what;
    }
}

// Every start page is valid only while its channel's operation is idle, every running page only
// while it runs; another channel's operation changes nothing.
TEST_F(StandardMenu, StartAndRunningPages) {
    struct Case {
        T_Hmi_item_id menu;
        int dosing; // -1: the backwash
        bool running_page;
    } const cases[] = {
        {1049, 0, false}, {1051, 0, false}, {1050, 0, true},  {1052, 0, true},  {1054, 1, false},
        {1056, 1, false}, {1058, 1, false}, {1061, 1, false}, {1063, 1, false}, {1055, 1, true},
        {1057, 1, true},  {1059, 1, true},  {1062, 1, true},  {1064, 1, true},  {1066, 2, false},
        {1068, 2, false}, {1070, 2, false}, {1067, 2, true},  {1069, 2, true},  {1071, 2, true},
        {1078, 3, false}, {1080, 3, false}, {1079, 3, true},  {1081, 3, true},  {1490, -1, false},
        {1573, -1, true},
    };
    // The shock chlorination page is also barred on a bromine device, so chlorine must be set for
    // the dosing alone to decide.
    g_values[e_enum_cl_br] = e_enum_val_cl;
    for (const Case& c : cases) {
        for (int phase = 0; phase < 3; ++phase) { // idle, this channel runs, another channel runs
            bool active = phase == 1;
            int other = c.dosing == 0 ? 2 : 0;
            // For dosing 2 the three phases give -1, 2 and 0. A backwash row gives -1, -1 and 0:
            // in its second phase g_backwash runs instead, and in its third a dosing runs to show
            // that it does not affect the backwash pages.
            g_active_dosing = c.dosing < 0 ? (phase == 2 ? 0 : -1)
                                           : (phase == 0   ? -1
                                              : phase == 1 ? c.dosing
                                                           : other);
            g_backwash = c.dosing < 0 && active;
            // Valid when active and running_page agree: a start page in phases 0 and 2, a running
            // page in phase 1 only.
            EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, c.menu), active == c.running_page ? TRUE : FALSE)
                << c.menu << " phase " << phase;
        }
    }
}

// No dosing runs and the condition sets hold until g_conditions_hold is cleared, so each result
// can be put down to the setting changed just before it. The last check gives an unknown id, which
// must fail and write FALSE over the preset TRUE.
TEST_F(StandardMenu, OtherValidityRules) {
    g_values[e_enum_cl_br] = e_enum_val_br;
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_shock_chlorination_cl), FALSE) << "bromine device";
    g_values[e_enum_cl_br] = e_enum_val_cl;
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_shock_chlorination_cl), TRUE);
    g_values[e_enum_o2_show_test_menu] = e_enum_val_active;
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_o2_test), TRUE);
    g_values[e_enum_o2_show_test_menu] = e_enum_val_inactive;
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_o2_test), FALSE);
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_config_ph), TRUE);
    g_conditions_hold = false;
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_config_ph), FALSE);
    boolean_t valid = TRUE;
    EXPECT_EQ(Hmi_Standard_Menu_check_validity(0, 1629, &valid), e_err_range);
    EXPECT_EQ(valid, FALSE);
}

// The real conditions: the spare menu's set never holds, the pH menu's always.
TEST_F(StandardMenu, RealConditionSets) {
    // Needs both steps: the flag lets the condition sets reach the library, and use_config makes
    // the configuration read its values from g_values.
    g_real_conditions = true;
    use_config();
    g_values[e_enum_config_module] = e_enum_val_vr2;
    g_values[e_enum_type_current] = e_enum_val_vr2;
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, 1123), FALSE);
    EXPECT_EQ(Hmi_Standard_Menu_is_valid(0, e_menu_config_ph), TRUE);
}

TEST_F(StandardMenu, AlarmRowsOnlyWhileDisplayed) {
    // e_num_al_delay_time is no alarm message, yet it follows the same rule as the alarms: it
    // shows only while the alarm model displays it.
    set_rows(e_menu_config_ph, {e_msg_al_flow, e_num_ph_setpoint, e_msg_al_in4_off, e_num_al_delay_time});
    EXPECT_EQ(shown(e_menu_config_ph), (std::vector<T_Hmi_item_id>{e_num_ph_setpoint}));
    g_displayed_alarms = {e_msg_al_flow, e_num_al_delay_time};
    EXPECT_EQ(shown(e_menu_config_ph),
              (std::vector<T_Hmi_item_id>{e_msg_al_flow, e_num_ph_setpoint, e_num_al_delay_time}));
}

TEST_F(StandardMenu, InvalidRowsHiddenExceptOnTestMenus) {
    g_invalid_items = {e_num_ph_lower_al};
    const std::vector<T_Hmi_item_id> rows = {e_num_ph_setpoint, e_num_ph_lower_al, e_num_ph_upper_al};
    // These three menus keep a row whose item is invalid. Despite its name, e_menu_test_files
    // below is not one of them and drops the row.
    for (T_Hmi_item_id m : {e_menu_gui_test, e_menu_gui_test_new_destination, e_menu_test_overview}) {
        set_rows(m, rows);
        EXPECT_EQ(shown(m), rows) << m;
    }
    set_rows(e_menu_test_files, rows);
    EXPECT_EQ(shown(e_menu_test_files), (std::vector<T_Hmi_item_id>{e_num_ph_setpoint, e_num_ph_upper_al}));
}

// Program page of output 10, program 1: its type item is 5815.
TEST_F(StandardMenu, ProgramRowsByType) {
    constexpr T_Hmi_item_id type_item = 5815;
    // e_num_ph_setpoint depends on no program type and appears in every expected list, so it shows
    // that the page as a whole is still built.
    const std::vector<T_Hmi_item_id> rows = {e_num_out10_max_on_time,          e_enum_out10_function,
                                             e_enum_btc_switch_to_floor_drain, e_enum_btc_switch_to_overflow,
                                             e_enum_backwash_overflow_mode,    e_num_ph_setpoint};
    set_rows(e_menu_out10_p1, rows);
    constexpr auto other_function = static_cast<E_Hmi_Enum_value_id>(e_enum_val_out_function_universal + 1);
    // The type chooses which setting rows show. For a dry run the function and the floor drain
    // switch remain, for an overflow the function and the overflow switch. With the universal
    // function the type's own setting goes as well, and only the function row and the setpoint are
    // left. A plain switch keeps the maximum on time and hides the function.
    struct Case {
        E_Hmi_Enum_value_id type, function;
        std::vector<T_Hmi_item_id> want;
    } const cases[] = {
        {e_enum_val_switch, other_function, {e_num_out10_max_on_time, e_num_ph_setpoint}},
        {e_enum_val_dry_run,
         other_function,
         {e_enum_out10_function, e_enum_btc_switch_to_floor_drain, e_num_ph_setpoint}},
        {e_enum_val_overflow,
         other_function,
         {e_enum_out10_function, e_enum_btc_switch_to_overflow, e_num_ph_setpoint}},
        {e_enum_val_backwash,
         other_function,
         {e_enum_out10_function, e_enum_backwash_overflow_mode, e_num_ph_setpoint}},
        {e_enum_val_backwash, e_enum_val_out_function_universal, {e_enum_out10_function, e_num_ph_setpoint}},
        {e_enum_val_dry_run, e_enum_val_out_function_universal, {e_enum_out10_function, e_num_ph_setpoint}},
    };
    for (const Case& c : cases) {
        g_values[type_item] = c.type;
        g_values[e_enum_out10_function] = c.function;
        EXPECT_EQ(shown(e_menu_out10_p1), c.want) << c.type << " " << c.function;
    }
    // On a page that is no program page the rows always show.
    set_rows(e_menu_out10_switch, rows);
    // On the program page this type hid four of the six rows; here it must have no effect.
    g_values[type_item] = e_enum_val_switch;
    EXPECT_EQ(shown(e_menu_out10_switch), rows);
}

TEST_F(StandardMenu, Output10TextLine) {
    constexpr T_Hmi_item_id type_item = 5949; // output 10, program 2
    set_rows(e_menu_out10_p2, {e_num_ph_setpoint});
    const auto universal = e_enum_val_out_function_universal;
    const auto plain = static_cast<E_Hmi_Enum_value_id>(universal + 1);
    // The type picks the setting that counts: a dry run needs the floor drain switch on yes, so
    // with only the overflow switch on yes it gets no line. A backwash has a line for either mode,
    // unless the function is universal. A switch program gets none even with every setting on.
    struct Case {
        E_Hmi_Enum_value_id type, function, floor_drain, overflow, backwash_mode;
        T_Hmi_item_id line;
    } const cases[] = {
        {e_enum_val_dry_run, plain, e_enum_val_yes, e_enum_val_no, e_enum_val_no,
         e_textline_dry_run_floor_drain},
        {e_enum_val_dry_run, plain, e_enum_val_no, e_enum_val_yes, e_enum_val_no, e_no_item},
        {e_enum_val_overflow, plain, e_enum_val_no, e_enum_val_yes, e_enum_val_no, e_textline_overflow_tank},
        {e_enum_val_backwash, plain, e_enum_val_no, e_enum_val_no, e_enum_val_mode_overflow,
         e_textline_backwash_tank},
        {e_enum_val_backwash, plain, e_enum_val_no, e_enum_val_no, e_enum_val_mode_floor_drain,
         e_textline_backwash_floor_drain},
        {e_enum_val_backwash, universal, e_enum_val_no, e_enum_val_no, e_enum_val_mode_floor_drain,
         e_no_item},
        {e_enum_val_switch, plain, e_enum_val_yes, e_enum_val_yes, e_enum_val_mode_overflow, e_no_item},
    };
    for (const Case& c : cases) {
        g_values[type_item] = c.type;
        g_values[e_enum_out10_function] = c.function;
        g_values[e_enum_btc_switch_to_floor_drain] = c.floor_drain;
        g_values[e_enum_btc_switch_to_overflow] = c.overflow;
        g_values[e_enum_backwash_overflow_mode] = c.backwash_mode;
        std::vector<T_Hmi_item_id> want = {e_num_ph_setpoint};
        if (c.line != e_no_item)
            want.push_back(c.line);
        EXPECT_EQ(shown(e_menu_out10_p2), want) << c.type << " line " << c.line;
    }
}

TEST_F(StandardMenu, FunctionButtonsCompacted) {
    g_invalid_items = {e_f_webportal_config};
    // Slot 0 is invalid and slot 2 empty, so e_f_ok moves from slot 1 to 0 and e_f_cancel from 3
    // to 1. Slots 2 and 3 must then be cleared.
    set_rows(e_menu_config_ph, {e_num_ph_setpoint}, {e_f_webportal_config, e_f_ok, e_no_item, e_f_cancel});
    T_Hmi_Standard_Menu_descriptor d;
    ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(0, e_menu_config_ph, &d), e_err_ok);
    ASSERT_EQ(d.no_of_functions, 2);
    EXPECT_EQ(d.function[0].id, e_f_ok);
    EXPECT_EQ(d.function[0].type, e_item_type_menu_function);
    EXPECT_EQ(d.function[1].id, e_f_cancel);
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(d.function[k].id, e_no_item);
        EXPECT_EQ(d.function[k].type, e_item_type_invalid);
        EXPECT_EQ(d.function[k].class_, e_param_class_invalid);
    }
}

TEST_F(StandardMenu, Substitutions) {
    set_rows(e_menu_communication, {e_menu_ip_config});
    g_values[e_enum_allow_ip_config] = e_enum_val_no;
    EXPECT_EQ(shown(e_menu_communication), (std::vector<T_Hmi_item_id>{e_menu_ip_config_fake}));
    g_values[e_enum_allow_ip_config] = e_enum_val_yes;
    EXPECT_EQ(shown(e_menu_communication), (std::vector<T_Hmi_item_id>{e_menu_ip_config}));

    set_rows(e_menu_t_context, {e_opmode_heating, e_opmode_solar});
    // Each button has a setting of its own, so heating is exchanged for its mode item in the same
    // position while solar beside it stays.
    g_values[e_enum_heating_buttons_in_context_menu] = e_enum_val_no;
    g_values[e_enum_solar_buttons_in_context_menu] = e_enum_val_yes;
    EXPECT_EQ(shown(e_menu_t_context), (std::vector<T_Hmi_item_id>{e_enum_heating_mode, e_opmode_solar}));
    // The same button in another menu stays.
    set_rows(e_menu_ph_context, {e_opmode_heating, e_opmode_ph});
    // The heating setting is still on no from above, yet e_opmode_heating stays, because its
    // exchange does not apply in this menu.
    g_values[e_enum_ph_context_show_button] = e_enum_val_no;
    EXPECT_EQ(shown(e_menu_ph_context), (std::vector<T_Hmi_item_id>{e_opmode_heating, e_enum_ph_op_mode}));
}

TEST_F(StandardMenu, DescriptorHandleAndBackwash) {
    T_Hmi_Standard_Menu_descriptor d;
    EXPECT_EQ(Hmi_Standard_Menu_get_descriptor(0, 1629, &d), e_err_range);
    EXPECT_EQ(d.this_.id, e_menu_invalid);
    EXPECT_EQ(d.no_of_items, 0);
    ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(0, e_menu_backwash, &d), e_err_ok);
    EXPECT_EQ(d.this_.id, e_menu_backwash);
    EXPECT_EQ(d.this_.type, e_item_type_standard_menu);
    // While the backwash runs, the descriptor asked for e_menu_backwash describes
    // e_menu_backwash_1 instead, so a caller must go by this_.id and not by the id it passed in.
    g_backwash = true;
    ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(0, e_menu_backwash, &d), e_err_ok);
    EXPECT_EQ(d.this_.id, e_menu_backwash_1);
}

// The generated rows: the pH menu shows its setpoint, the output menu its program pages.
TEST_F(StandardMenu, GeneratedRows) {
    // The script hides nothing here: condition sets hold and items are valid, so the result is
    // what the generated rows and the module's own rules give.
    std::vector<T_Hmi_item_id> ph = shown(e_menu_config_ph);
    ASSERT_FALSE(ph.empty());
    EXPECT_EQ(ph.front(), e_enum_ph_op_mode);
    EXPECT_NE(std::find(ph.begin(), ph.end(), e_num_ph_setpoint), ph.end());
    std::vector<T_Hmi_item_id> programs = shown(e_menu_out1_programs);
    EXPECT_EQ(programs, (std::vector<T_Hmi_item_id>{e_menu_out1_p1, e_menu_out1_p2, e_menu_out1_p3}));
    // Rows on the numbers the product gives, not placeholders: every output's mode, every
    // controller's quick-button setting, every pump timer's switch.
    const struct {
        T_Hmi_item_id menu;
        std::vector<T_Hmi_item_id> rows;
    } wanted[] = {
        {e_menu_mode_of_operation, {e_opmode_out1, e_opmode_out2, e_opmode_out3, e_opmode_out4}},
        {e_menu_mode_of_operation_o2, {e_opmode_out2, e_opmode_out3}},
        {e_menu_context_config,
         {e_enum_cl_context_show_button, e_enum_mv_context_show_button, e_enum_o2_context_show_button}},
        {e_menu_pump_timer_2, {e_enum_pump_t2_active}},
        {e_menu_pump_timer_5, {e_enum_pump_t5_active}},
    };
    for (const auto& w : wanted) {
        const std::vector<T_Hmi_item_id> rows = shown(w.menu);
        for (T_Hmi_item_id r : w.rows)
            EXPECT_NE(std::find(rows.begin(), rows.end(), r), rows.end()) << w.menu << " lacks " << r;
    }
}

// Every menu of the generated table describes itself: its rows are known items and keep their
// table order, and it has a name.
TEST_F(StandardMenu, EveryGeneratedMenuDescribesItself) {
    // Covers the whole valid id range. No backwash runs, so e_menu_backwash is not exchanged and
    // this_.id must equal the id asked for.
    for (T_Hmi_item_id id = 1001; id <= 1628; ++id) {
        if (id == 1123)
            continue; // the spare row
        T_Hmi_Standard_Menu_descriptor d;
        ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(0, id, &d), e_err_ok) << id;
        EXPECT_EQ(d.this_.id, id);
        EXPECT_GT(std::strlen(d.name), 0u) << id;
        const T_Standard_Menu_properties& row = c_Standard_Menu[id - 1000];
        // slot only moves forward over the menu's rows. If the table row holds A, B, C and the
        // page shows A, C, it stops at 0 and then at 2. An id that is out of order or not in the
        // row at all drives it to the end, and the check after the loop fails.
        size_t slot = 0;
        for (u16_t k = 0; k < d.no_of_items; ++k) {
            T_Hmi_item item;
            EXPECT_EQ(Hmi_Items_get_item(d.item[k].id, &item), e_err_ok) << id;
            while (slot < c_Standard_Menu_items && row.item_id[slot] != d.item[k].id)
                ++slot;
            EXPECT_LT(slot, c_Standard_Menu_items) << id << " row " << d.item[k].id << " out of order";
        }
    }
}

// Names and help of a chlorine menu on a bromine device are those of its bromine twin.
TEST_F(StandardMenu, HelpAndNameThroughTheBromineMap) {
    // The bromine twin depends on the configuration, so that module has to read e_enum_cl_br from
    // g_values too.
    use_config();

    string_1000_t cl_help, br_help, help;
    string_100_t cl_name, br_name, name;
    g_values[e_enum_cl_br] = e_enum_val_cl;
    ASSERT_EQ(Hmi_Standard_Menu_get_help_page(0, e_menu_config_cl, 0, cl_help), e_err_ok);
    ASSERT_EQ(Hmi_Standard_Menu_get_help_page(0, e_menu_config_br, 0, br_help), e_err_ok);
    ASSERT_EQ(Hmi_Standard_Menu_get_name(0, e_menu_config_cl, cl_name, TRUE), e_err_ok);
    ASSERT_EQ(Hmi_Standard_Menu_get_original_name(e_menu_config_br, br_name), e_err_ok);
    // If the twins had equal texts, the comparisons after the switch to bromine would prove
    // nothing.
    ASSERT_STRNE(cl_help, br_help);
    ASSERT_STRNE(cl_name, br_name);
    g_values[e_enum_cl_br] = e_enum_val_br;
    ASSERT_EQ(Hmi_Standard_Menu_get_help_page(0, e_menu_config_cl, 0, help), e_err_ok);
    EXPECT_STREQ(help, br_help);
    ASSERT_EQ(Hmi_Standard_Menu_get_name(0, e_menu_config_cl, name, TRUE), e_err_ok);
    EXPECT_STREQ(name, br_name);
    ASSERT_EQ(Hmi_Standard_Menu_get_original_name(e_menu_config_cl, name), e_err_ok);
    EXPECT_STREQ(name, cl_name) << "the original name takes no twin";

    // Help answers a bad id with an error text in the buffer, while the original name falls back
    // to the name of e_menu_invalid.
    EXPECT_EQ(Hmi_Standard_Menu_get_help_page(0, 1000, 0, help), e_err_range);
    EXPECT_STREQ(help, "Error (Hmi_Standard_Menu_get_help_page)");
    string_100_t invalid;
    Hmi_Standard_Menu_get_original_name(e_menu_invalid, invalid);
    EXPECT_EQ(Hmi_Standard_Menu_get_original_name(1629, name), e_err_range);
    EXPECT_STREQ(name, invalid);
}

// The registry answers menus through this module.
TEST_F(StandardMenu, Registry) {
    // Asks through the general item functions and expects what TableLevelsAccessAndPopups expects
    // of the menu module itself: level 4 for e_menu_master and no web access to the touch
    // calibration.
    T_Hmi_item menu = {e_menu_master, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    E_Hmi_Enum_value_id level = e_enum_val_min;
    EXPECT_EQ(Hmi_Items_get_user_level(&menu, e_access_web, &level), e_err_ok);
    EXPECT_EQ(level, e_enum_val_user_level_4);
    boolean_t allowed = TRUE;
    EXPECT_EQ(Hmi_Items_check_access(e_menu_touch_calibration, e_access_web, &allowed), e_err_ok);
    EXPECT_EQ(allowed, FALSE);
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(Hmi_Items_get_popup_id(e_menu_reset_codes, &popup), e_err_ok);
    EXPECT_EQ(popup, e_popup_reset_codes_entry);
}

} // namespace
