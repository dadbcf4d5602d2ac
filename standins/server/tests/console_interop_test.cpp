// QuillonM against the console's own side of the protocol: local computer mode (the parameters
// file, the pinned certificate, the logon, the driver list and assignment), the remote driver
// reading and writing the stores, the job commands, and how the console takes each fault.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "control/remote_connect.h"
#include "control/run_jobs.h"
#include "drivers/driver_guid.h"
#include "drivers/driver_hooks.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "platform/ini_file.h"
#include "standins/demo_server/server_files.h"
#include "standins/server/server_process.h"
#include "standins/server/tests/damaged_store.h"
#include "standins/server/tests/demo_folder.h"

namespace quillon::server::testing {
namespace {

using namespace std::chrono_literals;

// The console's error hook, collected.
std::mutex errors_lock;
// Filled by CollectError from whichever thread the console reports on; SetUp clears it before each
// test.
std::vector<std::string> errors;

void CollectError(const char* text) {
  std::lock_guard lock(errors_lock);
  // The text is copied, since the hook's pointer may not outlive the call.
  errors.emplace_back(text);
}

// Matches by substring, so a test names only the stable part of a message.
bool ErrorSeen(const std::string& text) {
  std::lock_guard lock(errors_lock);
  for (const std::string& error : errors) {
    if (error.find(text) != std::string::npos) return true;
  }
  return false;
}

// QuillonM on a folder, quiet, ready once its parameters file is there.
class Server : public TServerProcess {
 public:
  Server(const std::string& folder, std::vector<std::string> extra = {})
      : TServerProcess(QUILLON_SERVER_PROGRAM, folder, WithQuiet(std::move(extra))) {
    // Readiness is waited for once, in the constructor; each test asserts Ready() before
    // connecting.
    ready_ = WaitReady();
  }
  ~Server() { Stop(); }
  bool Ready() const { return ready_; }

 private:
  // --quiet goes after any extra arguments.
  static std::vector<std::string> WithQuiet(std::vector<std::string> extra) {
    extra.push_back("--quiet");
    return extra;
  }
  bool ready_ = false;
};

class ConsoleInteropTest : public ::testing::Test {
 protected:
  // Writes to a connection the server has closed would raise SIGPIPE and end the test process;
  // ignored, they fail with an error instead.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
  void SetUp() override {
    std::lock_guard lock(errors_lock);
    errors.clear();
    // Installed after clearing, so only this test's errors are collected; TearDown removes the
    // hook.
    SetErrorHook(CollectError);
  }
  void TearDown() override { SetErrorHook(nullptr); }

  // Local computer mode, as the login dialog runs it.
  bool ConnectLocally(TRemoteDrivers& drivers) {
    // The first argument selects local computer mode, with empty host, names and port 0; each test
    // switches the current folder to the server's before calling this.
    return drivers.ConnectRemote(true, "", "", "", 0);
  }

  // A data set opened from the registry.
  static QHandle OpenSet(TDrvHolder& holder, int32_t type) {
    const std::vector<uint8_t> no_params(4, 0);
    const TParentChain chain{0, nullptr};
    // Four zero bytes as parameters and an empty parent chain: a top-level set.
    return holder.GetDataSetHandle(type, no_params.data(), &chain);
  }
  // The key set of an option section, its section's record handle in `section`; 0 for both when
  // the section is missing.
  static QHandle OpenOptionKeys(TDrvHolder& options, QHandle sections, const std::string& name,
                                QHandle& section) {
    // Sections are keyed by the counted form of their name.
    const std::vector<uint8_t> key = StrToCounted(name);
    section = options.GetRecordHandle(sections, key.data());
    if (section == 0) return 0;
    const std::vector<uint8_t> no_params(4, 0);
    // The section record is the key set's one parent.
    const TParentEntry parent{options.FieldReader(), section};
    const TParentChain chain{1, &parent};
    return options.GetDataSetHandle(kOptionKeys, no_params.data(), &chain);
  }

  static std::vector<std::vector<uint8_t>> Blocks(TDrvHolder& holder, int32_t type) {
    const QHandle set = OpenSet(holder, type);
    std::vector<std::vector<uint8_t>> blocks;
    // A set that does not open gives an empty list, which the tests treat as a failure.
    if (set == 0) return blocks;
    holder.OnBeginRead(set, nullptr);
    holder.EnumRecords(set, [&](QHandle record) {
      const uint8_t* block = holder.GetRecord(record);
      // Each block starts with its length as 32-bit little-endian; only the bytes after it are
      // kept, so blocks from the remote and the exclusive driver compare by content.
      if (block != nullptr) blocks.emplace_back(block + 4, block + 4 + LoadLe32(block));
      holder.FreeHandle(record);
      // Every record handle is freed, and true keeps the walk going.
      return true;
    });
    holder.OnEndRead(set, nullptr);
    holder.FreeHandle(set);
    return blocks;
  }

