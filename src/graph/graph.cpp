/*
 * Once a day a state machine, stepped every 15 seconds by its own thread under the global lock,
 * draws the graphs of a past day in session 0 and has each saved as a PNG in GRAPH_DIR. The names
 * begin with the date as yymmdd, so their sorted order is the order of the days; clean-up, export
 * dates and PDF contents are worked out from the names. On request the pictures of a date range
 * become one PDF for download or for the USB stick. Captures, PDFs and copies run in detached
 * workers, each kind guarded by a busy mark.
 */
#include "graph_if.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Board_path_if.h"
#include "Hmi_Date_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Graph_Menu_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Text_if.h"
#include "pdf_if.h"
#include "rtc_if.h"
#include "threading_if.h"
#include "usb_if.h"

// Each entry of a row is the button state for one picture of the day, and 0 means no picture. The
// 0 in the third place ends the run after two pictures.
const T_graph c_graph_table[7] = {
    {e_graph_menu_bk_cl_combined, {3, 4, 0}}, {e_graph_menu_bk_br_combined, {3, 4, 0}},
    {e_graph_menu_bk_o2_combined, {3, 4, 0}}, {e_graph_menu_vr2_combined, {3, 4, 0}},
    {e_graph_menu_vr2t_combined, {3, 4, 0}},  {e_graph_menu_vr3_combined, {3, 12, 0}},
    {e_graph_menu_vr3t_combined, {3, 12, 0}},
};

namespace {

E_graph_state graph_state = e_graph_state_idle;
u16_t graph_current_graph_index = 0;
date_t graph_current_date{};
// While storing is active, FALSE makes the next idle step start a run at once; TRUE makes it wait
// for a new day.
boolean_t graph_stored = FALSE;
s16_t graph_last_stored_day = 0;
boolean_t graph_process_started_from_graph_menu = FALSE;

// Busy marks, each cleared by its worker. A second request of a kind is refused rather than
// waited for: the requester holds the global lock.
std::atomic<bool> s_capture_busy{false};
std::atomic<bool> s_download_busy{false};
std::atomic<bool> s_usb_busy{false};

// 5 March 2024 gives "240305". With fixed width and the year first, comparing keys as text
// compares dates within one century.
std::string key_of(date_t d) {
    c8_t key[32];
    std::snprintf(key, sizeof key, "%02d%02d%02d", (d.y - 2000) % 100, d.m % 100, d.d % 100);
    return key;
}

bool ends_with(const std::string& s, const c8_t* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The folder's names with that ending, ascending, as "ls *.png" would list them (no hidden
// names, no names of 100 characters or more).
std::vector<std::string> names_in(const std::string& dir, const c8_t* tail) {
    std::vector<std::string> names;
    DIR* d = opendir(board_path(dir).c_str());
    if (d == nullptr)
        return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] != '.' && name.size() < 100 && ends_with(name, tail))
            names.push_back(name);
    }
    closedir(d);
    // readdir gives names in no set order, while callers take the first and last as the oldest and
    // newest.
    std::sort(names.begin(), names.end());
    return names;
}

bool date_of_name(const std::string& name, date_t* p) {
    int y = 0, m = 0, d = 0;
    if (name.size() < 6 || std::sscanf(name.substr(0, 6).c_str(), "%2d%2d%2d", &y, &m, &d) != 3)
        return false;
    *p = {static_cast<u16_t>(d), static_cast<u16_t>(m), static_cast<u16_t>(y + 2000)};
    return true;
}

date_t date_item(T_Hmi_item_id id) {
    T_Hmi_Date_descriptor d{};
    Hmi_Date_get_descriptor(id, &d);
    return d.value;
}

void set_date_item(T_Hmi_item_id id, date_t value) {
    T_Hmi_item popup{};
    Hmi_Date_set_value(0, id, &value, &popup);
}

// The first row whose menu item is valid on this device; nullptr when none is, which callers must
// expect.
const T_graph* device_row() {
    for (const T_graph& row : c_graph_table) {
        boolean_t valid = FALSE;
        if (Hmi_Items_check_validity(0, row.id, &valid) == e_err_ok && valid)
            return &row;
    }
    return nullptr;
}

