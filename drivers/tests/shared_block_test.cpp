/*
 * Tests the shared memory block through which a server process and its console find each other.
 * The first opener creates the block, and later openers see the server window set by the first.
 * Notify stores a notice (driver, type and uid hash) in the block and sends a message only when a
 * server window is set. The fixture gives each test a runtime folder through QUILLON_RUNTIME_DIR
 * and a block name holding the process id, and it removes the shared memory afterwards. Notifiers
 * are swapped in to record sends, to time out on silent receivers, or to deliver to another
 * process. ServerLinkName is checked to give one name per server folder however the folder is
 * spelled.
 */
#include "drivers/shared_block.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using quillon::testing::Pipe;
using quillon::testing::ScopedEnv;
using quillon::testing::Spawn;
using quillon::testing::TempFolder;
using quillon::testing::WaitFor;

constexpr TGuid kDriver{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// Remembers what it was asked to send.
class RecordingNotifier : public ServerWindowNotifier {
 public:
  // Reports success for every send, so tests see only whether Notify chose to send and with what
  // window and message.
  bool Send(uint32_t window, uint32_t message) override {
    sent.emplace_back(window, message);
    return true;
  }
  std::vector<std::pair<uint32_t, uint32_t>> sent;
};

class SharedBlockTest : public ::testing::Test {
 protected:
  // Removing the named block after each test lets the next test's first OpenBlock create it
  // afresh, which ReopeningKeepsTheServerWindow relies on.
  ~SharedBlockTest() override { platform::RemoveSharedMemory(block_name_); }

  std::unique_ptr<TSharedBlock> OpenBlock(
      ServerWindowNotifier& notifier = DefaultWindowNotifier()) {
    return std::make_unique<TSharedBlock>(notifier, block_name_, "QuillonTestLinkMutex");
  }

  TempFolder folder_;
  ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", (folder_.Path() + "run").c_str()};
  // The process id keeps test runs in different processes from sharing one block.
  const std::string block_name_ = "QuillonTest_FileMapping_" + std::to_string(getpid());
};

TEST_F(SharedBlockTest, ReopeningKeepsTheServerWindow) {
  auto first = OpenBlock();
  // The first opener creates the block with both windows zero.
  EXPECT_TRUE(first->Created());
  EXPECT_EQ(first->ServerWindow(), 0u);
  EXPECT_EQ(first->ConsoleWindow(), 0u);
  first->SetServerWindow(4242);

  auto second = OpenBlock();
  // A second object on the same name opens the existing block and sees what the first one wrote.
  EXPECT_FALSE(second->Created());
  EXPECT_EQ(second->ServerWindow(), 4242u);
  second->RegisterConsoleWindow(77);
  EXPECT_EQ(first->ConsoleWindow(), 77u);
  // The console window registered through one object is visible through the other and lies at byte
  // 4 of the mapped data.
  EXPECT_EQ(first->Data()[4], 77);
}

TEST_F(SharedBlockTest, NoServerWindowMeansNoMessage) {
  RecordingNotifier notifier;
  auto block = OpenBlock(notifier);
  // With server window 0, Notify still records the notice and reports success, but it sends
  // nothing.
  EXPECT_TRUE(block->Notify(kDriver, 16, 0xCAFEBABE, kMsgBeginWrite));
  EXPECT_TRUE(notifier.sent.empty());
  const LinkNotice notice = block->CurrentNotice();
  EXPECT_EQ(notice.driver, kDriver);
  EXPECT_EQ(notice.type, 16);
  EXPECT_EQ(notice.uid_hash, 0xCAFEBABEu);
  // 0xBE is the lowest byte of 0xCAFEBABE, so the hash starts at byte 148 with its low byte first.
  EXPECT_EQ(block->Data()[148], 0xBE);

  block->SetServerWindow(31);
  EXPECT_TRUE(block->Notify(kDriver, 15, 1, kMsgEndWrite));
  // Once a window is set, one Notify sends exactly one message, pairing that window with the
  // message code.
  EXPECT_EQ(notifier.sent, (std::vector<std::pair<uint32_t, uint32_t>>{{31, kMsgEndWrite}}));
}

TEST_F(SharedBlockTest, UnansweredMessageReportsFailure) {
  // This notifier waits at most 200 ms for an answer before reporting failure.
  SocketWindowNotifier notifier(200ms);
  auto block = OpenBlock(notifier);
  // A window nobody receives for.
  block->SetServerWindow(999999);
  // The notifier's failure comes back from Notify as false.
  EXPECT_FALSE(block->Notify(kDriver, 26, 2, kMsgBeginRead));
  // A window that receives but never answers.
  ServerWindowReceiver silent(999998);
  block->SetServerWindow(silent.Window());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(block->Notify(kDriver, 26, 2, kMsgBeginRead));
  // The failure arrives only after the wait. The 150 ms bound leaves slack below the 200 ms
  // timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

// A stand-in server in another process registers its window and sees every notification with
// the block filled in while it handles the message.
TEST_F(SharedBlockTest, NotificationsReachTheServerWindow) {
  const uint32_t messages[] = {kMsgBeginRead, kMsgEndRead, kMsgBeginWrite, kMsgEndWrite};
  // The child signals readiness only after its window is in the block, so the parent's first
  // Notify cannot find window 0.
  Pipe ready;
  const pid_t server = Spawn([&] {
    auto block = OpenBlock();
    // The child's process id serves as its window number, which lets the parent compare the
    // block's window with the spawned pid.
    ServerWindowReceiver receiver(static_cast<uint32_t>(getpid()));
    block->SetServerWindow(receiver.Window());
    ready.Send('r');
    int wrong = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      // The callback runs while the message is being handled, so the notice it reads must be the
      // one Notify stored for this very message.
      const auto got = receiver.Receive(10s, [&](uint32_t) {
        const LinkNotice notice = block->CurrentNotice();
        wrong += notice.driver != kDriver || notice.type != static_cast<int32_t>(20 + i) ||
                 notice.uid_hash != 0x1000u + i;
      });
      wrong += got != messages[i];
    }
    // The child's exit status counts mismatches, so zero means every message and notice matched.
    return wrong;
  });
  auto block = OpenBlock();
  ASSERT_EQ(ready.Receive(), 'r');
  EXPECT_EQ(block->ServerWindow(), static_cast<uint32_t>(server));
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(block->Notify(kDriver, static_cast<int32_t>(20 + i), 0x1000u + i, messages[i]));
  }
  // WaitFor returns the child's exit status.
  EXPECT_EQ(WaitFor(server), 0);
}

