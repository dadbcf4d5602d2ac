/*
 * Tests of TDrivers loading driver sections from an option file, with fake driver libraries whose
 * calls FakeDriverControl records and whose error messages HookCapture collects. Each test writes
 * an option text into a temporary folder, loads it, then checks which holders were kept, the
 * errors reported and the holder each data-set type maps to. The built-in driver is always added
 * alongside the sections. DirectMode() is read without an object, so the fixture sets it back to
 * true for the tests that follow.
 */
#include "drivers/driver_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drivers/driver_guid.h"
#include "platform/folders.h"
#include "testsupport/fake_driver_control.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using quillon::testing::TempFolder;
using testing::FakeDriverControl;
using testing::HookCapture;

// The path as the server's option file would give it: relative to the program's folder, with
// backslashes.
std::string ServerFormRelativeToProgram(const std::string& path) {
  // The path is made relative to the program's folder, then each '/' becomes '\' behind a ".\"
  // prefix, so "lib/fake.so" becomes ".\lib\fake.so".
  std::string relative = std::filesystem::relative(path, platform::ProgramFolder()).string();
  std::string text = ".\\";
  for (char c : relative) text.push_back(c == '/' ? '\\' : c);
  return text;
}

class RegistryTest : public ::testing::Test {
 protected:
  // ConnectRemote turns direct mode off; without this reset that state would carry into later
  // tests.
  ~RegistryTest() override { SetDirectMode(true); }

  bool LoadLocal(const std::string& ini_text) {
    testing::WriteFile(folder_ / "Server.ini", ini_text);
    return drivers_.LoadLocal(folder_ / "Server.ini");
  }

  // Members are destroyed in reverse order, so drivers_ frees its holders while both fake controls
  // and the hook capture still exist to count finalizes and take messages.
  FakeDriverControl fake_{QUILLON_FAKE_DRIVER};
  FakeDriverControl throws_{QUILLON_FAKE_DRIVER_THROWS};
  HookCapture hooks_;
  TempFolder folder_;
  TDrivers drivers_;
};

