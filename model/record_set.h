#pragma once
// A set of records of class R found by keys of type Key: a name (std::string_view) or a number
// (int32_t, sent as a 4-byte value). Each operation opens and closes its own read or write level.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "model/custom_record.h"
#include "model/custom_set.h"

namespace quillon {

template <typename R, typename Key = std::string_view>
class TRecordSet : public TCustomSet {
 public:
  using TCustomSet::TCustomSet;
  using Record = R;

  // The record with the key, or nil.
  R* Find(Key key) {
    const std::vector<uint8_t> counted = MakeKey(key);
    return static_cast<R*>(FindRecord(counted.data()));
  }
  // The record after `after` (the first for nil), or nil at the end; with release set, `after`
  // is released.
  R* Next(R* after, bool release) { return static_cast<R*>(NextRecordObject(after, release)); }
  // Each record, wrapped for the call only; false when the callback stopped the walk or it
  // failed.
  bool ForEach(const std::function<bool(R& record)>& callback) {
    return ForEachRecord([&](TCustomRecord& record) { return callback(static_cast<R&>(record)); });
  }
  R* NewRecord() { return static_cast<R*>(NewRecordObject()); }
  // The stored record, or nil.
  R* Insert(const uint8_t* block) { return static_cast<R*>(InsertRecordBlock(block)); }
  bool Update(const uint8_t* changes, Key key) {
    const std::vector<uint8_t> counted = MakeKey(key);
    return UpdateRecordBlock(changes, counted.data());
  }
  bool Delete(Key key) {
    const std::vector<uint8_t> counted = MakeKey(key);
    return DeleteRecordByKey(counted.data());
  }

 protected:
  TCustomRecord* CreateRecord(QHandle handle) override {
    R* record = new R(this, handle);
    try {
      record->Init();
    } catch (...) {
      Release(record);
      throw;
    }
    return record;
  }
  // The record class's name field where it has one (a group keeps its number in tag 1 and its
  // name in tag 2, a folder its path in tag 3).
  uint32_t NameTag() const override {
    if constexpr (requires { R::kName; }) {
      return R::kName;
    } else {
      return TCustomSet::NameTag();
    }
  }

 private:
  static std::vector<uint8_t> MakeKey(std::string_view name) { return NameKey(name); }
  static std::vector<uint8_t> MakeKey(int32_t number) { return NumberKey(number); }
};

}  // namespace quillon
