// Pop-ups, menu sequences and function buttons against the generated tables: the data every
// raised pop-up needs, the button rules with recorded actions, the bounded live additions, the
// sequence lists and levels, and the button captions.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_Function_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Network_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "Hmi_Popup_Menu_tables.h"
#include "Hmi_Session_if.h"
#include "Hmi_Session_thread_if.h"
#include "Hmi_Text_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "email_if.h"
#include "library_copy.h"
#include "pump_if.h"
#include "switchout_if.h"
#include "syscfg_if.h"
#include "webportal_if.h"

namespace {

// ---- Link-time doubles ----------------------------------------------------------------
// While a Popup test runs (scripted), the session model, the language, the twins, the address
// and the mail error answer from the values below; otherwise the library's real ones. The
// acting buttons' actions are always recorded instead of run.

bool g_scripted = false;
// Read by the twin lookup below: while it is set, ids in that lookup's short table come back as
// their bromine twins.
bool g_bromine = false;
T_Hmi_item_id g_current = e_no_item; // the page the session model shows
// The answer to every level question while scripted, whatever the session or menu. Clearing it
// stands for a session whose level is too low.
bool g_level = true;
s16_t g_attempts = 5;
std::string g_address = "192.168.1.20";
std::string g_mail_error;
T_Hmi_item_id g_login_menu = e_login_menu_1;
// Actions in the order they were called, one text for each call. Tests compare the whole vector,
// so a missing, extra or repeated action fails as well as a wrong one.
std::vector<std::string> g_calls;
std::set<T_Hmi_item_id> g_allowed;

// Reports success, so the code under test goes on as if the action had worked and its request can
// be checked as well.
err_code_t record(const std::string& what) {
    g_calls.push_back(what);
    return e_err_ok;
}

T_Hmi_item menu_item(T_Hmi_item_id id, E_Hmi_item_type type) {
    return {id, type, e_param_class_no_parameter, 0};
}

} // namespace

// The doubles stand outside the unnamed namespace because they need external linkage to take the
// place of the library's functions. Each keeps the real function in a static, looked up on the
// first call, and forwards to it unless a Popup test is running. Language 0 is the one the
// expected texts are written in.
err_code_t Hmi_Local_get_language(u16_t* p) {
    static auto* real = library_copy(&Hmi_Local_get_language);
    if (!g_scripted)
        return real(p);
    *p = 0;
    return e_err_ok;
}
err_code_t config_cl_id_to_br_id(T_Hmi_item_id id, T_Hmi_item_id* p) {
    static auto* real = library_copy(&config_cl_id_to_br_id);
    if (!g_scripted)
        return real(id, p);
    // Just the twins these tests ask for. An id that is not listed comes back unchanged even on a
    // bromine device, so other pop-ups keep their own texts.
    static const std::map<T_Hmi_item_id, T_Hmi_item_id> twins = {
        {e_popup_cl_cal_error_one_point, e_popup_br_cal_error_one_point},
        {e_popup_cl_wizard, e_popup_br_wizard},
        {e_sequence_cal_cl_1, e_sequence_cal_br_1}};
    auto it = twins.find(id);
    *p = g_bromine && it != twins.end() ? it->second : id;
    return e_err_ok;
}
err_code_t Hmi_Session_get_remaining_login_attempts(s16_t session, s16_t* p) {
    static auto* real = library_copy(&Hmi_Session_get_remaining_login_attempts);
    if (!g_scripted)
        return real(session, p);
    *p = g_attempts;
    return e_err_ok;
}
err_code_t Hmi_Text_get_value(T_Hmi_item_id id, c8_t* p) {
    static auto* real = library_copy(&Hmi_Text_get_value);
    // Other text items go to the real function even while scripted; the address alone is replaced.
    if (!g_scripted || id != e_text_ip_address)
        return real(id, p);
    // The pointer carries no length, so the copy is bounded by the size of the field type the
    // caller is expected to pass.
    Basetypes_copy_text(p, sizeof(string_100_t), g_address.c_str());
    return e_err_ok;
}
err_code_t email_get_error(c8_t* p) {
    static auto* real = library_copy(&email_get_error);
    if (!g_scripted)
        return real(p);
    Basetypes_copy_text(p, sizeof(string_500_t), g_mail_error.c_str());
    return e_err_ok;
}
// The type follows the id: anything but the first login menu is handed out as a pop-up. That lets
// a test make the ban pop-up the login page by setting one variable.
err_code_t Hmi_get_login_menu(s16_t session, T_Hmi_item* p) {
    static auto* real = library_copy(&Hmi_get_login_menu);
    if (!g_scripted)
        return real(session, p);
    *p = menu_item(g_login_menu,
                   g_login_menu == e_login_menu_1 ? e_item_type_login_menu : e_item_type_popup_menu);
    return e_err_ok;
}
err_code_t Hmi_get_root_menu(s16_t session, T_Hmi_item* p) {
    static auto* real = library_copy(&Hmi_get_root_menu);
    if (!g_scripted)
        return real(session, p);
    *p = menu_item(e_icon_menu_bk_br, e_item_type_icon_menu);
    return e_err_ok;
}
// A fixed destination, so an OK that enters or asks again can be recognised in the button rules by
// a transition to e_menu_out1.
err_code_t Hmi_Session_get_destination_menu(s16_t session, T_Hmi_item* p) {
    static auto* real = library_copy(&Hmi_Session_get_destination_menu);
    if (!g_scripted)
        return real(session, p);
    *p = menu_item(e_menu_out1, e_item_type_standard_menu);
    return e_err_ok;
}
// The session number is ignored and the type is a pop-up even for e_no_item, so the tests steer
// this answer through the id alone. Separate sessions are covered by PopupSession, which uses the
// real model.
err_code_t Hmi_Session_get_current_menu(s16_t session, T_Hmi_item* p) {
    static auto* real = library_copy(&Hmi_Session_get_current_menu);
    if (!g_scripted)
        return real(session, p);
    *p = menu_item(g_current, e_item_type_popup_menu);
    return e_err_ok;
}
boolean_t Hmi_Session_has_level_of(s16_t session, T_Hmi_item_id menu) {
    static auto* real = library_copy(&Hmi_Session_has_level_of);
    if (!g_scripted)
        return real(session, menu);
    return g_level ? TRUE : FALSE;
}
err_code_t Hmi_Session_allow_popup(s16_t session, T_Hmi_item_id popup) {
    static auto* real = library_copy(&Hmi_Session_allow_popup);
    if (!g_scripted)
        return real(session, popup);
    g_allowed.insert(popup);
    return e_err_ok;
}
// From here on the doubles have no forwarding branch: the action is recorded in every fixture,
// including those working with the real session model. The four output buffers are left as they
// were.
err_code_t network_get_auto_ip_config(c8_t*, c8_t*, c8_t*, c8_t*) {
    return record("network wizard");
}
// The flag becomes part of the recorded text. The overwrite button expects plain "copy", so a call
// with the upload flag set would fail that row.
err_code_t syscfg_copy(boolean_t after_upload) {
    return record(after_upload ? "copy after upload" : "copy");
}
err_code_t syscfg_delete() {
    return record("delete");
}
err_code_t pump_reset_safety() {
    return record("pump reset");
}
// The pop-up id is recorded with the action, which shows that the button passed on its own pop-up:
// output 1 gives "output reset 12627" and output 6 "output reset 12644".
err_code_t switchout_reset_safety(T_Hmi_item_id popup) {
    return record("output reset " + std::to_string(popup));
}
err_code_t webportal_delete() {
    return record("portal delete");
}

