// Item rows and the option and icon elements.
//
// Every row fetches its item's descriptor into a buffer of its own when it starts its
// template. A descriptor that cannot be read draws an error row in its place, so a row never
// shows what the buffer held for another item. Names and values that a user or a peer can
// set go out escaped; hidden texts and codes only as their masks.
#include <cstdio>
#include <cstring>

#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Text_Input_if.h"
#include "wui_item_keys.h"

namespace {

// N comes from the target array, so a longer text is cut to N - 1 characters and still terminated.
// A plain pointer as target does not compile, which keeps the size right.
template <size_t N> void copy(c8_t (&to)[N], const c8_t* from) {
    std::snprintf(to, N, "%s", from);
}

// The masks have a fixed length, so the page does not show how long the hidden text or code is.
constexpr const c8_t* c_text_mask = "********";
constexpr const c8_t* c_code_mask = "******";

// The record comes as an untyped pointer and the cast is unchecked: a row renderer must be started
// with a T_wui_item_record.
const T_wui_item_record& rec(void* record) {
    return *static_cast<const T_wui_item_record*>(record);
}

// Parameters and the other classes have a row template each.
template <typename D> const c8_t* text_template(const D& d) {
    // Text, address, time and date rows all use these two templates; their renderers differ in
    // what they write for "item.value".
    return d.this_.class_ == e_param_class_parameter ? "item_p_text" : "item_v_text";
}
const c8_t* num_template(const T_Hmi_Num_descriptor& d) {
    return d.this_.class_ == e_param_class_parameter ? "item_p_num" : "item_v_num";
}
// The descriptor is not looked at. The parameter is there because start_row takes a template_of
// function of this form, as it does for the rows that choose by class.
template <typename D> const c8_t* code_template(const D&) {
    return "item_p_code";
}
template <typename D> const c8_t* phone_template(const D&) {
    return "item_p_phone";
}
template <typename D> const c8_t* textline_template(const D&) {
    return "item_textline";
}

// Two digits each, so 7:05:09 gives "07:05:09". Without seconds they are dropped, not rounded:
// "07:05".
void put_time(const clock_time_t& t, boolean_t seconds) {
    if (seconds) {
        FCGX_FPrintF(cgx_request.out, "%02d:%02d:%02d", t.h, t.min, t.s);
    } else {
        FCGX_FPrintF(cgx_request.out, "%02d:%02d", t.h, t.min);
    }
}

// Day, month, year with leading zeros, "03.02.2024", the same order and shape that set_date in
// wui_json.cpp accepts.
void put_date(const date_t& d) {
    FCGX_FPrintF(cgx_request.out, "%02d.%02d.%04d", d.d, d.m, d.y);
}

// Index of the lowest set bit among the first count bits; count when none is set.
int lowest_bit(b32_t bits, int count) {
    // The limit of 32 holds whatever count says, since shifting a 32-bit value by its full width
    // is undefined. Example: bits 12 (binary 1100) with count 5 fails at 0 and 1 and returns 2.
    for (int i = 0; i < count && i < 32; i++) {
        if ((bits >> i) & 1u) {
            return i;
        }
    }
    // One past the last valid index stands for "nothing selected". Bits 8 with count 3 end here
    // too, as bit 3 is not among the first three. Callers have to be ready for this value.
    return count;
}

} // namespace

