// Enumeration values and storage, languages, labels and units, against the generated data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Enum_tables.h"
#include "Hmi_Local_if.h"
#include "Hmi_Local_tables.h"
#include "Hmi_Num_if.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

// Checks how enumeration values are converted, accepted, stored and reset, and what else changes
// when one of them does. The setter under test reports to the hooks in c_recording, which log
// change events, count saves and supply the current menu; the tests then compare that record and
// the stored bits with their tables. The fixture installs the hooks, starts the store on an empty
// temporary root and clears the record afterwards, so only changes made by the test count.
// Conversions between ids, indexes and bits are tested without the fixture, as they need only the
// generated tables. Texts, labels and units are read back after a language change.
struct T_event {
    T_Hmi_item_id item;
    b32_t new_value, old_value;
};
std::vector<T_event> s_events;
int s_saves = 0;
// Returned as the open menu by the fourth hook; a test assigns it before a call that depends on
// the menu.
T_Hmi_item_id s_menu = e_no_item;

// Filled by position, so the order must follow T_Hmi_Enum_hooks. The third hook refuses a
// condition set whose first word is 0x8000 and accepts the rest, so validity in these tests
// depends on little more than the enumeration code's own rules.
const T_Hmi_Enum_hooks c_recording = {
    [](s16_t, T_Hmi_item_id item, b32_t n, b32_t o) { s_events.push_back({item, n, o}); },
    []() -> err_code_t { ++s_saves; return e_err_ok; },
    [](s16_t, const u16_t set[5]) -> boolean_t { return set[0] == 0x8000 ? FALSE : TRUE; },
    [](s16_t) -> T_Hmi_item_id { return s_menu; },
    []() {},
    []() { return static_cast<E_Hmi_Enum_value_id>(7370); }};

// The odd start value makes a failed read stand out, since 0 would pass for an empty selection.
b32_t value_of(T_Hmi_item_id id) {
    b32_t v = 0xDEAD;
    EXPECT_EQ(Hmi_Enum_get_value_bitfield(id, &v), 0) << id;
    return v;
}

// Stores through the regular setter, with its rules, events, saves and side effects, and drops the
// popup. Only the return code tells whether the value was taken.
err_code_t set(T_Hmi_item_id id, b32_t v) {
    T_Hmi_item popup{};
    return Hmi_Enum_set_value_bitfield(1, id, v, &popup);
}

// Runs each test on a newly started store in its own directory, with the recording hooks in place.
class HmiEnumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("enum-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        // Installed before the start, so whatever the start reports goes to the recorder and not
        // to hooks left from elsewhere.
        Hmi_Enum_set_hooks(&c_recording);
        ASSERT_EQ(Hmi_Enum_init(), 0);
        // Cleared after the start, because events or saves that it causes would otherwise be
        // counted as the test's own.
        s_events.clear();
        s_saves = 0;
        s_menu = e_no_item;
    }
    void TearDown() override {
        Hmi_Enum_set_hooks(nullptr);
        // Saves still under way need the directory and the root setting, so both stay until the
        // wait is over.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path root;
};

// With an empty root no stored value exists, so the values seen here come from the tables and from
// exceptions made at the start. 7 for the pump speeds means that the three lowest options are set.
TEST_F(HmiEnumTest, StartPlacesDefaultsAndTheStartExceptions) {
    E_Hmi_Enum_value_id v{};
    ASSERT_EQ(Hmi_Enum_get_value_id(5078, &v), 0);
    EXPECT_EQ(v, 7033) << "English";
    EXPECT_EQ(value_of(5479), 1u) << "no file to load: the chlorine display takes its table default";
    EXPECT_EQ(value_of(6084), 7u) << "pump speeds";
    EXPECT_EQ(value_of(5044), 0u) << "weekday set: no day";
}

