// Decoding and re-encoding certificates: the four DSTU 4145 variants the builder makes, the
// optional fields, names and extensions, and malformed input.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/x509/x509_certificate.h"
#include "testsupport/certificate_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::Build;
using testing::DefaultKey;
using testing::Hex;
using testing::KeyOf;
using testing::kVariants;
using testing::SpecWithExtensions;

struct Decoded {
  std::unique_ptr<TX509Certificate> certificate;  // null when refused
  std::string failure;
};

// Decode of the whole buffer; a certificate that leaves bytes over counts as refused.
Decoded DecodeAll(DerData der) {
  Decoded result;
  auto certificate = std::make_unique<TX509Certificate>();
  size_t pos = 0;
  const bool ok = certificate->Decode(der, pos);
  result.failure = certificate->DecodeFailure();
  if (ok && pos == der.size()) {
    result.certificate = std::move(certificate);
  } else if (ok) {
    result.failure = "bytes after the certificate";
  }
  return result;
}

// The encoding of an element's content replaced: identifier byte, new length, new content.
ByteBuffer Retagged(uint8_t identifier, DerData element) {
  DerHeader header;
  // The old header's size is skipped and WriteTLV writes a fresh length. Example: 30 03 02 01 05
  // has a 2-byte header, so Retagged(0x31, it) gives 31 03 02 01 05.
  const int header_size = ReadHeader(element, 0, header);
  return WriteTLV(identifier, element.subspan(static_cast<size_t>(header_size)));
}

// Joins each string attribute's text with commas in RDN order; an attribute that is no string type
// shows as "?".
std::string NameText(const TX509RDNSequence& name) {
  std::string text;
  for (const auto& rdn : name.Names()) {
    for (const auto& attribute : rdn->Attributes()) {
      const auto* string = dynamic_cast<const TX509NameAttributeString*>(attribute.get());
      text += (text.empty() ? "" : ",") + (string ? string->Text() : std::string("?"));
    }
  }
  return text;
}

TEST(X509Certificate, BuilderVariantsDecodeVerifyAndReencodeExactly) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    const Dstu4145KeyPair& key = KeyOf(variant);
    const ByteBuffer der = BuildSelfSignedCertificate(SpecWithExtensions(), key);
    Decoded decoded = DecodeAll(der);
    ASSERT_NE(decoded.certificate, nullptr) << decoded.failure;
    const TX509Certificate& c = *decoded.certificate;

    // Byte-exact re-encoding comes first; every later check reads fields from this same decode.
    EXPECT_EQ(c.Encode(), der);
    EXPECT_EQ(c.Version(), 2);
    EXPECT_EQ(c.SerialNumber().ToHex(), "8A0B0C0D0E0F1011");
    EXPECT_EQ(NameText(c.Issuer()), "UA,Quillon,Ackseal test signer");
    EXPECT_EQ(NameText(c.Subject()), "UA,Quillon,Ackseal test signer");
    ASSERT_NE(c.Subject().Find<Tna_commonName>(), nullptr);
    // Each attribute keeps its own string tag: UTF8String for the common name, PrintableString for
    // the country.
    EXPECT_EQ(c.Subject().Find<Tna_commonName>()->ValueTag(), kTagUtf8String);
    EXPECT_EQ(c.Subject().Find<Tna_countryName>()->ValueTag(), kTagPrintableString);
    EXPECT_EQ(c.NotBefore().text, "250101000000Z");
    // FILETIME is filled in alongside the original text and has to match the shared converter's
    // result for the same tag and text.
    EXPECT_EQ(c.NotBefore().file_time, TimeToFileTime(kTagUtcTime, "250101000000Z"));
    EXPECT_EQ(c.NotAfter().tag, kTagUtcTime);
    // PublicKey gives the BIT STRING's bits, which are the whole OCTET STRING element the builder
    // made.
    EXPECT_EQ(c.PublicKey(), key.public_key);
    EXPECT_FALSE(c.UnrecognisedCriticalExtension());

    // The key's algorithm identifier, parameters included, is kept as the key pair has it.
    ASSERT_NE(c.PublicKeyAlgorithm(), nullptr);
    EXPECT_EQ(c.PublicKeyAlgorithm()->Oid(), key.Oid());
    EXPECT_EQ(c.PublicKeyAlgorithm()->Encode(), key.AlgorithmIdentifier());
    // Self-signed with one key, so the key's algorithm and the inner and outer signature
    // algorithms all encode to the same bytes.
    EXPECT_EQ(c.InnerSignatureAlgorithm()->Encode(), key.AlgorithmIdentifier());
    EXPECT_EQ(c.SignatureAlgorithm()->Encode(), key.AlgorithmIdentifier());

    // The issuer and serial number the SignerInfo copies are byte for byte those of the
    // certificate.
    const std::string tbs = ToHex(c.TbsCertificate());
    // Found as substrings of the tbs hex, so the decoded Issuer and SerialNumber can be copied
    // into a SignerInfo and still match the certificate byte for byte.
    EXPECT_NE(tbs.find(ToHex(c.Issuer().Encode())), std::string::npos);
    EXPECT_NE(tbs.find(ToHex(EncodeBigInteger(c.SerialNumber()))), std::string::npos);

    // The key is accepted, and the self-signature verifies with it (so the builder signs with
    // the key it certifies, through the parameters' S-box).
    std::unique_ptr<TsmAlgorithm> verifier = AcceptPublicKey(c);
    ASSERT_NE(verifier, nullptr);
    EXPECT_TRUE(verifier->VerifyData(c.TbsCertificate(), c.SignatureValue()));
    ByteBuffer altered = c.TbsCertificate();
    // Flipping the lowest bit of the last tbs byte has to make verification fail, so the success
    // above depends on the data.
    altered[altered.size() - 1] ^= 1;
    EXPECT_FALSE(verifier->VerifyData(altered, c.SignatureValue()));

    const auto* usage =
        dynamic_cast<const TceKeyUsage*>(c.FindExtension(X509ExtensionType::kKeyUsage));
    ASSERT_NE(usage, nullptr);
    EXPECT_TRUE(usage->Critical());
    // Bits 0 and 1 are digitalSignature and nonRepudiation, the two the builder sets; bit 2 has to
    // stay clear.
    EXPECT_TRUE(usage->Bit(0) && usage->Bit(1) && !usage->Bit(2));
    const auto* constraints = dynamic_cast<const TceBasicConstraints*>(
        c.FindExtension(X509ExtensionType::kBasicConstraints));
    ASSERT_NE(constraints, nullptr);
    EXPECT_FALSE(constraints->Ca());
    const auto* key_id = dynamic_cast<const TceSubjectKeyIdentifier*>(
        c.FindExtension(X509ExtensionType::kSubjectKeyIdentifier));
    ASSERT_NE(key_id, nullptr);
    EXPECT_EQ(ToHex(key_id->KeyIdentifier()), "0102030405060708090A0B0C0D0E0F1011121314");

    // A clone is the same certificate and keeps the key identifier computed so far.
    ASSERT_TRUE(decoded.certificate->ComputeKeyId());
    std::unique_ptr<TX509Certificate> clone = c.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Encode(), der);
    EXPECT_EQ(clone->KeyId(), c.KeyId());
    EXPECT_EQ(clone->Issuer().Encode(), c.Issuer().Encode());
  }
}

