/*
 * Computes MD5 digests, incrementally or in one call. TMd5 collects input in the 64-byte block_,
 * with fill_ counting the bytes held there. Update passes whole blocks straight to Compress and
 * keeps any remainder in block_. Final appends the padding and the 64-bit bit count, then writes
 * out the four state words in little-endian order. Final finishes by wiping the context, so Reset
 * must run before the context hashes again. The one-shot helpers build a fresh context for each
 * call, and Md5SelfCheck runs three fixed inputs through Md5Hex.
 */
#include "foundation/md5.h"

#include <algorithm>
#include <cstring>

#include "foundation/ascii_text.h"
#include "foundation/little_endian.h"
#include "foundation/secret.h"

namespace quillon {

namespace {

// Left rotation. Every call passes a shift between 4 and 23, so neither shift reaches 32.
inline uint32_t Rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// The four round functions of RFC 1321, in the forms with the shortest dependency chains.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return z ^ (x & (y ^ z));
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  // The two terms never have a set bit in common, so their sum equals their bitwise OR.
  return (x & z) + (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
  return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
  return y ^ (x | ~z);
}

}  // namespace

// One step: adds f of the other three words, message word k and constant t to a, rotates the
// result by s and adds b. Each call names the four words in rotated order, so no copying is needed
// between steps.
#define QUILLON_MD5_STEP(f, a, b, c, d, k, s, t) a = b + Rotl(a + f(b, c, d) + x[k] + t, s)

// The state stays in locals across all count blocks and is written back once at the end.
void TMd5::Compress(const uint8_t* blocks, size_t count) {
  uint32_t a0 = state_[0], b0 = state_[1], c0 = state_[2], d0 = state_[3];
  uint32_t x[16];
  for (; count > 0; --count, blocks += 64) {
    // Each block is read as sixteen little-endian words, so the digest does not depend on the
    // host's byte order.
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(blocks + 4 * i);
    uint32_t a = a0, b = b0, c = c0, d = d0;

    // Round one takes the message words in order 0 to 15.
    QUILLON_MD5_STEP(F, a, b, c, d, 0, 7, 0xd76aa478);
    QUILLON_MD5_STEP(F, d, a, b, c, 1, 12, 0xe8c7b756);
    QUILLON_MD5_STEP(F, c, d, a, b, 2, 17, 0x242070db);
    QUILLON_MD5_STEP(F, b, c, d, a, 3, 22, 0xc1bdceee);
    QUILLON_MD5_STEP(F, a, b, c, d, 4, 7, 0xf57c0faf);
    QUILLON_MD5_STEP(F, d, a, b, c, 5, 12, 0x4787c62a);
    QUILLON_MD5_STEP(F, c, d, a, b, 6, 17, 0xa8304613);
    QUILLON_MD5_STEP(F, b, c, d, a, 7, 22, 0xfd469501);
    QUILLON_MD5_STEP(F, a, b, c, d, 8, 7, 0x698098d8);
    QUILLON_MD5_STEP(F, d, a, b, c, 9, 12, 0x8b44f7af);
    QUILLON_MD5_STEP(F, c, d, a, b, 10, 17, 0xffff5bb1);
    QUILLON_MD5_STEP(F, b, c, d, a, 11, 22, 0x895cd7be);
    QUILLON_MD5_STEP(F, a, b, c, d, 12, 7, 0x6b901122);
    QUILLON_MD5_STEP(F, d, a, b, c, 13, 12, 0xfd987193);
    QUILLON_MD5_STEP(F, c, d, a, b, 14, 17, 0xa679438e);
    QUILLON_MD5_STEP(F, b, c, d, a, 15, 22, 0x49b40821);

    // Round two takes the words from 1 in steps of 5, modulo 16.
    QUILLON_MD5_STEP(G, a, b, c, d, 1, 5, 0xf61e2562);
    QUILLON_MD5_STEP(G, d, a, b, c, 6, 9, 0xc040b340);
    QUILLON_MD5_STEP(G, c, d, a, b, 11, 14, 0x265e5a51);
    QUILLON_MD5_STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aa);
    QUILLON_MD5_STEP(G, a, b, c, d, 5, 5, 0xd62f105d);
    QUILLON_MD5_STEP(G, d, a, b, c, 10, 9, 0x02441453);
    QUILLON_MD5_STEP(G, c, d, a, b, 15, 14, 0xd8a1e681);
    QUILLON_MD5_STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8);
    QUILLON_MD5_STEP(G, a, b, c, d, 9, 5, 0x21e1cde6);
    QUILLON_MD5_STEP(G, d, a, b, c, 14, 9, 0xc33707d6);
    QUILLON_MD5_STEP(G, c, d, a, b, 3, 14, 0xf4d50d87);
    QUILLON_MD5_STEP(G, b, c, d, a, 8, 20, 0x455a14ed);
    QUILLON_MD5_STEP(G, a, b, c, d, 13, 5, 0xa9e3e905);
    QUILLON_MD5_STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8);
    QUILLON_MD5_STEP(G, c, d, a, b, 7, 14, 0x676f02d9);
    QUILLON_MD5_STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a);

    // Round three takes the words from 5 in steps of 3, modulo 16.
    QUILLON_MD5_STEP(H, a, b, c, d, 5, 4, 0xfffa3942);
    QUILLON_MD5_STEP(H, d, a, b, c, 8, 11, 0x8771f681);
    QUILLON_MD5_STEP(H, c, d, a, b, 11, 16, 0x6d9d6122);
    QUILLON_MD5_STEP(H, b, c, d, a, 14, 23, 0xfde5380c);
    QUILLON_MD5_STEP(H, a, b, c, d, 1, 4, 0xa4beea44);
    QUILLON_MD5_STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9);
    QUILLON_MD5_STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60);
    QUILLON_MD5_STEP(H, b, c, d, a, 10, 23, 0xbebfbc70);
    QUILLON_MD5_STEP(H, a, b, c, d, 13, 4, 0x289b7ec6);
    QUILLON_MD5_STEP(H, d, a, b, c, 0, 11, 0xeaa127fa);
    QUILLON_MD5_STEP(H, c, d, a, b, 3, 16, 0xd4ef3085);
    QUILLON_MD5_STEP(H, b, c, d, a, 6, 23, 0x04881d05);
    QUILLON_MD5_STEP(H, a, b, c, d, 9, 4, 0xd9d4d039);
    QUILLON_MD5_STEP(H, d, a, b, c, 12, 11, 0xe6db99e5);
    QUILLON_MD5_STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8);
    QUILLON_MD5_STEP(H, b, c, d, a, 2, 23, 0xc4ac5665);

    // Round four takes the words from 0 in steps of 7, modulo 16.
    QUILLON_MD5_STEP(I, a, b, c, d, 0, 6, 0xf4292244);
    QUILLON_MD5_STEP(I, d, a, b, c, 7, 10, 0x432aff97);
    QUILLON_MD5_STEP(I, c, d, a, b, 14, 15, 0xab9423a7);
    QUILLON_MD5_STEP(I, b, c, d, a, 5, 21, 0xfc93a039);
    QUILLON_MD5_STEP(I, a, b, c, d, 12, 6, 0x655b59c3);
    QUILLON_MD5_STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92);
    QUILLON_MD5_STEP(I, c, d, a, b, 10, 15, 0xffeff47d);
    QUILLON_MD5_STEP(I, b, c, d, a, 1, 21, 0x85845dd1);
    QUILLON_MD5_STEP(I, a, b, c, d, 8, 6, 0x6fa87e4f);
    QUILLON_MD5_STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0);
    QUILLON_MD5_STEP(I, c, d, a, b, 6, 15, 0xa3014314);
    QUILLON_MD5_STEP(I, b, c, d, a, 13, 21, 0x4e0811a1);
    QUILLON_MD5_STEP(I, a, b, c, d, 4, 6, 0xf7537e82);
    QUILLON_MD5_STEP(I, d, a, b, c, 11, 10, 0xbd3af235);
    QUILLON_MD5_STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bb);
    QUILLON_MD5_STEP(I, b, c, d, a, 9, 21, 0xeb86d391);

    // Each block's result is added to the state it started from.
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state_[0] = a0;
  state_[1] = b0;
  state_[2] = c0;
  state_[3] = d0;
  // Clears the copied message words from the stack frame.
  quillon::Wipe(x);
}

