// Menu pages: paging and navigation of paged menus, the standard menu's rows, the code entry,
// the login and the hotkey window, over the real menu tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Help_Menu_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Icon_Menu_if.h"
#include "Hmi_Info_Frame_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "library_copy.h"
#include "wui_fcgx.h"

namespace fs = std::filesystem;

namespace {

// Directory of the shipped templates in the source tree. Tests that pass it to
// wui_set_template_dir draw real pages instead of the small templates written by write().
const std::string c_web_html = std::string(CORVANTA_SOURCE_DIR) + "/web/html";

// The menu a test shows: the real descriptor with its rows replaced by rows menus buttons
// and functions menu functions, when rows is not negative.
int g_rows = -1;
// Takes effect only while g_rows is not negative, because the descriptor double replaces rows and
// functions together.
int g_functions = 0;
s32_t g_function_type = e_item_type_menu_function;
std::string g_title = "Pool";
std::string g_menu_name; // when set, the descriptor's live name

} // namespace

// ---- Link-time doubles ----------------------------------------------------------------

err_code_t Hmi_Standard_Menu_get_descriptor(s16_t session, T_Hmi_item_id id,
                                            T_Hmi_Standard_Menu_descriptor* d) {
    // The double carries the name of the real function, so a plain call here would call itself.
    // The pointer from library_copy reaches the real one, and being static it is looked up once.
    static auto* real = library_copy(&Hmi_Standard_Menu_get_descriptor);
    const err_code_t rc = real(session, id, d);
    // The name is replaced after the real call, which would otherwise overwrite it. A name longer
    // than d->name is cut by snprintf.
    if (!g_menu_name.empty()) {
        std::snprintf(d->name, sizeof d->name, "%s", g_menu_name.c_str());
    }
    // Zero is a real setting and gives a menu without rows; only a negative value leaves the
    // table's rows alone. The result of the real call is returned unchanged either way.
    if (g_rows >= 0) {
        d->no_of_items = static_cast<u16_t>(g_rows);
        // Row i links to standard menu 1001 + i, so the link shown on a page tells which row was
        // drawn there. The loop relies on g_rows fitting into d->item; the largest count used here
        // is 13.
        for (int i = 0; i < g_rows; i++) {
            d->item[i] = {static_cast<T_Hmi_item_id>(1001 + i), e_item_type_standard_menu,
                          e_param_class_no_parameter, 0};
        }
        d->no_of_functions = static_cast<u16_t>(g_functions);
        for (int i = 0; i < g_functions; i++) {
            // The functions share one type and count up from e_f_ok, which appears as 15001 in the
            // expected pages, as in '54.15001.0' for a single function of type 54.
            d->function[i] = {static_cast<T_Hmi_item_id>(e_f_ok + i),
                              static_cast<E_Hmi_item_type>(g_function_type), e_param_class_invalid, 0};
        }
    }
    return rc;
}
// The page title and the background picture the controller is set to.
err_code_t Hmi_get_page_title(c8_t* title) {
    // A c8_t pointer carries no size, so the bound is taken from string_100_t and the caller's
    // buffer must be at least that large.
    std::snprintf(title, sizeof(string_100_t), "%s", g_title.c_str());
    return e_err_ok;
}
err_code_t Hmi_get_background(s16_t, boolean_t* p_show, c8_t* name) {
    *p_show = TRUE;
    // The window test expects this file name inside its background-image style.
    std::strcpy(name, "bg1.jpg");
    return e_err_ok;
}

