// Enumeration items: storage and value side.
//
// A value is a bit set over the option list of the item's type (generated from data); the
// bit positions are what "enum.dat" keeps, so the option order of a type never changes.
// Identifiers below are used by number where the registry's names are still being settled.
#include "Hmi_Enum_if.h"

#include <atomic>
#include <bit>

#include "Config_if.h"
#include "Hmi_Enum_tables.h"
#include "Hmi_Local_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"

namespace {

// These c_val constants hold value ids as T_Hmi_item_id, the type of the table cells, so they
// compare with table entries directly and are cast to E_Hmi_Enum_value_id at calls. c_val_null
// ends an option list and stands for an empty selection.
constexpr T_Hmi_item_id c_val_null = e_enum_val_null;
constexpr T_Hmi_item_id c_val_x_none = e_enum_val_enum_x_none;
constexpr T_Hmi_item_id c_val_no = e_enum_val_no;
constexpr T_Hmi_item_id c_val_inactive = e_enum_val_inactive;
constexpr T_Hmi_item_id c_val_lan = e_enum_val_lan;
constexpr T_Hmi_item_id c_val_lan_web = e_enum_val_lan_web;
constexpr T_Hmi_item_id c_val_level_0 = e_enum_val_user_level_0;
constexpr T_Hmi_item_id c_val_button_off = e_enum_button_off;
constexpr T_Hmi_item_id c_val_button_pump_off = e_enum_button_pump_off;
constexpr T_Hmi_item_id c_val_current_out_none = e_enum_val_current_out_none;
constexpr T_Hmi_item_id c_val_out_none = e_enum_val_out_none;
constexpr T_Hmi_item_id c_popup_input_error = e_popup_input_error;
constexpr T_Hmi_item_id c_popup_invalid_value = e_popup_invalid_value;
constexpr u16_t c_condition_never = 0x8000;
constexpr T_Hmi_item_id c_cl_display = e_enum_cl_display;
constexpr T_Hmi_item_id c_pump_available_speeds = e_enum_var_pump_available_speeds;

// Pairs a button item with its type, so set_all_pump_button_states can translate a value without
// looking the type up again.
struct T_pump_button_state {
    T_Hmi_item_id item_id;
    T_Hmi_item_id enum_type;
};
// These six items mirror one state: set_all_pump_button_states writes them together, and a change
// to one of them is copied to the rest by side_effects.
constexpr T_pump_button_state c_pump_button_state[6] = {
    {e_enum_pump_eco_normal_high, e_enum_type_pump_eco_normal_high},
    {e_enum_pump_eco_normal, e_enum_type_pump_eco_normal},
    {e_enum_pump_eco_high, e_enum_type_pump_eco_high},
    {e_enum_pump_normal_high, e_enum_type_pump_normal_high},
    {e_enum_pump_eco, e_enum_type_pump_eco},
    {e_enum_pump_normal, e_enum_type_pump_normal},
};

// ---- Neighbours ----------------------------------------------------------------------

void default_store_event(s16_t session, T_Hmi_item_id item, b32_t new_value, b32_t old_value) {
    // The new bit set goes before the old one; the other numeric arguments are not used for this
    // event and stay 0.
    eventlog_store_event(session, e_event_enum_modified, TRUE, TRUE, item, e_no_item, e_no_item, e_no_item,
                         e_no_item, 0, 0, 0, 0, 0, new_value, old_value, 0, 0, 0, nullptr);
}
// Starts from FALSE, so a check that leaves the result unwritten counts as not fulfilled. The cast
// reads the five table words as a T_Config_condition_set, so the layout of both must stay the
// same.
boolean_t default_condition_holds(s16_t session, const u16_t set[5]) {
    boolean_t ok = FALSE;
    Config_check_condition_set(session, reinterpret_cast<const T_Config_condition_set*>(set), &ok);
    return ok;
}
T_Hmi_item_id default_current_menu(s16_t session) {
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(session, &menu);
    return menu.id;
}
// An empty function instead of a null pointer, because side_effects calls the hook without testing
// it.
void default_plan_o2_dosage() {}
// The effective type of the conditions: a base model's variant (5419) decides, not the type a
// universal device is configured as (5070) alone.
E_Hmi_Enum_value_id default_controller_type() {
    E_Hmi_Enum_value_id module = static_cast<E_Hmi_Enum_value_id>(c_val_null);
    E_Hmi_Enum_value_id type = static_cast<E_Hmi_Enum_value_id>(c_val_null);
    // On failure the null id is returned; it matches no type in ph_product_default, which then
    // picks the professional product.
    if (Hmi_get_controller_type(&module, &type) != e_err_ok) return static_cast<E_Hmi_Enum_value_id>(c_val_null);
    return type;
}
// Filled by position, so the order must follow the members of T_Hmi_Enum_hooks.
constexpr T_Hmi_Enum_hooks c_default_hooks = {default_store_event,  dataserver_save_enum,   default_condition_holds,
                                              default_current_menu, default_plan_o2_dosage, default_controller_type};
// The functions in use. They are called without a null test; Hmi_Enum_set_hooks keeps that valid
// by ignoring null members.
T_Hmi_Enum_hooks s_hooks = c_default_hooks;

// Open batch brackets; per-change saving runs while none is open.
std::atomic<int> s_brackets{0};

// ---- Rows ----------------------------------------------------------------------------

const T_Enum* row_of(T_Hmi_item_id id) {
    // Stored items are looked up first, then the variables 6001 to 6120. Both tables share the row
    // layout, so callers can treat the two kinds alike; an unknown id gives nullptr.
    u16_t i = 0;
    if (enum_get_index(id, &i) == e_err_ok) return &c_Enum[i];
    if (enum_var_get_index(id, &i) == e_err_ok) return &c_Enum_var[i];
    return nullptr;
}

const T_Enum_Type* type_row(E_Hmi_Enum_type_id type) {
    u16_t i = 0;
    return enum_type_get_index(type, &i) == e_err_ok ? &c_Enum_type[i] : nullptr;
}

// The list ends at the first null id or after 32 entries, one per bit of the mask. A null in the
// middle would hide every option behind it.
u16_t option_count(const T_Enum_Type& t) {
    u16_t n = 0;
    while (n < 32 && t.value_id[n] != c_val_null) ++n;
    return n;
}

// The bit of a default value in the row's type; "nothing" gives 0.
b32_t default_bits(const T_Enum& row) {
    // The default set selects the column of default_value; a set number of 10 or more falls back
    // to column 0.
    u16_t set = 0;
    Hmi_Local_get_default_set(&set);
    b32_t bits = 0;
    T_Hmi_item_id v = row.default_value[set < 10 ? set : 0];
    if (v == c_val_x_none) return 0;
    // The result is not tested: the conversion clears bits first, so a default that the type lacks
    // ends as an empty selection. A default sets one bit at most.
    enum_type_value_id_to_bitmask(static_cast<E_Hmi_Enum_type_id>(row.enum_type), static_cast<E_Hmi_Enum_value_id>(v),
                                  &bits);
    return bits;
}

// Writes past Hmi_Enum_set_value_bitfield: no event, no side effects and no save from here. That
// keeps side_effects from triggering itself, and leaves the saving to the caller.
err_code_t set_temp(T_Hmi_item_id id, b32_t bits) { return dataserver_set_enum_temp(dataserver_enum_slot(id), bits); }

// Stores the bit of value in the item's type; skipped when the type lacks it or the check fails.
void set_temp_value(T_Hmi_item_id id, T_Hmi_item_id value) {
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0;
    if (enum_get_type(id, &type) == e_err_ok &&
        enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(value), &bits) == e_err_ok) {
        set_temp(id, bits);
    }
}

