// Home-screen boxes: measured values with their gauge, dosing states, HTML and empty boxes and
// the add-on boxes. Each box names its own JSON keys by the box's type and id.
#include <cstdio>
#include <string_view>

#include "wui_item_keys.h"

using namespace wui_keys;

namespace {

// Draws the home-screen boxes by pushing values into HTML templates. Each draw function has two
// phases: a call with a null key prepares the box and parses a template with the function itself
// as renderer, and calls with a key then write the text for that one placeholder. The fetched data
// sits in a static variable of the draw function between the phases, so the null call has to come
// first, and a second box of the same kind overwrites the first. Keys a box does not handle itself
// fall through to shared helpers, and a key nobody knows writes nothing.
err_code_t (*s_box)(s16_t, const T_Hmi_item*, T_wui_box*) = wui_home_box_view;

const T_wui_item_record& rec(void* record) {
    return *static_cast<const T_wui_item_record*>(record);
}

// Fetches the record's box into v (cleared first); draws the error row naming renderer when
// that fails.
bool fetch_box(T_wui_box& v, void* record, const c8_t* renderer) {
    // The callers pass a static v, so without this reset a field the fetch leaves alone would
    // still show the previous box's value.
    v = {};
    const T_wui_item_record& r = rec(record);
    const T_Hmi_item box = {static_cast<T_Hmi_item_id>(r.iid), static_cast<E_Hmi_item_type>(r.tid),
                            e_param_class_no_parameter, 0};
    if (s_box(static_cast<s16_t>(r.session), &box, &v) != e_err_ok) {
        put_error_row(renderer);
        return false;
    }
    return true;
}

// Passing self lets the template's keys come back to the function that owns the filled v. After a
// failed fetch the template is not parsed and the result is 0, so the error row stands in place of
// the box.
int start_box(T_wui_box& v, void* record, const c8_t* renderer, const c8_t* name, T_wui_renderer self) {
    return fetch_box(v, record, renderer) ? parse_template(name, self, record) : 0;
}

// item.border, link.page and link.onclick, which every box knows.
bool box_key(std::string_view k, const T_wui_box& v, const T_wui_item_record& r) {
    // The key counts as known even when pid is set and no border is written, so true means
    // recognised, not that output was produced.
    if (k == "item.border") {
        if (!r.pid) {
            FCGX_PutS(wui_css_border(), cgx_request.out);
        }
    } else if (k == "link.page") {
        // A box without a link leaves this placeholder blank.
        if (v.linked.id != e_no_item) {
            printf_wuiwrite(3, v.linked.type, v.linked.id, 0, nullptr);
        }
    } else if (k == "link.onclick") {
        put_open_click(v.linked.type, v.linked.id);
    } else {
        return false;
    }
    return true;
}

// Rounds to a whole number without a percent sign: 74.6 prints as 75 and -5.0 as -5.
void put_percent(double v) {
    FCGX_FPrintF(cgx_request.out, "%.0f", v);
}

// Writes up to three parts in a fixed order: spaces that leave room for the icon, the number, then
// the text. An entry without an item id still shows its text, only the number is dropped.
void put_small(const T_wui_small_value& s) {
    if (s.has_icon) {
        FCGX_PutS("&nbsp;&nbsp;&nbsp;", cgx_request.out);
    }
    if (s.id != e_no_item) {
        printf_num(s.value, s.decimals);
    }
    FCGX_PutS(s.text, cgx_request.out); // markup the home screen builds, user texts escaped
}

// Keys of the measurement boxes that both kinds share.
bool measure_key(std::string_view k, const T_wui_box& v, const T_wui_item_record& r) {
    // Maps a placeholder to the name under which the box's own type and id are registered. Whole
    // keys are compared, so "item.text1.id" does not catch "item.text1.id.color".
    static constexpr struct {
        std::string_view key;
        const c8_t* name;
    } c_own_keys[] = {
        {"item.color.id", "color"},        {"item.pointer.id", "pointer"},
        {"item.text1.id", "text1"},        {"item.text2.id", "text2"},
        {"item.text1.id.color", "color1"}, {"item.text2.id.color", "color2"},
        {"item.text1.id.state", "state1"}, {"item.text2.id.state", "state2"},
    };
    for (const auto& o : c_own_keys) {
        if (o.key == k) {
            put_key(r.tid, r.iid, o.name);
            return true;
        }
    }
    // Splits keys such as "item.text2.value" into the index n = 1 and the rest ".value"; other
    // keys give n = -1. The size test must come first: it makes k[9] readable and keeps substr(10)
    // within the string, where a position past the end would throw.
    const int n =
        k.size() > 9 && k.substr(0, 9) == "item.text" && (k[9] == '1' || k[9] == '2') ? k[9] - '1' : -1;
    const std::string_view rest = n >= 0 ? k.substr(10) : std::string_view();
    if (k == "item.name") {
        put_text(v.name);
        FCGX_PutS(" ", cgx_request.out);
        put_text(v.unit);
    } else if (k == "item.value") {
        // Value, minimum and maximum share one decimals setting, so the three numbers of a gauge
        // are printed with the same precision.
        printf_num(v.value, v.decimals);
    } else if (k == "item.min") {
        printf_num(v.lower, v.decimals);
    } else if (k == "item.max") {
        printf_num(v.upper, v.decimals);
    } else if (k == "item.color") {
        FCGX_PutS(wui_css_color(v.text_colour), cgx_request.out);
    } else if (n >= 0 && rest == ".value") {
        put_small(v.small[n]);
    } else if (n >= 0 && rest == ".color") {
        FCGX_PutS(wui_css_color(v.small[n].text_colour), cgx_request.out);
    } else if (n >= 0 && rest == ".icon") {
        FCGX_PutS(wui_css_png(v.small[n].icon), cgx_request.out);
    } else if (n >= 0 && rest == ".state") {
        // The icon state is scaled in steps of 16, so state 3 prints 48.
        FCGX_FPrintF(cgx_request.out, "%d", 16 * v.small[n].icon_state);
    } else {
        return box_key(k, v, r);
    }
    return true;
}

} // namespace

