// The Modbus server against libmodbus's own client over loopback: every mapped register
// against the item values, the flow alarm raised on the simulated I/O controller, the
// exceptions, and clients that send nothing, half a request, garbage or floods while the
// others go on being served. The server runs on a free port of its board root.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Hmi_Enum_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "alarm_if.h"
#include "board_root.h"
#include "dataserver_if.h"
#include "debug_if.h"
#include "eventlog_if.h"
#include "iocsim_peer.h"
#include "iop_if.h"
#include "mbserver_if.h"
#include "pio_if.h"
#include "stp_if.h"
#include "threading_if.h"

// After the project's headers: it defines TRUE and FALSE as macros.
#include <modbus.h>

namespace {

// A libmodbus client connected to the server, closed at the end of its scope.
class T_client {
  public:
    // modbus_new_tcp only builds the context; the connection is made by modbus_connect. A
    // constructor cannot return the outcome, so it is kept in connected_ and has to be checked
    // before the first request. The 3 s response timeout bounds a read that the server leaves
    // unanswered.
    explicit T_client(u16_t port) : ctx_(modbus_new_tcp("127.0.0.1", port)) {
        modbus_set_response_timeout(ctx_, 3, 0);
        connected_ = modbus_connect(ctx_) == 0;
    }
    // modbus_free releases the context but not its socket, so the close comes first; the other way
    // round the close would use freed memory.
    ~T_client() {
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    bool connected() const { return connected_; }
    modbus_t* ctx() const { return ctx_; }
    // The register's value, or -(errno) when the read failed.
    int input_register(int address) {
        uint16_t value = 0;
        // The cast reads the raw 16 bits as a signed value: 0xFF83 comes back as -125. libmodbus
        // numbers its exceptions far above 16 bits, so -EMBXILADD cannot be mistaken for a
        // register's value.
        return modbus_read_input_registers(ctx_, address, 1, &value) == 1 ? static_cast<s16_t>(value)
                                                                          : -errno;
    }
    // Gives the first bit only, whatever the quantity, or -errno when the read did not return as
    // many bits as asked for. libmodbus stores one bit per byte, so the buffer limits quantity to
    // 8.
    int input_bit(int address, int quantity = 1) {
        uint8_t bits[8] = {};
        return modbus_read_input_bits(ctx_, address, quantity, bits) == quantity ? bits[0] : -errno;
    }

  private:
    modbus_t* ctx_;
    bool connected_ = false;
};

// A plain TCP connection for what no Modbus client would send.
int raw_connect(u16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the descriptor here, so -1 leaves the caller nothing to clean up; on
    // success the caller owns it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the server closes fd within limit_ms (its end reads as end of file or a reset).
bool closed_by_server(int fd, int limit_ms) {
    // poll wakes for data, end of file and errors alike, and the recv tells them apart. A waiting
    // byte counts as not closed and is consumed, so this fits only where no reply is due. A
    // connection still quiet at the limit also gives false.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, limit_ms) != 1) {
        return false;
    }
    char byte;
    return recv(fd, &byte, 1, 0) <= 0;
}

// One server, one simulator and one value store serve the whole suite, so what a test leaves
// behind is seen by the next. Tests that compare an exact pH set it first, and alarm time moves
// only through alarm_steps.
class MbserverLink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The root comes first because the directories, the RUNNING file and the simulator take
        // their paths from it. The simulator in turn has to be ready before the I/O modules are
        // initialised.
        root_ = new T_test_root;
        std::filesystem::create_directories(root_->path() + "/media/mmcp3/syscfg");
        std::ofstream(root_->path() + "/var/run/RUNNING").flush(); // a restart: no start delay
        sim_ = new T_iocsim_peer(root_->path());
        ASSERT_TRUE(sim_->ready());
        debug_init();
        Hmi_Num_init();
        ASSERT_EQ(Hmi_Enum_init(), e_err_ok);
        eventlog_set_save_pause_ms(0);
        eventlog_load();
        ASSERT_EQ(pio_init(), e_err_ok);
        stp_reset_slave();
        ASSERT_EQ(stp_init(), e_err_ok);
        ASSERT_EQ(iop_init(), e_err_ok);
        {
            // The alarm functions are called under the global lock throughout this suite. The
            // scope ends here so that the lock is not held while the server thread comes up.
            threading_guard hold;
            alarm_init();
        }
        unsetenv("CORVANTA_MODBUS_PORT"); // under a board root: any free port
        ASSERT_EQ(mbserver_init(), e_err_ok);
        ASSERT_EQ(mbserver_create_thread(), e_err_ok);
        // The server picks its port on its own thread; 0 means it has none yet, so no test may
        // connect before this wait is over.
        ASSERT_TRUE(wait_for([] { return mbserver_port() != 0; }, 5000));
        port_ = mbserver_port();
    }
    static void TearDownTestSuite() {
        // The simulator stops first, then pending saves are waited for, and only then does the
        // root go, so that no save finds its directory missing.
        delete sim_;
        eventlog_wait_saves();
        dataserver_wait_saves();
        delete root_;
    }

