/*
 * Computes NTLM password hashes and challenge responses. ChooseNtlmResponse maps a level and the
 * server's NTLM2 flag to a response kind. ComputeNtlmResponses derives the hash that kind needs
 * and builds the LM and NT responses from it with DES, MD5 and HMAC-MD5. Intermediate hashes, keys
 * and padded buffers are wiped; only the responses leave.
 */
#include "ackseal/http/ntlm_responses.h"

#include <algorithm>
#include <string>

#include "foundation/des.h"
#include "foundation/hmac_md5.h"
#include "foundation/md5.h"
#include "foundation/secret.h"

#include "md4.h"

namespace quillon::ackseal {
namespace {

// Spreads 56 key bits over 8 bytes, seven bits per byte from the top; the parity bit is unused.
std::array<uint8_t, 8> DesKey56(const uint8_t* k) {
  // k[0] passes whole; each following byte joins the low bits of one byte to the top bits of the
  // next. For example, byte 1 is the low bit of k[0] followed by the top seven bits of k[1].
  return {k[0],
          uint8_t(k[0] << 7 | k[1] >> 1),
          uint8_t(k[1] << 6 | k[2] >> 2),
          uint8_t(k[2] << 5 | k[3] >> 3),
          uint8_t(k[3] << 4 | k[4] >> 4),
          uint8_t(k[4] << 3 | k[5] >> 5),
          uint8_t(k[5] << 2 | k[6] >> 6),
          uint8_t(k[6] << 1)};
}

void DesEncrypt56(const uint8_t* key7, const uint8_t* in, uint8_t* out) {
  std::array<uint8_t, 8> key = DesKey56(key7);
  TDes des(key);
  des.EncryptBlock(in, out);
  Wipe(key);
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

NtlmHash ToHash(const Md5Digest& digest) {
  NtlmHash hash;
  std::copy(digest.begin(), digest.end(), hash.begin());
  return hash;
}

}  // namespace

Bytes Utf16LeBytes(std::u16string_view text) {
  Bytes bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  }
  return bytes;
}

std::u16string UpperUtf16(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    // Only ASCII, Latin-1 letters other than 0x00F7, and basic Cyrillic are mapped. For example,
    // 0x00E9 becomes 0x00C9, 0x0430 becomes 0x0410 and 0x0451 becomes 0x0401; everything else is
    // unchanged.
    if ((c >= u'a' && c <= u'z') || (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) ||
        (c >= 0x0430 && c <= 0x044F)) {
      c = char16_t(c - 0x20);
    } else if (c >= 0x0450 && c <= 0x045F) {
      c = char16_t(c - 0x50);
    }
  }
  return upper;
}