// A single choice needs exactly one bit within its options, a multiple choice may hold several,
// and the type decides whether none is allowed. A refused selection returns 255, an id that is no
// enumeration returns 3.
TEST_F(HmiEnumTest, SelectionRules) {
    struct {
        const char* what;
        T_Hmi_item_id id;
        b32_t bits;
        err_code_t rc;
    } const rows[] = {
        {"single: nothing", 5078, 0, 255},
        {"single: two bits", 5078, 3, 255},
        {"single: beyond the options", 5078, 1u << 17, 255},
        {"single: last option", 5078, 1u << 16, 0},
        {"weekdays: none", 5044, 0, 0},
        {"weekdays: all seven", 5044, 0x7F, 0},
        {"weekdays: an eighth day", 5044, 0xFF, 255},
        {"multiple with a minimum: none", 5479, 0, 255},
        {"multiple: all three", 5479, 7, 0},
        {"button set: two buttons", 5433, 3, 255},
        {"not an enumeration", 3001, 1, 3},
    };
    for (const auto& r : rows) {
        // Starts at 0 because the read fails for the row that is not an enumeration and leaves
        // nothing to compare.
        b32_t before = 0;
        Hmi_Enum_get_value_bitfield(r.id, &before);
        T_Hmi_item popup{};
        EXPECT_EQ(Hmi_Enum_set_value_bitfield(0, r.id, r.bits, &popup), r.rc) << r.what;
        // The popup is filled in for accepted and refused values alike, so its presence says
        // nothing about the outcome.
        EXPECT_EQ(popup.id, 12586) << r.what;
        // 3001 is left out because it cannot be read back as an enumeration, and value_of would
        // report a failure of its own.
        if (r.rc != 0 && r.id != 3001) {
            EXPECT_EQ(value_of(r.id), before) << r.what << ": refused value not stored";
        }
        if (r.rc == 0) {
            EXPECT_EQ(value_of(r.id), r.bits) << r.what;
        }
    }
}

// Choices whose readers test values other than yes and no: each takes those values and keeps
// them, and refuses yes.
TEST_F(HmiEnumTest, ChoicesTakeTheValuesTheirReadersTest) {
    struct {
        T_Hmi_item_id id;
        std::vector<E_Hmi_Enum_value_id> values;
    } const rows[] = {
        {e_enum_dos_mode_ph, {e_enum_val_mode_on, e_enum_val_mode_cycle, e_enum_val_mode_pulses}},
        {e_enum_dos_mode_cl_cycle, {e_enum_val_mode_on, e_enum_val_mode_continuous, e_enum_val_mode_single}},
        {e_enum_dos_mode_ph_pulses, {e_enum_val_mode_on, e_enum_val_mode_continuous}},
        {e_enum_dos_mode_cl_activation, {e_enum_val_after_cycle}},
        {e_enum_background, {e_enum_val_bg_1, e_enum_val_bg_7, e_enum_val_bg_8, e_enum_val_bg_9}},
        {e_enum_user_image_to_be_replaced, {e_enum_val_user_image_2, e_enum_val_user_image_3}},
        {e_enum_o2_show_test_menu, {e_enum_val_active, e_enum_val_inactive}},
        {e_enum_heating_on_output, {e_enum_val_out_none, e_enum_val_out1, e_enum_val_out2}},
        {e_enum_heating_on_output_2, {e_enum_val_out1}},
        {e_enum_solar_on_output, {e_enum_val_out2}},
        {e_enum_backwash_output, {e_enum_val_out1}},
        {e_enum_salt_output, {e_enum_val_out1}},
        {e_enum_email_security_wp, {static_cast<E_Hmi_Enum_value_id>(7431)}},
        {e_enum_t_input_main, {e_enum_val_t1_input, e_enum_val_t3_input}},
        {e_enum_out1_p1_switch_type, {static_cast<E_Hmi_Enum_value_id>(7217), static_cast<E_Hmi_Enum_value_id>(7218)}},
        {e_enum_menu_out1_code, {e_enum_val_user_level_0, e_enum_val_user_level_3}},
        {e_enum_menu_filter_pump_code, {e_enum_val_user_level_2}},
    };
    for (const auto& r : rows) {
        for (E_Hmi_Enum_value_id v : r.values) {
            // Storing by option id works only if the item's type contains that option, so this
            // checks that each item is tied to the right type.
            EXPECT_EQ(Hmi_Enum_set_value_id(0, r.id, v), e_err_ok) << r.id << " " << v;
            E_Hmi_Enum_value_id got = e_enum_val_null;
            EXPECT_EQ(Hmi_Enum_get_value_id(r.id, &got), e_err_ok);
            EXPECT_EQ(got, v) << r.id;
        }
        // Yes is not among the options of these items. If it were accepted, the item would have
        // been given a plain yes/no type and its readers would not find the values they test for.
        EXPECT_NE(Hmi_Enum_set_value_id(0, r.id, e_enum_val_yes), e_err_ok) << r.id;
    }
}

