/*
 * Exercises the remote driver holder against a scripted channel: each test registers handlers with
 * Serve for the request codes it expects, calls holder_ methods, then checks what the channel saw
 * with SentWith, Pending and PendingFrees, and what was reported. Handlers answer a request with
 * Answer, AnswerElement or channel_.Reply, so every reply is queued before the holder reads it.
 * That ordering lets tests model batches read ahead, replies under a wrong id, malformed records,
 * grouped frees, large fields moved in packet-sized pieces, and failed inserts or updates. Handles
 * freed by the holder only reach the server in a free request, so several tests flush them with
 * Finalize before reading FreedOnServer or PendingFrees.
 */
#include "drivers/proxy_drv_holder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/proxy_objects.h"
#include "drivers/remote_codes.h"
#include "drivers/tests/remote_test_support.h"
#include "foundation/counted_value.h"

namespace quillon {
namespace {

using testing::Block;
using testing::Item;
using testing::Join;
using testing::kRemoteId;
using testing::RemoteHolderTest;
using testing::Stub;
using testing::TBytes;
using testing::Text;
using testing::TParamCursor;
using testing::TSentPacket;

// Splits a byte string into little-endian 32-bit words, the way handle lists travel in blobs;
// trailing bytes short of a full word are dropped, so 6 bytes give one word.
std::vector<uint32_t> Words(const TBytes& bytes) {
  std::vector<uint32_t> words;
  // The bound i + 4 <= size keeps every load inside the buffer, and an empty or 3-byte input
  // yields an empty vector.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) words.push_back(LoadLe32(bytes.data() + i));
  return words;
}

// Builds the consecutive values first .. first + count - 1, e.g. Range(1001, 3) is {1001, 1002,
// 1003}; a count of 0 gives an empty vector.
std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
  std::vector<uint32_t> range(count);
  for (uint32_t i = 0; i < count; ++i) range[i] = first + i;
  return range;
}

// A server whose data set 500 holds `count` records with handles from 1001, named "r" and the
// handle; the start of every batch asked for is kept in order.
class RemoteWalkTest : public RemoteHolderTest {
 protected:
  // Server handle of the first record; a set of `count` records holds kFirst .. kFirst + count -
  // 1.
  static constexpr uint32_t kFirst = 1001;

  // Opens set 500 and serves batch requests from the record range. The handler reads the set, the
  // handle the batch starts after (0 for the first record) and the batch size, then sends up to a
  // batch of elements. The starts 1050 and 1100 checked below show batches of 50.
  QHandle OpenRecords(uint32_t count) {
    const QHandle set = Open(kUsers, 500);
    Serve(kReqNextRecords, [this, count](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 500);
      const auto after = static_cast<uint32_t>(params.Int());
      EXPECT_EQ(params.Int(), kNextRecordBatch);
      starts_.push_back(after);
      // After 0 the batch begins at kFirst; otherwise it begins at the record right after the one
      // named, so a start of 1050 sends 1051 onward.
      uint32_t next = after == 0 ? kFirst : after + 1;
      int sent = 0;
      for (; sent < kNextRecordBatch && next < kFirst + count; ++sent, ++next)
        AnswerElement(packet, next, Item(1, Text("r" + std::to_string(next))));
      // A short batch means the set ran out: an element with handle 0 and an empty blob marks the
      // end. With 120 records the third batch sends 1101..1120, then this marker.
      if (sent < kNextRecordBatch) {
        Answer(
            packet,
            [](TltldStream& s) {
              WriteIntParam(s, 0);
              WriteBlobParam(s, nullptr, 0);
            },
            kRemoteElement);
      }
      // A refusal in place of the closing packet, once, when asked for.
      if (refuse_next_) {
        // Cleared before answering so only one batch is refused; later walks get normal closing
        // packets.
        refuse_next_ = false;
        Answer(
            packet, [](TltldStream&) {}, 1);
        return;
      }
      Answer(packet, [](TltldStream&) {});
    });
    return set;
  }

  // Walks the set from the first record, calling `between` after each record read.
  std::vector<std::string> Walk(QHandle set, const std::function<void(size_t)>& between = {}) {
    std::vector<std::string> names;
    QHandle record = holder_.NextRecord(set, 0);
    while (record != 0) {
      names.push_back(CountedToStr(holder_.GetField(record, 1)));
      // Runs while the read-ahead batch may still be queued, which is when the tests want to probe
      // the holder.
      if (between) between(names.size());
      const QHandle next = holder_.NextRecord(set, record);
      holder_.FreeHandle(record);
      record = next;
    }
    return names;
  }

  // Every handle sent in a 513 request so far, in order.
  std::vector<uint32_t> FreedOnServer() const {
    std::vector<uint32_t> freed;
    for (const TSentPacket& packet : channel_.SentWith(kReqFreeHandles)) {
      TParamCursor params(packet.payload);
      params.Int();
      for (uint32_t handle : Words(params.Blob().value_or(TBytes{}))) freed.push_back(handle);
    }
    return freed;
  }

  // The `after` argument of every batch request in order; a 0 marks a walk starting from the first
  // record.
  std::vector<uint32_t> starts_;
  // When set, the next batch request gets a refusal in place of its closing packet.
  bool refuse_next_ = false;
};