// Null restores the default source, which keeps s_box callable at all times; fetch_box relies on
// that and does not test it.
void wui_box_set_link(err_code_t (*box)(s16_t, const T_Hmi_item*, T_wui_box*)) {
    s_box = box != nullptr ? box : wui_home_box_view;
}

int draw_item_box_measure(const c8_t* key, void* record) {
    static T_wui_box v;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        return start_box(v, record, "draw_item_box_measure", "item_box_measure", draw_item_box_measure);
    }
    const std::string_view k = key;
    if (k == "item.default") {
        // Without a setpoint the placeholder stays empty instead of showing a zero.
        if (v.setpoint_used) {
            printf_num(v.setpoint, v.decimals);
        }
    } else if (k == "item.pointer") {
        put_percent(wui_gauge_pointer(v.lower, v.upper, v.value));
    } else if (k == "item.marker") {
        // Without a setpoint the fixed value -5 is written and the limits are not consulted.
        put_percent(v.setpoint_used ? wui_gauge_marker(v.lower, v.upper, v.setpoint) : -5.0);
    } else if (k == "item.value.id") {
        // The value is keyed by the item it is measured from, whereas the colour, pointer and text
        // keys in measure_key use the box's own type and id.
        put_key(v.value_item.type, v.value_item.id, "value");
    } else {
        measure_key(k, v, r);
    }
    return 0;
}

int draw_item_box_o2(const c8_t* key, void* record) {
    static T_wui_box v;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        return start_box(v, record, "draw_item_box_o2", "item_box_o2", draw_item_box_o2);
    }
    const std::string_view k = key;
    if (k == "item.pointer") {
        // The share of min..max the graph value reaches; the middle for an empty range.
        const long long band = v.upper > v.lower ? static_cast<long long>(v.upper) - v.lower
                                                 : static_cast<long long>(v.lower) - v.upper;
        // The graph value is capped at the upper limit before the lower one is subtracted, and the
        // next step lifts a negative result to 0. With limits 100 and 300, a graph value of 250
        // gives 150 of 200, printed as 75; 400 gives 100 and 50 gives 0. Widening before the
        // subtraction keeps limits far apart from overflowing.
        long long reached =
            static_cast<long long>(v.graph_value < v.upper ? v.graph_value : v.upper) - v.lower;
        reached = reached < 0 ? 0 : reached;
        // The test for an empty range also prevents a division by zero, and calculating in double
        // keeps the fraction until put_percent rounds it.
        put_percent(band == 0 ? 50.0 : static_cast<double>(reached) * 100.0 / static_cast<double>(band));
    } else if (k == "item.value.id") {
        put_key(v.value_item.type, v.value_item.id, "value");
    } else if (k == "item.min.id") {
        // Minimum and maximum have items of their own here, so each limit gets its own key beside
        // the value.
        put_key(v.min_item.type, v.min_item.id, "value");
    } else if (k == "item.max.id") {
        put_key(v.max_item.type, v.max_item.id, "value");
    } else {
        measure_key(k, v, r);
    }
    return 0;
}

