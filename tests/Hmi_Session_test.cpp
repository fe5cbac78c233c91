// The session model: slots, getters and setters, and the navigation gate as one table of
// cases over the real item registry, with a small table of standard menus plugged into the
// registry as their module would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_if.h"

namespace {

// ---- Standard menus and sequences as the menu module answers them ---------------------------

struct T_fixture_menu {
    // Key that menu_row() searches for. Each id stands in c_menus once, so the order of the rows
    // doesn't matter.
    T_Hmi_item_id id;
    // Indexed by the access type of the session, so config_ph with {L2, L3, L3} asks level 2 at
    // the device and level 3 over LAN or web. WAN and portal sessions share the third entry.
    E_Hmi_Enum_value_id level[3]; // local, LAN, web
    // Same index as level. A false entry closes the menu for that channel whatever the user level
    // is: download_config is {false, true, true}, so a local session at level 3 still gets
    // e_popup_no_local_access.
    bool access[3];
    // Pop-up to put in front of the menu, e_no_item for none. An entry here is not enough by
    // itself: the gate also looks at the show-popups setting, and backwash carries one that it
    // doesn't show.
    T_Hmi_item_id popup;
};

// Short names keep the level columns of the table readable.
constexpr E_Hmi_Enum_value_id L0 = e_enum_val_user_level_0, L2 = e_enum_val_user_level_2,
                              L3 = e_enum_val_user_level_3, L4 = e_enum_val_user_level_4;
constexpr bool all[3] = {true, true, true};

// Answers for the ids the tests navigate to. An id that is absent, such as 1123, gets e_err_range
// from the callbacks below, which is how the unknown-menu row is produced.
const T_fixture_menu c_menus[] = {
    {e_menu_mode_of_operation, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_config_ph, {L2, L3, L3}, {true, true, true}, e_no_item},
    // The other menus that show the pH setpoint: its input page needs the highest of them.
    {e_menu_init_ph, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_gui_test_items, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_ph_context, {L0, L0, L4}, {true, true, true}, e_no_item},
    {e_menu_alarms, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_download_config, {L3, L3, L3}, {false, true, true}, e_no_item},
    {e_menu_upload_config, {L3, L3, L3}, {false, true, true}, e_no_item},
    {e_menu_touch_calibration, {L0, L0, L0}, {true, false, false}, e_no_item},
    {e_menu_graph_export, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_data_import_image, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_upload_image, {L2, L2, L2}, {true, true, true}, e_no_item},
    {e_menu_load_image_from_usb, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_out1, {L0, L0, L0}, {true, true, true}, e_popup_safety_out_active},
    {e_menu_filter_pump, {L0, L0, L0}, {true, true, true}, e_popup_safety_out_remote},
    {e_menu_gui_test_menu_transition, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_gui_test_new_destination, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_test_overview, {L4, L4, L4}, {true, true, true}, e_no_item},
    {e_menu_backwash, {L0, L0, L0}, {true, true, true}, e_popup_safety_out_active},
    {e_menu_backwash_1, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_manual_dos_ph, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_manual_dos_ph_1, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_menu_manual_dos_mv_cl_main, {L0, L0, L0}, {true, true, true}, e_no_item},
    {e_sequence_init, {L0, L0, L0}, {true, true, true}, e_no_item},
};

// Menus that exist but are reported as not valid now. The rows use it to play a running dosing or
// backwash, where the start page is invalid and the running page has to be answered.
std::set<T_Hmi_item_id> invalid_menus;

// Linear search shared by the callbacks. The pointer refers to the constant table, so it stays
// good for the whole run.
const T_fixture_menu* menu_row(T_Hmi_item_id id) {
    for (const T_fixture_menu& m : c_menus) {
        if (m.id == id)
            return &m;
    }
    // Null means unknown id; each callback tests for it before it reads a field.
    return nullptr;
}

// The initialisers are positional, so the nullptr entries hold the place of callbacks this fixture
// doesn't provide, and the order must follow the members of T_Hmi_kind_ops. The table has static
// lifetime because the registry is given only its address.
const T_Hmi_kind_ops c_fixture_ops = {
    [](s16_t, T_Hmi_item_id id, boolean_t* p) {
        *p = menu_row(id) != nullptr && invalid_menus.count(id) == 0 ? TRUE : FALSE;
        // A menu listed in invalid_menus still returns e_err_ok with FALSE. Only an id missing
        // from the table is an error, so the two cases stay distinguishable.
        return menu_row(id) ? e_err_ok : e_err_range;
    },
    nullptr,
    [](T_Hmi_item_id id, E_Hmi_access_type, boolean_t* p_has, boolean_t* p_allowed) {
        *p_has = FALSE;
        *p_allowed = FALSE;
        // Both flags are FALSE for known ids too; the return code alone tells whether the id
        // exists.
        return menu_row(id) ? e_err_ok : e_err_range;
    },
    [](T_Hmi_item_id id, E_Hmi_access_type a, boolean_t* p) {
        // The output is written even when the row is missing: an unknown menu reads as closed, not
        // as an uninitialised value.
        const T_fixture_menu* m = menu_row(id);
        *p = m != nullptr && m->access[a] ? TRUE : FALSE;
        return m ? e_err_ok : e_err_range;
    },
    [](T_Hmi_item_id id, E_Hmi_access_type a, E_Hmi_Enum_value_id* p) {
        // For an unknown id the level falls back to L0 together with the error code, so the output
        // is defined on that path as well.
        const T_fixture_menu* m = menu_row(id);
        *p = m ? m->level[a] : L0;
        return m ? e_err_ok : e_err_range;
    },
    nullptr,
    [](T_Hmi_item_id id, T_Hmi_item_id* p) {
        // The explicit T_Hmi_item_id in the next line gives both arms of the conditional the same
        // type.
        const T_fixture_menu* m = menu_row(id);
        *p = m ? m->popup : T_Hmi_item_id{e_no_item};
        return m ? e_err_ok : e_err_range;
    },
};

// ---- What the gate reads and does -------------------------------------------------------

std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> settings;
// Log of the side effects in call order. Rows compare the whole vector, so an additional, missing
// or reordered call fails the row just as a wrong menu does.
std::vector<std::string> effects;
// Result the image preparation will report. 0 lets the transition through, 150 leads to
// e_popup_no_usb_stick and 151 to e_popup_background_image_error.
err_code_t image_prepare_rc = 0;
bool model_known = true;

// The lambdas capture nothing and work on the variables above, so a test can change settings or
// image_prepare_rc after the links are installed and the next request sees the new value.
T_Hmi_Session_links recording_links() {
    // Value-initialised, so a link that isn't assigned below is empty instead of indeterminate.
    T_Hmi_Session_links l{};
    l.controller_type_available = [] { return model_known ? TRUE : FALSE; };
    // A setting that was not stored answers e_enum_val_min with e_err_range. The row
    // image_upload_default_slot relies on this: with no slot chosen it expects bg7.jpg, while
    // image 2 gives bg8.jpg.
    l.get_enum_value = [](T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
        // find() instead of operator[], because a read must not create an entry:
        // RemoteSessionsPreselectUserOne later checks with count() that nothing was written.
        auto it = settings.find(id);
        *p = it == settings.end() ? e_enum_val_min : it->second;
        return it == settings.end() ? e_err_range : e_err_ok;
    };
    // Writes land in the same map that get_enum_value reads, so a value set by the session code is
    // visible to its later reads and to the test.
    l.set_enum_value = [](s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
        settings[id] = v;
        return e_err_ok;
    };
    // The comma expression records the call first and then yields the return code.
    l.syscfg_set_download_filename = [](s16_t) { return effects.push_back("download"), e_err_ok; };
    // The path comes back in the expected effect of config_upload_for_this_session. The caller's
    // buffer must hold its 34 characters and the terminator.
    l.syscfg_get_upload_dest_filename = [](c8_t* p) {
        std::strcpy(p, "/media/mmcp3/syscfg_upload/set.bk5");
        return e_err_ok;
    };
    l.set_export_dates_from_available_files = [] { return effects.push_back("export dates"), e_err_ok; };
    // The call is recorded even when it is going to fail, so the no-stick and bad-image rows still
    // expect "image prepare". The result is read at the time of the call.
    l.bg_image_prepare = [] { return effects.push_back("image prepare"), image_prepare_rc; };
    l.d_out_set_all_off = [] { effects.push_back("all off"); };
    // A fixed day instead of the clock, so the text recorded by set_date can be compared
    // literally.
    l.get_date = [](date_t* p) { *p = {19, 12, 2026}; };
    // Records the item id as a number, then day and month. The year is left out, so no row checks
    // it.
    l.set_date = [](T_Hmi_item_id id, const date_t* p) {
        effects.push_back("date " + std::to_string(id) + "=" + std::to_string(p->d) + "." +
                          std::to_string(p->m));
        return e_err_ok;
    };
    l.alarm_start_monitoring = [] { effects.push_back("alarm monitoring"); };
    // The recorded number is the argument of the call. Gate runs its rows as session 1, hence
    // "graph reset 1" in the row for the home menu.
    l.graph_reset_start = [](s16_t s) { effects.push_back("graph reset " + std::to_string(s)); };
    return l;
}

// Menu item with the type the registry gives for the id. It already runs while c_gate_rows is
// initialised, before any SetUp(), so the type lookup has to work without the fixture callbacks.
// The item is zeroed first to keep the type defined if the lookup leaves it alone.
T_Hmi_item M(T_Hmi_item_id id) {
    T_Hmi_item item{};
    Hmi_Items_get_item(id, &item);
    return {id, item.type, e_param_class_no_parameter, 0};
}
// Help page of a menu: the same id with the help type. Id comparison alone can't tell a menu from
// its help, so rows that expect a help page also set answer_type.
T_Hmi_item H(T_Hmi_item_id id) {
    return {id, e_item_type_help_menu, e_param_class_no_parameter, 0};
}
// Stands for no popped menu and for no sequence step in a GateRow.
constexpr T_Hmi_item c_none = {e_no_item, e_item_type_invalid, e_param_class_no_parameter, 0};

// Gives each test a fresh session model with recorded links, the fixture menus and a captured log.
// The answers and records live at namespace level and outlast a fixture object, so SetUp() resets
// them.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Menus and sequences are separate item types in the registry, so the same callbacks are
        // registered for both; e_sequence_init is found only through the second.
        Hmi_Items_set_kind_ops(e_item_type_standard_menu, &c_fixture_ops);
        Hmi_Items_set_kind_ops(e_item_type_menu_sequence, &c_fixture_ops);
        const T_Hmi_Session_links l = recording_links();
        Hmi_Session_set_links(&l);
        // What the previous test stored would otherwise steer this one: a leftover show-popups
        // setting, for example, turns a granted output menu into a safety pop-up.
        settings.clear();
        effects.clear();
        invalid_menus.clear();
        image_prepare_rc = 0;
        model_known = true;
        // Tests reuse the ids 0 to 5 and many leave their sessions running, so each one has to
        // begin with all slots free.
        Hmi_Session_init();
        // The message is a view, so it is copied into a string before the sink returns.
        Hmi_log_set_sink([this](int, std::string_view m) { log.emplace_back(m); });
    }
    void TearDown() override {
        // The sink captured this and must go before the fixture object is destroyed; a later log
        // line would otherwise write into a dead vector.
        Hmi_log_set_sink(nullptr);
        // Links and callbacks are global to the process. Taking them out keeps the fixture's
        // answers away from tests that run later.
        Hmi_Session_set_links(nullptr);
        Hmi_Items_set_kind_ops(e_item_type_standard_menu, nullptr);
        Hmi_Items_set_kind_ops(e_item_type_menu_sequence, nullptr);
    }
    // Captured messages, oldest first; tests look at back() right after the call that should have
    // logged.
    std::vector<std::string> log;
};