TEST(X509Certificate, KeyIdIsTheLowerCaseHashOfTheKeyBits) {
  Decoded a = DecodeAll(Build(SpecWithExtensions()));
  Decoded b = DecodeAll(BuildSelfSignedCertificate(SpecWithExtensions(), KeyOf(kVariants[1])));
  ASSERT_NE(a.certificate, nullptr);
  ASSERT_NE(b.certificate, nullptr);
  // Decoding alone leaves KeyId empty; only ComputeKeyId sets it.
  EXPECT_TRUE(a.certificate->KeyId().empty());
  ASSERT_TRUE(a.certificate->ComputeKeyId());
  ASSERT_TRUE(b.certificate->ComputeKeyId());
  const std::string& id = a.certificate->KeyId();
  // 64 lower-case hex characters, that is a 32-byte hash.
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  // The same value the fixture's helper gives for the key bits, which is also what LoadCertificate
  // yields.
  EXPECT_EQ(id, KeyIdentifierHex(DefaultKey().public_key));
  EXPECT_NE(id, b.certificate->KeyId());
  // The hash is over the bits of the BIT STRING, i.e. the whole OCTET STRING element.
  EXPECT_NE(id, KeyIdentifierHex(Hex(ToHex(DefaultKey().public_key).substr(4))));
}

