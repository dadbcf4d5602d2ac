#pragma once
// Failures of the database logging, written to "OdbcErr.LOG" in the log folder with the driver
// manager's diagnostic.

#include <sql.h>

#include <string>
#include <string_view>

#include "foundation/log_file.h"
#include "platform/clock.h"

namespace quillon {

enum class OdbcOperation : int {
  kBindCol,
  kBindParam,
  kExec,
  kFetch,
  kCloseCursor,
  kPutData,
  kInitialization,
  kAllocStatement,
  kStatementPrepare,
  kUnknown,
};

inline constexpr char kOdbcErrorFileName[] = "OdbcErr.LOG";

// "[DB Log] " + operation + " error" (initialisation) or " error for \"" + statement + "\"";
// then, when the handle has a diagnostic record, "\r\nSQLSTATE=<state>, NativeError=<n>\r\n"
// and its message. index is the column or parameter number of the bind operations. handle may
// be null (no diagnostic).
std::string OdbcErrorText(OdbcOperation operation, int index, std::string_view statement_name,
                          SQLSMALLINT handle_type, SQLHANDLE handle);

class TOdbcErrorLog {
 public:
  explicit TOdbcErrorLog(const std::string& log_folder,
                         platform::Clock& clock = platform::SystemClock());

  // Writes OdbcErrorText(...) with its line breaks turned into blanks as an error line.
  // Never throws.
  void Report(OdbcOperation operation, int index, std::string_view statement_name,
              SQLSMALLINT handle_type, SQLHANDLE handle) noexcept;

  std::string FileName() const { return file_.CurrentFileName(); }

 private:
  TLogFile file_;
};

}  // namespace quillon