namespace wui_keys {

// The keyboard of the text input in the session's language.
err_code_t text_layouts(s16_t session, T_wui_text_layouts* v) {
    // The descriptor is local, so its strings are copied into the caller's arrays. On failure v is
    // left as the caller had it.
    T_Hmi_Text_Input_descriptor d{};
    const err_code_t rc = Hmi_Text_Input_get_descriptor(session, &d);
    if (rc != e_err_ok) {
        return rc;
    }
    copy(v->layout1, d.standard_layout);
    copy(v->layout1_shift, d.shift_layout);
    copy(v->layout2, d.alt_layout);
    copy(v->layout2_shift, d.alt_shift_layout);
    copy(v->alt, d.alt_key_text);
    return e_err_ok;
}

// Event index (0 the newest) as the event log lists it.
err_code_t event_rows(s32_t index, T_wui_event_rows* v) {
    // This check has to come before the cast to 16 bits: an index of 70000 would otherwise wrap to
    // 4464 and fetch another event. A refused index leaves v untouched.
    if (index < 0 || index > INT16_MAX) {
        return e_err_range;
    }
    T_Hmi_Eventlog_Menu_event e{};
    const err_code_t rc = Hmi_Eventlog_Menu_get_event(static_cast<s16_t>(index), &e);
    if (rc != e_err_ok) {
        return rc;
    }
    copy(v->row1, e.row1);
    copy(v->row2, e.row2);
    copy(v->icon, e.icon_file);
    return e_err_ok;
}

// For tid 12, iid 345 and name "value" this writes "12.345.value". The poll in wui_json.cpp builds
// its reply keys with the same format, so a change to one needs the same change in the other.
void put_key(s32_t tid, s32_t iid, const c8_t* name) {
    FCGX_FPrintF(cgx_request.out, "%d.%d.%s", tid, iid, name);
}

// The text begins with a space so that a template can place it directly behind the tag name or
// another attribute.
void put_open_click(s32_t tid, s32_t iid) {
    if (iid == e_no_item) {
        return;
    }
    FCGX_PutS(" onclick=\"wui(", cgx_request.out);
    // This writes only the arguments of the call. The attribute around them is delimited by double
    // quotes, so the arguments must not contain any.
    printf_wuiwrite(3, tid, iid, 0, nullptr);
    FCGX_PutS(")\"", cgx_request.out);
}

// The renderer's name goes out unescaped, so it has to be a literal from the code, not text that a
// user can set.
void put_error_row(const c8_t* renderer) {
    FCGX_FPrintF(cgx_request.out, "<div class=\"row error\">Error (%s)</div>\n", renderer);
}

// True means the key is dealt with, even if nothing was written for it. Callers ask this function
// first and look at their own keys only on false, so a row that wants to suppress a shared key
// must catch it before the call.
bool row_key(std::string_view k, const T_wui_item_record& item, s32_t input_tid, const c8_t* name,
             u32_t update_cycle_ms) {
    if (k == "link.help") {
        printf_wuiwrite(3, e_item_type_help_menu, item.iid, 0, nullptr);
    } else if (k == "link.input") {
        if (input_tid > 0) {
            printf_wuiwrite(3, input_tid, item.iid, 0, nullptr);
        }
    } else if (k == "item.name") {
        put_text(name);
    } else if (k == "item.value.id") {
        put_key(item.tid, item.iid, "value");
    } else if (k == "item.value.update") {
        // With a period of 0 the key stays empty and the page gets nothing to poll. Rows pass 0 to
        // switch this off, but "item.value.id" above is written regardless of the period.
        if (update_cycle_ms != 0) {
            put_key(item.tid, item.iid, "value");
        }
    } else {
        return false;
    }
    return true;
}

bool input_key(std::string_view k) {
    // The template key on the left is looked up by a linear search and its label is printed. A new
    // label key needs only a new line here.
    static constexpr struct {
        std::string_view key;
        T_Hmi_item_id label;
    } c_labels[] = {
        {"text.setting", e_label_current_value},
        {"text.default", e_label_default},
        {"text.min", e_label_min_value},
        {"text.max", e_label_max_value},
        {"text.abort", e_label_cancel},
        {"text.ok", e_label_ok},
        {"text.hour", e_label_hour},
        {"text.minute", e_label_minute},
        {"text.second", e_label_second},
        {"text.day", e_label_day},
        {"text.month", e_label_month},
        {"text.year", e_label_year},
        {"text.mask.time_hms", e_label_mask_time_hms},
        {"text.mask.time_hm", e_label_mask_time_hm},
        {"text.mask.date", e_label_mask_date},
        {"text.mask.code", e_label_mask_code},
        {"text.mask.phone", e_label_mask_phone},
        {"text.show_value", e_label_show_value},
    };
    if (k == "link.abort") {
        // "abort" is a command word: command() in wui_json.cpp ends a running menu sequence and
        // sends the client back a page.
        printf_wuiwrite(2, e_item_type_menu_function, 0, 0, "abort");
        return true;
    }
    for (const auto& l : c_labels) {
        if (l.key == k) {
            printf_label(l.label);
            return true;
        }
    }
    return false;
}

} // namespace wui_keys

