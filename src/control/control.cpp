// The dosing controller. One round per 100 ms: the alarm step, then per configured channel the
// blocking check, the operating status, the channel step and its canisters, then the active
// oxygen and the session timeouts. A channel is idle, in a relay cycle, in magnet-pump mode or
// in manual dosing; control_initSet returns it to idle.
//
// Deviations kept on purpose: a blocked channel stores rate 0 (so the shown rate and the
// canister count stop with the pump); a stroke rate of 0 stops the magnet pump instead of
// dividing by it; the round's interval is clamped to 16 bits; a channel blocks in the round
// its flow sensor reports no flow, without waiting for the flow alarm's delay; a reading
// pinned at its range edge or no longer refreshed by the I/O controller doses nothing
// automatically.
#include "Hmi_Session_request_if.h"
#include "control_if.h"
#include "switchout_if.h"

#include "alarm_eval_if.h"
#include "alarm_if.h"
#include "control_level_if.h"

#include <cstdint>
#include <pthread.h>
#include <unistd.h>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_watchdog_if.h"
#include "backwash_if.h"
#include "btc_if.h"
#include "d_in_if.h"
#include "d_out_if.h"
#include "dataserver_if.h"
#include "inputs_if.h"
#include "measure_if.h"
#include "o2_if.h"
#include "pump_if.h"
#include "threading_if.h"
#include "timer_if.h"

// clang-format off
const T_controlParameters C_phControlParameters = {
    e_num_ph, e_num_ph_setpoint, e_num_ph_p_range_new, e_no_item, e_num_ph_cycle_time, e_num_ph_min_dos, e_no_item,
    e_num_ph_deadzone, e_num_ph_dos_rate, e_enum_ph_current_dos_dir, e_enum_ph_dos_config,
    e_iop_d_out_rel_ph_plus, e_iop_d_out_rel_ph_minus,
    e_enum_ph_pump_on, e_enum_ph_intelligent_dostime, e_num_ph_max_dostime, e_num_ph_max_intelligent_dostime,
    e_num_ph_dostime_delta};
// Both directions name the same relay here, and pumps_off_by_config and other_direction_off test
// for that: one shared output is cleared whatever the dosing configuration says, and no opposite
// pump has to be stopped.
const T_controlParameters C_clControlParameters = {
    e_num_cl, e_num_cl_setpoint, e_num_cl_p_range_new, e_no_item, e_num_cl_cycle_time, e_num_cl_min_dos, e_no_item,
    e_num_cl_deadzone, e_num_cl_dos_rate, e_enum_cl_current_dos_dir, e_enum_cl_dos_config,
    e_iop_d_out_rel_disinf, e_iop_d_out_rel_disinf,
    e_enum_cl_pump_on, e_enum_cl_intelligent_dostime, e_num_cl_max_dostime, e_num_cl_max_intelligent_dostime,
    e_num_cl_dostime_delta};
// This bundle and the next serve the same channel. They share the measured value, the dosing
// configuration and the relay, and differ in setpoint, range, cycle time, minimum dose and time
// limits; control_get_parameters picks one.
const T_controlParameters C_mvClControlParameters = {
    e_num_mv, e_num_mv_setpoint_cl, e_num_mv_p_range_cl_new, e_no_item, e_num_mv_cycle_time_cl, e_num_mv_min_dos_cl,
    e_no_item, e_num_mv_deadzone, e_num_mv_dos_rate, e_enum_mv_current_dos_dir, e_enum_mv_dos_config,
    e_iop_d_out_rel_disinf, e_iop_d_out_rel_disinf,
    e_enum_mv_pump_on, e_enum_mv_intelligent_dostime, e_num_mv_max_dostime_cl, e_num_mv_max_intelligent_dostime_cl,
    e_num_mv_dostime_delta_cl};
const T_controlParameters C_mvBrControlParameters = {
    e_num_mv, e_num_mv_setpoint_br, e_num_mv_p_range_br_new, e_no_item, e_num_mv_cycle_time_br, e_num_mv_min_dos_br,
    e_no_item, e_num_mv_deadzone, e_num_mv_dos_rate, e_enum_mv_current_dos_dir, e_enum_mv_dos_config,
    e_iop_d_out_rel_disinf, e_iop_d_out_rel_disinf,
    e_enum_mv_pump_on, e_enum_mv_intelligent_dostime, e_num_mv_max_dostime_br, e_num_mv_max_intelligent_dostime_br,
    e_num_mv_dostime_delta_br};
// clang-format on

