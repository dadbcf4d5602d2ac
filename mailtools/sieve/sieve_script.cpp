/*
 * Compiles a script held in a string. A read-only stream over the text feeds the parser, and the
 * byte code is collected in a memory stream. The result carries either that code or the parser's
 * message, line and column. A stored filter is a fixed two-byte prefix followed by the code.
 */
#include "mailtools/sieve/sieve_script.h"

#include <algorithm>
#include <cstring>

#include "foundation/stream.h"
#include "mailtools/sieve/sieve_parser.h"

namespace quillon::sieve {

namespace {

// Reads a text it does not own.
class TTextStream : public TStream {
 public:
  explicit TTextStream(std::string_view text) : text_(text) {}

  int64_t Read(void* buffer, int64_t count) override {
    // A non-positive count reads nothing. At the end of the text n is 0, so the read returns 0 and
    // leaves the position where it is.
    if (count <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(count), text_.size() - position_);
    if (n > 0) std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Begin     ? 0
                         : origin == SeekOrigin::Current ? static_cast<int64_t>(position_)
                                                         : static_cast<int64_t>(text_.size());
    const int64_t target = base + offset;
    // A target before the start or past the end gives -1 and leaves the position unchanged; the
    // end itself is allowed.
    if (target < 0 || target > static_cast<int64_t>(text_.size())) return -1;
    position_ = static_cast<size_t>(target);
    return target;
  }
  bool SetSize(int64_t) override { return false; }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace

std::string TSieveCompileResult::ErrorText() const {
  return std::to_string(line) + ":" + std::to_string(column) + " " + message;
}

TSieveCompileResult CompileSieve(std::string_view script) {
  TTextStream input(script);
  TMemoryStream output;
  TSieveParser parser;
  TSieveCompileResult result;
  result.ok = parser.Compile(input, output);
  if (result.ok) {
    result.code.assign(reinterpret_cast<const char*>(output.Memory()),
                       static_cast<size_t>(output.Size()));
  } else {
    result.message = parser.Message();
    result.line = parser.Line();
    result.column = parser.Column();
  }
  return result;
}

std::string StoredSieveFilter(std::string_view code) {
  // The prefix is copied by its size, not as a C string, because its first byte is a NUL that
  // would end it. For example, "08 04" becomes "00 01 08 04".
  std::string stored(kStoredFilterPrefix, sizeof kStoredFilterPrefix);
  stored.append(code);
  return stored;
}

}  // namespace quillon::sieve
