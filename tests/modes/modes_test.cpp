// The console in its three modes against the same server folder: one sequence of reads and writes
// carried out in exclusive mode (the stores opened directly), in local computer mode and in remote
// computer mode (through a running QuillonM) must leave the same stores behind. And what only a
// running server shows: the logon outcomes, keep-alives, a connection dropped while a request
// waits, and a 1 MiB large field carried in pieces.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "control/local_params.h"
#include "control/remote_connect.h"
#include "drivers/builtin_settings.h"
#include "drivers/driver_hooks.h"
#include "drivers/server_options.h"
#include "model/domain.h"
#include "model/folder.h"
#include "model/global_admin.h"
#include "model/group.h"
#include "model/message.h"
#include "model/options.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "platform/ini_file.h"
#include "standins/demo_server/demo_server.h"
#include "standins/server/server_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kAdmin[] = "admin";
constexpr char kAdminPassword[] = "tulip-Sekret-91";

enum class Mode { kExclusive, kLocal, kRemote };

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kExclusive:
      return "exclusive";
    case Mode::kLocal:
      return "local";
    case Mode::kRemote:
      return "remote";
  }
  return "?";
}

// The error hook of the console, collected.
std::mutex errors_lock;
std::vector<std::string> errors;

void CollectError(const char* text) {
  std::lock_guard lock(errors_lock);
  errors.emplace_back(text);
}

std::string AllErrors() {
  std::lock_guard lock(errors_lock);
  std::string all;
  for (const std::string& error : errors) all += error + "\n";
  return all;
}

// Every record and large field of the SQLite stores of a server folder, in key order, with the
// change stamps left out: two folders hold the same data when their dumps are equal.
std::string DumpStores(const std::string& folder) {
  std::string dump;
  std::vector<fs::path> databases;
  for (const auto& entry : fs::directory_iterator(folder + "/DB")) {
    if (entry.path().extension() == ".db") databases.push_back(entry.path());
  }
  std::sort(databases.begin(), databases.end());
  const char* queries[] = {
      "SELECT s.type, hex(s.key), hex(r.key), hex(r.block) FROM records r JOIN stores s ON "
      "s.id = r.store ORDER BY s.type, s.key, r.key",
      "SELECT s.type, hex(s.key), hex(r.key), l.tag, hex(l.data) FROM large_fields l JOIN "
      "records r ON r.id = l.record JOIN stores s ON s.id = r.store ORDER BY s.type, s.key, "
      "r.key, l.tag"};
  for (const fs::path& path : databases) {
    dump += "== " + path.filename().string() + "\n";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return dump + "cannot open\n";
    }
    for (const char* query : queries) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
        dump += std::string("query failed: ") + sqlite3_errmsg(db) + "\n";
        continue;
      }
      while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
          const unsigned char* text = sqlite3_column_text(statement, column);
          dump += text ? reinterpret_cast<const char*>(text) : "NULL";
          dump += ' ';
        }
        dump += '\n';
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
  }
  return dump;
}

// The names in the global administrators' file, in order.
std::string AdminNames(const std::string& folder) {
  std::ifstream file(folder + "/GlobalAdmins");
  std::string line, names;
  while (std::getline(file, line)) names += line.substr(0, line.find(' ')) + ",";
  return names;
}

constexpr size_t kLargeFieldSize = 1 << 20;

std::string LargeText() {
  std::string text(kLargeFieldSize, '\0');
  uint32_t state = 0x9E3779B9u;
  for (char& c : text) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return text;
}

constexpr char kMessageText[] = "From: alice@example.com\r\nSubject: kept\r\n\r\nbody\r\n";

