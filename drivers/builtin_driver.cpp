/*
 * Turns driver handles into references to this driver's objects. A handle is an object's address,
 * kept in a process-wide map under live_guard, and the map owns one reference per handle. Each
 * operation resolves its handle through Ref, which takes a reference of its own for the call and
 * checks the object's type, so an unknown, freed or wrong-kind handle gives the operation's
 * neutral result. Guarded turns any exception into that result as well. FreeHandle and Finalize
 * take entries out of the map under the lock and release them after unlocking.
 */
#include "drivers/builtin_driver.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drivers/builtin_settings.h"
#include "foundation/counted_value.h"

#include "builtin_file_logs.h"
#include "builtin_global_admins.h"
#include "opt_sets.h"

namespace quillon {

namespace {

// The objects handed out as handles, each holding the reference its handle stands for.
std::mutex live_guard;

std::unordered_map<QHandle, TRefObject*>& Live() {
  // Never destroyed, so that handles freed from static objects at exit find it.
  static auto* live = new std::unordered_map<QHandle, TRefObject*>();
  return *live;
}

// A null object gives handle 0, which every lookup treats as no object; otherwise the map takes
// over the reference the caller held.
QHandle Register(TRefObject* object) {
  if (object == nullptr) return 0;
  const auto handle = reinterpret_cast<QHandle>(object);
  std::lock_guard lock(live_guard);
  Live().emplace(handle, object);
  return handle;
}

// A live object of type T behind a handle, with a reference held for the call.
template <typename T>
class Ref {
 public:
  // The lookup and AddRef happen under one lock, so a FreeHandle on another thread cannot release
  // the object between them; a wrong type leaves object_ null.
  explicit Ref(QHandle handle) {
    if (handle == 0) return;
    std::lock_guard lock(live_guard);
    const auto found = Live().find(handle);
    if (found == Live().end()) return;
    object_ = dynamic_cast<T*>(found->second);
    if (object_ != nullptr) object_->AddRef();
  }
  ~Ref() { Release(object_); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* operator->() const { return object_; }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

using SetRef = Ref<TCustomBuiltinSet>;
using RecordRef = Ref<TCustomBuiltinRecord>;

// The empty record block: a size word of 0.
alignas(4) constexpr uint8_t kEmptyBlock[4] = {0, 0, 0, 0};

// Runs body; an exception gives the neutral result, as nothing may leave a driver operation.
template <typename R, typename Body>
R Guarded(R neutral, Body&& body) noexcept {
  // Each body returns a value, or the neutral one when it throws: null, 0 or -1, depending on the
  // operation.
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

template <typename Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

extern "C" {

int32_t IntInitialize(TDrvLogHook log_hook, const char*) {
  SetBuiltinLogHook(log_hook);
  return -1;
}

// Objects are collected and the map is emptied under the lock, but they are released after it is
// dropped, so that no destructor runs inside the critical section.
int32_t IntFinalize() {
  GuardedVoid([] {
    std::vector<TRefObject*> objects;
    {
      std::lock_guard lock(live_guard);
      for (const auto& [handle, object] : Live()) objects.push_back(object);
      Live().clear();
    }
    for (TRefObject* object : objects) Release(object);
  });
  SetBuiltinLogHook(nullptr);
  return -1;
}

// A handle not in the map, such as one already freed, is ignored, so freeing it twice does nothing
// the second time.
void IntFreeHandle(QHandle handle) {
  GuardedVoid([handle] {
    TRefObject* object = nullptr;
    {
      std::lock_guard lock(live_guard);
      const auto found = Live().find(handle);
      if (found == Live().end()) return;
      object = found->second;
      Live().erase(found);
    }
    Release(object);
  });
}

// The option sections, global administrators and file logs need no parent; any other type gives 0.
QHandle IntGetDataSetHandle(int32_t type, const uint8_t*, const TParentChain* chain) {
  return Guarded<QHandle>(0, [&]() -> QHandle {
    switch (type) {
      case kOptionSections:
        return Register(new TOptSections());
      case kOptionKeys: {
        // The keys of the section record that heads the chain.
        if (chain == nullptr || chain->count < 1 || chain->entries == nullptr) return 0;
        // The chain's first entry must be a live handle to a section record, not a key; anything
        // else gives 0.
        const Ref<TOptRecord> section(chain->entries[0].record);
        if (!section || section->IsKey()) return 0;
        return Register(new TOptKeys(*section.get()));
      }
      case kGlobalAdmins:
        return Register(new TBuiltinGlobalAdmins());
      case kFileLogs:
        return Register(new TBuiltinFileLogs());
      default:
        return 0;
    }
  });
}

int32_t IntGetDataSetType(QHandle data_set) {
  return Guarded<int32_t>(0, [&] {
    const SetRef set(data_set);
    return set ? set->DataSetType() : 0;
  });
}

const uint8_t* IntGetDataSetUID(QHandle data_set) {
  return Guarded<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    const SetRef set(data_set);
    return set ? set->Uid() : nullptr;
  });
}

int32_t IntGetRecordCount(QHandle data_set) {
  return Guarded<int32_t>(0, [&] {
    const SetRef set(data_set);
    return set ? set->Count() : 0;
  });
}

QHandle IntGetRecordHandle(QHandle data_set, const uint8_t* key) {
  return Guarded<QHandle>(0, [&]() -> QHandle {
    const SetRef set(data_set);
    // The key comes as a counted string. A record Find cannot locate comes back null and so
    // becomes handle 0.
    return set ? Register(set->Find(CountedToStr(key))) : 0;
  });
}

QHandle IntNextRecord(QHandle data_set, QHandle record) {
  return Guarded<QHandle>(0, [&]() -> QHandle {
    const SetRef set(data_set);
    if (!set) return 0;
    // Record 0 asks for the first record; otherwise the current record must be live. Each record
    // returned is a new handle, which the caller frees on its own.
    if (record == 0) return Register(set->Next(nullptr));
    const RecordRef current(record);
    return current ? Register(set->Next(current.get())) : 0;
  });
}

const uint8_t* IntGetField(QHandle record, int32_t tag) {
  return Guarded<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    const RecordRef rec(record);
    return rec ? rec->Field(tag) : nullptr;
  });
}

const uint8_t* IntGetRecord(QHandle record) {
  return Guarded<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    const RecordRef rec(record);
    return rec ? rec->Block() : nullptr;
  });
}

