// Numeric items. The rows and texts are generated from data/num*.csv; this module adds what
// the rows cannot say: the relational checks between setpoints and alarm levels, the
// parameters that follow one another (dosing share and on-time, proportional ranges, the
// manual-dosing triangle of amount, time and pump rate, pool-volume amounts), the live texts
// of names, and simulation. Everything else a number needs from other modules goes through
// the links table, so each later module plugs in without touching this one.
#include "Hmi_Num_if.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Hmi_Log_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Num_tables.h"
#include "Hmi_Session_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "Hmi_Subscribe_if.h"

namespace {

// Rows are addressed as id minus e_num_min, so the first parameter sits in row 1 and row 0 of
// c_Num is not reached through these bounds. The last id is itself accepted by the range checks,
// so both tables need a row for it.
constexpr T_Hmi_item_id c_param_first = e_num_min + 1;     // 3001
constexpr T_Hmi_item_id c_param_last = e_num_invalid;      // 3788
constexpr T_Hmi_item_id c_var_first = e_num_var_min + 1;   // 4001
constexpr T_Hmi_item_id c_var_last = e_num_var_invalid;    // 4135
constexpr u16_t c_condition_never = 0x8000;
constexpr u16_t c_condition_mv_ctrl = 14;  // redox control configured
constexpr const c8_t* c_name_error = "Error (Hmi_Num_get_name)";
constexpr const c8_t* c_help_error = "Error (Hmi_Num_get_help_page)";

// ---- Default links ------------------------------------------------------------------------

u16_t default_language() {
    u16_t index = 0;
    Hmi_Local_get_language(&index);
    return index;
}
u16_t default_default_set() {
    u16_t index = 0;
    Hmi_Local_get_default_set(&index);
    return index;
}
boolean_t default_check_condition(s16_t session, u16_t condition) {
    return Config_check_condition(session, condition);
}
// The result starts as FALSE, so a condition set that the call leaves unanswered counts as not
// fulfilled.
boolean_t default_check_condition_set(s16_t session, const u16_t* set) {
    boolean_t ok = FALSE;
    Config_check_condition_set(session, reinterpret_cast<const T_Config_condition_set*>(set), &ok);
    return ok;
}
// The output starts as the given id, so an id for which no other is written passes through
// unchanged.
T_Hmi_item_id default_cl_id_to_br_id(T_Hmi_item_id id) {
    T_Hmi_item_id out = id;
    config_cl_id_to_br_id(id, &out);
    return out;
}
s16_t default_o2_manual_amount() {
    s16_t v = 0;
    dataserver_get_num(e_num_o2_manual_dos_amount - e_num_min, &v);
    return v;
}
T_Hmi_item_id default_current_menu(s16_t session) {
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(session, &menu);
    return menu.id;
}
int default_random() { return std::rand(); }

// English unit names until the unit table is generated with the labels.
err_code_t default_unit_name(T_Hmi_item_id unit, c8_t* p_name) {
    return Hmi_Unit_get_name(unit, p_name);
}

// The initialisers are positional and must stay in the member order of T_Hmi_Num_links.
// default_language and default_default_set have the same signature, so swapping them would still
// compile.
constexpr T_Hmi_Num_links c_default_links = {
    default_language,      default_default_set,         default_check_condition, default_check_condition_set,
    default_cl_id_to_br_id, Hmi_Enum_get_value_id,      Hmi_Enum_set_value_id,   Hmi_Enum_value_get_name,
    default_unit_name,     default_current_menu,        default_o2_manual_amount,
    default_random,
};
T_Hmi_Num_links s_links = c_default_links;
// While this is null, Hmi_Num_check_min_max uses the limits in the table.
err_code_t (*s_check_override)(T_Hmi_item_id, s16_t) = nullptr;

// Re-entry guard of the pump configuration: its own writes must not start it again. Per
// thread, because it guards one call chain, not the module.
thread_local boolean_t Hmi_Num_set_pump_config_active = FALSE;
std::mutex mutex_get_num_descriptor;

// ---- Rows --------------------------------------------------------------------------------

err_code_t num_get_index(T_Hmi_item_id id, u16_t* p_row) {
    // The row is written on success only; callers start with row 0 and must look at the return
    // code before using it. Example: id 3001 gives row 1.
    if (id < c_param_first || id > c_param_last) return e_err_range;
    *p_row = static_cast<u16_t>(id - e_num_min);
    return e_err_ok;
}

err_code_t num_var_get_index(T_Hmi_item_id id, u16_t* p_row) {
    if (id < c_var_first || id > c_var_last) return e_err_range;
    *p_row = static_cast<u16_t>(id - e_num_var_min);
    return e_err_ok;
}

// The row of a parameter or variable, or nullptr.
const T_Num* row_of(T_Hmi_item_id id) {
    u16_t row = 0;
    // The two id ranges do not overlap, so at most one lookup succeeds. Callers rely on nullptr to
    // report e_err_range for an id in neither range.
    if (num_get_index(id, &row) == e_err_ok) return &c_Num[row];
    if (num_var_get_index(id, &row) == e_err_ok) return &c_Num_var[row];
    return nullptr;
}

// The result is used directly as the index into default_value, so a set number of 10 or more falls
// back to set 0.
u16_t current_default_set() {
    u16_t set = s_links.get_default_set();
    return set < 10 ? set : 0;
}

// Keeps the index inside the text tables: a language number for which they have no column shows
// the texts of language 0.
u16_t current_language() {
    u16_t language = s_links.get_language();
    return language < c_Num_languages ? language : 0;
}

// Takes parameter ids only, because the row is counted from e_num_min; a variable id would give a
// wrong row. This is the raw stored value, without the hose rates and the salt alarm calculation
// that Hmi_Num_get_value puts in its place.
s16_t stored(T_Hmi_item_id id) {
    s16_t v = 0;
    dataserver_get_num(static_cast<s16_t>(id - e_num_min), &v);
    return v;
}

s16_t get_num_var_value(T_Hmi_item_id id) {
    s16_t v = 0;
    dataserver_get_num_var(static_cast<s16_t>(id - e_num_var_min), &v);
    return v;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
s16_t clamp16(s32_t v) {
    return static_cast<s16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
}

// A derived parameter goes through the value store's range check; a value it refuses (or one
// that does not even fit 16 bits) is skipped.
void set_derived(T_Hmi_item_id id, s32_t value) {
    // The write goes straight to the data server and not through Hmi_Num_set_value, so this
    // module's relational rules, change notice and propagation do not run for it. That ends the
    // chain here: a rounded on-time does not go back and alter the share it was computed from.
    if (value < INT16_MIN || value > INT16_MAX) return;
    dataserver_set_num(static_cast<s16_t>(id - e_num_min), static_cast<s16_t>(value));
}

// ---- Relational rules -------------------------------------------------------------------

enum E_cmp : u8_t { e_below, e_above };
enum E_when : u8_t { e_always, e_mv_ctrl };

// One rule reads "the new value of id must be below (or above) the stored value of other". The
// comparison is strict, so equal values break the rule and popup is the message then shown.
struct T_rule {
    T_Hmi_item_id id;
    E_cmp cmp;
    T_Hmi_item_id other;
    T_Hmi_item_id popup;
    // With e_mv_ctrl the rule is skipped unless the redox control condition holds at the time of
    // the check.
    E_when when;
};

// First identifiers of the switch-output level quadruples: combined on, combined off, free
// on, free off.
constexpr T_Hmi_item_id c_level_quadruples[] = {
    e_num_out1_p1_cl_combined_on_level,  e_num_out1_p2_cl_combined_on_level,
    e_num_out1_p3_cl_combined_on_level,  e_num_out2_p1_cl_combined_on_level,
    e_num_out2_p2_cl_combined_on_level,  e_num_out2_p3_cl_combined_on_level,
    e_num_out3_p1_cl_combined_on_level,  e_num_out3_p2_cl_combined_on_level,
    e_num_out3_p3_cl_combined_on_level,  e_num_out4_p1_cl_combined_on_level,
    e_num_out4_p2_cl_combined_on_level,  e_num_out4_p3_cl_combined_on_level,
    e_num_out5_p1_cl_combined_on_level,  e_num_out5_p2_cl_combined_on_level,
    e_num_out5_p3_cl_combined_on_level,  e_num_out6_p1_cl_combined_on_level,
    e_num_out6_p2_cl_combined_on_level,  e_num_out6_p3_cl_combined_on_level,
    e_num_out7_p1_cl_combined_on_level,  e_num_out7_p2_cl_combined_on_level,
    e_num_out7_p3_cl_combined_on_level,  e_num_out8_p1_cl_combined_on_level,
    e_num_out8_p2_cl_combined_on_level,  e_num_out8_p3_cl_combined_on_level,
    e_num_out9_p1_cl_combined_on_level,  e_num_out9_p2_cl_combined_on_level,
    e_num_out9_p3_cl_combined_on_level,  e_num_out10_p1_cl_combined_on_level,
    e_num_out10_p2_cl_combined_on_level, e_num_out10_p3_cl_combined_on_level,
    e_num_out10_p4_cl_combined_on_level, e_num_out10_p5_cl_combined_on_level,
    e_num_out10_p6_cl_combined_on_level};
constexpr size_t c_quadruples = sizeof(c_level_quadruples) / sizeof(c_level_quadruples[0]);

// Relations are entered from both sides, because Hmi_Num_check_value looks only at rules whose id
// is the item being changed. Without the mirrored row, moving the alarm level could cross a
// setpoint that may not itself cross the alarm. Where several rows share an id, their order
// decides which popup appears first.
constexpr T_rule c_fixed_rules[] = {
    {e_num_ph_setpoint, e_below, e_num_ph_upper_al, e_popup_setpoint_above_upper_alarm, e_always},
    {e_num_ph_setpoint, e_above, e_num_ph_lower_al, e_popup_setpoint_below_lower_alarm, e_always},
    {e_num_ph_lower_al, e_below, e_num_ph_setpoint, e_popup_lower_alarm_above_setpoint, e_always},
    {e_num_ph_upper_al, e_above, e_num_ph_setpoint, e_popup_upper_alarm_below_setpoint, e_always},
    {e_num_cl_setpoint, e_below, e_num_cl_upper_al, e_popup_setpoint_above_upper_alarm, e_always},
    {e_num_cl_setpoint, e_above, e_num_cl_lower_al, e_popup_setpoint_below_lower_alarm, e_always},
    {e_num_cl_lower_al, e_below, e_num_cl_setpoint, e_popup_lower_alarm_above_setpoint, e_always},
    {e_num_cl_upper_al, e_above, e_num_cl_setpoint, e_popup_upper_alarm_below_setpoint, e_always},
    {e_num_mv_setpoint_cl, e_below, e_num_mv_upper_al_cl, e_popup_setpoint_above_upper_alarm, e_always},
    {e_num_mv_setpoint_cl, e_above, e_num_mv_lower_al_cl, e_popup_setpoint_below_lower_alarm, e_always},
    {e_num_mv_setpoint_br, e_below, e_num_mv_upper_al_br, e_popup_setpoint_above_upper_alarm, e_always},
    {e_num_mv_setpoint_br, e_above, e_num_mv_lower_al_br, e_popup_setpoint_below_lower_alarm, e_always},
    {e_num_mv_lower_al_cl, e_below, e_num_mv_setpoint_cl, e_popup_lower_alarm_above_setpoint, e_mv_ctrl},
    {e_num_mv_lower_al_cl, e_below, e_num_mv_upper_al_cl, e_popup_lower_alarm_above_upper_alarm, e_mv_ctrl},
    {e_num_mv_lower_al_br, e_below, e_num_mv_setpoint_br, e_popup_lower_alarm_above_setpoint, e_mv_ctrl},
    {e_num_mv_lower_al_br, e_below, e_num_mv_upper_al_br, e_popup_lower_alarm_above_upper_alarm, e_mv_ctrl},
    {e_num_mv_upper_al_cl, e_above, e_num_mv_setpoint_cl, e_popup_upper_alarm_below_setpoint, e_mv_ctrl},
    {e_num_mv_upper_al_cl, e_above, e_num_mv_lower_al_cl, e_popup_upper_alarm_below_lower_alarm, e_mv_ctrl},
    {e_num_mv_upper_al_br, e_above, e_num_mv_setpoint_br, e_popup_upper_alarm_below_setpoint, e_mv_ctrl},
    {e_num_mv_upper_al_br, e_above, e_num_mv_lower_al_br, e_popup_upper_alarm_below_lower_alarm, e_mv_ctrl},
    {e_num_t1_lower_al, e_below, e_num_t1_upper_al, e_popup_lower_alarm_above_upper_alarm, e_always},
    {e_num_t1_upper_al, e_above, e_num_t1_lower_al, e_popup_upper_alarm_below_lower_alarm, e_always},
    {e_num_o2_start_time, e_below, e_num_o2_end_time, e_popup_value_too_large, e_always},
    {e_num_o2_end_time, e_above, e_num_o2_start_time, e_popup_value_too_small, e_always},
    {e_num_quorvex_start_time, e_below, e_num_quorvex_end_time, e_popup_value_too_large, e_always},
    {e_num_quorvex_end_time, e_above, e_num_quorvex_start_time, e_popup_value_too_small, e_always},
};
constexpr size_t c_fixed = sizeof(c_fixed_rules) / sizeof(c_fixed_rules[0]);

// The struct wraps the array so that make_rules can return it by value. The size is 26 fixed rules
// plus 4 for each of the 33 quadruples, 158 in all.
struct T_rules {
    T_rule rule[c_fixed + 4 * c_quadruples];
};

// Runs at compile time because its result initialises a constexpr object. Writing more rules than
// the array holds therefore fails the build; a change in the number of rules per quadruple must
// also be made in the size of T_rules.
constexpr T_rules make_rules() {
    T_rules t{};
    size_t n = 0;
    for (const T_rule& r : c_fixed_rules) t.rule[n++] = r;
    for (T_Hmi_item_id b : c_level_quadruples) {
        // The other three levels are found by counting up from the first id, so the four ids of a
        // quadruple must stay consecutive and in this order in the enumeration.
        const auto b1 = static_cast<T_Hmi_item_id>(b + 1), b2 = static_cast<T_Hmi_item_id>(b + 2),
                   b3 = static_cast<T_Hmi_item_id>(b + 3);
        // The combined pair needs its on level above its off level, and the free pair below needs
        // the reverse. With a combined off level of 50, an on level of 50 is refused and 51 is
        // accepted.
        t.rule[n++] = {b, e_above, b1, e_popup_switchout_combined_cl, e_always};
        t.rule[n++] = {b1, e_below, b, e_popup_switchout_combined_cl, e_always};
        t.rule[n++] = {b2, e_below, b3, e_popup_switchout_free_cl, e_always};
        t.rule[n++] = {b3, e_above, b2, e_popup_switchout_free_cl, e_always};
    }
    return t;
}
constexpr T_rules c_rules = make_rules();

// ---- Pump configuration ----------------------------------------------------------------

struct T_pump_config {
    // The pump type and hose entries are enumeration items read through the links; the remaining
    // four are numeric parameters with rows in c_Num.
    T_Hmi_item_id pump_type_id;
    T_Hmi_item_id hose_config_id;
    T_Hmi_item_id pump_rate_id;
    T_Hmi_item_id magnet_pump_rate_id;
    T_Hmi_item_id manual_dos_amount_id;
    T_Hmi_item_id manual_dostime_id;
};

constexpr T_pump_config c_pump_config[4] = {
    {e_enum_ph_pump_type, e_enum_ph_hose_cfg, e_num_ph_pump_rate, e_num_ph_magnet_pump_rate,
     e_num_ph_manual_dos_amount, e_num_ph_manual_dostime},
    {e_enum_cl_pump_type, e_enum_cl_hose_cfg, e_num_cl_pump_rate, e_num_cl_magnet_pump_rate,
     e_num_cl_manual_dos_amount, e_num_cl_manual_dostime},
    {e_enum_mv_pump_type, e_enum_mv_hose_cfg, e_num_mv_pump_rate, e_num_mv_magnet_pump_rate,
     e_num_mv_cl_manual_dos_amount, e_num_mv_cl_manual_dostime},
    {e_enum_o2_pump_type, e_enum_o2_hose_cfg, e_num_o2_pump_rate, e_num_o2_magnet_pump_rate,
     e_num_o2_manual_dos_amount, e_num_o2_manual_dostime},
};

// The pump rate id is the key of a configuration. nullptr means that the item is not one of the
// four rates, which Hmi_Num_get_value also uses to recognise them.
const T_pump_config* pump_config_of(T_Hmi_item_id pump_rate_id) {
    for (const T_pump_config& c : c_pump_config) {
        if (c.pump_rate_id == pump_rate_id) return &c;
    }
    return nullptr;
}

struct T_hose_rate {
    E_Hmi_Enum_value_id hose;
    s16_t rate;  // 0.1 l/h
};
// The rates have to be listed, since they do not simply follow the enumerator names: e_enum_val_1l
// stands for 9, which is 0.9 l/h.
constexpr T_hose_rate c_hose_rates[] = {
    {e_enum_val_0_5l, 5},  {e_enum_val_1l, 9},    {e_enum_val_1_5l, 15}, {e_enum_val_3l, 30},   {e_enum_val_2_8l, 28},
    {e_enum_val_3_1l, 31}, {e_enum_val_6l, 60},   {e_enum_val_1_3l, 13}, {e_enum_val_4_4l, 44},
};
// Written to the output together with e_err_range when a hose is not in the table; it corresponds
// to 1.5 l/h.
constexpr s16_t c_hose_rate_unknown = 15;

// ---- Propagation -------------------------------------------------------------------------

// One dosing channel: the on-time follows cycle time and share, the share follows the on-time.
struct T_dosing_channel {
    T_Hmi_item_id cycle_time;  // s
    T_Hmi_item_id min_dos;     // %, 1 decimal
    T_Hmi_item_id min_on_time; // s, 1 decimal
    // The two range items mirror each other: a change of either is copied to the other.
    T_Hmi_item_id p_range;
    T_Hmi_item_id p_range_new;
};
constexpr T_dosing_channel c_dosing_channels[] = {
    {e_num_ph_cycle_time, e_num_ph_min_dos, e_num_ph_min_on_time, e_num_ph_p_range, e_num_ph_p_range_new},
    {e_num_cl_cycle_time, e_num_cl_min_dos, e_num_cl_min_on_time, e_num_cl_p_range, e_num_cl_p_range_new},
    {e_num_br_cycle_time, e_num_br_min_dos, e_num_br_min_on_time, e_num_br_p_range, e_num_br_p_range_new},
    {e_num_mv_cycle_time_cl, e_num_mv_min_dos_cl, e_num_mv_min_on_time_cl, e_num_mv_p_range_cl,
     e_num_mv_p_range_cl_new},
    {e_num_mv_cycle_time_br, e_num_mv_min_dos_br, e_num_mv_min_on_time_br, e_num_mv_p_range_br,
     e_num_mv_p_range_br_new},
};

// Share and on-time both carry one decimal and the cycle time none, so the factor is 100. A cycle
// of 60 s and a share of 50 (5.0 %) give 60 * 50 / 100 = 30, an on-time of 3.0 s; the way back
// gives 30 * 100 / 60 = 50. The divisions truncate, so the way back is not exact for all values: 7
// s and 5.0 % give 0.3 s, which would return 4.2 %.
void propagate_dosing(T_Hmi_item_id id, s16_t v) {
    for (const T_dosing_channel& c : c_dosing_channels) {
        if (id == c.p_range) set_derived(c.p_range_new, v);
        if (id == c.p_range_new) set_derived(c.p_range, v);
        if (id == c.cycle_time) set_derived(c.min_on_time, s32_t{stored(c.min_dos)} * v / 100);
        if (id == c.min_dos) set_derived(c.min_on_time, s32_t{stored(c.cycle_time)} * v / 100);
        if (id == c.min_on_time) {
            s32_t cycle = stored(c.cycle_time);
            // A cycle time of zero would divide by zero; the share then keeps its stored value.
            if (cycle != 0) set_derived(c.min_dos, s32_t{v} * 100 / cycle);
        }
    }
}

// Decides which corner of the triangle gives way. A changed time recalculates the amount, while a
// changed amount or pump rate recalculates the time.
void propagate_pumps(s16_t session, T_Hmi_item_id id) {
    for (const T_pump_config& c : c_pump_config) {
        if (id == c.manual_dostime_id) {
            Hmi_Num_set_pump_config(session, c.pump_rate_id, FALSE);
            // A time set from outside makes the active-oxygen manual dose a free amount.
            if (id == e_num_o2_manual_dostime && !Hmi_Num_set_pump_config_active) {
                s_links.set_enum_value(session, e_enum_o2_manual_dos_config, e_enum_val_manual_amount);
            }
        }
        if (id == c.manual_dos_amount_id || id == c.pump_rate_id ||
            (id == c.magnet_pump_rate_id && id != e_num_o2_magnet_pump_rate)) {
            Hmi_Num_set_pump_config(session, c.pump_rate_id, TRUE);
        }
    }
}

// Runs after the new value has been stored, so helpers that read the item back through stored()
// already see the new value.
void propagate(s16_t session, T_Hmi_item_id id, s16_t v) {
    propagate_dosing(id, v);
    propagate_pumps(session, id);
    if (id == e_num_pool_volume) {
        // Adding half the divisor before dividing rounds to the nearest whole number instead of
        // cutting off.
        set_derived(e_num_shock_chlorination_amount, (s32_t{v} * 10 + 5) / 10);
        E_Hmi_Enum_value_id version = e_enum_val_min;
        // If the version cannot be read, light stays FALSE and the amount is taken as half the
        // volume.
        boolean_t light = s_links.get_enum_value(e_enum_oxiverde_version, &version) == e_err_ok &&
                                  version == e_enum_val_oxiverde_light
                              ? TRUE
                              : FALSE;
        // For a volume of 51 the light version gives (765 + 5) / 10 = 77, otherwise (51 + 1) / 2 =
        // 26; both 76.5 and 25.5 are rounded up.
        set_derived(e_num_o2_amount, light ? (s32_t{v} * 15 + 5) / 10 : (s32_t{v} + 1) / 2);
    }
}

// ---- Texts -------------------------------------------------------------------------------

void copy_text(c8_t* dst, size_t size, const c8_t* src) {
    // Text that is too long is cut and still terminated, and a null source gives an empty text.
    std::snprintf(dst, size, "%s", src ? src : "");
}

// A raw fixed-point value as text, the sign in front: -5 with one decimal is "-0.5".
void format_fixed(c8_t* dst, size_t size, s32_t raw, u16_t decimals) {
    if (decimals == 0) {
        std::snprintf(dst, size, "%d", static_cast<int>(raw));
        return;
    }
    // Meant for one or two decimals at this point; 0 has been dealt with above.
    s32_t scale = decimals == 1 ? 10 : 100;
    // The sign is split off first, because -5 / 10 is 0 in integer arithmetic and the minus would
    // be lost. The fraction is padded with zeros, so 705 with two decimals becomes "7.05" and not
    // "7.5".
    s32_t mag = raw < 0 ? -raw : raw;
    std::snprintf(dst, size, "%s%d.%0*d", raw < 0 ? "-" : "", static_cast<int>(mag / scale),
                  static_cast<int>(decimals), static_cast<int>(mag % scale));
}

// Puts value in place of the first "#" of text (a string_100_t); no "#": unchanged.
void replace_hash(c8_t* text, const c8_t* value) {
    c8_t* hash = std::strchr(text, '#');
    if (!hash) return;
    string_100_t tail;
    // The tail must be saved before the text is cut and written over, because value may be longer
    // than the single character it replaces. For "a # b" and "1.0" the tail is " b", the text is
    // cut to "a ", and the result is "a 1.0 b".
    copy_text(tail, sizeof(tail), hash + 1);
    *hash = '\0';
    size_t used = std::strlen(text);
    // The remaining space is worked out from string_100_t, not from a parameter, so text must
    // really be a buffer of that type.
    std::snprintf(text + used, sizeof(string_100_t) - used, "%s%s", value, tail);
}

// The live text of a proportional range, shown in its own unit and in the measured one.
void p_range_text(T_Hmi_item_id id, c8_t* out, size_t size) {
    // The same raw number is printed twice with different decimals. For pH, 150 becomes "15.0% =
    // 1.50pH"; for redox, 50 becomes "5.0% = 50mV". An item that is no proportional range gets an
    // empty text, by which Hmi_Num_get_name knows that there is nothing to insert.
    s16_t v = 0;
    u16_t decimals = 0;
    string_25_t percent, measured;
    auto value_of = [&](T_Hmi_item_id item) {
        Hmi_Num_get_value(item, &v, &decimals);
        format_fixed(percent, sizeof(percent), v, 1);
    };
    switch (id) {
        case e_num_ph_p_range:
            value_of(id);
            format_fixed(measured, sizeof(measured), v, 2);
            std::snprintf(out, size, "%s%% = %spH", percent, measured);
            return;
        case e_num_cl_p_range:
        case e_num_br_p_range:
            // Both configurations show the chlorine item's value.
            value_of(e_num_cl_p_range);
            format_fixed(measured, sizeof(measured), v, 2);
            std::snprintf(out, size, "%s%% = %smg/l", percent, measured);
            return;
        case e_num_mv_p_range_cl:
        case e_num_mv_p_range_br:
            value_of(id);
            std::snprintf(out, size, "%s%% = %dmV", percent, static_cast<int>(v));
            return;
        default: out[0] = '\0';
    }
}

// Links the enumeration value that selects a sensor input with its measured variable and the item
// holding its function. Hmi_Num_read_temperature searches by input, Hmi_Num_get_name by value_id.
struct T_temperature_input {
    E_Hmi_Enum_value_id input;
    T_Hmi_item_id value_id;
    T_Hmi_item_id function_id;
};
constexpr T_temperature_input c_temperature_inputs[] = {
    {e_enum_val_t1_input, e_num_t1, e_enum_t1_function},
    {e_enum_val_t2_input, e_num_t2, e_enum_t2_function},
    {e_enum_val_t3_input, e_num_t3, e_enum_t3_function},
};

// Returns nullptr for an id in neither range; the callers turn that into e_err_range and keep
// their error text.
const c8_t* text_of(T_Hmi_item_id id, bool help) {
    u16_t row = 0;
    u16_t language = current_language();
    if (num_get_index(id, &row) == e_err_ok) return (help ? c_Num_help : c_Num_name)[row][language];
    if (num_var_get_index(id, &row) == e_err_ok) return (help ? c_Num_var_help : c_Num_var_name)[row][language];
    return nullptr;
}

// ---- Simulation --------------------------------------------------------------------------

s16_t simulation_amplitude(T_Hmi_item_id id) {
    // The comparisons depend on the order of ids in the enumeration, so an item inserted between
    // the bounds of a range takes that range's amplitude. An amplitude of 0 switches the random
    // step off in Hmi_Num_get_random_value, and other values divide the bias there.
    if ((id >= e_num_ph && id <= e_num_ph_lower_cal_signal) ||
        (id >= e_num_cl_cal_var && id <= e_num_cl_lower_cal_signal))
        return 3;
    if (id == e_num_cl || id == e_num_t1 || id == e_num_t1_cal_var) return 1;
    if (id == e_num_mv || id == e_num_mv_cal_var) return 5;
    if ((id >= e_num_o2_current_dos_total && id <= e_num_o2_remaining_time) ||
        (id >= e_num_ph_dos_rate && id <= e_num_o2_dos_rate))
        return 0;
    return 2;
}

// Handed to dataserver_start_kind as a callback, so it takes no arguments and looks up the default
// set when it is called.
void place_defaults() {
    u16_t set = current_default_set();
    for (T_Hmi_item_id id = c_param_first; id <= c_param_last; id++) {
        dataserver_set_num_temp(static_cast<s16_t>(id - e_num_min), c_Num[id - e_num_min].default_value[set]);
    }
}

}  // namespace

// ---- Interface ---------------------------------------------------------------------------

void Hmi_Num_set_links(const T_Hmi_Num_links* p) {
    // Null restores all default links at once. In a given structure, a null member leaves the
    // present link in place, not the default one, so several modules can each set their own links
    // in turn.
    if (!p) {
        s_links = c_default_links;
        return;
    }
    auto take = [](auto& dst, auto src) {
        if (src) dst = src;
    };
    take(s_links.get_language, p->get_language);
    take(s_links.get_default_set, p->get_default_set);
    take(s_links.check_condition, p->check_condition);
    take(s_links.check_condition_set, p->check_condition_set);
    take(s_links.cl_id_to_br_id, p->cl_id_to_br_id);
    take(s_links.get_enum_value, p->get_enum_value);
    take(s_links.set_enum_value, p->set_enum_value);
    take(s_links.get_enum_value_name, p->get_enum_value_name);
    take(s_links.get_unit_name, p->get_unit_name);
    take(s_links.get_current_menu, p->get_current_menu);
    take(s_links.o2_get_manual_dos_amount, p->o2_get_manual_dos_amount);
    take(s_links.random, p->random);
}

// Passing null brings back the table check.
void Hmi_Num_set_check_min_max_override(err_code_t (*check)(T_Hmi_item_id, s16_t)) {
    s_check_override = check;
}

// Tells an unknown item (e_err_range) from a value outside the limits (e_err_failure); both limits
// are allowed values. Variables count as unknown here. An override replaces the whole check,
// including the lookup of the id. Hmi_Num_check_value does not come through here but compares with
// the table itself.
err_code_t Hmi_Num_check_min_max(T_Hmi_item_id item_id, s16_t new_value) {
    if (s_check_override) return s_check_override(item_id, new_value);
    u16_t row = 0;
    if (num_get_index(item_id, &row) != e_err_ok) return e_err_range;
    const T_Num& r = c_Num[row];
    return new_value >= r.min && new_value <= r.max ? e_err_ok : e_err_failure;
}

// The result of loading the parameters is kept and judged only after the loop, so the variables
// receive their defaults even if loading failed.
err_code_t Hmi_Num_init() {
    err_code_t rc = dataserver_start_kind(e_dataserver_num, place_defaults);
    u16_t set = current_default_set();
    for (T_Hmi_item_id id = c_var_first; id <= c_var_last; id++) {
        dataserver_set_num_var(static_cast<s16_t>(id - e_num_var_min), c_Num_var[id - e_num_var_min].default_value[set]);
    }
    if (rc != e_err_ok) {
        log_error_("numbers not loaded, defaults in use (%s)\n", __func__);
        return e_err_failure;
    }
    return e_err_ok;
}

// Unlike place_defaults, this leaves some parameters at their present values. The new values are
// handed over one by one, and the single save call at the end provides the result.
err_code_t Hmi_Num_default_reset() {
    u16_t set = current_default_set();
    for (T_Hmi_item_id id = c_param_first; id <= c_param_last; id++) {
        // The upper end of the kept pump rates is a literal id, so it must be adapted by hand if
        // the enumeration is renumbered.
        bool kept = (id >= e_num_ph_pump_rate && id <= 3114) || id == e_num_previous_software_version;
        if (!kept) {
            dataserver_set_num_temp(static_cast<s16_t>(id - e_num_min), c_Num[id - e_num_min].default_value[set]);
        }
    }
    return dataserver_default_reset_save_num();
}

// Both outputs are cleared first, so an unknown id returns zeros with e_err_range. Parameters may
// show a value other than the stored one; variables are passed on as they are.
err_code_t Hmi_Num_get_value(T_Hmi_item_id num_id, s16_t* p_value, u16_t* p_decimals) {
    *p_value = 0;
    *p_decimals = 0;
    u16_t row = 0;
    if (num_get_index(num_id, &row) == e_err_ok) {
        s16_t v = stored(num_id);
        if (const T_pump_config* c = pump_config_of(num_id)) {
            E_Hmi_Enum_value_id hose = e_enum_val_min;
            s16_t rate = 0;
            // A hose with a known rate takes precedence over the stored pump rate. For a hose
            // outside the table the conversion reports an error, its substitute rate is ignored
            // and the stored rate remains.
            if (s_links.get_enum_value(c->hose_config_id, &hose) == e_err_ok &&
                Hmi_Num_hose_config_to_pump_rate(hose, &rate) == e_err_ok) {
                v = rate;
            }
        }
        if (num_id == e_num_salt_upper_al) {
            // Derived, never the stored value: symmetric around the setpoint, and always above
            // the live level so a high reading does not show an upper alarm below it.
            s32_t upper = 2 * s32_t{stored(e_num_salt_setpoint)} - stored(e_num_salt_lower_al);
            // With a setpoint of 40 and a lower alarm of 30 the upper alarm is 2 * 40 - 30 = 50. A
            // level of 55 lies above that and raises it to 65, while a level of exactly 50 leaves
            // it at 50.
            s32_t level = get_num_var_value(e_num_salt_level);
            v = clamp16(level > upper ? level + 10 : upper);
        }
        *p_value = v;
        *p_decimals = c_Num[row].decimals;
        return e_err_ok;
    }
    if (num_var_get_index(num_id, &row) == e_err_ok) {
        *p_value = get_num_var_value(num_id);
        *p_decimals = c_Num_var[row].decimals;
        return e_err_ok;
    }
    return e_err_range;
}

// Unknown items and refused values both return e_err_range; the type of the popup item tells them
// apart. It is invalid for an unknown item or an accepted value, and a popup menu with an id for a
// refusal. Variables have no parameter row and count as unknown, so Hmi_Num_set_value cannot write
// them.
err_code_t Hmi_Num_check_value(s16_t, T_Hmi_item_id num_id, s16_t new_value, T_Hmi_item* p_error_popup_menu) {
    *p_error_popup_menu = {e_no_item, e_item_type_popup_menu, e_param_class_invalid, 0};
    u16_t row = 0;
    if (num_get_index(num_id, &row) != e_err_ok) {
        p_error_popup_menu->type = e_item_type_invalid;
        return e_err_range;
    }
    auto refuse = [&](T_Hmi_item_id popup) {
        p_error_popup_menu->id = popup;
        return e_err_range;
    };
    if (new_value > c_Num[row].max) return refuse(e_popup_value_too_large);
    if (new_value < c_Num[row].min) return refuse(e_popup_value_too_small);
    // The limits have been tested first, so a value outside them is reported as too large or too
    // small even if it also breaks a relation. The first broken rule ends the search.
    for (const T_rule& r : c_rules.rule) {
        if (r.id != num_id) continue;
        if (r.when == e_mv_ctrl && !s_links.check_condition(0, c_condition_mv_ctrl)) continue;
        // The new value is compared with what is stored now. To move two related levels past each
        // other, the one that makes room has to be changed first.
        s16_t other = stored(r.other);
        bool holds = r.cmp == e_below ? new_value < other : new_value > other;
        if (!holds) return refuse(r.popup);
    }
    *p_error_popup_menu = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};
    return e_err_ok;
}

