// Code, date, time, phone-number and text items against their generated tables, with the clock,
// the enumerations and the other neighbours faked through the links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "Hmi_Value_if.h"
#include "Hmi_Value_tables.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

// What the fakes were asked and what they answer.
struct T_fakes {
    // Both clock readings are fixed so tests can tell them from stored values: 30 seconds here and
    // the year 2026 below are later expected back from the time and date getters.
    clock_time_t clock_time{10, 20, 30};
    date_t clock_date{15, 6, 2026};
    std::vector<clock_time_t> times_set;
    std::vector<date_t> dates_set;
    // Counts calls of the link that takes a single boolean; the argument itself is not kept.
    int plans = 0;
    std::vector<std::pair<s16_t, s32_t>> graph_moves;
    // The item and the value it was given, in call order. The session passed to the link is
    // dropped, so tests cannot check it here.
    std::vector<std::pair<T_Hmi_item_id, E_Hmi_Enum_value_id>> enums_set;
    std::string source_name = "Set A";
    std::vector<std::string> source_names_set;
    std::string home_menu = "NORDAK Pool 4";
    // What the PIN link returns for whatever text it is handed. 0 means accepted; the PIN test
    // puts other codes here.
    s16_t pin_answer = 0;
    std::vector<s16_t> serial_numbers;
};
// One global, because the link functions below capture nothing and have no other way to reach the
// test's state. SetUp replaces it before each test, so nothing recorded carries over.
T_fakes g;

// The entries are matched to the members of T_Hmi_Value_links by position alone. Two neighbours
// with the same signature could be swapped without a compile error, so keep the order of the
// struct.
const T_Hmi_Value_links c_fake_links = {
    [] { return u16_t{0}; },
    [] { return u16_t{0}; },
    [](s16_t, const u16_t* set) {
        // A set passes only if none of its first five entries is 0x8000; a single one, in whatever
        // position, gives FALSE. The caller must therefore hand over at least five entries.
        for (int i = 0; i < 5; i++) {
            if (set[i] == 0x8000)
                return FALSE;
        }
        return TRUE;
    },
    [](T_Hmi_item_id id) { return id; },
    [](s16_t, T_Hmi_item_id id, E_Hmi_Enum_value_id v) -> err_code_t {
        // Records the request and reports success without storing an enumeration value, so a test
        // sees what was asked for and not a changed item.
        g.enums_set.push_back({id, v});
        return 0;
    },
    [](clock_time_t* p) { *p = g.clock_time; },
    [](date_t* p) { *p = g.clock_date; },
    [](const clock_time_t* p) { g.times_set.push_back(*p); },
    [](const date_t* p) { g.dates_set.push_back(*p); },
    [](struct tm* p) { return timegm(p); },
    [](boolean_t) { g.plans++; },
    [](s16_t session, time_t t) {
        // The time is narrowed to 32 bits to fit the recorded pair. The one value the tests
        // expect, 1740959940, is below 2147483647 and survives unchanged.
        g.graph_moves.push_back({session, static_cast<s32_t>(t)});
    },
    [](c8_t* p) { std::snprintf(p, sizeof(string_100_t), "%s", g.source_name.c_str()); },
    [](const c8_t* p) { g.source_names_set.push_back(p); },
    [](c8_t* p) -> err_code_t {
        // The size comes from the type string_100_t, since sizeof on the pointer parameter would
        // give only the size of a pointer. A longer name is cut and still terminated.
        std::snprintf(p, sizeof(string_100_t), "%s", g.home_menu.c_str());
        return 0;
    },
    [](const c8_t*) { return g.pin_answer; },
    [](s16_t n) { g.serial_numbers.push_back(n); },
    [](s16_t, T_Hmi_item_id) { return TRUE; },
};

// Each test gets its own directory tree, fresh fakes and newly initialised items, so a value
// stored in one test cannot be seen in another.
class HmiValueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: the fakes are reset, the directory and the environment variable put
        // in place and the links installed before init_all runs, so that the items start against
        // this test's files and neighbours.
        g = T_fakes{};
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // tests within one process apart.
        root = fs::temp_directory_path() /
               ("value-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_Value_set_links(&c_fake_links);
        init_all();
    }
    void TearDown() override {
        // Saves may still be running when a test ends. They are waited for while the directory and
        // the links still exist; otherwise a late write could meet a tree that is being removed.
        dataserver_wait_saves();
        Hmi_Value_set_links(nullptr);
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // Tests also call this a second time in mid-run to act as a restart: the items are loaded
    // again from the files that the first run left in the same directory.
    static void init_all() {
        Hmi_Code_init();
        Hmi_Date_init();
        Hmi_Time_init();
        Hmi_Phone_No_init();
        Hmi_Text_init();
        // Returns only when saves begun by the initialisation are finished, so the files are at
        // rest when the test body starts.
        dataserver_wait_saves();
    }
    // The return code is dropped. The buffer starts out empty, so a failed read returns whatever
    // the getter put there, such as its error text.
    static std::string text(T_Hmi_item_id id) {
        string_100_t v = {};
        Hmi_Text_get_value(id, v);
        return v;
    }
    // Writes in session 0 and hands back the getter-independent result: the return code, and
    // through p_popup the id of the pop-up the setter chose. Callers that only need the code leave
    // the pointer out.
    static err_code_t set_text(T_Hmi_item_id id, const std::string& value, T_Hmi_item_id* p_popup = nullptr) {
        T_Hmi_item popup = {};
        err_code_t rc = Hmi_Text_set_value(0, id, value.c_str(), &popup);
        if (p_popup)
            *p_popup = popup.id;
        return rc;
    }
    fs::path root;
    static inline int counter = 0;
};

