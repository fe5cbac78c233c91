// Configuration conditions. Each condition is a rule compiled by the generator into terms
// (an OR of AND clauses over enumeration values, the controller type and a few live states);
// the evaluator walks a condition's terms. The delay and action-if conditions of the
// universal outputs have no terms: they are looked up in their program tables instead, so
// that output 10's extra rule on its function lives in one place.
#include "Config_if.h"
#include "backwash_if.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Config_program_sets.h"
#include "Config_tables.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "dataserver_if.h"
#include "modules_if.h"
#include "switchout_if.h"
#include "webportal_if.h"

// Pins condition numbers and row counts at build time: if the generated tables shift, the build
// stops instead of letting a condition number select another rule.
static_assert(e_c_none == 0 && e_c_max == 588);
static_assert(e_c_out1_p1_input_used == 128 && e_c_out1_p1_delay == 137 && e_c_out4_whirlpool == 209);
static_assert(e_c_out10_p1_input_used == 304 && e_c_out10_p6_delay == 375 && e_c_out1_p1_t_limit_fixed == 381);
static_assert(e_c_out3_p1_t_limit_fixed == 404 && e_c_out9_p3_button_timer == 585);
static_assert(e_c_backwash_failed_date_set == 586 && e_c_backwash_last_date_set == 587);
static_assert(c_delay_rows == 33 && c_action_if_cond_rows == 66);

