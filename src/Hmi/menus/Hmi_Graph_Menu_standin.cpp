// Stands in for the graph menus until that module is built.
#include <cstring>

#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"

namespace {
// The press is answered, nothing happens, the log says why.
err_code_t not_available(const c8_t* what) {
    log_warning_("%s: not available (stand-in)\n", what);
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
boolean_t graph_rebuild_needed(s16_t) {
    return FALSE;
}
void graph_reset_start(s16_t) {}
err_code_t graph_go_to_date(s16_t, s32_t) {
    return not_available(__func__);
}
err_code_t graph_create_pdf(s16_t) {
    return not_available(__func__);
}
err_code_t graph_create_pdf_and_copy_to_usb(s16_t) {
    return not_available(__func__);
}
