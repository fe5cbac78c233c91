// The home screen and the icon grids as the web program draws them: the real page templates
// over the real home and icon menu models and the value store.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Icon_Menu_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "wui_fcgx.h"

namespace {

// Points at the page templates of the source tree, so a changed placeholder or tag in those files
// shows up in these tests.
const std::string c_web_html = std::string(CORVANTA_SOURCE_DIR) + "/web/html";

// Builds the arguments of the page script's call for a link: kind 3, then type, id and page 0. An
// item of type 5 with id 3001 gives 3,'5.3001.0'.
std::string action(const T_Hmi_item& item) {
    return "3,'" + std::to_string(item.type) + "." + std::to_string(item.id) + ".0'";
}

class WuiHome : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // a fresh root: the defaults stand
        ASSERT_EQ(Hmi_Enum_init(), 0);
        Hmi_Text_init();
        wui_set_template_dir(c_web_html.c_str());
        Hmi_Session_init();
        T_Hmi_Session_links sl{};
        sl.controller_type_available = [] { return TRUE; };
        // The links go in before the session starts. The start has to succeed, because the tests
        // below ask the models as session 1.
        Hmi_Session_set_links(&sl);
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.168.1.20"), e_err_ok);
    }
    // Undoes the process-wide settings of SetUp. The wait for the saves runs while root_ still
    // exists, since members are destroyed only after TearDown has returned.
    void TearDown() override {
        wui_set_template_dir(nullptr);
        Hmi_Session_terminate(1);
        Hmi_Session_set_links(nullptr);
        dataserver_wait_saves();
    }
    // A null key asks the renderer for the whole page rather than for one placeholder. The take
    // empties the stream as well, so the next drawing starts from nothing.
    std::string draw(T_wui_renderer r, cgi_request* req, int* p_rc) {
        *p_rc = r(nullptr, req);
        return fcgx_.take();
    }
    T_test_root root_;
    wui_fcgx fcgx_;
};

TEST_F(WuiHome, PageTableDrawsHomeAndIconMenus) {
    // Restoring the built-in renderer hands back the one the table holds.
    EXPECT_EQ(wui_set_page_renderer(e_item_type_home_menu, nullptr), draw_menu_home);
    EXPECT_EQ(wui_set_page_renderer(e_item_type_icon_menu, nullptr), draw_menu_icon);
}

TEST_F(WuiHome, HomePageShowsMeasuredValuesWithTheirLinks) {
    // The raw value 723 with two decimals is 7.23, the text looked for in the page further down.
    ASSERT_EQ(dataserver_set_value(e_num_ph, 723), 0);
    s16_t raw = 0;
    u16_t decimals = 0;
    ASSERT_EQ(Hmi_Num_get_value(e_num_ph, &raw, &decimals), e_err_ok);
    ASSERT_EQ(raw, 723);
    ASSERT_EQ(decimals, 2);
    T_Hmi_item home{};
    ASSERT_EQ(Hmi_get_home_menu(1, &home), e_err_ok);
    ASSERT_EQ(home.type, e_item_type_home_menu);
    T_Hmi_Home_Menu_descriptor d{};
    ASSERT_EQ(Hmi_Home_Menu_get_descriptor(1, home.id, &d), e_err_ok);
    T_Hmi_Home_Menu_measurement_box ph{};
    // The loop stops at the first box that shows the pH value. Without one, ph holds the last
    // measurement box read or zeros, which the assertion on its id catches.
    for (u16_t i = 0; i < d.no_of_boxes && ph.value.id != e_num_ph; i++) {
        if (d.box[i].this_.type == e_item_type_measurement_box) {
            Hmi_Home_Menu_get_measurement_box(1, d.box[i].this_.id, &ph);
        }
    }
    ASSERT_EQ(ph.value.id, e_num_ph) << "the home menu shows no pH box";
    // A box without a link would carry no action, and the search for one in the page would mean
    // nothing.
    ASSERT_NE(ph.linked_item.id, e_no_item);

    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, home.type, home.id, 0, 0, 0, 0, 0};
    int rc = -1;
    const std::string page = draw(draw_menu_home, &req, &rc);
    EXPECT_EQ(rc, 0);
    // The angle bracket in front makes the number the element's whole text, so 17.23 would not
    // pass for 7.23.
    EXPECT_NE(page.find(">7.23</span>"), std::string::npos) << page;
    EXPECT_NE(page.find("wui(" + action(ph.linked_item) + ")"), std::string::npos) << page;
    EXPECT_EQ(page.find("draw_item_box"), std::string::npos) << "a box drew its error row:\n" << page;
}