    // Runs the alarm logic n steps ahead without any real time passing. The lock is held across
    // all the steps, so other holders of it see only the state after the last one.
    static void alarm_steps(int n) {
        threading_guard hold;
        for (int k = 0; k < n; k++) {
            alarm_thread(ALARM_STEP_MS);
        }
    }
    // Input 0 reads TRUE while there is flow. The lock is taken afresh for each look and released
    // between looks; holding it through the wait would keep out the thread that updates the input.
    static bool flow_seen(bool flow) {
        return wait_for([&] {
            threading_guard hold;
            return iop_d_in_get_value(0) == (flow ? TRUE : FALSE);
        });
    }

    static T_test_root* root_;
    static T_iocsim_peer* sim_;
    static u16_t port_;
};
T_test_root* MbserverLink::root_ = nullptr;
T_iocsim_peer* MbserverLink::sim_ = nullptr;
u16_t MbserverLink::port_ = 0;

TEST_F(MbserverLink, EveryNumericItemReadsItsRawValueAndEveryOtherAddressTheException) {
    {
        threading_guard hold;
        ASSERT_EQ(dataserver_set_value(e_num_ph, 720), e_err_ok);
    }
    T_client client(port_);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.input_register(e_num_ph), 720) << "7.20 with its two decimals left off";

    int numbers = 0;
    // Lone addresses far from the item ranges; the loop below adds 1310 consecutive ones, 2990 to
    // 4299, so both edges of each range are crossed.
    std::vector<int> addresses = {0, 1, 1001, 2003, 5001, 8001, 15001, 32767};
    for (int address = 2990; address < 4300; address++) {
        addresses.push_back(address); // every numeric parameter and variable, and their neighbours
    }
    for (int address : addresses) {
        T_Hmi_item item{};
        s16_t value = 0;
        u16_t decimals = 0;
        bool numeric;
        {
            threading_guard hold;
            // A register address is the item id itself. An address counts as numeric only if the
            // item exists, has the numeric type and yields a value; failing any of these, the
            // server must answer with the exception. The lock is released again before the request
            // goes out.
            numeric = Hmi_Items_get_item(static_cast<T_Hmi_item_id>(address), &item) == e_err_ok &&
                      item.type == e_item_type_num &&
                      Hmi_Num_get_value(static_cast<T_Hmi_item_id>(address), &value, &decimals) == e_err_ok;
        }
        const int got = client.input_register(address);
        if (numeric) {
            numbers++;
            EXPECT_EQ(got, value) << address;
        } else {
            EXPECT_EQ(got, -EMBXILADD) << address;
        }
    }
    // Without this count the test would also pass if every lookup above failed and every address
    // gave the exception.
    EXPECT_GT(numbers, 800);
    // These two do not fit a signed 16-bit id: 40000 would wrap to -25536 and 65535 to -1. They
    // must be refused, not looked up as something else.
    EXPECT_EQ(client.input_register(40000), -EMBXILADD);
    EXPECT_EQ(client.input_register(65535), -EMBXILADD);
}

TEST_F(MbserverLink, NegativeValuesGoOutInTwosComplement) {
    // A redox potential below zero.
    T_client client(port_);
    ASSERT_TRUE(client.connected());
    s16_t stored = 0;
    s16_t before = 0;
    {
        threading_guard hold;
        // The old value is put back at the end because later tests share the store.
        ASSERT_EQ(dataserver_get_value(e_num_mv, &before), e_err_ok);
        ASSERT_EQ(dataserver_set_value(e_num_mv, -125), e_err_ok);
        dataserver_get_value(e_num_mv, &stored);
    }
    ASSERT_EQ(stored, -125);
    uint16_t raw = 0;
    // Read through ctx() to see the bits on the wire, since input_register would already have made
    // them signed. 65536 - 125 = 65411, which is 0xFF83.
    ASSERT_EQ(modbus_read_input_registers(client.ctx(), e_num_mv, 1, &raw), 1);
    EXPECT_EQ(raw, 0xFF83);
    threading_guard hold;
    dataserver_set_value(e_num_mv, before);
}

