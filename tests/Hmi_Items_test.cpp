// The registry's lookup over every block, its edge cases, and the dispatch rules by kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Hmi_if.h"

namespace {

// One line of items.csv. kind and cls stay plain integers, so they can be compared directly with
// the registry's type and class_ values.
struct Row {
    int block;
    int id;
    std::string name;
    int kind;
    int cls;
};

// The item rows as the data holds them, independent of the generated tables.
std::vector<Row> load_rows() {
    // CORVANTA_SOURCE_DIR has to be a string literal, because it is joined to the path at compile
    // time. If the file can't be opened, the result is simply empty: the tests that only loop over
    // the rows would then pass without checking anything, and the block count in
    // EveryBlockAtItsEdges is what catches it.
    std::ifstream in(CORVANTA_SOURCE_DIR "/data/items.csv");
    std::vector<Row> rows;
    std::string line;
    // The first line is read and dropped, so it must not hold an item.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string f[6];
        // Splits at every comma, with no support for quoted fields. A missing column stays empty,
        // and std::stoi throws on it if it is one of the numeric ones.
        for (auto& x : f) std::getline(ss, x, ',');
        rows.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], std::stoi(f[3]), std::stoi(f[4])});
    }
    return rows;
}

// Loads the file once, on first use. The vector is never changed afterwards, so the pointers that
// expected_row hands out stay valid for the whole run.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = load_rows();
    return r;
}

// The row that answers id: the first block holding it, as the lookup walks.
const Row* expected_row(int id) {
    // Rows are searched in file order. Block 43 is passed over, so an id that occurs only there
    // counts as unknown and gives nullptr.
    for (const Row& r : rows())
        if (r.id == id && r.block != 43) return &r;
    return nullptr;
}

// An unknown id must do more than return e_err_range: the handle is still filled, with the
// invalid-item message, so that a caller who goes on with it has a defined item.
void expect_invalid(T_Hmi_item_id id) {
    T_Hmi_item item{};
    EXPECT_EQ(Hmi_Items_get_item(id, &item), e_err_range) << id;
    EXPECT_EQ(item.id, e_msg_invalid_item) << id;
    EXPECT_EQ(item.type, e_item_type_message) << id;
    EXPECT_EQ(item.class_, e_param_class_invalid) << id;
    EXPECT_EQ(item.page, 0) << id;
}

// Checks the lookup and the debug name of one id against its CSV row. The ASSERTs leave only this
// helper, so the calling test goes on with its next id.
void expect_resolves(T_Hmi_item_id id) {
    const Row* r = expected_row(id);
    ASSERT_NE(r, nullptr) << id;
    T_Hmi_item item{};
    ASSERT_EQ(Hmi_Items_get_item(id, &item), e_err_ok) << id;
    EXPECT_EQ(item.id, id);
    EXPECT_EQ(item.type, r->kind) << id;
    EXPECT_EQ(item.class_, r->cls) << id;
    EXPECT_EQ(item.page, 0);
    string_50_t name = "";
    ASSERT_EQ(Hmi_Debug_get_item_id_string(id, name), e_err_ok);
    EXPECT_STREQ(name, r->name.c_str());
}

}  // namespace

// Checks the first and last id of each block and the ids just outside, where an off-by-one in a
// range comparison would show.
TEST(HmiItemsLookup, EveryBlockAtItsEdges) {
    std::map<int, std::pair<int, int>> range;  // block -> min, max
    for (const Row& r : rows()) {
        // The first row of a block sets both ends and later rows move only the maximum. Ids 5, 6
        // and 9 give (5,5), (5,6) and then (5,9). This holds only while a block's rows are in
        // ascending order of id.
        auto [it, fresh] = range.try_emplace(r.block, r.id, r.id);
        if (!fresh) it->second.second = r.id;
    }
    // The count includes block 43, which the loop below then skips.
    ASSERT_EQ(range.size(), 44u);
    for (auto [block, mm] : range) {
        if (block == 43) continue;
        SCOPED_TRACE("block " + std::to_string(block));
        expect_resolves(mm.first);
        expect_resolves(mm.second);
        // The id next to a block may belong to another block, so the CSV decides whether it must
        // resolve or be refused.
        for (int outside : {mm.first - 1, mm.second + 1})
            if (!expected_row(outside)) expect_invalid(outside);
            else expect_resolves(outside);
    }
}

