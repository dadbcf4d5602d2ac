#include "drivers/proxy_drv_holder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "drivers/driver_hooks.h"
#include "drivers/internal_set.h"
#include "drivers/opt_sets.h"
#include "drivers/proxy_objects.h"
#include "drivers/remote_codes.h"
#include "drivers/remote_option_blocks.h"
#include "foundation/counted_value.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/tld_params.h"

namespace quillon {

namespace {

using namespace driver_export;

constexpr char kInvalidDataFormat[] = "Invalid data format";
constexpr char kDataSendingError[] = "Data sending error";
constexpr char kPacketIdsMismatch[] = "Packet IDs mismatch";

// InsertRecord and UpdateRecord report success as 0.
constexpr int32_t kFailed = -1;

// The parameters every request carries before its own: the remote driver id (int).
constexpr uint32_t kIdParamSize = 8;
// Server handles per 513 request: the payload holds the driver id and one blob.
constexpr size_t kHandlesPerFree = (kMaxPacketPayload - kIdParamSize - 4) / 4;
// Text bytes of the two option blocks of one 520 request: after the driver id, the data-set
// handle and the two length words.
constexpr size_t kOptionBlocksCapacity = kMaxPacketPayload - 2 * kIdParamSize - 8;

bool Malformed() {
  ReportToErrorHook(kInvalidDataFormat);
  return false;
}

// A reply to another request: the server's replies are no longer in step with the requests.
bool OutOfStep() {
  ReportToErrorHook(kPacketIdsMismatch);
  return false;
}

// A blob of server handles; an empty list is a blob of 0 bytes, not nothing.
void WriteHandles(TltldStream& stream, const std::vector<uint8_t>& handles) {
  static const uint8_t kNone = 0;
  WriteBlobParam(stream, handles.empty() ? &kNone : handles.data(),
                 static_cast<uint32_t>(handles.size()));
}

// Records received in one batch, released unless they reach the cache.
class TBatch {
 public:
  TBatch() = default;
  ~TBatch() {
    for (TProxyRecord* record : records_) Release(record);
  }
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

  void Add(TProxyRecord* record) { records_.push_back(record); }
  // Moves the records to the end of the cache.
  void MoveTo(std::deque<TProxyRecord*>& cache) {
    cache.insert(cache.end(), records_.begin(), records_.end());
    records_.clear();
  }

