// The I/O message set and the I/O controller data without a link: messages go to a
// recorder, answers are fed to iop_rx, and every I/O cycle is one iop_main call.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "iocsim_peer.h"
#include "iop_data_if.h"
#include "iop_if.h"
#include "modules_if.h"
#include "threading_if.h"

namespace {

using Bytes = std::vector<u8_t>;
using Msg = std::array<s16_t, 5>;

// Payloads in the order they were sent. Tests clear it just before the calls they check, so
// whatever is left belongs to those calls alone.
std::vector<Bytes> s_sent;

// The array parameter is really a pointer, so the length has to come from IOP_MSG_SIZE. The bytes
// are copied here, and the sender's buffer need not outlive the call.
void record(const u8_t payload[IOP_MSG_SIZE]) {
    s_sent.emplace_back(payload, payload + IOP_MSG_SIZE);
}

// Decodes the recorded payloads into comparable arrays of type, id, op, param and value.
// SettersEncodeTheirMessages compares raw bytes instead, so the byte layout is checked without
// relying on the decoder.
std::vector<Msg> sent_msgs() {
    std::vector<Msg> out;
    for (const Bytes& b : s_sent) {
        const T_iop_msg m = iop_msg_decode(b.data());
        out.push_back({m.type, m.id, m.op, m.param, m.value});
    }
    return out;
}

// Plays the I/O controller: the five words are encoded and handed to iop_rx, so an answer takes
// the same way in as a received payload.
void feed(s16_t type, s16_t id, s16_t op, s16_t param, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, op, param, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

void feed_status(s16_t type, s16_t id, s16_t param, s16_t value) {
    feed(type, id, e_op_status, param, value);
}

// Scan counters at namespace scope, so that callbacks without captures can reach them. SetUp
// zeroes both.
int s_a_scans = 0;
int s_d_scans = 0;
s16_t s_a_seen_at_scan = 0; // analogue 0's value when the callback ran

// Fixture with two lifetimes: the test root and the enumeration setup last for the whole suite,
// while hooks, callbacks and the I/O state start afresh for each test. Data server texts are not
// reset in SetUp, so a test that reads one first writes a known value or relies on its own earlier
// steps.
class Iop : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
    }
    // Saves are waited for before the root goes, since one still running would lose the directory
    // it works in.
    static void TearDownTestSuite() {
        dataserver_wait_saves();
        delete root_;
    }
    // The order counts. The recorder goes in first and old callbacks come out before
    // iop_init_master, which sends its data requests at once. Clearing s_sent comes after it, so
    // that those requests do not show up in a test's own messages.
    void SetUp() override {
        iop_set_tx_hook(record);
        iop_a_in_register_callback(nullptr);
        iop_d_in_register_callback(nullptr);
        iop_data_set_time_hook(nullptr);
        iop_init_master();
        s_sent.clear();
        s_a_scans = s_d_scans = 0;
    }
    void TearDown() override { iop_set_tx_hook(nullptr); }
    // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite.
    static T_test_root* root_;
};
T_test_root* Iop::root_;