// Writes one state to all six button items. Their types offer different options, so an item whose
// type lacks the value is set to pump off instead of keeping an outdated state. The null value,
// which converts to 0 without an error, also ends as pump off.
void set_all_pump_button_states(T_Hmi_item_id value) {
    for (const T_pump_button_state& p : c_pump_button_state) {
        b32_t bits = 0;
        auto type = static_cast<E_Hmi_Enum_type_id>(p.enum_type);
        if (enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(value), &bits) != e_err_ok || bits == 0) {
            enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(c_val_button_pump_off), &bits);
        }
        set_temp(p.item_id, bits);
    }
}

// ---- Side effects of an accepted change ------------------------------------------------

struct T_output_buttons {
    // A change of the output item switches the button items of the same row off.
    T_Hmi_item_id output;
    T_Hmi_item_id buttons;
    // A second button set on the same output, or e_no_item when there is none.
    T_Hmi_item_id more_buttons;
};
constexpr T_output_buttons c_output_buttons[] = {
    {e_enum_out1_output, e_enum_out1_buttons, e_no_item},
    {e_enum_out2_output, e_enum_out2_buttons, e_no_item},
    {e_enum_out3_output, e_enum_out3_buttons, e_no_item},
    {e_enum_out4_output, e_enum_out4_buttons, e_enum_out4_whirlpool_buttons},
    {e_enum_flock_output, e_enum_flock_buttons, e_no_item},
    {e_enum_out5_output, e_enum_out5_buttons, e_no_item},
    {e_enum_out6_output, e_enum_out6_buttons, e_no_item},
    {e_enum_out7_output, e_enum_out7_buttons, e_no_item},
    {e_enum_out8_output, e_enum_out8_buttons, e_no_item},
    {e_enum_out9_output, e_enum_out9_buttons, e_no_item},
    {e_enum_out10_output, e_enum_out10_buttons, e_no_item}};
