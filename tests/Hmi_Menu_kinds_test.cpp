// Icon grids, HTML menus, the info frame, the help menu and the on-screen keyboard, against the
// generated tables; the grids read the real registry and configuration, the info frame's readers
// are faked per test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Help_Menu_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Icon_Menu_if.h"
#include "Hmi_Info_Frame_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_Input_if.h"
#include "Hmi_Text_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "o2_if.h"

namespace {

// ---- Icon grids ------------------------------------------------------------------------------

// The grids over the real registry and configuration of a fresh board root.
class IconMenu : public ::testing::Test {
  protected:
    // root_ is a member, so it is already constructed when these calls run, and they work on its
    // fresh board root. The ASSERT ends the set-up and skips the test body if the enumerations
    // don't load, since the validity answers need them.
    void SetUp() override {
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    }
    // Fills the descriptor with 0x5A before the call, so a field the module leaves unwritten shows
    // up as garbage instead of passing as zero. It uses EXPECT because a fatal ASSERT can't be
    // used in a function that returns a value; after a failure the descriptor is still returned
    // and the caller's checks go on.
    static T_Hmi_Icon_Menu_descriptor grid(T_Hmi_item_id id) {
        T_Hmi_Icon_Menu_descriptor d;
        std::memset(&d, 0x5A, sizeof d);
        EXPECT_EQ(Hmi_Icon_Menu_get_descriptor(1, id, &d), e_err_ok) << id;
        return d;
    }
    // An item counts as valid only if the registry call succeeds and also sets the flag to TRUE.
    // An error therefore reads as "not valid", and the tests then expect a blank place.
    static bool valid(T_Hmi_item_id id) {
        boolean_t v = FALSE;
        return Hmi_Items_check_validity(1, id, &v) == e_err_ok && v == TRUE;
    }
    // Returns a std::string, so the text is copied out of the local buffer and comparisons with a
    // char array compare contents, not addresses.
    static std::string name(T_Hmi_item_id id) {
        string_100_t n = "";
        EXPECT_EQ(Hmi_Items_get_name(1, id, n), e_err_ok) << id;
        return n;
    }
    T_test_root root_;
};

// Checks both ends of the range, 17001 to 17014, and their direct neighbours. A refused id gives
// code 3 but still writes index 1, the same index as 17001, so only the return code tells the two
// apart. The start value -1 proves that the index is written in the failing cases too.
TEST_F(IconMenu, IndexBounds) {
    const struct {
        T_Hmi_item_id id;
        err_code_t rc;
        s16_t index;
    } cases[] = {{17000, 3, 1}, {17001, 0, 1}, {17014, 0, 14}, {17015, 3, 1}, {e_no_item, 3, 1}};
    for (const auto& c : cases) {
        s16_t index = -1;
        EXPECT_EQ(icon_menu_get_index(c.id, &index), c.rc) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
}

// What a place links and shows where its item is valid; the grid shows it only then, except
// the backwash page, which keeps its place.
TEST_F(IconMenu, PlacesByConfiguration) {
    const struct {
        const char* label;
        T_Hmi_item_id grid;
        u16_t place;
        T_Hmi_item_id link; // e_no_item: a stated blank place
        const char* file;
    } cases[] = {
        {"menu", 17008, 5, e_menu_config_ph, "cfg-ph.png"},
        {"graph", 17001, 0, e_graph_menu_bk_cl_combined, "graph.png"},
        {"backwash", 17009, 13, e_menu_backwash, "backwash.png"},
        {"add-on output", 17009, 0, e_menu_out1, "uni-1.png"},
        {"stated blank place", 17009, 17, e_no_item, ""},
        {"bromine grid's own dosing page", 17002, 16, e_menu_manual_dos_mv_br_main, "hdos-mv.png"},
        {"oxygen grid", 17003, 11, e_menu_o2_dosages, "cfg-o2.png"},
        {"klov grid's own add-ons", 17006, 19, e_icon_menu_addons_klov, "opt.png"},
        {"chlorine grid blank", 17001, 8, e_no_item, ""},
        {"vr3 shares the vr3t graph", 17007, 0, e_graph_menu_vr3t_combined, "graph.png"},
        {"test grid", 17011, 19, e_menu_test_overview, "test.png"},
        {"unknown grid is 17008", 17015, 19, e_icon_menu_addons, "opt.png"},
        {"unknown grid blank where 17008 is", 17100, 8, e_menu_config_t, "cfg-t.png"},
    };
    for (const auto& c : cases) {
        // Ids above 17014 have no row of their own in the table, so the expected link comes from
        // the grid that is served instead. For 17100 that is 17008, which is row 8.
        const T_Hmi_item_id served = c.grid > 17014 ? T_Hmi_item_id{e_icon_menu_vr3t} : c.grid;
        // Checks the generated table first, without regard to configuration. If this fails, the
        // table has changed; if only the later checks fail, the filtering by validity has.
        EXPECT_EQ(c_Icon_Menu[served - 17000].link_item_id[c.place], c.link) << c.label;
        T_Hmi_Icon_Menu_descriptor d = grid(c.grid);
        EXPECT_EQ(d.no_of_icons, 20) << c.label;
        const T_Hmi_Icon_Menu_icon& icon = d.icon[c.place];
        // Works out the expected result separately from the module: a link must exist, and its
        // item must be valid unless it is the backwash page. The cases stay correct even if the
        // fresh configuration enables other items.
        const bool shown = c.link != e_no_item && (c.link == e_menu_backwash || valid(c.link));
        EXPECT_EQ(icon.item.id, shown ? c.link : T_Hmi_item_id{e_no_item}) << c.label;
        if (shown) {
            EXPECT_STREQ(icon.file, c.file) << c.label;
            EXPECT_EQ(icon.text, name(c.link)) << c.label;
        } else {
            // A blank place must be written as blank. Because grid() filled the descriptor with
            // 0x5A, leftover bytes would fail the type check and both string checks.
            EXPECT_EQ(icon.item.type, e_item_type_invalid) << c.label;
            EXPECT_STREQ(icon.file, "") << c.label;
            EXPECT_STREQ(icon.text, "") << c.label;
        }
    }
}

// Every place of every grid follows the registry: shown with its file and name where its item
// is valid (or it is the backwash page), blank otherwise. The configuration of a fresh root
// leaves some places out, so both ways are taken.
TEST_F(IconMenu, EveryPlaceFollowsTheRegistry) {
    int shown_places = 0, blanked_places = 0;
    for (T_Hmi_item_id id = 17001; id <= 17014; ++id) {
        T_Hmi_Icon_Menu_descriptor d = grid(id);
        EXPECT_EQ(d.this_.id, id);
        EXPECT_EQ(d.this_.type, e_item_type_icon_menu);
        // 17013 and 17014 are known ids, served under their own id, but they have no icons. The
        // inner loop does not run for them.
        EXPECT_EQ(d.no_of_icons, id <= 17012 ? 20 : 0) << id;
        for (u16_t k = 0; k < d.no_of_icons; ++k) {
            const T_Hmi_item_id link = c_Icon_Menu[id - 17000].link_item_id[k];
            const bool shown = link != e_no_item && (link == e_menu_backwash || valid(link));
            const T_Hmi_Icon_Menu_icon& icon = d.icon[k];
            EXPECT_EQ(icon.item.id, shown ? link : T_Hmi_item_id{e_no_item}) << id << " place " << k;
            EXPECT_EQ(icon.file[0] != '\0', shown) << id << " place " << k;
            if (shown) {
                EXPECT_EQ(icon.text, name(link)) << id << " place " << k;
            }
            // Adds 1 for a shown place and 0 otherwise, as the bool converts to an int.
            shown_places += shown;
            // Counts only places that link an item and still come out blank. Places whose table
            // entry is e_no_item are left out, because they say nothing about the filtering.
            blanked_places += link != e_no_item && !shown;
        }
    }
    // Without these two checks the test could pass with every place blank or every place shown,
    // and one of the two branches would never have been tried.
    EXPECT_GT(shown_places, 0);
    EXPECT_GT(blanked_places, 0);
    T_Hmi_Icon_Menu_descriptor d = grid(17015);
    EXPECT_EQ(d.this_.id, e_icon_menu_vr3t) << "an unknown id is served as 17008";
}

TEST_F(IconMenu, NamesHelpAndCode) {
    string_100_t name, fallback;
    // An unknown id gets the name of 17008 and code 0, so the name call gives a caller no sign
    // that the id was unknown. The help and validity calls below answer the same id with code 3.
    ASSERT_EQ(Hmi_Icon_Menu_get_name(17008, fallback), 0);
    EXPECT_STREQ(fallback, "Main menu VERIDO 3 - Icon menu");
    ASSERT_EQ(Hmi_Icon_Menu_get_name(17015, name), 0);
    EXPECT_STREQ(name, fallback);
    ASSERT_EQ(Hmi_Icon_Menu_get_name(17009, name), 0);
    EXPECT_STREQ(name, "Add-on functions");

    string_1000_t help;
    // On an unknown id the help call both returns 3 and writes an error text, so the buffer holds
    // a printable string either way.
    EXPECT_EQ(Hmi_Icon_Menu_get_help_page(0, 17015, 0, help), 3);
    EXPECT_STREQ(help, "Error (Hmi_Icon_Menu_get_help_page)");
    EXPECT_EQ(Hmi_Icon_Menu_get_help_page(0, 17001, 0, help), 0);
    EXPECT_STREQ(help, c_Icon_Menu_help[1][0]);

    T_Hmi_item code = {1, e_item_type_code, e_param_class_parameter, 0};
    EXPECT_EQ(Hmi_Icon_Menu_get_code(17008, &code), 0);
    EXPECT_EQ(code.id, e_no_item);

    // Starts at TRUE so that a module writing FALSE on failure would be noticed. Callers must look
    // at the return code first, because after code 3 the flag still holds whatever they put in it.
    boolean_t valid = TRUE;
    EXPECT_EQ(Hmi_Icon_Menu_check_validity(0, 17015, &valid), 3);
    EXPECT_EQ(valid, TRUE) << "untouched for an unknown id";
}

TEST_F(IconMenu, RegistryAnswersThroughTheModules) {
    // Every configuration read answers the VERIDO 3 T model.
    T_Config_links config = {};
    config.get_value_id = [](T_Hmi_item_id, E_Hmi_Enum_value_id* v) {
        *v = e_enum_val_vr3t;
        return e_err_ok;
    };
    // config is a local, so its address must not stay registered after the test ends; the call
    // with nullptr at the bottom belongs to this one.
    Config_set_links(&config);
    string_100_t name;
    ASSERT_EQ(Hmi_Items_get_name(0, e_icon_menu_addons, name), 0);
    EXPECT_STREQ(name, "Add-on functions");
    ASSERT_EQ(Hmi_Items_get_name(0, e_html_menu_test, name), 0);
    EXPECT_STREQ(name, "HTML-Menu (Demo)");
    ASSERT_EQ(Hmi_Items_get_name(0, e_info_frame_test, name), 0);
    EXPECT_STREQ(name, "BK5 Info Frame");
    // These calls go through the registry and not straight to the modules, so they check that each
    // id range is passed on to the right module. The list type is spelled out so that the
    // enumerators convert to T_Hmi_item_id.
    for (T_Hmi_item_id id : std::initializer_list<T_Hmi_item_id>{e_icon_menu_vr3t, e_html_menu_test,
                                                                 e_html_menu_url_pdf_sd, e_info_frame_test}) {
        boolean_t valid = FALSE;
        EXPECT_EQ(Hmi_Items_check_validity(0, id, &valid), 0) << id;
        EXPECT_EQ(valid, TRUE) << id;
    }
    Config_set_links(nullptr);
}

// ---- HTML menus --------------------------------------------------------------------------------

TEST(HtmlMenu, Descriptors) {
    T_Hmi_Html_Menu_descriptor d;
    ASSERT_EQ(Hmi_Html_Menu_get_descriptor(0, e_html_menu_test, &d), 0);
    EXPECT_EQ(d.this_.type, e_item_type_html_menu);
    EXPECT_STREQ(d.name, "HTML-Menu (Demo)");
    EXPECT_NE(std::strstr(d.html, "Table 1"), nullptr);
    // An ASSERT, since the checks on the entries below mean little if the count is off. Entries
    // past the count must hold e_no_item, so code that walks the whole array finds no leftovers.
    ASSERT_EQ(d.no_of_functions, 2);
    EXPECT_EQ(d.function[0].id, e_f_start_man_dos);
    EXPECT_EQ(d.function[1].id, e_f_ok);
    for (u16_t k = 2; k < c_Html_Menu_functions; ++k)
        EXPECT_EQ(d.function[k].id, e_no_item) << k;

    // Uses the same descriptor again on purpose: the count of 2 from the demo menu has to be
    // overwritten with 0 here.
    ASSERT_EQ(Hmi_Html_Menu_get_descriptor(0, e_html_menu_url_pdf_sd, &d), 0);
    EXPECT_EQ(d.this_.type, e_item_type_url) << "a link keeps its kind";
    EXPECT_STREQ(d.html, "pdf_sd.pdf");
    EXPECT_EQ(d.no_of_functions, 0);

    ASSERT_EQ(Hmi_Html_Menu_get_descriptor(0, 17206, &d), 0);
    EXPECT_EQ(d.this_.id, e_html_menu_test) << "an unknown id is served as 17201";
    // The index call refuses 17200, one below the first menu, with code 3, but still sets index 1.
    // The -1 it starts from shows that the value was written.
    s16_t index = -1;
    EXPECT_EQ(html_menu_get_index(17200, &index), 3);
    EXPECT_EQ(index, 1);
}

TEST(HtmlMenu, Functions) {
    const struct {
        T_Hmi_item_id function;
        E_Hmi_request_type type;
        T_Hmi_item_id menu;
    } cases[] = {{e_f_goto_icon_menu, e_request_menu_transition, e_icon_menu_vr3t},
                 {e_f_ok, e_request_do_nothing, e_no_item},
                 {e_f_start_man_dos, e_request_do_nothing, e_no_item},
                 {e_no_item, e_request_do_nothing, e_no_item}};
    for (const auto& c : cases) {
        // The request starts as a rebuild with the background refresh on. No case expects either,
        // so a call that left the request alone would fail. Only e_f_goto_icon_menu leads to
        // another menu; the other functions must clear the request to "do nothing".
        T_Hmi_request r = {e_request_menu_rebuild, {1, e_item_type_num, e_param_class_parameter, 0}, TRUE};
        EXPECT_EQ(Hmi_Html_Menu_call_function(2, e_html_menu_test, c.function, &r), 0);
        EXPECT_EQ(r.type, c.type) << c.function;
        EXPECT_EQ(r.menu.id, c.menu) << c.function;
        EXPECT_EQ(r.refresh_background, FALSE);
    }
}

// ---- Info frame --------------------------------------------------------------------------------

// The frame's rows from readings made by hand: names, values and colours as the controller would
// read them.
class InfoFrameRows : public ::testing::Test {
  protected:
    // Values are raw integers with a count of decimals: 720 with 2 is pH 7.20, 255 with 1 is T1
    // 25.5. The order is the order of places: readings 0 and 1 go to row 1, readings 2 and 3 to
    // row 2. Colour 5 is drawn green.
    void SetUp() override {
        const struct {
            T_Hmi_item_id id;
            const char* name;
            s16_t value;
            u16_t decimals;
        } values[] = {{e_num_ph, "pH", 720, 2},
                      {e_num_cl, "Cl", 65, 2},
                      {e_num_mv, "mV", 750, 0},
                      {e_num_t1, "T1", 255, 1}};
        for (int k = 0; k < 4; ++k) {
            reading_[k] = {};
            reading_[k].value.this_.id = values[k].id;
            std::snprintf(reading_[k].value.name, sizeof reading_[k].value.name, "%s", values[k].name);
            reading_[k].value.value = values[k].value;
            reading_[k].value.decimals = values[k].decimals;
            reading_[k].colour = 5;
        }
    }
    // Formats the current readings into a descriptor filled with 0x5A, so a row that is not
    // written can't pass for an empty one. The device name ends up in row 0.
    T_Hmi_Info_Frame_descriptor rows(const std::string& device = "Pool") const {
        T_Hmi_Info_Frame_descriptor d;
        std::memset(&d, 0x5A, sizeof d);
        Hmi_Info_Frame_format(device.c_str(), reading_, &d);
        return d;
    }
    // "colour name value" of a place, as the row shows it.
    static std::string place(const char* colour, const char* text) {
        // The text is searched for together with its colour and its closing tag. A match therefore
        // proves that the value stands in that colour and that nothing follows it, such as an
        // extra digit.
        return std::string("color:") + colour + ";\">" + text + "</div>";
    }
    T_Hmi_Info_Frame_reading reading_[4];
};

TEST(InfoFrame, PlacesByDeviceModel) {
    // A model uses its places from the front, and e_no_item fills the rest. The same place can
    // hold different values: the second is chlorine on most models, oxygen on e_enum_val_bk_o2 and
    // redox on the chlorine and bromine models.
    const T_Hmi_item_id ph = e_num_ph, cl = e_num_cl, mv = e_num_mv, t1 = e_num_t1, o2 = e_num_o2_current,
                        none = e_no_item;
    const struct {
        const char* label;
        E_Hmi_Enum_value_id type;
        T_Hmi_item_id places[4];
    } cases[] = {
        {"vr2", e_enum_val_vr2, {ph, cl, none, none}},
        {"vr2t", e_enum_val_vr2t, {ph, cl, t1, none}},
        {"pro", e_enum_val_bk_pro, {ph, cl, t1, none}},
        {"pro klov", e_enum_val_bk_pro_klov, {ph, cl, t1, none}},
        {"vr3", e_enum_val_vr3, {ph, cl, mv, none}},
        {"oxygen", e_enum_val_bk_o2, {ph, o2, t1, none}},
        {"chlorine", e_enum_val_bk_cl, {ph, mv, t1, none}},
        {"bromine", e_enum_val_bk_br, {ph, mv, t1, none}},
        {"vr3t", e_enum_val_vr3t, {ph, cl, mv, t1}},
        {"xxl", e_enum_val_xxl, {ph, cl, mv, t1}},
        {"test model", e_enum_val_bk_test, {ph, cl, mv, t1}},
    };
    for (const auto& c : cases) {
        const T_Hmi_item_id* places = Hmi_Info_Frame_places(c.type);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(places[k], c.places[k]) << c.label << " place " << k;
    }
}

TEST_F(InfoFrameRows, EmptyPlacesAndRows) {
    // Only the ids are cleared; the names and values "mV 750" and "T1 255" stay in the readings.
    // The formatter has to decide by the id that a place is empty.
    reading_[2].value.this_.id = e_no_item;
    reading_[3].value.this_.id = e_no_item;
    T_Hmi_Info_Frame_descriptor d = rows();
    EXPECT_NE(std::strstr(d.row[1], place("#00FF00", "pH 7.20").c_str()), nullptr) << d.row[1];
    EXPECT_NE(std::strstr(d.row[1], place("#00FF00", "Cl 0.65").c_str()), nullptr) << d.row[1];
    const std::string row2 = d.row[2], empty = place("#00FF00", " ");
    // An empty place keeps its element with a single space in it. Searching again from first + 1
    // makes sure there are two such elements and not one found twice.
    const size_t first = row2.find(empty);
    ASSERT_NE(first, std::string::npos) << row2;
    EXPECT_NE(row2.find(empty, first + 1), std::string::npos) << "both places of row 2 empty: " << row2;
    EXPECT_STREQ(d.row[3], "");
}

TEST_F(InfoFrameRows, ColourBoxes) {
    const struct {
        const char* label;
        T_Hmi_item_id value;
        bool mv_ctrl;
        T_Hmi_item_id box;
        s32_t colour;
        const char* colour_text;
    } cases[] = {
        {"pH red", e_num_ph, false, e_box_measure_ph, 7, "#FF0000"},
        {"chlorine yellow", e_num_cl, false, e_box_measure_cl, 6, "#FFFF00"},
        {"redox measured only", e_num_mv, false, e_box_measure_mv, 7, "#FF0000"},
        {"redox controlled", e_num_mv, true, e_box_measure_mv_control_cl, 6, "#FFFF00"},
        {"temperature", e_num_t1, false, e_box_measure_t, 6, "#FFFF00"},
        {"oxygen", e_num_o2_current, false, e_box_measure_o2, 7, "#FF0000"},
        {"other colour is green", e_num_ph, false, e_box_measure_ph, 1, "#00FF00"},
    };
    for (const auto& c : cases) {
        // Each case checks two separate things: which box supplies the colour of a value, and how
        // a colour number is drawn. Redox has two boxes, chosen by whether it is controlled or
        // only measured.
        EXPECT_EQ(Hmi_Info_Frame_colour_box(c.value, c.mv_ctrl ? TRUE : FALSE), c.box) << c.label;
        // The colour is always tried on reading 0, which keeps the name pH in every case. That is
        // why the searched text is "pH 7.20" even for chlorine or oxygen. 6 is yellow, 7 is red,
        // and 1 comes out green.
        reading_[0].colour = c.colour;
        T_Hmi_Info_Frame_descriptor d = rows();
        EXPECT_NE(std::strstr(d.row[1], place(c.colour_text, "pH 7.20").c_str()), nullptr)
            << c.label << ": " << d.row[1];
    }
}

// The edge cases are about signs and padding. -5 with one decimal is -0.5, although -5 / 10 is 0
// in integers and has no sign to print. 7 with two decimals needs the padded zero in 0.07. -32768
// has no positive counterpart in 16 bits, so its sign can't be removed in that type.
TEST_F(InfoFrameRows, ValueTexts) {
    const struct {
        s16_t raw;
        u16_t decimals;
        const char* text;
    } cases[] = {{720, 2, "7.20"}, {255, 1, "25.5"},       {0, 2, "0.00"},      {0, 0, "0"},
                 {7, 2, "0.07"},   {-5, 1, "-0.5"},        {-15, 1, "-1.5"},    {-650, 0, "-650"},
                 {-1, 2, "-0.01"}, {-32768, 2, "-327.68"}, {32767, 1, "3276.7"}};
    for (const auto& c : cases) {
        reading_[3].value.value = c.raw;
        reading_[3].value.decimals = c.decimals;
        T_Hmi_Info_Frame_descriptor d = rows();
        std::string want = std::string("T1 ") + c.text + "</div>";
        EXPECT_NE(std::strstr(d.row[2], want.c_str()), nullptr)
            << c.raw << "/" << c.decimals << ": " << d.row[2];
        // Runs the formatter on its own as well, so a failure shows whether the number text or the
        // row around it is at fault.
        c8_t direct[25];
        Hmi_format_fixed(direct, sizeof direct, c.raw, c.decimals);
        EXPECT_STREQ(direct, c.text);
    }
}

// Names of up to three characters stay whole and longer ones are cut to two: "abc" stays, "Temp"
// becomes "Te". Characters count, not bytes: "мВ" is four bytes but two characters, and "T°C1"
// must be cut after the two-byte degree sign, not inside it.
TEST_F(InfoFrameRows, NamesCutOnCharacters) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {{"pH", "pH"}, {"T1", "T1"},   {"Cl", "Cl"},   {"abc", "abc"}, {"Temp", "Te"},
                 {"мВ", "мВ"}, {"Темп", "Те"}, {"T°C1", "T°"}, {"°C", "°C"},   {"Redox potential", "Re"},
                 {"", ""}};
    for (const auto& c : cases) {
        std::snprintf(reading_[0].value.name, sizeof reading_[0].value.name, "%s", c.name);
        reading_[0].value.value = 700;
        reading_[0].value.decimals = 1;
        T_Hmi_Info_Frame_descriptor d = rows();
        // The leading ">" ties the match to the start of the element, so extra characters in front
        // of the name would fail. 700 with one decimal gives the 70.0.
        std::string want = std::string(">") + c.shown + " 70.0</div>";
        EXPECT_NE(std::strstr(d.row[1], want.c_str()), nullptr) << c.name << ": " << d.row[1];
    }
}

TEST_F(InfoFrameRows, DeviceNameIsEscaped) {
    T_Hmi_Info_Frame_descriptor d = rows("<script>alert('x')</script> & \"Spa\"");
    // The first check rules out a raw tag anywhere in the row; the second requires the exact
    // escaped text, including both kinds of quotes and the ampersand.
    EXPECT_EQ(std::strstr(d.row[0], "<script>"), nullptr) << d.row[0];
    EXPECT_NE(
        std::strstr(d.row[0], ">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Spa&quot;</div>"),
        nullptr)
        << d.row[0];
    // A device name of nothing but markup still fits its row whole.
    d = rows(std::string(99, '<'));
    // Each "<" grows to the four characters of "&lt;", so 99 of them need 396 characters. Finding
    // the closing tag and line end shows that the row was not cut off.
    EXPECT_NE(std::strstr(d.row[0], "</div>\n"), nullptr);
}

// The descriptor over the real configuration, value store and device name of a fresh board root:
// the places of the configured model with the values' real names and values, the oxygen value
// from the dosing plan.
TEST(InfoFrame, DescriptorReadsTheController) {
    T_test_root root;
    Hmi_Num_init();
    ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    Hmi_Text_init();
    T_Hmi_item popup{};
    // The name contains markup so that this test also covers escaping on the way from the text
    // store to row 0.
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_pc_name, "Spa<1>", &popup), e_err_ok);
    T_Hmi_Info_Frame_descriptor d;
    std::memset(&d, 0x5A, sizeof d);
    ASSERT_EQ(Hmi_Info_Frame_get_descriptor(0, 17705, &d), 0);
    EXPECT_EQ(d.this_.id, e_info_frame_test) << "an unknown id is served as 17701";
    EXPECT_EQ(d.update_cycle_in_ms, 30000u);
    EXPECT_STREQ(d.name, "BK5 Info Frame");
    EXPECT_NE(std::strstr(d.row[0], ">Spa&lt;1&gt;</div>"), nullptr) << d.row[0];
    E_Hmi_Enum_value_id module = e_enum_val_min, type = e_enum_val_min;
    // The expected places come from the configured model, not from a fixed list, so the test
    // follows whatever model a fresh root is set to.
    ASSERT_EQ(Hmi_get_controller_type(&module, &type), e_err_ok);
    const T_Hmi_item_id* places = Hmi_Info_Frame_places(type);
    // Places 0 and 1 are in row 1, places 2 and 3 in row 2. Joining the rows lets one search serve
    // all four.
    const std::string rows = std::string(d.row[1]) + d.row[2];
    for (int k = 0; k < 4; ++k) {
        if (places[k] == e_no_item)
            continue;
        T_Hmi_Num_descriptor n;
        // Name, decimals and normally the value come from the number item. For oxygen the value is
        // replaced by the one from the dosing plan, as the frame shows that one.
        ASSERT_EQ(Hmi_Num_get_descriptor(places[k], &n), e_err_ok);
        if (places[k] == e_num_o2_current)
            n.value = o2_getCurrentValue();
        c8_t value[25];
        Hmi_format_fixed(value, sizeof value, n.value, n.decimals);
        const std::string name = n.name; // the item names are plain ASCII: longer than three, cut to two
        const std::string shown = (name.size() > 3 ? name.substr(0, 2) : name) + " " + value + "</div>";
        EXPECT_NE(rows.find(shown), std::string::npos) << places[k] << " " << shown << " in " << rows;
    }
    // Waits for pending saves while root still exists; it is destroyed as soon as the test body
    // ends.
    dataserver_wait_saves();
}

