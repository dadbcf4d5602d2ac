/*
 * Presents the option store as driver data sets: TOptSections lists its sections, and TOptKeys
 * lists the keys of one section. Each record is a TOptRecord holding a name, an optional value,
 * its position and a reference to the store. A set given no store opens the server option file at
 * its first Begin and drops it after the last End, and every End of a write saves the file. Count,
 * Next, Find and Insert first refresh names_ from the store, so records walk the current names and
 * are found again by name when their position has shifted.
 */
#include "opt_sets.h"

#include <exception>

#include "drivers/builtin_settings.h"
#include "drivers/driver_abi.h"
#include "foundation/ascii_text.h"

namespace quillon {

namespace {

// Index of the name in names, or names.size().
size_t IndexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    // Case is ignored, and the first match wins.
    if (EqualsNoCase(names[i], name)) return i;
  }
  return names.size();
}

// Hands a new record to the caller's out parameter, or drops it when the caller wants none.
void HandOut(TCustomBuiltinRecord* made, TCustomBuiltinRecord** record) {
  if (record != nullptr) {
    *record = made;
  } else {
    Release(made);
  }
}

}  // namespace

TOptRecord::TOptRecord(TOptMemIniFile* store, std::string section, std::string name,
                       std::optional<std::string> value, size_t index)
    : store_(store),
      section_(std::move(section)),
      name_(std::move(name)),
      value_(std::move(value)),
      index_(index) {
  // The record holds its own reference, so it keeps the store alive after the set drops the store
  // at its last End.
  if (store_ != nullptr) store_->AddRef();
}

TOptRecord::~TOptRecord() {
  Release(store_);
}

void TOptRecord::WriteItems() {
  AddText(1, name_);
  // Section records have no value, so they carry only item 1.
  if (value_) AddText(2, *value_);
}

TCustomOptSet::TCustomOptSet(int32_t type, std::string_view identifier, TOptMemIniFile* store)
    : TCustomBuiltinSet(type, identifier), store_(store), given_store_(store != nullptr) {
  if (store_ != nullptr) store_->AddRef();
}

TCustomOptSet::~TCustomOptSet() {
  Release(store_);
}

void TCustomOptSet::Begin(bool write) {
  // Only the outermost Begin opens the file. When the file cannot be read, store_ stays null and
  // the set looks empty, while the counter still rises so that End stays balanced.
  if (reads_ + writes_ == 0 && !given_store_) {
    const std::string path = BuiltinFilePath(kServerIniFileName);
    try {
      store_ = new TOptMemIniFile(path);
    } catch (const std::exception&) {
      BuiltinLog("Can't read options file '" + path + "'");
    }
  }
  ++(write ? writes_ : reads_);
}

void TCustomOptSet::End(bool write) {
  int& level = write ? writes_ : reads_;
  // An end without its begin has nothing to close.
  if (level == 0) return;
  // Each write End saves, nested ones too; UpdateFile does nothing when no change is queued.
  if (write && store_ != nullptr && !store_->UpdateFile()) {
    BuiltinLog("Can't write options file '" + store_->FileName() + "'");
  }
  --level;
  // Example: Begin(false), Begin(true), End(true), End(false) opens the file once, saves it at
  // End(true) and releases it only at End(false).
  if (reads_ + writes_ == 0 && !given_store_) {
    Release(store_);
    store_ = nullptr;
  }
}

void TCustomOptSet::DoBeginRead() {
  Begin(false);
}

void TCustomOptSet::DoEndRead() {
  End(false);
}

void TCustomOptSet::DoBeginWrite() {
  Begin(true);
}

void TCustomOptSet::DoEndWrite() {
  End(true);
}

int32_t TCustomOptSet::DoCount() {
  if (store_ == nullptr) return 0;
  FillNames();
  return static_cast<int32_t>(names_.size());
}

