#pragma once
// The server's list of name servers as the option store keeps it: one text, the addresses
// separated by blanks or semicolons when read and joined with ";" when written; and the
// resolver's settings from the server's UDP options.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {
class TOptions;
}

namespace quillon::dns {

inline constexpr char kDnsListSection[] = "Common";
inline constexpr char kDnsListKey[] = "DNSHost";

// Each run of characters between blanks or semicolons is one entry, in order.
std::vector<std::string> SplitDnsList(std::string_view text);
std::string JoinDnsList(const std::vector<std::string>& entries);

// The entries of the option; none when it is absent.
std::vector<std::string> ReadDnsList(TOptions& options);
// False when the driver refuses.
bool WriteDnsList(TOptions& options, const std::vector<std::string>& entries);

// The resolver as the server's options set it up: UDP_DNS_Timeout (milliseconds) and
// UDP_DNS_MaxTries go into its settings, UDP_DNS_Port is the local port it binds. An absent
// value, or one the resolver cannot use (no time, no try, no port number), gives the default.
struct TResolverOptions {
  int timeout_ms = 30000;
  int tries = 3;
  uint16_t local_port = 12000;
};
TResolverOptions ReadResolverOptions(TOptions& options);

}  // namespace quillon::dns
