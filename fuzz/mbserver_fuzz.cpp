// Fuzz target for the Modbus server's request handling: the bytes are a client's stream,
// cut into frames as the connection loop cuts them and answered on one end of a socket
// pair. No frame may read or write outside its buffer, and every answer must be a whole
// reply or exception of the request's transaction and function.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "mbserver_if.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

static int s_server = -1;
static int s_client = -1;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(mbserver_init() == e_err_ok);
    int pair[2];
    require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) == 0);
    s_server = pair[0];
    s_client = pair[1];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    u8_t req[c_mbserver_frame_max];
    while (at < size) {
        // Header first, then the rest of the frame, as the loop reads them.
        int have = 0;
        int whole = 0;
        while (at < size && whole == 0) {
            const int want = have < 6 ? 6 - have : 6 + ((req[4] << 8) | req[5]) - have;
            require(want > 0 && have + want <= c_mbserver_frame_max);
            const int take = static_cast<int>(size - at) < want ? static_cast<int>(size - at) : want;
            std::memcpy(req + have, data + at, static_cast<size_t>(take));
            have += take;
            at += static_cast<size_t>(take);
            whole = mbserver_frame_length(req, have);
        }
        if (whole <= 0) {
            return 0; // framing lost (the connection would close) or the stream ended
        }
        require(whole == have && whole >= 8);
        const u8_t tid0 = req[0], tid1 = req[1], function = req[7];
        const int rc = mbserver_req_handler(s_server, req, whole);
        u8_t reply[300];
        if (function & 0x80) {
            require(rc == 0 && recv(s_client, reply, sizeof(reply), 0) < 0);
            return 0; // the connection would close
        }
        const ssize_t got = recv(s_client, reply, sizeof(reply), 0);
        require(rc > 0 && got >= 9 && (rc == 1 || got == rc));
        require(reply[0] == tid0 && reply[1] == tid1 && reply[2] == 0 && reply[3] == 0);
        require(((reply[4] << 8) | reply[5]) == got - 6);
        if (reply[7] & 0x80) {
            require(got == 9 && reply[7] == (function | 0x80) && (reply[8] == 1 || reply[8] == 2));
        } else {
            require(function == 2 || function == 4);
            require(got == (function == 2 ? 10 : 11) && reply[7] == function && reply[8] == got - 9);
        }
    }
    return 0;
}
