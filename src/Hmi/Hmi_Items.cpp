// Item registry: resolves an identifier to its handle through the generated block and item
// tables, and passes the item-generic operations on to the module of the item's kind.
// It keeps no state of its own but the test seam's override table.
#include <cstring>

#include "Hmi_Item_tables.h"
#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Icon_Menu_if.h"
#include "Hmi_Info_Frame_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Menu_Function_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Opmode_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "Hmi_if.h"

namespace {

// A failed lookup hands back this handle, so a caller that ignores the result still holds a real
// message item rather than stale data.
constexpr T_Hmi_item c_invalid_item = {e_msg_invalid_item, e_item_type_message, e_param_class_invalid, 0};
// Its type has no row of its own in the kind table, so e_no_item resolves successfully but falls
// under the catch-all rule and is reported as not valid.
constexpr T_Hmi_item c_no_item = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};
// Built by hand because the lookup answers e_hotkey_window before it reaches the generated tables.
constexpr T_Hmi_item c_hotkey_item = {e_hotkey_window, e_item_type_hotkey_window, e_param_class_no_parameter, 0};
// Blocks from here on are never tested: the end-of-list block only closes the walk.
constexpr T_Hmi_item_id c_last_block_min = 31999;
// The second enumeration block shares the first one's min_index; its rows follow the first
// block's 998 rows, so its index is taken from this base.
constexpr T_Hmi_item_id c_split_block_min = 21998;
// Equals 21998 - 998. Identifier 5997 is the first block's last row, min_index + 997; 21998 gives
// min_index - 21000 + 21998 = min_index + 998, the row right after it.
constexpr s32_t c_split_block_base = 21000;
// English name of e_msg_invalid_item, used until the message module answers names.
constexpr const c8_t* c_invalid_item_name = "Invalid item";
// Portal texts that always need level 3, whatever their kind's rule says.
constexpr T_Hmi_item_id c_portal_texts[] = {e_text_webportal_pin, e_text_webportal_url,
                                            e_text_webportal_port, e_text_webportal_url_new};

// The row index of id, or -1 when no block holds it.
s32_t item_index(T_Hmi_item_id id) {
    // Linear walk in table order, both block limits included. Identifiers in the gaps between
    // blocks match nothing and end at -1.
    for (u16_t i = 0; i < c_item_table_rows; ++i) {
        const T_Item_block& b = c_item_table[i];
        if (b.min <= id && id <= b.max) {
            s32_t index = b.min == c_split_block_min ? b.min_index - c_split_block_base + id
                                                     : b.min_index + id - b.min;
            return static_cast<u16_t>(index);
        }
        // The test looks at the successor, so the walk ends before the closing block is compared.
        // A block placed behind the closing one would never be found.
        if (i + 1 >= c_item_table_rows || c_item_table[i + 1].min > c_last_block_min) break;
    }
    return -1;
}

// The numeric kind's operations; its name needs no session.
constexpr T_Hmi_kind_ops c_num_ops = {
    Hmi_Num_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Num_get_name(id, name); },
    Hmi_Num_check_access_enum,
    nullptr,
    Hmi_Num_get_user_level,
    nullptr,
    Hmi_Num_get_popup_id,
};

// e_valid_module asks the kind's module; the other two answer without it. e_valid_never is a
// successful answer of FALSE, not an error.
enum E_validity_rule { e_valid_module, e_valid_always, e_valid_never };
// e_name_invalid_item leaves the invalid-item name in the buffer and still reports success.
enum E_name_rule { e_name_module, e_name_invalid_item };
// Both module rules first ask whether the row names an access enumeration, and its verdict then
// decides. Without one, the enum rule allows the access, while the menu rule goes on to the
// module's check_access.
enum E_access_rule { e_access_allowed, e_access_menu_rule, e_access_enum_rule };
// e_level_row takes the level the module reads from the item's row. e_level_menu_rule starts from
// the same level and then lets a user-level enumeration change it.
enum E_level_rule { e_level_0, e_level_menu_rule, e_level_row };
// e_popup_none makes the pop-up query fail with e_err_failure, without asking the module.
enum E_popup_rule { e_popup_none, e_popup_module };

