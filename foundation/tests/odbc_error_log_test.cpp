/*
 * Tests OdbcErrorText and TOdbcErrorLog, which describe a failed ODBC call and log it. The text is
 * a fixed head naming the operation, with a column or parameter index for bind operations and the
 * statement name for every operation but initialization. When a handle is given, the first
 * diagnostic record of that handle follows after CRLF. The fixture opens environment and
 * connection handles through the system's driver manager, so real diagnostics can be compared with
 * what SQLGetDiagRec returns directly.
 */
#include "odbc_error_log.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <regex>

#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using testing::ReadFile;

TEST(OdbcErrorTextTest, OperationsWithoutDiagnostic) {
  struct Case {
    OdbcOperation operation;
    int index;
    const char* expected;
  } cases[] = {
      {OdbcOperation::kBindCol, 3, "[DB Log] Bind col(3) error for \"Insert\""},
      {OdbcOperation::kBindParam, 12, "[DB Log] Bind param(12) error for \"Insert\""},
      {OdbcOperation::kExec, 0, "[DB Log] Exec error for \"Insert\""},
      {OdbcOperation::kFetch, 0, "[DB Log] Fetch error for \"Insert\""},
      {OdbcOperation::kCloseCursor, 0, "[DB Log] Close cursor error for \"Insert\""},
      {OdbcOperation::kPutData, 0, "[DB Log] Put data error for \"Insert\""},
      {OdbcOperation::kInitialization, 0, "[DB Log] Initialization error"},
      {OdbcOperation::kAllocStatement, 0, "[DB Log] Alloc statement handle error for \"Insert\""},
      {OdbcOperation::kStatementPrepare, 0, "[DB Log] Statement prepare error for \"Insert\""},
      {static_cast<OdbcOperation>(99), 0, "[DB Log] <unknown operation> error for \"Insert\""},
  };
  for (const Case& c : cases) {
    // SQL_NULL_HANDLE leaves no diagnostic to read, so only the head is produced; an unknown
    // operation value still yields a line.
    EXPECT_EQ(OdbcErrorText(c.operation, c.index, "Insert", SQL_HANDLE_STMT, SQL_NULL_HANDLE),
              c.expected);
  }
}

// Environment and connection handles of the system's driver manager.
class OdbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ODBC version attribute must be set on the environment before a connection handle can be
    // allocated from it.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)));
  }
  void TearDown() override {
    // Frees handles in reverse order of creation, disconnects only after a successful connect, and
    // skips handles that were never allocated.
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  SQLRETURN Connect(const std::string& text) {
    // SQL_DRIVER_NOPROMPT makes a failed connect return an error instead of asking for input.
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT);
    connected_ = SQL_SUCCEEDED(rc);
    return rc;
  }

  // The first diagnostic record as the driver manager gives it.
  std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    // A SQLSTATE is five characters plus the terminating NUL.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)));
    // Same shape that OdbcErrorText appends after its head: state and native code, then CRLF, then
    // the message.
    return std::string("SQLSTATE=") + (char*)state + ", NativeError=" + std::to_string(native) +
           "\r\n" + (char*)message;
  }

  SQLHENV env_ = SQL_NULL_HANDLE;
  SQLHDBC dbc_ = SQL_NULL_HANDLE;
  SQLHSTMT stmt_ = SQL_NULL_HANDLE;
  bool connected_ = false;
};

TEST_F(OdbcTest, MissingDataSourceReportsTheDriverManagersState) {
  // A data source name that is not configured fails in the driver manager itself, which reports
  // SQLSTATE IM002.
  ASSERT_FALSE(SQL_SUCCEEDED(Connect("DSN=QuillonNoSuchDataSource")));
  std::string text = OdbcErrorText(OdbcOperation::kInitialization, 0, "", SQL_HANDLE_DBC, dbc_);
  const std::string head = "[DB Log] Initialization error\r\nSQLSTATE=IM002, NativeError=";
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_EQ(text, "[DB Log] Initialization error\r\n" + Diagnostic(SQL_HANDLE_DBC, dbc_));
}

TEST_F(OdbcTest, DriverDiagnosticOfBadStatementIsLoggedOnOneLine) {
  quillon::testing::TempFolder dir;
  ASSERT_TRUE(SQL_SUCCEEDED(Connect("DRIVER=SQLite3;Database=" + dir / "log.db")))
      << Diagnostic(SQL_HANDLE_DBC, dbc_);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_)));
  // The misspelt keyword makes the driver reject the statement and leave its diagnostic on stmt_.
  ASSERT_FALSE(SQL_SUCCEEDED(SQLExecDirect(stmt_, (SQLCHAR*)"INSRT INTO nowhere", SQL_NTS)));

  std::string text = OdbcErrorText(OdbcOperation::kExec, 0, "AddLogLine", SQL_HANDLE_STMT, stmt_);
  // The regex checks the layout whatever the driver's exact state and code are; the exact match
  // that follows ties the text to the first record from SQLGetDiagRec.
  EXPECT_TRUE(std::regex_search(
      text, std::regex("^\\[DB Log\\] Exec error for \"AddLogLine\"\r\n"
                       "SQLSTATE=[0-9A-Z]{5}, NativeError=-?[0-9]+\r\n.*syntax error")))
      << text;
  EXPECT_EQ(text,
            "[DB Log] Exec error for \"AddLogLine\"\r\n" + Diagnostic(SQL_HANDLE_STMT, stmt_));

  TOdbcErrorLog log(dir.Path());
  EXPECT_EQ(log.FileName(), dir / "OdbcErr.LOG");
  // Report appends one '!' line to OdbcErr.LOG in the given folder. The CRLF inside the text comes
  // out as two blanks, so the file ends with exactly one line break.
  log.Report(OdbcOperation::kExec, 0, "AddLogLine", SQL_HANDLE_STMT, stmt_);
  std::string written = ReadFile(dir / "OdbcErr.LOG");
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
  std::string line = written.substr(0, written.size() - 2);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  EXPECT_EQ(line[0], '!');
  EXPECT_NE(line.find("  [DB Log] Exec error for \"AddLogLine\"  SQLSTATE="), std::string::npos)
      << line;
}

}  // namespace
}  // namespace quillon
