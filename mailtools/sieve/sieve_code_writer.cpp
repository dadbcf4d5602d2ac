/*
 * Emits byte code at end_, the offset of the next byte, and turns stream failures into compile
 * errors. Write depends on the stream standing at end_. Patch and Append seek back into written
 * code to read and rewrite placeholders, then Restore seeks to end_ again before any further
 * writing.
 */
#include "mailtools/sieve/sieve_code_writer.h"

#include <limits>

#include "foundation/little_endian.h"
#include "mailtools/sieve/sieve_bytecode.h"

#include "sieve_error.h"

namespace quillon::sieve {

namespace {

constexpr char kWriteError[] = "Error writing to output stream";
constexpr char kReadError[] = "Error reading from output stream";

// Displacements and chain links are 32-bit: code beyond that cannot be addressed.
constexpr int64_t kMaxCode = std::numeric_limits<int32_t>::max();

}  // namespace

TSieveCodeWriter::TSieveCodeWriter(TStream& output) : output_(output) {
  start_ = end_ = output_.Position();
  if (end_ < 0) throw TSieveError(kWriteError);
}

void TSieveCodeWriter::Write(const void* data, int64_t size) {
  // Checked before anything is written, so neither end_ nor the output changes when code would
  // pass the 32-bit range.
  if (end_ + size > kMaxCode) throw TSieveError(kWriteError);
  try {
    if (!output_.WriteBuffer(data, size)) throw TSieveError(kWriteError);
  } catch (const StreamError&) {
    throw TSieveError(kWriteError);
  }
  end_ += size;
}

void TSieveCodeWriter::Byte(uint8_t value) {
  Write(&value, 1);
}

void TSieveCodeWriter::Number(uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  Write(bytes, 4);
}

void TSieveCodeWriter::String(std::string_view text) {
  // Lengths 254 and 255 cannot be short, since those byte values are kListEnd and kLongString. A
  // 300-byte text becomes 0xFF, then 2C 01 00 00, then the text itself.
  if (text.size() <= kMaxShortString) {
    Byte(static_cast<uint8_t>(text.size()));
  } else {
    if (static_cast<uint64_t>(text.size()) > static_cast<uint64_t>(kMaxCode))
      throw TSieveError(kWriteError);
    Byte(kLongString);
    Number(static_cast<uint32_t>(text.size()));
  }
  Write(text.data(), static_cast<int64_t>(text.size()));
}

// The placeholder holds the list's previous head (0 for an empty list) and then becomes the head,
// so each list is a chain running backwards through the output.
void TSieveCodeWriter::AddJump(TJumpList& list) {
  const int64_t offset = end_;
  Number(static_cast<uint32_t>(list.last));
  list.last = offset;
}

int64_t TSieveCodeWriter::Link(int64_t offset) {
  const int64_t previous = ReadBack(offset);
  // Links only point back: anything else is not what this writer left there.
  if (previous >= offset || (previous != 0 && previous < start_)) throw TSieveError(kReadError);
  return previous;
}

uint32_t TSieveCodeWriter::ReadBack(int64_t offset) {
  uint8_t bytes[4];
  try {
    if (output_.Seek(offset, SeekOrigin::Begin) != offset || !output_.ReadBuffer(bytes, 4))
      throw TSieveError(kReadError);
  } catch (const StreamError&) {
    throw TSieveError(kReadError);
  }
  return LoadLe32(bytes);
}

void TSieveCodeWriter::WriteBack(int64_t offset, uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  try {
    if (output_.Seek(offset, SeekOrigin::Begin) != offset || !output_.WriteBuffer(bytes, 4))
      throw TSieveError(kWriteError);
  } catch (const StreamError&) {
    throw TSieveError(kWriteError);
  }
}

void TSieveCodeWriter::Restore() {
  try {
    if (output_.Seek(end_, SeekOrigin::Begin) != end_) throw TSieveError(kWriteError);
  } catch (const StreamError&) {
    throw TSieveError(kWriteError);
  }
}

void TSieveCodeWriter::Patch(TJumpList& list) {
  if (list.last == 0) return;
  int64_t offset = list.last;
  while (offset != 0) {
    const int64_t previous = Link(offset);
    // The link was read before this write overwrites it. The displacement counts from just after
    // the 4-byte field: a placeholder at 10 with end_ at 30 gets 16.
    WriteBack(offset, static_cast<uint32_t>(end_ - (offset + 4)));
    offset = previous;
  }
  list.last = 0;
  Restore();
}

void TSieveCodeWriter::Append(TJumpList& from, TJumpList& into) {
  if (from.last == 0) return;
  // When into is empty, from's oldest link already holds the 0 that ends a chain, so nothing is
  // rewritten and only the head moves.
  if (into.last != 0) {
    int64_t first = from.last;
    // Walks to from's oldest placeholder, whose link is 0, and points it at into's head, so from's
    // chain runs on into into's.
    for (int64_t previous = Link(first); previous != 0; previous = Link(first)) first = previous;
    WriteBack(first, static_cast<uint32_t>(into.last));
    Restore();
  }
  into.last = from.last;
  from.last = 0;
}

}  // namespace quillon::sieve