TEST(X509Certificate, OptionalFieldsAndTimes) {
  struct Case {
    const char* what;
    void (*change)(CertificateSpec&);
    void (*check)(const TX509Certificate&);
  };
  // Each case changes one thing in the spec, then the loop below builds, decodes and re-encodes it
  // before running the case's own check.
  const Case kCases[] = {
      {"no version field", [](CertificateSpec& s) { s.version.reset(); },
       [](const TX509Certificate& c) { EXPECT_EQ(c.Version(), 0); }},
      {"serial with the top bit set is a magnitude",
       [](CertificateSpec& s) { s.serial = BigInteger::FromHex("80"); },
       [](const TX509Certificate& c) { EXPECT_EQ(c.SerialNumber().ToHex(), "80"); }},
      {"UTCTime year 99 is 1999",
       [](CertificateSpec& s) {
         s.not_before = {kTagUtcTime, "991231235959Z"};
       },
       [](const TX509Certificate& c) {
         // Seconds since the Unix epoch are scaled by 10^7 ticks per second and offset by
         // kFileTimeUnixEpoch, so each time case states its instant as a plain Unix time.
         EXPECT_EQ(c.NotBefore().file_time, kFileTimeUnixEpoch + 946684799LL * 10000000);
       }},
      {"UTCTime year 49 is 2049",
       [](CertificateSpec& s) {
         s.not_after = {kTagUtcTime, "491231235959Z"};
       },
       [](const TX509Certificate& c) {
         EXPECT_EQ(c.NotAfter().file_time, kFileTimeUnixEpoch + 2524607999LL * 10000000);
       }},
      {"GeneralizedTime",
       [](CertificateSpec& s) {
         s.not_after = {kTagGeneralizedTime, "20500101000000Z"};
       },
       [](const TX509Certificate& c) {
         // The GeneralizedTime tag is kept as read, and its four-digit year converts directly.
         EXPECT_EQ(c.NotAfter().tag, kTagGeneralizedTime);
         EXPECT_EQ(c.NotAfter().file_time, kFileTimeUnixEpoch + 2524608000LL * 10000000);
       }},
      {"a time that does not convert is kept without FILETIME",
       [](CertificateSpec& s) {
         // Month 13 cannot convert, yet the certificate still decodes and keeps the text.
         s.not_before = {kTagUtcTime, "251301000000Z"};
       },
       [](const TX509Certificate& c) {
         EXPECT_EQ(c.NotBefore().text, "251301000000Z");
         EXPECT_FALSE(c.NotBefore().file_time.has_value());
       }},
      {"unique identifiers",
       [](CertificateSpec& s) {
         // Each value begins with its unused-bits octet: 00 before AA BB, and 04 before F0, whose
         // low four bits are unused.
         s.issuer_unique_id = Hex("00 AA BB");
         s.subject_unique_id = Hex("04 F0");
       },
       [](const TX509Certificate& c) {
         EXPECT_EQ(ToHex(c.IssuerUniqueId()), "00AABB");
         EXPECT_EQ(ToHex(c.SubjectUniqueId()), "04F0");
       }},
      {"no extensions field", [](CertificateSpec& s) { s.extensions.reset(); },
       [](const TX509Certificate& c) {
         // Leaving out the [3] field shows as HasExtensions false, unlike an empty list, which
         // keeps the field.
         EXPECT_FALSE(c.HasExtensions());
         EXPECT_TRUE(c.Extensions().empty());
       }},
      {"names of other string types and an unregistered attribute type",
       [](CertificateSpec& s) {
         s.subject = {{"1.2.840.113549.1.9.1", kTagIa5String, "signer@example.org"},
                      {"2.5.4.97", kTagPrintableString, "NTRUA-12345678"},
                      {"0.9.2342.19200300.100.1.25", kTagIa5String, "example"},
                      {"2.5.4.3", kTagBmpString, std::string("\0A\0B", 4)}};
       },
       [](const TX509Certificate& c) {
         ASSERT_EQ(c.Subject().Names().size(), 4u);
         EXPECT_NE(c.Subject().Find<Tna_emailAddress>(), nullptr);
         const auto* unknown =
             dynamic_cast<const Tna_Unknown*>(c.Subject().Names()[1]->Attributes()[0].get());
         ASSERT_NE(unknown, nullptr);
         EXPECT_EQ(unknown->Type().ToString(), "2.5.4.97");
         EXPECT_EQ(unknown->Text(), "NTRUA-12345678");
         // A clone of an unknown attribute keeps its type, tag and value, so it encodes the same.
         std::unique_ptr<TsmIdentifiedObject> copy = unknown->Clone();
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(copy->Encode(), unknown->Encode());
         // A BMPString common name is still recognised as commonName, with its tag kept.
         EXPECT_EQ(c.Subject().Find<Tna_commonName>()->ValueTag(), kTagBmpString);
       }},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    CertificateSpec spec = SpecWithExtensions();
    t.change(spec);
    // Build starts from SpecWithExtensions, so every case also carries the signing extensions.
    const ByteBuffer der = Build(spec);
    Decoded decoded = DecodeAll(der);
    ASSERT_NE(decoded.certificate, nullptr) << decoded.failure;
    EXPECT_EQ(decoded.certificate->Encode(), der);
    // Names re-encode byte for byte wherever they are copied.
    EXPECT_EQ(decoded.certificate->Subject().Encode(), EncodeName(spec.subject));
    t.check(*decoded.certificate);
  }
}

TEST(X509Certificate, NamesKeepMultiValuedRdnsAndStructuredValues) {
  // One RDN with two attributes (SET order as written, not sorted), and a postal address, whose
  // value is a SEQUENCE of strings.
  const ByteBuffer cn = EncodeSequence(
      {oid_registry::Encoding(Tna_commonName::kOid), WriteTLV(kTagUtf8String, "Zed")});
  const ByteBuffer o = EncodeSequence(
      {oid_registry::Encoding(Tna_organizationName::kOid), WriteTLV(kTagUtf8String, "Acme")});
  const ByteBuffer postal = EncodeSequence(
      {oid_registry::Encoding(Tna_postalAddress::kOid),
       EncodeSequence({WriteTLV(kTagUtf8String, "Street 1"), WriteTLV(kTagUtf8String, "Kyiv")})});
  const ByteBuffer name = EncodeSequence({EncodeSet({cn, o}), EncodeSet({postal})});

  TX509RDNSequence decoded;
  size_t pos = 0;
  ASSERT_TRUE(decoded.Decode(name, pos));
  // pos has to reach the end: the two RDNs are the whole name.
  EXPECT_EQ(pos, name.size());
  EXPECT_EQ(decoded.Encode(), name);
  ASSERT_EQ(decoded.Names().size(), 2u);
  // The first RDN keeps both attributes in one SET, in the order written.
  EXPECT_EQ(decoded.Names()[0]->Attributes().size(), 2u);
  std::unique_ptr<TX509RDNSequence> copy = decoded.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Encode(), name);

  // A registered identifier whose class is no name attribute fails the name, as does a
  // registered one without a class.
  for (const char* type : {"2.5.29.15", "2.5.4.14"}) {
    const ByteBuffer wrong = EncodeSequence({EncodeSet({EncodeSequence(
        {oid_registry::Encoding(oid_registry::IndexOf(type)), WriteTLV(kTagUtf8String, "x")})})});
    TX509RDNSequence refused;
    size_t p = 0;
    EXPECT_FALSE(refused.Decode(wrong, p)) << type;
  }
}

