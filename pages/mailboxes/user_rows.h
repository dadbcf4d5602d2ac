#pragma once
// A user as a row of a domain's users page: the keys of its container, filling one from a
// stored user, the defaults of a new user, and the record block saved from one.
//
// Passwords: a row never holds the stored password. Key 9 says (integer) whether one is stored,
// and holds (text) a new password only when the administrator typed one, marked by its flag.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editing/containers/sep_data_container.h"
#include "foundation/guid.h"
#include "model/user.h"

namespace quillon::pages {

enum TUserKey : int32_t {
  kUserName = 1,      // S stored form, W display form
  kUserFullName = 2,  // S
  kUserType = 3,      // I 1, 2 or 4; S its name
  kUserCcIn = 4,      // S, W
  kUserAliases = 5,   // S, W
  kUserComment = 6,
  kUserFlags = 7,  // I the flag word as loaded
  kUserInbox = 8,
  kUserPassword = 9,    // I a password is stored; S a new one, B when there is one
  kUserListOwner = 10,  // S, W
  kUserAuth = 11,       // I method number, S its name
  kUserHardwareAuth = 12,
  kUserReferral = 13,  // S, W
  kUserGroupMatesOnly = 14,
  kUserGroups = 15,  // bytes: the group numbers
  kUserExtraText = 16,
  kUserFlag0 = 17,
  kUserFlag1 = 18,
  kUserMailList = 19,           // S, W
  kUserPasswordScrambled = 20,  // B flag bit 5 as loaded
  kUserReferralContents = 49,
  kUserDriver = 52,        // 16 bytes
  kUserBiometric = 53,     // bytes: the enrolled record
  kUserBiometricNew = 54,  // B enrolled in this edit
  kUserHasBiometric = 55,
  kUserCcOut = 56,  // S, W
  kUserSieve = 57,  // S the script, kSieveNotRead until fetched
  kUserSieveCompiled = 58,
  kUserSieveChanged = 59,
  kUserExpires = 61,
  kUserExpiration = 62,  // I seconds since 1970, 00:00 of the day
  kUserHasSendingRights = 63,
  kUserSendingRights = 64,  // I local index + 8 × relay index
};

inline constexpr const char* kSieveNotRead = "$UNASSIGNED$";
// What a password edit shows for a stored password, which is never shown.
inline constexpr const char* kPasswordPlaceholder = "              ";

// The shown name of a user type: "Ordinary", "Mail-list" or "Aliases" by the first type bit.
const char* UserTypeName(int32_t type);
// The four authentication methods the editors offer, by number 0 to 3.
inline constexpr const char* kAuthLabels[] = {"Plain-text", "Digest MD5", "CRAM MD5", "NTLM (MSN)"};

void FillUserRow(TUser& user, TSepDataContainer& row);
void InitNewUser(TSepDataContainer& row, int64_t today);

// The flag word the row stands for.
int32_t UserFlagWord(const TSepDataContainer& row);

// The record block of the row. A new user gets the driver of its folders (key 52, else
// default_driver) or its referral; an existing one keeps where its folders are, and its password
// unless a new one was typed.
std::vector<uint8_t> UserBlock(const TSepDataContainer& row, const TGuid& default_driver,
                               bool for_update);

// The day's midnight (UTC) of a time as seconds since 1970; before 1970 gives 0.
int32_t DayStart(int64_t seconds);

}  // namespace quillon::pages