namespace {

// What else a channel needs beyond its parameter bundle.
struct T_channel {
    // Tested in every round that runs, so a channel can appear or vanish with the configuration
    // without a restart.
    E_Config_condition condition; // the channel exists
    // Cl and mV test the same condition, so their pump type changes together.
    E_Config_condition magnet;    // its pump is a magnet pump
    T_Hmi_item_id op_mode, on_off, op_status;
    T_Hmi_item_id msg_lower, msg_upper, msg_dostime;
    // Cl and mV have a single canister, entered as canister_plus; check_alarms relies on that and
    // looks at canister_minus for pH only.
    T_Hmi_item_id canister_minus, canister_plus; // level alarms (e_no_item: none)
    T_Hmi_item_id strokes_per_min;
};

// clang-format off
constexpr T_channel c_channels[CONTROL_NO_OF_CHANNELS] = {
    {e_c_ph, e_c_ph_magnet, e_enum_ph_op_mode, e_enum_ph_on_off, e_enum_ph_op_status,
     e_msg_al_ph_lower, e_msg_al_ph_upper, e_msg_al_ph_dostime,
     e_msg_al_level_ph_minus, e_msg_al_level_ph_plus, e_num_ph_pump_strokes_per_min},
    {e_c_cl, e_c_disinf_magnet, e_enum_cl_op_mode, e_enum_cl_on_off, e_enum_cl_op_status,
     e_msg_al_cl_lower, e_msg_al_cl_upper, e_msg_al_cl_dostime,
     e_no_item, e_msg_al_cl_level, e_num_cl_pump_strokes_per_min},
    {e_c_mv_ctrl, e_c_disinf_magnet, e_enum_mv_op_mode, e_enum_mv_on_off, e_enum_mv_op_status,
     e_msg_al_mv_lower, e_msg_al_mv_upper, e_msg_al_mv_dostime,
     e_no_item, e_msg_al_mv_level, e_num_mv_pump_strokes_per_min},
};
// clang-format on

// The session events that end a manual dosing, per channel.
constexpr s16_t c_stop_events[CONTROL_NO_OF_CHANNELS] = {0, 2, 1};

// Order of the channels in a round.
constexpr E_control_channel c_round_order[] = {e_control_ph, e_control_mv, e_control_cl};

// The counter takes the 21 values 0 to 20. It advances per pulse_process call, not per round, so
// two magnet channels move it twice as fast as one.
constexpr s16_t CYCLE_COUNTER_WRAP = 20;
// About 277 hours. supervise_dostime stops adding above this value, so the 32-bit time cannot wrap
// to a small number and start the limit afresh.
constexpr u32_t DOSTIME_LIMIT_MS = 999999999;

// Indexed by E_control_channel. channel_of derives the channel from an element's address, so the
// functions here need a pointer into this array, not a copy.
T_controlSet control_sets[CONTROL_NO_OF_CHANNELS];
T_controlPulseSet control_pulse_sets[CONTROL_NO_OF_CHANNELS];
s16_t cycle_counter = 0;
// Time since the previous round, set once in control_main and read by all steps of the round:
// cycle time, dosing-time supervision and the remaining manual time.
u16_t control_timeSinceLastCallInMs = 0;
u32_t control_last_ms_ticks = 0;
// Makes the first round count 0 ms, so the start delay between control_init and that round is not
// taken for dosing time.
boolean_t control_first_run = TRUE;

// ---- Alarms as the channels see them ------------------------------------------------

// The alarm model decides every alarm; the dosing-time alarms are also the supervision's own
// flags, so a tripped supervision stops its channel even before the alarm's evaluator runs.
boolean_t own_dostime_alarm(T_Hmi_item_id id) {
    // Any id other than the three dosing-time alarms yields FALSE, which lets alarm_active and
    // alarm_displayed ask for all ids alike.
    switch (id) {
    case e_msg_al_ph_dostime:
        return control_sets[e_control_ph].dostime_alarm_active;
    case e_msg_al_cl_dostime:
        return control_sets[e_control_cl].dostime_alarm_active;
    case e_msg_al_mv_dostime:
        return control_sets[e_control_mv].dostime_alarm_active;
    default:
        return FALSE;
    }
}
bool alarm_active(T_Hmi_item_id id) {
    return alarm_isActive(id) || own_dostime_alarm(id);
}
bool alarm_displayed(T_Hmi_item_id id) {
    boolean_t shown = FALSE;
    alarm_isDisplayed(id, &shown);
    return shown || own_dostime_alarm(id);
}

// ---- Item access --------------------------------------------------------------------

s16_t num(T_Hmi_item_id id) {
    return hmi_item::number(id);
}
E_Hmi_Enum_value_id option(T_Hmi_item_id id) {
    return hmi_item::choice(id, e_enum_val_min);
}
void set_option(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    Hmi_Enum_set_value_id(0, id, value);
}
bool holds(E_Config_condition condition) {
    return Config_check_condition(0, condition) == TRUE;
}

// The pointer difference is the array index, so it is valid only for an element of control_sets.
E_control_channel channel_of(const T_controlSet* set) {
    return static_cast<E_control_channel>(set - control_sets);
}

// Changes the displayed item only; the caller has to switch the output itself.
void set_pump_on(const T_controlParameters* p, bool on) {
    set_option(p->pumpOn, on ? e_enum_val_on : e_enum_val_off);
}

// Both pumps off, each only when the configuration doses in its direction (a pump of an unused
// direction may serve another function).
void pumps_off_by_config(const T_controlParameters* p) {
    // With one shared relay there is no unused direction to spare, so it is cleared without
    // looking at the configuration.
    if (p->relayIdPlus == p->relayIdMinus) {
        d_out_clear(p->relayIdPlus);
        return;
    }
    const E_Hmi_Enum_value_id config = option(p->dosConfig);
    if (config != e_enum_val_dminus) {
        d_out_clear(p->relayIdPlus);
    }
    if (config != e_enum_val_dplus) {
        d_out_clear(p->relayIdMinus);
    }
}

// pH dosed both ways: the pump of the other direction off before one goes on, so acid and
// base are never dosed together (both pumps are pH's own then).
void other_direction_off(const T_controlParameters* p, E_iop_d_out relay_on) {
    if (p->relayIdPlus == p->relayIdMinus || option(p->dosConfig) != e_enum_val_dplusminus) {
        return;
    }
    // If the plus relay is about to go on, the minus relay is cleared, and the other way round.
    // Call it before d_out_set to keep the two from overlapping.
    d_out_clear(relay_on == p->relayIdPlus ? p->relayIdMinus : p->relayIdPlus);
}

void clear_supervision(T_controlSet* set) {
    // The alarm flag is left alone: a tripped supervision outlives the end of the dosing and is
    // cleared through reset_dostime. With both times at 0, the next supervise_dostime call takes a
    // new start value.
    set->extended_monitoring_cycle = FALSE;
    set->current_dostime_plus = 0;
    set->current_dostime_minus = 0;
    set->last_monitoring_cycle = 0;
}

// pH with the domestic product dosed both ways takes a third of the rate towards a higher pH.
bool domestic_rule(E_control_channel ch, const T_controlParameters* p, s16_t w, s16_t x) {
    // The setpoint must lie above the value, so dosing towards a lower pH keeps its full rate.
    return ch == e_control_ph && w > x && option(p->dosConfig) == e_enum_val_dplusminus &&
           option(e_enum_ph_product) == e_enum_val_ph_domestic;
}

// ---- Dosing-time supervision --------------------------------------------------------

void supervise_dostime(T_controlSet* set, const T_controlParameters* p, s16_t x, s16_t w, s16_t e) {
    // Called by control_calcDosRate while a rate above 0 is wanted. It adds the round's interval
    // to the time of the current direction and zeroes the other one, so a change of direction
    // starts a new period.
    const bool plus = set->dosDir == e_enum_val_dplus;
    u32_t& c = plus ? set->current_dostime_plus : set->current_dostime_minus;
    (plus ? set->current_dostime_minus : set->current_dostime_plus) = 0;
    const E_dostime_mode mode =
        option(p->enum_intelligent_dostime_id) == e_enum_val_yes ? e_dostime_intelligent : e_dostime_normal;
    // Time gathered under one mode must not count against the other mode's limit. After
    // control_initSet the mode is unknown, so the first call also passes through here.
    if (mode != set->last_dostime_mode) {
        set->last_dostime_mode = mode;
        clear_supervision(set);
    }
    // A time of 0 marks a new period: the value now is what progress is measured from, and the
    // cleared last_max_dostime forces the limit below to be worked out anew.
    if (c == 0) {
        set->last_max_dostime = 0;
        set->value_at_start_of_cycle = x;
    }
    if (c <= DOSTIME_LIMIT_MS) {
        c += control_timeSinceLastCallInMs;
    }
    if (mode == e_dostime_normal) {
        // The limit is in minutes and 0 or less switches it off. With 60, the alarm trips once the
        // time reaches 3600000 ms.
        const s16_t tn = num(p->num_max_dostime_id);
        if (tn > 0 && c / 60000 >= static_cast<u32_t>(tn)) {
            set->dostime_alarm_active = TRUE;
        }
        return;
    }
    const s16_t ti = num(p->num_max_intelligent_dostime_id);
    // Progress in the dosing direction, positive when the value moves towards the setpoint. Dosing
    // down from 750 to 740 gives 10; a rise to 755 gives -5.
    const s32_t moved = plus ? x - set->value_at_start_of_cycle : set->value_at_start_of_cycle - x;
    // 30 seconds per minute of ti is half the basic limit: with ti = 60 the check comes after 1800
    // s. The flag lets it happen once, until the supervision is cleared.
    if (!set->extended_monitoring_cycle && c / 1000 > 30u * static_cast<u32_t>(ti < 0 ? 0 : ti)) {
        set->extended_monitoring_cycle = TRUE;
        if (moved < 0) {
            // The value went the wrong way: the period starts again from here.
            c = 0;
            set->value_at_start_of_cycle = x;
            set->last_monitoring_cycle = 0;
        }
    }
    // Enough progress proves that the dosing works, so a new period begins and no alarm can come
    // from the time spent so far.
    if (moved >= num(p->num_dostime_delta_id)) {
        clear_supervision(set);
        return;
    }
    const s32_t distance = plus ? w - x : x - w;
    // The closer the value is to the setpoint, or the lower the rate, the more time is granted.
    // With ti = 30, a distance of 40 and a rate of 20 the factor is 3 and the limit 90 minutes.
    const s32_t factor = distance <= 5 ? 5 : e <= 10 ? 4 : e <= 25 ? 3 : e <= 50 ? 2 : 1;
    const s16_t limit = static_cast<s16_t>(factor * ti);
    // Within a period the largest limit is kept while ti is unchanged: 90 minutes stay 90 when a
    // rising rate lowers the factor to 2, which would give 60. A changed ti takes the new limit at
    // once.
    set->last_monitoring_cycle = ti == set->last_max_dostime && set->last_monitoring_cycle > limit
                                     ? set->last_monitoring_cycle
                                     : limit;
    set->last_max_dostime = ti;
    // A limit of 0, as from ti = 0, disables the alarm; without the test it would trip at once.
    if (set->last_monitoring_cycle > 0 && c / 60000 >= static_cast<u32_t>(set->last_monitoring_cycle)) {
        set->dostime_alarm_active = TRUE;
        set->last_monitoring_cycle = 0;
    }
}

// ---- Blocking check and operating status -----------------------------------------------

void check_alarms(E_control_channel ch) {
    // Rebuilds the blocking flags from nothing each round, so a block ends by itself when its
    // cause is gone. blocked stops the pump; blockingAlarms additionally makes check_op_status
    // show an alarm.
    T_controlSet* set = &control_sets[ch];
    const T_channel& c = c_channels[ch];
    set->blocked = FALSE;
    set->blockingAlarms = FALSE;
    set->pump_blocks_dosing = FALSE;
    auto block = [&] { set->blocked = TRUE; };
    auto block_hard = [&] {
        set->blocked = TRUE;
        set->blockingAlarms = TRUE;
    };

    if (pump_blocks_dosing() || btc_blocks_dosing() || switchout_whirlpool_blocks_dosing() ||
        switchout_is_blocking_dosing() || backwash_is_blocking_dosing() || inputs_is_blocking_dosing()) {
        block();
        // Kept apart from the alarms so that check_op_status can show "blocked" when other
        // equipment is the cause.
        set->pump_blocks_dosing = TRUE;
    }
    // A pump test is held back only by the equipment checks above; alarms, missing flow and the
    // on/off settings do not stop it.
    if (set->manual && set->manualDosMode == e_pumpTest) {
        return;
    }
    if (alarm_displayed(e_msg_al_delay)) {
        block();
    }
    // Cl and mV each have a fixed acknowledge setting, while pH follows whichever applies to the
    // configuration. Manual acknowledgement turns a flow alarm into a hard block, shown as an
    // alarm instead of as missing flow.
    const T_Hmi_item_id ack_item = ch == e_control_cl   ? e_enum_al_cfg_quitt_flow_verido
                                   : ch == e_control_mv ? e_enum_al_cfg_quitt_flow_bk
                                   : holds(e_c_bk)      ? e_enum_al_cfg_quitt_flow_bk
                                                        : e_enum_al_cfg_quitt_flow_verido;
    const bool ack_manual = option(ack_item) == e_enum_val_manual;
    for (T_Hmi_item_id flow_msg : {e_msg_al_flow, e_msg_al_circulation}) {
        if (alarm_displayed(flow_msg)) {
            ack_manual ? block_hard() : block();
        }
    }
    // The sensor itself, so the dosing stops in the round the flow is lost.
    if (alarm_get_current_flow() == FALSE) {
        block();
    }
    // Manual dosing stays possible while the time alarm stands, since it does not pass through the
    // supervision.
    if (alarm_active(c.msg_dostime) && !set->manual) {
        block_hard();
    }
    // A value pinned at the range edge is a failed probe, not a reading: no automatic dosing
    // on it, shown as an alarm. A manual dose does not follow the reading.
    const T_controlParameters* p = control_get_parameters(ch);
    if (!set->manual && measure_at_range_edge(p->value, num(p->value)) == TRUE) {
        block_hard();
    }
    // Values the I/O controller no longer refreshes are no reading either.
    if (!set->manual && measure_values_current() == FALSE) {
        block_hard();
    }
    if (option(e_enum_al_cfg_dos_at_level_alarm) == e_enum_val_no) {
        // For pH only the canister of the current direction counts. dosDir is still the one left
        // by the previous round or by start_manual, because process_channel runs after this check.
        if (ch != e_control_ph) {
            if (alarm_active(c.canister_plus)) {
                block_hard();
            }
        } else if ((set->dosDir == e_enum_val_dminus && alarm_active(c.canister_minus)) ||
                   (set->dosDir == e_enum_val_dplus && alarm_active(c.canister_plus))) {
            block_hard();
        }
    }
    // Blocks Cl on the mV upper alarm only if Cl is configured to dose upwards and the setting
    // asks for it.
    if (ch == e_control_cl && alarm_active(e_msg_al_mv_upper) &&
        option(e_enum_cl_dos_config) == e_enum_val_dplus &&
        option(e_enum_mv_upper_al_blocks_cl_dosing) == e_enum_val_yes) {
        block_hard();
    }
    // A channel that is switched off is blocked without an alarm, and a manual dosing may still
    // run on it.
    if ((option(c.op_mode) == e_enum_val_off || option(c.on_off) == e_enum_val_off) && !set->manual) {
        block();
    }
    if (set->manual && set->manualDosMode != e_manualDos) {
        return;
    }
    // Dosing down at the lower limit, or up at the upper one, would drive the value further out.
    // The opposite direction stays free, so the controller can bring the value back. This also
    // holds for manual dosing in mode e_manualDos.
    if ((set->dosDir == e_enum_val_dminus && alarm_active(c.msg_lower)) ||
        (set->dosDir == e_enum_val_dplus && alarm_active(c.msg_upper))) {
        block_hard();
    }
}

// Shows one state by priority: alarm, flow, delay, blocked, manual, automatic. Needs the flags
// check_alarms has set in the same round. "Off" comes before all of them unless a manual dosing
// runs, but a hard-blocked pH channel shows its alarm even when off.
void check_op_status(E_control_channel ch) {
    const T_controlSet* set = &control_sets[ch];
    const T_channel& c = c_channels[ch];
    E_Hmi_Enum_value_id status = e_enum_val_auto;
    if (ch == e_control_ph && set->blockingAlarms) {
        set_option(c.op_status, e_enum_val_alarm);
        return;
    }
    if (option(c.op_mode) == e_enum_val_off || option(c.on_off) == e_enum_val_off) {
        status = e_enum_val_off;
        if (!set->manual) {
            set_option(c.op_status, status);
            return;
        }
    }
    if (set->blockingAlarms) {
        status = e_enum_val_alarm;
    } else if (alarm_displayed(e_msg_al_flow) || alarm_displayed(e_msg_al_circulation) ||
               alarm_get_current_flow() == FALSE) {
        status = e_enum_val_flow;
    } else if (alarm_displayed(e_msg_al_delay)) {
        status = e_enum_val_delay;
    } else if (set->pump_blocks_dosing) {
        status = e_enum_val_blocked;
    } else if (set->manual) {
        status = e_enum_val_manual;
    }
    set_option(c.op_status, status);
}

// ---- Relay cycle ----------------------------------------------------------------------

void stop_blocked(T_controlSet* set, const T_controlParameters* p) {
    set->dosRate = 0;
    pumps_off_by_config(p);
    set_pump_on(p, false);
}

// Starts a relay cycle if a rate is wanted; otherwise the channel stays idle and this is tried
// again next round.
void init_cycle(T_controlSet* set, const T_controlParameters* p) {
    const E_Hmi_Enum_value_id config = option(p->dosConfig);
    // The direction is settled before the blocked test. A block that depends on the direction,
    // such as a limit alarm, can therefore lift in the next round once the value has crossed the
    // setpoint.
    const bool minus =
        config == e_enum_val_dminus || (config == e_enum_val_dplusminus && num(p->setpoint) <= num(p->value));
    set->dosDir = minus ? e_enum_val_dminus : e_enum_val_dplus;
    set_option(p->dosDir, static_cast<E_Hmi_Enum_value_id>(set->dosDir));
    if (set->blocked) {
        stop_blocked(set, p);
        return;
    }
    // Also sets relayId to match the direction, which d_out_set below depends on.
    const s16_t rate = control_calcDosRate(set, p);
    if (rate == 0) {
        pumps_off_by_config(p);
        set_pump_on(p, false);
        return;
    }
    set->cycleTime = static_cast<u32_t>(num(p->cycleTime)) * 1000;
    set->currentTime = 0;
    // The point in the cycle at which the relay goes off. A rate of 30 with a 60 s cycle gives
    // 18000 ms. process_cycle works it out again each round, and applies the Cl factor there.
    set->offTime = static_cast<u32_t>(rate) * set->cycleTime / 100;
    set->active = TRUE;
    d_out_set(set->relayId);
    set_pump_on(p, true);
}

// Carries a running cycle one round further. The rate is recalculated each time, so the switch-off
// point follows the measured value within the cycle.
void process_cycle(T_controlSet* set, const T_controlParameters* p) {
    if (set->blocked) {
        stop_blocked(set, p);
        // Drops the cycle, so that dosing starts with a fresh one after the block instead of
        // resuming halfway.
        control_initSet(set);
        return;
    }
    // Saved first, because control_calcDosRate overwrites both and the end-of-cycle test below
    // compares old with new.
    const s16_t last_rate = set->dosRate;
    const s16_t last_dir = set->dosDir;
    set->currentTime += control_timeSinceLastCallInMs;
    const s16_t rate = control_calcDosRate(set, p);
    std::uint64_t off = static_cast<std::uint64_t>(set->cycleTime) * static_cast<std::uint64_t>(rate) / 100;
    // The factor is a percentage of the on time: 30000 ms with a factor of 150 becomes 45000 ms. A
    // negative factor counts as 0, so it cannot turn into a huge unsigned value.
    if (p == &C_clControlParameters) {
        const s16_t factor = num(e_num_cl_dos_factor);
        off = off * static_cast<std::uint64_t>(factor < 0 ? 0 : factor) / 100;
    }
    set->offTime = static_cast<u32_t>(off);
    // At 60 s and 30 percent the relay is off from 18000 ms until the cycle ends. At 100 percent
    // the switch-off point equals the cycle time, so the pump runs through into the next cycle
    // without a gap.
    if (set->offTime <= set->currentTime && set->currentTime < set->cycleTime) {
        d_out_clear(set->relayId);
        set_pump_on(p, false);
    }
    // Besides running out, a cycle ends early when dosing becomes necessary again, when the rate
    // jumps to 100 or when the direction turns; waiting for the rest of a long cycle would delay
    // the reaction. init_cycle starts the new one next round.
    if (set->currentTime >= set->cycleTime || (last_rate == 0 && rate > 0) ||
        (last_rate < 100 && rate == 100) || last_dir != set->dosDir) {
        set->active = FALSE;
    }
}

// ---- Magnet pump ----------------------------------------------------------------------

void pulse_off(T_controlPulseSet* pulse) {
    // Resets the pulse record only and switches no output, so process_channel can also call it for
    // a channel with a relay pump.
    pulse->dosing = FALSE;
    pulse->pumpLogoOn = FALSE;
    pulse->currentTime = 0;
}

// One round of magnet-pump dosing, automatic or manual. No on/off cycle is timed here; the pump
// gets its rate and stroke limit as a command and the output side makes the pulses.
void pulse_process(E_control_channel ch, T_controlSet* set, const T_controlParameters* p) {
    T_controlPulseSet* pulse = &control_pulse_sets[ch];
    if (++cycle_counter > CYCLE_COUNTER_WRAP) {
        cycle_counter = 0;
    }
    // Manual dosing skips control_calcDosRate, so neither the dead zone nor the dosing-time
    // supervision takes part in it.
    const s16_t rate = set->manual ? static_cast<s16_t>(100) : control_calcDosRate(set, p);
    const s16_t strokes = num(pulse->idPumpStrokesPerMin);
    if (!set->blocked && rate != 0 && strokes > 0) {
        set->dosRate = rate;
        // Integer division in two steps: rate 50 and 120 strokes give 24000, then 200. The
        // condition above keeps both divisors from being 0.
        pulse->cycleTime = 1200000 / rate / strokes;
        pulse->relayId = set->dosDir == e_enum_val_dminus ? p->relayIdMinus : p->relayIdPlus;
        pulse->dosing = TRUE;
        // The command is repeated now and then, not sent in each round. Two neighbouring counter
        // values are accepted so that two magnet channels, which take turns on the counter, both
        // get their command.
        if (cycle_counter == 19 || cycle_counter == 20) {
            T_iop_d_out command{};
            command.id = static_cast<s16_t>(pulse->relayId);
            command.activation = e_val_activate_after_cycle;
            command.main_mode = e_val_mode_dos_pulse;
            command.sub_mode = e_val_mode_continuous;
            // The command takes tenths of a percent, so a rate of 50 is sent as 500.
            command.dos_rate = static_cast<s16_t>(rate * 10);
            command.pulse_length = 200;
            command.max_pulse_rate = strokes;
            iop_d_out_set_dos_pulse(&command);
        }
        set_pump_on(p, true);
        return;
    }
    set->dosRate = 0;
    pulse_off(pulse);
    pumps_off_by_config(p);
    set_pump_on(p, false);
    set->last_monitoring_cycle = 0;
    set->active = FALSE;
    // The dead-zone flags are dropped only on a block. If the rate is 0 because the dead zone
    // holds the dosing, clearing them would let it resume before the value has moved away far
    // enough.
    if (set->blocked) {
        set->deadzonePlus = FALSE;
        set->deadzoneMinus = FALSE;
    }
    set->extended_monitoring_cycle = FALSE;
    set->current_dostime_plus = 0;
    set->current_dostime_minus = 0;
}

// ---- Channel step ---------------------------------------------------------------------

void stop_manual(E_control_channel ch) {
    // Shared end of a manual dosing, whether its time ran out or a control_stopManualDosage
    // function was called. control_initSet switches no output, so the pumps are turned off here.
    T_controlSet* set = &control_sets[ch];
    control_initSet(set);
    set->dosRate = 0;
    const T_controlParameters* p = control_get_parameters(ch);
    pumps_off_by_config(p);
    set_pump_on(p, false);
    Hmi_Session_set_event(static_cast<E_Hmi_Session_event>(c_stop_events[ch]));
}

void process_channel(E_control_channel ch) {
    T_controlSet* set = &control_sets[ch];
    const T_controlParameters* p = control_get_parameters(ch);
    const bool magnet = holds(c_channels[ch].magnet);
    if (set->manual) {
        // A start with 0 minutes leaves -1 here, so it ends in the next round without dosing.
        if (set->remainingTime < 1) {
            stop_manual(ch);
            return;
        }
        // While blocked, the remaining time stands still: the interruption lengthens the dosing
        // instead of shortening the dose.
        if (set->blocked) {
            set->dosRate = 0;
            set_pump_on(p, false);
            d_out_clear(set->relayId);
        } else {
            set->dosRate = 100;
            set_pump_on(p, true);
            other_direction_off(p, set->relayId);
            // The relay of a magnet pump must not be held on; pulse_process below sends its
            // pulses, and also stops the pump when the channel is blocked.
            if (!magnet) {
                d_out_set(set->relayId);
            }
            set->remainingTime -= control_timeSinceLastCallInMs;
        }
        if (magnet) {
            pulse_process(ch, set, p);
        }
        return;
    }
    if (magnet) {
        // Ensures that a later change to a relay pump begins with a new cycle and not with stale
        // times.
        set->active = FALSE;
        pulse_process(ch, set, p);
        return;
    }
    pulse_off(&control_pulse_sets[ch]);
    set->active ? process_cycle(set, p) : init_cycle(set, p);
}

void run_channel(E_control_channel ch) {
    const T_channel& c = c_channels[ch];
    if (!holds(c.condition)) {
        control_pulse_sets[ch].dosing = FALSE;
        return;
    }
    // The order matters: the status and the channel step both act on the flags that check_alarms
    // sets, so a new block stops the pump in the same round.
    check_alarms(ch);
    check_op_status(ch);
    process_channel(ch);
    for (T_Hmi_item_id canister : {c.canister_minus, c.canister_plus}) {
        if (canister != e_no_item) {
            control_level_monitoring(canister, static_cast<s16_t>(control_timeSinceLastCallInMs));
        }
    }
}

void* control_thread(void*) {
    pthread_setname_np(pthread_self(), "control");
    usleep(CONTROL_START_DELAY_MS * 1000);
    {
        // The inner scope releases the lock again before the loop's first sleep.
        threading_guard hold;
        control_init_level_monitoring();
    }
    for (;;) {
        // Sleeps without the lock, so other threads get their turn. The real period is the sleep
        // plus the work and any wait for the lock, which is why control_main measures the
        // interval.
        usleep(CONTROL_PERIOD_MS * 1000);
        threading_guard hold;
        control_main();
        // Triggered also when control_main returned early because a session blocks the control;
        // that pause is not a hang.
        Hmi_watchdog_trigger(e_hmi_t_control);
    }
    return nullptr;
}

} // namespace

