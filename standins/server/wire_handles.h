#pragma once
// The handles one control session holds: the 32-bit numbers the console sees on the wire, each
// standing for a data-set or record handle of one driver in this process. A number the table did
// not hand out, or one already freed, finds nothing, so no value from the network ever reaches a
// driver as a handle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "drivers/driver_abi.h"
#include "platform/ini_file.h"

namespace quillon {
class TDrvHolder;
}

namespace quillon::server {

struct TWireEntry {
  TDrvHolder* holder = nullptr;
  QHandle handle = 0;
  bool is_set = false;
  // The data-set type the set was opened with; for a record, that of the set it came from.
  int32_t type = 0;
  // Read and write operations begun on a set and not yet ended.
  int reads = 0;
  int writes = 0;
  // For a set of option sections: the options this session was last told about, which is what
  // its option mirror holds as agreed with the server.
  std::unique_ptr<platform::IniFile> option_baseline;
};

class TWireHandleTable {
 public:
  // At most `capacity` handles at once.
  explicit TWireHandleTable(size_t capacity) : capacity_(capacity) {}

  // The new entry's number (1, 2, ..., never 0 and never one in use); 0 when the table is full.
  uint32_t Add(TWireEntry entry);
  // The entry, or nullptr.
  TWireEntry* Find(uint32_t wire);
  // Removes the entry and hands it back; an empty entry (holder nullptr) when there was none.
  TWireEntry Take(uint32_t wire);
  size_t Count() const { return entries_.size(); }
  bool Full() const { return entries_.size() >= capacity_; }
  // The numbers in use, newest first: records are freed before the sets they came from.
  std::vector<uint32_t> NewestFirst() const;

 private:
  size_t capacity_;
  uint32_t last_ = 0;
  struct Slot {
    TWireEntry entry;
    // When the number was handed out, for NewestFirst.
    uint64_t serial;
  };
  std::unordered_map<uint32_t, Slot> entries_;
  uint64_t serial_ = 0;
};

}  // namespace quillon::server
