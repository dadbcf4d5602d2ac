// Large fields (kept apart, shown in blocks as length stubs, read by position, written in
// pieces) and the message record, whose text comes from a file.
#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

std::string Pattern(size_t size) {
  std::string text(size, '\0');
  // The letters step by 7 modulo 26, so neighbouring bytes differ and a misplaced piece shows:
  // byte 0 is 'a', byte 1 'h', byte 4 'c'.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

TEST_F(DriverTest, LargeFieldsAreWrittenInPiecesAndReadByPosition) {
  QHandle users = Open(kUsers, "DOMAIN-1");
  QHandle user = Insert(users, Block().Str(1, "ann").Build());
  std::string script = Pattern(5000);
  // 5000 bytes in pieces of 1024 make five writes, the last one 904 bytes.
  WriteLarge(user, 21, script, 1024);

  // The block shows an 8-byte stub whose first word is the real length.
  const uint8_t* stub = ops().GetField(user, 21);
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(LoadLe32(stub), 8u);
  EXPECT_EQ(LoadLe32(stub + 4), 5000u);

  // A fresh handle found by key shows that the value reached the store and was not just held by
  // the first handle.
  QHandle fresh = Find(users, CountedText("ann"));
  EXPECT_EQ(ops().GetFieldLength(fresh, 21), 5000);
  EXPECT_EQ(LoadLe32(ops().GetField(fresh, 21) + 4), 5000u);
  EXPECT_EQ(ReadLarge(fresh, 21, 333), script);

  // Ten bytes before the end, a 32-byte read returns only 10 and leaves the position at the
  // length, so the next read returns 0.
  ops().SetFieldPosition(fresh, 21, 4990);
  EXPECT_EQ(ops().GetFieldPosition(fresh, 21), 4990);
  char tail[32] = {};
  EXPECT_EQ(ops().ReadFieldData(fresh, 21, sizeof tail, tail), 10);
  EXPECT_EQ(std::string(tail, 10), script.substr(4990));
  EXPECT_EQ(ops().GetFieldPosition(fresh, 21), 5000);
  EXPECT_EQ(ops().ReadFieldData(fresh, 21, sizeof tail, tail), 0);

  // Rewriting replaces the whole value.
  WriteLarge(fresh, 21, "short");
  EXPECT_EQ(ReadLarge(Find(users, CountedText("ann")), 21), "short");
  // Tag 19 was never written.
  EXPECT_EQ(ops().GetFieldLength(user, 19), 0) << "an absent large field has length 0";
}

TEST_F(DriverTest, LargeFieldsGivenInsideABlockAreKeptApart) {
  QHandle pops = Open(kRemotePops);
  std::string ids = Pattern(3000);
  QHandle job = Insert(pops, Block().Int(1, 1).Str(2, "collect").Raw(22, ids).Build());
  // The large field counts only as its 8-byte stub: an 8-byte item header each, plus 4 for the
  // number, 7 for "collect" and 8 for the stub, 43 in all, rather than the 3000 bytes given.
  EXPECT_EQ(ops().GetRecordLength(job), 8 + 4 + 8 + 7 + 8 + 8);
  EXPECT_EQ(ReadLarge(job, 22, 1000), ids);

  std::vector<uint8_t> changes = Block().Raw(22, "abc").Build();
  // The change names only tag 22, so tag 2 keeps "collect". Success is 0 here.
  EXPECT_EQ(ops().UpdateRecord(pops, changes.data(), CountedInt(1).data()), 0);
  QHandle again = Find(pops, CountedInt(1));
  EXPECT_EQ(ReadLarge(again, 22), "abc");
  EXPECT_EQ(Text(again, 2), "collect");
}

TEST_F(DriverTest, FieldUpdatesNeedTheirBeginning) {
  QHandle users = Open(kUsers, "DOMAIN-1");
  QHandle user = Insert(users, Block().Str(1, "ann").Build());
  // Without BeginFieldUpdate the write takes no bytes, and EndFieldUpdate stores nothing.
  EXPECT_EQ(ops().WriteFieldData(user, 21, 3, "abc"), 0);
  ops().EndFieldUpdate(user, 21);
  EXPECT_EQ(ops().GetFieldLength(user, 21), 0);

  ops().BeginFieldUpdate(user, 22);
  EXPECT_EQ(ops().WriteFieldData(user, 22, 3, "abc"), 3);
  // A zero length or a null source writes nothing and returns 0.
  EXPECT_EQ(ops().WriteFieldData(user, 22, 0, "abc"), 0);
  EXPECT_EQ(ops().WriteFieldData(user, 22, 3, nullptr), 0);
  // Freeing the handle drops an unfinished update.
  ops().FreeHandle(user);
  EXPECT_EQ(ops().GetFieldLength(Find(users, CountedText("ann")), 22), 0);

  // An ordinary field written this way lands inside the block.
  QHandle again = Find(users, CountedText("ann"));
  WriteLarge(again, 6, "Ann Example");
  EXPECT_EQ(Text(Find(users, CountedText("ann")), 6), "Ann Example");
  // A field update that would rename onto a taken key is refused.
  Insert(users, Block().Str(1, "bob").Build());
  // "BOB" clashes with the existing "bob", so the update is refused. The log names the key, and
  // the record keeps "ann".
  WriteLarge(again, 1, "BOB");
  EXPECT_TRUE(Logged("EndFieldUpdate of USERS refused: duplicate key 'BOB'"));
  EXPECT_EQ(Text(again, 1), "ann");
}

TEST_F(DriverTest, MessagesTakeTheirTextFromTheNamedFile) {
  QHandle messages = Open(kMessages, "FOLDER-1");
  std::string text = "From: a@x.test\r\nSubject: hi\r\n\r\nbody line\r\n";
  std::string path = folder_ / "incoming.eml";
  quillon::testing::WriteFile(path, text);
  // Tag 2 carries the path of the message file on insert, and tag 5 is the 8-byte message number
  // that Find later uses as the key.
  std::vector<uint8_t> block = Block()
                                   .Str(2, path)
                                   .Int(3, 4096)
                                   .Int(4, 1700000000)
                                   .Int64(5, 0x1234500000001)
                                   .Int64(7, 0)
                                   .Build();
  QHandle message = Insert(messages, block);
  ASSERT_NE(message, 0);
  EXPECT_EQ(Number(message, 3), 4096);
  // Tag 8 gives the whole file, while tag 2 gives the header up to and including the blank line.
  EXPECT_EQ(ReadLarge(message, 8), text);
  EXPECT_EQ(ReadLarge(message, 2), "From: a@x.test\r\nSubject: hi\r\n\r\n")
      << "tag 2 keeps the header";

  // The content can be uploaded again; the header follows it.
  QHandle found = Find(messages, CountedInt64(0x1234500000001));
  ASSERT_NE(found, 0);
  // The header is cut again at the first blank line, here one made of bare line feeds.
  WriteLarge(found, 8, "Subject: new\n\nother body", 5);
  EXPECT_EQ(ReadLarge(found, 8), "Subject: new\n\nother body");
  EXPECT_EQ(ReadLarge(found, 2), "Subject: new\n\n");

  QHandle refused = 0;
  std::vector<uint8_t> missing = Block().Str(2, folder_ / "nowhere.eml").Int64(5, 2).Build();
  // Each refused insert returns nonzero and logs its reason.
  EXPECT_NE(ops().InsertRecord(messages, missing.data(), &refused), 0);
  EXPECT_TRUE(Logged("can't read the message file"));
  std::vector<uint8_t> short_number = Block().Int(5, 2).Build();
  EXPECT_NE(ops().InsertRecord(messages, short_number.data(), &refused), 0);
  EXPECT_TRUE(Logged("the message number (tag 5) is 4 bytes, not 8"));

  // DeleteRecord reports success as nonzero, unlike InsertRecord and UpdateRecord.
  EXPECT_NE(ops().DeleteRecord(messages, CountedInt64(0x1234500000001).data()), 0);
  EXPECT_EQ(ops().GetRecordCount(messages), 0);
}

}  // namespace
}  // namespace quillon::sqldrv::testing
