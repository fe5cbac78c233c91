// The template engine, the page furniture, the number and action writers, and the flow of a
// page request against a scripted session model, each test with its own template folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Menu_Function_if.h"
#include "board_root.h"
#include "library_copy.h"
#include "wui_fcgx.h"

namespace fs = std::filesystem;

// ---- Link-time doubles ----------------------------------------------------------------
// The controller's clock stands at 07:05:09 on 03.04.2026.

void rtc_getTime(clock_time_t* p_time) {
    *p_time = {7, 5, 9};
}
// The fields are day, month and year: the headline test expects 03.04.2026 here and 07:05 from the
// time above, without its seconds.
void rtc_getDate(date_t* p_date) {
    *p_date = {3, 4, 2026};
}

namespace {

// What the page request's session model answers: a script, or the library's real model.
struct T_gate_script {
    // While this is true, the two session doubles below pass their calls on to the library.
    // WuiPage turns it off in SetUp, and the tests of WuiHtml itself run with the default.
    bool real = true;
    err_code_t answer = e_err_ok;
    // Handed back as the model's answer. Its menu counts only when pass_through is off, because
    // otherwise the target replaces it.
    T_Hmi_request request = {e_request_menu_transition, {}, FALSE};
    bool pass_through = true; // answer with the target itself
    // Counts scripted calls only; a call passed on to the real model leaves it and the two items
    // below unchanged.
    int calls = 0;
    T_Hmi_item from{}, dest{};
    T_Hmi_item_id current = 1010;  // the menu the session is on
    std::string sd_manual_address; // when set, the card manual's link row holds it
} gate;

} // namespace

// Takes the place of the library's function of the same name and fetches the library's own copy
// once, on the first call. In script mode it notes both arguments before it answers, so a test can
// check what the page request asked for, whatever the answer was.
err_code_t Hmi_Session_verify_menu_transition(s16_t id, const T_Hmi_item* from, T_Hmi_item* dest,
                                              T_Hmi_request* request) {
    static auto* real = library_copy(&Hmi_Session_verify_menu_transition);
    if (gate.real) {
        return real(id, from, dest, request);
    }
    gate.calls++;
    gate.from = *from;
    gate.dest = *dest;
    *request = gate.request;
    if (gate.pass_through) {
        request->menu = *dest;
    }
    return gate.answer;
}
// In script mode the answer is a standard menu with the scripted id on page 1, whatever the
// session. A page request takes the origin of its transition and the menu for the download level
// from here.
err_code_t Hmi_Session_get_current_menu(s16_t id, T_Hmi_item* p_menu) {
    static auto* real = library_copy(&Hmi_Session_get_current_menu);
    if (gate.real) {
        return real(id, p_menu);
    }
    *p_menu = {gate.current, e_item_type_standard_menu, e_param_class_no_parameter, 1};
    return e_err_ok;
}
// The HTML menus' table, with the card manual's row replaced when a test says so.
err_code_t Hmi_Html_Menu_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Html_Menu_descriptor* d) {
    static auto* real = library_copy(&Hmi_Html_Menu_get_descriptor);
    // The real table is asked first, and its row is altered only if that succeeded. The
    // replacement does not depend on gate.real, only on a non-empty address, and it is cut to the
    // size of the field.
    const err_code_t rc = real(session, id, d);
    if (rc == e_err_ok && id == e_html_menu_url_pdf_sd && !gate.sd_manual_address.empty()) {
        std::snprintf(d->html, sizeof d->html, "%s", gate.sd_manual_address.c_str());
    }
    return rc;
}

namespace {

// Gives each test an empty template folder, which the test fills with just the templates it needs,
// and a request whose output is collected in fcgx_.
class WuiHtml : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wui_html_" + std::to_string(getpid()));
        // The process id in the name keeps test programs running side by side apart. Removing the
        // folder first clears what an earlier process with the same id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        wui_set_template_dir(dir_.c_str());
    }
    void TearDown() override {
        wui_set_template_dir(nullptr);
        fs::remove_all(dir_);
    }
    // The registry's name of an item, escaped as a page writes it.
    std::string name_of(T_Hmi_item_id id) {
        string_100_t name = "";
        EXPECT_EQ(Hmi_Items_get_name(1, id, name), e_err_ok) << id;
        EXPECT_STRNE(name, "") << id;
        // Throws away pending output so that only the name comes back, and the name goes through
        // the page's own escaping. A test therefore has to call this before it draws what it wants
        // to read.
        fcgx_.take();
        wui_put_html(name);
        return fcgx_.take();
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps line ends as given, which the exact comparisons need. The temporary
        // stream is closed at the end of the statement, so the file is complete before a template
        // is read.
        std::ofstream(dir_ / (name + ".htm"), std::ios::binary) << text;
    }
    // Runs the template name with renderer; returns what was written.
    std::string run(const std::string& name, T_wui_renderer renderer, void* record, int* p_rc = nullptr) {
        // The record goes to the renderer untouched, and p_rc may be left out when only the text
        // matters.
        const int rc = parse_template(name.c_str(), renderer, record);
        if (p_rc != nullptr) {
            *p_rc = rc;
        }
        return fcgx_.take();
    }

    fs::path dir_;
    wui_fcgx fcgx_;
};

