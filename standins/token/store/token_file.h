#pragma once
// The token file of the software key tokens: the tokens plugged in, in device order.
//
// An INI text with one section per token (any unique section name; the order of the sections is
// the device order). Keys, all required unless marked:
//
//   SerialNumber=CR1-0001        1 to 255 bytes of 8-bit text, no control characters
//   PinIterations=10000          optional group: the PIN check, PBKDF2-HMAC-SHA256 of the PIN;
//   PinSalt=<hex>                without it the token needs no log-on
//   PinHash=<hex, 32 bytes>
//   CurveDegree=163              DSTU 4145 curve in polynomial basis: m, 163 to 571
//   CurveTerms=7,6,3             the reduction polynomial's terms below m, descending (1 or 3)
//   CurveA=1                     0 or 1
//   CurveB=<hex>                 numbers: hexadecimal, most significant digit first,
//   CurveOrder=<hex>             at most 72 bytes
//   BasePoint=<hex>              the base point's compressed form
//   ByteOrder=little             or big: the order of the public key and signature bytes handed out
//   PrivateKey=<hex>             the key in clear, when no storage password protects it; or
//   StorageIterations=10000      the key sealed under the storage password: AES-256-GCM with a
//   StorageSalt=<hex>            PBKDF2-HMAC-SHA256 key; SealedPrivateKey is the 12-byte nonce,
//   SealedPrivateKey=<hex>       the ciphertext and the 16-byte tag
//
// Salts are 8 to 64 bytes, iteration counts 1 to 1000000. Unknown keys are ignored.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/secret.h"

namespace quillon::token {

inline constexpr size_t kMaxSerialNumberLength = 255;
inline constexpr size_t kMaxNumberBytes = 72;
inline constexpr size_t kMaxTokens = 64;
inline constexpr size_t kMaxTokenFileSize = 1 << 20;
inline constexpr uint32_t kMaxIterations = 1000000;
inline constexpr uint32_t kDefaultIterations = 10000;

// A DSTU 4145 curve in polynomial basis as the curve library sets it up. Numbers are most
// significant byte first.
struct TokenCurve {
  uint32_t m = 0;
  // Terms in descending order; a trinomial has k2 = k3 = 0.
  uint32_t k1 = 0, k2 = 0, k3 = 0;
  uint32_t a = 0;
  std::vector<uint8_t> b;
  std::vector<uint8_t> n;
  std::vector<uint8_t> base_point;  // compressed form
};

// PBKDF2-HMAC-SHA256 of a password; empty when there is no password to check.
struct PasswordCheck {
  uint32_t iterations = 0;
  std::vector<uint8_t> salt;
  std::vector<uint8_t> hash;

  bool empty() const { return hash.empty(); }
};

struct TokenRecord {
  std::string serial_number;
  PasswordCheck pin;
  TokenCurve curve;
  bool big_endian = false;
  // The key in clear, most significant byte first; empty when sealed.
  SecretBytes private_key;
  uint32_t storage_iterations = 0;
  std::vector<uint8_t> storage_salt;
  std::vector<uint8_t> sealed_key;

  bool Sealed() const { return !sealed_key.empty(); }
};

// What a test or a set-up tool knows of a token.
struct SoftTokenSpec {
  std::string serial_number;
  std::string pin;               // empty: no log-on
  std::string storage_password;  // empty: the key is kept in clear
  TokenCurve curve;
  bool big_endian = false;
  std::vector<uint8_t> private_key;  // most significant byte first
  uint32_t iterations = kDefaultIterations;
};

// The record of a token, the PIN hashed and the key sealed with fresh salts. Throws quillon::Error
// for what a token file could not hold.
TokenRecord MakeTokenRecord(const SoftTokenSpec& spec);

bool CheckPassword(const PasswordCheck& check, std::span<const uint8_t> password);
// The clear key of a sealed record; false when the password does not open it.
bool UnsealPrivateKey(const TokenRecord& token, std::span<const uint8_t> password,
                      SecretBytes& key);

std::string FormatTokenFile(const std::vector<TokenRecord>& tokens);
// Written through a temporary file renamed into place, readable by the owner only.
bool SaveTokenFile(const std::string& path, const std::vector<TokenRecord>& tokens);

// On failure returns false with error naming the section and the key; tokens is then unchanged.
bool ParseTokenFile(std::string_view text, std::vector<TokenRecord>& tokens, std::string& error);

enum class TokenFileStatus { kLoaded, kMissing, kBad };
TokenFileStatus LoadTokenFile(const std::string& path, std::vector<TokenRecord>& tokens,
                              std::string& error);

}  // namespace quillon::token