using namespace wui_keys;

// ---- Rows ----------------------------------------------------------------------------------

int draw_item_num(const c8_t* key, void* record) {
    // Static because each key of the template arrives in a separate call: the start call (key
    // null) fills the descriptor and the later calls read it. The next number row overwrites it,
    // so one row must be finished before another begins. The other row renderers work the same
    // way.
    static T_Hmi_Num_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Num_get_descriptor, record, "draw_item_num", num_template, draw_item_num);
    }
    const std::string_view k = key;
    // The empty branch is for keys that row_key has already answered; only the others go on to the
    // comparisons below.
    if (row_key(k, item, e_item_type_num_input, d.name, d.update_cycle_in_ms)) {
    } else if (k == "item.value") {
        printf_num(d.value, d.decimals);
    } else if (k == "item.unit") {
        put_text(d.unit_name);
    }
    // A key that no branch knows writes nothing and is not an error, so its place in the template
    // stays empty.
    return 0;
}

namespace {

// The two belong together: a set bit n in d.value selects type.option[n].
struct T_enum_view {
    T_Hmi_Enum_descriptor d;
    T_Hmi_Enum_type_descriptor type;
};

// Fetches an enumeration and its options; false when either cannot be read.
bool fetch_enum(s16_t session, T_Hmi_item_id id, T_enum_view* v) {
    *v = {};
    // The order matters: the second call needs the type that the first one filled in, and it is
    // skipped when the first fails.
    if (Hmi_Enum_get_descriptor(session, id, &v->d) != e_err_ok ||
        Hmi_Enum_get_type_descriptor(id, v->d.type, &v->type) != e_err_ok) {
        return false;
    }
    // The value has one bit per option and 32 bits in all, so option 33 and beyond could not be
    // selected. A type that reports 40 options is treated as having 32.
    if (v->type.no_of_options > 32) {
        v->type.no_of_options = 32;
    }
    return true;
}

// An index outside the options passes a null icon on instead of reading past the list. This is the
// path for an enumeration with no bit set, where lowest_bit returns the option count.
const c8_t* option_icon(const T_enum_view& v, int index) {
    return wui_css_png(index >= 0 && index < v.type.no_of_options ? v.type.option[index].icon : nullptr);
}

} // namespace

