/*
 * Checks how the local connection parameters are parsed and read. The layout is four address
 * bytes, a little-endian 16-bit port, then a user and a password, each after its own little-endian
 * 16-bit length. A table of byte layouts drives ParseLocalConnParams directly. A fixture that
 * moves into a temporary folder drives ReadLocalConnParams against a real file and checks the
 * error texts for a missing file and for a short one.
 */
#include "control/local_params.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using quillon::testing::TempFolder;

// Builds raw input from leading bytes plus a string tail, for layouts ParamsFile cannot produce,
// such as a length that promises more bytes than follow.
std::string Bytes(std::initializer_list<uint8_t> head, const std::string& tail = {}) {
  std::string bytes(head.begin(), head.end());
  return bytes + tail;
}

// The file as a server writes it.
std::string ParamsFile(std::initializer_list<uint8_t> address, uint16_t port,
                       const std::string& user, const std::string& password) {
  std::string bytes(address.begin(), address.end());
  // Writes the low byte, then the high byte, so port 0xABCD becomes CD AB; each length goes
  // through the same two-byte form.
  auto put16 = [&bytes](size_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
  };
  put16(port);
  put16(user.size());
  bytes += user;
  put16(password.size());
  bytes += password;
  return bytes;
}

TEST(LocalParamsTest, Layouts) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string host;
    int port;
    std::string user;
    std::string password;
  };
  const Case cases[] = {
      {"address 0 is the local machine", ParamsFile({0, 0, 0, 0}, 11111, "admin", "pw"), true,
       "127.0.0.1", 11111, "admin", "pw"},
      {"first byte first", ParamsFile({192, 168, 1, 20}, 0xABCD, "u", "p"), true, "192.168.1.20",
       0xABCD, "u", "p"},
      {"empty name and password", ParamsFile({10, 0, 0, 1}, 1, "", ""), true, "10.0.0.1", 1, "",
       ""},
      {"trailing bytes ignored", ParamsFile({0, 0, 0, 0}, 5, "a", "b") + "xyz", true, "127.0.0.1",
       5, "a", "b"},
      {"empty", "", false, "", 0, "", ""},
      {"address only", Bytes({0, 0, 0, 0}), false, "", 0, "", ""},
      {"no user length", Bytes({0, 0, 0, 0, 0x67, 0x2B}), false, "", 0, "", ""},
      {"user cut short", Bytes({0, 0, 0, 0, 0x67, 0x2B, 5, 0}, "adm"), false, "", 0, "", ""},
      {"no password length", Bytes({0, 0, 0, 0, 0x67, 0x2B, 1, 0}, "a"), false, "", 0, "", ""},
      {"password cut short", Bytes({0, 0, 0, 0, 0x67, 0x2B, 1, 0}, "a" + Bytes({9, 0}) + "pass"),
       false, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLocalConnParams params;
    const bool ok = ParseLocalConnParams(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                         c.bytes.size(), params);
    ASSERT_EQ(ok, c.ok);
    // A failed parse is not compared field by field, so nothing is required of what a failure
    // leaves in params.
    if (!ok) continue;
    EXPECT_EQ(params.host, c.host);
    EXPECT_EQ(params.port, c.port);
    EXPECT_EQ(params.user, c.user);
    EXPECT_EQ(params.password, c.password);
  }
}

// The file is looked for in the current folder, and its full path is named in the errors.
class LocalParamsFileTest : public ::testing::Test {
 protected:
  // The previous folder is captured in the initializer list, before the move into the temporary
  // folder, so the destructor has somewhere to return to.
  LocalParamsFileTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.Path());
  }
  // The destructor body runs before the members are destroyed, so the current folder is switched
  // back before folder_ is removed.
  ~LocalParamsFileTest() override { std::filesystem::current_path(previous_); }

  std::string FullPath() const {
    // canonical resolves links in the temporary path, so the text matches the absolute path that
    // the reader puts in its messages.
    return (std::filesystem::canonical(folder_.Path()) / kLocalConnParamsFile).string();
  }

  TempFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(LocalParamsFileTest, ReadsTheServersFile) {
  testing::WriteFile(folder_ / kLocalConnParamsFile,
                     ParamsFile({0, 0, 0, 0}, 11111, "admin", "secret"));
  TLocalConnParams params;
  std::string error;
  ASSERT_TRUE(ReadLocalConnParams(params, error)) << error;
  EXPECT_EQ(params.host, "127.0.0.1");
  EXPECT_EQ(params.port, 11111);
  EXPECT_EQ(params.user, "admin");
  EXPECT_EQ(params.password, "secret");
}

TEST_F(LocalParamsFileTest, AMissingOrShortFileGivesItsText) {
  TLocalConnParams params;
  std::string error;
  EXPECT_FALSE(ReadLocalConnParams(params, error));
  EXPECT_EQ(error, "Local connection parameters (" + FullPath() +
                       ") not found (check if server is started and Control protocol enabled).");

  // Of the 24 bytes (4 address, 2 port, 2 + 5 user, 2 + 9 password), the first 20 end five bytes
  // into the password, so the read fails partway through it. The last check shows that none of
  // that partial password reaches the error text.
  testing::WriteFile(folder_ / kLocalConnParamsFile,
                     ParamsFile({0, 0, 0, 0}, 11111, "admin", "topsecret").substr(0, 20));
  EXPECT_FALSE(ReadLocalConnParams(params, error));
  EXPECT_EQ(error, "Error reading local connection parameters (" + FullPath() + ").");
  EXPECT_EQ(error.find("top"), std::string::npos);
}

}  // namespace
}  // namespace quillon
