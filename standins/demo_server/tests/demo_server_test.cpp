// The demo server folder: built, then opened the way the console opens a server folder in
// exclusive mode (Server.ini's driver sections, each library loaded by path with its option
// file), and its records read back through the driver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/driver_abi.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "foundation/password_encoding.h"
#include "platform/dynamic_library.h"
#include "platform/ini_file.h"
#include "standins/demo_server/demo_server.h"
#include "standins/demo_server/server_files.h"
#include "testsupport/temp_folder.h"

namespace quillon::demo {
namespace {

using quillon::testing::TempFolder;
namespace fs = std::filesystem;

// Parses "GUID" as the console does: left-padded to 32 characters, each pair one byte.
TGuid ParseGuid(std::string text) {
  // Pads on the left with '0' so a shorter text still gives 32 characters; a longer text is not
  // cut, and only its first 32 characters are read. For example, "ABC" becomes 29 zeros and then
  // "ABC", so byte 14 is 0x0A and byte 15 is 0xBC.
  text.insert(0, 32 - std::min<size_t>(32, text.size()), '0');
  TGuid guid;
  for (size_t i = 0; i < 16; ++i)
    guid.bytes[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
  return guid;
}

// One driver section of a server folder, loaded and started.
class LoadedDriver {
 public:
  // Looks up the section's "DrvFile" and "IniFile" in Server.ini and loads the library from the
  // folder. It then starts the driver with its option file, throwing std::runtime_error if the
  // library will not load or Initialize returns 0.
  LoadedDriver(const std::string& folder, const std::string& section) {
    platform::IniFile server;
    server.Load(folder + "/Server.ini");
    std::string file = server.ReadString(section, "DrvFile");
    std::string ini = server.ReadString(section, "IniFile");
    // Server.ini keeps Windows separators (for example "DBDir" is ".\DB\"), so backslashes become
    // '/' before the paths are used here.
    for (std::string* path : {&file, &ini}) {
      for (char& c : *path) {
        if (c == '\\') c = '/';
      }
    }
    // The folder carries its own copies of the libraries, named relative to it.
    file = folder + "/" + file;
    std::string error;
    library_ = platform::LoadDynamicLibrary(file, &error);
    if (!library_) throw std::runtime_error(error);
    // The exports are bound before Initialize, which is the first call made into the driver.
    ops_ = BindDriverExports(*library_);
    // Initialize gets a null first argument and the option file's path inside the folder, and a
    // result of 0 means the driver refused to start.
    if (ops_.Initialize(nullptr, (folder + "/" + ini).c_str()) == 0)
      throw std::runtime_error("driver did not start");
  }
  // The destructor body runs before the members are destroyed, so Finalize reaches the driver
  // before library_ is released.
  ~LoadedDriver() { ops_.Finalize(); }
  const TDriverOps& ops() const { return ops_; }

  // Opens a top-level or child data set: params travels as a counted string, and the parent chain
  // is empty (zero entries, null pointer). A result of 0 means the set could not be opened.
  QHandle Open(int32_t type, const std::string& params = {}) {
    std::vector<uint8_t> counted = StrToCounted(params);
    TParentChain chain{0, nullptr};
    return ops_.GetDataSetHandle(type, counted.data(), &chain);
  }
  // Walks the set from NextRecord(set, 0) until it returns 0, collecting field `tag` of each
  // record as text. The next handle is fetched before the current one is freed, because NextRecord
  // uses the current record as its position.
  std::vector<std::string> Names(QHandle set, int32_t tag) {
    std::vector<std::string> names;
    for (QHandle r = ops_.NextRecord(set, 0); r != 0;) {
      names.push_back(CountedToStr(ops_.GetField(r, tag)));
      QHandle next = ops_.NextRecord(set, r);
      ops_.FreeHandle(r);
      r = next;
    }
    return names;
  }

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
  TDriverOps ops_;
};

// Each test gets its own temporary folder, and the server is always built in its "server"
// subfolder.
class DemoServerTest : public ::testing::Test {
 protected:
  // The driver library path comes from QUILLON_SQL_DRIVER_LIBRARY, which the build defines.
  DemoOptions Options(int domains, int users) {
    DemoOptions options;
    options.folder = folder_ / "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = domains;
    options.users = users;
    return options;
  }
  TempFolder folder_;
};

// Builds four domains and ten users, then checks the working folders, Server.ini and GlobalAdmins.
// It reads the records back through Driver0 and counts the audit trail through Driver1.
TEST_F(DemoServerTest, FolderLoadsAndListsItsData) {
  ContentSummary summary = CreateDemoServer(Options(4, 10));
  std::string server = folder_ / "server";
  EXPECT_EQ(summary.domains, 4);
  // Twelve is the ten requested users plus two more that CreateDemoServer adds to the first
  // domain.
  EXPECT_EQ(summary.users, 12) << "ten spread users and the first domain's list and alias";
  EXPECT_GT(summary.messages, 0);
  // One audit record is expected for each message.
  EXPECT_EQ(summary.audits, summary.messages);
  for (const char* sub : {"DB", "Logs", "Spool", "Stream"})
    EXPECT_TRUE(fs::is_directory(server + "/" + sub));
  // Spool must exist yet be empty once the build has finished.
  EXPECT_TRUE(fs::is_empty(server + "/Spool")) << "message files are not left behind";

  platform::IniFile ini;
  ASSERT_TRUE(ini.Load(server + "/Server.ini"));
  // Driver0 is the main driver and Driver1 the audit one. "Common" sends message audits to the
  // audit driver and users to the main driver, and it has no key for the global administrators.
  EXPECT_EQ(ParseGuid(ini.ReadString("Driver0", "GUID")), kMainDriverGuid);
  EXPECT_EQ(ini.ReadString("Driver0", "GUID"), "41789879537ED411B0AF00C0DF25E9E5");
  EXPECT_EQ(ParseGuid(ini.ReadString("Common", "DefMsgAuditsDrvGUID")), kAuditDriverGuid);
  EXPECT_EQ(ParseGuid(ini.ReadString("Common", "DefUsersDrvGUID")), kMainDriverGuid);
  EXPECT_FALSE(ini.ValueExists("Common", "DefGlobalAdminsDrvGUID"));
  // ReadInteger's default of 0 makes a missing "Port" key fail the check.
  EXPECT_EQ(ini.ReadInteger("Control", "Port", 0), 11111);
  EXPECT_EQ(ini.ReadString("Common", "DBDir"), ".\\DB\\");

  std::string admins = quillon::testing::ReadFile(server + "/GlobalAdmins");
  // The default administrator is "admin" followed by one blank, so the encoded password starts at
  // offset 6 and runs up to the CR of the line ending.
  ASSERT_EQ(admins.substr(0, 6), "admin ");
  EXPECT_EQ(DecryptPassword(admins.substr(6, admins.find('\r') - 6)), "admin");

  LoadedDriver main(server, "Driver0");
  // With no parameters, kDomains lists the domains in the order the builder created them.
  QHandle domains = main.Open(kDomains);
  ASSERT_NE(domains, 0);
  EXPECT_EQ(main.Names(domains, 1), (std::vector<std::string>{"example.com", "example.org",
                                                              "example.net", "domain0004.test"}));
  // The first domain's users, through the key its tag 6 carries.
  std::vector<uint8_t> key = StrToCounted("EXAMPLE.COM");
  // The lookup key is upper case while the listed name is "example.com", and the test expects it
  // to find that domain.
  QHandle domain = main.ops().GetRecordHandle(domains, key.data());
  // Field 6 of a domain record is the parameter that opens that domain's users set.
  QHandle users = main.Open(kUsers, CountedToStr(main.ops().GetField(domain, 6)));
  EXPECT_EQ(main.Names(users, 1),
            (std::vector<std::string>{"postmaster", "alice", "bob", "staff", "info"}));
  std::vector<uint8_t> alice_key = StrToCounted("alice");
  QHandle alice = main.ops().GetRecordHandle(users, alice_key.data());
  // Field 3 of a user record holds the password in its encoded form, which DecryptPassword turns
  // back to the demo password.
  EXPECT_EQ(DecryptPassword(CountedToStr(main.ops().GetField(alice, 3))), kDemoUserPassword);
  EXPECT_GT(main.ops().GetFieldLength(alice, 21), 0) << "alice has a Sieve script";
  // Field 8 of a user opens the folder set, and folder names are in field 3; the first folder has
  // an empty name.
  QHandle folders = main.Open(kFolders, CountedToStr(main.ops().GetField(alice, 8)));
  EXPECT_EQ(main.Names(folders, 3), (std::vector<std::string>{"", "INBOX", "Sent", "Trash"}));
  std::vector<uint8_t> inbox_key = StrToCounted("INBOX");
  QHandle inbox = main.ops().GetRecordHandle(folders, inbox_key.data());
  // Field 7 of a folder opens its messages, and the builder puts three messages in alice's INBOX.
  QHandle messages = main.Open(kMessages, CountedToStr(main.ops().GetField(inbox, 7)));
  EXPECT_EQ(main.ops().GetRecordCount(messages), 3);
  QHandle message = main.ops().NextRecord(messages, 0);
  EXPECT_GT(main.ops().GetFieldLength(message, 8), 0);

  // Each of these twelve data sets, opened without parameters, must hold at least one record.
  for (int32_t type :
       {kGroups, kIpHostRules, kAddressRules, kIpBlackList, kHostBlackList, kAddrBlackList,
        kSchedules, kEtrnAtrns, kIpWhiteList, kHostWhiteList, kAddrWhiteList, kRemotePops}) {
    EXPECT_GT(main.ops().GetRecordCount(main.Open(type)), 0) << "type " << type;
  }

  // Driver1 is loaded as its own library copy, so both drivers can run side by side in one
  // process.
  LoadedDriver audit(server, "Driver1");
  EXPECT_EQ(audit.ops().GetRecordCount(audit.Open(kMsgAudits)), summary.audits);
}

// With users set to 0 and users_per_domain set to 40, each domain gets forty users. The
// administrator name "root" is four characters long, so the password starts at offset 5.
TEST_F(DemoServerTest, UsersPerDomainFillsEveryDomain) {
  DemoOptions options = Options(2, 0);
  options.users_per_domain = 40;
  options.admin_name = "root";
  options.admin_password = "s3cret";
  CreateDemoServer(options);
  std::string server = folder_ / "server";
  std::string admins = quillon::testing::ReadFile(server + "/GlobalAdmins");
  EXPECT_EQ(DecryptPassword(admins.substr(5, admins.find('\r') - 5)), "s3cret");
  LoadedDriver main(server, "Driver0");
  QHandle domains = main.Open(kDomains);
  std::vector<uint8_t> key = StrToCounted("example.org");
  QHandle domain = main.ops().GetRecordHandle(domains, key.data());
  EXPECT_EQ(
      main.ops().GetRecordCount(main.Open(kUsers, CountedToStr(main.ops().GetField(domain, 6)))),
      40);
}

// The administrators' file and the stores hold passwords in a form that can be turned back.
TEST_F(DemoServerTest, FilesHoldingSecretsAreForTheirOwnerOnly) {
  CreateDemoServer(Options(1, 2));
  const std::string server = folder_ / "server";
  {
    // A change makes the write-ahead log and its index beside the store.
    LoadedDriver main(server, "Driver0");
    // A write to the groups set makes the driver create its write-ahead log and index in DB, so
    // the permission check also covers those files.
    QHandle groups = main.Open(kGroups);
    main.ops().OnBeginWrite(groups);
    // StrToItem(2, ...) builds one item for field tag 2, and the counted block around it is the
    // record passed to InsertRecord, where 0 means success.
    const std::vector<uint8_t> item = StrToItem(2, "newcomers");
    const std::vector<uint8_t> block = StrToCounted(std::string(item.begin(), item.end()));
    EXPECT_EQ(main.ops().InsertRecord(groups, block.data(), nullptr), 0);
    main.ops().OnEndWrite(groups);
    std::vector<std::string> secret_files = {server + "/GlobalAdmins"};
    for (const auto& entry : fs::directory_iterator(server + "/DB"))
      secret_files.push_back(entry.path().string());
    // At least five files are expected: GlobalAdmins plus the two stores, the log and its index in
    // DB.
    EXPECT_GE(secret_files.size(), 5u) << "two stores, a log and its index";
    for (const std::string& path : secret_files) {
      SCOPED_TRACE(path);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      // Only the permission bits are compared, and each file must be readable and writable by its
      // owner alone.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
}

// Three refusals: zero domains, a driver library that does not exist, and a target folder that
// already holds a file.
TEST_F(DemoServerTest, RefusesWhatCannotWork) {
  DemoOptions options = Options(0, 1);
  EXPECT_THROW(CreateDemoServer(options), DemoError);
  options = Options(1, 1);
  options.driver_library = folder_ / "missing.so";
  EXPECT_THROW(CreateDemoServer(options), DemoError);
  fs::create_directories(folder_ / "busy");
  quillon::testing::WriteFile(folder_ / "busy/file", "x");
  options = Options(1, 1);
  options.folder = folder_ / "busy";
  EXPECT_THROW(CreateDemoServer(options), DemoError);
}

// Runs the built tool through the shell with its output discarded. The result is the exit code, or
// -1 if the process did not exit normally, for example when a signal ended it.
int RunTool(const std::string& arguments) {
  int status = std::system(
      (std::string(QUILLON_TELLWIN_DEMO) + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --help succeeds, and missing arguments, a missing or non-numeric value and an unknown option
// fail. A good command line builds a folder that Driver0 can read, and running it again on that
// folder fails.
TEST_F(DemoServerTest, CommandLine) {
  EXPECT_EQ(RunTool("--help"), 0);
  EXPECT_NE(RunTool(""), 0);
  EXPECT_NE(RunTool("--domains"), 0);
  EXPECT_NE(RunTool(folder_ / "a" + " --users many"), 0);
  EXPECT_NE(RunTool(folder_ / "a" + " --bogus"), 0);
  std::string server = folder_ / "made";
  ASSERT_EQ(RunTool(server + " --domains 2 --users 3"), 0);
  LoadedDriver main(server, "Driver0");
  EXPECT_EQ(main.Names(main.Open(kDomains), 1),
            (std::vector<std::string>{"example.com", "example.org"}));
  EXPECT_NE(RunTool(server), 0) << "an existing server folder is left alone";
}

}  // namespace
}  // namespace quillon::demo