#undef QUILLON_MD5_STEP

// Loads MD5's initial chaining values and empties the buffer and the bit counter. The constructor
// calls this, and it must run again after Final.
void TMd5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bit_count_ = 0;
  fill_ = 0;
}

void TMd5::Update(const void* data, size_t size) {
  // Zero bytes change nothing. Returning early also keeps a null pointer with size 0 away from
  // memcpy.
  if (size == 0) return;
  auto p = static_cast<const uint8_t*>(data);
  // The bit length is kept modulo 2^64, the form in which Final appends it.
  bit_count_ += static_cast<uint64_t>(size) << 3;
  // First tops up a partly filled buffer; if the input cannot fill it, the bytes wait there. E.g.
  // with fill_ at 60 and size 10, 4 bytes complete the block, which is hashed, and 6 bytes go on.
  if (fill_ > 0) {
    size_t take = std::min(size, sizeof block_ - fill_);
    std::memcpy(block_ + fill_, p, take);
    fill_ += take;
    p += take;
    size -= take;
    if (fill_ < sizeof block_) return;
    Compress(block_, 1);
    fill_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory. E.g. 150 bytes give 2 blocks
  // covering 128 bytes, and 22 bytes are left over.
  if (size >= 64) {
    Compress(p, size / 64);
    p += size & ~size_t{63};
    size &= 63;
  }
  // The tail, under 64 bytes, waits for the next Update or Final. fill_ is zero at this point,
  // because the buffer was either empty or just flushed.
  if (size > 0) {
    std::memcpy(block_, p, size);
    fill_ = size;
  }
}

Md5Digest TMd5::Final() {
  uint64_t bits = bit_count_;
  // fill_ is below 64 on entry, because Update flushes a full buffer, so the 0x80 marker always
  // fits.
  block_[fill_++] = 0x80;
  // The 8-byte count needs bytes 56 to 63. Past 56 bytes, this block is zero-filled and hashed,
  // and the count goes into a second, otherwise empty block. E.g. 55 buffered bytes plus the
  // marker make exactly 56, which fits in one block; 60 bytes need two.
  if (fill_ > 56) {
    std::memset(block_ + fill_, 0, sizeof block_ - fill_);
    Compress(block_, 1);
    fill_ = 0;
  }
  std::memset(block_ + fill_, 0, 56 - fill_);
  StoreLe32(block_ + 56, static_cast<uint32_t>(bits));
  StoreLe32(block_ + 60, static_cast<uint32_t>(bits >> 32));
  Compress(block_, 1);
  Md5Digest digest;
  // The digest is the four state words, each written little-endian.
  for (int i = 0; i < 4; ++i) StoreLe32(digest.data() + 4 * i, state_[i]);
  Wipe();
  return digest;
}

void TMd5::Wipe() {
  quillon::Wipe(state_);
  quillon::Wipe(block_);
  bit_count_ = 0;
  fill_ = 0;
}

Md5Digest Md5Sum(std::string_view bytes) {
  TMd5 md5;
  md5.Update(bytes);
  return md5.Final();
}

Md5Digest Md5Sum(std::span<const uint8_t> bytes) {
  TMd5 md5;
  md5.Update(bytes);
  return md5.Final();
}

std::string DigestToHex(std::span<const uint8_t> digest) {
  return HexOf(digest, HexCase::kLower);
}

std::string Md5Hex(std::string_view bytes) {
  return DigestToHex(Md5Sum(bytes));
}

bool Md5SelfCheck() {
  struct Known {
    std::string_view text;
    std::string_view digest;
  };
  static constexpr Known kKnown[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The third input is 80 bytes, so it covers the whole-block path of Update as well as a buffered
  // tail.
  for (const Known& k : kKnown)
    if (Md5Hex(k.text) != k.digest) return false;
  return true;
}

}  // namespace quillon
