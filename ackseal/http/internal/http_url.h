#pragma once
// The parts of a request URL: "scheme://host:port/path", each part optional but the host.

#include <string>
#include <string_view>

namespace quillon::ackseal {

struct HttpUrl {
  std::string scheme = "http";
  std::string host;
  // 0 when the URL gives none or the digits do not form a port number.
  int port = 0;
  std::string path = "/";
};

// scheme: the text before "://" ("http" without one); host: up to the next "/" or ":"; port: the
// digits between ":" and "/"; path: from that "/" to the end, "/" when there is none.
HttpUrl SplitUrl(std::string_view url);

}  // namespace quillon::ackseal
