// Users, access codes and login. Tables of the users and remote users, and the checks that
// compare what a client entered with the stored secrets.
#include "Hmi_Login_if.h"
#include "Hmi_Session_thread_if.h"

#include <cstdio>
#include <cstring>

#include "Config_if.h"
#include "Hmi_Code_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"

namespace {

// Decides who may act at which level. Local users prove themselves with an access code, which
// raises the session's current level; remote users log in with name and password, which sets the
// session's maximum level and so caps what a code can reach later. Both checks start with
// may_check, compare through secret_equal and report failures through refuse, which counts them
// for the address and the user. The tables hold item ids, not secrets: names, codes and passwords
// are read from the stored items at each check. The rest derives selectable users, visible codes
// and menu texts from the same tables.
typedef struct T_Hmi_User_user {
    boolean_t standard_user;
    E_Hmi_Enum_value_id user_value_id;
    T_Hmi_item_id text_item_id;
    T_Hmi_item_id code_item_id;
    T_Hmi_item_id level_item_id;
    E_Hmi_Enum_value_id level_value_id;
} T_Hmi_User_user;

// Marks the rows whose level is read from level_item_id instead of being fixed.
constexpr E_Hmi_Enum_value_id c_no_level = e_enum_val_null;

// Row k is bit k of the user enumeration's options.
constexpr T_Hmi_User_user c_user[10] = {
    {TRUE, e_enum_val_level_1_user, e_no_item, e_code_level_1, e_no_item, e_enum_val_user_level_1},
    {TRUE, e_enum_val_level_2_user, e_no_item, e_code_level_2, e_no_item, e_enum_val_user_level_2},
    {TRUE, e_enum_val_level_3_user, e_no_item, e_code_level_3, e_no_item, e_enum_val_user_level_3},
    {TRUE, e_enum_val_level_4_user, e_no_item, e_code_level_4, e_no_item, e_enum_val_user_level_4},
    {TRUE, e_enum_val_level_5_user, e_no_item, e_code_level_5, e_no_item, e_enum_val_user_level_5},
    {FALSE, e_enum_val_user_1, e_text_local_user_1, e_code_user_1, e_enum_user_level_1, c_no_level},
    {FALSE, e_enum_val_user_2, e_text_local_user_2, e_code_user_2, e_enum_user_level_2, c_no_level},
    {FALSE, e_enum_val_user_3, e_text_local_user_3, e_code_user_3, e_enum_user_level_3, c_no_level},
    {FALSE, e_enum_val_user_4, e_text_local_user_4, e_code_user_4, e_enum_user_level_4, c_no_level},
    {FALSE, e_enum_val_user_5, e_text_local_user_5, e_code_user_5, e_enum_user_level_5, c_no_level},
};
constexpr int c_users = 10;
// The split in c_user: rows 0-4 have a fixed level, rows 5-9 a name, code and level of their own.
// Code that computes a row from a user number adds this offset, so the two groups must not be
// mixed.
constexpr int c_standard_users = 5;

// The items of one remote user. username_item also serves as the user's identity: failed attempts
// are counted under it, and the session remembers it after a login.
typedef struct T_Access_Menu_user_password {
    T_Hmi_item_id username_item;
    T_Hmi_item_id password_item;
    T_Hmi_item_id user_level_item;
    T_Hmi_item_id url_login_active_item;
    T_Hmi_item_id url_password_item;
} T_Access_Menu_user_password;

constexpr T_Access_Menu_user_password c_Login_Menu_user[5] = {
    {e_text_remote_user_1, e_text_remote_password_1, e_enum_remote_user_1_level, e_enum_url_login_active_1,
     e_text_url_password_1},
    {e_text_remote_user_2, e_text_remote_password_2, e_enum_remote_user_2_level, e_enum_url_login_active_2,
     e_text_url_password_2},
    {e_text_remote_user_3, e_text_remote_password_3, e_enum_remote_user_3_level, e_enum_url_login_active_3,
     e_text_url_password_3},
    {e_text_remote_user_4, e_text_remote_password_4, e_enum_remote_user_4_level, e_enum_url_login_active_4,
     e_text_url_password_4},
    {e_text_remote_user_5, e_text_remote_password_5, e_enum_remote_user_5_level, e_enum_url_login_active_5,
     e_text_url_password_5},
};

// The rows of one menu kind: min, the menu, template, invalid, max. Only the menu is ever
// shown; the markers never hold. Every language shows the English text.
constexpr u16_t c_never[5] = {c_Config_negate, 0, 0, 0, 0};
constexpr u16_t c_always[5] = {0, 0, 0, 0, 0};

// What differs between the access menu and the login menu; the menu_ functions below serve both
// kinds with one of these.
struct T_menu_kind {
    T_Hmi_item_id first; // the block's min
    E_Hmi_item_type type;
    const c8_t* name;
    const c8_t* help;
    const c8_t* name_error;
    const c8_t* help_error;
};

const T_menu_kind c_access_kind = {
    e_access_menu_min,
    e_item_type_access_menu,
    "User Login - # or higher",
    "<p>Choose your user and enter its access code. The page you asked for opens when the user's "
    "level is high enough.</p>",
    "Error (Hmi_Access_Menu_get_name)",
    "Error (Hmi_Access_Menu_get_help_page)"};
const T_menu_kind c_login_kind = {
    e_login_menu_min,
    e_item_type_login_menu,
    "User Login (remote access)",
    "<p>Enter the name and password of a remote user. After five failed attempts the address is "
    "blocked for a few minutes.</p>",
    "Error (Hmi_Login_Menu_get_name)",
    "Error (Hmi_Login_Menu_get_help_page)"};

// Accepted: the menu, template and invalid (min + 1 .. min + 3).
bool accepted(const T_menu_kind& k, T_Hmi_item_id id) {
    return id >= k.first + 1 && id <= k.first + 3;
}

err_code_t menu_get_name(const T_menu_kind& k, T_Hmi_item_id id, c8_t* p_name) {
    // The error text goes in first, so the buffer holds a proper string also when the id is
    // refused.
    std::snprintf(p_name, sizeof(string_100_t), "%s", k.name_error);
    if (!accepted(k, id))
        return e_err_range;
    std::snprintf(p_name, sizeof(string_100_t), "%s", k.name);
    return e_err_ok;
}

err_code_t menu_get_help(const T_menu_kind& k, T_Hmi_item_id id, c8_t* p_html) {
    std::snprintf(p_html, sizeof(string_1000_t), "%s", k.help_error);
    if (!accepted(k, id))
        return e_err_range;
    std::snprintf(p_html, sizeof(string_1000_t), "%s", k.help);
    return e_err_ok;
}

err_code_t menu_check_validity(const T_menu_kind& k, s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    if (!accepted(k, id))
        return e_err_range;
    // The template and invalid ids are accepted but get the set that does not hold: the result is
    // FALSE without an error, unlike an unknown id, which returns e_err_range.
    const T_Config_condition_set& set = id == k.first + 1 ? c_always : c_never;
    return Config_check_condition_set(session, &set, p_valid);
}

T_Hmi_item menu_handle(const T_menu_kind& k, T_Hmi_item_id id) {
    // An id outside the accepted ones becomes the menu itself (min + 1), so a descriptor has a
    // usable handle.
    return {accepted(k, id) ? id : static_cast<T_Hmi_item_id>(k.first + 1), k.type,
            e_param_class_no_parameter, 0};
}

// ---- Secrets -----------------------------------------------------------------------------

// Equal texts, compared over the whole capacity so the time taken does not tell how much of a
// guess was right. Empty texts and texts that do not fit never match.
bool secret_equal(const c8_t* entered, const c8_t* stored, size_t capacity) {
    if (entered == nullptr || stored == nullptr)
        return false;
    const size_t a = strnlen(entered, capacity);
    const size_t b = strnlen(stored, capacity);
    // A length equal to capacity means that no terminator was found. The stored text needs no such
    // test: with that length it could only match an entered text of the same length, which is
    // refused here already.
    unsigned diff = (a == 0 || a == capacity || b == 0) ? 1u : 0u;
    diff |= a == b ? 0u : 1u;
    for (size_t i = 0; i < capacity; i++) {
        // Behind the end of a text a zero stands in, so nothing past the terminator is read. For
        // "12" against "123" the lengths differ, and the third byte adds 0 ^ '3'; differences are
        // only collected, and the loop does not stop at the first one.
        const unsigned x = i < a ? static_cast<unsigned char>(entered[i]) : 0u;
        const unsigned y = i < b ? static_cast<unsigned char>(stored[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

// A failed attempt: counted for the session's address; the answer tells whether it is blocked now.
err_code_t refuse(s16_t session, T_Hmi_item_id wrong_popup, T_Hmi_item* p_popup, T_Hmi_item_id user = e_no_item) {
    boolean_t blocked = FALSE;
    // Two counters run side by side, one for the address and one for the user, and either of them
    // can turn the answer into the blocked popup. The return value is e_err_range in both cases,
    // so callers can pass it straight on.
    Hmi_Session_login_failed(session, &blocked);
    // Counted for the user too, so many addresses do not make many tries at one user.
    if (Hmi_Session_user_login_failed(user))
        blocked = TRUE;
    Hmi_Items_get_item(blocked ? T_Hmi_item_id{e_popup_fail_to_ban} : wrong_popup, p_popup);
    return e_err_range;
}

// The start of every check: the answer is the no-item handle; an unknown session is refused
// (3), a blocked address before anything is compared (3, counted: a block goes on while tried).
bool may_check(s16_t session, T_Hmi_item_id wrong_popup, T_Hmi_item* p_answer, E_Hmi_Session_type* p_type,
               E_Hmi_access_type* p_access, err_code_t* p_rc) {
    Hmi_Items_get_item(e_no_item, p_answer);
    *p_rc = e_err_range;
    // Also fills type and access for the caller, which are needed later to judge address logins
    // and the level of the destination menu.
    if (Hmi_Session_get_type(session, p_type, p_access) != e_err_ok)
        return false;
    boolean_t blocked = FALSE;
    Hmi_Session_blacklist_ip_active(session, &blocked);
    if (blocked == TRUE) {
        *p_rc = refuse(session, wrong_popup, p_answer);
        return false;
    }
    *p_rc = e_err_ok;
    return true;
}

// ---- Users -------------------------------------------------------------------------------

int user_row(E_Hmi_Enum_value_id user) {
    for (int k = 0; k < c_users; k++) {
        if (c_user[k].user_value_id == user)
            return k;
    }
    return -1;
}

// k must be a row of c_user, 0 to 9. The level of a named user is read anew each time, so a
// changed setting takes effect at the next call.
E_Hmi_Enum_value_id level_of_row(int k) {
    E_Hmi_Enum_value_id level = e_enum_val_user_level_0;
    Hmi_User_get_level(c_user[k].user_value_id, &level);
    return level;
}

// Whether row k may be chosen with required level r, maximum level m and destination menu d.
bool selectable(int k, E_Hmi_Enum_value_id r, E_Hmi_Enum_value_id m, T_Hmi_item_id d) {
    const T_Hmi_User_user& u = c_user[k];
    const E_Hmi_Enum_value_id l = level_of_row(k);
    // Compares enumerators directly, which relies on the level values rising from level 0 to level
    // 5.
    if (l < r || l > m)
        return false;
    if (d == e_menu_local_access_standard)
        return u.standard_user || l > e_enum_val_user_level_1;
    if (d >= e_menu_local_access_user_1 && d <= e_menu_local_access_user_5) {
        // The menu of user 3 belongs to row 5 + 2 = 7. With required level 2, that user passes at
        // level 2, while another named user needs at least level 3.
        const bool own = k == c_standard_users + (d - e_menu_local_access_user_1);
        return u.standard_user || l > r || own;
    }
    return true;
}

s32_t level_number(E_Hmi_Enum_value_id level) {
    // Relies on consecutive enumerators: e_enum_val_user_level_3 gives 3.
    return level - e_enum_val_user_level_0;
}

// Bits of the standard users whose fixed level is at or below the session's current level.
err_code_t standard_levels_up_to_current(s16_t session, b32_t* p_bits) {
    E_Hmi_Enum_value_id current = e_enum_val_user_level_0;
    // Only the return code of this call is used; the level itself is replaced below by the one the
    // session may act at.
    const err_code_t rc = Hmi_Session_get_current_user_level(session, &current);
    // What the session may act at: with codes off every level up to its maximum.
    current = Hmi_Session_get_reached_user_level(session);
    *p_bits = 0;
    for (int i = 0; i < c_standard_users; i++) {
        // Level 3 sets bits 0 to 2, mask 0x7. If the session's level could not be read, the mask
        // stays 0.
        if (rc == e_err_ok && c_user[i].level_value_id <= current)
            *p_bits |= b32_t{1} << i;
    }
    return rc;
}

E_Hmi_Enum_value_id enum_value(T_Hmi_item_id id) {
    return hmi_item::choice(id);
}

// The remote login of both forms: by_url compares the address password of a user whose address
// login is active, from a LAN session only.
err_code_t check_login(s16_t session, const c8_t* name, const c8_t* password, bool by_url,
                       T_Hmi_item* p_popup) {
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    err_code_t rc = e_err_ok;
    if (!may_check(session, e_popup_remote_login_failed, p_popup, &type, &access, &rc))
        return rc;
    const T_Access_Menu_user_password* user = nullptr;
    for (const T_Access_Menu_user_password& u : c_Login_Menu_user) {
        string_100_t stored = {};
        Hmi_Text_get_value(u.username_item, stored);
        // An empty stored name matches nothing, so an unused row cannot be logged in to. If two
        // rows hold the same name, the lower one is taken.
        if (user == nullptr && secret_equal(name, stored, sizeof stored))
            user = &u;
    }
    bool may = user != nullptr;
    // An address login needs both a LAN session and the user's own switch set to active; without
    // them it is treated like a wrong password.
    if (may && by_url)
        may = type == e_session_lan && enum_value(user->url_login_active_item) == e_enum_val_active;
    // Stays empty when the login is not allowed, and secret_equal does not match an empty text, so
    // the comparison below then fails by itself.
    string_100_t stored = {};
    if (may)
        Hmi_Text_get_value(by_url ? user->url_password_item : user->password_item, stored);
    // Compared even when no user matched, so the time taken does not tell a known name.
    // A user guessed at from many addresses is blocked as a user: its right password waits too.
    const bool right = secret_equal(password, stored, sizeof stored) && may &&
                       Hmi_Session_user_blocked(user->username_item) == FALSE;
    // A wrong password gives a value that is no level, and the range test below also catches a
    // right password of a user whose level item holds no level from 0 to 5.
    const E_Hmi_Enum_value_id level = right ? enum_value(user->user_level_item) : e_enum_val_null;
    // An inactive user is no login.
    if (!right || level < e_enum_val_user_level_0 || level > e_enum_val_user_level_5)
        return refuse(session, e_popup_remote_login_failed, p_popup,
                      user != nullptr ? user->username_item : T_Hmi_item_id{e_no_item});
    // The session is changed only from here on, after every check has passed. The blacklist is
    // told of the success, which the access code check does not do.
    Hmi_Session_blacklist_successful_login(session);
    // Sets the upper limit only. The current level is raised by an access code, and
    // Hmi_Access_Menu_validate cuts that level down to this maximum.
    Hmi_Session_set_max_user_level(session, level);
    // Hmi_User_own_level_item later finds the logged-in user by this id.
    Hmi_Session_set_remote_username_id(session, user->username_item);
    return e_err_ok;
}

} // namespace

// ---- Users -------------------------------------------------------------------------------

err_code_t Hmi_User_get_level(E_Hmi_Enum_value_id user_value_id, E_Hmi_Enum_value_id* p_level_value_id) {
    const int found = user_row(user_value_id);
    // An unknown user is treated as row 0, the standard user of level 1.
    const T_Hmi_User_user& u = c_user[found < 0 ? 0 : found];
    if (u.standard_user) {
        *p_level_value_id = u.level_value_id;
        return e_err_ok;
    }
    *p_level_value_id = e_enum_val_user_level_1;
    // Level 1 is preset in case the item cannot be read; the read's error code still reaches the
    // caller.
    return Hmi_Enum_get_value_id(u.level_item_id, p_level_value_id);
}

err_code_t Hmi_User_get_name(E_Hmi_Enum_value_id user_value_id, c8_t* p_name) {
    const int found = user_row(user_value_id);
    const T_Hmi_User_user& u = c_user[found < 0 ? 0 : found];
    if (u.standard_user)
        return Hmi_Enum_value_get_name(u.user_value_id, p_name);
    string_100_t text = {}, label = {};
    Hmi_Text_get_value(u.text_item_id, text);
    Hmi_Label_get_label(e_label_user_level, label);
    // The precisions keep the text within string_100_t: 55 + 2 + 25 + 1 + 1 + 1 = 85 bytes with a
    // one-digit level. found cannot be -1 here, since an unknown user took standard row 0 and has
    // returned above.
    std::snprintf(p_name, sizeof(string_100_t), "%.55s (%.25s %d)", text, label,
                  static_cast<int>(level_number(level_of_row(found))));
    return e_err_ok;
}

err_code_t Hmi_User_get_enable_mask(s16_t session_id, b32_t* p_enable_mask, E_Hmi_Enum_value_id* p_new_user) {
    // The presets give the widest range, 0 to 5. Only a failure to read the required level ends
    // the call, with an empty mask; the other reads may fail and leave their preset.
    E_Hmi_Enum_value_id r = e_enum_val_user_level_0, m = e_enum_val_user_level_5, current = e_enum_val_null;
    T_Hmi_item d = {};
    err_code_t rc = Hmi_Session_get_required_user_level(session_id, &r);
    Hmi_Session_get_max_user_level(session_id, &m);
    Hmi_Session_get_destination_menu(session_id, &d);
    Hmi_Session_get_user(session_id, &current);
    *p_enable_mask = 0;
    *p_new_user = e_enum_val_null;
    if (rc != e_err_ok)
        return rc;
    for (int k = 0; k < c_users; k++) {
        if (!selectable(k, r, m, d.id))
            continue;
        *p_enable_mask |= b32_t{1} << k;
        // The first selectable row is the proposal until the current user turns up as selectable.
        // With rows 2, 3 and 6 selectable the mask is 0x4C; current row 6 stays chosen, while
        // current row 0 is replaced by row 2. If nothing is selectable, the result is
        // e_enum_val_null.
        if (*p_new_user == e_enum_val_null || c_user[k].user_value_id == current)
            *p_new_user = c_user[k].user_value_id;
    }
    return e_err_ok;
}

err_code_t Hmi_User_get_enable_mask_from_1_up_to_current_level(s16_t session_id, b32_t* p_enable_mask) {
    return standard_levels_up_to_current(session_id, p_enable_mask);
}

err_code_t Hmi_User_get_enable_mask_from_0_up_to_current_level(s16_t session_id, b32_t* p_enable_mask) {
    b32_t bits = 0;
    // Two options precede those of the standard users and are enabled in any case, also after an
    // error. At level 3 the bits 0x7 move to 0x1C, and the mask becomes 0x1F.
    const err_code_t rc = standard_levels_up_to_current(session_id, &bits);
    *p_enable_mask = 0x3u | (bits << 2);
    return rc;
}

namespace {

E_Hmi_Enum_value_id level_or_0(E_Hmi_Enum_value_id level) {
    // A named or remote user may hold a value that is no level; this brings it to level 0 so that
    // callers can compare it.
    return level >= e_enum_val_user_level_0 && level <= e_enum_val_user_level_5 ? level : e_enum_val_user_level_0;
}

// The older fixed codes and their entry copies, by the level whose code they hold.
struct T_fixed_code {
    T_Hmi_item_id code, input;
    E_Hmi_Enum_value_id level;
};
constexpr T_fixed_code c_fixed_codes[] = {
    {e_code_customer, e_code_customer_input, e_enum_val_user_level_1},
    {e_code_service, e_code_service_input, e_enum_val_user_level_2},
    {e_code_master, e_code_master_input, e_enum_val_user_level_4},
    {e_code_factory, e_code_factory_input, e_enum_val_user_level_5},
};

} // namespace

// Tells which level an item belongs to, by searching the level codes, the older fixed codes, the
// local users and the remote users in that order. A user's name and level items count as much as
// the code or password. e_enum_val_null means the item belongs to none of them.
E_Hmi_Enum_value_id Hmi_User_secret_level(T_Hmi_item_id item) {
    // Both id blocks must be consecutive and in the same order: e_code_level_3 gives
    // e_enum_val_user_level_3.
    if (item >= e_code_level_1 && item <= e_code_level_5)
        return static_cast<E_Hmi_Enum_value_id>(e_enum_val_user_level_1 + (item - e_code_level_1));
    for (const T_fixed_code& c : c_fixed_codes) {
        if (item == c.code || item == c.input)
            return c.level;
    }
    // A number counted from 0, the same for the stored code and its input copy: both items of user
    // 2 give 1, which is row 6 in the loop below. It stays -1 for an item that is no user code.
    int user_code = -1;
    if (item >= e_code_user_1 && item <= e_code_user_8)
        user_code = item - static_cast<int>(e_code_user_1);
    else if (item >= e_code_user_1_input && item <= e_code_user_8_input)
        user_code = item - static_cast<int>(e_code_user_1_input);
    if (user_code >= c_users - c_standard_users)
        return e_enum_val_user_level_5; // codes of users the controller does not name
    for (int k = c_standard_users; k < c_users; k++) {
        const T_Hmi_User_user& u = c_user[k];
        if (user_code == k - c_standard_users || item == u.text_item_id || item == u.level_item_id)
            return level_or_0(level_of_row(k));
    }
    for (const T_Access_Menu_user_password& u : c_Login_Menu_user) {
        // All five items of a remote user take the level that user has now, so raising the user
        // raises the level of its name and passwords too.
        if (item == u.username_item || item == u.password_item || item == u.user_level_item ||
            item == u.url_login_active_item || item == u.url_password_item)
            return level_or_0(enum_value(u.user_level_item));
    }
    return e_enum_val_null;
}

// Finds the item that holds the level of the session's own user. A remote login is looked at first
// and wins over the locally chosen user; standard users have no such item, so they get e_no_item.
T_Hmi_item_id Hmi_User_own_level_item(s16_t session_id) {
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    if (Hmi_Session_get_type(session_id, &type, &access) != e_err_ok)
        return e_no_item;
    // Preset to an id that no row uses, so a session without a remote user falls through to the
    // local one.
    T_Hmi_item_id name = e_text_invalid;
    Hmi_Session_get_remote_username_id(session_id, &name);
    for (const T_Access_Menu_user_password& u : c_Login_Menu_user) {
        if (u.username_item == name)
            return u.user_level_item;
    }
    E_Hmi_Enum_value_id user = e_enum_val_null;
    Hmi_Session_get_user(session_id, &user);
    const int k = user_row(user);
    // Covers the unknown user as well, because -1 lies below the first named row.
    return k >= c_standard_users ? c_user[k].level_item_id : T_Hmi_item_id{e_no_item};
}

boolean_t Hmi_User_level_code_visible(s16_t session_id, T_Hmi_item_id code_id) {
    E_Hmi_Enum_value_id current = e_enum_val_user_level_0, user = e_enum_val_null;
    if (code_id < e_code_level_1 || code_id > e_code_level_5 ||
        Hmi_Session_get_current_user_level(session_id, &current) != e_err_ok)
        return FALSE;
    Hmi_Session_get_user(session_id, &user);
    const s32_t l = level_number(current);
    // Counted from 1, so that it compares directly with the level number.
    const s32_t c = code_id - e_code_level_1 + 1;
    const int row = user_row(user);
    const bool standard = row >= 0 && c_user[row].standard_user;
    // A standard user sees the codes up to the own level, a named user only those below it: at
    // level 3 that is codes 1 to 3 against 1 and 2. A session whose user is unknown is held to the
    // stricter rule.
    return (standard ? l >= c : l > c) ? TRUE : FALSE;
}

// ---- Code entry --------------------------------------------------------------------------

err_code_t Hmi_Access_Menu_validate(s16_t session_id, T_Hmi_item_id, const c8_t* p_entered_code,
                                    T_Hmi_item* p_new_menu) {
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    err_code_t rc = e_err_ok;
    if (!may_check(session_id, e_popup_wrong_code, p_new_menu, &type, &access, &rc))
        return rc;
    E_Hmi_Enum_value_id user = e_enum_val_null;
    Hmi_Session_get_user(session_id, &user);
    const int row = user_row(user);
    // p_new_menu still holds the no-item handle from may_check, so this refusal shows no popup and
    // is not counted as a failed attempt.
    if (row < 0)
        return e_err_range;
    // The descriptor corrects the choice, but a request can set the user item directly.
    b32_t mask = 0;
    E_Hmi_Enum_value_id shown = e_enum_val_null;
    Hmi_User_get_enable_mask(session_id, &mask, &shown);
    // The shift binds tighter than the mask, so this tests bit number row. A user who is not
    // selectable is turned away before the code is compared, without counting a failure.
    if ((mask >> row & 1u) == 0) {
        Hmi_Items_get_item(e_popup_login_user_invalid, p_new_menu);
        return e_err_range;
    }
    string_50_t stored = {};
    Hmi_Code_get_value(c_user[row].code_item_id, stored);
    // The code item is the key under which the user's failures are counted in refuse, so the block
    // must be asked for with the same id. While the user is blocked, even the right code is
    // refused.
    if (!secret_equal(p_entered_code, stored, sizeof stored) || Hmi_Session_user_blocked(c_user[row].code_item_id))
        return refuse(session_id, e_popup_wrong_code, p_new_menu, c_user[row].code_item_id);
    // A right code does not forget the address's failures: one known low code would otherwise
    // let the higher codes be guessed without end.
    E_Hmi_Enum_value_id level = level_of_row(row), max = e_enum_val_user_level_0;
    // max is preset to level 0, so if the limit cannot be read the code grants no more than that.
    Hmi_Session_get_max_user_level(session_id, &max);
    if (level > max)
        level = max;
    // The level is granted before the destination is looked at. With a level 2 code and a
    // destination that needs level 4, the session ends at level 2, the popup appears and
    // e_err_range is returned.
    Hmi_Session_set_current_user_level(session_id, level);
    Hmi_Session_confirm_user(session_id);
    T_Hmi_item dest = {};
    Hmi_Session_get_destination_menu(session_id, &dest);
    E_Hmi_Enum_value_id needed = e_enum_val_user_level_5;
    // A destination whose level cannot be determined is refused like one that needs too much.
    if (Hmi_Items_get_user_level(&dest, access, &needed) == e_err_ok && needed <= level) {
        *p_new_menu = dest;
        return e_err_ok;
    }
    Hmi_Items_get_item(e_popup_login_user_invalid, p_new_menu);
    return e_err_range;
}

err_code_t Hmi_Access_Menu_get_name(s16_t session_id, T_Hmi_item_id item_id, c8_t* p_name) {
    const err_code_t rc = menu_get_name(c_access_kind, item_id, p_name);
    if (rc != e_err_ok)
        return rc;
    E_Hmi_Enum_value_id required = e_enum_val_user_level_0;
    Hmi_Session_get_required_user_level(session_id, &required);
    string_100_t level = {};
    Hmi_Enum_value_get_name(required, level);
    // Fills the "#" of the name with the level the session must reach; for an unknown id the
    // function has returned before this with the error text.
    Hmi_replace_string_variable(p_name, sizeof(string_100_t), level);
    return e_err_ok;
}

err_code_t Hmi_Access_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                          T_Hmi_Access_Menu_descriptor* p) {
    p->this_ = menu_handle(c_access_kind, item_id);
    Hmi_Access_Menu_get_name(session_id, p->this_.id, p->name);
    Hmi_Session_get_user_item(session_id, &p->username);
    // Without a code item there is nothing to enter, so the error is returned and the user
    // selection below is left alone.
    const err_code_t rc = Hmi_Session_get_code_item(session_id, &p->code);
    if (rc != e_err_ok)
        return rc;
    E_Hmi_Enum_value_id current = e_enum_val_null, shown = e_enum_val_null;
    b32_t mask = 0;
    Hmi_Session_get_user(session_id, &current);
    Hmi_User_get_enable_mask(session_id, &mask, &shown);
    // Asking for the descriptor can change the session's user: if the present choice is not
    // selectable for this destination, the proposed one is stored. When no user is selectable the
    // choice stays, and Hmi_Access_Menu_validate refuses it.
    if (shown != current && shown != e_enum_val_null)
        Hmi_Enum_set_value_id(session_id, p->username.id, shown);
    return e_err_ok;
}

err_code_t Hmi_Access_Menu_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return menu_get_help(c_access_kind, item_id, p_html);
}

err_code_t Hmi_Access_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return menu_check_validity(c_access_kind, session_id, item_id, p_is_valid);
}

// ---- Remote login ------------------------------------------------------------------------

err_code_t Hmi_Login_Menu_check_input(s16_t session_id, const c8_t* p_username, const c8_t* p_password,
                                      T_Hmi_item* p_error_popup_menu) {
    // Both login forms share one check; the flag selects the ordinary password here and the
    // address password in the function below.
    return check_login(session_id, p_username, p_password, false, p_error_popup_menu);
}

err_code_t Hmi_Login_Menu_check_url_input(s16_t session_id, const c8_t* p_url_username,
                                          const c8_t* p_url_password, T_Hmi_item* p_error_popup_menu) {
    return check_login(session_id, p_url_username, p_url_password, true, p_error_popup_menu);
}

err_code_t Hmi_Login_Menu_get_descriptor(s16_t, T_Hmi_item_id item_id, T_Hmi_Login_Menu_descriptor* p) {
    p->this_ = menu_handle(c_login_kind, item_id);
    // Uses the corrected id from the handle, so an unknown item_id still gets the menu's name and
    // not the error text.
    Hmi_Login_Menu_get_name(p->this_.id, p->name);
    Hmi_Text_get_name(e_text_remote_username_input, p->username_label);
    Hmi_Text_get_name(e_text_remote_password_input, p->password_label);
    return e_err_ok;
}

err_code_t Hmi_Login_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    return menu_get_name(c_login_kind, item_id, p_name);
}

err_code_t Hmi_Login_Menu_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return menu_get_help(c_login_kind, item_id, p_html);
}

err_code_t Hmi_Login_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return menu_check_validity(c_login_kind, session_id, item_id, p_is_valid);
}

// Only validity and name are supplied; the remaining operations stay nullptr for both menu kinds.
const T_Hmi_kind_ops c_Hmi_Access_Menu_kind_ops = {
    Hmi_Access_Menu_check_validity, Hmi_Access_Menu_get_name, nullptr, nullptr, nullptr, nullptr, nullptr};
// The lambda only adapts the signature: the name of this menu does not depend on the session.
const T_Hmi_kind_ops c_Hmi_Login_Menu_kind_ops = {
    Hmi_Login_Menu_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Login_Menu_get_name(id, name); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
