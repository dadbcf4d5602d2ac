/*
 * Tests the log file writer and the error channels built on it, with time driven by a manual clock
 * so date-based splits are predictable. TLogFile appends CRLF-terminated lines made by
 * FormatLogLine to the file named by its pattern with an empty stamp. Before a write it checks the
 * period or the file size, and when a split is due it renames the current file to the pattern
 * filled with a date or time stamp. The tests read the files back and compare them with lines
 * built by the same formatter. TErrorLog keeps formatted lines in memory, while TAppErrorChannel
 * and the process-wide AppError write to AppErr.LOG only when file logging is on and the level
 * allows it.
 */
#include "foundation/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <set>
#include <sstream>

#include "foundation/app_error_channel.h"
#include "foundation/error_log.h"
#include "foundation/log_line.h"
#include "foundation/tmp_file_stream.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// Builds a local time on the given day through the day-number conversion, at noon unless a time is
// given; both the clock settings and the expected lines in these tests come from it.
platform::DateTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  platform::DateTime t = platform::DateOfDayNumber(platform::DayNumber(year, month, day));
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Expected file content for one write: the formatted line plus the CRLF terminator that the writer
// appends.
std::string Line(int kind, const std::string& text, const platform::DateTime& t) {
  return FormatLogLine(kind, text, t) + "\r\n";
}

// Each test gets a fresh temporary folder and a manual clock. The clock is passed to TLogFile, so
// a test moves the log's idea of now by calling clock_.Set between writes.
class LogFileTest : public ::testing::Test {
 protected:
  quillon::testing::TempFolder dir_;
  platform::ManualClock clock_;
};

TEST(LogFileNamesTest, MutexTableAndPatternSubstitution) {
  // Each kind maps to its own fixed mutex name, and processes writing the same kind meet on that
  // name.
  EXPECT_EQ(LogMutexName(LogFileKind::kSmtp), "Quillon_SmtpLog_MH");
  EXPECT_EQ(LogMutexName(LogFileKind::kAppErr), "Quillon_AppErrLog_MH");
  EXPECT_EQ(LogMutexName(LogFileKind::kOdbcErr), "Quillon_OdbcErrLog_MH");
  // Walking every kind value from 0 through kOdbcErr must give 17 different names, so no two kinds
  // share a mutex.
  std::set<std::string> names;
  for (int k = 0; k <= static_cast<int>(LogFileKind::kOdbcErr); ++k)
    names.insert(LogMutexName(static_cast<LogFileKind>(k)));
  EXPECT_EQ(names.size(), 17u);

  // Only the first %s in the pattern takes the stamp. An empty stamp gives the live file's name,
  // other % sequences stay literal, and a pattern without %s comes back unchanged.
  EXPECT_EQ(LogFileName("/l/Smtp%s.log", "20260305"), "/l/Smtp20260305.log");
  EXPECT_EQ(LogFileName("/l/Smtp%s.log", ""), "/l/Smtp.log");
  EXPECT_EQ(LogFileName("/l/%d%s-%s%n.log", "X"), "/l/%dX-%s%n.log");
  EXPECT_EQ(LogFileName("/l/OdbcErr.LOG", "X"), "/l/OdbcErr.LOG");
}

TEST(LogFileNamesTest, MondayOfWeek) {
  // 2 Mar 2026 is a Monday. Every day through the following Sunday maps back to it, and the day
  // before falls into the previous week.
  const int32_t monday = platform::DayNumber(2026, 3, 2);
  for (int d = 0; d < 7; ++d) EXPECT_EQ(MondayOf(monday + d), monday) << d;
  EXPECT_EQ(MondayOf(monday - 1), monday - 7);
  // Day 0 is a Saturday, so its Monday is 5 days earlier, at day -5; this also checks that
  // negative day numbers come out right.
  EXPECT_EQ(MondayOf(0), -5);  // 30 Dec 1899 was a Saturday
}

