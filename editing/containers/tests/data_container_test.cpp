/*
 * Exercises TDataContainer, a keyed store of typed values. Each setter creates a key of its own
 * kind, a later write converts into the kind the key already has, and every getter converts the
 * stored value into the form asked for. Further tests cover the Changed hook and the Modified
 * flag, the packed value buffer with its garbage count and compaction, and raw access through
 * ValueSize, ReadValue and StringView. They also cover copying and comparing whole containers.
 * Each test builds fresh containers, so no state passes between tests.
 */
#include "editing/containers/data_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Records every Changed call.
class Recorder : public TDataContainer {
 public:
  // The key is recorded before the base call runs, so the base behaviour is kept and Modified
  // still reports the change; the vector holds keys in the order their effective changes happened.
  void Changed(int32_t key) override {
    changes.push_back(key);
    TDataContainer::Changed(key);
  }
  // A key appears once for each effective change, so one key can appear more than once.
  std::vector<int32_t> changes;
};

TEST(DataContainer, EachSetterCreatesItsKindAndReadsBack) {
  TDataContainer c;
  const uint8_t bytes[] = {1, 0, 2};
  c.SetStr(1, "text");
  c.SetInt(2, -7);
  c.SetInt64(3, -5000000000LL);
  c.SetWide(4, u"\u0436\u0443\u043a");
  c.SetBool(5, true);
  c.SetBinary(6, bytes, 3);
  c.SetFloat(7, 2.5);
  static const char kBorrowed[] = "borrowed";
  // GetPointer(8) below returns this very address, so the text is read in place and must outlive
  // c; static storage ensures that.
  c.SetPointer(8, kBorrowed);

  EXPECT_EQ(c.GetStr(1), "text");
  EXPECT_EQ(c.GetInt(2), -7);
  EXPECT_EQ(c.GetInt64(3), -5000000000LL);
  EXPECT_EQ(c.GetWide(4), u"\u0436\u0443\u043a");
  EXPECT_TRUE(c.GetBool(5));
  EXPECT_EQ(c.GetBinary(6), (std::vector<uint8_t>{1, 0, 2}));
  EXPECT_EQ(c.GetFloat(7), 2.5);
  EXPECT_EQ(c.GetStr(8), "borrowed");
  EXPECT_EQ(c.GetPointer(8), reinterpret_cast<uintptr_t>(kBorrowed));

  const TValueKind kinds[] = {TValueKind::String,   TValueKind::Integer,    TValueKind::Int64,
                              TValueKind::WideText, TValueKind::Boolean,    TValueKind::Binary,
                              TValueKind::Float,    TValueKind::TextPointer};
  // kinds is indexed by key minus one, so key 1 maps to String and key 8 to TextPointer; streaming
  // the key names the failing entry.
  for (int32_t key = 1; key <= 8; ++key) EXPECT_EQ(c.GetKind(key), kinds[key - 1]) << key;
  EXPECT_EQ(c.Count(), 8);

  // Missing keys read as empty values.
  EXPECT_EQ(c.GetStr(99), "");
  EXPECT_EQ(c.GetInt(99), 0);
  EXPECT_FALSE(c.GetBool(99));
  // A missing key has size 0, the same as an empty value, so size alone cannot tell absent from
  // empty; HasKey can.
  EXPECT_EQ(c.ValueSize(99), 0);
  EXPECT_EQ(c.GetPointer(99), 0u);
}

// Reading a value in another kind than the stored one.
struct ReadCase {
  const char* what;
  std::function<void(TDataContainer&)> store;  // under key 1
  std::string str;
  // Expected results of GetInt, GetBool and GetFloat for the stored value; str is the expected
  // GetStr result.
  int32_t integer;
  bool flag;
  double real;
};

