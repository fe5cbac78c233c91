/*
 * Builds checksummed, byte-stuffed frames from payloads, queues them in a ring and turns received
 * bytes back into checked frames. On the way out a payload is padded to an even length, framed,
 * given its CRC and stuffed, then stored as one ring record. On the way in, bytes are gathered up
 * to an end byte, unstuffed in place and only then checked. All changing state sits in the
 * caller's structures and nothing here locks, so threads sharing a ring must take turns.
 */
#include "stp_frame_if.h"

#include <array>
#include <cstring>

// Entry i is what a register holding i in its top byte becomes after eight shifts. For i = 1,
// 0x0100 reaches 0x8000 after seven shifts and the eighth folds in the polynomial, giving 0x1021.
static constexpr std::array<u16_t, 256> stp_crc_table = [] {
    std::array<u16_t, 256> table{};
    for (unsigned i = 0; i < 256; i++) {
        u16_t reg = static_cast<u16_t>(i << 8);
        for (int bit = 0; bit < 8; bit++) {
            reg = static_cast<u16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
        }
        table[i] = reg;
    }
    return table;
}();
static_assert(stp_crc_table[1] == 0x1021 && stp_crc_table[255] == 0x1EF0);

// The new byte enters at the bottom of the register while the old top byte leaves through the
// table.
static u16_t stp_crc_round(u16_t reg, u8_t byte) {
    return static_cast<u16_t>(stp_crc_table[reg >> 8] ^ static_cast<u16_t>((reg << 8) | byte));
}

u16_t stp_crc(std::span<const u8_t> data) {
    u16_t reg = 0xFFFF;
    for (u8_t byte : data) {
        reg = stp_crc_round(reg, byte);
    }
    // The last two data bytes are still in the register, so two zero bytes push them through. Both
    // ends of the link must do this or the sums differ.
    reg = stp_crc_round(reg, 0);
    return stp_crc_round(reg, 0);
}

// Null or a length of zero or less gives the sum of no bytes: 0xFFFF becomes 0xE1F0, then 0x1D0F.
// The test also keeps a negative length from turning into a huge size_t.
u16_t crc_16(const u8_t* data, s16_t length) {
    if (data == nullptr || length <= 0) {
        return stp_crc({});
    }
    return stp_crc({data, static_cast<size_t>(length)});
}

// Low byte first: 0x1021 is stored as 0x21, 0x10. stp_get16 reads the same order.
static void stp_put16(u8_t* p, unsigned value) {
    p[0] = static_cast<u8_t>(value & 0xFF);
    p[1] = static_cast<u8_t>((value >> 8) & 0xFF);
}

