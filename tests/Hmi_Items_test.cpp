// The registry's lookup over every block, its edge cases, and the dispatch rules by kind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Hmi_if.h"

namespace {

struct Row {
    int block;
    int id;
    std::string name;
    int kind;
    int cls;
};

// The item rows as the data holds them, independent of the generated tables.
std::vector<Row> load_rows() {
    std::ifstream in(CORVANTA_SOURCE_DIR "/data/items.csv");
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string f[6];
        for (auto& x : f) std::getline(ss, x, ',');
        rows.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], std::stoi(f[3]), std::stoi(f[4])});
    }
    return rows;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> r = load_rows();
    return r;
}

// The row that answers id: the first block holding it, as the lookup walks.
const Row* expected_row(int id) {
    for (const Row& r : rows())
        if (r.id == id && r.block != 43) return &r;
    return nullptr;
}

void expect_invalid(T_Hmi_item_id id) {
    T_Hmi_item item{};
    EXPECT_EQ(Hmi_Items_get_item(id, &item), e_err_range) << id;
    EXPECT_EQ(item.id, e_msg_invalid_item) << id;
    EXPECT_EQ(item.type, e_item_type_message) << id;
    EXPECT_EQ(item.class_, e_param_class_invalid) << id;
    EXPECT_EQ(item.page, 0) << id;
}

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

TEST(HmiItemsLookup, EveryBlockAtItsEdges) {
    std::map<int, std::pair<int, int>> range;  // block -> min, max
    for (const Row& r : rows()) {
        auto [it, fresh] = range.try_emplace(r.block, r.id, r.id);
        if (!fresh) it->second.second = r.id;
    }
    ASSERT_EQ(range.size(), 44u);
    for (auto [block, mm] : range) {
        if (block == 43) continue;
        SCOPED_TRACE("block " + std::to_string(block));
        expect_resolves(mm.first);
        expect_resolves(mm.second);
        for (int outside : {mm.first - 1, mm.second + 1})
            if (!expected_row(outside)) expect_invalid(outside);
            else expect_resolves(outside);
    }
}

TEST(HmiItemsLookup, EveryIdentifierResolvesToItsRow) {
    for (const Row& r : rows())
        if (r.block != 43 && !(r.block == 8 && r.id <= 7547)) expect_resolves(r.id);
}

TEST(HmiItemsLookup, EdgeCases) {
    for (T_Hmi_item_id id : {0, 999, 20003, 29999, 30001, 31999, 32000, 32001, 32767, -1, -32767}) expect_invalid(id);

    struct Case {
        T_Hmi_item_id id;
        E_Hmi_item_type type;
        E_Hmi_param_class cls;
        const char* name;
    };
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

TEST(HmiItemsLookup, DebugNameOfUnknownLeavesBufferAlone) {
    string_50_t name = "untouched";
    EXPECT_EQ(Hmi_Debug_get_item_id_string(32000, name), e_err_range);
    EXPECT_STREQ(name, "untouched");
    // 22000 is row 2790, two rows after the split block's first.
    ASSERT_EQ(Hmi_Debug_get_item_id_string(22000, name), e_err_ok);
    EXPECT_EQ(name, expected_row(22000)->name);
}
