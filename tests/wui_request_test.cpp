// Request decoding and web sessions: the query grammar, the client kind from the socket
// addresses, slot choice and eviction, the history ring, the way back and the expiry sweep,
// over the real session model and item tables with a hand-set clock.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Text_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "wui_fcgx.h"

namespace {

// The clock and the eth0 address stand at file scope because the board lambdas in SetUp capture
// nothing. A test changes them between requests to move time or the network.
long now_s = 1000;
std::string eth0_address;

// The server and the LAN client differ only in the last byte, so they share a network under the
// default mask as well as under 255.255.255.0. The WAN address has no byte in common with the
// server.
const std::string c_server = "192.168.1.10";
const std::string c_lan = "192.168.1.20";
const std::string c_wan = "203.0.113.9";

class WuiRequest : public ::testing::Test {
  protected:
    // Brings the session model, the settings, the clock and the slots to a known state. The slot
    // table is global, so sessions left by an earlier test would otherwise shift the slot numbers
    // that the tests expect.
    void SetUp() override {
        Hmi_Session_init();
        T_Hmi_Session_links sl{};
        // Both links answer with success whatever they are asked, so a refusal seen in a test does
        // not come from them.
        sl.controller_type_available = [] { return TRUE; };
        sl.set_enum_value = [](s16_t, T_Hmi_item_id, E_Hmi_Enum_value_id) { return e_err_ok; };
        Hmi_Session_set_links(&sl);
        Hmi_Num_init(); // a fresh board root: the settings' defaults
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        Hmi_Text_init();
        Hmi_Session_clear_blacklist();
        // An empty mask selects the default one, which the client kind rows with "" depend on.
        set_netmask("");
        const T_wui_request_board board = {
            [] { return now_s; },
            [](const c8_t* name, c8_t* buffer, u32_t size) {
                // Checks that eth0 is the interface whose address is asked for.
                EXPECT_STREQ(name, "eth0");
                std::snprintf(buffer, size, "%s", eth0_address.c_str());
                // An empty address is reported as FALSE, which is how a test plays a board without
                // an address on eth0.
                return eth0_address.empty() ? FALSE : TRUE;
            },
        };
        wui_request_set_board(&board);
        now_s = 1000;
        eth0_address = "";
        for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
            cgi_session_remove(slot);
        }
        // The first menu and the hotkey window are read from the model and kept as expected
        // values, so the tests need no fixed ids for them.
        Hmi_get_first_menu(0, &first_);
        Hmi_get_hotkey_window(0, &window_);
    }
    // Takes the board and the links out again and waits for saves here, while root_ still exists:
    // the fixture's members are destroyed only after TearDown.
    void TearDown() override {
        wui_request_set_board(nullptr);
        Hmi_Session_set_links(nullptr);
        dataserver_wait_saves();
    }

    // The netmask setting as the value store holds it (also texts its setter would refuse).
    static void set_netmask(const std::string& text) {
        // The store counts texts from zero, so the index is the text id less e_text_min. Writing
        // here goes past Hmi_Text_set_value, which lets a row use a mask such as "255.x".
        ASSERT_EQ(dataserver_set_text_temp(static_cast<s16_t>(e_text_ip_netmask - e_text_min), text.c_str()),
                  e_err_ok);
    }

    // One request; query "-" means no query string at all.
    cgi_request request(const std::string& remote, const std::string& query,
                        const std::string& method = "GET", const std::string& content_type = "",
                        const std::string& server = c_server) {
        // Builds the parameters from nothing for each request, so a query or a content type from
        // the previous one cannot carry over.
        std::map<std::string, std::string> p = {
            {"REMOTE_ADDR", remote}, {"SERVER_ADDR", server}, {"REQUEST_METHOD", method}};
        // An absent QUERY_STRING and an empty one are different inputs: "-" leaves the parameter
        // out, while "" sets it to an empty text.
        if (query != "-") {
            p["QUERY_STRING"] = query;
        }
        if (!content_type.empty()) {
            p["CONTENT_TYPE"] = content_type;
        }
        fcgx_.set(p);
        // Starts from zeroes, so a field that the decoding leaves alone reads as 0 in the checks.
        cgi_request req{};
        cgi_request_read(&req);
        return req;
    }

    // A slot counts as used when its sid is not empty. Comparing the count before and after a
    // request shows whether a session was opened.
    int used_slots() const {
        int n = 0;
        for (const cgi_session_st& s : cgi_session) {
            n += s.sid[0] != '\0';
        }
        return n;
    }

    wui_fcgx fcgx_;
    T_test_root root_; // the settings the decoding reads live in a board root of its own
    T_Hmi_item first_{}, window_{};
};

// ---- Query grammar ---------------------------------------------------------------------------

enum E_expect_session { e_exp_slot_a, e_exp_panel, e_exp_new_remote, e_exp_none };

// One request with all that its decoding must give. The query holds markers in place of ids,
// because ids are made anew for each row and can only be filled in once the sessions exist.
struct T_query_case {
    const char* label;
    const char* remote; // "lan", "wan", "local"
    const char* method;
    const char* content_type;
    std::string query; // %A: the id of the LAN session in slot 1, %P: the panel's id
    u8_t type;
    E_expect_session session;
    s32_t tid, iid, pid; // -1: the hotkey window (tid, iid, 0)
    s32_t event;
    s32_t url_login;
};