// The order is check, store, notify, propagate: nothing is announced or derived before the data
// server has accepted the value. If storing fails, the data server's error is returned and the
// popup item remains invalid, so the return code is the only sign of it.
err_code_t Hmi_Num_set_value(s16_t session_id, T_Hmi_item_id num_id, s16_t new_value, T_Hmi_item* p_error_popup_menu) {
    err_code_t rc = Hmi_Num_check_value(session_id, num_id, new_value, p_error_popup_menu);
    if (rc != e_err_ok) return rc;
    s16_t old_value = stored(num_id);
    // An unchanged value counts as success but causes no write, no notice and no propagation.
    if (old_value == new_value) return e_err_ok;
    rc = dataserver_set_num(static_cast<s16_t>(num_id - e_num_min), new_value);
    if (rc != e_err_ok) {
        // Not stored: no event, nothing follows.
        log_error_("%d not stored: %d (%s)\n", num_id, rc, __func__);
        return rc;
    }
    // Sent before propagation, so the notice for the item itself precedes those for pump values
    // that propagation sets through this same function.
    Hmi_notify_change({session_id, num_id, static_cast<b32_t>(old_value), static_cast<b32_t>(new_value)});
    propagate(session_id, num_id, new_value);
    return e_err_ok;
}

err_code_t Hmi_Num_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Num_descriptor* p) {
    // The mutex is not recursive and is held while the links are called, so a linked function must
    // not ask for a descriptor itself.
    std::lock_guard lock(mutex_get_num_descriptor);
    u16_t row = 0;
    const T_Num* r = nullptr;
    u16_t decimals = 0;
    if (num_get_index(item_id, &row) == e_err_ok) {
        r = &c_Num[row];
        p->update_cycle_in_ms = 0;
        // Goes through Hmi_Num_get_value so that the descriptor shows hose rates and the
        // calculated salt alarm. The decimals returned here are dropped, as they are taken from
        // the row below.
        Hmi_Num_get_value(item_id, &p->value, &decimals);
    } else if (num_var_get_index(item_id, &row) == e_err_ok) {
        r = &c_Num_var[row];
        p->update_cycle_in_ms = HMI_NUM_VAR_UPDATE_CYCLE_MS;
        p->value = get_num_var_value(item_id);
    } else {
        return e_err_range;
    }
    // Carries the id that was asked for, even where the name below comes from the id that
    // cl_id_to_br_id puts in its place.
    p->this_ = {item_id, r->type, r->class_, 0};
    Hmi_Num_get_name(item_id, p->name);
    s_links.get_unit_name(r->unit, p->unit_name);
    p->decimals = r->decimals;
    p->min = r->min;
    p->max = r->max;
    p->step = r->step;
    p->default_value = r->default_value[current_default_set()];
    return e_err_ok;
}

