// Menu pages: the standard menu with its paging, the code entry, the login and the hotkey
// window that frames every session.
//
// A client chooses the page number it asks for; every renderer shows the nearest real page
// instead of reading rows past the menu's ends.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Help_Menu_if.h"
#include "Hmi_Html_Menu_if.h"
#include "Hmi_Info_Frame_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "wui_item_keys.h"

using namespace wui_keys;

namespace {

// ---- Views of the menu models ---------------------------------------------------------------
// Each copies the model's descriptor into the record its page draws, cut to the record's fields.

template <size_t N> void copy(c8_t (&to)[N], const c8_t* from) {
    // The text is passed as an argument and not as the format, so a "%" in it is printed as it
    // stands. The array's own size N limits the write: longer text is cut to N - 1 characters and
    // the end mark fits.
    std::snprintf(to, N, "%s", from);
}

// Function buttons of a menu as identifiers, at most the view holds.
template <typename D> int copy_functions(T_Hmi_item_id (&to)[WUI_FUNCTIONS_MAX], const D& d) {
    // Three limits end the loop: the model's count, the room in the view and the length of the
    // descriptor's own array. The smallest wins, so the number returned is what really stands in
    // the view, and the draw code can loop up to it. A negative count copies nothing and gives 0.
    int n = 0;
    for (; n < d.no_of_functions && n < WUI_FUNCTIONS_MAX && n < static_cast<int>(std::size(d.function));
         n++) {
        to[n] = d.function[n].id;
    }
    return n;
}

// Reads the model's descriptor and fills the view from it; the model's error otherwise. The
// descriptors are large, so each kind's lives once (request thread, global lock).
template <typename D, typename V, typename Fill>
err_code_t view_of(err_code_t (*get)(s16_t, T_Hmi_item_id, D*), s16_t session, T_Hmi_item_id id, V* v,
                   Fill fill) {
    // The view receives copies of the texts and ids, so nothing in it depends on d once the next
    // call overwrites it.
    static D d;
    // Static storage still holds the previous call's values. Emptying it first means that a field
    // the getter leaves alone reads as zero and not as data of another item.
    d = {};
    const err_code_t rc = get(session, id, &d);
    // On an error fill does not run and the view stays as the caller prepared it. The page
    // functions empty their view beforehand and end with 1 in this case.
    if (rc != e_err_ok) {
        return rc;
    }
    fill(d, *v);
    return e_err_ok;
}

err_code_t help_view(s16_t session, T_Hmi_item_id id, T_wui_help_view* v) {
    return view_of(Hmi_Help_Menu_get_descriptor, session, id, v, [](const auto& d, auto& w) {
        copy(w.headline, d.headline);
        // The page count is taken over unchecked; draw_menu_help turns a count of 0 or 1 into a
        // single page.
        w.pages = d.no_of_pages;
    });
}

err_code_t popup_view(s16_t session, T_Hmi_item_id id, T_wui_popup_view* v) {
    return view_of(Hmi_Popup_Menu_get_descriptor, session, id, v, [](const auto& d, auto& w) {
        copy(w.headline, d.headline);
        copy(w.icon, d.icon);
        copy(w.html, d.html);
        w.removable = d.removable;
        w.no_of_functions = copy_functions(w.function, d);
    });
}

err_code_t eventlog_view(s16_t session, T_Hmi_item_id id, T_wui_eventlog_view* v) {
    return view_of(Hmi_Eventlog_Menu_get_descriptor, session, id, v, [](const auto& d, auto& w) {
        copy(w.name, d.name);
        // A count that is not positive becomes 0, which gives a log with one page and six empty
        // rows.
        w.events = d.no_of_events > 0 ? d.no_of_events : 0;
        w.link = d.menu;
    });
}

err_code_t sequence_view(s16_t session, T_Hmi_item_id id, T_wui_sequence_view* v) {
    return view_of(Hmi_Menu_Sequence_get_descriptor, session, id, v, [](const auto& d, auto& w) {
        copy(w.name, d.name);
        w.steps = 0;
        // The model lists the valid menus first; the places after them name no item.
        for (int i = 0; i < d.no_of_menus && i < c_Sequence_menus && w.steps < WUI_SEQUENCE_STEPS_MAX; i++) {
            // Entries of another type are passed over and the kept ones move together, so steps
            // counts standard menus only. For the types standard, html, standard the result is
            // steps = 2, and menu[1] is the list's third entry. The requested page number of a
            // sequence indexes this packed list.
            if (d.menu[i].type == e_item_type_standard_menu) {
                w.menu[w.steps++] = d.menu[i].id;
            }
        }
    });
}

err_code_t html_view(s16_t session, T_Hmi_item_id id, T_wui_html_view* v) {
    return view_of(Hmi_Html_Menu_get_descriptor, session, id, v, [](const auto& d, auto& w) {
        copy(w.html, d.html);
        w.no_of_functions = copy_functions(w.function, d);
    });
}

err_code_t info_view(s16_t session, T_Hmi_item_id id, T_wui_info_view* v) {
    return view_of(Hmi_Info_Frame_get_descriptor, session, id, v, [](const auto& d, auto& w) {
        // The four rows answer to the keys "item.row1" to "item.row4" in draw_info_frame; the two
        // ranges must stay equal.
        for (int r = 0; r < 4; r++) {
            copy(w.row[r], d.row[r]);
        }
        w.update_cycle_in_ms = d.update_cycle_in_ms;
    });
}

cgi_request& req_of(void* record) {
    // The untyped pointer is what the common renderer signature carries. The page functions here
    // must be given a cgi_request; the row renderers receive a T_wui_item_record through the same
    // parameter, so the two kinds cannot be exchanged.
    return *static_cast<cgi_request*>(record);
}

s16_t session_of(const cgi_request& req) {
    return static_cast<s16_t>(req.session);
}

// Which row renderer draws a row of a standard menu by its item type.
T_wui_renderer row_renderer(s32_t type) {
    // A new row type needs an entry here before draw_row can show it. Menu functions, uploads and
    // downloads are absent because draw_functions picks their renderers.
    static constexpr struct {
        s32_t type;
        T_wui_renderer draw;
    } c_rows[] = {
        {e_item_type_standard_menu, draw_item_button},
        {e_item_type_icon_menu, draw_item_button},
        {e_item_type_home_menu, draw_item_button},
        {e_item_type_eventlog_menu, draw_item_button},
        {e_item_type_help_menu, draw_item_button},
        {e_item_type_html_menu, draw_item_button},
        {e_item_type_popup_menu, draw_item_button},
        {e_item_type_access_menu, draw_item_button},
        {e_item_type_graph_menu, draw_item_button},
        {e_item_type_menu_sequence, draw_item_button},
        {e_item_type_tscalib, draw_item_button},
        {e_item_type_url, draw_item_button},
        {e_item_type_num, draw_item_num},
        {e_item_type_enum_1, draw_item_enum},
        {e_item_type_enum_x, draw_item_enum},
        {e_item_type_enum_button_set, draw_item_enum},
        {e_item_type_text, draw_item_text},
        {e_item_type_ip, draw_item_ip},
        {e_item_type_time, draw_item_time},
        {e_item_type_date, draw_item_date},
        {e_item_type_code, draw_item_code},
        {e_item_type_phone_no, draw_item_phone},
        {e_item_type_message, draw_item_message},
        {e_item_type_opmode, draw_item_opmode},
        {e_item_type_textline, draw_item_textline},
        {e_item_type_empty_line, draw_item_space},
    };
    for (const auto& r : c_rows) {
        if (r.type == type) {
            return r.draw;
        }
    }
    // No renderer for this type; draw_row then writes nothing.
    return nullptr;
}

void draw_row(s32_t session, const T_Hmi_item& item) {
    const T_wui_renderer draw = row_renderer(item.type);
    if (draw == nullptr) {
        return;
    }
    // The session also goes into this global before the renderer runs, besides its place in the
    // record. draw_menu_access does the same ahead of its direct call of draw_item_enum.
    wui_draw_item_enum_sid = session;
    T_wui_item_record r = {session, item.type, item.id, 0};
    draw(nullptr, &r);
}

// The function buttons of a menu: a list of menu functions, or one upload or download row.
void draw_functions(s32_t session, const T_Hmi_item* functions, int count) {
    if (count <= 0) {
        return;
    }
    // The first entry's type decides for the whole list. With a menu function first, all entries
    // are gathered by id into one row, without a look at their own types. With a download or
    // upload first, that single entry is drawn and the rest are passed over. Any other type draws
    // nothing.
    T_wui_item_record first = {session, functions[0].type, functions[0].id, 0};
    if (functions[0].type == e_item_type_menu_function) {
        T_wui_functions list{};
        list.session = session;
        for (int i = 0; i < count; i++) {
            create_item_function(&list, functions[i].id);
        }
        draw_item_function(nullptr, &list);
    } else if (functions[0].type == e_item_type_download) {
        draw_item_download(nullptr, &first);
    } else if (functions[0].type == e_item_type_upload) {
        draw_item_upload(nullptr, &first);
    }
}

void draw_headline(const c8_t* name, int page, int last_page, boolean_t clock = FALSE, const c8_t* icon = "",
                   const c8_t* markup = nullptr) {
    T_wui_headline h{};
    // Pages count from 0 in this code and from 1 in the headline: page 0 with last page 2 is
    // passed on as 1 and 3.
    create_item_headline(&h, name, icon, page + 1, last_page + 1, clock);
    // Set when the caller's name is already markup: draw_menu_standard passes its menu name this
    // way and leaves the plain name empty. The other callers keep the default nullptr.
    h.markup = markup;
    draw_item_headline(nullptr, &h);
}

// Declared ahead because draw_menu_popup uses it before the definition, which stands with the icon
// and HTML pages further down.
void draw_function_list(s32_t session, const T_Hmi_item_id* ids, int count);

void draw_bar(T_wui_navigation& bar) {
    // A bar without entries is left out altogether. A standard menu that fits on one page relies
    // on this, since wui_standard_menu_paging has then given the bar's row to the items.
    if (bar.count > 0) {
        draw_item_navigation(nullptr, &bar);
    }
}

} // namespace

