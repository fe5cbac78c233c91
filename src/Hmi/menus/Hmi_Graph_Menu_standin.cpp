// Stands in for the part of the graph menus not built yet: the PDF export.
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"

namespace {
// The press is answered, nothing happens, the log says why.
err_code_t not_available(const c8_t* what) {
    log_warning_("%s: not available (stand-in) (%s)\n", what, what);
    return e_err_failure;
}
} // namespace

err_code_t graph_create_pdf(s16_t) {
    return not_available(__func__);
}
err_code_t graph_create_pdf_and_copy_to_usb(s16_t) {
    return not_available(__func__);
}
