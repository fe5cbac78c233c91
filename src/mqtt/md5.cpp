// RFC 1321, written from the RFC's description.
#include "md5_if.h"

#include <cstring>

namespace {

constexpr u32_t c_K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation counts by step, a pattern of four repeated within each round of 16. They lie between 4
// and 23, which keeps both shifts in rotate_left below the word width.
constexpr u32_t c_S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
u32_t rotate_left(u32_t x, u32_t n) {
    return (x << n) | (x >> (32 - n));
}

// Assembles the words byte by byte, so the result does not depend on the CPU's byte order or on
// the alignment of block. Bytes 01 02 03 04 become 0x04030201. The casts come before the shifts
// because a plain byte would be promoted to signed int, which a shift by 24 can overflow.
void load_words(const u8_t* block, u32_t* words) {
    for (int i = 0; i < 16; i++) {
        words[i] = static_cast<u32_t>(block[i * 4]) | static_cast<u32_t>(block[i * 4 + 1]) << 8 |
                   static_cast<u32_t>(block[i * 4 + 2]) << 16 | static_cast<u32_t>(block[i * 4 + 3]) << 24;
    }
}

} // namespace

void md5Init(MD5Context* ctx) {
    ctx->size = 0;
    ctx->buffer[0] = 0x67452301;
    ctx->buffer[1] = 0xefcdab89;
    ctx->buffer[2] = 0x98badcfe;
    ctx->buffer[3] = 0x10325476;
    std::memset(ctx->input, 0, sizeof ctx->input);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void md5Step(u32_t* buffer, const u32_t* input) {
    u32_t a = buffer[0], b = buffer[1], c = buffer[2], d = buffer[3];
    for (u32_t i = 0; i < 64; i++) {
        u32_t f = 0, g = 0;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // g picks the message word in a different order per round: here step 16 takes word 1
            // and step 17 word 6, while the third round starts at word 5 and the last at word 0.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // The four values move round by one place; the old d has to be kept because it is
        // overwritten before a receives it.
        const u32_t next = d;
        d = c;
        c = b;
        b = b + rotate_left(a + f + c_K[i] + input[g], c_S[i]);
        a = next;
    }
    // The block's result is added to the incoming state, modulo 2^32, which chains the blocks
    // together.
    buffer[0] += a;
    buffer[1] += b;
    buffer[2] += c;
    buffer[3] += d;
}

void md5Update(MD5Context* ctx, const u8_t* input, size_t input_len) {
    u32_t words[16];
    // The fill level of the partial block is not stored but derived from size, so size must stay
    // in step with the bytes in input. Data may arrive in pieces of any length.
    size_t offset = ctx->size % 64;
    ctx->size += static_cast<u32_t>(input_len);
    for (size_t i = 0; i < input_len; i++) {
        ctx->input[offset++] = input[i];
        if (offset == 64) {
            load_words(ctx->input, words);
            md5Step(ctx->buffer, words);
            offset = 0;
        }
    }
}

void md5Finalize(MD5Context* ctx) {
    static const u8_t c_padding[64] = {0x80};
    // Taken before the padding goes through md5Update, which raises size.
    const unsigned long long bits = static_cast<unsigned long long>(ctx->size) * 8;
    const size_t offset = ctx->size % 64;
    // Pads to 56 bytes modulo 64, leaving 8 for the length, and adds at least one byte. Offset 55
    // gives 1, offset 56 gives 64 and offset 60 gives 60, so c_padding's 64 bytes suffice.
    const size_t padding = offset < 56 ? 56 - offset : 120 - offset;
    md5Update(ctx, c_padding, padding);
    ctx->size -= static_cast<u32_t>(padding); // the length field counts only the message

    u8_t length[8];
    for (int i = 0; i < 8; i++) {
        length[i] = static_cast<u8_t>(bits >> (8 * i));
    }
    u32_t words[16];
    // After the padding exactly 56 bytes of the block are filled, so the length completes it and
    // md5Step can run directly, without another md5Update.
    std::memcpy(ctx->input + 56, length, 8);
    load_words(ctx->input, words);
    md5Step(ctx->buffer, words);

    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            ctx->digest[i * 4 + j] = static_cast<u8_t>(ctx->buffer[i] >> (8 * j));
        }
    }
}

// Hashes up to, but without, the terminating NUL. The digest is 16 raw bytes, not text.
void md5String(const c8_t* text, u8_t* digest) {
    MD5Context ctx;
    md5Init(&ctx);
    md5Update(&ctx, reinterpret_cast<const u8_t*>(text), std::strlen(text));
    md5Finalize(&ctx);
    std::memcpy(digest, ctx.digest, 16);
}
