// Users, code entry and remote login over the real item tables, value stores, sessions and
// standard menus, and the session thread's own login blacklist.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "Hmi_Code_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_if.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;

namespace {

constexpr E_Hmi_Enum_value_id L0 = e_enum_val_user_level_0, L1 = e_enum_val_user_level_1,
                              L2 = e_enum_val_user_level_2, L3 = e_enum_val_user_level_3,
                              L4 = e_enum_val_user_level_4, L5 = e_enum_val_user_level_5;

// ---- The blacklist, per client address: the session thread's own ----------------------------

bool g_user_without_code = false;

// Failures counted for the session's address so far.
int failures(s16_t session) {
    // Derived from what is left: with five attempts and three remaining, two failures were
    // counted. The helper returns a value, so it can use EXPECT but not ASSERT.
    s16_t remaining = 0;
    EXPECT_EQ(Hmi_Session_get_remaining_login_attempts(session, &remaining), e_err_ok);
    return HMI_SESSION_LOGIN_ATTEMPTS - remaining;
}

// The session's address blocked as five failures block it.
void block(s16_t session) {
    // Only the last call's answer is checked. It has to report the block exactly when the limit is
    // reached.
    boolean_t blocked = FALSE;
    for (int i = 0; i < HMI_SESSION_LOGIN_ATTEMPTS; i++)
        Hmi_Session_login_failed(session, &blocked);
    ASSERT_EQ(blocked, TRUE);
}

// Sessions: 1 and 2 on the LAN from two addresses, 3 from the internet.
constexpr s16_t c_lan = 1, c_lan_other = 2, c_wan = 3;
constexpr const char* c_lan_ip = "192.0.2.10";

// Runs the real modules on a temporary directory of their own. The name contains the process id,
// which keeps parallel test processes apart. Tests within one process reuse the name, so SetUp
// removes leftovers before it creates the tree.
class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("login-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        // Set before the modules are initialised, so whatever they read from the variable leads
        // into this test's tree.
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        ASSERT_EQ(Hmi_Enum_init(), 0);
        Hmi_Code_init();
        Hmi_Text_init();
        dataserver_wait_saves();
        T_Hmi_Session_links l{};
        l.controller_type_available = [] { return TRUE; };
        // Passes reads through to the real enumeration store. With g_user_without_code set, the
        // five user selections read as e_enum_val_null with e_err_ok, so the session sees a
        // successful read that yields no user.
        l.get_enum_value = [](T_Hmi_item_id id, E_Hmi_Enum_value_id* p) {
            if (g_user_without_code && id >= e_enum_user_1 && id <= e_enum_user_5) {
                *p = e_enum_val_null;
                return e_err_ok;
            }
            return Hmi_Enum_get_value_id(id, p);
        };
        Hmi_Session_set_links(&l);
        Hmi_Session_init();
        ASSERT_EQ(Hmi_Session_start(c_lan, e_session_lan, c_lan_ip), 0);
        ASSERT_EQ(Hmi_Session_start(c_lan_other, e_session_lan, "192.0.2.20"), 0);
        ASSERT_EQ(Hmi_Session_start(c_wan, e_session_wan, "198.51.100.7"), 0);
        // Failures are counted per address and every test uses the same addresses, so the count
        // has to start from zero here.
        Hmi_Session_clear_blacklist();
        g_user_without_code = false;
    }
    void TearDown() override {
        Hmi_Session_set_links(nullptr);
        // Pending saves have to finish before the directory is deleted, or one could still write
        // into a tree that is being removed.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // An ASSERT in this and the other set_ helpers ends only the helper. The test itself goes on,
    // with the failure recorded.
    static void set_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id v) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, id, v), 0) << id << " := " << v;
    }
    static void set_text(T_Hmi_item_id id, const char* v) {
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Text_set_value(0, id, v, &popup), 0) << id;
    }
    static void set_code(T_Hmi_item_id id, const char* v) {
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Code_set_value(0, id, v, &popup), 0) << id;
    }
    // The destination is the menu the user was heading for. Code entry answers with it on success
    // and measures the user's level against it.
    static void set_dest(s16_t session, T_Hmi_item_id menu) {
        T_Hmi_item m{};
        ASSERT_EQ(Hmi_Items_get_item(menu, &m), 0);
        ASSERT_EQ(Hmi_Session_set_destination_menu(session, &m), 0);
    }
    // The session's own user selection and code input (by the slot it got, not by its id).
    static T_Hmi_item_id user_item(s16_t session) {
        T_Hmi_item item{};
        Hmi_Session_get_user_item(session, &item);
        return item.id;
    }
    static T_Hmi_item_id code_item(s16_t session) {
        T_Hmi_item item{};
        Hmi_Session_get_code_item(session, &item);
        return item.id;
    }
    // Code entry and remote login change different levels: entering a code raises the current
    // level, while a remote login sets the maximum the session can reach. max selects which of the
    // two is read.
    static E_Hmi_Enum_value_id level(s16_t session, bool max = false) {
        E_Hmi_Enum_value_id v{};
        if (max)
            Hmi_Session_get_max_user_level(session, &v);
        else
            Hmi_Session_get_current_user_level(session, &v);
        return v;
    }
    // Returns the id of the answer: the destination menu on success, a pop-up on a refusal, or
    // e_no_item if there is no user or session to check.
    static T_Hmi_item_id enter_code(s16_t session, const char* code, err_code_t* p_rc = nullptr) {
        T_Hmi_item answer{};
        err_code_t rc = Hmi_Access_Menu_validate(session, e_access_menu_1, code, &answer);
        if (p_rc)
            *p_rc = rc;
        return answer.id;
    }
    // Returns the pop-up's id. e_no_item stands for a successful login but also for an unknown
    // session, so a test that must tell them apart needs p_rc.
    static T_Hmi_item_id login(s16_t session, const char* name, const char* password, bool by_url = false,
                               err_code_t* p_rc = nullptr) {
        T_Hmi_item popup{};
        err_code_t rc = by_url ? Hmi_Login_Menu_check_url_input(session, name, password, &popup)
                               : Hmi_Login_Menu_check_input(session, name, password, &popup);
        if (p_rc)
            *p_rc = rc;
        return popup.id;
    }
    fs::path root;
};