  // Three domains and six users.
  DemoFolder folder_{3, 6};
};

TEST_F(ConsoleInteropTest, LocalModeReadsAndWritesTheServersStores) {
  Server server(folder_.Path());
  ASSERT_TRUE(server.Ready());
  // Set once the server is ready and held to the end of the test, since the console and the
  // exclusive registry both name their files relative to the current folder.
  const CurrentFolder cwd(folder_.Path());

  TRemoteDrivers remote;
  // When the connection fails, the console's last reported error is shown.
  ASSERT_TRUE(ConnectLocally(remote)) << (errors.empty() ? "" : errors.back());
  // Three drivers: the demo's main driver, the built-in driver and the audit driver, as the next
  // lines check by GUID.
  ASSERT_EQ(remote.Count(), 3);
  EXPECT_EQ(remote.DriverFor(kDomains)->DriverGuid(), demo::kMainDriverGuid);
  EXPECT_EQ(remote.DriverFor(kGlobalAdmins)->DriverGuid(), kBuiltinDriverGuid);
  EXPECT_EQ(remote.DriverFor(kMsgAudits)->DriverGuid(), demo::kAuditDriverGuid);

  {
    TDrivers exclusive;
    // Loaded straight from Server.ini in the folder, without the server, to read the same stores
    // for comparison.
    ASSERT_TRUE(exclusive.LoadLocal("Server.ini"));
    for (int32_t type : {kDomains, kGroups, kSchedules, kRemotePops, kGlobalAdmins, kMsgAudits}) {
      SCOPED_TRACE(type);
      const auto blocks = Blocks(*remote.DriverFor(type), type);
      EXPECT_FALSE(blocks.empty());
      // The remote list must match the exclusive one record for record and in the same order.
      EXPECT_EQ(blocks, Blocks(*exclusive.DriverFor(type), type));
    }
  }

  // An option written through the console's option mirror reaches the server's file.
  TDrvHolder& options = *remote.DriverFor(kOptionSections);
  const QHandle sections = OpenSet(options, kOptionSections);
  ASSERT_NE(sections, 0);
  // The insert happens inside a write operation on the sections set, as the console writes.
  options.OnBeginWrite(sections, nullptr);
  QHandle section = 0;
  const QHandle keys = OpenOptionKeys(options, sections, "Common", section);
  ASSERT_NE(keys, 0);
  TltldStream items;
  // Item 1 is the key name and item 2 its value.
  items.WriteStrItem(1, "MaxHops");
  items.WriteStrItem(2, "42");
  // The record block is the item stream's length as 32-bit little-endian, then the stream itself.
  std::vector<uint8_t> block(4 + static_cast<size_t>(items.Size()));
  StoreLe32(block.data(), static_cast<uint32_t>(items.Size()));
  std::copy(items.Memory(), items.Memory() + items.Size(), block.begin() + 4);
  // 0 means the insert succeeded.
  EXPECT_EQ(options.InsertRecord(keys, block.data(), nullptr), 0);
  options.FreeHandle(keys);
  options.FreeHandle(section);
  options.OnEndWrite(sections, nullptr);
  options.FreeHandle(sections);

  // The request is abandoned by the console: its reply is waited for by the next one.
  std::string error;
  const uint32_t jobs[] = {1, 2};
  // Both job requests go over the console's control connection; the error text is left for the
  // next check.
  EXPECT_TRUE(RunSelectedRemotePopJobs(*remote.ControlConnection(), jobs, error)) << error;
  const uint32_t unknown[] = {99};
  EXPECT_FALSE(RunSelectedEtrnAtrnJobs(*remote.ControlConnection(), unknown, error));
  // An unknown job id fails with this exact text.
  EXPECT_EQ(error, "Unknown ETRN/ATRN job: 99");
  remote.Disconnect();

  // Read after the disconnect: the option the console wrote is now in the server's own Server.ini.
  platform::IniFile file;
  file.Load("Server.ini");
  EXPECT_EQ(file.ReadString("Common", "MaxHops"), "42");
}

TEST_F(ConsoleInteropTest, OptionsLargerThanAPacketReachTheMirrorInOneRead) {
  platform::IniFile ini;
  ini.Load(folder_.File("Server.ini"));
  // 70 keys of 1000 bytes each are about 70 KB, more than the 32000-byte payload of one packet.
  constexpr int kKeys = 70;
  for (int n = 0; n < kKeys; ++n)
    ini.WriteString("Bulk", "Key" + std::to_string(n), std::string(1000, 'a' + n % 26));
  // Saved before the server starts, so the server reads the larger file from its start.
  ASSERT_TRUE(ini.Save(folder_.File("Server.ini")));
  Server server(folder_.Path());
  ASSERT_TRUE(server.Ready());
  const CurrentFolder cwd(folder_.Path());
  TRemoteDrivers remote;
  ASSERT_TRUE(ConnectLocally(remote)) << (errors.empty() ? "" : errors.back());

  TDrvHolder& options = *remote.DriverFor(kOptionSections);
  const QHandle sections = OpenSet(options, kOptionSections);
  ASSERT_NE(sections, 0);
  options.OnBeginRead(sections, nullptr);
  QHandle section = 0;
  const QHandle keys = OpenOptionKeys(options, sections, "Bulk", section);
  ASSERT_NE(keys, 0);
  // All 70 keys arrive, and the last one with its whole value, so nothing past the first packet is
  // lost.
  EXPECT_EQ(options.GetRecordCount(keys), kKeys);
  const std::vector<uint8_t> last = StrToCounted("Key" + std::to_string(kKeys - 1));
  const QHandle key = options.GetRecordHandle(keys, last.data());
  ASSERT_NE(key, 0);
  EXPECT_EQ(CountedToStr(options.GetField(key, 2)), std::string(1000, 'a' + (kKeys - 1) % 26));
  options.FreeHandle(key);
  options.FreeHandle(keys);
  options.FreeHandle(section);
  options.OnEndRead(sections, nullptr);
  options.FreeHandle(sections);
  // The connection carries on with the next request.
  EXPECT_FALSE(Blocks(*remote.DriverFor(kDomains), kDomains).empty());
  remote.Disconnect();
}

// In local mode too a damaged store is never read as a short list: the server refuses the walk
// and the console reports it.
TEST_F(ConsoleInteropTest, AStoreThatCannotBeReadIsReportedNotShortened) {
  // The record index roots are zeroed before the server opens the store.
  SpoilRecordIndexes(folder_.File("DB/Quillon.db"));
  Server server(folder_.Path());
  ASSERT_TRUE(server.Ready());
  const CurrentFolder cwd(folder_.Path());
  TRemoteDrivers remote;
  ASSERT_TRUE(ConnectLocally(remote)) << (errors.empty() ? "" : errors.back());
  // An empty list alone would look like no domains; the error below tells a refused walk from an
  // empty store.
  EXPECT_TRUE(Blocks(*remote.DriverFor(kDomains), kDomains).empty());
  EXPECT_TRUE(ErrorSeen("Records could not be listed: The data set could not be read"));
  remote.Disconnect();
}

struct ConsoleFault {
  const char* fault;
  // What the console reports through its error hook.
  const char* message;
};

class ConsoleFaultTest : public ConsoleInteropTest,
                         public ::testing::WithParamInterface<ConsoleFault> {};

TEST_P(ConsoleFaultTest, TheConsoleRefusesTheServer) {
  // The server runs with the one fault switch under test.
  Server server(folder_.Path(), {"--fault", GetParam().fault});
  ASSERT_TRUE(server.Ready());
  const CurrentFolder cwd(folder_.Path());
  TRemoteDrivers remote;
  // Each switch makes the console give up the connection and keep no drivers.
  EXPECT_FALSE(ConnectLocally(remote));
  EXPECT_TRUE(ErrorSeen(GetParam().message)) << GetParam().fault;
  // No drivers are kept from a refused server.
  EXPECT_EQ(remote.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, ConsoleFaultTest,
                         ::testing::Values(ConsoleFault{"forge-proof",
                                                        "Authentication failed. Server FAKED!"},
                                           ConsoleFault{"wrong-id:81", "Packet IDs mismatch"},
                                           ConsoleFault{"oversize:82", "Data length is too big"},
                                           ConsoleFault{"drop:81", "Waiting for data failed"}),
                         [](const ::testing::TestParamInfo<ConsoleFault>& info) {
                           // Test names allow only letters, digits and '_', so "wrong-id:81"
                           // becomes "wrong_id_81".
                           std::string name = info.param.fault;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(ConsoleInteropTest, ASlowServerIsWaitedFor) {
  // A delay with no code holds back every answer by 300 ms.
  Server server(folder_.Path(), {"--fault", "delay=300"});
  ASSERT_TRUE(server.Ready());
  const CurrentFolder cwd(folder_.Path());
  TRemoteDrivers remote;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ConnectLocally(remote));
  // Two logon steps, the driver list and the assignment.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
}

}  // namespace
}  // namespace quillon::server::testing