// The first token decides how the query is read. "sid=%A&x=1&cmd=1.1005.2&cmd=4.1.0" finds slot A
// and takes the first cmd, giving 1, 1005, 2, whereas "cmd=1.1005.2&sid=%A" opens a new session on
// the hotkey window. The expected type is 1 for a page, 2 for JSON, 3 for an upload and 4 for
// xmlitem.
TEST_F(WuiRequest, QueryDecodesToKindSessionTargetAndLogin) {
    const std::string json = "application/json; charset=UTF-8";
    // A part of cmd that is no number, or is too large, ends the reading and leaves itself and the
    // parts after it at 0: "1.x.3" and "1.99999999999.2" both give 1, 0, 0. A missing page gives 0
    // as well, but a negative one is kept as -1.
    const T_query_case cases[] = {
        {"first cmd after sid", "lan", "GET", "", "sid=%A&x=1&cmd=1.1005.2&cmd=4.1.0", 1, e_exp_slot_a, 1,
         1005, 2, 0, 0},
        {"sid not first", "lan", "GET", "", "cmd=1.1005.2&sid=%A", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"empty sid", "lan", "GET", "", "sid=&cmd=1.1005.2", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"31-character sid", "lan", "GET", "", "sid=%31&cmd=1.1005.2", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"33-character sid", "lan", "GET", "", "sid=%Ax&cmd=1.1005.2", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"sid outside the alphabet", "lan", "GET", "", "sid=%-&cmd=1.1005.2", 1, e_exp_new_remote, -1, 0, 0,
         1, 0},
        {"malformed middle part", "lan", "GET", "", "sid=%A&cmd=1.x.3", 1, e_exp_slot_a, 1, 0, 0, 0, 0},
        {"two parts", "lan", "GET", "", "sid=%A&cmd=1.1005", 1, e_exp_slot_a, 1, 1005, 0, 0, 0},
        {"no number", "lan", "GET", "", "sid=%A&cmd=abc", 1, e_exp_slot_a, 0, 0, 0, 0, 0},
        {"negative page", "lan", "GET", "", "sid=%A&cmd=1.1005.-1", 1, e_exp_slot_a, 1, 1005, -1, 0, 0},
        {"number too large", "lan", "GET", "", "sid=%A&cmd=1.99999999999.2", 1, e_exp_slot_a, 1, 0, 0, 0, 0},
        {"sid without cmd", "lan", "GET", "", "sid=%A", 1, e_exp_slot_a, 0, 0, 0, 0, 0},
        {"JSON targets the history top", "lan", "POST", json.c_str(), "sid=%A&cmd=4.1.0", 2, e_exp_slot_a, 1,
         1006, 3, 0, 0},
        {"upload", "lan", "POST", "multipart/form-data; boundary=x", "sid=%A", 3, e_exp_slot_a, 0, 0, 0, 0,
         0},
        {"other POST is a page", "lan", "POST", "text/plain", "sid=%A", 1, e_exp_slot_a, 0, 0, 0, 0, 0},
        {"POST without type", "lan", "POST", "", "sid=%A", 1, e_exp_slot_a, 0, 0, 0, 0, 0},
        {"panel's id from the panel", "local", "GET", "", "sid=%P&cmd=1.1005.0", 1, e_exp_panel, 1, 1005, 0,
         0, 0},
        {"panel's id from the LAN", "lan", "GET", "", "sid=%P&cmd=1.1005.0", 1, e_exp_new_remote, -1, 0, 0, 1,
         0},
        {"xmlitem from the panel", "local", "GET", "", "xmlitem=1.1092.0", 4, e_exp_panel, 1, 1092, 0, 0, 0},
        {"xmlitem from the WAN", "wan", "GET", "", "xmlitem=1.1092.0", 4, e_exp_none, 1, 1092, 0, 0, 0},
        {"xmlitem in a JSON post", "wan", "POST", json.c_str(), "xmlitem=1.1092.0", 2, e_exp_none, 0, 0, 0, 0,
         0},
        {"infoframe from the panel", "local", "GET", "", "infoframe=3", 1, e_exp_panel, 12, e_info_frame_test,
         3, 1, 0},
        {"infoframe from the WAN", "wan", "GET", "", "infoframe=3", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"infoframe in a WAN JSON post", "wan", "POST", json.c_str(), "infoframe=1", 2, e_exp_none, 0, 0, 0, 0,
         0},
        {"infoframe from the LAN upload", "lan", "POST", "multipart/form-data", "infoframe=1", 3, e_exp_none, 0,
         0, 0, 0, 0},
        // Sets need a session the client holds, the panel's too, and the exact JSON type.
        {"JSON from the panel without an id", "local", "POST", json.c_str(), "-", 2, e_exp_none, 0, 0, 0, 0, 0},
        {"JSON with an unknown id", "lan", "POST", json.c_str(), "sid=%U", 2, e_exp_none, 0, 0, 0, 0, 0},
        {"JSON type only contained", "lan", "POST", "text/plain;application/json", "sid=%A", 1, e_exp_slot_a,
         0, 0, 0, 0, 0},
        {"JSON type upper case", "lan", "POST", "Application/JSON ; charset=UTF-8", "sid=%A", 2, e_exp_slot_a,
         1, 1006, 3, 0, 0},
        {"slot A's id from another address", "lan2", "GET", "", "sid=%A&cmd=1.1005.2", 1, e_exp_new_remote, -1,
         0, 0, 1, 0},
        {"no query", "wan", "GET", "", "-", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"empty query", "wan", "GET", "", "", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"user with password", "wan", "GET", "", "user=tech&pass=secret", 1, e_exp_new_remote, -1, 0, 0, 1,
         1},
        {"user without password", "lan", "GET", "", "user=tech", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
        {"unknown first token", "lan", "GET", "", "foo=1&sid=%A", 1, e_exp_new_remote, -1, 0, 0, 1, 0},
    };
    // lan2 is in the same network as lan but is another client, so it shows that an id is matched
    // together with the address it was given to.
    const std::map<std::string, std::string> addr = {
        {"lan", c_lan}, {"lan2", "192.168.1.78"}, {"wan", c_wan}, {"local", "127.0.0.1"}};
    for (const T_query_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from empty slots, so the panel gets slot 0 and the LAN client slot 1,
        // whatever the row before has opened.
        for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
            cgi_session_remove(slot);
        }
        const cgi_request panel = request("127.0.0.1", "-");
        ASSERT_EQ(panel.session, 0);
        const cgi_request a = request(c_lan, "-");
        ASSERT_EQ(a.session, 1);
        // Gives slot A a history top of 1, 1006, 3. The JSON rows with slot A's id must come out
        // with this target, even where the query carries cmd=4.1.0.
        cgi_session_history_stack_push(1, 1, 1006, 3);
        const std::string sid_a = cgi_session[1].sid, sid_p = cgi_session[0].sid;
        std::string q = c.query;
        // Searches from the start again after each replacement. This ends because ids hold only
        // letters and digits, so no inserted value can contain a marker.
        auto replace = [&q](const std::string& key, const std::string& value) {
            for (size_t at = q.find(key); at != std::string::npos; at = q.find(key)) {
                q.replace(at, key.size(), value);
            }
        };
        replace("%A", sid_a);
        replace("%P", sid_p);
        // An id of the right form that no slot holds: slot A's with its last character changed, so
        // it never equals slot A's by chance.
        replace("%U", sid_a.substr(0, 31) + (sid_a.back() == 'x' ? "y" : "x"));
        // Cuts slot A's id to 31 characters, one short of a full id. The 33-character row gets its
        // length from the x that follows %A in the query.
        replace("%31", sid_a.substr(0, 31));
        // Keeps the length of 32 but ends in a character that ids do not use, so only the alphabet
        // can be the reason for the refusal.
        replace("%-", sid_a.substr(0, 31) + "-");
        // Counted after the panel and slot A are open, so a difference comes from the row's own
        // request.
        const int before = used_slots();
        const cgi_request r = request(addr.at(c.remote), q, c.method, c.content_type);
        EXPECT_EQ(r.type, c.type);
        switch (c.session) {
        case e_exp_slot_a:
            EXPECT_EQ(r.session, 1);
            break;
        case e_exp_panel:
            EXPECT_EQ(r.session, 0);
            break;
        case e_exp_new_remote:
            // Slots 0 and 1 are taken, so a new remote session lands in 2 or above. One more used
            // slot also shows that it pushed nobody out.
            EXPECT_GE(r.session, 2);
            EXPECT_EQ(used_slots(), before + 1);
            break;
        case e_exp_none:
            // No session means -1, and the unchanged count shows that the request did not open one
            // on the way.
            EXPECT_EQ(r.session, -1);
            EXPECT_EQ(used_slots(), before);
            break;
        }
        // The hotkey window is known only at run time, so a tid of -1 stands for it in the table
        // and the row's iid and pid are not looked at.
        if (c.tid == -1) {
            EXPECT_EQ(r.tid, window_.type);
            EXPECT_EQ(r.iid, window_.id);
            EXPECT_EQ(r.pid, 0);
        } else {
            EXPECT_EQ(r.tid, c.tid);
            EXPECT_EQ(r.iid, c.iid);
            EXPECT_EQ(r.pid, c.pid);
        }
        EXPECT_EQ(r.event, c.event);
        EXPECT_EQ(r.url_login, c.url_login);
        // A request with a wrong or foreign id must not renew or replace the session that it
        // names, so both ids are compared with those from before.
        EXPECT_EQ(cgi_session[1].sid, sid_a) << "slot A untouched";
        EXPECT_EQ(cgi_session[0].sid, sid_p) << "the panel untouched";
    }
}

