/*
 * Keeps a history of events in a fixed ring in RAM and mirrors the whole ring to one file. Storing
 * an event fills the next slot, drops the oldest when the ring is full, and copies the ring into a
 * save image that a short-lived background thread writes out. Readers address events by age, with
 * 0 the newest. The ring relies on the global lock, the save image and its flags on save_mutex,
 * and the file on a mutex of its own. A load has to come first, because saves are ignored until
 * one has run.
 */
#include "eventlog_if.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Session_if.h"
#include "dataserver_if.h"
#include "rtc_if.h"

namespace {

constexpr const c8_t* c_folder = "/media/mmcp3/eventlog";
constexpr const c8_t* c_file = "/media/mmcp3/eventlog/eventlog.dat";
// In the same folder as the final file, so that the rename into place stays within one file
// system.
constexpr const c8_t* c_staging = "/media/mmcp3/eventlog/eventlog_tmp.dat";

// The ring; changed and read under the global lock.
T_eventlog eventlog = {-1, 0, {}};

// Saves: the storing thread copies the ring into the image; one saver thread writes the
// newest image until no save is pending, pausing after each write.
std::mutex save_mutex;
// Signalled when the saver ends; eventlog_wait_saves sleeps on it.
std::condition_variable save_idle;
std::vector<u8_t> save_image(sizeof(T_eventlog));
// True while save_image holds a state that the saver has not yet picked up. Like save_running, it
// is read and changed only under save_mutex.
bool save_pending = false;
bool save_running = false;
// Stays false until the first load, so an event stored before it cannot replace the saved history
// with a nearly empty ring.
std::atomic<bool> eventlog_loaded{false};
std::atomic<u32_t> save_pause_ms{100};
// Serialises the file's writes with its load (the staging file is shared).
std::mutex eventlog_file_access_mutex;

// The session model answers its defaults (invalid, the default user, no remote user) for a
// session it does not know.
s32_t session_type(s16_t session_id) {
    // The default is set before the call, so a session lookup that leaves its output alone still
    // yields a defined value.
    E_Hmi_Session_type type = e_session_invalid;
    Hmi_Session_get_session_type(session_id, &type);
    return type;
}
s32_t session_user(s16_t session_id) {
    E_Hmi_Enum_value_id user = e_enum_val_user_default;
    Hmi_Session_get_logged_in_user(session_id, &user);
    return user;
}
T_Hmi_item_id session_remote_username_id(s16_t session_id) {
    T_Hmi_item_id item = e_text_invalid;
    Hmi_Session_get_remote_username_id(session_id, &item);
    return item;
}
constexpr T_eventlog_links c_default_links = {session_type, session_user, session_remote_username_id};
T_eventlog_links links = c_default_links;

bool in_ring(s16_t index) {
    return index >= 0 && index < EVENTLOG_NO_OF_EVENTS;
}

// A first_event of -1 marks an empty ring and is valid, while next_event must always name a real
// slot because the next store writes there.
bool indices_valid(const T_eventlog& log) {
    return in_ring(log.next_event) && (log.first_event == -1 || in_ring(log.first_event));
}

s16_t next_index(s16_t index) {
    return static_cast<s16_t>(index + 1 >= EVENTLOG_NO_OF_EVENTS ? 0 : index + 1);
}

// Works on an image handed to it, so neither the ring nor save_mutex is tied up during the slow
// write.
void write_image(const std::vector<u8_t>& image) {
    std::lock_guard lock(eventlog_file_access_mutex);
    // A fresh card has no folder for the log yet.
    mkdir(board_path(c_folder).c_str(), 0755);
    dataserver_write_durable(board_path(c_staging).c_str(), board_path(c_file).c_str(), image.data(),
                             image.size());
}

void* save_thread(void*) {
    pthread_setname_np(pthread_self(), "eventlog-save");
    std::unique_lock lock(save_mutex);
    while (save_pending) {
        // Cleared in the same locked stretch that copies the image. A store arriving during the
        // write sets it again, and the loop goes round once more with the newer image.
        save_pending = false;
        std::vector<u8_t> image = save_image;
        lock.unlock();
        write_image(image);
        // At most about ten saves a second reach the card.
        usleep(save_pause_ms.load() * 1000);
        lock.lock();
    }
    // The last check of save_pending and this line happen under one hold of the mutex. A store
    // therefore either is seen by the loop or finds no saver and starts a new one; no image is
    // left behind.
    save_running = false;
    save_idle.notify_all();
    return nullptr;
}

// Reads the first sizeof(T_eventlog) bytes of the file; false when it is missing or shorter.
bool read_log(T_eventlog* p_log) {
    std::lock_guard lock(eventlog_file_access_mutex);
    mkdir(board_path(c_folder).c_str(), 0755);
    const int fd = open(board_path(c_file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t got = 0;
    auto* bytes = reinterpret_cast<u8_t*>(p_log);
    // A single read may deliver less than was asked for, so the loop goes on until the ring is
    // full, the file ends or an error other than an interruption occurs.
    while (got < sizeof(T_eventlog)) {
        const ssize_t n = read(fd, bytes + got, sizeof(T_eventlog) - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == sizeof(T_eventlog);
}

} // namespace

void eventlog_init() {
    eventlog_load();
}

err_code_t eventlog_load() {
    eventlog_wait_saves(); // a save still running would write the ring over what is read here
    auto loaded = std::make_unique<T_eventlog>();
    const bool read = read_log(loaded.get());
    // Set even when the read failed, since the reset below has to be able to save the empty ring.
    eventlog_loaded.store(true);
    // The indices are checked before the ring is taken over because the other functions use them
    // directly as array positions.
    if (!read || !indices_valid(*loaded)) {
        log_warning_("no usable event log in %s: starting empty (%s)\n", c_file, "eventlog_load");
        eventlog_reset();
        return e_err_ok;
    }
    eventlog = *loaded;
    return e_err_ok;
}

// Only the indices are reset. Old records stay in their slots but cannot be reached, since a
// first_event of -1 makes the count 0.
void eventlog_reset() {
    eventlog.next_event = 0;
    eventlog.first_event = -1;
    eventlog_save();
}

err_code_t eventlog_save() {
    if (!eventlog_loaded.load()) {
        return e_err_ok;
    }
    std::unique_lock lock(save_mutex);
    // The caller's global lock keeps the ring still during this copy, and save_mutex keeps the
    // saver from reading a half-written image.
    memcpy(save_image.data(), &eventlog, sizeof eventlog);
    save_pending = true;
    if (save_running) {
        return e_err_ok; // the running saver writes this image when it is done
    }
    save_running = true;
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, save_thread, nullptr);
    // Both flags are taken back, so the next store tries again to start a thread and
    // eventlog_wait_saves does not wait for a saver that does not exist.
    if (rc != 0) {
        save_running = false;
        save_pending = false;
        // Copied before unlocking, because another save could change save_image during the write.
        std::vector<u8_t> image = save_image;
        lock.unlock();
        log_warning_("can't start a save thread (%d), saving at once (%s)\n", rc, "eventlog_save");
        write_image(image);
        return e_err_ok;
    }
    pthread_detach(thread);
    return e_err_ok;
}

err_code_t eventlog_store_event(s16_t session_id, T_Hmi_item_id event_id, boolean_t use_current_time,
                                boolean_t set_session_data, T_Hmi_item_id item_id_1, T_Hmi_item_id item_id_2,
                                T_Hmi_item_id item_id_3, T_Hmi_item_id item_id_4, T_Hmi_item_id item_id_5,
                                s16_t param_1, s16_t param_2, s16_t param_3, s16_t param_4, s16_t param_5,
                                b32_t bitfield_1, b32_t bitfield_2, b32_t bitfield_3, b32_t bitfield_4,
                                b32_t bitfield_5, const date_time_t* p_date_time) {
    // Checked before anything is touched, so a refused call leaves the ring as it was.
    if (!use_current_time && p_date_time == nullptr) {
        return e_err_range;
    }
    if (!indices_valid(eventlog)) {
        eventlog_reset();
    }
    T_eventlog_event& e = eventlog.event[eventlog.next_event];
    const u16_t index = e.index; // not maintained: kept as it was
    memset(&e, 0, sizeof e);     // padding included: the file is the ring's image
    e.index = index;
    e.valid_marker = EVENTLOG_VALID_MARKER;
    e.event_id = event_id;
    if (use_current_time) {
        rtc_getDateTime(&e.date_time);
    } else {
        e.date_time = *p_date_time;
    }
    const T_Hmi_item_id items[5] = {item_id_1, item_id_2, item_id_3, item_id_4, item_id_5};
    const s16_t params[5] = {param_1, param_2, param_3, param_4, param_5};
    const b32_t bits[5] = {bitfield_1, bitfield_2, bitfield_3, bitfield_4, bitfield_5};
    memcpy(e.item_id, items, sizeof items);
    memcpy(e.parameter, params, sizeof params);
    memcpy(e.bitfield, bits, sizeof bits);
    // The start-delay pseudo-alarm is logged as the start-delay message.
    if (e.item_id[0] == e_num_al_delay_time) {
        e.item_id[0] = e_msg_al_delay;
    }
    // The links are called only when session data is wanted; otherwise session_id is not used and
    // fixed values mark the event as having no session.
    if (set_session_data) {
        e.session_type = links.session_type(session_id);
        e.user_id = links.user(session_id);
        e.remote_user_id = links.remote_username_id(session_id);
    } else {
        e.session_type = EVENTLOG_SESSION_INVALID;
        e.user_id = e_enum_val_user_default;
        e.remote_user_id = e_text_invalid;
    }
    // Must run before next_event moves on. If both indices are 3, the ring was full and slot 3 has
    // just been overwritten, so the oldest event is now in slot 4. In an empty ring the first
    // event becomes the oldest.
    if (eventlog.first_event == -1) {
        eventlog.first_event = 0;
    } else if (eventlog.first_event == eventlog.next_event) {
        eventlog.first_event = next_index(eventlog.first_event); // full: the oldest goes
    }
    eventlog.next_event = next_index(eventlog.next_event);
    eventlog_save();
    return e_err_ok;
}

err_code_t eventlog_get_no_of_events(s16_t* p_no_of_events) {
    if (eventlog.first_event < 0) {
        *p_no_of_events = 0;
        return e_err_ok;
    }
    s16_t n = static_cast<s16_t>(eventlog.next_event - eventlog.first_event);
    // Equal indices in a ring that is not empty mean that it is full, so 0 becomes
    // EVENTLOG_NO_OF_EVENTS. With first_event 5 and next_event 2 the difference of -3 becomes
    // three less than the ring size.
    if (n <= 0) {
        n = static_cast<s16_t>(n + EVENTLOG_NO_OF_EVENTS);
    }
    *p_no_of_events = n;
    return e_err_ok;
}

err_code_t eventlog_get_index(s16_t event_no, s16_t* p_index) {
    s16_t count = 0;
    eventlog_get_no_of_events(&count);
    if (event_no < 0 || event_no > count - 1) {
        return e_err_range;
    }
    // Counts back from the newest event. With next_event 0, event 0 gives -1, which wraps to the
    // last slot.
    s16_t index = static_cast<s16_t>(eventlog.next_event - event_no - 1);
    if (index < 0) {
        index = static_cast<s16_t>(index + EVENTLOG_NO_OF_EVENTS);
    }
    *p_index = index;
    return e_err_ok;
}

// Hands out a pointer into the ring, not a copy. It should be used only while the global lock is
// held, since a later store may reuse the slot. An event_no out of range leaves the pointer
// unchanged.
err_code_t eventlog_get_event(s16_t event_no, const T_eventlog_event** p_event) {
    s16_t index = 0;
    const err_code_t rc = eventlog_get_index(event_no, &index);
    if (rc == e_err_ok) {
        *p_event = &eventlog.event[index];
    }
    return rc;
}

// A null pointer restores all default links, while a null member inside the structure keeps the
// link now in use, so one link can be replaced alone.
void eventlog_set_links(const T_eventlog_links* p_links) {
    if (p_links == nullptr) {
        links = c_default_links;
        return;
    }
    if (p_links->session_type) {
        links.session_type = p_links->session_type;
    }
    if (p_links->user) {
        links.user = p_links->user;
    }
    if (p_links->remote_username_id) {
        links.remote_username_id = p_links->remote_username_id;
    }
}

void eventlog_wait_saves() {
    std::unique_lock lock(save_mutex);
    // Both flags have to be clear: while the saver is writing, save_pending is already false
    // although the file is not finished.
    save_idle.wait(lock, [] { return !save_pending && !save_running; });
}

void eventlog_set_save_pause_ms(u32_t ms) {
    // Read by the saver at each pause, so a pause already begun keeps its old length.
    save_pause_ms.store(ms);
}