// Ends a cycle or manual dosing in the data only. The rate, direction, relay and dosing-time alarm
// are kept and no output is switched, so a caller that stops a running pump must turn it off
// itself.
void control_initSet(T_controlSet* set) {
    set->manual = FALSE;
    set->active = FALSE;
    set->deadzonePlus = FALSE;
    set->deadzoneMinus = FALSE;
    set->current_dostime_plus = 0;
    set->current_dostime_minus = 0;
    set->last_monitoring_cycle = 0;
    set->extended_monitoring_cycle = FALSE;
    // Makes the next supervise_dostime call see a change of mode and start a new period.
    set->last_dostime_mode = e_dostime_unknown;
}

void control_init() {
    // Must be in the order of E_control_channel, since the loop below uses the channel number as
    // the index.
    constexpr T_Hmi_item_id strokes[CONTROL_NO_OF_CHANNELS] = {
        e_num_ph_pump_strokes_per_min, e_num_cl_pump_strokes_per_min, e_num_mv_pump_strokes_per_min};
    for (int ch = 0; ch < CONTROL_NO_OF_CHANNELS; ch++) {
        control_sets[ch] = T_controlSet{};
        control_sets[ch].dosDir = e_enum_val_dplus;
        // For mV this asks the configuration, which therefore has to be readable before
        // control_init is called.
        control_sets[ch].relayId = control_get_parameters(static_cast<E_control_channel>(ch))->relayIdPlus;
        control_initSet(&control_sets[ch]);
        control_pulse_sets[ch] = T_controlPulseSet{};
        control_pulse_sets[ch].offTime = 30;
        control_pulse_sets[ch].idPumpStrokesPerMin = strokes[ch];
    }
    o2_init();
    cycle_counter = 0;
    control_timeSinceLastCallInMs = 0;
    control_last_ms_ticks = timer_get_ms_ticks();
    control_first_run = TRUE;
}

