/*
 * Holds a small keyed record. Each entry has a 32-bit key, a value kind and two 32-bit words.
 * Texts, wide texts and binary values live in one shared byte buffer at offset first with length
 * second (in units), followed by a zero terminator unit; numbers, flags and floats live in the
 * words themselves. Getters convert any stored kind to the requested type. Setters wrap their
 * argument in Incoming so Put can convert it to the entry's existing kind, while a new key takes
 * the setter's kind. StoreBuffer reuses space in place, appends, or compacts once enough garbage
 * has built up, with used_ and garbage_ tracking the live end and the dead bytes. Every change
 * goes through Changed, which sets the modified flag, and the base class has no children.
 */
#include "editing/containers/data_container.h"

#include <cmath>
#include <cstring>
#include <typeindex>

#include "editing/containers/value_conversion.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/mime_coder.h"
#include "platform/codepage.h"
#include "prop_registry.h"

namespace quillon {
namespace {

constexpr size_t kInitialEntries = 2;

// Low and High split a 64-bit value across an entry's two words.
uint32_t Low(int64_t v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v));
}
uint32_t High(int64_t v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
}

// These copy bits between a double and its 64-bit pattern, so floats sit in two words without
// numeric conversion.
uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

double BitsDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The first up to 8 bytes as a little-endian 64-bit value.
int64_t BytesToInt64(std::span<const uint8_t> bytes, size_t max) {
  uint64_t v = 0;
  // At most max bytes are used. For example, bytes 01 02 with max 8 give 0x0201 = 513.
  size_t n = bytes.size() < max ? bytes.size() : max;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  // Fewer than 8 bytes are an unsigned value; a full 8 bytes keep their sign.
  return static_cast<int64_t>(v);
}

std::u16string Widen(std::string_view ascii) {
  // Each char becomes the same code unit, so only ASCII input keeps its meaning.
  return std::u16string(ascii.begin(), ascii.end());
}