 private:
  std::vector<TProxyRecord*> records_;
};

const uint8_t* ProxyField(QHandle record, int32_t tag) {
  const TProxyObject* proxy = TProxyObject::FromHandle(record);
  return proxy == nullptr || !proxy->IsRecord()
             ? nullptr
             : static_cast<const TProxyRecord*>(proxy)->Field(tag);
}

// A local option record handed out as a proxy; the proxy takes the local reference.
QHandle WrapLocal(TProxyDrvHolder* holder, int32_t type, TCustomInternalRecord* local) {
  TProxyOptRecord* proxy = TProxyOptRecord::Wrap(holder, type, local);
  return proxy == nullptr ? 0 : proxy->Handle();
}

}  // namespace

// Marks an exchange under way: server handles freed meanwhile wait until it is over, so that a
// 513 request never goes out between a request and its replies.
class TProxyDrvHolder::TBusy {
 public:
  explicit TBusy(TProxyDrvHolder& holder) : holder_(holder) { ++holder_.busy_; }
  ~TBusy() {
    if (--holder_.busy_ != 0) return;
    try {
      bool due = false;
      {
        std::lock_guard lock(holder_.frees_guard_);
        due = holder_.pending_frees_.size() > kFreeHandlesThreshold;
      }
      if (due) holder_.SendPendingFrees();
    } catch (...) {
      // The handles stay listed for the next time.
    }
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  TProxyDrvHolder& holder_;
};

TProxyDrvHolder::TProxyDrvHolder(std::string_view name, const TGuid& guid, int32_t remote_id,
                                 TControlChannel& channel)
    : TDrvHolder(name, guid), remote_id_(remote_id), channel_(channel) {}

TProxyDrvHolder::~TProxyDrvHolder() {
  TProxyObject::DetachAll(this);
}

std::vector<uint32_t> TProxyDrvHolder::PendingFrees() const {
  std::lock_guard lock(frees_guard_);
  return pending_frees_;
}

bool TProxyDrvHolder::Load(const std::string&) {
  BindOperations(TDriverOps{});
  return true;
}

// ---- Requests

TltldStream& TProxyDrvHolder::StartRequest() {
  TltldStream& stream = channel_.BeginRequest();
  WriteIntParam(stream, remote_id_);
  return stream;
}

template <typename Build>
uint32_t TProxyDrvHolder::SendCall(int32_t code, Build&& build) {
  TltldStream& stream = StartRequest();
  build(stream);
  if (stream.Position() > kMaxPacketPayload) {
    ReportToErrorHook(kDataSendingError);
    return 0;
  }
  const uint32_t id = channel_.NextPacketId();
  return channel_.SendBuiltRequest(id, code) ? id : 0;
}

template <typename Build, typename Read>
bool TProxyDrvHolder::Call(int32_t code, Build&& build, Read&& read) {
  TBusy busy(*this);
  TExchange exchange(channel_);
  const uint32_t id = SendCall(code, build);
  if (id == 0 || !channel_.WaitReply()) return false;
  TReplyLease lease(channel_);
  if (channel_.ReplyId() != id) return OutOfStep();
  if (channel_.ReplyCode() != kRemoteOk) return false;
  TltldStream& reply = channel_.ReplyBuffer();
  reply.SetPosition(0);
  return read(reply, static_cast<int64_t>(channel_.ReplyLength()));
}

template <typename Build, typename Read>
bool TProxyDrvHolder::CallList(int32_t code, Build&& build, Read&& read) {
  TBusy busy(*this);
  TExchange exchange(channel_);
  const uint32_t id = SendCall(code, build);
  if (id == 0) return false;
  bool all_read = true;
  for (;;) {
    if (!channel_.WaitReply()) return false;
    TReplyLease lease(channel_);
    if (channel_.ReplyId() != id) return OutOfStep();
    const int32_t reply_code = channel_.ReplyCode();
    if (reply_code != kRemoteOk && reply_code != kRemoteElement) return false;
    TltldStream& reply = channel_.ReplyBuffer();
    reply.SetPosition(0);
    all_read = read(reply, static_cast<int64_t>(channel_.ReplyLength())) && all_read;
    if (reply_code == kRemoteOk) return all_read;
  }
}

template <typename Build>
bool TProxyDrvHolder::Post(int32_t code, Build&& build) {
  TBusy busy(*this);
  // Nobody waits for the reply, so an exchange sent ahead may stay open: its replies come first.
  std::lock_guard exchange(channel_.ExchangeMutex());
  TltldStream& stream = StartRequest();
  build(stream);
  // Checked before the id is abandoned: an id abandoned but never sent would hold up the
  // discarding of every later abandoned reply.
  if (stream.Position() > kMaxPacketPayload) {
    ReportToErrorHook(kDataSendingError);
    return false;
  }
  const uint32_t id = channel_.NextPacketId();
  channel_.Abandon(id);
  return channel_.SendBuiltRequest(id, code);
}

void TProxyDrvHolder::QueueFree(uint32_t server_handle) {
  bool due = false;
  {
    std::lock_guard lock(frees_guard_);
    pending_frees_.push_back(server_handle);
    due = busy_ == 0 && pending_frees_.size() > kFreeHandlesThreshold;
  }
  if (due) SendPendingFrees();
}

bool TProxyDrvHolder::ReadNewHandleAndBlob(TltldStream& reply, int64_t limit, uint32_t& server,
                                           const uint8_t*& blob, uint32_t& size) {
  int32_t value = 0;
  if (!ReadIntParam(reply, limit, value)) return Malformed();
  if (value == 0) return false;
  server = static_cast<uint32_t>(value);
  if (!ReadBlobParam(reply, limit, blob, size)) {
    QueueFree(server);
    return Malformed();
  }
  return true;
}

void TProxyDrvHolder::SendPendingFrees() {
  std::vector<uint32_t> handles;
  {
    std::lock_guard lock(frees_guard_);
    handles.swap(pending_frees_);
  }
  for (size_t start = 0; start < handles.size(); start += kHandlesPerFree) {
    const size_t count = std::min(kHandlesPerFree, handles.size() - start);
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) StoreLe32(bytes.data() + 4 * i, handles[start + i]);
    Post(kReqFreeHandles, [&](TltldStream& s) { WriteHandles(s, bytes); });
  }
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
  if (chain == nullptr || chain->count <= 0) return true;
  if (chain->entries == nullptr) return false;
  handles.resize(static_cast<size_t>(chain->count) * 4);
  for (int32_t i = 0; i < chain->count; ++i) {
    const auto* record =
        dynamic_cast<const TProxyRecord*>(TProxyObject::FromHandle(chain->entries[i].record));
    if (record == nullptr || record->ServerHandle() == 0) return false;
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
  return -1;
}

int32_t TProxyDrvHolder::Finalize() {
  GuardVoid(kFinalize, [&] { SendPendingFrees(); });
  return -1;
}

void TProxyDrvHolder::FreeHandle(QHandle handle) {
  GuardVoid(kFreeHandle, [&] { Release(TProxyObject::FromHandle(handle)); });
}

QHandle TProxyDrvHolder::GetDataSetHandle(int32_t type, const uint8_t* params,
                                          const TParentChain* chain) {
  return Guard(kGetDataSetHandle, QHandle{0}, [&]() -> QHandle {
    if (type == kOptionKeys) {
      // The keys of a mirror's section are served from the same working copy.
      if (chain == nullptr || chain->count < 1 || chain->entries == nullptr) return 0;
      const auto* section =
          dynamic_cast<const TProxyOptRecord*>(TProxyObject::FromHandle(chain->entries[0].record));
      const auto* local = section ? dynamic_cast<const TOptRecord*>(section->Local()) : nullptr;
      if (local == nullptr || local->IsKey()) return 0;
      return TProxyOptDataSet::Keys(this, *local)->Handle();
    }
    std::vector<uint8_t> handles;
    if (!ChainHandles(chain, handles)) return 0;
    QHandle made = 0;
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
  return Guard(kGetRecordCount, 0, [&]() -> int32_t {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return 0;
    if (auto* opt = dynamic_cast<TProxyOptDataSet*>(set)) return opt->Local()->Count();
    int32_t count = 0;
    if (!Call(
            kReqGetRecordCount, [&](TltldStream& s) { WriteIntParam(s, set->ServerHandle()); },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, count) || Malformed();
            })) {
      return 0;
    }
    return count;
  });
}

QHandle TProxyDrvHolder::GetRecordHandle(QHandle data_set, const uint8_t* key) {
  return Guard(kGetRecordHandle, QHandle{0}, [&]() -> QHandle {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return 0;
    if (auto* opt = dynamic_cast<TProxyOptDataSet*>(set)) {
      return WrapLocal(this, set->DataSetType(), opt->Local()->Find(CountedToStr(key)));
    }
    QHandle made = 0;
    Call(
        kReqGetRecordHandle,
        [&](TltldStream& s) {
          WriteIntParam(s, set->ServerHandle());
          WriteCountedParam(s, key);
        },
        [&](TltldStream& r, int64_t limit) {
          uint32_t server = 0;
          const uint8_t* items = nullptr;
          uint32_t size = 0;
          if (!ReadNewHandleAndBlob(r, limit, server, items, size)) return false;
          TProxyRecord* record = MakeRecord(set->DataSetType(), server, items, size);
          if (record == nullptr) return false;
          made = record->Handle();
          return true;
        });
    return made;
  });
}

// A batch requested ahead of need: the set is held until its replies are taken.
class TProxyDrvHolder::TBatchAhead : public TExchangeAhead {
 public:
  TBatchAhead(TProxyDrvHolder& holder, TProxyDataSet& set, uint32_t start, uint32_t id)
      : TExchangeAhead(&set), holder_(holder), set_(set), start_(start), id_(id) {
    set_.AddRef();
  }
  ~TBatchAhead() override { Release(&set_); }
  TBatchAhead(const TBatchAhead&) = delete;
  TBatchAhead& operator=(const TBatchAhead&) = delete;

