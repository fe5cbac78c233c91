// Pop-up menus: names, descriptors with their live additions, and the button rules.
//
// The buttons answer by the first matching rule: the login pop-ups go to the login page, the
// network wizard runs on Start, entry pop-ups continue to the session's destination on OK,
// confirmations act on their trigger button, access refusals close, and any other pop-up closes
// on OK or Cancel. A button that acts is the one place where a press changes the controller, so
// it is checked against the session: shown this pop-up, and the level of the menu raising it.
#include "Hmi_Popup_Menu_if.h"
#include "syscfg_if.h"

#include <string>
#include <string_view>

#include "Hmi_Session_thread_if.h"
#include "email_if.h"
#include "pump_if.h"

#include <cstdio>
#include <cstring>

#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Network_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"
#include "switchout_if.h"
#include "webportal_if.h"

namespace {

// Callers test in_range before they use row_of, whose unsigned result would wrap for an id below
// the table's base.
constexpr T_Hmi_item_id c_first = 12501;
constexpr T_Hmi_item_id c_last = 12652;
constexpr T_Hmi_item c_no_item = {e_no_item, e_item_type_invalid, e_param_class_invalid, 0};

// The type is compared as well as the id, and a session whose current menu cannot be read counts
// as not showing the pop-up, so may_act refuses the press.
boolean_t current_page_is(s16_t session, T_Hmi_item_id popup) {
    T_Hmi_item current{};
    return Hmi_Session_get_current_menu(session, &current) == e_err_ok &&
                   current.type == e_item_type_popup_menu && current.id == popup
               ? TRUE
               : FALSE;
}

bool in_range(T_Hmi_item_id id) {
    return id >= c_first && id <= c_last;
}

u16_t row_of(T_Hmi_item_id id) {
    return static_cast<u16_t>(id - e_popup_min);
}

// The row whose texts a bromine device shows for id.
u16_t text_row_of(T_Hmi_item_id id) {
    T_Hmi_item_id twin = id;
    // A twin that is not itself a pop-up is dropped for the id's own row, so the result stays
    // inside the text tables as long as id was in range.
    if (config_cl_id_to_br_id(id, &twin) != e_err_ok || !in_range(twin))
        twin = id;
    return row_of(twin);
}

// An unreadable language or an index of 17 and above falls back to column 0, and an empty table
// cell becomes "", so callers can pass the result on without a null test.
const c8_t* cell(const c8_t* const row[17]) {
    u16_t lang = 0;
    if (Hmi_Local_get_language(&lang) != e_err_ok || lang >= 17)
        lang = 0;
    return row[lang] ? row[lang] : "";
}

T_Hmi_item popup_item(T_Hmi_item_id id) {
    return {id, e_item_type_popup_menu, e_param_class_no_parameter, 0};
}

// ---- Live additions ---------------------------------------------------------------------

void add_login_attempts(s16_t session, c8_t* html, size_t size) {
    s16_t n = 0;
    Hmi_Session_get_remaining_login_attempts(session, &n);
    // One remaining attempt has its own text without a number. Other counts, 0 included, go
    // through the text with a placeholder: for 3, "3" is put into the copy before it is appended.
    if (n == 1) {
        Hmi_Menu_text_append(html, size, cell(c_Popup_text[row_of(e_popup_one_attempt_remaining)]));
        return;
    }
    string_1000_t more;
    Basetypes_copy_text(more, sizeof more, cell(c_Popup_text[row_of(e_popup_x_attempts_remaining)]));
    c8_t number[8];
    std::snprintf(number, sizeof number, "%d", n);
    Hmi_replace_string_variable(more, sizeof more, number);
    Hmi_Menu_text_append(html, size, more);
}

// The first two "#" of the text become the address; a "#" inside the address stays as it is.
void add_address(c8_t* html, size_t size) {
    string_100_t address = "";
    if (Hmi_Text_get_value(e_text_ip_address, address) != e_err_ok)
        address[0] = '\0';
    // html is both source and target, so its text is copied out first and html is then rebuilt
    // from empty.
    string_1000_t text;
    Basetypes_copy_text(text, sizeof text, html);
    html[0] = '\0';
    int replaced = 0;
    bool fits = true;
    c8_t* rest = text;
    // Each mark is overwritten with a terminator, which turns the text before it into a piece of
    // its own. The next search starts behind the mark in the copy, so the inserted address is not
    // searched. In "a#b#c#d" the first two marks are replaced and "c#d" is appended as the rest.
    for (c8_t* mark = std::strchr(text, '#'); fits && mark != nullptr && replaced < 2;
         mark = std::strchr(rest, '#')) {
        *mark = '\0';
        // Once a piece does not fit, fits ends the loop and also holds back the remaining text, so
        // the result is a clean beginning without a gap in the middle.
        fits = Hmi_Menu_text_append(html, size, rest) && Hmi_html_append_escaped(html, size, address);
        rest = mark + 1;
        ++replaced;
    }
    if (fits)
        Hmi_Menu_text_append(html, size, rest);
}

void add_mail_error(c8_t* html, size_t size) {
    string_500_t error = "";
    if (email_get_error(error) != e_err_ok)
        error[0] = '\0';
    // The string_view below measures the text by its terminator, so one is forced into the last
    // byte.
    error[sizeof error - 1] = '\0';
    // The text is the server's words, escaped; only the line break of our own timeout text stays.
    if (!Hmi_Menu_text_append(html, size, "<br><br>"))
        return;
    const std::string_view text = error;
    size_t start = 0;
    // For "a<br>b" the first turn escapes "a", appends the break unescaped and moves start to 5;
    // the second finds no further break, escapes "b" and returns. Escaping the whole text at once
    // would turn the break into visible characters.
    for (;;) {
        const size_t end = text.find("<br>", start);
        const std::string part(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (!Hmi_html_append_escaped(html, size, part.c_str()) || end == std::string_view::npos)
            return;
        if (!Hmi_Menu_text_append(html, size, "<br>"))
            return;
        start = end + 4;
    }
}

// ---- Buttons ------------------------------------------------------------------------------

bool has_button(u16_t row, T_Hmi_item_id function) {
    // The scan is bounded by the row's own count and by the size of the array, whichever is
    // smaller.
    const T_Popup_Menu_properties& p = c_Popup_Menu[row];
    for (u16_t i = 0; i < p.no_of_functions && i < c_Popup_Menu_functions; ++i) {
        if (p.function[i] == function)
            return true;
    }
    return false;
}

// Whether the acting button may run for the session; logs a refusal once.
bool may_act(s16_t session, T_Hmi_item_id popup, T_Hmi_item_id function) {
    // Requires a pop-up id in range, because the row is used as an index unchecked. The tests run
    // in order and the first that fails supplies the logged reason, so a press with two faults is
    // logged with one.
    const u16_t row = row_of(popup);
    const c8_t* why = nullptr;
    if (!has_button(row, function))
        why = "not a button of the pop-up";
    else if (!current_page_is(session, popup))
        why = "pop-up not shown to the session";
    else if (!Hmi_Session_has_level_of(session, c_Popup_Menu_action[row].raised_by))
        why = "user level too low";
    if (why == nullptr)
        return true;
    c8_t tag[HMI_SESSION_TAG_CHARS];
    Hmi_Session_get_tag(session, tag);
    log_warning_("%s pop-up %d, function %d refused: %s (%s)\n", tag, popup, function, why, __func__);
    return false;
}

void run_action(s16_t session, T_Hmi_item_id popup) {
    err_code_t rc = e_err_ok;
    switch (c_Popup_Menu_action[row_of(popup)].action) {
    case e_popup_action_network_wizard: {
        // The four texts are needed just as output buffers of the call; the wizard's result here
        // is its return code.
        string_100_t address, netmask, gateway, dns;
        rc = network_get_auto_ip_config(address, netmask, gateway, dns);
        break;
    }
    case e_popup_action_syscfg_copy:
        rc = syscfg_copy(FALSE);
        break;
    case e_popup_action_syscfg_delete:
        rc = syscfg_delete();
        break;
    case e_popup_action_pump_reset_safety:
        rc = pump_reset_safety();
        break;
    case e_popup_action_switchout_reset_safety:
        rc = switchout_reset_safety(popup);
        break;
    case e_popup_action_webportal_delete:
        rc = webportal_delete();
        break;
    case e_popup_action_none:
        break;
    }
    // A failure ends in the log. The caller is not told and closes the pop-up either way.
    if (rc != e_err_ok) {
        c8_t tag[HMI_SESSION_TAG_CHARS];
        Hmi_Session_get_tag(session, tag);
        log_error_("%s pop-up %d: its action answered %d (%s)\n", tag, popup, rc, __func__);
    }
}

// Sets the type and the menu and leaves the third member of the request as
// Hmi_Popup_Menu_call_function initialised it.
void answer(T_Hmi_request* p, E_Hmi_request_type type, const T_Hmi_item& menu) {
    p->type = type;
    p->menu = menu;
}

// Rule 1 and the entry OK: go to a menu; a pop-up answered this way may pass the gate.
void go_to(s16_t session, T_Hmi_request* p, const T_Hmi_item& menu) {
    answer(p, e_request_menu_transition, menu);
    if (menu.type == e_item_type_popup_menu)
        Hmi_Session_allow_popup(session, menu.id);
}

} // namespace

err_code_t Hmi_Popup_Menu_get_type(T_Hmi_item_id item_id, E_Popup_type* p_type) {
    *p_type = e_popup_type_standard;
    if (!in_range(item_id))
        return e_err_range;
    *p_type = c_Popup_Menu[row_of(item_id)].popup_type;
    return e_err_ok;
}

err_code_t Hmi_Popup_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    const u16_t row = in_range(item_id) ? text_row_of(item_id) : row_of(c_first);
    Basetypes_copy_text(p_name, sizeof(string_100_t), cell(c_Popup_headline[row]));
    return e_err_ok;
}