// A message is five signed 16-bit words, low byte first: type, id, op, param, value. So a rate of
// 500, which is 0x01F4, ends in F4 01, and -2 ends in FE FF. Multi-message setters must also keep
// the order of their params.
TEST_F(Iop, SettersEncodeTheirMessages) {
    struct Row {
        const char* what;
        // Held as a function so that the setter runs inside the loop, after s_sent was cleared,
        // and not while the table is built.
        std::function<void()> call;
        std::vector<Bytes> bytes;
    };
    // main_mode is left at zero in both dosing records; the setter supplies it, 8 for cycle dosing
    // and 9 for pulse dosing in the messages below.
    T_iop_d_out cycle{};
    cycle.id = 2;
    cycle.sub_mode = e_val_mode_continuous;
    cycle.cycle_time = 60;
    cycle.dos_rate = 500;
    cycle.activation = e_val_activate_now;
    T_iop_d_out pulse{};
    pulse.id = 0;
    pulse.sub_mode = e_val_mode_continuous;
    pulse.pulse_length = 200;
    pulse.max_pulse_rate = 180;
    pulse.dos_rate = -2; // words are signed
    pulse.activation = e_val_activate_after_cycle;
    const Row rows[] = {
        {"on 1", [] { iop_d_out_set_on(1); }, {{2, 0, 1, 0, 1, 0, 0, 0, 6, 0}}},
        {"off 27", [] { iop_d_out_set_off(27); }, {{2, 0, 27, 0, 1, 0, 0, 0, 5, 0}}},
        {"toggle an off output", [] { iop_d_out_toggle(4); }, {{2, 0, 4, 0, 1, 0, 0, 0, 6, 0}}},
        {"dos cycle",
         [&] { iop_d_out_set_dos_cycle(&cycle); },
         {{2, 0, 2, 0, 1, 0, 0, 0, 8, 0},
          {2, 0, 2, 0, 1, 0, 1, 0, 10, 0},
          {2, 0, 2, 0, 1, 0, 4, 0, 60, 0},
          {2, 0, 2, 0, 1, 0, 5, 0, 0xF4, 0x01},
          {2, 0, 2, 0, 1, 0, 8, 0, 13, 0}}},
        {"dos pulse",
         [&] { iop_d_out_set_dos_pulse(&pulse); },
         {{2, 0, 0, 0, 1, 0, 0, 0, 9, 0},
          {2, 0, 0, 0, 1, 0, 1, 0, 10, 0},
          {2, 0, 0, 0, 1, 0, 6, 0, 200, 0},
          {2, 0, 0, 0, 1, 0, 7, 0, 180, 0},
          {2, 0, 0, 0, 1, 0, 5, 0, 0xFE, 0xFF},
          {2, 0, 0, 0, 1, 0, 8, 0, 14, 0}}},
        {"analogue mode",
         [] { iop_a_in_set_main_mode(12, e_val_mode_polling); },
         {{3, 0, 12, 0, 1, 0, 0, 0, 2, 0}}},
        {"analogue cycle",
         [] { iop_a_in_set_update_cycle(3, 1000); },
         {{3, 0, 3, 0, 1, 0, 2, 0, 0xE8, 0x03}}},
        {"digital mode",
         [] { iop_d_in_set_main_mode(8, e_val_mode_on_change); },
         {{1, 0, 8, 0, 1, 0, 0, 0, 4, 0}}},
        {"digital cycle", [] { iop_d_in_set_update_cycle(0, 100); }, {{1, 0, 0, 0, 1, 0, 2, 0, 100, 0}}},
        {"canister amount",
         [] { iop_data_tx_level_amount(4, 2500); },
         {{4, 0, 0, 0, 1, 0, 4, 2, 0xC4, 0x09}}},
        {"current output only stored", [] { iop_current_out_set(3, 700); }, {}},
    };
    // The rows share one I/O state and run in order: toggling output 4 gives "on" because nothing
    // has switched it before. The canister row shows the param offset: canister 4 goes out as 512
    // + 4 = 516, which is 0x0204, hence the bytes 4, 2.
    for (const Row& row : rows) {
        s_sent.clear();
        row.call();
        EXPECT_EQ(s_sent, row.bytes) << row.what;
    }
    // Output 0 was last touched by the pulse row, so its stored record must hold that row's
    // fields, plus the main mode that the caller never filled in.
    T_iop_d_out status{};
    ASSERT_EQ(iop_d_out_get_status(0, &status), e_err_ok);
    EXPECT_EQ(status.main_mode, e_val_mode_dos_pulse);
    EXPECT_EQ(status.max_pulse_rate, 180);
    EXPECT_EQ(status.activation, e_val_activate_after_cycle);
}

// Toggle has two outcomes only: an output that is off goes on, and any other mode seen here,
// dosing included, goes off. All-off reaches ids 0 to 9 and leaves 10 to 27 as they were.
TEST_F(Iop, ToggleAndAllOffKeepTheirScope) {
    T_iop_d_out pulse{};
    pulse.id = 5;
    iop_d_out_set_dos_pulse(&pulse);
    iop_d_out_toggle(5); // dosing counts as not off
    T_iop_d_out status{};
    iop_d_out_get_status(5, &status);
    EXPECT_EQ(status.main_mode, e_val_mode_off);

    // Everything is switched on first, so that an output skipped by all-off can be told from one
    // that was off anyway.
    for (s16_t id = 0; id < e_iop_d_out_no_of; id++) {
        iop_d_out_set_on(id);
    }
    s_sent.clear();
    iop_d_out_set_all_off();
    std::vector<Msg> expected;
    for (s16_t id = 0; id <= 9; id++) {
        expected.push_back({2, id, 1, 0, 5});
    }
    EXPECT_EQ(sent_msgs(), expected);
    for (s16_t id = 10; id < e_iop_d_out_no_of; id++) {
        iop_d_out_get_status(id, &status);
        EXPECT_EQ(status.main_mode, e_val_mode_on) << id;
    }
}