TEST_F(WuiRequest, AgentIsTakenFromTheFirstToken) {
    // An unknown agent gives 0, and so does a known one in second place, as in "sid=x&agent=pc".
    // The four rows each open a session and just fill slots 1 to 4.
    const struct {
        const char* query;
        u8_t agent;
    } cases[] = {{"agent=pc", 1}, {"agent=mobile", 2}, {"agent=tv", 0}, {"sid=x&agent=pc", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const cgi_request r = request(c_lan, c.query);
        EXPECT_EQ(r.agent, c.agent);
        // The agent is stored in the session too, not only in the decoded request.
        EXPECT_EQ(cgi_session[r.session].info.agent, c.agent);
    }
}

TEST_F(WuiRequest, LoginByAddressOnlyForTheLanAndOnlyWhenAccepted) {
    // Remote user 1 ("user1") may log in by address with its address password; the password is
    // the second token without its first five characters, still encoded.
    T_Hmi_item popup{};
    // The user needs both a level and an active address login; with these set, the rows differ
    // only in the client's address and the stored password.
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_remote_user_1_level, e_enum_val_user_level_3), e_err_ok);
    ASSERT_EQ(Hmi_Enum_set_value_id(0, e_enum_url_login_active_1, e_enum_val_active), e_err_ok);
    // A refused login and one that was not asked for both leave stat at 0. The failure count tells
    // them apart: 1 for the refused LAN client, 0 for the WAN client, although the latter sent the
    // matching password.
    const struct {
        const char* label;
        const std::string* remote;
        const char* password;
        int failures; // counted for the client's address: the login was asked and refused
        char stat;
    } cases[] = {
        {"lan accepted", &c_lan, "se%26cret", 0, 1},
        {"lan refused", &c_lan, "other", 1, 0},
        {"wan never asked", &c_wan, "se%26cret", 0, 0},
    };
    // Collects the log text of all rows, so that the end of the test can show that the password
    // from the query was not written to it.
    std::string logged;
    Hmi_log_set_sink([&logged](int, std::string_view m) { logged.append(m); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Forgets the failures of the row before. Without this a refused attempt could be counted
        // again for the same LAN address.
        Hmi_Session_clear_blacklist();
        ASSERT_EQ(Hmi_Text_set_value(0, e_text_url_password_1, c.password, &popup), e_err_ok);
        // Removing the five characters "pass=" from the second token leaves "se%26cret", which
        // equals the stored text only as long as %26 is not decoded to "&".
        const cgi_request r = request(*c.remote, "user=user1&pass=se%26cret&x=1");
        ASSERT_GE(r.session, 1);
        EXPECT_EQ(cgi_session[r.session].stat, c.stat);
        s16_t remaining = 0;
        ASSERT_EQ(Hmi_Session_get_remaining_login_attempts(static_cast<s16_t>(r.session), &remaining),
                  e_err_ok);
        // The model gives the attempts left, so the failures are the limit less that number.
        EXPECT_EQ(HMI_SESSION_LOGIN_ATTEMPTS - remaining, c.failures);
        cgi_session_remove(r.session);
    }
    // The sink holds a reference to logged, so it is taken out while that string still exists.
    Hmi_log_set_sink(nullptr);
    EXPECT_EQ(logged.find("se%26cret"), std::string::npos) << logged;
}

