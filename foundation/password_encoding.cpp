/*
 * Implements the stored-password and proxy-password encodings. Each comes in a form that takes
 * explicit keys and a form that uses a copy of the process-wide keys. Those keys live in one
 * variable guarded by keys_mutex, and WithCurrentKeys copies them under the lock. The encoding and
 * decoding routines wipe their intermediate byte buffers once the result is built. A decoding
 * failure gives an empty text rather than an error.
 */
#include "foundation/password_encoding.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/des.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/mime_coder.h"
#include "foundation/secret.h"

namespace quillon {

namespace {

std::mutex keys_mutex;
PasswordKeys current_keys = kDefaultPasswordKeys;

// Runs fn with the current keys and wipes the copy afterwards.
template <typename Fn>
std::string WithCurrentKeys(Fn fn) {
  // The copy is taken and the lock released before fn runs, so fn never holds keys_mutex.
  PasswordKeys keys = CurrentPasswordKeys();
  WipeOnExit wipe_keys(keys);
  return fn(keys);
}

constexpr TDes::Block kZeroVector{};

}  // namespace

PasswordKeys CurrentPasswordKeys() {
  std::lock_guard lock(keys_mutex);
  return current_keys;
}

void SetCurrentPasswordKeys(const PasswordKeys& keys) {
  std::lock_guard lock(keys_mutex);
  current_keys = keys;
}

std::string EncryptPassword(std::string_view clear, const PasswordKeys& keys) {
  // pad is 1 to 8, never 0, so the last byte always gives the padding length. E.g. 5 bytes get
  // three bytes of value 3 (8 bytes, 12 base64 characters); 8 bytes get a whole block of 8s (16
  // bytes, 24 characters).
  const size_t pad = 8 - clear.size() % 8;
  std::vector<uint8_t> buffer(clear.size() + pad, static_cast<uint8_t>(pad));
  if (!clear.empty()) std::memcpy(buffer.data(), clear.data(), clear.size());
  TDes(keys.des_key).EncryptCbc(buffer, kZeroVector);
  std::string stored = Base64Coder().Encode(buffer);
  Wipe(buffer);
  return stored;
}

std::string DecryptPassword(std::string_view stored, const PasswordKeys& keys) {
  if (stored.empty()) return {};
  std::optional<std::vector<uint8_t>> bytes = Base64Coder().Decode(stored);
  if (!bytes) return {};
  std::string clear;
  const size_t count = bytes->size();
  // DES-CBC works on whole 8-byte blocks. Base64 "=" padding is already stripped by then; e.g. 12
  // characters ending in "=" decode to 8 bytes.
  if (count > 7 && count % 8 == 0) {
    TDes(keys.des_key).DecryptCbc(*bytes, kZeroVector);
    const uint8_t pad = bytes->back();
    // Any other last byte leaves the result empty.
    if (pad >= 1 && pad <= 8)
      clear.assign(reinterpret_cast<const char*>(bytes->data()), count - pad);
  }
  Wipe(*bytes);
  return clear;
}

std::string DecryptPasswordOrKeep(std::string_view value, const PasswordKeys& keys) {
  std::string clear = DecryptPassword(value, keys);
  // A stored empty password also decrypts to empty, so such a value is returned as stored.
  if (clear.empty()) return std::string(value);
  return clear;
}

std::string ScramblePassword(std::string_view clear, const PasswordKeys& keys) {
  if (clear.empty()) return {};
  if (clear.size() > kMaxScrambledPasswordLength)
    throw Error("Password is too long (more than 250 bytes)");
  const size_t n = clear.size();
  std::vector<uint8_t> buffer(n + 4);
  // The header holds the complement of the length; e.g. a length of 2 is stored as FD FF FF FF.
  StoreLe32(buffer.data(), ~static_cast<uint32_t>(n));
  // The bytes are written last to first, each XORed with the mask.
  for (size_t i = 0; i < n; ++i)
    buffer[4 + i] = static_cast<uint8_t>(clear[n - 1 - i]) ^ keys.proxy_mask;
  // xxencode's padding "+" is its character for zero and is not stripped on decoding. E.g. 1
  // password byte gives 5 bytes and 8 characters, which decode back to 6 bytes, so only the header
  // tells where the password ends.
  std::string form = TMimeCoder(MimeKind::Xxencode).Encode(buffer);
  Wipe(buffer);
  return form;
}

std::string UnscramblePassword(std::string_view form, const PasswordKeys& keys) {
  if (form.empty()) return {};
  std::optional<std::vector<uint8_t>> bytes = TMimeCoder(MimeKind::Xxencode).Decode(form);
  if (!bytes) return {};
  std::string clear;
  if (bytes->size() >= 4) {
    const auto& b = *bytes;
    // The header is read back through its complement; a value with the top bit set turns negative
    // and fails the check below.
    const auto length = static_cast<int32_t>(~LoadLe32(b.data()));
    if (length >= 0 && static_cast<size_t>(length) <= kMaxScrambledPasswordLength &&
        static_cast<size_t>(length) <= b.size() - 4) {
      clear.resize(static_cast<size_t>(length));
      // Undoes the reversal and the mask. Bytes after the given length, such as zeros decoded from
      // padding, are ignored.
      for (size_t i = 0; i < clear.size(); ++i)
        clear[i] = static_cast<char>(b[4 + (clear.size() - 1 - i)] ^ keys.proxy_mask);
    }
  }
  Wipe(*bytes);
  return clear;
}

std::string EncryptPassword(std::string_view clear) {
  return WithCurrentKeys([&](const PasswordKeys& k) { return EncryptPassword(clear, k); });
}

std::string DecryptPassword(std::string_view stored) {
  return WithCurrentKeys([&](const PasswordKeys& k) { return DecryptPassword(stored, k); });
}

std::string DecryptPasswordOrKeep(std::string_view value) {
  return WithCurrentKeys([&](const PasswordKeys& k) { return DecryptPasswordOrKeep(value, k); });
}

std::string ScramblePassword(std::string_view clear) {
  return WithCurrentKeys([&](const PasswordKeys& k) { return ScramblePassword(clear, k); });
}

std::string UnscramblePassword(std::string_view form) {
  return WithCurrentKeys([&](const PasswordKeys& k) { return UnscramblePassword(form, k); });
}

}  // namespace quillon