// ---- Paging ---------------------------------------------------------------------------------

void wui_standard_menu_paging(int items, boolean_t functions, int* p_rows, int* p_last_page) {
    // A row of function buttons costs one of the seven rows.
    int rows = functions ? 6 : 7;
    int last = 0;
    if (items > rows) {
        rows--; // the navigation bar takes a row
        // The last page counted from 0, which is the number of pages rounded up, less one. Without
        // functions, 7 items keep rows = 7 and last = 0; 8 items give rows = 6 and last = 1; 12
        // items give 12 / 6 - 1 = 1; 13 items give 13 / 6 = 2. The divisor is 5 or 6 here, so it
        // cannot be zero.
        last = items / rows - (items % rows == 0 ? 1 : 0);
    }
    *p_rows = rows;
    *p_last_page = last;
}

int wui_eventlog_last_page(int events) {
    // Six events fill a page: 6 events give last page 0 and 7 give 1. The 6 must match c_per_page
    // in draw_menu_eventlog, or events would be unreachable or pages empty. No events still give
    // one page, number 0.
    return events > 0 ? (events - 1) / 6 : 0;
}

int wui_clamp_page(s32_t requested, int last_page) {
    // With last page 2, a request for -1 gives 0 and one for 9 gives 2. last_page must not be
    // negative, because a request above it returns it as it is.
    return requested < 0 ? 0 : requested > last_page ? last_page : static_cast<int>(requested);
}