namespace {

// Gives a test an empty template directory, a running session 1 and a captured output. A test
// writes tiny templates with write(), renders with draw() and compares the whole text, so the
// expected strings depend on the logic and not on the shipped HTML.
class WuiMenus : public ::testing::Test {
  protected:
    void SetUp() override {
        // The doubles read these globals and they outlive a single test, so they go back to their
        // defaults here. Without that, the rows or name set by one test would show up in the next.
        g_rows = -1;
        g_functions = 0;
        g_function_type = e_item_type_menu_function;
        g_title = "Pool";
        g_menu_name.clear();
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Removing it first clears templates left by an aborted run that had the same
        // id.
        dir_ = fs::temp_directory_path() / ("wui_menus_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        wui_set_template_dir(dir_.c_str());
        Hmi_Session_init();
        T_Hmi_Session_links sl{};
        // A lambda without captures converts to the plain function pointer the link needs. The
        // other links stay null from the value initialisation, and the table is set before the
        // session starts.
        sl.controller_type_available = [] { return TRUE; };
        Hmi_Session_set_links(&sl);
        // A fatal failure in SetUp skips the test body, while TearDown still runs and cleans up.
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.168.1.20"), e_err_ok);
        // The window page prints this sid through its sid key. The stat of 0 on the next line is
        // the state that the window test calls not logged in.
        std::strcpy(cgi_session[1].sid, "abc123");
        cgi_session[1].stat = 0;
        // Starts with an empty history, so the one entry pushed by the window test is also its
        // top.
        cgi_session_history_stack_init(1);
    }
    void TearDown() override {
        // The template directory is given up before its files are deleted, and the session ends
        // while its links are still set.
        wui_set_template_dir(nullptr);
        Hmi_Session_terminate(1);
        Hmi_Session_set_links(nullptr);
        cgi_session[1] = {};
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the text byte for byte, which the exact comparisons need. The
        // temporary stream closes at the end of the statement, so the file is complete before a
        // page is drawn, and a second write to the same name replaces the first.
        std::ofstream(dir_ / (name + ".htm"), std::ios::binary) << text;
    }
    // The renderer gets the request by pointer because it writes the page it really showed back
    // into pid, which callers check afterwards. The text returned belongs to this call alone;
    // loops that compare whole pages depend on that.
    std::string draw(T_wui_renderer r, cgi_request* req, int* p_rc = nullptr) {
        const int rc = r(nullptr, req);
        if (p_rc != nullptr) {
            *p_rc = rc;
        }
        return fcgx_.take();
    }
    fs::path dir_;
    wui_fcgx fcgx_;
};

std::string label(T_Hmi_item_id id) {
    // The result code is ignored. Starting from an empty text means a lookup that writes nothing
    // yields an empty string and not stray memory.
    string_100_t t = "";
    Hmi_Label_get_label(id, t);
    return t;
}

// ---- Paging and navigation ---------------------------------------------------------------

TEST_F(WuiMenus, StandardMenuPagesByItemsAndFunctions) {
    // Without functions up to seven rows fit on one page; beyond that the page drops to six rows.
    // With functions the limits are six and five. The last page counts from zero: 13 items at six
    // a page need three pages, so last is 2, and 11 items with functions at five a page also end
    // at 2.
    const struct {
        int items;
        boolean_t functions;
        int rows, last;
    } cases[] = {
        {0, FALSE, 7, 0},  {7, FALSE, 7, 0}, {8, FALSE, 6, 1}, {12, FALSE, 6, 1}, {13, FALSE, 6, 2},
        {60, FALSE, 6, 9}, {6, TRUE, 6, 0},  {7, TRUE, 5, 1},  {10, TRUE, 5, 1},  {11, TRUE, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + (c.functions ? " with functions" : ""));
        // Both start at -1, which no case expects, so an output left unwritten fails the test.
        int rows = -1, last = -1;
        wui_standard_menu_paging(c.items, c.functions, &rows, &last);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(last, c.last);
    }
}

TEST_F(WuiMenus, EventLogHelpAndClampedPages) {
    // An empty log still has page 0. Six events fill one page, so the seventh opens page 1 and the
    // thirteenth page 2.
    EXPECT_EQ(wui_eventlog_last_page(0), 0);
    EXPECT_EQ(wui_eventlog_last_page(6), 0);
    EXPECT_EQ(wui_eventlog_last_page(7), 1);
    EXPECT_EQ(wui_eventlog_last_page(13), 2);
    // A request outside 0 to last moves to the nearer end: 9 with last 2 becomes 2, and -1 becomes
    // 0. A request equal to last stays as it is.
    const struct {
        s32_t requested;
        int last, page;
    } cases[] = {{9, 2, 2}, {-1, 2, 0}, {-32768, 0, 0}, {1, 2, 1}, {2, 2, 2}, {3, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(wui_clamp_page(c.requested, c.last), c.page) << c.requested;
    }
}

// Reduces a bar to the order of its button kinds, so a case can be compared as one vector. The
// second loop condition keeps the read inside button even when count is larger than the array.
std::vector<int> kinds(const T_wui_navigation& bar) {
    std::vector<int> k;
    for (int i = 0; i < bar.count && i < WUI_NAVIGATION_MAX; i++) {
        k.push_back(bar.button[i].kind);
    }
    return k;
}

TEST_F(WuiMenus, SequenceStepsGetTheirButtons) {
    using V = std::vector<int>;
    // Steps count from zero, and a single step is treated as the last one. The last step has apply
    // in place of next, and a step after the first has previous. The order also matters: the
    // middle step puts abort before previous, the last step puts previous before abort.
    const struct {
        const char* label;
        int step, last;
        V kinds;
    } cases[] = {
        {"one step", 0, 0, V{e_wui_nav_abort, e_wui_nav_apply}},
        {"first of three", 0, 2, V{e_wui_nav_abort, e_wui_nav_next}},
        {"second of three", 1, 2, V{e_wui_nav_abort, e_wui_nav_previous, e_wui_nav_next}},
        {"last of three", 2, 2, V{e_wui_nav_previous, e_wui_nav_abort, e_wui_nav_apply}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh zeroed bar for each case, so no button of the case before can remain in it.
        T_wui_navigation bar{};
        wui_sequence_navigation(&bar, 1, e_item_type_menu_sequence, 12001, c.step, c.last);
        EXPECT_EQ(kinds(bar), c.kinds);
    }
    T_wui_navigation bar{};
    wui_sequence_navigation(&bar, 1, e_item_type_menu_sequence, 12001, 2, 2);
    // On the last of three steps the apply button is the third, index 2, and it carries the ready
    // label.
    EXPECT_EQ(std::string(bar.button[2].text), label(e_label_ready));
}

// ---- Standard menu -------------------------------------------------------------------------

TEST_F(WuiMenus, StandardMenuDrawsThePageRowsSpacesAndNavigation) {
    // A literal hash sign separates headline, rows and navigation in the output. The templates
    // below print one letter per element, so a missing, extra or misplaced element changes the
    // compared text.
    write("page_menu_standard", "{#item.headline#}#{#item.items#}#{#item.navigation#}");
    write("item_headline", "[{#item.page#}]");
    write("item_button", "B{#link.page#};");
    write("item_space", "S;");
    write("item_navigation_1", "N:{#event.click#}");
    // The click key stands twice here and gets the next button's action the second time. The
    // middle page of thirteen rows proves this with prev first and next second.
    write("item_navigation_2", "N:{#event.click#}{#item.name#},{#event.click#}");
    for (int n = 1; n <= 5; n++) {
        // The number of functions selects the template, so two functions print F2.
        write("item_function_" + std::to_string(n), "F" + std::to_string(n));
    }
    // A single function of type 54 is drawn with this template and not with item_function_1.
    write("item_download", "D{#write.value.id#}");
    // Expected buttons for the rows from up to, but not including, to, counted from zero over the
    // whole menu. buttons(6, 8) gives the links to 1007 and 1008.
    const auto buttons = [](int from, int to) {
        std::string s;
        for (int i = from; i < to; i++) {
            s += "B3,'1." + std::to_string(1001 + i) + ".0';";
        }
        return s;
    };
    const std::string spaces4 = "S;S;S;S;";
    const std::string next = "N:2,'23.0.0','next'", prev = "N:2,'23.0.0','prev'";
    // A page keeps its height whatever it holds. Eight rows leave two buttons on page 1, filled up
    // with four spaces to six. Seven rows with two functions leave two buttons there, filled up
    // with three spaces to five, and the functions follow in the same part of the page. An empty
    // menu shows seven spaces.
    const struct {
        const char* label;
        int rows, functions;
        s32_t function_type;
        s32_t pid, shown;
        std::string page;
    } cases[] = {
        {"seven rows", 7, 0, 23, 0, 0, "[]#" + buttons(0, 7) + "#"},
        {"eight rows, first page", 8, 0, 23, 0, 0, "[1/2]#" + buttons(0, 6) + "#" + next},
        {"eight rows, second page", 8, 0, 23, 1, 1, "[2/2]#" + buttons(6, 8) + spaces4 + "#" + prev},
        {"negative page", 8, 0, 23, -1, 0, "[1/2]#" + buttons(0, 6) + "#" + next},
        {"page past the end", 8, 0, 23, 99, 1, "[2/2]#" + buttons(6, 8) + spaces4 + "#" + prev},
        {"thirteen rows, middle page", 13, 0, 23, 1, 1,
         "[2/3]#" + buttons(6, 12) + "#N:2,'23.0.0','prev'" + label(e_label_previous) + ",2,'23.0.0','next'"},
        {"no rows", 0, 0, 23, 5, 0, "[]#S;S;S;S;S;S;S;#"},
        {"with two functions", 7, 2, 23, 1, 1, "[2/2]#" + buttons(5, 7) + "S;S;S;F2#" + prev},
        {"with a download", 3, 1, 54, 0, 0, "[]#" + buttons(0, 3) + "S;S;S;D4,'54.15001.0'#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_rows = c.rows;
        g_functions = c.functions;
        g_function_type = c.function_type;
        // The request is filled by position, so the order of the fields in cgi_request matters:
        // after the fourth value come the item type, the item id and the requested page.
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 1, 1010, c.pid, 0, 0, 0, 0};
        int rc = -1;
        EXPECT_EQ(draw(draw_menu_standard, &req, &rc), c.page);
        EXPECT_EQ(rc, 0);
        // The renderer stores the clamped page back, so a request for page 99 of a menu with two
        // pages leaves pid at 1.
        EXPECT_EQ(req.pid, c.shown);
    }
}

// The live name of a standard menu is already a page fragment with the user's texts escaped:
// the headline shows it whole and does not escape it a second time.
TEST_F(WuiMenus, StandardMenuHeadlineShowsTheLiveNameOnce) {
    write("page_menu_standard", "{#item.headline#}");
    write("item_headline", "<h1>{#item.name#}</h1>");
    // 227 characters, far more than a string_100_t holds, to show that the name is not cut on its
    // way through descriptor and template. The ampersand is already an entity; a second escaping
    // would change it and fail the comparison.
    const std::string longest = "Config " + std::string(200, 'x') + " &amp; Filter (OUT1)";
    g_menu_name = longest;
    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 1, 1010, 0, 0, 0, 0, 0};
    EXPECT_EQ(draw(draw_menu_standard, &req), "<h1>" + longest + "</h1>");
}

// Rows are not replaced here, so the real table decides about id 999. The template exists, hence
// the empty output comes from the refused menu and not from a missing page.
TEST_F(WuiMenus, UnknownMenuIsNotDrawn) {
    write("page_menu_standard", "page");
    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 1, 999, 0, 0, 0, 0, 0};
    // Starts at 0, the opposite of the expected 1, so the check shows that draw() delivered the
    // renderer's result.
    int rc = 0;
    EXPECT_EQ(draw(draw_menu_standard, &req, &rc), "");
    EXPECT_EQ(rc, 1);
}

// ---- Window, login and code entry --------------------------------------------------------

TEST_F(WuiMenus, WindowLinksToTheLoginOrTheTopOfTheHistory) {
    write("page_menu_window",
          "{#sid#}|{#page.view#}|{#page.name#}|{#event.esc#}|{#link.page#}|{#page.background#}");
    T_Hmi_item login{};
    // The login menu is asked from the session model, so the expected link follows the menu table.
    Hmi_get_login_menu(1, &login);
    const std::string to_login = "3,'" + std::to_string(login.type) + "." + std::to_string(login.id) + ".0'";
    const std::string bg = "|style=\"background-image:url('/style/bg/bg1.jpg');\"";
    // Two things change together from case to case: the WAN session prints ext and the local one
    // int, while stat decides whether the link leads to the login or to the history.
    const struct {
        const char* label;
        char stat;
        s32_t remote;
        std::string page;
    } cases[] = {
        {"not logged in", 0, e_session_wan,
         "abc123|ext|&lt;b&gt;Pool|" + std::string("2,'23.0.0','esc'|") + to_login + bg},
        {"logged in", 1, e_session_local, "abc123|int|&lt;b&gt;Pool|2,'23.0.0','esc'|3,'1.1005.2'" + bg},
    };
    // The title comes out escaped here, unlike the live name of a standard menu, which is already
    // a page fragment.
    g_title = "<b>Pool";
    // Pushed before both cases: session 1, type 1, id 1005, page 2, which becomes the link
    // '1.1005.2'. The case without a login therefore shows that the login link wins even when the
    // history has an entry.
    cgi_session_history_stack_push(1, 1, 1005, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        cgi_session[1].stat = c.stat;
        cgi_request req = {
            e_cgi_type_html, static_cast<u8_t>(c.remote), 0, 1, 48, e_hotkey_window, 0, 0, 0, 0, 0};
        EXPECT_EQ(draw(draw_menu_window, &req), c.page);
    }
}

TEST_F(WuiMenus, LoginAndCodeEntryNameTheirKeys) {
    // Replaces the temporary directory by the shipped templates; TearDown resets the setting.
    wui_set_template_dir(c_web_html.c_str());
    cgi_request login = {e_cgi_type_html, e_session_wan, 0, 1, 9, e_login_menu_1, 0, 0, 0, 0, 0};
    const std::string page = draw(draw_menu_login, &login);
    EXPECT_NE(page.find("name=\"9.17401.user\""), std::string::npos) << page;
    EXPECT_NE(page.find("name=\"9.17401.pass\""), std::string::npos);
    EXPECT_NE(page.find(label(e_label_ok)), std::string::npos);

    T_Hmi_Access_Menu_descriptor d{};
    // The expected keys below are built from this descriptor, so the test stops here if it can't
    // be read.
    ASSERT_EQ(Hmi_Access_Menu_get_descriptor(1, e_access_menu_1, &d), e_err_ok);
    cgi_request access = {e_cgi_type_html, e_session_lan, 0, 1, 8, e_access_menu_1, 0, 0, 0, 0, 0};
    int rc = -1;
    const std::string a = draw(draw_menu_access, &access, &rc);
    EXPECT_EQ(rc, 0);
    // The user name's id appears twice on the page: under its own type as the data-id of the
    // field, and under type 26 in the link. The code's id likewise appears under 42 and under 5.
    const std::string user = std::to_string(d.username.type) + "." + std::to_string(d.username.id);
    for (const std::string& part :
         {"data-id=\"" + user + ".user\"", "data-id=\"42." + std::to_string(d.code.id) + ".code\"",
          "3,'26." + std::to_string(d.username.id) + ".0'", std::string("2,'23.0.0','abort'"),
          "3,'5." + std::to_string(d.code.id) + ".0'", std::string("data-mask=\"Digits only\"")}) {
        EXPECT_NE(a.find(part), std::string::npos) << part << "\n" << a;
    }
    // An opening key mark left in the output would mean a template key that nobody replaced.
    EXPECT_EQ(a.find("{#"), std::string::npos);
    EXPECT_EQ(a.find("Error ("), std::string::npos) << a;
}

TEST_F(WuiMenus, RealStandardMenuRendersCompletely) {
    wui_set_template_dir(c_web_html.c_str());
    // Ids that the menu table does not have are skipped, so the count is checked after the loop.
    // Otherwise the test would pass without drawing a single page.
    int drawn = 0;
    for (T_Hmi_item_id id : {1001, 1005, 1010, 1300}) {
        SCOPED_TRACE(id);
        T_Hmi_Standard_Menu_descriptor d{};
        // With g_rows negative and no live name set, the double hands through the real descriptor,
        // so the page is drawn from the table's own rows.
        if (Hmi_Standard_Menu_get_descriptor(1, id, &d) != e_err_ok) {
            continue;
        }
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 1, id, 0, 0, 0, 0, 0};
        int rc = -1;
        const std::string page = draw(draw_menu_standard, &req, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(page.find("{#"), std::string::npos);
        EXPECT_NE(page.find("<h1>"), std::string::npos);
        EXPECT_EQ(page.find("Error ("), std::string::npos) << page;
        drawn++;
    }
    EXPECT_GT(drawn, 0);
}

} // namespace

namespace {

// ---- Pages of the other menu kinds --------------------------------------------------------

// What the menu models answer while a view test runs (scripted); the real models otherwise.
struct T_views {
    // While this is false the doubles below forward to the real models, which is what the tests
    // directly on WuiMenus run with.
    bool scripted = false;
    int help_pages = 3;
    boolean_t removable = FALSE;
    int events = 0;
    int steps = 3;
    int html_functions = 0;
    u32_t info_cycle = 0;
} views;

} // namespace

// This and the doubles below share one pattern: forward to the real model unless scripted, else
// fill in just the fields a view test looks at. Fields not written keep what the caller had in
// them.
err_code_t Hmi_Help_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Help_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Help_Menu_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    std::strcpy(d->headline, "Help");
    d->no_of_pages = static_cast<u16_t>(views.help_pages);
    return e_err_ok;
}
err_code_t Hmi_Help_Menu_get_page(s16_t session, T_Hmi_item_id id, s16_t page, c8_t* html) {
    static auto* real = library_copy(&Hmi_Help_Menu_get_page);
    if (!views.scripted) {
        return real(session, id, page, html);
    }
    // The text carries the requested page number, so a test can see which page the renderer asked
    // for after clamping.
    std::snprintf(html, sizeof(string_1000_t), "<p>page %d</p>", page);
    return e_err_ok;
}
err_code_t Hmi_Popup_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Popup_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Popup_Menu_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    std::strcpy(d->headline, "Note");
    std::strcpy(d->html, "<b>done</b>");
    d->removable = views.removable;
    d->no_of_functions = 1;
    // The one function appears in the expected page as the action '23.15001.0'.
    d->function[0] = {e_f_ok, e_item_type_menu_function, e_param_class_invalid, 0};
    return e_err_ok;
}
err_code_t Hmi_Eventlog_Menu_get_descriptor(s16_t session, T_Hmi_item_id id,
                                            T_Hmi_Eventlog_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Eventlog_Menu_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    std::strcpy(d->name, "Events");
    d->no_of_events = static_cast<s16_t>(views.events);
    // The linked menu becomes the first button of the navigation bar, expected as '1.1005.0'.
    d->menu = {1005, e_item_type_standard_menu, e_param_class_no_parameter, 0};
    return e_err_ok;
}
err_code_t Hmi_Eventlog_Menu_get_event(s16_t index, T_Hmi_Eventlog_Menu_event* e) {
    static auto* real = library_copy(&Hmi_Eventlog_Menu_get_event);
    if (!views.scripted) {
        return real(index, e);
    }
    // The index counts over the whole log, not within a page: page 1 of seven events shows e6. The
    // index is not checked against the event count, so a renderer reading too far would print an
    // extra event where the test expects a space.
    std::snprintf(e->row1, sizeof e->row1, "e%d", index);
    return e_err_ok;
}
err_code_t Hmi_Menu_Sequence_get_descriptor(s16_t session, T_Hmi_item_id id,
                                            T_Hmi_Menu_Sequence_descriptor* d) {
    static auto* real = library_copy(&Hmi_Menu_Sequence_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    std::strcpy(d->name, "Set-up");
    d->no_of_menus = static_cast<u16_t>(views.steps);
    for (int i = 0; i < views.steps && i < c_Sequence_menus; i++) {
        // Step i stands for menu 1001 + i, which lets the sequence test recognise the step that
        // was reported to the session model.
        d->menu[i] = {static_cast<T_Hmi_item_id>(1001 + i), e_item_type_standard_menu,
                      e_param_class_no_parameter, 0};
    }
    return e_err_ok;
}
err_code_t Hmi_Html_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Html_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Html_Menu_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    std::strcpy(d->html, "<p>doc</p>");
    d->no_of_functions = static_cast<u16_t>(views.html_functions);
    // Filled in even when the count is 0, so the renderer has to go by no_of_functions to leave
    // the function out.
    d->function[0] = {e_f_ok, e_item_type_menu_function, e_param_class_invalid, 0};
    return e_err_ok;
}
err_code_t Hmi_Icon_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Icon_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Icon_Menu_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    d->no_of_icons = 2;
    d->icon[0] = {"cfg-ph.png", "pH", {1005, e_item_type_standard_menu, e_param_class_no_parameter, 0}};
    d->icon[1] = {"log.png", "Log", {16800, e_item_type_eventlog_menu, e_param_class_no_parameter, 0}};
    return e_err_ok;
}
err_code_t Hmi_Info_Frame_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Info_Frame_descriptor* d) {
    static auto* real = library_copy(&Hmi_Info_Frame_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    // Rows count from zero here and from one in the template keys: row[0] is item.row1 and row[3]
    // is item.row4. The first row holds markup and is expected on the page unescaped.
    std::strcpy(d->row[0], "<i>pool</i>");
    std::strcpy(d->row[3], "7.20 pH");
    d->update_cycle_in_ms = views.info_cycle;
    return e_err_ok;
}
// Eight boxes of the kinds below, every other one with a border line.
err_code_t Hmi_Home_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Home_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Home_Menu_get_descriptor);
    if (!views.scripted) {
        return real(session, id, d);
    }
    const s32_t types[] = {13, 14, 17, 57, 55, 56, 59, 12};
    d->no_of_boxes = 8;
    for (int i = 0; i < 8; i++) {
        d->box[i].this_ = {static_cast<T_Hmi_item_id>(16500 + i), static_cast<E_Hmi_item_type>(types[i]),
                           e_param_class_no_parameter, 0};
        // The flag alternates so that a renderer reusing one box's border for the next would be
        // noticed.
        d->box[i].border_line = i % 2 == 0 ? TRUE : FALSE;
    }
    return e_err_ok;
}