TEST(ServerLinkName, OneNamePerServerFolderByAnyPathToIt) {
  TempFolder folder;
  const std::string a = folder.Path() + "a";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(folder.Path() + "b");
  std::filesystem::create_directory_symlink(a, folder.Path() + "c");

  // The name depends on both the base name and the canonical server folder.
  const std::string name = ServerLinkName(kSharedBlockName, a);
  EXPECT_EQ(name.rfind(std::string(kSharedBlockName) + "-", 0), 0u) << name;
  // The name is the base name, a dash and 16 further characters.
  EXPECT_EQ(name.size(), std::string(kSharedBlockName).size() + 17);
  // A trailing slash, a '..' step and a symlink all lead to the same folder and so to the same
  // name.
  for (const std::string& same : {a + "/", folder.Path() + "b/../a", folder.Path() + "c"})
    EXPECT_EQ(ServerLinkName(kSharedBlockName, same), name) << same;
  EXPECT_NE(ServerLinkName(kSharedBlockName, folder.Path() + "b"), name);
  EXPECT_NE(ServerLinkName(kLinkMutexName, a), name);

  // Without a folder: the current one, where the server and the console work.
  const auto previous = std::filesystem::current_path();
  // Moving into the symlink checks that the current folder is canonicalised as well. The previous
  // folder is restored afterwards so later tests keep their working folder.
  std::filesystem::current_path(folder.Path() + "c");
  EXPECT_EQ(ServerLinkName(kSharedBlockName), name);
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace quillon