// Call after control_init, which sets up the state the thread works on. The thread is detached, so
// it cannot be joined and runs until the process ends.
err_code_t control_create_thread() {
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, control_thread, nullptr);
    if (rc != 0) {
        log_error_("control thread not started: %d (%s)\n", rc, __func__);
        return e_err_failure;
    }
    pthread_detach(thread);
    return e_err_ok;
}

void control_main() {
    // Leaves before the time is taken, so the first round after the pause sees the whole pause as
    // its interval, cut to CONTROL_MAX_INTERVAL_MS.
    if (Hmi_Session_control_blocked()) {
        return;
    }
    const u32_t now = timer_get_ms_ticks();
    const u32_t dt = control_first_run ? 0 : timer_ms_interval(control_last_ms_ticks, now);
    control_first_run = FALSE;
    control_last_ms_ticks = now;
    control_timeSinceLastCallInMs =
        static_cast<u16_t>(dt > CONTROL_MAX_INTERVAL_MS ? CONTROL_MAX_INTERVAL_MS : dt);
    // The interval is passed on as a signed 16-bit number, so CONTROL_MAX_INTERVAL_MS must not
    // exceed 32767.
    const s16_t step = static_cast<s16_t>(control_timeSinceLastCallInMs);
    // Runs before the channels, so that their blocking checks use this round's alarms.
    alarm_thread(step);
    for (E_control_channel ch : c_round_order) {
        run_channel(ch);
    }
    if (holds(e_c_o2)) {
        o2_100ms(step);
        control_level_monitoring(e_msg_al_o2_level, step);
    }
    Hmi_Session_check_menu_and_login_timeout();
    control_set_items_for_app();
}

