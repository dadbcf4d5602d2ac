#pragma once
// The named mutex that guards the server's file "GlobalAdmins": the console's built-in driver and
// the server each hold it while they read or write the file, so that either sees whole files.

namespace quillon {

inline constexpr char kGlobalAdminsMutexName[] = "Quillon_GlobalAdmins_MH";

}  // namespace quillon
