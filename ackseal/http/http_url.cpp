/*
 * Splits a URL into scheme, host, port and path by plain text searches, without checking the
 * scheme, host or path.
 */
#include "http_url.h"

#include <charconv>

namespace quillon::ackseal {

HttpUrl SplitUrl(std::string_view url) {
  HttpUrl parts;
  std::string_view rest = url;
  if (const size_t sep = rest.find("://"); sep != std::string_view::npos) {
    parts.scheme = std::string(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = std::string(rest.substr(slash));
  const size_t colon = authority.find(':');
  parts.host = std::string(authority.substr(0, colon));
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The port is kept only when everything after ":" is digits forming 1 to 65535. So "h:8443/a"
    // gives 8443, while "h:99999" or "h:" leave 0.
    if (error == std::errc() && end == digits.data() + digits.size() && port > 0 && port <= 65535) {
      parts.port = port;
    }
  }
  return parts;
}

}  // namespace quillon::ackseal
