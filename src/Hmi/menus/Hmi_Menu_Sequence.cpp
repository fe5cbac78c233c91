// Menu sequences: per-sequence answers from the generated table, and the list of the steps a
// session may walk.
#include "Hmi_Menu_Sequence_if.h"

#include <cstring>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"

namespace {

constexpr T_Hmi_item_id c_first = 12001;
constexpr T_Hmi_item_id c_last = 12024;
constexpr T_Hmi_item c_empty = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};
constexpr const c8_t* c_name_error = "Error (Hmi_Menu_Sequence_get_name)";
constexpr const c8_t* c_help_error = "Error (Hmi_Menu_Sequence_get_help_page)";

// The null result doubles as the range check: the functions below return e_err_range on it before
// touching a row.
const T_Sequence_properties* row_of(T_Hmi_item_id id) {
    return id >= c_first && id <= c_last ? &c_Sequence[id - e_sequence_min] : nullptr;
}

// Turns an access type into the index for access[] and user_level[], or -1 outside e_access_local
// to e_access_web. Callers must test for the negative value before indexing.
s32_t channel(E_Hmi_access_type access) {
    return access >= e_access_local && access <= e_access_web ? access : -1;
}

// The row whose texts a bromine device shows for id.
u16_t text_row_of(T_Hmi_item_id id) {
    T_Hmi_item_id twin = id;
    // A failed mapping, or a twin outside 12001-12024, falls back to id itself. The result
    // therefore stays a usable row only if the caller has already checked id with row_of.
    if (config_cl_id_to_br_id(id, &twin) != e_err_ok || row_of(twin) == nullptr)
        twin = id;
    return static_cast<u16_t>(twin - e_sequence_min);
}

// Copies the text of the current language from one table row. A failed language read or an index
// of 17 or more selects column 0, and a null cell gives an empty text.
void copy_cell(c8_t* dst, size_t size, const c8_t* const row[17]) {
    u16_t lang = 0;
    if (Hmi_Local_get_language(&lang) != e_err_ok || lang >= 17)
        lang = 0;
    Basetypes_copy_text(dst, size, row[lang] ? row[lang] : "");
}

} // namespace

err_code_t Hmi_Menu_Sequence_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_valid) {
    *p_valid = FALSE;
    const T_Sequence_properties* row = row_of(item_id);
    if (!row)
        return e_err_range;
    return Config_check_condition_set(session_id, &row->condition_set, p_valid);
}

err_code_t Hmi_Menu_Sequence_get_name(T_Hmi_item_id sequence_id, c8_t* p_name) {
    // Written first so that the early return for an unknown sequence leaves a readable text; a
    // known one overwrites it.
    Basetypes_copy_text(p_name, sizeof(string_100_t), c_name_error);
    if (!row_of(sequence_id))
        return e_err_range;
    copy_cell(p_name, sizeof(string_100_t), c_Sequence_name[text_row_of(sequence_id)]);
    // These captions carry the remote user's name, read from the text at the same offset: the
    // sequence two past e_sequence_user_1 uses e_text_remote_user_1 + 2. A caption "Remote" and a
    // user "Ann" give "Remote (Ann)".
    if (sequence_id >= e_sequence_user_1 && sequence_id <= e_sequence_user_5) {
        string_100_t user = "";
        const T_Hmi_item_id text =
            static_cast<T_Hmi_item_id>(e_text_remote_user_1 + sequence_id - e_sequence_user_1);
        if (Hmi_Text_get_value(text, user) != e_err_ok)
            user[0] = '\0';
        user[sizeof user - 1] = '\0';
        // Keeps the closing parenthesis even when the user's name has to be cut.
        constexpr size_t c_tail = 2;
        // When the opening parenthesis is refused, the name and the closing one are skipped too,
        // so the caption never ends in an unpaired ")".
        if (Hmi_Menu_text_append(p_name, sizeof(string_100_t) - c_tail, " (")) {
            Hmi_Menu_text_append(p_name, sizeof(string_100_t) - c_tail, user);
            Hmi_Menu_text_append(p_name, sizeof(string_100_t), ")");
        }
    }
    return e_err_ok;
}

err_code_t Hmi_Menu_Sequence_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    Basetypes_copy_text(p_html, sizeof(string_1000_t), c_help_error);
    if (!row_of(item_id))
        return e_err_range;
    copy_cell(p_html, sizeof(string_1000_t), c_Sequence_help[text_row_of(item_id)]);
    return e_err_ok;
}

