/*
 * Tests the keyed lists of synchronisation entries. Acquire returns one shared entry per 32-bit
 * key, counts references and reports whether the entry already existed. Release drops one
 * reference and removes the entry at zero. Keys are ordered so that lookups work across the whole
 * unsigned range. The folder and message lists are checked to create their own entry types, and
 * TLFList is checked to keep blocks sorted and unique by their first 32-bit word.
 */
#include "drivers/synchro_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace quillon {
namespace {

TEST(SynchroList, AcquireSharesOneEntryPerKeyUntilTheLastRelease) {
  TSynchroList list;
  TSynchroEntry* first = nullptr;
  TSynchroEntry* second = nullptr;
  // Acquire returns false when it has just created the entry and true when it found one. Either
  // way it sets the pointer to the entry.
  EXPECT_FALSE(list.Acquire(42, first));
  EXPECT_TRUE(list.Acquire(42, second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->ref_count, 2);
  EXPECT_EQ(first->key, 42u);

  // Release removes the entry only once its reference count reaches zero.
  list.Release(42);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(first->ref_count, 1);
  list.Release(42);
  EXPECT_EQ(list.Count(), 0);

  // Unknown keys change nothing.
  list.Acquire(7, first);
  // Releasing a key that was never acquired leaves the other entry's count alone.
  list.Release(8);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(first->ref_count, 1);
}

TEST(SynchroList, KeysCompareAsUnsignedNumbers) {
  TSynchroList list;
  TSynchroEntry* entry = nullptr;
  // The keys are inserted out of order, including values above 0x7FFFFFFF that would sort first
  // under a signed comparison.
  for (uint32_t key : {0xFFFFFFFFu, 1u, 0x80000000u, 0u, 0x7FFFFFFFu}) list.Acquire(key, entry);
  // Each key must be found again, which only works when the binary search and the insertion order
  // agree on the ordering.
  for (uint32_t key : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(list.Acquire(key, entry)) << key;
    EXPECT_EQ(entry->key, key);
    // A count of 2 comes from one reference by the insertion loop and one by this lookup.
    EXPECT_EQ(entry->ref_count, 2);
  }
  EXPECT_EQ(list.Count(), 5);
}

TEST(SynchroList, FolderAndMessageListsCreateTheirOwnEntries) {
  TFoldersSL folders;
  TMessagesSL messages;
  TSynchroEntry* entry = nullptr;
  folders.Acquire(1, entry);
  // The dynamic_cast shows that the list built its derived entry type, not a plain TSynchroEntry.
  auto* folder_entry = dynamic_cast<TFolderSynchroEntry*>(entry);
  ASSERT_NE(folder_entry, nullptr);
  EXPECT_EQ(folder_entry->lf_list.Count(), 0);
  messages.Acquire(1, entry);
  auto* message_entry = dynamic_cast<TMessageSynchroEntry*>(entry);
  ASSERT_NE(message_entry, nullptr);
  EXPECT_EQ(message_entry->data, nullptr);
  // A new message entry starts with no data and zeroed fields.
  EXPECT_EQ(message_entry->word, 0u);
  EXPECT_EQ(message_entry->flag, 0);
}

TEST(LFList, OrdersBlocksByTheirFirstWordOncePerWord) {
  TLFList list;
  // Builds a six-byte block whose first four bytes are the word in native byte order and whose
  // fifth byte is the extra marker.
  auto block = [](uint32_t word, uint8_t extra) {
    std::vector<uint8_t> bytes(6);
    std::memcpy(bytes.data(), &word, 4);
    bytes[4] = extra;
    return bytes;
  };
  for (uint32_t word : {300u, 2u, 0x80000000u}) {
    auto bytes = block(word, 1);
    EXPECT_GE(list.AddBlock(bytes.data(), bytes.size()), 0);
  }
  auto duplicate = block(2, 9);
  // A block whose first word is already present is refused with -1 and not stored.
  EXPECT_EQ(list.AddBlock(duplicate.data(), duplicate.size()), -1);
  ASSERT_EQ(list.Count(), 3);
  uint32_t words[3];
  for (int i = 0; i < 3; ++i) std::memcpy(&words[i], list.Item(i), 4);
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], 300u);
  // 0x80000000 sorts after 300, so the words compare as unsigned.
  EXPECT_EQ(words[2], 0x80000000u);
  // The first block with word 2 (extra byte 1) kept its place, and the duplicate with extra byte 9
  // did not replace it.
  EXPECT_EQ(static_cast<uint8_t*>(list.Item(0))[4], 1);
}

}  // namespace
}  // namespace quillon