// ---- The gate ------------------------------------------------------------------------------

struct GateRow {
    // Doubles as the name of the test instance, so it must be unique and use only letters, digits
    // and underscores.
    const char* label;
    E_Hmi_Session_type type = e_session_local;
    // Level the session has already unlocked when the request is made.
    E_Hmi_Enum_value_id current = L0;
    // Ceiling for the session. When the menu asks more than this, a code can't help and the answer
    // is a pop-up instead of the code entry: level 3 needed with a maximum of 2 gives
    // e_popup_remote_user_level_too_low.
    E_Hmi_Enum_value_id max = e_enum_val_user_level_5;
    // Becomes e_enum_code_active = inactive. The session then counts as level 5, but max still
    // applies: the portal row with max L2 is refused.
    bool codes_off = false;
    // Requests before the one under test, each from the menu the session is on.
    std::vector<T_Hmi_item> before = {};
    // Shows that going back from a help or input page is granted because of where the page was
    // opened: the menu needs level 2, the level has dropped to 0, and the answer is still the
    // menu.
    bool level_0_after_before = false; // the level falls back (login timeout) after them
    // Menu the session stands on at the start. With earlier requests it is only where the first of
    // them begins.
    T_Hmi_item from = M(e_home_menu_bk_cl);
    T_Hmi_item dest = M(e_menu_alarms);
    // Menu whose safety pop-up was just answered. If it equals dest the pop-up is not raised
    // again; without that the user would be sent back to it after each confirmation.
    T_Hmi_item popped = c_none;
    // Pop-up waiting to be shown. It wins over the requested menu, even one that would have led to
    // the code entry, and the session stays on the menu it was on.
    T_Hmi_item_id popup_flag = e_no_item;
    std::map<T_Hmi_item_id, E_Hmi_Enum_value_id> settings = {};
    std::set<T_Hmi_item_id> invalid = {};
    // Step a sequence is showing. A help request for the sequence is answered with the help of
    // this step, config_ph in the last row.
    T_Hmi_item in_sequence = c_none;
    err_code_t image_rc = 0;
    // Expected.
    T_Hmi_item_id answer = e_no_item;
    E_Hmi_item_type answer_type = e_item_type_invalid; // invalid: not checked
    T_Hmi_item_id current_after = e_no_item;           // e_no_item: the answer
    T_Hmi_item_id destination_after = e_no_item;       // e_no_item: not checked
    // Checked in every row, so a row that ends at the code entry has to state the level asked for,
    // and the others confirm that it stays at L0.
    E_Hmi_Enum_value_id required_after = L0;
    // Checked in every row too: leaving it empty asserts that nothing was recorded and no upload
    // is pending.
    std::vector<std::string> effects = {};
};