TEST_F(MbserverLink, EveryAlarmAddressReadsItsStateAndEveryOtherTheException) {
    T_client client(port_);
    ASSERT_TRUE(client.connected());
    int alarms = 0;
    std::vector<int> addresses = {0, 1, 1001, 3001, 4001, 5001, 15001, 32767};
    for (int address = 1990; address < 2300; address++) {
        addresses.push_back(address); // every message and its neighbours
    }
    for (int address : addresses) {
        // The expected table: the collective alarm at 2001, then 2002 to 2050 and 2177 to 2184.
        // Inside the two ranges an address still gives the exception when its message is not
        // valid, so expected starts as the exception and is replaced only by a real state.
        const bool in_table =
            address == 2001 || (address >= 2002 && address <= 2050) || (address >= 2177 && address <= 2184);
        int expected = -EMBXILADD;
        if (in_table) {
            threading_guard hold;
            boolean_t valid{};
            if (address == 2001) {
                expected = alarm_collective_alarm() ? 1 : 0;
            } else if (Hmi_Message_check_validity(0, static_cast<T_Hmi_item_id>(address), &valid) ==
                           e_err_ok &&
                       valid) {
                expected = alarm_isActive(static_cast<T_Hmi_item_id>(address)) ? 1 : 0;
            }
        }
        if (expected >= 0) {
            alarms++;
        }
        EXPECT_EQ(client.input_bit(address), expected) << address;
    }
    EXPECT_GT(alarms, 10);
    // The first of the two bits exists, so it is the quantity that is refused here.
    EXPECT_EQ(client.input_bit(e_msg_al_flow, 2), -EMBXILADD) << "one item per request";
    EXPECT_EQ(client.input_bit(2051), -EMBXILADD);
}

TEST_F(MbserverLink, FlowLossOnTheSimulatorShowsInTheFlowAlarmAndTheCollectiveAlarm) {
    T_client client(port_);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(flow_seen(true));
    alarm_steps(60);
    EXPECT_EQ(client.input_bit(e_msg_al_flow), 0);
    EXPECT_EQ(client.input_bit(e_msg_al_collective), 0);

    // The simulator's 1 arrives as FALSE at input 0, so 1 means no flow.
    ASSERT_EQ(sim_->command("digital 0 1").back(), "ok 1"); // the flow switch opens
    // The change has to arrive over the link before the alarm steps run; otherwise they would work
    // on the old input and the alarm would not rise.
    ASSERT_TRUE(flow_seen(false));
    alarm_steps(51);
    EXPECT_EQ(client.input_bit(e_msg_al_flow), 1);
    EXPECT_EQ(client.input_bit(e_msg_al_collective), 1);

    ASSERT_EQ(sim_->command("digital 0 0").back(), "ok 0");
    ASSERT_TRUE(flow_seen(true));
    alarm_steps(51);
    EXPECT_EQ(client.input_bit(e_msg_al_flow), 0);
    {
        // The flow alarm has cleared by itself with the flow. The collective alarm is checked only
        // after this acknowledgement and one further step, in which the alarm logic takes it in.
        threading_guard hold;
        alarm_setQuit(e_msg_al_flow);
    }
    alarm_steps(1);
    EXPECT_EQ(client.input_bit(e_msg_al_collective), 0);
}