// Works out the rate in percent from the distance to the setpoint. It also sets direction and
// relay, keeps the dead-zone flags, runs the dosing-time supervision and may clear the opposite
// relay. A second call in one round would count the interval twice.
s16_t control_calcDosRate(T_controlSet* set, const T_controlParameters* p) {
    const E_control_channel ch = channel_of(set);
    const s32_t x = num(p->value);
    const s32_t w = num(p->setpoint);
    const s32_t range = num(p->pRange);
    // A range of 0 would divide by zero; with 1, any deviation gives the full rate.
    const s32_t P = range == 0 ? 1 : range;
    const s32_t D = num(p->deadzone);
    const E_Hmi_Enum_value_id config = option(p->dosConfig);
    const bool domestic = domestic_rule(ch, p, static_cast<s16_t>(w), static_cast<s16_t>(x));

    // Proportional share in percent, rounded, with the sign of the deviation. Setpoint 720, value
    // 700 and range 150 give 133 tenths, then 138 / 10 = 13.
    s32_t e = w > x ? ((w - x) * 1000 / P + 5) / 10 : w < x ? ((w - x) * 1000 / P - 5) / 10 : 0;
    // Taken before the limit to 100, so a deviation of three ranges still reaches the full rate.
    if (domestic) {
        e /= 3;
    }
    bool needed = w != x;
    e = e > 100 ? 100 : (e < -100 ? -100 : e);
    if (w > x) {
        const bool minus_only = config == e_enum_val_dminus;
        set->dosDir = minus_only ? e_enum_val_dminus : e_enum_val_dplus;
        set->relayId = minus_only ? p->relayIdMinus : p->relayIdPlus;
        // The value is too low but only downward dosing is configured: nothing to do, and needed =
        // false keeps the minimum dose below from raising the 0 again.
        if (minus_only) {
            e = 0;
            needed = false;
        }
    } else {
        const bool plus_only = config == e_enum_val_dplus;
        set->dosDir = plus_only ? e_enum_val_dplus : e_enum_val_dminus;
        set->relayId = plus_only ? p->relayIdPlus : p->relayIdMinus;
        e = plus_only ? 0 : -e;
        if (plus_only) {
            needed = false;
        }
    }
    // Dead zone: once the setpoint is reached, dosing resumes only after the value has moved
    // away from it by the dead zone.
    const s32_t d = x - w;
    // With setpoint 720 and dead zone 5, upward dosing runs until 720. There deadzoneMinus is set
    // and holds the rate at 0 through 719 to 716; at 715 it is cleared and dosing resumes.
    // deadzonePlus does the same above the setpoint. A dead zone of 0 holds nothing.
    bool held_by_deadzone = false;
    if (d >= 0) {
        set->deadzoneMinus = TRUE;
        if (d >= D) {
            set->deadzonePlus = FALSE;
        }
        if (set->deadzonePlus) {
            e = 0;
            needed = false;
        }
    }
    if (d <= 0) {
        set->deadzonePlus = TRUE;
        if (d <= -D) {
            set->deadzoneMinus = FALSE;
        }
        if (set->deadzoneMinus) {
            e = 0;
            held_by_deadzone = true;
        }
    }
    if (!held_by_deadzone) {
        if (needed) {
            const s32_t T = num(p->cycleTime);
            s32_t M = num(p->min_dos);
            if (domestic) {
                M /= 3;
            }
            // On times are compared in tenths of a second. A cycle of 60 s and a minimum of 200
            // give 120, that is 12 s. A rate of 13 gives 78, which is too short, so the rate is
            // raised to 120 * 10 / 60 = 20.
            const s16_t m = static_cast<s16_t>(M * T / 100);
            const s16_t o = static_cast<s16_t>(T * e / 10);
            if (T > 0 && m > o) {
                e = m * 10 / T;
            }
            // The pause is kept to the same minimum: a rate of 90 leaves 60 tenths off, less than
            // 120, so the pump runs through at 100.
            if (m > T * 10 - o) {
                e = 100;
            }
        }
        if (e > 0) {
            supervise_dostime(set, p, static_cast<s16_t>(x), static_cast<s16_t>(w), static_cast<s16_t>(e));
        } else {
            // A round without a wanted dose ends the period, so only uninterrupted dosing adds up
            // towards the alarm.
            clear_supervision(set);
        }
    } else {
        clear_supervision(set);
    }
    set->dosRate = static_cast<s16_t>(e);
    set_option(p->dosDir, static_cast<E_Hmi_Enum_value_id>(set->dosDir));
    // Takes effect only when both directions are configured: the pump of the direction just left
    // is stopped. With a single direction the other output is left alone, as it may serve
    // something else.
    if (p->relayIdPlus != p->relayIdMinus) {
        if (set->dosDir == e_enum_val_dplus && config != e_enum_val_dplus) {
            d_out_clear(p->relayIdMinus);
        } else if (set->dosDir == e_enum_val_dminus && config != e_enum_val_dminus) {
            d_out_clear(p->relayIdPlus);
        }
    }
    return set->dosRate;
}

