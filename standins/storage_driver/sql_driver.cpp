// Lifecycle, data sets, write operations and the special codes of the driver.
#include "sql_driver.h"

#include <filesystem>

#include "foundation/ascii_text.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "platform/ini_file.h"

#include "input_block.h"

namespace quillon::sqldrv {

namespace {

// Nine chars fit the longest mode, "TRUNCATE", with its terminator.
constexpr char kJournalModes[][9] = {"WAL", "DELETE", "TRUNCATE", "PERSIST"};

// The option file's Windows-style relative paths (".\Data\x.db") as paths of this system,
// relative to the option file's folder.
std::string DatabasePath(const std::string& ini_file, std::string value) {
  // SQLite's name for a database that lives in memory only.
  if (value == ":memory:") return value;
  // Example: ".\Data\x.db" in "/srv/q/q.ini" becomes "./Data/x.db", then "/srv/q/Data/x.db" once
  // joined and normalised. An option file named without a folder leaves the path relative to the
  // working folder.
  for (char& c : value) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path path(value);
  if (path.is_absolute()) return path.lexically_normal().string();
  std::filesystem::path folder = std::filesystem::path(ini_file).parent_path();
  return (folder / path).lexically_normal().string();
}

// A 4-byte little-endian length and then the bytes: "ab" gives 02 00 00 00 61 62, and an empty
// text gives just the four zero bytes.
std::vector<uint8_t> Counted(std::string_view bytes) {
  std::vector<uint8_t> counted(4 + bytes.size());
  StoreLe32(counted.data(), static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), counted.begin() + 4);
  return counted;
}

}  // namespace

SqlDriver::~SqlDriver() {
  Finalize();
}

void SqlDriver::Log(const std::string& text) const {
  if (log_hook_) log_hook_(("SqlDrv: " + text).c_str());
}

int32_t SqlDriver::Initialize(TDrvLogHook log_hook, const char* ini_file) {
  // Finalize runs first, so a repeated Initialize drops all handles and commits and closes the
  // earlier database.
  Finalize();
  log_hook_ = log_hook;
  if (ini_file == nullptr || *ini_file == '\0') {
    Log("Initialize: no option file was given");
    return 0;
  }
  platform::IniFile options;
  try {
    options.Load(ini_file);
  } catch (const std::exception& e) {
    Log(std::string("Initialize: ") + e.what());
    return 0;
  }
  std::string database =
      DatabasePath(ini_file, options.ReadString("Store", "Database", "SqlDrv.db"));
  // Upper-cased, so "wal" is accepted; an unknown mode falls back to WAL with a log line rather
  // than failing.
  std::string mode = UpperAscii(options.ReadString("Store", "JournalMode", "WAL"));
  bool known = false;
  for (const char* m : kJournalModes) known = known || mode == m;
  if (!known) {
    Log("Initialize: unknown journal mode '" + mode + "', using WAL");
    mode = "WAL";
  }
  // A store in a folder that is not there is a mistake in the option file (or a volume that is
  // missing): an empty store made in its place would read as a store without records.
  std::string folder = database == ":memory:"
                           ? std::string()
                           : std::filesystem::path(database).parent_path().string();
  // The error_code overload does not throw; a folder that cannot be examined counts as missing.
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    Log("Initialize: the folder '" + folder + "' of the database does not exist");
    return 0;
  }
  try {
    store_.Open(database, mode);
  } catch (const SqliteError& e) {
    Log("Initialize: can't open the database '" + database + "': " + e.what());
    return 0;
  }
  return kTrue;
}

int32_t SqlDriver::Finalize() {
  // Handles are cleared before the store closes, and an open transaction is committed, not
  // dropped.
  handles_.Clear();
  spare_records_.clear();
  write_levels_ = 0;
  if (store_.IsOpen()) {
    CommitTransaction();
    store_.Close();
  }
  checked_at_.reset();
  checked_damaged_ = false;
  key_buffer_.clear();
  return kTrue;
}