err_code_t Hmi_Num_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    // The error text goes in first, so the buffer holds a readable text even when e_err_range is
    // returned. The buffer must have the size of string_100_t.
    copy_text(p_name, sizeof(string_100_t), c_name_error);
    T_Hmi_item_id id = s_links.cl_id_to_br_id(item_id);
    const c8_t* text = text_of(id, false);
    if (!text) return e_err_range;
    copy_text(p_name, sizeof(string_100_t), text);
    string_100_t live;
    p_range_text(id, live, sizeof(live));
    // A live text appears only if the generated name contains a "#"; otherwise the name stays as
    // it is.
    if (live[0]) replace_hash(p_name, live);
    for (const T_temperature_input& t : c_temperature_inputs) {
        E_Hmi_Enum_value_id function = e_enum_val_min;
        string_100_t function_name;
        // Both lookups must succeed before anything is appended; if one fails, the plain sensor
        // name remains and the call still returns e_err_ok.
        if (id == t.value_id && s_links.get_enum_value(t.function_id, &function) == e_err_ok &&
            s_links.get_enum_value_name(function, function_name) == e_err_ok) {
            size_t used = std::strlen(p_name);
            std::snprintf(p_name + used, sizeof(string_100_t) - used, " (%s)", function_name);
        }
    }
    return e_err_ok;
}

