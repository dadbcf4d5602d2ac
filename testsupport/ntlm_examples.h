#pragma once
// The published NTLM examples (MS-NLMP: user "User", domain "Domain", password "Password", server
// challenge 0123456789abcdef, client challenge aa..aa, time 0), a challenge message built from
// them and a reader of the fields of an authenticate message.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ackseal/http/ntlm_responses.h"
#include "foundation/md5.h"
#include "testsupport/hex_bytes.h"

namespace quillon::ackseal::testing {

inline std::string Hex(std::span<const uint8_t> bytes) {
  return DigestToHex(bytes);
}

inline Bytes FromHex(std::string_view hex) {
  return quillon::testing::HexBytes(hex);
}

// The version 1 responses of the example, which depend only on the password and the server
// challenge.
inline constexpr char kExampleLmV1[] = "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13";
inline constexpr char kExampleNtV1[] = "67c43011f30298a2ad35ece64f16331c44bdbed927841f94";

// The AV pairs of the version 2 example: NetBIOS domain "Domain", NetBIOS computer "Server".
inline constexpr char kExampleTargetInfo[] =
    "02000c0044006f006d00610069006e00"
    "01000c00530065007200760065007200"
    "00000000";

inline NtlmResponseInput ExampleInput() {
  NtlmResponseInput input;
  input.password = "Password";
  input.password_wide = u"Password";
  input.user = u"User";
  input.domain = u"Domain";
  input.server_challenge = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  input.client_challenge.fill(0xaa);
  input.filetime = 0;
  input.target_info = FromHex(kExampleTargetInfo);
  return input;
}

// A challenge message: target name "Server" (UTF-16), the given flags, challenge
// 0123456789abcdef, and the example target information when the flags announce it.
inline Bytes ChallengeMessage(uint32_t flags) {
  Bytes m = FromHex(
      "4e544c4d53535000"
      "02000000"
      "0c000c0038000000");
  for (int i = 0; i < 4; ++i) m.push_back(uint8_t(flags >> (8 * i)));
  const Bytes challenge = FromHex("0123456789abcdef");
  m.insert(m.end(), challenge.begin(), challenge.end());
  m.insert(m.end(), 8, 0);
  const Bytes info = FromHex(kExampleTargetInfo);
  const uint32_t info_offset = 0x38 + 12;
  m.push_back(uint8_t(info.size()));
  m.push_back(0);
  m.push_back(uint8_t(info.size()));
  m.push_back(0);
  for (int i = 0; i < 4; ++i) m.push_back(uint8_t(info_offset >> (8 * i)));
  m.resize(0x38, 0);
  const Bytes name = Utf16LeBytes(u"Server");
  m.insert(m.end(), name.begin(), name.end());
  m.insert(m.end(), info.begin(), info.end());
  return m;
}

struct AuthenticateFields {
  Bytes lm, nt, domain, user, workstation, session_key;
  uint32_t flags = 0;
};

inline AuthenticateFields ReadAuthenticate(const Bytes& m) {
  AuthenticateFields f;
  EXPECT_GE(m.size(), 64u);
  if (m.size() < 64) return f;
  EXPECT_EQ(Hex(std::span(m).first(12)), "4e544c4d5353500003000000");
  auto field = [&m](size_t at) {
    const size_t length = m[at] | m[at + 1] << 8;
    const size_t offset = m[at + 4] | m[at + 5] << 8 | m[at + 6] << 16 | size_t(m[at + 7]) << 24;
    EXPECT_EQ(length, size_t(m[at + 2] | m[at + 3] << 8));
    EXPECT_LE(offset + length, m.size());
    if (offset + length > m.size()) return Bytes();
    return Bytes(m.begin() + offset, m.begin() + offset + length);
  };
  f.lm = field(12);
  f.nt = field(20);
  f.domain = field(28);
  f.user = field(36);
  f.workstation = field(44);
  f.session_key = field(52);
  f.flags = uint32_t(m[60] | m[61] << 8 | m[62] << 16 | uint32_t(m[63]) << 24);
  return f;
}

}  // namespace quillon::ackseal::testing