constexpr E_Hmi_Enum_value_id c_yes = e_enum_val_yes, c_no = e_enum_val_no;

// Worked example, lan_needs_level_3: the LAN entry of config_ph is L3 and the session has L2, so
// the code entry is answered and L3 is stored as required. In remote_max_below_required the web
// entry is also L3, but max is L2, so the pop-up comes and required stays L0. Rows with safety
// pop-ups set the show-popups setting explicitly, because an absent setting answers with an error.
const GateRow c_gate_rows[] = {
    // User level and code entry.
    {.label = "level_met",
     .dest = M(e_menu_alarms),
     .answer = e_menu_alarms,
     .effects = {"alarm monitoring"}},
    {.label = "level_too_low_gives_code_entry",
     .dest = M(e_menu_config_ph),
     .answer = e_access_menu_1,
     .destination_after = e_menu_config_ph,
     .required_after = L2},
    {.label = "level_2_unlocked", .current = L2, .dest = M(e_menu_config_ph), .answer = e_menu_config_ph},
    {.label = "lan_needs_level_3",
     .type = e_session_lan,
     .current = L2,
     .dest = M(e_menu_config_ph),
     .answer = e_access_menu_1,
     .required_after = L3},
    {.label = "codes_off_counts_as_level_5",
     .codes_off = true,
     .dest = M(e_menu_test_overview),
     .answer = e_menu_test_overview,
     .effects = {"all off"}},
    {.label = "remote_max_below_required",
     .type = e_session_wan,
     .current = e_enum_val_user_level_5,
     .max = L2,
     .dest = M(e_menu_config_ph),
     .answer = e_popup_remote_user_level_too_low},
    {.label = "codes_off_still_bounded_by_max",
     .type = e_session_portal,
     .max = L2,
     .codes_off = true,
     .dest = M(e_menu_config_ph),
     .answer = e_popup_remote_user_level_too_low},
    {.label = "mode_menu_level_from_setting",
     .current = L2,
     .dest = M(e_menu_mode_of_operation),
     .settings = {{e_enum_mode_menu_user_level, L3}},
     .answer = e_access_menu_1,
     .required_after = L3},
    {.label = "mode_menu_level_from_setting_met",
     .current = L3,
     .dest = M(e_menu_mode_of_operation),
     .settings = {{e_enum_mode_menu_user_level, L3}},
     .answer = e_menu_mode_of_operation},
    {.label = "access_menu_always_granted", .dest = M(e_access_menu_1), .answer = e_access_menu_1},
    // Refused menus run no arrival action.
    {.label = "refused_menu_runs_no_arrival_action",
     .current = L3,
     .dest = M(e_menu_test_overview),
     .answer = e_access_menu_1,
     .required_after = L4},
    {.label = "local_closed_download_prepares_nothing",
     .current = L3,
     .dest = M(e_menu_download_config),
     .answer = e_popup_no_local_access},
    {.label = "download_prepared_when_granted",
     .type = e_session_lan,
     .current = L3,
     .dest = M(e_menu_download_config),
     .answer = e_menu_download_config,
     .effects = {"download"}},
    {.label = "config_upload_for_this_session",
     .type = e_session_wan,
     .current = L3,
     .dest = M(e_menu_upload_config),
     .answer = e_menu_upload_config,
     .effects = {"upload /media/mmcp3/syscfg_upload/set.bk5 bk5 300"}},
    {.label = "config_upload_refused_below_level",
     .type = e_session_wan,
     .current = L2,
     .dest = M(e_menu_upload_config),
     .answer = e_access_menu_1,
     .required_after = L3},
    {.label = "help_of_upload_prepares_nothing",
     .type = e_session_wan,
     .dest = H(e_menu_upload_config),
     .answer = e_menu_upload_config,
     .answer_type = e_item_type_help_menu},
    // Channel access.
    {.label = "lan_no_access",
     .type = e_session_lan,
     .dest = M(e_menu_touch_calibration),
     .answer = e_popup_no_lan_access},
    {.label = "wan_no_access",
     .type = e_session_wan,
     .dest = M(e_menu_touch_calibration),
     .answer = e_popup_no_web_access},
    {.label = "portal_no_access",
     .type = e_session_portal,
     .dest = M(e_menu_touch_calibration),
     .answer = e_popup_no_web_access},
    {.label = "unknown_menu_no_access", .dest = M(1123), .answer = e_popup_no_local_access},
    // Same menu again: no arrival action, no safety pop-up.
    {.label = "same_menu_no_action",
     .current = L4,
     .from = M(e_menu_test_overview),
     .dest = M(e_menu_test_overview),
     .answer = e_menu_test_overview},
    {.label = "same_menu_no_safety_popup",
     .from = M(e_menu_out1),
     .dest = M(e_menu_out1),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_menu_out1},
    // Safety pop-ups.
    {.label = "safety_popup_shown",
     .dest = M(e_menu_out1),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_popup_safety_out_active,
     .destination_after = e_menu_out1},
    {.label = "safety_popup_switched_off",
     .dest = M(e_menu_out1),
     .settings = {{e_enum_out1_show_popups, c_no}},
     .answer = e_menu_out1},
    {.label = "safety_popup_just_answered",
     .dest = M(e_menu_out1),
     .popped = M(e_menu_out1),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_menu_out1},
    {.label = "safety_popup_not_from_a_help_page",
     .from = H(e_menu_alarms),
     .dest = M(e_menu_out1),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_menu_out1},
    {.label = "safety_popup_not_for_its_help",
     .dest = H(e_menu_out1),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_menu_out1,
     .answer_type = e_item_type_help_menu},
    {.label = "output_popup_only_for_output_menus", .dest = M(e_menu_backwash), .answer = e_menu_backwash},
    {.label = "filter_pump_popup_enabled",
     .dest = M(e_menu_filter_pump),
     .settings = {{e_enum_pump_show_popups, c_yes}},
     .answer = e_popup_safety_out_remote,
     .destination_after = e_menu_filter_pump},
    {.label = "filter_pump_popup_disabled",
     .dest = M(e_menu_filter_pump),
     .settings = {{e_enum_pump_show_popups, c_no}},
     .answer = e_menu_filter_pump},
    // Substitute pages.
    {.label = "dosing_running_start_gives_running",
     .dest = M(e_menu_manual_dos_ph),
     .invalid = {e_menu_manual_dos_ph},
     .answer = e_menu_manual_dos_ph_1},
    {.label = "dosing_idle_running_gives_start",
     .dest = M(e_menu_manual_dos_ph_1),
     .answer = e_menu_manual_dos_ph},
    {.label = "dosing_main_page_unchanged",
     .dest = M(e_menu_manual_dos_mv_cl_main),
     .answer = e_menu_manual_dos_mv_cl_main},
    {.label = "dosing_help_unchanged",
     .dest = H(e_menu_manual_dos_ph),
     .invalid = {e_menu_manual_dos_ph},
     .answer = e_menu_manual_dos_ph,
     .answer_type = e_item_type_help_menu},
    {.label = "backwash_running",
     .dest = M(e_menu_backwash_1),
     .invalid = {e_menu_backwash},
     .answer = e_menu_backwash_1},
    {.label = "backwash_idle", .dest = M(e_menu_backwash_1), .answer = e_menu_backwash},
    // Pending pop-up and pop-ups by id.
    {.label = "popup_flag_consumed_by_any_request",
     .dest = M(e_menu_config_ph),
     .popup_flag = e_popup_no_usb_stick,
     .answer = e_popup_no_usb_stick,
     .current_after = e_home_menu_bk_cl},
    {.label = "destructive_popup_by_id_refused",
     .dest = M(e_popup_sys_config_delete),
     .answer = e_home_menu_bk_cl},
    {.label = "raised_popup_granted",
     .before = {M(e_menu_out1)},
     .dest = M(e_popup_safety_out_active),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_popup_safety_out_active},
    {.label = "other_popup_after_a_raised_one_refused",
     .before = {M(e_menu_out1)},
     .dest = M(e_popup_sys_config_delete),
     .settings = {{e_enum_out1_show_popups, c_yes}},
     .answer = e_popup_safety_out_active},
    // Help, input and access pages lead back only to where they were opened.
    {.label = "help_page_to_level_3_menu_gives_code_entry",
     .before = {H(e_menu_alarms)},
     .dest = M(e_menu_config_ph),
     .answer = e_access_menu_1,
     .required_after = L2},
    {.label = "help_page_back_to_its_menu",
     .current = L2,
     .before = {M(e_menu_config_ph), H(e_menu_config_ph)},
     .level_0_after_before = true,
     .dest = M(e_menu_config_ph),
     .answer = e_menu_config_ph},
    {.label = "input_page_back_to_its_menu",
     .current = L2,
     .before = {M(e_menu_config_ph),
                {e_num_ph_setpoint, e_item_type_num_input, e_param_class_no_parameter, 0}},
     .level_0_after_before = true,
     .dest = M(e_menu_config_ph),
     .answer = e_menu_config_ph},
    // An input page asks the level of every menu that shows its item: the pH context menu
    // asks level 4 over the internet although the pH menu asks 3.
    {.label = "input_page_asks_the_highest_menu_showing_its_item",
     .type = e_session_wan,
     .current = L3,
     .from = M(e_menu_config_ph),
     .dest = {e_num_ph_setpoint, e_item_type_num_input, e_param_class_no_parameter, 0},
     .answer = e_access_menu_1,
     .required_after = L4},
    {.label = "input_page_at_the_highest_level_of_its_menus",
     .type = e_session_wan,
     .current = L4,
     .from = M(e_menu_config_ph),
     .dest = {e_num_ph_setpoint, e_item_type_num_input, e_param_class_no_parameter, 0},
     .answer = e_num_ph_setpoint},
    {.label = "access_page_to_another_menu_gives_code_entry",
     .before = {M(e_menu_config_ph)},
     .dest = M(e_menu_test_overview),
     .answer = e_access_menu_1,
     .required_after = L4},
    // Arrival actions.
    {.label = "test_transition_page",
     .dest = M(e_menu_gui_test_menu_transition),
     .answer = e_menu_gui_test_new_destination,
     .destination_after = e_menu_gui_test_new_destination},
    {.label = "graph_menu_stores_today",
     .dest = M(e_graph_menu_bk_cl_combined),
     .answer = e_graph_menu_bk_cl_combined,
     .effects = {"date 9516=19.12"}},
    {.label = "graph_menu_from_its_date_keeps_it",
     .from = M(e_date_graph_go_to_date),
     .dest = M(e_graph_menu_bk_cl_combined),
     .answer = e_graph_menu_bk_cl_combined},
    {.label = "graph_export_dates",
     .dest = M(e_menu_graph_export),
     .answer = e_menu_graph_export,
     .effects = {"export dates"}},
    {.label = "image_upload_slot_2",
     .current = L2,
     .dest = M(e_menu_upload_image),
     .settings = {{e_enum_user_image_to_be_replaced, e_enum_val_user_image_2}},
     .answer = e_menu_upload_image,
     .effects = {"upload /media/mmcp3/config/webgui/backgrounds/bg8.jpg jpg 300"}},
    {.label = "image_upload_default_slot",
     .current = L2,
     .dest = M(e_menu_upload_image),
     .answer = e_menu_upload_image,
     .effects = {"upload /media/mmcp3/config/webgui/backgrounds/bg7.jpg jpg 300"}},
    {.label = "image_from_usb_no_stick",
     .from = M(e_menu_data_import_image),
     .dest = M(e_menu_load_image_from_usb),
     .image_rc = 150,
     .answer = e_popup_no_usb_stick,
     .effects = {"image prepare"}},
    {.label = "image_from_usb_bad_image",
     .from = M(e_menu_data_import_image),
     .dest = M(e_menu_load_image_from_usb),
     .image_rc = 151,
     .answer = e_popup_background_image_error,
     .effects = {"image prepare"}},
    {.label = "image_from_usb_prepared",
     .from = M(e_menu_data_import_image),
     .dest = M(e_menu_load_image_from_usb),
     .answer = e_menu_load_image_from_usb,
     .effects = {"image prepare"}},
    {.label = "image_from_usb_only_from_import",
     .dest = M(e_menu_load_image_from_usb),
     .answer = e_menu_load_image_from_usb},
    {.label = "home_menu_restarts_graph_window",
     .from = M(e_menu_alarms),
     .dest = M(e_home_menu_bk_cl),
     .answer = e_home_menu_bk_cl,
     .effects = {"graph reset 1"}},
    // Help of a sequence: the help of the step on screen.
    {.label = "help_of_sequence_step",
     .from = M(e_sequence_init),
     .dest = H(e_sequence_init),
     .in_sequence = M(e_menu_config_ph),
     .answer = e_menu_config_ph,
     .answer_type = e_item_type_help_menu},
};

