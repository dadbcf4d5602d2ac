#pragma once
// Messages of a folder (data-set type 5). A message is created by inserting a block that names
// a file holding its text; the content itself (tag 8) is uploaded afterwards from a stream, at
// once or deferred until the set's current operation ends.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/stream.h"
#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

// The fields of a new message block, written in this order.
struct TNewMessage {
  std::string file_path;  // tag 2
  int32_t flags = 0;      // tag 3
  int32_t arrival = 0;    // tag 4, seconds since 1970-01-01 UTC
  int64_t number = 0;     // tag 5
  int64_t second = 0;     // tag 7
};

// The record block of a new message.
std::vector<uint8_t> MessageBlock(const TNewMessage& message);

// A unique message number: the high 32 bits the program's start time in seconds since 1970, the
// low 32 bits a counter from 0 whose overflow carries into the high part. Thread-safe.
int64_t NewMessageNumber();

class TMessage : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kFilePath = 2,
    kFlags = 3,
    kArrival = 4,
    kNumber = 5,
    kSecondValue = 7,
    kContent = 8,
  };

  std::string FilePath() { return GetStr(kFilePath); }
  int32_t Flags() { return GetInt(kFlags); }
  int32_t Arrival() { return GetInt(kArrival); }
  int64_t Number() { return GetInt64(kNumber); }
  int64_t SecondValue() { return GetInt64(kSecondValue); }

  // Uploads the stream as the content now.
  bool UploadContent(TStream& content) { return LoadFieldFromStream(kContent, content); }
  // Keeps a copy of the stream and queues the message in its set, which uploads it when its
  // current read or write operation ends.
  void DeferContent(TStream& content);
};

class TMessages : public TRecordSet<TMessage> {
 public:
  TMessages(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kMessages, parent) {}

  // Queues a content upload; the set takes a reference on the message.
  void QueueContent(TMessage& message, std::unique_ptr<TMemoryStream> content);
  int PendingCount() const { return static_cast<int>(pending_.size()); }
  // Uploads every queued content under one write operation and forgets the queue. False when
  // any upload failed (reported through the error hook).
  bool UploadPending();

 protected:
  // Uploads what is still queued.
  ~TMessages() override;
  void AfterEndRead() override;
  void BeforeEndWrite() override;

 private:
  std::vector<std::pair<TMessage*, std::unique_ptr<TMemoryStream>>> pending_;
  bool uploading_ = false;
};

}  // namespace quillon
