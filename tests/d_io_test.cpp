// Digital inputs, relay outputs and programmable inputs without a link: input values and
// plug-in reports enter through iop_rx as the I/O controller sends them, output commands are
// caught at the I/O layer's transmit seam, and the items are the real generated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "board_root.h"
#include "d_in_cases.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "inputs_if.h"
#include "iop_data_if.h"
#include "iop_if.h"

namespace {

// The frames caught by the transmit hook, oldest first. Tests clear it right before the call they
// look at, so its size tells how many commands that call caused.
std::vector<T_iop_msg> s_sent;

// Packs one status report into the wire format and passes it to iop_rx, so that decoding and
// dispatch run as part of each test.
void feed(s16_t type, s16_t id, s16_t value) {
    u8_t payload[IOP_MSG_SIZE];
    iop_msg_encode({type, id, e_op_status, e_param_value, value}, payload);
    iop_rx(IOP_MSG_SIZE, payload);
}

void fit_rel4(bool fitted) {
    feed(e_type_plugin, 2, fitted ? e_iop_plugin_rel4 : e_iop_plugin_none);
}

// The I/O controller input behind each logical input, as the wiring has it.
s16_t input_of(E_Hmi_Enum_value_id value) {
    // The numbers do not run in step: in1 is input 0, but in2 to in4 are inputs 6 to 8, with the
    // level inputs at 2 and 3. A test that mixes up the logical number and the input id addresses
    // another input.
    switch (value) {
    case e_enum_val_in1:
        return 0;
    case e_enum_val_in2:
        return 6;
    case e_enum_val_in3:
        return 7;
    case e_enum_val_in4:
        return 8;
    case e_enum_val_level_ph:
        return 2;
    default:
        return 3; // level disinfection
    }
}

// One digital scan with the given inputs active (raw 0), all others inactive.
void scan(const std::vector<s16_t>& active) {
    // Each input gets a value in each scan, because one left out would keep its state from the
    // scan before.
    for (s16_t id = 0; id < e_iop_d_in_no_of; id++) {
        bool on = false;
        for (s16_t a : active) {
            on = on || a == id;
        }
        feed(e_type_d_in, id, on ? 0 : 1);
    }
    // Publishes the values just fed. SetUp removes the callback that would do this, so without the
    // call the items would keep their old state.
    d_in_callback();
}

// Starts from the null value, so an item that cannot be read counts as off, in addition to the
// failed expectation.
bool item_on(T_Hmi_item_id id) {
    E_Hmi_Enum_value_id value = e_enum_val_null;
    EXPECT_EQ(Hmi_Enum_get_value_id(id, &value), e_err_ok) << id;
    return value == e_enum_val_on;
}

class DigitalIo : public testing::Test {
  protected:
    // The root and the items are set up once for the whole suite. Settings changed by one test
    // therefore stay for the next, unless its own SetUp writes them again.
    static void SetUpTestSuite() {
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        Hmi_Num_init(); // 255 on a first start without files: the defaults hold
        Hmi_Enum_init();
    }
    static void TearDownTestSuite() {
        dataserver_wait_saves();
        delete root_;
    }
    // d_in_init registers a scan callback, so the removal has to come after it. The empty scan
    // then publishes all inputs as inactive, and the frames sent up to here are dropped, which
    // lets each test begin with known inputs and an empty s_sent.
    void SetUp() override {
        iop_set_tx_hook([](const u8_t* payload) { s_sent.push_back(iop_msg_decode(payload)); });
        iop_init_master();
        d_in_init();
        iop_d_in_register_callback(nullptr); // scans are closed by hand
        scan({});
        s_sent.clear();
    }
    void TearDown() override { iop_set_tx_hook(nullptr); }