TEST_F(Iop, IdsOutsideTheTablesAreRefused) {
    // Hides the recorder function of the same name inside this test. The two dosing setters take
    // their id from this record, not from an argument.
    T_iop_d_out record{};
    for (s16_t id : {-1, 28, 32767, -32768}) {
        record.id = id;
        EXPECT_EQ(iop_d_out_set_on(id), e_err_range) << id;
        EXPECT_EQ(iop_d_out_set_off(id), e_err_range) << id;
        EXPECT_EQ(iop_d_out_toggle(id), e_err_range) << id;
        EXPECT_EQ(iop_d_out_set_dos_cycle(&record), e_err_range) << id;
        EXPECT_EQ(iop_d_out_set_dos_pulse(&record), e_err_range) << id;
        EXPECT_EQ(iop_d_out_get_status(id, &record), e_err_range) << id;
    }
    // The analogue table holds ids 0 to 12 and the digital one 0 to 8, so 9 and 12 are good for
    // one and refused by the other.
    struct Row {
        s16_t id;
        err_code_t a_in, d_in;
    } const rows[] = {{-1, 3, 3}, {8, 0, 0}, {9, 0, 3}, {12, 0, 3}, {13, 3, 3}};
    for (const Row& row : rows) {
        EXPECT_EQ(iop_a_in_set_main_mode(row.id, 3), row.a_in) << row.id;
        EXPECT_EQ(iop_a_in_set_update_cycle(row.id, 100), row.a_in) << row.id;
        EXPECT_EQ(iop_d_in_set_main_mode(row.id, 3), row.d_in) << row.id;
        EXPECT_EQ(iop_d_in_set_update_cycle(row.id, 100), row.d_in) << row.id;
    }
    // The accepted setters above have sent messages. From here to the end of the test nothing may
    // be sent, which the last check relies on.
    s_sent.clear();
    // Values for ids outside the tables are dropped; the getters answer their defaults.
    for (s16_t id : {-1, 13, 9}) {
        feed_status(e_type_a_in, id, e_param_value, 55);
        // 0 is the active level of a digital input, so a value wrongly stored for id 9 would read
        // back as TRUE. Feeding 1 would prove nothing, because FALSE is also the default.
        feed_status(e_type_d_in, id, e_param_value, 0);
    }
    struct Get {
        s16_t id;
        s16_t a_value;
        boolean_t d_value;
    } const gets[] = {{-1, 0, FALSE}, {9, 55, FALSE}, {13, 0, FALSE}, {-32768, 0, FALSE}};
    for (const Get& g : gets) {
        EXPECT_EQ(iop_a_in_get_value(g.id), g.a_value) << g.id;
        EXPECT_EQ(iop_d_in_get_value(g.id), g.d_value) << g.id;
    }
    // Current output channels count from 1 to 8, unlike the zero-based ids of the other tables, so
    // 0 is refused here.
    struct Current {
        s16_t channel;
        err_code_t rc;
    } const currents[] = {{0, 255}, {1, 0}, {8, 0}, {9, 255}, {-1, 255}};
    for (const Current& c : currents) {
        EXPECT_EQ(iop_current_out_set(c.channel, 100), c.rc) << c.channel;
    }
    // Starts at 0 so that the -32768 below must have been written by the getter: it fills in the
    // "unknown" amount even when it refuses the id.
    s16_t ml = 0;
    EXPECT_EQ(iop_data_get_level_amount(5, &ml), e_err_range);
    EXPECT_EQ(ml, -32768);
    EXPECT_EQ(iop_data_get_level_amount(-1, &ml), e_err_range);
    EXPECT_EQ(iop_data_tx_level_amount(5, 1), e_err_range);
    // Plug-in slots are numbered 1 to 3; the neighbours on both sides answer "none" instead of an
    // error.
    EXPECT_EQ(iop_plugin_get_module_type(0), e_iop_plugin_none);
    EXPECT_EQ(iop_plugin_get_module_type(4), e_iop_plugin_none);
    EXPECT_TRUE(s_sent.empty());
}

// A payload counts only if it has at least IOP_MSG_SIZE bytes, and an analogue value is taken only
// from a status message with the value param and the analogue input type.
TEST_F(Iop, ReceivedMessagesNeedAWholePayloadAndTheRightFields) {
    u8_t payload[12] = {1, 0, 2, 0, 2, 0, 3, 0, 0, 0, 0xAA, 0xBB}; // digital 2 active
    // The refused calls come before the accepted one. After it, input 2 reads TRUE, and a wrongly
    // accepted short payload would no longer show.
    iop_rx(8, payload);
    EXPECT_FALSE(iop_d_in_get_value(2)) << "short payload";
    iop_rx(IOP_MSG_SIZE, nullptr);
    iop_rx(12, payload); // longer: the first message counts
    EXPECT_TRUE(iop_d_in_get_value(2));
    // Each row changes one field of {3, 4, 2, 3, 77}, which would store 77 in analogue 4. The
    // input staying at 0 therefore points to that single field as the reason for dropping it.
    struct Row {
        const char* what;
        Msg msg;
    } const ignored[] = {
        {"op write", {3, 4, 1, 3, 77}},    {"op change", {3, 4, 3, 3, 77}}, {"param mode", {3, 4, 2, 0, 77}},
        {"output type", {2, 4, 2, 3, 77}}, {"type 0", {0, 4, 2, 3, 77}},    {"type 7", {7, 4, 2, 3, 77}},
    };
    for (const Row& row : ignored) {
        feed(row.msg[0], row.msg[1], row.msg[2], row.msg[3], row.msg[4]);
        EXPECT_EQ(iop_a_in_get_value(4), 0) << row.what;
    }
    // Only a raw 0 means active; every other value tried, negative ones too, reads as inactive.
    struct Raw {
        s16_t raw;
        boolean_t active;
    } const raws[] = {{0, TRUE}, {1, FALSE}, {2, FALSE}, {-1, FALSE}};
    for (const Raw& r : raws) {
        feed_status(e_type_d_in, 6, e_param_value, r.raw);
        EXPECT_EQ(iop_d_in_get_value(6), r.active) << r.raw;
    }
}