namespace {

// Adds scripted menu models and shared item templates to the base fixture, so a view test only
// writes its page template and sets the counts it needs in views.
class WuiMenuViews : public WuiMenus {
  protected:
    void SetUp() override {
        // The base has to run first, because it creates the directory that write() uses. It also
        // starts the session while the doubles still forward to the real models.
        WuiMenus::SetUp();
        views = {};
        views.scripted = true;
        write("item_headline", "[{#item.name#} {#item.page#}]");
        write("item_space", "S;");
        write("item_eventlog", "{#item.row1#};");
        write("item_button", "B;");
        // The template for n buttons repeats the click and name keys n times, and each pair takes
        // the values of the next button.
        for (int n = 1; n <= 4; n++) {
            std::string t;
            for (int i = 0; i < n; i++) {
                t += "{#event.click#}{#item.name#}/";
            }
            write("item_navigation_" + std::to_string(n), "N:" + t);
        }
        write("item_function_1", "F:{#event.function.click#}");
    }
    void TearDown() override {
        // Scripting ends before the base ends the session, so the real models answer during the
        // teardown.
        views = {};
        WuiMenus::TearDown();
    }
};

TEST_F(WuiMenuViews, HelpShowsTheNearestRealPage) {
    write("page_menu_help", "{#item.value#}|{#item.navigation#}");
    // Navigation names are the labels; the test compares the actions only.
    const struct {
        const char* label;
        int pages;
        s32_t pid, shown;
    } cases[] = {
        {"page 9 of 3", 3, 9, 2}, {"negative page", 3, -4, 0}, {"middle", 3, 1, 1}, {"one page", 1, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        views.help_pages = c.pages;
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 5, 3001, c.pid, 0, 0, 0, 0};
        const std::string page = draw(draw_menu_help, &req);
        EXPECT_EQ(req.pid, c.shown);
        // A search with rfind from position 0 matches only at the start of the page. This checks
        // the page text and leaves out the navigation behind the bar sign.
        EXPECT_EQ(page.rfind("<p>page " + std::to_string(c.shown) + "</p>|", 0), 0u) << page;
    }
}

TEST_F(WuiMenuViews, PopupPollsOnlyWhenRemovable) {
    // The first key holds the polling time: 1000 for a removable popup and 0 for one that stays.
    // The message is HTML and is expected unescaped.
    write("page_menu_popup", "{#page.update#}|{#item.headline#}|{#item.value#}|{#item.navigation#}");
    for (boolean_t removable : {TRUE, FALSE}) {
        views.removable = removable;
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 7, 12502, 0, 0, 0, 0, 0};
        EXPECT_EQ(draw(draw_menu_popup, &req),
                  std::string(removable ? "1000" : "0") + "|[Note ]|<b>done</b>|F:2,'23.15001.0','function'");
    }
}