// Leaves out block 43, which expected_row does not search, and the ids of block 8 up to 7547.
// EdgeCases checks 7500, 7510 and 7547 with values written out by hand.
TEST(HmiItemsLookup, EveryIdentifierResolvesToItsRow) {
    for (const Row& r : rows())
        if (r.block != 43 && !(r.block == 8 && r.id <= 7547)) expect_resolves(r.id);
}

TEST(HmiItemsLookup, EdgeCases) {
    // Covers zero, negative ids, ids no block holds and the top of the positive 16-bit range.
    for (T_Hmi_item_id id : {0, 999, 20003, 29999, 30001, 31999, 32000, 32001, 32767, -1, -32767}) expect_invalid(id);

    // Expected values are written out here instead of being read from the CSV. A null name means
    // that the debug name is not checked for that id.
    struct Case {
        T_Hmi_item_id id;
        E_Hmi_item_type type;
        E_Hmi_param_class cls;
        const char* name;
    };
    // Some of these are neighbours on purpose: 7547 is still an enum_val, while 7548 is already an
    // enum_type.
    const Case cases[] = {
        {21998, e_item_type_enum_1, e_param_class_parameter, "e_enum_min_2"},
        {22328, e_item_type_enum_1, e_param_class_parameter, "e_enum_max_2"},
        {5997, e_item_type_enum_1, e_param_class_parameter, "e_enum_max_1"},
        {7500, e_item_type_enum_val, e_param_class_invalid, "e_enum_val_t_other_input"},
        {7510, e_item_type_enum_val, e_param_class_invalid, nullptr},
        {7547, e_item_type_enum_val, e_param_class_invalid, "e_enum_val_max"},
        {7548, e_item_type_enum_type, e_param_class_invalid, nullptr},
        {e_no_item, e_item_type_invalid, e_param_class_invalid, "e_no_item"},
        {e_hotkey_window, e_item_type_hotkey_window, e_param_class_no_parameter, "e_hotkey_window"},
        {11010, e_item_type_ip, e_param_class_parameter, "e_text_ip_address_dhcp"},
        {6084, e_item_type_enum_x, e_param_class_variable, "e_enum_var_pump_available_speeds"},
        {20001, e_item_type_tscalib, e_param_class_variable, "e_tscalib_val"},
        {16000, e_item_type_invalid, e_param_class_no_parameter, "e_special_menu_min"},
        {16714, e_item_type_dos_status_box, e_param_class_no_parameter, nullptr},
    };
    for (const Case& c : cases) {
        // The checks below don't print the id themselves, so the trace is what tells which case
        // failed.
        SCOPED_TRACE(c.id);
        T_Hmi_item item{};
        ASSERT_EQ(Hmi_Items_get_item(c.id, &item), e_err_ok);
        EXPECT_EQ(item.id, c.id);
        EXPECT_EQ(item.type, c.type);
        EXPECT_EQ(item.class_, c.cls);
        EXPECT_EQ(item.page, 0);
        if (c.name) {
            string_50_t name = "";
            ASSERT_EQ(Hmi_Debug_get_item_id_string(c.id, name), e_err_ok);
            EXPECT_STREQ(name, c.name);
        }
    }
}

// This differs from Hmi_Items_get_name, which writes a text even when it returns e_err_range.
TEST(HmiItemsLookup, DebugNameOfUnknownLeavesBufferAlone) {
    string_50_t name = "untouched";
    EXPECT_EQ(Hmi_Debug_get_item_id_string(32000, name), e_err_range);
    EXPECT_STREQ(name, "untouched");
    // 22000 is row 2790, two rows after the split block's first.
    ASSERT_EQ(Hmi_Debug_get_item_id_string(22000, name), e_err_ok);
    // Comparing with a std::string compares the characters, not the addresses.
    EXPECT_EQ(name, expected_row(22000)->name);
}

