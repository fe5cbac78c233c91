// The event-log menu over the real event log: events stored as the controller stores them, read
// back as the list shows them; the session data is faked per case, the user names are the real
// name items.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Help_Menu_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "eventlog_if.h"

namespace {

// The stamp given to the events stored here: day, month, year, then hour, minute, second. The list
// prints it zero-padded, so each expected row 1 reads "07.03.2026, 09:05:04".
constexpr date_time_t c_at = {{7, 3, 2026}, {9, 5, 4}, 5};

// The faked session. The link functions read these when they are called, so a case can change them
// after the links are set; SetUp puts them back, so no case inherits another's session.
s32_t g_session_type = 0;
s32_t g_user = e_enum_val_user_default;
bool g_bromine = false;

// The session argument is ignored: any session gets the same answers. The third link names the
// very item that set_names fills with the remote name, which is how that name reaches row 1.
const T_eventlog_links c_session = {
    [](s16_t) { return g_session_type; },
    [](s16_t) { return g_user; },
    [](s16_t) -> T_Hmi_item_id { return e_text_remote_user_1; },
};

// The names come from the real text items: local user 1 and remote user 1.
void set_text(T_Hmi_item_id id, const std::string& text) {
    // A failed ASSERT leaves this helper but not the calling case, so the text is added to the
    // message to tell which name was refused.
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, id, text.c_str(), &popup), e_err_ok) << text;
}
// The remote name first: it is copied to the local user's name, which is then set apart.
void set_names(const std::string& user, const std::string& remote) {
    set_text(e_text_remote_user_1, remote);
    set_text(e_text_local_user_1, user);
}
// How the login names user 1 ("Anna (...)"): the list shows that name.
std::string user_1_name() {
    // EXPECT instead of ASSERT because a fatal assertion needs a function returning void. If the
    // lookup fails, the case goes on with whatever the buffer holds.
    string_100_t name = "";
    EXPECT_EQ(Hmi_User_get_name(e_enum_val_user_1, name), e_err_ok);
    return name;
}

// The arguments of eventlog_store_event that vary between the cases; store fills the others with
// e_no_item or zero. The cases initialise it by position, so a change in the order of the fields
// silently changes their meaning.
struct T_stored {
    T_Hmi_item_id event;
    T_Hmi_item_id item;
    // Scaled integers; the event or the item decides the decimals, so 720 is 7.20 for a pH point
    // and 125 is 12.5 for a dosed volume. For a changed number p0 is the new value and p1 the old
    // one.
    s16_t p0, p1, p2;
    // For a changed option b0 is the new value and b1 the old one, both as bit masks.
    b32_t b0, b1;
};

// Starts each case with an empty log, the user names Anna and service, chlorine rather than
// bromine, and a local session of the default user, which gives row 1 no suffix.
class EventlogMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.path() + "/media/mmcp3/syscfg");
        g_session_type = 0;
        g_user = e_enum_val_user_default;
        g_bromine = false;
        T_Config_links config = {};
        // Answers for the chlorine/bromine option alone; another item gets error 3 and *v stays as
        // it was. Since g_bromine is read at each call, a case can switch the substance between
        // two reads.
        config.get_value_id = [](T_Hmi_item_id id, E_Hmi_Enum_value_id* v) {
            if (id != e_enum_cl_br)
                return static_cast<err_code_t>(3);
            *v = g_bromine ? e_enum_val_br : e_enum_val_cl;
            return e_err_ok;
        };
        Config_set_links(&config);
        eventlog_set_save_pause_ms(0);
        eventlog_set_links(&c_session);
        Hmi_Num_init(); // a fresh root: the defaults, then the case's names
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        set_names("Anna", "service");
        ASSERT_EQ(eventlog_load(), 0);
        // Emptied after the load, so that index 0 is the event the case itself stores and
        // InvalidEventsAndOrder can start from no events at all.
        eventlog_reset();
    }
    void TearDown() override {
        // Pending saves are waited for while the links are still set and root_ still exists; root_
        // is destroyed after TearDown has returned.
        eventlog_wait_saves();
        dataserver_wait_saves();
        eventlog_set_links(nullptr);
        Config_set_links(nullptr);
    }
    // Stores one event with the fixed stamp. With session_data FALSE the event carries no user
    // from the session links. A failed store ends this helper, not the case, and then shows again
    // in the read that follows.
    static void store(const T_stored& s, boolean_t session_data = TRUE) {
        ASSERT_EQ(eventlog_store_event(1, s.event, FALSE, session_data, s.item, e_no_item, e_no_item,
                                       e_no_item, e_no_item, s.p0, s.p1, s.p2, 0, 0, s.b0, s.b1, 0, 0, 0,
                                       &c_at),
                  0);
    }
    // Reads index 0, the event stored last. The expected result is a parameter because the index,
    // and in some cases row 1, must be filled in even when the call reports an error.
    static T_Hmi_Eventlog_Menu_event newest(err_code_t rc = e_err_ok) {
        T_Hmi_Eventlog_Menu_event e;
        // Filled with a non-zero pattern, so a field the call forgets shows up as garbage instead
        // of passing for an empty string or a zero index.
        std::memset(&e, 0x5A, sizeof e);
        EXPECT_EQ(Hmi_Eventlog_Menu_get_event(0, &e), rc);
        EXPECT_EQ(e.index, 0);
        return e;
    }
    T_test_root root_;
};

