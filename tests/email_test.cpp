// Alarm and test mails through the mail library to a real SMTP sink (python3-aiosmtpd) on
// loopback, in plain, STARTTLS and TLS mode with a CA made for the test; the filter and the
// queue against the real item tables.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "email_if.h"
#include "eventlog_if.h"
#include "rtc_if.h"
#include "threading_if.h"
#include "tmail.h"

namespace fs = std::filesystem;

namespace {

// Both paths are filled once by SetUpTestSuite. The child process of T_sink takes its certificate
// and key from s_pki, so the certificates must exist before a sink is constructed.
fs::path s_root;
fs::path s_pki;

// ASSERT_EQ only works in a function returning void and returns from this helper alone. After a
// failed command the caller carries on with its next step, and the test is marked as failed with
// the command text.
void run(const std::string& cmd) {
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A CA and a server certificate for 127.0.0.1 signed by it; a second CA that signed nothing.
void make_certificates(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string d = dir.string();
    const std::string quiet = " >/dev/null 2>&1";
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout " + d + "/ca.key -out " + d +
        "/ca.pem" + quiet);
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout " + d + "/other.key -out " +
        d + "/other.pem" + quiet);
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d +
        "/server.csr" + quiet);
    std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -days 2 -extfile " +
        d + "/ext.cnf -out " + d + "/server.pem" + quiet);
}