TEST(MenuText, EscapeStopsBeforeWhatDoesNotFit) {
    // The size includes the terminator. "a<b" in 5 bytes stops after "a", because "a&lt;" plus the
    // terminator needs 6, and the "b" that would fit is not added either. "aé" needs 4 bytes, so
    // with 3 the two-byte letter is dropped whole.
    const struct {
        const char* src;
        size_t size;
        const char* out;
    } cases[] = {{"a<b", 10, "a&lt;b"}, {"a<b", 5, "a"}, {"aé", 3, "a"}, {"aé", 4, "aé"}, {"x", 1, ""}};
    for (const auto& c : cases) {
        c8_t buf[16];
        std::memset(buf, 0x5A, sizeof buf);
        Hmi_html_escape(buf, c.size, c.src);
        EXPECT_STREQ(buf, c.out) << c.src << " in " << c.size;
        // buf[c.size] is the first byte past the size passed in. The sizes stay below 16, so this
        // byte is still inside buf and must keep its fill value.
        EXPECT_EQ(buf[c.size], 0x5A) << "nothing written past the buffer";
    }
}

// ---- Help menu ---------------------------------------------------------------------------------

TEST(HelpMenu, DescriptorHeadline) {
    T_Hmi_Help_Menu_descriptor d;
    // Set before the call because the page is the caller's field: the module fills in id, type,
    // headline and page count around it.
    d.this_.page = 7;
    ASSERT_EQ(Hmi_Help_Menu_get_descriptor(0, e_num_ph, &d), 0);
    string_100_t name;
    Hmi_Items_get_name(0, e_num_ph, name);
    EXPECT_EQ(std::string(d.headline), std::string("? ") + name);
    EXPECT_EQ(d.no_of_pages, 1);
    EXPECT_EQ(d.this_.id, e_num_ph);
    EXPECT_EQ(d.this_.type, e_item_type_help_menu);
    EXPECT_EQ(d.this_.page, 7) << "the page is left as it was";

    // An unknown id returns 3 and still replaces the headline, so the error text is there to be
    // displayed.
    EXPECT_EQ(Hmi_Help_Menu_get_descriptor(0, 31000, &d), 3);
    EXPECT_STREQ(d.headline, "Error: Hmi_Help_Menu_get_descriptor");
}