// What the registry does for one kind, and the module that answers it.
struct T_kind_rule {
    E_validity_rule validity;
    E_name_rule name;
    E_access_rule access;
    E_level_rule level;
    E_popup_rule popup;
    const T_Hmi_kind_ops* ops;  // nullptr until the kind's module is built
};

// The catch-all for kinds without a row: never valid, named as the invalid item, access allowed,
// level 0, no pop-up.
constexpr T_kind_rule c_other = {e_valid_never, e_name_invalid_item, e_access_allowed, e_level_0, e_popup_none, nullptr};
// The null operations are never read for the kinds that use this rule: module_kind sends them to
// the kind whose module answers.
constexpr T_kind_rule c_plain = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, nullptr};
constexpr T_kind_rule c_nameless = {e_valid_module, e_name_invalid_item, e_access_allowed, e_level_0, e_popup_none, nullptr};
constexpr T_kind_rule c_always = {e_valid_always, e_name_invalid_item, e_access_allowed, e_level_0, e_popup_none, nullptr};

// The array sits in a struct because a function cannot return a bare array, and make_kind_table
// has to return the whole table.
struct T_kind_table {
    T_kind_rule rule[e_item_type_count];
};

// One row per kind. A kind's module wires itself in by naming its operations in its row.
constexpr T_kind_table make_kind_table() {
    T_kind_table t{};
    // Fills every row before the named ones are set, so a kind that is added to the enumeration
    // but not here gets the catch-all rule instead of zeroed fields, which would mean "ask the
    // module" with no module to ask.
    for (auto& r : t.rule) r = c_other;
    t.rule[e_item_type_standard_menu] = {e_valid_module, e_name_module, e_access_menu_rule, e_level_menu_rule, e_popup_module, &c_Hmi_Standard_Menu_kind_ops};
    t.rule[e_item_type_touch_calibration] = c_plain;  // answered by the standard menus' module
    t.rule[e_item_type_icon_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Icon_Menu_kind_ops};
    t.rule[e_item_type_home_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Home_Menu_kind_ops};
    t.rule[e_item_type_eventlog_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Eventlog_Menu_kind_ops};
    t.rule[e_item_type_html_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Html_Menu_kind_ops};
    t.rule[e_item_type_url] = c_plain;  // answered by the HTML menus' module
    // Always valid, so the module's own validity check is not consulted for pop-up menus; it is
    // asked for names only.
    t.rule[e_item_type_popup_menu] = {e_valid_always, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Popup_Menu_kind_ops};
    t.rule[e_item_type_access_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Access_Menu_kind_ops};
    t.rule[e_item_type_login_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Login_Menu_kind_ops};
    t.rule[e_item_type_graph_menu] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Graph_Menu_kind_ops};
    t.rule[e_item_type_info_frame] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Info_Frame_kind_ops};
    t.rule[e_item_type_menu_function] = {e_valid_module, e_name_invalid_item, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Menu_Function_kind_ops};
    t.rule[e_item_type_download] = c_nameless;  // answered by the menu functions' module
    t.rule[e_item_type_upload] = c_nameless;
    t.rule[e_item_type_menu_sequence] = {e_valid_module, e_name_module, e_access_menu_rule, e_level_menu_rule, e_popup_none, &c_Hmi_Menu_Sequence_kind_ops};
    // The two null entries of c_num_ops are not reached under these rules: check_access and
    // get_user_level_enum are called only for kinds with the menu rules.
    t.rule[e_item_type_num] = {e_valid_module, e_name_module, e_access_enum_rule, e_level_row, e_popup_module, &c_num_ops};
    t.rule[e_item_type_enum_1] = {e_valid_module, e_name_module, e_access_enum_rule, e_level_row, e_popup_module, &c_Hmi_Enum_kind_ops};
    // Copies the finished row, so this has to stay below the e_item_type_enum_1 assignment; the
    // same holds for the IP row and the text row.
    t.rule[e_item_type_enum_x] = t.rule[e_item_type_enum_1];
    t.rule[e_item_type_enum_button_set] = t.rule[e_item_type_enum_1];
    // Level 0 here means the text module is not asked for a level. The portal texts get theirs at
    // the end of Hmi_Items_get_user_level.
    t.rule[e_item_type_text] = {e_valid_module, e_name_module, e_access_enum_rule, e_level_0, e_popup_module, &c_Hmi_Text_kind_ops};
    t.rule[e_item_type_ip] = t.rule[e_item_type_text];
    t.rule[e_item_type_time] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Time_kind_ops};
    t.rule[e_item_type_date] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Date_kind_ops};
    t.rule[e_item_type_code] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Code_kind_ops};
    t.rule[e_item_type_phone_no] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Phone_No_kind_ops};
    t.rule[e_item_type_message] = {e_valid_module, e_name_module, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Message_kind_ops};
    t.rule[e_item_type_opmode] = {e_valid_module, e_name_invalid_item, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Opmode_kind_ops};
    t.rule[e_item_type_textline] = {e_valid_module, e_name_invalid_item, e_access_allowed, e_level_0, e_popup_none, &c_Hmi_Textline_kind_ops};
    t.rule[e_item_type_empty_line] = c_always;
    t.rule[e_item_type_hotkey_window] = c_always;
    return t;
}
// Evaluated at compile time, so the table is ready before any static initialiser or thread could
// ask for a rule.
constexpr T_kind_table c_kind_table = make_kind_table();