// Configuration item and the pump rate item it acts on. e_num_o2_pump_rate appears twice because
// two configurations lead to it.
constexpr T_Hmi_item_id c_pump_config[][2] = {{e_enum_ph_hose_cfg, e_num_ph_pump_rate},
                                              {e_enum_cl_hose_cfg, e_num_cl_pump_rate},
                                              {e_enum_mv_hose_cfg, e_num_mv_pump_rate},
                                              {e_enum_o2_hose_cfg, e_num_o2_pump_rate},
                                              {e_enum_o2_manual_dos_config, e_num_o2_pump_rate}};
// Remote level item and the local level item of the same user that follows it.
constexpr T_Hmi_item_id c_remote_level[][2] = {{e_enum_remote_user_1_level, e_enum_user_level_1},
                                               {e_enum_remote_user_2_level, e_enum_user_level_2},
                                               {e_enum_remote_user_3_level, e_enum_user_level_3},
                                               {e_enum_remote_user_4_level, e_enum_user_level_4},
                                               {e_enum_remote_user_5_level, e_enum_user_level_5}};

// Runs after the new bits are stored and before the save, so the dependent values are in place
// when the save hook is called. Most of them go through set_temp, which does not come back here;
// the output buttons take the full path of Hmi_Enum_set_value_id.
void side_effects(s16_t session, T_Hmi_item_id id, b32_t bits) {
    E_Hmi_Enum_value_id value{};
    E_Hmi_Enum_type_id type{};
    enum_get_type(id, &type);
    // Gives the lowest selected option. With no bit set the value becomes null, which matches none
    // of the comparisons below except through the else branch of the pump control.
    enum_type_bitmask_to_value_id(type, bits, &value);
    if (id == e_enum_ph_dos_config) {
        // Choosing one dosing direction releases the current output of the other direction. Any
        // other value leaves both outputs as they are.
        if (value == e_enum_val_dplus)
            set_temp_value(e_enum_current_out_dos_ph, c_val_current_out_none);
        if (value == e_enum_val_dminus)
            set_temp_value(e_enum_current_out_dos_ph_plus, c_val_current_out_none);
    }
    // A new hose or dose configuration keeps the manual-dose amount and moves its time.
    for (const auto& p : c_pump_config) {
        if (p[0] == id) Hmi_Num_set_pump_config(session, p[1], TRUE);
    }
    if (id == e_enum_o2_dos_day)
        s_hooks.plan_o2_dosage();
    for (const T_output_buttons& o : c_output_buttons) {
        if (o.output != id) continue;
        // Goes through the full setter with session 0, so a button that really changes gets its
        // own event and, outside a bracket, its own save. A button that is already off returns
        // early. Button items are not in the output column, so the nested call does not match this
        // table again.
        Hmi_Enum_set_value_id(0, o.buttons, static_cast<E_Hmi_Enum_value_id>(c_val_button_off));
        if (o.more_buttons != e_no_item) {
            Hmi_Enum_set_value_id(0, o.more_buttons, static_cast<E_Hmi_Enum_value_id>(c_val_button_off));
        }
    }
    // The second test is a numeric range, so it depends on the pump output ids lying between
    // e_enum_pump_output_normal and e_enum_pump_output_on.
    if ((id == e_enum_pump_active && value == c_val_inactive) ||
        (id >= e_enum_pump_output_normal && id <= e_enum_pump_output_on)) {
        set_all_pump_button_states(c_val_button_pump_off);
    }
    if (id == e_enum_pump_control) {
        // The pump is driven either by the current output or by the three speed outputs. Choosing
        // one way releases what the other had assigned.
        if (value == e_enum_val_pump_current_out) {
            for (T_Hmi_item_id out :
                 {e_enum_pump_output_eco, e_enum_pump_output_normal, e_enum_pump_output_high})
                set_temp_value(out, c_val_out_none);
        } else {
            set_temp_value(e_enum_pump_current_out, c_val_current_out_none);
        }
        // Needed here because set_temp_value above runs no side effects, so releasing the outputs
        // does not reset the buttons by itself.
        set_all_pump_button_states(c_val_button_pump_off);
    }
    // The remote type has two options in front of those shared with the local type, hence the
    // shift by two. Remote bit 4 becomes local bit 1, and 16 becomes 4; the remote bits 1 and 2
    // leave the local level unchanged.
    for (const auto& r : c_remote_level) {
        // Level 1 or higher: the same user's local level follows (the check refuses what
        // the local type lacks).
        if (r[0] == id && bits >= 4) set_temp(r[1], bits >> 2);
    }
    // The changed item is written again with the others. If it was cleared to 0, the value is null
    // and all six items, this one included, end as pump off.
    for (const T_pump_button_state& p : c_pump_button_state) {
        if (p.item_id == id) set_all_pump_button_states(value);
    }
}

}  // namespace

// ---- Index rules ---------------------------------------------------------------------

err_code_t enum_get_index(T_Hmi_item_id id, u16_t* p_index) {
    // A negative slot means the id is no stored item. The output stays unwritten on an error, here
    // and in the index functions below, so callers must test the return code.
    s16_t slot = dataserver_enum_slot(id);
    if (slot < 0) return e_err_range;
    *p_index = static_cast<u16_t>(slot);
    return e_err_ok;
}