// ---- Code entry ---------------------------------------------------------------------------

struct CodeRow {
    const char* label;
    E_Hmi_Enum_value_id user;
    const char* code;
    T_Hmi_item_id dest;
    // The level of the chosen user must lie between these two, or the code is not compared at all.
    E_Hmi_Enum_value_id required = L0, max = L5;
    // 0 when the destination is opened, 3 for each kind of refusal in the table.
    err_code_t rc;
    T_Hmi_item_id answer;      // the destination or a pop-up
    E_Hmi_Enum_value_id after; // current level after
    int failures;              // counted for the address
};

// Two checks follow each other. A matching code sets the level first, and only then is that level
// measured against the destination. So a right level-1 code in front of a level-2 menu leaves the
// session at level 1, shows e_popup_login_user_invalid and counts no failure. Only a code that was
// compared and did not match is counted.
TEST_F(LoginTest, CodeEntry) {
    // Named user 2 has level 2 and the code 2222; the level codes keep their defaults.
    const CodeRow rows[] = {
        {"right level-3 code opens a level-2 menu", e_enum_val_level_3_user, "6429", e_menu_config_t, L0, L5,
         0, e_menu_config_t, L3, 0},
        {"right level-1 code in front of a level-2 menu", e_enum_val_level_1_user, "3917", e_menu_config_t,
         L0, L5, 3, e_popup_login_user_invalid, L1, 0},
        {"named user of level 2 in front of a level-3 menu keeps level 2", e_enum_val_user_2, "2222",
         e_menu_service_menu, L0, L5, 3, e_popup_login_user_invalid, L2, 0},
        {"named user of level 2 at a level-2 menu", e_enum_val_user_2, "2222", e_menu_config_t, L0, L5, 0,
         e_menu_config_t, L2, 0},
        {"wrong code", e_enum_val_level_3_user, "6428", e_menu_config_t, L0, L5, 3, e_popup_wrong_code, L0,
         1},
        {"another user's code", e_enum_val_level_3_user, "3917", e_menu_config_t, L0, L5, 3,
         e_popup_wrong_code, L0, 1},
        {"code with a digit more", e_enum_val_level_3_user, "64290", e_menu_config_t, L0, L5, 3,
         e_popup_wrong_code, L0, 1},
        {"empty code", e_enum_val_level_3_user, "", e_menu_config_t, L0, L5, 3, e_popup_wrong_code, L0, 1},
        {"a user above the maximum level is not compared", e_enum_val_level_5_user, "4183", e_menu_config_t,
         L0, L3, 3, e_popup_login_user_invalid, L0, 0},
        {"a user below the required level is not compared", e_enum_val_level_1_user, "3917", e_menu_config_t,
         L2, L5, 3, e_popup_login_user_invalid, L0, 0},
    };
    set_enum(e_enum_user_level_2, L2);
    set_code(e_code_user_2, "2222");
    for (const CodeRow& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row starts with no failures and at level 0, so the expected counts and levels don't
        // depend on the order of the rows.
        Hmi_Session_clear_blacklist();
        ASSERT_EQ(Hmi_Session_set_current_user_level(c_lan, L0), 0);
        ASSERT_EQ(Hmi_Session_set_required_user_level(c_lan, r.required), 0);
        ASSERT_EQ(Hmi_Session_set_max_user_level(c_lan, r.max), 0);
        set_dest(c_lan, r.dest);
        set_enum(user_item(c_lan), r.user);
        err_code_t rc = 0;
        EXPECT_EQ(enter_code(c_lan, r.code, &rc), r.answer);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(level(c_lan), r.after);
        EXPECT_EQ(failures(c_lan), r.failures);
    }
}

