/*
 * Splits a Unix mailbox into messages, one for each "From " line. Open binds a stream and resets
 * the reading state. Each ReadNext then writes the lines up to the next From line to its output
 * with CR LF line ends, and returns the date read from the From line that started the message.
 * Fill and ReadLine share one buffer: Fill moves the unread bytes to the front and reads 65536
 * more, and ReadLine hands out views into that buffer, which is why a From line is copied into
 * from_line_ before reading on. MBoxArrivalTime turns such a date into Unix seconds.
 */
#include "mailtools/message/unix_mbox_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/dos_stream.h"
#include "mailtools/message/rfc_date.h"
#include "mailtools/message/rfc_key.h"

namespace quillon {

namespace {

constexpr size_t kReadSize = 65536;
constexpr size_t kFlushSize = 65536;

bool IsFromLine(std::string_view line) {
  return line.size() > 4 && line.starts_with("From ");
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// There is no overflow check. Callers pass at most nine digits, so the value stays below
// 1,000,000,000, inside int.
int Number(std::string_view digits) {
  int value = 0;
  for (char ch : digits) value = value * 10 + (ch - '0');
  return value;
}

}  // namespace

// The six words after "From " are taken in order. For example, "From a@b Tue Jul  1 10:52:37 2003"
// splits into a@b, Tue, Jul, 1, 10:52:37 and 2003. The second word is never checked, words after
// the sixth are ignored, and any failed check gives -1.
double MBoxFromLineDate(std::string_view line) {
  if (!IsFromLine(line)) return -1;
  std::string_view words[6];
  size_t count = 0;
  size_t i = 5;
  while (count < 6) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words[count++] = line.substr(start, i - start);
  }
  if (count < 6) return -1;
  const std::string_view month_name = words[2], day = words[3], time = words[4], year = words[5];
  // Only a three-letter month word is looked up by its key, and a result of 0 counts as no month.
  const int month = month_name.size() == 3 ? RfcMonthNumber(RfcKey(month_name)) : 0;
  if (month == 0 || day.size() > 9 || !AllDigits(day) || Number(day) == 0) return -1;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !AllDigits(time.substr(0, 2)) ||
      !AllDigits(time.substr(3, 2)) || !AllDigits(time.substr(6, 2)))
    return -1;
  if (year.size() != 4 || !AllDigits(year) || Number(year) == 0) return -1;
  double value = 0;
  if (!RfcEncodeDateTime(Number(year), month, Number(day), Number(time.substr(0, 2)),
                         Number(time.substr(3, 2)), Number(time.substr(6, 2)), value))
    return -1;
  return value;
}

// A date of -1 means no date was found, so now is used instead. Dates before the Unix epoch give
// 0, and later dates are rounded to whole seconds. For example, 25570.5 is 1.5 days after the
// epoch, which is 129600 seconds. The result is then clamped to the int32 range.
int32_t MBoxArrivalTime(double date, int64_t now) {
  // Day 25569 of the day count is 1970-01-01.
  constexpr double kUnixEpochDay = 25569;
  constexpr int64_t kLatest = std::numeric_limits<int32_t>::max();
  int64_t seconds = now;
  if (date != -1) seconds = date < kUnixEpochDay ? 0 : std::llround((date - kUnixEpochDay) * 86400);
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, kLatest));
}

// On an open error the method returns false and keeps any earlier stream. Only a file that opens
// replaces owned_ and rebinds the reader.
bool TUnixMBoxReader::Open(const std::string& file_name) {
  auto file = std::make_unique<TDosStream>(file_name, false, open_option::kSharedReader);
  if (file->ErrorCode() != 0) return false;
  owned_ = std::move(file);
  Open(*owned_);
  return true;
}

