#pragma once
// AddTimestamp: asks a time-stamp service for a time-stamp of a SignerInfo's signature value and
// attaches it. A time-stamp never fails a signature: whatever goes wrong is logged and the
// SignerInfo stays as it was.

#include <cstdint>
#include <functional>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/signer_info.h"

namespace quillon::ackseal {

// One HTTP POST: body to url with these headers (accept empty: no Accept header).
struct TimestampPost {
  std::string url;
  std::string content_type;
  std::string accept;
  DerData body;
};

// Sends a POST and returns the reply body; empty when the exchange failed (the transport logs
// why). It may raise a failure (std::runtime_error); AddTimestamp catches it.
using TimestampTransport = std::function<ByteBuffer(const TimestampPost& post)>;
// Receives complete log lines.
using CmsLogFn = std::function<void(const std::string& line)>;

struct TimestampServices {
  TimestampTransport transport;
  CmsLogFn log;  // may be empty: nothing is logged
  // The random state that draws the RFC 3161 nonce; OpenSSL's generator when null.
  RandHandle rand = nullptr;
};

// Builds the request of the processor that algorithm selects (1: Authenticode, otherwise
// RFC 3161), posts it to url and lets the processor check and attach the reply. True when a
// time-stamp was attached. Logs "[Ackseal.dll] (AddTimestamp) " lines: "ReplyBody is empty", the
// reason a reply was refused, or "Exception: " and the text of a failure (std::runtime_error)
// that the exchange or the reply raised. Running out of memory and programming errors reach the
// caller.
bool AddTimestamp(TctsdSignerInfo& signer_info, CertificateList& certificates,
                  ObjectFactory hash_class, int32_t algorithm, const std::string& url,
                  const TimestampServices& services);

}  // namespace quillon::ackseal
