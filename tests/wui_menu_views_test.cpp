// Pages drawn from the real menu models through the web program's default views.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Config_if.h"
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Help_Menu_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Menu_Function_if.h"
#include "Hmi_Info_Frame_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "Hmi_Text_Input_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "wui_fcgx.h"

namespace fs = std::filesystem;

namespace {

bool has(const std::string& page, const std::string& part) {
    return page.find(part) != std::string::npos;
}

// Builds the quoted key that identifies an item in the page's click calls. For type 7 and
// identifier 12501 the result is '7.12501.0'. The quotes at both ends stop a shorter number from
// matching inside a longer one.
std::string key_of(s32_t tid, T_Hmi_item_id id) {
    return "'" + std::to_string(tid) + "." + std::to_string(id) + ".0'";
}

// Each test gets a running session 1 and a directory of tiny templates. Their fixed marks, such as
// square brackets, tildes and S;, end up in the drawn page, so a test can tell from the text which
// template produced which part.
class WuiModelPages : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time apart. Tests in one
        // process reuse the same path, so leftovers are removed before the directory is created.
        dir_ = fs::temp_directory_path() / ("wui_model_pages_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The pointer belongs to dir_, which must not change until TearDown has taken the
        // directory away from the views again.
        wui_set_template_dir(dir_.c_str());
        Hmi_Session_init();
        T_Hmi_Session_links sl{};
        sl.controller_type_available = [] { return TRUE; };
        Hmi_Session_set_links(&sl);
        // If this fails, SetUp returns here and the test body is skipped, but TearDown still runs.
        // The draw helper and the model queries work on this session.
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.168.1.20"), e_err_ok);
        cgi_session_history_stack_init(1);
        write("item_headline", "[{#item.name#}]");
        write("item_space", "S;");
        write("item_button", "B;");
        write("item_eventlog", "{#item.icon#}~{#item.row1#}~{#item.row2#};");
        // The number of buttons is part of the template's name, so there is one file for each
        // count. For n = 2 the function template is F: followed by two groups of click, caption
        // and slash.
        for (int n = 1; n <= WUI_FUNCTIONS_MAX; n++) {
            std::string t;
            std::string nav;
            for (int i = 0; i < n; i++) {
                t += "{#event.function.click#}{#item.name#}/";
                nav += "{#event.click#}/";
            }
            write("item_function_" + std::to_string(n), "F:" + t);
            write("item_navigation_" + std::to_string(n), "N:" + nav);
        }
    }
    void TearDown() override {
        // The views lose the directory before it is deleted, and the session's slot is emptied so
        // that the next test does not inherit its state.
        wui_set_template_dir(nullptr);
        Hmi_Session_terminate(1);
        Hmi_Session_set_links(nullptr);
        cgi_session[1] = {};
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // completely written before a test draws from it.
        std::ofstream(dir_ / (name + ".htm"), std::ios::binary) << text;
    }
    // Calls one renderer with an HTML request for the given type and identifier and returns the
    // text collected in fcgx_. The renderer's result goes to p_rc: the tests expect 0 for a drawn
    // page and 1 for a refused one.
    std::string draw(T_wui_renderer r, s32_t tid, T_Hmi_item_id id, int* p_rc) {
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, tid, id, 0, 0, 0, 0, 0};
        *p_rc = r(nullptr, &req);
        return fcgx_.take();
    }
    std::string name_of(T_Hmi_item_id id) {
        string_100_t n = "";
        wui_item_name(1, id, n);
        return n;
    }
    // A function button's caption: its descriptor's.
    static std::string caption_of(T_Hmi_item_id id) {
        T_Hmi_Menu_Function_descriptor d{};
        Hmi_Menu_Function_get_descriptor(id, &d);
        return d.name;
    }
    fs::path dir_;
    wui_fcgx fcgx_;
};