// Detects a row cut in the middle of a character. It walks from lead byte to lead byte and checks
// the bytes that must follow.
bool valid_utf8(const char* s) {
    for (size_t i = 0; s[i];) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: for "ä", bytes C3 A4, C3 >> 5 is 6, so n
        // is 2. A continuation byte in the lead position matches no pattern and gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0)
            return false;
        // Each following byte must have the form 10xxxxxx. The terminator does not, so a sequence
        // cut off at the end fails here before anything behind the string is read.
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Expected alarm texts are fetched from the message module, so a changed wording of an alarm does
// not break the cases.
std::string message_name(T_Hmi_item_id id) {
    string_100_t name = "";
    Hmi_Message_get_name(id, name);
    return name;
}

// Row 2 is the event's name plus values whose scale belongs to the event class. For a pH point,
// 720 becomes 7.20pH and the tenths of a millivolt are rounded to whole ones: 1753 gives 175,
// -1776 gives -178. For a blocked oxygen dosing p2 selects the reason: e_enum_val_alarm shows the
// name of the stored message, another value shows its own name.
TEST_F(EventlogMenu, RowTwoAndIconPerEventClass) {
    const struct {
        const char* label;
        T_stored stored;
        // A std::string, as some expectations are put together at run time from message names.
        std::string row2;
        // Empty for the events that have a row 1 but neither a second row nor an icon.
        const char* icon;
    } cases[] = {
        {"power on", {13001, e_no_item, 0, 0, 0, 0, 0}, "Power on", "info.gif"},
        {"calibration error", {13011, e_no_item, 0, 0, 0, 0, 0}, "Calibration error pH", "info.gif"},
        {"pH point keeps its hundredths",
         {13008, e_no_item, 720, 1753, 0, 0, 0},
         "1 point calibration pH (7.20pH/175mV)",
         "info.gif"},
        {"pH point, negative millivolts",
         {13009, e_no_item, 401, -1776, 0, 0, 0},
         "2 point calibration pH (1) (4.01pH/-178mV)",
         "info.gif"},
        {"pH done",
         {13012, e_no_item, 591, -12, 0, 0, 0},
         "Calibration pH successful (59.1mV/pH, Offset -0.12pH)",
         "info.gif"},
        {"chlorine", {13013, e_no_item, 65, 1234, 0, 0, 0}, "Calibration Cl (0.65mg/l/12.34µA)", "info.gif"},
        {"chlorine done",
         {13017, e_no_item, 1898, 3, 0, 0, 0},
         "Calibration Cl successful (18.98µA/mg/l, Offset 0.03mg/l)",
         "info.gif"},
        {"total chlorine",
         {13078, e_no_item, 120, 456, 0, 0, 0},
         "Calibration Cl<sub>tot</sub> (1.20mg/l/4.56mA)",
         "info.gif"},
        {"total chlorine done",
         {13080, e_no_item, 380, -5, 0, 0, 0},
         "Calibration Cl<sub>tot</sub> successful (3.80mA/mg/l, Offset -0.05mg/l)",
         "info.gif"},
        {"oxygen started",
         {13024, e_no_item, 0, 125, 0, 0, 0},
         "Main dosing O2 started (12.5 l)",
         "info.gif"},
        {"oxygen blocked by a value",
         {13030, e_no_item, 0, 0, e_enum_val_yes, 0, 0},
         "1st Intermediate Dosing O2 blocked (" + std::string("Yes") + ")",
         "info.gif"},
        {"oxygen blocked by an alarm",
         {13047, e_msg_al_ph_upper, 0, 0, e_enum_val_alarm, 0, 0},
         "Additional Dosing O2 blocked (" + message_name(e_msg_al_ph_upper) + ")",
         "info.gif"},
        {"oxygen cancelled",
         {13026, e_no_item, 33, 125, 0, 0, 0},
         "Main dosing O2 cancelled (3.3 l / 12.5 l)",
         "info.gif"},
        {"oxygen completed",
         {13044, e_no_item, 125, 125, 0, 0, 0},
         "Manual Dosing O2 completed (12.5 l / 12.5 l)",
         "info.gif"},
        {"oxygen continued",
         {13050, e_no_item, 0, 80, 0, 0, 0},
         "Additional Dosing O2 continued (0.0 l / 8.0 l)",
         "info.gif"},
        {"oxygen omitted",
         {13040, e_no_item, 0, 0, 0, 0, 0},
         "2nd Intermediate Dosing O2 omitted",
         "info.gif"},
        {"temperature", {13052, e_no_item, 0, 265, 0, 0, 0}, "Temperature (1/3) (26.5 °C)", "info.gif"},
        {"frost", {13051, e_no_item, 0, -15, 0, 0, 0}, "Temperature (week) (-1.5 °C)", "info.gif"},
        {"alarm start",
         {13004, e_msg_al_ph_upper, 0, 0, 0, 0, 0},
         message_name(e_msg_al_ph_upper),
         "warning.gif"},
        {"alarm end",
         {13005, e_msg_al_ph_upper, 0, 0, 0, 0, 0},
         message_name(e_msg_al_ph_upper) + " (END)",
         "warning.gif"},
        {"software reset: row 1 only", {13003, e_no_item, 0, 0, 0, 0, 0}, "", ""},
        {"remote login: row 1 only", {13059, e_no_item, 0, 0, 0, 0, 0}, "", ""},
        {"bromine calibration: row 1 only", {13073, e_no_item, 65, 100, 0, 0, 0}, "", ""},
    };
    // The log is emptied in each round, so the event just stored is the newest and also carries
    // number 1 in row 1.
    for (const auto& c : cases) {
        eventlog_reset();
        store(c.stored);
        T_Hmi_Eventlog_Menu_event e = newest();
        EXPECT_EQ(e.row2, c.row2) << c.label;
        EXPECT_STREQ(e.icon_file, c.icon) << c.label;
        EXPECT_STREQ(e.row1, "1: 07.03.2026, 09:05:04") << c.label;
    }
}

TEST_F(EventlogMenu, ChangedNumbersKeepTheirDecimals) {
    const struct {
        T_Hmi_item_id item;
        s16_t old_value, new_value;
        const char* old_text;
        const char* new_text;
    } cases[] = {
        {e_num_ph_setpoint, 720, 730, "7.20", "7.30"}, // two decimals
        {e_num_ph_p_range, 15, -5, "1.5", "-0.5"},     // one decimal
        {e_num_ph_max_dostime, 0, 60, "0", "60"},      // none
    };
    for (const auto& c : cases) {
        T_Hmi_Num_descriptor d;
        // Name and unit are taken from the descriptor, so the expected row follows the item's own
        // texts.
        ASSERT_EQ(Hmi_Num_get_descriptor(c.item, &d), 0);
        eventlog_reset();
        // The new value is stored first, while the row shows the old one first.
        store({e_event_num_modified, c.item, c.new_value, c.old_value, 0, 0, 0});
        T_Hmi_Eventlog_Menu_event e = newest();
        EXPECT_EQ(e.row2, std::string(d.name) + ": " + c.old_text + " → " + c.new_text + " " + d.unit_name)
            << c.item;
        EXPECT_STREQ(e.icon_file, "info.gif");
    }
    // A stored item that is no number: row 1 stands, the descriptor's error is the result.
    eventlog_reset();
    store({e_event_num_modified, e_enum_ph_op_mode, 1, 2, 0, 0, 0});
    T_Hmi_Eventlog_Menu_event e = newest(3);
    EXPECT_STREQ(e.row1, "1: 07.03.2026, 09:05:04");
}

TEST_F(EventlogMenu, ChangedOptionsOldThenNew) {
    const T_Hmi_item_id item = e_enum_ph_op_mode;
    string_100_t old_name, new_name;
    ASSERT_EQ(Hmi_Enum_get_value_name(item, 1u << 0, FALSE, old_name), 0);
    ASSERT_EQ(Hmi_Enum_get_value_name(item, 1u << 1, FALSE, new_name), 0);
    // With two equal names a row showing them in the wrong order would still pass.
    ASSERT_STRNE(old_name, new_name);
    T_Hmi_Enum_descriptor d;
    ASSERT_EQ(Hmi_Enum_get_descriptor(0, item, &d), 0);
    // Bit 1 is the new option and bit 0 the old one; the row must turn them round to old, arrow,
    // new.
    store({e_event_enum_modified, item, 0, 0, 0, 1u << 1, 1u << 0});
    T_Hmi_Eventlog_Menu_event e = newest();
    EXPECT_EQ(e.row2, std::string(d.name) + ": " + old_name + " → " + new_name);
}

TEST_F(EventlogMenu, UserTextsInChangedItemsAreEscaped) {
    // Output 1's name is a user's text and decorates the names of its settings and options.
    T_Hmi_Enum_name_links names = {};
    // Gives the same text with markup for any item asked, so the name of the option stored below
    // is certain to contain it.
    names.get_text = [](T_Hmi_item_id, c8_t* value) {
        std::strcpy(value, "<i>light</i>");
        return e_err_ok;
    };
    Hmi_Enum_set_name_links(&names);
    store({e_event_enum_modified, 5052, 0, 0, 0, 1u << 1, 1u << 0});
    T_Hmi_Eventlog_Menu_event e = newest();
    // Removed right after the read, while names is still in scope, so the rest of the case and
    // later cases see ordinary names.
    Hmi_Enum_set_name_links(nullptr);
    EXPECT_EQ(std::string(e.row2).find("<i>"), std::string::npos) << e.row2;
    EXPECT_NE(std::string(e.row2).find("&lt;i&gt;light&lt;/i&gt;"), std::string::npos) << e.row2;

    // Generated event names keep their markup.
    eventlog_reset();
    // The sub tags belong to the event's own name. Escaping the finished row instead of the user's
    // part would break them.
    store({13079, e_no_item, 0, 0, 0, 0, 0});
    EXPECT_STREQ(newest().row2, "Calibration error Cl<sub>tot</sub>");
}

// The suffix names who was logged in and from where. Session types 1 to 3 put the remote name
// before the local one and end in LAN, Web or Portal; 0 shows the local name alone. The @ stands
// for the local user's name, which is known at run time only.
TEST_F(EventlogMenu, UserSuffixByOrigin) {
    const struct {
        const char* label;
        s32_t session_type;
        s32_t user;
        const char* suffix;
    } cases[] = {
        {"local", 0, e_enum_val_user_1, " - @ (local)"},
        {"LAN", 1, e_enum_val_user_1, " - service/@ (LAN)"},
        {"web", 2, e_enum_val_user_1, " - service/@ (Web)"},
        {"portal", 3, e_enum_val_user_1, " - service/@ (Portal)"},
        {"invalid session type counts as local", 4, e_enum_val_user_1, " - @ (local)"},
        {"default user: no suffix", 1, e_enum_val_user_default, ""},
    };
    for (const auto& c : cases) {
        g_session_type = c.session_type;
        g_user = c.user;
        eventlog_reset();
        store({13001, e_no_item, 0, 0, 0, 0, 0});
        std::string suffix = c.suffix;
        // The default user's empty suffix has no @, so it passes through unchanged.
        if (size_t at = suffix.find('@'); at != std::string::npos)
            suffix.replace(at, 1, user_1_name());
        EXPECT_EQ(newest().row1, "1: 07.03.2026, 09:05:04" + suffix) << c.label;
    }
    // Stored without session data: the default user, no suffix.
    eventlog_reset();
    store({13001, e_no_item, 0, 0, 0, 0, 0}, FALSE);
    EXPECT_STREQ(newest().row1, "1: 07.03.2026, 09:05:04");
}

TEST_F(EventlogMenu, UserNamesAreEscapedAndRowsBounded) {
    g_session_type = 2;
    g_user = e_enum_val_user_1;
    set_names("<b>A&B</b>", "\"x\"");
    // Checks first that the login name itself holds the raw characters, so the escaped form below
    // must come from building the row. Searching backwards from position 0 makes rfind a test for
    // a prefix.
    ASSERT_EQ(user_1_name().rfind("<b>A&B</b> (", 0), 0u) << user_1_name();
    store({13001, e_no_item, 0, 0, 0, 0, 0});
    EXPECT_EQ(std::string(newest().row1)
                  .rfind("1: 07.03.2026, 09:05:04 - &quot;x&quot;/&lt;b&gt;A&amp;B&lt;/b&gt; (", 0),
              0u)
        << newest().row1;

    // The longest names the items take, escaped: the row holds them whole, inside its buffer.
    std::string long_name, escaped;
    // Twelve characters each, but of different cost: an ä takes 2 bytes and an escaped < takes 4.
    // The row therefore needs 26 bytes up to the names, 48 for the remote name, 1 for the slash
    // and 24 for the local name, 99 in all before the bracket.
    for (int k = 0; k < 12; ++k) {
        long_name += "\u00e4";
        escaped += "&lt;";
    }
    set_names(long_name, std::string(12, '<'));
    eventlog_reset();
    store({13001, e_no_item, 0, 0, 0, 0, 0});
    T_Hmi_Eventlog_Menu_event e = newest();
    EXPECT_LT(std::strlen(e.row1), sizeof e.row1);
    // A row shortened by bytes could end in half an ä; this would catch it.
    EXPECT_TRUE(valid_utf8(e.row1)) << e.row1;
    EXPECT_NE(std::string(e.row1).find(escaped + "/" + long_name + " ("), std::string::npos) << e.row1;

    // An alarm end whose message and event names together exceed the row.
    eventlog_reset();
    store({13005, e_msg_al_ph_upper, 0, 0, 0, 0, 0});
    e = newest();
    EXPECT_LT(std::strlen(e.row2), sizeof e.row2);
}

// Index 0 is the newest event, and the number in row 1 is the index plus one. An index without an
// event gives error 3, a row 1 that names the index, and empty strings in the other fields.
TEST_F(EventlogMenu, InvalidEventsAndOrder) {
    T_Hmi_Eventlog_Menu_event e = newest(3);
    EXPECT_STREQ(e.row1, "Invalid event (0)");
    EXPECT_STREQ(e.row2, "");
    EXPECT_STREQ(e.icon_file, "");

    store({13001, e_no_item, 0, 0, 0, 0, 0});
    // Both events carry the same stamp, so the order checked below comes from the order of
    // storing, not from the time.
    store({13002, e_no_item, 0, 0, 0, 0, 0});
    ASSERT_EQ(Hmi_Eventlog_Menu_get_event(1, &e), 0);
    EXPECT_EQ(std::string(e.row1).rfind("2: ", 0), 0u) << "the older event is number 2";
    EXPECT_STREQ(e.row2, "Power on");
    ASSERT_EQ(Hmi_Eventlog_Menu_get_event(0, &e), 0);
    EXPECT_STREQ(e.row2, "Power off") << "newest first";
    // With two events stored, 2 is the first index past the end.
    EXPECT_EQ(Hmi_Eventlog_Menu_get_event(2, &e), 3);
    EXPECT_STREQ(e.row1, "Invalid event (2)");
    EXPECT_EQ(Hmi_Eventlog_Menu_get_event(-1, &e), 3);

    // A stored type outside 13001..13082.
    for (T_Hmi_item_id id : {static_cast<T_Hmi_item_id>(13000), static_cast<T_Hmi_item_id>(13083)}) {
        eventlog_reset();
        // The log accepts both neighbours of the valid range, as store checks; the type is
        // rejected when the event is read back.
        store({id, e_no_item, 0, 0, 0, 0, 0});
        e = newest(3);
        EXPECT_STREQ(e.row1, "Invalid event (0)") << id;
    }
}

// The bromine setting changes the substance in the name and nothing else: 65 and 1234 still print
// as 0.65mg/l and 12.34µA, as in the chlorine row.
TEST_F(EventlogMenu, BromineNamesKeepTheChlorineFormat) {
    g_bromine = true;
    store({e_event_cal_cl_1, e_no_item, 65, 1234, 0, 0, 0});
    T_Hmi_Eventlog_Menu_event e = newest();
    EXPECT_STREQ(e.row2, "Calibration Br (0.65mg/l/12.34µA)");
    EXPECT_STREQ(e.icon_file, "info.gif");

    const struct {
        T_Hmi_item_id id;
        bool bromine;
        err_code_t rc;
        const char* name;
    } cases[] = {{13013, false, 0, "Calibration Cl"},
                 {13013, true, 0, "Calibration Br"},
                 {13016, true, 0, "Calibration error Br"},
                 {13008, true, 0, "1 point calibration pH"},
                 {13001, false, 0, "Power on"},
                 {13000, false, 3, "untouched"},
                 {13083, false, 3, "untouched"},
                 {e_no_item, false, 3, "untouched"}};
    for (const auto& c : cases) {
        g_bromine = c.bromine;
        // The preset text shows that an id outside the range leaves the caller's buffer alone.
        string_100_t name = "untouched";
        EXPECT_EQ(Hmi_Eventlog_Menu_get_event_name(c.id, name), c.rc) << c.id;
        EXPECT_STREQ(name, c.name) << c.id;
    }
}

TEST_F(EventlogMenu, MenuDescriptorNameHelp) {
    store({13001, e_no_item, 0, 0, 0, 0, 0});
    store({13002, e_no_item, 0, 0, 0, 0, 0});
    T_Hmi_Eventlog_Menu_descriptor d;
    // 17604 lies one past the valid ids, and the descriptor falls back to menu 1 without an error,
    // unlike the index lookup further down.
    for (T_Hmi_item_id id : {static_cast<T_Hmi_item_id>(17601), static_cast<T_Hmi_item_id>(17604)}) {
        ASSERT_EQ(Hmi_Eventlog_Menu_get_descriptor(0, id, &d), 0);
        EXPECT_EQ(d.this_.id, e_eventlog_menu_1) << id;
        EXPECT_EQ(d.this_.type, e_item_type_eventlog_menu);
        EXPECT_STREQ(d.name, "Eventlog");
        EXPECT_EQ(d.no_of_events, 2);
        EXPECT_EQ(d.menu.id, e_menu_eventlog_config);
    }
    string_100_t name;
    // 17603 is still a valid id, so the call succeeds although no real menu has that number.
    EXPECT_EQ(Hmi_Eventlog_Menu_get_name(17603, name), 0);
    EXPECT_STREQ(name, "Invalid Eventlog");
    EXPECT_EQ(Hmi_Items_get_name(0, e_eventlog_menu_1, name), 0) << "through the registry";
    EXPECT_STREQ(name, "Eventlog");

    string_1000_t help;
    // An id below the range returns the error and also fills the page with a text that names the
    // function.
    EXPECT_EQ(Hmi_Eventlog_Menu_get_help_page(0, 17600, 0, help), 3);
    EXPECT_STREQ(help, "Error (Hmi_Eventlog_Menu_get_help_page)");
    EXPECT_EQ(Hmi_Help_Menu_get_page(0, e_eventlog_menu_1, 0, help), 0) << "the help menu asks this module";
    EXPECT_NE(std::strstr(help, "newest first"), nullptr);

    const struct {
        T_Hmi_item_id id;
        err_code_t rc;
        s16_t index;
    } cases[] = {{17600, 3, 1}, {17601, 0, 1}, {17603, 0, 3}, {17604, 3, 1}};
    // The index starts at -1, so the 1 expected for a rejected id must have been written by the
    // call: menu 1 is the fallback even when the result is 3.
    for (const auto& c : cases) {
        s16_t index = -1;
        EXPECT_EQ(eventlog_menu_get_index(c.id, &index), c.rc) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
    s16_t index = -1;
    // Event indexes count from 1 at 13001, so 13082 gives 82, the last one.
    EXPECT_EQ(event_get_index(13082, &index), 0);
    EXPECT_EQ(index, 82);
    EXPECT_EQ(event_get_index(13083, &index), 3);
}

} // namespace
