// The daily graph pictures and their export against the real item store, session model, clock
// and the board root's stand-ins: the mount program's stand-in keeps the root's mount table, the
// root's media/usb folder is the stick, and dev/fb0 a plain file holding a screen.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "iop_data_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "dataserver_if.h"
#include "graph_if.h"
#include "pdf_if.h"
#include "rtc_if.h"
#include "threading_if.h"
#include "usb_if.h"

namespace fs = std::filesystem;

namespace {

// The time the fake clock reports. A new value reaches the program when rtc_main runs, so tests
// change it through set_clock.
time_t s_now = 0;
time_t fake_now() {
    return s_now;
}
// A UTC timestamp of a date and hour (the fake clock's base).
time_t at(int y, int m, int d, int h) {
    // struct tm counts years from 1900 and months from 0, so December 2026 is 126 and 11. timegm
    // reads the fields as UTC, which keeps the result free of the time zone of the machine.
    struct tm t {};
    t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = h;
    return timegm(&t);
}

// Returns what the command prints to standard output. Its exit status is ignored and a failed
// start gives an empty string, so a missing tool shows up as an expected text not found.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        pclose(f);
    }
    return out;
}

// Sorted, because a directory is listed in no fixed order and the tests compare whole lists. Only
// file names are returned, without the folder.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds a complete board root for each test and starts the real modules on it, with session 1 as
// the user who exports. The lock is held through the set-up, and tests take it for their own calls
// into the modules.
class GraphLink : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/graph-link.XXXXXX";
        root = mkdtemp(tmpl);
        const std::string cmd =
            std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        fs::create_directories(root / "media/mmcp3/graph");
        s_now = at(2026, 12, 19, 10);
        Hmi_Session_set_links(nullptr);
        threading_guard hold;
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Date_init();
        Hmi_Text_init();
        iop_data_subscribe(); // the I/O data publishes the serial number the documents name
        // The fake source has to be in place before rtc_main, so that the first time the modules
        // see is 19 December 2026, 10:00, and not the time of the machine.
        rtc_set_time_source(fake_now);
        rtc_load_offsets();
        rtc_main();
        Hmi_Graph_init();
        Hmi_Session_init();
        Hmi_Session_set_model_wait_ms(1);
        ASSERT_EQ(Hmi_Session_start(1, e_session_lan, "192.0.2.7"), e_err_ok);
    }
    void TearDown() override {
        // Workers write into the root and may still serve the session, so they finish before the
        // session ends and the folder is deleted. The wait takes no lock itself and is called with
        // none held.
        wait_workers();
        {
            threading_guard hold;
            Hmi_Session_terminate(1);
        }
        Hmi_Session_set_model_wait_ms(0);
        rtc_set_time_source(nullptr);
        dataserver_wait_saves();
        fs::remove_all(root);
    }
    // Setting s_now alone would change nothing the modules see; rtc_main carries the new time into
    // the clock.
    void set_clock(time_t t) {
        s_now = t;
        rtc_main();
    }
    // Polls for up to 600 times 10 ms, about six seconds, and then fails instead of hanging. The
    // ASSERT leaves just this helper, so TearDown still cleans up after a failure.
    void wait_workers() {
        for (int i = 0; i < 600 && graph_workers_running(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(graph_workers_running());
    }
    void picture(const std::string& name) {
        // 720 by 420 pixels at three bytes each, all with the value 200: a plain grey picture that
        // compresses to very little.
        std::vector<u8_t> rgb(3 * 720 * 420, 200);
        ASSERT_EQ(write_8RGB_to_png(rgb.data(), 720, 420, (root / "media/mmcp3/graph" / name).c_str()),
                  e_err_ok);
    }
    // A picture that does not compress: its document outgrows the stick.
    void noisy_picture(const std::string& name) {
        std::vector<u8_t> rgb(3 * 720 * 420);
        u32_t x = 12345;
        // A fixed start value makes the noise the same in every run. The top byte is used because
        // the low bits of such a generator repeat after a few steps. The multiplication wraps at
        // 32 bits, which is well defined for the unsigned type.
        for (u8_t& b : rgb)
            b = static_cast<u8_t>((x = x * 1103515245u + 12345u) >> 24);
        ASSERT_EQ(write_8RGB_to_png(rgb.data(), 720, 420, (root / "media/mmcp3/graph" / name).c_str()),
                  e_err_ok);
    }
    void plug_stick() {
        std::ofstream(root / "dev/sda1").flush();
        ASSERT_TRUE(usb_mount());
    }
    // Sets the range through the item store, where the export reads it, and takes the lock itself,
    // so it is called without the lock held.
    void set_range(date_t start, date_t end) {
        threading_guard hold;
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Date_set_value(0, e_date_graph_export_start, &start, &popup), e_err_ok);
        ASSERT_EQ(Hmi_Date_set_value(0, e_date_graph_export_end, &end, &popup), e_err_ok);
    }
    void set_device(const c8_t* name, const c8_t* serial) {
        threading_guard hold;
        T_Hmi_item popup{};
        ASSERT_EQ(Hmi_Text_set_value(0, e_text_pc_name, name, &popup), e_err_ok);
        ASSERT_EQ(Hmi_Text_set_value(0, e_text_serial_no_complete, serial, &popup), e_err_ok);
    }
    // The pop-up the session's next poll shows, e_no_item when none.
    T_Hmi_item_id popup_shown(s16_t session) {
        threading_guard hold;
        T_Hmi_request r{};
        Hmi_Session_check_for_request(session, &r);
        // The type is checked first because the id of another kind of request is not a pop-up.
        // Both branches are given the same type for the conditional.
        return r.menu.type == e_item_type_popup_menu ? r.menu.id : T_Hmi_item_id{e_no_item};
    }
    // The descriptor starts zeroed, so an item that cannot be read gives day 0, which matches none
    // of the expected dates.
    date_t date_of(T_Hmi_item_id id) {
        T_Hmi_Date_descriptor d{};
        Hmi_Date_get_descriptor(id, &d);
        return d.value;
    }
    fs::path root;
};