// The worker clears the mark itself; a worker that cannot start clears it here.
template <typename F> bool start_worker(std::atomic<bool>& busy, const c8_t* what, F&& work) {
    try {
        // The thread is detached and outlives the caller, so the job must own all it uses: the
        // lambdas passed here capture by value. The caller has set the mark before.
        std::thread([job = std::forward<F>(work)]() mutable {
            pthread_setname_np(pthread_self(), "graph_work");
            job();
        }).detach();
        return true;
    } catch (const std::system_error& e) {
        busy = false;
        log_error_("no worker for %s (%s) (%s)\n", what, e.what(), "start_worker");
        return false;
    }
}

// ---- The store machine's steps ----

void graph_store_png(const std::string& path) {
    // exchange tests and sets in one step. A skipped picture is not tried again, as the machine
    // moves on to the next index either way.
    if (s_capture_busy.exchange(true)) {
        log_warning_("capture of %s skipped: the last one still runs (%s)\n", path.c_str(), __func__);
        return;
    }
    start_worker(s_capture_busy, "graph_store_png", [path] {
        pdf_create_png(path.c_str());
        s_capture_busy = false;
    });
}

// The order counts: the date is fixed first and gives the day to remember, and session 0's graph
// settings are backed up before graph_draw changes them. The current menu is noted so that the end
// of the run knows whether to show a graph again or remove it.
void graph_start_store_process() {
    delete_all_pdfs();
    graph_set_current_graph_date();
    graph_last_stored_day = static_cast<s16_t>(graph_current_date.d);
    Hmi_Graph_store_backup(0);
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(0, &menu);
    graph_process_started_from_graph_menu = menu.type == e_item_type_graph_menu ? TRUE : FALSE;
}

// Also reached when a picture could not be drawn. graph_stored is set even then, so a device
// without a valid graph menu tries once a day and not every 15 seconds.
void graph_finish_store_process() {
    graph_state = e_graph_state_idle;
    Hmi_Graph_restore_from_backup(0);
    if (graph_process_started_from_graph_menu)
        Hmi_Session_request_graph();
    else
        Hmi_Session_request_remove_graph();
    graph_stored = TRUE;
    delete_old_files(GRAPH_KEEP_DAYS);
    set_export_dates_from_available_files();
}

// Example: the pictures of the 14th are stored. On the 16th at 00:30 yesterday is the 15th, but
// hour 0 holds the run back; from 01:00 it starts and takes the 15th. With nothing stored yet the
// run starts at once, whatever the hour.
bool graph_start_condition() {
    E_Hmi_Enum_value_id active = e_enum_val_null;
    if (Hmi_Enum_get_value_id(e_enum_graph_store_active, &active) != e_err_ok || active != e_enum_val_active)
        return false;
    if (!graph_stored)
        return true;
    date_t today{}, yesterday{};
    rtc_getDate(&today);
    rtc_date_subtract_days(today, 1, &yesterday);
    if (static_cast<s16_t>(yesterday.d) == graph_last_stored_day)
        return false;
    clock_time_t now{};
    rtc_getTime(&now);
    if (now.h == 0)
        return false;
    graph_stored = FALSE;
    return true;
}

// Runs before the store machine is set up, so the export dates and the stored mark come from a
// folder whose old files are already removed.
void mmc_prepare() {
    std::error_code ec;
    std::filesystem::create_directories(board_path(GRAPH_DIR), ec);
    if (ec)
        log_error_("Something happened during mkdir -p %s  %d errno=%d (%s) (%s)\n", GRAPH_DIR, -1,
                   ec.value(), ec.message().c_str(), "mmc_prepare");
    delete_all_pdfs();
    // What a write cut short by a power loss left beside its file.
    for (const std::string& name : names_in(GRAPH_DIR, ".part"))
        unlink(board_path(std::string(GRAPH_DIR) + "/" + name).c_str());
    delete_old_files(GRAPH_KEEP_DAYS);
}

// Its first step comes after more than two minutes, so the software watchdog does not watch it.
void graph_thread() {
    pthread_setname_np(pthread_self(), "graph");
    std::this_thread::sleep_for(std::chrono::seconds(120));
    mmc_prepare();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    {
        // The inner block gives the lock back before the loop; in the loop the guard is taken
        // after the sleep, so the lock is held for one step only.
        threading_guard hold;
        graph_reset_store_machine();
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(15));
        threading_guard hold;
        graph_main();
    }
}

