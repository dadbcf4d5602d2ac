#pragma once
// The objects behind the handles the driver hands out. A handle is a number that is never
// reused, so a freed or foreign handle finds nothing instead of a stale object.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/driver_abi.h"

#include "record_kinds.h"

namespace quillon::sqldrv {

enum class HandleKind { kDataSet, kRecord };

struct HandleObject {
  explicit HandleObject(HandleKind kind) : handle_kind(kind) {}
  virtual ~HandleObject() = default;
  const HandleKind handle_kind;
};

// A record block as the driver hands it out: the size word, then the items. A record object
// taken over from a freed handle reuses its memory.
class RecordBlock {
 public:
  // A copy of the block, whose buffer holds `available` bytes. Raises Error("Record block is
  // truncated") when they do not hold the size word and the items it counts.
  void Assign(const uint8_t* block, size_t available);
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }
  // The counted value of the first item with the tag, or nullptr.
  const uint8_t* GetField(uint32_t tag) const;

 private:
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(4, 0);
};

struct DataSetObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::kDataSet;
  DataSetObject() : HandleObject(kKind) {}
  const RecordKind* kind = nullptr;
  int64_t store = 0;
  // The identifier as a counted value.
  std::vector<uint8_t> uid;
  // Write operations this handle has open.
  int write_depth = 0;
  // Records read ahead by a walk: `walk` from index `walk_next` on are the records that follow
  // the record `walk_after`, as the database held them when `walk_state` was current; when
  // `walk_at_end`, nothing follows the last of them.
  struct WalkEntry {
    int64_t id;
    // The record block: `size` bytes at `offset` of `walk_blocks`.
    size_t offset;
    size_t size;
  };
  std::vector<WalkEntry> walk;
  std::string walk_blocks;
  size_t walk_next = 0;
  int64_t walk_after = -1;
  bool walk_at_end = false;
  std::pair<uint64_t, int64_t> walk_state{0, -1};
};

struct RecordObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::kRecord;
  RecordObject() : HandleObject(kKind) {}
  const RecordKind* kind = nullptr;
  int64_t store = 0;
  int64_t id = 0;
  // The record as it was read, large fields as stubs; what GetField and GetRecord point into.
  RecordBlock block;
  // Read positions inside large fields.
  std::map<uint32_t, int64_t> positions;
  // Values being written between BeginFieldUpdate and EndFieldUpdate.
  std::map<uint32_t, std::string> pending;
};

// Handles are slots of a table: the slot's index in the low 32 bits and, above them, the number of
// times the slot was taken, so that a number, once freed, never names an object again.
class HandleRegistry {
 public:
  QHandle Add(std::unique_ptr<HandleObject> object);
  // The object of a live handle of that class, else nullptr.
  template <typename T>
  T* Find(QHandle handle) const {
    HandleObject* object = Lookup(handle);
    return object != nullptr && object->handle_kind == T::kKind ? static_cast<T*>(object) : nullptr;
  }
  // Takes the object out of the registry; nullptr for an unknown handle.
  std::unique_ptr<HandleObject> Remove(QHandle handle);
  // Frees every object; their handles stay dead.
  void Clear();
  size_t Size() const { return live_; }

 private:
  struct Slot {
    std::unique_ptr<HandleObject> object;
    uint32_t uses = 0;
  };

  HandleObject* Lookup(QHandle handle) const {
    const auto index = static_cast<uint64_t>(handle) & 0xFFFFFFFFu;
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    return slot.uses == static_cast<uint64_t>(handle) >> 32 ? slot.object.get() : nullptr;
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

}  // namespace quillon::sqldrv