static unsigned stp_get16(const u8_t* p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// Layout: start byte, a zero, total length (2 bytes), true payload length (2), client, a zero,
// padded payload from offset 8, CRC, and the end byte last. Returns the length, or -1 if the
// payload or the buffer does not fit.
int stp_frame_encode(u8_t client, std::span<const u8_t> payload, std::span<u8_t> out) {
    if (payload.size() > static_cast<size_t>(STP_MAX_PAYLOAD)) {
        return -1;
    }
    const unsigned n = static_cast<unsigned>(payload.size());
    // Rounds up to even: 5 becomes 6, 4 stays 4.
    const unsigned n_even = (n + 1) & ~1u;
    const unsigned length = n_even + STP_FRAME_OVERHEAD;
    if (out.size() < length) {
        return -1;
    }
    u8_t* f = out.data();
    // Clears the unused header bytes, the pad byte and the CRC field, all of which the sum covers.
    std::memset(f, 0, length);
    f[0] = STP_START;
    stp_put16(f + 2, length);
    stp_put16(f + 4, n);
    f[6] = client;
    if (n > 0) {
        std::memcpy(f + 8, payload.data(), n);
    }
    f[length - 1] = STP_END;
    stp_put16(f + 8 + n_even, stp_crc({f, length})); // CRC bytes were 0 while computing
    return static_cast<int>(length);
}

// Only the first and last byte go out raw. Inside, a start byte becomes STP_ESC_START 1 and a
// literal STP_ESC_START becomes STP_ESC_START 0; the end byte and its escape work alike. On -1 the
// output may be partly written.
int stp_stuff(std::span<const u8_t> frame, std::span<u8_t> out) {
    const size_t length = frame.size();
    if (length < 2 || out.size() < length) {
        return -1;
    }
    size_t w = 0;
    out[w++] = frame[0];
    for (size_t i = 1; i + 1 < length; i++) {
        const u8_t c = frame[i];
        u8_t esc = 0;
        u8_t second = 0;
        switch (c) {
        case STP_START:
            esc = STP_ESC_START;
            second = 1;
            break;
        case STP_ESC_START:
            esc = STP_ESC_START;
            second = 0;
            break;
        case STP_END:
            esc = STP_ESC_END;
            second = 1;
            break;
        case STP_ESC_END:
            esc = STP_ESC_END;
            second = 0;
            break;
        default:
            break;
        }
        // Zero means that no escape is needed, so neither escape code may be zero.
        if (esc != 0) {
            if (w + 2 > out.size()) {
                return -1;
            }
            out[w++] = esc;
            out[w++] = second;
        } else {
            if (w + 1 > out.size()) {
                return -1;
            }
            out[w++] = c;
        }
    }
    if (w + 1 > out.size()) {
        return -1;
    }
    out[w++] = frame[length - 1];
    return static_cast<int>(w);
}

int stp_frame_encode_stuffed(u8_t client, std::span<const u8_t> payload, std::span<u8_t> out) {
    u8_t plain[STP_MAX_UNSTUFFED];
    int length = stp_frame_encode(client, payload, plain);
    if (length < 0) {
        return -1;
    }
    return stp_stuff({plain, static_cast<size_t>(length)}, out);
}

// Works in place: a pair shrinks to one byte, so the write index never overtakes the read index.
// The result can be shorter than the span, and the caller must use the returned length.
int stp_unstuff(std::span<u8_t> frame) {
    const size_t length = frame.size();
    if (length < 2) {
        return static_cast<int>(length);
    }
    const size_t last = length - 1; // the end byte: never taken as an escape's partner
    size_t w = 1;
    size_t i = 1;
    while (i < last) {
        u8_t c = frame[i++];
        if ((c == STP_ESC_START || c == STP_ESC_END) && i < last) {
            const u8_t second = frame[i++];
            // Any second byte other than 1 leaves the escape byte itself, which covers the regular
            // 0.
            if (second == 1) {
                c = (c == STP_ESC_START) ? STP_START : STP_END;
            }
        }
        frame[w++] = c;
    }
    frame[w++] = frame[last];
    return static_cast<int>(w);
}

boolean_t stp_frame_check(std::span<const u8_t> frame, T_stp_frame* out) {
    const size_t length = frame.size();
    if (length < static_cast<size_t>(STP_FRAME_OVERHEAD) || frame[0] != STP_START ||
        frame[length - 1] != STP_END) {
        return FALSE;
    }
    const u8_t* f = frame.data();
    const unsigned l = stp_get16(f + 2);
    const unsigned n = stp_get16(f + 4);
    const unsigned n_even = (n + 1) & ~1u;
    // Ties both length fields to the bytes really received, so the CRC offset taken from n below
    // stays inside the frame.
    if (l != length || n_even + STP_FRAME_OVERHEAD != l) {
        return FALSE;
    }
    const u8_t client = f[6];
    if (client >= STP_NO_OF_CLIENTS && client != STP_CLIENT_INTERNAL) {
        return FALSE;
    }
    const unsigned received_crc = stp_get16(f + 8 + n_even);
    u8_t copy[STP_FRAME_BUF_SIZE];
    if (length > sizeof copy) {
        return FALSE;
    }
    // The sum was made with the CRC bytes at zero; they are cleared in a copy because the frame is
    // read-only here.
    std::memcpy(copy, f, length);
    copy[8 + n_even] = 0;
    copy[9 + n_even] = 0;
    if (stp_crc({copy, length}) != received_crc) {
        return FALSE;
    }
    if (out != nullptr) {
        out->client_id = client;
        out->payload_length = static_cast<s16_t>(n);
        out->payload_length_even = static_cast<s16_t>(n_even);
        // Points into the caller's frame, so it is good only as long as that buffer is.
        out->payload = f + 8;
    }
    return TRUE;
}

void stp_rx_reset(T_stp_rx* rx) {
    rx->write_index[0] = 0;
    rx->write_index[1] = 0;
    rx->active = 0;
}

// Gathers bytes in one of two buffers and returns a span at the end byte, otherwise an empty one.
// A start byte drops whatever was gathered before it. An end byte without a start also returns a
// span, which stp_frame_check refuses.
std::span<u8_t> stp_rx_byte(T_stp_rx* rx, u8_t c) {
    const s16_t a = rx->active;
    u8_t* buf = rx->buf[a];
    s16_t& w = rx->write_index[a];
    if (c == STP_START) {
        buf[0] = c;
        w = 1;
        return {};
    }
    buf[w++] = c;
    if (c == STP_END) {
        std::span<u8_t> frame{buf, static_cast<size_t>(w)};
        w = 0;
        // The next bytes go to the other buffer, so the returned frame stays intact while the
        // following one is gathered.
        rx->active = static_cast<s16_t>(1 - a);
        rx->write_index[rx->active] = 0;
        return frame;
    }
    if (w >= STP_FRAME_BUF_SIZE) {
        w = 0; // too long for a frame: dropped
    }
    return {};
}

void stp_ring_reset(T_stp_ring* ring) {
    ring->read_index = 0;
    ring->write_index = 0;
}

boolean_t stp_ring_empty(const T_stp_ring* ring) {
    return ring->read_index == ring->write_index ? TRUE : FALSE;
}

int stp_ring_used(const T_stp_ring* ring) {
    // Adding the size first keeps the result positive after a wrap: write 2 and read 10 give the
    // size minus 8.
    return (ring->write_index - ring->read_index + STP_TX_RING_SIZE) % STP_TX_RING_SIZE;
}

static u8_t stp_ring_at(const T_stp_ring* ring, int offset) {
    return ring->data[(ring->read_index + offset) % STP_TX_RING_SIZE];
}

err_code_t stp_ring_put(T_stp_ring* ring, std::span<const u8_t> stuffed) {
    if (stuffed.size() < 3 || stuffed.size() > static_cast<size_t>(STP_FRAME_BUF_SIZE)) {
        return e_err_range;
    }
    const int record = static_cast<int>(stuffed.size()) + 2;
    // One byte stays free, since equal indices mean empty. Testing before the first put means a
    // record is stored whole or not at all.
    if (record > STP_TX_RING_SIZE - 1 - stp_ring_used(ring)) {
        return e_err_range;
    }
    auto put = [ring](u8_t c) {
        ring->data[ring->write_index] = c;
        ring->write_index = static_cast<s16_t>((ring->write_index + 1) % STP_TX_RING_SIZE);
    };
    put(stuffed[0]);
    put(stuffed[1]);
    // The record length goes in after the second byte and counts itself: a 40-byte frame makes a
    // record of 42, stored as 42, 0.
    put(static_cast<u8_t>(record & 0xFF));
    put(static_cast<u8_t>(record >> 8));
    for (size_t i = 2; i < stuffed.size(); i++) {
        put(stuffed[i]);
    }
    return e_err_ok;
}

// Returns the frame length without the two length bytes. 0 means either an empty ring or a damaged
// record, so more may still be queued after it.
int stp_ring_take(T_stp_ring* ring, std::span<u8_t> out) {
    while (!stp_ring_empty(ring) && ring->data[ring->read_index] != STP_START) {
        ring->read_index = static_cast<s16_t>((ring->read_index + 1) % STP_TX_RING_SIZE);
    }
    if (stp_ring_empty(ring)) {
        stp_ring_reset(ring);
        return 0;
    }
    const int used = stp_ring_used(ring);
    const int record = used >= 4 ? (stp_ring_at(ring, 2) | (stp_ring_at(ring, 3) << 8)) : 0;
    // The shortest record is 3 frame bytes plus 2 length bytes. On a mismatch only one byte is
    // skipped, and the next call searches for a start byte from there.
    if (record < 5 || record > used || record - 2 > static_cast<int>(out.size()) ||
        stp_ring_at(ring, record - 1) != STP_END) {
        ring->read_index = static_cast<s16_t>((ring->read_index + 1) % STP_TX_RING_SIZE);
        return 0;
    }
    out[0] = stp_ring_at(ring, 0);
    out[1] = stp_ring_at(ring, 1);
    // Skips the length at offsets 2 and 3, so offset 4 lands in out[2].
    for (int i = 4; i < record; i++) {
        out[i - 2] = stp_ring_at(ring, i);
    }
    ring->read_index = static_cast<s16_t>((ring->read_index + record) % STP_TX_RING_SIZE);
    return record - 2;
}