// Goes through the types from 7501 to 7652 and each of their options, from index to id to bit and
// back, so a table row with a wrong count or a duplicate option shows up.
TEST(HmiEnumConversions, EveryOptionOfEveryTypeRoundTrips) {
    for (int t = 7501; t <= 7652; ++t) {
        auto type = static_cast<E_Hmi_Enum_type_id>(t);
        u16_t n = 0;
        ASSERT_EQ(enum_type_get_no_of_options(type, &n), 0) << t;
        ASSERT_GE(n, 1) << t;
        for (u16_t i = 0; i < n; ++i) {
            E_Hmi_Enum_value_id v{}, back{};
            b32_t bits = 0;
            s16_t index = -1;
            ASSERT_EQ(enum_type_index_to_value_id(type, i, &v), 0);
            ASSERT_EQ(enum_type_value_id_to_bitmask(type, v, &bits), 0);
            // The bit position is the option's index: option 0 is 1, option 3 is 8.
            EXPECT_EQ(bits, 1u << i) << t << " option " << i;
            // The next higher bit is added to show that only the lowest one is used. For the last
            // option the added bit lies beyond the list and must not disturb the result either.
            ASSERT_EQ(enum_type_bitmask_to_value_id(type, bits | (bits << 1), &back), 0) << "lowest bit wins";
            EXPECT_EQ(back, v);
            ASSERT_EQ(enum_type_value_id_to_index(type, v, &index), 0);
            EXPECT_EQ(index, i);
        }
    }
    E_Hmi_Enum_value_id v{};
    b32_t bits = 9;
    s16_t index = 9;
    // An empty mask returns 3 but still writes 7546, the id that stands for no option, so the
    // output is defined in spite of the error.
    EXPECT_EQ(enum_type_bitmask_to_value_id(static_cast<E_Hmi_Enum_type_id>(7512), 0, &v), 3);
    EXPECT_EQ(v, 7546);
    // The way back is not an error: 7546 gives an empty mask with code 0. The start value 9 proves
    // that the 0 was written.
    EXPECT_EQ(enum_type_value_id_to_bitmask(static_cast<E_Hmi_Enum_type_id>(7512), static_cast<E_Hmi_Enum_value_id>(7546), &bits), 0);
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(enum_type_value_id_to_bitmask(static_cast<E_Hmi_Enum_type_id>(7512), static_cast<E_Hmi_Enum_value_id>(7001), &bits), 3);
    // 7001 is a valid option id but not one of this type. The index is set to 0 as well, which
    // equals the first option, so callers have to look at the return code.
    EXPECT_EQ(enum_type_value_id_to_index(static_cast<E_Hmi_Enum_type_id>(7512), static_cast<E_Hmi_Enum_value_id>(7001), &index), 3);
    EXPECT_EQ(index, 0);
}

