// Records of the driver: reading, searching, inserting, updating, deleting and large fields.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/ascii_text.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

#include "input_block.h"
#include "record_key.h"
#include "sql_driver.h"

namespace quillon::sqldrv {

namespace {

constexpr uint32_t kMessagePath = 2;
constexpr uint32_t kMessageHeader = 2;
constexpr uint32_t kMessageContent = 8;

// A large field inside a record block: its real length, then a zero word.
void SetStub(TltldContainer& block, uint32_t tag, size_t length) {
  // The 8-byte stub stands in the record block for the value held in large_fields. Readers take a
  // large field's length from the store (see GetFieldLength), not from this stub, so the block row
  // stays small whatever the value's size.
  uint8_t stub[8] = {};
  StoreLe32(stub, static_cast<uint32_t>(length));
  block.SetField(tag, sizeof stub, stub);
}

// The header of a message: its text up to and including the first empty line.
std::string_view HeaderOf(std::string_view text) {
  // Either blank-line form may come first, and std::min picks whichever ends earlier. Since npos
  // is the largest size_t, a missing form never wins. Example: "A: b\n\nbody" gives lf = 4, end =
  // 6, header "A: b\n\n"; text with no blank line is all header.
  size_t lf = text.find("\n\n");
  size_t crlf = text.find("\r\n\r\n");
  size_t end =
      std::min(lf == text.npos ? text.npos : lf + 2, crlf == text.npos ? text.npos : crlf + 4);
  return end == text.npos ? text : text.substr(0, end);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  // Devices and pipes could block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // Files larger than kMaxValueSize are refused before any bytes are read, the same limit
  // WriteFieldData enforces on values built in pieces.
  if (size < 0 || size > static_cast<std::streamoff>(kMaxValueSize)) return false;
  in.seekg(0);
  content.resize(static_cast<size_t>(size));
  in.read(content.data(), size);
  // A short read counts as failure, so content is never used half-filled.
  return in.gcount() == size;
}

std::string_view BlockBytes(const TltldContainer& block) {
  // The view points into the container's own bytes and lasts only while the block is unchanged.
  return std::string_view(reinterpret_cast<const char*>(block.Data()), block.Size());
}

// Calls fn(tag, value) for every item of a clean block.
template <typename Fn>
void ForEachItem(const TltldContainer& block, Fn fn) {
  // The leading 4-byte word of the block is skipped, so the block must hold at least those four
  // bytes.
  TltldItemReader reader(block.Data() + 4, block.Size() - 4);
  TltldItem item;
  while (reader.Next(item))
    fn(item.tag, std::string_view(reinterpret_cast<const char*>(item.value), item.length));
}

// The value of a counted value the record block holds.
std::optional<std::string_view> CountedView(const uint8_t* field) {
  if (field == nullptr) return std::nullopt;
  // A counted value is a 4-byte little-endian length followed by that many bytes; for example, 03
  // 00 00 00 'a' 'b' 'c' gives "abc".
  return std::string_view(reinterpret_cast<const char*>(field + 4), LoadLe32(field));
}

std::string Refusal(const char* operation, const RecordKind& kind, const std::string& reason) {
  // With a kind named Folders, Refusal("InsertRecord", kind, "x") gives "InsertRecord into Folders
  // refused: x".
  return std::string(operation) + " into " + kind.name + " refused: " + reason;
}

}  // namespace

QHandle SqlDriver::NewRecordHandle(const RecordKind& kind, const StoredRecord& stored) {
  return NewRecordHandle(kind, stored.store, stored.id,
                         reinterpret_cast<const uint8_t*>(stored.block.data()),
                         stored.block.size());
}

QHandle SqlDriver::NewRecordHandle(const RecordKind& kind, int64_t store, int64_t id,
                                   const uint8_t* block, size_t size) {
  // Record objects are reused from spare_records_ when any are there, so handles are not allocated
  // afresh for every record of a walk.
  std::unique_ptr<RecordObject> object;
  if (spare_records_.empty()) {
    object = std::make_unique<RecordObject>();
  } else {
    object = std::move(spare_records_.back());
    spare_records_.pop_back();
  }
  object->kind = &kind;
  object->store = store;
  object->id = id;
  object->block.Assign(block, size);
  return handles_.Add(std::move(object));
}

std::optional<StoredRecord> SqlDriver::Lookup(const DataSetObject& data_set, std::string_view key) {
  const RecordKind& kind = *data_set.kind;
  std::optional<StoredRecord> found;
  // LookupKey turns the caller's key into the form the key column holds; only when that finds
  // nothing does the number lookup for folders get a try.
  if (auto column = LookupKey(kind, key)) found = store_.ByKey(data_set.store, *column);
  // Folder number 1 and its kin are looked up by their 4-byte number.
  if (!found && kind.type == kFolders && key.size() == 4)
    found = store_.ByNumber(
        data_set.store,
        static_cast<int32_t>(LoadLe32(reinterpret_cast<const uint8_t*>(key.data()))));
  return found;
}

std::optional<int64_t> SqlDriver::WalkStart(const DataSetObject& data_set, QHandle record) const {
  // Handle 0 means "from the start": row ids are positive, so every record has an id above 0. A
  // handle from another data set yields nullopt, which callers turn into "no record".
  if (record == 0) return 0;
  RecordObject* object = Record(record);
  if (!object || object->store != data_set.store) return std::nullopt;
  return object->id;
}

QHandle SqlDriver::GetRecordHandle(QHandle data_set, const uint8_t* key) {
  DataSetObject* object = DataSet(data_set);
  if (!object || !key) return 0;
  // The key arrives as a counted value; a key that can't be read gives handle 0 rather than a
  // lookup.
  auto bytes = ReadCounted(key);
  if (!bytes) return 0;
  auto found = Lookup(*object, *bytes);
  return found ? NewRecordHandle(*object->kind, *found) : 0;
}

QHandle SqlDriver::NextRecord(QHandle data_set, QHandle record) {
  DataSetObject* object = DataSet(data_set);
  if (!object) return 0;
  auto after = WalkStart(*object, record);
  if (!after) return 0;
  return NextInWalk(*object, *after);
}

// A walk reads ahead in growing batches, so that a walk over a whole data set costs a query per
// batch rather than one per record, while a look at the first record stays cheap. What was read
// ahead serves only while the database is unchanged: no change through this driver (its change
// count) and no new operation (another connection may have written in between).
QHandle SqlDriver::NextInWalk(DataSetObject& data_set, int64_t after) {
  constexpr int64_t kFirstBatch = 16;
  constexpr int64_t kLargestBatch = 1024;
  // The pair records the operation and the database's total change count at the moment the batch
  // was read. Any difference on the next call makes the batch stale.
  const std::pair<uint64_t, int64_t> state{operation_epoch_, store_.Db().TotalChanges()};
  // Read-ahead continues only when the caller passes the record this walk last returned; any other
  // start point reads a fresh batch from that point.
  const bool continues = data_set.walk_state == state && data_set.walk_after == after;
  if (!continues || data_set.walk_next >= data_set.walk.size()) {
    // walk_at_end was set when the last batch came back short, so an exhausted batch then means
    // the data set has no more records and no query is needed.
    if (continues && data_set.walk_at_end) return 0;
    // Batches double while the walk continues and are capped at kLargestBatch: 16, then 32, 64 and
    // so on up to 1024 records per query.
    const int64_t batch =
        continues ? std::min(kLargestBatch, 2 * static_cast<int64_t>(data_set.walk.size()))
                  : kFirstBatch;
    data_set.walk.clear();
    data_set.walk_blocks.clear();
    store_.AfterBatch(data_set.store, after, batch, [&](int64_t id, std::string_view block) {
      // Blocks are packed end to end in walk_blocks; each entry keeps its offset and size there.
      data_set.walk.push_back({id, data_set.walk_blocks.size(), block.size()});
      data_set.walk_blocks.append(block);
    });
    data_set.walk_next = 0;
    data_set.walk_after = after;
    // A batch shorter than asked means the query ran out of rows.
    data_set.walk_at_end = static_cast<int64_t>(data_set.walk.size()) < batch;
    data_set.walk_state = state;
    if (data_set.walk.empty()) return 0;
  }
  const DataSetObject::WalkEntry& next = data_set.walk[data_set.walk_next++];
  // walk_after follows the record just returned, so the next call made with that record's handle
  // counts as continuing the walk.
  data_set.walk_after = next.id;
  // The pointer into walk_blocks stays valid only until the next batch clears that buffer.
  return NewRecordHandle(
      *data_set.kind, data_set.store, next.id,
      reinterpret_cast<const uint8_t*>(data_set.walk_blocks.data()) + next.offset, next.size);
}

const uint8_t* SqlDriver::GetField(QHandle record, int32_t tag) {
  RecordObject* object = Record(record);
  // Tag 0 is never looked up and always gives nullptr.
  if (!object || tag == 0) return nullptr;
  return object->block.GetField(static_cast<uint32_t>(tag));
}

const uint8_t* SqlDriver::GetRecord(QHandle record) {
  RecordObject* object = Record(record);
  return object ? object->block.Data() : nullptr;
}

int32_t SqlDriver::GetRecordLength(QHandle record) {
  RecordObject* object = Record(record);
  // The length excludes the block's leading 4-byte word.
  return object ? static_cast<int32_t>(object->block.Size() - 4) : 0;
}

int32_t SqlDriver::GetFieldLength(QHandle record, int32_t tag) {
  RecordObject* object = Record(record);
  if (!object || tag == 0) return 0;
  auto utag = static_cast<uint32_t>(tag);
  // For a large field the stub in the block is ignored; the length comes from large_fields, and 0
  // is returned when there is no row.
  if (object->kind->IsLarge(utag)) {
    if (auto length = store_.LargeLength(object->id, utag)) return static_cast<int32_t>(*length);
    return 0;
  }
  auto value = CountedView(object->block.GetField(utag));
  return value ? static_cast<int32_t>(value->size()) : 0;
}

int32_t SqlDriver::GetFieldPosition(QHandle record, int32_t tag) {
  RecordObject* object = Record(record);
  if (!object) return 0;
  auto found = object->positions.find(static_cast<uint32_t>(tag));
  return found == object->positions.end() ? 0 : static_cast<int32_t>(found->second);
}

void SqlDriver::SetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  RecordObject* object = Record(record);
  if (!object || tag == 0) return;
  // Each tag keeps its own read position on the handle. Negative positions are clamped to 0.
  object->positions[static_cast<uint32_t>(tag)] = position < 0 ? 0 : position;
}