// What the folder pages and the mailbox import do to a user's folders: folders created under
// their parents, a message added to two of them, a folder renamed with its subtree, and a subtree
// deleted with its messages. The tree read back must show the links in every mode.
void RunFolderSequence(TUsers& users, const std::string& message_file) {
  TRefHolder<TUser> alice(users.Find("alice"));
  ASSERT_TRUE(alice);
  TRefHolder<TFolders> folders(alice->OpenFolders());
  ASSERT_TRUE(folders);
  int32_t inbox = 0;
  for (const TFolderNode& node : folders->ReadTree())
    if (node.path == "INBOX") inbox = node.id;
  ASSERT_NE(inbox, 0);
  TRefHolder<TFolder> projects(folders->CreateFolder(inbox, "Projects"));
  ASSERT_TRUE(projects);
  TRefHolder<TFolder> q3(folders->CreateFolder(projects->Number(), "Q3"));
  TRefHolder<TFolder> old(folders->CreateFolder(TFolder::kRootNumber, "Old"));
  ASSERT_TRUE(q3 && old);
  TMemoryStream content;
  content.Write(kMessageText, static_cast<int64_t>(std::strlen(kMessageText)));
  int64_t number = 0x6500000000000001;
  for (TFolder* folder : {q3.get(), old.get()}) {
    TRefHolder<TMessages> messages(folder->OpenMessages());
    ASSERT_TRUE(messages);
    TNewMessage fields;
    fields.file_path = message_file;
    fields.flags = 4096;
    fields.arrival = 1234567890;
    fields.number = number++;
    ASSERT_TRUE(TRefHolder<TMessage>(messages->AddMessage(fields, content)));
  }
  ASSERT_TRUE(folders->RenameFolder(projects->Number(), "Plans"));
  ASSERT_TRUE(folders->DeleteTree(old->Number(), true));

  std::map<std::string, TFolderNode> by_path;
  for (TFolderNode& node : folders->ReadTree()) by_path[node.path] = std::move(node);
  EXPECT_EQ(by_path.count("Old"), 0u);
  EXPECT_EQ(by_path.count("INBOX/Projects"), 0u);
  ASSERT_EQ(by_path.count("INBOX/Plans/Q3"), 1u);
  const TFolderNode& plans = by_path["INBOX/Plans"];
  EXPECT_EQ(plans.parent, inbox);
  EXPECT_EQ(plans.first_child, q3->Number());
  EXPECT_EQ(by_path["INBOX"].first_child, plans.id);
  TRefHolder<TMessages> kept(by_path["INBOX/Plans/Q3"].record->OpenMessages());
  ASSERT_TRUE(kept);
  TRefHolder<TMessage> message(kept->Next(nullptr, false));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->ReadLargeField(TMessage::kContent), kMessageText);
  EXPECT_EQ(message->Arrival(), 1234567890);
}

// The sequence every mode carries out: records added, changed and deleted in the main driver's
// sets, folders and messages of a user, an administrator added through the built-in driver, an
// option written, and a 1 MiB large field written and read back in pieces.
void RunSequence(TDrivers& drivers, const std::string& message_file) {
  {
    TRefHolder<TDomains> domains(OpenDomains(drivers));
    ASSERT_TRUE(domains);
    TRefHolder<TDomain> fresh(domains->NewRecord());
    fresh->SetName("modes.test");
    fresh->SetDescription("Added in every mode");
    fresh->SetProtocolEnabled(2, true);
    fresh->SetProtocolPort(2, 2525);
    ASSERT_TRUE(TRefHolder<TDomain>(domains->Insert(fresh->ChangesBlock())));

    TRefHolder<TDomain> example(domains->Find("example.com"));
    ASSERT_TRUE(example);
    example->SetDescription("Changed in every mode");
    ASSERT_TRUE(domains->Update(example->ChangesBlock(), "example.com"));

    TRefHolder<TUsers> users(example->OpenUsers());
    ASSERT_TRUE(users);
    TRefHolder<TUser> newbie(users->NewRecord());
    newbie->SetName("newbie");
    newbie->SetFullName("New Bie");
    newbie->SetPassword("n3w-pass");
    ASSERT_TRUE(TRefHolder<TUser>(users->Insert(newbie->ChangesBlock())));
    TRefHolder<TUser> alice(users->Find("alice"));
    ASSERT_TRUE(alice);
    alice->SetFullName("Alice Changed");
    ASSERT_TRUE(users->Update(alice->ChangesBlock(), "alice"));
    alice.reset();
    ASSERT_TRUE(users->Delete("info"));
    RunFolderSequence(*users, message_file);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    TRefHolder<TUser> stored(users->Find("newbie"));
    ASSERT_TRUE(stored);
    const std::string large = LargeText();
    ASSERT_TRUE(stored->WriteLargeField19(large));
    EXPECT_EQ(stored->LargeFieldLength(TUser::kLargeField), static_cast<int32_t>(large.size()));
    EXPECT_TRUE(stored->ReadLargeField(TUser::kLargeField) == large) << "1 MiB read back";
  }
  {
    TRefHolder<TGroups> groups(OpenGroups(drivers));
    ASSERT_TRUE(groups);
    TRefHolder<TGroup> fresh(groups->NewRecord());
    fresh->SetName("Auditors");
    fresh->SetComment("Added in every mode");
    ASSERT_TRUE(TRefHolder<TGroup>(groups->Insert(fresh->ChangesBlock())));
  }
  {
    TRefHolder<TGlobalAdmins> admins(OpenGlobalAdmins(drivers));
    ASSERT_TRUE(admins);
    TRefHolder<TGlobalAdmin> fresh(admins->NewRecord());
    fresh->SetName("operator");
    fresh->SetPassword("op-pass");
    ASSERT_TRUE(TRefHolder<TGlobalAdmin>(admins->Insert(fresh->ChangesBlock())));
  }
  {
    TRefHolder<TOptions> options(OpenOptions(drivers));
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->WriteString("Common", "MaxHops", "42"));
    EXPECT_EQ(options->ReadString("Common", "MaxHops", ""), "42");
  }
}

class ModesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    origin_ = new quillon::testing::TempFolder;
    demo::DemoOptions options;
    options.folder = origin_->Path() + "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 3;
    options.users = 6;
    options.admin_name = kAdmin;
    options.admin_password = kAdminPassword;
    demo::CreateDemoServer(options);
  }
  static void TearDownTestSuite() {
    delete origin_;
    origin_ = nullptr;
  }

  void SetUp() override {
    std::lock_guard lock(errors_lock);
    errors.clear();
    SetErrorHook(CollectError);
  }
  void TearDown() override {
    SetErrorHook(nullptr);
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

  // A copy of the one demo folder, so that every mode starts from the same bytes.
  std::string CopyOfOrigin(const std::string& name) {
    const std::string folder = temp_.Path() + name;
    fs::copy(origin_->Path() + "server", folder, fs::copy_options::recursive);
    return folder;
  }

  std::unique_ptr<server::TServerProcess> StartServer(const std::string& folder,
                                                      std::vector<std::string> extra = {}) {
    extra.push_back("--quiet");
    auto server =
        std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, folder, std::move(extra));
    EXPECT_TRUE(server->WaitReady()) << server->Output();
    return server;
  }

  static int PortOf(const std::string& folder) {
    TLocalConnParams params;
    std::string error;
    return ReadLocalConnParams(params, error, folder + "/" + kLocalConnParamsFile) ? params.port
                                                                                   : 0;
  }

  // Remote computer mode with this user and password, trusting the server on first use.
  std::unique_ptr<TRemoteDrivers> RemoteDrivers() {
    TrustSettings settings;
    settings.known_servers_file = temp_.Path() + "known_servers";
    return std::make_unique<TRemoteDrivers>(settings, TServerTrust::AcceptNewServers());
  }

  // The console's connection in the mode, on the folder (whose server runs, but in exclusive
  // mode). Nothing when it failed, with the reasons in the error hook.
  std::unique_ptr<TDrivers> Connect(Mode mode, const std::string& folder) {
    switch (mode) {
      case Mode::kExclusive: {
        fs::current_path(folder);
        LoadServerOptions();
        auto drivers = std::make_unique<TDrivers>();
        if (!drivers->LoadLocal(BuiltinFilePath(kServerIniFileName))) return nullptr;
        return drivers;
      }
      case Mode::kLocal: {
        fs::current_path(folder);
        auto drivers = std::make_unique<TRemoteDrivers>();
        if (!drivers->ConnectRemote(true, "", "", "", 0)) return nullptr;
        return drivers;
      }
      case Mode::kRemote: {
        // Nothing of the server's folder is needed on the console's side.
        fs::current_path(temp_.Path());
        auto drivers = RemoteDrivers();
        if (!drivers->ConnectRemote(false, "127.0.0.1", kAdminPassword, kAdmin, PortOf(folder)))
          return nullptr;
        return drivers;
      }
    }
    return nullptr;
  }

  // The folder after the sequence ran in the mode, the server stopped.
  std::string FolderAfterSequence(Mode mode) {
    const std::string folder = CopyOfOrigin(ModeName(mode));
    std::unique_ptr<server::TServerProcess> server;
    if (mode != Mode::kExclusive) server = StartServer(folder);
    std::unique_ptr<TDrivers> drivers = Connect(mode, folder);
    EXPECT_TRUE(drivers) << AllErrors();
    if (drivers) {
      const std::string message_file = temp_.Path() + "message.eml";
      std::ofstream(message_file, std::ios::binary) << kMessageText;
      RunSequence(*drivers, message_file);
      drivers->Disconnect();
    }
    if (server) {
      EXPECT_EQ(server->Stop(), 0) << server->Output();
    }
    fs::current_path(previous_);
    return folder;
  }

  static quillon::testing::TempFolder* origin_;
  quillon::testing::TempFolder temp_;
  // Lock files and window sockets of this test only; the servers it starts inherit it.
  quillon::testing::ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", (temp_.Path() + "run").c_str()};
  fs::path previous_ = fs::current_path();
};