// Tests the first and last id of the ranges and the ids just outside them. Parameters use two
// ranges joined into one index: 5997 is 997, and 21998 follows as 998.
TEST(HmiEnumConversions, IndexRules) {
    struct {
        T_Hmi_item_id id;
        err_code_t (*fn)(T_Hmi_item_id, u16_t*);
        err_code_t rc;
        u16_t index;
    } const rows[] = {
        {5000, enum_get_index, 0, 0},         {5997, enum_get_index, 0, 997},     {21998, enum_get_index, 0, 998},
        {22328, enum_get_index, 0, 1328},     {5998, enum_get_index, 3, 0},       {21997, enum_get_index, 3, 0},
        {6000, enum_var_get_index, 3, 0},     {6001, enum_var_get_index, 0, 1},   {6121, enum_var_get_index, 3, 0},
        {7000, enum_value_get_index, 3, 0},   {7546, enum_value_get_index, 0, 546}, {7500, enum_type_get_index, 3, 0},
        {7652, enum_type_get_index, 0, 152},  {7653, enum_type_get_index, 3, 0},
    };
    for (const auto& r : rows) {
        u16_t i = 0;
        EXPECT_EQ(r.fn(r.id, &i), r.rc) << r.id;
        // The index has a meaning only on success, so refused ids are checked by their code alone.
        if (r.rc == 0) {
            EXPECT_EQ(i, r.index) << r.id;
        }
    }
    // These four indexes are the ends of both parameter ranges, where a mistake in joining them
    // would show; 1329 below is the first one past the end.
    for (u16_t i : {0, 997, 998, 1328}) {
        T_Hmi_item_id id = 0;
        u16_t back = 0;
        ASSERT_EQ(enum_get_item_id_from_index(i, &id), 0);
        ASSERT_EQ(enum_get_index(id, &back), 0);
        EXPECT_EQ(back, i);
    }
    T_Hmi_item_id id = 0;
    EXPECT_EQ(enum_get_item_id_from_index(1329, &id), 3);
}

// A change produces one event with the new and the old value and one save; storing the value
// already held produces neither.
TEST_F(HmiEnumTest, EventsAndSavesOfAChange) {
    ASSERT_EQ(set(5078, value_of(5078)), 0);
    EXPECT_TRUE(s_events.empty()) << "unchanged value: no event";
    EXPECT_EQ(s_saves, 0) << "unchanged value: no save";

    ASSERT_EQ(set(5078, 2), 0);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].item, 5078);
    EXPECT_EQ(s_events[0].new_value, 2u);
    EXPECT_EQ(s_events[0].old_value, 1u);
    EXPECT_EQ(s_saves, 1);

    s_events.clear();
    // Moving the bit up by one makes sure that the value really changes, so the missing event is
    // due to the item and not to an unchanged value.
    ASSERT_EQ(set(5061, value_of(5061) << 1), 0);
    EXPECT_TRUE(s_events.empty()) << "the code entry's user selection stores no event";
}

// Setting one item can change another. Each row prepares both, changes the first through the
// regular setter and looks at the second.
TEST_F(HmiEnumTest, SideEffects) {
    // Bits within each type: user_0_to_5 is inactive, level 0 .. 5; user_1_to_4 level 1 .. 4.
    const b32_t remote_level_3 = 1u << 4, remote_level_5 = 1u << 6, local_level_3 = 1u << 2;
    struct {
        const char* what;
        T_Hmi_item_id item;
        b32_t value;
        T_Hmi_item_id target;
        // Chosen to differ from the expected result where a change is expected, so an effect that
        // fails to happen is noticed.
        b32_t target_before;
        // Bits are those of the target's own type. Level 3 is bit 4 for the remote item but bit 2
        // for the local one, and an option moved to a sibling goes from bit 2 to bit 1 in the same
        // way.
        b32_t target_after;
    } const rows[] = {
        {"remote level 3 raises the local level", 5250, remote_level_3, 5111, 1, local_level_3},
        {"remote level 5: local has no level 5", 5250, remote_level_5, 5111, 1, 1},
        {"remote inactive leaves the local level", 5250, 1, 5111, 2, 2},
        {"output assignment turns its buttons off", 5138, 1u << 3, 5433, 2, 1},
        {"output 4 also turns the whirlpool buttons off", 5159, 1u << 2, 5464, 4, 1},
        {"pH dosing plus frees its current output", 5022, 1u << 1, 5705, 2, 1},
        {"pump control by current output frees the relays", 5182, 1u << 1, 5174, 4, 1},
        {"pump control by relays frees the current output", 5182, 1u << 0, 5183, 2, 1},
        {"pump inactive turns all pump buttons off", 5170, 1u << 1, 5432, 2, 1},
        {"a pump button set sets its siblings", 5428, 1u << 2, 5430, 1, 1u << 1},
        {"a sibling lacking the option goes off", 5428, 1u << 1, 5432, 2, 1},
    };
    for (const auto& r : rows) {
        // The triggering item first gets a value other than the row's, because storing an
        // unchanged value would not count as a change. The pump control item, for instance, starts
        // at 4 before it is set to 2 or 1.
        if (r.item == 5170 || r.item == 5182 || r.item == 5250) set(r.item, r.item == 5170 ? 1 : r.item == 5250 ? 2 : 4);
        if (r.item == 5138 || r.item == 5159) set(r.item, 1);
        // Written directly and after the preparation above, whose own side effects might already
        // have moved the target.
        ASSERT_EQ(dataserver_set_enum_temp(dataserver_enum_slot(r.target), r.target_before), 0) << r.what;
        ASSERT_EQ(set(r.item, r.value), 0) << r.what;
        EXPECT_EQ(value_of(r.target), r.target_after) << r.what;
    }
}

