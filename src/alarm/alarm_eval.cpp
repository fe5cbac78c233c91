// The evaluators of flow and circulation, the limits of the measured values, the dosing-time,
// output and refill latches, the programmable inputs and the battery. The canister families
// are in alarm_eval_level.cpp.
#include "alarm_eval_if.h"
#include "switchout_if.h"

#include <array>

#include "Config_conditions_if.h"
#include "alarm_eval_common.h"
#include "alarm_if.h"
#include "btc_if.h"
#include "control_if.h"
#include "control_level_if.h"
#include "inputs_if.h"
#include "iop_if.h"

using alarm_eval::enum_value;
using alarm_eval::holds;
using alarm_eval::num;
using alarm_eval::update;
using alarm_eval::valid_by;

namespace {

// The output's latched on-time alarm; FALSE for an output outside 0..9.
boolean_t output_latch(s16_t output) {
    // Starts as FALSE and counts only when the getter reports e_err_ok, so a failed query reads as
    // no alarm.
    boolean_t alarm = FALSE;
    return switchout_get_on_period_alarm(output, &alarm) == e_err_ok ? alarm : FALSE;
}

// ---- Flow and circulation ----

E_Hmi_Enum_value_id flow_setting() {
    return enum_value(e_enum_flow_input);
}

// Ties the alarm being evaluated to its counterpart. The counterpart is only looked at when the
// alarm ends, to decide whether the start delay may begin.
struct T_flow_pair {
    T_Hmi_item_id id;
    T_Hmi_item_id other;
};

// Turns one digital input into an alarm: input on means flow, input off means alarm. Buzzer, page
// and acknowledgement hang on the change to active, the start delay on the change to inactive,
// while the list entry and relay are requested on every call as long as the alarm is displayed.
void evaluate_flow(T_flow_pair pair, s16_t input) {
    const bool bk = holds(e_c_bk);
    // Acknowledgement and sound each have two settings, and e_c_bk picks which one applies, so
    // both must be read with the same bk.
    const bool manual =
        enum_value(bk ? e_enum_al_cfg_quitt_flow_bk : e_enum_al_cfg_quitt_flow_verido) == e_enum_val_manual;
    const bool sound =
        enum_value(bk ? e_enum_al_cfg_sound_flow_bk : e_enum_al_cfg_sound_flow_verido) == e_enum_val_active;

    // Both old states must be taken before alarm_statusUpdate; read afterwards they would equal
    // the new ones and no change would ever be seen.
    const boolean_t was_active = alarm_isActive(pair.id);
    boolean_t was_displayed = FALSE;
    alarm_isDisplayed(pair.id, &was_displayed);
    alarm_statusUpdate(pair.id, alarm_d_in_read(input) ? FALSE : TRUE);
    // Read back instead of derived from the input, so that the steps below follow the state the
    // alarm really took.
    const boolean_t is_active = alarm_isActive(pair.id);

    // Only the inactive-to-active change gets here, so a lasting loss of flow does not request the
    // buzzer or the alarm page again on each call.
    if (!was_active && is_active) {
        alarm_quitDelay();
        if (manual) {
            alarm_requestFlashBacklight();
            alarm_requestAlarmPage();
        } else {
            // Without manual acknowledgement the alarm is acknowledged at once, and neither the
            // page nor the flashing backlight is requested.
            alarm_setQuit(pair.id);
        }
        // With automatic acknowledgement the buzzer stays silent even if sound is active, except
        // under the UK default set. With manual acknowledgement the sound setting alone decides.
        if (sound && (manual || enum_value(e_enum_default_set) == e_enum_val_default_uk)) {
            alarm_requestBuzzer();
        }
    }
    // Queried again because the status update and the acknowledgement above come after the first
    // query.
    boolean_t is_displayed = FALSE;
    alarm_isDisplayed(pair.id, &is_displayed);
    if (was_displayed && !is_displayed) {
        alarm_recordEnd(pair.id); // the step records no ends for the pair
    }
    // The delay waits for both alarms: if flow returns while circulation is still displayed,
    // nothing starts here, and the later end of the circulation alarm starts it.
    if (was_active && !is_active) {
        boolean_t other_displayed = FALSE;
        alarm_isDisplayed(pair.other, &other_displayed);
        if (!other_displayed) {
            alarm_startDelay(); // after every loss of flow dosing waits the start delay again
        }
    }
    if (is_displayed && manual) {
        alarm_listOverride(e_msg_al_list_flow);
        alarm_requestRelay();
    }
}

// ---- Limits ----

struct T_limit_alarm {
    T_Hmi_item_id id;
    // Condition that must hold for the alarm to be evaluated at all; see valid_by in limit_alarm.
    u16_t condition;
    T_Hmi_item_id limit;
    T_Hmi_item_id limit_br; // the bromine limit, or e_no_item
    T_Hmi_item_id value;
    // Direction of the comparison: true alarms above the limit, false below it.
    bool upper;
    E_alarm_list list;
    T_Hmi_item_id line;
};

// clang-format off
constexpr T_limit_alarm c_limits[] = {
    {e_msg_al_ph_upper, e_c_ph, e_num_ph_upper_al, e_no_item, e_num_ph, true, e_alarm_list_ph, e_msg_al_list_upper},
    {e_msg_al_ph_lower, e_c_ph, e_num_ph_lower_al, e_no_item, e_num_ph, false, e_alarm_list_ph, e_msg_al_list_lower},
    {e_msg_al_cl_upper, e_c_cl, e_num_cl_upper_al, e_no_item, e_num_cl, true, e_alarm_list_cl, e_msg_al_list_upper},
    {e_msg_al_cl_lower, e_c_cl, e_num_cl_lower_al, e_no_item, e_num_cl, false, e_alarm_list_cl, e_msg_al_list_lower},
    {e_msg_al_mv_upper, e_c_mv, e_num_mv_upper_al_cl, e_num_mv_upper_al_br, e_num_mv, true, e_alarm_list_mv, e_msg_al_list_upper},
    {e_msg_al_mv_lower, e_c_mv, e_num_mv_lower_al_cl, e_num_mv_lower_al_br, e_num_mv, false, e_alarm_list_mv, e_msg_al_list_lower},
    {e_msg_al_t1_upper, e_c_t1, e_num_t1_upper_al, e_no_item, e_num_t1, true, e_alarm_list_t, e_msg_al_list_upper_t1},
    {e_msg_al_t1_lower, e_c_t1, e_num_t1_lower_al, e_no_item, e_num_t1, false, e_alarm_list_t, e_msg_al_list_lower_t1},
    {e_msg_al_t2_upper, e_c_t2, e_num_t2_upper_al, e_no_item, e_num_t2, true, e_alarm_list_t, e_msg_al_list_upper_t2},
    {e_msg_al_t2_lower, e_c_t2, e_num_t2_lower_al, e_no_item, e_num_t2, false, e_alarm_list_t, e_msg_al_list_lower_t2},
    {e_msg_al_t3_upper, e_c_t3, e_num_t3_upper_al, e_no_item, e_num_t3, true, e_alarm_list_t, e_msg_al_list_upper_t3},
    {e_msg_al_t3_lower, e_c_t3, e_num_t3_lower_al, e_no_item, e_num_t3, false, e_alarm_list_t, e_msg_al_list_lower_t3},
};
// clang-format on

template <T_Hmi_item_id id> void limit_alarm() {
    // Rejects an id outside the limit range at compile time. It relies on the twelve limit ids
    // lying between these two in the enumeration; an id in the range but without a row in c_limits
    // would compile and do nothing.
    static_assert(id >= e_msg_al_ph_upper && id <= e_msg_al_t3_lower);
    for (const T_limit_alarm& a : c_limits) {
        if (a.id != id) {
            continue;
        }
        if (!valid_by(a.id, holds(a.condition))) {
            return;
        }
        // Without flow the water in the cell stands: the state is kept as it is.
        if (!alarm_flowAlarm()) {
            // The bromine limit applies only if the row has one and the device condition holds.
            // The pH, chlorine and temperature rows carry e_no_item and therefore keep their
            // single limit.
            const s16_t limit = num(a.limit_br != e_no_item && holds(e_c_bk_br) ? a.limit_br : a.limit);
            const s16_t value = num(a.value);
            // Raw integers are compared, so value and limit must use the same number of decimals.
            // The comparison is strict: a value equal to its limit is not beyond it.
            const bool beyond = a.upper ? value > limit : value < limit;
            // The inputs are asked as well as the flow alarm: if flow is missing while no flow
            // alarm is present, the update receives false even for a value beyond its limit.
            if (update(a.id, beyond && alarm_get_current_flow(), e_enum_al_cfg_sound_others)) {
                alarm_requestRelay();
            }
        }
        // Stands outside the flow check, so an alarm kept through a loss of flow still appears in
        // its list.
        if (alarm_isActive(a.id)) {
            alarm_listAdd(a.list, a.line);
        }
        return;
    }
}

// ---- Dosing time ----

struct T_dostime_alarm {
    T_Hmi_item_id id;
    u16_t condition;
    // Setting that selects between the intelligent and the normal maximum.
    T_Hmi_item_id option;
    T_Hmi_item_id max_intelligent, max_normal;       // chlorine device (or the only pair)
    T_Hmi_item_id max_intelligent_br, max_normal_br; // bromine device, or e_no_item
    // Asked for the current state of the supervision; the comparison with the maximum time is not
    // done here.
    boolean_t (*supervision)();
    E_alarm_list list;
};

constexpr T_dostime_alarm c_dostime_ph = {e_msg_al_ph_dostime,
                                          e_c_ph,
                                          e_enum_ph_intelligent_dostime,
                                          e_num_ph_max_intelligent_dostime,
                                          e_num_ph_max_dostime,
                                          e_no_item,
                                          e_no_item,
                                          control_ph_dostime_alarm_active,
                                          e_alarm_list_ph};
constexpr T_dostime_alarm c_dostime_cl = {e_msg_al_cl_dostime,
                                          e_c_cl,
                                          e_enum_cl_intelligent_dostime,
                                          e_num_cl_max_intelligent_dostime,
                                          e_num_cl_max_dostime,
                                          e_no_item,
                                          e_no_item,
                                          control_cl_dostime_alarm_active,
                                          e_alarm_list_cl};
// The only row with bromine maxima. Its condition is e_c_mv_ctrl, whereas the mV limits depend on
// e_c_mv, so the two kinds of alarm can differ in validity.
constexpr T_dostime_alarm c_dostime_mv = {e_msg_al_mv_dostime,
                                          e_c_mv_ctrl,
                                          e_enum_mv_intelligent_dostime,
                                          e_num_mv_max_intelligent_dostime_cl,
                                          e_num_mv_max_dostime_cl,
                                          e_num_mv_max_intelligent_dostime_br,
                                          e_num_mv_max_dostime_br,
                                          control_mv_dostime_alarm_active,
                                          e_alarm_list_mv};

// Shared evaluator of the three dosing-time alarms. During a flow alarm the state is left alone
// and only the list entry is renewed, so a maximum changed to 0 in that time takes effect once the
// flow alarm has gone.
void dostime_alarm(const T_dostime_alarm& a) {
    if (!valid_by(a.id, holds(a.condition))) {
        return;
    }
    if (!alarm_flowAlarm()) {
        const bool intelligent = enum_value(a.option) == e_enum_val_yes;
        // Only max_normal_br is tested, so a row must set both bromine ids or neither.
        const bool br = a.max_normal_br != e_no_item && holds(e_c_bk_br);
        const T_Hmi_item_id max_id = intelligent ? (br ? a.max_intelligent_br : a.max_intelligent)
                                                 : (br ? a.max_normal_br : a.max_normal);
        // A maximum of 0 switches the alarm off. The return also skips the list entry below.
        if (num(max_id) == 0) {
            alarm_setInvalid(a.id); // no supervision
            return;
        }
        alarm_setValid(a.id);
        // Latching: only acknowledgement ends it (and resets the supervision).
        if (update(a.id, alarm_isActive(a.id) || a.supervision(), e_enum_al_cfg_sound_others)) {
            alarm_requestRelay();
        }
    }
    if (alarm_isActive(a.id)) {
        alarm_listAdd(a.list, e_msg_al_list_dostime);
    }
}

// ---- Output and refill latches ----

void latched_alarm(T_Hmi_item_id id, u16_t condition, bool latched) {
    if (!valid_by(id, holds(condition))) {
        return;
    }
    // The alarm's own active state is fed back in, so it stays active even if the source latch
    // drops out first.
    if (update(id, alarm_isActive(id) || latched, e_enum_al_cfg_sound_others)) {
        alarm_requestRelay();
    }
}

// Indexed by the zero-based output number, so the order must follow the on-time message ids.
constexpr std::array<u16_t, 10> c_output_conditions = {
    e_c_out1_active, e_c_out2_active, e_c_out3_active, e_c_out4_active, e_c_out5_active,
    e_c_out6_active, e_c_out7_active, e_c_out8_active, e_c_out9_active, e_c_out10_active};

// ---- Programmable inputs ----

struct S_alarm_in_properties {
    T_Hmi_item_id message_id;
    T_Hmi_item_id msg_conf_id;
    // The row applies only while the setting msg_conf_id has this value.
    E_Hmi_Enum_value_id msg_conf_value_id;
    s16_t index_of_input;
    boolean_t input_state_to_trigger_msg;
};

// Two rows per input, first on, then off: the row is twice the input index, plus one for off. The
// wrappers below pass these row numbers as literals, so reordering the table would make them
// evaluate the wrong alarm.
constexpr std::array<S_alarm_in_properties, 8> c_alarm_in_properties = {{
    {e_msg_al_in1_on, e_enum_in1_msg, e_enum_val_msg_if_on, 0, TRUE},
    {e_msg_al_in1_off, e_enum_in1_msg, e_enum_val_msg_if_off, 0, FALSE},
    {e_msg_al_in2_on, e_enum_in2_msg, e_enum_val_msg_if_on, 1, TRUE},
    {e_msg_al_in2_off, e_enum_in2_msg, e_enum_val_msg_if_off, 1, FALSE},
    {e_msg_al_in3_on, e_enum_in3_msg, e_enum_val_msg_if_on, 2, TRUE},
    {e_msg_al_in3_off, e_enum_in3_msg, e_enum_val_msg_if_off, 2, FALSE},
    {e_msg_al_in4_on, e_enum_in4_msg, e_enum_val_msg_if_on, 3, TRUE},
    {e_msg_al_in4_off, e_enum_in4_msg, e_enum_val_msg_if_off, 3, FALSE},
}};

} // namespace