T_controlSet* control_get_set(E_control_channel channel) {
    // Points at the live state, not a copy: what the caller writes is used in the next round.
    return &control_sets[channel];
}
T_controlPulseSet* control_get_pulse_set(E_control_channel channel) {
    return &control_pulse_sets[channel];
}
const T_controlParameters* control_get_parameters(E_control_channel channel) {
    switch (channel) {
    case e_control_ph:
        return &C_phControlParameters;
    case e_control_cl:
        return &C_clControlParameters;
    default:
        // Looked up on each call, so a changed configuration takes effect without a new
        // control_init.
        return holds(e_c_bk_br) ? &C_mvBrControlParameters : &C_mvClControlParameters;
    }
}
u16_t control_get_interval() {
    return control_timeSinceLastCallInMs;
}

// The argument is ignored. The result is the rate last stored: 0 while a block stops the channel,
// 100 during an unblocked manual dosing.
s16_t control_phGetDosRate(s16_t) {
    return control_sets[e_control_ph].dosRate;
}
s16_t control_clGetDosRate(s16_t) {
    return control_sets[e_control_cl].dosRate;
}
s16_t control_mvGetDosRate(s16_t) {
    return control_sets[e_control_mv].dosRate;
}

boolean_t control_ph_dostime_alarm_active() {
    return control_sets[e_control_ph].dostime_alarm_active;
}
boolean_t control_cl_dostime_alarm_active() {
    return control_sets[e_control_cl].dostime_alarm_active;
}
boolean_t control_mv_dostime_alarm_active() {
    return control_sets[e_control_mv].dostime_alarm_active;
}