TEST_F(RegistryTest, LoadLocalLoadsDriverSectionsUntilTheFirstGapAndAssignsTypes) {
  // Driver1 repeats Driver0's GUID in lower case and is refused as a duplicate. Broken has no
  // library, Refuser fails to initialize, and Driver5 is missing, so Driver6 is never read.
  // Messages has a key that is not a GUID, and the Groups key names no loaded driver.
  const std::string ini =
      "[Common]\n"
      "DefUsersDrvGUID=CC\n"
      "DefGroupsDrvGUID=EE\n"
      "DefMessagesDrvGUID=not a guid\n"
      "[Driver0]\nGUID=41789879537ED411B0AF00C0DF25E9E5\nDrvName=Fake\n"
      "DrvFile=" +
      ServerFormRelativeToProgram(QUILLON_FAKE_DRIVER) +
      "\n"
      "IniFile=conf\\fake.ini\n"
      "[Driver1]\nGUID=41789879537ed411b0af00c0df25e9e5\nDrvName=Twin\n"
      "DrvFile=" QUILLON_FAKE_DRIVER_THROWS
      "\n"
      "[Driver2]\nGUID=AA\nDrvName=Broken\nDrvFile=/nonexistent/libbroken.so\n"
      "[Driver3]\nGUID=BB\nDrvName=Refuser\nDrvFile=" QUILLON_FAKE_DRIVER_INIT_FAILS
      "\n"
      "[Driver4]\nGUID=CC\nDrvName=Plain\nDrvFile=" QUILLON_FAKE_DRIVER_NO_SPECIAL
      "\n"
      "[Driver6]\nGUID=DD\nDrvName=AfterGap\nDrvFile=" QUILLON_FAKE_DRIVER "\n";
  ASSERT_TRUE(LoadLocal(ini));
  EXPECT_TRUE(DirectMode());
  EXPECT_EQ(hooks_.Errors(), (std::vector<std::string>{
                                 "Can't add driver 'Twin'. GUID already exists",
                                 "Can't load driver 'Broken'",
                                 "Can't initialize driver 'Refuser'",
                             }));
  // The holder refused as a duplicate was freed, which finalizes its library.
  EXPECT_EQ(throws_.FinalizeCount(), 1);
  // The relative IniFile path is resolved against the current working directory, with its
  // backslashes turned into path separators.
  EXPECT_EQ(fake_.LastIniFile(), (std::filesystem::current_path() / "conf" / "fake.ini").string());

  // Three holders remain: the built-in one, Fake from Driver0, and Plain from Driver4.
  ASSERT_EQ(drivers_.Count(), 3);
  TDrvHolder* builtin = drivers_.Find(kBuiltinDriverGuid);
  TDrvHolder* fake = drivers_.Find(kDefaultDriverGuid);
  TDrvHolder* plain = drivers_.Find(*ParseDriverGuid("CC"));
  ASSERT_NE(builtin, nullptr);
  ASSERT_NE(fake, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(builtin->DriverName(), "InternalDrv");
  EXPECT_EQ(fake->DriverName(), "Fake");

  struct Case {
    int32_t type;
    TDrvHolder* holder;
  } cases[] = {
      {kDomains, fake},   // no key: the default driver
      {kGroups, fake},    // a GUID that names no loaded driver
      {kUsers, plain},    // configured
      {kMessages, fake},  // not a GUID
      {kOptionSections, builtin},
      {kOptionKeys, builtin},
      {kGlobalAdmins, builtin},
      {kFileLogs, builtin},
      {kMsgAudits, fake},
      {0, nullptr},
      {33, nullptr},
  };
  // Types 0 and 33 lie outside the known types and map to no holder.
  for (const Case& c : cases) EXPECT_EQ(drivers_.DriverFor(c.type), c.holder) << c.type;

  // Disconnect empties the list, and freeing the Fake holder finalizes its library exactly once.
  drivers_.Disconnect();
  EXPECT_EQ(drivers_.Count(), 0);
  EXPECT_EQ(drivers_.DriverFor(kDomains), nullptr);
  EXPECT_EQ(fake_.FinalizeCount(), 1);
}

// With no default driver loaded, every type goes to Item(0), the holder with the lowest GUID.
TEST_F(RegistryTest, WithoutTheDefaultDriverTypesGoToTheFirstHolder) {
  ASSERT_TRUE(LoadLocal(
      "[Driver0]\nGUID=FF000000000000000000000000000000\nDrvName=Last\nDrvFile=" QUILLON_FAKE_DRIVER
      "\n"));
  ASSERT_EQ(drivers_.Count(), 2);
  // The built-in driver's GUID sorts first.
  EXPECT_EQ(drivers_.DriverFor(kDomains), drivers_.Item(0));
  EXPECT_EQ(drivers_.Item(0)->DriverGuid(), kBuiltinDriverGuid);

  // Loading again replaces the earlier holders, so the count stays 2. "01" is padded on the left
  // to a first byte of 0, which sorts before the built-in GUID's first byte 0x64.
  ASSERT_TRUE(LoadLocal("[Driver0]\nGUID=01\nDrvName=First\nDrvFile=" QUILLON_FAKE_DRIVER "\n"));
  ASSERT_EQ(drivers_.Count(), 2);
  EXPECT_EQ(drivers_.DriverFor(kDomains)->DriverName(), "First");
  EXPECT_TRUE(hooks_.Errors().empty());
}

TEST_F(RegistryTest, AMissingOptionFileLeavesTheBuiltInDriverAlone) {
  // A missing option file still counts as a successful load.
  ASSERT_TRUE(drivers_.LoadLocal(folder_ / "absent.ini"));
  ASSERT_EQ(drivers_.Count(), 1);
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type) {
    EXPECT_EQ(drivers_.DriverFor(type), drivers_.Item(0)) << type;
  }
}

TEST_F(RegistryTest, ADriverSectionWithAnInvalidGuidIsSkipped) {
  // An invalid GUID skips only its own section. It leaves no gap, so Driver1 is still read.
  ASSERT_TRUE(LoadLocal("[Driver0]\nGUID=XYZ\nDrvName=Odd\nDrvFile=" QUILLON_FAKE_DRIVER "\n"
                        "[Driver1]\nGUID=01\nDrvName=Next\nDrvFile=" QUILLON_FAKE_DRIVER "\n"));
  EXPECT_EQ(hooks_.Errors(), std::vector<std::string>{"Invalid GUID of driver 'Odd'"});
  EXPECT_EQ(drivers_.Count(), 2);
}

TEST_F(RegistryTest, RemoteConnectionIsNotAvailableYet) {
  ASSERT_TRUE(drivers_.LoadLocal(folder_ / "absent.ini"));
  // The failed remote connection clears direct mode and drops every holder. Its single error
  // message must not contain the password.
  EXPECT_FALSE(drivers_.ConnectRemote(false, "localhost", "secret", "admin", 11111));
  EXPECT_FALSE(DirectMode());
  EXPECT_EQ(drivers_.Count(), 0);
  ASSERT_EQ(hooks_.Errors().size(), 1u);
  EXPECT_EQ(hooks_.Errors()[0].find("secret"), std::string::npos);
}

}  // namespace
}  // namespace quillon
