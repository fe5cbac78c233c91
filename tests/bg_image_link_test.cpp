// Background pictures from the stick (the board root's media/usb, mounted through the mount
// program's stand-in) into the user slots, against the real item store and session model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "bg_image_if.h"
#include "dataserver_if.h"
#include "threading_if.h"
#include "usb_if.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// High byte first, as JPEG stores its 16-bit numbers: 480 (0x01E0) becomes 0x01, 0xE0.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v & 0xFF));
}
// The length field counts its own two bytes but not the marker, so a 14-byte body is written with
// length 16 and takes 18 bytes in all.
void segment(Bytes& b, unsigned char marker, const Bytes& body) {
    b.insert(b.end(), {0xFF, marker});
    put16(b, static_cast<unsigned>(body.size()) + 2);
    b.insert(b.end(), body.begin(), body.end());
}
// The header of a JPEG of that size: APP0 (or APP1) first, a quantisation table, the frame.
Bytes jpeg(unsigned w, unsigned h, unsigned char sof = 0xC0, unsigned char app = 0xE0) {
    // With APP0 the offsets are fixed: start marker 0-1, APP0 2-19, table 20-88, frame 89-107, end
    // marker 108-109. The damaged pictures in the header test are cut by these numbers, so a
    // change here must be carried over to them.
    Bytes b = {0xFF, 0xD8};
    segment(b, app, Bytes(app == 0xE0 ? 14 : 40, 'J'));
    segment(b, 0xDB, Bytes(65, 1));
    Bytes frame = {8};
    // A JPEG frame holds the height before the width, the reverse of this function's parameters.
    put16(frame, h);
    put16(frame, w);
    // Three colour components follow, each as id, sampling factors and table number, which makes
    // the frame body 15 bytes long.
    frame.insert(frame.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    segment(b, sof, frame);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Each test gets a board root of its own and a running session 1. The helpers listed, install and
// text take no lock themselves, so a test holds a threading_guard before it calls them.
class BgImageLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array and not a literal, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/bg-image-link.XXXXXX";
        root = mkdtemp(tmpl);
        const std::string cmd =
            std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_Session_set_links(nullptr);
        threading_guard hold;
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Session_init();
        Hmi_Session_set_model_wait_ms(1);
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.7"), e_err_ok);
    }
    // The guard ends with the inner block, so the wait for the saves runs without the lock. The
    // root is deleted only after that wait, or a save still under way could lose its directory.
    void TearDown() override {
        {
            threading_guard hold;
            Hmi_Session_terminate(1);
        }
        Hmi_Session_set_model_wait_ms(0);
        dataserver_wait_saves();
        fs::remove_all(root);
    }
    // Creates the image folder on first use, so a stick without the folder is one for which this
    // was never called. A file of the same name is overwritten, and it is closed and complete on
    // return.
    void on_stick(const std::string& name, const Bytes& bytes) {
        fs::create_directories(root / "media/usb/bk5_image");
        std::ofstream(root / "media/usb/bk5_image" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void plug_stick() {
        std::ofstream(root / "dev/sda1").flush();
        ASSERT_TRUE(usb_mount());
    }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        s16_t n = 0;
        bg_image_get_no_of_files(&n);
        for (s16_t i = 0; i < n; i++) {
            string_100_t name = "";
            bg_image_get_filename(i, name);
            names.push_back(name);
        }
        return names;
    }
    // Installs list entry index into slot (a value of 5117) with background shown.
    err_code_t install(int index, E_Hmi_Enum_value_id slot, E_Hmi_Enum_value_id shown, boolean_t* p_refresh) {
        // The choices travel through the item store: the copy is passed only the refresh flag, so
        // all three items must be set before it is called. Option ids follow one another, so index
        // 1 selects e_enum_val_usb_image_1 + 1, the second list entry.
        Hmi_Enum_set_value_id(0, e_enum_select_image_on_usb,
                              static_cast<E_Hmi_Enum_value_id>(e_enum_val_usb_image_1 + index));
        Hmi_Enum_set_value_id(0, e_enum_user_image_to_be_replaced, slot);
        Hmi_Enum_set_value_id(0, e_enum_background, shown);
        return bg_image_copy_selected_file(p_refresh);
    }
    std::string text(T_Hmi_item_id id) {
        string_100_t t = "";
        Hmi_Text_get_value(id, t);
        return t;
    }
    // A file that can't be opened reads as an empty string, not as an error.
    std::string file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root;
};

TEST(BgImageCheck, SizesFromJpegHeaders) {
    char tmpl[] = "/tmp/bg-image-check.XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    struct Case {
        const char* name;
        Bytes bytes;
        int rc;
        s16_t w, h;
    };
    // The 17 bytes cut off are the end marker (2) and the whole frame body (15), so the data stops
    // right after the frame's length field.
    Bytes truncated = jpeg(800, 480);
    truncated.resize(truncated.size() - 17); // ends inside the frame size
    // A length of 1 is impossible, since the field counts its own two bytes.
    Bytes short_length = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01};
    Bytes fill = jpeg(800, 480);
    // Offset 20 is where the table segment starts, after 2 bytes of start marker and 18 of APP0.
    fill.insert(fill.begin() + 20, 0x00); // no marker where a segment should begin
    const Case cases[] = {
        {"a.jpg", jpeg(800, 480), 0, 800, 480},
        {"b.jpg", jpeg(1024, 768), 5, 1024, 768},
        {"c.jpg", jpeg(1920, 1080, 0xC2), 5, 1920, 1080},   // progressive
        {"d.jpg", jpeg(800, 480, 0xC0, 0xE1), 0, 800, 480}, // Exif first
        {"e.jpg", truncated, 4, 800, 480},
        {"f.jpg", short_length, 4, 800, 480},
        {"g.jpg", fill, 4, 800, 480},
        {"h.jpg", Bytes{'G', 'I', 'F', '8', '9', 'a'}, 4, 800, 480},
        {"i.jpg", jpeg(0, 480), 4, 800, 480},
        {"j.gif", jpeg(800, 480), 2, 800, 480},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        // Set afresh for each case: rows with result 4 or 2 expect 800 x 480 back, which shows
        // that a refused file leaves both values alone, while result 5 brings the picture's real
        // size.
        s16_t w = 800, h = 480;
        EXPECT_EQ(check_image((dir / c.name).c_str(), &w, &h), c.rc) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
    }
    s16_t w = 800, h = 480;
    EXPECT_EQ(check_image((dir / "missing.jpg").c_str(), &w, &h), 3);
    EXPECT_EQ(check_image(nullptr, &w, &h), 1);
    fs::remove_all(dir);
}

