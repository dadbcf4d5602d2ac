#pragma once
// Users of a domain (data-set type 3, key: the name, tag 1). A user is an ordinary account, a
// mail list or a set of aliases, or a referral to a user of another domain.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sorted_list.h"
#include "model/custom_record.h"
#include "model/field_codecs.h"
#include "model/record_set.h"

namespace quillon {

class TFolders;

// The header line of the user export table.
inline constexpr char kUserExportHeader[] =
    "Name;Password;FullName;UserType;MailList;Aliases;MListOwner;Referral;CC_In;CC_Out";

// The name of an authentication method index (user tag 17, job tags): "<unknown>" outside 0 to 7.
const char* AuthMethodName(int32_t index);

class TUser : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kName = 1,
    kComment = 2,
    kPassword = 3,
    kGroups = 4,
    kInbox = 5,
    kFullName = 6,
    kFoldersDriver = 7,
    kFoldersParams = 8,  // for a referral user: the target address, user@domain
    kUserType = 9,
    kMailList = 10,
    kFlags = 11,
    kAliases = 12,
    kMailListOwner = 13,
    kInitialInbox = 15,
    kExtraText = 16,
    kAuthMethod = 17,
    kCcIn = 18,
    kLargeField = 19,
    kSieveSource = 21,    // the script as the administrator wrote it
    kSieveCompiled = 22,  // its byte code, which the server runs
    kCcOut = 23,
    kQuota = 24,
    kExpiration = 25,
    kSendingRights = 26,
  };
  enum FlagBit : int {
    kHardwareAuth = 2,
    kReferral = 3,
    kGroupMatesOnly = 4,
    kPasswordScrambled = 5,
    kExpirationEnabled = 7,
    kSendingRightsSet = 8,
  };
  enum UserType : int32_t { kOrdinary = 1, kMailListType = 2, kAliasesType = 4 };
  // The mail sending rights when tag 26 is absent.
  static constexpr int32_t kDefaultSendingRights = 27;

  // Loads the group membership list.
  void Init() override;

  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view name) { SetStr(kName, name); }
  std::string Comment() { return GetStr(kComment); }
  void SetComment(std::string_view text) { SetStr(kComment, text); }
  // The clear password: unscrambled when flag bit 5 says it is stored scrambled.
  std::string Password();
  // Stores the password scrambled and sets flag bit 5.
  void SetPassword(std::string_view clear);

  // The group numbers loaded at creation, sorted; SetGroupList stores a new list.
  const TSortedList& GroupList() const { return groups_; }
  void SetGroupList(const std::vector<int32_t>& groups);

  std::string Inbox() { return GetStr(kInbox); }
  void SetInbox(std::string_view name) { SetStr(kInbox, name); }
  std::string FullName() { return GetStr(kFullName); }
  void SetFullName(std::string_view text) { SetStr(kFullName, text); }
  std::optional<TGuid> FoldersDriverGuid() { return FindGuid(kFoldersDriver); }
  void SetFoldersDriverGuid(const TGuid& guid) { SetGuid(kFoldersDriver, guid); }
  std::string ReferralTarget() { return GetStr(kFoldersParams); }
  void SetReferralTarget(std::string_view address) { SetStr(kFoldersParams, address); }
  int32_t Type() { return GetInt(kUserType); }
  void SetType(int32_t type) { SetInt(kUserType, type); }
  // "Ordinary", "MailList" or "Aliases" by the first type bit that is set, else empty.
  std::string TypeName();
  std::string MailList() { return GetStr(kMailList); }
  void SetMailList(std::string_view text) { SetStr(kMailList, text); }
  int32_t Flags() { return GetInt(kFlags); }
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  bool Flag(FlagBit bit) { return GetBit(kFlags, bit); }
  void SetFlag(FlagBit bit, bool on) { SetBit(kFlags, bit, on); }
  bool IsReferral() { return Flag(kReferral); }
  std::string Aliases() { return GetStr(kAliases); }
  void SetAliases(std::string_view text) { SetStr(kAliases, text); }
  std::string MailListOwner() { return GetStr(kMailListOwner); }
  void SetMailListOwner(std::string_view text) { SetStr(kMailListOwner, text); }
  std::string InitialInbox() { return GetStr(kInitialInbox); }
  void SetInitialInbox(std::string_view name) { SetStr(kInitialInbox, name); }
  std::string ExtraText() { return GetStr(kExtraText); }
  void SetExtraText(std::string_view text) { SetStr(kExtraText, text); }
  int32_t AuthMethod() { return GetInt(kAuthMethod); }
  void SetAuthMethod(int32_t index) { SetInt(kAuthMethod, index); }
  std::string CcIn() { return GetStr(kCcIn); }
  void SetCcIn(std::string_view text) { SetStr(kCcIn, text); }
  std::string CcOut() { return GetStr(kCcOut); }
  void SetCcOut(std::string_view text) { SetStr(kCcOut, text); }
  TQuota Quota() { return ReadQuota(GetBytes(kQuota)); }
  void SetQuota(const TQuota& quota) { SetBytes(kQuota, QuotaBytes(quota)); }
  // Seconds since 1970-01-01 UTC.
  int32_t Expiration() { return GetInt(kExpiration); }
  void SetExpiration(int32_t time) { SetInt(kExpiration, time); }
  // Bits 0 to 2 the local weight index, bits 3 to 5 the relay weight index; 27 when absent.
  int32_t SendingRights();
  void SetSendingRights(int32_t rights) { SetInt(kSendingRights, rights); }

  // The large fields of the stored user.
  bool HasLargeField() { return LargeFieldLength(kLargeField) > 0; }
  bool WriteLargeField19(std::string_view text) { return WriteLargeField(kLargeField, text); }
  // The Sieve script's source text (tag 21) and its compiled form (tag 22, two header bytes
  // followed by the compiler's byte code). The two always change together.
  std::string SieveSource() { return ReadLargeField(kSieveSource); }
  std::string SieveCompiled() { return ReadLargeField(kSieveCompiled); }
  // Writes the source into tag 21 and the compiled form into tag 22 under one write operation;
  // true when both were taken whole.
  bool WriteSieve(std::string_view source, std::string_view compiled);

  // The ten fields of the export table in the header's order: name, password (clear), full
  // name, type name, mail list, aliases, mail list owner, referral (only for a referral user),
  // CC_In, CC_Out.
  std::array<std::string, 10> ExportFields();

  // The folders of the user, or of the user a referral leads to; folder number 1 is created
  // when missing. Nil when the referral does not resolve (reported through the error hook), when
  // tag 7 names no loaded driver, or when the driver refuses.
  TFolders* OpenFolders();

 private:
  TSortedList groups_;
};

class TUsers : public TRecordSet<TUser> {
 public:
  TUsers(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kUsers, parent) {}

  // Stores a new user. Tag 15 receives the inbox name (tag 5) the block gives, whoever built the
  // block. A user with folders of its own and no key for them (tag 8) gets one from the folders'
  // driver, so that the folders stay the user's under a new name.
  TCustomRecord* InsertRecordBlock(const uint8_t* block) override;
};

}  // namespace quillon
