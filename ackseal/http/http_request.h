#pragma once
// The description of one request and the bytes that carry it.

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::ackseal {

struct THttpRequest {
  // Complete header lines ("Name: value") without line ends, sent in this order.
  std::vector<std::string> extra_headers;
  // Socket time-out in seconds for connecting, reading and writing; 0 waits without limit.
  int timeout = 0;
  // 0 when the URL gives none.
  int port = 0;
  std::string host;
  // The request target; made absolute when the request goes through a proxy.
  std::string path = "/";
  std::string scheme = "http";
  // Empty means "GET".
  std::string method;
  std::string body;

  void AddHeader(std::string line) { extra_headers.push_back(std::move(line)); }
  const std::string& Method() const;
};

// Bodies shorter than this go out in the same send as the header.
inline constexpr size_t kSingleSendBodyLimit = 4097;

// The request line, Host, Connection ("keep-alive" when keep_alive, else "close"), the
// Proxy-Authorization line when authorization is not empty, the extra lines, Content-Length when
// there is a body, and the empty line; every line ends in CR LF. The body is not included.
std::string FormatRequestHead(const THttpRequest& request, bool keep_alive,
                              const std::string& authorization);

// Rewrites a relative path as scheme "://" host [":" port] path, for a request through a proxy.
// A path that already names a host is left as it is.
void MakePathAbsolute(THttpRequest& request);

}  // namespace quillon::ackseal