TEST_F(WuiMenuViews, EventLogPagesBySixEvents) {
    write("page_menu_eventlog", "{#item.headline#}{#item.eventlog#}");
    // A log page has six places and spaces fill the rest, so event 7 stands alone with five
    // spaces. The headline shows page numbers only when there is more than one page: six events
    // give no number, seven give 1/2 and 2/2.
    const struct {
        int events;
        s32_t pid, shown;
        std::string page;
    } cases[] = {
        {0, 0, 0, "[Events ]S;S;S;S;S;S;"},
        {6, 3, 0, "[Events ]e0;e1;e2;e3;e4;e5;"},
        {7, 1, 1, "[Events 2/2]e6;S;S;S;S;S;"},
        {7, -1, 0, "[Events 1/2]e0;e1;e2;e3;e4;e5;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.events) + " events, page " + std::to_string(c.pid));
        views.events = c.events;
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 4, 16800, c.pid, 0, 0, 0, 0};
        EXPECT_EQ(draw(draw_menu_eventlog, &req), c.page);
        EXPECT_EQ(req.pid, c.shown);
    }
    // The bar: the linked menu, ok, then the paging.
    write("page_menu_eventlog", "{#item.navigation#}");
    // Seven is the smallest count that needs a second page, so the bar on page 0 must offer next.
    views.events = 7;
    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 4, 16800, 0, 0, 0, 0, 0};
    const std::string bar = draw(draw_menu_eventlog, &req);
    EXPECT_EQ(bar.rfind("N:3,'1.1005.0'", 0), 0u) << bar;
    EXPECT_NE(bar.find("2,'23.0.0','ok'"), std::string::npos);
    EXPECT_NE(bar.find("2,'23.0.0','next'"), std::string::npos);
}

