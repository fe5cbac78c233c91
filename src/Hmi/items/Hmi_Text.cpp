// Text items. The rows, defaults and texts are generated from data/text.csv; this module adds
// the checks of each text, the texts that follow others, and the live texts.
#include "Hmi_Text_if.h"

#include <cstring>
#include <mutex>

#include "Hmi_Enum_if.h"
#include "Hmi_Value_kind.h"
#include "dataserver_if.h"
#include "Hmi_Subscribe_if.h"

namespace {

constexpr u32_t c_live_cycle_ms = 1000;
constexpr const c8_t* c_value_error = "Error (Hmi_Text_get_value)";
// An array rather than a pointer, so that sizeof less one gives the prefix length, 7 with its
// space.
constexpr const c8_t c_home_prefix[] = "NORDAK ";
constexpr size_t c_password_min_chars = 8;
constexpr size_t c_serial_no_max_chars = 15;
constexpr size_t c_text_max_bytes = sizeof(string_100_t) - 1;

// The first range holds the stored texts, the second the live ones, marked TRUE. That mark comes
// back through row_of and decides which store functions and which slot base a caller uses.
const T_value_kind c_text_kind = {
    {{c_Text_first, c_Text_first + c_Text_rows - 1, c_Text_name, c_Text_help,
      [](u16_t row) { return c_Text[row].condition_set; }, FALSE},
     {c_Text_var_first, c_Text_var_first + c_Text_var_rows - 1, c_Text_var_name, c_Text_var_help,
      [](u16_t row) { return c_Text_var[row].condition_set; }, TRUE}},
    sizeof(string_100_t),
    FALSE,
    FALSE,
    "Error (Hmi_Text_get_name)",
    "Error (Hmi_Text_get_help_page)"};

struct T_password_username {
    T_Hmi_item_id password_id;
    T_Hmi_item_id user_id;
};
// Searched by password identifier. A password without a pair here counts as different from its
// user name, so a further remote user needs a row here as well as a place in the range of
// is_remote_password.
constexpr T_password_username C_password_list[12] = {
    {e_text_remote_password_1, e_text_remote_user_1},   {e_text_remote_password_2, e_text_remote_user_2},
    {e_text_remote_password_3, e_text_remote_user_3},   {e_text_remote_password_4, e_text_remote_user_4},
    {e_text_remote_password_5, e_text_remote_user_5},   {e_text_remote_password_6, e_text_remote_user_6},
    {e_text_remote_password_7, e_text_remote_user_7},   {e_text_remote_password_8, e_text_remote_user_8},
    {e_text_remote_password_9, e_text_remote_user_9},   {e_text_remote_password_10, e_text_remote_user_10},
    {e_text_remote_password_11, e_text_remote_user_11}, {e_text_remote_password_12, e_text_remote_user_12}};

// Texts stored again under a second identifier whenever the first is set.
struct T_mirror {
    T_Hmi_item_id from;
    T_Hmi_item_id to;
};
// Copies run one way: setting a remote user name also sets the local one, while setting the local
// name leaves the remote one alone.
constexpr T_mirror c_mirrors[] = {
    {e_text_remote_user_1, e_text_local_user_1}, {e_text_remote_user_2, e_text_local_user_2},
    {e_text_remote_user_3, e_text_local_user_3}, {e_text_remote_user_4, e_text_local_user_4},
    {e_text_remote_user_5, e_text_local_user_5}, {e_text_email_sender_address, e_text_email_smtp_user},
};

// Texts that keep their values through a factory reset: the device must stay reachable.
constexpr T_Hmi_item_id c_kept_on_reset[] = {e_text_pc_name, e_text_ip_address, e_text_ip_netmask,
                                             e_text_ip_gateway, e_text_ip_dns_server};

// Taken by Hmi_Text_get_descriptor for its whole run. The mutex is not recursive, so the functions
// called there, such as Hmi_Text_get_value and Hmi_Text_get_name, must not lock it themselves.
std::mutex text_lock;

// Returns null when the identifier is in neither range. Callers must look at the flag before
// computing a slot, because the two tables count from different bases.
const T_Text_properties* row_of(T_Hmi_item_id id, boolean_t* p_variable) {
    return value_row(c_text_kind, c_Text, c_Text_var, id, p_variable);
}

// Valid for stored texts only; live texts subtract c_Text_var_first instead.
s16_t param_slot(T_Hmi_item_id id) {
    return static_cast<s16_t>(id - c_Text_first);
}

// Relies on the twelve password identifiers being consecutive.
bool is_remote_password(T_Hmi_item_id id) {
    return id >= e_text_remote_password_1 && id <= e_text_remote_password_12;
}

// An empty text counts as blank too. Only the space character is skipped, so any other character
// makes the text non-blank.
bool blank(const c8_t* text) {
    for (; *text; text++) {
        if (*text != ' ')
            return false;
    }
    return true;
}

// Characters, not bytes: a UTF-8 continuation byte does not start one.
size_t utf8_chars(const c8_t* text) {
    size_t n = 0;
    for (; *text; text++) {
        // The u with umlaut is 0xC3 0xBC: the first byte masks to 0xC0 and counts, the second to
        // 0x80 and does not. A word of seven bytes with one such letter therefore has six
        // characters.
        if ((static_cast<u8_t>(*text) & 0xC0) != 0x80)
            n++;
    }
    return n;
}

// Each character of the serial number becomes one word for the I/O controller, which takes 15.
bool serial_no_ok(const c8_t* text) {
    // Looks at 16 bytes at most; a result of 16 already means too long, however long the text goes
    // on.
    size_t n = strnlen(text, c_serial_no_max_chars + 1);
    if (n == 0 || n > c_serial_no_max_chars)
        return false;
    for (size_t i = 0; i < n; i++) {
        // Leaves the visible ASCII characters without the space. Bytes from 0x80 up are refused
        // whether c8_t is signed, where they are negative, or unsigned, where they exceed the
        // tilde.
        if (text[i] <= ' ' || text[i] > '~')
            return false;
    }
    return true;
}

// The check a text must pass before it is stored; the pop-up of a refusal, or e_no_item.
T_Hmi_item_id refusal(T_Hmi_item_id id, const T_Text_properties& row, const c8_t* text) {
    constexpr T_Hmi_item_id none = e_no_item;
    // Every text fits its input's width (the store's 99 bytes where the row names none); a
    // portal PIN of another length is stored and reported by the system hook.
    const size_t chars =
        row.no_of_chars > 0 && id != e_text_webportal_pin ? row.no_of_chars : c_text_max_bytes;
    if (!Basetypes_plain_text(text, chars, c_text_max_bytes))
        return e_popup_invalid_value;
    // Passwords are settled here and skip the blank test below: one made of spaces fails for want
    // of a digit and gets the password pop-up.
    if (is_remote_password(id)) {
        boolean_t valid = FALSE;
        Hmi_Text_check_password(id, text, &valid);
        if (valid)
            return none;
        return e_popup_unsafe_password;
    }
    // Leaves before the blank test, so the configuration name may be empty.
    if (id == e_text_config_name)
        return e_no_item;
    // The length test in serial_no_ok already refuses an empty text. The cast gives both branches
    // of the conditional the same type.
    if (id == e_text_serial_no_complete)
        return serial_no_ok(text) ? none : T_Hmi_item_id{e_popup_invalid_value};
    if (blank(text))
        return e_popup_text_length_0;
    if (row.item_type == e_item_type_ip) {
        u32_t address = 0;
        if (!Basetypes_parse_ipv4(text, &address))
            return e_popup_invalid_value;
        // A netmask is one run of ones from the top; whether the other addresses fit it is
        // judged when the settings are applied, since they are changed one at a time.
        if (id == e_text_ip_netmask && (~address & (~address + 1)) != 0)
            return e_popup_ip_netmask;
    }
    return e_no_item;
}

// Called by Hmi_Text_set_value once the text itself is stored. The copies go straight to the
// store, without another pass through refusal.
void follow(T_Hmi_item_id id, const c8_t* text) {
    for (const T_mirror& m : c_mirrors) {
        if (m.from == id)
            dataserver_set_text(param_slot(m.to), text);
    }
    if (id == e_text_email_smtp_server) {
        // The mail security setting follows the port written in the server text: ":465" selects
        // SSL/TLS, ":587" STARTTLS. Any other text, including one without a port, sets it back to
        // none, so a choice made by hand lasts only until the server is next changed.
        E_Hmi_Enum_value_id security = e_enum_val_email_sec_none;
        if (std::strstr(text, ":465") != nullptr) {
            security = e_enum_val_email_sec_ssltls;
        } else if (std::strstr(text, ":587") != nullptr) {
            security = e_enum_val_email_sec_starttls;
        }
        g_value_links.set_enum_value(0, e_enum_email_security, security);
    }
}

void place_param_defaults(bool keep) {
    const u16_t language = value_language();
    // Runs over the inner rows only: with 10 rows it sets rows 1 to 8 and leaves the first and the
    // last untouched.
    for (T_Hmi_item_id id = c_Text_first + 1; id < c_Text_first + c_Text_rows - 1; id++) {
        // Can become true only with keep set. At the start keep is false, so the network texts get
        // their defaults like the others.
        bool kept = false;
        for (T_Hmi_item_id k : c_kept_on_reset)
            kept = kept || (keep && k == id);
        if (!kept)
            dataserver_set_text_temp(param_slot(id), c_Text[id - c_Text_first].default_value[language]);
    }
}

// The store's start takes a callback without arguments; this one fixes keep to false.
void place_defaults() {
    place_param_defaults(false);
}

} // namespace