// The certificate of SpecWithExtensions with the given extension elements.
ByteBuffer WithExtensions(std::vector<ByteBuffer> extensions) {
  CertificateSpec spec = SpecWithExtensions();
  spec.extensions = std::move(extensions);
  return Build(spec);
}

TEST(X509Certificate, Extensions) {
  const ByteBuffer bad_usage = Hex("04 01 00");  // an OCTET STRING where a BIT STRING belongs
  // One used bit and seven unused: 80 sets bit 0 only.
  const ByteBuffer usage = EncodeBitString(Hex("80"), 7);
  // A SEQUENCE holding INTEGER 5, kept as opaque bytes when the extension is unknown.
  const ByteBuffer raw = Hex("30 03 02 01 05");
  const struct {
    const char* what;
    std::vector<ByteBuffer> extensions;
    bool decodes;
    bool unrecognised_critical;
    size_t kept;
  } kCases[] = {
      {"unknown, not critical: kept raw",
       {EncodeExtension("1.3.6.1.4.1.99999.1", false, raw)},
       true,
       false,
       1},
      {"unknown, critical: kept, flagged",
       {EncodeExtension("1.3.6.1.4.1.99999.1", true, raw)},
       true,
       true,
       1},
      {"registered without a class (inhibitAnyPolicy): kept as unknown",
       {EncodeExtension("2.5.29.54", false, Hex("02 01 00"))},
       true,
       false,
       1},
      {"class refuses the value, not critical: dropped",
       {EncodeExtension("2.5.29.15", false, bad_usage)},
       true,
       false,
       0},
      {"class refuses the value, critical: dropped, flagged",
       {EncodeExtension("2.5.29.15", true, bad_usage)},
       true,
       true,
       0},
      {"value with bytes left over: dropped",
       {EncodeExtension("2.5.29.14", false, Hex("04 01 AA 00"))},
       true,
       false,
       0},
      {"value claiming more than it has: dropped",
       {EncodeExtension("2.5.29.14", false, Hex("04 05 AA"))},
       true,
       false,
       0},
      {"the same kind twice",
       {EncodeExtension("2.5.29.15", true, usage), EncodeExtension("2.5.29.15", false, usage)},
       false,
       false,
       0},
      {"two different unknown extensions",
       {EncodeExtension("1.3.6.1.4.1.99999.1", false, raw),
        EncodeExtension("1.3.6.1.4.1.99999.2", false, raw)},
       true,
       false,
       2},
      {"the same unknown extension twice",
       {EncodeExtension("1.3.6.1.4.1.99999.1", false, raw),
        EncodeExtension("1.3.6.1.4.1.99999.1", false, raw)},
       false,
       false,
       0},
      {"critical written as FALSE",
       {EncodeSequence({oid_registry::Encoding(TceKeyUsage::kOid), EncodeBoolean(false),
                        EncodeOctetString(usage)})},
       true,
       false,
       1},
      {"extnValue in segments",
       {EncodeSequence({oid_registry::Encoding(TceKeyUsage::kOid),
                        WriteTLV(0x24, EncodeSequence({EncodeOctetString(usage.span().first(2)),
                                                       EncodeOctetString(usage.span().subspan(2))})
                                           .span()
                                           .subspan(2))})},
       true,
       false,
       1},
      {"no extnValue",
       {EncodeSequence({oid_registry::Encoding(TceKeyUsage::kOid)})},
       false,
       false,
       0},
      {"an empty extensions list", {}, true, false, 0},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    const ByteBuffer der = WithExtensions(t.extensions);
    Decoded decoded = DecodeAll(der);
    // Going by the cases, a duplicate extension kind or a missing extnValue refuses the whole
    // certificate, while a value its class refuses only drops that one extension.
    ASSERT_EQ(decoded.certificate != nullptr, t.decodes) << decoded.failure;
    if (!t.decodes) continue;
    const TX509Certificate& c = *decoded.certificate;
    // Encode has to reproduce the input even for the BER forms above, a segmented extnValue or an
    // explicit FALSE critical flag.
    EXPECT_EQ(c.Encode(), der);
    // The [3] field is present in every decoded case, even when no extension is kept.
    EXPECT_TRUE(c.HasExtensions());
    EXPECT_EQ(c.UnrecognisedCriticalExtension(), t.unrecognised_critical);
    EXPECT_EQ(c.Extensions().size(), t.kept);
  }

  // An unknown extension keeps its identifier and raw value.
  Decoded unknown = DecodeAll(WithExtensions({EncodeExtension("1.3.6.1.4.1.99999.1", true, raw)}));
  ASSERT_NE(unknown.certificate, nullptr);
  // The only extension is an unknown one, so it is kept at index 0 as the unknown type.
  const auto* kept = dynamic_cast<const TX509CertificateExtensionUnknown*>(
      unknown.certificate->Extensions()[0].get());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Id().ToString(), "1.3.6.1.4.1.99999.1");
  EXPECT_EQ(kept->Value(), raw);
  EXPECT_TRUE(kept->Critical());
  // Re-encoding from the identifier, flag and raw value gives the same element EncodeExtension
  // wrote.
  EXPECT_EQ(kept->Encode(), EncodeExtension("1.3.6.1.4.1.99999.1", true, raw));
  std::unique_ptr<TsmIdentifiedObject> copy = kept->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Encode(), kept->Encode());
}