TEST_F(WuiModelPages, PopupShowsItsHeadlineTextAndButtons) {
    write("page_menu_popup", "{#item.headline#}|{#item.value#}|{#item.navigation#}");
    int checked = 0;
    for (T_Hmi_item_id id = 12501; id <= 12652; id++) {
        T_Hmi_Popup_Menu_descriptor d{};
        ASSERT_EQ(Hmi_Popup_Menu_get_descriptor(1, id, &d), e_err_ok);
        // Pop-ups with fewer than two buttons or no headline are passed over, because the checks
        // below would prove little on them.
        if (d.no_of_functions < 2 || d.headline[0] == '\0') {
            continue;
        }
        SCOPED_TRACE(id);
        int rc = -1;
        const std::string page = draw(draw_menu_popup, e_item_type_popup_menu, id, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(has(page, std::string("[") + d.headline)) << page;
        EXPECT_TRUE(has(page, d.html)) << page;
        for (int i = 0; i < d.no_of_functions; i++) {
            // The caption must follow the click call directly and end with a slash. That is the
            // shape of the item_function_ templates, not of item_navigation_, although the page
            // asks for the navigation part.
            EXPECT_TRUE(has(page, key_of(e_item_type_menu_function, d.function[i].id) + ",'function'" +
                                      caption_of(d.function[i].id) + "/"))
                << page;
        }
        EXPECT_FALSE(has(page, "Invalid item")) << page;
        if (++checked == 3) {
            break;
        }
    }
    // Without this the test would also pass if every pop-up had been skipped.
    EXPECT_EQ(checked, 3);
    // An identifier that is no pop-up is not drawn.
    int rc = -1;
    draw(draw_menu_popup, e_item_type_popup_menu, 12700, &rc);
    EXPECT_EQ(rc, 1);
}

TEST_F(WuiModelPages, HelpShowsTheItemsNameAndItsKindsText) {
    write("page_menu_help", "{#item.headline#}|{#item.value#}");
    const T_Hmi_item_id id = 17601; // the event log has its own help text
    T_Hmi_Help_Menu_descriptor d{};
    ASSERT_EQ(Hmi_Help_Menu_get_descriptor(1, id, &d), e_err_ok);
    string_1000_t text = "";
    ASSERT_EQ(Hmi_Help_Menu_get_page(1, id, 0, text), e_err_ok);
    // An empty text would make the comparison below meaningless.
    ASSERT_NE(text[0], '\0');
    int rc = -1;
    const std::string page = draw(draw_menu_help, e_item_type_help_menu, id, &rc);
    EXPECT_EQ(rc, 0);
    // The whole page is compared, so nothing may stand before, between or after the headline and
    // the text.
    EXPECT_EQ(page, std::string("[") + d.headline + "]|" + text);
    EXPECT_TRUE(has(page, name_of(id))) << page;
}

class WuiEventLogPage : public WuiModelPages {
  protected:
    void SetUp() override {
        WuiModelPages::SetUp();
        // A chlorine device: event names are not swapped for their bromine twins.
        T_Config_links config = {};
        // Only the chlorine or bromine setting is answered. Every other identifier gets code 3 and
        // leaves *v untouched.
        config.get_value_id = [](T_Hmi_item_id id, E_Hmi_Enum_value_id* v) {
            if (id != e_enum_cl_br) {
                return static_cast<err_code_t>(3);
            }
            *v = e_enum_val_cl;
            return e_err_ok;
        };
        Config_set_links(&config);
        // The directory has to exist under the test root before the event log is loaded.
        fs::create_directories(root_.path() + "/media/mmcp3/syscfg");
        eventlog_set_save_pause_ms(0);
        ASSERT_EQ(eventlog_load(), 0);
        // Starts from an empty log, whatever the load brought in.
        eventlog_reset();
    }
    void TearDown() override {
        eventlog_reset();
        // Pending saves must finish while the configuration links and the test root still exist.
        // root_ is destroyed only after TearDown, together with the fixture.
        eventlog_wait_saves();
        dataserver_wait_saves();
        Config_set_links(nullptr);
        WuiModelPages::TearDown();
    }
    T_test_root root_;
};

TEST_F(WuiEventLogPage, StoredEventAppearsAsARow) {
    write("page_menu_eventlog", "{#item.headline#}{#item.eventlog#}");
    int rc = -1;
    // The tilde occurs only in the event row template, so its absence shows that the empty log
    // draws no row.
    EXPECT_EQ(draw(draw_menu_eventlog, e_item_type_eventlog_menu, 17601, &rc).find('~'), std::string::npos);
    EXPECT_EQ(rc, 0);
    const date_time_t at = {{7, 3, 2026}, {9, 5, 4}, 5};
    ASSERT_EQ(eventlog_store_event(1, 13001, FALSE, FALSE, e_no_item, e_no_item, e_no_item, e_no_item,
                                   e_no_item, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &at),
              0);
    T_Hmi_Eventlog_Menu_event e{};
    s16_t n = -1;
    eventlog_get_no_of_events(&n);
    // The log was empty before the store, so index 0 is the new event. The count n only serves the
    // failure message.
    ASSERT_EQ(Hmi_Eventlog_Menu_get_event(0, &e), e_err_ok) << n << e.row1;
    string_100_t name = "";
    ASSERT_EQ(Hmi_Eventlog_Menu_get_event_name(13001, name), e_err_ok);
    const std::string page = draw(draw_menu_eventlog, e_item_type_eventlog_menu, 17601, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(has(page, std::string("~") + e.row1 + "~" + e.row2 + ";")) << page;
    // The year is enough, so the check does not depend on how the date is laid out.
    EXPECT_TRUE(has(page, "07.03.2026") || has(page, "2026")) << page;
    EXPECT_TRUE(has(page, name)) << page;
    EXPECT_FALSE(has(page, "Error (")) << page;
    // One event: one row, the rest of the page spaces.
    EXPECT_EQ(page.substr(page.size() - 10), "S;S;S;S;S;");
}

TEST_F(WuiModelPages, InfoFrameShowsTheModelsRowsAsMarkup) {
    write("page_info_frame", "{#item.row1#}|{#item.row2#}|{#item.update#}");
    T_Hmi_Info_Frame_descriptor d{};
    ASSERT_EQ(Hmi_Info_Frame_get_descriptor(1, 17701, &d), e_err_ok);
    int rc = -1;
    const std::string page = draw(draw_info_frame, e_item_type_info_frame, 17701, &rc);
    EXPECT_EQ(rc, 0);
    // Cycles under one second are replaced by 15 seconds: 999 gives 15000, while 1000 stays 1000.
    const u32_t cycle = d.update_cycle_in_ms < 1000 ? 15000u : d.update_cycle_in_ms;
    EXPECT_EQ(page, std::string(d.row[0]) + "|" + d.row[1] + "|" + std::to_string(cycle));
    EXPECT_TRUE(has(page, "<div style=")) << page;
}

TEST_F(WuiModelPages, HtmlMenuShowsItsBodyAndButtons) {
    write("page_menu_html", "{#item.value#}|{#item.functions#}");
    int checked = 0;
    for (T_Hmi_item_id id = 17201; id <= 17205; id++) {
        T_Hmi_Html_Menu_descriptor d{};
        ASSERT_EQ(Hmi_Html_Menu_get_descriptor(1, id, &d), e_err_ok);
        // Identifiers in this range that the model reports as another type are skipped; the final
        // count makes sure at least one was drawn.
        if (d.this_.type != e_item_type_html_menu) {
            continue;
        }
        SCOPED_TRACE(id);
        int rc = -1;
        const std::string page = draw(draw_menu_html, e_item_type_html_menu, id, &rc);
        EXPECT_EQ(rc, 0);
        // The closing bar shows that the body ends where the template's separator begins.
        EXPECT_TRUE(has(page, std::string(d.html) + "|")) << page;
        for (int i = 0; i < d.no_of_functions; i++) {
            EXPECT_TRUE(has(page, key_of(e_item_type_menu_function, d.function[i].id))) << page;
        }
        checked++;
    }
    EXPECT_GT(checked, 0);
}

// Sequences whose menus the session may see show the first of them; one with none is not drawn.
TEST_F(WuiModelPages, SequenceShowsItsFirstValidMenuOrNothing) {
    write("page_menu_sequence", "{#item.headline#}|{#item.items#}");
    for (T_Hmi_item_id id = 12001; id <= 12024; id++) {
        SCOPED_TRACE(id);
        T_Hmi_Menu_Sequence_descriptor d{};
        ASSERT_EQ(Hmi_Menu_Sequence_get_descriptor(1, id, &d), e_err_ok);
        int rc = -1;
        const std::string page = draw(draw_menu_sequence, e_item_type_menu_sequence, id, &rc);
        if (d.no_of_menus < 1) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(page, "");
            continue;
        }
        T_Hmi_Standard_Menu_descriptor step{};
        ASSERT_EQ(Hmi_Standard_Menu_get_descriptor(1, d.menu[0].id, &step), e_err_ok);
        EXPECT_EQ(rc, 0);
        // The first menu's headline must come directly after the separator, so a later menu in
        // first place would fail.
        EXPECT_TRUE(has(page, std::string("[") + d.name + "]|[" + step.name + "]")) << page;
    }
}

TEST_F(WuiModelPages, TextInputGetsTheModelsKeyboard) {
    write("page_input_text", "{#text.mask.layout1#}|{#text.mask.layout2_shift#}|{#text.alt#}");
    T_Hmi_Text_Input_descriptor d{};
    ASSERT_EQ(Hmi_Text_Input_get_descriptor(1, &d), e_err_ok);
    // An empty layout would be found in any page, so the model must supply one first.
    ASSERT_NE(d.standard_layout[0], '\0');
    int rc = -1;
    const std::string page = draw(draw_input_text, e_item_type_text_input, e_text_pc_name, &rc);
    EXPECT_TRUE(has(page, d.standard_layout)) << page;
    EXPECT_TRUE(has(page, d.alt_shift_layout)) << page;
    EXPECT_TRUE(has(page, d.alt_key_text)) << page;
}

} // namespace