void wui_paging_navigation(T_wui_navigation* bar, s32_t session, s32_t tid, s32_t iid, int page,
                           int last_page) {
    // A single page needs no paging, so nothing is added and the bar may stay empty.
    if (last_page <= 0) {
        return;
    }
    // The first page gets no "previous" and the last no "next". Each entry carries the number of
    // the neighbouring page, so a page in the middle gets both, previous first.
    if (page > 0) {
        create_item_navigation(bar, e_wui_nav_previous, session, tid, iid, page - 1);
    }
    if (page < last_page) {
        create_item_navigation(bar, e_wui_nav_next, session, tid, iid, page + 1);
    }
}

void wui_sequence_navigation(T_wui_navigation* bar, s32_t session, s32_t tid, s32_t iid, int step,
                             int last_step) {
    // The order of calls sets the order of the entries. Step 0 of three gets abort, next; step 1
    // gets abort, previous, next; step 2 gets previous, abort, apply. A sequence of one step gets
    // abort, apply. Apply is thus offered on the last step only, and abort appears exactly once on
    // each.
    if (step < last_step) {
        create_item_navigation(bar, e_wui_nav_abort, session, tid, iid, step);
    }
    wui_paging_navigation(bar, session, tid, iid, step, last_step);
    if (step >= last_step) {
        create_item_navigation(bar, e_wui_nav_abort, session, tid, iid, step);
        create_item_navigation(bar, e_wui_nav_apply, session, tid, iid, step);
    }
}

// ---- Standard menu --------------------------------------------------------------------------

int draw_menu_standard(const c8_t* key, void* record) {
    // The function has two roles. Called with a null key it reads the menu, settles the page and
    // starts the template, handing itself over as the callback; called with a key it writes that
    // one placeholder. These statics carry the state from the first role to the second, so two
    // pages of this kind must not be drawn at the same time.
    static T_Hmi_Standard_Menu_descriptor d;
    static int rows = 7;
    static int page = 0;
    static int last = 0;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        d = {};
        if (Hmi_Standard_Menu_get_descriptor(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &d) !=
            e_err_ok) {
            // No template has been started at this point, so a menu that cannot be read leaves no
            // half-written page from here.
            return 1;
        }
        // The model's count is cut to the length of the item array and written back, so the
        // drawing loop below can use d.no_of_items as its only bound on the array.
        const int items = d.no_of_items <= c_Standard_Menu_items ? d.no_of_items : c_Standard_Menu_items;
        d.no_of_items = static_cast<u16_t>(items);
        if (d.no_of_functions > c_Standard_Menu_functions) {
            d.no_of_functions = c_Standard_Menu_functions;
        }
        // Comes after the counts are cut and before the page is clamped: the last page depends on
        // the number of items and on whether a function row exists.
        wui_standard_menu_paging(items, d.no_of_functions > 0 ? TRUE : FALSE, &rows, &last);
        page = wui_clamp_page(req.pid, last);
        // The request now names the page really shown, not the one asked for.
        req.pid = page;
        return parse_template("page_menu_standard", draw_menu_standard, record);
    }
    const std::string_view k = key;
    if (k == "item.headline") {
        draw_headline("", page, last, FALSE, "", d.name);
    } else if (k == "item.items") {
        // With 13 items and no functions there are 6 rows a page, so page 2 starts at item 12.
        const int first = page * rows;
        int drawn = 0;
        for (int i = first; i < d.no_of_items && i < first + rows; i++, drawn++) {
            draw_row(req.session, d.item[i]);
        }
        // A short page is filled up with empty rows, so the functions and the navigation keep
        // their place. In the example of 13 items, page 2 draws one item and five empty rows.
        for (; drawn < rows; drawn++) {
            draw_item_space(nullptr, nullptr);
        }
        draw_functions(req.session, d.function, d.no_of_functions);
    } else if (k == "item.navigation") {
        T_wui_navigation bar{};
        wui_paging_navigation(&bar, req.session, req.tid, req.iid, page, last);
        draw_bar(bar);
    }
    return 0;
}

