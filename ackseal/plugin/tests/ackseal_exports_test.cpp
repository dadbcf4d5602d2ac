// The exports of the built "Ackseal.so" driven as a host drives them: Init, Sign and Fin over the
// software token, what reaches SignedFn and LogFn, and the failures that must not produce a
// signature.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ackseal/cms/cms_classes.h"
#include "ackseal/plugin/tests/ackseal_bed.h"

// The leak checker's record of dynamic TLS blocks goes wrong once threads that touched the
// loaded plug-in's thread-locals have ended (the check at exit then crashes); static TLS and
// everything else are still scanned.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

namespace quillon::ackseal::testing {
namespace {

// The test program verifies what the library made, with its own registry.
const bool kCmsClasses = [] {
  RegisterCmsClasses();
  return true;
}();

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

using AcksealSign = AcksealBed;

TEST_F(AcksealSign, InitSignsAndHandsTheSignatureToTheHost) {
  ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
  EXPECT_TRUE(HostRecord::Get().Logged("[Ackseal.dll] (Init) Initializing..."));
  EXPECT_TRUE(HostRecord::Get().Logged("[Ackseal.dll] (Init) Successfully initialized"));

  struct Case {
    const char* what;
    size_t size;
    uint32_t chunk;  // the most the stream gives per Read
    int reads;       // Read calls expected
  };
  const Case cases[] = {
      // The digest is the hash of zero bytes.
      {"empty content", 0, 0xFFFFFFFF, 1},
      {"one byte", 1, 0xFFFFFFFF, 2},
      // One full chunk, then the Read that gives 0 bytes.
      {"exactly one chunk", 10240, 0xFFFFFFFF, 2},
      {"a chunk and one byte", 10241, 0xFFFFFFFF, 3},
      // A stream that gives less than asked in the middle of the data is read to its end.
      {"short reads", 25000, 1000, 26},
  };
  uint32_t context = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostRecord::Get().Clear();
    const std::string content = Bytes(c.size);
    ContentStream stream(content, c.chunk);
    ASSERT_TRUE(Sign(&stream, context, ~context)) << HostRecord::Get().AllLines();
    EXPECT_EQ(stream.Reads(), c.reads);
    ASSERT_EQ(HostRecord::Get().signatures.size(), 1u);
    EXPECT_EQ(HostRecord::Get().signatures[0].context1, context);
    EXPECT_EQ(HostRecord::Get().signatures[0].context2, ~context);
    const SignatureReport report = Verify(content, OnlySignature());
    EXPECT_TRUE(report.valid) << report.failure;
    EXPECT_EQ(report.timestamp, TimestampKind::kNone);
    EXPECT_FALSE(report.signing_time.empty());
    // The content is detached: a changed byte no longer verifies.
    if (!content.empty()) {
      std::string changed = content;
      changed[changed.size() / 2] ^= 1;
      EXPECT_FALSE(Verify(changed, OnlySignature()).valid);
    }
    ++context;
  }
}

TEST_F(AcksealSign, OpensslReadsTheSignedData) {
  ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
  ContentStream stream("Delivery notification\r\n");
  ASSERT_TRUE(Sign(&stream));
  const std::vector<uint8_t> der = OnlySignature();
  std::ofstream(Path("signature.der"), std::ios::binary)
      .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
  const std::string command = "openssl cms -cmsout -print -inform DER -in '" +
                              Path("signature.der") + "' > '" + Path("print.txt") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(Path("print.txt"));
  const std::string printed((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(printed.find("contentType: pkcs7-signedData"), std::string::npos) << printed;
}

TEST_F(AcksealSign, AFailingReadFailsTheSignature) {
  ASSERT_TRUE(Init());
  struct Case {
    const char* what;
    size_t size;
    uint32_t chunk;
    int fail_at;
  };
  const Case cases[] = {
      {"first read", 100, 0xFFFFFFFF, 0},
      // The bytes read before the failure are not signed on their own.
      {"after a full chunk", 30000, 0xFFFFFFFF, 1},
      {"in the middle of short reads", 3000, 1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostRecord::Get().Clear();
    ContentStream stream(Bytes(c.size), c.chunk, c.fail_at);
    EXPECT_FALSE(Sign(&stream));
    EXPECT_TRUE(HostRecord::Get().signatures.empty());
    EXPECT_TRUE(
        HostRecord::Get().Logged("[Ackseal.dll] (Sign) Failed to Content.Read(...): "
                                 "0x80004005"))
        << HostRecord::Get().AllLines();
  }
  // The library is still usable afterwards.
  HostRecord::Get().Clear();
  ContentStream good("after the failures");
  EXPECT_TRUE(Sign(&good));
}

TEST_F(AcksealSign, WithoutLogFnNothingIsLoggedAndSigningWorks) {
  ASSERT_TRUE(Init(false));
  ContentStream stream(Bytes(5000));
  ASSERT_TRUE(Sign(&stream));
  EXPECT_TRUE(Verify(Bytes(5000), OnlySignature()).valid);
  // A failure is silent too.
  ContentStream failing("x", 0xFFFFFFFF, 0);
  EXPECT_FALSE(Sign(&failing));
  EXPECT_TRUE(HostRecord::Get().lines.empty()) << HostRecord::Get().AllLines();
}

TEST_F(AcksealSign, AnExceptionFromSignedFnIsReported) {
  ASSERT_TRUE(Init());
  HostRecord::Get().throw_in_signed_fn = true;
  ContentStream stream("content");
  EXPECT_FALSE(Sign(&stream));
  EXPECT_TRUE(HostRecord::Get().Logged("[Ackseal.dll] (Sign) Unexpected exception in SignedFn"));
}

TEST_F(AcksealSign, SignRefusesWithoutASuccessfulInitOrContent) {
  ContentStream stream("content");
  EXPECT_FALSE(Sign(&stream));
  ASSERT_TRUE(Init());
  EXPECT_FALSE(Sign(nullptr));
  EXPECT_TRUE(HostRecord::Get().Logged("[Ackseal.dll] (Sign) Content = nil"));
  exports_->fin();
  HostRecord::Get().Clear();
  EXPECT_FALSE(Sign(&stream));
  EXPECT_TRUE(HostRecord::Get().signatures.empty());
}

TEST_F(AcksealSign, InitFailuresAreOneLineAndFalse) {
  struct Case {
    const char* what;
    std::function<void(AcksealSign&)> arrange;
    const char* line;
  };
  const Case cases[] = {
      {"no certificate in the file",
       [](AcksealSign& bed) { std::ofstream(bed.Path("cert.cer")) << "no certificate"; },
       "[Ackseal.dll] (Init) Exception: LoadCertificate"},
      {"no token holds the key",
       [](AcksealSign& bed) { bed.WriteTokens({TokenSpecOf(SignerKey(1), "CR1-2", kPin, kPwd)}); },
       "[Ackseal.dll] (Init) Exception: GetSerialNumberByKeyId:FOpenDevice"},
      {"wrong PIN in clear",
       [](AcksealSign& bed) { bed.settings_["Ackseal_TokenPIN"] = "pin-0000"; },
       "[Ackseal.dll] (Init) Exception: Wrong password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bed for every case.
    TearDown();
    SetUp();
    c.arrange(*this);
    EXPECT_FALSE(Init());
    EXPECT_TRUE(HostRecord::Get().Logged(c.line)) << HostRecord::Get().AllLines();
    EXPECT_FALSE(HostRecord::Get().Logged("[Ackseal.dll] (Init) Successfully initialized"));
    EXPECT_EQ(HostRecord::Get().AllLines().find("pin-0000"), std::string::npos);
    ContentStream stream("content");
    EXPECT_FALSE(Sign(&stream));
  }
}

TEST_F(AcksealSign, AClearPinThatIsNoScrambledFormIsUsedAsItStands) {
  settings_["Ackseal_TokenPIN"] = kPin;
  settings_["Ackseal_TokenPWD"] = kPwd;
  ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
  ContentStream stream("content");
  EXPECT_TRUE(Sign(&stream));
}

}  // namespace
}  // namespace quillon::ackseal::testing