err_code_t enum_var_get_index(T_Hmi_item_id id, u16_t* p_index) {
    // Variables start at index 1: 6001 gives 1 and 6120 gives 120. Row 0 is not reached.
    if (id < 6001 || id > 6120) return e_err_range;
    *p_index = static_cast<u16_t>(id - 6000);
    return e_err_ok;
}

err_code_t enum_value_get_index(T_Hmi_item_id id, u16_t* p_index) {
    // Value ids 7001 to 7546 give 1 to 546. The ids from 7501 up are also valid type ids, so a
    // number alone does not tell which kind it is.
    if (id < 7001 || id > 7546) return e_err_range;
    *p_index = static_cast<u16_t>(id - 7000);
    return e_err_ok;
}

err_code_t enum_type_get_index(T_Hmi_item_id id, u16_t* p_index) {
    // Type ids 7501 to 7652 give rows 1 to 152 of c_Enum_type.
    if (id < 7501 || id > 7652) return e_err_range;
    *p_index = static_cast<u16_t>(id - 7500);
    return e_err_ok;
}

err_code_t enum_get_item_id_from_index(u16_t index, T_Hmi_item_id* p_id) {
    // Two id blocks share one table: index 997 gives 5997, index 998 gives 21998. This must stay
    // the reverse of dataserver_enum_slot, because Hmi_Enum_default_reset takes the default from
    // row i but writes through the id.
    if (index >= c_Enum_rows) return e_err_range;
    *p_id = static_cast<T_Hmi_item_id>(index <= 997 ? 5000 + index : 21000 + index);
    return e_err_ok;
}

// ---- Conversions ---------------------------------------------------------------------

err_code_t enum_get_type(T_Hmi_item_id id, E_Hmi_Enum_type_id* p_type) {
    const T_Enum* row = row_of(id);
    if (!row) return e_err_range;
    *p_type = static_cast<E_Hmi_Enum_type_id>(row->enum_type);
    return e_err_ok;
}

err_code_t enum_type_get_no_of_options(E_Hmi_Enum_type_id type, u16_t* p_count) {
    const T_Enum_Type* t = type_row(type);
    if (!t) return e_err_range;
    *p_count = option_count(*t);
    return e_err_ok;
}

err_code_t enum_type_index_to_value_id(E_Hmi_Enum_type_id type, u16_t index, E_Hmi_Enum_value_id* p_value) {
    const T_Enum_Type* t = type_row(type);
    // The index is checked against the 32 cells, not against the option count. An index just
    // behind the last option therefore succeeds and gives c_val_null.
    if (!t || index >= 32) return e_err_range;
    *p_value = static_cast<E_Hmi_Enum_value_id>(t->value_id[index]);
    return e_err_ok;
}

// Takes the lowest set bit: 6 (bits 1 and 2) gives the option at index 1. An empty mask, or a
// lowest bit beyond the option list, is a range error with the null value.
err_code_t enum_type_bitmask_to_value_id(E_Hmi_Enum_type_id type, b32_t bitmask, E_Hmi_Enum_value_id* p_value) {
    *p_value = static_cast<E_Hmi_Enum_value_id>(c_val_null);
    const T_Enum_Type* t = type_row(type);
    if (!t || bitmask == 0) return e_err_range;
    int bit = std::countr_zero(bitmask);
    if (bit >= option_count(*t)) return e_err_range;
    *p_value = static_cast<E_Hmi_Enum_value_id>(t->value_id[bit]);
    return e_err_ok;
}

// Null is accepted and gives 0, although the reverse conversion refuses 0. A found option at index
// 3 gives 8; a value that the type lacks gives 0 with an error, so the return code tells the two
// zeros apart.
err_code_t enum_type_value_id_to_bitmask(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value, b32_t* p_bitmask) {
    *p_bitmask = 0;
    if (value == c_val_null) return e_err_ok;
    s16_t index = 0;
    err_code_t rc = enum_type_value_id_to_index(type, value, &index);
    if (rc == e_err_ok) *p_bitmask = b32_t{1} << index;
    return rc;
}

// Linear search, where the first match wins. A failure leaves index 0, which is also the index of
// the first option, so the return code has to be tested.
err_code_t enum_type_value_id_to_index(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value, s16_t* p_index) {
    *p_index = 0;
    const T_Enum_Type* t = type_row(type);
    if (!t) return e_err_range;
    for (u16_t i = 0; i < option_count(*t); ++i) {
        if (t->value_id[i] == value) {
            *p_index = static_cast<s16_t>(i);
            return e_err_ok;
        }
    }
    return e_err_range;
}

// The slot decides where the value lives: stored items are read by slot, and other ids are tried
// as variables.
err_code_t enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p_bitfield) {
    s16_t slot = dataserver_enum_slot(id);
    if (slot >= 0) return dataserver_get_enum(slot, p_bitfield);
    return enum_var_get_value(id, p_bitfield);
}

