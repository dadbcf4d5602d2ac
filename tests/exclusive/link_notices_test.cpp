// In exclusive mode every outermost read and write of a set tells a server window registered in
// the shared block which data set it is about: driver GUID, data-set type and identifier hash.
// A stand-in server thread receives the messages and reads the block while handling each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/shared_block.h"
#include "foundation/crc32.h"
#include "foundation/little_endian.h"
#include "model/domain.h"
#include "model/user.h"
#include "platform/shared_memory.h"
#include "tests/exclusive/exclusive_session.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

struct Seen {
  uint32_t message;
  LinkNotice notice;
};

class LinkNoticeTest : public ExclusiveSession {
 protected:
  void SetUp() override {
    ExclusiveSession::SetUp();
    block_ = std::make_unique<TSharedBlock>(DefaultWindowNotifier(), block_name_,
                                            block_name_ + "_Mutex");
    receiver_ = std::make_unique<ServerWindowReceiver>(static_cast<uint32_t>(getpid()));
    block_->SetServerWindow(receiver_->Window());
    SetLinkBlock(block_.get());
    server_ = std::thread([this] {
      while (!stop_) {
        receiver_->Receive(20ms, [this](uint32_t message) {
          const std::lock_guard<std::mutex> hold(seen_mutex_);
          seen_.push_back({message, block_->CurrentNotice()});
        });
      }
    });
  }
  void TearDown() override {
    SetLinkBlock(nullptr);
    stop_ = true;
    server_.join();
    receiver_.reset();
    block_.reset();
    platform::RemoveSharedMemory(block_name_);
    ExclusiveSession::TearDown();
  }

  // What the server has seen since the last call. The console waits for each message to be
  // handled, so everything sent so far is here.
  std::vector<Seen> Take() {
    const std::lock_guard<std::mutex> hold(seen_mutex_);
    std::vector<Seen> taken;
    taken.swap(seen_);
    return taken;
  }

  // The messages, each with the set's driver, type and identifier hash in the block.
  void ExpectNotices(TCustomSet& set, const std::vector<uint32_t>& messages) {
    const uint8_t* uid = set.Driver()->GetDataSetUID(set.Handle());
    ASSERT_NE(uid, nullptr);
    const uint32_t hash = Crc32Register(uid + 4, LoadLe32(uid));
    EXPECT_EQ(set.UidHash(), hash);
    const std::vector<Seen> seen = Take();
    ASSERT_EQ(seen.size(), messages.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[i].message, messages[i]);
      EXPECT_EQ(seen[i].notice.driver, set.Driver()->DriverGuid());
      EXPECT_EQ(seen[i].notice.type, set.DataSetType());
      EXPECT_EQ(seen[i].notice.uid_hash, hash);
    }
  }

  const std::string block_name_ = "QuillonTest_Link_" + std::to_string(getpid());
  std::unique_ptr<TSharedBlock> block_;
  std::unique_ptr<ServerWindowReceiver> receiver_;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::mutex seen_mutex_;
  std::vector<Seen> seen_;
};

const std::vector<uint32_t> kRead{kMsgBeginRead, kMsgEndRead};
const std::vector<uint32_t> kWrite{kMsgBeginWrite, kMsgEndWrite};

TEST_F(LinkNoticeTest, ReadsAndWritesOfEveryDriverReachTheServer) {
  TRefHolder<TDomains> domains(OpenDomains(drivers_));
  ASSERT_TRUE(domains);
  EXPECT_TRUE(Take().empty()) << "opening a set is no read";

  TRefHolder<TDomain> domain(domains->Find("example.com"));
  ExpectNotices(*domains, kRead);
  domain->SetDescription("Renamed");
  EXPECT_TRUE(domains->Update(domain->ChangesBlock(), "example.com"));
  ExpectNotices(*domains, kWrite);

  // Only the outermost level of nested operations talks to the server.
  domains->BeginRead();
  TRefHolder<TDomain> second(domains->Next(domains->Next(nullptr, false), true));
  EXPECT_EQ(domains->RecordCount(), 3);
  domains->EndRead();
  ExpectNotices(*domains, kRead);
  domains->BeginWrite();
  domains->BeginRead();
  TRefHolder<TDomain> again(domains->Find("example.org"));
  domains->EndRead();
  EXPECT_TRUE(domains->Update(domain->ChangesBlock(), "example.com"));
  domains->EndWrite();
  ExpectNotices(*domains, kWrite);

  TRefHolder<TUsers> users(domain->OpenUsers());
  ASSERT_TRUE(users);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(users->RecordCount(), 6);
  ExpectNotices(*users, kRead);
  TRefHolder<TUser> user(users->NewRecord());
  user->SetName("noticed");
  TRefHolder<TUser> stored(users->Insert(user->ChangesBlock()));
  ASSERT_TRUE(stored);
  ExpectNotices(*users, kWrite);

  // The built-in driver's option sets and the second driver's audit trail.
  TRefHolder<TOptions> options(OpenOptions(drivers_));
  EXPECT_EQ(options->ReadString("Control", "Port", ""), "11111");
  ExpectNotices(*options, kRead);
  EXPECT_TRUE(options->WriteString("Control", "Port", "11112"));
  ExpectNotices(*options, kWrite);
  TRefHolder<TMsgAudits> audits(OpenMsgAudits(drivers_));
  EXPECT_EQ(audits->RecordCount(), summary_.audits);
  ExpectNotices(*audits, kRead);
  EXPECT_EQ(audits->Driver()->DriverGuid(), demo::kAuditDriverGuid);

  // Outside direct mode sets tell nobody.
  SetDirectMode(false);
  TRefHolder<TDomain> quiet(domains->Find("example.net"));
  SetDirectMode(true);
  EXPECT_TRUE(Take().empty());
}

// With no server window in the block, sets work as before and nothing is sent.
TEST_F(LinkNoticeTest, NoServerWindowNoMessages) {
  block_->SetServerWindow(0);
  TRefHolder<TGroups> groups(OpenGroups(drivers_));
  TRefHolder<TGroup> group(groups->Find("Relays"));
  ASSERT_TRUE(group);
  EXPECT_TRUE(Take().empty());
  // The block still shows the last data set touched.
  const LinkNotice notice = block_->CurrentNotice();
  EXPECT_EQ(notice.type, kGroups);
  EXPECT_EQ(notice.uid_hash, groups->UidHash());
}

}  // namespace
}  // namespace quillon::testing