std::string Utf16Bytes(std::u16string_view text) {
  // Each UTF-16 unit is laid out low byte first: u'A' becomes bytes 0x41, 0x00.
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace

TDataContainer::TDataContainer() {
  entries_.reserve(kInitialEntries);
}

TDataContainer::~TDataContainer() = default;

int TDataContainer::Find(int32_t key) const {
  // A linear search in insertion order. Keys are unique, so the first match is the only one.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].key == key) return static_cast<int>(i);
  return -1;
}

TDataContainer::Entry& TDataContainer::AddEntry(TValueKind kind, int32_t key) {
  // The entry array grows by half of its size when full.
  if (entries_.size() == entries_.capacity())
    entries_.reserve(entries_.capacity() + entries_.capacity() / 2 + 1);
  // Both words start at zero and the pointer at null, an empty value for every kind.
  entries_.push_back(Entry{kind, key, 0, 0, nullptr});
  return entries_.back();
}

int32_t TDataContainer::KeyAt(int32_t index) const {
  // at() throws std::out_of_range for an index outside the entries.
  return entries_.at(static_cast<size_t>(index)).key;
}

TValueKind TDataContainer::KindAt(int32_t index) const {
  return entries_.at(static_cast<size_t>(index)).kind;
}

// ---- reading ----

std::span<const uint8_t> TDataContainer::ValueBytes(const Entry& e) const {
  const TValueKindInfo* info = FindValueKind(static_cast<uint8_t>(e.kind));
  // Unknown kinds, word kinds and empty values give an empty span. The length excludes the
  // terminator unit.
  if (!info || !info->in_buffer || e.second == 0) return {};
  return {buffer_.data() + e.first, static_cast<size_t>(e.second) * info->unit_size};
}

std::string TDataContainer::TextOf(const Entry& e) const {
  switch (e.kind) {
    case TValueKind::String: {
      auto b = ValueBytes(e);
      return std::string(b.begin(), b.end());
    }
    case TValueKind::Integer:
      // An Integer lives in first, and the cast back to signed restores negative values.
      return std::to_string(static_cast<int32_t>(e.first));
    case TValueKind::Int64:
      return std::to_string(Int64Of(e));
    case TValueKind::WideText:
      // Wide text is converted to the system code page.
      return platform::WideToAnsi(WideOf(e));
    case TValueKind::Boolean:
      return e.first ? "1" : "0";
    case TValueKind::Binary:
      // Binary values read as base64 text.
      return Base64Coder().Encode(ValueBytes(e));
    case TValueKind::Float:
      return FloatToText(FloatOf(e));
    case TValueKind::TextPointer:
      return e.pointer ? std::string(e.pointer) : std::string();
  }
  return {};
}

std::u16string TDataContainer::WideOf(const Entry& e) const {
  switch (e.kind) {
    case TValueKind::WideText: {
      auto b = ValueBytes(e);
      // Bytes pair up low byte first into code units.
      std::u16string text(b.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
      return text;
    }
    case TValueKind::String:
    case TValueKind::TextPointer:
      return platform::AnsiToWide(TextOf(e));
    default:
      // Numbers, flags, base64 and the scientific notation are ASCII.
      return Widen(TextOf(e));
  }
}

int64_t TDataContainer::Int64Of(const Entry& e) const {
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::WideText:
      return TextToInt64(TextOf(e));
    case TValueKind::Integer:
      return static_cast<int32_t>(e.first);
    case TValueKind::Int64:
      // An Int64 keeps its low half in first and its high half in second: first 1 and second 2
      // give 0x200000001.
      return static_cast<int64_t>(static_cast<uint64_t>(e.second) << 32 | e.first);
    case TValueKind::Boolean:
      return e.first ? 1 : 0;
    case TValueKind::Binary:
      // A binary value gives its first 8 bytes read little-endian.
      return BytesToInt64(ValueBytes(e), 8);
    case TValueKind::Float:
      return FloatToInt64(FloatOf(e));
    case TValueKind::TextPointer:
      // A pointer entry gives its address as a number.
      return static_cast<int64_t>(reinterpret_cast<intptr_t>(e.pointer));
  }
  return 0;
}

double TDataContainer::FloatOf(const Entry& e) const {
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::WideText:
      return TextToFloat(TextOf(e));
    case TValueKind::Float:
      return BitsDouble(static_cast<uint64_t>(e.second) << 32 | e.first);
    case TValueKind::TextPointer:
      return 0;
    default:
      return static_cast<double>(Int64Of(e));
  }
}

bool TDataContainer::BoolOf(const Entry& e) const {
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::WideText: {
      std::string text = TextOf(e);
      // Only an empty text or exactly "0" is false, so "false" and "00" count as true.
      return !text.empty() && text != "0";
    }
    case TValueKind::Binary: {
      auto b = ValueBytes(e);
      // Only the first byte decides.
      return !b.empty() && b[0] != 0;
    }
    case TValueKind::Float:
      return FloatOf(e) != 0;
    case TValueKind::TextPointer:
      return e.pointer != nullptr;
    default:
      return Int64Of(e) != 0;
  }
}

std::string TDataContainer::GetStr(int32_t key) const {
  int i = Find(key);
  return i < 0 ? std::string() : TextOf(entries_[i]);
}

std::u16string TDataContainer::GetWide(int32_t key) const {
  int i = Find(key);
  return i < 0 ? std::u16string() : WideOf(entries_[i]);
}

int32_t TDataContainer::GetInt(int32_t key) const {
  int i = Find(key);
  if (i < 0) return 0;
  const Entry& e = entries_[i];
  // A binary value reads at most 4 bytes, so FF FF FF FF gives -1.
  if (e.kind == TValueKind::Binary) return static_cast<int32_t>(BytesToInt64(ValueBytes(e), 4));
  // A float uses its own 32-bit conversion instead of taking the low half of the 64-bit one.
  if (e.kind == TValueKind::Float) return FloatToInt32(FloatOf(e));
  // The low 32 bits, as for a 64-bit value.
  return static_cast<int32_t>(Low(Int64Of(e)));
}

int64_t TDataContainer::GetInt64(int32_t key) const {
  int i = Find(key);
  return i < 0 ? 0 : Int64Of(entries_[i]);
}