err_code_t Hmi_Num_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    // The caller's buffer must have the size of string_1000_t; for an unknown item it holds the
    // error text.
    copy_text(p_html, sizeof(string_1000_t), c_help_error);
    const c8_t* text = text_of(s_links.cl_id_to_br_id(item_id), true);
    if (!text) return e_err_range;
    copy_text(p_html, sizeof(string_1000_t), text);
    return e_err_ok;
}

err_code_t Hmi_Num_get_unit(T_Hmi_item_id item_id, c8_t* p_unit_name) {
    // Cleared first, so an unknown item leaves an empty unit. The result of the unit lookup is not
    // passed on: e_err_ok means only that the item exists.
    p_unit_name[0] = '\0';
    const T_Num* r = row_of(item_id);
    if (!r) return e_err_range;
    s_links.get_unit_name(r->unit, p_unit_name);
    return e_err_ok;
}

err_code_t Hmi_Num_get_unit_id(T_Hmi_item_id item_id, T_Hmi_item_id* p_unit_id) {
    *p_unit_id = e_no_item;
    const T_Num* r = row_of(item_id);
    if (!r) return e_err_range;
    *p_unit_id = r->unit;
    return e_err_ok;
}

err_code_t Hmi_Num_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    *p_is_valid = FALSE;
    const T_Num* r = row_of(item_id);
    if (!r) return e_err_range;
    *p_is_valid = s_links.check_condition_set(session_id, r->condition_set);
    // The heating and solar setpoints are shown on their own menus whatever is configured.
    T_Hmi_item_id menu = s_links.get_current_menu(session_id);
    if ((item_id == e_num_heating_setpoint && menu == e_menu_heating) ||
        (item_id == e_num_solar_setpoint && menu == e_menu_solar_heating)) {
        *p_is_valid = TRUE;
    }
    return e_err_ok;
}