TEST_F(WuiHome, IconPageLinksTheGridsShownPlaces) {
    T_Hmi_item root{};
    ASSERT_EQ(Hmi_get_root_menu(1, &root), e_err_ok);
    ASSERT_EQ(root.type, e_item_type_icon_menu);
    T_Hmi_Icon_Menu_descriptor d{};
    ASSERT_EQ(Hmi_Icon_Menu_get_descriptor(1, root.id, &d), e_err_ok);
    cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, root.type, root.id, 0, 0, 0, 0, 0};
    int rc = -1;
    const std::string page = draw(draw_menu_icon, &req, &rc);
    EXPECT_EQ(rc, 0);
    int shown = 0;
    // The expected links come from the model's own descriptor, so the test follows the grid when
    // its icons change. Empty places and menu functions are passed over, and nothing is claimed
    // for them.
    for (u16_t i = 0; i < d.no_of_icons; i++) {
        const T_Hmi_Icon_Menu_icon& icon = d.icon[i];
        if (icon.item.id == e_no_item || icon.item.type == e_item_type_menu_function) {
            continue;
        }
        shown++;
        EXPECT_NE(page.find(action(icon.item)), std::string::npos) << icon.text;
        EXPECT_NE(page.find(icon.file), std::string::npos) << icon.text;
    }
    // Without this check a grid in which every place is skipped would pass untested.
    EXPECT_GT(shown, 0) << "the root grid shows no icon";
}

// The page script applies a polled value to the element of that id, so an id stands once on a
// page; a box or grid place that opens nothing carries no click action at all.
TEST_F(WuiHome, EveryLayoutNamesEachElementOnceAndActsOnlyWhereItLinks) {
    // The leading space keeps out attributes that merely end in these letters, such as data-sid.
    static const std::regex c_id(" id=\"([^\"]*)\"");
    static const std::regex c_click(" onclick=\"([^\"]*)\"");
    struct Page {
        T_wui_renderer draw;
        s32_t type;
        T_Hmi_item_id first, last;
    } const pages[] = {
        {draw_menu_home, e_item_type_home_menu, e_home_menu_bk_cl, e_home_menu_template},
        {draw_menu_icon, e_item_type_icon_menu, e_icon_menu_bk_cl,
         e_icon_menu_fair}, // the template row shows nothing
    };
    for (const Page& p : pages) {
        // Both ends of the range are drawn, and every number between them is taken as a layout's
        // id.
        for (T_Hmi_item_id id = p.first; id <= p.last; id++) {
            SCOPED_TRACE(id);
            cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, p.type, id, 0, 0, 0, 0, 0};
            int rc = -1;
            const std::string page = draw(p.draw, &req, &rc);
            EXPECT_EQ(rc, 0);
            std::map<std::string, int> ids;
            for (auto it = std::sregex_iterator(page.begin(), page.end(), c_id); it != std::sregex_iterator();
                 ++it) {
                ids[(*it)[1]]++;
            }
            for (const auto& [name, count] : ids) {
                EXPECT_FALSE(name.empty()) << "an empty id";
                EXPECT_EQ(count, 1) << name << " stands " << count << " times";
            }
            int clicks = 0;
            for (auto it = std::sregex_iterator(page.begin(), page.end(), c_click);
                 it != std::sregex_iterator(); ++it, clicks++) {
                // The match has to cover the whole attribute: one digit for the kind, then the
                // quoted type, id and page, then anything up to the closing bracket. Type and id
                // may be negative, the page may not. So wui(3,'5.3001.0') passes, while an empty
                // attribute fails.
                EXPECT_TRUE(
                    std::regex_match((*it)[1].str(), std::regex("wui\\(\\d,'-?\\d+\\.-?\\d+\\.\\d+'.*\\)")))
                    << (*it)[0];
            }
            // Every layout drawn here must link somewhere; otherwise the pattern above would have
            // checked nothing.
            EXPECT_GT(clicks, 0);
        }
    }
}