void alarm_not_evaluated() {}

// ---- Helpers ----

s16_t alarm_get_flow_input(s16_t* p_index) {
    *p_index = flow_setting() == e_enum_val_flow_in1 ? 0 : 1;
    // A flow input always exists: index 0 for the setting in1, index 1 for every other setting,
    // including both.
    return 1;
}

// Returns 1 only if both inputs are in use; circulation is then input 0 and flow input 1.
// Otherwise it returns 0 and leaves *p_index unwritten, so callers must check the result.
s16_t alarm_get_circulation_input(s16_t* p_index) {
    if (flow_setting() != e_enum_val_flow_both) {
        return 0;
    }
    *p_index = 0;
    return 1;
}

// Reads the inputs the two helpers name, so that flow means the same input everywhere.
boolean_t alarm_get_current_flow() {
    s16_t flow = 1;
    alarm_get_flow_input(&flow);
    bool on = alarm_d_in_read(flow) == TRUE;
    // With both inputs in use, flow counts as present only if both are on.
    if (s16_t circulation = 0; alarm_get_circulation_input(&circulation)) {
        on = on && alarm_d_in_read(circulation) == TRUE;
    }
    return on ? TRUE : FALSE;
}

// ---- Flow and circulation ----

void alarm_flow() {
    s16_t input = 1;
    alarm_get_flow_input(&input);
    evaluate_flow({e_msg_al_flow, e_msg_al_circulation}, input);
}

