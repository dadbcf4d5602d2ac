/*
 * Wraps an OpenSSL BIGNUM with value semantics: it converts from bytes, a 64-bit value or hex
 * text, copies deeply through BN_dup, and moves by swapping or taking the pointer. Allocation
 * failures surface as quillon::Error.
 */
#include "ackseal/asn1/big_integer.h"

#include <openssl/crypto.h>

#include <utility>

#include "foundation/error.h"

namespace quillon::ackseal {

namespace {

// Turns OpenSSL's null result on allocation failure into an exception, so no constructor stores a
// failed number.
BIGNUM* Checked(BIGNUM* bn) {
  if (bn == nullptr) throw Error("Out of memory for a big integer");
  return bn;
}

}  // namespace

BigInteger::BigInteger() : bn_(Checked(BN_new())) {}

BigInteger BigInteger::FromBytes(std::span<const uint8_t> magnitude) {
  return BigInteger(
      Checked(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr)));
}

BigInteger BigInteger::FromUint64(uint64_t value) {
  uint8_t bytes[8];
  // Fills from the last byte backwards, so 0x0102 becomes 00 00 00 00 00 00 01 02, the big-endian
  // order FromBytes expects.
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
  return FromBytes(bytes);
}

BigInteger BigInteger::FromHex(const std::string& hex) {
  BIGNUM* bn = nullptr;
  // An empty text or a lone "-" has no digits. Otherwise BN_hex2bn must consume every character,
  // so "1G" (1 of 2 used) is refused.
  const size_t digits = hex.size() - (!hex.empty() && hex[0] == '-' ? 1 : 0);
  if (digits == 0 || BN_hex2bn(&bn, hex.c_str()) != static_cast<int>(hex.size())) {
    BN_free(bn);
    throw Error("Malformed hexadecimal number");
  }
  return BigInteger(bn);
}

BigInteger::BigInteger(const BigInteger& other) : bn_(Checked(BN_dup(other.bn_))) {}

BigInteger& BigInteger::operator=(const BigInteger& other) {
  if (this != &other) {
    BigInteger copy(other);
    std::swap(bn_, copy.bn_);
  }
  return *this;
}

BigInteger& BigInteger::operator=(BigInteger&& other) noexcept {
  std::swap(bn_, other.bn_);
  return *this;
}

BigInteger::~BigInteger() {
  BN_clear_free(bn_);
}

ByteBuffer BigInteger::ToBytes() const {
  ByteBuffer out(static_cast<size_t>(BN_num_bytes(bn_)));
  if (!out.empty()) BN_bn2bin(bn_, out.data());
  return out;
}

std::string BigInteger::ToHex() const {
  char* text = BN_bn2hex(bn_);
  if (text == nullptr) throw Error("Out of memory for a big integer");
  std::string result(text);
  OPENSSL_free(text);
  // BN_bn2hex keeps whole bytes ("0A"); one leading zero digit is dropped for a plain form.
  const size_t sign = (!result.empty() && result[0] == '-') ? 1 : 0;
  // Requiring more than one digit keeps zero as "0"; "-0A" becomes "-A".
  if (result.size() > sign + 1 && result[sign] == '0') result.erase(sign, 1);
  return result;
}

}  // namespace quillon::ackseal