// An alarm box has three lines; those beyond its alarm list name the list's empty line, which
// shows nothing, so a box with fewer alarms looks empty below them.
TEST_F(WuiHome, AlarmBoxLinesBeyondTheListShowNothing) {
    // The names are joined without a separator, because the text of the box is compared after its
    // tags have been removed.
    std::string listed;
    int blank = 0;
    for (s16_t i = 0; i < 3; i++) {
        const T_Hmi_item_id line = alarm_phListMsg(i);
        if (line == e_msg_al_list_empty) {
            blank++;
            continue;
        }
        string_100_t name = "";
        ASSERT_EQ(Hmi_Message_get_name(line, name), e_err_ok);
        listed += name;
    }
    // With three alarms listed there would be no line left to show the empty case.
    ASSERT_GT(blank, 0) << "every line holds an alarm";
    T_wui_item_record r = {1, e_item_type_html_box_1x1, e_box_html_al_ph, FALSE};
    EXPECT_EQ(draw_item_box_html(nullptr, &r), 0);
    const std::string html = fcgx_.take();
    // Shows that the box was really drawn. With no alarm listed, an empty answer would otherwise
    // pass the text comparison below.
    ASSERT_NE(html.find("id=\"15." + std::to_string(e_box_html_al_ph) + ".value\""), std::string::npos)
        << html;
    std::string shown = std::regex_replace(html, std::regex("<[^>]*>"), "");
    // Trims blanks and line ends behind the text. If nothing else is left, find_last_not_of gives
    // npos, the added 1 wraps it to 0, and the whole string is erased, which is right for an empty
    // list.
    shown.erase(shown.find_last_not_of(" \n") + 1);
    EXPECT_EQ(shown, listed) << html;
}

// The small texts and switch labels come from the home screen as finished markup; drawn
// escaped, the page would show the tags.
TEST_F(WuiHome, BoxMarkupOfTheHomeScreenIsWrittenAsIs) {
    // Static, so that the lambda below can use it without a capture.
    static string_50_t g_small;
    ASSERT_EQ(Hmi_Home_Menu_get_active_cl_string(g_small), e_err_ok);
    // Without a tag in the text, escaped and unescaped output would look alike and the test could
    // not tell them apart.
    ASSERT_NE(std::strchr(g_small, '<'), nullptr) << g_small;
    // The real view fills the box first, then the known markup replaces its first small text and,
    // for a switch, its name too. In the other order the real view could overwrite the markup.
    wui_box_set_link([](s16_t session, const T_Hmi_item* box, T_wui_box* v) {
        const err_code_t rc = wui_home_box_view(session, box, v);
        std::snprintf(v->small[0].text, sizeof v->small[0].text, "%s", g_small);
        if (box->type == e_item_type_box_addon_switch) {
            std::snprintf(v->name, sizeof v->name, "%s", g_small);
        }
        return rc;
    });
    for (const T_Hmi_item& box :
         {T_Hmi_item{e_box_measure_ph, e_item_type_measurement_box, e_param_class_no_parameter, 0},
          T_Hmi_item{e_box_addon_sessions, e_item_type_box_addon_switch, e_param_class_no_parameter, 0}}) {
        SCOPED_TRACE(box.type);
        T_wui_item_record r = {1, box.type, box.id, FALSE};
        const T_wui_renderer renderer =
            box.type == e_item_type_measurement_box ? draw_item_box_measure : draw_item_box_addon_switch;
        EXPECT_EQ(renderer(nullptr, &r), 0);
        const std::string html = fcgx_.take();
        // Escaped output would hold &lt; in place of the bracket, so the raw text would not be
        // found.
        EXPECT_NE(html.find(g_small), std::string::npos) << html;
    }
    // The link outlives the test unless it is taken out. The loop uses only EXPECT checks, so a
    // failed one does not skip this line.
    wui_box_set_link(nullptr);
}

} // namespace
