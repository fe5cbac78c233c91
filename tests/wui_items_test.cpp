// Item rows, input pages, elements and the style classes, drawn from the real item tables.
// A test sets only the value it is about on top of the real descriptor; the page templates
// are either the real ones (web/html) or small key lists of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "library_copy.h"
#include "wui_fcgx.h"

namespace fs = std::filesystem;

namespace {

// Changes made to the real descriptors; empty functions change nothing.
struct T_overrides {
    // One hook for each descriptor call doubled below. They are std::function so that a test's
    // lambda can capture its own table row.
    std::function<void(T_Hmi_Num_descriptor&)> num;
    std::function<void(T_Hmi_Enum_descriptor&)> enumeration;
    std::function<void(T_Hmi_Enum_type_descriptor&)> enum_type;
    std::function<void(T_Hmi_Text_descriptor&)> text;
    std::function<void(T_Hmi_Code_descriptor&)> code;
    std::function<void(T_Hmi_Phone_No_descriptor&)> phone;
    std::function<void(T_Hmi_Message_descriptor&)> message;
} ov;

// The real call has already run when this is entered, since its result is the first argument. The
// change is applied only after success, so an id that the library refuses stays refused, its error
// code passes through unchanged, and no override can make a failed descriptor look filled.
template <typename D> err_code_t apply(err_code_t rc, D* d, const std::function<void(D&)>& f) {
    if (rc == e_err_ok && f) {
        f(*d);
    }
    return rc;
}

} // namespace

// ---- Link-time doubles ----------------------------------------------------------------
// The item kinds' descriptor calls: the library's real descriptor, then the case's change.

err_code_t Hmi_Num_get_descriptor(T_Hmi_item_id id, T_Hmi_Num_descriptor* d) {
    // This function has the same name as the library's, so a plain call by name would recurse into
    // itself. The pointer to the library's copy is looked up once, on the first call, and kept in
    // the static.
    static auto* real = library_copy(&Hmi_Num_get_descriptor);
    return apply(real(id, d), d, ov.num);
}
// The session is passed on untouched; the override sees only the filled descriptor.
err_code_t Hmi_Enum_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Enum_descriptor* d) {
    static auto* real = library_copy(&Hmi_Enum_get_descriptor);
    return apply(real(session, id, d), d, ov.enumeration);
}
// The option list has its own override, apart from the value and default in ov.enumeration, so a
// test can vary the number of options and the selection independently.
err_code_t Hmi_Enum_get_type_descriptor(T_Hmi_item_id id, E_Hmi_Enum_type_id type,
                                        T_Hmi_Enum_type_descriptor* d) {
    static auto* real = library_copy(&Hmi_Enum_get_type_descriptor);
    return apply(real(id, type, d), d, ov.enum_type);
}
err_code_t Hmi_Text_get_descriptor(T_Hmi_item_id id, T_Hmi_Text_descriptor* d) {
    static auto* real = library_copy(&Hmi_Text_get_descriptor);
    return apply(real(id, d), d, ov.text);
}
err_code_t Hmi_Code_get_descriptor(T_Hmi_item_id id, T_Hmi_Code_descriptor* d) {
    static auto* real = library_copy(&Hmi_Code_get_descriptor);
    return apply(real(id, d), d, ov.code);
}
err_code_t Hmi_Phone_No_get_descriptor(T_Hmi_item_id id, T_Hmi_Phone_No_descriptor* d) {
    static auto* real = library_copy(&Hmi_Phone_No_get_descriptor);
    return apply(real(id, d), d, ov.phone);
}
err_code_t Hmi_Message_get_descriptor(T_Hmi_item_id id, T_Hmi_Message_descriptor* d) {
    static auto* real = library_copy(&Hmi_Message_get_descriptor);
    return apply(real(id, d), d, ov.message);
}

namespace {

// CORVANTA_SOURCE_DIR has to be defined by the build as a string. Tests that draw with the shipped
// templates point the renderers here instead of at dir_.
const std::string c_web_html = std::string(CORVANTA_SOURCE_DIR) + "/web/html";

// Gives each test an empty template directory and untouched descriptors. A test writes the
// templates it needs, sets ov, and then compares the text that a renderer sent to fcgx_.
class WuiItems : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hooks of the previous test hold references to locals that no longer exist, so they
        // must be dropped before any descriptor is asked again.
        ov = {};
        // The process id in the name keeps test processes that run at the same time out of each
        // other's templates. remove_all then clears what an earlier process with the same id may
        // have left.
        dir_ = fs::temp_directory_path() / ("wui_items_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The pointer belongs to dir_, a member that lives as long as the fixture, and TearDown
        // takes it back before dir_ goes away.
        wui_set_template_dir(dir_.c_str());
        // This is a global, so a value left by one test would carry over into the next.
        wui_draw_item_enum_sid = 0;
    }
    void TearDown() override {
        // The directory is taken out of use first and deleted second, so the renderers are not
        // left pointing at a deleted path.
        wui_set_template_dir(nullptr);
        fs::remove_all(dir_);
    }
    // The name is given without its extension. The temporary stream closes at the end of the
    // statement, so the file is complete before a renderer can read it, and binary mode keeps line
    // ends as given.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / (name + ".htm"), std::ios::binary) << text;
    }
    // A row of item tid.iid as the standard menu draws it.
    std::string row(T_wui_renderer r, s32_t tid, s32_t iid) {
        // The last field is the border_line flag that WuiBoxes::box sets by parameter; rows leave
        // it 0. The renderer's return code is dropped here, because a failed row shows itself in
        // the text.
        T_wui_item_record rec = {1, tid, iid, 0};
        r(nullptr, &rec);
        // Taking the output also empties it, so the next draw starts from nothing. Loops that draw
        // once per case depend on this.
        return fcgx_.take();
    }
    // Draws an input page for item tid.iid. A caller that expects a failure passes p_rc, because a
    // failed page writes no text and reports itself only by its return code.
    std::string input(T_wui_renderer r, s32_t tid, s32_t iid, int* p_rc = nullptr) {
        cgi_request req = {e_cgi_type_html, e_session_lan, 0, 1, tid, iid, 0, 0, 0, 0, 0};
        const int rc = r(nullptr, &req);
        if (p_rc != nullptr) {
            *p_rc = rc;
        }
        return fcgx_.take();
    }
    fs::path dir_;
    wui_fcgx fcgx_;
};