// GoogleTest finds this through the namespace of GateRow and prints the label for a failing row;
// without it the struct would be dumped as bytes.
void PrintTo(const GateRow& r, std::ostream* os) {
    *os << r.label;
}

// Inherits the fixture, so SetUp() and TearDown() run around each row and rows can't influence one
// another.
class Gate : public SessionTest, public ::testing::WithParamInterface<GateRow> {};

// Prepares the session as the row describes, replays the earlier requests, makes the request under
// test and compares the answer, the stored session state and the side effects.
TEST_P(Gate, Answer) {
    const GateRow& r = GetParam();
    // Copied before the session starts, since starting a remote session writes its user selection
    // into the map. Assigning it afterwards would wipe that entry.
    settings = r.settings;
    if (r.codes_off)
        settings[e_enum_code_active] = e_enum_val_inactive;
    invalid_menus = r.invalid;
    image_prepare_rc = r.image_rc;
    const s16_t id = 1;
    ASSERT_EQ(Hmi_Session_start(id, r.type, "192.0.2.7"), e_err_ok);
    // Has to follow the start, which sets the level to 0 and the maximum to 5.
    Hmi_Session_set_current_user_level(id, r.current);
    Hmi_Session_set_max_user_level(id, r.max);
    T_Hmi_item dest{};
    T_Hmi_request request{};
    dest = r.from;
    Hmi_Session_set_current_menu(id, &r.from);
    // The origin is read back from the session on each turn, so a request that ended elsewhere
    // continues from there. In access_page_to_another_menu the first request at level 0 stops at
    // e_access_menu_1, and the request under test leaves from that page.
    for (const T_Hmi_item& b : r.before) {
        T_Hmi_item from{};
        Hmi_Session_get_current_menu(id, &from);
        // Copied because the call overwrites dest with the menu it answers.
        dest = b;
        ASSERT_EQ(Hmi_Session_verify_menu_transition(id, &from, &dest, &request), e_err_ok);
    }
    if (r.level_0_after_before)
        Hmi_Session_set_current_user_level(id, L0);
    // The popped menu, the pending pop-up and the sequence step are set only now: a pending pop-up
    // is consumed by any request, so an earlier one would have used it up.
    Hmi_Session_set_popped_menu(id, &r.popped);
    Hmi_Session_set_popup(id, r.popup_flag);
    Hmi_Session_set_menu_in_sequence(id, &r.in_sequence);
    // Only the request under test is judged, so anything recorded while getting here is dropped.
    effects.clear();

    T_Hmi_item from{};
    Hmi_Session_get_current_menu(id, &from);
    // Without earlier requests the row's own origin is used. After them the origin is where they
    // ended: in raised_popup_granted that is e_popup_safety_out_active, not out1.
    if (r.before.empty())
        from = r.from;
    dest = r.dest;
    ASSERT_EQ(Hmi_Session_verify_menu_transition(id, &from, &dest, &request), e_err_ok);

    EXPECT_EQ(request.type, e_request_menu_transition);
    EXPECT_EQ(request.menu.id, r.answer);
    if (r.answer_type != e_item_type_invalid) {
        EXPECT_EQ(request.menu.type, r.answer_type);
    }
    // The call also rewrites dest to the menu it grants. This isn't checked when a pending pop-up
    // was answered, since only the request is expected to carry the pop-up.
    if (r.popup_flag == e_no_item) {
        EXPECT_EQ(dest.id, r.answer);
    }
    T_Hmi_item current{}, destination{};
    Hmi_Session_get_current_menu(id, &current);
    // The session normally moves to the answer. The pending pop-up is the exception: it is shown
    // over the home menu, which stays current.
    EXPECT_EQ(current.id, r.current_after == e_no_item ? r.answer : r.current_after);
    // The destination is what a code entry or safety pop-up leads on to, so it still names the
    // menu first asked for although the answer is a different page.
    if (r.destination_after != e_no_item) {
        Hmi_Session_get_destination_menu(id, &destination);
        EXPECT_EQ(destination.id, r.destination_after);
    }
    E_Hmi_Enum_value_id required{};
    Hmi_Session_get_required_user_level(id, &required);
    EXPECT_EQ(required, r.required_after);
    string_100_t path, ext;
    u32_t kb = 0;
    // An upload is prepared in the session itself and not through a link, so it is fetched here
    // and appended as the last effect. The call succeeds only if this session has one pending;
    // otherwise nothing is added, which lets the refused rows expect an empty list.
    if (Hmi_Session_get_upload_filename(id, path, ext, &kb) == e_err_ok) {
        effects.push_back(std::string("upload ") + path + " " + ext + " " + std::to_string(kb));
    }
    EXPECT_EQ(effects, r.effects);
}
// The label names the instance, so a single row can be selected with a test filter.
INSTANTIATE_TEST_SUITE_P(Rows, Gate, ::testing::ValuesIn(c_gate_rows),
                         [](const auto& row) { return std::string(row.param.label); });