TEST_F(GraphLink, HousekeepingKeepsThreeWeeksAndTheRangeFollowsThePictures) {
    // 21 days before 22 March 2024 is 1 March, so the pictures of that day are the oldest that
    // stay. 29 February, which exists in this leap year, is 22 days back and goes.
    set_clock(at(2024, 3, 22, 12));
    for (const c8_t* n : {"240229_01.png", "240301_00.png", "240301_01.png", "240322_00.png"})
        picture(n);
    std::ofstream(root / "media/mmcp3/graph/240301-240322_x_y.pdf").flush();
    threading_guard hold;
    EXPECT_EQ(delete_old_files(GRAPH_KEEP_DAYS), e_err_ok);
    EXPECT_EQ(delete_all_pdfs(), e_err_ok);
    EXPECT_EQ(names_in(root / "media/mmcp3/graph"),
              (std::vector<std::string>{"240301_00.png", "240301_01.png", "240322_00.png"}));

    // The range is taken from the picture names: the first and last day present, here the 1st and
    // the 22nd.
    EXPECT_EQ(set_export_dates_from_available_files(), e_err_ok);
    EXPECT_EQ(date_of(e_date_graph_export_start).d, 1);
    EXPECT_EQ(date_of(e_date_graph_export_start).m, 3);
    EXPECT_EQ(date_of(e_date_graph_export_end).d, 22);
    // Both ends of a range count, so the same day twice gives all pictures of that day. The paths
    // come without the test's root in front, as the board itself would name them.
    EXPECT_EQ(
        create_filename_list_for_time_range({1, 3, 2024}, {1, 3, 2024}),
        (std::vector<std::string>{"/media/mmcp3/graph/240301_00.png", "/media/mmcp3/graph/240301_01.png"}));

    fs::remove_all(root / "media/mmcp3/graph");
    fs::create_directories(root / "media/mmcp3/graph");
    // Without pictures the call reports a failure but still sets both dates, to the 22nd that the
    // clock shows, so the old start of the 1st does not linger.
    EXPECT_EQ(set_export_dates_from_available_files(), e_err_failure);
    EXPECT_EQ(date_of(e_date_graph_export_start).d, 22);
    EXPECT_EQ(date_of(e_date_graph_export_end).d, 22);
}