// ---- Client kind -----------------------------------------------------------------------------

TEST_F(WuiRequest, ClientKindComesFromTheSocketAddressesOnly) {
    const struct {
        const char* label;
        const char* remote; // nullptr: not set
        const char* server;
        const char* host; // Host header and the server name lighttpd derives from it
        const char* netmask;
        const char* eth0;
        E_Hmi_Session_type kind;
    } cases[] = {
        {"panel", "127.0.0.1", "127.0.0.1", "127.0.0.1", "", "", e_session_local},
        {"IPv6 loopback", "::1", "::1", "localhost", "", "", e_session_local},
        {"mapped loopback", "::ffff:127.0.0.1", "::ffff:127.0.0.1", "localhost", "", "", e_session_local},
        {"portal", "9.0.0.7", "192.168.1.10", "", "255.255.255.255", "", e_session_portal},
        {"default netmask lan", "192.168.7.3", "192.168.1.10", "", "", "", e_session_lan},
        {"default netmask wan", "10.0.0.3", "192.168.1.10", "", "", "", e_session_wan},
        {"bad netmask is the default", "192.168.7.3", "192.168.1.10", "", "255.x", "", e_session_lan},
        {"narrow netmask lan", "192.168.1.20", "192.168.1.10", "", "255.255.255.0", "", e_session_lan},
        {"narrow netmask wan", "192.168.7.3", "192.168.1.10", "", "255.255.255.0", "", e_session_wan},
        {"forged Host stays wan", "10.0.0.3", "192.168.1.10", "10.0.0.3", "", "", e_session_wan},
        {"forged Host loopback stays wan", "10.0.0.3", "192.168.1.10", "127.0.0.1", "", "", e_session_wan},
        {"mapped server address", "192.168.7.3", "::ffff:192.168.1.10", "", "", "", e_session_lan},
        {"mapped client address", "::ffff:192.168.7.3", "192.168.1.10", "", "", "", e_session_lan},
        {"IPv6 client", "fe80::2", "192.168.1.10", "", "", "", e_session_wan},
        {"IPv6 server uses eth0", "192.168.7.3", "fe80::1", "", "", "192.168.1.10", e_session_lan},
        {"IPv6 server, no eth0", "192.168.7.3", "fe80::1", "192.168.1.10", "", "", e_session_wan},
        {"no server address", "127.0.0.1", nullptr, "127.0.0.1", "", "", e_session_wan},
        {"no client address", nullptr, "192.168.1.10", "", "", "", e_session_wan},
        {"another loopback address", "127.0.0.2", "192.168.1.10", "", "", "", e_session_wan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Mask and eth0 address are set before the request, because the kind is worked out while
        // the request is decoded.
        set_netmask(c.netmask);
        eth0_address = c.eth0;
        std::map<std::string, std::string> p = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "agent=pc"}};
        // A nullptr leaves the parameter out altogether, which is not the same as an empty
        // address.
        if (c.remote) {
            p["REMOTE_ADDR"] = c.remote;
        }
        if (c.server) {
            p["SERVER_ADDR"] = c.server;
        }
        // Host and server name are set to the same text, as a client that forges its Host header
        // would cause. The rows with a forged Host expect the same kind as without it.
        if (c.host[0] != '\0') {
            p["HTTP_HOST"] = c.host;
            p["SERVER_NAME"] = c.host;
        }
        fcgx_.set(p);
        cgi_request r{};
        cgi_request_read(&r);
        EXPECT_EQ(r.remote, c.kind);
        ASSERT_GE(r.session, 0);
        // Checked in both directions: a panel request gets slot 0, and a request of another kind
        // does not.
        EXPECT_EQ(r.session == 0, c.kind == e_session_local) << "slot 0 is the panel's alone";
        E_Hmi_Session_type model = e_session_invalid;
        // The session model keeps a kind of its own, which has to agree with the one in the
        // request.
        Hmi_Session_get_session_type(static_cast<s16_t>(r.session), &model);
        EXPECT_EQ(model, c.kind);
        // Frees the slot again, since there are far more rows than slots and none should depend on
        // eviction.
        cgi_session_remove(r.session);
    }
}

