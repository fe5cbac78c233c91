// The JSON requests of the pages' script over the real item tables, value stores and session
// model: setters, command words, polling with the change cache, and who may change what.
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "Hmi_Tscalib_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "switchout_if.h"
#include "wui_fcgx.h"

namespace {

// These are slot indexes into cgi_session, not session types. SetUp opens slot 1 as the LAN
// session at level 5 and slot 2 as the WAN guest at level 1; slot 0 stays free for the panel
// session of the calibration test.
constexpr int c_lan = 1, c_wan = 2;
constexpr T_Hmi_item_id c_ph_setpoint = 3001;    // 2 decimals, level 1
constexpr T_Hmi_item_id c_factory_offset = 3169; // 1 decimal, level 3

// One reply taken apart by run(). code and event start at -1, so a reply that does not parse fails
// the tests' comparisons with 0 instead of passing as success. where holds the event's page as
// type.id.page, for example 1.1005.2.
struct T_reply {
    int code = -1;
    std::map<std::string, std::string> data;
    int event = -1;
    std::string where;
    std::string raw;
};

// Fixture for the requests: SetUp builds the item tables and two sessions under a test root,
// open() and on_page() put a session on a page, and run() sends one request through
// wui_handle_json and parses the reply. The tests then compare that reply with the value stores,
// read directly rather than through the script's interface.
class WuiJson : public ::testing::Test {
  protected:
    // The order matters: the directory comes before the item modules, the session links before
    // Hmi_Session_init, and both sessions are opened only after that. Access codes are switched on
    // last, so the level rules hold from the first line of each test.
    void SetUp() override {
        std::filesystem::create_directories(root_.path() + "/media/mmcp3/syscfg");
        // A fresh card has no files: the defaults stand.
        Hmi_Num_init();
        Hmi_Enum_init();
        Hmi_Time_init();
        Hmi_Date_init();
        Hmi_Text_init();
        Hmi_Code_init();
        dataserver_wait_saves();
        T_Hmi_Session_links l{};
        l.controller_type_available = [] { return TRUE; };
        Hmi_Session_set_links(&l);
        Hmi_Session_set_model_wait_ms(1);
        Hmi_Session_init();
        open(c_lan, e_session_lan, 1, e_enum_val_user_level_5);
        open(c_wan, e_session_wan, 1, e_enum_val_user_level_1);
        // Levels count only while access codes are in use.
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_code_active, e_enum_val_active), 0);
    }
    // Runs while root_ still exists, because the fixture's members are destroyed only after
    // TearDown. It removes slots 1 and 2 alone: a test that opens another slot has to remove it
    // itself.
    void TearDown() override {
        for (int slot : {c_lan, c_wan}) {
            cgi_session_remove(slot);
        }
        Hmi_Session_set_links(nullptr);
        Hmi_Session_set_model_wait_ms(0);
        dataserver_wait_saves();
    }
    // Gives a slot a new session: the web side (sid, login state, history) and the session model's
    // side have to be filled together. The maximum level is 5 whatever the current level, so a
    // test about the login's own limit must lower it. An ASSERT that fails here leaves only this
    // function, and the history then stays without its first page.
    static void open(int slot, E_Hmi_Session_type type, char stat, E_Hmi_Enum_value_id level) {
        cgi_session_remove(slot);
        std::snprintf(cgi_session[slot].sid, sizeof cgi_session[slot].sid, "s%d", slot);
        cgi_session[slot].stat = stat;
        ASSERT_EQ(Hmi_Session_start(static_cast<s16_t>(slot), type, "192.0.2.1"), 0);
        Hmi_Session_set_max_user_level(static_cast<s16_t>(slot), e_enum_val_user_level_5);
        ASSERT_EQ(Hmi_Session_set_current_user_level(static_cast<s16_t>(slot), level), 0);
        // The history needs a bottom entry, because run() takes the request's page from its top
        // and a reply that goes back needs a page to go back to.
        T_Hmi_item first{};
        Hmi_get_first_menu(static_cast<s16_t>(slot), &first);
        cgi_session_history_stack_init(slot);
        cgi_session_history_stack_push(slot, first.type, first.id, 0);
    }
    // Changes only the web history. The session model keeps its own current menu, so tests whose
    // outcome depends on that call Hmi_Session_set_current_menu as well.
    static void on_page(int slot, int tid, int iid, int pid = 0) {
        cgi_session_history_stack_push(slot, tid, iid, pid);
    }
    // Sends one body as the script would and returns the parsed reply. length replaces the
    // announced CONTENT_LENGTH and leaves the body alone, so a test can make the two disagree.
    T_reply run(int slot, const std::string& body, const char* length = nullptr) {
        const std::string n = length != nullptr ? length : std::to_string(body.size());
        fcgx_.set({{"CONTENT_LENGTH", n}});
        fcgx_.set_body(body);
        // The request names e_session_lan for every slot, so differences between the guest, LAN
        // and panel sessions in these tests come from the slot's stored session and not from this
        // field.
        cgi_request req{e_cgi_type_json, e_session_lan, 0, slot, 0, 0, 0, 0, 0, 0, 0};
        cgi_item_st top{};
        cgi_session_history_stack_get(slot, &top);
        req.tid = top.tid;
        req.iid = top.iid;
        req.pid = top.pid;
        EXPECT_EQ(wui_handle_json(&req), 0);
        T_reply r;
        r.raw = fcgx_.take();
        const size_t at = r.raw.find("\r\n\r\n");
        EXPECT_EQ(
            r.raw.substr(0, at + 4),
            "Content-type: application/json; charset=UTF-8\r\nExpires: 0\r\nCache-Control: no-store\r\n\r\n");
        cJSON* j = cJSON_Parse(r.raw.c_str() + at + 4);
        EXPECT_NE(j, nullptr) << r.raw;
        if (j == nullptr) {
            return r;
        }
        // The loop counts on string values, since cJSON fills valuestring for strings only. The
        // map's copies outlive the cJSON tree, which is freed before the return.
        for (const cJSON* m = cJSON_GetObjectItem(j, "data")->child; m != nullptr; m = m->next) {
            r.data[m->string] = m->valuestring;
        }
        r.code = cJSON_GetObjectItem(cJSON_GetObjectItem(j, "status"), "code")->valueint;
        const cJSON* e = cJSON_GetObjectItem(j, "event");
        r.event = cJSON_GetObjectItem(e, "type")->valueint;
        r.where = cJSON_GetObjectItem(e, "data")->valuestring;
        cJSON_Delete(j);
        return r;
    }
    // Reads the stored integer without its decimal point: a setpoint of 7.35 with two decimals
    // comes back as 735.
    static s16_t num(T_Hmi_item_id id) {
        s16_t v = 0;
        u16_t d = 0;
        Hmi_Num_get_value(id, &v, &d);
        return v;
    }
    // Builds a set with a single key and wraps the value in quotes without escaping it, so neither
    // argument may contain a quote or a backslash. Tests of other JSON kinds write their body by
    // hand.
    static std::string set_body(const std::string& key, const std::string& value) {
        return "{\"set\":{\"" + key + "\":\"" + value + "\"}}";
    }

    // Declared first, so the root is there before the request object is built and goes after it.
    T_test_root root_;
    wui_fcgx fcgx_;
};