TEST(X509Certificate, ExtensionClassesCheckTheirStructure) {
  const auto gn = WriteTLV(0x82, "example.org");  // dNSName
  const auto oid = [](const char* dotted) {
    return EncodeOid(*ObjectIdentifier::FromString(dotted)).value();
  };
  const struct {
    const char* id;
    ByteBuffer good;
    ByteBuffer bad;
  } kCases[] = {
      {"2.5.29.17", EncodeSequence({gn}), EncodeSequence(std::span<const ByteBuffer>())},
      {"2.5.29.19", EncodeSequence({EncodeBoolean(true), EncodeInteger(0)}),
       EncodeSequence({EncodeInteger(-1)})},
      {"2.5.29.32", EncodeSequence({EncodeSequence({oid("1.2.804.2.1.1.1.2.2")})}),
       EncodeSequence({EncodeSequence({EncodeNull()})})},
      {"2.5.29.35", EncodeSequence({WriteTLV(0x80, "key"), WriteTLV(0x82, "\x01")}),
       EncodeSequence({WriteTLV(0x82, "\x01"), WriteTLV(0x80, "key")})},
      {"2.5.29.37", EncodeSequence({oid("1.3.6.1.5.5.7.3.4")}), EncodeSequence({EncodeNull()})},
      {"2.5.29.31", EncodeSequence({EncodeSequence({EncodeExplicit(0, EncodeSequence({gn}))})}),
       EncodeSequence({EncodeSequence({EncodeNull()})})},
      {"1.3.6.1.5.5.7.1.1", EncodeSequence({EncodeSequence({oid("1.3.6.1.5.5.7.48.1"), gn})}),
       EncodeSequence({EncodeSequence({oid("1.3.6.1.5.5.7.48.1")})})},
      {"1.3.6.1.5.5.7.1.3", EncodeSequence({EncodeSequence({oid("0.4.0.1862.1.1")})}),
       EncodeSequence({EncodeSequence({EncodeNull()})})},
      {"2.5.29.9",
       EncodeSequence({EncodeSequence({oid("1.2.804.2.1.1.1.11.1.4.1.1"),
                                       EncodeSet({WriteTLV(kTagPrintableString, "1234567890")})})}),
       EncodeSequence({EncodeSequence({oid("1.2.804.2.1.1.1.11.1.4.1.1")})})},
      {"2.16.840.1.113730.1.13", WriteTLV(kTagIa5String, "comment"),
       WriteTLV(kTagUtf8String, "comment")},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.id);
    for (bool good : {true, false}) {
      Decoded decoded =
          DecodeAll(WithExtensions({EncodeExtension(t.id, true, good ? t.good : t.bad)}));
      ASSERT_NE(decoded.certificate, nullptr) << decoded.failure;
      const auto& extensions = decoded.certificate->Extensions();
      // A refused value drops the extension, but the certificate still decodes.
      EXPECT_EQ(extensions.size(), good ? 1u : 0u);
      EXPECT_EQ(decoded.certificate->UnrecognisedCriticalExtension(), !good);
      if (good && !extensions.empty()) {
        // Accepted values decode to their own class, and Value is the extnValue content passed to
        // EncodeExtension.
        EXPECT_NE(extensions[0]->Type(), X509ExtensionType::kUnknown);
        EXPECT_EQ(extensions[0]->Value(), t.good);
      }
    }
  }
  Decoded aki = DecodeAll(WithExtensions({EncodeExtension(
      "2.5.29.35", false, EncodeSequence({WriteTLV(0x80, "key"), WriteTLV(0x82, "\x81")}))}));
  ASSERT_NE(aki.certificate, nullptr);
  const auto* authority = dynamic_cast<const TceAuthorityKeyIdentifierNew*>(
      aki.certificate->FindExtension(X509ExtensionType::kAuthorityKeyIdentifier));
  ASSERT_NE(authority, nullptr);
  // The [0] bytes are kept as given, "key" in ASCII, and the [2] content 81 is read as a
  // magnitude, not a negative number.
  EXPECT_EQ(ToHex(authority->KeyIdentifier()), "6B6579");
  ASSERT_TRUE(authority->SerialNumber().has_value());
  EXPECT_EQ(authority->SerialNumber()->ToHex(), "81");
}

