// Certificate files: PEM in its usual shapes, DER, several blocks, and the refusals.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/x509/certificate_file.h"
#include "foundation/error.h"
#include "foundation/mime_coder.h"
#include "testsupport/certificate_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::Build;
using testing::DefaultKey;
using testing::Hex;
using testing::SpecWithExtensions;

// Copies bytes one for one into a string, for the DER cases.
std::string Text(DerData bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// An armoured block of another label around bytes.
std::string Armored(std::string_view label, DerData bytes) {
  return "-----BEGIN " + std::string(label) + "-----\n" + Base64Coder().Encode(bytes) +
         "\n-----END " + std::string(label) + "-----\n";
}

// The text of the exception LoadCertificate raises; empty when it loads a certificate.
std::string LoadFailure(std::string_view file) {
  try {
    LoadCertificate(file);
    return {};
  } catch (const Error& e) {
    return e.what();
  }
}

// Built once and shared by every test in the file, so all cases compare against the same bytes and
// key identifier.
const ByteBuffer& Der() {
  static const ByteBuffer der = Build(SpecWithExtensions());
  return der;
}

TEST(CertificateFile, LoadsPemAndDerInTheirUsualShapes) {
  const ByteBuffer& der = Der();
  std::string indented;
  // Two blanks after every newline indent each following line and leave two trailing blanks at the
  // end; the trim in DecodeArmor has to remove them.
  for (char c : ToPem(der)) {
    indented += c;
    if (c == '\n') indented += "  ";
  }
  const struct {
    const char* what;
    std::string file;
  } kCases[] = {
      {"DER", Text(der)},
      {"PEM, 64-character lines", ToPem(der)},
      {"PEM, CR LF", ToPem(der, "\r\n")},
      {"PEM, one body line", ToPem(der, "\n", 0)},
      {"PEM, one body line, CR LF, no final line break",
       ToPem(der, "\r\n", 0).substr(0, ToPem(der, "\r\n", 0).size() - 2)},
      {"PEM, 76-character lines", ToPem(der, "\n", 76)},
      {"PEM, indented lines with trailing blanks", indented},
      {"PEM between other text", "Subject: test\nIssuer: test\n" + ToPem(der) + "trailer\n"},
      {"PEM with an RFC 1421 header",
       "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
       "DES-CBC,0011223344556677\n\n" +
           Base64Coder().Encode(der) + "\n-----END CERTIFICATE-----\n"},
      {"a private key before the certificate",
       Armored("PRIVATE KEY", Hex("30 03 02 01 00")) + ToPem(der)},
      {"a certificate under another label", Armored("X509 CERTIFICATE", der)},
  };
  // In every case the loaded certificate has to re-encode to the built bytes. Its key identifier,
  // set by LoadCertificate, has to equal the fixture helper's hash of the key bits.
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    std::unique_ptr<TX509Certificate> certificate;
    ASSERT_NO_THROW(certificate = LoadCertificate(t.file));
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->Encode(), der);
    EXPECT_EQ(certificate->KeyId(), KeyIdentifierHex(DefaultKey().public_key));
  }
}