TEST_F(MbserverLink, EveryOtherFunctionIsRefused) {
    T_client client(port_);
    ASSERT_TRUE(client.connected());
    uint16_t registers[2] = {1, 2};
    uint8_t bits[2] = {1, 1};
    struct {
        const char* name;
        // Wrapping the calls gives functions with different parameters one signature. The arrays
        // hold two elements because the multiple writes send two.
        std::function<int()> call;
    } const cases[] = {
        {"1 read coils", [&] { return modbus_read_bits(client.ctx(), 0, 1, bits); }},
        {"3 read holding registers", [&] { return modbus_read_registers(client.ctx(), 4001, 1, registers); }},
        {"5 write coil", [&] { return modbus_write_bit(client.ctx(), 0, 1); }},
        {"6 write register", [&] { return modbus_write_register(client.ctx(), 3001, 5); }},
        {"15 write coils", [&] { return modbus_write_bits(client.ctx(), 0, 2, bits); }},
        {"16 write registers", [&] { return modbus_write_registers(client.ctx(), 3001, 2, registers); }},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that an EMBXILFUN left by the previous one cannot make this
        // one pass.
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.name;
        EXPECT_EQ(errno, EMBXILFUN) << c.name;
    }
    {
        threading_guard hold;
        // A fresh value shows that the next answer is a new reading, on the same connection that
        // has just been refused six times.
        dataserver_set_value(e_num_ph, 705);
    }
    EXPECT_EQ(client.input_register(e_num_ph), 705) << "the connection goes on";
}