TEST(DataContainer, ReadsEveryKindInEveryOtherForm) {
  // Worked numbers: "12.7" reads as integer 12, cut toward zero. 0x100000005 keeps only its low 32
  // bits for GetInt, giving 5, while GetStr and GetFloat see all 64 bits. Bytes 01 02 read as
  // 0x0201 = 513. 1e12 does not fit an int32 and reads as 0. "abc" reads as 0 yet as true, and
  // bytes 00 02 read as 0x0200 yet as false, so GetBool is not simply GetInt != 0.
  const ReadCase cases[] = {
      {"text number", [](auto& c) { c.SetStr(1, "42"); }, "42", 42, true, 42},
      {"text zero", [](auto& c) { c.SetStr(1, "0"); }, "0", 0, false, 0},
      {"text letters", [](auto& c) { c.SetStr(1, "abc"); }, "abc", 0, true, 0},
      {"text fraction", [](auto& c) { c.SetStr(1, "12.7"); }, "12.7", 12, true, 12.7},
      {"integer", [](auto& c) { c.SetInt(1, -3); }, "-3", -3, true, -3},
      {"int64 keeps low bits", [](auto& c) { c.SetInt64(1, 0x100000005LL); }, "4294967301", 5, true,
       4294967301.0},
      {"wide", [](auto& c) { c.SetWide(1, u"17"); }, "17", 17, true, 17},
      {"flag", [](auto& c) { c.SetBool(1, true); }, "1", 1, true, 1},
      {"binary", [](auto& c) { c.SetBinary(1, "\x01\x02", 2); }, "AQI=", 0x0201, true, 0x0201},
      {"binary zero first", [](auto& c) { c.SetBinary(1, "\x00\x02", 2); }, "AAI=", 0x0200, false,
       0x0200},
      {"float", [](auto& c) { c.SetFloat(1, -12.7); }, "-1.27e+01", -12, true, -12.7},
      {"float too big", [](auto& c) { c.SetFloat(1, 1e12); }, "1e+12", 0, true, 1e12},
  };
  for (const ReadCase& rc : cases) {
    TDataContainer c;
    rc.store(c);
    EXPECT_EQ(c.GetStr(1), rc.str) << rc.what;
    // The wide reading must equal the narrow one widened character by character, which works
    // because every expected text here is ASCII.
    EXPECT_EQ(c.GetWide(1), std::u16string(rc.str.begin(), rc.str.end())) << rc.what;
    EXPECT_EQ(c.GetInt(1), rc.integer) << rc.what;
    EXPECT_EQ(c.GetBool(1), rc.flag) << rc.what;
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so 12.7 parsed from text matches the
    // literal.
    EXPECT_DOUBLE_EQ(c.GetFloat(1), rc.real) << rc.what;
  }
}

// Writing into an existing key of another kind converts into the key's kind.
struct WriteCase {
  const char* what;
  std::function<void(TDataContainer&)> create;
  std::function<void(TDataContainer&)> write;
  // The kind key 1 must still have after the write; a converting write never changes it.
  TValueKind kind;
  std::string str;
};

