#pragma once
// An owned OpenSSL BIGNUM for the big INTEGER values of the codec (serial numbers, curve orders).
// The number is cleared before it is freed.

#include <openssl/bn.h>

#include <cstdint>
#include <span>
#include <string>

#include "ackseal/asn1/byte_buffer.h"

namespace quillon::ackseal {

class BigInteger {
 public:
  BigInteger();  // zero
  // Takes ownership of bn (not null).
  explicit BigInteger(BIGNUM* bn) : bn_(bn) {}
  // An unsigned magnitude, most significant byte first (empty is zero).
  static BigInteger FromBytes(std::span<const uint8_t> magnitude);
  static BigInteger FromUint64(uint64_t value);
  // Hexadecimal digits, optionally after "-"; throws quillon::Error when malformed.
  static BigInteger FromHex(const std::string& hex);

  BigInteger(const BigInteger& other);
  BigInteger(BigInteger&& other) noexcept : bn_(other.bn_) { other.bn_ = nullptr; }
  BigInteger& operator=(const BigInteger& other);
  BigInteger& operator=(BigInteger&& other) noexcept;
  ~BigInteger();

  // The magnitude, most significant byte first, no leading zero bytes; empty for zero.
  ByteBuffer ToBytes() const;
  // Upper-case hexadecimal, "0" for zero, "-" in front of negative values.
  std::string ToHex() const;
  bool IsZero() const { return BN_is_zero(bn_); }
  bool IsNegative() const { return BN_is_negative(bn_); }

  const BIGNUM* get() const { return bn_; }
  BIGNUM* get() { return bn_; }

  friend bool operator==(const BigInteger& a, const BigInteger& b) {
    return BN_cmp(a.bn_, b.bn_) == 0;
  }

 private:
  BIGNUM* bn_;
};

}  // namespace quillon::ackseal