TEST(WuiJsonText, Crc32NumberWritingAndReading) {
    // CBF43926 is the well-known check value of CRC-32 over the digits 1 to 9.
    EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
    // The result for the first part is the start value for the next, so a text can be summed in
    // pieces with the same result.
    EXPECT_EQ(crc32(crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(crc32(0, "", 0), 0u);

    // The text must be scaled in decimal, not through a double: 0.29 * 100 is 28.999... in binary
    // and would be cut to 28. The first digit dropped rounds away from zero, so 1.005 with two
    // decimals is 100.5 and gives 101, and -1.005 gives -101. With no decimals the fraction is cut
    // instead, so 2.5 gives 2. Results past 32 bits stop at the limit, also when only the rounding
    // crosses it: 214748364.75 with one decimal would be 2147483648.
    const struct {
        const char* text;
        int decimals;
        s32_t expected;
    } reads[] = {
        {"7.35", 2, 735},
        {"0.29", 2, 29},
        {"1.15", 2, 115},
        {"-0.29", 2, -29},
        {"1.005", 2, 101},
        {"-1.005", 2, -101},
        {"2.5", 0, 2},
        {"7", 2, 700},
        {"7.", 3, 7000},
        {" +3.1", 1, 31},
        {"0.0499", 1, 0},
        {"0.05", 1, 1},
        {"abc", 1, 0},
        {"99999999999", 0, INT32_MAX},
        {"-99999999999999999999", 3, INT32_MIN},
        {"2147483647", 0, INT32_MAX},
        {"-2147483648", 0, INT32_MIN},
        {"214748364.75", 1, INT32_MAX},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.decimals));
        // A start value that no case expects shows that text without a number, such as abc, really
        // writes 0.
        s32_t v = 12345;
        str2int(&v, c.text, c.decimals);
        EXPECT_EQ(v, c.expected);
    }
    // Four decimals are outside the supported range of 0 to 3, and the target then keeps its old
    // value.
    s32_t untouched = 42;
    str2int(&untouched, "7.35", 4);
    EXPECT_EQ(untouched, 42);

    // -5 with one decimal has the whole part 0, so the sign must come from the value itself to
    // give -0.5. Four decimals are refused here as well, with an empty string and length 0.
    const struct {
        s32_t value;
        int decimals;
        const char* expected;
    } writes[] = {{735, 2, "7.35"}, {-5, 1, "-0.5"}, {12, 0, "12"}, {1, 3, "0.001"}, {7, 4, ""}};
    for (const auto& c : writes) {
        // The buffer starts non-empty, so the refused case passes only if the text is really
        // cleared.
        c8_t buf[16] = "x";
        EXPECT_EQ(num2str(buf, sizeof buf, c.value, c.decimals), static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST_F(WuiJson, EnvelopeAndStatusCodes) {
    // A set that would succeed with its true length. In the length cases the unchanged setpoint
    // therefore shows that the request stopped before the setter.
    const std::string ok = set_body("34.3001.value", "7.35");
    // 101 stands for a body that cannot be read or parsed, 12 for a get that is not an array. A
    // set of the wrong kind is passed over with code 0. The cap case only announces 70000 bytes;
    // its body stays short.
    const struct {
        const char* label;
        std::string body;
        const char* length; // nullptr: the body's
        int code;
    } cases[] = {
        {"not JSON", "{set:", nullptr, 101},
        {"no length", ok, "", 101},
        {"length 0", ok, "0", 101},
        {"negative length", ok, "-4", 101},
        {"length not a number", ok, "12x", 101},
        {"body shorter than announced", ok, "400", 101},
        {"body above the cap", ok, "70000", 101},
        {"get not an array", "{\"get\":{\"a\":\"34.3001.value\"}}", nullptr, 12},
        {"empty object", "{}", nullptr, 0},
        {"set not an object", "{\"set\":[1]}", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const s16_t before = num(c_ph_setpoint);
        const T_reply r = run(c_lan, c.body, c.length);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.data.empty());
        EXPECT_EQ(num(c_ph_setpoint), before);
        EXPECT_EQ(r.raw.back(), '\n');
    }
    // Without a change the event names the current page.
    on_page(c_lan, e_item_type_standard_menu, 1005, 2);
    const T_reply r = run(c_lan, "{}");
    EXPECT_EQ(r.event, 0);
    EXPECT_EQ(r.where, "1.1005.2");

    // A request of another type is turned away with 10, and no JSON is written for it.
    cgi_request other{e_cgi_type_html, e_session_lan, 0, c_lan, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(wui_handle_json(&other), 10);
    EXPECT_EQ(fcgx_.take().find("{"), std::string::npos);
}

TEST_F(WuiJson, NumberSetterConvertsExactlyAndChecksTheSession) {
    on_page(c_lan, e_item_type_num_input, c_ph_setpoint);
    // A refused value still gives code 0; the refusal shows in the event, which names a pop-up.
    // Only a missing login changes the code, to 113. The rounding case scales 6.995 to 699.5 and
    // stores 700.
    const struct {
        const char* label;
        int slot;
        char stat;
        std::string value;
        int code;
        s16_t expected; // -1: unchanged
    } cases[] = {
        {"two decimals", c_lan, 1, "7.35", 0, 735},
        {"rounding", c_lan, 1, "6.995", 0, 700},
        {"out of range", c_lan, 1, "9.99", 0, -1},
        {"huge value", c_lan, 1, "1e99999999999999999999", 0, -1},
        // Only the item's format: refused with the invalid-value pop-up, never stored in part.
        {"a comma", c_lan, 1, "7,35", 0, -1},
        {"trailing letters", c_lan, 1, "7.3abc", 0, -1},
        {"two decimal points", c_lan, 1, "7.3.5", 0, -1},
        {"a point without digits", c_lan, 1, "7.", 0, -1},
        {"a blank", c_lan, 1, " 7.35", 0, -1},
        {"empty", c_lan, 1, "", 0, -1},
        {"a sign alone", c_lan, 1, "-", 0, -1},
        {"a sign", c_lan, 1, "+7.25", 0, 725},
        {"not logged in", c_lan, 0, "7.10", 113, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        cgi_session[c.slot].stat = c.stat;
        // Read anew for each case, because accepted values stay: after the rounding case the
        // refused ones must find 700 again, not the default.
        const s16_t before = num(c_ph_setpoint);
        const T_reply r = run(c.slot, set_body("34.3001.value", c.value));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(num(c_ph_setpoint), c.expected == -1 ? before : c.expected);
        EXPECT_TRUE(r.data.empty());
        if (c.code == 0) {
            // Event 1 is a page change. Pages that start with 7. are pop-ups, so the next check
            // demands a pop-up exactly when the value was to be refused.
            EXPECT_EQ(r.event, 1);
            // Back from the input page, or on to the pop-up that the setter named.
            EXPECT_EQ(r.where.substr(0, 2) == "7.", c.expected == -1);
        }
        // The event has moved the session off the input page, so the next case has to be put back
        // on it.
        on_page(c.slot, e_item_type_num_input, c_ph_setpoint);
    }
}

// A value beyond what a number item holds is refused with the limit's pop-up, even for an item
// whose limit is that edge, instead of being stored as the edge.
TEST_F(WuiJson, NumberPastTheItemsWordIsRefusedNotClamped) {
    constexpr T_Hmi_item_id c_serial = 3151; // 0..32767
    // Clamped to 16 bits, 99999 would become 32767, which lies inside this item's range and would
    // pass a range check made afterwards. The overflow therefore has to be noticed before the
    // value is narrowed.
    const struct {
        const char* value;
        T_Hmi_item_id popup;
    } cases[] = {{"99999", e_popup_value_too_large}, {"-99999", e_popup_value_too_small}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        on_page(c_lan, e_item_type_num_input, c_serial);
        const s16_t before = num(c_serial);
        const T_reply r = run(c_lan, set_body("34.3151.value", c.value));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(num(c_serial), before);
        EXPECT_EQ(r.where, "7." + std::to_string(c.popup) + ".0");
    }
}

// A value the script sends as a JSON number counts as its decimal text; a value of another
// kind is refused with the whole set, so no reply says done for a set that changed nothing.
TEST_F(WuiJson, NumbersCountAsTheirTextOtherValueKindsRefuseTheSet) {
    // An enumeration takes its value as a bit mask, so the JSON number 1 selects the option with
    // bit 1. It is the one case here that does not go to the setpoint.
    const T_Hmi_item_id code_active = e_enum_code_active;
    const std::string enum_key = "35." + std::to_string(code_active) + ".value";
    const struct {
        const char* label;
        std::string value; // the JSON text of the value
        bool on_input_page;
        int code;
        s16_t ph;      // -1: unchanged
        b32_t options; // 0: unchanged
    } cases[] = {
        {"decimal number", "7.35", true, 0, 735, 0},
        {"whole number", "7", true, 0, 700, 0},
        {"negative zero", "-0.0", true, 0, -1, 0}, // below the range: the setter's pop-up, no change
        {"number out of every range", "1e300", true, 0, -1, 0},
        {"bit set as a number", "1", false, 0, -1, 1},
        {"true", "true", true, 12, -1, 0},
        {"null", "null", true, 12, -1, 0},
        {"object", "{\"v\":\"7.35\"}", true, 12, -1, 0},
        {"array", "[\"7.35\"]", true, 12, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        T_Hmi_item e{};
        // Each case starts from bit 2, so the write of bit 1 is visible and the other cases can
        // prove that the option stayed as it was.
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(c_lan, code_active, 2, &e), 0);
        const s16_t before = num(c_ph_setpoint);
        if (c.on_input_page) {
            on_page(c_lan, e_item_type_num_input, c_ph_setpoint);
        }
        // Without this the setpoint could already be in the cache from the case before. An
        // unchanged value would then give an empty reply with code 0, which the last check takes
        // for a refused set.
        std::memset(&cgi_session[c_lan].cache, 0, sizeof cgi_session[c_lan].cache);
        const std::string key = c.on_input_page ? "34.3001.value" : enum_key;
        // A malformed value refuses its neighbours in the same set too.
        const T_reply r = run(c_lan, "{\"set\":{\"" + key + "\":" + c.value + ",\"34.3001.unit\":\"x\"}," +
                                         "\"get\":[\"34.3001.value\"]}");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(num(c_ph_setpoint), c.ph == -1 ? before : c.ph);
        b32_t options = 0;
        Hmi_Enum_get_value_bitfield(code_active, &options);
        EXPECT_EQ(options, c.options == 0 ? 2u : c.options);
        // A refused set skips the poll as well.
        EXPECT_EQ(r.data.empty(), c.code != 0);
    }
}

TEST_F(WuiJson, SetterNeedsTheItemsLevelAndAccessOnAnyPage) {
    const s16_t before = num(c_factory_offset);
    // A guest at level 1 sets a level-3 parameter from a menu: refused.
    T_reply r = run(c_wan, set_body("34.3169.value", "1.0"));
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(num(c_factory_offset), before);
    // So is a level-3 enumeration setting.
    b32_t level_before = 0, level_after = 0;
    // The mask is compared before and after, since a code other than 0 alone would not show that
    // the setting was left alone.
    Hmi_Enum_get_value_bitfield(5248, &level_before);
    r = run(c_wan, set_body("35.5248.value", "8"));
    EXPECT_NE(r.code, 0);
    Hmi_Enum_get_value_bitfield(5248, &level_after);
    EXPECT_EQ(level_after, level_before);
    // Without access codes every level is open, but not above what the guest's login reached.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_code_active, e_enum_val_inactive), 0);
    // open() gave the guest a maximum of level 5. It has to come down to 1 here, or the level-3
    // item would be within the login's reach once the codes are off.
    Hmi_Session_set_max_user_level(c_wan, e_enum_val_user_level_1);
    r = run(c_wan, set_body("34.3169.value", "1.0"));
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(num(c_factory_offset), before);
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_code_active, e_enum_val_active), 0);
    // Key kind and item kind must agree.
    r = run(c_lan, set_body("35.3169.value", "1"));
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(num(c_factory_offset), before);
    // The same level-5 session sets it.
    r = run(c_lan, set_body("34.3169.value", "1.0"));
    EXPECT_EQ(r.code, 0);
    // The item has one decimal, so 1.0 is stored as 10. The guest's later attempt with 2.0 would
    // have made it 20.
    EXPECT_EQ(num(c_factory_offset), 10);
    // Standing on the item's input page grants the guest nothing: one rule for every setter.
    on_page(c_wan, e_item_type_num_input, c_factory_offset);
    r = run(c_wan, set_body("34.3169.value", "2.0"));
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(num(c_factory_offset), 10);
}

// A relay that another function claims is not on output 2's page; a set of it reaches the
// setter all the same and answers with the pop-up that says it is refused. A relay the device
// does not have is refused outright.
TEST_F(WuiJson, RelayClaimedForAnotherFunctionIsRefusedWithAPopup) {
    E_Hmi_Enum_type_id type{};
    ASSERT_EQ(enum_get_type(e_enum_out2_output, &type), 0);
    // The request carries a bit mask while the relays are named by value id. The bit of a relay
    // depends on the enumeration's type, hence the type lookup first.
    auto bit = [&](E_Hmi_Enum_value_id relay) {
        b32_t b = 0;
        enum_type_value_id_to_bitmask(type, relay, &b);
        return b;
    };
    // Output 2 is released and the old claims are cleared before relay 3 is claimed; clearing
    // afterwards would take that claim away again.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_out2_output, e_enum_val_out_none), 0);
    switchout_set_all_outputs_unused();
    switchout_set_unused_outputs_off();
    switchout_set_output_used(e_enum_val_out3); // another function's cycle
    const std::string key = "35." + std::to_string(e_enum_out2_output) + ".value";
    const std::string popup = "7." + std::to_string(e_popup_invalid_value) + ".0";
    // There are three outcomes: the claimed relay answers code 0 with a pop-up, the missing one a
    // code other than 0, and the free one is stored and leaves the input page without a pop-up.
    const struct {
        const char* label;
        E_Hmi_Enum_value_id relay;
        bool accepted;
        const char* where; // the event's page: the pop-up, or nullptr for back from the input
        bool refused;      // the set is refused outright
    } cases[] = {
        {"a claimed relay", e_enum_val_out3, false, popup.c_str(), false},
        {"a relay the device lacks", e_enum_val_out2_1, false, nullptr, true},
        {"a free relay", e_enum_val_out4, true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        on_page(c_lan, e_item_type_enum_input, e_enum_out2_output);
        b32_t before = 0, after = 0;
        Hmi_Enum_get_value_bitfield(e_enum_out2_output, &before);
        const T_reply r = run(c_lan, set_body(key, std::to_string(bit(c.relay))));
        Hmi_Enum_get_value_bitfield(e_enum_out2_output, &after);
        EXPECT_EQ(after, c.accepted ? bit(c.relay) : before);
        EXPECT_EQ(r.code != 0, c.refused) << r.raw;
        if (c.where != nullptr) {
            EXPECT_EQ(r.where, c.where);
        } else if (!c.refused) {
            EXPECT_NE(r.where.substr(0, 2), "7.") << "no pop-up";
        }
    }
    // The claims live outside the fixture and TearDown does not touch them, so they are cleared
    // here before another test runs.
    switchout_set_all_outputs_unused();
    switchout_set_unused_outputs_off();
}

TEST_F(WuiJson, TimeAndDateOfTheWrongShapeAreRefusedWithTheirPopup) {
    // Each key is a format string whose %d takes the item id below. Times need two digits in each
    // part, with the seconds optional; the refused dates lack leading zeros, a four-digit year or
    // the dots.
    const struct {
        const char* key;
        const char* value;
        bool accepted;
    } cases[] = {
        {"40.%d.value", "07:30", true},     {"40.%d.value", "07:30:15", true},
        {"40.%d.value", "7:30", false},     {"40.%d.value", "07:3x", false},
        {"40.%d.value", "07:30:1", false},  {"41.%d.value", "3.4.2026", false},
        {"41.%d.value", "03.04.26", false}, {"41.%d.value", "03-04-2026", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // The second character tells the two kinds apart: 40 is a time and 41 a date.
        const int tid = c.key[1] == '0' ? 40 : 41;
        // A timer's switching time, and the controller's date (only refused shapes: an accepted
        // one would set the clock).
        const int iid = tid == 40 ? int{e_time_out1_on_time_1} : int{e_date_current};
        c8_t key[32];
        std::snprintf(key, sizeof key, c.key, iid);
        on_page(c_lan, tid == 40 ? e_item_type_time_input : e_item_type_date_input, iid);
        const T_reply r = run(c_lan, set_body(key, c.value));
        // A wrong shape is no protocol error: the code stays 0 and the refusal is the pop-up that
        // belongs to the kind.
        EXPECT_EQ(r.code, 0);
        if (!c.accepted) {
            EXPECT_EQ(r.where, std::to_string(e_item_type_popup_menu) + "." +
                                   std::to_string(tid == 40 ? e_popup_invalid_time : e_popup_invalid_date) +
                                   ".0");
        } else {
            EXPECT_NE(r.where.substr(0, 2), "7.");
        }
    }
}

TEST_F(WuiJson, CyclicStepClampsTheShift) {
    const T_Hmi_item_id id = 5001;
    T_Hmi_Enum_descriptor d{};
    ASSERT_EQ(Hmi_Enum_get_descriptor(c_lan, id, &d), 0);
    T_Hmi_Enum_type_descriptor td{};
    ASSERT_EQ(Hmi_Enum_get_type_descriptor(id, d.type, &td), 0);
    // With a single option there would be no second one for the step from 1 to 2 to reach.
    ASSERT_GE(td.no_of_options, 2);
    // The last part 0 of the key makes the value a number of steps instead of a new mask. One step
    // takes bit 1 to bit 2. Shifting a 32-bit value by 32 or more is undefined in C++, so 40 and
    // 99999999999 have to be limited first; like 31, they run past the last option and end on the
    // first, bit 1. A negative count moves nothing, so -3 leaves 2.
    const struct {
        const char* n;
        b32_t start;
        b32_t expected;
    } cases[] = {
        {"1", 1, 2}, {"40", 2, 1}, {"-3", 2, 2}, {"31", 1, 1}, {"99999999999", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        T_Hmi_item e{};
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(c_lan, id, c.start, &e), 0);
        EXPECT_EQ(run(c_lan, set_body("35.5001.0", c.n)).code, 0);
        b32_t v = 0;
        Hmi_Enum_get_value_bitfield(id, &v);
        EXPECT_EQ(v, c.expected);
    }
}

TEST_F(WuiJson, PollSendsChangesOnlyAndFollowsTheCache) {
    cgi_session[c_lan].stat = 0;
    // Before login only the clock and the hotkey window are answered.
    T_reply r = run(c_lan, R"({"get":["34.3001.value","40.0.now","48.0.x"]})");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data.count("34.3001.value"), 0u);
    EXPECT_EQ(r.data.count("40.0.now"), 1u);
    // For this key the answer is its own last part, so x comes back as x. The cache checks below
    // use such keys because they need no item.
    EXPECT_EQ(r.data["48.0.x"], "x");

    cgi_session[c_lan].stat = 1;
    // Only the first entry has an answer. The unit, the number 17, the key without a third part
    // and the unknown type 99 are left out of the reply without spoiling it.
    const std::string poll = R"({"get":["34.3001.value","34.3001.unit",17,"34.3001","99.1.a"]})";
    r = run(c_lan, poll);
    EXPECT_EQ(r.data, (std::map<std::string, std::string>{{"34.3001.value", "7.20"}}));
    // The same poll again finds 7.20 in the cache and sends nothing.
    EXPECT_TRUE(run(c_lan, poll).data.empty());
    // A changed value is sent again.
    T_Hmi_item e{};
    ASSERT_EQ(Hmi_Num_set_value(0, c_ph_setpoint, 700, &e), 0);
    EXPECT_EQ(run(c_lan, poll).data, (std::map<std::string, std::string>{{"34.3001.value", "7.00"}}));
    // A render clears the cache.
    std::memset(&cgi_session[c_lan].cache, 0, sizeof cgi_session[c_lan].cache);
    EXPECT_EQ(run(c_lan, poll).data.size(), 1u);

    // 51 keys: the 51st takes the first entry, so the first key is new again.
    std::memset(&cgi_session[c_lan].cache, 0, sizeof cgi_session[c_lan].cache);
    std::string many = R"({"get":[)";
    for (int n = 1; n <= 51; n++) {
        many += (n > 1 ? ",\"48.0.k" : "\"48.0.k") + std::to_string(n) + "\"";
    }
    // All 51 keys are answered although the cache has 50 entries; k51 has overwritten the entry of
    // k1.
    EXPECT_EQ(run(c_lan, many + "]}").data.size(), 51u);
    // Sending k1 again uses up an entry too, the one after the first, which was k2's. That is why
    // the next check asks for k3, which is still cached.
    EXPECT_EQ(run(c_lan, R"({"get":["48.0.k1"]})").data.size(), 1u);
    EXPECT_EQ(run(c_lan, R"({"get":["48.0.k3"]})").data.size(), 0u);

    // A key longer than the cache holds is cut to 31 characters.
    r = run(c_lan, "{\"get\":[\"48.0." + std::string(40, 'n') + "\"]}");
    // The key has 45 characters, 5 of prefix and 40 letters. The reply names it in its cut form,
    // the prefix and 26 letters.
    ASSERT_EQ(r.data.size(), 1u);
    EXPECT_EQ(r.data.begin()->first.size(), 31u);
}

// A menu button's name is its live form: the user's output name escaped for the page, which
// can be six times its length.
TEST_F(WuiJson, MenuButtonNameCarriesTheWholeEscapedOutputName) {
    T_Hmi_item e{};
    T_Hmi_Text_descriptor d{};
    ASSERT_EQ(Hmi_Text_get_descriptor(e_text_out1_name, &d), 0);
    const int width = d.max_chars;
    // A name of nothing but quotes is the longest case: each one becomes the six characters of its
    // HTML entity, so a name of n characters needs 6 * n in the reply.
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_out1_name, std::string(width, '"').c_str(), &e), 0);
    const std::string key = "1." + std::to_string(e_menu_out1) + ".value";
    const T_reply r = run(c_lan, R"({"get":[")" + key + R"("]})");
    ASSERT_EQ(r.data.count(key), 1u) << r.raw;
    std::string quotes;
    for (int i = 0; i < width; ++i) {
        quotes += "&quot;";
    }
    // A search rather than an equality, so the button's text may hold more than the name, but the
    // run of entities must be there uncut.
    EXPECT_NE(r.data.at(key).find(quotes), std::string::npos) << r.data.at(key);
}

TEST_F(WuiJson, CommandWords) {
    // The word is the value of the key 23.0.0. 113 answers a word that needs a login, 34 one that
    // needs hotkeys; help needs hotkeys but no login. An unknown word from a logged-in session
    // gives code 0 and stays on the page.
    const struct {
        const char* label;
        char stat;
        bool hotkeys;
        const char* word;
        int code;
        const char* where; // nullptr: not checked
    } cases[] = {
        {"help", 1, true, "help", 0, "5.1005.0"},
        {"help without hotkeys", 1, false, "help", 34, nullptr},
        {"help before login", 0, true, "help", 0, "5.1005.0"},
        {"menu before login", 0, true, "menu", 113, nullptr},
        {"menu without hotkeys", 1, false, "menu", 34, nullptr},
        {"next", 1, true, "next", 0, "1.1005.1"},
        {"next before login", 0, true, "next", 113, nullptr},
        {"esc before login", 0, true, "esc", 113, nullptr},
        {"function before login", 0, true, "function", 113, nullptr},
        {"unknown word", 1, true, "jump", 0, "1.1005.0"},
        {"unknown word before login", 0, true, "jump", 113, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new session for each case puts back the login state, the level and the history that
        // the word before may have changed.
        open(c_lan, e_session_lan, c.stat, e_enum_val_user_level_5);
        // The session model allows no hotkeys while the touch calibration's input is shown.
        T_Hmi_item shown{};
        Hmi_Items_get_item(1005, &shown);
        if (!c.hotkeys) {
            shown = {e_tscalib_val, e_item_type_tscalib_input, e_param_class_no_parameter, 0};
        }
        // Both sides must name the same page: the session model decides from its current menu
        // whether hotkeys are allowed, while the request takes its page from the history.
        ASSERT_EQ(Hmi_Session_set_current_menu(c_lan, &shown), e_err_ok);
        on_page(c_lan, shown.type, shown.id);
        const T_reply r = run(c_lan, set_body("23.0.0", c.word));
        EXPECT_EQ(r.code, c.code);
        if (c.where != nullptr) {
            EXPECT_EQ(r.where, c.where);
        }
    }
}

TEST_F(WuiJson, FunctionRunsOnlyFromTheMenuThatCarriesIt) {
    // A standard menu with a button whose only effect is its pop-up.
    const struct {
        T_Hmi_item_id function, popup;
    } c_popup_buttons[] = {{e_f_reset_pump_safety, e_popup_reset_pump_safety},
                           {e_f_reset_out1_safety, e_popup_reset_out1_safety},
                           {e_f_set_ip_config_fake, e_popup_ip_set_fake}};
    T_Hmi_item_id menu = e_no_item, function = e_no_item, popup = e_no_item;
    // Looks through the item table for the first standard menu that carries one of the buttons, so
    // the test depends on no fixed menu id. Ids that are no standard menu or have no descriptor
    // are skipped.
    for (T_Hmi_item_id id = 1000; id < 3000 && menu == e_no_item; id++) {
        T_Hmi_item item{};
        T_Hmi_Standard_Menu_descriptor d{};
        if (Hmi_Items_get_item(id, &item) != 0 || item.type != e_item_type_standard_menu ||
            Hmi_Standard_Menu_get_descriptor(c_lan, id, &d) != 0) {
            continue;
        }
        for (u16_t k = 0; k < d.no_of_functions && menu == e_no_item; k++) {
            for (const auto& b : c_popup_buttons) {
                if (d.function[k].id == b.function) {
                    // Setting menu also ends both outer loops, since their conditions test it.
                    menu = id, function = b.function, popup = b.popup;
                }
            }
        }
    }
    ASSERT_NE(menu, e_no_item);
    T_Hmi_item shown{}, raised{};
    Hmi_Items_get_item(menu, &shown);
    Hmi_Items_get_item(popup, &raised);
    // The pop-up's type comes from the item table, so the expected page is put together as
    // type.id.page like the event's.
    const std::string to_popup = std::to_string(raised.type) + "." + std::to_string(popup) + ".0";
    ASSERT_EQ(Hmi_Session_set_current_menu(c_lan, &shown), e_err_ok);
    on_page(c_lan, e_item_type_standard_menu, menu);
    const std::string carried = std::to_string(function);
    T_reply r = run(c_lan, set_body("23." + carried + ".0", "function"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.where, to_popup) << "the button ran";
    // The button that ran has moved the session to its pop-up. Without this push the next request
    // would be refused for its page and not for its function id.
    on_page(c_lan, e_item_type_standard_menu, menu);
    r = run(c_lan, set_body("23.15999.0", "function"));
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.where, to_popup);
    // The same button from another page does nothing.
    on_page(c_lan, e_item_type_help_menu, menu);
    // The page has the same id as the menu but the help type, so the type has to be compared along
    // with the id.
    r = run(c_lan, set_body("23." + carried + ".0", "function"));
    EXPECT_NE(r.where, to_popup);
}

// An HTML menu's buttons go to the HTML menus' module: the demonstration page's own buttons
// leave the page as it is; a button it does not carry is refused, even the one that module
// would act on.
TEST_F(WuiJson, HtmlMenuButtonsRunOnlyFromThePageThatCarriesThem) {
    on_page(c_lan, e_item_type_html_menu, e_html_menu_test);
    // The first two buttons belong to the page and answer code 0, the third does not and is
    // refused. The page stays the same in all three cases, so it is pushed only once.
    const struct {
        T_Hmi_item_id function;
        bool runs;
    } cases[] = {{e_f_ok, true}, {e_f_start_man_dos, true}, {e_f_goto_icon_menu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const T_reply r = run(c_lan, set_body("23." + std::to_string(c.function) + ".0", "function"));
        EXPECT_EQ(r.code == 0, c.runs);
        EXPECT_EQ(r.where, "6.17201.0");
    }
}

} // namespace

namespace {

TEST_F(WuiJson, HomeBoxesAnswerTheirKeys) {
    T_Hmi_item home{};
    Hmi_get_home_menu(c_lan, &home);
    T_Hmi_Home_Menu_descriptor d{};
    ASSERT_EQ(Hmi_Home_Menu_get_descriptor(c_lan, home.id, &d), 0);
    T_Hmi_item box{};
    // Takes the first measurement box of the home menu. box starts zeroed, and its type 0 means
    // that none has been found yet.
    for (u16_t n = 0; n < d.no_of_boxes && box.type == 0; n++) {
        if (d.box[n].this_.type == e_item_type_measurement_box) {
            box = d.box[n].this_;
        }
    }
    ASSERT_EQ(box.type, e_item_type_measurement_box);
    T_Hmi_Home_Menu_measurement_box b{};
    ASSERT_EQ(Hmi_Home_Menu_get_measurement_box(c_lan, box.id, &b), 0);
    const std::string k = "13." + std::to_string(box.id) + ".";
    // The five keys cover a colour, the gauge pointer, a numbered state, a numbered colour and a
    // name the box does not know, which comes back as its own text.
    const std::string poll = "{\"get\":[\"" + k + "color\",\"" + k + "pointer\",\"" + k + "state1\",\"" + k +
                             "other\",\"" + k + "color1\"]}";
    // With the renderers' colour classes and gauge rule those keys are sent.
    T_reply r = run(c_lan, poll);
    EXPECT_EQ(r.data.count(k + "color"), 1u);
    EXPECT_EQ(r.data.count(k + "pointer"), 1u);
    EXPECT_EQ(r.data[k + "other"], "other");
    // The numbers in the keys start at 1 and the arrays at 0, so state1 is entry 0, as color1 is
    // below.
    EXPECT_EQ(r.data[k + "state1"], std::to_string(b.small.small_value_icon_state[0]));

    // They carry the renderers' colour classes and the gauge rule's pointer position.
    std::memset(&cgi_session[c_lan].cache, 0, sizeof cgi_session[c_lan].cache);
    r = run(c_lan, poll);
    E_Hmi_colour colour = e_colour_white;
    Hmi_Home_Menu_get_measurement_box_text_colour(box.id, &colour);
    EXPECT_EQ(r.data[k + "color"], wui_css_color(colour));
    EXPECT_EQ(r.data[k + "color1"], wui_css_color(b.small.small_value_text_colour[0]));
    // The gauge rule gets the stored integers of both alarms and the value, not scaled by their
    // decimals, and the position is compared as a whole number.
    s16_t lower = 0, upper = 0, value = 0;
    u16_t dec = 0;
    Hmi_Num_get_value(b.lower_alarm.id, &lower, &dec);
    Hmi_Num_get_value(b.upper_alarm.id, &upper, &dec);
    Hmi_Num_get_value(b.value.id, &value, &dec);
    c8_t expected[64];
    std::snprintf(expected, sizeof expected, "%.0f", wui_gauge_pointer(lower, upper, value));
    EXPECT_EQ(r.data[k + "pointer"], expected);
}

} // namespace

namespace {

TEST_F(WuiJson, EnumerationKeys) {
    const T_Hmi_item_id id = 5001;
    T_Hmi_Enum_descriptor d{};
    ASSERT_EQ(Hmi_Enum_get_descriptor(c_lan, id, &d), 0);
    T_Hmi_Enum_type_descriptor td{};
    ASSERT_EQ(Hmi_Enum_get_type_descriptor(id, d.type, &td), 0);
    T_Hmi_item e{};
    // The mask 2 is the second option, which is why the icon is expected from option[1] below.
    ASSERT_EQ(Hmi_Enum_set_value_bitfield(c_lan, id, 2, &e), 0);
    string_100_t name = "";
    ASSERT_EQ(Hmi_Enum_get_value_name(id, 0, TRUE, name), 0);
    const T_reply r =
        run(c_lan, R"({"get":["35.5001.opmode","35.5001.value","35.5001.icon","35.5001.name"]})");
    EXPECT_EQ(r.data, (std::map<std::string, std::string>{{"35.5001.opmode", "-60"},
                                                          {"35.5001.value", "2"},
                                                          {"35.5001.icon", wui_css_png(td.option[1].icon)},
                                                          {"35.5001.name", name}}));
}

} // namespace

namespace {

TEST_F(WuiJson, LoginSetsTheSessionLoggedInAndNeverLogsThePassword) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_remote_user_1_level, e_enum_val_user_level_1), 0);
    // Collects the messages of all cases for the single search at the end. The sink refers to this
    // local string, so it has to be removed before the string goes away.
    std::string logged;
    Hmi_log_set_sink([&logged](int, std::string_view m) { logged.append(m); });
    // The wrong password contains the right one, so one search of the log covers both. In the last
    // case two pairs arrive in one set, and the later pair decides.
    const struct {
        const char* label;
        const char* body;
        int stat;
        bool popup;
    } cases[] = {
        {"wrong password", R"({"set":{"9.0.user":"user1","9.0.pass":"wrong-kqzt1"}})", 0, true},
        {"no password", R"({"set":{"9.0.user":"user1"}})", 0, true},
        {"right, the last ones win",
         R"({"set":{"9.0.user":"x","9.0.pass":"y","9.1.user":"user1","9.1.pass":"kqzt1"}})", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts logged out at level 0, so a stat of 1 can only come from its own
        // request.
        open(c_wan, e_session_wan, 0, e_enum_val_user_level_0);
        const T_reply r = run(c_wan, c.body);
        EXPECT_EQ(cgi_session[c_wan].stat, c.stat);
        EXPECT_EQ(r.code == 0, c.stat == 1);
        EXPECT_EQ(r.event, 1);
        EXPECT_EQ(r.where.substr(0, 2) == "7.", c.popup) << r.where;
    }
    Hmi_log_set_sink(nullptr);
    EXPECT_EQ(logged.find("kqzt1"), std::string::npos);
}

} // namespace

namespace {

// The calibration reads the panel and restarts its display: a touch is taken only from the
// panel's own session on the calibration page, and the next target is polled.
TEST_F(WuiJson, TouchCalibrationOnlyFromThePanelsCalibrationPage) {
    // Slot 0 is opened by this test alone, and neither SetUp nor TearDown handles it; the last
    // line removes it.
    constexpr int c_panel = 0;
    const std::string fifo = root_.path() + "/dev/input/event0.raw";
    std::filesystem::create_directories(root_.path() + "/dev/input");
    // A FIFO takes the place of the touch device, so the test decides what the calibration can
    // read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    open(c_panel, e_session_local, 1, e_enum_val_user_level_5);
    ASSERT_EQ(Hmi_Tscalib_init(), e_err_ok);
    // Opening a FIFO for writing without blocking fails while nobody has it open for reading, so
    // Hmi_Tscalib_init must come first. The :: is needed because the fixture's own open() hides
    // the system call.
    const int finger = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(finger, 0);
    const std::string press = "300 500 90\n301 500 90\n300 500 0\n";
    // The press waits in the FIFO before any request is sent. If a refused touch read it, the
    // accepted one at the end would find nothing.
    ASSERT_EQ(write(finger, press.data(), press.size()), static_cast<ssize_t>(press.size()));

    const T_Hmi_item page = {e_tscalib_val, e_item_type_tscalib_input, e_param_class_no_parameter, 0};
    const std::string touch = set_body("39.20001.value", "0");
    // Each case breaks one condition: the LAN session is on the right page, and the panel is still
    // on its first menu.
    const struct {
        const char* label;
        int slot;
        bool on_page;
    } refusals[] = {{"LAN session on the page", c_lan, true}, {"panel on another page", c_panel, false}};
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.label);
        if (c.on_page) {
            ASSERT_EQ(Hmi_Session_set_current_menu(static_cast<s16_t>(c.slot), &page), e_err_ok);
            on_page(c.slot, page.type, page.id);
        }
        EXPECT_EQ(run(c.slot, touch).code, 255);
    }
    ASSERT_EQ(Hmi_Session_set_current_menu(c_panel, &page), e_err_ok);
    on_page(c_panel, page.type, page.id);
    // The answer is the target's number followed by its position. The accepted touch moves it from
    // target 0 at 50:50 to target 1 at 750:50.
    EXPECT_EQ(run(c_panel, "{\"get\":[\"39.20001.value\"]}").data["39.20001.value"], "0:50:50");
    const T_reply r = run(c_panel, touch);
    EXPECT_EQ(r.code, 0) << "the press was still there: nobody else read it";
    EXPECT_EQ(r.event, 0) << "the next target, no page change";
    EXPECT_EQ(run(c_panel, "{\"get\":[\"39.20001.value\"]}").data["39.20001.value"], "1:750:50");
    // The reader is closed before the writer, so the calibration does not meet the end of file
    // that the last writer's close would cause.
    Hmi_Tscalib_close();
    close(finger);
    cgi_session_remove(c_panel);
}

} // namespace