int32_t SqlDriver::ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  RecordObject* object = Record(record);
  if (!object || tag == 0 || count <= 0 || buffer == nullptr) return 0;
  auto utag = static_cast<uint32_t>(tag);
  // operator[] creates a position of 0 on the first read of a tag, so reading starts at the
  // beginning unless SetFieldPosition moved it.
  int64_t& position = object->positions[utag];
  std::string chunk;
  if (object->kind->IsLarge(utag)) {
    chunk = store_.LargeRead(object->id, utag, position, count);
  } else if (auto value = CountedView(object->block.GetField(utag))) {
    // A position at or past the end yields an empty chunk and a return of 0. Example: value
    // "abcdef", position 4, count 5 gives "ef", returns 2 and leaves position at 6.
    if (static_cast<size_t>(position) < value->size())
      chunk = std::string(value->substr(static_cast<size_t>(position), static_cast<size_t>(count)));
  }
  if (chunk.size() > static_cast<size_t>(count)) chunk.resize(static_cast<size_t>(count));
  std::memcpy(buffer, chunk.data(), chunk.size());
  position += static_cast<int64_t>(chunk.size());
  return static_cast<int32_t>(chunk.size());
}

int32_t SqlDriver::InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  // The output handle is cleared first, so every refusal leaves it 0.
  if (record) *record = 0;
  DataSetObject* object = DataSet(data_set);
  if (!object) return kRefused;
  const RecordKind& kind = *object->kind;
  TltldContainer clean;
  std::string error;
  if (!ReadInputBlock(block, clean, error)) {
    Log(Refusal("InsertRecord", kind, error));
    return kRefused;
  }

  // large maps each large field's tag to its full value. Those values are written to large_fields
  // after the row exists, and the block keeps only stubs.
  std::map<uint32_t, std::string> large;
  if (kind.type == kMessages) {
    // A new message names the file that holds its text; the text becomes its content. A console
    // on another computer sends the text along instead, and then the file is not looked for.
    auto path = FieldValue(clean, kMessagePath);
    auto inline_content = FieldValue(clean, kMessageContent);
    // The file is read only when no inline content came along; inline content wins over a path.
    if (path && !inline_content) {
      std::string text;
      if (!ReadWholeFile(std::string(*path), text)) {
        Log(Refusal("InsertRecord", kind,
                    "can't read the message file '" + std::string(*path) + "'"));
        return kRefused;
      }
      large[kMessageHeader] = std::string(HeaderOf(text));
      large[kMessageContent] = std::move(text);
    } else if (inline_content) {
      large[kMessageHeader] = std::string(HeaderOf(*inline_content));
    }
  }
  ForEachItem(clean, [&](uint32_t tag, std::string_view value) {
    // Values already taken from the message file are not overwritten by the block's own items.
    if (kind.IsLarge(tag) && !large.count(tag)) large[tag] = std::string(value);
  });
  // Content gathered from the block without a header still gets one cut from its text.
  if (kind.type == kMessages && large.count(kMessageContent) && !large.count(kMessageHeader))
    large[kMessageHeader] = std::string(HeaderOf(large[kMessageContent]));
  // The stubs replace the large values in the block before the key is made and before the block is
  // stored.
  for (const auto& [tag, value] : large) SetStub(clean, tag, value.size());

  RecordKey key;
  if (!MakeRecordKey(kind, clean, key, error)) {
    Log(Refusal("InsertRecord", kind, error));
    return kRefused;
  }
  // Each refusal below returns without Commit, so nothing written inside this scope is kept.
  SavepointScope change(store_.Db());
  // Auto-numbered kinds without a number get one past the current largest. For example, a maximum
  // of 41 gives 42, stored little-endian in field 1; an empty store gives 1.
  if (kind.auto_number && !key.number) {
    int32_t top = store_.MaxNumber(object->store);
    if (top == INT32_MAX) {
      Log(Refusal("InsertRecord", kind, "the numbers are used up"));
      return kRefused;
    }
    key.number = top + 1;
    uint8_t number[4];
    StoreLe32(number, static_cast<uint32_t>(*key.number));
    clean.SetField(1, 4, number);
  }
  // Duplicates are checked before inserting so that they end in a logged refusal rather than a
  // unique-index error.
  if (key.key && store_.ByKey(object->store, *key.key)) {
    Log(Refusal("InsertRecord", kind, "duplicate key " + KeyForMessage(kind, *key.key)));
    return kRefused;
  }
  if (key.number && store_.ByNumber(object->store, *key.number)) {
    Log(Refusal("InsertRecord", kind, "the number " + std::to_string(*key.number) + " is taken"));
    return kRefused;
  }
  // The id 0 is replaced by the new row id on the next line.
  StoredRecord stored{0, object->store, std::string(BlockBytes(clean))};
  stored.id = store_.Insert(object->store, key, stored.block);
  // Large values are written after the insert because they reference the new record id.
  for (const auto& [tag, value] : large) store_.LargeWrite(stored.id, tag, value);
  // Touch raises the data set's stamp.
  store_.Touch(object->store);
  change.Commit();
  // The handle is made only after the commit succeeds.
  if (record) *record = NewRecordHandle(kind, stored);
  return 0;
}