void alarm_circulation() {
    s16_t input = 0;
    if (!alarm_get_circulation_input(&input)) {
        // Withdrawn when the setting no longer uses both inputs, and validated again below when it
        // does.
        alarm_setInvalid(e_msg_al_circulation);
        return;
    }
    alarm_setValid(e_msg_al_circulation);
    evaluate_flow({e_msg_al_circulation, e_msg_al_flow}, input);
}

// ---- Limits ----

void alarm_phUpper() {
    limit_alarm<e_msg_al_ph_upper>();
}
void alarm_phLower() {
    limit_alarm<e_msg_al_ph_lower>();
}
void alarm_clUpper() {
    limit_alarm<e_msg_al_cl_upper>();
}
void alarm_clLower() {
    limit_alarm<e_msg_al_cl_lower>();
}
void alarm_mvUpper() {
    limit_alarm<e_msg_al_mv_upper>();
}
void alarm_mvLower() {
    limit_alarm<e_msg_al_mv_lower>();
}
void alarm_t1Upper() {
    limit_alarm<e_msg_al_t1_upper>();
}
void alarm_t1Lower() {
    limit_alarm<e_msg_al_t1_lower>();
}
void alarm_t2Upper() {
    limit_alarm<e_msg_al_t2_upper>();
}
void alarm_t2Lower() {
    limit_alarm<e_msg_al_t2_lower>();
}
void alarm_t3Upper() {
    limit_alarm<e_msg_al_t3_upper>();
}
void alarm_t3Lower() {
    limit_alarm<e_msg_al_t3_lower>();
}