int draw_item_box_status_dos(const c8_t* key, void* record) {
    static T_wui_box v;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        return start_box(v, record, "draw_item_box_status_dos", "item_box_status-dos",
                         draw_item_box_status_dos);
    }
    const std::string_view k = key;
    if (k == "item.mode") {
        put_text(v.mode);
    } else if (k == "item.value") {
        // With dos_flag unset the placeholder is left blank.
        if (!v.dos_flag) {
        } else if (r.iid == e_box_dos_o2) {
            put_text(v.dos_type);
            // The rate is held in tenths for this box: 25 prints as 2.5. The other dosing boxes
            // print it as a whole number.
            FCGX_FPrintF(cgx_request.out, " %d.%d ", v.dos_rate / 10, v.dos_rate % 10);
            put_text(v.unit);
        } else {
            put_text(v.dos_type);
            // A negative rate means there is no number to show, so only the dosing type appears.
            if (v.dos_rate >= 0) {
                FCGX_FPrintF(cgx_request.out, " %d", v.dos_rate);
                put_text(v.unit);
            }
        }
    } else if (k == "item.level.icon") {
        FCGX_PutS(wui_css_png(v.level_icon), cgx_request.out);
    } else if (k == "item.state.icon") {
        FCGX_PutS(wui_css_png(v.dos_flag ? v.dos_icon : nullptr), cgx_request.out);
    } else if (k == "item.state.value") {
        // Icon states step by -30, so state 2 prints -60; the level icon below uses the same step.
        FCGX_FPrintF(cgx_request.out, "%d", -30 * v.dos_icon_state);
    } else if (k == "item.level.value") {
        FCGX_FPrintF(cgx_request.out, "%d", -30 * v.level_icon_state);
    } else if (k == "item.mode.id" || k == "item.mode.update") {
        put_key(r.tid, r.iid, "mode");
    } else if (k == "item.state.id" || (k == "item.state.update" && v.dos_flag)) {
        // The id key is written in every case, the update key only while dos_flag is set.
        // Otherwise the update key drops through to box_key, which does not know it, and the
        // placeholder stays empty. The value and level keys below follow the same pattern with
        // their own conditions.
        put_key(r.tid, r.iid, "state");
    } else if (k == "item.value.id" || (k == "item.value.update" && v.dos_flag)) {
        put_key(r.tid, r.iid, "value");
    } else if (k == "item.level.id" || (k == "item.level.update" && v.level_icon[0] != '\0')) {
        put_key(r.tid, r.iid, "level");
    } else {
        box_key(k, v, r);
    }
    return 0;
}

namespace {

struct T_box_size {
    s32_t type;
    int columns, rows;
};

// Grid size of the HTML and empty boxes by their type.
bool box_size(s32_t type, int* p_columns, int* p_rows) {
    // In the HTML and empty types the first digit counts double rows and the second columns, so
    // 2x1 is 1 column by 4 rows. The add-on type does not follow this and has a single row.
    static constexpr T_box_size c_sizes[] = {
        {e_item_type_html_box_1x1, 1, 2},    {e_item_type_html_box_1x2, 2, 2},
        {e_item_type_html_box_2x1, 1, 4},    {e_item_type_html_box_2x2, 2, 4},
        {e_item_type_empty_box_1x1, 1, 2},   {e_item_type_empty_box_1x2, 2, 2},
        {e_item_type_empty_box_2x1, 1, 4},   {e_item_type_empty_box_2x2, 2, 4},
        {e_item_type_empty_box_addon, 2, 1},
    };
    for (const auto& s : c_sizes) {
        if (s.type == type) {
            *p_columns = s.columns;
            *p_rows = s.rows;
            return true;
        }
    }
    return false; // an unknown type keeps the last size
}

} // namespace