TEST(X509Certificate, SignatureAlgorithms) {
  const Dstu4145KeyPair& le = KeyOf(kVariants[0]);
  const Dstu4145KeyPair& be = KeyOf(kVariants[1]);
  const CertificateSpec spec = SpecWithExtensions();
  // One little-endian tbs, signed once; the cases below change only the outer algorithm around it.
  const ByteBuffer tbs = EncodeTbsCertificate(spec, le, le.AlgorithmIdentifier());
  const ByteBuffer signature = le.Sign(tbs);
  // An issuer algorithm the registry has no class for (SHA-256 with ECDSA).
  const ByteBuffer ecdsa =
      EncodeSequence({EncodeOid(*ObjectIdentifier::FromString("1.2.840.10045.4.3.2")).value()});
  // This tbs names ECDSA as its signature, though its key is still the DSTU 4145 key.
  const ByteBuffer tbs_ecdsa = EncodeTbsCertificate(spec, le, ecdsa);
  // The hash alone, which is an algorithm but of another type.
  const ByteBuffer gost = EncodeSequence({oid_registry::Encoding(oid::kGost34311), EncodeNull()});

  // Whether a case decodes depends on the inner and outer algorithms agreeing. The two DSTU 4145
  // byte orders agree with each other, and so do two unknown identifiers. A hash or an unknown
  // identifier outside a DSTU 4145 tbs does not, and neither do parameters that fail to decode.
  const struct {
    const char* what;
    ByteBuffer der;
    bool decodes;
  } kCases[] = {
      {"same algorithm", AssembleCertificate(tbs, le.AlgorithmIdentifier(), signature), true},
      // Both variants report the DSTU 4145 type code.
      {"other byte order outside", AssembleCertificate(tbs, be.AlgorithmIdentifier(), signature),
       true},
      {"hash outside", AssembleCertificate(tbs, gost, signature), false},
      {"unknown algorithm in both places", AssembleCertificate(tbs_ecdsa, ecdsa, Hex("3000")),
       true},
      {"unknown outside only", AssembleCertificate(tbs, ecdsa, signature), false},
      {"DSTU 4145 parameters that do not decode",
       AssembleCertificate(tbs,
                           EncodeSequence({oid_registry::Encoding(oid::kDstu4145LittleEndian),
                                           EncodeSequence({EncodeInteger(1)})}),
                           signature),
       false},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    Decoded decoded = DecodeAll(t.der);
    ASSERT_EQ(decoded.certificate != nullptr, t.decodes) << decoded.failure;
    if (t.decodes) {
      EXPECT_EQ(decoded.certificate->Encode(), t.der);
    }
  }
  // A mismatch is reported with its own text rather than as a field failure.
  EXPECT_EQ(DecodeAll(AssembleCertificate(tbs, gost, signature)).failure,
            "signature and signatureAlgorithm name different algorithms");

  Decoded unknown = DecodeAll(AssembleCertificate(tbs_ecdsa, ecdsa, Hex("3000")));
  ASSERT_NE(unknown.certificate, nullptr);
  const auto* undefined =
      dynamic_cast<const TX509UndefinedAlgorithm*>(unknown.certificate->SignatureAlgorithm());
  ASSERT_NE(undefined, nullptr);
  EXPECT_EQ(undefined->Id().ToString(), "1.2.840.10045.4.3.2");
  // An unknown identifier is kept with its dotted form and type code 0.
  EXPECT_EQ(undefined->TypeCode(), 0);
}

// A certificate whose subjectPublicKeyInfo holds key instead of the key pair's key.
ByteBuffer WithPublicKey(const Dstu4145KeyPair& pair, DerData key, DerData parameters = {}) {
  Dstu4145KeyPair changed = pair;
  changed.public_key = ByteBuffer(key);
  // Non-empty parameters replace those of the certified key only; the signature below still comes
  // from pair's own key.
  if (!parameters.empty()) {
    size_t pos = 0;
    EXPECT_TRUE(changed.params.Decode(parameters, pos));
  }
  const ByteBuffer algorithm = pair.AlgorithmIdentifier();
  const ByteBuffer tbs = EncodeTbsCertificate(SpecWithExtensions(), changed, algorithm);
  return AssembleCertificate(tbs, algorithm, pair.Sign(tbs));
}

TEST(X509Certificate, PublicKeyAcceptance) {
  const Dstu4145KeyPair& key = DefaultKey();
  size_t pos = 0;
  ByteBuffer point;
  // The bare compressed point, read out of the key's OCTET STRING.
  ASSERT_TRUE(ReadOctetString(key.public_key, pos, point));
  // An x for which the curve has no point: found by trying.
  ByteBuffer off_curve;
  // The first byte of the point is set to 2, 3, … up to 199 until AcceptPublicKey refuses one, at
  // most 198 tries; the candidate certificate has to decode whatever the point is.
  for (uint8_t x = 2; off_curve.empty() && x < 200; ++x) {
    ByteBuffer candidate = point;
    candidate[0] = x;
    Decoded probe = DecodeAll(WithPublicKey(key, EncodeOctetString(candidate)));
    ASSERT_NE(probe.certificate, nullptr);
    if (!AcceptPublicKey(*probe.certificate)) off_curve = candidate;
  }
  ASSERT_FALSE(off_curve.empty());
  ByteBuffer trailing = key.public_key;
  // One zero byte after the OCTET STRING, still inside the BIT STRING.
  trailing.Append(0);

  const struct {
    const char* what;
    ByteBuffer key;
    ByteBuffer parameters;
    bool accepted;
  } kCases[] = {
      {"the key", key.public_key, {}, true},
      {"not on the curve", EncodeOctetString(off_curve), {}, false},
      {"shorter than 20 bytes", EncodeOctetString(point.span().first(10)), {}, false},
      {"no OCTET STRING", point, {}, false},
      {"bytes after the OCTET STRING", trailing, {}, false},
      {"a curve the library cannot load (NULL: 571 bits)", key.public_key, EncodeNull(), false},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    Decoded decoded = DecodeAll(WithPublicKey(key, t.key, t.parameters));
    // Certificates with keys that are not accepted still decode.
    ASSERT_NE(decoded.certificate, nullptr) << decoded.failure;
    EXPECT_EQ(AcceptPublicKey(*decoded.certificate) != nullptr, t.accepted);
  }
}