TEST(DataContainer, WritesConvertIntoTheExistingKind) {
  // Each helper creates key 1 in one kind, and the case's write then overwrites that value.
  auto integer = [](auto& c) { c.SetInt(1, 5); };
  auto flag = [](auto& c) { c.SetBool(1, false); };
  auto text = [](auto& c) { c.SetStr(1, "x"); };
  auto binary = [](auto& c) { c.SetBinary(1, "z", 1); };
  auto real = [](auto& c) { c.SetFloat(1, 1.5); };
  auto int64 = [](auto& c) { c.SetInt64(1, 1); };
  // Worked examples: "oK" and "Yes" become true, but narrow "true" becomes false while wide "true"
  // becomes true. Bytes 10 01 read as 0x0110 = 272 when written into text. 1e300 and NaN both
  // become 0 in an integer key, and -3.9 is cut to -3. "2.2.5" does not parse and gives 0 in a
  // float key.
  const WriteCase cases[] = {
      {"fraction into integer", integer, [](auto& c) { c.SetStr(1, "12.7"); }, TValueKind::Integer,
       "12"},
      {"letters into integer", integer, [](auto& c) { c.SetStr(1, "abc"); }, TValueKind::Integer,
       "0"},
      {"big decimal into int64", int64, [](auto& c) { c.SetStr(1, "-9000000000"); },
       TValueKind::Int64, "-9000000000"},
      {"empty text into integer", integer, [](auto& c) { c.SetStr(1, ""); }, TValueKind::Integer,
       "0"},
      {"ok into flag", flag, [](auto& c) { c.SetStr(1, "oK"); }, TValueKind::Boolean, "1"},
      {"yes into flag", flag, [](auto& c) { c.SetStr(1, "Yes"); }, TValueKind::Boolean, "1"},
      {"true text into flag", flag, [](auto& c) { c.SetStr(1, "true"); }, TValueKind::Boolean, "0"},
      {"true wide into flag", flag, [](auto& c) { c.SetWide(1, u"true"); }, TValueKind::Boolean,
       "1"},
      {"integer into text", text, [](auto& c) { c.SetInt(1, -12); }, TValueKind::String, "-12"},
      {"flag into text", text, [](auto& c) { c.SetBool(1, true); }, TValueKind::String, "1"},
      {"float into text", text, [](auto& c) { c.SetFloat(1, 0.5); }, TValueKind::String, "5e-01"},
      {"bytes into text", text, [](auto& c) { c.SetBinary(1, "\x10\x01", 2); }, TValueKind::String,
       "272"},
      {"integer into bytes", binary, [](auto& c) { c.SetInt(1, 0x04030201); }, TValueKind::Binary,
       "AQIDBA=="},
      {"flag into bytes", binary, [](auto& c) { c.SetBool(1, true); }, TValueKind::Binary, "AQ=="},
      {"text into bytes", binary, [](auto& c) { c.SetStr(1, "hi"); }, TValueKind::Binary, "aGk="},
      {"wide into bytes", binary, [](auto& c) { c.SetWide(1, u"h"); }, TValueKind::Binary, "aAA="},
      {"float into integer", integer, [](auto& c) { c.SetFloat(1, -3.9); }, TValueKind::Integer,
       "-3"},
      {"huge float into integer", integer, [](auto& c) { c.SetFloat(1, 1e300); },
       TValueKind::Integer, "0"},
      {"NaN into integer", integer, [](auto& c) { c.SetFloat(1, std::nan("")); },
       TValueKind::Integer, "0"},
      {"text into float", real, [](auto& c) { c.SetStr(1, "2.25"); }, TValueKind::Float,
       "2.25e+00"},
      {"bad text into float", real, [](auto& c) { c.SetStr(1, "2.2.5"); }, TValueKind::Float,
       "0e+00"},
      {"bytes into flag", flag, [](auto& c) { c.SetBinary(1, "\x00\x01", 2); }, TValueKind::Boolean,
       "1"},
  };
  for (const WriteCase& wc : cases) {
    TDataContainer c;
    wc.create(c);
    wc.write(c);
    // Count staying at 1 shows that a converting write replaces the value under the same key
    // rather than adding a key.
    EXPECT_EQ(c.GetKind(1), wc.kind) << wc.what;
    EXPECT_EQ(c.GetStr(1), wc.str) << wc.what;
    EXPECT_EQ(c.Count(), 1) << wc.what;
  }
}

TEST(DataContainer, TextPointerKeysTakeOnlyPointers) {
  static const char kFirst[] = "first";
  TDataContainer c;
  c.SetPointer(1, kFirst);
  // Converted values have nothing to point into, so they are refused.
  c.SetStr(1, "other");
  // A number is refused in the same way, so the key still shows the text it first pointed to.
  c.SetInt(1, 3);
  EXPECT_EQ(c.GetStr(1), "first");
  // An empty text empties the key.
  c.SetStr(1, "");
  // Emptying leaves a null pointer, not a pointer to an empty text.
  EXPECT_EQ(c.GetPointer(1), 0u);
  EXPECT_EQ(c.GetStr(1), "");
  // A pointer written into a key of another kind stores the text.
  c.SetInt(2, 1);
  // The text "77" is parsed into the integer key, so only its value is kept, not the address.
  c.SetPointer(2, "77");
  EXPECT_EQ(c.GetKind(2), TValueKind::Integer);
  EXPECT_EQ(c.GetInt(2), 77);
}

