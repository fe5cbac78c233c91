// Page furniture: the headline, the navigation bar, the function buttons, the buttons that
// lead to other menus and empty rows. The bar and the function list walk their buttons with
// an index that each template's item.name advances, so every button block of a template
// uses its click key before item.name.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Hmi_Local_if.h"
#include "Hmi_Menu_Function_if.h"
#include "webgui.h"

// Fills records for the fixed parts of a page and draws them through templates. The create_item
// functions copy what a record needs; the draw_item functions work in two modes. Called without a
// key, one starts the template and hands itself over as the renderer; called with a key, it writes
// the text for that placeholder, or nothing if it does not know the key. The navigation and
// function bars keep their position in file-wide variables between those calls, so a bar must be
// finished before another of its kind starts.
int wui_draw_item_enum_sid = 0;

namespace {

// Both arrays are indexed directly by the button kind, from e_wui_nav_previous to e_wui_nav_apply,
// so they must keep the order of the kinds and grow together.
constexpr const c8_t* c_nav_words[] = {"prev", "next", "abort", "ok", "apply"};
constexpr T_Hmi_item_id c_nav_labels[] = {e_label_previous, e_label_next, e_label_cancel, e_label_ok,
                                          e_label_ready};

int s_nav_index = 0;
int s_function_index = 0;

// A null source gives an empty text, and one that is too long is cut to fit with its final zero.
void copy_text(c8_t* dst, size_t size, const c8_t* src) {
    std::snprintf(dst, size, "%s", src != nullptr ? src : "");
}

// Kinds whose name a menu button or a link button shows.
bool named_kind(s32_t tid) {
    // A new menu kind must be added here to get a caption; otherwise draw_item_button writes no
    // name for it.
    switch (tid) {
    case e_item_type_standard_menu:
    case e_item_type_icon_menu:
    case e_item_type_home_menu:
    case e_item_type_eventlog_menu:
    case e_item_type_help_menu:
    case e_item_type_html_menu:
    case e_item_type_url:
    case e_item_type_popup_menu:
    case e_item_type_access_menu:
    case e_item_type_graph_menu:
    case e_item_type_menu_sequence:
    case e_item_type_tscalib:
        return true;
    default:
        return false;
    }
}

// Only the menus a navigation link may lead to give it their name.
bool link_named_kind(s32_t tid) {
    return named_kind(tid) && tid != e_item_type_help_menu && tid != e_item_type_popup_menu &&
           tid != e_item_type_menu_sequence && tid != e_item_type_tscalib;
}

void put_name(s32_t session, s32_t iid) {
    string_100_t name = "";
    if (wui_item_name(static_cast<s16_t>(session), static_cast<T_Hmi_item_id>(iid), name) == e_err_ok) {
        wui_put_html(name);
    }
}

// A bar of count buttons: template <stem>_<count>, its button index from 0; nothing for a
// count outside 1..max.
int draw_numbered(const c8_t* stem, int count, int max, int* p_index, T_wui_renderer renderer, void* record) {
    // The create functions count on past a full bar, so a bar with too many buttons is not drawn
    // at all instead of being cut short.
    if (count < 1 || count > max) {
        return 0;
    }
    *p_index = 0;
    // Each count has its own template: three navigation buttons use "item_navigation_3".
    c8_t name[32];
    std::snprintf(name, sizeof name, "%s_%d", stem, count);
    return parse_template(name, renderer, record);
}

void put_value_key(s32_t tid, s32_t iid) {
    FCGX_FPrintF(cgx_request.out, "%d.%d.value", tid, iid);
}

} // namespace

// Function buttons have no name of their own in the item registry: their caption is the
// function module's.
err_code_t wui_function_name(T_Hmi_item_id id, c8_t* name) {
    T_Hmi_Menu_Function_descriptor d{};
    const err_code_t rc = Hmi_Menu_Function_get_descriptor(id, &d);
    // The size is that of string_100_t, as the pointer does not carry one: name must have room for
    // that many bytes. On failure it becomes an empty text and the error is returned.
    copy_text(name, sizeof(string_100_t), rc == e_err_ok ? d.name : "");
    return rc;
}

