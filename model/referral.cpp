/*
 * Resolves referral chains for domains, users and folders, and turns a failed result into report
 * text. Each resolver builds a lookup from target text to a record: a domain name, a user@domain
 * address, or user@domain/folder. It passes that lookup, the start's own name and its referral
 * target to FollowChain. FollowChain keeps looking up until a record is no referral, a lookup
 * fails or a name repeats. User and folder lookups share FindUserByAddress, which reaches the
 * domains set through the parent chain of the start record.
 */
#include "referral.h"

#include <functional>
#include <set>

#include "drivers/builtin_names.h"
#include "model/custom_set.h"
#include "model/domain.h"
#include "model/folder.h"
#include "model/user.h"

namespace quillon {

namespace {

// Walks a chain from the start's target. `lookup` finds the record a target names (or reports a
// syntax error); `is_referral` and `target_of` read a found record.
template <typename R>
TReferralResult FollowChain(std::string_view start_name, std::string start_target,
                            const std::function<TReferralResult(std::string_view, R*&)>& lookup,
                            R*& target) {
  // Names are compared in their UpperName form. The start's own name is seeded here, so a chain
  // that comes back to it stops as kLoop; the self.test → SELF.test test expects this.
  std::set<std::string> visited{UpperName(start_name)};
  std::string text = std::move(start_target);
  for (;;) {
    R* found = nullptr;
    TReferralResult result = lookup(text, found);
    if (result != TReferralResult::kResolved) return result;
    if (found == nullptr) return TReferralResult::kUnresolvable;
    // The holder owns each record found for one pass. A referral record is let go when the pass
    // ends, and only the final record leaves through release() into target.
    TRefHolder<R> holder(found);
    if (!found->IsReferral()) {
      target = holder.release();
      return TReferralResult::kResolved;
    }
    text = found->ReferralTarget();
    // Trace a.test → b.test → a.test: visited starts with a.test's name, b.test is found and
    // refers to a.test, the insert fails, and kLoop comes back after one lookup.
    if (!visited.insert(UpperName(text)).second) return TReferralResult::kLoop;
  }
}

TDomains* DomainsOf(TDomain* domain) {
  return domain ? dynamic_cast<TDomains*>(domain->Owner()) : nullptr;
}

TDomain* DomainOf(TUser& user) {
  return dynamic_cast<TDomain*>(user.Parent());
}

// The user an address names, looking for its domain in `domains`; an empty domain part searches
// every domain that is no referral, in order.
TReferralResult FindUserByAddress(TDomains* domains, std::string_view address, TUser*& found) {
  const size_t at = address.find('@');
  // No '@' is a syntax error even when domains is null. Only the first '@' splits the address, so
  // 'bob' fails here.
  if (at == std::string_view::npos) return TReferralResult::kSyntaxError;
  if (domains == nullptr) return TReferralResult::kUnresolvable;
  const std::string_view user_name = address.substr(0, at);
  const std::string_view domain_name = address.substr(at + 1);

  auto find_in = [&](TDomain& domain) -> TUser* {
    TRefHolder<TUsers> users(domain.OpenUsers());
    return users ? users->Find(user_name) : nullptr;
  };
  if (!domain_name.empty()) {
    TRefHolder<TDomain> domain(domains->Find(domain_name));
    // found is written only on a hit, so callers must pass it in as nullptr. A domain that is
    // missing leaves found untouched.
    if (domain) found = find_in(*domain);
  } else {
    TReadOperation operation(*domains);
    TDomain* domain = domains->Next(nullptr, false);
    while (domain != nullptr) {
      if (!domain->IsReferral()) found = find_in(*domain);
      if (found != nullptr) {
        // The break skips the Next(domain, true) that would otherwise handle the current domain,
        // so it is released here.
        Release(domain);
        break;
      }
      domain = domains->Next(domain, true);
    }
  }
  return found ? TReferralResult::kResolved : TReferralResult::kUnresolvable;
}

std::string UserAddress(TUser& user) {
  TDomain* domain = DomainOf(user);
  // A user with no domain parent gives 'name@', which FindUserByAddress treats as a search of
  // every domain that is no referral.
  return user.Name() + "@" + (domain ? domain->Name() : std::string());
}

}  // namespace

TReferralResult GetDomainByReferral(TDomain& domain, TDomain*& target) {
  TDomains* domains = DomainsOf(&domain);
  std::function<TReferralResult(std::string_view, TDomain*&)> lookup = [&](std::string_view name,
                                                                           TDomain*& found) {
    found = domains ? domains->Find(name) : nullptr;
    return found ? TReferralResult::kResolved : TReferralResult::kUnresolvable;
  };
  return FollowChain<TDomain>(domain.Name(), domain.ReferralTarget(), lookup, target);
}

TReferralResult GetUserByReferral(TUser& user, TUser*& target) {
  TDomains* domains = DomainsOf(DomainOf(user));
  std::function<TReferralResult(std::string_view, TUser*&)> lookup = [&](std::string_view address,
                                                                         TUser*& found) {
    return FindUserByAddress(domains, address, found);
  };
  return FollowChain<TUser>(UserAddress(user), user.ReferralTarget(), lookup, target);
}

TReferralResult GetFolderByReferral(TFolder& folder, TFolder*& target) {
  TUser* owner_user = dynamic_cast<TUser*>(folder.Parent());
  TDomains* domains = owner_user ? DomainsOf(DomainOf(*owner_user)) : nullptr;
  std::function<TReferralResult(std::string_view, TFolder*&)> lookup = [&](std::string_view text,
                                                                           TFolder*& found) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos ||
        text.substr(0, slash).find('@') == std::string_view::npos) {
      return TReferralResult::kSyntaxError;
    }
    TUser* user = nullptr;
    TReferralResult result = FindUserByAddress(domains, text.substr(0, slash), user);
    if (result != TReferralResult::kResolved) return result;
    TRefHolder<TUser> user_holder(user);
    TRefHolder<TFolders> folders(user->OpenFolders());
    found = folders ? folders->FindFolder(text.substr(slash + 1)) : nullptr;
    return found ? TReferralResult::kResolved : TReferralResult::kUnresolvable;
  };
  // A folder whose parent is no user starts from '/name' with null domains, so any well-formed
  // target ends as kUnresolvable.
  const std::string start =
      (owner_user ? UserAddress(*owner_user) : std::string()) + "/" + folder.Name();
  return FollowChain<TFolder>(start, folder.ReferralTarget(), lookup, target);
}

std::string ReferralMessage(TReferralKind kind, int result, std::string_view name) {
  // Rows: domain, user, folder; columns: unresolvable, loop, syntax error, anything else.
  static const char* const kPrefixes[3][4] = {
      {"Referral unresolvable for domain '", "Referral loop for domain '",
       "Referral syntax error for domain '",
       "Unknown result from 'GetDomainByReferral' for domain '"},
      {"Referral unresolvable  for user '", "Referral loop for user '",
       "Referral syntax error for user '", "Unknown result from 'GetUserByReferral' for user '"},
      {"Referral unresolvable  for folder '", "Referral loop for folder '",
       "Referral syntax error for folder '",
       "Unknown result from 'GetFolderByReferral' for folder '"},
  };
  // Codes 1, 2 and 3 pick unresolvable, loop and syntax error, and any other code, such as 0, -1
  // or 7, picks the unknown column. kind indexes the row directly, so it must be 0 to 2.
  const int column = result >= 1 && result <= 3 ? result - 1 : 3;
  return kPrefixes[static_cast<int>(kind)][column] + std::string(name) + "'";
}

}  // namespace quillon