// A renderer that knows item.name and notes every key it was asked for.
std::vector<std::string> keys_seen;
// Answers 0 for an unknown key as well, so such a placeholder simply disappears from the output.
// The list of keys grows from test to test until one clears it.
int name_renderer(const c8_t* key, void*) {
    keys_seen.push_back(key);
    if (std::strcmp(key, "item.name") == 0) {
        FCGX_PutS("pH", cgx_request.out);
    }
    return 0;
}

// ---- Template engine -------------------------------------------------------------------------

TEST_F(WuiHtml, TemplateReplacesPlaceholdersAndCopiesTheRest) {
    // The renderer above does not know page.style, so the style in the expected text shows that
    // the engine fills in this key itself.
    const std::string style = get_page_style();
    const std::string key80(80, 'k');
    const struct {
        const char* label;
        std::string text;
        std::string expected;
    } cases[] = {
        {"name and style", "a{#item.name#}b{#page.style#}c\n", "apHb" + style + "c\n"},
        {"unmatched opening", "x{#item.name\ny\n", "x{#item.name\ny\n"},
        {"unmatched then a placeholder", "x{#a b {#item.name#}\n", "x\n"},
        {"unmatched on its line, placeholder on the next", "x{#a\n{#item.name#}\n", "x{#a\npH\n"},
        {"placeholder across lines", "{#item\n.name#}", "{#item\n.name#}"},
        {"overlong key", "a{#" + key80 + "#}b", "ab"},
        {"unknown key", "<{#item.other#}>", "<>"},
        {"empty key", "<{##}>", "<>"},
        {"closing only", "a#}b}", "a#}b}"},
        {"opening at the end", "abc{#", "abc{#"},
        {"brace at the end", "abc{", "abc{"},
        {"two on a line", "{#item.name#}{#item.name#}", "pHpH"},
        {"empty file", "", ""},
    };
    // A key reaches from the first opening to the next closing on the same line. In x{#a b
    // {#item.name#} the key is therefore "a b {#item.name", which is unknown, and only the x
    // remains. With a line end between the two openings, the first stays as text and the second
    // becomes pH.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write("t", c.text);
        int rc = -1;
        EXPECT_EQ(run("t", name_renderer, nullptr, &rc), c.expected);
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(WuiHtml, OverlongKeyIsCutToSixtyThreeCharacters) {
    write("t", "a{#" + std::string(80, 'k') + "#}b");
    keys_seen.clear();
    run("t", name_renderer, nullptr);
    // One key for one placeholder: the surplus characters are dropped and do not come back as a
    // second key.
    ASSERT_EQ(keys_seen.size(), 1u);
    EXPECT_EQ(keys_seen[0], std::string(63, 'k'));
}

TEST_F(WuiHtml, PlaceholderIsFoundWhereverTheReadsSplitIt) {
    // The file is read 1023 characters at a time: every split inside the placeholder.
    for (size_t at = 1008; at <= 1026; at++) {
        SCOPED_TRACE(at);
        const std::string filler(at, 'x');
        // The second placeholder, in a later read, shows that the engine's state is in order again
        // after the split one.
        write("t", filler + "{#item.name#}" + "tail" + std::string(1500, 'y') + "{#item.name#}z");
        EXPECT_EQ(run("t", name_renderer, nullptr), filler + "pHtail" + std::string(1500, 'y') + "pHz");
    }
}

TEST_F(WuiHtml, LongTextWithoutPlaceholdersIsCopiedExactly) {
    std::string text;
    // Strews line ends and single braces through the text, so that a possible opening keeps
    // starting and failing. None of these braces is followed by a #.
    for (int i = 0; i < 5000; i++) {
        text += static_cast<char>(i % 7 == 0 ? '\n' : i % 5 == 0 ? '{' : 'a' + i % 26);
    }
    // An opening whose closing does not come within the next 3000 characters, more than two reads,
    // must still come out as plain text.
    text += "{#never closed" + std::string(3000, 'q');
    write("t", text);
    EXPECT_EQ(run("t", name_renderer, nullptr), text);
}

TEST_F(WuiHtml, MissingTemplateWritesNothingAndAnswersOne) {
    std::string logged;
    // The sink writes into a local string, so it is taken out again before that string goes out of
    // scope.
    Hmi_log_set_sink([&logged](int, std::string_view m) { logged.append(m); });
    // Starts at 0, so the 1 expected below can only come from the call.
    int rc = 0;
    EXPECT_EQ(run("absent", name_renderer, nullptr, &rc), "");
    Hmi_log_set_sink(nullptr);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(logged.find("Cant open template file: "), std::string::npos);
    EXPECT_NE(logged.find("absent.htm"), std::string::npos);
}

// ---- Writers ---------------------------------------------------------------------------------

TEST_F(WuiHtml, NumbersAreWrittenWithTheirDecimals) {
    // The last column counts the digits before the point without the sign: 735 with three decimals
    // is 0.735 and counts 1 for the zero, and -32768 with one decimal is -3276.8 and counts 4.
    // With 4 or -1 decimals nothing is written and the count is 0.
    const struct {
        s32_t value;
        int decimals;
        const char* text;
        int integral;
    } cases[] = {
        {735, 0, "735", 3},      {735, 1, "73.5", 2},      {735, 2, "7.35", 1},       {735, 3, "0.735", 1},
        {-5, 1, "-0.5", 1},      {-735, 2, "-7.35", 1},    {-1, 3, "-0.001", 1},      {0, 2, "0.00", 1},
        {32767, 3, "32.767", 2}, {-32768, 0, "-32768", 5}, {-32768, 1, "-3276.8", 4}, {12, 4, "", 0},
        {12, -1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.decimals));
        printf_num(c.value, c.decimals);
        EXPECT_EQ(fcgx_.take(), c.text);
        EXPECT_EQ(get_integral_digits(c.value, 0, c.decimals), c.integral);
    }
    // With one decimal these are -50.0 and 10.0, and the wider one has two digits before the
    // point.
    EXPECT_EQ(get_integral_digits(-500, 100, 1), 2); // the larger magnitude, without its sign
    // The second value decides here: -123.45 has three digits, 0.05 only one.
    EXPECT_EQ(get_integral_digits(5, -12345, 2), 3);
}