// 120 records in batches of 50 give starts 0, 1050 and 1100. The end marker in the third batch
// stops further requests.
TEST_F(RemoteWalkTest, ADataSetOf120RecordsIsReadInThreeBatches) {
  const QHandle set = OpenRecords(120);
  const std::vector<std::string> names = Walk(set, [&](size_t read) {
    // The second batch is on its way while the walk goes through the first: its 50 elements and
    // closing packet wait untaken.
    if (read == 10) {
      // The walk has read 10 of batch one. The read-ahead for batch two has already been answered
      // and is untaken: 50 elements plus 1 closing packet make 51.
      EXPECT_EQ(channel_.Pending(), 51u);
    }
  });
  ASSERT_EQ(names.size(), 120u);
  EXPECT_EQ(names.front(), "r1001");
  EXPECT_EQ(names.back(), "r1120");
  // Each batch is asked for as soon as the one before it arrives; a whole walk asks for no more
  // batches than it uses.
  EXPECT_EQ(starts_, (std::vector<uint32_t>{0, 1050, 1100}));
  EXPECT_EQ(channel_.SentWith(kReqNextRecords).size(), 3u);

  // Walking again starts from the first record with a new batch, and asks for the next ahead.
  const QHandle record = holder_.NextRecord(set, 0);
  EXPECT_EQ(CountedToStr(holder_.GetField(record, 1)), "r1001");
  EXPECT_EQ(starts_, (std::vector<uint32_t>{0, 1050, 1100, 0, 1050}));
  holder_.FreeHandle(record);
  holder_.FreeHandle(set);
}

// A batch asked for ahead is finished by whatever comes first: another request, a walk that
// starts again, or the set going. Its replies never reach another request, and a walk loses no
// record and asks for no batch twice.
TEST_F(RemoteWalkTest, ABatchAskedForAheadIsTakenBeforeAnythingElse) {
  // Record-count requests are interleaved with the walk to check that a count reply is never
  // confused with queued batch replies.
  const QHandle set = OpenRecords(120);
  Serve(kReqGetRecordCount, [&](const TSentPacket& packet, TParamCursor&) {
    Answer(packet, [](TltldStream& s) { WriteIntParam(s, 120); });
  });

  // Requests in the middle of a walk, while a batch is on its way.
  const std::vector<std::string> names = Walk(set, [&](size_t read) {
    // Fires at reads 7, 14, 21 and so on, so some calls land while a batch asked for ahead is
    // still on the channel.
    if (read % 7 == 0) {
      EXPECT_EQ(holder_.GetRecordCount(set), 120);
    }
  });
  ASSERT_EQ(names.size(), 120u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], "r" + std::to_string(1001 + i));
  // The starts are unchanged from the plain walk, so the interleaved requests caused no batch to
  // be asked for twice.
  EXPECT_EQ(starts_, (std::vector<uint32_t>{0, 1050, 1100}));

  // A walk that starts again before the batch read ahead was used.
  QHandle record = holder_.NextRecord(set, 0);
  holder_.FreeHandle(record);
  record = holder_.NextRecord(set, 0);
  EXPECT_EQ(CountedToStr(holder_.GetField(record, 1)), "r1001");
  const QHandle next = holder_.NextRecord(set, record);
  EXPECT_EQ(CountedToStr(holder_.GetField(next, 1)), "r1002");
  holder_.FreeHandle(record);
  holder_.FreeHandle(next);

  // The set goes while a batch is on its way: the batch's replies are taken by the next request,
  // and the records it brought go back to the server with the rest of the cache and the set.
  holder_.Finalize();
  const size_t freed_before = FreedOnServer().size();
  holder_.FreeHandle(set);
  // Opening another set is the next request after the set goes, so it is the one that must take
  // the queued batch replies.
  const QHandle other = Open(kUsers, 600);
  holder_.Finalize();
  std::vector<uint32_t> freed = FreedOnServer();
  // Drops the frees from before, leaving only handles released by freeing the set and the batch it
  // had in flight.
  freed.erase(freed.begin(), freed.begin() + static_cast<long>(freed_before));
  // Sorted because the order in which the holder gives the handles back is not part of what is
  // checked.
  std::sort(freed.begin(), freed.end());
  std::vector<uint32_t> expected{500};
  // Expected: set 500 plus the 99 record handles 1002..1100, 100 handles in all.
  for (uint32_t handle : Range(1002, 99)) expected.push_back(handle);
  EXPECT_EQ(freed, expected);
  holder_.FreeHandle(other);
}

// The batch after a full one is asked for before the full one's closing packet is read; when that
// packet is a refusal, the batch asked for ahead is read and given back, never cached.
TEST_F(RemoteWalkTest, ABatchAskedForAfterABatchThatFailedIsGivenBack) {
  // The first batch is refused. The read-ahead for the batch after 1050 has already been asked
  // for, so its 50 records arrive too.
  const QHandle set = OpenRecords(120);
  Serve(kReqGetRecordCount, [&](const TSentPacket& packet, TParamCursor&) {
    Answer(packet, [](TltldStream& s) { WriteIntParam(s, 120); });
  });
  refuse_next_ = true;
  // A refused batch yields no record, so the walk returns 0 at once.
  EXPECT_EQ(holder_.NextRecord(set, 0), 0);
  // The read-ahead was sent before the refusal was read, so start 1050 appears even though batch
  // one failed.
  EXPECT_EQ(starts_, (std::vector<uint32_t>{0, 1050}));
  // The count request still gets its own reply, so the refused batch and its read-ahead were fully
  // taken off the channel.
  EXPECT_EQ(holder_.GetRecordCount(set), 120);
  holder_.Finalize();
  // Both batches' handles, 1001..1050 and 1051..1100, go back to the server together: 100 handles.
  EXPECT_EQ(FreedOnServer(), Range(1001, 100));

  // refuse_next_ is already cleared, so this walk succeeds and reads all 120 records, with record
  // 51 at index 50.
  const std::vector<std::string> names = Walk(set);
  ASSERT_EQ(names.size(), 120u);
  EXPECT_EQ(names[50], "r1051");
  holder_.FreeHandle(set);
}