void SqlDriver::FreeHandle(QHandle handle) {
  constexpr size_t kMostSpareRecords = 64;
  // Up to 64 record objects are kept, emptied of positions and pending changes so the next handle
  // starts fresh; any beyond that are deleted along with object.
  std::unique_ptr<HandleObject> object = handles_.Remove(handle);
  if (!object) return;
  if (object->handle_kind == HandleKind::kRecord) {
    if (spare_records_.size() < kMostSpareRecords) {
      auto* record = static_cast<RecordObject*>(object.release());
      record->positions.clear();
      record->pending.clear();
      spare_records_.emplace_back(record);
    }
    return;
  }
  auto* data_set = static_cast<DataSetObject*>(object.get());
  // Freeing a data set in the middle of its writes takes its levels off the shared count; when
  // none remain, the transaction is committed as OnEndWrite would.
  if (data_set->write_depth > 0) {
    // The write operations this handle left open end with it.
    write_levels_ -= data_set->write_depth;
    if (write_levels_ <= 0) {
      write_levels_ = 0;
      CommitTransaction();
    }
  }
}

DataSetObject* SqlDriver::DataSet(QHandle handle) const {
  // With the store closed no handle resolves, so operations on handles after Finalize find no
  // object.
  if (!store_.IsOpen()) return nullptr;
  return handles_.Find<DataSetObject>(handle);
}

RecordObject* SqlDriver::Record(QHandle handle) const {
  if (!store_.IsOpen()) return nullptr;
  return handles_.Find<RecordObject>(handle);
}

QHandle SqlDriver::GetDataSetHandle(int32_t type, const uint8_t* params,
                                    const TParentChain* chain) {
  if (!store_.IsOpen()) return 0;
  const RecordKind* kind = FindRecordKind(type);
  if (!kind) {
    Log("GetDataSetHandle: data-set type " + std::to_string(type) +
        " is not served by this driver");
    return 0;
  }
  std::string key;
  // A top-level kind has one set per type, keyed by the empty text. A child kind needs a key,
  // taken from the counted parameter block or, when that is empty, from the parent chain.
  if (kind->parent_type != 0) {
    auto given = ReadCounted(params);
    if (!given) {
      Log(std::string("GetDataSetHandle: the parameter block of ") + kind->name + " is too large");
      return 0;
    }
    key = given->empty() ? StoreKeyFromChain(*kind, chain) : std::string(*given);
    if (key.empty()) {
      Log(std::string("GetDataSetHandle: no key for ") + kind->name +
          ": the parameter block is empty and the parent chain names no parent");
      return 0;
    }
  }
  auto object = std::make_unique<DataSetObject>();
  object->kind = kind;
  // EnsureStore makes the set's row on first use. The UID is counted text such as
  // "SQLDRV\USERS\DOMAIN-1", so two handles of one set give equal UIDs.
  object->store = store_.EnsureStore(type, key);
  std::string uid = std::string("SQLDRV\\") + kind->name;
  if (!key.empty()) uid += "\\" + key;
  object->uid = Counted(uid);
  return handles_.Add(std::move(object));
}

// Without a parameter block a child set is named after its ancestors: "@DOMAIN\USER\FOLDER",
// the folder by its name or "#" and its number. The "@" keeps these apart from GetNewKey's keys.
std::string SqlDriver::StoreKeyFromChain(const RecordKind& kind, const TParentChain* chain) const {
  // The chain entries are read from the domain down: one for USERS, two for FOLDERS, three for the
  // kinds under a folder. Example: domain "a.org", user "u1" and unnamed folder 7 give
  // "@A.ORG\U1\#7".
  int depth = kind.type == kUsers ? 1 : kind.type == kFolders ? 2 : 3;
  if (!chain || chain->count < depth || !chain->entries) return {};
  std::string key = "@";
  for (int i = 0; i < depth; ++i) {
    const TParentEntry& entry = chain->entries[i];
    if (!entry.reader) return {};
    std::string name;
    if (i == 2) {
      name = CountedToStr(entry.reader(entry.record, 3));
      if (name.empty()) {
        const uint8_t* number = entry.reader(entry.record, 1);
        // The reader's counted value must have a length of 4 to be read as the folder number.
        if (!number || LoadLe32(number) != 4) return {};
        name = "#" + std::to_string(CountedToInt(number));
      }
    } else {
      auto value = ReadCounted(entry.reader(entry.record, 1));
      if (!value || value->empty()) return {};
      name = *value;
    }
    if (i > 0) key += "\\";
    key += UpperAscii(name);
  }
  return key;
}

int32_t SqlDriver::GetDataSetType(QHandle data_set) {
  DataSetObject* object = DataSet(data_set);
  return object ? object->kind->type : 0;
}

const uint8_t* SqlDriver::GetDataSetUID(QHandle data_set) {
  DataSetObject* object = DataSet(data_set);
  return object ? object->uid.data() : nullptr;
}

