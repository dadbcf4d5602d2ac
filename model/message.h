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

class TMessages;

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
  // Keeps a copy of the stream for its set, which uploads it when its current read or write
  // operation ends; with no operation of the set open, the content is uploaded at once.
  void DeferContent(TStream& content);

 protected:
  // A message released while its content waits hands its handle over to the set.
  ~TMessage() override;

 private:
  friend class TMessages;
  // The set whose queue holds this message's content.
  TMessages* queued_in_ = nullptr;
};

// The queue of deferred contents holds no reference on its messages (each message holds one on
// the set, so that would be a cycle): a message released before the upload leaves its record
// handle in the queue, and the set uploads into the handle and returns it.
class TMessages : public TRecordSet<TMessage> {
 public:
  TMessages(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kMessages, parent) {}

  // Queues a content upload for the end of the set's current operation; with none open it
  // uploads at once. A content queued again for the same message replaces the first.
  void QueueContent(TMessage& message, std::unique_ptr<TMemoryStream> content);
  // Adds one message: under one write operation inserts the block of `message` and uploads
  // `content` from its start as the message's content (tag 8). The new message, or nil when the
  // insert or the upload failed; a message whose content could not be uploaded is deleted
  // again, so a failed add leaves nothing behind.
  TMessage* AddMessage(const TNewMessage& message, TStream& content);
  int PendingCount() const { return static_cast<int>(pending_.size()); }
  // Uploads every queued content under one write operation and forgets the queue. False when
  // any upload failed (reported through the error hook); when the write operation cannot begin
  // (this thread reads the data set through another set), the queue is kept for later.
  bool UploadPending();

 protected:
  // Uploads what is still queued.
  ~TMessages() override;
  void AfterEndRead() override;
  void BeforeEndWrite() override;
  void AfterNestedEnd() override;

 private:
  struct TPendingContent {
    // The message, or nil once released; then `handle` is its record handle, owned here.
    TMessage* message = nullptr;
    QHandle handle = 0;
    std::unique_ptr<TMemoryStream> content;
  };

  void Enqueue(TMessage& message, std::unique_ptr<TMemoryStream> content);
  // Called by a queued message that is being destroyed, with the handle it gives up.
  void Orphan(TMessage& message, QHandle handle);

  friend class TMessage;

  std::vector<TPendingContent> pending_;
  bool uploading_ = false;
};

}  // namespace quillon
