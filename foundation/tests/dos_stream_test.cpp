/*
 * Tests the file stream over POSIX descriptors in a temporary folder. It covers how open options
 * decide whether a file is opened, created, emptied or refused, and how a failure is recorded as
 * an error code, a system errno and a message. That record is cleared by a successful seek, and
 * failures are raised as StreamError or passed to a handler. It also covers sharing between
 * streams, wrapped descriptors, delete-on-close and the read-only attribute.
 */
#include "foundation/dos_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/error.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using namespace open_option;
using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// error_code is what ErrorCode returns after construction. content_after is what the file holds
// once the stream is destroyed.
struct OpenCase {
  const char* what;
  uint32_t options;
  bool file_exists;  // holds "old" before the open
  int error_code;
  const char* content_after;  // nullptr: no file afterwards
  int64_t position;
};

// The rows pin precedence: kCreate beats kOpenAlways, and kTruncate beats kOpenAlways, so a
// missing file is not made. Truncation needs write access, and a refused truncation leaves the
// file alone. kNewOnly only counts together with kCreate.
const OpenCase kOpenCases[] = {
    {"read missing", kRead, false, -1, nullptr, 0},
    {"read existing", kRead, true, 0, "old", 0},
    {"write implies existing", kWrite, false, -1, nullptr, 0},
    {"create replaces", kRead | kWrite | kCreate, true, 0, "", 0},
    {"create makes", kWrite | kCreate, false, 0, "", 0},
    {"create new only refuses existing", kWrite | kCreate | kNewOnly, true, -1, "old", 0},
    {"create new only makes", kWrite | kCreate | kNewOnly, false, 0, "", 0},
    {"open always keeps", kWrite | kOpenAlways, true, 0, "old", 0},
    {"open always makes", kWrite | kOpenAlways, false, 0, "", 0},
    {"create wins over open always", kWrite | kCreate | kOpenAlways, true, 0, "", 0},
    {"truncate existing", kWrite | kTruncate, true, 0, "", 0},
    {"truncate needs the file", kWrite | kTruncate, false, -1, nullptr, 0},
    {"truncate wins over open always", kWrite | kTruncate | kOpenAlways, false, -1, nullptr, 0},
    {"truncate needs write access", kRead | kTruncate, true, -1, "old", 0},
    {"append positions at end", kWrite | kAppend | kOpenAlways, true, 0, "old", 3},
    {"new only without create is ignored", kRead | kNewOnly, true, 0, "old", 0},
};

class DosStreamTest : public ::testing::Test {
 protected:
  quillon::testing::TempFolder dir_;
  // dir_ is declared first, so the folder exists before name_ is built from it.
  std::string name_ = dir_ / "file.dat";
};

TEST_F(DosStreamTest, OpenOptionsChooseHowTheFileIsOpened) {
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.what);
    ::unlink(name_.c_str());
    if (c.file_exists) WriteFile(name_, "old");
    {
      TDosStream s(name_, false, c.options);
      EXPECT_EQ(s.ErrorCode(), c.error_code);
      if (c.error_code == 0) {
        // Position is checked only after a successful open. With kAppend it is the old length, 3.
        EXPECT_EQ(s.Position(), c.position);
      }
    }
    if (c.content_after)
      EXPECT_EQ(ReadFile(name_), c.content_after);
    else
      EXPECT_FALSE(Exists(name_));
  }
}

TEST_F(DosStreamTest, OpenFailureStoresTemplateAndSystemMessage) {
  TDosStream s(name_, false, kRead);
  EXPECT_EQ(s.ErrorCode(), TDosStream::kErrorOpen);
  EXPECT_EQ(s.SystemError(), ENOENT);
  // The message is the open template, CR LF, then strerror of the saved errno.
  EXPECT_EQ(s.ErrorText(), "Could not open file " + name_ + "\r\n" + std::strerror(ENOENT));
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
}

