#pragma once
// Helpers for the built-in driver tests: a fixture that points the driver at a scratch server
// folder (and a scratch run-time folder for its mutexes), record blocks built from tagged texts,
// and readers of fields through the driver operations.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "drivers/builtin_driver.h"
#include "drivers/builtin_settings.h"
#include "drivers/driver_abi.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {

// A record block of text items in the order given.
inline std::vector<uint8_t> Block(std::initializer_list<std::pair<uint32_t, std::string>> items) {
  std::vector<uint8_t> block(4, 0);
  for (const auto& [tag, text] : items) {
    const std::vector<uint8_t> item = StrToItem(tag, text);
    block.insert(block.end(), item.begin(), item.end());
  }
  StoreLe32(block.data(), static_cast<uint32_t>(block.size() - 4));
  return block;
}

class BuiltinDriverTest : public ::testing::Test {
 protected:
  BuiltinDriverTest() {
    SetBuiltinBaseFolder(folder_.Path());
    SetBuiltinLogFolder(folder_.Path() + "Logs/");
    ops_.Initialize(nullptr, nullptr);
  }
  ~BuiltinDriverTest() override {
    ops_.Finalize();
    SetBuiltinBaseFolder("");
    SetBuiltinLogFolder("");
  }

  std::string Path(const std::string& name) const { return folder_.Path() + name; }

  QHandle Open(int32_t type, const TParentChain* chain = nullptr) {
    const TParentChain empty{0, nullptr};
    return ops_.GetDataSetHandle(type, nullptr, chain ? chain : &empty);
  }
  // The key set of a section record.
  QHandle OpenKeys(QHandle section) {
    const TParentEntry entry{ops_.GetField, section};
    const TParentChain chain{1, &entry};
    return Open(kOptionKeys, &chain);
  }
  std::string Text(QHandle record, int32_t tag) { return CountedToStr(ops_.GetField(record, tag)); }
  QHandle Find(QHandle set, const std::string& key) {
    return ops_.GetRecordHandle(set, StrToCounted(key).data());
  }
  int32_t Insert(QHandle set, const std::vector<uint8_t>& block, QHandle* record = nullptr) {
    QHandle made = 0;
    const int32_t result = ops_.InsertRecord(set, block.data(), &made);
    if (record != nullptr) {
      *record = made;
    } else {
      ops_.FreeHandle(made);
    }
    return result;
  }
  bool Delete(QHandle set, const std::string& key) {
    return ops_.DeleteRecord(set, StrToCounted(key).data()) != 0;
  }
  // Tag `tag` of every record, walking with NextRecord from the first.
  std::vector<std::string> Walk(QHandle set, int32_t tag = 1) {
    std::vector<std::string> texts;
    QHandle record = ops_.NextRecord(set, 0);
    while (record != 0) {
      texts.push_back(Text(record, tag));
      const QHandle next = ops_.NextRecord(set, record);
      ops_.FreeHandle(record);
      record = next;
    }
    return texts;
  }

  TempFolder folder_;
  ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", (folder_.Path() + "run").c_str()};
  const TDriverOps& ops_ = BuiltinDriverOps();
};

}  // namespace quillon::testing