err_code_t Hmi_Num_get_user_level(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                  E_Hmi_Enum_value_id* p_user_level) {
    *p_user_level = e_enum_val_user_level_0;
    u16_t row = 0;
    // The access type is used as an array index, so it must be checked before the row is read.
    // Variables are refused as well. On an error the output still holds level 0, so callers must
    // go by the return code.
    if (num_get_index(item_id, &row) != e_err_ok || access_type < e_access_local || access_type > e_access_web) {
        return e_err_range;
    }
    *p_user_level = c_Num[row].user_level[access_type];
    return e_err_ok;
}

err_code_t Hmi_Num_get_popup_id(T_Hmi_item_id item_id, T_Hmi_item_id* p_popup_id) {
    *p_popup_id = e_no_item;
    u16_t row = 0;
    if (num_get_index(item_id, &row) != e_err_ok) return e_err_range;
    *p_popup_id = c_Num[row].popup;
    return e_err_ok;
}

err_code_t Hmi_Num_check_access_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                     boolean_t* p_enum_assigned, boolean_t* p_access) {
    *p_enum_assigned = FALSE;
    *p_access = FALSE;
    // Local access is granted before the item is looked up, so even an unknown id returns e_err_ok
    // here.
    if (access_type == e_access_local) {
        *p_access = TRUE;
        return e_err_ok;
    }
    u16_t row = 0;
    if (num_get_index(item_id, &row) != e_err_ok) return e_err_range;
    T_Hmi_item_id access_enum = c_Num[row].access_enum_item;
    // A parameter without an access item is open to remote access, and p_enum_assigned stays FALSE
    // to show that no setting governs it.
    if (access_enum == e_no_item) {
        *p_access = TRUE;
        return e_err_ok;
    }
    *p_enum_assigned = TRUE;
    E_Hmi_Enum_value_id value = e_enum_val_min;
    // If the setting cannot be read, access stays denied although the call reports e_err_ok. Of
    // the values read, e_enum_val_lan admits LAN only, e_enum_val_lan_web admits LAN and web, and
    // others admit neither.
    if (s_links.get_enum_value(access_enum, &value) != e_err_ok) return e_err_ok;
    *p_access = (value == e_enum_val_lan && access_type == e_access_lan) || value == e_enum_val_lan_web ? TRUE : FALSE;
    return e_err_ok;
}

