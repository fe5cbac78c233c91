// Network settings against the real text items and the board's network script stand-in in a
// fresh root: which networks are refused and with which pop-up, the command the script is
// given, its answers read back, and the wizard's search among taken addresses. The wizard
// also runs against a real network (a namespace of its own) when the namespace wrapper
// starts this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Hmi_Log_if.h"
#include "Hmi_Network_if.h"
#include "Hmi_Text_if.h"
#include "dataserver_if.h"
#include "threading_if.h"

namespace fs = std::filesystem;

namespace {

// ---- Addresses and networks ---------------------------------------------------------------

struct T_parse_row {
    const char* label;
    const char* text;
    bool ok;
    u32_t address;
};

// The rows mark the border of the accepted form: one to three decimal digits per field, exactly
// four fields and nothing around them. A leading zero does not switch to octal, so 010 is 10
// (0x0A), while 0010 is refused for its fourth digit although its value would fit.
TEST(NetworkParse, OnlyFourPlainNumbersMakeAnAddress) {
    const T_parse_row rows[] = {
        {"plain", "192.168.0.10", true, 0xC0A8000Au},
        {"zeros and top", "0.0.0.255", true, 0x000000FFu},
        {"leading zero", "010.001.000.009", true, 0x0A010009u},
        {"256", "192.168.0.256", false, 0},
        {"four digits", "192.168.0.0010", false, 0},
        {"trailing text", "192.168.0.10x", false, 0},
        {"trailing blank", "192.168.0.10 ", false, 0},
        {"leading blank", " 192.168.0.10", false, 0},
        {"sign", "192.+168.0.10", false, 0},
        {"minus", "192.168.0.-1", false, 0},
        {"empty field", "192..0.10", false, 0},
        {"three fields", "192.168.0", false, 0},
        {"five fields", "192.168.0.10.1", false, 0},
        {"trailing dot", "192.168.0.10.", false, 0},
        {"shell", "1.2.3.4;reboot", false, 0},
        {"empty", "", false, 0},
        {"unknown", "?.?.?.?", false, 0},
    };
    for (const T_parse_row& r : rows) {
        // The pattern differs from each expected address, so a parser that writes part of a result
        // before it refuses the text is caught by the second comparison.
        u32_t a = 0x12345678u;
        EXPECT_EQ(Basetypes_parse_ipv4(r.text, &a) == TRUE, r.ok) << r.label;
        EXPECT_EQ(a, r.ok ? r.address : 0x12345678u) << r.label << ": untouched when refused";
    }
    u32_t a = 0;
    // A null text has to come back as a plain refusal. It stands outside the table because the
    // rows all carry a real text.
    EXPECT_FALSE(Basetypes_parse_ipv4(nullptr, &a));
}

// One network as the four texts a user would enter, with the pop-up expected for the whole set.
// The return code is not listed because it follows from the pop-up.
struct T_check_row {
    const char* label;
    const char* address;
    const char* netmask;
    const char* gateway;
    const char* dns;
    T_Hmi_item_id popup; // e_no_item: accepted
};

TEST(NetworkCheck, RefusesEveryUnusableNetworkWithItsPopup) {
    const T_check_row rows[] = {
        {"good /24", "192.168.0.100", "255.255.255.0", "192.168.0.1", "192.168.0.1", e_no_item},
        {"good /16, DNS elsewhere", "10.1.2.3", "255.255.0.0", "10.1.0.1", "8.8.8.8", e_no_item},
        {"good /30", "10.0.0.1", "255.255.255.252", "10.0.0.2", "10.0.0.2", e_no_item},
        {"bad octet address", "192.168.0.300", "255.255.255.0", "192.168.0.1", "192.168.0.1", e_popup_invalid_value},
        {"bad octet netmask", "192.168.0.10", "255.256.255.0", "192.168.0.1", "192.168.0.1", e_popup_invalid_value},
        {"bad octet gateway", "192.168.0.10", "255.255.255.0", "192.168.0.1000", "192.168.0.1",
         e_popup_invalid_value},
        {"bad octet dns", "192.168.0.10", "255.255.255.0", "192.168.0.1", "192.168.0", e_popup_invalid_value},
        {"text after address", "192.168.0.10 x", "255.255.255.0", "192.168.0.1", "192.168.0.1",
         e_popup_invalid_value},
        {"shell in dns", "192.168.0.10", "255.255.255.0", "192.168.0.1", "1.1.1.1;reboot", e_popup_invalid_value},
        {"mask not contiguous", "192.168.0.10", "255.0.255.0", "192.168.0.1", "192.168.0.1", e_popup_ip_netmask},
        {"mask with a hole at the end", "192.168.0.10", "255.255.255.1", "192.168.0.1", "192.168.0.1",
         e_popup_ip_netmask},
        {"mask /0", "192.168.0.10", "0.0.0.0", "192.168.0.1", "192.168.0.1", e_popup_ip_netmask},
        {"mask /31", "192.168.0.10", "255.255.255.254", "192.168.0.11", "192.168.0.1", e_popup_ip_netmask},
        {"mask /32", "192.168.0.10", "255.255.255.255", "192.168.0.1", "192.168.0.1", e_popup_ip_netmask},
        {"gateway outside the net", "192.168.0.10", "255.255.255.0", "192.168.1.1", "192.168.0.1",
         e_popup_ip_net_id},
        {"gateway outside a /25", "192.168.0.10", "255.255.255.128", "192.168.0.200", "192.168.0.1",
         e_popup_ip_net_id},
        {"network address as host", "192.168.0.0", "255.255.255.0", "192.168.0.1", "192.168.0.1",
         e_popup_ip_net_id},
        {"broadcast address as host", "192.168.0.255", "255.255.255.0", "192.168.0.1", "192.168.0.1",
         e_popup_ip_net_id},
        {"broadcast of a /25 as host", "192.168.0.127", "255.255.255.128", "192.168.0.1", "192.168.0.1",
         e_popup_ip_net_id},
        {"gateway is the network", "192.168.0.10", "255.255.255.0", "192.168.0.0", "192.168.0.1",
         e_popup_ip_net_id},
        {"gateway is the broadcast", "192.168.0.10", "255.255.255.0", "192.168.0.255", "192.168.0.1",
         e_popup_ip_net_id},
        {"gateway is the address", "192.168.0.10", "255.255.255.0", "192.168.0.10", "192.168.0.1",
         e_popup_ip_net_id},
        {"loopback address", "127.0.0.5", "255.0.0.0", "127.0.0.1", "192.168.0.1", e_popup_ip_net_id},
        {"multicast address", "224.0.0.5", "255.255.255.0", "224.0.0.1", "192.168.0.1", e_popup_ip_net_id},
        {"zero net address", "0.0.0.5", "255.255.255.0", "0.0.0.1", "192.168.0.1", e_popup_ip_net_id},
        {"dns zero", "192.168.0.10", "255.255.255.0", "192.168.0.1", "0.0.0.0", e_popup_invalid_value},
        {"dns broadcast", "192.168.0.10", "255.255.255.0", "192.168.0.1", "255.255.255.255", e_popup_invalid_value},
        {"dns multicast", "192.168.0.10", "255.255.255.0", "192.168.0.1", "239.1.1.1", e_popup_invalid_value},
    };
    for (const T_check_row& r : rows) {
        // Preset to 1 so that the accepted rows do not lean on a starting value of e_no_item: the
        // check has to write the pop-up on acceptance too.
        T_Hmi_item_id popup = 1;
        const err_code_t rc = network_check_ip_config(r.address, r.netmask, r.gateway, r.dns, &popup);
        EXPECT_EQ(popup, r.popup) << r.label;
        // Every refusal has the same return code, so a caller can learn the reason only from the
        // pop-up.
        EXPECT_EQ(rc, r.popup == e_no_item ? e_err_ok : e_err_range) << r.label;
    }
}

// A starting address and what each of the three step functions makes of it. The steps are tried
// separately from the same start, not one after the other.
struct T_step_row {
    const char* from;
    const char* plus_minus_50;
    const char* minus_10;
    const char* plus_10;
    // What get_last_octet reads from the starting text, which is 1 when the last number is missing
    // or unreadable.
    s32_t last;
};

// The rows pin the turning points. The big step adds 50 up to .127 and subtracts 50 from .128 on,
// giving .177 and .78. The step down still moves .21 to .11 but leaves .20 alone, and the step up
// still moves .244 to .254 but leaves .245 alone. A text with missing or unread numbers is
// rewritten with 1 in their place even where the step itself does not move.
TEST(NetworkSteps, MoveOnlyTheLastNumberWithinItsBounds) {
    const T_step_row rows[] = {
        {"192.168.0.10", "192.168.0.60", "192.168.0.10", "192.168.0.20", 10},
        {"192.168.0.200", "192.168.0.150", "192.168.0.190", "192.168.0.210", 200},
        {"192.168.0.127", "192.168.0.177", "192.168.0.117", "192.168.0.137", 127},
        {"192.168.0.128", "192.168.0.78", "192.168.0.118", "192.168.0.138", 128},
        {"10.0.0.21", "10.0.0.71", "10.0.0.11", "10.0.0.31", 21},
        {"10.0.0.20", "10.0.0.70", "10.0.0.20", "10.0.0.30", 20},
        {"10.0.0.244", "10.0.0.194", "10.0.0.234", "10.0.0.254", 244},
        {"10.0.0.245", "10.0.0.195", "10.0.0.235", "10.0.0.245", 245},
        {"?.?.?.?", "1.1.1.51", "1.1.1.1", "1.1.1.11", 1}, // unread numbers count as 1
        {"7.8", "7.8.1.51", "7.8.1.1", "7.8.1.11", 1},
    };
    for (const T_step_row& r : rows) {
        // The step functions edit the text in place, so the buffer is filled again from the row
        // before each call.
        string_100_t a;
        snprintf(a, sizeof a, "%s", r.from);
        network_ip_plus_minus_50(a);
        EXPECT_STREQ(a, r.plus_minus_50) << r.from;
        snprintf(a, sizeof a, "%s", r.from);
        network_ip_minus_10(a);
        EXPECT_STREQ(a, r.minus_10) << r.from;
        snprintf(a, sizeof a, "%s", r.from);
        network_ip_plus_10(a);
        EXPECT_STREQ(a, r.plus_10) << r.from;
        EXPECT_EQ(get_last_octet(r.from), r.last) << r.from;
    }
}

// ---- Through the stand-in script in a board root ------------------------------------------

class Network : public ::testing::Test {
  protected:
    // Builds a board root of its own for the test and points the code at it through CORVANTA_ROOT.
    // The root has to be complete before the text items are initialised, and a failed mkroot ends
    // the set-up here, in which case the test body is not run.
    void SetUp() override {
        char tmpl[] = "/tmp/networktest.XXXXXX";
        // mkdtemp replaces the X characters in the array itself, so the template must be a
        // writable array and not a string literal.
        root = mkdtemp(tmpl);
        const std::string cmd = std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_Text_init();
        // The sink captures this fixture and joins all messages without a separator, so tests
        // search the log for a fragment instead of comparing lines.
        Hmi_log_set_sink([this](int, std::string_view m) { log += std::string(m); });
    }
    // The order matters: the sink goes first because it points into this fixture, and pending
    // saves are waited for before the directory is removed, so that no save is still writing into
    // it.
    void TearDown() override {
        Hmi_log_set_sink(nullptr);
        dataserver_wait_saves();
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // Takes a path as the board sees it and replaces the file's content, creating missing folders.
    // The leading slash is skipped because joining a path with an absolute one drops the left
    // side: root / "/var/x" would be /var/x on the host. The temporary stream closes at the end of
    // its statement, so the text is in the file before the next call looks at it.
    void write(const char* board_path, const std::string& text) {
        fs::create_directories((root / (board_path + 1)).parent_path());
        std::ofstream(root / (board_path + 1)) << text;
    }
    // A file that does not exist reads as an empty text, the same as an empty file.
    std::string read(const char* board_path) {
        std::ifstream in(root / (board_path + 1));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stand-in's calls, one per line, arguments separated by tabs.
    std::vector<std::string> calls() {
        // Without a log file the text is empty and so is the list, which is how tests see that the
        // script was not run.
        std::istringstream in(read("/var/log/calls.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Puts the four settings in through the text items, so each value has to pass its own item's
    // check. The values are not compared with each other here, which lets a test store a gateway
    // outside the net. A failed assertion leaves only this helper, not the calling test.
    void store(const char* a, const char* m, const char* g, const char* d) {
        const c8_t* values[4] = {a, m, g, d};
        const T_Hmi_item_id ids[4] = {e_text_ip_address, e_text_ip_netmask, e_text_ip_gateway, e_text_ip_dns_server};
        for (int i = 0; i < 4; i++) {
            T_Hmi_item popup{};
            ASSERT_EQ(Hmi_Text_set_value(0, ids[i], values[i], &popup), e_err_ok) << values[i];
        }
    }
    // The four settings in the order of store(), joined by single blanks, so one comparison covers
    // them all.
    std::string stored() {
        std::string s;
        for (T_Hmi_item_id id : {e_text_ip_address, e_text_ip_netmask, e_text_ip_gateway, e_text_ip_dns_server}) {
            string_100_t v = "";
            Hmi_Text_get_value(id, v);
            s += std::string(s.empty() ? "" : " ") + v;
        }
        return s;
    }
    // Sets what the script answers to getip, the network the board is using now. It is the same
    // file the script's conf command writes, and it is separate from the settings kept in the text
    // items.
    void board_uses(const char* a, const char* m = "255.255.255.0", const char* g = "192.168.0.1",
                    const char* d = "192.168.0.1") {
        write("/var/run/ssv_network.conf", std::string("address ") + a + "\nnetmask " + m + "\ngateway " + g +
                                               "\ndns-srv " + d + "\n");
    }
    fs::path root;
    std::string log;
    // Taken when the fixture is constructed and released after TearDown, so the test bodies run
    // with the lock held as a caller of these functions would.
    threading_guard hold;
};

TEST_F(Network, TextItemsRefuseNoAddressAndAMaskWithAHole) {
    const struct {
        T_Hmi_item_id id;
        const char* text;
        T_Hmi_item_id popup;
    } rows[] = {
        {e_text_ip_address, "192.168.0.300", e_popup_invalid_value},
        {e_text_ip_gateway, "192.168.0.1 ", e_popup_invalid_value},
        {e_text_ip_dns_server, "$(reboot)", e_popup_invalid_value},
        {e_text_ip_netmask, "255.0.255.0", e_popup_ip_netmask},
        {e_text_ip_netmask, "255.255.240.0", e_no_item},
    };
    for (const auto& r : rows) {
        T_Hmi_item popup{};
        const err_code_t rc = Hmi_Text_set_value(0, r.id, r.text, &popup);
        EXPECT_EQ(rc, r.popup == e_no_item ? e_err_ok : e_err_range) << r.text;
        // The pop-up is compared only for refusals; nothing is asked of it when a value is
        // accepted.
        if (r.popup != e_no_item) {
            EXPECT_EQ(popup.id, r.popup) << r.text;
        }
    }
}

// Follows the settings all the way round: from the text items to the script's arguments, into the
// file it keeps, and back through getip.
TEST_F(Network, ApplyingRunsTheScriptWithTheFourSettingsAndItKeepsThem) {
    store("10.20.30.40", "255.255.0.0", "10.20.0.1", "9.9.9.9");
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(network_set_ip_config(&popup), e_err_ok);
    EXPECT_EQ(popup, e_popup_ip_set);
    // Comparing the whole list also proves that the script ran once. The four values follow the
    // command in the order address, netmask, gateway, DNS server.
    EXPECT_EQ(calls(), (std::vector<std::string>{"ssv_network\tconf\t10.20.30.40\t255.255.0.0\t10.20.0.1\t9.9.9.9"}));
    EXPECT_EQ(read("/var/run/ssv_network.conf"),
              "address 10.20.30.40\nnetmask 255.255.0.0\ngateway 10.20.0.1\ndns-srv 9.9.9.9\n");
    EXPECT_TRUE(threading_held_by_self()) << "the lock is held again after the script";

    string_100_t a, m, g, d;
    EXPECT_EQ(network_get_ip_config_dhcp(a, m, g, d), e_err_ok);
    EXPECT_EQ(std::string(a) + " " + m + " " + g + " " + d, "10.20.30.40 255.255.0.0 10.20.0.1 9.9.9.9");
}

TEST_F(Network, AnUnusableNetworkIsRefusedAndNothingRuns) {
    store("192.168.0.10", "255.255.255.128", "192.168.0.200", "192.168.0.1");
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(network_set_ip_config(&popup), e_err_range);
    EXPECT_EQ(popup, e_popup_ip_net_id);
    // The entry point without a pop-up argument passes on the same refusal.
    EXPECT_EQ(Hmi_set_ip_config(), e_err_range);
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(log.find("ERROR! IP not set (network_set_ip_config)"), std::string::npos) << log;
}

TEST_F(Network, OnARootOverNfsNothingIsApplied) {
    store("192.168.0.10", "255.255.255.0", "192.168.0.1", "192.168.0.1");
    // The root's own proc entry has to go before write() can make a folder there with a mounts
    // file under the test's control. fs::remove takes the entry itself and does not follow a link.
    fs::remove(root / "proc");
    // The root directory is listed twice, first as rootfs and then as nfs, so a search that stops
    // at the first "/" line would miss the NFS root.
    write("/proc/mounts", "rootfs / rootfs rw 0 0\n10.0.0.1:/export / nfs rw,vers=3 0 0\n");
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(network_set_ip_config(&popup), e_err_failure);
    EXPECT_EQ(popup, e_popup_ip_set_fake);
    EXPECT_TRUE(calls().empty());

    T_Hmi_item popup_item{};
    // This gateway lies outside the net and would give e_err_range if it were checked. Getting
    // e_err_failure below shows that the NFS question is asked first.
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_ip_gateway, "10.9.9.9", &popup_item), e_err_ok);
    EXPECT_EQ(network_set_ip_config(&popup), e_err_failure) << "over NFS nothing is even checked";
    EXPECT_EQ(log.find("ERROR! IP not set"), std::string::npos) << log;
    ASSERT_EQ(Hmi_Text_set_value(0, e_text_ip_gateway, "192.168.0.1", &popup_item), e_err_ok);

    // Only the file system mounted at "/" counts. An NFS share on /media/nfs does not stop the
    // settings from being applied.
    write("/proc/mounts", "/dev/mmcblk0p2 / ext4 rw 0 0\n10.0.0.1:/export /media/nfs nfs rw 0 0\n");
    EXPECT_EQ(network_set_ip_config(&popup), e_err_ok);
    EXPECT_EQ(calls().size(), 1u);
}

// A script that ends with 1 gives the same pop-up as a root over NFS, and the reading side reports
// failure as well.
TEST_F(Network, AScriptThatFailsIsNoSuccess) {
    store("192.168.0.10", "255.255.255.0", "192.168.0.1", "192.168.0.1");
    write("/usr/local/sbin/ssv_network", "#!/bin/sh\nexit 1\n");
    // Sets the mode to read, write and execute for the owner, so that the replaced script can be
    // started.
    fs::permissions(root / "usr/local/sbin/ssv_network", fs::perms::owner_all);
    T_Hmi_item_id popup = e_no_item;
    EXPECT_EQ(network_set_ip_config(&popup), e_err_failure);
    EXPECT_EQ(popup, e_popup_ip_set_fake);
    string_100_t a, m, g, d;
    EXPECT_EQ(network_get_ip_config_dhcp(a, m, g, d), e_err_failure);
    // After a failed getip the outputs hold the unknown text and not whatever was in the
    // uninitialised buffers.
    EXPECT_STREQ(a, NETWORK_UNKNOWN);
    EXPECT_STREQ(d, NETWORK_UNKNOWN);
}

// Keys may come in any order and with extra blanks, but only four pairs are read. With mtu among
// them the four places go to address, mtu, netmask and gateway, so dns-srv is not reached and
// stays unknown. What was read is kept even when the result is a failure. The texts are not
// checked as addresses here: the long word is cut to 99 characters, which leaves room for the
// terminator, and still counts as read.
TEST_F(Network, GetipAnswersAreReadByKey) {
    const std::string long_word(150, '7');
    const struct {
        const char* label;
        std::string answer;
        err_code_t rc;
        std::string expected;
    } rows[] = {
        {"four keys", "address 1.2.3.4\nnetmask 255.0.0.0\ngateway 1.0.0.1\ndns-srv 1.0.0.2\n", e_err_ok,
         "1.2.3.4 255.0.0.0 1.0.0.1 1.0.0.2"},
        {"other order, blanks", "dns-srv  1.0.0.2\n\tgateway 1.0.0.1\nnetmask 255.0.0.0\naddress 1.2.3.4", e_err_ok,
         "1.2.3.4 255.0.0.0 1.0.0.1 1.0.0.2"},
        {"three keys", "address 1.2.3.4\nnetmask 255.0.0.0\ngateway 1.0.0.1\n", e_err_failure,
         "1.2.3.4 255.0.0.0 1.0.0.1 ?.?.?.?"},
        {"an unknown key takes a place", "address 1.2.3.4\nmtu 1500\nnetmask 255.0.0.0\ngateway 1.0.0.1\ndns-srv 1.0.0.2\n",
         e_err_failure, "1.2.3.4 255.0.0.0 1.0.0.1 ?.?.?.?"},
        {"long word cut", "address " + long_word + "\nnetmask 255.0.0.0\ngateway 1.0.0.1\ndns-srv 1.0.0.2\n", e_err_ok,
         std::string(99, '7') + " 255.0.0.0 1.0.0.1 1.0.0.2"},
        {"nothing", "", e_err_failure, "?.?.?.? ?.?.?.? ?.?.?.? ?.?.?.?"},
    };
    for (const auto& r : rows) {
        write("/var/run/ssv_network.conf", r.answer);
        string_100_t a, m, g, d;
        EXPECT_EQ(network_get_ip_config_dhcp(a, m, g, d), r.rc) << r.label;
        EXPECT_EQ(std::string(a) + " " + m + " " + g + " " + d, r.expected) << r.label;
    }
}

struct T_wizard_row {
    const char* label;
    // The address getip reports, from which the search starts.
    const char* current;
    const char* netmask;
    const char* gateway; // also the DNS server
    // Addresses that the script's check command reports as in use.
    std::vector<std::string> taken;
    const char* proposed; // nullptr: none
    // How many addresses the script is asked about. Candidates outside the net are left out before
    // a question is asked, so they do not count.
    size_t checks;
};

TEST_F(Network, WizardTakesTheFirstFreeCandidate) {
    const char* c24 = "255.255.255.0";
    const char* g24 = "192.168.0.1";
    const T_wizard_row rows[] = {
        {".10 gives .60", "192.168.0.10", c24, g24, {}, "192.168.0.60", 1},
        {".200 gives .150", "192.168.0.200", c24, g24, {}, "192.168.0.150", 1},
        {".150 taken, down by 10", "192.168.0.200", c24, g24, {"192.168.0.150", "192.168.0.140"}, "192.168.0.130", 3},
        {".60 taken, up by 10", "192.168.0.10", c24, g24, {"192.168.0.60"}, "192.168.0.70", 2},
        {".127 goes up to .177, then down", "192.168.0.127", c24, g24, {"192.168.0.177"}, "192.168.0.167", 2},
        {"ninth step is the last up", "192.168.0.10", c24, g24,
         {"192.168.0.60", "192.168.0.70", "192.168.0.80", "192.168.0.90", "192.168.0.100", "192.168.0.110",
          "192.168.0.120", "192.168.0.130", "192.168.0.140"},
         "192.168.0.150", 10},
        {"ninth step is the last down", "192.168.0.200", c24, g24,
         {"192.168.0.150", "192.168.0.140", "192.168.0.130", "192.168.0.120", "192.168.0.110", "192.168.0.100",
          "192.168.0.90", "192.168.0.80", "192.168.0.70"},
         "192.168.0.60", 10},
        {"all ten taken", "192.168.0.10", c24, g24,
         {"192.168.0.60", "192.168.0.70", "192.168.0.80", "192.168.0.90", "192.168.0.100", "192.168.0.110",
          "192.168.0.120", "192.168.0.130", "192.168.0.140", "192.168.0.150"},
         nullptr, 10},
        // .117 is taken; .127 is the broadcast of the /25 and the rest lies beyond it
        {"stays inside a /25", "10.0.0.67", "255.255.255.128", "10.0.0.1", {"10.0.0.117"}, nullptr, 1},
        {"outside a /27 nothing is probed", "10.0.0.20", "255.255.255.224", "10.0.0.1", {}, nullptr, 0},
        {"inside a /16 across the steps", "172.20.5.240", "255.255.0.0", "172.20.0.1", {}, "172.20.5.190", 1},
    };
    for (const T_wizard_row& r : rows) {
        // The script's log grows with each call, so it is removed to make the counts below belong
        // to this row alone.
        fs::remove(root / "var/log/calls.log");
        // Settings that differ from each row's network, so it shows whether the wizard replaced
        // them or left them as they were.
        store("172.16.0.5", "255.255.0.0", "172.16.0.1", "172.16.0.1");
        board_uses(r.current, r.netmask, r.gateway, r.gateway);
        std::string taken;
        for (const std::string& t : r.taken)
            taken += t + "\n";
        write("/var/run/ssv_network.used", taken);
        string_100_t a, m, g, d;
        const err_code_t rc = network_get_auto_ip_config(a, m, g, d);
        size_t checks = 0;
        // rfind with position 0 matches only at the start of the line, so this counts the check
        // commands and not other calls.
        for (const std::string& c : calls())
            checks += c.rfind("ssv_network\tcheck\t", 0) == 0 ? 1 : 0;
        EXPECT_EQ(checks, r.checks) << r.label;
        EXPECT_EQ(calls().size(), r.checks + 1) << r.label << ": getip and the checks only, nothing applied";
        // When no candidate is free, the stored settings must be untouched.
        if (r.proposed == nullptr) {
            EXPECT_EQ(rc, e_err_failure) << r.label;
            EXPECT_EQ(stored(), "172.16.0.5 255.255.0.0 172.16.0.1 172.16.0.1") << r.label;
            continue;
        }
        EXPECT_EQ(rc, e_err_ok) << r.label;
        EXPECT_STREQ(a, r.proposed) << r.label;
        // The proposal is not only returned but also stored, together with the netmask, gateway
        // and DNS server the board already uses.
        EXPECT_EQ(stored(), std::string(r.proposed) + " " + r.netmask + " " + r.gateway + " " + r.gateway) << r.label;
    }
}

// An incomplete answer and an empty one both end the wizard before anything is stored.
TEST_F(Network, WizardKeepsTheSettingsWhenGetipFails) {
    store("172.16.0.5", "255.255.0.0", "172.16.0.1", "172.16.0.1");
    for (const char* answer : {"address 192.168.0.10\nnetmask 255.255.255.0\n", ""}) {
        write("/var/run/ssv_network.conf", answer);
        string_100_t a, m, g, d;
        EXPECT_EQ(network_get_auto_ip_config(a, m, g, d), e_err_failure) << answer;
        EXPECT_EQ(stored(), "172.16.0.5 255.255.0.0 172.16.0.1 172.16.0.1") << answer;
    }
    // The board's own network that would not pass as settings is not stored half-way.
    board_uses("192.168.0.10", "255.255.255.0", "192.168.0.1", "0.0.0.0");
    string_100_t a, m, g, d;
    EXPECT_EQ(network_get_auto_ip_config(a, m, g, d), e_err_failure);
    EXPECT_EQ(stored(), "172.16.0.5 255.255.0.0 172.16.0.1 172.16.0.1");
}

// Started by the namespace wrapper: this program runs in a network namespace of its own, its
// interface lan0 has 192.0.2.10/24 and another device on the same link answers at 192.0.2.60.
TEST_F(Network, WizardProbesARealNetworkInANamespace) {
    // The variable is both the switch for this test and the name of the interface to probe.
    const char* iface = getenv("CORVANTA_NETNS_IFACE");
    if (iface == nullptr)
        GTEST_SKIP() << "runs only inside the test's network namespace";
    write("/var/run/ssv_network.probe", std::string(iface) + "\n");
    // From .10 the first candidate is .60, where the other device answers, so the search has to
    // take one step to .70.
    board_uses("192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.1");
    EXPECT_FALSE(network_ip_is_free("192.0.2.60")) << "the other device answers";
    EXPECT_FALSE(network_ip_is_free("192.0.2.10")) << "the controller's own address";
    EXPECT_TRUE(network_ip_is_free("192.0.2.70"));
    string_100_t a, m, g, d;
    ASSERT_EQ(network_get_auto_ip_config(a, m, g, d), e_err_ok);
    EXPECT_STREQ(a, "192.0.2.70");
    EXPECT_EQ(stored(), "192.0.2.70 255.255.255.0 192.0.2.1 192.0.2.1");
}

// The script is told to probe lo but must refuse outside the namespace. A refusal counts as "not
// free", so an address that could not be examined is not proposed.
TEST_F(Network, TheStandInNeverProbesTheHostsNetwork) {
    if (getenv("CORVANTA_NETNS_IFACE") != nullptr)
        GTEST_SKIP() << "on the host's network only";
    write("/var/run/ssv_network.probe", "lo\n");
    EXPECT_FALSE(network_ip_is_free("127.0.0.2"));
    EXPECT_FALSE(network_ip_is_free("192.0.2.70")) << "refused, not probed";
}

} // namespace
