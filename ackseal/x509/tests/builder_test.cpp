// The builder's key pairs and certificates, and what an outside parser makes of them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/x509/x509_certificate.h"
#include "foundation/error.h"
#include "testsupport/certificate_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::Build;
using testing::DefaultKey;
using testing::KeyOf;
using testing::kVariants;
using testing::SpecWithExtensions;

// Two keys from the default spec are drawn fresh, so they differ. Each key must give a self-signed
// certificate that decodes and whose key AcceptPublicKey takes. Its signature must also verify
// over the tbsCertificate bytes.
TEST(CertificateBuilder, FreshKeysDifferAndAreAccepted) {
  const Dstu4145KeyPair a = MakeDstu4145KeyPair();
  const Dstu4145KeyPair b = MakeDstu4145KeyPair();
  EXPECT_FALSE(a.private_key == b.private_key);
  EXPECT_NE(a.public_key, b.public_key);
  for (const Dstu4145KeyPair* key : {&a, &b}) {
    TX509Certificate certificate;
    const ByteBuffer der = BuildSelfSignedCertificate(CertificateSpec(), *key);
    size_t pos = 0;
    ASSERT_TRUE(certificate.Decode(der, pos)) << certificate.DecodeFailure();
    std::unique_ptr<TsmAlgorithm> verifier = AcceptPublicKey(certificate);
    ASSERT_NE(verifier, nullptr);
    EXPECT_TRUE(verifier->VerifyData(certificate.TbsCertificate(), certificate.SignatureValue()));
  }
}

TEST(CertificateBuilder, ParametersOfEachVariant) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    const Dstu4145KeyPair& key = KeyOf(variant);
    // The identifier follows only the byte-order flag; the curve form is checked through params on
    // the next lines.
    EXPECT_EQ(key.Oid(), variant.big_endian ? oid::kDstu4145BigEndian : oid::kDstu4145LittleEndian);
    EXPECT_EQ(key.params.IsNamed(), !variant.explicit_curve);
    EXPECT_EQ(key.params.SBoxGiven(), variant.explicit_curve);
    // The compressed point fills the field: 21 bytes for 163 bits, 33 for 257.
    EXPECT_EQ(key.public_key.size(), variant.explicit_curve ? 35u : 23u);
  }
  // The two byte orders of one key hold the same point, reversed.
  Dstu4145KeySpec spec;
  // A fixed private key on the default 163-bit curve makes both variants hold the same point, so
  // their encodings can be compared.
  spec.private_key = BigInteger::FromHex("0123456789");
  const Dstu4145KeyPair le = MakeDstu4145KeyPair(spec);
  spec.big_endian = true;
  spec.explicit_curve = true;
  const Dstu4145KeyPair be = MakeDstu4145KeyPair(spec);
  // subspan(2) skips the OCTET STRING tag and its one-byte length, leaving the 21-byte compressed
  // point.
  ByteBuffer reversed(be.public_key.span().subspan(2));
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(ToHex(reversed), ToHex(le.public_key.span().subspan(2)));
  // A big-endian signature verifies under the little-endian key once reversed.
  const ByteBuffer data = ByteBuffer::FromText("data");
  // Sign returns an OCTET STRING as well; its two header bytes are stripped and the rest is
  // reversed into little-endian order before verifying.
  ByteBuffer signature(be.Sign(data).span().subspan(2));
  std::reverse(signature.begin(), signature.end());
  // The verifier is set up from the little-endian key's AlgorithmIdentifier, parameters included,
  // then put in verify mode and given the public key.
  TaGOST34311_DSTU4145_Little_Endian verifier;
  const ByteBuffer identifier = le.AlgorithmIdentifier();
  size_t pos = 0;
  ASSERT_TRUE(verifier.Decode(identifier, pos));
  ASSERT_TRUE(verifier.SetMode(kModeVerify));
  ASSERT_TRUE(verifier.SetKey(le.public_key));
  EXPECT_TRUE(verifier.VerifyData(data, signature));
}

TEST(CertificateBuilder, RefusesWhatItCannotMake) {
  // 162 and 1163 are no standard degree, and 571 lies outside the 163-to-431 range the key spec
  // allows.
  for (int m : {162, 1163, 571}) {
    Dstu4145KeySpec spec;
    spec.m = m;
    EXPECT_THROW(MakeDstu4145KeyPair(spec), Error) << m;
  }
  Dstu4145KeySpec bad_sbox;
  // One byte short of the 64-byte packed S-box.
  bad_sbox.dke = ByteBuffer(63);
  EXPECT_THROW(MakeDstu4145KeyPair(bad_sbox), Error);
  Dstu4145KeySpec key_too_large;
  // An 8 followed by 41 zero hex digits is 2^167, wider than the default 163-bit field.
  key_too_large.private_key = BigInteger::FromHex("8" + std::string(41, '0'));
  EXPECT_THROW(MakeDstu4145KeyPair(key_too_large), Error);
  CertificateSpec bad_name;
  // A type that is no dotted identifier makes name encoding throw.
  bad_name.subject = {{"not.an.oid", kTagUtf8String, "x"}};
  EXPECT_THROW(Build(bad_name), Error);
}