// A server whose replies come under another id than the request's: the walk ends, and the
// replies being out of step is reported rather than taken for an empty data set.
TEST_F(RemoteWalkTest, ABatchUnderAnotherIdIsReportedAndEndsTheWalk) {
  // Every reply is sent under the request id plus one, so no reply matches the batch request.
  const QHandle set = Open(kUsers, 500);
  Serve(kReqNextRecords, [this](const TSentPacket& packet, TParamCursor&) {
    TSentPacket other = packet;
    ++other.id;
    AnswerElement(other, kFirst, Item(1, Text("r")));
    Answer(other, [](TltldStream&) {});
  });
  // The walk gets no record at all, and the mismatch is reported instead of being taken for an end
  // of set.
  EXPECT_TRUE(Walk(set).empty());
  EXPECT_TRUE(Reported("Packet IDs mismatch"));
  holder_.FreeHandle(set);
}

// This server never sends an end marker: each batch is simply the three records after `after`.
TEST_F(RemoteHolderTest, AWalkFromARecordTheCacheDoesNotHoldContinuesAfterThatRecord) {
  const QHandle set = Open(kDomains, 500);
  std::vector<uint32_t> starts;
  // The handler captures `starts` by reference; it lives until the end of the test, after the last
  // request.
  Serve(kReqNextRecords, [&](const TSentPacket& packet, TParamCursor& params) {
    params.Int();
    const auto after = static_cast<uint32_t>(params.Int());
    starts.push_back(after);
    for (uint32_t next = after + 1; next <= after + 3; ++next)
      AnswerElement(packet, next, Item(1, Text("d" + std::to_string(next))));
    Answer(packet, [](TltldStream&) {});
  });
  // The first batch (d1..d3) arrives, and the batch after 3 is asked for ahead.
  const QHandle first = holder_.NextRecord(set, 0);
  EXPECT_EQ(CountedToStr(holder_.GetField(first, 1)), "d1");

  // Record 40 is fetched on its own, outside any batch, so the cache holds nothing after it.
  const QHandle elsewhere = Fetch(set, 40, Item(1, Text("d40")));
  // Continuing from record 40 needs a new batch starting after 40; the read-ahead from 3 is
  // drained first, and then the batch after 43 is asked for ahead.
  const QHandle after = holder_.NextRecord(set, elsewhere);
  EXPECT_EQ(CountedToStr(holder_.GetField(after, 1)), "d41");
  // The batch after d3 had been asked for ahead; its replies are taken before the new batch.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 3, 40, 43}));
  for (QHandle handle : {first, elsewhere, after, set}) holder_.FreeHandle(handle);
}

TEST_F(RemoteHolderTest, TheTagIndexFollowsTheBlockAndTheTypesTables) {
  // One case: a record of a type holding the given items. `field` nullptr means the tag must be
  // absent; an empty string means present but with contents not compared; `length` is what
  // GetFieldLength must return.
  struct Case {
    const char* what;
    int32_t type;
    TBytes items;
    int32_t tag;
    const char* field;  // nullptr: absent
    int32_t length;
  };
  // Stub cases: a stub of the expected width for a large-field tag reports the stub's size as the
  // field length; a stub of another width reports 0. In a type without large fields the same bytes
  // count as a plain item, 8 bytes long.
  const Case cases[] = {
      {"a field", kDomains, Item(1, Text("abc")), 1, "abc", 3},
      {"tag 0 ends the items", kDomains,
       Join({Item(1, Text("a")), Item(0, Text("")), Item(2, Text("b"))}), 2, nullptr, 0},
      {"the later of two items counts", kDomains, Join({Item(1, Text("a")), Item(1, Text("bb"))}),
       1, "bb", 2},
      {"a tag above the type's largest", kGroups, Item(7, Text("x")), 7, nullptr, 0},
      {"tag 0 is never indexed", kGroups, Item(1, Text("x")), 0, nullptr, 0},
      {"user tag 21 from its 8-byte stub", kUsers, Item(21, Stub(1048576)), 21, "", 1048576},
      {"message tag 8 from a 16-byte stub", kMessages, Item(8, Stub(300, 16)), 8, "", 300},
      {"a stub of another size", kUsers, Item(22, Stub(300, 5)), 22, "", 0},
      {"the same tag in a type without large fields", kDomains, Item(19, Stub(300)), 19, "", 8},
  };
  // Each case opens and frees its own set and record, so cases do not share cached state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QHandle set = Open(c.type, 500);
    const QHandle record = Fetch(set, 900, c.items);
    ASSERT_NE(record, 0);
    const uint8_t* field = holder_.GetField(record, c.tag);
    if (c.field == nullptr) {
      EXPECT_EQ(field, nullptr);
    } else if (*c.field != '\0') {
      EXPECT_EQ(CountedToStr(field), c.field);
    } else {
      EXPECT_NE(field, nullptr);
    }
    EXPECT_EQ(holder_.GetFieldLength(record, c.tag), c.length);
    // The record length is the item bytes only. The block returned by GetRecord adds a 4-byte
    // prefix, hence the comparison over 4 + size bytes.
    EXPECT_EQ(holder_.GetRecordLength(record), static_cast<int32_t>(c.items.size()));
    const uint8_t* block = holder_.GetRecord(record);
    EXPECT_EQ(TBytes(block, block + 4 + c.items.size()), Block(c.items));
    holder_.FreeHandle(record);
    holder_.FreeHandle(set);
  }
}

// An item whose length runs 7 bytes past its value.
TBytes OverrunItem() {
  // The item's second 32-bit word, its length, is overwritten with 10, which is longer than the
  // value that follows.
  TBytes item = Item(1, Text("abc"));
  StoreLe32(item.data() + 4, 10);
  return item;
}

// The reply shape for a record: its server handle as an integer, then its items as a blob.
// Lookups, batch elements and inserts all use it.
TBytes RecordReply(int32_t server, const TBytes& items) {
  return testing::BuildPayload([&](TltldStream& s) {
    WriteIntParam(s, server);
    WriteBlobParam(s, items.data(), static_cast<uint32_t>(items.size()));
  });
}