TEST(HelpMenu, PageByKind) {
    using Module = err_code_t (*)(s16_t, T_Hmi_item_id, s16_t, c8_t*);
    // A case either names the module that should answer or gives the fixed text. Text lines and
    // HTML menus get the "no help" text with code 0, so having no help is not an error.
    const struct {
        const char* label;
        T_Hmi_item_id id;
        Module module; // nullptr: the text below
        const char* text;
    } cases[] = {
        {"standard menu", e_menu_config_ph, Hmi_Standard_Menu_get_help_page, nullptr},
        {"icon menu", e_icon_menu_addons, Hmi_Icon_Menu_get_help_page, nullptr},
        {"number", e_num_ph, Hmi_Num_get_help_page, nullptr},
        {"enumeration", e_enum_language, Hmi_Enum_get_help_page, nullptr},
        {"text", e_text_pc_name, Hmi_Text_get_help_page, nullptr},
        {"message", e_msg_al_ph_upper, Hmi_Message_get_help_page, nullptr},
        {"text line", e_textline_test, nullptr, "Sorry, no help available yet!"},
        {"HTML menu", e_html_menu_test, nullptr, "Sorry, no help available yet!"},
        {"home menu", e_home_menu_min + 1, Hmi_Home_Menu_get_help_page, nullptr},
        {"access menu", e_access_menu_1, Hmi_Access_Menu_get_help_page, nullptr},
        {"login menu", e_login_menu_1, Hmi_Login_Menu_get_help_page, nullptr},
        {"menu sequence", e_sequence_cal_ph_1, Hmi_Menu_Sequence_get_help_page, nullptr},
        {"graph menu", e_graph_menu_bk_cl_combined, Hmi_Graph_Menu_get_help_page, nullptr},
    };
    for (const auto& c : cases) {
        string_1000_t got, want;
        err_code_t rc = Hmi_Help_Menu_get_page(0, c.id, 0, got);
        if (c.module) {
            // Asks the expected module directly with the same arguments and compares code and
            // text. The test therefore checks the routing and doesn't break when a help text is
            // reworded.
            EXPECT_EQ(rc, c.module(0, c.id, 0, want)) << c.label;
            EXPECT_STREQ(got, want) << c.label;
            // Rules out a match that means nothing: both sides would also agree if the module
            // itself returned the fallback text.
            EXPECT_STRNE(got, "Sorry, no help available yet!") << c.label;
        } else {
            EXPECT_EQ(rc, 0) << c.label;
            EXPECT_STREQ(got, c.text) << c.label;
        }
    }
    string_1000_t got;
    // For an unknown id the page buffer is left alone, unlike the headline of the descriptor
    // above. Callers must check for code 3 before they show the text.
    std::strcpy(got, "untouched");
    EXPECT_EQ(Hmi_Help_Menu_get_page(0, 31000, 0, got), 3);
    EXPECT_STREQ(got, "untouched");
}

