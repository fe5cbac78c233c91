/*
 * Checks the settings store from the bytes of its files up to its behaviour when a process is
 * killed or the card is full. Each test gets a board root of its own through an environment
 * variable, changes values by setters or writes files by hand, then looks at the files, the values
 * in RAM or both. Setters ending in _temp change RAM alone and need an explicit save. The others
 * leave the save to the background, so a test calls dataserver_wait_saves or dataserver_commit
 * before it reads the files.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "dataserver_if.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A board root of its own for each test, with the memory card's settings folder.
class DataserverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id separates test runs going on at the same time, and the counter separates
        // the tests within one process. The round trip test relies on this too: its new process
        // must not empty the folder of its parent.
        root = fs::temp_directory_path() / ("ds-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        // The store's own tests use any 16-bit value; the items' limits are tested with the items.
        Hmi_Num_set_check_min_max_override([](T_Hmi_item_id, s16_t) -> err_code_t { return 0; });
    }
    void TearDown() override {
        Hmi_Num_set_check_min_max_override(nullptr);
        // Pending saves must end while the variable still points to this root; later they could
        // write to another place or bring back files being removed.
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path file(const std::string& name) const { return root / "media/mmcp3/syscfg" / name; }
    // A missing file gives an empty vector, so a size check is needed before bytes are indexed.
    Bytes read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Writes exactly the given bytes without a seal, unless the caller took them from a saved
    // file.
    void write(const std::string& name, const Bytes& b) const {
        std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    fs::path root;
    static inline int counter = 0;
};

// Low byte first. Negative values come out in two's complement: -2 is stored as fe ff.
void le16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xff));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

// A record of a string kind: id, then the text and NULs up to the field's width.
Bytes string_record(int id, const std::string& text, size_t width) {
    // The text must not be longer than width, since the subtraction below is unsigned and would
    // wrap. A text of exactly that width leaves no NUL, which one loader case uses on purpose.
    Bytes b;
    le16(b, id);
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), width - text.size(), 0);
    return b;
}

Bytes num_records(std::initializer_list<std::pair<int, int>> records) {
    Bytes b;
    for (auto [id, value] : records) {
        le16(b, id);
        le16(b, value);
    }
    return b;
}


TEST_F(DataserverTest, FilesHoldTheRecordLayoutsByteForByte) {
    // A numeric slot is the id minus 3000, so the first record belongs to slot 1 and the last of
    // the 786 to slot 786.
    ASSERT_EQ(dataserver_set_num_temp(3001 - 3000, -2), 0);
    ASSERT_EQ(dataserver_set_num_temp(3786 - 3000, 0x1234), 0);
    // Enumeration ids lie in separate blocks, so dataserver_enum_slot finds the slot. Id 5000
    // fills the first record and id 22328 the last, number 1328 counted from 0.
    ASSERT_EQ(dataserver_set_enum_temp(dataserver_enum_slot(5000), 0x1u), 0);
    ASSERT_EQ(dataserver_set_enum_temp(dataserver_enum_slot(22328), 2), 0);
    ASSERT_EQ(dataserver_set_code_temp(1, "1234"), 0);
    ASSERT_EQ(dataserver_set_phone_no_temp(2, "+49 30 1234"), 0);
    ASSERT_EQ(dataserver_set_text_temp(1, "pool.example"), 0);
    date_t d{24, 12, 2026};
    clock_time_t t{8, 30, 5};
    ASSERT_EQ(dataserver_set_date_temp(9501, &d), 0);
    ASSERT_EQ(dataserver_set_time_temp(8655, &t), 0);
    // These saves write before they return, so the files can be read without waiting.
    for (auto save : {dataserver_default_reset_save_num, dataserver_default_reset_save_enum,
                      dataserver_default_reset_save_code, dataserver_default_reset_save_date,
                      dataserver_default_reset_save_time, dataserver_default_reset_save_phone_no,
                      dataserver_default_reset_save_text}) {
        ASSERT_EQ(save(), 0);
    }

    // size leaves out the seal and offset is the start of one record. For dates, id 9501 is 0x251d
    // and so 1d 25; day and month follow in two bytes each, then the year 2026 as ea 07.
    struct {
        const char* name;
        size_t size;
        size_t offset;
        Bytes expected;
    } const rows[] = {
        {"num.dat", 786 * 4, 0, {0xb9, 0x0b, 0xfe, 0xff}},
        {"num.dat", 786 * 4, 785 * 4, {0xca, 0x0e, 0x34, 0x12}},
        {"enum.dat", 1329 * 8, 0, {0x88, 0x13, 0, 0, 0x01, 0, 0, 0}},
        {"enum.dat", 1329 * 8, 1328 * 8, {0x38, 0x57, 0, 0, 0x02, 0, 0, 0}},
        {"code.dat", 38 * 52, 0, string_record(8001, "1234", 50)},
        {"phone.dat", 2 * 52, 52, string_record(11502, "+49 30 1234", 50)},
        {"text.dat", 87 * 102, 0, string_record(10501, "pool.example", 100)},
        {"date.dat", 21 * 8, 0, {0x1d, 0x25, 24, 0, 12, 0, 0xea, 0x07}},
        {"time.dat", 155 * 8, 154 * 8, {0xcf, 0x21, 8, 0, 30, 0, 5, 0}},
    };
    for (const auto& row : rows) {
        Bytes got = read(row.name);
        // The records, then the seal: a marker and the CRC-16 of the records.
        ASSERT_EQ(got.size(), row.size + 3) << row.name;
        EXPECT_EQ(got[row.size], 0xC5) << row.name;
        Bytes part(got.begin() + static_cast<long>(row.offset),
                   got.begin() + static_cast<long>(row.offset + row.expected.size()));
        EXPECT_EQ(part, row.expected) << row.name << " at " << row.offset;
        // The .bak must equal the .dat byte for byte, seal included, since a start may load either
        // of them.
        EXPECT_EQ(read(std::string(row.name).replace(std::string(row.name).find(".dat"), 4, ".bak")), got)
            << row.name << " and its twin";
        EXPECT_EQ(fs::status(file(row.name)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << row.name;
    }
    // The temporary file used while saving must not stay on the card.
    EXPECT_FALSE(fs::exists(file("num_tmp.dat")));
}

// The rows build on each other, because RAM is not reset between them. The 31 loaded by the third
// row is what the later failing rows must leave in slot 1. A gap is different: records before it
// are already applied, so 21 stays although the load fails.
TEST_F(DataserverTest, NumericLoaderCases) {
    struct {
        const char* label;
        Bytes file;
        err_code_t rc;
        int slot1, value1;  // a slot and the value it must hold afterwards
    } const rows[] = {
        {"consecutive records", num_records({{3001, 11}, {3002, 12}}), 0, 2, 12},
        {"a gap fails, the first record stays", num_records({{3001, 21}, {3003, 23}}), 255, 1, 21},
        {"the block's first identifier passes", num_records({{3000, 30}, {3001, 31}}), 0, 1, 31},
        {"the block's last identifiers pass", num_records({{3787, 87}}), 0, 787, 87},
        {"a foreign identifier fails", num_records({{4001, 5}}), 255, 1, 31},
        {"empty file fails", {}, 255, 1, 31},
        {"partial last record fails and applies nothing", [] {
             // 7 bytes are no whole number of 4-byte records. This is refused before any record is
             // used, so slot 1 does not become 41.
             Bytes b = num_records({{3001, 41}, {3002, 42}});
             b.pop_back();
             return b;
         }(), 255, 1, 31},
        {"more records than the block holds fails", [] {
             Bytes b;
             // 791 records with ids 3000 to 3790. They follow each other without a gap, so the
             // number of records is what makes the load fail.
             for (int i = 0; i <= 790; i++) {
                 le16(b, 3000 + i);
                 le16(b, 0);
             }
             return b;
         }(), 255, 1, 31},
    };
    for (const auto& row : rows) {
        write("num.dat", row.file);
        EXPECT_EQ(dataserver_load_num(FALSE), row.rc) << row.label;
        s16_t v = 0;
        dataserver_get_num(static_cast<s16_t>(row.slot1), &v);
        EXPECT_EQ(v, row.value1) << row.label;
    }
}

TEST_F(DataserverTest, EnumerationAndTextLoaderCases) {
    // One record has 8 bytes: the id, two zero bytes and a 4-byte value, here 2.
    auto enum_file = [](std::initializer_list<int> ids) {
        Bytes b;
        for (int id : ids) {
            le16(b, id);
            le16(b, 0);
            b.insert(b.end(), {2, 0, 0, 0});
        }
        return b;
    };
    // Enumeration records may skip ids, unlike numeric ones, but they must ascend and each must
    // have a storage slot.
    write("enum.dat", enum_file({5001, 5003, 21999}));
    EXPECT_EQ(dataserver_load_enum(FALSE), 0) << "gaps and the second block";
    write("enum.dat", enum_file({5003, 5002}));
    EXPECT_EQ(dataserver_load_enum(FALSE), 255) << "descending";
    write("enum.dat", enum_file({5001, 6000}));
    EXPECT_EQ(dataserver_load_enum(FALSE), 255) << "no storage slot";

    // A text of the full accepted length (99 bytes) must load again.
    std::string longest(99, 'x');
    // 99 characters and one NUL fill the 100-byte field exactly, the longest text that still ends
    // inside it.
    Bytes t = string_record(10501, longest, 100);
    write("text.dat", t);
    EXPECT_EQ(dataserver_load_text(FALSE), 0);
    string_100_t got;
    dataserver_get_text(1, got);
    EXPECT_EQ(std::string(got), longest);

    // A field without its NUL is cut to the width, never read past.
    Bytes c = string_record(8001, std::string(50, 'y'), 50);
    write("code.dat", c);
    EXPECT_EQ(dataserver_load_code(FALSE), 0);
    string_50_t code;
    dataserver_get_code(1, code);
    EXPECT_EQ(std::string(code), std::string(49, 'y'));
}

// 60 letters of 2 bytes make 120. At most 99 bytes fit before the NUL, but the 99th would be half
// a letter, so 98 bytes or 49 letters remain.
TEST_F(DataserverTest, SettersCutLongTextsAtCharacterBoundaries) {
    std::string greek;
    for (int i = 0; i < 60; i++) {
        greek += "\xce\xb1";  // 2 bytes each: 120 bytes in all
    }
    ASSERT_EQ(dataserver_set_text_temp(3, greek.c_str()), 0);
    string_100_t got;
    dataserver_get_text(3, got);
    EXPECT_EQ(std::string(got), greek.substr(0, 98));
    EXPECT_EQ(dataserver_set_text_temp(DATASERVER_TEXT_SLOTS, "x"), 3);
    EXPECT_EQ(dataserver_set_num_temp(-1, 0), 3);
    // The slot is one past the end and the pointer is null: the answer 3 for a bad slot has to
    // come before anything is stored.
    EXPECT_EQ(dataserver_get_enum_var(DATASERVER_ENUM_VAR_SLOTS, nullptr), 3);
}

TEST_F(DataserverTest, StartFallsBackToTheTwinAndThenToDefaults) {
    // Static so that the lambda below can use it without a capture.
    static s16_t default_value;
    auto defaults = [] {
        for (s16_t slot = 1; slot <= 786; slot++) {
            dataserver_set_num_temp(slot, default_value);
        }
    };
    Bytes good = num_records({{3001, 7}, {3002, 8}});
    Bytes torn = good;
    // 5 bytes are one record and a piece of the next, so this file cannot load.
    torn.resize(5);
    torn.resize(5);
    // A whole file (every record a save writes) and the same file cut at a record boundary.
    Bytes whole;
    for (int id = 3001; id <= 3786; id++) {
        le16(whole, id);
        le16(whole, id == 3001 ? 9 : 1);
    }
    Bytes cut = whole;
    // 100 whole records without a seal. Such a file loads without an error, and only its length
    // shows that something is missing.
    cut.resize(100 * 4);
    cut[2] = 6; // a newer value of slot 1 than the twin's
    Bytes longer = num_records({{3001, 9}, {3002, 8}, {3003, 1}});
    Bytes foreign = num_records({{4001, 9}});
    // Of two files that load, the one with more records is taken: cut has 100 and whole has 786,
    // so the twin's 9 wins over the newer 6. A file that does not load is passed over however long
    // it is. Only when neither loads do the defaults apply, with the answer 255.
    struct {
        const char* label;
        const Bytes* dat;  // null: absent
        const Bytes* bak;
        err_code_t rc;
        s16_t slot1;  // value of slot 1 afterwards
    } const rows[] = {
        {"good .dat", &good, nullptr, 0, 7},
        {"torn .dat, good .bak", &torn, &good, 0, 7},
        {"torn .dat, no .bak", &torn, nullptr, 255, -5},
        {"both torn", &torn, &torn, 255, -5},
        {"neither", nullptr, nullptr, 255, -5},
        {"neither", nullptr, nullptr, 255, -5},
        {"cut .dat, whole .bak: the twin", &cut, &whole, 0, 9},
        {"both short, the longer .bak", &good, &longer, 0, 9},
        {"both short, the longer .dat", &longer, &good, 0, 9},
        {"cut .dat, torn .bak: the .dat", &cut, &torn, 0, 6},
        {"cut .dat, foreign .bak: the .dat", &cut, &foreign, 0, 6},
        {"torn .dat, foreign .bak: defaults", &torn, &foreign, 255, -5},
    };
    for (const auto& row : rows) {
        // Both files are removed because the start before this one has rewritten them.
        fs::remove(file("num.dat"));
        fs::remove(file("num.bak"));
        if (row.dat) {
            write("num.dat", *row.dat);
        }
        if (row.bak) {
            write("num.bak", *row.bak);
        }
        default_value = -5;
        EXPECT_EQ(dataserver_start_kind(e_dataserver_num, defaults), row.rc) << row.label;
        // The start repairs the files in the background, so they are compared only after that has
        // ended.
        dataserver_wait_saves();
        s16_t v = 0;
        dataserver_get_num(1, &v);
        EXPECT_EQ(v, row.slot1) << row.label;
        // Whatever happened, both files now hold the values in RAM, whole.
        EXPECT_EQ(read("num.dat").size(), 786u * 4 + 3) << row.label;
        EXPECT_EQ(read("num.dat"), read("num.bak")) << row.label;
    }
}

TEST_F(DataserverTest, RestoreTakesOnlyAGoodTwin) {
    Bytes good = num_records({{3001, 7}, {3002, 8}});
    write("num.dat", good);
    // The twin skips id 3002 and is malformed. Its 9 must reach neither the .dat nor slot 1.
    write("num.bak", num_records({{3001, 9}, {3003, 9}}));
    EXPECT_EQ(dataserver_load_num(TRUE), 0) << "the malformed twin is left alone";
    EXPECT_EQ(read("num.dat"), good);
    s16_t v = 0;
    dataserver_get_num(1, &v);
    EXPECT_EQ(v, 7);

    write("num.bak", num_records({{3001, 5}, {3002, 5}}));
    // TRUE asks for a restore from the twin before loading. The good twin replaces the .dat
    // although that was good as well, and its 5 is what RAM then holds.
    EXPECT_EQ(dataserver_load_num(TRUE), 0);
    EXPECT_EQ(read("num.dat"), read("num.bak")) << "a good twin replaces the .dat";
    dataserver_get_num(1, &v);
    EXPECT_EQ(v, 5);
}

// Exports go to other folders and other file systems (a memory stick, a RAM disk).
TEST_F(DataserverTest, FileWritersReachOtherFoldersAndFileSystems) {
    ASSERT_EQ(dataserver_set_num_temp(1, 42), 0);
    std::vector<fs::path> folders = {root / "export"};
    struct stat here {
    }, shm{};
    // The RAM disk is used only if it exists, can be written and is another device than the root.
    // A rename does not work across devices, so this is the case that a writer relying on one
    // would fail.
    if (stat(root.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
        access("/dev/shm", W_OK) == 0) {
        folders.push_back(fs::path("/dev/shm") / ("ds-export-" + std::to_string(getpid())));
    }
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        fs::create_directories(folder);
        fs::path dest = folder / "num.dat";
        ASSERT_EQ(dataserver_save_num_file(dest.c_str()), 0);
        std::ifstream in(dest, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(b.size(), 786u * 4 + 3);
        EXPECT_EQ(b[2], 42);
        // The temporary file beside the destination must be gone once the export has answered.
        EXPECT_FALSE(fs::exists(dest.string() + ".tmp"));
        fs::remove_all(folder);
    }
    // A missing folder is not created, and an empty name is refused; both are answered with 255.
    EXPECT_EQ(dataserver_save_num_file((root / "missing/num.dat").c_str()), 255);
    EXPECT_EQ(dataserver_save_num_file(""), 255);
}

// Without the clock file a stored selection is translated: for output 2 the value 2 becomes 4 and
// 8 becomes 64, while 1 stays. With the clock file 2 remains 2, so values already translated are
// not moved a second time.
TEST_F(DataserverTest, OutputSelectionsMigrateOnlyWithoutTheClockFile) {
    auto file_with = [](int id, uint32_t value) {
        Bytes b;
        le16(b, id);
        le16(b, 0);
        for (int i = 0; i < 4; i++) {
            b.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return b;
    };
    struct {
        int id;
        uint32_t stored;
        bool clock_file;
        uint32_t expected;
    } const rows[] = {
        {e_enum_out2_output, 2, false, 4}, {e_enum_out2_output, 1, false, 1}, {e_enum_out2_output, 8, false, 64},
        {e_enum_out2_output, 2, true, 2},  {e_enum_out1_output, 4, false, 32}, {e_enum_out1_output, 2, false, 2},
        {e_enum_out3_output, 2, false, 8}, {e_enum_out4_output, 2, false, 16},
    };
    for (const auto& row : rows) {
        fs::remove_all(root / "media/mmcp3/rtc");
        if (row.clock_file) {
            fs::create_directories(root / "media/mmcp3/rtc");
            // The content is a single letter, as the presence of the file is what counts here.
            std::ofstream(root / "media/mmcp3/rtc/rtc.dat") << "x";
        }
        write("enum.dat", file_with(row.id, row.stored));
        ASSERT_EQ(dataserver_load_enum(FALSE), 0);
        b32_t v = 0;
        dataserver_get_enum(dataserver_enum_slot(static_cast<T_Hmi_item_id>(row.id)), &v);
        EXPECT_EQ(v, row.expected) << row.id << " stored " << row.stored << (row.clock_file ? " with" : " without")
                                   << " clock file";
        // The file written above holds only the output's record, and still this item must read 1
        // after the load.
        dataserver_get_enum(dataserver_enum_slot(e_enum_select_image_on_usb), &v);
        EXPECT_EQ(v, 1u);
    }
}

TEST_F(DataserverTest, DateSavesOnlyOnChangeTimeAlways) {
    date_t d{1, 2, 2026};
    // Puts the date into RAM without saving. The set below then finds no difference and leaves no
    // file.
    ASSERT_EQ(dataserver_set_date_temp(9502, &d), 0);
    ASSERT_EQ(dataserver_set_date(9502, &d), 0);
    clock_time_t t{};
    // Reads the time and sets the same value again. A file appears all the same, since times are
    // saved without a comparison.
    ASSERT_EQ(dataserver_get_time(8502, &t), 0);
    ASSERT_EQ(dataserver_set_time(8502, &t), 0);
    dataserver_wait_saves();
    EXPECT_FALSE(fs::exists(file("date.dat")));
    EXPECT_TRUE(fs::exists(file("time.dat")));
    d.d = 2;
    ASSERT_EQ(dataserver_set_date(9502, &d), 0);
    dataserver_wait_saves();
    EXPECT_TRUE(fs::exists(file("date.dat")));
    EXPECT_EQ(dataserver_set_date(9000, &d), 3) << "a time is no date";
}

TEST_F(DataserverTest, GenericAccessAndSaltAmount) {
    ASSERT_EQ(dataserver_set_value(e_num_pool_volume, 25), 0);
    ASSERT_EQ(dataserver_set_value(e_num_salt_setpoint, 40), 0);
    // With the setpoint at 40, a level of 50 or 40 needs no salt, and a level of 30 in a volume of
    // 25 gives 25. The last row exceeds 16 bits by far and must stop at INT16_MAX instead of
    // wrapping.
    struct {
        s16_t level;
        s16_t volume;
        s16_t expected;
    } const rows[] = {{50, 25, 0}, {40, 25, 0}, {30, 25, 25}, {-30000, 30000, INT16_MAX}};
    for (const auto& row : rows) {
        dataserver_set_value(e_num_pool_volume, row.volume);
        ASSERT_EQ(dataserver_set_value(e_num_salt_level, row.level), 0);
        s16_t amount = -1;
        ASSERT_EQ(dataserver_get_value(e_num_salt_amount, &amount), 0);
        EXPECT_EQ(amount, row.expected) << "level " << row.level;
    }
    s16_t v = 0;
    // Text ids have no number to read or write, and -32768 belongs to no block; the answer is 3
    // each time.
    EXPECT_EQ(dataserver_get_value(e_text_min + 1, &v), 3);
    EXPECT_EQ(dataserver_set_value(e_text_min + 1, 1), 3);
    EXPECT_EQ(dataserver_get_value(-32768, &v), 3);
}

// The second half of the round trip, in a new process: load every kind and compare.
void check_loaded_values() {
    ASSERT_EQ(dataserver_load_num(FALSE), 0);
    ASSERT_EQ(dataserver_load_enum(FALSE), 0);
    ASSERT_EQ(dataserver_load_code(FALSE), 0);
    ASSERT_EQ(dataserver_load_phone_no(FALSE), 0);
    ASSERT_EQ(dataserver_load_text(FALSE), 0);
    ASSERT_EQ(dataserver_load_date(FALSE), 0);
    ASSERT_EQ(dataserver_load_time(FALSE), 0);
    s16_t n = 0;
    dataserver_get_num(5, &n);
    EXPECT_EQ(n, -123);
    b32_t e = 0;
    dataserver_get_enum(dataserver_enum_slot(22000), &e);
    EXPECT_EQ(e, 0x2u);
    string_50_t code, phone;
    dataserver_get_code(3, code);
    EXPECT_EQ(std::string(code), std::string(49, '7'));
    dataserver_get_phone_no(1, phone);
    EXPECT_EQ(std::string(phone), "0049 30 555");
    string_100_t text;
    dataserver_get_text(86, text);
    EXPECT_EQ(std::string(text), std::string(99, 'T'));
    date_t d{};
    clock_time_t t{};
    dataserver_get_date(9521, &d);
    dataserver_get_time(8501, &t);
    // Packs the date into one number for a single comparison: 29 * 10000 + 2 * 100 + 28 = 290228.
    // The time is packed the same way.
    EXPECT_EQ(d.d * 10000 + d.m * 100 + (d.y - 2000), 290228);
    EXPECT_EQ(t.h * 10000 + t.min * 100 + t.s, 235958);
}

// What one process saved, a new process loads: every kind, through the files alone.
TEST_F(DataserverTest, EveryKindRoundTripsThroughANewProcess) {
    // This branch runs in the new process. Its own SetUp has pointed the store at a fresh root, so
    // it is turned to the parent's before loading. TearDown removes only the fresh one.
    if (const char* parent_root = getenv("DATASERVER_CHILD_ROOT")) {
        setenv("CORVANTA_ROOT", parent_root, 1);
        check_loaded_values();
        return;
    }
    ASSERT_EQ(dataserver_set_num(5, -123), 0);
    ASSERT_EQ(dataserver_set_enum(dataserver_enum_slot(22000), 0x2), 0);
    ASSERT_EQ(dataserver_set_code(3, std::string(49, '7').c_str()), 0);
    ASSERT_EQ(dataserver_set_phone_no(1, "0049 30 555"), 0);
    ASSERT_EQ(dataserver_set_text(86, std::string(99, 'T').c_str()), 0);
    date_t d{29, 2, 2028};
    clock_time_t t{23, 59, 58};
    ASSERT_EQ(dataserver_set_date(9521, &d), 0);
    ASSERT_EQ(dataserver_set_time(8501, &t), 0);
    // The setters only queue their saves. The new process must not start before all seven kinds
    // are on disk.
    dataserver_wait_saves();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DATASERVER_CHILD_ROOT", root.c_str(), 1);
        // Starting the program anew drops the values a forked child would still have in RAM, so
        // the files are its only source. _exit is reached only if execl fails, and 127 then fails
        // the status check below.
        execl("/proc/self/exe", "dataserver_test",
              "--gtest_filter=DataserverTest.EveryKindRoundTripsThroughANewProcess", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the new process did not load what was saved";
}

// Saves run in a child that is killed at random moments; every time, what is on the
// card loads whole and holds one generation of values, never a mixture.
TEST_F(DataserverTest, KilledWhileSavingLeavesWholeFiles) {
    // A fixed seed gives the same delays in each run, although the point reached in the save still
    // varies with the machine.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // One generation puts the same number into all 786 slots, so two different numbers in
            // a file prove a mixture. From round 33 on the start exceeds 16 bits and wraps, which
            // does not matter because the check compares raw bytes for equality.
            for (s16_t generation = static_cast<s16_t>(round * 1000);; generation++) {
                for (s16_t slot = 1; slot <= 786; slot++) {
                    dataserver_set_num_temp(slot, generation);
                }
                // Saves within this process and before the next generation starts. The loop has no
                // end; the child leaves it only through the kill.
                dataserver_default_reset_save_num();
            }
        }
        // Between 1 and just under 21 ms, so that the kill hits different stages of starting,
        // filling and saving.
        usleep(1000 + random() % 20000);
        kill(child, SIGKILL);
        // Waits until the child is really gone, so that it cannot change the files while they are
        // read.
        waitpid(child, nullptr, 0);
        for (const char* name : {"num.dat", "num.bak"}) {
            if (!fs::exists(file(name))) {
                continue;  // killed before its first save
            }
            Bytes b = read(name);
            ASSERT_EQ(b.size(), 786u * 4 + 3) << name << " in round " << round;
            int first = b[2] | (b[3] << 8);
            for (size_t off = 0; off < 786u * 4; off += 4) {
                ASSERT_EQ(b[off + 2] | (b[off + 3] << 8), first) << name << " mixes generations in round " << round;
            }
        }
        // If the child died before its first .dat was in place, the load has to answer 255;
        // otherwise it must succeed.
        ASSERT_EQ(dataserver_load_num(FALSE), fs::exists(file("num.dat")) ? 0 : 255);
    }
}

}  // namespace

namespace {

// Simulation mode replaces the variables that allow it by values around their defaults;
// switched off, the live value in RAM shows again.
TEST_F(DataserverTest, SimulationModeShowsMadeUpValues) {
    const s16_t ph_slot = static_cast<s16_t>(e_num_ph - 4000);
    // A live value of 0, far from the default of 720, so that a reading near 720 can only be a
    // simulated one.
    ASSERT_EQ(dataserver_set_num_var(ph_slot, 0), 0);
    const s16_t mode = dataserver_enum_slot(e_enum_simulate_values);
    ASSERT_EQ(dataserver_set_enum_temp(mode, 1), 0);  // first option: active
    // Simulated values vary, so several readings are taken and each must stay within 1 of the
    // default.
    for (int i = 0; i < 20; i++) {
        s16_t v = 0;
        ASSERT_EQ(dataserver_get_num_var(ph_slot, &v), 0);
        EXPECT_NEAR(v, 720, 1);
    }
    // Stored while the simulation runs. It must be kept in the background and show only once the
    // mode is off.
    ASSERT_EQ(dataserver_set_num_var(ph_slot, 655), 0);
    ASSERT_EQ(dataserver_set_enum_temp(mode, 2), 0);  // inactive
    s16_t v = 0;
    ASSERT_EQ(dataserver_get_num_var(ph_slot, &v), 0);
    EXPECT_EQ(v, 655);
}

}  // namespace

namespace {

// For starts in which the values already in RAM should stay when no file loads.
void no_defaults() {}

// What a setter stored is on both files once commit answers; a burst of changes is written
// together, not once per change.
TEST_F(DataserverTest, CommitAnswersOnceTheChangeIsOnTheCardAndBurstsCoalesce) {
    dataserver_start_kind(e_dataserver_num, no_defaults);
    // The start itself saves once. That save is waited for, so the count below covers only the
    // burst.
    dataserver_wait_saves();
    const u32_t before = dataserver_saves_written();
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(dataserver_set_num(1, static_cast<s16_t>(i)), 0);
    }
    ASSERT_EQ(dataserver_commit(), 0);
    for (const char* name : {"num.dat", "num.bak"}) {
        const Bytes b = read(name);
        ASSERT_GE(b.size(), 4u) << name;
        EXPECT_EQ(b[2] | (b[3] << 8), 299) << name;
    }
    // 300 changes may cost at most 3 saves, which leaves room for one already running when later
    // changes arrive.
    EXPECT_LE(dataserver_saves_written() - before, 3u);
    EXPECT_EQ(dataserver_commit(), 0) << "nothing pending: at once";
}

// A card that takes no more bytes (a file-size limit stands in for a full card): the change
// is reported as not saved, and RAM shows again what the card holds.
TEST_F(DataserverTest, AFullCardIsReportedAndTheKeptValueShown) {
    ASSERT_EQ(dataserver_set_num_temp(1, 7), 0);
    // Puts 7 on the card as the value to return to once the later change is lost.
    ASSERT_EQ(dataserver_default_reset_save_num(), 0);
    dataserver_start_kind(e_dataserver_num, no_defaults);
    dataserver_wait_saves();
    const u32_t failed = dataserver_failed_saves();
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the store can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit full = old;
    // 1000 bytes are less than the 3147 of a full numeric file. Only the soft limit is lowered, so
    // it can be raised again below.
    full.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // The setters still answer 0, since they only change RAM and queue the save. The failure shows
    // at the commit.
    ASSERT_EQ(dataserver_set_num(1, 8), 0);
    ASSERT_EQ(dataserver_set_num(2, 8), 0);
    EXPECT_EQ(dataserver_commit(), 255);
    // Lifted before the checks, so that the last part of the test can save again.
    setrlimit(RLIMIT_FSIZE, &old);
    s16_t v = 0;
    dataserver_get_num(1, &v);
    EXPECT_EQ(v, 7) << "the value kept, not the one that was lost";
    EXPECT_GT(dataserver_failed_saves(), failed);
    ASSERT_EQ(dataserver_load_num(FALSE), 0);
    dataserver_get_num(1, &v);
    EXPECT_EQ(v, 7);
    // With room again the next change is saved and acknowledged.
    ASSERT_EQ(dataserver_set_num(1, 9), 0);
    EXPECT_EQ(dataserver_commit(), 0);
    ASSERT_EQ(dataserver_load_num(FALSE), 0);
    dataserver_get_num(1, &v);
    EXPECT_EQ(v, 9);
}

// A flipped bit fails the checksum and the twin is taken; settings lost from both files are
// reported, a first start (no files) is not; a file of an older generation (no seal) loads.
TEST_F(DataserverTest, AFlippedBitIsCaughtAndLostSettingsReported) {
    ASSERT_EQ(dataserver_set_num_temp(1, 420), 0);
    ASSERT_EQ(dataserver_default_reset_save_num(), 0);
    const Bytes good = read("num.dat");
    Bytes flipped = good;
    // 420 is 0x01a4, and the flipped lowest bit makes it 0x01a5. The record stays well formed, so
    // only the checksum can tell.
    flipped[2] ^= 1;  // 420 would load as 421
    // Drops the 3 bytes of the seal and keeps all 786 records. Such a file counts as complete,
    // unlike cut, which has neither the seal nor all records.
    Bytes unsealed(good.begin(), good.end() - 3);
    Bytes cut(good.begin(), good.begin() + 100 * 4);
    // lost and the value are separate: two cut files still give 420 from their first records, but
    // the settings behind them are gone and must be reported. A first start uses the defaults and
    // reports nothing.
    const struct {
        const char* label;
        const Bytes* dat;
        const Bytes* bak;
        s16_t slot1;
        bool lost;
    } rows[] = {
        {"flipped .dat, good twin", &flipped, &good, 420, false},
        {"good .dat, flipped twin", &good, &flipped, 420, false},
        {"both flipped", &flipped, &flipped, -5, true},
        {"both cut at a record boundary", &cut, &cut, 420, true},
        {"older file without seal", &unsealed, &unsealed, 420, false},
        {"an older file alone", &unsealed, nullptr, 420, false},
        {"first start", nullptr, nullptr, -5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove(file("num.dat"));
        fs::remove(file("num.bak"));
        if (row.dat) {
            write("num.dat", *row.dat);
        }
        if (row.bak) {
            write("num.bak", *row.bak);
        }
        // Takes away what the row before has reported, so that the check below sees this start
        // alone.
        dataserver_take_lost_kinds();
        dataserver_start_kind(e_dataserver_num, [] {
            for (s16_t slot = 1; slot <= 786; slot++) {
                dataserver_set_num_temp(slot, -5);
            }
        });
        dataserver_wait_saves();
        s16_t v = 0;
        dataserver_get_num(1, &v);
        EXPECT_EQ(v, row.slot1);
        // Each kind has its own bit. The comparison is with the whole mask, so a report for
        // another kind would not pass as this one.
        EXPECT_EQ(dataserver_take_lost_kinds() == (1u << e_dataserver_num), row.lost);
        EXPECT_EQ(read("num.dat"), read("num.bak")) << "both whole again";
    }
}

}  // namespace
