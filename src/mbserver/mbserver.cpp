// Modbus TCP server. libmodbus builds the replies and exception replies; the connection
// loop here reads the frames itself from non-blocking sockets, so that a client that sends
// a request byte by byte, never reads its answers or sends nothing at all holds neither the
// server thread nor, beyond its time limits, a connection slot. poll() instead of select()
// keeps a descriptor number above FD_SETSIZE from corrupting memory.
#include "mbserver_if.h"

#include <fcntl.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Board_path_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_system_if.h"
#include "alarm_if.h"
#include "threading_if.h"

namespace {

// One open connection and the part of its next request read so far.
struct T_mbserver_conn {
    int fd;
    int have;
    u32_t first_byte_ms; // when the first byte of the request in req arrived
    u32_t last_ms;       // when the last request was answered, or the connection accepted
    u8_t req[c_mbserver_frame_max];
};

// The answer of one request; the mapping's tables point here while the reply is built.
union T_mbserver_answer {
    u8_t bits[100];
    u16_t registers[50];
};

modbus_t* mbserver_ctx = nullptr;
const u8_t mbserver_slave = 1;
modbus_mapping_t* mbserver_map = nullptr;
T_mbserver_answer mbserver_answer;
u16_t mbserver_configured_port = c_mbserver_port;
std::atomic<u16_t> mbserver_listen_port{0};
std::atomic<bool> mbserver_run{false};

constexpr int c_header_length = 7;   // MBAP header: transaction, protocol, length, unit
constexpr int c_read_pdu_length = 5; // function, address, quantity
constexpr int c_poll_wait_ms = 86400 * 1000;

u32_t now_ms() {
    using namespace std::chrono;
    return static_cast<u32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The port of "CORVANTA_MODBUS_PORT"; without it the board's, or under a board root any
// free one, so that a simulated board never takes the host's port 502. false for a text
// that is no port.
bool mbserver_read_port_setting(u16_t* p_port) {
    const c8_t* text = std::getenv("CORVANTA_MODBUS_PORT");
    if (text == nullptr || *text == '\0') {
        *p_port = board_root().empty() ? c_mbserver_port : 0;
        return true;
    }
    c8_t* end = nullptr;
    errno = 0;
    const unsigned long port = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || port > 65535 || text[0] < '0' || text[0] > '9') {
        return false;
    }
    *p_port = static_cast<u16_t>(port);
    return true;
}

void mbserver_log_fionbio_error(int error) {
    switch (error) {
    case EBADF:
        log_error_("fd is not a valid file descriptor.\t\n (%s)\n", __func__);
        break;
    case EFAULT:
        log_error_(" argp references an inaccessible memory area\n (%s)\n", __func__);
        break;
    case EINVAL:
        log_error_("request or argp is not valid.\n (%s)\n", __func__);
        break;
    case ENOTTY:
        log_error_(" fd is not associated with a character special device.\n (%s)\n", __func__);
        log_error_("The specified request does not apply to the kind of object\tthat the file descriptor fd "
                   "references.\n (%s)\n",
                   __func__);
        break;
    default:
        break;
    }
    log_error_("mbserver: ioctl(FIONBIO) failed (%s)\n", __func__);
}

// Ends whatever still holds the port (an earlier instance of the program) before listening.
void mbserver_free_port() {
    if (mbserver_configured_port == 0) {
        return; // any free port: nothing can hold it
    }
    const std::string command =
        system_quote_path("/usr/bin/fuser") + "  -k " + std::to_string(mbserver_configured_port) + "/tcp";
    const s16_t status = system_run_command(command.c_str());
    if (status == e_err_not_run) {
        const int error = errno;
        log_error_(
            "ERROR: system_run_command( \"/usr/bin/fuser  -k %u/tcp\" returned %d | errno=%d (%s) (%s)\n",
            mbserver_configured_port, status, error, strerror(error), __func__);
    }
}

void mbserver_close(T_mbserver_conn& conn) {
    modbus_set_socket(mbserver_ctx, conn.fd);
    modbus_close(mbserver_ctx);
    conn.fd = -1;
}

// Reads what the connection has sent, up to the end of one request, and answers it when it
// is whole. false when the connection is to be closed (peer gone, framing lost, reply failed).
bool mbserver_serve(T_mbserver_conn& conn, u32_t now) {
    for (;;) {
        const int whole = mbserver_frame_length(conn.req, conn.have);
        if (whole < 0) {
            log_debug_("mbserver: not a Modbus TCP frame, connection closed (%s)\n", __func__);
            return false;
        }
        if (whole > 0) {
            const int rc = mbserver_req_handler(conn.fd, conn.req, whole);
            conn.have = 0;
            conn.last_ms = now;
            // A reply that could not go out whole leaves the stream broken: close it.
            return rc > 0;
        }
        // Only the bytes of this request: a next one waits in the socket for the next round.
        const int want = conn.have < 6 ? 6 - conn.have : 6 + ((conn.req[4] << 8) | conn.req[5]) - conn.have;
        const ssize_t got = recv(conn.fd, conn.req + conn.have, static_cast<size_t>(want), 0);
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return true;
            }
            log_debug_("mbserver: modbus_receive: %s (%s)\n", strerror(errno), __func__);
            return false;
        }
        if (conn.have == 0) {
            conn.first_byte_ms = now;
        }
        conn.have += static_cast<int>(got);
    }
}

