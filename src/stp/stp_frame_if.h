// The frame codec of the serial link, free of I/O so that the link, its simulator, the
// tests and the fuzz target share one copy. A frame on the wire (16-bit fields
// little-endian, n payload bytes, n_even = n rounded up to even):
//   '<' 0x00 L(2) n(2) client 0x00 payload [pad 0x00] CRC(2) 0x00 '>'   with L = n_even + 12
// Between the two marks '<' ';' '>' '=' are escaped as ';'1 ';'0 '='1 '='0, so the marks
// appear on the wire only as marks.
#pragma once

#include <span>

#include "Basetypes_if.h"

constexpr u8_t STP_START = 0x3C;     // '<'
constexpr u8_t STP_END = 0x3E;       // '>'
constexpr u8_t STP_ESC_START = 0x3B; // ';' escapes '<' and itself
constexpr u8_t STP_ESC_END = 0x3D;   // '=' escapes '>' and itself
constexpr u8_t STP_CLIENT_INTERNAL = 255;
constexpr int STP_NO_OF_CLIENTS = 5;
constexpr int STP_FRAME_OVERHEAD = 12;
constexpr int STP_FRAME_BUF_SIZE = 128; // largest stuffed frame, marks included
constexpr int STP_MAX_UNSTUFFED = 130;  // largest frame stp_frame_encode lays out
constexpr int STP_MAX_PAYLOAD = STP_MAX_UNSTUFFED - STP_FRAME_OVERHEAD;
constexpr int STP_TX_RING_SIZE = 1280;

// CRC-16 with polynomial 0x1021, register 0xFFFF, augmented by two zero bytes.
// crc_16("123456789") = 0xE5CC, crc_16 of nothing = 0x1D0F.
u16_t crc_16(const u8_t* data, s16_t length);
u16_t stp_crc(std::span<const u8_t> data);

// Lays out the unstuffed frame for client (0..4, or 255) with its CRC into out. Returns the
// frame length L, or -1 when the payload exceeds STP_MAX_PAYLOAD or out is too small.
int stp_frame_encode(u8_t client, std::span<const u8_t> payload, std::span<u8_t> out);

// Stuffs an unstuffed frame (first and last byte go out as they are). Returns the stuffed
// length, or -1 when it does not fit into out (nothing useful is left in out then).
int stp_stuff(std::span<const u8_t> frame, std::span<u8_t> out);

// Encodes and stuffs in one go; -1 as above.
int stp_frame_encode_stuffed(u8_t client, std::span<const u8_t> payload, std::span<u8_t> out);

// Unstuffs a received frame in place. The first and last byte are kept; an escape byte
// takes its partner only from between the marks. Returns the new length.
int stp_unstuff(std::span<u8_t> frame);

typedef struct T_stp_frame {
    u8_t client_id;
    s16_t payload_length;      // n as sent
    s16_t payload_length_even; // n rounded up to even: what a client callback is given
    const u8_t* payload;       // points into the frame
} T_stp_frame;

// Checks an unstuffed frame: both marks, L equal to the length, n_even + 12 equal to L,
// client 0..4 or 255, and the CRC. Fills out and returns TRUE when all hold. Whether the
// client is registered is the caller's question.
boolean_t stp_frame_check(std::span<const u8_t> frame, T_stp_frame* out);

// Receive state machine over two alternating frame buffers. A '<' restarts the active
// buffer; a '>' completes it (whatever it holds: the check drops bytes that did not start
// with '<'); a buffer that reaches STP_FRAME_BUF_SIZE bytes without '>' is dropped.
typedef struct T_stp_rx {
    u8_t buf[2][STP_FRAME_BUF_SIZE];
    s16_t write_index[2];
    s16_t active;
} T_stp_rx;

void stp_rx_reset(T_stp_rx* rx);

// Takes one received byte. When it ends a frame, returns the completed buffer (stuffed, in
// place, to be unstuffed and checked by the caller) and switches to the other buffer;
// otherwise returns an empty span.
std::span<u8_t> stp_rx_byte(T_stp_rx* rx, u8_t c);

// The transmit ring: records '<' 0x00 R(2) followed by the stuffed frame from its third
// byte on, R counting the whole record. Empty when both indexes are equal; holds at most
// STP_TX_RING_SIZE - 1 bytes.
typedef struct T_stp_ring {
    u8_t data[STP_TX_RING_SIZE];
    s16_t read_index;
    s16_t write_index;
} T_stp_ring;

void stp_ring_reset(T_stp_ring* ring);
boolean_t stp_ring_empty(const T_stp_ring* ring);
int stp_ring_used(const T_stp_ring* ring);

// Appends the record of a stuffed frame. Returns 0, or 3 when the record does not fit into
// the free space or the frame exceeds STP_FRAME_BUF_SIZE (nothing is queued then).
err_code_t stp_ring_put(T_stp_ring* ring, std::span<const u8_t> stuffed);

// Takes the next record and copies its stuffed frame into out. Returns the frame length,
// or 0 when no record could be taken: no '<' left (the ring is emptied), or a '<' whose
// record does not end in '>' or does not fit out (that '<' is skipped).
int stp_ring_take(T_stp_ring* ring, std::span<u8_t> out);