namespace {

// Output 10 holds the last six programs: the last 6 delay rows and the last 12 action-if rows.
constexpr u16_t c_delay_first_out10 = c_delay_rows - 6;
// Rows 54 to 65 of the 66, two for each program; the delay rows of output 10 are 27 to 32. Both
// depend on output 10 standing last in its table.
constexpr u16_t c_action_first_out10 = c_action_if_cond_rows - 12;
constexpr u16_t c_condition_mask = 0x7fff;

// A session the session model does not know reads as a free slot.
s16_t session_type(s16_t session) {
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    Hmi_Session_get_type(session, &type, &access);
    return static_cast<s16_t>(type);
}
boolean_t plugin_present(E_Config_plugin plugin) {
    T_Hmi_item_id signal = e_no_item;
    switch (plugin) {
    case e_config_plugin_ma_in2: return modules_ma_in2_present();
    case e_config_plugin_sa4: return modules_sa4_present();
    case e_config_plugin_cond: return modules_cond_present(&signal);
    }
    return FALSE;
}

// Filled by position, so the order has to follow T_Config_links. session_type and plugin_present
// are the wrappers above, which fit functions of another shape to the link types.
constexpr T_Config_links c_default_links = {
    Hmi_Enum_get_value_id,        Hmi_Enum_set_value_id,         session_type,
    plugin_present,               webportal_can_be_connected, switchout_menu_timer_active,
    backwash_idle,                backwash_running,
};
T_Config_links s_links = c_default_links;

template <typename T>
void take(T& dst, T src, T fallback) {
    dst = src != nullptr ? src : fallback;
}

template <typename R>
bool contains(const R& range, s16_t value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// Reads an enumeration item as a plain number for comparing with the term values. *p_value is
// written even on failure, so callers have to look at the result first.
err_code_t read_value(T_Hmi_item_id id, s16_t* p_value) {
    E_Hmi_Enum_value_id v = e_enum_val_min;
    err_code_t rc = s_links.get_value_id(id, &v);
    *p_value = v;
    return rc;
}

// 6002 mirrors the configured variant. It is written only when it differs, so that the
// evaluations of every thread do not keep rewriting it; the store locks the write.
void keep_type_current(E_Hmi_Enum_value_id type) {
    // Shared by all threads: the exchange lets just the first failure log, since this runs with
    // each evaluation on a base type.
    static std::atomic<bool> s_logged{false};
    s16_t now = 0;
    // A failed read falls through to the write as well, because the stored value is then unknown.
    if (read_value(e_enum_type_current_var, &now) == e_err_ok && now == type) return;
    err_code_t rc = s_links.set_value_id(0, e_enum_type_current_var, type);
    if (rc != e_err_ok && !s_logged.exchange(true)) {
        log_warning_("Cannot keep the controller variant %d in %d: %d (%s)\n", type, e_enum_type_current_var, rc,
                     __func__);
    }
}

// What stays the same for all terms of one evaluation: the session asked for and the controller
// types, read once by check_condition so that a rule does not read them again for each term.
struct T_eval {
    s16_t session;
    E_Hmi_Enum_value_id module;
    E_Hmi_Enum_value_id type;
};

bool in_values(const T_Config_term& t, s16_t v) { return std::find(t.values, t.values + t.n_values, v) != t.values + t.n_values; }

// Pump speed flag 1-3: all set on a current output, else whether its relays are assigned.
err_code_t speed_flag(s16_t flag, bool* p_set) {
    s16_t control = 0;
    err_code_t rc = read_value(e_enum_pump_control, &control);
    if (rc != e_err_ok) return rc;
    *p_set = control == e_enum_val_pump_current_out;
    if (*p_set) return e_err_ok;
    static constexpr T_Hmi_item_id c_outputs[3][2] = {{e_enum_pump_output_eco, e_no_item},
                                                      {e_enum_pump_output_on, e_enum_pump_output_normal},
                                                      {e_enum_pump_output_high, e_no_item}};
    // flag has to be 1 to 3, as it indexes the table directly: 1 is eco, 2 is on or normal, 3 is
    // high. One assigned relay is enough.
    for (T_Hmi_item_id id : c_outputs[flag - 1]) {
        if (id == e_no_item) continue;
        s16_t out = 0;
        rc = read_value(id, &out);
        if (rc != e_err_ok) return rc;
        if (out != e_enum_val_out_none) *p_set = true;
        if (*p_set) return e_err_ok;
    }
    return e_err_ok;
}

// Holds when the text contains at least one of the term's words, anywhere and with the same case.
// Null entries in texts are unused places and are skipped.
err_code_t text_has(const T_Config_term& t, bool* p_has) {
    string_100_t text = {};
    err_code_t rc = dataserver_get_text(static_cast<s16_t>(t.item - e_text_min), text);
    if (rc != e_err_ok) return rc;
    text[sizeof text - 1] = '\0';
    *p_has = std::any_of(t.texts, t.texts + c_Config_max_values,
                         [&](const c8_t* word) { return word != nullptr && std::strstr(text, word) != nullptr; });
    return e_err_ok;
}

// A date still at its never-set value (1 January 2023, stored as 23 or 2023) is not set.
err_code_t date_set(const T_Config_term& t, bool* p_set) {
    date_t d = {};
    err_code_t rc = dataserver_get_date(t.item, &d);
    if (rc != e_err_ok) return rc;
    *p_set = !(d.d == 1 && d.m == 1 && (d.y == 23 || d.y == 2023));
    return e_err_ok;
}

// Evaluates one term and applies its negation last. On a failed read *p_holds carries no meaning;
// rule_holds passes the error up before it looks at the value. An operation without a case leaves
// v false.
err_code_t term_holds(const T_eval& e, const T_Config_term& t, bool* p_holds) {
    bool v = false;
    err_code_t rc = e_err_ok;
    switch (t.op) {
    case e_term_true: v = true; break;
    case e_term_type: v = in_values(t, e.type); break;
    case e_term_module: v = in_values(t, e.module); break;
    case e_term_enum: {
        s16_t value = 0;
        rc = read_value(t.item, &value);
        v = in_values(t, value);
        break;
    }
    // Any type but local counts, so the free-slot type 4 is remote here, while the web test below
    // takes only 2 and 3.
    case e_term_remote: v = s_links.session_type(e.session) != 0; break;
    case e_term_web: {
        s16_t type = s_links.session_type(e.session);
        v = type == 2 || type == 3;
        break;
    }
    case e_term_sa4: v = s_links.plugin_present(e_config_plugin_sa4); break;
    case e_term_ma_in2: v = s_links.plugin_present(e_config_plugin_ma_in2); break;
    case e_term_cond: v = s_links.plugin_present(e_config_plugin_cond); break;
    case e_term_webportal: v = s_links.webportal_can_be_connected() == e_err_ok; break;
    case e_term_backwash_idle: v = s_links.backwash_idle(); break;
    case e_term_backwash_running: v = s_links.backwash_running(); break;
    // Here item is not an item id but the speed flag 1 to 3; for e_term_timer it is the output
    // number.
    case e_term_speed: rc = speed_flag(t.item, &v); break;
    case e_term_text_has: rc = text_has(t, &v); break;
    case e_term_date_set: rc = date_set(t, &v); break;
    case e_term_timer: v = s_links.menu_timer_active(t.item); break;
    }
    *p_holds = v != (t.negate != 0);
    return rc;
}

// OR of clauses; a clause stops at its first false term, the rule at its first true clause.
err_code_t rule_holds(const T_eval& e, u16_t c, bool* p_holds) {
    // Starts true so that the first term is evaluated; the check on the first index below keeps
    // this start value from being taken for a finished clause.
    bool clause = true;
    // The terms of c end where those of c + 1 begin, so c_Config_first_term needs one entry more
    // than there are conditions.
    for (u16_t i = c_Config_first_term[c]; i < c_Config_first_term[c + 1]; ++i) {
        const T_Config_term& t = c_Config_terms[i];
        if (t.clause_start && i != c_Config_first_term[c]) {
            // For (A and B) or C: if A is false, B is skipped and C starts afresh; if A and B
            // hold, the walk ends here and C is not read.
            if (clause) break;
            clause = true;
        }
        if (!clause) continue;
        err_code_t rc = term_holds(e, t, &clause);
        // An unreadable item ends the rule even if a later clause could hold.
        if (rc != e_err_ok) return rc;
    }
    *p_holds = clause;
    return e_err_ok;
}

err_code_t out10_is_universal(bool* p_universal) {
    s16_t function = 0;
    err_code_t rc = read_value(c_Config_out10_function, &function);
    *p_universal = rc == e_err_ok && function == c_Config_out10_universal;
    return rc;
}

// Delay and action-if conditions: the program's type decides; output 10 takes the dry-run,
// overflow and backwash types only while it is a universal output. Any other value is FALSE.
err_code_t check_condition_loops(u16_t c, bool* p_holds) {
    *p_holds = false;
    for (u16_t i = 0; i < c_delay_rows; ++i) {
        if (c_delay_properties[i].delay_condition != c) continue;
        s16_t type = 0;
        err_code_t rc = read_value(c_delay_properties[i].program_type_enum_id, &type);
        if (rc != e_err_ok) return rc;
        *p_holds = contains(c_Config_delay_types, type);
        // Rows from 27 up belong to output 10. For its restricted types the answer is replaced by
        // whether the output's function is universal; other allowed types stand as they are.
        if (*p_holds && i >= c_delay_first_out10 && contains(c_Config_out10_delay_types, type)) {
            rc = out10_is_universal(p_holds);
        }
        return rc;
    }
    for (u16_t i = 0; i < c_action_if_cond_rows; ++i) {
        if (c_action_if_cond_properties[i].action_if_cond_condition != c) continue;
        s16_t type = 0;
        err_code_t rc = read_value(c_action_if_cond_properties[i].program_type_enum_id, &type);
        if (rc != e_err_ok) return rc;
        *p_holds = contains(c_Config_action_if_cond_types, type);
        if (*p_holds && i >= c_action_first_out10 && contains(c_Config_out10_action_if_cond_types, type)) {
            rc = out10_is_universal(p_holds);
        }
        return rc;
    }
    return e_err_ok;
}

err_code_t check_condition(s16_t session, u16_t condition, boolean_t* p_result) {
    *p_result = FALSE;
    u16_t c = condition & c_condition_mask;
    bool negate = (condition & c_Config_negate) != 0;
    T_eval e = {session, e_enum_val_min, e_enum_val_min};
    err_code_t rc = Hmi_get_controller_type(&e.module, &e.type);
    // Errors return before the negation is applied, so a failed read cannot turn a negated
    // condition into TRUE.
    if (rc != e_err_ok) return rc;
    bool holds = false;
    if (c < e_c_max) {
        // Equal start positions mean c has no terms, which sends it to the program tables. Numbers
        // from e_c_max up skip both and do not hold, so their negated form does.
        rc = c_Config_first_term[c] == c_Config_first_term[c + 1] ? check_condition_loops(c, &holds)
                                                                   : rule_holds(e, c, &holds);
        if (rc != e_err_ok) return rc;
    }
    *p_result = holds != negate ? TRUE : FALSE;
    return e_err_ok;
}

}  // namespace

err_code_t Hmi_get_controller_type(E_Hmi_Enum_value_id* p_module, E_Hmi_Enum_value_id* p_type) {
    err_code_t rc = s_links.get_value_id(e_enum_config_module, p_module);
    if (rc != e_err_ok) return rc;
    *p_type = *p_module;
    // Two substitutions in a row: a universal model may be configured as a base type, and the
    // second test then looks at that new type and goes on to its variant. *p_module keeps the
    // hardware model throughout.
    if (*p_type == e_enum_val_bk_universal || *p_type == e_enum_val_bk_test) {
        rc = s_links.get_value_id(e_enum_controller_type, p_type);
        if (rc != e_err_ok) return rc;
    }
    if (*p_type == e_enum_val_bk || *p_type == e_enum_val_bk_as) {
        rc = s_links.get_value_id(e_enum_type_current, p_type);
        if (rc != e_err_ok) return rc;
        keep_type_current(*p_type);
    }
    return e_err_ok;
}

err_code_t Config_check_condition_set(s16_t session, const T_Config_condition_set* set, boolean_t* p_ok) {
    *p_ok = FALSE;
    if (set == nullptr) return e_err_range;
    // The order decides what is read: an entry that does not hold ends the check with success, so
    // items of later entries cannot make it fail.
    for (u16_t entry : *set) {
        boolean_t holds = FALSE;
        if (check_condition(session, entry, &holds) != e_err_ok) return e_err_range;
        if (!holds) return e_err_ok;
    }
    *p_ok = TRUE;
    return e_err_ok;
}

boolean_t Config_check_condition(s16_t session, u16_t condition) {
    boolean_t holds = FALSE;
    return check_condition(session, condition, &holds) == e_err_ok ? holds : FALSE;
}

err_code_t config_cl_id_to_br_id(T_Hmi_item_id id, T_Hmi_item_id* p_out) {
    *p_out = id;
    E_Hmi_Enum_value_id cl_br = e_enum_val_min;
    err_code_t rc = s_links.get_value_id(e_enum_cl_br, &cl_br);
    if (rc != e_err_ok || cl_br == e_enum_val_cl) return rc;
    const T_Config_clbr_pair* end = c_Config_clbr_map + c_Config_clbr_rows;
    // The binary search needs c_Config_clbr_map in ascending order of chlorine. It stops at the
    // first id not below the one sought, so an id without a twin has to be told apart by the
    // comparison that follows.
    const T_Config_clbr_pair* p = std::lower_bound(
        c_Config_clbr_map, end, id, [](const T_Config_clbr_pair& pair, T_Hmi_item_id key) { return pair.chlorine < key; });
    if (p != end && p->chlorine == id) *p_out = p->bromine;
    return e_err_ok;
}

// Each call sets up the whole table: with a null session_type, for example, the default comes back
// even if an earlier call had replaced it. A new link needs its own line here.
void Config_set_links(const T_Config_links* p) {
    if (p == nullptr) {
        s_links = c_default_links;
        return;
    }
    take(s_links.get_value_id, p->get_value_id, c_default_links.get_value_id);
    take(s_links.set_value_id, p->set_value_id, c_default_links.set_value_id);
    take(s_links.session_type, p->session_type, c_default_links.session_type);
    take(s_links.plugin_present, p->plugin_present, c_default_links.plugin_present);
    take(s_links.webportal_can_be_connected, p->webportal_can_be_connected, c_default_links.webportal_can_be_connected);
    take(s_links.menu_timer_active, p->menu_timer_active, c_default_links.menu_timer_active);
    take(s_links.backwash_idle, p->backwash_idle, c_default_links.backwash_idle);
    take(s_links.backwash_running, p->backwash_running, c_default_links.backwash_running);
}
