// Measurement datalog (see Hmi_Database_if.h for the design).
//
// Data moves between databases only row by row through librrd (fetch, then one update per
// row), never by copying a live file: a card file is only ever replaced by a whole copy of
// its twin written to a work file and renamed into place.
#include "Hmi_Database_if.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <rrd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "Board_path_if.h"
#include "Config_conditions_if.h"
#include "Config_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_request_if.h"
#include "Hmi_if.h"
#include "Hmi_system_if.h"
#include "Hmi_watchdog_if.h"
#include "alarm_if.h"
#include "dataserver_if.h"
#include "o2_if.h"
#include "rtc_if.h"
#include "threading_if.h"

// Both have external linkage and are defined after the unnamed namespace, but copy_pair and
// prepare_card inside it already call them.
err_code_t filecopy(const c8_t* source, const c8_t* destination);
err_code_t filemove(const c8_t* source, const c8_t* destination);

namespace {

constexpr time_t c_day = 86400;
constexpr time_t c_hour = 3600;
constexpr time_t c_year = 365 * c_day;
// Seconds the newest RAM row may lag behind the clock before hmi_db_restore reads the card. After
// a restart of the program alone the RAM files are still fresh and are left as they are.
constexpr time_t c_restore_age = 300;
constexpr double c_nan = std::numeric_limits<double>::quiet_NaN();

// Held around the fetches, updates and creation of the RAM pair. It is not recursive: hmi_db_init
// takes it itself, so hmi_db_store must call hmi_db_init before taking it, not inside the locked
// block.
std::mutex db_mutex;
// Cleared by hmi_datalog_start and set at the end of hmi_datalog_prepare, after init and restore
// have been tried for each channel. It says that preparation is over, not that it succeeded.
std::atomic<bool> b_Hmi_Database_init_done{false};

// ---- Channels -------------------------------------------------------------------------

typedef struct T_db_channel {
    s32_t id; // also the value item
    T_Hmi_item_id dose;
    // The bromine item replaces the plain one when the bromine condition is set; e_no_item there
    // means that the plain limit serves both cases. The same holds for max.
    T_Hmi_item_id min, min_bromine;
    T_Hmi_item_id max, max_bromine;
    // Unused slots hold e_no_item and are skipped when the alert bits are formed.
    std::array<T_Hmi_item_id, 3> level_alarms; // bit 2: any of them active
    T_Hmi_item_id dostime_alarm;               // bit 4
} T_db_channel;

// The order matters: hmi_db_channel_id and c_store_cycle use the position in this table. The id
// also becomes part of the file names, so a changed id would no longer find its old files.
constexpr T_db_channel c_channels[HMI_DB_NO_OF_CHANNELS] = {
    {e_num_ph, e_num_ph_dos_rate, e_num_ph_lower_al, e_no_item, e_num_ph_upper_al, e_no_item,
     {e_msg_al_ph_level, e_msg_al_level_ph_minus, e_msg_al_level_ph_plus}, e_msg_al_ph_dostime},
    {e_num_cl, e_num_cl_dos_rate, e_num_cl_lower_al, e_no_item, e_num_cl_upper_al, e_no_item,
     {e_msg_al_cl_level, e_no_item, e_no_item}, e_msg_al_cl_dostime},
    {e_num_mv, e_num_mv_dos_rate, e_num_mv_lower_al_cl, e_num_mv_lower_al_br, e_num_mv_upper_al_cl,
     e_num_mv_upper_al_br, {e_msg_al_mv_level, e_no_item, e_no_item}, e_msg_al_mv_dostime},
    {e_num_t1, e_no_item, e_num_t1_lower_al, e_no_item, e_num_t1_upper_al, e_no_item,
     {e_no_item, e_no_item, e_no_item}, e_no_item},
    {e_num_o2_current, e_num_o2_dos_rate, e_no_item, e_no_item, e_num_o2_amount, e_no_item,
     {e_msg_al_o2_level, e_no_item, e_no_item}, e_no_item},
};

// Returns nullptr for an id that is not in the table. The public functions use this as their range
// check before they build a file name from the id.
const T_db_channel* channel_of(s32_t id) {
    for (const T_db_channel& c : c_channels) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// ---- Files and layouts ----------------------------------------------------------------

enum E_db_kind { e_db_v = 0, e_db_p = 1 };

// Describes one kind of file. create_db writes it and db_valid checks against it, so a change here
// makes existing files count as damaged and be set aside at the next check.
typedef struct T_db_layout {
    // The order is part of the format: updates pass no template, so librrd assigns the values by
    // position. hmi_db_fetch_at reads the columns by the same positions.
    std::array<const c8_t*, 4> ds;
    s16_t ds_count;
    const c8_t* cf;
    // Share of a row's one-second points that may be unknown before the row itself is unknown.
    // With 0.5 half a minute may be missing; with 0.999 a single known second is enough, as 59/60
    // = 0.983 and 899/900 = 0.9989 both stay below the limit.
    const c8_t* xff;
} T_db_layout;

// Indexed by E_db_kind, so the first entry must stay the value layout and the second the reference
// layout.
constexpr T_db_layout c_layouts[2] = {
    {{"value", "dose", "reserved", nullptr}, 3, "AVERAGE", "0.5"},
    {{"reference", "min", "max", "alert"}, 4, "MAX", "0.999"},
};

typedef struct T_db_archive {
    // One-second points in a row, as the databases have a step of 1 second: 60 makes a one-minute
    // row, 900 a 15-minute row.
    unsigned long pdp_per_row;
    unsigned long rows;
} T_db_archive;

// RAM: a day of one-minute rows. Card: 30 days of one-minute rows, a year of 15-minute rows.
constexpr T_db_archive c_ram_archives[] = {{60, 1440}};
// 43200 rows of 60 s are 30 days, and 35040 rows of 900 s are 31536000 s, which is 365 days and
// equals c_year.
constexpr T_db_archive c_card_archives[] = {{60, 43200}, {900, 35040}};

const c8_t* const c_card_dir = "/media/mmcp3/db";
const c8_t* const c_ram_dir = "/tmp/db";

std::string db_name(const c8_t* dir, E_db_kind kind, s32_t id, const c8_t* ext) {
    return board_path(std::string(dir) + (kind == e_db_v ? "/db_v" : "/db_p") + std::to_string(id) + ext);
}
std::string ram_file(E_db_kind kind, s32_t id) {
    return db_name(c_ram_dir, kind, id, ".tmp");
}
std::string card_file(E_db_kind kind, s32_t id) {
    return db_name(c_card_dir, kind, id, ".rrd");
}
std::string backup_file(E_db_kind kind, s32_t id) {
    return db_name(c_card_dir, kind, id, ".bak");
}
// Shared by all channels: one channel is created or stored at a time.
std::string work_file(E_db_kind kind) {
    // The work file lies in the card directory because rename cannot cross file systems; this lets
    // filemove swap it into place in a single step.
    return board_path(std::string(c_card_dir) + (kind == e_db_v ? "/db_vX.tmp" : "/db_pX.tmp"));
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string rrd_error_text() {
    const c8_t* e = rrd_get_error();
    std::string text = e != nullptr ? e : "";
    // librrd keeps its error text until it is cleared, so the text is copied first and a later
    // failure does not report this one again.
    rrd_clear_error();
    return text;
}

// librrd's own check of the header and size, then the layout this module writes: anything
// else (a zero-length, cut or foreign file) is not ours to update.
bool db_valid(const std::string& path, E_db_kind kind, bool card, std::string* p_why) {
    // The list belongs to this function, and the map below only points into it. It may be freed
    // only after the last lookup through count and text.
    rrd_info_t* info = rrd_info_r(path.c_str());
    if (info == nullptr) {
        *p_why = rrd_error_text();
        return false;
    }
    std::map<std::string, const rrd_info_t*> keys;
    for (const rrd_info_t* i = info; i != nullptr; i = i->next) {
        keys[i->key] = i;
    }
    auto count = [&](const std::string& key) -> long {
        auto it = keys.find(key);
        // A missing key or one of another type gives -1, which equals no expected step, index or
        // row count, so a missing entry fails the check.
        return it != keys.end() && it->second->type == RD_I_CNT ? static_cast<long>(it->second->value.u_cnt) : -1;
    };
    auto text = [&](const std::string& key) -> std::string {
        auto it = keys.find(key);
        return it != keys.end() && it->second->type == RD_I_STR ? it->second->value.u_str : "";
    };
    const T_db_layout& layout = c_layouts[kind];
    bool ok = count("step") == 1;
    long sources = 0;
    for (const auto& entry : keys) {
        // Counts the data sources by their index keys. Together with the loop below this demands
        // exactly the expected names in the expected order, with no extra source.
        sources += entry.first.starts_with("ds[") && entry.first.ends_with("].index");
    }
    ok = ok && sources == layout.ds_count;
    for (s16_t k = 0; ok && k < layout.ds_count; k++) {
        ok = count(std::string("ds[") + layout.ds[k] + "].index") == k;
    }
    const T_db_archive* archives = card ? c_card_archives : c_ram_archives;
    const size_t n = card ? std::size(c_card_archives) : std::size(c_ram_archives);
    for (size_t a = 0; ok && a < n; a++) {
        const std::string rra = "rra[" + std::to_string(a) + "].";
        ok = text(rra + "cf") == layout.cf && count(rra + "rows") == static_cast<long>(archives[a].rows) &&
             count(rra + "pdp_per_row") == static_cast<long>(archives[a].pdp_per_row);
    }
    // The archive after the last expected one must not exist, otherwise a card file could pass for
    // a RAM file: both start with the same 60 s archive size only by chance of configuration, and
    // extra archives are refused here.
    ok = ok && keys.find("rra[" + std::to_string(n) + "].cf") == keys.end();
    rrd_info_free(info);
    if (!ok) {
        *p_why = "not a datalog database of this layout";
    }
    return ok;
}

// A damaged file is kept beside for inspection and is then missing for the repair steps.
void set_aside_if_damaged(const std::string& path, E_db_kind kind, bool card) {
    std::string why;
    // A missing file is no damage and is left to the callers, which test for it themselves.
    if (!exists(path) || db_valid(path, kind, card, &why)) {
        return;
    }
    const std::string aside = path + ".bad";
    // rename replaces an earlier .bad file of the same name, so at most the latest damaged copy is
    // kept. If it fails, the file is deleted instead, so that the repair steps still find the name
    // free.
    if (rename(path.c_str(), aside.c_str()) != 0) {
        log_error_("damaged database '%s' (%s) not set aside: %s (%s)\n", path.c_str(), why.c_str(),
                   strerror(errno), "hmi_db_init");
        unlink(path.c_str());
        return;
    }
    log_error_("damaged database '%s' (%s) set aside as '%s' (%s)\n", path.c_str(), why.c_str(), aside.c_str(),
               "hmi_db_init");
}

err_code_t create_db(const std::string& path, E_db_kind kind, bool card, time_t now) {
    const T_db_layout& layout = c_layouts[kind];
    // Room for the largest case, four data sources and two archives on the card. A further source
    // or archive needs a larger array here and in argv.
    std::array<std::string, 6> defs;
    std::array<const c8_t*, 6> argv{};
    int argc = 0;
    for (s16_t k = 0; k < layout.ds_count; k++) {
        // GAUGE stores the value as given, and U:U sets no limits. The heartbeat of 60 s means
        // that updates further apart leave an unknown gap: the 15 s sampling is well within it,
        // and one-minute rows copied by transfer_data just meet it.
        defs[argc] = std::string("DS:") + layout.ds[k] + ":GAUGE:60:U:U";
        argc++;
    }
    const T_db_archive* archives = card ? c_card_archives : c_ram_archives;
    const size_t n = card ? std::size(c_card_archives) : std::size(c_ram_archives);
    for (size_t a = 0; a < n; a++) {
        defs[argc] = std::string("RRA:") + layout.cf + ":" + layout.xff + ":" +
                     std::to_string(archives[a].pdp_per_row) + ":" + std::to_string(archives[a].rows);
        argc++;
    }
    for (int k = 0; k < argc; k++) {
        // argv points into the strings of defs, so it is filled once they are complete, and defs
        // must outlive the call to rrd_create_r.
        argv[k] = defs[k].c_str();
    }
    // The step is 1 s and the start lies in the past, because librrd refuses rows that are not
    // newer than the last update. A day back lets a new RAM file accept the rows that
    // hmi_db_restore brings from the card.
    if (rrd_create_r(path.c_str(), 1, now - (card ? c_year : c_day), argc, argv.data()) != 0) {
        log_error_("can't create rrd, %s (%s)\n", rrd_error_text().c_str(), "hmi_db_init");
        unlink(path.c_str()); // a part written to a full card is no database
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t make_dir(const c8_t* dir) {
    const std::string path = board_path(dir);
    // Creates one level only; a missing parent is an error. A directory that already exists is
    // fine.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        log_error_("mkdir error, '%s', %s (%s)\n", path.c_str(), strerror(errno), "hmi_db_init");
        return e_err_failure;
    }
    return e_err_ok;
}

// A pair copied through the work files and renamed into place; a copy that failed (a full
// card) leaves the target missing rather than cut.
err_code_t copy_pair(s32_t id, std::string (*from)(E_db_kind, s32_t), std::string (*to)(E_db_kind, s32_t)) {
    err_code_t rc = e_err_ok;
    for (E_db_kind kind : {e_db_v, e_db_p}) {
        const std::string work = work_file(kind);
        if (filecopy(from(kind, id).c_str(), work.c_str()) != e_err_ok) {
            unlink(work.c_str());
            rc = e_err_failure;
        } else if (filemove(work.c_str(), to(kind, id).c_str()) != e_err_ok) {
            log_error_("can't move '%s', %s (%s)\n", work.c_str(), strerror(errno), "hmi_db_init");
            rc = e_err_failure;
        }
    }
    return rc;
}

// Works on pairs: a pair counts only when both its files exist after the damage check. A whole
// pair is copied over the incomplete one, and if neither is whole, a new empty pair replaces
// whatever single files are left.
err_code_t prepare_card(s32_t id, time_t now) {
    for (E_db_kind kind : {e_db_v, e_db_p}) {
        set_aside_if_damaged(card_file(kind, id), kind, true);
        set_aside_if_damaged(backup_file(kind, id), kind, true);
    }
    const bool card = exists(card_file(e_db_v, id)) && exists(card_file(e_db_p, id));
    const bool backup = exists(backup_file(e_db_v, id)) && exists(backup_file(e_db_p, id));
    // With, say, db_p of the card missing, both card files are taken from the backup, so that
    // values and limits come from the same store.
    if (!card && backup) {
        return copy_pair(id, backup_file, card_file);
    }
    if (card && !backup) {
        return copy_pair(id, card_file, backup_file);
    }
    if (card && backup) {
        return e_err_ok;
    }
    for (E_db_kind kind : {e_db_v, e_db_p}) {
        // The new database is built under the work name, so a creation that is cut short never
        // appears under the final name.
        const std::string work = work_file(kind);
        if (create_db(work, kind, true, now) != e_err_ok) {
            return e_err_failure;
        }
        if (filemove(work.c_str(), card_file(kind, id).c_str()) != e_err_ok) {
            log_error_("can't move '%s', %s (%s)\n", work.c_str(), strerror(errno), "hmi_db_init");
            return e_err_failure;
        }
    }
    return copy_pair(id, card_file, backup_file);
}

// Flushes the card's file system only: a whole-system sync would wait for every other
// writer of the board as well.
void sync_card() {
    const int fd = open(board_path(c_card_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // When the directory cannot be opened or syncfs fails, the slower sync of the whole system
    // takes its place, so the data is still written out.
    if (fd < 0 || syncfs(fd) != 0) {
        sync();
    }
    if (fd >= 0) {
        close(fd);
    }
}

// librrd allocates each name, the array of names and the data separately, and all of them must go
// back through rrd_freemem. Call it only after a successful fetch.
void release_fetch(unsigned long count, char** names, rrd_value_t* data) {
    for (unsigned long k = 0; names != nullptr && k < count; k++) {
        rrd_freemem(names[k]);
    }
    rrd_freemem(names);
    rrd_freemem(data);
}

// Copies the rows of source from start to now into destination; the last (still open)
// row is left for the next transfer. Rows the destination already holds are refused by
// librrd and skipped.
err_code_t transfer_data(const std::string& source, const std::string& destination, const c8_t* consolidation,
                         time_t start, time_t now) {
    time_t end = now;
    unsigned long step = 0, ds_cnt = 0;
    char** names = nullptr;
    rrd_value_t* data = nullptr;
    // librrd moves start and end to row boundaries and sets the step, so the loop must use the
    // returned values and not those of the caller.
    if (rrd_fetch_r(source.c_str(), consolidation, &start, &end, &step, &ds_cnt, &names, &data) != 0) {
        log_error_("can't fetch rrd, %s (%s)\n", rrd_error_text().c_str(), "transfer_data");
        return e_err_failure;
    }
    const time_t step_s = static_cast<time_t>(step);
    // The first row returned belongs to start + step, not to start. With start 1200, step 60 and
    // end 1380, the row for 1260 has index 0 and the one for 1320 index 1; 1380 is the open row
    // and is left out. A step of 0 skips the loop before it could divide by it.
    for (time_t t = start + step_s; step_s > 0 && t < end; t += step_s) {
        const rrd_value_t* row = data + static_cast<size_t>((t - start) / step_s - 1) * ds_cnt;
        c8_t line[256];
        int len = snprintf(line, sizeof line, "%10lu", static_cast<unsigned long>(t));
        // snprintf returns the length it needed, which can exceed the buffer, so the loop checks
        // it before each further value. Four values need less than 100 characters.
        for (unsigned long k = 0; k < ds_cnt && len > 0 && static_cast<size_t>(len) < sizeof line; k++) {
            len += snprintf(line + len, sizeof line - static_cast<size_t>(len), ":%0.10e", row[k]);
        }
        const c8_t* argv[] = {line};
        if (rrd_update_r(destination.c_str(), nullptr, 1, argv) != 0) {
            rrd_clear_error();
        }
    }
    release_fetch(ds_cnt, names, data);
    // Reports only whether the fetch worked; refused rows do not turn the result into a failure.
    return e_err_ok;
}

} // namespace

// Power of ten for 1 to 3 decimals: 725 with 2 decimals is 7.25. Zero and anything above 3 give 1,
// so the result is never 0 and can be used as a divisor.
s16_t decimals_factor(u16_t decimals) {
    switch (decimals) {
    case 1:
        return 10;
    case 2:
        return 100;
    case 3:
        return 1000;
    default:
        return 1;
    }
}

// Byte copy, flushed to the card before it counts as done.
err_code_t filecopy(const c8_t* source, const c8_t* destination) {
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        log_error_("cant open '%s', %s (%s)\n", source, strerror(errno), "filecopy");
        return e_err_failure;
    }
    const int out = open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        log_error_("cant open '%s', %s (%s)\n", destination, strerror(errno), "filecopy");
        close(in);
        return e_err_failure;
    }
    err_code_t rc = e_err_ok;
    std::array<c8_t, 4096> block;
    for (;;) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got == 0) {
            break;
        }
        ssize_t put = 0;
        // write may take less than asked, so the rest of the block is offered again until it is
        // complete or an error ends the copy.
        while (got > 0 && put < got) {
            const ssize_t w = write(out, block.data() + put, static_cast<size_t>(got - put));
            if (w <= 0) {
                break;
            }
            put += w;
        }
        if (got < 0 || put < got) {
            rc = e_err_failure;
            break;
        }
    }
    // Without the flush, a rename could reach the card before the data, and a power cut would then
    // leave a cut file under the final name.
    if (rc == e_err_ok && fsync(out) != 0) {
        rc = e_err_failure;
    }
    // close can report a late write error, so its result counts as well.
    if (close(out) != 0) {
        rc = e_err_failure;
    }
    if (rc != e_err_ok) {
        log_error_("copy error, '%s', %s (%s)\n", source, strerror(errno), "filecopy");
    }
    close(in);
    return rc;
}

err_code_t filemove(const c8_t* source, const c8_t* destination) {
    return rename(source, destination) == 0 ? e_err_ok : e_err_failure;
}

err_code_t hmi_db_init(s32_t id, time_t now) {
    if (channel_of(id) == nullptr) {
        return e_err_range;
    }
    const bool card_dir = make_dir(c_card_dir) == e_err_ok; // never the card's mount point itself
    // mkdir creates one level at a time, so the parent comes first. Without the RAM directory
    // nothing can be logged, which ends the init, while a failed card directory is only remembered
    // until the RAM pair is ready.
    if (make_dir("/tmp") != e_err_ok || make_dir(c_ram_dir) != e_err_ok) {
        return e_err_failure;
    }
    {
        std::lock_guard lock(db_mutex);
        for (E_db_kind kind : {e_db_v, e_db_p}) {
            set_aside_if_damaged(ram_file(kind, id), kind, false);
        }
        // If one file is missing, both are created anew, so the pair starts at the same time.
        if (!exists(ram_file(e_db_v, id)) || !exists(ram_file(e_db_p, id))) {
            for (E_db_kind kind : {e_db_v, e_db_p}) {
                if (create_db(ram_file(kind, id), kind, false, now) != e_err_ok) {
                    return e_err_failure;
                }
            }
        }
    }
    // A failure here still leaves a usable RAM pair. hmi_datalog_prepare therefore ignores the
    // result and looks for the RAM files itself.
    if (!card_dir || prepare_card(id, now) != e_err_ok) {
        log_error_("card databases of channel %d not ready, logging to RAM only (%s)\n", id, "hmi_db_init");
        return e_err_failure;
    }
    return e_err_ok;
}

err_code_t hmi_db_restore(s32_t id, time_t now) {
    if (channel_of(id) == nullptr) {
        return e_err_range;
    }
    time_t last;
    {
        std::lock_guard lock(db_mutex);
        // A newly created RAM file reports its start, a day ago, and so passes the age test below
        // and is filled from the card.
        last = rrd_last_r(ram_file(e_db_v, id).c_str());
    }
    if (last < 0) {
        log_error_("can't read rrd, %s (%s)\n", rrd_error_text().c_str(), "hmi_db_restore");
        return e_err_failure;
    }
    if (now < last) { // the clock went back: the database time base must not
        rtc_adjust_rrd_time(last);
        // The time is read again after the adjustment, so the age test and the transfers use the
        // corrected time base.
        now = rtc_rrd_time();
    }
    if (now - last < c_restore_age) {
        return e_err_ok;
    }
    std::lock_guard lock(db_mutex);
    transfer_data(card_file(e_db_v, id), ram_file(e_db_v, id), "AVERAGE", now - c_day, now);
    return transfer_data(card_file(e_db_p, id), ram_file(e_db_p, id), "MAX", now - c_day, now);
}

err_code_t hmi_db_update(s32_t id, time_t t, double value, double dose, double reserved, double reference,
                         double min, double max, s32_t alert) {
    if (channel_of(id) == nullptr) {
        return e_err_range;
    }
    // Does not wait: sample calls this with the global lock held, and a transfer or fetch may hold
    // the mutex for long. The sample is dropped instead, and the next one follows about 15 s
    // later.
    std::unique_lock lock(db_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return e_err_failure;
    }
    c8_t line[256];
    // The values must stand in the order of the data sources in c_layouts, as no template is
    // passed to librrd.
    snprintf(line, sizeof line, "%10lu:%lf:%lf:%lf", static_cast<unsigned long>(t), value, dose, reserved);
    const c8_t* argv[] = {line};
    if (rrd_update_r(ram_file(e_db_v, id).c_str(), nullptr, 1, argv) != 0) {
        rrd_clear_error();
        return e_err_failure;
    }
    snprintf(line, sizeof line, "%10lu:%lf:%lf:%lf:%ld", static_cast<unsigned long>(t), reference, min, max,
             static_cast<long>(alert));
    if (rrd_update_r(ram_file(e_db_p, id).c_str(), nullptr, 1, argv) != 0) {
        rrd_clear_error();
        return e_err_failure;
    }
    return e_err_ok;
}

// Appends the RAM rows since the last store to the card pair and then to the backup pair. Each
// file is moved to its work name, filled there and moved back.
err_code_t hmi_db_store(s32_t id, time_t now) {
    if (channel_of(id) == nullptr) {
        return e_err_range;
    }
    // A file damaged or removed since the last store is rebuilt from its twin first, so this
    // store already fills it.
    bool whole = true;
    for (E_db_kind kind : {e_db_v, e_db_p}) {
        for (const std::string& f : {card_file(kind, id), backup_file(kind, id)}) {
            set_aside_if_damaged(f, kind, true);
            whole = whole && exists(f);
        }
    }
    if (!whole) {
        hmi_db_init(id, now);
    }
    // The last update of the card's value file sets the start for all four files. An unreadable
    // file gives -1, which the next test also catches.
    time_t start = rrd_last_r(card_file(e_db_v, id).c_str());
    if (start < 0) {
        rrd_clear_error();
    }
    // A card file that is new, unreadable or more than a day old receives only the last hour.
    // Otherwise the transfer goes on from the last stored row.
    if (start < now - c_day) {
        start = now - c_hour;
    }
    err_code_t rc = e_err_failure;
    // One pair after the other: while the card pair is under its work names, the backup pair is
    // still in place, and prepare_card can rebuild from it after a power cut.
    for (std::string (*pair)(E_db_kind, s32_t) : {card_file, backup_file}) {
        const std::string v = pair(e_db_v, id), p = pair(e_db_p, id);
        const std::string wv = work_file(e_db_v), wp = work_file(e_db_p);
        const bool moved_v = filemove(v.c_str(), wv.c_str()) == e_err_ok;
        const bool moved_p = filemove(p.c_str(), wp.c_str()) == e_err_ok;
        if (!moved_v || !moved_p) {
            hmi_db_init(id, now);
        }
        {
            std::lock_guard lock(db_mutex);
            transfer_data(ram_file(e_db_v, id), wv, "AVERAGE", start, now);
            rc = transfer_data(ram_file(e_db_p, id), wp, "MAX", start, now);
        }
        const bool back_v = filemove(wv.c_str(), v.c_str()) == e_err_ok;
        const bool back_p = filemove(wp.c_str(), p.c_str()) == e_err_ok;
        if (back_v && back_p) {
            // Flushes this pair before the loop takes the next one away, so the two are not both
            // in an unwritten state.
            sync_card();
        }
    }
    return rc;
}

err_code_t hmi_db_fetch_at(s32_t id, time_t start, time_t length, time_t now, T_Hmi_DB_data_descriptor* p) {
    if (p == nullptr) {
        return e_err_failure;
    }
    p->db_id = id;
    p->start = p->end = 0;
    p->ticks = 0;
    // The descriptor is emptied before anything can fail, so after an error the caller finds zero
    // ticks and NaN values and no points of an earlier fetch.
    for (T_Hmi_DB_point& point : p->ds) {
        point = {0, c_nan, c_nan, c_nan, c_nan, c_nan, c_nan, 0};
    }
    if (channel_of(id) == nullptr || length <= 0) {
        return e_err_failure;
    }
    std::lock_guard lock(db_mutex);
    // The RAM pair holds one day, so a longer span or an earlier start needs the card. For
    // example, a one-hour span that began 30 hours ago is read from the card.
    const bool card = length > c_day || start < now - c_day;
    const std::string v = card ? card_file(e_db_v, id) : ram_file(e_db_v, id);
    const std::string pp = card ? card_file(e_db_p, id) : ram_file(e_db_p, id);
    time_t v_start = start, v_end = start + length, p_start = start, p_end = start + length;
    unsigned long v_step = 0, p_step = 0, v_cnt = 0, p_cnt = 0;
    char **v_names = nullptr, **p_names = nullptr;
    rrd_value_t *v_data = nullptr, *p_data = nullptr;
    const bool ok_v = rrd_fetch_r(v.c_str(), "AVERAGE", &v_start, &v_end, &v_step, &v_cnt, &v_names, &v_data) == 0;
    const bool ok_p =
        ok_v && rrd_fetch_r(pp.c_str(), "MAX", &p_start, &p_end, &p_step, &p_cnt, &p_names, &p_data) == 0;
    // The loop below uses one index for both results, so start and step must agree. The column
    // counts protect the reads of rv[2] and rp[3].
    if (!ok_v || !ok_p || v_step == 0 || v_step != p_step || v_start != p_start || v_cnt < 3 || p_cnt < 4) {
        rrd_clear_error();
        if (ok_v) {
            release_fetch(v_cnt, v_names, v_data);
        }
        if (ok_p) {
            release_fetch(p_cnt, p_names, p_data);
        }
        return e_err_failure;
    }
    p->start = start;
    p->end = start + length;
    const time_t step = static_cast<time_t>(v_step);
    const time_t n = length / step;
    // Rounds up so that the points fit the table. If it held 500 points, 1440 rows would give
    // (1440 + 499) / 500 = 3, thus every third row and 480 points. The rows between are left out,
    // not averaged.
    const time_t factor = n <= HMI_DB_NO_OF_POINTS ? 1 : (n + HMI_DB_NO_OF_POINTS - 1) / HMI_DB_NO_OF_POINTS;
    // The two fetches may return different numbers of rows; the smaller number keeps both reads
    // inside their data.
    const time_t rows = std::min((v_end - v_start) / step, (p_end - p_start) / step);
    for (time_t k = 0; k <= n && k < rows && p->ticks < HMI_DB_NO_OF_POINTS; k += factor) {
        const rrd_value_t* rv = v_data + static_cast<size_t>(k) * v_cnt;
        const rrd_value_t* rp = p_data + static_cast<size_t>(k) * p_cnt;
        T_Hmi_DB_point& point = p->ds[p->ticks++];
        point.ts = v_start + k * step;
        point.value = rv[0];
        point.dose = rv[1];
        point.reserved = rv[2];
        point.reference = rp[0];
        point.min = rp[1];
        point.max = rp[2];
        // An unknown row is NaN, and converting that to an integer is undefined in C++, so it
        // becomes 0, no alert.
        point.alert = std::isfinite(rp[3]) ? static_cast<s32_t>(rp[3]) : 0;
    }
    release_fetch(v_cnt, v_names, v_data);
    release_fetch(p_cnt, p_names, p_data);
    return e_err_ok;
}

err_code_t hmi_db_fetch(s32_t id, time_t start, time_t length, T_Hmi_DB_data_descriptor* p_descriptor) {
    return hmi_db_fetch_at(id, start, length, rtc_rrd_time(), p_descriptor);
}

err_code_t Hmi_Database_clear() {
    // The pattern stays outside the quoted directory so that the shell can expand it. It matches
    // the .rrd, .bak, .tmp and .bad names alike.
    const std::string command = "rm -f " + system_quote_path(c_card_dir) + "/*.*";
    return system_run_command(command.c_str()) == 0 ? e_err_ok : e_err_failure;
}

boolean_t Hmi_Database_init_done() {
    return b_Hmi_Database_init_done.load() ? TRUE : FALSE;
}

s32_t hmi_db_channel_id(s16_t index) {
    // An index outside the table gives e_no_item, which a caller can test for.
    return index >= 0 && index < HMI_DB_NO_OF_CHANNELS ? c_channels[index].id : e_no_item;
}

// ---- The thread -----------------------------------------------------------------------

namespace {

// A numeric item divided by factor (by its own decimals when factor is 0); NaN when it
// cannot be read.
double scaled(T_Hmi_item_id id, s16_t factor) {
    s16_t raw = 0;
    u16_t decimals = 0;
    if (id == e_no_item || Hmi_Num_get_value(id, &raw, &decimals) != e_err_ok) {
        return c_nan;
    }
    return static_cast<double>(raw) / (factor > 0 ? factor : decimals_factor(decimals));
}

bool displayed(T_Hmi_item_id id) {
    boolean_t shown = FALSE;
    return alarm_isDisplayed(id, &shown) == e_err_ok && shown == TRUE;
}

// Global lock held. Limits carry the decimals of the channel's value.
void sample(const T_db_channel& c, time_t t, s32_t flow_bit) {
    s16_t raw = 0;
    u16_t decimals = 0;
    Hmi_Num_get_value(c.id, &raw, &decimals);
    const s16_t factor = decimals_factor(decimals);
    if (c.id == e_num_o2_current) {
        // Replaces only the raw number; the factor still comes from the decimals of the displayed
        // item.
        raw = o2_getCurrentValue();
    }
    const bool bromine = Config_check_condition(0, e_c_bk_br) == TRUE;
    const T_Hmi_item_id min_id = bromine && c.min_bromine != e_no_item ? c.min_bromine : c.min;
    const T_Hmi_item_id max_id = bromine && c.max_bromine != e_no_item ? c.max_bromine : c.max;
    // Bit 1 is flow or circulation, the same for all channels in a cycle; 2 is a level alarm and 4
    // the dosing time alarm. Flow and level together give 3.
    s32_t alert = flow_bit;
    for (T_Hmi_item_id a : c.level_alarms) {
        if (a != e_no_item && alarm_isActive(a) == TRUE) {
            alert |= 2;
        }
    }
    if (c.dostime_alarm != e_no_item && alarm_isActive(c.dostime_alarm) == TRUE) {
        alert |= 4;
    }
    // A channel without a dosing item logs 0, whereas a dosing item that cannot be read gives NaN.
    const double dose = c.dose == e_no_item ? 0.0 : scaled(c.dose, 0);
    hmi_db_update(c.id, t, static_cast<double>(raw) / factor, dose, 0.0, 0.0, scaled(min_id, factor),
                  scaled(max_id, factor), alert);
}

void* hmi_datalog_thread(void*) {
    pthread_setname_np(pthread_self(), "datalog");
    s16_t cycle_minutes = 0;
    if (dataserver_get_value(e_num_data_storage_cycle, &cycle_minutes) != e_err_ok || cycle_minutes == 0) {
        log_warning_("data storage cycle not readable, storing every 15 minutes (%s)\n", "hmi_datalog_thread");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Hmi_watchdog_trigger(e_hmi_t_datalog);
    hmi_datalog_prepare(rtc_rrd_time());
    s16_t cycle = 0;
    for (;;) {
        hmi_datalog_cycle(rtc_rrd_time(), &cycle);
        Hmi_watchdog_trigger(e_hmi_t_datalog);
        std::this_thread::sleep_for(std::chrono::seconds(15));
    }
    return nullptr;
}

// Cycle at which each channel is stored: one every 3 minutes, each every 15.
constexpr s16_t c_store_cycle[HMI_DB_NO_OF_CHANNELS] = {12, 24, 36, 48, 60};

} // namespace

void hmi_datalog_prepare(time_t now) {
    for (const T_db_channel& c : c_channels) {
        // The watchdog is triggered after each channel, since copying or creating card files can
        // take long.
        hmi_db_init(c.id, now);
        // A channel without its RAM pair logs nothing until a store rebuilds it.
        if (exists(ram_file(e_db_v, c.id)) && exists(ram_file(e_db_p, c.id))) {
            hmi_db_restore(c.id, now);
        }
        Hmi_watchdog_trigger(e_hmi_t_datalog);
    }
    {
        threading_guard hold;
        Hmi_Session_request_remove_database_popup();
    }
    if (Hmi_touch_replacement("/var/run/normal_op") != e_err_ok) {
        log_error_("normal operation marker not written (%s)\n", "hmi_datalog_thread");
    }
    // Set last, so whoever sees it true finds the init and restore attempts finished.
    b_Hmi_Database_init_done.store(true);
}

void hmi_datalog_cycle(time_t t, s16_t* p_cycle) {
    (*p_cycle)++;
    {
        // The global lock covers the sampling only. It is released before the store, so slow card
        // access does not hold up its other users.
        threading_guard hold;
        const s32_t flow_bit = displayed(e_msg_al_flow) || displayed(e_msg_al_circulation) ? 1 : 0;
        for (const T_db_channel& c : c_channels) {
            sample(c, t, flow_bit);
        }
    }
    Hmi_watchdog_trigger(e_hmi_t_datalog);
    for (s16_t k = 0; k < HMI_DB_NO_OF_CHANNELS; k++) {
        const bool last = k == HMI_DB_NO_OF_CHANNELS - 1;
        // The last channel also accepts a counter beyond its entry, so a counter that has passed
        // 60 is still reset instead of growing on.
        if (*p_cycle == c_store_cycle[k] || (last && *p_cycle > c_store_cycle[k])) {
            hmi_db_store(c_channels[k].id, t);
            if (last) {
                *p_cycle = 0;
            }
        }
    }
}

err_code_t hmi_datalog_start() {
    // Cleared before the thread exists; done afterwards, it could overwrite the true that the new
    // thread has already set.
    b_Hmi_Database_init_done.store(false);
    pthread_t thread;
    // pthread_create returns the error number directly and does not set errno, hence the number in
    // the log.
    const int rc = pthread_create(&thread, nullptr, hmi_datalog_thread, nullptr);
    if (rc != 0) {
        log_error_("can't create datalog thread: %d (%s)\n", rc, "hmi_datalog_start");
        return e_err_failure;
    }
    // The thread runs without end and nobody joins it, so it is detached.
    pthread_detach(thread);
    return e_err_ok;
}