// Output and exit status of a shell command.
int RunCommand(const std::string& command, std::string& output) {
  // stderr is merged into the captured output, so openssl's error texts are searched as well.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char chunk[512];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  const int status = pclose(pipe);
  // A failed popen, or a command that did not exit normally, gives -1 rather than an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CertificateBuilder, OpensslParsesTheCertificates) {
  // Skipped, not failed, when no openssl program can be run.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    const ByteBuffer der = BuildSelfSignedCertificate(SpecWithExtensions(), KeyOf(variant));
    // mkstemp replaces the six X characters in place, so path has to be a writable array.
    char path[] = "/tmp/ackseal-x509-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, der.data(), der.size()), static_cast<ssize_t>(der.size()));
    close(fd);

    std::string parsed;
    EXPECT_EQ(RunCommand(std::string("openssl asn1parse -inform DER -in ") + path, parsed), 0)
        << parsed;
    // "rror" matches both "error" and "Error" in openssl's messages.
    EXPECT_EQ(parsed.find("rror"), std::string::npos) << parsed;
    // OpenSSL knows the DSTU 4145 identifiers by name.
    const std::string algorithm =
        variant.big_endian ? ":DSTU 4145-2002 big endian" : ":DSTU 4145-2002 little endian";
    const std::string curve = variant.explicit_curve ? ":0101" : ":DSTU curve 0";
    for (const std::string& expected :
         {algorithm, curve, std::string(":Ackseal test signer"), std::string(":250101000000Z"),
          std::string(":X509v3 Key Usage"), std::string(":8A0B0C0D0E0F1011")}) {
      // The serial shows as the INTEGER's hex in asn1parse output, and as serial= in the x509
      // output checked below.
      EXPECT_NE(parsed.find(expected), std::string::npos) << expected << "\n" << parsed;
    }
    // OpenSSL reads it as a certificate, too (it cannot check a DSTU 4145 signature, and is not
    // asked to).
    std::string fields;
    EXPECT_EQ(
        RunCommand(std::string("openssl x509 -inform DER -noout -serial -subject -in ") + path,
                   fields),
        0)
        << fields;
    EXPECT_NE(fields.find("serial=8A0B0C0D0E0F1011"), std::string::npos) << fields;
    EXPECT_NE(fields.find("CN = Ackseal test signer"), std::string::npos) << fields;
    unlink(path);
  }
}

// A detached SignedData in the shape the plug-in sends, written with our encoder around a built
// certificate: an outside parser must accept it and see the structure.
TEST(CertificateBuilder, OpensslParsesASignedDataSkeleton) {
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
  // Encodes a dotted identifier as an OBJECT IDENTIFIER element.
  const auto oid = [](const char* dotted) {
    return EncodeOid(*ObjectIdentifier::FromString(dotted)).value();
  };
  const CertificateSpec spec = SpecWithExtensions();
  const Dstu4145KeyPair& key = DefaultKey();
  const ByteBuffer certificate = BuildSelfSignedCertificate(spec, key);
  // A digest AlgorithmIdentifier holding the identifier alone, with no parameters.
  const ByteBuffer digest_algorithm = EncodeSequence({oid("1.2.804.2.1.1.1.1.2.1")});
  // Signed attributes as [0] IMPLICIT SET: a contentType of data and a 32-byte messageDigest.
  const ByteBuffer signed_attributes = EncodeImplicit(
      0, EncodeSet({EncodeSequence(
                        {oid("1.2.840.113549.1.9.3"), EncodeSet({oid("1.2.840.113549.1.7.1")})}),
                    EncodeSequence({oid("1.2.840.113549.1.9.4"),
                                    EncodeSet({EncodeOctetString(ByteBuffer(32))})})}));
  // The SignerInfo names the certificate by issuer and serial taken from the same spec, and its
  // signature is computed over the [0]-tagged signed attributes exactly as encoded above.
  const ByteBuffer signer_info = EncodeSequence({
      EncodeInteger(1),
      EncodeSequence({EncodeName(spec.issuer), EncodeBigInteger(spec.serial)}),
      digest_algorithm,
      signed_attributes,
      key.AlgorithmIdentifier(),
      EncodeOctetString(key.Sign(signed_attributes)),
  });
  // A ContentInfo of signed-data around a SignedData whose encapsulated content names data but
  // holds none, so it is detached; the certificate goes into the [0] IMPLICIT certificates set.
  const ByteBuffer content_info = EncodeSequence({
      oid("1.2.840.113549.1.7.2"),
      EncodeExplicit(0, EncodeSequence({
                            EncodeInteger(1),
                            EncodeSet({digest_algorithm}),
                            EncodeSequence({oid("1.2.840.113549.1.7.1")}),
                            EncodeImplicit(0, EncodeSet({certificate})),
                            EncodeSet({signer_info}),
                        })),
  });

  char path[] = "/tmp/ackseal-cms-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content_info.data(), content_info.size()),
            static_cast<ssize_t>(content_info.size()));
  close(fd);
  std::string parsed;
  EXPECT_EQ(RunCommand(std::string("openssl asn1parse -inform DER -in ") + path, parsed), 0)
      << parsed;
  unlink(path);
  EXPECT_EQ(parsed.find("rror"), std::string::npos) << parsed;
  // openssl's short names for the content and attribute types, the subject text, and a context [0]
  // tag.
  for (const char* expected : {":pkcs7-signedData", ":pkcs7-data", ":contentType", ":messageDigest",
                               ":Ackseal test signer", "cont [ 0 ]"}) {
    EXPECT_NE(parsed.find(expected), std::string::npos) << expected << "\n" << parsed;
  }
}

}  // namespace
}  // namespace quillon::ackseal
