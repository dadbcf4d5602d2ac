/*
 * Proxies register in a process-wide live set, so a handle is only followed after its address is
 * found there. Records copy the received block after the object itself and index the length word
 * of each tag; large fields are kept as stubs whose length is patched after a rewrite. Data sets
 * keep a counted identifier and a cache of fetched records, each holding a reference. Option data
 * sets hold a local option set. A sections set also keeps a working copy and a baseline, exchanged
 * through Refresh and TakeChanges.
 */
#include "drivers/proxy_objects.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/proxy_drv_holder.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

#include "builtin_set.h"
#include "opt_mem_ini_file.h"
#include "opt_sets.h"
#include "proxy_live_set.h"

namespace quillon {

namespace {

// Largest tag of data-set types 1 to 32 (index type - 1).
constexpr int32_t kLargestTags[kDataSetTypeCount] = {
    20, 6, 26, 10, 8, 9, 9,         // 1 to 7
    3,  3, 3,  3,  3, 3,            // 8 to 13
    10, 1, 2,  10,                  // 14 to 17
    3,  3, 3,  3,  3, 3,            // 18 to 23
    22, 5, 2,  4,  1, 1, 4, 2, 10,  // 24 to 32
};

// Ties the table above to TProxyRecord::kIndexCapacity: no type may index more tags than the
// record's array holds.
static_assert(*std::max_element(std::begin(kLargestTags), std::end(kLargestTags)) == 26,
              "the records' tag index holds 26 entries");

struct TLargeField {
  int32_t type;
  int32_t tag;
};

// Searched linearly by IsLargeField; a pair absent here is treated as an ordinary counted field.
constexpr TLargeField kLargeFields[] = {
    {kUsers, 19},   {kUsers, 21},      {kUsers, 22},   {kMessages, 2},
    {kMessages, 8}, {kRemotePops, 22}, {kFileLogs, 4},
};

// The proxies alive in this process, so that a handle is checked before it is followed.
TLiveProxySet& Live() {
  // Never destroyed, so that proxies released by static objects at exit still find it.
  static auto* live = new TLiveProxySet();
  return *live;
}

}  // namespace

// Types outside 1 to 32 give 0, and a record of such a type indexes no tags at all.
int32_t LargestTag(int32_t type) {
  if (type < 1 || type > kDataSetTypeCount) return 0;
  return kLargestTags[type - 1];
}

bool IsLargeField(int32_t type, int32_t tag) {
  return std::any_of(std::begin(kLargeFields), std::end(kLargeFields),
                     [&](const TLargeField& f) { return f.type == type && f.tag == tag; });
}

// Registered before the object can be handed out as a handle.
TProxyObject::TProxyObject(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle, Kind kind)
    : holder_(holder), kind_(kind), type_(type), server_handle_(server_handle) {
  Live().Insert(this);
}

// The holder is read before the object leaves the live set. Once DetachAll has cut it loose
// (nullptr), or for objects the server does not know (handle 0), no free is queued.
TProxyObject::~TProxyObject() {
  TProxyDrvHolder* holder = holder_.load();
  Live().Erase(this);
  if (holder == nullptr || server_handle_ == 0) return;
  try {
    holder->QueueFree(server_handle_);
  } catch (...) {
    // The handle stays allocated on the server until the connection ends; nothing else is lost.
  }
}

// The address is checked against the live set before it is ever used as an object, so a freed,
// zero or made-up handle gives nullptr and is not dereferenced.
TProxyObject* TProxyObject::FromHandle(QHandle handle) {
  auto* object = reinterpret_cast<TProxyObject*>(handle);
  return Live().Contains(object) ? object : nullptr;
}

TProxyObject* TProxyObject::FromHandleOf(QHandle handle, const TProxyDrvHolder* holder) {
  auto* object = reinterpret_cast<TProxyObject*>(handle);
  return Live().Contains(object) && object->holder_.load() == holder ? object : nullptr;
}

TProxyDrvHolder* TProxyObject::Holder() const {
  return holder_.load();
}

// After this, destructors of the holder's surviving proxies find a null holder and queue nothing.
void TProxyObject::DetachAll(const TProxyDrvHolder* holder) {
  Live().ForEach([&](const void* member) {
    auto* object = static_cast<TProxyObject*>(const_cast<void*>(member));
    if (object->holder_.load() == holder) object->holder_.store(nullptr);
  });
}

// The index size is the type's largest tag, capped at 26; 0 for an unknown type.
TProxyRecord::TProxyRecord(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle, Kind kind)
    : TProxyObject(holder, type, server_handle, kind),
      index_size_(static_cast<uint8_t>(std::min<size_t>(LargestTag(type), kIndexCapacity))) {}

// One allocation holds the object and then 4 + size bytes for the block, the size the class's
// operator delete frees by address. If construction throws, the raw memory is freed here. If
// Assign refuses the items, Release destroys the record, and its destructor still queues the
// server handle.
TProxyRecord* TProxyRecord::Create(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
                                   const uint8_t* items, uint32_t size) {
  if (items == nullptr) size = 0;
  const size_t block_bytes = size_t{4} + size;
  void* memory = ::operator new(sizeof(TProxyRecord) + block_bytes);
  TProxyRecord* record = nullptr;
  try {
    record = ::new (memory) TProxyRecord(holder, type, server_handle);
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
  // Only known after construction, so set here before Assign, which may use it.
  record->inline_ = static_cast<uint8_t*>(memory) + sizeof(TProxyRecord);
  record->inline_capacity_ = block_bytes;
  if (!record->Assign(items, size)) {
    Release(record);
    return nullptr;
  }
  return record;
}

// The block is the size word then the items, placed inline when 4 + size fits, else in `grown_`.
// The index stores 4 (size word) + the item's offset + 4 (its tag word). For example, an item at
// offset 0 with tag 3 gives index_[2] = 8, where its length word starts. A later item with the
// same tag overwrites the entry.
bool TProxyRecord::Assign(const uint8_t* items, uint32_t size) {
  const size_t bytes = size_t{4} + size;
  uint8_t* target = inline_;
  if (bytes > inline_capacity_) {
    grown_.resize(bytes);
    target = grown_.data();
  }
  StoreLe32(target, size);
  if (size > 0) std::memcpy(target + 4, items, size);
  block_ = target;
  block_bytes_ = bytes;
  index_.fill(0);

  TltldItemReader reader(block_ + 4, size);
  TltldItem item;
  while (reader.Next(item)) {
    if (item.tag <= index_size_) {
      // The length word follows the size word and the item's tag.
      index_[item.tag - 1] = static_cast<uint32_t>(4 + item.offset + 4);
    }
  }
  // A malformed copy leaves the record empty rather than half indexed.
  if (reader.Malformed()) {
    block_ = empty_;
    block_bytes_ = sizeof empty_;
    index_.fill(0);
    return false;
  }
  return true;
}

int32_t TProxyRecord::RecordLength() const {
  return static_cast<int32_t>(LoadLe32(block_));
}

// Points at the item's length word, followed by its bytes.
const uint8_t* TProxyRecord::Field(int32_t tag) const {
  if (tag < 1 || tag > index_size_) return nullptr;
  const uint32_t offset = index_[static_cast<size_t>(tag - 1)];
  return offset == 0 ? nullptr : block_ + offset;
}

// For a large field the stored value is a stub. When it is 8 or 16 bytes long, its first word is
// the real length, so a stub of length 8 holding 5000 gives 5000.
int32_t TProxyRecord::FieldLength(int32_t tag) const {
  const uint8_t* field = Field(tag);
  if (field == nullptr) return 0;
  const uint32_t length = LoadLe32(field);
  if (!IsLargeField(DataSetType(), tag)) return static_cast<int32_t>(length);
  return length == 8 || length == 16 ? static_cast<int32_t>(LoadLe32(field + 4)) : 0;
}

int64_t TProxyRecord::FieldPosition(int32_t tag) const {
  const auto found = positions_.find(tag);
  return found == positions_.end() ? 0 : found->second;
}

// Negative positions are stored as 0.
void TProxyRecord::SetFieldPosition(int32_t tag, int64_t position) {
  positions_[tag] = std::max<int64_t>(position, 0);
}

// Counts of 0 or less are ignored, so a failed read or write leaves the position where it was.
void TProxyRecord::MoveFieldPosition(int32_t tag, int64_t count) {
  if (count > 0) positions_[tag] += count;
}

// Only listed large fields start a count; beginning again resets it to 0.
void TProxyRecord::BeginLargeField(int32_t tag) {
  if (IsLargeField(DataSetType(), tag)) pending_[tag] = 0;
}

void TProxyRecord::AddLargeFieldBytes(int32_t tag, int32_t count) {
  auto pending = pending_.find(tag);
  if (pending != pending_.end() && count > 0) pending->second += count;
}

// The count is capped at INT32_MAX. An 8- or 16-byte stub is patched in place in the block.
// Otherwise the block is rebuilt without the tag, and a 16-byte item is appended: the tag, length
// 8, the real length, then a zero word. Assign then re-indexes it.
void TProxyRecord::EndLargeField(int32_t tag) {
  auto pending = pending_.find(tag);
  if (pending == pending_.end()) return;
  const auto length = static_cast<uint32_t>(std::min<int64_t>(pending->second, INT32_MAX));
  pending_.erase(pending);
  if (uint8_t* field = const_cast<uint8_t*>(Field(tag))) {
    const uint32_t stub = LoadLe32(field);
    if (stub == 8 || stub == 16) {
      StoreLe32(field + 4, length);
      return;
    }
  }
  // No stub to update: the items again without the tag, then a new 8-byte stub.
  std::vector<uint8_t> items;
  TltldItemReader reader(block_ + 4, static_cast<uint32_t>(block_bytes_ - 4));
  TltldItem item;
  while (reader.Next(item)) {
    if (item.tag == static_cast<uint32_t>(tag)) continue;
    const uint8_t* start = block_ + 4 + item.offset;
    items.insert(items.end(), start, start + 8 + item.length);
  }
  uint8_t stub[16] = {};
  StoreLe32(stub, static_cast<uint32_t>(tag));
  StoreLe32(stub + 4, 8);
  StoreLe32(stub + 8, length);
  items.insert(items.end(), stub, stub + sizeof stub);
  Assign(items.data(), static_cast<uint32_t>(items.size()));
}

// Server handle 0: the destructor queues no free, and requests about it are skipped.
TProxyOptRecord::TProxyOptRecord(TProxyDrvHolder* holder, int32_t type, TOptRecord* local)
    : TProxyRecord(holder, type, 0, Kind::kOptionRecord), local_(local) {
  const uint8_t* block = local_->Block();
  // Blocks of the local option store are built here and always well formed.
  Assign(block + 4, LoadLe32(block));
}

// The caller's reference passes in, so it is released here when the proxy cannot be made.
TProxyOptRecord* TProxyOptRecord::Wrap(TProxyDrvHolder* holder, int32_t type,
                                       TCustomBuiltinRecord* local) {
  if (local == nullptr) return nullptr;
  try {
    // The option sets (opt_sets.h) make no other records.
    return new TProxyOptRecord(holder, type, static_cast<TOptRecord*>(local));
  } catch (...) {
    Release(local);
    throw;
  }
}

QHandle TProxyOptRecord::WrapHandle(TProxyDrvHolder* holder, int32_t type,
                                    TCustomBuiltinRecord* local) {
  TProxyOptRecord* proxy = Wrap(holder, type, local);
  return proxy == nullptr ? 0 : proxy->Handle();
}

TProxyOptRecord::~TProxyOptRecord() {
  Release(local_);
}

TProxyDataSet::TProxyDataSet(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
                             const uint8_t* uid, uint32_t uid_size)
    : TProxyDataSet(holder, type, server_handle, uid, uid_size, Kind::kDataSet) {}

// The identifier is stored counted: a 4-byte length, then its bytes. A null uid leaves the set
// without one, while a non-null uid of size 0 counts as a present, empty identifier.
TProxyDataSet::TProxyDataSet(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
                             const uint8_t* uid, uint32_t uid_size, Kind kind)
    : TProxyObject(holder, type, server_handle, kind) {
  if (uid == nullptr) return;
  uid_.assign(size_t{4} + uid_size, 0);
  StoreLe32(uid_.data(), uid_size);
  std::copy(uid, uid + uid_size, uid_.begin() + 4);
  has_uid_ = true;
}

TProxyDataSet::~TProxyDataSet() {
  DropCached(cache_.size());
}

// A null pointer or a length word of 0xFFFFFFFF both mean no identifier; otherwise the length word
// and that many bytes are copied.
void TProxyDataSet::SetUid(const uint8_t* counted) {
  has_uid_ = counted != nullptr && LoadLe32(counted) != 0xFFFFFFFF;
  if (!has_uid_) {
    uid_.clear();
    return;
  }
  uid_.assign(counted, counted + 4 + LoadLe32(counted));
}

// Counts above the cache's size are clamped, and entries go from the front, in fetch order.
void TProxyDataSet::DropCached(size_t count) {
  count = std::min(count, cache_.size());
  // Each record is taken out before it goes: a record that goes may make its holder send frees,
  // which must not find it still cached.
  for (; count > 0; --count) {
    TProxyRecord* record = cache_.front();
    cache_.pop_front();
    Release(record);
  }
}

TProxyOptDataSet::TProxyOptDataSet(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
                                   const uint8_t* uid, uint32_t uid_size)
    : TProxyDataSet(holder, type, server_handle, uid, uid_size, Kind::kOptionDataSet) {}

TProxyOptDataSet::~TProxyOptDataSet() {
  Release(local_);
  Release(working_);
}

// The working copy is made first because the sections set is built over it. A throw releases the
// half-built set, and its destructor releases whatever was already assigned.
TProxyOptDataSet* TProxyOptDataSet::Sections(TProxyDrvHolder* holder, uint32_t server_handle,
                                             const uint8_t* uid, uint32_t uid_size) {
  auto* set = new TProxyOptDataSet(holder, kOptionSections, server_handle, uid, uid_size);
  try {
    set->working_ = new TOptMemIniFile();
    set->local_ = new TOptSections(set->working_);
  } catch (...) {
    Release(set);
    throw;
  }
  return set;
}

// No server handle and no working copy: HasMirror is false, so Refresh returns 0 and TakeChanges
// returns nothing.
TProxyOptDataSet* TProxyOptDataSet::Keys(TProxyDrvHolder* holder, const TOptRecord& section) {
  auto* set = new TProxyOptDataSet(holder, kOptionKeys, 0, nullptr, 0);
  try {
    set->local_ = new TOptKeys(section);
    set->SetUid(set->local_->Uid());
  } catch (...) {
    Release(set);
    throw;
  }
  return set;
}

// The working copy is replaced wholesale by the updated baseline, so console edits not yet taken
// by TakeChanges are overwritten.
size_t TProxyOptDataSet::Refresh(const TOptionChanges& changes) {
  if (working_ == nullptr) return 0;
  const size_t skipped = ApplyOptionChanges(baseline_, changes);
  working_->Access([&](platform::IniFile& ini) { ini = baseline_; });
  return skipped;
}

// The working copy is copied out through Access, and that copy becomes the new baseline, so each
// change is reported once.
TOptionChanges TProxyOptDataSet::TakeChanges() {
  if (working_ == nullptr) return {};
  platform::IniFile working =
      working_->Access([](const platform::IniFile& ini) -> platform::IniFile { return ini; });
  TOptionChanges changes = DiffOptions(baseline_, working);
  baseline_ = std::move(working);
  return changes;
}

}  // namespace quillon