TEST_F(WuiHtml, ClientActionsHaveTheirFormatPerKind) {
    // Only kinds 1 and 2 append the word; kind 5 is given one and leaves it out. Kinds beyond 0 to
    // 5 write nothing at all, not even the item.
    const struct {
        int kind, tid, iid, pid;
        const char* word;
        const char* text;
    } cases[] = {
        {2, 23, 0, 0, "abort", "2,'23.0.0','abort'"},
        {3, 5, 3001, 0, nullptr, "3,'5.3001.0'"},
        {1, 45, 17801, 4, "on", "1,'45.17801.0','on'"},
        {0, 1, 1005, 2, nullptr, "0,'1.1005.2'"},
        {4, 54, 15054, 1, nullptr, "4,'54.15054.1'"},
        {5, 58, 15050, 0, "x", "5,'58.15050.0'"},
        {6, 1, 1, 1, "x", ""},
        {-1, 1, 1, 1, "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        printf_wuiwrite(c.kind, c.tid, c.iid, c.pid, c.word);
        EXPECT_EQ(fcgx_.take(), c.text);
    }
}

TEST_F(WuiHtml, LabelsAndNamesAreWrittenAsText) {
    string_100_t ok = "";
    ASSERT_EQ(Hmi_Label_get_label(e_label_ok, ok), e_err_ok);
    printf_label(e_label_ok);
    EXPECT_EQ(fcgx_.take(), ok);
    printf_label(e_menu_min); // not a label
    EXPECT_EQ(fcgx_.take(), "");
    // Both kinds of quote are replaced along with the brackets and the ampersand, so the text can
    // also stand inside a quoted attribute.
    wui_put_html("<b a='1'>&\"x\"");
    EXPECT_EQ(fcgx_.take(), "&lt;b a=&#39;1&#39;&gt;&amp;&quot;x&quot;");
}

// ---- Furniture -------------------------------------------------------------------------------

TEST_F(WuiHtml, HeadlineShowsPagesAndTheClockOnlyWhenAsked) {
    // The bars keep empty fields visible, so a value missing from one field cannot be mistaken for
    // a shift in another.
    write("item_headline",
          "{#item.name#}|{#item.icon#}|{#item.page#}|{#item.time.id#}|{#item.date.id#}|"
          "{#item.time.update#}|{#item.time.value#}|{#item.date.update#}|{#item.date.value#}");
    const struct {
        const char* label;
        const char* icon;
        int page, pages;
        boolean_t clock;
        const char* text;
    } cases[] = {
        {"one page, no clock", "", 1, 1, FALSE, "pH <7>|pixel.png||40.0.now|41.0.now||||"},
        {"paged with clock", "ph.png", 2, 3, TRUE,
         "pH <7>|ph.png|2/3|40.0.now|41.0.now|40.0.now|07:05|41.0.now|03.04.2026"},
    };
    // A single page leaves the page field empty, and an empty icon name becomes pixel.png. Without
    // the clock the two ids are still written, but their update and value fields stay empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        T_wui_headline h{};
        create_item_headline(&h, "pH <7>", c.icon, c.page, c.pages, c.clock);
        EXPECT_EQ(draw_item_headline(nullptr, &h), 0);
        // The table holds the name as it is passed in, and its first six characters are exchanged
        // here for the escaped form a page must show.
        EXPECT_EQ(fcgx_.take(), std::string(c.text).replace(0, 6, "pH &lt;7&gt;"));
    }
}