// ---- Dosing time ----

void alarm_phDosTime() {
    dostime_alarm(c_dostime_ph);
}
void alarm_clDosTime() {
    dostime_alarm(c_dostime_cl);
}
void alarm_mvDosTime() {
    dostime_alarm(c_dostime_mv);
}

// ---- Output and refill latches ----

void alarm_out1_2_3_4_on_time(T_Hmi_item_id id) {
    // The output number comes from the distance between ids, so out3 gives 2. This needs the ten
    // on-time ids to be consecutive. Despite its name the function serves all ten outputs.
    const s16_t output = static_cast<s16_t>(id - e_msg_al_out1_on_time);
    // Keeps a foreign id from indexing past the condition table.
    if (output < 0 || output >= static_cast<s16_t>(c_output_conditions.size())) {
        return;
    }
    latched_alarm(id, c_output_conditions[output], output_latch(output) == TRUE);
}
void alarm_out1_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out1_on_time);
}
void alarm_out2_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out2_on_time);
}
void alarm_out3_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out3_on_time);
}
void alarm_out4_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out4_on_time);
}
void alarm_out5_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out5_on_time);
}
void alarm_out6_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out6_on_time);
}
void alarm_out7_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out7_on_time);
}
void alarm_out8_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out8_on_time);
}
void alarm_out9_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out9_on_time);
}
void alarm_out10_on_time() {
    alarm_out1_2_3_4_on_time(e_msg_al_out10_on_time);
}

