// The administrators' check of a detached signature: what it reports for good signatures of
// every key variant, with and without a time-stamp, and which check fails for damaged ones.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ackseal/cms/add_timestamp.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signature_verifier.h"
#include "ackseal/cms/tests/signing_fixture.h"
#include "ackseal/cms/timestamp_attributes.h"
#include "testsupport/tsa_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::SignContent;
using testing::SignerInfoOf;

constexpr int64_t kMoment = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr char kContent[] = "Delivery notification";

// Encodes the SignedData as a ContentInfo and checks it against content, which is passed
// separately as the detached data.
SignatureReport Check(const TctSignedData& signed_data, const char* content = kContent) {
  return VerifyDetachedSignature(ByteBuffer::FromText(content), EncodeContentInfo(signed_data));
}

// Adds the authority's RFC 3161 token to the signature.
void AddToken(TctSignedData& signed_data) {
  // Static, so one authority fixture serves every AddToken call in the run.
  static testing::TsaFixture tsa(QUILLON_TSA_GOST_ENGINE_PATH);
  TimestampServices services;
  // The transport hands the request body to the fixture and returns the fixture's reply bytes as
  // the authority's answer.
  services.transport = [](const TimestampPost& post) {
    const testing::Bytes reply = tsa.Reply(testing::Bytes(post.body.begin(), post.body.end()));
    return ByteBuffer(reply.data(), reply.size());
  };
  ASSERT_TRUE(AddTimestamp(SignerInfoOf(signed_data), signed_data.Certificates(),
                           &MakeObject<TaGOST34311>, 0, "", services));
}

TEST(SignatureVerifier, GoodSignaturesOfEveryKeyVariant) {
  // Each key variant signs the same content at kMoment. Subject and issuer come out equal, and
  // signing_time is the UTCTime form of kMoment, which signing_time_unix gives back in seconds.
  for (const testing::Variant& variant : testing::kVariants) {
    SCOPED_TRACE(variant.name);
    const testing::Signer signer = testing::MakeSigner(variant);
    const SignatureReport report = Check(*SignContent(kContent, kMoment, signer));
    EXPECT_TRUE(report.valid) << report.failure;
    EXPECT_TRUE(report.content_digest_matches);
    EXPECT_TRUE(report.signature_verified);
    EXPECT_EQ(report.signer, "C=UA, O=Quillon, CN=Ackseal test signer");
    EXPECT_EQ(report.issuer, report.signer);
    EXPECT_EQ(report.serial_number, "8A0B0C0D0E0F1011");
    EXPECT_EQ(report.signing_time, "260101000000Z");
    EXPECT_EQ(report.signing_time_unix, kMoment);
    // No token was added, so no time-stamp kind is reported.
    EXPECT_EQ(report.timestamp, TimestampKind::kNone);
  }
}

TEST(SignatureVerifier, Rfc3161TimestampIsReported) {
  std::unique_ptr<TctSignedData> signed_data = SignContent(kContent, kMoment);
  AddToken(*signed_data);
  const SignatureReport report = Check(*signed_data);
  EXPECT_TRUE(report.valid) << report.failure;
  EXPECT_EQ(report.timestamp, TimestampKind::kRfc3161);
  EXPECT_TRUE(report.timestamp_imprint_matches);
  EXPECT_EQ(report.timestamp_time.size(), 15u);  // GeneralizedTime without fractions
  EXPECT_EQ(report.timestamp_time.back(), 'Z');

  // The token of another signature stays reported, but its imprint does not match this one.
  std::unique_ptr<TctSignedData> other = SignContent(kContent, kMoment + 60);
  // The first signature's only unsigned attribute, its token, is moved onto a signature made 60
  // seconds later. The imprint is a hash of the signature value, which now differs, so the
  // mismatch is reported while the signature stays valid.
  SignerInfoOf(*other).UnsignedAttributes().push_back(
      std::move(SignerInfoOf(*signed_data).UnsignedAttributes()[0]));
  const SignatureReport foreign = Check(*other);
  EXPECT_TRUE(foreign.valid) << foreign.failure;
  EXPECT_EQ(foreign.timestamp, TimestampKind::kRfc3161);
  EXPECT_FALSE(foreign.timestamp_imprint_matches);
}

TEST(SignatureVerifier, FailedChecks) {
  struct Case {
    const char* what;
    std::function<ByteBuffer()> signature;  // the DER to check against kContent
    const char* failure;
  };
  // Signs kContent afresh and applies one edit before encoding, so each case damages a signature
  // that would otherwise pass.
  const auto edited = [](std::function<void(TctSignedData&)> edit) {
    return [edit] {
      std::unique_ptr<TctSignedData> signed_data = SignContent(kContent, kMoment);
      edit(*signed_data);
      return EncodeContentInfo(*signed_data);
    };
  };
  const Case cases[] = {
      {"other content", [] { return EncodeContentInfo(*SignContent("Other text", kMoment)); },
       "The content digest does not match the messageDigest attribute"},
      {"signature value changed", edited([](TctSignedData& s) {
         ByteBuffer value = SignerInfoOf(s).Signature();
         // Flipping the lowest bit of the last byte keeps the DER shape and length but changes the
         // signature value.
         value[value.size() - 1] ^= 1;
         SignerInfoOf(s).SetSignature(value);
       }),
       "The signature does not verify"},
      {"signed attribute changed after signing", edited([](TctSignedData& s) {
         // Index 2 is cast to signingTime. Changing it leaves messageDigest intact, so only the
         // signature over the signed attributes can notice.
         static_cast<Ta_signingTime&>(*SignerInfoOf(s).SignedAttributes()[2])
             .SetMoment(kMoment + 1);
       }),
       "The signature does not verify"},
      {"certificate missing", edited([](TctSignedData& s) { s.Certificates().clear(); }),
       "The signer's certificate is missing"},
      {"messageDigest missing", edited([](TctSignedData& s) {
         // Erases the attribute at index 1, which these tests treat as messageDigest.
         SignerInfoOf(s).SignedAttributes().erase(SignerInfoOf(s).SignedAttributes().begin() + 1);
       }),
       "The signed attributes lack contentType or messageDigest"},
      {"content attached",
       edited([](TctSignedData& s) { s.SetEContent(ByteBuffer::FromText("x")); }),
       "The signature is not detached"},
      {"no signer", edited([](TctSignedData& s) { s.SignerInfos().clear(); }),
       "Expected exactly one signer"},
      {"not CMS", [] { return ByteBuffer::FromText("-----BEGIN PKCS7-----"); },
       "Not a CMS SignedData"},
  };
  // Each failure text is matched exactly, so the test also pins which check reports each kind of
  // damage.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SignatureReport report =
        VerifyDetachedSignature(ByteBuffer::FromText(kContent), c.signature());
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.failure, c.failure);
  }
}

}  // namespace
}  // namespace quillon::ackseal