int32_t IntGetFieldLength(QHandle record, int32_t tag) {
  return Guarded<int32_t>(0, [&] {
    const RecordRef rec(record);
    return rec ? rec->FieldLength(tag) : 0;
  });
}

int32_t IntGetRecordLength(QHandle record) {
  return Guarded<int32_t>(0, [&] {
    const RecordRef rec(record);
    return rec ? rec->RecordLength() : 0;
  });
}

int32_t IntGetFieldPosition(QHandle record, int32_t tag) {
  // -1 is the neutral position, both for a bad handle and for an exception.
  return Guarded<int32_t>(-1, [&] {
    const RecordRef rec(record);
    return rec ? rec->FieldPosition(tag) : -1;
  });
}

void IntSetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  GuardedVoid([&] {
    const RecordRef rec(record);
    if (rec) rec->SetFieldPosition(tag, position);
  });
}

int32_t IntReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  return Guarded<int32_t>(0, [&] {
    const RecordRef rec(record);
    return rec ? rec->ReadFieldData(tag, count, buffer) : 0;
  });
}

int32_t IntInsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  // The output is cleared before anything runs, so a bad set or an exception still leaves 0 there.
  if (record != nullptr) *record = 0;
  return Guarded<int32_t>(-1, [&] {
    const SetRef set(data_set);
    if (!set) return -1;
    TCustomBuiltinRecord* made = nullptr;
    const int32_t result = set->Insert(block, &made);
    // The new record's reference goes to a handle when the caller wants one, and is dropped
    // otherwise; Insert's result is passed through unchanged.
    if (record != nullptr) {
      *record = Register(made);
    } else {
      Release(made);
    }
    return result;
  });
}

int32_t IntUpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key) {
  return Guarded<int32_t>(-1, [&] {
    const SetRef set(data_set);
    return set ? set->Update(changes, CountedToStr(key)) : -1;
  });
}

int32_t IntDeleteRecord(QHandle data_set, const uint8_t* key) {
  return Guarded<int32_t>(0, [&] {
    const SetRef set(data_set);
    // A successful Delete gives -1 and anything else gives 0, the same -1 that Initialize and
    // Finalize return.
    return set && set->Delete(CountedToStr(key)) ? -1 : 0;
  });
}

// Both key operations return the constant empty block, whatever they are asked.
const uint8_t* IntGetNewKey(int32_t, const TParentChain*) {
  return kEmptyBlock;
}

const uint8_t* IntGetExistKey(int32_t, const TParentChain*, const TParentChain*) {
  return kEmptyBlock;
}

// The clearing, field-writing, search-by-value and special operations do nothing and return their
// neutral values.
void IntClearDataSet(QHandle) {}

void IntBeginFieldUpdate(QHandle, int32_t) {}

void IntEndFieldUpdate(QHandle, int32_t) {}

int32_t IntWriteFieldData(QHandle, int32_t, int32_t, const void*) {
  return 0;
}

QHandle IntNextRecordByValue(QHandle, QHandle, int32_t, const uint8_t*) {
  return 0;
}

int32_t IntCountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  return Guarded<int32_t>(0, [&] {
    const SetRef set(data_set);
    return set ? set->CountByValue(item, match) : 0;
  });
}

intptr_t IntDoSpecial(QHandle, int32_t, intptr_t) {
  return 0;
}

void IntOnBeginRead(QHandle data_set) {
  GuardedVoid([&] {
    if (const SetRef set(data_set); set) set->BeginRead();
  });
}

void IntOnEndRead(QHandle data_set) {
  GuardedVoid([&] {
    if (const SetRef set(data_set); set) set->EndRead();
  });
}

void IntOnBeginWrite(QHandle data_set) {
  GuardedVoid([&] {
    if (const SetRef set(data_set); set) set->BeginWrite();
  });
}

void IntOnEndWrite(QHandle data_set) {
  GuardedVoid([&] {
    if (const SetRef set(data_set); set) set->EndWrite();
  });
}

}  // extern "C"

}  // namespace

const TDriverOps& BuiltinDriverOps() {
  // The table is built once, on first use. For each operation in QUILLON_DRIVER_OPERATIONS, the
  // macro sets the member of that name to the Int function with the same name, so every listed
  // operation needs an Int function above.
  static const TDriverOps ops = [] {
    TDriverOps o;
#define QUILLON_BIND_INTERNAL(name, result, params, args) o.name = Int##name;
    QUILLON_DRIVER_OPERATIONS(QUILLON_BIND_INTERNAL)
#undef QUILLON_BIND_INTERNAL
    return o;
  }();
  return ops;
}

}  // namespace quillon
