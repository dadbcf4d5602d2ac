/*
 * Converts the stored name-server text to and from a list of entries, and reads the resolver's UDP
 * settings from the same section. Any setting that is absent or unusable falls back to the default
 * member values of TResolverOptions.
 */
#include "dns/dns_list.h"

#include "model/options.h"

namespace quillon::dns {

std::vector<std::string> SplitDnsList(std::string_view text) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of(" ;", start);
    const size_t end = stop == std::string_view::npos ? text.size() : stop;
    // Doubled separators, or one at either end, give an empty span that is skipped: " a; b;"
    // yields just a and b.
    if (end > start) entries.emplace_back(text.substr(start, end - start));
    // Steps past the separator; when none is left, end equals the text size and the loop ends.
    start = end + 1;
  }
  return entries;
}

std::string JoinDnsList(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    if (!text.empty()) text += ';';
    text += entry;
  }
  return text;
}

std::vector<std::string> ReadDnsList(TOptions& options) {
  return SplitDnsList(options.ReadString(kDnsListSection, kDnsListKey, ""));
}

bool WriteDnsList(TOptions& options, const std::vector<std::string>& entries) {
  return options.WriteString(kDnsListSection, kDnsListKey, JoinDnsList(entries));
}

TResolverOptions ReadResolverOptions(TOptions& options) {
  const TResolverOptions defaults;
  TResolverOptions read;
  const int32_t timeout =
      options.ReadInteger(kDnsListSection, "UDP_DNS_Timeout", defaults.timeout_ms);
  const int32_t tries = options.ReadInteger(kDnsListSection, "UDP_DNS_MaxTries", defaults.tries);
  const int32_t port = options.ReadInteger(kDnsListSection, "UDP_DNS_Port", defaults.local_port);
  // A zero or negative value falls back, so UDP_DNS_Timeout = 0 gives 30000 and UDP_DNS_MaxTries =
  // -1 gives 3.
  read.timeout_ms = timeout > 0 ? timeout : defaults.timeout_ms;
  read.tries = tries > 0 ? tries : defaults.tries;
  // A value such as 70000 would wrap in uint16_t, so it takes the default 12000; port 0 is kept.
  read.local_port = port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : defaults.local_port;
  return read;
}

}  // namespace quillon::dns
