#pragma once
// Mail folders of a user (data-set type 4, key: the folder path, tag 3). Paths use "/" between
// levels; the first level "INBOX" is matched without regard to case and kept as "INBOX".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_guid.h"
#include "model/custom_record.h"
#include "model/field_codecs.h"
#include "model/record_set.h"

namespace quillon {

class TMessages;
class TAcls;

// The path with a first level that reads "INBOX" in any case written as "INBOX".
std::string NormalizeFolderPath(std::string_view path);

class TFolder : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kNumber = 1,
    kCounters = 2,
    kName = 3,
    kFlags = 4,
    kGroupAccess = 5,
    kMessagesDriver = 6,
    kMessagesParams = 7,  // for a referral folder: the target, user@domain/path
  };
  enum FlagBit : int { kReferral = 3 };
  static constexpr int kCounterCount = 4;

  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  // One of the four counters the server keeps in tag 2; 0 when absent or out of range.
  uint32_t Counter(int index);
  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view path) { SetStr(kName, NormalizeFolderPath(path)); }
  int32_t Flags() { return GetInt(kFlags); }
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  bool IsReferral() { return GetBit(kFlags, kReferral); }
  std::vector<TGroupAccess> GroupAccess() { return ReadGroupAccessList(GetBytes(kGroupAccess)); }
  void SetGroupAccess(const std::vector<TGroupAccess>& list) {
    SetBytes(kGroupAccess, GroupAccessListBytes(list));
  }
  // The default driver when absent.
  TGuid MessagesDriverGuid() { return GetGuid(kMessagesDriver, kDefaultDriverGuid); }
  void SetMessagesDriverGuid(const TGuid& guid) { SetGuid(kMessagesDriver, guid); }
  std::string ReferralTarget() { return GetStr(kMessagesParams); }
  void SetReferralTarget(std::string_view target) { SetStr(kMessagesParams, target); }

  // The messages and access lists of the folder, or of the folder a referral leads to. Nil when
  // the referral does not resolve (reported through the error hook), when tag 6 names no loaded
  // driver, or when the driver refuses.
  TMessages* OpenMessages();
  TAcls* OpenAcls();
};

class TFolders : public TRecordSet<TFolder> {
 public:
  TFolders(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kFolders, parent) {}

  // Find by a path in any case of "INBOX".
  TFolder* FindFolder(std::string_view path) { return Find(NormalizeFolderPath(path)); }
  // Deletes the folder. Raises Error("(TFolders.DeleteFolder) Folder has child and cannot be
  // deleted") when a folder below it exists.
  bool DeleteFolder(std::string_view path);
  // Under a write operation, inserts folder number 1 unless it exists. False when it could not.
  bool EnsureFirstFolder();
};

}  // namespace quillon