  // Appends the batch to the set's cache; the records follow what the cache held when the batch
  // was asked for, which only ever loses entries at its front meanwhile. A discarded batch is
  // read and its handles go back to the server.
  void Finish() override { holder_.ReceiveBatch(set_, id_, false, !discarded_); }
  // The batch before this one did not reach the cache, so this one must not either.
  void Discard() { discarded_ = true; }

  bool Follows(const TProxyDataSet& set, uint32_t start) const {
    return &set == &set_ && start == start_;
  }
  uint32_t Id() const { return id_; }

 private:
  TProxyDrvHolder& holder_;
  TProxyDataSet& set_;
  const uint32_t start_;
  const uint32_t id_;
  bool discarded_ = false;
};

TProxyDrvHolder::TBatchAhead* TProxyDrvHolder::AheadFor(const TProxyDataSet& set) const {
  // Only batches are sent ahead, and a batch holds its set, so no other exchange names it.
  TExchangeAhead* ahead = channel_.Ahead();
  return ahead != nullptr && ahead->Subject() == &set ? static_cast<TBatchAhead*>(ahead) : nullptr;
}

uint32_t TProxyDrvHolder::SendBatchRequest(const TProxyDataSet& set, uint32_t start) {
  return SendCall(kReqNextRecords, [&](TltldStream& s) {
    WriteIntParam(s, set.ServerHandle());
    WriteIntParam(s, static_cast<int32_t>(start));
    WriteIntParam(s, kNextRecordBatch);
  });
}

TProxyDrvHolder::TBatchAhead* TProxyDrvHolder::AskAhead(TProxyDataSet& set, uint32_t after) {
  const uint32_t id = SendBatchRequest(set, after);
  if (id == 0) return nullptr;
  auto ahead = std::make_unique<TBatchAhead>(*this, set, after, id);
  TBatchAhead* raw = ahead.get();
  channel_.SetAhead(std::move(ahead));
  return raw;
}

bool TProxyDrvHolder::ReceiveBatch(TProxyDataSet& set, uint32_t id, bool ask_ahead, bool keep) {
  TBusy busy(*this);
  // The elements as received. The records are built only after the next batch has been asked
  // for, so that the server reads it meanwhile.
  struct Element {
    uint32_t server;  // 0: the end of the data set
    bool has_items;
    size_t offset;
    uint32_t size;
  };
  std::vector<Element> elements;
  elements.reserve(kNextRecordBatch + 1);
  std::vector<uint8_t> bytes;
  TBatchAhead* ahead = nullptr;
  bool complete = false;
  bool malformed = false;
  int32_t records = 0;
  for (;;) {
    if (!channel_.WaitReply()) break;
    TReplyLease lease(channel_);
    if (channel_.ReplyId() != id) {
      OutOfStep();
      break;
    }
    const int32_t code = channel_.ReplyCode();
    if (code == kRemoteOk) {
      complete = true;
      break;
    }
    TltldStream& reply = channel_.ReplyBuffer();
    reply.SetPosition(0);
    const auto limit = static_cast<int64_t>(channel_.ReplyLength());
    if (code == kRemoteFailed && keep) {
      // A server that could not read the data set says so; the walk must not end here as if the
      // data set did, without a word.
      std::string reason;
      ReportToErrorHook("Records could not be listed: " +
                        (ReadStrParam(reply, limit, reason) ? reason : "refused by the server"));
    }
    if (code != kRemoteElement) break;
    int32_t server = 0;
    const uint8_t* items = nullptr;
    uint32_t size = 0;
    if (!ReadIntParam(reply, limit, server)) {
      malformed = true;
      continue;
    }
    // After a bad element the rest of the list is still read, so that no packet of it is left
    // for the next request, and the handles it names go back to the server.
    if (malformed) {
      if (server != 0) QueueFree(static_cast<uint32_t>(server));
      continue;
    }
    if (server == 0) {
      elements.push_back({0, false, 0, 0});
      continue;
    }
    if (!ReadBlobParam(reply, limit, items, size)) {
      QueueFree(static_cast<uint32_t>(server));
      malformed = true;
      continue;
    }
    elements.push_back({static_cast<uint32_t>(server), items != nullptr, bytes.size(), size});
    if (items != nullptr) bytes.insert(bytes.end(), items, items + size);
    // A full batch: the data set goes on after its last record.
    if (ask_ahead && ++records == kNextRecordBatch) {
      ask_ahead = false;
      ahead = AskAhead(set, static_cast<uint32_t>(server));
    }
  }

  TBatch batch;
  for (const Element& element : elements) {
    if (element.server == 0) {
      batch.Add(nullptr);
      continue;
    }
    if (!complete || malformed || !keep) {
      QueueFree(element.server);
      continue;
    }
    TProxyRecord* record = TProxyRecord::Create(
        this, set.DataSetType(), element.server,
        element.has_items ? bytes.data() + element.offset : nullptr, element.size);
    if (record == nullptr) {
      malformed = true;
      continue;
    }
    batch.Add(record);
  }
  if (!complete || malformed) {
    if (ahead != nullptr) ahead->Discard();
    return complete ? Malformed() : false;
  }
  if (!keep) return false;
  // A short batch without the end mark: the data set may still go on.
  if (ask_ahead && !elements.empty() && elements.back().server != 0)
    AskAhead(set, elements.back().server);
  batch.MoveTo(set.Cache());
  return true;
}

bool TProxyDrvHolder::FetchBatch(TProxyDataSet& set, uint32_t start) {
  TBusy busy(*this);
  std::unique_lock exchange(channel_.ExchangeMutex());
  TBatchAhead* ahead = AheadFor(set);
  if (ahead != nullptr && ahead->Follows(set, start)) {
    // Asked for while the caller went through the batch before: its replies may be here already.
    const uint32_t id = ahead->Id();
    std::unique_ptr<TExchangeAhead> taken = channel_.TakeAhead();
    return ReceiveBatch(set, id, true, true);
  }
  channel_.FinishAhead();
  const uint32_t id = SendBatchRequest(set, start);
  return id != 0 && ReceiveBatch(set, id, true, true);
}

QHandle TProxyDrvHolder::NextRecord(QHandle data_set, QHandle record) {
  return Guard(kNextRecord, QHandle{0}, [&]() -> QHandle {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return 0;
    if (set->IsOption()) {
      auto* opt = static_cast<TProxyOptDataSet*>(set);
      TCustomInternalRecord* after = nullptr;
      if (record != 0) {
        const auto* current = dynamic_cast<const TProxyOptRecord*>(RecordOf(record));
        if (current == nullptr) return 0;
        after = current->Local();
      }
      return WrapLocal(this, set->DataSetType(), opt->Local()->Next(after));
    }

    std::lock_guard exchange(channel_.ExchangeMutex());
    std::deque<TProxyRecord*>& cache = set->Cache();
    uint32_t start = 0;
    // Entries to drop from the front; all of them when the walk starts afresh.
    std::optional<size_t> drop;
    if (record != 0) {
      const TProxyRecord* current = RecordOf(record);
      if (current == nullptr) return 0;
      start = current->ServerHandle();
      const auto found = std::find_if(cache.begin(), cache.end(), [&](const TProxyRecord* r) {
        return r != nullptr && r->ServerHandle() == start;
      });
      // A record that is not in the cache was not reached by this walk: what the cache holds
      // need not follow it, so the walk starts afresh after it.
      if (found != cache.end()) drop = static_cast<size_t>(found - cache.begin()) + 1;
    }
    // A batch asked for ahead belongs after the cache. While the walk goes on through the cache
    // it stays on its way, to be taken when the walk gets there; when the walk starts afresh it
    // is taken into the cache now, before the cache is dropped.
    if (TBatchAhead* ahead = AheadFor(*set)) {
      const bool goes_on =
          drop && cache.back() != nullptr && ahead->Follows(*set, cache.back()->ServerHandle());
      if (!goes_on) channel_.FinishAhead();
    }
    set->DropCached(drop ? *drop : cache.size());

    bool fetch = cache.empty();
    if (cache.size() == 1 && cache.front() != nullptr) {
      fetch = true;
      start = cache.front()->ServerHandle();
    }
    if (fetch && !FetchBatch(*set, start)) return 0;

    if (cache.empty()) return 0;
    if (cache.front() == nullptr) {
      set->DropCached(cache.size());
      return 0;
    }
    return static_cast<TProxyRecord*>(cache.front()->AddRef())->Handle();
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

int32_t TProxyDrvHolder::GetFieldPosition(QHandle record, int32_t tag) {
  return Guard(kGetFieldPosition, -1, [&]() -> int32_t {
    const TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr) return -1;
    if (const auto* opt = dynamic_cast<const TProxyOptRecord*>(proxy)) {
      return opt->Local()->FieldPosition(tag);
    }
    int32_t position = -1;
    if (!Call(
            kReqGetFieldPosition,
            [&](TltldStream& s) {
              WriteIntParam(s, proxy->ServerHandle());
              WriteIntParam(s, tag);
            },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, position) || Malformed();
            })) {
      return -1;
    }
    return position;
  });
}

bool TProxyDrvHolder::SendFieldPosition(const TProxyRecord& record, int32_t tag, int64_t position) {
  if (position < INT32_MIN || position > INT32_MAX) return false;
  return Call(
      kReqSetFieldPosition,
      [&](TltldStream& s) {
        WriteIntParam(s, record.ServerHandle());
        WriteIntParam(s, tag);
        WriteIntParam(s, static_cast<int32_t>(position));
      },
      [](TltldStream&, int64_t) { return true; });
}

void TProxyDrvHolder::SetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  GuardVoid(kSetFieldPosition, [&] {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr) return;
    if (const auto* opt = dynamic_cast<const TProxyOptRecord*>(proxy)) {
      opt->Local()->SetFieldPosition(tag, position);
      return;
    }
    proxy->SetFieldPosition(tag, position);
    SendFieldPosition(*proxy, tag, position);
  });
}