// The first item of a range whose descriptor satisfies pick.
template <typename D, typename Get, typename Pick>
T_Hmi_item_id find_item(int from, int to, Get get, Pick pick) {
    // Both ends of the range are included, and ids that the getter refuses are skipped. If nothing
    // matches, the result is e_no_item, which callers can assert on before drawing.
    for (int id = from; id <= to; id++) {
        // A fresh, zeroed descriptor for each id keeps the fields of one item from being judged as
        // part of the next.
        D d{};
        if (get(static_cast<T_Hmi_item_id>(id), &d) == e_err_ok && pick(d)) {
            return static_cast<T_Hmi_item_id>(id);
        }
    }
    return e_no_item;
}

// Looks the item up by type and class, so tests need no fixed enumeration id. The search goes
// through the doubled descriptor, so an ov.enumeration set earlier already applies; it must leave
// type and class alone or the search finds something else.
T_Hmi_item_id enum_of(s32_t type, E_Hmi_param_class cls) {
    return find_item<T_Hmi_Enum_descriptor>(
        5001, 6120,
        [](T_Hmi_item_id id, T_Hmi_Enum_descriptor* d) { return Hmi_Enum_get_descriptor(0, id, d); },
        [&](const T_Hmi_Enum_descriptor& d) { return d.this_.type == type && d.this_.class_ == cls; });
}

// ---- Style classes and the gauge ---------------------------------------------------------