int draw_item_box_html(const c8_t* key, void* record) {
    static T_wui_box v;
    // The starting values give a usable size even if the first box drawn has an unknown type.
    static int columns = 1, rows = 2;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        box_size(r.tid, &columns, &rows);
        if (!fetch_box(v, record, "draw_item_box_html")) {
            return 0;
        }
        // A blank box (no text, no link) is a filler of the layout, which places one box in
        // several slots: drawn as an empty box of its size it names no key, so the page's ids
        // stay unique, and its text, the table's, never changes.
        if (v.html[0] == '\0' && v.linked.id == e_no_item) {
            // The null key starts the other function's own first phase, which works out the size
            // again from the same record, as the two functions do not share their size variables.
            return draw_item_box_empty(nullptr, record);
        }
        return parse_template("item_box_html", draw_item_box_html, record);
    }
    const std::string_view k = key;
    if (k == "item.value") {
        FCGX_PutS(v.html, cgx_request.out); // generated markup
    } else if (k == "item.value.id") {
        put_key(r.tid, r.iid, "value");
    } else if (k == "item.size") {
        FCGX_PutS(wui_css_size4x12(columns, rows), cgx_request.out);
    } else {
        box_key(k, v, r);
    }
    return 0;
}

// Nothing is fetched for this box, so it cannot end in an error row. Only size and border are
// answered; link keys write nothing.
int draw_item_box_empty(const c8_t* key, void* record) {
    static int columns = 1, rows = 2;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        box_size(r.tid, &columns, &rows);
        return parse_template("item_box_empty", draw_item_box_empty, record);
    }
    const std::string_view k = key;
    if (k == "item.size") {
        FCGX_PutS(wui_css_size4x12(columns, rows), cgx_request.out);
    } else if (k == "item.border" && !r.pid) {
        FCGX_PutS(wui_css_border(), cgx_request.out);
    }
    return 0;
}

int draw_item_box_addon_switch(const c8_t* key, void* record) {
    static T_wui_box v;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        return start_box(v, record, "draw_item_box_addon_switch", "item_box_addon_switch",
                         draw_item_box_addon_switch);
    }
    static constexpr struct {
        std::string_view id, update;
        const c8_t* name;
    } c_keys[] = {
        {"item.value.id", "item.value.update", "value"},
        {"item.opmode.id", "item.opmode.update", "opmode"},
        {"item.status.id", "item.status.update", "status"},
    };
    const std::string_view k = key;
    for (const auto& c : c_keys) {
        // An update key is written only for a box with a non-zero update cycle, while the id key
        // does not depend on it.
        if (k == c.id || (k == c.update && v.update_cycle_in_ms != 0)) {
            put_key(r.tid, r.iid, c.name);
            return 0;
        }
    }
    if (k == "item.value") {
        FCGX_PutS(v.name, cgx_request.out); // the label as the home screen marks it up
    } else if (k == "item.icon.opmode") {
        FCGX_PutS(wui_css_png(v.mode_icon), cgx_request.out);
    } else if (k == "item.icon.status") {
        FCGX_PutS(wui_css_png(v.status_icon), cgx_request.out);
    } else if (k == "item.opmode.value") {
        FCGX_FPrintF(cgx_request.out, "%d", -30 * v.mode_icon_state);
    } else if (k == "item.status.value") {
        FCGX_FPrintF(cgx_request.out, "%d", -30 * v.status_icon_state);
    } else {
        box_key(k, v, r);
    }
    return 0;
}

int draw_item_box_addon_value(const c8_t* key, void* record) {
    static T_wui_box v;
    const T_wui_item_record& r = rec(record);
    if (key == nullptr) {
        return start_box(v, record, "draw_item_box_addon_value", "item_box_addon_value",
                         draw_item_box_addon_value);
    }
    const std::string_view k = key;
    // A cycle of zero leaves the update placeholders of value and colour empty; their id keys are
    // still written.
    const bool polled = v.update_cycle_in_ms != 0;
    if (k == "item.name") {
        put_text(v.name);
    } else if (k == "item.value") {
        printf_num(v.value, v.decimals);
    } else if (k == "item.color") {
        FCGX_PutS(wui_css_color(v.text_colour), cgx_request.out);
    } else if (k == "item.value.id" || (k == "item.value.update" && polled)) {
        // The value key names the item behind the value, but the colour key below names the box
        // itself.
        put_key(v.value_item.type, v.value_item.id, "value");
    } else if (k == "item.color.id" || (k == "item.color.update" && polled)) {
        put_key(r.tid, r.iid, "color");
    } else {
        box_key(k, v, r);
    }
    return 0;
}
