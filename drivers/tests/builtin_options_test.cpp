/*
 * Tests the option sets over Server.ini: the sections set and, for each section record, a key set
 * opened through OpenKeys. Reads and writes work on a store loaded at OnBeginRead or OnBeginWrite.
 * A write brings only its own changes into the file as the file stands at OnEndWrite, so
 * overlapping writers keep each other's changes. Further tests cover refused inputs that could
 * break the file's lines, case-insensitive names, the layout of a record block, and sets built
 * over a store of their own that never touch the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drivers/tests/builtin_test_support.h"
#include "foundation/tld_stream.h"
#include "platform/ini_file.h"

#include "opt_sets.h"

namespace quillon::testing {
namespace {

class OptionSetsTest : public BuiltinDriverTest {
 protected:
  void SetUp() override { sections_ = Open(kOptionSections); }
  void TearDown() override { ops_.FreeHandle(sections_); }

  std::string IniPath() const { return Path("Server.ini"); }

  // Runs body inside a write operation on the sections.
  template <typename Body>
  void Write(Body body) {
    ops_.OnBeginWrite(sections_);
    body();
    ops_.OnEndWrite(sections_);
  }
  // Inserts (or finds) the section and runs body with its key set.
  template <typename Body>
  void WithKeys(const std::string& section, Body body) {
    WithKeysOf(sections_, section, body);
  }
  template <typename Body>
  void WithKeysOf(QHandle sections, const std::string& section, Body body) {
    // Inserting a section that already exists yields its record, so this also opens the keys of an
    // existing section.
    QHandle record = 0;
    ASSERT_EQ(Insert(sections, Block({{1, section}}), &record), 0);
    const QHandle keys = OpenKeys(record);
    ASSERT_NE(keys, 0);
    body(keys);
    // Frees the key set before the record it was opened from.
    ops_.FreeHandle(keys);
    ops_.FreeHandle(record);
  }
  // The pairs "key=value" of a section as the file on disk holds them.
  std::vector<std::string> KeysOnDisk(const std::string& section) {
    // Reads the file through IniFile directly, not through the sets, so it shows what actually
    // reached the disk.
    platform::IniFile ini;
    ini.Load(IniPath());
    std::vector<std::string> pairs;
    for (const std::string& key : ini.Keys(section))
      pairs.push_back(key + "=" + ini.ReadString(section, key));
    return pairs;
  }

  QHandle sections_ = 0;
};

TEST_F(OptionSetsTest, ChangesReachTheFileOnlyAtTheEndOfTheWrite) {
  WriteFile(IniPath(), "[Common]\r\nLogDir=.\\Logs\\\r\n");
  ops_.OnBeginWrite(sections_);
  WithKeys("SMTP", [&](QHandle keys) {
    EXPECT_EQ(Insert(keys, Block({{1, "Port"}, {2, "25"}})), 0);
  });
  // Still unchanged inside the write: the store holds the new key until OnEndWrite.
  EXPECT_EQ(ReadFile(IniPath()), "[Common]\r\nLogDir=.\\Logs\\\r\n");
  ops_.OnEndWrite(sections_);

  EXPECT_EQ(KeysOnDisk("SMTP"), std::vector<std::string>{"Port=25"});
  EXPECT_EQ(KeysOnDisk("Common"), std::vector<std::string>{"LogDir=.\\Logs\\"});
}

// Two consoles on one folder, or a console beside a running server, write the option file in
// write operations that overlap: the first begins, the second begins, each changes the options,
// the first ends, then the second. Each brings only its own changes to the file as it is at its
// end, so neither loses what the other wrote.
TEST_F(OptionSetsTest, OverlappingWritersKeepEachOthersChanges) {
  using Change = std::function<void(QHandle sections)>;
  const auto write = [&](std::string section, std::string key, std::string value) -> Change {
    // Each change captures its strings by value, since the lambda is stored in cases and outlives
    // the call that made it.
    return [=, this](QHandle sections) {
      WithKeysOf(sections, section, [&](QHandle keys) {
        EXPECT_EQ(Insert(keys, Block({{1, key}, {2, value}})), 0);
      });
    };
  };
  const auto remove = [&](std::string section, std::string key) -> Change {
    return [=, this](QHandle sections) {
      WithKeysOf(sections, section, [&](QHandle keys) { EXPECT_TRUE(Delete(keys, key)); });
    };
  };
  const auto erase = [&](std::string section) -> Change {
    return [=, this](QHandle sections) { EXPECT_TRUE(Delete(sections, section)); };
  };
  const struct {
    const char* what;
    const char* before;
    Change first;
    Change second;
    const char* after;
  } cases[] = {
      {"new keys of one section", "[Common]\r\nA=1\r\n", write("Common", "B", "2"),
       write("Common", "C", "3"), "[Common]\r\nA=1\r\nB=2\r\nC=3\r\n"},
      {"a deleted key and a new one", "[Common]\r\nA=1\r\nB=2\r\n", remove("Common", "A"),
       write("Common", "C", "3"), "[Common]\r\nB=2\r\nC=3\r\n"},
      {"an erased section and a new one", "[Old]\r\nx=1\r\n[Keep]\r\n", erase("Old"),
       write("New", "y", "2"), "[Keep]\r\n\r\n[New]\r\ny=2\r\n"},
      {"one key twice: the later end wins", "", write("S", "K", "first"), write("S", "K", "second"),
       "[S]\r\nK=second\r\n"},
  };
  // A second handle on the sections plays the other writer, with a write operation of its own.
  const QHandle other = Open(kOptionSections);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(IniPath(), c.before);
    ops_.OnBeginWrite(sections_);
    ops_.OnBeginWrite(other);
    c.first(sections_);
    c.second(other);
    // sections_ ends first, so in the last case other's later end leaves K set to second.
    ops_.OnEndWrite(sections_);
    ops_.OnEndWrite(other);
    EXPECT_EQ(ReadFile(IniPath()), c.after);
  }
  ops_.FreeHandle(other);
}

TEST_F(OptionSetsTest, EachReadSeesTheFileAsOnDisk) {
  WriteFile(IniPath(), "[A]\r\nk=1\r\n");
  ops_.OnBeginRead(sections_);
  EXPECT_EQ(Walk(sections_), std::vector<std::string>{"A"});
  // Another writer changes the file during the operation: the operation keeps its own view.
  WriteFile(IniPath(), "[B]\r\n[C]\r\n");
  // Still 1, the count of the view loaded at OnBeginRead, not the 2 sections now on disk.
  EXPECT_EQ(ops_.GetRecordCount(sections_), 1);
  ops_.OnEndRead(sections_);

  ops_.OnBeginRead(sections_);
  EXPECT_EQ(Walk(sections_), (std::vector<std::string>{"B", "C"}));
  ops_.OnEndRead(sections_);
  // Outside an operation there is no store to read.
  EXPECT_EQ(ops_.GetRecordCount(sections_), 0);
  EXPECT_EQ(ops_.NextRecord(sections_, 0), 0);
}

TEST_F(OptionSetsTest, KeyWrittenTwiceKeepsOneKeyWithTheLastValue) {
  Write([&] {
    WithKeys("POP3", [&](QHandle keys) {
      EXPECT_EQ(Insert(keys, Block({{1, "Timeout"}, {2, "10"}})), 0);
      QHandle record = 0;
      // Keys match without case, so this updates Timeout instead of adding a key: the count stays
      // 1 and the first spelling is kept.
      EXPECT_EQ(Insert(keys, Block({{1, "TIMEOUT"}, {2, "20"}}), &record), 0);
      EXPECT_EQ(Text(record, 2), "20");
      ops_.FreeHandle(record);
      EXPECT_EQ(ops_.GetRecordCount(keys), 1);
      const QHandle found = Find(keys, "timeout");
      EXPECT_EQ(Text(found, 1), "Timeout");
      EXPECT_EQ(Text(found, 2), "20");
      ops_.FreeHandle(found);
    });
  });
  EXPECT_EQ(KeysOnDisk("POP3"), std::vector<std::string>{"Timeout=20"});
}

// Inserts that must be refused leave the store and the file as they were.
TEST_F(OptionSetsTest, RefusedKeyInsertsChangeNothing) {
  WriteFile(IniPath(), "[Common]\r\nA=1\r\n");
  const std::string before = ReadFile(IniPath());
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"no tag 1", Block({{2, "value"}})},
      {"line break in the value", Block({{1, "B"}, {2, "x\r\n[Injected]\r\nC=1"}})},
      {"line break in the key", Block({{1, "B\nC"}, {2, "1"}})},
      {"empty key", Block({{1, ""}, {2, "1"}})},
      {"key with =", Block({{1, "B=C"}, {2, "1"}})},
  };
  Write([&] {
    WithKeys("Common", [&](QHandle keys) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at 99 to show that a refused insert clears the out handle.
        QHandle record = 99;
        EXPECT_EQ(ops_.InsertRecord(keys, c.block.data(), &record), -1);
        EXPECT_EQ(record, 0);
        EXPECT_EQ(ops_.GetRecordCount(keys), 1);
      }
    });
    // A section name with a line break could forge keys of its own.
    EXPECT_EQ(Insert(sections_, Block({{1, "X]\r\nEvil=1\r\n[Y"}})), -1);
    EXPECT_EQ(Insert(sections_, Block({{2, "no name"}})), -1);
  });
  EXPECT_EQ(ReadFile(IniPath()), before);
}

TEST_F(OptionSetsTest, DeletingASectionRemovesItsKeys) {
  WriteFile(IniPath(), "[Keep]\r\nx=1\r\n[Drop]\r\na=1\r\nb=2\r\n");
  Write([&] {
    // The section name matches without case, and the section's keys go with it.
    EXPECT_TRUE(Delete(sections_, "DROP"));
    EXPECT_EQ(Find(sections_, "Drop"), 0);
    EXPECT_EQ(ops_.GetRecordCount(sections_), 1);
  });
  EXPECT_EQ(ReadFile(IniPath()), "[Keep]\r\nx=1\r\n");

  Write([&] {
    WithKeys("Keep", [&](QHandle keys) {
      EXPECT_TRUE(Delete(keys, "X"));
      EXPECT_EQ(ops_.GetRecordCount(keys), 0);
    });
  });
  // Deleting the last key leaves the section header on disk.
  EXPECT_EQ(ReadFile(IniPath()), "[Keep]\r\n");
}

TEST_F(OptionSetsTest, InsertingAnExistingSectionKeepsItsKeys) {
  WriteFile(IniPath(), "[S]\r\n(Default)=kept\r\n");
  // s names the existing section S, so the insert keeps its key rather than clearing it.
  Write([&] { EXPECT_EQ(Insert(sections_, Block({{1, "s"}})), 0); });
  EXPECT_EQ(KeysOnDisk("S"), std::vector<std::string>{"(Default)=kept"});
}

TEST_F(OptionSetsTest, NewSectionIsEmptyAndLastsOnDisk) {
  Write([&] {
    QHandle record = 0;
    ASSERT_EQ(Insert(sections_, Block({{1, "Fresh"}}), &record), 0);
    EXPECT_EQ(Text(record, 1), "Fresh");
    const QHandle keys = OpenKeys(record);
    EXPECT_EQ(ops_.GetRecordCount(keys), 0);
    ops_.FreeHandle(keys);
    ops_.FreeHandle(record);
  });
  ops_.OnBeginRead(sections_);
  EXPECT_EQ(Walk(sections_), std::vector<std::string>{"Fresh"});
  ops_.OnEndRead(sections_);
}

// A change outside a write operation would be dropped with the store, so it is refused.
TEST_F(OptionSetsTest, ChangesOutsideAWriteOperationAreRefused) {
  // Inserts and deletes fail both outside any operation and inside a read, and the file is never
  // created.
  EXPECT_EQ(Insert(sections_, Block({{1, "A"}})), -1);
  ops_.OnBeginRead(sections_);
  EXPECT_EQ(Insert(sections_, Block({{1, "A"}})), -1);
  EXPECT_FALSE(Delete(sections_, "A"));
  ops_.OnEndRead(sections_);
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(OptionSetsTest, WalkContinuesAfterTheRecordsName) {
  WriteFile(IniPath(), "[A]\r\n[B]\r\n[C]\r\n");
  Write([&] {
    const QHandle b = Find(sections_, "b");
    // Deleting A moves B to another place; the walk still continues after B.
    EXPECT_TRUE(Delete(sections_, "A"));
    // The walk goes from b's name, B, to the next name, not from an index that deleting A has
    // shifted.
    const QHandle next = ops_.NextRecord(sections_, b);
    EXPECT_EQ(Text(next, 1), "C");
    EXPECT_EQ(ops_.NextRecord(sections_, next), 0);
    ops_.FreeHandle(next);
    // A record whose section has gone has no place to continue from.
    EXPECT_TRUE(Delete(sections_, "B"));
    EXPECT_EQ(ops_.NextRecord(sections_, b), 0);
    ops_.FreeHandle(b);
  });
}

TEST_F(OptionSetsTest, IdentifiersAreUpperCased) {
  EXPECT_EQ(CountedToStr(ops_.GetDataSetUID(sections_)), "$INTERNAL$\\OPTIONS");
  EXPECT_EQ(ops_.GetDataSetType(sections_), kOptionSections);
  Write([&] {
    WithKeys("Smtp", [&](QHandle keys) {
      // A key set's identifier adds the section name, upper-cased from Smtp.
      EXPECT_EQ(CountedToStr(ops_.GetDataSetUID(keys)), "$INTERNAL$\\OPTIONS\\SMTP");
      EXPECT_EQ(ops_.GetDataSetType(keys), kOptionKeys);
    });
  });
}

TEST_F(OptionSetsTest, KeyRecordBlockHoldsNameThenValue) {
  WriteFile(IniPath(), "[S]\r\nKey=Val\r\n");
  ops_.OnBeginRead(sections_);
  const QHandle section = Find(sections_, "S");
  const QHandle keys = OpenKeys(section);
  const QHandle key = Find(keys, "key");
  // The read ends before the record is examined, and the key record's block stays readable
  // afterwards.
  ops_.OnEndRead(sections_);

  TltldStream expected;
  // The block starts with its total length, 22, followed by the name and value items in tag order.
  expected.WriteInt32(int32_t{22});
  expected.WriteStrItem(1, "Key");
  expected.WriteStrItem(2, "Val");
  const uint8_t* block = ops_.GetRecord(key);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(block, block + expected.Size()),
            std::vector<uint8_t>(expected.Memory(), expected.Memory() + expected.Size()));
  EXPECT_EQ(ops_.GetRecordLength(key), 22);
  // The value Val starts 19 bytes in, and its 3 bytes end the 22-byte block.
  EXPECT_EQ(ops_.GetField(key, 2), block + 4 + 11 + 4);
  EXPECT_EQ(ops_.GetFieldLength(key, 2), 3);
  EXPECT_EQ(ops_.GetField(key, 3), nullptr);
  // Only large fields have a position, so an ordinary field gives -1.
  EXPECT_EQ(ops_.GetFieldPosition(key, 2), -1);
  for (QHandle h : {key, keys, section}) ops_.FreeHandle(h);
}

// The remote option mirror's sets work on a store of their own and never reach a file.
TEST_F(OptionSetsTest, SetsOverAGivenStoreNeverTouchTheFile) {
  // The sets use this TOptMemIniFile instead of a store loaded from Server.ini.
  auto* store = new TOptMemIniFile();
  store->Access([](platform::IniFile& ini) { ini.WriteString("Common", "A", "1"); });
  auto* sections = new TOptSections(store);
  sections->BeginWrite();
  TCustomBuiltinRecord* section = nullptr;
  ASSERT_EQ(sections->Insert(Block({{1, "Net"}}).data(), &section), 0);
  // A key set built on the inserted section record writes into the same store.
  auto* keys = new TOptKeys(*static_cast<TOptRecord*>(section));
  EXPECT_EQ(keys->Insert(Block({{1, "Port"}, {2, "11111"}}).data(), nullptr), 0);
  sections->EndWrite();
  // Common, written straight into the store, and the new Net make 2 sections.
  EXPECT_EQ(sections->Count(), 2);
  EXPECT_EQ(
      store->Access([](const platform::IniFile& ini) { return ini.ReadString("Net", "Port"); }),
      "11111");
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  // Releases the objects in the reverse order of their creation.
  for (TRefObject* object : std::initializer_list<TRefObject*>{keys, section, sections, store}) {
    Release(object);
  }
}

}  // namespace
}  // namespace quillon::testing