TEST_F(WuiRequest, SessionRecordsTheNormalisedClientAddress) {
    // A mapped IPv4 address loses its prefix and the IPv6 loopback becomes 127.0.0.1. Another IPv6
    // address is cut to the 15 characters that the slot records: "2001:db8:1234:5678::1" becomes
    // "2001:db8:1234:5".
    const struct {
        const char* remote;
        const char* ip;
    } cases[] = {{"::ffff:192.168.1.77", "192.168.1.77"},
                 {"::1", "127.0.0.1"},
                 {"2001:db8:1234:5678::1", "2001:db8:1234:5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        const cgi_request r = request(c.remote, "-");
        EXPECT_STREQ(cgi_session[r.session].info.ip, c.ip);
        string_50_t model_ip;
        Hmi_Session_get_ip(static_cast<s16_t>(r.session), model_ip);
        // The session model has room for the whole address. An expected text below 15 characters
        // was not cut, so the model holds the same one; at 15 the model must hold the full address
        // as the client sent it.
        EXPECT_STREQ(model_ip, std::strlen(c.ip) < 15 ? c.ip : c.remote);
        cgi_session_remove(r.session);
    }
}

// ---- Slots -----------------------------------------------------------------------------------

TEST_F(WuiRequest, NewSessionHasAFreshIdTheFirstMenuAndAStartedUiSession) {
    // Four remote sessions fill slots 1 to 4 in order, with slot 0 left for the panel. A repeated
    // id would make the set smaller than four.
    std::set<std::string> ids;
    for (int i = 0; i < 4; i++) {
        const cgi_request r = request(c_lan, "-");
        ASSERT_EQ(r.session, i + 1);
        const std::string sid = cgi_session[r.session].sid;
        EXPECT_EQ(sid.size(), 32u);
        EXPECT_EQ(sid.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                  std::string::npos);
        ids.insert(sid);
        cgi_item_st top{};
        // The history of a new session is not empty: its top is the first menu, which the way back
        // later ends on.
        cgi_session_history_stack_get(r.session, &top);
        EXPECT_EQ(top.tid, first_.type);
        EXPECT_EQ(top.iid, first_.id);
        EXPECT_EQ(cgi_session[r.session].info.remote, e_session_lan);
        // Despite its name, timeout holds the time of the last use and not the time at which the
        // session ends.
        EXPECT_EQ(cgi_session[r.session].timeout, now_s);
        EXPECT_EQ(cgi_session[r.session].stat, 0);
        E_Hmi_Session_type t = e_session_invalid;
        Hmi_Session_get_session_type(static_cast<s16_t>(r.session), &t);
        EXPECT_EQ(t, e_session_lan);
    }
    EXPECT_EQ(ids.size(), 4u);
}

TEST_F(WuiRequest, PanelKeepsSlotZeroAndItsHistoryWhileLoggedIn) {
    const cgi_request first = request("127.0.0.1", "-");
    ASSERT_EQ(first.session, 0);
    // The panel is logged in as soon as its session opens, while new remote sessions start with
    // stat 0.
    EXPECT_EQ(cgi_session[0].stat, 1);
    const std::string sid = cgi_session[0].sid;
    cgi_session_history_stack_push(0, 1, 1005, 0);
    // An id that matches nothing still leads the panel to slot 0, with its id and history kept.
    // Only the target changes: the request goes to the hotkey window, although the history top is
    // still 1005.
    const cgi_request again = request("127.0.0.1", "sid=unknown");
    EXPECT_EQ(again.session, 0);
    EXPECT_EQ(cgi_session[0].sid, sid);
    cgi_item_st top{};
    cgi_session_history_stack_get(0, &top);
    EXPECT_EQ(top.iid, 1005);
    EXPECT_EQ(again.tid, window_.type);
}

TEST_F(WuiRequest, EvictionTakesTheOldestAnonymousSlotThenALoggedInOneSilentForAMinute) {
    struct T_step {
        const char* label;
        const char* logged_in; // per slot 1-4, '1' logged in
        long ages[4];          // idle seconds of slots 1-4 at the new request
        int expected;          // slot taken, -1 refused
    };
    // Anonymous slots go first, whatever their age: with "1101" slot 3 is taken after 1 s,
    // although the others were idle for 50 s and more. Of equal ages the lower slot goes, so {5,
    // 9, 2, 9} takes slot 2. A logged-in slot must be idle for more than 60 s: {10, 60, 30, 40} is
    // refused, while {50, 61, 70, 30} takes slot 3, the older of the two over the limit.
    const T_step steps[] = {
        {"five browsers in the same second", "0000", {0, 0, 0, 0}, 1},
        {"oldest anonymous", "0000", {5, 9, 2, 9}, 2},
        {"anonymous among logged in", "1101", {50, 60, 1, 70}, 3},
        {"older anonymous of two", "1010", {50, 3, 60, 4}, 4},
        {"all logged in and polling: refused", "1111", {10, 60, 30, 40}, -1},
        {"a logged-in tab silent for over a minute gives way", "1111", {50, 61, 70, 30}, 3},
    };
    for (const T_step& s : steps) {
        SCOPED_TRACE(s.label);
        for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
            cgi_session_remove(slot);
        }
        std::string before[CGI_SESSION_MAX];
        for (int slot = 1; slot <= 4; slot++) {
            // The step before left the clock at 2000, so it is set back before the slots are
            // filled.
            now_s = 1000;
            ASSERT_EQ(request(c_lan, "-").session, slot);
            // Login state and last use are written straight into the slot, after the request that
            // opened it, because that request sets both.
            cgi_session[slot].stat = s.logged_in[slot - 1] == '1';
            cgi_session[slot].timeout = 2000 - s.ages[slot - 1];
            before[slot] = cgi_session[slot].sid;
        }
        now_s = 2000;
        // The newcomer is a WAN client, while the four slots were opened from the LAN, so the kind
        // stored in the slot shows who holds it now.
        const cgi_request r = request(c_wan, "-");
        EXPECT_EQ(r.session, s.expected);
        for (int slot = 1; slot <= 4; slot++) {
            // Exactly the expected slot may have a new id. With an expected slot of -1 all four
            // must keep theirs.
            EXPECT_EQ(cgi_session[slot].sid == before[slot], slot != s.expected) << "slot " << slot;
        }
        if (s.expected > 0) {
            EXPECT_EQ(cgi_session[s.expected].info.remote, e_session_wan);
            // The newcomer must not inherit the login of the session it replaced, which matters in
            // the last step, where slot 3 was logged in.
            EXPECT_EQ(cgi_session[s.expected].stat, 0);
        }
    }
}

