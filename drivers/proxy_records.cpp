// The records of the server's data sets: the set operations as requests, and the walk, which
// reads records in batches of kNextRecordBatch and asks for the next batch ahead of need.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "drivers/proxy_drv_holder.h"
#include "drivers/proxy_objects.h"
#include "foundation/error.h"
#include "foundation/tld_params.h"

#include "proxy_requests.h"

namespace quillon {

using namespace proxy;

namespace {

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

}  // namespace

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

int32_t TProxyDataSet::Count(TProxyDrvHolder& holder) {
  int32_t count = 0;
  if (!holder.CallForInt(
          kReqGetRecordCount, [&](TltldStream& s) { WriteIntParam(s, ServerHandle()); }, count)) {
    return 0;
  }
  return count;
}

QHandle TProxyDataSet::Find(TProxyDrvHolder& holder, const uint8_t* key) {
  QHandle made = 0;
  holder.Call(
      kReqGetRecordHandle,
      [&](TltldStream& s) {
        WriteIntParam(s, ServerHandle());
        WriteCountedParam(s, key);
      },
      [&](TltldStream& r, int64_t limit) {
        uint32_t server = 0;
        const uint8_t* items = nullptr;
        uint32_t size = 0;
        if (!holder.ReadNewHandleAndBlob(r, limit, server, items, size)) return false;
        TProxyRecord* record = holder.MakeRecord(DataSetType(), server, items, size);
        if (record == nullptr) return false;
        made = record->Handle();
        return true;
      });
  return made;
}

QHandle TProxyDataSet::Next(TProxyDrvHolder& holder, QHandle record) {
  std::lock_guard exchange(holder.channel_.ExchangeMutex());
  std::deque<TProxyRecord*>& cache = Cache();
  uint32_t start = 0;
  // Entries to drop from the front; all of them when the walk starts afresh.
  std::optional<size_t> drop;
  if (record != 0) {
    const TProxyRecord* current = holder.RecordOf(record);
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
  if (TProxyDrvHolder::TBatchAhead* ahead = holder.AheadFor(*this)) {
    const bool goes_on =
        drop && cache.back() != nullptr && ahead->Follows(*this, cache.back()->ServerHandle());
    if (!goes_on) holder.channel_.FinishAhead();
  }
  DropCached(drop ? *drop : cache.size());

  bool fetch = cache.empty();
  if (cache.size() == 1 && cache.front() != nullptr) {
    fetch = true;
    start = cache.front()->ServerHandle();
  }
  if (fetch && !holder.FetchBatch(*this, start)) return 0;

  if (cache.empty()) return 0;
  if (cache.front() == nullptr) {
    DropCached(cache.size());
    return 0;
  }
  return static_cast<TProxyRecord*>(cache.front()->AddRef())->Handle();
}

int32_t TProxyDataSet::Insert(TProxyDrvHolder& holder, const uint8_t* block, QHandle* record) {
  int32_t result = kFailed;
  TProxyRecord* made = nullptr;
  holder.Call(
      kReqInsertRecord,
      [&](TltldStream& s) {
        WriteIntParam(s, ServerHandle());
        WriteCountedParam(s, block);
      },
      [&](TltldStream& r, int64_t limit) {
        int32_t answer = 0;
        int32_t server = 0;
        if (!ReadIntParam(r, limit, answer)) return Malformed();
        const bool has_handle = ReadIntParam(r, limit, server);
        if (answer != 0) {
          // Refused; a handle sent along all the same is given back.
          if (has_handle && server != 0) holder.QueueFree(static_cast<uint32_t>(server));
          result = answer;
          return true;
        }
        if (!has_handle) return Malformed();
        // Success needs the new record's handle.
        if (server == 0) return false;
        const uint8_t* items = nullptr;
        uint32_t size = 0;
        if (!ReadBlobParam(r, limit, items, size)) {
          holder.QueueFree(static_cast<uint32_t>(server));
          return Malformed();
        }
        made = holder.MakeRecord(DataSetType(), static_cast<uint32_t>(server), items, size);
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
}

int32_t TProxyDataSet::Update(TProxyDrvHolder& holder, const uint8_t* changes, const uint8_t* key) {
  int32_t result = kFailed;
  if (!holder.CallForInt(
          kReqUpdateRecord,
          [&](TltldStream& s) {
            WriteIntParam(s, ServerHandle());
            WriteCountedParam(s, changes);
            WriteCountedParam(s, key);
          },
          result)) {
    return kFailed;
  }
  return result;
}

int32_t TProxyDataSet::Delete(TProxyDrvHolder& holder, const uint8_t* key) {
  int32_t result = 0;
  if (!holder.CallForInt(
          kReqDeleteRecord,
          [&](TltldStream& s) {
            WriteIntParam(s, ServerHandle());
            WriteCountedParam(s, key);
          },
          result)) {
    return 0;
  }
  return result;
}

void TProxyDataSet::Clear(TProxyDrvHolder& holder) {
  holder.Post(kReqClearDataSet, [&](TltldStream& s) { WriteIntParam(s, ServerHandle()); });
}

QHandle TProxyDataSet::NextByValue(TProxyDrvHolder& holder, QHandle record, int32_t match,
                                   const uint8_t* item) {
  uint32_t after = 0;
  if (record != 0) {
    const TProxyRecord* current = holder.RecordOf(record);
    if (current == nullptr) return 0;
    after = current->ServerHandle();
  }
  int32_t server = 0;
  if (!holder.CallForInt(
          kReqNextRecordByValue,
          [&](TltldStream& s) {
            WriteIntParam(s, ServerHandle());
            WriteIntParam(s, static_cast<int32_t>(after));
            WriteItemParam(s, item);
            WriteIntParam(s, match);
          },
          server) ||
      server == 0) {
    return 0;
  }

  const auto found = static_cast<uint32_t>(server);
  // Once a proxy was made (or refused) for the handle, it has gone back to the free list.
  bool handed_over = false;
  TProxyRecord* made = nullptr;
  holder.Call(
      kReqGetRecordByHandle, [&](TltldStream& s) { WriteIntParam(s, server); },
      [&](TltldStream& r, int64_t limit) {
        const uint8_t* items = nullptr;
        uint32_t size = 0;
        if (!ReadBlobParam(r, limit, items, size)) return Malformed();
        if (items == nullptr) return false;
        handed_over = true;
        made = holder.MakeRecord(DataSetType(), found, items, size);
        return made != nullptr;
      });
  if (!handed_over) holder.QueueFree(found);
  return made ? made->Handle() : 0;
}

int32_t TProxyDataSet::CountByValue(TProxyDrvHolder& holder, const uint8_t* item, int32_t match) {
  int32_t count = 0;
  if (!holder.CallForInt(
          kReqCountByValue,
          [&](TltldStream& s) {
            WriteIntParam(s, ServerHandle());
            WriteItemParam(s, item);
            WriteIntParam(s, match);
          },
          count)) {
    return 0;
  }
  return count;
}

void TProxyDataSet::Boundary(TProxyDrvHolder& holder, TLockBoundary boundary, int64_t* stamp) {
  holder.LockBoundary(kReqOnBeginRead + static_cast<int32_t>(boundary), *this, stamp);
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

}  // namespace quillon