// Counts entries equal to `value`; the tests compare counts before and after because earlier cases
// may leave the same handle pending.
size_t Occurrences(const std::vector<uint32_t>& list, uint32_t value) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), value));
}

// Every case is refused with "Invalid data format". handle_read says whether the handle 77 was
// parsed before the failure, in which case it must be queued for freeing rather than lost.
TEST_F(RemoteHolderTest, MalformedRecordRepliesAreRefusedAndTheirHandlesGoBack) {
  struct Case {
    const char* what;
    TBytes payload;
    bool handle_read;
  };
  // The last two cases fail before any handle is read: an empty payload, and a first parameter 2
  // bytes wide instead of an integer.
  const Case cases[] = {
      {"an item runs past the blob", RecordReply(77, OverrunItem()), true},
      {"an item header cut short", RecordReply(77, TBytes{1, 0, 0, 0, 3}), true},
      {"the blob runs past the payload",
       Join({testing::BuildPayload([](TltldStream& s) { WriteIntParam(s, 77); }),
             TBytes{100, 0, 0, 0, 'a', 'b', 'c'}}),
       true},
      {"no blob", testing::BuildPayload([](TltldStream& s) { WriteIntParam(s, 77); }), true},
      {"nothing", TBytes{}, false},
      {"a handle of another width", TBytes{2, 0, 0, 0, 77, 0}, false},
  };
  // Each case reopens the set and clears captured errors, so Reported sees only this case's
  // message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QHandle set = Open(kDomains, 500);
    testing::HookCapture::Errors().clear();
    Serve(kReqGetRecordHandle, [&](const TSentPacket& packet, TParamCursor&) {
      // Captures `c` by reference; the handler is replaced on the next iteration before `c`
      // changes.
      channel_.Reply(packet.id, kRemoteOk, c.payload);
    });
    const size_t before = Occurrences(holder_.PendingFrees(), 77);
    const TBytes key = Block(Text("key"));
    EXPECT_EQ(holder_.GetRecordHandle(set, key.data()), 0);
    EXPECT_TRUE(Reported("Invalid data format"));
    EXPECT_EQ(Occurrences(holder_.PendingFrees(), 77) - before, c.handle_read ? 1u : 0u);
    holder_.FreeHandle(set);
  }
}

// The middle record overruns its blob. The whole batch is dropped, yet every reply up to the
// closing packet must still be consumed.
TEST_F(RemoteHolderTest, ABatchWithAMalformedRecordIsRefusedWholeAndReadToItsEnd) {
  const QHandle set = Open(kDomains, 500);
  Serve(kReqNextRecords, [&](const TSentPacket& packet, TParamCursor&) {
    channel_.Reply(packet.id, kRemoteElement, RecordReply(1001, Item(1, Text("a"))));
    channel_.Reply(packet.id, kRemoteElement, RecordReply(1002, OverrunItem()));
    channel_.Reply(packet.id, kRemoteElement, RecordReply(1003, Item(1, Text("c"))));
    channel_.Reply(packet.id, kRemoteElement, RecordReply(0, TBytes{}));
    channel_.Reply(packet.id, kRemoteOk);
  });
  // No record is returned from a batch with a malformed element, even though record 1001 before it
  // was well formed.
  EXPECT_EQ(holder_.NextRecord(set, 0), 0);
  EXPECT_TRUE(Reported("Invalid data format"));
  // All five replies were read, so nothing is left to be mistaken for another request's reply.
  EXPECT_EQ(channel_.Pending(), 0u);
  const std::vector<uint32_t> pending = holder_.PendingFrees();
  // Each handle in the batch, good or malformed, is queued for freeing exactly once.
  for (uint32_t handle : {1001u, 1002u, 1003u}) EXPECT_EQ(Occurrences(pending, handle), 1u);

  // The connection stayed in step: the next request gets its own reply.
  Serve(kReqGetRecordCount, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), 500);
    Answer(packet, [](TltldStream& s) { WriteIntParam(s, 5); });
  });
  EXPECT_EQ(holder_.GetRecordCount(set), 5);
  holder_.FreeHandle(set);
}

// Each lookup returns a new server handle from 2000 upward, so the handles given back can be
// checked as one range.
TEST_F(RemoteHolderTest, FreedProxiesReachTheServerInGroupsAboveFifty) {
  const QHandle set = Open(kDomains, 500);
  uint32_t next_handle = 2000;
  Serve(kReqGetRecordHandle, [&](const TSentPacket& packet, TParamCursor&) {
    channel_.Reply(packet.id, kRemoteOk,
                   RecordReply(static_cast<int32_t>(next_handle++), Item(1, Text("x"))));
  });
  const TBytes key = Block(Text("key"));
  const auto fetch = [&](size_t count) {
    std::vector<QHandle> records;
    for (size_t i = 0; i < count; ++i) records.push_back(holder_.GetRecordHandle(set, key.data()));
    return records;
  };

  std::vector<QHandle> records = fetch(51);
  // Fifty frees stay queued locally: no free request is sent at 50.
  for (size_t i = 0; i < 50; ++i) holder_.FreeHandle(records[i]);
  EXPECT_TRUE(channel_.SentWith(kReqFreeHandles).empty());
  // The 51st free crosses the threshold. All 51 go out in one request, which is abandoned (no
  // reply is waited for), and the queue empties.
  holder_.FreeHandle(records[50]);
  std::vector<TSentPacket> frees = channel_.SentWith(kReqFreeHandles);
  ASSERT_EQ(frees.size(), 1u);
  EXPECT_TRUE(frees[0].abandoned);
  TParamCursor params(frees[0].payload);
  EXPECT_EQ(params.Int(), kRemoteId);
  EXPECT_EQ(Words(params.Blob().value()), Range(2000, 51));
  EXPECT_TRUE(params.AtEnd());
  EXPECT_TRUE(holder_.PendingFrees().empty());

  // These 50 stay under the threshold, so only the Finalize below sends them.
  records = fetch(50);
  for (QHandle record : records) holder_.FreeHandle(record);
  EXPECT_EQ(channel_.SentWith(kReqFreeHandles).size(), 1u);
  // Finalize sends the 50 queued handles 2051..2100 as a second request; the test expects it to
  // return -1.
  EXPECT_EQ(holder_.Finalize(), -1);
  frees = channel_.SentWith(kReqFreeHandles);
  ASSERT_EQ(frees.size(), 2u);
  TParamCursor second(frees[1].payload);
  second.Int();
  EXPECT_EQ(Words(second.Blob().value()), Range(2051, 50));
  // With nothing queued, a second Finalize sends no request.
  holder_.Finalize();
  EXPECT_EQ(channel_.SentWith(kReqFreeHandles).size(), 2u);

  // The replies to the frees are discarded; a waited request still gets its own.
  Serve(kReqGetRecordCount, [&](const TSentPacket& packet, TParamCursor&) {
    Answer(packet, [](TltldStream& s) { WriteIntParam(s, 3); });
  });
  // The replies to the abandoned frees are still on the channel; the count request must skip them
  // and read its own.
  EXPECT_EQ(holder_.GetRecordCount(set), 3);
  holder_.FreeHandle(set);
}