// Does not touch record->markup, which draw_item_headline prefers to the name when it is not null,
// so the record must come with that field set.
void create_item_headline(T_wui_headline* record, const c8_t* name, const c8_t* icon, int page, int pages,
                          boolean_t clock) {
    copy_text(record->name, sizeof record->name, name);
    copy_text(record->icon, sizeof record->icon, icon);
    record->page = page;
    record->pages = pages;
    record->clock = clock;
}

void create_item_function(T_wui_functions* list, T_Hmi_item_id id) {
    if (list->count >= 0 && list->count < WUI_FUNCTIONS_MAX) {
        list->id[list->count] = id;
    }
    // Counts even when the id was not stored; draw_numbered sees from this that the list is
    // overfull.
    list->count++;
}

void create_item_icon(T_wui_icon* record, const c8_t* text, const c8_t* file, s32_t type, s32_t id) {
    copy_text(record->text, sizeof record->text, text);
    copy_text(record->file, sizeof record->file, file);
    record->type = type;
    record->id = id;
}

// For the kinds from previous to apply, the session's hotkey window replaces the given tid and
// iid, and the caption comes from a label. A link keeps its target and takes the item's name as
// caption if its kind is one of link_named_kind. If a lookup fails, the texts stay empty.
void create_item_navigation(T_wui_navigation* bar, int kind, s32_t session, s32_t tid, s32_t iid,
                            s32_t page) {
    if (bar->count >= 0 && bar->count < WUI_NAVIGATION_MAX) {
        T_wui_nav_button& b = bar->button[bar->count];
        b = {kind, session, tid, iid, page, "", ""};
        if (kind >= e_wui_nav_previous && kind <= e_wui_nav_apply) {
            T_Hmi_item window{};
            Hmi_get_hotkey_window(static_cast<s16_t>(session), &window);
            b.tid = window.type;
            b.iid = window.id;
            T_Hmi_Label_descriptor d{};
            if (Hmi_Label_get_descriptor(c_nav_labels[kind], &d) == e_err_ok) {
                // An icon label fills the icon alone, a combined one fills both, and any other
                // kind fills the text alone.
                if (d.type != e_hmi_label_type_icon_button) {
                    copy_text(b.text, sizeof b.text, d.text);
                }
                if (d.type == e_hmi_label_type_icon_button || d.type == e_hmi_label_type_text_icon_button) {
                    copy_text(b.icon, sizeof b.icon, d.icon_file);
                }
            }
        } else if (kind == e_wui_nav_link && link_named_kind(tid)) {
            string_100_t name = "";
            if (wui_item_name(static_cast<s16_t>(session), static_cast<T_Hmi_item_id>(iid), name) ==
                e_err_ok) {
                copy_text(b.text, sizeof b.text, name);
            }
        }
    }
    // As in create_item_function, a button beyond the maximum is counted but not stored.
    bar->count++;
}

int draw_item_headline(const c8_t* key, void* record) {
    const auto* h = static_cast<const T_wui_headline*>(record);
    if (key == nullptr) {
        return parse_template("item_headline", draw_item_headline, record);
    }
    const std::string_view k = key;
    if (k == "item.name") {
        if (h->markup != nullptr) {
            // Markup goes out as it is, so it must be finished HTML, unlike the name below.
            FCGX_PutS(h->markup, cgx_request.out);
        } else {
            wui_put_html(h->name);
        }
    } else if (k == "item.icon") {
        wui_put_html(h->icon[0] != '\0' ? h->icon : "pixel.png");
    } else if (k == "item.page") {
        // A single page shows no number; the second of three shows "2/3".
        if (h->pages > 1) {
            FCGX_FPrintF(cgx_request.out, "%d/%d", h->page, h->pages);
        }
    } else if (k == "item.time.id" || (h->clock && k == "item.time.update")) {
        // The id is written with or without a clock, but the update key and the value need one, so
        // a headline without a clock leaves those two placeholders empty.
        FCGX_FPrintF(cgx_request.out, "%d.0.now", e_item_type_time);
    } else if (k == "item.date.id" || (h->clock && k == "item.date.update")) {
        FCGX_FPrintF(cgx_request.out, "%d.0.now", e_item_type_date);
    } else if (h->clock && k == "item.time.value") {
        clock_time_t t{};
        wui_controller_time(&t);
        FCGX_FPrintF(cgx_request.out, "%02d:%02d", t.h, t.min);
    } else if (h->clock && k == "item.date.value") {
        date_t d{};
        wui_controller_date(&d);
        FCGX_FPrintF(cgx_request.out, "%02d.%02d.%04d", d.d, d.m, d.y);
    }
    return 0;
}