err_code_t Hmi_Text_init() {
    dataserver_start_kind(e_dataserver_text, place_defaults);
    const u16_t language = value_language();
    // Live texts are set to their defaults at every start, directly and without the place_defaults
    // callback. As above, the first and last rows are left out.
    for (T_Hmi_item_id id = c_Text_var_first + 1; id < c_Text_var_first + c_Text_var_rows - 1; id++) {
        dataserver_set_text_var(static_cast<s16_t>(id - c_Text_var_first),
                                c_Text_var[id - c_Text_var_first].default_value[language]);
    }
    return e_err_ok;
}

err_code_t Hmi_Text_default_reset() {
    // Only stored texts are reset; live texts keep what they show. The network texts are skipped,
    // not rewritten, so the save that follows finds their present values.
    place_param_defaults(true);
    dataserver_default_reset_save_text();
    return e_err_ok;
}

err_code_t Hmi_Text_get_value(T_Hmi_item_id item_id, c8_t* p_value) {
    // Written first, so a caller that ignores the result for an unknown identifier still has a
    // terminated text to show.
    Basetypes_copy_text(p_value, sizeof(string_100_t), c_value_error);
    boolean_t variable = FALSE;
    if (row_of(item_id, &variable) == nullptr)
        return e_err_range;
    // The name comes from the configuration module at each call, not from the store.
    if (item_id == e_text_config_name) {
        string_100_t name = {};
        g_value_links.syscfg_get_current_source_name(name);
        Basetypes_copy_text(p_value, sizeof(string_100_t), name);
        return e_err_ok;
    }
    if (item_id == e_text_controller_type) {
        string_100_t name = {};
        // If the home menu's name cannot be had, control falls through to the store and its value
        // is returned instead.
        if (g_value_links.get_home_menu_name(name) == e_err_ok) {
            // A name that begins with the prefix loses it: of 12 characters the last 5 remain. Any
            // other name is shown whole.
            const size_t prefix = sizeof c_home_prefix - 1;
            Basetypes_copy_text(p_value, sizeof(string_100_t),
                       std::strncmp(name, c_home_prefix, prefix) == 0 ? name + prefix : name);
            return e_err_ok;
        }
    }
    if (variable)
        return dataserver_get_text_var(static_cast<s16_t>(item_id - c_Text_var_first), p_value);
    return dataserver_get_text(param_slot(item_id), p_value);
}