// ---- Code entry and login -------------------------------------------------------------------

int draw_menu_access(const c8_t* key, void* record) {
    static T_Hmi_Access_Menu_descriptor d;
    static T_Hmi_Code_descriptor code;
    static T_Hmi_Enum_descriptor user;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        d = {};
        code = {};
        user = {};
        // The order matters: the ids of the code and the user name come out of the access menu's
        // descriptor, so that one is read first. The chain stops at the first failure, and the
        // page is refused unless all three can be read.
        if (Hmi_Access_Menu_get_descriptor(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &d) !=
                e_err_ok ||
            Hmi_Code_get_descriptor(d.code.id, &code) != e_err_ok ||
            Hmi_Enum_get_descriptor(session_of(req), d.username.id, &user) != e_err_ok) {
            return 1;
        }
        return parse_template("page_menu_access", draw_menu_access, record);
    }
    // Fixed captions are looked up here first; a key found in the table is finished, and the
    // others go on to the chain below.
    static constexpr struct {
        std::string_view key;
        T_Hmi_item_id label;
    } c_labels[] = {
        {"text.show_value", e_label_show_value},
        {"text.mask.code", e_label_mask_code},
        {"text.abort", e_label_cancel},
        {"text.ok", e_label_ok},
    };
    const std::string_view k = key;
    for (const auto& l : c_labels) {
        if (l.key == k) {
            printf_label(l.label);
            return 0;
        }
    }
    if (k == "item.name") {
        put_text(d.name);
    } else if (k == "item.user") {
        // draw_item_enum is called directly here and not through draw_row, so the session's global
        // has to be set by hand.
        wui_draw_item_enum_sid = req.session;
        T_wui_item_record r = {req.session, d.username.type, d.username.id, 0};
        draw_item_enum(nullptr, &r);
    } else if (k == "item.user.value") {
        put_text(user.value_name);
    } else if (k == "item.user.name") {
        put_text(user.name);
    } else if (k == "item.user.id") {
        put_key(d.username.type, d.username.id, "user");
    } else if (k == "item.code.name") {
        put_text(code.name);
    } else if (k == "item.code.id") {
        put_key(d.code.type, d.code.id, "code");
    } else if (k == "link.user.help") {
        // A help page goes by the id of the item it explains, combined with the help menu type.
        // The links for the code and for the user name therefore differ in the id alone.
        printf_wuiwrite(3, e_item_type_help_menu, d.username.id, 0, nullptr);
    } else if (k == "link.code.help") {
        printf_wuiwrite(3, e_item_type_help_menu, d.code.id, 0, nullptr);
    } else if (k == "link.input") {
        printf_wuiwrite(3, e_item_type_enum_input, d.username.id, 0, nullptr);
    } else if (k == "link.abort") {
        printf_wuiwrite(2, e_item_type_menu_function, 0, 0, "abort");
    }
    return 0;
}

int draw_menu_login(const c8_t* key, void* record) {
    static T_Hmi_Login_Menu_descriptor d;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        d = {};
        if (Hmi_Login_Menu_get_descriptor(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &d) !=
            e_err_ok) {
            return 1;
        }
        return parse_template("page_menu_login", draw_menu_login, record);
    }
    const std::string_view k = key;
    if (k == "item.user.id") {
        // Both fields of the login carry the type and id of the login menu itself; only the name
        // part, "user" or "pass", tells them apart.
        put_key(d.this_.type, d.this_.id, "user");
    } else if (k == "item.pass.id") {
        put_key(d.this_.type, d.this_.id, "pass");
    } else if (k == "item.name") {
        put_text(d.name);
    } else if (k == "text.user") {
        put_text(d.username_label);
    } else if (k == "text.pass") {
        put_text(d.password_label);
    } else if (k == "text.ok") {
        printf_label(e_label_ok);
    }
    return 0;
}

// ---- Graph menu -------------------------------------------------------------------------------