TEST_F(MbserverLink, TwentyClientsAtOnceAreAllAnswered) {
    {
        threading_guard hold;
        ASSERT_EQ(dataserver_set_value(e_num_ph, 715), e_err_ok);
    }
    std::atomic<int> right{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < 20; k++) {
        // Each thread has its own connection and context. Its result is added up as 1 or 0: ok
        // stays 1 only if the connection and all 50 reads succeed, and the first wrong read ends
        // the loop.
        clients.emplace_back([&] {
            T_client client(port_);
            int ok = client.connected() ? 1 : 0;
            for (int i = 0; i < 50 && ok; i++) {
                ok = client.input_register(e_num_ph) == 715;
            }
            right += ok;
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(right, 20);
}

TEST_F(MbserverLink, SilentHalfAndGarbageClientsStopNoOneElse) {
    const int silent = raw_connect(port_);
    ASSERT_GE(silent, 0);
    const int half = raw_connect(port_);
    ASSERT_GE(half, 0);
    // Five of the seven header bytes: the transaction and protocol ids are complete, the length
    // field is cut in the middle.
    const u8_t start[] = {0x00, 0x01, 0x00, 0x00, 0x00}; // the header of a request, never finished
    ASSERT_EQ(send(half, start, sizeof(start), 0), static_cast<ssize_t>(sizeof(start)));

    T_client client(port_);
    ASSERT_TRUE(client.connected());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_NE(client.input_register(e_num_ph), -EMBXILADD);
    // An unanswered read would take the client's 3 s timeout, so this limit shows that the two
    // hanging connections do not hold up the server.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    {
        // Nothing of the server waits with the global lock held.
        threading_guard hold;
    }
    // Twice the server's own limit leaves room for scheduling. The silent connection is older
    // still and must outlive this, as it has not begun a request.
    EXPECT_TRUE(closed_by_server(half, 2 * c_mbserver_receive_timeout_ms)) << "half a request for too long";
    EXPECT_FALSE(closed_by_server(silent, 100)) << "a silent client waits for its idle time";

    struct {
        const char* name;
        std::vector<u8_t> bytes;
        // True where the server must drop the connection, false where it must answer with an
        // exception and keep it. In the frames, bytes 4 and 5 are the length of what follows, byte
        // 6 the unit and byte 7 the function; a wrong body within a consistent length is answered.
        bool closed;
    } const frames[] = {
        {"protocol id 1", {0, 1, 0, 1, 0, 6, 1, 4, 0x0F, 0xA1, 0, 1}, true},
        {"length field 0", {0, 1, 0, 0, 0, 0}, true},
        {"length field 300", {0, 1, 0, 0, 0x01, 0x2C}, true},
        {"function only", {0, 1, 0, 0, 0, 2, 1, 4}, false},
        {"read with a short body", {0, 1, 0, 0, 0, 4, 1, 4, 0x0F, 0xA1}, false},
        {"read with a long body", {0, 1, 0, 0, 0, 8, 1, 4, 0x0F, 0xA1, 0, 1, 9, 9}, false},
        {"unknown function", {0, 1, 0, 0, 0, 3, 1, 0x7F, 0}, false},
        {"an exception's function code", {0, 1, 0, 0, 0, 6, 1, 0x84, 0x0F, 0xA1, 0, 1}, true},
    };
    for (const auto& f : frames) {
        const int fd = raw_connect(port_);
        ASSERT_GE(fd, 0) << f.name;
        ASSERT_EQ(send(fd, f.bytes.data(), f.bytes.size(), 0), static_cast<ssize_t>(f.bytes.size()))
            << f.name;
        if (f.closed) {
            EXPECT_TRUE(closed_by_server(fd, 1000)) << f.name;
        } else {
            u8_t reply[16] = {};
            pollfd p{fd, POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 1000), 1) << f.name;
            // Seven header bytes, the function code with its top bit set and one exception code
            // make 9. Function 4 comes back as 0x84, 0x7F as 0xFF.
            ASSERT_EQ(recv(fd, reply, sizeof(reply), 0), 9) << f.name;
            EXPECT_EQ(reply[7], f.bytes[7] | 0x80) << f.name;
        }
        close(fd);
        EXPECT_NE(client.input_register(e_num_ph), -EMBXILADD) << f.name;
    }
    close(silent);
}

TEST_F(MbserverLink, ConnectionsAboveTheCapAreClosedAndASlotFreesAgain) {
    std::vector<int> held;
    for (int k = 0; k < c_mbserver_max_clients; k++) {
        held.push_back(raw_connect(port_));
        ASSERT_GE(held.back(), 0);
    }
    // Each accepted connection is answered, so all are in the server's set.
    const u8_t request[] = {0, 7, 0, 0, 0, 6, 1, 4, 0x0F, 0xA1, 0, 1};
    for (int fd : held) {
        ASSERT_EQ(send(fd, request, sizeof(request), 0), static_cast<ssize_t>(sizeof(request)));
        u8_t reply[16];
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        // An answer with one register: seven header bytes, the function, the byte count and two
        // data bytes.
        ASSERT_EQ(recv(fd, reply, sizeof(reply), 0), 11);
    }
    // The connect itself succeeds, since the kernel completes it before the server decides; the
    // refusal shows only as the close that follows.
    const int over = raw_connect(port_);
    ASSERT_GE(over, 0);
    EXPECT_TRUE(closed_by_server(over, 2000));
    close(over);

    close(held.back());
    held.pop_back();
    {
        threading_guard hold;
        dataserver_set_value(e_num_ph, 701);
    }
    // The server needs a moment to notice the closed connection, so new clients are tried until
    // one gets 701. Each try closes its client at the end of the lambda and so holds no slot.
    EXPECT_TRUE(wait_for(
        [&] {
            T_client client(port_);
            return client.connected() && client.input_register(e_num_ph) == 701;
        },
        3000))
        << "the freed slot takes a new client";
    for (int fd : held) {
        close(fd);
    }
}

TEST_F(MbserverLink, AClientThatNeverReadsItsAnswersIsDroppedAndTheLockStaysFree) {
    const int flood = raw_connect(port_);
    ASSERT_GE(flood, 0);
    // A small receive buffer fills quickly with unread answers, so the server's sending side backs
    // up sooner.
    int size = 4096;
    setsockopt(flood, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    std::atomic<bool> stop{false};
    std::atomic<bool> dropped{false};
    std::thread sender([&] {
        const u8_t request[] = {0, 7, 0, 0, 0, 6, 1, 4, 0x0F, 0xA1, 0, 1};
        std::vector<u8_t> burst;
        for (int k = 0; k < 256; k++) {
            burst.insert(burst.end(), request, request + sizeof(request));
        }
        while (!stop) {
            // MSG_DONTWAIT turns a full send buffer into EAGAIN, which is simply retried, so the
            // loop keeps looking at stop. MSG_NOSIGNAL turns a write to a closed connection into
            // an error instead of a signal that would end the test program.
            if (send(flood, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
                dropped = true; // the server has closed it
                break;
            }
        }
    });
    T_client client(port_);
    ASSERT_TRUE(client.connected());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int answered = 0;
    // For two seconds the lock must be obtainable within 200 ms while a normal client goes on
    // asking. More than 100 answers in that time means under 20 ms per round on average.
    while (std::chrono::steady_clock::now() < end) {
        const auto before = std::chrono::steady_clock::now();
        { threading_guard hold; }
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
        answered += client.input_register(e_num_ph) != -EMBXILADD ? 1 : 0;
    }
    EXPECT_TRUE(wait_for([&] { return dropped.load(); }, 10000)) << "its answers could not go out";
    // Set only after the wait, because the flood has to go on until the server drops it. The join
    // comes before the close so that the sender cannot write to a descriptor number already given
    // to something else.
    stop = true;
    sender.join();
    close(flood);
    EXPECT_GT(answered, 100);
}

} // namespace
