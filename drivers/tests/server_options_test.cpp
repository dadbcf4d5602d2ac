/*
 * Tests how server options are loaded and read. With no configuration, the default folders sit
 * under the server folder and only some of them are created. Configured folder paths are
 * normalised and created, and a driver identifier is chosen for each item type from configuration
 * keys. The fixture points the built-in base folder at a fresh temporary folder. On teardown it
 * resets the base and log folders and restores the stream folder, because LoadServerOptions
 * changes these process-wide settings.
 */
#include "drivers/server_options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "drivers/builtin_settings.h"
#include "drivers/driver_guid.h"
#include "drivers/tests/builtin_test_support.h"
#include "foundation/tmp_file_stream.h"
#include "platform/ini_file.h"

namespace quillon::testing {
namespace {

class ServerOptionsTest : public ::testing::Test {
 protected:
  ServerOptionsTest() { SetBuiltinBaseFolder(folder_.Path()); }
  ~ServerOptionsTest() override {
    SetBuiltinBaseFolder("");
    SetBuiltinLogFolder("");
    SetStreamFolder(saved_stream_folder_);
  }

  TempFolder folder_;
  // Captured during construction, before any test calls LoadServerOptions, so the destructor can
  // put the process-wide stream folder back.
  const std::string saved_stream_folder_ = StreamFolder();
};

TEST_F(ServerOptionsTest, DefaultFoldersAreMadeUnderTheServerFolder) {
  const ServerOptions options = LoadServerOptions();
  const std::string base = folder_.Path();
  EXPECT_EQ(options.folders.db, base + "DB/");
  EXPECT_EQ(options.folders.log, base + "Logs/");
  EXPECT_EQ(options.folders.spool, base + "Spool/");
  EXPECT_EQ(options.folders.stream, base + "Stream/");
  // The database folder is only named, never created, while the log, spool and stream folders are
  // created on disk.
  EXPECT_FALSE(std::filesystem::exists(base + "DB"));
  for (const char* made : {"Logs", "Spool", "Stream"}) {
    EXPECT_TRUE(std::filesystem::is_directory(base + made)) << made;
  }
  EXPECT_EQ(StreamFolder(), base + "Stream/");
  EXPECT_EQ(BuiltinLogFolder(), base + "Logs/");
}

TEST_F(ServerOptionsTest, ConfiguredFoldersAreExpanded) {
  const std::string base = folder_.Path();
  // Backslashes act as separators and '.' and '..' are resolved against the base. An absolute path
  // is kept as given, and an empty StreamDir falls back to the default. Each result gains a
  // trailing slash.
  WriteFile(base + "Server.ini",
            "[Common]\r\nDBDir=data\\db\r\nLogDir=.\\var\\..\\MyLogs\\\r\nSpoolDir=" + base +
                "abs/spool\r\nStreamDir=\r\n");
  const ServerOptions options = LoadServerOptions();
  EXPECT_EQ(options.folders.db, base + "data/db/");
  EXPECT_EQ(options.folders.log, base + "MyLogs/");
  EXPECT_EQ(options.folders.spool, base + "abs/spool/");
  EXPECT_EQ(options.folders.stream, base + "Stream/");
  EXPECT_TRUE(std::filesystem::is_directory(base + "abs/spool"));
  // The configured log folder is also installed as the built-in log folder.
  EXPECT_EQ(BuiltinLogFolder(), base + "MyLogs/");
}

TEST_F(ServerOptionsTest, DriverOfEachType) {
  platform::IniFile ini;
  ini.WriteString("Common", "DefUsersDrvGUID", "00112233445566778899AABBCCDDEEFF");
  ini.WriteString("Common", "DefDomainsDrvGUID", "not a guid");
  // The built-in driver's types have no key of their own.
  ini.WriteString("Common", "DefOptionsDrvGUID", "00112233445566778899AABBCCDDEEFF");
  // ReadServerOptions takes an already loaded ini and the server folder, so this test writes no
  // file.
  const ServerOptions options = ReadServerOptions(ini, folder_.Path());
  const TGuid users{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                     0xDD, 0xEE, 0xFF}};
  // drivers is indexed by item type minus one.
  EXPECT_EQ(options.drivers[kUsers - 1], users);
  // An identifier that does not parse falls back to kDefaultDriverGuid, as does a type with no key
  // written at all, such as groups below.
  EXPECT_EQ(options.drivers[kDomains - 1], kDefaultDriverGuid);
  EXPECT_EQ(options.drivers[kGroups - 1], kDefaultDriverGuid);
  // Types 15, 16 and 26 to 29 resolve to kBuiltinDriverGuid even though DefOptionsDrvGUID holds
  // another identifier.
  for (const int32_t type : {15, 16, 26, 27, 28, 29}) {
    EXPECT_EQ(options.drivers[static_cast<size_t>(type - 1)], kBuiltinDriverGuid) << type;
  }
}

}  // namespace
}  // namespace quillon::testing