// Accepts one connection; false when accepting has failed for good.
bool mbserver_accept(int* p_listen, std::vector<T_mbserver_conn>& conns, u32_t now) {
    const int fd = modbus_tcp_accept(mbserver_ctx, p_listen);
    if (fd < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED ||
            error == EPROTO) {
            return true;
        }
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            // Out of descriptors or memory for now: keep listening, but do not spin on it.
            log_warning_("mbserver: accept: %s (%s)\n", strerror(error), __func__);
            usleep(100 * 1000);
            return true;
        }
        log_error_("mbserver: accept: %s (%s)\n", modbus_strerror(error), __func__);
        return false;
    }
    if (static_cast<int>(conns.size()) >= c_mbserver_max_clients) {
        log_debug_("mbserver: %d connections open, one more refused (%s)\n", c_mbserver_max_clients,
                   __func__);
        close(fd);
        return true;
    }
    // A client that reads its answers never has more than one waiting; a small send buffer
    // finds the one that does not read them soon, and bounds what it costs.
    const int send_buffer = 8192;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof(send_buffer));
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(fd);
        return true;
    }
    T_mbserver_conn conn{};
    conn.fd = fd;
    conn.last_ms = now;
    conns.push_back(conn);
    return true;
}

// How long poll may wait: until the nearest time limit of a connection.
int mbserver_wait_ms(const std::vector<T_mbserver_conn>& conns, u32_t now) {
    int wait = c_poll_wait_ms;
    for (const T_mbserver_conn& conn : conns) {
        const u32_t since = conn.have > 0 ? conn.first_byte_ms : conn.last_ms;
        const u32_t limit = conn.have > 0 ? c_mbserver_receive_timeout_ms : c_mbserver_idle_timeout_ms;
        const u32_t passed = now - since;
        const int left = passed >= limit ? 0 : static_cast<int>(limit - passed);
        wait = left < wait ? left : wait;
    }
    return wait;
}

bool mbserver_timed_out(const T_mbserver_conn& conn, u32_t now) {
    if (conn.have > 0) {
        return now - conn.first_byte_ms >= c_mbserver_receive_timeout_ms;
    }
    return now - conn.last_ms >= c_mbserver_idle_timeout_ms;
}