// Once the code entry has unlocked the level, the menu it stood in front of is granted.
TEST_F(SessionTest, CodeEntryThenDestination) {
    ASSERT_EQ(Hmi_Session_start(0, e_session_local, "127.0.0.1"), e_err_ok);
    // The overview menu asks level 4 on each channel, and the new session has level 0.
    T_Hmi_item from = M(e_home_menu_bk_cl), dest = M(e_menu_test_overview);
    T_Hmi_request request{};
    Hmi_Session_verify_menu_transition(0, &from, &dest, &request);
    ASSERT_EQ(request.menu.id, e_access_menu_1);
    // Switching the outputs off belongs to arriving at the menu, so it must not happen while the
    // code entry is still in front of it.
    EXPECT_TRUE(effects.empty());
    // Stands for a correct code. The gate isn't told separately; it compares the level again on
    // the next request.
    Hmi_Session_set_current_user_level(0, L4);
    T_Hmi_item destination{};
    // The first request stored the menu here even though it was refused, so the code page knows
    // where to go next.
    Hmi_Session_get_destination_menu(0, &destination);
    from = M(e_access_menu_1);
    dest = destination;
    Hmi_Session_verify_menu_transition(0, &from, &dest, &request);
    EXPECT_EQ(request.menu.id, e_menu_test_overview);
    // One entry after both requests: the action ran on the granted one and only then.
    EXPECT_EQ(effects, std::vector<std::string>{"all off"});
}

