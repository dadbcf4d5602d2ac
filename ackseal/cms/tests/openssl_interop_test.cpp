// OpenSSL reads what the signing path writes: "openssl cms -cmsout -print" shows the SignedData's
// structure and "openssl asn1parse" walks the whole encoding, with and without a time-stamp.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ackseal/cms/add_timestamp.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/tests/signing_fixture.h"
#include "testsupport/tsa_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::SignContent;
using testing::SignerInfoOf;

constexpr int64_t kMoment = 1767225600;  // 2026-01-01 00:00:00 UTC

// status stays -1 when popen fails, so the ASSERT_EQ against 0 in the tests fails instead of
// passing on empty output.
struct Output {
  int status = -1;
  std::string text;
};

// Runs an openssl command over a DER file; the command line is built from fixed words and a path
// this test made.
Output OpenSsl(const std::string& arguments, const ByteBuffer& der) {
  // The process id in the name keeps test processes running at the same time from writing over
  // each other's file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("ackseal-cms-" + std::to_string(::getpid()) + ".der");
  {
    // The inner scope closes the stream, writing all bytes out, before openssl is started on the
    // file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
  }
  Output output;
  // 2>&1 folds openssl's error output into text, so a failure prints openssl's own message beside
  // the assertion.
  const std::string command =
      "openssl " + arguments + " -inform DER -in " + file.string() + " 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.text.append(buffer, n);
    // pclose gives the command's wait status, which is 0 only when openssl exited with 0.
    output.status = pclose(pipe);
  }
  // Removes the file even when openssl failed, so no temporary file stays behind.
  std::filesystem::remove(file);
  return output;
}

// Substrings of openssl's printout of the SignedData; each missing one is reported by its own
// text.
void ExpectSignedDataStructure(const std::string& printed) {
  for (const char* expected :
       {"contentType: pkcs7-signedData", "version: 3",
        "digestAlgorithms:", "algorithm: DSTU Gost 34311-95 (1.2.804.2.1.1.1.1.2.1)",
        "eContentType: pkcs7-data", "eContent: <ABSENT>", "certificates:", "Ackseal test signer",
        "signerInfos:", "version: 1", "signedAttrs:", "object: contentType (1.2.840.113549.1.9.3)",
        "object: messageDigest (1.2.840.113549.1.9.4)",
        "object: signingTime (1.2.840.113549.1.9.5)", "1.2.840.113549.1.9.16.2.46",
        "signatureAlgorithm:", "1.2.804.2.1.1.1.1.3.1.1"}) {
    EXPECT_NE(printed.find(expected), std::string::npos) << expected;
  }
}

TEST(OpenSslInterop, SignatureWithoutTimestamp) {
  const ByteBuffer der = EncodeContentInfo(*SignContent("Delivery notification", kMoment));
  const Output printed = OpenSsl("cms -cmsout -print", der);
  ASSERT_EQ(printed.status, 0) << printed.text;
  ExpectSignedDataStructure(printed.text);
  // The match includes openssl's line break and indentation, so it holds only when unsignedAttrs
  // itself is printed as absent.
  EXPECT_NE(printed.text.find("unsignedAttrs:\n          <ABSENT>"), std::string::npos)
      << printed.text;
  const Output parsed = OpenSsl("asn1parse", der);
  EXPECT_EQ(parsed.status, 0) << parsed.text;
  // The whole encoding must parse with no line of the output mentioning an error.
  EXPECT_EQ(parsed.text.find("error"), std::string::npos) << parsed.text;
}

TEST(OpenSslInterop, SignatureWithTimestamp) {
  testing::TsaFixture tsa(QUILLON_TSA_GOST_ENGINE_PATH);
  std::unique_ptr<TctSignedData> signed_data = SignContent("Delivery notification", kMoment);
  TimestampServices services;
  // The request body goes straight to the fixture's authority and its reply comes back unchanged;
  // no HTTP is used, so the URL is never contacted.
  services.transport = [&](const TimestampPost& post) {
    const testing::Bytes reply = tsa.Reply(testing::Bytes(post.body.begin(), post.body.end()));
    return ByteBuffer(reply.data(), reply.size());
  };
  // Algorithm 0 is the RFC 3161 form, the same one the timestamp tests use with
  // application/timestamp-query.
  ASSERT_TRUE(AddTimestamp(SignerInfoOf(*signed_data), signed_data->Certificates(),
                           &MakeObject<TaGOST34311>, 0, "http://tsa.invalid/", services));
  const ByteBuffer der = EncodeContentInfo(*signed_data);
  const Output printed = OpenSsl("cms -cmsout -print", der);
  ASSERT_EQ(printed.status, 0) << printed.text;
  ExpectSignedDataStructure(printed.text);
  // Here the first unsigned attribute printed must be the time-stamp token, with openssl's
  // indentation for that nesting.
  EXPECT_NE(printed.text.find("unsignedAttrs:\n            object: id-smime-aa-timeStampToken "
                              "(1.2.840.113549.1.9.16.2.14)"),
            std::string::npos)
      << printed.text;
  const Output parsed = OpenSsl("asn1parse", der);
  EXPECT_EQ(parsed.status, 0) << parsed.text;
  // asn1parse walks into the token's own SignedData, where the TSTInfo content type appears.
  EXPECT_NE(parsed.text.find("id-smime-ct-TSTInfo"), std::string::npos) << parsed.text;
}

}  // namespace
}  // namespace quillon::ackseal