// This does not go through start_row because it needs two descriptors, a session for the lookup
// and a template name that depends on the number of options.
int draw_item_enum(const c8_t* key, void* record) {
    static T_enum_view v;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        // The session is taken from the global wui_draw_item_enum_sid, not from the record, so
        // that variable must be set before the row is drawn.
        if (!fetch_enum(static_cast<s16_t>(wui_draw_item_enum_sid), static_cast<T_Hmi_item_id>(item.iid),
                        &v)) {
            put_error_row("draw_item_enum");
            return 0;
        }
        c8_t name[16] = "";
        if (item.tid == e_item_type_enum_button_set) {
            // Button sets have templates for one to five options: three options use "item_3_enum".
            // With any other count no template runs and the row is left out, without an error row.
            if (v.type.no_of_options < 1 || v.type.no_of_options > 5) {
                return 0;
            }
            std::snprintf(name, sizeof name, "item_%d_enum", v.type.no_of_options);
        } else if (v.d.this_.class_ == e_param_class_parameter) {
            std::snprintf(name, sizeof name, "item_p_enum");
        } else if (v.d.this_.class_ == e_param_class_variable) {
            std::snprintf(name, sizeof name, "item_v_enum");
        } else {
            // Other classes have no enumeration template, so nothing is drawn for them.
            return 0;
        }
        return parse_template(name, draw_item_enum, record);
    }
    const std::string_view k = key;
    const int count = v.type.no_of_options;
    if (k == "item.value.update") {
        return 0; // the page polls an enumeration by its name and icon keys
    }
    if (row_key(k, item, e_item_type_enum_input, v.d.name, 0)) {
    } else if (k == "item.value.name") {
        put_text(v.d.value_name);
    } else if (k == "item.index") {
        FCGX_FPrintF(cgx_request.out, "%d", item.iid);
    } else if (k == "item.icon") {
        // The icon of the lowest selected option: value 4 with three options gives index 2, the
        // third option.
        FCGX_PutS(option_icon(v, lowest_bit(v.d.value, count)), cgx_request.out);
    } else if (k.size() == 10 && k.substr(0, 9) == "item.icon" && k[9] >= '0' && k[9] <= '4') {
        // "item.icon0" to "item.icon4" name an option directly, selected or not, which covers the
        // five buttons of the largest set. The length test comes first so that k[9] exists when it
        // is read.
        FCGX_PutS(option_icon(v, k[9] - '0'), cgx_request.out);
    } else if (k == "item.value") {
        // The raw bit field in decimal, not an option number: with only the third option selected
        // this is 4. The setters in wui_json.cpp read the value back in the same form.
        FCGX_FPrintF(cgx_request.out, "%u", static_cast<unsigned>(v.d.value));
    } else if (k == "item.option.count") {
        FCGX_FPrintF(cgx_request.out, "%d", count);
    } else if (k == "item.name.id" || (k == "item.name.update" && v.d.update_cycle_in_ms != 0)) {
        // The id is written for every enumeration, the update key only for one with an update
        // period. The poll's get_enum answers "name" with the value's name, not with the item's.
        put_key(item.tid, item.iid, "name");
    } else if (k == "item.icon.id" || (k == "item.icon.update" && v.d.update_cycle_in_ms != 0)) {
        put_key(item.tid, item.iid, "icon");
    }
    return 0;
}

int draw_item_text(const c8_t* key, void* record) {
    static T_Hmi_Text_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Text_get_descriptor, record, "draw_item_text", text_template, draw_item_text);
    }
    const std::string_view k = key;
    if (row_key(k, item, e_item_type_text_input, d.name, d.update_cycle_in_ms)) {
    } else if (k == "item.value") {
        // get_text in wui_json.cpp hides the value too and has its own copy of the mask. Both must
        // stay alike, or a poll would replace what was drawn here.
        put_text(d.hide_value ? c_text_mask : d.value);
    }
    return 0;
}

int draw_item_ip(const c8_t* key, void* record) {
    // An address is read through the text descriptor and drawn with the text templates. What sets
    // this row apart is its input page and that it has no update key.
    static T_Hmi_Text_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Text_get_descriptor, record, "draw_item_ip", text_template, draw_item_ip);
    }
    const std::string_view k = key;
    if (k == "item.value.update") {
        return 0; // addresses are not polled
    }
    if (row_key(k, item, e_item_type_ipv4_input, d.name, 0)) {
    } else if (k == "item.value") {
        put_text(d.hide_value ? c_text_mask : d.value);
    }
    return 0;
}

int draw_item_time(const c8_t* key, void* record) {
    static T_Hmi_Time_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Time_get_descriptor, record, "draw_item_time", text_template, draw_item_time);
    }
    const std::string_view k = key;
    if (row_key(k, item, e_item_type_time_input, d.name, d.update_cycle_in_ms)) {
    } else if (k == "item.value") {
        // use_seconds also decides the shape in get_time of wui_json.cpp, so a polled value has
        // the same form as the one drawn here.
        put_time(d.value, d.use_seconds);
    }
    return 0;
}

int draw_item_date(const c8_t* key, void* record) {
    static T_Hmi_Date_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Date_get_descriptor, record, "draw_item_date", text_template, draw_item_date);
    }
    const std::string_view k = key;
    if (row_key(k, item, e_item_type_date_input, d.name, d.update_cycle_in_ms)) {
    } else if (k == "item.value") {
        // get_date in wui_json.cpp sends the polled value in this same format.
        put_date(d.value);
    }
    return 0;
}