// Record 900 in users set 500 has a 1 MiB large field under tag 21. The handlers keep a
// server-side position in position_ and serve reads from stored_ and writes into written_.
// Counters and the short_ indexes let tests cut one chosen read or write short by a byte.
class RemoteLargeFieldTest : public RemoteHolderTest {
 protected:
  static constexpr int32_t kSize = 1 << 20;

  void SetUp() override {
    stored_.resize(kSize);
    // i * 7 + i / 251, truncated to a byte, does not repeat at any piece size, so a piece read
    // from the wrong offset shows up in the comparison.
    for (size_t i = 0; i < stored_.size(); ++i) stored_[i] = static_cast<uint8_t>(i * 7 + i / 251);
    set_ = Open(kUsers, 500);
    record_ = Fetch(set_, 900, Join({Item(1, Text("bob")), Item(21, Stub(kSize))}));
    Serve(kReqSetFieldPosition, [&](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 900);
      EXPECT_EQ(params.Int(), 21);
      position_ = static_cast<size_t>(params.Int());
      placed_.push_back(position_);
      Answer(packet, [](TltldStream&) {});
    });
    Serve(kReqReadFieldData, [&](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 900);
      EXPECT_EQ(params.Int(), 21);
      auto count = static_cast<size_t>(params.Int());
      ++reads_;
      // Only the read whose 1-based index equals short_read_ is one byte short; 0 disables this.
      if (reads_ == short_read_) --count;
      // Clamped so a read near the end of the field returns only the bytes that remain.
      count = std::min(count, stored_.size() - position_);
      const TBytes reply = testing::BuildPayload([&](TltldStream& s) {
        WriteIntParam(s, static_cast<int32_t>(count));
        WriteBlobParam(s, stored_.data() + position_, static_cast<uint32_t>(count));
      });
      // Checks that the reply with its blob still fits a single packet payload.
      EXPECT_LE(reply.size(), kMaxPacketPayload);
      if (moves_) position_ += count;
      channel_.Reply(packet.id, kRemoteOk, reply);
    });
    // A rewrite starts at the beginning (the request is abandoned: the channel answers it).
    Serve(kReqBeginFieldUpdate, [&](const TSentPacket&, TParamCursor&) { position_ = 0; });
    Serve(kReqWriteFieldData, [&](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 900);
      EXPECT_EQ(params.Int(), 21);
      TBytes piece = params.Blob().value();
      ++writes_;
      // The write numbered short_write_ loses its last byte, and the reply reports the shortened
      // length.
      if (writes_ == short_write_) piece.pop_back();
      if (moves_) {
        written_.insert(written_.end(), piece.begin(), piece.end());
      } else {
        // A server that does not move on writes at the last position it was given, growing
        // written_ if needed.
        written_.resize(std::max(written_.size(), position_ + piece.size()));
        std::copy(piece.begin(), piece.end(), written_.begin() + static_cast<long>(position_));
      }
      Answer(packet, [&](TltldStream& s) { WriteIntParam(s, static_cast<int32_t>(piece.size())); });
    });
  }

  void TearDown() override {
    holder_.FreeHandle(record_);
    holder_.FreeHandle(set_);
    RemoteHolderTest::TearDown();
  }

  // Ceiling division: with a piece size of 4, a size of 10 needs 3 pieces. The cast to uint32_t
  // keeps the sum unsigned.
  static int Pieces(int32_t size) {
    return static_cast<int>((static_cast<uint32_t>(size) + kFieldPieceSize - 1) / kFieldPieceSize);
  }

  TBytes stored_;
  TBytes written_;
  size_t position_ = 0;
  // Whether reads and writes move the position on; a server that does not reads and writes
  // wherever the position was last put.
  bool moves_ = true;
  // The positions the console put, in order.
  std::vector<size_t> placed_;
  int reads_ = 0;
  int writes_ = 0;
  int short_read_ = 0;
  int short_write_ = 0;
  QHandle set_ = 0;
  QHandle record_ = 0;
};

// Reading and writing the whole field each take exactly Pieces(kSize) requests, every one within a
// packet.
TEST_F(RemoteLargeFieldTest, AMebibyteFieldIsReadAndWrittenWholeInPiecesThatFitAPacket) {
  ASSERT_EQ(holder_.GetFieldLength(record_, 21), kSize);
  holder_.SetFieldPosition(record_, 21, 0);
  TBytes read(kSize);
  EXPECT_EQ(holder_.ReadFieldData(record_, 21, kSize, read.data()), kSize);
  EXPECT_TRUE(read == stored_);
  EXPECT_EQ(reads_, Pieces(kSize));

  EXPECT_EQ(holder_.WriteFieldData(record_, 21, kSize, stored_.data()), kSize);
  EXPECT_TRUE(written_ == stored_);
  EXPECT_EQ(writes_, Pieces(kSize));
  // Every request went out within the payload limit (the channel counts any that did not).
  EXPECT_EQ(channel_.misuse, 0);
}