// A scan is over when an id arrives that is not above the one before it. So 5, 5 ends one scan,
// and 3, 2, 1 ends two. The last scan stays open until another id comes, which is why thirteen
// rising ids alone give no call.
TEST_F(Iop, ScanCallbackRunsOncePerScan) {
    iop_a_in_register_callback([] {
        s_a_scans++;
        s_a_seen_at_scan = iop_a_in_get_value(0);
    });
    iop_d_in_register_callback([] { s_d_scans++; });
    struct Row {
        const char* what;
        std::vector<s16_t> ids;
        int scans;
    } const rows[] = {
        {"one scan then the next one's first id", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}, 1},
        {"a scan alone", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0},
        {"a repeated id", {5, 5}, 1},
        {"descending", {3, 2, 1}, 2},
        {"three scans", {0, 1, 0, 1, 0}, 2},
        {"ids out of range do not count", {0, 13, -1, 1, 0}, 1},
    };
    for (const Row& row : rows) {
        // Forgets the last id seen. Without it a row that starts with id 0 would at once close the
        // scan left open by the row before.
        iop_init_master();
        s_a_scans = 0;
        s16_t value = 100;
        for (s16_t id : row.ids) {
            feed_status(e_type_a_in, id, e_param_value, value++);
        }
        EXPECT_EQ(s_a_scans, row.scans) << row.what;
    }
    iop_init_master();
    s_a_scans = 0;
    for (s16_t id = 0; id <= 12; id++) {
        feed_status(e_type_a_in, id, e_param_value, 1);
    }
    // Closes the scan of ones. The callback must see 321 and not 1, so at that moment analogue 0
    // already belongs to the new scan while the other inputs still hold the old one.
    feed_status(e_type_a_in, 0, e_param_value, 321);
    EXPECT_EQ(s_a_seen_at_scan, 321) << "the value is stored before the callback";
    // Digital inputs scan the same way, apart from the analogue ones.
    s_d_scans = 0;
    for (s16_t id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}) {
        feed_status(e_type_d_in, id, e_param_value, 0);
    }
    // The digital ids closed one scan of their own. The analogue count is still the 1 from the
    // feed of 321, so digital messages do not drive the analogue callback.
    EXPECT_EQ(s_d_scans, 1);
    EXPECT_EQ(s_a_scans, 1);
}

// One entry of each kind is refreshed every five cycles, so a kind's period is five times its
// number of entries: 28 outputs take 140 cycles, 13 analogue inputs 65, 9 digital inputs 45 and 8
// current outputs 40.
TEST_F(Iop, RefreshVisitsEveryEntryAtItsPeriodAndItsOwnSlot) {
    iop_d_out_set_on(3);
    T_iop_d_out pulse{};
    pulse.id = 0;
    pulse.pulse_length = 200;
    iop_d_out_set_dos_pulse(&pulse);
    iop_d_out_set_on(10);
    iop_d_out_set_on(10);
    iop_current_out_set(8, 100);
    // Answer the data requests, so that only the refresh speaks.
    feed_status(e_type_data, 1, 0, 52);
    for (s16_t k = 0; k < 5; k++) {
        feed_status(e_type_data, 0, IOP_DATA_AMOUNT_PARAM + k, 1000);
    }
    // No characters were received, so the stored words are all zero and the checksum of fifteen
    // zeros makes the serial number count as answered.
    const s16_t zeros[IOP_SERIAL_NO_CHARS] = {};
    feed_status(e_type_data, 0, IOP_SERIAL_NO_CHARS, iop_data_serial_checksum(zeros));
    iop_main(); // the data steps see the answers
    s_sent.clear();

    // Long enough to cross the wrap of the cycle count, where a slot worked out from the count
    // could jump and break the period.
    constexpr int c_cycles = 30000; // three wraps of the cycle count
    // Per kind and id: the cycles it was sent in; per cycle: the kinds sent.
    std::map<std::pair<int, int>, std::vector<int>> sent_at;
    std::map<int, std::set<int>> kinds_at;
    std::vector<Msg> pulse_refresh;
    for (int cycle = 1; cycle <= c_cycles; cycle++) {
        s_sent.clear();
        iop_main();
        for (const Msg& m : sent_msgs()) {
            ASSERT_EQ(m[2], e_op_write) << cycle;
            ASSERT_NE(m[0], e_type_data) << "data answered, nothing asked " << cycle;
            // A cycle is entered once per entry, however many messages it took. A pulse-dosing
            // output sends six in one cycle, and five extra entries would show up as gaps of 0.
            auto& at = sent_at[{m[0], m[1]}];
            if (at.empty() || at.back() != cycle) {
                at.push_back(cycle);
            }
            // Analogue and digital inputs share a slot by design, so both are filed as one kind.
            // Otherwise the collision check below would fail on them.
            kinds_at[cycle].insert(m[0] == e_type_d_in ? static_cast<int>(e_type_a_in) : m[0]);
            // iop_current_out_set only stores the value and sends nothing, so the refresh is what
            // carries the 100 to channel 8, on every visit.
            if (m[0] == e_type_current_out && m[1] == 8) {
                ASSERT_EQ(m[4], 100) << cycle;
            }
            if (m[0] == e_type_d_out && m[1] == 0 && pulse_refresh.size() < 6) {
                pulse_refresh.push_back(m);
            }
        }
    }
    for (const auto& [cycle, kinds] : kinds_at) {
        EXPECT_EQ(kinds.size(), 1u) << "slots collide in cycle " << cycle;
    }
    struct Period {
        int type, count, cycles;
    } const periods[] = {
        {e_type_d_out, 28, 140}, {e_type_a_in, 13, 65}, {e_type_d_in, 9, 45}, {e_type_current_out, 8, 40}};
    for (const Period& p : periods) {
        for (int id = 0; id < p.count; id++) {
            // Current outputs are addressed by channel 1 to 8, the other kinds by ids from 0.
            const int key_id = p.type == e_type_current_out ? id + 1 : id;
            const std::vector<int>& at = sent_at[{p.type, key_id}];
            // An entry that was never sent gets an empty list from the map and fails here. One
            // visit is allowed to be missing because the run need not start or end on a period:
            // for outputs 30000 / 140 = 214, so at least 213 are required.
            ASSERT_GE(at.size(), static_cast<size_t>(c_cycles / p.cycles - 1)) << p.type << "/" << key_id;
            for (size_t i = 1; i < at.size(); i++) {
                ASSERT_EQ(at[i] - at[i - 1], p.cycles) << p.type << "/" << key_id << " at " << at[i];
            }
        }
    }
    // The refresh repeats a pulse-dosing output with its own six messages.
    const std::vector<Msg> expected_pulse = {{2, 0, 1, 0, 9}, {2, 0, 1, 1, 0}, {2, 0, 1, 6, 200},
                                             {2, 0, 1, 7, 0}, {2, 0, 1, 5, 0}, {2, 0, 1, 8, 0}};
    EXPECT_EQ(pulse_refresh, expected_pulse);
}