int draw_item_code(const c8_t* key, void* record) {
    static T_Hmi_Code_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Code_get_descriptor, record, "draw_item_code", code_template, draw_item_code);
    }
    const std::string_view k = key;
    // This must come before row_key: a period of 0 suppresses only the update key, and row_key
    // would still write "item.value.id".
    if (k == "item.value.id" || k == "item.value.update") {
        return 0; // a code is never polled
    }
    if (row_key(k, item, e_item_type_code_input, d.name, 0)) {
    } else if (k == "item.value") {
        // Whether the code is masked is decided by the item's own hide flag; a code without it is
        // shown in full, escaped.
        put_text(d.hide ? c_code_mask : d.value);
    }
    return 0;
}

int draw_item_phone(const c8_t* key, void* record) {
    static T_Hmi_Phone_No_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Phone_No_get_descriptor, record, "draw_item_phone", phone_template,
                         draw_item_phone);
    }
    const std::string_view k = key;
    // As with codes, both keys are caught before row_key. getter_of in wui_json.cpp has no getter
    // for phone numbers, so a poll for one would bring no value.
    if (k == "item.value.id" || k == "item.value.update") {
        return 0;
    }
    if (row_key(k, item, e_item_type_phone_no_input, d.name, 0)) {
    } else if (k == "item.value") {
        put_text(d.value);
    }
    return 0;
}

int draw_item_textline(const c8_t* key, void* record) {
    // A text line has neither a name nor a help or input link here, so it answers its three keys
    // itself and does not call row_key.
    static T_Hmi_Textline_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return start_row(d, Hmi_Textline_get_descriptor, record, "draw_item_textline", textline_template,
                         draw_item_textline);
    }
    const std::string_view k = key;
    if (k == "item.value") {
        put_text(d.text);
    } else if (k == "item.value.id" || k == "item.value.update") {
        // No update period is checked, so every text line offers its key for polling.
        put_key(item.tid, item.iid, "value");
    }
    return 0;
}

int draw_item_message(const c8_t* key, void* record) {
    static T_Hmi_Message_descriptor d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        // Clearing first matters twice: the name test below must not see the previous row's name,
        // and function_available must not keep its old value if the call fails.
        d = {};
        // A row whose button has no caption still has its name: drawn as a plain link.
        if (Hmi_Message_get_descriptor(static_cast<T_Hmi_item_id>(item.iid), &d) != e_err_ok &&
            d.name[0] == '\0') {
            put_error_row("draw_item_message");
            return 0;
        }
        return parse_template(d.function_available ? "item_message" : "item_link", draw_item_message, record);
    }
    const std::string_view k = key;
    if (k == "link.help" || k == "link.page") {
        // Both links open the help page of the item; "link.page" is the one that makes sense for a
        // row drawn as a plain link.
        printf_wuiwrite(3, e_item_type_help_menu, item.iid, 0, nullptr);
    } else if (k == "item.name") {
        put_text(d.name);
    } else if (k == "item.value") {
        // The done text replaces the caption only when the function is inactive and such a text
        // exists. An inactive function without one keeps its caption.
        put_text(!d.function_active && d.done_name[0] != '\0' ? d.done_name : d.function_name);
    } else if (k == "item.caption") {
        put_text(d.function_name);
    } else if (k == "item.done") {
        put_text(d.done_name);
    } else if (k == "item.value.id" || k == "item.value.update") {
        // The key uses the message type rather than item.tid, so the poll reaches get_message.
        // That getter returns "1" or "0" for the active state, as "item.active" does, and not the
        // caption.
        put_key(e_item_type_message, item.iid, "value");
    } else if (k == "item.event") {
        // Drawing the button grants nothing: set_message in wui_json.cpp checks the login, the
        // access and the function's level again on each press.
        printf_wuiwrite(2, e_item_type_message, item.iid, 0, "click");
    } else if (k == "item.active") {
        FCGX_PutS(d.function_active ? "1" : "0", cgx_request.out);
    }
    return 0;
}

