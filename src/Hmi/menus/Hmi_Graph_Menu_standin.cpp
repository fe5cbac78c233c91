// Stands in for the parts of the graph menus not built yet: help, page id and PDF export.
#include <cstring>

#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"

namespace {
// The press is answered, nothing happens, the log says why.
err_code_t not_available(const c8_t* what) {
    log_warning_("%s: not available (stand-in) (%s)\n", what, what);
    return e_err_failure;
}
} // namespace

err_code_t Hmi_Graph_Menu_get_help_page(s16_t, T_Hmi_item_id, s16_t, c8_t* p_html) {
    std::strcpy(p_html, "Sorry, no help available yet!");
    return e_err_ok;
}
T_Hmi_item_id graph_menu_id() {
    return e_graph_menu_bk_cl_combined;
}
err_code_t graph_create_pdf(s16_t) {
    return not_available(__func__);
}
err_code_t graph_create_pdf_and_copy_to_usb(s16_t) {
    return not_available(__func__);
}