err_code_t Hmi_Num_get_simulate(T_Hmi_item_id item_id, boolean_t* p_simulate) {
    *p_simulate = FALSE;
    const T_Num* r = row_of(item_id);
    if (!r) return e_err_range;
    *p_simulate = r->simulate;
    return e_err_ok;
}

s16_t Hmi_Num_get_random_value(u16_t num_id) {
    u16_t row = 0;
    T_Hmi_item_id id = static_cast<T_Hmi_item_id>(num_id);
    // Ids above INT16_MAX are turned away as well as those outside the variables. The result is
    // then 0 and nothing is stored.
    if (num_id > INT16_MAX || num_var_get_index(id, &row) != e_err_ok) return 0;
    const T_Num& r = c_Num_var[row];
    s32_t base = r.default_value[0];
    s32_t value = base;
    s16_t amplitude = simulation_amplitude(id);
    if (amplitude != 0) {
        s32_t random = s_links.random() & 0xFFFF;
        // The bias d shifts both thresholds towards the default of the current set. With equal
        // defaults d is 0, and 10000 of the 65536 random values lead down and 10000 up. If the
        // base lies 1 above the current default and the amplitude is 2, d is 5000: now values
        // below 15000 lead down and only those above 60535 lead up.
        s32_t d = (base - r.default_value[current_default_set()]) * 10000 / amplitude;
        s32_t step = random < d + 10000 ? -1 : (random > d + 55535 ? 1 : 0);
        // The step is added to the fixed default, not to the last simulated value, so the result
        // does not drift away over repeated calls.
        value = base + step;
    }
    if (id == e_num_t3) value += 50;
    s16_t v = clamp16(value);
    dataserver_set_num_var(static_cast<s16_t>(row), v);
    return v;
}