TEST_F(WuiHtml, NavigationBarDrawsEachButtonsActionAndName) {
    // The number of buttons picks the template, so three buttons are drawn with item_navigation_3.
    // Each template repeats the same two placeholders, and the renderer itself has to move on to
    // the next button.
    for (int n = 1; n <= 5; n++) {
        std::string t;
        for (int i = 0; i < n; i++) {
            t += "[{#event.click#}|{#item.name#}]";
        }
        write("item_navigation_" + std::to_string(n), t);
    }
    string_100_t cancel = "", next = "";
    Hmi_Label_get_label(e_label_cancel, cancel);
    Hmi_Label_get_label(e_label_next, next);

    T_wui_navigation bar{};
    // Only the link keeps the item it is given. The abort and next buttons get the same item but
    // act on the hotkey window, so both are written as 23.0.0 and differ in their word alone.
    create_item_navigation(&bar, e_wui_nav_abort, 1, 1, 1005, 0);
    create_item_navigation(&bar, e_wui_nav_link, 1, e_item_type_standard_menu, 1005, 2);
    create_item_navigation(&bar, e_wui_nav_next, 1, 1, 1005, 3);
    EXPECT_EQ(bar.button[0].tid, e_item_type_hotkey_window);
    EXPECT_EQ(bar.button[0].iid, e_hotkey_window);
    // Fetched before the bar is drawn, because name_of empties the output stream.
    const std::string menu = name_of(1005);
    draw_item_navigation(nullptr, &bar);
    EXPECT_EQ(fcgx_.take(), "[2,'23.0.0','abort'|" + std::string(cancel) + "][3,'1.1005.2'|" + menu +
                                "][2,'23.0.0','next'|" + std::string(next) + "]");

    // A link to a kind without a name, and a button with only an icon.
    T_wui_navigation two{};
    create_item_navigation(&two, e_wui_nav_link, 1, e_item_type_popup_menu, 12501, 0);
    create_item_navigation(&two, e_wui_nav_ok, 1, 1, 1005, 0);
    // Blanking the text makes the button fall back to its icon. The pop-up link before it has
    // neither a name nor an icon, so its image address ends after the folder.
    two.button[1].text[0] = '\0';
    std::strcpy(two.button[1].icon, "ok.png");
    draw_item_navigation(nullptr, &two);
    EXPECT_EQ(fcgx_.take(), "[3,'7.12501.0'|<img src=\"/style/" + std::string(get_page_style()) +
                                "/img/\" />][2,'23.0.0','ok'|<img src=\"/style/" + get_page_style() +
                                "/img/ok.png\" />]");

    // Five buttons are stored and counted, yet nothing is drawn, even though item_navigation_5 was
    // written above. An empty bar draws nothing either.
    for (int count : {0, 5}) {
        SCOPED_TRACE(count);
        T_wui_navigation none{};
        for (int i = 0; i < count; i++) {
            create_item_navigation(&none, e_wui_nav_ok, 1, 1, 1005, 0);
        }
        EXPECT_EQ(none.count, count);
        draw_item_navigation(nullptr, &none);
        EXPECT_EQ(fcgx_.take(), "");
    }
}

TEST_F(WuiHtml, FunctionButtonsWriteTheirFunctionAction) {
    // One template for each count from 1 to 6, so a missing file cannot be the reason when the
    // list of six below draws nothing.
    for (int n = 1; n <= 6; n++) {
        std::string t;
        for (int i = 0; i < n; i++) {
            t += "({#event.function.click#}:{#item.name#})";
        }
        write("item_function_" + std::to_string(n), t);
    }
    T_wui_functions list{};
    list.session = 1;
    create_item_function(&list, e_f_ok);
    create_item_function(&list, e_f_cancel);
    draw_item_function(nullptr, &list);
    // Captions are the functions' own, not what the item registry names them.
    EXPECT_EQ(fcgx_.take(), "(2,'23.15001.0','function':OK)(2,'23.15002.0','function':Cancel)");
    // Four more bring the list to six. All of them are counted, but a list of that length is not
    // drawn.
    for (int i = 0; i < 4; i++) {
        create_item_function(&list, e_f_ok);
    }
    EXPECT_EQ(list.count, 6);
    draw_item_function(nullptr, &list);
    EXPECT_EQ(fcgx_.take(), "");
}