// The event log credits a panel change to a user only once that user's code was entered.
TEST_F(LoginTest, LoggedInUserNeedsTheCode) {
    // The local panel's session, which SetUp does not start.
    constexpr s16_t c_panel = 0;
    ASSERT_EQ(Hmi_Session_start(c_panel, e_session_local, "127.0.0.1"), 0);
    set_enum(e_enum_user_level_2, L2);
    set_code(e_code_user_2, "2222");
    set_dest(c_panel, e_menu_config_t);
    // Starts at e_enum_val_null, which no check expects, so the call must have written the user.
    // It has to return 0 even for an unknown session, which gets the default user.
    auto credited = [](s16_t session) {
        E_Hmi_Enum_value_id v = e_enum_val_null;
        EXPECT_EQ(Hmi_Session_get_logged_in_user(session, &v), 0);
        return v;
    };
    set_enum(user_item(c_panel), e_enum_val_user_2);
    // Raising the level directly is not enough: the credit depends on an entered code and not on
    // the level reached.
    ASSERT_EQ(Hmi_Session_set_current_user_level(c_panel, L3), 0); // a level without a code
    EXPECT_EQ(credited(c_panel), e_enum_val_user_default) << "chosen, no code entered";
    ASSERT_EQ(Hmi_Session_set_current_user_level(c_panel, L0), 0);
    enter_code(c_panel, "2223");
    EXPECT_EQ(credited(c_panel), e_enum_val_user_default) << "wrong code";
    enter_code(c_panel, "2222");
    EXPECT_EQ(credited(c_panel), e_enum_val_user_2) << "right code";
    // The credit holds only while the selection matches the user whose code was entered. Choosing
    // user 1 suspends it, and going back to user 2 restores it without a new entry.
    set_enum(user_item(c_panel), e_enum_val_user_1);
    EXPECT_EQ(credited(c_panel), e_enum_val_user_default) << "another user chosen, no code";
    set_enum(user_item(c_panel), e_enum_val_user_2);
    EXPECT_EQ(credited(c_panel), e_enum_val_user_2) << "back to the user who entered the code";
    // Dropping to level 0 counts as logging out and ends the credit, although user 2 is still
    // selected.
    ASSERT_EQ(Hmi_Session_set_current_user_level(c_panel, L0), 0);
    EXPECT_EQ(credited(c_panel), e_enum_val_user_default) << "logged out";
    // A remote session is credited by its remote login, whatever its code entry holds.
    set_enum(user_item(c_lan), e_enum_val_user_1);
    EXPECT_EQ(credited(c_lan), e_enum_val_user_1) << "remote session";
    EXPECT_EQ(credited(77), e_enum_val_user_default) << "unknown session";
}

TEST_F(LoginTest, CodeEntryRefusals) {
    set_dest(c_lan, e_menu_config_t);
    set_enum(user_item(c_lan), e_enum_val_level_3_user);
    err_code_t rc = 0;

    // The block is checked before the code, so the right code gets the ban pop-up and the level
    // stays at 0.
    block(c_lan);
    EXPECT_EQ(enter_code(c_lan, "6429", &rc), e_popup_fail_to_ban) << "the right code from a blocked address";
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(level(c_lan), L0);

    // The block has to go first, since it would answer before the missing user is noticed.
    Hmi_Session_clear_blacklist();
    g_user_without_code = true;
    EXPECT_EQ(enter_code(c_lan, "6429", &rc), e_no_item) << "a chosen user without a code";
    EXPECT_EQ(rc, 3);
    g_user_without_code = false;

    // The fixture never starts session 4.
    EXPECT_EQ(enter_code(4, "6429", &rc), e_no_item) << "unknown session";
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(level(c_lan), L0);
}

