// An outside DER parser must accept what the writers produce.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ackseal/asn1/der_tags.h"
#include "ackseal/asn1/der_time.h"
#include "ackseal/asn1/der_writer.h"
#include "testsupport/hex.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;

// Every kind of element the writers make, nested once.
ByteBuffer EveryKind() {
  // The result of EncodeOid is unwrapped with value(), so an identifier it cannot encode ends the
  // test with an exception.
  const auto oid = [](const char* dotted) {
    return EncodeOid(*ObjectIdentifier::FromString(dotted)).value();
  };
  // The values stress the encoding. -129 needs two content bytes and prints as -81 in hex. The
  // 300-byte OCTET STRING needs a long-form length. The big integer's top bit forces a leading
  // zero byte. The two times fall on either side of 2049, so one becomes UTCTime and the other
  // GeneralizedTime.
  return EncodeSequence({
      EncodeBoolean(true),
      EncodeInteger(-129),
      EncodeInteger64(0x123456789ALL),
      EncodeBigInteger(BigInteger::FromHex("80112233445566778899AABBCCDDEEFF")),
      EncodeEnumerated(3),
      EncodeBitString(Hex("A0"), 5),
      EncodeOctetString(ByteBuffer(300)),
      EncodeNull(),
      oid("1.2.840.113549.1.7.2"),
      oid("2.999.1"),
      WriteTLV(kTagUtf8String, "utf8"),
      WriteTLV(kTagPrintableString, "Printable"),
      WriteTLV(kTagIa5String, "ia5@example"),
      EncodeTime(0),
      EncodeTime(2524608000),
      EncodeSet({EncodeInteger(2), EncodeInteger(1)}),
      EncodeExplicit(0, EncodeInteger(3)),
      EncodeImplicit(1, EncodeOctetString(Hex("AB CD"))),
      EncodeImplicit(2, EncodeSequence({EncodeNull()})),
  });
}

TEST(OpensslInterop, AsnParseAcceptsOurEncoding) {
  // Without an openssl program on the path the test is skipped, not failed.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
  char path[] = "/tmp/ackseal-der-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const ByteBuffer der = EveryKind();
  ASSERT_EQ(write(fd, der.data(), der.size()), static_cast<ssize_t>(der.size()));
  close(fd);

  // stderr is folded into the output so that parser errors reach both the checks and the failure
  // message.
  const std::string command = std::string("openssl asn1parse -inform DER -in ") + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  const int status = pclose(pipe);
  unlink(path);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // "rror" matches both "Error" and "error".
  EXPECT_EQ(output.find("rror"), std::string::npos) << output;
  // signedData prints under OpenSSL's short name, while 2.999.1 has none and prints in dotted
  // form.
  for (const char* expected :
       {":pkcs7-signedData", ":2.999.1", ":700101000000Z", ":20500101000000Z", ":-81", ":Printable",
        "cont [ 0 ]", "cont [ 1 ]", "cont [ 2 ]", ":80112233445566778899AABBCCDDEEFF"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  }
}

}  // namespace
}  // namespace quillon::ackseal
