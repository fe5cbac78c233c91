// The portal link against real peers on loopback: a mosquitto broker with TLS, a password file
// and an ACL, and the registration server (tests/mqtt_portal_server.py) over HTTPS, both with
// certificates made here by openssl. The portal's side is a libmosquitto client of the test.
// The item model, alarms and event log are the real ones.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_Time_if.h"
#include "alarm_if.h"
#include "dataserver_if.h"
#include "eventlog_if.h"
#include "mqtt_auth_gen_if.h"
#include "mqtt_if.h"
#include "mqtt_parser_if.h"
#include "mqtt_settings_if.h"
#include "mqtt_tokenizer_if.h"
#include "rtc_if.h"
#include "threading_if.h"
#include "timer_if.h"
#include "webportal_if.h"

// POSIX leaves this declaration to the program. spawn hands it on, so the child processes get this
// process's environment.
extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// These five belong together: the user name and password are derived from the salt, serial and
// PIN, and the broker's password file is made from them. Changing one of the first three means
// computing the last two again.
const std::string c_salt = "0123456789abcdef0123456789abcdef";
const std::string c_serial = "TEST123456";
const std::string c_pin = "abcdef";
const std::string c_user = "TEST123456a83058"; // from hashlib, see mqtt_auth_gen_test
const std::string c_password = "ab44d8a8426cc7a8";

// Gives the raw result of std::system, which is 0 only if the whole shell command ended with 0.
// Callers compare with 0 and don't decode anything else.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// The address is bound with port 0, which makes the kernel choose an unused port, and getsockname
// reads back which one. The socket is closed before returning so that the broker can bind the same
// number.
u16_t free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Tells whether something accepts TCP connections on the loopback port. No TLS handshake is tried,
// so it shows that the listener is up and not that its certificates work.
bool port_open(u16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Starts a program found through PATH without waiting for it. The pointers in argv refer to the
// strings of args, which outlive the call, and the list must end with a null pointer.
pid_t spawn(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open of descriptor 1, so that error output follows standard output into the
    // same file. In the other order it would still go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Kills without giving the process a chance to clean up, then reaps it. The pid becomes -1, so a
// second call, as at the end of the suite after a case has stopped the broker, does nothing. The
// test for > 0 matters because kill with -1 would signal every process it may reach.
void stop(pid_t* pid) {
    if (*pid > 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
        *pid = -1;
    }
}

// Polls every 50 ms until the condition holds or the limit has passed. The condition runs many
// times, so it must give a fresh answer on each call and not add to an earlier one.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// The connection status as the data server holds it. The result of the read is not checked, so a
// failed read that leaves v alone shows as 0.
E_Hmi_Enum_value_id status() {
    s16_t v = 0;
    dataserver_get_value(e_enum_mqtt_connection_status, &v);
    return static_cast<E_Hmi_Enum_value_id>(v);
}

// Gives the item's stored whole number, so a pH appears as a value like 712. The guard is held
// only for this read, so two calls in a row are not one consistent snapshot.
s16_t num(T_Hmi_item_id id) {
    s16_t v = 0;
    u16_t d = 0;
    threading_guard hold;
    Hmi_Num_get_value(id, &v, &d);
    return v;
}

// The text is copied into a string of its own, so the caller can keep it after the guard is
// released.
std::string text(T_Hmi_item_id id) {
    string_100_t v = "";
    threading_guard hold;
    Hmi_Text_get_value(id, v);
    return v;
}

// A TCP relay in front of the broker whose link the test can cut without either side closing
// it properly, as a lost mobile link would.
class T_proxy {
  public:
    // The socket already listens and port_ is set before the thread starts, so a client can
    // connect as soon as the constructor returns. Port 0 lets the kernel choose, as in free_port.
    explicit T_proxy(u16_t upstream) : upstream_(upstream) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { relay(); });
    }
    // The thread must have ended before the listener is closed, because relay still polls it. The
    // join takes about one poll timeout, 50 ms, at most when nothing is moving.
    ~T_proxy() {
        running_ = false;
        thread_.join();
        close(listener_);
    }
    u16_t port() const { return port_; }
    // Drops both connections: the broker sees its socket end without a DISCONNECT.
    void cut() { cut_ = true; }

  private:
    // Serves one connection at a time: down is the client's side, up the broker's, both -1 when
    // there is none. Bytes are passed on unread, so TLS runs from end to end between client and
    // broker and the certificate check is still the broker's.
    void relay() {
        int down = -1, up = -1;
        while (running_) {
            // The sockets are closed here, in the thread that uses them; cut() only sets the flag.
            // It is never cleared, so after a cut no further connection is relayed.
            if (cut_ && down >= 0) {
                close(down);
                close(up);
                down = up = -1;
            }
            // poll skips entries with a negative descriptor, so the same three entries serve with
            // and without a connection.
            pollfd fds[3] = {{listener_, POLLIN, 0}, {down, POLLIN, 0}, {up, POLLIN, 0}};
            // The 50 ms limit bounds how long a change of running_ or cut_ goes unnoticed on a
            // quiet link.
            if (poll(fds, 3, 50) <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) && down < 0 && !cut_) {
                down = accept(listener_, nullptr, nullptr);
                up = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(upstream_);
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a);
            }
            // A pair accepted just above is not in fds yet, whose entries still hold -1, so its
            // first bytes are read in the next round.
            for (int i = 1; i <= 2; i++) {
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                    char buf[4096];
                    const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                    // An end or error on either side closes both, so neither peer is left with a
                    // half-open link. The break keeps the second entry, whose descriptor is now
                    // closed, from being read.
                    if (n <= 0) {
                        close(down);
                        close(up);
                        down = up = -1;
                        break;
                    }
                    (void)!write(i == 1 ? up : down, buf, static_cast<size_t>(n));
                }
            }
        }
        if (down >= 0) {
            close(down);
            close(up);
        }
    }
    u16_t upstream_;
    int listener_ = -1;
    u16_t port_ = 0;
    // This flag and cut_ are atomic because the test's thread sets them while the relay thread
    // reads them.
    std::atomic<bool> running_{true};
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