// The real numeric store behind the enumeration: a new hose keeps the manual-dose amount
// and moves its time (1.0 l at 0.9 l/h is 66 min, at 6 l/h 10 min).
TEST_F(HmiEnumTest, HoseChangeMovesTheManualDoseTime) {
    // The time is worked out in the numeric store, so it has to be started here in addition to the
    // fixture's enumeration store.
    Hmi_Num_init(); // 255 on a first start without files: the defaults hold
    T_Hmi_item popup{};
    struct {
        T_Hmi_item_id pump_type, hose, amount, time;
    } channels[] = {{e_enum_ph_pump_type, e_enum_ph_hose_cfg, e_num_ph_manual_dos_amount, e_num_ph_manual_dostime},
                    {e_enum_cl_pump_type, e_enum_cl_hose_cfg, e_num_cl_manual_dos_amount, e_num_cl_manual_dostime}};
    for (const auto& c : channels) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, c.pump_type, e_enum_val_standard), e_err_ok);
        // A different hose is stored first, so that the switch to the 1 l hose below is a real
        // change and triggers the new calculation.
        ASSERT_EQ(Hmi_Enum_set_value_id(0, c.hose, e_enum_val_3l), e_err_ok);
        Hmi_Num_set_value(0, c.amount, 10, &popup); // 1.0 l (may be the value already)
        ASSERT_EQ(Hmi_Enum_set_value_id(0, c.hose, e_enum_val_1l), e_err_ok);
        s16_t minutes = 0;
        u16_t decimals = 0;
        Hmi_Num_get_value(c.time, &minutes, &decimals);
        // 1.0 divided by 0.9 is 1.11 hours or 66.7 minutes, and the fraction is cut off, not
        // rounded up to 67.
        EXPECT_EQ(minutes, 66) << c.hose;
        ASSERT_EQ(Hmi_Enum_set_value_id(0, c.hose, e_enum_val_6l), e_err_ok);
        Hmi_Num_get_value(c.time, &minutes, &decimals);
        EXPECT_EQ(minutes, 10) << c.hose;
        s16_t amount = 0;
        Hmi_Num_get_value(c.amount, &amount, &decimals);
        // Still 10 after two changes of hose: the amount is not recalculated from the shortened
        // time, which would let it drift with each change.
        EXPECT_EQ(amount, 10) << c.hose;
    }
}

