// The token signer over the software token library: finding the token, logging on, signing
// hashes that verify with the certificate's key, and every token answer turned into its text,
// with every handle closed once whatever happened.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/plugin/crystal1_signer.h"
#include "ackseal/x509/x509_certificate.h"
#include "foundation/error.h"
#include "testsupport/hex.h"
#include "testsupport/signer_fixture.h"

#include "token_result.h"

namespace quillon::ackseal::testing {
namespace {

using Crystal1Signer = SignerBed;

// Some signed attributes: a SET of two attributes.
ByteBuffer SignedAttributes() {
  const ByteBuffer content_type = Hex("301806092A864886F70D010903310B06092A864886F70D010701");
  const ByteBuffer digest = EncodeSequence(
      {Hex("06092A864886F70D010904"), EncodeSet({EncodeOctetString(ByteBuffer(32))})});
  return EncodeSet({content_type, digest});
}

ByteBuffer HashOf(DerData data) {
  TaGOST34311 hash;
  EXPECT_TRUE(hash.SetMode(kModeHash));
  ByteBuffer result;
  EXPECT_TRUE(hash.Apply(data, result));
  return result;
}

// The signature verifies with the public key of the certificate written by the bed.
bool VerifiesWithCertificate(DerData certificate_der, DerData hash, DerData signature) {
  TX509Certificate certificate;
  size_t pos = 0;
  if (!certificate.Decode(certificate_der, pos)) return false;
  std::unique_ptr<TsmAlgorithm> verifier = AcceptPublicKey(certificate);
  return verifier != nullptr && verifier->VerifyHash(hash, signature);
}

// What() of the exception fn throws; "(none)" when it returns.
std::string ThrownText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(none)";
}

TEST_F(Crystal1Signer, FindsTheMatchingTokenAndSignsWithIt) {
  struct Case {
    const char* what;
    int key;
    std::string serial, pin, pwd;
  };
  const Case cases[] = {
      {"key in clear, no PIN", 0, "CR1-0001", "", ""},
      {"PIN and storage password", 0, "CR1-0002", kPin, kPwd},
      {"big-endian key", 2, "CR1-0003", kPin, ""},
      // Bytes from 0x80 up are part of the serial number, also as its first byte.
      {"serial number with high bytes", 0, "\xC1\xE0\xE9-0004", kPin, kPwd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hooks_.Reset();
    WriteCertificate(SignerKey(c.key));
    // The matching token is the second device: the first is opened, does not match, is closed.
    WriteTokens({TokenSpecOf(SignerKey(1), "OTHER-1", c.pin, c.pwd),
                 TokenSpecOf(SignerKey(c.key), c.serial, c.pin, c.pwd)});
    TCrystal1Signer signer;
    ASSERT_TRUE(signer.Init(Config()));
    EXPECT_EQ(signer.SerNum(), c.serial);
    EXPECT_EQ(signer.KeyId(), signer.Certificate()->KeyId());
    EXPECT_EQ(hooks_.Opened(), 2);

    const ByteBuffer attributes = SignedAttributes();
    TaGOST34311 digest;
    ByteBuffer signature;
    ASSERT_TRUE(signer.SignSignedAttributes(digest, attributes, signature));
    EXPECT_TRUE(VerifiesWithCertificate(certificate_der_, HashOf(attributes), signature));
    EXPECT_FALSE(VerifiesWithCertificate(certificate_der_, HashOf(ByteBuffer{1}), signature));
    // Each signature opens the token again.
    ASSERT_TRUE(signer.SignHash(HashOf(ByteBuffer{1}), signature));
    EXPECT_TRUE(VerifiesWithCertificate(certificate_der_, HashOf(ByteBuffer{1}), signature));
    hooks_.ExpectHandlesBalanced();
  }
}

TEST_F(Crystal1Signer, InitFailuresCarryTheirTexts) {
  const std::string unreadable = Path("missing.cer");
  struct Case {
    const char* what;
    const char* fault;  // export whose switch is set, or null
    int32_t result;
    std::string expected;
    std::function<void(SignerBed&, SignerConfig&)> arrange;
  };
  const auto no_tokens = [](SignerBed& bed, SignerConfig&) { bed.WriteTokens({}); };
  const Case cases[] = {
      {"cannot list devices", "C1EnumDevices", 0, "GetSerialNumberByKeyId:FEnumDevices", {}},
      {"no token", nullptr, 0, "GetSerialNumberByKeyId:FOpenDevice", no_tokens},
      {"no matching token", nullptr, 0, "GetSerialNumberByKeyId:FOpenDevice",
       [](SignerBed& bed, SignerConfig&) {
         bed.WriteTokens({TokenSpecOf(SignerKey(1), "OTHER-1", "", "")});
       }},
      {"serial number refused",
       "C1QuerySerialNumber",
       0,
       "GetSerialNumberByKeyId:FQuerySerialNumber",
       {}},
      {"wrong PIN", nullptr, 0, "Wrong password",
       [](SignerBed&, SignerConfig& config) { config.pin = ByteBuffer::FromText("pin-0000"); }},
      {"storage password needed, none set", nullptr, 0, "Wrong storage key",
       [](SignerBed&, SignerConfig& config) { config.pwd.Clear(); }},
      {"log-on refused", "C1LogOn", 16, "Crystal1 Error 00000010", {}},
      {"storage key refused", "C1ProvideStorageKey", -1, "System error", {}},
      {"token keeps asking for the PIN", "C1RecoverPublicKey", 2, "Not logged", {}},
      {"token keeps asking for the storage key", "C1RecoverPublicKey", 11, "No storage key",
       [](SignerBed& bed, SignerConfig&) {
         bed.WriteTokens({TokenSpecOf(SignerKey(), "CR1-0001", "", kPwd)});
       }},
      {"log-on answers not logged twice", "C1LogOn", 2, "Not logged", {}},
      // The switch answers without writing: the cleared buffer is taken as the serial number.
      {"serial number empty", "C1QuerySerialNumber", 1, "SerNum = \"\"", {}},
      {"certificate file missing", nullptr, 0, "Cannot open file \"" + unreadable + "\"",
       [unreadable](SignerBed&, SignerConfig& config) { config.certificate_file = unreadable; }},
      {"certificate damaged", nullptr, 0, "LoadCertificate",
       [](SignerBed& bed, SignerConfig&) {
         std::ofstream(bed.Path("cert.cer")) << "-----BEGIN CERTIFICATE-----\n!!\n"
                                                "-----END CERTIFICATE-----\n";
       }},
  };
  // Every failing answer of the token to the public key request.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (int32_t code : {1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, -1, 16, -2}) {
    all.push_back({"public key refused", "C1RecoverPublicKey", code, TokenResultText(code), {}});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.result) + ")");
    hooks_.Reset();
    WriteCertificate(SignerKey());
    WriteTokens({TokenSpecOf(SignerKey(), "CR1-0001", kPin, kPwd)});
    SignerConfig config = Config();
    if (c.arrange) c.arrange(*this, config);
    if (c.fault != nullptr) hooks_.SetFault(c.fault, c.result);
    TCrystal1Signer signer;
    const std::string text = ThrownText([&] { signer.Init(std::move(config)); });
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.find(kPin), std::string::npos);
    EXPECT_EQ(text.find(kPwd), std::string::npos);
    hooks_.ExpectHandlesBalanced();
  }
  // The bounded loops asked the token a few times, not forever.
  hooks_.Reset();
  WriteTokens({TokenSpecOf(SignerKey(), "CR1-0001", kPin, kPwd)});
  hooks_.SetFault("C1RecoverPublicKey", 2);
  TCrystal1Signer signer;
  EXPECT_THROW(signer.Init(Config()), Error);
  EXPECT_EQ(hooks_.Calls("C1RecoverPublicKey"), kMaxTokenAttempts);
}