// The stream stays owned by the caller. Every cursor and flag is reset, so one reader can be
// reused for another mailbox.
void TUnixMBoxReader::Open(TStream& stream) {
  stream_ = &stream;
  buffer_.assign(kReadSize, 0);
  start_ = fill_ = 0;
  eof_ = false;
  started_ = false;
  have_from_line_ = false;
  from_line_.clear();
}

// Once a read returns nothing, eof_ stops all later reads. The unread bytes move to the front
// first, and the buffer grows so that a full 65536-byte read always fits after them, which lets a
// long line keep growing.
bool TUnixMBoxReader::Fill() {
  if (eof_ || stream_ == nullptr) return false;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, fill_ - start_);
    fill_ -= start_;
    start_ = 0;
  }
  if (buffer_.size() - fill_ < kReadSize) buffer_.resize(fill_ + kReadSize);
  const int64_t got = stream_->Read(buffer_.data() + fill_, static_cast<int64_t>(kReadSize));
  if (got <= 0) {
    eof_ = true;
    return false;
  }
  fill_ += static_cast<size_t>(got);
  return true;
}

// Returns a view into buffer_, which the next ReadLine may move or reallocate. After a Fill the
// unread bytes sit at the front, so scanning resumes at unread, the count already searched. A last
// line without an LF is still returned; false comes only when no bytes are left.
bool TUnixMBoxReader::ReadLine(std::string_view& line) {
  size_t scan = start_;
  for (;;) {
    const void* lf = std::memchr(buffer_.data() + scan, '\n', fill_ - scan);
    if (lf != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
      line = std::string_view(buffer_.data() + start_, at - start_);
      start_ = at + 1;
      break;
    }
    const size_t unread = fill_ - start_;
    if (!Fill()) {
      if (start_ == fill_) return false;
      line = std::string_view(buffer_.data() + start_, fill_ - start_);
      start_ = fill_;
      break;
    }
    scan = unread;
  }
  // A mailbox kept with CR LF line ends: the CR is part of the line end, not of the text.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

bool TUnixMBoxReader::ReadNext(TStream& out, double& date) {
  // date stays -1 when no message is returned or when the From line has no valid date.
  date = -1;
  std::string_view line;
  // The mailbox's first line must be a From line, or no message is returned.
  if (!started_) {
    started_ = true;
    if (!ReadLine(line) || !IsFromLine(line)) return false;
    from_line_.assign(line);
    have_from_line_ = true;
  }
  if (!have_from_line_) return false;
  have_from_line_ = false;
  date = MBoxFromLineDate(from_line_);

  // Writing starts at 0, and the final SetSize cuts off whatever the stream held beyond this
  // message.
  out.Seek(0, SeekOrigin::Begin);
  std::string chunk;
  chunk.reserve(kFlushSize + 1024);
  bool held_empty = false;
  while (ReadLine(line)) {
    if (IsFromLine(line)) {
      from_line_.assign(line);
      have_from_line_ = true;
      break;
    }
    // An empty line is held back and written only when another line follows it. The blank line
    // before the next From line, or at the end of the mailbox, is therefore dropped, so two blank
    // lines before a From line leave one.
    if (line.empty()) {
      if (held_empty) chunk += "\r\n";
      held_empty = true;
      continue;
    }
    if (held_empty) {
      chunk += "\r\n";
      held_empty = false;
    }
    size_t quotes = 0;
    while (quotes < line.size() && line[quotes] == '>') ++quotes;
    // Only one '>' is removed, so ">From " becomes "From " and ">>From " becomes ">From ". A line
    // such as ">Fromage" keeps its '>'.
    if (quotes > 0 && line.substr(quotes).starts_with("From ")) line.remove_prefix(1);
    chunk += line;
    chunk += "\r\n";
    // The chunk is written out about every 64 KiB, so a large message is never built up in one
    // string.
    if (chunk.size() >= kFlushSize) {
      out.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
      chunk.clear();
    }
  }
  out.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
  out.SetSize(out.Position());
  return true;
}

}  // namespace quillon
