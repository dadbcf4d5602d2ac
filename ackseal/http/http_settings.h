#pragma once
// What the time-stamp transport is configured with: the proxy, its account and the bounds of an
// exchange.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ackseal/http/body_collector.h"
#include "ackseal/http/proxy_authenticate.h"
#include "ackseal/http/reply_header.h"

namespace quillon::ackseal {

struct HttpProxySettings {
  bool enabled = false;
  std::string host;
  int port = 8080;
  // Answer the proxy's 407 challenges with the credentials; without it no credentials are sent.
  bool authentication = false;
};

struct HttpTransportSettings {
  HttpProxySettings proxy;
  ProxyCredentials credentials;
  // Each wait for the network when the request names no time-out of its own.
  int timeout_seconds = 30;
  int lookup_timeout_seconds = 30;
  // The whole exchange, 407 rounds included; 0 for no limit.
  int exchange_timeout_seconds = 120;
  size_t max_header_size = kMaxReplyHeaderSize;
  int64_t max_body_size = kMaxReplyBodySize;
  // 407 replies answered in one exchange; the next one fails the proxy authentication.
  int max_auth_rounds = 4;
};

}  // namespace quillon::ackseal