// An open bracket holds back the save of each change, and closing the outermost one makes a single
// save for all of them.
TEST_F(HmiEnumTest, ABracketSavesOnce) {
    {
        T_Hmi_Enum_save_bracket outer;
        ASSERT_EQ(set(5078, 2), 0);
        {
            // Brackets nest. Closing this one must not save, as the outer one is still open when
            // the next value is stored.
            T_Hmi_Enum_save_bracket inner;
            ASSERT_EQ(set(5078, 4), 0);
        }
        ASSERT_EQ(set(5044, 5), 0);
        EXPECT_EQ(s_saves, 0) << "no save while a bracket is open";
    }
    EXPECT_EQ(s_saves, 1);
    Hmi_Enum_do_store_dataserver_enum_file();  // unmatched close
    // The counter is cleared here, so the check below does not depend on whether the unmatched
    // close itself saved.
    s_saves = 0;
    ASSERT_EQ(set(5078, 8), 0);
    // If the unmatched close had pushed the nesting count below zero, this change would not be
    // saved at once.
    EXPECT_EQ(s_saves, 1) << "an unmatched close leaves per-change saving on";
}

// A button set is hidden only in the context menu, 1370, and only when its flag there says no; in
// the other menus the flag has no effect.
TEST_F(HmiEnumTest, ButtonSetValidityFollowsTheMenu) {
    struct {
        T_Hmi_item_id menu;
        b32_t flag_in_context_menu;  // 5442: yes, no
        boolean_t valid;
    } const rows[] = {{1370, 1u << 1, FALSE}, {1370, 1u << 0, TRUE}, {1005, 1u << 1, TRUE}, {1001, 1u << 1, TRUE}};
    for (const auto& r : rows) {
        // The menu is read through the hook during the check, so it has to be set before the call.
        s_menu = r.menu;
        ASSERT_EQ(set(5442, r.flag_in_context_menu), 0);
        boolean_t valid = FALSE;
        ASSERT_EQ(Hmi_Enum_check_validity(0, 5433, &valid), 0);
        EXPECT_EQ(valid, r.valid) << "menu " << r.menu;
    }
    // Starts as TRUE, so the FALSE must come from the call. The call still returns 0, because
    // being invalid is a result and not an error.
    boolean_t valid = TRUE;
    ASSERT_EQ(Hmi_Enum_check_validity(0, 5091, &valid), 0);
    EXPECT_FALSE(valid) << "placeholder rows are never valid";
}

// A reset brings items back to their defaults but spares language, default set and a few others.
// The values stored first differ from the defaults where it matters, so that both outcomes can be
// told apart.
TEST_F(HmiEnumTest, ResetKeepsTheKeptListAndClearsDays) {
    ASSERT_EQ(set(5078, 2), 0);       // German
    ASSERT_EQ(set(5079, 1u << 2), 0);  // UK
    ASSERT_EQ(set(5087, 1), 0);
    ASSERT_EQ(set(5044, 0x15), 0);
    ASSERT_EQ(set(5200, 0x01), 0);
    ASSERT_EQ(set(5001, 1), 0);  // automatic acknowledgement
    ASSERT_EQ(Hmi_Enum_default_reset(), 0);
    EXPECT_EQ(value_of(5078), 2u);
    EXPECT_EQ(value_of(5079), 4u);
    EXPECT_EQ(value_of(5087), 1u);
    EXPECT_EQ(value_of(5044), 0u);
    // 127 has all seven bits set, so this day set returns to every day, while 5044 returns to
    // none.
    EXPECT_EQ(value_of(5200), 127u);
    EXPECT_EQ(value_of(5001), 2u) << "table default: manual";
    E_Hmi_Enum_value_id v{};
    // The kept default set still counts during the reset: UK is neither set 0 nor set 5, which
    // leads to the professional product.
    ASSERT_EQ(Hmi_Enum_get_value_id(5829, &v), 0);
    EXPECT_EQ(v, 7488) << "bk_pro outside default sets 0 and 5: professional";
}

