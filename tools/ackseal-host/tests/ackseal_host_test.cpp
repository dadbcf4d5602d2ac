// ackseal-host as a user runs it: a test bed from init-demo, a large file signed through the
// loaded plug-in, the signature verified, and a changed content or a bad call refused.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/temp_folder.h"

namespace {

// Exit status and both output streams of one run; exit_code stays -1 when the program did not exit
// normally, e.g. when a signal killed it.
struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class AcksealHost : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.Folder();
    // Cleared because SignCommand takes the bed's token file only when this variable is unset.
    unsetenv("QUILLON_TOKEN_FILE");
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Runs the program through the shell, with each stream redirected to a file in the test folder.
  // Callers wrap every path in single quotes so the shell passes it as one argument.
  Result Run(const std::string& arguments) {
    const std::string command = std::string("'") + QUILLON_ACKSEAL_HOST + "' " + arguments +
                                " > '" + Path("out.txt") + "' 2> '" + Path("err.txt") + "'";
    const int status = std::system(command.c_str());
    Result result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = quillon::testing::ReadFile(Path("out.txt"));
    result.err = quillon::testing::ReadFile(Path("err.txt"));
    return result;
  }

  quillon::testing::TempFolder temp_{"quillon-ackseal-host"};
  std::string folder_;
};

TEST_F(AcksealHost, SignsALargeFileAndVerifiesIt) {
  const std::string bed = Path("bed");
  const Result init = Run("init-demo '" + bed + "'");
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  EXPECT_NE(init.out.find("KeyId: "), std::string::npos) << init.out;
  for (const char* file : {"EKeyCr1.tokens", "cert.cer", "server.ini"}) {
    EXPECT_TRUE(std::filesystem::exists(bed + "/" + file)) << file;
  }

  // Ten MiB (10,485,760 bytes), where byte i is (i × 7919) >> 3 cut to a char; e.g. i = 1 gives
  // 989, kept as 221.
  std::string content(10 * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
  std::ofstream(Path("content.bin"), std::ios::binary) << content;

  const Result sign =
      Run("sign '" + bed + "' '" + Path("content.bin") + "' '" + Path("content.p7s") + "'");
  ASSERT_EQ(sign.exit_code, 0) << sign.err;
  // The plug-in's log line reaches standard error through the host's log callback, because --quiet
  // is not given.
  EXPECT_NE(sign.err.find("[Ackseal.dll] (Init) Successfully initialized"), std::string::npos)
      << sign.err;

  const Result verify = Run("verify '" + Path("content.bin") + "' '" + Path("content.p7s") + "'");
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("Signer: CN=Ackseal demo signer"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("Signing time: "), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("Time-stamp: none"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("Signature: valid"), std::string::npos) << verify.out;

  // One changed byte in the middle of the content.
  content[content.size() / 2] ^= 0x40;
  std::ofstream(Path("changed.bin"), std::ios::binary) << content;
  // The same signature checked against content with one bit flipped must give status 1.
  const Result changed = Run("verify '" + Path("changed.bin") + "' '" + Path("content.p7s") + "'");
  EXPECT_EQ(changed.exit_code, 1) << changed.out;
  EXPECT_NE(changed.out.find("Signature: INVALID"), std::string::npos) << changed.out;
}

TEST_F(AcksealHost, RefusesWhatItCannotDo) {
  std::ofstream(Path("content.bin")) << "content";
  std::ofstream(Path("not-a-signature.der")) << "not DER";
  struct Case {
    const char* what;
    std::string arguments;
    int exit_code;
    const char* text;  // in standard output or standard error
  };
  // The failing sign cases each stop for a different reason. Too few arguments gives status 2. A
  // content file that does not open, a folder with no server.ini and a library path that does not
  // exist each give status 1.
  const Case cases[] = {
      {"help", "--help", 0, "init-demo DIR"},
      {"command help", "sign --help", 0, "Exit status 0 only when a signature was written"},
      {"no command", "", 2, "Usage: ackseal-host"},
      {"unknown command", "stamp x", 2, "unknown command \"stamp\""},
      {"sign without output", "sign '" + folder_ + "' '" + Path("content.bin") + "'", 2,
       "Usage: ackseal-host [--library PATH] sign"},
      {"missing content",
       "sign '" + folder_ + "' '" + Path("none.bin") + "' '" + Path("out.p7s") + "'", 1,
       "Cannot open"},
      {"folder without a bed",
       "sign '" + folder_ + "' '" + Path("content.bin") + "' '" + Path("out.p7s") + "'", 1,
       "[Ackseal.dll] (Init) Exception: Cannot open file"},
      {"library that is not there",
       "--library '" + Path("none.so") + "' sign '" + folder_ + "' '" + Path("content.bin") +
           "' '" + Path("out.p7s") + "'",
       1, "Cannot load Ackseal.so"},
      {"signature that is no DER",
       "verify '" + Path("content.bin") + "' '" + Path("not-a-signature.der") + "'", 1,
       "Signature: INVALID"},
  };
  // A case's text may appear on either stream, so the two are searched together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.text), std::string::npos)
        << result.out << result.err;
  }
  // None of the failing sign runs may leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("out.p7s")));
}

}  // namespace