TEST_F(Crystal1Signer, TokenLibraryMissingOrIncomplete) {
  WriteTokens({TokenSpecOf(SignerKey(), "CR1-0001", kPin, kPwd)});
  TCrystal1Signer missing(Path("nowhere/EKeyCr1.so"));
  const std::string text = ThrownText([&] { missing.Init(Config()); });
  EXPECT_EQ(text.rfind("System Error. Code: 2. Message: ", 0), 0u) << text;
  EXPECT_NE(text.find("nowhere/EKeyCr1.so"), std::string::npos) << text;
  EXPECT_NE(text.find(". Location: EKeyCr1.so"), std::string::npos) << text;
  // A library without the token's exports: the first name looked up is the one reported.
  TCrystal1Signer incomplete(QUILLON_LIB4145_PATH);
  EXPECT_EQ(ThrownText([&] { incomplete.Init(Config()); }),
            "A call to the OS function failed. Location: C1EnumDevices");
}

class Crystal1SignerSigning : public SignerBed {
 protected:
  void SetUp() override {
    SignerBed::SetUp();
    WriteTokens({TokenSpecOf(SignerKey(), "CR1-0001", kPin, kPwd)});
    ASSERT_TRUE(signer_.Init(Config()));
    hooks_.Reset();
  }

  TCrystal1Signer signer_;
};