// An unknown session: the plain transition to dest and 3; info frames pass without a lookup.
TEST_F(SessionTest, UnknownSessionAndInfoFrame) {
    T_Hmi_item from = M(e_home_menu_bk_cl), dest = M(e_menu_test_overview);
    T_Hmi_request request{};
    // Nothing is refused here, although the overview menu asks level 4: without a session there is
    // no level to compare. The error code is the only sign, and no arrival action runs.
    EXPECT_EQ(Hmi_Session_verify_menu_transition(3, &from, &dest, &request), e_err_range);
    EXPECT_EQ(request.menu.id, e_menu_test_overview);
    EXPECT_EQ(dest.id, e_menu_test_overview);
    EXPECT_TRUE(effects.empty());

    ASSERT_EQ(Hmi_Session_start(3, e_session_lan, "192.0.2.9"), e_err_ok);
    Hmi_Session_set_current_menu(3, &from);
    // The frame isn't in c_menus, yet it is answered unchanged instead of with a no-access pop-up.
    dest = M(e_info_frame_test);
    EXPECT_EQ(Hmi_Session_verify_menu_transition(3, &from, &dest, &request), e_err_ok);
    EXPECT_EQ(request.menu.id, e_info_frame_test);
    T_Hmi_item current{};
    Hmi_Session_get_current_menu(3, &current);
    // An info frame doesn't become the current menu, so the next transition still counts from the
    // home menu.
    EXPECT_EQ(current.id, e_home_menu_bk_cl);
}

// ---- Slots ---------------------------------------------------------------------------------

