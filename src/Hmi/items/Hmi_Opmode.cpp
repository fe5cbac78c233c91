// Operating-mode and text-line items.
#include "Hmi_Opmode_if.h"

#include "Hmi_item_helpers.h"

#include <cstdio>

#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Message_tables.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "adc_if.h"

namespace {

T_Hmi_item_id session_menu(s16_t session) {
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(session, &menu);
    return menu.id;
}
s16_t ph_signal() {
    return adc_phSignalRaw(0);
}
// Every call to a neighbour goes through s_links, so Hmi_Opmode_set_links can swap one function
// without touching the code below; this table is what a null argument brings back.
constexpr T_Hmi_Opmode_links c_default_links = {session_menu, ph_signal};
T_Hmi_Opmode_links s_links = c_default_links;

// The answer starts as FALSE, so an item stays hidden if the condition check writes nothing.
boolean_t holds(s16_t session, const u16_t (&set)[5]) {
    boolean_t ok = FALSE;
    Config_check_condition_set(session, &set, &ok);
    return ok;
}

// The lookup fills a zeroed local that is then copied whole, so an identifier it cannot resolve
// yields an empty handle instead of the caller's old bytes.
void handle(T_Hmi_item_id id, T_Hmi_item* item) {
    T_Hmi_item h{};
    Hmi_Items_get_item(id, &h);
    *item = h;
}

} // namespace

// The identifiers next to the range, 17800 and 17820, are refused, so a successful call gives rows
// 1 to 19.
err_code_t opmode_get_index(T_Hmi_item_id id, u16_t* p_row) {
    return Hmi_row_in(id, 17801, 17819, 17800, p_row);
}

err_code_t Hmi_Opmode_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    u16_t row = 0;
    if (opmode_get_index(id, &row) != e_err_ok)
        return e_err_range;
    const T_Opmode_properties& r = c_Opmode[row];
    if (!holds(session, r.condition_set))
        return e_err_ok;
    // Heating and solar keep their line in the temperature context menu whatever the switch says.
    bool skip =
        (id == e_opmode_heating || id == e_opmode_solar) && s_links.current_menu(session) == e_menu_t_context;
    // The line is hidden only when a switch is named, can be read and reads "No". A switch that
    // cannot be read leaves the line visible.
    E_Hmi_Enum_value_id v{};
    if (r.mode_menu_switch != e_no_item && !skip &&
        Hmi_Enum_get_value_id(r.mode_menu_switch, &v) == e_err_ok && v == e_enum_val_no) {
        // Hidden is a regular answer, so the result is success with *p_valid still FALSE; the
        // range error is kept for unknown identifiers.
        return e_err_ok;
    }
    *p_valid = TRUE;
    return e_err_ok;
}

err_code_t Hmi_Opmode_get_descriptor(T_Hmi_item_id id, T_Hmi_Opmode_descriptor* d) {
    u16_t row = 0;
    if (opmode_get_index(id, &row) != e_err_ok) {
        // Identifier and row change together; otherwise the handle would name one item and the
        // rest of the descriptor another.
        id = e_opmode_test;
        row = 1;
    }
    const T_Opmode_properties& r = c_Opmode[row];
    handle(id, &d->this_);
    handle(r.enum_item_id, &d->enum_item);
    handle(r.status_button_enum_item_id, &d->status_button_enum_item);
    snprintf(d->status_button_icon, sizeof d->status_button_icon, "%s", r.status_button_icon_filename);
    return e_err_ok;
}

err_code_t textline_get_index(T_Hmi_item_id id, s16_t* p_row) {
    return Hmi_row_in(id, 19001, 19036, 19000, p_row);
}

err_code_t Hmi_Textline_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = FALSE;
    s16_t row = 0;
    if (textline_get_index(id, &row) != e_err_ok)
        return e_err_range;
    *p_valid = holds(session, c_Textline[row].condition_set);
    return e_err_ok;
}

err_code_t Hmi_Textline_get_descriptor(T_Hmi_item_id id, T_Hmi_Textline_descriptor* d) {
    s16_t row = 0;
    if (textline_get_index(id, &row) != e_err_ok) {
        id = e_textline_test;
        row = 1;
    }
    handle(id, &d->this_);
    if (id == e_textline_ph) {
        s16_t ph = 0;
        u16_t decimals = 0;
        Hmi_Num_get_value(e_num_ph, &ph, &decimals);
        // The pH value is in hundredths and the signal's sign is turned: 703 with a raw signal of
        // -12 reads "pH 7.03 (12 mV)". The two-digit padding keeps 7.03 from reading 7.3.
        snprintf(d->text, sizeof d->text, "pH %d.%02d (%d mV)", ph / 100, ph % 100, -s_links.ph_signal_raw());
    } else if (id >= e_textline_mv && id <= e_textline_inputs_2) {
        // These lines are left empty whatever the text table holds. The test is a range, so an
        // identifier placed between its two ends would go blank too.
        d->text[0] = '\0';
    } else if (id == e_textline_priority) {
        string_100_t text;
        Hmi_Local_copy_text(text, sizeof text, c_Textline_name[row]);
        // The markup takes 26 bytes, so 70 bytes of text and the terminator make 97 and fit the
        // 100-byte buffer. A longer text is cut before the closing tag, which therefore stays
        // whole.
        snprintf(d->text, sizeof d->text, "<font color=silver>%.70s</font>", text);
    } else {
        Hmi_Local_copy_text(d->text, sizeof d->text, c_Textline_name[row]);
    }
    return e_err_ok;
}

namespace {
err_code_t opmode_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid) {
    return Hmi_Opmode_check_validity(session, id, p_valid);
}
} // namespace

const T_Hmi_kind_ops c_Hmi_Opmode_kind_ops = {opmode_validity, nullptr, nullptr, nullptr,
                                              nullptr,         nullptr, nullptr};
const T_Hmi_kind_ops c_Hmi_Textline_kind_ops = {
    Hmi_Textline_check_validity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void Hmi_Opmode_set_links(const T_Hmi_Opmode_links* p) {
    if (!p) {
        s_links = c_default_links;
        return;
    }
    Hmi_take_link(s_links.current_menu, p->current_menu);
    Hmi_take_link(s_links.ph_signal_raw, p->ph_signal_raw);
}
