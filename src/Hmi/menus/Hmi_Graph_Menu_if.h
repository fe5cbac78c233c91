// Graph menus: the measurement curves of the data log, their PDF export and their time window.
// Called by the help menu, the standard menu functions and the session model under the global
// lock. Results: 0 success, 255 not available.
#pragma once

#include "Hmi_if.h"

// Help page (string_1000_t) of a graph menu; page is not used.
err_code_t Hmi_Graph_Menu_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// The graph page of the device's model.
T_Hmi_item_id graph_menu_id();
// Whether the session's graph window has moved past now, so the curves must be drawn anew.
boolean_t graph_rebuild_needed(s16_t session);
// Draws the session's curves anew from the newest samples.
void graph_reset_start(s16_t session);
// Moves the session's window to end at t_local (seconds, local time).
err_code_t graph_go_to_date(s16_t session, s32_t t_local);
// The session's curves as a PDF, and that PDF copied to the USB stick.
err_code_t graph_create_pdf(s16_t session);
err_code_t graph_create_pdf_and_copy_to_usb(s16_t session);