TEST_F(GraphLink, DocumentNameCarriesRangeDeviceAndSerial) {
    struct Case {
        const c8_t *device, *serial, *expected;
    };
    // Each character unfit for a file name becomes one underscore, while spaces stay. In the third
    // row the closing bracket and the question mark give two underscores and the separator before
    // the serial number a third.
    const Case cases[] = {
        {"Pool 1", "ABC123", "/media/mmcp3/graph/240301-240321_Pool 1_ABC123.pdf"},
        {"A/B", "ABC123", "/media/mmcp3/graph/240301-240321_A_B_ABC123.pdf"},
        {"Hall: <big>?", "ABC123", "/media/mmcp3/graph/240301-240321_Hall_ _big___ABC123.pdf"},
        {"Pool & Spa;", "ABC123", "/media/mmcp3/graph/240301-240321_Pool _ Spa__ABC123.pdf"},
    };
    for (const Case& c : cases) {
        set_device(c.device, c.serial);
        // set_device takes the lock itself, so the guard comes after it and ends with each round.
        threading_guard hold;
        EXPECT_EQ(get_pdf_filename({1, 3, 2024}, {21, 3, 2024}), c.expected) << c.device;
    }
}

TEST_F(GraphLink, RangesGiveTheirPicturesAtMostAHundred) {
    // 28 days with four pictures each make 112, and the four of 1 March bring the total to 116,
    // which is 16 above the limit.
    for (int day = 1; day <= 28; day++) {
        for (int i = 0; i < 4; i++) {
            c8_t name[32];
            std::snprintf(name, sizeof name, "2402%02d_%02d.png", day, i);
            picture(name);
        }
    }
    for (int i = 0; i < 4; i++)
        picture("240301_0" + std::to_string(i) + ".png");
    // 116 pictures: the oldest 100 in 50 pages.
    EXPECT_EQ(create_pdf_for_time_range("/media/mmcp3/graph/all.pdf", {1, 2, 2024}, {31, 3, 2024}), e_err_ok);
    // Two pictures share a page, so 100 pictures give 50 pages. The blanks in the searched text
    // are those pdfinfo prints to align its columns.
    EXPECT_NE(run("pdfinfo " + (root / "media/mmcp3/graph/all.pdf").string()).find("Pages:           50"),
              std::string::npos);
    // A start after the end is refused as a range error before any file is made.
    EXPECT_EQ(create_pdf_for_time_range("/media/mmcp3/graph/none.pdf", {5, 3, 2024}, {1, 3, 2024}),
              e_err_range);
    EXPECT_FALSE(fs::exists(root / "media/mmcp3/graph/none.pdf"));
}

TEST_F(GraphLink, DownloadExportHandsTheDocumentToTheSession) {
    picture("261217_00.png");
    picture("261218_00.png");
    picture("261218_01.png");
    set_device("Pool 1", "ABC123");
    set_range({17, 12, 2026}, {18, 12, 2026});
    {
        // The scope gives the lock back before the wait, so the test does not hold it while the
        // worker builds the document.
        threading_guard hold;
        EXPECT_EQ(graph_create_pdf(1), e_err_ok);
    }
    wait_workers();
    string_100_t name = "";
    {
        threading_guard hold;
        ASSERT_EQ(Hmi_Session_get_download_filename(1, name), e_err_ok);
    }
    EXPECT_STREQ(name, "/media/mmcp3/graph/261217-261218_Pool 1_ABC123.pdf");
    // The session holds the path as the board sees it, so the root is put in front. The quotes are
    // needed because the device name puts a space into the file name, and the final dash makes
    // pdftotext print instead of writing a file.
    const std::string text = run("pdftotext '" + root.string() + name + "' -");
    EXPECT_NE(text.find("17.12.2026"), std::string::npos) << text;
    EXPECT_NE(text.find("18.12.2026"), std::string::npos) << text;
}