int draw_menu_graph(const c8_t* key, void* record) {
    static T_Hmi_Graph_Menu_descriptor d;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        d = {};
        if (Hmi_Graph_Menu_get_descriptor(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &d) !=
            e_err_ok) {
            return 1;
        }
        return parse_template("page_menu_graph", draw_menu_graph, record);
    }
    const std::string_view k = key;
    if (k == "page.view") {
        FCGX_PutS(req.remote == e_session_local ? "int" : "ext", cgx_request.out);
    } else if (k == "item.name") {
        put_text(d.name);
    } else if (k == "link.menu") {
        printf_wuiwrite(3, d.context_menu.type, d.context_menu.id, 0, nullptr);
    } else if (k == "link.zoom") {
        printf_wuiwrite(3, d.zoom_menu.type, d.zoom_menu.id, 0, nullptr);
    } else if (k == "link.date") {
        printf_wuiwrite(3, d.date_menu.type, d.date_menu.id, 0, nullptr);
    } else if (k == "item.graph.choice") {
        // Bounded by the model's count and by the length of the label array, whichever is smaller.
        for (u16_t i = 0; i < d.no_of_graph_buttons && i < HMI_GRAPH_NO_OF_BUTTONS; i++) {
            // A fresh record for each button, so nothing of the previous one is left in fields not
            // set here. The label is cut to the record's name field.
            T_wui_option o{};
            std::snprintf(o.name, sizeof o.name, "%s", d.graph_button_label[i]);
            o.size_code = 10;
            o.index = i;
            draw_element_option(nullptr, &o);
        }
    } else if (k == "item.graph.count") {
        FCGX_FPrintF(cgx_request.out, "%d", d.no_of_graph_buttons);
    } else if (k == "item.graph.state") {
        FCGX_FPrintF(cgx_request.out, "%d", d.graph_button_state);
    } else if (k == "item.state.id") {
        // "state" and "graph" are two values of the same item: type and id are equal and the name
        // part separates them.
        put_key(d.this_.type, d.this_.id, "state");
    } else if (k == "item.graph.id") {
        put_key(d.this_.type, d.this_.id, "graph");
    } else if (k.substr(0, 12) == "item.scroll.") {
        static constexpr struct {
            std::string_view name;
            int type;
        } c_scrolls[] = {{"prev", 0}, {"fprev", 1}, {"next", 2}, {"fnext", 3}};
        // Writes two quoted arguments, the key and the direction's number. For an item of type 12
        // and id 3, "item.scroll.next" gives '12.3.scroll','2'. The key has the "tid.iid.name"
        // form that wui_parse_key reads. A word that is not in the table writes nothing.
        for (const auto& c : c_scrolls) {
            if (k.substr(12) == c.name) {
                FCGX_FPrintF(cgx_request.out, "'%d.%d.scroll','%d'", d.this_.type, d.this_.id, c.type);
            }
        }
    }
    return 0;
}

// ---- Hotkey window --------------------------------------------------------------------------

int draw_menu_window(const c8_t* key, void* record) {
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        // The placeholders below use the session as an index into cgi_session without a further
        // test, so a number outside the table must be turned away before the template starts.
        if (req.session < 0 || req.session >= CGI_SESSION_MAX) {
            return 1;
        }
        return parse_template("page_menu_window", draw_menu_window, record);
    }
    static constexpr const c8_t* c_hotkeys[] = {"menu", "esc", "home", "help", "mode"};
    const std::string_view k = key;
    if (k.substr(0, 6) == "event.") {
        // A word outside the list writes nothing. For "event.home" the link becomes the menu
        // function "home".
        for (const c8_t* word : c_hotkeys) {
            if (k.substr(6) == word) {
                printf_wuiwrite(2, e_item_type_menu_function, 0, 0, word);
            }
        }
    } else if (k == "sid") {
        put_text(cgi_session[req.session].sid);
    } else if (k == "page.view") {
        FCGX_PutS(req.remote == e_session_local ? "int" : "ext", cgx_request.out);
    } else if (k == "page.name") {
        // The title starts empty and is written only when the model supplies one; on an error the
        // place stays blank.
        string_100_t title = "";
        if (Hmi_get_page_title(title) == e_err_ok) {
            put_text(title);
        }
    } else if (k == "link.page") {
        // Picks the page the frame opens with. The tid of -1 marks "no page in the history" and
        // stays if the stack puts nothing in. A logged-in session with a history entry returns to
        // that page and its page number; one without goes to the first menu; any other session
        // goes to the login.
        cgi_item_st top{-1, -1, 0};
        if (cgi_session[req.session].stat == 1) {
            cgi_session_history_stack_get(req.session, &top);
        }
        if (cgi_session[req.session].stat == 1 && top.tid >= 0) {
            printf_wuiwrite(3, top.tid, top.iid, top.pid, nullptr);
        } else {
            // Not logged in (or nothing shown yet): the login, or the first menu once logged in.
            T_Hmi_item menu{};
            if (cgi_session[req.session].stat == 1) {
                Hmi_get_first_menu(session_of(req), &menu);
            } else {
                Hmi_get_login_menu(session_of(req), &menu);
            }
            printf_wuiwrite(3, menu.type, menu.id, 0, nullptr);
        }
    } else if (k == "page.background") {
        boolean_t show = FALSE;
        string_50_t name = "";
        // The three conditions are tested in this order because show and name count only after a
        // successful call. If one of them fails, no style attribute is written at all.
        if (Hmi_get_background(session_of(req), &show, name) == e_err_ok && show && name[0] != '\0') {
            // The fixed parts of the attribute go out raw, and just the name between them passes
            // through put_text. The quotes are nested: double ones around the attribute, single
            // ones around the address.
            FCGX_PutS("style=\"background-image:url('/style/bg/", cgx_request.out);
            put_text(name);
            FCGX_PutS("');\"", cgx_request.out);
        }
    } else if (k == "page.icons") {
        // Starts as an empty text, so if the model fills in nothing, nothing is written.
        c8_t style[sizeof(string_100_t)] = "";
        Hmi_get_icon_style(style);
        put_text(style);
    }
    return 0;
}

