/*
 * Runs two time-stamp protocols for a signer. BuildRequest writes a request about the signature
 * value to a stream and records what the reply must match in a TimestampExpectation. ProcessReply
 * checks the authority's reply and appends the result to the signer's unsigned attributes only
 * when every check passes. The RFC 3161 processor sends a hashed imprint and a random nonce and
 * attaches the token. The Authenticode one sends the signature itself in Base64, attaches one
 * counter-signature per reply signer and hands the reply's certificates to the caller.
 */
#include "ackseal/cms/timestamp_processor.h"

#include <openssl/rand.h>

#include <array>
#include <memory>
#include <string_view>

#include "ackseal/cms/timestamp_attributes.h"
#include "ackseal/cms/timestamp_messages.h"
#include "ackseal/gostcrypto/hash_primitive.h"
#include "ackseal/gostcrypto/random_state.h"
#include "foundation/mime_coder.h"

#include "cms_digest.h"

namespace quillon::ackseal {

namespace {

// Only a THashPrimitive is accepted; ownership moves to the returned pointer once the cast
// succeeds.
std::unique_ptr<THashPrimitive> MakeHash(ObjectFactory hash_class) {
  if (hash_class == nullptr) return nullptr;
  std::unique_ptr<TsmIdentifiedObject> object = hash_class();
  auto* hash = dynamic_cast<THashPrimitive*>(object.get());
  if (hash == nullptr) return nullptr;
  object.release();
  return std::unique_ptr<THashPrimitive>(hash);
}

// A positive INTEGER of kNonceSize random bytes.
bool MakeNonce(RandHandle rand, ByteBuffer& nonce) {
  std::array<uint8_t, TTimestampProcessorRFC3161::kNonceSize> bytes{};
  // A null handle uses OpenSSL's default generator; otherwise the overload taking the handle fills
  // the bytes.
  const bool ok = rand != nullptr ? RAND_bytes(rand, bytes)
                                  : ::RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
  if (!ok) return false;
  bytes[0] |= 0x01;  // never zero, so the integer keeps its full size
  nonce = EncodeBigInteger(BigInteger::FromBytes(bytes));
  return true;
}

bool WriteAll(TStream& output, DerData bytes) {
  return output.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TimestampOutcome Refused(std::string reason) {
  return {false, std::move(reason)};
}

void AddUnsigned(TctsdSignerInfo& signer_info, std::unique_ptr<TCmsAttribute> attribute) {
  signer_info.UnsignedAttributes().push_back(std::move(attribute));
}

}  // namespace

bool TTimestampProcessorRFC3161::BuildRequest(const TctsdSignerInfo& signer_info, TStream& output,
                                              ObjectFactory hash_class, RandHandle rand,
                                              TimestampExpectation& expected) const {
  std::unique_ptr<THashPrimitive> hash = MakeHash(hash_class);
  TTimeStampReq request;
  ByteBuffer imprint, nonce;
  // The imprint is a hash of the signer's signature value, so the token time-stamps that
  // signature.
  if (!hash || !hash->SetMode(kModeHash) || !hash->Apply(signer_info.Signature(), imprint) ||
      !MakeNonce(rand, nonce)) {
    return false;
  }
  // Read before the hash is moved into the request.
  const uint16_t algorithm = hash->Oid();
  request.hash_algorithm = std::move(hash);
  request.hashed_message = imprint;
  request.nonce = nonce;
  const ByteBuffer body = request.Encode();
  if (body.empty() || !WriteAll(output, body)) return false;
  // expected is filled only after the body is written, so a failed call leaves it unchanged.
  expected.hash_algorithm = algorithm;
  expected.imprint = std::move(imprint);
  expected.nonce = std::move(nonce);
  return true;
}

TimestampOutcome TTimestampProcessorRFC3161::ProcessReply(
    TctsdSignerInfo& signer_info, DerData reply, CertificateList&,
    const TimestampExpectation& expected) const {
  TTimeStampResp response;
  size_t pos = 0;
  if (!response.Decode(reply, pos) || pos != reply.size()) {
    return Refused("Time-stamp reply cannot be decoded");
  }
  if (!response.Granted()) {
    return Refused("Time-stamp not granted, status " + std::to_string(response.status));
  }
  if (!response.token) return Refused("Time-stamp reply holds no token");
  const TctTSTInfo* info = response.token->TstInfo();
  if (info == nullptr) return Refused("Time-stamp token holds no TSTInfo");
  // kUnknownOid is refused even when both sides hold it, so an unrecognised algorithm never counts
  // as a match.
  if (info->HashAlgorithm()->Oid() != expected.hash_algorithm ||
      expected.hash_algorithm == kUnknownOid) {
    return Refused("Time-stamp token imprint algorithm differs from the request");
  }
  if (info->HashedMessage() != expected.imprint) {
    return Refused("Time-stamp token imprint differs from the request");
  }
  // No nonce is required when none was sent; otherwise the token must carry exactly the sent
  // bytes.
  if (!expected.nonce.empty() && (!info->Nonce() || *info->Nonce() != expected.nonce)) {
    return Refused("Time-stamp token nonce differs from the request");
  }
  // The token moves onto the signer only here, so a refused reply leaves the signer info
  // unchanged.
  AddUnsigned(signer_info, std::move(response.token));
  return {true, {}};
}

bool TTimestampProcessorAuthenticode::BuildRequest(const TctsdSignerInfo& signer_info,
                                                   TStream& output, ObjectFactory, RandHandle,
                                                   TimestampExpectation& expected) const {
  TctData data;
  data.SetData(signer_info.Signature());
  // SEQUENCE { the time-stamp request identifier, ContentInfo of Data holding the raw signature
  // value }.
  const ByteBuffer request = EncodeSequence(
      {oid_registry::Encoding(oid::kMicrosoftTimeStampRequest), EncodeContentInfo(data)});
  const std::string text = Base64Coder().Encode(request.span());
  std::string body;
  // Base64 is cut into 64-character lines, each ended by CRLF: 100 characters become a
  // 64-character and a 36-character line.
  for (size_t i = 0; i < text.size(); i += 64) {
    body.append(text, i, 64);
    body.append("\r\n");
  }
  body.push_back('\0');
  if (!output.WriteBuffer(body.data(), static_cast<int64_t>(body.size()))) return false;
  // Reset so no algorithm or nonce from an earlier call remains; only the signature value is
  // recorded as the imprint.
  expected = TimestampExpectation();
  expected.imprint = signer_info.Signature();
  return true;
}

TimestampOutcome TTimestampProcessorAuthenticode::ProcessReply(TctsdSignerInfo& signer_info,
                                                               DerData reply,
                                                               CertificateList& certificates,
                                                               const TimestampExpectation&) const {
  std::string text;
  text.reserve(reply.size());
  for (uint8_t c : reply) {
    // Whitespace is dropped anywhere and NULs at the end, so a reply in lines, or ended by NULs,
    // still decodes.
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') text.push_back(static_cast<char>(c));
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::vector<uint8_t> decoded;
  if (text.empty() || !Base64Coder().Decode(text, decoded)) {
    return Refused("Time-stamp reply is not Base64");
  }
  const DerData der(decoded.data(), decoded.size());
  size_t pos = 0;
  std::unique_ptr<TCmsContentType> content = DecodeContentInfo(der, pos);
  auto* signed_data = dynamic_cast<TctSignedData*>(content.get());
  if (signed_data == nullptr || pos != der.size()) {
    return Refused("Time-stamp reply is not a SignedData");
  }
  if (signed_data->SignerInfos().empty()) return Refused("Time-stamp reply holds no signer");

  // Counter-signatures are gathered first and attached only after every reply signer passes, so
  // one bad signer leaves signer_info and certificates unchanged.
  std::vector<std::unique_ptr<Ta_counterSignature>> counter_signatures;
  for (const auto& counter_signer : signed_data->SignerInfos()) {
    const auto* digest =
        FindAttribute<Ta_messageDigest>(counter_signer->SignedAttributes(), oid::kMessageDigest);
    // Each reply signer's messageDigest must equal the digest of the signature value under that
    // signer's own digest algorithm.
    const std::optional<ByteBuffer> expected_digest =
        DigestWith(*counter_signer->DigestAlgorithm(), signer_info.Signature());
    if (digest == nullptr || !expected_digest || digest->Digest() != *expected_digest) {
      return Refused("Time-stamp counter-signature digest differs from the signature");
    }
    auto attribute = std::make_unique<Ta_counterSignature>();
    // ElementAsRead supplies the SignerInfo bytes as received, which the attribute keeps byte for
    // byte.
    if (!attribute->SetSignerInfo(counter_signer->ElementAsRead())) {
      return Refused("Time-stamp reply cannot be decoded");
    }
    counter_signatures.push_back(std::move(attribute));
  }
  for (auto& attribute : counter_signatures) AddUnsigned(signer_info, std::move(attribute));
  for (auto& certificate : signed_data->Certificates()) {
    certificates.push_back(std::move(certificate));
  }
  // The certificates were moved into the caller's list above; clearing drops the moved-from
  // entries from the reply.
  signed_data->Certificates().clear();
  return {true, {}};
}

// Static locals build each processor once and share it across calls; any selector other than
// kTimestampAuthenticode gets RFC 3161.
const TTimestampProcessorAbstract& TimestampProcessor(int32_t selector) {
  static const TTimestampProcessorRFC3161 rfc3161;
  static const TTimestampProcessorAuthenticode authenticode;
  if (selector == kTimestampAuthenticode) return authenticode;
  return rfc3161;
}

}  // namespace quillon::ackseal