int32_t TProxyDrvHolder::ReadPiece(const TProxyRecord& record, int32_t tag, int32_t count,
                                   uint8_t* out) {
  int32_t result = 0;
  const bool ok = Call(
      kReqReadFieldData,
      [&](TltldStream& s) {
        WriteIntParam(s, record.ServerHandle());
        WriteIntParam(s, tag);
        WriteIntParam(s, count);
      },
      [&](TltldStream& r, int64_t limit) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ReadIntParam(r, limit, result) || !ReadBlobParam(r, limit, data, size)) {
          return Malformed();
        }
        // A piece of another size than asked is refused whole.
        if (data == nullptr || size != static_cast<uint32_t>(count)) return false;
        std::memcpy(out, data, size);
        return true;
      });
  return ok ? result : 0;
}

int32_t TProxyDrvHolder::ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  return Guard(kReadFieldData, 0, [&]() -> int32_t {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || count <= 0 || buffer == nullptr) return 0;
    if (const auto* opt = dynamic_cast<const TProxyOptRecord*>(proxy)) {
      return opt->Local()->ReadFieldData(tag, count, buffer);
    }
    if (static_cast<uint32_t>(count) <= kFieldPieceSize) {
      const int32_t got = ReadPiece(*proxy, tag, count, static_cast<uint8_t*>(buffer));
      proxy->MoveFieldPosition(tag, got);
      return got;
    }
    // The caller's buffer receives nothing unless the whole field arrived.
    std::vector<uint8_t> data(static_cast<size_t>(count));
    for (size_t done = 0; done < data.size();) {
      const auto piece =
          static_cast<int32_t>(std::min<size_t>(kFieldPieceSize, data.size() - done));
      if (done > 0 && !SendFieldPosition(*proxy, tag, proxy->FieldPosition(tag))) return 0;
      if (ReadPiece(*proxy, tag, piece, data.data() + done) != piece) return 0;
      proxy->MoveFieldPosition(tag, piece);
      done += static_cast<size_t>(piece);
    }
    std::memcpy(buffer, data.data(), data.size());
    return count;
  });
}