// Refused input never crashes and always names what failed.
TEST(X509Certificate, MalformedCertificatesAreRefused) {
  const ByteBuffer der = Build(SpecWithExtensions());
  const Dstu4145KeyPair& key = DefaultKey();
  const ByteBuffer algorithm = key.AlgorithmIdentifier();
  CertificateSpec spec = SpecWithExtensions();
  const ByteBuffer tbs = EncodeTbsCertificate(spec, key, algorithm);
  const ByteBuffer signature = key.Sign(tbs);

  // tbsCertificate with one field replaced: the fields in order, as EncodeTbsCertificate writes
  // them.
  std::vector<ByteBuffer> fields;
  {
    // Splits the builder's tbsCertificate into its top-level elements, so that single fields can
    // be swapped or dropped.
    size_t pos = 0;
    ASN1Frame frame;
    ASSERT_TRUE(OpenSequence(tbs, pos, frame));
    while (MoreElements(tbs, pos, frame)) {
      ByteBuffer element;
      ASSERT_TRUE(ReadElement(tbs, pos, element));
      fields.push_back(element);
    }
    ASSERT_EQ(fields.size(), 8u);  // version ... subjectPublicKeyInfo, extensions
  }
  // index picks a field, and an empty optional deletes it, moving later fields forward. The outer
  // signature is not recomputed, so a refusal comes from parsing alone.
  const auto replaced = [&](size_t index, std::optional<ByteBuffer> field) {
    std::vector<ByteBuffer> changed = fields;
    if (field) {
      changed[index] = *field;
    } else {
      changed.erase(changed.begin() + static_cast<ptrdiff_t>(index));
    }
    return AssembleCertificate(EncodeSequence(changed), algorithm, signature);
  };
  // bytes is taken by value, so the caller's buffer is left as it was.
  const auto appended = [](ByteBuffer bytes, DerData more) {
    bytes.Append(more);
    return bytes;
  };
  ByteBuffer empty_key_info =
      EncodeSequence({algorithm, Hex("03 01 00")});  // no key bits after the count

  // Each failure text names the field where parsing stopped. A primitive [0] is not taken as the
  // version, so parsing goes on and fails at the serial number. A length of 2^31 - 1 is read and
  // fails only for lack of data, while 2^31 and five length octets are refused in the header
  // itself.
  const struct {
    const char* what;
    ByteBuffer der;
    const char* failure;
  } kCases[] = {
      {"empty", {}, "malformed certificate header"},
      {"a SET outside", Retagged(0x31, der), "certificate is no SEQUENCE"},
      {"outer length beyond the data", ByteBuffer(der.span().first(der.size() - 1)),
       "data ends inside the certificate"},
      {"outer length of 2^31 - 1", appended(Hex("30 84 7F FF FF FF"), der),
       "data ends inside the certificate"},
      {"outer length beyond 2^31", appended(Hex("30 84 80 00 00 00"), der),
       "malformed certificate header"},
      {"five length octets", appended(Hex("30 85 00 00 00 01 00"), der),
       "malformed certificate header"},
      {"garbage inside after signatureValue",
       EncodeSequence({tbs, algorithm, EncodeBitString(signature), EncodeNull()}),
       "certificate does not end after signatureValue"},
      {"signatureValue claims more than the certificate holds",
       WriteTLV(0x30, appended(appended(ByteBuffer(tbs), algorithm),
                               appended(Hex("03 7F 00"), signature))),
       "signatureValue"},
      {"version [0] primitive", replaced(0, Hex("80 01 02")), "serialNumber"},
      {"version [0] with more inside",
       replaced(0, EncodeExplicit(0, appended(EncodeInteger(2), EncodeNull()))), "version"},
      {"serial number as OCTET STRING", replaced(1, Hex("04 01 01")), "serialNumber"},
      {"serial number empty", replaced(1, Hex("02 00")), "serialNumber"},
      {"signature algorithm not a SEQUENCE", replaced(2, Retagged(0x31, algorithm)), "signature"},
      {"issuer not a SEQUENCE", replaced(3, Retagged(0x31, fields[3])), "issuer"},
      {"validity with a PrintableString",
       replaced(4, EncodeSequence({WriteTLV(kTagPrintableString, "250101000000Z"),
                                   WriteTLV(kTagUtcTime, "350101000000Z")})),
       "validity"},
      {"validity with one time",
       replaced(4, EncodeSequence({WriteTLV(kTagUtcTime, "250101000000Z")})), "validity"},
      {"validity with three times",
       replaced(4, EncodeSequence({WriteTLV(kTagUtcTime, "250101000000Z"),
                                   WriteTLV(kTagUtcTime, "350101000000Z"),
                                   WriteTLV(kTagUtcTime, "450101000000Z")})),
       "validity"},
      {"no subject", replaced(5, std::nullopt), "subject"},
      {"key bit string without bits", replaced(6, empty_key_info), "subjectPublicKeyInfo"},
      {"key info with more inside",
       replaced(6, EncodeSequence({algorithm, EncodeBitString(key.public_key), EncodeNull()})),
       "subjectPublicKeyInfo"},
      {"no key info", replaced(6, std::nullopt), "subjectPublicKeyInfo"},
      {"extensions not a SEQUENCE", replaced(7, EncodeExplicit(3, EncodeNull())), "extensions"},
      {"extension without identifier",
       replaced(7, EncodeExplicit(3, EncodeSequence({EncodeSequence({EncodeNull()})}))),
       "extensions"},
      {"a field after the extensions", replaced(7, appended(ByteBuffer(fields[7]), EncodeNull())),
       "tbsCertificate does not end after its fields"},
      {"no signatureValue", EncodeSequence({tbs, algorithm}), "signatureValue"},
      {"signatureValue as OCTET STRING",
       EncodeSequence({tbs, algorithm, EncodeOctetString(signature)}), "signatureValue"},
      {"no signatureAlgorithm", EncodeSequence({tbs}), "signatureAlgorithm"},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    Decoded decoded = DecodeAll(t.der);
    EXPECT_EQ(decoded.certificate, nullptr);
    // No certificate is returned, and the failure text has to match exactly.
    EXPECT_EQ(decoded.failure, t.failure);
  }

  // A certificate followed by more bytes: Decode reads the certificate and stops there.
  const ByteBuffer followed = appended(ByteBuffer(der), Hex("00 01 02"));
  TX509Certificate certificate;
  size_t pos = 0;
  // Decode on its own accepts trailing bytes and leaves pos at the certificate's end; DecodeAll
  // and LoadCertificate are the ones that refuse leftovers.
  EXPECT_TRUE(certificate.Decode(followed, pos));
  EXPECT_EQ(pos, der.size());

  // A failed decode leaves nothing behind.
  size_t again = 0;
  // A failed decode on an object that held a certificate resets it: pos stays where it was and
  // every accessor reports empty, Clone included.
  EXPECT_FALSE(certificate.Decode(der.span().first(100), again));
  EXPECT_EQ(again, 0u);
  EXPECT_TRUE(certificate.Encode().empty());
  EXPECT_TRUE(certificate.TbsCertificate().empty());
  EXPECT_EQ(certificate.PublicKeyAlgorithm(), nullptr);
  EXPECT_EQ(certificate.Clone(), nullptr);
}