bool TDataContainer::GetBool(int32_t key) const {
  int i = Find(key);
  return i >= 0 && BoolOf(entries_[i]);
}

double TDataContainer::GetFloat(int32_t key) const {
  int i = Find(key);
  return i < 0 ? 0.0 : FloatOf(entries_[i]);
}

std::optional<std::string_view> TDataContainer::StringView(int32_t key) const {
  const int i = Find(key);
  if (i < 0 || entries_[i].kind != TValueKind::String) return std::nullopt;
  const Entry& e = entries_[i];
  // The view points straight into the buffer, so it stays valid only until the buffer is next
  // changed or reallocated.
  if (e.second == 0) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(buffer_.data()) + e.first, e.second);
}

uintptr_t TDataContainer::GetPointer(int32_t key) const {
  int i = Find(key);
  if (i < 0) return 0;
  const Entry& e = entries_[i];
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::WideText:
    case TValueKind::Binary:
      // Buffered kinds give the address of their bytes inside the buffer, or 0 when empty.
      return e.second ? reinterpret_cast<uintptr_t>(buffer_.data() + e.first) : 0;
    case TValueKind::Boolean:
      return e.first ? 1 : 0;
    case TValueKind::Float:
      return static_cast<uintptr_t>(FloatToInt64(FloatOf(e)));
    case TValueKind::TextPointer:
      return reinterpret_cast<uintptr_t>(e.pointer);
    case TValueKind::Integer:
      return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(e.first)));
    case TValueKind::Int64:
      // An Int64 gives only its low word here.
      return e.first;
  }
  return 0;
}

TValueKind TDataContainer::GetKind(int32_t key) const {
  int i = Find(key);
  // A missing key reports String.
  return i < 0 ? TValueKind::String : entries_[i].kind;
}

int32_t TDataContainer::ValueSize(int32_t key) const {
  int i = Find(key);
  if (i < 0) return 0;
  const Entry& e = entries_[i];
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::Binary:
      return static_cast<int32_t>(e.second);
    case TValueKind::WideText:
      // WideText counts code units in second, so its byte size is twice that.
      return static_cast<int32_t>(e.second * 2);
    case TValueKind::Integer:
      return 4;
    case TValueKind::Int64:
    case TValueKind::Float:
      return 8;
    case TValueKind::Boolean:
      return 1;
    case TValueKind::TextPointer:
      return static_cast<int32_t>(sizeof(const char*));
  }
  return 0;
}

int32_t TDataContainer::ReadValue(int32_t key, void* buffer, int32_t size) const {
  // A size of zero or less asks only for the value's size, without copying.
  if (size <= 0) return ValueSize(key);
  int i = Find(key);
  if (i < 0) return 0;
  const Entry& e = entries_[i];
  uint8_t words[8];
  std::span<const uint8_t> raw;
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::WideText:
    case TValueKind::Binary:
      raw = ValueBytes(e);
      break;
    case TValueKind::TextPointer:
      std::memcpy(words, &e.pointer, sizeof e.pointer);
      raw = {words, sizeof e.pointer};
      break;
    default:
      // Word kinds are laid out as their two words little-endian, cut to the kind's size: 4 bytes
      // for Integer, 8 for Int64 and Float, 1 for Boolean.
      StoreLe32(words, e.first);
      StoreLe32(words + 4, e.second);
      raw = {words, static_cast<size_t>(ValueSize(key))};
      break;
  }
  // At most size bytes are copied, and the count actually copied is returned.
  size_t n = raw.size() < static_cast<size_t>(size) ? raw.size() : static_cast<size_t>(size);
  if (n) std::memcpy(buffer, raw.data(), n);
  return static_cast<int32_t>(n);
}