// Hook for system checks between the check of a text and its storing. It leaves *p_value_ok TRUE
// on every path, so a badly formed PIN yields a pop-up as a warning and not a refusal.
err_code_t Hmi_Text_sys_if_set_value(s16_t, T_Hmi_item_id item_id, const c8_t* p_new_text,
                                     T_Hmi_item* p_popup, boolean_t* p_value_ok) {
    *p_popup = {e_no_item, e_item_type_invalid, e_param_class_no_parameter, 0};
    *p_value_ok = TRUE;
    if (item_id != e_text_webportal_pin)
        return e_err_ok;
    // 1002 gives the length pop-up, 1001 and 1003 the character pop-up; any other code leaves the
    // handle without a pop-up.
    switch (g_value_links.webportal_check_pin_format(p_new_text)) {
    case 1002:
        value_name_popup(p_popup, e_popup_webportal_pin_err_length);
        break;
    case 1001:
    case 1003:
        value_name_popup(p_popup, e_popup_webportal_pin_err_char);
        break;
    default:
        break;
    }
    return e_err_ok;
}

// The result tells the caller what happened to the text: a range error with a pop-up means it was
// refused and nothing changed, while e_err_failure with a pop-up means it was stored and carries a
// warning.
err_code_t Hmi_Text_set_value(s16_t session_id, T_Hmi_item_id item_id, const c8_t* p_new_text,
                              T_Hmi_item* p_popup) {
    *p_popup = c_value_no_popup;
    boolean_t variable = FALSE;
    const T_Text_properties* row = row_of(item_id, &variable);
    if (row == nullptr || p_new_text == nullptr)
        return e_err_range;
    // Must stay ahead of every write below, since the configuration module, the store and the
    // mirrored texts take the text as it is.
    T_Hmi_item_id refused = refusal(item_id, *row, p_new_text);
    if (refused != e_no_item) {
        value_name_popup(p_popup, refused);
        return e_err_range;
    }
    // Does not return: the name is handed to the configuration module and then takes the normal
    // path to the store as well.
    if (item_id == e_text_config_name)
        g_value_links.syscfg_set_current_source_name(p_new_text);
    // Live texts end here, without the system hook and without the texts that follow others.
    if (variable) {
        err_code_t rc = dataserver_set_text_var(static_cast<s16_t>(item_id - c_Text_var_first), p_new_text);
        if (rc == e_err_ok)
            Hmi_notify_change({session_id, item_id, 0, 0});
        return rc;
    }
    boolean_t ok = TRUE;
    // Held back in a local so that the caller sees the warning only if the text was really stored;
    // when the store fails, its own result is returned without a pop-up.
    T_Hmi_item warning = c_value_no_popup;
    Hmi_Text_sys_if_set_value(session_id, item_id, p_new_text, &warning, &ok);
    if (!ok)
        return e_err_range;
    err_code_t rc = dataserver_set_text(param_slot(item_id), p_new_text);
    if (rc != e_err_ok)
        return rc;
    // After the store, so a failed write changes no dependent text, and before the notification,
    // so a subscriber that reads a mirrored text finds the new value.
    follow(item_id, p_new_text);
    Hmi_notify_change({session_id, item_id, 0, 0});
    if (warning.id != e_no_item) {
        *p_popup = warning;
        // Not a failed write: the text is stored and announced by now, and the result only draws
        // attention to the pop-up.
        return e_err_failure;
    }
    return e_err_ok;
}