namespace {

class Popup : public ::testing::Test {
  protected:
    // The scripted values are globals and outlive a test, so each one is set back here; otherwise
    // a test that lowers the level or picks another login menu would change the result of the
    // next.
    void SetUp() override {
        g_scripted = true;
        g_bromine = false;
        g_current = e_no_item;
        g_level = true;
        g_login_menu = e_login_menu_1;
        g_attempts = 5;
        g_address = "192.168.1.20";
        g_mail_error.clear();
        g_calls.clear();
        g_allowed.clear();
    }
    // Hands the session model, the language and the other forwarding doubles back to the library
    // for the fixtures that need the real ones.
    void TearDown() override { g_scripted = false; }

    // Asks on behalf of session 1. A failed call is reported but the descriptor is still returned,
    // so this helper suits ids that are known to be valid.
    static T_Hmi_Popup_Menu_descriptor descriptor(T_Hmi_item_id id) {
        T_Hmi_Popup_Menu_descriptor d;
        EXPECT_EQ(Hmi_Popup_Menu_get_descriptor(1, id, &d), e_err_ok);
        return d;
    }
};

// Walks the text from lead byte to lead byte. The top bits give the length: 0xC3 shifted right by
// 5 is 6, so two bytes; 0xE2 shifted by 4 is 14, so three. A stray 0xA4 matches no pattern and
// fails.
bool valid_utf8(const char* s) {
    for (size_t i = 0; s[i];) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0)
            return false;
        for (size_t k = 1; k < n; ++k) {
            // A text that ends inside a character is caught here as well: the terminator is no
            // continuation byte, so the loop stops there and does not read past the end.
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

// ---- Data of the generated tables ------------------------------------------------------------

// Every pop-up the controller can raise has a headline, a text and a consistent button list of
// function buttons.
TEST_F(Popup, EveryRaisablePopupHasHeadlineTextAndButtons) {
    // Both ends belong to the range; the neighbours 12500 and 12653 are the ones
    // UnknownIdentifiers expects to be refused.
    for (T_Hmi_item_id id = 12501; id <= 12652; ++id) {
        SCOPED_TRACE(id);
        T_Hmi_item item;
        ASSERT_EQ(Hmi_Items_get_item(id, &item), e_err_ok);
        EXPECT_EQ(item.type, e_item_type_popup_menu);
        const T_Hmi_Popup_Menu_descriptor d = descriptor(id);
        EXPECT_NE(d.headline[0], '\0');
        EXPECT_NE(d.html[0], '\0');
        ASSERT_LE(d.no_of_functions, c_Popup_Menu_functions);
        // Runs over every slot of the array, not just the used ones, so an id left behind after
        // the last button is noticed.
        for (u16_t k = 0; k < c_Popup_Menu_functions; ++k) {
            if (k < d.no_of_functions) {
                EXPECT_GE(d.function[k].id, 15001);
                EXPECT_LE(d.function[k].id, 15092);
                EXPECT_EQ(d.function[k].type, e_item_type_menu_function);
            } else {
                EXPECT_EQ(d.function[k].id, e_no_item);
            }
        }
        EXPECT_EQ(d.this_.id, id);
        EXPECT_EQ(d.removable, TRUE);
    }
}

TEST_F(Popup, TypesAndButtonsAsTheRulesNeedThem) {
    struct Case {
        T_Hmi_item_id id;
        E_Popup_type type;
        std::vector<T_Hmi_item_id> buttons;
    } cases[] = {
        {e_popup_ph_wizard, e_popup_type_entry, {e_f_ok}},
        {e_popup_safety_out_active, e_popup_type_entry, {e_f_cancel, e_f_ok}},
        {e_popup_no_web_access, e_popup_type_no_access, {e_f_ok}},
        {e_popup_test_email_subject, e_popup_type_no_access, {}},
        {e_popup_ip_wizard, e_popup_type_standard, {e_f_cancel, e_f_start}},
        {e_popup_plan_service, e_popup_type_standard, {e_f_cancel, e_f_replan_service}},
        {e_popup_background_image_error, e_popup_type_standard, {e_f_cancel}},
        {e_popup_sys_config_delete, e_popup_type_standard, {e_f_cancel, e_f_ok}},
        {e_popup_loading_database, e_popup_type_standard, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        E_Popup_type type = e_popup_type_no_access;
        EXPECT_EQ(Hmi_Popup_Menu_get_type(c.id, &type), e_err_ok);
        EXPECT_EQ(type, c.type);
        const T_Hmi_Popup_Menu_descriptor d = descriptor(c.id);
        // The counts must agree before the buttons are compared by position. The order matters:
        // cancel comes before OK in the pop-ups that have both.
        ASSERT_EQ(d.no_of_functions, c.buttons.size());
        for (size_t k = 0; k < c.buttons.size(); ++k)
            EXPECT_EQ(d.function[k].id, c.buttons[k]);
    }
    // The start value differs from the expected one, so the test sees that an unknown id still
    // gets the standard type written next to the range error.
    E_Popup_type type = e_popup_type_entry;
    EXPECT_EQ(Hmi_Popup_Menu_get_type(12500, &type), e_err_range);
    EXPECT_EQ(type, e_popup_type_standard);
    EXPECT_STREQ(descriptor(e_popup_new_test).icon, "popup_icon.png");
    EXPECT_STREQ(descriptor(e_popup_ph_wizard).icon, "");
}

// A bromine device shows the twin's texts, but keeps the buttons of the pop-up it was asked for.
TEST_F(Popup, BromineTwinTextsOwnButtons) {
    string_100_t cl, br;
    // The first name is read before the device becomes a bromine one. The same id is then asked
    // again, so a difference between the two can come from the twin alone.
    Hmi_Popup_Menu_get_name(e_popup_cl_cal_error_one_point, cl);
    g_bromine = true;
    Hmi_Popup_Menu_get_name(e_popup_cl_cal_error_one_point, br);
    EXPECT_STRNE(cl, br);
    EXPECT_NE(std::string(br).find("Bromine"), std::string::npos);
    const T_Hmi_Popup_Menu_descriptor d = descriptor(e_popup_cl_wizard);
    // Headline and identity come from different rows: the text is the twin's, while the descriptor
    // keeps the id it was asked for.
    EXPECT_EQ(d.this_.id, e_popup_cl_wizard);
    EXPECT_NE(std::string(d.headline).find("Bromine"), std::string::npos);
    EXPECT_EQ(d.function[0].id, e_f_ok);
}

TEST_F(Popup, UnknownIdentifiers) {
    string_100_t first, name;
    // Names have a fallback: an unknown id gets the headline of this pop-up with e_err_ok, whereas
    // the descriptor and the button call answer e_err_range for the same id.
    Hmi_Popup_Menu_get_name(e_popup_value_too_small, first);
    // One id just below the range, one just above it and one from a quite different group of
    // items.
    for (T_Hmi_item_id id : {static_cast<T_Hmi_item_id>(12500), static_cast<T_Hmi_item_id>(12653),
                             static_cast<T_Hmi_item_id>(1003)}) {
        EXPECT_EQ(Hmi_Popup_Menu_get_name(id, name), e_err_ok);
        EXPECT_STREQ(name, first);
        T_Hmi_Popup_Menu_descriptor d;
        EXPECT_EQ(Hmi_Popup_Menu_get_descriptor(1, id, &d), e_err_range);
        // Even a refused call leaves usable outputs: no buttons to draw here, and a request that
        // does nothing below. Both variables are declared without an initial value, so the calls
        // have to fill them.
        EXPECT_EQ(d.no_of_functions, 0);
        T_Hmi_request r;
        EXPECT_EQ(Hmi_Popup_Menu_call_function(1, id, e_f_ok, &r), e_err_range);
        EXPECT_EQ(r.type, e_request_do_nothing);
    }
    // The registry names a pop-up by its headline.
    EXPECT_EQ(Hmi_Items_get_name(1, e_popup_wrong_code, name), e_err_ok);
    EXPECT_STREQ(name, "Incorrect Access Code");
}

// ---- Live additions ----------------------------------------------------------------------------

TEST_F(Popup, LoginAttemptsAppended) {
    // A single remaining attempt has its own wording, while larger counts replace a '#' in the
    // text. With 3 the result reads "3 attempts remain" and no mark is left over.
    g_attempts = 1;
    std::string one = descriptor(e_popup_remote_login_failed).html;
    EXPECT_NE(one.find("One attempt remains"), std::string::npos);
    g_attempts = 3;
    std::string three = descriptor(e_popup_remote_login_failed).html;
    EXPECT_NE(three.find("3 attempts remain"), std::string::npos);
    EXPECT_EQ(three.find('#'), std::string::npos);
    // Finding the sentence at position 0 is a starts-with check: the pop-up's own text stays in
    // front and the attempts follow it.
    EXPECT_EQ(three.rfind("The user name or the password is not correct.", 0), 0u);
}

TEST_F(Popup, AddressFillsTheFirstTwoMarks) {
    // The text holds two marks, one in the sentence and one in the link, and both must receive the
    // address.
    std::string html = descriptor(e_popup_ip_set).html;
    EXPECT_NE(html.find("The address is now 192.168.1.20."), std::string::npos);
    EXPECT_NE(html.find("http://192.168.1.20 "), std::string::npos);
    EXPECT_EQ(html.find('#'), std::string::npos);
    // A stored address that is not an address stays text.
    g_address = "<b>#</b>";
    html = descriptor(e_popup_ip_set).html;
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("http://&lt;b&gt;#&lt;/b&gt; "), std::string::npos);
}

TEST_F(Popup, MailErrorIsEscapedAndBounded) {
    // Covers angle brackets, the apostrophe and the ampersand in one message. The ampersand must
    // come out as a single &amp; and those of the other entities must not be escaped again.
    g_mail_error = "550 <script>alert('x')</script> & more";
    std::string html = descriptor(e_popup_email_account_error).html;
    EXPECT_NE(html.find("answered:<br><br>550 &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"),
              std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // The longest error the mail module keeps, all of it markup: cut, never past the field.
    g_mail_error = std::string(499, '<');
    T_Hmi_Popup_Menu_descriptor d = descriptor(e_popup_email_account_error);
    EXPECT_LT(std::strlen(d.html), sizeof d.html);
    html = d.html;
    // The last complete entity must end exactly where the text ends; a cut inside an entity would
    // leave a few bytes after it.
    const size_t tail = html.rfind("&lt;");
    EXPECT_EQ(tail + 4, html.size()); // no half entity at the end
    // The lower bound shows that the room is used up: at most three bytes stay free before the
    // terminator, too few for another four-byte entity.
    EXPECT_GT(html.size(), sizeof d.html - 5);
}

TEST(MenuText, CutsOnCharacterAndEntityBoundaries) {
    // The size counts the terminator. With size 5, "ab" has room for two more characters, so
    // "cdef" is cut to "cd". With size 6, "ab" and one three-byte character fill the buffer. An
    // escaped '<' after "ab" needs 7 bytes, so it fits in 8 and is dropped whole in 6.
    struct Case {
        const char* label;
        size_t size;
        const char* before;
        const char* add;
        bool escaped;
        const char* want;
        boolean_t fits;
    } cases[] = {
        {"fits", 16, "ab", "cd", false, "abcd", TRUE},
        {"cut at the end", 5, "ab", "cdef", false, "abcd", FALSE},
        {"two-byte character not split", 5, "abc", "\xC3\xA4", false, "abc", FALSE},
        {"three-byte character not split", 6, "ab", "\xE2\x82\xAC\xE2\x82\xAC", false, "ab\xE2\x82\xAC",
         FALSE},
        {"entity whole or not at all", 8, "ab", "<", true, "ab&lt;", TRUE},
        {"entity that does not fit", 6, "ab", "<", true, "ab", FALSE},
        {"quotes escaped", 32, "", "\"a'", true, "&quot;a&#39;", TRUE},
        {"full buffer", 3, "ab", "c", false, "ab", FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // At least as large as every size in the table. For the smaller sizes a write beyond the
        // stated size still lands inside the array, where the text and length checks can see it.
        char buffer[32];
        std::strcpy(buffer, c.before);
        // FALSE means that something was left out, not that nothing was appended: the row "cut at
        // the end" still gains "cd".
        const boolean_t fits = c.escaped ? Hmi_html_append_escaped(buffer, c.size, c.add)
                                         : Hmi_Menu_text_append(buffer, c.size, c.add);
        EXPECT_STREQ(buffer, c.want);
        EXPECT_EQ(fits, c.fits);
        EXPECT_LT(std::strlen(buffer), c.size);
    }
}

// ---- Buttons ------------------------------------------------------------------------------------

TEST_F(Popup, ButtonRules) {
    // Each row gives a pop-up, the button pressed, and the request and action that must follow. A
    // login pop-up leads to the login page even on cancel. OK on an entry pop-up goes to the
    // session's destination, e_menu_out1 here, and on most others removes the pop-up. The wizard's
    // removal carries e_no_item, whereas the other removals name the pop-up itself.
    struct Case {
        const char* label;
        T_Hmi_item_id popup;
        T_Hmi_item_id button;
        E_Hmi_request_type type;
        T_Hmi_item_id menu;
        const char* call; // the action recorded, "" none
    } cases[] = {
        {"login pop-up, any button", e_popup_login_invalid, e_f_cancel, e_request_menu_transition,
         e_login_menu_1, ""},
        {"login level pop-up", e_popup_login_user_invalid, e_f_ok, e_request_menu_transition, e_login_menu_1,
         ""},
        {"wizard start", e_popup_ip_wizard, e_f_start, e_request_menu_remove, e_no_item, "network wizard"},
        {"wizard cancel", e_popup_ip_wizard, e_f_cancel, e_request_menu_remove, e_no_item, ""},
        {"entry OK enters", e_popup_safety_out_active, e_f_ok, e_request_menu_transition, e_menu_out1, ""},
        {"entry cancel leaves", e_popup_safety_out_active, e_f_cancel, e_request_menu_remove,
         e_popup_safety_out_active, ""},
        {"wizard entry OK", e_popup_ph_wizard, e_f_ok, e_request_menu_transition, e_menu_out1, ""},
        {"wrong code OK asks again", e_popup_wrong_code, e_f_ok, e_request_menu_transition, e_menu_out1, ""},
        {"overwrite OK", e_popup_sys_config_overwrite, e_f_ok, e_request_menu_remove,
         e_popup_sys_config_overwrite, "copy"},
        {"overwrite cancel", e_popup_sys_config_overwrite, e_f_cancel, e_request_menu_remove,
         e_popup_sys_config_overwrite, ""},
        {"delete OK", e_popup_sys_config_delete, e_f_ok, e_request_menu_remove, e_popup_sys_config_delete,
         "delete"},
        {"pump reset", e_popup_reset_pump_safety, e_f_ok, e_request_menu_remove, e_popup_reset_pump_safety,
         "pump reset"},
        {"output 1 reset", e_popup_reset_out1_safety, e_f_ok, e_request_menu_remove,
         e_popup_reset_out1_safety, "output reset 12627"},
        {"output 6 reset", e_popup_reset_out6_safety, e_f_ok, e_request_menu_remove,
         e_popup_reset_out6_safety, "output reset 12644"},
        {"portal delete", e_popup_webportal_delete, e_f_ok, e_request_menu_remove, e_popup_webportal_delete,
         "portal delete"},
        {"no access", e_popup_no_lan_access, e_f_ok, e_request_menu_remove, e_popup_no_lan_access, ""},
        {"standard OK", e_popup_value_too_small, e_f_ok, e_request_menu_remove, e_popup_value_too_small, ""},
        {"standard cancel", e_popup_shock_chlorination, e_f_cancel, e_request_menu_remove,
         e_popup_shock_chlorination, ""},
        {"to the device's own grid", e_popup_value_too_small, e_f_goto_icon_menu, e_request_menu_transition,
         e_icon_menu_bk_br, ""},
        {"replan does nothing here", e_popup_plan_service, e_f_replan_service, e_request_do_nothing,
         e_no_item, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        // The session must be showing the pop-up, or the acting buttons would be refused as in the
        // next test. The level was already granted in SetUp.
        g_current = c.popup;
        T_Hmi_request r;
        EXPECT_EQ(Hmi_Popup_Menu_call_function(1, c.popup, c.button, &r), e_err_ok);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.menu.id, c.menu);
        EXPECT_EQ(r.refresh_background, FALSE);
        // An empty text in the table turns into an empty vector, so rows without an action also
        // prove that nothing was called.
        EXPECT_EQ(g_calls, std::string(c.call).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.call});
    }
}

// The acting buttons run only for a session shown the pop-up, at the level of the menu raising it.
TEST_F(Popup, ActingButtonsRefusedWhenNotShownOrLevelTooLow) {
    // The two conditions fail one at a time, with the other one met, so neither check can hide
    // behind the other. Between them the rows cover the wizard start as well as the OK buttons.
    struct Case {
        const char* label;
        bool shown, level;
        T_Hmi_item_id popup, button;
    } cases[] = {
        {"not shown", false, true, e_popup_sys_config_delete, e_f_ok},
        {"level too low", true, false, e_popup_reset_out1_safety, e_f_ok},
        {"wizard not shown", false, true, e_popup_ip_wizard, e_f_start},
        {"portal, level too low", true, false, e_popup_webportal_delete, e_f_ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With e_no_item as current page the session shows no pop-up at all, so the pressed one
        // cannot match.
        g_current = c.shown ? c.popup : static_cast<T_Hmi_item_id>(e_no_item);
        g_level = c.level;
        g_calls.clear();
        T_Hmi_request r;
        // A refusal shows in three places: the error code, a request that does nothing and an
        // empty action list. The last one matters most, since the deletes and resets must not have
        // started.
        EXPECT_EQ(Hmi_Popup_Menu_call_function(1, c.popup, c.button, &r), e_err_range);
        EXPECT_EQ(r.type, e_request_do_nothing);
        EXPECT_TRUE(g_calls.empty());
    }
}

TEST_F(Popup, LoginPageThatIsTheBanPopupMayPassTheGate) {
    // The login menu double now hands out a pop-up instead of a login menu. A pop-up has to be
    // allowed for the session before the gate lets it through, so the button call must do that
    // along with the transition.
    g_login_menu = e_popup_fail_to_ban;
    T_Hmi_request r;
    Hmi_Popup_Menu_call_function(2, e_popup_login_invalid, e_f_ok, &r);
    EXPECT_EQ(r.menu.id, e_popup_fail_to_ban);
    // Comparing the whole set also shows that no other pop-up was allowed on the way, not even the
    // one whose button was pressed.
    EXPECT_EQ(g_allowed, std::set<T_Hmi_item_id>{e_popup_fail_to_ban});
}

// With the real session model: a confirmation acts only after the gate showed it to this session.
class PopupSession : public ::testing::Test {
  protected:
    // The scripted switch is left off here, so session calls reach the library, while the acting
    // buttons are still recorded instead of run.
    void SetUp() override {
        g_calls.clear();
        // Value-initialised, so the links that are not set below are null. They are installed
        // before the session model is initialised and taken away again in TearDown, after both
        // sessions have ended.
        T_Hmi_Session_links s{};
        s.controller_type_available = [] { return TRUE; };
        Hmi_Session_set_links(&s);
        Hmi_Session_init();
        // Two sessions at once, so that a pop-up can be shown to one and its button pressed from
        // the other.
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.168.1.5"), e_err_ok);
        ASSERT_EQ(Hmi_Session_start(2, e_session_lan, "192.168.1.6"), e_err_ok);
    }
    void TearDown() override {
        Hmi_Session_terminate(1);
        Hmi_Session_terminate(2);
        Hmi_Session_set_links(nullptr);
    }
    static void show(s16_t session, T_Hmi_item_id popup) {
        // The permission has to come before the check, which is made as if the delete menu had
        // raised the pop-up.
        Hmi_Session_allow_popup(session, popup);
        T_Hmi_item from = {e_menu_sys_config_delete, e_item_type_standard_menu, e_param_class_no_parameter,
                           0};
        T_Hmi_item dest = {popup, e_item_type_popup_menu, e_param_class_no_parameter, 0};
        T_Hmi_request r;
        Hmi_Session_verify_menu_transition(session, &from, &dest, &r);
        // The gate may put another menu in place of the destination. An unchanged id means that it
        // let this pop-up through.
        ASSERT_EQ(dest.id, popup);
    }
};

TEST_F(PopupSession, DeleteRunsOnlyForTheSessionShownIt) {
    T_Hmi_request r;
    EXPECT_EQ(Hmi_Popup_Menu_call_function(1, e_popup_sys_config_delete, e_f_ok, &r), e_err_range);
    EXPECT_TRUE(g_calls.empty());
    // Showing it to session 2 must not help session 1, whose call below is refused just as before.
    show(2, e_popup_sys_config_delete);
    EXPECT_EQ(Hmi_Popup_Menu_call_function(1, e_popup_sys_config_delete, e_f_ok, &r), e_err_range);
    EXPECT_TRUE(g_calls.empty());
    // Session 2 sees it, but the delete menu asks for level 3.
    EXPECT_EQ(Hmi_Popup_Menu_call_function(2, e_popup_sys_config_delete, e_f_ok, &r), e_err_range);
    EXPECT_TRUE(g_calls.empty());
    // Only the level changes between the refused call above and the accepted one below, so the
    // level is what decides.
    Hmi_Session_set_current_user_level(2, e_enum_val_user_level_3);
    EXPECT_EQ(Hmi_Popup_Menu_call_function(2, e_popup_sys_config_delete, e_f_ok, &r), e_err_ok);
    // The list is not cleared within this test, so a single "delete" also confirms that the three
    // refused calls left nothing behind.
    EXPECT_EQ(g_calls, std::vector<std::string>{"delete"});
    EXPECT_EQ(r.type, e_request_menu_remove);
}

// ---- Sequences ----------------------------------------------------------------------------------

// The sequences over the real registry, configuration and settings of a fresh board root.
class Sequence : public ::testing::Test {
  protected:
    void SetUp() override {
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
    }
    // The root member is destroyed after TearDown, so pending saves are finished while its
    // directory is still there.
    void TearDown() override { dataserver_wait_saves(); }
    static void set_enum(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
        ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id << " := " << value;
    }
    // Both the result code and the flag must agree, so an id the registry refuses counts as not
    // valid instead of failing the test.
    static bool valid(T_Hmi_item_id id) {
        boolean_t v = FALSE;
        return Hmi_Items_check_validity(1, id, &v) == e_err_ok && v == TRUE;
    }
    T_test_root root_;
};

// A sequence lists the menus of its row that are valid for the session, in order, and nothing
// after them. The configuration of a fresh root leaves some out, so both ways are taken.
TEST_F(Sequence, MenusFilteredByValidity) {
    // Counted over all sequences to make sure that the loop met both kinds of menu. Without the
    // two checks after it, a configuration that keeps everything would pass without having tried
    // the filter.
    int kept = 0, left_out = 0;
    for (T_Hmi_item_id id = 12001; id <= 12024; ++id) {
        SCOPED_TRACE(id);
        T_Hmi_Menu_Sequence_descriptor d;
        ASSERT_EQ(Hmi_Menu_Sequence_get_descriptor(1, id, &d), e_err_ok);
        EXPECT_EQ(d.this_.type, e_item_type_menu_sequence);
        std::vector<T_Hmi_item_id> want;
        // The row is found by id minus 12000. Its empty places are skipped without being counted
        // as left out, and the expected list closes up over both empty places and menus that are
        // not valid.
        for (T_Hmi_item_id menu : c_Sequence[id - 12000].item) {
            if (menu == e_no_item)
                continue;
            if (valid(menu))
                want.push_back(menu);
            else
                left_out++;
        }
        kept += static_cast<int>(want.size());
        // Stops here when the lengths differ, because the comparison below reads the descriptor at
        // every expected position.
        ASSERT_EQ(d.no_of_menus, want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(d.menu[k].id, want[k]) << k;
            EXPECT_EQ(d.menu[k].type, e_item_type_standard_menu) << k;
        }
        // An end entry exists where the array has room left. A list that fills it completely has
        // none, so the count is what bounds a walk through the menus.
        if (want.size() < std::size(d.menu)) {
            EXPECT_EQ(d.menu[want.size()].id, e_no_item);
            EXPECT_EQ(d.menu[want.size()].class_, e_param_class_invalid);
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(left_out, 0);

    // The two-point pH calibration and the commissioning list their steps in order.
    T_Hmi_Menu_Sequence_descriptor d;
    Hmi_Menu_Sequence_get_descriptor(1, e_sequence_cal_ph_2, &d);
    ASSERT_EQ(d.no_of_menus, 3);
    EXPECT_EQ(d.menu[0].id, e_menu_cal_ph_2_upper);
    EXPECT_EQ(d.menu[2].id, e_menu_cal_ph_results);
    Hmi_Menu_Sequence_get_descriptor(1, e_sequence_init, &d);
    EXPECT_EQ(d.menu[0].id, e_menu_init_language);

    // The descriptor still holds the commissioning list at this point, so the count of 0 shows
    // that a refused id resets it.
    EXPECT_EQ(Hmi_Menu_Sequence_get_descriptor(1, 12025, &d), e_err_range);
    EXPECT_EQ(d.no_of_menus, 0);
}

// Looks at the raw rows without the validity filter, so a wrong id is found even in a place the
// current configuration would leave out.
TEST_F(Sequence, EveryListedMenuIsARealMenu) {
    for (T_Hmi_item_id id = 12001; id <= 12024; ++id) {
        for (T_Hmi_item_id menu : c_Sequence[id - 12000].item) {
            if (menu == e_no_item)
                continue;
            T_Hmi_item item;
            ASSERT_EQ(Hmi_Items_get_item(menu, &item), e_err_ok) << id;
            EXPECT_EQ(item.type, e_item_type_standard_menu) << id << " " << menu;
        }
    }
}

TEST_F(Sequence, Names) {
    string_100_t name;
    EXPECT_EQ(Hmi_Menu_Sequence_get_name(e_sequence_init, name), e_err_ok);
    EXPECT_STREQ(name, "Commissioning step by step");
    T_Hmi_item popup{};
    // The stored user name is joined to the sequence's own name in parentheses, so "User 2"
    // becomes "User 2 (Anna)".
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_remote_user_2, "Anna", &popup), e_err_ok);
    Hmi_Menu_Sequence_get_name(e_sequence_user_2, name);
    EXPECT_STREQ(name, "User 2 (Anna)");
    // Here the twin comes from the real configuration, not from the double: changing the setting
    // is enough to rename the same sequence id.
    set_enum(e_enum_cl_br, e_enum_val_br);
    Hmi_Menu_Sequence_get_name(e_sequence_cal_cl_1, name);
    EXPECT_STREQ(name, "Bromine one-point calibration");
    // The longest user name, of two-byte characters: whole, the parenthesis kept.
    std::string long_name;
    // Twelve characters of two bytes each make 24 bytes, so a limit that counts bytes as
    // characters would show up as a cut name.
    for (int i = 0; i < 12; ++i)
        long_name += "\xC3\xA4";
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_remote_user_5, long_name.c_str(), &popup), e_err_ok);
    Hmi_Menu_Sequence_get_name(e_sequence_user_5, name);
    EXPECT_NE(std::string(name).find("(" + long_name + ")"), std::string::npos) << name;
    EXPECT_LT(std::strlen(name), sizeof name);
    // The closing parenthesis must be the last character, and the whole text must still be valid
    // UTF-8, so neither the name nor what follows it was cut.
    EXPECT_EQ(name[std::strlen(name) - 1], ')');
    EXPECT_TRUE(valid_utf8(name));
    // This is 12025, the first id after the last sequence. Name and help page answer a bad id with
    // an error text naming the call, so the field is not left unfilled.
    EXPECT_EQ(Hmi_Menu_Sequence_get_name(12023 + 2, name), e_err_range);
    EXPECT_STREQ(name, "Error (Hmi_Menu_Sequence_get_name)");
    string_1000_t help;
    EXPECT_EQ(Hmi_Menu_Sequence_get_help_page(1, 12000, 0, help), e_err_range);
    EXPECT_STREQ(help, "Error (Hmi_Menu_Sequence_get_help_page)");
    EXPECT_EQ(Hmi_Menu_Sequence_get_help_page(1, e_sequence_cal_t1, 0, help), e_err_ok);
    EXPECT_NE(std::string(help).find("temperature 1"), std::string::npos);
}

TEST_F(Sequence, LevelsAndAccess) {
    // The fixed level may depend on the access path: the one-point pH calibration asks for level 1
    // locally but level 3 over the web. The last two rows are a bad id and an access type outside
    // the enumeration; both get level 5 and no access.
    struct Case {
        T_Hmi_item_id id;
        E_Hmi_access_type access;
        err_code_t rc;
        E_Hmi_Enum_value_id level;
        boolean_t allowed;
    } cases[] = {
        {e_sequence_cal_ph_1, e_access_local, e_err_ok, e_enum_val_user_level_1, TRUE},
        {e_sequence_cal_ph_1, e_access_web, e_err_ok, e_enum_val_user_level_3, TRUE},
        {e_sequence_cal_ph_2, e_access_lan, e_err_ok, e_enum_val_user_level_2, TRUE},
        {e_sequence_test, e_access_local, e_err_ok, e_enum_val_user_level_5, TRUE},
        {e_sequence_test, e_access_lan, e_err_ok, e_enum_val_user_level_5, FALSE},
        {e_sequence_user_3, e_access_web, e_err_ok, e_enum_val_user_level_3, TRUE},
        {12025, e_access_local, e_err_range, e_enum_val_user_level_5, FALSE},
        {e_sequence_init, static_cast<E_Hmi_access_type>(3), e_err_range, e_enum_val_user_level_5, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both start values are the opposite of what the error rows expect, so those rows fail if
        // a refused call leaves its outputs untouched.
        E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
        boolean_t allowed = TRUE;
        EXPECT_EQ(Hmi_Menu_Sequence_get_user_level(c.id, c.access, &level), c.rc);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(Hmi_Menu_Sequence_check_access(c.id, c.access, &allowed), c.rc);
        EXPECT_EQ(allowed, c.allowed);
    }
}

TEST_F(Sequence, LevelAndAccessEnumerations) {
    boolean_t has = FALSE;
    E_Hmi_Enum_value_id level = e_enum_val_user_level_5;
    // Without a level enumeration: none, level 0.
    EXPECT_EQ(Hmi_Menu_Sequence_get_user_level_enum(e_sequence_cal_ph_2, e_access_local, &has, &level),
              e_err_ok);
    EXPECT_EQ(has, FALSE);
    EXPECT_EQ(level, e_enum_val_user_level_0);
    // From here the level setting exists for the calibration over the web, and its stored value
    // comes back instead of the plain level 0 above.
    set_enum(e_enum_cal_user_level, e_enum_val_user_level_4);
    EXPECT_EQ(Hmi_Menu_Sequence_get_user_level_enum(e_sequence_cal_ph_1, e_access_web, &has, &level),
              e_err_ok);
    EXPECT_EQ(has, TRUE);
    EXPECT_EQ(level, e_enum_val_user_level_4);
    // A refused id gives level 3 here, unlike the lookup of the fixed level, which answers level 5
    // in that case.
    EXPECT_EQ(Hmi_Menu_Sequence_get_user_level_enum(12026, e_access_local, &has, &level), e_err_range);
    EXPECT_EQ(level, e_enum_val_user_level_3);

    // One setting governs the remote paths of the calibration. With the LAN option, LAN access
    // passes and web access does not. Local access has no such enumeration and stays allowed even
    // when the setting is Off; the commissioning has none over the web either.
    struct Case {
        T_Hmi_item_id id;
        E_Hmi_access_type access;
        E_Hmi_Enum_value_id value;
        boolean_t has, allowed;
    } cases[] = {
        // the remote access options: Off (local only), LAN, LAN and web
        {e_sequence_cal_ph_1, e_access_local, e_enum_val_off, FALSE, TRUE},
        {e_sequence_cal_ph_1, e_access_lan, e_enum_val_lan, TRUE, TRUE},
        {e_sequence_cal_ph_1, e_access_web, e_enum_val_lan, TRUE, FALSE},
        {e_sequence_cal_ph_1, e_access_web, e_enum_val_lan_web, TRUE, TRUE},
        {e_sequence_cal_ph_1, e_access_lan, e_enum_val_off, TRUE, FALSE},
        {e_sequence_init, e_access_web, e_enum_val_off, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The setting is written in every row, also in those where it must have no effect, such as
        // the commissioning with Off.
        set_enum(e_enum_cal_remote, c.value);
        boolean_t allowed = FALSE;
        Hmi_Menu_Sequence_check_access_enum(c.id, c.access, &has, &allowed);
        EXPECT_EQ(has, c.has);
        EXPECT_EQ(allowed, c.allowed);
    }
}

// The registry's menu rule over a sequence: the level enumeration raises the row's level, and its
// access enumeration decides over the fixed flag.
TEST_F(Sequence, RegistryMenuRule) {
    // The fixed local level of this calibration is 1, as LevelsAndAccess shows, so the 4 expected
    // below can only come from the enumeration.
    set_enum(e_enum_cal_user_level, e_enum_val_user_level_4);
    set_enum(e_enum_cal_remote, e_enum_val_lan);
    T_Hmi_item item;
    Hmi_Items_get_item(e_sequence_cal_ph_1, &item);
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    EXPECT_EQ(Hmi_Items_get_user_level(&item, e_access_local, &level), e_err_ok);
    EXPECT_EQ(level, e_enum_val_user_level_4);
    boolean_t allowed = TRUE;
    // The fixed flag would allow the web. The LAN setting forbids it, and the registry must follow
    // the setting.
    Hmi_Items_check_access(e_sequence_cal_ph_1, e_access_web, &allowed);
    EXPECT_EQ(allowed, FALSE);
    // For this sequence the fixed flag itself refuses LAN access, and the registry must report the
    // same.
    Hmi_Items_check_access(e_sequence_test, e_access_lan, &allowed);
    EXPECT_EQ(allowed, FALSE);
    // Validity is the row's conditions over the configuration; some rows fail them here.
    int failing = 0;
    for (T_Hmi_item_id id = 12001; id <= 12024; ++id) {
        boolean_t want = FALSE;
        // The expected value is worked out from the row's conditions directly, so this compares
        // the registry with the table and does not depend on which rows the fresh configuration
        // satisfies.
        ASSERT_EQ(Config_check_condition_set(1, &c_Sequence[id - 12000].condition_set, &want), e_err_ok);
        EXPECT_EQ(valid(id), want == TRUE) << id;
        failing += want == FALSE;
    }
    // Makes sure that at least one row fails its conditions; otherwise a registry that answers
    // TRUE for everything would pass.
    EXPECT_GT(failing, 0);
}

// ---- Function buttons ---------------------------------------------------------------------------

TEST(MenuFunction, DescriptorsAndValidity) {
    // An unknown id is refused but still described as the invalid function with a caption, so
    // there is something to show. Download and upload buttons carry item types of their own, while
    // the other buttons listed are plain functions.
    struct Case {
        T_Hmi_item_id id;
        err_code_t rc;
        T_Hmi_item_id self;
        E_Hmi_item_type type;
        const char* name;
    } cases[] = {
        {e_f_ok, e_err_ok, e_f_ok, e_item_type_menu_function, "OK"},
        {e_f_start_man_dos, e_err_ok, e_f_start_man_dos, e_item_type_menu_function, "Start Manual Dosing"},
        {e_f_download_config, e_err_ok, e_f_download_config, e_item_type_download, "Download Configuration"},
        {e_f_upload_image, e_err_ok, e_f_upload_image, e_item_type_upload, "Upload Image"},
        {15000, e_err_range, e_f_invalid, e_item_type_menu_function, "Invalid Function"},
        {15093, e_err_range, e_f_invalid, e_item_type_menu_function, "Invalid Function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        T_Hmi_Menu_Function_descriptor d;
        EXPECT_EQ(Hmi_Menu_Function_get_descriptor(c.id, &d), c.rc);
        EXPECT_EQ(d.this_.id, c.self);
        EXPECT_EQ(d.this_.type, c.type);
        EXPECT_EQ(d.this_.class_, e_param_class_no_parameter);
        EXPECT_STREQ(d.name, c.name);
    }
    // Every button a menu or pop-up can show has a caption.
    for (T_Hmi_item_id id = 15001; id <= 15092; ++id) {
        T_Hmi_Menu_Function_descriptor d;
        Hmi_Menu_Function_get_descriptor(id, &d);
        // Compares two truth values, so it works both ways: id 15020 must have an empty caption
        // and every other id in the range must have one.
        EXPECT_EQ(d.name[0] != '\0', id != 15020) << id;
    }
    boolean_t valid = TRUE;
    // 15093 is the first id after the last button. The flag starts as TRUE, so the FALSE below has
    // to be written by the refused call.
    EXPECT_EQ(Hmi_Menu_Function_check_validity(1, 15092 + 1, &valid), e_err_range);
    EXPECT_EQ(valid, FALSE);
}

TEST(MenuFunction, ConditionsThroughTheRegistry) {
    // The registry answers what the button's row of conditions answers for the configuration
    // of a fresh board root.
    T_test_root root;
    Hmi_Num_init();
    ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    for (T_Hmi_item_id id : {e_f_ok, e_f_webportal_config, e_f_start_manual_backwash,
                             e_f_stop_manual_backwash, e_f_download_graphs}) {
        boolean_t valid = FALSE, want = FALSE;
        // The table is indexed from e_f_min. Taking the wanted value from the row keeps the test
        // independent of which of these buttons the configuration offers.
        ASSERT_EQ(Config_check_condition_set(1, &c_Menu_Function[id - e_f_min].condition_set, &want),
                  e_err_ok);
        EXPECT_EQ(Hmi_Items_check_validity(1, id, &valid), e_err_ok) << id;
        EXPECT_EQ(valid, want) << id;
    }
    boolean_t valid = FALSE;
    // The loop would also pass if both sides answered FALSE, so this button is checked once more
    // against a fixed TRUE.
    EXPECT_EQ(Hmi_Items_check_validity(1, e_f_ok, &valid), e_err_ok);
    EXPECT_EQ(valid, TRUE) << "a button without conditions";
}

} // namespace
