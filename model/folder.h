#pragma once
// Mail folders of a user (data-set type 4, key: the folder path, tag 3). Paths use "/" between
// levels; the first level "INBOX" is matched without regard to case and kept as "INBOX".
//
// The tree lives in the paths and nothing else: a folder's parent is the folder whose path is its
// own without the last level, and a top-level folder's parent is the root, folder number 1, which
// has no path. The links the tree pages walk (first child, next sibling) are worked out from the
// paths when the tree is read, children in the order the store keeps them. So no stored field can
// contradict another, stores written before keep their meaning, and a folder whose parent path
// names no folder is found by nobody (the pages report it as lost).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_guid.h"
#include "model/custom_record.h"
#include "model/custom_set.h"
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
  enum FlagBit : int { kNoInferiors = 0, kNoSelect = 1, kMarked = 2, kReferral = 3 };
  static constexpr int kCounterCount = 4;
  // The number of the root folder, which every user's folder set has.
  static constexpr int32_t kRootNumber = 1;

  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  // One of the four counters the server keeps in tag 2; 0 when absent or out of range.
  uint32_t Counter(int index);
  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view path) { SetStr(kName, NormalizeFolderPath(path)); }
  int32_t Flags() { return GetInt(kFlags); }
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  bool Flag(FlagBit bit) { return GetBit(kFlags, bit); }
  void SetFlag(FlagBit bit, bool on) { SetBit(kFlags, bit, on); }
  bool IsReferral() { return Flag(kReferral); }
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

// One folder of a user's tree as the tree pages read it.
struct TFolderNode {
  int32_t id = 0;            // the folder number, tag 1; TFolder::kRootNumber for the root
  int32_t parent = 0;        // 0 for the root and for a folder whose parent is missing
  int32_t first_child = 0;   // 0 when none
  int32_t next_sibling = 0;  // 0 for the last child
  std::string path;          // tag 3 as stored; empty for the root
  std::string name;          // the path's last level
  int32_t flags = 0;
  // Shared with at least one group (a non-empty group access list); the trees show such folders
  // with their own images.
  bool special = false;
  TRefHolder<TFolder> record;
};

// Links nodes whose id, path, flags and records are filled: parent, first child and next sibling,
// children in the order of the list. Nodes without a number (0), a repeated number, and folders
// whose parent path names no folder stay unlinked.
void LinkFolderTree(std::vector<TFolderNode>& nodes);

// A folder name as one level of a path: not empty and without "/".
bool IsValidFolderName(std::string_view name);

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

  // Every folder of the set under one read operation, linked into the tree, in the order the
  // store keeps them.
  std::vector<TFolderNode> ReadTree();
  // Under one write operation, stores a new folder named `name` below the folder numbered
  // `parent`: the fields of `fields` (a record block, or nil for none; its tags 1 and 3 are
  // replaced) with the path and the next free folder number. The new folder, or nil when the
  // name is invalid, the parent does not exist, a sibling has the name already (in any case),
  // or the store refuses.
  TFolder* CreateFolder(int32_t parent, std::string_view name, const uint8_t* fields = nullptr);
  // Under one write operation, gives the folder a new last level and moves the paths of the
  // folders below it along. False for the root, an invalid or a sibling's name, a missing folder,
  // or when the store refused a change (the changes made before stay).
  bool RenameFolder(int32_t id, std::string_view name);
  // Under one write operation, deletes the folder and every folder below it, deepest first,
  // children in sibling order; with `with_messages`, each folder's messages are removed from its
  // message set before the folder goes (a referral folder's messages belong to its target and
  // are left). False for the root, a missing folder, or at the first step that failed; what was
  // deleted before stays deleted.
  bool DeleteTree(int32_t id, bool with_messages);

 private:
  bool DeleteSubtree(const std::vector<TFolderNode>& nodes, size_t index, bool with_messages);
};

}  // namespace quillon
