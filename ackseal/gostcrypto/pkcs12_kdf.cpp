#include "pkcs12_kdf.h"

#include <algorithm>

#include "foundation/secret.h"
#include "platform/codepage.h"

namespace quillon::ackseal {

namespace {

// source repeated to fill ceil(size / v) * v bytes (nothing for an empty source).
ByteBuffer Stretch(std::span<const uint8_t> source, size_t v) {
  if (source.empty()) return {};
  ByteBuffer out((source.size() + v - 1) / v * v);
  for (size_t i = 0; i < out.size(); ++i) out[i] = source[i % source.size()];
  return out;
}

}  // namespace

ByteBuffer Pkcs12Password(std::string_view password) {
  std::u16string wide = platform::AnsiToWide(password);
  ByteBuffer out(2 * wide.size() + 2);
  for (size_t i = 0; i < wide.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(wide[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(wide[i]);
  }
  Wipe(wide);
  return out;
}

bool Pkcs12DeriveKey(THashPrimitive& hash, std::span<const uint8_t> password,
                     std::span<const uint8_t> salt, int iterations, uint8_t purpose, size_t size,
                     ByteBuffer& out) {
  const int u_size = hash.HashSize(), v_size = hash.BlockLength();
  if (iterations < 1 || u_size < 1 || v_size < 1) return false;
  const size_t u = static_cast<size_t>(u_size), v = static_cast<size_t>(v_size);

  ByteBuffer diversifier(v);
  for (uint8_t& byte : diversifier) byte = purpose;
  // I = S || P, each stretched to a multiple of v.
  ByteBuffer input = Stretch(salt, v);
  input.Append(Stretch(password, v));

  ByteBuffer result;
  ByteBuffer a;
  ByteBuffer b(v);
  while (result.size() < size) {
    // A = H^iterations(D || I)
    if (!hash.HashInit() || !hash.HashUpdate(diversifier) || !hash.HashUpdate(input) ||
        !hash.HashFinal(a)) {
      return false;
    }
    for (int r = 1; r < iterations; ++r) {
      if (!hash.HashInit() || !hash.HashUpdate(a) || !hash.HashFinal(a)) return false;
    }
    if (a.size() != u) return false;
    result.Append(std::span<const uint8_t>(a.data(), std::min(u, size - result.size())));
    if (result.size() >= size) break;
    // Each v-byte block of I becomes (I_j + B + 1) mod 2^(8v), B = A repeated to v bytes.
    for (size_t i = 0; i < v; ++i) b[i] = a[i % u];
    for (size_t j = 0; j < input.size(); j += v) {
      unsigned carry = 1;
      for (size_t k = v; k-- > 0;) {
        carry += static_cast<unsigned>(input[j + k]) + b[k];
        input[j + k] = static_cast<uint8_t>(carry);
        carry >>= 8;
      }
    }
  }
  out = std::move(result);
  return true;
}

}  // namespace quillon::ackseal
