#pragma once
// The dial-up connections this machine knows: on Linux, the peers of the PPP daemon, one file
// each in its peers folder (named after the file, which "pon NAME" dials).

#include <string>
#include <vector>

namespace quillon::platform {

// The PPP daemon's peers folder.
inline constexpr char kPppPeersFolder[] = "/etc/ppp/peers";

// The names of the peers in folder, sorted: every regular file (or link to one) except hidden
// files and editors' backups ("name~", "name.bak", "name.dpkg-old" and the like). Empty when the
// folder is missing or cannot be read; never throws.
std::vector<std::string> DialUpConnectionNames(const std::string& folder = kPppPeersFolder);

}  // namespace quillon::platform
