// Input pages: one page per value kind on which the user sets one item. The page names the
// item's value by its own kind (34.<id>.value for a number) so the page sets it directly.
// Hidden texts and codes start empty: the stored secret never reaches the client.
#include <cstdio>
#include <cstring>

#include "Hmi_Log_if.h"
#include "Hmi_Tscalib_if.h"
#include "wui_item_keys.h"

using namespace wui_keys;

namespace {

// Holds only while record is the cgi_request, as in the opening call with a null key; the pages
// use it nowhere else.
T_Hmi_item_id page_iid(void* record) {
    return static_cast<T_Hmi_item_id>(static_cast<const cgi_request*>(record)->iid);
}

s16_t page_session(void* record) {
    return static_cast<s16_t>(static_cast<const cgi_request*>(record)->session);
}

// Keys every input page writes from its descriptor: item.name and item.value.id.
bool item_key(std::string_view k, const T_Hmi_item& self, const c8_t* name) {
    if (k == "item.name") {
        put_text(name);
    } else if (k == "item.value.id") {
        put_key(self.type, self.id, "value");
    } else {
        return input_key(k);
    }
    return true;
}

void put_int(long value) {
    FCGX_FPrintF(cgx_request.out, "%ld", value);
}

} // namespace

// Works in two steps, like the other pages here. A null key opens the page: the descriptor is
// loaded and the template started with this same function as its callback. Each later call names
// one key and writes its text from the static descriptor, so the opening call has to come first.
int draw_input_num(const c8_t* key, void* record) {
    static T_Hmi_Num_descriptor d;
    if (key == nullptr) {
        return start_input(d, Hmi_Num_get_descriptor, record, "page_input_num", draw_input_num);
    }
    const std::string_view k = key;
    // Member pointers tie each key to its field, so all five numbers are printed with the same
    // decimals. A new s16_t value needs only a row here.
    static constexpr struct {
        std::string_view key;
        s16_t T_Hmi_Num_descriptor::*value;
    } c_values[] = {
        {"item.value", &T_Hmi_Num_descriptor::value},
        {"item.value.step", &T_Hmi_Num_descriptor::step},
        {"item.value.default", &T_Hmi_Num_descriptor::default_value},
        {"item.value.min", &T_Hmi_Num_descriptor::min},
        {"item.value.max", &T_Hmi_Num_descriptor::max},
    };
    for (const auto& v : c_values) {
        if (v.key == k) {
            printf_num(d.*v.value, d.decimals);
            return 0;
        }
    }
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.unit") {
        put_text(d.unit_name);
    } else if (k == "item.value.fdigit") {
        put_int(d.decimals);
    } else if (k == "item.value.idigit") {
        // Derived from the range and not from the present value, so the digit count stays the same
        // whatever is set.
        put_int(get_integral_digits(d.min, d.max, d.decimals));
    }
    // A key that nobody knows writes nothing and is no error.
    return 0;
}

namespace {

// Kept in one struct so that one assignment clears both and an old option list cannot stay beside
// a new item.
struct T_enum_page {
    T_Hmi_Enum_descriptor d;
    T_Hmi_Enum_type_descriptor type;
};

// Draws every option, also those missing from enable_mask, which the page gets separately under
// item.option.mask.
void put_options(const T_enum_page& p) {
    const int count = p.type.no_of_options;
    for (int i = 0; i < count; i++) {
        T_wui_option o{};
        std::snprintf(o.name, sizeof o.name, "%s", p.type.option[i].name);
        std::snprintf(o.icon, sizeof o.icon, "%s", p.type.option[i].icon);
        // The size depends on the whole count, so all options of a page get the same one.
        o.size_code = wui_option_size_code(count);
        // The place in the list is also the option's bit number in default_value.
        o.index = i;
        draw_element_option(nullptr, &o);
    }
}

// Lists of 11 or 12 options show no default.
bool shows_default(int count) {
    return count != 11 && count != 12;
}

} // namespace