// Guessing codes blocks the address after five failures, even when a known code is typed in
// between; another address is not affected.
TEST_F(LoginTest, CodeGuessesAreBlocked) {
    set_dest(c_lan, e_menu_config_t);
    set_enum(user_item(c_lan), e_enum_val_level_1_user);
    // Four failures, one short of the limit, so each of these still gets the ordinary wrong-code
    // pop-up.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(enter_code(c_lan, "0000"), e_popup_wrong_code) << i;
    // The answer is not checked: level 1 is too low for this destination, so a pop-up comes back
    // although the code was right. The level shows that it was accepted.
    enter_code(c_lan, "3917");
    EXPECT_EQ(level(c_lan), L1) << "the known code works";
    // The fifth failure in total, since the right code in between left the count at four. The
    // entry that reaches the limit already gets the ban pop-up.
    EXPECT_EQ(enter_code(c_lan, "0001"), e_popup_fail_to_ban) << "but does not forget the guesses";
    set_enum(user_item(c_lan), e_enum_val_level_5_user);
    EXPECT_EQ(enter_code(c_lan, "4183"), e_popup_fail_to_ban) << "even the right code is refused now";
    // The block refuses new entries but does not take away the level reached before it.
    EXPECT_EQ(level(c_lan), L1);

    set_dest(c_lan_other, e_menu_config_t);
    set_enum(user_item(c_lan_other), e_enum_val_level_5_user);
    EXPECT_EQ(enter_code(c_lan_other, "4183"), e_menu_config_t) << "another address";
    EXPECT_EQ(level(c_lan_other), L5);
}

// ---- Selectable users and levels ---------------------------------------------------------

struct MaskRow {
    const char* label;
    E_Hmi_Enum_value_id required, max;
    // Some menus narrow the choice further: the menu for level codes and the one for a named
    // user's own access leave out certain named users.
    T_Hmi_item_id dest;
    E_Hmi_Enum_value_id named[5]; // levels of named users 1-5
    E_Hmi_Enum_value_id current;
    // Bits 0 to 4 stand for the users of levels 1 to 5, bits 5 to 9 for named users 1 to 5. Named
    // user 2 is therefore 0x40.
    b32_t mask;
    // The selection after the call. A user who is no longer offered is replaced by the level user
    // of the lowest permitted level, or by e_enum_val_null if nobody is offered.
    E_Hmi_Enum_value_id shown;
};

// In user 3's menu with required level 2 and named levels 2, 3, 2, 1, 4, the level users 2 to 5
// give 0x1E. User 1 sits exactly at the required level and is left out, user 2 is above it (0x40),
// user 3 stays as the menu's own user (0x80), user 4 is too low and user 5 gives 0x200.
TEST_F(LoginTest, EnableMask) {
    const MaskRow rows[] = {
        {"any menu: every user",
         L0,
         L5,
         e_menu_config_t,
         {L1, L1, L1, L1, L1},
         e_enum_val_user_3,
         0x3FF,
         e_enum_val_user_3},
        {"between required and maximum",
         L2,
         L3,
         e_menu_config_t,
         {L1, L2, L3, L4, L3},
         e_enum_val_user_3,
         0x6 | 0x40 | 0x80 | 0x200,
         e_enum_val_user_3},
        {"level codes menu: no named user of level 1",
         L0,
         L5,
         e_menu_local_access_standard,
         {L1, L2, L1, L3, L1},
         e_enum_val_user_1,
         0x1F | 0x40 | 0x100,
         e_enum_val_level_1_user},
        {"user 3's menu: named users at the required level only user 3",
         L2,
         L5,
         e_menu_local_access_user_3,
         {L2, L3, L2, L1, L4},
         e_enum_val_user_3,
         0x1E | 0x40 | 0x80 | 0x200,
         e_enum_val_user_3},
        {"user 3's menu: user 1 at the required level falls back",
         L2,
         L5,
         e_menu_local_access_user_3,
         {L2, L3, L2, L1, L4},
         e_enum_val_user_1,
         0x1E | 0x40 | 0x80 | 0x200,
         e_enum_val_level_2_user},
        {"nobody", L5, L4, e_menu_config_t, {L1, L1, L1, L1, L1}, e_enum_val_user_1, 0, e_enum_val_null},
    };
    const T_Hmi_item_id level_items[5] = {e_enum_user_level_1, e_enum_user_level_2, e_enum_user_level_3,
                                          e_enum_user_level_4, e_enum_user_level_5};
    for (const MaskRow& r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(Hmi_Session_set_required_user_level(c_lan, r.required), 0);
        ASSERT_EQ(Hmi_Session_set_max_user_level(c_lan, r.max), 0);
        set_dest(c_lan, r.dest);
        for (int i = 0; i < 5; i++)
            set_enum(level_items[i], r.named[i]);
        // The selection is written after the limits and the named users' levels, so the call below
        // starts from exactly the user in the row, permitted or not.
        set_enum(user_item(c_lan), r.current);
        b32_t mask = 0;
        E_Hmi_Enum_value_id shown{};
        // An empty choice is not an error: the "nobody" row, whose required level 5 is above its
        // maximum of 4, also returns 0.
        EXPECT_EQ(Hmi_User_get_enable_mask(c_lan, &mask, &shown), 0);
        EXPECT_EQ(mask, r.mask);
        EXPECT_EQ(shown, r.shown);
        // The user enumeration offers the same choice.
        T_Hmi_Enum_descriptor d{};
        // The mask is also reached through the enumeration's descriptor, and both ways must agree
        // or the list would offer users that code entry then refuses.
        Hmi_Enum_get_descriptor(c_lan, user_item(c_lan), &d);
        EXPECT_EQ(d.enable_mask, r.mask);
    }
}