TEST_F(GraphLink, UsbExportWritesTheStickAndLeavesNoCopyBehind) {
    picture("261218_00.png");
    picture("261218_01.png");
    set_device("Pool 1", "ABC123");
    set_range({18, 12, 2026}, {18, 12, 2026});
    // No stick: said, nothing started.
    ASSERT_FALSE(usb_is_mounted());
    {
        threading_guard hold;
        // The missing stick is noticed in the call itself, which returns a failure and leaves the
        // pop-up for the session's next poll.
        EXPECT_EQ(graph_create_pdf_and_copy_to_usb(1), e_err_failure);
    }
    EXPECT_EQ(popup_shown(1), e_popup_no_usb_stick);

    // Another mount point that merely begins alike is no stick.
    std::ofstream(root / "var/run/mounts") << root.string() << "/dev/sdb1 on " << root.string()
                                          << "/media/usb2 type vfat (rw)\n";
    EXPECT_FALSE(usb_is_mounted());
    plug_stick();
    const std::string calls = run("cat " + (root / "var/log/calls.log").string());
    EXPECT_NE(calls.find("mount\t" + (root / "dev/sda1").string() + "\t" + (root / "media/usb").string()),
              std::string::npos)
        << calls;
    {
        threading_guard hold;
        EXPECT_EQ(graph_create_pdf_and_copy_to_usb(1), e_err_ok);
    }
    wait_workers();
    const fs::path on_stick = root / "media/usb/graph/261218-261218_Pool 1_ABC123.pdf";
    ASSERT_TRUE(fs::exists(on_stick));
    EXPECT_NE(run("pdfinfo '" + on_stick.string() + "'").find("Pages:           1"), std::string::npos);
    // The document must be alone in the folder, so a temporary file left by the copy would be
    // noticed.
    EXPECT_EQ(names_in(root / "media/usb/graph"), (std::vector<std::string>{on_stick.filename()}));
    // The document is built on the card first and then copied. After the export just the pictures
    // may remain there.
    EXPECT_EQ(names_in(root / "media/mmcp3/graph"),
              (std::vector<std::string>{"261218_00.png", "261218_01.png"}));
}

