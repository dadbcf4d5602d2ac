// The users' table of a domain, byte for byte: quoting, the type names, the referral column,
// and the password column, which stays empty unless the passwords are asked for.
#include <filesystem>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "shell/user_export.h"
#include "shell_fixture.h"
#include "testsupport/fixture_file.h"
#include "testsupport/temp_folder.h"

namespace quillon::shell {
namespace {

// Each test works on its own copy of the demo folder, entered as the current folder, with the
// users of example.com replaced by four crafted records.
class UserExportTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The fixture's TearDown restores the previous current folder.
    std::filesystem::current_path(CopyOfOrigin("export"));
    ASSERT_TRUE(OpenServerFolder(drivers_)) << ErrorLines();
    TRefHolder<TDomains> domains(OpenDomains(drivers_));
    TRefHolder<TDomain> domain(domains->Find("example.com"));
    ASSERT_TRUE(domain);
    TRefHolder<TUsers> users(domain->OpenUsers());
    // Cleared so the table holds only the four records added below.
    users->Clear();
    // Quotes and separators inside fields, each type, a referral, empty fields.
    Add(*users, [](TUser& u) {
      u.SetName("alice");
      // A quote and a comma in one field check the quoting and the doubling of quotes.
      u.SetPassword("pa\"ss,1");
      u.SetFullName("Alice \"Al\" Smith");
      u.SetType(TUser::kOrdinary);
      u.SetCcIn("boss@example.com");
      u.SetCcOut("audit@example.com");
    });
    Add(*users, [](TUser& u) {
      u.SetName("team");
      u.SetType(TUser::kMailListType);
      u.SetMailList("alice@example.com;bob@example.com");
      u.SetMailListOwner("alice");
    });
    Add(*users, [](TUser& u) {
      u.SetName("names");
      u.SetType(TUser::kAliasesType);
      u.SetAliases("al;ali");
    });
    Add(*users, [](TUser& u) {
      u.SetName("moved");
      u.SetPassword("secret");
      u.SetType(TUser::kOrdinary);
      // The referral flag and its target fill the referral column.
      u.SetFlag(TUser::kReferral, true);
      u.SetReferralTarget("bob@example.org");
    });
  }
  void TearDown() override {
    drivers_.Disconnect();
    ShellFixture::TearDown();
  }

  // Each record is made by the set, filled by `fill` and inserted from its changes block; a failed
  // insert fails with the collected error lines.
  template <typename F>
  void Add(TUsers& users, F fill) {
    TRefHolder<TUser> user(users.NewRecord());
    fill(*user);
    ASSERT_TRUE(TRefHolder<TUser>(users.Insert(user->ChangesBlock()))) << ErrorLines();
  }

  TDrivers drivers_;
};

TEST_F(UserExportTest, TheFileHoldsTheTableWithPasswordsOnlyWhenAskedFor) {
  struct Case {
    bool with_passwords;
    const char* fixture;
  };
  const Case cases[] = {{false, "users-without-passwords.csv"}, {true, "users-with-passwords.csv"}};
  const std::string path = temp_.Path() + "users.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A longer file that was there is replaced, not overwritten in part.
    testing::WriteFile(path, std::string(4096, 'x'));
    std::string error;
    ASSERT_TRUE(ExportDomainUsers(drivers_, "example.com", path, c.with_passwords, error)) << error;
    EXPECT_EQ(testing::ReadFile(path), testing::ReadFixture(QUILLON_TEST_DATA, c.fixture));
  }
}

TEST_F(UserExportTest, FailuresNameTheDomainOrTheFile) {
  std::string error;
  // An unknown domain fails with its name in the message.
  EXPECT_FALSE(ExportDomainUsers(drivers_, "nowhere.test", temp_.Path() + "a.csv", true, error));
  EXPECT_EQ(error, "The domain nowhere.test does not exist");
  // The parent folder does not exist, so the file cannot be opened.
  const std::string unwritable = temp_.Path() + "missing/a.csv";
  EXPECT_FALSE(ExportDomainUsers(drivers_, "example.com", unwritable, true, error));
  EXPECT_EQ(error, "Can't write " + unwritable);
}

}  // namespace
}  // namespace quillon::shell