// The time is cleared along with the flag; otherwise the old time, already past its limit, could
// raise the alarm again in the next dosing round.
static void reset_dostime(T_controlSet* set) {
    clear_supervision(set);
    set->dostime_alarm_active = FALSE;
}
void control_phResetDosTime() {
    reset_dostime(&control_sets[e_control_ph]);
}
void control_clResetDosTime() {
    reset_dostime(&control_sets[e_control_cl]);
}
void control_mvResetDosTime() {
    reset_dostime(&control_sets[e_control_mv]);
}

boolean_t control_manualDosagePhActive() {
    return control_sets[e_control_ph].manual;
}
boolean_t control_manualDosageClActive() {
    return control_sets[e_control_cl].manual;
}
boolean_t control_manualDosageMvActive() {
    return control_sets[e_control_mv].manual;
}

// Starting: the start delay ends so it does not hold the dosing back; the pump and direction
// follow the configuration (pH both ways: the manual direction setting).
static void start_manual(E_control_channel ch, s16_t minutes) {
    // Prepares the manual dosing without switching the pump on; process_channel does that next
    // round, after check_alarms has had its say. manualDosMode is not set here, though
    // check_alarms chooses its tests by it.
    alarm_quitDelay();
    T_controlSet* set = &control_sets[ch];
    const T_controlParameters* p = control_get_parameters(ch);
    control_initSet(set);
    // Has to follow control_initSet, which clears the flag.
    set->manual = TRUE;
    set->totalTime = minutes;
    set->remainingTime = static_cast<s32_t>(minutes) * 60000 - 1;
    const E_Hmi_Enum_value_id config = option(p->dosConfig);
    bool minus = config == e_enum_val_dminus;
    if (ch == e_control_ph && config == e_enum_val_dplusminus) {
        minus = option(e_enum_ph_manual_dos_dir) == e_enum_val_dminus;
    }
    // Cl and mV show the pump and full rate at once, while pH shows them from the next round.
    if (ch != e_control_ph) {
        set->dosRate = 100;
        set_pump_on(p, true);
    }
    set->dosDir = minus ? e_enum_val_dminus : e_enum_val_dplus;
    set->relayId = minus ? p->relayIdMinus : p->relayIdPlus;
    // Stops a pump still running from an automatic cycle in the opposite direction.
    other_direction_off(p, set->relayId);
    set_option(p->dosDir, static_cast<E_Hmi_Enum_value_id>(set->dosDir));
}