int32_t TProxyDrvHolder::InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  if (record != nullptr) *record = 0;
  return Guard(kInsertRecord, kFailed, [&]() -> int32_t {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return kFailed;
    if (auto* opt = dynamic_cast<TProxyOptDataSet*>(set)) {
      TCustomInternalRecord* local = nullptr;
      const int32_t result = opt->Local()->Insert(block, &local);
      if (result != 0 || local == nullptr) {
        Release(local);
        return result != 0 ? result : kFailed;
      }
      const QHandle made = WrapLocal(this, set->DataSetType(), local);
      if (record != nullptr) {
        *record = made;
      } else {
        FreeHandle(made);
      }
      return 0;
    }

    int32_t result = kFailed;
    TProxyRecord* made = nullptr;
    Call(
        kReqInsertRecord,
        [&](TltldStream& s) {
          WriteIntParam(s, set->ServerHandle());
          WriteCountedParam(s, block);
        },
        [&](TltldStream& r, int64_t limit) {
          int32_t answer = 0;
          int32_t server = 0;
          if (!ReadIntParam(r, limit, answer)) return Malformed();
          const bool has_handle = ReadIntParam(r, limit, server);
          if (answer != 0) {
            // Refused; a handle sent along all the same is given back.
            if (has_handle && server != 0) QueueFree(static_cast<uint32_t>(server));
            result = answer;
            return true;
          }
          if (!has_handle) return Malformed();
          // Success needs the new record's handle.
          if (server == 0) return false;
          const uint8_t* items = nullptr;
          uint32_t size = 0;
          if (!ReadBlobParam(r, limit, items, size)) {
            QueueFree(static_cast<uint32_t>(server));
            return Malformed();
          }
          made = MakeRecord(set->DataSetType(), static_cast<uint32_t>(server), items, size);
          if (made == nullptr) return false;
          result = 0;
          return true;
        });
    if (made != nullptr) {
      if (record != nullptr) {
        *record = made->Handle();
      } else {
        Release(made);
      }
    }
    return result;
  });
}