// Copies src to the open descriptor out; false on a short read or write.
bool copy_into(int in, int out) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

// ---- Interface ----

err_code_t graph_get_graph_menu_id(T_Hmi_item_id* p_id) {
    const T_graph* row = device_row();
    *p_id = row != nullptr ? row->id : T_Hmi_item_id{e_graph_menu_bk_cl_combined};
    return e_err_ok;
}

E_graph_state graph_get_state() {
    return graph_state;
}

date_t graph_get_current_graph_date() {
    return graph_current_date;
}

void graph_set_current_graph_date() {
    date_t today{};
    clock_time_t now{};
    rtc_getDate(&today);
    rtc_getTime(&now);
    // Until 01:00 the day before yesterday still counts: at 00:20 on the 16th this gives the 14th,
    // at 01:00 the 15th.
    rtc_date_subtract_days(today, now.h == 0 ? 2 : 1, &graph_current_date);
}

// One picture of the due day in the folder is enough to count it as stored, so a restart does not
// draw it again. The date must be set before the check, which looks for that day's files.
void graph_reset_store_machine() {
    set_export_dates_from_available_files();
    graph_state = e_graph_state_idle;
    graph_set_current_graph_date();
    graph_stored = graph_current_graph_is_stored();
    graph_last_stored_day = graph_stored ? static_cast<s16_t>(graph_current_date.d) : 0;
    graph_process_started_from_graph_menu = FALSE;
    graph_current_graph_index = 0;
}

std::string graph_create_filename(date_t date, u16_t index) {
    c8_t path[100];
    std::snprintf(path, sizeof path, "%s/%s_%02d.png", GRAPH_DIR, key_of(date).c_str(), index % 100);
    return path;
}

err_code_t graph_draw(u16_t index) {
    const T_graph* row = device_row();
    if (row == nullptr)
        return e_err_failure;
    // An empty slot is how a run normally ends: graph_main takes the error as the sign to finish.
    if (index >= 3 || row->button_state[index] == 0)
        return e_err_range;
    Hmi_Graph_Menu_set_graph_button_state(0, row->button_state[index]);
    Hmi_Enum_set_value_id(0, e_enum_graph_scale, e_enum_val_scale_24h);
    // The day the picture is named after, from 23:59 of the day before for 24 hours: in the
    // hour after midnight that is the day before yesterday, not the day the clock last ended.
    struct tm midnight {};
    // struct tm counts years from 1900 and months from 0: 5 March 2024 becomes 124, 2, 5, and 60
    // seconds less than its midnight is 4 March 23:59.
    midnight.tm_year = graph_current_date.y - 1900;
    midnight.tm_mon = graph_current_date.m - 1;
    midnight.tm_mday = graph_current_date.d;
    Hmi_Graph_Menu_go_to_date(0, rtc_mktime(&midnight) - 60);
    Hmi_Session_request_graph();
    return e_err_ok;
}

// Drawing and storing are separate steps, so the display has about 15 seconds to show a requested
// graph before it is captured. With two pictures the steps are: start, draw 0, store 0, draw 1,
// store 1, and a draw of index 2 that fails and finishes the run.
void graph_main() {
    switch (graph_state) {
    case e_graph_state_idle:
        if (graph_start_condition()) {
            graph_current_graph_index = 0;
            graph_start_store_process();
            graph_state = e_graph_state_draw;
        }
        break;
    case e_graph_state_draw:
        if (graph_draw(graph_current_graph_index) == e_err_ok)
            graph_state = e_graph_state_store;
        else
            graph_finish_store_process();
        break;
    case e_graph_state_store:
        graph_store_png(graph_create_filename(graph_current_date, graph_current_graph_index));
        graph_current_graph_index++;
        if (graph_current_graph_index <= 2)
            graph_state = e_graph_state_draw;
        else
            graph_finish_store_process();
        break;
    default:
        graph_state = e_graph_state_idle;
        break;
    }
}

err_code_t graph_init() {
    try {
        std::thread(graph_thread).detach();
    } catch (const std::system_error& e) {
        log_error_("no graph thread (%s) (%s)\n", e.what(), __func__);
        return e_err_failure;
    }
    return e_err_ok;
}