TEST_F(WuiMenuViews, SequenceShowsItsStepAndTellsTheSessionModel) {
    write("page_menu_sequence", "{#item.headline#}|{#item.navigation#}");
    // Collects the action words of the '23.0.0' buttons in page order, each followed by a space.
    // Button names are left out, so the comparison does not depend on the labels.
    const auto nav = [](const std::string& bar) {
        std::string actions;
        static const std::regex c_word("'23\\.0\\.0','([a-z]+)'");
        for (auto it = std::sregex_iterator(bar.begin(), bar.end(), c_word); it != std::sregex_iterator();
             ++it) {
            actions += (*it)[1].str() + " ";
        }
        return actions;
    };
    // Steps outside the sequence are clamped like pages: step 7 of 3 shows step 2 with its apply
    // button, and step -2 shows the first.
    const struct {
        int steps;
        s32_t pid, shown;
        const char* actions;
    } cases[] = {
        {1, 0, 0, "abort apply "},      {3, 0, 0, "abort next "},       {3, 1, 1, "abort prev next "},
        {3, 2, 2, "prev abort apply "}, {3, 7, 2, "prev abort apply "}, {3, -2, 0, "abort next "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps, step " + std::to_string(c.pid));
        views.steps = c.steps;
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 24, 12001, c.pid, 0, 0, 0, 0};
        const std::string page = draw(draw_menu_sequence, &req);
        EXPECT_EQ(req.pid, c.shown);
        EXPECT_EQ(nav(page), c.actions) << page;
        T_Hmi_item current{};
        // Drawing a step also stores its menu in the session model. A request for step 7 of 3
        // shows step 2, so the stored id must be 1003.
        Hmi_Session_get_menu_in_sequence(1, &current);
        EXPECT_EQ(current.id, 1001 + c.shown);
    }
}

} // namespace

