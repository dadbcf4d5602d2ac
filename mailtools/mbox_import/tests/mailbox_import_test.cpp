// Mailbox import in remote computer mode: the console reads the mailbox on its own side and the
// server, which cannot see the console's files, stores every message byte for byte.
#include "mailtools/mbox_import/mailbox_import.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "control/remote_connect.h"
#include "model/domain.h"
#include "model/folder.h"
#include "model/message.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "standins/demo_server/demo_server.h"
#include "standins/server/server_process.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

// These are the administrator credentials the demo server is created with, and every test logs in
// with them.
constexpr char kAdmin[] = "admin";
constexpr char kPassword[] = "mbox-Import-3";

// Message i as the mailbox holds it (LF line ends, a "From " line first) and as it is stored
// (CR LF line ends, ">From " unquoted once, the empty line before the next "From " line dropped).
struct Sample {
  std::string mailbox;
  std::string stored;
};

Sample Message(int i) {
  const std::string n = std::to_string(i);
  std::vector<std::string> lines = {"From: sender" + n + "@example.org",
                                    "Subject: message " + n,
                                    "",
                                    "Body of message " + n + " with bytes \x01\xff\x7f.",
                                    ">From the start of a quoted line",
                                    ">>From twice quoted",
                                    "",
                                    "last line " + n};
  // This adds i % 7 lines of 0, 40, 80 … 'x' characters, so message lengths differ; message 3, for
  // example, gains an empty line and lines of 40 and 80 'x'.
  for (int k = 0; k < i % 7; ++k) lines.push_back(std::string(static_cast<size_t>(k * 40), 'x'));
  Sample sample;
  // The date on this line is the arrival time checked in StoredContents, 1420453230.
  sample.mailbox = "From sender" + n + "@example.org Mon Jan  5 10:20:30 2015\n";
  for (const std::string& line : lines) {
    sample.mailbox += line + "\n";
    std::string_view kept = line;
    // One '>' is removed only when the '>' run is followed by "From ": ">>From twice" becomes
    // ">From twice". The find_first_not_of test keeps a line made only of '>' away from
    // substr(npos), which would throw.
    if (kept.starts_with(">") && kept.find_first_not_of('>') != std::string_view::npos &&
        kept.substr(kept.find_first_not_of('>')).starts_with("From "))
      kept.remove_prefix(1);
    sample.stored += std::string(kept) + "\r\n";
  }
  // This empty line ends the message in the mailbox; the stored form does not keep it.
  sample.mailbox += "\n";
  return sample;
}

class MailboxImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With SIGPIPE ignored, a write to a closed connection fails with an error instead of ending
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    temp_ = new TempFolder;
    demo::DemoOptions options;
    options.folder = temp_->Path() + "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 1;
    options.users = 1;
    options.admin_name = kAdmin;
    options.admin_password = kPassword;
    demo::CreateDemoServer(options);
    // One server serves the whole suite; if it is not ready, its output explains why.
    server_ = new server::TServerProcess(QUILLON_SERVER_PROGRAM, options.folder, {"--quiet"});
    ASSERT_TRUE(server_->WaitReady()) << server_->Output();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete temp_;
    temp_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    // The mailbox is named relative to the console's own folder, which the server does not share.
    fs::create_directories(console_.Path() + "console");
    // Relative file names such as "big.mbox" now resolve in the console's own folder.
    fs::current_path(console_.Path() + "console");
    drivers_ = server_->ConnectConsole(console_.Path() + "known_servers", kAdmin, kPassword);
    ASSERT_TRUE(drivers_);
    // Each test gets a new, empty folder, so its counts start at zero.
    messages_.reset(NewFolderMessages());
    ASSERT_TRUE(messages_);
  }
  void TearDown() override {
    // The message set is released before the connection it uses is closed.
    messages_.reset();
    if (drivers_) drivers_->Disconnect();
    std::error_code ignored;
    // The error_code overload does not throw, so teardown always gets past this step.
    fs::current_path(previous_, ignored);
  }

  // The messages of a new, empty folder of the demo's first user.
  TMessages* NewFolderMessages() {
    TRefHolder<TDomains> domains(OpenDomains(*drivers_));
    TRefHolder<TDomain> domain(domains->Find("example.com"));
    if (!domain) return nullptr;
    TRefHolder<TUsers> users(domain->OpenUsers());
    TRefHolder<TUser> user(users->Find("postmaster"));
    if (!user) return nullptr;
    TRefHolder<TFolders> folders(user->OpenFolders());
    // The counter is static, so each test on the shared server gets its own folder: Import1,
    // Import2 and so on.
    const std::string name = "Import" + std::to_string(++folder_count_);
    TRefHolder<TFolder> folder(folders->CreateFolder(TFolder::kRootNumber, name));
    return folder ? folder->OpenMessages() : nullptr;
  }

  // The stored contents in the order of their numbers, which the import gives out rising.
  std::vector<std::string> StoredContents() {
    // The map orders contents by message number, which is the order of import.
    std::map<int64_t, std::string> by_number;
    TReadOperation read(*messages_);
    messages_->ForEach([&](TMessage& message) {
      by_number[message.Number()] = message.ReadLargeField(TMessage::kContent);
      EXPECT_EQ(message.Flags(), 4096);
      EXPECT_EQ(message.Arrival(), 1420453230);  // 2015-01-05 10:20:30
      return true;
    });
    std::vector<std::string> contents;
    for (auto& [number, text] : by_number) contents.push_back(std::move(text));
    return contents;
  }

  static void WriteFile(const std::string& name, const std::string& text) {
    // Binary mode writes LF line ends unchanged.
    std::ofstream(name, std::ios::binary) << text;
  }

  static inline TempFolder* temp_ = nullptr;
  static inline server::TServerProcess* server_ = nullptr;
  static inline int folder_count_ = 0;
  TempFolder console_;
  // This is captured when the fixture is constructed, before SetUp changes the folder.
  fs::path previous_ = fs::current_path();
  std::unique_ptr<TRemoteDrivers> drivers_;
  TRefHolder<TMessages> messages_;
};