err_code_t Hmi_Popup_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                         T_Hmi_Popup_Menu_descriptor* p) {
    // The descriptor is emptied before the range test, so on an error the caller holds an invalid
    // pop-up without texts or buttons instead of old contents.
    p->this_ = popup_item(e_popup_invalid);
    p->headline[0] = p->html[0] = p->icon[0] = '\0';
    p->no_of_functions = 0;
    for (T_Hmi_item& f : p->function)
        f = c_no_item;
    p->removable = TRUE;
    if (!in_range(item_id))
        return e_err_range;
    // Two rows are in play on a bromine device: headline, text and icon come from the twin, while
    // the identity and the buttons stay with the requested id. The buttons must match that id's
    // own row, because may_act checks a press against it.
    const u16_t own = row_of(item_id);
    const u16_t texts = text_row_of(item_id);
    p->this_ = popup_item(item_id);
    Basetypes_copy_text(p->headline, sizeof p->headline, cell(c_Popup_headline[texts]));
    Basetypes_copy_text(p->html, sizeof p->html, cell(c_Popup_text[texts]));
    Basetypes_copy_text(p->icon, sizeof p->icon, c_Popup_Menu[texts].icon_file);
    const T_Popup_Menu_properties& row = c_Popup_Menu[own];
    p->no_of_functions = row.no_of_functions;
    for (u16_t i = 0; i < c_Popup_Menu_functions; ++i)
        Hmi_Items_get_item(row.function[i], &p->function[i]);
    // The additions come after the table text is in place, since they append to it or, for the
    // address, rewrite it.
    if (item_id == e_popup_remote_login_failed)
        add_login_attempts(session_id, p->html, sizeof p->html);
    else if (item_id == e_popup_ip_set)
        add_address(p->html, sizeof p->html);
    else if (item_id == e_popup_email_account_error)
        add_mail_error(p->html, sizeof p->html);
    return e_err_ok;
}

