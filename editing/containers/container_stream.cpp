/*
 * Converts a TDataContainer to and from a little-endian stream form. The form holds an entry
 * count, fixed 13-byte entries, then the value buffer with its used and garbage counts, then
 * optional children tagged by id, then subclass fields. TContainerWriter throws StreamError when a
 * write fails. TContainerReader tracks its own position and end, so counts and lengths are checked
 * against the bytes left before any allocation, and Enter bounds the nesting depth. SaveToStream
 * builds the whole image in memory first. LoadFromStream reads into a fresh instance, assigns it
 * only on success and rewinds the stream on failure.
 */
#include "container_stream.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "editing/containers/data_container.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"

namespace quillon {

// ---- writer ----

void TContainerWriter::WriteBytes(const void* data, int64_t count) {
  // A count of zero or less writes nothing and cannot fail.
  if (count > 0 && !stream_.WriteBuffer(data, count))
    throw StreamError("(TDataContainer.SaveToStream) Stream write failed");
}

void TContainerWriter::WriteByte(uint8_t value) {
  WriteBytes(&value, 1);
}

void TContainerWriter::WriteUInt32(uint32_t value) {
  uint8_t b[4];
  StoreLe32(b, value);
  WriteBytes(b, 4);
}

void TContainerWriter::WriteInt32(int32_t value) {
  WriteUInt32(static_cast<uint32_t>(value));
}

void TContainerWriter::WriteInt64(int64_t value) {
  uint8_t b[8];
  StoreLe64(b, static_cast<uint64_t>(value));
  WriteBytes(b, 8);
}

void TContainerWriter::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteInt64(static_cast<int64_t>(bits));
}

void TContainerWriter::WriteString(std::string_view text) {
  // Text is written as its byte length followed by the bytes, with no terminator.
  WriteInt32(static_cast<int32_t>(text.size()));
  WriteBytes(text.data(), static_cast<int64_t>(text.size()));
}

// The callback writes into a private memory stream, so the length prefix is known before the body.
// For example, a 10-byte body becomes 14 bytes: a 4-byte length of 10, then the body.
void TContainerWriter::WriteBlock(const std::function<void(TContainerWriter&)>& write) {
  TMemoryStream block;
  TContainerWriter inner(block);
  write(inner);
  if (block.Size() > INT32_MAX) throw StreamError("(TDataContainer.SaveToStream) Block too long");
  WriteInt32(static_cast<int32_t>(block.Size()));
  WriteBytes(block.Memory(), block.Size());
}

// ---- reader ----

TContainerReader::TContainerReader(TStream& stream) : stream_(stream) {
  // Reads are bounded by the stream's size at construction.
  position_ = stream.Position();
  end_ = stream.GetSize();
  // A negative position is clamped to 0, and an end before the position is moved up to it, so the
  // end never lies before the position.
  if (position_ < 0) position_ = 0;
  if (end_ < position_) end_ = position_;
}

void TContainerReader::Fail(std::string_view what) const {
  throw TContainerStreamError("(TDataContainer.LoadFromStream) " + std::string(what));
}

void TContainerReader::ReadExact(void* buffer, int64_t count) {
  // The remaining count is checked first, and position_ advances only after a full read.
  if (count < 0 || count > Remaining()) Fail("Stream ends too early");
  if (count > 0 && stream_.Read(buffer, count) != count) Fail("Stream ends too early");
  position_ += count;
}

uint8_t TContainerReader::ReadByte() {
  uint8_t b;
  ReadExact(&b, 1);
  return b;
}

uint32_t TContainerReader::ReadUInt32() {
  uint8_t b[4];
  ReadExact(b, 4);
  return LoadLe32(b);
}

int32_t TContainerReader::ReadInt32() {
  return static_cast<int32_t>(ReadUInt32());
}

int64_t TContainerReader::ReadInt64() {
  uint8_t b[8];
  ReadExact(b, 8);
  return static_cast<int64_t>(LoadLe64(b));
}

