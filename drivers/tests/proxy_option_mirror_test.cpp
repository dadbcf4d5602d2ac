/*
 * Tests that a remote holder keeps a local mirror of option sections and keys. The mirror takes
 * refresh replies at the start of a read or write, serves lookups, inserts and deletes without
 * requests, and at the end of a write sends the edits as one options request before the
 * end-of-write request. The fixture opens the section set once per test with server handle 600 and
 * answers every refresh from refresh_, so a test sets refresh_ before the begin call that should
 * see it. Keys are reached as a child set of a section through a one-entry parent chain, with
 * names in field 1 and values in field 2.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drivers/proxy_drv_holder.h"
#include "drivers/remote_codes.h"
#include "drivers/remote_option_blocks.h"
#include "drivers/tests/remote_test_support.h"
#include "foundation/counted_value.h"

namespace quillon {
namespace {

using testing::Block;
using testing::Item;
using testing::Join;
using testing::kRemoteId;
using testing::RemoteHolderTest;
using testing::TBytes;
using testing::Text;
using testing::TParamCursor;
using testing::TSentPacket;

class RemoteOptionsTest : public RemoteHolderTest {
 protected:
  // The base handler has already checked the remote id, so the next parameter must be 600, the
  // server handle given when the set was opened. refresh_ is read when the request arrives, not
  // when the handler is installed.
  void SetUp() override {
    sections_ = Open(kOptionSections, 600);
    Serve(kReqRefreshOptions, [&](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 600);
      Answer(packet, [&](TltldStream& s) { WriteOptionBlocks(s, refresh_); });
    });
  }
  void TearDown() override {
    // The section set is freed before the base teardown checks that the channel saw no misuse and
    // that every delivered packet was released.
    holder_.FreeHandle(sections_);
    RemoteHolderTest::TearDown();
  }

  // Section names go in as counted values; a result of 0 means the mirror has no such section,
  // which several tests check for.
  QHandle Section(const std::string& name) {
    const std::vector<uint8_t> key = StrToCounted(name);
    return holder_.GetRecordHandle(sections_, key.data());
  }
  QHandle Keys(QHandle section) {
    const TParentEntry entry{holder_.FieldReader(), section};
    const TParentChain chain{1, &entry};
    return holder_.GetDataSetHandle(kOptionKeys, nullptr, &chain);
  }
  // The next handle is fetched before the current one is freed, so each step starts from a handle
  // that is still open; the walk ends when NextRecord returns 0.
  std::map<std::string, std::string> Values(QHandle keys) {
    std::map<std::string, std::string> values;
    for (QHandle key = holder_.NextRecord(keys, 0); key != 0;) {
      values[CountedToStr(holder_.GetField(key, 1))] = CountedToStr(holder_.GetField(key, 2));
      const QHandle next = holder_.NextRecord(keys, key);
      holder_.FreeHandle(key);
      key = next;
    }
    return values;
  }
  // Gives the request codes sent from index `from` onward, so a test can check exactly which
  // requests one call produced.
  std::vector<int32_t> CodesSince(size_t from) const {
    std::vector<int32_t> codes;
    for (size_t i = from; i < channel_.sent.size(); ++i) codes.push_back(channel_.sent[i].code);
    return codes;
  }

  TOptionChanges refresh_;
  QHandle sections_ = 0;
};

TEST_F(RemoteOptionsTest, AChangedAndARemovedKeyTravelInOneRequestBeforeTheWriteEnds) {
  refresh_.changed = ParseOptionBlock("[SMTP]\r\nMaxSize=1\r\nPort=25\r\nOld=x\r\n");
  size_t from = channel_.sent.size();
  // Beginning a write sends its own request and then a refresh, which loads SMTP with the three
  // keys of refresh_.
  holder_.OnBeginWrite(sections_, nullptr);
  EXPECT_EQ(CodesSince(from), (std::vector<int32_t>{kReqOnBeginWrite, kReqRefreshOptions}));

  // Sections and keys are served by the mirror, without a request.
  from = channel_.sent.size();
  const QHandle smtp = Section("SMTP");
  ASSERT_NE(smtp, 0);
  const QHandle keys = Keys(smtp);
  ASSERT_NE(keys, 0);
  EXPECT_EQ(Values(keys),
            (std::map<std::string, std::string>{{"MaxSize", "1"}, {"Old", "x"}, {"Port", "25"}}));
  // A record block whose item 1 names the existing key MaxSize and whose item 2 holds the new
  // value, so the insert replaces the value in the mirror.
  const TBytes changed = Block(Join({Item(1, Text("MaxSize")), Item(2, Text("2"))}));
  QHandle record = 0;
  EXPECT_EQ(holder_.InsertRecord(keys, changed.data(), &record), 0);
  EXPECT_EQ(CountedToStr(holder_.GetField(record, 2)), "2");
  EXPECT_NE(holder_.DeleteRecord(keys, StrToCounted("Old").data()), 0);
  // The lookups, the insert and the delete sent nothing: the edits stay in the mirror until the
  // write ends.
  EXPECT_EQ(channel_.sent.size(), from);

  holder_.OnEndWrite(sections_, nullptr);
  EXPECT_EQ(CodesSince(from), (std::vector<int32_t>{kReqSendOptions, kReqOnEndWrite}));
  const TSentPacket& send = channel_.sent[from];
  EXPECT_TRUE(send.abandoned);
  // The options request is marked abandoned and carries the remote id, the handle 600, then the
  // changed block and the removed block as two strings.
  TParamCursor params(send.payload);
  EXPECT_EQ(params.Int(), kRemoteId);
  EXPECT_EQ(params.Int(), 600);
  // Only the key whose value changed is sent; Port and the still-unchanged keys are left out. Old
  // travels with an empty value because a section listed without keys would erase the whole
  // section.
  EXPECT_EQ(params.Str(), "[SMTP]\r\nMaxSize=2\r\n");
  EXPECT_EQ(params.Str(), "[SMTP]\r\nOld=\r\n");
  EXPECT_TRUE(params.AtEnd());

  // What was sent is now the baseline: the next write sends nothing new.
  holder_.OnBeginWrite(sections_, nullptr);
  holder_.OnEndWrite(sections_, nullptr);
  const TBytes payload = channel_.SentWith(kReqSendOptions).back().payload;
  TParamCursor again(payload);
  // The two integers are skipped; both blocks are empty because the first send became the new
  // baseline.
  again.Int();
  again.Int();
  EXPECT_EQ(again.Str(), "");
  EXPECT_EQ(again.Str(), "");

  for (QHandle handle : {record, keys, smtp}) holder_.FreeHandle(handle);
}

TEST_F(RemoteOptionsTest, ARefreshListingASectionWithoutKeysErasesIt) {
  refresh_.changed = ParseOptionBlock("[SMTP]\r\nPort=25\r\n[Relay1]\r\nHost=a\r\n");
  holder_.OnBeginRead(sections_, nullptr);
  EXPECT_EQ(holder_.GetRecordCount(sections_), 2);
  holder_.OnEndRead(sections_, nullptr);

  // A section made in the console without a write is not kept either.
  const TBytes local = Block(Item(1, Text("Local")));
  EXPECT_EQ(holder_.InsertRecord(sections_, local.data(), nullptr), 0);

  // Reset so the second refresh carries only the removal of Relay1, listed without keys.
  refresh_ = TOptionChanges{};
  refresh_.removed = ParseOptionBlock("[Relay1]\r\n");
  holder_.OnBeginRead(sections_, nullptr);
  // One section is left: Relay1 was erased by the refresh and the local section was not kept.
  EXPECT_EQ(holder_.GetRecordCount(sections_), 1);
  EXPECT_EQ(Section("Relay1"), 0);
  EXPECT_EQ(Section("Local"), 0);
  const QHandle smtp = Section("SMTP");
  EXPECT_NE(smtp, 0);
  holder_.OnEndRead(sections_, nullptr);
  holder_.FreeHandle(smtp);
}

TEST_F(RemoteOptionsTest, ARefreshThatCannotBeReadLeavesTheMirrorAsItWas) {
  refresh_.changed = ParseOptionBlock("[SMTP]\r\nPort=25\r\n");
  holder_.OnBeginRead(sections_, nullptr);
  // Installed after the first read, so SMTP is already in the mirror when the broken refresh
  // arrives.
  Serve(kReqRefreshOptions, [&](const TSentPacket& packet, TParamCursor&) {
    // The first block claims more bytes than the payload has.
    channel_.Reply(packet.id, kRemoteOk, TBytes{50, 0, 0, 0, '[', 'X', ']'});
  });
  holder_.OnBeginRead(sections_, nullptr);
  // The error is reported, yet SMTP is still found and the count is still 1: the failed refresh
  // neither cleared the mirror nor applied part of itself.
  EXPECT_TRUE(Reported("Invalid data format"));
  const QHandle smtp = Section("SMTP");
  EXPECT_NE(smtp, 0);
  EXPECT_EQ(holder_.GetRecordCount(sections_), 1);
  holder_.FreeHandle(smtp);
}

// Options larger than one packet come as list elements before the reply 0. The mirror takes all
// of them, or, when one cannot be read, none.
TEST_F(RemoteOptionsTest, ARefreshInSeveralPacketsIsTakenWhole) {
  const struct {
    const char* name;
    bool spoil_first;
  } cases[] = {{"whole", false}, {"first element spoilt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOptionChanges first;
    first.changed = ParseOptionBlock("[SMTP]\r\nPort=25\r\n");
    TOptionChanges second;
    second.changed = ParseOptionBlock("[POP3]\r\nPort=110\r\n");
    second.removed = ParseOptionBlock("[Old]\r\n");
    // The mirror before: the section Old only.
    refresh_.changed = ParseOptionBlock("[Old]\r\nKept=1\r\n");
    // Removing SMTP and POP3 as sections without keys erases whatever the previous case left, so
    // each case starts from Old alone.
    refresh_.removed = ParseOptionBlock("[SMTP]\r\n[POP3]\r\n");
    Serve(kReqRefreshOptions, [&](const TSentPacket& packet, TParamCursor&) {
      Answer(packet, [&](TltldStream& s) { WriteOptionBlocks(s, refresh_); });
    });
    holder_.OnBeginRead(sections_, nullptr);
    holder_.OnEndRead(sections_, nullptr);
    // One request gets two packets: the first block as a list element, then the second block in
    // the closing kRemoteOk reply.
    Serve(kReqRefreshOptions, [&](const TSentPacket& packet, TParamCursor&) {
      if (c.spoil_first) {
        channel_.Reply(packet.id, kRemoteElement, TBytes{50, 0, 0, 0, '[', 'X', ']'});
      } else {
        Answer(
            packet, [&](TltldStream& s) { WriteOptionBlocks(s, first); }, kRemoteElement);
      }
      Answer(packet, [&](TltldStream& s) { WriteOptionBlocks(s, second); });
    });
    holder_.OnBeginRead(sections_, nullptr);
    // With a good element, SMTP (from the element) and POP3 (from the closing reply) appear and
    // Old disappears. With a spoilt element none of the three changes happen, including those in
    // the readable closing reply.
    const bool whole = !c.spoil_first;
    const QHandle smtp = Section("SMTP");
    const QHandle pop3 = Section("POP3");
    const QHandle old = Section("Old");
    EXPECT_EQ(smtp != 0, whole);
    EXPECT_EQ(pop3 != 0, whole);
    EXPECT_EQ(old == 0, whole);
    EXPECT_EQ(Reported("Invalid data format"), c.spoil_first);
    for (QHandle section : {smtp, pop3, old}) holder_.FreeHandle(section);
    holder_.OnEndRead(sections_, nullptr);
    // The connection goes on: the next request gets its own reply.
    Serve(kReqRefreshOptions, [&](const TSentPacket& packet, TParamCursor&) {
      // An empty refresh; POP3 is found afterwards only in the whole case, so the earlier outcome
      // lasts and no packet of the previous request is mistaken for this reply.
      Answer(packet, [&](TltldStream& s) { WriteOptionBlocks(s, TOptionChanges()); });
    });
    holder_.OnBeginRead(sections_, nullptr);
    const QHandle after = Section("POP3");
    EXPECT_EQ(after != 0, whole);
    holder_.FreeHandle(after);
    holder_.OnEndRead(sections_, nullptr);
  }
}

}  // namespace
}  // namespace quillon
