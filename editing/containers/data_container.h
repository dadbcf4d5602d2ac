#pragma once
// TDataContainer: a typed property bag keyed by signed 32-bit integers. Each key holds one value
// of a fixed kind (text, wide text, integer, 64-bit integer, flag, bytes, double or a borrowed
// text pointer); any getter reads any kind and converts, and a setter on an existing key converts
// the new value into the key's kind. Setters call Changed only when the value really changes;
// Changed sets the modified flag. A container can be cleared, assigned, cloned, compared and
// written to and read from a stream.
//
// Deriving: a subclass keeps its own fields as ordinary members and its numbered properties in the
// container. It must override NewInstance (a new empty object of its own class, which Clone and
// LoadFromStream build on), Assign (call the base Assign first, then copy its own members,
// deep-copying whatever it owns; the source may be of another class, so dynamic_cast it) and,
// when it owns anything, Clear (call the base, then drop its own). To take part in the stream form
// it overrides WriteOwnFields and ReadOwnFields (calling the base versions first; read with the
// checked TContainerReader, which raises on bad input, so a half-read object is simply discarded
// and the target stays as it was). A subclass that keeps child containers overrides the child
// operations (GetChild, SetChild, ChildCount, HasChildren, CreateChild, ChildId, AddChild) and
// returns true from StreamsChildren so the stream form carries them; it owns its children. Override
// Changed (calling the base) to observe changes. Containers belong to one thread; nothing here
// locks.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editing/containers/value_kind.h"

namespace quillon {

class TStream;
class TContainerReader;
class TContainerWriter;

class TDataContainer {
 public:
  TDataContainer();
  TDataContainer(const TDataContainer&) = delete;
  TDataContainer& operator=(const TDataContainer&) = delete;
  virtual ~TDataContainer();

  // Getters never raise and never change the container; a missing key reads as "", 0, false.
  virtual std::string GetStr(int32_t key) const;
  virtual void SetStr(int32_t key, std::string_view text);
  virtual int32_t GetInt(int32_t key) const;
  virtual void SetInt(int32_t key, int32_t value);
  virtual int64_t GetInt64(int32_t key) const;
  virtual void SetInt64(int32_t key, int64_t value);
  // The raw value: for texts and bytes the address of the value in the buffer (nullptr when
  // empty; valid until the next change of the container), for a flag non-zero when true, for a
  // double the truncated number, otherwise the stored word or the borrowed pointer.
  virtual uintptr_t GetPointer(int32_t key) const;
  // Stores a borrowed pointer (the caller keeps the text alive) in a new or TextPointer key; an
  // existing key of another kind takes the pointed-to text as SetStr would.
  virtual void SetPointer(int32_t key, const char* text);
  virtual std::u16string GetWide(int32_t key) const;
  virtual void SetWide(int32_t key, std::u16string_view text);
  virtual bool GetBool(int32_t key) const;
  virtual void SetBool(int32_t key, bool value);
  virtual double GetFloat(int32_t key) const;
  virtual void SetFloat(int32_t key, double value);
  // String when the key is missing.
  virtual TValueKind GetKind(int32_t key) const;
  // Reads the value as text, empties the key, changes its kind and writes the text back. A
  // missing key, or TextPointer as the new kind, changes nothing.
  virtual void SetKind(int32_t key, TValueKind kind);

  // Child containers; this class has none. GetChild, SetChild and CreateChild work by index in
  // classes with a list of children and by key in TSepDataContainer.
  virtual TDataContainer* GetChild(int32_t index);
  virtual void SetChild(int32_t index, std::unique_ptr<TDataContainer> child);
  virtual int32_t ChildCount() const;
  virtual bool HasChildren() const;
  virtual std::unique_ptr<TDataContainer> CreateChild(int32_t id);
  // The id that CreateChild takes to make a child like this one; -1 when none.
  virtual int32_t ChildId(const TDataContainer* child) const;
  virtual void AddChild(std::unique_ptr<TDataContainer> child);

  bool Modified() const { return modified_; }
  virtual void SetModified(bool value);
  // Called after every effective change of a key.
  virtual void Changed(int32_t key);

  virtual void SetBinary(int32_t key, const void* bytes, int32_t length);
  void SetBinary(int32_t key, std::span<const uint8_t> bytes);
  // Texts and bytes their length in bytes (wide text two per character), Integer 4, Int64 and
  // Float 8, Boolean 1, TextPointer the size of a pointer, a missing key 0.
  virtual int32_t ValueSize(int32_t key) const;
  // With size <= 0 returns ValueSize(key); otherwise copies at most size bytes of the raw value
  // into buffer and returns how many.
  virtual int32_t ReadValue(int32_t key, void* buffer, int32_t size) const;
  std::vector<uint8_t> GetBinary(int32_t key) const;
  // The bytes of a String value where the container keeps them, without copying (valid until the
  // next change of the container); nullopt when the key is missing or holds another kind. For
  // code that reads many containers' texts (sorting and filtering long lists).
  std::optional<std::string_view> StringView(int32_t key) const;
  // Asks the processor to start fetching the entries and the value buffer, for loops over many
  // containers that read one while the next ones arrive.
  void Prefetch() const {
    __builtin_prefetch(entries_.data());
    __builtin_prefetch(buffer_.data());
  }