namespace {

TEST_F(WuiMenuViews, HtmlIconAndInfoPagesDrawTheirViews) {
    write("page_menu_html", "{#item.value#}|{#item.size#}|{#item.functions#}");
    write("page_menu_icon", "{#item.icons#}");
    write("element_icon-image", "({#link.page#} {#item.name#})");
    write("page_info_frame", "{#item.row1#}|{#item.row4#}|{#item.update#}");
    // One request serves all three renderers, since the scripted models ignore the id and type in
    // it.
    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 6, 17201, 0, 0, 0, 0, 0};
    // A function takes its place from the document: the height falls from 480 to 420 as soon as
    // one is shown, while the width stays at 800.
    const struct {
        int functions;
        std::string page;
    } html[] = {{0, "<p>doc</p>|eW800 eH480|"}, {1, "<p>doc</p>|eW800 eH420|F:2,'23.15001.0','function'"}};
    for (const auto& c : html) {
        views.html_functions = c.functions;
        EXPECT_EQ(draw(draw_menu_html, &req), c.page);
    }
    EXPECT_EQ(draw(draw_menu_icon, &req), "(3,'1.1005.0' pH)(3,'4.16800.0' Log)");
    // A cycle below 1000 ms is replaced by 15000, so both 0 and 999 give 15000. A longer one such
    // as 30000 reaches the page unchanged.
    for (u32_t cycle : {0u, 999u, 30000u}) {
        views.info_cycle = cycle;
        EXPECT_EQ(draw(draw_info_frame, &req),
                  "<i>pool</i>|7.20 pH|" + std::to_string(cycle < 1000 ? 15000 : cycle));
    }
}

} // namespace