TEST_F(HmiValueTest, ClockTimeIsCheckedAndGoesToTheClock) {
    // The accepted cases are the two ends of the day, 0:00:00 and 23:59:59. Hour 24, minute 60 and
    // second 60 each go one past the limit alone, so every field's check is exercised separately.
    struct Case {
        clock_time_t t;
        bool ok;
    } const cases[] = {
        {{23, 59, 59}, true}, {{0, 0, 0}, true},    {{24, 0, 0}, false},
        {{12, 60, 0}, false}, {{12, 0, 60}, false}, {{99, 99, 99}, false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count below is 1 for an accepted time and 0 for a
        // refused one, and index 0 is this case's entry.
        g.times_set.clear();
        T_Hmi_item popup = {};
        err_code_t rc = Hmi_Time_set_value(0, e_time_current, &c.t, &popup);
        SCOPED_TRACE(std::to_string(c.t.h) + ":" + std::to_string(c.t.min) + ":" + std::to_string(c.t.s));
        EXPECT_EQ(rc, c.ok ? 0 : 3);
        // Wrapping both enumerators in T_Hmi_item_id gives the two arms of the condition one
        // common type to compare with popup.id.
        EXPECT_EQ(popup.id, c.ok ? T_Hmi_item_id{e_no_item} : T_Hmi_item_id{e_popup_invalid_time});
        // The setter fills in the type on success as well as on refusal, although there is no
        // pop-up to show when the id is e_no_item.
        EXPECT_EQ(popup.type, e_item_type_popup_menu);
        // ASSERT and not EXPECT, because the line that reads element 0 must not run on an empty
        // vector.
        ASSERT_EQ(g.times_set.size(), c.ok ? 1u : 0u);
        if (c.ok) {
            EXPECT_EQ(g.times_set[0].min, c.t.min);
        }
    }
    // The fake clock does not take over what was set, and the accepted cases had 59 and 0 seconds.
    // A reading of 30 can therefore come only from the clock link.
    clock_time_t read = {};
    EXPECT_EQ(Hmi_Time_get_value(e_time_current, &read), 0);
    EXPECT_EQ(read.s, 30); // the clock, not the store
    // Every other time is a time of day too: a timer at 25:70 would never switch.
    clock_time_t odd{25, 70, 0};
    T_Hmi_item popup = {};
    EXPECT_EQ(Hmi_Time_get_value(e_time_backwash, &read), 0);
    // The value before the refused write is read and not assumed, so the check holds whatever
    // default the table gives this item.
    const clock_time_t before = read;
    EXPECT_EQ(Hmi_Time_set_value(0, e_time_backwash, &odd, &popup), 3);
    EXPECT_EQ(popup.id, e_popup_invalid_time);
    EXPECT_EQ(Hmi_Time_get_value(e_time_backwash, &read), 0);
    EXPECT_EQ(read.h, before.h);
    EXPECT_EQ(read.min, before.min);
    // These ids are refused altogether. The time written is invalid too, so the write alone would
    // not prove it; the read, which also returns 3, shows that the id itself is not accepted.
    for (T_Hmi_item_id id : {8500, 8658, 9000, 9007, 9500}) {
        EXPECT_EQ(Hmi_Time_set_value(0, id, &odd, &popup), 3) << id;
        EXPECT_EQ(Hmi_Time_get_value(id, &read), 3) << id;
    }
}

TEST_F(HmiValueTest, ClockDateIsCheckedAndReplansOnlyWhenItChanges) {
    // Accepted dates run from 1.1.2006 to 31.12.2106, with the day before and the day after
    // refused. 29.2.2100 is refused because 2100 divides by 100 but not by 400 and so is no leap
    // year; 28.2.2100 passes, as does 29.2.2024.
    struct Case {
        date_t d;
        bool ok;
    } const cases[] = {
        {{29, 2, 2024}, true},  {{31, 12, 2106}, true}, {{1, 1, 2006}, true},   {{30, 4, 2020}, true},
        {{29, 2, 2100}, false}, {{31, 4, 2020}, false}, {{1, 1, 2005}, false},  {{29, 2, 2023}, false},
        {{31, 6, 2030}, false}, {{0, 1, 2030}, false},  {{32, 1, 2030}, false}, {{1, 13, 2030}, false},
        {{1, 1, 2107}, false},  {{28, 2, 2100}, true},
    };
    for (const Case& c : cases) {
        g.dates_set.clear();
        // None of the cases is the fake clock's 15.6.2026, so each accepted date counts as a
        // change and must set the clock once and call for one new plan.
        g.plans = 0;
        T_Hmi_item popup = {};
        SCOPED_TRACE(std::to_string(c.d.d) + "." + std::to_string(c.d.m) + "." + std::to_string(c.d.y));
        // The bare check and the setter are held to the same verdict for each date, so a rule
        // changed in one of them alone shows up here.
        EXPECT_EQ(Hmi_Date_check_date(&c.d), c.ok ? TRUE : FALSE);
        EXPECT_EQ(Hmi_Date_set_value(0, e_date_current, &c.d, &popup), c.ok ? 0 : 3);
        EXPECT_EQ(popup.id, c.ok ? T_Hmi_item_id{e_no_item} : T_Hmi_item_id{e_popup_invalid_date});
        EXPECT_EQ(g.dates_set.size(), c.ok ? 1u : 0u);
        EXPECT_EQ(g.plans, c.ok ? 1 : 0);
    }
    g.dates_set.clear();
    g.plans = 0;
    T_Hmi_item popup = {};
    // The date the clock already shows is accepted with 0, but neither the clock nor the plan is
    // touched.
    EXPECT_EQ(Hmi_Date_set_value(0, e_date_current, &g.clock_date, &popup), 0);
    EXPECT_TRUE(g.dates_set.empty());
    EXPECT_EQ(g.plans, 0);
}

TEST_F(HmiValueTest, DateSideEffects) {
    T_Hmi_item popup = {};
    date_t d{3, 3, 2025};
    // Storing the date of the last backwash also marks the first backwash as done through the
    // enumeration link. The date goes to the store, which is read back directly below.
    ASSERT_EQ(Hmi_Date_set_value(2, e_date_backwash_last_date, &d, &popup), 0);
    ASSERT_EQ(g.enums_set.size(), 1u);
    EXPECT_EQ(g.enums_set[0].first, e_enum_first_backwash_done);
    EXPECT_EQ(g.enums_set[0].second, e_enum_val_yes);
    date_t stored = {};
    EXPECT_EQ(dataserver_get_date(e_date_backwash_last_date, &stored), 0);
    EXPECT_EQ(stored.d, 3);

    // This date is a command for the graph of the calling session: session 2 goes in here and must
    // come out as the first half of the recorded pair.
    ASSERT_EQ(Hmi_Date_set_value(2, e_date_graph_go_to_date, &d, &popup), 0);
    ASSERT_EQ(g.graph_moves.size(), 1u);
    EXPECT_EQ(g.graph_moves[0].first, 2);
    // The fake converts with timegm, which reads the broken-down time as UTC, so the expected
    // 1740959940 does not depend on the time zone of the machine running the test.
    EXPECT_EQ(g.graph_moves[0].second, 1740960000 - 60); // 3 March 2025 00:00 less a minute
    EXPECT_TRUE(g.dates_set.empty());

    // The template and invalid rows are accepted as in the other kinds; the block's ends are not.
    EXPECT_EQ(Hmi_Date_set_value(0, e_date_invalid, &d, &popup), 0);
    EXPECT_EQ(Hmi_Date_set_value(0, e_date_max, &d, &popup), 3);
    T_Hmi_Date_descriptor desc = {};
    ASSERT_EQ(Hmi_Date_get_descriptor(e_date_current, &desc), 0);
    // The descriptor carries the current value too; for the clock's date that is the year the fake
    // answers. Its cycle of 1000 ms has it read again, while a stored date has 0.
    EXPECT_EQ(desc.value.y, 2026);
    EXPECT_EQ(desc.update_cycle_in_ms, 1000u);
    ASSERT_EQ(Hmi_Date_get_descriptor(e_date_backwash_last_date, &desc), 0);
    EXPECT_EQ(desc.update_cycle_in_ms, 0u);
}

TEST_F(HmiValueTest, TimeDescriptorsFollowTheirRows) {
    // The items cover both tables: two come from the c_Time or c_Time_var rows with a live cycle
    // of 1000 ms, and the switching time is a stored one with 0.
    struct Case {
        T_Hmi_item_id id;
        u32_t cycle;
    } const cases[] = {{e_time_current, 1000}, {e_time_out1_on_time_1, 0}, {e_time_o2_main_time, 1000}};
    for (const Case& c : cases) {
        T_Hmi_Time_descriptor d = {};
        ASSERT_EQ(Hmi_Time_get_descriptor(c.id, &d), 0) << c.id;
        // Ids from c_Time_var_first on belong to the second table, lower ones to the first. The
        // row is the id less the first id of its table, so ids and rows must stay in step.
        const T_Time_properties& row =
            c.id >= c_Time_var_first ? c_Time_var[c.id - c_Time_var_first] : c_Time[c.id - c_Time_first];
        // The width of the row decides whether seconds are shown: 5 characters or more turn them
        // on.
        EXPECT_EQ(d.use_seconds, row.no_of_chars >= 5 ? TRUE : FALSE) << c.id;
        EXPECT_EQ(d.update_cycle_in_ms, c.cycle) << c.id;
        EXPECT_EQ(d.this_.type, e_item_type_time);
        EXPECT_STREQ(d.name, (c.id >= c_Time_var_first ? c_Time_var_name[c.id - c_Time_var_first]
                                                       : c_Time_name[c.id - c_Time_first])[0]);
    }
    // The loop compares with the table itself. These two items are checked against fixed answers
    // as well, so a wrong row width is noticed.
    T_Hmi_Time_descriptor d = {};
    ASSERT_EQ(Hmi_Time_get_descriptor(e_time_o2_main_time, &d), 0);
    EXPECT_EQ(d.use_seconds, TRUE); // a row of 6 characters
    ASSERT_EQ(Hmi_Time_get_descriptor(e_time_out1_on_time_1, &d), 0);
    EXPECT_EQ(d.use_seconds, FALSE); // a row of 4
    clock_time_t t = {};
    ASSERT_EQ(Hmi_Time_get_value(e_time_out1_on_time_1, &t), 0);
    clock_time_t expected = {};
    // Nothing has been set in this test's new directory, so the item must hold its default, which
    // the table keeps as a string and which is converted here for the comparison.
    Basetypes_string_to_time(c_Time[e_time_out1_on_time_1 - c_Time_first].default_value[0], &expected);
    EXPECT_EQ(t.h, expected.h);
}

TEST_F(HmiValueTest, CodesNeedTheirDigitsAndAreAlwaysHidden) {
    // The length must match exactly: the customer code takes 4 digits, so 1 and 5 fail, and the
    // reset code takes 6, so "5830" fails. "12a4" has the right length but contains a letter.
    struct Case {
        T_Hmi_item_id id;
        const char* code;
        bool ok;
    } const cases[] = {
        {e_code_customer, "1234", true},   {e_code_customer, "", false},     {e_code_customer, "1", false},
        {e_code_customer, "12345", false}, {e_code_customer, "12a4", false}, {e_code_reset, "583017", true},
        {e_code_reset, "5830", false},     {e_code_max, "1234", false},
    };
    for (const Case& c : cases) {
        T_Hmi_item popup = {};
        // Both buffers start zeroed, so the comparison after a refusal also works for e_code_max,
        // which has no stored code to read.
        string_50_t before = {};
        Hmi_Code_get_value(c.id, before);
        SCOPED_TRACE(std::to_string(c.id) + " \"" + c.code + "\"");
        EXPECT_EQ(Hmi_Code_set_value(0, c.id, c.code, &popup), c.ok ? 0 : 3);
        string_50_t after = {};
        Hmi_Code_get_value(c.id, after);
        EXPECT_STREQ(after, c.ok ? c.code : before);
        // The id past the end is left out: only a refused value of a real code item is expected to
        // bring up the invalid-value pop-up.
        if (!c.ok && c.id != e_code_max) {
            EXPECT_EQ(popup.id, e_popup_invalid_value);
        }
    }
    // The ends of the block are markers and not codes, so the loop runs strictly between them.
    for (T_Hmi_item_id id = e_code_min + 1; id < e_code_max; id++) {
        T_Hmi_Code_descriptor d = {};
        // Preset to the wrong answer, so TRUE afterwards can only have been written by the call.
        d.hide = FALSE;
        ASSERT_EQ(Hmi_Code_get_descriptor(id, &d), 0) << id;
        EXPECT_EQ(d.hide, TRUE) << id;
        EXPECT_EQ(d.no_of_digits, c_Code[id - c_Code_first].no_of_chars) << id;
    }
    string_50_t code = {};
    ASSERT_EQ(Hmi_Code_get_value(e_code_level_3, code), 0);
    EXPECT_STREQ(code, c_Code[e_code_level_3 - c_Code_first].default_value[0]);
}

TEST_F(HmiValueTest, SecretTextsAreHiddenInTheirDescriptors) {
    std::vector<T_Hmi_item_id> secrets = {e_text_remote_password_input, e_text_email_smtp_password,
                                          e_text_email_smtp_password_wp, e_text_webportal_pin};
    // Relies on the twelve password ids being consecutive; an id inserted between them would be
    // demanded to be hidden as well.
    for (T_Hmi_item_id id = e_text_remote_password_1; id <= e_text_remote_password_12; id++)
        secrets.push_back(id);
    for (T_Hmi_item_id id = e_text_url_password_1; id <= e_text_url_password_5; id++)
        secrets.push_back(id);
    for (T_Hmi_item_id id : secrets) {
        T_Hmi_Text_descriptor d = {};
        ASSERT_EQ(Hmi_Text_get_descriptor(id, &d), 0) << id;
        EXPECT_EQ(d.hide_value, TRUE) << id;
    }
    T_Hmi_Text_descriptor d = {};
    // The counterexample: a user name is readable. Without it, a descriptor that hid every text
    // would pass the loop above.
    ASSERT_EQ(Hmi_Text_get_descriptor(e_text_remote_user_1, &d), 0);
    EXPECT_EQ(d.hide_value, FALSE);
    EXPECT_EQ(d.update_cycle_in_ms, 0u);
    EXPECT_EQ(d.max_chars, c_Text[e_text_remote_user_1 - c_Text_first].no_of_chars);
    ASSERT_EQ(Hmi_Text_get_descriptor(e_text_serial_no_complete_var, &d), 0);
    EXPECT_EQ(d.update_cycle_in_ms, 1000u);
}

TEST_F(HmiValueTest, PasswordRule) {
    // The name must be stored before the cases run, because the password check compares with the
    // paired user's current name.
    ASSERT_EQ(set_text(e_text_remote_user_1, "anna2024"), 0);
    // A password needs eight characters with both a letter and a digit: "abc1234" has seven,
    // "12345678" no letter, "abcdefgh" no digit. In the third case the only non-digits are four
    // two-byte characters, so these count as letters. The comparison with the user name respects
    // case, hence "Anna2024" passes.
    struct Case {
        const char* password;
        bool ok;
    } const cases[] = {
        {"abcd1234", true},
        {"abcdefg1", true},
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"
         "1234",
         true},
        {"12345678", false},
        {"abcdefgh", false},
        {"abc1234", false},
        {"", false},
        {"anna2024", false}, // the paired user's name
        {"Anna2024", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // Starts as the opposite of the expected verdict, so a call that leaves it untouched fails
        // the test.
        boolean_t valid = c.ok ? FALSE : TRUE;
        // The return code is 0 for bad passwords too; it says that the check was made, and the
        // verdict is in valid.
        EXPECT_EQ(Hmi_Text_check_password(e_text_remote_password_1, c.password, &valid), 0);
        EXPECT_EQ(valid, c.ok ? TRUE : FALSE);
        // A refused case must leave the password of the last accepted case in place.
        std::string before = text(e_text_remote_password_1);
        T_Hmi_item_id popup = 0;
        EXPECT_EQ(set_text(e_text_remote_password_1, c.password, &popup), c.ok ? 0 : 3);
        EXPECT_EQ(text(e_text_remote_password_1), c.ok ? std::string(c.password) : before);
        EXPECT_EQ(popup, c.ok ? T_Hmi_item_id{e_no_item} : T_Hmi_item_id{e_popup_unsafe_password});
    }
    // User 9's password pairs with user 9, who follows the gap in the user numbers.
    ASSERT_EQ(set_text(e_text_remote_user_9, "nine9999x"), 0);
    // The text has nine characters with letters and digits, so it meets the other rules and can be
    // refused only for being equal to the name of user 9.
    EXPECT_EQ(set_text(e_text_remote_password_9, "nine9999x"), 3);
    boolean_t unequal = FALSE;
    // The text equals the name of user 1, but the PC name is paired with no user, so the answer is
    // still unequal.
    EXPECT_EQ(password_unequal_username(e_text_pc_name, "anna2024", &unequal), 0);
    EXPECT_EQ(unequal, TRUE); // no pair
}

TEST_F(HmiValueTest, TextChecksBeforeStoring) {
    // Each row gives the return code and pop-up for one write. Blank and empty texts get the
    // length pop-up where a text is required, malformed ones the invalid-value pop-up, though an
    // empty serial number gets the latter. " x " is accepted and kept with its blanks.
    struct Case {
        const char* label;
        T_Hmi_item_id id;
        const char* value;
        err_code_t rc;
        T_Hmi_item_id popup;
    } const cases[] = {
        {"blank user name", e_text_remote_user_1, "   ", 3, e_popup_text_length_0},
        {"empty user name", e_text_remote_user_1, "", 3, e_popup_text_length_0},
        {"user name", e_text_remote_user_1, " x ", 0, e_no_item},
        {"empty configuration name", e_text_config_name, "", 0, e_no_item},
        {"address", e_text_ip_address, "10.0.0.254", 0, e_no_item},
        {"address part too big", e_text_ip_address, "256.1.1.1", 3, e_popup_invalid_value},
        {"address of three parts", e_text_ip_gateway, "10.0.1", 3, e_popup_invalid_value},
        {"address of five parts", e_text_ip_netmask, "255.255.255.0.0", 3, e_popup_invalid_value},
        {"address with a blank", e_text_ip_dns_server, "10.0.0.1 ", 3, e_popup_invalid_value},
        {"address as a name", e_text_ip_address, "router", 3, e_popup_invalid_value},
        {"empty address", e_text_ip_address, "", 3, e_popup_text_length_0},
        {"serial number", e_text_serial_no_complete, "AB-1234567", 0, e_no_item},
        {"empty serial number", e_text_serial_no_complete, "", 3, e_popup_invalid_value},
        {"serial number of 16", e_text_serial_no_complete, "ABCDEFGHIJKLMNOP", 3, e_popup_invalid_value},
        {"serial number with a blank", e_text_serial_no_complete, "AB 12", 3, e_popup_invalid_value},
        {"outside the block", e_text_max, "x", 3, e_no_item},
        {"live text", e_text_bk4_update_current_version, "2.4.1", 0, e_no_item},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string before = text(c.id);
        T_Hmi_item_id popup = 0;
        EXPECT_EQ(set_text(c.id, c.value, &popup), c.rc);
        EXPECT_EQ(popup, c.popup);
        // The configuration name reads back the fake's source name whatever was written, and
        // e_text_max lies outside the block, so neither has a stored text to compare.
        if (c.id != e_text_config_name && c.id != e_text_max) {
            EXPECT_EQ(text(c.id), c.rc == 0 ? std::string(c.value) : before);
        }
    }
    // Exactly one entry: only the configuration name is passed on to the configuration sets, and
    // an empty name is passed on as it is.
    EXPECT_EQ(g.source_names_set, std::vector<std::string>{""});
    EXPECT_EQ(text(e_text_config_name), "Set A"); // read from the configuration sets
    // Of four attempts at a serial number one was accepted, so the link must have been called
    // once, with -1.
    EXPECT_EQ(g.serial_numbers, std::vector<s16_t>{-1});
}

TEST_F(HmiValueTest, TextsThatFollowOthers) {
    ASSERT_EQ(set_text(e_text_remote_user_3, "carla"), 0);
    EXPECT_EQ(text(e_text_local_user_3), "carla");
    ASSERT_EQ(set_text(e_text_remote_user_5, "emil"), 0);
    EXPECT_EQ(text(e_text_local_user_5), "emil");
    // The local user's name is read first, so that the check after changing remote user 6 does not
    // depend on its default.
    std::string local_before = text(e_text_local_user_4);
    ASSERT_EQ(set_text(e_text_remote_user_6, "frank"), 0); // remote only
    EXPECT_EQ(text(e_text_local_user_4), local_before);
    // Setting the sender's address also fills in the SMTP user, so the user is read back without
    // having been set.
    ASSERT_EQ(set_text(e_text_email_sender_address, "pool@example.org"), 0);
    EXPECT_EQ(text(e_text_email_smtp_user), "pool@example.org");

    // The port in the server's text picks the security: ":587" gives STARTTLS, ":465" SSL/TLS,
    // anything else none. The match is on the text and not on the number, which is why 4650 is
    // treated like 465.
    struct Case {
        const char* server;
        E_Hmi_Enum_value_id security;
    } const cases[] = {
        {"mail.example.org:587", e_enum_val_email_sec_starttls},
        {"mail.example.org:465", e_enum_val_email_sec_ssltls},
        {"mail.example.org:4650", e_enum_val_email_sec_ssltls}, // contains ":465"
        {"mail.example.org", e_enum_val_email_sec_none},
        {"mail.example.org:25", e_enum_val_email_sec_none},
    };
    for (const Case& c : cases) {
        // Each server must produce exactly one enumeration write, also when the result is none, so
        // the record is emptied first.
        g.enums_set.clear();
        ASSERT_EQ(set_text(e_text_email_smtp_server, c.server), 0) << c.server;
        ASSERT_EQ(g.enums_set.size(), 1u) << c.server;
        EXPECT_EQ(g.enums_set[0].first, e_enum_email_security) << c.server;
        EXPECT_EQ(g.enums_set[0].second, c.security) << c.server;
    }
}

TEST_F(HmiValueTest, PortalPinFormIsReportedButStored) {
    // Answer 1002 leads to the length pop-up, 1001 and 1003 to the one for characters. All three
    // return 255, which differs from the 3 of a refused value because the PIN is stored all the
    // same.
    struct Case {
        s16_t answer;
        err_code_t rc;
        T_Hmi_item_id popup;
    } const cases[] = {
        {0, 0, e_no_item},
        {1002, 255, e_popup_webportal_pin_err_length},
        {1001, 255, e_popup_webportal_pin_err_char},
        {1003, 255, e_popup_webportal_pin_err_char},
    };
    for (const Case& c : cases) {
        g.pin_answer = c.answer;
        // The PIN differs from case to case, for example "Ab3d1002", so reading it back proves
        // that this write was stored and not an earlier one.
        std::string pin = "Ab3d" + std::to_string(c.answer);
        T_Hmi_item_id popup = 0;
        EXPECT_EQ(set_text(e_text_webportal_pin, pin, &popup), c.rc) << c.answer;
        EXPECT_EQ(popup, c.popup) << c.answer;
        EXPECT_EQ(text(e_text_webportal_pin), pin) << c.answer;
    }
    T_Hmi_item handle = {};
    boolean_t ok = FALSE;
    // The PIN link would now object to whatever it is given, so the clean result for the PC name
    // shows that it was not consulted for that item.
    g.pin_answer = 1002;
    EXPECT_EQ(Hmi_Text_sys_if_set_value(0, e_text_pc_name, "x", &handle, &ok), 0);
    EXPECT_EQ(ok, TRUE);
    EXPECT_EQ(handle.id, e_no_item); // only the PIN is examined
}

TEST_F(HmiValueTest, LiveTextsAndDefaults) {
    // The controller type is made from the home menu's name with the leading "NORDAK " taken off:
    // "NORDAK Pool 4" becomes "Pool 4". In the second name the word stands at the end, so the text
    // stays whole, with its trailing blank.
    EXPECT_EQ(text(e_text_controller_type), "Pool 4");
    g.home_menu = "Pool 4 NORDAK ";
    EXPECT_EQ(text(e_text_controller_type), "Pool 4 NORDAK ");
    string_100_t v = {};
    // The start marker of the block is no item: the getter returns 3 and writes its error text
    // into the buffer, so the caller still has a terminated string.
    EXPECT_EQ(Hmi_Text_get_value(e_text_min, v), 3);
    EXPECT_STREQ(v, "Error (Hmi_Text_get_value)");
    EXPECT_EQ(Hmi_Text_get_default(e_text_remote_password_12, 0, v), 0);
    EXPECT_STREQ(v, c_Text[e_text_remote_password_12 - c_Text_first].default_value[0]);
    // The second argument picks the entry in default_value. 17 is out of range: the result is 3
    // and an emptied buffer, not the error text the value and name getters leave.
    EXPECT_EQ(Hmi_Text_get_default(e_text_remote_password_12, 17, v), 3);
    EXPECT_STREQ(v, "");
    EXPECT_EQ(Hmi_Text_get_default(e_text_max, 0, v), 3);
    EXPECT_EQ(Hmi_Text_get_name(e_text_pc_name, v), 0);
    EXPECT_STREQ(v, c_Text_name[e_text_pc_name - c_Text_first][0]);
    EXPECT_EQ(Hmi_Text_get_name(e_text_var_max, v), 3);
    EXPECT_STREQ(v, "Error (Hmi_Text_get_name)");
}

TEST_F(HmiValueTest, FactoryResetKeepsTheDeviceReachable) {
    ASSERT_EQ(set_text(e_text_pc_name, "pump house"), 0);
    ASSERT_EQ(set_text(e_text_ip_address, "10.1.2.3"), 0);
    ASSERT_EQ(set_text(e_text_ip_netmask, "255.0.0.0"), 0);
    ASSERT_EQ(set_text(e_text_ip_gateway, "10.1.2.1"), 0);
    ASSERT_EQ(set_text(e_text_ip_dns_server, "10.1.2.2"), 0);
    ASSERT_EQ(set_text(e_text_out1_name, "Lights"), 0);
    T_Hmi_item popup = {};
    ASSERT_EQ(Hmi_Code_set_value(0, e_code_customer, "1111", &popup), 0);
    // The changed values are on disk before the reset begins, so no earlier save is still pending
    // that could write them over the reset values.
    dataserver_wait_saves();
    EXPECT_EQ(Hmi_Text_default_reset(), 0);
    EXPECT_EQ(Hmi_Code_default_reset(), 0);
    // The PC name and the four network addresses keep what the user set; the output's name and the
    // customer code below go back to their table defaults.
    EXPECT_EQ(text(e_text_pc_name), "pump house");
    EXPECT_EQ(text(e_text_ip_address), "10.1.2.3");
    EXPECT_EQ(text(e_text_ip_netmask), "255.0.0.0");
    EXPECT_EQ(text(e_text_ip_gateway), "10.1.2.1");
    EXPECT_EQ(text(e_text_ip_dns_server), "10.1.2.2");
    EXPECT_EQ(text(e_text_out1_name), c_Text[e_text_out1_name - c_Text_first].default_value[0]);
    string_50_t code = {};
    Hmi_Code_get_value(e_code_customer, code);
    EXPECT_STREQ(code, c_Code[e_code_customer - c_Code_first].default_value[0]);
    // The reset wrote the files at once: a start now loads the reset values.
    init_all();
    // A start without the saved file would give the default name, so the kept name shows that the
    // reset saved the exceptions too.
    EXPECT_EQ(text(e_text_pc_name), "pump house");
    EXPECT_EQ(text(e_text_out1_name), c_Text[e_text_out1_name - c_Text_first].default_value[0]);
}

TEST_F(HmiValueTest, EveryKindSurvivesARestart) {
    T_Hmi_item popup = {};
    ASSERT_EQ(Hmi_Code_set_value(0, e_code_reset, "918273", &popup), 0);
    // A leap day, so the date check has to accept it on the way in and the file has to bring back
    // day, month and year unharmed.
    date_t d{29, 2, 2028};
    ASSERT_EQ(Hmi_Date_set_value(0, e_date_backwash_next_date, &d, &popup), 0);
    clock_time_t t{6, 45, 0};
    ASSERT_EQ(Hmi_Time_set_value(0, e_time_backwash, &t, &popup), 0);
    ASSERT_EQ(Hmi_Phone_No_set_value(0, e_phone_pc_2, "004930555123", &popup), 0);
    // The longest text the store keeps: 99 bytes in the 50 characters of the widest input.
    std::string longest;
    for (int i = 0; i < 49; i++) {
        longest += "\xc3\xa9";
    }
    // 49 two-byte characters and this one make 50 characters in 49 * 2 + 1 = 99 bytes. With the
    // terminator that fills the 100 bytes of a string_100_t exactly.
    longest += "n";
    ASSERT_EQ(set_text(e_text_email_smtp_user, longest), 0);
    // Without this wait the files examined below might not be written yet.
    dataserver_wait_saves();

    // Sizes are the number of records times the bytes of one record: 21 * 8 = 168 for the dates,
    // so 171 bytes on disk with the 3 added below. A table that gains or loses rows changes its
    // figure here.
    struct File {
        const char* stem;
        uintmax_t size;
    } const files[] = {
        {"code", 38 * 52}, {"date", 21 * 8}, {"time", 155 * 8}, {"phone", 2 * 52}, {"text", 87 * 102}};
    for (const File& f : files) {
        // The backup must exist beside the main file with the same size and the same permissions.
        for (const char* suffix : {".dat", ".bak"}) {
            fs::path p = root / "media/mmcp3/syscfg" / (std::string(f.stem) + suffix);
            ASSERT_TRUE(fs::exists(p)) << p;
            EXPECT_EQ(fs::file_size(p), f.size + 3) << p;  // the records and their seal
            struct stat st = {};
            ASSERT_EQ(stat(p.c_str(), &st), 0);
            // The mask removes the file-type bits from st_mode. What remains must be read and
            // write for the owner only, since these files hold codes and passwords.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
        }
    }

    // A start places the defaults first; what comes back is what was saved.
    init_all();
    string_50_t code = {};
    Hmi_Code_get_value(e_code_reset, code);
    EXPECT_STREQ(code, "918273");
    T_Hmi_Date_descriptor dd = {};
    ASSERT_EQ(Hmi_Date_get_descriptor(e_date_backwash_next_date, &dd), 0);
    EXPECT_EQ(dd.value.d, 29);
    EXPECT_EQ(dd.value.y, 2028);
    clock_time_t tt = {};
    Hmi_Time_get_value(e_time_backwash, &tt);
    EXPECT_EQ(tt.min, 45);
    T_Hmi_Phone_No_descriptor pd = {};
    ASSERT_EQ(Hmi_Phone_No_get_descriptor(e_phone_pc_2, &pd), 0);
    EXPECT_STREQ(pd.value, "004930555123");
    EXPECT_EQ(text(e_text_email_smtp_user), longest);
}

TEST_F(HmiValueTest, RegistryReachesEveryKind) {
    // One item of each kind, the date taken from the second date table, is looked up by id alone;
    // the registry has to find the right kind and return the name from that kind's table.
    struct Case {
        T_Hmi_item_id id;
        const c8_t* name;
    } const cases[] = {
        {e_code_customer, c_Code_name[e_code_customer - c_Code_first][0]},
        {e_time_backwash, c_Time_name[e_time_backwash - c_Time_first][0]},
        {e_date_o2_main_date, c_Date_var_name[e_date_o2_main_date - c_Date_var_first][0]},
        {e_phone_pc_1, c_Phone_No_name[e_phone_pc_1 - c_Phone_No_first][0]},
        {e_text_ip_address, c_Text_name[e_text_ip_address - c_Text_first][0]},
    };
    for (const Case& c : cases) {
        string_100_t name = {};
        EXPECT_EQ(Hmi_Items_get_name(0, c.id, name), 0) << c.id;
        EXPECT_STREQ(name, c.name);
        boolean_t valid = FALSE;
        EXPECT_EQ(Hmi_Items_check_validity(0, c.id, &valid), 0) << c.id;
        EXPECT_EQ(valid, TRUE) << c.id;
    }
    // A placeholder row is never shown.
    boolean_t valid = TRUE;
    // The call itself succeeds with 0; that the row is not to be shown is told only through valid,
    // which was preset to TRUE.
    EXPECT_EQ(Hmi_Items_check_validity(0, 8546, &valid), 0);
    EXPECT_EQ(valid, FALSE);
    T_Hmi_item_id popup = 0;
    EXPECT_EQ(Hmi_Items_get_popup_id(e_text_pc_name, &popup), 0);
    EXPECT_EQ(popup, e_no_item);
}

} // namespace