// The row joins three descriptors: the operating mode item names two enumerations, one supplying
// the name and value shown, the other the state of the status button.
int draw_item_opmode(const c8_t* key, void* record) {
    static T_Hmi_Opmode_descriptor d;
    static T_Hmi_Enum_descriptor mode;
    static T_Hmi_Enum_descriptor status;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        d = {};
        mode = {};
        status = {};
        // The ids for the second and third call come from the first, so this order is required. If
        // one of the three fails, the error row replaces the whole row.
        if (Hmi_Opmode_get_descriptor(static_cast<T_Hmi_item_id>(item.iid), &d) != e_err_ok ||
            Hmi_Enum_get_descriptor(0, d.enum_item.id, &mode) != e_err_ok ||
            Hmi_Enum_get_descriptor(0, d.status_button_enum_item.id, &status) != e_err_ok) {
            put_error_row("draw_item_opmode");
            return 0;
        }
        return parse_template("item_opmode", draw_item_opmode, record);
    }
    const std::string_view k = key;
    if (k == "link.help") {
        // The links below use the id of the mode's enumeration, not the row's own id, since that
        // is the item to be explained or changed.
        printf_wuiwrite(3, e_item_type_help_menu, d.enum_item.id, 0, nullptr);
    } else if (k == "link.input") {
        printf_wuiwrite(3, e_item_type_enum_input, d.enum_item.id, 0, nullptr);
    } else if (k == "write.value.opmode") {
        printf_wuiwrite(1, d.status_button_enum_item.type, d.status_button_enum_item.id, 0, "1");
    } else if (k == "item.name") {
        put_text(mode.name);
    } else if (k == "item.value") {
        put_text(mode.value_name);
    } else if (k == "item.opmode.iconpos") {
        // Each state moves the picture by 60: lowest bit 2 gives "-120", and with none of the 25
        // bits set the result is "-1500". get_enum in wui_json.cpp computes the polled "opmode"
        // value with the same step.
        FCGX_FPrintF(cgx_request.out, "-%u", 60u * static_cast<unsigned>(lowest_bit(status.value, 25)));
    } else if (k == "item.opmode.icon") {
        FCGX_PutS(wui_css_png(d.status_button_icon), cgx_request.out);
    } else if (k == "item.enum.id") {
        put_key(d.enum_item.type, d.enum_item.id, "enum");
    } else if (k == "item.opmode.id") {
        put_key(d.status_button_enum_item.type, d.status_button_enum_item.id, "opmode");
    }
    return 0;
}

namespace {

// Upload and download rows: the function's name and the action of its kind.
int draw_transfer(const c8_t* key, void* record, int kind, const c8_t* name, T_wui_renderer self) {
    // Shared by both transfer rows. No descriptor is fetched at the start, so these rows have no
    // error row; a name that cannot be read just leaves its place empty.
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        return parse_template(name, self, record);
    }
    const std::string_view k = key;
    if (k == "item.name") {
        string_100_t text = "";
        if (wui_function_name(static_cast<T_Hmi_item_id>(item.iid), text) == e_err_ok) {
            put_text(text);
        }
    } else if (k == "write.value.id") {
        printf_wuiwrite(kind, item.tid, item.iid, 0, nullptr);
    } else if (k == "sid" && kind == 5 && item.session >= 0 && item.session < CGI_SESSION_MAX) {
        // Only upload rows (kind 5) write the session id. The range is tested first because the
        // session number indexes the cgi_session array.
        put_text(cgi_session[item.session].sid);
    }
    return 0;
}

} // namespace

// A renderer takes just a key and a record, so the kind and template are fixed here. The function
// passes itself on so that the template's keys come back through it.
int draw_item_upload(const c8_t* key, void* record) {
    return draw_transfer(key, record, 5, "item_upload", draw_item_upload);
}

int draw_item_download(const c8_t* key, void* record) {
    return draw_transfer(key, record, 4, "item_download", draw_item_download);
}