int draw_input_enum(const c8_t* key, void* record) {
    static T_enum_page p;
    if (key == nullptr) {
        p = {};
        const T_Hmi_item_id id = page_iid(record);
        // The order matters: the second call needs the type that the first one puts into p.d. If
        // either fails, the nonzero return makes wui_handle_html show the pop-up or its plain
        // fragment.
        if (Hmi_Enum_get_descriptor(page_session(record), id, &p.d) != e_err_ok ||
            Hmi_Enum_get_type_descriptor(id, p.d.type, &p.type) != e_err_ok) {
            return 1;
        }
        // Capped once on opening, so every later loop over the options stays within 32 and the
        // shift of default_value never exceeds 31.
        if (p.type.no_of_options > 32) {
            p.type.no_of_options = 32;
        }
        const int count = p.type.no_of_options;
        // The template follows the item type and the count: an enum_1 with 10 options gets
        // page_input_enum-1, with 12 the variant without default. An enum_x has one template for
        // all counts, and any other type ends in an error.
        const c8_t* name = p.d.this_.type == e_item_type_enum_1
                               ? (shows_default(count) ? "page_input_enum-1" : "page_input_enum-1_no_default")
                           : p.d.this_.type == e_item_type_enum_x ? "page_input_enum-x"
                                                                  : nullptr;
        return name != nullptr ? parse_template(name, draw_input_enum, record) : 1;
    }
    const std::string_view k = key;
    const int count = p.type.no_of_options;
    // The lowest option of the default set, or none.
    int first_default = count;
    // Bits are tested from the lowest up. With 4 options and a default_value of 6 (binary 110),
    // bit 0 is clear and bit 1 is set, so the result is 1. If no bit below count is set,
    // first_default stays at count, which the keys below read as none.
    for (int i = 0; i < count; i++) {
        if ((p.d.default_value >> i) & 1u) {
            first_default = i;
            break;
        }
    }
    if (item_key(k, p.d.this_, p.d.name)) {
    } else if (k == "item.value") {
        put_int(static_cast<long>(p.d.value));
    } else if (k == "item.default") {
        // The whole bit set, whereas item.defaultname and item.defaulticon show only its lowest
        // option.
        put_int(static_cast<long>(p.d.default_value));
    } else if (k == "item.max") {
        put_int(p.d.max_selections);
    } else if (k == "item.option.count") {
        put_int(count);
    } else if (k == "item.option.mask") {
        put_int(static_cast<long>(p.d.enable_mask));
    } else if (k == "item.items") {
        put_options(p);
    } else if (k == "item.defaultname") {
        // With 11 or 12 options nothing is written at all; the dash stands for a shorter list that
        // has no default.
        if (shows_default(count)) {
            put_text(first_default < count ? p.type.option[first_default].name : "-");
        }
    } else if (k == "item.defaulticon") {
        if (shows_default(count)) {
            FCGX_PutS(wui_css_png(first_default < count ? p.type.option[first_default].icon : nullptr),
                      cgx_request.out);
        }
    }
    return 0;
}

int draw_input_time(const c8_t* key, void* record) {
    static T_Hmi_Time_descriptor d;
    if (key == nullptr) {
        d = {};
        // Loaded here and not through start_input, because the template can be chosen only once
        // use_seconds is known.
        if (Hmi_Time_get_descriptor(page_iid(record), &d) != e_err_ok) {
            return 1;
        }
        return parse_template(d.use_seconds ? "page_input_time-hms" : "page_input_time-hm", draw_input_time,
                              record);
    }
    const std::string_view k = key;
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        if (d.use_seconds) {
            // Both forms pad to two digits: 7, 5 and 9 give 07:05:09, or 07:05 without seconds.
            FCGX_FPrintF(cgx_request.out, "%02d:%02d:%02d", d.value.h, d.value.min, d.value.s);
        } else {
            FCGX_FPrintF(cgx_request.out, "%02d:%02d", d.value.h, d.value.min);
        }
    }
    return 0;
}

int draw_input_date(const c8_t* key, void* record) {
    static T_Hmi_Date_descriptor d;
    if (key == nullptr) {
        return start_input(d, Hmi_Date_get_descriptor, record, "page_input_date", draw_input_date);
    }
    const std::string_view k = key;
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        // Day first, padded with zeros: day 3 of month 5 starts with 03.05. and the year follows
        // with at least four digits.
        FCGX_FPrintF(cgx_request.out, "%02d.%02d.%04d", d.value.d, d.value.m, d.value.y);
    }
    return 0;
}

int draw_input_phone(const c8_t* key, void* record) {
    static T_Hmi_Phone_No_descriptor d;
    if (key == nullptr) {
        return start_input(d, Hmi_Phone_No_get_descriptor, record, "page_input_phone", draw_input_phone);
    }
    const std::string_view k = key;
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        put_text(d.value);
    } else if (k == "item.value.length") {
        // This is the descriptor's digit count, not the length of the text now stored.
        put_int(d.no_of_digits);
    }
    return 0;
}