namespace {

// What a user may store as a text, a time or a date: anything else is refused with the
// item's pop-up and the stored value stays.
TEST_F(HmiValueTest, StrictTextsTimesAndDates) {
    const std::string eighteen(18, 'x');  // the width of an output's name
    // Width is counted in characters: 18 pass, 19 fail, and the umlaut word has 8 characters in 9
    // bytes. Its literal is split because a hex escape would otherwise swallow the following "be".
    // Control and text-direction characters are refused, and so is malformed UTF-8: a cut
    // sequence, a lone continuation byte, an overlong form, a surrogate.
    const struct {
        const char* label;
        std::string text;
        bool ok;
    } texts[] = {
        {"plain", "Pool lights", true},
        {"as wide as the input", eighteen, true},
        {"umlauts, two bytes each", "\xc3\x9c" "berlauf", true},
        {"one character too many", eighteen + "x", false},
        {"99 characters in an 18-character name", std::string(99, 'n'), false},
        {"a newline", "Pool\nlights", false},
        {"a tab", "Pool\tlights", false},
        {"DEL", "Pool\x7f", false},
        {"a C1 control", "Pool\xc2\x85", false},
        {"a right-to-left override", "Pool\xe2\x80\xae" "lights", false},
        {"a left-to-right isolate", "\xe2\x81\xa6" "Pool", false},
        {"a right-to-left mark", "Pool\xe2\x80\x8f", false},
        {"a cut character", "Pool\xc3", false},
        {"a stray continuation byte", "Pool\x80", false},
        {"an overlong slash", "Pool\xc0\xaf", false},
        {"a surrogate", "Pool\xed\xa0\x80", false},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.label);
        // Stored anew for each case, so a refused text must leave "Before" and not the last
        // accepted one.
        ASSERT_EQ(set_text(e_text_out1_name, "Before"), 0);
        T_Hmi_item_id popup = 0;
        EXPECT_EQ(set_text(e_text_out1_name, c.text, &popup), c.ok ? 0 : 3);
        EXPECT_EQ(popup, c.ok ? T_Hmi_item_id{e_no_item} : T_Hmi_item_id{e_popup_invalid_value});
        EXPECT_EQ(text(e_text_out1_name), c.ok ? c.text : "Before");
    }