double TContainerReader::ReadDouble() {
  uint64_t bits = static_cast<uint64_t>(ReadInt64());
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::vector<uint8_t> TContainerReader::ReadBytes(int64_t count) {
  // The length is checked before allocating, so a huge length in corrupt input fails instead of
  // allocating.
  if (count < 0 || count > Remaining()) Fail("Stream ends too early");
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  ReadExact(bytes.data(), count);
  return bytes;
}

std::string TContainerReader::ReadString() {
  // Each text byte needs at least one stream byte, hence a minimum item size of 1.
  int32_t n = ReadCount(1, "text length");
  std::vector<uint8_t> bytes = ReadBytes(n);
  return std::string(bytes.begin(), bytes.end());
}

int32_t TContainerReader::ReadCount(int64_t min_item_size, std::string_view what) {
  int32_t count = ReadInt32();
  if (min_item_size < 1) min_item_size = 1;
  if (count < 0) Fail("Negative " + std::string(what));
  // The count is checked by dividing the remaining size rather than multiplying the count, which
  // avoids overflow. For example, with 100 bytes left and an item size of 13, counts up to 7 pass
  // and 8 fails.
  if (static_cast<int64_t>(count) > Remaining() / min_item_size)
    Fail(std::string(what) + " beyond the end of the stream");
  return count;
}

// The block is copied into its own memory stream, so the callback cannot read past the block's end
// into the outer data. Bytes the callback leaves unread are skipped, because the outer reader has
// already consumed the whole block.
void TContainerReader::ReadBlock(const std::function<void(TContainerReader&)>& read) {
  const int32_t length = ReadCount(1, "block length");
  std::vector<uint8_t> bytes = ReadBytes(length);
  TMemoryStream block;
  block.WriteBuffer(bytes.data(), length);
  block.SetPosition(0);
  TContainerReader inner(block);
  // Carrying the depth over keeps the nesting limit across block boundaries.
  inner.depth_ = depth_;
  read(inner);
}

void TContainerReader::Enter() {
  // The increment is undone before failing, so a failed Enter leaves depth_ as it was.
  if (++depth_ > kMaxDepth) {
    --depth_;
    Fail("Containers nested too deeply");
  }
}

// ---- the container's stream form ----

namespace {

// One entry on the stream is a kind byte followed by the key, the first word and the second word,
// each 4 bytes little-endian: 1 + 4 + 4 + 4 = 13.
constexpr int64_t kEntrySize = 13;
constexpr size_t kInitialEntries = 2;

}  // namespace

void TDataContainer::WriteStreamForm(TContainerWriter& out) const {
  // An empty container writes only its zero count, with no entry table or buffer, and the reader
  // mirrors this.
  out.WriteInt32(Count());
  if (Count() > 0) {
    // Borrowed pointers never travel: their texts go into the buffer as String values. A
    // buffer with much garbage travels compacted.
    bool has_pointer = false;
    for (const Entry& e : entries_) has_pointer |= e.kind == TValueKind::TextPointer;
    // For example, with a capacity of 100, a garbage count of 51 compacts and 50 does not.
    const bool compact = has_pointer || garbage_ > BufferCapacity() / 2;

    // Copies are edited, so saving leaves the container itself unchanged.
    std::vector<Entry> entries = entries_;
    std::vector<uint8_t> block;
    const uint8_t* data = buffer_.data();
    int32_t used = used_;
    int32_t garbage = garbage_;
    if (compact) {
      for (Entry& e : entries) {
        std::span<const uint8_t> bytes;
        std::string text;
        int unit = 1;
        if (e.kind == TValueKind::TextPointer) {
          text = e.pointer ? std::string(e.pointer) : std::string();
          bytes = {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
          e.kind = TValueKind::String;
          e.pointer = nullptr;
        } else if (FindValueKind(static_cast<uint8_t>(e.kind))->in_buffer) {
          bytes = ValueBytes(e);
          unit = FindValueKind(static_cast<uint8_t>(e.kind))->unit_size;
        } else {
          // Kinds kept in the entry words need no buffer space.
          continue;
        }
        e.first = 0;
        // second counts units, not bytes: a 6-byte wide text gives 3.
        e.second = static_cast<uint32_t>(bytes.size() / unit);
        // An empty value keeps offset 0 and takes no buffer space.
        if (bytes.empty()) continue;
        e.first = static_cast<uint32_t>(block.size());
        block.insert(block.end(), bytes.begin(), bytes.end());
        // One zero unit follows each value as its terminator, the layout the reader checks for.
        block.insert(block.end(), static_cast<size_t>(unit), 0);
      }
      data = block.data();
      used = static_cast<int32_t>(block.size());
      garbage = 0;
    }
    for (const Entry& e : entries) {
      uint8_t raw[kEntrySize];
      raw[0] = static_cast<uint8_t>(e.kind);
      StoreLe32(raw + 1, static_cast<uint32_t>(e.key));
      StoreLe32(raw + 5, e.first);
      StoreLe32(raw + 9, e.second);
      out.WriteBytes(raw, kEntrySize);
    }
    // Without compaction the garbage count travels unchanged together with the dead bytes.
    out.WriteInt32(used);
    out.WriteInt32(garbage);
    out.WriteBytes(data, used);
  }
  if (StreamsChildren()) {
    // GetChild of a class with a child list only looks children up.
    auto* self = const_cast<TDataContainer*>(this);
    int32_t n = ChildCount();
    out.WriteInt32(n);
    for (int32_t i = 0; i < n; ++i) {
      const TDataContainer* child = self->GetChild(i);
      // A missing child is written as id -1 with no body, and the reader skips such slots.
      int32_t id = child ? ChildId(child) : -1;
      out.WriteInt32(id);
      if (id != -1) child->WriteStreamForm(out);
    }
  }
  WriteOwnFields(out);
}

void TDataContainer::ReadStreamForm(TContainerReader& in) {
  in.Enter();
  // Each entry takes 13 bytes, so a count too large for the remaining bytes fails before anything
  // is reserved.
  int32_t count = in.ReadCount(kEntrySize, "entry count");
  if (count > 0) {
    std::vector<Entry> entries;
    // At least kInitialEntries are reserved, matching a fresh container's capacity.
    entries.reserve(static_cast<size_t>(count) < kInitialEntries ? kInitialEntries
                                                                 : static_cast<size_t>(count));
    std::unordered_set<int32_t> keys;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t raw[kEntrySize];
      std::vector<uint8_t> bytes = in.ReadBytes(kEntrySize);
      std::memcpy(raw, bytes.data(), kEntrySize);
      const TValueKindInfo* info = FindValueKind(raw[0]);
      // A pointer read from bytes would point nowhere; writers never produce kind 8.
      if (!info || info->kind == TValueKind::TextPointer)
        in.Fail("Bad value kind " + std::to_string(raw[0]) + " in entry " + std::to_string(i));
      Entry e{info->kind, static_cast<int32_t>(LoadLe32(raw + 1)), LoadLe32(raw + 5),
              LoadLe32(raw + 9), nullptr};
      // Duplicate keys are rejected, because Find would only ever reach the first one.
      if (!keys.insert(e.key).second) in.Fail("Key " + std::to_string(e.key) + " repeated");
      // A flag must hold 0 or 1 with a zero second word.
      if (e.kind == TValueKind::Boolean && (e.first > 1 || e.second != 0))
        in.Fail("Bad flag value in entry " + std::to_string(i));
      // An Integer's second word is unused, so whatever the input held there is cleared.
      if (e.kind == TValueKind::Integer) e.second = 0;
      entries.push_back(e);
    }
    int32_t used = in.ReadCount(1, "buffer length");
    int32_t garbage = in.ReadInt32();
    // Garbage is only a count of dead bytes inside the used buffer, so it must lie between 0 and
    // used.
    if (garbage < 0 || garbage > used) in.Fail("Bad garbage count");
    std::vector<uint8_t> buffer = in.ReadBytes(used);

    // Every value must lie inside the used buffer with its terminator. The values are copied
    // into a fresh block, so overlapping values in the input cannot alias each other here.
    std::vector<uint8_t> block;
    for (size_t i = 0; i < entries.size(); ++i) {
      Entry& e = entries[i];
      const TValueKindInfo* info = FindValueKind(static_cast<uint8_t>(e.kind));
      if (!info->in_buffer) continue;
      // An empty value takes no space and gets offset 0, whatever the input said.
      if (e.second == 0) {
        e.first = 0;
        continue;
      }
      const int64_t bytes = static_cast<int64_t>(e.second) * info->unit_size;
      // The value plus one terminator unit must fit, computed in 64 bits. For example, with used
      // 20, a wide text at offset 10 with 4 units needs 10 + 8 + 2 = 20 and passes, while 5 units
      // fail. The input's terminator bytes are not checked, because zeros are written in their
      // place.
      if (static_cast<int64_t>(e.first) + bytes + info->unit_size > used)
        in.Fail("Value of entry " + std::to_string(i) + " lies outside the buffer");
      const uint32_t at = static_cast<uint32_t>(block.size());
      block.insert(block.end(), buffer.begin() + e.first, buffer.begin() + e.first + bytes);
      block.insert(block.end(), static_cast<size_t>(info->unit_size), 0);
      e.first = at;
    }
    // The container changes only after the whole entry table and buffer have proved valid. The
    // rebuilt buffer holds no garbage.
    entries_ = std::move(entries);
    used_ = static_cast<int32_t>(block.size());
    garbage_ = 0;
    buffer_ = std::move(block);
  }
  if (StreamsChildren()) {
    // Each child needs at least its 4-byte id.
    int32_t n = in.ReadCount(4, "child count");
    for (int32_t i = 0; i < n; ++i) {
      int32_t id = in.ReadInt32();
      if (id == -1) continue;
      std::unique_ptr<TDataContainer> child = CreateChild(id);
      // An unknown id cannot be skipped, because a child's body has no length prefix.
      if (!child) in.Fail("Unknown child id " + std::to_string(id));
      child->ReadStreamForm(in);
      AddChild(std::move(child));
    }
  }
  ReadOwnFields(in);
  in.Leave();
}

void TDataContainer::WriteOwnFields(TContainerWriter&) const {}
void TDataContainer::ReadOwnFields(TContainerReader&) {}

void TDataContainer::SaveToStream(TStream& stream) const {
  // Written in full to memory first, so a failure leaves nothing half-written behind.
  TMemoryStream image;
  TContainerWriter writer(image);
  WriteStreamForm(writer);
  // The whole image goes out in one write. An error while building it throws before the target
  // stream is touched.
  TContainerWriter(stream).WriteBytes(image.Memory(), image.Size());
}

bool TDataContainer::LoadFromStream(TStream& stream, std::string* error) {
  // The start position is kept so a failed load can seek back to it.
  const int64_t start = stream.Position();
  try {
    TContainerReader reader(stream);
    // Reading into a fresh instance leaves this container untouched on failure.
    std::unique_ptr<TDataContainer> fresh = NewInstance();
    fresh->ReadStreamForm(reader);
    // Assign also clears the modified flag.
    Assign(fresh.get());
    return true;
  } catch (const Error& e) {
    stream.Seek(start, SeekOrigin::Begin);
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace quillon