  // Removes every entry and the buffer; modified becomes whether anything was held.
  virtual void Clear();
  // Becomes an exact copy of source (nullptr clears); modified becomes false.
  virtual void Assign(const TDataContainer* source);
  // A new container of the same class holding a copy; not modified.
  virtual std::unique_ptr<TDataContainer> Clone() const;

  // The stream form: entry count; when non-zero the 13-byte entries, the used buffer length, the
  // garbage count and the used buffer; then the children when StreamsChildren; then whatever
  // WriteOwnFields adds. Never writes a pointer: a TextPointer value is written as a String.
  // Raises StreamError when the stream refuses bytes.
  void SaveToStream(TStream& stream) const;
  // Reads the stream form. On bad input (cut short, a kind byte that names no storable kind, a
  // value outside the buffer, a repeated key, a bad child id or reference) returns false, puts
  // the reason into *error, and leaves the container and the stream position as they were.
  bool LoadFromStream(TStream& stream, std::string* error = nullptr);
  // The same forms on a writer or reader, for subclasses that nest containers in their own
  // fields. ReadStreamForm raises TContainerStreamError on bad input and may leave this container
  // half-filled, so it is for fresh objects that are thrown away on failure.
  void WriteStreamForm(TContainerWriter& out) const;
  void ReadStreamForm(TContainerReader& in);

  // -1, 0 or 1: this container's value for the key against the other's, in the kind of this
  // container's entry (or the other's when this one lacks it). nullptr other gives 1.
  virtual int CompareField(const TDataContainer* other, int32_t key) const;
  // True when every key of the container with more entries has an equal value in the other.
  virtual bool SameValues(const TDataContainer* other) const;

  // Lookups in the fields registered for this container's class (prop_registry.h).
  virtual int32_t FieldIdByName(std::string_view name) const;
  // The key, and the kind as an int, of a registered field; -1 and -1 when unknown.
  virtual int32_t FindField(std::string_view name, int& kind) const;
  // Appends "name: value" lines, one per registered field of this container's class.
  virtual void ListFields(std::vector<std::string>& lines) const;

  // The entries in the order they were created.
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t KeyAt(int32_t index) const;
  TValueKind KindAt(int32_t index) const;
  bool HasKey(int32_t key) const { return Find(key) >= 0; }

  // The shared value buffer: bytes in use, bytes of replaced values in it, and its size.
  int32_t BufferUsed() const { return used_; }
  int32_t BufferGarbage() const { return garbage_; }
  int32_t BufferCapacity() const { return static_cast<int32_t>(buffer_.size()); }

 protected:
  // A new empty container of this object's class.
  virtual std::unique_ptr<TDataContainer> NewInstance() const;
  // True for classes whose stream form carries a child section (child count, then per child its
  // ChildId and, for an id other than -1, its stream form). Fixed per class, so a reader knows
  // whether the section is there.
  virtual bool StreamsChildren() const;
  // What a subclass adds to the stream form, after the entries and the children.
  virtual void WriteOwnFields(TContainerWriter& out) const;
  virtual void ReadOwnFields(TContainerReader& in);

 private:
  struct Entry {
    TValueKind kind;
    int32_t key;
    uint32_t first;   // buffer offset, the value, or the low half
    uint32_t second;  // length, or the high half
    const char* pointer = nullptr;
  };

  int Find(int32_t key) const;
  Entry& AddEntry(TValueKind kind, int32_t key);
  // Buffer values.
  std::span<const uint8_t> ValueBytes(const Entry& e) const;
  std::string TextOf(const Entry& e) const;
  std::u16string WideOf(const Entry& e) const;
  int64_t Int64Of(const Entry& e) const;
  double FloatOf(const Entry& e) const;
  bool BoolOf(const Entry& e) const;
  // Replaces the bytes of a buffer value; length counts units of the entry's kind. True when the
  // value changed.
  bool StoreBuffer(int index, const void* data, int32_t length);
  void Compact(int skip_index);
  // Writes a number or flag into an entry of a number kind; true when it changed.
  bool StoreWords(Entry& e, uint32_t first, uint32_t second);
  void Empty(int index);
  struct Incoming;
  // Creates the key with new_kind when missing, else converts the value into the key's kind.
  void Write(int32_t key, TValueKind new_kind, const Incoming& in);
  bool Put(int index, const Incoming& in);

  std::vector<Entry> entries_;
  std::vector<uint8_t> buffer_;
  int32_t used_ = 0;
  int32_t garbage_ = 0;
  bool modified_ = false;
};

}  // namespace quillon