TEST_F(LoginTest, LevelsToHandOut) {
    const struct {
        E_Hmi_Enum_value_id current;
        // from_1 has one bit per level from 1 up, so level 3 gives 0x7. from_0 sets two bits more,
        // so level 3 gives 0x1F and even level 0 gives 0x3.
        b32_t from_1, from_0;
    } rows[] = {{L0, 0x0, 0x3}, {L1, 0x1, 0x7}, {L3, 0x7, 0x1F}, {L5, 0x1F, 0x7F}};
    // Codes switched off open every level up to the session's maximum, and no further.
    ASSERT_EQ(Hmi_Session_set_max_user_level(c_lan, L3), 0);
    b32_t open = 0;
    // Relies on code entry being off by default. The maximum of 3 then takes the place of the
    // current level and gives the same 0x1F as level 3 in the table.
    EXPECT_EQ(Hmi_User_get_enable_mask_from_0_up_to_current_level(c_lan, &open), 0);
    EXPECT_EQ(open, 0x1Fu);
    ASSERT_EQ(Hmi_Session_set_max_user_level(c_lan, L5), 0);
    // From here on the current level decides, and the maximum is back at 5 so that it limits none
    // of the rows.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_code_active, e_enum_val_active), 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.current);
        ASSERT_EQ(Hmi_Session_set_current_user_level(c_lan, r.current), 0);
        b32_t from_1 = 0, from_0 = 0;
        EXPECT_EQ(Hmi_User_get_enable_mask_from_1_up_to_current_level(c_lan, &from_1), 0);
        EXPECT_EQ(Hmi_User_get_enable_mask_from_0_up_to_current_level(c_lan, &from_0), 0);
        EXPECT_EQ(from_1, r.from_1);
        EXPECT_EQ(from_0, r.from_0);
        T_Hmi_Enum_descriptor d{};
        // The level of a remote user is chosen from the same mask, so nobody can hand out a level
        // above their own.
        Hmi_Enum_get_descriptor(c_lan, e_enum_remote_user_2_level, &d);
        EXPECT_EQ(d.enable_mask, r.from_0) << "a remote user's level";
    }
}

// ---- Visibility of the level codes --------------------------------------------------------

