#pragma once
// The two reversible encodings of passwords kept in records and option values:
//  - stored passwords: padding to whole 8-byte blocks, DES-CBC under the stored-password key with
//    a zero vector, then base64 (user, job and administrator passwords, passwords in options);
//  - proxy passwords: a 32-bit length header and the reversed bytes XORed with the proxy mask,
//    then the xxencode alphabet (the time-stamp proxy password of the signing options).
// Every reader and writer of these values, the console and the signing plug-in alike, must use
// the same keys; they come from one process-wide setting.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

struct PasswordKeys {
  std::array<uint8_t, 8> des_key;
  uint8_t proxy_mask;
};

// The defaults of the setting, which every deployment shares unless its configuration changes
// both sides: stored-password key 3B 8E 1D 64 C7 52 A9 0F, proxy mask A7.
inline constexpr PasswordKeys kDefaultPasswordKeys{{0x3B, 0x8E, 0x1D, 0x64, 0xC7, 0x52, 0xA9, 0x0F},
                                                   0xA7};

// The process-wide keys; safe to read from any thread while a program sets them from its
// configuration.
PasswordKeys CurrentPasswordKeys();
void SetCurrentPasswordKeys(const PasswordKeys& keys);

// The longest password the proxy encoding reads back.
inline constexpr size_t kMaxScrambledPasswordLength = 250;

// Overloads without keys use CurrentPasswordKeys().

// An empty password gives one block of padding, 12 characters.
std::string EncryptPassword(std::string_view clear);
std::string EncryptPassword(std::string_view clear, const PasswordKeys& keys);

// The clear password, or an empty text when the stored form does not decode, is not a whole
// number of blocks, or ends in a padding byte outside 1 to 8.
std::string DecryptPassword(std::string_view stored);
std::string DecryptPassword(std::string_view stored, const PasswordKeys& keys);

// DecryptPassword of the value when that is not empty, else the value itself: for option values
// that may also be kept in clear text.
std::string DecryptPasswordOrKeep(std::string_view value);
std::string DecryptPasswordOrKeep(std::string_view value, const PasswordKeys& keys);

// An empty password gives an empty text. Raises Error for a password longer than
// kMaxScrambledPasswordLength bytes, which could not be read back.
std::string ScramblePassword(std::string_view clear);
std::string ScramblePassword(std::string_view clear, const PasswordKeys& keys);

// The clear password, or an empty text when the form does not decode or its header names a length
// above kMaxScrambledPasswordLength or more bytes than the form holds.
std::string UnscramblePassword(std::string_view form);
std::string UnscramblePassword(std::string_view form, const PasswordKeys& keys);

}  // namespace quillon