// An unknown hose yields an error and a usable rate at once. Hmi_Num_get_value drops that rate,
// while Hmi_Num_set_pump_config, which does not look at the return code of Hmi_Num_get_pump_rate,
// goes on to calculate with it.
err_code_t Hmi_Num_hose_config_to_pump_rate(E_Hmi_Enum_value_id hose_config, s16_t* p_value) {
    for (const T_hose_rate& h : c_hose_rates) {
        if (h.hose == hose_config) {
            *p_value = h.rate;
            return e_err_ok;
        }
    }
    *p_value = c_hose_rate_unknown;
    return e_err_range;
}

// For an item that is not a pump rate, or a pump type that is unknown or cannot be read, it
// returns e_err_ok without touching the output. Callers must therefore set a start value and test
// it afterwards.
err_code_t Hmi_Num_get_pump_rate(T_Hmi_item_id pump_rate_id, s16_t* p_pump_rate) {
    const T_pump_config* c = pump_config_of(pump_rate_id);
    if (!c) return e_err_ok;
    E_Hmi_Enum_value_id type = e_enum_val_min;
    if (s_links.get_enum_value(c->pump_type_id, &type) != e_err_ok) return e_err_ok;
    E_Hmi_Enum_value_id hose = e_enum_val_min;
    if (type == e_enum_val_standard && s_links.get_enum_value(c->hose_config_id, &hose) == e_err_ok &&
        hose != e_enum_val_manual_rate) {
        return Hmi_Num_hose_config_to_pump_rate(hose, p_pump_rate);
    }
    if (type == e_enum_val_standard || type == e_enum_val_magnet) {
        u16_t decimals = 0;
        Hmi_Num_get_value(pump_rate_id, p_pump_rate, &decimals);
    }
    return e_err_ok;
}