TEST_F(LogFileTest, AppendsLinesWithCrLf) {
  const std::string pattern = dir_ / "Pop%s.log";
  // Existing content must survive, because the writer appends rather than truncating.
  WriteFile(dir_ / "Pop.log", "old\r\n");
  clock_.Set(At(2026, 3, 5, 9, 7, 3));
  // With kLogSplitNone the file written is the pattern with an empty stamp, Pop.log, and nothing
  // is renamed.
  TLogFile log(LogFileKind::kPop, pattern, kLogSplitNone, 0, clock_);
  log.Write(2, "first");
  log.Write(6, "second");
  EXPECT_EQ(ReadFile(dir_ / "Pop.log"),
            "old\r\n" + Line(2, "first", clock_.LocalNow()) + Line(6, "second", clock_.LocalNow()));
}

TEST_F(LogFileTest, WeeklySplitRenamesWithThePreviousMonday) {
  const std::string pattern = dir_ / "Smtp%s.log";
  WriteFile(dir_ / "Smtp.log", "last week\r\n");
  TLogFile log(LogFileKind::kSmtp, pattern, kLogSplitWeekly, 0, clock_);
  const int32_t previous_monday = platform::DayNumber(2026, 2, 23);
  // Makes the current file cover the week of 23 Feb to 1 Mar; the second argument is the period's
  // last day, inclusive.
  log.SetPeriod(previous_monday, previous_monday + 6);

  clock_.Set(At(2026, 3, 3));  // the Tuesday of the next week
  // The first write after the period's last day renames Smtp.log to the pattern stamped with the
  // old period's Monday and starts a new Smtp.log. It also moves the period to the week of today,
  // Monday 2 Mar to Sunday 8 Mar.
  log.Write(2, "this week");
  EXPECT_EQ(ReadFile(dir_ / "Smtp20260223.log"), "last week\r\n");
  EXPECT_EQ(ReadFile(dir_ / "Smtp.log"), Line(2, "this week", clock_.LocalNow()));
  EXPECT_EQ(log.PeriodStart(), platform::DayNumber(2026, 3, 2));
  EXPECT_EQ(log.NextSplit(), platform::DayNumber(2026, 3, 8));

  clock_.Set(At(2026, 3, 8, 23, 59, 59));  // Sunday: same period
  log.Write(2, "sunday");
  // A write on the period's last day, even in its final second, leaves the file in place.
  EXPECT_FALSE(Exists(dir_ / "Smtp20260302.log"));
}

TEST_F(LogFileTest, DailySplitAndPeriodFromTheFilesLastChange) {
  const std::string pattern = dir_ / "Imap%s.log";
  WriteFile(dir_ / "Imap.log", "monday\r\n");
  // Sets the file's modification time to noon on 2 Mar 2026, local time. tm_mon counts from 0, so
  // 2 is March, and tm_isdst = -1 lets mktime decide on daylight saving.
  struct tm local = {};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 2;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  struct utimbuf times = {std::mktime(&local), std::mktime(&local)};
  ASSERT_EQ(::utime((dir_ / "Imap.log").c_str(), &times), 0);

  // There is no SetPeriod here. On its first write the log takes the period from the file's last
  // change, so the Thursday write archives the Monday file as Imap20260302.log and starts a period
  // on 5 Mar.
  TLogFile log(LogFileKind::kImap, pattern, kLogSplitDaily, 0, clock_);
  clock_.Set(At(2026, 3, 5));
  log.Write(2, "thursday");
  EXPECT_EQ(ReadFile(dir_ / "Imap20260302.log"), "monday\r\n");
  EXPECT_EQ(log.PeriodStart(), platform::DayNumber(2026, 3, 5));

  // A second write on the same day stays in the new file; the Friday write then archives both
  // Thursday lines under 20260305.
  log.Write(2, "again thursday");
  clock_.Set(At(2026, 3, 6));
  log.Write(2, "friday");
  EXPECT_EQ(ReadFile(dir_ / "Imap20260305.log"),
            Line(2, "thursday", At(2026, 3, 5)) + Line(2, "again thursday", At(2026, 3, 5)));
  EXPECT_EQ(ReadFile(dir_ / "Imap.log"), Line(2, "friday", At(2026, 3, 6)));
}