// ---- Help, pop-up, event log and sequence ----------------------------------------------------

int draw_menu_help(const c8_t* key, void* record) {
    static T_wui_help_view v;
    static int page = 0;
    static int last = 0;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        v = {};
        if (help_view(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &v) != e_err_ok) {
            return 1;
        }
        // A count of 3 pages gives last page 2; counts of 0 and 1 both give 0, so the help menu
        // has at least one page to show.
        last = v.pages > 1 ? v.pages - 1 : 0;
        page = wui_clamp_page(req.pid, last);
        req.pid = page;
        return parse_template("page_menu_help", draw_menu_help, record);
    }
    const std::string_view k = key;
    if (k == "item.headline") {
        draw_headline(v.headline, page, last, TRUE);
    } else if (k == "item.value") {
        // The page's text is fetched when its placeholder is reached, using the clamped page
        // number and not the one the client sent. On an error the value stays blank while the
        // headline and navigation are still drawn.
        string_1000_t html = "";
        if (Hmi_Help_Menu_get_page(session_of(req), static_cast<T_Hmi_item_id>(req.iid),
                                   static_cast<s16_t>(page), html) == e_err_ok) {
            FCGX_PutS(html, cgx_request.out); // generated markup
        }
    } else if (k == "item.navigation") {
        T_wui_navigation bar{};
        wui_paging_navigation(&bar, req.session, req.tid, req.iid, page, last);
        // Added on every page, behind the paging entries, so a help text of one page still has a
        // way out.
        create_item_navigation(&bar, e_wui_nav_ok, req.session, req.tid, req.iid, page);
        draw_bar(bar);
    }
    return 0;
}

int draw_menu_popup(const c8_t* key, void* record) {
    static T_wui_popup_view v;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        v = {};
        if (popup_view(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &v) != e_err_ok) {
            return 1;
        }
        return parse_template("page_menu_popup", draw_menu_popup, record);
    }
    const std::string_view k = key;
    if (k == "page.update") {
        FCGX_PutS(v.removable ? "1000" : "0", cgx_request.out);
    } else if (k == "item.headline") {
        // A pop-up has no paging; page 0 of 0 appears in the headline as 1 of 1.
        draw_headline(v.headline, 0, 0, FALSE, v.icon);
    } else if (k == "item.value") {
        // Written unchanged through FCGX_PutS, since the text already holds tags that must reach
        // the browser as such.
        FCGX_PutS(v.html, cgx_request.out); // generated markup
    } else if (k == "item.navigation" && v.no_of_functions > 0) {
        draw_function_list(req.session, v.function, v.no_of_functions);
    }
    return 0;
}

int draw_menu_eventlog(const c8_t* key, void* record) {
    static T_wui_eventlog_view v;
    static int page = 0;
    static int last = 0;
    constexpr int c_per_page = 6;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        v = {};
        if (eventlog_view(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &v) != e_err_ok) {
            return 1;
        }
        last = wui_eventlog_last_page(v.events);
        page = wui_clamp_page(req.pid, last);
        req.pid = page;
        return parse_template("page_menu_eventlog", draw_menu_eventlog, record);
    }
    const std::string_view k = key;
    if (k == "item.headline") {
        draw_headline(v.name, page, last);
    } else if (k == "item.eventlog") {
        int drawn = 0;
        // With 8 events, page 1 starts at event 6 and draws events 6 and 7; the loop after it adds
        // four empty rows.
        for (int i = page * c_per_page; i < v.events && drawn < c_per_page; i++, drawn++) {
            // The id field carries the event's position in the log and not an item's id, and the
            // type stays 0. draw_item_eventlog is called directly, so no type is needed to find
            // the renderer.
            T_wui_item_record r = {req.session, 0, i, 0};
            draw_item_eventlog(nullptr, &r);
        }
        for (; drawn < c_per_page; drawn++) {
            draw_item_space(nullptr, nullptr);
        }
    } else if (k == "item.navigation") {
        T_wui_navigation bar{};
        // The entries are added in the order link, OK, previous, next. The link leads to the menu
        // named by the log's descriptor, at its first page.
        create_item_navigation(&bar, e_wui_nav_link, req.session, v.link.type, v.link.id, 0);
        create_item_navigation(&bar, e_wui_nav_ok, req.session, req.tid, req.iid, page);
        wui_paging_navigation(&bar, req.session, req.tid, req.iid, page, last);
        draw_bar(bar);
    }
    return 0;
}

