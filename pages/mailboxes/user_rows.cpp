/*
 * Converts between a stored TUser and the key/value row that the users page shows and edits, and
 * from that row back into the record block that is saved. FillUserRow copies a loaded user into a
 * row and marks it stored, InitNewUser gives an unstored row the values of a new user, and
 * UserBlock reads a row into a block through TBlockBuilder, with UserFlagWord rebuilding the flag
 * word from the row's booleans. The kFlagKeys table is used by filling, defaulting and rebuilding
 * alike, so each flag key maps to the same bit in all three directions. Several keys hold a stored
 * string and a wide display form, and these are set together.
 */
#include "pages/mailboxes/user_rows.h"

#include "editing/containers/name_coding.h"
#include "foundation/password_encoding.h"
#include "model/custom_record.h"
#include "pages/mailboxes/quotas.h"

namespace quillon::pages {
namespace {

// Pairs a row key with the bit of the user's flag word that the key's boolean mirrors.
struct TFlagKey {
  int32_t key;
  int bit;
};

// Flag bits carried by keys; bit 5 (password scrambled) and bit 8 (sending rights) are handled
// on their own.
constexpr TFlagKey kFlagKeys[] = {
    {kUserFlag0, 0},
    {kUserFlag1, 1},
    {kUserHardwareAuth, TUser::kHardwareAuth},
    {kUserReferralContents, TUser::kReferral},
    {kUserGroupMatesOnly, TUser::kGroupMatesOnly},
    {kUserExpires, TUser::kExpirationEnabled},
};

// Sets both forms of a key from the stored text: the string as given and the wide form made by
// to_wide, so readers of either form see the same value.
void SetBoth(TSepDataContainer& row, int32_t key, const std::string& ascii,
             std::u16string (*to_wide)(std::string_view)) {
  row.SetStr(key, ascii);
  row.SetWide(key, to_wide(ascii));
}

}  // namespace

// Bits are tested in order, so a type with both the ordinary and the mail-list bit reads as
// Ordinary, and a type with neither bit, 0 included, reads as Aliases.
const char* UserTypeName(int32_t type) {
  if (type & TUser::kOrdinary) return "Ordinary";
  if (type & TUser::kMailListType) return "Mail-list";
  return "Aliases";
}

void FillUserRow(TUser& user, TSepDataContainer& row) {
  const std::string name = user.Name();
  SetBoth(row, kUserName, name, HostToUnicode);
  row.SetStr(kUserFullName, user.FullName());
  const int32_t type = user.Type();
  // Reduces the type to one value with the same precedence as UserTypeName, e.g. a type with
  // kOrdinary and kMailListType both set becomes kOrdinary, so the integer and the name of
  // kUserType agree.
  const int32_t shown_type = (type & TUser::kOrdinary)       ? TUser::kOrdinary
                             : (type & TUser::kMailListType) ? TUser::kMailListType
                                                             : TUser::kAliasesType;
  row.SetInt(kUserType, shown_type);
  row.SetStr(kUserType, UserTypeName(shown_type));
  SetBoth(row, kUserCcIn, user.CcIn(), AddressListToUnicode);
  SetBoth(row, kUserCcOut, user.CcOut(), AddressListToUnicode);
  SetBoth(row, kUserAliases, user.Aliases(), AddressListToUnicode);
  SetBoth(row, kUserMailList, user.MailList(), AddressListToUnicode);
  SetBoth(row, kUserListOwner, user.MailListOwner(), AddressToUnicode);
  row.SetStr(kUserComment, user.Comment());
  const int32_t flags = user.Flags();
  row.SetInt(kUserFlags, flags);
  row.SetStr(kUserInbox, user.Inbox());
  // The row never gets the stored password itself: the integer form of kUserPassword is 1 when the
  // stored field has a nonzero counted length, else 0, and the text form is left unset.
  row.SetInt(kUserPassword, CountedLength(user.GetField(TUser::kPassword)) > 0 ? 1 : 0);
  const int32_t auth = user.AuthMethod();
  row.SetInt(kUserAuth, auth);
  row.SetStr(kUserAuth, AuthMethodName(auth));
  // Each flag key gets bit f.bit of the loaded word, e.g. flags 3 sets kUserFlag0 and kUserFlag1
  // true and the others false.
  for (const TFlagKey& f : kFlagKeys) row.SetBool(f.key, (flags >> f.bit & 1) != 0);
  row.SetBool(kUserPasswordScrambled, user.Flag(TUser::kPasswordScrambled));
  // A user that is not a referral gets an empty referral in both forms, so no target from an
  // earlier fill remains.
  SetBoth(row, kUserReferral, user.IsReferral() ? user.ReferralTarget() : std::string(),
          AddressToUnicode);
  std::vector<int32_t> groups;
  for (int i = 0; i < user.GroupList().Count(); ++i) groups.push_back(user.GroupList().Value(i));
  row.SetBinary(kUserGroups, NumberListBytes(groups));
  row.SetStr(kUserExtraText, user.ExtraText());
  // kUserDriver is set only when the user reports a folders driver; otherwise the key is left as
  // it was.
  if (const std::optional<TGuid> guid = user.FoldersDriverGuid()) row.SetGuid(kUserDriver, *guid);
  row.SetBool(kUserHasBiometric, user.HasLargeField());
  // The large fields are not read here: the biometric record stays unloaded and the sieve holds
  // kSieveNotRead until fetched, and both change flags start cleared so nothing is rewritten
  // unless it is edited.
  row.SetBool(kUserBiometricNew, false);
  row.SetStr(kUserSieve, kSieveNotRead);
  row.SetBool(kUserSieveChanged, false);
  row.SetInt(kUserExpiration, user.Expiration());
  row.SetBool(kUserHasSendingRights, user.Flag(TUser::kSendingRightsSet));
  row.SetInt(kUserSendingRights, user.SendingRights());
  QuotaToItem(user.Quota(), row);
  // kLoadedKeyKey keeps the name as loaded, so the page can update, delete or find the record by
  // it after the name is edited.
  row.SetStr(kLoadedKeyKey, name);
  row.SetStored(true);
}

void InitNewUser(TSepDataContainer& row, int64_t today) {
  for (int32_t key : {kUserName, kUserCcIn, kUserCcOut, kUserAliases, kUserMailList, kUserListOwner,
                      kUserReferral}) {
    // Every text key is given a value; keys with a display form get both forms cleared.
    row.SetStr(key, "");
    row.SetWide(key, u"");
  }
  for (int32_t key : {kUserFullName, kUserComment, kUserExtraText, kUserPassword})
    row.SetStr(key, "");
  // A new row has no stored password; UserFlagWord still sets the scrambled bit because the row is
  // not stored.
  row.SetInt(kUserPassword, 0);
  row.SetStr(kUserInbox, "INBOX");
  row.SetInt(kUserType, TUser::kOrdinary);
  row.SetStr(kUserType, UserTypeName(TUser::kOrdinary));
  row.SetInt(kUserAuth, 0);
  row.SetStr(kUserAuth, AuthMethodName(0));
  for (const TFlagKey& f : kFlagKeys) row.SetBool(f.key, false);
  row.SetBinary(kUserGroups, std::vector<uint8_t>{});
  row.SetBinary(kUserBiometric, std::vector<uint8_t>{});
  row.SetBool(kUserBiometricNew, false);
  row.SetBool(kUserHasBiometric, false);
  row.SetBool(kUserSieveChanged, false);
  row.SetStr(kUserSieve, "");
  // The default expiration is the start of today's UTC day, e.g. today = 90000 gives 86400.
  row.SetInt(kUserExpiration, DayStart(today));
  row.SetBool(kUserHasSendingRights, false);
  row.SetInt(kUserSendingRights, TUser::kDefaultSendingRights);
  QuotaToItem(TQuota{}, row);
  // An unstored row makes UserBlock write a password and a folders driver or referral, and makes
  // the page insert rather than update.
  row.SetStored(false);
}

int32_t UserFlagWord(const TSepDataContainer& row) {
  uint32_t flags = 0;
  // Only keyed bits, the scrambled bit and the sending-rights bit can be set; every other bit of
  // the word comes out 0.
  for (const TFlagKey& f : kFlagKeys)
    if (row.GetBool(f.key)) flags |= 1u << f.bit;
  // The stored password is read unscrambled only when this bit says it is scrambled, so it
  // stays as loaded unless a new password is written (always scrambled).
  if (row.GetBool(kUserPasswordScrambled) || row.GetBool(kUserPassword) || !row.Stored())
    flags |= 1u << TUser::kPasswordScrambled;
  // The sending-rights bit follows the checkable box; the rights value itself travels in its own
  // field.
  if (row.GetBool(kUserHasSendingRights)) flags |= 1u << TUser::kSendingRightsSet;
  // Built unsigned so each 1u << bit is well defined, then converted to the signed field type.
  return static_cast<int32_t>(flags);
}

std::vector<uint8_t> UserBlock(const TSepDataContainer& row, const TGuid& default_driver,
                               bool for_update) {
  // The group and quota bytes are kept in locals for the whole build, since Bytes is given only
  // their pointers and sizes.
  const std::vector<uint8_t> groups = row.GetBinary(kUserGroups);
  const std::vector<uint8_t> quota = QuotaBytes(QuotaOfItem(row));
  TBlockBuilder block;
  block.Str(TUser::kName, row.GetStr(kUserName))
      .Str(TUser::kFullName, row.GetStr(kUserFullName))
      .Str(TUser::kAliases, row.GetStr(kUserAliases))
      .Str(TUser::kCcIn, row.GetStr(kUserCcIn))
      .Str(TUser::kCcOut, row.GetStr(kUserCcOut))
      .Str(TUser::kComment, row.GetStr(kUserComment))
      .Str(TUser::kInbox, row.GetStr(kUserInbox))
      .Str(TUser::kExtraText, row.GetStr(kUserExtraText))
      .Str(TUser::kMailList, row.GetStr(kUserMailList))
      .Str(TUser::kMailListOwner, row.GetStr(kUserListOwner))
      .Int(TUser::kFlags, UserFlagWord(row))
      .Int(TUser::kUserType, row.GetInt(kUserType))
      .Int(TUser::kAuthMethod, row.GetInt(kUserAuth))
      .Int(TUser::kExpiration, row.GetInt(kUserExpiration))
      .Int(TUser::kSendingRights, row.GetInt(kUserSendingRights))
      .Bytes(TUser::kGroups, groups.data(), static_cast<uint32_t>(groups.size()))
      .Bytes(TUser::kQuota, quota.data(), static_cast<uint32_t>(quota.size()));
  // A new user always gets the password field, the empty text encrypted if none was typed; an
  // update includes it only when a new password was typed.
  if (row.GetBool(kUserPassword) || !for_update)
    block.Str(TUser::kPassword, EncryptPassword(row.GetStr(kUserPassword)));
  // A referral writes its target as the folders parameters for new and existing users; otherwise
  // only a new user gets a driver GUID, from kUserDriver or else default_driver.
  if (row.GetBool(kUserReferralContents)) {
    block.Str(TUser::kFoldersParams, row.GetStr(kUserReferral));
  } else if (!for_update) {
    TGuid guid;
    if (!row.ReadGuid(kUserDriver, guid)) guid = default_driver;
    block.Bytes(TUser::kFoldersDriver, &guid, sizeof guid);
  }
  return block.Build();
}

int32_t DayStart(int64_t seconds) {
  // Truncates to a multiple of 86400 seconds, e.g. 100000 gives 86400; zero and negative times
  // give 0, and a day past INT32_MAX is clamped to INT32_MAX.
  if (seconds <= 0) return 0;
  const int64_t day = seconds - seconds % 86400;
  return day > INT32_MAX ? INT32_MAX : static_cast<int32_t>(day);
}

}  // namespace quillon::pages