TEST_F(LogFileTest, SizeSplitOnlyAboveTheLimit) {
  // The limit argument 1024 splits at 1024 × 1024 = 1048576 bytes, and only a strictly larger file
  // is renamed: one byte over is archived, exactly at the limit is not.
  struct Case {
    size_t bytes;
    bool renamed;
  } cases[] = {{1048577, true}, {1048576, false}};
  clock_.Set(At(2026, 3, 5, 9, 7, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    quillon::testing::TempFolder dir;
    WriteFile(dir / "Dns.log", std::string(c.bytes, 'x'));
    TLogFile log(LogFileKind::kDns, dir / "Dns%s.log", kLogSplitBySize, 1024, clock_);
    log.Write(2, "next");
    // A size split stamps the archive with the clock's date and time to the second,
    // 20260305090703, and the new Dns.log then holds only the new line.
    EXPECT_EQ(Exists(dir / "Dns20260305090703.log"), c.renamed);
    EXPECT_EQ(FileSizeByName(dir / "Dns.log"),
              static_cast<int64_t>((c.renamed ? 0 : c.bytes) +
                                   Line(2, "next", At(2026, 3, 5, 9, 7, 3)).size()));
  }
}

TEST_F(LogFileTest, SplitNeverOverwritesAnArchive) {
  // The log is over its limit of 1 × 1024 bytes, and the archive name for 09:07:03 is already
  // taken.
  WriteFile(dir_ / "Spam.log", std::string(2048, 'x'));
  WriteFile(dir_ / "Spam20260305090703.log", "archived earlier");
  clock_.Set(At(2026, 3, 5, 9, 7, 3));
  TLogFile log(LogFileKind::kSpam, dir_ / "Spam%s.log", kLogSplitBySize, 1, clock_);
  // The rename is skipped: the earlier archive keeps its content, and the line is appended to the
  // oversized file instead.
  log.Write(2, "line");
  EXPECT_EQ(ReadFile(dir_ / "Spam20260305090703.log"), "archived earlier");
  EXPECT_EQ(FileSizeByName(dir_ / "Spam.log"),
            static_cast<int64_t>(2048 + Line(2, "line", clock_.LocalNow()).size()));

  // One second later the stamp is free, so the next write performs the split.
  clock_.Set(At(2026, 3, 5, 9, 7, 4));
  log.Write(2, "line");
  EXPECT_TRUE(Exists(dir_ / "Spam20260305090704.log"));
}

TEST_F(LogFileTest, UnwritableFileDropsTheLine) {
  // The folder in the pattern does not exist, and the write must neither throw nor create it.
  TLogFile log(LogFileKind::kVirus, dir_ / "missing/Virus%s.log", kLogSplitDaily, 0, clock_);
  EXPECT_NO_THROW(log.Write(2, "lost"));
  EXPECT_FALSE(Exists(dir_ / "missing"));
}

// Two processes appending through the kind's mutex: every line arrives whole and none is lost
// (without the mutex the second writer either fails to open or overwrites the other's lines).
TEST_F(LogFileTest, ProcessesAppendWholeLines) {
  const std::string pattern = dir_ / "Session%s.log";
  constexpr int kProcesses = 2;
  constexpr int kLines = 500;
  const std::string padding(120, '.');
  // The children start writing together when the parent closes the pipe.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      ::close(start[1]);
      char c;
      // read blocks until every write end of the pipe is closed. Each child closes its own copy,
      // and the parent closes its copy only after forking all the children, so no child starts
      // early.
      while (::read(start[0], &c, 1) > 0) {
      }
      // Split and clock take their default arguments. Each process holds its own TLogFile, so
      // coordination between the two processes has to come from the kind's mutex.
      TLogFile log(LogFileKind::kSession, pattern);
      for (int i = 0; i < kLines; ++i)
        log.Write(6, "p" + std::to_string(p) + " n" + std::to_string(i) + " " + padding);
      ::_exit(0);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadFile(dir_ / "Session.log"));
  std::set<std::string> seen;
  std::string line;
  int count = 0;
  // getline splits on LF and leaves the CR of each CRLF at the end of the line.
  while (std::getline(in, line, '\n')) {
    ++count;
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    // Kind 6 lines start with the '*' marker. The text follows the two blanks after the time, so
    // text + 2 skips those blanks.
    ASSERT_EQ(line.rfind("* ", 0), 0u) << line;
    size_t text = line.find("  p");
    ASSERT_NE(text, std::string::npos) << line;
    ASSERT_EQ(line.substr(line.size() - padding.size()), padding) << line;
    // Each line's text names its process and its index, so the set grows by one per line only if
    // no line is duplicated or mangled.
    seen.insert(line.substr(text + 2));
  }
  // Both counts must equal 2 × 500 = 1000: every line arrived and each one was distinct.
  EXPECT_EQ(count, kProcesses * kLines);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kLines));
}