TEST_F(MailboxImportTest, TenThousandMessagesArriveByteForByte) {
  constexpr int kCount = 10'000;
  std::string mailbox;
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) {
    Sample sample = Message(i);
    mailbox += sample.mailbox;
    expected.push_back(std::move(sample.stored));
  }
  WriteFile("big.mbox", mailbox);
  int64_t last_done = 0, calls = 0;
  const TMailboxImportResult result =
      ImportMailbox(*messages_, "big.mbox", [&](int64_t done, int64_t total) {
        // done must never fall or exceed total, and total must equal the file's size.
        EXPECT_GE(done, last_done);
        EXPECT_LE(done, total);
        EXPECT_EQ(total, static_cast<int64_t>(mailbox.size()));
        last_done = done;
        ++calls;
        return true;
      });
  EXPECT_EQ(result.imported, kCount);
  EXPECT_FALSE(result.failed || result.cancelled);
  EXPECT_EQ(result.message, "10000 message(s) have been imported");
  // There is one progress call per message, and the last one reports the whole file as read.
  EXPECT_EQ(calls, kCount);
  EXPECT_EQ(last_done, static_cast<int64_t>(mailbox.size()));
  const std::vector<std::string> stored = StoredContents();
  ASSERT_EQ(stored.size(), expected.size());
  // ASSERT stops at the first differing message instead of reporting up to ten thousand.
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(stored[i], expected[i]) << "message " << i;
}

TEST_F(MailboxImportTest, ACancelKeepsWhatWasImported) {
  std::string mailbox;
  for (int i = 0; i < 10; ++i) mailbox += Message(i).mailbox;
  WriteFile("ten.mbox", mailbox);
  int seen = 0;
  const TMailboxImportResult result =
      ImportMailbox(*messages_, "ten.mbox", [&](int64_t, int64_t) { return ++seen < 3; });
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.imported, 3);
  const std::vector<std::string> stored = StoredContents();
  ASSERT_EQ(stored.size(), 3u);
  // Index 2 is the message whose progress call cancelled, which shows that it was kept.
  EXPECT_EQ(stored[2], Message(2).stored);
}

TEST_F(MailboxImportTest, WhatIsNoMailboxImportsNothingAndSaysSo) {
  struct Case {
    const char* name;
    const char* text;
    int imported;
    bool failed;
  } cases[] = {
      {"plain.txt", "Subject: not a mailbox\n\nFrom here on\n", 0, false},
      {"missing.mbox", nullptr, 0, true},
      {"nodate.mbox", "From someone\nSubject: a\n\nFrom x Mon Feb 30 10:00:00 2015\nb\n", 2, false},
  };
  for (const Case& c : cases) {
    // A null text leaves the file missing, which is the open-failure case.
    if (c.text) WriteFile(c.name, c.text);
    const TMailboxImportResult result = ImportMailbox(*messages_, c.name);
    EXPECT_EQ(result.imported, c.imported) << c.name;
    EXPECT_EQ(result.failed, c.failed) << c.name;
    EXPECT_FALSE(result.message.empty()) << c.name;
  }
}

}  // namespace
}  // namespace quillon::testing