TEST_F(Crystal1SignerSigning, TokenAnswersDuringSigning) {
  struct Case {
    const char* what;
    const char* fault;
    int32_t result, skip, count;
    std::string expected;  // empty: the signature is made and verifies
  };
  std::vector<Case> cases = {
      {"cannot list devices", "C1EnumDevices", 0, 0, -1, "GetHandleBySerialNumber:FEnumDevices"},
      {"serial number refused", "C1QuerySerialNumber", 0, 0, -1,
       "GetHandleBySerialNumber:FQuerySerialNumber"},
      // The PIN is asked for again and given; a log-on answered with "Not logged" is retried
      // once with the PIN after a log-off. Retrying with the storage password instead (which
      // differs from the PIN here) would be refused as a wrong PIN.
      {"log-on asked once more", "C1LogOn", 2, 0, 1, ""},
      {"sign asks for the PIN again", "C1SignHash", 2, 1, 1, ""},
      {"token keeps asking for the PIN", "C1SignHash", 2, 0, -1, "Not logged"},
      {"token keeps asking for the storage key", "C1SignHash", 11, 1, -1, "No storage key"},
      {"log-on refused", "C1LogOn", 3, 0, -1, "Wrong password"},
      {"storage key refused", "C1ProvideStorageKey", 5, 0, -1, "Wrong storage key"},
  };
  for (int32_t code : {1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, -1, 16}) {
    cases.push_back({"sign refused", "C1SignHash", code, 0, -1, TokenResultText(code)});
  }
  const ByteBuffer attributes = SignedAttributes();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.result) + ")");
    hooks_.Reset();
    hooks_.SetFault(c.fault, c.result, c.skip, c.count);
    TaGOST34311 digest;
    ByteBuffer signature;
    bool signed_ok = false;
    const std::string text = ThrownText(
        [&] { signed_ok = signer_.SignSignedAttributes(digest, attributes, signature); });
    if (c.expected.empty()) {
      EXPECT_EQ(text, "(none)");
      EXPECT_TRUE(signed_ok);
      EXPECT_TRUE(VerifiesWithCertificate(certificate_der_, HashOf(attributes), signature));
    } else {
      EXPECT_EQ(text, c.expected);
      EXPECT_TRUE(signature.empty());
    }
    hooks_.ExpectHandlesBalanced();
  }
}

TEST_F(Crystal1SignerSigning, NoSignatureWithoutTheTokenOrAGoodHash) {
  ByteBuffer signature;
  // The token was removed.
  WriteTokens({TokenSpecOf(SignerKey(1), "OTHER-1", "", "")});
  TaGOST34311 digest;
  EXPECT_FALSE(signer_.SignSignedAttributes(digest, SignedAttributes(), signature));
  hooks_.ExpectHandlesBalanced();
  // Plugged in again, possibly as another device, and with its serial in other letter case.
  WriteTokens({TokenSpecOf(SignerKey(1), "OTHER-1", "", ""),
               TokenSpecOf(SignerKey(), "cr1-0001", kPin, kPwd)});
  EXPECT_TRUE(signer_.SignSignedAttributes(digest, SignedAttributes(), signature));
  hooks_.ExpectHandlesBalanced();

  hooks_.SetFault("C1OpenDevice", 0, 0, 1);
  EXPECT_FALSE(signer_.SignHash(HashOf(ByteBuffer{1}), signature));
  EXPECT_FALSE(signer_.SignHash(ByteBuffer(20), signature));

  // A digest algorithm that cannot hash, and one whose hash fails.
  TUndefinedAlgorithm not_a_hash;
  EXPECT_EQ(
      ThrownText([&] { signer_.SignSignedAttributes(not_a_hash, SignedAttributes(), signature); }),
      "Sign:DigestAlgorithm.SetMode");
  TaGOST34311 broken;
  broken.SetSBox(ByteBuffer(100));
  EXPECT_EQ(
      ThrownText([&] { signer_.SignSignedAttributes(broken, SignedAttributes(), signature); }),
      "Sign:DigestAlgorithm.Apply");
  hooks_.ExpectHandlesBalanced();
}

}  // namespace
}  // namespace quillon::ackseal::testing