// ---- On-screen keyboard --------------------------------------------------------------------------

size_t characters(const char* s) {
    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "ё" is
    // two bytes, of which only the first is counted.
    size_t n = 0;
    for (; *s; ++s)
        n += (static_cast<unsigned char>(*s) & 0xC0) != 0x80;
    return n;
}

// Runs the keyboard against the real language enumeration, with the enumeration's hooks replaced
// by fixed answers.
class TextInput : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.path() + "/media/mmcp3/syscfg");
        // The hooks go in before the initialisation, so the enumeration module never works without
        // them in these tests.
        Hmi_Enum_set_hooks(&c_quiet);
        ASSERT_EQ(Hmi_Enum_init(), 0);
    }
    // Takes the hooks out again for the tests that follow, then waits for pending saves. root_ is
    // destroyed only after TearDown, so its directory is still there while they finish.
    void TearDown() override {
        Hmi_Enum_set_hooks(nullptr);
        dataserver_wait_saves();
    }
    // The hooks keep no state and give the same answer on each call, so the order of the languages
    // in the test makes no difference. A static constexpr member is implicitly inline, so its
    // address can be taken without a separate definition.
    static constexpr T_Hmi_Enum_hooks c_quiet = {
        []() -> err_code_t { return e_err_ok; },
        [](s16_t, const u16_t*) -> boolean_t { return TRUE; },
        [](s16_t) -> T_Hmi_item_id { return e_no_item; },
        []() { return e_enum_val_vr3t; },
    };
    T_test_root root_;
};

