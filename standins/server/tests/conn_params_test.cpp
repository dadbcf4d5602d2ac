// ".\SrvConnParams" as the server writes it and the console reads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "control/local_params.h"
#include "testsupport/temp_folder.h"

#include "conn_params_file.h"

namespace quillon::server {
namespace {

TEST(ConnParams, TheConsoleReadsWhatTheServerWrites) {
  struct Case {
    const char* address;
    const char* host;
  };
  // The test's own addresses are kept as written on both sides.
  const Case cases[] = {
      {nullptr, "127.0.0.1"},
      {"192.168.1.5", "192.168.1.5"},
      {"10.0.0.255", "10.0.0.255"},
  };
  for (const Case& c : cases) {
    // Zeroed, so a case with no address encodes s_addr 0, which the console reads as 127.0.0.1.
    in_addr address{};
    if (c.address != nullptr) {
      ASSERT_EQ(inet_pton(AF_INET, c.address, &address), 1);
    }
    // Port and both strings must come back unchanged.
    const std::string bytes = EncodeConnParams(address.s_addr, 11111, "admin", "tulip");
    TLocalConnParams params;
    ASSERT_TRUE(
        ParseLocalConnParams(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), params));
    EXPECT_EQ(params.host, c.host);
    EXPECT_EQ(params.port, 11111);
    EXPECT_EQ(params.user, "admin");
    EXPECT_EQ(params.password, "tulip");
  }
}

TEST(ConnParams, TooLongANameIsRefused) {
  // Name lengths are stored in 16 bits, so 65535 bytes is the longest accepted and 65536 throws.
  EXPECT_THROW(EncodeConnParams(0, 1, std::string(65536, 'a'), ""), std::invalid_argument);
  EXPECT_NO_THROW(EncodeConnParams(0, 1, std::string(65535, 'a'), ""));
}

TEST(ConnParams, TheFileIsWrittenForItsOwnerOnly) {
  quillon::testing::TempFolder folder;
  const std::string path = folder / "SrvConnParams";
  // Even over a file others could read.
  quillon::testing::WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  WriteConnParams(path, EncodeConnParams(0, 2, "u", "p"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only owner read and write remain, whatever mode the file had before.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The old content is replaced whole.
  EXPECT_EQ(quillon::testing::ReadFile(path), EncodeConnParams(0, 2, "u", "p"));
}

}  // namespace
}  // namespace quillon::server