namespace {

TEST_F(WuiMenuViews, HomeDrawsEachBoxByItsKind) {
    // A link that succeeds without filling the box is enough here, because the templates print
    // nothing but their name and the border.
    wui_box_set_link([](s16_t, const T_Hmi_item*, T_wui_box*) { return e_err_ok; });
    write("page_menu_home", "{#item.boxes#}");
    for (const char* t : {"item_box_measure", "item_box_status-dos", "item_box_html", "item_box_empty",
                          "item_box_addon_switch", "item_box_addon_value", "item_box_o2"}) {
        // Cutting nine characters removes item_box_, so the output names the template that was
        // chosen.
        write(t, std::string(t).substr(9) + "[{#item.border#}];");
    }
    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, 3, 16901, 0, 0, 0, 0, 0};
    // The double supplies eight boxes and seven are expected, so one of the kinds draws nothing.
    // The order of the entries shows that boxes are drawn in the order of the descriptor.
    EXPECT_EQ(draw(draw_menu_home, &req),
              "measure[];status-dos[border];html[];empty[border];addon_switch[];addon_value[border];o2[];");
    // The link is not part of what the fixtures reset, so it has to be cleared here or later tests
    // would keep using it.
    wui_box_set_link(nullptr);
}

} // namespace

namespace {

// Reads the shipped template files directly and draws nothing, so it needs neither the fixture nor
// a session.
TEST(WuiTemplates, EveryDrawnTemplateExistsAndOnlyPollsKeysItNames) {
    // The graph page and the touch calibration come with their own modules.
    const char* names[] = {
        "page_menu_standard",
        "page_menu_icon",
        "page_menu_home",
        "page_menu_eventlog",
        "page_menu_help",
        "page_menu_html",
        "page_menu_popup",
        "page_menu_access",
        "page_menu_login",
        "page_menu_sequence",
        "page_menu_window",
        "page_info_frame",
        "page_input_num",
        "page_input_enum-1",
        "page_input_enum-1_no_default",
        "page_input_enum-x",
        "page_input_time-hm",
        "page_input_time-hms",
        "page_input_date",
        "page_input_phone",
        "page_input_code",
        "page_input_text",
        "page_input_ipv4",
        "item_headline",
        "item_navigation_1",
        "item_navigation_2",
        "item_navigation_3",
        "item_navigation_4",
        "item_function_1",
        "item_function_2",
        "item_function_3",
        "item_function_4",
        "item_function_5",
        "item_button",
        "item_space",
        "item_p_num",
        "item_v_num",
        "item_p_enum",
        "item_v_enum",
        "item_1_enum",
        "item_2_enum",
        "item_3_enum",
        "item_4_enum",
        "item_5_enum",
        "item_p_text",
        "item_v_text",
        "item_p_code",
        "item_p_phone",
        "item_textline",
        "item_opmode",
        "item_message",
        "item_link",
        "item_eventlog",
        "item_upload",
        "item_download",
        "item_box_measure",
        "item_box_o2",
        "item_box_status-dos",
        "item_box_html",
        "item_box_empty",
        "item_box_addon_switch",
        "item_box_addon_value",
        "element_option",
        "element_icon-image",
    };
    static const std::regex c_polled("data-update=\"\\{#([a-z0-9_.]+)#\\}\"");
    // The pattern is not tied to the start of an attribute, so it also finds the key in a data-id
    // attribute.
    static const std::regex c_id("id=\"\\{#([a-z0-9_.]+)#\\}\"");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::ifstream in(c_web_html + "/" + name + ".htm", std::ios::binary);
        // A missing template ends the whole test at that name; the names after it are then not
        // checked.
        ASSERT_TRUE(in.good());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // A polled key is an update key whose id key stands in the same template, or an id key itself.
        std::set<std::string> ids;
        // The ids are collected over the whole text before polled keys are checked, so an id may
        // stand behind the key that needs it.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), c_id); it != std::sregex_iterator();
             ++it) {
            ids.insert((*it)[1]);
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), c_polled); it != std::sregex_iterator();
             ++it) {
            std::string key = (*it)[1];
            const std::string update = ".update";
            // The length is compared first because the subtraction in the next condition would
            // wrap around for a key shorter than the ending. As an example, item.row.update is
            // looked up as item.row.id.
            if (key.size() > update.size() &&
                key.compare(key.size() - update.size(), update.size(), update) == 0) {
                key = key.substr(0, key.size() - update.size()) + ".id";
            }
            EXPECT_TRUE(ids.count(key) || ids.count((*it)[1])) << (*it)[1];
        }
    }
}

} // namespace