// FALSE means that no capture, PDF or copy is at work; an export worker clears its mark before it
// waits for the global lock, so its last popup step may still follow.
boolean_t graph_workers_running() {
    return s_capture_busy || s_download_busy || s_usb_busy ? TRUE : FALSE;
}

std::vector<std::string> create_filename_list() {
    std::vector<std::string> names = names_in(GRAPH_DIR, ".png");
    // The list is ascending, so the cut keeps the oldest names, which are the ones
    // delete_old_files looks for.
    if (names.size() > static_cast<size_t>(GRAPH_MAX_FILES))
        names.resize(GRAPH_MAX_FILES);
    return names;
}

std::vector<std::string> create_filename_list_for_time_range(date_t start, date_t end) {
    const std::string from = key_of(start), to = key_of(end);
    std::vector<std::string> list;
    for (const std::string& name : names_in(GRAPH_DIR, ".png")) {
        const std::string key = name.substr(0, 6);
        // Both ends belong to the range, and a start after the end gives an empty list. When the
        // limit is reached the latest pictures are left out.
        if (key >= from && key <= to) {
            list.push_back(std::string(GRAPH_DIR) + "/" + name);
            if (list.size() == static_cast<size_t>(GRAPH_MAX_FILES))
                break;
        }
    }
    return list;
}

boolean_t graph_current_graph_is_stored() {
    return create_filename_list_for_time_range(graph_current_date, graph_current_date).empty() ? FALSE : TRUE;
}

err_code_t set_export_dates_from_available_files() {
    const std::vector<std::string> names = names_in(GRAPH_DIR, ".png");
    date_t first{}, last{};
    if (names.empty() || !date_of_name(names.front(), &first) || !date_of_name(names.back(), &last)) {
        date_t today{};
        rtc_getDate(&today);
        set_date_item(e_date_graph_export_start, today);
        set_date_item(e_date_graph_export_end, today);
        return e_err_failure;
    }
    set_date_item(e_date_graph_export_start, first);
    set_date_item(e_date_graph_export_end, last);
    return e_err_ok;
}

err_code_t delete_old_files(s16_t days) {
    struct tm t {};
    rtc_timestamp_to_tm(rtc_bk5_time() - static_cast<time_t>(days) * 86400, &t);
    c8_t key[32];
    std::snprintf(key, sizeof key, "%02d%02d%02d", (t.tm_year - 100) % 100, (t.tm_mon + 1) % 100,
                  t.tm_mday % 100);
    for (const std::string& name : create_filename_list()) {
        // With days = 3 on 10 March the key is that of 7 March: pictures of the 6th and older go,
        // those of the 7th stay.
        if (name.compare(0, 6, key) < 0) {
            const std::string path = board_path(std::string(GRAPH_DIR) + "/" + name);
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
                log_error_("Something happened during rm -f %s/%s  %d errno=%d (%s) (%s)\n", GRAPH_DIR,
                           name.c_str(), -1, errno, std::strerror(errno), "delete_old_files");
        }
    }
    return e_err_ok;
}

err_code_t delete_all_pdfs() {
    for (const std::string& name : names_in(GRAPH_DIR, ".pdf"))
        unlink(board_path(std::string(GRAPH_DIR) + "/" + name).c_str());
    return e_err_ok;
}

std::string get_pdf_filename(date_t start, date_t end) {
    string_100_t device = "", serial = "";
    Hmi_Text_get_value(e_text_pc_name, device);
    Hmi_Text_get_value(e_text_serial_no_complete_var, serial);
    // The two parts are cut to 18 and 15 characters before the forbidden ones are replaced:
    // "Pool/1" becomes "Pool_1", which keeps the slash from being read as a folder.
    device[18] = '\0';
    serial[15] = '\0';
    // One file in the graph folder, one a FAT stick can hold and one the download hands out.
    for (c8_t* s : {device, serial}) {
        for (c8_t* c = s; *c != '\0'; c++) {
            if (std::strchr("/\\:*?\"<>|&;", *c) != nullptr || static_cast<unsigned char>(*c) < 0x20)
                *c = '_';
        }
    }
    return std::string(GRAPH_DIR) + "/" + key_of(start) + "-" + key_of(end) + "_" + device + "_" + serial +
           ".pdf";
}

