#include "model/message.h"

#include <atomic>
#include <ctime>
#include <exception>

#include "drivers/driver_hooks.h"
#include "foundation/little_endian.h"
#include "foundation/tld_container.h"
#include "foundation/tld_stream.h"

namespace quillon {

namespace {

// The program's start, in seconds since 1970.
const uint64_t g_start_time = static_cast<uint64_t>(std::time(nullptr));
std::atomic<uint64_t> g_message_counter{0};

}  // namespace

std::vector<uint8_t> MessageBlock(const TNewMessage& message) {
  TltldStream stream(4, 4);
  stream.WriteInt32(0u);
  stream.WriteStrItem(TMessage::kFilePath, message.file_path);
  stream.WriteIntItem(TMessage::kFlags, message.flags);
  stream.WriteIntItem(TMessage::kArrival, message.arrival);
  stream.WriteInt64Item(TMessage::kNumber, message.number);
  stream.WriteInt64Item(TMessage::kSecondValue, message.second);
  const auto size = static_cast<uint32_t>(stream.Size() - 4);
  stream.SetPosition(0);
  stream.WriteInt32(size);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

int64_t NewMessageNumber() {
  return static_cast<int64_t>((g_start_time << 32) + g_message_counter.fetch_add(1));
}

void TMessage::DeferContent(TStream& content) {
  auto copy = std::make_unique<TMemoryStream>();
  const int64_t size = content.GetSize();
  content.SetPosition(0);
  copy->SetSize(size);
  if (size > 0 && content.Read(copy->Memory(), size) != size) copy->SetSize(0);
  if (auto* messages = dynamic_cast<TMessages*>(Owner())) {
    messages->QueueContent(*this, std::move(copy));
  } else if (!UploadContent(*copy)) {
    ReportToErrorHook("Message content upload failed");
  }
}

TMessage::~TMessage() {
  if (queued_in_ != nullptr) queued_in_->Orphan(*this, ReleaseHandle());
}

void TMessages::QueueContent(TMessage& message, std::unique_ptr<TMemoryStream> content) {
  // The end of an open operation uploads the queue; without one nothing would.
  if (ReadCount() > 0 || WriteCount() > 0 || message.queued_in_ == this) {
    Enqueue(message, std::move(content));
    return;
  }
  bool uploaded = false;
  try {
    uploaded = message.UploadContent(*content);
  } catch (const std::exception&) {
    // The write level is barred while this thread reads the data set through another set: the
    // content waits for this set's next operation, or its end.
    Enqueue(message, std::move(content));
    return;
  }
  if (!uploaded) ReportToErrorHook("Message content upload failed");
}

TMessage* TMessages::AddMessage(const TNewMessage& message, TStream& content) {
  // The content travels inside the insert block: the file named in tag 2 is on the console's
  // side, which a server on another computer cannot read, and one insert either stores the whole
  // message or nothing of it.
  const int64_t size = content.GetSize();
  if (size < 0 || size > int64_t{UINT32_MAX} - 64) return nullptr;
  std::string text(static_cast<size_t>(size), '\0');
  content.SetPosition(0);
  if (size > 0 && content.Read(text.data(), size) != size) return nullptr;
  const std::vector<uint8_t> fields = MessageBlock(message);
  TltldContainer block(fields.data(), fields.size());
  block.SetField(TMessage::kContent, static_cast<uint32_t>(text.size()), text.data());
  TWriteOperation operation(*this);
  return Insert(block.Data());
}

void TMessages::Enqueue(TMessage& message, std::unique_ptr<TMemoryStream> content) {
  if (message.queued_in_ == this) {
    for (TPendingContent& entry : pending_) {
      if (entry.message == &message) entry.content = std::move(content);
    }
    return;
  }
  pending_.push_back({&message, 0, std::move(content)});
  message.queued_in_ = this;
}

void TMessages::Orphan(TMessage& message, QHandle handle) {
  for (auto entry = pending_.begin(); entry != pending_.end(); ++entry) {
    if (entry->message != &message) continue;
    entry->message = nullptr;
    entry->handle = handle;
    // A message that was never stored has nothing to receive the content.
    if (handle == 0) pending_.erase(entry);
    return;
  }
  if (handle != 0) Driver()->FreeHandle(handle);
}

bool TMessages::UploadPending() {
  if (uploading_ || pending_.empty()) return true;
  uploading_ = true;
  std::unique_ptr<TWriteOperation> operation;
  try {
    operation = std::make_unique<TWriteOperation>(*this);
  } catch (const std::exception& error) {
    uploading_ = false;
    ReportToErrorHook(error.what());
    return false;
  }
  std::vector<TPendingContent> pending = std::move(pending_);
  pending_.clear();
  bool complete = true;
  for (TPendingContent& entry : pending) {
    bool uploaded;
    if (entry.message != nullptr) {
      entry.message->queued_in_ = nullptr;
      uploaded = entry.message->UploadContent(*entry.content);
    } else {
      uploaded = WriteFieldFromStream(*Driver(), entry.handle, TMessage::kContent, *entry.content);
      Driver()->FreeHandle(entry.handle);
    }
    complete = complete && uploaded;
  }
  operation.reset();
  uploading_ = false;
  if (!complete) ReportToErrorHook("Message content upload failed");
  return complete;
}

TMessages::~TMessages() {
  CloseOpenLevels();
  UploadPending();
  // Left only when the write level could not be had; no message can still be queued here, as
  // each holds a reference on the set.
  if (!pending_.empty()) ReportToErrorHook("Message content upload failed");
  for (TPendingContent& entry : pending_) {
    if (entry.handle != 0) Driver()->FreeHandle(entry.handle);
  }
}

void TMessages::AfterEndRead() {
  UploadPending();
}

void TMessages::BeforeEndWrite() {
  UploadPending();
}

void TMessages::AfterNestedEnd() {
  UploadPending();
}

}  // namespace quillon