int32_t SqlDriver::GetRecordCount(QHandle data_set) {
  DataSetObject* object = DataSet(data_set);
  return object ? static_cast<int32_t>(store_.Count(object->store)) : 0;
}

const uint8_t* SqlDriver::KeepKey(std::string_view key) {
  // The returned pointer stays valid until the next KeepKey, which overwrites key_buffer_.
  key_buffer_ = Counted(key);
  return key_buffer_.data();
}

const uint8_t* SqlDriver::GetNewKey(int32_t type, const TParentChain*) {
  if (!store_.IsOpen()) return nullptr;
  const RecordKind* kind = FindRecordKind(type);
  if (!kind) return nullptr;
  if (kind->new_key_prefix) {
    // The counter is per prefix name: two calls give "DOMAIN-1" and then "DOMAIN-2".
    int64_t n = store_.NextCounter(kind->new_key_prefix);
    return KeepKey(kind->new_key_prefix + std::to_string(n));
  }
  if (kind->HasNumber() && kind->parent_type == 0) {
    // This also creates the set's row when it is absent. The largest number plus one: 41 gives 42,
    // stored as 2A 00 00 00. The check below keeps top + 1 from overflowing.
    int32_t top = store_.MaxNumber(store_.EnsureStore(type, {}));
    if (top == INT32_MAX) {
      Log(std::string("GetNewKey: the numbers of ") + kind->name + " are used up");
      return nullptr;
    }
    uint8_t number[4];
    StoreLe32(number, static_cast<uint32_t>(top + 1));
    return KeepKey(std::string_view(reinterpret_cast<const char*>(number), 4));
  }
  return nullptr;
}

// The key of an existing child set: the parameter field of the last record of the chain (or of
// the second chain), when a set of that type and key is in this database.
const uint8_t* SqlDriver::GetExistKey(int32_t type, const TParentChain* chain,
                                      const TParentChain* second_chain) {
  if (!store_.IsOpen()) return nullptr;
  const RecordKind* kind = FindRecordKind(type);
  if (!kind || kind->parent_type == 0) return nullptr;
  // The parent kind's link gives the flag and parameter tags to read from the parent record.
  const ChildLink* link = FindRecordKind(kind->parent_type)->children;
  for (const TParentChain* c : {chain, second_chain}) {
    if (!c || c->count <= 0 || !c->entries) continue;
    const TParentEntry& entry = c->entries[c->count - 1];
    if (!entry.reader) continue;
    // A referral record owns no sets, so its chain is passed over. The first chain whose key names
    // a set this database already has wins, and no set is created.
    auto flags = static_cast<uint32_t>(CountedToInt(entry.reader(entry.record, link->flag_tag)));
    if (flags & link->referral_mask) continue;
    auto param = ReadCounted(entry.reader(entry.record, link->param_tag));
    if (!param || param->empty()) continue;
    if (store_.FindStore(type, *param)) return KeepKey(*param);
  }
  return nullptr;
}

void SqlDriver::ClearDataSet(QHandle data_set) {
  DataSetObject* object = DataSet(data_set);
  if (!object) return;
  // One savepoint covers the whole clear, child sets included: if any step raises, the scope rolls
  // all of it back.
  SavepointScope change(store_.Db());
  ClearStore(*object->kind, object->store);
  change.Commit();
}

void SqlDriver::ClearStore(const RecordKind& kind, int64_t store) {
  if (kind.children) {
    // The blocks must be read before DeleteAll, since the child sets are found through them.
    // Clearing recurses downward: a domain's users, their folders, then messages and access lists.
    for (const StoredRecord& record : store_.All(store)) DropChildSets(kind, record.block);
  }
  store_.DeleteAll(store);
  // Touch raises the change stamp even when the set was already empty.
  store_.Touch(store);
}