quillon::testing::TempFolder* ModesTest::origin_ = nullptr;

TEST_F(ModesTest, TheSameSequenceLeavesTheSameStoresInEveryMode) {
  std::map<Mode, std::string> folders;
  for (Mode mode : {Mode::kExclusive, Mode::kLocal, Mode::kRemote}) {
    SCOPED_TRACE(ModeName(mode));
    folders[mode] = FolderAfterSequence(mode);
    ASSERT_FALSE(HasFatalFailure());
  }
  const std::string untouched = DumpStores(origin_->Path() + "server");
  const std::string expected = DumpStores(folders[Mode::kExclusive]);
  EXPECT_NE(expected, untouched) << "the sequence changed nothing";
  EXPECT_NE(expected.find("6E6577626965"), std::string::npos) << "newbie is stored";
  for (Mode mode : {Mode::kLocal, Mode::kRemote}) {
    SCOPED_TRACE(ModeName(mode));
    EXPECT_TRUE(DumpStores(folders[mode]) == expected) << "the stores differ";
    EXPECT_EQ(AdminNames(folders[mode]), AdminNames(folders[Mode::kExclusive]));
    platform::IniFile options;
    options.Load(folders[mode] + "/Server.ini");
    EXPECT_EQ(options.ReadString("Common", "MaxHops"), "42");
  }
  EXPECT_NE(AdminNames(folders[Mode::kExclusive]).find("operator,"), std::string::npos);
}

// Two consoles write options through one server at the same time, each its own keys, one write
// operation per key as the command-line console makes them: every key whose write succeeded is
// in the server's option file afterwards.
TEST_F(ModesTest, TwoConsolesWritingOptionsThroughOneServerKeepEveryAcknowledgedKey) {
  const std::string folder = CopyOfOrigin("two-writers");
  auto server = StartServer(folder);
  fs::current_path(temp_.Path());
  std::unique_ptr<TRemoteDrivers> consoles[2];
  for (auto& console : consoles) {
    console = RemoteDrivers();
    ASSERT_TRUE(console->ConnectRemote(false, "127.0.0.1", kAdminPassword, kAdmin, PortOf(folder)))
        << AllErrors();
  }
  // Each write reads the whole option set back through the server, so a few keys keep it short;
  // without the merge, about half of the keys were lost.
  constexpr int kKeysEach = 20;
  std::vector<std::string> acknowledged[2];
  const auto write_keys = [&](int writer) {
    TRefHolder<TOptions> options(OpenOptions(*consoles[writer]));
    if (!options) return;
    for (int i = 0; i < kKeysEach; ++i) {
      const std::string key = "Writer" + std::to_string(writer) + "Key" + std::to_string(i);
      if (options->WriteInteger("Common", key, i)) acknowledged[writer].push_back(key);
    }
  };
  std::thread first(write_keys, 0);
  std::thread second(write_keys, 1);
  first.join();
  second.join();
  for (auto& console : consoles) console->Disconnect();
  EXPECT_EQ(server->Stop(), 0) << server->Output();
  EXPECT_EQ(AllErrors(), "");

  platform::IniFile options;
  options.Load(folder + "/Server.ini");
  for (const std::vector<std::string>& keys : acknowledged) {
    EXPECT_EQ(keys.size(), static_cast<size_t>(kKeysEach));
    for (const std::string& key : keys) EXPECT_TRUE(options.ValueExists("Common", key)) << key;
  }
}