TEST_F(DosStreamTest, FolderOrNameWithEmbeddedZeroIsNotOpened) {
  TDosStream folder(dir_.Path(), false, kRead);
  EXPECT_EQ(folder.ErrorCode(), TDosStream::kErrorOpen);
  EXPECT_EQ(folder.SystemError(), EISDIR);

  WriteFile(name_, "x");
  // A name with an embedded zero is refused with EINVAL. Its prefix exists as a file, so the check
  // shows the prefix alone is not opened.
  TDosStream zero(name_ + std::string(1, '\0') + "more", false, kRead);
  EXPECT_EQ(zero.ErrorCode(), TDosStream::kErrorOpen);
  EXPECT_EQ(zero.SystemError(), EINVAL);
}

TEST_F(DosStreamTest, WriteOnReadOnlyStreamFailsUntilSeekClearsTheError) {
  WriteFile(name_, "abc");
  TDosStream s(name_, false, kRead);
  ASSERT_EQ(s.ErrorCode(), 0);
  EXPECT_EQ(s.Write("x", 1), 0);
  EXPECT_EQ(s.ErrorCode(), TDosStream::kErrorWrite);
  EXPECT_NE(s.SystemError(), 0);
  // The write and seek templates put a CR between the text and the file name, where the open
  // template uses a space.
  const std::string head = "An error occurred while writing file\r" + name_ + "\r\n";
  EXPECT_EQ(s.ErrorText().substr(0, head.size()), head);
  EXPECT_GT(s.ErrorText().size(), head.size());  // the system's message follows

  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 3), 0) << "a failed stream refuses reads";
  // A successful seek resets the code and the text, and reads work again from the new position.
  EXPECT_EQ(s.Seek(1, SeekOrigin::Begin), 1);
  EXPECT_EQ(s.ErrorCode(), 0);
  EXPECT_EQ(s.ErrorText(), "");
  EXPECT_EQ(s.Read(buf, 3), 2);
  // Only two bytes remain after position 1. buf was zeroed, so it stays terminated.
  EXPECT_STREQ(buf, "bc");
  // The failed write changed nothing in the file.
  EXPECT_EQ(ReadFile(name_), "abc");
}

TEST_F(DosStreamTest, FailedSeekUsesPositionTemplate) {
  WriteFile(name_, "abc");
  TDosStream s(name_, false, kRead);
  // Seeking before the start fails with EINVAL and uses the seek template.
  EXPECT_EQ(s.Seek(-10, SeekOrigin::Current), -1);
  EXPECT_EQ(s.ErrorCode(), TDosStream::kErrorSeek);
  EXPECT_EQ(s.SystemError(), EINVAL);
  EXPECT_EQ(s.ErrorText().rfind("Error of setting position in file\r" + name_ + "\r\n", 0), 0u);
}

TEST_F(DosStreamTest, FailureRaisesOrGoesToTheHandler) {
  // With the raising flag true, a failed open throws from the constructor, and the message starts
  // with the open template.
  EXPECT_THROW(TDosStream(name_, true, kRead), StreamError);
  try {
    TDosStream s(name_, true, kRead);
  } catch (const StreamError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not open file " + name_, 0), 0u);
  }

  WriteFile(name_, "abc");
  TDosStream s(name_, true, kRead);
  std::string seen;
  // Once a handler is set, a failure goes to it instead of throwing. The handler gets the stream
  // and the same text that ErrorText reports.
  s.SetOnError([&](TDosStream& stream, const std::string& text) {
    EXPECT_EQ(&stream, &s);
    seen = text;
  });
  EXPECT_NO_THROW(s.Write("x", 1));
  EXPECT_EQ(seen, s.ErrorText());
  EXPECT_FALSE(seen.empty());
}

TEST_F(DosStreamTest, SizeWriteLineAndSetSize) {
  TDosStream s(name_, false, kRead | kWrite | kCreate);
  // WriteLine adds CR LF, so "one" and an empty line make 5 + 2 = 7 bytes.
  EXPECT_TRUE(s.WriteLine("one"));
  EXPECT_TRUE(s.WriteLine(""));
  EXPECT_EQ(s.GetSize(), 7);
  // Shrinking below the position moves the position to the new end, 2.
  EXPECT_TRUE(s.SetSize(2));
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(s.GetSize(), 2);
  EXPECT_EQ(ReadFile(name_), "on");
  EXPECT_EQ(s.Seek(0, SeekOrigin::End), 2);
}