err_code_t create_pdf_for_time_range(const c8_t* path, date_t start, date_t end) {
    const std::vector<std::string> list = create_filename_list_for_time_range(start, end);
    if (list.empty())
        return e_err_range;
    // The pointers lead into the strings of list, which must stay alive and unchanged until
    // pdf_create_pdf returns.
    std::vector<const c8_t*> paths;
    for (const std::string& p : list)
        paths.push_back(p.c_str());
    return pdf_create_pdf(path, paths.data(), static_cast<s16_t>(paths.size()));
}

err_code_t copy_pdf_to_usb(const c8_t* path) {
    if (!usb_is_mounted())
        return e_err_failure;
    const std::string dir = board_path(GRAPH_USB_DIR);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        log_error_("Something happened during mkdir -p %s  %d errno=%d (%s) (%s)\n", GRAPH_USB_DIR, -1, errno,
                   std::strerror(errno), "usb_prepare");
        return e_err_failure;
    }
    const c8_t* slash = std::strrchr(path, '/');
    const std::string name = slash == nullptr ? path : slash + 1;
    const std::string target = dir + "/" + name;
    // The copy grows under a .part name and is renamed when complete and synced, so a stick pulled
    // out during the copy holds no half PDF under the real name.
    const std::string part = dir + "/" + name + ".part";
    const int in = open(board_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0 && copy_into(in, out) && fsync(out) == 0;
    const int e = errno;
    // close can report a write error that came late, so its result counts too.
    if (out >= 0 && close(out) != 0)
        ok = false;
    if (in >= 0)
        close(in);
    if (ok && std::rename(part.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        log_error_("copy of %s to the stick failed errno=%d (%s) (%s)\n", name.c_str(), e, std::strerror(e),
                   "copy_pdf_to_usb");
        unlink(part.c_str());
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t graph_create_pdf(s16_t session) {
    if (s_download_busy.exchange(true)) {
        Hmi_Session_request_popup(session, e_popup_blocked_by_other_user);
        return e_err_failure;
    }
    // The dates are read here, while the caller holds the global lock, and copied into the worker;
    // a later change of the items does not touch a running export.
    const date_t start = date_item(e_date_graph_export_start), end = date_item(e_date_graph_export_end);
    const std::string path = get_pdf_filename(start, end);
    Hmi_Session_request_popup(session, e_popup_prepare_graph);
    const bool started = start_worker(s_download_busy, __func__, [session, path, start, end] {
        create_pdf_for_time_range(path.c_str(), start, end);
        s_download_busy = false;
        threading_guard hold;
        Hmi_Session_set_download_filename(session, path.c_str());
        Hmi_Session_request_remove_popup(session);
    });
    if (!started) {
        Hmi_Session_request_remove_popup(session);
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t graph_create_pdf_and_copy_to_usb(s16_t session) {
    // Checked before the mark is set, so this return cannot leave the mark standing.
    if (!usb_is_mounted()) {
        Hmi_Session_request_popup(session, e_popup_no_usb_stick);
        return e_err_failure;
    }
    if (s_usb_busy.exchange(true)) {
        Hmi_Session_request_popup(session, e_popup_blocked_by_other_user);
        return e_err_failure;
    }
    const date_t start = date_item(e_date_graph_export_start), end = date_item(e_date_graph_export_end);
    const std::string path = get_pdf_filename(start, end);
    Hmi_Session_request_popup(session, e_popup_copy_graph_to_usb);
    const bool started = start_worker(s_usb_busy, __func__, [session, path, start, end] {
        const err_code_t built = create_pdf_for_time_range(path.c_str(), start, end);
        const err_code_t copied = built == e_err_ok ? copy_pdf_to_usb(path.c_str()) : built;
        // The PDF in the graph folder was only the source of the copy and goes whether or not the
        // copy worked.
        unlink(board_path(path).c_str());
        s_usb_busy = false;
        threading_guard hold;
        // A range without pictures has nothing to copy; anything else that failed is said.
        if (copied == e_err_ok || copied == e_err_range)
            Hmi_Session_request_remove_popup(session);
        else
            Hmi_Session_request_popup(session, e_popup_error_copy_software);
    });
    if (!started) {
        Hmi_Session_request_popup(session, e_popup_error_copy_software);
        return e_err_failure;
    }
    return e_err_ok;
}