int32_t TProxyDrvHolder::UpdateRecord(QHandle data_set, const uint8_t* changes,
                                      const uint8_t* key) {
  return Guard(kUpdateRecord, kFailed, [&]() -> int32_t {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return kFailed;
    if (auto* opt = dynamic_cast<TProxyOptDataSet*>(set)) {
      return opt->Local()->Update(changes, CountedToStr(key));
    }
    int32_t result = kFailed;
    if (!Call(
            kReqUpdateRecord,
            [&](TltldStream& s) {
              WriteIntParam(s, set->ServerHandle());
              WriteCountedParam(s, changes);
              WriteCountedParam(s, key);
            },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, result) || Malformed();
            })) {
      return kFailed;
    }
    return result;
  });
}

int32_t TProxyDrvHolder::DeleteRecord(QHandle data_set, const uint8_t* key) {
  return Guard(kDeleteRecord, 0, [&]() -> int32_t {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return 0;
    if (auto* opt = dynamic_cast<TProxyOptDataSet*>(set)) {
      return opt->Local()->Delete(CountedToStr(key)) ? -1 : 0;
    }
    int32_t result = 0;
    if (!Call(
            kReqDeleteRecord,
            [&](TltldStream& s) {
              WriteIntParam(s, set->ServerHandle());
              WriteCountedParam(s, key);
            },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, result) || Malformed();
            })) {
      return 0;
    }
    return result;
  });
}

const uint8_t* TProxyDrvHolder::KeyRequest(int32_t code, int32_t type, const TParentChain* chain,
                                           const TParentChain* second_chain) {
  std::lock_guard lock(key_guard_);
  has_key_ = false;
  key_buffer_.clear();
  std::vector<uint8_t> handles;
  std::vector<uint8_t> second;
  if (!ChainHandles(chain, handles)) return nullptr;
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
        if (key == nullptr) return true;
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
    const TProxyDataSet* set = DataSetOf(data_set);
    // Option sets have nothing on the server to clear.
    if (set == nullptr || dynamic_cast<const TProxyOptDataSet*>(set) != nullptr) return;
    Post(kReqClearDataSet, [&](TltldStream& s) { WriteIntParam(s, set->ServerHandle()); });
  });
}

