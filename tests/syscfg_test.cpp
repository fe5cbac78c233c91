// Configuration sets against the real item tables and the board's stand-in scripts in a fresh
// root: the selectable sets and their corrections, the names, and which scripts a copy runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "dataserver_if.h"
#include "syscfg_if.h"
#include "threading_if.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own root. The guard hold is a member, so its lock lasts from before SetUp
// until after TearDown, and the test bodies call the syscfg and item functions with it held.
class Syscfg : public ::testing::Test {
  protected:
    // CORVANTA_ROOT has to point at the finished root before the init calls run. A failed ASSERT
    // in here makes gtest skip the test body.
    void SetUp() override {
        char tmpl[] = "/tmp/syscfgtest.XXXXXX";
        root = mkdtemp(tmpl);
        const std::string cmd = std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_Enum_set_name_links(nullptr);
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Session_init();
    }
    void TearDown() override {
        // Saves still under way need the root, so they are waited for before the variable and the
        // directory go.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    void make_set(const char* dir) {
        fs::create_directories(root / dir);
        std::ofstream(root / dir / "num.dat") << "x";
    }
    // A failing ASSERT leaves only this helper, so the calling test would go on with the old
    // selection.
    void select(T_Hmi_item_id item, b32_t bits) {
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, item, bits, &popup), e_err_ok);
    }
    b32_t selection(T_Hmi_item_id item) {
        b32_t bits = 0;
        Hmi_Enum_get_value_bitfield(item, &bits);
        return bits;
    }
    // A log that does not exist yet reads as an empty string, so a search that must find nothing
    // also holds when no script has run.
    std::string calls() {
        std::ifstream in(root / "var/log/calls.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path root;
    threading_guard hold;
};

TEST_F(Syscfg, MasksOfferOnlyPresentSetsAndCorrectTheSelections) {
    b32_t mask = 0;
    select(e_enum_sys_config_src, 1u << 6); // USB2, no stick
    select(e_enum_sys_config_dest, 1u << 4); // USB1
    select(e_enum_sys_config_delete, 1u << 1);
    EXPECT_EQ(syscfg_get_src_enable_mask(&mask), e_err_ok);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(selection(e_enum_sys_config_src), 1u);
    syscfg_get_dest_enable_mask(&mask);
    EXPECT_EQ(mask, 15u);
    // Bit 4 lies outside the mask 15 (bits 0 to 3). The selection then moves to bit 1, not to the
    // lowest offered bit, which stands for the current set.
    EXPECT_EQ(selection(e_enum_sys_config_dest), 2u);
    syscfg_get_delete_enable_mask(&mask);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(syscfg_delete(), e_err_failure) << "nothing to delete";
    EXPECT_EQ(calls().find("syscfg_delete.sh"), std::string::npos);

    make_set("media/mmcp3/syscfg_2");
    syscfg_get_src_enable_mask(&mask);
    // The same set has a different bit in each list: syscfg_2 is bit 3 as source, bit 1 for
    // deletion and, in the copy test, bit 2 as destination.
    EXPECT_EQ(mask, 1u | 1u << 3);
    syscfg_get_delete_enable_mask(&mask);
    EXPECT_EQ(mask, 1u << 1);
    EXPECT_EQ(selection(e_enum_sys_config_delete), 1u << 1);
}

TEST_F(Syscfg, NamesComeFromTheNameFileAndFitTheirBuffer) {
    string_100_t name = "";
    EXPECT_EQ(syscfg_get_name(e_enum_val_sys_config_3, name, TRUE), e_err_ok);
    EXPECT_STREQ(name, "SD3");
    make_set("media/mmcp3/syscfg_1");
    ASSERT_EQ(syscfg_set_name(e_enum_val_sys_config_1, "Summer"), e_err_ok);
    EXPECT_EQ(Hmi_Enum_value_get_name(e_enum_val_sys_config_1, name), e_err_ok);
    EXPECT_STREQ(name, "Summer (SD1)");
    select(e_enum_sys_config_src, 1u << 2);
    EXPECT_EQ(Hmi_Text_get_value(e_text_config_name, name), e_err_ok);
    EXPECT_STREQ(name, "Summer");
    // With its suffix this name has 99 + 6 = 105 characters. Any shortening must come out of the
    // name and leave the suffix whole.
    ASSERT_EQ(syscfg_set_name(e_enum_val_sys_config_1, std::string(99, 'n').c_str()), e_err_ok);
    syscfg_get_name(e_enum_val_sys_config_1, name, TRUE);
    EXPECT_EQ(std::string(name).substr(std::string(name).size() - 6), " (SD1)");
    // The call fails, yet the buffer still receives the plain label.
    EXPECT_EQ(syscfg_get_name(e_enum_val_sys_config_usb_1, name, TRUE), e_err_failure);
    EXPECT_STREQ(name, "USB1");
}

TEST_F(Syscfg, CopiesRunTheScriptsOfTheirSets) {
    make_set("media/mmcp3/syscfg_2");
    select(e_enum_sys_config_src, 1u << 3);
    select(e_enum_sys_config_dest, 1u << 2);
    EXPECT_EQ(syscfg_copy(FALSE), e_err_ok);
    EXPECT_EQ(calls().find("syscfg_copy.sh"), std::string::npos) << "SD2 onto SD2";

    select(e_enum_sys_config_dest, 1u << 0);
    EXPECT_TRUE(syscfg_dest_is_current());
    EXPECT_EQ(syscfg_copy(FALSE), e_err_ok);
    const std::string log = calls();
    // The tabs and the newline pin the whole argument list, so syscfg cannot match as the mere
    // beginning of syscfg_2 or syscfg_bak.
    const size_t backup = log.find("syscfg_copy.sh\tsyscfg\tsyscfg_bak\n");
    const size_t copy = log.find("syscfg_copy.sh\tsyscfg_2\tsyscfg\n");
    ASSERT_NE(backup, std::string::npos) << log;
    // npos is the largest size_t, so without this check a missing copy line would pass the order
    // comparison below.
    ASSERT_NE(copy, std::string::npos) << log;
    EXPECT_LT(backup, copy);
    EXPECT_TRUE(fs::exists(root / "media/mmcp3/syscfg/num.dat"));

    string_100_t file = "";
    select(e_enum_sys_config_src, 1u << 3);
    // The returned path does not carry the test root, and asking for it must not start the tar
    // script.
    EXPECT_EQ(syscfg_get_download_filename(file), e_err_ok);
    EXPECT_STREQ(file, "/media/mmcp3/syscfg_2/syscfg_2.bk5");
    EXPECT_EQ(calls().find("syscfg_tar.sh"), std::string::npos);
}

} // namespace
