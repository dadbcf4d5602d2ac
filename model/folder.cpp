#include "model/folder.h"

#include "drivers/driver_hooks.h"
#include "drivers/internal_names.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "model/acl.h"
#include "model/child_sets.h"
#include "model/message.h"
#include "model/referral.h"

namespace quillon {

namespace {

constexpr std::string_view kInbox = "INBOX";

// Opens a child set of the folder, or of the folder its referral leads to.
template <typename S>
S* OpenFolderChild(TFolder& folder, int32_t type) {
  TRefHolder<TFolder> resolved(static_cast<TFolder*>(folder.AddRef()));
  if (folder.IsReferral()) {
    TFolder* target = nullptr;
    const TReferralResult result = GetFolderByReferral(folder, target);
    if (result != TReferralResult::kResolved) {
      ReportToErrorHook(
          ReferralMessage(TReferralKind::kFolder, static_cast<int>(result), folder.Name()));
      return nullptr;
    }
    resolved.reset(target);
  }
  return OpenChildSet<S>(*resolved, TFolder::kMessagesDriver, TFolder::kMessagesParams, type,
                         &kDefaultDriverGuid);
}

}  // namespace

std::string NormalizeFolderPath(std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  if (first.size() == kInbox.size() && UpperName(first) == kInbox) {
    return std::string(kInbox) + std::string(path.substr(first.size()));
  }
  return std::string(path);
}

uint32_t TFolder::Counter(int index) {
  const std::vector<uint8_t> counters = GetBytes(kCounters);
  if (index < 0 || index >= kCounterCount || counters.size() < 4 * size_t(index + 1)) return 0;
  return LoadLe32(counters.data() + 4 * index);
}

TMessages* TFolder::OpenMessages() {
  return OpenFolderChild<TMessages>(*this, kMessages);
}

TAcls* TFolder::OpenAcls() {
  return OpenFolderChild<TAcls>(*this, kAcls);
}

bool TFolders::DeleteFolder(std::string_view path) {
  const std::string name = NormalizeFolderPath(path);
  const std::string prefix = UpperName(name) + "/";
  TWriteOperation operation(*this);
  bool has_child = false;
  ForEach([&](TFolder& folder) {
    has_child = UpperName(NormalizeFolderPath(folder.Name())).starts_with(prefix);
    return !has_child;
  });
  if (has_child) throw Error("(TFolders.DeleteFolder) Folder has child and cannot be deleted");
  return Delete(name);
}

bool TFolders::EnsureFirstFolder() {
  TWriteOperation operation(*this);
  const std::vector<uint8_t> key = NumberKey(1);
  if (TRefHolder<TCustomRecord> first(FindRecord(key.data())); first) return true;
  const uint8_t counters[16] = {};
  const std::vector<uint8_t> block =
      TBlockBuilder().Int(TFolder::kNumber, 1).Bytes(TFolder::kCounters, counters, 16).Build();
  TRefHolder<TCustomRecord> inserted(InsertRecordBlock(block.data()));
  return static_cast<bool>(inserted);
}

}  // namespace quillon