void* mbserver_thread(void*) {
    pthread_setname_np(pthread_self(), "mbserver");
    modbus_set_slave(mbserver_ctx, mbserver_slave);
    mbserver_free_port();

    int listen_fd = modbus_tcp_listen(mbserver_ctx, 10);
    if (listen_fd < 0) {
        log_error_("mbserver: connection failed: %s\n (%s)\n", modbus_strerror(errno), __func__);
        return nullptr;
    }
    int on = 1;
    if (ioctl(listen_fd, FIONBIO, &on) < 0) {
        mbserver_log_fionbio_error(errno);
        close(listen_fd);
        return nullptr;
    }
    sockaddr_storage address{};
    socklen_t address_length = sizeof(address);
    if (getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &address_length) == 0 &&
        address.ss_family == AF_INET) {
        mbserver_listen_port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }

    std::vector<T_mbserver_conn> conns;
    conns.reserve(c_mbserver_max_clients);
    std::vector<pollfd> fds;
    fds.reserve(c_mbserver_max_clients + 1);
    for (;;) {
        fds.clear();
        fds.push_back({listen_fd, POLLIN, 0});
        for (const T_mbserver_conn& conn : conns) {
            fds.push_back({conn.fd, POLLIN, 0});
        }
        const int ready = poll(fds.data(), fds.size(), mbserver_wait_ms(conns, now_ms()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            log_error_("mbserver: select() failed. (%s)\n", __func__);
            break;
        }
        const u32_t now = now_ms();
        // Connections first, in the order of the poll set; a new one joins after them.
        for (size_t i = 0; i < conns.size(); i++) {
            T_mbserver_conn& conn = conns[i];
            const short events = fds[i + 1].revents;
            bool keep = true;
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                keep = mbserver_serve(conn, now);
            }
            if (keep && mbserver_timed_out(conn, now)) {
                log_debug_("mbserver: connection silent too long, closed (%s)\n", __func__);
                keep = false;
            }
            if (!keep) {
                mbserver_close(conn);
            }
        }
        std::erase_if(conns, [](const T_mbserver_conn& conn) { return conn.fd < 0; });
        if ((fds[0].revents & POLLIN) && !mbserver_accept(&listen_fd, conns, now)) {
            break;
        }
        if (listen_fd < 0) {
            log_error_("mbserver: listening socket lost (%s)\n", __func__);
            break;
        }
    }
    for (T_mbserver_conn& conn : conns) {
        mbserver_close(conn);
    }
    if (listen_fd >= 0) {
        close(listen_fd);
    }
    mbserver_listen_port = 0;
    return nullptr;
}

} // namespace

int mbserver_frame_length(const u8_t* buf, int have) {
    if (have >= 4 && (buf[2] != 0 || buf[3] != 0)) {
        return -1;
    }
    if (have < 6) {
        return 0;
    }
    const int length = (buf[4] << 8) | buf[5];
    if (length < 2 || length > c_mbserver_frame_max - 6) {
        return -1;
    }
    return have >= 6 + length ? 6 + length : 0;
}