int draw_item_eventlog(const c8_t* key, void* record) {
    static T_wui_event_rows d;
    const T_wui_item_record& item = rec(record);
    if (key == nullptr) {
        d = {};
        // For this row iid is a position in the log, 0 being the newest event, and not an item id.
        // event_rows refuses one that is out of range, which leads to the error row.
        if (event_rows(item.iid, &d) != e_err_ok) {
            put_error_row("draw_item_eventlog");
            return 0;
        }
        return parse_template("item_eventlog", draw_item_eventlog, record);
    }
    const std::string_view k = key;
    if (k == "item.row1") {
        FCGX_PutS(d.row1, cgx_request.out); // generated markup, user texts escaped by its builder
    } else if (k == "item.row2") {
        FCGX_PutS(d.row2, cgx_request.out);
    } else if (k == "item.icon") {
        FCGX_PutS(wui_css_png(d.icon), cgx_request.out);
    }
    return 0;
}

// ---- Elements -------------------------------------------------------------------------------

int wui_option_size_code(int options) {
    // The code is the number of options that fit side by side in a width of 800. Up to 12 options
    // give 2, 13 to 20 give 4, 21 to 25 give 5, and more give 10.
    return options <= 12 ? 2 : options <= 20 ? 4 : options <= 25 ? 5 : 10;
}

int draw_element_option(const c8_t* key, void* record) {
    // Set by the start call and read when "item.size" comes. size_code must be one of the four
    // codes below; another one leaves the width of the option drawn before.
    static int width = 400;
    const auto* o = static_cast<const T_wui_option*>(record);
    if (key == nullptr) {
        // Each width is 800 divided by the code, for example 800 / 5 = 160. A new code in
        // wui_option_size_code needs an entry here.
        static constexpr struct { int code, width; } c_widths[] = {{2, 400}, {4, 200}, {5, 160}, {10, 80}};
        for (const auto& w : c_widths) {
            if (w.code == o->size_code) {
                width = w.width;
            }
        }
        return parse_template("element_option", draw_element_option, record);
    }
    const std::string_view k = key;
    if (k == "item.name") {
        put_text(o->name);
    } else if (k == "item.icon") {
        FCGX_PutS(wui_css_png(o->icon), cgx_request.out);
    } else if (k == "item.size") {
        FCGX_PutS(wui_css_size800x8(width, 1), cgx_request.out);
    } else if (k == "item.index") {
        FCGX_FPrintF(cgx_request.out, "%d", o->index);
    }
    return 0;
}

int draw_element_icon(const c8_t* key, void* record) {
    // All that an icon shows comes from its record, so no state is kept between the calls and the
    // record must stay valid until the template is done.
    const auto* icon = static_cast<const T_wui_icon*>(record);
    if (key == nullptr) {
        return parse_template("element_icon-image", draw_element_icon, record);
    }
    const std::string_view k = key;
    if (k == "link.page" || k == "link.onclick") {
        // link.onclick: the whole click attribute, none for a blank place of the grid.
        const bool attribute = k == "link.onclick";
        if (icon->id == e_no_item) {
            return 0;
        }
        if (attribute) {
            // "link.page" writes just the arguments, for a template that has its own attribute;
            // "link.onclick" adds the attribute around the same arguments.
            FCGX_PutS(" onclick=\"wui(", cgx_request.out);
        }
        // A function icon sends the command word "function" with its id, and call_function in
        // wui_json.cpp runs it for the page the session is on. Icons of other types open page 0 of
        // their item.
        if (icon->type == e_item_type_menu_function) {
            printf_wuiwrite(2, e_item_type_menu_function, icon->id, 0, "function");
        } else {
            printf_wuiwrite(3, icon->type, icon->id, 0, nullptr);
        }
        if (attribute) {
            FCGX_PutS(")\"", cgx_request.out);
        }
    } else if (k == "item.name") {
        put_text(icon->text);
    } else if (k == "item.icon") {
        put_text(wui_css_png(icon->file));
    } else if (k == "page.icons") {
        c8_t style[sizeof(string_100_t)] = "";
        // The style is not part of the record: it is fetched anew for each icon that asks for it.
        Hmi_get_icon_style(style);
        put_text(style);
    }
    return 0;
}
