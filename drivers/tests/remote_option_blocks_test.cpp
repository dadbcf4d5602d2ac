/*
 * Tests the option block functions. Text in the style of an INI file is parsed into sections of
 * key/value pairs and formatted back with CR LF line ends. Two IniFile stores are compared into
 * changed and removed blocks, and those blocks are applied to a store. Changes are split into
 * parts that fit a byte capacity, and both blocks are written to and read from a stream as two
 * texts, each preceded by its length. In the removed block, a section listed without keys means
 * the whole section is erased, and the split tests check that such an entry never appears by
 * accident.
 */
#include "drivers/remote_option_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tld_params.h"

namespace quillon {
namespace {

platform::IniFile Ini(std::string_view text) {
  platform::IniFile ini;
  ini.Parse(text);
  return ini;
}

TEST(OptionBlocks, ParseReadsSectionsKeysAndValuesByteForByte) {
  struct Case {
    const char* what;
    std::string text;
    TOptionBlock expected;
  };
  const Case cases[] = {
      {"CR LF lines",
       "[SMTP]\r\nPort=25\r\nBanner= hi = there \r\n",
       {{"SMTP", {{"Port", "25"}, {"Banner", " hi = there "}}}}},
      {"LF lines, no final line end",
       "[A]\nx=1\n[B]\ny=",
       {{"A", {{"x", "1"}}}, {"B", {{"y", ""}}}}},
      {"a section without keys",
       "[Gone]\r\n[Kept]\r\nk=v\r\n",
       {{"Gone", {}}, {"Kept", {{"k", "v"}}}}},
      {"lines before a section and empty lines",
       "stray=1\r\n\r\n[S]\r\n\r\nk\r\n",
       {{"S", {{"k", ""}}}}},
      {"an unclosed section name", "[Half\r\nk=v\r\n", {{"Half", {{"k", "v"}}}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseOptionBlock(c.text), c.expected) << c.what;
  }
}

TEST(OptionBlocks, FormatEndsEveryLineWithCrLfAndParsesBack) {
  const TOptionBlock block = {{"SMTP", {{"Port", "25"}, {"Old", ""}}}, {"Relay1", {}}};
  const std::string text = FormatOptionBlock(block);
  EXPECT_EQ(text, "[SMTP]\r\nPort=25\r\nOld=\r\n[Relay1]\r\n");
  // The computed size matches the formatted text exactly, as the split relies on to stay within
  // capacity.
  EXPECT_EQ(FormattedSize(block), text.size());
  EXPECT_EQ(ParseOptionBlock(text), block);
}

TEST(OptionBlocks, DiffListsChangedAndNewKeysThenRemovals) {
  const platform::IniFile from =
      Ini("[SMTP]\nMaxSize=1\nPort=25\nOld=x\n[Relay1]\nHost=a\n[Same]\nk=v\n");
  const platform::IniFile to =
      Ini("[smtp]\nMaxSize=2\nport=25\nNew=y\n[Same]\nk=v\n[Added]\nz=0\n");
  const TOptionChanges changes = DiffOptions(from, to);
  const TOptionBlock changed = {{"smtp", {{"MaxSize", "2"}, {"New", "y"}}},
                                {"Added", {{"z", "0"}}}};
  // A removed key carries an empty value, while a section missing entirely from the new store is
  // listed without keys.
  const TOptionBlock removed = {{"SMTP", {{"Old", ""}}}, {"Relay1", {}}};
  EXPECT_EQ(changes.changed, changed);
  EXPECT_EQ(changes.removed, removed);
  EXPECT_TRUE(DiffOptions(to, to).Empty());
}

TEST(OptionBlocks, ApplyWritesKeysDeletesKeysAndErasesSectionsListedWithoutKeys) {
  platform::IniFile target = Ini("[SMTP]\nPort=25\nOld=x\n[Relay1]\nHost=a\n");
  TOptionChanges changes;
  changes.changed = {{"SMTP", {{"Port", "587"}, {";bad", "1"}}}, {"Empty", {}}};
  // Deletion goes by key name alone, so the value "ignored" plays no part.
  changes.removed = {{"SMTP", {{"Old", "ignored"}}}, {"Relay1", {}}, {"Missing", {}}};
  EXPECT_EQ(ApplyOptionChanges(target, changes), 1u);
  EXPECT_EQ(target.ReadString("SMTP", "Port"), "587");
  EXPECT_FALSE(target.ValueExists("SMTP", "Old"));
  EXPECT_FALSE(target.SectionExists("Relay1"));
  // A section listed without keys in the changed block is created empty; only in the removed block
  // does an empty key list erase a section.
  EXPECT_TRUE(target.SectionExists("Empty"));
  EXPECT_TRUE(target.Keys("Empty").empty());
}

TEST(OptionBlocks, ApplyingTheDiffTurnsOneStoreIntoTheOther) {
  platform::IniFile from = Ini("[A]\na=1\nb=2\n[B]\nx=1\n[C]\n");
  const platform::IniFile to = Ini("[A]\na=3\n[C]\nc=1\n[D]\nd=4\n");
  ApplyOptionChanges(from, DiffOptions(from, to));
  // Both stores end with the same text after the diff is applied, which covers changed, added and
  // deleted keys as well as removed and added sections.
  EXPECT_EQ(from.Text(), to.Text());
}

TEST(OptionBlocks, SplitKeepsEveryPartWithinCapacityAndRenamesSplitSections) {
  TOptionChanges changes;
  TOptionBlockSection big{"Big", {}};
  // Each line such as "Key0=value\r\n" takes 12 or 13 bytes. After the 7-byte "[Big]\r\n" header,
  // 93 of the 100 bytes are left, so at most seven keys fit in one part and the set must be split.
  for (int i = 0; i < 40; ++i) big.keys.emplace_back("Key" + std::to_string(i), "value");
  changes.changed.push_back(big);
  TOptionBlockSection gone_keys{"Big", {{"Old1", ""}, {"Old2", ""}}};
  changes.removed = {gone_keys, {"Erased", {}}};

  constexpr size_t kCapacity = 100;
  std::vector<std::pair<std::string, std::string>> left_out;
  const std::vector<TOptionChanges> parts = SplitOptionChanges(changes, kCapacity, &left_out);
  ASSERT_GT(parts.size(), 1u);
  EXPECT_TRUE(left_out.empty());
  TOptionChanges joined;
  for (const TOptionChanges& part : parts) {
    EXPECT_LE(FormattedSize(part.changed) + FormattedSize(part.removed), kCapacity);
    // A keyed section never travels without its keys, which would erase it.
    for (const TOptionBlockSection& section : part.removed) {
      if (section.name == "Big") {
        EXPECT_FALSE(section.keys.empty());
      }
    }
    for (const TOptionBlockSection& section : part.changed) {
      EXPECT_FALSE(section.keys.empty());
      // Rebuilding one entry per key makes the counts independent of where the parts were cut, and
      // the last key checks that order is kept.
      for (const auto& key : section.keys) joined.changed.push_back({section.name, {key}});
    }
    for (const TOptionBlockSection& section : part.removed) {
      if (section.keys.empty()) joined.removed.push_back(section);
      for (const auto& key : section.keys) joined.removed.push_back({section.name, {key}});
    }
  }
  ASSERT_EQ(joined.changed.size(), 40u);
  EXPECT_EQ(joined.changed[39].keys[0].first, "Key39");
  // Old1, Old2 and the keyless Erased, with Erased last.
  ASSERT_EQ(joined.removed.size(), 3u);
  EXPECT_EQ(joined.removed[2].name, "Erased");
}

TEST(OptionBlocks, SplitLeavesOutWhatCannotFitAloneAndKeepsOnePartForNothing) {
  TOptionChanges changes;
  // "Huge=" plus 200 bytes and a line end exceeds 100 bytes even alone, so it can never fit in a
  // part.
  changes.changed = {{"S", {{"Huge", std::string(200, 'v')}, {"Small", "1"}}}};
  std::vector<std::pair<std::string, std::string>> left_out;
  const std::vector<TOptionChanges> parts = SplitOptionChanges(changes, 100, &left_out);
  ASSERT_EQ(parts.size(), 1u);
  const TOptionBlock expected = {{"S", {{"Small", "1"}}}};
  EXPECT_EQ(parts[0].changed, expected);
  ASSERT_EQ(left_out.size(), 1u);
  // The left-out entry names the key that was dropped.
  EXPECT_EQ(left_out[0].second, "Huge");

  // Empty changes still give one empty part, so there is always at least one part.
  const std::vector<TOptionChanges> none = SplitOptionChanges(TOptionChanges{}, 100);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].Empty());
}

TEST(OptionBlocks, WireFormIsTwoLengthsWithTextAndShortInputIsRefused) {
  TOptionChanges changes;
  changes.changed = {{"A", {{"k", "v"}}}};
  changes.removed = {{"B", {}}};
  TltldStream stream;
  WriteOptionBlocks(stream, changes);
  const std::string expected =
      std::string("\x0A\0\0\0", 4) + "[A]\r\nk=v\r\n" + std::string("\x05\0\0\0", 4) + "[B]\r\n";
  ASSERT_EQ(stream.Size(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), expected.size()), expected);

  stream.SetPosition(0);
  TOptionChanges read;
  ASSERT_TRUE(ReadOptionBlocks(stream, stream.Size(), read));
  EXPECT_EQ(read, changes);

  // Every cut short of the whole is refused, and nothing is taken or moved.
  for (int64_t limit = 0; limit < stream.Size(); ++limit) {
    stream.SetPosition(0);
    TOptionChanges untouched;
    untouched.changed = {{"Keep", {}}};
    EXPECT_FALSE(ReadOptionBlocks(stream, limit, untouched)) << limit;
    // A refused read puts the stream back at its start position and leaves the output as it was.
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(untouched.changed.size(), 1u);
  }
}

}  // namespace
}  // namespace quillon
