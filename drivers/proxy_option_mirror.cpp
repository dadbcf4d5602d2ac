// The option mirror: option sections (type 15) and their keys (type 16) are served by the local
// option sets over the mirror's working copy. Only a sections set's lock boundaries reach the
// server, with the refresh of the mirror (519) and the changes made in it (520).
#include <string>
#include <utility>
#include <vector>

#include "drivers/proxy_drv_holder.h"
#include "drivers/proxy_objects.h"
#include "drivers/remote_option_blocks.h"
#include "foundation/counted_value.h"
#include "foundation/tld_params.h"

#include "builtin_set.h"
#include "opt_sets.h"
#include "proxy_requests.h"

namespace quillon {

using namespace proxy;

namespace {

// Text bytes of the two option blocks of one 520 request: after the driver id, the data-set
// handle and the two length words.
constexpr size_t kOptionBlocksCapacity = kMaxPacketPayload - 2 * kIdParamSize - 8;

}  // namespace

// Gives the keys set of the section record at the head of the parent chain. It returns nullptr if
// the chain is empty, if its first entry is not an option record, or if that record is itself a
// key, because only sections hold keys.
TProxyOptDataSet* TProxyOptDataSet::KeysOf(TProxyDrvHolder* holder, const TParentChain* chain) {
  if (chain == nullptr || chain->count < 1 || chain->entries == nullptr) return nullptr;
  TProxyObject* parent = TProxyObject::FromHandle(chain->entries[0].record);
  if (parent == nullptr || !parent->IsOption() || !parent->IsRecord()) return nullptr;
  const TOptRecord* section = static_cast<const TProxyOptRecord*>(parent)->Local();
  if (section->IsKey()) return nullptr;
  return Keys(holder, *section);
}

// Answered from the local working copy alone; no request reaches the server.
int32_t TProxyOptDataSet::Count(TProxyDrvHolder&) {
  return local_->Count();
}

// The local record found by the counted key is wrapped into a holder handle that carries this
// set's data-set type.
QHandle TProxyOptDataSet::Find(TProxyDrvHolder& holder, const uint8_t* key) {
  return TProxyOptRecord::WrapHandle(&holder, DataSetType(), local_->Find(CountedToStr(key)));
}

// Handle 0 starts the walk at the front. A handle that names no option record ends the walk with 0
// rather than restarting it.
QHandle TProxyOptDataSet::Next(TProxyDrvHolder& holder, QHandle record) {
  TCustomBuiltinRecord* after = nullptr;
  if (record != 0) {
    const TProxyRecord* current = holder.RecordOf(record);
    if (current == nullptr || !current->IsOption()) return 0;
    after = static_cast<const TProxyOptRecord*>(current)->Local();
  }
  return TProxyOptRecord::WrapHandle(&holder, DataSetType(), local_->Next(after));
}

// If the local insert fails, any record it made is released, and a zero result without a record is
// turned into kFailed. When the caller passes no slot for the handle, the wrapped handle is freed
// at once.
int32_t TProxyOptDataSet::Insert(TProxyDrvHolder& holder, const uint8_t* block, QHandle* record) {
  TCustomBuiltinRecord* local = nullptr;
  const int32_t result = local_->Insert(block, &local);
  if (result != 0 || local == nullptr) {
    Release(local);
    return result != 0 ? result : kFailed;
  }
  const QHandle made = TProxyOptRecord::WrapHandle(&holder, DataSetType(), local);
  if (record != nullptr) {
    *record = made;
  } else {
    holder.FreeHandle(made);
  }
  return 0;
}

int32_t TProxyOptDataSet::Update(TProxyDrvHolder&, const uint8_t* changes, const uint8_t* key) {
  return local_->Update(changes, CountedToStr(key));
}

// A true answer from the local Delete becomes -1 and a false answer becomes 0.
int32_t TProxyOptDataSet::Delete(TProxyDrvHolder&, const uint8_t* key) {
  return local_->Delete(CountedToStr(key)) ? -1 : 0;
}

void TProxyOptDataSet::Clear(TProxyDrvHolder&) {}

QHandle TProxyOptDataSet::NextByValue(TProxyDrvHolder&, QHandle, int32_t, const uint8_t*) {
  return 0;
}

int32_t TProxyOptDataSet::CountByValue(TProxyDrvHolder&, const uint8_t* item, int32_t match) {
  return local_->CountByValue(item, match);
}

intptr_t TProxyOptDataSet::Special(TProxyDrvHolder&, int32_t, intptr_t) {
  return 0;
}

// Without a mirror, each boundary only locks or unlocks the local set. With a mirror, changes go
// out before the server's end-write boundary so that they land inside the server's write lock. The
// refresh comes after a begin boundary, so the working copy shows the server's state under the
// lock just taken.
void TProxyOptDataSet::Boundary(TProxyDrvHolder& holder, TLockBoundary boundary, int64_t* stamp) {
  if (!HasMirror()) {
    switch (boundary) {
      case TLockBoundary::kBeginRead:
        local_->BeginRead();
        break;
      case TLockBoundary::kEndRead:
        local_->EndRead();
        break;
      case TLockBoundary::kBeginWrite:
        local_->BeginWrite();
        break;
      case TLockBoundary::kEndWrite:
        local_->EndWrite();
        break;
    }
    return;
  }
  if (boundary == TLockBoundary::kEndWrite) SendOptions(holder);
  TProxyDataSet::Boundary(holder, boundary, stamp);
  if (boundary == TLockBoundary::kBeginRead || boundary == TLockBoundary::kBeginWrite) {
    FetchOptions(holder);
  }
}

// Options that take more than one packet come as list elements of two blocks each before the
// reply 0; the mirror takes them once all have come.
void TProxyOptDataSet::FetchOptions(TProxyDrvHolder& holder) {
  // Parts are collected first and applied only if the whole list arrives. A failed or malformed
  // list leaves the working copy as it was.
  std::vector<TOptionChanges> parts;
  if (holder.CallList(
          kReqRefreshOptions, [&](TltldStream& s) { WriteIntParam(s, ServerHandle()); },
          [&](TltldStream& r, int64_t limit) {
            TOptionChanges changes;
            if (!ReadOptionBlocks(r, limit, changes)) return Malformed();
            parts.push_back(std::move(changes));
            return true;
          })) {
    for (const TOptionChanges& part : parts) Refresh(part);
  }
}

// TakeChanges hands over the pending changes. They are split into parts whose text fits
// kOptionBlocksCapacity, and each part is posted without waiting for a reply. Entries too large
// for any single part come back in left_out and are only reported.
void TProxyOptDataSet::SendOptions(TProxyDrvHolder& holder) {
  std::vector<std::pair<std::string, std::string>> left_out;
  const std::vector<TOptionChanges> parts =
      SplitOptionChanges(TakeChanges(), kOptionBlocksCapacity, &left_out);
  for (const TOptionChanges& part : parts) {
    holder.Post(kReqSendOptions, [&](TltldStream& s) {
      WriteIntParam(s, ServerHandle());
      WriteOptionBlocks(s, part);
    });
  }
  for (const auto& [section, key] : left_out) {
    ReportToErrorHook("Option too large to send: [" + section + "] " + key);
  }
}

// Field positions and data are served by the local record; none of these calls reaches the server.
int32_t TProxyOptRecord::Position(TProxyDrvHolder&, int32_t tag) {
  return local_->FieldPosition(tag);
}

void TProxyOptRecord::Place(TProxyDrvHolder&, int32_t tag, int32_t position) {
  local_->SetFieldPosition(tag, position);
}

int32_t TProxyOptRecord::Read(TProxyDrvHolder&, int32_t tag, int32_t count, void* buffer) {
  return local_->ReadFieldData(tag, count, buffer);
}

}  // namespace quillon