TEST(ErrorLogTest, AppendsErrorLinesAndHandsThemOver) {
  platform::ManualClock clock(At(2026, 3, 5, 9, 7, 3));
  TErrorLog log(clock);
  // Append formats each message with the '!' marker and the clock's time and keeps it in memory.
  // TakeLines hands the lines over and leaves the log empty.
  log.Append("Can't connect");
  log.Append("second");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"! 05 Mar 2026 09:07:03  Can't connect",
                                                   "! 05 Mar 2026 09:07:03  second"}));
  EXPECT_EQ(log.TakeLines().size(), 2u);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(AppErrorChannelTest, WritesWhenEnabledAndLevelAllows) {
  // A report is written only when log_to_file is set and the report's level is at most log_level.
  // So level 0 passes at log_level 1, while a disabled channel writes nothing even at log_level 5.
  struct Case {
    bool log_to_file;
    int log_level;
    int level;
    bool written;
  } cases[] = {
      {true, 1, 1, true}, {true, 1, 2, false},  {true, 2, 2, true},
      {true, 1, 0, true}, {false, 5, 1, false},
  };
  platform::ManualClock clock(At(2026, 3, 5, 9, 7, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.log_to_file << " " << c.log_level << " " << c.level);
    quillon::testing::TempFolder dir;
    TAppErrorChannel channel({dir.Path(), c.log_to_file, c.log_level}, clock);
    channel.Report(c.level, "Unexpected exception in 'TControlConn.Execute' boom");
    // A written report becomes one kind 2 line in AppErr.LOG in the configured folder; otherwise
    // the file is expected to read as empty.
    EXPECT_EQ(ReadFile(dir / "AppErr.LOG"),
              c.written
                  ? Line(2, "Unexpected exception in 'TControlConn.Execute' boom", clock.LocalNow())
                  : "");
  }
}

TEST(AppErrorChannelTest, ProcessWideChannel) {
  quillon::testing::TempFolder dir;
  platform::ManualClock clock(At(2026, 3, 5, 9, 7, 3));
  // AppError before any channel is started goes nowhere. Starting again with file logging off
  // replaces the first channel, and after StopAppErrorChannel reports are dropped, so only
  // "reported" reaches the file.
  AppError(1, "before start: nowhere to go");
  StartAppErrorChannel({dir.Path(), true, 1}, clock);
  AppError(1, "reported");
  StartAppErrorChannel({dir.Path(), false, 1}, clock);
  AppError(1, "file logging off");
  StopAppErrorChannel();
  AppError(1, "stopped");
  EXPECT_EQ(ReadFile(dir / "AppErr.LOG"), Line(2, "reported", clock.LocalNow()));
}

}  // namespace
}  // namespace quillon