err_code_t enum_var_get_value(T_Hmi_item_id id, b32_t* p_bitfield) {
    u16_t i = 0;
    if (enum_var_get_index(id, &i) != e_err_ok) return e_err_range;
    return dataserver_get_enum_var(static_cast<s16_t>(i), p_bitfield);
}

// For an item with several selections this reports the lowest one; use Hmi_Enum_check_value_id to
// ask for a particular option. An empty selection is an error, not a null value with success.
err_code_t enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value) {
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0;
    err_code_t rc = enum_get_type(id, &type);
    if (rc == e_err_ok) rc = enum_get_value_bitfield(id, &bits);
    if (rc != e_err_ok) return rc;
    return enum_type_bitmask_to_value_id(type, bits, p_value);
}

// ---- Values --------------------------------------------------------------------------

err_code_t Hmi_Enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p_bitfield) { return enum_get_value_bitfield(id, p_bitfield); }

err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value) { return enum_get_value_id(id, p_value); }

// Goes from bits to value id and back to the position in the list. An item without a selection
// returns an error with index 0.
err_code_t Hmi_Enum_get_value_index(T_Hmi_item_id id, s16_t* p_index) {
    E_Hmi_Enum_value_id value{};
    E_Hmi_Enum_type_id type{};
    *p_index = 0;
    err_code_t rc = enum_get_value_id(id, &value);
    if (rc == e_err_ok) rc = enum_get_type(id, &type);
    if (rc != e_err_ok) return rc;
    return enum_type_value_id_to_index(type, value, p_index);
}

// Tests one option of a possibly multiple selection. Asking for the null value gives mask 0 and
// therefore FALSE, even when nothing is selected.
err_code_t Hmi_Enum_check_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id value, boolean_t* p_selected) {
    *p_selected = FALSE;
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0, mask = 0;
    err_code_t rc = enum_get_type(id, &type);
    if (rc == e_err_ok) rc = enum_get_value_bitfield(id, &bits);
    if (rc == e_err_ok) rc = enum_type_value_id_to_bitmask(type, value, &mask);
    if (rc != e_err_ok) return rc;
    *p_selected = (bits & mask) != 0 ? TRUE : FALSE;
    return e_err_ok;
}

err_code_t Hmi_Enum_check_bitfield_value(T_Hmi_item_id id, b32_t value) {
    u16_t i = 0;
    if (enum_get_index(id, &i) != e_err_ok) return e_err_range;
    const T_Enum& row = c_Enum[i];
    u16_t n = 0;
    enum_type_get_no_of_options(static_cast<E_Hmi_Enum_type_id>(row.enum_type), &n);
    // The number of set bits must lie within the row's limits, so 0 passes where min_selections is
    // 0.
    int count = std::popcount(value);
    if (count < row.min_selections || count > row.max_selections) return e_err_failure;
    // Refuses bits behind the last option: with three options, 8 >> 3 leaves 1 and fails, while 4
    // passes. The test for n below 32 avoids a shift by the full width, which C++ leaves
    // undefined.
    if (n < 32 && (value >> n) != 0) return e_err_failure;
    return e_err_ok;
}

// The central path for a change: compare, check relays, store, log, run side effects, save. The
// popup is filled in on entry and stays filled on success, so it has a meaning only together with
// an error code.
err_code_t Hmi_Enum_set_value_bitfield(s16_t session, T_Hmi_item_id id, b32_t value, T_Hmi_item* p_error_popup) {
    *p_error_popup = {c_popup_input_error, e_item_type_popup_menu, e_param_class_invalid, 0};
    u16_t i = 0;
    // Variables are written directly, without comparison, event, side effects or save.
    if (enum_var_get_index(id, &i) == e_err_ok) return dataserver_set_enum_var(static_cast<s16_t>(i), value);
    if (enum_get_index(id, &i) != e_err_ok) return e_err_range;
    b32_t old = 0;
    dataserver_get_enum(static_cast<s16_t>(i), &old);
    // An unchanged value ends here, which keeps repeated writes free of events and saves and stops
    // nested calls that change nothing.
    if (old == value) return e_err_ok;
    // One bit in common with the taken relays refuses the whole value, with the invalid-value
    // popup instead of the input-error one.
    if ((value & Hmi_Enum_get_taken_relays(id)) != 0) {
        *p_error_popup = {c_popup_invalid_value, e_item_type_popup_menu, e_param_class_invalid, 0};
        return e_err_range;
    }
    err_code_t rc = dataserver_set_enum_temp(static_cast<s16_t>(i), value);
    if (rc != e_err_ok) return rc;
    // The code entry's user selection is no setting worth an event.
    if (id < e_enum_user_1 || id > e_enum_user_5)
        s_hooks.store_event(session, id, value, old);
    side_effects(session, id, value);
    // Inside a bracket the save is left to the closing call, so a batch of changes is saved once.
    if (s_brackets.load() == 0) s_hooks.save_enum();
    return e_err_ok;
}