TEST_F(WuiRequest, FreeSlotComesBeforeAnyAnonymousOne) {
    for (int slot = 1; slot <= 4; slot++) {
        ASSERT_EQ(request(c_lan, "-").session, slot);
    }
    cgi_session_remove(3);
    // Slots 1, 2 and 4 are now 100 s old and anonymous, so they could be evicted, but the free
    // slot 3 is used instead. 100 s is also below the idle limit, so expiry plays no part.
    now_s += 100;
    EXPECT_EQ(request(c_wan, "-").session, 3);
}

// ---- Expiry ----------------------------------------------------------------------------------

TEST_F(WuiRequest, IdleSessionsAreSweptByTheNextRemoteRequestWithAQuery) {
    // The limit itself is still allowed: a session idle for 300 s stays and one idle for 301 s
    // goes, the panel's included. Rows three and four keep the 301 s and change only who asks or
    // whether there is a query.
    const struct {
        const char* label;
        long idle;
        const char* remote;
        const char* query;
        bool panel_kept, lan_kept;
    } cases[] = {
        {"exactly 300 s", 300, "203.0.113.9", "agent=pc", true, true},
        {"301 s", 301, "203.0.113.9", "agent=pc", false, false},
        {"from the panel no sweep", 301, "127.0.0.1", "agent=pc", true, true},
        {"without a query no sweep", 301, "203.0.113.9", "-", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int slot = 0; slot < CGI_SESSION_MAX; slot++) {
            cgi_session_remove(slot);
        }
        now_s = 1000;
        request("127.0.0.1", "-");
        request(c_lan, "-");
        // The ids are kept for comparison because a swept slot may be taken at once by the new
        // request. It would then not be empty, but hold another id.
        const std::string panel = cgi_session[0].sid, lan = cgi_session[1].sid;
        now_s = 1000 + c.idle;
        request(c.remote, c.query);
        EXPECT_EQ(cgi_session[0].sid == panel, c.panel_kept);
        EXPECT_EQ(cgi_session[1].sid == lan, c.lan_kept);
    }
}

TEST_F(WuiRequest, MatchedRequestRefreshesTheIdleTime) {
    request(c_lan, "-");
    const std::string sid = cgi_session[1].sid;
    // The session was opened at 1000, and this match moves its last use to 1200.
    now_s = 1200;
    EXPECT_EQ(request(c_lan, "sid=" + sid).session, 1);
    now_s = 1450; // 250 s after the last match
    // At 1450 the session is 450 s old, so it would have been swept had the match not renewed it.
    // The new client therefore finds slot 1 taken and gets slot 2.
    EXPECT_EQ(request(c_wan, "agent=pc").session, 2);
    EXPECT_EQ(cgi_session[1].sid, sid);
    // 301 s after the match at 1200, one more than the limit.
    now_s = 1501;
    request(c_wan, "agent=pc");
    EXPECT_NE(cgi_session[1].sid, sid);
}

