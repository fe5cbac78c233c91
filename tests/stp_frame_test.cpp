/*
 * Tests the frame codec on plain byte buffers, with no link or device. Frames come from the
 * encoder through wire(), or from raw_frame() when header fields have to disagree, and parse()
 * takes a stream through the receive state machine, the unstuffing and the frame check, in that
 * order, to list what a client would be given. The ring tests queue encoded frames and take them
 * out again to compare order, fill level and recovery from a damaged record. Each test owns its
 * state machine, ring and buffers, so nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stp_frame_if.h"

using Bytes = std::vector<u8_t>;

// The buffer is twice the unstuffed maximum because stuffing turns a byte into two at most. A
// refused encode returns -1, which is recorded as a failure and gives an empty vector instead of a
// range that runs backwards.
static Bytes wire(u8_t client, const Bytes& payload) {
    u8_t out[2 * STP_MAX_UNSTUFFED];
    int length = stp_frame_encode_stuffed(client, payload, out);
    EXPECT_GT(length, 0);
    return Bytes(out, out + std::max(length, 0));
}

// The defaulted comparison lets whole lists of received frames be compared in one expectation,
// order included.
struct T_seen {
    u8_t client;
    Bytes payload; // n_even bytes, as a client callback gets them
    bool operator==(const T_seen&) const = default;
};

// Feeds bytes one by one into one receive state machine, as the link does across reads.
static std::vector<T_seen> parse(const Bytes& stream) {
    T_stp_rx rx;
    stp_rx_reset(&rx);
    std::vector<T_seen> seen;
    for (u8_t c : stream) {
        std::span<u8_t> frame = stp_rx_byte(&rx, c);
        // An empty span means that this byte completed no frame, which is the usual case.
        if (frame.empty()) {
            continue;
        }
        // Unstuffing works in place and shortens the frame, so the check is given only the first
        // length bytes; behind them are leftovers of the stuffed form.
        int length = stp_unstuff(frame);
        T_stp_frame f;
        if (stp_frame_check(frame.first(static_cast<size_t>(length)), &f)) {
            seen.push_back({f.client_id, Bytes(f.payload, f.payload + f.payload_length_even)});
        }
    }
    return seen;
}

// The left operand is taken by value, so the frames that the rows reuse stay unchanged.
static Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(StpCrc, CheckValues) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc_16(reinterpret_cast<const u8_t*>(digits.data()), 9), 0xE5CC);
    // With no input the start value comes back untouched, and the null pointer is not read.
    EXPECT_EQ(crc_16(nullptr, 0), 0x1D0F);
}

// A frame is 8 header bytes, the payload, 2 CRC bytes with the low one first, a zero and the end
// mark. Ten payload bytes make 8 + 10 + 4 = 22, sent as 0x16 0x00. In the second row the CRC high
// byte 0x3C goes out as 0x3B 0x01: 23 bytes are on the line, but the length field still says 22
// because it counts the unstuffed frame.
TEST(StpEncode, WorkedFramesGoOutAsOnTheWire) {
    struct {
        const char* label;
        Bytes payload;
        Bytes expected;
    } const rows[] = {
        {"nothing to escape",
         {0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00},
         {0x3C, 0x00, 0x16, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01,
          0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0xD8, 0xD6, 0x00, 0x3E}},
        {"CRC high byte escaped",
         {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0x3C, 0x00, 0x16, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6E, 0x3B, 0x01, 0x00, 0x3E}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(wire(0, row.payload), row.expected) << row.label;
        EXPECT_EQ(parse(row.expected), (std::vector<T_seen>{{0, row.payload}})) << row.label;
    }
}

TEST(StpEncode, MarksAndEscapesAreStuffedAndRestored) {
    struct {
        u8_t byte;
        Bytes stuffed;
    } const rows[] = {{0x3C, {0x3B, 0x01}},
                      {0x3B, {0x3B, 0x00}},
                      {0x3E, {0x3D, 0x01}},
                      {0x3D, {0x3D, 0x00}},
                      {0x41, {0x41}}};
    for (const auto& row : rows) {
        const Bytes payload = {row.byte, 0x00};
        Bytes out = wire(1, payload);
        // The lines below read two bytes from offset 8, so a shorter result has to end the test
        // here.
        ASSERT_GE(out.size(), 10u);
        EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 8 + static_cast<long>(row.stuffed.size())),
                  row.stuffed)
            << std::hex << int(row.byte);
        // The first and last bytes are the real marks and are left out. A mark in between would
        // make the receiver restart or end the frame early.
        for (size_t i = 1; i + 1 < out.size(); i++) {
            EXPECT_NE(out[i], STP_START);
            EXPECT_NE(out[i], STP_END);
        }
        EXPECT_EQ(parse(out), (std::vector<T_seen>{{1, payload}})) << std::hex << int(row.byte);
    }
}

TEST(StpEncode, OddPayloadIsPaddedAndHandedOnEven) {
    u8_t plain[STP_MAX_UNSTUFFED];
    // 8 header bytes, 3 of payload, 1 of padding and 4 at the end make 16. The padding is at index
    // 8 + 3 = 11.
    EXPECT_EQ(stp_frame_encode(2, Bytes{7, 8, 9}, plain), 16);
    EXPECT_EQ(plain[4], 3);  // n as sent
    EXPECT_EQ(plain[11], 0); // padding before the CRC
    EXPECT_EQ(parse(wire(2, {7, 8, 9})), (std::vector<T_seen>{{2, {7, 8, 9, 0}}}));
}

TEST(StpEncode, PayloadTooLongForTheFrameIsRefused) {
    u8_t out[STP_FRAME_BUF_SIZE];
    EXPECT_EQ(stp_frame_encode_stuffed(0, Bytes(STP_MAX_PAYLOAD + 1, 0), out), -1);
    // Fits unstuffed but doubles when stuffed: longer than the frame buffer.
    EXPECT_EQ(stp_frame_encode_stuffed(0, Bytes(100, STP_START), out), -1);
    // This frame is 112 bytes long like the unstuffed form of the one above, which needs at least
    // 212 once each payload byte is doubled.
    EXPECT_GT(stp_frame_encode_stuffed(0, Bytes(100, 0x11), out), 0);
}

// A frame laid out by hand, so that its fields can disagree.
static Bytes raw_frame(unsigned l, unsigned n, u8_t client, const Bytes& payload, bool good_crc) {
    Bytes f = {STP_START,
               0,
               static_cast<u8_t>(l),
               static_cast<u8_t>(l >> 8),
               static_cast<u8_t>(n),
               static_cast<u8_t>(n >> 8),
               client,
               0};
    f = f + payload;
    const size_t crc_at = f.size();
    f = f + Bytes{0, 0, 0, STP_END};
    // The CRC is taken while its own two bytes are still zero and before stuffing, since the
    // receiver checks the unstuffed frame.
    u16_t crc = stp_crc(f);
    if (!good_crc) {
        // One flipped bit is enough: the frame differs from a good one in nothing else.
        crc ^= 0x0100;
    }
    f[crc_at] = static_cast<u8_t>(crc);
    f[crc_at + 1] = static_cast<u8_t>(crc >> 8);
    u8_t out[2 * STP_MAX_UNSTUFFED];
    int length = stp_stuff(f, out);
    return Bytes(out, out + length);
}

TEST(StpParse, ReceivedStreams) {
    const Bytes p = {1, 2, 3, 4};
    const Bytes good = wire(0, p);
    const std::vector<T_seen> one = {{0, p}};
    const std::vector<T_seen> none = {};
    // A start mark and filler, ten bytes more than the frame buffer holds and without an end mark.
    // The receiver has to give it up and still find the good frame behind it.
    Bytes oversize = {STP_START};
    oversize.resize(STP_FRAME_BUF_SIZE + 10, 0x11);
    struct {
        const char* label;
        Bytes stream;
        std::vector<T_seen> expected;
    } const rows[] = {
        {"good frame", good, one},
        {"two frames back to back", good + wire(4, {9, 9}), {{0, p}, {4, {9, 9}}}},
        {"internal client passes the checks (the link drops it)", wire(255, {0xAA, 0}), {{255, {0xAA, 0}}}},
        {"L too large", raw_frame(18, 4, 0, p, true), none},
        {"n disagrees with L", raw_frame(16, 2, 0, p, true), none},
        {"bad CRC", raw_frame(16, 4, 0, p, false), none},
        {"client 5", raw_frame(16, 4, 5, p, true), none},
        {"client 254", raw_frame(16, 4, 254, p, true), none},
        {"garbage before the start mark", Bytes{0x11, 0x3B, 0x00, 0x3D} + good, one},
        {"burst without start mark then end mark", Bytes{0x11, 0x22, 0x33, STP_END} + good, one},
        {"frame over the buffer length", oversize + Bytes{STP_END} + good, one},
        {"truncated frame restarted by a start mark", Bytes(good.begin(), good.begin() + 9) + good, one},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(parse(row.stream), row.expected) << row.label;
    }
}

TEST(StpParse, UnknownEscapeKeepsTheEscapeByte) {
    Bytes f = {STP_START, 0x3B, 0x05, 0x41, 0x3D, 0x07, STP_END};
    // The byte after an unknown escape is dropped and the escape stays: 0x3B 0x05 becomes 0x3B and
    // 0x3D 0x07 becomes 0x3D, so 7 bytes shrink to 5.
    EXPECT_EQ(stp_unstuff(f), 5);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{STP_START, 0x3B, 0x41, 0x3D, STP_END}));
    Bytes tail = {STP_START, 0x41, 0x3B, STP_END}; // nothing between escape and mark
    // An escape right before the end mark must not swallow the mark, so the length stays 4.
    EXPECT_EQ(stp_unstuff(tail), 4);
    EXPECT_EQ(tail, (Bytes{STP_START, 0x41, 0x3B, STP_END}));
}

static Bytes take(T_stp_ring& ring) {
    u8_t out[STP_FRAME_BUF_SIZE];
    int length = stp_ring_take(&ring, out);
    return Bytes(out, out + length);
}

TEST(StpRing, RecordsLeaveInOrderAlsoAcrossTheEnd) {
    T_stp_ring ring;
    stp_ring_reset(&ring);
    // 200 rounds of three frames of varying length move the indexes around the ring many times.
    for (int round = 0; round < 200; round++) {
        // The payloads are 0 to 39 start marks, which double on the wire, so the record sizes keep
        // changing. The client ids 0 to 2 make the three frames of a round differ, so a swapped
        // order shows.
        std::vector<Bytes> queued;
        for (int k = 0; k < 3; k++) {
            queued.push_back(
                wire(static_cast<u8_t>(k), Bytes(static_cast<size_t>((round * 7 + k) % 40), 0x3C)));
            ASSERT_EQ(stp_ring_put(&ring, queued.back()), e_err_ok) << round;
        }
        for (const Bytes& frame : queued) {
            ASSERT_EQ(take(ring), frame) << round;
        }
        ASSERT_TRUE(stp_ring_empty(&ring));
    }
}

TEST(StpRing, FullRingRefusesAndKeepsWhatItHolds) {
    T_stp_ring ring;
    stp_ring_reset(&ring);
    const Bytes frame = wire(0, Bytes(10, 0)); // 22 bytes: records of 24
    int queued = 0;
    while (stp_ring_put(&ring, frame) == e_err_ok) {
        queued++;
    }
    // One byte of the ring stays unused, hence the size less one, divided by the 24 bytes of a
    // record.
    EXPECT_EQ(queued, (STP_TX_RING_SIZE - 1) / 24);
    const int used = stp_ring_used(&ring);
    EXPECT_EQ(stp_ring_put(&ring, frame), e_err_range);
    EXPECT_EQ(stp_ring_used(&ring), used);
    for (int i = 0; i < queued; i++) {
        EXPECT_EQ(take(ring), frame);
    }
    EXPECT_TRUE(take(ring).empty());
    // The ring is empty again here, so it is the length of the frame that is refused and not a
    // lack of room.
    EXPECT_EQ(stp_ring_put(&ring, Bytes(STP_FRAME_BUF_SIZE + 1, 0x11)), e_err_range);
}

// The second frame is queued after the damage, so an intact record lies behind the broken one and
// must not be lost with it.
TEST(StpRing, BrokenRecordIsSkipped) {
    T_stp_ring ring;
    stp_ring_reset(&ring);
    const Bytes frame = wire(0, {1, 2});
    ASSERT_EQ(stp_ring_put(&ring, frame), e_err_ok);
    ring.data[ring.read_index + 2] = 5; // R no longer ends at '>'
    ASSERT_EQ(stp_ring_put(&ring, frame), e_err_ok);
    EXPECT_TRUE(take(ring).empty()); // this round's sending ends at the broken record
    EXPECT_EQ(take(ring), frame);    // the next search finds the following record
    EXPECT_TRUE(stp_ring_empty(&ring));
}
