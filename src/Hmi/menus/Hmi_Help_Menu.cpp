// Help menu: dispatches the help page to the module of the item's kind.
#include "Hmi_Help_Menu_if.h"

#include <cstdio>
#include <cstring>

#include "Hmi_Code_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Icon_Menu_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Menu_Sequence_if.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Phone_No_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "Hmi_item_helpers.h"

namespace {

// Last resort for kinds that have no row in c_kind_help.
constexpr const c8_t* c_no_help = "Sorry, no help available yet!";
constexpr const c8_t* c_headline_error = "Error: Hmi_Help_Menu_get_descriptor";

// Each kind's help page.
struct T_kind_help {
    E_Hmi_item_type kind;
    T_Hmi_help_page_fn help;
};
// One row per kind, searched from the top. Several kinds may share a function, as the three enum
// kinds and the text and ip kinds do. A new kind needs a row here, or its items show c_no_help.
const T_kind_help c_kind_help[] = {
    {e_item_type_standard_menu, Hmi_Standard_Menu_get_help_page},
    {e_item_type_icon_menu, Hmi_Icon_Menu_get_help_page},
    {e_item_type_home_menu, Hmi_Home_Menu_get_help_page},
    {e_item_type_eventlog_menu, Hmi_Eventlog_Menu_get_help_page},
    {e_item_type_access_menu, Hmi_Access_Menu_get_help_page},
    {e_item_type_login_menu, Hmi_Login_Menu_get_help_page},
    {e_item_type_graph_menu, Hmi_Graph_Menu_get_help_page},
    {e_item_type_menu_sequence, Hmi_Menu_Sequence_get_help_page},
    {e_item_type_num, Hmi_Num_get_help_page},
    {e_item_type_enum_1, Hmi_Enum_get_help_page},
    {e_item_type_enum_x, Hmi_Enum_get_help_page},
    {e_item_type_enum_button_set, Hmi_Enum_get_help_page},
    {e_item_type_text, Hmi_Text_get_help_page},
    {e_item_type_ip, Hmi_Text_get_help_page},
    {e_item_type_time, Hmi_Time_get_help_page},
    {e_item_type_date, Hmi_Date_get_help_page},
    {e_item_type_code, Hmi_Code_get_help_page},
    {e_item_type_phone_no, Hmi_Phone_No_get_help_page},
    {e_item_type_message, Hmi_Message_get_help_page},
};

// Gives nullptr for a kind without a row, so the caller has to test the result before calling
// through it.
T_Hmi_help_page_fn help_of(E_Hmi_item_type kind) {
    for (const T_kind_help& k : c_kind_help)
        if (k.kind == kind)
            return k.help;
    return nullptr;
}

} // namespace

err_code_t Hmi_Help_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                        T_Hmi_Help_Menu_descriptor* p) {
    p->this_.id = item_id;
    p->this_.type = e_item_type_help_menu;
    p->this_.class_ = e_param_class_no_parameter;
    p->no_of_pages = 1;
    // Written before the lookup, so a failed lookup still leaves a terminated headline. Success
    // overwrites it.
    std::strcpy(p->headline, c_headline_error);
    string_100_t name;
    err_code_t rc = Hmi_Items_get_name(session_id, item_id, name);
    // The limit of sizeof headline - 3 leaves room for "? " (two bytes) and the terminating zero.
    // The cut length goes in as the precision of %.*s, so a long name is shortened without
    // changing name itself.
    if (rc == e_err_ok)
        std::snprintf(p->headline, sizeof p->headline, "? %.*s", static_cast<int>(Basetypes_utf8_cut(name, std::strlen(name), sizeof p->headline - 3)),
                      name);
    return rc;
}

err_code_t Hmi_Help_Menu_get_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html) {
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(item_id, &item);
    if (rc != e_err_ok)
        return rc;
    // The kind comes from the registry's item and not from the number range of item_id, so this
    // module needs no knowledge of how identifiers are laid out.
    T_Hmi_help_page_fn help = help_of(item.type);
    if (!help) {
        std::strcpy(p_html, c_no_help);
        return e_err_ok;
    }
    // The module's own return code is passed on unchanged. The buffer has to hold a string_1000_t,
    // as its size is not handed over.
    return help(session_id, item_id, page, p_html);
}