TEST(X509Certificate, EveryTruncationAndEveryByteChangeIsSafe) {
  const ByteBuffer der = Build(SpecWithExtensions());
  // Every proper prefix, the empty one included, has to be refused with a non-empty reason.
  for (size_t length = 0; length < der.size(); ++length) {
    Decoded decoded = DecodeAll(der.span().first(length));
    EXPECT_EQ(decoded.certificate, nullptr) << "cut at " << length;
    EXPECT_FALSE(decoded.failure.empty());
  }
  // Any one byte changed: refused, or decoded into a certificate that writes back what was read.
  for (size_t i = 0; i < der.size(); ++i) {
    // Each byte is XORed with the low bit, the high bit and all bits; a changed certificate that
    // still decodes has to re-encode to the changed bytes.
    for (uint8_t change : {0x01, 0x80, 0xFF}) {
      ByteBuffer changed = der;
      changed[i] ^= change;
      Decoded decoded = DecodeAll(changed);
      if (decoded.certificate) {
        EXPECT_EQ(decoded.certificate->Encode(), changed) << "byte " << i;
      }
    }
  }
}

TEST(X509Certificate, IndefiniteLengthsAreReadAndTheTbsKeptAsRead) {
  // The outer SEQUENCE and tbsCertificate in BER indefinite form: the tbsCertificate bytes are
  // kept as they are, and the certificate is written with a definite outer length.
  const Dstu4145KeyPair& key = DefaultKey();
  const ByteBuffer algorithm = key.AlgorithmIdentifier();
  const ByteBuffer tbs = EncodeTbsCertificate(SpecWithExtensions(), key, algorithm);
  // The tbsCertificate is rebuilt with 30 80 in front and a closing 00 00 end-of-contents marker
  // around the same content.
  ByteBuffer ber_tbs = Hex("30 80");
  {
    DerHeader header;
    const int header_size = ReadHeader(tbs, 0, header);
    ber_tbs.Append(tbs.span().subspan(static_cast<size_t>(header_size)));
    ber_tbs.Append(Hex("00 00"));
  }
  // The signature is over the BER bytes, so the decoded certificate has to hand back those exact
  // bytes for verification.
  const ByteBuffer signature = key.Sign(ber_tbs);
  // The outer SEQUENCE is indefinite as well, closed by its own 00 00 after signatureValue.
  ByteBuffer ber = Hex("30 80");
  ber.Append(ber_tbs);
  ber.Append(algorithm);
  ber.Append(EncodeBitString(signature));
  ber.Append(Hex("00 00"));

  Decoded decoded = DecodeAll(ber);
  ASSERT_NE(decoded.certificate, nullptr) << decoded.failure;
  EXPECT_EQ(decoded.certificate->TbsCertificate(), ber_tbs);
  // Encode keeps the tbs in its BER form but writes the outer SEQUENCE with a definite length, as
  // AssembleCertificate does.
  EXPECT_EQ(decoded.certificate->Encode(), AssembleCertificate(ber_tbs, algorithm, signature));
  std::unique_ptr<TsmAlgorithm> verifier = AcceptPublicKey(*decoded.certificate);
  ASSERT_NE(verifier, nullptr);
  EXPECT_TRUE(verifier->VerifyData(decoded.certificate->TbsCertificate(),
                                   decoded.certificate->SignatureValue()));

  // Without its end-of-contents marker the certificate is refused.
  EXPECT_EQ(DecodeAll(ber.span().first(ber.size() - 2)).certificate, nullptr);
}

}  // namespace
}  // namespace quillon::ackseal