// Answers TRUE for an identifier without a pair, so the password rules can be applied to any text.
// The comparison is exact: a password that differs from the user name only in case counts as
// different.
err_code_t password_unequal_username(T_Hmi_item_id password_id, const c8_t* p_new_password,
                                     boolean_t* p_is_unequal) {
    *p_is_unequal = TRUE;
    for (const T_password_username& pair : C_password_list) {
        if (pair.password_id != password_id)
            continue;
        string_100_t user = {};
        err_code_t rc = dataserver_get_text(param_slot(pair.user_id), user);
        *p_is_unequal = std::strcmp(user, p_new_password) != 0 ? TRUE : FALSE;
        return rc;
    }
    return e_err_ok;
}

// A weak password is a successful call with *p_is_valid FALSE; only a null pointer gives an error.
err_code_t Hmi_Text_check_password(T_Hmi_item_id item_id, const c8_t* p_password, boolean_t* p_is_valid) {
    *p_is_valid = FALSE;
    if (p_password == nullptr)
        return e_err_range;
    bool digit = false;
    bool other = false;
    // Anything but 0 to 9 counts as other, including spaces and the bytes of accented letters.
    // "12345678" fails for want of one, "abcdefgh" for want of a digit, and "abcdefg1" passes
    // unless it is the user name.
    for (const c8_t* c = p_password; *c; c++) {
        (*c >= '0' && *c <= '9' ? digit : other) = true;
    }
    boolean_t unequal = FALSE;
    password_unequal_username(item_id, p_password, &unequal);
    *p_is_valid = utf8_chars(p_password) >= c_password_min_chars && digit && other && unequal ? TRUE : FALSE;
    return e_err_ok;
}

