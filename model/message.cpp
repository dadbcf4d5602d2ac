#include "model/message.h"

#include <atomic>
#include <ctime>
#include <exception>

#include "drivers/driver_hooks.h"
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
  } else {
    UploadContent(*copy);
  }
}

void TMessages::QueueContent(TMessage& message, std::unique_ptr<TMemoryStream> content) {
  pending_.emplace_back(static_cast<TMessage*>(message.AddRef()), std::move(content));
}

bool TMessages::UploadPending() {
  if (uploading_ || pending_.empty()) return true;
  uploading_ = true;
  auto pending = std::move(pending_);
  pending_.clear();
  bool complete = true;
  try {
    TWriteOperation operation(*this);
    for (auto& [message, content] : pending) {
      if (!message->UploadContent(*content)) complete = false;
    }
  } catch (const std::exception& error) {
    ReportToErrorHook(error.what());
    complete = false;
  }
  for (auto& entry : pending) Release(entry.first);
  uploading_ = false;
  if (!complete) ReportToErrorHook("Message content upload failed");
  return complete;
}

TMessages::~TMessages() {
  CloseOpenLevels();
  UploadPending();
}

void TMessages::AfterEndRead() {
  UploadPending();
}

void TMessages::BeforeEndWrite() {
  UploadPending();
}

}  // namespace quillon