// Pins the slots inside the first five cycles after the start: current outputs in cycle 2, digital
// outputs in 3, both kinds of inputs in 5, and no refresh in 1 and 4. An input is refreshed with
// two messages, its mode and its update cycle.
TEST_F(Iop, RefreshStartsWithItsFirstSlots) {
    std::vector<std::pair<int, Msg>> first;
    for (int cycle = 1; cycle <= 5; cycle++) {
        s_sent.clear();
        iop_main();
        for (const Msg& m : sent_msgs()) {
            if (m[0] != e_type_data) {
                first.push_back({cycle, m});
            }
        }
    }
    const std::vector<std::pair<int, Msg>> expected = {
        {2, {5, 2, 1, 3, 0}}, // current output: channel 2 first
        {3, {2, 0, 1, 0, 5}}, // output 0, off
        {5, {3, 0, 1, 0, 3}}, {5, {3, 0, 1, 2, 100}}, {5, {1, 0, 1, 0, 3}}, {5, {1, 0, 1, 2, 100}},
    };
    EXPECT_EQ(first, expected);
}

// Data requests: which answers have come -> cycles between two requests of each kind.
TEST_F(Iop, DataRequestsRepeatUntilAnswered) {
    // SetUp has already run iop_init_master and thrown its messages away, so it is called again to
    // see the three opening requests: model, serial number, amounts.
    s_sent.clear();
    iop_init_master();
    const std::vector<Msg> at_start = {{4, 1, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 0, 0, 512, 0}};
    EXPECT_EQ(sent_msgs(), at_start);
    struct Row {
        const char* what;
        std::function<void()> answer;
        int model, serial, amounts; // 0: no longer asked
    } const rows[] = {
        {"nothing answered", [] {}, 6, 16, 11},
        {"model", [] { feed_status(4, 1, 0, 50); }, 0, 16, 11},
        {"unknown model", [] { feed_status(4, 1, 0, 48); }, 6, 16, 11},
        {"amounts 0..3 only",
         [] {
             // Four of the five amounts are not enough; the request goes on at its old pace until
             // the last one has come.
             for (s16_t k = 0; k < 4; k++) {
                 feed_status(4, 0, 512 + k, 10);
             }
         },
         6, 16, 11},
        {"all amounts",
         [] {
             for (s16_t k = 0; k < 5; k++) {
                 feed_status(4, 0, 512 + k, 10);
             }
         },
         6, 16, 0},
        {"serial number with a wrong checksum", [] { feed_status(4, 0, 15, 0x5A5B); }, 6, 16, 11},
        {"serial number", [] { feed_status(4, 0, 15, 0x5A5A); }, 6, 0, 11},
    };
    // Every row starts from nothing answered. The row with 0x5A5A sends no characters at all: that
    // value fits fifteen zero words, which is what the stored number holds after the start.
    for (const Row& row : rows) {
        iop_init_master();
        row.answer();
        std::map<std::pair<int, int>, std::vector<int>> at;
        for (int cycle = 1; cycle <= 200; cycle++) {
            // Also drops the requests sent by iop_init_master, so only those repeated from
            // iop_main are counted.
            s_sent.clear();
            iop_main();
            for (const Msg& m : sent_msgs()) {
                if (m[0] == e_type_data) {
                    at[{m[1], m[3]}].push_back(cycle);
                }
            }
        }
        // Returns the gap between requests, 0 if none was sent, and -1 if there was just one or
        // the gaps differ. Requests in cycles 6, 12 and 18 would give 6, while 6, 12 and 20 would
        // give -1.
        auto period = [&](int id, int param) {
            const std::vector<int>& v = at[{id, param}];
            if (v.empty()) {
                return 0;
            }
            for (size_t i = 2; i < v.size(); i++) {
                if (v[i] - v[i - 1] != v[1] - v[0]) {
                    return -1;
                }
            }
            return v.size() > 1 ? v[1] - v[0] : -1;
        };
        EXPECT_EQ(period(1, 0), row.model) << row.what;
        EXPECT_EQ(period(0, 0), row.serial) << row.what;
        EXPECT_EQ(period(0, 512), row.amounts) << row.what;
    }
}