TEST_F(BgImageLink, ListingOffersTheUsableImagesOfTheStick) {
    threading_guard hold;
    EXPECT_EQ(bg_image_prepare(), BG_IMAGE_NO_STICK);
    plug_stick();
    EXPECT_EQ(bg_image_prepare(), BG_IMAGE_ERROR); // no image folder
    on_stick("big.jpg", jpeg(1920, 1080));
    on_stick("broken.jpg", Bytes{'n', 'o', 'p', 'e'});
    on_stick("CAPS.JPG", jpeg(800, 480));
    Bytes heavy = jpeg(800, 480);
    // Zeros after the end marker keep the header valid, so the one byte above the limit is the
    // only reason to refuse this file. Further down, garden.jpg has exactly the limit and is
    // accepted.
    heavy.resize(BG_IMAGE_MAX_BYTES + 1, 0);
    on_stick("heavy.jpg", heavy);
    EXPECT_EQ(bg_image_prepare(), BG_IMAGE_ERROR);
    EXPECT_TRUE(listed().empty());
    on_stick("pool.jpg", jpeg(800, 480));
    Bytes just = jpeg(1024, 768);
    just.resize(BG_IMAGE_MAX_BYTES, 0);
    on_stick("garden.jpg", just);
    EXPECT_EQ(bg_image_prepare(), e_err_ok);
    // Ordered by name, although pool.jpg was written first.
    EXPECT_EQ(listed(), (std::vector<std::string>{"garden.jpg", "pool.jpg"}));

    // The options of the choice are these names, and only they can be chosen.
    T_Hmi_Enum_descriptor d{};
    ASSERT_EQ(Hmi_Enum_get_descriptor(1, e_enum_select_image_on_usb, &d), e_err_ok);
    // One bit per offered name: two names give binary 11, which is 3.
    EXPECT_EQ(d.enable_mask, 3u);
    c8_t name[100] = "";
    Hmi_Enum_value_get_name(static_cast<E_Hmi_Enum_value_id>(e_enum_val_usb_image_1 + 1), name);
    EXPECT_STREQ(name, "pool.jpg");

    // 15 usable names: the first 13 are looked at and 12 offered.
    fs::remove_all(root / "media/usb/bk5_image");
    // The zero padding makes name order equal number order, so the twelve offered are img00 to
    // img11.
    for (int i = 0; i < 15; i++)
        on_stick("img" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg", jpeg(800, 480));
    EXPECT_EQ(bg_image_prepare(), e_err_ok);
    EXPECT_EQ(listed().size(), 12u);
    EXPECT_EQ(listed().back(), "img11.jpg");
    // Filled beforehand, so the empty string expected below proves that a refused index clears the
    // buffer. Index 12 is the first one past the twelve entries.
    string_100_t beyond = "x";
    EXPECT_EQ(bg_image_get_filename(12, beyond), e_err_range);
    EXPECT_STREQ(beyond, "");
}

TEST_F(BgImageLink, InstallingReplacesTheChosenSlotOnly) {
    plug_stick();
    on_stick("a.jpg", jpeg(800, 480));
    on_stick("b.jpg", jpeg(1024, 768));
    threading_guard hold;
    ASSERT_EQ(bg_image_prepare(), e_err_ok);
    const fs::path slots = root / "media/mmcp3/config/webgui/backgrounds";
    struct Case {
        int index;
        E_Hmi_Enum_value_id slot, shown;
        const char* file;
        T_Hmi_item_id name_text;
        boolean_t refresh;
    };
    // User image 1 is stored as bg7.jpg, 2 as bg8.jpg and 3 as bg9.jpg, and a refresh is due only
    // if that same background is shown. Rows three and four write the same slot, first with
    // background 8 shown and then with 9; the last also replaces a.jpg by b.jpg.
    const Case cases[] = {
        {0, e_enum_val_user_image_1, e_enum_val_bg_1, "bg7.jpg", e_text_my_image_1, FALSE},
        {1, e_enum_val_user_image_2, e_enum_val_bg_8, "bg8.jpg", e_text_my_image_2, TRUE},
        {0, e_enum_val_user_image_3, e_enum_val_bg_8, "bg9.jpg", e_text_my_image_3, FALSE},
        {1, e_enum_val_user_image_3, e_enum_val_bg_9, "bg9.jpg", e_text_my_image_3, TRUE},
    };
    for (const Case& c : cases) {
        boolean_t refresh = FALSE;
        EXPECT_EQ(install(c.index, c.slot, c.shown, &refresh), e_err_ok) << c.file;
        EXPECT_EQ(refresh, c.refresh) << c.file;
        // The pages reload the background only when theirs was replaced.
        EXPECT_EQ(Hmi_Session_get_event(1, e_hmi_event_refresh_background), c.refresh) << c.file;
        // Polls until the event is gone, or row three, which expects none, would still see the one
        // from row two. The limit of 8 keeps an event that never clears from hanging the test.
        for (int polls = 0; polls < 8 && Hmi_Session_get_event(1, e_hmi_event_refresh_background); polls++) {
            T_Hmi_request r{};
            Hmi_Session_check_for_request(1, &r);
        }
        const std::string source = c.index == 0 ? "a.jpg" : "b.jpg";
        EXPECT_EQ(file(slots / c.file), file(root / "media/usb/bk5_image" / source)) << c.file;
        EXPECT_EQ(text(c.name_text), source) << c.file;
    }
    EXPECT_FALSE(fs::exists(slots / "bg9.jpg.part"));
}

TEST_F(BgImageLink, AFileThatIsNoImageAnyMoreLeavesTheOldBackground) {
    plug_stick();
    on_stick("a.jpg", jpeg(800, 480));
    on_stick("b.jpg", jpeg(800, 480));
    threading_guard hold;
    ASSERT_EQ(bg_image_prepare(), e_err_ok);
    boolean_t refresh = FALSE;
    // Background 8 is both replaced and shown, so this install leaves refresh TRUE and puts a.jpg
    // in the slot as the picture that has to survive.
    ASSERT_EQ(install(0, e_enum_val_user_image_2, e_enum_val_bg_8, &refresh), e_err_ok);
    const fs::path slot = root / "media/mmcp3/config/webgui/backgrounds/bg8.jpg";
    const std::string before = file(slot);
    // Replaced on the stick after the listing: refused, the old picture and its name stay.
    on_stick("b.jpg", Bytes{'<', 'h', 't', 'm', 'l', '>'});
    // The list is not prepared again, so index 1 still means b.jpg and the copy itself has to
    // notice the changed content.
    EXPECT_EQ(install(1, e_enum_val_user_image_2, e_enum_val_bg_8, &refresh), BG_IMAGE_ERROR);
    // The flag was still TRUE from the first install, so the refused copy must have reset it.
    EXPECT_EQ(refresh, FALSE);
    EXPECT_EQ(file(slot), before);
    EXPECT_EQ(text(e_text_my_image_2), "a.jpg");
    // A choice beyond the list, and a stick pulled since.
    EXPECT_EQ(install(5, e_enum_val_user_image_2, e_enum_val_bg_8, &refresh), BG_IMAGE_ERROR);
    // Emptying the mount table is enough to make the stick count as gone; its files still lie
    // under media/usb.
    std::ofstream(root / "var/run/mounts", std::ios::trunc).flush();
    EXPECT_EQ(install(0, e_enum_val_user_image_2, e_enum_val_bg_8, &refresh), BG_IMAGE_NO_STICK);
    EXPECT_EQ(file(slot), before);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(slot.parent_path()))
        left.push_back(e.path().filename());
    // None of the three refused installs may leave a partial copy beside the old picture.
    EXPECT_EQ(left, std::vector<std::string>{"bg8.jpg"});
}

} // namespace