TEST_F(WuiItems, StyleClassesFollowTheirRanges) {
    // Each range is tried at its ends and just outside. In the 800x8 grid a row is 60 high, so 8
    // gives eH480, while rows 0 and 9 fall back to eH060 and widths 0 and 801 to eW800. In the
    // 4x12 grid a column is 200 wide and a row 40 high, so (1, 4) gives eW200 eH160 and (5, 13)
    // falls back to one column and one row. Colours 14 and -1 fall back to white, and a
    // 40-character icon name is cut to 31.
    const struct {
        std::string got, expected;
    } cases[] = {
        {wui_css_png(nullptr), "pixel.png"},
        {wui_css_png(""), "pixel.png"},
        {wui_css_png("ph.png"), "ph.png"},
        {wui_css_png(std::string(40, 'a').c_str()), std::string(31, 'a')},
        {wui_css_border(), "border"},
        {wui_css_size800x8(0, 9), "eW800 eH060"},
        {wui_css_size800x8(80, 1), "eW080 eH060"},
        {wui_css_size800x8(800, 8), "eW800 eH480"},
        {wui_css_size800x8(801, 0), "eW800 eH060"},
        {wui_css_size4x12(1, 4), "eW200 eH160"},
        {wui_css_size4x12(4, 12), "eW800 eH480"},
        {wui_css_size4x12(5, 13), "eW200 eH040"},
        {wui_css_size4x12(2, 1), "eW400 eH040"},
        {wui_css_color(1), "eCwhite"},
        {wui_css_color(2), "eCblack"},
        {wui_css_color(7), "eCred"},
        {wui_css_color(13), "eCorange"},
        {wui_css_color(14), "eCwhite"},
        {wui_css_color(-1), "eCwhite"},
    };
    // All results were already copied into strings while the table was built, so this loop only
    // compares.
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(WuiItems, GaugePointerAndMarkerUseTheAlarmBandScale) {
    // Rounds to a whole number, so the table states positions without depending on the fraction
    // the scale produces.
    const auto text = [](double v) {
        c8_t b[16];
        std::snprintf(b, sizeof b, "%.0f", v);
        return std::string(b);
    };
    // The alarm band 650 to 790 covers 14 to 86 of the scale. For 720 the marker is 14 + 70/140 *
    // 72 = 50. Outside the band the marker stops at 14 or 86, while the pointer runs on to 0 or
    // 101. With lower equal to upper there is no width to divide by, and both stand at 50.
    const struct {
        const char* label;
        s32_t lower, upper, value;
        const char* pointer;
        const char* marker;
    } cases[] = {
        {"middle", 650, 790, 720, "51", "50"},         {"above the scale", 650, 790, 900, "101", "86"},
        {"below the scale", 650, 790, 500, "0", "14"}, {"at the lower alarm", 650, 790, 650, "14", "14"},
        {"empty band", 700, 700, 720, "50", "50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(text(wui_gauge_pointer(c.lower, c.upper, c.value)), c.pointer);
        EXPECT_EQ(text(wui_gauge_marker(c.lower, c.upper, c.value)), c.marker);
    }
}

// ---- Rows ----------------------------------------------------------------------------------

TEST_F(WuiItems, NumberRowsShowTheValueWithItsDecimalsByClass) {
    // The leading letter tells which template was chosen: P for a parameter that can be set, V for
    // everything else. A read-only parameter therefore has to come out with V.
    write("item_p_num", "P|{#link.help#}|{#link.input#}|{#item.name#}|{#item.value#}|{#item.value.id#}|{#"
                        "item.value.update#}");
    write("item_v_num", "V|{#item.value#}|{#item.value.update#}");
    // The expected name is read from the library's own table, so a renamed item does not break the
    // row text.
    string_100_t name = "";
    Hmi_Num_get_name(e_num_ph_setpoint, name);
    // The value is a whole number and the decimals place the point: 735 with 2 decimals is 7.35,
    // and -5 with 1 decimal is -0.5, with its leading zero. The update key is filled only when the
    // cycle is not 0, so 1000 gives 34.4001.value and 0 leaves the field empty.
    const struct {
        const char* label;
        s32_t iid;
        E_Hmi_param_class cls;
        s16_t value;
        u16_t decimals;
        u32_t update;
        std::string text;
    } cases[] = {
        {"two decimals", e_num_ph_setpoint, e_param_class_parameter, 735, 2, 0,
         "P|3,'5.3001.0'|3,'25.3001.0'|" + std::string(name) + "|7.35|34.3001.value|"},
        {"no decimals", e_num_ph_setpoint, e_param_class_parameter, 735, 0, 0,
         "P|3,'5.3001.0'|3,'25.3001.0'|" + std::string(name) + "|735|34.3001.value|"},
        {"negative", e_num_ph, e_param_class_variable, -5, 1, 1000, "V|-0.5|34.4001.value"},
        {"read-only parameter", e_num_ph, e_param_class_param_read_only, 1, 0, 0, "V|1|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The hook refers to the current table row and is replaced on each pass, before the row is
        // drawn.
        ov.num = [&](T_Hmi_Num_descriptor& d) {
            d.this_.class_ = c.cls;
            d.value = c.value;
            d.decimals = c.decimals;
            d.update_cycle_in_ms = c.update;
        };
        EXPECT_EQ(row(draw_item_num, e_item_type_num, c.iid), c.text);
    }
}

TEST_F(WuiItems, HiddenValuesShowOnlyTheirMasks) {
    write("item_p_text", "{#item.value#}");
    write("item_v_text", "{#item.value#}");
    write("item_p_code", "{#item.value#}");
    write("page_input_text", "[{#item.value#}]");
    write("page_input_code", "[{#item.value#}]");
    // Only the value is replaced. Whether it is hidden must come from the real descriptor, since
    // that flag is what the test is about.
    ov.text = [](T_Hmi_Text_descriptor& d) { std::strcpy(d.value, "s3cret-pass"); };
    ov.code = [](T_Hmi_Code_descriptor& d) { std::strcpy(d.value, "3917"); };
    // The real descriptors of the secrets ask to hide them.
    for (T_Hmi_item_id id : {e_text_remote_password_1, e_text_url_password_1, e_text_webportal_pin}) {
        SCOPED_TRACE(id);
        // The mask has a fixed length: the value set above has eleven characters and shows as
        // eight stars, so the row does not reveal its length. The input page goes further and
        // leaves the field empty.
        EXPECT_EQ(row(draw_item_text, e_item_type_text, id), "********");
        EXPECT_EQ(input(draw_input_text, e_item_type_text_input, id), "[]");
    }
    // Codes follow the same rule with a mask of their own, where four digits show as six stars.
    EXPECT_EQ(row(draw_item_code, e_item_type_code, e_code_customer), "******");
    EXPECT_EQ(input(draw_input_code, e_item_type_code_input, e_code_customer), "[]");
    // A text that is no secret shows itself.
    EXPECT_EQ(row(draw_item_text, e_item_type_text, e_text_remote_user_1), "s3cret-pass");
    EXPECT_EQ(input(draw_input_text, e_item_type_text_input, e_text_remote_user_1), "[s3cret-pass]");
}

TEST_F(WuiItems, EnumerationRowsPickTheirTemplateAndLowestIcon) {
    // Templates exist for one to five buttons only. The cases with six and with no buttons have
    // none, and are expected to draw nothing.
    for (int n = 1; n <= 5; n++) {
        write("item_" + std::to_string(n) + "_enum",
              "B" + std::to_string(n) + "|{#item.icon#}|{#item.icon0#}|{#item.icon4#}");
    }
    write("item_p_enum", "P|{#item.icon#}|{#item.value#}|{#item.link#}|{#link.input#}|{#item.name.update#}");
    write("item_v_enum", "V|{#item.icon#}|{#item.name.id#}|{#item.name.update#}|{#item.icon.update#}");
    // One item of each class is needed because the class picks between the P and the V template.
    // The ids are searched for, so the expected texts below are built from them.
    const T_Hmi_item_id param = enum_of(e_item_type_enum_1, e_param_class_parameter);
    const T_Hmi_item_id var = enum_of(e_item_type_enum_1, e_param_class_variable);
    ASSERT_NE(param, e_no_item);
    ASSERT_NE(var, e_no_item);
    // The value is a bit mask and the icon is that of its lowest set bit: bits 2 and 5 make 4 + 32
    // = 36 and show i2.png, and value 2 is bit 1 and shows i1.png. With no bit set the icon is
    // pixel.png. With three buttons, icon4 lies past the last option and is pixel.png too.
    const struct {
        const char* label;
        s32_t tid;
        T_Hmi_item_id iid;
        int options;
        b32_t value;
        std::string text;
    } cases[] = {
        {"three buttons", 60, param, 3, 0, "B3|pixel.png|i0.png|pixel.png"},
        {"six buttons", 60, param, 6, 1, ""},
        {"no buttons", 60, param, 0, 1, ""},
        {"bits 2 and 5", 35, param, 7, (1u << 2) | (1u << 5),
         "P|i2.png|36||3,'26." + std::to_string(param) + ".0'|"},
        {"nothing selected", 35, param, 7, 0, "P|pixel.png|0||3,'26." + std::to_string(param) + ".0'|"},
        {"variable", 35, var, 3, 2,
         "V|i1.png|35." + std::to_string(var) + ".name|35." + std::to_string(var) + ".name|35." +
             std::to_string(var) + ".icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ov.enumeration = [&](T_Hmi_Enum_descriptor& d) { d.value = c.value; };
        ov.enum_type = [&](T_Hmi_Enum_type_descriptor& t) {
            t.no_of_options = static_cast<u16_t>(c.options);
            // All 32 slots get an icon, not just the first c.options. If a renderer ignored the
            // option count, icon4 would show as i4.png in the three-button case.
            for (int i = 0; i < 32; i++) {
                std::snprintf(t.option[i].icon, sizeof t.option[i].icon, "i%d.png", i);
            }
        };
        EXPECT_EQ(row(draw_item_enum, c.tid, c.iid), c.text);
    }
}

TEST_F(WuiItems, EnumerationInputSizesItsOptionsByTheirNumber) {
    // Three page templates with different leading letters show which one was chosen: 1 for a
    // single choice, N for a single choice without the default block, and X for a multiple choice.
    write("page_input_enum-1", "1|{#item.items#}|{#item.defaultname#}|{#item.defaulticon#}");
    write("page_input_enum-1_no_default", "N|{#item.items#}|{#item.defaultname#}");
    write("page_input_enum-x", "X|{#item.option.count#}|{#item.max#}|{#item.value.id#}");
    // The element template is drawn once for each option, and the results are joined into
    // {#item.items#}.
    write("element_option", "({#item.size#} {#item.index#} {#item.name#} {#item.icon#})");
    const T_Hmi_item_id single = enum_of(e_item_type_enum_1, e_param_class_parameter);
    const T_Hmi_item_id multi = enum_of(e_item_type_enum_x, e_param_class_parameter);
    ASSERT_NE(multi, e_no_item);
    // Builds the expected option list, numbered from 0. The icon is pixel.png because the override
    // below empties the icon names.
    const auto options = [](int n, const char* size) {
        std::string s;
        for (int i = 0; i < n; i++) {
            s += "(" + std::string(size) + " " + std::to_string(i) + " o" + std::to_string(i) + " pixel.png)";
        }
        return s;
    };
    // The width is 800 divided by the size code: 3 to 11 options have code 2 and are 400 wide, 13
    // have code 4 and are 200, 21 have code 5 and are 160, and 30 have code 10 and are 80. The
    // default is a bit mask: 0b110 has bit 1 as its lowest, so o1 is named, and 0 gives a dash.
    // Eleven options are the case that takes the page without a default.
    const struct {
        const char* label;
        T_Hmi_item_id iid;
        int options;
        b32_t def;
        std::string text;
    } cases[] = {
        {"three, default option 1", single, 3, 0b110, "1|" + options(3, "eW400 eH060") + "|o1|pixel.png"},
        {"ten, no default", single, 10, 0, "1|" + options(10, "eW400 eH060") + "|-|pixel.png"},
        {"eleven", single, 11, 1, "N|" + options(11, "eW400 eH060") + "|"},
        {"thirteen", single, 13, 1, "1|" + options(13, "eW200 eH060") + "|o0|pixel.png"},
        {"twenty-one", single, 21, 1, "1|" + options(21, "eW160 eH060") + "|o0|pixel.png"},
        {"thirty", single, 30, 1, "1|" + options(30, "eW080 eH060") + "|o0|pixel.png"},
        {
            "multiple choice",
            multi,
            7,
            1,
            "X|7|",
        },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ov.enumeration = [&](T_Hmi_Enum_descriptor& d) { d.default_value = c.def; };
        ov.enum_type = [&](T_Hmi_Enum_type_descriptor& t) {
            t.no_of_options = static_cast<u16_t>(c.options);
            for (int i = 0; i < 32; i++) {
                std::snprintf(t.option[i].name, sizeof t.option[i].name, "o%d", i);
                t.option[i].icon[0] = '\0';
            }
        };
        std::string text = c.text;
        // The selection limit belongs to the real item, so this expected text is completed at run
        // time. The override is active for this call as well, but changes only default_value.
        if (c.iid == multi) {
            T_Hmi_Enum_descriptor d{};
            Hmi_Enum_get_descriptor(1, multi, &d);
            text += std::to_string(d.max_selections) + "|36." + std::to_string(multi) + ".value";
        }
        EXPECT_EQ(input(draw_input_enum, e_item_type_enum_input, c.iid), text);
    }
    // These are the edges between the size codes: 12 is still 2, 20 still 4, 25 still 5, and 26 is
    // the first with 10.
    EXPECT_EQ(wui_option_size_code(12), 2);
    EXPECT_EQ(wui_option_size_code(20), 4);
    EXPECT_EQ(wui_option_size_code(25), 5);
    EXPECT_EQ(wui_option_size_code(26), 10);
}

TEST_F(WuiItems, UserTextRendersInert) {
    const std::string hostile = "<script>alert(1)</script>";
    // The overrides have to be in place before the table further down, because its entries are
    // drawn while it is being built.
    ov.text = [&](T_Hmi_Text_descriptor& d) {
        std::strcpy(d.name, hostile.c_str());
        std::strcpy(d.value, hostile.c_str());
        // The text must not be replaced by its mask, or the row would not show how the value
        // itself is written.
        d.hide_value = FALSE;
    };
    ov.phone = [&](T_Hmi_Phone_No_descriptor& d) { std::strcpy(d.value, hostile.c_str()); };
    ov.enumeration = [&](T_Hmi_Enum_descriptor& d) {
        std::strcpy(d.value_name, hostile.c_str());
        std::strcpy(d.name, hostile.c_str());
    };
    ov.enum_type = [&](T_Hmi_Enum_type_descriptor& t) {
        // Every option gets the markup, so it does not matter which ones the item shows or has
        // selected.
        for (auto& o : t.option) {
            std::strcpy(o.name, hostile.c_str());
        }
    };
    // A number has no text value, so its name carries the markup.
    ov.num = [&](T_Hmi_Num_descriptor& d) { std::strcpy(d.name, hostile.c_str()); };
    ov.message = [&](T_Hmi_Message_descriptor& d) {
        std::strcpy(d.name, hostile.c_str());
        std::strcpy(d.function_name, hostile.c_str());
    };
    // The shipped templates are used, because whether a name or value lands in the page depends on
    // the keys they hold.
    wui_set_template_dir(c_web_html.c_str());
    const T_Hmi_item_id single = enum_of(e_item_type_enum_1, e_param_class_parameter);
    const struct {
        const char* label;
        std::string page;
    } cases[] = {
        {"text row", row(draw_item_text, e_item_type_text, e_text_pc_name)},
        {"address row", row(draw_item_ip, e_item_type_ip, e_text_ip_address)},
        {"phone row", row(draw_item_phone, e_item_type_phone_no, e_phone_pc_1)},
        {"enumeration row", row(draw_item_enum, e_item_type_enum_1, single)},
        {"number row", row(draw_item_num, e_item_type_num, e_num_ph_setpoint)},
        {"message row", row(draw_item_message, e_item_type_message, 2002)},
        {"text input", input(draw_input_text, e_item_type_text_input, e_text_pc_name)},
        {"address input", input(draw_input_ipv4, e_item_type_ipv4_input, e_text_ip_address)},
        {"phone input", input(draw_input_phone, e_item_type_phone_no_input, e_phone_pc_1)},
        {"enumeration input", input(draw_input_enum, e_item_type_enum_input, single)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The raw markup must be absent and its escaped form present. The second check is needed
        // because an empty page, or one that leaves the text out, would pass the first.
        EXPECT_EQ(c.page.find(hostile), std::string::npos) << c.page;
        EXPECT_NE(c.page.find("&lt;script&gt;"), std::string::npos) << c.page;
    }
}

TEST_F(WuiItems, FailedDescriptorDrawsAnErrorRowNotTheLastItem) {
    write("item_p_text", "{#item.value#}");
    write("item_v_text", "{#item.value#}");
    write("item_p_num", "{#item.name#}");
    write("item_v_num", "{#item.name#}");
    write("page_input_num", "{#item.name#}");
    ov.text = [](T_Hmi_Text_descriptor& d) { std::strcpy(d.value, "first"); };
    // A good row comes first, so that descriptor data kept from it would be noticed in a later
    // row.
    EXPECT_EQ(row(draw_item_text, e_item_type_text, e_text_pc_name), "first");
    EXPECT_NE(row(draw_item_num, e_item_type_num, e_num_ph_setpoint), "");
    // Each renderer first draws a real item of its kind, then an id of another kind, which its
    // kind's descriptor refuses.
    const struct {
        const char* label;
        T_wui_renderer r;
        s32_t tid, iid, wrong;
    } cases[] = {
        {"draw_item_text", draw_item_text, 37, e_text_pc_name, e_num_ph_setpoint},
        {"draw_item_num", draw_item_num, 34, e_num_ph_setpoint, e_text_pc_name},
        {"draw_item_enum", draw_item_enum, 35, 5001, e_text_pc_name},
        {"draw_item_time", draw_item_time, 40, e_time_current, e_num_ph_setpoint},
        {"draw_item_phone", draw_item_phone, 43, e_phone_pc_1, e_num_ph_setpoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // This result is dropped on purpose: the draw leaves real item data behind in the
        // renderer's path, and taking the output clears the text for the comparison that follows.
        row(c.r, c.tid, c.iid);
        EXPECT_EQ(row(c.r, c.tid, c.wrong),
                  "<div class=\"row error\">Error (" + std::string(c.label) + ")</div>\n");
    }
    // Input pages fail differently from rows: nothing is written and the renderer returns 1. The
    // page is drawn once with a valid id first, so the empty text comes from the refused id and
    // not from the template.
    int rc = 0;
    EXPECT_NE(input(draw_input_num, e_item_type_num_input, e_num_ph_setpoint, &rc), "");
    EXPECT_EQ(input(draw_input_num, e_item_type_num_input, e_text_pc_name, &rc), "");
    EXPECT_EQ(rc, 1);
}

TEST_F(WuiItems, ValueRowsWriteTheirKindsKeys) {
    // Text, time and date rows share these two templates. The "v:" prefix marks the one for items
    // that are not parameters.
    write("item_p_text", "{#item.value#}|{#link.input#}|{#item.value.id#}|{#item.value.update#}");
    write("item_v_text", "v:{#item.value#}|{#link.input#}|{#item.value.id#}|{#item.value.update#}");
    write("item_p_code", "{#item.value#}|{#link.input#}");
    write("item_p_phone", "{#item.value#}|{#link.input#}");
    write("item_message", "M|{#link.page#}|{#item.event#}|{#item.active#}|{#item.value.id#}");
    write("item_link", "L|{#link.page#}");
    T_Hmi_Time_descriptor t{};
    Hmi_Time_get_descriptor(e_time_current, &t);
    c8_t time[32];
    // Seconds appear only if the descriptor asks for them, so the expected text makes the same
    // choice as the row.
    std::snprintf(time, sizeof time, t.use_seconds ? "%02d:%02d:%02d" : "%02d:%02d", t.value.h, t.value.min,
                  t.value.s);
    T_Hmi_Date_descriptor d{};
    Hmi_Date_get_descriptor(e_date_current, &d);
    c8_t date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", d.value.d, d.value.m, d.value.y);
    // The class of the time and date items is taken from the real table, and the expected prefix
    // follows it.
    const std::string tv = (t.this_.class_ == e_param_class_parameter ? "" : "v:");
    const std::string dv = (d.this_.class_ == e_param_class_parameter ? "" : "v:");
    // A cycle of 0 means no polling, so the update key is expected empty even though the id key is
    // always written.
    const auto upd = [](u32_t cycle, const std::string& key) { return cycle != 0 ? key : std::string(); };
    ov.phone = [](T_Hmi_Phone_No_descriptor& p) { std::strcpy(p.value, "+49 30 1234"); };
    // An available function selects the template with the button, and an active one sets
    // {#item.active#} to 1.
    ov.message = [](T_Hmi_Message_descriptor& m) {
        m.function_available = TRUE;
        m.function_active = TRUE;
    };
    // Two type numbers occur in each value row: 40.8501.value identifies the row's element, while
    // 27.8501.0 links to the input page for the same item. The rows are drawn here, so both
    // overrides above must already be set.
    const struct {
        const char* label;
        std::string got, expected;
    } cases[] = {
        {"time", row(draw_item_time, 40, e_time_current),
         tv + time + "|3,'27.8501.0'|40.8501.value|" + upd(t.update_cycle_in_ms, "40.8501.value")},
        {"date", row(draw_item_date, 41, e_date_current),
         dv + date + "|3,'28.9501.0'|41.9501.value|" + upd(d.update_cycle_in_ms, "41.9501.value")},
        {"phone", row(draw_item_phone, 43, e_phone_pc_1), "+49 30 1234|3,'29.11501.0'"},
        {"code", row(draw_item_code, 42, e_code_customer), "******|3,'30.8001.0'"},
        {"message with a button", row(draw_item_message, 44, 2002),
         "M|3,'5.2002.0'|2,'44.2002.0','click'|1|44.2002.value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.got, c.expected);
    }
    // Without a function the same message falls back to the plain link template. This can be
    // changed only after the table above has been built.
    ov.message = [](T_Hmi_Message_descriptor& m) { m.function_available = FALSE; };
    EXPECT_EQ(row(draw_item_message, 44, 2002), "L|3,'5.2002.0'");
}

// The input pages name their fields and masks by label number; each must be the label meant,
// not one of the status labels that share the block.
TEST_F(WuiItems, InputPagesLabelTheirFieldsAndMasks) {
    const std::string keys = "{#text.setting#}|{#text.hour#}|{#text.minute#}|{#text.second#}|{#text.day#}|"
                             "{#text.month#}|{#text.year#}|{#text.mask.time_hms#}|{#text.mask.time_hm#}|"
                             "{#text.mask.date#}|{#text.mask.code#}|{#text.mask.phone#}|{#text.show_value#}";
    // Every page gets the same keys, and both time pages are written, so the expected text holds
    // whether the real time item asks for seconds or not.
    for (const char* t : {"page_input_time-hms", "page_input_time-hm", "page_input_date", "page_input_code",
                          "page_input_phone"}) {
        write(t, keys);
    }
    const std::string expected =
        "Current Setting|Hour|Minute|Second|Day|Month|Year|hh:mm:ss|hh:mm|DD.MM.YYYY|"
        "Digits only|Digits (e.g. 0049301234567)|Show value";
    const struct {
        const char* label;
        std::string got;
    } cases[] = {
        {"time", input(draw_input_time, 27, e_time_current)},
        {"date", input(draw_input_date, 28, e_date_current)},
        {"code", input(draw_input_code, 30, e_code_customer)},
        {"phone", input(draw_input_phone, 29, e_phone_pc_1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.got, expected);
    }
}

TEST_F(WuiItems, ElementsLinkByTheirKind) {
    write("element_icon-image", "{#link.page#}|{#item.name#}|{#item.icon#}");
    // The kind decides the form of the link: a menu opens as 1.1005.0, a function adds the
    // 'function' argument, and e_no_item leaves the link empty. The name must be escaped and the
    // empty icon name become pixel.png each time.
    const struct {
        s32_t type, id;
        std::string text;
    } cases[] = {
        {e_item_type_standard_menu, 1005, "3,'1.1005.0'|A&amp;B|pixel.png"},
        {e_item_type_menu_function, 15001, "2,'23.15001.0','function'|A&amp;B|pixel.png"},
        {e_item_type_standard_menu, e_no_item, "|A&amp;B|pixel.png"},
    };
    for (const auto& c : cases) {
        T_wui_icon icon{};
        create_item_icon(&icon, "A&B", "", c.type, c.id);
        draw_element_icon(nullptr, &icon);
        EXPECT_EQ(fcgx_.take(), c.text);
    }
    // An unknown size code keeps the width of the last option.
    write("element_option", "{#item.size#}");
    // Code 5 gives 800 / 5 = 160. Code 7 is not known, so the width is left from the draw before
    // it; the order of the two calls matters, and both outputs are taken together.
    T_wui_option o{};
    o.size_code = 5;
    draw_element_option(nullptr, &o);
    o.size_code = 7;
    draw_element_option(nullptr, &o);
    EXPECT_EQ(fcgx_.take(), "eW160 eH060eW160 eH060");
}

// ---- The real templates ------------------------------------------------------------------

std::set<std::string> keys_of(const std::string& text) {
    std::set<std::string> keys;
    // Matches only names made of lower-case letters, digits, underscores and dots. The parentheses
    // pick out the name without its braces, and the set folds repeated keys into one.
    static const std::regex c_key("\\{#([a-z0-9_.]+)#\\}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), c_key); it != std::sregex_iterator();
         ++it) {
        keys.insert((*it)[1]);
    }
    return keys;
}

std::string read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a missing template shows up as all
    // of its keys missing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(WuiItems, RealTemplatesHoldEveryKeyAndEveryPolledElement) {
    wui_set_template_dir(c_web_html.c_str());
    // Live values, so that every polled key is written.
    ov.num = [](T_Hmi_Num_descriptor& d) { d.update_cycle_in_ms = 1000; };
    // Besides the cycle, hiding is switched off, so the text row is drawn with its live value.
    ov.text = [](T_Hmi_Text_descriptor& d) {
        d.update_cycle_in_ms = 1000;
        d.hide_value = FALSE;
    };
    ov.enumeration = [](T_Hmi_Enum_descriptor& d) { d.update_cycle_in_ms = 1000; };
    // Without an available function the message would be drawn with item_link, and item_message
    // would go untested.
    ov.message = [](T_Hmi_Message_descriptor& d) { d.function_available = TRUE; };
    const T_Hmi_item_id single = enum_of(e_item_type_enum_1, e_param_class_parameter);
    const T_Hmi_item_id multi = enum_of(e_item_type_enum_x, e_param_class_parameter);
    const std::string row_keys = "link.help link.input item.name";
    // Drawing is put off into a function, unlike in the tables above, so it happens inside the
    // loop, where a failed check is reported together with the template's name.
    const struct {
        const char* name;
        std::function<std::string()> draw;
        std::string keys; // what the renderer writes for this template
    } cases[] = {
        {"item_p_num", [&] { return row(draw_item_num, 34, e_num_ph_setpoint); },
         row_keys + " item.value item.unit item.value.id item.value.update"},
        {"item_p_text", [&] { return row(draw_item_text, 37, e_text_pc_name); },
         row_keys + " item.value item.value.id item.value.update"},
        {"item_p_code", [&] { return row(draw_item_code, 42, e_code_customer); }, row_keys + " item.value"},
        {"item_p_phone", [&] { return row(draw_item_phone, 43, e_phone_pc_1); }, row_keys + " item.value"},
        {"item_p_enum", [&] { return row(draw_item_enum, 35, single); },
         row_keys + " item.value.name item.index item.icon item.value item.option.count item.name.id "
                    "item.icon.id item.name.update item.icon.update"},
        {"item_message", [&] { return row(draw_item_message, 44, 2002); },
         "link.help item.name item.value item.value.id item.value.update item.event item.active"},
        {"page_input_num", [&] { return input(draw_input_num, 25, e_num_ph_setpoint); },
         "link.abort item.name item.value item.unit item.value.id item.value.fdigit item.value.idigit "
         "item.value.step item.value.default item.value.min item.value.max text.setting text.default "
         "text.min text.max text.abort text.ok"},
        {"page_input_enum-1", [&] { return input(draw_input_enum, 26, single); },
         "link.abort item.name item.value item.value.id item.default item.max item.option.count "
         "item.option.mask item.items item.defaultname item.defaulticon text.default text.abort text.ok"},
        {"page_input_enum-x", [&] { return input(draw_input_enum, 26, multi); },
         "link.abort item.name item.value item.value.id item.default item.max item.option.count "
         "item.option.mask item.items"},
        {"page_input_date", [&] { return input(draw_input_date, 28, e_date_current); },
         "link.abort item.name item.value item.value.id text.setting text.day text.month text.year "
         "text.mask.date text.abort text.ok"},
        {"page_input_phone", [&] { return input(draw_input_phone, 29, e_phone_pc_1); },
         "link.abort item.name item.value item.value.id item.value.length text.setting text.mask.phone "
         "text.abort text.ok"},
        {"page_input_code", [&] { return input(draw_input_code, 30, e_code_customer); },
         "link.abort item.name item.value item.value.id item.value.length text.setting text.show_value "
         "text.mask.code text.abort text.ok"},
        {"page_input_text", [&] { return input(draw_input_text, 31, e_text_pc_name); },
         "link.abort item.name item.value item.value.id item.value.length text.mask.layout1 "
         "text.mask.layout1_shift text.mask.layout2 text.mask.layout2_shift text.alt text.abort text.ok"},
        {"page_input_ipv4", [&] { return input(draw_input_ipv4, 32, e_text_ip_address); },
         "link.abort item.name item.value item.value.id text.setting text.abort text.ok"},
    };
    // An empty data-update attribute does not match, so elements that are not polled are left out
    // of the count.
    static const std::regex c_polled("data-update=\"([^\"]+)\"");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> in_template = keys_of(read(c_web_html + "/" + c.name + ".htm"));
        std::istringstream words(c.keys);
        // This checks one direction: each key the renderer writes must occur in the template. The
        // opposite case, a template key that nobody fills, is caught below by looking for a
        // leftover "{#" in the drawn page.
        for (std::string k; words >> k;) {
            EXPECT_TRUE(in_template.count(k)) << k;
        }
        const std::string page = c.draw();
        EXPECT_EQ(page.find("{#"), std::string::npos) << page;
        // An error row contains no unfilled key, so it would pass the check before this one.
        EXPECT_EQ(page.find("Error ("), std::string::npos) << page;
        int polled = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), c_polled); it != std::sregex_iterator();
             ++it) {
            polled++;
            // The name an element is polled under must also be the id of an element in the same
            // page.
            EXPECT_NE(page.find("id=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
        }
        // Without this, a page that writes no update key at all would pass, as the loop above
        // would have nothing to check.
        if (in_template.count("item.value.update") != 0) {
            EXPECT_GT(polled, 0) << page;
        }
    }
}

} // namespace

namespace {

// ---- Home-screen boxes ---------------------------------------------------------------------

T_wui_box g_box{};
// When set, the box link reports an error although it still fills in the data, so a renderer has
// to go by the return code.
bool g_box_fails = false;

// Feeds the box renderers from g_box instead of live data. A test changes g_box between draws, and
// since the link copies it at each call, the next draw sees the change.
class WuiBoxes : public WuiItems {
  protected:
    void SetUp() override {
        // The base goes first because it creates the template directory; TearDown runs in the
        // opposite order.
        WuiItems::SetUp();
        g_box = {};
        // Defaults that show up in the expected texts: the linked menu becomes the page link
        // 3,'1.1005.0', and the value item becomes the id 34.4001.value.
        g_box.linked = {1005, e_item_type_standard_menu, e_param_class_no_parameter, 0};
        g_box.value_item = {4001, e_item_type_num, e_param_class_variable, 0};
        g_box_fails = false;
        // The lambda captures nothing and reads the two globals, so it stays valid for as long as
        // it is set. TearDown takes it out again for the tests that follow.
        wui_box_set_link([](s16_t, const T_Hmi_item*, T_wui_box* v) {
            *v = g_box;
            return g_box_fails ? e_err_range : e_err_ok;
        });
    }
    void TearDown() override {
        wui_box_set_link(nullptr);
        WuiItems::TearDown();
    }
    // Does what row does, but with a chosen border_line. The flag works in reverse on the style:
    // FALSE writes the class "border" and TRUE leaves it empty.
    std::string box(T_wui_renderer r, s32_t tid, s32_t iid, boolean_t border_line) {
        T_wui_item_record rec = {1, tid, iid, border_line};
        r(nullptr, &rec);
        return fcgx_.take();
    }
};

TEST_F(WuiBoxes, MeasurementBoxShowsValueGaugeAndMarker) {
    write("item_box_measure",
          "{#item.name#}|{#item.value#}|{#item.min#}|{#item.max#}|{#item.default#}|{#item.pointer#}|"
          "{#item.marker#}|{#item.color#}|{#item.text1.value#}|{#item.border#}|{#link.page#}|"
          "{#item.value.id#}|{#item.pointer.id#}");
    std::strcpy(g_box.name, "pH");
    g_box.lower = 650;
    g_box.upper = 790;
    g_box.decimals = 2;
    g_box.text_colour = 5;
    // The first small text shows 255 with 1 decimal as 25.5, followed by its unit.
    g_box.small[0] = {TRUE, 4002, 255, 1, " C", 1, "t.png", 0};
    // The pointer follows the value and the marker the setpoint: value 500 and setpoint 650 give 0
    // and 14. An unused setpoint leaves the default text empty and puts the marker at -5, off the
    // scale. The value id names the linked item 4001, while the pointer id names the box itself.
    const struct {
        const char* label;
        s32_t value, setpoint;
        boolean_t used, border_line;
        std::string text;
    } cases[] = {
        {"setpoint in the band", 720, 720, TRUE, FALSE,
         "pH |7.20|6.50|7.90|7.20|51|50|eCgreen|&nbsp;&nbsp;&nbsp;25.5 "
         "C|border|3,'1.1005.0'|34.4001.value|13.16501.pointer"},
        {"no setpoint", 900, 720, FALSE, TRUE,
         "pH |9.00|6.50|7.90||101|-5|eCgreen|&nbsp;&nbsp;&nbsp;25.5 "
         "C||3,'1.1005.0'|34.4001.value|13.16501.pointer"},
        {"setpoint at the lower alarm", 500, 650, TRUE, TRUE,
         "pH |5.00|6.50|7.90|6.50|0|14|eCgreen|&nbsp;&nbsp;&nbsp;25.5 "
         "C||3,'1.1005.0'|34.4001.value|13.16501.pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_box.value = c.value;
        g_box.setpoint = c.setpoint;
        g_box.setpoint_used = c.used;
        EXPECT_EQ(box(draw_item_box_measure, 13, 16501, c.border_line), c.text);
    }
    g_box.lower = g_box.upper = 700; // an empty band does not divide by zero
    g_box.value = g_box.setpoint = 720;
    EXPECT_NE(box(draw_item_box_measure, 13, 16501, TRUE).find("|50|50|"), std::string::npos);
    // The box drew correctly just before, so the error row can only come from the link's return
    // code.
    g_box_fails = true;
    EXPECT_EQ(box(draw_item_box_measure, 13, 16501, TRUE),
              "<div class=\"row error\">Error (draw_item_box_measure)</div>\n");
}

TEST_F(WuiBoxes, BoxSizesDosingTextsAndAddOns) {
    write("item_box_html", "{#item.size#}|{#item.value#}|{#item.border#}");
    write("item_box_empty", "{#item.size#}");
    write("item_box_status-dos",
          "{#item.value#}|{#item.state.icon#}|{#item.state.update#}|{#item.level.update#}");
    write("item_box_addon_value", "{#item.name#}|{#item.value#}|{#item.value.update#}|{#item.color.update#}");
    std::strcpy(g_box.html, "<b>Out 1</b>");
    // The size depends on the type number alone: the item id is the same in each case, and types
    // that share a template still differ, as 15 and 18 do. The box's own markup is expected to
    // arrive unchanged.
    const struct {
        T_wui_renderer r;
        s32_t tid;
        std::string text;
    } sizes[] = {
        {draw_item_box_html, 15, "eW200 eH080|<b>Out 1</b>|border"},
        {draw_item_box_html, 17, "eW200 eH160|<b>Out 1</b>|border"},
        {draw_item_box_html, 18, "eW400 eH160|<b>Out 1</b>|border"},
        {draw_item_box_empty, 20, "eW400 eH080"},
        {draw_item_box_empty, 57, "eW400 eH040"},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.tid);
        EXPECT_EQ(box(c.r, c.tid, 16701, FALSE), c.text);
    }
    std::strcpy(g_box.dos_type, "pH-");
    std::strcpy(g_box.unit, "%");
    std::strcpy(g_box.dos_icon, "dos_status.gif");
    // The rate is joined to the type and unit, but a negative rate leaves only the type. The
    // oxygen box counts in tenths, so 25 shows as 2.5, with a blank before the unit. When not
    // dosing, text and state key are empty and the icon is pixel.png.
    const struct {
        const char* label;
        s32_t iid;
        boolean_t flag;
        s16_t rate;
        std::string text;
    } dosing[] = {
        {"dosing", 16601, TRUE, 40, "pH- 40%|dos_status.gif|14.16601.state|"},
        {"negative rate", 16601, TRUE, -1, "pH-|dos_status.gif|14.16601.state|"},
        {"oxygen", e_box_dos_o2, TRUE, 25, "pH- 2.5 %|dos_status.gif|14.16608.state|"},
        {"not dosing", 16601, FALSE, 40, "|pixel.png||"},
    };
    for (const auto& c : dosing) {
        SCOPED_TRACE(c.label);
        g_box.dos_flag = c.flag;
        g_box.dos_rate = c.rate;
        EXPECT_EQ(box(draw_item_box_status_dos, 14, c.iid, TRUE), c.text);
    }
    // Here the name is plain text and must be escaped. 123 with 1 decimal shows as 12.3. The cycle
    // turns on two keys: the value is polled under the linked item and the colour under the box's
    // own id.
    std::strcpy(g_box.name, "<script>x</script>");
    g_box.value = 123;
    g_box.decimals = 1;
    g_box.update_cycle_in_ms = 1000;
    EXPECT_EQ(box(draw_item_box_addon_value, 56, 17151, TRUE),
              "&lt;script&gt;x&lt;/script&gt;|12.3|34.4001.value|56.17151.color");
}

} // namespace