// ---- Dispatch by kind, with recording fakes standing in for the kind modules.
namespace {

// The answers the fake functions give. A test changes only the fields it cares about, and the
// defaults describe a module that succeeds, knows no access enumeration and reports level 2.
struct Fake {
    err_code_t rc = e_err_ok;
    boolean_t valid = TRUE;
    boolean_t has_enum = FALSE;
    boolean_t allowed = FALSE;
    E_Hmi_Enum_value_id level = e_enum_val_user_level_2;
    boolean_t has_level_enum = FALSE;
    E_Hmi_Enum_value_id level_enum = e_enum_val_user_level_0;
    T_Hmi_item_id popup = 12570;
    T_Hmi_item_id last_id = 0;
};
// The fakes are plain functions without a context argument, so their settings have to live in a
// global.
Fake g_fake;

// Writes the answer even when rc reports a failure, which lets a test check that the dispatcher
// does not pass on the answer of a failed call.
err_code_t fake_validity(s16_t, T_Hmi_item_id id, boolean_t* p) {
    g_fake.last_id = id;
    *p = g_fake.valid;
    return g_fake.rc;
}
err_code_t fake_name(s16_t, T_Hmi_item_id id, c8_t* name) {
    g_fake.last_id = id;
    // The text carries the id the module was asked for, so a test can see when the dispatcher has
    // replaced one id with another. The size comes from the type because name is only a pointer
    // here.
    std::snprintf(name, sizeof(string_100_t), "name %d", id);
    return g_fake.rc;
}
// Two separate answers: whether an enumeration governs the item at all, and whether it allows the
// access. The second counts only if the first is TRUE.
err_code_t fake_access_enum(T_Hmi_item_id, E_Hmi_access_type, boolean_t* p_has, boolean_t* p_allowed) {
    *p_has = g_fake.has_enum;
    *p_allowed = g_fake.allowed;
    return g_fake.rc;
}
// Stands for a menu's fixed rule and ignores g_fake: local access is granted, and everything else
// is refused with e_err_failure. That return code tells a refusal by this rule from one by the
// enumeration, which comes with e_err_ok.
err_code_t fake_access(T_Hmi_item_id, E_Hmi_access_type access, boolean_t* p_allowed) {
    *p_allowed = access == e_access_local ? TRUE : FALSE;
    return *p_allowed ? e_err_ok : e_err_failure;
}
err_code_t fake_level(T_Hmi_item_id, E_Hmi_access_type, E_Hmi_Enum_value_id* p) {
    *p = g_fake.level;
    return g_fake.rc;
}
// Returns e_err_ok whatever g_fake.rc says, so a failure set by a test reaches the dispatcher
// through the other functions only.
err_code_t fake_level_enum(T_Hmi_item_id, boolean_t* p_has, E_Hmi_Enum_value_id* p) {
    *p_has = g_fake.has_level_enum;
    *p = g_fake.level_enum;
    return e_err_ok;
}
err_code_t fake_popup(T_Hmi_item_id, T_Hmi_item_id* p) {
    *p = g_fake.popup;
    return g_fake.rc;
}
// Initialised by position, so the order has to follow the members of T_Hmi_kind_ops.
constexpr T_Hmi_kind_ops c_fake_ops = {fake_validity, fake_name, fake_access_enum, fake_access,
                                       fake_level, fake_level_enum, fake_popup};

// Gives six kinds the fake module and leaves the others without one, so a test can also see what
// the dispatcher does on its own.
class HmiItemsDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = Fake{};
        for (E_Hmi_item_type t : {e_item_type_standard_menu, e_item_type_num, e_item_type_enum_1,
                                  e_item_type_message, e_item_type_text, e_item_type_html_menu})
            Hmi_Items_set_kind_ops(t, &c_fake_ops);
    }
    void TearDown() override {
        // Clears every kind, not just the six from SetUp, because the registrations outlive the
        // test and would otherwise reach the next one in the same process.
        for (s32_t t = 0; t < e_item_type_count; ++t) Hmi_Items_set_kind_ops(static_cast<E_Hmi_item_type>(t), nullptr);
    }
};

}  // namespace