void TProxyDrvHolder::BeginFieldUpdate(QHandle record, int32_t tag) {
  GuardVoid(kBeginFieldUpdate, [&] {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || proxy->ServerHandle() == 0) return;
    Post(kReqBeginFieldUpdate, [&](TltldStream& s) {
      WriteIntParam(s, proxy->ServerHandle());
      WriteIntParam(s, tag);
    });
    proxy->BeginLargeField(tag);
    proxy->SetFieldPosition(tag, 0);
  });
}

void TProxyDrvHolder::EndFieldUpdate(QHandle record, int32_t tag) {
  GuardVoid(kEndFieldUpdate, [&] {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || proxy->ServerHandle() == 0) return;
    Post(kReqEndFieldUpdate, [&](TltldStream& s) {
      WriteIntParam(s, proxy->ServerHandle());
      WriteIntParam(s, tag);
    });
    proxy->EndLargeField(tag);
    proxy->SetFieldPosition(tag, 0);
  });
}

int32_t TProxyDrvHolder::WriteFieldData(QHandle record, int32_t tag, int32_t count,
                                        const void* buffer) {
  return Guard(kWriteFieldData, 0, [&]() -> int32_t {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || proxy->ServerHandle() == 0 || count <= 0 || buffer == nullptr) {
      return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t total = 0;
    while (total < count) {
      const auto piece = static_cast<uint32_t>(
          std::min<int64_t>(kFieldPieceSize, static_cast<int64_t>(count) - total));
      if (total > 0 && !SendFieldPosition(*proxy, tag, proxy->FieldPosition(tag))) break;
      int32_t written = 0;
      const bool ok = Call(
          kReqWriteFieldData,
          [&](TltldStream& s) {
            WriteIntParam(s, proxy->ServerHandle());
            WriteIntParam(s, tag);
            WriteBlobParam(s, bytes + total, piece);
          },
          [&](TltldStream& r, int64_t limit) {
            return ReadIntParam(r, limit, written) || Malformed();
          });
      if (!ok) break;
      // The server cannot take more than it was sent.
      const int32_t taken = std::clamp<int32_t>(written, 0, static_cast<int32_t>(piece));
      total += taken;
      proxy->MoveFieldPosition(tag, taken);
      if (written != static_cast<int32_t>(piece)) break;
    }
    proxy->AddLargeFieldBytes(tag, total);
    return total;
  });
}

QHandle TProxyDrvHolder::NextRecordByValue(QHandle data_set, QHandle record, int32_t match,
                                           const uint8_t* item) {
  return Guard(kNextRecordByValue, QHandle{0}, [&]() -> QHandle {
    const TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr || dynamic_cast<const TProxyOptDataSet*>(set) != nullptr) return 0;
    uint32_t after = 0;
    if (record != 0) {
      const TProxyRecord* current = RecordOf(record);
      if (current == nullptr) return 0;
      after = current->ServerHandle();
    }
    int32_t server = 0;
    if (!Call(
            kReqNextRecordByValue,
            [&](TltldStream& s) {
              WriteIntParam(s, set->ServerHandle());
              WriteIntParam(s, static_cast<int32_t>(after));
              WriteItemParam(s, item);
              WriteIntParam(s, match);
            },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, server) || Malformed();
            }) ||
        server == 0) {
      return 0;
    }

    const auto found = static_cast<uint32_t>(server);
    // Once a proxy was made (or refused) for the handle, it has gone back to the free list.
    bool handed_over = false;
    TProxyRecord* made = nullptr;
    Call(
        kReqGetRecordByHandle, [&](TltldStream& s) { WriteIntParam(s, server); },
        [&](TltldStream& r, int64_t limit) {
          const uint8_t* items = nullptr;
          uint32_t size = 0;
          if (!ReadBlobParam(r, limit, items, size)) return Malformed();
          if (items == nullptr) return false;
          handed_over = true;
          made = MakeRecord(set->DataSetType(), found, items, size);
          return made != nullptr;
        });
    if (!handed_over) QueueFree(found);
    return made ? made->Handle() : 0;
  });
}

int32_t TProxyDrvHolder::CountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  return Guard(kCountByValue, 0, [&]() -> int32_t {
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return 0;
    if (auto* opt = dynamic_cast<TProxyOptDataSet*>(set)) {
      return opt->Local()->CountByValue(item, match);
    }
    int32_t count = 0;
    if (!Call(
            kReqCountByValue,
            [&](TltldStream& s) {
              WriteIntParam(s, set->ServerHandle());
              WriteItemParam(s, item);
              WriteIntParam(s, match);
            },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, count) || Malformed();
            })) {
      return 0;
    }
    return count;
  });
}