struct LogonCase {
  const char* name;
  const char* user;
  const char* password;
  std::vector<std::string> server_switches;
  const char* message;
};

TEST_F(ModesTest, LogonFailuresGiveTheirTexts) {
  const std::string folder = CopyOfOrigin("logon");
  // No wait after a wrong proof: the texts are what counts here.
  platform::IniFile ini;
  ini.Load(folder + "/Server.ini");
  ini.WriteString("Common", "InvalidAuthDelay", "0");
  ASSERT_TRUE(ini.Save(folder + "/Server.ini"));
  const LogonCase cases[] = {
      {"wrong password", kAdmin, "not-the-password", {}, "Authentication failed"},
      {"unknown user", "nobody", kAdminPassword, {}, "Authentication failed"},
      {"forged server proof",
       kAdmin,
       kAdminPassword,
       {"--fault", "forge-proof"},
       "Authentication failed. Server FAKED!"},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = StartServer(folder, c.server_switches);
    {
      std::lock_guard lock(errors_lock);
      errors.clear();
    }
    auto drivers = RemoteDrivers();
    EXPECT_FALSE(drivers->ConnectRemote(false, "127.0.0.1", c.password, c.user, PortOf(folder)));
    EXPECT_EQ(drivers->Count(), 0);
    const std::string all = AllErrors();
    EXPECT_NE(all.find(std::string(c.message) + "\n"), std::string::npos) << all;
    // The password the console tried reaches no error text.
    EXPECT_EQ(all.find(c.password), std::string::npos);
    EXPECT_EQ(server->Stop(), 0);
  }
}

TEST_F(ModesTest, KeepAlivesPassWhileTheConsoleIsIdle) {
  const std::string folder = CopyOfOrigin("keepalive");
  auto server = StartServer(folder);
  auto drivers = RemoteDrivers();
  drivers->SetKeepAliveInterval(50ms);
  ASSERT_TRUE(drivers->ConnectRemote(false, "127.0.0.1", kAdminPassword, kAdmin, PortOf(folder)))
      << AllErrors();
  std::this_thread::sleep_for(400ms);
  // Requests still get their own replies after several keep-alives went out.
  TRefHolder<TDomains> domains(OpenDomains(*drivers));
  ASSERT_TRUE(domains);
  EXPECT_EQ(domains->RecordCount(), 3);
  domains.reset();
  drivers->Disconnect();
  EXPECT_EQ(AllErrors(), "");
  EXPECT_EQ(server->Stop(), 0);
}

TEST_F(ModesTest, ADroppedConnectionWakesTheWaitingRequestWithAFailure) {
  const std::string folder = CopyOfOrigin("drop");
  // The server sends half of its reply to the record count, then closes the connection.
  auto server = StartServer(folder, {"--fault", "drop:261"});
  auto drivers = RemoteDrivers();
  ASSERT_TRUE(drivers->ConnectRemote(false, "127.0.0.1", kAdminPassword, kAdmin, PortOf(folder)))
      << AllErrors();
  const auto start = std::chrono::steady_clock::now();
  TRefHolder<TDomains> domains(OpenDomains(*drivers));
  int count = -1;
  if (domains) count = domains->RecordCount();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the request was not woken";
  EXPECT_NE(count, 3);
  // The reader thread reports the lost connection; the request fails with it.
  EXPECT_NE(AllErrors().find("Data receiving error"), std::string::npos) << AllErrors();
  domains.reset();
  drivers->Disconnect();
  server->Stop();
}

}  // namespace
}  // namespace quillon::testing
