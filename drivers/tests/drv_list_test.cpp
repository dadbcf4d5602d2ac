/*
 * Tests of TDrvList, which keeps driver holders sorted by their GUID bytes compared as unsigned
 * values and takes ownership through a unique_ptr reference, and of the text form of driver GUIDs.
 * ParseDriverGuid pads short hex texts on the left and rejects other forms, and FormatDriverGuid
 * writes upper-case hex.
 */
#include "drivers/drv_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "drivers/driver_guid.h"

namespace quillon {
namespace {

TGuid GuidOf(const char* hex) {
  // Dereferenced without a check, so it is only given texts that parse.
  return *ParseDriverGuid(hex);
}

TEST(DrvList, KeepsHoldersSortedByUnsignedGuidBytes) {
  TDrvList list;
  EXPECT_EQ(list.Find(GuidOf("01")), nullptr);
  // 0x80 in the first byte must sort after 0x01: the bytes are unsigned.
  for (const char* hex : {"80000000000000000000000000000000", "01000000000000000000000000000000",
                          "0100000000000000000000000000FF00", "7F"}) {
    auto holder = std::make_unique<TDrvHolder>(hex, GuidOf(hex));
    // On success, Add moves the holder out and leaves the caller's pointer null.
    EXPECT_TRUE(list.Add(holder));
    EXPECT_EQ(holder, nullptr);
  }
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Item(0)->DriverName(), "7F");
  EXPECT_EQ(list.Item(1)->DriverName(), "01000000000000000000000000000000");
  EXPECT_EQ(list.Item(2)->DriverName(), "0100000000000000000000000000FF00");
  EXPECT_EQ(list.Item(3)->DriverName(), "80000000000000000000000000000000");
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Find(list.Item(i)->DriverGuid()), list.Item(i));
  }
  EXPECT_EQ(list.Find(GuidOf("02")), nullptr);
}

TEST(DrvList, ASecondHolderWithTheSameGuidStaysWithTheCaller) {
  TDrvList list;
  auto first = std::make_unique<TDrvHolder>("first", GuidOf("AB"));
  auto second = std::make_unique<TDrvHolder>("second", GuidOf("ab"));
  ASSERT_TRUE(list.Add(first));
  // "ab" and "AB" parse to the same bytes, so Add refuses it and the caller keeps ownership.
  EXPECT_FALSE(list.Add(second));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Find(GuidOf("AB"))->DriverName(), "first");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(DriverGuid, ParsesLeftPaddedHexPairsFirstPairFirst) {
  struct Case {
    const char* text;
    bool valid;
    TGuid guid;
  } cases[] = {
      {"41789879537ED411B0AF00C0DF25E9E5", true, kDefaultDriverGuid},
      {"649babd9cfa58f48a61c917b3d499196", true, kBuiltinDriverGuid},
      {"  649BABD9CFA58F48A61C917B3D499196 ", true, kBuiltinDriverGuid},
      // Short texts are padded on the left: the last pair is the last byte.
      {"1F", true, TGuid{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1F}}},
      {"ABC", true, TGuid{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0xBC}}},
      {"", true, TGuid{}},
      {"41789879537ED411B0AF00C0DF25E9E5A", false, {}},
      {"4178987G537ED411B0AF00C0DF25E9E5", false, {}},
      {"{41789879-537E-D411-B0AF-00C0DF25E9E5}", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<TGuid> guid = ParseDriverGuid(c.text);
    EXPECT_EQ(guid.has_value(), c.valid) << c.text;
    // Bytes are compared only when the text both parsed and was expected to.
    if (guid && c.valid) {
      EXPECT_EQ(*guid, c.guid) << c.text;
    }
  }
  EXPECT_EQ(FormatDriverGuid(kDefaultDriverGuid), "41789879537ED411B0AF00C0DF25E9E5");
}

}  // namespace
}  // namespace quillon