std::optional<std::string> SqlDriver::ApplyChanges(const RecordKind& kind,
                                                   const StoredRecord& stored,
                                                   const TltldContainer& changes,
                                                   TltldContainer* result) {
  // Changes are merged over a copy of the stored block: non-large items replace fields in it,
  // while large items are split off into large.
  TltldContainer merged(reinterpret_cast<const uint8_t*>(stored.block.data()), stored.block.size());
  std::map<uint32_t, std::string> large;
  ForEachItem(changes, [&](uint32_t tag, std::string_view value) {
    if (kind.IsLarge(tag))
      large[tag] = std::string(value);
    else
      merged.SetField(tag, static_cast<uint32_t>(value.size()), value.data());
  });
  // New content brings its header along.
  if (kind.type == kMessages && large.count(kMessageContent) && !large.count(kMessageHeader))
    large[kMessageHeader] = std::string(HeaderOf(large[kMessageContent]));
  for (const auto& [tag, value] : large) SetStub(merged, tag, value.size());

  RecordKey key;
  std::string error;
  // The key is rebuilt from the merged block, so a change to key fields moves the record's key. A
  // clash with any other record of the same store is refused, but a clash with itself is not.
  if (!MakeRecordKey(kind, merged, key, error)) return error;
  if (key.key) {
    auto other = store_.ByKey(stored.store, *key.key);
    if (other && other->id != stored.id) return "duplicate key " + KeyForMessage(kind, *key.key);
  }
  if (key.number) {
    auto other = store_.ByNumber(stored.store, *key.number);
    if (other && other->id != stored.id)
      return "the number " + std::to_string(*key.number) + " is taken";
  }
  // Nothing is written until every check has passed. The caller's savepoint holds the writes, and
  // the caller commits only when nullopt comes back.
  store_.Replace(stored.id, key, BlockBytes(merged));
  for (const auto& [tag, value] : large) store_.LargeWrite(stored.id, tag, value);
  store_.Touch(stored.store);
  if (result) *result = std::move(merged);
  return std::nullopt;
}