void control_startManualDosagePh(s16_t minutes) {
    start_manual(e_control_ph, minutes);
}
void control_startManualDosageCl(s16_t minutes) {
    start_manual(e_control_cl, minutes);
}
void control_startManualDosageMv(s16_t minutes) {
    start_manual(e_control_mv, minutes);
}
void control_stopManualDosagePh() {
    stop_manual(e_control_ph);
}
void control_stopManualDosageCl() {
    stop_manual(e_control_cl);
}
void control_stopManualDosageMv() {
    stop_manual(e_control_mv);
}

void control_set_items_for_app() {
    struct T_row {
        T_Hmi_item_id item;
        E_Config_condition condition;
    };
    static constexpr T_row rows[] = {
        {e_enum_var_ph_available, e_c_ph}, {e_enum_var_cl_available, e_c_cl},
        {e_enum_var_br_available, e_c_br}, {e_enum_var_o2_available, e_c_o2},
        {e_enum_var_t1_available, e_c_t1}, {e_enum_var_t2_available, e_c_t2},
        {e_enum_var_t3_available, e_c_t3},
    };
    auto yes_no = [](bool yes) { return yes ? e_enum_val_yes : e_enum_val_no; };
    for (const T_row& row : rows) {
        set_option(row.item, yes_no(holds(row.condition)));
    }
    // Measuring only takes precedence over dosing, and bromine over chlorine, so at most one of
    // the three mV items below is set to yes.
    const bool measure = holds(e_c_mv_meas);
    const bool dosing = !measure && holds(e_c_mv_ctrl);
    const bool bromine = dosing && holds(e_c_mv_br);
    set_option(e_enum_var_mv_measure_available, yes_no(measure));
    set_option(e_enum_var_mv_dosing_br_available, yes_no(bromine));
    set_option(e_enum_var_mv_dosing_cl_available, yes_no(dosing && !bromine));
}