TEST(DataContainer, ChangedRunsOnlyOnEffectiveChanges) {
  Recorder c;
  c.SetStr(1, "");  // an empty text creates nothing
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.Modified());
  c.SetStr(1, "a");
  // Writing the same value again is no effective change, so Changed does not run a second time.
  c.SetStr(1, "a");
  // Creating a key with 0 counts as a change, unlike creating one with empty text.
  c.SetInt(2, 0);
  c.SetInt(2, 0);
  c.SetFloat(3, 1.0);
  c.SetFloat(3, 1.0);
  c.SetBinary(4, "ab", 2);
  c.SetBinary(4, "ab", 2);
  c.SetStr(2, "0");  // same value after conversion
  // One entry per key: only the first write of each key changed anything, and the converted "0"
  // equals the stored 0.
  EXPECT_EQ(c.changes, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(c.Modified());

  c.SetModified(false);
  // Emptying an existing text is a change: Changed runs and Modified is set, yet the key stays,
  // unlike the empty write at the start, which created nothing.
  c.SetStr(1, "");
  EXPECT_EQ(c.changes.back(), 1);
  EXPECT_TRUE(c.Modified());
  EXPECT_EQ(c.GetStr(1), "");
  EXPECT_TRUE(c.HasKey(1));
}

TEST(DataContainer, ClearSetsModifiedToWhetherAnythingWasHeld) {
  TDataContainer c;
  c.SetModified(true);
  // Clearing an empty container sets Modified to false even though it was true.
  c.Clear();
  EXPECT_FALSE(c.Modified());
  c.SetStr(1, "x");
  c.SetModified(false);
  c.Clear();
  // Clearing a container that held values sets Modified to true.
  EXPECT_TRUE(c.Modified());
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.BufferUsed(), 0);
}

TEST(DataContainer, BufferReusesSpaceAndCountsGarbage) {
  TDataContainer c;
  c.SetStr(1, "aaaa");  // 5 bytes with the terminator
  c.SetStr(2, "bb");    // 3 bytes, the last value
  // 5 + 3 = 8 bytes, since text values are stored with their terminator.
  EXPECT_EQ(c.BufferUsed(), 8);

  // Growing the last value grows it in place.
  c.SetStr(2, "bbbbbb");
  EXPECT_EQ(c.BufferGarbage(), 0);
  // 5 + 7 = 12: the last value grew from 3 to 7 bytes where it lay.
  EXPECT_EQ(c.BufferUsed(), 12);

  // A shorter value is written in place; the rest is garbage.
  c.SetStr(1, "aa");
  // "aa" takes 3 of key 1's 5 bytes, which leaves 2 bytes of garbage.
  EXPECT_EQ(c.BufferGarbage(), 2);
  EXPECT_EQ(c.GetStr(1), "aa");

  // A longer middle value moves to the end; its old space (length plus one) becomes garbage.
  c.SetStr(1, "aaaaaa");
  // The 2 bytes already counted stay, and 3 more are added for "aa" and its terminator, while the
  // buffer grows to 12 + 7 = 19.
  EXPECT_EQ(c.BufferGarbage(), 2 + 3);
  EXPECT_EQ(c.GetStr(1), "aaaaaa");
  EXPECT_EQ(c.GetStr(2), "bbbbbb");

  // Once the garbage covers the space needed, the buffer is compacted before appending.
  c.SetStr(3, "c");
  EXPECT_EQ(c.BufferGarbage(), 0);
  // "c" needs 2 bytes, which the 5 bytes of garbage cover, so compaction drops them: 7 + 7 live
  // bytes, then 2 appended, gives 16.
  EXPECT_EQ(c.BufferUsed(), 7 + 7 + 2);
  EXPECT_EQ(c.GetStr(1), "aaaaaa");
  EXPECT_EQ(c.GetStr(2), "bbbbbb");
  EXPECT_EQ(c.GetStr(3), "c");

  // Wide text keeps two bytes per character and a two-byte terminator.
  c.SetWide(4, u"xy");
  // 16 + 2 characters times 2 bytes + a 2-byte terminator = 22.
  EXPECT_EQ(c.BufferUsed(), 16 + 6);
  // ValueSize counts the characters' bytes without the terminator.
  EXPECT_EQ(c.ValueSize(4), 4);
}