int32_t SqlDriver::UpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key) {
  DataSetObject* object = DataSet(data_set);
  if (!object) return kRefused;
  const RecordKind& kind = *object->kind;
  TltldContainer clean;
  std::string error;
  if (!ReadInputBlock(changes, clean, error)) {
    Log(Refusal("UpdateRecord", kind, error));
    return kRefused;
  }
  auto bytes = ReadCounted(key);
  // A key that can't be read is reported as "given" rather than shown.
  auto stored = bytes ? Lookup(*object, *bytes) : std::nullopt;
  if (!stored) {
    Log(Refusal("UpdateRecord", kind,
                "no record has the key " + (bytes ? KeyForMessage(kind, *bytes) : "given")));
    return kRefused;
  }
  SavepointScope change(store_.Db());
  if (auto refused = ApplyChanges(kind, *stored, clean, nullptr)) {
    Log(Refusal("UpdateRecord", kind, *refused));
    return kRefused;
  }
  change.Commit();
  return 0;
}

int32_t SqlDriver::DeleteRecord(QHandle data_set, const uint8_t* key) {
  DataSetObject* object = DataSet(data_set);
  // Failures return 0 and success returns kTrue, unlike InsertRecord and UpdateRecord, which
  // return kRefused on failure and 0 on success.
  if (!object) return 0;
  auto bytes = ReadCounted(key);
  if (!bytes) return 0;
  auto stored = Lookup(*object, *bytes);
  if (!stored) return 0;
  SavepointScope change(store_.Db());
  // The record's child sets go first. Its large_fields rows go with the record through the foreign
  // key's ON DELETE CASCADE, which SqlStore::Open turns on.
  DropChildSets(*object->kind, stored->block);
  store_.Delete(stored->id);
  store_.Touch(object->store);
  change.Commit();
  return kTrue;
}