TEST_F(SessionTest, FiveSessionsThenRefused) {
    // Fills the table: one local session and four LAN sessions.
    for (s16_t id = 0; id < 5; id++) {
        ASSERT_EQ(Hmi_Session_start(id, id == 0 ? e_session_local : e_session_lan, "192.0.2.1"), e_err_ok);
    }
    s16_t lan = 0, wan = 0, portal = 0;
    Hmi_Session_get_no_of_sessions(&lan, &wan, &portal);
    // The local session has no counter of its own here, so five running sessions give four.
    EXPECT_EQ(lan, 4);
    EXPECT_EQ(wan + portal, 0);
    EXPECT_EQ(Hmi_Session_start(5, e_session_wan, "192.0.2.6"), e_err_range);
    ASSERT_FALSE(log.empty());
    // The tag of an id without a session shows only the id and a row of hash signs, so a refused
    // start can still be logged.
    EXPECT_NE(
        log.back().find("[5 ######] Hmi_Session_start: No more sessions available!) (Hmi_Session_start)"),
        std::string::npos)
        << log.back();
    // The table is full here as well, but the log reports the id as in use: the duplicate is found
    // before the search for a free slot.
    EXPECT_EQ(Hmi_Session_start(2, e_session_wan, "192.0.2.2"), e_err_range);
    EXPECT_NE(log.back().find("[2 (2,lan) level=0 (max=5)] Hmi_Session_start: Already in use (index = 2)!"),
              std::string::npos)
        << log.back();
    EXPECT_EQ(Hmi_Session_start(-1, e_session_wan, "x"), e_err_range);
    // A freed slot is taken by the next start, whatever its id.
    Hmi_Session_terminate(3);
    // The id is not the slot number. Session 5 takes slot 3, freed by session 3, and its tag reads
    // "5 (3,portal)".
    ASSERT_EQ(Hmi_Session_start(5, e_session_portal, "192.0.2.7"), e_err_ok);
    c8_t tag[HMI_SESSION_TAG_CHARS];
    Hmi_Session_get_tag(5, tag);
    EXPECT_STREQ(tag, "[5 (3,portal) level=0 (max=5)]");
    Hmi_Session_terminate(4);
    // A slot was just freed, so this refusal is due to the type. The start that follows succeeds,
    // which shows that the refused one kept neither the id nor the slot.
    EXPECT_EQ(Hmi_Session_start(4, e_session_invalid, "x"), e_err_range);
    ASSERT_EQ(Hmi_Session_start(4, e_session_wan, "192.0.2.8"), e_err_ok);
    // Of the LAN sessions 1 to 4 the last two were ended, which leaves 2; session 4 came back as
    // WAN and session 5 is the portal one.
    Hmi_Session_get_no_of_sessions(&lan, &wan, &portal);
    EXPECT_EQ(lan, 2);
    EXPECT_EQ(wan, 1);
    EXPECT_EQ(portal, 1);
}

TEST_F(SessionTest, TagsByType) {
    // The tag holds the id, then slot and type, then the current and maximum level. Id 1 sits in
    // slot 0 since it is the only session.
    const std::pair<E_Hmi_Session_type, const char*> rows[] = {
        {e_session_local, "[1 (0,loc) level=3 (max=4)]"},
        {e_session_lan, "[1 (0,lan) level=3 (max=4)]"},
        {e_session_wan, "[1 (0,web) level=3 (max=4)]"},
        {e_session_portal, "[1 (0,portal) level=3 (max=4)]"}};
    c8_t tag[HMI_SESSION_TAG_CHARS];
    for (const auto& [type, text] : rows) {
        ASSERT_EQ(Hmi_Session_start(1, type, "192.0.2.1"), e_err_ok);
        Hmi_Session_set_current_user_level(1, L3);
        Hmi_Session_set_max_user_level(1, L4);
        Hmi_Session_get_tag(1, tag);
        EXPECT_STREQ(tag, text);
        // The id must be free again before the next row, or the start would be refused as already
        // in use.
        Hmi_Session_terminate(1);
    }
    Hmi_Session_get_tag(1, tag);
    EXPECT_STREQ(tag, "[1 ######]");
}