// Test seam overrides; nullptr means the table's operations.
const T_Hmi_kind_ops* s_override[e_item_type_count] = {};

// A type outside the enumeration is mapped to the e_item_type_invalid row, so callers get a usable
// reference and need no range check of their own.
const T_kind_rule& rule_of(E_Hmi_item_type type) {
    return c_kind_table.rule[type >= 0 && type < e_item_type_count ? type : e_item_type_invalid];
}

// An override takes precedence over the table's operations, but the rules still come from the
// table: a test can replace what a module answers, not whether it is asked.
const T_Hmi_kind_ops* ops_of(E_Hmi_item_type type) {
    if (type < 0 || type >= e_item_type_count) return nullptr;
    return s_override[type] ? s_override[type] : c_kind_table.rule[type].ops;
}

// The module that answers a kind: touch calibration menus belong to the standard menus,
// URLs to the HTML menus, downloads and uploads to the menu functions.
E_Hmi_item_type module_kind(E_Hmi_item_type type) {
    // Only the operations are redirected. The rules are still read from the item's own kind, which
    // is how downloads can share a module with menu functions and keep a separate row.
    switch (type) {
        case e_item_type_touch_calibration: return e_item_type_standard_menu;
        case e_item_type_url: return e_item_type_html_menu;
        case e_item_type_download:
        case e_item_type_upload: return e_item_type_menu_function;
        case e_item_type_enum_x:
        case e_item_type_enum_button_set: return e_item_type_enum_1;
        case e_item_type_ip: return e_item_type_text;
        default: return type;
    }
}

// Translates the kind before looking for an override, so an override has to be set on the
// answering kind: one on e_item_type_enum_1 covers all three enumeration kinds, while one on
// e_item_type_enum_x is never looked up here.
const T_Hmi_kind_ops* module_of(E_Hmi_item_type type) { return ops_of(module_kind(type)); }

}  // namespace

// The invalid-item handle is written first and replaced only on success. The resulting handle
// carries the requested id, with type and class from the generated row.
err_code_t Hmi_Items_get_item(T_Hmi_item_id id, T_Hmi_item* p_item) {
    *p_item = c_invalid_item;
    if (id == e_no_item) {
        *p_item = c_no_item;
        return e_err_ok;
    }
    if (id == e_hotkey_window) {
        *p_item = c_hotkey_item;
        return e_err_ok;
    }
    s32_t index = item_index(id);
    if (index < 0) return e_err_range;
    const T_Hmi_item& row = c_Hmi_item[index];
    *p_item = {id, row.type, row.class_, 0};
    return e_err_ok;
}

