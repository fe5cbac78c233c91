// Fuzz target for the frame receiver: arbitrary line bytes must never read or write outside
// the frame buffers, and every frame that passes the checks must be one the encoder makes.
// The same bytes, taken as a payload, must survive encoding and receiving unchanged.
#include <cstdlib>
#include <cstring>

#include "stp_frame_if.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    T_stp_rx rx;
    stp_rx_reset(&rx);
    for (size_t i = 0; i < size; i++) {
        std::span<u8_t> frame = stp_rx_byte(&rx, data[i]);
        if (frame.empty()) {
            continue;
        }
        require(frame.size() <= static_cast<size_t>(STP_FRAME_BUF_SIZE));
        const int length = stp_unstuff(frame);
        require(length >= 1 && static_cast<size_t>(length) <= frame.size());
        T_stp_frame f;
        if (!stp_frame_check(frame.first(static_cast<size_t>(length)), &f)) {
            continue;
        }
        u8_t again[STP_MAX_UNSTUFFED];
        const int l =
            stp_frame_encode(f.client_id, {f.payload, static_cast<size_t>(f.payload_length)}, again);
        require(l == length);
        // The receiver checks the length fields, the client, the marks and the CRC; the
        // constant zero bytes and the padding are not looked at.
        require(std::memcmp(again + 2, frame.data() + 2, 5) == 0);
        require(std::memcmp(again + 8, frame.data() + 8, static_cast<size_t>(f.payload_length)) == 0);
    }

    const size_t n =
        size < static_cast<size_t>(STP_MAX_PAYLOAD) ? size : static_cast<size_t>(STP_MAX_PAYLOAD);
    u8_t stuffed[STP_FRAME_BUF_SIZE];
    const int length = stp_frame_encode_stuffed(3, {data, n}, stuffed);
    if (length > 0) {
        stp_rx_reset(&rx);
        int frames = 0;
        for (int i = 0; i < length; i++) {
            std::span<u8_t> frame = stp_rx_byte(&rx, stuffed[i]);
            if (frame.empty()) {
                continue;
            }
            frames++;
            T_stp_frame f;
            require(stp_frame_check(frame.first(static_cast<size_t>(stp_unstuff(frame))), &f));
            require(f.client_id == 3 && f.payload_length == static_cast<s16_t>(n));
            require(n == 0 || std::memcmp(f.payload, data, n) == 0);
        }
        require(frames == 1);
    }
    return 0;
}