// Replaces the whole selection by this one option; it does not add to it. The null value clears
// the item. The popup is dropped, so callers learn of a refusal from the return code.
err_code_t Hmi_Enum_set_value_id(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    E_Hmi_Enum_type_id type{};
    b32_t bits = 0;
    err_code_t rc = enum_get_type(id, &type);
    if (rc == e_err_ok) rc = enum_type_value_id_to_bitmask(type, value, &bits);
    if (rc != e_err_ok) return rc;
    T_Hmi_item popup{};
    return Hmi_Enum_set_value_bitfield(session, id, bits, &popup);
}

// ---- Validity and access -------------------------------------------------------------

namespace {
struct T_button_set_filter {
    // An inclusive id range, so one row can cover several button sets with the same menus and
    // flags.
    T_Hmi_item_id first, last;  // button sets
    T_Hmi_item_id context_menu, flag_context, flag_mode;
};
// The first row spans the pump button sets by their numeric ids. Output 4 has two rows because its
// second button set shares the menus and flags of the first.
constexpr T_button_set_filter c_button_set_filter[] = {
    {e_enum_pump_eco_normal_high, e_enum_pump_normal, e_menu_filter_pump_context,
     e_enum_pump_buttons_in_context_menu, e_enum_pump_mode_menu},
    {e_enum_out1_buttons, e_enum_out1_buttons, e_menu_out1_context, e_enum_out1_buttons_in_context_menu,
     e_enum_out1_mode_menu},
    {e_enum_out2_buttons, e_enum_out2_buttons, e_menu_out2_context, 5444, 5272},
    {e_enum_out3_buttons, e_enum_out3_buttons, e_menu_out3_context, 5446, 5273},
    {e_enum_out4_buttons, e_enum_out4_buttons, e_menu_out4_context, e_enum_out4_buttons_in_context_menu,
     e_enum_out4_mode_menu},
    {e_enum_out4_whirlpool_buttons, e_enum_out4_whirlpool_buttons, e_menu_out4_context,
     e_enum_out4_buttons_in_context_menu, e_enum_out4_mode_menu},
    {e_enum_flock_buttons, e_enum_flock_buttons, e_menu_flock_context, e_enum_flock_buttons_in_context_menu,
     e_enum_flock_mode_menu},
    {e_enum_out5_buttons, e_enum_out5_buttons, e_menu_out5_context, e_enum_out5_buttons_in_context_menu,
     e_enum_out5_mode_menu},
    {e_enum_out6_buttons, e_enum_out6_buttons, e_menu_out6_context, 5551, 5548},
    {e_enum_out7_buttons, e_enum_out7_buttons, e_menu_out7_context, 5585, 5582},
    {e_enum_out8_buttons, e_enum_out8_buttons, e_menu_out8_context, 5619, 5616},
    {e_enum_out9_buttons, e_enum_out9_buttons, e_menu_out9_context, 5653, 5650},
    {e_enum_out10_buttons, e_enum_out10_buttons, e_menu_out10_context, e_enum_out10_buttons_in_context_menu,
     e_enum_out10_mode_menu}};

// A flag that cannot be read or has no selection counts as set, so buttons are hidden by an
// explicit "no" and not by a failed read.
boolean_t flag_not_no(T_Hmi_item_id flag) {
    E_Hmi_Enum_value_id v{};
    return (Hmi_Enum_get_value_id(flag, &v) != e_err_ok || v != c_val_no) ? TRUE : FALSE;
}
}  // namespace

boolean_t Hmi_Enum_check_button_set_validity(s16_t session, T_Hmi_item_id context_menu, T_Hmi_item_id flag_in_context_menu,
                                             T_Hmi_item_id flag_in_mode_menu) {
    // The two flags apply to their own menus: one to the context menu, the other to both mode
    // menus. In any other menu the button set is not filtered.
    T_Hmi_item_id menu = s_hooks.current_menu(session);
    if (menu == context_menu) return flag_not_no(flag_in_context_menu);
    if (menu == e_menu_mode_of_operation || menu == e_menu_mode_of_operation_o2)
        return flag_not_no(flag_in_mode_menu);
    return TRUE;
}

err_code_t Hmi_Enum_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    const T_Enum* row = row_of(id);
    if (!row) return e_err_range;
    // The menu filter comes before the condition set and can only take validity away. An item it
    // hides returns e_err_ok with FALSE; e_err_range is kept for unknown ids.
    for (const T_button_set_filter& f : c_button_set_filter) {
        if (id >= f.first && id <= f.last &&
            !Hmi_Enum_check_button_set_validity(session, f.context_menu, f.flag_context, f.flag_mode)) {
            return e_err_ok;
        }
    }
    *p_valid = s_hooks.condition_set_holds(session, row->condition_set);
    return e_err_ok;
}

