// Every CMS and time-stamp decoder, decoding into an object that already holds something: the
// new contents replace the old, and a failed decode keeps the old (decode_again.h).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ackseal/cms/cms_attribute.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/tests/signing_fixture.h"
#include "ackseal/cms/timestamp_attributes.h"
#include "ackseal/cms/timestamp_messages.h"
#include "ackseal/cms/tst_info.h"
#include "testsupport/decode_again.h"

namespace quillon::ackseal {
namespace {

using testing::DecodeAgainCase;
using testing::Hex;
using testing::HexOf;
using testing::SignContent;
using testing::SignerInfoOf;

constexpr int64_t kMoment = 1767225600;  // 2026-01-01 00:00:00 UTC
// Arcs of an object identifier used where no registered type should match: the type of the unknown
// attribute and the policy field of each TSTInfo.
constexpr uint32_t kUnregisteredArcs[] = {1, 2, 3, 4};

// Gives a fresh, empty object of T behind the TASN1Primitive base, so each case can make the
// object it decodes into twice.
template <class T>
std::unique_ptr<TASN1Primitive> Make() {
  return std::make_unique<T>();
}

// The whole ContentInfo encoding of a detached signature of content at moment, as the timestamp
// token and response cases carry it.
ByteBuffer SignatureOf(const char* content, int64_t moment) {
  return EncodeContentInfo(*SignContent(content, moment));
}

// Only the SignerInfo element of such a signature, which is what the counterSignature attribute
// holds.
ByteBuffer SignerInfoElement(const char* content, int64_t moment) {
  return SignerInfoOf(*SignContent(content, moment)).Encode();
}

ByteBuffer DataContentInfo(const char* text) {
  TctData data;
  data.SetData(ByteBuffer::FromText(text));
  return data.Encode();
}

ByteBuffer DigestAttribute(const ByteBuffer& digest) {
  Ta_messageDigest attribute;
  attribute.SetDigest(digest);
  return attribute.Encode();
}

// SetToken reports whether it took the bytes; a refusal fails the test here, where its cause is
// plain.
ByteBuffer TokenAttribute(const ByteBuffer& token) {
  Ta_signatureTimeStampToken attribute;
  EXPECT_TRUE(attribute.SetToken(token));
  return attribute.Encode();
}

ByteBuffer CounterSignatureAttribute(const ByteBuffer& signer_info) {
  Ta_counterSignature attribute;
  EXPECT_TRUE(attribute.SetSignerInfo(signer_info));
  return attribute.Encode();
}

ByteBuffer Gost34311Identifier() {
  return TaGOST34311().Encode();
}

// The imprint is 32 zero bytes except the first, so two requests built with different imprint_byte
// values differ in their imprint; without the flag, nonce and certReq are left unset.
ByteBuffer TimeStampRequest(uint8_t imprint_byte, bool with_nonce_and_cert_req) {
  TTimeStampReq request;
  request.hash_algorithm = std::make_unique<TaGOST34311>();
  request.hashed_message = ByteBuffer(32);
  request.hashed_message[0] = imprint_byte;
  if (with_nonce_and_cert_req) {
    request.nonce = EncodeInteger(0x1234);
    request.cert_req = true;
  }
  return request.Encode();
}

// Shows the re-encoding plus markers for a present nonce and certReq; the second request sets
// neither, so a nonce or certReq kept from the first decode changes this text.
std::string TimeStampRequestView(const TASN1Primitive& object) {
  const auto& request = dynamic_cast<const TTimeStampReq&>(object);
  return HexOf(request.Encode()) + (request.nonce ? " nonce" : "") +
         (request.cert_req ? " certReq" : "");
}

// Status, each status text in quotes, the failInfo bytes, and the token bytes only when a token is
// present, so a token left from the first response would show.
std::string TimeStampResponseView(const TASN1Primitive& object) {
  const auto& response = dynamic_cast<const TTimeStampResp&>(object);
  std::string view = "status " + std::to_string(response.status);
  for (const std::string& text : response.status_string) view += " \"" + text + "\"";
  view += " failInfo " + HexOf(response.fail_info);
  if (response.token) view += " token " + HexOf(response.token->Token());
  return view;
}

ByteBuffer TstInfo(int32_t version, uint8_t imprint_byte, const char* serial, bool with_nonce) {
  ByteBuffer imprint(32);
  imprint[0] = imprint_byte;
  return EncodeSequence({EncodeInteger(version), *EncodeOid(kUnregisteredArcs),
                         EncodeSequence({Gost34311Identifier(), EncodeOctetString(imprint)}),
                         EncodeBigInteger(BigInteger::FromHex(serial)),
                         WriteTLV(kTagGeneralizedTime, "20260101000000Z"),
                         with_nonce ? EncodeInteger(77) : ByteBuffer()});
}

// Reads the decoded fields through their accessors as well as the re-encoding, so a getter still
// holding a value from the first decode is caught even when the encoding is right.
std::string TstInfoView(const TASN1Primitive& object) {
  const auto& info = dynamic_cast<const TctTSTInfo&>(object);
  return HexOf(info.Encode()) + " version " + std::to_string(info.Version()) + " imprint " +
         HexOf(info.HashedMessage()) + " serial " + HexOf(info.SerialNumber().ToBytes()) +
         " time " + info.GenTime().text + (info.Nonce() ? " nonce " + HexOf(*info.Nonce()) : "");
}

TEST(DecodeAgain, CmsAndTimestampObjects) {
  const ByteBuffer first_signature = SignatureOf("first notification", kMoment);
  // The second signature differs in content and in signing time (60 seconds later), so every field
  // the decoder fills differs between the two decodes.
  const ByteBuffer second_signature = SignatureOf("second notification", kMoment + 60);
  const ByteBuffer first_info = SignerInfoElement("first notification", kMoment);
  const ByteBuffer second_info = SignerInfoElement("second notification", kMoment + 60);
  const ByteBuffer unknown_oid = *EncodeOid(kUnregisteredArcs);

  // Each case gives a name, the factory, a first encoding and a second one; the last three pass {}
  // before a view function that shows fields the bare encoding does not.
  const DecodeAgainCase cases[] = {
      {"SignedData (signer infos, certificates and digest algorithms are lists)",
       Make<TctSignedData>, first_signature, second_signature},
      {"data", Make<TctData>, DataContentInfo("first"), DataContentInfo("second")},
      {"SignerInfo", Make<TctsdSignerInfo>, first_info, second_info},
      {"contentType", Make<Ta_contentType>, Ta_contentType(oid::kData).Encode(),
       Ta_contentType(oid::kTstInfo).Encode()},
      {"messageDigest", Make<Ta_messageDigest>, DigestAttribute(Hex("01 02 03")),
       DigestAttribute(Hex("04"))},
      {"signingTime", Make<Ta_signingTime>, Ta_signingTime(kMoment).Encode(),
       Ta_signingTime(kMoment + 60).Encode()},
      {"binarySigningTime", Make<Ta_binarySigningTime>, Ta_binarySigningTime(kMoment).Encode(),
       Ta_binarySigningTime(kMoment + 60).Encode()},
      {"signatureTimeStampToken", Make<Ta_signatureTimeStampToken>, TokenAttribute(first_signature),
       TokenAttribute(second_signature)},
      {"counterSignature", Make<Ta_counterSignature>, CounterSignatureAttribute(first_info),
       CounterSignatureAttribute(second_info)},
      {"attribute of an unknown type", Make<TCmsUnknownAttribute>,
       EncodeSequence({unknown_oid, EncodeSet({EncodeInteger(1)})}),
       EncodeSequence({unknown_oid, EncodeSet({EncodeInteger(2), EncodeInteger(3)})})},
      {"TimeStampReq (the second has no nonce and no certReq)",
       Make<TTimeStampReq>,
       TimeStampRequest(1, true),
       TimeStampRequest(2, false),
       {},
       TimeStampRequestView},
      {"TimeStampResp (the second has status texts and no token)",
       Make<TTimeStampResp>,
       EncodeSequence({EncodeSequence({EncodeInteger(0)}), first_signature}),
       EncodeSequence(
           {EncodeSequence({EncodeInteger(2), EncodeSequence({WriteTLV(kTagUtf8String, "refused")}),
                            EncodeBitString(Hex("80"), 7)})}),
       {},
       TimeStampResponseView},
      {"TSTInfo (the second has no nonce)",
       Make<TctTSTInfo>,
       TstInfo(1, 1, "0A", true),
       TstInfo(2, 2, "0B", false),
       {},
       TstInfoView},
  };
  // Each case is run on its own object made by its factory, so the cases share no state.
  for (const DecodeAgainCase& c : cases) testing::ExpectDecodeReplacesAndFailureKeeps(c);
}

}  // namespace
}  // namespace quillon::ackseal