intptr_t TProxyDrvHolder::DoSpecial(QHandle handle, int32_t code, intptr_t param) {
  return Guard(kDoSpecial, intptr_t{0}, [&]() -> intptr_t {
    if (code == kSpecialGetStamp) {
      if (param != 0) std::memset(reinterpret_cast<void*>(param), 0, sizeof(int64_t));
      return 0;
    }
    const TProxyObject* object = TProxyObject::FromHandle(handle);
    // Option objects live in the console only.
    if (object == nullptr || object->Holder() != this || object->ServerHandle() == 0 ||
        dynamic_cast<const TProxyOptDataSet*>(object) != nullptr) {
      return 0;
    }
    int32_t result = 0;
    if (!Call(
            kReqDoSpecial,
            [&](TltldStream& s) {
              WriteIntParam(s, object->ServerHandle());
              WriteIntParam(s, code);
              WriteIntParam(s, static_cast<int32_t>(param));
            },
            [&](TltldStream& r, int64_t limit) {
              return ReadIntParam(r, limit, result) || Malformed();
            })) {
      return 0;
    }
    return result;
  });
}

void TProxyDrvHolder::LockBoundary(int32_t code, TProxyDataSet& set, int64_t* stamp) {
  const auto build = [&](TltldStream& s) { WriteIntParam(s, set.ServerHandle()); };
  if (stamp == nullptr) {
    Post(code, build);
    return;
  }
  *stamp = 0;
  Call(code, build, [&](TltldStream& r, int64_t limit) {
    int64_t value = 0;
    try {
      if (!ReadInt64Param(r, limit, value)) return Malformed();
    } catch (const Error&) {
      return Malformed();
    }
    *stamp = value;
    return true;
  });
}

// Options that take more than one packet come as list elements of two blocks each before the
// reply 0; the mirror takes them once all have come.
void TProxyDrvHolder::RefreshOptions(TProxyOptDataSet& set) {
  std::vector<TOptionChanges> parts;
  if (CallList(
          kReqRefreshOptions, [&](TltldStream& s) { WriteIntParam(s, set.ServerHandle()); },
          [&](TltldStream& r, int64_t limit) {
            TOptionChanges changes;
            if (!ReadOptionBlocks(r, limit, changes)) return Malformed();
            parts.push_back(std::move(changes));
            return true;
          })) {
    for (const TOptionChanges& part : parts) set.Refresh(part);
  }
}

void TProxyDrvHolder::SendOptions(TProxyOptDataSet& set) {
  std::vector<std::pair<std::string, std::string>> left_out;
  const std::vector<TOptionChanges> parts =
      SplitOptionChanges(set.TakeChanges(), kOptionBlocksCapacity, &left_out);
  for (const TOptionChanges& part : parts) {
    Post(kReqSendOptions, [&](TltldStream& s) {
      WriteIntParam(s, set.ServerHandle());
      WriteOptionBlocks(s, part);
    });
  }
  for (const auto& [section, key] : left_out) {
    ReportToErrorHook("Option too large to send: [" + section + "] " + key);
  }
}

// An option set without a mirror is a local key set: its boundaries stay local. Others send the
// boundary request; an option set refreshes its mirror after a begin and sends its changes before
// the end of a write.
void TProxyDrvHolder::Boundary(int export_index, int32_t code, QHandle data_set, int64_t* stamp,
                               void (TCustomInternalSet::*local)(), bool refresh_after,
                               bool send_before) {
  GuardVoid(export_index, [&] {
    if (stamp != nullptr) *stamp = 0;
    TProxyDataSet* set = DataSetOf(data_set);
    if (set == nullptr) return;
    auto* opt = dynamic_cast<TProxyOptDataSet*>(set);
    if (opt != nullptr && !opt->HasMirror()) {
      (opt->Local()->*local)();
      return;
    }
    if (opt != nullptr && send_before) SendOptions(*opt);
    LockBoundary(code, *set, stamp);
    if (opt != nullptr && refresh_after) RefreshOptions(*opt);
  });
}

void TProxyDrvHolder::OnBeginRead(QHandle data_set, int64_t* stamp) {
  Boundary(kOnBeginRead, kReqOnBeginRead, data_set, stamp, &TCustomInternalSet::BeginRead, true,
           false);
}

void TProxyDrvHolder::OnEndRead(QHandle data_set, int64_t* stamp) {
  Boundary(kOnEndRead, kReqOnEndRead, data_set, stamp, &TCustomInternalSet::EndRead, false, false);
}

void TProxyDrvHolder::OnBeginWrite(QHandle data_set, int64_t* stamp) {
  Boundary(kOnBeginWrite, kReqOnBeginWrite, data_set, stamp, &TCustomInternalSet::BeginWrite, true,
           false);
}

void TProxyDrvHolder::OnEndWrite(QHandle data_set, int64_t* stamp) {
  Boundary(kOnEndWrite, kReqOnEndWrite, data_set, stamp, &TCustomInternalSet::EndWrite, false,
           true);
}

TFieldReader TProxyDrvHolder::FieldReader() const {
  return &ProxyField;
}

}  // namespace quillon
