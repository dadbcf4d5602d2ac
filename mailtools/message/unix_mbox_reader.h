#pragma once
// Splits a Unix mailbox into its messages. Each message starts with a "From " line, which is not
// part of it; the reader gives the message with CR LF line ends, without the ">" quoting of
// inner "From " lines and without the empty line that separates it from the next one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"

namespace quillon {

// The date of a "From " line (sender, weekday, month, day, time, year after "From "), as days
// since 30 December 1899 without any zone adjustment; -1 when a field is missing or invalid.
double MBoxFromLineDate(std::string_view line);

// A message's time of arrival as stored with it, in seconds since 1970-01-01: the date of its
// "From " line (as MBoxFromLineDate gives it) read as UTC, to the nearest second; `now` when the
// line had no date (-1). A date before 1970 gives 0, one past the 32-bit range its largest value.
int32_t MBoxArrivalTime(double date, int64_t now);

class TUnixMBoxReader {
 public:
  TUnixMBoxReader() = default;
  TUnixMBoxReader(const TUnixMBoxReader&) = delete;
  TUnixMBoxReader& operator=(const TUnixMBoxReader&) = delete;

  // Opens the file for reading, shared with other readers and writers. False when it cannot be
  // opened.
  bool Open(const std::string& file_name);
  // Reads a stream the caller keeps alive, from its current position.
  void Open(TStream& stream);

  // Writes the next message into out from its offset 0 and cuts out there. False when there are
  // no more messages (a mailbox whose first line is no "From " line has none). date receives the
  // date of the message's "From " line, or -1.
  bool ReadNext(TStream& out, double& date);

 private:
  // The next line without its LF and without a CR before the LF; false at the end.
  bool ReadLine(std::string_view& line);
  bool Fill();

  std::unique_ptr<TStream> owned_;
  TStream* stream_ = nullptr;
  std::vector<char> buffer_;
  size_t start_ = 0;
  size_t fill_ = 0;
  bool eof_ = false;
  bool started_ = false;
  // The "From " line that ended the previous message.
  std::string from_line_;
  bool have_from_line_ = false;
};

}  // namespace quillon