TEST_F(TextInput, LayoutsByLanguage) {
    const struct {
        E_Hmi_Enum_value_id language;
        const char* standard_start;
        const char* shift_start;
        const char* alt_start;
    } cases[] = {
        {e_enum_val_english, "1234567890qwertz", "@-_!%/()=?QWERTZ", "1234567890äæ"},
        {e_enum_val_deutsch, "1234567890qwertz", "@-_!%/()=?QWERTZ", "1234567890äæ"},
        {e_enum_val_francais, "1234567890qwertz", "@-_!%/()=?QWERTZ", "1234567890äæ"},
        {e_enum_val_russian, "ёйцукенгшщ", "ЁЙЦУКЕНГШЩ", "1234567890äæ"},
        {e_enum_val_greek, "1234567890ςερτυ", "1234567890ςΕΡΤΥ", ":@_!%/()=?äæ"},
    };
    for (const auto& c : cases) {
        // The descriptor call takes no language; it goes by the current value of e_enum_language,
        // which therefore has to be set first.
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_language, c.language), 0) << c.language;
        T_Hmi_Text_Input_descriptor d;
        d.no_of_keys = 4242;
        ASSERT_EQ(Hmi_Text_Input_get_descriptor(3, &d), 0);
        for (const char* layout : {d.standard_layout, d.shift_layout, d.alt_layout, d.alt_shift_layout}) {
            // Every layout must have one character per key, whatever the alphabet. strlen would
            // not do, as Cyrillic and Greek letters take two bytes each.
            EXPECT_EQ(characters(layout), c_Text_Input_keys) << c.language << ": " << layout;
            // Looking at the last byte is enough: a space is a single byte in UTF-8 and never part
            // of a longer character.
            EXPECT_EQ(layout[std::strlen(layout) - 1], ' ') << "the last key is the space bar";
        }
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // layout begins with the given keys.
        EXPECT_EQ(std::string(d.standard_layout).rfind(c.standard_start, 0), 0u) << c.language;
        EXPECT_EQ(std::string(d.shift_layout).rfind(c.shift_start, 0), 0u) << c.language;
        EXPECT_EQ(std::string(d.alt_layout).rfind(c.alt_start, 0), 0u) << c.language;
        EXPECT_STREQ(d.alt_key_text, "Alt");
        EXPECT_EQ(d.no_of_keys, 4242) << "not written";
    }
}

} // namespace
