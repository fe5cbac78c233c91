// The daily graph pictures: a capture of the panel's 24-hour graph of yesterday into
// "YYMMDD_NN.png" on the memory card (kept three weeks), and their export as a PDF for a
// session's download or onto the USB stick.
//
// The store machine and the requests run under the global lock; captures and exports run in
// detached workers without it.
#pragma once

#include <string>
#include <vector>

#include "Basetypes_if.h"
#include "Hmi_if.h"

constexpr const c8_t* GRAPH_DIR = "/media/mmcp3/graph";
constexpr const c8_t* GRAPH_USB_DIR = "/media/usb/graph";
constexpr s16_t GRAPH_MAX_FILES = 100;
constexpr s16_t GRAPH_KEEP_DAYS = 21;

typedef enum E_graph_state {
    e_graph_state_idle = 0,
    e_graph_state_draw = 1,
    e_graph_state_store = 2,
} E_graph_state;

typedef struct T_graph {
    T_Hmi_item_id id;      // a combined graph menu
    u16_t button_state[3]; // curve buttons of the first, second and third picture; 0 none
} T_graph;

extern const T_graph c_graph_table[7];

// Starts the graph thread (first step about 138 s later, then every 15 s). 0 or 255.
err_code_t graph_init();
// The combined graph menu of the device (the first valid row), 18001 when none is. 0.
err_code_t graph_get_graph_menu_id(T_Hmi_item_id* p_id);
// The export range from the oldest to the newest picture; today for both and 255 when there
// is none. Global lock held.
err_code_t set_export_dates_from_available_files();
// Starts the PDF export of the export range for download by the session: 0; 255 with the
// pop-up "blocked" while another download export runs. Global lock held.
err_code_t graph_create_pdf(s16_t session);
// Starts the PDF export onto the USB stick: 0; 255 with a pop-up when no stick is mounted or
// another USB export runs. A copy that fails shows the copy-failed pop-up. Global lock held.
err_code_t graph_create_pdf_and_copy_to_usb(s16_t session);
// TRUE while a capture or an export worker runs.
boolean_t graph_workers_running();

// ---- The store machine (one step every 15 s, global lock held) ----

void graph_main();
E_graph_state graph_get_state();
// Sets the boot state as the thread does before its first step: export dates, state idle,
// current graph date, whether its pictures exist.
void graph_reset_store_machine();
// Yesterday, or the day before when the hour is 0.
void graph_set_current_graph_date();
date_t graph_get_current_graph_date();
err_code_t graph_draw(u16_t index);
// "/media/mmcp3/graph/YYMMDD_NN.png" for date and picture index (a board path).
std::string graph_create_filename(date_t date, u16_t index);

// ---- Files ----

// The pictures' names in the graph folder, ascending, at most 100 (the oldest).
std::vector<std::string> create_filename_list();
// The pictures of a date range as board paths, ascending, at most 100.
std::vector<std::string> create_filename_list_for_time_range(date_t start, date_t end);
boolean_t graph_current_graph_is_stored();
// Removes the pictures older than today - days; 0, 255 when the folder cannot be read.
err_code_t delete_old_files(s16_t days);
err_code_t delete_all_pdfs();
// "/media/mmcp3/graph/YYMMDD-YYMMDD_<device>_<serial>.pdf"; characters a FAT stick cannot
// hold, and '&' and ';' that the download refuses in a name, become '_'.
std::string get_pdf_filename(date_t start, date_t end);
// 3 and no document when the range holds no picture; else pdf_create_pdf's result.
err_code_t create_pdf_for_time_range(const c8_t* path, date_t start, date_t end);
// Copies the document into "/media/usb/graph" under its own name, beside and renamed into
// place. 0; 255 when no stick is mounted or the copy fails (nothing half-written is left).
err_code_t copy_pdf_to_usb(const c8_t* path);