void SqlDriver::BeginFieldUpdate(QHandle record, int32_t tag) {
  RecordObject* object = Record(record);
  if (!object || tag == 0) return;
  // Begin must precede WriteFieldData for the tag. Calling it again discards whatever was
  // buffered.
  object->pending[static_cast<uint32_t>(tag)].clear();
}

int32_t SqlDriver::WriteFieldData(QHandle record, int32_t tag, int32_t count, const void* buffer) {
  RecordObject* object = Record(record);
  if (!object || count <= 0 || buffer == nullptr) return 0;
  auto pending = object->pending.find(static_cast<uint32_t>(tag));
  // Writes with no pending update for the tag are ignored and return 0.
  if (pending == object->pending.end()) return 0;
  // Buffered writes are capped at kMaxValueSize; a write that would cross it is dropped whole.
  if (pending->second.size() + static_cast<size_t>(count) > kMaxValueSize) {
    Log("WriteFieldData: the value would grow beyond the store's limit");
    return 0;
  }
  pending->second.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  return count;
}

void SqlDriver::EndFieldUpdate(QHandle record, int32_t tag) {
  RecordObject* object = Record(record);
  if (!object) return;
  auto utag = static_cast<uint32_t>(tag);
  auto pending = object->pending.find(utag);
  if (pending == object->pending.end()) return;
  std::string value = std::move(pending->second);
  // The pending buffer and the tag's read position are dropped even if the update below fails.
  object->pending.erase(pending);
  object->positions.erase(utag);

  const RecordKind& kind = *object->kind;
  // The stored record is read again from the database rather than taken from the handle, so the
  // change merges into the current block.
  auto stored = store_.ById(object->id);
  if (!stored) {
    Log(std::string("EndFieldUpdate: the record of ") + kind.name + " no longer exists");
    return;
  }
  TltldContainer changes;
  changes.SetField(utag, static_cast<uint32_t>(value.size()), value.data());
  SavepointScope change(store_.Db());
  TltldContainer merged;
  if (auto refused = ApplyChanges(kind, *stored, changes, &merged)) {
    Log(std::string("EndFieldUpdate of ") + kind.name + " refused: " + *refused);
    return;
  }
  change.Commit();
  // The handle's block is refreshed only after a successful commit; on refusal it keeps the old
  // bytes.
  object->block.Assign(merged.Data(), merged.Size());
}