// Resolves through the same row index as the handle lookup, so c_Hmi_item_id must stay row for row
// parallel to c_Hmi_item. An unknown identifier leaves name untouched.
err_code_t Hmi_Debug_get_item_id_string(T_Hmi_item_id id, c8_t* name) {
    const c8_t* text = nullptr;
    if (id == e_no_item) {
        text = "e_no_item";
    } else if (id == e_hotkey_window) {
        text = "e_hotkey_window";
    } else {
        s32_t index = item_index(id);
        if (index < 0) return e_err_range;
        text = c_Hmi_item_id[index];
    }
    // strncpy adds no terminator when the text fills the limit, hence the explicit one below. It
    // also pads short texts with zeros, so name must hold a full string_50_t.
    std::strncpy(name, text, sizeof(string_50_t) - 1);
    name[sizeof(string_50_t) - 1] = '\0';
    return e_err_ok;
}

err_code_t Hmi_Items_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(id, &item);
    if (rc != e_err_ok) return rc;
    // Has to come before the rule lookup: this kind has no row in the table, and the catch-all
    // would call e_tscalib_val not valid.
    if (item.type == e_item_type_tscalib) {
        *p_valid = id == e_tscalib_val ? TRUE : FALSE;
        return e_err_ok;
    }
    const T_kind_rule& rule = rule_of(item.type);
    switch (rule.validity) {
        case e_valid_always: *p_valid = TRUE; return e_err_ok;
        case e_valid_never: return e_err_ok;
        case e_valid_module: break;
    }
    const T_Hmi_kind_ops* ops = module_of(item.type);
    if (!ops || !ops->check_validity) return e_err_range;
    // The module writes to a local, so whatever it leaves behind on failure does not reach the
    // caller, who keeps FALSE.
    boolean_t valid = FALSE;
    rc = ops->check_validity(session, id, &valid);
    if (rc != e_err_ok) return rc;
    *p_valid = valid;
    return e_err_ok;
}

err_code_t Hmi_Items_get_name(s16_t session, T_Hmi_item_id id, c8_t* name) {
    if (id == e_no_item) {
        name[0] = '\0';
        return e_err_ok;
    }
    // The invalid-item name goes into the buffer before the identifier is resolved, so the early
    // returns below leave a readable text. The fixed English name steps in when the message module
    // is absent or fails.
    const T_Hmi_kind_ops* msg = ops_of(e_item_type_message);
    if (!msg || !msg->get_name || msg->get_name(session, e_msg_invalid_item, name) != e_err_ok) {
        std::strncpy(name, c_invalid_item_name, sizeof(string_100_t) - 1);
        name[sizeof(string_100_t) - 1] = '\0';
    }
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(id, &item);
    if (rc != e_err_ok) return rc;
    if (rule_of(item.type).name == e_name_invalid_item) return e_err_ok;
    const T_Hmi_kind_ops* ops = module_of(item.type);
    if (!ops || !ops->get_name) return e_err_range;
    return ops->get_name(session, id, name);
}

err_code_t Hmi_Items_check_access(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_allowed) {
    *p_allowed = FALSE;
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(id, &item);
    if (rc != e_err_ok) return rc;
    const T_kind_rule& rule = rule_of(item.type);
    if (rule.access == e_access_allowed) {
        *p_allowed = TRUE;
        return e_err_ok;
    }
    const T_Hmi_kind_ops* ops = module_of(item.type);
    if (!ops || !ops->check_access_enum) return e_err_range;
    boolean_t has = FALSE;
    boolean_t allowed = FALSE;
    rc = ops->check_access_enum(id, access, &has, &allowed);
    // has tells that the row names an access enumeration. Its verdict is then final, together with
    // the module's result code, and check_access is not consulted.
    if (has) {
        *p_allowed = allowed;
        return rc;
    }
    if (rule.access == e_access_enum_rule) {
        *p_allowed = TRUE;
        return e_err_ok;
    }
    if (!ops->check_access) return e_err_range;
    rc = ops->check_access(id, access, &allowed);
    *p_allowed = allowed;
    return allowed ? e_err_ok : rc;
}

