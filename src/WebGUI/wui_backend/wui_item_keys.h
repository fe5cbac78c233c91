// Writers shared by the item rows and the input pages.
#pragma once

#include <string_view>

#include "webgui.h"

namespace wui_keys {

// A row that stands where an item's descriptor could not be read, naming the renderer.
void put_error_row(const c8_t* renderer);

// Keeps dst unless src is set: the links setters' rule.
template <typename F> void take(F& dst, F src) {
    if (src != nullptr) {
        dst = src;
    }
}

// Starts a row: fetches the item's descriptor into d (cleared first) and runs the template,
// or draws the error row naming renderer when the descriptor cannot be read.
template <typename D>
int start_row(D& d, err_code_t (*get)(T_Hmi_item_id, D*), void* record, const c8_t* renderer,
              const c8_t* (*template_of)(const D&), T_wui_renderer self) {
    d = {};
    const auto* item = static_cast<const T_wui_item_record*>(record);
    if (get(static_cast<T_Hmi_item_id>(item->iid), &d) != e_err_ok) {
        put_error_row(renderer);
        return 0;
    }
    return parse_template(template_of(d), self, record);
}

// Starts an input page: fetches the descriptor of the page's item into d (cleared first) and
// runs the template; 1 when the descriptor cannot be read.
template <typename D>
int start_input(D& d, err_code_t (*get)(T_Hmi_item_id, D*), void* record, const c8_t* name,
                T_wui_renderer self) {
    d = {};
    const auto* req = static_cast<const cgi_request*>(record);
    if (get(static_cast<T_Hmi_item_id>(req->iid), &d) != e_err_ok) {
        return 1;
    }
    return parse_template(name, self, record);
}

// The text input's keyboard layouts in the session's language.
err_code_t text_layouts(s16_t session, T_wui_text_layouts* v);
// The rows of event index (0 the newest) as the event log lists it.
err_code_t event_rows(s32_t index, T_wui_event_rows* v);

// The click attribute of an element that opens page 0 of an item: ' onclick="wui(3,'t.i.0')"',
// or nothing for the no item, so that an element that opens nothing takes no click.
void put_open_click(s32_t tid, s32_t iid);

// "tid.iid.name": the JSON key of one of an item's values.
void put_key(s32_t tid, s32_t iid, const c8_t* name);
// Escaped text of a string a user or a peer may have set.
inline void put_text(const c8_t* text) {
    wui_put_html(text);
}

// The keys every row shares: link.help, link.input (when input_tid > 0), item.name,
// item.value.id and, with an update period, item.value.update. False for another key.
bool row_key(std::string_view key, const T_wui_item_record& item, s32_t input_tid, const c8_t* name,
             u32_t update_cycle_ms);
// The keys every input page shares: link.abort and the text.* labels. False for another key.
bool input_key(std::string_view key);

} // namespace wui_keys