err_code_t Hmi_Text_get_default(T_Hmi_item_id item_id, s16_t default_set_index, c8_t* p_value) {
    p_value[0] = '\0';
    boolean_t variable = FALSE;
    const T_Text_properties* row = row_of(item_id, &variable);
    // The set index is a language, from 0 to c_Value_languages - 1. When it is out of range the
    // value stays the empty text set above.
    if (row == nullptr || default_set_index < 0 || default_set_index >= c_Value_languages)
        return e_err_range;
    Basetypes_copy_text(p_value, sizeof(string_100_t), row->default_value[default_set_index]);
    return e_err_ok;
}

err_code_t Hmi_Text_get_descriptor(T_Hmi_item_id item_id, T_Hmi_Text_descriptor* p) {
    std::lock_guard lock(text_lock);
    boolean_t variable = FALSE;
    const T_Text_properties* row = row_of(item_id, &variable);
    if (row == nullptr)
        return e_err_range;
    // An unknown identifier returns before this with the descriptor untouched. If reading the
    // value fails below, only hide_value and value have been written.
    p->hide_value = row->hide_value;
    err_code_t rc = Hmi_Text_get_value(item_id, p->value);
    if (rc != e_err_ok)
        return rc;
    Hmi_Text_get_name(item_id, p->name);
    // Live texts ask to be read again every 1000 ms; 0 marks a text that changes only when it is
    // set.
    p->update_cycle_in_ms = variable ? c_live_cycle_ms : 0;
    p->this_ = {item_id, row->item_type, row->param_class, 0};
    p->max_chars = row->no_of_chars;
    return e_err_ok;
}

err_code_t Hmi_Text_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    return value_get_name(c_text_kind, item_id, p_name);
}

err_code_t Hmi_Text_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    return value_get_help_page(c_text_kind, item_id, p_html);
}

err_code_t Hmi_Text_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    return value_check_validity(c_text_kind, session_id, item_id, p_is_valid);
}

err_code_t Hmi_Text_get_popup_id(T_Hmi_item_id item_id, T_Hmi_item_id* p_popup_id) {
    *p_popup_id = e_no_item;
    boolean_t variable = FALSE;
    const T_Text_properties* row = row_of(item_id, &variable);
    if (row == nullptr)
        return e_err_range;
    *p_popup_id = row->popup;
    return e_err_ok;
}

err_code_t Hmi_Text_check_access_enum(T_Hmi_item_id item_id, E_Hmi_access_type access_type,
                                      boolean_t* p_enum_assigned, boolean_t* p_access) {
    *p_enum_assigned = FALSE;
    *p_access = FALSE;
    boolean_t variable = FALSE;
    const T_Text_properties* row = row_of(item_id, &variable);
    // Tested before the row, so local access is granted even for an identifier that has none.
    if (access_type == e_access_local) {
        *p_access = TRUE;
        return e_err_ok;
    }
    if (row == nullptr)
        return e_err_range;
    // A text without an access enumeration is open to every access type, and *p_enum_assigned
    // stays FALSE to say that no setting was involved.
    if (row->access_enum_item == e_no_item) {
        *p_access = TRUE;
        return e_err_ok;
    }
    *p_enum_assigned = TRUE;
    // The setting for LAN admits LAN access alone, the one for LAN and web admits every type, and
    // any other value refuses. A setting that cannot be read refuses too, with success as the
    // result.
    E_Hmi_Enum_value_id value = e_enum_val_min;
    if (Hmi_Enum_get_value_id(row->access_enum_item, &value) != e_err_ok)
        return e_err_ok;
    *p_access = (value == e_enum_val_lan && access_type == e_access_lan) || value == e_enum_val_lan_web
                    ? TRUE
                    : FALSE;
    return e_err_ok;
}

// Unlike phone numbers, texts also fill the entries for access and for the pop-up.
const T_Hmi_kind_ops c_Hmi_Text_kind_ops = {
    Hmi_Text_check_validity,
    [](s16_t, T_Hmi_item_id id, c8_t* name) { return Hmi_Text_get_name(id, name); },
    Hmi_Text_check_access_enum,
    nullptr,
    nullptr,
    nullptr,
    Hmi_Text_get_popup_id};