// A reused slot keeps nothing of the previous user: a popped menu left behind would let the
// next user past a safety pop-up.
TEST_F(SessionTest, ReusedSlotStartsClean) {
    ASSERT_EQ(Hmi_Session_start(2, e_session_wan, "192.0.2.1"), e_err_ok);
    const T_Hmi_item out1 = M(e_menu_out1), alarms = M(e_menu_alarms);
    // Each value set from here on differs from what a new session gets, so a field that survives
    // the restart shows up below.
    Hmi_Session_set_popped_menu(2, &out1);
    Hmi_Session_set_current_menu(2, &alarms);
    Hmi_Session_set_destination_menu(2, &alarms);
    Hmi_Session_set_current_user_level(2, L3);
    Hmi_Session_set_max_user_level(2, L3);
    Hmi_Session_set_required_user_level(2, L3);
    Hmi_Session_set_remote_username_id(2, e_text_pc_name);
    Hmi_Session_set_download_filename(2, "set.tar");
    Hmi_Session_set_upload_filename(2, "/tmp/x", "jpg", 300, e_upload_id_bg_image);
    Hmi_Session_set_popup(2, e_popup_no_usb_stick);
    ASSERT_EQ(Hmi_Session_terminate(2), e_err_ok);
    ASSERT_EQ(Hmi_Session_start(2, e_session_wan, "192.0.2.99"), e_err_ok);

    T_Hmi_item m{};
    Hmi_Session_get_popped_menu(2, &m);
    EXPECT_EQ(m.id, e_no_item);
    Hmi_Session_get_current_menu(2, &m);
    EXPECT_EQ(m.id, e_no_item);
    Hmi_Session_get_destination_menu(2, &m);
    // A new session's destination is a real menu, unlike its current and popped menus, which are
    // empty.
    EXPECT_EQ(m.id, e_icon_menu_vr3t);
    E_Hmi_Enum_value_id level{};
    Hmi_Session_get_current_user_level(2, &level);
    EXPECT_EQ(level, L0);
    Hmi_Session_get_max_user_level(2, &level);
    // The ceiling is back at 5; the 3 set for the previous user would have locked the next one out
    // of higher menus.
    EXPECT_EQ(level, e_enum_val_user_level_5);
    Hmi_Session_get_required_user_level(2, &level);
    EXPECT_EQ(level, L0);
    T_Hmi_item_id user = 0;
    Hmi_Session_get_remote_username_id(2, &user);
    EXPECT_EQ(user, e_text_invalid);
    c8_t name[HMI_SESSION_DOWNLOAD_CHARS];
    Hmi_Session_get_download_filename(2, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(Hmi_Session_get_upload_id(2), e_upload_id_none);
    string_50_t ip;
    Hmi_Session_get_ip(2, ip);
    EXPECT_STREQ(ip, "192.0.2.99");
    // The previous user's pending pop-up is gone too, and the safety pop-up is shown again.
    settings[e_enum_out1_show_popups] = e_enum_val_yes;
    // The origin is passed explicitly because the new session has no current menu yet.
    T_Hmi_item from = M(e_home_menu_bk_cl), dest = out1;
    T_Hmi_request request{};
    Hmi_Session_verify_menu_transition(2, &from, &dest, &request);
    // One answer proves two resets: a surviving pending pop-up would have given
    // e_popup_no_usb_stick, a surviving popped menu would have given out1 itself.
    EXPECT_EQ(request.menu.id, e_popup_safety_out_active);
}

TEST_F(SessionTest, RemoteSessionsPreselectUserOne) {
    ASSERT_EQ(Hmi_Session_start(0, e_session_local, "127.0.0.1"), e_err_ok);
    ASSERT_EQ(Hmi_Session_start(3, e_session_portal, "192.0.2.1"), e_err_ok);
    // count() leaves the map unchanged. The local session in slot 0 got no user selection written.
    EXPECT_EQ(settings.count(e_enum_user_1), 0u);
    // User items are numbered by slot: session 3 was started second, sits in slot 1 and uses
    // e_enum_user_1 + 1. Counting from the id would give the wrong item.
    EXPECT_EQ(settings[static_cast<T_Hmi_item_id>(e_enum_user_1 + 1)], e_enum_val_level_1_user);
    E_Hmi_Enum_value_id user{};
    Hmi_Session_get_user(3, &user);
    EXPECT_EQ(user, e_enum_val_level_1_user);
    Hmi_Session_get_user(4, &user);
    // No session has id 4, so the default user is answered instead of another slot's selection.
    EXPECT_EQ(user, e_enum_val_user_default);
    T_Hmi_item item{};
    Hmi_Session_get_user_item(3, &item);
    EXPECT_EQ(item.id, e_enum_user_1 + 1);
    Hmi_Session_get_code_item(3, &item);
    EXPECT_EQ(item.id, e_code_input_1 + 1);
}

TEST_F(SessionTest, UnknownIdGivesDefaults) {
    E_Hmi_Session_type type{};
    E_Hmi_access_type access{};
    // Getters write their outputs even when they fail, so a caller that ignores the return code
    // works with defined values.
    EXPECT_EQ(Hmi_Session_get_type(2, &type, &access), e_err_range);
    EXPECT_EQ(type, e_session_invalid);
    EXPECT_EQ(access, e_access_web);
    // Unlike Hmi_Session_get_type(), this getter does not report an unknown id as an error.
    EXPECT_EQ(Hmi_Session_get_session_type(2, &type), e_err_ok);
    T_Hmi_item m{};
    EXPECT_EQ(Hmi_Session_get_current_menu(2, &m), e_err_range);
    T_Hmi_item first{};
    Hmi_get_first_menu(2, &first);
    // The fallback is the first menu configured for the id, while a started session begins with no
    // current menu.
    EXPECT_EQ(m.id, first.id);
    EXPECT_EQ(Hmi_Session_set_current_menu(2, &m), e_err_range);
    // Clearing a pop-up that can't exist counts as done; setting one for an unknown id is an
    // error.
    EXPECT_EQ(Hmi_Session_set_popup(2, e_no_item), e_err_ok);
    EXPECT_EQ(Hmi_Session_set_popup(2, e_popup_no_usb_stick), e_err_range);
    E_Hmi_Enum_value_id level{};
    EXPECT_EQ(Hmi_Session_get_required_user_level(2, &level), e_err_range);
    EXPECT_EQ(level, L0);
    ASSERT_EQ(Hmi_Session_start(2, e_session_lan, "x"), e_err_ok);
    EXPECT_EQ(Hmi_Session_get_type(2, &type, &access), e_err_ok);
    EXPECT_EQ(access, e_access_lan);
    // Session 2 is running by now, so the range error comes from the value and not from the id.
    EXPECT_EQ(Hmi_Session_set_current_user_level(2, static_cast<E_Hmi_Enum_value_id>(7211)), e_err_range);
}

// The pending upload belongs to the session that prepared it.
TEST_F(SessionTest, UploadOwnedByItsSession) {
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "a"), e_err_ok);
    ASSERT_EQ(Hmi_Session_start(2, e_session_lan, "b"), e_err_ok);
    Hmi_Session_set_upload_filename(1, "/media/mmcp3/syscfg_upload/set.bk5", "bk5", 300, e_upload_id_syscfg);
    string_100_t path, ext;
    u32_t kb = 0;
    // Session 2 exists and is of the same type, but the upload was prepared by session 1. The
    // outputs are emptied, so the other session's path doesn't leak through them.
    EXPECT_EQ(Hmi_Session_get_upload_filename(2, path, ext, &kb), e_err_range);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(kb, 0u);
    EXPECT_EQ(Hmi_Session_get_upload_id(2), e_upload_id_none);
    EXPECT_EQ(Hmi_Session_get_upload_filename(1, path, ext, &kb), e_err_ok);
    EXPECT_STREQ(path, "/media/mmcp3/syscfg_upload/set.bk5");
    EXPECT_EQ(Hmi_Session_get_upload_id(1), e_upload_id_syscfg);
    // Its session ends: a later session in the slot does not inherit it.
    Hmi_Session_terminate(1);
    ASSERT_EQ(Hmi_Session_start(1, e_session_wan, "c"), e_err_ok);
    EXPECT_EQ(Hmi_Session_get_upload_id(1), e_upload_id_none);
}

TEST_F(SessionTest, LongTextsAreCut) {
    // 80 characters go into a field of 50 and come back as 49 plus the terminator: cut, not
    // refused.
    ASSERT_EQ(Hmi_Session_start(1, e_session_lan, std::string(80, '1').c_str()), e_err_ok);
    string_50_t ip;
    Hmi_Session_get_ip(1, ip);
    EXPECT_EQ(std::strlen(ip), 49u);
    // The same for the file name: 150 characters are cut to 99 and the setter still stores the
    // beginning.
    Hmi_Session_set_download_filename(1, std::string(150, 'd').c_str());
    c8_t name[HMI_SESSION_DOWNLOAD_CHARS];
    Hmi_Session_get_download_filename(1, name);
    EXPECT_EQ(std::strlen(name), 99u);
}

} // namespace