QHandle SqlDriver::NextRecordByValue(QHandle data_set, QHandle record, int32_t match,
                                     const uint8_t* item) {
  DataSetObject* object = DataSet(data_set);
  if (!object) return 0;
  auto wanted = ReadInputItem(item);
  auto after = WalkStart(*object, record);
  if (!wanted || !after) return 0;
  const RecordKind& kind = *object->kind;
  // Match 0 ignores case only for text fields; every other match value compares bytes exactly.
  FieldMatch field{wanted->tag, wanted->value, match == 0 && kind.IsText(wanted->tag),
                   kind.IsLarge(wanted->tag)};
  // MatchAfter returns the first record with an id after the start, so passing each found handle
  // back steps through all the matches.
  auto found = store_.MatchAfter(object->store, *after, field);
  return found ? NewRecordHandle(kind, *found) : 0;
}

int32_t SqlDriver::CountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  DataSetObject* object = DataSet(data_set);
  if (!object) return 0;
  auto wanted = ReadInputItem(item);
  if (!wanted) return 0;
  const RecordKind& kind = *object->kind;
  bool ignore_case = match == 0 && kind.IsText(wanted->tag);
  // Text keys are held uppercased in the key index, so at most one record can match and a single
  // lookup stands in for a scan.
  if (kind.key_kind == KeyKind::kText && wanted->tag == kind.key_tag && !wanted->value.empty()) {
    // The key index answers: at most one record has the name.
    auto found = store_.ByKey(object->store, UpperAscii(wanted->value));
    if (!found) return 0;
    // A case-insensitive match is settled by the uppercase lookup alone. An exact match also
    // compares the field as stored.
    if (ignore_case) return 1;
    TltldContainer block(reinterpret_cast<const uint8_t*>(found->block.data()),
                         found->block.size());
    return FieldValue(block, wanted->tag) == wanted->value ? 1 : 0;
  }
  FieldMatch field{wanted->tag, wanted->value, ignore_case, kind.IsLarge(wanted->tag)};
  return static_cast<int32_t>(store_.CountMatching(object->store, field));
}

}  // namespace quillon::sqldrv