TEST(DataContainer, ValueSizeAndReadValueGiveTheRawValue) {
  TDataContainer c;
  c.SetStr(1, "abc");
  c.SetWide(2, u"ab");
  c.SetInt(3, 0x01020304);
  c.SetInt64(4, 5);
  c.SetBool(5, true);
  c.SetFloat(6, 1.0);
  // Text sizes leave out the terminator: 3 for "abc" and 4 for two wide characters.
  EXPECT_EQ(c.ValueSize(1), 3);
  EXPECT_EQ(c.ValueSize(2), 4);
  EXPECT_EQ(c.ValueSize(3), 4);
  EXPECT_EQ(c.ValueSize(4), 8);
  EXPECT_EQ(c.ValueSize(5), 1);
  EXPECT_EQ(c.ValueSize(6), 8);
  // A null buffer of size 0 still gets the full size, so a caller can ask for the size first.
  EXPECT_EQ(c.ReadValue(1, nullptr, 0), 3);

  uint8_t buf[8] = {};
  EXPECT_EQ(c.ReadValue(3, buf, 8), 4);
  // The integer's low byte 04 comes first and its high byte 01 last.
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[3], 1);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(c.ReadValue(1, buf, 2), 2);  // cut to the caller's size
  // Only 2 bytes are copied, with no terminator; the zeroed buffer ends the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "ab");
  // GetPointer of a text key gives the address of the stored, terminated text.
  EXPECT_STREQ(reinterpret_cast<const char*>(c.GetPointer(1)), "abc");
}

TEST(DataContainer, StringViewShowsOnlyTextValuesInPlace) {
  TDataContainer c;
  c.SetStr(1, "abc");
  c.SetStr(2, "x");
  c.SetStr(2, "");  // emptied, still a text
  c.SetWide(3, u"ab");
  c.SetInt(4, 7);
  ASSERT_TRUE(c.StringView(1));
  EXPECT_EQ(*c.StringView(1), "abc");
  // The view points into the container's own buffer rather than into a copy.
  EXPECT_EQ(c.StringView(1)->data(), reinterpret_cast<const char*>(c.GetPointer(1)));
  ASSERT_TRUE(c.StringView(2));
  EXPECT_EQ(*c.StringView(2), "");
  // Wide text, integers and missing keys give no view.
  EXPECT_FALSE(c.StringView(3));
  EXPECT_FALSE(c.StringView(4));
  EXPECT_FALSE(c.StringView(5));
  // A longer value moves in the buffer: the view follows it.
  c.SetStr(1, "a much longer text than before");
  // The view is fetched again after the write, because the value's place in the buffer changed.
  EXPECT_EQ(*c.StringView(1), "a much longer text than before");
}

TEST(DataContainer, SetKindRewritesTheValueAsText) {
  TDataContainer c;
  c.SetStr(1, "42");
  // The value is rewritten through its text form, so "42" parses into 42.
  c.SetKind(1, TValueKind::Integer);
  EXPECT_EQ(c.GetKind(1), TValueKind::Integer);
  EXPECT_EQ(c.GetInt(1), 42);
  c.SetKind(1, TValueKind::Boolean);  // "42" is not a yes-word
  EXPECT_FALSE(c.GetBool(1));
  c.SetKind(1, TValueKind::TextPointer);  // refused
  c.SetKind(9, TValueKind::Integer);      // missing: nothing
  // The kind is still Boolean after the refused change to TextPointer.
  EXPECT_EQ(c.GetKind(1), TValueKind::Boolean);
  EXPECT_FALSE(c.HasKey(9));
}

