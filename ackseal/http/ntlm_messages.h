#pragma once
// The three NTLM messages as bytes: the client's negotiate message (type 1), the server's
// challenge (type 2, parsed here with every field checked against the message's size) and the
// client's authenticate message (type 3). Integers are little-endian.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ackseal/http/ntlm_responses.h"

namespace quillon::ackseal {

inline constexpr uint32_t kNtlmNegotiateUnicode = 0x00000001;
inline constexpr uint32_t kNtlmNegotiateNtlm2 = 0x00080000;
inline constexpr uint32_t kNtlmNegotiateTargetInfo = 0x00800000;
// Unicode, OEM, request target, NTLM, always sign, NTLM2 session security, 128-bit, 56-bit.
inline constexpr uint32_t kNtlmNegotiateFlags = 0xA0088207;
// Bits of the server's flags the authenticate message does not repeat: the target types and
// the version flag.
inline constexpr uint32_t kNtlmAuthenticateClearedFlags = 0x02070000;

// What the client keeps from the server's challenge message.
struct NtlmChallengeMessage {
  Bytes target_name;
  uint32_t flags = 0;
  NtlmChallenge8 server_challenge{};
  Bytes target_info;
};

// The 32-byte negotiate message.
Bytes NtlmNegotiateMessage();

// The challenge message, or nothing when it is shorter than 32 bytes, lacks the signature or the
// type 2, or a field it uses (target name; target information when the flags announce it) lies
// outside the message.
std::optional<NtlmChallengeMessage> ParseNtlmChallenge(std::span<const uint8_t> message);

// The authenticate message: the responses, the domain as the challenge named it, the user and
// workstation names (already in the form the flags ask for), an empty session key and the
// server's flags without kNtlmAuthenticateClearedFlags.
Bytes NtlmAuthenticateMessage(const NtlmChallengeMessage& challenge, const NtlmResponses& responses,
                              std::span<const uint8_t> user, std::span<const uint8_t> workstation);

// A name for the authenticate message: UTF-16LE converted from the system code page when the
// server speaks Unicode, the 8-bit text as it is otherwise.
Bytes NtlmNameBytes(std::string_view name, bool unicode);

}  // namespace quillon::ackseal
