#pragma once
// The folder the console works in: the server's folder, where ".\Server.ini",
// ".\SrvConnParams" and ".\GlobalAdmins" are looked up.

#include <string>

namespace quillon::shell {

// The folder named on the command line when given; else the program's folder when it holds
// "Server.ini" (an installation); else "Quillon" in the application data folder, created with its
// parents when missing. The folder is made the current folder. The full path, or nothing
// with the reason in `error`.
std::string FixWorkingFolder(const std::string& chosen, const std::string& program_folder,
                             std::string& error);

}  // namespace quillon::shell
