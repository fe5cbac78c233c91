// The queue lives in RAM only and is changed only under the global lock. A send runs in a
// detached thread so that the caller can give up after c_email_send_timeout_s: the thread owns
// its job (shared state, no pointers into the caller's stack), the mail library's own time limit
// ends its transfer, and a result that comes after the caller gave up is dropped. Nothing is
// cancelled in the middle of a transfer.
#include "email_if.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Board_path_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Html_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Popup_Menu_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_watchdog_if.h"
#include "Hmi_Eventlog_Menu_if.h"
#include "Hmi_Opmode_if.h"
#include "alarm_if.h"
#include "rtc_if.h"
#include "tmail.h"
#include "threading_if.h"

namespace {

// Both limits include the terminating zero, so compose cuts its texts at one byte less.
constexpr size_t c_subject_bytes = sizeof(string_100_t);
constexpr size_t c_msg_bytes = sizeof(string_1000_t);

struct T_email {
    std::string subject;
    std::string msg;
};

// A ring whose two indices are equal both when it is empty and when it is full; the pending flag
// of that slot tells the two apart. After ten stores and no send, both indices are 0 and
// pending[0] is true, which means full.
struct T_queue {
    int write_index = 0;
    int read_index = 0;
    std::array<bool, c_email_queue_size> pending{};
    std::array<T_email, c_email_queue_size> email{};
};
T_queue s_queue;
// Set by email_send once it holds the global lock again, and handed out and cleared by
// email_get_error. A later send that succeeds leaves an unread text in place.
std::string s_error; // HTML

// One send at a time, between the e-mail thread and test mails.
std::mutex s_send_mutex;

// The switch and the address of one recipient; read_account takes the address only when the switch
// reads e_enum_val_active.
struct T_recipient {
    T_Hmi_item_id active;
    T_Hmi_item_id address;
};
constexpr T_recipient c_email_recipient[] = {
    {e_enum_email_address_1_active, e_text_email_address_1},
    {e_enum_email_address_2_active, e_text_email_address_2},
    {e_enum_email_address_3_active, e_text_email_address_3},
};
// The measured values are listed in the mail in this order; values_block leaves out those that are
// not valid at the moment.
constexpr T_Hmi_item_id c_email_value[] = {e_num_ph, e_num_cl, e_num_br, e_num_mv, e_num_t1};

// Holds item identifiers, not values, so read_account picks up the settings as they are at the
// time of each send.
struct T_account {
    T_Hmi_item_id server, user, password, sender, security;
};
constexpr T_account c_own_account = {e_text_email_smtp_server, e_text_email_smtp_user, e_text_email_smtp_password,
                                     e_text_email_sender_address, e_enum_email_security};
constexpr T_account c_portal_account = {e_text_email_smtp_server_wp, e_text_email_smtp_user_wp,
                                        e_text_email_smtp_password_wp, e_text_email_sender_address_wp,
                                        e_enum_email_security_wp};

// ---- Item reads (global lock held) --------------------------------------------------------------

std::string text(T_Hmi_item_id id) {
    // A failed read gives an empty string, so a mail is still composed with that part left blank.
    string_100_t value = "";
    return Hmi_Text_get_value(id, value) == e_err_ok ? value : "";
}
E_Hmi_Enum_value_id option(T_Hmi_item_id id) {
    return hmi_item::choice(id);
}
bool has_option(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    boolean_t selected = FALSE;
    return Hmi_Enum_check_value_id(id, value, &selected) == e_err_ok && selected == TRUE;
}
std::string name(T_Hmi_item_id id) {
    string_1000_t buffer = "";
    return Hmi_Items_get_name(0, id, buffer) == e_err_ok ? buffer : "";
}

// Appends what fits of text to out (at most limit bytes in all), cut on a character.
void append_cut(std::string& out, const std::string& text, size_t limit) {
    // Leaving here when the limit is already reached also keeps the unsigned subtraction below
    // from wrapping round to a huge room.
    if (out.size() >= limit) {
        return;
    }
    const size_t room = limit - out.size();
    if (text.size() <= room) {
        out += text;
        return;
    }
    // The cut may fall short of room: with 5 bytes left and a two-byte character starting at the
    // fifth, only 4 bytes are appended.
    out.append(text, 0, Basetypes_utf8_cut(text.data(), text.size(), room));
}

// Decides whether an item gives rise to a mail. The order of the tests matters: the test mail
// passes whatever the filter says, and the two flow messages follow a rule of their own before the
// general ranges are looked at.
bool passes_filter(T_Hmi_item_id id) {
    if (id == e_popup_test_email_subject) {
        return true;
    }
    if (id < 2001 || id > 2231) {
        return false;
    }
    // The acknowledge mode is read from a different item depending on the e_c_bk condition. In
    // manual mode the mail goes out even when the flow option of the filter is off.
    if (id == e_msg_al_flow || id == e_msg_al_circulation) {
        const T_Hmi_item_id mode = Config_check_condition(0, e_c_bk) == TRUE ? e_enum_al_cfg_quitt_flow_bk
                                                                               : e_enum_al_cfg_quitt_flow_verido;
        return option(mode) == e_enum_val_manual || has_option(e_enum_email_filter, e_enum_val_email_flow);
    }
    // Being within 2001..2231 is not enough. Identifier 2001, for example, passes the check above
    // but lies in neither of these ranges, so unless it is one of the two flow messages it gives
    // no mail.
    if ((id >= 2002 && id <= 2050) || (id >= 2177 && id <= 2184)) {
        return has_option(e_enum_email_filter, e_enum_val_email_alarm);
    }
    return false;
}

std::string home_menu_name() {
    T_Hmi_item home{};
    Hmi_get_home_menu(0, &home);
    return name(home.id);
}

// Builds the list from the items of the alarm menu as it stands now, so other alarms present at
// the same time appear in the mail too.
std::string alarm_list() {
    std::string out = name(e_menu_alarms) + ":\r\n";
    // Static, so the descriptor takes no stack, but it is shared by all callers; the global lock
    // held during compose keeps two of them from filling it at once.
    static T_Hmi_Standard_Menu_descriptor d{};
    bool any = false;
    if (Hmi_Standard_Menu_get_descriptor(0, e_menu_alarms, &d) == e_err_ok) {
        // Bounded by the array size as well as by the reported count, so a larger count cannot
        // lead past the end of d.item.
        for (u16_t i = 0; i < d.no_of_items && i < c_Standard_Menu_items; i++) {
            const T_Hmi_item_id id = d.item[i].id;
            if (id < 2001 || id > 2231) {
                continue;
            }
            const std::string n = name(id);
            // An empty name, or one that starts with a bracket, is left out and does not count as
            // an alarm for the fallback line.
            if (!n.empty() && n[0] != '(') {
                out += n + "\r\n";
                any = true;
            }
        }
    }
    // Also reached when the menu descriptor could not be read, so the heading is always followed
    // by at least one line.
    if (!any) {
        T_Hmi_Textline_descriptor line{};
        Hmi_Textline_get_descriptor(e_textline_no_alarms, &line);
        out += std::string(line.text) + "\r\n";
    }
    return out;
}

std::string values_block() {
    // During a flow alarm the whole block is dropped, including the blank line that otherwise
    // closes it.
    if (alarm_flowAlarm() == TRUE) {
        return "";
    }
    std::string out;
    for (T_Hmi_item_id id : c_email_value) {
        boolean_t valid = FALSE;
        if (Hmi_Items_check_validity(0, id, &valid) != e_err_ok || valid != TRUE) {
            continue;
        }
        T_Hmi_Num_descriptor d{};
        if (Hmi_Num_get_descriptor(id, &d) != e_err_ok) {
            continue;
        }
        // The descriptor holds a raw fixed-point number; a value of 724 with 2 decimals is divided
        // by ten twice and printed as 7.24.
        double value = d.value;
        for (u16_t k = 0; k < d.decimals; k++) {
            value /= 10.0;
        }
        std::array<char, 256> line{};
        std::snprintf(line.data(), line.size(), "%s %1.*f [%s]\r\n", d.name, static_cast<int>(d.decimals), value,
                      d.unit_name);
        out += line.data();
    }
    return out + "\r\n";
}

// Builds the whole mail from the state at the time of the call, under the global lock. A text that
// is too long loses its end, so the time and the alarm stand first and the device details last.
T_email compose(T_Hmi_item_id id, boolean_t start) {
    date_time_t now{};
    rtc_getDateTime(&now);
    std::string line_a;
    if (id == e_popup_test_email_subject) {
        static T_Hmi_Popup_Menu_descriptor popup{};
        Hmi_Popup_Menu_get_descriptor(0, id, &popup);
        line_a = std::string(popup.html) + " " + home_menu_name();
    } else if (start == TRUE) {
        line_a = name(id);
    } else {
        // The end of an alarm is written as its name followed by the name of the alarm-end event,
        // so both kinds of mail share one layout.
        string_100_t end = "";
        Hmi_Eventlog_Menu_get_event_name(e_event_alarm_end, end);
        line_a = name(id) + " > " + end;
    }
    const std::string device = text(e_text_pc_name);
    const std::string sender = text(e_text_email_sender_name);
    T_email mail;
    // Header texts never carry a line break into the mail's headers.
    std::string subject = device + " (" + sender + "): " + line_a;
    // The device and sender names are user texts and may hold line breaks, hence the replacement
    // after the subject is put together and not on its parts.
    std::replace(subject.begin(), subject.end(), '\r', ' ');
    std::replace(subject.begin(), subject.end(), '\n', ' ');
    append_cut(mail.subject, subject, c_subject_bytes - 1);

    std::array<char, 32> when{};
    std::snprintf(when.data(), when.size(), "%02d.%02d.%04d, %02d:%02d", now.date.d, now.date.m, now.date.y,
                  now.time.h, now.time.min);
    std::string serial_name = name(e_text_serial_no_complete_var);
    std::string version_name = name(e_text_bk4_update_current_version);
    const std::string body = std::string(when.data()) + ":\r\n" + line_a + "\r\n\r\n" + alarm_list() + "\r\n" +
                             values_block() + home_menu_name() + "\r\n" + device + " (" + sender + ")\r\n" +
                             serial_name + ": " + text(e_text_serial_no_complete_var) + "\r\n" + version_name +
                             ": " + text(e_text_bk4_update_current_version);
    append_cut(mail.msg, body, c_msg_bytes - 1);
    return mail;
}

// ---- Sending --------------------------------------------------------------------------------------

struct T_job {
    T_email mail;
    // Guards done, popup and error. The mail needs no guarding: it is filled in before the thread
    // starts and only read afterwards.
    std::mutex m;
    std::condition_variable done_cv;
    // The condition the caller waits on. It lets a result that arrives before the wait begins be
    // seen, and a spurious wake-up be ignored.
    bool done = false;
    T_Hmi_item_id popup = e_popup_test_email_sent;
    std::string error;
};

// A private copy of the settings, so that the transfer runs without the global lock and a change
// made meanwhile cannot mix two accounts.
struct T_account_data {
    std::string server, user, password, sender_address, sender_name;
    int security = -1;
    std::vector<std::string> recipients;
};

// Reads the chosen account under the global lock (the send thread holds it only for this).
T_account_data read_account() {
    // email_send must have released the global lock by now. If it kept the lock while waiting,
    // this thread would stand here until the time limit and each send would fail.
    threading_guard hold;
    const T_account& a =
        option(e_enum_email_account_type) == e_enum_val_email_via_wp ? c_portal_account : c_own_account;
    T_account_data d;
    d.server = text(a.server);
    d.user = text(a.user);
    d.password = text(a.password);
    d.sender_address = text(a.sender);
    d.sender_name = text(e_text_email_sender_name);
    switch (option(a.security)) {
    case e_enum_val_email_sec_none: d.security = 0; break;
    case e_enum_val_email_sec_ssltls: d.security = 1; break;
    case e_enum_val_email_sec_starttls: d.security = 2; break;
    default: d.security = -1; break; // refused by the library, never sent in the clear
    }
    for (const T_recipient& r : c_email_recipient) {
        if (option(r.active) == e_enum_val_active) {
            d.recipients.push_back(text(r.address));
        }
    }
    return d;
}

// The job is taken by value: this reference keeps it alive when the caller has timed out and
// dropped its own.
void send_thread(std::shared_ptr<T_job> job) {
    pthread_setname_np(pthread_self(), "email_send");
    const T_account_data account = read_account();
    T_Hmi_item_id popup = e_popup_test_email_sent;
    std::string error;
    // Having no active recipient is reported with a pop-up of its own and leaves the error text
    // empty; the mail library is not touched.
    if (account.recipients.empty()) {
        popup = e_popup_email_all_inactive;
    } else {
        tmail_t mail{};
        int rc = tmail_init(&mail, account.server.c_str(), account.user.c_str(), account.password.c_str(),
                            account.sender_address.c_str(), account.sender_name.c_str(), 1, account.security, 4);
        // The first failing call ends the sequence: once rc is not 0, no further recipient is
        // added and nothing is sent. One refused address therefore stops the mail for all
        // recipients.
        for (size_t i = 0; rc == 0 && i < account.recipients.size(); i++) {
            rc = tmail_add_recipient(&mail, account.recipients[i].c_str());
        }
        if (rc == 0) {
            rc = tmail_sendmail(&mail, job->mail.subject.c_str(), job->mail.msg.c_str(), job->mail.msg.size());
        }
        if (rc != 0) {
            popup = e_popup_email_account_error;
            error = Hmi_html_escaped(tmail_get_error());  // the server's words, shown in a pop-up
        }
        // Reached on success and on failure alike, after the error text has been copied.
        tmail_free(&mail);
    }
    // The result and done change under the mutex, so the waiting caller cannot check done, miss
    // the notification and then sleep through it.
    std::lock_guard lock(job->m);
    job->popup = popup;
    job->error = error;
    job->done = true;
    job->done_cv.notify_all();
}

// Sends one mail and waits for it at most c_email_send_timeout_s. Called with the global lock
// held; releases it while the mail goes out.
void email_send(const T_email& mail, T_Hmi_item* p_popup_item) {
    auto job = std::make_shared<T_job>();
    job->mail = mail;
    // The failure pop-up is the starting value, so a timeout or a thread that cannot start needs
    // to supply only the error text.
    T_Hmi_item_id popup = e_popup_email_account_error;
    std::string error;
    // The global lock goes before s_send_mutex is taken, and s_send_mutex is released before the
    // global lock is taken again. Waiting for one while holding the other would deadlock with a
    // send in progress, whose thread needs the global lock to read the account.
    threading_unlock();
    {
        // Time spent waiting here for another send does not count towards this mail's own time
        // limit.
        std::lock_guard one_at_a_time(s_send_mutex);
        bool finished = false;
        try {
            std::thread(send_thread, job).detach();
            std::unique_lock lock(job->m);
            // Returns the value of done, so false means that the time ran out with no result. The
            // thread then carries on alone with its job.
            finished = job->done_cv.wait_for(lock, std::chrono::seconds(c_email_send_timeout_s),
                                             [&] { return job->done; });
            if (finished) {
                popup = job->popup;
                error = job->error;
            }
        } catch (const std::system_error&) {
            error = "The mail could not be sent: no thread for it.";
            finished = true;
        }
        if (!finished) {
            error = "Communication timeout - No reply from SMTP server<br>Check port and security settings.";
        }
    }
    threading_lock();
    // Shared state is touched only after the global lock is back. Having no active recipients is
    // not treated as an error here and is not logged.
    if (popup == e_popup_email_account_error) {
        s_error = error;
        log_warning_("E-mail not sent: %s (%s)\n", error.c_str(), "email_send");
    }
    if (p_popup_item != nullptr) {
        Hmi_Items_get_item(popup, p_popup_item);
    }
}

void email_store(const T_email& mail, T_Hmi_item* p_popup_item) {
    if (p_popup_item != nullptr) {
        Hmi_Items_get_item(e_popup_invalid, p_popup_item);
    }
    T_queue& q = s_queue;
    // With both indices at 0 and slot 0 pending, the eleventh mail moves read_index to 1 and then
    // overwrites slot 0. Without that step the newest mail would be sent ahead of the nine older
    // ones.
    if (q.pending[q.write_index] && q.read_index == q.write_index) {
        // Full: the oldest mail gives way.
        q.read_index = (q.read_index + 1) % c_email_queue_size;
    }
    q.email[q.write_index] = mail;
    q.pending[q.write_index] = true;
    q.write_index = (q.write_index + 1) % c_email_queue_size;
}

void* email_thread(void*) {
    pthread_setname_np(pthread_self(), "email");
    for (;;) {
        // The pause comes before the lock is taken, so other threads are not held up by it.
        sleep(1);
        threading_guard hold;
        email_main();
        // The trigger follows email_main, so a slow send stretches the gap between two triggers by
        // up to its time limit, plus a wait for another send. The watchdog's limit for this thread
        // has to allow for that.
        Hmi_watchdog_trigger(e_hmi_t_email);
    }
    return nullptr;
}

} // namespace

