// The detached SignedData of the signing path: its DER layout, the order of set elements, the two
// forms of signingTime, and the decoder's refusal of damaged encodings.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/tests/signing_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::DefaultSigner;
using testing::Hex;
using testing::HexOf;
using testing::Plain;
using testing::SignContent;
using testing::SignerInfoOf;

constexpr int64_t kMoment = 1767225600;  // 2026-01-01 00:00:00 UTC

// Succeeds only when the ContentInfo uses every byte and its content is a SignedData; trailing
// bytes or another content type give null.
std::unique_ptr<TctSignedData> DecodeSignedData(DerData der) {
  size_t pos = 0;
  std::unique_ptr<TCmsContentType> content = DecodeContentInfo(der, pos);
  if (!content || pos != der.size()) return nullptr;
  return std::unique_ptr<TctSignedData>(dynamic_cast<TctSignedData*>(content.release()));
}

// Attribute types in list order, so tests can compare the order of attributes as well as their
// set.
std::vector<uint16_t> TypesOf(const CmsAttributes& attributes) {
  std::vector<uint16_t> types;
  for (const auto& attribute : attributes) types.push_back(attribute->Oid());
  return types;
}

TEST(SignedData, DetachedSignatureLayout) {
  const ByteBuffer der = EncodeContentInfo(*SignContent("Delivery notification", kMoment));
  ASSERT_FALSE(der.empty());
  // ContentInfo of id-signedData with [0] explicit, then SignedData version 3.
  EXPECT_EQ(HexOf(DerData(der).subspan(4, 13)), Plain("06 09 2A 86 48 86 F7 0D 01 07 02 A0 82"));

  std::unique_ptr<TctSignedData> decoded = DecodeSignedData(der);
  ASSERT_NE(decoded, nullptr);
  // The decoded object re-encodes to exactly the input bytes.
  EXPECT_EQ(EncodeContentInfo(*decoded), der);
  EXPECT_EQ(decoded->Version(), 3);
  ASSERT_EQ(decoded->DigestAlgorithms().size(), 1u);
  EXPECT_EQ(HexOf(decoded->DigestAlgorithms()[0]->Encode()),
            Plain("30 0E 06 0A 2A 86 24 02 01 01 01 01 02 01 05 00"));
  EXPECT_EQ(decoded->EContentType(), oid::kData);
  // The signature is detached: eContent is absent and only its type is carried.
  EXPECT_FALSE(decoded->EContent().has_value());
  ASSERT_EQ(decoded->Certificates().size(), 1u);
  EXPECT_EQ(decoded->Certificates()[0]->Encode(), DefaultSigner().certificate_der);

  ASSERT_EQ(decoded->SignerInfos().size(), 1u);
  const TctsdSignerInfo& info = *decoded->SignerInfos()[0];
  EXPECT_EQ(info.Version(), 1);
  EXPECT_TRUE(info.Identifies(*DefaultSigner().certificate));
  EXPECT_EQ(info.DigestAlgorithm()->Oid(), oid::kGost34311);
  EXPECT_EQ(info.SignatureAlgorithm()->Encode(),
            DefaultSigner().certificate->PublicKeyAlgorithm()->Encode());
  // The order is the one in which SignContent appended them, not an order sorted by encoding.
  EXPECT_EQ(TypesOf(info.SignedAttributes()),
            (std::vector<uint16_t>{oid::kContentType, oid::kMessageDigest, oid::kSigningTime,
                                   oid::kBinarySigningTime}));
  EXPECT_TRUE(info.UnsignedAttributes().empty());
  // What was signed (tag 31) and what the [0] field carries have the same content.
  EXPECT_EQ(
      info.SignedAttributesAsSigned(),
      SignerInfoOf(*SignContent("Delivery notification", kMoment)).SignedAttributesEncoding());
  const ByteBuffer encoded_info = info.Encode();
  EXPECT_EQ(encoded_info.span().back(), info.Signature().span().back()) << "no [1] field";

  const auto* digest =
      FindAttribute<Ta_messageDigest>(info.SignedAttributes(), oid::kMessageDigest);
  ASSERT_NE(digest, nullptr);
  // messageDigest is the GOST 34.311 hash of the content bytes themselves.
  EXPECT_EQ(digest->Digest(), testing::Gost34311Of(ByteBuffer::FromText("Delivery notification")));
  const auto* binary =
      FindAttribute<Ta_binarySigningTime>(info.SignedAttributes(), oid::kBinarySigningTime);
  ASSERT_NE(binary, nullptr);
  // binarySigningTime keeps the exact seconds passed to SignContent.
  EXPECT_EQ(binary->UnixSeconds(), kMoment);
}

