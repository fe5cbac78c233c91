// Writers shared by the item rows and the input pages.
#pragma once

#include <string_view>

#include "webgui.h"

namespace wui_keys {

// The item links as the renderers use them.
const T_wui_item_links& links();

// "tid.iid.name": the JSON key of one of an item's values.
void put_key(s32_t tid, s32_t iid, const c8_t* name);
// A row that stands where an item's descriptor could not be read, naming the renderer.
void put_error_row(const c8_t* renderer);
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