TEST_F(WuiHtml, TransferRowsShowTheirFunctionsCaption) {
    // The row's only action is in write.value.id: kind 4 for the download and kind 5 for the
    // upload, each followed by type, id and page 0.
    write("item_download", "{#item.name#}|{#write.value.id#}");
    write("item_upload", "{#item.name#}|{#write.value.id#}");
    const struct {
        T_wui_renderer draw;
        s32_t tid;
        T_Hmi_item_id id;
        const char* action;
    } cases[] = {
        {draw_item_download, 54, e_f_download_config, "4,'54.15054.0'"},
        {draw_item_upload, 58, e_f_upload_image, "5,'58.15050.0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        T_Hmi_Menu_Function_descriptor d{};
        ASSERT_EQ(Hmi_Menu_Function_get_descriptor(c.id, &d), e_err_ok);
        // An empty caption would make the comparison below pass without showing where the caption
        // comes from.
        ASSERT_STRNE(d.name, "");
        T_wui_item_record r = {1, c.tid, c.id, 0};
        c.draw(nullptr, &r);
        EXPECT_EQ(fcgx_.take(), std::string(d.name) + "|" + c.action);
    }
}

TEST_F(WuiHtml, MenuButtonLinksByKind) {
    write("item_button", "{#link.page#}|{#item.name#}|{#item.value.id#}|{#item.value.update#}");
    // The link may name another type than the button: type 39 opens 33.20001.0 but keeps
    // 39.20001.value as its value id. Type 61 uses kind 4 in place of 3, and type 34 writes no
    // name.
    const struct {
        s32_t tid, iid;
        std::string text;
    } cases[] = {
        {1, 1005, "3,'1.1005.0'|" + name_of(1005) + "|1.1005.value|1.1005.value"},
        {39, 20001, "3,'33.20001.0'|" + name_of(20001) + "|39.20001.value|39.20001.value"},
        {61, 17202, "4,'61.17202.0'|" + name_of(17202) + "|61.17202.value|61.17202.value"},
        {24, 12001, "3,'24.12001.0'|" + name_of(12001) + "|24.12001.value|24.12001.value"},
        {34, 3001, "3,'34.3001.0'||34.3001.value|34.3001.value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 7 must not turn up anywhere in the output; the page in the link stays 0.
        T_wui_item_record r = {1, c.tid, c.iid, 7};
        draw_item_button(nullptr, &r);
        EXPECT_EQ(fcgx_.take(), c.text);
    }
    write("item_space", "<tr class=\"space\"></tr>{#item.name#}");
    // Drawn without a record: the placeholder in the template is replaced by nothing, and the null
    // pointer must not be read for it.
    draw_item_space(nullptr, nullptr);
    EXPECT_EQ(fcgx_.take(), "<tr class=\"space\"></tr>");
}

// ---- Page request ----------------------------------------------------------------------------

std::vector<std::string> drawn; // "tid.iid.pid" per renderer call
// What the recording renderer returns. Anything but 0 stands for a page that failed to draw.
int render_result = 0;

// A null key is the call for a whole page, and only that is noted and answered with a marker. The
// item noted is the one in the request at that moment, so a test sees whether the page was
// exchanged on the way.
int recording_renderer(const c8_t* key, void* record) {
    if (key == nullptr) {
        const auto* req = static_cast<const cgi_request*>(record);
        drawn.push_back(std::to_string(req->tid) + "." + std::to_string(req->iid) + "." +
                        std::to_string(req->pid));
        FCGX_PutS("<page>", cgx_request.out);
    }
    return render_result;
}

// Runs whole page requests with a recording renderer for every item type and a scripted session
// model. The tests set the login state, the user level and the model's answer, then look at what
// was drawn, the history and the cache.
class WuiPage : public WuiHtml {
  protected:
    // The session's download is a real file under a board root of the test's own.
    static void SetUpTestSuite() {
        // Held by pointer so that the board root is built when the suite starts and goes away when
        // it ends, not with the program's static objects.
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/tmp");
        std::ofstream(root_->path() + "/tmp/config.tgz", std::ios::binary) << "file";
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    // A download the session was handed: the attachment's body, which holds "file".
    static bool downloaded(const std::string& reply) {
        // The reply must start with the binary content type and end with the blank line and the
        // four bytes of the file, eight bytes together. The length is tested first, because the
        // subtraction would wrap for a shorter reply.
        return reply.rfind("Content-Type: application/octet-stream", 0) == 0 && reply.size() >= 8 &&
               reply.compare(reply.size() - 8, 8, "\r\n\r\nfile") == 0;
    }
    void SetUp() override {
        WuiHtml::SetUp();
        Hmi_Session_init();
        T_Hmi_Session_links sl{};
        sl.controller_type_available = [] { return TRUE; };
        Hmi_Session_set_links(&sl);
        // Empties every slot, so the request read below gets a new session and its slot does not
        // depend on the tests before.
        for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
            cgi_session_remove(slot);
        }
        for (int tid = 0; tid < e_item_type_count; tid++) {
            wui_set_page_renderer(static_cast<E_Hmi_item_type>(tid), recording_renderer);
        }
        gate = {};
        gate.real = false;
        drawn.clear();
        render_result = 0;
        // Set before cgi_request_read, which finds the session for the request from these
        // parameters.
        fcgx_.set(
            {{"REMOTE_ADDR", "192.168.1.20"}, {"SERVER_ADDR", "192.168.1.10"}, {"REQUEST_METHOD", "GET"}});
        cgi_request r{};
        cgi_request_read(&r);
        slot_ = r.session;
        ASSERT_EQ(slot_, 1);
        // Puts a trace into the cache: a name in entry 3 and the index at 4. Without it a cleared
        // cache would look the same as one that was left alone.
        std::strcpy(cgi_session[slot_].cache.data[3].name, "1.1005.value");
        cgi_session[slot_].cache.ptr = 4;
        // The name is given as seen from the board root, where the suite placed the file.
        ASSERT_EQ(Hmi_Session_set_download_filename(static_cast<s16_t>(slot_), "/tmp/config.tgz"), e_err_ok);
        fcgx_.take();
    }
    // Puts the built-in renderers and the real session model back before the template folder goes,
    // because both settings would carry over into the next test.
    void TearDown() override {
        for (int tid = 0; tid < e_item_type_count; tid++) {
            wui_set_page_renderer(static_cast<E_Hmi_item_type>(tid), nullptr);
        }
        gate = {};
        Hmi_Session_set_links(nullptr);
        WuiHtml::TearDown();
    }
    // Sends one page request for this test's session through the full handler. The result is the
    // handler's own code, and the output stays in the stream until a test takes it.
    int page(s32_t tid, s32_t iid, s32_t pid, int* p_rc = nullptr) {
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, slot_, tid, iid, pid, 0, 0, 0, 0};
        const int rc = wui_handle_html(&req);
        if (p_rc != nullptr) {
            *p_rc = rc;
        }
        return rc;
    }
    int history_index() const { return cgi_session[slot_].history.index; }
    cgi_item_st top() const {
        cgi_item_st t{};
        cgi_session_history_stack_get(slot_, &t);
        return t;
    }
    // Both the index and the seeded name have to be gone; setting back the index alone does not
    // count as cleared.
    bool cache_cleared() const {
        return cgi_session[slot_].cache.ptr == 0 && cgi_session[slot_].cache.data[3].name[0] == '\0';
    }
    int slot_ = -1;
    static T_test_root* root_;
};
T_test_root* WuiPage::root_ = nullptr;

TEST_F(WuiPage, NotLoggedInSeesTheHotkeyWindowWithoutAskingTheSessionModel) {
    const int index = history_index();
    // The new session is not logged in, so the request for menu 1005 ends at the hotkey window.
    // The cache is emptied as for any page drawn, but the history stays as it was.
    page(1, 1005, 0);
    EXPECT_EQ(gate.calls, 0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"48.30000.0"}));
    EXPECT_EQ(history_index(), index);
    EXPECT_TRUE(cache_cleared());
    EXPECT_EQ(fcgx_.take(), std::string(c_page_header) + "<page>");
}