// Puts the descriptor into a defined empty state before the range check, so an unknown sequence
// returns no menus, an empty name and its own identifier.
err_code_t Hmi_Menu_Sequence_get_descriptor(s16_t session_id, T_Hmi_item_id sequence_id,
                                            T_Hmi_Menu_Sequence_descriptor* p) {
    p->no_of_menus = 0;
    p->this_ = {sequence_id, e_item_type_menu_sequence, e_param_class_no_parameter, 0};
    for (T_Hmi_item& m : p->menu)
        m = c_empty;
    p->name[0] = '\0';
    const T_Sequence_properties* row = row_of(sequence_id);
    if (!row)
        return e_err_range;
    // The return code can be ignored, since row_of has already accepted the identifier and that is
    // the sole error the name function reports.
    Hmi_Menu_Sequence_get_name(sequence_id, p->name);
    p->this_.type = row->type;
    for (T_Hmi_item_id id : row->item) {
        boolean_t valid = FALSE;
        T_Hmi_item menu{};
        // Skipped entries leave no gap: with the items A, none, B (not valid now) and C, menu[0]
        // is A, menu[1] is C and no_of_menus is 2. A failed check counts as not valid, and table
        // order is kept.
        if (id == e_no_item || Hmi_Items_check_validity(session_id, id, &valid) != e_err_ok || !valid ||
            Hmi_Items_get_item(id, &menu) != e_err_ok)
            continue;
        p->menu[p->no_of_menus++] = menu;
    }
    return e_err_ok;
}

// On an unknown sequence or channel the output stays at level 5. A table entry outside levels 0 to
// 5 is reported as level 3 with e_err_ok.
err_code_t Hmi_Menu_Sequence_get_user_level(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                            E_Hmi_Enum_value_id* p_user_level) {
    const T_Sequence_properties* row = row_of(item_id);
    const s32_t ch = channel(access_type);
    *p_user_level = e_enum_val_user_level_5;
    if (!row || ch < 0)
        return e_err_range;
    const E_Hmi_Enum_value_id level = row->user_level[ch];
    *p_user_level = level >= e_enum_val_user_level_0 && level <= e_enum_val_user_level_5
                        ? level
                        : e_enum_val_user_level_3;
    return e_err_ok;
}

err_code_t Hmi_Menu_Sequence_check_access(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                          boolean_t* p_access) {
    const T_Sequence_properties* row = row_of(item_id);
    const s32_t ch = channel(access_type);
    *p_access = FALSE;
    if (!row || ch < 0)
        return e_err_range;
    *p_access = row->access[ch];
    return e_err_ok;
}

// The access type is ignored. Level 3 accompanies the range error, while level 0 with
// p_enum_assigned FALSE means that the row names no level setting.
err_code_t Hmi_Menu_Sequence_get_user_level_enum(T_Hmi_item_id item_id, E_Hmi_access_type,
                                                 boolean_t* p_enum_assigned,
                                                 E_Hmi_Enum_value_id* p_user_level) {
    const T_Sequence_properties* row = row_of(item_id);
    *p_enum_assigned = FALSE;
    *p_user_level = e_enum_val_user_level_3;
    if (!row)
        return e_err_range;
    *p_user_level = e_enum_val_user_level_0;
    if (row->user_level_enum_item == e_no_item)
        return e_err_ok;
    *p_enum_assigned = TRUE;
    return Hmi_Enum_get_value_id(row->user_level_enum_item, p_user_level);
}

err_code_t Hmi_Menu_Sequence_check_access_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                               boolean_t* p_enum_assigned, boolean_t* p_access) {
    *p_enum_assigned = FALSE;
    *p_access = TRUE;
    // Local access is granted before the row lookup, so here even an unknown identifier returns
    // e_err_ok with access TRUE.
    if (access_type == e_access_local)
        return e_err_ok;
    const T_Sequence_properties* row = row_of(item_id);
    if (!row || channel(access_type) < 0) {
        *p_access = FALSE;
        return e_err_range;
    }
    // Without a setting item the TRUE stored at the start stands, and p_enum_assigned stays FALSE.
    if (row->access_enum_item == e_no_item)
        return e_err_ok;
    *p_enum_assigned = TRUE;
    E_Hmi_Enum_value_id value = e_enum_val_min;
    // The value lan_web admits every channel that gets this far, lan admits e_access_lan alone; a
    // setting of lan asked for e_access_web gives FALSE. A failed read also denies access and its
    // code is returned.
    const err_code_t rc = Hmi_Enum_get_value_id(row->access_enum_item, &value);
    *p_access = rc == e_err_ok && (value == e_enum_val_lan_web ||
                                   (value == e_enum_val_lan && access_type == e_access_lan))
                    ? TRUE
                    : FALSE;
    return rc;
}

namespace {

err_code_t ops_name(s16_t, T_Hmi_item_id id, c8_t* name) {
    return Hmi_Menu_Sequence_get_name(id, name);
}

err_code_t ops_level_enum(T_Hmi_item_id id, boolean_t* p_has, E_Hmi_Enum_value_id* p_value) {
    // e_access_local is only a filler for the parameter that the called function ignores.
    return Hmi_Menu_Sequence_get_user_level_enum(id, e_access_local, p_has, p_value);
}

} // namespace

// The initialisers are positional, so their order must follow the members of T_Hmi_kind_ops. The
// two ops_ wrappers only adapt parameter lists.
const T_Hmi_kind_ops c_Hmi_Menu_Sequence_kind_ops = {
    Hmi_Menu_Sequence_check_validity,
    ops_name,
    Hmi_Menu_Sequence_check_access_enum,
    Hmi_Menu_Sequence_check_access,
    Hmi_Menu_Sequence_get_user_level,
    ops_level_enum,
    nullptr,
};