// Keeps amount, time and rate consistent by recalculating either time or amount. With a rate of
// 15, an amount of 10 gives a time of 10 * 60 / 15 = 40, and a time of 40 gives back 40 * 15 / 60
// = 10.
err_code_t Hmi_Num_set_pump_config(s16_t session_id, T_Hmi_item_id pump_rate_id, boolean_t amount_has_priority) {
    if (Hmi_Num_set_pump_config_active) return e_err_ok;
    const T_pump_config* c = pump_config_of(pump_rate_id);
    if (!c) return e_err_ok;
    // Set after the early returns and cleared at the only exit below. A return added in between
    // would leave it set and block further calculations on this thread.
    Hmi_Num_set_pump_config_active = TRUE;
    // An unknown pump type leaves the rate unread; without a rate there is nothing to derive.
    s16_t rate = 0;
    Hmi_Num_get_pump_rate(pump_rate_id, &rate);
    if (rate > 0) {
        T_Hmi_item popup;
        s32_t max_time = c_Num[c->manual_dostime_id - e_num_min].max;
        s32_t max_amount = c_Num[c->manual_dos_amount_id - e_num_min].max;
        if (amount_has_priority) {
            // For active oxygen the amount comes from a link, so another module can supply a value
            // that differs from the stored parameter.
            s32_t amount = pump_rate_id == e_num_o2_pump_rate ? s_links.o2_get_manual_dos_amount()
                                                              : stored(c->manual_dos_amount_id);
            s32_t time = amount * 60 / rate;
            // Small amounts can divide down to 0; the time is kept at 1 or more.
            if (time < 1) time = 1;
            if (time > max_time) {
                time = max_time;
                // When the time hits its limit, the amount is reduced to what fits. If the maximum
                // were 30 at a rate of 15, an amount of 10 would need 40, so the time becomes 30
                // and the amount 15 * 30 / 60 = 7. These writes run the normal checks and notices,
                // and the guard stops them from starting this function again.
                Hmi_Num_set_value(session_id, c->manual_dos_amount_id, clamp16(s32_t{rate} * max_time / 60), &popup);
            }
            Hmi_Num_set_value(session_id, c->manual_dostime_id, clamp16(time), &popup);
        } else {
            s32_t time = stored(c->manual_dostime_id);
            s32_t amount = time * rate / 60;
            if (amount < 1) amount = 1;
            if (amount > max_amount) {
                amount = max_amount;
                // The same correction the other way round: with a maximum amount of 50 and a rate
                // of 15, the time is cut to 60 * 50 / 15 = 200.
                Hmi_Num_set_value(session_id, c->manual_dostime_id, clamp16(60 * max_amount / rate), &popup);
            }
            Hmi_Num_set_value(session_id, c->manual_dos_amount_id, clamp16(amount), &popup);
        }
    }
    Hmi_Num_set_pump_config_active = FALSE;
    return e_err_ok;
}

// Expects the enumeration value of a sensor input, not the id of a numeric item. A value that
// matches none of the three inputs gives 0.
void Hmi_Num_read_temperature(T_Hmi_item_id temp_input_value_id, s16_t* p_temperature) {
    *p_temperature = 0;
    for (const T_temperature_input& t : c_temperature_inputs) {
        if (t.input == temp_input_value_id) *p_temperature = get_num_var_value(t.value_id);
    }
}
