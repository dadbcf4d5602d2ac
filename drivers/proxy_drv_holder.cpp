/*
 * Carries out the remote driver's operations. Each entry point runs its work inside Guard or
 * GuardVoid with its export index and neutral result. It finds the proxy behind the handle among
 * this holder's objects and lets that data set or record do the work through the holder's request
 * helpers; GetDataSetHandle and the key requests build their requests here. Every request starts
 * with the remote driver id, and chains of parent records travel as the records' server handles.
 * Keys of option sections and the change stamp are answered locally and never sent.
 */
#include "drivers/proxy_drv_holder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "drivers/proxy_objects.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/tld_params.h"

#include "proxy_requests.h"

namespace quillon {

using namespace proxy;

namespace {

using namespace driver_export;

// Used for records of any remote holder, so the handle is looked up without checking its owner;
// anything other than a record gives nullptr.
const uint8_t* ProxyField(QHandle record, int32_t tag) {
  const TProxyObject* proxy = TProxyObject::FromHandle(record);
  return proxy == nullptr || !proxy->IsRecord()
             ? nullptr
             : static_cast<const TProxyRecord*>(proxy)->Field(tag);
}

}  // namespace

TProxyDrvHolder::TProxyDrvHolder(std::string_view name, const TGuid& guid, int32_t remote_id,
                                 TControlChannel& channel)
    : TDrvHolder(name, guid), remote_id_(remote_id), channel_(channel) {}

TProxyDrvHolder::~TProxyDrvHolder() {
  TProxyObject::DetachAll(this);
}

std::vector<uint32_t> TProxyDrvHolder::PendingFrees() const {
  std::lock_guard lock(frees_guard_);
  // Returned as a copy taken under frees_guard_.
  return pending_frees_;
}

bool TProxyDrvHolder::Load(const std::string&) {
  // An empty operations table: the overrides of this class do the work, with no library behind
  // them.
  BindOperations(TDriverOps{});
  return true;
}

// ---- Requests

TltldStream& TProxyDrvHolder::StartRequest() {
  TltldStream& stream = channel_.BeginRequest();
  // remote_id_ leads every request, ahead of the parameters the caller then writes.
  WriteIntParam(stream, remote_id_);
  return stream;
}

bool TProxyDrvHolder::ReadNewHandleAndBlob(TltldStream& reply, int64_t limit, uint32_t& server,
                                           const uint8_t*& blob, uint32_t& size) {
  int32_t value = 0;
  if (!ReadIntParam(reply, limit, value)) return Malformed();
  // A handle of 0 means no object was made: the result is false without a report, because the
  // reply is well formed.
  if (value == 0) return false;
  server = static_cast<uint32_t>(value);
  if (!ReadBlobParam(reply, limit, blob, size)) {
    // The handle already read is queued back, so the server does not keep it open.
    QueueFree(server);
    return Malformed();
  }
  return true;
}

// ---- Lookups

TProxyDataSet* TProxyDrvHolder::DataSetOf(QHandle handle) const {
  TProxyObject* object = TProxyObject::FromHandleOf(handle, this);
  return object != nullptr && object->IsDataSet() ? static_cast<TProxyDataSet*>(object) : nullptr;
}

TProxyRecord* TProxyDrvHolder::RecordOf(QHandle handle) const {
  TProxyObject* object = TProxyObject::FromHandleOf(handle, this);
  return object != nullptr && object->IsRecord() ? static_cast<TProxyRecord*>(object) : nullptr;
}

bool TProxyDrvHolder::ChainHandles(const TParentChain* chain, std::vector<uint8_t>& handles) {
  handles.clear();
  // A null or empty chain is an empty list; a positive count with no entries fails.
  if (chain == nullptr || chain->count <= 0) return true;
  if (chain->entries == nullptr) return false;
  // Example: three entries give 12 bytes, with the server handle of entry i stored little-endian
  // at bytes 4i to 4i+3.
  handles.resize(static_cast<size_t>(chain->count) * 4);
  for (int32_t i = 0; i < chain->count; ++i) {
    const TProxyObject* record = TProxyObject::FromHandle(chain->entries[i].record);
    // A record without a server handle, or a handle that is not a record, fails the whole chain,
    // and no request is sent.
    if (record == nullptr || !record->IsRecord() || record->ServerHandle() == 0) return false;
    StoreLe32(handles.data() + 4 * i, record->ServerHandle());
  }
  return true;
}

TProxyRecord* TProxyDrvHolder::MakeRecord(int32_t type, uint32_t server_handle,
                                          const uint8_t* items, uint32_t size) {
  TProxyRecord* record = TProxyRecord::Create(this, type, server_handle, items, size);
  if (record == nullptr) Malformed();
  return record;
}

// ---- Operations

int32_t TProxyDrvHolder::Initialize(TDrvLogHook, const char*) {
  // Initialize is never forwarded to the server.
  return -1;
}

QHandle TProxyDrvHolder::GetDataSetHandle(int32_t type, const uint8_t* params,
                                          const TParentChain* chain) {
  return Guard(kGetDataSetHandle, QHandle{0}, [&]() -> QHandle {
    if (type == kOptionKeys) {
      // The keys of a mirror's section are served from the same working copy.
      TProxyOptDataSet* keys = TProxyOptDataSet::KeysOf(this, chain);
      return keys ? keys->Handle() : 0;
    }
    std::vector<uint8_t> handles;
    // A chain that cannot be sent gives 0 before any request is made.
    if (!ChainHandles(chain, handles)) return 0;
    QHandle made = 0;
    // The data set proxy is made only after a nonzero handle and its uid have been read from the
    // reply.
    Call(
        kReqGetDataSetHandle,
        [&](TltldStream& s) {
          WriteIntParam(s, type);
          WriteCountedParam(s, params);
          WriteHandles(s, handles);
        },
        [&](TltldStream& r, int64_t limit) {
          uint32_t handle = 0;
          const uint8_t* uid = nullptr;
          uint32_t size = 0;
          if (!ReadNewHandleAndBlob(r, limit, handle, uid, size)) return false;
          // Option sections get a mirror proxy, and every other type gets a plain data set proxy;
          // the caller receives the proxy's handle, not the server's.
          TProxyDataSet* set = type == kOptionSections
                                   ? TProxyOptDataSet::Sections(this, handle, uid, size)
                                   : new TProxyDataSet(this, type, handle, uid, size);
          made = set->Handle();
          return true;
        });
    return made;
  });
}

int32_t TProxyDrvHolder::GetDataSetType(QHandle data_set) {
  return Guard(kGetDataSetType, 0, [&] {
    const TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->DataSetType() : 0;
  });
}

const uint8_t* TProxyDrvHolder::GetDataSetUID(QHandle data_set) {
  return Guard(kGetDataSetUID, static_cast<const uint8_t*>(nullptr), [&]() -> const uint8_t* {
    const TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Uid() : nullptr;
  });
}

int32_t TProxyDrvHolder::GetRecordCount(QHandle data_set) {
  return Guard(kGetRecordCount, 0, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Count(*this) : 0;
  });
}