err_code_t Hmi_Popup_Menu_call_function(s16_t session_id, T_Hmi_item_id menu_item_id,
                                        T_Hmi_item_id function_item_id, T_Hmi_request* p_request) {
    *p_request = {e_request_do_nothing, c_no_item, FALSE};
    if (!in_range(menu_item_id))
        return e_err_range;
    // The order of the rules below matters: each one returns, so a later rule can rely on the
    // earlier ones not having matched.
    const u16_t row = row_of(menu_item_id);
    const T_Popup_Menu_action& act = c_Popup_Menu_action[row];
    const T_Hmi_item self = popup_item(menu_item_id);
    T_Hmi_item menu = c_no_item;

    // These two ignore which button was pressed; any press leads to the login menu.
    if (menu_item_id == e_popup_login_invalid || menu_item_id == e_popup_login_user_invalid) {
        Hmi_get_login_menu(session_id, &menu);
        go_to(session_id, p_request, menu);
        return e_err_ok;
    }
    // "Please try again": the menu the code was asked for, which asks for the code again.
    if (menu_item_id == e_popup_wrong_code && function_item_id == e_f_ok) {
        Hmi_Session_get_destination_menu(session_id, &menu);
        go_to(session_id, p_request, menu);
        return e_err_ok;
    }
    // Just the trigger button runs the action. On a refusal the request still holds the do-nothing
    // answer set at the top, and the range error goes back to the caller.
    if (act.action != e_popup_action_none && function_item_id == act.trigger) {
        if (!may_act(session_id, menu_item_id, function_item_id))
            return e_err_range;
        run_action(session_id, menu_item_id);
        answer(p_request, e_request_menu_remove,
               act.action == e_popup_action_network_wizard ? c_no_item : self);
        return e_err_ok;
    }
    // Reached for the wizard's buttons other than its trigger: the page is removed without running
    // anything, and as after a run the answer names no menu.
    if (act.action == e_popup_action_network_wizard) {
        answer(p_request, e_request_menu_remove, c_no_item);
        return e_err_ok;
    }
    // Entry and no-access pop-ups are fully answered here; a standard pop-up leaves the switch for
    // the closing rule below.
    switch (c_Popup_Menu[row].popup_type) {
    case e_popup_type_entry:
        if (function_item_id == e_f_ok) {
            Hmi_Session_get_destination_menu(session_id, &menu);
            go_to(session_id, p_request, menu);
        } else {
            answer(p_request, e_request_menu_remove, self);
        }
        return e_err_ok;
    case e_popup_type_no_access:
        answer(p_request, e_request_menu_remove, self);
        return e_err_ok;
    case e_popup_type_standard:
        break;
    }
    // A confirmation that gets here was answered with a button other than its trigger, so whatever
    // that button is, it closes without acting. On a pop-up without an action, a button that is
    // not OK, Cancel or the icon-menu button leaves the request at do-nothing with result 0.
    if (act.action != e_popup_action_none || function_item_id == e_f_ok || function_item_id == e_f_cancel) {
        answer(p_request, e_request_menu_remove, self);
    } else if (function_item_id == e_f_goto_icon_menu) {
        // The device's own root grid, not one fixed model's.
        Hmi_get_root_menu(session_id, &menu);
        answer(p_request, e_request_menu_transition, menu);
    }
    return e_err_ok;
}

namespace {

// Fits the name function to the registry's signature; the session is dropped because a pop-up's
// name does not depend on it.
err_code_t ops_name(s16_t, T_Hmi_item_id id, c8_t* name) {
    return Hmi_Popup_Menu_get_name(id, name);
}

} // namespace

// The entries are matched by position and pop-ups supply just the name, so code that dispatches
// through this table has to expect null in the other places.
const T_Hmi_kind_ops c_Hmi_Popup_Menu_kind_ops = {nullptr, ops_name, nullptr, nullptr,
                                                  nullptr, nullptr,  nullptr};
