/*
 * Reads a UNIX mailbox file one message at a time and adds each message to a message set, all
 * under a single write operation. After each stored message it reports the bytes read against the
 * file size. It stops at the first message the store refuses or at a cancel, and returns the count
 * imported with the text to show.
 */
#include "mailtools/mbox_import/mailbox_import.h"

#include <ctime>

#include "foundation/dos_stream.h"
#include "foundation/stream.h"
#include "mailtools/message/unix_mbox_reader.h"
#include "model/custom_set.h"
#include "model/message.h"

namespace quillon {

TMailboxImportResult ImportMailbox(TMessages& messages, const std::string& file_name,
                                   const TMailboxImportProgress& progress) {
  TMailboxImportResult result;
  // If the file cannot be opened, the import ends before anything is read.
  TDosStream file(file_name, false, open_option::kSharedReader);
  if (file.ErrorCode() != 0) {
    result.failed = true;
    result.message = "Can't open the mailbox file.";
    return result;
  }
  // The size is read once and is passed as the total on every progress call.
  const int64_t total = file.GetSize();
  TUnixMBoxReader reader;
  reader.Open(file);
  TMemoryStream content;
  TWriteOperation operation(messages);
  // ReadNext sets this date for each message.
  double date = -1;
  while (reader.ReadNext(content, date)) {
    TNewMessage fields;
    fields.file_path = file_name;
    fields.flags = 4096;
    fields.arrival = MBoxArrivalTime(date, static_cast<int64_t>(std::time(nullptr)));
    fields.number = NewMessageNumber();
    TRefHolder<TMessage> added(messages.AddMessage(fields, content));
    if (!added) {
      result.failed = true;
      result.message = "Can't store message. " + std::to_string(result.imported) +
                       " message(s) have been imported";
      return result;
    }
    ++result.imported;
    // Progress is asked only after the message is stored, so a cancel keeps that message.
    if (progress && !progress(file.Position(), total)) {
      result.cancelled = true;
      result.message =
          "Import cancelled. " + std::to_string(result.imported) + " message(s) have been imported";
      return result;
    }
  }
  // An empty file skips this and reports "0 message(s) have been imported".
  if (result.imported == 0 && total > 0) {
    // The reader finds nothing in a file that does not start with a "From " line.
    result.message = "The file is not a UNIX mailbox: 0 message(s) have been imported";
    return result;
  }
  result.message = std::to_string(result.imported) + " message(s) have been imported";
  return result;
}

}  // namespace quillon