TEST(DataContainer, AssignAndCloneCopyExactlyAndIndependently) {
  TDataContainer a;
  a.SetStr(1, "one");
  a.SetWide(2, u"two");
  a.SetBinary(3, "\0\1", 2);
  a.SetFloat(4, 4.5);
  ASSERT_TRUE(a.Modified());

  std::unique_ptr<TDataContainer> b = a.Clone();
  // A clone starts unmodified even though its source is modified.
  EXPECT_FALSE(b->Modified());
  EXPECT_TRUE(a.SameValues(b.get()));
  b->SetStr(1, "changed");
  EXPECT_EQ(a.GetStr(1), "one");
  EXPECT_FALSE(a.SameValues(b.get()));

  TDataContainer c;
  c.SetStr(7, "old");
  // Assign drops c's own keys, copies a's keys and clears Modified.
  c.Assign(&a);
  EXPECT_FALSE(c.Modified());
  EXPECT_FALSE(c.HasKey(7));
  EXPECT_TRUE(c.SameValues(&a));
  // Assigning a container to itself leaves its values as they were.
  c.Assign(&c);
  EXPECT_TRUE(c.SameValues(&a));
  // A null source empties the container and leaves it unmodified.
  c.Assign(nullptr);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.Modified());
}

TEST(DataContainer, SameValuesComparesEveryKeyOfTheLargerContainer) {
  TDataContainer a, b;
  a.SetStr(1, "Hello");
  b.SetStr(1, "hELLO");  // texts compare without case
  EXPECT_TRUE(a.SameValues(&b));
  b.SetInt(2, 0);  // a key the other lacks is a difference, whichever side is asked
  EXPECT_FALSE(a.SameValues(&b));
  // The check is symmetric: the key 2 that a lacks is found whichever container calls.
  EXPECT_FALSE(b.SameValues(&a));
  a.SetInt(2, 0);
  EXPECT_TRUE(b.SameValues(&a));
  a.SetWide(3, u"W");
  b.SetWide(3, u"w");  // wide texts compare exactly
  EXPECT_FALSE(a.SameValues(&b));
  EXPECT_FALSE(a.SameValues(nullptr));

  TDataContainer n1, n2;
  n1.SetFloat(1, std::nan(""));
  n2.SetFloat(1, std::nan(""));
  // Two NaN floats count as the same value, although NaN never compares equal with ==.
  EXPECT_TRUE(n1.SameValues(&n2));
}

TEST(DataContainer, CompareFieldOrdersByTheStoredKind) {
  struct Case {
    const char* what;
    std::function<void(TDataContainer&, TDataContainer&)> fill;
    int expected;
  };
  // Worked results: "abc" below "ABD" gives -1 because texts ignore case. Wide 'a' (0x61) is above
  // 'B' (0x42), giving 1. Integer 2 against text "10" gives -1, a numeric order, since as text "2"
  // would sort after "10". Binary "zz" against "a" gives 1, 2 bytes against 1. A missing key in a
  // sorts below b's integer 3.
  const Case cases[] = {
      {"texts without case", [](auto& a, auto& b) { a.SetStr(1, "abc"), b.SetStr(1, "ABD"); }, -1},
      {"equal texts", [](auto& a, auto& b) { a.SetStr(1, "x"), b.SetStr(1, "X"); }, 0},
      {"wide ordinal", [](auto& a, auto& b) { a.SetWide(1, u"a"), b.SetWide(1, u"B"); }, 1},
      {"integers numerically", [](auto& a, auto& b) { a.SetInt(1, 10), b.SetInt(1, 9); }, 1},
      {"integer against text", [](auto& a, auto& b) { a.SetInt(1, 2), b.SetStr(1, "10"); }, -1},
      {"flags false first", [](auto& a, auto& b) { a.SetBool(1, false), b.SetBool(1, true); }, -1},
      {"binary by size", [](auto& a, auto& b) { a.SetBinary(1, "zz", 2), b.SetBinary(1, "a", 1); },
       1},
      {"kind of the other", [](auto&, auto& b) { b.SetInt(1, 3); }, -1},
      {"neither has it", [](auto&, auto&) {}, 0},
  };
  for (const Case& c : cases) {
    TDataContainer a, b;
    c.fill(a, b);
    EXPECT_EQ(a.CompareField(&b, 1), c.expected) << c.what;
  }
  TDataContainer a;
  // A null other container ranks this one higher, so the result is 1.
  EXPECT_EQ(a.CompareField(nullptr, 1), 1);
}

}  // namespace
}  // namespace quillon