TEST_F(WuiPage, PagesOpenToAnyoneGoThroughTheSessionModel) {
    // The login state is not set here, so these types pass without a login. The id is the same
    // each time, which leaves the type as the only thing that can decide it.
    for (s32_t tid : {9, 7, 48, 5}) {
        SCOPED_TRACE(tid);
        drawn.clear();
        gate.calls = 0;
        page(tid, 17401, 2);
        EXPECT_EQ(gate.calls, 1);
        EXPECT_EQ(gate.dest.id, 17401);
        EXPECT_EQ(gate.dest.type, tid);
        EXPECT_EQ(gate.dest.page, 2);
        // The origin of the transition is the menu the session model reports as current, not
        // something taken from the request.
        EXPECT_EQ(gate.from.id, 1010);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0], std::to_string(tid) + ".17401.2");
    }
}

TEST_F(WuiPage, GrantedPageIsDrawnAndPushedExceptTheWindowAndTheInfoFrame) {
    cgi_session[slot_].stat = 1;
    const struct {
        s32_t tid, iid;
        // Whether a successful page is entered in the history. The hotkey window and type 12 are
        // drawn like the others but leave the history alone.
        bool pushed;
    } cases[] = {{1, 1005, true},    {25, 3001, true},   {8, 17501, true},
                 {48, 30000, false}, {12, 17701, false}, {2, 17000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tid);
        const int index = history_index();
        drawn.clear();
        EXPECT_EQ(page(c.tid, c.iid, 1), 0);
        EXPECT_EQ(drawn.size(), 1u);
        EXPECT_EQ(history_index() != index, c.pushed);
        if (c.pushed) {
            EXPECT_EQ(top().tid, c.tid);
            EXPECT_EQ(top().iid, c.iid);
            EXPECT_EQ(top().pid, 1);
        }
    }
}

TEST_F(WuiPage, SessionModelsAnswerDecidesThePage) {
    cgi_session[slot_].stat = 1;
    gate.pass_through = false;
    // The model sends the session to another menu than the one asked for. The drawing and the
    // history entry must both follow the answer, 8.17501.0, not the request for 1.1300.0.
    gate.request = {
        e_request_menu_transition, {17501, e_item_type_access_menu, e_param_class_no_parameter, 0}, FALSE};
    page(1, 1300, 0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"8.17501.0"}));
    EXPECT_EQ(top().iid, 17501);
    EXPECT_TRUE(cache_cleared());
}

TEST_F(WuiPage, RefusalShowsThePopupAndLeavesCacheAndHistoryAlone) {
    cgi_session[slot_].stat = 1;
    // The model's code must also come back as the result of the page request.
    gate.answer = e_err_range;
    const struct {
        s32_t tid, iid;
        const char* drawn; // the pop-up renderer's call, or none
        const char* fragment;
    } cases[] = {
        {7, e_popup_value_too_large, "7.12502.0", "<page>"},
        {1, 1005, nullptr, "data-page=\"1.1005.0\">not available"},
    };
    // A refused pop-up is still drawn by its own renderer. Any other refused page gets the short
    // notice with its own item in data-page, and no renderer runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iid);
        drawn.clear();
        const int index = history_index();
        int rc = 0;
        page(c.tid, c.iid, 0, &rc);
        EXPECT_EQ(rc, e_err_range);
        EXPECT_EQ(drawn, c.drawn ? std::vector<std::string>{c.drawn} : std::vector<std::string>{});
        EXPECT_NE(fcgx_.take().find(c.fragment), std::string::npos);
        EXPECT_EQ(history_index(), index);
        // The seeded entry must still be there, since the page the user was on stays valid after a
        // refusal.
        EXPECT_FALSE(cache_cleared());
    }
}