QHandle TProxyDrvHolder::GetRecordHandle(QHandle data_set, const uint8_t* key) {
  return Guard(kGetRecordHandle, QHandle{0}, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Find(*this, key) : 0;
  });
}

QHandle TProxyDrvHolder::NextRecord(QHandle data_set, QHandle record) {
  return Guard(kNextRecord, QHandle{0}, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Next(*this, record) : 0;
  });
}

const uint8_t* TProxyDrvHolder::GetField(QHandle record, int32_t tag) {
  return Guard(kGetField, static_cast<const uint8_t*>(nullptr), [&]() -> const uint8_t* {
    const TProxyRecord* proxy = RecordOf(record);
    return proxy ? proxy->Field(tag) : nullptr;
  });
}

const uint8_t* TProxyDrvHolder::GetRecord(QHandle record) {
  return Guard(kGetRecord, static_cast<const uint8_t*>(nullptr), [&]() -> const uint8_t* {
    const TProxyRecord* proxy = RecordOf(record);
    return proxy ? proxy->Block() : nullptr;
  });
}

int32_t TProxyDrvHolder::GetFieldLength(QHandle record, int32_t tag) {
  return Guard(kGetFieldLength, 0, [&] {
    const TProxyRecord* proxy = RecordOf(record);
    return proxy ? proxy->FieldLength(tag) : 0;
  });
}

int32_t TProxyDrvHolder::GetRecordLength(QHandle record) {
  return Guard(kGetRecordLength, 0, [&] {
    const TProxyRecord* proxy = RecordOf(record);
    return proxy ? proxy->RecordLength() : 0;
  });
}

int32_t TProxyDrvHolder::InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  // Cleared before Guard, so the caller sees 0 whenever no record is handed out.
  if (record != nullptr) *record = 0;
  return Guard(kInsertRecord, kFailed, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Insert(*this, block, record) : kFailed;
  });
}

int32_t TProxyDrvHolder::UpdateRecord(QHandle data_set, const uint8_t* changes,
                                      const uint8_t* key) {
  return Guard(kUpdateRecord, kFailed, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Update(*this, changes, key) : kFailed;
  });
}

int32_t TProxyDrvHolder::DeleteRecord(QHandle data_set, const uint8_t* key) {
  // Unlike insert and update, a missing data set gives 0 here rather than kFailed.
  return Guard(kDeleteRecord, 0, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->Delete(*this, key) : 0;
  });
}