// The last model code received decides: a known code makes the controller type available, and an
// unknown one takes it away again and sets the item to e_enum_val_no_ident_chip. Code 56 is such
// an unknown one in the middle of known neighbours.
TEST_F(Iop, ModelCodesSetTheModelItem) {
    struct Row {
        s16_t code;
        E_Hmi_Enum_value_id value;
        boolean_t available;
    } const rows[] = {
        {49, e_enum_val_bk, TRUE},
        {50, e_enum_val_vr2t, TRUE},
        {51, e_enum_val_vr3t, TRUE},
        {52, e_enum_val_bk_as, TRUE},
        {53, e_enum_val_bk_pro, TRUE},
        {54, e_enum_val_vr3_hotel, TRUE},
        {55, e_enum_val_bk_pro_klov, TRUE},
        {57, e_enum_val_bk_universal, TRUE},
        {254, e_enum_val_bk_test, TRUE},
        {56, e_enum_val_no_ident_chip, FALSE},
        {48, e_enum_val_no_ident_chip, FALSE},
        {0, e_enum_val_no_ident_chip, FALSE},
        {-1, e_enum_val_no_ident_chip, FALSE},
    };
    E_Hmi_Enum_type_id type{};
    ASSERT_EQ(enum_get_type(e_enum_config_module, &type), e_err_ok);
    for (const Row& row : rows) {
        feed_status(e_type_data, 1, 0, row.code);
        EXPECT_EQ(iop_data_model_value(row.code), row.value) << row.code;
        EXPECT_EQ(iop_controller_type_available(), row.available) << row.code;
        // The item's enumeration type offers every one of these values, so the item takes it.
        b32_t bit = 0;
        ASSERT_EQ(enum_type_value_id_to_bitmask(type, row.value, &bit), e_err_ok) << row.code;
        E_Hmi_Enum_value_id value{};
        ASSERT_EQ(Hmi_Enum_get_value_id(e_enum_config_module, &value), e_err_ok) << row.code;
        EXPECT_EQ(value, row.value) << row.code;
    }
    // The last row left the type unavailable, so a known code that was wrongly taken from a write
    // message would show up as available.
    feed(e_type_data, 1, e_op_write, 0, 52); // not a status: ignored
    EXPECT_FALSE(iop_controller_type_available());
}

// The time hook runs when the test model appears, not for every message that repeats it, and runs
// outside the call that fed the message. Losing the model in between arms it again.
TEST_F(Iop, TestModelSetsTheClockOnceAndDetached) {
    // Static, because the hook has no captures and a detached call may still be running after a
    // failed assertion has left the test.
    static std::atomic<int> calls{0};
    static std::atomic<bool> fed{false};      // the feeding call has returned
    static std::atomic<bool> ran_apart{true}; // every call saw its caller return first
    calls = 0;
    // A call made inline would wait here in vain: its caller cannot return before it ends.
    iop_data_set_time_hook([] {
        // Run inline, the hook would hold up feed_model before it can set fed, so the wait would
        // time out after two seconds and clear ran_apart.
        if (!wait_for([] { return fed.load(); }, 2000)) {
            ran_apart = false;
        }
        // Counted last, so that whoever sees the new count also sees the final ran_apart of that
        // call.
        calls++;
    });
    auto feed_model = [](s16_t code) {
        fed = false;
        {
            // The guard is released at the end of this block, before fed is set; the hook
            // therefore goes on only when the feeding side has let go of the lock.
            threading_guard hold; // as in the link thread
            feed_status(e_type_data, 1, 0, code);
        }
        fed = true;
    };
    feed_model(254);
    feed_model(254);
    ASSERT_TRUE(wait_for([] { return calls.load() >= 1; }));
    feed_model(99);  // the model is lost ...
    feed_model(254); // ... and the test model comes again
    ASSERT_TRUE(wait_for([] { return calls.load() >= 2; }));
    feed_model(254);
    // A wrong third call would come from another thread, so it is given time to show before the
    // count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(ran_apart.load());
}

