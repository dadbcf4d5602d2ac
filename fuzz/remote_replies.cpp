// Plays the server's part for the remote driver with bytes from the input: every request the
// driver sends is answered by packets whose codes, ids and payloads the input chooses, half
// structured (parameters, record blocks, option blocks) and half raw. The input also chooses the
// operations: data sets, records, batched walks, inserts, large-field reads, option refreshes
// and the driver list and assignment exchanges. A crash, a field that lies outside its record's
// block, a large field handed over in part, or a reply buffer not handed back is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/driver_hooks.h"
#include "drivers/driver_registry.h"
#include "drivers/proxy_drv_holder.h"
#include "drivers/proxy_objects.h"
#include "drivers/remote_codes.h"
#include "drivers/remote_exchanges.h"
#include "foundation/little_endian.h"
#include "foundation/tld_params.h"
#include "testsupport/fuzz_check.h"
#include "testsupport/scripted_channel.h"

namespace {

using namespace quillon;
using testing::TBytes;
using testing::TScriptedChannel;
using testing::TSentPacket;

using quillon::testing::Check;

// Hands the fuzz input out from front to back and never fails: once the bytes run out, Byte gives
// 0, Word gives zero bytes and Bytes gives a shorter result. Every input-driven choice therefore
// still resolves, and loops keyed on input still end.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return size_ == 0; }
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // Little-endian over four Byte calls, so bytes 01 02 with the input then used up give 0x0201.
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  TBytes Bytes(size_t count) {
    // Clamped to what is left, so callers may get fewer bytes than they asked for.
    count = std::min(count, size_);
    TBytes bytes(data_, data_ + count);
    data_ += count;
    size_ -= count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Items with tags and lengths the input picks, the length sometimes wrong.
TBytes RecordItems(Input& in) {
  // Each item is an 8-byte head (tag as LE32, then length as LE32) followed by its value. Tags run
  // 0..27 and values are at most 23 bytes.
  TBytes items;
  const int count = in.Byte() % 8;
  for (int i = 0; i < count; ++i) {
    const uint32_t tag = in.Byte() % 28;
    TBytes value = in.Bytes(in.Byte() % 24);
    uint32_t length = static_cast<uint32_t>(value.size());
    // A twist of 0xFF overstates the length by up to 255, and 0xFE forces it to 8 whatever the
    // value's size. Any other twist keeps the true length.
    const uint8_t twist = in.Byte();
    if (twist == 0xFF) length += in.Byte();
    if (twist == 0xFE) length = 8;
    TBytes item(8);
    StoreLe32(item.data(), tag);
    StoreLe32(item.data() + 4, length);
    item.insert(item.end(), value.begin(), value.end());
    items.insert(items.end(), item.begin(), item.end());
  }
  return items;
}

std::string OptionText(Input& in) {
  // Includes broken section heads, empty keys and values, and all three line endings, so joined
  // pieces give malformed option text.
  static const char* const kPieces[] = {
      "[SMTP]", "[Relay1]", "[]", "[x", "Port=25", "Old=", "=v", ";c=1", "k", "\r\n", "\n", "\r"};
  std::string text;
  const int count = in.Byte() % 12;
  for (int i = 0; i < count; ++i) text += kPieces[in.Byte() % std::size(kPieces)];
  return text;
}

TBytes Payload(Input& in) {
  const uint8_t kind = in.Byte();
  // One kind in four is raw bytes, at most 1023, taken from two input bytes. Otherwise up to four
  // structured parameters are written.
  if (kind % 4 == 0) return in.Bytes(in.Byte() | (in.Byte() % 4) << 8);
  return testing::BuildPayload([&](TltldStream& s) {
    const int count = in.Byte() % 5;
    for (int i = 0; i < count; ++i) {
      switch (in.Byte() % 7) {
        case 0:
        case 1:
          // One case in four takes a full 32-bit word, so large and negative values occur. The
          // rest stay below 256.
          WriteIntParam(s, static_cast<int32_t>(in.Byte() % 4 == 0 ? in.Word() : in.Byte()));
          break;
        case 2: {
          const TBytes items = RecordItems(in);
          WriteBlobParam(s, items.data(), static_cast<uint32_t>(items.size()));
          break;
        }
        case 3:
          WriteBlobParam(s, nullptr, 0);
          break;
        case 4: {
          const std::string text = OptionText(in);
          WriteParams(s, text);
          break;
        }
        case 5: {
          const TBytes bytes = in.Bytes(in.Byte() % 20);
          WriteBlobParam(s, bytes.data(), static_cast<uint32_t>(bytes.size()));
          break;
        }
        default:
          WriteParams(s, int64_t{in.Byte()});
          break;
      }
    }
  });
}

void Answer(TScriptedChannel& channel, Input& in, const TSentPacket& packet) {
  // Abandoned requests take no input bytes and get no reply.
  if (packet.abandoned) return;
  const uint8_t shape = in.Byte();
  // Listing requests get longer answers.
  const int count = (shape & 0x80) ? 1 + in.Byte() % 60 : shape % 4;
  // Repeated entries weight the draw: code 3 comes three times in eight and code 0 twice.
  static const int32_t kCodes[] = {0, 0, 1, 2, 3, 3, 3, 7};
  for (int i = 0; i < count; ++i) {
    const uint8_t head = in.Byte();
    // With the high bit set, the reply carries the id after the request's, so the driver also sees
    // replies to something it did not ask.
    const uint32_t id = (head & 0x80) ? packet.id + 1 : packet.id;
    channel.Reply(id, kCodes[head % 8], Payload(in));
  }
}

// Every field of a record lies inside its block.
void CheckRecord(TProxyDrvHolder& holder, QHandle record) {
  // The block starts with its content size as LE32, and the content runs from block+4 to end.
  const uint8_t* block = holder.GetRecord(record);
  Check(block != nullptr);
  const uint32_t size = LoadLe32(block);
  Check(holder.GetRecordLength(record) == static_cast<int32_t>(size));
  const uint8_t* end = block + 4 + size;
  // Probes tags -1..30, a wider span than the 0..27 that RecordItems can produce, so lookups of
  // absent tags run too.
  for (int32_t tag = -1; tag <= 30; ++tag) {
    const uint8_t* field = holder.GetField(record, tag);
    (void)holder.GetFieldLength(record, tag);
    if (field == nullptr) continue;
    Check(field >= block + 4 && field + 4 <= end);
    Check(LoadLe32(field) <= static_cast<size_t>(end - field - 4));
  }
}

// Swallows error and log text so it neither prints nor slows the run.
void IgnoreText(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetErrorHook(&IgnoreText);
  SetDriverLogHook(&IgnoreText);
  Input in(data, size);
  TScriptedChannel channel;
  // The driver's requests are answered synchronously from the same input, so operation choices and
  // reply bytes interleave in input order.
  channel.on_request = [&](const TSentPacket& packet) { Answer(channel, in, packet); };
  {
    // Scoped so that the holder, and any handles it owns, are gone before the hooks are cleared.
    TProxyDrvHolder holder("Fuzz", TGuid{{1}}, 1, channel);
    std::vector<QHandle> sets;
    std::vector<QHandle> records;
    const auto keep_record = [&](QHandle record) {
      // A zero handle means no record. Others are checked and kept for later steps, then freed at
      // the end.
      if (record == 0) return;
      CheckRecord(holder, record);
      records.push_back(record);
    };
    const auto pick = [&](const std::vector<QHandle>& from) -> QHandle {
      // Gives 0 when nothing is kept yet, so operations are also driven with a null handle.
      return from.empty() ? 0 : from[in.Byte() % from.size()];
    };

    // At most 48 operations, and fewer if the input runs out first.
    for (int step = 0; step < 48 && !in.Empty(); ++step) {
      const uint8_t op = in.Byte();
      switch (op % 12) {
        case 0: {
          static const int32_t kTypes[] = {kDomains,    kUsers,    kMessages, kOptionSections,
                                           kRemotePops, kFileLogs, kGroups};
          const QHandle set = holder.GetDataSetHandle(kTypes[in.Byte() % 7], nullptr, nullptr);
          if (set != 0) sets.push_back(set);
          break;
        }
        case 1: {
          // Key block: LE32 length 3 followed by the three key bytes.
          const TBytes key = {3, 0, 0, 0, 'k', 'e', 'y'};
          keep_record(holder.GetRecordHandle(pick(sets), key.data()));
          break;
        }
        case 2: {
          const QHandle set = pick(sets);
          QHandle record = holder.NextRecord(set, 0);
          // Each record is freed only after its successor is fetched. The walk stops at 120
          // records, and the handle left over is freed after the loop.
          for (int i = 0; record != 0 && i < 120; ++i) {
            CheckRecord(holder, record);
            const QHandle next = holder.NextRecord(set, record);
            holder.FreeHandle(record);
            record = next;
          }
          holder.FreeHandle(record);
          break;
        }
        case 3: {
          // A record block whose content size is zero.
          const TBytes block = {0, 0, 0, 0};
          QHandle record = 0;
          const int32_t result = holder.InsertRecord(pick(sets), block.data(), &record);
          // A zero result must come with a new record handle, and a nonzero one without.
          Check((result == 0) == (record != 0));
          keep_record(record);
          break;
        }
        case 4: {
          const QHandle record = pick(records);
          // Asks for 0..69999 bytes of field 19. The buffer has one spare byte beyond count.
          const int32_t count = static_cast<int32_t>(in.Word() % 70000);
          TBytes buffer(static_cast<size_t>(count) + 1);
          const int32_t got = holder.ReadFieldData(record, 19, count, buffer.data());
          // A field of several pieces arrives whole or not at all.
          Check(count <= static_cast<int32_t>(kFieldPieceSize) || got == 0 || got == count);
          break;
        }
        case 5: {
          const QHandle set = pick(sets);
          int64_t stamp = 0;
          // Bit 7 of the op chooses whether a stamp is requested.
          holder.OnBeginWrite(set, (op & 0x80) ? &stamp : nullptr);
          holder.OnEndWrite(set, nullptr);
          break;
        }
        case 6: {
          const QHandle set = pick(sets);
          holder.OnBeginRead(set, nullptr);
          // Sections of an option set, and the keys of the first.
          QHandle section = holder.NextRecord(set, 0);
          if (section != 0) {
            CheckRecord(holder, section);
            // A chain of one parent naming the section, so the key set opened next belongs to that
            // section.
            const TParentEntry entry{holder.FieldReader(), section};
            const TParentChain chain{1, &entry};
            const QHandle keys = holder.GetDataSetHandle(kOptionKeys, nullptr, &chain);
            for (QHandle key = holder.NextRecord(keys, 0); key != 0;) {
              CheckRecord(holder, key);
              const QHandle next = holder.NextRecord(keys, key);
              holder.FreeHandle(key);
              key = next;
            }
            holder.FreeHandle(keys);
            holder.FreeHandle(section);
          }
          holder.OnEndRead(set, nullptr);
          break;
        }
        case 7: {
          TDrivers drivers;
          if (FetchDriverList(drivers, channel)) {
            for (int i = 0; i < drivers.Count(); ++i) Check(drivers.Item(i)->Loaded());
          }
          FetchDriverAssignment(drivers, channel);
          break;
        }
        case 8: {
          // An item with tag 1, length 1 and value "x".
          const TBytes item = {1, 0, 0, 0, 1, 0, 0, 0, 'x'};
          keep_record(holder.NextRecordByValue(pick(sets), pick(records), 0, item.data()));
          break;
        }
        case 9: {
          const QHandle record = pick(records);
          const TParentEntry entry{holder.FieldReader(), record};
          // The chain is empty when no record was picked.
          const TParentChain chain{record != 0 ? 1 : 0, &entry};
          const uint8_t* key = holder.GetNewKey(kUsers, &chain);
          // The key is length-prefixed, so copying its bytes touches exactly the length it claims.
          if (key != nullptr) (void)std::string(key + 4, key + 4 + LoadLe32(key));
          break;
        }
        case 10: {
          const QHandle record = pick(records);
          // 0..76500 bytes, in steps of 300.
          const TBytes bytes(in.Byte() * 300u, 'w');
          const int32_t written =
              holder.WriteFieldData(record, 21, static_cast<int32_t>(bytes.size()), bytes.data());
          Check(written >= 0 && written <= static_cast<int32_t>(bytes.size()));
          break;
        }
        default: {
          // Bit 6 of the op drops the most recently kept record.
          if (!records.empty() && (op & 0x40)) {
            holder.FreeHandle(records.back());
            records.pop_back();
          }
          (void)holder.GetRecordCount(pick(sets));
          break;
        }
      }
      // Holds after every step: the channel saw no misuse, and every reply buffer delivered was
      // released.
      Check(channel.misuse == 0 && channel.delivered == channel.released);
    }
    for (QHandle record : records) holder.FreeHandle(record);
    for (QHandle set : sets) holder.FreeHandle(set);
    // All kept handles are freed before Finalize.
    holder.Finalize();
  }
  // Restores the hooks for whatever runs next in the process.
  SetErrorHook(nullptr);
  SetDriverLogHook(nullptr);
  return 0;
}