// The stored language and the language shown can differ. Texts follow the shown one, while the
// identifier keeps what the user chose.
TEST_F(HmiEnumTest, LanguageSwitchChangesTextLookups) {
    string_100_t text;
    T_Hmi_Unit_string unit;
    ASSERT_EQ(Hmi_Label_get_label(13506, text), 0);
    EXPECT_STREQ(text, "Cancel");
    ASSERT_EQ(Hmi_Unit_get_name(14009, unit), 0);
    EXPECT_STREQ(unit, "months");

    // Every stored language: an offered one shows its own column, any other English (its texts
    // are incomplete, a page would mix); the value identifier stays as stored.
    const s16_t* options = c_Enum_type[7512 - 7500].value_id;
    for (u16_t i = 0; i < c_Hmi_languages; ++i) {
        const auto value = static_cast<E_Hmi_Enum_value_id>(options[i]);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, 5078, value), 0) << value;
        // The option index of a language is also its bit in the offered mask and its column in the
        // text tables, so these three must keep the same order.
        const bool offered = ((c_Hmi_languages_offered >> i) & 1u) != 0;
        // 99 is no language index, so a call that writes nothing fails the comparison.
        u16_t lang = 99;
        Hmi_Local_get_language(&lang);
        EXPECT_EQ(lang, offered ? i : 0) << value;
        ASSERT_EQ(Hmi_Label_get_label(13506, text), 0);
        EXPECT_STREQ(text, c_Label[6][offered ? i : 0]) << value;
        E_Hmi_Enum_value_id id{};
        Hmi_Local_get_language_id(&id);
        EXPECT_EQ(id, value);
    }
    EXPECT_EQ(c_Hmi_languages_offered & 1u, 1u) << "English is always offered";
    ASSERT_EQ(Hmi_Enum_set_value_id(0, 5078, static_cast<E_Hmi_Enum_value_id>(7032)), 0);  // Deutsch
    u16_t lang = 9;
    Hmi_Local_get_language(&lang);
    EXPECT_EQ(lang, 0) << "German lacks texts, so it is not offered and the page stays English";
    ASSERT_EQ(Hmi_Label_get_label(13506, text), 0);
    EXPECT_STREQ(text, "Cancel");
}

// Label ids are valid from 13501 to 13648, and the ids on either side are refused without touching
// the buffer. The last valid row itself holds the text for an invalid label.
TEST_F(HmiEnumTest, LabelAndUnitRanges) {
    string_100_t text = "untouched";
    EXPECT_EQ(Hmi_Label_get_label(13500, text), 3);
    EXPECT_EQ(Hmi_Label_get_label(13649, text), 3);
    EXPECT_STREQ(text, "untouched");
    ASSERT_EQ(Hmi_Label_get_label(13648, text), 0);
    EXPECT_STREQ(text, "Invalid label item");
    T_Hmi_Label_descriptor d{};
    // Set beforehand to show that the descriptor call fills in only part of the item and leaves
    // this field to its caller.
    d.this_.page = 7;
    ASSERT_EQ(Hmi_Label_get_descriptor(13507, &d), 0);
    EXPECT_STREQ(d.text, "OK");
    EXPECT_EQ(d.this_.type, e_item_type_label);
    EXPECT_EQ(d.this_.page, 7) << "page stays as the caller set it";
    T_Hmi_Unit_string unit = "x";
    // Unlike a label, a refused unit empties the buffer, so the start value "x" must be gone.
    EXPECT_EQ(Hmi_Unit_get_name(14040, unit), 3);
    EXPECT_STREQ(unit, "");
    // The degree sign is two bytes in UTF-8. Comparing it in all 17 columns finds a cell that was
    // stored in another encoding.
    for (int lang = 0; lang < 17; ++lang) EXPECT_STREQ(c_Unit_name[6][lang], "°C") << lang;
}

TEST_F(HmiEnumTest, DefaultSetSelectsTheDefaultColumn) {
    // 9 is not a set number, so the 0 expected for a first start must have been written by the
    // call.
    u16_t set_index = 9;
    Hmi_Local_get_default_set(&set_index);
    EXPECT_EQ(set_index, 0);
    // The option ids of the sets follow one another from 7066, so 7068 is set 2.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, 5079, static_cast<E_Hmi_Enum_value_id>(7068)), 0);  // UK
    Hmi_Local_get_default_set(&set_index);
    EXPECT_EQ(set_index, 2);
}

}  // namespace