namespace {

// Rows a sequence step shows of its menu.
bool sequence_row(s32_t type) {
    // The comparisons with ">=" and "<=" rely on the numeric order of the item types. A type added
    // inside one of these ranges is accepted here without further change, but draw_row still needs
    // an entry for it in row_renderer.
    return (type >= e_item_type_standard_menu && type <= e_item_type_access_menu) ||
           type == e_item_type_graph_menu || type == e_item_type_menu_sequence ||
           type == e_item_type_tscalib || type == e_item_type_url ||
           (type >= e_item_type_num && type <= e_item_type_ip) ||
           (type >= e_item_type_time && type <= e_item_type_textline) || type == e_item_type_enum_button_set;
}

// A sequence's functions: the upload and download functions by their ids, whatever their type.
void draw_sequence_functions(s32_t session, T_Hmi_item* functions, int count) {
    // Must run before draw_functions, which chooses the kind of row from the first entry's type.
    // The types are changed in the caller's descriptor itself; doing it twice gives the same
    // result, and the next request reads the descriptor anew.
    for (int i = 0; i < count; i++) {
        if (functions[i].id == e_f_upload_image) {
            functions[i].type = static_cast<E_Hmi_item_type>(e_item_type_upload);
        } else if (functions[i].id == e_f_download_config) {
            functions[i].type = static_cast<E_Hmi_item_type>(e_item_type_download);
        }
    }
    draw_functions(session, functions, count);
}

} // namespace

int draw_menu_sequence(const c8_t* key, void* record) {
    static T_wui_sequence_view v;
    static T_Hmi_Standard_Menu_descriptor step_menu;
    static int step = 0;
    static int last = 0;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        v = {};
        step_menu = {};
        // A sequence without a standard menu is refused here. With 0 steps, last would be -1,
        // wui_clamp_page could return -1, and v.menu would be read before its start.
        if (sequence_view(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &v) != e_err_ok ||
            v.steps < 1) {
            return 1;
        }
        const int steps = v.steps <= WUI_SEQUENCE_STEPS_MAX ? v.steps : WUI_SEQUENCE_STEPS_MAX;
        last = steps - 1;
        step = wui_clamp_page(req.pid, last);
        req.pid = step;
        // The session learns which menu of the sequence is current before that menu's descriptor
        // is read. The step comes from the clamped number, so it names an entry that sequence_view
        // has filled.
        const T_Hmi_item menu = {v.menu[step], e_item_type_standard_menu, e_param_class_no_parameter, 0};
        Hmi_Session_set_menu_in_sequence(session_of(req), &menu);
        if (Hmi_Standard_Menu_get_descriptor(session_of(req), menu.id, &step_menu) != e_err_ok) {
            return 1;
        }
        // Cuts the count to the array's length, because draw_sequence_functions goes through the
        // entries up to this number.
        if (step_menu.no_of_functions > c_Standard_Menu_functions) {
            step_menu.no_of_functions = c_Standard_Menu_functions;
        }
        return parse_template("page_menu_sequence", draw_menu_sequence, record);
    }
    const std::string_view k = key;
    if (k == "item.headline") {
        draw_headline(v.name, step, last);
    } else if (k == "item.items") {
        // A second headline, below the one of the sequence: that one shows the sequence's name
        // with the step as its page, this one the step's own menu as 1 of 1.
        draw_headline(step_menu.name, 0, 0);
        // One row fewer than a paged standard menu has (6, or 5 with functions), as the second
        // headline is drawn inside the item area. The request's page number counts steps here, so
        // a step's menu is not paged itself.
        const int rows = step_menu.no_of_functions > 0 ? 4 : 5;
        int drawn = 0;
        for (int i = 0; i < step_menu.no_of_items && i < c_Standard_Menu_items && drawn < rows;
             i++, drawn++) {
            if (sequence_row(step_menu.item[i].type)) {
                draw_row(req.session, step_menu.item[i]);
            }
        }
        for (; drawn < rows; drawn++) {
            draw_item_space(nullptr, nullptr);
        }
        draw_sequence_functions(req.session, step_menu.function, step_menu.no_of_functions);
    } else if (k == "item.navigation") {
        T_wui_navigation bar{};
        wui_sequence_navigation(&bar, req.session, req.tid, req.iid, step, last);
        draw_bar(bar);
    }
    return 0;
}

// ---- Icon, HTML and info-frame pages ---------------------------------------------------------

namespace {

// Runs a page's template after fetching its view; 1 when the view cannot be read.
template <typename V>
int start_view(V& v, err_code_t (*get)(s16_t, T_Hmi_item_id, V*), cgi_request& req, const c8_t* name,
               T_wui_renderer self) {
    // Serves the null-key call of the pages below. The view is the page function's own static, so
    // it is emptied before the getter runs, and it is still there when the template's keys come
    // in.
    v = {};
    if (get(session_of(req), static_cast<T_Hmi_item_id>(req.iid), &v) != e_err_ok) {
        return 1;
    }
    // The address of the request becomes the record, which req_of turns back into a cgi_request on
    // each call of self.
    return parse_template(name, self, &req);
}

// The counterpart of draw_functions for views that keep bare ids: there is no type to examine, so
// each entry is taken as a menu function. The count is limited once more to the room in a view.
void draw_function_list(s32_t session, const T_Hmi_item_id* ids, int count) {
    T_wui_functions list{};
    list.session = session;
    for (int i = 0; i < count && i < WUI_FUNCTIONS_MAX; i++) {
        create_item_function(&list, ids[i]);
    }
    draw_item_function(nullptr, &list);
}

} // namespace