// A stick that takes no more than a few kilobytes per file, as a full one does: the process
// exporting to it runs with a file-size limit (the write then fails with EFBIG).
TEST_F(GraphLink, FullStickKeepsTheOldDocumentAndSaysTheCopyFailed) {
    noisy_picture("261218_00.png");
    set_device("Pool 1", "ABC123");
    set_range({18, 12, 2026}, {18, 12, 2026});
    plug_stick();
    fs::create_directories(root / "media/usb/graph");
    const fs::path on_stick = root / "media/usb/graph/261218-261218_Pool 1_ABC123.pdf";
    // An older document under the same name as the new one: the copy has to replace it, and a copy
    // that fails must leave it as it was.
    std::ofstream(on_stick) << "the export of last week";
    // The limit comes after the document is built: only the copy meets it.
    {
        threading_guard hold;
        ASSERT_EQ(create_pdf_for_time_range("/media/mmcp3/graph/261218-261218_Pool 1_ABC123.pdf",
                                            {18, 12, 2026}, {18, 12, 2026}),
                  e_err_ok);
    }
    // Makes sure that the document is well above the 4096 byte limit set below. A smaller one
    // would fit, and the test would prove nothing.
    ASSERT_GT(fs::file_size(root / "media/mmcp3/graph/261218-261218_Pool 1_ABC123.pdf"), 8192u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored, a write beyond the limit returns an error instead of ending the
        // process, which is how a full stick looks to the copy.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Checks made in the child would not reach the parent's test result, so the outcome
        // travels as the exit code: 0 when the copy reported its failure.
        _exit(copy_pdf_to_usb("/media/mmcp3/graph/261218-261218_Pool 1_ABC123.pdf") == e_err_failure ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run("cat '" + on_stick.string() + "'"), "the export of last week");
    // The partial copy must be gone too, not just the old document intact.
    EXPECT_EQ(names_in(root / "media/usb/graph"), (std::vector<std::string>{on_stick.filename()}));

    // The whole export in such a process: its user is told.
    const pid_t exporter = fork();
    ASSERT_GE(exporter, 0);
    if (exporter == 0) {
        signal(SIGXFSZ, SIG_IGN);
        // This time the limit is in force from the start of the export and not for the copy alone.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        {
            threading_guard hold;
            graph_create_pdf_and_copy_to_usb(1);
        }
        for (int i = 0; i < 600 && graph_workers_running(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The pop-up has to be read in the child, as its session is a copy the parent cannot see.
        // _exit also skips TearDown, which would delete the root the parent still needs.
        _exit(popup_shown(1) == e_popup_error_copy_software ? 0 : 1);
    }
    ASSERT_EQ(waitpid(exporter, &status, 0), exporter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run("cat '" + on_stick.string() + "'"), "the export of last week");
}

TEST_F(GraphLink, SecondExportOfAKindIsRefusedWhileOneRuns) {
    for (int i = 0; i < 40; i++) {
        c8_t name[32];
        std::snprintf(name, sizeof name, "2612%02d_00.png", i % 18 + 1);
        picture(std::string(name).replace(7, 2, std::to_string(i % 2)));
    }
    set_range({1, 12, 2026}, {18, 12, 2026});
    // Held to the end of the test, across both export calls and the poll. It is released before
    // TearDown waits for the workers.
    threading_guard hold;
    EXPECT_EQ(graph_create_pdf(1), e_err_ok);
    // A quick worker may already be done, and then a second export would rightly be accepted; the
    // refusal is checked only while the first still runs.
    if (graph_workers_running()) {
        EXPECT_EQ(graph_create_pdf(1), e_err_failure);
        T_Hmi_request r{};
        // Polls directly because the guard is already held here, while popup_shown takes the lock
        // on its own.
        Hmi_Session_check_for_request(1, &r);
        EXPECT_EQ(r.menu.id, e_popup_blocked_by_other_user);
    }
}

// The store machine step by step on a screen file: a boot at 10:00 without yesterday's
// pictures captures them at the first step; with them nothing starts before the next day.
TEST_F(GraphLink, StoreMachineCapturesYesterdayOnceADay) {
    // A screen of 800 by 480 pixels with two bytes each, 768000 bytes, all with the same value.
    std::ofstream(root / "dev/fb0", std::ios::binary) << std::string(800 * 480 * 2, '\x1f');
    {
        threading_guard hold;
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_config_module, static_cast<E_Hmi_Enum_value_id>(7127)),
                  e_err_ok);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_graph_store_active, e_enum_val_active), e_err_ok);
        // State 1 differs from the states the machine sets for its pictures, so the last step can
        // show that the user's choice is put back.
        Hmi_Graph_Menu_set_graph_button_state(0, 1); // what the panel's user chose
        graph_reset_store_machine();
    }
    // One pass of the machine. The lock is held for the pass alone, so workers started by it can
    // go on between the steps.
    const auto step = [&] {
        threading_guard hold;
        graph_main();
    };
    // Each picture takes a draw and a store step. The third draw gives the panel back to its user,
    // and the sixth step ends in idle.
    const std::vector<E_graph_state> expected = {e_graph_state_draw, e_graph_state_store,
                                                 e_graph_state_draw, e_graph_state_store,
                                                 e_graph_state_draw, e_graph_state_idle};
    std::vector<E_graph_state> seen;
    std::vector<u16_t> buttons;
    std::vector<time_t> windows;
    for (size_t i = 0; i < expected.size(); i++) {
        step();
        seen.push_back(graph_get_state());
        T_graph_state panel{};
        Hmi_Graph_get_state(0, &panel);
        buttons.push_back(panel.button_state);
        windows.push_back(panel.start_time_t);
        // The picture is written by a worker. Waiting here keeps the next step from meeting a
        // capture that is still running, so the sequence is the same in each run.
        wait_workers();
    }
    EXPECT_EQ(seen, expected);
    // Both pictures show yesterday, from 23:59 of the day before.
    EXPECT_EQ(windows[1], rtc_bk5_timestamp_to_rrd_timestamp(at(2026, 12, 17, 23) + 59 * 60));
    EXPECT_EQ(windows[3], windows[1]);
    // The panel shows pH and chlorine, then redox and temperature, and is given back its own.
    EXPECT_EQ(buttons, (std::vector<u16_t>{1, 3, 3, 12, 12, 1}));
    EXPECT_EQ(names_in(root / "media/mmcp3/graph"),
              (std::vector<std::string>{"261218_00.png", "261218_01.png"}));
    // The capture also moves the end of the export range to the day just stored.
    EXPECT_EQ(date_of(e_date_graph_export_end).d, 18);

    // Later the same day and in the next day's first hour: nothing; from 01:00 the next capture.
    for (time_t t : {at(2026, 12, 19, 23), at(2026, 12, 20, 0)}) {
        set_clock(t);
        step();
        EXPECT_EQ(graph_get_state(), e_graph_state_idle);
    }
    set_clock(at(2026, 12, 20, 1));
    step();
    EXPECT_EQ(graph_get_state(), e_graph_state_draw);
    EXPECT_EQ(graph_get_current_graph_date().d, 19);

    // A boot in the hour after midnight without the pictures of the day before yesterday:
    // they are taken at once, and show that day, as their name says.
    fs::remove(root / "media/mmcp3/graph/261218_00.png");
    fs::remove(root / "media/mmcp3/graph/261218_01.png");
    set_clock(at(2026, 12, 20, 0) + 1800);
    {
        threading_guard hold;
        // The machine had begun the capture of the 19th above. The reset drops that and makes it
        // look at the card again, as after a boot.
        graph_reset_store_machine();
    }
    // The first step only enters the draw state and the second sets up the picture, so the window
    // is checked after two steps.
    step();
    step();
    EXPECT_EQ(graph_get_current_graph_date().d, 18);
    T_graph_state panel{};
    Hmi_Graph_get_state(0, &panel);
    EXPECT_EQ(panel.start_time_t, rtc_bk5_timestamp_to_rrd_timestamp(at(2026, 12, 17, 23) + 59 * 60));
    // Two of the six steps of a capture are done; these four finish it and end in idle.
    for (int i = 0; i < 4; i++) {
        step();
        wait_workers();
    }
    EXPECT_EQ(graph_get_state(), e_graph_state_idle);
    EXPECT_TRUE(fs::exists(root / "media/mmcp3/graph/261218_01.png"));

    // A boot with yesterday's pictures present starts nothing.
    set_clock(at(2026, 12, 19, 10));
    {
        threading_guard hold;
        graph_reset_store_machine();
    }
    step();
    EXPECT_EQ(graph_get_state(), e_graph_state_idle);
}