void email_init() {
    s_queue = T_queue{};
    s_error.clear();
    // The server certificates are checked against the board's CA store.
    tmail_set_ca_file(board_root().empty() ? "" : board_path("/etc/ssl/certs/ca-certificates.crt").c_str());
}

err_code_t email_create_thread() {
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, email_thread, nullptr) != 0) {
        log_error_("Cannot start the e-mail thread (%s)\n", "email_create_thread");
        return e_err_failure;
    }
    // Nobody joins this thread, so it is detached to let the system reclaim it by itself.
    pthread_detach(thread);
    return e_err_ok;
}

err_code_t email_send_alarm(T_Hmi_item_id alarm_item_id, boolean_t alarm_start, boolean_t send_now,
                            T_Hmi_item* p_popup_item) {
    if (!passes_filter(alarm_item_id)) {
        return e_err_ok;
    }
    // Composed before the choice between sending and queuing, so a queued mail carries the time,
    // alarms and values of the event and not those of the later send.
    const T_email mail = compose(alarm_item_id, alarm_start);
    if (send_now == TRUE) {
        email_send(mail, p_popup_item);
    } else {
        email_store(mail, p_popup_item);
    }
    return e_err_ok;
}

err_code_t email_get_error(c8_t* error_text) {
    std::string out;
    append_cut(out, s_error, sizeof(string_500_t) - 1);
    // The extra byte copies the terminating zero; with the cut above, text and zero together fit a
    // string_500_t.
    std::memcpy(error_text, out.c_str(), out.size() + 1);
    s_error.clear();
    return e_err_ok;
}

void email_main() {
    T_queue& q = s_queue;
    // read_index stands on the oldest mail, so a slot that is not pending here means the whole
    // queue is empty.
    if (!q.pending[q.read_index]) {
        return;
    }
    // The slot is taken out under the lock before the send lets the lock go, so a mail queued
    // meanwhile can neither tear it nor be marked sent in its place.
    const T_email mail = q.email[q.read_index];
    q.pending[q.read_index] = false;
    q.read_index = (q.read_index + 1) % c_email_queue_size;
    // The slot is already free, so a mail that fails is not tried again; its error is kept in
    // s_error and logged.
    email_send(mail, nullptr);
}

int email_pending_count() {
    // Counting the flags gives the right number even when the indices are equal, where their
    // difference could not tell 0 from 10.
    return static_cast<int>(std::count(s_queue.pending.begin(), s_queue.pending.end(), true));
}