TEST(CertificateFile, TheFirstUsableBlockWins) {
  // A certificate whose key is not accepted (571-bit curve the library cannot load), then a good
  // one; and a block that is no certificate at all in front.
  const Dstu4145KeyPair& key = DefaultKey();
  Dstu4145KeyPair unloadable = key;
  size_t pos = 0;
  // Decoding a NULL into the parameters moves the certified key to a curve the library cannot
  // load, while the certificate is still signed with the good key.
  ASSERT_TRUE(unloadable.params.Decode(EncodeNull(), pos));
  const ByteBuffer tbs =
      EncodeTbsCertificate(SpecWithExtensions(), unloadable, key.AlgorithmIdentifier());
  const ByteBuffer refused_key = AssembleCertificate(tbs, key.AlgorithmIdentifier(), key.Sign(tbs));
  CertificateSpec second_spec = SpecWithExtensions();
  second_spec.serial = BigInteger::FromUint64(2);
  const ByteBuffer second = Build(second_spec);

  // All three CERTIFICATE blocks come before the RSA PRIVATE KEY label. The first, refused_key,
  // decodes but has its key refused. Its removal also drops the RSA block in front of it, so the
  // next block, serial 2, is the one returned.
  std::unique_ptr<TX509Certificate> loaded =
      LoadCertificate(Armored("RSA PRIVATE KEY", Hex("02 01 00")) + ToPem(refused_key) +
                      ToPem(second) + ToPem(Der()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->SerialNumber().ToHex(), "2");

  // Labels are tried in their order, not in file order: the CERTIFICATE block comes first.
  loaded = LoadCertificate(Armored("X509 CERTIFICATE", second) + ToPem(Der()));
  // DecodeArmor removed everything through the CERTIFICATE block's END line, the X509 CERTIFICATE
  // block before it included, so the serial-2 certificate is never looked at.
  EXPECT_EQ(loaded->SerialNumber().ToHex(), "8A0B0C0D0E0F1011");
}

TEST(CertificateFile, Refusals) {
  const ByteBuffer& der = Der();
  std::string damaged = ToPem(der);
  // Offset 40 lies inside the first body line, since the BEGIN line and its newline take 28
  // characters. The star makes Base64 decoding fail, so the whole file is read as DER and refused.
  damaged[40] = '*';
  ByteBuffer followed = der;
  // Exactly one certificate per block is required, so a CR LF after the DER refuses it.
  followed.Append(Hex("0D 0A"));
  const struct {
    const char* what;
    std::string file;
    const char* failure;
  } kCases[] = {
      {"empty file", "", "LoadCertificate"},
      {"damaged PEM body: the rest is tried as DER", damaged, "LoadCertificate"},
      {"PEM without its END line", ToPem(der).substr(0, ToPem(der).find("-----END")),
       "LoadCertificate"},
      {"END of another label",
       "-----BEGIN CERTIFICATE-----\n" + Base64Coder().Encode(der) +
           "\n-----END X509 CERTIFICATE-----\n",
       "LoadCertificate"},
      {"empty PEM body", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n",
       "LoadCertificate:DecodeArmor"},
      {"PEM body shorter than one Base64 group",
       "-----BEGIN CERTIFICATE-----\nMI\n-----END CERTIFICATE-----\n",
       "LoadCertificate:DecodeArmor"},
      {"only a private key", Armored("PRIVATE KEY", Hex("30 03 02 01 00")), "LoadCertificate"},
      {"DER with bytes after it", Text(followed), "LoadCertificate"},
      {"DER cut short", Text(der.span().first(der.size() - 1)), "LoadCertificate"},
      {"text", "not a certificate\n", "LoadCertificate"},
  };
  // Only the empty body and the body too short for one Base64 group decode to no bytes and give
  // the DecodeArmor text. Every other case ends in the plain "LoadCertificate".
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(LoadFailure(t.file), t.failure);
  }
}

TEST(CertificateFile, DecodeArmorTakesOneBlockAtATime) {
  const std::string first = Armored("CERTIFICATE", Hex("01 02 03"));
  const std::string second = Armored("CERTIFICATE", Hex("04 05 06"));
  std::string file = "preamble\r\n" + first + second + "tail";
  std::string_view rest = file;
  // The first block's END line is removed along with everything before it, the preamble and its CR
  // LF included.
  EXPECT_EQ(ToHex(DecodeArmor(rest)), "010203");
  EXPECT_EQ(rest, second + "tail");
  EXPECT_EQ(ToHex(DecodeArmor(rest)), "040506");
  EXPECT_EQ(rest, "tail");
  EXPECT_EQ(ToHex(DecodeArmor(rest)), "7461696C");  // no block left: the rest as it is
  EXPECT_TRUE(rest.empty());
}

TEST(CertificateFile, ReadsFiles) {
  char path[] = "/tmp/ackseal-cert-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // CR LF line ends, read back through the binary file stream.
  const std::string pem = ToPem(Der(), "\r\n");
  ASSERT_EQ(write(fd, pem.data(), pem.size()), static_cast<ssize_t>(pem.size()));
  close(fd);
  std::unique_ptr<TX509Certificate> certificate = LoadCertificateFile(path);
  // Unlinked right away, so the second load below finds no file.
  unlink(path);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(certificate->Encode(), Der());

  try {
    LoadCertificateFile(path);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + std::string(path) + "\"");
  }
}

}  // namespace
}  // namespace quillon::ackseal