void SqlDriver::DropChildSets(const RecordKind& kind, std::string_view block) {
  const ChildLink* link = kind.children;
  if (!link) return;
  TltldContainer record(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  auto flags = static_cast<uint32_t>(FieldInt(record, link->flag_tag).value_or(0));
  if (flags & link->referral_mask) return;
  auto param = FieldValue(record, link->param_tag);
  if (!param || param->empty()) return;
  // Child sets are emptied, not removed: their rows in stores stay, with a raised stamp.
  for (int32_t child_type : link->child_types) {
    if (auto child_store = store_.FindStore(child_type, *param))
      ClearStore(*FindRecordKind(child_type), *child_store);
  }
}

void SqlDriver::OnBeginRead(QHandle) {
  ++operation_epoch_;
}

void SqlDriver::OnEndRead(QHandle) {}

void SqlDriver::OnBeginWrite(QHandle data_set) {
  ++operation_epoch_;
  DataSetObject* object = DataSet(data_set);
  if (!object) return;
  // Nesting is counted per handle and over the whole driver, and only the step from 0 to 1 begins
  // the transaction. Example: handles A and B nested give levels 1 and 2, and only when both have
  // ended does the count reach 0 and commit.
  ++object->write_depth;
  if (write_levels_++ == 0) BeginTransaction();
}

void SqlDriver::OnEndWrite(QHandle data_set) {
  DataSetObject* object = DataSet(data_set);
  // An end without a matching begin on this handle is ignored, so the counts never go below 0.
  if (!object || object->write_depth == 0) return;
  --object->write_depth;
  if (--write_levels_ == 0) CommitTransaction();
}

void SqlDriver::BeginTransaction() {
  if (store_.Db().InTransaction()) return;
  try {
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than midway
    // through the changes.
    store_.Db().Exec("BEGIN IMMEDIATE");
  } catch (const SqliteError& e) {
    // The operation goes on with each change committed by itself.
    Log(std::string("OnBeginWrite: can't begin a transaction: ") + e.what());
  }
}

void SqlDriver::CommitTransaction() {
  if (!store_.Db().InTransaction()) return;
  try {
    store_.Db().Exec("COMMIT");
  } catch (const SqliteError& e) {
    Log(std::string("OnEndWrite: can't commit: ") + e.what());
    // The rollback keeps the connection from staying inside the failed transaction; a failing
    // rollback is ignored.
    try {
      store_.Db().Exec("ROLLBACK");
    } catch (const SqliteError&) {
    }
  }
}

intptr_t SqlDriver::DoSpecial(QHandle handle, int32_t code, intptr_t param) {
  // A data-set handle or a record handle serves to find the data set; any other handle gives 0 for
  // every code.
  int64_t store = 0;
  if (DataSetObject* data_set = DataSet(handle))
    store = data_set->store;
  else if (RecordObject* record = Record(handle))
    store = record->store;
  else
    return 0;
  switch (code) {
    case kSpecialIsCorrupted:
      return IsDamaged() ? kTrue : 0;
    case kSpecialRepair:
      return Repair() ? kTrue : 0;
    case kSpecialGetStamp:
      // param is the address of 8 bytes that receive the stamp, little-endian; a param of 0 gives
      // 0.
      if (param == 0) return 0;
      StoreLe64(reinterpret_cast<uint8_t*>(param), static_cast<uint64_t>(store_.Stamp(store)));
      return kTrue;
    default:
      return 0;
  }
}

// The quick check reads the whole file, so its verdict is kept until the database changes. A
// check that cannot read the file finds it damaged too.
bool SqlDriver::IsDamaged() {
  if (store_.Db().DamageSeen()) return true;
  try {
    // data_version moves when another connection commits, so together with the change total an
    // equal pair means nothing was written since the last check.
    std::pair<int64_t, std::string> state{store_.Db().TotalChanges(),
                                          store_.Db().QueryText("PRAGMA data_version")};
    if (checked_at_ && *checked_at_ == state) return checked_damaged_;
    std::string report = store_.QuickCheck();
    checked_damaged_ = report != "ok";
    checked_at_ = state;
    if (checked_damaged_) Log("the database is damaged: " + report);
    return checked_damaged_;
  } catch (const SqliteError& e) {
    checked_at_.reset();
    Log(std::string("the database is damaged: ") + e.what());
    return true;
  }
}

bool SqlDriver::Repair() {
  try {
    // REINDEX rebuilds every index. A failure here is logged, and the fresh quick check below
    // still decides the result.
    store_.Db().Exec("REINDEX");
    // VACUUM rebuilds the whole file but cannot run inside a transaction.
    if (!store_.Db().InTransaction()) store_.Db().Exec("VACUUM");
  } catch (const SqliteError& e) {
    Log(std::string("repair: ") + e.what());
  }
  // The cached verdict is forgotten, so the next IsDamaged checks again.
  checked_at_.reset();
  std::string report;
  try {
    report = store_.QuickCheck();
  } catch (const SqliteError& e) {
    report = e.what();
  }
  if (report != "ok") {
    Log("repair failed: " + report);
    return false;
  }
  // The damage mark is cleared only after a clean check.
  store_.Db().ClearDamageSeen();
  return true;
}

}  // namespace quillon::sqldrv