TEST_F(WuiPage, FailedRenderShowsThePopupAndIsNotPushed) {
    cgi_session[slot_].stat = 1;
    // The model grants the page here, so the failure comes from the renderer alone.
    render_result = 1;
    const int index = history_index();
    int rc = 0;
    page(7, e_popup_value_too_small, 0, &rc);
    EXPECT_EQ(rc, 1);
    // Two calls for one request: the first drawing fails, and the fallback draws the same pop-up
    // again, because the item asked for is itself a pop-up.
    EXPECT_EQ(drawn, (std::vector<std::string>{"7.12501.0", "7.12501.0"}));
    EXPECT_EQ(history_index(), index);

    drawn.clear();
    page(1, 1005, 0, &rc);
    EXPECT_EQ(drawn, (std::vector<std::string>{"1.1005.0"})); // no pop-up of another page's data
    EXPECT_NE(fcgx_.take().find("not available"), std::string::npos);
    EXPECT_EQ(history_index(), index);
}

TEST_F(WuiPage, DownloadsAndRedirectsNeedALoggedInSessionWithTheLevel) {
    // Each refused row differs from a granted one in a single point: the login, the level, the id
    // or the address. A refusal must name status 403, and an address that cannot be used status
    // 404.
    const struct {
        const char* label;
        char stat;
        E_Hmi_Enum_value_id level;
        s32_t tid, iid;
        const char* reply; // start of the reply
        bool downloaded;
    } cases[] = {
        {"download without login", 0, e_enum_val_user_level_5, 54, e_f_download_config, "Status: 403", false},
        {"download logged in", 1, e_enum_val_user_level_5, 54, e_f_download_config, "Content-Type", true},
        {"download below the level", 1, e_enum_val_user_level_0, 54, e_f_download_config, "Status: 403",
         false},
        {"download of another kind's id", 1, e_enum_val_user_level_5, 54, 1005, "Status: 403", false},
        {"redirect without login", 0, e_enum_val_user_level_5, 61, e_html_menu_url_pdf_web, "Status: 403",
         false},
        {"redirect logged in", 1, e_enum_val_user_level_5, 61, e_html_menu_url_pdf_web,
         "Status: 302 Found\r\nLocation: https://www.corvanta.example/pdf_web.pdf\r\nURI: "
         "https://www.corvanta.example/pdf_web.pdf\r\n\r\n",
         false},
        {"redirect to a broken address", 1, e_enum_val_user_level_5, 61, e_html_menu_url_pdf_sd,
         "Status: 404", false},
    };
    gate.current = e_menu_download_config; // the menu that hands out the configuration
    // A line break inside the address would end the Location header early and start another header
    // line. The request must therefore answer 404 and send no redirect.
    gate.sd_manual_address = "http://x/\r\nSet-Cookie: a=b";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Login state and level are set anew for each row, because the session carries both over
        // from the row before.
        cgi_session[slot_].stat = c.stat;
        Hmi_Session_set_current_user_level(static_cast<s16_t>(slot_), c.level);
        page(c.tid, c.iid, 0);
        const std::string reply = fcgx_.take();
        EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply;
        // The page header spells its content type with a small t and the download with a capital
        // one, so this finds an HTML page only, even in the download's reply.
        EXPECT_EQ(reply.find("Content-type: text/html"), std::string::npos);
        EXPECT_EQ(downloaded(reply), c.downloaded) << reply;
        // Downloads and redirects are no menu transitions: the session model is not asked for one,
        // and no page renderer runs.
        EXPECT_EQ(gate.calls, 0);
        EXPECT_TRUE(drawn.empty());
    }
}

