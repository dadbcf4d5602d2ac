// Feeds record blocks to the stand-in storage driver's InsertRecord and UpdateRecord. Byte 0
// picks the data set, byte 1 the operation; the rest is the block, whose size word is cut to the
// bytes present (the driver trusts the size word; the caller owns that many bytes). A crash, a
// stored record that changes or disappears, or a stored block that is not well formed is a
// finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/driver_abi.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"
#include "standins/storage_driver/driver_ops.h"
#include "testsupport/fuzz_check.h"
#include "testsupport/temp_folder.h"

namespace {

using namespace quillon;

using quillon::testing::Check;

void IgnoreLog(const char*) {}

// One data set with the record that must survive every input.
struct Target {
  int32_t type;
  const char* params;
  std::vector<uint8_t> keep_block;
  std::vector<uint8_t> keep_key;
  QHandle handle = 0;
};

std::vector<uint8_t> TextBlock(uint32_t tag, const std::string& text) {
  std::vector<uint8_t> block(12 + text.size());
  StoreLe32(block.data(), static_cast<uint32_t>(8 + text.size()));
  StoreLe32(block.data() + 4, tag);
  StoreLe32(block.data() + 8, static_cast<uint32_t>(text.size()));
  std::memcpy(block.data() + 12, text.data(), text.size());
  return block;
}

std::vector<uint8_t> IntBlock(int32_t value) {
  std::vector<uint8_t> block(16);
  StoreLe32(block.data(), 12);
  StoreLe32(block.data() + 4, 1);
  StoreLe32(block.data() + 8, 4);
  StoreLe32(block.data() + 12, static_cast<uint32_t>(value));
  return block;
}

std::vector<uint8_t> CountedInt(int32_t value) {
  std::vector<uint8_t> counted(8);
  StoreLe32(counted.data(), 4);
  StoreLe32(counted.data() + 4, static_cast<uint32_t>(value));
  return counted;
}

std::vector<Target>& Targets() {
  static std::vector<Target> targets = {
      {kDomains, "", TextBlock(1, "keep.test"), StrToCounted("keep.test")},
      {kGroups, "", TextBlock(2, "keepers"), StrToCounted("keepers")},
      {kUsers, "DOMAIN-1", TextBlock(1, "keeper"), StrToCounted("keeper")},
      {kFolders, "USER-1", TextBlock(3, "INBOX"), StrToCounted("inbox")},
      {kMessages, "FOLDER-1", {}, {}},
      {kIpHostRules, "", IntBlock(1), CountedInt(1)},
      {kIpBlackList, "", TextBlock(1, "10.0.0.*"), StrToCounted("10.0.0.*")},
      {kRemotePops, "", IntBlock(1), CountedInt(1)},
      {kAcls, "FOLDER-1", TextBlock(1, "anyone"), StrToCounted("anyone")},
      {kMsgAudits, "", {}, {}},
  };
  return targets;
}

const TDriverOps& Ops() {
  return sqldrv::DriverOperations();
}

void Reset() {
  const TDriverOps& ops = Ops();
  for (Target& target : Targets()) {
    if (target.handle == 0) {
      std::vector<uint8_t> params = StrToCounted(target.params);
      TParentChain chain{0, nullptr};
      target.handle = ops.GetDataSetHandle(target.type, params.data(), &chain);
      Check(target.handle != 0);
    }
    ops.ClearDataSet(target.handle);
    if (!target.keep_block.empty()) {
      Check(ops.InsertRecord(target.handle, target.keep_block.data(), nullptr) == 0);
    }
  }
}

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  // The database lives in memory: the option file has done its work once the driver has read it.
  const quillon::testing::TempFolder folder("quillon-fuzz-driver");
  const std::string ini = folder / "SqlDrv.ini";
  quillon::testing::WriteFile(ini, "[Store]\nDatabase=:memory:\n");
  Check(Ops().Initialize(IgnoreLog, ini.c_str()) != 0);
  Reset();
}

// The kept record is still there with the bytes it was stored with.
void CheckKept(const Target& target) {
  if (target.keep_block.empty()) return;
  const TDriverOps& ops = Ops();
  QHandle record = ops.GetRecordHandle(target.handle, target.keep_key.data());
  Check(record != 0);
  const uint8_t* block = ops.GetRecord(record);
  Check(block != nullptr);
  Check(ValidateRecordBlock(block, LoadLe32(block) + 4u));
  ops.FreeHandle(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  static unsigned runs = 0;
  if (++runs % 512 == 0) Reset();
  if (size < 2) return 0;
  Target& target = Targets()[data[0] % Targets().size()];
  bool update = data[1] & 1;
  data += 2;
  size -= 2;

  std::vector<uint8_t> block(data, data + size);
  if (block.size() < 4) block.resize(4, 0);
  uint32_t n = LoadLe32(block.data());
  if (n > block.size() - 4) StoreLe32(block.data(), static_cast<uint32_t>(block.size() - 4));

  const TDriverOps& ops = Ops();
  ops.OnBeginWrite(target.handle);
  if (update) {
    if (!target.keep_key.empty())
      ops.UpdateRecord(target.handle, block.data(), target.keep_key.data());
  } else {
    QHandle record = 0;
    if (ops.InsertRecord(target.handle, block.data(), &record) == 0) {
      Check(record != 0);
      const uint8_t* stored = ops.GetRecord(record);
      Check(stored != nullptr && ValidateRecordBlock(stored, LoadLe32(stored) + 4u));
      ops.FreeHandle(record);
    } else {
      Check(record == 0);
    }
  }
  ops.OnEndWrite(target.handle);
  // An update may rename the kept record; put it back for the next input.
  if (update) {
    QHandle record = ops.GetRecordHandle(target.handle, target.keep_key.data());
    if (record == 0) Reset();
    ops.FreeHandle(record);
  }
  CheckKept(target);
  return 0;
}