int draw_input_code(const c8_t* key, void* record) {
    static T_Hmi_Code_descriptor d;
    if (key == nullptr) {
        return start_input(d, Hmi_Code_get_descriptor, record, "page_input_code", draw_input_code);
    }
    const std::string_view k = key;
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        // A hidden code writes nothing for this key, yet its length key still answers, so the page
        // can size the field.
        if (!d.hide) {
            put_text(d.value);
        }
    } else if (k == "item.value.length") {
        put_int(d.no_of_digits);
    }
    return 0;
}

int draw_input_text(const c8_t* key, void* record) {
    static T_Hmi_Text_descriptor d;
    static T_wui_text_layouts layouts;
    if (key == nullptr) {
        d = {};
        layouts = {};
        if (Hmi_Text_get_descriptor(page_iid(record), &d) != e_err_ok) {
            return 1;
        }
        // Missing layouts do not stop the page, unlike a missing descriptor. They are cleared
        // again because the failed call may have filled some of them, and the layout keys then
        // write empty texts.
        if (text_layouts(page_session(record), &layouts) != e_err_ok) {
            layouts = {};
        }
        return parse_template("page_input_text", draw_input_text, record);
    }
    const std::string_view k = key;
    // Maps each layout key to its text. These keys are looked up before the item's own keys and
    // end the call when found.
    static constexpr struct {
        std::string_view key;
        string_200_t T_wui_text_layouts::*text;
    } c_layouts[] = {
        {"text.mask.layout1", &T_wui_text_layouts::layout1},
        {"text.mask.layout1_shift", &T_wui_text_layouts::layout1_shift},
        {"text.mask.layout2", &T_wui_text_layouts::layout2},
        {"text.mask.layout2_shift", &T_wui_text_layouts::layout2_shift},
        {"text.alt", &T_wui_text_layouts::alt},
    };
    for (const auto& l : c_layouts) {
        if (l.key == k) {
            put_text(layouts.*l.text);
            return 0;
        }
    }
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        // The same rule as for codes: a hidden text leaves the field empty instead of showing a
        // placeholder.
        if (!d.hide_value) {
            put_text(d.value);
        }
    } else if (k == "item.value.length") {
        put_int(d.max_chars);
    }
    return 0;
}

// The address is held as an ordinary text item, so the text descriptor serves here too, including
// its hide_value flag. There is no length key among this page's own keys.
int draw_input_ipv4(const c8_t* key, void* record) {
    static T_Hmi_Text_descriptor d;
    if (key == nullptr) {
        return start_input(d, Hmi_Text_get_descriptor, record, "page_input_ipv4", draw_input_ipv4);
    }
    const std::string_view k = key;
    if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        if (!d.hide_value) {
            put_text(d.value);
        }
    }
    return 0;
}

boolean_t wui_on_panel(s32_t session) {
    // Only the access decides; the session type is fetched because the call delivers both. A
    // session that cannot be looked up counts as not on the panel.
    E_Hmi_Session_type type = e_session_invalid;
    E_Hmi_access_type access = e_access_web;
    return Hmi_Session_get_type(static_cast<s16_t>(session), &type, &access) == e_err_ok && access == e_access_local
               ? TRUE
               : FALSE;
}

// The calibration reads the panel itself and restarts its display: only the panel's own
// session may open it (opening the page opens the touch device and starts over).
int draw_input_tscalib(const c8_t* key, void* record) {
    static T_Hmi_tscalib_descriptor d;
    if (key == nullptr) {
        // Tested before start_input gets the descriptor's getter, so a refused session never
        // reaches the touch device.
        if (!wui_on_panel(page_session(record))) {
            log_warning_("WUI:[%d] touch calibration refused: not the panel (%s)\n", page_session(record), __func__);
            return 1;
        }
        return start_input(d, Hmi_Tscalib_get_descriptor, record, "page_input_tscalib", draw_input_tscalib);
    }
    const std::string_view k = key;
    // Caught ahead of item_key so that input_key never sees it, and the abort link stays empty.
    if (k == "link.abort") {
        // the calibration runs to its end or its error
    } else if (item_key(k, d.this_, d.name)) {
    } else if (k == "item.value") {
        // One text carries the step and its point: index 2 at x 100 and y 50 gives 2:100:50. The
        // index alone is also available under item.value.index.
        FCGX_FPrintF(cgx_request.out, "%d:%d:%d", d.value.index, d.value.x, d.value.y);
    } else if (k == "item.value.index") {
        put_int(d.value.index);
    } else if (k == "item.info") {
        // The same text as item.name, offered under a second key.
        put_text(d.name);
    }
    return 0;
}