// The portal's account on the broker.
class T_portal {
  public:
    // With no client id and a clean session, each object gets a generated id, so two portals can
    // be connected at once without pushing each other off. The pointer to this object is what the
    // message callback gets back as self.
    explicit T_portal(const std::string& dir, u16_t port) {
        m_ = mosquitto_new(nullptr, true, this);
        mosquitto_username_pw_set(m_, "portal", "portalpw");
        mosquitto_tls_set(m_, (dir + "/ca.crt").c_str(), nullptr, nullptr, nullptr, nullptr);
        // Runs on the library's network thread, hence the lock. The lambda captures nothing, as
        // the library takes a plain function pointer, and reaches the object through self.
        mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* p = static_cast<T_portal*>(self);
            std::scoped_lock hold(p->lock_);
            p->messages_.emplace_back(msg->topic,
                                      std::string(static_cast<const char*>(msg->payload), msg->payloadlen));
            p->retained_[msg->topic] = msg->retain;
        });
        // Success means that the connection was opened and the request sent, not yet that the
        // broker accepted the login. The host must be given as localhost, the only name in the
        // server certificate.
        connected_ = mosquitto_connect(m_, "localhost", port, 30) == MOSQ_ERR_SUCCESS;
        mosquitto_loop_start(m_);
    }
    // The disconnect comes first, then the network thread is stopped, and only then is the client
    // freed. Once the thread has ended no callback can touch the members that are destroyed next.
    ~T_portal() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, true);
        mosquitto_destroy(m_);
    }
    bool connected() const { return connected_; }
    // The call only sends the request. The pause gives the broker time to take it, so that a
    // message provoked right afterwards is not missed.
    void subscribe(const std::string& topic) {
        mosquitto_subscribe(m_, nullptr, topic.c_str(), 0);
        std::this_thread::sleep_for(200ms);
    }
    // Sent with QoS 0 and not retained, so the broker keeps no copy: a set request reaches only a
    // session that is subscribed at that moment.
    void publish(const std::string& topic, const std::string& payload) {
        mosquitto_publish(m_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.c_str(), 0,
                          false);
    }
    // The last payload on topic that contains part, or "".
    std::string find(const std::string& topic, const std::string& part = "") {
        std::scoped_lock hold(lock_);
        // Searched from the newest backwards, so an older status does not hide the current one. An
        // empty part matches any payload, and a found but empty payload looks the same as none.
        for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
            if (it->first == topic && it->second.find(part) != std::string::npos) {
                return it->second;
            }
        }
        return "";
    }
    // Gives a copy in order of arrival, so the caller can parse it at leisure without holding up
    // the callback.
    std::vector<std::string> all(const std::string& topic) {
        std::scoped_lock hold(lock_);
        std::vector<std::string> out;
        for (const auto& m : messages_) {
            if (m.first == topic) {
                out.push_back(m.second);
            }
        }
        return out;
    }
    // Compares with the full topic and knows no wildcards: after a subscription to /v/# each topic
    // below it is still counted by its own name.
    size_t count(const std::string& topic) {
        std::scoped_lock hold(lock_);
        size_t n = 0;
        for (const auto& m : messages_) {
            n += m.first == topic ? 1 : 0;
        }
        return n;
    }
    // The flag of the latest message on the topic. A topic never received gives false as well, so
    // a caller should first wait for the message.
    bool retained(const std::string& topic) {
        std::scoped_lock hold(lock_);
        return retained_[topic];
    }

  private:
    mosquitto* m_;
    bool connected_ = false;
    // Guards messages_ and retained_, which the network thread fills while the test reads them.
    std::mutex lock_;
    std::vector<std::pair<std::string, std::string>> messages_;
    std::map<std::string, bool> retained_;
};

