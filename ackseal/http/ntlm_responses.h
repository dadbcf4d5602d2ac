#pragma once
// The challenge responses of NTLM: the LM and NT password hashes, the version 1 responses, the
// NTLM2 session response and the version 2 (LMv2, NTLMv2) responses. Pure functions over bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::ackseal {

using NtlmHash = std::array<uint8_t, 16>;
using NtlmChallenge8 = std::array<uint8_t, 8>;
using Bytes = std::vector<uint8_t>;

// The pair of responses that go into the LM and NT fields of the authenticate message.
struct NtlmResponses {
  Bytes lm;
  Bytes nt;
};

// UTF-16 text as little-endian bytes.
Bytes Utf16LeBytes(std::u16string_view text);

// The LM hash: the 8-bit password in upper case, cut or zero-padded to 14 bytes, each half a DES
// key that encrypts "KGS!@#$%".
NtlmHash LmOwfV1(std::string_view password);
// The NT hash: MD4 of the UTF-16LE password.
NtlmHash NtOwfV1(std::u16string_view password);
// The 24-byte response: the hash, zero-padded to 21 bytes, as three DES keys over the challenge.
Bytes DesL(const NtlmHash& key, const NtlmChallenge8& challenge);
// The NT response of the NTLM2 session scheme: DesL over the first 8 bytes of
// MD5(server challenge, client challenge).
Bytes Ntlm2SessionNtResponse(const NtlmHash& nt_hash, const NtlmChallenge8& server_challenge,
                             const NtlmChallenge8& client_challenge);
// The version 2 hash: HMAC-MD5 under the NT hash over the UTF-16LE upper-case user name followed
// by the domain.
NtlmHash NtOwfV2(std::u16string_view password, std::u16string_view user,
                 std::u16string_view domain);
// HMAC-MD5(hash, server challenge + client challenge) followed by the client challenge.
Bytes LmV2Response(const NtlmHash& v2_hash, const NtlmChallenge8& server_challenge,
                   const NtlmChallenge8& client_challenge);
// The version 2 client blob: versions 1 and 1, six zero bytes, the time (100 ns since 1601,
// little-endian), the client challenge, four zero bytes, the target information, four zero bytes.
Bytes NtlmV2Blob(uint64_t filetime, const NtlmChallenge8& client_challenge,
                 std::span<const uint8_t> target_info);
// HMAC-MD5(hash, server challenge + blob) followed by the blob.
Bytes NtlmV2Response(const NtlmHash& v2_hash, const NtlmChallenge8& server_challenge,
                     std::span<const uint8_t> blob);

// Upper case of a UTF-16 text for the version 2 hash: ASCII, Latin-1 and Cyrillic letters.
std::u16string UpperUtf16(std::u16string_view text);

// The response kinds and how the LAN Manager compatibility level chooses between them.
enum class NtlmResponseKind { LmAndNtV1, NtV1Twice, Ntlm2Session, V2 };
NtlmResponseKind ChooseNtlmResponse(int lm_compatibility_level, bool server_offers_ntlm2);

// What a response needs besides the kind.
struct NtlmResponseInput {
  std::string password;          // 8-bit, for the LM hash
  std::u16string password_wide;  // for the NT hashes
  std::u16string user;           // as given; upper-cased for version 2
  std::u16string domain;         // as received
  NtlmChallenge8 server_challenge{};
  NtlmChallenge8 client_challenge{};
  uint64_t filetime = 0;
  Bytes target_info;
};

NtlmResponses ComputeNtlmResponses(NtlmResponseKind kind, const NtlmResponseInput& input);

}  // namespace quillon::ackseal
