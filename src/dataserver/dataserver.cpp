#include "dataserver_if.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Board_path_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "control_if.h"
#include "control_manual_if.h"
#include "measure_if.h"
#include "o2_if.h"
#include "threading_if.h"

namespace {

// RAM of every kind. One lock for all of it: every access is a short copy, and savers
// copy whole kinds under it so a file never holds a half-written string.
std::mutex store_mutex;
T_dataserver_num dataserver_num[DATASERVER_NUM_SLOTS];
s16_t dataserver_num_var[DATASERVER_NUM_VAR_SLOTS];
T_dataserver_enum dataserver_enum[DATASERVER_ENUM_SLOTS];
b32_t dataserver_enum_var[DATASERVER_ENUM_VAR_SLOTS];
T_dataserver_code dataserver_code[DATASERVER_CODE_SLOTS];
T_dataserver_time dataserver_time[DATASERVER_TIME_SLOTS];
clock_time_t dataserver_time_var[DATASERVER_TIME_VAR_SLOTS];
T_dataserver_date dataserver_date[DATASERVER_DATE_SLOTS];
date_t dataserver_date_var[DATASERVER_DATE_VAR_SLOTS];
T_dataserver_phone_no dataserver_phone_no[DATASERVER_PHONE_SLOTS];
T_dataserver_text dataserver_text[DATASERVER_TEXT_SLOTS];
string_100_t dataserver_text_var[DATASERVER_TEXT_VAR_SLOTS];

constexpr s16_t NUM_BASE = 3000, NUM_VAR_BASE = 4000, ENUM_VAR_BASE = 6000, CODE_BASE = 8000;
constexpr s16_t TIME_BASE = 8500, TIME_VAR_BASE = 9000, DATE_BASE = 9500, DATE_VAR_BASE = 10000;
constexpr s16_t TEXT_BASE = 10500, TEXT_VAR_BASE = 11000, PHONE_BASE = 11500;
constexpr s16_t ENUM_BLOCK1_MIN = 5000, ENUM_BLOCK1_MAX = 5997;
constexpr s16_t ENUM_BLOCK2_MIN = 21998, ENUM_BLOCK2_MAX = 22328, ENUM_BLOCK2_OFFSET = 21000;

bool in_slots(s16_t slot, int count) {
    return slot >= 0 && slot < count;
}

s16_t enum_slot_id(s16_t slot) {
    return slot < 998 ? static_cast<s16_t>(ENUM_BLOCK1_MIN + slot) : static_cast<s16_t>(slot + ENUM_BLOCK2_OFFSET);
}

// Copies src into a field of width bytes, cut so that the text and its NUL fit and no
// UTF-8 character is split.
void copy_field(c8_t* dst, size_t width, const c8_t* src) {
    const size_t n = Basetypes_utf8_cut(src, strnlen(src, width), width - 1);
    memcpy(dst, src, n);
    memset(dst + n, 0, width - n);
}

// ---- Files ----------------------------------------------------------------------------

struct T_store_file {
    const c8_t* stem;
    size_t record_size;
    s16_t block_min;  // identifiers a record may carry when loading
    s16_t block_max;
    int max_records;
    void (*encode)(std::vector<u8_t>& out);  // store_mutex held
    void (*apply)(s16_t id, const u8_t* record);
    void* ram;  // the kind's parameter array, kept as the image of what the card holds
    size_t ram_size;
};

void put16(std::vector<u8_t>& out, s16_t v) {
    u16_t u = static_cast<u16_t>(v);
    out.push_back(static_cast<u8_t>(u & 0xff));
    out.push_back(static_cast<u8_t>(u >> 8));
}

void put32(std::vector<u8_t>& out, u32_t v) {
    for (int i = 0; i < 4; i++) {
        out.push_back(static_cast<u8_t>(v >> (8 * i)));
    }
}

void put_field(std::vector<u8_t>& out, const c8_t* field, size_t width) {
    size_t n = strnlen(field, width);
    out.insert(out.end(), field, field + n);
    out.insert(out.end(), width - n, 0);
}

s16_t get16(const u8_t* p) {
    return static_cast<s16_t>(static_cast<u16_t>(p[0] | (p[1] << 8)));
}

u32_t get32(const u8_t* p) {
    return static_cast<u32_t>(p[0]) | (static_cast<u32_t>(p[1]) << 8) | (static_cast<u32_t>(p[2]) << 16) |
           (static_cast<u32_t>(p[3]) << 24);
}

void encode_num(std::vector<u8_t>& out) {
    for (s16_t id = 3001; id <= 3786; id++) {
        put16(out, id);
        put16(out, dataserver_num[id - NUM_BASE].value);
    }
}

void encode_enum(std::vector<u8_t>& out) {
    for (s16_t slot = 0; slot < DATASERVER_ENUM_SLOTS; slot++) {
        put16(out, enum_slot_id(slot));
        put16(out, 0);
        put32(out, dataserver_enum[slot].value);
    }
}

void encode_code(std::vector<u8_t>& out) {
    for (s16_t id = 8001; id <= 8038; id++) {
        put16(out, id);
        put_field(out, dataserver_code[id - CODE_BASE].code, sizeof(string_50_t));
    }
}

void encode_date(std::vector<u8_t>& out) {
    for (s16_t id = 9501; id <= 9521; id++) {
        const date_t& d = dataserver_date[id - DATE_BASE].date;
        put16(out, id);
        put16(out, static_cast<s16_t>(d.d));
        put16(out, static_cast<s16_t>(d.m));
        put16(out, static_cast<s16_t>(d.y));
    }
}

void encode_time(std::vector<u8_t>& out) {
    for (s16_t id = 8501; id <= 8655; id++) {
        const clock_time_t& t = dataserver_time[id - TIME_BASE].time;
        put16(out, id);
        put16(out, static_cast<s16_t>(t.h));
        put16(out, static_cast<s16_t>(t.min));
        put16(out, static_cast<s16_t>(t.s));
    }
}

void encode_phone(std::vector<u8_t>& out) {
    for (s16_t id = 11501; id <= 11502; id++) {
        put16(out, id);
        put_field(out, dataserver_phone_no[id - PHONE_BASE].phone_no, sizeof(string_50_t));
    }
}

void encode_text(std::vector<u8_t>& out) {
    for (s16_t id = 10501; id <= 10587; id++) {
        put16(out, id);
        put_field(out, dataserver_text[id - TEXT_BASE].text, sizeof(string_100_t));
    }
}

// The four outputs whose selections an older generation stored in another encoding; the
// enumeration loader keeps what it read for them.
struct T_migration {
    s16_t id;
    b32_t read;
} enum_migration[] = {
    {e_enum_out1_output, 0}, {e_enum_out2_output, 0}, {e_enum_out3_output, 0}, {e_enum_out4_output, 0}};

void apply_num(s16_t id, const u8_t* r) {
    dataserver_set_num_temp(static_cast<s16_t>(id - NUM_BASE), get16(r + 2));
}

void apply_enum(s16_t id, const u8_t* r) {
    b32_t value = get32(r + 4);
    for (T_migration& m : enum_migration) {
        if (m.id == id) {
            m.read = value;
        }
    }
    dataserver_set_enum_temp(dataserver_enum_slot(id), value);
}

// Codes and phone numbers are taken up to their NUL, at most 49 characters.
void apply_code(s16_t id, const u8_t* r) {
    string_50_t field;
    memcpy(field, r + 2, sizeof field);
    field[sizeof field - 1] = '\0';
    dataserver_set_code_temp(static_cast<s16_t>(id - CODE_BASE), field);
}

void apply_phone(s16_t id, const u8_t* r) {
    string_50_t field;
    memcpy(field, r + 2, sizeof field);
    field[sizeof field - 1] = '\0';
    dataserver_set_phone_no_temp(static_cast<s16_t>(id - PHONE_BASE), field);
}

void apply_text(s16_t id, const u8_t* r) {
    string_100_t field;
    memcpy(field, r + 2, sizeof field);
    field[sizeof field - 1] = '\0';
    dataserver_set_text_temp(static_cast<s16_t>(id - TEXT_BASE), field);
}

void apply_date(s16_t id, const u8_t* r) {
    std::lock_guard lock(store_mutex);
    T_dataserver_date& rec = dataserver_date[id - DATE_BASE];
    rec.id = id;
    rec.date = {static_cast<u16_t>(get16(r + 2)), static_cast<u16_t>(get16(r + 4)), static_cast<u16_t>(get16(r + 6))};
}

void apply_time(s16_t id, const u8_t* r) {
    std::lock_guard lock(store_mutex);
    T_dataserver_time& rec = dataserver_time[id - TIME_BASE];
    rec.id = id;
    rec.time = {static_cast<u16_t>(get16(r + 2)), static_cast<u16_t>(get16(r + 4)), static_cast<u16_t>(get16(r + 6))};
}

const T_store_file c_store_file[e_dataserver_no_of_kinds] = {
    {"num", 4, 3000, 3789, DATASERVER_NUM_SLOTS, encode_num, apply_num, dataserver_num, sizeof dataserver_num},
    {"enum", 8, ENUM_BLOCK1_MIN, ENUM_BLOCK2_MAX, DATASERVER_ENUM_SLOTS, encode_enum, apply_enum, dataserver_enum,
     sizeof dataserver_enum},
    {"code", 52, 8000, 8041, DATASERVER_CODE_SLOTS, encode_code, apply_code, dataserver_code, sizeof dataserver_code},
    {"date", 8, 9500, 9524, DATASERVER_DATE_SLOTS, encode_date, apply_date, dataserver_date, sizeof dataserver_date},
    {"time", 8, 8500, 8658, DATASERVER_TIME_SLOTS, encode_time, apply_time, dataserver_time, sizeof dataserver_time},
    {"phone", 52, 11500, 11505, DATASERVER_PHONE_SLOTS, encode_phone, apply_phone, dataserver_phone_no,
     sizeof dataserver_phone_no},
    {"text", 102, 10500, 10590, DATASERVER_TEXT_SLOTS, encode_text, apply_text, dataserver_text,
     sizeof dataserver_text},
};

std::string store_path(const c8_t* stem, const c8_t* suffix) {
    return board_path(std::string("/media/mmcp3/syscfg/") + stem + suffix);
}

// Serialises the writing of each kind's files (the staging file is shared).
std::mutex file_mutex[e_dataserver_no_of_kinds];

class T_fd {
  public:
    explicit T_fd(int fd) : fd_(fd) {}
    ~T_fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    T_fd(const T_fd&) = delete;
    T_fd& operator=(const T_fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool write_all(int fd, const u8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The steps of a durable write; the name of the step that failed, or null.
const char* write_and_rename(const std::string& staging, const std::string& dest, const std::vector<u8_t>& bytes,
                             int* p_errno) {
    {
        T_fd fd(open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const char* step = nullptr;
        if (fd.get() < 0) {
            step = "open";
        } else if (fchmod(fd.get(), 0600) != 0 || !write_all(fd.get(), bytes.data(), bytes.size())) {
            step = "write";
        } else if (fsync(fd.get()) != 0) {
            step = "fsync";
        } else if (close(fd.release()) != 0) {
            step = "close";
        }
        if (step != nullptr) {
            *p_errno = errno;
            return step;
        }
    }
    if (rename(staging.c_str(), dest.c_str()) != 0) {
        *p_errno = errno;
        return "rename";
    }
    // The rename is durable only once the folder is: a folder that cannot be synced is a failed write.
    std::string folder = dest.substr(0, dest.find_last_of('/') + 1);
    T_fd dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || fsync(dir.get()) != 0) {
        *p_errno = errno;
        return "fsync of the folder";
    }
    return nullptr;
}

// Writes bytes to dest so that dest is either the old file or the whole new one, also
// across a power cut: staging file, fsync, rename, fsync of the folder.
err_code_t write_durable(const std::string& staging, const std::string& dest, const std::vector<u8_t>& bytes) {
    int err = 0;
    const char* step = write_and_rename(staging, dest, bytes, &err);
    if (step == nullptr) {
        return e_err_ok;
    }
    log_error_("Something happened during saving %s (%s: %s) (%s)\n", dest.c_str(), step, strerror(err),
               "write_durable");
    unlink(staging.c_str());
    return e_err_failure;
}

// The seal after the records: a marker byte and the CRC-16 of the records. Shorter than
// any record, so a loader of an older generation, which stops at a partial last record,
// still takes the file; this loader tells a flipped bit from a good file.
constexpr u8_t c_seal_marker = 0xC5;
constexpr size_t c_seal_size = 3;

u16_t crc16(const u8_t* p, size_t n) {
    u16_t crc = 0xFFFF;  // CRC-16/CCITT-FALSE
    for (size_t i = 0; i < n; i++) {
        crc = static_cast<u16_t>(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; b++) {
            crc = (crc & 0x8000) != 0 ? static_cast<u16_t>((crc << 1) ^ 0x1021) : static_cast<u16_t>(crc << 1);
        }
    }
    return crc;
}

void seal(std::vector<u8_t>& bytes) {
    const u16_t crc = crc16(bytes.data(), bytes.size());
    bytes.push_back(c_seal_marker);
    bytes.push_back(static_cast<u8_t>(crc & 0xff));
    bytes.push_back(static_cast<u8_t>(crc >> 8));
}

std::atomic<u32_t> written_saves{0};

// What each kind's files held after their last whole save (or what was loaded at start):
// the RAM a failed save goes back to, so the values shown are the values kept. Never
// destroyed: a saver thread may still revert to it while the process ends.
std::array<std::vector<u8_t>, e_dataserver_no_of_kinds>& card_image =
    *new std::array<std::vector<u8_t>, e_dataserver_no_of_kinds>;

// file_mutex[kind] held. *p_image: the RAM the file was built from.
err_code_t write_kind_file(E_dataserver_kind kind, const std::string& staging, const std::string& dest,
                           std::vector<u8_t>* p_image) {
    const T_store_file& f = c_store_file[kind];
    std::vector<u8_t> bytes;
    bytes.reserve(f.record_size * static_cast<size_t>(f.max_records) + c_seal_size);
    {
        std::lock_guard lock(store_mutex);
        f.encode(bytes);
        if (p_image != nullptr) {
            const auto* ram = static_cast<const u8_t*>(f.ram);
            p_image->assign(ram, ram + f.ram_size);
        }
    }
    seal(bytes);
    return write_durable(staging, dest, bytes);
}

void revert_to_card(E_dataserver_kind kind);

// .dat first, then .bak, and the .bak only over a .dat that was written whole. A failure puts
// the kind's RAM back to what the card holds (the .dat too, when only the .bak failed).
err_code_t save_both(E_dataserver_kind kind) {
    std::lock_guard lock(file_mutex[kind]);
    const T_store_file& f = c_store_file[kind];
    std::vector<u8_t> image;
    err_code_t rc = write_kind_file(kind, store_path(f.stem, "_tmp.dat"), store_path(f.stem, ".dat"), &image);
    if (rc == e_err_ok) {
        rc = write_kind_file(kind, store_path(f.stem, "_tmp.dat"), store_path(f.stem, ".bak"), nullptr);
        if (rc != e_err_ok) {
            revert_to_card(kind);
            write_kind_file(kind, store_path(f.stem, "_tmp.dat"), store_path(f.stem, ".dat"), nullptr);
            return rc;
        }
        std::lock_guard store(store_mutex);
        card_image[kind] = std::move(image);
        written_saves++;
        return e_err_ok;
    }
    revert_to_card(kind);
    return rc;
}

// Another destination (an export, a USB stick) may lie on another file system, where no
// rename from the settings folder reaches: it is staged next to itself.
err_code_t save_file(E_dataserver_kind kind, const c8_t* path) {
    if (path == nullptr || *path == '\0') {
        return e_err_failure;
    }
    std::lock_guard lock(file_mutex[kind]);
    return write_kind_file(kind, std::string(path) + ".tmp", path, nullptr);
}

// Reads a whole file of at most limit bytes; false when it can't be read or is longer.
bool read_file(const std::string& path, size_t limit, std::vector<u8_t>& out, const char** p_why) {
    T_fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        *p_why = "missing";
        return false;
    }
    out.assign(limit + 1, 0);
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *p_why = "unreadable";
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got > limit) {
        *p_why = "too long";
        return false;
    }
    out.resize(got);
    return true;
}

// Reads a kind's file and checks its records; with apply, each record that passes is applied
// as it is read (the records before a fault stay applied). The number of records, or -1 for a
// missing, torn or malformed file.
long read_records(E_dataserver_kind kind, const std::string& path, bool apply) {
    const T_store_file& f = c_store_file[kind];
    std::vector<u8_t> bytes;
    const char* why = "";
    if (!read_file(path, f.record_size * static_cast<size_t>(f.max_records) + c_seal_size, bytes, &why)) {
        log_error_("can't load %s: %s (%s)\n", path.c_str(), why, "dataserver_load");
        return -1;
    }
    // A sealed file must match its seal; a file without one (older generations) is taken as
    // it is.
    if (bytes.size() % f.record_size == c_seal_size) {
        const size_t body = bytes.size() - c_seal_size;
        const u16_t crc = static_cast<u16_t>(bytes[body + 1] | (bytes[body + 2] << 8));
        if (bytes[body] != c_seal_marker || crc16(bytes.data(), body) != crc) {
            log_error_("can't load %s: its checksum does not match, the file is damaged (%s)\n", path.c_str(),
                       "dataserver_load");
            return -1;
        }
        bytes.resize(body);
    }
    // A file ends with a whole record: anything else was torn.
    if (bytes.empty() || bytes.size() % f.record_size != 0) {
        log_error_("can't load %s: %zu bytes is no whole number of records (%s)\n", path.c_str(),
                   bytes.size(), "dataserver_load");
        return -1;
    }
    s16_t previous = 0;
    for (size_t off = 0; off < bytes.size(); off += f.record_size) {
        const u8_t* record = bytes.data() + off;
        s16_t id = get16(record);
        bool ok;
        if (kind == e_dataserver_enum) {
            ok = dataserver_enum_slot(id) >= 0 && (off == 0 || id > previous);
        } else {
            ok = id >= f.block_min && id <= f.block_max && (off == 0 || id == previous + 1);
        }
        if (!ok) {
            log_error_("can't load %s: record %zu has identifier %d after %d (%s)\n", path.c_str(),
                       off / f.record_size, id, previous, "dataserver_load");
            return -1;
        }
        if (apply) {
            f.apply(id, record);
        }
        previous = id;
    }
    return static_cast<long>(bytes.size() / f.record_size);
}

// How many records a save writes: a file with fewer lost the rest.
long whole_records(E_dataserver_kind kind) {
    std::vector<u8_t> bytes;
    {
        std::lock_guard lock(store_mutex);
        c_store_file[kind].encode(bytes);
    }
    return static_cast<long>(bytes.size() / c_store_file[kind].record_size);
}

// The twin is copied over the .dat only when it reads as a good file itself.
err_code_t restore_from_twin(E_dataserver_kind kind) {
    const T_store_file& f = c_store_file[kind];
    std::vector<u8_t> bytes;
    const char* why = "";
    std::string bak = store_path(f.stem, ".bak");
    if (read_records(kind, bak, false) < 0 ||
        !read_file(bak, f.record_size * static_cast<size_t>(f.max_records) + c_seal_size, bytes, &why)) {
        log_error_("can't restore from %s (%s)\n", bak.c_str(), "dataserver_load");
        return e_err_failure;
    }
    std::lock_guard lock(file_mutex[kind]);
    return write_durable(store_path(f.stem, "_tmp.dat"), store_path(f.stem, ".dat"), bytes);
}

// Records the last load of each kind took (-1: it failed).
long loaded_records[e_dataserver_no_of_kinds];

err_code_t load_kind(E_dataserver_kind kind, boolean_t restore) {
    const T_store_file& f = c_store_file[kind];
    if (restore) {
        restore_from_twin(kind);
    }
    loaded_records[kind] = read_records(kind, store_path(f.stem, ".dat"), true);
    return loaded_records[kind] < 0 ? e_err_failure : e_err_ok;
}

// A save writes every record, so a .dat with fewer records than its twin lost settings (a cut
// at a record boundary): the twin is taken. Both short (after an update that added items):
// the longer one.
bool twin_is_better(E_dataserver_kind kind) {
    const T_store_file& f = c_store_file[kind];
    long dat = read_records(kind, store_path(f.stem, ".dat"), false);
    if (dat < 0 || dat >= whole_records(kind)) {
        return false;
    }
    long bak = read_records(kind, store_path(f.stem, ".bak"), false);
    if (bak > dat) {
        log_warning_("%s.dat holds %ld records, its twin %ld: loading the twin (%s)\n", f.stem, dat, bak,
                     "dataserver_start_kind");
        return true;
    }
    return false;
}

// ---- Savers ---------------------------------------------------------------------------
//
// Every change of a stored kind counts up the kind's requested generation; one saver thread
// per kind writes both files while changes are pending, at most once per c_save_interval, so a
// burst of changes costs a few writes. A write covers every generation requested before it
// began: dataserver_commit waits until the generations asked so far are written (or a write
// that covers them failed, and RAM went back to what the card holds).

constexpr auto c_save_interval = std::chrono::milliseconds(50);
constexpr auto c_commit_limit = std::chrono::seconds(10);

struct T_saver {
    bool pending;
    bool running;
    uint64_t requested;  // generations of changes asked to be saved
    uint64_t written;    // all up to here are on the card
    uint64_t failed;     // all up to here were lost by a failed write (RAM reverted)
    std::chrono::steady_clock::time_point last_write;
};
std::mutex saver_mutex;  // taken inside store_mutex, never the other way round
// Never destroyed, like card_image: a saver may still run while the process ends.
std::condition_variable& saver_changed = *new std::condition_variable;
T_saver savers[e_dataserver_no_of_kinds];
bool draining;  // process end: write at once, no pause
std::atomic<u32_t> failed_saves{0};
std::atomic<u32_t> lost_kinds{0};  // kinds whose start put factory values over lost settings

// Under store_mutex, which every setter holds from its value to its save request, so every
// request whose value goes back here is marked as failed with it.
void revert_to_card(E_dataserver_kind kind) {
    std::lock_guard store(store_mutex);
    const T_store_file& f = c_store_file[kind];
    if (card_image[kind].size() == f.ram_size) {
        memcpy(f.ram, card_image[kind].data(), f.ram_size);
    }
    std::lock_guard lock(saver_mutex);
    savers[kind].failed = savers[kind].requested;
    failed_saves++;
    log_error_("%s settings not saved: showing the values the card holds (%s)\n", f.stem, "dataserver_save");
}

// Marks kind as changed; TRUE when no saver runs and one must be started. store_mutex may
// be held.
bool mark_pending(E_dataserver_kind kind) {
    std::lock_guard lock(saver_mutex);
    T_saver& sv = savers[kind];
    sv.requested++;
    sv.pending = true;
    if (sv.running) {
        return false;
    }
    sv.running = true;
    return true;
}

void run_saver(E_dataserver_kind kind);

void* saver_thread(void* arg) {
    pthread_setname_np(pthread_self(), "ds-save");
    run_saver(static_cast<E_dataserver_kind>(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

void start_saver(E_dataserver_kind kind) {
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, saver_thread, reinterpret_cast<void*>(static_cast<intptr_t>(kind)));
    if (rc == 0) {
        pthread_detach(thread);
        return;
    }
    log_warning_("can't start a save thread (%d), saving at once (%s)\n", rc, "dataserver_save");
    run_saver(kind);
}

void run_saver(E_dataserver_kind kind) {
    std::unique_lock lock(saver_mutex);
    T_saver& sv = savers[kind];
    while (sv.pending) {
        saver_changed.wait_until(lock, sv.last_write + c_save_interval, [] { return draining; });
        sv.pending = false;
        const uint64_t generation = sv.requested;
        sv.last_write = std::chrono::steady_clock::now();
        lock.unlock();
        const err_code_t rc = save_both(kind);
        lock.lock();
        if (rc == e_err_ok && generation > sv.written) {
            sv.written = generation;
        }
        saver_changed.notify_all();
    }
    sv.running = false;
    saver_changed.notify_all();
}

void request_save(E_dataserver_kind kind) {
    if (mark_pending(kind)) {
        start_saver(kind);
    }
}

}  // namespace

err_code_t dataserver_write_durable(const c8_t* staging, const c8_t* dest, const u8_t* data, size_t size) {
    return write_durable(staging, dest, std::vector<u8_t>(data, data + size));
}

// ---- Saving ---------------------------------------------------------------------------

err_code_t dataserver_save(E_dataserver_kind kind) {
    if (kind < 0 || kind >= e_dataserver_no_of_kinds) {
        return e_err_range;
    }
    request_save(kind);
    return e_err_ok;
}

err_code_t dataserver_commit() {
    const bool held = threading_held_by_self() == TRUE;
    if (held) {
        threading_unlock();  // the card may take a while; the controller runs on meanwhile
    }
    err_code_t rc = e_err_ok;
    {
        std::unique_lock lock(saver_mutex);
        uint64_t target[e_dataserver_no_of_kinds];
        for (int k = 0; k < e_dataserver_no_of_kinds; k++) {
            target[k] = savers[k].requested;
        }
        auto settled = [&] {
            for (int k = 0; k < e_dataserver_no_of_kinds; k++) {
                if (savers[k].written < target[k] && savers[k].failed < target[k]) {
                    return false;
                }
            }
            return true;
        };
        const bool in_time = saver_changed.wait_for(lock, c_commit_limit, settled);
        for (int k = 0; k < e_dataserver_no_of_kinds; k++) {
            if (savers[k].written < target[k]) {
                rc = e_err_failure;
            }
        }
        if (!in_time) {
            log_error_("settings not on the card after %lld s (%s)\n",
                       static_cast<long long>(c_commit_limit.count()), "dataserver_commit");
        }
    }
    if (held) {
        threading_lock();
    }
    return rc;
}

u32_t dataserver_saves_written() {
    return written_saves.load();
}

u32_t dataserver_failed_saves() {
    return failed_saves.load();
}

void dataserver_wait_saves() {
    std::unique_lock lock(saver_mutex);
    saver_changed.wait(lock, [] {
        for (const T_saver& s : savers) {
            if (s.pending || s.running) {
                return false;
            }
        }
        return true;
    });
}

err_code_t dataserver_drain(u32_t timeout_ms) {
    std::unique_lock lock(saver_mutex);
    draining = true;
    saver_changed.notify_all();
    const bool idle = saver_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] {
        for (const T_saver& s : savers) {
            if (s.pending || s.running) {
                return false;
            }
        }
        return true;
    });
    if (!idle) {
        log_error_("pending settings not written before the end (%s)\n", "dataserver_drain");
    }
    return idle ? e_err_ok : e_err_failure;
}

err_code_t dataserver_save_num() { return dataserver_save(e_dataserver_num); }
err_code_t dataserver_save_enum() { return dataserver_save(e_dataserver_enum); }
err_code_t dataserver_save_code() { return dataserver_save(e_dataserver_code); }
err_code_t dataserver_save_date() { return dataserver_save(e_dataserver_date); }
err_code_t dataserver_save_time() { return dataserver_save(e_dataserver_time); }
err_code_t dataserver_save_phone_no() { return dataserver_save(e_dataserver_phone_no); }
err_code_t dataserver_save_text() { return dataserver_save(e_dataserver_text); }

err_code_t dataserver_default_reset_save_num() { return save_both(e_dataserver_num); }
err_code_t dataserver_default_reset_save_enum() { return save_both(e_dataserver_enum); }
err_code_t dataserver_default_reset_save_code() { return save_both(e_dataserver_code); }
err_code_t dataserver_default_reset_save_date() { return save_both(e_dataserver_date); }
err_code_t dataserver_default_reset_save_time() { return save_both(e_dataserver_time); }
err_code_t dataserver_default_reset_save_phone_no() { return save_both(e_dataserver_phone_no); }
err_code_t dataserver_default_reset_save_text() { return save_both(e_dataserver_text); }

err_code_t dataserver_save_num_file(const c8_t* path) { return save_file(e_dataserver_num, path); }
err_code_t dataserver_save_enum_file(const c8_t* path) { return save_file(e_dataserver_enum, path); }
err_code_t dataserver_save_code_file(const c8_t* path) { return save_file(e_dataserver_code, path); }
err_code_t dataserver_save_date_file(const c8_t* path) { return save_file(e_dataserver_date, path); }
err_code_t dataserver_save_time_file(const c8_t* path) { return save_file(e_dataserver_time, path); }
err_code_t dataserver_save_phone_no_file(const c8_t* path) { return save_file(e_dataserver_phone_no, path); }
err_code_t dataserver_save_text_file(const c8_t* path) { return save_file(e_dataserver_text, path); }

// ---- Loading --------------------------------------------------------------------------

err_code_t dataserver_load_num(boolean_t restore) { return load_kind(e_dataserver_num, restore); }
err_code_t dataserver_load_code(boolean_t restore) { return load_kind(e_dataserver_code, restore); }
err_code_t dataserver_load_date(boolean_t restore) { return load_kind(e_dataserver_date, restore); }
err_code_t dataserver_load_time(boolean_t restore) { return load_kind(e_dataserver_time, restore); }
err_code_t dataserver_load_phone_no(boolean_t restore) { return load_kind(e_dataserver_phone_no, restore); }
err_code_t dataserver_load_text(boolean_t restore) { return load_kind(e_dataserver_text, restore); }

static b32_t migrated_output(T_Hmi_item_id id, b32_t v) {
    switch (id) {
    case e_enum_out1_output:
        return v > 3 ? v * 8 : v;
    case e_enum_out2_output:
        return v == 2 ? 4 : (v >= 4 ? v * 8 : v);
    case e_enum_out3_output:
        return v == 2 ? 8 : (v >= 4 ? v * 8 : v);
    default:
        return v >= 2 ? v * 8 : v;
    }
}

err_code_t dataserver_load_enum(boolean_t restore) {
    for (T_migration& m : enum_migration) {
        m.read = 0;
    }
    err_code_t rc = load_kind(e_dataserver_enum, restore);
    if (rc != e_err_ok) {
        return rc;
    }
    dataserver_set_enum_temp(dataserver_enum_slot(e_enum_select_image_on_usb), 1);
    // Without the clock's offsets file the settings come from a generation that stored
    // the output selections of the first four outputs in an older encoding.
    for (const char* rtc : {"/media/mmcp3/rtc.dat", "/media/mmcp3/rtc/rtc.dat"}) {
        if (access(board_path(rtc).c_str(), F_OK) == 0) {
            return e_err_ok;
        }
    }
    for (const T_migration& m : enum_migration) {
        dataserver_set_enum_temp(dataserver_enum_slot(m.id), migrated_output(m.id, m.read));
    }
    return e_err_ok;
}

err_code_t dataserver_start_kind(E_dataserver_kind kind, void (*place_defaults)(void)) {
    static err_code_t (*const loaders[e_dataserver_no_of_kinds])(boolean_t) = {
        dataserver_load_num,  dataserver_load_enum,     dataserver_load_code, dataserver_load_date,
        dataserver_load_time, dataserver_load_phone_no, dataserver_load_text};
    if (kind < 0 || kind >= e_dataserver_no_of_kinds) {
        return e_err_range;
    }
    const T_store_file& f = c_store_file[kind];
    // A card with neither file is a first start: its defaults are no loss.
    const bool on_card = access(store_path(f.stem, ".dat").c_str(), F_OK) == 0 ||
                         access(store_path(f.stem, ".bak").c_str(), F_OK) == 0;
    place_defaults();
    err_code_t rc = twin_is_better(kind) ? e_err_failure : loaders[kind](FALSE);
    bool from_twin = false;
    if (rc != e_err_ok) {
        place_defaults();
        rc = loaders[kind](TRUE);
        from_twin = rc == e_err_ok;
    }
    const bool lost = on_card && (rc != e_err_ok || loaded_records[kind] < whole_records(kind));
    if (from_twin) {
        log_warning_("%s.dat is damaged or short: loaded its twin %s.bak (%s)\n", f.stem, f.stem,
                     "dataserver_start_kind");
    }
    if (lost) {
        log_error_("%s settings lost on the card: factory values in their place (%s)\n", f.stem,
                   "dataserver_start_kind");
        lost_kinds |= 1u << kind;
    }
    {
        std::lock_guard lock(store_mutex);
        const auto* ram = static_cast<const u8_t*>(f.ram);
        card_image[kind].assign(ram, ram + f.ram_size);
    }
    dataserver_save(kind);
    return rc;
}

u32_t dataserver_take_lost_kinds() {
    return lost_kinds.exchange(0);
}

// ---- Accessors ------------------------------------------------------------------------

err_code_t dataserver_get_num(s16_t slot, s16_t* p_value) {
    if (!in_slots(slot, DATASERVER_NUM_SLOTS)) {
        return e_err_range;
    }
    std::lock_guard lock(store_mutex);
    *p_value = dataserver_num[slot].value;
    return e_err_ok;
}

// A stored value and its save request are one step under the store's lock, so a failed
// save that puts RAM back also fails every request whose value it took back.
static err_code_t set_num(s16_t slot, s16_t value, bool save) {
    if (!in_slots(slot, DATASERVER_NUM_SLOTS)) {
        return e_err_range;
    }
    // The check may read other items, so it runs before the store is locked.
    err_code_t rc = Hmi_Num_check_min_max(static_cast<T_Hmi_item_id>(slot + NUM_BASE), value);
    if (rc != e_err_ok) {
        return rc;
    }
    bool start = false;
    {
        std::lock_guard lock(store_mutex);
        dataserver_num[slot] = {static_cast<s16_t>(slot + NUM_BASE), value};
        start = save && mark_pending(e_dataserver_num);
    }
    if (start) {
        start_saver(e_dataserver_num);
    }
    return e_err_ok;
}

err_code_t dataserver_set_num_temp(s16_t slot, s16_t value) { return set_num(slot, value, false); }
err_code_t dataserver_set_num(s16_t slot, s16_t value) { return set_num(slot, value, true); }

static s16_t ram_num(T_Hmi_item_id id) {
    return dataserver_num[id - NUM_BASE].value;
}

err_code_t dataserver_get_num_var(s16_t slot, s16_t* p_value) {
    if (!in_slots(slot, DATASERVER_NUM_VAR_SLOTS)) {
        return e_err_range;
    }
    if (slot + NUM_VAR_BASE == e_num_cl_act) {
        // Computed from the free chlorine and pH items, which take the store's lock.
        *p_value = measure_get_cl_act();
        return e_err_ok;
    }
    const T_Hmi_item_id id = static_cast<T_Hmi_item_id>(slot + NUM_VAR_BASE);
    // The dosing rates, the manual dosing and the oxygen dosage live in the controller's records.
    static constexpr struct {
        T_Hmi_item_id id;
        s16_t (*get)(s16_t);
    } c_live[] = {{e_num_ph_dos_rate, control_phGetDosRate},
                  {e_num_cl_dos_rate, control_clGetDosRate},
                  {e_num_mv_dos_rate, control_mvGetDosRate},
                  {e_num_ph_manual_dos_remaining_time, control_getRemainingTimePh},
                  {e_num_ph_manual_dosed_amount, control_getDosedAmountPh},
                  {e_num_cl_manual_dos_remaining_time, control_getRemainingTimeCl},
                  {e_num_cl_manual_dosed_amount, control_getDosedAmountCl},
                  {e_num_mv_manual_dos_remaining_time, control_getRemainingTimeMv},
                  {e_num_mv_manual_dosed_amount, control_getDosedAmountMv},
                  {e_num_o2_current_dos_total, o2_getCurrentDosTotal},
                  {e_num_o2_current_dos_rest, o2_getCurrentDosRest},
                  {e_num_o2_dosed_amount, o2_getDosedAmount},
                  {e_num_o2_remaining_time, o2_getRemainingTime},
                  {e_num_o2_t_1, o2_getT1},
                  {e_num_o2_t_2, o2_getT2},
                  {e_num_o2_t_3, o2_getT3},
                  {e_num_o2_t_week, o2_getTWeek},
                  {e_num_o2_dos_rate, o2_getDosRate},
                  {e_num_o2_current, [](s16_t) { return o2_getCurrentValue(); }},
                  {e_num_o2_dosed_amount_scale, [](s16_t) { return o2_getCurrentValue(); }}};
    for (const auto& live : c_live) {
        if (id == live.id) {
            *p_value = live.get(0);
            return e_err_ok;
        }
    }
    if (id == e_num_salt_amount) {
        // Salt to add for the pool: (setpoint - level) x volume / 10, in 32 bits and
        // clamped, because a large pool overflows 16 bits.
        std::lock_guard lock(store_mutex);
        s32_t level = dataserver_num_var[e_num_salt_level - NUM_VAR_BASE];
        s32_t setpoint = ram_num(e_num_salt_setpoint);
        s32_t amount = level >= setpoint ? 0 : (setpoint - level) * ram_num(e_num_pool_volume) / 10;
        *p_value = static_cast<s16_t>(amount > INT16_MAX ? INT16_MAX : (amount < INT16_MIN ? INT16_MIN : amount));
        return e_err_ok;
    }
    // Simulation mode (a demonstration setting) shows made-up values for the variables that
    // allow it; the tank level keeps its offset. The enumeration read takes the store's lock.
    E_Hmi_Enum_value_id simulate = e_enum_val_min;
    if (Hmi_Enum_get_value_id(e_enum_simulate_values, &simulate) == e_err_ok && simulate == e_enum_val_active) {
        if (id == e_num_btc_level || id == e_num_btc_cal_var) {
            s16_t offset = 0;
            dataserver_get_num(static_cast<s16_t>(e_num_btc_offset - NUM_BASE), &offset);
            *p_value = static_cast<s16_t>(Hmi_Num_get_random_value(static_cast<u16_t>(id)) + offset);
            return e_err_ok;
        }
        boolean_t simulated = FALSE;
        if (Hmi_Num_get_simulate(id, &simulated) == e_err_ok && simulated) {
            *p_value = Hmi_Num_get_random_value(static_cast<u16_t>(id));
            return e_err_ok;
        }
    }
    std::lock_guard lock(store_mutex);
    *p_value = dataserver_num_var[slot];
    return e_err_ok;
}

err_code_t dataserver_set_num_var(s16_t slot, s16_t value) {
    if (!in_slots(slot, DATASERVER_NUM_VAR_SLOTS)) {
        return e_err_range;
    }
    std::lock_guard lock(store_mutex);
    dataserver_num_var[slot] = value;
    return e_err_ok;
}

s16_t dataserver_enum_slot(T_Hmi_item_id id) {
    if (id >= ENUM_BLOCK1_MIN && id <= ENUM_BLOCK1_MAX) {
        return static_cast<s16_t>(id - ENUM_BLOCK1_MIN);
    }
    if (id >= ENUM_BLOCK2_MIN && id <= ENUM_BLOCK2_MAX) {
        return static_cast<s16_t>(id - ENUM_BLOCK2_OFFSET);
    }
    return -1;
}

err_code_t dataserver_get_enum(s16_t slot, b32_t* p_value) {
    if (!in_slots(slot, DATASERVER_ENUM_SLOTS)) {
        return e_err_range;
    }
    std::lock_guard lock(store_mutex);
    *p_value = dataserver_enum[slot].value;
    return e_err_ok;
}

static err_code_t set_enum(s16_t slot, b32_t value, bool save) {
    if (!in_slots(slot, DATASERVER_ENUM_SLOTS)) {
        return e_err_range;
    }
    s16_t id = enum_slot_id(slot);
    err_code_t rc = Hmi_Enum_check_bitfield_value(id, value);
    if (rc != e_err_ok) {
        return rc;
    }
    bool start = false;
    {
        std::lock_guard lock(store_mutex);
        dataserver_enum[slot] = {id, value};
        start = save && mark_pending(e_dataserver_enum);
    }
    if (start) {
        start_saver(e_dataserver_enum);
    }
    return e_err_ok;
}

err_code_t dataserver_set_enum_temp(s16_t slot, b32_t value) { return set_enum(slot, value, false); }
err_code_t dataserver_set_enum(s16_t slot, b32_t value) { return set_enum(slot, value, true); }

err_code_t dataserver_get_enum_var(s16_t slot, b32_t* p_value) {
    if (!in_slots(slot, DATASERVER_ENUM_VAR_SLOTS)) {
        return e_err_range;
    }
    std::lock_guard lock(store_mutex);
    *p_value = dataserver_enum_var[slot];
    return e_err_ok;
}

err_code_t dataserver_set_enum_var(s16_t slot, b32_t value) {
    if (!in_slots(slot, DATASERVER_ENUM_VAR_SLOTS)) {
        return e_err_range;
    }
    std::lock_guard lock(store_mutex);
    dataserver_enum_var[slot] = value;
    return e_err_ok;
}

// The string kinds share their accessors: a slot count, the field of a slot, and where
// the record's identifier goes (none for the text variables).
struct T_string_store {
    int slots;
    s16_t base;
    size_t width;
    c8_t* (*field)(s16_t slot);
    s16_t* (*id)(s16_t slot);
    E_dataserver_kind kind;  // e_dataserver_no_of_kinds: RAM only
};

const T_string_store c_code_store = {DATASERVER_CODE_SLOTS, CODE_BASE, sizeof(string_50_t),
                                     [](s16_t s) -> c8_t* { return dataserver_code[s].code; },
                                     [](s16_t s) { return &dataserver_code[s].id; }, e_dataserver_code};
const T_string_store c_phone_store = {DATASERVER_PHONE_SLOTS, PHONE_BASE, sizeof(string_50_t),
                                      [](s16_t s) -> c8_t* { return dataserver_phone_no[s].phone_no; },
                                      [](s16_t s) { return &dataserver_phone_no[s].id; }, e_dataserver_phone_no};
const T_string_store c_text_store = {DATASERVER_TEXT_SLOTS, TEXT_BASE, sizeof(string_100_t),
                                     [](s16_t s) -> c8_t* { return dataserver_text[s].text; },
                                     [](s16_t s) { return &dataserver_text[s].id; }, e_dataserver_text};
const T_string_store c_text_var_store = {DATASERVER_TEXT_VAR_SLOTS, TEXT_VAR_BASE, sizeof(string_100_t),
                                         [](s16_t s) -> c8_t* { return dataserver_text_var[s]; }, nullptr,
                                         e_dataserver_no_of_kinds};

static err_code_t string_get(const T_string_store& k, s16_t slot, c8_t* dst) {
    if (!in_slots(slot, k.slots) || dst == nullptr) {
        return e_err_range;
    }
    std::lock_guard lock(store_mutex);
    memcpy(dst, k.field(slot), k.width);
    return e_err_ok;
}

static err_code_t string_set(const T_string_store& k, s16_t slot, const c8_t* src, bool save) {
    if (!in_slots(slot, k.slots) || src == nullptr) {
        return e_err_range;
    }
    bool start = false;
    {
        std::lock_guard lock(store_mutex);
        if (k.id) {
            *k.id(slot) = static_cast<s16_t>(slot + k.base);
        }
        copy_field(k.field(slot), k.width, src);
        start = save && k.kind != e_dataserver_no_of_kinds && mark_pending(k.kind);
    }
    if (start) {
        start_saver(k.kind);
    }
    return e_err_ok;
}

err_code_t dataserver_get_code(s16_t slot, c8_t* dst) { return string_get(c_code_store, slot, dst); }
err_code_t dataserver_set_code_temp(s16_t slot, const c8_t* src) { return string_set(c_code_store, slot, src, false); }
err_code_t dataserver_set_code(s16_t slot, const c8_t* src) { return string_set(c_code_store, slot, src, true); }
err_code_t dataserver_get_phone_no(s16_t slot, c8_t* dst) { return string_get(c_phone_store, slot, dst); }
err_code_t dataserver_set_phone_no_temp(s16_t slot, const c8_t* src) {
    return string_set(c_phone_store, slot, src, false);
}
err_code_t dataserver_set_phone_no(s16_t slot, const c8_t* src) { return string_set(c_phone_store, slot, src, true); }
err_code_t dataserver_get_text(s16_t slot, c8_t* dst) { return string_get(c_text_store, slot, dst); }
err_code_t dataserver_set_text_temp(s16_t slot, const c8_t* src) { return string_set(c_text_store, slot, src, false); }
err_code_t dataserver_set_text(s16_t slot, const c8_t* src) { return string_set(c_text_store, slot, src, true); }
err_code_t dataserver_get_text_var(s16_t slot, c8_t* dst) { return string_get(c_text_var_store, slot, dst); }
err_code_t dataserver_set_text_var(s16_t slot, const c8_t* src) {
    return string_set(c_text_var_store, slot, src, false);
}

// ---- Times and dates by identifier ------------------------------------------------------

// Times and dates are found by identifier: the item's class says whether it is a parameter
// (a record with its identifier, stored in a file) or a variable (RAM only).
template <typename V, typename R>
struct T_clock_store {
    E_Hmi_item_type type;
    s16_t param_base;
    int params;
    R* param_records;
    V R::*field;
    s16_t var_base;
    int vars;
    V* var_values;
    E_dataserver_kind kind;
    bool save_on_change_only;
};

const T_clock_store<clock_time_t, T_dataserver_time> c_time_store = {
    e_item_type_time, TIME_BASE,           DATASERVER_TIME_SLOTS, dataserver_time,       &T_dataserver_time::time,
    TIME_VAR_BASE,    DATASERVER_TIME_VAR_SLOTS, dataserver_time_var, e_dataserver_time, false};
const T_clock_store<date_t, T_dataserver_date> c_date_store = {
    e_item_type_date, DATE_BASE,           DATASERVER_DATE_SLOTS, dataserver_date,       &T_dataserver_date::date,
    DATE_VAR_BASE,    DATASERVER_DATE_VAR_SLOTS, dataserver_date_var, e_dataserver_date, true};

// The value's place in RAM for id, or null with 3 (or the lookup's error) in *p_rc.
template <typename V, typename R>
static V* clock_value(const T_clock_store<V, R>& k, T_Hmi_item_id id, bool* p_param, err_code_t* p_rc) {
    T_Hmi_item item;
    *p_rc = Hmi_Items_get_item(id, &item);
    if (*p_rc != e_err_ok) {
        return nullptr;
    }
    *p_rc = e_err_range;
    if (item.type != k.type) {
        return nullptr;
    }
    const s16_t param = static_cast<s16_t>(id - k.param_base);
    const s16_t var = static_cast<s16_t>(id - k.var_base);
    if (item.class_ == e_param_class_parameter && in_slots(param, k.params)) {
        *p_param = true;
        *p_rc = e_err_ok;
        return &(k.param_records[param].*k.field);
    }
    if (item.class_ == e_param_class_variable && in_slots(var, k.vars)) {
        *p_param = false;
        *p_rc = e_err_ok;
        return &k.var_values[var];
    }
    return nullptr;
}

template <typename V, typename R>
static err_code_t clock_get(const T_clock_store<V, R>& k, T_Hmi_item_id id, V* p_value) {
    bool param = false;
    err_code_t rc = e_err_ok;
    V* value = clock_value(k, id, &param, &rc);
    if (value == nullptr) {
        return rc;
    }
    std::lock_guard lock(store_mutex);
    *p_value = *value;
    return e_err_ok;
}

template <typename V, typename R>
static err_code_t clock_set(const T_clock_store<V, R>& k, T_Hmi_item_id id, const V* p_value, bool save) {
    bool param = false;
    err_code_t rc = e_err_ok;
    V* value = clock_value(k, id, &param, &rc);
    if (value == nullptr) {
        return rc;
    }
    bool start = false;
    {
        std::lock_guard lock(store_mutex);
        const bool changed = memcmp(value, p_value, sizeof(V)) != 0;
        *value = *p_value;
        if (param) {
            k.param_records[id - k.param_base].id = id;
        }
        start = save && param && (changed || !k.save_on_change_only) && mark_pending(k.kind);
    }
    if (start) {
        start_saver(k.kind);
    }
    return e_err_ok;
}

err_code_t dataserver_get_time(T_Hmi_item_id id, clock_time_t* p_time) { return clock_get(c_time_store, id, p_time); }
err_code_t dataserver_set_time_temp(T_Hmi_item_id id, const clock_time_t* p_time) {
    return clock_set(c_time_store, id, p_time, false);
}
err_code_t dataserver_set_time(T_Hmi_item_id id, const clock_time_t* p_time) {
    return clock_set(c_time_store, id, p_time, true);
}
err_code_t dataserver_get_date(T_Hmi_item_id id, date_t* p_date) { return clock_get(c_date_store, id, p_date); }
err_code_t dataserver_set_date_temp(T_Hmi_item_id id, const date_t* p_date) {
    return clock_set(c_date_store, id, p_date, false);
}
err_code_t dataserver_set_date(T_Hmi_item_id id, const date_t* p_date) {
    return clock_set(c_date_store, id, p_date, true);
}

// ---- Generic access -------------------------------------------------------------------

err_code_t dataserver_get_value(T_Hmi_item_id id, s16_t* p_value) {
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(id, &item);
    if (rc != e_err_ok) {
        return rc;
    }
    if (item.type == e_item_type_num) {
        if (item.class_ == e_param_class_parameter) {
            return dataserver_get_num(static_cast<s16_t>(id - NUM_BASE), p_value);
        }
        if (item.class_ == e_param_class_variable) {
            return dataserver_get_num_var(static_cast<s16_t>(id - NUM_VAR_BASE), p_value);
        }
        return e_err_range;
    }
    if (item.type == e_item_type_enum_1) {
        E_Hmi_Enum_value_id value = e_enum_val_min;
        rc = Hmi_Enum_get_value_id(id, &value);
        *p_value = static_cast<s16_t>(value);
        return rc;
    }
    return e_err_range;
}

err_code_t dataserver_set_value(T_Hmi_item_id id, s16_t value) {
    T_Hmi_item item;
    err_code_t rc = Hmi_Items_get_item(id, &item);
    if (rc != e_err_ok) {
        return rc;
    }
    if (item.type == e_item_type_num) {
        if (item.class_ == e_param_class_parameter) {
            return dataserver_set_num(static_cast<s16_t>(id - NUM_BASE), value);
        }
        if (item.class_ == e_param_class_variable) {
            return dataserver_set_num_var(static_cast<s16_t>(id - NUM_VAR_BASE), value);
        }
        return e_err_range;
    }
    if (item.type == e_item_type_enum_1) {
        return Hmi_Enum_set_value_id(0, id, static_cast<E_Hmi_Enum_value_id>(value));
    }
    return e_err_range;
}