int draw_menu_icon(const c8_t* key, void* record) {
    static T_wui_icon_view v;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        return start_view(v, wui_icon_view, req, "page_menu_icon", draw_menu_icon);
    }
    if (std::string_view(key) == "item.icons") {
        // Both the view's count and the array's length limit the loop. Each icon's record is
        // complete in the view and goes to the renderer as it is.
        for (int i = 0; i < v.count && i < WUI_ICONS_MAX; i++) {
            draw_element_icon(nullptr, &v.icon[i]);
        }
    }
    return 0;
}

int draw_menu_html(const c8_t* key, void* record) {
    static T_wui_html_view v;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        return start_view(v, html_view, req, "page_menu_html", draw_menu_html);
    }
    const std::string_view k = key;
    if (k == "item.value") {
        FCGX_PutS(v.html, cgx_request.out); // generated markup
    } else if (k == "item.size") {
        // The content takes eight rows, or seven when a row of function buttons follows. The
        // condition must stay the same as the one for "item.functions", or the buttons would lack
        // their row.
        FCGX_PutS(wui_css_size800x8(800, v.no_of_functions > 0 ? 7 : 8), cgx_request.out);
    } else if (k == "item.functions" && v.no_of_functions > 0) {
        draw_function_list(req.session, v.function, v.no_of_functions);
    }
    return 0;
}

int draw_info_frame(const c8_t* key, void* record) {
    static T_wui_info_view v;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        return start_view(v, info_view, req, "page_info_frame", draw_info_frame);
    }
    const std::string_view k = key;
    // The length is tested first, since k[8] may be read only in a text of nine characters. It
    // also rules out longer keys such as "item.row12". "item.row3" gives '3' - '1' = 2, the third
    // row.
    if (k.size() == 9 && k.substr(0, 8) == "item.row" && k[8] >= '1' && k[8] <= '4') {
        FCGX_PutS(v.row[k[8] - '1'], cgx_request.out); // generated markup
    } else if (k == "item.update") {
        // A cycle below 1000 ms, 0 included, is replaced by 15000: 500 becomes 15000, while 1000
        // and 2000 stay. This keeps a frame without a set cycle from being reloaded without pause.
        FCGX_FPrintF(cgx_request.out, "%u", v.update_cycle_in_ms < 1000 ? 15000u : v.update_cycle_in_ms);
    }
    return 0;
}

int draw_menu_home(const c8_t* key, void* record) {
    static T_wui_home_view v;
    cgi_request& req = req_of(record);
    if (key == nullptr) {
        return start_view(v, wui_home_view, req, "page_menu_home", draw_menu_home);
    }
    // Each entry covers the types from "from" to "to", both included; a single type has the same
    // value twice. The HTML and empty boxes rely on their sizes, 1x1 to 2x2, lying together in the
    // numbering of the types.
    static constexpr struct {
        s32_t from, to;
        T_wui_renderer draw;
    } c_boxes[] = {
        {e_item_type_measurement_box, e_item_type_measurement_box, draw_item_box_measure},
        {e_item_type_dos_status_box, e_item_type_dos_status_box, draw_item_box_status_dos},
        {e_item_type_html_box_1x1, e_item_type_html_box_2x2, draw_item_box_html},
        {e_item_type_empty_box_1x1, e_item_type_empty_box_2x2, draw_item_box_empty},
        {e_item_type_empty_box_addon, e_item_type_empty_box_addon, draw_item_box_empty},
        {e_item_type_box_addon_switch, e_item_type_box_addon_switch, draw_item_box_addon_switch},
        {e_item_type_box_addon_value, e_item_type_box_addon_value, draw_item_box_addon_value},
        {e_item_type_measurement_box_o2, e_item_type_measurement_box_o2, draw_item_box_o2},
    };
    if (std::string_view(key) != "item.boxes") {
        return 0;
    }
    for (int i = 0; i < v.no_of_boxes && i < WUI_HOME_BOXES_MAX; i++) {
        const T_Hmi_item& b = v.box[i].box;
        // The search does not stop at a hit, so the ranges in the table must not overlap, or a box
        // would be drawn twice. A type outside all of them draws nothing.
        for (const auto& c : c_boxes) {
            if (b.type >= c.from && b.type <= c.to) {
                // The last field carries the box's border line here; the rows of the menus pass 0
                // in this place.
                T_wui_item_record r = {req.session, b.type, b.id, v.box[i].border_line};
                c.draw(nullptr, &r);
            }
        }
    }
    return 0;
}
