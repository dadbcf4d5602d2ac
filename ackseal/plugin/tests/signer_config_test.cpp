// The signer's settings from server.ini, and Init reading them from the folder.

#include <gtest/gtest.h>

#include <fstream>

#include "ackseal/plugin/signer_config.h"
#include "foundation/password_encoding.h"
#include "testsupport/signer_fixture.h"

namespace quillon::ackseal::testing {
namespace {

// Turns a byte buffer into a string so the pin, storage password and proxy password, which are
// kept as bytes, can be compared with text.
std::string Text(const ByteBuffer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// With no settings at all, every field takes its default, and the certificate lies in the given
// folder whether or not that folder ends in a slash.
TEST(SignerConfig, DefaultsWithoutSettings) {
  const SignerConfig config = ParseSignerConfig("", "/srv/quillon");
  EXPECT_EQ(config.certificate_file, "/srv/quillon/cert.cer");
  EXPECT_TRUE(config.pin.empty());
  EXPECT_TRUE(config.pwd.empty());
  EXPECT_FALSE(config.timestamp_enabled);
  EXPECT_EQ(config.timestamp_algorithm, 0);
  EXPECT_EQ(config.timestamp_url, "");
  EXPECT_FALSE(config.proxy.enabled);
  EXPECT_EQ(config.proxy.port, 8080);
  EXPECT_FALSE(config.proxy.authentication);
  EXPECT_EQ(config.proxy.lm_compatibility_level, 3);
  EXPECT_EQ(ParseSignerConfig("", "/srv/quillon/").certificate_file, "/srv/quillon/cert.cer");
}

// The expected values show how each key is read: "$1" and "0x1" are read as hexadecimal, "2"
// counts as enabled, a host of 300 characters is cut to 255, and "$1F90" gives port 8080.
TEST(SignerConfig, ReadsEveryKey) {
  const std::string long_host(300, 'h');
  const std::string text =
      "[Ackseal]\n"
      "Ackseal_CertFileName=/etc/quillon/signer.pem\n"
      "Ackseal_TokenPIN=" +
      ScramblePassword("pin-4711") +
      "\n"
      "Ackseal_TokenPWD=clear storage pass\n"
      "Ackseal_TimestampEnabled=$1\n"
      "Ackseal_TimestampAlgorithm=0x1\n"
      "Ackseal_TimestampSrvURL=http://tsa.example/tsp\n"
      "Ackseal_TimestampHttpProxyEnabled=2\n"
      "Ackseal_TimestampHttpProxyHost=" +
      long_host +
      "\n"
      "Ackseal_TimestampHttpProxyPort=$1F90\n"
      "Ackseal_TimestampHttpProxyAuthentication=yes\n"
      "Ackseal_TimestampHttpProxyUsername=user\n"
      "Ackseal_TimestampHttpProxyLMCompatibilityLevel=$1\n"
      "Ackseal_TimestampHttpProxyPassword=" +
      ScramblePassword("proxy pass") + "\n";
  const SignerConfig config = ParseSignerConfig(text, "/srv/quillon");
  EXPECT_EQ(config.certificate_file, "/etc/quillon/signer.pem");
  EXPECT_EQ(Text(config.pin), "pin-4711");
  EXPECT_EQ(Text(config.pwd), "clear storage pass");
  EXPECT_TRUE(config.timestamp_enabled);
  EXPECT_EQ(config.timestamp_algorithm, 1);
  EXPECT_EQ(config.timestamp_url, "http://tsa.example/tsp");
  EXPECT_TRUE(config.proxy.enabled);
  EXPECT_EQ(config.proxy.host, std::string(255, 'h'));
  EXPECT_EQ(config.proxy.port, 8080);
  // "yes" is no number, so authentication keeps its default of false.
  EXPECT_FALSE(config.proxy.authentication) << "not a number: the default";
  EXPECT_EQ(config.proxy.username, "user");
  EXPECT_EQ(config.proxy.lm_compatibility_level, 1);
  // Unlike the pin, the storage password is read as clear text, while the pin and the proxy
  // password are read back from their scrambled form.
  EXPECT_EQ(Text(config.proxy.password), "proxy pass");
  // The proxy password is always scrambled: a clear value is no password.
  EXPECT_TRUE(ParseSignerConfig("[Ackseal]\nAckseal_TimestampHttpProxyPassword=clear\n", "/")
                  .proxy.password.empty());
}

using SignerInitFromFolder = SignerBed;

// Writes one token whose key, serial, pin and password match the server.ini written next, with
// "\r\n" line endings.
TEST_F(SignerInitFromFolder, InitReadsServerIni) {
  WriteTokens({TokenSpecOf(SignerKey(), "CR1-0001", kPin, kPwd)});
  std::ofstream(Path("server.ini")) << "[Ackseal]\r\nAckseal_TokenPIN=" << ScramblePassword(kPin)
                                    << "\r\nAckseal_TokenPWD=" << kPwd
                                    << "\r\nAckseal_TimestampEnabled=1\r\n"
                                       "Ackseal_TimestampSrvURL=http://tsa.example/\r\n";
  TCrystal1Signer signer;
  ASSERT_TRUE(signer.Init(folder_));
  EXPECT_EQ(signer.SerNum(), "CR1-0001");
  EXPECT_TRUE(signer.TimestampEnabled());
  EXPECT_EQ(signer.TimestampUrl(), "http://tsa.example/");
  // The algorithm has no key in the file, so it keeps its default of 0.
  EXPECT_EQ(signer.TimestampAlgorithm(), 0);
  EXPECT_EQ(signer.CreateHashAlgorithm()->ShortName(), "gost34311");

  // A server.ini that cannot be read.
  std::filesystem::remove(Path("server.ini"));
  // A folder with the file's name cannot be read as a file, so Init must fail in LoadConfig.
  std::filesystem::create_directory(Path("server.ini"));
  TCrystal1Signer unreadable;
  EXPECT_THROW(
      {
        try {
          unreadable.Init(folder_);
        } catch (const Error& e) {
          // The check runs inside the catch and rethrows, so that EXPECT_THROW still sees an Error
          // and the text is checked as well.
          EXPECT_STREQ(e.what(), "LoadConfig");
          throw;
        }
      },
      Error);
  // Called after both Init calls, so the Init that failed is checked too.
  hooks_.ExpectHandlesBalanced();
}

}  // namespace
}  // namespace quillon::ackseal::testing