// ---- History ---------------------------------------------------------------------------------

TEST_F(WuiRequest, HistoryPushSkipsTheRunningPageAndPopKeepsTheFirstMenu) {
    const int slot = request(c_lan, "-").session;
    // The ring does not have to start at a certain index, so the expected positions are counted
    // from here.
    const int start = cgi_session[slot].history.index;
    struct T_op {
        const char* label;
        char op; // 'u' push, 'o' pop
        int tid, iid;
        int index_step; // expected index change
        int top_iid;    // top entry's iid afterwards
    };
    // Pushing 1049 while its running page 1050 lies on top of it only steps back to the 1049
    // below. Later 1051 lies on 1049 instead, which is not its running page, so the same push is
    // stored as a new entry. The pops then undo this down to the first menu, where the index
    // stays.
    const T_op ops[] = {
        {"start page stored", 'u', 1, 1049, +1, 1049},
        {"running page stored", 'u', 1, 1050, +1, 1050},
        {"back to the start page only steps back", 'u', 1, 1049, -1, 1049},
        {"start page over another menu stored", 'u', 1, 1051, +1, 1051},
        {"not its running page", 'u', 1, 1049, +1, 1049},
        {"pop", 'o', 0, 0, -1, 1051},
        {"pop", 'o', 0, 0, -1, 1049},
        {"pop to the first menu", 'o', 0, 0, -1, first_.id},
        {"first menu stays", 'o', 0, 0, 0, first_.id},
    };
    int index = start;
    for (const T_op& o : ops) {
        SCOPED_TRACE(o.label);
        // Filled by a pop and then overwritten by the get below, so the check sees the new top and
        // not the entry that was popped.
        cgi_item_st item{};
        const int got = o.op == 'u' ? cgi_session_history_stack_push(slot, o.tid, o.iid, 0)
                                    : cgi_session_history_stack_pop(slot, &item);
        // Adding the ring size before the remainder keeps a step back from index 0 from turning
        // negative: it gives the last index instead of -1.
        index = (index + o.index_step + CGI_HISTORY_MAX) % CGI_HISTORY_MAX;
        EXPECT_EQ(got, index);
        cgi_session_history_stack_get(slot, &item);
        EXPECT_EQ(item.iid, o.top_iid);
    }
}

TEST_F(WuiRequest, PopTellsTheUiSessionAndClearsTheEntry) {
    const int slot = request(c_lan, "-").session;
    cgi_session_history_stack_push(slot, 1, 1005, 2);
    // The index is read before the pop, because the pop moves it and the cleared entry could not
    // be found afterwards.
    const int at = cgi_session[slot].history.index;
    cgi_item_st item{};
    cgi_session_history_stack_pop(slot, &item);
    EXPECT_EQ(item.tid, 1);
    EXPECT_EQ(item.iid, 1005);
    EXPECT_EQ(item.pid, 2);
    // The pop also reports the page left to the session model, where tid 1 appears as the standard
    // menu type.
    T_Hmi_item popped{};
    Hmi_Session_get_popped_menu(static_cast<s16_t>(slot), &popped);
    EXPECT_EQ(popped.id, 1005);
    EXPECT_EQ(popped.type, e_item_type_standard_menu);
    EXPECT_EQ(popped.page, 2);
    // A cleared entry holds -1 in tid and iid, so an old page cannot be mistaken for a stored one
    // when the ring comes round again.
    EXPECT_EQ(cgi_session[slot].history.stack[at].iid, -1);
    EXPECT_EQ(cgi_session[slot].history.stack[at].tid, -1);
}

TEST_F(WuiRequest, HistoryRingWrapsAndOverwritesTheOldest) {
    const int slot = request(c_lan, "-").session;
    // Two more pushes than the ring has entries, so the first menu and the oldest pages are
    // overwritten.
    for (int i = 0; i < 12; i++) {
        cgi_session_history_stack_push(slot, 1, 1100 + i, 0);
    }
    // The first menu brings the index to 1 and the twelve pushes add 12. With the ten entries seen
    // in the set below, 13 wraps to 3.
    EXPECT_EQ(cgi_session[slot].history.index, (0 + 1 + 12) % CGI_HISTORY_MAX);
    std::set<int> kept;
    for (const cgi_item_st& e : cgi_session[slot].history.stack) {
        kept.insert(e.iid);
    }
    // Of 1100 to 1111 the two oldest, 1100 and 1101, are gone, and so is the first menu.
    EXPECT_EQ(kept, (std::set<int>{1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111}));
    cgi_item_st item{};
    // Slots outside the table give -1 for push and pop alike. The pop also sets iid to -1, so a
    // caller that reads the item finds no page in it.
    EXPECT_EQ(cgi_session_history_stack_push(7, 1, 1, 0), -1);
    EXPECT_EQ(cgi_session_history_stack_pop(-1, &item), -1);
    EXPECT_EQ(item.iid, -1);
}

// ---- Way back --------------------------------------------------------------------------------

