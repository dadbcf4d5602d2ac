/*
 * Implements the TUser fields that need work beyond a plain tag read, and the insert rule of
 * TUsers. TUser keeps a sorted list of group numbers that Init rebuilds from tag 4, scrambles the
 * password under flag bit 5 and writes both Sieve fields under one write operation. It opens the
 * folders of itself or of the user its referral leads to. TUsers::InsertRecordBlock copies the
 * inbox name into tag 15 and inserts the block. For a non-referral user with no folders key, it
 * then asks the folders' driver for a key and stores it through Update.
 */
#include "model/user.h"

#include "drivers/driver_hooks.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "foundation/password_encoding.h"
#include "foundation/tld_container.h"
#include "model/folder.h"

#include "child_sets.h"
#include "referral.h"

namespace quillon {

const char* AuthMethodName(int32_t index) {
  static const char* const kNames[] = {
      "Plain-text", "Digest MD5",      "CRAM-MD5",         "NTLM (MSN)",
      "X-BIO",      "MUTUAL-CRAM-MD5", "RPA (compuserve)", "MUTUAL-CRAM-GOST",
  };
  // Only indexes 0 to 7 name a method; every other value, negatives included, gives "<unknown>".
  if (index < 0 || index >= static_cast<int32_t>(std::size(kNames))) return "<unknown>";
  return kNames[index];
}

void TUser::Init() {
  // Clearing first keeps a second Init, such as the one after SetGroupList, from adding the
  // numbers twice.
  if (groups_.Count() > 0) groups_.Clear();
  // Read in place: every user of a walk passes here.
  const uint8_t* field = GetField(kGroups);
  const uint32_t length = CountedLength(field);
  // Only whole 4-byte numbers are read: a 13-byte field gives offsets 0, 4 and 8, and the last
  // byte is ignored.
  for (uint32_t at = 0; at + 4 <= length; at += 4) {
    // The value bytes start 4 bytes after the field pointer, past its counted length.
    groups_.AddValue(static_cast<int32_t>(LoadLe32(field + 4 + at)));
  }
}

std::string TUser::Password() {
  std::string stored = GetStr(kPassword);
  // Without bit 5 the stored text is returned as it is.
  return Flag(kPasswordScrambled) ? DecryptPassword(stored) : stored;
}

void TUser::SetPassword(std::string_view clear) {
  SetStr(kPassword, EncryptPassword(clear));
  SetFlag(kPasswordScrambled, true);
}

void TUser::SetGroupList(const std::vector<int32_t>& groups) {
  SetBytes(kGroups, NumberListBytes(groups));
  // Init reloads the sorted list from the bytes just stored.
  Init();
}

std::string TUser::TypeName() {
  const int32_t type = Type();
  // The bit checks run in this order, so type 7 names Ordinary.
  if (type & kOrdinary) return "Ordinary";
  if (type & kMailListType) return "MailList";
  if (type & kAliasesType) return "Aliases";
  return {};
}

int32_t TUser::SendingRights() {
  // The field is checked for presence so that a stored 0 reads as 0 and only an absent tag gives
  // the default 27.
  return GetField(kSendingRights) ? GetInt(kSendingRights) : kDefaultSendingRights;
}

bool TUser::WriteSieve(std::string_view source, std::string_view compiled) {
  // With one write operation around both writes, only one outermost write level reaches the
  // driver.
  TWriteOperation operation(*Owner());
  // Both results are kept in variables, so the compiled form is written even when the source write
  // fails.
  const bool source_written = WriteLargeField(kSieveSource, source);
  const bool compiled_written = WriteLargeField(kSieveCompiled, compiled);
  return source_written && compiled_written;
}

std::array<std::string, 10> TUser::ExportFields() {
  return {Name(),     Password(), FullName(),      TypeName(),
          MailList(), Aliases(),  MailListOwner(), IsReferral() ? ReferralTarget() : std::string(),
          CcIn(),     CcOut()};
}

TCustomRecord* TUsers::InsertRecordBlock(const uint8_t* block) {
  // A null block is passed on unchanged.
  if (block == nullptr) return TRecordSet::InsertRecordBlock(block);
  // The copy spans the block's 4-byte length prefix plus the length it gives.
  TltldContainer stored(block, size_t{4} + LoadLe32(block));
  if (const uint8_t* inbox = stored.GetField(TUser::kInbox))
    stored.SetField(TUser::kInitialInbox, LoadLe32(inbox), inbox + 4);
  // One write level covers the insert, the key request and the update.
  TWriteOperation operation(*this);
  TRefHolder<TUser> inserted(static_cast<TUser*>(TRecordSet::InsertRecordBlock(stored.Data())));
  // Referral users and users that already have a key in tag 8 are returned as inserted.
  if (!inserted || inserted->IsReferral() ||
      CountedLength(inserted->GetField(TUser::kFoldersParams)) > 0)
    return inserted.release();
  // Without a key of its own the user's folders would be found by the user's name, and a
  // rename would leave them behind: the folders' driver hands out a key, as for stored users.
  const std::optional<TGuid> guid = inserted->FoldersDriverGuid();
  // The driver named in tag 7 is used when a driver list exists, otherwise the set's own driver; a
  // null result ends the work here.
  TDrvHolder* folders_driver = guid && Drivers() ? Drivers()->Find(*guid) : Driver();
  if (folders_driver == nullptr) return inserted.release();
  const std::string name = inserted->Name();
  std::string key;
  {
    // The chain exists only for the key request and is gone before Update runs.
    const TRecordChain chain(*inserted);
    const uint8_t* counted = folders_driver->GetNewKey(kFolders, chain.Get());
    if (counted != nullptr) key = CountedToStr(counted);
  }
  // Without a key from the driver the user stays as inserted.
  if (key.empty()) return inserted.release();
  const std::vector<uint8_t> update = TBlockBuilder().Str(TUser::kFoldersParams, key).Build();
  // The key is stored by name; if that fails, the caller still gets the inserted record.
  if (!Update(update.data(), name)) return inserted.release();
  // A fresh Find returns the record with the key; the holder frees its own reference when it goes
  // out of scope.
  TUser* updated = Find(name);
  return updated != nullptr ? updated : inserted.release();
}

TFolders* TUser::OpenFolders() {
  // resolved holds a reference to this user, so the return path is the same whether or not a
  // referral replaces it.
  TRefHolder<TUser> resolved(static_cast<TUser*>(AddRef()));
  if (IsReferral()) {
    TUser* target = nullptr;
    const TReferralResult result = GetUserByReferral(*this, target);
    if (result != TReferralResult::kResolved) {
      // Every outcome other than kResolved is reported through the error hook, and no folders are
      // opened.
      ReportToErrorHook(ReferralMessage(TReferralKind::kUser, static_cast<int>(result), Name()));
      return nullptr;
    }
    resolved.reset(target);
  }
  // The child set is opened from the resolved user's tag 7 driver and tag 8 key.
  TFolders* folders = OpenChildSet<TFolders>(*resolved, kFoldersDriver, kFoldersParams, kFolders);
  // Folder 1 is created when missing, so every opened set has at least one folder.
  if (folders != nullptr) folders->EnsureFirstFolder();
  return folders;
}

}  // namespace quillon