int mbserver_read_inputs(T_Hmi_item_id iid, u8_t* buf, int len) {
    T_Hmi_item item;
    const bool in_table =
        iid == e_msg_al_collective || (iid >= 2002 && iid <= 2050) || (iid >= 2177 && iid <= 2184);
    if (!in_table || len != 1 || Hmi_Items_get_item(iid, &item) != e_err_ok ||
        item.type != e_item_type_message) {
        return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
    if (iid == e_msg_al_collective) {
        buf[0] = alarm_collective_alarm() ? 1 : 0;
        return 0;
    }
    boolean_t valid{}; // modbus.h makes FALSE a plain 0
    if (Hmi_Message_check_validity(0, iid, &valid) != e_err_ok || !valid) {
        return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
    buf[0] = alarm_isActive(iid) ? 1 : 0;
    return 0;
}

int mbserver_read_register(T_Hmi_item_id iid, u16_t* buf, int len) {
    T_Hmi_item item;
    if (len != 1 || Hmi_Items_get_item(iid, &item) != e_err_ok || item.type != e_item_type_num) {
        return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
    s16_t value = 0;
    u16_t decimals = 0;
    if (Hmi_Num_get_value(iid, &value, &decimals) != e_err_ok) {
        return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
    buf[0] = static_cast<u16_t>(value); // two's complement on the wire
    return 0;
}

int mbserver_req_handler(int fd, u8_t* req, int length) {
    modbus_set_socket(mbserver_ctx, fd);
    const int h = c_header_length;
    const u8_t function = req[h];
    if (function & 0x80) {
        // An exception code, never a request: no answer can name it.
        log_debug_("mbserver: function %u is no request (%s)\n", function, __func__);
        return 0;
    }
    int code = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
    if (function == MODBUS_FC_READ_DISCRETE_INPUTS || function == MODBUS_FC_READ_INPUT_REGISTERS) {
        code = MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
        if (length == h + c_read_pdu_length) {
            const int address = (req[h + 1] << 8) | req[h + 2];
            const int quantity = (req[h + 3] << 8) | req[h + 4];
            // The reply copies from the start of the answer buffer.
            req[h + 1] = 0;
            req[h + 2] = 0;
            std::memset(&mbserver_answer, 0, sizeof(mbserver_answer));
            if (address <= 0x7FFF) {
                threading_guard hold;
                const auto iid = static_cast<T_Hmi_item_id>(address);
                code = function == MODBUS_FC_READ_DISCRETE_INPUTS
                           ? mbserver_read_inputs(iid, mbserver_answer.bits, quantity)
                           : mbserver_read_register(iid, mbserver_answer.registers, quantity);
            }
        }
    }
    if (code == 0) {
        // The mapping's tables point at the answer only while the reply is built, so that
        // modbus_mapping_free would free the mapping's own tables.
        u8_t* const bits = mbserver_map->tab_input_bits;
        u16_t* const registers = mbserver_map->tab_input_registers;
        if (function == MODBUS_FC_READ_DISCRETE_INPUTS) {
            mbserver_map->tab_input_bits = mbserver_answer.bits;
        } else {
            mbserver_map->tab_input_registers = mbserver_answer.registers;
        }
        const int rc = modbus_reply(mbserver_ctx, req, length, mbserver_map);
        mbserver_map->tab_input_bits = bits;
        mbserver_map->tab_input_registers = registers;
        if (rc < 0) {
            log_debug_("mbserver: modbus_reply: %s (%s)\n", modbus_strerror(errno), __func__);
            return -1;
        }
        return 1;
    }
    const int rc = modbus_reply_exception(mbserver_ctx, req, static_cast<unsigned>(code));
    log_debug_("mbserver: modbus_reply_exception (%s)\n", __func__);
    return rc;
}

err_code_t mbserver_init() {
    if (!mbserver_read_port_setting(&mbserver_configured_port)) {
        log_error_("mbserver: CORVANTA_MODBUS_PORT is not a port (%s)\n", __func__);
        return e_err_failure;
    }
    mbserver_ctx = modbus_new_tcp("0.0.0.0", mbserver_configured_port);
    if (mbserver_ctx == nullptr) {
        log_error_("mbserver: unable to allocate libmodbus context (%s)\n", __func__);
        return e_err_failure;
    }
    mbserver_map = modbus_mapping_new(1, 1, 100, 100);
    if (mbserver_map == nullptr) {
        log_error_("mbserver: failed to allocate the mapping: %s (%s)\n", modbus_strerror(errno), __func__);
        modbus_free(mbserver_ctx);
        mbserver_ctx = nullptr;
        return 6;
    }
    return e_err_ok;
}

err_code_t mbserver_create_thread() {
    if (mbserver_ctx == nullptr || mbserver_map == nullptr) {
        return e_err_failure;
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, mbserver_thread, nullptr);
    if (rc != 0) {
        log_error_("mbserver: pthread_create failed (%s)\n", __func__);
        return e_err_failure;
    }
    pthread_detach(thread);
    mbserver_run = true;
    return e_err_ok;
}

u16_t mbserver_port() {
    return mbserver_listen_port;
}