TEST_F(WuiRequest, EscAcceptsAnEntryByTheKindOfThePageLeft) {
    // Whether an entry is a way back depends on the page being left as well as on the entry. Type
    // 8 is accepted behind 26 and 5 but refused behind 1 and 25, and type 25 is accepted behind 5
    // but not behind 1.
    const struct {
        int entry_tid;
        int cur_tid;
        bool accepted;
    } cases[] = {
        {1, 1, true},   {2, 25, true}, {3, 1, true},   {4, 1, true},    {6, 1, true},   {9, 1, true},
        {10, 1, true},  {24, 1, true}, {61, 1, true},  {5, 1, false},   {7, 1, false},  {12, 1, false},
        {48, 1, false}, {8, 26, true}, {8, 5, true},   {8, 1, false},   {8, 25, false}, {25, 5, true},
        {33, 5, true},  {26, 5, true}, {25, 1, false}, {31, 26, false}, {34, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry_tid) + " behind " + std::to_string(c.cur_tid));
        const int slot = request(c_lan, "-").session;
        // The ring now holds the first menu, the entry and the current page. If the entry is
        // refused, only the first menu is left to go to.
        cgi_session_history_stack_push(slot, c.entry_tid, 1200, 4);
        cgi_session_history_stack_push(slot, c.cur_tid, 1300, 0);
        cgi_request req{};
        // Only the session is filled in, since the page being left and the way back both come from
        // the history of that slot.
        req.session = slot;
        wui_event_esc(&req);
        // The event is 1 in both outcomes, as falling back to the first menu is a change of page
        // too.
        EXPECT_EQ(req.event, 1);
        if (c.accepted) {
            EXPECT_EQ(req.tid, c.entry_tid);
            EXPECT_EQ(req.iid, 1200);
            EXPECT_EQ(req.pid, 4);
        } else {
            EXPECT_EQ(req.tid, first_.type);
            EXPECT_EQ(req.iid, first_.id);
            EXPECT_EQ(req.pid, 0);
        }
        cgi_session_remove(slot);
    }
}

TEST_F(WuiRequest, EscSkipsStartPagesFromAStandardMenuAndTheSamePage) {
    const int slot = request(c_lan, "-").session;
    // The only entry above the first menu that counts as a way back here. Its page 1 shows that
    // the page number comes back with it.
    cgi_session_history_stack_push(slot, 1, 1010, 1);
    cgi_session_history_stack_push(slot, 1, 1049, 0); // a start page
    cgi_session_history_stack_push(slot, 1, 1005, 0); // the same menu twice
    cgi_session_history_stack_push(slot, 1, 1005, 0);
    cgi_request req{};
    req.session = slot;
    // Leaves 1005 by passing over its own second entry and then the start page 1049, because the
    // page left is a standard menu, and so arrives at 1010.
    wui_event_esc(&req);
    EXPECT_EQ(req.iid, 1010);
    EXPECT_EQ(req.pid, 1);

    // From another kind of page a start page is a fine way back.
    cgi_session_history_stack_push(slot, 1, 1049, 0);
    // The page left is now of type 2, so the start page right behind it is accepted.
    cgi_session_history_stack_push(slot, 2, 1400, 0);
    wui_event_esc(&req);
    EXPECT_EQ(req.iid, 1049);
}

TEST_F(WuiRequest, EscWithoutAWayBackFallsBackToTheFirstMenu) {
    const int slot = request(c_lan, "-").session;
    // With an empty ring the target cannot come from the history, so the first menu has to be
    // asked from the model.
    cgi_session_history_stack_init(slot); // nothing at all, not even the first menu
    cgi_request req{};
    req.session = slot;
    wui_event_back(&req);
    EXPECT_EQ(req.tid, first_.type);
    EXPECT_EQ(req.iid, first_.id);
    EXPECT_EQ(req.event, 1);
}

TEST_F(WuiRequest, TransitionAppliesTheSessionModelsAnswer) {
    const int slot = request(c_lan, "-").session;
    // Only a transition takes its target from the answer: 1400 with page 5, where the icon menu
    // type becomes tid 2. Rebuild and update stay on the history top 1005 with page 2, and remove
    // goes back to 1010 below it.
    const struct {
        E_Hmi_request_type type;
        int tid, iid, pid, event;
    } cases[] = {
        {e_request_do_nothing, 9, 9, 9, 0},      {e_request_menu_transition, 2, 1400, 5, 1},
        {e_request_menu_rebuild, 1, 1005, 2, 1}, {e_request_menu_update, 1, 1005, 2, 1},
        {e_request_menu_remove, 1, 1010, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The ring is built anew for each row, because an answer such as remove changes it.
        cgi_session_history_stack_init(slot);
        cgi_session_history_stack_push(slot, first_.type, first_.id, 0);
        cgi_session_history_stack_push(slot, 1, 1010, 0);
        cgi_session_history_stack_push(slot, 1, 1005, 2);
        cgi_request req{};
        req.session = slot;
        // The nines match no real target here, so they show that do_nothing left the request as it
        // was, with event still 0.
        req.tid = req.iid = req.pid = 9;
        // All rows carry the same menu in the answer, so those that end on 1005 or 1010 show that
        // it was not used.
        const T_Hmi_request answer = {
            c.type, {1400, e_item_type_icon_menu, e_param_class_no_parameter, 5}, FALSE};
        wui_event_transition(&req, &answer);
        EXPECT_EQ(req.tid, c.tid);
        EXPECT_EQ(req.iid, c.iid);
        EXPECT_EQ(req.pid, c.pid);
        EXPECT_EQ(req.event, c.event);
    }
}

} // namespace