TEST(SignedData, SetsKeepInsertionOrder) {
  std::unique_ptr<TctSignedData> signed_data = SignContent("x", kMoment);
  TctsdSignerInfo& info = SignerInfoOf(*signed_data);
  // Reversed: a sorting encoder would put contentType (the shortest) first again.
  std::reverse(info.SignedAttributes().begin(), info.SignedAttributes().end());
  const std::vector<uint16_t> reversed = TypesOf(info.SignedAttributes());
  // A second signer and a second certificate, both appended; their encodings are shorter, so a
  // sorting encoder would put them first.
  std::unique_ptr<TctsdSignerInfo> second_info = info.Clone();
  ASSERT_NE(second_info, nullptr);
  // The replacement signature uses the DER OCTET STRING form that TokenSignHash returns, but is
  // shorter than a real signature.
  second_info->SetSignature(ByteBuffer({0x04, 0x02, 0xFF, 0xFF}));
  signed_data->SignerInfos().push_back(std::move(second_info));
  CertificateSpec spec = testing::SpecWithExtensions();
  // A different serial and subject make the second certificate's encoding differ from the
  // signer's.
  spec.serial = BigInteger::FromUint64(0x7F);
  spec.subject = {{"2.5.4.3", kTagUtf8String, "Second"}};
  const ByteBuffer second_certificate = testing::Build(spec);
  auto certificate = std::make_unique<TX509Certificate>();
  size_t pos = 0;
  // The built certificate is decoded so it can join the Certificates list as an object.
  ASSERT_TRUE(certificate->Decode(second_certificate, pos));
  signed_data->Certificates().push_back(std::move(certificate));

  std::unique_ptr<TctSignedData> decoded = DecodeSignedData(EncodeContentInfo(*signed_data));
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->SignerInfos().size(), 2u);
  // After a round trip, the first signer keeps the reversed order and the appended signer and
  // certificate stay second.
  EXPECT_EQ(TypesOf(decoded->SignerInfos()[0]->SignedAttributes()), reversed);
  EXPECT_EQ(HexOf(decoded->SignerInfos()[1]->Signature()), "0402FFFF");
  ASSERT_EQ(decoded->Certificates().size(), 2u);
  EXPECT_EQ(decoded->Certificates()[0]->Encode(), DefaultSigner().certificate_der);
  EXPECT_EQ(decoded->Certificates()[1]->Encode(), second_certificate);
}

// The cases sit on both sides of each end of the range that UTCTime covers, so the encoder must
// switch tag at exactly those seconds and the decoder must map both forms back.
TEST(SignedData, SigningTimeForms) {
  struct Case {
    int64_t moment;
    uint8_t tag;
    const char* text;
  };
  const Case cases[] = {
      {2524607999, kTagUtcTime, "491231235959Z"},            // last second of 2049
      {2524608000, kTagGeneralizedTime, "20500101000000Z"},  // first second of 2050
      {-631152000, kTagUtcTime, "500101000000Z"},            // first second of 1950
      {-631152001, kTagGeneralizedTime, "19491231235959Z"},  // last second of 1949
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ByteBuffer encoding = Ta_signingTime(c.moment).Encode();
    // Starts from moment 0, so passing the check requires the decode to overwrite the time.
    Ta_signingTime decoded(0);
    size_t pos = 0;
    ASSERT_TRUE(decoded.Decode(encoding, pos));
    // The decode must consume the whole attribute, no more and no less.
    EXPECT_EQ(pos, encoding.size());
    EXPECT_EQ(decoded.Time().tag, c.tag);
    EXPECT_EQ(decoded.Time().text, c.text);
    EXPECT_EQ(decoded.UnixSeconds(), c.moment);
  }
}

TEST(SignedData, DamagedEncodingsAreRefused) {
  const ByteBuffer der = EncodeContentInfo(*SignContent("x", kMoment));
  // Every cut of the encoding is refused, never read past.
  for (size_t size = 0; size < der.size(); ++size) {
    size_t pos = 0;
    // first(size) gives a view ending at the cut, so the decoder has no bytes past it to read.
    EXPECT_EQ(DecodeContentInfo(DerData(der).first(size), pos), nullptr) << size;
  }
  struct Case {
    const char* what;
    ByteBuffer der;
  };
  const Case cases[] = {
      {"content type data where a SignedData is expected",
       Hex("30 0F 06 09 2A 86 48 86 F7 0D 01 07 01 A0 02 05 00")},
      {"unregistered content type", Hex("30 0C 06 04 2A 03 04 05 A0 04 04 02 01 02")},
      {"SignedData without signerInfos",
       Hex("30 21 06 09 2A 86 48 86 F7 0D 01 07 02 A0 14 30 12 02 01 03 31 00 30 0B 06 09 2A "
           "86 48 86 F7 0D 01 07 01")},
      {"not a SEQUENCE", Hex("31 00")},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    // Each damaged encoding must give null, not a partial object.
    EXPECT_EQ(DecodeContentInfo(c.der, pos), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace quillon::ackseal