// The address comes from the HTML menus' own table: the online manual and the controller's file.
TEST_F(WuiPage, RedirectsGoToTheLinkTargetsOfTheHtmlMenuTable) {
    // No address is scripted here, so both targets come from the real table. The second is a bare
    // file name and must be passed on unchanged.
    cgi_session[slot_].stat = 1;
    Hmi_Session_set_current_user_level(static_cast<s16_t>(slot_), e_enum_val_user_level_5);
    const struct {
        T_Hmi_item_id link;
        const char* address;
    } cases[] = {
        {e_html_menu_url_pdf_web, "https://www.corvanta.example/pdf_web.pdf"},
        {e_html_menu_url_pdf_sd, "pdf_sd.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        int rc = -1;
        page(e_item_type_url, c.link, 0, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(fcgx_.take(), std::string("Status: 302 Found\r\nLocation: ") + c.address +
                                    "\r\nURI: " + c.address + "\r\n\r\n");
    }
    // An HTML menu that is no link has no address, though its descriptor would serve another row.
    cgi_request req = {
        e_cgi_type_html, e_session_lan, 0, slot_, e_item_type_url, e_html_menu_test, 0, 0, 0, 0, 0};
    // Calls the redirect directly, so that the result code can be checked along with the status
    // line.
    EXPECT_EQ(page_relay(0, &req), e_err_range);
    EXPECT_EQ(fcgx_.take().rfind("Status: 404", 0), 0u);
}

TEST_F(WuiPage, DownloadNeedsTheLevelOfTheMenuTheSessionIsOn) {
    // The standard menus' level rule as their module will give it: level 2 for the menu.
    T_Hmi_kind_ops ops{};
    ops.get_user_level = [](T_Hmi_item_id, E_Hmi_access_type, E_Hmi_Enum_value_id* p) {
        // The comma expression stores the level first and then returns the success code.
        return *p = e_enum_val_user_level_2, e_err_ok;
    };
    Hmi_Items_set_kind_ops(e_item_type_standard_menu, &ops);
    cgi_session[slot_].stat = 1;
    const struct {
        E_Hmi_Enum_value_id level;
        bool downloaded;
    } cases[] = {
        {e_enum_val_user_level_1, false}, {e_enum_val_user_level_2, true}, {e_enum_val_user_level_3, true}};
    // The same function is asked for each time and only the session's level changes: 1 is below
    // the menu's level 2 and refused, while 2 and 3 are enough.
    gate.current = e_menu_download_config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Hmi_Session_set_current_user_level(static_cast<s16_t>(slot_), c.level);
        page(54, e_f_download_config, 0);
        EXPECT_EQ(downloaded(fcgx_.take()), c.downloaded);
    }
    // Removes the rule before ops goes out of scope and before another test runs. Only EXPECT
    // checks stand in between, so a failed one does not skip it.
    Hmi_Items_set_kind_ops(e_item_type_standard_menu, nullptr);
}

TEST_F(WuiPage, NotLoggedInRequestRunsNoArrivalActionOfTheRealGate) {
    // Static, because the link that counts has no capture. It is set to 0 again before use, so
    // that repeating the test in one process starts afresh.
    static int all_off = 0;
    T_Hmi_Session_links sl{};
    sl.controller_type_available = [] { return TRUE; };
    sl.d_out_set_all_off = [] { all_off++; };
    // Answers inactive when asked whether the code is active and no to every other question.
    sl.get_enum_value = [](T_Hmi_item_id id, E_Hmi_Enum_value_id* v) {
        *v = id == e_enum_code_active ? e_enum_val_inactive : e_enum_val_no;
        return e_err_ok;
    };
    Hmi_Session_set_links(&sl);
    // The menu's access and level rules as the standard menus' module will give them.
    T_Hmi_kind_ops ops{};
    ops.check_access_enum = [](T_Hmi_item_id, E_Hmi_access_type, boolean_t* p_has, boolean_t* p) {
        *p_has = FALSE;
        *p = FALSE;
        return e_err_ok;
    };
    ops.check_access = [](T_Hmi_item_id, E_Hmi_access_type, boolean_t* p) { return *p = TRUE, e_err_ok; };
    ops.get_user_level = [](T_Hmi_item_id, E_Hmi_access_type, E_Hmi_Enum_value_id* p) {
        return *p = e_enum_val_user_level_0, e_err_ok;
    };
    Hmi_Items_set_kind_ops(e_item_type_standard_menu, &ops);
    // From here both session doubles pass their calls on, so the real model decides about the
    // transition and carries out the arrival action.
    gate.real = true;

    all_off = 0;
    page(1, e_menu_test_overview, 0);
    // Not logged in, the request ends at the hotkey window before the real model is asked, so the
    // outputs are not switched. With the login, the same request must switch them off exactly
    // once.
    EXPECT_EQ(all_off, 0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"48.30000.0"}));
    cgi_session[slot_].stat = 1;
    page(1, e_menu_test_overview, 0);
    EXPECT_EQ(all_off, 1);
    // The list still holds the first request's drawing, so only its last entry belongs to this
    // one.
    EXPECT_EQ(drawn.back(), "1.1309.0");
    Hmi_Items_set_kind_ops(e_item_type_standard_menu, nullptr);
}

TEST_F(WuiPage, BuiltInRenderersSayNotAvailableWithTheSessionsId) {
    for (int tid = 0; tid < e_item_type_count; tid++) {
        // Replaces the recording renderers that SetUp installed for every type.
        wui_set_page_renderer(static_cast<E_Hmi_item_type>(tid), nullptr);
    }
    const int index = history_index();
    page(1, 1005, 0);
    const std::string reply = fcgx_.take();
    // The notice has to carry the session's id, and its data-page names the hotkey window rather
    // than menu 1005, as the session is not logged in.
    EXPECT_NE(reply.find("data-sid=\"" + std::string(cgi_session[slot_].sid) + "\""), std::string::npos)
        << reply;
    EXPECT_NE(reply.find("data-page=\"48.30000.0\""), std::string::npos) << reply;
    EXPECT_EQ(history_index(), index);
    cgi_session[slot_].stat = 1;
    page(47, 1, 0); // a kind no page renderer draws
    // The page header is written before the renderer runs, so it is all that remains when the type
    // draws nothing. The request still counts as a success and enters the history.
    EXPECT_EQ(fcgx_.take(), c_page_header);
    EXPECT_EQ(top().tid, 47);
}

} // namespace