// Characters are stored as they arrive, but the number becomes valid and is published only when
// the checksum fits. A wrong one leaves the published text alone while the raw string can already
// be read.
TEST_F(Iop, SerialNumberIsTakenWhenItsChecksumHolds) {
    // A marker that shows whether anything was published. The text functions take an index counted
    // from e_text_var_min, hence the subtraction.
    dataserver_set_text_var(e_text_serial_no_complete_var - e_text_var_min, "before");
    const std::string number = "000000000000000";
    s16_t words[IOP_SERIAL_NO_CHARS];
    for (int k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
        words[k] = number[k];
    }
    // A fixed value, so that a changed checksum rule is noticed even though the other checks use
    // the same function on both sides. 0x5D2A equals 0x5A5A plus fifteen times the character '0':
    // 15 * 0x30 = 0x2D0.
    EXPECT_EQ(iop_data_serial_checksum(words), 0x5D2A);
    auto published = [] {
        string_100_t text = {};
        dataserver_get_text_var(e_text_serial_no_complete_var - e_text_var_min, text);
        return std::string(text);
    };
    struct Row {
        const char* what;
        std::string chars;
        s16_t checksum;
        boolean_t valid;
        std::string published;
    } const rows[] = {
        {"wrong checksum", "000000000000000", 0x5D2B, FALSE, "before"},
        {"good", "000000000000000", 0x5D2A, TRUE, "000000000000000"},
        {"another good one", "AB-12345678901Z", 0, TRUE, "AB-12345678901Z"},
    };
    for (const Row& row : rows) {
        s16_t checksum = row.checksum;
        // A row with checksum 0 asks for the right one to be worked out from its characters.
        if (checksum == 0) {
            for (int k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
                words[k] = row.chars[k];
            }
            checksum = iop_data_serial_checksum(words);
        }
        for (s16_t k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
            feed_status(e_type_data, 0, k, row.chars[k]);
        }
        feed_status(e_type_data, 0, 15, checksum);
        T_iop_data_serial_no got{};
        iop_data_get_serial_no(&got);
        EXPECT_EQ(got.valid, row.valid) << row.what;
        EXPECT_EQ(std::string(got.string), row.chars) << row.what;
        EXPECT_EQ(published(), row.published) << row.what;
    }
    // A lost character that comes last completes the number: it is published then.
    iop_init_master();
    const std::string late = "LATE-CHARACTER1";
    for (int k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
        words[k] = late[k];
    }
    // Starts at 1 on purpose: word 0 is still zero after the restart, so the right checksum sent
    // next does not fit yet and the text of the last row stays published.
    for (s16_t k = 1; k < IOP_SERIAL_NO_CHARS; k++) {
        feed_status(e_type_data, 0, k, late[k]);
    }
    feed_status(e_type_data, 0, 15, iop_data_serial_checksum(words));
    EXPECT_EQ(published(), "AB-12345678901Z");
    // The checksum is not sent again. The number must be checked anew when a character arrives,
    // not only when the checksum does.
    feed_status(e_type_data, 0, 0, late[0]);
    EXPECT_EQ(published(), late);
}

