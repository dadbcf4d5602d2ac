#pragma once
// Import of a UNIX mailbox file into one folder's message set. Each message of the file is added
// whole with the add-message operation, so a cancel or a failure leaves the messages imported
// before it and nothing half-written.

#include <cstdint>
#include <functional>
#include <string>

namespace quillon {

class TMessages;

struct TMailboxImportResult {
  int imported = 0;
  bool cancelled = false;
  // The file could not be read, or the store refused a message (the import stopped there).
  bool failed = false;
  // What to tell the administrator.
  std::string message;
};

// Called after each message with the bytes of the file read so far and the file's size; false
// cancels the import.
using TMailboxImportProgress = std::function<bool(int64_t done, int64_t total)>;

// Adds every message of the mailbox `file_name` to `messages` under one write operation. Each
// gets the flags 4096, the date of its "From " line (the current time without one) and a new
// message number.
TMailboxImportResult ImportMailbox(TMessages& messages, const std::string& file_name,
                                   const TMailboxImportProgress& progress = {});

}  // namespace quillon
