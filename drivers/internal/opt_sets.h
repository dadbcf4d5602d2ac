#pragma once
// The option sets: the sections of an option store (data-set type 15) and the keys of one section
// (type 16). The built-in driver opens them over the option file, which each read or write
// operation loads afresh at its start; a write operation brings its changes to the file at its
// end, merged into the file as it is then (see TOptMemIniFile::UpdateFile). The remote option
// mirror creates them over its own store; such sets never touch a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_set.h"
#include "opt_mem_ini_file.h"

namespace quillon {

// The identifier of the sections of the option file; a key set's identifier adds "\" and the
// section name. Both are kept upper-cased.
inline constexpr char kOptionsIdentifier[] = "$Internal$\\Options";

// A section (tag 1: name) or a key (tag 1: name; tag 2: value), with the store it came from.
class TOptRecord : public TCustomBuiltinRecord {
 public:
  // A section record when value is nothing. The record takes a reference on the store.
  TOptRecord(TOptMemIniFile* store, std::string section, std::string name,
             std::optional<std::string> value, size_t index);

  TOptMemIniFile* Store() const { return store_; }
  // The section the record is, or belongs to.
  const std::string& Section() const { return section_; }
  const std::string& Name() const { return name_; }
  bool IsKey() const { return value_.has_value(); }
  // Where the record stood in its set's list of names when it was made.
  size_t Index() const { return index_; }

 protected:
  ~TOptRecord() override;
  void WriteItems() override;

 private:
  TOptMemIniFile* store_;
  std::string section_;
  std::string name_;
  std::optional<std::string> value_;
  size_t index_;
};

class TCustomOptSet : public TCustomBuiltinSet {
 public:
  // The store the set works on now: the one it was created over, or the one its current read or
  // write operation opened; nullptr outside an operation of a set created without a store.
  TOptMemIniFile* Store() const { return store_; }

 protected:
  // store nullptr: the set opens the option file (BuiltinFilePath("Server.ini")) at the start
  // of each operation. Otherwise the set keeps a reference on store for its life.
  TCustomOptSet(int32_t type, std::string_view identifier, TOptMemIniFile* store);
  ~TCustomOptSet() override;

  void DoBeginRead() override;
  void DoEndRead() override;
  void DoBeginWrite() override;
  void DoEndWrite() override;
  int32_t DoCount() override;
  TCustomBuiltinRecord* DoNext(TCustomBuiltinRecord* after) override;
  TCustomBuiltinRecord* DoFind(std::string_view key) override;
  // Inserts or replaces the record named by tag 1 of the block; 0 and the new record, or -1 when
  // the block has no tag 1, the set may not change, or the store refuses.
  int32_t DoInsert(const uint8_t* block, TCustomBuiltinRecord** record) override;

  // Fills names_ from the store (the twelfth operation).
  virtual void FillNames() = 0;
  // A new record for names_[index].
  virtual TOptRecord* MakeRecord(size_t index) = 0;
  // Whether a record is one of this set's kind (a section, or a key of this set's section).
  virtual bool Owns(const TOptRecord& record) const = 0;
  // Writes the record `name` (tag 1 of the block) into the store; false when the store refuses.
  virtual bool Add(const std::string& name, const uint8_t* block) = 0;
  // Changes may be made: to a given store at any time, to an opened file only inside a write
  // operation, so that a change never waits in a store that will be dropped unsaved.
  bool CanChange() const { return store_ != nullptr && (given_store_ || writes_ > 0); }

  std::vector<std::string> names_;

 private:
  void Begin(bool write);
  void End(bool write);

  TOptMemIniFile* store_ = nullptr;
  const bool given_store_;
  int reads_ = 0;
  int writes_ = 0;
};

// The sections of a store (type 15).
class TOptSections : public TCustomOptSet {
 public:
  // Over the option file (nullptr) or over the given store.
  explicit TOptSections(TOptMemIniFile* store = nullptr);

 protected:
  void FillNames() override;
  TOptRecord* MakeRecord(size_t index) override;
  bool Owns(const TOptRecord& record) const override;
  bool Add(const std::string& name, const uint8_t* block) override;
  bool DoDelete(std::string_view key) override;
};

// The keys of one section (type 16).
class TOptKeys : public TCustomOptSet {
 public:
  // The keys of the section over the store that `section` came from.
  explicit TOptKeys(const TOptRecord& section);
  TOptKeys(TOptMemIniFile* store, std::string section);

  const std::string& Section() const { return section_; }

 protected:
  void FillNames() override;
  TOptRecord* MakeRecord(size_t index) override;
  bool Owns(const TOptRecord& record) const override;
  bool Add(const std::string& name, const uint8_t* block) override;
  bool DoDelete(std::string_view key) override;

 private:
  std::string section_;
};

}  // namespace quillon
