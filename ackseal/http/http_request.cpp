/*
 * Builds the header text that opens an HTTP/1.1 request and rewrites the request target for a
 * proxy; the caller sends the body separately.
 */
#include "ackseal/http/http_request.h"

namespace quillon::ackseal {

const std::string& THttpRequest::Method() const {
  static const std::string kGet = "GET";
  // An empty method yields the static "GET", whose reference stays valid whatever happens to the
  // request.
  return method.empty() ? kGet : method;
}

std::string FormatRequestHead(const THttpRequest& request, bool keep_alive,
                              const std::string& authorization) {
  std::string head;
  head += request.Method() + " " + request.path + " HTTP/1.1\r\n";
  head += "Host: " + request.host;
  // Port 0 means the URL gave none, so Host carries the bare name; port 8443 gives "Host: h:8443".
  if (request.port != 0) head.append(":").append(std::to_string(request.port));
  head += "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  if (!authorization.empty()) head += "Proxy-Authorization: " + authorization + "\r\n";
  for (const std::string& line : request.extra_headers) head += line + "\r\n";
  if (!request.body.empty())
    head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  head += "\r\n";
  return head;
}

void MakePathAbsolute(THttpRequest& request) {
  // A target containing "://" is already absolute, so calling this again after a reconnect changes
  // nothing.
  if (request.path.find("://") != std::string::npos) return;
  std::string absolute = request.scheme;
  absolute.append("://").append(request.host);
  if (request.port >= 1) absolute.append(":").append(std::to_string(request.port));
  absolute += request.path;
  request.path = std::move(absolute);
}

}  // namespace quillon::ackseal
