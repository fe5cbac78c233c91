// The views the home screen and the icon grids draw from, filled from the home and icon menu
// models: the menus' descriptors and each box's live values.
#include <cstdio>

#include "Hmi_Icon_Menu_if.h"
#include "Hmi_Num_if.h"
#include "webgui.h"

namespace {

// The array reference lets the compiler deduce N, so the bound cannot disagree with the buffer.
// Longer text is cut to N - 1 characters and still terminated; src must not be null.
template <size_t N> void copy(c8_t (&dst)[N], const c8_t* src) {
    std::snprintf(dst, N, "%s", src);
}

// A number item's raw value; a failed read leaves 0, as the boxes show it.
s32_t num_value(const T_Hmi_item& item, u16_t* p_decimals = nullptr) {
    s16_t value = 0;
    u16_t decimals = 0;
    if (item.id != e_no_item) {
        Hmi_Num_get_value(item.id, &value, &decimals);
    }
    // Written on every path, also without an item, so a caller never keeps the decimals of an
    // earlier read.
    if (p_decimals != nullptr) {
        *p_decimals = decimals;
    }
    // The number is widened, not scaled: a raw 725 with one decimal stays 725, and the decimals
    // travel beside it.
    return value;
}

// Fills the small rows of a measurement box. The loop stops at the smaller of the model's count
// and 2, so a larger model count does not write past the second row.
void small_values(const T_Hmi_Home_Menu_small_values& s, T_wui_box* v) {
    for (int k = 0; k < HMI_HOME_SMALL_VALUES && k < 2; k++) {
        T_wui_small_value& o = v->small[k];
        // An empty icon name is what marks a row without an icon; the flag spares the drawing side
        // that test.
        o.has_icon = s.small_value_icon[k][0] != '\0' ? TRUE : FALSE;
        o.id = s.small_value[k].id;
        o.value = num_value(s.small_value[k], &o.decimals);
        copy(o.text, s.small_value_text[k]);
        o.text_colour = s.small_value_text_colour[k];
        copy(o.icon, s.small_value_icon[k]);
        o.icon_state = s.small_value_icon_state[k];
    }
}

// What both measurement boxes name alike.
template <typename B> void measured(const B& b, T_wui_box* v) {
    v->linked = b.linked_item;
    v->update_cycle_in_ms = b.update_cycle_in_ms;
    copy(v->name, b.name);
    copy(v->unit, b.unit);
    v->value_item = b.value;
    v->value = num_value(b.value, &v->decimals);
    v->text_colour = b.text_colour;
    small_values(b.small, v);
}

// The view is filled whatever the getter returns, from a descriptor that starts zeroed, so the
// caller has to check the returned code before it relies on the values.
err_code_t measure(s16_t session, T_Hmi_item_id id, T_wui_box* v) {
    T_Hmi_Home_Menu_measurement_box b{};
    const err_code_t rc = Hmi_Home_Menu_get_measurement_box(session, id, &b);
    measured(b, v);
    // The alarm items themselves are kept as well as their present values, which are read just
    // below.
    v->min_item = b.lower_alarm;
    v->max_item = b.upper_alarm;
    // The limits and the setpoint are read without their decimals; v->decimals belongs to the main
    // value alone.
    v->lower = num_value(b.lower_alarm);
    v->upper = num_value(b.upper_alarm);
    v->setpoint = num_value(b.setpoint);
    v->setpoint_used = b.setpoint_used;
    return rc;
}

// Here the range comes from min and max instead of the alarm limits. The setpoint fields are not
// set and keep the zeros from wui_home_box_view.
err_code_t measure_o2(s16_t session, T_Hmi_item_id id, T_wui_box* v) {
    T_Hmi_Home_Menu_measurement_box_o2 b{};
    const err_code_t rc = Hmi_Home_Menu_get_measurement_box_o2(session, id, &b);
    measured(b, v);
    v->min_item = b.min;
    v->max_item = b.max;
    v->lower = num_value(b.min);
    v->upper = num_value(b.max);
    // The graph has an item of its own, so its number can differ from the one in v->value.
    v->graph_value = num_value(b.value_graph);
    return rc;
}

// No number item is read here: the rate and the texts are taken from the descriptor as they are.
err_code_t dosing(s16_t session, T_Hmi_item_id id, T_wui_box* v) {
    T_Hmi_Home_Menu_dos_status_box b{};
    const err_code_t rc = Hmi_Home_Menu_get_dosing_status_box(session, id, &b);
    v->linked = b.linked_item;
    v->update_cycle_in_ms = b.update_cycle_in_ms;
    v->dos_flag = b.dos_flag;
    copy(v->mode, b.mode);
    copy(v->dos_type, b.dos_type);
    copy(v->unit, b.unit);
    copy(v->dos_icon, b.dos_icon);
    copy(v->level_icon, b.level_icon);
    v->dos_rate = b.dos_rate;
    v->dos_icon_state = b.dos_icon_state;
    v->level_icon_state = b.level_icon_state;
    return rc;
}

// Serves all four html box sizes. The size is not stored in the view, so a caller that needs it
// must take it from the item's type.
err_code_t html(s16_t session, T_Hmi_item_id id, T_wui_box* v) {
    T_Hmi_Home_Menu_html_box b{};
    const err_code_t rc = Hmi_Home_Menu_get_html_box(session, id, &b);
    v->linked = b.linked_item;
    copy(v->html, b.html);
    return rc;
}

err_code_t addon_switch(s16_t session, T_Hmi_item_id id, T_wui_box* v) {
    T_Hmi_Home_Menu_box_addon_switch b{};
    const err_code_t rc = Hmi_Home_Menu_get_box_addon_switch(session, id, &b);
    v->linked = b.linked_item;
    v->update_cycle_in_ms = b.update_cycle_in_ms;
    // The switch has a label where the other boxes have a name; both end in v->name.
    copy(v->name, b.label);
    copy(v->mode_icon, b.mode_icon);
    copy(v->status_icon, b.status_icon);
    v->mode_icon_state = b.mode_icon_state;
    v->status_icon_state = b.status_icon_state;
    return rc;
}

err_code_t addon_value(s16_t session, T_Hmi_item_id id, T_wui_box* v) {
    T_Hmi_Home_Menu_box_addon_value b{};
    const err_code_t rc = Hmi_Home_Menu_get_box_addon_value(session, id, &b);
    v->linked = b.linked_item;
    v->update_cycle_in_ms = b.update_cycle_in_ms;
    copy(v->name, b.name);
    v->value_item = b.value_item;
    v->value = num_value(b.value_item, &v->decimals);
    v->text_colour = b.text_colour;
    return rc;
}

} // namespace