err_code_t Hmi_Enum_get_user_level(T_Hmi_item_id id, E_Hmi_access_type access, E_Hmi_Enum_value_id* p_level) {
    *p_level = static_cast<E_Hmi_Enum_value_id>(c_val_level_0);
    u16_t i = 0;
    // The access type indexes user_level, so it is limited to 0 to 2 first. On an error the caller
    // is left with level 0.
    if (enum_get_index(id, &i) != e_err_ok || access < 0 || access > 2) return e_err_range;
    *p_level = static_cast<E_Hmi_Enum_value_id>(c_Enum[i].user_level[access]);
    return e_err_ok;
}

err_code_t Hmi_Enum_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    u16_t i = 0;
    if (enum_get_index(id, &i) != e_err_ok) return e_err_range;
    *p_popup = c_Enum[i].popup;
    return e_err_ok;
}

err_code_t Hmi_Enum_check_access_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_enum_assigned,
                                      boolean_t* p_allowed) {
    *p_enum_assigned = FALSE;
    *p_allowed = FALSE;
    u16_t i = 0;
    if (enum_get_index(id, &i) != e_err_ok) return e_err_range;
    T_Hmi_item_id governing = c_Enum[i].access_enum_item;
    // Local access is not restricted by the governing item, and neither is an item that has none.
    // p_enum_assigned stays FALSE in both cases.
    if (access == e_access_local || governing == e_no_item) {
        *p_allowed = TRUE;
        return e_err_ok;
    }
    *p_enum_assigned = TRUE;
    E_Hmi_Enum_value_id v{};
    // If the governing item cannot be read, access is denied, but the call still succeeds with
    // p_enum_assigned TRUE.
    if (Hmi_Enum_get_value_id(governing, &v) != e_err_ok) return e_err_ok;
    *p_allowed = (v == c_val_lan_web || (v == c_val_lan && access == e_access_lan)) ? TRUE : FALSE;
    return e_err_ok;
}

namespace {
err_code_t ops_user_level(T_Hmi_item_id id, E_Hmi_access_type access, E_Hmi_Enum_value_id* p_level) {
    return Hmi_Enum_get_user_level(id, access, p_level);
}
}  // namespace

// Filled by position, so the order must follow T_Hmi_kind_ops. A nullptr entry means that
// enumerations provide no function for that operation.
const T_Hmi_kind_ops c_Hmi_Enum_kind_ops = {Hmi_Enum_check_validity, Hmi_Enum_get_name, Hmi_Enum_check_access_enum, nullptr,
                                            ops_user_level, nullptr, Hmi_Enum_get_popup_id};

// ---- Save bracket --------------------------------------------------------------------

void Hmi_Enum_do_not_store_dataserver_enum_file() { s_brackets.fetch_add(1); }

// Brackets nest by counting, and the save happens when the last one closes. With two open, the
// first close does not save and the second does.
void Hmi_Enum_do_store_dataserver_enum_file() {
    // An unmatched close must not drive the count below zero and switch saving off.
    int open = s_brackets.load();
    // A failed exchange reloads open, so the loop retries with the current count and gives up once
    // it is 0. After a success, open still holds the count before the decrement.
    while (open > 0 && !s_brackets.compare_exchange_weak(open, open - 1)) {
    }
    // Hence 1 means that this call closed the last bracket, and 0 that none was open; both save.
    if (open <= 1) s_hooks.save_enum();
}

// ---- Start and reset -----------------------------------------------------------------