    const struct {
        const char* label;
        clock_time_t t;
        bool ok;
    } times[] = {
        {"midnight", {0, 0, 0}, true},      {"last second", {23, 59, 59}, true},
        {"99:99", {99, 99, 0}, false},      {"24:00", {24, 0, 0}, false},
        {"12:60", {12, 60, 0}, false},      {"12:30:60", {12, 30, 60}, false},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.label);
        const clock_time_t before{6, 45, 0};
        T_Hmi_item popup = {};
        // The same popup is used for both calls, so the setter has to overwrite it each time, also
        // with e_no_item on success.
        ASSERT_EQ(Hmi_Time_set_value(0, e_time_backwash, &before, &popup), 0);
        EXPECT_EQ(Hmi_Time_set_value(0, e_time_backwash, &c.t, &popup), c.ok ? 0 : 3);
        EXPECT_EQ(popup.id, c.ok ? T_Hmi_item_id{e_no_item} : T_Hmi_item_id{e_popup_invalid_time});
        clock_time_t read = {};
        Hmi_Time_get_value(e_time_backwash, &read);
        // The hour is enough to tell the outcomes apart, as no case has hour 6: had 12:60 been
        // stored, 12 would be read in place of 6.
        EXPECT_EQ(read.h, c.ok ? c.t.h : before.h);
    }

    // The stored date is held to the same calendar and range rules as the clock's date: 29.2.2028
    // passes, 29.2.2027 does not, and the limits 2006 and 2106 apply here too.
    const struct {
        const char* label;
        date_t d;
        bool ok;
    } dates[] = {
        {"a leap day", {29, 2, 2028}, true}, {"the last day", {31, 12, 2106}, true},
        {"day 0", {0, 5, 2027}, false},      {"month 13", {1, 13, 2027}, false},
        {"31 April", {31, 4, 2027}, false},  {"29 February 2027", {29, 2, 2027}, false},
        {"before 2006", {1, 1, 2005}, false},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.label);
        const date_t before{1, 6, 2027};
        T_Hmi_item popup = {};
        ASSERT_EQ(Hmi_Date_set_value(0, e_date_backwash_next_date, &before, &popup), 0);
        EXPECT_EQ(Hmi_Date_set_value(0, e_date_backwash_next_date, &c.d, &popup), c.ok ? 0 : 3);
        EXPECT_EQ(popup.id, c.ok ? T_Hmi_item_id{e_no_item} : T_Hmi_item_id{e_popup_invalid_date});
        T_Hmi_Date_descriptor read = {};
        // The value is read through the descriptor, which carries the stored date along with the
        // item's properties.
        Hmi_Date_get_descriptor(e_date_backwash_next_date, &read);
        EXPECT_EQ(read.value.d, c.ok ? c.d.d : before.d);
    }
}

}  // namespace
