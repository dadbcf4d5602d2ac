#pragma once
// The keys of section "Common" of the server's option file that name the driver of each
// data-set type, as hexadecimal GUID text. Types that the built-in driver serves have no key.

#include <cstdint>
#include <string_view>

namespace quillon {

inline constexpr std::string_view kDriverAssignmentSection = "Common";

// Index: data-set type - 1. An empty key: the type is served by the built-in driver.
inline constexpr std::string_view kDriverAssignmentKeys[32] = {
    "DefDomainsDrvGUID",        // 1
    "DefGroupsDrvGUID",         // 2
    "DefUsersDrvGUID",          // 3
    "DefFoldersDrvGUID",        // 4
    "DefMessagesDrvGUID",       // 5
    "DefRuleSet1DrvGUID",       // 6
    "DefRuleSet2DrvGUID",       // 7
    "DefIP_BLDrvGUID",          // 8
    "DefHost_BLDrvGUID",        // 9
    "DefAddr_BLDrvGUID",        // 10
    "DefIP_ALDrvGUID",          // 11
    "DefHost_ALDrvGUID",        // 12
    "DefAddr_ALDrvGUID",        // 13
    "DefSchedulesGUID",         // 14
    "",                         // 15
    "",                         // 16
    "DefEtrnAtrnsDrvGUID",      // 17
    "DefIP_WLDrvGUID",          // 18
    "DefHost_WLDrvGUID",        // 19
    "DefAddr_WLDrvGUID",        // 20
    "DefIP_DLDrvGUID",          // 21
    "DefHost_DLDrvGUID",        // 22
    "DefAddr_DLDrvGUID",        // 23
    "DefRemotePopsDrvGUID",     // 24
    "DefEmailRoutingsDrvGUID",  // 25
    "",                         // 26
    "",                         // 27
    "",                         // 28
    "",                         // 29
    "DefUserFlagsDrvGUID",      // 30
    "DefAclsDrvGUID",           // 31
    "DefMsgAuditsDrvGUID",      // 32
};

// The key of a data-set type (1 to 32); empty for the built-in driver's types and for types out
// of range.
constexpr std::string_view DriverAssignmentKey(int32_t type) {
  if (type < 1 || type > 32) return {};
  return kDriverAssignmentKeys[type - 1];
}

}  // namespace quillon
