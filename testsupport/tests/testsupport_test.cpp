// The shared test helpers: scratch folders go away with their content, files keep every byte, a
// lost fixture fails loudly, and environment variables come back as they were.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/fixture_file.h"
#include "testsupport/hex_bytes.h"
#include "testsupport/reference_data.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

TEST(TempFolderTest, FreshFolderRemovedWithItsContent) {
  std::string path;
  {
    TempFolder first;
    TempFolder second("testsupport", first.Path());
    path = first.Path();
    ASSERT_EQ(path.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_NE(second.Path(), path);
    EXPECT_EQ(second.Path().rfind(path + "testsupport-", 0), 0u) << second.Path();
    std::filesystem::create_directories(first / "a/b");
    WriteFile(first / "a/b/c", "x");
  }
  EXPECT_FALSE(Exists(path));
}

TEST(TempFolderTest, ParentThatIsNoFolderThrows) {
  TempFolder temp;
  EXPECT_THROW(TempFolder("x", temp / "missing"), std::runtime_error);
}

TEST(WholeFileTest, EveryByteBackAndNothingForAMissingFile) {
  TempFolder temp;
  const std::string bytes("a\0b\r\n\xff", 6);
  WriteFile(temp / "f", bytes);
  EXPECT_EQ(ReadFile(temp / "f"), bytes);
  WriteFile(temp / "f", "short");
  EXPECT_EQ(ReadFile(temp / "f"), "short");
  EXPECT_EQ(ReadFile(temp / "missing"), "");
  EXPECT_FALSE(Exists(temp / "missing"));
}

TEST(FixtureFileTest, ReadsAsStoredAndALostFixtureThrows) {
  EXPECT_EQ(ReadFixture(QUILLON_TEST_DATA, "crlf.txt"), "first line\r\nsecond line\n");
  try {
    ReadFixture(QUILLON_TEST_DATA, "lost.txt");
    FAIL() << "a lost fixture read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("lost.txt"), std::string::npos) << error.what();
  }
}

TEST(ScopedEnvTest, OldValueOrAbsenceComesBack) {
  constexpr char kName[] = "QUILLON_TESTSUPPORT_VARIABLE";
  ::unsetenv(kName);
  {
    ScopedEnv set(kName, "one");
    EXPECT_STREQ(::getenv(kName), "one");
    {
      ScopedEnv unset(kName, nullptr);
      EXPECT_EQ(::getenv(kName), nullptr);
    }
    EXPECT_STREQ(::getenv(kName), "one");
  }
  EXPECT_EQ(::getenv(kName), nullptr);
}

// Reference values are read whole or not at all: a stray character must not end a number early.
TEST(ReferenceDataTest, HexValuesReadWholeOrThrow) {
  EXPECT_EQ(BytesOfHex("00ff7A"), (std::vector<uint8_t>{0x00, 0xFF, 0x7A}));
  EXPECT_EQ(BytesOfHex(""), std::vector<uint8_t>{});
  for (const char* bad : {"abc", "1z", " 1", "0x", "+1", "12 3"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(BytesOfHex(bad), std::runtime_error);
  }
}

// Hex test data may be spaced and split over lines, but a digit short or a stray character fails
// the test that wrote it.
TEST(HexBytesTest, SpacedDigitsOrThrow) {
  EXPECT_EQ(HexBytes("05 00\n\tFf a0"), (std::vector<uint8_t>{0x05, 0x00, 0xFF, 0xA0}));
  EXPECT_EQ(HexBytes(" "), std::vector<uint8_t>{});
  for (const char* bad : {"0", "0 5 0", "0x05", "05,06", "g0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(HexBytes(bad), std::invalid_argument);
  }
  EXPECT_EQ(SpacedHex(std::vector<uint8_t>{0x05, 0xFF, 0xA0}), "05 ff a0");
  EXPECT_EQ(SpacedHex({}), "");
}

}  // namespace
}  // namespace quillon::testing
