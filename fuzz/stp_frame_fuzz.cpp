// Fuzz target for the frame codec: arbitrary line bytes must never read or write outside
// the frame buffers, and every frame that passes the checks must be one the encoder makes.
// The same bytes, taken as a payload, must survive encoding and receiving unchanged, and
// a flipped payload bit must fail the CRC, which must agree with a bit-by-bit reference.
// Taken as a script of puts and takes, they must leave the transmit ring in the order and
// fill of a plain queue.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "stp_frame_if.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

// The CRC as its definition reads: the register shifts in every message bit and then 16
// zero bits, and takes the polynomial whenever a one falls out.
static u16_t reference_crc(const uint8_t* data, size_t size) {
    u16_t reg = 0xFFFF;
    auto shift = [&reg](unsigned bit) {
        const bool out = (reg & 0x8000) != 0;
        reg = static_cast<u16_t>((reg << 1) | bit);
        if (out) {
            reg ^= 0x1021;
        }
    };
    for (size_t i = 0; i < size; i++) {
        for (int b = 7; b >= 0; b--) {
            shift((data[i] >> b) & 1u);
        }
    }
    for (int b = 0; b < 16; b++) {
        shift(0);
    }
    return reg;
}

static void check_crc(const uint8_t* data, size_t size) {
    const u16_t crc = stp_crc({data, size});
    require(crc == reference_crc(data, size));
    if (size <= 0x7FFF) {
        require(crc_16(data, static_cast<s16_t>(size)) == crc);
    }
    const size_t n =
        size < static_cast<size_t>(STP_MAX_PAYLOAD) ? size : static_cast<size_t>(STP_MAX_PAYLOAD);
    u8_t frame[STP_MAX_UNSTUFFED];
    const int length = stp_frame_encode(1, {data, n}, frame);
    if (length > 0 && n > 0) {
        const size_t bit = data[0] % (8 * n);
        frame[8 + bit / 8] ^= static_cast<u8_t>(1u << (bit % 8));
        T_stp_frame f;
        require(!stp_frame_check({frame, static_cast<size_t>(length)}, &f));
    }
}

// Each byte is one step: odd takes a record, even puts a frame whose payload length and
// client come from the byte.
static void check_ring(const uint8_t* data, size_t size) {
    T_stp_ring ring;
    stp_ring_reset(&ring);
    std::deque<std::vector<u8_t>> queue;
    int used = 0;
    for (size_t i = 0; i < size; i++) {
        const u8_t step = data[i];
        if (step & 1) {
            u8_t out[STP_FRAME_BUF_SIZE];
            const int length = stp_ring_take(&ring, out);
            if (queue.empty()) {
                require(length == 0 && stp_ring_empty(&ring));
                continue;
            }
            require(length == static_cast<int>(queue.front().size()));
            require(std::memcmp(out, queue.front().data(), queue.front().size()) == 0);
            used -= length + 2;
            queue.pop_front();
        } else {
            const size_t n = (step >> 1) % 48;
            u8_t stuffed[STP_FRAME_BUF_SIZE];
            const size_t from = i + 1 < size ? i + 1 : 0;
            std::vector<u8_t> payload(n);
            for (size_t k = 0; k < n; k++) {
                payload[k] = data[(from + k) % size];
            }
            const int length = stp_frame_encode_stuffed(static_cast<u8_t>((step >> 6) % STP_NO_OF_CLIENTS),
                                                        payload, stuffed);
            if (length < 0) {
                continue;
            }
            const bool fits = length + 2 <= STP_TX_RING_SIZE - 1 - used;
            const err_code_t rc = stp_ring_put(&ring, {stuffed, static_cast<size_t>(length)});
            require((rc == e_err_ok) == fits);
            if (fits) {
                queue.emplace_back(stuffed, stuffed + length);
                used += length + 2;
            }
        }
        require(stp_ring_used(&ring) == used);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_crc(data, size);
    check_ring(data, size);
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
