// The event ring, its file on the card, and the events the item setters store in it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "rtc_if.h"
#include "threading_if.h"

namespace fs = std::filesystem;

namespace {

time_t fake_now() {
    return 1735693200; // 2025-01-01 01:00:00 UTC
}

// Stores event 13001 + n % 80 with n as its first parameter and a fixed time.
void store(int n) {
    // The weekday counts from Monday as 0, so 5 is the Saturday that 1 February 2025 was. With
    // both flags FALSE the event takes this time and not the clock's, which keeps stored records
    // the same from run to run.
    const date_time_t at = {{1, 2, 2025}, {3, 4, 5}, 5};
    // The modulo keeps the event id within 13001 to 13080 however large n grows, while the first
    // parameter carries n itself; that parameter is what identifies an event when the ring is read
    // back. A failing ASSERT here ends this helper but not the test that called it.
    ASSERT_EQ(eventlog_store_event(0, static_cast<T_Hmi_item_id>(e_event_power_on + n % 80), FALSE, FALSE,
                                   e_no_item, e_no_item, e_no_item, e_no_item, e_no_item,
                                   static_cast<s16_t>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, &at),
              0);
}

// Starts from -1, so a call that fails without writing its result cannot pass for an empty log.
// EXPECT is needed here because ASSERT works in void functions only.
s16_t count() {
    s16_t n = -1;
    EXPECT_EQ(eventlog_get_no_of_events(&n), 0);
    return n;
}

// First parameters of the events, newest first.
std::vector<int> newest_first() {
    // Walks k upwards from 0, the newest event, until eventlog_get_event refuses an index. The
    // length of the result is therefore the number of readable events, and an empty log gives an
    // empty vector.
    std::vector<int> out;
    const T_eventlog_event* e = nullptr;
    for (s16_t k = 0; eventlog_get_event(k, &e) == 0; k++) {
        out.push_back(e->parameter[0]);
    }
    return out;
}

// Both ends are included: range_down(499, 0) has 500 values, as many as the ring holds.
std::vector<int> range_down(int from, int to) {
    std::vector<int> out;
    for (int i = from; i >= to; i--) {
        out.push_back(i);
    }
    return out;
}

// Gives each test its own card in a temporary folder. The log itself lives in the process and
// outlasts a test, so SetUp has to load from the new card to drop what the test before left in
// RAM.
class EventlogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/eventlog.XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        // No pause between saves, so the many waits for the file do not slow the tests; the burst
        // test sets its own pause, and this line takes it back for the next test.
        eventlog_set_save_pause_ms(0);
        eventlog_set_links(nullptr);
        ASSERT_EQ(eventlog_load(), 0); // a fresh card: empty log
        // Loading from a card without a log also writes an empty one. Waiting for that save lets a
        // test read the file right away, as the first test does with file_indices.
        eventlog_wait_saves();
    }
    void TearDown() override {
        // Saves run in the background. They must be finished before the root is unset and deleted,
        // or one could still write while its folder goes away.
        eventlog_wait_saves();
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    fs::path file() const { return root / "media/mmcp3/eventlog/eventlog.dat"; }
    // A file that cannot be opened gives an empty vector, not an error.
    std::vector<u8_t> read_file() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces the whole file, so fewer bytes than before leave a shorter file. The stream is a
    // temporary that closes at the end of the statement; the bytes are in the file when the next
    // load reads it.
    void write_file(const std::vector<u8_t>& bytes) const {
        std::ofstream(file(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The indices in the file's first four bytes.
    std::pair<s16_t, s16_t> file_indices() const {
        const std::vector<u8_t> b = read_file();
        EXPECT_EQ(b.size(), sizeof(T_eventlog));
        // Low byte first. The cast back to 16 signed bits restores negative indices: FF FF is
        // 65535 as an int and becomes -1, the first index of an empty log.
        return {static_cast<s16_t>(b[0] | b[1] << 8), static_cast<s16_t>(b[2] | b[3] << 8)};
    }
    fs::path root;
};

TEST_F(EventlogTest, RingFillsWrapsAndReadsNewestFirst) {
    EXPECT_EQ(count(), 0);
    const T_eventlog_event* e = nullptr;
    // 77 is a marker that no expected result uses, so the rows below can tell an index left alone
    // by a refused call from one that was written.
    s16_t index = 77;
    EXPECT_EQ(eventlog_get_event(0, &e), 3);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(eventlog_get_index(-1, &index), 3);
    // Empty is first -1 and next 0. The -1 is needed because equal indices already mean a full
    // ring, as the check after event 500 shows.
    EXPECT_EQ(file_indices(), std::make_pair(s16_t{-1}, s16_t{0}));

    store(0);
    // The count comes from RAM, but the indices below come from the file, so the save has to be
    // finished first.
    eventlog_wait_saves();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(file_indices(), std::make_pair(s16_t{0}, s16_t{1}));
    for (int n = 1; n < 500; n++) {
        store(n);
    }
    EXPECT_EQ(count(), 500);
    EXPECT_EQ(newest_first(), range_down(499, 0));
    // Event 500 is the 501st. It goes into slot 0 over event 0, so the oldest is now in slot 1 and
    // the next write goes there too: both indices are 1 and the ring is full.
    store(500); // the oldest goes
    eventlog_wait_saves();
    EXPECT_EQ(count(), 500);
    EXPECT_EQ(file_indices(), std::make_pair(s16_t{1}, s16_t{1}));
    // After 1237 events the newest, 1236, sits in slot 1236 % 500 = 236 and the oldest, 737, in
    // slot 237.
    for (int n = 501; n < 1237; n++) {
        store(n);
    }
    EXPECT_EQ(count(), 500);
    EXPECT_EQ(newest_first(), range_down(1236, 737));
    // Counting back from slot 236, k = 236 reaches slot 0, k = 237 wraps to slot 499 and k = 499
    // ends at the oldest in slot 237. An index of 500 or a negative one down to the smallest s16_t
    // returns 3 and leaves the output at 77.
    const struct {
        s16_t k;
        err_code_t rc;
        s16_t index;
    } rows[] = {{0, 0, 236},  {236, 0, 0}, {237, 0, 499},  {499, 0, 237},
                {500, 3, 77}, {-1, 3, 77}, {-32768, 3, 77}};
    for (const auto& row : rows) {
        index = 77;
        EXPECT_EQ(eventlog_get_index(row.k, &index), row.rc) << row.k;
        EXPECT_EQ(index, row.index) << row.k;
    }

    // A restart reads the same events in the same order.
    eventlog_wait_saves();
    ASSERT_EQ(eventlog_load(), 0);
    EXPECT_EQ(newest_first(), range_down(1236, 737));
    // A reset reaches the file as well as RAM, so a restart after it finds the log empty.
    eventlog_reset();
    eventlog_wait_saves();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(file_indices(), std::make_pair(s16_t{-1}, s16_t{0}));
}

TEST_F(EventlogTest, RecordLayoutAndSessionData) {
    // rtc_main takes the fake time over into the clock. The source can be removed straight
    // afterwards, since the events below use the time taken here.
    rtc_set_time_source(fake_now);
    rtc_main(); // 01.01.2025 01:00:00 local (no offsets: UTC), a Wednesday
    rtc_set_time_source(nullptr);
    eventlog_set_links(nullptr);
    // The callbacks answer with the session type, the user and the remote user, in that order. For
    // session 2 they give 2, 7207 and 10502, three different values, so a mix-up between the
    // fields would show.
    static const T_eventlog_links c_sessions = {
        [](s16_t s) -> s32_t { return s == 2 ? 2 : 0; }, [](s16_t s) -> s32_t { return 7205 + s; },
        [](s16_t s) -> T_Hmi_item_id { return static_cast<T_Hmi_item_id>(10500 + s); }};
    eventlog_set_links(&c_sessions);
    const date_time_t given = {{24, 12, 2024}, {18, 30, 15}, 1};
    // All rows store for session 2; the session_data flag alone decides whether the callbacks are
    // used or the defaults 4, 7117 and 10589. The current_time flag decides between the clock and
    // the given time. In the last row the item itself is stored under another id.
    const struct {
        const char* label;
        boolean_t current_time, session_data;
        T_Hmi_item_id item_1;
        // expected
        u16_t d, h;
        T_Hmi_item_id stored_item_1;
        s32_t session_type, user;
        T_Hmi_item_id remote;
    } rows[] = {
        {"given time, no session", FALSE, FALSE, e_num_ph_setpoint, 24, 18, e_num_ph_setpoint, 4, 7117,
         10589},
        {"current time, session 2", TRUE, TRUE, e_num_ph_setpoint, 1, 1, e_num_ph_setpoint, 2, 7207, 10502},
        {"start delay as its message", FALSE, TRUE, e_num_al_delay_time, 24, 18, e_msg_al_delay, 2, 7207,
         10502},
    };
    for (const auto& row : rows) {
        // The values differ from each other so that swapped fields are noticed. -5 checks the sign
        // of a parameter, and 0x80000001 checks that the top bit of a 32 bit field survives.
        ASSERT_EQ(eventlog_store_event(2, e_event_alarm_start, row.current_time, row.session_data, row.item_1,
                                       3001, 3002, 3003, e_no_item, -5, 6, 7, 8, 9, 0x80000001u, 2, 3, 4, 5,
                                       &given),
                  0)
            << row.label;
        eventlog_wait_saves();
        // The record as the file holds it: the newest event sits just before next_event.
        const std::vector<u8_t> b = read_file();
        const auto [first, next] = file_indices();
        (void)first;
        // The file is two 16 bit indices followed by 500 records of 76 bytes, 38004 bytes in all.
        // Adding 499 before the modulo steps back one slot without going negative: next 3 gives
        // slot 2 at byte 156, and next 0 would give slot 499.
        const u8_t* r = b.data() + 4 + 76 * ((next + 499) % 500);
        auto u16 = [r](int off) { return static_cast<u16_t>(r[off] | r[off + 1] << 8); };
        // The top byte is made unsigned before its shift; as a plain int, a byte of 0x80 or more
        // would be shifted into the sign bit.
        auto u32 = [r](int off) {
            return static_cast<u32_t>(r[off] | r[off + 1] << 8 | r[off + 2] << 16 |
                                      static_cast<u32_t>(r[off + 3]) << 24);
        };
        EXPECT_EQ(u16(0), 0) << row.label;
        EXPECT_EQ(u16(2), 0xAA55) << row.label;
        EXPECT_EQ(u32(4), 13004u) << row.label;
        EXPECT_EQ(u16(8), row.d) << row.label;
        EXPECT_EQ(u16(14), row.h) << row.label;
        // The clock stands on a Wednesday, which is 2, and the given 24 December 2024 is a
        // Tuesday, which is 1.
        EXPECT_EQ(u16(20), row.current_time ? 2 : 1) << row.label; // weekday, Monday 0
        EXPECT_EQ(static_cast<s16_t>(u16(22)), row.stored_item_1) << row.label;
        EXPECT_EQ(u16(24), 3001) << row.label;
        EXPECT_EQ(static_cast<s16_t>(u16(30)), e_no_item) << row.label;
        EXPECT_EQ(static_cast<s16_t>(u16(32)), -5) << row.label;
        EXPECT_EQ(u16(40), 9) << row.label;
        EXPECT_EQ(u16(42), 0) << row.label; // padding
        EXPECT_EQ(u32(44), 0x80000001u) << row.label;
        EXPECT_EQ(u32(60), 5u) << row.label;
        EXPECT_EQ(static_cast<s32_t>(u32(64)), row.user) << row.label;
        EXPECT_EQ(static_cast<s16_t>(u16(68)), row.remote) << row.label;
        EXPECT_EQ(u16(70), 0) << row.label; // padding
        EXPECT_EQ(static_cast<s32_t>(u32(72)), row.session_type) << row.label;
    }
    // Without the current time flag a time must be given. A null pointer is refused with 3 and
    // stores nothing, so the count stays at the three rows above.
    EXPECT_EQ(eventlog_store_event(0, e_event_power_on, FALSE, FALSE, e_no_item, e_no_item, e_no_item,
                                   e_no_item, e_no_item, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr),
              3);
    EXPECT_EQ(count(), 3);
    eventlog_set_links(nullptr);
}

TEST_F(EventlogTest, LoadingTheFile) {
    for (int n = 0; n < 3; n++) {
        store(n);
    }
    eventlog_wait_saves();
    const std::vector<u8_t> good = read_file();
    // Copies the good file and changes just its first four bytes, so a row with a bad index
    // differs from a loadable file in nothing else. For example, first -2 is written as FE FF.
    auto with_indices = [&](s16_t first, s16_t next) {
        std::vector<u8_t> b = good;
        b[0] = static_cast<u8_t>(first);
        b[1] = static_cast<u8_t>(static_cast<u16_t>(first) >> 8);
        b[2] = static_cast<u8_t>(next);
        b[3] = static_cast<u8_t>(static_cast<u16_t>(next) >> 8);
        return b;
    };
    std::vector<u8_t> longer = good;
    longer.insert(longer.end(), 10, 0xEE);
    // A usable file has at least 38004 bytes, a next index below 500 and a first index from -1 to
    // 499; the bad rows sit just outside these limits. An empty events list means the load must
    // end with an empty log.
    const struct {
        const char* label;
        bool present;
        std::vector<u8_t> bytes;
        std::vector<int> events;
    } rows[] = {
        {"whole file", true, good, {2, 1, 0}},
        {"longer file: its first 38004 bytes", true, longer, {2, 1, 0}},
        {"missing", false, {}, {}},
        {"one byte short", true, std::vector<u8_t>(good.begin(), good.end() - 1), {}},
        {"next index 500", true, with_indices(0, 500), {}},
        {"first index -2", true, with_indices(-2, 3), {}},
        {"first index 500", true, with_indices(500, 3), {}},
    };
    for (const auto& row : rows) {
        store(99); // what RAM held before must not survive the load
        eventlog_wait_saves();
        if (row.present) {
            write_file(row.bytes);
        } else {
            fs::remove(file());
        }
        // An unusable or missing file is no error for the caller: the load still returns 0 and the
        // log starts empty.
        ASSERT_EQ(eventlog_load(), 0) << row.label;
        EXPECT_EQ(newest_first(), row.events) << row.label;
        eventlog_wait_saves();
        // A log that could not be used is replaced by an empty one at once.
        if (row.events.empty()) {
            EXPECT_EQ(file_indices(), std::make_pair(s16_t{-1}, s16_t{0})) << row.label;
        }
    }
}

TEST_F(EventlogTest, FreshCardGetsTheFolderAndAFullBurstEndsInTheFile) {
    // SetUp has already made this folder through its load. Removing it shows that a load creates
    // the folder as well as the file.
    fs::remove_all(root / "media/mmcp3/eventlog");
    ASSERT_EQ(eventlog_load(), 0);
    eventlog_wait_saves();
    EXPECT_EQ(fs::file_size(file()), sizeof(T_eventlog));
    eventlog_set_save_pause_ms(100); // as on the board: the burst must not wait for it
    for (int n = 0; n < 600; n++) {
        store(n);
    }
    eventlog_wait_saves();
    ASSERT_EQ(eventlog_load(), 0);
    // Of 600 events the ring keeps the last 500, 100 to 599. Reading them after a new load shows
    // that the end of the burst reached the file and not just RAM.
    EXPECT_EQ(newest_first(), range_down(599, 100));
    EXPECT_FALSE(fs::exists(root / "media/mmcp3/eventlog/eventlog_tmp.dat"));
}

// A save that dies while it writes (here: at a file size limit, SIGXFSZ) leaves the log
// as the previous save wrote it.
TEST_F(EventlogTest, SaveKilledMidwayLeavesThePreviousRing) {
    for (int n = 0; n < 10; n++) {
        store(n);
    }
    // The parent must have no save under way when it forks: the child inherits the memory but just
    // the forking thread, so a save running in another thread would stop halfway there.
    eventlog_wait_saves();
    const std::vector<u8_t> before = read_file();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The log needs 38004 bytes, so a limit of 20000 is hit in the middle of the write. The
        // default action of SIGXFSZ also dumps core, which the zero core limit prevents.
        struct rlimit limit = {20000, 20000}, no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        setrlimit(RLIMIT_FSIZE, &limit);
        store(10);
        // Keeps the child alive until its background save has run into the limit.
        eventlog_wait_saves();
        // Reached when the save survives, and then the WIFSIGNALED check in the parent fails.
        // _exit leaves without running the rest of the test program a second time.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was meant to die";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read_file(), before);
    ASSERT_EQ(eventlog_load(), 0);
    // Event 10 existed in the child's memory alone, so the parent's log ends at 9.
    EXPECT_EQ(newest_first(), range_down(9, 0));
}

// The changes come from a web session: the events name it as the session model knows it.
TEST_F(EventlogTest, ChangedNumbersAndOptionsAreStored) {
    eventlog_init(); // its start subscribes the log to the settings
    Hmi_Num_init(); // a fresh card: the defaults
    Hmi_Enum_init();
    dataserver_wait_saves();
    Hmi_Session_init();
    Hmi_Session_set_model_wait_ms(1);
    {
        threading_guard hold; // the start waits for the device model with the lock released
        ASSERT_EQ(Hmi_Session_start(1, e_session_wan, "198.51.100.4"), 0);
    }
    ASSERT_EQ(Hmi_Session_set_remote_username_id(1, e_text_remote_user_2), 0);
    E_Hmi_Enum_value_id user = e_enum_val_null;
    ASSERT_EQ(Hmi_Session_get_user(1, &user), 0);
    // Drops whatever the set-up above has logged, so the count of 2 further down comes from the
    // setters below.
    eventlog_reset();
    s16_t old_value = 0;
    u16_t decimals = 0;
    ASSERT_EQ(Hmi_Num_get_value(e_num_ph_setpoint, &old_value, &decimals), 0);
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Num_set_value(1, e_num_ph_setpoint, static_cast<s16_t>(old_value + 10), &popup), 0);
    ASSERT_EQ(Hmi_Enum_set_value_id(1, e_enum_summer_time, e_enum_val_manual), 0);
    // Sets the value the item already has. The call succeeds but must not add an event.
    ASSERT_EQ(Hmi_Num_set_value(1, e_num_ph_setpoint, static_cast<s16_t>(old_value + 10), &popup),
              0); // unchanged
    b32_t user_choice = 0;
    ASSERT_EQ(Hmi_Enum_get_value_bitfield(e_enum_user_1, &user_choice), 0);
    // The shift selects a different option, so the value does change; the event is left out
    // because of the kind of item, not because nothing happened.
    ASSERT_EQ(Hmi_Enum_set_value_bitfield(1, e_enum_user_1, user_choice << 1, &popup), 0); // no setting
    ASSERT_EQ(count(), 2);
    const T_eventlog_event* e = nullptr;
    // Index 1 is the older of the two events, the changed number; index 0 is the option changed
    // after it.
    ASSERT_EQ(eventlog_get_event(1, &e), 0);
    EXPECT_EQ(e->event_id, e_event_num_modified);
    EXPECT_EQ(e->item_id[0], e_num_ph_setpoint);
    EXPECT_EQ(e->item_id[1], e_no_item);
    // The new value comes first and the old one second. A changed option follows the same order in
    // its bitfields and leaves the parameters at 0.
    EXPECT_EQ(e->parameter[0], old_value + 10);
    EXPECT_EQ(e->parameter[1], old_value);
    EXPECT_EQ(e->session_type, e_session_wan);
    EXPECT_EQ(e->remote_user_id, e_text_remote_user_2);
    EXPECT_EQ(e->user_id, user);
    ASSERT_EQ(eventlog_get_event(0, &e), 0);
    EXPECT_EQ(e->session_type, e_session_wan);
    EXPECT_EQ(e->event_id, e_event_enum_modified);
    EXPECT_EQ(e->item_id[0], e_enum_summer_time);
    EXPECT_EQ(e->bitfield[0], 2u); // manual
    EXPECT_EQ(e->bitfield[1], 1u); // auto, the default
    EXPECT_EQ(e->parameter[0], 0);
    Hmi_Session_terminate(1);
    // The fixture does not restore this wait, so the test sets it back itself.
    Hmi_Session_set_model_wait_ms(0);
}

} // namespace