namespace {
// Counts the runs of place_defaults since Hmi_Enum_init, so a second run can be told from the
// first.
int s_default_passes = 0;

// Passed to dataserver_start_kind as a callback. The first run gives c_cl_display the bits 3, its
// options 0 and 1; later runs use the table default for it as well.
void place_defaults() {
    for (u16_t i = 0; i < c_Enum_rows; ++i) {
        T_Hmi_item_id id = 0;
        enum_get_item_id_from_index(i, &id);
        // The chlorine display starts with its first two views unless a load failed.
        b32_t bits = (id == c_cl_display && s_default_passes == 0) ? 3 : default_bits(c_Enum[i]);
        dataserver_set_enum_temp(static_cast<s16_t>(i), bits);
    }
    ++s_default_passes;
}

// Items that a reset leaves untouched.
constexpr T_Hmi_item_id c_reset_kept[] = {
    e_enum_ph_pump_type, e_enum_cl_pump_type, e_enum_mv_pump_type, e_enum_o2_pump_type,    e_enum_ph_hose_cfg,
    e_enum_cl_hose_cfg,  e_enum_mv_hose_cfg,  e_enum_o2_hose_cfg,  e_enum_controller_type, e_enum_language,
    e_enum_default_set,  e_enum_dhcp,         e_enum_type_current};
// Inclusive id ranges whose items a reset clears to no day; a single item is written as a range of
// one. They are compared by number, so ids between the two ends are cleared too.
constexpr T_Hmi_item_id c_reset_no_day[][2] = {
    {e_enum_o2_addon_days, e_enum_o2_addon_days},
    {e_enum_out1_day_of_week_1, e_enum_out1_day_of_week_6},
    {e_enum_out2_day_of_week_1, e_enum_out2_day_of_week_6},
    {e_enum_flock_day_of_week_2, e_enum_weekday_selection_5211},
    {e_enum_out3_day_of_week_1, e_enum_out3_day_of_week_3},
    {e_enum_out3_day_of_week_4, e_enum_out3_day_of_week_6},
    {e_enum_out4_day_of_week_1, e_enum_out4_day_of_week_3},
    {e_enum_out4_day_of_week_4, e_enum_out4_day_of_week_6},
    {e_enum_weekday_selection_5383, e_enum_weekday_selection_5385},
    {e_enum_out5_day_of_week_1, e_enum_out5_day_of_week_6},
    {e_enum_out6_day_of_week_1, e_enum_out6_day_of_week_6},
    {e_enum_out7_day_of_week_1, e_enum_out7_day_of_week_6},
    {e_enum_out8_day_of_week_1, e_enum_out8_day_of_week_6},
    {e_enum_out9_day_of_week_1, e_enum_out9_day_of_week_6},
    {e_enum_out10_day_of_week_1, e_enum_out10_day_of_week_6}};

template <typename T>
bool listed(const T& list, T_Hmi_item_id id) {
    for (const auto& x : list) {
        if (x == id) return true;
    }
    return false;
}

bool no_day(T_Hmi_item_id id) {
    for (const auto& r : c_reset_no_day) {
        if (id >= r[0] && id <= r[1]) return true;
    }
    return false;
}

T_Hmi_item_id ph_product_default() {
    u16_t set = 0;
    Hmi_Local_get_default_set(&set);
    E_Hmi_Enum_value_id ct = s_hooks.controller_type();
    // Two rules lead to the domestic product: the first three types with any set but 1, and bk_pro
    // with set 0 or 5. So bk_cl with set 1 is professional and bk_pro with set 5 is domestic. An
    // unknown type is professional.
    bool domestic =
        ((ct == e_enum_val_bk_o2 || ct == e_enum_val_bk_cl || ct == e_enum_val_bk_br) && set != 1) ||
        (ct == e_enum_val_bk_pro && (set == 0 || set == 5));
    return domestic ? e_enum_val_ph_domestic : e_enum_val_ph_professional;
}
}  // namespace

err_code_t Hmi_Enum_init() {
    // Both counters are reset before dataserver_start_kind, because place_defaults reads
    // s_default_passes.
    s_brackets.store(0);
    s_default_passes = 0;
    dataserver_start_kind(e_dataserver_enum, place_defaults);
    // Variables get their defaults at each start, straight from the row with the same index.
    for (T_Hmi_item_id id = 6001; id <= 6120; ++id) {
        dataserver_set_enum_var(static_cast<s16_t>(id - 6000), default_bits(c_Enum_var[id - 6000]));
    }
    T_Hmi_item popup{};
    // Selects options 0, 1 and 2 (1 + 2 + 4). It has to follow the defaults, which would overwrite
    // it.
    Hmi_Enum_set_value_bitfield(0, c_pump_available_speeds, 7, &popup);
    return e_err_ok;
}

// Writes with set_temp, so a reset creates no event per item and runs no side effects; the one
// save follows after the loop.
err_code_t Hmi_Enum_default_reset() {
    for (u16_t i = 0; i < c_Enum_rows; ++i) {
        T_Hmi_item_id id = 0;
        enum_get_item_id_from_index(i, &id);
        // The special cases are tested before the table default, and the first match decides.
        if (listed(c_reset_kept, id)) continue;
        if (no_day(id)) {
            set_temp(id, 0);
        } else if (id == e_enum_flock_day_of_week_1) {
            // 127 sets bits 0 to 6, all seven days, while the day items in c_reset_no_day start
            // empty.
            set_temp(id, 127);
        } else if (id == e_enum_ph_product) {
            set_temp_value(id, ph_product_default());
        } else {
            set_temp(id, default_bits(c_Enum[i]));
        }
    }
    return dataserver_default_reset_save_enum();
}

// A null pointer restores all defaults. Otherwise non-null members replace their hook and null
// members keep the one in use, which may come from an earlier call; pass nullptr first to start
// from the defaults. The pointers are copied, so the struct need not outlive the call.
void Hmi_Enum_set_hooks(const T_Hmi_Enum_hooks* p_hooks) {
    if (p_hooks == nullptr) {
        s_hooks = c_default_hooks;
        return;
    }
    // Generic because the hooks have different function types.
    auto take = [](auto& dst, auto src) {
        if (src)
            dst = src;
    };
    take(s_hooks.store_event, p_hooks->store_event);
    take(s_hooks.save_enum, p_hooks->save_enum);
    take(s_hooks.condition_set_holds, p_hooks->condition_set_holds);
    take(s_hooks.current_menu, p_hooks->current_menu);
    take(s_hooks.plan_o2_dosage, p_hooks->plan_o2_dosage);
    take(s_hooks.controller_type, p_hooks->controller_type);
}