NtlmHash LmOwfV1(std::string_view password) {
  uint8_t key[14] = {};
  // Only the first 14 bytes count and only ASCII letters are uppercased. A shorter password leaves
  // zeros, so "abc" keys as "ABC" plus 11 zero bytes.
  for (size_t i = 0; i < password.size() && i < 14; ++i) {
    const char c = password[i];
    key[i] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  static constexpr uint8_t kMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
  NtlmHash hash;
  // Each 7-byte half of the key encrypts the same fixed block, giving the two halves of the
  // 16-byte hash.
  DesEncrypt56(key, kMagic, hash.data());
  DesEncrypt56(key + 7, kMagic, hash.data() + 8);
  Wipe(key);
  return hash;
}

NtlmHash NtOwfV1(std::u16string_view password) {
  Bytes bytes = Utf16LeBytes(password);
  const Md4Digest digest = Md4Sum(bytes);
  WipeAndClear(bytes);
  return digest;
}

Bytes DesL(const NtlmHash& key, const NtlmChallenge8& challenge) {
  // The 16-byte key is padded with zeros to 21 bytes, making three 7-byte DES keys. Each key
  // encrypts the challenge into 8 of the 24 response bytes.
  uint8_t padded[21] = {};
  std::copy(key.begin(), key.end(), padded);
  Bytes response(24);
  for (int i = 0; i < 3; ++i)
    DesEncrypt56(padded + 7 * i, challenge.data(), &response[size_t(8 * i)]);
  Wipe(padded);
  return response;
}

Bytes Ntlm2SessionNtResponse(const NtlmHash& nt_hash, const NtlmChallenge8& server_challenge,
                             const NtlmChallenge8& client_challenge) {
  TMd5 md5;
  md5.Update(server_challenge.data(), server_challenge.size());
  md5.Update(client_challenge.data(), client_challenge.size());
  const Md5Digest digest = md5.Final();
  NtlmChallenge8 session;
  // The first 8 bytes of MD5(server challenge, client challenge) take the place of the challenge
  // for DesL.
  std::copy(digest.begin(), digest.begin() + 8, session.begin());
  return DesL(nt_hash, session);
}

NtlmHash NtOwfV2(std::u16string_view password, std::u16string_view user,
                 std::u16string_view domain) {
  NtlmHash nt = NtOwfV1(password);
  // Only the user name is uppercased; the domain is used as given.
  Bytes text = Utf16LeBytes(UpperUtf16(user) + std::u16string(domain));
  const NtlmHash v2 = ToHash(HmacMd5(AsText(nt), AsText(text)));
  Wipe(nt);
  return v2;
}

Bytes LmV2Response(const NtlmHash& v2_hash, const NtlmChallenge8& server_challenge,
                   const NtlmChallenge8& client_challenge) {
  Bytes text(server_challenge.begin(), server_challenge.end());
  text.insert(text.end(), client_challenge.begin(), client_challenge.end());
  const Md5Digest mac = HmacMd5(AsText(v2_hash), AsText(text));
  // The 16-byte HMAC is followed by the 8-byte client challenge: 24 bytes in all.
  Bytes response(mac.size() + client_challenge.size());
  std::copy(mac.begin(), mac.end(), response.begin());
  std::copy(client_challenge.begin(), client_challenge.end(),
            response.begin() + static_cast<std::ptrdiff_t>(mac.size()));
  return response;
}

Bytes NtlmV2Blob(uint64_t filetime, const NtlmChallenge8& client_challenge,
                 std::span<const uint8_t> target_info) {
  // The header is 1, 1 and six zeros, followed by the time stamp little-endian, the client
  // challenge, 4 zeros, the target information and 4 more zeros: 32 bytes plus the target
  // information.
  Bytes blob = {1, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) blob.push_back(uint8_t(filetime >> (8 * i)));
  blob.insert(blob.end(), client_challenge.begin(), client_challenge.end());
  blob.insert(blob.end(), 4, 0);
  blob.insert(blob.end(), target_info.begin(), target_info.end());
  blob.insert(blob.end(), 4, 0);
  return blob;
}

Bytes NtlmV2Response(const NtlmHash& v2_hash, const NtlmChallenge8& server_challenge,
                     std::span<const uint8_t> blob) {
  Bytes text(server_challenge.begin(), server_challenge.end());
  text.insert(text.end(), blob.begin(), blob.end());
  const Md5Digest proof = HmacMd5(AsText(v2_hash), AsText(text));
  Bytes response(proof.size() + blob.size());
  std::copy(proof.begin(), proof.end(), response.begin());
  std::copy(blob.begin(), blob.end(), response.begin() + static_cast<std::ptrdiff_t>(proof.size()));
  return response;
}

NtlmResponseKind ChooseNtlmResponse(int level, bool server_offers_ntlm2) {
  switch (level) {
    // Levels 0 to 2 choose NTLM2 session responses when the server offers them; otherwise level 2
    // sends the NT response in both fields. Levels 3 to 5 always use v2. Any other level, for
    // example 6, takes NTLM2 when offered and v2 otherwise.
    case 0:
    case 1:
      return server_offers_ntlm2 ? NtlmResponseKind::Ntlm2Session : NtlmResponseKind::LmAndNtV1;
    case 2:
      return server_offers_ntlm2 ? NtlmResponseKind::Ntlm2Session : NtlmResponseKind::NtV1Twice;
    case 3:
    case 4:
    case 5:
      return NtlmResponseKind::V2;
    default:
      return server_offers_ntlm2 ? NtlmResponseKind::Ntlm2Session : NtlmResponseKind::V2;
  }
}

NtlmResponses ComputeNtlmResponses(NtlmResponseKind kind, const NtlmResponseInput& input) {
  NtlmResponses out;
  switch (kind) {
    case NtlmResponseKind::LmAndNtV1: {
      NtlmHash lm = LmOwfV1(input.password);
      NtlmHash nt = NtOwfV1(input.password_wide);
      out.lm = DesL(lm, input.server_challenge);
      out.nt = DesL(nt, input.server_challenge);
      Wipe(lm);
      Wipe(nt);
      break;
    }
    case NtlmResponseKind::NtV1Twice: {
      NtlmHash nt = NtOwfV1(input.password_wide);
      out.nt = DesL(nt, input.server_challenge);
      out.lm = out.nt;
      Wipe(nt);
      break;
    }
    case NtlmResponseKind::Ntlm2Session: {
      NtlmHash nt = NtOwfV1(input.password_wide);
      // The LM field is the 8-byte client challenge padded with 16 zeros to 24 bytes.
      out.lm.assign(input.client_challenge.begin(), input.client_challenge.end());
      out.lm.insert(out.lm.end(), 16, 0);
      out.nt = Ntlm2SessionNtResponse(nt, input.server_challenge, input.client_challenge);
      Wipe(nt);
      break;
    }
    case NtlmResponseKind::V2: {
      // Only this kind uses the user, domain, time stamp and target information.
      NtlmHash v2 = NtOwfV2(input.password_wide, input.user, input.domain);
      out.lm = LmV2Response(v2, input.server_challenge, input.client_challenge);
      const Bytes blob = NtlmV2Blob(input.filetime, input.client_challenge, input.target_info);
      out.nt = NtlmV2Response(v2, input.server_challenge, blob);
      Wipe(v2);
      break;
    }
  }
  return out;
}

}  // namespace quillon::ackseal
