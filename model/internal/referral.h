#pragma once
// Following referrals: a referral domain names another domain (tag 6), a referral user another
// user (user@domain, tag 8), a referral folder another folder (user@domain/path, tag 7). A chain
// of referrals is followed until a record that is no referral; a chain that comes back to a name
// already met is a loop.

#include <string>
#include <string_view>

namespace quillon {

class TDomain;
class TUser;
class TFolder;

enum class TReferralResult : int {
  kResolved = 0,
  kUnresolvable = 1,
  kLoop = 2,
  kSyntaxError = 3,
};

enum class TReferralKind { kDomain, kUser, kFolder };

// On kResolved, target receives a new reference to the record the chain ends at.
TReferralResult GetDomainByReferral(TDomain& domain, TDomain*& target);
TReferralResult GetUserByReferral(TUser& user, TUser*& target);
TReferralResult GetFolderByReferral(TFolder& folder, TFolder*& target);

// The message for a result other than kResolved, ending with the record's name and "'".
std::string ReferralMessage(TReferralKind kind, int result, std::string_view name);

}  // namespace quillon