TEST_F(LoginTest, LevelCodeVisibility) {
    // Bit c-1: the code of level c is shown.
    const struct {
        // With a level user selected, the codes up to and including the current level are shown:
        // level 3 gives 0x07. With a named user selected, only the codes below the current level
        // are: level 3 gives 0x03 and level 1 none.
        E_Hmi_Enum_value_id user, current;
        unsigned visible;
    } rows[] = {
        {e_enum_val_level_3_user, L0, 0x00}, {e_enum_val_level_3_user, L1, 0x01},
        {e_enum_val_level_3_user, L3, 0x07}, {e_enum_val_level_3_user, L5, 0x1F},
        {e_enum_val_user_2, L0, 0x00},       {e_enum_val_user_2, L1, 0x00},
        {e_enum_val_user_2, L3, 0x03},       {e_enum_val_user_2, L5, 0x0F},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.user) + " at " + std::to_string(r.current));
        set_enum(user_item(c_lan), r.user);
        ASSERT_EQ(Hmi_Session_set_current_user_level(c_lan, r.current), 0);
        unsigned visible = 0;
        for (int c = 0; c < 5; c++) {
            boolean_t valid = FALSE;
            // Counts on the five level codes having consecutive ids that start at e_code_level_1.
            EXPECT_EQ(Hmi_Code_check_validity(c_lan, static_cast<T_Hmi_item_id>(e_code_level_1 + c), &valid),
                      0);
            visible |= valid ? 1u << c : 0u;
        }
        EXPECT_EQ(visible, r.visible);
    }
    // Asked directly, the function answers FALSE for a session or an item it can't judge.
    EXPECT_FALSE(Hmi_User_level_code_visible(4, e_code_level_1)) << "unknown session";
    EXPECT_FALSE(Hmi_User_level_code_visible(c_lan, e_code_user_1)) << "not a level code";
}

// ---- Remote login -----------------------------------------------------------------------

struct LoginRow {
    const char* label;
    s16_t session;
    const char* name;
    const char* password;
    // Chooses between the login form and the login by address, which has a password and a switch
    // of its own for each remote user.
    bool by_url;
    err_code_t rc;
    T_Hmi_item_id popup;
    // A login sets the session's maximum to the remote user's level. A refused one leaves it at
    // the 5 set before each row.
    E_Hmi_Enum_value_id max; // after
    // The user the session is tied to, or e_text_invalid as long as nobody has logged in.
    T_Hmi_item_id remote_user;
};