TEST_F(DosStreamTest, WrappedDescriptorIsNotOwned) {
  WriteFile(name_, "wrapped");
  int fd = ::open(name_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    // A name made of a zero byte followed by decimal digits wraps that open descriptor instead of
    // opening a path, and FileName is then empty.
    TDosStream s(std::string(1, '\0') + std::to_string(fd), false, 0);
    ASSERT_EQ(s.ErrorCode(), 0);
    EXPECT_EQ(s.FileName(), "");
    EXPECT_TRUE(s.CanRead());
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 7), 7);
    EXPECT_STREQ(buf, "wrapped");
  }
  // F_GETFD gives the flags (0 here) on an open descriptor and -1 on a closed one, so destroying
  // the stream left the descriptor open.
  EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "descriptor must still be open";
  ::close(fd);

  // Empty digits, trailing letters, a negative number and a number out of range are all refused.
  for (const char* bad : {"", "12x", "-1", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    TDosStream s(std::string(1, '\0') + bad, false, 0);
    EXPECT_EQ(s.ErrorCode(), TDosStream::kErrorOpen);
  }
}

// Options of a first stream that stays open and of a second stream opened on the same file, and
// whether the second one opens.
struct ShareCase {
  const char* what;
  uint32_t first;
  uint32_t second;
  bool second_opens;
};

// The rows show that plain kRead denies writing to others, that kShareRead overrides kDenyRead,
// and that a log writer admits only a shared reader.
const ShareCase kShareCases[] = {
    {"log writer lets log viewer read", kLogFile, kSharedReader, true},
    {"log writer refuses a reader that denies writing", kLogFile, kRead, false},
    {"two log writers", kLogFile, kLogFile, false},
    {"two plain readers", kRead, kRead, true},
    {"reader denies a writer", kRead, kWrite | kOpenAlways, false},
    {"reader that denies reading", kRead | kDenyRead, kRead, false},
    {"share read wins over deny read", kRead | kDenyRead | kShareRead, kRead, true},
    {"writers that share writing", kWrite | kShareWrite | kShareRead,
     kWrite | kShareWrite | kShareRead, true},
};

TEST_F(DosStreamTest, SharingOptionsBetweenStreams) {
  WriteFile(name_, "data");
  for (const ShareCase& c : kShareCases) {
    SCOPED_TRACE(c.what);
    // Both streams are destroyed at the end of each iteration, so every row starts with no stream
    // open.
    TDosStream first(name_, false, c.first);
    ASSERT_EQ(first.ErrorCode(), 0);
    TDosStream second(name_, false, c.second);
    EXPECT_EQ(second.ErrorCode() == 0, c.second_opens);
    if (!c.second_opens) {
      // A refusal caused by sharing is reported as EWOULDBLOCK.
      EXPECT_EQ(second.SystemError(), EWOULDBLOCK);
    }
  }
}

TEST_F(DosStreamTest, RefusedCreateLeavesTheOtherWritersData) {
  TDosStream writer(name_, false, kLogFile);
  ASSERT_TRUE(writer.WriteLine("kept"));
  // kCreate would empty the file, but the open is refused while the log writer holds it, and the
  // written line stays.
  TDosStream second(name_, false, kWrite | kCreate);
  EXPECT_EQ(second.ErrorCode(), TDosStream::kErrorOpen);
  EXPECT_EQ(ReadFile(name_), "kept\r\n");
}

TEST_F(DosStreamTest, DeleteOnCloseAndReadOnlyAttribute) {
  {
    // kDeleteOnClose removes the file when the stream is destroyed.
    TDosStream s(name_, false, kWrite | kCreate | kDeleteOnClose);
    ASSERT_EQ(s.ErrorCode(), 0);
    EXPECT_TRUE(Exists(name_));
  }
  EXPECT_FALSE(Exists(name_));

  {
    // kReadOnly leaves the file without write bits (0222) once it is closed, though the creating
    // stream may still write.
    TDosStream s(name_, false, kWrite | kCreate | kReadOnly);
    ASSERT_EQ(s.ErrorCode(), 0);
    EXPECT_TRUE(s.WriteLine("x")) << "the creating stream may still write";
  }
  struct stat st;
  ASSERT_EQ(::stat(name_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

}  // namespace
}  // namespace quillon