    static T_test_root* root_;
};
T_test_root* DigitalIo::root_;

// ---- Relay outputs ---------------------------------------------------------------------

struct T_relay_case {
    const char* label;
    // Kept as a plain number and not as the enumeration, so that rows can name neighbours such as
    // e_enum_val_out4 + 1, which test the edges of each range.
    s16_t value;
    bool rel4;
    err_code_t rc;
    s16_t output;
};

// Out1 to out4 are outputs 4 to 7, out2_1 to out2_4 are 20 to 23, and out3_1 to out3_4 are 24 to
// 27, whatever is fitted. Only out15 to out18 move: 12 to 15 with the four-relay module and 16 to
// 19 without it. So out17 without the module is 16 + 2 = 18.
const T_relay_case c_relay_cases[] = {
    {"disinfection", e_enum_val_out_disinfection, false, 0, 0},
    {"pH minus", e_enum_val_out_ph_minus, false, 0, 1},
    {"pH plus", e_enum_val_out_ph_plus, false, 0, 2},
    {"alarm", e_enum_val_out_alarm, false, 0, 3},
    {"out1", e_enum_val_out1, false, 0, 4},
    {"out2", e_enum_val_out1 + 1, false, 0, 5},
    {"out4", e_enum_val_out4, true, 0, 7},
    {"out15 with the four-relay module", e_enum_val_out15, true, 0, 12},
    {"out18 with the four-relay module", e_enum_val_out18, true, 0, 15},
    {"out15 without it", e_enum_val_out15, false, 0, 16},
    {"out17 without it", e_enum_val_out15 + 2, false, 0, 18},
    {"out18 without it", e_enum_val_out18, false, 0, 19},
    {"out2_1", e_enum_val_out2_1, true, 0, 20},
    {"out2_4", e_enum_val_out2_4, false, 0, 23},
    {"out3_1", e_enum_val_out3_1, false, 0, 24},
    {"out3_4", e_enum_val_out3_4, true, 0, 27},
    {"none", e_enum_val_out_none, false, 3, -1},
    {"inactive", e_enum_val_inactive, false, 3, -1},
    {"an input", e_enum_val_in1, false, 3, -1},
    {"just below out1", e_enum_val_out1 - 1, false, 3, -1},
    {"just above out4", e_enum_val_out4 + 1, false, 3, -1},
    {"just above out18", e_enum_val_out18 + 1, true, 3, -1},
    {"just above out3_4", e_enum_val_out3_4 + 1, false, 3, -1},
};

TEST_F(DigitalIo, RelayValueNamesItsOutput) {
    for (const T_relay_case& c : c_relay_cases) {
        fit_rel4(c.rel4);
        // The 99 shows that the lookup writes its result even when it refuses a value: the refused
        // rows expect -1, not an untouched variable.
        s16_t output = 99;
        EXPECT_EQ(d_out_get_iop_output_id(static_cast<E_Hmi_Enum_value_id>(c.value), &output), c.rc)
            << c.label;
        EXPECT_EQ(output, c.output) << c.label;
    }
}

TEST_F(DigitalIo, RelaySwitchedByValueCommandsItsOutput) {
    for (const T_relay_case& c : c_relay_cases) {
        fit_rel4(c.rel4);
        const auto value = static_cast<E_Hmi_Enum_value_id>(c.value);
        // The row's code is that of the lookup. Switching differs from it in two values: none and
        // inactive answer 3 to the lookup, but 0 here, and still send nothing.
        const bool sends = c.rc == e_err_ok;
        // None and inactive name a function without a relay: nothing to do, no error.
        const err_code_t rc = sends || value == e_enum_val_out_none || value == e_enum_val_inactive ? 0 : 3;
        for (const auto& [on, mode] : {std::pair{true, e_val_mode_on}, std::pair{false, e_val_mode_off}}) {
            s_sent.clear();
            EXPECT_EQ(on ? d_out_set_enum_on(value) : d_out_set_enum_off(value), rc) << c.label;
            // An ASSERT, because s_sent[0] is read below and must exist. Exactly one frame is
            // expected, so a command sent twice fails as well.
            ASSERT_EQ(s_sent.size(), sends ? 1u : 0u) << c.label;
            if (sends) {
                const T_iop_msg& m = s_sent[0];
                EXPECT_EQ(m.type, e_type_d_out) << c.label;
                EXPECT_EQ(m.id, c.output) << c.label;
                EXPECT_EQ(m.op, e_op_write) << c.label;
                EXPECT_EQ(m.param, e_param_main_mode) << c.label;
                EXPECT_EQ(m.value, mode) << c.label;
            }
        }
    }
}

// A relay counts as on when its main mode is on, or when it doses in cycles or pulses at a rate
// above 0. Dosing at rate 0 reads as off although a dosing mode is set.
TEST_F(DigitalIo, RelayStateFollowsModeAndRate) {
    struct T_case {
        const char* label;
        s16_t mode; // e_val_mode_on, e_val_mode_off or a dosing mode
        s16_t rate;
        boolean_t on;
    };
    const T_case cases[] = {
        {"never commanded", -1, 0, FALSE},
        {"switched on", e_val_mode_on, 0, TRUE},
        {"switched off", e_val_mode_off, 0, FALSE},
        {"cycle dosing at 40 %", e_val_mode_dos_cycle, 40, TRUE},
        {"cycle dosing at 0", e_val_mode_dos_cycle, 0, FALSE},
        {"pulse dosing at 120/min", e_val_mode_dos_pulse, 120, TRUE},
        {"pulse dosing at 0", e_val_mode_dos_pulse, 0, FALSE},
    };
    for (E_Hmi_Enum_value_id value : {e_enum_val_out_ph_minus, e_enum_val_out15}) {
        for (const T_case& c : cases) {
            // Makes the I/O layer start over for each row. Otherwise the first row, never
            // commanded, would find the mode left by the row that ran before it.
            iop_init_master();
            s16_t output = -1;
            // The output is looked up and not written down, because the one for out15 depends on
            // the module fitted at the time.
            ASSERT_EQ(d_out_get_iop_output_id(value, &output), e_err_ok);
            // Only the output and the rate vary between rows. The rest are fixed values that the
            // two dosing calls need filled in and the expectations do not depend on.
            T_iop_d_out record{output, FALSE, e_val_activate_now, 0, e_val_mode_single, c.rate, 100, 10, 180};
            if (c.mode == e_val_mode_on) {
                d_out_set(output);
            } else if (c.mode == e_val_mode_off) {
                // Switched on first, so that the off state is the result of a command and differs
                // from the row that was never commanded.
                d_out_set(output);
                d_out_clear(output);
            } else if (c.mode == e_val_mode_dos_cycle) {
                iop_d_out_set_dos_cycle(&record);
            } else if (c.mode == e_val_mode_dos_pulse) {
                iop_d_out_set_dos_pulse(&record);
            }
            EXPECT_EQ(d_out_read_enum(value), c.on) << c.label << " on " << value;
        }
    }
    for (E_Hmi_Enum_value_id value : {e_enum_val_out_none, e_enum_val_inactive, e_enum_val_in2}) {
        EXPECT_EQ(d_out_read_enum(value), FALSE) << value;
    }
}

TEST_F(DigitalIo, RelayStateIsReadWhereTheModuleMovesIt) {
    fit_rel4(false);
    // One output is switched once, and only the place of reading moves. Without the module out15
    // is read at output 16, which nobody switched; with it, the same value leads to the switched
    // output.
    d_out_set(e_iop_d_out_rel4_5);
    EXPECT_EQ(d_out_read_enum(e_enum_val_out15), FALSE);
    fit_rel4(true);
    EXPECT_EQ(d_out_read_enum(e_enum_val_out15), TRUE);
}

// ---- Digital inputs --------------------------------------------------------------------

TEST_F(DigitalIo, ScanPublishesEveryInputOnItsVariables) {
    const std::vector<T_Hmi_item_id> all = {e_enum_in0,      e_enum_flow_bnc,     e_enum_flow_omron,
                                            e_enum_level_ph, e_enum_level_disinf, e_enum_in1,
                                            e_enum_in2,      e_enum_in3};
    for (const T_d_in_case& c : d_in_cases()) {
        scan({c.input});
        // Every item is compared for every input, not just the ones expected to be on, so an input
        // that also shows on a foreign variable fails too. Input 0 is the one with two variables.
        for (T_Hmi_item_id id : all) {
            const bool want = std::find(c.items.begin(), c.items.end(), id) != c.items.end();
            EXPECT_EQ(item_on(id), want) << "input " << c.input << " item " << id;
        }
    }
    // Inputs 4 and 5 belong to no logical input.
    scan({4, 5});
    for (T_Hmi_item_id id : all) {
        EXPECT_FALSE(item_on(id)) << id;
    }
}

TEST_F(DigitalIo, LogicalInputsReadTheirPublishedState) {
    for (E_Hmi_Enum_value_id value : {e_enum_val_in1, e_enum_val_in2, e_enum_val_in3, e_enum_val_in4,
                                      e_enum_val_level_ph, e_enum_val_level_disinfection}) {
        scan({input_of(value)});
        EXPECT_EQ(d_in_read_enum(value), TRUE) << value;
        // The two readers take different numbers: d_in_read_enum the logical value, d_in_read the
        // controller's input id. Both must agree on the same scan.
        EXPECT_EQ(d_in_read(input_of(value)), TRUE) << value;
        scan({});
        EXPECT_EQ(d_in_read_enum(value), FALSE) << value;
    }
    // With all nine inputs active, a FALSE below can only come from the value not naming an input,
    // not from an inactive one.
    scan({0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (s16_t other : {e_enum_val_in_none, e_enum_val_out1, e_enum_val_on}) {
        EXPECT_EQ(d_in_read_enum(static_cast<E_Hmi_Enum_value_id>(other)), FALSE) << other;
    }
}

// The count rises on the change from active to inactive. On, off, on therefore gives 1, as the
// second press has not ended, and holding over several scans adds nothing.
TEST_F(DigitalIo, PressesAreCountedAtRelease) {
    struct T_case {
        const char* label;
        std::vector<bool> scans; // input 2 per scan
        u32_t presses;
    };
    const T_case cases[] = {
        {"never pressed", {false, false}, 0},
        {"held down", {true, true, true}, 0},
        {"pressed and released", {true, false}, 1},
        {"held, then released", {true, true, true, false, false}, 1},
        {"twice between two readers' cycles", {true, false, true, false}, 2},
        {"pressed again, still held", {true, false, true}, 1},
    };
    for (const T_case& c : cases) {
        // Clears the counters for the row. d_in_init also registers the callback again, so it must
        // be removed once more, or fed values would close scans by themselves.
        d_in_init();
        iop_d_in_register_callback(nullptr);
        for (bool on : c.scans) {
            scan(on ? std::vector<s16_t>{6} : std::vector<s16_t>{});
        }
        u32_t count = 99;
        EXPECT_EQ(d_in_get_button_event_count(e_enum_val_in2, &count), e_err_ok) << c.label;
        EXPECT_EQ(count, c.presses) << c.label;
        // The last row ends with the input held; this releases it before anything else runs.
        scan({});
    }
}

TEST_F(DigitalIo, EachLogicalInputHasItsOwnCounter) {
    const E_Hmi_Enum_value_id values[] = {e_enum_val_in1, e_enum_val_in2,      e_enum_val_in3,
                                          e_enum_val_in4, e_enum_val_level_ph, e_enum_val_level_disinfection};
    for (size_t k = 0; k < std::size(values); k++) {
        // Different counts, 1 for in1 up to 6 for the disinfection level, so that two swapped or
        // shared counters cannot give the expected numbers.
        for (size_t n = 0; n <= k; n++) { // the k-th input is pressed k + 1 times
            scan({input_of(values[k])});
            scan({});
        }
    }
    for (size_t k = 0; k < std::size(values); k++) {
        u32_t count = 99;
        EXPECT_EQ(d_in_get_button_event_count(values[k], &count), e_err_ok) << values[k];
        EXPECT_EQ(count, k + 1) << values[k];
    }
    // The other flow sensor's input counts nothing, and no other value has a counter.
    scan({1});
    scan({});
    for (s16_t other : {e_enum_val_in_none, e_enum_val_null, e_enum_val_out1}) {
        u32_t count = 99;
        // An unknown value is answered with the range error and also sets the count to 0, so a
        // caller that ignores the error reads no leftover number.
        EXPECT_EQ(d_in_get_button_event_count(static_cast<E_Hmi_Enum_value_id>(other), &count), e_err_range);
        EXPECT_EQ(count, 0u);
    }
    d_in_init();
    u32_t count = 99;
    d_in_get_button_event_count(e_enum_val_level_disinfection, &count);
    EXPECT_EQ(count, 0u) << "init clears the counters";
}

TEST_F(DigitalIo, InitRegistersTheScanCallback) {
    d_in_init();
    for (int k = 0; k < 2; k++) { // the second scan's first value closes the first scan
        for (s16_t id = 0; id < e_iop_d_in_no_of; id++) {
            // Input 7 is active in both scans and belongs to in3, published as e_enum_in2.
            // d_in_callback is not called by hand here, so the item can only change through the
            // callback that d_in_init registered.
            feed(e_type_d_in, id, id == 7 ? 0 : 1);
        }
    }
    EXPECT_TRUE(item_on(e_enum_in2));
    EXPECT_FALSE(item_on(e_enum_in1));
}

// ---- Programmable inputs ---------------------------------------------------------------

// One timeline: the settings of one input, then per pass (a character each) the raw state
// of the input and the expected delayed state and dosing block ('1' on, '0' off).
struct T_timeline {
    // The three units differ: passes are in milliseconds, the switch delay in seconds and the
    // block's lag in minutes. raw, delayed and blocking must have the same length, one character
    // for each pass.
    const char* label;
    s16_t input; // 0..3
    s32_t dt_ms;
    s16_t delay_s;
    bool block;
    E_Hmi_Enum_value_id state;
    s16_t lag_min;
    const char* raw;
    const char* delayed;
    const char* blocking;
};

// The pass that sees a change already counts its own time. With 1000 ms passes and a 5 s delay,
// raw "01111111" turns on in the second pass and the delayed state follows in the sixth, the fifth
// pass in a row that was on. With 3000 ms passes the second such pass reaches 6 s and is enough. A
// lag of 1 minute at 30000 ms holds the block for two passes after the input goes off.
const T_timeline c_timelines[] = {
    {"the first pass takes the raw state", 1, 1000, 5, false, e_enum_val_input_on, 0, "1110", "1111", "0000"},
    {"a change counts after the delay", 1, 1000, 5, false, e_enum_val_input_on, 0, "01111111", "00000111",
     "00000000"},
    {"a flicker within the delay never counts", 1, 1000, 5, false, e_enum_val_input_on, 0, "01111011110",
     "00000000000", "00000000000"},
    {"a flicker restarts the delay", 1, 1000, 5, false, e_enum_val_input_on, 0, "011110111111",
     "000000000011", "000000000000"},
    {"no delay follows at once", 2, 1000, 0, false, e_enum_val_input_on, 0, "01101", "01101", "00000"},
    {"longer passes reach the delay sooner", 1, 3000, 5, false, e_enum_val_input_on, 0, "0111", "0011",
     "0000"},
    {"no block unless asked", 1, 1000, 0, false, e_enum_val_input_on, 5, "0110", "0110", "0000"},
    {"on blocks by the delayed state", 1, 1000, 2, true, e_enum_val_input_on, 0, "01111000", "00111100",
     "00111100"},
    {"off blocks by the raw state at once", 1, 1000, 5, true, e_enum_val_input_off, 0, "1100111", "1111111",
     "0011000"},
    {"the lag holds the block for its minutes", 0, 30000, 0, true, e_enum_val_input_on, 1, "0110000",
     "0110000", "0111100"},
    {"a new block clears the lag", 3, 30000, 0, true, e_enum_val_input_on, 1, "01010000", "01010000",
     "01111100"},
    {"input 4 blocks too", 3, 60000, 0, true, e_enum_val_input_on, 2, "010000", "010000", "011100"},
};

// The position is the input number that inputs_state_is_on takes, 0 to 3, so the order of the rows
// must stay.
const S_inputs_ids c_ids[INPUTS_NO_OF] = {
    {e_enum_val_in1, e_num_in1_switch_delay, e_enum_in1_block_dosing, e_enum_in1_block_dosing_state,
     e_num_in1_block_lag_time},
    {e_enum_val_in2, e_num_in2_switch_delay, e_enum_in2_block_dosing, e_enum_in2_block_dosing_state,
     e_num_in2_block_lag_time},
    {e_enum_val_in3, e_num_in3_switch_delay, e_enum_in3_block_dosing, e_enum_in3_block_dosing_state,
     e_num_in3_block_lag_time},
    {e_enum_val_in4, e_num_in4_switch_delay, e_enum_in4_block_dosing, e_enum_in4_block_dosing_state,
     e_num_in4_block_lag_time},
};

class ProgrammableInputs : public DigitalIo {
  protected:
    void SetUp() override {
        DigitalIo::SetUp();
        // The store outlives each test, so all four inputs are set back to known values. Blocking
        // is off everywhere, which leaves the one input a timeline switches on as the only source
        // of a block.
        for (const S_inputs_ids& ids : c_ids) {
            ASSERT_EQ(dataserver_set_value(ids.switch_delay_id, 5), e_err_ok);
            ASSERT_EQ(dataserver_set_value(ids.block_lag_time_id, 5), e_err_ok);
            ASSERT_EQ(Hmi_Enum_set_value_id(0, ids.block_dosing_id, e_enum_val_no), e_err_ok);
            ASSERT_EQ(Hmi_Enum_set_value_id(0, ids.block_dosing_state_id, e_enum_val_input_on), e_err_ok);
        }
        // Comes after the settings and the empty scan. The first pass after it takes over the raw
        // state without waiting for the delay, which the first timeline checks.
        inputs_init();
    }
};

TEST_F(ProgrammableInputs, Timelines) {
    for (const T_timeline& t : c_timelines) {
        SetUp();
        const S_inputs_ids& ids = c_ids[t.input];
        // Written after inputs_init, so the passes have to work with the settings as they stand
        // now and not with those present at init.
        ASSERT_EQ(dataserver_set_value(ids.switch_delay_id, t.delay_s), e_err_ok) << t.label;
        ASSERT_EQ(dataserver_set_value(ids.block_lag_time_id, t.lag_min), e_err_ok) << t.label;
        ASSERT_EQ(Hmi_Enum_set_value_id(0, ids.block_dosing_id, t.block ? e_enum_val_yes : e_enum_val_no),
                  e_err_ok);
        ASSERT_EQ(Hmi_Enum_set_value_id(0, ids.block_dosing_state_id, t.state), e_err_ok) << t.label;
        std::string delayed, blocking;
        for (const char* p = t.raw; *p; p++) {
            // The scan comes before inputs_main, which works on the published state. The other way
            // round each pass would see the input of the one before, and the timelines would shift
            // by one character.
            scan(*p == '1' ? std::vector<s16_t>{input_of(ids.input_enum_value_id)} : std::vector<s16_t>{});
            inputs_main(t.dt_ms);
            delayed += inputs_state_is_on(t.input) ? '1' : '0';
            // This answer covers all inputs together and takes no number. It can be charged to the
            // timeline's input only because the others are set not to block.
            blocking += inputs_is_blocking_dosing() ? '1' : '0';
        }
        EXPECT_EQ(delayed, t.delayed) << t.label;
        EXPECT_EQ(blocking, t.blocking) << t.label;
    }
}

} // namespace