// Runs the SMTP sink script as a child process for the lifetime of the object. The script reports
// back through its folder only: a file "port" once it listens, and one .eml file per mail.
class T_sink {
  public:
    T_sink(const std::string& mode, const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        pid_ = fork();
        if (pid_ == 0) {
            const std::string script = CORVANTA_SOURCE_DIR "/tests/smtp_sink.py";
            const std::string cert = (s_pki / "server.pem").string(), key = (s_pki / "server.key").string();
            execl("/usr/bin/python3", "python3", script.c_str(), mode.c_str(), folder.c_str(), cert.c_str(),
                  key.c_str(), nullptr);
            // Reached only when execl fails. _exit ends the child without running the exit
            // handlers and buffered output it inherited from the test process.
            _exit(127);
        }
        // Polls for up to 200 x 50 ms = 10 s. A missing or still empty file leaves port_ at 0,
        // which keeps the loop going; a port still 0 afterwards means that the sink did not start.
        for (int i = 0; i < 200 && port_ == 0; i++) {
            std::ifstream in(folder / "port");
            if (!(in >> port_))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~T_sink() {
        // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may
        // signal. The waitpid reaps the child and keeps the destructor from returning before the
        // sink has ended.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    std::vector<std::string> mails() const {
        std::vector<std::string> out;
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().extension() == ".eml")
                names.push_back(e.path());
        // A directory iterator gives no defined order. The queue test takes index 0 for the first
        // mail sent, so the sink's file names must sort in order of arrival.
        std::sort(names.begin(), names.end());
        for (const auto& p : names) {
            std::ifstream in(p);
            std::stringstream s;
            s << in.rdbuf();
            out.push_back(s.str());
        }
        return out;
    }

  private:
    fs::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Collects 6 bits per digit and emits a byte whenever 8 or more are waiting. For "UG9v" the digits
// 20 and 6 give 1286 with 12 bits; shifted right by 4 that is 80, 'P', and 4 bits stay for the
// next byte. The whole text decodes to "Poo".
std::string decode_base64(const std::string& in) {
    static const std::string c_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : in) {
        const size_t v = c_digits.find(c);
        // Line breaks and the padding '=' are skipped here, so a body wrapped over several lines
        // decodes as one text. Bits left over at the end are dropped.
        if (v == std::string::npos)
            continue;
        // Old bits are not cleared. They move out at the top of the unsigned value, and the 0xFF
        // mask below hides those already emitted.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The subject as the reader sees it (the encoded word decoded).
std::string subject_of(const std::string& mail) {
    const size_t at = mail.find("Subject: =?UTF-8?B?");
    if (at == std::string::npos)
        return "";
    // 19 is the length of the searched text, 9 for "Subject: " and 10 for "=?UTF-8?B?". Base64 has
    // no '?', so the next "?=" ends the encoded word. Only this first word is decoded.
    const size_t start = at + 19, end = mail.find("?=", start);
    return decode_base64(mail.substr(start, end - start));
}
// Takes everything after the first blank line as a single base64 text, so it suits a mail without
// multipart sections. Without a blank line the result is empty.
std::string body_of(const std::string& mail) {
    const size_t at = mail.find("\r\n\r\n");
    return at == std::string::npos ? "" : decode_base64(mail.substr(at + 4));
}

// Callers hold a threading_guard around this and set_option. A refused value fails the test but
// returns only from the helper.
void set_text(T_Hmi_item_id id, const std::string& value) {
    T_Hmi_item popup{};
    ASSERT_EQ(Hmi_Text_set_value(0, id, value.c_str(), &popup), e_err_ok) << id;
}
void set_option(T_Hmi_item_id id, E_Hmi_Enum_value_id value) {
    ASSERT_EQ(Hmi_Enum_set_value_id(0, id, value), e_err_ok) << id;
}

class Email : public ::testing::Test {
  protected:
    // Runs once for the suite. The root directory is made and exported in CORVANTA_ROOT before the
    // item tables and the event log are initialised.
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/email-test.XXXXXX";
        s_root = mkdtemp(tmpl);
        run(std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + s_root.string() + " >/dev/null");
        setenv("CORVANTA_ROOT", s_root.c_str(), 1);
        s_pki = s_root / "pki";
        make_certificates(s_pki);
        Hmi_Num_init();
        Hmi_Enum_init();
        Hmi_Text_init();
        Hmi_Message_init();
        rtc_load_offsets();
        eventlog_set_save_pause_ms(0);
        eventlog_load();
    }
    static void TearDownTestSuite() {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(s_root, ignored);
    }
    // Runs before each test and puts back what others change: the wrong password, the foreign CA,
    // the 2 s timeout and the deactivated recipients. Tests therefore don't depend on their order.
    void SetUp() override {
        threading_guard hold;
        email_init();
        tmail_set_ca_file((s_pki / "ca.pem").c_str());
        tmail_set_timeout(10);
        set_text(e_text_pc_name, "Pool 7");
        set_text(e_text_email_sender_name, "Hotel");
        // The sender address is also the account's user name.
        set_text(e_text_email_sender_address, "pool@example.org");
        set_text(e_text_email_smtp_password, "secret");
        set_text(e_text_email_address_1, "tech@example.org");
        set_text(e_text_email_address_2, "owner@example.org");
        // This address is filled in but inactive, so it would show up in the recipient checks if
        // the active option were ignored.
        set_text(e_text_email_address_3, "nobody@example.org");
        set_option(e_enum_email_account_type, e_enum_val_email_my_account);
        set_option(e_enum_email_address_1_active, e_enum_val_active);
        set_option(e_enum_email_address_2_active, e_enum_val_active);
        set_option(e_enum_email_address_3_active, e_enum_val_inactive);
    }
    // The test mail sent at once through a sink in mode; the pop-up it names.
    T_Hmi_item_id test_mail(const std::string& mode, T_sink& sink, E_Hmi_Enum_value_id security) {
        threading_guard hold;
        set_text(e_text_email_smtp_server, "127.0.0.1:" + std::to_string(sink.port()));
        set_option(e_enum_email_security, security);
        T_Hmi_item popup{};
        // The third argument TRUE sends within the call, so callers can look at the sink's mails
        // right after test_mail returns. With FALSE, as in the filter and queue tests, the mail is
        // queued.
        email_send_alarm(e_popup_test_email_subject, TRUE, TRUE, &popup);
        (void)mode;
        return popup.id;
    }
    // Reading clears the stored text, so a second call gives "". Where a check streams error() as
    // its message, it is evaluated only if that check fails.
    std::string error() {
        threading_guard hold;
        string_500_t text = "";
        email_get_error(text);
        return text;
    }
};

TEST_F(Email, TestMailArrivesInEachSecurityMode) {
    const struct {
        const char* mode;
        E_Hmi_Enum_value_id security;
    } cases[] = {{"plain", e_enum_val_email_sec_none},
                 {"starttls", e_enum_val_email_sec_starttls},
                 {"tls", e_enum_val_email_sec_ssltls}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each mode gets its own folder; a shared one would hold the port file and mails of the
        // sink before it.
        T_sink sink(c.mode, s_root / (std::string("sink-") + c.mode));
        ASSERT_GT(sink.port(), 0);
        EXPECT_EQ(test_mail(c.mode, sink, c.security), e_popup_test_email_sent) << error();
        const auto mails = sink.mails();
        ASSERT_EQ(mails.size(), 1u);
        // Only the active recipients, on the envelope and in the header.
        EXPECT_EQ(mails[0].substr(0, mails[0].find('\n')), "tech@example.org,owner@example.org");
        EXPECT_NE(mails[0].find("To: tech@example.org, owner@example.org"), std::string::npos);
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(subject_of(mails[0]).rfind("Pool 7 (Hotel): ", 0), 0u) << subject_of(mails[0]);
        const std::string body = body_of(mails[0]);
        EXPECT_NE(body.find("Pool 7 (Hotel)\r\n"), std::string::npos) << body;
    }
}

TEST_F(Email, FailuresGiveTheErrorPopupWithTheReason) {
    T_sink sink("starttls", s_root / "sink-fail");
    ASSERT_GT(sink.port(), 0);
    {
        // The guard lives in its own block so that it is released before test_mail takes one.
        threading_guard hold;
        set_text(e_text_email_smtp_password, "wrong");
    }
    EXPECT_EQ(test_mail("starttls", sink, e_enum_val_email_sec_starttls), e_popup_email_account_error);
    EXPECT_NE(error(), "");
    EXPECT_EQ(error(), "") << "the error is cleared once read";
    {
        threading_guard hold;
        set_text(e_text_email_smtp_password, "secret");
    }
    // A server whose certificate no trusted CA signed.
    tmail_set_ca_file((s_pki / "other.pem").c_str());
    EXPECT_EQ(test_mail("starttls", sink, e_enum_val_email_sec_starttls), e_popup_email_account_error);
    EXPECT_NE(error(), "");
    // One sink served both attempts, so this covers the wrong password as well as the untrusted
    // certificate.
    EXPECT_TRUE(sink.mails().empty());
}

TEST_F(Email, AHangingServerTimesOutAndTheNextMailGoesOut) {
    // A listener that never greets.
    const int hang = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel choose a free one, which getsockname reads back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(hang, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes connections into the backlog without an accept. The client therefore
    // connects and then waits for a greeting until its timeout.
    ASSERT_EQ(listen(hang, 4), 0);
    socklen_t len = sizeof a;
    getsockname(hang, reinterpret_cast<sockaddr*>(&a), &len);
    tmail_set_timeout(2);
    T_Hmi_item popup{};
    {
        threading_guard hold;
        set_text(e_text_email_smtp_server, "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
        set_option(e_enum_email_security, e_enum_val_email_sec_none);
        email_send_alarm(e_popup_test_email_subject, TRUE, TRUE, &popup);
    }
    // Closed only after the send has returned; closing earlier would end the connection and the
    // timeout would not be tested.
    close(hang);
    EXPECT_EQ(popup.id, e_popup_email_account_error);
    EXPECT_NE(error(), "");
    // No email_init comes between the two sends, so this shows that a timed-out mail doesn't block
    // the next one.
    T_sink sink("plain", s_root / "sink-after-hang");
    EXPECT_EQ(test_mail("plain", sink, e_enum_val_email_sec_none), e_popup_test_email_sent) << error();
}

TEST_F(Email, NoActiveRecipientConnectsNowhere) {
    T_sink sink("plain", s_root / "sink-none");
    {
        threading_guard hold;
        set_option(e_enum_email_address_1_active, e_enum_val_inactive);
        set_option(e_enum_email_address_2_active, e_enum_val_inactive);
    }
    EXPECT_EQ(test_mail("plain", sink, e_enum_val_email_sec_none), e_popup_email_all_inactive);
    // Having no recipient gives its own pop-up and leaves no error text, unlike a failed
    // connection.
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(sink.mails().empty());
}

TEST_F(Email, FilterDecidesWhichAlarmsAreQueued) {
    // The filter is one option: alarms, or the flow alarm.
    const struct {
        const char* label;
        T_Hmi_item_id id;
        E_Hmi_Enum_value_id flow_mode;
        E_Hmi_Enum_value_id filter;
        bool queued;
    } cases[] = {
        {"flow, manual acknowledgement", e_msg_al_flow, e_enum_val_manual, e_enum_val_email_alarm, true},
        {"flow, automatic, alarm option", e_msg_al_flow, e_enum_val_auto, e_enum_val_email_alarm, false},
        {"flow, automatic, flow option", e_msg_al_flow, e_enum_val_auto, e_enum_val_email_flow, true},
        {"circulation, automatic, flow option", e_msg_al_circulation, e_enum_val_auto, e_enum_val_email_flow, true},
        {"pH alarm with the flow option", e_msg_al_ph_dostime, e_enum_val_manual, e_enum_val_email_flow, false},
        {"pH alarm with the alarm option", e_msg_al_ph_dostime, e_enum_val_manual, e_enum_val_email_alarm, true},
        {"end of the start delay", 4039, e_enum_val_manual, e_enum_val_email_alarm, false},
        {"test mail", e_popup_test_email_subject, e_enum_val_auto, e_enum_val_email_flow, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        threading_guard hold;
        // Each case expects a count of 0 or 1, so the queue has to start empty every time.
        email_init();
        // Both acknowledgement options get the same mode, so a case holds whichever of them the
        // filter looks at.
        set_option(e_enum_al_cfg_quitt_flow_verido, c.flow_mode);
        set_option(e_enum_al_cfg_quitt_flow_bk, c.flow_mode);
        set_option(e_enum_email_filter, c.filter);
        T_Hmi_item popup{};
        email_send_alarm(c.id, TRUE, FALSE, &popup);
        EXPECT_EQ(email_pending_count(), c.queued ? 1 : 0);
        if (c.queued) {
            EXPECT_EQ(popup.id, e_popup_invalid);
        }
    }
}

TEST_F(Email, FullQueueDropsTheOldestAndSendsTheRestInOrder) {
    T_sink sink("plain", s_root / "sink-queue");
    threading_guard hold;
    set_text(e_text_email_smtp_server, "127.0.0.1:" + std::to_string(sink.port()));
    set_option(e_enum_email_security, e_enum_val_email_sec_none);
    set_option(e_enum_al_cfg_quitt_flow_verido, e_enum_val_manual);
    set_option(e_enum_al_cfg_quitt_flow_bk, e_enum_val_manual);
    // One mail more than the queue holds. Even i is a start and odd i an end, so dropping i = 0
    // leaves the end with i = 1 as the oldest.
    for (int i = 0; i < c_email_queue_size + 1; i++)
        email_send_alarm(e_msg_al_flow, i % 2 == 0 ? TRUE : FALSE, FALSE, nullptr);
    EXPECT_EQ(email_pending_count(), c_email_queue_size);
    // Two calls more than there are mails, so the queue drains even if a call sends just one, and
    // calls on an empty queue are covered too.
    for (int i = 0; i < c_email_queue_size + 2; i++)
        email_main();
    EXPECT_EQ(email_pending_count(), 0);
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), static_cast<size_t>(c_email_queue_size));
    // The first mail (a start) gave way: the oldest left is the end that followed it.
    string_100_t end = "";
    Hmi_Items_get_name(0, e_event_alarm_end, end);
    // mails[0] is the end with i = 1, whose subject contains " > "; mails[1] is the start with i =
    // 2, whose subject doesn't. Together they show both the drop and the order.
    EXPECT_NE(subject_of(mails[0]).find(" > "), std::string::npos) << subject_of(mails[0]);
    EXPECT_EQ(subject_of(mails[1]).find(" > "), std::string::npos) << subject_of(mails[1]);
}

} // namespace