// Whatever the server does with its position, the holder places it explicitly at the start and
// then at each piece boundary. From a start of 1000 the places are 1000, 1000 + piece, and so on.
TEST_F(RemoteLargeFieldTest, EveryPieceAfterTheFirstIsPlacedWhereItBelongs) {
  struct Case {
    const char* name;
    bool moves;    // the server moves its position on by itself
    size_t start;  // where the console puts the position before reading
  };
  const Case cases[] = {
      {"server moves on, read from the start", true, 0},
      {"server stays, read from the start", false, 0},
      {"server stays, read from within", false, 1000},
      {"server moves on, read from within", true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    moves_ = c.moves;
    placed_.clear();
    // Reads from c.start to the end of the field so the final piece may be shorter than a full
    // one.
    const auto size = static_cast<int32_t>(stored_.size() - c.start);
    holder_.SetFieldPosition(record_, 21, static_cast<int32_t>(c.start));
    TBytes read(static_cast<size_t>(size));
    ASSERT_EQ(holder_.ReadFieldData(record_, 21, size, read.data()), size);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), stored_.begin() + static_cast<long>(c.start)));
    std::vector<size_t> expected;
    for (size_t at = c.start; at < stored_.size(); at += kFieldPieceSize) expected.push_back(at);
    EXPECT_EQ(placed_, expected);

    // A write starts at the beginning of the field.
    placed_.clear();
    written_.clear();
    // BeginFieldUpdate resets the position to 0 on the server side, so the first write piece needs
    // no placing. That is why the expected places below begin at kFieldPieceSize.
    holder_.BeginFieldUpdate(record_, 21);
    ASSERT_EQ(holder_.WriteFieldData(record_, 21, kSize, stored_.data()), kSize);
    holder_.EndFieldUpdate(record_, 21);
    EXPECT_TRUE(written_ == stored_);
    expected.clear();
    for (size_t at = kFieldPieceSize; at < stored_.size(); at += kFieldPieceSize)
      expected.push_back(at);
    EXPECT_EQ(placed_, expected);
  }
}

// The third read comes back one byte short. The whole read then returns 0, leaves the buffer
// untouched and sends no fourth read.
TEST_F(RemoteLargeFieldTest, AFieldThatDoesNotArriveWholeReadsAsNothing) {
  short_read_ = 3;
  TBytes read(kSize, 0xEE);
  EXPECT_EQ(holder_.ReadFieldData(record_, 21, kSize, read.data()), 0);
  EXPECT_EQ(std::count(read.begin(), read.end(), 0xEE), kSize);
  EXPECT_EQ(reads_, 3);

  // One piece of another size than asked is refused too.
  reads_ = 0;
  short_read_ = 1;
  // Reset so this small read is served from the start of stored_.
  position_ = 0;
  TBytes small(16, 0xEE);
  EXPECT_EQ(holder_.ReadFieldData(record_, 21, 16, small.data()), 0);
  EXPECT_EQ(small, TBytes(16, 0xEE));
}

// The second write is taken one byte short. Writing stops there, and the result counts the first
// piece plus the shortened second.
TEST_F(RemoteLargeFieldTest, AWriteTakenShortStopsAndSaysHowMuchWasTaken) {
  short_write_ = 2;
  const int32_t taken = holder_.WriteFieldData(record_, 21, kSize, stored_.data());
  EXPECT_EQ(taken, static_cast<int32_t>(2 * kFieldPieceSize - 1));
  EXPECT_EQ(writes_, 2);
  EXPECT_EQ(static_cast<int32_t>(written_.size()), taken);
}