// The digits overwrite the template so that the last one lands on index 8: 4711 takes indexes 5 to
// 8 and 32767 takes 4 to 8. Zero and negative numbers leave the template as it is.
TEST_F(Iop, SettingASerialNumberPlacesTheDigitsAndSendsIt) {
    struct Row {
        const char* what;
        const char* text;
        s16_t number;
        // A std::string with an explicit length, since the short template leaves NUL characters
        // between "AB" and the digit. That literal is split in two because \0 followed by 7 would
        // be read as one octal escape.
        std::string expected;
    } const rows[] = {
        {"digits end at position 8", "ABCDEFGHIJKLMNO", 4711, "ABCDE4711JKLMNO"},
        {"no number", "ABCDEFGHIJKLMNO", -1, "ABCDEFGHIJKLMNO"},
        {"zero", "ABCDEFGHIJKLMNO", 0, "ABCDEFGHIJKLMNO"},
        {"five digits", "ABCDEFGHIJKLMNO", 32767, "ABCD32767JKLMNO"},
        {"short template", "AB", 7,
         std::string("AB\0\0\0\0\0\0"
                     "7",
                     9)},
        {"long template cut to 15", "ABCDEFGHIJKLMNOPQRST", 1, "ABCDEFGH1JKLMNO"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(dataserver_set_text_temp(e_text_serial_no_complete - e_text_min, row.text), e_err_ok);
        s_sent.clear();
        iop_data_set_serial_no(row.number);
        const std::vector<Msg> sent = sent_msgs();
        // Fifteen character words followed by the checksum word, sent in the order of their
        // params.
        ASSERT_EQ(sent.size(), 16u) << row.what;
        s16_t words[IOP_SERIAL_NO_CHARS] = {};
        for (s16_t k = 0; k < IOP_SERIAL_NO_CHARS; k++) {
            // Characters past the end of a short expected text go out as zero words, and they
            // enter the checksum as zeros too.
            words[k] = static_cast<size_t>(k) < row.expected.size() ? row.expected[k] : 0;
            EXPECT_EQ(sent[k], (Msg{4, 0, 1, k, words[k]})) << row.what << " word " << k;
        }
        EXPECT_EQ(sent[15], (Msg{4, 0, 1, 15, iop_data_serial_checksum(words)})) << row.what;
        string_100_t text = {};
        dataserver_get_text_var(e_text_serial_no_complete_var - e_text_var_min, text);
        // The published text ends at the first NUL, so for the short template only "AB" is
        // expected here, although the digit 7 was sent in word 8.
        EXPECT_EQ(std::string(text), std::string(row.expected.c_str())) << row.what;
    }
}

// An amount is known only after a status message has reported it. Until then the getter fails and
// gives -32768, which keeps "unknown" apart from a real 0 or a negative amount.
TEST_F(Iop, CanisterAmountsAreKnownOnceReceived) {
    s16_t ml = 0;
    EXPECT_EQ(iop_data_get_level_amount(0, &ml), e_err_failure);
    EXPECT_EQ(ml, -32768);
    feed_status(e_type_data, 0, 512, -1500); // the pH-minus canister is kept negated
    feed_status(e_type_data, 0, 516, 20000);
    feed_status(e_type_data, 0, 517, 1); // no sixth canister
    // Aimed at canister 1 but sent as a write, so that canister must still be unknown in the table
    // below.
    feed(e_type_data, 0, e_op_write, 513, 5);
    struct Row {
        s16_t k;
        err_code_t rc;
        s16_t ml;
    } const rows[] = {{0, 0, -1500}, {1, 255, -32768}, {2, 255, -32768}, {3, 255, -32768}, {4, 0, 20000}};
    for (const Row& row : rows) {
        EXPECT_EQ(iop_data_get_level_amount(row.k, &ml), row.rc) << row.k;
        EXPECT_EQ(ml, row.ml) << row.k;
    }
    iop_data_tx_level_amount(1, 300); // stored, but not known until the I/O controller reports it
    EXPECT_EQ(iop_data_get_level_amount(1, &ml), e_err_failure);
    // Canister 4 has been reported before, so here the amount just sent can be read back at once,
    // without waiting for a new report.
    iop_data_tx_level_amount(4, 19000);
    EXPECT_EQ(iop_data_get_level_amount(4, &ml), e_err_ok);
    EXPECT_EQ(ml, 19000);
}

// Slot reports are turned into answers about modules. In these rows code 1 counts as rel4, 2 and 3
// as sa4, 4 as ma_in2, 5 as rel4 plus for its own slot and 9 as cond; codes 6, 7 and 10 count as
// nothing.
TEST_F(Iop, PluginSlotsAnswerThePresenceQueries) {
    struct Row {
        const char* what;
        std::array<s16_t, 3> codes; // slots 1..3
        bool rel4, plus1, plus2, plus3, sa4, ma_in2;
        // With cond modules in slots 2 and 3 the lower slot wins, and the item number is one less
        // than the slot: slot 2 gives e_num_sig_plugin1.
        T_Hmi_item_id cond_item;
        // Zero-based here, unlike the channels of iop_current_out_set. An sa4 in slot 3 provides
        // channels 0 to 3 and one in slot 2 provides 4 to 7; 8 lies past the end.
        std::array<bool, 9> channels; // 0..7 and 8
    } const rows[] = {
        {"empty", {0, 0, 0}, false, false, false, false, false, false, e_no_item, {}},
        {"unknown code 7", {7, 6, 10}, false, false, false, false, false, false, e_no_item, {}},
        {"sa4 v2 in slot 3 only",
         {0, 0, 3},
         false,
         false,
         false,
         false,
         true,
         false,
         e_no_item,
         {true, true, true, true, false, false, false, false, false}},
        {"sa4 v1 in slot 2",
         {0, 2, 0},
         false,
         false,
         false,
         false,
         true,
         false,
         e_no_item,
         {false, false, false, false, true, true, true, true, false}},
        {"cond in slot 2 and 3", {1, 9, 9}, true, false, false, false, false, false, e_num_sig_plugin1, {}},
        {"cond in slot 1", {9, 4, 5}, false, false, false, true, false, true, e_num_sig_plugin0, {}},
        {"rel4 plus in 1 and 2", {5, 5, 0}, false, true, true, false, false, false, e_no_item, {}},
    };
    for (const Row& row : rows) {
        // All three slots are reported in every row, empty ones as 0, so nothing is left over from
        // the row before.
        for (s16_t slot = 1; slot <= 3; slot++) {
            feed_status(e_type_plugin, slot, e_param_value, row.codes[slot - 1]);
        }
        EXPECT_EQ(modules_rel4_present(), row.rel4) << row.what;
        EXPECT_EQ(modules_rel4_plus_1_present(), row.plus1) << row.what;
        EXPECT_EQ(modules_rel4_plus_2_present(), row.plus2) << row.what;
        EXPECT_EQ(modules_rel4_plus_3_present(), row.plus3) << row.what;
        EXPECT_EQ(modules_sa4_present(), row.sa4) << row.what;
        EXPECT_EQ(modules_ma_in2_present(), row.ma_in2) << row.what;
        T_Hmi_item_id item = 0;
        EXPECT_EQ(modules_cond_present(&item), row.cond_item != e_no_item) << row.what;
        EXPECT_EQ(item, row.cond_item) << row.what;
        for (s16_t channel = 0; channel <= 8; channel++) {
            // Starts as TRUE so that a FALSE must come from the call. Channel 8 is answered with
            // FALSE and e_err_ok, not with an error.
            boolean_t available = TRUE;
            EXPECT_EQ(modules_current_out_channel_available(channel, &available), e_err_ok);
            EXPECT_EQ(available, row.channels[channel]) << row.what << " channel " << channel;
        }
    }
    // Messages that are no slot report change nothing.
    feed_status(e_type_plugin, 0, e_param_value, 1);
    feed_status(e_type_plugin, 4, e_param_value, 1);
    feed(e_type_plugin, 3, e_op_write, e_param_value, 1);
    feed_status(e_type_plugin, 3, e_param_main_mode, 1);
    // The last row left slots 5, 5, 0, hence no rel4. The four messages carry code 1, the rel4
    // code, with a slot outside 1 to 3, a write op or the wrong param.
    EXPECT_FALSE(modules_rel4_present());
}

} // namespace
