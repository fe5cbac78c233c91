// MD5 (RFC 1321) of byte strings, for the portal credentials, whose derivation the portal fixes.
// Not a security primitive: nothing else may use it. Any thread (no shared state).
#pragma once

#include <cstddef>

#include "Basetypes_if.h"

typedef struct MD5Context {
    u32_t size;      // bytes hashed so far (mod 2^32; inputs here are short)
    u32_t buffer[4]; // the state A, B, C, D
    u8_t input[64];  // the block being filled
    u8_t digest[16]; // the result once md5Finalize ran
} MD5Context;

void md5Init(MD5Context* ctx);
void md5Update(MD5Context* ctx, const u8_t* input, size_t input_len);
void md5Finalize(MD5Context* ctx);
// One 64-byte block, 16 little-endian words, into the state.
void md5Step(u32_t* buffer, const u32_t* input);
// MD5 of the NUL-terminated text into 16 bytes.
void md5String(const c8_t* text, u8_t* digest);