void alarm_btc_refill_time() {
    // Same latching as for the outputs, with the refill supervision as source.
    latched_alarm(e_msg_al_btc_refill_time, e_c_btc_refill_active, btc_refill_on_time_alarm_active() == TRUE);
}

// ---- Programmable inputs ----

void alarm_in(s16_t row) {
    // Rows 0 to 7 exist; any other is ignored before the table is indexed.
    if (row < 0 || row >= static_cast<s16_t>(c_alarm_in_properties.size())) {
        return;
    }
    const S_alarm_in_properties& p = c_alarm_in_properties[row];
    // Preset so that the row counts as not chosen if the check writes nothing.
    boolean_t chosen = FALSE;
    Hmi_Enum_check_value_id(p.msg_conf_id, p.msg_conf_value_id, &chosen);
    if (!valid_by(p.message_id, chosen == TRUE)) {
        return;
    }
    const bool on = inputs_state_is_on(p.index_of_input) == TRUE;
    // Alarms when the input matches the row's trigger state: in row 1 an input that is off gives
    // false == false, hence an alarm. Flow plays no part here.
    if (update(p.message_id, on == (p.input_state_to_trigger_msg == TRUE), e_enum_al_cfg_sound_others)) {
        alarm_requestRelay();
    }
}
void alarm_in1_on() {
    alarm_in(0);
}
void alarm_in1_off() {
    alarm_in(1);
}
void alarm_in2_on() {
    alarm_in(2);
}
void alarm_in2_off() {
    alarm_in(3);
}
void alarm_in3_on() {
    alarm_in(4);
}
void alarm_in3_off() {
    alarm_in(5);
}
void alarm_in4_on() {
    alarm_in(6);
}
void alarm_in4_off() {
    alarm_in(7);
}

// ---- Battery ----

void alarm_battery() {
    constexpr s16_t c_battery_low = 271; // 2.71 V, two decimals
    alarm_setValid(e_msg_al_battery);
    // Strictly below: 270 alarms, 271 does not. The entry goes into the pH list, and only when
    // update returns true.
    if (update(e_msg_al_battery, num(e_num_bat) < c_battery_low, e_enum_al_cfg_sound_others)) {
        alarm_listAdd(e_alarm_list_ph, e_msg_al_list_battery); // no relay
    }
}