TEST_F(LoginTest, RemoteLogin) {
    // Remote user 1: level 3, address login active with its own password. Remote user 2: level
    // inactive. Remote user 4: level 2, address login off. Remote user 5: address login on, no
    // address password.
    set_enum(e_enum_remote_user_1_level, L3);
    set_enum(e_enum_url_login_active_1, e_enum_val_active);
    set_text(e_text_url_password_1, "link2pool");
    set_enum(e_enum_remote_user_4_level, L2);
    set_enum(e_enum_remote_user_5_level, L1);
    // User 5 has the switch on but no password stored. An empty input equals what is stored, and
    // the login must be refused all the same.
    set_enum(e_enum_url_login_active_5, e_enum_val_active);
    // User 4 gets a password while the address login stays off, so the refusal in that row comes
    // from the switch and not from a wrong password.
    set_text(e_text_url_password_4, "link4pool");
    const LoginRow rows[] = {
        {"right name and password", c_lan, "user1", "kqzt1", false, 0, e_no_item, L3, e_text_remote_user_1},
        {"from the internet", c_wan, "user1", "kqzt1", false, 0, e_no_item, L3, e_text_remote_user_1},
        {"second user", c_lan, "user4", "kqzt4", false, 0, e_no_item, L2, e_text_remote_user_4},
        {"wrong name", c_lan, "user9", "kqzt1", false, 3, e_popup_remote_login_failed, L5, e_text_invalid},
        {"name in other case", c_lan, "User1", "kqzt1", false, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
        {"wrong password", c_lan, "user1", "kqzt4", false, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
        {"password with a blank", c_lan, "user1", "kqzt1 ", false, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
        {"inactive level", c_lan, "user2", "kqzt2", false, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
        {"remote user 6 has no login", c_lan, "user6", "kqzt6", false, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
        {"empty name", c_lan, "", "kqzt1", false, 3, e_popup_remote_login_failed, L5, e_text_invalid},
        {"empty password", c_lan, "user1", "", false, 3, e_popup_remote_login_failed, L5, e_text_invalid},
        {"by address", c_lan, "user1", "link2pool", true, 0, e_no_item, L3, e_text_remote_user_1},
        {"by address with the login password", c_lan, "user1", "kqzt1", true, 3, e_popup_remote_login_failed,
         L5, e_text_invalid},
        {"by address from the internet", c_wan, "user1", "link2pool", true, 3, e_popup_remote_login_failed,
         L5, e_text_invalid},
        {"by address while it is off", c_lan, "user4", "link4pool", true, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
        {"by address with no address password", c_lan, "user5", "", true, 3, e_popup_remote_login_failed, L5,
         e_text_invalid},
    };
    for (const LoginRow& r : rows) {
        SCOPED_TRACE(r.label);
        Hmi_Session_clear_blacklist();
        boolean_t blocked = FALSE;
        Hmi_Session_login_failed(r.session, &blocked); // one failure before: a login keeps it
        // Earlier rows may have left a level and a user in the same session, so both are reset.
        // Otherwise a refused login could appear to have changed something.
        ASSERT_EQ(Hmi_Session_set_max_user_level(r.session, L5), 0);
        ASSERT_EQ(Hmi_Session_set_remote_username_id(r.session, e_text_invalid), 0);
        err_code_t rc = 0;
        // Wrong name, wrong password and inactive level all lead to the same pop-up, so the answer
        // does not tell which of them was the reason.
        EXPECT_EQ(login(r.session, r.name, r.password, r.by_url, &rc), r.popup);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(level(r.session, true), r.max);
        T_Hmi_item_id remote = 0;
        Hmi_Session_get_remote_username_id(r.session, &remote);
        EXPECT_EQ(remote, r.remote_user);
        EXPECT_EQ(failures(r.session), r.rc == 0 ? 1 : 2) << "kept by a login, else counted";
    }
    err_code_t rc = 0;
    // e_no_item is also the answer to a successful login, so here the return code is what shows
    // the refusal.
    EXPECT_EQ(login(4, "user1", "kqzt1", false, &rc), e_no_item) << "unknown session";
    EXPECT_EQ(rc, 3);
}

// Five failures block the address: then even the right password is refused, an inactive user's
// right password does not reset the count, and another address still logs in.
TEST_F(LoginTest, RemoteGuessesAreBlocked) {
    set_enum(e_enum_remote_user_1_level, L3);
    EXPECT_EQ(login(c_lan, "user1", "guess1"), e_popup_remote_login_failed);
    EXPECT_EQ(login(c_lan, "user1", "guess2"), e_popup_remote_login_failed);
    // The password is right but the user's level is inactive, so this counts as the third failure.
    EXPECT_EQ(login(c_lan, "user2", "kqzt2"), e_popup_remote_login_failed) << "inactive user";
    EXPECT_EQ(failures(c_lan), 3);
    EXPECT_EQ(login(c_lan, "user1", "guess3"), e_popup_remote_login_failed);
    // The fifth failure, and the first to be answered with the ban pop-up.
    EXPECT_EQ(login(c_lan, "user1", "guess4"), e_popup_fail_to_ban);
    EXPECT_EQ(login(c_lan, "user1", "kqzt1"), e_popup_fail_to_ban) << "right password while blocked";
    // The refused login with the right password neither clears the count nor moves it past the
    // limit.
    EXPECT_EQ(failures(c_lan), HMI_SESSION_LOGIN_ATTEMPTS) << "not forgotten";
    EXPECT_EQ(level(c_lan, true), L5) << "nothing changed";
    EXPECT_EQ(login(c_lan_other, "user1", "kqzt1"), e_no_item) << "another address";
    EXPECT_EQ(level(c_lan_other, true), L3);
}

// A right password between guesses wipes nothing, so one valid low account cannot be used to
// guess on for ever.
TEST_F(LoginTest, SuccessfulLoginKeepsFailures) {
    set_enum(e_enum_remote_user_1_level, L1);
    // Three failures stay below the limit, so the login that follows is still accepted and the
    // count can be read afterwards.
    for (int i = 0; i < 3; i++)
        login(c_lan, "user1", "wrong");
    EXPECT_EQ(login(c_lan, "user1", "kqzt1"), e_no_item);
    EXPECT_EQ(failures(c_lan), 3);
}

// ---- Users' names and the menus as items -------------------------------------------------

TEST_F(LoginTest, UserNames) {
    // A displayed name is put together from the stored name and the user's present level. With
    // these two settings user 3 becomes "Technician (Level 4)", while user 1 keeps its defaults.
    set_enum(e_enum_user_level_3, L4);
    set_text(e_text_local_user_3, "Technician");
    const struct {
        E_Hmi_Enum_value_id user;
        const char* name;
    } rows[] = {
        {e_enum_val_level_2_user, "Customer (Level 2)"},
        {e_enum_val_user_3, "Technician (Level 4)"},
        {e_enum_val_user_1, "user1 (Level 1)"},
        {e_enum_val_null, "Customer (Level 1)"}, // an unknown user counts as the first
    };
    for (const auto& r : rows) {
        string_100_t name = {};
        EXPECT_EQ(Hmi_User_get_name(r.user, name), 0);
        EXPECT_STREQ(name, r.name);
    }
    string_100_t option = {};
    // The enumeration's own name lookup has to come to the same text, or a list would show a user
    // differently from the rest of the interface.
    Hmi_Enum_value_get_name(e_enum_val_user_3, option);
    EXPECT_STREQ(option, "Technician (Level 4)") << "the user enumeration shows the same";
    E_Hmi_Enum_value_id l{};
    EXPECT_EQ(Hmi_User_get_level(e_enum_val_user_3, &l), 0);
    EXPECT_EQ(l, L4);
}

TEST_F(LoginTest, AccessMenuDescriptor) {
    // The required level is 2 but the selected user has level 1, so building the descriptor has to
    // replace the selection.
    ASSERT_EQ(Hmi_Session_set_required_user_level(c_lan, L2), 0);
    set_dest(c_lan, e_menu_config_t);
    set_enum(user_item(c_lan), e_enum_val_level_1_user);
    T_Hmi_Access_Menu_descriptor d{};
    // Asked for with id 17499, the descriptor still describes e_access_menu_1.
    EXPECT_EQ(Hmi_Access_Menu_get_descriptor(c_lan, 17499, &d), 0);
    EXPECT_EQ(d.this_.id, e_access_menu_1);
    EXPECT_EQ(d.this_.type, e_item_type_access_menu);
    // The title names the level user of the required level as the lowest one that may enter.
    EXPECT_STREQ(d.name, "User Login - Customer (Level 2) or higher");
    EXPECT_EQ(d.username.id, user_item(c_lan));
    EXPECT_EQ(d.code.id, code_item(c_lan));
    E_Hmi_Enum_value_id user{};
    // Reading the descriptor changes the session: the replacement is stored as the new selection
    // and not only shown.
    Hmi_Session_get_user(c_lan, &user);
    EXPECT_EQ(user, e_enum_val_level_2_user) << "a user below the required level is replaced";

    string_100_t name = {};
    // Goes through the item registry, which has to reach the same text as the descriptor, with
    // this session's required level in it.
    EXPECT_EQ(Hmi_Items_get_name(c_lan, e_access_menu_1, name), 0);
    EXPECT_STREQ(name, "User Login - Customer (Level 2) or higher");
    const struct {
        T_Hmi_item_id id;
        bool valid;
    } validity[] = {{e_access_menu_1, true},
                    {e_access_menu_template, false},
                    {e_login_menu_1, true},
                    {e_login_menu_invalid, false}};
    for (const auto& v : validity) {
        // Starts at TRUE, so the two rows that expect FALSE prove that an answer was written.
        boolean_t valid = TRUE;
        EXPECT_EQ(Hmi_Items_check_validity(c_lan, v.id, &valid), 0) << v.id;
        EXPECT_EQ(valid == TRUE, v.valid) << v.id;
    }
}

TEST_F(LoginTest, LoginMenuDescriptor) {
    T_Hmi_Login_Menu_descriptor d{};
    // Asked for with e_login_menu_max, the descriptor comes back as e_login_menu_1.
    EXPECT_EQ(Hmi_Login_Menu_get_descriptor(c_lan, e_login_menu_max, &d), 0);
    EXPECT_EQ(d.this_.id, e_login_menu_1);
    EXPECT_STREQ(d.name, "User Login (remote access)");
    EXPECT_STREQ(d.username_label, "User name");
    EXPECT_STREQ(d.password_label, "Password");
    // The password input and the stored address passwords must be marked as hidden, so that
    // whatever displays them can mask the value.
    for (T_Hmi_item_id id : {e_text_remote_password_input, e_text_url_password_1, e_text_url_password_5}) {
        T_Hmi_Text_descriptor t{};
        ASSERT_EQ(Hmi_Text_get_descriptor(id, &t), 0);
        EXPECT_EQ(t.hide_value, TRUE) << id << " is a secret";
    }
    string_1000_t help = {};
    // There is no help page for this menu. The call fails with 3 but still fills the buffer with a
    // readable error text.
    EXPECT_EQ(Hmi_Login_Menu_get_help_page(c_lan, 17300, 0, help), 3);
    EXPECT_STREQ(help, "Error (Hmi_Login_Menu_get_help_page)");
}

} // namespace