err_code_t wui_home_box_view(s16_t session, const T_Hmi_item* box, T_wui_box* v) {
    static constexpr struct {
        s32_t type;
        err_code_t (*fill)(s16_t, T_Hmi_item_id, T_wui_box*);
    } c_kinds[] = {
        {e_item_type_measurement_box, measure},     {e_item_type_measurement_box_o2, measure_o2},
        {e_item_type_dos_status_box, dosing},       {e_item_type_html_box_1x1, html},
        {e_item_type_html_box_1x2, html},           {e_item_type_html_box_2x1, html},
        {e_item_type_html_box_2x2, html},           {e_item_type_box_addon_switch, addon_switch},
        {e_item_type_box_addon_value, addon_value},
    };
    // The first row with the box's type picks the filler. The view is cleared before the call,
    // because each filler sets only its own fields and the rest must not show another box's
    // values.
    for (const auto& c : c_kinds) {
        if (c.type == box->type) {
            *v = {};
            return c.fill(session, box->id, v);
        }
    }
    // A type without a row leaves the view untouched.
    return e_err_range;
}

err_code_t wui_home_view(s16_t session, T_Hmi_item_id id, T_wui_home_view* v) {
    // Static, so every call works on the same descriptor and calls must not overlap; it is cleared
    // first to drop the previous menu.
    static T_Hmi_Home_Menu_descriptor d;
    d = {};
    const err_code_t rc = Hmi_Home_Menu_get_descriptor(session, id, &d);
    // Leaves before the view is touched, so after an error it still holds its former content.
    if (rc != e_err_ok) {
        return rc;
    }
    v->no_of_boxes = 0;
    // Boxes beyond WUI_HOME_BOXES_MAX are dropped, and no_of_boxes ends as the number really
    // copied.
    for (int i = 0; i < d.no_of_boxes && i < WUI_HOME_BOXES_MAX; i++) {
        v->box[i].box = d.box[i].this_;
        v->box[i].border_line = d.box[i].border_line;
        v->no_of_boxes++;
    }
    return e_err_ok;
}

err_code_t wui_icon_view(s16_t session, T_Hmi_item_id id, T_wui_icon_view* v) {
    static T_Hmi_Icon_Menu_descriptor d;
    d = {};
    const err_code_t rc = Hmi_Icon_Menu_get_descriptor(session, id, &d);
    if (rc != e_err_ok) {
        return rc;
    }
    v->count = 0;
    // Places that do not show stay in the grid as blanks, so the others keep their positions.
    for (int i = 0; i < d.no_of_icons && i < WUI_ICONS_MAX && i < c_Icon_Menu_places; i++) {
        const T_Hmi_Icon_Menu_icon& icon = d.icon[i];
        // The count is the index of the next free place and moves on with each icon, so it equals
        // i here and the total afterwards.
        create_item_icon(&v->icon[v->count++], icon.text, icon.file, icon.item.type, icon.item.id);
    }
    return e_err_ok;
}
