/*
 * Turns the raw levels of the four inputs into delayed states and into one answer on whether
 * dosing is blocked. Each pass takes the raw level, updates the delayed state, judges the block
 * from both and then runs the lag time, in that order because each step uses the result before it.
 * The results stay in a status table that the query functions read without changing it. The
 * settings are read again in every pass, so a changed delay or lag time acts on a wait already
 * running.
 */
#include "inputs_if.h"

#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "d_in_if.h"
#include "dataserver_if.h"

namespace {

constexpr s32_t MS_PER_S = 1000;
constexpr s32_t MS_PER_MIN = 60000;

// Row i belongs to entry i of inputs_status, so both tables must keep the same order and length.
constexpr S_inputs_ids c_inputs_ids[INPUTS_NO_OF] = {
    {e_enum_val_in1, e_num_in1_switch_delay, e_enum_in1_block_dosing, e_enum_in1_block_dosing_state,
     e_num_in1_block_lag_time},
    {e_enum_val_in2, e_num_in2_switch_delay, e_enum_in2_block_dosing, e_enum_in2_block_dosing_state,
     e_num_in2_block_lag_time},
    {e_enum_val_in3, e_num_in3_switch_delay, e_enum_in3_block_dosing, e_enum_in3_block_dosing_state,
     e_num_in3_block_lag_time},
    {e_enum_val_in4, e_num_in4_switch_delay, e_enum_in4_block_dosing, e_enum_in4_block_dosing_state,
     e_num_in4_block_lag_time},
};

constexpr S_inputs_status c_start = {TRUE, FALSE, FALSE, FALSE, 0, 0};
S_inputs_status inputs_status[INPUTS_NO_OF] = {c_start, c_start, c_start, c_start};

s32_t setting(T_Hmi_item_id id) {
    return hmi_item::number(id);
}

using hmi_item::choice;

bool in_range(s16_t i) {
    return i >= 0 && i < INPUTS_NO_OF;
}

// The delayed state follows the raw state only after it has differed for the whole
// switch delay; flickering back restarts the wait.
void steady_state(S_inputs_status& st, const S_inputs_ids& ids, boolean_t raw, s32_t dt_ms) {
    // The first pass takes the raw level over at once; an input that is already on at start does
    // not wait out the delay.
    if (st.is_first_processing_cycle) {
        st.input_is_on = raw;
        st.is_first_processing_cycle = FALSE;
        return;
    }
    if (raw == st.input_is_on) {
        st.elapsed_delay_in_ms = 0;
        return;
    }
    // With a delay of 2 s and passes of 1000 ms, the first differing pass counts 1000 and the
    // second reaches 2000 and switches. A delay of 0 switches in the first differing pass.
    st.elapsed_delay_in_ms += dt_ms;
    if (st.elapsed_delay_in_ms >= setting(ids.switch_delay_id) * MS_PER_S) {
        st.input_is_on = raw;
        st.elapsed_delay_in_ms = 0;
    }
}

bool blocks(const S_inputs_status& st, const S_inputs_ids& ids, boolean_t raw) {
    // Setting the item to no during a block ends the block like a change of the input does, so the
    // lag time still follows.
    if (choice(ids.block_dosing_id) != e_enum_val_yes) {
        return false;
    }
    // As the setting reads: the on state is judged delayed, the off state at once.
    return choice(ids.block_dosing_state_id) == e_enum_val_input_on ? st.input_is_on == TRUE : raw == FALSE;
}

void lag(S_inputs_status& st, const S_inputs_ids& ids, bool was_blocking, s32_t dt_ms) {
    const s32_t lag_ms = setting(ids.block_lag_time_id) * MS_PER_MIN;
    // A new block cancels a running lag time, which then starts from zero when that block ends.
    if (st.is_blocking_dosing) {
        st.block_lag_time_running = FALSE;
        st.elapsed_block_lag_time_in_ms = 0;
    } else if (was_blocking && lag_ms > 0) {
        // The pass that ends the block starts the count at 0 without adding its own time. A lag of
        // 1 min with passes of 1000 ms therefore ends in the 60th pass after it.
        st.block_lag_time_running = TRUE;
        st.elapsed_block_lag_time_in_ms = 0;
    } else if (st.block_lag_time_running) {
        st.elapsed_block_lag_time_in_ms += dt_ms;
        if (st.elapsed_block_lag_time_in_ms >= lag_ms) {
            st.block_lag_time_running = FALSE;
        }
    }
}

} // namespace

void inputs_init() {
    for (S_inputs_status& st : inputs_status) {
        st = c_start;
    }
}

void inputs_main(s32_t dt_ms) {
    for (s16_t i = 0; i < INPUTS_NO_OF; i++) {
        inputs_process(i, dt_ms);
    }
}

void inputs_process(s16_t i, s32_t dt_ms) {
    if (!in_range(i)) {
        return;
    }
    S_inputs_status& st = inputs_status[i];
    const S_inputs_ids& ids = c_inputs_ids[i];
    const boolean_t raw = d_in_read_enum(ids.input_enum_value_id);
    steady_state(st, ids, raw, dt_ms);
    // Has to be saved before the next line overwrites it, because lag recognises the end of a
    // block by comparing old and new.
    const bool was_blocking = st.is_blocking_dosing == TRUE;
    st.is_blocking_dosing = blocks(st, ids, raw) ? TRUE : FALSE;
    lag(st, ids, was_blocking, dt_ms);
}

// The lag flag is set in the same pass that clears the block, so the answer has no gap between the
// two.
boolean_t inputs_is_blocking_dosing() {
    for (const S_inputs_status& st : inputs_status) {
        if (st.is_blocking_dosing || st.block_lag_time_running) {
            return TRUE;
        }
    }
    return FALSE;
}

boolean_t inputs_state_is_on(s16_t i) {
    return in_range(i) ? inputs_status[i].input_is_on : FALSE;
}