TEST_F(HmiItemsDispatch, Validity) {
    // The module says no, so each TRUE expected below must be the dispatcher's own answer. For
    // e_tscalib_val that is TRUE, while its neighbours 20000 and 20002 give FALSE.
    g_fake.valid = FALSE;
    struct Case {
        T_Hmi_item_id id;
        err_code_t rc;
        boolean_t valid;
    } const cases[] = {
        {e_tscalib_val, e_err_ok, TRUE}, {20000, e_err_ok, FALSE}, {20002, e_err_ok, FALSE},
        {e_hotkey_window, e_err_ok, TRUE}, {e_empty_line, e_err_ok, TRUE},
        {12501, e_err_ok, TRUE},          // pop-ups are always valid
        {13501, e_err_ok, FALSE},         // labels never
        {3001, e_err_ok, FALSE},          // the module's answer
        {17203, e_err_ok, FALSE},         // a URL goes to the HTML menus' module
        {17001, e_err_range, FALSE},      // icon menus: module not there yet
        {16901, e_err_ok, TRUE},          // home menus: always valid
        {32000, e_err_range, FALSE},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected answer, so a call that writes nothing fails the
        // check.
        boolean_t valid = c.valid ? FALSE : TRUE;
        EXPECT_EQ(Hmi_Items_check_validity(0, c.id, &valid), c.rc) << c.id;
        EXPECT_EQ(valid, c.valid) << c.id;
    }
    // Now the module answers TRUE but reports a failure. The error must be passed on and the
    // answer forced to FALSE.
    g_fake.valid = TRUE;
    g_fake.rc = e_err_failure;
    boolean_t valid = TRUE;
    EXPECT_EQ(Hmi_Items_check_validity(0, 3001, &valid), e_err_failure);
    EXPECT_EQ(valid, FALSE);
}