std::vector<uint8_t> TDataContainer::GetBinary(int32_t key) const {
  std::vector<uint8_t> bytes(static_cast<size_t>(ValueSize(key)));
  if (!bytes.empty()) ReadValue(key, bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// ---- the value buffer ----

void TDataContainer::Compact(int skip_index) {
  // Rebuilds the buffer with only live values, each followed by its terminator, in entry order,
  // and updates their offsets. The entry at skip_index is left out because StoreBuffer has already
  // counted its old bytes as garbage and writes its new value afterwards.
  std::vector<uint8_t> block;
  block.reserve(static_cast<size_t>(used_ - garbage_));
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (static_cast<int>(i) == skip_index) continue;
    const TValueKindInfo* info = FindValueKind(static_cast<uint8_t>(e.kind));
    // Empty values and word kinds take no space.
    if (!info || !info->in_buffer || e.second == 0) continue;
    size_t bytes = static_cast<size_t>(e.second) * info->unit_size + info->unit_size;
    uint32_t offset = static_cast<uint32_t>(block.size());
    block.insert(block.end(), buffer_.begin() + e.first, buffer_.begin() + e.first + bytes);
    e.first = offset;
  }
  used_ = static_cast<int32_t>(block.size());
  garbage_ = 0;
  buffer_ = std::move(block);
}

bool TDataContainer::StoreBuffer(int index, const void* data, int32_t length) {
  // Stores length units for one entry and returns whether anything changed. An equal value is a
  // no-op. An empty value turns into garbage, a value no larger than the old one is overwritten in
  // place, and the last value grows where it stands; any other value is appended, after compacting
  // when the garbage alone covers the new size.
  Entry& e = entries_[index];
  const int32_t unit = FindValueKind(static_cast<uint8_t>(e.kind))->unit_size;
  const int64_t new_bytes = static_cast<int64_t>(length) * unit;
  const int64_t old_bytes = static_cast<int64_t>(e.second) * unit;
  const bool has_old = e.second > 0;
  if (new_bytes == old_bytes &&
      (new_bytes == 0 ||
       std::memcmp(buffer_.data() + e.first, data, static_cast<size_t>(new_bytes)) == 0))
    return false;
  // The new value may lie in this very buffer, which may move below.
  std::vector<uint8_t> value(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + new_bytes);

  if (new_bytes == 0) {
    // The old bytes and their terminator all become garbage: a 5-byte string frees 6 bytes.
    garbage_ += static_cast<int32_t>(old_bytes + unit);
    e.first = 0;
    e.second = 0;
    return true;
  }
  if (has_old && new_bytes <= old_bytes) {
    std::memcpy(buffer_.data() + e.first, value.data(), value.size());
    std::memset(buffer_.data() + e.first + new_bytes, 0, static_cast<size_t>(unit));
    // Only the shrunk part counts as garbage: shrinking from 10 bytes to 4 adds 6.
    garbage_ += static_cast<int32_t>(old_bytes - new_bytes);
    e.second = static_cast<uint32_t>(length);
    return true;
  }
  const int64_t needed = new_bytes + unit;
  // Offsets and lengths are 32-bit in the stream form; refuse before anything changes.
  if (used_ + needed > INT32_MAX) throw Error("(TDataContainer) Value buffer full");
  // The value is last in the buffer when its bytes and terminator end exactly at used_, so it can
  // grow without moving.
  const bool last = has_old && e.first + old_bytes + unit == used_;
  if (!last) {
    if (has_old) garbage_ += static_cast<int32_t>(old_bytes + unit);
    // second is zeroed so the old bytes are no longer treated as live.
    e.second = 0;
    // Compaction happens only when the garbage alone covers the new value. For example, needing 11
    // bytes with 12 of garbage compacts, and with 10 it simply appends.
    if (garbage_ >= needed) Compact(index);
  }
  const int64_t at = last ? static_cast<int64_t>(e.first) : used_;
  const int64_t end = at + needed;
  // The buffer grows with 32 bytes of slack, so the next small append needs no reallocation.
  if (end > static_cast<int64_t>(buffer_.size())) buffer_.resize(static_cast<size_t>(end + 32));
  std::memcpy(buffer_.data() + at, value.data(), value.size());
  std::memset(buffer_.data() + at + new_bytes, 0, static_cast<size_t>(unit));
  e.first = static_cast<uint32_t>(at);
  e.second = static_cast<uint32_t>(length);
  // For a last value growing in place, used_ becomes its offset plus the new size and terminator.
  used_ = static_cast<int32_t>(end);
  return true;
}

bool TDataContainer::StoreWords(Entry& e, uint32_t first, uint32_t second) {
  // Both words are compared, so callers signal Changed only on a real change.
  if (e.first == first && e.second == second) return false;
  e.first = first;
  e.second = second;
  return true;
}

void TDataContainer::Empty(int index) {
  // Empties a value while keeping its entry and kind, and signals Changed only when the value held
  // something.
  Entry& e = entries_[index];
  bool changed = false;
  switch (e.kind) {
    case TValueKind::String:
    case TValueKind::WideText:
    case TValueKind::Binary:
      changed = StoreBuffer(index, nullptr, 0);
      break;
    case TValueKind::TextPointer:
      changed = e.pointer != nullptr;
      e.pointer = nullptr;
      break;
    default:
      changed = StoreWords(e, 0, 0);
      break;
  }
  if (changed) Changed(e.key);
}

// ---- writing ----

// A value on its way into an entry, in the form the setter was given.
struct TDataContainer::Incoming {
  // source tells which member holds the value.
  enum Source { Text, Wide, Number, Flag, Real, Bytes } source;
  std::string_view text = {};
  std::u16string_view wide = {};
  int64_t number = 0;
  int width = 4;  // bytes of a number written into a Binary key
  bool flag = false;
  double real = 0;
  std::span<const uint8_t> bytes = {};

  bool EmptyText() const {
    // Only empty text counts as empty. A number 0 or an empty byte span is stored as a value.
    return (source == Text && text.empty()) || (source == Wide && wide.empty());
  }
  // The 8-bit text form for String keys (and, with the system code page, for number parsing).
  std::string AsText() const {
    switch (source) {
      case Text:
        return std::string(text);
      case Wide:
        return platform::WideToAnsi(wide);
      case Number:
        return std::to_string(number);
      case Flag:
        return flag ? "1" : "0";
      case Real:
        return FloatToText(real);
      case Bytes:
        // Bytes turn into the decimal form of their first 8 bytes read little-endian.
        return std::to_string(BytesToInt64(bytes, 8));
    }
    return {};
  }
  std::u16string AsWide() const {
    if (source == Wide) return std::u16string(wide);
    if (source == Text) return platform::AnsiToWide(text);
    return Widen(AsText());
  }
  int64_t AsInt64() const {
    switch (source) {
      case Text:
      case Wide:
        return TextToInt64(AsText());
      case Number:
        return number;
      case Flag:
        return flag ? 1 : 0;
      case Real:
        return FloatToInt64(real);
      case Bytes:
        return BytesToInt64(bytes, 8);
    }
    return 0;
  }
  bool AsBool() const {
    switch (source) {
      case Text:
        // The second argument differs by source: false for 8-bit text and true for wide text.
        return TextToBool(text, false);
      case Wide:
        return TextToBool(platform::WideToAnsi(wide), true);
      case Flag:
        return flag;
      case Real:
        return real != 0;
      default:
        return AsInt64() != 0;
    }
  }
  double AsFloat() const {
    switch (source) {
      case Text:
      case Wide:
        return TextToFloat(AsText());
      case Real:
        return real;
      default:
        return static_cast<double>(AsInt64());
    }
  }
  std::string AsBytes() const {
    switch (source) {
      case Text:
        return std::string(text);
      case Wide:
        return Utf16Bytes(wide);
      case Number: {
        uint8_t b[8];
        StoreLe64(b, static_cast<uint64_t>(number));
        // A number fills width bytes, low byte first: SetInt gives 4 bytes and SetInt64 gives 8.
        return std::string(reinterpret_cast<char*>(b), static_cast<size_t>(width));
      }
      case Flag:
        // A flag becomes a single byte, 1 or 0.
        return std::string(1, flag ? '\1' : '\0');
      case Real: {
        uint8_t b[8];
        StoreLe64(b, DoubleBits(real));
        return std::string(reinterpret_cast<char*>(b), 8);
      }
      case Bytes:
        return std::string(bytes.begin(), bytes.end());
    }
    return {};
  }
};

bool TDataContainer::Put(int index, const Incoming& in) {
  // Converts the incoming value to the entry's current kind, not the setter's, and returns whether
  // the stored value changed.
  Entry& e = entries_[index];
  switch (e.kind) {
    case TValueKind::String: {
      std::string text = in.AsText();
      return StoreBuffer(index, text.data(), static_cast<int32_t>(text.size()));
    }
    case TValueKind::WideText: {
      std::u16string wide = in.AsWide();
      std::string bytes = Utf16Bytes(wide);
      // The length passed is in code units; StoreBuffer multiplies it by the unit size.
      return StoreBuffer(index, bytes.data(), static_cast<int32_t>(wide.size()));
    }
    case TValueKind::Binary: {
      std::string bytes = in.AsBytes();
      return StoreBuffer(index, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    case TValueKind::Integer: {
      // A float goes straight to 32 bits, while other sources keep the low 32 bits of their 64-bit
      // form.
      int64_t v = in.source == Incoming::Real ? FloatToInt32(in.real) : in.AsInt64();
      return StoreWords(e, Low(v), 0);
    }
    case TValueKind::Int64: {
      int64_t v = in.AsInt64();
      return StoreWords(e, Low(v), High(v));
    }
    case TValueKind::Boolean:
      return StoreWords(e, in.AsBool() ? 1 : 0, 0);
    case TValueKind::Float: {
      uint64_t bits = DoubleBits(in.AsFloat());
      return StoreWords(e, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    }
    case TValueKind::TextPointer:
      // A pointer can only come from SetPointer; converted values have no owner to point into.
      return false;
  }
  return false;
}

void TDataContainer::Write(int32_t key, TValueKind new_kind, const Incoming& in) {
  // Empty text adds nothing for a missing key and empties an existing key whatever its kind.
  // Otherwise a new key takes new_kind, and an existing key keeps its kind with the value
  // converted.
  int i = Find(key);
  if (i < 0) {
    if (in.EmptyText()) return;
    AddEntry(new_kind, key);
    // Put's result is not needed, because adding a key always counts as a change.
    Put(static_cast<int>(entries_.size()) - 1, in);
    Changed(key);
    return;
  }
  if (in.EmptyText()) {
    Empty(i);
    return;
  }
  if (Put(i, in)) Changed(key);
}

void TDataContainer::SetStr(int32_t key, std::string_view text) {
  Write(key, TValueKind::String, Incoming{.source = Incoming::Text, .text = text});
}

void TDataContainer::SetWide(int32_t key, std::u16string_view text) {
  Write(key, TValueKind::WideText, Incoming{.source = Incoming::Wide, .wide = text});
}

void TDataContainer::SetInt(int32_t key, int32_t value) {
  Write(key, TValueKind::Integer, Incoming{.source = Incoming::Number, .number = value});
}

void TDataContainer::SetInt64(int32_t key, int64_t value) {
  Write(key, TValueKind::Int64, Incoming{.source = Incoming::Number, .number = value, .width = 8});
}

void TDataContainer::SetBool(int32_t key, bool value) {
  Write(key, TValueKind::Boolean, Incoming{.source = Incoming::Flag, .flag = value});
}

void TDataContainer::SetFloat(int32_t key, double value) {
  Write(key, TValueKind::Float, Incoming{.source = Incoming::Real, .real = value});
}

void TDataContainer::SetBinary(int32_t key, const void* bytes, int32_t length) {
  // A negative length, or null data with a positive length, is treated as empty.
  if (length < 0 || (length > 0 && !bytes)) length = 0;
  std::span<const uint8_t> span(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
  Write(key, TValueKind::Binary, Incoming{.source = Incoming::Bytes, .bytes = span});
}

void TDataContainer::SetBinary(int32_t key, std::span<const uint8_t> bytes) {
  SetBinary(key, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TDataContainer::SetPointer(int32_t key, const char* text) {
  // Only the pointer is kept, not a copy, so the text must outlive the entry's use of it. A key
  // that already holds another kind gets the text as a String instead.
  int i = Find(key);
  if (i >= 0 && entries_[i].kind != TValueKind::TextPointer) {
    // The qualified call goes straight to this class's SetStr.
    TDataContainer::SetStr(key, text ? std::string_view(text) : std::string_view());
    return;
  }
  if (i < 0) {
    AddEntry(TValueKind::TextPointer, key).pointer = text;
    Changed(key);
    return;
  }
  if (entries_[i].pointer == text) return;
  entries_[i].pointer = text;
  Changed(key);
}

void TDataContainer::SetKind(int32_t key, TValueKind kind) {
  // Converts an entry through its text form. For example, an Integer 42 turned into a Float
  // becomes 42.0 by way of "42". The pointer kind, unknown kinds and the entry's current kind are
  // ignored.
  int i = Find(key);
  if (i < 0 || kind == TValueKind::TextPointer || entries_[i].kind == kind) return;
  if (!FindValueKind(static_cast<uint8_t>(kind))) return;
  std::string text = TextOf(entries_[i]);
  Entry& e = entries_[i];
  // The old buffered value becomes garbage before the words are reused.
  if (FindValueKind(static_cast<uint8_t>(e.kind))->in_buffer && e.second > 0)
    StoreBuffer(i, nullptr, 0);
  e.kind = kind;
  e.first = 0;
  e.second = 0;
  e.pointer = nullptr;
  // Empty text leaves the value of the new kind empty.
  if (!text.empty()) Put(i, Incoming{.source = Incoming::Text, .text = text});
  Changed(key);
}

// ---- children: none in this class ----

TDataContainer* TDataContainer::GetChild(int32_t) {
  // The base container holds no children: lookups give null or -1, counts give 0, and AddChild and
  // SetChild discard what they get.
  return nullptr;
}
void TDataContainer::SetChild(int32_t, std::unique_ptr<TDataContainer>) {}
int32_t TDataContainer::ChildCount() const {
  return 0;
}
bool TDataContainer::HasChildren() const {
  return false;
}
std::unique_ptr<TDataContainer> TDataContainer::CreateChild(int32_t) {
  return nullptr;
}
int32_t TDataContainer::ChildId(const TDataContainer*) const {
  return -1;
}
void TDataContainer::AddChild(std::unique_ptr<TDataContainer>) {}
bool TDataContainer::StreamsChildren() const {
  return false;
}

// ---- state ----

void TDataContainer::SetModified(bool value) {
  modified_ = value;
}

void TDataContainer::Changed(int32_t) {
  // Every value change reaches this point with its key, and the base class only sets the modified
  // flag.
  SetModified(true);
}

void TDataContainer::Clear() {
  // Frees all storage. The container counts as modified only if it held entries.
  bool held = !entries_.empty();
  entries_.clear();
  entries_.shrink_to_fit();
  entries_.reserve(kInitialEntries);
  buffer_.clear();
  buffer_.shrink_to_fit();
  used_ = 0;
  garbage_ = 0;
  SetModified(held);
}

void TDataContainer::Assign(const TDataContainer* source) {
  // Assigning a container to itself only clears the modified flag.
  if (source == this) {
    SetModified(false);
    return;
  }
  if (!source) {
    TDataContainer::Clear();
  } else {
    // Entries and buffer are copied as they are, garbage included, and pointer entries still refer
    // to the same text.
    entries_ = source->entries_;
    if (entries_.capacity() < kInitialEntries) entries_.reserve(kInitialEntries);
    buffer_ = source->buffer_;
    used_ = source->used_;
    garbage_ = source->garbage_;
  }
  SetModified(false);
}

std::unique_ptr<TDataContainer> TDataContainer::NewInstance() const {
  return std::make_unique<TDataContainer>();
}

std::unique_ptr<TDataContainer> TDataContainer::Clone() const {
  // Built through NewInstance and then Assign, so the copy starts out unmodified.
  std::unique_ptr<TDataContainer> copy = NewInstance();
  copy->Assign(this);
  return copy;
}

// ---- comparison ----

int TDataContainer::CompareField(const TDataContainer* other, int32_t key) const {
  // Three-way comparison of one key, giving -1, 0 or 1. A null other sorts this container after
  // it. When only one side has the key, that side's kind decides and the missing side reads as the
  // getter's default: Integer 5 against a missing key gives 1.
  if (!other) return 1;
  int i = Find(key);
  int j = other->Find(key);
  if (i < 0 && j < 0) return 0;
  TValueKind kind = i >= 0 ? entries_[i].kind : other->entries_[j].kind;
  auto three_way = [](auto a, auto b) { return (a > b) - (a < b); };
  switch (kind) {
    case TValueKind::String:
      // Strings compare without regard to case.
      return CompareTextNoCase(TDataContainer::GetStr(key), other->TDataContainer::GetStr(key));
    case TValueKind::WideText: {
      int c = TDataContainer::GetWide(key).compare(other->TDataContainer::GetWide(key));
      return (c > 0) - (c < 0);
    }
    case TValueKind::Integer:
      return three_way(TDataContainer::GetInt(key), other->TDataContainer::GetInt(key));
    case TValueKind::Int64:
      return three_way(TDataContainer::GetInt64(key), other->TDataContainer::GetInt64(key));
    case TValueKind::Float:
      return three_way(TDataContainer::GetFloat(key), other->TDataContainer::GetFloat(key));
    case TValueKind::Boolean:
      return three_way(TDataContainer::GetBool(key), other->TDataContainer::GetBool(key));
    case TValueKind::Binary:
      // Binary values compare by size only, not by content.
      return three_way(TDataContainer::ValueSize(key), other->TDataContainer::ValueSize(key));
    case TValueKind::TextPointer:
      return 0;
  }
  return 0;
}

bool TDataContainer::SameValues(const TDataContainer* other) const {
  if (!other) return false;
  // The loop runs over the larger side, so a key missing from either container fails the check.
  if (Count() < other->Count()) return other->TDataContainer::SameValues(this);
  for (const Entry& e : entries_) {
    int j = other->Find(e.key);
    if (j < 0) return false;
    const int32_t k = e.key;
    bool same = false;
    switch (e.kind) {
      case TValueKind::String: {
        std::string a = TextOf(e), b = other->TDataContainer::GetStr(k);
        // Equal length plus a case-insensitive match.
        same = a.size() == b.size() && CompareTextNoCase(a, b) == 0;
        break;
      }
      case TValueKind::TextPointer:
        // Pointer text compares exactly, case included.
        same = TextOf(e) == other->TDataContainer::GetStr(k);
        break;
      case TValueKind::WideText:
        same = WideOf(e) == other->TDataContainer::GetWide(k);
        break;
      case TValueKind::Integer:
        same = TDataContainer::GetInt(k) == other->TDataContainer::GetInt(k);
        break;
      case TValueKind::Int64:
        same = Int64Of(e) == other->TDataContainer::GetInt64(k);
        break;
      case TValueKind::Boolean:
        same = BoolOf(e) == other->TDataContainer::GetBool(k);
        break;
      case TValueKind::Float: {
        double a = FloatOf(e), b = other->TDataContainer::GetFloat(k);
        // Two NaNs count as the same here, unlike with ==.
        same = a == b || (std::isnan(a) && std::isnan(b));
        break;
      }
      case TValueKind::Binary: {
        auto a = ValueBytes(e);
        std::vector<uint8_t> b = other->TDataContainer::GetBinary(k);
        same =
            a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
        break;
      }
    }
    if (!same) return false;
  }
  return true;
}

// ---- registered fields ----

int32_t TDataContainer::FieldIdByName(std::string_view name) const {
  int kind = -1;
  return FindField(name, kind);
}

int32_t TDataContainer::FindField(std::string_view name, int& kind) const {
  kind = -1;
  // Fields are registered per dynamic type, so a subclass finds its own list.
  const TDCPropList* list = TDCPropRegistry::Instance().Find(typeid(*this));
  const TDCFieldInfo* info = list ? list->Find(name) : nullptr;
  // With no matching field, kind stays -1 and the result is -1.
  if (!info) return -1;
  kind = static_cast<int>(info->Kind());
  return info->Key();
}

void TDataContainer::ListFields(std::vector<std::string>& lines) const {
  const TDCPropList* list = TDCPropRegistry::Instance().Find(typeid(*this));
  if (!list) return;
  // Appends one line per registered field and keeps the lines already present.
  for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Item(i)->FieldToText(*this, true));
}

}  // namespace quillon
