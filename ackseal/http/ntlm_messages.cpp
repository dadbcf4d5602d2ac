/*
 * Encodes and decodes NTLM messages with little-endian byte helpers. ParseNtlmChallenge reads
 * security buffers through ReadField, which rejects any whose data lies outside the message.
 * NtlmAuthenticateMessage writes a fixed 64-byte header whose buffer fields point at data appended
 * after it, in call order.
 */
#include "ackseal/http/ntlm_messages.h"

#include <algorithm>

#include "platform/codepage.h"

namespace quillon::ackseal {
namespace {

constexpr uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};

// The helpers index without bounds checks, so callers first check the message is long enough.
uint16_t Get16(std::span<const uint8_t> m, size_t at) {
  return uint16_t(m[at] | m[at + 1] << 8);
}
uint32_t Get32(std::span<const uint8_t> m, size_t at) {
  return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
         uint32_t(m[at + 3]) << 24;
}
void Put16(Bytes& m, size_t at, uint32_t v) {
  m[at] = uint8_t(v);
  m[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& m, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) m[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A security buffer (length, maximum length, offset) whose data lies inside the message.
std::optional<Bytes> ReadField(std::span<const uint8_t> message, size_t at) {
  // Only the length and the offset are read; the maximum length at at+2 is not used.
  const size_t length = Get16(message, at);
  const size_t offset = Get32(message, at + 4);
  // The subtraction avoids overflowing offset + length. For example, a 100-byte message with
  // offset 90 and length 20 fails, since only 10 bytes are left.
  if (offset > message.size() || length > message.size() - offset) return std::nullopt;
  return Bytes(message.begin() + offset, message.begin() + offset + length);
}

}  // namespace

Bytes NtlmNegotiateMessage() {
  Bytes m(32, 0);
  std::copy(std::begin(kSignature), std::end(kSignature), m.begin());
  // Type 1; the domain and workstation buffers stay zero, which reads as empty.
  Put32(m, 8, 1);
  Put32(m, 12, kNtlmNegotiateFlags);
  return m;
}

std::optional<NtlmChallengeMessage> ParseNtlmChallenge(std::span<const uint8_t> message) {
  // 32 bytes cover what is read unconditionally: the target name buffer at 12, the flags at 20 and
  // the server challenge at 24 to 31.
  if (message.size() < 32) return std::nullopt;
  if (!std::equal(std::begin(kSignature), std::end(kSignature), message.begin())) {
    return std::nullopt;
  }
  if (Get32(message, 8) != 2) return std::nullopt;
  NtlmChallengeMessage challenge;
  auto target_name = ReadField(message, 12);
  if (!target_name) return std::nullopt;
  challenge.target_name = std::move(*target_name);
  challenge.flags = Get32(message, 20);
  std::copy(message.begin() + 24, message.begin() + 32, challenge.server_challenge.begin());
  if (challenge.flags & kNtlmNegotiateTargetInfo) {
    // The target information buffer lies at 40 to 47, so it needs 48 bytes.
    if (message.size() < 48) return std::nullopt;
    auto target_info = ReadField(message, 40);
    if (!target_info) return std::nullopt;
    challenge.target_info = std::move(*target_info);
  }
  return challenge;
}

Bytes NtlmAuthenticateMessage(const NtlmChallengeMessage& challenge, const NtlmResponses& responses,
                              std::span<const uint8_t> user, std::span<const uint8_t> workstation) {
  constexpr size_t kFixedSize = 64;
  Bytes m(kFixedSize, 0);
  // Room for every field up front: the appends below then never reallocate (and g++ 12 stops
  // seeing the 64 bytes as the vector's whole storage).
  m.reserve(kFixedSize + responses.lm.size() + responses.nt.size() +
            challenge.target_name.size() + user.size() + workstation.size());
  std::copy(std::begin(kSignature), std::end(kSignature), m.begin());
  Put32(m, 8, 3);
  auto add_field = [&m](size_t at, std::span<const uint8_t> data) {
    // Field lengths are 16-bit; every field here is a name or a response of a few hundred bytes.
    const size_t length = std::min<size_t>(data.size(), 0xFFFF);
    Put16(m, at, uint32_t(length));
    Put16(m, at + 2, uint32_t(length));
    // The offset is the current size, so each field's data follows the previous one. With a
    // 24-byte LM response it sits at 64, and the NT response starts at 88.
    Put32(m, at + 4, uint32_t(m.size()));
    m.insert(m.end(), data.begin(), data.begin() + length);
  };
  add_field(12, responses.lm);
  add_field(20, responses.nt);
  add_field(28, challenge.target_name);
  add_field(36, user);
  add_field(44, workstation);
  // The session key buffer has length 0 and points at the end of the message.
  add_field(52, {});
  Put32(m, 60, challenge.flags & ~kNtlmAuthenticateClearedFlags);
  return m;
}

Bytes NtlmNameBytes(std::string_view name, bool unicode) {
  if (!unicode) return Bytes(name.begin(), name.end());
  // With Unicode, the name is converted from the system code page to UTF-16 before taking its
  // bytes.
  return Utf16LeBytes(platform::AnsiToWide(name));
}

}  // namespace quillon::ackseal