TCustomBuiltinRecord* TCustomOptSet::DoNext(TCustomBuiltinRecord* after) {
  if (store_ == nullptr) return nullptr;
  FillNames();
  size_t next = 0;
  if (after != nullptr) {
    const auto* current = dynamic_cast<const TOptRecord*>(after);
    // A record of the other set kind, or of another section, has no place in this walk.
    if (current == nullptr || !Owns(*current)) return nullptr;
    size_t at = current->Index();
    // Example: record c kept index 2 from [a, b, c]. After b is erased, names_ is [a, c] and index
    // 2 is out of range. IndexOf finds c at 1, and the walk ends because 2 is past the end.
    if (at >= names_.size() || !EqualsNoCase(names_[at], current->Name())) {
      at = IndexOf(names_, current->Name());
      // The record's name has gone: there is no place to continue from.
      if (at == names_.size()) return nullptr;
    }
    next = at + 1;
  }
  return next < names_.size() ? MakeRecord(next) : nullptr;
}

TCustomBuiltinRecord* TCustomOptSet::DoFind(std::string_view key) {
  if (store_ == nullptr) return nullptr;
  FillNames();
  const size_t at = IndexOf(names_, key);
  return at < names_.size() ? MakeRecord(at) : nullptr;
}

int32_t TCustomOptSet::DoInsert(const uint8_t* block, TCustomBuiltinRecord** record) {
  const std::optional<std::string> name = BlockText(block, 1);
  // The name is item 1 of the block; an insert without one fails.
  if (!name || !CanChange()) return -1;
  try {
    if (!Add(*name, block)) return -1;
    FillNames();
    // Looked up by name, because the position of the new name in names_ is whatever the store's
    // listing gives.
    const size_t at = IndexOf(names_, *name);
    if (at == names_.size()) return -1;
    HandOut(MakeRecord(at), record);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

TOptSections::TOptSections(TOptMemIniFile* store)
    : TCustomOptSet(kOptionSections, kOptionsIdentifier, store) {}

void TOptSections::FillNames() {
  names_ = Store()->Access([](const platform::IniFile& ini) { return ini.Sections(); });
}

TOptRecord* TOptSections::MakeRecord(size_t index) {
  return new TOptRecord(Store(), names_[index], names_[index], std::nullopt, index);
}

bool TOptSections::Owns(const TOptRecord& record) const {
  return !record.IsKey();
}

bool TOptSections::Add(const std::string& name, const uint8_t*) {
  return Store()->AddSection(name);
}

bool TOptSections::DoDelete(std::string_view key) {
  if (!CanChange()) return false;
  // Reports success whether or not the section existed.
  Store()->EraseSection(key);
  return true;
}

TOptKeys::TOptKeys(const TOptRecord& section) : TOptKeys(section.Store(), section.Section()) {}

TOptKeys::TOptKeys(TOptMemIniFile* store, std::string section)
    : TCustomOptSet(kOptionKeys, std::string(kOptionsIdentifier) + "\\" + section, store),
      section_(std::move(section)) {}

void TOptKeys::FillNames() {
  names_ = Store()->Access([&](const platform::IniFile& ini) { return ini.Keys(section_); });
}

TOptRecord* TOptKeys::MakeRecord(size_t index) {
  std::string value = Store()->Access(
      [&](const platform::IniFile& ini) { return ini.ReadString(section_, names_[index]); });
  return new TOptRecord(Store(), section_, names_[index], std::move(value), index);
}

bool TOptKeys::Owns(const TOptRecord& record) const {
  return record.IsKey() && EqualsNoCase(record.Section(), section_);
}

bool TOptKeys::Add(const std::string& name, const uint8_t* block) {
  // A block without item 2 writes an empty value.
  return Store()->WriteKey(section_, name, BlockText(block, 2).value_or(""));
}

bool TOptKeys::DoDelete(std::string_view key) {
  if (!CanChange()) return false;
  Store()->DeleteKey(section_, key);
  return true;
}

}  // namespace quillon
