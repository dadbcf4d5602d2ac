#pragma once
// The server's list of name servers as the option store keeps it: one text, the addresses
// separated by blanks or semicolons when read and joined with ";" when written.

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

}  // namespace quillon::dns