// The peers, certificates and directory tree are static and shared by the suite, while PIN,
// settings and status are put back before each case. A case that restarts the broker therefore
// changes the port for those after it, and SetUp writes the settings from the current one.
class MqttLink : public ::testing::Test {
  protected:
    // The order matters: the root is laid out and named in the environment before the modules are
    // initialised, the certificates exist before the servers that load them, and both ports are
    // known before SetUp writes them into the settings.
    static void SetUpTestSuite() {
        mosquitto_lib_init();
        // The module's messages go to the test's output, where a failing case explains itself.
        Hmi_log_set_sink([](int, std::string_view m) {
            std::fprintf(stderr, "log: %.*s", static_cast<int>(m.size()), m.data());
        });
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/mqtt-link.XXXXXX";
        root = mkdtemp(tmpl);
        ASSERT_EQ(run(std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root + " >/dev/null"), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        std::ofstream(root + "/var/run/RUNNING").flush();
        pki = root + "/pki";
        fs::create_directories(pki);
        // mkdtemp makes the directory accessible to its owner alone. A mosquitto started as root
        // switches to a user of its own, which must still be able to reach its files here.
        chmod(root.c_str(), 0755);
        chmod(pki.c_str(), 0755);
        make_certificates();
        fs::create_directories(root + "/etc/ssl/certs");
        fs::copy_file(pki + "/ca.crt", root + "/etc/ssl/certs/qrv-mqtt-ca.crt");
        start_broker();
        start_portal_server();

        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Time_init();
        Hmi_Message_init();
        rtc_load_offsets();
        eventlog_set_save_pause_ms(0);
        eventlog_load();
        {
            threading_guard hold;
            alarm_init();
        }
        // The setter takes the position within the class, not the full item id, so the class base
        // of 11000 is taken off, as 4000 is for the pH. The serial must be c_serial, on which
        // topics and credentials rest.
        ASSERT_EQ(dataserver_set_text_var(e_text_serial_no_complete_var - 11000, c_serial.c_str()), e_err_ok);
    }
    // The pending saves are waited for while the tree still exists and CORVANTA_ROOT still names
    // it. Only then are the variable and the directory removed.
    static void TearDownTestSuite() {
        stop(&broker_pid);
        stop(&server_pid);
        eventlog_wait_saves();
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // Cases change the PIN and the settings, so both are set back. The status goes to unknown
    // because a lower one does not replace a higher one, and a leftover would hide what the case
    // itself reaches.
    void SetUp() override {
        set_pin(c_pin);
        write_settings({});
        mqtt_set_connection_status(e_enum_val_mqtt_status_unknown);
    }
    // The session's thread gets up to 20 s to end, so that the next case does not start beside an
    // old session.
    void TearDown() override {
        mqtt_deinit();
        EXPECT_TRUE(eventually([] { return !mqtt_thread_exists(); }, 20s));
    }

    static void make_certificates() {
        const std::string d = pki;
        const std::string conf = "-subj /CN=test-ca -days 2";
        ASSERT_EQ(
            run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt " +
                conf +
                " 2>/dev/null && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.crt "
                "-subj /CN=other-ca -days 2 2>/dev/null && "
                "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost "
                "2>/dev/null && printf 'subjectAltName=DNS:localhost\\n' > san.ext && "
                "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt "
                "-days 2 -extfile san.ext 2>/dev/null && chmod 644 *"),
            0);
    }
    // Can be called again after the broker was stopped. Each call takes a new port, so
    // write_settings must follow before the next session is started.
    static void start_broker() {
        broker_port = free_port();
        // The portal may use everything under d02/, the device only the topics of its own serial.
        // The stream is a temporary, so the file is complete and closed at the end of the
        // statement.
        std::ofstream(pki + "/acl") << "user portal\ntopic readwrite d02/#\nuser " << c_user
                                    << "\ntopic readwrite d02/" << c_serial << "/#\n";
        // The first call creates the password file afresh with -c; the second leaves that out, as
        // it would otherwise drop the portal's entry.
        ASSERT_EQ(run("mosquitto_passwd -c -b " + pki + "/passwd portal portalpw && mosquitto_passwd -b " +
                      pki + "/passwd " + c_user + " " + c_password + " && chmod 644 " + pki + "/passwd " +
                      pki + "/acl"),
                  0);
        // Anonymous logins are refused, so a wrong password cannot slip through as a guest.
        // Without persistence a restarted broker has no retained messages, and what a portal then
        // receives comes from a new session.
        std::ofstream(pki + "/mosquitto.conf")
            << "per_listener_settings false\nlistener " << broker_port << " 127.0.0.1\ncafile " << pki
            << "/ca.crt\ncertfile " << pki << "/server.crt\nkeyfile " << pki
            << "/server.key\nallow_anonymous false\npassword_file " << pki << "/passwd\nacl_file " << pki
            << "/acl\npersistence false\n";
        broker_pid = spawn({"mosquitto", "-c", pki + "/mosquitto.conf"}, pki + "/broker.log");
        ASSERT_TRUE(eventually([] { return port_open(broker_port); }, 10s)) << "the broker did not start";
    }
    // The server chooses its own port and prints it as the first thing in its output, which spawn
    // sends to server.out. Error output goes to the same file, so nothing may be printed ahead of
    // the number.
    static void start_portal_server() {
        const std::string out = pki + "/server.out";
        server_pid = spawn({"python3", CORVANTA_SOURCE_DIR "/tests/mqtt_portal_server.py",
                            pki + "/server.crt", pki + "/server.key", pki + "/requests.log"},
                           out);
        ASSERT_TRUE(eventually(
            [&] {
                // The file is opened anew on each poll. While it is missing or empty the read
                // fails, and the condition stays false without touching server_port.
                std::ifstream in(out);
                int port = 0;
                return static_cast<bool>(in >> port) && (server_port = static_cast<u16_t>(port)) > 0;
            },
            10s));
    }
    // Goes through the item model's setter under the guard. The user name comes from the serial,
    // so a new PIN changes the password and the token but not the login name.
    static void set_pin(const std::string& pin) {
        threading_guard hold;
        T_Hmi_item popup{};
        Hmi_Text_set_value(0, e_text_webportal_pin, pin.c_str(), &popup);
    }
    // The settings file with the test's peers; extra lines override.
    static void write_settings(const std::map<std::string, std::string>& extra) {
        // The ports are those known at the time of the call. The certificate path starts at /pki
        // because it is taken relative to the test's root. No ca_file is given here; only the case
        // with the wrong CA sets one.
        std::map<std::string, std::string> s = {
            {"broker_host", "localhost"},
            {"broker_port", std::to_string(broker_port)},
            {"register_url",
             "https://localhost:" + std::to_string(server_port) + "/control/mqtt-client-config.php"},
            {"register_ca_file", "/pki/ca.crt"},
            {"probe_host_1", "127.0.0.1"},
            {"salt", c_salt},
            {"pause_ms", "0"},
        };
        // An extra line with a known key replaces the default, as broker_host does for the wrong
        // host name, and a new key such as ca_file is added.
        for (const auto& [k, v] : extra) {
            s[k] = v;
        }
        fs::create_directories(root + "/etc/corvanta");
        // Opening truncates the file, so nothing from an earlier call remains and
        // write_settings({}) undoes all overrides.
        std::ofstream out(root + "/etc/corvanta/portal.conf");
        out << "# test peers\n";
        for (const auto& [k, v] : s) {
            out << k << " = " << v << "\n";
        }
    }
    // Settings and PIN must be in place before the call. Gives false if the connected status is
    // not reached within the 15 s of eventually.
    static bool connect_session() {
        mqtt_init();
        return eventually([] { return status() == e_enum_val_mqtt_connected; });
    }
    // For example, /v/1 becomes d02/TEST123456/v/1.
    static std::string topic(const std::string& rest) { return "d02/" + c_serial + rest; }

    static inline std::string root, pki;
    static inline u16_t broker_port = 0, server_port = 0;
    // -1 stands for not running, which stop leaves alone.
    static inline pid_t broker_pid = -1, server_pid = -1;
};

TEST_F(MqttLink, RegistersConnectsAndPublishesTheRetainedStatus) {
    ASSERT_TRUE(connect_session()) << "status " << status();
    EXPECT_EQ(mqtt_get_client_state(), 0);
    std::string requests;
    // With a zero byte as the delimiter getline reads the whole log at once, since the text
    // contains none.
    std::getline(std::ifstream(pki + "/requests.log"), requests, '\0');
    // The token is the one that mqtt_auth_gen_test expects for the same salt, serial and PIN, so
    // the request is checked against an independent value.
    EXPECT_NE(requests.find("t=c0a588de2b8bd2b1ab9c8e81d5adf161&s=TEST123456"), std::string::npos)
        << requests;

    T_portal portal(pki, broker_port);
    ASSERT_TRUE(portal.connected());
    portal.subscribe(topic("/v/1"));
    EXPECT_TRUE(eventually([&] { return portal.find(topic("/v/1")) == "{\"v\":\"17.3\"}"; }, 5s));
    // A status published while the portal was already subscribed arrives without the retain
    // flag; a portal that subscribes afterwards gets the broker's retained copy.
    T_portal later(pki, broker_port);
    ASSERT_TRUE(later.connected());
    later.subscribe(topic("/v/1"));
    EXPECT_TRUE(eventually([&] { return later.find(topic("/v/1")) == "{\"v\":\"17.3\"}"; }, 5s));
    EXPECT_TRUE(later.retained(topic("/v/1")));
}

// The portal sees every listed item once after the connection, packed, and the device information.
TEST_F(MqttLink, FullSendCarriesEveryListedItemOnce) {
    T_portal portal(pki, broker_port);
    ASSERT_TRUE(portal.connected());
    // Subscribed before the session starts, so that the arrays sent right after the connection are
    // not missed.
    portal.subscribe(topic("/v/#"));
    ASSERT_TRUE(connect_session());
    std::map<std::string, int> seen;
    const size_t total = c_Mqtt_Tokenizer_List_Num.size() + c_Mqtt_Tokenizer_List_Enum.size() +
                         c_Mqtt_Tokenizer_List_Time.size() + c_Mqtt_Tokenizer_List_Text.size() +
                         c_Mqtt_Tokenizer_List_Alarms.size();
    // Counts from zero on every poll, because all() returns the earlier arrays again. Without the
    // clear each item would be counted once per poll and the check for exactly one would fail.
    auto collect = [&] {
        seen.clear();
        for (const std::string& array : portal.all(topic("/v/22"))) {
            EXPECT_LE(array.size(), c_mqtt_message_limit);
            cJSON* a = cJSON_Parse(array.c_str());
            // An array that does not parse gives a null pointer and is passed over; its items are
            // then missing from the total.
            for (cJSON* o = a != nullptr ? a->child : nullptr; o != nullptr; o = o->next) {
                seen[cJSON_GetObjectItem(o, "t")->valuestring]++;
            }
            cJSON_Delete(a);
        }
        return seen.size() == total;
    };
    EXPECT_TRUE(eventually(collect, 10s)) << seen.size() << " of " << total;
    // The total alone would not show an item sent twice, as seen has one entry per name. The
    // counts do.
    for (const auto& [t, n] : seen) {
        EXPECT_EQ(n, 1) << t;
    }
    for (const T_Hmi_item_id id : c_Mqtt_Tokenizer_List_Alarms) {
        EXPECT_EQ(seen.count("8." + std::to_string(id)), 1u) << id;
    }
    EXPECT_TRUE(eventually([&] { return !portal.find(topic("/v/2"), "\"serial_no\":\"" + c_serial + "\"").empty(); }, 5s));
}

// A new measured pH reaches the portal within the monitors' period.
TEST_F(MqttLink, AChangedPhReachesThePortal) {
    ASSERT_TRUE(connect_session());
    T_portal portal(pki, broker_port);
    portal.subscribe(topic("/v/4.4001"));
    // Picks a value that differs from the current one, 713 if it is 712 already, so that the write
    // below is always a change.
    const s16_t ph = num(e_num_ph) == 712 ? 713 : 712;
    {
        // The inner block releases the guard before the wait; held on, it would keep out the
        // threads that have to notice and send the change.
        threading_guard hold;
        ASSERT_EQ(dataserver_set_num_var(e_num_ph - 4000, ph), e_err_ok);
    }
    // The tab and comma around the number keep 712 from matching inside a longer one. cJSON's
    // formatted output puts a tab between the colon and the value.
    EXPECT_TRUE(eventually([&] { return !portal.find(topic("/v/4.4001"), "\t" + std::to_string(ph) + ",").empty(); }, 5s));
    EXPECT_EQ(portal.count(topic("/v/4.4001")), 1u) << "nothing else changed it";
}

TEST_F(MqttLink, SetRequestOfThePhSetpointChangesItAndIsEchoed) {
    ASSERT_TRUE(connect_session());
    T_portal portal(pki, broker_port);
    portal.subscribe(topic("/v/#"));
    // As with the pH, the target is chosen to differ from the present setpoint, so the request has
    // something to change.
    const s16_t target = num(e_num_ph_setpoint) == 730 ? 740 : 730;
    portal.publish(topic("/s/1"), "{\"t\":\"4.3001\",\"v\":" + std::to_string(target) + ",\"valid\":true}");
    EXPECT_TRUE(eventually([&] { return num(e_num_ph_setpoint) == target; }, 5s));
    EXPECT_TRUE(
        eventually([&] { return !portal.find(topic("/v/4.3001"), std::to_string(target)).empty(); }, 5s));

    // The same value again changes nothing and is confirmed once more.
    const size_t before = portal.count(topic("/v/4.3001"));
    // Sent without the valid member this time, which is accepted like valid true. The item's value
    // cannot show that the request arrived, so the growing count of echoes does.
    portal.publish(topic("/s/1"), "{\"t\":\"4.3001\",\"v\":" + std::to_string(target) + "}");
    EXPECT_TRUE(eventually([&] { return portal.count(topic("/v/4.3001")) > before; }, 5s));
    EXPECT_EQ(num(e_num_ph_setpoint), target);
}

// Requests straight into the parser while a session runs (it knows its serial then).
TEST_F(MqttLink, SetRequestsOutsideTheirBoundsAreRefused) {
    ASSERT_TRUE(connect_session());
    // Taken before the rows run, to prove afterwards that none of them changed anything.
    const s16_t setpoint = num(e_num_ph_setpoint);
    const s16_t lower = num(e_num_ph_lower_al);
    struct Row {
        const char* label;
        std::string topic;
        std::string payload;
        err_code_t rc;
    };
    // 0 covers requests that are ignored without an error, such as valid false, an own publication
    // or an unknown class; 255 is a refusal and 3 a value outside the item's limits. 70000 is
    // there because cut to 16 bits it would become 4464.
    const Row rows[] = {
        {"another serial", "d02/OTHER/s/1", "{\"t\":\"4.3001\",\"v\":700}", 255},
        {"own publication", topic("/v/1"), "{\"t\":\"4.3001\",\"v\":700}", 0},
        {"neither s nor v", topic("/x/1"), "{\"t\":\"4.3001\",\"v\":700}", 255},
        {"no dot", topic("/s/1"), "{\"t\":\"43001\",\"v\":700}", 255},
        {"nothing after the dot", topic("/s/1"), "{\"t\":\"4.\",\"v\":700}", 255},
        {"not decimal", topic("/s/1"), "{\"t\":\"x.3001\",\"v\":700}", 255},
        {"hexadecimal", topic("/s/1"), "{\"t\":\"0x4.3001\",\"v\":700}", 255},
        {"trailing text", topic("/s/1"), "{\"t\":\"4.3001junk\",\"v\":700}", 255},
        {"not JSON", topic("/s/1"), "{\"t\":\"4.3001\",", 255},
        {"valid false", topic("/s/1"), "{\"t\":\"4.3001\",\"v\":700,\"valid\":false}", 0},
        {"wraps when narrowed", topic("/s/1"), "{\"t\":\"4.3001\",\"v\":70000}", 255},
        {"not whole", topic("/s/1"), "{\"t\":\"4.3001\",\"v\":700.5}", 255},
        {"outside the limits", topic("/s/1"), "{\"t\":\"4.3001\",\"v\":900}", 3},
        {"a measured value", topic("/s/1"), "{\"t\":\"4.4001\",\"v\":700}", 255},
        {"a number not published", topic("/s/1"), "{\"t\":\"4.3004\",\"v\":1}", 255},
        {"a remote password", topic("/s/1"), "{\"t\":\"6.10517\",\"v\":\"secret123\"}", 255},
        {"the portal PIN", topic("/s/1"), "{\"t\":\"6.10564\",\"v\":\"bcdefg\"}", 255},
        {"the portal switch", topic("/s/1"), "{\"t\":\"5.5478\",\"v\":7006}", 255},
        {"a status variable", topic("/s/1"), "{\"t\":\"5.6058\",\"v\":7436}", 255},
        {"not an alarm message", topic("/s/1"), "{\"t\":\"8.4039\",\"is_quit\":true}", 255},
        {"alarm not published", topic("/s/1"), "{\"t\":\"8.2001\",\"is_quit\":true}", 255},
        {"time out of range", topic("/s/1"), "{\"t\":\"25.8502\",\"h\":24,\"min\":0}", 255},
        {"time without minutes", topic("/s/1"), "{\"t\":\"25.8502\",\"h\":7}", 255},
        {"unknown class", topic("/s/1"), "{\"t\":\"99.3001\",\"v\":700}", 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mqtt_parser_parse(r.topic.c_str(), 0, r.payload.data(), r.payload.size()), r.rc) << r.label;
        // Checked after every row, whatever item it names, so that a code of 0 is not mistaken for
        // a change made.
        EXPECT_EQ(num(e_num_ph_setpoint), setpoint) << r.label;
    }
    EXPECT_EQ(num(e_num_ph_lower_al), lower);
    EXPECT_EQ(text(e_text_webportal_pin), c_pin);
}

// A text is cut to at most 25 characters and to the item's own width (18 for an output name),
// on a character.
TEST_F(MqttLink, TextsAreCutToTheirWidthOnACharacter) {
    ASSERT_TRUE(connect_session());
    // 30 characters, the 17th to 20th two bytes each.
    const std::string name = "Output one of th\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa9 pump and more";
    const std::string payload = "{\"t\":\"6.10534\",\"v\":\"" + name + "\"}";
    EXPECT_EQ(mqtt_parser_parse(topic("/s/1").c_str(), 0, payload.data(), payload.size()), 0);
    // The output name keeps 18 characters: 16 of one byte and 2 of two bytes, 20 bytes in all.
    // Both umlauts are whole, so the width counts characters and not bytes.
    EXPECT_EQ(text(e_text_out1_name), "Output one of th\xc3\xa4\xc3\xb6");
}

TEST_F(MqttLink, RegistrationAnswersSetTheStatus) {
    const T_Mqtt_settings settings = [] {
        write_settings({});
        return mqtt_settings_load();
    }();
    struct Row {
        const char* serial;
        err_code_t rc;
        E_Hmi_Enum_value_id status;
    };
    // The return code alone does not tell the cases apart, as all but the first give 255; the
    // status does. Answer 403 is the odd one: it returns 255 and yet leaves the status at
    // registration done.
    const Row rows[] = {
        {"TEST123456", 0, e_enum_val_mqtt_reg_done},
        {"code400", 255, e_enum_val_mqtt_reg_error},
        {"code401", 255, e_enum_val_mqtt_wrong_pin},
        {"code403", 255, e_enum_val_mqtt_reg_done},
        {"code404", 255, e_enum_val_mqtt_reg_device_not_found},
        {"code500", 255, e_enum_val_mqtt_reg_error},
        {"code302", 255, e_enum_val_mqtt_connection_failed},
        {"none", 255, e_enum_val_mqtt_connection_failed},
    };
    for (const Row& r : rows) {
        // Reset for each row, or the higher status of an earlier row could stay and be taken for
        // this one's.
        mqtt_set_connection_status(e_enum_val_mqtt_status_unknown);
        EXPECT_EQ(mqtt_auth_gen_register_device_at_webportal(settings, "00ff", r.serial), r.rc) << r.serial;
        EXPECT_EQ(status(), r.status) << r.serial;
    }
    // A registration server whose certificate does not chain to the CA gives no answer.
    write_settings({{"register_ca_file", "/pki/other.crt"}});
    mqtt_set_connection_status(e_enum_val_mqtt_status_unknown);
    // The settings are loaded again here, because the ones read at the start still name the right
    // CA.
    EXPECT_EQ(mqtt_auth_gen_register_device_at_webportal(mqtt_settings_load(), "00ff", "TEST123456"), 255);
    EXPECT_EQ(status(), e_enum_val_mqtt_connection_failed);
}

TEST_F(MqttLink, StatusClimbsAndALaterFailureReplacesRegistrationDone) {
    mqtt_set_connection_status(e_enum_val_mqtt_connection_started);
    mqtt_set_connection_status(e_enum_val_mqtt_not_connected); // lower: not taken
    EXPECT_EQ(status(), e_enum_val_mqtt_connection_started);
    // Registration done normally precedes the connection. A failure that follows must still be
    // shown, so it replaces this status.
    mqtt_set_connection_status(e_enum_val_mqtt_reg_done);
    mqtt_set_connection_status(e_enum_val_mqtt_connection_failed);
    EXPECT_EQ(status(), e_enum_val_mqtt_connection_failed);
    mqtt_set_connection_status(e_enum_val_mqtt_connected); // always taken
    EXPECT_EQ(status(), e_enum_val_mqtt_connected);
}

TEST_F(MqttLink, WrongPasswordWrongCaAndWrongHostGiveNoSession) {
    struct Row {
        const char* label;
        std::map<std::string, std::string> settings;
        const char* pin;
        E_Hmi_Enum_value_id status;
    };
    const Row rows[] = {
        {"wrong password", {}, "bcdefg", e_enum_val_mqtt_wrong_pin},
        {"wrong CA", {{"ca_file", "/pki/other.crt"}}, "abcdef", e_enum_val_mqtt_connection_failed},
        {"wrong host name", {{"broker_host", "127.0.0.1"}}, "abcdef", e_enum_val_mqtt_connection_failed},
        {"no PIN", {}, "******", e_enum_val_mqtt_wrong_pin},
    };
    for (const Row& r : rows) {
        write_settings(r.settings);
        set_pin(r.pin);
        mqtt_set_connection_status(e_enum_val_mqtt_status_unknown);
        mqtt_init();
        // Nothing calls mqtt_deinit here: the thread must give up by itself. The status is read
        // only after it has ended, when it no longer changes.
        EXPECT_TRUE(eventually([] { return !mqtt_thread_exists(); }, 20s)) << r.label;
        EXPECT_EQ(status(), r.status) << r.label;
    }
}

TEST_F(MqttLink, ACutLinkGivesTheWill) {
    T_proxy proxy(broker_port);
    // Only the device goes through the proxy. The test's portal connects to the broker directly,
    // so it is still there to receive the will after the cut.
    write_settings({{"broker_port", std::to_string(proxy.port())}});
    ASSERT_TRUE(connect_session());
    T_portal portal(pki, broker_port);
    portal.subscribe(topic("/v/1"));
    // Waiting for 17.3 first makes sure that a 17.0 seen later was sent because of the cut.
    ASSERT_TRUE(eventually([&] { return portal.find(topic("/v/1")) == "{\"v\":\"17.3\"}"; }, 5s));
    proxy.cut();
    EXPECT_TRUE(eventually([&] { return portal.find(topic("/v/1")) == "{\"v\":\"17.0\"}"; }, 10s));
    EXPECT_TRUE(eventually([] { return !mqtt_thread_exists(); }, 10s));
    EXPECT_EQ(status(), e_enum_val_mqtt_not_connected);
}

TEST_F(MqttLink, AKilledBrokerEndsTheSession) {
    ASSERT_TRUE(connect_session());
    stop(&broker_pid);
    EXPECT_TRUE(eventually([] { return !mqtt_thread_exists(); }, 10s));
    EXPECT_EQ(status(), e_enum_val_mqtt_not_connected);
    // The client state was 0 while connected, as the first case checks; 3 is what a lost broker
    // leaves.
    EXPECT_EQ(mqtt_get_client_state(), 3);
    start_broker(); // on a new port
    // Puts the new port into the file, which still names the stopped broker's. The status is then
    // reset so that the new session is judged by itself.
    write_settings({});
    mqtt_set_connection_status(e_enum_val_mqtt_status_unknown);
    EXPECT_TRUE(connect_session()) << "a new session after the broker is back";
}

// The portal switched on and off as the web's setter does, with the supervision thread of the
// start sequence taking its steps. Its thread runs to the end of the process, so these cases
// come last (ctest runs every case in a process of its own).
class PortalSupervision : public MqttLink {
  protected:
    // The base class writes the settings without a VPN address, and each write replaces the file,
    // so this one must come after it and before the supervision starts.
    void SetUp() override {
        MqttLink::SetUp();
        write_settings({{"vpn_url", "https://localhost/vpn/conf"}});
        // The flag is static, so a second case in the same process does not start a second
        // supervision thread.
        static std::once_flag s_started;
        std::call_once(s_started, [] {
            timer_init();
            webportal_init();
        });
    }
    // The portal is switched off first. While it is on, the supervision starts a new session
    // whenever one ends, and the base class would wait for a thread that keeps coming back.
    void TearDown() override {
        switch_portal(false);
        EXPECT_TRUE(eventually([] { return !mqtt_thread_exists(); }, 20s));
        MqttLink::TearDown();
    }
    static void switch_portal(bool on) {
        threading_guard hold;
        T_Hmi_item e{};
        // The setter takes a bit and not a value: the first bit, 1, selects on and the second, 2,
        // selects off.
        ASSERT_EQ(Hmi_Enum_set_value_bitfield(0, e_enum_webportal_active, on ? 1u : 2u, &e), e_err_ok);
    }
    static E_Hmi_Enum_value_id vpn() {
        s16_t v = 0;
        dataserver_get_value(e_enum_webportal_connection_status, &v);
        return static_cast<E_Hmi_Enum_value_id>(v);
    }
    // Whether the home screen's sessions box ends with the portal label.
    static bool sessions_box_says(T_Hmi_item_id label) {
        string_100_t text = "";
        T_Hmi_Home_Menu_box_addon_switch b{};
        // Held over both calls, so the label and the box are read in the same state.
        threading_guard hold;
        Hmi_Label_get_label(label, text);
        Hmi_Home_Menu_get_box_addon_switch(0, e_box_addon_sessions, &b);
        const std::string shown = b.label;
        // The length is compared first, because with a shorter text the subtraction would wrap and
        // compare would throw.
        return shown.size() >= std::strlen(text) && shown.compare(shown.size() - std::strlen(text), std::string::npos, text) == 0;
    }
};

TEST_F(PortalSupervision, SwitchingThePortalOnConnectsAndOffDisconnects) {
    T_portal portal(pki, broker_port);
    ASSERT_TRUE(portal.connected());
    portal.subscribe(topic("/v/1"));
    switch_portal(true);
    // One step (500 ms), the registration and the connection.
    ASSERT_TRUE(eventually([] { return status() == e_enum_val_mqtt_connected; }, 10s)) << "status " << status();
    EXPECT_TRUE(eventually([&] { return portal.find(topic("/v/1")) == "{\"v\":\"17.3\"}"; }, 5s));
    // The VPN stand-in is configured and started; the home screen's light goes green.
    EXPECT_TRUE(eventually([] { return vpn() == e_enum_val_wp_connected; }, 10s)) << "VPN " << vpn();
    EXPECT_TRUE(sessions_box_says(e_label_webportal_ok));
    switch_portal(false);
    // Both are asked for together, since the thread's end and the final status need not come at
    // the same moment.
    EXPECT_TRUE(eventually([] { return !mqtt_thread_exists() && status() == e_enum_val_mqtt_inactive; }, 5s))
        << "status " << status();
    // The session stays down while the portal is off.
    std::this_thread::sleep_for(1500ms);
    // The wait of 1500 ms spans three steps of the supervision, enough for it to have started a
    // session again if it still wanted one.
    EXPECT_FALSE(mqtt_thread_exists());
    EXPECT_EQ(status(), e_enum_val_mqtt_inactive);
    EXPECT_EQ(vpn(), e_enum_val_wp_inactive);
    EXPECT_TRUE(sessions_box_says(e_label_webportal_inactive));
}

TEST_F(PortalSupervision, AKilledBrokerIsReconnected) {
    switch_portal(true);
    ASSERT_TRUE(eventually([] { return status() == e_enum_val_mqtt_connected; }, 10s)) << "status " << status();
    stop(&broker_pid);
    // The loss must be seen before the broker returns; otherwise the wait for connected below
    // could be met by the old session's status.
    EXPECT_TRUE(eventually([] { return status() != e_enum_val_mqtt_connected; }, 10s));
    start_broker(); // on a new port, which the next session reads
    write_settings({});
    // Neither mqtt_init nor a status reset is called here, unlike in the case without supervision:
    // the new session has to come from the supervision thread alone.
    EXPECT_TRUE(eventually([] { return status() == e_enum_val_mqtt_connected; }, 20s)) << "status " << status();
    T_portal portal(pki, broker_port);
    ASSERT_TRUE(portal.connected());
    portal.subscribe(topic("/v/1"));
    // The restarted broker kept no retained messages, so this status can only have been published
    // by the new session.
    EXPECT_TRUE(eventually([&] { return portal.find(topic("/v/1")) == "{\"v\":\"17.3\"}"; }, 5s));
}

} // namespace