int draw_item_navigation(const c8_t* key, void* record) {
    const auto* bar = static_cast<const T_wui_navigation*>(record);
    if (key == nullptr) {
        return draw_numbered("item_navigation", bar->count, WUI_NAVIGATION_MAX, &s_nav_index,
                             draw_item_navigation, record);
    }
    // Button blocks beyond the last button stay empty, and the index never reads past the stored
    // ones.
    if (s_nav_index < 0 || s_nav_index >= bar->count) {
        return 0;
    }
    const T_wui_nav_button& b = bar->button[s_nav_index];
    const std::string_view k = key;
    if (k == "event.click") {
        // These buttons all send the same item and differ in the word alone, while a link sends
        // its target and page.
        if (b.kind >= e_wui_nav_previous && b.kind <= e_wui_nav_apply) {
            printf_wuiwrite(2, e_item_type_menu_function, 0, 0, c_nav_words[b.kind]);
        } else if (b.kind == e_wui_nav_link) {
            printf_wuiwrite(3, b.tid, b.iid, b.page, nullptr);
        }
    } else if (k == "item.name") {
        // The text wins over the icon, so a combined label shows its image here only when its text
        // is empty.
        if (b.text[0] != '\0') {
            wui_put_html(b.text);
        } else {
            FCGX_FPrintF(cgx_request.out, "<img src=\"/style/%s/img/", get_page_style());
            wui_put_html(b.icon);
            FCGX_PutS("\" />", cgx_request.out);
        }
        s_nav_index++;
    }
    return 0;
}

int draw_item_function(const c8_t* key, void* record) {
    const auto* list = static_cast<const T_wui_functions*>(record);
    if (key == nullptr) {
        return draw_numbered("item_function", list->count, WUI_FUNCTIONS_MAX, &s_function_index,
                             draw_item_function, record);
    }
    // The same guard as in the navigation bar, for a template with more blocks than functions.
    if (s_function_index < 0 || s_function_index >= list->count) {
        return 0;
    }
    const T_Hmi_item_id id = list->id[s_function_index];
    const std::string_view k = key;
    if (k == "event.function.click") {
        printf_wuiwrite(2, e_item_type_menu_function, id, 0, "function");
    } else if (k == "item.name") {
        // The caption comes from the function's descriptor: the item registry names function
        // buttons as invalid items.
        T_Hmi_Menu_Function_descriptor d{};
        if (Hmi_Menu_Function_get_descriptor(static_cast<T_Hmi_item_id>(id), &d) == e_err_ok) {
            wui_put_html(d.name);
        }
        s_function_index++;
    }
    return 0;
}

int draw_item_button(const c8_t* key, void* record) {
    const auto* item = static_cast<const T_wui_item_record*>(record);
    if (key == nullptr) {
        return parse_template("item_button", draw_item_button, record);
    }
    const std::string_view k = key;
    if (k == "link.page") {
        // A button of this type leads to the matching input type with the same id, not to the item
        // itself.
        if (item->tid == e_item_type_tscalib) {
            printf_wuiwrite(3, e_item_type_tscalib_input, item->iid, 0, nullptr);
        } else if (item->tid == e_item_type_url) {
            printf_wuiwrite(4, item->tid, item->iid, 0, nullptr);
        } else {
            printf_wuiwrite(3, item->tid, item->iid, 0, nullptr);
        }
    } else if (k == "item.name") {
        if (named_kind(item->tid)) {
            put_name(item->session, item->iid);
        }
    } else if (k == "item.value.id" || k == "item.value.update") {
        // Both placeholders get the same key: type 12 with id 34 gives "12.34.value".
        put_value_key(item->tid, item->iid);
    }
    return 0;
}

int draw_item_space(const c8_t* key, void* record) {
    // The template is fixed text as far as this renderer goes: it writes nothing for any key.
    return key == nullptr ? parse_template("item_space", draw_item_space, record) : 0;
}
