/*
 * Builds the text of an ODBC failure and writes it to the ODBC error log as one error line.
 * OdbcErrorText names the operation, with the index for bind operations, and the statement. It
 * then appends the SQLSTATE, the native error and the message of the handle's first diagnostic
 * record, when one can be read. TOdbcErrorLog owns the log file in the given folder. Report turns
 * the text's line breaks into blanks before writing it.
 */
#include "odbc_error_log.h"

#include <sqlext.h>

#include <algorithm>
#include <vector>

#include "foundation/log_line.h"

namespace quillon {

namespace {

struct OperationName {
  OdbcOperation operation;
  const char* name;
};

// Bind operations get "(" + index + ")" after their name.
constexpr OperationName kOperationNames[] = {
    {OdbcOperation::kBindCol, "Bind col"},
    {OdbcOperation::kBindParam, "Bind param"},
    {OdbcOperation::kExec, "Exec"},
    {OdbcOperation::kFetch, "Fetch"},
    {OdbcOperation::kCloseCursor, "Close cursor"},
    {OdbcOperation::kPutData, "Put data"},
    {OdbcOperation::kInitialization, "Initialization"},
    {OdbcOperation::kAllocStatement, "Alloc statement handle"},
    {OdbcOperation::kStatementPrepare, "Statement prepare"},
};

// Linear search of the table. An operation missing from it gets a placeholder name rather than an
// error. E.g. kBindParam with index 3 gives "Bind param(3)".
std::string OperationText(OdbcOperation operation, int index) {
  for (const OperationName& entry : kOperationNames) {
    if (entry.operation != operation) continue;
    std::string text = entry.name;
    if (operation == OdbcOperation::kBindCol || operation == OdbcOperation::kBindParam)
      text.append("(").append(std::to_string(index)).append(")");
    return text;
  }
  return "<unknown operation>";
}

// Longest diagnostic message kept; drivers report their own length, which is not trusted.
constexpr SQLSMALLINT kMaxMessage = 8192;

// Reads diagnostic record 1 only. Returns false for a null handle, or when the driver returns
// neither success nor success with info; state and message are then left as they were.
bool FirstDiagnostic(SQLSMALLINT handle_type, SQLHANDLE handle, std::string& state,
                     SQLINTEGER& native, std::string& message) {
  if (handle == SQL_NULL_HANDLE) return false;
  // Five SQLSTATE characters plus a terminator.
  SQLCHAR sql_state[6] = {};
  std::vector<SQLCHAR> text(512);
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(handle_type, handle, 1, sql_state, &native, text.data(),
                               static_cast<SQLSMALLINT>(text.size()), &length);
  // The first read uses 512 bytes. When the driver reports a longer message, the buffer grows to
  // the reported length plus a terminator, capped at kMaxMessage, and the record is read again;
  // e.g. a reported length of 900 gives 901 bytes.
  if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
    text.assign(static_cast<size_t>(std::min(length, kMaxMessage)) + 1, 0);
    rc = SQLGetDiagRec(handle_type, handle, 1, sql_state, &native, text.data(),
                       static_cast<SQLSMALLINT>(text.size()), &length);
  }
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return false;
  // The terminator is set explicitly, without relying on the driver to write it.
  sql_state[5] = 0;
  state = reinterpret_cast<const char*>(sql_state);
  // The reported length is clamped to zero and to the buffer less its terminator, since it may be
  // negative or may exceed what was copied at the cap.
  size_t used = std::min<size_t>(length < 0 ? 0 : static_cast<size_t>(length), text.size() - 1);
  message.assign(reinterpret_cast<const char*>(text.data()), used);
  // A message shorter than its reported length ends at its terminator.
  message.resize(std::min(message.size(), message.find('\0')));
  return true;
}

}  // namespace

// Initialization has no statement, so its text leaves out the name. E.g. Exec on "GetJobs" gives
// [DB Log] Exec error for "GetJobs", then CR LF, the SQLSTATE line and the message.
std::string OdbcErrorText(OdbcOperation operation, int index, std::string_view statement_name,
                          SQLSMALLINT handle_type, SQLHANDLE handle) {
  std::string text = "[DB Log] " + OperationText(operation, index);
  if (operation == OdbcOperation::kInitialization) {
    text += " error";
  } else {
    text += " error for \"";
    text.append(statement_name);
    text += "\"";
  }
  std::string state, message;
  SQLINTEGER native = 0;
  if (FirstDiagnostic(handle_type, handle, state, native, message)) {
    text += "\r\nSQLSTATE=" + state + ", NativeError=" + std::to_string(native) + "\r\n";
    text += message;
  }
  return text;
}

// Joins folder and file name with one "/", adding none when the folder is empty or already ends in
// one.
TOdbcErrorLog::TOdbcErrorLog(const std::string& log_folder, platform::Clock& clock)
    : file_(LogFileKind::kOdbcErr,
            log_folder.empty() || log_folder.back() == '/' ? log_folder + kOdbcErrorFileName
                                                           : log_folder + "/" + kOdbcErrorFileName,
            kLogSplitNone, 0, clock) {}

void TOdbcErrorLog::Report(OdbcOperation operation, int index, std::string_view statement_name,
                           SQLSMALLINT handle_type, SQLHANDLE handle) noexcept {
  try {
    std::string text = OdbcErrorText(operation, index, statement_name, handle_type, handle);
    // The diagnostic part contains CR LF; turning those into blanks keeps the whole report on one
    // log line.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    file_.Write(kErrorLineKind, text);
  } catch (...) {
    // Logging has nowhere to report its own failure, and runs from the edges that report others.
  }
}

}  // namespace quillon