err_code_t Hmi_Items_get_user_level(const T_Hmi_item* p_item, E_Hmi_access_type access,
                                    E_Hmi_Enum_value_id* p_level) {
    *p_level = e_enum_val_user_level_0;
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(p_item->id, &item);
    // The help menu type is recognised from the caller's handle, not from the table. Such a handle
    // gets level 0 and the result of the identifier lookup; for the others the type in the handle
    // is ignored in favour of the registered one.
    if (p_item->type == e_item_type_help_menu) return rc;
    if (rc != e_err_ok) return rc;
    const T_kind_rule& rule = rule_of(item.type);
    if (rule.level != e_level_0) {
        const T_Hmi_kind_ops* ops = module_of(item.type);
        if (!ops || !ops->get_user_level) return e_err_range;
        E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
        rc = ops->get_user_level(item.id, access, &level);
        if (rc != e_err_ok) return rc;
        // A failing or missing enumeration is not an error: the level from the row stands.
        if (rule.level == e_level_menu_rule && ops->get_user_level_enum) {
            boolean_t has = FALSE;
            E_Hmi_Enum_value_id value = e_enum_val_user_level_0;
            if (ops->get_user_level_enum(item.id, &has, &value) == e_err_ok && has) {
                // e_enum_val_no lifts the restriction, any other value can only raise it. With row
                // level 3, an enumeration at level 5 gives 5, one at level 0 leaves 3, and
                // e_enum_val_no gives 0. The comparison relies on the level identifiers being in
                // ascending order.
                if (value == e_enum_val_no) level = e_enum_val_user_level_0;
                else if (value > level) level = value;
            }
        }
        *p_level = level;
    }
    // Runs after the rule, which gives text items level 0, so that this fixed level has the last
    // word.
    for (T_Hmi_item_id text : c_portal_texts) {
        if (item.id == text) *p_level = e_enum_val_user_level_3;
    }
    // A value that is not one of the levels 0 to 5 becomes level 3, so a bad table or enumeration
    // entry does not open the item to everyone.
    if (*p_level < e_enum_val_user_level_0 || *p_level > e_enum_val_user_level_5) *p_level = e_enum_val_user_level_3;
    return e_err_ok;
}

err_code_t Hmi_Items_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup) {
    *p_popup = e_no_item;
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(id, &item);
    if (rc != e_err_ok) return rc;
    // A kind without pop-ups is told apart from an unknown identifier by the result code; *p_popup
    // is e_no_item in both cases.
    if (rule_of(item.type).popup == e_popup_none) return e_err_failure;
    const T_Hmi_kind_ops* ops = module_of(item.type);
    if (!ops || !ops->get_popup_id) return e_err_range;
    return ops->get_popup_id(id, p_popup);
}

err_code_t Hmi_Items_get_code(T_Hmi_item_id id, T_Hmi_item* p_code) {
    // This lookup only establishes that id exists. A known identifier then yields the no-item
    // handle, an unknown one keeps the invalid-item handle and the error.
    err_code_t rc = Hmi_Items_get_item(id, p_code);
    if (rc != e_err_ok) return rc;
    return Hmi_Items_get_item(e_no_item, p_code);
}

err_code_t Hmi_Items_set_kind_ops(E_Hmi_item_type type, const T_Hmi_kind_ops* p_ops) {
    if (type < 0 || type >= e_item_type_count) return e_err_range;
    // Keeps the pointer, not a copy, so the operations must outlive the override. nullptr brings
    // the table's operations back.
    s_override[type] = p_ops;
    return e_err_ok;
}