const uint8_t* TProxyDrvHolder::KeyRequest(int32_t code, int32_t type, const TParentChain* chain,
                                           const TParentChain* second_chain) {
  // The lock serialises key requests because they share key_buffer_. The returned pointer still
  // points into that buffer after the lock is released and stays valid until the next key request
  // on this holder.
  std::lock_guard lock(key_guard_);
  // Reset first, so a failed or keyless request gives nullptr instead of the previous key.
  has_key_ = false;
  key_buffer_.clear();
  std::vector<uint8_t> handles;
  std::vector<uint8_t> second;
  if (!ChainHandles(chain, handles)) return nullptr;
  // Only GetExistKey sends a second chain.
  if (code == kReqGetExistKey && !ChainHandles(second_chain, second)) return nullptr;
  Call(
      code,
      [&](TltldStream& s) {
        WriteIntParam(s, type);
        WriteHandles(s, handles);
        if (code == kReqGetExistKey) WriteHandles(s, second);
      },
      [&](TltldStream& r, int64_t limit) {
        const uint8_t* key = nullptr;
        uint32_t size = 0;
        if (!ReadBlobParam(r, limit, key, size)) return Malformed();
        // A reply with no key blob is well formed and gives nullptr.
        if (key == nullptr) return true;
        // Example: a 6-byte key gives a 10-byte buffer, with the length 6 stored little-endian in
        // the first 4 bytes and the key after it.
        key_buffer_.resize(size_t{4} + size);
        StoreLe32(key_buffer_.data(), size);
        std::copy(key, key + size, key_buffer_.begin() + 4);
        has_key_ = true;
        return true;
      });
  return has_key_ ? key_buffer_.data() : nullptr;
}

const uint8_t* TProxyDrvHolder::GetNewKey(int32_t type, const TParentChain* chain) {
  return Guard(kGetNewKey, static_cast<const uint8_t*>(nullptr),
               [&] { return KeyRequest(kReqGetNewKey, type, chain, nullptr); });
}

const uint8_t* TProxyDrvHolder::GetExistKey(int32_t type, const TParentChain* chain,
                                            const TParentChain* second_chain) {
  return Guard(kGetExistKey, static_cast<const uint8_t*>(nullptr),
               [&] { return KeyRequest(kReqGetExistKey, type, chain, second_chain); });
}

void TProxyDrvHolder::ClearDataSet(QHandle data_set) {
  GuardVoid(kClearDataSet, [&] {
    if (TProxyDataSet* set = DataSetOf(data_set)) set->Clear(*this);
  });
}

QHandle TProxyDrvHolder::NextRecordByValue(QHandle data_set, QHandle record, int32_t match,
                                           const uint8_t* item) {
  return Guard(kNextRecordByValue, QHandle{0}, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->NextByValue(*this, record, match, item) : 0;
  });
}

int32_t TProxyDrvHolder::CountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  return Guard(kCountByValue, 0, [&] {
    TProxyDataSet* set = DataSetOf(data_set);
    return set ? set->CountByValue(*this, item, match) : 0;
  });
}

intptr_t TProxyDrvHolder::DoSpecial(QHandle handle, int32_t code, intptr_t param) {
  return Guard(kDoSpecial, intptr_t{0}, [&]() -> intptr_t {
    if (code == kSpecialGetStamp) {
      // param is an address in this process: eight zero bytes are written there, and nothing is
      // sent.
      if (param != 0) std::memset(reinterpret_cast<void*>(param), 0, sizeof(int64_t));
      return 0;
    }
    TProxyObject* object = TProxyObject::FromHandleOf(handle, this);
    // Other codes go to the proxy itself, which forwards them when it has a server handle.
    return object ? object->Special(*this, code, param) : 0;
  });
}

intptr_t TProxyObject::Special(TProxyDrvHolder& holder, int32_t code, intptr_t param) {
  // An object with no server object behind it answers 0 without a request.
  if (ServerHandle() == 0) return 0;
  int32_t result = 0;
  if (!holder.CallForInt(
          kReqDoSpecial,
          [&](TltldStream& s) {
            WriteIntParam(s, ServerHandle());
            WriteIntParam(s, code);
            // Only the low 32 bits of param travel.
            WriteIntParam(s, static_cast<int32_t>(param));
          },
          result)) {
    return 0;
  }
  return result;
}

// The stamp reads as 0 unless the boundary request brings one.
void TProxyDrvHolder::Boundary(int export_index, TLockBoundary boundary, QHandle data_set,
                               int64_t* stamp) {
  GuardVoid(export_index, [&] {
    // Zeroed before the lookup, so an unknown data set still leaves 0.
    if (stamp != nullptr) *stamp = 0;
    if (TProxyDataSet* set = DataSetOf(data_set)) set->Boundary(*this, boundary, stamp);
  });
}

void TProxyDrvHolder::OnBeginRead(QHandle data_set, int64_t* stamp) {
  Boundary(kOnBeginRead, TLockBoundary::kBeginRead, data_set, stamp);
}

void TProxyDrvHolder::OnEndRead(QHandle data_set, int64_t* stamp) {
  Boundary(kOnEndRead, TLockBoundary::kEndRead, data_set, stamp);
}

void TProxyDrvHolder::OnBeginWrite(QHandle data_set, int64_t* stamp) {
  Boundary(kOnBeginWrite, TLockBoundary::kBeginWrite, data_set, stamp);
}

void TProxyDrvHolder::OnEndWrite(QHandle data_set, int64_t* stamp) {
  Boundary(kOnEndWrite, TLockBoundary::kEndWrite, data_set, stamp);
}

TFieldReader TProxyDrvHolder::FieldReader() const {
  // ProxyField checks no owner, so one reader serves every remote holder.
  return &ProxyField;
}

}  // namespace quillon