TEST_F(GraphLink, DeviceRowFollowsTheControllerModel) {
    struct Case {
        int module;
        T_Hmi_item_id row;
    };
    // No ident chip: no row holds, the first stands in.
    for (const Case& c : {Case{7127, e_graph_menu_vr3t_combined}, Case{7125, e_graph_menu_vr2t_combined},
                          Case{7123, e_graph_menu_bk_cl_combined}}) {
        threading_guard hold;
        ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_config_module, static_cast<E_Hmi_Enum_value_id>(c.module)),
                  e_err_ok);
        // Starts as no item, so a call that returns ok without writing a row would fail the
        // comparison.
        T_Hmi_item_id row = e_no_item;
        EXPECT_EQ(graph_get_graph_menu_id(&row), e_err_ok);
        EXPECT_EQ(row, c.row) << c.module;
    }
    threading_guard hold;
    // The last round left the module at 7123. The menu lookup still answers with its first row as
    // a substitute, but drawing needs a row that really applies and fails.
    EXPECT_EQ(graph_draw(0), e_err_failure); // 7123: no row, no picture
}

// Needs no fixture: the table is constant and the name is made from the arguments alone.
TEST(GraphTable, RowsCarryTheirPictures) {
    // The combined menus in order; a three-curve menu shows redox and temperature second.
    for (size_t i = 0; i < 7; i++)
        EXPECT_EQ(c_graph_table[i].id, e_graph_menu_bk_cl_combined + static_cast<T_Hmi_item_id>(i));
    // Each bit of a state is one curve. 12 is 8 + 4, the redox and temperature pair; row 3 has
    // just the 4 in its second picture, and the third entry of row 6 has no curve at all.
    EXPECT_EQ(c_graph_table[3].button_state[1], 4);
    EXPECT_EQ(c_graph_table[5].button_state[1], 12);
    EXPECT_EQ(c_graph_table[6].button_state[2], 0);
    // Year, month and day take two digits each, so the names sort by date; the picture number
    // follows, also padded to two digits.
    EXPECT_EQ(graph_create_filename({5, 3, 2024}, 1), "/media/mmcp3/graph/240305_01.png");
}

} // namespace