TEST_F(RemoteHolderTest, InsertAndUpdateFailuresAreNeverReportedAsSuccess) {
  // kAnswer replies with the case's code and payload, kNoReply never replies, kOtherId replies
  // under another id, and kSendFails makes the channel refuse to send.
  enum Way { kAnswer, kNoReply, kOtherId, kSendFails };
  struct Case {
    const char* what;
    int32_t code;
    Way way;
    int32_t reply_code;
    TBytes payload;
    // `expected` is the method's result: 0 for success, the driver's own code when the reply
    // carries one (5, 3), otherwise -1.
    int32_t expected;
    bool malformed;
  };
  const auto ints = [](std::initializer_list<int32_t> values) {
    return testing::BuildPayload([&](TltldStream& s) {
      for (int32_t v : values) WriteIntParam(s, v);
    });
  };
  // A successful insert reply: result 0 followed by the new record as handle 77 with its items.
  const TBytes insert_ok = Join({ints({0}), RecordReply(77, Item(1, Text("new")))});
  const Case cases[] = {
      {"insert taken", kReqInsertRecord, kAnswer, kRemoteOk, insert_ok, 0, false},
      {"insert refused", kReqInsertRecord, kAnswer, kRemoteFailed, {}, -1, false},
      {"insert: the driver's failure", kReqInsertRecord, kAnswer, kRemoteOk, ints({5, 0}), 5,
       false},
      {"insert taken without a record", kReqInsertRecord, kAnswer, kRemoteOk, ints({0, 0}), -1,
       false},
      {"insert taken without a handle field", kReqInsertRecord, kAnswer, kRemoteOk, ints({0}), -1,
       true},
      {"insert taken with a malformed record", kReqInsertRecord, kAnswer, kRemoteOk,
       Join({ints({0}), RecordReply(77, OverrunItem())}), -1, true},
      {"insert: empty reply", kReqInsertRecord, kAnswer, kRemoteOk, {}, -1, true},
      {"insert: reply to another request", kReqInsertRecord, kOtherId, kRemoteOk, insert_ok, -1,
       false},
      {"insert: no reply", kReqInsertRecord, kNoReply, 0, {}, -1, false},
      {"insert: not sent", kReqInsertRecord, kSendFails, 0, {}, -1, false},
      {"update taken", kReqUpdateRecord, kAnswer, kRemoteOk, ints({0}), 0, false},
      {"update: the driver's failure", kReqUpdateRecord, kAnswer, kRemoteOk, ints({3}), 3, false},
      {"update refused", kReqUpdateRecord, kAnswer, kRemoteFailed, {}, -1, false},
      {"update: empty reply", kReqUpdateRecord, kAnswer, kRemoteOk, {}, -1, true},
      {"update: reply to another request", kReqUpdateRecord, kOtherId, kRemoteOk, ints({0}), -1,
       false},
      {"update: no reply", kReqUpdateRecord, kNoReply, 0, {}, -1, false},
      {"update: not sent", kReqUpdateRecord, kSendFails, 0, {}, -1, false},
  };
  const TBytes block = Block(Item(1, Text("new")));
  const TBytes key = Block(Text("old"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QHandle set = Open(kDomains, 500);
    testing::HookCapture::Errors().clear();
    // Makes the send of this case's request code fail, only for kSendFails.
    channel_.refuse_code = c.way == kSendFails ? c.code : 0;
    Serve(c.code, [&](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 500);
      // The record block goes out without its 4-byte prefix.
      EXPECT_EQ(params.Blob(), TBytes(block.begin() + 4, block.end()));
      if (c.code == kReqUpdateRecord) {
        EXPECT_EQ(params.Blob(), Text("old"));
      }
      if (c.way == kAnswer) channel_.Reply(packet.id, c.reply_code, c.payload);
      if (c.way == kOtherId) channel_.Reply(packet.id + 100, c.reply_code, c.payload);
    });
    // Starts non-zero so the test can see that a failed insert leaves it 0, and a success leaves a
    // usable record.
    QHandle record = 123;
    const int32_t result = c.code == kReqInsertRecord
                               ? holder_.InsertRecord(set, block.data(), &record)
                               : holder_.UpdateRecord(set, block.data(), key.data());
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(Reported("Invalid data format"), c.malformed);
    EXPECT_EQ(Reported("Packet IDs mismatch"), c.way == kOtherId);
    if (c.code == kReqInsertRecord) {
      EXPECT_EQ(record != 0, result == 0);
      if (record != 0) {
        EXPECT_EQ(CountedToStr(holder_.GetField(record, 1)), "new");
      }
      holder_.FreeHandle(record);
    }
    // Removes the handler so the next case's Serve starts fresh, and the send refusal is cleared
    // for the same reason.
    Unserve(c.code);
    channel_.refuse_code = 0;
    holder_.FreeHandle(set);
  }
}

TEST_F(RemoteHolderTest, ARequestTooLargeForOnePacketIsNotSent) {
  const QHandle set = Open(kDomains, 500);
  // The item alone is kMaxPacketPayload bytes, so the request with its header cannot fit one
  // packet.
  const TBytes block = Block(Item(1, TBytes(kMaxPacketPayload, 'x')));
  QHandle record = 0;
  EXPECT_EQ(holder_.InsertRecord(set, block.data(), &record), -1);
  EXPECT_EQ(record, 0);
  EXPECT_TRUE(channel_.SentWith(kReqInsertRecord).empty());
  EXPECT_TRUE(Reported("Data sending error"));
  holder_.FreeHandle(set);
}

// A parent chain names the domain record, and requests that take a chain send the parent's server
// handle 900 as a blob of 32-bit words.
TEST_F(RemoteHolderTest, ChildSetsAndKeysNameTheirParentsByServerHandle) {
  const QHandle domains = Open(kDomains, 500);
  const QHandle domain = Fetch(domains, 900, Item(1, Text("example.com")));
  EXPECT_EQ(CountedToStr(holder_.FieldReader()(domain, 1)), "example.com");
  const TParentEntry entry{holder_.FieldReader(), domain};
  const TParentChain chain{1, &entry};

  Serve(kReqGetDataSetHandle, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), kUsers);
    EXPECT_EQ(params.Blob(), Text("DOMAIN-1"));
    // The chain blob follows the params blob; `params` here is the request cursor, not the counted
    // string declared below.
    EXPECT_EQ(Words(params.Blob().value()), std::vector<uint32_t>{900});
    EXPECT_TRUE(params.AtEnd());
    Answer(packet, [](TltldStream& s) {
      WriteIntParam(s, 501);
      WriteBlobParam(s, nullptr, 0);
    });
  });
  const std::vector<uint8_t> params = StrToCounted("DOMAIN-1");
  const QHandle users = holder_.GetDataSetHandle(kUsers, params.data(), &chain);
  ASSERT_NE(users, 0);
  EXPECT_EQ(holder_.GetDataSetType(users), kUsers);
  // Set 501 came back with an empty blob, so it has no UID. Set 500 got "UID" when it was opened.
  EXPECT_EQ(holder_.GetDataSetUID(users), nullptr);
  EXPECT_EQ(CountedToStr(holder_.GetDataSetUID(domains)), "UID");

  Serve(kReqGetNewKey, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), kUsers);
    EXPECT_EQ(Words(params.Blob().value()), std::vector<uint32_t>{900});
    Answer(packet, [](TltldStream& s) { WriteBlobParam(s, "K1", 2); });
  });
  EXPECT_EQ(CountedToStr(holder_.GetNewKey(kUsers, &chain)), "K1");
  Serve(kReqGetExistKey, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), kUsers);
    EXPECT_EQ(Words(params.Blob().value()), std::vector<uint32_t>{900});
    // An empty chain is a blob of no bytes, not nothing.
    EXPECT_EQ(params.Blob(), TBytes{});
    Answer(packet, [](TltldStream& s) { WriteBlobParam(s, nullptr, 0); });
  });
  // A null key is sent as an empty blob, and an empty reply blob gives a null key.
  EXPECT_EQ(holder_.GetExistKey(kUsers, &chain, nullptr), nullptr);

  // A parent that is no remote record gives nothing, without a request.
  const TParentEntry stranger{holder_.FieldReader(), 12345};
  const TParentChain bad_chain{1, &stranger};
  const size_t sent = channel_.sent.size();
  EXPECT_EQ(holder_.GetDataSetHandle(kUsers, params.data(), &bad_chain), 0);
  EXPECT_EQ(channel_.sent.size(), sent);

  for (QHandle handle : {users, domain, domains}) holder_.FreeHandle(handle);
}

