#pragma once
// One table per record class: the readable field names of the console and how each reads and
// writes the record's tags. Values are UTF-8 texts on the console's side.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/acl.h"
#include "model/domain.h"
#include "model/etrn_atrn.h"
#include "model/folder.h"
#include "model/global_admin.h"
#include "model/group.h"
#include "model/message.h"
#include "model/msg_audit.h"
#include "model/pattern.h"
#include "model/remote_pop.h"
#include "model/rule.h"
#include "model/schedule.h"
#include "model/user.h"
#include "tools/tellwinctl/output.h"

namespace quillon::tellwinctl {

enum class TFieldAccess {
  kReadWrite,
  // Given when the record is added; fixed afterwards (numbers, the driver of own contents).
  kAddOnly,
  kReadOnly,
};

template <typename R>
struct TField {
  std::string name;
  std::string help;
  TFieldAccess access = TFieldAccess::kReadWrite;
  // A column of the listing.
  bool in_list = false;
  // Shown as "********" unless the administrator asks for it by name.
  bool secret = false;
  std::function<TCell(R&)> get;
  // Raises TUsageError for a value that does not fit; nil for read-only fields.
  std::function<void(R&, std::string_view)> set;
};

template <typename R>
using TFieldTable = std::vector<TField<R>>;

const TFieldTable<TDomain>& DomainFields();
const TFieldTable<TUser>& UserFields();
const TFieldTable<TGroup>& GroupFields();
const TFieldTable<TRule>& IpHostRuleFields();
const TFieldTable<TRule>& AddressRuleFields();
const TFieldTable<TPattern>& PatternFields();
const TFieldTable<TSchedule>& ScheduleFields();
const TFieldTable<TEtrnAtrn>& EtrnAtrnFields();
const TFieldTable<TRemotePop>& RemotePopFields();
const TFieldTable<TGlobalAdmin>& GlobalAdminFields();
const TFieldTable<TFolder>& FolderFields();
const TFieldTable<TMessage>& MessageFields();
const TFieldTable<TAcl>& AclFields();
const TFieldTable<TMsgAudit>& AuditFields();

// The rights letters of groups and of domain group access, and of folder access.
inline constexpr std::string_view kGroupRightsLetters = "AuamEOS";
inline constexpr std::string_view kFolderRightsLetters = "lrswipcda";

// The short names of the domain types 0 to 3.
const std::vector<std::string>& DomainTypeNames();

}  // namespace quillon::tellwinctl
