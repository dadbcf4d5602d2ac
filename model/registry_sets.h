#pragma once
// The openers of the top-level data sets: each opens the data set of its type on the driver the
// registry assigns to that type (with the empty parameter block and no parent) and wraps it in
// the set class; nil when no driver is assigned or the driver refuses.

#include "drivers/driver_registry.h"
#include "model/domain.h"
#include "model/etrn_atrn.h"
#include "model/global_admin.h"
#include "model/group.h"
#include "model/msg_audit.h"
#include "model/options.h"
#include "model/pattern.h"
#include "model/remote_pop.h"
#include "model/rule.h"
#include "model/schedule.h"

namespace quillon {

// The set of class S over a new handle of the data set of the type.
template <typename S>
S* OpenTopLevelSet(TDrivers& drivers, int32_t type) {
  TDrvHolder* driver = drivers.DriverFor(type);
  if (driver == nullptr) return nullptr;
  static const uint8_t kEmptyBlock[4] = {0, 0, 0, 0};
  const TParentChain no_parents{0, nullptr};
  const QHandle handle = driver->GetDataSetHandle(type, kEmptyBlock, &no_parents);
  if (handle == 0) return nullptr;
  return MakeSet<S>(&drivers, driver, handle);
}

inline TDomains* OpenDomains(TDrivers& d) {
  return OpenTopLevelSet<TDomains>(d, kDomains);
}
inline TGroups* OpenGroups(TDrivers& d) {
  return OpenTopLevelSet<TGroups>(d, kGroups);
}
inline TIP_Host_RS* OpenIpHostRules(TDrivers& d) {
  return OpenTopLevelSet<TIP_Host_RS>(d, kIpHostRules);
}
inline TAddress_RS* OpenAddressRules(TDrivers& d) {
  return OpenTopLevelSet<TAddress_RS>(d, kAddressRules);
}
inline TIP_BL* OpenIpBlackList(TDrivers& d) {
  return OpenTopLevelSet<TIP_BL>(d, kIpBlackList);
}
inline THost_BL* OpenHostBlackList(TDrivers& d) {
  return OpenTopLevelSet<THost_BL>(d, kHostBlackList);
}
inline TAddr_BL* OpenAddrBlackList(TDrivers& d) {
  return OpenTopLevelSet<TAddr_BL>(d, kAddrBlackList);
}
inline TSchedules* OpenSchedules(TDrivers& d) {
  return OpenTopLevelSet<TSchedules>(d, kSchedules);
}
inline TOptions* OpenOptions(TDrivers& d) {
  return OpenTopLevelSet<TOptions>(d, kOptionSections);
}
inline TEtrnAtrns* OpenEtrnAtrns(TDrivers& d) {
  return OpenTopLevelSet<TEtrnAtrns>(d, kEtrnAtrns);
}
inline TIP_WL* OpenIpWhiteList(TDrivers& d) {
  return OpenTopLevelSet<TIP_WL>(d, kIpWhiteList);
}
inline THost_WL* OpenHostWhiteList(TDrivers& d) {
  return OpenTopLevelSet<THost_WL>(d, kHostWhiteList);
}
inline TAddr_WL* OpenAddrWhiteList(TDrivers& d) {
  return OpenTopLevelSet<TAddr_WL>(d, kAddrWhiteList);
}
inline TRemotePops* OpenRemotePops(TDrivers& d) {
  return OpenTopLevelSet<TRemotePops>(d, kRemotePops);
}
inline TGlobalAdmins* OpenGlobalAdmins(TDrivers& d) {
  return OpenTopLevelSet<TGlobalAdmins>(d, kGlobalAdmins);
}
inline TMsgAudits* OpenMsgAudits(TDrivers& d) {
  return OpenTopLevelSet<TMsgAudits>(d, kMsgAudits);
}

}  // namespace quillon