TEST_F(HmiItemsDispatch, Name) {
    // Filled beforehand, so the empty result for e_no_item proves that the buffer was cleared.
    string_100_t name = "x";
    EXPECT_EQ(Hmi_Items_get_name(0, e_no_item, name), e_err_ok);
    EXPECT_STREQ(name, "");
    struct Case {
        T_Hmi_item_id id;
        err_code_t rc;
        std::string text;
    } const cases[] = {
        {3001, e_err_ok, "name 3001"},
        {17801, e_err_ok, "name 2229"},  // operating modes have no name: the invalid item's
        {31999, e_err_range, "name 2229"},
        {17001, e_err_ok, "Main menu Corvanta Chlorine (Cl) - Icon menu"},
        {18001, e_err_ok, "Measurement Graph"},
        {16901, e_err_ok, "NORDAK Corvanta Chlorine (Cl)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hmi_Items_get_name(0, c.id, name), c.rc) << c.id;
        EXPECT_EQ(name, c.text) << c.id;
    }
    // The name of the invalid item comes from the message module, which is why 17801 gave "name
    // 2229" above. Without that module a fixed text takes its place.
    Hmi_Items_set_kind_ops(e_item_type_message, nullptr);
    EXPECT_EQ(Hmi_Items_get_name(0, 17801, name), e_err_ok);
    EXPECT_STREQ(name, "Invalid item");
}

// The enumeration is asked first and decides if there is one. Without it a number is allowed, even
// from the web where fake_access would refuse, so the fixed rule is seen to apply to the menu
// only.
TEST_F(HmiItemsDispatch, Access) {
    struct Case {
        const char* label;
        T_Hmi_item_id id;
        E_Hmi_access_type access;
        boolean_t has_enum;
        boolean_t enum_allows;
        err_code_t rc;
        boolean_t allowed;
    } const cases[] = {
        {"label: allowed", 13501, e_access_web, FALSE, FALSE, e_err_ok, TRUE},
        {"num without enum", 3001, e_access_web, FALSE, FALSE, e_err_ok, TRUE},
        {"num, enum refuses", 3001, e_access_web, TRUE, FALSE, e_err_ok, FALSE},
        {"num, enum allows", 3001, e_access_lan, TRUE, TRUE, e_err_ok, TRUE},
        {"menu, enum decides", 1001, e_access_web, TRUE, TRUE, e_err_ok, TRUE},
        {"menu, fixed rule allows", 1001, e_access_local, FALSE, FALSE, e_err_ok, TRUE},
        {"menu, fixed rule refuses", 1001, e_access_web, FALSE, FALSE, e_err_failure, FALSE},
        {"unknown", 999, e_access_local, FALSE, FALSE, e_err_range, FALSE},
    };
    for (const Case& c : cases) {
        g_fake.has_enum = c.has_enum;
        g_fake.allowed = c.enum_allows;
        boolean_t allowed = c.allowed ? FALSE : TRUE;
        EXPECT_EQ(Hmi_Items_check_access(c.id, c.access, &allowed), c.rc) << c.label;
        EXPECT_EQ(allowed, c.allowed) << c.label;
    }
}

// The level depends on the handle's type and not just on its id: 3001 has the module's level as a
// number but level 0 as a help menu. For a menu the higher of module level and enumeration wins,
// so 2 and 4 give 4, and 2 and 1 give 2, while e_enum_val_no brings it down to 0.
TEST_F(HmiItemsDispatch, UserLevel) {
    struct Case {
        const char* label;
        T_Hmi_item handle;
        E_Hmi_Enum_value_id module_level;
        boolean_t has_level_enum;
        E_Hmi_Enum_value_id level_enum;
        err_code_t rc;
        E_Hmi_Enum_value_id level;
    } const cases[] = {
        {"num: row level", {3001, e_item_type_num, e_param_class_parameter, 0}, e_enum_val_user_level_2, FALSE,
         e_enum_val_user_level_0, e_err_ok, e_enum_val_user_level_2},
        {"help handle: level 0", {3001, e_item_type_help_menu, e_param_class_no_parameter, 0}, e_enum_val_user_level_4,
         FALSE, e_enum_val_user_level_0, e_err_ok, e_enum_val_user_level_0},
        {"help handle of unknown id", {999, e_item_type_help_menu, e_param_class_no_parameter, 0},
         e_enum_val_user_level_4, FALSE, e_enum_val_user_level_0, e_err_range, e_enum_val_user_level_0},
        {"portal pin", {e_text_webportal_pin, e_item_type_text, e_param_class_parameter, 0}, e_enum_val_user_level_0,
         FALSE, e_enum_val_user_level_0, e_err_ok, e_enum_val_user_level_3},
        {"menu: enum no gives 0", {1001, e_item_type_standard_menu, e_param_class_no_parameter, 0},
         e_enum_val_user_level_2, TRUE, static_cast<E_Hmi_Enum_value_id>(e_enum_val_no), e_err_ok,
         e_enum_val_user_level_0},
        {"menu: higher enum wins", {1001, e_item_type_standard_menu, e_param_class_no_parameter, 0},
         e_enum_val_user_level_2, TRUE, e_enum_val_user_level_4, e_err_ok, e_enum_val_user_level_4},
        {"menu: lower enum ignored", {1001, e_item_type_standard_menu, e_param_class_no_parameter, 0},
         e_enum_val_user_level_2, TRUE, e_enum_val_user_level_1, e_err_ok, e_enum_val_user_level_2},
        {"out of range level", {3001, e_item_type_num, e_param_class_parameter, 0},
         static_cast<E_Hmi_Enum_value_id>(7001), FALSE, e_enum_val_user_level_0, e_err_ok, e_enum_val_user_level_3},
        {"label: level 0", {13501, e_item_type_label, e_param_class_no_parameter, 0}, e_enum_val_user_level_5, FALSE,
         e_enum_val_user_level_0, e_err_ok, e_enum_val_user_level_0},
    };
    for (const Case& c : cases) {
        g_fake.level = c.module_level;
        g_fake.has_level_enum = c.has_level_enum;
        g_fake.level_enum = c.level_enum;
        // No row expects level 5, so each row proves that the level was written.
        E_Hmi_Enum_value_id level = e_enum_val_user_level_5;
        EXPECT_EQ(Hmi_Items_get_user_level(&c.handle, e_access_web, &level), c.rc) << c.label;
        EXPECT_EQ(level, c.level) << c.label;
    }
}

TEST_F(HmiItemsDispatch, PopupAndCode) {
    T_Hmi_item_id popup = 0;
    EXPECT_EQ(Hmi_Items_get_popup_id(3009, &popup), e_err_ok);
    EXPECT_EQ(popup, 12570);
    // A label exists but has no pop-up, which is a failure and not a range error. The id from the
    // call before must be overwritten with e_no_item.
    EXPECT_EQ(Hmi_Items_get_popup_id(13501, &popup), e_err_failure);
    EXPECT_EQ(popup, e_no_item);
    EXPECT_EQ(Hmi_Items_get_popup_id(10590 + 1, &popup), e_err_range);
    EXPECT_EQ(popup, e_no_item);

    T_Hmi_item code{};
    // An item without a code is no error: the handle comes back as e_no_item. An unknown id gives
    // the invalid-item message instead, so the two cases can be told apart.
    EXPECT_EQ(Hmi_Items_get_code(1001, &code), e_err_ok);
    EXPECT_EQ(code.id, e_no_item);
    EXPECT_EQ(code.type, e_item_type_invalid);
    EXPECT_EQ(Hmi_Items_get_code(999, &code), e_err_range);
    EXPECT_EQ(code.id, e_msg_invalid_item);
}
