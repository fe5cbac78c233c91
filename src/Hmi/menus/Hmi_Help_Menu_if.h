// The help page of any item (kind 5): the headline from the item's name and the text from the
// help page of the item's own kind. No table and no state; any thread.
#pragma once

#include "Hmi_if.h"

typedef struct T_Hmi_Help_Menu_descriptor {
    T_Hmi_item this_; // {the item whose help is shown, help menu, no parameter}
    u16_t no_of_pages;
    string_100_t headline;
} T_Hmi_Help_Menu_descriptor;

// One page; headline "? " and the item's name, or "Error: Hmi_Help_Menu_get_descriptor" with
// the name lookup's error. The page field of this_ is left as the caller set it.
err_code_t Hmi_Help_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                        T_Hmi_Help_Menu_descriptor* p);
// The help text (string_1000_t) of the item's kind's module, with the same arguments; an
// identifier that is no item returns the registry's error with the page untouched; a kind
// without help pages gets "Sorry, no help available yet!" and 0.
err_code_t Hmi_Help_Menu_get_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);

typedef err_code_t (*T_Hmi_help_page_fn)(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);

