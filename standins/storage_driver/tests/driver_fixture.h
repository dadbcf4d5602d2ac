#pragma once
// Loads the driver library the way the console does (by path, every export by its exact name)
// and gives each test a fresh database in a scratch folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_abi.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "platform/dynamic_library.h"
#include "testsupport/temp_folder.h"

namespace quillon::sqldrv::testing {

using quillon::testing::TempFolder;

// Record blocks, counted values and tagged items, built byte by byte.
class Block {
 public:
  Block& Str(uint32_t tag, std::string_view text) { return Raw(tag, text); }
  Block& Int(uint32_t tag, int32_t value) {
    uint8_t bytes[4];
    StoreLe32(bytes, static_cast<uint32_t>(value));
    return Raw(tag, std::string_view(reinterpret_cast<char*>(bytes), 4));
  }
  Block& Int64(uint32_t tag, int64_t value) {
    uint8_t bytes[8];
    StoreLe64(bytes, static_cast<uint64_t>(value));
    return Raw(tag, std::string_view(reinterpret_cast<char*>(bytes), 8));
  }
  Block& Raw(uint32_t tag, std::string_view bytes) {
    Word(tag);
    Word(static_cast<uint32_t>(bytes.size()));
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Appends raw bytes to the item area (for damaged blocks).
  Block& Bytes(std::string_view bytes) {
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The block with its size word; `size_word` replaces the true size when given.
  std::vector<uint8_t> Build(int64_t size_word = -1) const {
    std::vector<uint8_t> block(4 + items_.size());
    StoreLe32(block.data(), static_cast<uint32_t>(size_word < 0 ? items_.size() : size_word));
    if (!items_.empty()) std::memcpy(block.data() + 4, items_.data(), items_.size());
    return block;
  }

 private:
  void Word(uint32_t v) {
    uint8_t bytes[4];
    StoreLe32(bytes, v);
    items_.insert(items_.end(), bytes, bytes + 4);
  }
  std::vector<uint8_t> items_;
};

inline std::vector<uint8_t> CountedText(std::string_view text) {
  return StrToCounted(text);
}

inline std::vector<uint8_t> CountedInt(int32_t value) {
  std::vector<uint8_t> counted(8);
  StoreLe32(counted.data(), 4);
  StoreLe32(counted.data() + 4, static_cast<uint32_t>(value));
  return counted;
}

inline std::vector<uint8_t> CountedInt64(int64_t value) {
  std::vector<uint8_t> counted(12);
  StoreLe32(counted.data(), 8);
  StoreLe64(counted.data() + 4, static_cast<uint64_t>(value));
  return counted;
}

inline std::vector<uint8_t> TextItem(uint32_t tag, std::string_view text) {
  return StrToItem(tag, text);
}

inline std::vector<uint8_t> IntItem(uint32_t tag, int32_t value) {
  std::vector<uint8_t> item(12);
  StoreLe32(item.data(), tag);
  StoreLe32(item.data() + 4, 4);
  StoreLe32(item.data() + 8, static_cast<uint32_t>(value));
  return item;
}

class DriverTest : public ::testing::Test {
 public:
  // What the driver sent to its log hook since the test began.
  static std::vector<std::string>& LogLines();

 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The option file of the test's driver; the database lies beside it.
  std::string IniPath() const { return folder_ / "SqlDrv.ini"; }
  std::string DatabasePath() const { return folder_ / "store.db"; }
  bool Start();
  void Restart();
  bool Logged(std::string_view fragment) const;

  QHandle Open(int32_t type, std::string_view params = {}, const TParentChain* chain = nullptr);
  QHandle Insert(QHandle data_set, const std::vector<uint8_t>& block);
  QHandle Find(QHandle data_set, const std::vector<uint8_t>& key);
  std::string Text(QHandle record, int32_t tag);
  int32_t Number(QHandle record, int32_t tag);
  // Every record of the data set, walked with NextRecord; the handles are freed.
  std::vector<std::string> Names(QHandle data_set, int32_t tag);
  uint64_t Stamp(QHandle data_set);
  // A large field read back in pieces of `piece` bytes from position 0.
  std::string ReadLarge(QHandle record, int32_t tag, int32_t piece = 7);
  // Writes a field with BeginFieldUpdate, pieces of WriteFieldData and EndFieldUpdate.
  void WriteLarge(QHandle record, int32_t tag, std::string_view value, size_t piece = 1024);
  // Stores 400 users of some 200 bytes each ("user0" to "user399") in the users of "DOMAIN-1",
  // in one write operation, then finalizes the driver: the file holds them all.
  void StoreManyUsersAndStop();

  static const TDriverOps& ops() { return ops_; }

  TempFolder folder_;
  static std::unique_ptr<platform::DynamicLibrary> library_;
  static TDriverOps ops_;
};

}  // namespace quillon::sqldrv::testing