TEST_F(RemoteHolderTest, LockBoundariesWaitOnlyForAStampAndTheStampRequestNeverTravels) {
  const QHandle set = Open(kDomains, 500);
  for (int32_t code : {kReqOnBeginRead, kReqOnEndRead, kReqOnBeginWrite, kReqOnEndWrite}) {
    // Each handler answers only requests that are waited for, replying with the request's own code
    // as the stamp.
    Serve(code, [this, code](const TSentPacket& packet, TParamCursor& params) {
      EXPECT_EQ(params.Int(), 500);
      if (!packet.abandoned) Answer(packet, [&](TltldStream& s) { WriteParams(s, int64_t{code}); });
    });
  }
  struct Case {
    void (TProxyDrvHolder::*call)(QHandle, int64_t*);
    int32_t code;
    bool stamp;
  };
  // Only the two cases given a stamp pointer wait for a reply; the others send an abandoned
  // request and leave the stamp at -1.
  const Case cases[] = {
      {&TProxyDrvHolder::OnBeginRead, kReqOnBeginRead, true},
      {&TProxyDrvHolder::OnEndRead, kReqOnEndRead, false},
      {&TProxyDrvHolder::OnBeginWrite, kReqOnBeginWrite, false},
      {&TProxyDrvHolder::OnEndWrite, kReqOnEndWrite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int64_t stamp = -1;
    (holder_.*c.call)(set, c.stamp ? &stamp : nullptr);
    ASSERT_FALSE(channel_.sent.empty());
    EXPECT_EQ(channel_.sent.back().code, c.code);
    EXPECT_EQ(channel_.sent.back().abandoned, !c.stamp);
    EXPECT_EQ(stamp, c.stamp ? c.code : -1);
  }

  const size_t sent = channel_.sent.size();
  int64_t stamp = 99;
  // The stamp query is answered locally with 0 and sends nothing.
  EXPECT_EQ(holder_.DoSpecial(set, kSpecialGetStamp, reinterpret_cast<intptr_t>(&stamp)), 0);
  EXPECT_EQ(stamp, 0);
  EXPECT_EQ(channel_.sent.size(), sent);

  Serve(kReqDoSpecial, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), 500);
    EXPECT_EQ(params.Int(), kSpecialIsCorrupted);
    EXPECT_EQ(params.Int(), 0);
    Answer(packet, [](TltldStream& s) { WriteIntParam(s, 1); });
  });
  // Other special calls go to the server with the set, the code and the argument, and return the
  // server's integer.
  EXPECT_EQ(holder_.DoSpecial(set, kSpecialIsCorrupted, 0), 1);
  holder_.FreeHandle(set);
}

// Finding a record by value is two requests: the search returns a server handle, then that record
// is fetched by handle.
TEST_F(RemoteHolderTest, NextRecordByValueFetchesTheFoundRecordByItsHandle) {
  const QHandle set = Open(kDomains, 500);
  const TBytes item = Item(1, Text("x"));
  uint32_t found = 901;
  uint32_t after = 99;
  Serve(kReqNextRecordByValue, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), 500);
    after = static_cast<uint32_t>(params.Int());
    EXPECT_EQ(params.Blob(), item);
    EXPECT_EQ(params.Int(), -1);
    Answer(packet, [&](TltldStream& s) { WriteIntParam(s, static_cast<int32_t>(found)); });
  });
  TBytes record_items = Item(1, Text("found"));
  Serve(kReqGetRecordByHandle, [&](const TSentPacket& packet, TParamCursor& params) {
    EXPECT_EQ(params.Int(), static_cast<int32_t>(found));
    Answer(packet, [&](TltldStream& s) {
      if (record_items.empty()) {
        WriteBlobParam(s, nullptr, 0);
      } else {
        WriteBlobParam(s, record_items.data(), static_cast<uint32_t>(record_items.size()));
      }
    });
  });

  // Starting from 0 sends 0 as the record to search after; the found handle 901 is then fetched.
  const QHandle record = holder_.NextRecordByValue(set, 0, -1, item.data());
  EXPECT_EQ(after, 0u);
  EXPECT_EQ(CountedToStr(holder_.GetField(record, 1)), "found");

  found = 0;
  // A found handle of 0 means no match: 0 is returned without a fetch, and the current record's
  // handle 901 is sent as the starting point.
  EXPECT_EQ(holder_.NextRecordByValue(set, record, -1, item.data()), 0);
  EXPECT_EQ(after, 901u);
  EXPECT_EQ(channel_.SentWith(kReqGetRecordByHandle).size(), 1u);

  // The record went away before it was fetched: its handle goes back to the server.
  found = 902;
  record_items.clear();
  // Handle 902 is found but comes back with no items. No record is made, and the handle is queued
  // to go back to the server.
  EXPECT_EQ(holder_.NextRecordByValue(set, record, -1, item.data()), 0);
  EXPECT_EQ(Occurrences(holder_.PendingFrees(), 902), 1u);
  holder_.FreeHandle(record);
  holder_.FreeHandle(set);
}

}  // namespace
}  // namespace quillon
